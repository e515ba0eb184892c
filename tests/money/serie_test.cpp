// Number series of the cash documents: the final number of a new document,
// the gap search, corrections and deletions.
#include "core/params.h"
#include "money_fixture.h"
#include "registers/numbering.h"

namespace velt::money::testing {
namespace {

class SerieTest : public MoneyTest {
 protected:
  // Documents 1..n of a code saved one after another.
  void kolejne(const std::string& rd, int n) {
    for (int i = 1; i <= n; ++i) {
      const WynikZapisu w = zapisz(rd, 0, 10 * i);
      ASSERT_TRUE(w.ok);
      ASSERT_EQ(w.nrd, NRD_TEKST(i));
    }
  }
};

TEST_F(SerieTest, NewNumbersFollowTheSeriesAndTheGapSearch) {
  struct Przypadek {
    const char* rd;
    long wpisany;
    long oczekiwany;
    double seria;
    const char* pole;
  };
  // KP 1-5 and KW 1-5 exist in each case.
  const Przypadek przypadki[] = {
      {"KP ", 0, 6, 6, "KP"},  // proposed: the series + 1
      {"KP ", 9, 6, 6, "KP"},  // typed above: closed up to the highest existing
      {"KW ", 9, 9, 9, "KW"},  // cash payments get no search
      {"KW ", 0, 6, 6, "KW"}, {"NOU", 0, 1, 1, "NO"},  // notes have their own series
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(std::string(p.rd) + " " + std::to_string(p.wpisany));
    SetUp();
    kolejne("KP ", 5);
    kolejne("KW ", 5);
    const WynikZapisu w = zapisz(p.rd, p.wpisany, 50);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.nrd, NRD_TEKST(p.oczekiwany));
    EXPECT_DOUBLE_EQ(seria(p.pole), p.seria);
    EXPECT_EQ(ile(6, std::string(p.rd) + NRD_TEKST(p.oczekiwany)), 1);
    TearDown();
  }
}

TEST_F(SerieTest, TheSearchSkipsANumberTakenMeanwhileAndNotesShareNumbers) {
  kolejne("KP ", 3);
  // Another workstation saved 4 with the series not yet moved.
  dopisz(6, {{"RD", "KP "}, {"NRD", "       4"}, {"MAG", "0"}, {"DATA", "20240520"}});
  EXPECT_EQ(SZUKAJ_NUMERU("KP ", 4), 5);
  // A debit note 1 takes the number from the credit notes too.
  ASSERT_TRUE(zapisz("NOO", 0, 10).ok);
  EXPECT_EQ(SZUKAJ_NUMERU("NOU", 1), 2);
  // "KP_NRD.TXT" switches the closing-up off.
  dir_.write("KP_NRD.TXT", "");
  EXPECT_EQ(SZUKAJ_NUMERU("KP ", 9), 9);
}

TEST_F(SerieTest, DeletingTheLastDocumentGivesItsNumberBack) {
  kolejne("KP ", 5);
  ASSERT_TRUE(zapisz("KP ", 3, 0, "ODB1", "O", true).skasowany);
  EXPECT_DOUBLE_EQ(seria("KP"), 5) << "an older one leaves the series";
  EXPECT_EQ(ile(6, "KP " + NRD_TEKST(3)), 0);
  ASSERT_TRUE(zapisz("KP ", 5, 0, "ODB1", "O", true).skasowany);
  EXPECT_DOUBLE_EQ(seria("KP"), 4);
  EXPECT_EQ(ile(7, "KP " + NRD_TEKST(5)), 0);
  niezmiennik();
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBMA"), 10 + 20 + 40);
}

TEST_F(SerieTest, TheSecondCashSeriesAndTheReplacementCodes) {
  J_XKP = "KPZ";
  EXPECT_EQ(SERIA("KPZ"), Seria::kKP);
  EXPECT_EQ(SERIA("KPU"), Seria::kKP_KW);
  EXPECT_EQ(SERIA("KW_"), Seria::kKP_KW);
  EXPECT_EQ(SERIA("KPE"), Seria::kKP);
  EXPECT_EQ(SERIA("PP "), Seria::kBrak);
  dir_.write("KP_.TXT", "");
  EXPECT_EQ(SERIA("KP_"), Seria::kKP_);
  EXPECT_EQ(SERIA("KPE"), Seria::kKP_);
  ASSERT_TRUE(zapisz("KPU", 0, 10).ok);
  EXPECT_DOUBLE_EQ(seria("KP_KW"), 1);
  EXPECT_DOUBLE_EQ(seria("KP"), 0);
  // A transfer order carries no number and touches no series.
  const WynikZapisu w = zapisz("PP ", 0, 10);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.nrd, std::string(8, ' '));
}

TEST_F(SerieTest, ALockedCompanyRecordWritesNothing) {
  kolejne("KP ", 1);
  // Another workstation holds the company record.
  auto inna = xbase::WorkArea::open(sys::resolve("firma.dbf").string(), "f2", {});
  ASSERT_TRUE(inna.ok());
  ASSERT_TRUE(*(*inna)->try_lock_record(1));
  const long przed = rekordy(6);
  EXPECT_FALSE(zapisz("KP ", 0, 10).ok);
  EXPECT_EQ(rekordy(6), przed);
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBMA"), 10);
  EXPECT_FALSE(komunikaty().empty());
  EXPECT_EQ(komunikaty().back(), "Zajety rekord: firma");
}

}  // namespace
}  // namespace velt::money::testing
