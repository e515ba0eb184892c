#pragma once
// A card terminal simulator on a loopback address of its own: the binary
// dialect on ports 5188, 5189 and 5191 and the text dialect on 8282. It
// records every frame, answers the state request with 17 bytes whose last
// is the state (after a payment 32, 9, 17, then 1: waiting for the card,
// authorising, take the card, ready) and the hellos with its identifier.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/result.h"

namespace velt::sym {

struct RamkaEft {
  int port = 0;
  std::string bajty;  // the whole frame as received
};

class SymulatorEft {
 public:
  struct Opcje {
    std::string adres = "127.0.0.1";
    bool krotka_odpowiedz = false;  // the state answer is cut short
    std::string tid = "T0004242";
  };
  explicit SymulatorEft(Opcje o);
  ~SymulatorEft();
  Status start();
  void stop();
  std::vector<RamkaEft> ramki() const;

 private:
  void petla();
  void obsluz(int fd, int port);
  Opcje o_;
  std::vector<std::pair<int, int>> gniazda_;  // listening fd, port
  std::thread watek_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<RamkaEft> ramki_;
  std::size_t stan_ = 3;  // index into the state steps; 3 = ready
};

}  // namespace velt::sym
