#include "platform/console/screen.h"

#include <algorithm>

namespace velt::console {
namespace {

const Cell kBlank{};

// Clips a rectangle to the screen; false when nothing is left.
bool clip(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  return top <= bottom && left <= right;
}

}  // namespace

const Cell& ScreenBuffer::at(int row, int col) const {
  return contains(row, col) ? cells_[row * kCols + col] : kBlank;
}

void ScreenBuffer::put(int row, int col, std::string_view text, Attr attr) {
  if (row < 0 || row >= kRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    long c = col + static_cast<long>(i);
    if (c >= kCols) break;
    if (c >= 0) cell(row, static_cast<int>(c)) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

void ScreenBuffer::fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr) {
  if (!clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cell(r, c) = Cell{ch, attr};
}

void ScreenBuffer::box(int top, int left, int bottom, int right, std::string_view frame,
                       Attr attr) {
  if (frame.size() < 8 || top > bottom || left > right) return;
  auto ch = [&](int i) { return static_cast<std::uint8_t>(frame[i]); };
  if (top == bottom) {
    fill(top, left, top, right, ch(1), attr);
    return;
  }
  if (left == right) {
    fill(top, left, bottom, left, ch(7), attr);
    return;
  }
  fill(top, left + 1, top, right - 1, ch(1), attr);
  fill(bottom, left + 1, bottom, right - 1, ch(5), attr);
  fill(top + 1, left, bottom - 1, left, ch(7), attr);
  fill(top + 1, right, bottom - 1, right, ch(3), attr);
  fill(top, left, top, left, ch(0), attr);
  fill(top, right, top, right, ch(2), attr);
  fill(bottom, right, bottom, right, ch(4), attr);
  fill(bottom, left, bottom, left, ch(6), attr);
  if (frame.size() >= 9) fill(top + 1, left + 1, bottom - 1, right - 1, ch(8), attr);
}

void ScreenBuffer::scroll(int top, int left, int bottom, int right, int n, Attr attr) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  if (n == 0 || n >= height || -n >= height) {
    fill(top, left, bottom, right, ' ', attr);
    return;
  }
  auto copy_row = [&](int to, int from) {
    std::copy_n(&cell(from, left), right - left + 1, &cell(to, left));
  };
  if (n > 0) {
    for (int r = top; r <= bottom - n; ++r) copy_row(r, r + n);
    fill(bottom - n + 1, left, bottom, right, ' ', attr);
  } else {
    for (int r = bottom; r >= top - n; --r) copy_row(r, r + n);
    fill(top, left, top - n - 1, right, ' ', attr);
  }
}

ScreenRegion ScreenBuffer::save(int top, int left, int bottom, int right) const {
  ScreenRegion region;
  if (!clip(top, left, bottom, right)) return region;
  region = {top, left, bottom, right, {}};
  region.cells.reserve((bottom - top + 1) * (right - left + 1));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) region.cells.push_back(at(r, c));
  return region;
}

void ScreenBuffer::restore(const ScreenRegion& region) {
  int width = region.right - region.left + 1;
  if (region.empty() || width <= 0) return;
  std::size_t i = 0;
  for (int r = region.top; r <= region.bottom; ++r)
    for (int c = region.left; c <= region.right && i < region.cells.size(); ++c, ++i)
      if (contains(r, c)) cell(r, c) = region.cells[i];
}

std::string ScreenBuffer::text(int row, int col, int len) const {
  std::string s;
  for (int c = col; c < col + len; ++c) s += static_cast<char>(at(row, c).ch);
  return s;
}

std::string ScreenBuffer::row_text(int row) const {
  return text(row, 0, kCols);
}

}  // namespace velt::console
