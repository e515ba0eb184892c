#include "core/codepage.h"

#include <array>

#include "core/numbers.h"

namespace velt {
namespace {

// One Polish letter in each code page. Capitals first, then the small
// letters in the same order: A C E L N O S Z(acute) Z(dot).
struct Letter {
  unsigned char mazovia, cp852, win1250;
  char plain;
};
constexpr int kCount = 18;
constexpr std::array<Letter, kCount> kLetters = {{
    {0x8F, 0xA4, 0xA5, 'A'},
    {0x95, 0x8F, 0xC6, 'C'},
    {0x90, 0xA8, 0xCA, 'E'},
    {0x9C, 0x9D, 0xA3, 'L'},
    {0xA5, 0xE3, 0xD1, 'N'},
    {0xA3, 0xE0, 0xD3, 'O'},
    {0x98, 0x97, 0x8C, 'S'},
    {0xA0, 0x8D, 0x8F, 'Z'},
    {0xA1, 0xBD, 0xAF, 'Z'},
    {0x86, 0xA5, 0xB9, 'A'},
    {0x8D, 0x86, 0xE6, 'C'},
    {0x91, 0xA9, 0xEA, 'E'},
    {0x92, 0x88, 0xB3, 'L'},
    {0xA4, 0xE4, 0xF1, 'N'},
    {0xA2, 0xA2, 0xF3, 'O'},
    {0x9E, 0x98, 0x9C, 'S'},
    {0xA6, 0xAB, 0x9F, 'Z'},
    {0xA7, 0xBE, 0xBF, 'Z'},
}};
constexpr int kCapitals = 9;

enum class Page { kMazovia, kCp852, kWin1250, kPlain };

unsigned char code_in(const Letter& l, Page p) {
  switch (p) {
    case Page::kMazovia:
      return l.mazovia;
    case Page::kCp852:
      return l.cp852;
    case Page::kWin1250:
      return l.win1250;
    case Page::kPlain:
      return static_cast<unsigned char>(l.plain);
  }
  return 0;
}

// A byte map built from rules "letters [from i to j) of page A become the
// same letter (or its capital) in page B". Earlier rules win a byte that two
// pages share (CP852 Ć and Windows-1250 Ź are both 0x8F).
struct Map {
  std::array<int, 256> to{};
  Map() { to.fill(-1); }
  Map& add(Page from, Page to_page, int first, int last, bool capital) {
    for (int i = first; i < last; ++i) {
      unsigned char src = code_in(kLetters[i], from);
      if (to[src] >= 0) continue;
      const Letter& target = kLetters[capital ? i % kCapitals : i];
      to[src] = code_in(target, to_page);
    }
    return *this;
  }
  std::string apply(std::string_view text) const {
    std::string out(text);
    for (char& c : out) {
      int m = to[static_cast<unsigned char>(c)];
      if (m >= 0) c = static_cast<char>(m);
    }
    return out;
  }
};

const std::array<Map, 11>& maps() {
  static const std::array<Map, 11> m = [] {
    std::array<Map, 11> a;
    a[1].add(Page::kMazovia, Page::kPlain, 0, kCount, true);
    a[2].add(Page::kCp852, Page::kPlain, 0, kCount, true);
    a[3].add(Page::kMazovia, Page::kCp852, 0, kCount, true);
    a[4].add(Page::kCp852, Page::kMazovia, 0, kCount, true);
    a[5].add(Page::kCp852, Page::kWin1250, 0, kCount, false);
    a[6] = a[5];
    a[7].add(Page::kCp852, Page::kMazovia, 0, kCount, false);
    a[8].add(Page::kWin1250, Page::kCp852, 0, kCapitals, false);
    a[9].add(Page::kWin1250, Page::kCp852, 0, kCount, false);
    a[10]
        .add(Page::kCp852, Page::kPlain, 0, kCapitals, true)
        .add(Page::kWin1250, Page::kPlain, 0, kCount, true);
    return a;
  }();
  return m;
}

}  // namespace

std::string USUN_PL_CCC(std::string_view text, std::string_view mode) {
  const double v = VAL(mode);
  const int n = static_cast<int>(v);
  if (mode.empty() || v != n || n < 1 || n > 10) return std::string(text);
  return maps()[static_cast<std::size_t>(n)].apply(text);
}

}  // namespace velt
