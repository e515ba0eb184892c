#pragma once
// A headless console for screen tests: script keys, run, read cells back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace velt::ui::testing {

class UiTest : public ::testing::Test {
 protected:
  console::HeadlessBackend& hb = console::install_headless();
  console::Console& c = console::con();

  // Text on screen (CP852) and the attribute of a cell.
  std::string at(int row, int col, int len) const { return c.text(row, col, len); }
  console::Attr attr(int row, int col) const { return c.attr_at(row, col); }
  static console::Attr pair(std::string_view spec) { return console::parse_pair(spec); }
  double now() const { return console::to_seconds(hb.fake_clock().now()); }

  // Runs `check` the first time the program waits with nothing scripted,
  // then types `keys`.
  void when_idle(std::function<void()> check, std::initializer_list<int> keys) {
    hb.on_idle([this, check, keys_ = std::vector<int>(keys), done = false]() mutable {
      if (done) return false;
      done = true;
      check();
      for (int k : keys_) hb.type(k);
      return true;
    });
  }

  // The same for several waits in a row: step i runs at the i-th wait.
  struct Step {
    std::function<void()> check;
    std::vector<int> keys;
  };
  void when_idle_steps(std::vector<Step> steps) {
    hb.on_idle([this, steps = std::move(steps), i = std::size_t{0}]() mutable {
      if (i >= steps.size()) return false;
      steps[i].check();
      for (int k : steps[i].keys) hb.type(k);
      ++i;
      return true;
    });
  }
};

}  // namespace velt::ui::testing
