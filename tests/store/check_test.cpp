// The integrity check on a small installation: clean, then with one fault
// at a time, each of which must be reported with its file.
#include "store/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/xbase/ntx.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/store_test_util.h"

namespace velt::store {
namespace {

using Values = std::map<std::string, std::string>;

// Answers no for every name, so layout() and the index lists are taken as if no marker were
// present; the fixture and the tests both use it, so the created tables match what the check
// expects.
const MarkerTest kNoMarkers = [](std::string_view) { return false; };

// Each test starts from a small installation: the company, the operators and the notes register in
// the data directory, ten tables of period 24\05, a dictionary of three document types and forty
// document lines, all indexed.
class CheckTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    create("firma", "firma");
    append("firma", {{"BMR", "05.24"}});
    create("prawa", "prawa");
    append("prawa", {{"NR", "0"}, {"NAZWISKO", "ADMIN"}});
    create("zn", "zn");
    // Every one of these is created empty with its full layout; the check counts them among the 13
    // tables a clean run reports.
    for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"}) {
      create(t, std::string("24\\05\\") + t);
    }
    append("24\\05\\slow", {{"RD", "FV"}});
    append("24\\05\\slow", {{"RD", "PZ"}});
    append("24\\05\\slow", {{"RD", "WZ"}});
    // Odd i gives FV and even i gives PZ, so record 2 is PZ with NRD "       2" and LP "  1". The
    // day is 1 + i % 28: i = 5 gives 20240506, and i = 28 gives 20240501.
    for (int i = 1; i <= 40; ++i) {
      append("24\\05\\dow", {{"RD", i % 2 ? "FV" : "PZ"},
                             {"NRD", PADL(std::to_string(i), 8)},
                             {"LP", "  1"},
                             {"DATA", "202405" + PADL(std::to_string(1 + i % 28), 2, '0')},
                             {"MAG", "1"},
                             {"INDEKS", "T" + std::to_string(i % 7)}});
    }
    // Indexes are built after every append, so each index holds exactly the records written above.
    index_all();
  }

  // Turns the store's layout fields into the xbase field specs that DbfFile::create takes.
  static std::vector<xbase::FieldSpec> fields_of(const std::string& table) {
    std::vector<xbase::FieldSpec> fields;
    for (const FieldSpec& f : layout(table, kNoMarkers).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    return fields;
  }
  // An empty field list means the table's own layout; the fault cases pass a changed list to make
  // a table that differs from its layout.
  static void create(const std::string& table, const std::string& file,
                     std::vector<xbase::FieldSpec> fields = {}) {
    if (fields.empty()) fields = fields_of(table);
    const auto p = sys::resolve(file + ".dbf");
    // Creates the period directory on the first table that lands in it.
    ASSERT_TRUE(sys::make_dirs(p.parent_path()).ok());
    ASSERT_TRUE(xbase::DbfFile::create(p.string(), fields).ok()) << file;
  }
  static void append(const std::string& file, const Values& values) {
    // Each append opens the file exclusively and closes it again, so the record is on disk before
    // the next step reads it.
    auto a = xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "t", {.exclusive = true});
    ASSERT_TRUE(a.ok()) << file;
    xbase::Record r = (*a)->blank_record();
    for (const auto& [name, value] : values) {
      // The field type is read from the table itself: date fields go through put_date, and every
      // other field is stored as text.
      const char type = r.structure().field(r.structure().index_of(name)).type;
      ASSERT_TRUE((type == 'D' ? r.put_date(name, value) : r.put_str(name, value)).ok()) << name;
    }
    ASSERT_TRUE((*a)->try_append(r).ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  // Rebuilds the indexes of every catalogued table that lives in the data directory or the period
  // directory. A file that does not exist is skipped, so a table a test removed or has not yet
  // created is passed over.
  static void index_all() {
    for (const TableInfo& info : table_catalogue()) {
      const bool period = info.home == TableHome::kPeriodDir;
      if (!period && info.home != TableHome::kDataDir) continue;
      const std::string file = table_file(info, "24\\05", 0);
      if (!sys::file_exists(sys::resolve(file + ".dbf"))) continue;
      auto a =
          xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "t", {.exclusive = true});
      ASSERT_TRUE(a.ok()) << file;
      IndexContext ctx{kNoMarkers, {}, false, 0};
      // Period tables get their indexes in 24\05; data-directory tables get theirs with an empty
      // period.
      ASSERT_TRUE(build_indexes(**a, period ? "24\\05" : "", index_list(info.key, ctx)).ok());
      ASSERT_TRUE((*a)->close().ok());
    }
  }
  // Raw bytes are used so the fault cases can damage a header or an index directly, past the xbase
  // layer.
  static std::string bytes_of(const std::string& rel) {
    std::ifstream in(sys::resolve(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write_bytes(const std::string& rel, const std::string& data) {
    std::ofstream out(sys::resolve(rel), std::ios::binary | std::ios::trunc);
    out << data;
  }

  // Every file of the data directory with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    // Keyed by full path, so a file that is added, removed or changed anywhere under the directory
    // makes the two snapshots differ.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return out;
  }

  // Returns the check's exit code together with its whole report.
  std::pair<int, std::string> check() {
    std::ostringstream out;
    const int rc = run_check(dir_.path().string(), out);
    return {rc, out.str()};
  }
};

TEST_F(CheckTest, ACleanInstallationHasNoProblems) {
  const auto before = snapshot();
  const auto [rc, out] = check();
  EXPECT_EQ(snapshot(), before) << "the check wrote to the data directory";
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("24/05/dow.dbf: 40 records, 3 indexes, OK"), std::string::npos) << out;
  // 13 tables: firma, prawa and zn plus the ten period tables.
  EXPECT_NE(out.find("13 tables, 17 indexes checked, 0 problems"), std::string::npos) << out;
}

TEST_F(CheckTest, WorksWhileAnotherWorkstationHoldsTheTables) {
  xbase::Workspace other;
  // Record 3 of dow stays locked and firma stays open in a second workspace, as another
  // workstation would hold them.
  ASSERT_TRUE(other.use(1, sys::resolve("24\\05\\dow.dbf").string(), "dow").ok());
  ASSERT_TRUE(other.area(1)->go_to(3).ok());
  ASSERT_TRUE(*other.area(1)->try_lock_record());
  ASSERT_TRUE(other.use(2, sys::resolve("firma.dbf").string(), "firma").ok());
  const auto [rc, out] = check();
  EXPECT_EQ(rc, 0) << out;
  // Nothing was written: the other workstation's open still works.
  ASSERT_TRUE(other.area(1)->put_str("NAZWA", "ZMIANA").ok());
  EXPECT_TRUE(other.area(1)->commit().ok());
}

// The closed month's dictionary has no index, and the month's exchange rates
// come from outside with widths of their own: neither is a problem.
TEST_F(CheckTest, TablesWithoutIndexesAndOutsideRatesAreAccepted) {
  // MNOZNIK is N 4 here. A case below shows the layout wants N 6, yet other widths are accepted
  // for this table.
  create("p23", "24\\05\\p23",
         {{"WALUTA", 'C', 3, 0}, {"KURS", 'N', 10, 4}, {"MNOZNIK", 'N', 4, 0}});
  append("24\\05\\p23", {{"WALUTA", "EUR"}});
  index_all();
  // The month close copies the dictionary and builds no index for it.
  create("slow", "24\\05\\slow_old");
  append("24\\05\\slow_old", {{"RD", "FV"}});
  const auto [rc, out] = check();
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("24/05/slow_old.dbf: 1 records, 0 indexes, OK"), std::string::npos) << out;
  EXPECT_NE(out.find("24/05/p23.dbf: 1 records, 1 indexes, OK"), std::string::npos) << out;
}

// A table another workstation holds exclusively (a rebuild running) is
// reported at once instead of waited for; the other tables are still checked.
TEST_F(CheckTest, ATableHeldExclusivelyIsReportedNotWaitedFor) {
  xbase::Workspace other;
  // Holding dowod exclusively makes it unreadable for the check. The check must report it as one
  // problem and go on to dow.
  ASSERT_TRUE(
      other.use(1, sys::resolve("24\\05\\dowod.dbf").string(), "dowod", {.exclusive = true}).ok());
  const auto [rc, out] = check();
  EXPECT_NE(rc, 0) << out;
  EXPECT_NE(out.find("\n24/05/dowod.dbf: 1 problems\n  24/05/dowod.dbf: "), std::string::npos)
      << out;
  EXPECT_NE(out.find("24/05/dow.dbf: 40 records, 3 indexes, OK"), std::string::npos) << out;
}

TEST_F(CheckTest, EachFaultIsReportedWithItsFile) {
  struct Case {
    std::string name;
    std::function<void()> damage;
    std::string line;  // expected start of a problem line: file and what
  };
  // Each case runs on its own fresh installation, rebuilt by the TearDown/SetUp pair in the loop.
  const std::vector<Case> cases = {
      {"record count beyond the file",
       [] {
         std::string b = bytes_of("24\\05\\dow.dbf");
         // Byte 4 of a dBASE header is the low byte of the record count: 40 + 5 claims 45 records
         // that the file cannot hold. The next case's 40 - 2 claims 38, fewer than the file holds.
         b[4] = static_cast<char>(b[4] + 5);
         write_bytes("24\\05\\dow.dbf", b);
       },
       "  24/05/dow.dbf: file is shorter than its header says"},
      {"record count short of the file",
       [] {
         std::string b = bytes_of("24\\05\\dow.dbf");
         b[4] = static_cast<char>(b[4] - 2);
         write_bytes("24\\05\\dow.dbf", b);
       },
       "  24/05/dow.dbf: holds "},
      {"an index missing a key",
       [] {
         auto ntx = xbase::NtxIndex::open(sys::resolve("24\\05\\dow1.ntx").string());
         ASSERT_TRUE(ntx.ok());
         // Removes record 2's key from dow1.ntx: RD "PZ " + NRD "       2" + LP "  1", the same
         // key the report must name.
         ASSERT_TRUE(ntx->remove("PZ " + PADL("2", 8) + "  1", 2).ok());
         ASSERT_TRUE(ntx->flush().ok());
       },
       "  24/05/dow1.ntx: record 2 missing, key \"PZ " + PADL("2", 8) + "  1\""},
      {"an index in the wrong order",
       [] {
         std::string b = bytes_of("24\\05\\slow.ntx");
         // Swapping the first "FV " and "PZ " byte runs in the dictionary index leaves its keys in
         // reverse order.
         const size_t fv = b.find("FV "), pz = b.find("PZ ");
         ASSERT_NE(fv, std::string::npos);
         ASSERT_NE(pz, std::string::npos);
         b.replace(fv, 3, "PZ ");
         b.replace(pz, 3, "FV ");
         write_bytes("24\\05\\slow.ntx", b);
       },
       "  24/05/slow.ntx: tree damaged: entries out of order"},
      {"an index file missing", [] { (void)sys::remove_file(sys::resolve("24\\05\\dowod2.ntx")); },
       "  24/05/dowod2.ntx: index file missing"},
      {"a field too short",
       [] {
         auto fields = fields_of("dowod");
         for (auto& f : fields) {
           // The table is made anew with NETTO N 12.2 against the layout's N 18.4, and reindexed
           // so that the short field is the only fault.
           if (f.name == "NETTO") f.len = 12, f.dec = 2;
         }
         create("dowod", "24\\05\\dowod", fields);
         index_all();
       },
       "  24/05/dowod.dbf: field NETTO N 12.2 shorter than its layout NETTO N 18.4"},
      {"a field missing",
       [] {
         auto fields = fields_of("pk");
         std::erase_if(fields, [](const xbase::FieldSpec& f) { return f.name == "SK_WN"; });
         create("pk", "24\\05\\pk", fields);
         index_all();
       },
       "  24/05/pk.dbf: field SK_WN N 15.2 missing"},
      {"a field missing from the month's rates",
       [] {
         // A missing field is still a problem in the rates table, even though its widths are free.
         create("p23", "24\\05\\p23", {{"WALUTA", 'C', 3, 0}, {"KURS", 'N', 10, 4}});
         index_all();
       },
       "  24/05/p23.dbf: field MNOZNIK N 6 missing"},
      {"a required table missing", [] { (void)sys::remove_file(sys::resolve("24\\05\\zf.dbf")); },
       "  24/05/zf.dbf: missing"},
      {"the operators missing", [] { (void)sys::remove_file(sys::resolve("prawa.dbf")); },
       "  prawa.dbf: missing"},
      {"the notes register missing", [] { (void)sys::remove_file(sys::resolve("zn.dbf")); },
       "  zn.dbf: missing"},
      {"a document type entered twice",
       [] {
         // A second PZ becomes record 4 and shares the key "PZ " with record 2 in a dictionary
         // whose key must be unique.
         append("24\\05\\slow", {{"RD", "PZ"}});
         index_all();
       },
       "  24/05/slow.dbf: key \"PZ \" held by records 2 and 4, it must be unique"},
      {"two operators with one number",
       [] { append("prawa", {{"NR", "0"}, {"NAZWISKO", "OTHER"}}); },
       "  prawa.dbf: key \"0\" held by records 1 and 2, it must be unique"},
      {"a key with letters and blanks shown as it is",
       [] {
         // Record 4 holds the letter and blanks. Its index key is then removed, and the expected
         // line shows the key with both trailing blanks, exactly as the field holds it.
         append("24\\05\\slow", {{"RD", "Ż"_cp + " "}});
         index_all();
         auto ntx = xbase::NtxIndex::open(sys::resolve("24\\05\\slow.ntx").string());
         ASSERT_TRUE(ntx.ok());
         ASSERT_TRUE(ntx->remove("Ż"_cp + "  ", 4).ok());
         ASSERT_TRUE(ntx->flush().ok());
       },
       "  24/05/slow.ntx: record 4 missing, key \"Ż  \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's damage by building the whole installation again.
    TearDown();
    SetUp();
    c.damage();
    const auto [rc, out] = check();
    EXPECT_NE(rc, 0) << out;
    EXPECT_NE(out.find("\n" + c.line), std::string::npos) << out;
    // A damaged installation must never end its report with a zero problem count.
    EXPECT_EQ(out.find(", 0 problems"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace velt::store
