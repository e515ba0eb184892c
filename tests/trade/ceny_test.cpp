// Selling prices, discounts and margins of lines.
#include "trade/ceny.h"

#include <gtest/gtest.h>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"

namespace velt::trade {
namespace {

CenyKarty karta(double cena, double cenam = 0, double cena0 = 0, double stawka = 23) {
  CenyKarty k;
  k.cena = cena;
  k.cenam = cenam;
  // Gross card prices are the net ones raised by the rate and rounded to two places. With a rate
  // of 23, 10 gives 12.30 and a minimum of 8 gives 9.84. With no minimum, cena2m stays 0.
  k.cena2 = NEWROUND(cena * (1 + stawka / 100), 2);
  k.cena2m = cenam > 0 ? NEWROUND(cenam * (1 + stawka / 100), 2) : 0;
  k.cena0 = cena0;
  return k;
}

TEST(CenyPoziomy, LevelsAreEvenlySpacedDownToTheMinimum) {
  struct Case {
    double cena, cenam;
    int poziom, ile;
    double want;
  } cases[] = {
      {10, 8, 1, 3, 10}, {10, 8, 2, 3, 9},
      {10, 8, 3, 3, 8},  {10, 0, 2, 3, 10},  // no minimum: the list price on every level
      {10, 8, 3, 1, 10},                     // levels off
      {10, 7, 2, 4, 9},  {10, 7, 4, 4, 7},
  };
  // Level 1 is the list price and the last level is the minimum, with even steps between. From 10
  // down to 7 over 4 levels the prices are 10, 9, 8 and 7.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(CENA_POZIOMU(c.cena, c.cenam, c.poziom, c.ile), c.want)
        << c.cena << "/" << c.cenam << " level " << c.poziom << " of " << c.ile;
  }
}

TEST(CenyPoziomy, CustomerLevelOverridesTheTypeWithinRange) {
  // The customer's level (fourth argument) replaces the type's level (third) when it lies within 1
  // to the level count, and sets klienta. If both are out of range, or levels are off, the result
  // is 1.
  EXPECT_EQ(POZIOM_DOKUMENTU(3, true, 2, 0).poziom, 2);
  const PoziomCen k = POZIOM_DOKUMENTU(3, true, 2, 3);
  EXPECT_EQ(k.poziom, 3);
  EXPECT_TRUE(k.klienta);
  EXPECT_EQ(POZIOM_DOKUMENTU(3, true, 5, 7).poziom, 1);   // both out of range
  EXPECT_EQ(POZIOM_DOKUMENTU(1, true, 2, 3).poziom, 1);   // levels off
  EXPECT_EQ(POZIOM_DOKUMENTU(3, false, 2, 3).poziom, 1);  // document not at levels
  EXPECT_EQ(KOMUNIKAT_POZIOMU(3), "UWAGA !   Poziom cen =  3");
}

TEST(CenyUpust, DiscountAndPriceDeriveEachOther) {
  struct Case {
    double baza, upust;
    const char* cuv;
    double cena;
  } to_price[] = {
      {10, 12.5, "U", 8.75}, {10, 12.5, "V", 11.25}, {10, 0, "U", 10}, {3.33, 33.3, "U", 2.22}};
  // "U" lowers the base by the percentage and "V" raises it. For example, 10 at 12.5 gives 8.75 or
  // 11.25, and 3.33 at 33.3 gives 2.2211, which rounds to 2.22.
  for (const auto& c : to_price)
    EXPECT_DOUBLE_EQ(CENA_Z_UPUSTU(c.baza, c.upust, c.cuv), c.cena) << c.baza << " " << c.upust;
  struct Back {
    double baza, cena;
    const char* cuv;
    double upust;
  } to_discount[] = {
      {10, 9, "U", 10},    {10, 8, "U", 20},  {10, 12, "U", 0},  // -20 lies outside -9.9 .. 99.9
      {10, 10.5, "U", -5}, {10, 11, "V", 10}, {0, 5, "U", 0},
  };
  // The discount is worked back from the price: 9 out of 10 is 10, and 10.5 is -5, which is inside
  // the range. A base of 0 gives 0 instead of dividing by it.
  for (const auto& c : to_discount)
    EXPECT_DOUBLE_EQ(UPUST_Z_CENY(c.baza, c.cena, c.cuv), c.upust) << c.baza << " " << c.cena;
}

TEST(CenyWpis, RoundingWordsAndGrossEntry) {
  struct Case {
    double cena;
    const char* slowo;
    double want;
  } cases[] = {{12.01, "(00)", 13},   {12.00, "(00)", 12},   {12.50, "(00)", 13},
               {12.01, "(01)", 12.1}, {12.10, "(01)", 12.1}, {12.01, "", 12.01}};
  // "(00)" rounds up to a whole number unless the price is already whole, and "(01)" rounds up to
  // one decimal. An empty word leaves the price unchanged.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ZAOKRAGLIJ(c.cena, c.slowo), c.want) << c.cena;
  EXPECT_DOUBLE_EQ(CENA_DO_POKAZANIA(10.00, 23), 12.30);
  EXPECT_DOUBLE_EQ(CENA_Z_BRUTTO(12.30, 23), 10.00);
  // 12.34 / 1.23 = 10.0325, which rounds to 10.03.
  EXPECT_DOUBLE_EQ(CENA_Z_BRUTTO(12.34, 23), 10.03);
}

WarunkiCeny netto() {
  WarunkiCeny w;
  w.stawka = 23;
  return w;
}
WarunkiCeny brutto() {
  WarunkiCeny w = netto();
  w.brutto = true;
  w.rodzaj = RodzajCeny::kBrutto;
  return w;
}

TEST(CenyWpis, MinimumMarginRaisesThePriceAndOperatorZeroNeedsTheSupervisor) {
  // The minimum-margin price is 20 × 1.10 = 22.00, and in gross terms 22 × 1.23 = 27.06.
  EXPECT_DOUBLE_EQ(CENA_MIN_MARZY(20, 10, netto()), 22.00);
  EXPECT_DOUBLE_EQ(CENA_MIN_MARZY(20, 10, brutto()), 27.06);
  EXPECT_DOUBLE_EQ(CENA_MIN_MARZY(20, 0, netto()), 0);    // inactive
  EXPECT_DOUBLE_EQ(CENA_MIN_MARZY(20, 201, netto()), 0);  // inactive above 200
  bool raised = false;
  // The pointer reports whether the price was raised, and it is set back to false when the price
  // already meets the margin.
  EXPECT_DOUBLE_EQ(FUN_MIN_C(21, 20, 10, netto(), false, {}, &raised), 22.00);
  EXPECT_TRUE(raised);
  EXPECT_DOUBLE_EQ(FUN_MIN_C(23, 20, 10, netto(), false, {}, &raised), 23.00);
  EXPECT_FALSE(raised);
  // Operator "0" no longer passes by itself: the supervisor is asked, and
  // only a given consent keeps the price.
  int asked = 0;
  const Zgoda nie = [&](std::string_view) { return ++asked, false; };
  const Zgoda tak = [&](std::string_view) { return ++asked, true; };
  EXPECT_DOUBLE_EQ(FUN_MIN_C(21, 20, 10, netto(), true, nie), 22.00);
  EXPECT_DOUBLE_EQ(FUN_MIN_C(21, 20, 10, netto(), true, tak), 21.00);
  EXPECT_EQ(asked, 2);
  // Other operators are never offered the bypass.
  EXPECT_DOUBLE_EQ(FUN_MIN_C(21, 20, 10, netto(), false, tak), 22.00);
  EXPECT_EQ(asked, 2);
}

TEST(CenyWpis, RulesAfterThePriceWasTyped) {
  // The card has list price 10, minimum 8 and purchase price P of 5, so a 10% margin needs 5.50
  // and ten times P is 50.
  const CenyKarty k = karta(10, 8, 5);
  struct Case {
    const char* name;
    double cena, min_marza;
    bool minimum, administrator;
    const char* slowo;
    double want;
    std::vector<std::string> msgs;
  } cases[] = {
      {"list price", 10, 0, true, false, "", 10, {}},
      {"zero takes the card", 0, 0, true, false, "", 10, {}},
      {"below minimum", 7, 0, true, false, "", 8, {"Zmieniam cene !!!"}},
      {"below minimum, right 17", 7, 0, true, true, "", 7, {"Zbyt tanio !"}},
      {"minimum not in use", 7, 0, false, false, "", 7, {}},
      {"loss", 4.99, 0, false, false, "", 4.99, {"STRATA: cena zakupu > ceny sprzedazy"}},
      {"margin raise", 5.10, 10, false, false, "", 5.50, {"Zmieniam cene w Fun_min_C()"}},
      {"exactly ten times P", 50, 0, false, false, "", 50, {}},
      {"above ten times P", 50.01, 0, false, false, "", 50.01, {"wysoka marza"}},
      {"rounding after the rules", 12.01, 0, false, false, "(00)", 13, {}},
      {"typed to more decimals", 9.996, 0, false, false, "", 10, {}},
  };
  for (const auto& c : cases) {
    WpisCeny wpis;
    wpis.cena = c.cena;
    wpis.ilosc = 1;
    wpis.minimum_dotyczy = c.minimum;
    wpis.administrator = c.administrator;
    wpis.min_marza = c.min_marza;
    wpis.zaokraglenie = c.slowo;
    // A typed 0 takes the card's price. Prices below the minimum are raised with a message, unless
    // the administrator flag is set: then the price stays and a warning is added. A price under P
    // is kept but reported as a loss. The rounding word is applied after these rules, and a price
    // typed to three decimals is rounded to two.
    const CenaWynik r = CENA_PO_WPISIE(wpis, k, netto());
    EXPECT_DOUBLE_EQ(r.cena, c.want) << c.name;
    EXPECT_EQ(r.komunikaty, c.msgs) << c.name;
  }
}

TEST(CenyWpis, GrossLinesCompareTheGrossMinimumAndTheNetLoss) {
  const CenyKarty k = karta(10, 8, 9);  // gross 12.30, minimum 9.84
  WpisCeny wpis;
  wpis.ilosc = 2;
  wpis.minimum_dotyczy = true;
  wpis.cena = 9.00;
  // With gross conditions, the typed 9.00 is compared with the gross minimum 9.84 and raised to
  // it.
  CenaWynik r = CENA_PO_WPISIE(wpis, k, brutto());
  EXPECT_DOUBLE_EQ(r.cena, 9.84);
  // 10.80 gross is 8.78 net, below P 9.00.
  wpis.cena = 10.80;
  r = CENA_PO_WPISIE(wpis, k, brutto());
  EXPECT_DOUBLE_EQ(r.cena, 10.80);
  EXPECT_EQ(r.komunikaty, std::vector<std::string>{"STRATA: cena zakupu > ceny sprzedazy"});
}

TEST(CenyWpis, QuantityBreaksAndOrders) {
  CenyKarty k = karta(10);
  // The breaks are 9 from 10 pieces up and 8 from 100 up. Below the first break the list price
  // stays and cennik is false.
  k.ilosc_1 = 10, k.cena_1 = 9, k.ilosc_2 = 100, k.cena_2 = 8;
  WpisCeny wpis;
  wpis.cennik = true;
  wpis.cena = 10;
  struct Case {
    double ilosc, want;
    bool cennik;
  } cases[] = {{5, 10, false}, {10, 9, true}, {100, 8, true}};
  for (const auto& c : cases) {
    wpis.ilosc = c.ilosc;
    const CenaWynik r = CENA_PO_WPISIE(wpis, k, netto());
    EXPECT_DOUBLE_EQ(r.cena, c.want) << c.ilosc;
    EXPECT_EQ(r.cennik, c.cennik) << c.ilosc;
  }
  wpis.ilosc = 10;
  // The gross break price is 9 × 1.23 = 11.07. For the administrator, the typed 10 is kept and no
  // break applies.
  EXPECT_DOUBLE_EQ(CENA_PO_WPISIE(wpis, k, brutto()).cena, 11.07);
  wpis.administrator = true;
  EXPECT_DOUBLE_EQ(CENA_PO_WPISIE(wpis, k, netto()).cena, 10);
  // Free-price goods sold without the right take the card's price as it is.
  WpisCeny wolna;
  wolna.cena = 3;
  wolna.ilosc = 1;
  wolna.minimum_dotyczy = true;
  wolna.wolna_bez_prawa = true;
  EXPECT_DOUBLE_EQ(CENA_PO_WPISIE(wolna, karta(10, 8), netto()).cena, 10);
  EXPECT_DOUBLE_EQ(CENA_PO_WPISIE(wolna, karta(10, 8), brutto()).cena, 12.30);
  // An issue made from an order never carries a zero price.
  WpisCeny z;
  z.sprzedaz = false;
  z.z_zamowienia = true;
  // A non-sale line made from an order with price 0 gets 0.01.
  EXPECT_DOUBLE_EQ(CENA_PO_WPISIE(z, k, netto()).cena, 0.01);
}

TEST(CenyDomyslna, DefaultPricePerKindOfType) {
  // The card prices are list 10, minimum 8, cena0 6, cena_pz 7 and cena3 4.
  CenyKarty k = karta(10, 8, 6);
  k.cena_pz = 7;
  k.cena3 = 4;
  TypDowodu fv;
  fv.rd = "FV ", fv.r_p = "R", fv.s_z = "S", fv.cuv = "U";
  TypDowodu rw = fv;
  rw.rd = "RW ", rw.s_z = "D", rw.cuv = "C";
  TypDowodu rw_pz = rw;
  rw_pz.opis = "CENA_PZ";
  TypDowodu wx = fv;
  wx.rd = "WX ", wx.s_z = "X";
  struct Case {
    const char* name;
    TypDowodu typ;
    WarunkiCeny w;
    double want;
    const char* nb;
  };
  WarunkiCeny lv2 = netto();
  lv2.ile_poziomow = 3, lv2.poziom = 2;
  WarunkiCeny xy = netto();
  xy.rodzaj = RodzajCeny::kWewnXY;
  WarunkiCeny xy3 = xy;
  xy3.cena3 = true;
  WarunkiCeny wal = netto();
  wal.rodzaj = RodzajCeny::kWaluta, wal.kurs = 4;
  WarunkiCeny wal3 = brutto();
  wal3.rodzaj = RodzajCeny::kWaluta, wal3.kurs = 4, wal3.cena3 = true;
  WarunkiCeny exp = netto();
  exp.rodzaj = RodzajCeny::kEksport, exp.cena3 = true, exp.kurs = 4;
  // Level 2 of 3 falls midway between 10 and 8, giving 9. Currency divides the list price by the
  // rate: 10 / 4 = 2.5. CENA3 is taken as it stands, not divided by the rate, so gross it is 4 ×
  // 1.23 = 4.92. Type X takes the gross list price with nb "0". The RW types, whose nb is blank,
  // take cena0, or cena_pz when the description says CENA_PZ.
  const Case cases[] = {
      {"net sale", fv, netto(), 10, "N"},
      {"gross sale", fv, brutto(), 12.30, "B"},
      {"net sale at level 2", fv, lv2, 9, "N"},
      {"currency", fv, wal, 2.5, "N"},
      {"currency CENA3 gross", fv, wal3, 4.92, "B"},
      {"export CENA3", fv, exp, 4, "N"},
      {"X type", wx, xy, 12.30, "0"},
      {"X type CENA3", wx, xy3, 4, "0"},
      {"at purchase price", rw, netto(), 6, " "},
      {"at last purchase price", rw_pz, netto(), 7, " "},
  };
  for (const auto& c : cases) {
    const CenaDomyslna d = CENA_DOMYSLNA(k, c.typ, c.w);
    EXPECT_DOUBLE_EQ(d.cena, c.want) << c.name;
    EXPECT_EQ(d.nb, c.nb) << c.name;
  }
}

TEST(CenyDomyslna, KindOfPricingFromTypeBasisAndDate) {
  TypDowodu fv;
  fv.rd = "FV ", fv.r_p = "R", fv.s_z = "S", fv.cuv = "U";
  TypDowodu fe = fv;
  fe.rd = "FE ";
  TypDowodu ex = fv;
  ex.rd = "FX ", ex.opis = "EXPORT";
  const Date d2018 = Date::from_ymd(2018, 5, 1), d2024 = Date::from_ymd(2024, 5, 1);
  // The rodzaj comes from the type, the nb letter, the rate, a flag and the date. A nonzero rate
  // makes an FV sale a currency one. An FE type is export even at rate 0, while a type described
  // as EXPORT is export only with a rate. With the flag set, a gross sale is kOdwrotne in 2018 but
  // plain gross in 2024.
  EXPECT_EQ(RODZAJ_CENY(fv, "N", 0, false, d2024), RodzajCeny::kNetto);
  EXPECT_EQ(RODZAJ_CENY(fv, "B", 1, false, d2024), RodzajCeny::kBrutto);
  EXPECT_EQ(RODZAJ_CENY(fv, "N", 4.3, false, d2024), RodzajCeny::kWaluta);
  EXPECT_EQ(RODZAJ_CENY(fe, "N", 0, false, d2024), RodzajCeny::kEksport);
  EXPECT_EQ(RODZAJ_CENY(ex, "N", 0, false, d2024), RodzajCeny::kNetto);  // in zloty
  EXPECT_EQ(RODZAJ_CENY(ex, "N", 4.3, false, d2024), RodzajCeny::kEksport);
  EXPECT_EQ(RODZAJ_CENY(fv, "B", 0, true, d2018), RodzajCeny::kOdwrotne);
  EXPECT_EQ(RODZAJ_CENY(fv, "B", 0, true, d2024), RodzajCeny::kBrutto);
}

TEST(CenyMojmax, ThirdArgumentIsALowerBound) {
  // MOJMAX reads the global J_MARZA_PZ. With "N" it takes the larger of the first two, and the
  // third argument is a floor. With "T" it takes the second unless that is 0. The global is put
  // back to "N" at the end for the tests that follow.
  J_MARZA_PZ = "N";
  EXPECT_DOUBLE_EQ(MOJMAX(5, 7), 7);
  EXPECT_DOUBLE_EQ(MOJMAX(5, 7, 9), 9);
  EXPECT_DOUBLE_EQ(MOJMAX(5, 7, 6), 7);
  J_MARZA_PZ = "T";
  EXPECT_DOUBLE_EQ(MOJMAX(8, 7), 7);
  EXPECT_DOUBLE_EQ(MOJMAX(8, 0), 8);
  J_MARZA_PZ = "N";
}

// ---- Batch discount and margin ----

WarunkiDokumentu dokument(const char* s_z = "S") {
  // This builds a sale invoice type at 23% dated 2024; s_z can be switched to "X" or "Y".
  WarunkiDokumentu wd;
  wd.typ.rd = "FV ", wd.typ.r_p = "R", wd.typ.s_z = s_z, wd.typ.cuv = "U";
  wd.data = Date::from_ymd(2024, 5, 20);
  wd.w.stawka = 23;
  return wd;
}

LiniaCeny linia(double q, const CenyKarty& k, const char* nb = "N") {
  LiniaCeny l;
  l.mag = "1", l.indeks = "A1      ", l.nazwa = "TOWAR";
  l.ilosc = q, l.nb = nb, l.podatek0 = "23";
  l.karta = k;
  l.cena0 = k.cena0;
  l.ma_karte = true;
  // Gross lines start at the card's gross price and all others at the net list price. ALLTRIM lets
  // a padded "B" match too.
  l.cena = ALLTRIM(nb) == "B" ? k.cena2 : k.cena;
  return l;
}

TEST(CenyRabat, DiscountOfNetAndGrossLinesStoresRoundedAmounts) {
  struct Case {
    const char* name;
    double q, cena;
    const char* nb;
    double d;
    double cena_po, wartosc, podatek, brutto, upust;
  } cases[] = {
      {"net", 3, 10, "N", 12.5, 8.75, 26.25, 6.04, 32.29, 12.5},
      {"net, odd", 7, 3.33, "N", 10, 3.00, 21.00, 4.83, 25.83, 9.9},
      {"gross", 3, 10, "B", 12.5, 10.76, 32.28, 6.04, 32.28, 12.5},
      {"gross, fractional line", 3, 3.33, "B", 7, 3.81, 11.43, 2.14, 11.43, 7.1},
      {"no discount", 2, 10, "N", 0, 10, 20, 4.6, 24.6, 0},
  };
  // For the net cases: 3 × 8.75 = 26.25, VAT 6.0375 rounds to 6.04, and gross is 32.29. At 10% off
  // 3.33 the price 2.997 becomes 3.00, and the stored discount, (3.33 - 3.00) / 3.33, becomes 9.9.
  // For gross lines, wartosc holds the gross value, and VAT is taken out of it: 32.28 - 32.28 /
  // 1.23 = 6.04. In the fractional case, 4.10 less 7% is 3.81, so 3.81 × 3 = 11.43 and VAT is
  // 2.14. The discount comes back as 7.1.
  for (const auto& c : cases) {
    LiniaCeny l = linia(c.q, karta(c.cena), c.nb);
    ASSERT_TRUE(RABAT_LINII(l, c.d, dokument())) << c.name;
    EXPECT_DOUBLE_EQ(l.cena, c.cena_po) << c.name;
    EXPECT_DOUBLE_EQ(l.wartosc, c.wartosc) << c.name;
    EXPECT_DOUBLE_EQ(l.podatek, c.podatek) << c.name;
    EXPECT_DOUBLE_EQ(l.brutto, c.brutto) << c.name;
    EXPECT_DOUBLE_EQ(l.upust, c.upust) << c.name;
    EXPECT_DOUBLE_EQ(l.podatek, ROUND(l.podatek, 2)) << c.name;
    EXPECT_EQ(l.cennik, c.d == 0 ? " " : "R") << c.name;
  }
}

TEST(CenyRabat, SkipsDescriptionBreakAndFreePriceLines) {
  LiniaCeny opis = linia(0, karta(10));  // quantity 0: nothing to divide by
  // A line of quantity 0 is refused and keeps its price. So are quantity-break lines (cennik "T")
  // and names starting with "*", unless the document's wt is set.
  EXPECT_FALSE(RABAT_LINII(opis, 10, dokument()));
  EXPECT_DOUBLE_EQ(opis.cena, 10);
  LiniaCeny opis_b = linia(0, karta(10), "B");
  EXPECT_FALSE(RABAT_LINII(opis_b, 10, dokument()));
  EXPECT_FALSE(MARZA_LINII(opis_b, 10, dokument()));
  LiniaCeny progi = linia(1, karta(10));
  progi.cennik = "T";
  EXPECT_FALSE(RABAT_LINII(progi, 10, dokument()));
  LiniaCeny wolna = linia(1, karta(10));
  wolna.nazwa = "*USLUGA";
  EXPECT_FALSE(RABAT_LINII(wolna, 10, dokument()));
  WarunkiDokumentu wt = dokument();
  wt.wt = true;
  EXPECT_TRUE(RABAT_LINII(wolna, 10, wt));
  // The group: warehouse letter and index prefix.
  EXPECT_FALSE(POMIN_LINIE(linia(1, karta(10)), false, "1A"));
  EXPECT_TRUE(POMIN_LINIE(linia(1, karta(10)), false, "1B"));
  EXPECT_TRUE(POMIN_LINIE(linia(1, karta(10)), false, "2"));
}

TEST(CenyRabat, MinimumPriceHoldsUnlessTheSupervisorAllows) {
  LiniaCeny l = linia(1, karta(10, 8));
  // 30% off 10 would be 7, below the minimum 8. Without a consent callback the price stays at 8.
  // With consent it drops to 7 and the reason is passed to the callback.
  ASSERT_TRUE(RABAT_LINII(l, 30, dokument()));
  EXPECT_DOUBLE_EQ(l.cena, 8);
  std::vector<std::string> powody;
  const Zgoda tak = [&](std::string_view p) { return powody.emplace_back(p), true; };
  l = linia(1, karta(10, 8));
  ASSERT_TRUE(RABAT_LINII(l, 30, dokument(), tak));
  EXPECT_DOUBLE_EQ(l.cena, 7);
  EXPECT_EQ(powody, std::vector<std::string>{"cena ponizej minimalnej"});
  // Gross lines: the gross minimum.
  LiniaCeny b = linia(1, karta(10, 8), "B");
  ASSERT_TRUE(RABAT_LINII(b, 30, dokument()));
  // The gross case gives 12.30 × 0.7 = 8.61, which is raised to the gross minimum 9.84.
  EXPECT_DOUBLE_EQ(b.cena, 9.84);
}

TEST(CenyRabat, XAndYTypesValueTheirLinesTheirOwnWay) {
  CenyKarty k = karta(10, 0, 6);
  LiniaCeny x = linia(2, k, "0");
  // An X line discounts the gross price: 12.30 × 0.9 = 11.07. Its value equals its gross, and VAT
  // comes from the purchase value 2 × 6 = 12.00.
  ASSERT_TRUE(RABAT_LINII(x, 10, dokument("X")));
  EXPECT_DOUBLE_EQ(x.cena, 11.07);
  EXPECT_DOUBLE_EQ(x.wartosc, 22.14);
  EXPECT_DOUBLE_EQ(x.brutto, 22.14);
  EXPECT_DOUBLE_EQ(x.podatek, 2.76);  // VAT of the purchase value 12.00
  LiniaCeny y = linia(2, k, "0");
  // A Y line has the same gross, 22.14, with VAT taken out of it: 22.14 - 22.14 / 1.23 = 4.14,
  // leaving a value of 18.00.
  ASSERT_TRUE(RABAT_LINII(y, 10, dokument("Y")));
  EXPECT_DOUBLE_EQ(y.brutto, 22.14);
  EXPECT_DOUBLE_EQ(y.wartosc, 18.00);
  EXPECT_DOUBLE_EQ(y.podatek, 4.14);
}

TEST(CenyMarza, LinesPricedAtAMarginOverPurchase) {
  CenyKarty k = karta(10, 0, 5);
  k.cena_pz = 6;
  LiniaCeny n = linia(3, k);
  // The margin is laid on cena_pz 6, not cena0 5, giving 9.00. The stored upust of 10 is the drop
  // from the list price 10.
  ASSERT_TRUE(MARZA_LINII(n, 50, dokument()));
  EXPECT_DOUBLE_EQ(n.cena, 9.00);  // P = 6
  EXPECT_DOUBLE_EQ(n.wartosc, 27.00);
  EXPECT_DOUBLE_EQ(n.podatek, 6.21);
  EXPECT_DOUBLE_EQ(n.upust, 10.0);
  LiniaCeny b = linia(3, k, "B");
  ASSERT_TRUE(MARZA_LINII(b, 50, dokument()));
  // The gross case is 9.00 × 1.23 = 11.07, with VAT unchanged at 6.21.
  EXPECT_DOUBLE_EQ(b.cena, 11.07);
  EXPECT_DOUBLE_EQ(b.brutto, 33.21);
  EXPECT_DOUBLE_EQ(b.podatek, 6.21);
  // Net lines on a sale keep the minimum price.
  LiniaCeny m = linia(1, karta(10, 8, 5));
  // A 10% margin here lands below the minimum and is raised to 8.
  ASSERT_TRUE(MARZA_LINII(m, 10, dokument()));
  EXPECT_DOUBLE_EQ(m.cena, 8.00);
}

TEST(CenyRabat, LimitOfTheTypedDiscount) {
  // The result is the second value unless the second flag is set, the fourth flag is set, or the
  // third flag is set without the first; then it is the first value.
  EXPECT_DOUBLE_EQ(LIMIT_RABATU(10, 2, true, false, true, false), 2);
  EXPECT_DOUBLE_EQ(LIMIT_RABATU(10, 2, true, true, true, false), 10);
  EXPECT_DOUBLE_EQ(LIMIT_RABATU(10, 2, false, false, false, false), 2);
  EXPECT_DOUBLE_EQ(LIMIT_RABATU(10, 2, false, false, false, true), 10);
  EXPECT_DOUBLE_EQ(LIMIT_RABATU(10, 2, false, false, true, false), 10);
}

TEST(CenyPanel, SumsOfPurchaseListCurrentMarginAndDiscount) {
  WarunkiDokumentu wd = dokument();
  std::vector<LiniaCeny> linie = {linia(2, karta(10, 0, 6)), linia(1, karta(5, 0, 4))};
  // Running a zero discount first fills each line's value fields before they are summed.
  for (auto& l : linie) (void)RABAT_LINII(l, 0, wd);
  SumyPanelu s = SUMY_PANELU(linie, wd);
  EXPECT_DOUBLE_EQ(s.zakup_n, 16);
  // Purchase is 2 × 6 + 4 = 16 and list is 2 × 10 + 5 = 25, so VAT is 5.75 and the margin is 9.
  // The epsilon pulls 56.25 just below the half, so it rounds to 56.2.
  EXPECT_DOUBLE_EQ(s.lista_n, 25);
  EXPECT_DOUBLE_EQ(s.razem_n, 25);
  EXPECT_DOUBLE_EQ(s.razem_v, 5.75);
  EXPECT_DOUBLE_EQ(s.marza, 9);
  EXPECT_DOUBLE_EQ(s.marza_proc, 56.2);  // 9 / (16 + 0.000001)
  EXPECT_DOUBLE_EQ(s.rabat_proc, 0.0);   // all at list price
  for (auto& l : linie) (void)RABAT_LINII(l, 10, wd);
  s = SUMY_PANELU(linie, wd);
  EXPECT_DOUBLE_EQ(s.razem_n, 22.5);
  EXPECT_DOUBLE_EQ(s.rabat_n, 2.5);
  EXPECT_DOUBLE_EQ(s.rabat_proc, 10.0);
  // Gross lines: discount taken from the gross columns.
  std::vector<LiniaCeny> b = {linia(2, karta(10, 0, 6), "B")};
  (void)RABAT_LINII(b[0], 5, wd);
  s = SUMY_PANELU(b, wd);
  EXPECT_DOUBLE_EQ(s.lista_b, 24.60);
  // 12.30 less 5% is 11.685, which rounds to 11.69. Two of them make 23.38, which is 1.22 below
  // the gross list price 24.60.
  EXPECT_DOUBLE_EQ(s.razem_b, 23.38);
  EXPECT_DOUBLE_EQ(s.rabat_b, 1.22);
  EXPECT_DOUBLE_EQ(s.rabat_proc, 5.0);
}

TEST(CenyReszta, ChangeAndVouchers) {
  EXPECT_DOUBLE_EQ(RESZTA(50, 43.21), 6.79);
  EXPECT_DOUBLE_EQ(RESZTA(43.21, 43.21), 0);
  // An underpayment returns -999, not a negative amount of change.
  EXPECT_DOUBLE_EQ(RESZTA(40, 43.21), -999);
  EXPECT_DOUBLE_EQ(WARTOSC_BONOW(1, 1, 2, 0, 1), 195);
}

}  // namespace
}  // namespace velt::trade
