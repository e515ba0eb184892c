#include "platform/console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/console/cp852.h"

namespace velt::console {
namespace {

// Alternate screen, save and set "meta sends escape" (so Alt-K arrives as
// ESC k), modified keys reported where a plain code would be ambiguous (so
// Ctrl-Tab arrives), no auto-wrap, cursor hidden until the first frame
// places it.
constexpr char kSetup[] =
    "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[>4;1m\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
// Everything kSetup changed, back as it was.
constexpr char kRestore[] = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[>4m\x1b[?1036r\x1b[?25h\x1b[?1049l";

constexpr int kEscDelayMs = 50;      // how long a lone ESC waits for the rest of a sequence
constexpr int kSizeRecheckMs = 250;  // how often a too small terminal is measured again

constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGSEGV, SIGABRT};
constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

// State the signal handlers reach; one terminal at a time.
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_winch = 0;
volatile std::sig_atomic_t g_pending_end = 0;
volatile std::sig_atomic_t g_has_end_handler = 0;
int g_in_fd = -1;
int g_out_fd = -1;
bool g_have_termios = false;
termios g_saved{};
std::function<void(int)> g_end_handler;

void write_raw(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone: nothing more to do
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: only write() and tcsetattr().
void restore_terminal() {
  if (!g_active) return;
  g_active = 0;
  write_raw(g_out_fd, kRestore, sizeof kRestore - 1);
  if (g_have_termios) tcsetattr(g_in_fd, TCSANOW, &g_saved);
}

void on_signal(int sig) {
  if (sig == SIGWINCH) {
    g_winch = 1;
    return;
  }
  if ((sig == SIGTERM || sig == SIGHUP) && g_has_end_handler) {
    g_pending_end = sig;  // the end sequence runs from the next console call
    return;
  }
  int saved_errno = errno;
  restore_terminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  errno = saved_errno;
  raise(sig);  // delivered with the default action once this handler returns
}

struct sigaction g_old_actions[NSIG];

void install_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &sa, &g_old_actions[sig]);
  for (int sig : kEndSignals) sigaction(sig, &sa, &g_old_actions[sig]);
  sigaction(SIGWINCH, &sa, &g_old_actions[SIGWINCH]);
}

void remove_signals() {
  for (int sig : kFatalSignals) sigaction(sig, &g_old_actions[sig], nullptr);
  for (int sig : kEndSignals) sigaction(sig, &g_old_actions[sig], nullptr);
  sigaction(SIGWINCH, &g_old_actions[SIGWINCH], nullptr);
}

// Our colour numbers (blue 1, red 4) to ANSI ones (red 1, blue 4).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_sgr(std::string& out, Attr a) {
  out += "\x1b[0";
  if (a.underline) out += ";4";
  int fg = a.fg & 15;
  int bg = (a.bg & 15) | (a.blink ? 8 : 0);
  out += ';' + std::to_string((fg < 8 ? 30 : 90) + kAnsi[fg & 7]);
  out += ';' + std::to_string((bg < 8 ? 40 : 100) + kAnsi[bg & 7]);
  out += 'm';
}

void append_move(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

}  // namespace

// --- FrameRenderer ---

std::string FrameRenderer::render(const ScreenBuffer& frame, const CursorState& cursor) {
  std::string out;
  const bool full = !valid_;
  if (full) out += "\x1b[0m\x1b[2J";
  bool drew = false;
  bool have_attr = false;
  Attr attr;
  int at_row = -1, at_col = -1;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = frame.at(r, c);
      if (!full && cell == last_.at(r, c)) continue;
      if (!drew) out += "\x1b[?25l";  // no cursor flying over the screen
      drew = true;
      if (r != at_row || c != at_col) append_move(out, r, c);
      if (!have_attr || cell.attr != attr) append_sgr(out, cell.attr);
      have_attr = true;
      attr = cell.attr;
      cp852::append_utf8(out, cp852::to_unicode(cell.ch));
      at_row = r;
      at_col = c + 1;
    }
  }
  if (drew || full || cursor != last_cursor_) {
    if (cursor.shape == CursorShape::kNone) {
      out += "\x1b[?25l";
    } else {
      append_move(out, cursor.row, cursor.col);
      out += cursor.shape == CursorShape::kBlock ? "\x1b[1 q" : "\x1b[3 q";
      out += "\x1b[?25h";
    }
  }
  last_ = frame;
  last_cursor_ = cursor;
  valid_ = true;
  return out;
}

// --- TerminalBackend ---

Result<std::unique_ptr<TerminalBackend>> TerminalBackend::open(Options options) {
  if (g_active) return make_error("", "the terminal is already in use");
  auto t = std::make_unique<TerminalBackend>(OpenKey{});
  t->in_fd_ = options.in_fd;
  t->out_fd_ = options.out_fd;
  if (t->in_fd_ < 0 || t->out_fd_ < 0) {
    bool in_tty = isatty(STDIN_FILENO), out_tty = isatty(STDOUT_FILENO);
    if (!in_tty || !out_tty) {
      t->own_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (t->own_fd_ < 0) return make_error("/dev/tty", std::strerror(errno));
    }
    if (t->in_fd_ < 0) t->in_fd_ = in_tty ? STDIN_FILENO : t->own_fd_;
    if (t->out_fd_ < 0) t->out_fd_ = out_tty ? STDOUT_FILENO : t->own_fd_;
  }
  g_in_fd = t->in_fd_;
  g_out_fd = t->out_fd_;
  g_have_termios = tcgetattr(t->in_fd_, &g_saved) == 0;
  if (g_have_termios) {
    termios raw = g_saved;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(t->in_fd_, TCSANOW, &raw) != 0)
      return make_error("terminal", std::string("raw mode: ") + std::strerror(errno));
  }
  static bool at_exit_set = false;
  if (!at_exit_set) {
    std::atexit(restore_terminal);
    at_exit_set = true;
  }
  g_active = 1;
  t->open_ = true;
  t->write_all(kSetup);
  if (options.signals) {
    install_signals();
    t->signals_ = true;
  }
  t->query_size();
  return t;
}

TerminalBackend::~TerminalBackend() {
  close();
}

void TerminalBackend::close() {
  if (!open_) return;
  open_ = false;
  restore_terminal();
  if (signals_) remove_signals();
  signals_ = false;
  if (own_fd_ >= 0) ::close(own_fd_);
  own_fd_ = -1;
}

void TerminalBackend::write_all(std::string_view bytes) {
  write_raw(out_fd_, bytes.data(), bytes.size());
}

void TerminalBackend::query_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 || ioctl(in_fd_, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_row > 0 && ws.ws_col > 0) {
      size_ = {ws.ws_row, ws.ws_col};
      return;
    }
  }
  size_ = {kRows, kCols};  // not a terminal: assume the screen fits
}

void TerminalBackend::end_program(int sig) {
  if (g_end_handler) {
    auto handler = g_end_handler;
    handler(sig);
    close();
    std::exit(128 + sig);
  }
  close();
  signal(sig, SIG_DFL);
  raise(sig);
  std::_Exit(128 + sig);
}

void TerminalBackend::handle_signals() {
  if (g_pending_end) {
    int sig = g_pending_end;
    g_pending_end = 0;
    end_program(sig);
  }
  if (g_winch) {
    g_winch = 0;
    query_size();
    renderer_.invalidate();
    show();
  }
}

bool TerminalBackend::too_small() const {
  return size_.rows < kRows || size_.cols < kCols;
}

// While the terminal is too small the size is asked again at every turn of
// a wait (a resize signal may not come), and the screen is drawn again as
// soon as it fits.
void TerminalBackend::recheck_size() {
  if (!too_small()) return;
  query_size();
  if (too_small()) return;
  renderer_.invalidate();
  show();
}

void TerminalBackend::show() {
  if (too_small()) {
    if (!too_small_shown_) {
      std::string msg = "\x1b[0m\x1b[2J\x1b[1;1H";
      msg += kTooSmallMessage;
      msg += " (" + std::to_string(size_.cols) + "x" + std::to_string(size_.rows) + ")";
      write_all(msg);
      too_small_shown_ = true;
    }
    renderer_.invalidate();
    return;
  }
  too_small_shown_ = false;
  write_all(renderer_.render(frame_, cursor_));
}

void TerminalBackend::present(const ScreenBuffer& frame, const CursorState& cursor) {
  if (!open_) return;
  frame_ = frame;
  cursor_ = cursor;
  handle_signals();
  show();
}

std::optional<int> TerminalBackend::read_key(Duration timeout) {
  if (!open_) return std::nullopt;
  const bool forever = timeout < Duration::zero();
  const Duration deadline = clock_.now() + (forever ? Duration::zero() : timeout);
  while (true) {
    handle_signals();
    recheck_size();
    // Keys typed while the screen cannot be shown were typed blind: they
    // are dropped, not acted on.
    if (too_small()) keys_.clear();
    if (!keys_.empty()) {
      int k = keys_.front();
      keys_.pop_front();
      return k;
    }
    Duration left = deadline - clock_.now();
    int wait_ms = -1;
    if (decoder_.pending())
      wait_ms = kEscDelayMs;
    else if (!forever)
      wait_ms = left <= Duration::zero()
                    ? 0
                    : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    if (too_small() && (wait_ms < 0 || wait_ms > kSizeRecheckMs)) wait_ms = kSizeRecheckMs;
    pollfd p{in_fd_, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (r == 0) {
      if (decoder_.pending()) {
        for (int k : decoder_.timeout()) keys_.push_back(k);
        continue;
      }
      if (!forever && clock_.now() >= deadline) return std::nullopt;
      continue;
    }
    char buf[256];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      for (int k : decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n))))
        keys_.push_back(k);
      recheck_size();
      if (too_small()) keys_.clear();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      end_program(SIGHUP);  // the terminal went away
    }
    if (keys_.empty() && !decoder_.pending() && !forever && clock_.now() >= deadline)
      return std::nullopt;
  }
}

void TerminalBackend::tone(double, double) {
  write_all("\a");
}

void set_termination_handler(std::function<void(int)> handler) {
  g_has_end_handler = 0;
  g_end_handler = std::move(handler);
  g_has_end_handler = g_end_handler ? 1 : 0;
}

}  // namespace velt::console
