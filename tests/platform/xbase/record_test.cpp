#include "platform/xbase/record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/xbase/xbase_test_util.h"

namespace velt::xbase {
namespace {

TEST(Numeric, FormatsRoundedHalfAwayFromZero) {
  struct Case {
    double v;
    int len, dec;
    const char* text;
  } cases[] = {
      {2.675, 8, 2, "    2.68"},  // binary 2.67499999... still rounds up
      {-2.675, 8, 2, "   -2.68"},
      {1.005, 6, 2, "  1.01"},
      {0.125, 5, 2, " 0.13"},
      {-0.125, 5, 2, "-0.13"},
      {-0.004, 5, 2, " 0.00"},  // no negative zero
      {9.995, 5, 2, "10.00"},
      {1234.5, 6, 0, "  1235"},
      {-1234.5, 6, 0, " -1235"},
      {0.5, 3, 2, ".50"},  // the leading zero goes when it does not fit
      {12.3456, 10, 3, "    12.346"},
      {1e15, 16, 0, "1000000000000000"},
      {0, 1, 0, "0"},
  };
  for (const Case& c : cases) {
    auto t = format_numeric(c.v, c.len, c.dec);
    ASSERT_TRUE(t.ok()) << c.v << ": " << t.error().reason;
    EXPECT_EQ(*t, c.text) << c.v;
  }
  EXPECT_DOUBLE_EQ(round_half_away(2.675, 2), 2.68);
  EXPECT_DOUBLE_EQ(round_half_away(-1.5, 0), -2);
}

TEST(Numeric, TooWideOrNotFiniteIsRefused) {
  struct Case {
    double v;
    int len, dec;
  } cases[] = {{1000, 3, 0},     {99.995, 5, 2},       {-100, 3, 0},
               {123456.7, 8, 2}, {std::nan(""), 5, 0}, {INFINITY, 5, 0}};
  for (const Case& c : cases) {
    auto t = format_numeric(c.v, c.len, c.dec);
    EXPECT_FALSE(t.ok()) << c.v << " in " << c.len << "." << c.dec << " gave '"
                         << (t.ok() ? *t : "") << "'";
  }
}

TEST(Numeric, ParsesFieldText) {
  struct Case {
    const char* text;
    bool ok;
    double v;
  } cases[] = {{"   12.50", true, 12.5}, {"  -3", true, -3},      {"        ", true, 0},
               {".5", true, 0.5},        {"- 4.25", true, -4.25}, {"*****", false, 0},
               {"12a", false, 0},        {"1.2.3", false, 0}};
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(parse_numeric(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.v) << c.text;
    }
  }
}

TEST(Dates, DayNumbersRoundTripAndRejectInvalid) {
  EXPECT_EQ(day_from_text("20000101"), 2451545);  // a well-known Julian day
  EXPECT_EQ(day_from_text("20240229") - day_from_text("20240228"), 1);
  EXPECT_EQ(day_from_text("20240301") - day_from_text("20240229"), 1);
  for (const char* bad : {"20230229", "20241301", "2024010", "        ", "2024o101", "00000000"}) {
    EXPECT_EQ(day_from_text(bad), 0) << bad;
  }
  for (std::int32_t d = day_from_text("18991225"); d < day_from_text("21000105"); d += 37) {
    EXPECT_EQ(day_from_text(text_from_day(d)), d);
  }
  EXPECT_EQ(text_from_day(0), "");
}

TEST(Structure, RefusesBadLayouts) {
  struct Case {
    std::vector<FieldSpec> specs;
    const char* why;
  } cases[] = {
      {{}, "no fields"},
      {{{"NAZWA", 'C', 0, 0}}, "C length 0"},
      {{{"NAZWA", 'C', 255, 0}}, "C too long"},
      {{{"ILOSC", 'N', 5, 4}}, "decimals leave no room"},
      {{{"DATA", 'D', 10, 0}}, "D not 8"},
      {{{"X", 'M', 10, 0}}, "memo not supported"},
      {{{"1ABC", 'C', 5, 0}}, "name starts with a digit"},
      {{{"ABCDEFGHIJK", 'C', 5, 0}}, "name longer than 10"},
      {{{"A", 'C', 5, 0}, {"a", 'C', 5, 0}}, "same name twice"},
  };
  for (const Case& c : cases) EXPECT_FALSE(Structure::make(c.specs).ok()) << c.why;
  std::vector<FieldSpec> many;
  for (int i = 0; i < 256; ++i) many.push_back({"F" + std::to_string(i), 'C', 1, 0});
  EXPECT_FALSE(Structure::make(many).ok());
  many.pop_back();
  EXPECT_TRUE(Structure::make(many).ok());
}

TEST(RecordFields, TypedReadsAndWrites) {
  auto s = Structure::make(
      {{"nazwa", 'c', 6, 0}, {"CENA", 'N', 8, 2}, {"DATA", 'D', 8, 0}, {"OK", 'L', 1, 0}});
  ASSERT_TRUE(s.ok());
  Record r(std::make_shared<const Structure>(*s));
  EXPECT_EQ(r.bytes(), std::string(1 + 6 + 8 + 8 + 1, ' '));
  EXPECT_OK(r.put_str("Nazwa",
                      "\xA5"
                      "ab"));  // CP852 bytes pass unchanged
  EXPECT_OK(r.put_num("CENA", 12.345));
  EXPECT_OK(r.put_date("DATA", "20240517"));
  EXPECT_OK(r.put_bool("OK", true));
  EXPECT_EQ(r.bytes(),
            " \xA5"
            "ab      12.3520240517T");
  EXPECT_EQ(r.str("NAZWA"),
            "\xA5"
            "ab   ");
  EXPECT_DOUBLE_EQ(r.num("cena"), 12.35);
  EXPECT_EQ(r.date("DATA"), "20240517");
  EXPECT_EQ(r.day("DATA"), day_from_text("20240517"));
  EXPECT_TRUE(r.logical("OK"));

  EXPECT_OK(r.put_str("NAZWA", "abcdefghij"));  // cut to the field, as xBase does
  EXPECT_EQ(r.str("NAZWA"), "abcdef");
  EXPECT_OK(r.put_str("CENA", " 7.5"));
  EXPECT_EQ(r.str("CENA"), "    7.50");
  EXPECT_OK(r.put_day("DATA", 0));
  EXPECT_EQ(r.date("DATA"), "");
  EXPECT_EQ(r.str("DATA"), "        ");

  std::string before = r.bytes();
  EXPECT_FALSE(r.put_num("CENA", 123456.0).ok());  // too wide: refused, field unchanged
  EXPECT_FALSE(r.put_num("NAZWA", 1).ok());
  EXPECT_FALSE(r.put_date("DATA", "20241345").ok());
  EXPECT_FALSE(r.put_str("OK", "X").ok());
  EXPECT_FALSE(r.put_str("BRAK", "x").ok());
  EXPECT_EQ(r.bytes(), before);
  EXPECT_EQ(r.str("BRAK"), "");
  EXPECT_EQ(r.num("BRAK"), 0);
}

}  // namespace
}  // namespace velt::xbase
