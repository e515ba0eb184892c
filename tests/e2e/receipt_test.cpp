// The real program in a tmux pane with the fiscal printer simulator
// listening: an operator whose printer setting is "DF_IP" logs in (the
// fiscal menu opens by itself and is left), sells a receipt document (the
// fiscal menu opened once more from its lines with Alt-Q), and
// the receipt is found in the simulator's journal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "common/oracle.h"
#include "sym/df_sym.h"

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

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Receipt : public ::testing::Test {
 protected:
  void SetUp() override {
    VELT_NEEDS_ORACLE(run("command -v tmux").second == 0, "tmux");
    VELT_NEEDS_ORACLE(run("/usr/bin/python3 -c 'import dbf'").second == 0, "python3-dbf");
    socket_ = "velt_df_" + std::to_string(::getpid());
    dir_ = fs::temp_directory_path() / socket_;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!socket_.empty()) run(tmux("kill-server"));
    if (sim_) sim_->stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void start() {
    fs::remove(dir_ / "exit.code");
    std::ofstream(dir_ / "run.sh", std::ios::trunc) << "'" << VELT_BINARY << "' --data '" << dir_.string()
                                                    << "'\necho $? > exit.code\nsleep 30\n";
    ASSERT_EQ(run(tmux("new-session -d -s velt -x 80 -y 25 -c '" + dir_.string() + "' 'sh run.sh'")).second, 0);
  }
  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  std::string screen() const { return run(tmux("capture-pane -p -t velt")).first; }
  void keys(const std::string& k) const { run(tmux("send-keys -t velt " + k)); }

  bool until(const std::function<bool()>& done) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool shows(const std::string& text) const {
    return until([&] { return screen().find(text) != std::string::npos; });
  }
  // Whether `text` comes up within a few seconds.
  bool soon(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool hides(const std::string& text) const {
    return until([&] { return screen().find(text) == std::string::npos; });
  }
  int exit_code() const {
    int code = -1;
    until([&] {
      const std::string s = read(dir_ / "exit.code");
      if (s.empty() || s.back() != '\n') return false;
      code = std::stoi(s);
      return true;
    });
    return code;
  }
  // Enter on the operator list until the password field is open (the list
  // takes keys only once the start's work is done).
  bool password_open() const {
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
  std::unique_ptr<velt::sym::SymulatorDF> sim_;
};

TEST_F(Receipt, OperatorWithAFiscalPrinterSellsAReceiptDocument) {
  // The first start makes the administrator and the month's tables.
  start();
  ASSERT_TRUE(shows("EDYCJA DANYCH O FIRMIE")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Nazwisko imie")) << screen();
  ASSERT_TRUE(password_open()) << screen();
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
  ASSERT_EQ(exit_code(), 0);
  run(tmux("kill-server"));

  // The receipt type, a card and the retail buyer, written by another xBase
  // tool; the administrator's printer setting made "DF_IP".
  fs::path okres;
  for (const auto& rok : fs::directory_iterator(dir_))
    if (rok.is_directory() && rok.path().filename().string().size() == 2)
      for (const auto& m : fs::directory_iterator(rok.path()))
        if (fs::exists(m.path() / "slow.dbf")) okres = m.path();
  ASSERT_FALSE(okres.empty());
  std::ofstream(dir_ / "fill.py")
      << "import dbf\n"
         "def add(name, rec):\n"
         "    t = dbf.Table(name)\n"
         "    t.open(mode=dbf.READ_WRITE)\n"
         "    t.append({k.lower(): v for k, v in rec.items() if k.lower() in t.field_names})\n"
         "    t.close()\n"
         "add('slow.dbf', dict(RD='SD ', R_P='R', S_Z='S', KTO='O', NB='B', CUV='U', NRD=0, OPIS='PARAGON'))\n"
         "add('as.dbf', dict(MAG='1', INDEKS='A1', NAZWA='TOWAR A', JM='SZT', PODATEK0='23', ILOSC=10, "
         "CENA=10, CENA0=6))\n"
         "add('zo.dbf', dict(ODB='SD', NODB='SPRZEDAZ DETALICZNA'))\n"
         "t = dbf.Table('" << (dir_ / "prawa.dbf").string() << "')\n"
         "t.open(mode=dbf.READ_WRITE)\n"
         "for r in t:\n"
         "    with r:\n"
         "        r.drukarka = 'DF_IP'\n"
         "t.close()\n";
  ASSERT_EQ(run("cd '" + okres.string() + "' && /usr/bin/python3 '" + (dir_ / "fill.py").string() + "'").second, 0);

  // The printer: the simulator on a loopback port named in vat.ini.
  sim_ = std::make_unique<velt::sym::SymulatorDF>(
      velt::sym::SymulatorDF::Opcje{.dziennik = (dir_ / "dziennik.jsonl").string(), .odrzuc = {}, .pty = false, .tcp = true, .port = 0});
  ASSERT_TRUE(sim_->start().ok());
  std::ofstream(dir_ / "vat.ini") << "[System]\r\nDF_IpAddr=127.0.0.1\r\nDF_IpPort=" << sim_->port() << "\r\n";

  start();
  ASSERT_TRUE(shows("EDYCJA DANYCH O FIRMIE")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Nazwisko imie")) << screen();
  ASSERT_TRUE(password_open()) << screen();
  keys("S Z E F 1 Enter");
  // The fiscal menu opens by itself on its clock item: the printer's clock
  // is left as it is, the register number kept, the menu left.
  ASSERT_TRUE(shows("Port 127.0.0.1:" + std::to_string(sim_->port()))) << screen();
  ASSERT_TRUE(shows("Ustawic: ")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("Nr kasy fiskalnej:")) << screen();
  keys("Enter");
  ASSERT_TRUE(hides("Nr kasy fiskalnej:")) << screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  keys("Escape");

  // The receipt document: header accepted (the retail buyer given where
  // the header asks one), 3 x A1.
  ASSERT_TRUE(shows("Rd: SD  │ Nr:       1")) << screen();
  // A cash receipt goes straight to its lines when quick receipts are on.
  keys("Enter");
  if (!soon("F4-Edycja nag"))
    for (int i = 0; i < 4; ++i) keys("Enter");
  if (!soon("F4-Edycja nag")) {
    // A two-letter code opens the partner picker on its card.
    keys("S D Enter");
    ASSERT_TRUE(shows("Enter - wybor")) << screen();
    keys("Enter");
    ASSERT_TRUE(shows("Nazwa kontrahenta           : SPRZEDAZ DETALICZNA")) << screen();
    keys("PgDn");
    ASSERT_TRUE(hides("Kod pocztowy, miejscowosc")) << screen();
    keys("PgDn");
    ASSERT_TRUE(shows("F4-Edycja nag")) << screen();
  }
  keys("A 1 Enter");
  ASSERT_TRUE(shows("TOWAR A")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("JM: SZT")) << screen();
  keys("3 Enter");
  keys("Enter");
  ASSERT_TRUE(shows("30.00")) << screen();
  keys("Escape");
  // Alt-Q on the lines opens the fiscal menu over them; Esc goes back.
  ASSERT_TRUE(shows("F5-DRUK")) << screen();
  keys("M-q");
  ASSERT_TRUE(shows("Ustawienie zegara w DF")) << screen();
  keys("Escape");
  ASSERT_TRUE(hides("Ustawienie zegara w DF")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("CZY SKONCZY")) << screen();
  keys("T");
  ASSERT_TRUE(shows("CZY ZAKSIEGOWAC dowod ?")) << screen();
  keys("T");
  // Saved: the next document is proposed.
  ASSERT_TRUE(shows("Rd: SD  │ Nr:       2")) << screen();

  // The simulator registered the receipt: one line of 3 x 10.00, closed.
  ASSERT_TRUE(until([&] { return !sim_->paragony().empty(); }));
  const auto p = sim_->paragony();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].stan, "zamkniety");
  EXPECT_EQ(p[0].lacze, "tcp");
  EXPECT_NE(p[0].naglowek.find("SD        1-1"), std::string::npos) << p[0].naglowek;
  ASSERT_EQ(p[0].pozycje.size(), 1u);
  EXPECT_EQ(p[0].pozycje[0].nazwa.substr(0, 7), "TOWAR A");
  EXPECT_DOUBLE_EQ(p[0].pozycje[0].ilosc, 3);
  EXPECT_DOUBLE_EQ(p[0].suma, 30.00);
  EXPECT_TRUE(sim_->bledy().empty()) << sim_->bledy().front();
  // And its journal holds it as one line.
  const std::string dziennik = read(dir_ / "dziennik.jsonl");
  EXPECT_NE(dziennik.find("\"suma\":30.00"), std::string::npos) << dziennik;
  EXPECT_NE(dziennik.find("\"stan\":\"zamkniety\""), std::string::npos) << dziennik;
}

}  // namespace
