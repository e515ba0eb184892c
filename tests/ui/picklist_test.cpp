#include "ui/picklist.h"

#include <vector>

#include "ui_fixture.h"

namespace velt::ui {
namespace {

using namespace velt::console;

class PickListTest : public testing::UiTest {
 protected:
  PickListTest() { c.set_color("W/N,N/W,,,B/N"); }
  // Six items in three rows; the second and fifth cannot be chosen.
  PickList make() {
    PickList p(5, 10, 7, 19, {"Alfa", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"});
    p.selectable({true, false, true, true, false});
    return p;
  }
};

TEST_F(PickListTest, HighlightSkipsItemsThatCannotBeChosen) {
  struct Case {
    int start;
    std::vector<int> keys;
    int result;
  };
  const Case cases[] = {
      {1, {kKeyDown, kKeyEnter}, 3},
      {2, {kKeyEnter}, 3},  // starting on a blocked item moves on
      {1, {kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 6},
      {6, {kKeyUp, kKeyEnter}, 4},
      {3, {kKeyHome, kKeyEnter}, 1},
      {1, {kKeyEnd, kKeyEnter}, 6},
      {1, {kKeyPgDn, kKeyEnter}, 4},
      {1, {'z', kKeyEnter}, 6},  // letters jump (case ignored)
      {1, {'e', kKeyEnter}, 1},  // "Epsilon" is blocked
      {3, {kKeyEsc}, 0},
  };
  for (const auto& k : cases) {
    auto p = make();
    for (int key : k.keys) hb.type(key);
    EXPECT_EQ(p.run(k.start), k.result) << k.start;
    EXPECT_TRUE(hb.script_done());
  }
}

TEST_F(PickListTest, ScrollsAndColoursItems) {
  auto p = make();
  hb.type({kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(p.run(), 4);
  EXPECT_EQ(at(5, 10, 10), "Beta      ");
  EXPECT_EQ(at(6, 10, 10), "Gamma     ");
  EXPECT_EQ(at(7, 10, 10), "Delta     ");
  EXPECT_EQ(attr(7, 19), pair("N/W"));
  EXPECT_EQ(attr(6, 10), pair("W/N"));
  EXPECT_EQ(attr(5, 10), pair("B/N"));  // not selectable: fifth pair
}

TEST_F(PickListTest, CallbackSeesEveryKeyAndDecides) {
  auto p = make();
  std::vector<std::pair<int, int>> seen;  // key, current item after the list moved
  p.on_key([&](PickList& l, int key) {
    seen.push_back({key, l.current()});
    if (key == 'x') return PickAction::kSelect;
    if (key == kKeyEnter) return PickAction::kContinue;  // Enter no longer chooses
    return PickAction::kDefault;
  });
  hb.type({kKeyDown, kKeyEnter, 'g', 'x'});
  EXPECT_EQ(p.run(), 3);
  EXPECT_EQ(seen,
            (std::vector<std::pair<int, int>>{{kKeyDown, 3}, {kKeyEnter, 3}, {'g', 3}, {'x', 3}}));

  PickList none(0, 0, 2, 9, {"a", "b"});
  none.selectable({false, false});
  EXPECT_EQ(none.run(), 0) << "nothing to choose: no wait at all";
}

}  // namespace
}  // namespace velt::ui
