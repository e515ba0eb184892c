#pragma once
// The pick list: a scrolling list of texts in a rectangle, one highlighted.
// Items that are not selectable are shown (in the fifth colour pair when the
// colour string has one, else the standard one) but the highlight skips
// them. Keys: Up, Down, PgUp, PgDn, Home, End, Ctrl-PgUp, Ctrl-PgDn move;
// Enter chooses, Esc gives 0, a letter moves to the next selectable item
// beginning with it. A callback, when given, sees every key after the list
// has moved for it and decides what happens.
#include <functional>
#include <string>
#include <vector>

namespace velt::ui {

enum class PickAction {
  kDefault,   // what the list does without a callback
  kContinue,  // go on
  kSelect,    // end, returning the highlighted item
  kAbort,     // end, returning 0
};

class PickList {
 public:
  using Callback = std::function<PickAction(PickList&, int key)>;

  PickList(int top, int left, int bottom, int right, std::vector<std::string> items);

  // Per-item flags; missing flags count as selectable.
  PickList& selectable(std::vector<bool> flags);
  PickList& on_key(Callback cb);
  // Up on the first selectable item goes to the last one and Down on the
  // last to the first (menus); off by default.
  PickList& wrap(bool on = true);

  // Runs the list with item `start` (1-based) highlighted first; returns
  // the 1-based index chosen, 0 for Esc (or no selectable item).
  int run(int start = 1);

  int current() const { return cur_ + 1; }
  // Moves the highlight (to a selectable item at or after n).
  void set_current(int n);
  const std::vector<std::string>& items() const { return items_; }

 private:
  bool can_select(int i) const;
  int find_selectable(int from, int dir) const;
  void draw();
  bool move(int key);

  int top_, left_, bottom_, right_;
  std::vector<std::string> items_;
  std::vector<bool> flags_;
  Callback cb_;
  bool wrap_ = false;
  int cur_ = 0;    // 0-based highlighted item
  int first_ = 0;  // 0-based item on the top row
};

}  // namespace velt::ui
