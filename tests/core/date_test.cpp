#include "core/date.h"

#include <gtest/gtest.h>

#include "core/period.h"

namespace velt {
namespace {

TEST(Date, StorageAndDisplay) {
  Date d = Date::from_dbf("20240229");
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.to_text(), "29.02.2024");
  EXPECT_EQ(d.to_dbf(), "20240229");
  EXPECT_EQ(d.dow(), 5);  // Thursday
  EXPECT_EQ((d + 1).to_text(), "01.03.2024");
  EXPECT_EQ((d - 60).to_text(), "31.12.2023");
  EXPECT_EQ(Date::from_ymd(2024, 3, 1) - d, 1);
  EXPECT_EQ(Date::from_ymd(2023, 2, 10).last_of_month().day(), 28);
  EXPECT_EQ(Date::from_ymd(1969, 12, 31).to_dbf(), "19691231");

  for (const char* blank : {"        ", "20230229", "2024013", "abcdefgh"})
    EXPECT_TRUE(Date::from_dbf(blank).empty()) << blank;
  Date empty;
  EXPECT_EQ(empty.to_dbf(), "        ");
  EXPECT_EQ(empty.to_text(), "  .  .    ");
  EXPECT_EQ(empty.dow(), 0);
  EXPECT_TRUE((empty + 5).empty());
  EXPECT_LT(empty, Date::from_ymd(1900, 1, 1));
}

TEST(Date, ParseWithTheTwoDigitYearRule) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: no date
  } cases[] = {
      {"31.05.2024", "31.05.2024"}, {"31.05.24", "31.05.2024"},   {"01.01.99", "01.01.1999"},
      {"01.01.90", "01.01.1990"},   {"01.01.89", "01.01.2089"},   {"01.01.00", "01.01.2000"},
      {"1.2.2024", "01.02.2024"},   {"  .  .    ", "  .  .    "}, {"", "  .  .    "},
      {"29.02.2023", nullptr},      {"31.04.24", nullptr},        {"12.13.2024", nullptr},
      {"12.05.202", nullptr},       {"ab.cd.efgh", nullptr},      {"12/05/2024", nullptr},
  };
  for (const Case& c : cases) {
    auto d = Date::parse(c.text);
    if (c.want == nullptr) {
      EXPECT_FALSE(d.has_value()) << c.text;
    } else {
      ASSERT_TRUE(d.has_value()) << c.text;
      EXPECT_EQ(d->to_text(), c.want) << c.text;
    }
  }
  EXPECT_EQ(full_year("95"), 1995);
  EXPECT_EQ(full_year("05"), 2005);
  EXPECT_EQ(full_year("2100"), 2100);
  EXPECT_EQ(full_year(99), 1999);
  EXPECT_EQ(full_year(5), 2005);
}

TEST(Date, TodayCanBeSet) {
  Date::set_today(Date::from_ymd(2024, 5, 31));
  EXPECT_EQ(Date::today().to_text(), "31.05.2024");
  Date::set_today(Date());
  EXPECT_FALSE(Date::today().empty());
  EXPECT_GT(Date::today().year(), 2020);
}

TEST(Months, NamesAndLengths) {
  EXPECT_EQ(MIESIAC(1, "24"), "    Styczen '24");
  EXPECT_EQ(MIESIAC("10", "2024"), "Pazdziernik '2024");
  EXPECT_EQ(MIESIAC(13, "24"), "  Trzynasty '24");
  EXPECT_EQ(MIESIAC(0, "24"), "nieznany    '24");

  struct Case {
    const char *mm, *yy, *days;
  } cases[] = {
      {"02", "00", "29"}, {"02", "2100", "28"}, {"02", "1900", "28"}, {"02", "2000", "29"},
      {"02", "24", "29"}, {"02", "2024", "29"}, {"02", "96", "29"},   {"02", "23", "28"},
      {"04", "24", "30"}, {"12", "99", "31"},
  };
  for (const Case& c : cases) EXPECT_EQ(K_MIES(c.mm, c.yy), c.days) << c.mm << "/" << c.yy;
}

TEST(Months, PeriodDatesAndRomanMonths) {
  EXPECT_EQ(P_MIES("24\\02"), "01.02.2024");
  EXPECT_EQ(K_MIES_FK("24\\02"), "29.02.2024");
  EXPECT_EQ(K_MIES_FK("99\\02"), "28.02.1999");
  EXPECT_EQ(K_MIES_FK("00\\02"), "29.02.2000");
  EXPECT_EQ(K_MIES_FK("24\\13"), "");
  EXPECT_EQ(DTOC_X(Date::from_ymd(2024, 4, 9)), "09.IV.2024");
  EXPECT_EQ(DTOC_X(Date::from_ymd(2024, 12, 31)), "31.XII.2024");
  EXPECT_EQ(DTOC_X(Date()), "");
}

TEST(Periods, OrderByRealYearAndStep) {
  auto p99 = Period::parse("99\\12");
  auto p22 = Period::parse("22\\01");
  ASSERT_TRUE(p99 && p22);
  EXPECT_LT(*p99, *p22);
  EXPECT_EQ(p99->next().text(), "00\\01");
  EXPECT_EQ(p99->next().year, 2000);
  EXPECT_EQ(p22->previous().text(), "21\\12");
  EXPECT_EQ(Period::of(Date::from_ymd(2024, 5, 7)).text(), "24\\05");
  EXPECT_EQ(period_dir("24\\05"), "24/05");
  for (const char* bad : {"", "2405", "24\\5", "24\\00", "ab\\01"})
    EXPECT_FALSE(Period::parse(bad)) << bad;
}

}  // namespace
}  // namespace velt
