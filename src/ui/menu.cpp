#include "ui/menu.h"

#include "core/text.h"
#include "platform/console/console.h"

namespace velt::ui {

using namespace velt::console;

PromptMenu& PromptMenu::add(int row, int col, std::string text) {
  items_.push_back({row, col, std::move(text)});
  return *this;
}

PromptMenu& PromptMenu::bind(int key, Handler handler) {
  handlers_[key] = std::move(handler);
  return *this;
}

void PromptMenu::finish(int result) {
  finished_ = true;
  result_ = result;
}

void PromptMenu::draw(int n, bool highlighted) const {
  auto& c = con();
  const Item& it = items_[n - 1];
  c.put(it.row, it.col, it.text, highlighted ? c.enhanced() : c.standard());
}

void PromptMenu::set_current(int n) {
  if (items_.empty() || n < 1 || n > size() || n == current_) return;
  draw(current_, false);
  current_ = n;
  draw(current_, true);
  con().set_pos(items_[n - 1].row, items_[n - 1].col);
}

int PromptMenu::find_letter(int key) const {
  if (key < 32 || key > 255) return 0;
  const char want = upper_cp(static_cast<char>(key));
  for (int n = 1; n <= size(); ++n) {
    const std::string& t = items_[n - 1].text;
    auto first = t.find_first_not_of(' ');
    if (first != std::string::npos && upper_cp(t[first]) == want) return n;
  }
  return 0;
}

int PromptMenu::run(int& choice) {
  auto& c = con();
  finished_ = false;
  result_ = 0;
  if (items_.empty()) return choice = 0;
  current_ = (choice >= 1 && choice <= size()) ? choice : 1;
  c.disp_begin();
  for (int n = 1; n <= size(); ++n) draw(n, n == current_);
  c.set_pos(items_[current_ - 1].row, items_[current_ - 1].col);
  c.disp_end();

  while (!finished_) {
    const int key = c.inkey(kWaitForever);
    if (auto h = handlers_.find(key); h != handlers_.end()) {
      auto handler = h->second;  // it may rebind its own key
      handler(*this);
      continue;
    }
    switch (key) {
      case kKeyUp:
      case kKeyLeft:
        set_current(current_ > 1 ? current_ - 1 : size());
        break;
      case kKeyDown:
      case kKeyRight:
        set_current(current_ < size() ? current_ + 1 : 1);
        break;
      case kKeyHome:
        set_current(1);
        break;
      case kKeyEnd:
        set_current(size());
        break;
      case kKeyEnter:
      case kKeyPgUp:
      case kKeyPgDn:
        finish(current_);
        break;
      case kKeyEsc:
        finish(0);
        break;
      default:
        if (int n = find_letter(key)) {
          set_current(n);
          finish(n);
        }
        break;
    }
  }
  choice = result_;
  return result_;
}

}  // namespace velt::ui
