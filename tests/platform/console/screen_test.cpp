#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/cp852.h"
#include "platform/console/headless.h"

namespace velt::console {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  HeadlessBackend& hb = install_headless();
  Console& c = con();
};

TEST_F(ScreenTest, SayWritesInColourClipsAndMovesCursor) {
  c.set_color("W+/B");
  c.say(3, 76, "abcdefg");
  EXPECT_EQ(hb.text(3, 75, 5), " abcd");
  EXPECT_EQ(hb.attr_at(3, 79), (Attr{15, 1}));
  EXPECT_EQ(hb.attr_at(3, 75), kDefaultAttr);
  c.say(5, -2, "xyz", "R/W,N/N");
  EXPECT_EQ(hb.text(5, 0, 2), "z ");
  EXPECT_EQ(hb.attr_at(5, 0), (Attr{4, 7}));
  EXPECT_EQ(c.row(), 5);
  EXPECT_EQ(c.col(), 1);
  c.say(30, 0, "off screen");  // nothing happens, nothing breaks
  EXPECT_EQ(hb.row_text(24), std::string(80, ' '));
}

TEST_F(ScreenTest, BoxesUseCp852FrameCharacters) {
  c.box(15, 30, 19, 72, kFrameDouble, Attr{0, 7});
  c.box(18, 37, 20, 65, kFrameSingle);
  EXPECT_EQ(hb.text(15, 30, 3), "\xC9\xCD\xCD");
  EXPECT_EQ(hb.text(19, 72, 1), "\xBC");
  EXPECT_EQ(hb.text(17, 30, 1), "\xBA");
  EXPECT_EQ(hb.text(17, 31, 1), " ");  // 8 characters: inside left alone
  EXPECT_EQ(hb.attr_at(15, 30), (Attr{0, 7}));
  // The single frame drawn over the double one.
  EXPECT_EQ(hb.text(18, 37, 3), "\xDA\xC4\xC4");
  EXPECT_EQ(hb.text(20, 65, 1), "\xD9");
  EXPECT_EQ(cp852::to_utf8(hb.text(20, 37, 2), true), "└─");
  // Nine characters fill the inside; a one-row box is a line.
  c.box(1, 1, 3, 4, std::string(kFrameSingle) + "\xB1");
  EXPECT_EQ(hb.text(2, 1, 4), "\xB3\xB1\xB1\xB3");
  c.box(5, 2, 5, 5, kFrameDouble);
  EXPECT_EQ(hb.text(5, 1, 6), " \xCD\xCD\xCD\xCD ");
}

TEST_F(ScreenTest, ScrollMovesRowsInsideTheRegionOnly) {
  const char* rows[] = {"A0a.", "B1b.", "C2c.", "D3d.", "E4e."};
  for (int r = 0; r < 5; ++r) c.say(r, 0, rows[r]);
  c.set_color("N/W");
  c.scroll(1, 1, 3, 2, 1);  // up one line, columns 1-2 of rows 1-3
  const char* up[] = {"A0a.", "B2c.", "C3d.", "D  .", "E4e."};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(hb.text(r, 0, 4), up[r]) << r;
  EXPECT_EQ(hb.attr_at(3, 1), (Attr{0, 7}));
  EXPECT_EQ(hb.attr_at(3, 0), kDefaultAttr);
  c.scroll(1, 1, 3, 2, -2);
  const char* down[] = {"A0a.", "B  .", "C  .", "D2c.", "E4e."};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(hb.text(r, 0, 4), down[r]) << r;
  c.scroll(1, 1, 3, 2, 0);  // zero blanks the region
  EXPECT_EQ(hb.text(3, 0, 4), "D  .");
}

TEST_F(ScreenTest, SaveRestoreRegionAndState) {
  c.say(16, 29, "0123456789ABCDEF", Attr{14, 1});
  ScreenRegion saved = c.save(15, 30, 20, 40);
  c.set_pos(4, 7);
  c.set_cursor(CursorShape::kNone);
  ConsoleState state = c.save_state();
  {
    StateGuard guard(c);
    c.set_color("W+/R");
    c.set_cursor(CursorShape::kBlock);
    c.clear(15, 30, 20, 72);
    c.box(15, 30, 19, 72, kFrameDouble);
    c.say(17, 35, "KOMUNIKAT");
    EXPECT_EQ(hb.cursor().shape, CursorShape::kBlock);
  }
  c.restore(saved);
  EXPECT_EQ(hb.text(16, 29, 16), "0123456789AB    ");  // columns 30-40 came back
  EXPECT_EQ(hb.attr_at(16, 40), (Attr{14, 1}));
  EXPECT_EQ(hb.text(17, 35, 6), "      ");
  EXPECT_EQ(hb.text(17, 41, 9), "KAT      ");  // outside the saved rectangle: stays
  EXPECT_EQ(c.color(), "W/N,N/W");
  EXPECT_EQ(hb.cursor(), state.cursor);
  EXPECT_FALSE(hb.cursor_visible());
  // A rectangle partly off the screen is clipped on saving.
  ScreenRegion edge = c.save(23, 78, 30, 90);
  EXPECT_EQ(edge.cells.size(), 4u);
}

TEST_F(ScreenTest, BatchedOutputIsShownOnceAtTheEnd) {
  int before = hb.presents();
  c.disp_begin();
  c.say(0, 0, "one");
  c.say(1, 0, "two");
  EXPECT_EQ(hb.presents(), before);
  EXPECT_EQ(hb.text(0, 0, 3), "   ");
  c.disp_end();
  EXPECT_EQ(hb.presents(), before + 1);
  EXPECT_EQ(hb.text(1, 0, 3), "two");
}

}  // namespace
}  // namespace velt::console
