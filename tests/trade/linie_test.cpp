// Line numbers, line arithmetic and the document total with its per-rate
// VAT balancing.
#include "trade/linie.h"

#include <gtest/gtest.h>

#include "trade_fixture.h"

namespace velt::trade::testing {
namespace {

// Line numbers are three characters, and past 999 the last character keeps counting above '9'. So
// 1000 gives ':', and 1197 = 999 + 198 reaches byte 0xFF. 1198 then carries into the middle
// character as "9:0". One middle step spans the 208 last-character values from '0' to 0xFF, so
// 1198 + 208 gives "9;0".
TEST(LineNumbers, CountOnPast999InTheLastCharacterAndReadBack) {
  const struct {
    long n;
    std::string lp;
  } cases[] = {{1, "  1"},     {42, " 42"},     {999, "999"},        {1000, "99:"},
               {1001, "99;"},  {1197, "99\xFF"}, {1198, "9:0"},      {1199, "9:1"},
               {1198 + 208, "9;0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(LP_TEKST(c.n), c.lp);
    EXPECT_EQ(LP_NUMER(c.lp), c.n);
  }
  // Every number up to a large document reads back to itself.
  for (long n = 1; n < 5000; ++n) ASSERT_EQ(LP_NUMER(LP_TEKST(n)), n) << n;
}

// Fixes rd at "XX ", so only r_p, s_z, cuv and the description steer the line rules below.
TypDowodu typ_(std::string r_p, std::string s_z, std::string cuv, std::string opis = "") {
  TypDowodu t;
  t.rd = "XX ";
  t.r_p = r_p;
  t.s_z = s_z;
  t.cuv = cuv;
  t.opis = opis;
  return t;
}

// Worked rows: 3 × 10 net at 23 % gives 30 + 6.90 = 36.90. 2.675 rounds to 2.68, and 8 % of it,
// 0.2144, rounds to 0.21. A gross line of 2 keeps value 2 with VAT 2 × 23/123 = 0.374 → 0.37. The
// margin line taxes only 2 × (123 − 100) = 46, so its VAT is 46 × 23/123 = 8.60. "[ZW]" and
// "EXPORT" in the description override the rate code, but NP stays NP.
TEST(LineArithmetic, EveryKindOfLine) {
  const struct {
    const char* name;
    TypDowodu typ;
    std::string nb;
    double q, p, cena0;
    std::string vat;
    RodzajLinii rodzaj;
    double wartosc, podatek, brutto;
    std::string kod;
  } cases[] = {
      {"net sale", typ_("R", "S", "U"), "N", 3, 10, 0, "23", RodzajLinii::kNetto, 30, 6.9, 36.9,
       "23"},
      {"net value rounded half away", typ_("R", "S", "U"), "N", 1, 2.675, 0, " 8",
       RodzajLinii::kNetto, 2.68, 0.21, 2.89, " 8"},
      {"negative net line", typ_("K", "S", "U"), "N", -1, 2.675, 0, "23", RodzajLinii::kNetto,
       -2.68, -0.62, -3.3, "23"},
      {"gross sale", typ_("R", "S", "U"), "B", 2, 1, 0, "23", RodzajLinii::kBrutto, 2, 0.37, 2,
       "23"},
      {"internal X: VAT of the purchase value", typ_("R", "X", "U"), "0", 2, 12.3, 5, "23",
       RodzajLinii::kWewnXY, 24.6, 2.3, 24.6, "23"},
      {"internal at purchase price", typ_("R", "D", "C"), "", 3, 4.5, 4.5, "23",
       RodzajLinii::kPoCenieZakupu, 13.5, 0, 13.5, "23"},
      {"exempt type", typ_("R", "S", "U", "FAKTURA [ZW]"), "N", 2, 5, 0, "23",
       RodzajLinii::kZwolniona, 10, 0, 10, "ZW"},
      {"export", typ_("R", "S", "U", "EXPORT"), "N", 2, 5, 0, "23", RodzajLinii::kEksport, 10, 0,
       10, " 0"},
      {"export of goods not subject", typ_("R", "S", "U", "EXPORT"), "N", 2, 5, 0, "NP",
       RodzajLinii::kEksport, 10, 0, 10, "NP"},
      {"margin scheme", typ_("R", "S", "U", "FAKTURA VAT MARZA"), "B", 2, 123, 100, "23",
       RodzajLinii::kMarza, 246, 8.6, 246, "23"},
      {"quantity 0", typ_("R", "S", "U"), "N", 0, 10, 0, "23", RodzajLinii::kNetto, 0, 0, 0,
       "23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RodzajLinii r = RODZAJ_LINII(c.typ, c.nb);
    EXPECT_EQ(r, c.rodzaj);
    // The last argument is the purchase price, so the internal X line taxes 2 × 5 = 10 at 23 %,
    // giving 2.30, while its value stays 2 × 12.3.
    const WartoscLinii w = WYLICZ_LINIE(r, c.q, c.p, c.vat, c.cena0);
    EXPECT_DOUBLE_EQ(w.wartosc, c.wartosc);
    EXPECT_DOUBLE_EQ(w.podatek, c.podatek);
    EXPECT_DOUBLE_EQ(w.brutto, c.brutto);
    EXPECT_EQ(w.podatek0, c.kod);
  }
}

// The card rate equals the line rate, and the values are computed line by line, so SUMUJ starts
// from unbalanced per-line VATs.
LiniaSumy l_(double q, double p, std::string nb, std::string vat, TypDowodu t) {
  LiniaSumy l;
  l.ilosc = q;
  l.cena = p;
  l.nb = nb;
  l.podatek0 = vat;
  l.stawka_karty = vat;
  const WartoscLinii w = WYLICZ_LINIE(RODZAJ_LINII(t, nb), q, p, vat);
  l.wartosc = w.wartosc;
  l.podatek = w.podatek;
  l.brutto = w.brutto;
  return l;
}

TEST(DocumentTotal, BalancingPutsEachRatesDifferenceOnItsFirstLine) {
  TypDowodu fv = typ_("R", "S", "U");
  TypDowodu sd = fv;
  sd.rd = "SD ";
  J_SD = "SD ";
  TypDowodu pz = typ_("P", "Z", "C");
  struct Case {
    const char* name;
    TypDowodu typ;
    bool brutto;
    int mode;
    std::vector<LiniaSumy> linie;
    std::vector<double> vat;  // line VATs afterwards
    double razem;
  };
  std::vector<Case> cases = {
      {"three net lines of 0.33 at 23 %", fv, false, 999,
       {l_(1, 0.33, "N", "23", fv), l_(1, 0.33, "N", "23", fv), l_(1, 0.33, "N", "23", fv)},
       {0.07, 0.08, 0.08}, 1.22},
      {"the total alone does not balance", fv, false, 0,
       {l_(1, 0.33, "N", "23", fv), l_(1, 0.33, "N", "23", fv), l_(1, 0.33, "N", "23", fv)},
       {0.08, 0.08, 0.08}, 1.22},
      {"gross receipt, two lines of 1.00", sd, true, 999,
       {l_(1, 1, "B", "23", sd), l_(1, 1, "B", "23", sd)}, {0.18, 0.19}, 2.00},
      {"rates balanced apart; exempt VAT outside", fv, false, 111,
       {l_(1, 0.33, "N", " 8", fv), l_(1, 0.33, "N", "23", fv), l_(1, 0.33, "N", " 8", fv),
        l_(1, 0.33, "N", "23", fv), l_(1, 5, "N", "ZW", fv)},
       {0.02, 0.07, 0.03, 0.08, 0}, 6.52},
      {"purchase: no balancing, rates summed as stored", pz, false, 999,
       {l_(1, 0.33, "N", "23", pz), l_(1, 0.33, "N", "23", pz), l_(1, 0.33, "N", "23", pz)},
       {0.08, 0.08, 0.08}, 0.99 + 0.24},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KontekstSumy k;
    k.typ = c.typ;
    k.brutto = c.brutto;
    // SUMUJ writes the balanced VATs back into the lines it is given, so the vector is checked
    // after the call.
    const Suma s = SUMUJ(c.linie, k, c.mode);
    ASSERT_EQ(c.linie.size(), c.vat.size());
    for (size_t i = 0; i < c.vat.size(); ++i) EXPECT_DOUBLE_EQ(c.linie[i].podatek, c.vat[i]) << i;
    EXPECT_DOUBLE_EQ(s.razem, c.razem);
    // A net line that took the difference keeps gross = net + VAT.
    if (!c.brutto) {
      for (const LiniaSumy& l : c.linie) {
        EXPECT_DOUBLE_EQ(l.brutto, NEWROUND(l.wartosc + l.podatek, 2));
      }
    }
  }
}

// The card says 23 while the line carries 8, so the line is retaxed: 20 gives VAT 4.60, the total
// is 24.60, and zmieniona marks the line.
TEST(DocumentTotal, SaleLineAtAnotherRateThanItsCardIsRecomputed) {
  TypDowodu fv = typ_("R", "S", "U");
  std::vector<LiniaSumy> linie = {l_(2, 10, "N", " 8", fv)};
  linie[0].stawka_karty = "23";
  KontekstSumy k;
  k.typ = fv;
  const Suma s = SUMUJ(linie, k, 999);
  EXPECT_EQ(linie[0].podatek0, "23");
  EXPECT_DOUBLE_EQ(linie[0].podatek, 4.6);
  EXPECT_TRUE(linie[0].zmieniona);
  EXPECT_DOUBLE_EQ(s.razem, 24.6);
}

using WorkingTotalTest = TradeTest;

// JAKA_WARTOSC returns 1.22 and also stores it in M_WARTOSC. The working lines read back balanced:
// the first has VAT 0.07 and gross 0.33 + 0.07 = 0.40.
TEST_F(WorkingTotalTest, BalancedValuesAreWrittenBackToTheWorkingLines) {
  for (int i = 0; i < 3; ++i) karta("1", "A" + std::to_string(i), 10, 1);
  for (int i = 0; i < 3; ++i) linia("1", "A" + std::to_string(i), 1, 0.33);
  const auto total = JAKA_WARTOSC(999);
  ASSERT_TRUE(total.has_value());
  EXPECT_DOUBLE_EQ(*total, 1.22);
  EXPECT_DOUBLE_EQ(M_WARTOSC, 1.22);
  const auto czytane = LINIE_DD();
  ASSERT_TRUE(czytane.ok());
  const std::vector<LiniaSumy>& dd = *czytane;
  ASSERT_EQ(dd.size(), 3u);
  EXPECT_DOUBLE_EQ(dd[0].podatek, 0.07);
  EXPECT_DOUBLE_EQ(dd[0].brutto, 0.40);
  EXPECT_DOUBLE_EQ(dd[1].podatek, 0.08);
}

// 1001 lines lose one, so after renumbering the last line is 1000, written as "99:".
TEST_F(WorkingTotalTest, RenumberingAfterADeletionCountsPast999) {
  karta("1", "A", 5000, 1);
  xbase::WorkArea* dd = store::AREA(4);
  for (int i = 0; i < 1001; ++i) {
    xbase::Record r = dd->blank_record();
    ASSERT_TRUE(r.put_str("MAG", "1").ok());
    ASSERT_TRUE(r.put_str("INDEKS", "A").ok());
    ASSERT_TRUE(r.put_str("LP", LP_TEKST(i + 1)).ok());
    ASSERT_TRUE(*dd->try_append(r));
  }
  ASSERT_TRUE(dd->set_order(0).ok());
  ASSERT_TRUE(dd->go_to(2).ok());
  ASSERT_TRUE(dd->delete_record().ok());
  ASSERT_TRUE(PRZENUMERUJ_DD());
  ASSERT_TRUE(dd->go_bottom().ok());
  EXPECT_EQ(dd->str("LP"), "99:");
}

}  // namespace
}  // namespace velt::trade::testing
