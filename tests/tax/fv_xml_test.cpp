// The flat XML invoice of a saved sale: well-formed, every element of the
// layout filled from the header, the lines and the company record, the
// sums over the lines; refused for what is no sale.
#include <gtest/gtest.h>

#include "tax/fv_xml.h"
#include "tax/tax_fixture.h"
#include "tax/xml_check.h"

namespace velt::tax::testing {
namespace {

// Checks that FV_XML writes a saved sale document as an XML invoice at the path PLIK_FV_XML names,
// and that it refuses a document that is not a sale or does not exist. The fixture's dok and lin
// store a header and lines. FV_XML is then called with the kind and the right-aligned number, and
// the file it reports is parsed back with read_xml_file. The helper w follows a path of child
// names and returns the text found, or "<brak name>" for the first child missing, so a failed
// expectation shows where the path broke instead of dereferencing null.
std::string w(const XmlNode& n, std::initializer_list<std::string_view> droga) {
  const XmlNode* x = &n;
  for (std::string_view s : droga) {
    x = x->child(s);
    if (x == nullptr) return "<brak " + std::string(s) + ">";
  }
  return x->text;
}

class FvXmlTest : public TaxTest {};

TEST_F(FvXmlTest, SavedSaleBecomesTheFlatInvoice) {
  // The header below sets no UODB, so the expected Nabywca Ulica can only come from this
  // contractor record.
  trade::testing::TradeTest::kontrahent(3, "ODB1", {{"NODB", "ODBIORCA & SYN"}, {"UODB", "LIPOWA 2"},
                                                    {"MODB", "WARSZAWA"}, {"REGON", "5250000001"}});
  // DATA_WYD becomes DataSprzedazy, ODBIORCA becomes Uwagi, and Termin is the document date plus
  // the 14 days of TEZ. The expected Nazwa is NODB, a space, then NODB1 in different bytes from
  // those stored here.
  dok("FV ", 12, "20240520", "RS", "ODB1",
      {{"NODB", "ODBIORCA & SYN"}, {"NODB1", "\x9D\xA2" "d\xAB"}, {"REGON", "5250000001"},
       {"KODB", "00-001"}, {"MODB", "WARSZAWA"}, {"SPZ", "P"}, {"TEZ", "14"},
       {"ODBIORCA", "ZAM 7/05"}, {"DATA_WYD", "20240519"}});
  // Net-priced line: 4 × 25 = 100 net, 23 VAT, 123 gross.
  lin("FV ", 12, "20240520", "RS", "ODB1", "N", "23", 100, 23,
      {{"INDEKS", "T23"}, {"NAZWA", "TOWAR <A>"}, {"ILOSC", "4"}, {"CENA", "25"}, {"JM", "SZT"},
       {"LP", "  1"}});
  // Gross-priced line ("B"): 2.5 × 21.6 = 54 is gross, so the net is 54 − 4 = 50. The rate " 8" is
  // expected as "8", and the quantity with three decimals.
  lin("FV ", 12, "20240520", "RS", "ODB1", "B", " 8", 54, 4,
      {{"INDEKS", "T08"}, {"ILOSC", "2.5"}, {"CENA", "21.6"}, {"LP", "  2"}});
  lin("FV ", 12, "20240520", "RS", "ODB1", "N", "ZW", 0, 0,
      {{"INDEKS", "OPIS"}, {"ILOSC", "0"}, {"LP", "  3"}});  // a text line: left out
  // Same kind, date and contractor, number 13: its 999 must not reach Razem Netto, which is 100 +
  // 50 = 150.
  lin("FV ", 13, "20240520", "RS", "ODB1", "N", "23", 999, 1);  // another document

  // The number is passed right-aligned to eight characters; the file name and Numer use it trimmed
  // ("FV-12").
  const auto plik = FV_XML("FV ", "      12");
  ASSERT_TRUE(plik.ok()) << plik.error().message();
  EXPECT_EQ(PLIK_FV_XML("FV ", "      12"), "FV_XML\\FV-12.XML");
  EXPECT_EQ(*plik, sys::resolve("FV_XML\\FV-12.XML").string());
  const auto x = read_xml_file(*plik);
  ASSERT_TRUE(x.ok()) << x.error().message();
  EXPECT_EQ(x->name, "Faktura");
  const struct {
    std::initializer_list<std::string_view> droga;
    std::string wartosc;
  } cases[] = {
      {{"Numer"}, "FV-12"},
      {{"Typ"}, "FV"},
      {{"Data"}, "2024-05-20"},
      {{"DataSprzedazy"}, "2024-05-19"},
      {{"Uwagi"}, "ZAM 7/05"},
      {{"Sprzedawca", "Nazwa"}, "HURTOWNIA TEST"},
      {{"Sprzedawca", "Ulica"}, "POLNA 1"},
      {{"Sprzedawca", "Miasto"}, "WARSZAWA"},
      {{"Nabywca", "Kod"}, "ODB1"},
      {{"Nabywca", "Nazwa"}, "ODBIORCA & SYN \xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {{"Nabywca", "NIP"}, "5250000001"},
      {{"Nabywca", "Ulica"}, "LIPOWA 2"},
      {{"Nabywca", "KodPocztowy"}, "00-001"},
      {{"Platnosc", "Forma"}, "P"},
      {{"Platnosc", "Termin"}, "2024-06-03"},
      {{"Waluta"}, "PLN"},
      {{"Razem", "Netto"}, "150.00"},
      {{"Razem", "VAT"}, "27.00"},
      {{"Razem", "Brutto"}, "177.00"},
  };
  // Sums: VAT 23 + 4 = 27 and gross 150 + 27 = 177. The first path element labels a failure.
  for (const auto& c : cases) EXPECT_EQ(w(*x, c.droga), c.wartosc) << *c.droga.begin();

  const XmlNode* poz = x->child("Pozycje");
  ASSERT_NE(poz, nullptr);
  // Only two positions: the text line and document 13 add none.
  ASSERT_EQ(poz->children.size(), 2u);
  const struct {
    const char *lp, *indeks, *nazwa, *ilosc, *cena, *stawka, *netto, *vat, *brutto;
  } linie[] = {
      {"1", "T23", "TOWAR <A>", "4.000", "25.00", "23", "100.00", "23.00", "123.00"},
      {"2", "T08", "TOWAR", "2.500", "21.60", "8", "50.00", "4.00", "54.00"},
  };
  for (size_t i = 0; i < 2; ++i) {
    const XmlNode& p = poz->children[i];
    const auto& l = linie[i];
    EXPECT_EQ(w(p, {"Lp"}), l.lp);
    EXPECT_EQ(w(p, {"Indeks"}), l.indeks);
    EXPECT_EQ(w(p, {"Nazwa"}), l.nazwa);
    EXPECT_EQ(w(p, {"Ilosc"}), l.ilosc);
    EXPECT_EQ(w(p, {"Cena"}), l.cena);
    EXPECT_EQ(w(p, {"Stawka"}), l.stawka);
    EXPECT_EQ(w(p, {"Netto"}), l.netto);
    EXPECT_EQ(w(p, {"VAT"}), l.vat);
    EXPECT_EQ(w(p, {"Brutto"}), l.brutto);
  }
  // The price's kind is an attribute of the line as entered.
  const std::string tekst = czytaj(*plik);
  // Each price is written as entered, with its kind as an attribute; the gross 21.60 is not turned
  // into a net price.
  EXPECT_NE(tekst.find("<Cena rodzaj=\"netto\">25.00</Cena>"), std::string::npos) << tekst;
  EXPECT_NE(tekst.find("<Cena rodzaj=\"brutto\">21.60</Cena>"), std::string::npos) << tekst;
}

// One case is an existing PZ document that is not a sale, the other an FV number with no document.
TEST_F(FvXmlTest, NoSaleNoFile) {
  dok("PZ ", 1, "20240520", "PZ", "DOST1");
  const struct {
    const char *rd, *nrd, *blad;
  } cases[] = {
      {"PZ ", "1", "nie jest dokumentem sprzedazy"},
      {"FV ", "77", "brak dokumentu FV-77"},
  };
  for (const auto& c : cases) {
    const auto r = FV_XML(c.rd, c.nrd);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find(c.blad), std::string::npos) << r.error().message();
    // find_any_case also rules out a file whose name differs only in letter case.
    EXPECT_FALSE(sys::find_any_case(PLIK_FV_XML(c.rd, c.nrd)).has_value());
  }
}

}  // namespace
}  // namespace velt::tax::testing
