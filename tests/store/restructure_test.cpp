// Restructuring keeps every value, and a crash at any step leaves a whole
// table behind: the old one until the swap, the new one after it.
#include "store/restructure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/xbase/xbase_test_util.h"
#include "store/locking.h"
#include "store/store_test_util.h"

namespace velt::store {
namespace {

using ::testing::ElementsAre;

// The old layout has KOD C 4; the new one widens it, adds UWAGI and drops
// nothing.
constexpr const char* kNewSpec =
    "24\\05\\zo,KOD       ,C,  8,  0,NAZWA     ,C, 10,  0,KWOTA     ,N, 12,  2,"
    "DATA      ,D,  8,  0,UWAGI     ,C, 20,  0";

class RestructureTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    make_table(
        "24\\05\\zo",
        {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0}},
        {{"K1", "pierwszy", "12.34", "20240501"},
         {"K2", "drugi", "-5", ""},
         {"K3", "trzeci", "1000000", "20240531"}});
    auto a = xbase::WorkArea::open(path("24\\05\\zo"), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->go_to(2).ok());
    ASSERT_TRUE((*a)->delete_record().ok());
    ASSERT_TRUE((*a)->close().ok());
    original_ = dir_.read("24/05/zo.dbf");
  }

  // Every record, deleted ones too, as "*KOD|NAZWA|KWOTA|DATA|UWAGI".
  std::vector<std::string> all_rows() {
    std::vector<std::string> out;
    auto a = xbase::WorkArea::open(path("24\\05\\zo"), "", {.read_only = true});
    EXPECT_TRUE(a.ok());
    if (!a.ok()) return out;
    xbase::ShowDeleted show;
    for (Status st = (*a)->go_top(); st.ok() && !(*a)->eof(); st = (*a)->skip(1)) {
      std::string row = (*a)->deleted() ? "*" : "";
      for (const auto& f : (*a)->structure().fields()) {
        if (f.name != "KOD") row += "|";
        row += ALLTRIM((*a)->str(f.name));
      }
      out.push_back(row);
    }
    return out;
  }

  // Runs PRZEBUDUJ in a child process that dies at `step`; its exit status.
  int crash_at(const std::string& step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      Przebudowa o;
      o.after_step = [&](std::string_view s) {
        if (s == step) ::_exit(42);
      };
      SELECT(30);
      PRZEBUDUJ(kNewSpec, "zo", o);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string original_;
};

TEST_F(RestructureTest, KeepsEveryValueAndReopensShared) {
  bool indexed_exclusively = false;
  Przebudowa o;
  o.indeksy = [&] { return indexed_exclusively = AREA() != nullptr && AREA()->exclusive(); };
  SELECT(30);
  ASSERT_TRUE(PRZEBUDUJ(kNewSpec, "zo", o));
  EXPECT_TRUE(indexed_exclusively);
  EXPECT_EQ(SELECT(), 30);
  ASSERT_NE(AREA(), nullptr);
  EXPECT_FALSE(AREA()->exclusive());
  EXPECT_EQ(AREA()->structure().count(), 5);
  ASSERT_TRUE(ws().close(30).ok());
  EXPECT_THAT(all_rows(), ElementsAre("K1|pierwszy|12.34|20240501|", "*K2|drugi|-5.00||",
                                      "K3|trzeci|1000000.00|20240531|"));
  EXPECT_FALSE(sys::file_exists(path("24\\05\\zo.prz")));

  // Dropping deleted records, from a table already open in the slot.
  SELECT(30);
  ASSERT_TRUE(NET_USE("24\\05\\zo", "zo", true, 1));
  o.keep_deleted = false;
  o.indeksy = nullptr;
  ASSERT_TRUE(PRZEBUDUJ(kNewSpec, "zo", o));
  ASSERT_TRUE(ws().close(30).ok());
  EXPECT_THAT(all_rows(),
              ElementsAre("K1|pierwszy|12.34|20240501|", "K3|trzeci|1000000.00|20240531|"));
}

TEST_F(RestructureTest, RefusesToCutAValueAndKeepsTheOldTable) {
  std::string shown;
  console::con().set_hotkey(300, [&] { shown = console::con().text(17, 31, 41); });
  keys().pause(0.5);
  keys().type(300);
  SELECT(30);
  // KWOTA narrowed to 8.2 cannot hold 1000000.00; NAZWA narrowed to 6 cannot
  // hold "pierwszy".
  EXPECT_FALSE(PRZEBUDUJ("24\\05\\zo,KOD,C,4,0,NAZWA,C,6,0,KWOTA,N,8,2", "zo"));
  EXPECT_NE(shown.find("NAZWA"), std::string::npos) << shown;
  EXPECT_NE(shown.find("rekord 1"), std::string::npos) << shown;
  ASSERT_TRUE(ws().close(30).ok());
  EXPECT_EQ(dir_.read("24/05/zo.dbf"), original_);
  EXPECT_FALSE(sys::file_exists(path("24\\05\\zo.prz")));
}

TEST_F(RestructureTest, ACrashBeforeTheSwapLeavesTheOldTableAndOneAfterItTheNew) {
  ASSERT_EQ(crash_at("built"), 42);
  EXPECT_EQ(dir_.read("24/05/zo.dbf"), original_);

  // The next attempt is not disturbed by what the crashed one left behind.
  SELECT(30);
  ASSERT_TRUE(PRZEBUDUJ(kNewSpec, "zo"));
  ASSERT_TRUE(ws().close(30).ok());
  const std::vector<std::string> done = all_rows();
  ASSERT_EQ(done.size(), 3u);

  ASSERT_EQ(crash_at("swapped"), 42);
  EXPECT_EQ(all_rows(), done);
}

}  // namespace
}  // namespace velt::store
