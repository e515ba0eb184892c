// The tables of one e-invoice run: each opened once, looked up through an
// index of record positions.
#include "tax/ksef_run.h"

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"

namespace velt::tax {

namespace {

// This is the innermost run on this thread. Each KsefRun pushes itself in its constructor and
// restores the previous one in its destructor, so runs nest and must end in reverse order of
// creation.
thread_local KsefRun* g_run = nullptr;

// The separator follows every value, so the values ("ab","c") and ("a","bc") give different keys.
constexpr char kSeparator = '\x1F';

std::uint64_t hash_of(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

}  // namespace

std::string KLUCZ_RUNU(std::initializer_list<std::string_view> wartosci) {
  std::string k;
  for (std::string_view w : wartosci) {
    k += ALLTRIM(w);
    k += kSeparator;
  }
  return k;
}

Result<xbase::DbfFile> OTWORZ_DO_ODCZYTU(const std::string& nazwa) {
  const std::filesystem::path p = sys::resolve(nazwa + ".dbf");
  if (!sys::file_exists(p)) return make_error(p.string(), "Brak pliku " + nazwa);
  // A table held exclusively elsewhere (a rebuild, a close) gets five tries.
  auto f = xbase::DbfFile::open(p.string(), {.read_only = true});
  // This retries up to four times, one second apart, only while the error says the file is in use.
  // Any other error ends the tries at once.
  for (int proba = 1; proba < 5 && !f && xbase::is_in_use(f.error()); ++proba) {
    ::sleep(1);
    f = xbase::DbfFile::open(p.string(), {.read_only = true});
  }
  if (!f) return make_error(p.string(), "Problem z otwarciem " + nazwa + " (" + f.error().reason + ")");
  return f;
}

KsefRun::KsefRun() : previous_(g_run) {
  g_run = this;
}

KsefRun::~KsefRun() {
  g_run = previous_;
}

KsefRun* KsefRun::active() {
  return g_run;
}

Result<KsefRun::Table*> KsefRun::table(const std::string& nazwa) {
  if (auto it = tables_.find(nazwa); it != tables_.end()) return it->second.get();
  // A failed opening is not kept: the next look-up tries again.
  auto f = OTWORZ_DO_ODCZYTU(nazwa);
  if (!f) return f.error();
  // The table is held by pointer, so the Table* returned stays valid for the whole run.
  auto t = std::make_unique<Table>(Table{std::move(*f), {}});
  Table* out = t.get();
  tables_.emplace(nazwa, std::move(t));
  return out;
}

Result<const std::vector<std::pair<std::uint64_t, std::uint32_t>>*> KsefRun::index(
    Table& t, const std::vector<std::string_view>& pola) {
  std::string nazwa;
  // Indexes are cached per field list in its given order. For example, {"RD","NRD"} is named
  // "RD|NRD|".
  for (std::string_view p : pola) nazwa += std::string(p) + "|";
  if (auto it = t.indexes.find(nazwa); it != t.indexes.end()) return &it->second;
  // One reading of the table in blocks: the key of every live record.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> idx;
  xbase::Record rec = t.file.blank_record();
  std::vector<bool> ma;
  // A field the table lacks still adds its separator with an empty value. Such keys then match
  // KLUCZ_RUNU called with "" in that place.
  for (std::string_view p : pola) ma.push_back(rec.has(p));
  const std::uint32_t n = t.file.record_count();
  const int len = t.file.record_len();
  idx.reserve(n);
  std::string block, key;
  constexpr std::uint32_t kBlock = 512;
  // The table is read in blocks of 512 records. For example, with n = 1000, the reads start at 1
  // (512 records) and at 513 (488 records).
  for (std::uint32_t first = 1; first <= n; first += kBlock) {
    auto got = t.file.read_block(first, std::min(kBlock, n - first + 1), block);
    if (!got) return got.error();
    for (std::uint32_t i = 0; i < *got; ++i) {
      rec.bytes().assign(block, static_cast<std::size_t>(i) * len, len);
      if (rec.deleted()) continue;
      key.clear();
      for (std::size_t j = 0; j < pola.size(); ++j) {
        if (ma[j]) key += ALLTRIM(rec.str(pola[j]));
        key += kSeparator;
      }
      idx.emplace_back(hash_of(key), first + i);
    }
  }
  std::sort(idx.begin(), idx.end());
  return &t.indexes.emplace(nazwa, std::move(idx)).first->second;
}

Status KsefRun::each_where(const std::string& nazwa, const std::vector<std::string_view>& pola,
                           const std::vector<std::string>& klucze, const Fn& fn) {
  auto t = table(nazwa);
  if (!t) return t.error();
  xbase::DbfFile& f = (*t)->file;
  xbase::Record rec = f.blank_record();
  // Without key fields no index is built, and the table is scanned record by record.
  if (pola.empty()) {
    for (std::uint32_t r = 1; r <= f.record_count(); ++r) {
      if (Status st = f.read(r, rec); !st.ok()) return st;
      if (rec.deleted()) continue;
      if (!fn(rec)) break;
    }
    return {};
  }
  auto idx = index(**t, pola);
  if (!idx) return idx.error();
  // The records of every key, in record order.
  std::vector<std::uint32_t> rekordy;
  for (const std::string& k : klucze) {
    const std::uint64_t h = hash_of(k);
    // Record numbers start at 1, so {h, 0} sorts before every entry with hash h.
    auto it = std::lower_bound((*idx)->begin(), (*idx)->end(), std::pair<std::uint64_t, std::uint32_t>{h, 0});
    for (; it != (*idx)->end() && it->first == h; ++it) rekordy.push_back(it->second);
  }
  // Repeated keys or a shared hash can list a record twice. Sorting and removing duplicates gives
  // each record once, in file order.
  std::sort(rekordy.begin(), rekordy.end());
  rekordy.erase(std::unique(rekordy.begin(), rekordy.end()), rekordy.end());
  for (std::uint32_t r : rekordy) {
    if (Status st = f.read(r, rec); !st.ok()) return st;
    if (rec.deleted()) continue;  // deleted since the index was built
    if (!fn(rec)) break;
  }
  return {};
}

}  // namespace velt::tax
