#include "core/text.h"

#include <array>
#include <cstdio>

#include "platform/console/cp852.h"

namespace velt {
namespace {

// Simple case mapping of the Latin letters CP852 contains.
char32_t unicode_upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  return c;
}

char32_t unicode_lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : c + 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  return c;
}

struct CaseTables {
  std::array<char, 256> upper{}, lower{};
  CaseTables() {
    for (int b = 0; b < 256; ++b) {
      upper[b] = lower[b] = static_cast<char>(b);
      if (b < 'A' || (b > 'Z' && b < 'a') || (b > 'z' && b < 128)) continue;
      const char32_t u = cp852::to_unicode(static_cast<std::uint8_t>(b));
      for (auto [table, mapped] :
           {std::pair{&upper, unicode_upper(u)}, {&lower, unicode_lower(u)}}) {
        if (mapped == u) continue;
        std::uint8_t c = cp852::from_unicode(mapped, 0);
        if (c != 0 && cp852::to_unicode(c) == mapped) (*table)[b] = static_cast<char>(c);
      }
    }
  }
};

const CaseTables& case_tables() {
  static const CaseTables t;
  return t;
}

}  // namespace

inline namespace literals {
std::string operator""_cp(const char* utf8, std::size_t size) {
  return cp852::from_utf8(std::string_view(utf8, size));
}
}  // namespace literals

char upper_cp(char c) {
  return case_tables().upper[static_cast<unsigned char>(c)];
}
char lower_cp(char c) {
  return case_tables().lower[static_cast<unsigned char>(c)];
}

std::string UPPER(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_cp(c);
  return out;
}

std::string LOWER(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_cp(c);
  return out;
}

std::string TRIM(std::string_view text) {
  std::size_t e = text.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string LTRIM(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string ALLTRIM(std::string_view text) {
  return LTRIM(TRIM(text));
}

std::string PADR(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  std::string out(text.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), fill);
  return out;
}

std::string PADL(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), fill) + std::string(text);
}

std::string PADC(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::size_t left = (w - text.size()) / 2;
  return std::string(left, fill) + std::string(text) + std::string(w - text.size() - left, fill);
}

std::string CENTRUJ(std::string_view text) {
  long blanks = (80 - static_cast<long>(text.size())) / 2;
  return std::string(blanks > 0 ? static_cast<std::size_t>(blanks) : 0, ' ') + std::string(text);
}

std::string STR2(long n) {
  if (n < 0 || n > 99) return "00";
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02ld", n);
  return buf;
}

std::string STR3(long n) {
  if (n > 999 || n < -99) return "***";  // as STR() shows a number too wide
  char buf[24];
  std::snprintf(buf, sizeof buf, "%3ld", n);
  std::string out(buf);
  for (char& c : out)
    if (c == ' ') c = '0';
  return out;
}

std::string USUN_CHR8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\b') {
      ++i;  // the mark after it goes too
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string_view> LINIE(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
  }
  return out;
}

}  // namespace velt
