// The browser's cursor over a table: index order with a filter and a
// scope, the edges of an empty table or scope, a record deleted under the
// cursor by another workstation, and failed moves told to the caller.
#include "ui/table_cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "platform/sys/io.h"
#include "platform/xbase/ntx.h"
#include "platform/xbase/xbase_test_util.h"
#include "ui/browser.h"
#include "ui/ui_fixture.h"

namespace velt::ui {
namespace {

using xbase::WorkArea;
using xbase::testing::TempDir;

std::string mag_indeks(const xbase::Record& r) {
  return r.str("MAG") + r.str("INDEKS");
}

// Cards by warehouse and index: in key order 1A (2), 1B (1), 1C (4),
// 2A (3), 2AB (5).
class TableCursorTest : public testing::UiTest {
 protected:
  void SetUp() override {
    path_ = dir_.file("as.dbf");
    ASSERT_TRUE(xbase::DbfFile::create(path_, {{"MAG", 'C', 1, 0}, {"INDEKS", 'C', 8, 0}}).ok());
    auto a = WorkArea::open(path_, "as", {.exclusive = true});
    ASSERT_TRUE(a.ok()) << a.error().message();
    for (const char* k : {"1B", "1A", "2A", "1C", "2AB"}) {
      auto got = (*a)->try_append_blank();
      ASSERT_TRUE(got.ok() && *got);
      ASSERT_TRUE((*a)->put_str("MAG", std::string(k, 1)).ok());
      ASSERT_TRUE((*a)->put_str("INDEKS", k + 1).ok());
    }
    ASSERT_TRUE((*a)->create_index(dir_.file("as.ntx"), {"MAG+INDEKS", mag_indeks, 9}).ok());
    ASSERT_TRUE((*a)->close().ok());
  }

  // A shared open, as each workstation has it, ordered by the index.
  std::unique_ptr<WorkArea> open(const std::string& ntx = "as.ntx") {
    auto a = WorkArea::open(path_, "as", {});
    EXPECT_TRUE(a.ok()) << a.error().message();
    if (!a.ok()) return nullptr;
    EXPECT_TRUE((*a)->attach_index(dir_.file(ntx), mag_indeks).ok());
    return std::move(*a);
  }

  // Another workstation deletes record n.
  static void delete_elsewhere(WorkArea& other, std::uint32_t n) {
    ASSERT_TRUE(other.go_to(n).ok());
    auto locked = other.try_lock_record();
    ASSERT_TRUE(locked.ok() && *locked);
    ASSERT_TRUE(other.delete_record().ok());
    ASSERT_TRUE(other.unlock().ok());
  }

  // Records met from the top going down, and from the bottom going up.
  static std::vector<long> down(TableCursor& c) {
    std::vector<long> seen;
    for (c.go_top(); !c.eof();) {
      seen.push_back(c.position());
      if (c.skip(1) != 1) break;
    }
    return seen;
  }
  static std::vector<long> up(TableCursor& c) {
    std::vector<long> seen;
    for (c.go_bottom(); !c.eof();) {
      seen.push_back(c.position());
      if (c.skip(-1) != -1) break;
    }
    return seen;
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(TableCursorTest, WalksTheRecordsOfItsScopeAndFilterBothWays) {
  struct Case {
    const char* scope;
    const char* hidden_index;  // the filter hides this index ("" none, "*" all)
    std::vector<long> down;
  };
  const Case cases[] = {
      {"", "", {2, 1, 4, 3, 5}},
      {"1", "", {2, 1, 4}},
      {"2", "", {3, 5}},
      {"2AB", "", {5}},
      {"1", "B", {2, 4}},
      {"", "A", {1, 4, 5}},
      {"3", "", {}},  // past every key
      {"0", "", {}},  // before every key
      {"2", "A", {5}},
      {"", "*", {}},  // the filter hides everything
  };
  auto a = open();
  ASSERT_NE(a, nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("scope '") + k.scope + "' hiding '" + k.hidden_index + "'");
    const std::string hidden = k.hidden_index;
    a->clear_filter();
    if (!hidden.empty()) {
      a->set_filter([hidden](const xbase::Record& r) {
        std::string indeks = r.str("INDEKS");
        indeks.erase(indeks.find_last_not_of(' ') + 1);
        return hidden != "*" && indeks != hidden;
      });
    }
    TableCursor c(*a);
    c.set_scope(k.scope);
    EXPECT_EQ(down(c), k.down);
    EXPECT_EQ(up(c), std::vector<long>(k.down.rbegin(), k.down.rend()));
    EXPECT_EQ(c.skip(1) + c.skip(-1), 0) << "no move beyond the ends";
    EXPECT_FALSE(c.broken());
  }
}

TEST_F(TableCursorTest, SkipsStopAtTheEndsOfTheScopeAndCountWhatTheyMoved) {
  auto a = open();
  ASSERT_NE(a, nullptr);
  TableCursor c(*a);
  c.set_scope("1");
  c.go_top();
  EXPECT_EQ(c.skip(10), 2);
  EXPECT_EQ(c.position(), 4);
  EXPECT_EQ(c.skip(-10), -2);
  EXPECT_EQ(c.position(), 2);
  // From past the end only a move back moves, onto the last record.
  ASSERT_TRUE(a->go_to(0).ok());
  ASSERT_TRUE(c.eof());
  EXPECT_EQ(c.skip(1), 0);
  EXPECT_EQ(c.skip(-1), -1);
  EXPECT_EQ(c.position(), 4);
}

TEST_F(TableCursorTest, AnEmptyTableShowsNothingAndNeverBreaks) {
  const std::string empty = dir_.file("empty.dbf");
  ASSERT_TRUE(xbase::DbfFile::create(empty, {{"MAG", 'C', 1, 0}, {"INDEKS", 'C', 8, 0}}).ok());
  auto a = WorkArea::open(empty, "empty", {.exclusive = true});
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE((*a)->create_index(dir_.file("empty.ntx"), {"MAG+INDEKS", mag_indeks, 9}).ok());
  for (const char* scope : {"", "1"}) {
    TableCursor c(**a);
    c.set_scope(scope);
    c.go_top();
    EXPECT_TRUE(c.eof());
    c.go_bottom();
    EXPECT_TRUE(c.eof());
    EXPECT_EQ(c.skip(1), 0);
    EXPECT_EQ(c.skip(-1), 0);
    EXPECT_FALSE(c.seek("1"));
    c.go_to(1);
    EXPECT_TRUE(c.eof());
    EXPECT_FALSE(c.broken());
    EXPECT_TRUE(c.failure().ok());
  }
}

TEST_F(TableCursorTest, SeekFindsOnlyWithinTheKeyAndTheScope) {
  auto a = open();
  ASSERT_NE(a, nullptr);
  TableCursor c(*a);
  EXPECT_TRUE(c.seek("2A"));
  EXPECT_EQ(c.position(), 3);
  EXPECT_FALSE(c.seek("2AB       ")) << "longer than the key";
  c.set_scope("1");
  EXPECT_FALSE(c.seek("2"));
  EXPECT_TRUE(c.seek("1C"));
  EXPECT_EQ(c.position(), 4);
  ASSERT_TRUE(a->set_order(0).ok());
  EXPECT_FALSE(c.seek("1")) << "natural order has no key";
}

// The browser comes back to its record after each key; another
// workstation deleted it meanwhile.
TEST_F(TableCursorTest, ARecordDeletedElsewhereGivesWayToTheNextShown) {
  struct Case {
    const char* scope;
    std::uint32_t current, deleted;
    long lands_on;
  };
  const Case cases[] = {
      {"", 1, 1, 4},   // the next in key order
      {"1", 4, 4, 1},  // the last of the scope: the one before
      {"", 5, 5, 3},   // the last of the table
      {"", 2, 4, 2},   // another record: the cursor stays
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.deleted);
    SetUp();
    auto mine = open();
    auto other = open();
    ASSERT_TRUE(mine && other);
    TableCursor c(*mine);
    c.set_scope(k.scope);
    c.go_to(k.current);
    ASSERT_EQ(c.position(), k.current);
    delete_elsewhere(*other, k.deleted);
    c.go_to(k.current);
    EXPECT_EQ(c.position(), k.lands_on);
    EXPECT_FALSE(c.eof());
  }
  // The only record of a scope: nothing is left to show.
  auto mine = open();
  auto other = open();
  TableCursor c(*mine);
  c.set_scope("2AB");
  c.go_top();
  ASSERT_EQ(c.position(), 5);
  delete_elsewhere(*other, 5);
  c.go_to(5);
  EXPECT_TRUE(c.eof());
}

TEST_F(TableCursorTest, TheBrowserRedrawsWithoutARecordDeletedElsewhere) {
  auto mine = open();
  auto other = open();
  ASSERT_TRUE(mine && other);
  TableCursor c(*mine);
  Browser b(0, 0, 8, 20, c);
  b.add_column({"Kod", [&] { return mine->str("MAG") + mine->str("INDEKS"); }, 9});
  b.on_key([](Browser&, int key) {
    return key == console::kKeyEsc ? BrowseAction::kExit : BrowseAction::kRefresh;
  });
  const auto first_row = [&b] { return b.first_data_row(); };
  when_idle_steps({
      {[&] {
         EXPECT_EQ(at(first_row(), 0, 2), "1A");
         delete_elsewhere(*other, 2);  // 1A, under the cursor
       },
       {'r'}},
      {[&] {
         EXPECT_EQ(c.position(), 1);
         for (int r = 0; r < 4; ++r) {
           EXPECT_EQ(at(first_row() + r, 0, 3),
                     std::vector<std::string>({"1B ", "1C ", "2A ", "2AB"})[r]);
         }
         EXPECT_EQ(at(first_row() + 4, 0, 3), "   ");
       },
       {console::kKeyEsc}},
  });
  EXPECT_EQ(b.run(), console::kKeyEsc);
}

// An index of 150 cards whose last entry names record 99999: the walk
// down meets its page after the first ones.
TEST_F(TableCursorTest, ADamagedIndexIsToldOnceAndEndsTheBrowser) {
  const std::string big = dir_.file("big.dbf");
  ASSERT_TRUE(xbase::DbfFile::create(big, {{"MAG", 'C', 1, 0}, {"INDEKS", 'C', 8, 0}}).ok());
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  {
    auto a = WorkArea::open(big, "big", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    for (std::uint32_t n = 1; n <= 150; ++n) {
      auto got = (*a)->try_append_blank();
      ASSERT_TRUE(got.ok() && *got);
      ASSERT_TRUE((*a)->put_str("MAG", "1").ok());
      ASSERT_TRUE((*a)->put_str("INDEKS", "K" + std::to_string(1000 + n)).ok());
      entries.emplace_back("1K" + std::to_string(1000 + n), n);
    }
    ASSERT_TRUE((*a)->close().ok());
  }
  entries.emplace_back("1K9999", 99999);
  ASSERT_TRUE(xbase::NtxIndex::build(dir_.file("big.ntx"),
                                     {.expression = "MAG+INDEKS", .key_len = 9}, entries)
                  .ok());
  for (const bool with_handler : {true, false}) {
    SCOPED_TRACE(with_handler);
    auto a = WorkArea::open(big, "big", {});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->attach_index(dir_.file("big.ntx"), mag_indeks).ok());
    int told = 0;
    TableCursor c(**a, with_handler ? TableCursor::FailureHandler([&](const Status&) {
      ++told;
      return true;
    })
                                    : nullptr);
    c.go_top();
    ASSERT_FALSE(c.eof());
    ASSERT_FALSE(c.broken());
    const long moved = c.skip(200);
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 149) << "stops at the damaged page";
    EXPECT_EQ(c.skip(200), 0);
    EXPECT_TRUE(c.broken());
    ASSERT_FALSE(c.failure().ok());
    EXPECT_NE(c.failure().error().message().find("big.ntx"), std::string::npos)
        << c.failure().error().message();
    EXPECT_EQ(told, with_handler ? 1 : 0) << "told once";
    // A browser over it ends as if Esc had been pressed.
    c.go_top();
    Browser b(0, 0, 8, 20, c);
    b.add_column({"Kod", [&] { return (*a)->str("INDEKS"); }, 8});
    EXPECT_EQ(b.run(), console::kKeyEsc);
  }
}

// A lock held elsewhere too long fails a move: the handler is told and
// browsing goes on when it says so.
TEST_F(TableCursorTest, AFailedMoveTheHandlerForgivesLeavesTheCursorUsable) {
  auto a = open();
  ASSERT_NE(a, nullptr);
  std::vector<std::string> told;
  TableCursor c(*a, [&](const Status& s) {
    told.push_back(s.error().reason);
    return false;
  });
  c.go_top();
  {
    sys::faults::Scope scope;
    sys::faults::arm(sys::IoOp::kLockWait, 1, true);
    EXPECT_EQ(c.skip(1), 0);
    c.go_bottom();
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].find("too long"), std::string::npos) << told[0];
  EXPECT_FALSE(c.broken());
  EXPECT_FALSE(c.failure().ok());
  EXPECT_EQ(c.position(), 2) << "a failed move leaves the record";
  EXPECT_EQ(c.skip(1), 1);
  EXPECT_EQ(c.position(), 1);
}

}  // namespace
}  // namespace velt::ui
