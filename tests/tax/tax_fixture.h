/*
 * Builds on the trade fixture to give the tax register tests a prepared month. SetUp creates the
 * company table from the store layout, creates the zp and zf tables, and opens the three tables at
 * slots 1, 104 and 203. It then appends the company record and resets the global switches. miesiac
 * fills the month through the inherited helpers and this fixture's dok and lin, which append
 * headers to slot 6 and lines to slot 5. A test calls SetUp, then miesiac, then passes its
 * printing code to wydruk and the captured text to golden.
 */
#pragma once
// Fixture of the register tests: the trade fixture's month 24\05 with the
// company record, and a month of sales, receipts and purchases that reaches
// every line value rule and every rate bucket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/params.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "print/strumien.h"
#include "store/close.h"
#include "trade/trade_fixture.h"

namespace velt::tax::testing {

namespace fs = std::filesystem;
using trade::testing::dopisz;
using trade::testing::Pola;
using trade::testing::utworz;

// A file that read_file cannot supply comes back as an empty string, so a missing golden file
// compares as empty text instead of stopping the test.
inline std::string czytaj(const fs::path& p) {
  auto t = sys::read_file(p);
  return t ? *t : std::string();
}

class TaxTest : public trade::testing::TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    // The company record beside the month's tables.
    {
      // This predicate answers false for every name that layout asks about.
      const auto none = [](std::string_view) { return false; };
      std::vector<xbase::FieldSpec> fields;
      // DbfFile::create takes xbase field specs, so each store field is copied over by name, type,
      // length and decimals.
      for (const store::FieldSpec& f : store::layout("firma", none).fields) {
        fields.push_back({f.name, f.type, f.len, f.dec});
      }
      // ASSERT inside SetUp returns from SetUp on failure, so no table is opened or filled after a
      // failed create.
      ASSERT_TRUE(xbase::DbfFile::create(sys::resolve("firma.dbf").string(), fields).ok());
    }
    utworz("zp");
    utworz("zf");
    // Slot 1 must hold firma before the dopisz(1, ...) below appends the company record to it; the
    // key is streamed into the message to name the table that failed.
    for (auto [slot, key] : {std::pair{1, "firma"}, {104, "zp"}, {203, "zf"}}) {
      ASSERT_TRUE(store::open_table(slot, key, false, 1)) << key;
    }
    dopisz(1, {{"NODB", "HURTOWNIA TEST"}, {"UODB", "POLNA 1"}, {"MODB", "WARSZAWA"},
               {"BMR", "05.24"}});
    // These globals are set again in every SetUp, so each test starts from the same switches
    // whatever an earlier test changed.
    J_REJ_NETT = "N";
    J_BOGATY_R = "T";
    J_FV_SYMBO = "    ";
    J_SD = "SD ";
    store::M_RD_POMIN = "";
    rights::M_DRUKARKA = "EPSON";
  }

  // The fixture month: every rule and bucket.
  void miesiac() {
    // The descriptions carry WEWN and ODWROTNE, the words the value rules look for in a type's
    // description, as the WartoscFe cases show.
    typ("FE ", 1, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "FAKTURA EXPORT"}});
    typ("SD ", 3, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "B"}, {"OPIS", "PARAGON"}});
    typ("RU ", 1, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "B"}, {"OPIS", "%RACHUNEK%"}});
    typ("PW ", 1, {{"R_P", "P"}, {"S_Z", "Z"}, {"KTO", "D"}, {"OPIS", "FAKTURA WEWN"}});
    typ("PO ", 1, {{"R_P", "P"}, {"S_Z", "Z"}, {"KTO", "D"}, {"OPIS", "IMPORT ODWROTNE"}});
    trade::testing::TradeTest::kontrahent(3, "ODB1", {{"NODB", "ODBIORCA PIERWSZY"},
                                                      {"MODB", "WARSZAWA"}, {"UODB", "LIPOWA 2"},
                                                      {"REGON", "5250000001"}});
    trade::testing::TradeTest::kontrahent(3, "ODB2", {{"NODB", "ODBIORCA DRUGI"}, {"MODB", "RADOM"},
                                                      {"REGON", "7960000002"}});
    trade::testing::TradeTest::kontrahent(103, "DOST1", {{"NODB", "DOSTAWCA JEDEN"},
                                                         {"MODB", "LODZ"}, {"REGON", "7250000003"}});
    // lin gives " 8" lines the index T08 and every other line T23, so these two cards cover all
    // lines.
    karta("1", "T23", 100, 50);
    karta("1", "T08", 100, 20, {{"PODATEK0", " 8"}, {"GR_TOW", "06"}});

    // Sales of 20 May: a net invoice (A, B), a gross one (A, D, C).
    dok("FV ", 1, "20240520", "RS", "ODB1", {{"SPZ", "P"}, {"TEZ", "14"}});
    // FV 1 is net: 100 + 23 goes to bucket A and 50 + 4 at " 8" goes to bucket B.
    lin("FV ", 1, "20240520", "RS", "ODB1", "N", "23", 100, 23);
    lin("FV ", 1, "20240520", "RS", "ODB1", "N", " 8", 50, 4);
    dok("FV ", 2, "20240520", "RS", "ODB2", {{"SPZ", "G"}, {"JPK_XX", "T T"}, {"TYP_DOK", "FP"}});
    // On a gross line the net is value minus VAT: 123 − 23 = 100 in A, 105 − 5 = 100 in D (" 5" in
    // 2024), and 107 − 7 = 100 in C (" 7" from 2011).
    lin("FV ", 2, "20240520", "RS", "ODB2", "B", "23", 123, 23);
    lin("FV ", 2, "20240520", "RS", "ODB2", "B", " 5", 105, 5);
    lin("FV ", 2, "20240520", "RS", "ODB2", "B", " 7", 107, 7);
    // FV 3 is missing from the lines: its header has none.
    dok("FV ", 3, "20240520", "RS", "ODB1");
    // Exempt, zero and NP sales.
    dok("FV ", 4, "20240520", "RS", "ODB1", {{"SPZ", "P"}, {"TEZ", "7"}});
    // One line each for the ZW, Zero and NP buckets.
    lin("FV ", 4, "20240520", "RS", "ODB1", "N", "ZW", 50, 0);
    lin("FV ", 4, "20240520", "RS", "ODB1", "N", " 0", 30, 0);
    lin("FV ", 4, "20240520", "RS", "ODB1", "N", "NP", 20, 0);
    // Three receipts of 10.00 with 1.86 VAT each: the fiscal printer has 5.61.
    for (int n = 1; n <= 3; ++n) {
      dok("SD ", n, "20240520", "RS", "", {{"SPZ", "G"}});
      // Receipt 1 has a blank basis, which KWOTY_LINII counts as net. The other two are gross, so
      // the day mixes both bases.
      lin("SD ", n, "20240520", "RS", "", n == 1 ? " " : "B", "23", 10, 1.86);
    }
    // 21 May: a sale at 12 % (bucket C), a currency sale, a bill.
    dok("FV ", 5, "20240521", "RS", "ODB2", {{"SPZ", "T"}, {"TEZ", "3"}});
    // " 12" falls into bucket C in 2024.
    lin("FV ", 5, "20240521", "RS", "ODB2", "N", "12", 100, 12);
    // At KURS 4.3 the currency-sale rule turns a 100/23 line into 430 and 98.90 in the WartoscFe
    // cases.
    dok("FE ", 1, "20240521", "RS", "ODB2",
        {{"WALUTA", "EUR"}, {"KURS", "4.3"}, {"NETTO", "100"}, {"VAT", "23"}, {"SPZ", "P"}});
    lin("FE ", 1, "20240521", "RS", "ODB2", "N", "23", 100, 23);
    dok("RU ", 1, "20240521", "RS", "ODB1", {{"NETTO", "100"}, {"VAT", "23"}, {"SPZ", "G"}});
    lin("RU ", 1, "20240521", "RS", "ODB1", "B", "23", 123, 23);

    // Purchases: an invoice, a 50/50 one, a 50/50 one lifted by 100/100, a
    // delivery note, an internal invoice and a reverse charge in EUR.
    dok("PZ ", 1, "20240520", "PZ", "DOST1", {{"ODBIORCA", "FV 123/05 DOSTAWA"}, {"SPZ", "P"}, {"TEZ", "30"}, {"RESZTA", "0.01"}});
    lin("PZ ", 1, "20240520", "PZ", "DOST1", "N", "23", 100, 23);
    lin("PZ ", 1, "20240520", "PZ", "DOST1", "N", "ZW", 10, 0);
    // The blanks around 50/50 are needed because the word is matched as " 50/50 ". Half of the 23
    // VAT, 11.50, then moves into the value, which becomes 111.50.
    dok("PZ ", 2, "20240520", "PZ", "DOST1", {{"ODBIORCA", "FV/2024/000123/ODDZ1  50/50 "}, {"SPZ", "P"}});
    lin("PZ ", 2, "20240520", "PZ", "DOST1", "N", "23", 100, 23);
    // " 100/100 " cancels the 50/50 mark, so this line stays at 100 and 23.
    dok("PZ ", 3, "20240521", "PZ", "DOST1", {{"ODBIORCA", "FV 8/05  50/50  100/100 "}, {"SPZ", "G"}});
    lin("PZ ", 3, "20240521", "PZ", "DOST1", "N", "23", 100, 23);
    dok("PZ ", 4, "20240521", "PZ", "DOST1", {{"ODBIORCA", "WZ 5/05"}, {"SPZ", "P"}});
    lin("PZ ", 4, "20240521", "PZ", "DOST1", "N", " 8", 40, 3.2);
    // The internal-invoice type keeps the value of 200 and takes no VAT unless the RRR flag is
    // set.
    dok("PW ", 1, "20240521", "PZ", "DOST1", {{"ODBIORCA", "FW 1/05"}});
    lin("PW ", 1, "20240521", "PZ", "DOST1", "N", "23", 200, 46);
    dok("PO ", 1, "20240521", "PZ", "DOST1",
        {{"ODBIORCA", "INV 77"}, {"WALUTA", "EUR"}, {"KURS", "4.3"}, {"DOLAR", "20"}});
    // The reverse charge is priced from DOLAR_I 10 × ILOSC 2 = 20 EUR × 4.3 = 86, with VAT at 23 %
    // = 19.78. The stored VAT of 0 is not used.
    lin("PO ", 1, "20240521", "PZ", "DOST1", "N", "23", 86, 0, {{"DOLAR_I", "10"}, {"ILOSC", "2"}});
  }

  // R_P, S_Z, RD, NRD, DATA, ODB and KTO overwrite any value the caller passed in more; MAG is
  // only a default. rpsz needs two letters: the first goes to R_P, and a second letter Z gives KTO
  // "D", anything else "O".
  static void dok(const std::string& rd, long nr, const std::string& data, const std::string& rpsz,
                  const std::string& odb, Pola more = {}) {
    more["R_P"] = rpsz.substr(0, 1);
    more["S_Z"] = rpsz.substr(1, 1);
    more["RD"] = rd;
    more["NRD"] = PADL(std::to_string(nr), 8);
    more["DATA"] = data;
    more["ODB"] = odb;
    more["KTO"] = rpsz[1] == 'Z' ? "D" : "O";
    more.emplace("MAG", "1");
    dopisz(6, more);
  }
  // Key fields are set as in dok, and the amounts are stored through std::to_string, which gives
  // six decimals. ILOSC, CENA, CENA0, LP, NAZWA and INDEKS are defaults only, so the PO line's
  // ILOSC of 2 stands.
  static void lin(const std::string& rd, long nr, const std::string& data, const std::string& rpsz,
                  const std::string& odb, const std::string& nb, const std::string& vat,
                  double wartosc, double podatek, Pola more = {}) {
    more["R_P"] = rpsz.substr(0, 1);
    more["S_Z"] = rpsz.substr(1, 1);
    more["RD"] = rd;
    more["NRD"] = PADL(std::to_string(nr), 8);
    more["DATA"] = data;
    more["ODB"] = odb;
    more["KTO"] = rpsz[1] == 'Z' ? "D" : "O";
    more["NB"] = nb;
    more["PODATEK0"] = vat;
    more["WARTOSC"] = std::to_string(wartosc);
    more["PODATEK"] = std::to_string(podatek);
    more.emplace("MAG", "1");
    more.emplace("INDEKS", vat == " 8" ? "T08" : "T23");
    more.emplace("NAZWA", "TOWAR");
    more.emplace("ILOSC", "1");
    more.emplace("CENA", std::to_string(wartosc));
    more.emplace("CENA0", "50");
    more.emplace("LP", "  1");
    dopisz(5, more);
  }

  // The printout of `f` as written into the print file.
  static std::string wydruk(const std::function<void()>& f) {
    // EXPECT rather than ASSERT lets the file still be read and returned when opening or closing
    // fails; it is read only after CLOSEDRUK.
    EXPECT_TRUE(print::INITDRUK("rob\\wydruk01.prn").ok());
    f();
    EXPECT_TRUE(print::CLOSEDRUK().ok());
    return czytaj(sys::resolve("rob\\wydruk01.prn"));
  }
  static void golden(const std::string& name, const std::string& written) {
    const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "tax" / "golden" / name;
    // Any value of VELT_GOLDEN_WRITE, even an empty one, rewrites the golden file before the
    // comparison, which then matches by construction.
    if (std::getenv("VELT_GOLDEN_WRITE")) {
      fs::create_directories(p.parent_path());
      ASSERT_TRUE(sys::write_file_atomic(p, written).ok());
    }
    EXPECT_EQ(written, czytaj(p)) << name;
  }
};

}  // namespace velt::tax::testing
