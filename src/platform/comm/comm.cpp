/*
 * Wraps POSIX serial lines and IPv4 TCP sockets in move-only owners of one file descriptor, and
 * reports each failure as a Result or Status error labelled with the device or the peer address.
 * Every descriptor this code opens is non-blocking. Each call that reads or writes loops over the
 * raw system call: it retries on EINTR, and on EAGAIN it waits in poll through wait_for until a
 * deadline measured on steady_clock. SerialPort::open puts the line in raw mode and takes
 * exclusive use of it, which close gives up again. TcpListener::accept hands its new descriptor to
 * TcpConnection::adopt, and read_exact is built on read_some under one overall deadline.
 */
#include "platform/comm/comm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace velt::comm {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int e) { return std::strerror(e); }

// Clamped at 0, because a negative timeout makes poll wait forever.
int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on fd until the deadline: 1 ready, 0 timed out, -1 error.
int wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms_left(deadline));
    // An interrupted poll is retried with the time left recomputed, so interruptions never stretch
    // the deadline.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    // A hang-up or error counts as ready, so the caller's next read or write reports the actual
    // condition.
    if ((p.revents & (events | POLLHUP | POLLERR)) != 0) return 1;
    return 0;
  }
}

// 0 is the refusal value that open checks for; any rate not in this list is refused.
speed_t baud_constant(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Reset to -1 so that a second close, or the destructor after close, does nothing.
  fd = -1;
}

}  // namespace

std::string serial_device_default(int port) {
  // Numbers ports from 1, so port 1 gives "/dev/ttyS0".
  return "/dev/ttyS" + std::to_string(port - 1);
}

// ---- Serial ----

SerialPort::SerialPort(SerialPort&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), device_(std::move(o.device_)), s_(o.s_) {}

SerialPort& SerialPort::operator=(SerialPort&& o) noexcept {
  if (this != &o) {
    // Our own line is released before this object takes over the other one's descriptor.
    close();
    fd_ = std::exchange(o.fd_, -1);
    device_ = std::move(o.device_);
    s_ = o.s_;
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  // The exclusive mark belongs to the line, not to this descriptor: it is
  // taken off so the next open (ours or another program's) is not refused.
  if (fd_ >= 0) static_cast<void>(::ioctl(fd_, TIOCNXCL));
  close_fd(fd_);
}

Result<SerialPort> SerialPort::open(const std::string& device, const SerialSettings& s) {
  const speed_t speed = baud_constant(s.baud);
  // The settings are checked before anything is opened, so a bad setting never touches the device.
  if (speed == 0) return make_error(device, "unsupported baud rate " + std::to_string(s.baud));
  if (s.data_bits < 5 || s.data_bits > 8) {
    return make_error(device, "unsupported data bits " + std::to_string(s.data_bits));
  }
  SerialPort port;
  port.device_ = device;
  port.s_ = s;
  // O_NOCTTY keeps the line from becoming the controlling terminal, and O_NONBLOCK keeps open from
  // waiting on the modem lines.
  port.fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port.fd_ < 0) return make_error(device, "cannot open: " + errno_text(errno));
  // Exclusive: a second open fails with EBUSY, and a line another program
  // holds exclusively is refused here too (the system lets root through).
  int held = 0;
  if (::ioctl(port.fd_, TIOCGEXCL, &held) == 0 && held != 0) {
    return make_error(device, "line in use by another program");
  }
  if (::ioctl(port.fd_, TIOCEXCL) != 0) {
    return make_error(device, "cannot lock the line: " + errno_text(errno));
  }
  termios t{};
  if (::tcgetattr(port.fd_, &t) != 0) {
    return make_error(device, "cannot read the line settings: " + errno_text(errno));
  }
  ::cfmakeraw(&t);
  // CLOCAL ignores the modem control lines and CREAD turns the receiver on; flow control is
  // cleared on the next line.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // data_bits was checked to be 5 to 8, so the index is 0 to 3; for example, 7 selects CS7.
  t.c_cflag |= kSizes[s.data_bits - 5];
  switch (s.parity) {
    case 'N': break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    // On Linux, CMSPAR together with PARODD gives mark parity.
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    default: return make_error(device, std::string("unsupported parity ") + s.parity);
  }
  // Any stop_bits value other than 2 means one stop bit.
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  // With VMIN and VTIME at 0, a read returns whatever has arrived; all timing is done by poll.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 ||
      ::tcsetattr(port.fd_, TCSANOW, &t) != 0) {
    return make_error(device, "cannot apply the line settings: " + errno_text(errno));
  }
  return port;
}

Status SerialPort::write(std::string_view data) {
  if (fd_ < 0) return make_error(device_, "port not open");
  // One deadline covers the whole write. For example, frame_base_ms 200 and 50 bytes allow 250 ms.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(s_.frame_base_ms + static_cast<int>(data.size()));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return make_error(device_, "write failed: " + errno_text(errno));
    // EAGAIN, or a write of zero bytes, waits for room in the output buffer.
    const int w = wait_for(fd_, POLLOUT, deadline);
    if (w < 0) return make_error(device_, "write failed: " + errno_text(errno));
    if (w == 0) {
      return make_error(device_, "write timed out after " + std::to_string(done) + " of " +
                                     std::to_string(data.size()) + " bytes");
    }
  }
  return Status::Ok();
}

Result<std::string> SerialPort::read(std::size_t max, int first_byte_ms) {
  if (fd_ < 0) return make_error(device_, "port not open");
  std::string out;
  // A negative first_byte_ms selects the default; for example, frame_base_ms 100 and max 32 give
  // 132 ms.
  const int first = first_byte_ms >= 0 ? first_byte_ms : s_.frame_base_ms + static_cast<int>(max);
  auto deadline = Clock::now() + std::chrono::milliseconds(first);
  // frame_end caps the whole read, however steadily the bytes keep arriving.
  const auto frame_end = deadline;
  char buf[256];
  while (out.size() < max) {
    const int w = wait_for(fd_, POLLIN, deadline);
    if (w < 0) return make_error(device_, "read failed: " + errno_text(errno));
    // A timeout is not an error: the bytes read so far are returned, and the string may be empty.
    if (w == 0) break;
    const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, max - out.size()));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return make_error(device_, "read failed: " + errno_text(errno));
    }
    // A read of 0 bytes ends the read with whatever has been collected.
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // After a byte, the read goes on only while bytes keep coming.
    deadline = std::min(frame_end, Clock::now() + std::chrono::milliseconds(s_.between_bytes_ms));
  }
  return out;
}

Result<std::size_t> SerialPort::waiting() const {
  if (fd_ < 0) return make_error(device_, "port not open");
  int n = 0;
  // FIONREAD gives the count of bytes received but not yet read.
  if (::ioctl(fd_, FIONREAD, &n) != 0) {
    return make_error(device_, "cannot read the buffer state: " + errno_text(errno));
  }
  return static_cast<std::size_t>(n);
}

Status SerialPort::discard_input() {
  if (fd_ < 0) return make_error(device_, "port not open");
  // TCIFLUSH drops only received data that has not been read; output already queued is kept.
  if (::tcflush(fd_, TCIFLUSH) != 0) return make_error(device_, "purge failed: " + errno_text(errno));
  return Status::Ok();
}

// ---- TCP ----

TcpConnection::TcpConnection(TcpConnection&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), peer_(std::move(o.peer_)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    peer_ = std::move(o.peer_);
  }
  return *this;
}

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() { close_fd(fd_); }

TcpConnection TcpConnection::adopt(int fd, std::string peer) {
  TcpConnection c;
  // The connection now owns fd and closes it when it is destroyed or moved over.
  c.fd_ = fd;
  c.peer_ = std::move(peer);
  return c;
}

Result<TcpConnection> TcpConnection::connect(const std::string& host, int port, int timeout_ms) {
  const std::string peer = host + ":" + std::to_string(port);
  if (host.empty()) return make_error(peer, "no address");
  // Both checks run before the resolver is called.
  if (port <= 0 || port > 65535) return make_error(peer, "bad port");
  addrinfo hints{};
  // Only IPv4 addresses are asked for, and only the first address found is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int g = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
      g != 0) {
    return make_error(peer, std::string("unknown address: ") + ::gai_strerror(g));
  }
  TcpConnection c;
  c.peer_ = peer;
  c.fd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (c.fd_ < 0) {
    ::freeaddrinfo(found);
    return make_error(peer, "socket: " + errno_text(errno));
  }
  int r = ::connect(c.fd_, found->ai_addr, found->ai_addrlen);
  // errno is saved first, because freeaddrinfo may change it.
  const int e = errno;
  ::freeaddrinfo(found);
  if (r != 0 && e != EINPROGRESS) return make_error(peer, errno_text(e));
  // EINPROGRESS is the normal answer of a non-blocking connect: writability marks the end of the
  // attempt, and SO_ERROR gives its result.
  if (r != 0) {
    const int w = wait_for(c.fd_, POLLOUT, Clock::now() + std::chrono::milliseconds(timeout_ms));
    if (w == 0) return make_error(peer, "connection timed out");
    int err = 0;
    socklen_t len = sizeof err;
    // If poll or getsockopt fails, errno becomes the reported error.
    if (w < 0 || ::getsockopt(c.fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return make_error(peer, errno_text(err));
  }
  int one = 1;
  // Frames are small and written whole: no delay for coalescing. Without
  // the option they still go out, a little later.
  static_cast<void>(::setsockopt(c.fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one));
  return c;
}

Status TcpConnection::send(std::string_view data, int timeout_ms) {
  if (fd_ < 0) return make_error(peer_, "not connected");
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return make_error(peer_, "send failed: " + errno_text(errno));
    const int w = wait_for(fd_, POLLOUT, deadline);
    // The deadline covers the whole send, not each part of it.
    if (w <= 0) return make_error(peer_, w == 0 ? "send timed out" : "send failed: " + errno_text(errno));
  }
  return Status::Ok();
}

Result<std::string> TcpConnection::read_some(std::size_t max, int timeout_ms) {
  if (fd_ < 0) return make_error(peer_, "not connected");
  // The buffer is sized for max and trimmed to what actually arrived.
  std::string out(max, '\0');
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const ssize_t n = ::recv(fd_, out.data(), max, 0);
    if (n > 0) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    // recv returning 0 means the peer shut down its side, which is reported as an error, not as a
    // timeout.
    if (n == 0) return make_error(peer_, "connection closed by the peer");
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return make_error(peer_, "receive failed: " + errno_text(errno));
    const int w = wait_for(fd_, POLLIN, deadline);
    if (w < 0) return make_error(peer_, "receive failed: " + errno_text(errno));
    // A timeout gives an empty string rather than an error; read_exact turns it into an error.
    if (w == 0) return std::string();
  }
}

Result<std::string> TcpConnection::read_exact(std::size_t n, int timeout_ms) {
  std::string out;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < n) {
    // Each part gets only the time still left; once that reaches 0, poll no longer waits.
    auto part = read_some(n - out.size(), ms_left(deadline));
    if (!part) return part.error();
    if (part->empty()) {
      return make_error(peer_, "timed out after " + std::to_string(out.size()) + " of " +
                                   std::to_string(n) + " bytes");
    }
    out += *part;
  }
  return out;
}

// ---- Listener ----

TcpListener::TcpListener(TcpListener&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), port_(o.port_) {}

TcpListener& TcpListener::operator=(TcpListener&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    port_ = o.port_;
  }
  return *this;
}

TcpListener::~TcpListener() { close(); }

void TcpListener::close() { close_fd(fd_); }

// address must be a dotted IPv4 address. Port 0 lets the system pick one, which getsockname then
// reads back into port_.
Result<TcpListener> TcpListener::listen(const std::string& address, int port) {
  const std::string where = address + ":" + std::to_string(port);
  TcpListener l;
  l.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (l.fd_ < 0) return make_error(where, "socket: " + errno_text(errno));
  int one = 1;
  // Without reuse a port just given up may refuse the bind; bind says so.
  static_cast<void>(::setsockopt(l.fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    return make_error(where, "not an IPv4 address");
  }
  // Up to 8 connections may wait in the backlog before accept takes them.
  if (::bind(l.fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l.fd_, 8) != 0) {
    return make_error(where, errno_text(errno));
  }
  socklen_t len = sizeof a;
  if (::getsockname(l.fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return make_error(where, errno_text(errno));
  }
  l.port_ = ntohs(a.sin_port);
  return l;
}

Result<TcpConnection> TcpListener::accept(int timeout_ms) {
  const std::string where = "127.0.0.1:" + std::to_string(port_);
  if (fd_ < 0) return make_error(where, "not listening");
  const int w = wait_for(fd_, POLLIN, Clock::now() + std::chrono::milliseconds(timeout_ms));
  if (w == 0) return make_error(where, "no connection in time");
  if (w < 0) return make_error(where, errno_text(errno));
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // The accepted descriptor is made non-blocking too, as TcpConnection's calls expect.
  const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return make_error(where, "accept: " + errno_text(errno));
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
  // The peer is labelled as "a.b.c.d:port" for its error messages.
  return TcpConnection::adopt(fd, std::string(buf) + ":" + std::to_string(ntohs(a.sin_port)));
}

}  // namespace velt::comm
