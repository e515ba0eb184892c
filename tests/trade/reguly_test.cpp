// The consignment warehouses of a new sale's lines and the whole pieces of
// goods counted in "SZT".
#include "trade/reguly.h"

#include <gtest/gtest.h>

#include "core/params.h"
#include "core/text.h"
#include "trade_fixture.h"

namespace velt::trade::testing {
namespace {

// Like the helper in the line tests but without cuv; rd is fixed, and the description carries the
// words the rules look for.
TypDowodu typ_(std::string r_p, std::string s_z, std::string opis = "") {
  TypDowodu t;
  t.rd = "XX ";
  t.r_p = std::move(r_p);
  t.s_z = std::move(s_z);
  t.opis = std::move(opis);
  return t;
}

// Each test runs with the consignment list "KL" and main warehouse "1", and both globals are
// restored afterwards.
class Komis : public ::testing::Test {
 protected:
  void SetUp() override {
    komi_ = J_MAG_KOMI;
    glow_ = J_MAG_GLOW;
    J_MAG_KOMI = "KL";
    J_MAG_GLOW = "1";
  }
  void TearDown() override {
    J_MAG_KOMI = komi_;
    J_MAG_GLOW = glow_;
  }
  std::string komi_, glow_;
};

// A consignment or margin sale outside K and L moves to K, and any other sale standing in K or L
// moves to main warehouse 1. Each move returns a message naming both warehouses. Lines with klucz
// 2 and purchases keep their warehouse.
TEST_F(Komis, NewSaleLinesStartInAWarehouseTheirTypeSellsFrom) {
  const TypDowodu komis = typ_("R", "S", "FAKTURA KOMIS"), marza = typ_("R", "S", "FAKTURA VAT MARZA"),
                  fv = typ_("R", "S", "FAKTURA"), pz = typ_("P", "Z", "KOMIS");
  const struct {
    const char* name;
    const TypDowodu* typ;
    int klucz;
    std::string mag, po, komunikat;
  } cases[] = {
      {"consignment sale from the main warehouse", &komis, 0, "1", "K", "Zmieniam mag z 1 na K"},
      {"margin-scheme sale", &marza, 0, "2", "K", "Zmieniam mag z 2 na K"},
      {"consignment sale already in one", &komis, 0, "L", "L", ""},
      {"other sale from a consignment warehouse", &fv, 0, "L", "1", "Zmieniam mag z L na 1"},
      {"other sale elsewhere", &fv, 0, "2", "2", ""},
      {"a correction keeps its warehouse", &komis, 2, "1", "1", ""},
      {"a purchase keeps its warehouse", &pz, 0, "1", "1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mag = c.mag;
    EXPECT_EQ(MAGAZYN_LINII(*c.typ, c.klucz, mag), c.komunikat);
    EXPECT_EQ(mag, c.po);
  }
  // Without consignment warehouses nothing moves.
  for (const char* lista : {"", "K0"}) {
    // With the list "" or "K0", neither the move nor the refusal happens.
    J_MAG_KOMI = lista;
    std::string mag = "1";
    EXPECT_EQ(MAGAZYN_LINII(komis, 0, mag), "");
    EXPECT_EQ(mag, "1");
    EXPECT_EQ(ODMOWA_KOMISU(komis, 0, "1"), "");
  }
}

// The refusal mirrors the move. A consignment type outside the list is told the list, a plain sale
// may not use K, and klucz 2 is never refused.
TEST_F(Komis, LinesInTheWrongWarehouseAreRefused) {
  const TypDowodu komis = typ_("R", "S", "KOMIS"), fv = typ_("R", "S", "FAKTURA");
  EXPECT_EQ(ODMOWA_KOMISU(komis, 0, "1"), "KOMIS ma KL magazyn");
  EXPECT_EQ(ODMOWA_KOMISU(komis, 0, "L"), "");
  EXPECT_EQ(ODMOWA_KOMISU(fv, 0, "K"), "K - jest magazynem KOMISU");
  EXPECT_EQ(ODMOWA_KOMISU(fv, 0, "1"), "");
  EXPECT_EQ(ODMOWA_KOMISU(fv, 2, "K"), "");
}

// Issues and transfers round a fractional SZT quantity, 2.6 → 3, 2.4 → 2 and 1.5 → 2, and return a
// message. A receipt keeps 2.5 but warns. The K kind, whole quantities, other units and calls
// without the marker stay as typed. "KG " is padded to three characters like a stored unit.
TEST(PiecesQuantity, WholeOnIssuesToldOnReceiptsFreeOnCorrections) {
  const TypDowodu fv = typ_("R", "S"), mm = typ_("M", "D"), pz = typ_("P", "Z"), ks = typ_("K", "S");
  const struct {
    const char* name;
    const TypDowodu* typ;
    std::string jm;
    double q;
    bool marker;
    double ilosc;
    std::string komunikat;
  } cases[] = {
      {"issue rounded", &fv, "SZT", 2.6, true, 3, "Zmieniam ilosc, bo JM=SZT"},
      {"issue rounded down", &fv, "SZT", 2.4, true, 2, "Zmieniam ilosc, bo JM=SZT"},
      {"transfer rounded", &mm, "SZT", 1.5, true, 2, "Zmieniam ilosc, bo JM=SZT"},
      {"receipt kept and told", &pz, "SZT", 2.5, true, 2.5, "No jak? Jednostką miary jest SZT"_cp},
      {"correction free", &ks, "SZT", -2.5, true, -2.5, ""},
      {"whole quantity", &fv, "SZT", 4, true, 4, ""},
      {"other unit", &fv, "KG ", 2.6, true, 2.6, ""},
      {"without the marker", &fv, "SZT", 2.6, false, 2.6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IloscWedlugJm w = ILOSC_WEDLUG_JM(*c.typ, c.jm, c.q, c.marker);
    EXPECT_DOUBLE_EQ(w.ilosc, c.ilosc);
    EXPECT_EQ(w.komunikat, c.komunikat);
  }
}

using PackBarcodeTest = TradeTest;

// as_zb maps the scanned KOD13DISP to the goods' KOD13 and ILOSC, the pieces in one pack.
TEST_F(PackBarcodeTest, PackCodeGivesTheGoodsBarcodeAndThePackQuantity) {
  // Without the table no code is a pack.
  auto brak = KOD_ZBIORCZY("5900000000017");
  ASSERT_TRUE(brak.ok());
  EXPECT_FALSE(brak->has_value());

  utworz("as_zb", "");
  auto a = xbase::WorkArea::open(sys::resolve("as_zb.dbf").string(), "as_zb", {.exclusive = true});
  ASSERT_TRUE(a.ok());
  for (const auto& [disp, kod, q] : {std::tuple{"5900000000017", "5900000000024", "12"},
                                     std::tuple{"5900000000031", "5900000000048", "6"}}) {
    xbase::Record r = (*a)->blank_record();
    ASSERT_TRUE(r.put_str("KOD13DISP", disp).ok());
    ASSERT_TRUE(r.put_str("KOD13", kod).ok());
    ASSERT_TRUE(r.put_str("MAG", "1").ok());
    ASSERT_TRUE(r.put_str("INDEKS", "A").ok());
    ASSERT_TRUE(r.put_str("ILOSC", q).ok());
    ASSERT_TRUE(*(*a)->try_append(r));
  }
  ASSERT_TRUE((*a)->close().ok());

  // The padded code still finds its pack, so input is trimmed. Only KOD13DISP is searched, so the
  // goods' own code finds nothing, and neither does an empty code.
  const struct {
    const char* kod;
    const char* kod13;  // "" when no pack has the code
    double ilosc;
  } cases[] = {
      {"5900000000031", "5900000000048", 6},
      {" 5900000000017 ", "5900000000024", 12},
      {"5900000000024", "", 0},  // the goods' own code is no pack code
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kod);
    const auto k = KOD_ZBIORCZY(c.kod);
    ASSERT_TRUE(k.ok());
    ASSERT_EQ(k->has_value(), *c.kod13 != '\0');
    if (!k->has_value()) continue;
    EXPECT_EQ((*k)->kod13, c.kod13);
    EXPECT_DOUBLE_EQ((*k)->ilosc, c.ilosc);
  }
}

}  // namespace
}  // namespace velt::trade::testing

namespace velt::trade::testing {
namespace {

// Sale issues are cut to whole packs of op: 30 of 12 becomes 24, below one pack gives 0 and a
// refusal, and 36 stands. 0.9 of 0.3 must leave no floating remainder. The R/D kind, receipts, op
// 0 and cale false are untouched.
TEST(WholePacks, IssuesGoInWholePacksOfTheCard) {
  const TypDowodu fv = typ_("R", "S"), wz_wewn = typ_("R", "D"), pz = typ_("P", "Z");
  const struct {
    const TypDowodu* typ;
    double op, q;
    bool cale;
    double ilosc;
    const char* komunikat;
  } cases[] = {
      {&fv, 12, 30, true, 24, "ZMIENILEM ILOSC"},
      {&fv, 12, 10, true, 0, "TO NIE JEST DETAL"},
      {&fv, 12, 36, true, 36, ""},
      {&fv, 0.3, 0.9, true, 0.9, ""},  // 90 / 30: no float remainder
      {&fv, 12, 30, false, 30, ""},     // switched off
      {&wz_wewn, 12, 30, true, 30, ""},  // internal issues are not cut
      {&pz, 12, 30, true, 30, ""},
      {&fv, 0, 30, true, 30, ""},       // no pack size
  };
  for (const auto& c : cases) {
    const IloscWedlugJm w = CALE_OPAKOWANIA(*c.typ, c.op, c.q, c.cale);
    EXPECT_DOUBLE_EQ(w.ilosc, c.ilosc) << c.op << " " << c.q;
    EXPECT_EQ(w.komunikat, c.komunikat) << c.op << " " << c.q;
  }
}

}  // namespace
}  // namespace velt::trade::testing

namespace velt::trade::testing {
namespace {

// Quantities of a new sale changed by an operator who may not correct
// lines, and the quantity 0 left by a scanner operator.
TEST(QuantityLocks, WhatAnOperatorWhoMayNotCorrectLinesMayNotDo) {
  // fv and sd differ only in rd; J_SD is set to "SD " for the test and restored at the end.
  TypDowodu fv = typ_("R", "S"), sd = typ_("R", "S"), pz = typ_("P", "Z");
  fv.rd = "FV ";
  sd.rd = "SD ";
  const std::string sd_ = J_SD;
  J_SD = "SD ";
  const struct {
    const TypDowodu* typ;
    int klucz;
    const char* odbiorca;
    int droga;
    double stara, nowa;
    bool moze;
    const char* komunikat;
  } cases[] = {
      {&sd, 0, "", 1, 5, 3, false, "1. Blokada kombinacji przy SD"},
      {&sd, 0, "", 4, 5, 0, false, "4. Blokada kombinacji przy SD"},
      {&fv, 0, "WZ 12", 2, 5, 4, false, "2. Blokada kombinacji przy WZ"},
      {&sd, 0, "", 3, -2, 1, false, "3. Blokada kombinacji przy SD"},  // a return changed
      {&sd, 0, "", 1, 5, 7, false, ""},                                  // raised: stands
      {&sd, 0, "", 1, 5, 3, true, ""},                                   // may correct
      {&sd, 2, "", 1, 5, 3, false, ""},                                  // a correction
      {&pz, 0, "", 1, 5, 3, false, ""},                                  // not a sale
  };
  // The message starts with droga. A block needs klucz 0, a sale, moze false, and either an SD
  // document or a "WZ" reference. It also needs the quantity lowered, or a negative quantity
  // changed.
  for (const auto& c : cases) {
    EXPECT_EQ(BLOKADA_KOMBINACJI(*c.typ, c.klucz, c.odbiorca, c.droga, c.stara, c.nowa, c.moze),
              c.komunikat)
        << c.typ->rd << " " << c.stara << "->" << c.nowa;
  }
  // A zero kept by a scanner operator is refused on SD, and on a "WZ" issue, whose message ends in
  // a space. "WZ-" as the fourth argument passes, as do a plain invoice, a non-scanner and
  // quantity 1.
  EXPECT_EQ(BLOKADA_ZERA(sd, 0, "", "A", 0, false, true), "0. Blokada kombinacji przy SD");
  EXPECT_EQ(BLOKADA_ZERA(fv, 0, "WZ 3", "A", 0, false, true), "0. Blokada kombinacji przy WZ ");
  EXPECT_EQ(BLOKADA_ZERA(fv, 0, "WZ 3", "WZ-", 0, false, true), "");
  EXPECT_EQ(BLOKADA_ZERA(fv, 0, "", "A", 0, false, true), "");    // an invoice may keep 0
  EXPECT_EQ(BLOKADA_ZERA(sd, 0, "", "A", 0, false, false), "");   // not a scanner operator
  EXPECT_EQ(BLOKADA_ZERA(sd, 0, "", "A", 1, false, true), "");
  J_SD = sd_;
}

// A stock-taking takes the counted quantity, "[-]" the reversed one; the
// field shows the stored quantity back the same way.
TEST(TypedQuantities, StockTakingAndReversedSign) {
  TypDowodu so = typ_("R", "D"), minus = typ_("P", "D", "PRZYJECIE [-]"), fv = typ_("R", "S");
  so.rd = "SO ";
  const struct {
    const TypDowodu* typ;
    int klucz;
    double wpis, dostepne, ilosc;
  } cases[] = {
      {&so, 0, 7, 10, 3},   // 10 free, 7 counted: 3 short
      {&so, 0, 12, 10, -2}, // 2 more than the books
      {&so, 2, 7, 10, 7},   // a correction takes the quantity as typed
      {&minus, 0, 4, 0, -4},
      {&fv, 0, 4, 10, 4},
  };
  // Stock-taking stores free minus counted: 10 − 7 = 3 and 10 − 12 = −2. "[-]" negates.
  // WPIS_Z_ILOSCI must turn each case back into what was typed.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ILOSC_Z_WPISU(*c.typ, c.klucz, c.wpis, c.dostepne), c.ilosc) << c.typ->rd;
    EXPECT_DOUBLE_EQ(WPIS_Z_ILOSCI(*c.typ, c.klucz, c.ilosc, c.dostepne), c.wpis) << c.typ->rd;
  }
}

// " HANDEL " needs the scanner flag, while " SKLEP " scans by piece without it. The sixth flag, a
// non-SZT unit, "[Z]", a quantity already set and rd "PW-" each stop it. J_NAZWA is restored.
TEST(ScanByPiece, OnePiecePerScanForScannerOperatorsAndShops) {
  TypDowodu sd = typ_("R", "S"), przes = typ_("R", "D");
  przes.rd = "PW-";
  const std::string nazwa = J_NAZWA;
  J_NAZWA = " HANDEL ";
  EXPECT_TRUE(SKAN_PO_SZTUCE(sd, "", "SZT", 0, true, false));
  EXPECT_FALSE(SKAN_PO_SZTUCE(sd, "", "SZT", 0, false, false));  // neither scanner nor shop
  EXPECT_FALSE(SKAN_PO_SZTUCE(sd, "", "SZT", 0, true, true));    // Alt-I
  EXPECT_FALSE(SKAN_PO_SZTUCE(sd, "", "KG ", 0, true, false));
  EXPECT_FALSE(SKAN_PO_SZTUCE(sd, "[Z]", "SZT", 0, true, false));
  EXPECT_FALSE(SKAN_PO_SZTUCE(sd, "", "SZT", 2, true, false));   // the line has its quantity
  EXPECT_FALSE(SKAN_PO_SZTUCE(przes, "", "SZT", 0, true, false));
  J_NAZWA = " SKLEP ";
  EXPECT_TRUE(SKAN_PO_SZTUCE(sd, "", "SZT", 0, false, false));
  J_NAZWA = nazwa;
}

// The index is the name's first five characters, blank-padded, plus three digits one above the
// highest numeric suffix, so "KOWALXYZ" is skipped. 999 in use or a blank name gives "".
TEST(ConsignmentIndex, SupplierPrefixAndTheNextNumber) {
  EXPECT_EQ(INDEKS_KOMISU("KOWALSKI", {}), "KOWAL001");
  EXPECT_EQ(INDEKS_KOMISU("KOWALSKI", {"KOWAL001", "KOWAL007", "KOWALXYZ"}), "KOWAL008");
  EXPECT_EQ(INDEKS_KOMISU("ABC", {"ABC  041"}), "ABC  042");
  EXPECT_EQ(INDEKS_KOMISU("KOWALSKI", {"KOWAL999"}), "");
  EXPECT_EQ(INDEKS_KOMISU("   ", {}), "");
}

}  // namespace
}  // namespace velt::trade::testing
