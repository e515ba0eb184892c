// Runs the real program in a tmux pane: the toolkit's screen, keys sent as
// a terminal sends them, and a clean end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Output and exit status of a shell command.
std::pair<std::string, int> run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {"", -1};
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = ::pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class DemoScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").second != 0) GTEST_SKIP() << "tmux is not installed";
    socket_ = "velt_e2e_" + std::to_string(::getpid());
    dir_ = fs::temp_directory_path() / socket_;
    fs::create_directories(dir_);
    std::ofstream(dir_ / "faktura.txt") << "x";
  }
  void TearDown() override {
    if (!socket_.empty()) run(tmux("kill-server"));
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string screen() const { return run(tmux("capture-pane -p -t velt")).first; }
  void keys(const std::string& k) const { run(tmux("send-keys -t velt " + k)); }
  bool alive() const { return run(tmux("has-session -t velt")).second == 0; }

  // Polls the pane for up to 5 seconds until `pred` holds on its text.
  template <class Pred>
  bool wait_for(Pred pred) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (pred(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool shows(const std::string& text) const {
    return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  bool hides(const std::string& text) const {
    return wait_for([&](const std::string& s) { return s.find(text) == std::string::npos; });
  }

  std::string socket_;
  fs::path dir_;
};

TEST_F(DemoScreen, MenuMessageCalculatorFilePickerAndEnd) {
  const std::string cmd = std::string(VELT_BINARY) + " --data " + dir_.string();
  ASSERT_EQ(run(tmux("new-session -d -s velt -x 80 -y 25 '" + cmd + "'")).second, 0);

  ASSERT_TRUE(shows("PRZYBORNIK")) << screen();
  const std::string s = screen();
  EXPECT_NE(s.find("│▀▀▀▀"), std::string::npos) << s;  // the menu box
  EXPECT_NE(s.find("└──"), std::string::npos) << s;

  keys("Enter");  // the first item: a message waiting for a key
  ASSERT_TRUE(shows("To jest komunikat")) << screen();
  EXPECT_NE(screen().find("╔═══"), std::string::npos);
  keys("Space");
  ASSERT_TRUE(hides("To jest komunikat")) << screen();

  keys("M-k");  // Alt-K, as ESC k
  ASSERT_TRUE(shows("KALKULATOR")) << screen();
  keys("1 2 '*' 3 =");
  ASSERT_TRUE(shows("-------------------")) << screen();
  EXPECT_TRUE(shows("                 36")) << screen();
  keys("Escape");
  ASSERT_TRUE(hides("KALKULATOR")) << screen();

  keys("Down Down Down Down Enter");  // the file picker on the data directory
  ASSERT_TRUE(shows("faktura.txt")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("Wybrano plik faktura.txt")) << screen();
  keys("Space");
  ASSERT_TRUE(hides("Wybrano plik")) << screen();

  keys("Escape");  // Esc in the menu ends the program
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (alive() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(alive()) << "the program should have ended";
}

}  // namespace
