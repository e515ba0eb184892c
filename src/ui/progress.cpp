#include "ui/progress.h"

#include <algorithm>

#include "core/text.h"
#include "platform/console/console.h"

namespace velt::ui {

namespace {
constexpr int kCells = 31;
}

PostepBox::PostepBox(const std::string& title) : saved_(console::con().save(11, 22, 14, 58)) {
  auto& c = console::con();
  c.clear(11, 22, 14, 58);
  c.box(11, 22, 14, 58, console::kFrameDouble);
  const int col = 22 + (37 - static_cast<int>(title.size())) / 2;
  c.put(11, std::max(22, col), title, c.standard());
  show(0);
}

PostepBox::~PostepBox() { console::con().restore(saved_); }

void PostepBox::update(std::uint64_t done, std::uint64_t total) {
  const int pct = total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done * 100 / total, 100));
  if (pct != pct_) show(pct);
}

void PostepBox::show(int pct) {
  pct_ = pct;
  auto& c = console::con();
  c.put(12, 38, PADL(std::to_string(pct), 3) + "%", c.standard());
  const int filled = pct * kCells / 100;
  std::string bar(static_cast<size_t>(filled), '\xDB');
  bar.append(static_cast<size_t>(kCells - filled), '\xB0');
  c.put(13, 25, bar, c.standard());
  c.flush();
}

}  // namespace velt::ui
