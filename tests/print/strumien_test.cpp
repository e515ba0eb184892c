/*
 * Checks the print stream. INITDRUK opens one print file at a time, QOUT, QQOUT and NA_KOLUMNIE
 * write text while KOLUMNA counts the printed columns, STERUJ and the font calls write printer
 * codes that add no columns, and CLOSEDRUK ends the file. Polish letters go out as letter,
 * backspace and mark triples that litera_z_nadpisu reads back. The font strings follow
 * rights::M_DRUKARKA, and WOLNY_PLIK finds a printout name whose old file it could remove.
 */
#include "print/strumien.h"

#include "core/text.h"
#include "print_fixture.h"

namespace velt::print {
namespace {

using testing::czytaj;
using testing::PrintTest;
namespace fs = std::filesystem;

class StrumienTest : public PrintTest {};

TEST_F(StrumienTest, LinesBeginWithCrLfAndColumnsCountPrintedCharacters) {
  ASSERT_TRUE(INITDRUK("rob\\wydruk01.prn"));
  CZCIONKA_NORMALNA();
  QOUT("Lp");
  NA_KOLUMNIE(6, NADPIS("Ł"_cp));   // a triple takes one column
  NA_KOLUMNIE(8, "x");
  NA_KOLUMNIE(3, "y");                // already past: one blank
  STERUJ(std::string{kEsc, '!', '\x11'});
  QQOUT("z");
  // Traced: "Lp" gives 2, padding to 6 gives 6, the Ł triple 7, one blank and x 9, one blank and y
  // 11, the STERUJ codes nothing, and z 12.
  EXPECT_EQ(KOLUMNA(), 12);
  QOUT();
  WYSUW();
  QOUT("");
  ASSERT_TRUE(CLOSEDRUK());
  // QOUT starts each line with CR LF instead of ending it, so the file opens with the font codes
  // of CZCIONKA_NORMALNA, WYSUW adds only a form feed, and QOUT("") still writes CR LF.
  EXPECT_EQ(czytaj(dir / "rob" / "wydruk01.prn"),
            std::string("\x1B" "3 \x1B!\x05") + "\r\nLp    L\b/ x y\x1B!\x11z\r\n\f\r\n");
}

TEST_F(StrumienTest, OnlyOnePrintFileAtATime) {
  ASSERT_TRUE(INITDRUK("rob\\a.prn"));
  EXPECT_FALSE(INITDRUK("rob\\b.prn"));
  ASSERT_TRUE(CLOSEDRUK());
  EXPECT_FALSE(DRUK_OTWARTY());
  testing::zapisz(dir / "rob" / "plik", "x");
  // The folder for the file cannot be made through a plain file, so the open fails.
  EXPECT_FALSE(INITDRUK("rob\\plik\\a.prn")) << "a file where the folder should be";
}

TEST(Nadpisy, EveryPolishLetterEncodesAndDecodesBack) {
  const std::string litery = "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"_cp;
  const std::string zakodowane = NADPIS(litery + "Ab1");
  EXPECT_EQ(zakodowane.substr(0, 9), "a\b,c\b'e\b,");
  EXPECT_EQ(zakodowane.substr(zakodowane.size() - 3), "Ab1");
  // Three bytes for each letter, plus the three plain characters, which pass unchanged.
  ASSERT_EQ(zakodowane.size(), litery.size() * 3 + 3);
  for (size_t i = 0; i < litery.size(); ++i) {
    EXPECT_EQ(zakodowane[3 * i + 1], '\b');
    EXPECT_EQ(litera_z_nadpisu(zakodowane[3 * i], zakodowane[3 * i + 2]),
              static_cast<unsigned char>(litery[i]))
        << i;
  }
  // z with a mark other than "." is the acute letter; unknown pairs give 0.
  EXPECT_EQ(litera_z_nadpisu('Z', '-'), static_cast<unsigned char>("Ź"_cp[0]));
  EXPECT_EQ(litera_z_nadpisu('x', ','), 0);
}

TEST_F(StrumienTest, FontsFollowThePrinterSetting) {
  EXPECT_EQ(pcl_normalna().size(), 50u);
  EXPECT_EQ(pcl_duza().size(), 49u);
  EXPECT_NE(pcl_pogrubiona().find("\x1B(s4B"), std::string::npos);
  struct Case {
    std::string drukarka;
    std::string start;
    bool bez_wysuwu;
  };
  for (const Case& k : {Case{"EPSON", "\x1B" "3 \x1B!\x05", false},
                        Case{"PACKARD", pcl_normalna(), false},
                        Case{"PACKARDL-CHR(12)", pcl_normalna(), true}}) {
    rights::M_DRUKARKA = k.drukarka;
    ASSERT_TRUE(INITDRUK("rob\\f.prn"));
    CZCIONKA_NORMALNA();
    ASSERT_TRUE(CLOSEDRUK());
    EXPECT_EQ(testing::czytaj(dir / "rob" / "f.prn"), k.start) << k.drukarka;
    // BEZ_WYSUWU is true only for the setting that ends in CHR(12).
    EXPECT_EQ(BEZ_WYSUWU(), k.bez_wysuwu) << k.drukarka;
  }
  ASSERT_TRUE(INITDRUK("rob\\f.prn"));
  EXPECT_EQ(DRUK(30, 17), "\x1B!\x11");
  EXPECT_EQ(DRUK(), std::string("\x1B!\x01"));
  ASSERT_TRUE(CLOSEDRUK());
  // The file holds more bytes than the two strings DRUK returned.
  EXPECT_EQ(testing::czytaj(dir / "rob" / "f.prn"), "\x1B" "3\x1E\x1B!\x11\x1B" "3\x1C");
}

TEST_F(StrumienTest, AFileThatCannotBeRemovedGivesWayToTheFallbackNames) {
  EXPECT_EQ(plik_podgladu(), "rob\\wydruk01.prn");
  EXPECT_EQ(nazwa_zastepcza("rob\\wydruk01.prn", 51), "rob\\wydruk51.prn");
  testing::zapisz(dir / "rob" / "wydruk01.prn", "old");
  EXPECT_EQ(WOLNY_PLIK("rob\\wydruk01.prn"), "rob\\wydruk01.prn");
  EXPECT_FALSE(fs::exists(dir / "rob" / "wydruk01.prn")) << "the old printout is removed";
  // A name that cannot be removed (held by a directory here), and 51 too.
  fs::create_directories(dir / "rob" / "wydruk01.prn" / "x");
  fs::create_directories(dir / "rob" / "wydruk51.prn" / "x");
  testing::zapisz(dir / "rob" / "wydruk52.prn", "old");
  // The name 01 and the first fallback, 51, cannot be removed, so the next name, 52, is taken and
  // its old printout is removed.
  EXPECT_EQ(WOLNY_PLIK("rob\\wydruk01.prn"), "rob\\wydruk52.prn");
  EXPECT_FALSE(fs::exists(dir / "rob" / "wydruk52.prn"));
}

}  // namespace
}  // namespace velt::print
