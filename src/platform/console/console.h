#pragma once
// The console: screen, colours, cursor, keyboard buffer, hot keys, tones.
//
// Program-wide rules of the keyboard buffer:
//  - push_key/push_keys/push_text APPEND to the keys already waiting in the
//    buffer (first in, first out), as typeahead stuffing does. A routine
//    that must be sure its keys come first calls clear_keys() before
//    pushing. Keys typed at the terminal but not yet read come after them.
//  - inkey() and wait() CONSUME the key they return. Only next_key() looks
//    without taking.
//  - Timeouts are in seconds: a negative timeout (kWaitForever) waits for a
//    key, 0 only polls, a positive one waits at most that long. A read that
//    times out returns 0.
//  - A hot key read during any wait runs its handler instead of being
//    returned; the wait then goes on. While a hot key's handler runs, that
//    key is an ordinary key (no nesting); the handler may remove or replace
//    its own hot key.
//
// Output is shown at once after every call that changes the screen, unless
// inside disp_begin()/disp_end(), which show the result only at the end.
// Single-threaded, like the program.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"

namespace velt::console {

inline constexpr double kWaitForever = -1.0;
inline constexpr std::string_view kDefaultColor = "W/N,N/W";

// Colour and cursor, as every dialog saves and restores them.
struct ConsoleState {
  std::vector<Attr> colors;
  CursorState cursor;
};

class Console {
 public:
  explicit Console(std::unique_ptr<Backend> backend);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Backend& backend() { return *backend_; }
  Clock& clock() { return backend_->clock(); }

  // --- colours ---
  // Sets the colour string and returns the previous one (canonical form,
  // all pairs). Pairs left empty or not given keep their current value;
  // an empty string restores kDefaultColor.
  std::string set_color(std::string_view spec);
  std::string color() const;
  Attr standard() const { return pair(1); }
  Attr enhanced() const { return pair(2); }
  // Pair n (1-based); a pair never set is the standard one.
  Attr pair(int n) const;

  // --- output ---
  // Writes text at (row, col) and leaves the cursor after it.
  void say(int row, int col, std::string_view text);
  void say(int row, int col, std::string_view text, Attr attr);
  // In the first pair of a colour string ("W+/R").
  void say(int row, int col, std::string_view text, std::string_view color);
  // Writes text without moving the cursor.
  void put(int row, int col, std::string_view text, Attr attr);
  void fill(int top, int left, int bottom, int right, std::uint8_t ch, Attr attr);
  // Blanks in the standard colour.
  void clear(int top, int left, int bottom, int right);
  // Blanks the whole screen in the standard colour; cursor to 0,0.
  void clear_screen();
  // Frames (kFrameSingle, kFrameDouble or any 8/9 characters).
  void box(int top, int left, int bottom, int right, std::string_view frame, Attr attr);
  void box(int top, int left, int bottom, int right, std::string_view frame);
  // Up n lines, down when n < 0; freed lines blank in the standard colour.
  void scroll(int top, int left, int bottom, int right, int n);

  // --- reading the screen back ---
  const ScreenBuffer& screen() const { return screen_; }
  const Cell& cell(int row, int col) const { return screen_.at(row, col); }
  Attr attr_at(int row, int col) const { return screen_.at(row, col).attr; }
  std::string row_text(int row) const { return screen_.row_text(row); }
  std::string text(int row, int col, int len) const { return screen_.text(row, col, len); }

  // --- save/restore ---
  ScreenRegion save(int top, int left, int bottom, int right) const;
  ScreenRegion save_screen() const { return save(0, 0, kRows - 1, kCols - 1); }
  void restore(const ScreenRegion& region);
  ConsoleState save_state() const;
  void restore_state(const ConsoleState& state);

  // --- cursor ---
  void set_pos(int row, int col);
  int row() const { return cursor_.row; }
  int col() const { return cursor_.col; }
  // Returns the previous shape; kNone hides the cursor.
  CursorShape set_cursor(CursorShape shape);
  CursorShape cursor_shape() const { return cursor_.shape; }

  // --- showing ---
  void disp_begin();
  void disp_end();
  // Shows pending changes now (also inside disp_begin/disp_end).
  void flush();
  // False when the display is smaller than 80x25.
  bool size_ok() const;

  // --- keyboard ---
  int inkey(double timeout = 0);
  // Pauses up to `seconds` (never for ever); a key ends the pause early
  // and is consumed and returned, else 0. Used between lock retries.
  int wait(double seconds);
  // Pauses without looking at the keyboard.
  void sleep(double seconds);
  // The key the next inkey() would return, without taking it; 0 if none.
  int next_key();
  // The last key inkey()/wait() returned (0 before any).
  int last_key() const { return last_key_; }
  void set_last_key(int key) { last_key_ = key; }
  void push_key(int key);
  void push_keys(std::initializer_list<int> keys);
  void push_keys(const std::vector<int>& keys);
  // Each CP852 byte of the text as a key.
  void push_text(std::string_view cp852);
  void clear_keys();
  bool keys_waiting() const { return !queue_.empty(); }

  void set_hotkey(int key, std::function<void()> handler);
  void remove_hotkey(int key);
  bool has_hotkey(int key) const { return hotkeys_.count(key) != 0; }

  // --- tones ---
  // Sounds a tone (the terminal rings its bell) and pauses for its duration,
  // in eighteenths of a second; nothing at all while silenced.
  void tone(double frequency, double duration);
  void set_tones_silenced(bool silenced) { tones_silenced_ = silenced; }
  bool tones_silenced() const { return tones_silenced_; }

 private:
  void changed();
  // Takes one key from the buffer or the backend, serving hot keys.
  int read(Duration timeout);

  std::unique_ptr<Backend> backend_;
  ScreenBuffer screen_;
  std::vector<Attr> colors_;
  CursorState cursor_;
  bool dirty_ = true;
  int batch_depth_ = 0;
  std::deque<int> queue_;
  int last_key_ = 0;
  std::map<int, std::function<void()>> hotkeys_;
  std::set<int> running_hotkeys_;
  bool tones_silenced_ = false;
};

// Restores the colours and cursor saved at construction.
class StateGuard {
 public:
  explicit StateGuard(Console& c);
  StateGuard();
  ~StateGuard();
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;

 private:
  Console& con_;
  ConsoleState state_;
};

// The program's console. Until a backend is installed it is a headless one.
Console& con();
// Replaces the program's console with a fresh one on `backend` (blank
// screen, default colours, empty keyboard buffer, no hot keys).
Console& install_backend(std::unique_ptr<Backend> backend);

}  // namespace velt::console
