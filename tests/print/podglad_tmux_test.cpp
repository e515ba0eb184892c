// The preview of the real program in a tmux pane of 80 x 25: a text file
// shown from the document types' screen (F12 shows "FOLDER.TXT" for a type
// that names no text files of its own; a name put in by hand in upper
// case), its scrolling keys, Polish letters and box glyphs as the terminal
// shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/oracle.h"
#include "platform/xbase/dbf.h"

namespace velt::print {
namespace {

namespace fs = std::filesystem;

std::pair<std::string, int> run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {"", -1};
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = ::pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class PodgladTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    VELT_NEEDS_ORACLE(run("command -v tmux").second == 0, "tmux");
    if (!fs::exists(VELT_BINARY)) GTEST_SKIP() << "the program is not built";
    socket_ = "velt_podglad_" + std::to_string(::getpid());
    dir_ = fs::temp_directory_path() / socket_;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!socket_.empty()) run(tmux("kill-server"));
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void start() {
    std::ofstream(dir_ / "run.sh", std::ios::trunc) << "'" << VELT_BINARY << "' --data '" << dir_.string()
                                                    << "'\necho $? > exit.code\nsleep 30\n";
    fs::remove(dir_ / "exit.code");
    // A server just killed may still be going away.
    std::pair<std::string, int> r;
    for (int i = 0; i < 20; ++i) {
      r = run(tmux("new-session -d -s velt -x 80 -y 25 -c '" + dir_.string() + "' 'sh run.sh'"));
      if (r.second == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_EQ(r.second, 0) << r.first;
  }
  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string screen() const { return run(tmux("capture-pane -p -t velt")).first; }
  // Row r of the pane (0-based).
  std::string row(int r) const {
    std::istringstream in(screen());
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
      if (i == r) return line;
    return {};
  }
  void keys(const std::string& k) const { run(tmux("send-keys -t velt " + k)); }
  bool shows(const std::string& text) const { return shows_within(text, 20); }
  bool shows_within(const std::string& text, int seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool row_begins(int r, const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (row(r).starts_with(text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Enter on the operator list until the password field is open.
  bool haslo_otwarte() const {
    for (int i = 0; i < 6; ++i) {
      keys("Enter");
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
      while (std::chrono::steady_clock::now() < end) {
        const std::string s = screen();
        if (s.find("│   _") != std::string::npos && s.find("Ustal has") == std::string::npos) {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    return false;
  }

  std::string socket_;
  fs::path dir_;
};

TEST_F(PodgladTmux, ScrollingKeysPolishLettersAndBoxGlyphs) {
  // The first start makes the installation; the administrator logs in once.
  start();
  ASSERT_TRUE(shows("EDYCJA DANYCH O FIRMIE")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Nazwisko imie")) << screen();
  ASSERT_TRUE(haslo_otwarte()) << screen();
  keys("S Z E F 1 Enter");
  ASSERT_TRUE(shows("Powtorz jeszcze raz")) << screen();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  keys("S Z E F 1 Enter");
  ASSERT_TRUE(shows("Rd  Opis")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Parametryzacja systemu")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("CZY CHCESZ ZAKONCZYC PRACE ?")) << screen();
  keys("Enter");
  for (int i = 0; i < 200 && !fs::exists(dir_ / "exit.code"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run(tmux("kill-server"));

  // One document type in the month's dictionary (its index is rebuilt by
  // the next start), and the text file to show.
  fs::path slow;
  for (const auto& rok : fs::directory_iterator(dir_))
    if (rok.is_directory() && rok.path().filename().string().size() == 2)
      for (const auto& m : fs::directory_iterator(rok.path()))
        if (fs::exists(m.path() / "slow.dbf")) slow = m.path() / "slow.dbf";
  ASSERT_FALSE(slow.empty());
  {
    auto t = xbase::DbfFile::open(slow.string(), {.exclusive = true});
    ASSERT_TRUE(t);
    xbase::Record r = t->blank_record();
    for (const auto& [name, value] : {std::pair{"RD", "FV "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"},
                                      {"NB", "N"}, {"CUV", "U"}, {"NRD", "7"}, {"OPIS", "FAKTURA VAT"}})
      ASSERT_TRUE(r.put_str(name, value).ok()) << name;
    ASSERT_TRUE(t->append(r));
  }
  std::string text;
  for (int i = 1; i <= 60; ++i) {
    text += "\r\n" + std::string(i < 10 ? "  " : " ") + std::to_string(i) + " ";
    for (int k = 0; k < 12; ++k) text += "abcdefgh";
  }
  // CP852: the code page's letters, an overstruck line, box glyphs.
  text += "\r\nZa\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4\r\nZaz\b.o\b'l\b/c\b' \xDA\xC4\xC4\xBF \xB3x\xB3\r\n";
  std::ofstream(dir_ / "FOLDER.TXT", std::ios::binary) << text;

  start();
  ASSERT_TRUE(shows("EDYCJA DANYCH O FIRMIE")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Nazwisko imie")) << screen();
  ASSERT_TRUE(haslo_otwarte()) << screen();
  keys("S Z E F 1 Enter");
  ASSERT_TRUE(shows("Rd: FV")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Parametryzacja dowodow")) << screen();
  keys("Down Down Down Down Enter");
  ASSERT_TRUE(shows("F5-Dopisanie")) << screen();
  // The screen takes keys once its first drawing is done.
  bool otwarty = false;
  for (int i = 0; i < 5 && !otwarty; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys("F12");
    otwarty = shows_within("Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     Esc-Wyjscie", 3);
  }
  ASSERT_TRUE(otwarty) << screen();
  EXPECT_TRUE(row(24).starts_with("FOLDER.TXT")) << row(24);
  EXPECT_TRUE(row(1).starts_with("  1 abcdefgh")) << screen();

  keys("Down");
  EXPECT_TRUE(row_begins(0, "  1 abcdefgh")) << screen();
  keys("PageDown");
  EXPECT_TRUE(row_begins(0, " 25 abcdefgh")) << screen();
  keys("C-PageDown");
  EXPECT_TRUE(row_begins(22, "Zażółć gęślą jaźń")) << screen();
  EXPECT_TRUE(row_begins(23, "Zażółć ┌──┐ │x│")) << "the overstrikes as letters, the box glyphs: " << screen();
  keys("C-PageUp Right");
  EXPECT_TRUE(row_begins(1, "efgh")) << "8 columns on: " << screen();
  keys("Enter");
  EXPECT_TRUE(row_begins(1, "  1 abcdefgh")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("F5-Dopisanie")) << "Esc closes the preview: " << screen();
}

}  // namespace
}  // namespace velt::print
