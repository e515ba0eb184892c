// Member name safety, password error classification, DOS dates.
#include <algorithm>

#include "platform/zip/zip.h"

namespace velt::zip {

bool is_wrong_password(const Error& e) {
  return e.reason.compare(0, kWrongPassword.size(), kWrongPassword) == 0;
}

bool is_safe_member_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
  }
  // A trailing '/' marks a directory; every part before it must be a plain name.
  if (name.back() == '/') name.remove_suffix(1);
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

DosTime to_dos_time(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) return DosTime{0, (0 << 9) | (1 << 5) | 1};
  if (tm.tm_year > 207) return DosTime{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  DosTime d;
  d.time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | std::min(tm.tm_sec, 59) / 2);
  d.date = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  return d;
}

std::time_t from_dos_time(DosTime d) {
  std::tm tm{};
  tm.tm_year = (d.date >> 9) + 80;
  tm.tm_mon = std::max(((d.date >> 5) & 0x0F) - 1, 0);
  tm.tm_mday = std::max(d.date & 0x1F, 1);
  tm.tm_hour = d.time >> 11;
  tm.tm_min = (d.time >> 5) & 0x3F;
  tm.tm_sec = (d.time & 0x1F) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace velt::zip
