#include "ui/menu.h"

#include <vector>

#include "ui_fixture.h"

namespace velt::ui {
namespace {

using namespace velt::console;

class MenuTest : public testing::UiTest {
 protected:
  MenuTest() {
    c.set_color("W/N,W+/B");
    menu.add(5, 10, " Jeden ").add(6, 10, " Dwa ").add(7, 10, " trzy ").add(8, 10, "      ");
  }
  PromptMenu menu;
};

TEST_F(MenuTest, ArrowsWrapInPlacementOrderAndLettersChoose) {
  struct Case {
    int start;
    std::vector<int> keys;
    int result;
  };
  const Case cases[] = {
      {2, {kKeyEnter}, 2},                        // remembered choice offered again
      {0, {kKeyEnter}, 1},                        // out of range: the first item
      {4, {kKeyDown, kKeyEnter}, 1},              // wraps forward
      {1, {kKeyUp, kKeyUp, kKeyEnter}, 3},        // wraps backward
      {1, {kKeyRight, kKeyRight, kKeyEnter}, 3},  // Right moves like Down
      {3, {kKeyHome, kKeyPgDn}, 1},
      {1, {kKeyEnd, kKeyEnter}, 4},
      {1, {'T'}, 3},  // first non-blank letter, case ignored
      {1, {'d'}, 2},
      {2, {'x', ' ', kKeyEsc}, 0},  // no such letter; a blank item has none
  };
  for (const auto& k : cases) {
    for (int key : k.keys) hb.type(key);
    int choice = k.start;
    EXPECT_EQ(menu.run(choice), k.result) << "start " << k.start;
    EXPECT_EQ(choice, k.result);
    EXPECT_TRUE(hb.script_done());
  }
}

TEST_F(MenuTest, HighlightUsesTheEnhancedPair) {
  int choice = 2;
  when_idle(
      [&] {
        EXPECT_EQ(at(6, 10, 5), " Dwa ");
        EXPECT_EQ(attr(6, 10), pair("W+/B"));
        EXPECT_EQ(attr(6, 14), pair("W+/B"));
        EXPECT_EQ(attr(5, 10), pair("W/N"));
        EXPECT_EQ(attr(7, 12), pair("W/N"));
      },
      {kKeyDown, kKeyEsc});
  EXPECT_EQ(menu.run(choice), 0);
  EXPECT_EQ(attr(6, 10), pair("W/N"));  // the highlight moved on
  EXPECT_EQ(attr(7, 10), pair("W+/B"));
}

TEST_F(MenuTest, BoundKeysPushKeysOrFinish) {
  // As the submenus do with Left: push Enter, Up, Enter and let the menu
  // take the first Enter; the rest stays for the caller.
  int pom = 0;
  menu.bind(kKeyLeft, [&](PromptMenu&) {
    c.push_keys({kKeyEnter, kKeyUp, kKeyEnter});
    pom = 1;
  });
  menu.bind(kKeyRight, [](PromptMenu& m) { m.finish(m.current() + 10); });
  int choice = 2;
  hb.type(kKeyLeft);
  EXPECT_EQ(menu.run(choice), 2);
  EXPECT_EQ(pom, 1);
  EXPECT_EQ(c.inkey(), kKeyUp);
  EXPECT_EQ(c.inkey(), kKeyEnter);

  hb.type({kKeyDown, kKeyRight});
  EXPECT_EQ(menu.run(choice), 13);
  EXPECT_EQ(choice, 13);
}

}  // namespace
}  // namespace velt::ui
