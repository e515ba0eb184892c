#include "ui/calculator.h"

#include <vector>

#include "ui/form.h"
#include "ui_fixture.h"

namespace velt {
namespace {

using namespace velt::console;

class CalculatorTest : public ui::testing::UiTest {
 protected:
  CalculatorTest() {
    LX_KALK = 60;
    M_KALK.clear();
    c.set_hotkey(kKeyAltK, KALK);
  }
  std::string shown() const { return ALLTRIM(at(23, LX_KALK, 19)); }
};

TEST(KalkFormat, RoundsTrimsAndGroups) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {17, "17"},
      {1234567.5, "1 234 567.5"},
      {-1234.25, "-1 234.25"},
      {0.1 + 0.2, "0.3"},
      {2.0 / 3, "0.666667"},
      {999999999999999, "999 999 999 999 999"},
      {1e15, "*** *** *** *** ***"},
      {-99999999999999, "-99 999 999 999 999"},
      {-100000000000000, "*** *** *** *** ***"},
      {123456789012.125, "123 456 789 012.125"},
      {1234567890123.125, "*** *** *** *** ***"},  // 21 characters
  };
  for (const auto& k : cases) EXPECT_EQ(ui::kalk_format(k.value), k.text) << k.value;
}

TEST_F(CalculatorTest, PaperTapeAndBand) {
  c.say(17, 60, "under");
  hb.type_text("12+5=");
  when_idle_steps({
      {[&] {
         EXPECT_EQ(at(18, 60, 19), std::string(16, ' ') + "12+");
         EXPECT_EQ(at(19, 60, 19), std::string(17, ' ') + "5=");
         EXPECT_EQ(at(20, 60, 19), std::string(19, '-'));
         EXPECT_EQ(at(21, 60, 19), std::string(16, ' ') + "17 ");
         EXPECT_EQ(at(17, 60, 5), "under");
         EXPECT_EQ(attr(18, 60), pair("N/W"));
         EXPECT_EQ(at(23, 60, 19), std::string(17, ' ') + "17");
         EXPECT_EQ(attr(23, 60), pair("W+/RB"));
         EXPECT_EQ(at(24, 59, 21), " + - * /  KALKULATOR ");
         for (auto [r, col] : std::vector<std::pair<int, int>>{{22, 59}, {24, 60}, {23, 79}})
           EXPECT_EQ(attr(r, col), pair("N/B"));
       },
       {'*', '2', '-', '4', '/', '5', '=', kKeyLeft, kKeyLeft}},
      {[&] {
         EXPECT_EQ(LX_KALK, 58);
         EXPECT_EQ(shown(), "6");  // (17 * 2 - 4) / 5
         EXPECT_EQ(at(21, 58, 19), std::string(17, ' ') + "6 ");
         EXPECT_EQ(at(24, 58, 19), "+ - * /  KALKULATOR");
         EXPECT_EQ(at(18, 79, 1), " ") << "the strip moved left";
       },
       {kKeyEsc}},
  });
  KALKULATOR();
  EXPECT_EQ(at(17, 60, 5), "under");
  EXPECT_EQ(at(24, 60, 5), "     ") << "the screen comes back";
}

TEST_F(CalculatorTest, AFifteenDigitNumberKeepsEveryDigitOnTheTape) {
  hb.type_text("123456789012345+");
  when_idle([&] { EXPECT_EQ(at(21, 60, 19), "   123456789012345+"); }, {kKeyEsc});
  KALKULATOR();
}

TEST_F(CalculatorTest, NumberEntryLimits) {
  hb.type_text("00");
  hb.type_text(std::string(20, '9'));  // a 20th character is refused
  when_idle_steps({
      {[&] { EXPECT_EQ(at(23, 60, 19), std::string(19, '9')); },
       {kKeyBackspace, kKeyBackspace, '.', '5', ',', '2'}},
      {[&] { EXPECT_EQ(shown(), std::string(17, '9') + ".5"); }, {'C'}},
      {[&] { EXPECT_EQ(shown(), "0"); }, {kKeyEsc}},
  });
  KALKULATOR();
}

TEST_F(CalculatorTest, MemoryStoresAndTypesANumber) {
  hb.type_text("40+2=M");
  hb.type_text("7+N=");
  when_idle([&] { EXPECT_EQ(shown(), "49"); }, {'5', 'M', kKeyEsc});
  KALKULATOR();
  EXPECT_EQ(M_KALK, "5") << "the second operand, not being zero, wins";
}

TEST_F(CalculatorTest, WorksOnTheActiveNumericField) {
  struct Case {
    double initial;
    std::vector<int> calc_keys;  // after Alt-K, before Esc
    double result;
  };
  const Case cases[] = {
      {100, {'*', '3', '='}, 300},
      {100, {'+', '0', '.', '2', '5', '6', '='}, 100.26},  // rounded to the field
      {100, {'/', '0', '='}, 100},                         // refused: field untouched
      {5, {}, 5},  // a whole 1..19 is no operand and nothing comes back
      {5, {'+', '2', '='}, 2},
      {12.5, {}, 12.5},
      {100, {'*', '9', '9', '9', '9', '9', '9', '='}, 100},  // too wide: refused
  };
  for (const auto& k : cases) {
    double value = k.initial;
    ui::Form f;
    f.number(2, 2, value, "99999.99");
    hb.type(kKeyAltK);
    for (int key : k.calc_keys) hb.type(key);
    hb.pause(4);  // lets a message pass
    hb.type(kKeyEsc);
    hb.pause(4);
    hb.type(kKeyEnter);
    EXPECT_TRUE(f.read());
    EXPECT_DOUBLE_EQ(value, k.result) << k.initial << " " << k.calc_keys.size();
    EXPECT_TRUE(c.has_hotkey(kKeyAltK));
    EXPECT_TRUE(hb.script_done());
  }
}

}  // namespace
}  // namespace velt
