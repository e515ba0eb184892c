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

// A cash receipt of the receipt type goes from its type straight to the
// lines; Esc on the next empty header ends the cycle.
TEST_F(DocsTest, CashReceiptSkipsTheRestOfTheHeader) {
  append("24\\06\\slow", {{"RD", "SD "},
                          {"R_P", "R"},
                          {"S_Z", "S"},
                          {"KTO", "O"},
                          {"NB", "B"},
                          {"CUV", "U"},
                          {"NRD", "0"},
                          {"OPIS", "PARAGON"}});
  open();
  rights::ARC_RD = "SD ";
  J_SD = "SD ";
  J_SD_Z1MAG = "T";
  std::vector<std::string> w_liniach;
  screen_->on_idle([&, n = 0]() mutable {
    switch (n++) {
      case 0:  // the type field: Enter
        screen_->type(ENTER);
        return true;
      case 1:  // the lines: seen
        for (int r = 0; r < 25; ++r) w_liniach.push_back(row(r));
        [[fallthrough]];
      default:  // then Esc out of the line, the lines and the next header
        if (n > 6) return false;
        screen_->type(ESC);
        return true;
    }
  });
  DBU_DOW(0);
  ASSERT_EQ(w_liniach.size(), 25u);
  EXPECT_NE(w_liniach[2].find("Rd: SD"), std::string::npos) << w_liniach[2];
  EXPECT_NE(w_liniach[24].find("F5-DRUK"), std::string::npos) << w_liniach[24];
}

}  // namespace
}  // namespace velt::documents::testing
