// The price screens of a document: the discount panel's sums, the batch
// discount over "dd" (rounded stored VAT, description lines left alone),
// the supervisor's consent for operator "0" below the minimum margin
// (asked and logged), the customer's discount when the document is
// finished, and the change box of a cash sale.
#include "documents/rabaty.h"

#include "core/numbers.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "rights/approval.h"
#include "store/workspace.h"
#include "trade/linie.h"

namespace velt::documents::testing {
namespace {

// Shared setup for the price tests: two more stock cards, two more partners and an FV 8 header for
// ODB1 at price level 1.
class RabatyTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    // B1's CENA0 of 2 is the purchase price the panel sums: 3 x 2 in the 18.00 of the first test.
    append("24\\06\\as", {{"MAG", "1"},
                          {"INDEKS", "B1"},
                          {"NAZWA", "TOWAR B"},
                          {"JM", "SZT"},
                          {"PODATEK0", "23"},
                          {"ILOSC", "10"},
                          {"CENA", "3.33"},
                          {"CENA0", "2"}});
    // ODB2's RABAT of 5 is the standing discount offered when the document is finished.
    append("24\\06\\zo", {{"ODB", "ODB2"}, {"NODB", "STALY KLIENT"}, {"RABAT", "5"}});
    // ODB3's price level of 2 is used by the level test.
    append("24\\06\\zo", {{"ODB", "ODB3"}, {"NODB", "HURTOWNIK"}, {"POZIOM", "2"}});
    // C1 has a list price of 10 and a CENAM of 8 over a purchase price of 6. The level list shows
    // 10.00, 9.00 and 8.00 with margins 66.7, 50.0 and 33.3 %, each (price - 6) / 6.
    append("24\\06\\as", {{"MAG", "1"},
                          {"INDEKS", "C1"},
                          {"NAZWA", "TOWAR C"},
                          {"JM", "SZT"},
                          {"PODATEK0", "23"},
                          {"ILOSC", "10"},
                          {"CENA", "10"},
                          {"CENAM", "8"},
                          {"CENA0", "6"}});
    open();
    KLUCZ = 0;
    M_RD = "FV ";
    M_NRD = "       8";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_ODB = "ODB1    ";
    M_SPZ = "P";
    M_NB = "N";
    M_MAG = "1";
    M_POZIOM = 1;
    TYP_ODSWIEZ();
  }
  // These settings are globals and outlive a test, so the ones the tests change are put back. J_DF
  // is restored inside its own test instead.
  void TearDown() override {
    J_MIN_MARZ = 0;
    J_NOWE_STA = "N";
    J_CENA_BRU = "N";
    J_POZIOM = 1;
    DocsTest::TearDown();
  }
  // Appends a line to dd priced through WYLICZ_LINIE as net at 23 %. LP is not set. Per the panel
  // test, 3 x 3.33 gives VAT 2.2977, shown unrounded.
  void linia(const std::string& indeks, double q, double cena) {
    xbase::WorkArea* dd = store::AREA(4);
    const trade::WartoscLinii w = trade::WYLICZ_LINIE(trade::RodzajLinii::kNetto, q, cena, "23");
    ASSERT_TRUE(dd->try_append_blank().ok());
    ASSERT_TRUE(dd->put_str("MAG", "1").ok() && dd->put_str("INDEKS", indeks).ok() &&
                dd->put_str("NAZWA", "TOWAR").ok() && dd->put_str("NB", "N").ok() &&
                dd->put_str("PODATEK0", "23").ok() && dd->put_str("RD", "FV ").ok() &&
                dd->put_num("ILOSC", q).ok() && dd->put_num("CENA", cena).ok() &&
                dd->put_num("WARTOSC", w.wartosc).ok() && dd->put_num("PODATEK", w.podatek).ok() &&
                dd->put_num("BRUTTO", w.brutto).ok());
  }
  struct L {
    double cena, wartosc, podatek, upust;
  };
  // Reads price, value, VAT and UPUST0 of each line of dd from the top.
  std::vector<L> linie() {
    std::vector<L> out;
    xbase::WorkArea* dd = store::AREA(4);
    for (auto s = dd->go_top(); s.ok() && !dd->eof(); s = dd->skip(1))
      out.push_back({dd->num("CENA"), dd->num("WARTOSC"), dd->num("PODATEK"), dd->num("UPUST0")});
    return out;
  }
  // Reads the month's log file from the test directory.
  std::string log() const { return dir_.read("log/2024_06.txt"); }
};

TEST_F(RabatyTest, PanelShowsNoDiscountAtListPricesAndTheMargin) {
  linia("A1", 2, 10);
  linia("B1", 3, 3.33);
  // The panel as it stands at its first question, then Esc.
  std::vector<std::string> ekran;
  screen_->on_idle([&] {
    if (!ekran.empty()) return false;
    for (int r = 0; r < 25; ++r) ekran.push_back(row(r));
    screen_->type(ESC);
    return true;
  });
  DOW_RABAT();
  ASSERT_EQ(ekran.size(), 25u);
  // Zakup 2 x 6 + 3 x 2 = 18.00; Razem 20.00 + 9.99 = 29.99.
  const std::string zakup = ekran[13], marza = ekran[15], razem = ekran[17], rabat = ekran[20];
  EXPECT_NE(zakup.find("18.00"), std::string::npos) << zakup;
  EXPECT_NE(razem.find("29.99"), std::string::npos) << razem;
  EXPECT_NE(razem.find("6.90"), std::string::npos) << razem;  // 4.60 + 2.2977
  // The margin is 29.99 - 18.00 = 11.99, and 11.99 / 18.00 = 66.6 % of the purchase.
  EXPECT_NE(marza.find("11.99"), std::string::npos) << marza;
  EXPECT_NE(marza.find(" 66.6"), std::string::npos) << marza;
  EXPECT_NE(rabat.find("  0.0"), std::string::npos) << rabat;
}

TEST_F(RabatyTest, DocumentDiscountRoundsStoredVatAndSkipsDescriptionLines) {
  linia("A1", 2, 10);
  linia("B1", 7, 3.33);
  linia("B1", 0, 0);  // a description line
  // A 10 % discount over all lines. A1 goes 10.00 → 9.00, value 18.00, VAT 4.14. B1 goes 3.33 →
  // 2.997, rounded to 3.00, value 21.00, VAT 4.83. B1's UPUST0 is (3.33 - 3.00) / 3.33 = 9.9 %.
  ASSERT_TRUE(ZROB_RABAT(10));
  const auto l = linie();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_DOUBLE_EQ(l[0].cena, 9.00);
  EXPECT_DOUBLE_EQ(l[0].wartosc, 18.00);
  EXPECT_DOUBLE_EQ(l[0].podatek, 4.14);
  EXPECT_DOUBLE_EQ(l[1].cena, 3.00);
  EXPECT_DOUBLE_EQ(l[1].wartosc, 21.00);
  EXPECT_DOUBLE_EQ(l[1].podatek, 4.83);
  EXPECT_DOUBLE_EQ(l[1].upust, 9.9);
  EXPECT_DOUBLE_EQ(l[2].cena, 0);
  EXPECT_DOUBLE_EQ(l[2].wartosc, 0);
  // The document's total is 39.00 net times 1.23, rounded to 2 decimals.
  EXPECT_DOUBLE_EQ(M_WARTOSC, NEWROUND(39.00 * 1.23, 2));
}

TEST_F(RabatyTest, OperatorZeroBelowTheMinimumMarginNeedsTheSupervisorAndIsLogged) {
  rights::M_NR = "0";
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "SZEF"));
  J_MIN_MARZ = 10;  // A1: P 6.00, at least 6.60
  linia("A1", 1, 10);
  // A wrong password: the price is raised to the minimum margin.
  steps({{'X', ENTER}, {'X', ENTER}, {'X', ENTER}});
  // 50 % would give 5.00, below 6.60. Three wrong passwords are answered, so the price is raised
  // to the minimum and nothing is logged.
  ASSERT_TRUE(ZROB_RABAT(50));
  EXPECT_DOUBLE_EQ(linie()[0].cena, 6.60);
  EXPECT_EQ(log().find("ponizej minimalnej marzy"), std::string::npos) << log();
  // The supervisor's password keeps the price, and the bypass is logged.
  ZGODA_SZEFA_ZER();
  steps({{'S', 'Z', 'E', 'F', ENTER}});
  ASSERT_TRUE(ZROB_RABAT(50));
  EXPECT_DOUBLE_EQ(linie()[0].cena, 5.00);
  EXPECT_NE(log().find("cena ponizej minimalnej marzy"), std::string::npos) << log();
  // Any other operator gets the minimum margin without being asked.
  rights::M_NR = "1";
  // No keys are prepared: operator "1" must not be asked anything.
  steps({});
  ASSERT_TRUE(ZROB_RABAT(50));
  EXPECT_DOUBLE_EQ(linie()[0].cena, 6.60);
}

TEST_F(RabatyTest, CustomersStandingDiscountOfferedWhenFinished) {
  M_ODB = "ODB2    ";
  linia("A1", 2, 10);
  // Both questions are answered No, so the price stays 10.
  steps({{'N'}, {'N'}});
  ASSERT_TRUE(RABAT_KLIENTA());
  EXPECT_TRUE(saw("Udzielic rabat  5.00 % ?"));
  EXPECT_DOUBLE_EQ(linie()[0].cena, 10);
  steps({{'T'}, {'N'}});
  ASSERT_TRUE(RABAT_KLIENTA());
  // Yes to the 5 % gives 9.50. VAT is 2 x 9.50 x 0.23 = 4.37.
  EXPECT_DOUBLE_EQ(linie()[0].cena, 9.50);
  EXPECT_DOUBLE_EQ(linie()[0].podatek, 4.37);
}

TEST_F(RabatyTest, ChangeBoxRefusesTooLittleCash) {
  M_SPZ = "G";
  J_NOWE_STA = "T";
  M_WARTOSC = 24.60;
  // With SPZ "G" and J_NOWE_STA "T" the change box applies.
  ASSERT_TRUE(NOWE_STARE_DOTYCZY());
  // NIP and payment accepted as they are, then the cash.
  steps({{ENTER, ENTER, '3', '0', ENTER}});
  // Cash of 30 against 24.60 is accepted and returned. Too little cash or Esc both give -999.
  EXPECT_DOUBLE_EQ(NOWE_STARE(), 30);
  steps({{ENTER, ENTER, '2', '0', ENTER}});
  EXPECT_DOUBLE_EQ(NOWE_STARE(), -999);
  steps({{ESC}});
  EXPECT_DOUBLE_EQ(NOWE_STARE(), -999);
}

TEST_F(RabatyTest, ChangeBoxOfADocumentForTheFiscalPrinterAsksTheReceiptsTotal) {
  M_SPZ = "G";
  J_NOWE_STA = "T";
  J_DF = "FV";
  // Gross 1.00 for 3 pieces: the receipt sells them at 0.33, 0.99 in all.
  linia("B1", 3, 0.27);
  M_WARTOSC = 1.00;
  ASSERT_TRUE(NOWE_STARE_DOTYCZY());
  steps({{ENTER, ENTER, '0', '.', '9', '9', ENTER}});
  EXPECT_DOUBLE_EQ(NOWE_STARE(), 0.99);
  // Put back here because TearDown does not reset J_DF.
  J_DF = std::string(25, ' ');
}

TEST_F(RabatyTest, CustomersPriceLevelPricesNewLinesAndTheLevelList) {
  J_POZIOM = 3;
  M_ODB = "ODB3    ";
  // With 3 levels enabled, ODB3's card sets the document to level 2 and a warning names it. At
  // that level C1 is priced 9.00 instead of 10.00.
  USTAL_POZIOM_CEN();
  EXPECT_EQ(M_POZIOM, 2);
  EXPECT_TRUE(saw("UWAGA !   Poziom cen =  2"));
  xbase::WorkArea* as = store::AREA(2);
  ASSERT_TRUE(as->seek("1C1      ").ok() && as->found());
  const trade::CenyKarty k = trade::CENY_KARTY(as->record());
  EXPECT_DOUBLE_EQ(USTAL_P(k, "23").cena, 9.00);
  EXPECT_EQ(WIERSZE_POZIOMOW(k, "23", "N"),
            (std::vector<std::string>{" 1 \xB3    10.00\xB3 66.7", " 2 \xB3     9.00\xB3 50.0",
                                      " 3 \xB3     8.00\xB3 33.3"}));
  // Without levels every customer buys at level 1.
  J_POZIOM = 1;
  // J_POZIOM 1 forces level 1 whatever the customer's card says.
  USTAL_POZIOM_CEN();
  EXPECT_EQ(M_POZIOM, 1);
  EXPECT_DOUBLE_EQ(USTAL_P(k, "23").cena, 10.00);
}

TEST_F(RabatyTest, GrossEntryOnANetInvoiceStoresTheNetPrice) {
  J_CENA_BRU = "T";
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_TRUE(dd->try_append_blank().ok());
  ASSERT_TRUE(dd->put_str("LP", "  1").ok() && dd->put_str("MAG", "1").ok());
  // The price field shows the card's 10.00 as 12.30; 12.34 typed.
  std::string cena;
  // Key groups: index A1 and Enter, Enter, quantity 2, then the gross price 12.34. Before the
  // fourth group the price field at row 10, columns 54–62 is captured.
  const std::vector<std::vector<int>> klawisze = {
      {'A', '1', ENTER}, {ENTER}, {'2', ENTER}, {'1', '2', '.', '3', '4', ENTER}};
  screen_->on_idle([&, n = size_t{0}]() mutable {
    if (n >= klawisze.size()) return false;
    if (n == 3) cena = row(10).substr(54, 9);  // the price field as offered
    for (int k : klawisze[n++]) screen_->type(k);
    return true;
  });
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_EQ(DOGET(10), KK_D);
  // The card's net 10.00 is offered as 10.00 x 1.23 = 12.30.
  EXPECT_EQ(cena, "    12.30");
  ASSERT_TRUE(dd->go_top().ok());
  // 12.34 / 1.23 = 10.0325, stored net as 10.03. The value is 2 x 10.03 = 20.06 and VAT 20.06 x
  // 0.23 = 4.6138, rounded to 4.61.
  EXPECT_DOUBLE_EQ(dd->num("CENA"), 10.03);
  EXPECT_DOUBLE_EQ(dd->num("WARTOSC"), 20.06);
  EXPECT_DOUBLE_EQ(dd->num("PODATEK"), 4.61);
}

TEST_F(RabatyTest, NegativeMarginBlinksInThePanel) {
  // A1 costs 6.00: sold at 10.00 the margin is positive, at 5.00 negative.
  for (auto [cena, miga] : {std::pair{10.0, false}, {5.0, true}}) {
    // dd is emptied on each pass, so the panel sums only that pass's line.
    ASSERT_TRUE(store::AREA(4)->zap().ok());
    linia("A1", 2, cena);
    bool marza = false;
    screen_->on_idle([&, n = 0]() mutable {
      if (n++ > 0) return false;
      // Only the blink attribute of the cell at row 15, column 28 is checked.
      marza = screen_->attr_at(15, 28).blink;
      screen_->type(ESC);
      return true;
    });
    DOW_RABAT();
    EXPECT_EQ(marza, miga) << cena;
  }
}

TEST_F(RabatyTest, ZeroPriceOnAnIssueFromAnOrderBecomesOneGrosz) {
  // A card without a list price: a zero price stays zero on other sales.
  xbase::WorkArea* as = store::AREA(2);
  ASSERT_TRUE(as->seek("1A1      ").ok() && as->found());
  // The card is locked before its prices are zeroed and unlocked in the same chain.
  ASSERT_TRUE(*as->try_lock_record());
  ASSERT_TRUE(as->put_num("CENA", 0).ok() && as->put_num("CENA2", 0).ok() &&
              as->put_num("CENA0", 0).ok() && as->unlock().ok());
  const trade::CenyKarty k = trade::CENY_KARTY(as->record());
  // A remark of "ZAM 5" or "ZAM.5" turns the zero price into 0.01. An empty remark keeps 0.
  for (auto [uwaga, cena] : {std::pair{"ZAM 5", 0.01}, {"ZAM.5", 0.01}, {"", 0.0}}) {
    M_ODBIORCA = PADR(uwaga, 150);
    bool cennik = false;
    // Four Enter steps answer the price questions IS_CENA may ask.
    steps({{ENTER}, {ENTER}, {ENTER}, {ENTER}});
    EXPECT_DOUBLE_EQ(IS_CENA(0, 1, k, "23", cennik), cena) << uwaga;
  }
}

// The three standing discounts of a customer by the goods' class: the
// first digit of the index in warehouse 1.
class RabatyKlasyTest : public RabatyTest {
 protected:
  // Calls DocsTest::SetUp directly, so RabatyTest's extra cards, partners and header are not set
  // up. The header is set below instead.
  void SetUp() override {
    DocsTest::SetUp();
    // With this file present, the zo layout is built with the fields it enables. zo.dbf is then
    // created with those fields before ODB4 is appended.
    dir_.write("RABAT2ZO.TXT", "");
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f :
         store::layout("zo", [](std::string_view m) { return m == "RABAT2ZO.TXT"; }).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    ASSERT_TRUE(xbase::DbfFile::create(sys::resolve("24\\06\\zo.dbf").string(), fields).ok());
    append("24\\06\\zo",
           {{"ODB", "ODB4"}, {"NODB", "KLASY"}, {"RABAT", "10"}, {"RABAT2", "20"}, {"RABAT3", "30"}});
    // Cards 1X to 4X each cost 10. The index's first digit picks the class.
    for (const char* i : {"1X", "2X", "3X", "4X"})
      append("24\\06\\as", {{"MAG", "1"}, {"INDEKS", i}, {"NAZWA", "TOWAR"}, {"JM", "SZT"},
                            {"PODATEK0", "23"}, {"ILOSC", "10"}, {"CENA", "10"}, {"CENA0", "1"}});
    open();
    KLUCZ = 0;
    M_RD = "FV ";
    M_ODB = "ODB4    ";
    M_SPZ = "P";
    M_NB = "N";
    M_MAG = "1";
    M_POZIOM = 1;
    TYP_ODSWIEZ();
  }
};

// One No answers the discount question. Classes 1–3 then take 10, 20 and 30 %, giving 9, 8 and 7.
// Class 4 has no discount and stays at 10.
TEST_F(RabatyKlasyTest, EachClassTakesItsDiscount) {
  for (const char* i : {"1X", "2X", "3X", "4X"}) linia(i, 1, 10);
  steps({{'N'}});
  ASSERT_TRUE(RABAT_KLIENTA());
  const auto l = linie();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_DOUBLE_EQ(l[0].cena, 9);
  EXPECT_DOUBLE_EQ(l[1].cena, 8);
  EXPECT_DOUBLE_EQ(l[2].cena, 7);
  EXPECT_DOUBLE_EQ(l[3].cena, 10);
}

}  // namespace
}  // namespace velt::documents::testing
