#include "print/faktura.h"

#include <cstdio>

#include "core/slownie.h"
#include "core/textfile.h"
#include "print/pdf.h"
#include "print/strumien.h"
#include "print/wiersz.h"
#include "print_fixture.h"
#include "registers/contractors.h"
#include "trade/trade_fixture.h"

namespace velt::print {
namespace {

namespace fs = std::filesystem;
using velt::print::testing::czytaj;

// A fixed text as the printout writes it: Polish letters overstruck.
std::string N_(std::string_view utf8) { return NADPIS(operator""_cp(utf8.data(), utf8.size())); }

// The bytes of a print file as a hex dump, 16 a row, for failure messages.
std::string hex(std::string_view s) {
  std::string out;
  char buf[32];
  for (size_t i = 0; i < s.size(); ++i) {
    if (i % 16 == 0) {
      std::snprintf(buf, sizeof buf, "\n%05zx:", i);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(s[i]));
    out += buf;
  }
  return out;
}

// The first differing line of two print files, both shown as hex.
std::string roznica(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t start = a.rfind('\n', i) == std::string::npos ? 0 : a.rfind('\n', i);
  return "first difference at byte " + std::to_string(i) + "\nwritten:" + hex(a.substr(start, 80)) +
         "\ngolden: " + hex(b.substr(std::min(start, b.size()), 80));
}

class FakturaTest : public trade::testing::TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    // The company record in slot 1.
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f : store::layout("firma", [](std::string_view) { return false; }).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    ASSERT_TRUE(xbase::DbfFile::create(sys::resolve("firma.dbf").string(), fields).ok());
    ASSERT_TRUE(store::open_table(1, "firma", false, 1));
    trade::testing::dopisz(1, {{"NODB", "HURTOWNIA TESTOWA SP. Z O.O."}, {"UODB", "POLNA 1"},
                               {"KODB", "00-950"}, {"MODB", "WARSZAWA"}, {"REGON", "5260250995"},
                               {"TEL", "22 123 45 67"}, {"BODB", "BANK TESTOWY"}, {"NRBO", "12 3456 7890"}});
    registers::M_NODB = PADR("FIRMA ODBIORCA", 50);
    registers::M_NODB1 = PADR("", 50);
    registers::M_UODB = PADR("LESNA 2", 25);
    registers::M_KODB = PADR("30-001", 6);
    registers::M_MODB = PADR("KRAKOW", 20);
    registers::M_REGON = PADR("6770065406", 13);
    registers::M_NIP_KRAJ = "  ";
    rights::M_DRUKARKA = "EPSON";
    M_NRD = PADL("7", 8);
    J_RAB_POZ = "N";
    J_SPECYFIK = "T";
    J_PAPIER = 2;
    J_EJECT = "N";
    J_ORYGINAL = "T";
  }
  void TearDown() override {
    J_RAB_POZ = "N";
    J_WW1 = J_WW2 = 0;
    M_WALUTA = "   ";
    M_KURS = 0;
    M_DATA_KURSU = Date();
    TradeTest::TearDown();
  }
  // Prints the current document into the print file and reads it back.
  std::string drukuj(std::string_view kind = "FV", bool* ok = nullptr, std::string_view basis = "N") {
    EXPECT_TRUE(INITDRUK("rob\\wydruk01.prn"));
    const bool r = FV_FAKTURA(kind, basis);
    if (ok) *ok = r;
    EXPECT_TRUE(CLOSEDRUK());
    return czytaj(sys::resolve("rob\\wydruk01.prn"));
  }
  void golden(const std::string& name, const std::string& written) {
    const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "print" / "golden" / name;
    if (std::getenv("VELT_GOLDEN_WRITE")) velt::print::testing::zapisz(p, written);
    const std::string g = czytaj(p);
    EXPECT_TRUE(g == written) << name << ": " << roznica(written, g);
  }
};

TEST_F(FakturaTest, NetInvoicesMatchTheirGoldenFiles) {
  karta("1", "A1", 100, 5);
  karta("1", "B2", 100, 5, {{"PODATEK0", " 8"}});
  linia("1", "A1", 3, 12.30, "N", "23", {{"JM", "SZT"}, {"PKWIU", "10.20.30"}});
  linia("1", "B2", 1.5, 4.10, "N", " 8", {{"JM", "KG"}, {"CENA0", "5.00"}});
  golden("fv_netto.prn", drukuj());
  // The same lines with the discount columns: a list price above the price.
  J_RAB_POZ = "T";
  golden("fv_rabat.prn", drukuj());
}

// Every title and layout of the printout against its golden file. Set
// VELT_GOLDEN_WRITE=1 to write the files anew after a deliberate change of
// the layout, and review the difference before committing it.
TEST_F(FakturaTest, EachTitleAndLayoutMatchesItsGoldenFile) {
  struct Case {
    std::string plik, rd, opis, r_p, s_z, uwaga, basis;
    std::vector<std::pair<double, std::string>> linie;  // quantity, VAT code (price 12.50)
  };
  const std::vector<Case> cases = {
      {"fv_proforma.prn", "FV ", "", "R", "S", "PROFORMA", "N", {{2, "23"}}},
      {"zamowienie.prn", "ZA ", "ZAMOWIEN", "R", "S", "", "N", {{2, "23"}}},
      {"oferta.prn", "OF ", "OFERTA", "R", "S", "", "N", {{2, "23"}}},
      {"korekta.prn", "FK ", "KOREKTA", "K", "S", "", "N", {{-2, "23"}}},
      {"fv_brutto.prn", "FB ", "FAKTURA", "R", "S", "", "B", {{2, "23"}, {3, " 8"}}},
      {"fv_marza.prn", "FM ", "FAKTURA VAT MARZA", "R", "S", "", "B", {{1, "23"}}},
      {"rachunek.prn", "RU ", "%RACHUNEK UPROSZCZONY%", "R", "S", "", "B", {{4, "ZW"}}},
      {"paragon.prn", "SD ", "SPRZEDAZ DETALICZNA", "R", "S", "", "B", {{1, "23"}}},
      {"pz.prn", "PZ ", "PRZYJECIE", "P", "Z", "", "N", {{5, "23"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.plik);
    trade::testing::stan_poczatkowy();
    ASSERT_TRUE(store::NOWE_DD());
    M_NRD = PADL("7", 8);
    M_SPZ = "G";
    typ(k.rd, 0, {{"R_P", k.r_p}, {"S_Z", k.s_z}, {"KTO", "O"}, {"OPIS", k.opis}});
    M_RD = k.rd;
    M_ODBIORCA = PADR(k.uwaga, 150);
    for (const auto& [q, vat] : k.linie) linia("1", "A1", q, 12.50, k.basis, vat, {{"JM", "SZT"}});
    golden(k.plik, drukuj(RODZAJ_WYDRUKU(), nullptr, k.basis));
  }
}

TEST_F(FakturaTest, TitlesByTypeAndDate) {
  struct Case {
    std::string rd, opis, uwaga;
    Date data;
    std::string tytul;
  };
  const Date d2024 = Date::from_ymd(2024, 5, 20), d2012 = Date::from_ymd(2012, 5, 20);
  const std::vector<Case> cases = {
      {"FV ", "", "", d2024, "FAKTURA NR FV-7"},
      {"FV ", "", "", d2012, "FAKTURA VAT NR FV-7"},
      {"FV ", "", "PROFORMA", d2024, "FAKTURA PROFORMA NR FV-7"},
      {"FE ", "%FAKTURA EKSPORTOWA% NUMER", "", d2024, "FAKTURA EKSPORTOWA NR 7"},
      {"ZA ", "ZAMOWIEN", "", d2024, "ZAMOWIENIE NR ZA-7"},
      {"OF ", "OFERTA", "", d2024, "OFERTA HANDLOWA NR OF-7"},
      {"WZ ", "WYDANIE", "", d2024, "DOWOD NR WZ-7"},
  };
  for (const Case& k : cases) {
    if (k.rd != "FV ") typ(k.rd, 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", k.opis}});
    M_RD = k.rd;
    M_DATA = k.data;
    M_ODBIORCA = PADR(k.uwaga, 150);
    const std::string w = drukuj();
    EXPECT_NE(w.find(k.tytul), std::string::npos) << k.opis << " " << k.uwaga;
    M_RD = "FV ";
  }
}

TEST_F(FakturaTest, ACancelledInvoicePrintsItsCancellationEveryTime) {
  linia("1", "A1", 1, 10);
  velt::print::testing::zapisz(sys::resolve("f7.---"), "");
  for (int i = 0; i < 2; ++i) {
    const std::string w = drukuj();
    EXPECT_NE(w.find("--- FAKTURA ANULOWANA ---"), std::string::npos) << i;
    EXPECT_EQ(w.find("Razem"), std::string::npos);
  }
  EXPECT_TRUE(FILE_X("F7.---")) << "the marker is left";
}

TEST_F(FakturaTest, EscStopsThePrintoutWithoutTotals) {
  for (int i = 0; i < 5; ++i) linia("1", "A1", 1, 10);
  console::con().push_key(console::kKeyEsc);
  bool ok = true;
  const std::string w = drukuj("FV", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(w.find("PRZERWANO WYDRUK 3"), std::string::npos);
  EXPECT_EQ(w.find("Razem"), std::string::npos);
  EXPECT_EQ(w.find("ZAP"), std::string::npos) << "no amount line from partial sums";
}

TEST_F(FakturaTest, LargeTotalsAreWidenedNeverStarredOrCut) {
  EXPECT_EQ(kwota(999999.99), "999 999.99");
  EXPECT_EQ(kwota(1234567.89), "1234567.89");
  EXPECT_EQ(kwota(123456789.5), "123456789.50");
  EXPECT_EQ(kwota(-5), "     -5.00");
  linia("1", "A1", 1000, 1500);
  const std::string w = drukuj();
  EXPECT_EQ(w.find('*'), std::string::npos);
  EXPECT_NE(w.find(" 1 500 000.00 |"), std::string::npos) << "the net value in its column";
  EXPECT_NE(w.find(" 1 845 000.00 |"), std::string::npos) << "the gross total";
}

// The texts between form feeds.
std::vector<std::string> strony(const std::string& w) {
  std::vector<std::string> out(1);
  for (char ch : w) {
    if (ch == '\f') {
      out.emplace_back();
    } else {
      out.back() += ch;
    }
  }
  return out;
}

TEST_F(FakturaTest, PageBreaksByTheItemCountsOfFirstAndLaterPages) {
  struct Case {
    double ww1, ww2;
    int linie;
    std::vector<std::vector<std::string>> na_stronach;  // what each page holds
  };
  const std::vector<Case> cases = {
      // 10 items on page 1, the rest and the totals on page 2.
      {10, 20, 12, {{"\n 10 "}, {"\n 11 ", "\n 12 ", "Razem"}}},
      // Both counts are needed: no breaks with the second one 0.
      {20, 0, 25, {{"\n 25 ", "Razem"}}},
      // The totals need 6 lines more than page 1 has left.
      {10, 20, 5, {{"\n  5 "}, {"Razem"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.linie) + " lines");
    trade::testing::stan_poczatkowy();
    ASSERT_TRUE(store::NOWE_DD());
    M_NRD = PADL("7", 8);
    J_WW1 = k.ww1;
    J_WW2 = k.ww2;
    for (int i = 0; i < k.linie; ++i) linia("1", "A1", 1, 10);
    const std::vector<std::string> s = strony(drukuj());
    ASSERT_EQ(s.size(), k.na_stronach.size()) << "pages";
    for (size_t p = 0; p < k.na_stronach.size(); ++p) {
      for (const std::string& want : k.na_stronach[p])
        EXPECT_NE(s[p].find(want), std::string::npos) << "page " << p + 1 << " lacks " << want << ":\n" << s[p];
      if (p > 0) {
        EXPECT_NE(s[p].find("FAKTURA NR FV-7" + std::string(21, ' ') + "Strona " + std::to_string(p + 1)),
                  std::string::npos) << s[p];
      }
    }
  }
}

TEST_F(FakturaTest, ACurrencyDocumentShowsItsRateAndValue) {
  linia("1", "A1", 1, 100, "N", "23");
  M_WALUTA = "EUR";
  M_KURS = 4;
  M_DATA_KURSU = Date::from_ymd(2024, 5, 17);
  const std::string w = drukuj();
  for (const std::string& want : {std::string("\r\nWaluta: EUR\r\nFaktura z dnia 20.05.2024"),
                                  std::string("\r\nKurs na dzien  17.05.2024: 4.0000, kurs NBP z 17.05.2024"),
                                  std::string("\r\nWartosc w EUR: 30.75"), std::string("123.00") + NADPIS(" zł."_cp) + "  = 30.75 EUR",
                                  "Slownie EUR : " + NADPIS("trzydzieści  75/100"_cp)})
    EXPECT_NE(w.find(want), std::string::npos) << want;
}

TEST_F(FakturaTest, OffersAndPdfTypesKeepAPdfCopyOfTheirPrintout) {
  struct Folder {
    std::string opis, drukarka, folder;
  };
  for (const Folder& k : {Folder{"OFERTA", "EPSON", "OFERTA"}, Folder{"PDF D:\\PDF", "EPSON", "D:\\PDF\\24\\05"},
                          Folder{"PDF", "PACKARD e:\\pdf", "E:\\PDF\\24\\05"}, Folder{"PDF :\\PDF", "", "OFERTA"}})
    EXPECT_EQ(folder_kopii_pdf(k.opis, k.drukarka, "24\\05"), k.folder) << k.opis << " / " << k.drukarka;

  linia("1", "A1", 2, 12.50);
  drukuj();
  EXPECT_EQ(KOPIA_PDF_DOKUMENTU("rob\\wydruk01.prn"), "") << "an invoice type without PDF keeps none";
  EXPECT_FALSE(fs::exists(sys::resolve("PDF")));

  typ("OF ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "OFERTA"}});
  M_RD = "OF ";
  drukuj();
  EXPECT_EQ(KOPIA_PDF_DOKUMENTU("rob\\wydruk01.prn"), "OFERTA\\OF_7.PDF");
  const std::string pdf = czytaj(sys::resolve("PDF\\OF_7.PDF"));
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4"));
  EXPECT_EQ(czytaj(sys::resolve("OFERTA\\OF_7.PDF")), pdf);
}

TEST_F(FakturaTest, FormDocumentsPrintThroughTheirFormWithPagesAndClosingBlock) {
  typ("WF ", 0, {{"R_P", "R"}, {"S_Z", "D"}, {"KTO", "O"}, {"OPIS", "WYDANIE FORMAT"}});
  M_RD = "WF ";
  for (int i = 0; i < 9; ++i) linia("1", "A1", 1, 10);
  // No form yet: nothing is printed.
  bool ok = true;
  EXPECT_EQ(drukuj("DU", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(std::find(komunikaty().begin(), komunikaty().end(), "Brak FORMAT.WF") != komunikaty().end());

  velt::print::testing::zapisz(sys::resolve("format.wf"),
                               "* the goods issue\r\n*NAG 2\r\n\"DOWOD \" + TRIM(M_RD) + \" NR \" + ALLTRIM(M_NRD)\r\n"
                               "Lp Nazwa\r\n*WIE 12\r\n\r\n&POZYCJE\r\n*KON 2\r\n&RAZEM\r\nPodpis\r\n");
  const std::vector<std::string> s = strony(drukuj("DU", &ok));
  EXPECT_TRUE(ok);
  ASSERT_EQ(s.size(), 2u);
  // Page 1: the heading and 8 lines (12 less 2, less the heading), then the
  // page's foot.
  EXPECT_TRUE(s[0].starts_with("\x1B" "3 \x1B!\x05\r\nDOWOD WF NR 7\r\nLp Nazwa\r\n  1 TOWAR A1")) << s[0];
  EXPECT_NE(s[0].find("\r\n  8 TOWAR A1"), std::string::npos);
  EXPECT_EQ(s[0].find("\r\n  9 TOWAR A1"), std::string::npos);
  EXPECT_TRUE(s[0].ends_with("\r\nWF-7/05    strona 1")) << s[0].substr(s[0].size() - 40);
  // Page 2: the heading again, the last line, the closing block.
  EXPECT_TRUE(s[1].starts_with("\r\nDOWOD WF NR 7\r\nLp Nazwa\r\n  9 TOWAR A1")) << s[1];
  EXPECT_NE(s[1].find("\r\n" + std::string(101, '\xC4') + "\r\nRazem netto: 90.00   VAT: 20.70   brutto: 110.70\r\nPodpis"),
            std::string::npos) << s[1];
  EXPECT_NE(s[1].find("\r\nKONIEC          WF-7/05"), std::string::npos) << s[1];
}

TEST_F(FakturaTest, TheFormOfADocumentByItsTypeAndFiles) {
  struct Case {
    std::string opis, kind;
    std::vector<std::string> pliki;
    std::string form;
  };
  // "@" stands for the case's own type code.
  const std::vector<Case> cases = {
      {"FORMAT", "FV", {}, "FORMAT.@"},
      {"FORMAT", "FV", {"format.fv"}, "FORMAT.FV"},
      {"FORMAT", "FV", {"format.@", "format.@_"}, "FORMAT.@_"},  // no line discounts
      {"FORMAT", "FK", {}, "FORMAT.FV-"},
      {"DRUK ETYKIETA.TXT", "FV", {}, "ETYKIETA.TXT"},
      {"MIESO2 X", "FV", {}, "MIESO2"},
      {"WYDANIE", "FV", {"spec.txt"}, "SPEC.TXT"},
      {"WYDANIE", "FV", {}, "WZOR.TXT"},
  };
  int nr = 0;
  for (const Case& k : cases) {
    const std::string rd = "W" + std::to_string(++nr);
    auto z = [&](std::string t) {
      if (const size_t at = t.find('@'); at != std::string::npos) t.replace(at, 1, rd);
      return t;
    };
    typ(rd + " ", 0, {{"R_P", "R"}, {"S_Z", "D"}, {"KTO", "O"}, {"OPIS", k.opis}});
    M_RD = rd + " ";
    linia("1", "A1", 1, 10);
    for (const std::string& p : k.pliki) velt::print::testing::zapisz(sys::resolve(z(p)), "x\r\n");
    EXPECT_EQ(FORMULARZ(k.kind), z(k.form)) << k.opis;
    for (const std::string& p : k.pliki) fs::remove(sys::resolve(z(p)));
  }
}

TEST_F(FakturaTest, VouchersTakenShowOnTheCashAmountLine) {
  // Headers with voucher fields ("BONY.TXT"), this document's among them.
  ASSERT_TRUE(store::ws().close(6).ok());
  const auto bony = [](std::string_view m) { return m == "BONY.TXT"; };
  std::vector<xbase::FieldSpec> fields;
  for (const store::FieldSpec& f : store::layout("dowod", bony).fields) fields.push_back({f.name, f.type, f.len, f.dec});
  const auto path = sys::resolve(std::string(trade::testing::kOkres) + "\\dowod.dbf");
  ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok());
  {
    auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    store::IndexContext context;
    context.has_marker = bony;
    ASSERT_TRUE(store::build_indexes(**a, trade::testing::kOkres, store::index_list("dowod", context)).ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  ASSERT_TRUE(store::open_table(6, "dowod", false, 1));
  const std::uint32_t naglowek = trade::testing::dopisz(6, {{"RD", "FV "}, {"NRD", "       7"}, {"B100", "1"}, {"B20", "1"}});
  linia("1", "A1", 12, 10);  // 147.60 gross
  M_SPZ = "G";
  struct Case {
    std::string b100, tekst;
  };
  for (const Case& k : {Case{"1", N_("Zapłacono: 147.60 zł. ( 27.60 gotówka + 120.00 bony )")},
                        Case{"2", N_("Zapłacono: 147.60 zł. ( bony )")}}) {
    xbase::WorkArea* h = store::AREA(6);
    ASSERT_TRUE(h->go_to(naglowek).ok());
    ASSERT_TRUE(*h->try_lock_record());
    ASSERT_TRUE(h->put_str("B100", k.b100).ok());
    ASSERT_TRUE(h->commit().ok() && h->unlock().ok());
    const std::string w = drukuj();
    EXPECT_NE(w.find(k.tekst), std::string::npos) << k.b100;
    EXPECT_NE(w.find(N_("Sposób zapłaty:  gotówka + bony")), std::string::npos);
  }
}

TEST_F(FakturaTest, ClosingTextsByPaymentTypeAndFiles) {
  typ("FX ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "FAKTURA FX_STOPA.TXT"}});
  velt::print::testing::zapisz(sys::resolve("fx_stopa.txt"), "Stopka typu FX\r\n");
  velt::print::testing::zapisz(sys::resolve("staly.txt"), "Tekst staly\r\n");
  const std::string odsetki = N_("W przypadku zwłoki w płatności");
  const std::string wlasnosc = N_("TOWAR DO MOMENTU ZAPŁATY JEST WŁASNOŚCIĄ SPRZEDAJĄCEGO");
  struct Case {
    std::string rd, spz, uwaga, st_tekst;
    std::vector<std::string> pliki;
    std::vector<std::string> sa, nie_ma;
  };
  const std::vector<Case> cases = {
      {"FV ", "P", "", "", {"stopa_p.txt"}, {odsetki, wlasnosc}, {}},
      {"FV ", "G", "", "", {"stopa_p.txt"}, {}, {odsetki, wlasnosc}},
      {"FV ", "P", "PROFORMA", "", {"stopa_p.txt"}, {}, {odsetki, wlasnosc}},
      {"FX ", "G", "", "STALY.TXT", {}, {"\r\nStopka typu FX\r\n", "\r\nTekst staly\r\n"}, {}},
      {"FV ", "G", "", "Dziekujemy", {"data_sp.---"},
       {"\r\n" + std::string("Data zakończenia dostawy towarów/wykonania usługi: 20.05.2024"_cp), "\r\nDziekujemy\r\n"},
       {"Stopka"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rd + k.spz + k.uwaga + k.st_tekst);
    for (const std::string& p : k.pliki) velt::print::testing::zapisz(sys::resolve(p), "");
    linia("1", "A1", 1, 10);
    M_RD = k.rd;
    M_SPZ = k.spz;
    M_ODBIORCA = PADR(k.uwaga, 150);
    J_ST_TEKST = k.st_tekst;
    const std::string w = drukuj();
    for (const std::string& t : k.sa) EXPECT_NE(w.find(t), std::string::npos) << t;
    for (const std::string& t : k.nie_ma) EXPECT_EQ(w.find(t), std::string::npos) << t;
    for (const std::string& p : k.pliki) fs::remove(sys::resolve(p));
  }
  J_ST_TEKST = "";
}

TEST_F(FakturaTest, APagePrinterPrintingStraightAwayGivesTheOriginalAndTheCopy) {
  linia("1", "A1", 1, 10);
  velt::print::testing::zapisz(sys::resolve("oryginal.txt"), "");
  const std::string oryginal = N_("ORYGINAŁ"), kopia = "KOPIA";
  struct Case {
    std::string drukarka, opis, oryginal_przed;
    bool bezposredni;
    std::vector<std::string> znaki;  // the marks, in order
    std::string oryginal_po;
  };
  const std::vector<Case> cases = {
      {"PACKARD", "FAKTURA", "X", true, {oryginal, kopia}, "X"},
      {"PACKARD", "FAKTURA {1}", "X", true, {oryginal}, "X"},
      {"PACKARD", "FAKTURA", "X", false, {N_("ORYGINAŁ - KOPIA")}, "X"},  // the preview: once
      {"EPSON", "FAKTURA", "O", true, {oryginal}, "O"},
  };
  int nr = 0;
  for (const Case& k : cases) {
    const std::string rd = "F" + std::to_string(++nr) + " ";
    typ(rd, 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", k.opis}});
    M_RD = rd;
    rights::M_DRUKARKA = k.drukarka;
    J_ORYGINAL = k.oryginal_przed;
    DRUK_BEZPOSREDNI = k.bezposredni;
    const std::string w = drukuj();
    DRUK_BEZPOSREDNI = false;
    // The marks in the order printed.
    std::vector<std::string> znaki;
    for (size_t p = 0; p < w.size(); ++p)
      for (const std::string& z : {N_("ORYGINAŁ - KOPIA"), oryginal, kopia})
        if (w.compare(p, z.size(), z) == 0) {
          znaki.push_back(z);
          p += z.size() - 1;
          break;
        }
    EXPECT_EQ(znaki, k.znaki) << k.drukarka << " " << k.opis;
    EXPECT_EQ(J_ORYGINAL, k.oryginal_po);
  }
  rights::M_DRUKARKA = "EPSON";
  J_ORYGINAL = "T";
}

TEST(Slownie, AmountsInWordsWithTheCurrencyWording) {
  struct Case {
    double x;
    std::string waluta, tekst;
  };
  const std::vector<Case> cases = {
      {1234.56, "", "jeden tysiąc dwieście trzydzieści cztery zł. i pięćdziesiąt sześć gr."},
      {0.56, "", "pięćdziesiąt sześć gr."},
      {0, "", "zero "},
      {100, "", "sto "},
      {-5.5, "", "KWOTA DO ZWROTU pięć zł. i pięćdziesiąt gr."},
      {-20, "", "KWOTA DO ZWROTU dwadzieścia "},
      {2000000, "EUR", "dwa miliony "},
      {12.5, "EUR", "dwanaście  50/100"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(_SLOWNIE(k.x, k.waluta), NADPIS(operator""_cp(k.tekst.data(), k.tekst.size()))) << k.x;
}

}  // namespace
}  // namespace velt::print
