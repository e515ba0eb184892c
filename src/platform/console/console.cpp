#include "platform/console/console.h"

#include <algorithm>

#include "platform/console/headless.h"

namespace velt::console {

Console::Console(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), colors_(parse_color(kDefaultColor)) {
  changed();
}

// --- colours ---

std::string Console::set_color(std::string_view spec) {
  std::string previous = color();
  if (spec.empty()) {
    colors_ = parse_color(kDefaultColor);
    return previous;
  }
  std::size_t start = 0;
  for (std::size_t n = 0;; ++n) {
    auto comma = spec.find(',', start);
    auto part = spec.substr(start, comma - start);
    if (n >= colors_.size()) colors_.push_back(standard());
    colors_[n] = parse_pair(part, colors_[n]);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return previous;
}

std::string Console::color() const {
  return color_string(colors_);
}

Attr Console::pair(int n) const {
  if (n >= 1 && n <= static_cast<int>(colors_.size())) return colors_[n - 1];
  return colors_.empty() ? kDefaultAttr : colors_[0];
}

// --- output ---

void Console::changed() {
  dirty_ = true;
  if (batch_depth_ == 0) flush();
}

void Console::say(int row, int col, std::string_view text) {
  say(row, col, text, standard());
}

void Console::say(int row, int col, std::string_view text, Attr attr) {
  screen_.put(row, col, text, attr);
  cursor_.row = std::clamp(row, 0, kRows - 1);
  cursor_.col = std::clamp(col + static_cast<int>(text.size()), 0, kCols);
  changed();
}

void Console::say(int row, int col, std::string_view text, std::string_view color) {
  say(row, col, text, parse_pair(color.substr(0, color.find(','))));
}

void Console::put(int row, int col, std::string_view text, Attr attr) {
  screen_.put(row, col, text, attr);
  changed();
}

void Console::fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr) {
  screen_.fill(top, left, bottom, right, ch, attr);
  changed();
}

void Console::clear(int top, int left, int bottom, int right) {
  fill(top, left, bottom, right, ' ', standard());
}

void Console::clear_screen() {
  screen_.fill(0, 0, kRows - 1, kCols - 1, ' ', standard());
  cursor_.row = cursor_.col = 0;
  changed();
}

void Console::box(int top, int left, int bottom, int right, std::string_view frame, Attr attr) {
  screen_.box(top, left, bottom, right, frame, attr);
  changed();
}

void Console::box(int top, int left, int bottom, int right, std::string_view frame) {
  box(top, left, bottom, right, frame, standard());
}

void Console::scroll(int top, int left, int bottom, int right, int n) {
  screen_.scroll(top, left, bottom, right, n, standard());
  changed();
}

ScreenRegion Console::save(int top, int left, int bottom, int right) const {
  return screen_.save(top, left, bottom, right);
}

void Console::restore(const ScreenRegion& region) {
  screen_.restore(region);
  changed();
}

ConsoleState Console::save_state() const {
  return {colors_, cursor_};
}

void Console::restore_state(const ConsoleState& state) {
  colors_ = state.colors.empty() ? parse_color(kDefaultColor) : state.colors;
  cursor_ = state.cursor;
  changed();
}

// --- cursor ---

void Console::set_pos(int row, int col) {
  cursor_.row = std::clamp(row, 0, kRows - 1);
  cursor_.col = std::clamp(col, 0, kCols);
  changed();
}

CursorShape Console::set_cursor(CursorShape shape) {
  CursorShape previous = cursor_.shape;
  cursor_.shape = shape;
  changed();
  return previous;
}

// --- showing ---

void Console::disp_begin() {
  ++batch_depth_;
}

void Console::disp_end() {
  if (batch_depth_ > 0 && --batch_depth_ == 0 && dirty_) flush();
}

void Console::flush() {
  dirty_ = false;
  CursorState shown = cursor_;
  shown.col = std::min(shown.col, kCols - 1);
  backend_->present(screen_, shown);
}

bool Console::size_ok() const {
  Size s = backend_->size();
  return s.rows >= kRows && s.cols >= kCols;
}

// --- keyboard ---

int Console::read(Duration timeout) {
  Clock& clk = clock();
  const Duration deadline = clk.now() + timeout;
  while (true) {
    if (queue_.empty()) {
      if (dirty_) flush();
      Duration left = Duration::zero();
      if (timeout < Duration::zero())
        left = kForever;
      else
        left = std::max(deadline - clk.now(), Duration::zero());
      auto key = backend_->read_key(left);
      if (key) {
        queue_.push_back(*key);
      } else if (timeout >= Duration::zero() && clk.now() >= deadline) {
        return 0;
      } else {
        continue;
      }
    }
    int key = queue_.front();
    queue_.pop_front();
    auto hot = hotkeys_.find(key);
    if (hot == hotkeys_.end() || running_hotkeys_.count(key)) {
      last_key_ = key;
      return key;
    }
    // Copy the handler: it may remove or replace its own hot key.
    auto handler = hot->second;
    running_hotkeys_.insert(key);
    struct Done {
      std::set<int>& running;
      int key;
      ~Done() { running.erase(key); }
    } done{running_hotkeys_, key};
    handler();
    if (timeout >= Duration::zero() && clk.now() >= deadline && queue_.empty()) return 0;
  }
}

int Console::inkey(double timeout) {
  return read(timeout < 0 ? kForever : seconds(timeout));
}

int Console::wait(double secs) {
  return read(seconds(std::max(secs, 0.0)));
}

void Console::sleep(double secs) {
  if (dirty_) flush();
  clock().sleep(seconds(secs));
}

int Console::next_key() {
  if (queue_.empty()) {
    if (auto key = backend_->read_key(Duration::zero())) queue_.push_back(*key);
  }
  return queue_.empty() ? 0 : queue_.front();
}

void Console::push_key(int key) {
  if (key != 0) queue_.push_back(key);
}

void Console::push_keys(std::initializer_list<int> keys) {
  for (int k : keys) push_key(k);
}

void Console::push_keys(const std::vector<int>& keys) {
  for (int k : keys) push_key(k);
}

void Console::push_text(std::string_view cp852) {
  for (unsigned char b : cp852) push_key(b);
}

void Console::clear_keys() {
  queue_.clear();
}

void Console::set_hotkey(int key, std::function<void()> handler) {
  if (handler)
    hotkeys_[key] = std::move(handler);
  else
    hotkeys_.erase(key);
}

void Console::remove_hotkey(int key) {
  hotkeys_.erase(key);
}

// --- tones ---

void Console::tone(double frequency, double duration) {
  if (tones_silenced_) return;
  if (dirty_) flush();
  backend_->tone(frequency, duration);
  clock().sleep(seconds(duration / 18.2));
}

// --- state guard and the program's console ---

StateGuard::StateGuard(Console& c) : con_(c), state_(c.save_state()) {}
StateGuard::StateGuard() : StateGuard(con()) {}
StateGuard::~StateGuard() {
  con_.restore_state(state_);
}

namespace {
std::unique_ptr<Console>& current() {
  static std::unique_ptr<Console> console;
  return console;
}
}  // namespace

Console& con() {
  auto& c = current();
  if (!c) c = std::make_unique<Console>(std::make_unique<HeadlessBackend>());
  return *c;
}

Console& install_backend(std::unique_ptr<Backend> backend) {
  auto& c = current();
  c.reset();  // the old backend gives the terminal back first
  c = std::make_unique<Console>(std::move(backend));
  return *c;
}

}  // namespace velt::console
