// Keys of the line browser that belong to purchases: F6 takes the rounding
// difference of the supplier's invoice into the total.
#include "core/document.h"
#include "core/keys.h"
#include "documents/dokumenty.h"
#include "documents_fixture.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

TEST_F(DocsTest, PurchaseRoundingDifferenceIsAddedToTheTotal) {
  open();
  KLUCZ = 0;
  M_RD = "PZ ";
  M_NRD = std::string(8, ' ');
  M_DATA = Date::from_ymd(2024, 6, 10);
  M_ODB = "DOST1   ";
  M_SPZ = "P";
  M_MAG = "1";
  M_NB = "N";
  // Starts at zero, so after the run it holds only what F6 entered.
  M_RESZTA = 0;
  xbase::WorkArea* dd = store::AREA(4);
  xbase::Record r = dd->blank_record();
  // The single line is 2 × 3 = 6 net, with 23% VAT of 1.38 and 7.38 gross. Adding the 0.02
  // difference should give a total of 7.40.
  for (auto [f, v] : {std::pair{"LP", "  1"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"},
                      {"ILOSC", "2"}, {"CENA", "3"}, {"NB", "N"}, {"PODATEK0", "23"},
                      {"WARTOSC", "6"}, {"PODATEK", "1.38"}, {"BRUTTO", "7.38"}}) {
    ASSERT_TRUE(r.put_str(f, v).ok()) << f;
  }
  ASSERT_TRUE(*dd->try_append(r));
  ASSERT_TRUE(dd->flush().ok());
  std::string suma;
  // Each idle call performs one scripted step and then advances i. The steps are F6, then the 0.02
  // amount, then reading the total and pressing Esc, then 'N'. Returning false ends the script.
  screen_->on_idle([this, i = 0, &suma]() mutable {
    const std::vector<std::vector<int>> klawisze = {{F6}, {'0', '.', '0', '2', ENTER}};
    if (i < 2) {
      for (int k : klawisze[static_cast<size_t>(i)]) screen_->type(k);
    } else if (i == 2) {
      // The total is read from the bottom row, from column 67 on, while the lines are still shown,
      // before Esc leaves them.
      suma = row(23).substr(67);
      screen_->type(ESC);
    } else if (i == 3) {
      screen_->type('N');
    } else {
      return false;
    }
    ++i;
    return true;
  });
  // The idle callback above supplies every key this run of the document entry reads.
  MYDOW();
  EXPECT_DOUBLE_EQ(M_RESZTA, 0.02);
  EXPECT_NE(suma.find("7.40"), std::string::npos) << suma;
}

// F6 on a new sale printed through form files: the document takes its
// number first, as for the F5 print, and the goods-issue form shows it.
TEST_F(DocsTest, TheGoodsIssueFormTakesTheNumberOfANewDocumentFirst) {
  // The type's counter NRD is 4, so a new FW document should take number 5.
  append("24\\06\\slow", {{"RD", "FW "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                          {"CUV", "U"}, {"NRD", "4"}, {"OPIS", "FAKTURA FORMAT"}});
  // The form file has a title line and a line printing "NUMER " followed by M_NRD.
  dir_.write("formatwz.fw", "WYDANIE TOWARU\r\n\"NUMER \"+M_NRD\r\n");
  open();
  KLUCZ = 0;
  M_RD = "FW ";
  TYP_ODSWIEZ();
  // Left blank: the document has no number until F6 assigns one.
  M_NRD = std::string(8, ' ');
  M_DATA = Date::from_ymd(2024, 6, 10);
  M_ODB = "ODB1    ";
  M_SPZ = "G";
  M_MAG = "1";
  M_NB = "N";
  xbase::WorkArea* dd = store::AREA(4);
  xbase::Record r = dd->blank_record();
  for (auto [f, v] : {std::pair{"LP", "  1"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"},
                      {"ILOSC", "2"}, {"CENA", "10"}, {"NB", "N"}, {"PODATEK0", "23"},
                      {"WARTOSC", "20"}, {"PODATEK", "4.6"}, {"BRUTTO", "24.6"}}) {
    ASSERT_TRUE(r.put_str(f, v).ok()) << f;
  }
  ASSERT_TRUE(*dd->try_append(r));
  ASSERT_TRUE(dd->flush().ok());
  std::string numer_w_podgladzie;
  screen_->on_idle([this, i = 0, &numer_w_podgladzie]() mutable {
    switch (i++) {
      case 0: screen_->type(F6); return true;
      case 1:  // the preview of the form
        for (int w = 0; w < 24; ++w)
          if (row(w).find("NUMER") != std::string::npos) numer_w_podgladzie = row(w);
        screen_->type(ESC);
        return true;
      case 2: screen_->type(ESC); return true;  // leaving the lines
      case 3: screen_->type('N'); return true;  // not finished: abandoned
      case 4: screen_->type('T'); return true;  // the printed document cancelled
      default: return false;
    }
  });
  MYDOW();
  // M_NRD is the number 5 right-aligned in 8 characters, so the preview line reads "NUMER" plus
  // eight spaces and 5.
  EXPECT_NE(numer_w_podgladzie.find("NUMER        5"), std::string::npos) << numer_w_podgladzie;
  xbase::WorkArea* slow = store::AREA(9);
  // Seeks the type's dictionary record to check that its counter moved to 5.
  ASSERT_TRUE(slow->set_order(1).ok() && slow->seek("FW ").ok() && slow->found());
  EXPECT_EQ(slow->num("NRD"), 5) << "the number was taken from the type's counter";
}

}  // namespace
}  // namespace velt::documents::testing
