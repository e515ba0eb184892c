// velt_df_sym: the fiscal printer simulator as a program, for trying the
// program by hand or under tmux.
//   velt_df_sym [--journal FILE] [--port N] [--link PATH] [--reject TEXT]
// prints the pseudo-terminal and the TCP port it serves, then runs until
// interrupted.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sym/df_sym.h"

namespace {
volatile std::sig_atomic_t koniec = 0;
void sygnal(int) { koniec = 1; }
}  // namespace

int main(int argc, char** argv) {
  velt::sym::SymulatorDF::Opcje o;
  std::string link;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--journal") o.dziennik = argv[i + 1];
    else if (a == "--port") o.port = std::atoi(argv[i + 1]);
    else if (a == "--link") link = argv[i + 1];
    else if (a == "--reject") o.odrzuc = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: %s [--journal FILE] [--port N] [--link PATH] [--reject TEXT]\n", argv[0]);
      return 2;
    }
  }
  velt::sym::SymulatorDF s(o);
  if (velt::Status st = s.start(); !st) {
    std::fprintf(stderr, "%s\n", st.error().message().c_str());
    return 1;
  }
  if (!link.empty()) {
    std::error_code ec;
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(s.pty(), link, ec);
    if (ec) std::fprintf(stderr, "%s: %s\n", link.c_str(), ec.message().c_str());
  }
  std::printf("pty: %s\ntcp: 127.0.0.1:%d\n", s.pty().c_str(), s.port());
  std::fflush(stdout);
  std::signal(SIGINT, sygnal);
  std::signal(SIGTERM, sygnal);
  while (!koniec) ::usleep(100000);
  s.stop();
  return 0;
}
