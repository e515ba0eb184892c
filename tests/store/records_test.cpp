// The one record walk: a failed move or write ends it at once (the body never
// runs twice on one record), and the failure reaches the caller.
#include "store/records.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/sys/io.h"
#include "store/store_test_util.h"

namespace velt::store {
namespace {

class RecordsTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fresh_table();
  }
  // Three cards, none marked, open exclusively in area_.
  void fresh_table() {
    if (area_) (void)area_->close();  // replaced below
    area_.reset();
    std::filesystem::remove(path("karty") + ".dbf");
    make_table("karty", {{"KOD", 'C', 5, 0}, {"X", 'C', 1, 0}}, {{"A"}, {"B"}, {"C"}});
    auto a = xbase::WorkArea::open(path("karty"), "karty", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    area_ = std::move(*a);
  }
  // The X marks on disk, read by a fresh open.
  std::string marks() {
    EXPECT_TRUE(area_->close().ok());
    auto a = xbase::WorkArea::open(path("karty"), "karty", {});
    std::string out;
    for ((void)(*a)->go_top(); !(*a)->eof(); (void)(*a)->skip(1)) out += (*a)->str("X") == "X" ? "X" : ".";
    return out;
  }

  std::unique_ptr<xbase::WorkArea> area_;
};

// Each record's change is written by the move to the next one; failing the
// Nth write makes that move fail. The body must have run once per record
// reached, never again on the one whose change was lost.
TEST_F(RecordsTest, AFailedWriteEndsTheWalkWithoutRepeatingTheBody) {
  struct Case {
    std::uint64_t failing_write;  // 0: none
    int bodies;
    bool ok;
  };
  for (const Case& c : {Case{0, 3, true}, Case{1, 1, false}, Case{2, 2, false}}) {
    SCOPED_TRACE(c.failing_write);
    fresh_table();
    sys::faults::Scope scope;
    if (c.failing_write) sys::faults::arm(sys::IoOp::kWrite, c.failing_write, true);
    std::map<std::uint32_t, int> runs;
    int bodies = 0;
    const Status st = for_each_record(*area_, [&](xbase::WorkArea& a) {
      ++runs[a.recno()];
      // A runaway loop would go on for ever; the cap only keeps the test finite.
      if (++bodies > 10) return Status(make_error("", "runaway"));
      return a.put_str("X", "X");
    });
    Status flushed = st.ok() ? area_->flush() : st;
    EXPECT_EQ(flushed.ok(), c.ok);
    EXPECT_EQ(bodies, c.bodies);
    for (const auto& [recno, n] : runs) EXPECT_EQ(n, 1) << "record " << recno;
    sys::faults::disarm();
    if (c.ok) {
      EXPECT_EQ(marks(), "XXX");
    }
  }
}

TEST_F(RecordsTest, TheLoopFormStopsOnTheBodysFailureAndKeepsIt) {
  RecordWalk walk(*area_);
  int bodies = 0;
  for (walk.top(); walk.more(); walk.next()) {
    ++bodies;
    if (area_->recno() == 2) walk.keep(make_error("karty", "odmowa"));
  }
  EXPECT_EQ(bodies, 2);
  ASSERT_FALSE(walk.ok());
  EXPECT_EQ(walk.error().reason, "odmowa");
  walk.keep(Status::Ok());  // a later success does not hide the first failure
  EXPECT_FALSE(walk.ok());
}

}  // namespace
}  // namespace velt::store
