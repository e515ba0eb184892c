#include "ui/form.h"

#include <vector>

#include "ui_fixture.h"

namespace velt::ui {
namespace {

using namespace velt::console;

class FormTest : public testing::UiTest {
 protected:
  void type(std::string_view text) { hb.type_text(text); }
};

TEST_F(FormTest, TextPicturesKeepLiteralsAndFilterCharacters) {
  struct Case {
    const char* picture;
    std::string initial;
    std::string typed;
    std::string value;
  };
  const Case cases[] = {
      {"99-999", "  -   ", "00950", "00-950"},
      {"!!.!!", "     ", "ab12", "AB.12"},
      {"99:99:99", "", "123456", "12:34:56"},
      {"999 999 999", "", "123456789", "123 456 789"},
      {"99.99%", "", "1234", "12.34%"},
      {"9999", "    ", "1a2b", "12  "},  // letters refused by "9"
      {"AAA", "   ", "a1b", "ab "},      // digits refused by "A"
      {"@! XXXXX", "     ", "żółw"_cp, "ŻÓŁW "_cp},
      {"XXX", "   ", "abcdef", "abc"},  // a full field does not jump on
  };
  for (const auto& k : cases) {
    std::string var = k.initial, other = "x";
    Form f;
    f.text(3, 5, var, k.picture);
    f.text(4, 5, other);
    hb.type_text(k.typed);
    hb.type({kKeyEnter, kKeyEnter});
    EXPECT_TRUE(f.read());
    EXPECT_EQ(var, k.value) << k.picture;
    EXPECT_EQ(other, "x") << k.picture << ": extra characters must not reach the next field";
    EXPECT_EQ(at(3, 5, static_cast<int>(k.value.size())), k.value);
  }
}

TEST_F(FormTest, InsertModeEditingKeysAndCursorShape) {
  std::string var = "abcdef";
  Form f;
  f.text(2, 0, var);
  hb.type({kKeyRight, kKeyRight, kKeyDel});  // "abdef "
  hb.type(kKeyBackspace);                    // "adef  ", cursor on 1
  hb.type_text("XY");                        // inserted: "aXYdef"
  when_idle(
      [&] {
        EXPECT_EQ(hb.cursor().shape, CursorShape::kBlock);
        EXPECT_EQ(hb.cursor().col, 3);
        EXPECT_EQ(hb.text(2, 0, 6), "aXYdef");
      },
      {kKeyIns, 'Z', kKeyHome, kKeyCtrlRight /* not a field key */, kKeyEnd, kKeyLeft, 'q',
       kKeyEnter});
  EXPECT_TRUE(f.read());
  // Ins: overwrite "d" with "Z"; End goes after the last non-blank (the
  // last cell), Left one back, and "q" overwrites "e".
  EXPECT_EQ(var, "aXYZqf");

  var = "abcdef";
  hb.type({kKeyRight, kKeyRight, 25 /* Ctrl-Y */, 'z', kKeyEnter});
  EXPECT_TRUE(f.read());
  EXPECT_EQ(var, "abz   ") << "every form starts in insert mode again";
}

TEST_F(FormTest, NumbersFillFromTheLeftAndJumpToDecimals) {
  struct Case {
    const char* picture;
    double initial;
    std::vector<int> keys;
    double value;
    std::string shown;
  };
  const Case cases[] = {
      {"999999.99", 1234.5, {'1', '2'}, 12, "    12.00"},
      {"999999.99", 1234.5, {'1', '2', '.', '5'}, 12.5, "    12.50"},
      {"999999.99", 1234.5, {'1', '2', ',', '0', '7'}, 12.07, "    12.07"},
      {"999999.99", 0, {'-', '5'}, -5, "    -5.00"},
      {"999999.99", 7.25, {}, 7.25, "     7.25"},
      {"@Z 999.99", 0, {}, 0, "      "},
      {"@Z 999.99", 3, {25 /* Ctrl-Y */}, 0, "      "},
      {"999 999 999", 0, {'1', '2', '3', '4'}, 1234, "      1 234"},
      {"99.99%", 0, {'1', '.', '5'}, 1.5, " 1.50%"},
      {"999", 5, {kKeyRight, '7'}, 5, "  5"},  // a full whole part refuses inserts
  };
  for (const auto& k : cases) {
    double var = k.initial;
    Form f;
    f.number(1, 1, var, k.picture);
    for (int key : k.keys) hb.type(key);
    hb.type(kKeyEnter);
    EXPECT_TRUE(f.read());
    EXPECT_DOUBLE_EQ(var, k.value) << k.picture;
    EXPECT_EQ(at(1, 1, static_cast<int>(k.shown.size())), k.shown) << k.picture;
  }
}

TEST_F(FormTest, DatesAndLogicals) {
  Date d;
  bool yes = false, no = true;
  Form f;
  f.date(1, 0, d);
  f.logical(2, 0, yes);
  f.logical(3, 0, no, "Y");
  hb.type_text("31022024");  // no such day: the field is not left
  hb.type(kKeyEnter);
  hb.type({kKeyHome, 25 /* Ctrl-Y */});
  hb.type_text("010199");  // two-digit year
  hb.type(kKeyEnter);
  hb.type_text("xt");
  hb.type(kKeyEnter);
  hb.type_text("n");
  hb.type(kKeyEnter);
  EXPECT_TRUE(f.read());
  EXPECT_EQ(d, Date::from_ymd(1999, 1, 1));
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  EXPECT_EQ(at(1, 0, 10), "01.01.1999");
  EXPECT_EQ(at(2, 0, 1), "T");
  EXPECT_EQ(at(3, 0, 1), "N");
}

TEST_F(FormTest, MovingBetweenFieldsAndEnding) {
  struct Case {
    std::vector<int> keys;
    std::string a, b, c;
    int last_key;
    bool saved;
  };
  // Each field gets the letter typed while it is active.
  const Case cases[] = {
      {{'1', kKeyEnter, '2', kKeyEnter, '3', kKeyEnter}, "1", "2", "3", kKeyEnter, true},
      {{kKeyUp, '1', kKeyDown, kKeyDown, kKeyDown, '3', kKeyPgDn}, "1", "b", "3", kKeyPgDn, true},
      {{kKeyDown, '2', kKeyUp, '1', 23 /* Ctrl-W */}, "1", "2", "c", 23, true},
      {{'1', kKeyTab, '2', kKeyPgUp}, "1", "b", "c", kKeyPgUp, true},  // Tab does not leave
      {{'1', kKeyEnter, '2', kKeyEnter, '3', kKeyEsc}, "a", "b", "c", kKeyEsc, false},
  };
  for (const auto& k : cases) {
    std::string a = "a", b = "b", cc = "c";
    Form f;
    f.text(1, 0, a, "@K X");
    f.text(2, 0, b, "@K X");
    f.text(3, 0, cc, "@K X");
    for (int key : k.keys) hb.type(key);
    EXPECT_EQ(f.read(), k.saved);
    EXPECT_EQ(a + b + cc, k.a + k.b + k.c);
    EXPECT_EQ(f.last_key(), k.last_key);
    EXPECT_EQ(c.last_key(), k.last_key);
    EXPECT_EQ(f.updated(), k.saved && a + b + cc != "abc");
    EXPECT_TRUE(hb.script_done());
  }
}

TEST_F(FormTest, ValidationHoldsTheFieldAndPreconditionSkipsIt) {
  std::string code = "   ", skipped = "s", name = "  ";
  int checks = 0;
  Form f;
  f.text(1, 0, code).valid([&] {
    ++checks;
    return code != "   ";
  });
  f.text(2, 0, skipped).when([&] { return code == "NEW"; });
  f.text(3, 0, name);
  // Enter and Down on a blank code stay in it; the typing still goes there.
  hb.type({kKeyEnter, kKeyDown, 'a', 'b', kKeyEnter, 'n', kKeyEnter});
  EXPECT_TRUE(f.read());
  EXPECT_EQ(code, "ab ");
  EXPECT_EQ(skipped, "s");
  EXPECT_EQ(name, "n ");
  EXPECT_EQ(checks, 3);
}

// A field typed full and refused by its check, which clears it, takes
// the next typing again.
TEST_F(FormTest, FieldTypedFullAndRefusedTakesTypingAgain) {
  std::string code = "   ";
  Form f;
  f.text(1, 0, code).valid([&] {
    if (code != "XYZ") return true;
    code = "   ";
    return false;
  });
  hb.type({'X', 'Y', 'Z', kKeyEnter, 'a', 'b', kKeyEnter});
  EXPECT_TRUE(f.read());
  EXPECT_EQ(code, "ab ");
}

TEST_F(FormTest, EscapeRestoresFieldsAlreadyLeft) {
  std::string a = "aaa";
  double n = 5;
  Form f;
  f.text(1, 0, a);
  f.number(2, 0, n, "999");
  hb.type({'x', kKeyEnter, '7', kKeyEsc});
  EXPECT_FALSE(f.read());
  EXPECT_EQ(a, "aaa");
  EXPECT_EQ(n, 5);
  EXPECT_FALSE(f.updated());
  EXPECT_EQ(at(1, 0, 3), "aaa");
}

TEST_F(FormTest, ActiveFieldInTheEnhancedColourOthersInTheFifthPair) {
  std::string a = "a", b = "b";
  c.set_color("W/N,N/W,,,W+/B");
  Form f;
  f.text(1, 0, a);
  f.text(2, 0, b).color("GR+/N,W+/R");
  int idle = 0;
  hb.on_idle([&] {
    ++idle;
    if (active_get() == nullptr) return false;
    if (idle == 1) {
      EXPECT_EQ(attr(1, 0), pair("N/W"));
      EXPECT_EQ(attr(2, 0), pair("GR+/N"));
      EXPECT_EQ(active_get()->row(), 1);
      hb.type(kKeyDown);
    } else {
      EXPECT_EQ(attr(1, 0), pair("W+/B"));
      EXPECT_EQ(attr(2, 0), pair("W+/R"));
      EXPECT_EQ(active_get()->row(), 2);
      hb.type(kKeyPgDn);
    }
    return true;
  });
  EXPECT_TRUE(f.read());
  EXPECT_EQ(idle, 2);
  EXPECT_EQ(active_get(), nullptr);
  EXPECT_EQ(attr(1, 0), pair("W+/B"));
  EXPECT_EQ(attr(2, 0), pair("GR+/N"));
}

}  // namespace
}  // namespace velt::ui
