// Copying records between open slots and appending whole tables.
#include "store/copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/text.h"
#include "store/locking.h"
#include "store/store_test_util.h"

namespace velt::store {
namespace {

using ::testing::ElementsAre;

class CopyTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Source: goods of two groups, indexed on KOD; one record deleted.
    make_table(
        "zrodlo",
        {{"KOD", 'C', 5, 0}, {"NAZWA", 'C', 10, 0}, {"ILOSC", 'N', 8, 2}, {"DATA", 'D', 8, 0}},
        {{"A1", "alfa", "1.5", "20240501"},
         {"B1", "beta jeden", "2", "20240502"},
         {"B2", "beta dwa", "", "20240503"},
         {"B3", "usuniety", "4", ""},
         {"C1", "gamma", "5", ""}});
    SELECT(50);
    ASSERT_TRUE(NET_USE("zrodlo", "zrodlo", true, 1));
    ASSERT_TRUE(AREA()->go_to(4).ok());
    ASSERT_TRUE(AREA()->delete_record().ok());
    ASSERT_TRUE(AREA()
                    ->create_index(path("zrodlo.ntx"),
                                   {"KOD", [](const xbase::Record& r) { return r.str("KOD"); }, 5})
                    .ok());
    // Target: a narrower name, the date as text (another type), RECNO_Y.
    make_table("cel",
               {{"KOD", 'C', 5, 0},
                {"NAZWA", 'C', 4, 0},
                {"ILOSC", 'N', 10, 3},
                {"DATA", 'C', 8, 0},
                {"RECNO_Y", 'N', 6, 0}},
               {{"Z9", "stary"}});
    SELECT(51);
    ASSERT_TRUE(NET_USE("cel", "cel", true, 1));
  }

  // Every live record of a slot as "KOD|NAZWA|ILOSC|DATA|RECNO_Y" trimmed.
  std::vector<std::string> rows(SlotRef slot) {
    std::vector<std::string> out;
    xbase::WorkArea* a = slot.area();
    (void)a->set_order(0);
    for (Status st = a->go_top(); st.ok() && !a->eof(); st = a->skip(1)) {
      std::string row;
      for (const auto& f : a->structure().fields()) {
        if (!row.empty()) row += "|";
        row += ALLTRIM(a->str(f.name));
      }
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(CopyTest, AppendXFromYCopiesWhileTheConditionHolds) {
  auto group_b = [](const xbase::Record& r) { return r.str("KOD")[0] == 'B'; };
  EXPECT_TRUE(APPEND_X_FROM_Y("cel", "zrodlo", "B", group_b));
  // Names cut to the target's width as xBase does, numbers re-scaled, the date
  // (a field of another type) left blank, the source record number kept.
  EXPECT_THAT(rows("cel"), ElementsAre("B1|beta|2.000||2", "B2|beta|||3"));

  EXPECT_TRUE(APPEND_X_FROM_Y(51, 50, "C", nullptr, true));  // kept, to the end
  EXPECT_THAT(rows("cel"), ElementsAre("B1|beta|2.000||2", "B2|beta|||3", "C1|gamm|5.000||5"));
}

TEST_F(CopyTest, AppXFromYFiltersAndRestoresTheCallersPlace) {
  SELECT(50);
  ASSERT_TRUE(AREA()->go_to(2).ok());
  EXPECT_TRUE(APP_X_FROM_Y("cel", "zrodlo", "", nullptr,
                           [](const xbase::Record& r) { return r.num("ILOSC") >= 2; }));
  EXPECT_THAT(rows("cel"), ElementsAre("B1|beta|2.000||", "C1|gamm|5.000||"));
  EXPECT_EQ(SELECT(), 50);
  EXPECT_EQ(AREA()->recno(), 2u);
}

TEST_F(CopyTest, ZamienXFromYMakesTheTargetAnExactCopyInPlace) {
  // A target with more records than the source, one of them deleted.
  make_table("kopia", {{"KOD", 'C', 5, 0}, {"NAZWA", 'C', 10, 0}, {"ILOSC", 'N', 8, 2}},
             {{"X1"}, {"X2"}, {"X3"}, {"X4"}, {"X5"}, {"X6"}});
  SELECT(52);
  ASSERT_TRUE(NET_USE("kopia", "kopia", false, 1));
  ASSERT_TRUE(AREA()->go_to(2).ok());
  ASSERT_TRUE(REC_LOCK(1));
  ASSERT_TRUE(AREA()->delete_record().ok());
  ASSERT_TRUE(AREA()->unlock().ok());
  const std::string before = console::con().row_text(12);

  EXPECT_TRUE(ZAMIEN_X_FROM_Y("kopia", "zrodlo"));
  EXPECT_THAT(rows("kopia"),
              ElementsAre("A1|alfa|1.50", "B1|beta jeden|2.00", "B2|beta dwa|", "C1|gamma|5.00"));
  EXPECT_EQ(*AREA("kopia")->reccount(), 6u);  // the file is kept: surplus records deleted
  EXPECT_EQ(console::con().row_text(12), before);
}

TEST_F(CopyTest, AppendFromAppendsAWholeTableOrSaysItIsMissing) {
  ASSERT_TRUE(ws().close(50).ok());
  SELECT("cel");
  EXPECT_TRUE(APPEND_FROM("zrodlo"));
  EXPECT_EQ(rows("cel").size(), 5u);  // the old one and the four live ones

  std::string shown;
  console::con().set_hotkey(300, [&] { shown = console::con().text(17, 31, 41); });
  keys().pause(0.5);
  keys().type(300);
  const double t0 = now();
  EXPECT_FALSE(APPEND_FROM("brak"));
  EXPECT_EQ(ALLTRIM(shown), "! Brak pliku brak.dbf");
  EXPECT_DOUBLE_EQ(now() - t0, 2.0);  // shown twice, a second each
}

}  // namespace
}  // namespace velt::store
