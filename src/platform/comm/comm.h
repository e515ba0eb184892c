#pragma once
// Serial lines and TCP connections for the devices, with timeouts.
//
// Every call reports failure as a value (Status / Result) naming the device
// and the reason; nothing blocks without a time limit. Objects own their
// descriptor and close it on destruction; they may be moved, not copied.
// Not thread-safe: one object is used from one thread at a time.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt::comm {

// ---- Serial lines ----

struct SerialSettings {
  int baud = 9600;
  char parity = 'N';   // 'N' none, 'O' odd, 'E' even, 'M' mark
  int data_bits = 8;   // 5..8
  int stop_bits = 1;   // 1 or 2
  int between_bytes_ms = 15;  // a read ends when the line is quiet this long
  int frame_base_ms = 250;    // whole read or write: base + 1 ms per byte
};

// The device of "comN" (1..9): a setting given by the caller, else
// "/dev/ttyS" + (N - 1).
std::string serial_device_default(int port);

class SerialPort {
 public:
  SerialPort() = default;
  SerialPort(SerialPort&& o) noexcept;
  SerialPort& operator=(SerialPort&& o) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Opens the device exclusively (TIOCEXCL: a second open fails), in raw
  // mode with the given line settings.
  static Result<SerialPort> open(const std::string& device, const SerialSettings& s = {});

  bool is_open() const { return fd_ >= 0; }
  const std::string& device() const { return device_; }

  // Writes every byte within base + 1 ms per byte.
  Status write(std::string_view data);
  // Up to `max` bytes: waits for the first one within base + 1 ms per byte
  // asked (or `first_byte_ms` when given), then reads on until `max` bytes
  // or the line is quiet between bytes. An empty text means nothing came in
  // time.
  Result<std::string> read(std::size_t max, int first_byte_ms = -1);
  // Bytes waiting in the input buffer.
  Result<std::size_t> waiting() const;
  // Discards what came in and was not read (answers left from earlier
  // commands). What was written is never discarded: on a line opened again
  // the output still queued is the end of frames already sent.
  Status discard_input();
  void close();

 private:
  int fd_ = -1;
  std::string device_;
  SerialSettings s_;
};

// ---- TCP ----

class TcpConnection {
 public:
  TcpConnection() = default;
  TcpConnection(TcpConnection&& o) noexcept;
  TcpConnection& operator=(TcpConnection&& o) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  // Connects to a numeric IPv4 address or a host name within the time.
  static Result<TcpConnection> connect(const std::string& host, int port, int timeout_ms = 3000);
  // Takes over an accepted socket (the listener's side).
  static TcpConnection adopt(int fd, std::string peer);

  bool is_open() const { return fd_ >= 0; }
  const std::string& peer() const { return peer_; }
  int fd() const { return fd_; }

  // Sends every byte (looping over partial sends) within the time.
  Status send(std::string_view data, int timeout_ms = 3000);
  // What arrives within the time, up to `max` bytes; empty when nothing came
  // and the peer is still there; an error when the peer closed or failed.
  Result<std::string> read_some(std::size_t max, int timeout_ms);
  // Exactly `n` bytes, however the peer splits them, within the time.
  Result<std::string> read_exact(std::size_t n, int timeout_ms);
  void close();

 private:
  int fd_ = -1;
  std::string peer_;
};

// A listening socket on a loopback or given address (port 0: any free one).
class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(TcpListener&& o) noexcept;
  TcpListener& operator=(TcpListener&& o) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  static Result<TcpListener> listen(const std::string& address = "127.0.0.1", int port = 0);
  int port() const { return port_; }
  int fd() const { return fd_; }
  // The next connection within the time; an error on timeout.
  Result<TcpConnection> accept(int timeout_ms);
  void close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace velt::comm
