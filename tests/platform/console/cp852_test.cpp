#include "platform/console/cp852.h"

#include <gtest/gtest.h>

namespace velt::cp852 {

TEST(Cp852, PolishLettersRoundTrip) {
  // Ą ą Ć ć Ę ę Ł ł Ń ń Ó ó Ś ś Ź ź Ż ż in CP852.
  const std::string bytes = "\xA4\xA5\x8F\x86\xA8\xA9\x9D\x88\xE3\xE4\xE0\xA2\x97\x98\x8D\xAB\xBD\xBE";
  const std::string utf8 = "ĄąĆćĘęŁłŃńÓóŚśŹźŻż";
  EXPECT_EQ(to_utf8(bytes), utf8);
  EXPECT_EQ(from_utf8(utf8), bytes);
}

TEST(Cp852, ScreenGlyphsForControlCodes) {
  struct Case { unsigned char byte; char32_t cp; } cases[] = {
      {24, U'↑'}, {25, U'↓'}, {26, U'→'}, {27, U'←'}, {177, U'▒'}, {223, U'▀'},
      {196, U'─'}, {205, U'═'}, {201, U'╔'}, {219, U'█'}};
  for (auto c : cases) EXPECT_EQ(to_unicode(c.byte), c.cp) << int(c.byte);
  EXPECT_EQ(to_utf8("\r\n"), "\r\n");
  EXPECT_EQ(to_utf8("\x18", true), "↑");
}

TEST(Cp852, UnknownAndBrokenUtf8GiveFallback) {
  EXPECT_EQ(from_utf8("a€b"), "a?b");
  EXPECT_EQ(from_utf8("a\xC3"), "a?");
}

}  // namespace velt::cp852
