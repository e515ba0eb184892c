#pragma once
// Months and accounting periods. A period is named "YY\MM" (two-digit year,
// backslash, two-digit month) and is also the name of its directory.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"

namespace velt {

struct Period {
  int year = 0;   // full year
  int month = 0;  // 1..12

  // "24\05" (also "24/05"); the year by the two-digit-year rule.
  static std::optional<Period> parse(std::string_view text);
  static Period of(const Date& d) { return Period{d.year(), d.month()}; }

  std::string text() const;  // "24\05"
  Period next() const;
  Period previous() const;
  Date first_day() const { return Date::from_ymd(year, month, 1); }
  Date last_day() const { return first_day().last_of_month(); }

  // By the real year: "99\12" comes before "22\01".
  auto operator<=>(const Period&) const = default;
};

// Period directory relative to the data directory, e.g. "24/05".
std::string period_dir(std::string_view period);

// The month name right-aligned in 11 characters, " '" and the year text as
// given: MIESIAC(5, "24") is "        Maj '24".
std::string MIESIAC(int mm, std::string_view yy);
std::string MIESIAC(std::string_view mm, std::string_view yy);

// Days of the month as two characters ("31", "30", "29", "28").
std::string K_MIES(std::string_view mm, std::string_view yy);
std::string K_MIES(int mm, std::string_view yy);

// Last and first day of a period "YY\MM" as "dd.mm.yyyy" ("" for a bad period).
std::string K_MIES_FK(std::string_view period);
std::string P_MIES(std::string_view period);

// "dd." + Roman month + ".yyyy"; "" for the empty date.
std::string DTOC_X(const Date& d);

}  // namespace velt
