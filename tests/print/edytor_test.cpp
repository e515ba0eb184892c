/*
 * Covers the print-file editor. linie_edytora splits text into display lines of at most 160
 * characters. MEDIT edits a file through keys that are scripted with when_idle_steps or typed
 * ahead, and writes the file back with CR LF endings on Esc.
 */
#include "print/edytor.h"

#include "core/text.h"
#include "platform/console/keys.h"
#include "print_fixture.h"

namespace velt::print {
namespace {

using namespace velt::console;
using testing::czytaj;
using testing::zapisz;
namespace fs = std::filesystem;

TEST(LinieEdytora, LongLinesGoOnInTheNextNothingIsLost) {
  const std::string dluga(170, 'x');
  // Both CR LF and a lone LF end a line. 170 characters become 160 plus 10, and empty text gives
  // no lines at all.
  EXPECT_EQ(linie_edytora("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(linie_edytora("\r\n" + dluga + "\r\n"),
            (std::vector<std::string>{"", std::string(160, 'x'), std::string(10, 'x')}));
  EXPECT_TRUE(linie_edytora("").empty());
}

class EdytorTest : public testing::PrintTest {};

TEST_F(EdytorTest, EditsSplitJoinAndDeleteLinesAndSaveOnEsc) {
  zapisz(dir / "txt" / "k.txt", "ab\r\ncd\r\ngone\r\n\x1B" "E\r\n");
  when_idle_steps({
      {[&] {
         EXPECT_EQ(at(1, 1, 2), "ab");
         EXPECT_EQ(at(4, 1, 2), "\xFA" "E") << "a control byte shows as a dot";
       },
       {'X'}},
      {[&] {
         EXPECT_EQ(at(24, 0, 3), "L 1");
         EXPECT_EQ(at(24, 8, 3), "K 2");
         EXPECT_NE(at(24, 0, 80).find("F5 - Druk"), std::string::npos);
       },
       // Split "cd" after "c", delete "gone", join "d" back onto "c".
       {kKeyDown, kKeyEnter, kKeyDown, 25, kKeyUp, kKeyBackspace}},
      {[&] { EXPECT_EQ(at(2, 1, 2), "cd"); }, {kKeyEsc}},
  });
  EXPECT_TRUE(MEDIT("TXT\\K.TXT"));
  // The escape byte on the last line survives the save unchanged.
  EXPECT_EQ(czytaj(dir / "txt" / "k.txt"), "Xab\r\ncd\r\n\x1B" "E\r\n");
}

TEST_F(EdytorTest, AMissingFileIsCreatedAndLinesStopAt160) {
  when_idle_steps({{[] {}, {kKeyEsc}}});
  EXPECT_TRUE(MEDIT("txt\\nowy.txt"));
  // A missing file opens empty and is saved as one empty line. On the second edit, only the first
  // 160 of the 165 typed characters are kept.
  EXPECT_EQ(czytaj(dir / "txt" / "nowy.txt"), "\r\n");

  hb.type_text(std::string(165, 'y'));
  hb.type({kKeyEsc});
  EXPECT_TRUE(MEDIT("txt\\nowy.txt"));
  EXPECT_EQ(czytaj(dir / "txt" / "nowy.txt"), std::string(160, 'y') + "\r\n");
}

}  // namespace
}  // namespace velt::print
