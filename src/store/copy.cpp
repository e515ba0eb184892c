#include "store/copy.h"

#include "ui/progress.h"

#include <cstring>

#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/names.h"
#include "store/locking.h"
#include "ui/dialogs.h"

namespace velt::store {
namespace {

using console::con;
using xbase::Record;
using xbase::WorkArea;

// Keeps the selected slot across a routine.
class KeepSelected {
 public:
  KeepSelected() : slot_(ws().selected()) {}
  ~KeepSelected() { ws().select(slot_); }
  KeepSelected(const KeepSelected&) = delete;
  KeepSelected& operator=(const KeepSelected&) = delete;

 private:
  int slot_;
};

bool position_source(WorkArea& src, std::string_view key) {
  const Status st = key.empty() ? src.go_top() : src.seek(key);
  return st.ok();
}

// Builds the target record for a source record: matched fields, and
// RECNO_Y when the target has it.
bool build(const FieldPlan& plan, const Record& src, Record& out, int recno_y) {
  out.blank();
  if (!plan.copy(src, out).ok()) return false;
  if (recno_y >= 0 && !out.put_num_at(recno_y, src.recno()).ok()) return false;
  return true;
}

int recno_y_index(const WorkArea& target) {
  const int i = target.structure().index_of("RECNO_Y");
  return i >= 0 && target.structure().field(i).type == 'N' ? i : -1;
}

// Progress box of ZAMIEN_X_FROM_Y.
class Progress {
 public:
  explicit Progress(std::string_view alias)
      : box_(" Odtwarzanie zbioru " + UPPER(alias) + ".DBF ") {}
  void update(std::uint32_t done, std::uint32_t total) { box_.update(done, total); }

 private:
  ui::PostepBox box_;
};

}  // namespace

FieldPlan::FieldPlan(const xbase::Structure& dst, const xbase::Structure& src) {
  for (int i = 0; i < dst.count(); ++i) {
    const xbase::Field& fd = dst.field(i);
    const int j = src.index_of(fd.name);
    if (j < 0) continue;
    const xbase::Field& fs = src.field(j);
    if (fd.type != fs.type) {
      type_differs_.push_back(fs.name);
      continue;
    }
    pairs_.push_back({i, j, fd.len == fs.len && fd.dec == fs.dec});
  }
}

Status FieldPlan::copy(const Record& src, Record& dst, bool strict) const {
  for (const Pair& p : pairs_) {
    const xbase::Field& fd = dst.structure().field(p.dst);
    if (p.same_size) {
      std::memcpy(dst.bytes().data() + fd.offset,
                  src.bytes().data() + src.structure().field(p.src).offset,
                  static_cast<size_t>(fd.len));
      continue;
    }
    Status st;
    if (fd.type == 'C') {
      const std::string_view raw = src.raw_at(p.src);
      if (strict && TRIM(raw).size() > static_cast<size_t>(fd.len)) {
        return make_error(fd.name, "value " + TRIM(raw) + " longer than " + std::to_string(fd.len) +
                                       " characters");
      }
      st = dst.put_str_at(p.dst, raw);
    } else if (fd.type == 'N' || fd.type == 'F') {
      if (ALLTRIM(src.raw_at(p.src)).empty()) continue;  // a blank number stays blank
      st = dst.put_num_at(p.dst, src.num_at(p.src));
    } else {
      st = dst.put_str_at(p.dst, src.raw_at(p.src));
    }
    if (!st.ok()) return make_error(fd.name, st.error().reason);
  }
  return Status::Ok();
}

bool APPEND_X_FROM_Y(SlotRef target, SlotRef source, std::string_view key,
                     const RecordPred& while_cond, bool keep) {
  KeepSelected keep_selected;
  WorkArea* dst = target.area();
  WorkArea* src = source.area();
  if (dst == nullptr || src == nullptr || dst == src) return false;
  if (!keep && !dst->zap().ok()) return false;
  if (!position_source(*src, key)) return false;
  const FieldPlan plan(dst->structure(), src->structure());
  const int recno_y = recno_y_index(*dst);
  Record out = dst->blank_record();
  ws().select(target.slot());
  while (!src->eof() && (!while_cond || while_cond(src->record()))) {
    if (!build(plan, src->record(), out, recno_y)) return false;
    if (!ADD_REC(10, out)) return false;
    if (!src->skip(1).ok()) return false;
  }
  return dst->unlock().ok();
}

bool APP_X_FROM_Y(SlotRef target, SlotRef source, std::string_view key,
                  const RecordPred& while_cond, const RecordPred& for_cond) {
  KeepSelected keep_selected;
  WorkArea* caller = AREA();
  const std::uint32_t caller_recno = caller != nullptr ? caller->recno() : 0;
  const bool caller_eof = caller != nullptr && caller->eof();
  WorkArea* dst = target.area();
  WorkArea* src = source.area();
  if (dst == nullptr || src == nullptr || dst == src) return false;
  bool ok = dst->zap().ok() && position_source(*src, key);
  const FieldPlan plan(dst->structure(), src->structure());
  Record out = dst->blank_record();
  ws().select(target.slot());
  while (ok && !src->eof() && (!while_cond || while_cond(src->record()))) {
    if (!for_cond || for_cond(src->record())) {
      ok = build(plan, src->record(), out, -1) && ADD_REC(10, out) && dst->unlock().ok();
    }
    if (ok) ok = src->skip(1).ok();
  }
  // The caller's position comes back as well as it can; the copy's own
  // result is what the caller needs to know.
  if (caller != nullptr) {
    if (caller_eof) {
      (void)caller->go_bottom();  // position only; the copy's result is returned
      (void)caller->skip(1);      // position only; the copy's result is returned
    } else {
      (void)caller->go_to(caller_recno);  // position only; the copy's result is returned
    }
  }
  return ok;
}

bool ZAMIEN_X_FROM_Y(SlotRef target, SlotRef source) {
  KeepSelected keep_selected;
  WorkArea* dst = target.area();
  WorkArea* src = source.area();
  if (dst == nullptr || src == nullptr || dst == src) return false;
  xbase::ShowDeleted show_deleted;
  const int dst_order = dst->order();
  const int src_order = src->order();
  auto dst_count = dst->reccount();
  auto src_count = src->reccount();
  if (!dst_count || !src_count || !dst->set_order(0).ok() || !src->set_order(0).ok()) return false;

  Progress progress(dst->alias());
  const FieldPlan plan(dst->structure(), src->structure());
  Record out = dst->blank_record();
  ws().select(target.slot());
  std::uint32_t written = 0;
  std::uint32_t seen = 0;
  bool ok = src->go_top().ok();
  for (; ok && !src->eof(); ok = src->skip(1).ok()) {
    progress.update(++seen, *src_count);
    if (src->deleted()) continue;
    if (!build(plan, src->record(), out, -1)) return false;
    ++written;
    if (written <= *dst_count) {
      ok = dst->go_to(written).ok() && REC_LOCK(10) && (!dst->deleted() || dst->recall().ok()) &&
           dst->put_record(out).ok() && dst->unlock().ok();
    } else {
      ok = ADD_REC(10, out) && dst->unlock().ok();
    }
  }
  for (std::uint32_t n = written + 1; ok && n <= *dst_count; ++n) {
    ok = dst->go_to(n).ok() &&
         (dst->deleted() || (REC_LOCK(10) && dst->delete_record().ok() && dst->unlock().ok()));
  }
  (void)dst->set_order(dst_order);  // position only; the copy's result is returned
  (void)src->set_order(src_order);  // position only; the copy's result is returned
  (void)dst->go_top();              // position only; the copy's result is returned
  (void)src->go_top();              // position only; the copy's result is returned
  return ok;
}

bool APPEND_FROM(std::string_view file) {
  if (!FILE_X(std::string(file) + ".dbf")) {
    const std::string text = "! Brak pliku " + std::string(file) + ".dbf";
    _OKNO_(text);
    _OKNO_(text);
    return false;
  }
  WorkArea* a = AREA();
  if (a == nullptr) return false;
  auto path = sys::find_any_case(std::string(file) + ".dbf");
  auto n = a->append_from(path ? path->string() : sys::resolve(file).string());
  return n.ok() && a->unlock().ok();
}

}  // namespace velt::store
