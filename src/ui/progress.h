#pragma once
// Progress of long work on one table: a double-framed box at rows 11-14,
// columns 22-58 with a centred title, the percentage and a bar of 31 cells.
// The screen under it comes back when the box goes.
#include <cstdint>
#include <string>

#include "platform/console/screen.h"

namespace velt::ui {

class PostepBox {
 public:
  // `title` is shown as given (callers frame it with blanks).
  explicit PostepBox(const std::string& title);
  ~PostepBox();
  PostepBox(const PostepBox&) = delete;
  PostepBox& operator=(const PostepBox&) = delete;

  // Redraws only when the whole percentage changes; never above 100.
  void update(std::uint64_t done, std::uint64_t total);

 private:
  void show(int pct);
  console::ScreenRegion saved_;
  int pct_ = -1;
};

}  // namespace velt::ui
