/*
 * Simulates a payment terminal on four fixed TCP ports at the configured address. start binds and
 * listens on each port, and one loop thread accepts connections and serves them one at a time.
 * obsluz reads one frame, records it with its port under mu_, writes a fixed reply for certain
 * commands, then waits briefly before the loop closes the connection. stan_ is the only state
 * carried between connections: it picks the status byte sent on port 5189 and is reset by a
 * matching frame on port 5188.
 */
#include "sym/eft_sym.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace velt::sym {

namespace {

// Status bytes given out in turn on port 5189; after the last one, that one repeats.
constexpr int kStany[] = {32, 9, 17, 1};

// Reads exactly n bytes within a second; false when the peer stopped.
bool czytaj(int fd, std::string& out, std::size_t n) {
  // n is the total size wanted in out, not an increment, and each read is capped so nothing past n
  // is consumed; each wait for data lasts up to a second.
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
    char b[1024];
    const ssize_t r = ::read(fd, b, std::min(sizeof b, n - out.size()));
    if (r <= 0) return false;
    out.append(b, static_cast<std::size_t>(r));
  }
  return true;
}

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian: the bytes 05 00 00 00 at offset at give 5.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace

SymulatorEft::SymulatorEft(Opcje o) : o_(std::move(o)) {}
SymulatorEft::~SymulatorEft() { stop(); }

Status SymulatorEft::start() {
  // If any bind fails, that socket is closed and start returns; sockets already listening stay in
  // gniazda_ for stop to close.
  for (int port : {5188, 5189, 5191, 8282}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, o_.adres.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      return make_error(o_.adres + ":" + std::to_string(port), why);
    }
    gniazda_.push_back({fd, port});
  }
  watek_ = std::thread([this] { petla(); });
  return Status::Ok();
}

void SymulatorEft::stop() {
  stop_ = true;
  if (watek_.joinable()) watek_.join();
  for (auto& [fd, port] : gniazda_) ::close(fd);
  gniazda_.clear();
}

std::vector<RamkaEft> SymulatorEft::ramki() const {
  std::lock_guard l(mu_);
  return ramki_;
}

void SymulatorEft::petla() {
  while (!stop_) {
    std::vector<pollfd> p;
    for (auto& [fd, port] : gniazda_) p.push_back({fd, POLLIN, 0});
    if (::poll(p.data(), p.size(), 20) <= 0) continue;
    // Connections are served inline, so a slow client holds up all four ports for up to about a
    // second per wait.
    for (std::size_t i = 0; i < p.size(); ++i) {
      if ((p[i].revents & POLLIN) == 0) continue;
      const int c = ::accept4(gniazda_[i].first, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      obsluz(c, gniazda_[i].second);
      ::close(c);
    }
  }
}

void SymulatorEft::obsluz(int fd, int port) {
  std::string f;
  if (port == 8282) {
    // Port 8282 frames have a two-byte head whose second byte is the length of the rest. The
    // others have an eight-byte head starting with a 32-bit little-endian length, so a length of 5
    // makes a 13-byte frame.
    if (!czytaj(fd, f, 2) || !czytaj(fd, f, 2 + static_cast<unsigned char>(f[1]))) return;
  } else {
    if (!czytaj(fd, f, 8) || !czytaj(fd, f, 8 + le32(f, 0))) return;
  }
  std::string odpowiedz;
  {
    std::lock_guard l(mu_);
    ramki_.push_back({port, f});
    if (port == 5188 && f.size() > 7 && f[7] == 0x02) stan_ = 0;
    // The eight-byte head already read guarantees that f[7] exists on this port.
    if (port == 5189 && f[7] == 0x1C) {
      odpowiedz.assign(17, '\0');
      odpowiedz[16] = static_cast<char>(kStany[stan_]);
      // stan_ climbs to 3 and stays there; the short-reply option cuts the reply to 9 bytes, which
      // drops the status byte at index 16.
      if (stan_ < 3) ++stan_;
      if (o_.krotka_odpowiedz) odpowiedz.resize(9);
    }
    if (port == 8282 && f.find("|2841") != std::string::npos) {
      odpowiedz = std::string(19, '0') + o_.tid + "|";
    }
  }
  if (!odpowiedz.empty() && ::write(fd, odpowiedz.data(), odpowiedz.size()) < 0) return;
  // The command's connection stays until the program closes it.
  char b[16];
  pollfd p{fd, POLLIN, 0};
  // Waits up to a second for the peer's next bytes or its close, reading at most 16 bytes, before
  // the loop closes the socket.
  if (::poll(&p, 1, 1000) > 0) static_cast<void>(::read(fd, b, sizeof b));
}

}  // namespace velt::sym
