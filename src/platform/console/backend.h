#pragma once
// What the console needs of a display: show a frame, deliver key codes,
// report its size, sound a tone. Implemented by the terminal and by the
// headless backend of the tests.
#include <optional>

#include "platform/console/clock.h"
#include "platform/console/screen.h"

namespace velt::console {

enum class CursorShape { kNone, kUnderline, kBlock };

struct CursorState {
  int row = 0;
  int col = 0;
  CursorShape shape = CursorShape::kUnderline;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

struct Size {
  int rows = kRows;
  int cols = kCols;
};

// A negative timeout waits for ever.
inline constexpr Duration kForever{-1};

class Backend {
 public:
  virtual ~Backend() = default;
  // Makes the screen show `frame` with the cursor as given.
  virtual void present(const ScreenBuffer& frame, const CursorState& cursor) = 0;
  // The next key code, or nothing when `timeout` passes first.
  virtual std::optional<int> read_key(Duration timeout) = 0;
  virtual Size size() const = 0;
  // A warning tone; duration in eighteenths of a second.
  virtual void tone(double frequency, double duration) = 0;
  // The clock all waits of this backend run on.
  virtual Clock& clock() = 0;
};

}  // namespace velt::console
