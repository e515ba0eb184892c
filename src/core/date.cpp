#include "core/date.h"

#include <cstdio>
#include <ctime>

namespace velt {
namespace {

Date& fixed_today() {
  static Date d;
  return d;
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
std::int32_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::string_view trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

int full_year(std::string_view year_text) {
  std::string_view t = trim(year_text);
  if (!all_digits(t)) return 0;
  if (t.size() > 2) return to_int(t);
  return (t.size() == 2 && t[0] == '9' ? 1900 : 2000) + to_int(t);
}

int full_year(int two_digit_year) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", two_digit_year);
  return full_year(std::string_view(buf));
}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

Date Date::from_ymd(int year, int month, int day) {
  if (year < 1 || year > 9999 || day < 1 || day > days_in_month(year, month)) return Date();
  return Date(days_from_civil(year, month, day));
}

Date Date::from_dbf(std::string_view s) {
  if (s.size() != 8 || !all_digits(s)) return Date();
  return from_ymd(to_int(s.substr(0, 4)), to_int(s.substr(4, 2)), to_int(s.substr(6, 2)));
}

std::optional<Date> Date::parse(std::string_view text) {
  std::string_view t = trim(text);
  if (t.find_first_not_of(". ") == std::string_view::npos) return Date();
  std::size_t p1 = t.find('.');
  std::size_t p2 = p1 == std::string_view::npos ? p1 : t.find('.', p1 + 1);
  if (p2 == std::string_view::npos) return std::nullopt;
  std::string_view d = trim(t.substr(0, p1)), m = trim(t.substr(p1 + 1, p2 - p1 - 1)),
                   y = trim(t.substr(p2 + 1));
  if (!all_digits(d) || !all_digits(m) || !all_digits(y) || d.size() > 2 || m.size() > 2 ||
      (y.size() != 2 && y.size() != 4))
    return std::nullopt;
  Date r = from_ymd(full_year(y), to_int(m), to_int(d));
  if (r.empty()) return std::nullopt;
  return r;
}

Date Date::today() {
  if (!fixed_today().empty()) return fixed_today();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void Date::set_today(Date d) {
  fixed_today() = d;
}

void Date::civil(int& y, int& m, int& d) const {
  const std::int32_t z = days_ + 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

int Date::year() const {
  if (empty()) return 0;
  int y, m, d;
  civil(y, m, d);
  return y;
}

int Date::month() const {
  if (empty()) return 0;
  int y, m, d;
  civil(y, m, d);
  return m;
}

int Date::day() const {
  if (empty()) return 0;
  int y, m, d;
  civil(y, m, d);
  return d;
}

int Date::dow() const {
  if (empty()) return 0;
  // 1970-01-01 was a Thursday (5 in xBase counting).
  int w = ((days_ % 7) + 7 + 4) % 7;  // 0 Sunday
  return w + 1;
}

Date Date::last_of_month() const {
  if (empty()) return *this;
  int y, m, d;
  civil(y, m, d);
  return from_ymd(y, m, days_in_month(y, m));
}

std::string Date::to_dbf() const {
  if (empty()) return std::string(8, ' ');
  int y, m, d;
  civil(y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

std::string Date::to_text() const {
  if (empty()) return "  .  .    ";
  int y, m, d;
  civil(y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

}  // namespace velt
