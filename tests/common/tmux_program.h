#pragma once
// The real program in a tmux pane of 80 x 25 on a data directory of its own:
// starting it, sending keys, reading the pane and waiting for a text to come
// up or go. Shared by the tests that drive the program as a user does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "common/oracle.h"

namespace velt::testing {

// Output (stderr joined) and exit status of a shell command.
inline std::pair<std::string, int> run_command(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {"", -1};
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = ::pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TmuxProgram : public ::testing::Test {
 protected:
  // `name` starts the tmux socket's and the data directory's names.
  explicit TmuxProgram(std::string name) : name_(std::move(name)) {}

  void SetUp() override {
    VELT_NEEDS_ORACLE(run_command("command -v tmux").second == 0, "tmux");
    if (!std::filesystem::exists(VELT_BINARY)) GTEST_SKIP() << "the program is not built";
    socket_ = name_ + std::to_string(::getpid());
    dir_ = std::filesystem::temp_directory_path() / socket_;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // Starts the program in the pane; its exit code is written to "exit.code"
  // and the shell's process id to "velt.pid" in the data directory.
  void start() {
    std::ofstream(dir_ / "run.sh", std::ios::trunc) << "echo $$ > velt.pid\n"
                                                    << "'" << VELT_BINARY << "' --data '" << dir_.string() << "'\n"
                                                    << "echo $? > exit.code\n"
                                                    << "sleep 30\n";
    std::filesystem::remove(dir_ / "exit.code");
    // A server just killed may still be going away.
    std::pair<std::string, int> r;
    for (int i = 0; i < 20; ++i) {
      r = run_command(tmux("new-session -d -s velt -x 80 -y 25 -c '" + dir_.string() + "' 'sh run.sh'"));
      if (r.second == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_EQ(r.second, 0) << r.first;
  }
  // Ends the tmux server and the program in it.
  void stop() {
    if (!socket_.empty()) run_command(tmux("kill-server"));
  }

  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string screen() const { return run_command(tmux("capture-pane -p -t velt")).first; }
  // Row r of the pane (0-based).
  std::string row(int r) const {
    std::istringstream in(screen());
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
      if (i == r) return line;
    return {};
  }
  void keys(const std::string& k) const { run_command(tmux("send-keys -t velt " + k)); }

  // Polls every 100 ms for up to `seconds` until `done` holds.
  bool until(const std::function<bool()>& done, int seconds = 20) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool shows(const std::string& text, int seconds = 20) const {
    return until([&] { return screen().find(text) != std::string::npos; }, seconds);
  }
  // Whether `text` comes up within a few seconds.
  bool soon(const std::string& text) const { return shows(text, 3); }
  bool hides(const std::string& text) const {
    return until([&] { return screen().find(text) == std::string::npos; });
  }
  bool row_begins(int r, const std::string& text) const {
    return until([&] { return row(r).starts_with(text); }, 10);
  }
  // The exit code once the program has ended, -1 after 20 seconds.
  int exit_code() const {
    int code = -1;
    until([&] {
      const std::string s = read_bytes(dir_ / "exit.code");
      if (s.empty() || s.back() != '\n') return false;
      code = std::stoi(s);
      return true;
    });
    return code;
  }
  // Enter on the operator list until the password field is open and the
  // message before it has gone (the list takes keys only once the start's
  // work is done).
  bool password_open() const {
    for (int i = 0; i < 6; ++i) {
      keys("Enter");
      const bool open = until(
          [&] {
            const std::string s = screen();
            return s.find("│   _") != std::string::npos && s.find("Ustal has") == std::string::npos;
          },
          4);
      if (open) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
      }
    }
    return false;
  }

  // The operator's login once the start has come to the operator list: the
  // company screen a nameless company shows first is left with Esc, the
  // password field opened and `password` typed with Enter.
  void login(const std::string& password = "SZEF1") {
    ASSERT_TRUE(until([&] {
      const std::string s = screen();
      return s.find("EDYCJA DANYCH O FIRMIE") != std::string::npos ||
             s.find("Nazwisko imie") != std::string::npos;
    })) << screen();
    if (screen().find("EDYCJA DANYCH O FIRMIE") != std::string::npos) keys("Escape");
    ASSERT_TRUE(shows("Nazwisko imie")) << screen();
    ASSERT_TRUE(password_open()) << screen();
    keys(typed(password));
  }
  // The first start of a fresh installation: the administrator sets
  // `password` (typed twice), leaves the type picker and the menu, and the
  // program ends with code 0; the pane is closed.
  void first_start(const std::string& password = "SZEF1") {
    start();
    ASSERT_NO_FATAL_FAILURE(login(password));
    ASSERT_TRUE(shows("Powtorz jeszcze raz")) << screen();
    // The repeat field drops keys typed before it is ready.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    keys(typed(password));
    ASSERT_TRUE(shows("Rd  Opis")) << screen();
    keys("Escape");
    ASSERT_TRUE(shows("Parametryzacja systemu")) << screen();
    keys("Escape");
    ASSERT_TRUE(shows("CZY CHCESZ ZAKONCZYC PRACE ?")) << screen();
    keys("Enter");
    ASSERT_EQ(exit_code(), 0);
    stop();
  }
  // The month folder the first start made (the one holding "slow.dbf"),
  // empty when there is none.
  std::filesystem::path month_dir() const {
    for (const auto& rok : std::filesystem::directory_iterator(dir_))
      if (rok.is_directory() && rok.path().filename().string().size() == 2)
        for (const auto& m : std::filesystem::directory_iterator(rok.path()))
          if (std::filesystem::exists(m.path() / "slow.dbf")) return m.path();
    return {};
  }
  // A word as tmux keys, one key a character, then Enter.
  static std::string typed(const std::string& word) {
    std::string k;
    for (char c : word) k += std::string(1, c) + " ";
    return k + "Enter";
  }

  std::string name_;
  std::string socket_;
  std::filesystem::path dir_;
};

}  // namespace velt::testing
