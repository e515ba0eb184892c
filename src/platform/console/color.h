#pragma once
// Colour attributes and colour strings.
//
// A colour string is a list of pairs separated by ",": pair 1 is standard
// text, pair 2 enhanced (the highlighted menu choice, the active field),
// further pairs are for browser cells. A pair is "fg/bg"; each side is made
// of the letters N (black) B G R W, combined in any order ("BG" cyan, "RB"
// magenta, "GR" = "RG" brown), or a number 0-15. "+" after the foreground
// makes it bright, "+" after the background makes the background bright,
// "*" blinks. "U" is underline (white), "I" inverse (black on white), "X"
// blank (foreground = background). A side left out is black.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt::console {

// Colour numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 white; +8 is the bright variant.
struct Attr {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool blink = false;      // shown as a bright background, as on the DOS console
  bool underline = false;  // the monochrome "U"
  friend bool operator==(const Attr&, const Attr&) = default;
};

inline constexpr Attr kDefaultAttr{};

// One pair ("W+/B"); an empty or unparsable text gives `fallback`.
Attr parse_pair(std::string_view pair, Attr fallback = kDefaultAttr);

// All pairs of a colour string, in order. An empty pair (",N/W") gives
// `kDefaultAttr` here; Console::set_color keeps the current pair instead.
std::vector<Attr> parse_color(std::string_view spec);

// The canonical text of a pair ("W+/B", "GR+/N*"...) and of a list
// ("W/N,N/W"); parse_color(color_string(v)) == v.
std::string pair_string(Attr a);
std::string color_string(const std::vector<Attr>& pairs);

}  // namespace velt::console
