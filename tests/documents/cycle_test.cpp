// The document cycle started for one document: it shows the document and
// ends after it, without offering the next header.
#include "documents/dokumenty.h"
#include "documents_fixture.h"

namespace velt::documents::testing {
namespace {

TEST_F(DocsTest, CycleForOneDocumentShowsItAndEnds) {
  append("24\\06\\dowod", {{"RD", "FV "},
                           {"NRD", "       8"},
                           {"R_P", "R"},
                           {"S_Z", "S"},
                           {"MAG", "1"},
                           {"ODB", "ODB1"},
                           {"NODB", "FIRMA ODBIORCA"},
                           {"DATA", "20240610"},
                           {"SPZ", "G"}});
  append("24\\06\\dow", {{"RD", "FV "},
                         {"NRD", "       8"},
                         {"LP", "  1"},
                         {"MAG", "1"},
                         {"INDEKS", "A1"},
                         {"NAZWA", "TOWAR A"},
                         {"ILOSC", "3"},
                         {"CENA", "10"},
                         {"WARTOSC", "30"},
                         {"PODATEK", "6.9"},
                         {"NB", "N"},
                         {"PODATEK0", "23"}});
  open();
  std::vector<std::string> ekran;
  // One Esc leaves the lines; a second header would wait for keys that never come.
  screen_->on_idle([&, n = 0]() mutable {
    if (n++ > 0) return false;
    for (int r = 0; r < 25; ++r) ekran.push_back(row(r));
    screen_->type(ESC);
    return true;
  });
  DBU_DOW(1, "FV ", "       8");
  ASSERT_EQ(ekran.size(), 25u);
  EXPECT_NE(ekran[0].find("WYSWIETLANIE   DOWODOW"), std::string::npos);
  EXPECT_NE(ekran[2].find("Kod: ODB1"), std::string::npos) << ekran[2];
  EXPECT_NE(ekran[4].find("FIRMA ODBIORCA"), std::string::npos) << ekran[4];
  EXPECT_NE(ekran[10].find("TOWAR A"), std::string::npos) << ekran[10];
  EXPECT_EQ(KLUCZ, 1);
}

}  // namespace
}  // namespace velt::documents::testing

namespace velt::documents::testing {
namespace {

// Quick receipts: Enter on the receipt type paid in cash goes straight to
// the lines; without the parameter the header goes on to the date. Esc
// leaves the lines, and Esc in the next header leaves the cycle.
TEST_F(DocsTest, QuickReceiptGoesStraightToItsLinesAndTheCycleStillEnds) {
  append("24\\06\\slow", {{"RD", "SD "},
                          {"R_P", "R"},
                          {"S_Z", "S"},
                          {"KTO", "O"},
                          {"NB", "B"},
                          {"CUV", "U"},
                          {"OPIS", "PARAGON"}});
  open();
  for (const std::string szybko : {"T", "N"}) {
    SCOPED_TRACE(szybko);
    J_SD = "SD ";
    J_SD_Z1MAG = szybko;
    rights::ARC_RD = "SD ";
    std::vector<std::vector<std::string>> ekrany;
    screen_->on_idle([&] {
      if (ekrany.size() >= 8) return false;
      std::vector<std::string> e;
      for (int r = 0; r < 25; ++r) e.push_back(row(r));
      ekrany.push_back(e);
      screen_->type(ekrany.size() == 1 ? ENTER : ESC);
      return true;
    });
    ASSERT_NO_THROW(DBU_DOW(0));
    ASSERT_GE(ekrany.size(), 2u);
    EXPECT_NE(ekrany[0][2].find("Rd: SD"), std::string::npos) << ekrany[0][2];
    const bool w_liniach = ekrany[1][24].find("F5-DRUK") != std::string::npos;
    EXPECT_EQ(w_liniach, szybko == "T") << ekrany[1][24];
    if (w_liniach) {
      EXPECT_EQ(ekrany[1][24].substr(45), PADR("F5-DRUK", 24) + "Esc-Wyjscie");
    }
  }
}

}  // namespace
}  // namespace velt::documents::testing
