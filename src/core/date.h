#pragma once
// Dates: a day number with an empty date, stored as YYYYMMDD in tables and
// shown as dd.mm.yyyy. The two-digit-year rule lives here only.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velt {

// A two-digit year beginning with "9" is 19YY, any other 20YY. A text of
// more than two digits is the year itself. Blanks around are ignored.
int full_year(std::string_view year_text);
int full_year(int two_digit_year);

bool is_leap_year(int year);
int days_in_month(int year, int month);  // 0 for a month outside 1..12

class Date {
 public:
  Date() = default;  // the empty date

  // Empty when the day does not exist.
  static Date from_ymd(int year, int month, int day);
  // "20240531" as stored in a table; blanks (or anything invalid) give the
  // empty date.
  static Date from_dbf(std::string_view yyyymmdd);
  // "31.05.2024" or "31.05.24" (two-digit-year rule); a text of blanks and
  // dots is the empty date; anything else is no date at all.
  static std::optional<Date> parse(std::string_view text);

  // The current date, or the one set for tests.
  static Date today();
  static void set_today(Date d);  // empty date: back to the clock

  bool empty() const { return days_ == kEmpty; }
  int year() const;
  int month() const;
  int day() const;
  // xBase DOW(): 1 Sunday ... 7 Saturday, 0 for the empty date.
  int dow() const;
  Date last_of_month() const;

  std::string to_dbf() const;   // "YYYYMMDD", 8 blanks when empty
  std::string to_text() const;  // "dd.mm.yyyy", "  .  .    " when empty

  // Days since 1970-01-01 (the empty date has none).
  std::int32_t days() const { return days_; }
  static Date from_days(std::int32_t days) { return Date(days); }

  Date operator+(int n) const { return empty() ? *this : Date(days_ + n); }
  Date operator-(int n) const { return empty() ? *this : Date(days_ - n); }
  int operator-(const Date& other) const { return days_ - other.days_; }
  // The empty date sorts before every date.
  auto operator<=>(const Date&) const = default;

 private:
  static constexpr std::int32_t kEmpty = INT32_MIN;
  explicit Date(std::int32_t days) : days_(days) {}
  void civil(int& y, int& m, int& d) const;
  std::int32_t days_ = kEmpty;
};

}  // namespace velt
