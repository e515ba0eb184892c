#include "core/slownie.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

// The word rules, read without the overstrike marks.
TEST(Slownie, GroupWords) {
  struct Case {
    double amount;
    const char* words;
  } cases[] = {
      {1, "jeden "},
      {2, "dwa "},
      {5, "piec "},
      {10, "dziesiec "},
      {12, "dwanascie "},
      {21, "dwadziescia jeden "},
      {22, "dwadziescia dwa "},
      {101, "sto jeden "},
      {110, "sto dziesiec "},
      {1000, "jeden tysiac "},
      {1001, "jeden tysiac jeden "},
      {2000, "dwa tysiace "},
      {5000, "piec tysiecy "},
      {12000, "dwanascie tysiecy "},
      {21000, "dwadziescia jeden tysiecy "},
      {22000, "dwadziescia dwa tysiace "},
      {100000, "sto tysiecy "},
      {101000, "sto jeden tysiecy "},
      {1000000, "jeden milion "},
      {2000000, "dwa miliony "},
      {5000000, "piec milionow "},
      {12000000, "dwanascie milionow "},
      {101000000, "sto jeden milion "},
      {1234.56, "jeden tysiac dwiescie trzydziesci cztery  56/100"},
      {999999999.99,
       "dziewiecset dziewiecdziesiat dziewiec milionow dziewiecset dziewiecdziesiat dziewiec "
       "tysiecy dziewiecset dziewiecdziesiat dziewiec  99/100"},
      {0.5, " 50/100"},
      {0.05, " 5/100"},
      {0, ""},
      {-0.001, ""},
      {-12.30, "KWOTA DO ZWROTU dwanascie  30/100"},
      // Grosze come from the amount rounded to 2 decimals.
      {12.999, "trzynascie "},
      {12.994, "dwanascie  99/100"},
      {1e9, "1000000000"},
      {1234567890.5, "1234567890  50/100"},
      {-1e9, "KWOTA DO ZWROTU 1000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(SLOWNIE(c.amount, true), c.words) << c.amount;
}

TEST(Slownie, PolishLettersAsOverstrikePairs) {
  EXPECT_EQ(SLOWNIE(1000), "jeden tysia\b,c ");
  EXPECT_EQ(SLOWNIE(5000000), "pie\b,c\b' miliono\b'w ");
  EXPECT_EQ(SLOWNIE(-12.30), "KWOTA DO ZWROTU dwanas\b'cie  30/100");
  EXPECT_EQ(SLOWNIE(90), "dziewie\b,c\b'dziesia\b,t ");
}

TEST(Slownie, SingleLetters) {
  struct Case {
    char letter;
    const char* pair;
  } cases[] = {{'a', "a\b,"}, {'E', "E\b,"}, {'c', "c\b'"}, {'n', "n\b'"}, {'O', "O\b'"},
               {'s', "s\b'"}, {'z', "z\b'"}, {'Z', "Z\b-"}, {'l', "l\b/"}, {'L', "L\b/"},
               {'b', ""},     {'x', ""},     {'1', ""}};
  for (const Case& c : cases) EXPECT_EQ(L(c.letter), c.pair) << c.letter;
}

}  // namespace
}  // namespace velt
