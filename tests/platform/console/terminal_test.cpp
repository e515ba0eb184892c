#include "platform/console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/console/cp852.h"
#include "platform/console/keys.h"

namespace velt::console {
namespace {

// The ANSI palette index of one of our colour numbers (blue 1 is ANSI 4).
int ansi(int color) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (color & 8) | kAnsi[color & 7];
}

// An 80x25 terminal emulator fed with the renderer's bytes.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(kRows, kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks kCallbacks = [] {
      VTermScreenCallbacks cb{};
      cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->visible_ = val->boolean;
        return 1;
      };
      return cb;
    }();
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Checks every cell against the frame; returns the first difference.
  std::string diff(const ScreenBuffer& frame) const {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        const Cell& want = frame.at(r, c);
        int bg = want.attr.bg | (want.attr.blink ? 8 : 0);
        bool same = cell.chars[0] == cp852::to_unicode(want.ch) &&
                    VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == ansi(want.attr.fg) &&
                    VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == ansi(bg) &&
                    (cell.attrs.underline != 0) == want.attr.underline;
        if (!same) return "cell " + std::to_string(r) + "," + std::to_string(c);
      }
    return "";
  }
  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursor_visible() const { return visible_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  bool visible_ = true;
};

TEST(FrameRenderer, EmulatorShowsTheFrameAfterEachUpdate) {
  ScreenBuffer frame;
  frame.box(0, 0, 2, 5, kFrameSingle, Attr{15, 1});
  frame.put(1, 1, "\x18\xBD\xA5!", Attr{14, 4, true});  // arrow glyph, Ż, ą, blinking
  frame.put(4, 0, "U+", Attr{15, 0, false, true});
  frame.put(24, 70, "0123456789", Attr{0, 7});  // down to the last cell

  FrameRenderer renderer;
  Emulator emu;
  std::string first = renderer.render(frame, CursorState{3, 10, CursorShape::kBlock});
  EXPECT_NE(first.find("┌─"), std::string::npos);
  EXPECT_NE(first.find("\x1b[0;97;44m"), std::string::npos);  // W+/B
  EXPECT_NE(first.find("\x1b[0;93;101m↑Żą"),
            std::string::npos);  // GR+/R*: blink shows as bright bg
  emu.feed(first);
  EXPECT_EQ(emu.diff(frame), "");
  EXPECT_EQ(emu.cursor().row, 3);
  EXPECT_EQ(emu.cursor().col, 10);
  EXPECT_TRUE(emu.cursor_visible());

  // Nothing changed: nothing sent.
  EXPECT_EQ(renderer.render(frame, CursorState{3, 10, CursorShape::kBlock}), "");

  // One cell changed: only it is sent, no clearing.
  frame.put(1, 3, "x", Attr{15, 1});
  std::string one = renderer.render(frame, CursorState{3, 10, CursorShape::kNone});
  EXPECT_EQ(one.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(one.size(), 40u);
  emu.feed(one);
  EXPECT_EQ(emu.diff(frame), "");
  EXPECT_FALSE(emu.cursor_visible());

  // Larger edits: scroll and overwrite, then after invalidate a full repaint.
  frame.scroll(0, 0, 24, 79, 1, Attr{7, 0});
  frame.fill(10, 10, 12, 60, '\xB1', Attr{2, 6});
  emu.feed(renderer.render(frame, CursorState{0, 0, CursorShape::kUnderline}));
  EXPECT_EQ(emu.diff(frame), "");
  renderer.invalidate();
  std::string full = renderer.render(frame, CursorState{0, 0, CursorShape::kUnderline});
  EXPECT_EQ(full.rfind("\x1b[0m\x1b[2J", 0), 0u);
  Emulator fresh;
  fresh.feed(full);
  EXPECT_EQ(fresh.diff(frame), "");
}

// A pseudo-terminal pair standing in for the user's terminal.
class Pty {
 public:
  Pty(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::abort();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  // What the program has written so far.
  std::string drain() {
    std::string out;
    char buf[4096];
    while (true) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) break;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  void type(std::string_view bytes) {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
  }
  int master = -1, slave = -1;
};

TEST(TerminalBackend, RawModeKeysFramesAndRestore) {
  Pty pty(30, 100);
  termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  {
    auto opened = TerminalBackend::open({pty.slave, pty.slave, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    TerminalBackend& t = **opened;
    EXPECT_FALSE(TerminalBackend::open({pty.slave, pty.slave, false}).ok());  // one at a time

    termios raw;
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    std::string setup = pty.drain();
    EXPECT_NE(setup.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(setup.find("\x1b[?1036h"), std::string::npos);
    EXPECT_EQ(t.size().rows, 30);
    EXPECT_EQ(t.size().cols, 100);

    ScreenBuffer frame;
    frame.box(0, 0, 2, 2, kFrameDouble, Attr{15, 1});
    t.present(frame, CursorState{});
    std::string shown = pty.drain();
    EXPECT_NE(shown.find("\x1b[0;97;44m╔═╗"), std::string::npos);

    pty.type("\x1bk\x1b[1;5D\xC5\x82");
    EXPECT_EQ(t.read_key(seconds(1)), kKeyAltK);
    EXPECT_EQ(t.read_key(seconds(1)), kKeyCtrlLeft);
    EXPECT_EQ(t.read_key(seconds(1)), 0x88);  // ł
    EXPECT_EQ(t.read_key(Duration::zero()), std::nullopt);
    pty.type("\x1b");  // a lone Esc comes out after the short delay
    EXPECT_EQ(t.read_key(seconds(1)), kKeyEsc);
    Duration start = t.clock().now();
    EXPECT_EQ(t.read_key(seconds(0.1)), std::nullopt);
    EXPECT_GE(t.clock().now() - start, seconds(0.1));

    t.tone(440, 2);
    EXPECT_EQ(pty.drain(), "\a");
  }
  EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos);
  termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(TerminalBackend, TooSmallTerminalShowsAMessageInstead) {
  Pty pty(20, 60);
  auto opened = TerminalBackend::open({pty.slave, pty.slave, false});
  ASSERT_TRUE(opened.ok());
  pty.drain();
  ScreenBuffer frame;
  frame.put(0, 0, "garbage", Attr{});
  (*opened)->present(frame, CursorState{});
  std::string out = pty.drain();
  EXPECT_NE(out.find(std::string(kTooSmallMessage) + " (60x20)"), std::string::npos);
  EXPECT_EQ(out.find("garbage"), std::string::npos);
}

TEST(TerminalBackend, KeysTypedWhileTooSmallAreDroppedUntilTheScreenFits) {
  Pty pty(20, 60);
  auto opened = TerminalBackend::open({pty.slave, pty.slave, false});
  ASSERT_TRUE(opened.ok());
  TerminalBackend& t = **opened;
  ScreenBuffer frame;
  frame.put(3, 0, "OPERATOR 1", Attr{});
  t.present(frame, CursorState{});
  pty.drain();
  // Down and Enter typed at a screen the user cannot see do nothing.
  pty.type("\x1b[B\r");
  EXPECT_EQ(t.read_key(seconds(0.5)), std::nullopt);

  // The window is made large enough: the screen comes back, keys count again.
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  pty.type("\r");
  EXPECT_EQ(t.read_key(seconds(1)), kKeyEnter);
  EXPECT_EQ(t.read_key(Duration::zero()), std::nullopt);
  EXPECT_NE(pty.drain().find("OPERATOR 1"), std::string::npos);
}

TEST(TerminalBackendDeathTest, SignalsRestoreTheTerminal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  Pty pty(25, 80);
  EXPECT_EXIT(
      {
        auto t = TerminalBackend::open({pty.slave, pty.slave, true});
        raise(SIGTERM);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  std::string out = pty.drain();
  auto setup = out.find("\x1b[?1049h");
  ASSERT_NE(setup, std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l", setup), std::string::npos);
  termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u);

  // With an end handler the program's end sequence runs from the next wait.
  EXPECT_EXIT(
      {
        auto t = TerminalBackend::open({pty.slave, pty.slave, true});
        set_termination_handler([](int sig) {
          std::string m = "end sequence " + std::to_string(sig);
          (void)!write(2, m.data(), m.size());
        });
        raise(SIGTERM);
        (void)(*t)->read_key(seconds(5));
        std::_Exit(0);
      },
      testing::ExitedWithCode(128 + SIGTERM), "end sequence 15");
  EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos);
}

}  // namespace
}  // namespace velt::console
