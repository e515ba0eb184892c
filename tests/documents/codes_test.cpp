// Barcodes of weighed goods and the free index of a receipt line.
#include <set>

#include "documents/dokumenty.h"
#include "gtest/gtest.h"

namespace velt::documents {
namespace {

TEST(WeighedBarcode, QuantityAndGoodsCode) {
  struct Case {
    const char* kod;
    const char* prefiks;
    const char* i3;
    const char* want_kod;
    double want_ilosc;
    bool wagowy;
  };
  const std::vector<Case> cases = {
      {"2812345012349", "28", "3", "2812345", 1.234, true},
      {"2812345012349", "28", "2", "2812345", 1.23, true},
      {"2712340012349", "28", "3", "271234", 1.234, true},      // "27": digits 7-12
      {"2712340012349", "21", "3", "2712340012349", 0, false},  // "27" only with 28/20/25
      {"5901234123457", "28", "3", "5901234123457", 0, false},  // an ordinary code
      {"2599999000507", "25", "3", "2599999", 0.05, true},
  };
  for (const Case& c : cases) {
    const KodKreskowy k = KOD_WAGOWY(c.kod, c.prefiks, c.i3);
    EXPECT_EQ(k.kod, c.want_kod) << c.kod;
    EXPECT_DOUBLE_EQ(k.ilosc, c.want_ilosc) << c.kod;
    EXPECT_EQ(k.wagowy, c.wagowy) << c.kod;
  }
}

TEST(FreeIndex, DownFromTheSecondsThenUp) {
  std::set<std::string> zajete;
  auto zajety = [&](const std::string& i) { return zajete.count(i) > 0; };
  // Second 0: (0 + 1) x 150 + 999 = 1149.
  EXPECT_EQ(WOLNY_INDEKS(0, zajety), "1149    ");
  zajete.insert("1149    ");
  EXPECT_EQ(WOLNY_INDEKS(0, zajety), "1148    ");
  // Second 59 and beyond clamp to 60: 9999; a negative second to 1.
  EXPECT_EQ(WOLNY_INDEKS(75, zajety), "9999    ");
  EXPECT_EQ(WOLNY_INDEKS(-5, zajety), "1148    ");
  // Everything from 1000 to the start taken: the first above it.
  for (int n = 1000; n <= 1149; ++n) zajete.insert(std::to_string(n) + "    ");
  EXPECT_EQ(WOLNY_INDEKS(0, zajety), "1150    ");
  for (int n = 1150; n <= 9999; ++n) zajete.insert(std::to_string(n) + "    ");
  EXPECT_EQ(WOLNY_INDEKS(0, zajety), "");
}

}  // namespace
}  // namespace velt::documents
