// Line values in złoty, rate buckets and their rounding.
#include "tax/wartosci.h"

#include <gtest/gtest.h>

#include <numeric>

#include "core/numbers.h"

namespace velt::tax {
namespace {

// 2010 and 2011 sit on either side of the rate change: " 7" is bucket B in 2010/6 and C in 2011/1.
// 2024/5 is the fixture month.
const Period k2010{2010, 6};
const Period k2011{2011, 1};
const Period k2024{2024, 5};

TypVat typ(std::string r_p, std::string s_z, std::string opis = "") {
  return TypVat{std::move(r_p), std::move(s_z), std::move(opis)};
}

// Quantity 2 at CENA0 30.125 gives a purchase-price value of 60.25, which the warehouse rule
// expects. cena is half the value, so quantity × price gives back the value.
LiniaVat linia(double wartosc, double podatek, std::string podatek0 = "23") {
  LiniaVat l;
  l.nb = "N";
  l.podatek0 = std::move(podatek0);
  l.ilosc = 2;
  l.cena = wartosc / 2;
  l.cena0 = 30.125;
  l.wartosc = wartosc;
  l.podatek = podatek;
  return l;
}

// Each row fixes the value, the VAT, both rule numbers and the conversion flag. For 50/50 with
// 23.01 VAT, the deducted half takes the odd grosz (11.51) and the value carries the other 11.50.
// For the currency reverse charge, 20 EUR × 4.3 = 86 gives VAT 19.78. With KURS 0, KURS_1 is used:
// 20 × 4.25 = 85 gives 19.55. Without any rate the stored 100/23 comes back unconverted.
TEST(WartoscFe, EachRuleDecidesItsLines) {
  NaglowekVat zwykly;
  NaglowekVat piecdziesiat{"FV 12/24  50/50 ", "", 0, 0};
  NaglowekVat sto{"FV 12/24  50/50  100/100 ", "", 0, 0};
  NaglowekVat eur{"", "EUR", 4.3, 4.25};
  NaglowekVat eur_kurs1{"", "EUR", 0, 4.25};
  NaglowekVat pln_kurs{"", "PLN", 4.3, 0};
  ZnacznikiVat brak, rrr, configfe, bez5050;
  rrr.rrr = true;
  configfe.configfe = true;
  bez5050.bez_50_50 = true;
  LiniaVat dolar = linia(100, 23);
  dolar.dolar_i = 10;  // 2 x 10 EUR

  struct Case {
    const char* opis;
    LiniaVat l;
    NaglowekVat h;
    TypVat t;
    ZnacznikiVat z;
    double wartosc, podatek;
    int regula_w, regula_p;
    bool przeliczona;
  } cases[] = {
      {"warehouse at purchase price", linia(100, 23), zwykly, typ("R", "D"), brak, 60.25, 0, 1, 1,
       false},
      {"warehouse type marked 50/50 is not rule 1", linia(100, 23), zwykly,
       typ("R", "D", " 50/50 "), brak, 111.5, 11.5, 4, 4, false},
      {"internal purchase invoice: no VAT", linia(100, 23), zwykly, typ("P", "Z", "WEWN"), brak,
       100, 0, 5, 2, false},
      {"internal purchase with RRR.TXT: as stored", linia(100, 23), zwykly,
       typ("P", "Z", "WEWN"), rrr, 100, 23, 3, 3, false},
      {"CONFIGFE.TXT on a currency sale: as stored", linia(100, 23), eur, typ("R", "S"), configfe,
       100, 23, 3, 3, false},
      {"50/50 purchase by its header", linia(100, 23), piecdziesiat, typ("P", "Z"), brak, 111.5,
       11.5, 4, 4, false},
      {"50/50 purchase by its type", linia(100, 23), zwykly, typ("P", "Z", "X 50/50 X"), brak,
       111.5, 11.5, 4, 4, false},
      {"50/50 with an odd grosz of VAT", linia(100, 23.01), piecdziesiat, typ("P", "Z"), brak,
       111.5, 11.51, 4, 4, false},
      {"100/100 in the header lifts 50/50", linia(100, 23), sto, typ("P", "Z"), brak, 100, 23, 7,
       7, false},
      {"50_50.--- lifts 50/50", linia(100, 23), piecdziesiat, typ("P", "Z"), bez5050, 100, 23, 7,
       7, false},
      {"50/50 does not touch a sale", linia(100, 23), piecdziesiat, typ("R", "S"), brak, 100, 23,
       7, 7, false},
      {"reverse charge: VAT at the code's rate", linia(100, 0, " 8"), zwykly,
       typ("P", "Z", "ODWROTNE"), brak, 100, 8, 5, 5, false},
      {"reverse charge in a currency by KURS", dolar, eur, typ("P", "Z", "ODWROTNE"), brak, 86,
       19.78, 5, 5, true},
      {"reverse charge in a currency by KURS_1", dolar, eur_kurs1, typ("P", "Z", "ODWROTNE"),
       brak, 85, 19.55, 5, 5, true},
      {"reverse charge, foreign price but no rate", dolar, zwykly, typ("P", "Z", "ODWROTNE"),
       brak, 100, 23, 5, 5, false},
      {"currency sale times KURS", linia(100, 23), eur, typ("R", "S"), brak, 430, 98.9, 6, 6,
       true},
      {"sale in PLN is not converted", linia(100, 23), pln_kurs, typ("R", "S"), brak, 100, 23, 7,
       7, false},
      {"ordinary sale", linia(123, 23), zwykly, typ("R", "S"), brak, 123, 23, 7, 7, false},
  };
  for (const auto& c : cases) {
    const WartoscFe w = WARTOSC_PODATEK_FE(c.l, c.h, c.t, c.z);
    EXPECT_TRUE(same_amount(w.wartosc, c.wartosc, 6)) << c.opis << ": " << w.wartosc;
    EXPECT_TRUE(same_amount(w.podatek, c.podatek, 6)) << c.opis << ": " << w.podatek;
    EXPECT_EQ(w.regula_wartosci, c.regula_w) << c.opis;
    EXPECT_EQ(w.regula_podatku, c.regula_p) << c.opis;
    EXPECT_EQ(w.przeliczona, c.przeliczona) << c.opis;
    // The single-value forms must return exactly the fields of the pair, since EXPECT_DOUBLE_EQ
    // allows no rounding slack.
    EXPECT_DOUBLE_EQ(WARTOSC_FE(c.l, c.h, c.t, c.z), w.wartosc) << c.opis;
    EXPECT_DOUBLE_EQ(PODATEK_FE(c.l, c.h, c.t, c.z), w.podatek) << c.opis;
  }
}

TEST(Zawiera, WordsWithLeadingBlanksAreFoundWholeInPaddedTexts) {
  struct Case {
    const char* tekst;
    const char* slowo;
    bool jest;
  } cases[] = {
      {"FV 7/05  50/50       ", " 50/50 ", true},
      {"50/50 na poczatku    ", " 50/50 ", false},  // no blank before it
      {"FV 7/05  50/50", " 50/50 ", false},         // no blank after it
      {"X  100/100  50/50 ", " 100/100 ", true},
      {"X 1100/100 ", " 100/100 ", false},
      {"FAKTURA WEWN", "WEWN", true},
      {"", " 50/50 ", false},
  };
  // A word held with blanks around it only matches between blanks in the text, so "1100/100" does
  // not contain " 100/100 ".
  for (const auto& c : cases) EXPECT_EQ(ZAWIERA(c.tekst, c.slowo), c.jest) << c.tekst;
}

TEST(WartoscFe, TwoArgumentFormConvertsAndAppliesRulesOnlyOn100100) {
  const ZnacznikiVat brak;
  const LiniaVat l = linia(100, 23);
  // Without " 100/100 " the converted stored amounts come back as they are,
  // even on a 50/50 header; a rate of 0 leaves them unchanged.
  const NaglowekVat p{"FV 1  50/50 ", "", 0, 0};
  // The rate multiplies both stored amounts: 100 × 4.123456 = 412.3456 and 23 × 4.123456 =
  // 94.839488.
  WartoscFe w = WARTOSC_PODATEK_FE(l, p, typ("P", "Z"), brak, 4.123456);
  EXPECT_DOUBLE_EQ(w.wartosc, 412.3456);
  EXPECT_DOUBLE_EQ(w.podatek, 94.839488);
  w = WARTOSC_PODATEK_FE(l, p, typ("P", "Z"), brak, 0);
  EXPECT_DOUBLE_EQ(w.wartosc, 100);
  EXPECT_DOUBLE_EQ(w.podatek, 23);
  // With " 100/100 " the converted amounts go through the rules: a reverse
  // charge purchase takes its VAT at the code's rate from the converted value.
  const NaglowekVat sto{"FV 1  100/100 ", "", 0, 0};
  // The value converts to 100 × 4 = 400, and the VAT is 8 % of that, 32, not a conversion of the
  // stored 0.
  w = WARTOSC_PODATEK_FE(linia(100, 0, " 8"), sto, typ("P", "Z", "ODWROTNE"), brak, 4);
  EXPECT_DOUBLE_EQ(w.wartosc, 400);
  EXPECT_DOUBLE_EQ(w.podatek, 32);
}

// The rows show 23 and 22 in A, " 8" and the 2010 " 7" in B, 12, " 6" and the 2011 " 7" in C, and
// " 5", " 3", blanks and the unlisted "4" all in D.
TEST(Koszyk, CodesFallIntoTheirBucketsByPeriod) {
  struct Case {
    const char* kod;
    Period okres;
    Koszyk k;
  } cases[] = {
      {"23", k2024, Koszyk::A}, {"22", k2010, Koszyk::A}, {" 8", k2024, Koszyk::B},
      {" 7", k2010, Koszyk::B}, {" 7", k2011, Koszyk::C}, {"12", k2024, Koszyk::C},
      {" 6", k2010, Koszyk::C}, {" 0", k2024, Koszyk::Zero}, {"ZW", k2024, Koszyk::ZW},
      {"NP", k2024, Koszyk::NP}, {" 5", k2024, Koszyk::D}, {" 3", k2010, Koszyk::D},
      {"  ", k2024, Koszyk::D},  {"4", k2024, Koszyk::D},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KOSZYK(c.kod, c.okres), c.k) << "'" << c.kod << "' " << c.okres.text();
  }
}

// The A/C label changes between April and May 2008 (5 % to 6 %) and again at January 2011, as does
// the B/D label.
TEST(Koszyk, RateLabelsFollowThePeriod) {
  struct Case {
    Period okres;
    const char* ac;
    const char* bd;
  } cases[] = {
      {{2011, 1}, "23 / 7 %", "8 / 5 %"},
      {{2010, 12}, "22 / 6 %", "7 / 3 %"},
      {{2008, 5}, "22 / 6 %", "7 / 3 %"},
      {{2008, 4}, "22 / 5 %", "7 / 3 %"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ETYKIETA_AC(c.okres), c.ac) << c.okres.text();
    EXPECT_EQ(ETYKIETA_BD(c.okres), c.bd) << c.okres.text();
  }
}

// Only a gross sale line subtracts its VAT (123 − 23 = 100). Exempt and NP gross lines keep their
// value, a purchase keeps its value whatever its basis, and the Zero bucket drops any VAT on the
// line.
TEST(Koszyk, NetOfALineDependsOnSideAndBasis) {
  struct Case {
    const char* opis;
    double wartosc, podatek;
    const char* kod;
    const char* nb;
    bool sprzedaz;
    Koszyk k;
    double netto, vat;
  } cases[] = {
      {"gross sale line 123/23", 123, 23, "23", "B", true, Koszyk::A, 100, 23},
      {"the same on a net document", 123, 23, "23", "N", true, Koszyk::A, 123, 23},
      {"blank basis counts as net", 123, 23, "23", " ", true, Koszyk::A, 123, 23},
      {"gross exempt line keeps its value", 50, 0, "ZW", "B", true, Koszyk::ZW, 50, 0},
      {"gross NP line keeps its value", 50, 0, "NP", "B", true, Koszyk::NP, 50, 0},
      {"purchase line is always net", 123, 23, "23", "B", false, Koszyk::A, 123, 23},
      {"net-only bucket drops stray VAT", 10, 1, " 0", "N", true, Koszyk::Zero, 10, 0},
  };
  for (const auto& c : cases) {
    const KwotyLinii k = KWOTY_LINII(c.wartosc, c.podatek, c.kod, c.nb, c.sprzedaz, k2024);
    EXPECT_EQ(k.koszyk, c.k) << c.opis;
    EXPECT_DOUBLE_EQ(k.netto, c.netto) << c.opis;
    EXPECT_DOUBLE_EQ(k.vat, c.vat) << c.opis;
  }
}

TEST(Koszyki, DocumentRoundsEachBucketAndTotalsAreSumsOfRounded) {
  // Three lines of 0.333 net in A and one of 0.005 in D: each bucket rounds
  // on its own, the total is the sum of the rounded buckets.
  std::vector<KwotyLinii> linie = {
      {Koszyk::A, 0.333, 0.0766}, {Koszyk::A, 0.333, 0.0766},
      {Koszyk::A, 0.333, 0.0766}, {Koszyk::D, 0.005, 0.00025},
  };
  const Koszyki s = SUMY_DOKUMENTU(linie);
  EXPECT_DOUBLE_EQ(s.n(Koszyk::A), 1.00);
  EXPECT_DOUBLE_EQ(s.v(Koszyk::A), 0.23);
  EXPECT_DOUBLE_EQ(s.n(Koszyk::D), 0.01);
  EXPECT_DOUBLE_EQ(s.v(Koszyk::D), 0.00);
  EXPECT_TRUE(same_amount(s.netto_razem(), 1.01));
  EXPECT_TRUE(same_amount(s.brutto(), 1.24));
  EXPECT_TRUE(s.druga_linia());
}

// Index 0 is the document, 1 the day, 2 the period and 3 the grand total. zeruj(0) clears the
// document level before the next document is added.
TEST(Koszyki, LevelsRoundAtEachDocumentAndKeepTheGrandTotalExact) {
  PoziomyVat p;
  // Two documents of 0.004 net each: each document rounds to 0.00, and so do
  // the day and period, while the grand total keeps 0.008.
  for (int dok = 0; dok < 2; ++dok) {
    p.dodaj({Koszyk::A, 0.004, 0});
    p.koniec_dokumentu();
    EXPECT_DOUBLE_EQ(p[0].n(Koszyk::A), 0);
    p.zeruj(0);
  }
  EXPECT_DOUBLE_EQ(p[1].n(Koszyk::A), 0);
  EXPECT_DOUBLE_EQ(p[2].n(Koszyk::A), 0);
  EXPECT_NEAR(p[3].n(Koszyk::A), 0.008, 1e-12);
  // A day is the sum of its rounded documents.
  p.zeruj(1);
  p.dodaj({Koszyk::B, 1.005, 0.08});
  p.koniec_dokumentu();
  p.zeruj(0);
  p.dodaj({Koszyk::B, 1.005, 0.08});
  p.koniec_dokumentu();
  // Each document rounds 1.005 to 1.01, so the day holds 2.02 rather than 2.01, the rounding of
  // the 2.01 exact sum.
  EXPECT_DOUBLE_EQ(p[1].n(Koszyk::B), 2.02);
}

TEST(KoszykiDokladne, ExactRatesKeepTheirOwnColumns) {
  KoszykiDokladne k;
  k.dodaj(123, 23, "23", true);
  k.dodaj(107, 7, " 7", true);
  k.dodaj(100, 22, "22", false);
  k.dodaj(50, 0, "ZW", false);
  k.dodaj(10, 0.4, " 4", false);
  k.zaokraglij();
  EXPECT_DOUBLE_EQ(k.netto[int(Stawka::S23)], 100);
  EXPECT_DOUBLE_EQ(k.vat[int(Stawka::S23)], 23);
  EXPECT_DOUBLE_EQ(k.netto[int(Stawka::S07)], 100);
  EXPECT_DOUBLE_EQ(k.netto[int(Stawka::S22)], 100);
  EXPECT_DOUBLE_EQ(k.netto[int(Stawka::SZW)], 50);
  EXPECT_DOUBLE_EQ(k.netto[int(Stawka::S99)], 10);
  EXPECT_DOUBLE_EQ(k.vat[int(Stawka::S99)], 0.4);
  EXPECT_TRUE(same_amount(k.netto_razem(), 360));
  EXPECT_TRUE(same_amount(k.vat_razem(), 52.4));
}

TEST(StrukturaZakupow, SharesAlwaysAddToExactly100) {
  const auto koszyki = [](double a, double zw, double b, double d) {
    Koszyki k;
    k.dodaj({Koszyk::A, a, NEWROUND(a * 0.23, 2)});
    k.dodaj({Koszyk::ZW, zw, 0});
    k.dodaj({Koszyk::B, b, NEWROUND(b * 0.08, 2)});
    k.dodaj({Koszyk::D, d, NEWROUND(d * 0.05, 2)});
    k.zaokraglij();
    return k;
  };
  // In the thirds row every bucket is 0.01 gross once the tiny VAT rounds to 0, so each share is
  // 33.33 and ZW takes 100 − 66.66 = 33.34.
  struct Case {
    const char* opis;
    Koszyki k;
    double reszta;
    Koszyk bierze;  // the bucket that took the remainder
  } cases[] = {
      {"23 % and exempt: ZW takes the rest", koszyki(100, 33.33, 0, 0), 0, Koszyk::ZW},
      {"23 % only: D takes the rest", koszyki(33.33, 0, 0, 0), 0.01, Koszyk::D},
      {"23 % and 8 %: B takes the rest", koszyki(10, 0, 33.33, 0), 0, Koszyk::B},
      {"nothing bought: D takes 100", Koszyki{}, 0, Koszyk::D},
      {"thirds of a grosz: ZW takes 33.34", koszyki(0.01, 0.01, 0.01, 0), 0, Koszyk::ZW},
  };
  for (const auto& c : cases) {
    const auto u = STRUKTURA_ZAKUPOW(c.k, c.reszta);
    const double suma = std::accumulate(u.begin(), u.end(), 0.0);
    EXPECT_TRUE(same_amount(suma, 100)) << c.opis << ": " << suma;
    // Every other share is the bucket's own rounded share.
    const double calosc = c.k.brutto() + c.reszta + 0.000001;
    for (int i = 0; i < kKoszyki; ++i) {
      if (i == int(c.bierze)) continue;
      EXPECT_DOUBLE_EQ(u[i], NEWROUND((c.k.netto[i] + c.k.vat[i]) * 100 / calosc, 2))
          << c.opis << " bucket " << i;
    }
  }
}

TEST(RozliczUtarg, TakingsAreSplitWithThePeriodsRates) {
  std::array<double, kKoszyki> u{};
  u[int(Koszyk::A)] = 60;
  u[int(Koszyk::B)] = 20;
  u[int(Koszyk::ZW)] = 20;
  // 2024: gross 600 at 23 % -> 487.80 + 112.20; 200 at 8 % -> 185.19 + 14.81.
  Koszyki w = ROZLICZ_UTARG(u, 1000, k2024);
  EXPECT_DOUBLE_EQ(w.n(Koszyk::A), 487.80);
  EXPECT_TRUE(same_amount(w.v(Koszyk::A), 112.20));
  EXPECT_DOUBLE_EQ(w.n(Koszyk::B), 185.19);
  EXPECT_TRUE(same_amount(w.v(Koszyk::B), 14.81));
  EXPECT_DOUBLE_EQ(w.n(Koszyk::ZW), 200);
  EXPECT_TRUE(same_amount(w.brutto(), 1000));
  // 2010: 22 % and 7 %.
  w = ROZLICZ_UTARG(u, 1000, k2010);
  EXPECT_DOUBLE_EQ(w.n(Koszyk::A), 491.80);
  EXPECT_DOUBLE_EQ(w.n(Koszyk::B), 186.92);
}

// Each expected difference is the VAT of the day's gross at the rate less the summed line VAT. 30
// × 23/123 = 5.61 against 5.58 gives 0.03, and 10.80 × 8/108 = 0.80 against 0.81 gives −0.01. The
// result is indexed by the rate number.
TEST(RozniceParagonow, DayVatFollowsTheFiscalPrinter) {
  struct Case {
    const char* opis;
    std::vector<LiniaParagonu> dzien;
    int stawka;
    double roznica;
  } cases[] = {
      {"three receipts at 1.87: nothing to do",
       {{"23", 10, 1.87}, {"23", 10, 1.87}, {"23", 10, 1.87}}, 23, 0},
      {"three receipts at 1.86: 3 grosze short",
       {{"23", 10, 1.86}, {"23", 10, 1.86}, {"23", 10, 1.86}}, 23, 0.03},
      {"rates are reconciled apart",
       {{"23", 10, 1.86}, {" 8", 10.80, 0.81}}, 8, -0.01},
      {"exempt lines take no part", {{"ZW", 10, 1}}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto d = ROZNICE_PARAGONOW(c.dzien);
    EXPECT_TRUE(same_amount(d[c.stawka], c.roznica)) << c.opis << ": " << d[c.stawka];
  }
}

// The rows take 0.1 % of the net rounded to grosze (1234.56 → 1.23, 499.99 → 0.50), or to whole
// złoty with the flag (1.60 → 2). From the od date a net under 500 pays nothing while 500 itself
// pays. A negative net pays nothing.
TEST(SkladkaRolnika, LevyAppliesByDateAndThreshold) {
  const Date od = Date::from_ymd(2024, 5, 10);
  const Date przed = Date::from_ymd(2024, 5, 9), po = Date::from_ymd(2024, 5, 10);
  const Date zawsze = Date::from_ymd(2001, 1, 1);
  struct Case {
    double netto;
    Date data, od;
    bool zlote;
    double skladka;
  } cases[] = {
      {1234.56, po, zawsze, false, 1.23}, {499.99, po, zawsze, false, 0.50},
      {499.99, po, od, false, 0},         {499.99, przed, od, false, 0.50},
      {500, po, od, false, 0.50},         {1600, po, od, true, 2},
      {-100, po, zawsze, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SKLADKA_ROLNIKA(c.netto, c.data, c.od, c.zlote), c.skladka)
        << c.netto << " " << c.data.to_text();
  }
}

}  // namespace
}  // namespace velt::tax
