// The preview of the real program in a tmux pane of 80 x 25: a text file
// shown from the document types' screen (F12 shows "FOLDER.TXT" for a type
// that names no text files of its own; a name put in by hand in upper
// case), its scrolling keys, Polish letters and box glyphs as the terminal
// shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/tmux_program.h"
#include "platform/xbase/dbf.h"

namespace velt::print {
namespace {

namespace fs = std::filesystem;
using velt::testing::run_command;

class PodgladTmux : public velt::testing::TmuxProgram {
 protected:
  PodgladTmux() : TmuxProgram("velt_podglad_") {}
};

TEST_F(PodgladTmux, ScrollingKeysPolishLettersAndBoxGlyphs) {
  // The first start makes the installation; the administrator logs in once.
  ASSERT_NO_FATAL_FAILURE(first_start());

  // One document type in the month's dictionary (its index is rebuilt by
  // the next start), and the text file to show.
  ASSERT_FALSE(month_dir().empty());
  const fs::path slow = month_dir() / "slow.dbf";
  {
    auto t = xbase::DbfFile::open(slow.string(), {.exclusive = true});
    ASSERT_TRUE(t);
    xbase::Record r = t->blank_record();
    for (const auto& [name, value] : {std::pair{"RD", "FV "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"},
                                      {"NB", "N"}, {"CUV", "U"}, {"NRD", "7"}, {"OPIS", "FAKTURA VAT"}})
      ASSERT_TRUE(r.put_str(name, value).ok()) << name;
    ASSERT_TRUE(t->append(r));
  }
  std::string text;
  for (int i = 1; i <= 60; ++i) {
    text += "\r\n" + std::string(i < 10 ? "  " : " ") + std::to_string(i) + " ";
    for (int k = 0; k < 12; ++k) text += "abcdefgh";
  }
  // CP852: the code page's letters, an overstruck line, box glyphs.
  text += "\r\nZa\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4\r\nZaz\b.o\b'l\b/c\b' \xDA\xC4\xC4\xBF \xB3x\xB3\r\n";
  std::ofstream(dir_ / "FOLDER.TXT", std::ios::binary) << text;

  start();
  ASSERT_NO_FATAL_FAILURE(login());
  ASSERT_TRUE(shows("Rd: FV")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Parametryzacja dowodow")) << screen();
  keys("Down Down Down Down Enter");
  ASSERT_TRUE(shows("F5-Dopisanie")) << screen();
  // The screen takes keys once its first drawing is done.
  bool otwarty = false;
  for (int i = 0; i < 5 && !otwarty; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys("F12");
    otwarty = shows("Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     Esc-Wyjscie", 3);
  }
  ASSERT_TRUE(otwarty) << screen();
  EXPECT_TRUE(row(24).starts_with("FOLDER.TXT")) << row(24);
  EXPECT_TRUE(row(1).starts_with("  1 abcdefgh")) << screen();

  keys("Down");
  EXPECT_TRUE(row_begins(0, "  1 abcdefgh")) << screen();
  keys("PageDown");
  EXPECT_TRUE(row_begins(0, " 25 abcdefgh")) << screen();
  keys("C-PageDown");
  EXPECT_TRUE(row_begins(22, "Zażółć gęślą jaźń")) << screen();
  EXPECT_TRUE(row_begins(23, "Zażółć ┌──┐ │x│")) << "the overstrikes as letters, the box glyphs: " << screen();
  keys("C-PageUp Right");
  EXPECT_TRUE(row_begins(1, "efgh")) << "8 columns on: " << screen();
  keys("Enter");
  EXPECT_TRUE(row_begins(1, "  1 abcdefgh")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("F5-Dopisanie")) << "Esc closes the preview: " << screen();
}

}  // namespace
}  // namespace velt::print
