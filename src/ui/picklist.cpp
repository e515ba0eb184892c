#include "ui/picklist.h"

#include <algorithm>

#include "core/text.h"
#include "platform/console/console.h"
#include "ui/colors.h"

namespace velt::ui {

using namespace velt::console;

PickList::PickList(int top, int left, int bottom, int right, std::vector<std::string> items)
    : top_(top), left_(left), bottom_(bottom), right_(right), items_(std::move(items)) {}

PickList& PickList::selectable(std::vector<bool> flags) {
  flags_ = std::move(flags);
  return *this;
}

PickList& PickList::wrap(bool on) {
  wrap_ = on;
  return *this;
}

PickList& PickList::on_key(Callback cb) {
  cb_ = std::move(cb);
  return *this;
}

bool PickList::can_select(int i) const {
  if (i < 0 || i >= static_cast<int>(items_.size())) return false;
  return i >= static_cast<int>(flags_.size()) || flags_[i];
}

// The nearest selectable item from `from` going in `dir`; -1 when none.
int PickList::find_selectable(int from, int dir) const {
  for (int i = from; i >= 0 && i < static_cast<int>(items_.size()); i += dir)
    if (can_select(i)) return i;
  return -1;
}

void PickList::set_current(int n) {
  int i = find_selectable(n - 1, 1);
  if (i < 0) i = find_selectable(n - 1, -1);
  if (i >= 0) cur_ = i;
}

void PickList::draw() {
  auto& c = con();
  const int height = bottom_ - top_ + 1;
  const int width = right_ - left_ + 1;
  if (cur_ >= 0 && cur_ < first_) first_ = cur_;
  if (cur_ >= first_ + height) first_ = cur_ - height + 1;
  first_ = std::max(first_, 0);
  const Attr normal = c.standard();
  const Attr off = pair_or(5, 1);
  c.disp_begin();
  for (int r = 0; r < height; ++r) {
    const int i = first_ + r;
    if (i >= static_cast<int>(items_.size())) {
      c.fill(top_ + r, left_, top_ + r, right_, ' ', normal);
      continue;
    }
    const Attr a = i == cur_ && can_select(i) ? c.enhanced() : can_select(i) ? normal : off;
    c.put(top_ + r, left_, PADR(items_[i], width), a);
  }
  c.set_pos(top_ + std::max(cur_ - first_, 0), left_);
  c.disp_end();
}

bool PickList::move(int key) {
  const int height = bottom_ - top_ + 1;
  const int last = static_cast<int>(items_.size()) - 1;
  int to = -2;
  switch (key) {
    case kKeyUp:
      to = find_selectable(cur_ - 1, -1);
      if (to < 0 && wrap_) to = find_selectable(last, -1);
      break;
    case kKeyDown:
      to = find_selectable(cur_ + 1, 1);
      if (to < 0 && wrap_) to = find_selectable(0, 1);
      break;
    case kKeyPgUp:
      to = find_selectable(std::max(0, cur_ - height), 1);
      if (to >= cur_) to = find_selectable(cur_ - 1, -1);
      if (to >= 0) first_ = std::max(0, first_ - height);
      break;
    case kKeyPgDn:
      to = find_selectable(std::min(last, cur_ + height), -1);
      if (to <= cur_) to = find_selectable(cur_ + 1, 1);
      if (to >= 0) first_ = std::min(std::max(0, last - height + 1), first_ + height);
      break;
    case kKeyHome:
    case kKeyCtrlPgUp:
      to = find_selectable(0, 1);
      break;
    case kKeyEnd:
    case kKeyCtrlPgDn:
      to = find_selectable(last, -1);
      break;
    default:
      return false;
  }
  if (to >= 0) cur_ = to;
  return true;
}

int PickList::run(int start) {
  auto& c = con();
  StateGuard guard(c);
  c.set_cursor(CursorShape::kNone);
  if (find_selectable(0, 1) < 0) {
    cur_ = -1;
    first_ = 0;
    draw();
    return 0;
  }
  set_current(std::clamp(start, 1, static_cast<int>(items_.size())));
  while (true) {
    draw();
    const int key = c.inkey(kWaitForever);
    const bool moved = move(key);
    PickAction action = cb_ ? cb_(*this, key) : PickAction::kDefault;
    if (action == PickAction::kDefault) {
      if (key == kKeyEnter) {
        action = PickAction::kSelect;
      } else if (key == kKeyEsc) {
        action = PickAction::kAbort;
      } else if (!moved && key >= 32 && key <= 255) {
        const char want = upper_cp(static_cast<char>(key));
        const int n = static_cast<int>(items_.size());
        for (int k = 1; k <= n; ++k) {
          const int i = (cur_ + k) % n;
          const auto& t = items_[i];
          auto p = t.find_first_not_of(' ');
          if (can_select(i) && p != std::string::npos && upper_cp(t[p]) == want) {
            cur_ = i;
            break;
          }
        }
      }
    }
    if (action == PickAction::kSelect) {
      draw();
      return cur_ + 1;
    }
    if (action == PickAction::kAbort) return 0;
  }
}

}  // namespace velt::ui
