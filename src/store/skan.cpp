#include "store/skan.h"

#include <cstring>
#include <optional>

#include "platform/xbase/dbf.h"
#include "platform/xbase/file_lock.h"

namespace velt::store {
namespace {

using Guard = std::optional<xbase::DbfFile::UpdateGuard>;

// The shared read lock of a shared open, with the record count read again
// under it; nothing for an exclusive open.
Status lock_for_scan(xbase::DbfFile& f, Guard& g) {
  if (f.exclusive()) return Status::Ok();
  auto lock = f.lock_update(xbase::LockKind::kRead);
  if (!lock) return lock.error();
  g.emplace(std::move(*lock));
  auto c = f.reread_count();
  if (!c) return c.error();
  return Status::Ok();
}

}  // namespace

Status SKANUJ(xbase::WorkArea& area, const std::function<bool(const xbase::Record&)>& fn) {
  // A change this open still holds goes to the file first, so the scan sees it.
  Status st = area.flush();
  if (!st.ok()) return st;
  xbase::DbfFile& f = area.file();
  const bool ukryj = xbase::deleted_hidden();
  xbase::Record rec = f.blank_record();
  const size_t len = static_cast<size_t>(f.record_len());
  std::string blok;
  std::uint32_t next = 1;
  while (true) {
    std::uint32_t n = 0;
    {
      Guard g;
      st = lock_for_scan(f, g);
      if (!st.ok()) return st;
      if (next > f.record_count()) break;
      auto got = f.read_block(next, kBlokSkanu, blok);
      if (!got) return got.error();
      n = *got;
    }
    if (n == 0) break;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::memcpy(rec.bytes().data(), blok.data() + i * len, len);
      rec.set_recno(next + i);
      if (ukryj && rec.deleted()) continue;
      if (!fn(rec)) return Status::Ok();
    }
    next += n;
  }
  return Status::Ok();
}

Status CZYTAJ_REKORDY(xbase::WorkArea& area, const std::vector<std::uint32_t>& recnos,
                      const std::function<bool(const xbase::Record&)>& fn) {
  Status st = area.flush();
  if (!st.ok()) return st;
  xbase::DbfFile& f = area.file();
  xbase::Record rec = f.blank_record();
  // One set of records, reused block after block.
  std::vector<xbase::Record> blok(std::min<size_t>(recnos.size(), kBlokSkanu), rec);
  for (size_t i = 0; i < recnos.size(); i += kBlokSkanu) {
    const size_t koniec = std::min(recnos.size(), i + kBlokSkanu);
    {
      Guard g;
      st = lock_for_scan(f, g);
      if (!st.ok()) return st;
      for (size_t j = i; j < koniec; ++j) {
        st = f.read(recnos[j], blok[j - i]);
        if (!st.ok()) return st;
      }
    }
    for (size_t j = i; j < koniec; ++j) {
      if (!fn(blok[j - i])) return Status::Ok();
    }
  }
  return Status::Ok();
}

int POLE(const xbase::WorkArea& area, std::string_view name) {
  return area.structure().index_of(name);
}

std::string text_of(const xbase::Record& r, int i) {
  return i < 0 ? std::string() : r.str_at(i);
}
double number_of(const xbase::Record& r, int i) {
  return i < 0 ? 0.0 : r.num_at(i);
}

}  // namespace velt::store
