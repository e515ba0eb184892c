#include "core/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velt {
namespace {

// Shown value of |x| as 15 significant digits and the decimal exponent of
// the first one: x = 0.d1d2...d15 * 10^point.
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal shown_digits(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  Decimal d;
  d.digits.reserve(15);
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') d.digits += *p;
  d.point = std::atoi(p + 1) + 1;
  return d;
}

}  // namespace

double round_through_text(double x, int dec) {
  if (!std::isfinite(x) || x == 0) return x;
  Decimal d = shown_digits(x);
  const int keep = d.point + dec;  // significant digits left of the cut
  if (keep >= static_cast<int>(d.digits.size())) {
    return std::strtod(
        (std::string(x < 0 ? "-" : "") + "0." + d.digits + "e" + std::to_string(d.point)).c_str(),
        nullptr);
  }
  if (keep < 0) return 0.0;
  std::string kept = d.digits.substr(0, static_cast<std::size_t>(keep));
  if (d.digits[static_cast<std::size_t>(keep)] >= '5') {
    int i = keep - 1;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i)
      kept[static_cast<std::size_t>(i)] = '0';
    if (i >= 0)
      ++kept[static_cast<std::size_t>(i)];
    else
      kept.insert(kept.begin(), '1');
  }
  if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) return 0.0;
  std::string text = (x < 0 ? "-" : "") + kept + "e" + std::to_string(-dec);
  return std::strtod(text.c_str(), nullptr);
}

namespace {

// Powers of ten that doubles hold exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::int64_t kPow10i[] = {1,
                                    10,
                                    100,
                                    1000,
                                    10000,
                                    100000,
                                    1000000,
                                    10000000,
                                    100000000,
                                    1000000000,
                                    10000000000,
                                    100000000000,
                                    1000000000000,
                                    10000000000000,
                                    100000000000000,
                                    1000000000000000};

// The 15 significant digits of a (> 0) as printf's "%.14e" gives them,
// the exact product a * 10^s rounded to an integer, half to even, without
// printing: the product is held exactly as hi + lo.
std::int64_t digits_at(double a, int s) {
  const double p = kPow10[s];
  const double hi = a * p;
  const double lo = std::fma(a, p, -hi);
  const double f = std::floor(hi);
  // Exact: hi lies below 2^53 with its fraction a multiple of its ulp, and
  // lo is at most half that ulp, so t decides alone unless it is zero.
  const double t = (hi - f) - 0.5;
  auto m = static_cast<std::int64_t>(f);
  if (t > 0 || (t == 0 && (lo > 0 || (lo == 0 && (m & 1))))) ++m;
  return m;
}

// The shown digits of a (> 0) as an integer of 15 digits and the decimal
// exponent of the first one, for 1e-8 <= a < 1e15; false outside.
bool shown_integer(double a, std::int64_t& m, int& e) {
  if (!(a >= 1e-8 && a < 1e15)) return false;
  e = static_cast<int>(std::floor(std::log10(a)));
  for (int tries = 0; tries < 3; ++tries) {
    const int s = 14 - e;
    if (s < 0 || s > 22) return false;
    m = digits_at(a, s);
    if (m >= kPow10i[15]) {
      ++e;
    } else if (m < kPow10i[14]) {
      --e;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

// Works on the same 15 shown digits as the text route, as integers; values
// outside the range the integers cover go through the text.
double ROUND(double x, int dec) {
  if (!std::isfinite(x) || x == 0) return x;
  const double a = std::fabs(x);
  std::int64_t m;
  int e;
  if (!shown_integer(a, m, e)) return round_through_text(x, dec);
  const int keep = e + 1 + dec;  // significant digits left of the cut
  if (keep >= 15) {
    const double v = static_cast<double>(m) / kPow10[14 - e];
    return x < 0 ? -v : v;
  }
  if (keep < 0) return 0.0;
  const int cut = 15 - keep;
  std::int64_t q = m / kPow10i[cut];
  if (m % kPow10i[cut] >= 5 * kPow10i[cut - 1]) ++q;
  if (q == 0) return 0.0;
  double v;
  if (dec >= 0) {
    if (dec > 22) return round_through_text(x, dec);
    v = static_cast<double>(q) / kPow10[dec];
  } else {
    if (-dec > 22) return round_through_text(x, dec);
    v = static_cast<double>(q) * kPow10[-dec];
  }
  return x < 0 ? -v : v;
}

double NEWROUND(double x, int dec) {
  return ROUND(x < 0 ? x - 0.00000001 : x + 0.00000001, dec);
}

double MROUND(double x, int dec) {
  return ROUND(x + 0.000000001, dec);
}

bool same_amount(double a, double b, int dec) {
  return ROUND(a, dec) == ROUND(b, dec);
}

std::optional<std::string> format_number(double value, int len, int dec) {
  if (!std::isfinite(value) || len <= 0 || dec < 0) return std::nullopt;
  double r = ROUND(value, dec);
  if (r == 0) r = 0.0;  // no "-0.00"
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%*.*f", len, dec, r);
  if (n < 0 || n > len) return std::nullopt;
  return std::string(buf);
}

bool fits(double value, int len, int dec) {
  return format_number(value, len, dec).has_value();
}

std::string STR(double value, int len, int dec) {
  if (auto s = format_number(value, len, dec)) return *s;
  return std::string(static_cast<std::size_t>(len > 0 ? len : 0), '*');
}

double VAL(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  std::string num;
  if (text[i] == '-' || text[i] == '+') num += text[i++];
  bool dot = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      num += c;
    } else if (c == '.' && !dot) {
      dot = true;
      num += c;
    } else {
      break;
    }
  }
  return std::strtod(num.c_str(), nullptr);
}

std::string TRANSFORM(double value, std::string_view picture) {
  bool zero_blank = false;
  if (!picture.empty() && picture[0] == '@') {
    std::size_t sp = picture.find(' ');
    std::string_view fn = picture.substr(1, sp == std::string_view::npos ? sp : sp - 1);
    for (char c : fn)
      if (c == 'Z' || c == 'z') zero_blank = true;
    picture = sp == std::string_view::npos ? std::string_view() : picture.substr(sp + 1);
  }
  auto is_digit_place = [](char c) { return c == '9' || c == '#'; };
  const std::size_t dot = picture.find('.');
  int decimals = 0;
  if (dot != std::string_view::npos)
    for (std::size_t i = dot + 1; i < picture.size(); ++i)
      if (is_digit_place(picture[i])) ++decimals;

  const double r = ROUND(value, decimals);
  if (zero_blank && r == 0) return std::string(picture.size(), ' ');
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(r));
  std::string num(buf);
  std::size_t np = num.find('.');
  std::string int_part = num.substr(0, np);
  std::string frac_part = np == std::string::npos ? std::string() : num.substr(np + 1);
  const bool negative = r < 0;

  std::string out(picture);
  const std::size_t int_end = dot == std::string_view::npos ? picture.size() : dot;
  // The sign takes a digit place right before the first digit.
  const std::string digits = (negative ? "-" : "") + int_part;
  int places = 0;
  for (std::size_t i = 0; i < int_end; ++i)
    if (is_digit_place(picture[i])) ++places;
  if (static_cast<int>(digits.size()) > places) {
    for (char& c : out)
      if (is_digit_place(c)) c = '*';
    return out;
  }
  std::size_t next = digits.size();  // characters still to place, from the right
  for (std::size_t k = int_end; k-- > 0;) {
    if (is_digit_place(picture[k]))
      out[k] = next > 0 ? digits[--next] : ' ';
    else if (next == 0)
      out[k] = ' ';  // separators left of the number are blank
  }
  std::size_t f = 0;
  for (std::size_t k = int_end; k < picture.size(); ++k)
    if (is_digit_place(picture[k])) out[k] = f < frac_part.size() ? frac_part[f++] : '0';
  return out;
}

std::string TR_BANK(double amount, std::string_view picture) {
  std::string s = TRANSFORM(amount, picture);
  bool seen_digit = false;
  for (char& c : s) {
    if (c == '.') {
      c = ',';
    } else if (c >= '0' && c <= '9') {
      seen_digit = true;
    } else if (c == ' ' && seen_digit) {
      c = '.';
    }
  }
  return s;
}

}  // namespace velt
