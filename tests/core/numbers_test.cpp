#include "core/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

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

// The fast ROUND must give the very doubles the text route gives, sign of
// zero included.
::testing::AssertionResult same_as_text(double x, int dec) {
  const double fast = ROUND(x, dec), text = round_through_text(x, dec);
  if (std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(text))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << "ROUND(" << x << ", " << dec
                                       << ") = " << fast << ", by text " << text;
}

TEST(Rounding, HardCasesAtEveryFieldDecimalCount) {
  struct Case {
    double x;
    int dec;
    double want;
  } cases[] = {
      {2.675, 2, 2.68},
      {-2.675, 2, -2.68},
      {1.005, 2, 1.01},
      {0.285, 2, 0.29},
      {1e9 + 0.005, 2, 1000000000.01},
      {-(1e9 + 0.005), 2, -1000000000.01},
      {0.5, 0, 1},
      {1.45, 1, 1.5},
      {1.0005, 3, 1.001},
      {2.00005, 4, 2.0001},
      {0.000005, 5, 0.00001},
      {99999999.995, 2, 100000000},
      {999999999999.5, 0, 1000000000000},
      // The value is first shown with 15 digits: what lies beyond is rounded
      // into them.
      {0.1 + 0.7, 1, 0.8},
      {1.4999999999999998, 0, 2},
      {1.49999999999999, 0, 1},
      // Exact binary halves at the 16th digit are shown rounded to even.
      {12345678901234.25, 1, 12345678901234.2},
      {12345678901234.75, 1, 12345678901234.8},
      {123456789012344.5, 0, 123456789012344},
      {123456789012345.5, 0, 123456789012346},
      // Near powers of ten the first digit moves.
      {9.9999999999999995, 14, 10},
      {0.001, 3, 0.001},
      {-0.004, 2, 0.0},
      {1e-9, 2, 0},
      {-1250, -2, -1300},
      {3e16 + 4, -1, 3e16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ROUND(c.x, c.dec), c.want) << c.x << " at " << c.dec;
    EXPECT_TRUE(same_as_text(c.x, c.dec));
  }
  // Every decimal count the fields use, on halves and their neighbours.
  for (int dec = -2; dec <= 8; ++dec) {
    for (double base : {0.0, 1.0, 17.0, 123.0, 4096.0, 1e6, 1e9, 9.9e11}) {
      const double half = 0.5 / std::pow(10.0, dec);
      for (double x : {base + half, base - half, base + half * 3, std::nextafter(base + half, 0.0),
                       std::nextafter(base + half, 1e300)}) {
        EXPECT_TRUE(same_as_text(x, dec));
        EXPECT_TRUE(same_as_text(-x, dec));
        EXPECT_TRUE(same_as_text(x, dec + 1));
      }
    }
  }
  EXPECT_TRUE(std::signbit(ROUND(-0.0, 2)));
  EXPECT_TRUE(std::isnan(ROUND(std::nan(""), 2)));
  EXPECT_EQ(ROUND(INFINITY, 2), INFINITY);
}

TEST(Rounding, AgreesWithTheTextRouteOnMillionsOfValues) {
  std::mt19937_64 rng(20240613);
  std::uniform_int_distribution<int> decs(-3, 10);
  std::uniform_int_distribution<std::int64_t> cents(-10'000'000'000'000, 10'000'000'000'000);
  std::uniform_int_distribution<int> exps(-12, 18);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int> qty(1, 100000), price(1, 1'000'000);
  int failures = 0;
  for (int i = 0; i < 300'000 && failures < 20; ++i) {
    const int dec = decs(rng);
    // Amounts that are themselves halves at some decimal count.
    const double amount = static_cast<double>(cents(rng)) / std::pow(10.0, 1 + i % 6) + 0.005;
    // Values of every magnitude.
    const double any = (i & 1 ? -1 : 1) * unit(rng) * std::pow(10.0, exps(rng));
    // Line values: quantity times price, and a VAT of them.
    const double line = qty(rng) / 1000.0 * (price(rng) / 100.0);
    const double vat = line * 0.23;
    // Exact binary halves at the 16th digit, the ties of the shown digits.
    const double tie = std::ldexp(static_cast<double>(cents(rng) | 1), -(1 + i % 8));
    for (double x : {amount, any, line, vat, tie, std::nextafter(vat, 0.0)}) {
      if (!same_as_text(x, dec)) {
        ADD_FAILURE() << same_as_text(x, dec).message();
        ++failures;
      }
      if (NEWROUND(x, 2) != round_through_text(x < 0 ? x - 0.00000001 : x + 0.00000001, 2)) {
        ADD_FAILURE() << "NEWROUND(" << x << ", 2)";
        ++failures;
      }
    }
  }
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
