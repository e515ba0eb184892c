// velt_eft_sym: the card terminal simulator as a program.
//   velt_eft_sym [--address 127.0.0.N] [--short]
// serves the terminal's ports on that loopback address until interrupted and
// prints every frame it receives as hexadecimal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "sym/eft_sym.h"

namespace {
volatile std::sig_atomic_t koniec = 0;
void sygnal(int) { koniec = 1; }
}  // namespace

int main(int argc, char** argv) {
  velt::sym::SymulatorEft::Opcje o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address" && i + 1 < argc) {
      o.adres = argv[++i];
    } else if (a == "--short") {
      o.krotka_odpowiedz = true;
    } else {
      std::fprintf(stderr, "usage: %s [--address 127.0.0.N] [--short]\n", argv[0]);
      return 2;
    }
  }
  velt::sym::SymulatorEft s(o);
  if (velt::Status st = s.start(); !st) {
    std::fprintf(stderr, "%s\n", st.error().message().c_str());
    return 1;
  }
  std::printf("terminal: %s ports 5188 5189 5191 8282\n", o.adres.c_str());
  std::fflush(stdout);
  std::signal(SIGINT, sygnal);
  std::signal(SIGTERM, sygnal);
  std::size_t shown = 0;
  while (!koniec) {
    ::usleep(100000);
    const auto r = s.ramki();
    for (; shown < r.size(); ++shown) {
      std::printf("%d:", r[shown].port);
      for (unsigned char c : r[shown].bajty) std::printf(" %02X", c);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  s.stop();
  return 0;
}
