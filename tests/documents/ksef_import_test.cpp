// The invoice files around a document: a received e-invoice (a valid FA (3)
// file) read into a new purchase by the remark "KSEF", every line with the
// file's quantity, price and rate (a rate that has no code here keeps the
// card's and is named); the flat XML invoice written when a sale of a type
// marked "FV.XML" is saved.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

struct Linia {
  std::string indeks;
  double ilosc, cena;
  std::string stawka;
  bool operator==(const Linia&) const = default;
};
void PrintTo(const Linia& l, std::ostream* os) {
  *os << "{" << l.indeks << "," << l.ilosc << "," << l.cena << ",'" << l.stawka << "'}";
}

class KsefImportTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    for (auto [indeks, stawka] : {std::pair{"B-2", "23"}, {"C3", "23"},
                                  {"D4", "23"}, {"E5", "23"}})
      append("24\\06\\as", {{"MAG", "1"}, {"INDEKS", indeks}, {"NAZWA", "TOWAR"}, {"JM", "SZT"},
                            {"PODATEK0", stawka}, {"ILOSC", "10"}, {"CENA", "10"}, {"CENA0", "6"}});
    append("24\\06\\zd", {{"ODB", "DOST1"}, {"NODB", "DOSTAWCA"}, {"REGON", "5260250995"}});
    const auto fa3 = sys::read_file(std::string(VELT_SOURCE_DIR) + "/tests/tax/ksef_czyt_fa3.xml");
    ASSERT_TRUE(fa3.ok());
    ASSERT_TRUE(sys::make_dirs(sys::resolve("KSEF\\IMPORT")).ok());
    ASSERT_TRUE(sys::write_file_atomic(sys::resolve("KSEF\\IMPORT\\FA3.XML"), *fa3).ok());
  }
  void zakup(const std::string& nb) {
    KLUCZ = 0;
    M_RD = "PZ ";
    TYP_ODSWIEZ();
    M_NRD = "       1";
    M_ODB = PADR("DOST1", 8);
    M_MAG = "1";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_NB = nb;
    M_ODBIORCA = PADR("KSEF FA3", 150);
    ASSERT_TRUE(store::AREA(4)->zap().ok());
  }
  static std::vector<Linia> linie() {
    std::vector<Linia> out;
    xbase::WorkArea* dd = store::AREA(4);
    for (auto s = dd->go_top(); s.ok() && !dd->eof(); s = dd->skip(1))
      out.push_back({ALLTRIM(dd->str("INDEKS")), dd->num("ILOSC"), dd->num("CENA"),
                     dd->str("PODATEK0")});
    return out;
  }
};

TEST_F(KsefImportTest, EveryLineWithItsQuantityPriceAndRate) {
  const struct {
    const char* nb;
    std::vector<Linia> linie;
  } cases[] = {
      {" ",
       {{"A1", 4, 25, "23"},
        {"B-2", 2.5, 30, " 8"},
        {"C3", 1, 20, " 5"},
        {"D4", 1, 12, "ZW"},
        {"E5", 10, 0.5, "23"}}},  // "oo": the card's rate
      // Gross-priced: the file's gross prices; "oo" has none, the card's
      // purchase price stands (and the line is named).
      {"B",
       {{"A1", 4, 30.75, "23"},
        {"B-2", 2.5, 32.4, " 8"},
        {"C3", 1, 21, " 5"},
        {"D4", 1, 12, "ZW"},
        {"E5", 10, 6, "23"}}},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nb);
    zakup(c.nb);
    rec_->messages().clear();
    ASSERT_EQ(POLECENIE_UWAG(), "KSEF");
    ASSERT_TRUE(POLECENIA_UWAG());
    EXPECT_EQ(linie(), c.linie);
    EXPECT_TRUE(saw("stawka oo nie przeniesiona")) << ::testing::PrintToString(rec_->messages());
    EXPECT_EQ(ALLTRIM(M_ODBIORCA), "FV 7/02/2026");
    EXPECT_EQ(M_KSEF, "FA3");
  }
}

TEST_F(DocsTest, SaleOfAFlatXmlTypeLeavesItsFileWhenSaved) {
  append("24\\06\\slow", {{"RD", "FX "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                          {"CUV", "U"}, {"NRD", "0"}, {"OPIS", "FAKTURA FV.XML"}});
  open();
  for (const char* rd : {"FV ", "FX "}) {
    KLUCZ = 0;
    M_RD = rd;
    TYP_ODSWIEZ();
    M_NRD = "       8";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_ODB = "ODB1    ";
    M_SPZ = "P";
    M_TEZ = 14;
    M_MAG = "1";
    M_NB = "N";
    xbase::WorkArea* dd = store::AREA(4);
    ASSERT_TRUE(dd->try_append_blank().ok());
    for (const auto& [f, v] : std::vector<std::pair<std::string, std::string>>{
             {"LP", "  1"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"}, {"RD", rd},
             {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"}, {"PODATEK0", "23"}})
      ASSERT_TRUE(dd->put_str(f, v).ok()) << f;
    for (const auto& [f, v] : std::vector<std::pair<std::string, double>>{
             {"ILOSC", 3}, {"CENA", 10}, {"WARTOSC", 30}, {"PODATEK", 6.9}, {"BRUTTO", 36.9}})
      ASSERT_TRUE(dd->put_num(f, v).ok()) << f;
    ASSERT_TRUE(WYJSCIE("T")) << rd;
  }
  // Only the marked type writes it (FX takes number 1 from its counter).
  EXPECT_FALSE(sys::find_any_case("FV_XML\\FV-8.XML").has_value());
  const auto plik = sys::find_any_case("FV_XML\\FX-1.XML");
  ASSERT_TRUE(plik.has_value()) << ::testing::PrintToString(rec_->messages());
  const auto xml = sys::read_file(*plik);
  ASSERT_TRUE(xml.ok());
  for (const char* s : {"<Numer>FX-1</Numer>", "<Kod>ODB1</Kod>", "<Ilosc>3.000</Ilosc>",
                        "<Brutto>36.90</Brutto>"})
    EXPECT_NE(xml->find(s), std::string::npos) << s << "\n" << *xml;
}

}  // namespace
}  // namespace velt::documents::testing
