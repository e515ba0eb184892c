// The working lines of the document cycle: lines a caller prepared ("()"
// in M_NAZWA) survive the header and end the cycle after their document;
// an ordinary cycle starts every document with empty lines, whatever "dd"
// held while its header was entered.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

class CycleLinesTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\slow", {{"RD", "SD "},
                            {"R_P", "R"},
                            {"S_Z", "S"},
                            {"KTO", "O"},
                            {"NB", "B"},
                            {"CUV", "U"},
                            {"OPIS", "PARAGON"}});
    append("24\\06\\slow", {{"RD", "FVK"}, {"R_P", "K"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                            {"CUV", "U"}, {"OPIS", "KOREKTA"}});
    open();
    J_SD = "SD ";
    J_SD_Z1MAG = "N";
  }
  void TearDown() override {
    M_NAZWA.clear();
    ZADANY_DOWOD.reset();
    DocsTest::TearDown();
  }
  // A line of goods A1 left in "dd" under another document's number.
  void line_in_dd() {
    xbase::WorkArea* dd = store::AREA(4);
    ASSERT_NE(dd, nullptr);
    ASSERT_TRUE(dd->try_append_blank().ok());
    for (const auto& [f, v] : std::vector<std::pair<std::string, std::string>>{
             {"LP", "  1"}, {"MAG", "1"}, {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"}, {"RD", "FV "},
             {"NRD", "      99"}, {"R_P", "R"}, {"S_Z", "S"}, {"NB", "N"}, {"PODATEK0", "23"}})
      ASSERT_TRUE(dd->put_str(f, v).ok()) << f;
    ASSERT_TRUE(dd->put_num("ILOSC", 2).ok());
    ASSERT_TRUE(dd->put_num("CENA", 10).ok());
    ASSERT_TRUE(dd->put_num("WARTOSC", 20).ok());
  }
  long lines_in_dd() {
    auto n = store::AREA(4)->reccount();
    return n.ok() ? static_cast<long>(*n) : -1;
  }

  // Runs the cycle: each header gets `at_header` (then PgDn, or Esc after
  // `documents` headers), each line browser is noted and left with Esc, and
  // a document with lines is then abandoned.
  struct Run {
    int headers = 0;
    std::vector<std::vector<std::string>> line_screens;
  };
  Run run(int documents, const std::function<void()>& at_header) {
    Run r;
    screen_->on_idle([&, idles = 0]() mutable {
      if (++idles > 20) return false;
      std::vector<std::string> e;
      std::string all;
      for (int i = 0; i < 25; ++i) {
        e.push_back(row(i));
        all += e.back();
      }
      if (all.find("CZY SKONCZY") != std::string::npos) {
        screen_->type('N');
      } else if (e[24].find("F5-DRUK") != std::string::npos) {
        r.line_screens.push_back(e);
        screen_->type(ESC);
      } else if (++r.headers > documents) {
        screen_->type(ESC);
      } else {
        at_header();
        screen_->type(PGDN);
      }
      return true;
    });
    DBU_DOW(0);
    return r;
  }
};

TEST_F(CycleLinesTest, PreparedLinesSurviveTheHeaderAndEndTheCycle) {
  line_in_dd();
  M_NAZWA = "()";
  ZADANY_DOWOD = ZadanyDowod{"FV ", "ODB1", ""};
  const Run r = run(5, [] {});
  // The header was accepted at once; the prepared line is the document's,
  // under the header's number.
  EXPECT_EQ(r.headers, 0);
  ASSERT_EQ(r.line_screens.size(), 1u);
  const auto& e = r.line_screens[0];
  EXPECT_NE(e[2].find("Rd: FV  \xB3 Nr:       8"), std::string::npos) << e[2];
  EXPECT_NE(e[2].find("Kod: ODB1"), std::string::npos) << e[2];
  EXPECT_NE(e[10].find("TOWAR A"), std::string::npos) << e[10];
  // Abandoned, the cycle ended after it, and the mark is gone.
  EXPECT_TRUE(saw("CZY SKONCZY"));
  EXPECT_EQ(ALLTRIM(M_NAZWA), "");
  EXPECT_EQ(lines_in_dd(), 0);
}

TEST_F(CycleLinesTest, OrdinaryCycleStartsEachDocumentWithEmptyLines) {
  rights::ARC_RD = "SD ";
  line_in_dd();
  // Lines left in "dd" while each header is entered are not the document's.
  const Run r = run(2, [this] { line_in_dd(); });
  EXPECT_EQ(r.headers, 3);  // two documents, the third header left with Esc
  // (Esc leaves the empty line's field first, then the browser.)
  ASSERT_GE(r.line_screens.size(), 2u);
  for (const auto& e : r.line_screens) {
    EXPECT_NE(e[2].find("Rd: SD"), std::string::npos) << e[2];
    EXPECT_EQ(e[10].find("TOWAR A"), std::string::npos) << e[10];
  }
  EXPECT_FALSE(saw("CZY SKONCZY"));
}

// A sale correction's remark "... Z DNIA ..." makes a new correction take
// the lines of the invoice it names; one called up for correction keeps
// its own, which the cycle loads (the remark must not switch that off).
TEST_F(CycleLinesTest, OnlyNewCorrectionTakesLinesFromTheNamedInvoice) {
  for (const int klucz : {0, 2}) {
    SCOPED_TRACE(klucz);
    KLUCZ = klucz;
    M_RD = "FVK";
    TYP_ODSWIEZ();
    ASSERT_TRUE(TYP().korekta_sprzedazy());
    ZMIANA_KLUCZA = false;
    M_ODBIORCA = PADR("       5 Z DNIA 03.06.2024", 150);
    EXPECT_TRUE(FV_RU_());
    EXPECT_EQ(ZMIANA_KLUCZA, klucz == 0);
  }
}

}  // namespace
}  // namespace velt::documents::testing
