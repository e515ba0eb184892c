#include "core/slownie.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/numbers.h"
#include "core/text.h"

namespace velt {
namespace {

// The words are written in UTF-8 here and turned into overstrike triples.
constexpr const char* kUnits[] = {"",     "jeden", "dwa",    "trzy",  "cztery",
                                  "pięć", "sześć", "siedem", "osiem", "dziewięć"};
constexpr const char* kTeens[] = {"dziesięć",    "jedenaście",    "dwanaście",  "trzynaście",
                                  "czternaście", "piętnaście",    "szesnaście", "siedemnaście",
                                  "osiemnaście", "dziewiętnaście"};
constexpr const char* kTens[] = {"",
                                 "",
                                 "dwadzieścia",
                                 "trzydzieści",
                                 "czterdzieści",
                                 "pięćdziesiąt",
                                 "sześćdziesiąt",
                                 "siedemdziesiąt",
                                 "osiemdziesiąt",
                                 "dziewięćdziesiąt"};
constexpr const char* kHundreds[] = {"",        "sto",      "dwieście",  "trzysta",  "czterysta",
                                     "pięćset", "sześćset", "siedemset", "osiemset", "dziewięćset"};

// UTF-8 word -> ASCII with overstrike triples.
std::string overstrike(std::string_view utf8) {
  struct Pair {
    std::string_view letter;
    char base, mark;
  };
  static constexpr Pair kPairs[] = {{"ą", 'a', ','},  {"ę", 'e', ','},  {"ć", 'c', '\''},
                                    {"ń", 'n', '\''}, {"ó", 'o', '\''}, {"ś", 's', '\''},
                                    {"ź", 'z', '\''}, {"ł", 'l', '/'},  {"ż", 'z', '.'}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    bool done = false;
    for (const Pair& p : kPairs) {
      if (utf8.substr(i, p.letter.size()) == p.letter) {
        out += p.base;
        out += '\b';
        out += p.mark;
        i += p.letter.size();
        done = true;
        break;
      }
    }
    if (!done) out += utf8[i++];
  }
  return out;
}

void add_word(std::string& out, const char* word) {
  out += overstrike(word);
  out += ' ';
}

// Words of a group 1..999 without its group word.
void group_words(std::string& out, int v) {
  const int h = v / 100, t = (v / 10) % 10, u = v % 10;
  if (h) add_word(out, kHundreds[h]);
  if (t == 1) {
    add_word(out, kTeens[u]);
    return;
  }
  if (t >= 2) add_word(out, kTens[t]);
  if (u) add_word(out, kUnits[u]);
}

// The word after a millions (`millions` true) or thousands group.
const char* group_word(int v, bool millions) {
  const char* few = millions ? "miliony" : "tysiące";
  const char* many = millions ? "milionów" : "tysięcy";
  const int h = v / 100, t = (v / 10) % 10, u = v % 10;
  if (t >= 2) return (u >= 2 && u <= 4) ? few : many;
  if (t == 1) return many;
  if (u >= 2 && u <= 4) return few;
  if (u == 1) return millions ? "milion" : (h == 0 ? "tysiąc" : "tysięcy");
  return many;  // u 0 after hundreds, or 5..9
}

}  // namespace

std::string SLOWNIE(double amount, bool bez_nadpisan) {
  // Rounded to grosze first, so 12.999 is 13 złoty and never "100/100".
  const double rounded = ROUND(amount, 2);
  if (rounded == 0) return {};
  const bool negative = rounded < 0;
  const double a = std::fabs(rounded);
  const double whole = std::floor(a);
  const int grosze = static_cast<int>(ROUND((a - whole) * 100, 0));
  const std::string suffix = grosze != 0 ? " " + std::to_string(grosze) + "/100" : std::string();
  const std::string prefix = negative ? "KWOTA DO ZWROTU " : "";

  if (whole >= 1e9) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    return prefix + ALLTRIM(std::string(buf) + " " + suffix);
  }
  const long n = static_cast<long>(whole);
  const int groups[3] = {static_cast<int>(n / 1000000), static_cast<int>(n / 1000 % 1000),
                         static_cast<int>(n % 1000)};
  std::string words;
  for (int g = 0; g < 3; ++g) {
    if (groups[g] == 0) continue;
    group_words(words, groups[g]);
    if (g < 2) add_word(words, group_word(groups[g], g == 0));
  }
  std::string result = prefix + words + suffix;
  return bez_nadpisan ? USUN_CHR8(result) : result;
}

std::string L(char letter) {
  char mark = 0;
  switch (letter) {
    case 'a':
    case 'A':
    case 'e':
    case 'E':
      mark = ',';
      break;
    case 'c':
    case 'C':
    case 'n':
    case 'N':
    case 'o':
    case 'O':
    case 's':
    case 'S':
    case 'z':
      mark = '\'';
      break;
    case 'l':
    case 'L':
      mark = '/';
      break;
    case 'Z':
      mark = '-';
      break;
    default:
      return {};
  }
  return std::string{letter, '\b', mark};
}

}  // namespace velt
