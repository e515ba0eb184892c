#pragma once
// A backend without a terminal, for tests: keys are scripted in, the
// screen is read back, time runs on a FakeClock that never really sleeps.
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/console/backend.h"

namespace velt::console {

class Console;

struct ToneCall {
  double frequency;
  double duration;
  friend bool operator==(const ToneCall&, const ToneCall&) = default;
};

class HeadlessBackend final : public Backend {
 public:
  // --- script: what the "user" types, in order ---
  void type(int key);
  void type(std::initializer_list<int> keys);
  // Each CP852 byte as a key.
  void type_text(std::string_view cp852);
  // The keys scripted after this arrive only `seconds` later.
  void pause(double seconds);
  bool script_done() const { return script_.empty(); }
  // Called when the program waits for ever with nothing scripted: the test
  // may look at the screen and type more, returning true; returning false
  // (or no handler) makes the wait throw std::runtime_error.
  void on_idle(std::function<bool()> handler) { idle_ = std::move(handler); }

  // --- what the program showed (the last presented frame) ---
  const ScreenBuffer& frame() const { return frame_; }
  std::string row_text(int row) const { return frame_.row_text(row); }
  std::string row_utf8(int row) const;
  std::string text(int row, int col, int len) const { return frame_.text(row, col, len); }
  Attr attr_at(int row, int col) const { return frame_.at(row, col).attr; }
  const CursorState& cursor() const { return cursor_; }
  bool cursor_visible() const { return cursor_.shape != CursorShape::kNone; }
  int presents() const { return presents_; }
  const std::vector<ToneCall>& tones() const { return tones_; }

  FakeClock& fake_clock() { return clock_; }
  void set_size(Size s) { size_ = s; }

  // Backend
  void present(const ScreenBuffer& frame, const CursorState& cursor) override;
  std::optional<int> read_key(Duration timeout) override;
  Size size() const override { return size_; }
  void tone(double frequency, double duration) override;
  Clock& clock() override { return clock_; }

 private:
  std::deque<std::variant<int, Duration>> script_;
  std::function<bool()> idle_;
  ScreenBuffer frame_;
  CursorState cursor_;
  int presents_ = 0;
  std::vector<ToneCall> tones_;
  FakeClock clock_;
  Size size_;
};

// Installs a fresh headless console as the program's console.
HeadlessBackend& install_headless();

}  // namespace velt::console
