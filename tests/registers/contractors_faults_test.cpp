// Partner cards are changed only after their own look-up succeeded: a
// look-up that fails stops the run instead of leaving the previous card
// "found" (faults from the seam of platform/sys).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/io.h"
#include "registers/contractors.h"
#include "registers/contractors_fixture.h"

namespace velt::registers {
namespace {

using testing::RegistersTest;
using V = std::vector<std::string>;

class ContractorFaultsTest : public RegistersTest {
 protected:
  // A fresh data directory `sub` with the two months, the current one's
  // partners and entries added by `fill`, opened as at start.
  void prepare(const std::string& sub, const std::function<void()>& fill) {
    store::ZAMKNIJ_WSZYSTKO();
    const sys::fs::path d = dir_.path() / sub;
    sys::fs::create_directories(d);
    sys::set_data_dir(d);
    for (const char* p : {"24\\05", "24\\06"}) {
      for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"})
        create(t, std::string(p) + "\\" + t);
    }
    create("zn", "zn");
    create("firma", "firma");
    append("firma", {{"BMR", "06.24"}, {"NODB", "HURTOWNIA TESTOWA"}});
    fill();
    ASSERT_TRUE(store::INIT_NTX());
  }

  // Runs `run` once without a fault to count its waits for locks, then
  // again in a fresh directory failing each of those waits in turn;
  // `check` looks at the tables after each run.
  void each_failing_wait(const std::function<void()>& fill, const std::function<void()>& run,
                         const std::function<void()>& check) {
    std::uint64_t waits = 0;
    {
      prepare("clean", fill);
      sys::faults::Scope scope;
      sys::faults::disarm();
      run();
      waits = sys::faults::count(sys::IoOp::kLockWait);
      store::ZAMKNIJ_WSZYSTKO();
      check();
    }
    ASSERT_GT(waits, 0u);
    for (std::uint64_t nth = 1; nth <= waits; ++nth) {
      SCOPED_TRACE("wait " + std::to_string(nth));
      prepare("r" + std::to_string(nth), fill);
      {
        sys::faults::Scope scope;
        sys::faults::arm(sys::IoOp::kLockWait, nth);
        run();
      }
      store::ZAMKNIJ_WSZYSTKO();
      check();
    }
  }
};

// ROZLICZ has settlements and is kept; CICHY has none and goes. A failed
// look-up of CICHY used to leave the search on ROZLICZ, "found", and delete
// ROZLICZ in its place.
TEST_F(ContractorFaultsTest, AFailedLookUpStopsTheDeletionOfIdleCustomers) {
  int deleted = 0;
  each_failing_wait(
      [] {
        append("24\\06\\zo", {{"ODB", "ROZLICZ"}});
        append("24\\06\\zo", {{"ODB", "CICHY"}});
        append("24\\06\\fa_n", {{"RD", "KP"}, {"KTO", "O"}, {"ODB", "ROZLICZ"}});
      },
      [&] {
        deleted = SKASUJ_KLIENTOW({"ROZLICZ", "CICHY"});
      },
      [&] {
        const V left = rows("24\\06\\zo", {"ODB"});
        EXPECT_EQ(std::count(left.begin(), left.end(), "ROZLICZ"), 1);
        // A deletion whose commit failed may still be written by the unlock
        // that follows: the count may then be short, never too high.
        EXPECT_LE(deleted, static_cast<int>(2 - left.size()));
      });
}

// The keeper codes saved in "zoo" go back onto the cards of their own codes.
// A failed look-up of the second card used to leave the first one "found"
// and give it the second card's keeper.
TEST_F(ContractorFaultsTest, KeeperCodesGoBackOnlyOntoTheirOwnCards) {
  each_failing_wait(
      [] {
        append("24\\06\\zo", {{"ODB", "ALFA"}, {"KOMU", "STARY1"}});
        append("24\\06\\zo", {{"ODB", "BETA"}, {"KOMU", "STARY2"}});
        const std::string zoo = sys::resolve("zoo.dbf").string();
        ASSERT_TRUE(xbase::DbfFile::create(zoo, {{"ODB", 'C', 8, 0}, {"KOMU", 'C', 8, 0}}).ok());
        append("zoo", {{"ODB", "ALFA"}, {"KOMU", "NOWY1"}});
        append("zoo", {{"ODB", "BETA"}, {"KOMU", "NOWY2"}});
      },
      [] { (void)ODTWORZ_ZOO(); },  // either outcome is allowed; the cards are checked
      [] {
        for (const std::string& r : rows("24\\06\\zo", {"ODB", "KOMU"})) {
          const bool own = (!r.starts_with("ALFA|") && !r.starts_with("BETA|")) ||
                           r == "ALFA|STARY1" || r == "ALFA|NOWY1" || r == "BETA|STARY2" ||
                           r == "BETA|NOWY2";
          EXPECT_TRUE(own) << r;
        }
      });
}

}  // namespace
}  // namespace velt::registers
