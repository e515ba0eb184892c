// Serial lines over real pseudo-terminals, TCP over loopback.
#include "platform/comm/comm.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace velt::comm {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal pair: the test plays the device on the master side.
struct Pty {
  int master = -1, slave = -1;
  std::string name;
  Pty() {
    char buf[128] = {};
    EXPECT_EQ(::openpty(&master, &slave, buf, nullptr, nullptr), 0);
    name = buf;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  std::string read_master(std::size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      char b[256];
      const ssize_t r = ::read(master, b, std::min(sizeof b, n - out.size()));
      if (r <= 0) break;
      out.append(b, static_cast<std::size_t>(r));
    }
    return out;
  }
  void write_master(std::string_view s) {
    ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
};

TEST(Serial, OpensRawExclusiveAndMovesBytesBothWays) {
  Pty pty;
  // A wide byte gap: a loaded machine must not split the answer.
  auto port = SerialPort::open(pty.name, {.between_bytes_ms = 300});
  ASSERT_TRUE(port.ok()) << port.error().message();
  // Raw 9600 8N1: bytes pass unchanged, CR is not turned into LF.
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(t.c_iflag & ICRNL, 0u);

  const std::string frame = "\x1bP0#r9E\x1b\\\r\x02\x03\xff";
  ASSERT_TRUE(port->write(frame).ok());
  EXPECT_EQ(pty.read_master(frame.size()), frame);

  // The device answers in two pieces closer together than the byte gap.
  std::thread dev([&] {
    pty.write_master("AB");
    std::this_thread::sleep_for(5ms);
    pty.write_master("\rCD");
  });
  std::this_thread::sleep_for(2ms);
  auto got = port->read(5);
  dev.join();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "AB\rCD");

  // A second open of the held line is refused.
  auto again = SerialPort::open(pty.name);
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().message().find(pty.name), std::string::npos);
  // Closed, the line can be opened again while the device keeps its end.
  port->close();
  EXPECT_TRUE(SerialPort::open(pty.name).ok());
}

TEST(Serial, SilenceGivesEmptyReadAndAClosedPortFails) {
  Pty pty;
  auto port = SerialPort::open(pty.name, {.frame_base_ms = 50});
  ASSERT_TRUE(port.ok());
  const auto t0 = std::chrono::steady_clock::now();
  auto got = port->read(1);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 40ms);
  auto w = port->waiting();
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(*w, 0u);

  port->close();
  EXPECT_FALSE(port->write("x").ok());
  EXPECT_FALSE(port->read(1).ok());
  EXPECT_FALSE(port->discard_input().ok());
}

TEST(Serial, OpeningAgainKeepsWhatWasWrittenAndDropsStaleAnswers) {
  Pty pty;
  // Every device operation opens the line afresh and purges it. Frames of
  // the operation before may still be on their way to the device then:
  // none of their bytes may be lost.
  std::string sent;
  for (int i = 0; i < 200; ++i) {
    auto port = SerialPort::open(pty.name);
    ASSERT_TRUE(port.ok()) << port.error().message();
    const std::string frame = "F" + std::to_string(i) + ";";
    ASSERT_TRUE(port->write(frame).ok());
    sent += frame;
    port->close();
    auto again = SerialPort::open(pty.name);
    ASSERT_TRUE(again.ok()) << again.error().message();
    ASSERT_TRUE(again->discard_input().ok());
  }
  EXPECT_EQ(pty.read_master(sent.size()), sent);

  // An answer nobody read is gone after the purge.
  auto port = SerialPort::open(pty.name);
  ASSERT_TRUE(port.ok());
  const auto waiting = [&] {
    auto w = port->waiting();
    return w.ok() ? *w : 99;
  };
  pty.write_master("S");
  for (int i = 0; i < 200 && waiting() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(waiting(), 1u);
  ASSERT_TRUE(port->discard_input().ok());
  EXPECT_EQ(waiting(), 0u);
}

TEST(Serial, BadDeviceAndSettingsAreRefusedWithTheirReason) {
  struct Case {
    std::string device;
    SerialSettings s;
    std::string reason;
  };
  Pty pty;
  const Case cases[] = {
      {"/nonexistent/ttyS9", {}, "cannot open"},
      {pty.name, {.baud = 1234}, "baud"},
      {pty.name, {.parity = 'X'}, "parity"},
      {pty.name, {.data_bits = 9}, "data bits"},
  };
  for (const Case& c : cases) {
    auto port = SerialPort::open(c.device, c.s);
    ASSERT_FALSE(port.ok()) << c.device;
    EXPECT_NE(port.error().message().find(c.reason), std::string::npos) << port.error().message();
    EXPECT_NE(port.error().message().find(c.device), std::string::npos);
  }
}

TEST(Tcp, FramesSplitOrMergedAcrossReadsAreReassembled) {
  auto l = TcpListener::listen();
  ASSERT_TRUE(l.ok()) << l.error().message();
  std::thread peer([&] {
    auto c = l->accept(2000);
    ASSERT_TRUE(c.ok());
    // One frame in three pieces, then two frames in one send.
    ASSERT_TRUE(c->send(std::string_view("\x00\x09|28", 5)).ok());
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(c->send("811").ok());
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(c->send("11|FIRSTSECOND").ok());
    auto echo = c->read_exact(4, 2000);
    ASSERT_TRUE(echo.ok());
    EXPECT_EQ(*echo, "ping");
  });
  auto c = TcpConnection::connect("127.0.0.1", l->port(), 2000);
  ASSERT_TRUE(c.ok()) << c.error().message();
  auto a = c->read_exact(11, 2000);
  ASSERT_TRUE(a.ok()) << a.error().message();
  EXPECT_EQ(*a, std::string("\x00\x09|2881111|", 11));
  auto b = c->read_exact(5, 2000);
  auto d = c->read_exact(6, 2000);
  ASSERT_TRUE(b.ok() && d.ok());
  EXPECT_EQ(*b, "FIRST");
  EXPECT_EQ(*d, "SECOND");
  ASSERT_TRUE(c->send("ping").ok());
  peer.join();
  // The peer has gone: reading says so instead of waiting.
  auto gone = c->read_some(1, 2000);
  EXPECT_FALSE(gone.ok());
}

TEST(Tcp, FailuresAreValues) {
  // A port nobody listens on.
  int closed_port = 0;
  {
    auto l = TcpListener::listen();
    ASSERT_TRUE(l.ok());
    closed_port = l->port();
  }
  auto refused = TcpConnection::connect("127.0.0.1", closed_port, 1000);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message().find(std::to_string(closed_port)), std::string::npos);
  EXPECT_FALSE(TcpConnection::connect("", 80).ok());
  EXPECT_FALSE(TcpConnection::connect("127.0.0.1", 70000).ok());

  // A silent peer: the exact read times out with what it has.
  auto l = TcpListener::listen();
  ASSERT_TRUE(l.ok());
  auto c = TcpConnection::connect("127.0.0.1", l->port(), 1000);
  ASSERT_TRUE(c.ok());
  auto s = l->accept(1000);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s->send("ab").ok());
  auto r = c->read_exact(17, 100);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().reason.find("2 of 17"), std::string::npos) << r.error().reason;
  EXPECT_FALSE(l->accept(50).ok());
  TcpConnection none;
  EXPECT_FALSE(none.send("x").ok());
}

}  // namespace
}  // namespace velt::comm
