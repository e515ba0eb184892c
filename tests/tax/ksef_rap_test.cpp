// The listing of documents to report as e-invoices: which documents it
// takes, the state of each, and the printout.
#include <gtest/gtest.h>

#include "tax/ksef_rap.h"
#include "tax/tax_fixture.h"

namespace velt::tax::testing {
namespace {

// Four document types in area 9: FS and FK are reported sales and corrections, FN lacks the
// KSEF_TN mark and is never listed, and PK is a purchase.
class KsefRapTest : public TaxTest {
 protected:
  void SetUp() override {
    TaxTest::SetUp();
    typ("FS ", 9, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"KSEF_TN", "T"}});
    typ("FK ", 9, {{"R_P", "K"}, {"S_Z", "S"}, {"KTO", "O"}, {"KSEF_TN", "T"}});
    typ("FN ", 9, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}});  // not reported
    typ("PK ", 9, {{"R_P", "P"}, {"S_Z", "Z"}, {"KTO", "D"}, {"KSEF_TN", "T"}});
    // This number is stored on FK 1, which the listing therefore shows in state kNumer.
    const std::string numer = "5250000001-20240520-0A0B0C0D0E0F-1F";
    // FS 2 is marked as generated but has no number, so it is kWygenerowany; its gross value is
    // 100 + 23 = 123.
    dok("FS ", 2, "20240520", "RS", "ODB1",
        {{"NODB", "ODBIORCA PIERWSZY"}, {"NETTO", "100"}, {"VAT", "23"}, {"KSEF_TN", "T"}});
    // FS 1 has no mark, so it counts as not generated, and it is the only document the kBezPliku
    // filter keeps.
    dok("FS ", 1, "20240520", "RS", "ODB2", {{"NODB", "ODBIORCA DRUGI"}, {"NETTO", "10"}});
    dok("FK ", 1, "20240519", "KS", "ODB1", {{"KSEF_TN", "T"}, {"KSEF", numer}, {"NETTO", "-5"}});
    // Dated the 31st: outside the range that ends on the 20th, but inside the whole-month walk.
    dok("FS ", 3, "20240531", "RS", "ODB1", {{"NETTO", "1"}});
    dok("FN ", 1, "20240520", "RS", "ODB1");
    // A purchase that carries a KSEF value is still never listed.
    dok("PK ", 1, "20240520", "PZ", "DOST1", {{"KSEF", "Z_POZA"}});
  }
  // Trims the type and number and joins them with "-", e.g. "FS " and "2" give "FS-2".
  static std::vector<std::string> lista(const std::vector<DowodKsef>& d) {
    std::vector<std::string> out;
    for (const DowodKsef& x : d) out.push_back(ALLTRIM(x.rd) + "-" + ALLTRIM(x.nrd));
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(KsefRapTest, ReportedSalesOfTheRangeWithTheirState) {
  const Date od = Date::from_ymd(2024, 5, 1), do_ = Date::from_ymd(2024, 5, 20);
  const struct {
    FiltrKsef filtr;
    V dowody;
  } cases[] = {
      {FiltrKsef::kWszystkie, {"FK-1", "FS-1", "FS-2"}},
      {FiltrKsef::kBezPliku, {"FS-1"}},
      {FiltrKsef::kBezNumeru, {"FS-1", "FS-2"}},
  };
  // In each case the order is FK before FS, with numbers ascending within a type; kBezNumeru keeps
  // both FS documents because neither has a KSEF number.
  for (const auto& c : cases) {
    const auto d = DOWODY_KSEF(*store::AREA(6), *store::AREA(9), {od, do_, c.filtr});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(lista(*d), c.dowody) << static_cast<int>(c.filtr);
  }
  // Through the month walker, over the whole month.
  const auto m = ZBIERZ_KSEF({od, Date::from_ymd(2024, 5, 31), FiltrKsef::kWszystkie});
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(lista(*m), (V{"FK-1", "FS-1", "FS-2", "FS-3"}));
  EXPECT_EQ((*m)[0].stan, StanKsef::kNumer);
  EXPECT_EQ((*m)[1].stan, StanKsef::kNiewygenerowany);
  EXPECT_EQ((*m)[2].stan, StanKsef::kWygenerowany);
  EXPECT_DOUBLE_EQ((*m)[2].brutto, 123);
  // A month without tables is named and left out; the rest still comes.
  const auto dwa = ZBIERZ_KSEF({Date::from_ymd(2024, 4, 30), do_, FiltrKsef::kWszystkie});
  ASSERT_TRUE(dwa.ok());
  EXPECT_EQ(lista(*dwa), (V{"FK-1", "FS-1", "FS-2"}));
}

// The counts follow the states: of 4 documents, FS-1 and FS-3 have no file (2), FS-2 has a file
// but no number (1), and FK-1 has a number (1).
TEST_F(KsefRapTest, PrintoutNamesEachStateAndCountsThem) {
  const UstawieniaRapKsef u{Date::from_ymd(2024, 5, 1), Date::from_ymd(2024, 5, 31),
                            FiltrKsef::kWszystkie};
  const auto d = ZBIERZ_KSEF(u);
  ASSERT_TRUE(d.ok());
  // wydruk captures what the report prints; the ordinal column follows the listing order (FK-1 is
  // 1, FS-2 is 3), and the buyer name is cut to the column width.
  const std::string w = wydruk([&] { RAP_KSEF_(*d, u); });
  for (const char* s :
       {"ZESTAWIENIE DOWODOW DO KSEF", "Okres: 01.05.2024 - 31.05.2024",
        "   1 FK-1           19.05.2024 ODB1", "5250000001-20240520-0A0B0C0D0E0F-1F",
        "   3 FS-2           20.05.2024 ODB1 ODBIORCA PIERWS", "123.00  WYGENEROWANY, BEZ NUMERU",
        "   2 FS-1           20.05.2024 ODB2 ODBIORCA DRUGI", "10.00  NIE WYGENEROWANY",
        "Dokumentow: 4   bez pliku: 2   bez numeru: 1   z numerem: 1"})
    EXPECT_NE(w.find(s), std::string::npos) << s << "\n" << w;
}

}  // namespace
}  // namespace velt::tax::testing
