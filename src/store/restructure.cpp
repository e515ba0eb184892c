#include "store/restructure.h"

#include <memory>

#include "core/date.h"
#include "core/text.h"
#include "core/textfile.h"
#include "store/czas.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "store/copy.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::store {
namespace {

using xbase::WorkArea;

void step(const Przebudowa& o, std::string_view name) {
  if (o.after_step) o.after_step(name);
}

// Drops the temporary file on every early return.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    // A half-made copy: a leftover is removed and logged by the next rebuild.
    if (!path_.empty()) (void)sys::remove_file(path_);  // see above
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

// Copies the records of src into the new file; the number written, or -1
// after a refusal (already shown).
long copy_records(WorkArea& src, WorkArea& dst, const Przebudowa& o, std::uint32_t& expected) {
  std::optional<xbase::ShowDeleted> show;
  if (o.keep_deleted) show.emplace();
  RecordWalk walk(src);
  walk.keep(src.set_order(0));
  const FieldPlan plan(dst.structure(), src.structure());
  if (o.type_differs) *o.type_differs = plan.type_differs();
  xbase::Record out = dst.blank_record();
  long n = 0;
  expected = 0;
  for (walk.top(); walk.more(); walk.next()) {
    if (!o.keep_deleted && src.deleted()) continue;  // hidden already; kept for clarity
    ++expected;
    out.blank();
    if (Status st = plan.copy(src.record(), out, true); !st.ok()) {
      _OKNO_("Pole " + st.error().file + " za waskie, rekord " + std::to_string(src.recno()), 5);
      return -1;
    }
    out.set_deleted(src.deleted());
    auto added = dst.try_append(out);
    if (!added || !*added) {
      show_failure("Blad zapisu nowej struktury",
                   added ? make_error(dst.alias(), "dopisanie zablokowane") : added.error());
      return -1;
    }
    ++n;
  }
  if (!walk.ok()) {
    show_failure("Blad odczytu " + UPPER(src.alias()), walk.error());
    return -1;
  }
  return n;
}

}  // namespace

bool PRZEBUDUJ(std::string_view spec, std::string_view alias, const Przebudowa& o) {
  auto parsed = parse_spec_string(spec);
  if (!parsed) return false;
  const std::string base = sys::resolve(parsed->file).string();
  const std::string path = base + ".dbf";
  const int slot = ws().selected();

  // The old table, held exclusively until the new one has taken its place.
  WorkArea* old = AREA();
  if (old != nullptr && !(old->path() == path && old->exclusive())) old = nullptr;
  if (old == nullptr) {
    USE_CLOSE();
    if (!NET_USE(parsed->file, alias, true, 20)) return false;
    old = AREA();
  }
  std::uint32_t expected = 0;
  TempFile temp(base + ".prz");
  {
    std::vector<xbase::FieldSpec> fields;
    for (const FieldSpec& f : parsed->fields) fields.push_back({f.name, f.type, f.len, f.dec});
    if (!xbase::DbfFile::create(temp.path(), fields).ok()) return false;
    auto dst = WorkArea::open(temp.path(), "przebudowa", {.exclusive = true});
    if (!dst) return false;
    const long copied = copy_records(*old, **dst, o, expected);
    if (copied < 0 || !(*dst)->commit().ok() || !(*dst)->close().ok()) return false;
  }
  {
    // Count what really is in the new file before it replaces the old one.
    auto check = xbase::DbfFile::open(temp.path(), {.exclusive = true});
    if (!check || check->record_count() != expected) return false;
  }
  step(o, "built");

  if (!sys::rename_file(temp.path(), path).ok()) return false;
  temp.release();
  step(o, "swapped");
  (void)ws().close(slot);  // the replaced file: nothing of it is kept

  ws().select(slot);
  if (!ws().use(slot, path, std::string(alias), {.exclusive = true})) return false;
  if (o.indeksy && !o.indeksy()) return false;
  if (o.reopen_exclusive) return true;
  USE_CLOSE();
  return NET_USE(parsed->file, alias, false, 20);
}

int USUN_POZOSTALOSCI_PRZEBUDOWY(std::string_view dir, std::string_view period) {
  const sys::fs::path where = sys::resolve(dir);
  auto list = sys::list_dir(where, "*.prz");
  if (!list) return 0;
  int removed = 0;
  for (const sys::DirEntry& e : *list) {
    if (e.is_dir) continue;
    const sys::fs::path temp = where / e.name;
    const std::string table = (where / sys::fs::path(e.name).stem()).string() + ".dbf";
    if (!sys::file_exists(table)) continue;
    // Held exclusively by this workstation (the company table during the
    // rebuild) counts as checked: it was opened sound.
    bool held = false;
    for (int s = 1; s <= xbase::Workspace::kSlots && !held; ++s) {
      const WorkArea* a = AREA(s);
      held = a != nullptr && a->exclusive() && a->path() == table;
    }
    if (!held) {
      auto f = xbase::DbfFile::open(table, {.exclusive = true});
      if (!f) continue;
    }
    if (!sys::remove_file(temp).ok()) continue;
    ++removed;
    const std::string time = TIME();
    // The leftover is gone either way; a log that cannot be written does not
    // bring it back.
    (void)append_incident(  // the leftover is gone either way
        period,
        incident_line(Date::today(), time.substr(0, 5), "", "stacja " + STR2(STACJA),
                      "usunieto pozostalosc przerwanej przebudowy " +
                          NAZWA_W_DANYCH(temp.string()) + " (" + std::to_string(e.size) + " B)",
                      "PRZEBUDUJ", __LINE__));
  }
  return removed;
}

}  // namespace velt::store
