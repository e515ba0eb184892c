// Partner cards are changed only after their own look-up succeeded: a
// look-up that fails stops the run instead of leaving the previous card
// "found" (faults from the seam of platform/sys).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/recording_backend.h"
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
    make_tables();
    fill();
    ASSERT_TRUE(store::INIT_NTX());
  }

  // Runs `run` once without a fault to count its calls of `op`, then again
  // in a fresh directory failing each of those calls in turn; `check` looks
  // at the tables after each run.
  void each_failing(sys::IoOp op, const std::function<void()>& fill,
                    const std::function<void()>& run, const std::function<void()>& check) {
    std::uint64_t calls = 0;
    {
      prepare("clean" + std::to_string(static_cast<int>(op)), fill);
      sys::faults::Scope scope;
      sys::faults::disarm();
      run();
      calls = sys::faults::count(op);
      store::ZAMKNIJ_WSZYSTKO();
      check();
    }
    ASSERT_GT(calls, 0u);
    for (std::uint64_t nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE("call " + std::to_string(nth) + " of op " + std::to_string(static_cast<int>(op)));
      prepare("r" + std::to_string(static_cast<int>(op)) + "_" + std::to_string(nth), fill);
      {
        sys::faults::Scope scope;
        sys::faults::arm(op, nth);
        run();
      }
      store::ZAMKNIJ_WSZYSTKO();
      check();
    }
  }
  void each_failing_wait(const std::function<void()>& fill, const std::function<void()>& run,
                         const std::function<void()>& check) {
    each_failing(sys::IoOp::kLockWait, fill, run, check);
  }
};

// ROZLICZ has settlements and is kept; CICHY has none and goes. A failed
// look-up of CICHY used to leave the search on ROZLICZ, "found", and delete
// ROZLICZ in its place. A deletion whose write failed used to be written
// still by the unlock after it, uncounted; the count now says what the
// table holds, whatever wait, write or sync fails.
TEST_F(ContractorFaultsTest, AFailedLookUpStopsTheDeletionOfIdleCustomers) {
  for (const sys::IoOp op : {sys::IoOp::kLockWait, sys::IoOp::kWrite, sys::IoOp::kSync}) {
    int deleted = 0;
    each_failing(
        op,
        [] {
          append("24\\06\\zo", {{"ODB", "ROZLICZ"}});
          append("24\\06\\zo", {{"ODB", "CICHY"}});
          append("24\\06\\fa_n", {{"RD", "KP"}, {"KTO", "O"}, {"ODB", "ROZLICZ"}});
        },
        [&] { deleted = SKASUJ_KLIENTOW({"ROZLICZ", "CICHY"}); },
        [&] {
          const V left = rows("24\\06\\zo", {"ODB"});
          EXPECT_EQ(std::count(left.begin(), left.end(), "ROZLICZ"), 1);
          EXPECT_EQ(deleted, static_cast<int>(2 - left.size()));
        });
  }
}

// F8 in the register: a deletion that failed is reported and not written; a
// deletion written is not reported as refused, even when its sync failed.
// The unlock after a failed write used to write the deletion anyway, under
// "Nie skasowalem karty".
TEST_F(ContractorFaultsTest, F8ReportsADeletionAsRefusedOnlyWhenNothingWasWritten) {
  auto rec = std::make_unique<velt::testing::RecordingBackend>();
  velt::testing::RecordingBackend* okno = rec.get();
  screen_ = &rec->inner();
  console::install_backend(std::move(rec));
  // Each kind of fault, and whether some run of it must end refused or
  // written with the failure shown.
  const struct {
    sys::IoOp op;
    bool refusal, written_with_failure;
  } cases[] = {
      {sys::IoOp::kWrite, true, false},
      {sys::IoOp::kSync, false, true},
      {sys::IoOp::kLockWait, true, false},
  };
  for (const auto& [op, refusal, written_with_failure] : cases) {
    int refusals_seen = 0, written_with_failure_seen = 0;
    each_failing(
        op,
        [] {
          append("24\\06\\zo", {{"ODB", "ALFA"}, {"NODB", "ALFA SP"}});
          append("24\\06\\zo", {{"ODB", "BETA"}, {"NODB", "BETA HURT"}});
        },
        [&] {
          okno->messages().clear();
          // F8 on ALFA, the first card; the spare Esc ends the browser
          // whatever window a failure showed first.
          steps({{F8}, {ENTER}, {ESC}, {ESC}, {ESC}});
          (void)DBU_ZO(1);  // a failure to open the register shows in the check below
        },
        [&] {
          const V cards = rows("24\\06\\zo", {"ODB", "NR_INI"}, true);
          ASSERT_FALSE(cards.empty());
          const bool deleted = cards[0] == "*ALFA|S";
          EXPECT_TRUE(deleted || cards[0] == "ALFA|") << cards[0];
          bool refused = false, done_with_failure = false;
          for (const std::string& m : okno->messages()) {
            refused = refused || m.starts_with("Nie skasowalem");
            done_with_failure = done_with_failure || m.starts_with("Karta skasowana");
          }
          const std::string shown = ::testing::PrintToString(okno->messages());
          EXPECT_FALSE(deleted && refused) << shown;
          EXPECT_FALSE(done_with_failure && !deleted) << shown;
          // Not deleted: the failure that stopped it (in the deletion or
          // in the browser before it) was shown.
          EXPECT_TRUE(deleted || !okno->messages().empty()) << shown;
          if (refused) ++refusals_seen;
          if (done_with_failure) ++written_with_failure_seen;
        });
    EXPECT_EQ(refusals_seen > 0, refusal) << "op " << static_cast<int>(op);
    EXPECT_EQ(written_with_failure_seen > 0, written_with_failure) << "op " << static_cast<int>(op);
  }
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
