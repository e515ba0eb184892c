// Goods typed on a line that have no card: a receipt makes the card through
// the card editor, other documents refuse the line.
#include "trade/karta_linii.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/keys.h"
#include "trade_fixture.h"

namespace velt::trade::testing {
namespace {

using ::testing::Contains;

class NewCardTest : public TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    J_MAG_DOPI = std::string(10, ' ');
  }
  void TearDown() override {
    J_MAG_DOPI = std::string(10, ' ');
    TradeTest::TearDown();
  }
  // Keys typed at each wait for a key, one group per wait.
  void klawisze(std::vector<std::vector<int>> grupy) {
    rec_->inner().on_idle([grupy = std::move(grupy), i = std::size_t{0}, this]() mutable {
      if (i >= grupy.size()) return false;
      for (int k : grupy[i]) rec_->inner().type(k);
      ++i;
      return true;
    });
  }
  static std::vector<int> znaki(const std::string& t) { return {t.begin(), t.end()}; }
};

TEST_F(NewCardTest, WhoMayAddCardsForWhichDocuments) {
  EXPECT_TRUE(NOWA_KARTA_MOZLIWA(*TYP_DOWODU("PZ ")));
  EXPECT_FALSE(NOWA_KARTA_MOZLIWA(*TYP_DOWODU("FV ")));
  EXPECT_FALSE(NOWA_KARTA_MOZLIWA(*TYP_DOWODU("MM ")));
  const struct {
    const char* prawa;  // first position: administrator
    const char* mag_dopi;
    const char* mag;
    bool moze;
  } cases[] = {
      {"N", "          ", "1", true},   // no list: anywhere
      {"N", "23        ", "1", false},  // only the listed warehouses
      {"N", "23        ", "3", true},
      {"T", "23        ", "1", true},   // an administrator anywhere
  };
  for (const auto& c : cases) {
    rights::M_PRAWA = std::string(c.prawa) + std::string(19, 'T');
    J_MAG_DOPI = c.mag_dopi;
    EXPECT_EQ(MOZE_DOPISAC_KARTE(c.mag), c.moze) << c.prawa << " [" << c.mag_dopi << "] " << c.mag;
  }
}

TEST_F(NewCardTest, ReceiptLineOfNewGoodsMakesTheCardInTheEditor) {
  // "T" to the question, then the card's name and PgDn to save it.
  std::vector<int> nazwa = znaki("NOWY TOWAR");
  nazwa.push_back(PGDN);
  klawisze({{'T'}, nazwa});
  ASSERT_TRUE(NOWA_KARTA_Z_LINII(*TYP_DOWODU("PZ "), "1", "NOWY"));
  EXPECT_THAT(komunikaty(), ::testing::ElementsAre("CZY DOPISAC DO KARTOTEK: 1, NOWY     ?"));
  EXPECT_EQ(tekst(2, "1NOWY", "NAZWA").substr(0, 10), "NOWY TOWAR");
  EXPECT_DOUBLE_EQ(liczba(2, "1NOWY", "ILOSC"), 0);
}

TEST_F(NewCardTest, LineOfUnknownGoodsIsRefusedWhereNoCardMayBeAdded) {
  EXPECT_FALSE(NOWA_KARTA_Z_LINII(*TYP_DOWODU("FV "), "1", "NOWY"));
  EXPECT_THAT(komunikaty(), Contains("NIE ZNAM INDEKSU: 1 NOWY"));

  rights::M_PRAWA = "N" + std::string(19, 'T');
  J_MAG_DOPI = "2         ";
  klawisze({{'T'}});
  EXPECT_FALSE(NOWA_KARTA_Z_LINII(*TYP_DOWODU("PZ "), "1", "NOWY"));
  EXPECT_THAT(komunikaty(), Contains("Masz przydzielone male prawa"));
  EXPECT_EQ(rekordy(2), 0);
}

}  // namespace
}  // namespace velt::trade::testing
