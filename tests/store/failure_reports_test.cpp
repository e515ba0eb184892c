// A write or read of the store that fails is said and returned, never taken
// for success or for data: the slot release at the end of work, the close of
// a table with a change still pending, and the company record read before a
// rebuild. Faults come from the seam of platform/sys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/io.h"
#include "common/recording_backend.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/store_test_util.h"
#include "store/workspace.h"

namespace velt::store {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class FailureReportsTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    auto backend = std::make_unique<velt::testing::RecordingBackend>();
    rec_ = backend.get();
    keys_ = &rec_->inner();
    console::install_backend(std::move(backend));
  }

  // The company table with one record, open shared in slot 1 as a later
  // workstation holds it; this workstation is number 2.
  void company_open(const std::string& stations) {
    ASSERT_TRUE(TWORZ_FIRMA());
    auto a = xbase::WorkArea::open(path("firma"), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->try_append_blank().ok());
    ASSERT_TRUE((*a)->put_str("ST", stations).ok());
    ASSERT_TRUE((*a)->put_str("BMR", "05.24").ok());
    ASSERT_TRUE((*a)->close().ok());
    STACJA = 2;
    SELECT(1);
    ASSERT_TRUE(NET_USE("firma", "firma", false, 1));
  }
  std::string company_field(const std::string& name) {
    auto a = xbase::WorkArea::open(path("firma"), "", {.read_only = true});
    if (!a.ok() || !(*a)->go_top().ok()) return "<unreadable>";
    return (*a)->str(name);
  }
  // The empty tables of a month, in the catalogue's layouts.
  void month_tables(const std::string& period) {
    for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"}) {
      std::vector<xbase::FieldSpec> fields;
      for (const FieldSpec& f : layout(t, [](std::string_view) { return false; }).fields)
        fields.push_back({f.name, f.type, f.len, f.dec});
      make_table(period + "\\" + t, fields);
    }
    std::vector<xbase::FieldSpec> zn;
    for (const FieldSpec& f : layout("zn", [](std::string_view) { return false; }).fields)
      zn.push_back({f.name, f.type, f.len, f.dec});
    make_table("zn", zn);
  }
  std::vector<std::string>& messages() { return rec_->messages(); }

  void TearDown() override {
    Date::set_today(Date());
    StoreTest::TearDown();
  }

  velt::testing::RecordingBackend* rec_ = nullptr;
};

// The slot is released by one read, one locked write and its commit: a
// failure of either says so and leaves the slot taken (the next start
// reports it), where it used to be reported as released.
TEST_F(FailureReportsTest, ASlotNotReleasedIsSaidAndLeftTaken) {
  const std::string taken = "11" + std::string(28, '0');
  struct Case {
    const char* name;
    sys::IoOp op;
    const char* shown;
  };
  for (const Case& c :
       {Case{"read of the company record", sys::IoOp::kLockWait,
             "firma.dbf: table is being updated"},
        Case{"write of the station map", sys::IoOp::kWrite, "Blad zapisu firma.dbf"}}) {
    SCOPED_TRACE(c.name);
    company_open(taken);
    messages().clear();
    {
      sys::faults::Scope scope;
      sys::faults::arm(c.op, 1, /*sticky=*/true);
      EXPECT_FALSE(OUT_NET());
    }
    EXPECT_THAT(messages(), Contains(HasSubstr(c.shown)));
    EXPECT_EQ(company_field("ST"), taken);
    ZAMKNIJ_WSZYSTKO();
  }
  // Without a fault the same release succeeds.
  company_open(taken);
  EXPECT_TRUE(OUT_NET());
  ZAMKNIJ_WSZYSTKO();
  EXPECT_EQ(company_field("ST"), "10" + std::string(28, '0'));
}

// A change still pending when its table is closed is written by the close;
// a close that cannot write it names the table.
TEST_F(FailureReportsTest, AClosedTableThatCouldNotWriteItsChangeIsNamed) {
  make_table("karty", {{"KOD", 'C', 8, 0}}, {{"A"}});
  struct Case {
    const char* name;
    void (*close)();
  };
  for (const Case& c :
       {Case{"USE_CLOSE", [] { USE_CLOSE(); }}, Case{"ZAMKNIJ_OBSZARY", [] { ZAMKNIJ_OBSZARY(); }},
        Case{"ZAMKNIJ_WSZYSTKO", [] { ZAMKNIJ_WSZYSTKO(); }}}) {
    SCOPED_TRACE(c.name);
    SELECT(3);
    ASSERT_TRUE(NET_USE("karty", "karty", false, 1));
    ASSERT_TRUE(AREA()->go_top().ok());
    ASSERT_TRUE(REC_LOCK(1));
    ASSERT_TRUE(AREA()->put_str("KOD", "B").ok());
    messages().clear();
    {
      sys::faults::Scope scope;
      sys::faults::arm(sys::IoOp::kWrite, 1, /*sticky=*/true);
      c.close();
    }
    EXPECT_EQ(AREA(3), nullptr);
    EXPECT_THAT(messages(), Contains(StartsWith("Blad zapisu KARTY: ")));
  }
}

// The rebuild takes its month from the company record. A read of it that
// fails stops the rebuild with a message; it used to read the blank record
// past the end and ask to rebuild the month of today's date instead (an
// unscripted question fails the test). The record is read first by the undo
// of an unfinished close, so the reads fail in runs of one and two.
TEST_F(FailureReportsTest, ARebuildStopsWhenTheCompanyRecordCannotBeRead) {
  Date::set_today(Date::from_ymd(2024, 7, 10));
  month_tables("24\\05");
  company_open("1" + std::string(29, '0'));
  STACJA = 1;
  const auto company_past_the_end = [] {
    SELECT(1);
    if (AREA(1) == nullptr) {
      ASSERT_TRUE(NET_USE("firma", "firma", false, 1));
    }
    ASSERT_TRUE(AREA(1)->go_bottom().ok());
    ASSERT_TRUE(AREA(1)->skip(1).ok());
    ASSERT_TRUE(AREA(1)->eof());
  };
  std::uint64_t waits = 0;
  {
    sys::faults::Scope scope;
    company_past_the_end();
    sys::faults::disarm();
    const bool rebuilt = INIT_NTX();
    waits = sys::faults::count(sys::IoOp::kLockWait);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(HH, "24\\05");
  }
  ASSERT_GT(waits, 0u);
  // Only the first waits matter: the company record is read before any
  // table of the month is touched.
  for (std::uint64_t first = 1; first <= std::min<std::uint64_t>(waits, 6); ++first) {
    for (std::uint64_t n = 1; n <= 2; ++n) {
      SCOPED_TRACE("waits " + std::to_string(first) + ".." + std::to_string(first + n - 1));
      company_past_the_end();
      HH.clear();
      messages().clear();
      bool rebuilt;
      {
        sys::faults::Scope scope;
        sys::faults::arm_run(sys::IoOp::kLockWait, first, n);
        rebuilt = INIT_NTX();
      }
      if (rebuilt) {
        EXPECT_EQ(HH, "24\\05");
      } else {
        EXPECT_FALSE(messages().empty());
      }
      EXPECT_FALSE(sys::file_exists(path("24\\07\\as.dbf")));
    }
  }
}

}  // namespace
}  // namespace velt::store
