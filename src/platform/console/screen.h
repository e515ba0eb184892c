#pragma once
// The 80x25 cell buffer: a CP852 byte and a colour attribute per cell.
// Rows 0-24, columns 0-79; everything written is clipped at the edges.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/color.h"

namespace velt::console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  Attr attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Frame strings for box(): corners and sides in the order top-left, top,
// top-right, right, bottom-right, bottom, bottom-left, left (CP852 bytes).
// A ninth character, when given, fills the inside.
inline constexpr std::string_view kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// A saved rectangle (already clipped to the screen) and its cells, row by row.
struct ScreenRegion {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
  bool empty() const { return cells.empty(); }
};

class ScreenBuffer {
 public:
  ScreenBuffer() = default;

  static bool contains(int row, int col) {
    return row >= 0 && row < kRows && col >= 0 && col < kCols;
  }
  // Cells outside the screen read as a blank.
  const Cell& at(int row, int col) const;

  // Writes CP852 text from (row, col); characters off the screen are dropped.
  void put(int row, int col, std::string_view text, Attr attr);
  // Fills the rectangle (inclusive corners) with one character.
  void fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr);
  // Draws a frame of 8 (or 9, to fill) characters; a rectangle one row or
  // one column high draws a plain line.
  void box(int top, int left, int bottom, int right, std::string_view frame, Attr attr);
  // Scrolls the rectangle up by n lines (down when n < 0), blanking the
  // freed lines in `attr`; n == 0 or |n| beyond the height blanks it all.
  void scroll(int top, int left, int bottom, int right, int n, Attr attr);

  ScreenRegion save(int top, int left, int bottom, int right) const;
  void restore(const ScreenRegion& region);

  // Text of a row (80 CP852 bytes) or of part of it.
  std::string row_text(int row) const;
  std::string text(int row, int col, int len) const;

  friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;

 private:
  Cell& cell(int row, int col) { return cells_[row * kCols + col]; }
  std::array<Cell, kRows * kCols> cells_{};
};

}  // namespace velt::console
