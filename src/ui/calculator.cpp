#include "ui/calculator.h"

#include <cmath>
#include <cstdio>
#include <deque>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt {

using namespace velt::console;
using ui::first_pair;

namespace ui {

namespace {
// Plain digits of |value| rounded to 6 decimals, trailing zeros dropped.
std::string plain_digits(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", std::fabs(ROUND(value, 6)));
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

std::string kalk_format(double value) {
  static const std::string kStars = "*** *** *** *** ***";
  const double r = ROUND(value, 6);
  if (r > 999999999999999.0 || r < -99999999999999.0) return kStars;
  std::string s = plain_digits(r);
  const auto dot = s.find('.');
  std::string whole = s.substr(0, dot);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  if (dot != std::string::npos) grouped += s.substr(dot);
  if (r < 0) grouped = "-" + grouped;
  return grouped.size() > 19 ? kStars : grouped;
}

}  // namespace ui

namespace {

constexpr int kWidth = 19;
constexpr int kTapeRows = 22;  // rows 0..21

std::string memory_text(double v) {
  std::string s = ui::kalk_format(v);
  std::string out;
  for (char ch : s)
    if (ch != ' ') out += ch;
  return out;
}

class Calculator {
 public:
  Calculator() : screen_(con().save_screen()) {}

  void run();

 private:
  double value() const { return entering_ ? VAL(entry_) : shown_; }
  void tape(std::string line);
  void tape_number(double v, char sign);
  void draw();
  void digit(char ch);
  void operation(char op);
  void result();
  void clear();
  bool apply(double b, double& out);

  ScreenRegion screen_;
  std::deque<std::string> tape_;
  double acc_ = 0;
  double shown_ = 0;
  char op_ = 0;
  bool last_was_op_ = false;
  std::string entry_;
  bool entering_ = false;
  bool has_value_ = false;
};

// A number and its sign in the rightmost column; a number as wide as the
// strip gives up its grouping blanks, never a digit, to make room.
void Calculator::tape_number(double v, char sign) {
  std::string n = ui::kalk_format(v);
  if (static_cast<int>(n.size()) > kWidth - 1) std::erase(n, ' ');
  tape(PADL(n, kWidth - 1) + sign);
}

void Calculator::tape(std::string line) {
  tape_.push_back(std::move(line));
  if (static_cast<int>(tape_.size()) > kTapeRows) tape_.pop_front();
}

void Calculator::draw() {
  auto& c = con();
  const int lx = LX_KALK;
  const Attr band = first_pair(ISCOLOR() ? "N/B" : "N/G");
  c.disp_begin();
  c.restore(screen_);
  c.fill(22, lx - 1, 24, lx + kWidth, ' ', band);
  c.put(24, lx, "+ - * /  KALKULATOR", band);
  const std::string shown = entering_ ? (entry_.empty() ? "0" : entry_) : ui::kalk_format(shown_);
  c.put(23, lx, PADL(shown, kWidth), first_pair("W+/RB"));
  const Attr paper = first_pair("N/W");
  int row = kTapeRows - static_cast<int>(tape_.size());
  for (const auto& line : tape_) c.put(row++, lx, PADR(line, kWidth), paper);
  c.set_pos(23, lx + kWidth - 1);
  c.disp_end();
}

void Calculator::digit(char ch) {
  if (!entering_) {
    entry_.clear();
    entering_ = true;
  }
  last_was_op_ = false;
  has_value_ = true;
  if (ch == '.') {
    if (entry_.find('.') != std::string::npos) return;
    if (entry_.empty()) {
      entry_ = "0.";
      return;
    }
  }
  if (entry_.size() >= kWidth) return;  // a 20th character is refused
  if (entry_ == "0" && ch != '.')
    entry_ = ch;
  else
    entry_ += ch;
}

bool Calculator::apply(double b, double& out) {
  switch (op_) {
    case '+':
      out = acc_ + b;
      break;
    case '-':
      out = acc_ - b;
      break;
    case '*':
      out = acc_ * b;
      break;
    case '/':
      if (b == 0) {
        _OKNO_("Nie mozna dzielic przez zero !", 3);
        clear();
        return false;
      }
      out = acc_ / b;
      break;
    default:
      out = b;
      break;
  }
  out = ROUND(out, 6);
  return true;
}

void Calculator::operation(char op) {
  if (last_was_op_ && !tape_.empty()) {
    op_ = op;  // another sign in place of the one just given
    tape_.back().back() = op;
    return;
  }
  const double x = value();
  tape_number(x, op);
  double r = x;
  if (op_ && !apply(x, r)) return;
  acc_ = shown_ = r;
  op_ = op;
  entering_ = false;
  last_was_op_ = true;
  has_value_ = true;
}

void Calculator::result() {
  if (!op_ && !entering_) return;
  const double x = value();
  double r = x;
  if (op_) {
    tape_number(x, '=');
    if (!apply(x, r)) return;
  }
  tape(std::string(kWidth, '-'));
  tape_number(r, ' ');
  acc_ = shown_ = r;
  op_ = 0;
  entering_ = false;
  last_was_op_ = false;
  has_value_ = true;
}

void Calculator::clear() {
  acc_ = shown_ = 0;
  op_ = 0;
  entry_.clear();
  entering_ = false;
  last_was_op_ = false;
  has_value_ = false;
}

void Calculator::run() {
  auto& c = con();
  const ConsoleState state = c.save_state();
  ui::GetField* field = ui::active_get();
  if (field && !field->is_numeric()) field = nullptr;
  if (field) {
    const double v = field->number();
    const bool small_whole = v == std::floor(v) && v >= 1 && v <= 19;
    if (!small_whole) {
      acc_ = shown_ = v;
      has_value_ = true;
    }
  }
  c.set_cursor(CursorShape::kNone);
  LX_KALK = std::clamp(LX_KALK, 1, 60);
  while (true) {
    draw();
    int key = c.inkey(kWaitForever);
    if (key == ',') key = '.';
    if (key == kKeyEsc) break;
    if ((key >= '0' && key <= '9') || key == '.') {
      digit(static_cast<char>(key));
    } else if (key == kKeyBackspace) {
      if (entering_ && !entry_.empty()) entry_.pop_back();
    } else if (key == '+' || key == '-' || key == '*' || key == '/') {
      operation(static_cast<char>(key));
    } else if (key == '=' || key == kKeyEnter) {
      result();
    } else if (key == 'C' || key == 'c') {
      clear();
    } else if (key == 'M' || key == 'm') {
      const double second = entering_ ? VAL(entry_) : 0;
      M_KALK = memory_text(second != 0 ? second : (entering_ ? acc_ : shown_));
    } else if (key == 'N' || key == 'n') {
      if (!M_KALK.empty()) {
        entering_ = false;  // the memory comes in as a new number
        last_was_op_ = false;
        c.push_text(M_KALK);
      }
    } else if (key == kKeyLeft) {
      if (LX_KALK > 1) --LX_KALK;
    } else if (key == kKeyRight) {
      if (LX_KALK < 60) ++LX_KALK;
    }
  }
  c.restore(screen_);
  c.restore_state(state);
  if (field && field == ui::active_get() && has_value_) {
    if (!field->set_number(value())) _OKNO_("Wynik nie miesci sie w polu !", 3);
  }
}

}  // namespace

void KALKULATOR() {
  Calculator calc;
  calc.run();
}

void KALK() {
  auto& c = con();
  c.remove_hotkey(kKeyAltK);
  KALKULATOR();
  c.set_hotkey(kKeyAltK, KALK);
}

}  // namespace velt
