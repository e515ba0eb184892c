// Entry of one line: the quantity cut to what is free on the card and
// reserved, re-editing the line releasing its own reservation first, and
// the classification prompt whose Esc refuses the line.
#include "documents/dokumenty.h"
#include "documents_fixture.h"
#include "store/locking.h"
#include "store/workspace.h"
#include "core/params.h"
#include "rights/rights.h"

namespace velt::documents::testing {
namespace {

class LinesTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\as", {{"MAG", "1"},
                          {"INDEKS", "B2"},
                          {"NAZWA", "TOWAR B"},
                          {"JM", "SZT"},
                          {"PODATEK0", " 8"},
                          {"ILOSC", "10"},
                          {"CENA", "5"},
                          {"CENA0", "3"}});
    J_DOP_UJEM = "N";
    J_PKWIU = "T";
    open();
    KLUCZ = 0;
    M_RD = "FV ";
    M_NRD = "       8";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_ODB = "ODB1    ";
    M_SPZ = "P";
    M_MAG = "1";
    M_NB = "N";
    xbase::WorkArea* dd = store::AREA(4);
    ASSERT_TRUE(dd->try_append_blank().ok());
    ASSERT_TRUE(dd->put_str("LP", "  1").ok());
    ASSERT_TRUE(dd->put_str("MAG", "1").ok());
  }
  void TearDown() override {
    J_DOP_UJEM = "N";
    DocsTest::TearDown();
  }
  // Card fields as numbers.
  double karta(const std::string& indeks, const std::string& pole) {
    xbase::WorkArea* as = store::AREA(2);
    (void)as->set_order(1);
    EXPECT_TRUE(as->seek("1" + PADR(indeks, 8)).ok() && as->found()) << indeks;
    return as->num(pole);
  }
  void ustaw(const std::string& indeks, const std::string& pole, double v) {
    (void)karta(indeks, pole);
    ASSERT_TRUE(store::SELECT(2));
    ASSERT_TRUE(store::REC_LOCK(1));
    ASSERT_TRUE(store::AREA(2)->put_num(pole, v).ok());
    ASSERT_TRUE(store::AREA(2)->unlock().ok());
  }
};

TEST_F(LinesTest, QuantityCutToWhatIsFreeAndReserved) {
  ustaw("A1", "REZERWA", 3);
  ustaw("A1", "REZERWA0", 2);  // another workstation is typing
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_TRUE(dd->go_top().ok());
  // Index (a short index opens the goods list: Enter takes A1), 8 pieces,
  // the card's price.
  steps({{'A', '1', ENTER}, {ENTER}, {'8', ENTER}, {ENTER}});
  EXPECT_EQ(DOGET(10), KK_D);
  EXPECT_TRUE(saw("NIE MASZ TAKIEJ ILOSCI !"));
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_DOUBLE_EQ(dd->num("ILOSC"), 5);
  EXPECT_DOUBLE_EQ(dd->num("WARTOSC"), 50);
  EXPECT_DOUBLE_EQ(dd->num("PODATEK"), 11.5);
  EXPECT_DOUBLE_EQ(dd->num("BRUTTO"), 61.5);
  EXPECT_DOUBLE_EQ(karta("A1", "REZERWA0"), 7);
  // Re-editing the line releases its own 5 first: 5 is free again.
  rec_->messages().clear();
  ASSERT_TRUE(dd->go_top().ok());  // the browser stands on the line it edits
  steps({{ENTER}, {ENTER}, {'5', ENTER}, {ENTER}});
  EXPECT_EQ(DOGET(10), KK_D);
  EXPECT_FALSE(saw("NIE MASZ TAKIEJ ILOSCI !"));
  EXPECT_DOUBLE_EQ(karta("A1", "REZERWA0"), 7);
  // Lowered to 2: the card holds 2 + 2.
  ASSERT_TRUE(dd->go_top().ok());
  steps({{ENTER}, {ENTER}, {'2', ENTER}, {ENTER}});
  EXPECT_EQ(DOGET(10), KK_D);
  EXPECT_DOUBLE_EQ(karta("A1", "REZERWA0"), 4);
}

TEST_F(LinesTest, NothingFreeRefusesTheLine) {
  ustaw("A1", "REZERWA0", 10);
  steps({{'A', '1', ENTER}, {ENTER}, {'1', ENTER}});
  EXPECT_EQ(DOGET(10), 0);
  EXPECT_TRUE(saw("NIE MASZ TAKIEJ ILOSCI !"));
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_EQ(ALLTRIM(dd->str("INDEKS")), "");  // the single line stays, empty
  EXPECT_DOUBLE_EQ(karta("A1", "REZERWA0"), 10);
}

TEST_F(LinesTest, ClassificationPromptEscRefusesTheLine) {
  steps({{'B', '2', ENTER}, {ENTER}, {'2', ENTER}, {ENTER}, {ESC}});
  EXPECT_EQ(DOGET(10), 0);
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_EQ(ALLTRIM(dd->str("INDEKS")), "");
  EXPECT_DOUBLE_EQ(karta("B2", "REZERWA0"), 0);
  // Given, the code is written back to the card and the line kept.
  ASSERT_TRUE(dd->go_top().ok());
  steps({{'B', '2', ENTER}, {ENTER}, {'2', ENTER}, {ENTER}, {'1', '0', '.', '1', ENTER}});
  EXPECT_EQ(DOGET(10), KK_D);
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_EQ(ALLTRIM(dd->str("INDEKS")), "B2");
  xbase::WorkArea* as = store::AREA(2);
  (void)karta("B2", "ILOSC");
  EXPECT_EQ(ALLTRIM(as->str("PKWIU")), "10.1");
  EXPECT_DOUBLE_EQ(karta("B2", "REZERWA0"), 2);
}

// A scanner operator's scan adds one piece; one who may not correct lines
// cannot lower it afterwards.
TEST_F(LinesTest, ScannerOperatorScansOnePieceAndCannotLowerIt) {
  rights::M_PRAWA1 = "T" + std::string(19, 'N');
  J_SD_POPRA = "N";
  xbase::WorkArea* dd = store::AREA(4);
  // Index (the goods list takes A1), then the price: the quantity goes in by itself.
  steps({{'A', '1', ENTER}, {ENTER}, {ENTER}});
  EXPECT_EQ(DOGET(10), KK_D);
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_DOUBLE_EQ(dd->num("ILOSC"), 1);
  // Re-edited: the goods are not asked again; 0 is undone and asked again.
  steps({{'0', ENTER}, {ENTER}, {ENTER}});
  EXPECT_EQ(DOGET(10), KK_D);
  EXPECT_TRUE(saw("1. Blokada kombinacji przy SD"));
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_DOUBLE_EQ(dd->num("ILOSC"), 1);
  EXPECT_EQ(ALLTRIM(dd->str("INDEKS")), "A1");
  J_SD_POPRA = "T";
}

// Row 7 after the quantity: pack size, what is free, the gross unit price
// of a sale and the goods' GTU group.
TEST_F(LinesTest, InformationRowShowsPackFreeStockAndGrossUnitPrice) {
  ustaw("A1", "OP", 12);
  xbase::WorkArea* as = store::AREA(2);
  (void)karta("A1", "ILOSC");  // positions the card; the seek is checked inside
  ASSERT_TRUE(store::REC_LOCK(1));
  ASSERT_TRUE(as->put_str("GR_TOW", "12").ok());
  ASSERT_TRUE(as->unlock().ok());
  steps({{'A', '1', ENTER}, {ENTER}, {'2', ENTER}, {ENTER}});
  EXPECT_EQ(DOGET(10), KK_D);
  const std::string w7 = row(7);
  EXPECT_EQ(w7.substr(0, 7), "JM: SZT");
  EXPECT_EQ(w7.substr(13, 8), "VAT 23 %");
  EXPECT_EQ(w7.substr(25, 10), "w opak. 12");
  EXPECT_EQ(w7.substr(44, 10), "      8.00");  // 10 less this line's 2
  EXPECT_EQ(w7.substr(54, 10), "     12.30");
  EXPECT_EQ(w7.substr(66, 5), "GTU12");
}

}  // namespace
}  // namespace velt::documents::testing
