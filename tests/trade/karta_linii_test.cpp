// Goods typed on a line that have no card: a receipt makes the card through
// the card editor, other documents refuse the line.
#include "trade/karta_linii.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/keys.h"
#include "core/text.h"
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

// The card's fields a written line carries, the supplier as DOST, the
// line's own rate kept when it pins it.
TEST_F(NewCardTest, WrittenLineCarriesTheCardsFields) {
  karta("1", "A", 10, 6,
        {{"SWW", "1234"}, {"PKWIU", "10.20.30"}, {"T_W_O_K", "KAUCJA"}, {"PRODUCENT", "FABRYKA"},
         {"ODB", "DOST1"}, {"CENAM", "7.5"}, {"CENA_PZ", "6.4"}, {"JM", "KG"}});
  ASSERT_EQ(liczba(2, "1A", "CENAM"), 7.5);
  const xbase::Record k = store::AREA(2)->record();
  xbase::Record l = store::AREA(4)->blank_record();
  ASSERT_TRUE(l.put_num("ILOSC", 3).ok());
  ASSERT_TRUE(KARTA_DO_LINII(k, l, *TYP_DOWODU("PZ "), true).ok());
  EXPECT_EQ(ALLTRIM(l.str("SWW")), "1234");
  EXPECT_EQ(ALLTRIM(l.str("PKWIU")), "10.20.30");
  EXPECT_EQ(ALLTRIM(l.str("T_W_O_K")), "KAUCJA");
  EXPECT_EQ(ALLTRIM(l.str("PRODUCENT")), "FABRYKA");
  EXPECT_EQ(ALLTRIM(l.str("DOST")), "DOST1");
  EXPECT_EQ(ALLTRIM(l.str("JM")), "KG");
  EXPECT_DOUBLE_EQ(l.num("CENAM"), 7.5);
  EXPECT_DOUBLE_EQ(l.num("CENA_PZ"), 6.4);  // a purchase in zloty

  xbase::Record s = store::AREA(4)->blank_record();
  ASSERT_TRUE(s.put_str("SWW", "\xFA").ok());
  ASSERT_TRUE(KARTA_DO_LINII(k, s, *TYP_DOWODU("FV "), true).ok());
  EXPECT_EQ(s.str("SWW").substr(0, 1), "\xFA");  // the line's pinned rate stays
  EXPECT_DOUBLE_EQ(s.num("CENA_PZ"), 0);          // not a purchase
}

}  // namespace
}  // namespace velt::trade::testing
