// Idle customers are deleted only after their own look-up succeeded: a
// look-up that fails stops the deletion (fault from the seam of
// platform/sys).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/io.h"
#include "registers/contractors.h"
#include "registers/contractors_fixture.h"

namespace velt::registers {
namespace {

using testing::RegistersTest;
using V = std::vector<std::string>;

// ROZLICZ has settlements and is kept; CICHY has none and goes. A failed
// look-up of CICHY used to leave the search on ROZLICZ, "found", and delete
// ROZLICZ in its place.
TEST_F(RegistersTest, AFailedLookUpStopsTheDeletionOfIdleCustomers) {
  const V kody = {"ROZLICZ", "CICHY"};
  const auto prepare = [&](const std::string& sub) {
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
    append("24\\06\\zo", {{"ODB", "ROZLICZ"}});
    append("24\\06\\zo", {{"ODB", "CICHY"}});
    append("24\\06\\fa_n", {{"RD", "KP"}, {"KTO", "O"}, {"ODB", "ROZLICZ"}});
    ASSERT_TRUE(store::INIT_NTX());
  };
  std::uint64_t waits = 0;
  {
    prepare("clean");
    sys::faults::Scope scope;
    sys::faults::disarm();
    EXPECT_EQ(SKASUJ_KLIENTOW(kody), 1);
    waits = sys::faults::count(sys::IoOp::kLockWait);
    store::ZAMKNIJ_WSZYSTKO();
    ASSERT_EQ(rows("24\\06\\zo", {"ODB"}), V({"ROZLICZ"}));
  }
  ASSERT_GT(waits, 0u);
  for (std::uint64_t nth = 1; nth <= waits; ++nth) {
    SCOPED_TRACE("wait " + std::to_string(nth));
    prepare("r" + std::to_string(nth));
    int deleted;
    {
      sys::faults::Scope scope;
      sys::faults::arm(sys::IoOp::kLockWait, nth);
      deleted = SKASUJ_KLIENTOW(kody);
    }
    store::ZAMKNIJ_WSZYSTKO();
    const V left = rows("24\\06\\zo", {"ODB"});
    EXPECT_EQ(std::count(left.begin(), left.end(), "ROZLICZ"), 1);
    // A deletion whose commit failed may still be written by the unlock that
    // follows: the count may then be short, never too high.
    EXPECT_LE(deleted, static_cast<int>(2 - left.size()));
  }
}

}  // namespace
}  // namespace velt::registers
