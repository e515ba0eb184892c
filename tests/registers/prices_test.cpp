// Price, margin and VAT arithmetic of the stock cards.
#include "registers/prices.h"

#include <gtest/gtest.h>

#include <string>

#include "core/params.h"

namespace velt::registers {
namespace {

TEST(MojmaxTest, LargerPriceOrLastPurchaseWithTheParameter) {
  struct Case {
    double cena0, cena_pz;
    const char* marza_pz;
    double want;
  };
  const Case cases[] = {
      {80, 90, "N", 90}, {80, 90, "T", 90}, {80, 0, "N", 80},
      {80, 0, "T", 80},  {95, 90, "N", 95}, {95, 90, "T", 90},  // last purchase wins when positive
  };
  for (const Case& c : cases) {
    J_MARZA_PZ = c.marza_pz;
    EXPECT_EQ(MOJMAX(c.cena0, c.cena_pz), c.want) << c.cena0 << "/" << c.cena_pz << c.marza_pz;
  }
  J_MARZA_PZ = "N";
}

TEST(PriceLineTest, NetGrossAndMarginEntry) {
  enum Entry { kNet, kGross, kMargin };
  struct Case {
    const char* name;
    Entry entry;
    double value, rate, base;
    double netto, vat, brutto, marza;
  };
  const Case cases[] = {
      {"net 100 at 23%", kNet, 100, 23, 0, 100, 23, 123, 10000000000},
      {"gross 100 at 23%", kGross, 100, 23, 0, 81.30, 18.70, 100, 0},
      {"margin over base 90", kNet, 99, 23, 90, 99, 22.77, 121.77, 10.0},
      {"margin over base 80", kNet, 99, 23, 80, 99, 22.77, 121.77, 23.7},
      {"VAT half-cent rounds up", kNet, 12.50, 23, 0, 12.50, 2.88, 15.38, 0},
      {"gross at 8%", kGross, 10, 8, 9, 9.26, 0.74, 10, 2.9},
      {"exempt", kGross, 50, 0, 0, 50, 0, 50, 0},
      // 2.14 * 1.25 is 2.675 as the user sees it: xBase rounds it to 2.68.
      {"margin 25 gives 2.675", kMargin, 25, 23, 2.14, 2.68, 0.62, 3.30, 25},
      {"margin 150 is kept", kMargin, 150, 23, 10, 25, 5.75, 30.75, 150},
  };
  for (const Case& c : cases) {
    const Cena got = c.entry == kNet     ? Z_NETTO(c.value, c.rate, c.base)
                     : c.entry == kGross ? Z_BRUTTO(c.value, c.rate, c.base)
                                         : Z_MARZY(c.value, c.rate, c.base);
    EXPECT_DOUBLE_EQ(got.netto, c.netto) << c.name;
    EXPECT_DOUBLE_EQ(got.vat, c.vat) << c.name;
    EXPECT_DOUBLE_EQ(got.brutto, c.brutto) << c.name;
    if (c.base > 0) {
      EXPECT_DOUBLE_EQ(got.marza, c.marza) << c.name;
    }
  }
}

TEST(PriceLineTest, MarginsShownOnlyInsideTheirRanges) {
  EXPECT_FALSE(MARZA_WIDOCZNA(150));
  EXPECT_FALSE(MARZA_WIDOCZNA(100));
  EXPECT_TRUE(MARZA_WIDOCZNA(99.9));
  EXPECT_TRUE(MARZA_WIDOCZNA(-9.9));
  EXPECT_FALSE(MARZA_WIDOCZNA(-10));
  EXPECT_TRUE(MARZA_EKSPORTU_WIDOCZNA(399.9));
  EXPECT_FALSE(MARZA_EKSPORTU_WIDOCZNA(400));
  EXPECT_FALSE(MARZA_EKSPORTU_WIDOCZNA(-50));
  // The export margin comes from the net part of the export price.
  EXPECT_DOUBLE_EQ(MARZA_EKSPORTU(123, 23, 80), 25.0);
}

TEST(PriceLineTest, MarginColumnNeverShowsAsterisks) {
  struct Case {
    double netto, baza;
    const char* shown;
  };
  const Case cases[] = {
      {110, 100, " 10.0"},  // ordinary
      {50, 100, "-50.0"},   // a loss
      {100, 0, "     "},    // no purchase price: nothing to reckon from
      {20, 1, " 1900"},     // too wide for a decimal
      {1e6, 1, "     "},    // too wide altogether
      {-1e6, 1, "     "},
  };
  for (const Case& c : cases) EXPECT_EQ(KOLUMNA_MARZY(c.netto, c.baza), c.shown) << c.netto;
}

TEST(PriceLineTest, MinimumAboveTheListPriceTakesTheListPrice) {
  const Cena lista = Z_NETTO(100, 23, 80);
  const Cena za_duza = Z_BRUTTO(130, 23, 80);
  const Cena dobra = Z_BRUTTO(110, 23, 80);
  EXPECT_DOUBLE_EQ(OGRANICZ_MINIMUM(za_duza, lista).brutto, 123);
  EXPECT_DOUBLE_EQ(OGRANICZ_MINIMUM(za_duza, lista).netto, 100);
  EXPECT_DOUBLE_EQ(OGRANICZ_MINIMUM(dobra, lista).brutto, 110);
}

TEST(PriceLineTest, AgreedPriceProposal) {
  EXPECT_DOUBLE_EQ(PROPOZYCJA_CENA_UZ(80), 80.8);
  EXPECT_DOUBLE_EQ(PROPOZYCJA_CENA_UZ(2.5), 2.53);  // 2.525 rounds up
}

TEST(VatCodeTest, TypedCodesAreNormalised) {
  struct Case {
    const char* typed;
    VatOpcje opcje;
    const char* want;
  };
  const VatOpcje zwykle{}, norwegia{.norwegia = true}, trzynascie{.vat_13_5 = true};
  const Case cases[] = {
      {"7", zwykle, " 7"},          {"25", zwykle, "23"},       {"25", norwegia, "25"},
      {"30", norwegia, "23"},       {"0 ", zwykle, " 0"},       {" 0", zwykle, " 0"},
      {"00", zwykle, " 0"},         {"zw", zwykle, "ZW"},       {"NP", zwykle, "NP"},
      {"8,0", zwykle, " 8"},        {"", zwykle, "  "},         {"5", trzynascie, " 5.0"},
      {"13,5", trzynascie, "13.5"}, {"ZW", trzynascie, "ZW  "},
  };
  for (const Case& c : cases) EXPECT_EQ(NORMUJ_VAT(c.typed, c.opcje), c.want) << c.typed;
  EXPECT_EQ(STAWKA("ZW"), 0);
  EXPECT_EQ(STAWKA("13.5"), 13.5);
  EXPECT_EQ(STAWKA(" 8"), 8);
}

TEST(VatCodeTest, StatutoryConversion) {
  struct Case {
    const char* kod;
    const char* want;
  };
  const Case cases[] = {{" 3", " 5"}, {" 7", " 8"}, {"22", "23"},
                        {"23", "23"}, {"ZW", "ZW"}, {" 0", " 0"}};
  for (const Case& c : cases) EXPECT_EQ(ZAMIANA_USTAWOWA(c.kod), c.want) << c.kod;
}

TEST(WarningTest, StrangeDifferenceAndLoss) {
  struct Case {
    double netto, baza;
    bool produkcja;
    const char* want;
  };
  const Case cases[] = {
      {40, 10, false, "DZIWNA ROZNICA CEN"},  // 300 % above
      {30, 10, false, ""},                    // exactly 200 %
      {8, 10, false, "TO BEDZIE STRATA"},
      {8, 10, true, ""},
      {0, 10, false, ""},  // no price yet
      {5, 0, false, ""},   // no base
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSTRZEZENIE_CEN(c.netto, c.baza, c.produkcja), c.want) << c.netto << "/" << c.baza;
  }
}

TEST(PatternTest, WarehouseAndIndexMask) {
  struct Case {
    const char *wzor, *maska, *mag, *indeks;
    bool want;
  };
  const Case cases[] = {
      {" ", "", "1", "ABC", true},   {"*", "AB*", "2", "ABC", true}, {"?", "A?C", "3", "ABC", true},
      {"1", "", "2", "ABC", false},  {"1", "AB", "1", "ABC", false}, {"1", "ABC", "1", "ABC", true},
      {"", "A?", "1", "ABC", false}, {"", "*", "1", "X", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DOBRY_AS(c.wzor, c.maska, c.mag, c.indeks), c.want)
        << c.wzor << "|" << c.maska << "|" << c.indeks;
  }
}

TEST(PatternTest, RenameCharacterOfTheVatChange) {
  struct Case {
    const char *nazwa, *want;
  };
  const Case cases[] = {
      {"MLEKO 2%  ", "MLEKO-2%  "}, {"MLEKO     ", "MLEKO.    "}, {"A-B C     ", "A B C     "},
      {"A.B,C     ", "A,B,C     "}, {"A;B       ", "A,B       "}, {"ABCDEFGHIJ", "ABCDEFGHIJ"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZMIEN_ZNAK_NAZWY(c.nazwa), c.want) << c.nazwa;
}

}  // namespace
}  // namespace velt::registers
