// Integrity check of the data directory: tables, layouts and indexes, read
// only. Each table is read under its shared update lock, so a writer of
// another workstation waits for the few moments a table takes and the check
// sees one consistent state of the table and its indexes.
#include "store/check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/cp852.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/ntx.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/periods.h"

namespace velt::store {
namespace {

using xbase::DbfFile;
using xbase::NtxIndex;
using xbase::Record;

// A table whose file is absent is reported only when this says it is required; any other absent
// table is skipped without being counted among the checked tables.
bool required(std::string_view key) {
  return is_required_table(key);
}

// Tables that come from outside and are never restructured here: their own
// widths are fine, only missing fields and wrong types are problems.
bool outside_widths(std::string_view key) {
  // Only the key "p23" passes; for it fields() drops the "shorter than its layout" findings but
  // still reports missing fields, wrong types and duplicate names.
  return key == "p23";
}

// A key as a person can read it on the terminal: quoted, every blank kept,
// CP852 letters in the terminal's UTF-8, control bytes and the quote mark
// written as \xNN so that the key can be told apart exactly.
std::string shown(std::string_view key) {
  // Each byte is handled alone: printable ASCII is copied, bytes 128-255 go through the CP852
  // conversion one at a time, and control bytes, DEL, the quote and the backslash become \x plus
  // two hex digits (high nibble b >> 4, low nibble b & 15), so the key "A" followed by byte 0x1F
  // shows as "A\x1F".
  std::string out = "\"";
  for (char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || c == '"' || c == '\\') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b < 127) {
      out += c;
    } else {
      out += cp852::to_utf8(std::string_view(&c, 1));
    }
  }
  return out + "\"";
}

// Drops every space and upper-cases the rest, so the index expressions "upper( nazwa )" and
// "UPPER(NAZWA)" compare equal; tabs and other blanks are kept.
std::string squeezed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// How many findings of one kind are listed before the rest are only counted.
constexpr int kListed = 5;

// One Checker serves a whole run: table() is called once per table, problems_ is cleared at its
// start and printed at its end, while sum_ and the stock-card fields carry over from table to
// table.
class Checker {
 public:
  Checker(std::ostream& out, std::string period) : out_(out), period_(std::move(period)) {}

  void table(const TableInfo& info);
  const CheckSummary& summary() const { return sum_; }

 private:
  // The file name as it lies on disk, relative to the data directory.
  static std::string shown_file(const std::string& program_name, const char* ext) {
    return sys::normalize_name(program_name) + ext;
  }
  void problem(const std::string& file, const std::string& what) {
    problems_.push_back("  " + file + ": " + what);
  }
  void fields(const TableInfo& info, const DbfFile& dbf, const std::string& file);
  void duplicates(const TableInfo& info, const DbfFile& dbf, const std::string& file,
                  std::uint32_t count, const std::vector<IndexSpec>& list);
  void index(const IndexSpec& spec, const std::string& path, const std::string& file,
             const DbfFile& dbf, std::uint32_t count);

  std::ostream& out_;
  std::string period_;
  CheckSummary sum_;
  std::vector<std::string> problems_;
  // Filled when the "as" table is checked and passed to the layouts of every later table, which is
  // why check_data checks "as" first.
  std::vector<FieldSpec> stock_fields_;
  bool have_stock_ = false;
};

std::vector<FieldSpec> fields_of(const DbfFile& dbf) {
  std::vector<FieldSpec> out;
  for (const xbase::Field& f : dbf.structure()->fields())
    out.push_back({f.name, f.type, f.len, f.dec});
  return out;
}

// An empty wanted layout means the key has no expected fields, and nothing is reported. Missing
// fields, wrong types and repeated names are always reported; short fields only for tables that
// are not outside_widths.
void Checker::fields(const TableInfo& info, const DbfFile& dbf, const std::string& file) {
  const std::vector<FieldSpec> actual = fields_of(dbf);
  LayoutContext ctx;
  ctx.has_marker = marker_test();
  ctx.existing = actual;
  if (have_stock_) ctx.stock_fields = std::span<const FieldSpec>(stock_fields_);
  const TableLayout want = layout(info.key, ctx);
  if (want.fields.empty()) return;
  const StructureDiff d = compare_structure(actual, want);
  // Renders a field as name, type, length and, only when dec > 0, ".dec": a numeric field of
  // length 10 with 2 decimals gives "CENA N 10.2", a character field "NAZWA C 30".
  auto spec = [](const FieldSpec& f) {
    std::string s = f.name + " " + std::string(1, f.type) + " " + std::to_string(f.len);
    if (f.dec > 0) s += "." + std::to_string(f.dec);
    return s;
  };
  for (const FieldSpec& f : d.missing) problem(file, "field " + spec(f) + " missing");
  if (!outside_widths(info.key)) {
    for (const FieldSpec& f : d.shorter) {
      const FieldSpec* has = find_field(actual, f.name);
      problem(file, "field " + (has ? spec(*has) : f.name) + " shorter than its layout " + spec(f));
    }
  }
  for (const FieldSpec& f : d.type_mismatch) {
    const FieldSpec* w = find_field(want.fields, f.name);
    problem(file, "field " + spec(f) + " has the wrong type, layout " + (w ? spec(*w) : "?"));
  }
  for (const std::string& n : d.duplicates) problem(file, "field " + n + " appears twice");
}

void Checker::index(const IndexSpec& spec, const std::string& path, const std::string& file,
                    const DbfFile& dbf, std::uint32_t count) {
  // The index is counted even when it then cannot be opened or read.
  ++sum_.indexes;
  auto opened = NtxIndex::open(path, true);
  if (!opened) {
    problem(file, opened.error().reason);
    return;
  }
  NtxIndex& ntx = *opened;
  const xbase::NtxInfo& info = ntx.info();
  if (squeezed(info.expression) != squeezed(spec.expression)) {
    problem(file, "key " + info.expression + ", expected " + spec.expression);
    return;  // the entries follow another key; comparing them says nothing more
  }
  if (info.key_len != spec.key_len) {
    problem(file, "key length " + std::to_string(info.key_len) + ", expected " +
                      std::to_string(spec.key_len));
    return;
  }
  // A wrong direction is reported but the entries are still compared, since the keys themselves
  // can still be checked.
  if (info.descending != spec.descending) {
    problem(file,
            info.descending ? "descending, expected ascending" : "ascending, expected descending");
  }
  // Pages, order of the keys, depth: a damaged tree is not walked further.
  if (Status st = ntx.verify(); !st.ok()) {
    problem(file, "tree damaged: " + st.error().reason);
    return;
  }

  // The entries as the file holds them, in its order.
  std::vector<std::pair<std::string, std::uint32_t>> have;
  // Collects every entry in memory in file order; returning true keeps the walk going to the end.
  Status walked = ntx.for_each([&have](std::string_view key, std::uint32_t recno) {
    have.emplace_back(std::string(key), recno);
    return true;
  });
  if (!walked.ok()) {
    problem(file, "cannot be read: " + walked.error().reason);
    return;
  }
  const auto len = static_cast<size_t>(info.key_len);
  int listed = 0, more = 0;
  // The first kListed differences are listed and the rest only counted; eight differences give
  // five lines and then "3 more differences".
  auto report = [&](const std::string& what) {
    if (listed < kListed) {
      problem(file, what);
      ++listed;
    } else {
      ++more;
    }
  };

  // Where each record is, and the key it should be under.
  std::vector<std::int64_t> at(static_cast<size_t>(count) + 1, -1);
  for (size_t i = 0; i < have.size(); ++i) {
    const std::uint32_t r = have[i].second;
    if (r < 1 || r > count) {
      report("entry for record " + std::to_string(r) + " that the table does not have");
    } else if (at[r] >= 0) {
      report("record " + std::to_string(r) + " has more than one entry");
    } else {
      at[r] = static_cast<std::int64_t>(i);
    }
  }
  Record rec(dbf.structure());
  std::string block;
  constexpr std::uint32_t kBlock = 4096;
  // Reads 4096 records at a time; the last block holds count - first + 1 records, so 10000 records
  // are read as 4096, 4096 and 1808.
  for (std::uint32_t first = 1; first <= count; first += kBlock) {
    auto n = dbf.read_block(first, std::min(kBlock, count - first + 1), block);
    if (!n) {
      problem(file, "table cannot be read: " + n.error().reason);
      return;
    }
    const auto rl = static_cast<size_t>(dbf.record_len());
    for (std::uint32_t j = 0; j < *n; ++j) {
      const std::uint32_t r = first + j;
      // Deleted records are not skipped here, so each record number up to count is expected to
      // have exactly one entry.
      rec.bytes().assign(block, j * rl, rl);
      rec.set_recno(r);
      std::string key = spec.key(rec);
      // Padded or cut to the index's key length so that it compares byte for byte with the
      // fixed-length key stored in the file.
      key.resize(len, ' ');
      if (at[r] < 0) {
        report("record " + std::to_string(r) + " missing, key " + shown(key));
      } else if (have[static_cast<size_t>(at[r])].first != key) {
        report("record " + std::to_string(r) + " under key " +
               shown(have[static_cast<size_t>(at[r])].first) + ", its key is " + shown(key));
      }
    }
  }
  if (more > 0) problem(file, std::to_string(more) + " more differences");
}

// Live records of a register that share a key that must be unique (two
// workstations that added the same card at once, or a foreign writer).
void Checker::duplicates(const TableInfo& info, const DbfFile& dbf, const std::string& file,
                         std::uint32_t count, const std::vector<IndexSpec>& list) {
  // Only registers with a unique key are checked: "prawa" by its NR field, the others by the key
  // of their first index; a register without an index is left out.
  if (!has_unique_key(info.key)) return;
  xbase::KeyFn key;
  if (info.key == "prawa") {
    key = [](const Record& r) { return r.str("NR"); };
  } else if (!list.empty()) {
    key = list.front().key;
  } else {
    return;
  }
  std::map<std::string, std::uint32_t> first;
  int listed = 0, more = 0;
  Record rec(dbf.structure());
  std::string block;
  constexpr std::uint32_t kBlock = 4096;
  const auto rl = static_cast<size_t>(dbf.record_len());
  for (std::uint32_t from = 1; from <= count; from += kBlock) {
    auto n = dbf.read_block(from, std::min(kBlock, count - from + 1), block);
    if (!n) {
      problem(file, "table cannot be read: " + n.error().reason);
      return;
    }
    for (std::uint32_t j = 0; j < *n; ++j) {
      // Records whose deletion byte is '*' and keys made only of blanks take no part in the
      // uniqueness rule.
      if (block[j * rl] == '*') continue;
      rec.bytes().assign(block, j * rl, rl);
      rec.set_recno(from + j);
      const std::string k = key(rec);
      if (k.find_first_not_of(' ') == std::string::npos) continue;
      // The map holds the first record seen for each key; a failed emplace means a repeat, and
      // it->second names that first record.
      auto [it, fresh] = first.emplace(k, from + j);
      if (fresh) continue;
      if (listed < kListed) {
        problem(file, "key " + shown(k) + " held by records " + std::to_string(it->second) +
                          " and " + std::to_string(from + j) + ", it must be unique");
        ++listed;
      } else {
        ++more;
      }
    }
  }
  if (more > 0) problem(file, std::to_string(more) + " more duplicate keys");
}

void Checker::table(const TableInfo& info) {
  const std::string name = table_file(info, period_, 0);
  const sys::fs::path path = sys::resolve(name + ".dbf");
  const std::string file = shown_file(name, ".dbf");
  problems_.clear();
  // A missing optional table returns here without any output; a missing required one is counted
  // and reported as "missing".
  if (!sys::file_exists(path)) {
    if (!required(info.key)) return;
    ++sum_.tables;
    problem(file, "missing");
  } else {
    ++sum_.tables;
    auto opened = DbfFile::open(path.string(), {.read_only = true});
    if (!opened) {
      problem(file, opened.error().reason);
    } else {
      DbfFile& dbf = *opened;
      // One consistent state: writers wait while the table is read.
      auto guard = dbf.lock_update(xbase::LockKind::kRead);
      if (!guard) {
        problem(file, guard.error().reason);
      } else {
        // When the count cannot be read again, the count known at opening is used.
        auto count = dbf.reread_count();
        const std::uint32_t n = count ? *count : dbf.record_count();
        if (!dbf.note().empty()) problem(file, dbf.note());
        fields(info, dbf, file);
        // Saved after fields() has checked "as" itself, so the stock layout is not compared
        // against its own fields.
        if (info.key == "as") {
          stock_fields_ = fields_of(dbf);
          have_stock_ = true;
        }
        IndexContext ctx;
        ctx.has_marker = marker_test();
        const std::vector<FieldSpec> actual = fields_of(dbf);
        ctx.fields = actual;
        const std::vector<IndexSpec> list = index_list(info.key, ctx);
        int idx = 0;
        for (const IndexSpec& spec : list) {
          const std::string iname = index_name(info, period_, spec);
          const sys::fs::path ipath = sys::resolve(iname + ".ntx");
          const std::string ifile = shown_file(iname, ".ntx");
          // A missing index file is reported but counted neither in idx nor in sum_.indexes.
          if (!sys::file_exists(ipath)) {
            problem(ifile, "index file missing");
            continue;
          }
          ++idx;
          index(spec, ipath.string(), ifile, dbf, n);
        }
        duplicates(info, dbf, file, n, list);
        // A table that was read prints one line such as "as.dbf: 1200 records, 3 indexes, OK" or
        // ", 2 problems", followed by the indented problem lines.
        out_ << file << ": " << n << " records, " << idx << " indexes";
        out_ << (problems_.empty() ? ", OK" : ", " + std::to_string(problems_.size()) + " problems")
             << "\n";
        for (const std::string& p : problems_) out_ << p << "\n";
        sum_.problems += static_cast<int>(problems_.size());
        return;
      }
    }
  }
  // Reached when the table is missing, cannot be opened or cannot be locked: only the problem
  // count and its lines are printed.
  out_ << file << ": " << problems_.size() << " problems\n";
  for (const std::string& p : problems_) out_ << p << "\n";
  sum_.problems += static_cast<int>(problems_.size());
}

}  // namespace

// Sets the data directory for the whole process, then takes the period from the BMR field of the
// first record of firma.dbf. Without a period, the tables that live in a period directory are
// skipped.
CheckSummary check_data(const std::string& data_dir, std::ostream& out) {
  sys::set_data_dir(data_dir);
  // The current period from the company record.
  std::string period;
  {
    auto firma = DbfFile::open(sys::resolve("firma.dbf").string(), {.read_only = true});
    if (firma && firma->record_count() > 0) {
      Record r;
      if (firma->read(1, r).ok()) period = period_of_bmr(r.str("BMR"));
    }
  }
  if (period.empty()) out << "firma.dbf: no current period (BMR)\n";
  Checker checker(out, period);
  // The stock cards first: other layouts follow their fields.
  if (const TableInfo* as = table_info("as"); as != nullptr && !period.empty()) checker.table(*as);
  for (const TableInfo& info : table_catalogue()) {
    if (info.key == "as") continue;
    if (info.home == TableHome::kDataDir ||
        (info.home == TableHome::kPeriodDir && !period.empty())) {
      checker.table(info);
    }
  }
  CheckSummary s = checker.summary();
  // A missing period adds one problem to the total, though no table line lists it.
  if (period.empty()) ++s.problems;
  out << s.tables << " tables, " << s.indexes << " indexes checked, " << s.problems
      << " problems\n";
  return s;
}

// Takes no lock and checks no layout: it only reads every block to see that the records can be
// read, stops at the first block that fails, and returns an empty list when nothing was found.
std::vector<std::string> check_table_file(const std::string& path) {
  auto dbf = DbfFile::open(path, {.read_only = true});
  if (!dbf) return {dbf.error().reason};
  std::vector<std::string> out;
  if (!dbf->note().empty()) out.push_back(dbf->note());
  std::string block;
  constexpr std::uint32_t kBlock = 4096;
  const std::uint32_t count = dbf->record_count();
  for (std::uint32_t first = 1; first <= count; first += kBlock) {
    auto n = dbf->read_block(first, std::min(kBlock, count - first + 1), block);
    if (!n) {
      out.push_back("table cannot be read: " + n.error().reason);
      break;
    }
  }
  return out;
}

// An open failure or a damaged tree gives one line; an empty list means the tree passed verify().
std::vector<std::string> check_index_file(const std::string& path) {
  auto ntx = NtxIndex::open(path, true);
  if (!ntx) return {ntx.error().reason};
  if (Status st = ntx->verify(); !st.ok()) return {"tree damaged: " + st.error().reason};
  return {};
}

// The process exit code for --check: 0 when no problem was found, 1 otherwise.
int run_check(const std::string& data_dir, std::ostream& out) {
  return check_data(data_dir, out).problems == 0 ? 0 : 1;
}

}  // namespace velt::store
