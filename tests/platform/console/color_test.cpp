#include "platform/console/color.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace velt::console {
namespace {

Attr A(int fg, int bg, bool blink = false, bool underline = false) {
  return Attr{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg), blink, underline};
}

TEST(ColorString, PairsParse) {
  struct Case {
    const char* text;
    Attr want;
  } cases[] = {
      {"W/N", A(7, 0)},        {"W+/N", A(15, 0)},          {"N/W", A(0, 7)},
      {"0/7", A(0, 7)},        {"7+/0", A(15, 0)},          {"W+/B+", A(15, 9)},
      {"B+/B+", A(9, 9)},      {"RG+/N", A(14, 0)},         {"GR+/N", A(14, 0)},
      {"BG/RB", A(3, 5)},      {"W+/R", A(15, 4)},          {"R+/N", A(12, 0)},
      {"W", A(7, 0)},          {"w+/b", A(15, 1)},          {"W*/B", A(7, 1, true)},
      {"N/W*", A(0, 7, true)}, {"U", A(7, 0, false, true)}, {"U+", A(15, 0, false, true)},
      {"I", A(0, 7)},          {"14/1", A(14, 1)},          {" W+ / N ", A(15, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pair(c.text), c.want) << c.text;
}

TEST(ColorString, ListsAndCanonicalForm) {
  auto pairs = parse_color("W+/N,N/W,GR+/B");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[2], A(14, 1));
  EXPECT_EQ(color_string(pairs), "W+/N,N/W,GR+/B");
  EXPECT_TRUE(parse_color("").empty());
  // Round trip through the canonical text for every plain attribute.
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 16; ++bg)
      for (bool blink : {false, true}) {
        Attr a = A(fg, bg, blink);
        EXPECT_EQ(parse_pair(pair_string(a)), a) << pair_string(a);
      }
  EXPECT_EQ(pair_string(A(15, 0, false, true)), "U+/N");
}

TEST(ColorString, SetColorKeepsPairsNotGivenAndReturnsPrevious) {
  Console& c = install_backend(std::make_unique<HeadlessBackend>());
  EXPECT_EQ(c.color(), "W/N,N/W");
  EXPECT_EQ(c.set_color("W+/B,GR+/R,N/BG"), "W/N,N/W");
  EXPECT_EQ(c.set_color("R/N"), "W+/B,GR+/R,N/BG");
  EXPECT_EQ(c.standard(), A(4, 0));
  EXPECT_EQ(c.enhanced(), A(14, 4));        // not given: kept
  std::string saved = c.set_color(",W/B");  // empty first pair: kept
  EXPECT_EQ(c.standard(), A(4, 0));
  EXPECT_EQ(c.enhanced(), A(7, 1));
  EXPECT_EQ(c.pair(3), A(0, 3));
  EXPECT_EQ(c.pair(9), c.standard());  // never set
  c.set_color(saved);
  EXPECT_EQ(c.color(), "R/N,GR+/R,N/BG");
  c.set_color("");
  EXPECT_EQ(c.color(), "W/N,N/W");
}

}  // namespace
}  // namespace velt::console
