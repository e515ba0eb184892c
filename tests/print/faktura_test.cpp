/*
 * Tests the invoice printout FV_FAKTURA and the printing, PDF copies, forms and mailing built on
 * it. FakturaTest extends the trade fixture with a company record in slot 1, a recipient in the
 * registers globals and print settings. drukuj opens the print file with INITDRUK, prints, closes
 * it with CLOSEDRUK and reads the bytes back. Whole printouts are compared with golden files,
 * while other tests look for single lines. Many tests change globals such as J_RAB_POZ, M_RD or
 * rights::M_DRUKARKA; TearDown and the end of each test put them back, and marker files written by
 * a case are removed before the next case.
 */
#include "print/faktura.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/slownie.h"
#include "core/textfile.h"
#include "print/dowod.h"
#include "rights/rights.h"
#include "trade/ksiegowanie.h"
#include "print/pdf.h"
#include "print/strumien.h"
#include "print/wiersz.h"
#include "poppler.h"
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
    // Each row of 16 bytes starts on a new line with its offset in five hex digits; for example,
    // byte 16 begins "\n00010:".
    if (i % 16 == 0) {
      std::snprintf(buf, sizeof buf, "\n%05zx:", i);
      out += buf;
    }
    // The cast to unsigned char keeps bytes from 0x80 up as two digits instead of a sign-extended
    // value.
    std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(s[i]));
    out += buf;
  }
  return out;
}

// The first differing line of two print files, both shown as hex.
std::string roznica(const std::string& a, const std::string& b) {
  // i ends at the first differing byte, or at the shorter file's length when one file is a prefix
  // of the other.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // The dump starts at the newline before that byte, or at 0 when there is none. min keeps substr
  // from throwing when the golden file is shorter than that start.
  const size_t start = a.rfind('\n', i) == std::string::npos ? 0 : a.rfind('\n', i);
  return "first difference at byte " + std::to_string(i) + "\nwritten:" + hex(a.substr(start, 80)) +
         "\ngolden: " + hex(b.substr(std::min(start, b.size()), 80));
}

// A fake mailer "blat" first on the PATH that writes its arguments, one a
// line, into "argv.txt"; the PATH and the mail server are put back after.
struct FalszywyMailer {
  // Captured in the member initialiser, before the constructor body prepends the fake's folder, so
  // the destructor restores the PATH as it was.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  FalszywyMailer() {
    const fs::path bin = sys::resolve("bin");
    // The script overwrites $BLAT_LOG on each run, so the file holds only the arguments of the
    // latest call.
    velt::print::testing::zapisz(bin / "blat", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$BLAT_LOG\"\n");
    // The owner permissions include execute, which the PATH lookup needs in order to run the
    // script.
    fs::permissions(bin / "blat", fs::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    ::setenv("BLAT_LOG", sys::resolve("argv.txt").c_str(), 1);
    // The expected argv carries this value after -server.
    rights::M_SMTP = "smtp.firma.pl";
  }
  ~FalszywyMailer() {
    ::setenv("PATH", old_path.c_str(), 1);
    rights::M_SMTP = "";
  }
  // Not copyable, so the PATH is restored by exactly one destructor.
  FalszywyMailer(const FalszywyMailer&) = delete;
  FalszywyMailer& operator=(const FalszywyMailer&) = delete;
};

class FakturaTest : public trade::testing::TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    // The company record in slot 1.
    std::vector<xbase::FieldSpec> fields;
    // A marker predicate that is always false leaves out every optional field of the company
    // layout.
    for (const store::FieldSpec& f : store::layout("firma", [](std::string_view) { return false; }).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    ASSERT_TRUE(xbase::DbfFile::create(sys::resolve("firma.dbf").string(), fields).ok());
    ASSERT_TRUE(store::open_table(1, "firma", false, 1));
    trade::testing::dopisz(1, {{"NODB", "HURTOWNIA TESTOWA SP. Z O.O."}, {"UODB", "POLNA 1"},
                               {"KODB", "00-950"}, {"MODB", "WARSZAWA"}, {"REGON", "5260250995"},
                               {"TEL", "22 123 45 67"}, {"BODB", "BANK TESTOWY"}, {"NRBO", "12 3456 7890"}});
    // Each value is padded to a fixed width with PADR, and the golden files depend on these exact
    // values.
    registers::M_NODB = PADR("FIRMA ODBIORCA", 50);
    registers::M_NODB1 = PADR("", 50);
    registers::M_UODB = PADR("LESNA 2", 25);
    registers::M_KODB = PADR("30-001", 6);
    registers::M_MODB = PADR("KRAKOW", 20);
    registers::M_REGON = PADR("6770065406", 13);
    registers::M_NIP_KRAJ = "  ";
    rights::M_DRUKARKA = "EPSON";
    // Every document in these tests is number 7, hence FV-7 in the titles and f7.--- as the
    // cancellation marker.
    M_NRD = PADL("7", 8);
    J_RAB_POZ = "N";
    J_SPECYFIK = "T";
    J_PAPIER = 2;
    J_EJECT = "N";
    J_ORYGINAL = "T";
  }
  // Puts back the globals that individual tests change and that SetUp does not set again.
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
    // CLOSEDRUK runs before the read, so every byte written is in the file. ok receives
    // FV_FAKTURA's own result, while INITDRUK and CLOSEDRUK are checked here.
    EXPECT_TRUE(INITDRUK("rob\\wydruk01.prn"));
    const bool r = FV_FAKTURA(kind, basis);
    if (ok) *ok = r;
    EXPECT_TRUE(CLOSEDRUK());
    return czytaj(sys::resolve("rob\\wydruk01.prn"));
  }
  // The header table made again with the optional fields of a marker file.
  static void naglowki_z(std::string_view marker, const std::vector<xbase::FieldSpec>& dodatkowe = {}) {
    // Slot 6 is closed first because its dowod.dbf is made anew. The predicate is true only for
    // the given marker, so naglowki_z("") gives a header table with no optional fields, and extra
    // fields are appended after the layout's fields.
    ASSERT_TRUE(store::ws().close(6).ok());
    const auto z = [marker](std::string_view m) { return m == marker; };
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f : store::layout("dowod", z).fields) fields.push_back({f.name, f.type, f.len, f.dec});
    for (const xbase::FieldSpec& f : dodatkowe) fields.push_back(f);
    const auto path = sys::resolve(std::string(trade::testing::kOkres) + "\\dowod.dbf");
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok());
    {
      // The indexes are built on an exclusive area, which is closed again before the table is
      // reopened in slot 6.
      auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
      ASSERT_TRUE(a.ok());
      store::IndexContext context;
      context.has_marker = z;
      ASSERT_TRUE(store::build_indexes(**a, trade::testing::kOkres, store::index_list("dowod", context)).ok());
      ASSERT_TRUE((*a)->close().ok());
    }
    ASSERT_TRUE(store::open_table(6, "dowod", false, 1));
  }
  // A PDF file the outside judges accept, holding the text (where they are
  // installed; the project's test script installs them).
  static void sprawdz_pdf(const fs::path& pdf, const std::string& tekst) {
    namespace pt = velt::print::testing;
    // Skips when either tool is missing. Otherwise qpdf --check must exit 0 and the -layout text
    // must contain the expected words.
    if (!pt::jest("qpdf") || !pt::jest("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
    const pt::Wynik q = pt::uruchom("qpdf --check '" + pdf.string() + "'");
    EXPECT_EQ(q.rc, 0) << q.out;
    const pt::Wynik t = pt::uruchom("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_EQ(t.rc, 0) << t.out;
    EXPECT_NE(t.out.find(tekst), std::string::npos) << t.out;
  }
  void golden(const std::string& name, const std::string& written) {
    const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "print" / "golden" / name;
    // With VELT_GOLDEN_WRITE set, the file is written first, so the comparison that follows passes
    // and only records the new layout.
    if (std::getenv("VELT_GOLDEN_WRITE")) velt::print::testing::zapisz(p, written);
    const std::string g = czytaj(p);
    EXPECT_TRUE(g == written) << name << ": " << roznica(written, g);
  }
};

TEST_F(FakturaTest, NetInvoicesMatchTheirGoldenFiles) {
  // A1 is taxed at 23 and B2 at 8. B2's CENA0 of 5.00, above its price of 4.10, is what the
  // discount columns of the second file show.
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
    // Each case starts from a fresh state with a new document numbered 7 and paid as G.
    trade::testing::stan_poczatkowy();
    ASSERT_TRUE(store::NOWE_DD());
    M_NRD = PADL("7", 8);
    M_SPZ = "G";
    // The type's OPIS chooses the title; PROFORMA is given instead through the text in M_ODBIORCA.
    typ(k.rd, 0, {{"R_P", k.r_p}, {"S_Z", k.s_z}, {"KTO", "O"}, {"OPIS", k.opis}});
    M_RD = k.rd;
    M_ODBIORCA = PADR(k.uwaga, 150);
    for (const auto& [q, vat] : k.linie) linia("1", "A1", q, 12.50, k.basis, vat, {{"JM", "SZT"}});
    // RODZAJ_WYDRUKU picks the printout kind from the document type, and basis tells net pricing
    // of the lines from gross pricing.
    golden(k.plik, drukuj(RODZAJ_WYDRUKU(), nullptr, k.basis));
  }
}

// The parts of the printout an installation or a document switches on, each
// against its golden file: the correction's reference, the recipient with
// the delivery address and order number, a transfer, what is printed under
// the lines, the balance with the customer's closing text and the weight,
// package lines, and the Slovak payment block.
TEST_F(FakturaTest, OptionalPartsMatchTheirGoldenFiles) {
  struct Case {
    std::string plik;
    std::vector<std::string> znaczniki;  // marker files of the case
    std::function<void()> przygotuj;
  };
  const std::vector<Case> cases = {
      {"fk_odwolanie.prn", {"zwrot.txt"}, [] {
         typ("FK ", 0, {{"R_P", "K"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "KOREKTA"}});
         M_RD = "FK ";
         M_ODBIORCA = PADR("123 Z DNIA 10.05.2024", 150);
         linia("1", "A1", -2, 12.50);
       }},
      {"fv_odbiorca.prn", {}, [] {
         // The ADRES.TXT marker gives the header table its delivery-address and order-number
         // fields, which are filled here for document FV 7.
         naglowki_z("ADRES.TXT");
         trade::testing::dopisz(6, {{"RD", "FV "}, {"NRD", "       7"}, {"ADRES", "UL. MAGAZYNOWA 5, 31-000 KRAKOW"},
                                    {"NR_ZAM", "ZAM-2024/15"}});
         registers::M_MIEJSCE = PADR("SKLEP NR 3", 60);
         registers::M_MIEJSCE2 = PADR("RYNEK 1, TARNOW", 60);
         linia("1", "A1", 2, 12.50);
       }},
      {"mm.prn", {}, [] {
         M_RD = "MM ";
         M_ODB = PADR("2", 8);
         linia("1", "A1", 5, 3.20);
       }},
      {"fv_pod_liniami.prn", {"nrpartii.txt", "nazwa46.txt", "atest.dow"}, [] {
         ASSERT_TRUE(store::NOWE_DD());
         typ("FB ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "FAKTURA KOD13"}});
         M_RD = "FB ";
         J_ATEST_DR = "T";
         linia("1", "A1", 2, 12.50, "N", "23",
               {{"NRPARTII", "P-2024-01"}, {"KOD13", "5901234123457"}, {"NAZWA1", "ODMIANA ZIELONA"}, {"ATEST", "AT/77"}});
         linia("1", "B2", 1, 4.00);
         // A service line of quantity 0: its name only.
         linia("U", "U1", 0, 0, "N", "23");
       }},
      {"fv_saldo_stopa_waga.prn", {}, [] {
         J_FV_SALDO = "T";
         kontrahent(3, "ODB1", {{"BOWN", "500.00"}, {"BOMA", "120.50"}});
         registers::M_STOPA = PADR("S1", 8);
         // M_STOPA S1 leads the printout to stopa\s1.txt, whose two lines are the customer's
         // closing text.
         velt::print::testing::zapisz(sys::resolve("stopa\\s1.txt"), "Dziekujemy za zakupy\r\nKonto: 12 3456\r\n");
         M_SPZ = "P";
         M_TEZ = 14;
         linia("1", "A1", 4, 12.50, "N", "23", {{"WAGA", "1.250"}});
       }},
      {"fv_opakowania.prn", {}, [] {
         linia("1", "A1", 2, 12.50);
         linia("O", "SKRZ", 3, 5.00, "N", "ZW");
       }},
      {"fv_sk.prn", {}, [] {
         registers::M_NIP_KRAJ = "SK";
         registers::M_REGON = PADR("2020123456", 13);
         M_SPZ = "P";
         M_TEZ = 14;
         linia("1", "A1", 2, 12.50);
       }},
      // Last: the company's register entries stay in its record.
      {"fv_krs.prn", {"krs.txt"}, [] {
         xbase::WorkArea* f = store::AREA(1);
         ASSERT_TRUE(f->go_top().ok() && *f->try_lock_record());
         for (const auto& [pole, v] : {std::pair{"BDO", "000012345"}, {"KRS_NR", "0000123456"},
                                       {"KRS_SAD", "SAD REJONOWY DLA M.ST. WARSZAWY"}, {"REGON0", "012345678"},
                                       {"KAPITAL", "5000000"}})
           ASSERT_TRUE(f->put_str(pole, v).ok()) << pole;
         ASSERT_TRUE(f->commit().ok() && f->unlock().ok());
         linia("1", "A1", 2, 12.50);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.plik);
    trade::testing::stan_poczatkowy();
    // The header table is rebuilt for each case, so fields added for one case, such as ADRES and
    // NR_ZAM, do not reach the next.
    naglowki_z("");  // an empty header table without optional fields
    for (const std::string& z : k.znaczniki) velt::print::testing::zapisz(sys::resolve(z), "");
    ASSERT_TRUE(store::NOWE_DD());
    M_NRD = PADL("7", 8);
    M_SPZ = "G";
    k.przygotuj();
    golden(k.plik, drukuj(RODZAJ_WYDRUKU()));
    // Markers are removed and the globals the cases set are restored before the next case.
    for (const std::string& z : k.znaczniki) fs::remove(sys::resolve(z));
    J_FV_SALDO = J_ATEST_DR = "N";
    registers::M_MIEJSCE = registers::M_MIEJSCE2 = std::string(60, ' ');
    registers::M_STOPA = std::string(8, ' ');
    registers::M_NIP_KRAJ = "  ";
    registers::M_REGON = PADR("6770065406", 13);
  }
}

// The header's TRANSPORT letter names who carries the goods under the
// payment block; a header table without the field, or a blank or unknown
// letter, prints no such line.
TEST_F(FakturaTest, TheTransportLineFollowsTheHeadersTransportLetter) {
  struct Case {
    const char* litera;
    std::string wiersz;  // empty: no transport line
  };
  const std::vector<Case> cases = {
      {"W", "Odbior        :  TRANSPORT NABYWCY"},
      {"N", "Odbior        :  TRANSPORT NABYWCY"},
      {"S", "Odbior        :  TRANSPORT SPRZEDAWCY"},
      {"M", "Odbior        :  TRANSPORT MIESZANY (SPRZEDAWCY i NABYWCY)"},
      {" ", ""},
      {"X", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.litera);
    trade::testing::stan_poczatkowy();
    // Each case rebuilds the header table with a one-character TRANSPORT field and stores the
    // case's letter in document 7's header.
    naglowki_z("", {{"TRANSPORT", 'C', 1, 0}});
    ASSERT_TRUE(store::NOWE_DD());
    trade::testing::dopisz(6, {{"RD", "FV "}, {"NRD", "       7"}, {"TRANSPORT", k.litera}});
    M_NRD = PADL("7", 8);
    M_SPZ = "P";
    M_TEZ = 14;
    linia("1", "A1", 2, 12.50);
    const std::string wydruk = drukuj();
    if (k.wiersz.empty()) {
      EXPECT_EQ(wydruk.find("Odbior        :"), std::string::npos) << wydruk;
    } else {
      // The expected text must stand as a whole line between CR LFs. W and N both name the buyer.
      EXPECT_NE(wydruk.find("\r\n" + k.wiersz + "\r\n"), std::string::npos) << wydruk;
    }
  }
  // Without the field in the header table: no line.
  trade::testing::stan_poczatkowy();
  naglowki_z("");
  ASSERT_TRUE(store::NOWE_DD());
  trade::testing::dopisz(6, {{"RD", "FV "}, {"NRD", "       7"}});
  linia("1", "A1", 2, 12.50);
  // A header table without the field prints no transport wording anywhere.
  EXPECT_EQ(drukuj().find("TRANSPORT"), std::string::npos);
}

// Line discounts show their columns unless the invoice is a split-payment
// one; a service warehouse as the main one drops the gross unit price.
TEST_F(FakturaTest, DiscountAndGrossPriceColumnsByPaymentSplitAndMainWarehouse) {
  J_RAB_POZ = "T";
  linia("1", "A1", 2, 10.00, "N", "23", {{"CENA0", "12.00"}});
  struct Case {
    bool mpp;
    std::string mag_glow;
    bool rabat, cena_brutto;
  };
  for (const Case& k : {Case{false, "1", true, true}, Case{true, "1", false, true}, Case{false, "U", true, false},
                        Case{true, "U", false, false}}) {
    // mpp.txt marks split payment for this case only; it is removed at the end of the loop.
    if (k.mpp) velt::print::testing::zapisz(sys::resolve("mpp.txt"), "");
    J_MAG_GLOW = k.mag_glow;
    const std::string w = drukuj();
    const std::string tytul = k.rabat ? " Cena jedn.|\r\n" : "     Cena    |\r\n";
    EXPECT_EQ(w.find("| RABAT|") != std::string::npos, k.rabat) << k.mpp << k.mag_glow;
    EXPECT_EQ(w.find(tytul) != std::string::npos, k.cena_brutto) << k.mpp << k.mag_glow;
    // The separator width follows the columns: 152 dashes with both the discount and the gross
    // unit price, 154 with the gross price alone, and 140 without the gross price, whatever the
    // discount.
    EXPECT_NE(w.find("\r\n" + std::string(k.cena_brutto ? (k.rabat ? 152 : 154) : 140, '-') + "\r\n"), std::string::npos)
        << k.mpp << k.mag_glow;
    fs::remove(sys::resolve("mpp.txt"));
  }
  J_MAG_GLOW = "1";
}

TEST_F(FakturaTest, AViewedDocumentIsADuplicateWhenOlderOrPassedByAnOlderNumber) {
  const std::string duplikat = "D U P L I K A T   Z   DNIA 20.05.2024";
  linia("1", "A1", 1, 10);
  // Number 6 of the type carries a later date than number 7; number 9 too,
  // but it is newer.
  trade::testing::dopisz(6, {{"RD", "FV "}, {"NRD", "       9"}, {"DATA", "20240523"}});
  struct Case {
    int klucz;
    Date data;
    bool starszy_pozniej;
    bool jest;
  };
  const Date dzis = Date::from_ymd(2024, 5, 20);
  // Traced cases. Document 7 dated the print day, with only the newer number 9 dated later, is an
  // original. Dated a day earlier, it is a duplicate. Dated the print day but with number 6 dated
  // 22.05, it is a duplicate. With KLUCZ 0, no duplicate line is printed even then.
  for (const Case& k : {Case{1, dzis, false, false}, Case{1, dzis - 1, false, true}, Case{1, dzis, true, true},
                        Case{0, dzis - 1, true, false}}) {
    if (k.starszy_pozniej) trade::testing::dopisz(6, {{"RD", "FV "}, {"NRD", "       6"}, {"DATA", "20240522"}});
    KLUCZ = k.klucz;
    M_DATA = k.data;
    const std::string w = drukuj();
    EXPECT_EQ(w.find(duplikat) != std::string::npos, k.jest) << k.klucz << " " << k.data.to_text() << " " << k.starszy_pozniej;
  }
  KLUCZ = 0;
}

TEST_F(FakturaTest, TitlesByTypeAndDate) {
  struct Case {
    std::string rd, opis, uwaga;
    Date data;
    std::string tytul;
  };
  // The 2024 and 2012 dates give different invoice wordings, so the title depends on the document
  // date.
  const Date d2024 = Date::from_ymd(2024, 5, 20), d2012 = Date::from_ymd(2012, 5, 20);
  // An OPIS between % signs becomes the title text itself, and the number then appears without the
  // type prefix.
  const std::vector<Case> cases = {
      {"FV ", "", "", d2024, "FAKTURA NR FV-7"},
      {"FV ", "", "", d2012, "FAKTURA VAT NR FV-7"},
      {"FV ", "", "PROFORMA", d2024, "FAKTURA PROFORMA NR FV-7"},
      {"FE ", "%FAKTURA EKSPORTOWA% NUMER", "", d2024, "FAKTURA EKSPORTOWA NR 7"},
      {"ZA ", "ZAMOWIEN", "", d2024, "ZAMOWIENIE NR ZA-7"},
      {"OF ", "OFERTA", "", d2024, "OFERTA HANDLOWA NR OF-7"},
      {"WZ ", "WYDANIE", "", d2024, "DOWOD NR WZ-7"},
  };
  // Corrections of invoices and of bills, each with its signature wording.
  struct Korekta {
    std::string rd, tytul, podpis;
  };
  // Corrections run first, each with a negative quantity; the loop below resets M_RD for the other
  // titles.
  for (const Korekta& k : {Korekta{"FK ", "FAKTURA KORYGUJACA NR FK-7", "otrzymania faktury korygujacej"},
                           Korekta{"RK ", "RACHUNEK KORYGUJACY NR RK-7", "DATA i podpis odbiorcy rachunku korygujacego"}}) {
    typ(k.rd, 0, {{"R_P", "K"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "KOREKTA"}});
    M_RD = k.rd;
    linia("1", "A1", -1, 10);
    const std::string w = drukuj(RODZAJ_WYDRUKU());
    EXPECT_NE(w.find(k.tytul), std::string::npos) << k.rd;
    EXPECT_NE(w.find(k.podpis), std::string::npos) << k.rd;
  }
  M_RD = "FV ";
  M_DATA = d2024;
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
  // The marker is created in lower case, and FILE_X finds it as F7.--- for document 7.
  velt::print::testing::zapisz(sys::resolve("f7.---"), "");
  for (int i = 0; i < 2; ++i) {
    const std::string w = drukuj();
    EXPECT_NE(w.find("--- FAKTURA ANULOWANA ---"), std::string::npos) << i;
    // A cancelled invoice prints no totals, on both runs.
    EXPECT_EQ(w.find("Razem"), std::string::npos);
  }
  EXPECT_TRUE(FILE_X("F7.---")) << "the marker is left";
}

TEST_F(FakturaTest, EscStopsThePrintoutWithoutTotals) {
  for (int i = 0; i < 5; ++i) linia("1", "A1", 1, 10);
  // An Esc queued before printing stops the printout part way. FV_FAKTURA returns false, and the
  // printout ends with a PRZERWANO WYDRUK line instead of totals.
  console::con().push_key(console::kKeyEsc);
  bool ok = true;
  const std::string w = drukuj("FV", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(w.find("PRZERWANO WYDRUK 3"), std::string::npos);
  EXPECT_EQ(w.find("Razem"), std::string::npos);
  EXPECT_EQ(w.find("ZAP"), std::string::npos) << "no amount line from partial sums";
}

TEST_F(FakturaTest, LargeTotalsAreWidenedNeverStarredOrCut) {
  // Amounts up to 999 999.99 are grouped by spaces in ten characters. 1234567.89 drops the
  // grouping to stay at ten, and wider amounts grow past ten. A negative amount is right-aligned
  // in ten.
  EXPECT_EQ(kwota(999999.99), "999 999.99");
  EXPECT_EQ(kwota(1234567.89), "1234567.89");
  EXPECT_EQ(kwota(123456789.5), "123456789.50");
  EXPECT_EQ(kwota(-5), "     -5.00");
  // 1000 × 1500 gives a net of 1 500 000.00 and, at 23 %, a gross of 1 845 000.00. In their
  // columns, both keep the space grouping.
  linia("1", "A1", 1000, 1500);
  const std::string w = drukuj();
  EXPECT_EQ(w.find('*'), std::string::npos);
  EXPECT_NE(w.find(" 1 500 000.00 |"), std::string::npos) << "the net value in its column";
  EXPECT_NE(w.find(" 1 845 000.00 |"), std::string::npos) << "the gross total";
}

// The texts between form feeds.
std::vector<std::string> strony(const std::string& w) {
  // Starts with one empty page, so text without a form feed is one page and each form feed opens
  // another; a trailing form feed gives an empty last page.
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
        // Each later page repeats the title, then 21 spaces, then its page number.
        EXPECT_NE(s[p].find("FAKTURA NR FV-7" + std::string(21, ' ') + "Strona " + std::to_string(p + 1)),
                  std::string::npos) << s[p];
      }
    }
  }
}

TEST_F(FakturaTest, ACurrencyDocumentShowsItsRateAndValue) {
  // One line of 100 net at 23 % is 123.00 gross. At a rate of 4.0000 that is 30.75 EUR, which is
  // also checked in words.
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
  // Traced cases. OFERTA keeps its copy in a folder of that name. PDF followed by a drive path
  // uses that path plus the given subfolder. PDF alone takes the path after the printer's name,
  // upper-cased. PDF with a path lacking a drive letter falls back to OFERTA.
  for (const Folder& k : {Folder{"OFERTA", "EPSON", "OFERTA"}, Folder{"PDF D:\\PDF", "EPSON", "D:\\PDF\\24\\05"},
                          Folder{"PDF", "PACKARD e:\\pdf", "E:\\PDF\\24\\05"}, Folder{"PDF :\\PDF", "", "OFERTA"}})
    EXPECT_EQ(folder_kopii_pdf(k.opis, k.drukarka, "24\\05"), k.folder) << k.opis << " / " << k.drukarka;

  linia("1", "A1", 2, 12.50);
  drukuj();
  // An FV type keeps no copy and creates no PDF folder.
  EXPECT_EQ(KOPIA_PDF_DOKUMENTU("rob\\wydruk01.prn"), "") << "an invoice type without PDF keeps none";
  EXPECT_FALSE(fs::exists(sys::resolve("PDF")));

  typ("OF ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "OFERTA"}});
  M_RD = "OF ";
  drukuj();
  // The returned path names the OFERTA copy, and the same bytes also go into PDF\OF_7.PDF.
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
  // Without format.wf nothing is written, the result is false, and the message names the missing
  // form.
  EXPECT_EQ(drukuj("DU", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(std::find(komunikaty().begin(), komunikaty().end(), "Brak FORMAT.WF") != komunikaty().end());

  // The form's *NAG, *WIE and *KON lines and their numbers shape the pages traced below. Lines
  // starting with a quote are expressions, and the & lines place the document lines and the
  // totals.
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
  // Nine lines of 10.00 give 90.00 net, 20.70 VAT at 23 % and 110.70 gross.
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
    // Each case has its own type code, W1, W2 and so on, so form files written for one case cannot
    // answer for another.
    const std::string rd = "W" + std::to_string(++nr);
    auto z = [&](std::string t) {
      if (const size_t at = t.find('@'); at != std::string::npos) t.replace(at, 1, rd);
      return t;
    };
    typ(rd + " ", 0, {{"R_P", "R"}, {"S_Z", "D"}, {"KTO", "O"}, {"OPIS", k.opis}});
    M_RD = rd + " ";
    linia("1", "A1", 1, 10);
    for (const std::string& p : k.pliki) velt::print::testing::zapisz(sys::resolve(z(p)), "x\r\n");
    // Traced cases. FORMAT with no file gives FORMAT.<type>. A format.fv file makes FORMAT.FV the
    // form. With both format.<type> and format.<type>_ present, the underscore file is chosen. An
    // FK kind gives FORMAT.FV-. DRUK takes its second word, and another OPIS takes its first.
    // WYDANIE uses SPEC.TXT when it exists, and WZOR.TXT otherwise.
    EXPECT_EQ(FORMULARZ(k.kind), z(k.form)) << k.opis;
    for (const std::string& p : k.pliki) fs::remove(sys::resolve(z(p)));
  }
}

TEST_F(FakturaTest, VouchersTakenShowOnTheCashAmountLine) {
  // Headers with voucher fields ("BONY.TXT"), this document's among them.
  naglowki_z("BONY.TXT");
  // The header's record number is kept so that each case can go back to it.
  const std::uint32_t naglowek = trade::testing::dopisz(6, {{"RD", "FV "}, {"NRD", "       7"}, {"B100", "1"}, {"B20", "1"}});
  // 12 × 10.00 net at 23 % is 147.60 gross. B100 of 1 and B20 of 1 give 120.00 in vouchers,
  // leaving 27.60 in cash. With B100 of 2, only vouchers are named.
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
  // With stopa_p.txt present, payment P adds the interest and ownership texts, which G payment and
  // a proforma leave out. An OPIS naming a file prints that file. J_ST_TEKST is printed from its
  // file when it names one, and as text otherwise. data_sp.--- adds the delivery-date line.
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
    // Each case adds one more line to the same document; only the closing texts are checked.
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
  // Traced cases. With the page-printer value and a direct print, an invoice gets the original
  // mark, then KOPIA. {1} in the OPIS keeps the original alone. The preview shows the joint mark
  // once. The other printer value prints the original only. J_ORYGINAL stays as it was in every
  // case.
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
    // The joint mark is tried first so its parts are not counted again, and p skips past each
    // match.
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

// The print of a document from the line browser: the preview with its page
// form PDF, and the direct print with original, copy and extra copies in
// one job; a cancelled print reports false.
TEST_F(FakturaTest, DocumentPrintsGoThroughThePreviewOrThePrinter) {
  auto& hb = rec_->inner();
  linia("1", "A1", 2, 12.50);
  velt::print::testing::zapisz(sys::resolve("pdf.txt"), "");
  // Esc closes the preview once it waits (typed earlier it would stop the
  // printout).
  hb.on_idle([&, n = 0]() mutable {
    // Only the first idle call types Esc; later calls return false.
    if (n++ > 0) return false;
    hb.type({console::kKeyEsc});
    return true;
  });
  EXPECT_TRUE(DRUKUJ_DOKUMENT(true));
  const std::string prn = czytaj(sys::resolve("PRN_W\\FV_7.PRN"));
  EXPECT_NE(prn.find(pcl_normalna()), std::string::npos) << "made again in page-printer form";
  EXPECT_NE(prn.find("FAKTURA NR FV-7"), std::string::npos);
  EXPECT_TRUE(czytaj(sys::resolve("PDF\\FV_7.PDF")).starts_with("%PDF-1.4"));
  sprawdz_pdf(sys::resolve("PDF\\FV_7.PDF"), "FAKTURA NR FV-7");
  EXPECT_EQ(czytaj(sys::resolve("rob\\wydruk01.prn")).find(pcl_normalna()), std::string::npos)
      << "the preview keeps the operator's printer";
  EXPECT_EQ(rights::M_DRUKARKA, "EPSON");

  velt::print::testing::zapisz(sys::resolve("vat.ini"), "[System]\r\nPrinterName=rob\\port.prn\r\n");
  velt::print::testing::zapisz(sys::resolve("oryginal.txt"), "");
  rights::M_DRUKARKA = "PACKARD";
  J_ORYGINAL = "X";
  // Two extra copies from M_KOPIE mean one job carries the original and two copies, and no
  // rob\druk01.prn is left behind.
  registers::M_KOPIE = 2;
  hb.type({' '});
  EXPECT_TRUE(DRUKUJ_DOKUMENT(false));
  const std::string port = czytaj(sys::resolve("rob\\port.prn"));
  std::vector<std::string> znaki;
  for (size_t p = 0; p < port.size(); ++p)
    for (const std::string& z : {N_("ORYGINAŁ"), std::string("KOPIA")})
      if (port.compare(p, z.size(), z) == 0) znaki.push_back(z);
  EXPECT_EQ(znaki, (std::vector<std::string>{N_("ORYGINAŁ"), "KOPIA", "KOPIA"}));
  EXPECT_FALSE(fs::exists(sys::resolve("rob\\druk01.prn")));
  EXPECT_EQ(J_ORYGINAL, "X");

  // Esc in the printer-preparation dialogue: nothing printed, false.
  fs::remove(sys::resolve("rob\\port.prn"));
  hb.type({console::kKeyEsc});
  EXPECT_FALSE(DRUKUJ_DOKUMENT(false));
  EXPECT_FALSE(fs::exists(sys::resolve("rob\\port.prn")));
  registers::M_KOPIE = 0;
  rights::M_DRUKARKA = "EPSON";
  J_ORYGINAL = "T";
}

// A direct print stopped with Esc while the lines print (as from the
// document viewed, F5) reaches neither the printer nor a PDF copy, even on
// a type that keeps PDFs; printed whole, it keeps its copy.
TEST_F(FakturaTest, AStoppedDirectPrintMakesNoPdfCopy) {
  auto& hb = rec_->inner();
  typ("FD ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "FAKTURA PDF"}});
  M_RD = "FD ";
  for (int i = 0; i < 3; ++i) linia("1", "A1", 1, 10);
  velt::print::testing::zapisz(sys::resolve("vat.ini"), "[System]\r\nPrinterName=rob\\port.prn\r\n");
  // The space passes the printer dialogue, and Esc then stops the lines.
  hb.type({' ', console::kKeyEsc});
  EXPECT_FALSE(DRUKUJ_DOKUMENT(false));
  EXPECT_FALSE(fs::exists(sys::resolve("PDF\\FD_7.PDF")));
  EXPECT_FALSE(fs::exists(sys::resolve("rob\\port.prn")));
  hb.type({' '});
  EXPECT_TRUE(DRUKUJ_DOKUMENT(false));
  EXPECT_TRUE(czytaj(sys::resolve("PDF\\FD_7.PDF")).starts_with("%PDF-1.4"));
  EXPECT_NE(czytaj(sys::resolve("rob\\port.prn")).find("FD-7"), std::string::npos);
}

TEST_F(FakturaTest, ExtraCopiesByPartnerAndType) {
  struct Case {
    std::string rd, opis;
    double kopie;
    int ile;
  };
  // Traced cases. A partner count of 0 gives no extra copies. A count of 3 gives 2 on an invoice
  // type and none on a WYDANIE type. KOPIE2 in the OPIS gives 2 with a partner count of 1, and
  // KOPIE 1 gives 2 with a count of 2.
  for (const Case& k : {Case{"F1 ", "FAKTURA", 0, 0}, Case{"F2 ", "FAKTURA", 3, 2}, Case{"WZ ", "WYDANIE", 3, 0},
                        Case{"F3 ", "FAKTURA KOPIE2", 1, 2}, Case{"F4 ", "FAKTURA KOPIE 1", 2, 2}}) {
    typ(k.rd, 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", k.opis}});
    M_RD = k.rd;
    registers::M_KOPIE = k.kopie;
    EXPECT_EQ(KOPIE_DODATKOWE(), k.ile) << k.rd << k.opis << " " << k.kopie;
  }
  registers::M_KOPIE = 0;
}

// A posted invoice of a customer who takes invoices by e-mail: its PDF is
// made from the posted document and handed to the mailer by argv.
TEST_F(FakturaTest, APostedInvoiceGoesByMailAsPdf) {
  const FalszywyMailer mailer;
  karta("1", "A1", 10, 6);
  kontrahent(3, "ODB1", {{"E_UWAGI", "PDF"}, {"E_MAIL", "faktury@klient.pl"}});
  kontrahent(3, "ODB2", {{"E_MAIL", "biuro@inny.pl"}});
  struct Case {
    std::string odb, pdf;
  };
  // ODB1 asks for PDF in E_UWAGI and gets its invoice mailed. ODB2 only has an address, and gets
  // neither a PDF nor a mailer call. The blank number is filled at posting, giving document 8.
  for (const Case& k : {Case{"ODB1", "PDF\\FV_8.PDF"}, Case{"ODB2", ""}}) {
    SCOPED_TRACE(k.odb);
    fs::remove(sys::resolve("argv.txt"));
    M_RD = "FV ";
    M_NRD = std::string(8, ' ');
    M_ODB = PADR(k.odb, 8);
    M_SPZ = "G";
    linia("1", "A1", 1, 10);
    ASSERT_TRUE(trade::REP_DOW_WITH_D().ok);
    EXPECT_EQ(FAKTURA_PO_ZAPISIE(), k.pdf);
    // The working lines in area 4 are emptied whether or not the invoice is mailed, so the next
    // case starts with one line.
    EXPECT_EQ(*store::AREA(4)->reccount(), 0u) << "the working lines are left empty";
    if (k.pdf.empty()) {
      EXPECT_FALSE(fs::exists(sys::resolve("argv.txt")));
      continue;
    }
    // The mailer's arguments in order: the body file, then -to, -server, -subject and -attach,
    // each followed by its value.
    EXPECT_EQ(czytaj(sys::resolve("argv.txt")),
              sys::resolve("text.txt").string() + "\n-to\nfaktury@klient.pl\n-server\nsmtp.firma.pl\n-subject\n"
              "Faktura FV-8\n-attach\n" + sys::resolve(k.pdf).string() + "\n");
    const std::string pdf = czytaj(sys::resolve(k.pdf));
    EXPECT_TRUE(pdf.starts_with("%PDF-1.4"));
    sprawdz_pdf(sys::resolve(k.pdf), "FAKTURA NR FV-8");
    // The PDF carries no duplicate mark.
    EXPECT_EQ(pdf.find("D U P L"), std::string::npos) << "the original is sent";
  }
}

// An invoice posted again unchanged is not mailed a second time; once its
// content changes (a corrected version) it goes out again, once.
TEST_F(FakturaTest, AnInvoiceIsMailedOncePerVersion) {
  const FalszywyMailer mailer;
  karta("1", "A1", 10, 6);
  kontrahent(3, "ODB1", {{"E_UWAGI", "PDF"}, {"E_MAIL", "faktury@klient.pl"}});
  M_RD = "FV ";
  M_NRD = std::string(8, ' ');
  M_ODB = PADR("ODB1", 8);
  M_SPZ = "G";
  linia("1", "A1", 1, 10);
  ASSERT_TRUE(trade::REP_DOW_WITH_D().ok);
  // Whether the mailer ran since the last call.
  const auto wyslana = [] {
    const bool jest = fs::exists(sys::resolve("argv.txt"));
    fs::remove(sys::resolve("argv.txt"));
    return jest;
  };
  // Each call makes the PDF again, but a version already mailed is not sent a second time.
  EXPECT_EQ(FAKTURA_PO_ZAPISIE(), "PDF\\FV_8.PDF");
  EXPECT_TRUE(wyslana());
  EXPECT_EQ(FAKTURA_PO_ZAPISIE(), "PDF\\FV_8.PDF") << "the PDF is made again";
  EXPECT_FALSE(wyslana()) << "the same version is not sent twice";
  // The posted line corrected: a new version.
  xbase::WorkArea* dow = store::AREA(5);
  ASSERT_TRUE(dow->go_top().ok() && !dow->eof() && *dow->try_lock_record());
  // Changing the posted line's quantity and value makes a new version, which is mailed once more.
  ASSERT_TRUE(dow->put_num("ILOSC", 2).ok() && dow->put_num("WARTOSC", 20).ok());
  ASSERT_TRUE(dow->commit().ok() && dow->unlock().ok());
  EXPECT_EQ(FAKTURA_PO_ZAPISIE(), "PDF\\FV_8.PDF");
  EXPECT_TRUE(wyslana());
  EXPECT_EQ(FAKTURA_PO_ZAPISIE(), "PDF\\FV_8.PDF");
  EXPECT_FALSE(wyslana());
  const std::string log = czytaj(sys::resolve("PDF\\WYSLANE.TXT"));
  // WYSLANE.TXT gets one line per version mailed, two here.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find("|FV |       8|"), std::string::npos) << log;
}

TEST_F(FakturaTest, TheGoodsIssueFormOfASalePrintsFromItsOwnForm) {
  auto& hb = rec_->inner();
  typ("FW ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"OPIS", "FAKTURA FORMAT"}});
  M_RD = "FW ";
  linia("1", "A1", 2, 12.50);
  // Without formatwz.fw the call fails and names the missing form.
  EXPECT_FALSE(DRUKUJ_WYDANIE());
  EXPECT_TRUE(std::find(komunikaty().begin(), komunikaty().end(), "Brak FORMATWZ.FW") != komunikaty().end());
  velt::print::testing::zapisz(sys::resolve("formatwz.fw"), "\"WYDANIE Z MAGAZYNU DO \" + TRIM(M_RD) + \"-\" + ALLTRIM(M_NRD)\r\n&POZYCJE\r\n");
  // The first idle call types Esc to close the preview; the printout stays in rob\wydruk01.prn.
  hb.on_idle([&, n = 0]() mutable {
    if (n++ > 0) return false;
    hb.type({console::kKeyEsc});
    return true;
  });
  EXPECT_TRUE(DRUKUJ_WYDANIE());
  const std::string w = czytaj(sys::resolve("rob\\wydruk01.prn"));
  EXPECT_NE(w.find("\r\nWYDANIE Z MAGAZYNU DO FW-7\r\n  1 TOWAR A1"), std::string::npos) << w;
}

TEST(Slownie, AmountsInWordsWithTheCurrencyWording) {
  struct Case {
    double x;
    std::string waluta, tekst;
  };
  // As the cases show: without a currency, the amount reads in zł. and gr., with gr. alone under
  // 1, and a whole amount ends after its words. Negative amounts are prefixed with KWOTA DO
  // ZWROTU. With a currency, the fraction is written as nn/100.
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
