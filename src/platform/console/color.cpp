#include "platform/console/color.h"

#include <cctype>

namespace velt::console {
namespace {

struct Side {
  int color = -1;  // -1: not given
  bool plus = false;
  bool star = false;
  bool underline = false;
  bool inverse = false;
  bool blank = false;
};

Side parse_side(std::string_view s) {
  Side side;
  int letters = 0;
  bool any_letter = false;
  int number = -1;
  for (char ch : s) {
    switch (std::toupper(static_cast<unsigned char>(ch))) {
      case 'N':
        any_letter = true;
        break;
      case 'B':
        any_letter = true;
        letters |= 1;
        break;
      case 'G':
        any_letter = true;
        letters |= 2;
        break;
      case 'R':
        any_letter = true;
        letters |= 4;
        break;
      case 'W':
        any_letter = true;
        letters |= 7;
        break;
      case 'U':
        side.underline = true;
        break;
      case 'I':
        side.inverse = true;
        break;
      case 'X':
        side.blank = true;
        break;
      case '+':
        side.plus = true;
        break;
      case '*':
        side.star = true;
        break;
      default:
        if (ch >= '0' && ch <= '9') number = (number < 0 ? 0 : number * 10) + (ch - '0');
        break;
    }
  }
  if (number >= 0)
    side.color = number & 15;
  else if (any_letter)
    side.color = letters;
  return side;
}

}  // namespace

Attr parse_pair(std::string_view pair, Attr fallback) {
  auto slash = pair.find('/');
  Side fg = parse_side(pair.substr(0, slash));
  Side bg = slash == std::string_view::npos ? Side{} : parse_side(pair.substr(slash + 1));
  bool given = fg.color >= 0 || bg.color >= 0 || fg.underline || fg.inverse || bg.inverse ||
               fg.blank || bg.blank;
  if (!given) return fallback;
  Attr a;
  a.fg = static_cast<std::uint8_t>(fg.color < 0 ? 0 : fg.color);
  a.bg = static_cast<std::uint8_t>(bg.color < 0 ? 0 : bg.color);
  if (fg.underline) {
    a.underline = true;
    if (fg.color < 0) a.fg = 7;
  }
  if (fg.inverse || bg.inverse) {
    a.fg = 0;
    a.bg = 7;
  }
  if (fg.plus) a.fg |= 8;
  if (bg.plus) a.bg |= 8;
  a.blink = fg.star || bg.star;
  if (fg.blank || bg.blank) a.fg = a.bg;
  return a;
}

std::vector<Attr> parse_color(std::string_view spec) {
  std::vector<Attr> out;
  if (spec.empty()) return out;
  std::size_t start = 0;
  while (true) {
    auto comma = spec.find(',', start);
    out.push_back(parse_pair(spec.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string pair_string(Attr a) {
  static constexpr const char* kLetters[] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
  std::string s;
  if (a.underline && (a.fg & 7) == 7)
    s = "U";
  else
    s = kLetters[a.fg & 7];
  if (a.fg & 8) s += '+';
  s += '/';
  s += kLetters[a.bg & 7];
  if (a.bg & 8) s += '+';
  if (a.blink) s += '*';
  return s;
}

std::string color_string(const std::vector<Attr>& pairs) {
  std::string s;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) s += ',';
    s += pair_string(pairs[i]);
  }
  return s;
}

}  // namespace velt::console
