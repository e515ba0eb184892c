// A received e-invoice read into purchase items: a valid FA (3) file of
// every kind of line, files in other shapes, and files that must be
// refused because they are broken or unsafe.
#include <gtest/gtest.h>

#include "platform/sys/files.h"
#include "platform/sys/test_dir.h"
#include "tax/ksef_czyt.h"
#include "tax/xml_kit.h"

namespace velt::tax {
namespace {

// A flat copy of the compared fields of one read line, so a whole list can be checked with one
// EXPECT_EQ; the defaulted operator== compares the doubles exactly, so expected values must be
// ones the reader produces exactly.
struct Poz {
  std::string indeks, gtin, nazwa;
  double ilosc, netto, brutto;
  std::string stawka;
  bool operator==(const Poz&) const = default;
};
// Keeps file order and takes the net and gross unit prices of each line.
std::vector<Poz> pozycje(const FakturaOdebrana& f) {
  std::vector<Poz> out;
  for (const PozycjaFaktury& p : f.pozycje)
    out.push_back({p.indeks, p.gtin, p.nazwa, p.ilosc, p.cena_netto, p.cena_brutto, p.stawka});
  return out;
}
// Found by gtest through argument-dependent lookup to print a Poz in a failure; the rate is quoted
// so a leading space, as in " 8", stays visible.
void PrintTo(const Poz& p, std::ostream* os) {
  *os << "{" << p.indeks << "," << p.gtin << "," << p.nazwa << "," << p.ilosc << "," << p.netto
      << "," << p.brutto << ",'" << p.stawka << "'}";
}

// True when any note contains the text as a substring, so a test can match a distinctive fragment
// of a longer note; an empty list gives false.
bool ma(const std::vector<std::string>& uwagi, std::string_view tekst) {
  for (const std::string& u : uwagi)
    if (u.find(tekst) != std::string::npos) return true;
  return false;
}

// The fixture passes the official schema, and every line comes over with
// its quantity, prices and rate; what has no rate here is named.
TEST(CzytXmlFv, ValidFa3FileGivesEveryLine) {
  const std::filesystem::path wzor = std::string(VELT_SOURCE_DIR) + "/tests/tax/ksef_czyt_fa3.xml";
  // The fixture is checked against the schema first, so every value expected below comes from a
  // file the validator accepts.
  EXPECT_SHARED_VALID(wzor);
  velt::testing::TestDir dir;
  const auto tekst = sys::read_file(wzor);
  ASSERT_TRUE(tekst.ok());
  dir.write("ksef/import/5260250995-20260210-0a.xml", *tekst);

  // The file was written in lower case under forward slashes, but is asked for with backslashes
  // and capitals, so this passes only if the reader maps such a name onto the existing file.
  const auto f = CZYT_XML_FV("KSEF\\IMPORT\\5260250995-20260210-0A.XML");
  ASSERT_TRUE(f.ok()) << f.error().message();
  EXPECT_EQ(f->schemat, "FA (3)");
  EXPECT_EQ(f->numer, "FV 7/02/2026");
  EXPECT_EQ(f->data, Date::from_ymd(2026, 2, 10));
  EXPECT_EQ(f->nip, "5260250995");
  EXPECT_EQ(f->sprzedawca, "Dostawca \x9D\xA2" "d\xAB & Syn");  // CP852
  EXPECT_EQ(f->waluta, "PLN");
  EXPECT_EQ(f->rodzaj, "VAT");
  // Rates come back as two-character codes with single digits padded by a leading space; the first
  // line shows the prices, net 25 and gross 30.75, which is 25 × 1.23.
  const std::vector<Poz> oczekiwane = {
      {"A1", "5901234123457", "Towar A", 4, 25, 30.75, "23"},
      {"B-2", "", "\x97ruba ?8?", 2.5, 30, 32.4, " 8"},  // quotes outside CP852: "?"
      {"C3", "", "Ksi\xA5\xBEka", 1, 20, 21, " 5"},
      {"D4", "", "Us\x88uga zwolniona", 1, 12, 12, "ZW"},  // a value without quantity
      {"E5", "", "Z\x88om", 10, 0.5, 0, ""},
  };
  const std::vector<Poz> odczytane = pozycje(*f);
  EXPECT_EQ(odczytane, oczekiwane);
  // Exactly one note is allowed: the line whose rate has no code, so any further note, such as a
  // currency note, fails here.
  ASSERT_EQ(f->uwagi.size(), 1u);
  EXPECT_TRUE(ma(f->uwagi, "wiersz 5 Z\x88om: stawka oo nie przeniesiona")) << f->uwagi[0];
}

// Other shapes the reader takes: a namespace prefix, entities, a line priced
// gross only, a correction with its "before" lines, a currency.
TEST(CzytXmlFv, PrefixesCorrectionsAndCurrency) {
  velt::testing::TestDir dir;
  dir.write("a.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tns:Faktura xmlns:tns=\"x\">"
            "<tns:Podmiot1><tns:DaneIdentyfikacyjne><tns:NIP>5260250995</tns:NIP>"
            "</tns:DaneIdentyfikacyjne></tns:Podmiot1>"
            "<tns:Podmiot2><tns:DaneIdentyfikacyjne><tns:NIP>1111111111</tns:NIP>"
            "</tns:DaneIdentyfikacyjne></tns:Podmiot2>"
            "<tns:Fa><tns:KodWaluty>EUR</tns:KodWaluty><tns:P_1>2024-06-05</tns:P_1>"
            "<tns:P_2>FV 7/06</tns:P_2><tns:RodzajFaktury>KOR</tns:RodzajFaktury>"
            "<tns:FaWiersz><tns:Indeks>a1</tns:Indeks><tns:P_7>M&amp;M &#x141;</tns:P_7>"
            "<tns:P_8B>3</tns:P_8B><tns:P_9A>10</tns:P_9A><tns:P_12>23</tns:P_12>"
            "<tns:StanPrzed>1</tns:StanPrzed></tns:FaWiersz>"
            "<!-- after the correction, priced gross only -->"
            "<tns:FaWiersz><tns:Indeks>a1</tns:Indeks><tns:P_8B>2</tns:P_8B>"
            "<tns:P_9B>12.30</tns:P_9B><tns:P_12>23</tns:P_12></tns:FaWiersz>"
            "<tns:FaWiersz><tns:Indeks>X</tns:Indeks><tns:P_8B>1</tns:P_8B>"
            "<tns:P_11>-5.00</tns:P_11><tns:P_12>np I</tns:P_12></tns:FaWiersz>"
            "</tns:Fa></tns:Faktura>\n");
  const auto f = CZYT_XML_FV("a.xml");
  ASSERT_TRUE(f.ok()) << f.error().message();
  // The file has no form code element, so the schema name comes back empty.
  EXPECT_EQ(f->schemat, "");
  EXPECT_EQ(f->rodzaj, "KOR");
  // Indexes are upper-cased ("a1" becomes "A1"); the StanPrzed line enters with its quantity
  // negated (3 becomes -3); the gross-only 12.30 at 23 % gives net 10; line X, valued -5.00 at
  // quantity 1, becomes quantity -1 at price 5, so the sign rides on the quantity; "np I" maps to
  // "NP".
  EXPECT_EQ(pozycje(*f), (std::vector<Poz>{{"A1", "", "M&M \x9D", -3, 10, 12.3, "23"},
                                           {"A1", "", "", 2, 10, 12.3, "23"},
                                           {"X", "", "", -1, 5, 5, "NP"}}));
  // A currency other than złoty is reported as a note rather than refused.
  EXPECT_TRUE(ma(f->uwagi, "faktura w walucie EUR"));
}

TEST(CzytXmlFv, BrokenAndUnsafeFilesAreRefusedWithTheReason) {
  // A header with a valid date but no lines; each case appends to it what makes it fail.
  const std::string fa = "<Faktura><Fa><P_1>2024-06-05</P_1>";
  // A minimal line with quantity and net price, used where the failure must come from elsewhere.
  const std::string wiersz = "<FaWiersz><P_8B>1</P_8B><P_9A>1</P_9A></FaWiersz>";
  // Each case gives a label for the trace, the file text and a fragment the error message must
  // contain; any DOCTYPE is refused outright, so neither the nested entities nor the external
  // reference is ever expanded.
  const struct {
    const char* co;
    std::string tekst;
    const char* blad;
  } cases[] = {
      {"unclosed element", fa + "<FaWiersz><P_8B>1</P_8B></Fa></Faktura>", "well-formed"},
      {"plain text", "zwykly tekst", "well-formed"},
      {"an entity bomb behind a DOCTYPE",
       "<?xml version=\"1.0\"?><!DOCTYPE Faktura [<!ENTITY a \"aaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><Faktura><Fa><FaWiersz><P_7>&b;</P_7>"
       "</FaWiersz></Fa></Faktura>",
       "document type declaration"},
      {"an external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE Faktura [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<Faktura><Fa><FaWiersz><P_7>&x;</P_7></FaWiersz></Fa></Faktura>",
       "document type declaration"},
      {"another document", "<JPK><Fa>" + wiersz + "</Fa></JPK>", "to nie jest e-faktura"},
      {"no Fa", "<Faktura><Podmiot1/></Faktura>", "brak elementu Fa"},
      {"no lines", fa + "</Fa></Faktura>", "faktura bez pozycji"},
      {"a quantity in words", fa + "<FaWiersz><P_8B>dwa</P_8B></FaWiersz></Fa></Faktura>",
       "wiersz 1: P_8B nie jest liczba: dwa"},
      {"a price with a comma", fa + "<FaWiersz><P_9A>1,5</P_9A></FaWiersz></Fa></Faktura>",
       "P_9A nie jest liczba"},
      {"a date that is none", "<Faktura><Fa><P_1>2024-02-30</P_1>" + wiersz + "</Fa></Faktura>",
       "P_1 nie jest data"},
  };
  // One directory serves every case; b.xml is overwritten each time.
  velt::testing::TestDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.co);
    dir.write("b.xml", c.tekst);
    const auto f = CZYT_XML_FV("b.xml");
    ASSERT_FALSE(f.ok());
    EXPECT_NE(f.error().message().find(c.blad), std::string::npos) << f.error().message();
    // Every refusal must also name the file it came from.
    EXPECT_NE(f.error().message().find("b.xml"), std::string::npos) << f.error().message();
  }
  // A missing file fails as well; its message is not checked.
  EXPECT_FALSE(CZYT_XML_FV("nie_ma.xml").ok());

  // Larger than any e-invoice may be: refused before it is parsed.
  dir.write("c.xml", fa + wiersz + std::string(kMaxFakturaXml, ' ') + "</Fa></Faktura>");
  // The padding alone is kMaxFakturaXml spaces, so with the tags around it the file is over the
  // limit and must be refused by size before any parsing.
  const auto duzy = CZYT_XML_FV("c.xml");
  ASSERT_FALSE(duzy.ok());
  EXPECT_NE(duzy.error().message().find("larger than"), std::string::npos)
      << duzy.error().message();
}

TEST(CzytXmlFv, RateCodesOfBothGenerations) {
  const struct {
    const char* p12;
    const char* kod;
  } cases[] = {{"23", "23"},  {"22", "22"},   {"8", " 8"},     {"7", " 7"},     {"5", " 5"},
               {"4", " 4"},   {"3", " 3"},    {"0", " 0"},     {"0 KR", " 0"},  {"0 WDT", " 0"},
               {"0 EX", " 0"}, {"zw", "ZW"},  {"np", "NP"},    {"np I", "NP"},  {"np II", "NP"},
               {"oo", ""},    {"ZW", ""},     {"23 ", ""},     {"", ""}};
  // The input rate is printed so a failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(STAWKA_Z_P12(c.p12), c.kod) << c.p12;
}

}  // namespace
}  // namespace velt::tax
