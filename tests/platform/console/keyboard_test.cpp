#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace velt::console {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  double elapsed() const { return to_seconds(hb.fake_clock().now() - start); }

  HeadlessBackend& hb = install_headless();
  Console& c = con();
  Duration start = hb.fake_clock().now();
};

TEST_F(KeyboardTest, PushedKeysAppendAndComeBeforeTypedOnes) {
  hb.type({'t', kKeyEnter});
  c.push_keys({kKeyEsc, kKeyPgDn});
  c.push_key(kKeyEnter);  // appended after Esc and PgDn
  c.push_text("ab");
  std::vector<int> got;
  while (int k = c.inkey(0)) got.push_back(k);
  EXPECT_EQ(got, (std::vector<int>{kKeyEsc, kKeyPgDn, kKeyEnter, 'a', 'b', 't', kKeyEnter}));
  EXPECT_EQ(c.last_key(), kKeyEnter);

  c.push_keys({'x', 'y'});
  c.clear_keys();
  c.push_key('z');
  EXPECT_EQ(c.next_key(), 'z');  // peeking does not take it
  EXPECT_EQ(c.inkey(), 'z');
  EXPECT_EQ(c.next_key(), 0);
  EXPECT_EQ(c.inkey(0), 0);
  EXPECT_EQ(elapsed(), 0.0);
}

TEST_F(KeyboardTest, TimedReadsRunOnTheClock) {
  EXPECT_EQ(c.inkey(1.0), 0);  // nothing: the whole second passes
  EXPECT_DOUBLE_EQ(elapsed(), 1.0);

  hb.pause(0.3);
  hb.type(kKeyEsc);
  EXPECT_EQ(c.inkey(1.0), kKeyEsc);  // a key ends the wait early
  EXPECT_NEAR(elapsed(), 1.3, 1e-9);

  hb.pause(2.0);
  hb.type('k');
  EXPECT_EQ(c.wait(0.5), 0);
  EXPECT_EQ(c.wait(0.5), 0);
  EXPECT_NEAR(elapsed(), 2.3, 1e-9);
  EXPECT_EQ(c.inkey(kWaitForever), 'k');  // wait() took nothing
  EXPECT_NEAR(elapsed(), 3.3, 1e-9);

  hb.type('q');
  EXPECT_EQ(c.wait(0.5), 'q');  // wait() consumes the key that ended it
  EXPECT_EQ(c.inkey(0), 0);

  c.sleep(0.25);
  EXPECT_NEAR(elapsed(), 3.55, 1e-9);
}

TEST_F(KeyboardTest, WaitingForEverWithNothingScriptedFails) {
  EXPECT_THROW(c.inkey(kWaitForever), std::runtime_error);
  int calls = 0;
  hb.on_idle([&] {
    if (++calls > 1) return false;
    hb.type('x');
    return true;
  });
  EXPECT_EQ(c.inkey(kWaitForever), 'x');
  EXPECT_THROW(c.inkey(kWaitForever), std::runtime_error);
}

TEST_F(KeyboardTest, HotKeyIsServedInsideTheWait) {
  std::vector<int> seen;
  c.set_hotkey(kKeyAltK, [&] {
    // The handler reads keys itself; Alt-K is an ordinary key meanwhile.
    seen.push_back(c.inkey(kWaitForever));
    seen.push_back(c.inkey(kWaitForever));
  });
  hb.type({'1', kKeyAltK, kKeyAltK, kKeyEsc, '2'});
  EXPECT_EQ(c.inkey(kWaitForever), '1');
  EXPECT_EQ(c.inkey(kWaitForever), '2');  // Alt-K never reaches the caller
  EXPECT_EQ(seen, (std::vector<int>{kKeyAltK, kKeyEsc}));
  EXPECT_EQ(c.last_key(), '2');

  // A hot key in a timed wait: the wait goes on for the time left.
  seen.clear();
  Duration before = hb.fake_clock().now();
  hb.pause(0.4);
  hb.type({kKeyAltK, 'a', 'b'});
  EXPECT_EQ(c.inkey(1.0), 0);
  EXPECT_EQ(seen, (std::vector<int>{'a', 'b'}));
  EXPECT_NEAR(to_seconds(hb.fake_clock().now() - before), 1.0, 1e-9);
}

TEST_F(KeyboardTest, HotKeyHandlerMayRemoveItself) {
  int runs = 0;
  c.set_hotkey(kKeyF10, [&] {
    c.remove_hotkey(kKeyF10);
    ++runs;
  });
  EXPECT_TRUE(c.has_hotkey(kKeyF10));
  c.push_keys({kKeyF10, kKeyF10});
  EXPECT_EQ(c.inkey(0), kKeyF10);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(c.has_hotkey(kKeyF10));
}

TEST_F(KeyboardTest, TonesAreRecordedAndTakeTheirTime) {
  c.tone(440, 9);
  EXPECT_NEAR(elapsed(), 9 / 18.2, 1e-9);
  c.set_tones_silenced(true);
  c.tone(880, 2);
  EXPECT_EQ(hb.tones(), (std::vector<ToneCall>{{440, 9}}));
}

}  // namespace
}  // namespace velt::console
