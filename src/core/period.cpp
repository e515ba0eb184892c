#include "core/period.h"

#include <cstdio>

#include "core/numbers.h"
#include "platform/sys/names.h"

namespace velt {

std::optional<Period> Period::parse(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::nullopt;
  std::string_view t = text.substr(b, text.find_last_not_of(' ') - b + 1);
  if (t.size() != 5 || (t[2] != '\\' && t[2] != '/')) return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  int month = (t[3] - '0') * 10 + (t[4] - '0');
  if (month < 1 || month > 12) return std::nullopt;
  return Period{full_year(t.substr(0, 2)), month};
}

std::string Period::text() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d\\%02d", ((year % 100) + 100) % 100, month);
  return buf;
}

Period Period::next() const {
  return month == 12 ? Period{year + 1, 1} : Period{year, month + 1};
}

Period Period::previous() const {
  return month == 1 ? Period{year - 1, 12} : Period{year, month - 1};
}

std::string period_dir(std::string_view period) {
  return sys::normalize_name(period);
}

std::string MIESIAC(int mm, std::string_view yy) {
  static constexpr const char* kNames[] = {
      "    Styczen", "       Luty", "     Marzec", "   Kwiecien", "        Maj",
      "   Czerwiec", "     Lipiec", "   Sierpien", "   Wrzesien", "Pazdziernik",
      "   Listopad", "   Grudzien", "  Trzynasty"};
  std::string name = (mm >= 1 && mm <= 13) ? kNames[mm - 1] : "nieznany   ";
  return name + " '" + std::string(yy);
}

std::string MIESIAC(std::string_view mm, std::string_view yy) {
  return MIESIAC(static_cast<int>(VAL(mm)), yy);
}

std::string K_MIES(int mm, std::string_view yy) {
  int days = days_in_month(full_year(yy), mm);
  if (days == 0) days = 31;
  return std::to_string(days);
}

std::string K_MIES(std::string_view mm, std::string_view yy) {
  return K_MIES(static_cast<int>(VAL(mm)), yy);
}

std::string K_MIES_FK(std::string_view period) {
  auto p = Period::parse(period);
  return p ? p->last_day().to_text() : std::string();
}

std::string P_MIES(std::string_view period) {
  auto p = Period::parse(period);
  return p ? p->first_day().to_text() : std::string();
}

std::string DTOC_X(const Date& d) {
  static constexpr const char* kRoman[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                           "VII", "VIII", "IX",  "X",  "XI", "XII"};
  if (d.empty()) return {};
  char day[8], year[8];
  std::snprintf(day, sizeof day, "%02d", d.day());
  std::snprintf(year, sizeof year, "%04d", d.year());
  return std::string(day) + "." + kRoman[d.month() - 1] + "." + year;
}

}  // namespace velt
