#pragma once
// The terminal backend: raw mode on the controlling terminal, the
// alternate screen, ANSI colours, CP852 shown as UTF-8, keys through
// KeyDecoder. The terminal is put back as found on every way out: the
// destructor, exit(), and the signals INT, TERM, HUP, QUIT, SEGV, ABRT.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/backend.h"
#include "platform/console/key_decoder.h"
#include "platform/sys/result.h"

namespace velt::console {

// Builds the bytes that bring a terminal from the last frame it was sent
// to a new one: only changed cells, colours as SGR (16 colours, bright
// ones as 90-97/100-107), CP852 as UTF-8 with glyphs for codes 1-31.
class FrameRenderer {
 public:
  std::string render(const ScreenBuffer& frame, const CursorState& cursor);
  // The terminal's contents are unknown (start, resize): the next render
  // clears it and draws everything.
  void invalidate() { valid_ = false; }

 private:
  ScreenBuffer last_;
  CursorState last_cursor_;
  bool valid_ = false;
};

// The message shown instead of the screen while the terminal is too small.
// Keys typed meanwhile are dropped: the user cannot see what they would do.
inline constexpr std::string_view kTooSmallMessage = "Powieksz okno do co najmniej 80x25";

class TerminalBackend final : public Backend {
 public:
  struct Options {
    int in_fd = -1;       // -1: standard input if a terminal, else /dev/tty
    int out_fd = -1;      // -1: standard output if a terminal, else /dev/tty
    bool signals = true;  // install the signal handlers
  };

  // Takes over the terminal. Only one may be open at a time.
  static Result<std::unique_ptr<TerminalBackend>> open(Options options);
  static Result<std::unique_ptr<TerminalBackend>> open() { return open(Options{}); }
  ~TerminalBackend() override;
  // Only open() can make one (the key type is private).
  struct OpenKey {
   private:
    friend class TerminalBackend;
    OpenKey() = default;
  };
  explicit TerminalBackend(OpenKey) {}

  void present(const ScreenBuffer& frame, const CursorState& cursor) override;
  std::optional<int> read_key(Duration timeout) override;
  Size size() const override { return size_; }
  void tone(double frequency, double duration) override;
  Clock& clock() override { return clock_; }

  // Puts the terminal back as found (idempotent); the destructor does it.
  void close();

 private:
  void write_all(std::string_view bytes);
  void query_size();
  void handle_signals();
  void show();
  bool too_small() const;
  void recheck_size();
  [[noreturn]] void end_program(int signal);

  int in_fd_ = -1;
  int out_fd_ = -1;
  int own_fd_ = -1;
  bool open_ = false;
  bool signals_ = false;
  Size size_;
  SystemClock clock_;
  KeyDecoder decoder_;
  std::deque<int> keys_;
  FrameRenderer renderer_;
  ScreenBuffer frame_;
  CursorState cursor_;
  bool too_small_shown_ = false;
};

// What SIGTERM and SIGHUP (and a terminal that went away) do. Without a
// handler: the terminal is restored and the program ends by the signal.
// With one: the handler runs from the next console call (never inside the
// signal handler), so it may close tables and write logs; if it returns,
// the terminal is restored and the program exits with 128 + signal.
void set_termination_handler(std::function<void(int signal)> handler);

}  // namespace velt::console
