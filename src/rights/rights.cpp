#include "rights/rights.h"

#include <cctype>

#include "core/text.h"

namespace velt::rights {
namespace {

bool alnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

bool ZALOGOWANY() {
  return !M_NR.empty() && M_NR != " ";
}

bool PRAWA(int n) {
  if (!ZALOGOWANY() || n < 1) return false;
  if (n > static_cast<int>(M_PRAWA.size())) return true;
  return M_PRAWA[static_cast<size_t>(n - 1)] != 'N';
}

bool PRAWA1(int n) {
  if (n < 1 || n > static_cast<int>(M_PRAWA1.size())) return false;
  return M_PRAWA1[static_cast<size_t>(n - 1)] == 'T';
}

bool PRAWA2_W(std::string_view text, std::string_view code) {
  if (code.empty()) return false;
  const bool word = alnum(code.front());
  const bool ends_alnum = alnum(code.back());
  for (size_t p = text.find(code); p != std::string_view::npos; p = text.find(code, p + 1)) {
    if (word && p > 0 && alnum(text[p - 1])) continue;
    const size_t after = p + code.size();
    if (ends_alnum && after < text.size() && alnum(text[after])) continue;
    return true;
  }
  return false;
}

bool PRAWA2(std::string_view code) {
  return ZALOGOWANY() && PRAWA2_W(M_PRAWA2, code);
}

bool POZYCJA_MENU(std::string_view menu, int n) {
  if (!ZALOGOWANY()) return false;
  const std::string prefix = "-" + std::string(menu);
  if (PRAWA2_W(M_PRAWA2, prefix + "*")) return false;
  if (PRAWA2_W(M_PRAWA2, prefix + std::to_string(n))) return false;
  if (n >= 0 && n <= 99 && PRAWA2_W(M_PRAWA2, prefix + STR2(n))) return false;
  return true;
}

bool ADMINISTRATOR() {
  return ZALOGOWANY() && !M_PRAWA.empty() && M_PRAWA[0] == 'T';
}

}  // namespace velt::rights
