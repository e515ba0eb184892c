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
  M_RESZTA = 0;
  xbase::WorkArea* dd = store::AREA(4);
  xbase::Record r = dd->blank_record();
  for (auto [f, v] : {std::pair{"LP", "  1"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"},
                      {"ILOSC", "2"}, {"CENA", "3"}, {"NB", "N"}, {"PODATEK0", "23"},
                      {"WARTOSC", "6"}, {"PODATEK", "1.38"}, {"BRUTTO", "7.38"}}) {
    ASSERT_TRUE(r.put_str(f, v).ok()) << f;
  }
  ASSERT_TRUE(*dd->try_append(r));
  ASSERT_TRUE(dd->flush().ok());
  std::string suma;
  screen_->on_idle([this, i = 0, &suma]() mutable {
    const std::vector<std::vector<int>> klawisze = {{F6}, {'0', '.', '0', '2', ENTER}};
    if (i < 2) {
      for (int k : klawisze[static_cast<size_t>(i)]) screen_->type(k);
    } else if (i == 2) {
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
  MYDOW();
  EXPECT_DOUBLE_EQ(M_RESZTA, 0.02);
  EXPECT_NE(suma.find("7.40"), std::string::npos) << suma;
}

}  // namespace
}  // namespace velt::documents::testing
