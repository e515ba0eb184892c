// Collecting the documents of real tables, and the files written without
// the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "core/date.h"
#include "core/params.h"
#include "core/text.h"
#include "jpk_fixture.h"
#include "platform/sys/names.h"
#include "tax/jpk.h"
#include "tax/jpk_plik.h"
#include "tax/xml.h"

namespace velt::tax {
namespace {

using testing::JpkFixture;

// May 2024 with a sale, a reverse-charge purchase, two cash receipts of one
// day, a receipt to a VAT payer, a zero correction; April 2024 with one
// earlier-month invoice.
class JpkCollect : public ::testing::Test {
 protected:
  // Points the schemas, the data directory, J_DF and J_CO_SCALI at this test's data; these values
  // outlive the test, so TearDown puts them back.
  void SetUp() override {
    SCHEMY_XML = testing::repo_schemas();
    sys::set_data_dir(f.dir());
    J_DF = PADR("SD", 25);
    // SD is listed here, and may() turns this string into u.co_scalic; the SD receipts below are
    // the ones the first test expects merged.
    J_CO_SCALI = PADR(",SD,", 80);
    f.month(24, 5);
    // April is created too, so that the earlier-month test can reach its invoice and then lose its
    // table.
    f.month(24, 4);
    const std::string m = "24/05";
    f.type(m, "FV", "R", "S", "O");
    f.type(m, "PI", "P", "Z", "D",
           {{"JPK_N2", std::string("K23")},
            {"JPK_V2", std::string("K24")},
            {"OPIS", std::string("IMPORT ODWROTNE")}});
    f.type(m, "SD", "R", "S", "O");
    f.type(m, "KS", "K", "S", "O");
    f.type("24/04", "FV", "R", "S", "O");
    f.append(m + "/zo", {{"ODB", std::string("K1")},
                         {"NODB", std::string("Kowalski & Syn")},
                         {"UODB", std::string("Polna 2")},
                         {"MODB", std::string("Kraków")},
                         {"KODB", std::string("30-001")}});
    f.append(m + "/zd", {{"ODB", std::string("D1")},
                         {"NODB", std::string("Lieferant GmbH")},
                         {"NIP_KRAJ", std::string("DE")}});
    // The REGON is written with dashes; the row must come back with nip "7740001454", digits only.
    f.document(m, "FV", "1", "20240510", "R", "S", "O", "K1",
               {{"REGON", std::string("774-000-14-54")}}, {{"T1", "23", 100, 23}});
    // ODBIORCA carries the supplier's own invoice number, which the purchase row must show as
    // nr_dok.
    f.document(m, "PI", "1", "20240511", "P", "Z", "D", "D1",
               {{"REGON", std::string("DE123456789")},
                {"NIP_KRAJ", std::string("DE")},
                {"ODBIORCA", std::string("INV-2024-77")}},
               {{"T2", "23", 200, 46}});
    // Three SD receipts of 12 May. The first two have no tax number and merge: 123 + 246 = 369
    // gross and 23 + 46 = 69 tax, so 300 net. The third has REGON, stays apart, and nets 12.30 -
    // 2.30 = 10.
    f.document(m, "SD", "1", "20240512", "R", "S", "O", "DETAL", {{"SPZ", std::string("G")}},
               {{"T1", "23", 123, 23, "B"}});
    f.document(m, "SD", "2", "20240512", "R", "S", "O", "DETAL", {{"SPZ", std::string("G")}},
               {{"T1", "23", 246, 46, "B"}});
    f.document(m, "SD", "3", "20240512", "R", "S", "O", "DETAL",
               {{"SPZ", std::string("G")}, {"REGON", std::string("5261040828")}},
               {{"T1", "23", 12.30, 2.30, "B"}});
    // An all-zero correction still has to give a KS row, marked x == "K".
    f.document(m, "KS", "1", "20240513", "K", "S", "O", "K1", {}, {{"T1", "23", 0, 0}});
    // Dated 28 April, so it stays out of a May-only collection.
    f.document("24/04", "FV", "9", "20240428", "R", "S", "O", "K1", {}, {{"T1", "23", 50, 11.5}});
  }
  // Restores the same widths as SetUp: 25 blanks, and ",SD," plus 76 blanks for 80.
  void TearDown() override {
    SCHEMY_XML.clear();
    J_DF = std::string(25, ' ');
    J_CO_SCALI = ",SD," + std::string(76, ' ');
  }

  // The collection window, 1 to 31 May 2024, with the merge codes taken from J_CO_SCALI.
  JpkUstawienia may() const {
    JpkUstawienia u;
    u.od = Date::from_ymd(2024, 5, 1);
    u.do_ = Date::from_ymd(2024, 5, 31);
    u.co_scalic = LISTA_KODOW(J_CO_SCALI);
    return u;
  }
  JpkSrodowisko env() const {
    JpkSrodowisko s;
    s.j_df = J_DF;
    return s;
  }

  JpkFixture f;
};

// Returns the first row whose rd and s_z match, or nullptr. rd is the three-character padded code,
// e.g. "FV ".
const JpkWiersz* row(const std::vector<JpkWiersz>& rows, std::string_view rd,
                     std::string_view s_z) {
  for (const JpkWiersz& r : rows)
    if (r.rd == rd && r.s_z == s_z) return &r;
  return nullptr;
}

TEST_F(JpkCollect, BuildsRowsFromTheTables) {
  auto docs = ZBIERZ_JPK(may(), env());
  ASSERT_TRUE(docs.ok()) << docs.error().message();
  // Rows are built from the collected documents, with the period's first day as the last argument.
  const auto rows = WIERSZE_JPK(*docs, env(), may().od);

  const JpkWiersz* fv = row(rows, "FV ", "S");
  ASSERT_NE(fv, nullptr);
  EXPECT_DOUBLE_EQ(fv->kw(19), 100);
  EXPECT_DOUBLE_EQ(fv->kw(20), 23);
  EXPECT_EQ(fv->nip, "7740001454");
  EXPECT_EQ(fv->nr_dok, "FV 1");

  // The reverse-charge purchase: once as a purchase, once on the sale side.
  const JpkWiersz* pz = row(rows, "PI ", "Z");
  const JpkWiersz* ps = row(rows, "PI ", "S");
  ASSERT_NE(pz, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_DOUBLE_EQ(pz->kw(42), 200);
  EXPECT_DOUBLE_EQ(pz->kw(43), 46);
  EXPECT_DOUBLE_EQ(ps->kw(23), 200);
  EXPECT_DOUBLE_EQ(ps->kw(24), 46);
  // The reverse-charge sale side fills only 23 and 24; field 19 stays unset.
  EXPECT_FALSE(ps->k[19].has_value());
  EXPECT_EQ(pz->nr_dok, "INV-2024-77");

  // Two cash receipts of a day make one row; the one with a tax number stays.
  int sd = 0;
  for (const JpkWiersz& r : rows) {
    if (r.rd != "SD ") continue;
    ++sd;
    if (r.nip.empty()) {
      EXPECT_EQ(r.typ_dok, "RO");
      EXPECT_EQ(r.nrd, "   12050");  // day, month, cash
      EXPECT_EQ(r.nr_dok, "20240512");
      EXPECT_DOUBLE_EQ(r.kw(19), 300);  // 369 gross at 23 %
      EXPECT_DOUBLE_EQ(r.kw(20), 69);
      EXPECT_NE(r.nodb.find("zbiorczo"), std::string::npos);
    } else {
      EXPECT_EQ(r.nip, "5261040828");
      EXPECT_DOUBLE_EQ(r.kw(19), 10);
    }
  }
  // One merged cash row plus the receipt kept for its tax number.
  EXPECT_EQ(sd, 2);

  const JpkWiersz* kor = row(rows, "KS ", "S");
  ASSERT_NE(kor, nullptr);
  EXPECT_EQ(kor->x, "K");
  // The April invoice is not in May's file unless asked for.
  EXPECT_EQ(row(rows, "FV ", "S")->data.month(), 5);
  for (const JpkWiersz& r : rows) EXPECT_EQ(r.data.month(), 5);
}

TEST_F(JpkCollect, TakesEarlierMonthCodesAndNamesAMissingTable) {
  JpkUstawienia u = may();
  // Asks for FV documents from 1 April onward, besides the May window.
  u.wczesniejsze = LISTA_KODOW("FV");
  u.wczesniejsze_od = Date::from_ymd(2024, 4, 1);
  auto docs = ZBIERZ_JPK(u, env());
  ASSERT_TRUE(docs.ok()) << docs.error().message();
  int april = 0;
  for (const JpkDok& d : *docs)
    if (d.data.month() == 4) ++april;
  EXPECT_EQ(april, 1);

  // Without April's document table the collection fails, and the reason must name both the missing
  // file and the table.
  std::filesystem::remove(f.dir() / "24/04/dowod.dbf");
  auto broken = ZBIERZ_JPK(u, env());
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().reason.find("Brak pliku"), std::string::npos);
  EXPECT_NE(broken.error().reason.find("dowod"), std::string::npos);
}

// The run without the screen, in this process: its own working directory
// is given back afterwards.
class JpkCommand : public JpkCollect {
 protected:
  struct Run {
    int code;
    std::string out, err;
  };
  Run run(std::vector<std::string> args) {
    // The run may change the working directory, so it is saved before the call.
    const auto cwd = std::filesystem::current_path();
    // argv[0] is the program name, and --data with the fixture's directory always comes last.
    args.insert(args.begin(), "velt");
    args.push_back("--data");
    args.push_back(f.data_dir());
    std::vector<char*> argv;
    // argv points into the strings held by args, so args is not touched again until the call
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    const int code = JPK_BEZ_EKRANU(static_cast<int>(argv.size()), argv.data(), out, err);
    std::filesystem::current_path(cwd);
    return {code, out.str(), err.str()};
  }
  // Everything up to the first newline, or the whole string if there is none.
  static std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }
};

TEST_F(JpkCommand, WritesValidFilesOfEveryKind) {
  f.firmajpk();
  // Both settings are filled for this test and blanked again at its end, since other tests share
  // them.
  J_JPKM_PZ = PADR("PI", 30);
  J_JPKM_WZ = PADR("FV,SD", 30);
  for (const char* kind : {"V7M", "V7K", "FA", "MAG"}) {
    // Each kind must exit with kJpkOk and print the written path on its first output line. The
    // file has to pass validation, and no .tmp file may be left beside it.
    const Run r = run({"--jpk", kind, "05.24"});
    EXPECT_EQ(r.code, kJpkOk) << kind << "\n" << r.err;
    const std::string path = first_line(r.out);
    ASSERT_TRUE(std::filesystem::exists(path)) << kind << ": " << r.out;
    EXPECT_SHARED_VALID(path);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
  J_JPKM_PZ = std::string(30, ' ');
  J_JPKM_WZ = std::string(30, ' ');
}

TEST_F(JpkCommand, RefusesWithoutCompanyDataOrArguments) {
  // With both fields blanked, the error has to name both of them and print nothing on the output.
  f.firmajpk({{"KOD_US", std::string("")}, {"EMAIL", std::string("")}});
  const Run r = run({"--jpk", "V7M", "05.24"});
  EXPECT_EQ(r.code, kJpkBrakFirmy) << r.err;
  EXPECT_NE(r.err.find("Kod urzedu"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Email"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  const Run fa = run({"--jpk", "FA", "05.24"});
  EXPECT_EQ(fa.code, kJpkBrakFirmy);
  // An unknown kind or month 13 counts as a usage error, not as missing company data.
  EXPECT_EQ(run({"--jpk", "V7X", "05.24"}).code, kJpkUzycie);
  EXPECT_EQ(run({"--jpk", "V7M", "13.24"}).code, kJpkUzycie);
}

TEST_F(JpkCommand, NeverLeavesAnInvalidFile) {
  f.firmajpk({{"KOD_US", std::string("9999")}});  // not a tax office code
  const Run r = run({"--jpk", "V7M", "05.24"});
  EXPECT_EQ(r.code, kJpkNiepoprawny);
  EXPECT_NE(r.err.find("KodUrzedu"), std::string::npos) << r.err;
  // The whole data tree is searched, so a JPK_V7M file left in any folder fails the test.
  for (const auto& e : std::filesystem::recursive_directory_iterator(f.dir()))
    EXPECT_EQ(e.path().string().find("JPK_V7M"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace velt::tax

namespace velt::tax {
namespace {

// Builds an older three-field firmajpk table with one record. TWORZ_FIRMAJPK must keep that
// record's values while giving NAZWA 80 characters, adding EMAIL and setting PODATNIK to "1".
TEST(FirmaJpk, AnOlderTableGetsTheNewLayoutWithItsData) {
  velt::testing::ScratchDir dir;
  const std::string p = (dir / "firmajpk.dbf").string();
  ASSERT_TRUE(xbase::DbfFile::create(
                  p, {{"KOD_US", 'C', 4, 0}, {"REGON", 'C', 20, 0}, {"NAZWA", 'C', 40, 0}})
                  .ok());
  {
    auto t = xbase::DbfFile::open(p, {.exclusive = true});
    ASSERT_TRUE(t.ok());
    xbase::Record r = t->blank_record();
    ASSERT_TRUE(r.put_str("KOD_US", "1471").ok());
    ASSERT_TRUE(r.put_str("NAZWA", "STARA NAZWA").ok());
    ASSERT_TRUE(t->append(r).ok());
  }
  ASSERT_TRUE(TWORZ_FIRMAJPK(dir.path().string()).ok());
  auto d = CZYTAJ_DANE_FIRMY(dir.path().string());
  ASSERT_FALSE(d.ok());  // no company record in this folder: named
  auto t = xbase::DbfFile::open(p, {.read_only = true});
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->record_count(), 1u);
  xbase::Record r = t->blank_record();
  ASSERT_TRUE(t->read(1, r).ok());
  EXPECT_EQ(TRIM(r.str("KOD_US")), "1471");
  EXPECT_EQ(TRIM(r.str("NAZWA")), "STARA NAZWA");
  // The field was 40 wide when created, so 80 shows the new layout took effect.
  EXPECT_EQ(r.str("NAZWA").size(), 80u);
  EXPECT_TRUE(r.has("EMAIL"));
  EXPECT_EQ(TRIM(r.str("PODATNIK")), "1");
}

}  // namespace
}  // namespace velt::tax
