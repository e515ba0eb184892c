#include "rights/rights.h"

#include <gtest/gtest.h>

#include <string>

#include "rights/operators.h"

namespace velt::rights {
namespace {

struct Login {
  Login(std::string nr, std::string prawa, std::string prawa1, std::string prawa2) {
    M_NR = std::move(nr);
    M_PRAWA = std::move(prawa);
    M_PRAWA1 = std::move(prawa1);
    M_PRAWA2 = std::move(prawa2);
  }
  ~Login() {
    M_NR = " ";
    M_PRAWA = std::string(20, ' ');
    M_PRAWA1 = std::string(20, 'N');
    M_PRAWA2.clear();
  }
};

TEST(Rights, PrawaAndPrawa1ReadThePositions) {
  struct Case {
    const char* nr;
    const char* prawa;
    int n;
    bool expected;
  };
  const Case cases[] = {
      {"1", "TNTTTTTTTTTTTTTTT", 1, true},
      {"1", "TNTTTTTTTTTTTTTTT", 2, false},
      {"1", "TNTTTTTTTTTTTTTTT", 20, true},     // beyond the text: granted
      {"1", "TXTTTTTTTTTTTTTTT", 2, true},      // only "N" refuses
      {" ", "TTTTTTTTTTTTTTTTTTTT", 1, false},  // nobody logged in
      {" ", "", 20, false},
  };
  for (const Case& k : cases) {
    Login l(k.nr, k.prawa, "", "");
    EXPECT_EQ(PRAWA(k.n), k.expected) << k.nr << " " << k.prawa << " " << k.n;
  }
  Login l("2", "T", "NNNNNNNT", "");
  EXPECT_TRUE(PRAWA1(8));
  EXPECT_FALSE(PRAWA1(1));
  EXPECT_FALSE(PRAWA1(9));  // beyond the text: off
}

TEST(Rights, NamedCodesMatchWholeCodes) {
  struct Case {
    const char* prawa2;
    const char* menu;
    int item;
    bool allowed;
  };
  const Case cases[] = {
      {"-M1", "M", 1, false},    {"-S12", "S", 1, true},  // item 12's code does not refuse item 1
      {"-S12", "S", 12, false},  {"-S1-S12", "S", 1, false},
      {"-S01", "S", 1, false},  // two-digit form
      {"-S*", "S", 7, false},    {"-M*", "S", 7, true},
      {"-K3 +K*", "K", 4, true}, {"", "D", 1, true},
  };
  for (const Case& k : cases) {
    Login l("3", "TTTT", "", k.prawa2);
    EXPECT_EQ(POZYCJA_MENU(k.menu, k.item), k.allowed) << k.prawa2 << " " << k.menu << k.item;
  }
  {
    Login l("3", "TTTT", "", "XRAMPA -NOUX +WAL");
    EXPECT_FALSE(PRAWA2("RAMPA"));
    EXPECT_FALSE(PRAWA2("-NOU"));
    EXPECT_TRUE(PRAWA2("+WAL"));
    EXPECT_TRUE(PRAWA2("-NOUX"));
  }
  Login nobody(" ", "TTTT", "", "+K* POJEMNIK");
  EXPECT_FALSE(PRAWA2("+K*"));
  EXPECT_FALSE(POZYCJA_MENU("M", 1));
}

TEST(Rights, NextOperatorNumber) {
  EXPECT_EQ(NASTEPNY_NR("9"), "A");
  EXPECT_EQ(NASTEPNY_NR("3"), "A");
  EXPECT_EQ(NASTEPNY_NR("A"), "B");
  EXPECT_EQ(NASTEPNY_NR("Z"), "");
}

}  // namespace
}  // namespace velt::rights
