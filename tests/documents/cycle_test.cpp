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
