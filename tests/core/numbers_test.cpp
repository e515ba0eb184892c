#include "core/numbers.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(Rounding, HalfAwayFromZeroOnTheShownValue) {
  struct Case {
    double x;
    int dec;
    double want;
  } cases[] = {
      {2.675, 2, 2.68},
      {-2.675, 2, -2.68},
      {1.005, 2, 1.01},
      {0.285, 2, 0.29},
      {1.15 * 3, 1, 3.5},
      {0.1 + 0.2, 2, 0.3},
      {2.5, 0, 3},
      {-2.5, 0, -3},
      {2.4999, 0, 2},
      {9.995, 2, 10.0},
      {1234.5, -2, 1200},
      {0.004, 2, 0},
      {123456789.125, 2, 123456789.13},
      {-0.005, 2, -0.01},
      {7, 2, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(ROUND(c.x, c.dec), c.want) << c.x << " at " << c.dec;
}

TEST(Rounding, NewroundAndMround) {
  struct Case {
    double got, want;
  } cases[] = {
      {NEWROUND(2.675, 2), 2.68},
      {NEWROUND(-2.675, 2), -2.68},
      {NEWROUND(0.99 * 0.23, 2), 0.23},
      {NEWROUND(2.00 / 1.23, 2), 1.63},
      {NEWROUND(2.49999998, 0), 2},
      {NEWROUND(2.4999999999, 0), 3},
      {NEWROUND(0.33 * 3), 1},
      // The nudge decides a value that lies just below the half.
      {NEWROUND(0.124999995, 2), 0.13},
      {NEWROUND(-0.124999995, 2), -0.13},
      {ROUND(0.124999995, 2), 0.12},
      {MROUND(2.675), 2.68},
      {MROUND(-2.675), -2.67},
      {MROUND(1.23456, 3), 1.235},
      {MROUND(0.0049999999995), 0.01},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Numbers, AmountsCompareRounded) {
  EXPECT_TRUE(same_amount(0.1 + 0.2, 0.3));
  EXPECT_TRUE(same_amount(2.675, 2.68));
  EXPECT_FALSE(same_amount(2.674, 2.68));
  EXPECT_TRUE(same_amount(10.04, 10.0, 1));
}

TEST(Numbers, FieldWidths) {
  EXPECT_EQ(format_number(2.675, 8, 2), "    2.68");
  EXPECT_EQ(format_number(-0.001, 6, 2), "  0.00");
  EXPECT_EQ(format_number(99999.99, 8, 2), "99999.99");
  EXPECT_EQ(format_number(99999.995, 8, 2), std::nullopt);  // rounds to 100000.00
  EXPECT_EQ(format_number(-9999.99, 8, 2), "-9999.99");
  EXPECT_FALSE(fits(-99999.99, 8, 2));
  EXPECT_TRUE(fits(12, 2, 0));
  EXPECT_EQ(STR(123456, 5), "*****");
  EXPECT_EQ(STR(42), "        42");
  EXPECT_EQ(VAL("  12.5abc"), 12.5);
  EXPECT_EQ(VAL("x1"), 0);
  EXPECT_EQ(VAL("-3"), -3);
}

TEST(Numbers, TransformAndBankPictures) {
  struct Case {
    double v;
    const char* picture;
    const char* transform;
    const char* bank;
  } cases[] = {
      {1234.5, "999 999 999.99", "      1 234.50", "      1.234,50"},
      {1234567.891, "999 999 999.99", "  1 234 567.89", "  1.234.567,89"},
      {0.5, "999 999 999.99", "          0.50", "          0,50"},
      {-1234.5, "999 999 999.99", "     -1 234.50", "     -1.234,50"},
      {0, "@Z 999 999.99", "          ", "          "},
      {12, "@Z 999 999.99", "     12.00", "     12,00"},
      {1234567, "999 999", "*** ***", "*** ***"},
      {1234.5, "999,999.99", "  1,234.50", "  1,234,50"},
      {42, "99999", "   42", "   42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TRANSFORM(c.v, c.picture), c.transform) << c.v << " " << c.picture;
    EXPECT_EQ(TR_BANK(c.v, c.picture), c.bank) << c.v << " " << c.picture;
  }
}

}  // namespace
}  // namespace velt
