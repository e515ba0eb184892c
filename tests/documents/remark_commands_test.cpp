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
      {"FV ", "\xB1", "", "WZ:\xB1"},
      {"FV ", "^", "", "WZ:^"},
      {"FV ", "AUTO", "", "AUTO"},
      {"FV ", "+/-", "", "PRZERZUC"},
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

// "▒" takes every open issue note of the partner, "^" the ones the
// operator marks; the remark then names them, so that the printout shows
// them and posting cancels exactly those.
TEST_F(RemarkTest, PartnersOpenNotesNamedInTheRemark) {
  for (const auto& [nrd, odb, r_rd, ilosc] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"5", "ODB1", "", "3"}, {"6", "INNY", "", "4"}, {"7", "ODB1", "FV ", "5"},
           {"9", "ODB1", "", "2"}}) {
    append("24\\06\\dowod", {{"RD", "WZ "},
                             {"NRD", PADL(nrd, 8)},
                             {"R_P", "R"},
                             {"S_Z", "D"},
                             {"KTO", "O"},
                             {"ODB", odb},
                             {"MAG", "1"},
                             {"R_RD", r_rd},
                             {"NETTO", "30"},
                             {"DATA", "20240605"}});
    append("24\\06\\dow", {{"RD", "WZ "},
                           {"NRD", PADL(nrd, 8)},
                           {"LP", "  1"},
                           {"MAG", "1"},
                           {"INDEKS", "A1"},
                           {"ODB", odb},
                           {"ILOSC", ilosc},
                           {"CENA", "10"},
                           {"PODATEK0", "23"},
                           {"DATA", "20240605"}});
  }
  open();
  struct Case {
    std::string uwagi;
    std::vector<std::vector<int>> klawisze;
    std::string nowe_uwagi;
    std::vector<std::pair<double, double>> linie;
  };
  const std::vector<Case> cases = {
      {"\xB1", {}, "WZ 5,9", {{3, 10}, {2, 10}}},
      // Enter marks the second note, Esc ends the choice.
      {"^", {{KK_D, ENTER}, {ESC}}, "WZ 9", {{2, 10}}},
      // Nothing marked: no lines, the remark cleared.
      {"^", {{ESC}}, "", {}},
  };
  for (const Case& c : cases) {
    naglowek("FV ", c.uwagi);
    steps(c.klawisze);
    ASSERT_TRUE(POLECENIA_UWAG()) << c.uwagi;
    EXPECT_EQ(ALLTRIM(M_ODBIORCA), c.nowe_uwagi) << c.uwagi;
    EXPECT_EQ(linie(), c.linie) << c.uwagi;
  }
  // A partner without open notes is told so.
  naglowek("FV ", "\xB1");
  M_ODB = "ODB2    ";
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_TRUE(saw("Brak WZ klienta ODB2 do faktury"))
      << ::testing::PrintToString(rec_->messages());
  EXPECT_TRUE(linie().empty());
}

// An invoice for a receipt ("SD 3") takes the receipt's lines and, once
// posted, cancels the receipt: the stock is taken off once.
TEST_F(RemarkTest, InvoiceForReceiptTakesStockOnce) {
  append("24\\06\\slow", {{"RD", "SD "},
                          {"R_P", "R"},
                          {"S_Z", "S"},
                          {"KTO", "O"},
                          {"NB", "B"},
                          {"CUV", "U"},
                          {"NRD", "3"},
                          {"OPIS", "PARAGON"}});
  // The receipt SD 3 of 3 pieces, already posted: 7 of 10 left.
  append("24\\06\\dowod", {{"RD", "SD "},
                           {"NRD", PADL("3", 8)},
                           {"R_P", "R"},
                           {"S_Z", "S"},
                           {"KTO", "O"},
                           {"MAG", "1"},
                           {"SPZ", "G"},
                           {"NETTO", "30"},
                           {"VAT", "6.9"},
                           {"DATA", "20240605"}});
  append("24\\06\\dow", {{"RD", "SD "},
                         {"NRD", PADL("3", 8)},
                         {"LP", "  1"},
                         {"MAG", "1"},
                         {"INDEKS", "A1"},
                         {"R_P", "R"},
                         {"S_Z", "S"},
                         {"KTO", "O"},
                         {"NB", "B"},
                         {"ILOSC", "3"},
                         {"CENA", "12.3"},
                         {"PODATEK0", "23"},
                         {"DATA", "20240605"}});
  open();
  xbase::WorkArea* as = store::AREA(2);
  ASSERT_TRUE(as->go_top().ok());
  ASSERT_TRUE(*as->try_lock_record());
  ASSERT_TRUE(as->put_num("ILOSC", 7).ok());
  ASSERT_TRUE(as->unlock().ok());
  auto ilosc = [&] {
    EXPECT_TRUE(as->go_top().ok());
    return as->num("ILOSC");
  };

  naglowek("FB ", "SD 3");
  M_NRD = "       1";
  M_SPZ = "G";
  M_TEZ = 0;
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_EQ(linie(), (std::vector<std::pair<double, double>>{{3, 12.3}}));
  ASSERT_TRUE(WYJSCIE("T"));
  EXPECT_DOUBLE_EQ(ilosc(), 7);
  // The receipt is gone from the month; the invoice is there.
  const Result<bool> sd = SZUKAJ_W(*store::AREA(6), 1, "SD " + PADL("3", 8));
  ASSERT_TRUE(sd.ok());
  EXPECT_FALSE(*sd);
  const Result<bool> fb = SZUKAJ_W(*store::AREA(6), 1, "FB " + PADL("1", 8));
  ASSERT_TRUE(fb.ok());
  EXPECT_TRUE(*fb);
}

// An internal issue made from an issue note cancels the note when posted,
// as an invoice does: the stock is taken off once. A type that takes no
// goods out is not built from notes at all.
TEST_F(RemarkTest, InternalIssueFromANoteTakesStockOnce) {
  append("24\\06\\slow", {{"RD", "RW "},
                          {"R_P", "R"},
                          {"S_Z", "D"},
                          {"KTO", "O"},
                          {"CUV", "C"},
                          {"OPIS", "ROZCHOD WEWNETRZNY"}});
  append("24\\06\\slow", {{"RD", "PW "},
                          {"R_P", "P"},
                          {"S_Z", "D"},
                          {"KTO", "O"},
                          {"CUV", "C"},
                          {"OPIS", "PRZYCHOD WEWNETRZNY"}});
  // The note WZ 5 of 3 pieces, already posted: 7 of 10 left.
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
                         {"R_P", "R"},
                         {"S_Z", "D"},
                         {"KTO", "O"},
                         {"ODB", "ODB1"},
                         {"ILOSC", "3"},
                         {"CENA", "10"},
                         {"PODATEK0", "23"},
                         {"DATA", "20240605"}});
  open();
  xbase::WorkArea* as = store::AREA(2);
  ASSERT_TRUE(as->go_top().ok());
  ASSERT_TRUE(*as->try_lock_record());
  ASSERT_TRUE(as->put_num("ILOSC", 7).ok());
  ASSERT_TRUE(as->unlock().ok());

  naglowek("PW ", "WZ 5");
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_TRUE(saw("PW nie wydaje towaru - nie biore WZ"));
  EXPECT_EQ(ALLTRIM(M_ODBIORCA), "");
  EXPECT_TRUE(linie().empty());

  naglowek("RW ", "WZ 5");
  M_NRD = "       1";
  M_SPZ = "G";
  M_TEZ = 0;
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_EQ(linie(), (std::vector<std::pair<double, double>>{{3, 10}}));
  ASSERT_TRUE(WYJSCIE("T"));
  ASSERT_TRUE(as->go_top().ok());
  EXPECT_DOUBLE_EQ(as->num("ILOSC"), 7);
  const Result<bool> wz = SZUKAJ_W(*store::AREA(6), 1, "WZ " + PADL("5", 8));
  ASSERT_TRUE(wz.ok());
  EXPECT_FALSE(*wz);
  const Result<bool> rw = SZUKAJ_W(*store::AREA(6), 1, "RW " + PADL("1", 8));
  ASSERT_TRUE(rw.ok());
  EXPECT_TRUE(*rw);
}

// "AUTO" on a sale sells every positive stock of the warehouse after its
// question; "+/-" brings a card below zero back from a card of the same
// product, the sale's value unchanged.
class StockBuilderTest : public RemarkTest {
 protected:
  void SetUp() override {
    RemarkTest::SetUp();
    append("24\\06\\as", {{"MAG", "1"},
                        {"INDEKS", "A2"},
                        {"NAZWA", "TOWAR A"},
                        {"JM", "SZT"},
                        {"PODATEK0", "23"},
                        {"ILOSC", "-4"},
                        {"CENA", "10"}});
  append("24\\06\\as", {{"MAG", "1"},
                        {"INDEKS", "B1"},
                        {"NAZWA", "TOWAR B"},
                        {"JM", "SZT"},
                        {"PODATEK0", "23"},
                        {"ILOSC", "-1"},
                        {"CENA", "5"}});
    open();
  }
};

TEST_F(StockBuilderTest, AutoSellsThePositiveStock) {
  naglowek("FV ", "AUTO");
  EXPECT_EQ(POLECENIE_UWAG(), "AUTO");
  steps({{'N'}});
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_TRUE(linie().empty());
  steps({{'T'}});
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_EQ(linie(), (std::vector<std::pair<double, double>>{{10, 10}}));
}

TEST_F(StockBuilderTest, PlusMinusMovesStockBetweenCardsOfOneProduct) {
  naglowek("FV ", "+/-");
  EXPECT_EQ(POLECENIE_UWAG(), "PRZERZUC");
  steps({{'T'}});
  ASSERT_TRUE(POLECENIA_UWAG());
  // A2 back to zero from A1; B1 has no other card to take from.
  EXPECT_EQ(linie(), (std::vector<std::pair<double, double>>{{-4, 10}, {4, 10}}));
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
