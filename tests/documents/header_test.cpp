// The document header: the defaults of an empty header, the date and
// tax-number checks, and the net/gross type change of typed lines.
#include <optional>

#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "registers/contractors.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

TEST_F(DocsTest, EmptyHeaderDefaults) {
  struct Case {
    Date today;
    std::string j_spz, arc_rd;
    std::string data, spz;
    double tez;
  };
  const std::vector<Case> cases = {
      {Date::from_ymd(2024, 6, 10), "P", "", "10.06.2024", "P", 14},
      {Date::from_ymd(2024, 7, 3), "G", "", "30.06.2024", "G", 0},    // after the period
      {Date::from_ymd(2024, 5, 20), "X", "", "01.06.2024", "T", 15},  // before it; unknown letter
      {Date::from_ymd(2024, 6, 10), "G", "PZ ", "10.06.2024", "P", 14},  // purchase
  };
  open();
  for (const Case& c : cases) {
    Date::set_today(c.today);
    J_SPZ = c.j_spz;
    rights::ARC_RD = PADR(c.arc_rd, 3);
    ASSERT_TRUE(PUSTY_NAG());
    EXPECT_EQ(M_DATA.to_text(), c.data) << c.j_spz << c.arc_rd;
    EXPECT_EQ(M_SPZ, c.spz) << c.j_spz << c.arc_rd;
    EXPECT_EQ(M_TEZ, c.tez) << c.j_spz << c.arc_rd;
    EXPECT_EQ(M_TERMIN, M_DATA + static_cast<int>(c.tez));
  }
}

TEST_F(DocsTest, YesterdayNeedsRight14) {
  open();
  M_RD = "FV ";
  for (const bool right14 : {false, true}) {
    rec_->messages().clear();
    rights::M_PRAWA[13] = right14 ? 'T' : 'N';
    M_DATA = Date::from_ymd(2024, 6, 9);
    EXPECT_EQ(SPR_DATA(), right14);
    EXPECT_TRUE(saw("POMYLONO DATE ! Dzisiaj jest 10.06.2024"));
    EXPECT_EQ(saw("NIE MASZ PRAWA !!!!"), !right14);
  }
}

// A date outside the period is refused; only a purchase keeps it as the
// supplier's invoice date.
TEST_F(DocsTest, OutOfPeriodDateKeptOnlyOnPurchases) {
  open();
  for (const char* rd : {"PZ ", "FV "}) {
    rec_->messages().clear();
    M_RD = rd;
    M_DATA_FA = Date();
    M_DATA = Date::from_ymd(2024, 5, 15);
    EXPECT_FALSE(SPR_DATA());
    EXPECT_EQ(M_DATA.to_text(), "10.06.2024") << rd;
    EXPECT_TRUE(saw("BIEZACYM MIESIACEM JEST")) << rd;
    EXPECT_EQ(M_DATA_FA.to_text(), std::string(rd) == "PZ " ? "15.05.2024" : "  .  .    ") << rd;
  }
}

TEST_F(DocsTest, TaxNumberRulesOfSaleInvoices) {
  struct Case {
    std::string rd, nip;
    bool accepted;
    std::string message;  // "" none
  };
  const std::vector<Case> cases = {
      {"FV ", "", false, "Wpisz NIP !"},
      {"FK ", "", true, "Wpisz NIP !"},  // "[FISK]": a warning
      {"FP ", "", true, ""},             // "PUSTYNIP": no message
      {"FV ", "123456789", true, "Niepoprawny NIP !"},
      {"FV ", "526-025-09-95", true, ""},
  };
  open();
  for (const Case& c : cases) {
    rec_->messages().clear();
    M_RD = c.rd;
    M_NB = "N";
    registers::M_NIP_KRAJ = "  ";
    registers::M_REGON = PADR(c.nip, 13);
    EXPECT_EQ(VAT_REGON(), c.accepted) << c.rd << c.nip;
    if (c.message.empty()) {
      EXPECT_FALSE(saw("NIP")) << c.rd << c.nip;
    } else {
      EXPECT_TRUE(saw(c.message)) << c.rd << c.nip;
    }
  }
}

// Changing a net type with typed lines to a gross one converts every line.
TEST_F(DocsTest, NetToGrossTypeChangeConvertsLines) {
  open();
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_NE(dd, nullptr);
  for (const auto& [lp, q, cena] :
       std::vector<std::tuple<std::string, double, double>>{{"  1", 10, 10.00}, {"  2", 3, 0.33}}) {
    ASSERT_TRUE(dd->try_append_blank().ok());
    ASSERT_TRUE(dd->put_str("LP", lp).ok());
    ASSERT_TRUE(dd->put_str("MAG", "1").ok());
    ASSERT_TRUE(dd->put_str("INDEKS", "A1").ok());
    ASSERT_TRUE(dd->put_str("RD", "FV ").ok());
    ASSERT_TRUE(dd->put_str("NB", "N").ok());
    ASSERT_TRUE(dd->put_str("PODATEK0", "23").ok());
    ASSERT_TRUE(dd->put_num("ILOSC", q).ok());
    ASSERT_TRUE(dd->put_num("CENA", cena).ok());
  }
  KLUCZ = 0;
  M_RD = "FV ";
  M_NB = "N";
  ASSERT_TRUE(SPR_RD());
  M_RD = "FB ";
  ASSERT_TRUE(SPR_RD());
  EXPECT_EQ(M_NB, "B");
  EXPECT_EQ(M_NRD, "       1");  // the new type's next number
  struct Want {
    double cena, wartosc, podatek, brutto;
  };
  const std::vector<Want> want = {{12.30, 123.00, 23.00, 123.00}, {0.41, 1.23, 0.23, 1.23}};
  ASSERT_TRUE(dd->go_top().ok());
  for (const Want& w : want) {
    ASSERT_FALSE(dd->eof());
    EXPECT_EQ(dd->str("RD"), "FB ");
    EXPECT_EQ(dd->str("NB"), "B");
    EXPECT_DOUBLE_EQ(dd->num("CENA"), w.cena);
    EXPECT_DOUBLE_EQ(dd->num("WARTOSC"), w.wartosc);
    EXPECT_DOUBLE_EQ(dd->num("BRUTTO"), w.brutto);
    EXPECT_DOUBLE_EQ(dd->num("PODATEK"), w.podatek);
    ASSERT_TRUE(dd->skip(1).ok());
  }
}

// A type of the same basis changed over typed lines: the lines take the
// new type and number, their prices stay.
TEST_F(DocsTest, SameBasisTypeChangeRenumbersLines) {
  open();
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_NE(dd, nullptr);
  ASSERT_TRUE(dd->try_append_blank().ok());
  for (const auto& [f, v] : std::vector<std::pair<std::string, std::string>>{
           {"LP", "  1"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"RD", "FV "}, {"NRD", "       8"},
           {"R_P", "R"}, {"S_Z", "S"}, {"NB", "N"}, {"PODATEK0", "23"}})
    ASSERT_TRUE(dd->put_str(f, v).ok()) << f;
  ASSERT_TRUE(dd->put_num("ILOSC", 2).ok());
  ASSERT_TRUE(dd->put_num("CENA", 10).ok());
  KLUCZ = 0;
  M_RD = "FK ";
  M_NB = "N";
  ASSERT_TRUE(SPR_RD());
  EXPECT_EQ(M_NRD, "       1");
  ASSERT_TRUE(dd->go_top().ok());
  EXPECT_EQ(dd->str("RD"), "FK ");
  EXPECT_EQ(dd->str("NRD"), "       1");
  EXPECT_DOUBLE_EQ(dd->num("CENA"), 10);
  EXPECT_DOUBLE_EQ(dd->num("WARTOSC"), 20);
}

TEST_F(DocsTest, UnknownPartnerCodeOffersTheCard) {
  open();
  M_RD = "FV ";
  M_ODB = "NIEMA123";
  steps({{'N'}});
  EXPECT_FALSE(SPR_ODB());
  EXPECT_TRUE(saw("BRAK KONTRAHENTA O PODANYM KODZIE"));
  EXPECT_EQ(M_ODB, std::string(8, ' '));
}

TEST_F(DocsTest, DuplicateSupplierInvoiceAsksToContinue) {
  append("24\\06\\dowod", {{"RD", "PZ "},
                           {"NRD", "       4"},
                           {"ODB", "DOST1   "},
                           {"DATA", "20240603"},
                           {"ODBIORCA", "FV 12/2024      A B"}});
  append("24\\06\\zd", {{"ODB", "DOST1"}, {"NODB", "DOSTAWCA"}});
  open();
  EXPECT_EQ(KLUCZ_UWAG("FV 12/2024       A B"), "FV 12/2024     AB");
  KLUCZ = 0;
  M_RD = "PZ ";
  M_ODB = "DOST1   ";
  // Blanks after position 15 do not make it another invoice.
  M_ODBIORCA = PADR("FV 12/2024     AB", 150);
  steps({{'N'}});
  EXPECT_FALSE(DUPLIKAT_ZAKUPU());
  EXPECT_TRUE(saw("z dnia 03.06.2024 ma nr: FV 12/2024"))
      << ::testing::PrintToString(rec_->messages());
  M_ODBIORCA = PADR("FV 13/2024", 150);
  EXPECT_TRUE(DUPLIKAT_ZAKUPU());
}

// A short code, or one typed with leading blanks, opens the partner picker
// on the nearest card; Esc leaves the header without a partner.
TEST_F(DocsTest, ShortPartnerCodeOpensThePicker) {
  struct Case {
    std::string typed;
    bool picker;
  };
  for (const Case& c : std::vector<Case>{{"OD", true},
                                         {"ODB1", true},  // four characters: J_LEN_P
                                         {" ODB1", true},
                                         {"ODB12", false},
                                         {"", false}}) {
    EXPECT_EQ(KOD_DO_WYBORU(PADR(c.typed, 8)), c.picker) << c.typed;
  }
  append("24\\06\\zo", {{"ODB", "ODA9"}, {"NODB", "INNA FIRMA"}});
  open();
  M_RD = "FV ";
  TYP_ODSWIEZ();
  // From "ODB" the nearest card is ODB1; Enter takes it.
  steps({{ENTER}});
  EXPECT_EQ(ZO_HELP("ODB"), "ODB1    ");
  // Esc in the picker: no partner, and the remark of a header without a
  // name goes too.
  M_ODB = "OD      ";
  registers::M_NODB = std::string(50, ' ');
  M_ODBIORCA = PADR("uwaga", 150);
  steps({{ESC}});
  EXPECT_TRUE(SPR_ODB());
  EXPECT_EQ(M_ODB, std::string(8, ' '));
  EXPECT_EQ(ALLTRIM(M_ODBIORCA), "");
}

// A type marked "[NRD]" called up by a number it does not have opens a new
// document with that number; another type says the document is missing.
TEST_F(DocsTest, MissingNumberOfNrdTypeStartsNewDocument) {
  append("24\\06\\slow", {{"RD", "PR "},
                          {"R_P", "R"},
                          {"S_Z", "S"},
                          {"KTO", "O"},
                          {"NB", "N"},
                          {"MAG", "2"},
                          {"NRD", "3"},
                          {"OPIS", "PARAGON RECZNY [NRD]"}});
  open();
  for (const char* rd : {"FV ", "PR "}) {
    rec_->messages().clear();
    KLUCZ = 1;
    DRUK_F = false;
    M_RD = rd;
    TYP_ODSWIEZ();
    M_MAG = "1";
    M_NRD = "      15";
    const bool nrd = std::string(rd) == "PR ";
    EXPECT_EQ(SPR_NRD(), nrd) << rd;
    EXPECT_EQ(saw("1. NIE MA TAKIEGO DOKUMENTU"), !nrd) << rd;
    EXPECT_EQ(KLUCZ, nrd ? 0 : 1) << rd;
    EXPECT_EQ(DRUK_F, nrd) << rd;
    EXPECT_EQ(M_NRD, "      15");
    EXPECT_EQ(M_MAG, nrd ? "2" : "1") << rd;
    ekran().clear_keys();
  }
}

// The rate of a currency on a date is the newest one dated on or before
// it; the currency default of a "[EUR]" sale without a rate is 4, or 1
// with "KURS_EUR.1".
TEST_F(DocsTest, CurrencyRatesAndTheEuroDefault) {
  append("24\\06\\slow", {{"RD", "FE "},
                          {"R_P", "R"},
                          {"S_Z", "S"},
                          {"KTO", "O"},
                          {"NB", "N"},
                          {"NRD", "0"},
                          {"OPIS", "FAKTURA [EUR]"}});
  open();
  M_RD = "FE ";
  TYP_ODSWIEZ();
  KLUCZ = 0;
  J_WAL = "   ";
  M_DATA = Date::from_ymd(2024, 6, 10);
  ASSERT_TRUE(WALUTA_DOMYSLNA());
  EXPECT_EQ(M_WALUTA, "EUR");
  EXPECT_EQ(M_WALUTA_X, "X");
  EXPECT_EQ(M_KURS, 4);
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("KURS_EUR.1"), "").ok());
  ASSERT_TRUE(WALUTA_DOMYSLNA());
  EXPECT_EQ(M_KURS, 1);

  create("wal", "wal");
  append("wal", {{"WALUTA", "EUR"}, {"DATA", "20240601"}, {"KURS", "4.3"}});
  append("wal", {{"WALUTA", "EUR"}, {"DATA", "20240611"}, {"KURS", "4.4"}});
  append("wal", {{"WALUTA", "EUR"}, {"DATA", "20240520"}, {"KURS", "4.2"}});
  append("wal", {{"WALUTA", "USD"}, {"DATA", "20240610"}, {"KURS", "3.9"}});
  struct Case {
    std::string waluta;
    Date data;
    std::optional<double> kurs;
  };
  for (const Case& c : std::vector<Case>{{"EUR", Date::from_ymd(2024, 6, 10), 4.3},
                                         {"EUR", Date::from_ymd(2024, 6, 11), 4.4},
                                         {"eur", Date::from_ymd(2024, 5, 31), 4.2},
                                         {"EUR", Date::from_ymd(2024, 5, 1), std::nullopt},
                                         {"GBP", Date::from_ymd(2024, 6, 10), std::nullopt}}) {
    const Result<std::optional<double>> k = KURS_WALUTY(c.waluta, c.data);
    ASSERT_TRUE(k.ok());
    EXPECT_EQ(*k, c.kurs) << c.waluta << c.data.to_text();
  }
  ASSERT_TRUE(WALUTA_DOMYSLNA());
  EXPECT_EQ(M_KURS, 4.3);
  EXPECT_EQ(J_WAL, "EUR");
  // A purchase's currency must have a rate; zloty is none.
  M_KURS = 0;
  M_WALUTA = "GBP";
  EXPECT_FALSE(SPR_WALUTA());
  EXPECT_TRUE(saw("Brak kursu waluty GBP"));
  M_WALUTA = "usd";
  EXPECT_TRUE(SPR_WALUTA());
  EXPECT_EQ(M_KURS, 3.9);
  M_WALUTA = "PLN";
  EXPECT_TRUE(SPR_WALUTA());
  EXPECT_EQ(M_WALUTA_X, " ");
  EXPECT_EQ(M_KURS, 0);
}

}  // namespace
}  // namespace velt::documents::testing

namespace velt::documents::testing {
namespace {

// The due date typed instead of the term gives the term; one before the
// document's date or more than 999 days away is refused.
TEST_F(DocsTest, DueDateGivesTheTerm) {
  struct Case {
    std::string spz;
    Date termin;
    bool ok;
    double tez;
  };
  const Date d = Date::from_ymd(2024, 6, 10);
  const std::vector<Case> cases = {
      {"P", d + 21, true, 21},   {"T", d, true, 0},      {"P", d - 1, false, 5},
      {"P", d + 1000, false, 5}, {"G", d + 7, true, 0}, {"P", Date(), true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spz + " " + c.termin.to_text());
    M_DATA = d;
    M_SPZ = c.spz;
    M_TEZ = 5;
    M_TERMIN = c.termin;
    EXPECT_EQ(SPR_TERMIN(), c.ok);
    EXPECT_EQ(M_TEZ, c.tez);
    if (c.ok) {
      EXPECT_EQ(M_TERMIN, d + static_cast<int>(c.tez));
    }
  }
}

// Row 24 of the line browser: the keys by mode, type and payment; a
// purchase paid in cash offers its cash payment slip.
TEST_F(DocsTest, LineBrowserKeysOnRow24) {
  open();
  struct Case {
    int klucz;
    const char* rd;
    const char* spz;
    std::string wiersz;
  };
  const std::string popraw =
      "F1-Pomoc    F2-Rabat    F4-Edycja nag\x9Cowka   F5-DRUK                 Esc-Wyjscie";
  const std::string pokaz =
      "F1-Pomoc    F2-Rabat                         F5-DRUK                 Esc-Wyjscie";
  const std::string zakup =
      "F1-Pomoc   F3-Druk KW   F4-Edycja nag\x9Cowka   F5-DRUK                 Esc-Wyjscie";
  const std::string zakup_p =
      "F1-Pomoc                F4-Edycja nag\x9Cowka   F5-DRUK                 Esc-Wyjscie";
  const std::vector<Case> cases = {
      {2, "FV ", "P", popraw},
      {1, "FV ", "P", pokaz},
      {0, "PZ ", "G", zakup},
      {2, "PZ ", "G", zakup},
      {0, "PZ ", "P", zakup_p},
  };
  for (const Case& c : cases) {
    KLUCZ = c.klucz;
    M_RD = c.rd;
    M_SPZ = c.spz;
    TYP_ODSWIEZ();
    LEGENDA_POZYCJI();
    EXPECT_EQ(TRIM(row(24)), c.wiersz) << c.klucz << c.rd << c.spz;
  }
}

}  // namespace
}  // namespace velt::documents::testing
