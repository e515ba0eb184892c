#pragma once
// The prompt menu: items placed at a row and column with their own text,
// one of them highlighted. The current choice lives in a caller-owned int,
// so the last choice is offered again next time.
//
// Keys: Up/Left previous item, Down/Right next item (in the order the items
// were placed, wrapping round), Home first, End last, Enter (or PgUp/PgDn)
// chooses the highlighted item, the first non-blank letter of an item
// chooses it (case ignored), Esc returns 0. A key bound with bind() runs its
// handler instead; the handler may push keys (they are read next) or end
// the menu with finish(). Hot keys of the console run as in every wait.
// Items are drawn in the standard colour, the highlighted one in the
// enhanced colour (the second pair in force).
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velt::ui {

class PromptMenu {
 public:
  using Handler = std::function<void(PromptMenu&)>;

  // Places an item (CP852 text); items are numbered from 1 in this order.
  PromptMenu& add(int row, int col, std::string text);
  // Runs `handler` whenever `key` is pressed while the menu waits.
  PromptMenu& bind(int key, Handler handler);

  // Shows the items, lets the user choose, and returns the number chosen
  // (0 for Esc). `choice` gives the item highlighted first (1 when out of
  // range) and receives the result.
  int run(int& choice);

  // For handlers: ends the menu with `result` (stored into the choice).
  void finish(int result);
  // For handlers: the highlighted item and moving the highlight.
  int current() const { return current_; }
  void set_current(int n);
  int size() const { return static_cast<int>(items_.size()); }

 private:
  struct Item {
    int row, col;
    std::string text;
  };
  void draw(int n, bool highlighted) const;
  int find_letter(int key) const;

  std::vector<Item> items_;
  std::map<int, Handler> handlers_;
  int current_ = 1;
  bool finished_ = false;
  int result_ = 0;
};

}  // namespace velt::ui
