#include "store/czas.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace velt::store {

std::string TIME() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string routine_name(const std::source_location& where) {
  std::string_view s = where.function_name();
  if (const auto paren = s.find('('); paren != std::string_view::npos) s = s.substr(0, paren);
  if (const auto space = s.rfind(' '); space != std::string_view::npos) s = s.substr(space + 1);
  if (const auto colons = s.rfind("::"); colons != std::string_view::npos) s = s.substr(colons + 2);
  return std::string(s);
}

}  // namespace velt::store
