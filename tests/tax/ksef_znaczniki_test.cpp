// What the installation's text files add to an e-invoice: the wording of
// payment kinds T and H, the footer texts, the issue notes of an invoice
// made from them with its delivery date, and further third parties from an
// XML fragment. Every file written is checked by our validator and by the
// shared kit's, in both generations where the element differs; outside text
// that does not fit, or a fragment that is not well formed or not allowed,
// refuses the invoice, named.
#include <gtest/gtest.h>

#include <regex>

#include "core/params.h"
#include "core/text.h"
#include "ksef_fixture.h"
#include "platform/sys/names.h"
#include "tax/ksef.h"
#include "tax/ksef_znaczniki.h"
#include "tax/xml.h"

namespace velt::tax {
namespace {

namespace fs = std::filesystem;
using testing::KValues;

// 15.11.2025 12:00 UTC gives FA (2); 10.02.2026 12:00 UTC gives FA (3).
constexpr std::time_t kFa2 = 1763208000;
constexpr std::time_t kFa3 = 1770724800;

// Compares a written invoice with its stored copy under tests/tax/golden/ksef_znaczniki after
// blanking the creation time, which follows the clock. With VELT_GOLDEN_WRITE set, the stored copy
// is rewritten first, so the comparison then passes whatever was written.
void golden(const std::string& name, std::string written) {
  // Static, so the pattern is compiled once for all calls.
  static const std::regex czas("<DataWytworzeniaFa>[^<]*</DataWytworzeniaFa>");
  written = std::regex_replace(written, czas, "<DataWytworzeniaFa>*</DataWytworzeniaFa>");
  const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "tax" / "golden" / "ksef_znaczniki" / name;
  if (std::getenv("VELT_GOLDEN_WRITE")) {
    fs::create_directories(p.parent_path());
    testing::write_text(p, written);
  }
  EXPECT_EQ(written, testing::read_text(p)) << name;
}

// The text between <tag> and </tag> of every occurrence, in order.
std::vector<std::string> elementy(const std::string& xml, const std::string& tag) {
  std::vector<std::string> out;
  const std::string a = "<" + tag + ">", b = "</" + tag + ">";
  // Each search starts one past the last opening tag, and the content runs to the first closing
  // tag after it. So "<a>1</a><a>2</a>" gives {"1","2"}, a self-closing <a/> is never matched, and
  // an opening tag with no closing tag ends the scan.
  for (std::size_t p = xml.find(a); p != std::string::npos; p = xml.find(a, p + 1)) {
    const std::size_t e = xml.find(b, p);
    if (e == std::string::npos) break;
    out.push_back(xml.substr(p + a.size(), e - p - a.size()));
  }
  return out;
}

class KsefZnaczniki : public testing::KsefFixture {
 public:
  // Set before SetUp runs, so the appends there can use it as the month's directory prefix.
  const std::string P = period(25, 3);

  void SetUp() override {
    KsefFixture::SetUp();
    month(25, 3);
    // FV's description names FV_STOPA.TXT for the footer test, FB and FC carry the words WZ- and
    // WZ= that the issue-note tests depend on, and FM is the margin invoice. Each type has KSEF_TN
    // set to T.
    for (const auto& [rd, opis] : std::vector<std::pair<std::string, std::string>>{
             {"FV ", "FAKTURA VAT FV_STOPA.TXT"},
             {"FB ", "FAKTURA VAT WZ-"},
             {"FC ", "FAKTURA VAT WZ="},
             {"FM ", "FAKTURA MARZA"}})
      append(P + "/slow", {{"RD", rd}, {"R_P", std::string("R")}, {"S_Z", std::string("S")},
                           {"KTO", std::string("O")}, {"OPIS", opis}, {"KSEF_TN", std::string("T")}});
    // The buyer ODB1, whose name and address faktura repeats in each header.
    append(P + "/zo", {{"ODB", std::string("ODB1")}, {"NODB", std::string("ODBIORCA PIERWSZY SA")},
                       {"REGON", std::string("5250000001")}, {"UODB", std::string("Lipowa 2")},
                       {"KODB", std::string("26-600")}, {"MODB", std::string("Radom")}});
    append(P + "/as", {{"MAG", std::string("1")}, {"INDEKS", std::string("T23")},
                       {"NAZWA", std::string("Towar T23")}, {"PODATEK0", std::string("23")}});
    // Only T13 has a KOD13 value, and only the KOD13.PIC marker puts it into the invoice as GTIN.
    append(P + "/as", {{"MAG", std::string("1")}, {"INDEKS", std::string("T13")},
                       {"NAZWA", std::string("Towar T13")}, {"PODATEK0", std::string("23")},
                       {"KOD13", std::string("5901234123457")}});
    // The exempt crate is kept in store 9, the store that SetUp makes J_MAG_O name.
    append(P + "/as", {{"MAG", std::string("9")}, {"INDEKS", std::string("SKRZYNKA")},
                       {"NAZWA", std::string("Skrzynka")}, {"PODATEK0", std::string("ZW")},
                       {"ATEST", std::string("ART. 43 UST. 1 PKT 2")}});
    // Blank, so no standard footer text is written unless a test sets one.
    J_ST_TEKST = std::string(80, ' ');
    // J_MAG_O is a global parameter, so it is saved here and put back in TearDown for the tests
    // that follow.
    mag_o_ = J_MAG_O;
    J_MAG_O = "9";
  }
  void TearDown() override {
    J_MAG_O = mag_o_;
    KsefFixture::TearDown();
  }

  // Sale number `nrd` of type `rd` on 10.03.2025 to ODB1, one 23 % line.
  void faktura(const std::string& rd, const std::string& nrd, KValues more = {}) {
    KValues h = {{"NODB", std::string("ODBIORCA PIERWSZY SA")}, {"REGON", std::string("5250000001")},
                 {"UODB", std::string("Lipowa 2")},              {"KODB", std::string("26-600")},
                 {"MODB", std::string("Radom")}};
    // Keys of `more` replace or add to these defaults, e.g. SPZ, ODBIORCA or DATA_WYD.
    for (auto& [k, v] : more) h[k] = v;
    document(P, rd, nrd, "20250310", "R", "ODB1", h, {{"T23", "23", 100, 23}});
  }

  KsefWynik generuj(const std::string& rd, const std::string& nrd) {
    // Pads the keys as they are stored: "FV" becomes "FV " and "1" becomes seven spaces followed
    // by 1.
    return KSEF(KsefDokument{Date::from_ymd(2025, 3, 10), PADR(rd, 3), PADL(nrd, 8)});
  }

  // Generates the document, which must be written; checks it with the
  // shared kit and returns its text.
  std::string zapisana(const std::string& rd, const std::string& nrd) {
    const KsefWynik w = generuj(rd, nrd);
    // EXPECT rather than ASSERT: a refused invoice fails the test and returns empty text, so the
    // caller's searches fail too, but the test keeps running.
    EXPECT_EQ(w.stan, KsefStan::kZapisany) << w.powod;
    if (!w.ok()) return {};
    // The shared kit's check runs on the written file before its text is read back.
    wspolny_walidator(sys::resolve(w.plik));
    return testing::read_text(sys::resolve(w.plik));
  }
  void wspolny_walidator(const fs::path& p) { EXPECT_SHARED_VALID(p); }

  void plik(const std::string& nazwa, const std::string& tresc) { testing::write_text(dir() / nazwa, tresc); }

 private:
  std::string mag_o_;
};

// ---- The other marker files ----

TEST_F(KsefZnaczniki, EachMarkerFileOfTheGenerationChangesItsElement) {
  // The clock picks the generation the file is written in.
  set_xml_clock(kFa3);
  using L = testing::KsefFixture::Line;
  struct M {
    std::vector<const char*> znaczniki;
    const char* rd;
    std::vector<L> linie;
    std::vector<std::string> jest, nie_ma;
  };
  const L t23{"T23", "23", 100, 23};
  // A 12 net crate from store 9: without a marker its value lands in P_13_7, while MAG_O.TXT moves
  // it into a Wartosc element and raises P_15 to 123.00.
  const L skrzynka{"SKRZYNKA", "ZW", 12, 0, "N", 2, "9"};
  // With 20000 net, P_18A reads 2 without MPP.TXT and 1 with it; the 100 net line stays 2 unless
  // MPP.XXX is present as well.
  const L duza{"T23", "23", 20000, 4600};
  const std::vector<M> tabela = {
      {{}, "FV ", {t23, skrzynka}, {"<P_13_7>12.00</P_13_7>"}, {"Opakowania zwrotne"}},
      {{"MAG_O.TXT"}, "FV ", {t23, skrzynka}, {"<Wartosc>12.00</Wartosc>", "<P_15>123.00</P_15>"},
       {"<P_13_7>"}},
      {{}, "FV ", {{"T13", "23", 100, 23}}, {"<Indeks>T13</Indeks>"}, {"<GTIN>"}},
      {{"KOD13.PIC"}, "FV ", {{"T13", "23", 100, 23}}, {"<GTIN>5901234123457</GTIN>"}, {}},
      {{}, "FV ", {duza}, {"<P_18A>2</P_18A>"}, {}},
      {{"MPP.TXT"}, "FV ", {duza}, {"<P_18A>1</P_18A>"}, {}},
      {{"MPP.TXT"}, "FV ", {t23}, {"<P_18A>2</P_18A>"}, {}},
      {{"MPP.TXT", "MPP.XXX"}, "FV ", {t23}, {"<P_18A>1</P_18A>"}, {}},
      {{}, "FM ", {t23}, {"<P_PMarzy_3_1>1</P_PMarzy_3_1>"}, {}},
      {{"TRAVEL.TXT"}, "FM ", {t23}, {"<P_PMarzy_2>1</P_PMarzy_2>"}, {}},
      {{"DZIELO.TXT"}, "FM ", {t23}, {"<P_PMarzy_3_2>1</P_PMarzy_3_2>"}, {}},
      {{"ANTYK.TXT"}, "FM ", {t23}, {"<P_PMarzy_3_3>1</P_PMarzy_3_3>"}, {}},
  };
  // Each row gets its own document number, so no row reuses another row's invoice.
  int nr = 0;
  for (const M& m : tabela) {
    const std::string n = std::to_string(++nr);
    SCOPED_TRACE(n + (m.znaczniki.empty() ? "" : std::string(" ") + m.znaczniki[0]));
    // Markers are empty files: only their presence counts.
    for (const char* z : m.znaczniki) plik(z, "");
    document(P, m.rd, n, "20250310", "R", "ODB1",
             {{"NODB", std::string("ODBIORCA PIERWSZY SA")}, {"REGON", std::string("5250000001")},
              {"UODB", std::string("Lipowa 2")}},
             m.linie);
    const std::string xml = zapisana(m.rd, n);
    for (const std::string& e : m.jest) EXPECT_NE(xml.find(e), std::string::npos) << e;
    for (const std::string& e : m.nie_ma) EXPECT_EQ(xml.find(e), std::string::npos) << e;
    // Removing this row's markers keeps the next row from seeing them.
    for (const char* z : m.znaczniki) fs::remove(dir() / z);
  }
}

// ---- Payment wording ----

TEST_F(KsefZnaczniki, PaymentKindsTAndHTakeTheirFilesWordingAsAnotherForm) {
  // Inside this test P names this struct, which hides the fixture's period member; the period is
  // reached only through faktura.
  struct P {
    const char* spz;
    std::string spz_t, spz_h;  // file contents; "-" no file
    std::string opis;          // expected OpisPlatnosci; empty: FormaPlatnosci
  };
  // 256 characters is the longest wording taken; the next test shows that 257 is refused.
  const std::string dlugi(256, 'x');
  const std::vector<P> tabela = {
      {"H", "-", "  Pobranie   przez\tkuriera \r\nwiersz drugi\r\n", "Pobranie przez kuriera"},
      {"H", "-", "\r\n\r\n" "P\x88" "atne kurierowi <Kowalski & Syn>\r\n",
       "Płatne kurierowi &lt;Kowalski &amp; Syn&gt;"},
      {"T", "Got\xA2wka w terminie\x1A", "-", "Gotówka w terminie"},
      {"T", "-", "Pobranie", ""},  // only H has its file
      {"H", "   \r\n", "-", ""},
      {"H", "-", "  \r\n \r\n", ""},  // a blank file: the kind's own form
      {"P", "Przelew", "Przelew", ""},
      {"H", "-", dlugi, dlugi},  // exactly the limit
  };
  // Counts invoices, not rows: each row writes two, one per generation.
  int nr = 0;
  for (const P& c : tabela) {
    SCOPED_TRACE(std::to_string(nr) + " " + c.spz);
    // Both files are removed before each row, so only that row's contents are seen.
    for (const char* f : {"spz_t.txt", "SPZ_H.TXT"}) fs::remove(dir() / f);
    if (c.spz_t != "-") plik("spz_t.txt", c.spz_t);
    if (c.spz_h != "-") plik("SPZ_H.TXT", c.spz_h);
    for (const std::time_t zegar : {kFa2, kFa3}) {
      set_xml_clock(zegar);
      const std::string n = std::to_string(++nr);
      faktura("FV ", n, {{"SPZ", std::string(c.spz)}});
      const std::string xml = zapisana("FV ", n);
      // A wording replaces the form: PlatnoscInna 1 with OpisPlatnosci and no FormaPlatnosci.
      // Without a wording there is exactly one FormaPlatnosci.
      if (!c.opis.empty()) {
        EXPECT_EQ(elementy(xml, "PlatnoscInna"), std::vector<std::string>{"1"});
        EXPECT_EQ(elementy(xml, "OpisPlatnosci"), std::vector<std::string>{c.opis});
        EXPECT_TRUE(elementy(xml, "FormaPlatnosci").empty());
      } else {
        EXPECT_TRUE(elementy(xml, "OpisPlatnosci").empty());
        EXPECT_EQ(elementy(xml, "FormaPlatnosci").size(), 1u);
      }
    }
  }
}

TEST_F(KsefZnaczniki, APaymentWordingLongerThanTheStructureTakesRefusesTheInvoice) {
  set_xml_clock(kFa3);
  // One character over the limit; the reason must carry 257, the length without the line end.
  plik("SPZ_H.TXT", std::string(257, 'x') + "\r\n");
  faktura("FV ", "1", {{"SPZ", std::string("H")}, {"KSEF_TN", std::string("T")}});
  const KsefWynik w = generuj("FV ", "1");
  EXPECT_EQ(w.stan, KsefStan::kOdmowa);
  EXPECT_NE(w.powod.find("SPZ_H.TXT"), std::string::npos) << w.powod;
  EXPECT_NE(w.powod.find("257"), std::string::npos) << w.powod;
  // A refused invoice leaves no file behind, and the header's KSEF_TN is cleared to a blank.
  EXPECT_FALSE(fs::exists(sys::resolve(w.plik)));
  EXPECT_EQ(field(P + "/dowod", "FV ", "1", "KSEF_TN"), " ");
  // Other payment kinds are not concerned.
  faktura("FV ", "2", {{"SPZ", std::string("P")}});
  EXPECT_TRUE(generuj("FV ", "2").ok());
}

// ---- Footer ----

TEST_F(KsefZnaczniki, FooterTakesTheTypesFileTheStandardTextAndTheSecondLine) {
  set_xml_clock(kFa3);
  // FV's description names this file. Its lines are trimmed and joined with single spaces into one
  // footer text.
  plik("FV_STOPA.TXT", "Zwrot towaru\r\n  w ciagu 14 dni.\r\n\x1A");
  // FB's description names no file, so this one is never read.
  plik("FBSTOPA.TXT", "Not named in FB's description");
  plik("staly.txt", "Dzi\xA9kujemy & zapraszamy\r\n");
  // A parameter that names an existing file gives that file's text.
  J_ST_TEKST = PADR("STALY.TXT", 80);  // names the file: its text, not its name
  J_ST_TEKS1 = PADR("Towar nie podlega <reklamacji>", 80);
  faktura("FV ", "1");
  const std::string xml = zapisana("FV ", "1");
  // The order is the type's file, then the standard text, then J_ST_TEKS1, each escaped for XML.
  EXPECT_EQ(elementy(xml, "StopkaFaktury"),
            (std::vector<std::string>{"Zwrot towaru w ciagu 14 dni.", "Dziękujemy &amp; zapraszamy",
                                      "Towar nie podlega &lt;reklamacji&gt;"}));
  golden("stopka_fa3.xml", xml);

  // The parameter's own text beside the file; the type without a named
  // file writes none; a fourth text joins the third.
  J_ST_TEKST = PADR("Dziekujemy za zakupy", 80);
  faktura("FB ", "2");
  EXPECT_EQ(elementy(zapisana("FB ", "2"), "StopkaFaktury"),
            (std::vector<std::string>{"Dziękujemy &amp; zapraszamy", "Dziekujemy za zakupy",
                                      "Towar nie podlega &lt;reklamacji&gt;"}));
  // With four texts, only three elements are written: the last two are joined with a space.
  faktura("FV ", "3");
  EXPECT_EQ(elementy(zapisana("FV ", "3"), "StopkaFaktury"),
            (std::vector<std::string>{"Zwrot towaru w ciagu 14 dni.", "Dziękujemy &amp; zapraszamy",
                                      "Dziekujemy za zakupy Towar nie podlega &lt;reklamacji&gt;"}));
}

TEST_F(KsefZnaczniki, AFooterLongerThanTheStructureTakesIsCutAndAnUnreadableOneNamed) {
  set_xml_clock(kFa2);
  plik("FV_STOPA.TXT", "Stopka rodzaju");
  // Two lines of 3000 and 1000 characters; joined with a space they come to 4001.
  plik("staly.txt", std::string(3000, 'a') + "\r\n" + std::string(1000, 'b'));
  J_ST_TEKS1 = PADR("Druga linia", 80);
  faktura("FV ", "1");
  const std::vector<std::string> s = elementy(zapisana("FV ", "1"), "StopkaFaktury");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].size(), kKsefStopka);
  // The cut keeps kKsefStopka characters: 3000 + 1 space + 499 = 3500.
  EXPECT_EQ(s[1], std::string(3000, 'a') + " " + std::string(499, 'b'));
  EXPECT_EQ(s[2], "Druga linia");

  // An unreadable footer file is named, not skipped.
  fs::remove(dir() / "staly.txt");
  // A directory under the file's name cannot be read as text, so the invoice is refused and the
  // file is named, instead of being written without the footer.
  fs::create_directory(dir() / "staly.txt");
  faktura("FV ", "2");
  const KsefWynik w = generuj("FV ", "2");
  EXPECT_EQ(w.stan, KsefStan::kOdmowa);
  EXPECT_NE(w.powod.find("staly.txt"), std::string::npos) << w.powod;
}

// ---- Invoices made from issue notes ----

TEST_F(KsefZnaczniki, IssueNotesAndTheirDeliveryDateByRemarkWordsAndMarkers) {
  // uwaga is the remark and opis the type's description; the other fields are the expected
  // made-from-notes flag, the note numbers, and whether the delivery date is kept.
  struct W {
    const char* uwaga;
    const char* opis;
    std::vector<const char*> znaczniki;
    bool z_wydan;
    std::vector<std::string> numery;
    bool data;
  };
  // "WZ 5,7" gives WZ-5 and WZ-7, and "wz 0005,5,000" gives one WZ-5: leading zeros go, a repeat
  // merges and zero is dropped. The word WZ- or the marker WZ-.TXT keeps the flag but lists no
  // numbers. The word WZ= or the marker WZ--.TXT also drops the date, even beside DATA_WZ.TXT or
  // DATA_WYD.TXT.
  const std::vector<W> tabela = {
      {"WZ 5,7", "FAKTURA", {}, true, {"WZ-5", "WZ-7"}, false},
      {"WZ-12", "FAKTURA", {}, true, {"WZ-12"}, false},
      {"WZ=3, 4  DOSTAWA 15.03", "FAKTURA", {}, true, {"WZ-3", "WZ-4"}, false},
      {"wz 0005,5,000", "FAKTURA", {}, true, {"WZ-5"}, false},
      {"WZ 123456789", "FAKTURA", {}, false, {}, true},  // no note number has nine digits
      {"WZOR", "FAKTURA", {}, false, {}, true},
      {"FV 123 Z DNIA 05.03.2025", "FAKTURA", {}, false, {}, true},
      {"WZ 5", "FAKTURA", {"DATA_WZ.TXT"}, true, {"WZ-5"}, true},
      {"WZ 5", "FAKTURA", {"data_wyd.txt"}, true, {"WZ-5"}, true},
      {"WZ 5", "FAKTURA WZ-", {"DATA_WZ.TXT"}, true, {}, true},
      {"WZ 5", "FAKTURA", {"WZ-.TXT"}, true, {}, false},
      {"WZ 5", "FAKTURA WZ=", {"DATA_WZ.TXT"}, true, {}, false},
      {"WZ 5", "FAKTURA", {"WZ--.TXT", "DATA_WYD.TXT"}, true, {}, false},
      {"WZ 5", "FAKTURA =WZ= -WZ-", {}, true, {"WZ-5"}, false},
  };
  for (const W& w : tabela) {
    SCOPED_TRACE(std::string(w.uwaga) + " / " + w.opis);
    for (const char* z : w.znaczniki) plik(z, "");
    const KsefWz k = KSEF_WZ(w.uwaga, w.opis, Period{2025, 3});
    EXPECT_EQ(k.z_wydan, w.z_wydan);
    EXPECT_EQ(k.numery, w.numery);
    EXPECT_EQ(k.data_dostawy, w.data);
    for (const char* z : w.znaczniki) fs::remove(dir() / z);
  }
  // The notes' numbers as the month's notes print them.
  J_ZER_NRD = "T";
  EXPECT_EQ(KSEF_WZ("WZ 5", "FAKTURA", Period{2025, 3}).numery, std::vector<std::string>{"WZ-5/03"});
}

TEST_F(KsefZnaczniki, AnInvoiceFromIssueNotesNamesThemAndKeepsItsDeliveryDateOnlyWhenAsked) {
  // ODBIORCA carries the remark the notes are read from; DATA_WYD is the date P_6 would take.
  const KValues z_wydan = {{"ODBIORCA", std::string("WZ 5,7")}, {"DATA_WYD", std::string("20250304")}};
  for (const auto& [zegar, gen] : {std::pair{kFa2, 2}, {kFa3, 3}}) {
    SCOPED_TRACE(gen);
    set_xml_clock(zegar);
    const std::string n = std::to_string(gen);
    faktura("FV ", n, z_wydan);
    const std::string xml = zapisana("FV ", n);
    EXPECT_EQ(elementy(xml, "WZ"), (std::vector<std::string>{"WZ-5", "WZ-7"}));
    // For an invoice made from notes with no marker, the date is left out in both generations.
    EXPECT_TRUE(elementy(xml, "P_6").empty());
    golden("wz_fa" + n + ".xml", xml);
  }
  set_xml_clock(kFa3);
  // Under the word "WZ-" the notes are left out; with "DATA_WZ.TXT" the
  // delivery date is kept.
  plik("DATA_WZ.TXT", "");
  // FB's description holds the word WZ-.
  faktura("FB ", "4", z_wydan);
  std::string xml = zapisana("FB ", "4");
  EXPECT_TRUE(elementy(xml, "WZ").empty());
  EXPECT_EQ(elementy(xml, "P_6"), std::vector<std::string>{"2025-03-04"});
  // "WZ=" leaves out the date as well.
  faktura("FC ", "5", z_wydan);
  xml = zapisana("FC ", "5");
  EXPECT_TRUE(elementy(xml, "WZ").empty());
  EXPECT_TRUE(elementy(xml, "P_6").empty());
  // An invoice not made from notes writes its own delivery date, marker or
  // none, as its printout does.
  fs::remove(dir() / "DATA_WZ.TXT");
  faktura("FV ", "6", {{"DATA_WYD", std::string("20250307")}});
  xml = zapisana("FV ", "6");
  EXPECT_EQ(elementy(xml, "P_6"), std::vector<std::string>{"2025-03-07"});
  EXPECT_TRUE(elementy(xml, "WZ").empty());
}

// ---- Further third parties ----

const char* const kPodmiot3 =
    "<!-- faktor i platnik -->\r\n"
    "<Podmiot3>\r\n"
    "  <DaneIdentyfikacyjne>\r\n"
    "    <NIP>7962928234</NIP>\r\n"
    "    <Nazwa>FAKTOR \xC5\x81\xC3\xB3" "d\xC5\xBA &amp; Syn SA</Nazwa>\r\n"  // UTF-8
    "  </DaneIdentyfikacyjne>\r\n"
    "  <Adres>\r\n"
    "    <KodKraju>PL</KodKraju>\r\n"
    "    <AdresL1>   D\xC5\x82uga 5,\r\n        00-950 Warszawa   </AdresL1>\r\n"
    "  </Adres>\r\n"
    "  <Rola>1</Rola>\r\n"
    "</Podmiot3>\r\n"
    "<Podmiot3 xmlns=\"%NS%\"><DaneIdentyfikacyjne><NIP>5250000001</NIP><Nazwa>PLATNIK</Nazwa>"
    "</DaneIdentyfikacyjne><Adres><KodKraju>PL</KodKraju><AdresL1>Prosta 2</AdresL1></Adres>"
    "<Rola>3</Rola></Podmiot3>\r\n";

// Replaces every %NS% with the generation's namespace, so the fragment's second element declares
// the namespace the document uses.
std::string z_przestrzenia(std::string t, int gen) {
  const std::string ns = gen == 3 ? "http://crd.gov.pl/wzor/2025/06/25/13775/"
                                  : "http://crd.gov.pl/wzor/2023/06/29/12648/";
  return std::regex_replace(t, std::regex("%NS%"), ns);
}

TEST_F(KsefZnaczniki, ThirdPartiesFromTheFragmentFileAreWrittenElementByElement) {
  for (const auto& [zegar, gen] : {std::pair{kFa2, 2}, {kFa3, 3}}) {
    SCOPED_TRACE(gen);
    set_xml_clock(zegar);
    // The file starts with a UTF-8 byte order mark, which the generator must accept.
    plik("firma_p3.txt", "\xEF\xBB\xBF" + z_przestrzenia(kPodmiot3, gen));
    const std::string n = std::to_string(gen);
    faktura("FV ", n);
    const std::string xml = zapisana("FV ", n);
    EXPECT_EQ(elementy(xml, "Rola"), (std::vector<std::string>{"1", "3"}));
    const std::vector<std::string> adresy = elementy(xml, "AdresL1");
    // The first two AdresL1 elements come before the fragment's, so the fragment's first address
    // is at index 2.
    ASSERT_EQ(adresy.size(), 4u);
    // Leading and trailing spaces go, and the inner line break with its indent collapses to one
    // space.
    EXPECT_EQ(adresy[2], "Długa 5, 00-950 Warszawa");
    EXPECT_EQ(elementy(xml, "Nazwa")[2], "FAKTOR Łódź &amp; Syn SA");
    // Neither the fragment's comment nor any namespace declaration after the first Podmiot3 is
    // carried into the invoice.
    EXPECT_EQ(xml.find("<!--"), std::string::npos);
    EXPECT_EQ(xml.find("xmlns=\"http://crd.gov.pl/wzor", xml.find("<Podmiot3")), std::string::npos);
    golden("podmiot3_fa" + n + ".xml", xml);
  }
  // A blank file, like any marker, adds nothing.
  plik("firma_p3.txt", " \r\n");
  faktura("FV ", "4");
  EXPECT_TRUE(elementy(zapisana("FV ", "4"), "Rola").empty());
}

TEST_F(KsefZnaczniki, AFragmentNotWellFormedOrNotAllowedRefusesTheInvoiceNamingTheFile) {
  set_xml_clock(kFa3);
  const std::string dobry =
      "<Podmiot3><DaneIdentyfikacyjne><NIP>7962928234</NIP><Nazwa>FAKTOR</Nazwa></DaneIdentyfikacyjne>"
      "<Adres><KodKraju>PL</KodKraju><AdresL1>Prosta 2</AdresL1></Adres><Rola>1</Rola></Podmiot3>";
  struct F {
    const char* opis;
    std::string tresc;
    const char* powod;  // a part of the reason
  };
  const std::vector<F> tabela = {
      {"not closed", "<Podmiot3><Rola>1</Rola>", "niepoprawny XML"},
      {"escapes the element", dobry + "</Podmiot2><Fa><P_15>0</P_15>", "niepoprawny XML (line 1: "},
      {"a document type", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + dobry,
       "niepoprawny XML"},
      {"an entity", "<Podmiot3><Rola>&xxe;</Rola></Podmiot3>", "niepoprawny XML"},
      {"an XML declaration", "<?xml version=\"1.0\"?>\n" + dobry, "deklaracji"},
      {"CP852 bytes", "<Podmiot3><Nazwa>D\x88uga</Nazwa></Podmiot3>", "niepoprawny XML"},
      {"another element", "<Podmiot2><Rola>1</Rola></Podmiot2>", "tylko elementy Podmiot3"},
      {"text outside", "FAKTOR " + dobry, "tekst poza"},
      {"an attribute", "<Podmiot3><Rola typ=\"x\">1</Rola></Podmiot3>", "atrybutami"},
      {"a foreign namespace", "<Podmiot3 xmlns=\"urn:inny\"><Rola>1</Rola></Podmiot3>", "przestrzeni"},
      {"mixed content", "<Podmiot3>FAKTOR<Rola>1</Rola></Podmiot3>", "tekst obok"},
      {"an empty element", "<Podmiot3><Rola/></Podmiot3>", "pusty element Rola"},
      {"too large", dobry + std::string(kKsefFirmaP3Max, ' '), "bajtow"},
      {"schema says no", "<Podmiot3><Rola>1</Rola></Podmiot3>", "niezgodny ze schematem"},
  };
  int nr = 0;
  for (const F& f : tabela) {
    SCOPED_TRACE(f.opis);
    plik("FIRMA_P3.TXT", f.tresc);
    const std::string n = std::to_string(++nr);
    faktura("FV ", n, {{"KSEF_TN", std::string("T")}});
    const KsefWynik w = generuj("FV ", n);
    EXPECT_EQ(w.stan, KsefStan::kOdmowa);
    EXPECT_NE(w.powod.find(f.powod), std::string::npos) << w.powod;
    // The schema refusal is the only reason not expected to name the file.
    if (std::string(f.powod) != "niezgodny ze schematem") {
      EXPECT_NE(w.powod.find("FIRMA_P3.TXT"), std::string::npos) << w.powod;
    }
    EXPECT_FALSE(fs::exists(sys::resolve(w.plik)));
    // KSEF_TN, set to T in faktura's call, is cleared to a blank by every refusal here.
    EXPECT_EQ(field(P + "/dowod", "FV ", n, "KSEF_TN"), " ");
  }
}

}  // namespace
}  // namespace velt::tax
