// Opening with retries and the timed lock retries, on the fake clock; a
// second open in this process plays the other workstation (its locks
// conflict with ours as another process's would).
#include "store/locking.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/console/keys.h"
#include "store/store_test_util.h"

namespace velt::store {
namespace {

constexpr int kHotKey = 300;  // any code nobody else uses

class LockingTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    make_table("karty", {{"KOD", 'C', 5, 0}}, {{"A"}, {"B"}});
  }
  // The other workstation's open of "karty".
  xbase::WorkArea& other(bool exclusive = false) {
    auto r = other_.use(1, path("karty"), "karty", {.exclusive = exclusive});
    EXPECT_TRUE(r.ok());
    return *other_.area(1);
  }
  // Runs `action` when the fake clock reaches `at` seconds (a hot key
  // scripted then is served inside the routine's waits).
  void at_time(double at, std::function<void()> action) {
    console::con().set_hotkey(kHotKey, std::move(action));
    keys().pause(at);
    keys().type(kHotKey);
  }

  xbase::Workspace other_;
};

TEST_F(LockingTest, NetUseAttemptsAndWaitsWhileTheTableIsHeld) {
  struct Case {
    int retries;
    std::uint64_t attempts;
    double seconds;
  };
  for (const Case& c : {Case{1, 1, 1.0}, Case{3, 3, 3.0}}) {
    SCOPED_TRACE(c.retries);
    other(true);
    const auto before = lock_attempts();
    const double t0 = now();
    SELECT(20);
    EXPECT_FALSE(NET_USE("karty", "karty", false, c.retries));
    EXPECT_EQ(lock_attempts() - before, c.attempts);
    EXPECT_DOUBLE_EQ(now() - t0, c.seconds);
    EXPECT_EQ(AREA(), nullptr);
    EXPECT_EQ(SELECT(), 20);
  }
  ASSERT_TRUE(other_.close_all().ok());
  const double t0 = now();
  EXPECT_TRUE(NET_USE("karty", "karty", false, 1));
  EXPECT_EQ(now(), t0);
  EXPECT_EQ(AREA()->alias(), "karty");
}

TEST_F(LockingTest, NetUseOpensWhenTheOtherLetsGoAndRestoresTheMessageRegion) {
  other(true);
  console::con().say(17, 40, "ekran");
  const std::string row17 = console::con().row_text(17);
  std::string shown;
  at_time(1.5, [&] {
    shown = console::con().text(17, 31, 41);
    ASSERT_TRUE(other_.close_all().ok());
  });
  SELECT(20);
  EXPECT_TRUE(NET_USE("karty", "karty", true, 5));
  EXPECT_NE(shown.find("Otwieram plik karty.dbf"), std::string::npos) << shown;
  EXPECT_DOUBLE_EQ(now(), 2.0);  // third attempt, after two one-second waits
  EXPECT_EQ(console::con().row_text(17), row17);
}

TEST_F(LockingTest, NetUseShowsNoMessageForWorkstationFiles) {
  make_table("rob\\d01", {{"KOD", 'C', 5, 0}});
  std::string shown = "not seen";
  xbase::Workspace holder;
  ASSERT_TRUE(holder.use(1, path("rob\\d01"), "d", {.exclusive = true}).ok());
  at_time(0.5, [&] { shown = console::con().text(17, 31, 41); });
  EXPECT_FALSE(NET_USE("rob\\d01", "dd", true, 1));
  EXPECT_EQ(shown.find("Otwieram"), std::string::npos);
}

TEST_F(LockingTest, NetUseFailsAtOnceForAMissingTable) {
  EXPECT_FALSE(NET_USE("brak", "brak", false, 5));
  EXPECT_EQ(now(), 0.0);
  EXPECT_NE(NET_USE_BLAD().find("brak"), std::string::npos);
}

TEST_F(LockingTest, EscEndsAnEndlessWait) {
  other(true);
  keys().pause(3.2);
  keys().type(console::kKeyEsc);
  const auto before = lock_attempts();
  EXPECT_FALSE(NET_USE("karty", "karty", false, 0));
  EXPECT_DOUBLE_EQ(now(), 3.2);
  EXPECT_EQ(lock_attempts() - before, 4u);

  ASSERT_TRUE(other_.close_all().ok());
  ASSERT_TRUE(NET_USE("karty", "karty", false, 1));
  ASSERT_TRUE(other().try_lock_file().ok());
  const double t0 = now();
  keys().pause(2.2);
  keys().type('x');  // an ordinary key only shortens a wait
  keys().pause(1.0);
  keys().type(console::kKeyEsc);
  EXPECT_FALSE(REC_LOCK(0));
  EXPECT_DOUBLE_EQ(now() - t0, 3.2);
}

TEST_F(LockingTest, TimedLocksMakeTheirAttemptsOverTheirSeconds) {
  struct Case {
    const char* what;
    std::function<bool(int)> lock;
    int seconds;
    std::uint64_t attempts;
  };
  const Case cases[] = {
      {"REC_LOCK", REC_LOCK, 1, 3},
      {"REC_LOCK", REC_LOCK, 10, 21},
      {"FIL_LOCK", FIL_LOCK, 1, 3},
      {"ADD_REC", [](int s) { return ADD_REC(s); }, 1, 3},
  };
  ASSERT_TRUE(NET_USE("karty", "karty", false, 1));
  xbase::WorkArea& theirs = other();
  ASSERT_TRUE(theirs.try_lock_file().ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.seconds));
    const auto before = lock_attempts();
    const double t0 = now();
    EXPECT_FALSE(c.lock(c.seconds));
    EXPECT_EQ(lock_attempts() - before, c.attempts);
    EXPECT_DOUBLE_EQ(now() - t0, c.seconds);
  }
  EXPECT_EQ(*AREA()->reccount(), 2u);
}

TEST_F(LockingTest, RecLockTakesTheRecordOnceReleased) {
  ASSERT_TRUE(NET_USE("karty", "karty", false, 1));
  xbase::WorkArea& theirs = other();
  ASSERT_TRUE(theirs.go_top().ok());
  ASSERT_TRUE(*theirs.try_lock_record());
  at_time(0.7, [&] { ASSERT_TRUE(theirs.unlock().ok()); });
  const auto before = lock_attempts();
  EXPECT_TRUE(REC_LOCK(2));
  EXPECT_DOUBLE_EQ(now(), 1.0);
  EXPECT_EQ(lock_attempts() - before, 4u);
  EXPECT_TRUE(AREA()->record_locked());

  // The append locks its new record and releases the others.
  EXPECT_TRUE(ADD_REC(1));
  EXPECT_EQ(AREA()->recno(), 3u);
  EXPECT_TRUE(AREA()->record_locked());
  EXPECT_FALSE(*theirs.try_lock_record(3));
  EXPECT_TRUE(*theirs.try_lock_record(1));
}

}  // namespace
}  // namespace velt::store
