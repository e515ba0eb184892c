// The remark's command words of a new document: which builder a remark
// calls for, and the builders over the month's own tables (issue notes,
// templates) filling the line table.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

class RemarkTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\slow", {{"RD", "WZ "},
                            {"R_P", "R"},
                            {"S_Z", "D"},
                            {"KTO", "O"},
                            {"CUV", "C"},
                            {"NRD", "5"},
                            {"OPIS", "WYDANIE"}});
    append("24\\06\\slow", {{"RD", "KS "},
                            {"R_P", "K"},
                            {"S_Z", "S"},
                            {"KTO", "O"},
                            {"NB", "N"},
                            {"CUV", "U"},
                            {"OPIS", "KOREKTA"}});
  }
  // A new document of `rd` for ODB1 with the remark, and "dd" empty.
  void naglowek(const char* rd, const std::string& uwagi) {
    KLUCZ = 0;
    M_RD = rd;
    M_NRD = "       8";
    M_ODB = "ODB1    ";
    M_MAG = "1";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_NB = std::string(rd) == "FB " ? "B" : "N";
    M_ODBIORCA = PADR(uwagi, 150);
    ASSERT_TRUE(store::AREA(4)->zap().ok());
  }
  std::vector<std::pair<double, double>> linie() {  // quantity and price of each line
    std::vector<std::pair<double, double>> out;
    xbase::WorkArea* dd = store::AREA(4);
    for (auto s = dd->go_top(); s.ok() && !dd->eof(); s = dd->skip(1)) {
      EXPECT_EQ(dd->str("RD"), M_RD);
      out.push_back({dd->num("ILOSC"), dd->num("CENA")});
    }
    return out;
  }
};

TEST_F(RemarkTest, RemarkChoosesItsBuilder) {
  struct Case {
    std::string rd, uwagi, marker, builder;
  };
  const std::vector<Case> cases = {
      {"FV ", "FZ 12", "", "KOPIA"},
      {"KS ", "       3", "", "KOPIA"},  // a sale correction copies the corrected invoice
      {"FV ", "OFERTA LIPIEC", "", "OFERTA"},
      {"PZ ", "OFERTA", "", ""},  // offers are sales only
      {"FV ", "WZ 12,13", "", "WZ:WZ "},
      {"FV ", "SD 3", "", "WZ:SD"},
      {"PZ ", "KSEF 5260250995-20240610", "", "KSEF"},
      {"PZ ", "XML2 faktura", "", "XML2"},
      {"PZ ", "EPP 1/06", "", "EPP"},
      {"FV ", "EPP 1/06", "", ""},  // importers are for purchases
      {"FV ", "*** zestawienie", "", "OPERACJE"},
      {"FV ", "CCC", "", ""},  // no cyclic invoices without their table
      {"FV ", "CCC", "HLP\\RABAT.DBF", "CCC"},
      {"FV ", "WZOR", "WZOR.DBF", "WZOR"},
      {"FV ", "dostawa do piatku", "", ""},
  };
  open();
  for (const Case& c : cases) {
    if (!c.marker.empty()) {
      ASSERT_TRUE(sys::make_dirs(sys::resolve(c.marker).parent_path()).ok());
      ASSERT_TRUE(sys::write_file_atomic(sys::resolve(c.marker), "").ok());
    }
    naglowek(c.rd.c_str(), c.uwagi);
    EXPECT_EQ(POLECENIE_UWAG(), c.builder) << c.rd << c.uwagi;
    if (!c.marker.empty()) {
      ASSERT_TRUE(sys::remove_file(sys::resolve(c.marker)).ok());
    }
  }
}

// An invoice whose remark names issue notes takes their lines, at the
// invoice's basis; notes of another partner or already invoiced are not
// taken.
TEST_F(RemarkTest, InvoiceTakesTheNamedIssueNotes) {
  for (const auto& [nrd, odb, r_rd] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"5", "ODB1", ""}, {"6", "INNY", ""}, {"7", "ODB1", "FV "}}) {
    append("24\\06\\dowod", {{"RD", "WZ "},
                             {"NRD", PADL(nrd, 8)},
                             {"R_P", "R"},
                             {"S_Z", "D"},
                             {"KTO", "O"},
                             {"ODB", odb},
                             {"MAG", "1"},
                             {"R_RD", r_rd},
                             {"DATA", "20240605"}});
    append("24\\06\\dow", {{"RD", "WZ "},
                           {"NRD", PADL(nrd, 8)},
                           {"LP", "  1"},
                           {"MAG", "1"},
                           {"INDEKS", "A1"},
                           {"ODB", odb},
                           {"ILOSC", "3"},
                           {"CENA", "10"},
                           {"PODATEK0", "23"},
                           {"DATA", "20240605"}});
  }
  open();
  struct Case {
    const char* rd;
    double cena;
  };
  for (const Case& c : {Case{"FV ", 10}, Case{"FB ", 12.3}}) {
    naglowek(c.rd, "WZ 5,6,7");
    ASSERT_TRUE(POLECENIA_UWAG());
    EXPECT_EQ(linie(), (std::vector<std::pair<double, double>>{{3, c.cena}})) << c.rd;
  }
  // "SD" wants a gross invoice: a net one is told so and loses the remark.
  naglowek("FV ", "SD 3");
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_TRUE(saw("FV musi byc od BRUTTO !!!"));
  EXPECT_EQ(ALLTRIM(M_ODBIORCA), "");
  EXPECT_TRUE(linie().empty());
}

// The template of the partner is appended after the question; a line whose
// card is missing is dropped and named.
TEST_F(RemarkTest, TemplateLinesOfThePartner) {
  const sys::fs::path wzor = sys::resolve("wzor.dbf");
  ASSERT_TRUE(xbase::DbfFile::create(wzor.string(), {{"ODB", 'C', 8, 0},
                                                     {"MAG", 'C', 1, 0},
                                                     {"INDEKS", 'C', 8, 0},
                                                     {"NAZWA", 'C', 30, 0},
                                                     {"ILOSC", 'N', 10, 3}})
                  .ok());
  append("wzor", {{"ODB", "ODB1"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"ILOSC", "2"}});
  append("wzor",
         {{"ODB", "ODB1"}, {"MAG", "1"}, {"INDEKS", "ZZ9"}, {"NAZWA", "STARY"}, {"ILOSC", "1"}});
  append("wzor", {{"ODB", "INNY"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"ILOSC", "5"}});
  open();
  naglowek("FV ", "WZOR");
  steps({{'T'}});
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_EQ(linie(), (std::vector<std::pair<double, double>>{{2, 10}}));
  EXPECT_TRUE(saw("Brak 1 ZZ9 STARY"));
}

// A builder another module has not registered is named; the lines are
// then typed by hand and the cycle goes on.
TEST_F(RemarkTest, MissingBuilderIsNamed) {
  open();
  BUDOWNICZOWIE.erase("AUTO");
  naglowek("FV ", "AUTO");
  EXPECT_TRUE(POLECENIA_UWAG());
  EXPECT_TRUE(saw("Brak modulu: AUTO"));
  bool wolany = false;
  BUDOWNICZOWIE["AUTO"] = [&] {
    wolany = true;
    return false;
  };
  EXPECT_FALSE(POLECENIA_UWAG());
  EXPECT_TRUE(wolany);
  BUDOWNICZOWIE.erase("AUTO");
}

}  // namespace
}  // namespace velt::documents::testing

namespace velt::documents::testing {
namespace {

// A document asked for by another module (the settlement screen's
// collective invoice): the header comes filled with the type, the customer
// and the remark naming the issue note, the lines are the note's, posting
// cancels the note, and the cycle ends after that one document.
TEST_F(RemarkTest, APresetInvoiceTakesItsIssueNoteAndTheCycleEndsAfterIt) {
  append("24\\06\\dowod", {{"RD", "WZ "},
                           {"NRD", PADL("5", 8)},
                           {"R_P", "R"},
                           {"S_Z", "D"},
                           {"KTO", "O"},
                           {"ODB", "ODB1"},
                           {"MAG", "1"},
                           {"DATA", "20240605"}});
  append("24\\06\\dow", {{"RD", "WZ "},
                         {"NRD", PADL("5", 8)},
                         {"LP", "  1"},
                         {"MAG", "1"},
                         {"INDEKS", "A1"},
                         {"ODB", "ODB1"},
                         {"ILOSC", "3"},
                         {"CENA", "10"},
                         {"PODATEK0", "23"},
                         {"DATA", "20240605"}});
  open();
  J_RD = "FB ";  // the operator's default type gives way to the one asked for
  ZADANY_DOWOD = ZadanyDowod{"FV ", "ODB1", "WZ 5"};
  // The header accepted as it came; Esc in the lines, finished, posted.
  const std::vector<int> klawisze = {PGDN, ESC, 'T', 'T'};
  std::vector<std::vector<std::string>> ekrany;
  screen_->on_idle([&] {
    if (ekrany.size() >= klawisze.size()) return false;
    std::vector<std::string> e;
    for (int r = 0; r < 25; ++r) e.push_back(row(r));
    screen_->type(klawisze[ekrany.size()]);
    ekrany.push_back(e);
    return true;
  });
  ASSERT_NO_THROW(DBU_DOW(0));
  ASSERT_EQ(ekrany.size(), klawisze.size());
  EXPECT_NE(ekrany[0][2].find("Rd: FV"), std::string::npos) << ekrany[0][2];
  EXPECT_NE(ekrany[0][2].find("ODB1"), std::string::npos) << ekrany[0][2];
  EXPECT_NE(ekrany[0][5].find("WZ 5"), std::string::npos) << ekrany[0][5];
  EXPECT_NE(ekrany[1][10].find("TOWAR A"), std::string::npos) << ekrany[1][10];
  EXPECT_FALSE(ZADANY_DOWOD.has_value());
  // The invoice is in the month and the note it replaced is gone.
  xbase::WorkArea* dowod = store::AREA(6);
  ASSERT_TRUE(dowod->set_order(1).ok());
  ASSERT_TRUE(dowod->seek("FV " + PADL("8", 8)).ok());
  EXPECT_TRUE(dowod->found());
  EXPECT_EQ(dowod->str("ODB"), "ODB1    ");
  ASSERT_TRUE(dowod->seek("WZ " + PADL("5", 8)).ok());
  EXPECT_FALSE(dowod->found());
}

}  // namespace
}  // namespace velt::documents::testing
