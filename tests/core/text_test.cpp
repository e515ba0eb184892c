#include "core/text.h"

#include <gtest/gtest.h>

#include "core/codepage.h"
#include "core/keys.h"  // its static_asserts tie the key names to the console

namespace velt {
namespace {

TEST(Text, LiteralsAreCp852) {
  EXPECT_EQ("ZŁE HASŁO"_cp,
            "Z\x9D"
            "E HAS\x9D"
            "O");
  EXPECT_EQ("zażółć"_cp, "za\xBE\xA2\x88\x86");
  EXPECT_EQ("plain"_cp, "plain");
}

TEST(Text, CaseOfCp852Letters) {
  EXPECT_EQ(UPPER("zażółć gęślą jaźń 1/2"_cp), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ 1/2"_cp);
  EXPECT_EQ(LOWER("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_cp), "zażółć gęślą jaźń"_cp);
  EXPECT_EQ(UPPER("čšžüő"_cp), "ČŠŽÜŐ"_cp);
  EXPECT_EQ(UPPER("\x01\xB0\xC4"), "\x01\xB0\xC4") << "control codes and box drawing stay";
}

TEST(Text, TrimPadCentre) {
  EXPECT_EQ(ALLTRIM("  ab c  "), "ab c");
  EXPECT_EQ(TRIM("  ab  "), "  ab");
  EXPECT_EQ(LTRIM("  ab  "), "ab  ");
  EXPECT_EQ(PADR("ab", 4), "ab  ");
  EXPECT_EQ(PADR("abcdef", 4), "abcd");
  EXPECT_EQ(PADL("7", 3, '0'), "007");
  EXPECT_EQ(PADC("ab", 5), " ab  ");
  EXPECT_EQ(CENTRUJ("abcd"), std::string(38, ' ') + "abcd");
  EXPECT_EQ(CENTRUJ("abc"), std::string(38, ' ') + "abc");
  EXPECT_EQ(CENTRUJ(std::string(85, 'x')), std::string(85, 'x'));
}

TEST(Text, NumberCodes) {
  struct Case {
    long n;
    const char *str2, *str3;
  } cases[] = {{0, "00", "000"},  {5, "05", "005"},   {42, "42", "042"},
               {99, "99", "099"}, {123, "00", "123"}, {1000, "00", "***"}};
  for (const Case& c : cases) {
    EXPECT_EQ(STR2(c.n), c.str2) << c.n;
    EXPECT_EQ(STR3(c.n), c.str3) << c.n;
  }
}

TEST(Text, BackspacePairsRemoved) {
  EXPECT_EQ(USUN_CHR8("pie\b,c\b'"), "piec");
  EXPECT_EQ(USUN_CHR8("a\b"), "a");
  EXPECT_EQ(USUN_CHR8("\b\bx"), "x");
  EXPECT_EQ(USUN_CHR8("abc"), "abc");
}

TEST(Text, LinesOfAFile) {
  using L = std::vector<std::string_view>;
  EXPECT_EQ(LINIE("a\r\nb\r\n"), (L{"a", "b"}));
  EXPECT_EQ(LINIE("a\n\r\nb"), (L{"a", "", "b"})) << "an empty line stays, a last line without LF counts";
  EXPECT_EQ(LINIE("x\ry\n"), (L{"x\ry"})) << "only a CR before LF is dropped";
  EXPECT_EQ(LINIE(""), L{});
}

// All nine letters, capitals then small, in each code page.
const std::string kMazovia =
    "\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7";
const std::string kCp852 = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż"_cp;
const std::string kCp852Caps = "ĄĆĘŁŃÓŚŹŻ"_cp;
const std::string kMazoviaCaps = kMazovia.substr(0, 9);
const std::string kWin1250 =
    "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";
const std::string kPlain = "ACELNOSZZACELNOSZZ";

TEST(CodePages, EachMode) {
  const std::string other = " Ab1;";  // passes every mode unchanged
  struct Case {
    const char* mode;
    std::string in, out;
  } cases[] = {
      {"1", kMazovia, kPlain},
      {"2", kCp852, kPlain},
      {"3", kMazovia, kCp852Caps + kCp852Caps},
      {"4", kCp852, kMazoviaCaps + kMazoviaCaps},
      {"5", kCp852, kWin1250},
      {"6", kCp852, kWin1250},
      {"7", kCp852, kMazovia},
      // Small Windows-1250 letters are left as they are.
      {"8", kWin1250, kCp852Caps + kWin1250.substr(9)},
      {"9", kWin1250, kCp852},
      // 0x8F is Ć in CP852 and Ź in Windows-1250: taken as CP852.
      {"10", kWin1250, "ACELNOSCZACELNOSZZ"},
      // Small CP852 letters stay, except 0xA5 (ą), which is Windows-1250 Ą.
      {"10", kCp852, "ACELNOSZZA" + kCp852.substr(10)},
      {" 2", kCp852, kPlain},
  };
  for (const Case& c : cases)
    EXPECT_EQ(USUN_PL_CCC(c.in + other, c.mode), c.out + other) << "mode " << c.mode;
}

TEST(CodePages, OtherModesLeaveTheText) {
  for (const char* mode : {"", ";", "x", "|", "0", "11", "1.5", "-2"})
    EXPECT_EQ(USUN_PL_CCC(kCp852, mode), kCp852) << "mode '" << mode << "'";
  EXPECT_EQ(USUN_PL_CCC(kCp852), kCp852);
}

}  // namespace
}  // namespace velt
