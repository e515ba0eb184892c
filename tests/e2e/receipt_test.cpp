// The real program in a tmux pane with the fiscal printer simulator
// listening: an operator whose printer setting is "DF_IP" logs in (the
// fiscal menu opens by itself and is left), sells a receipt document (the
// fiscal menu opened once more from its lines with Alt-Q), and
// the receipt is found in the simulator's journal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/tmux_program.h"
#include "sym/df_sym.h"

namespace {

namespace fs = std::filesystem;
using velt::testing::read_bytes;
using velt::testing::run_command;

class Receipt : public velt::testing::TmuxProgram {
 protected:
  Receipt() : TmuxProgram("velt_df_") {}
  void SetUp() override {
    TmuxProgram::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    VELT_NEEDS_ORACLE(run_command("/usr/bin/python3 -c 'import dbf'").second == 0, "python3-dbf");
  }
  void TearDown() override {
    stop();
    if (sim_) sim_->stop();
    TmuxProgram::TearDown();
  }

  std::unique_ptr<velt::sym::SymulatorDF> sim_;
};

TEST_F(Receipt, OperatorWithAFiscalPrinterSellsAReceiptDocument) {
  // The first start makes the administrator and the month's tables.
  ASSERT_NO_FATAL_FAILURE(first_start());

  // The receipt type, a card and the retail buyer, written by another xBase
  // tool; the administrator's printer setting made "DF_IP".
  const fs::path okres = month_dir();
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
  ASSERT_EQ(run_command("cd '" + okres.string() + "' && /usr/bin/python3 '" + (dir_ / "fill.py").string() + "'").second, 0);

  // The printer: the simulator on a loopback port named in vat.ini.
  sim_ = std::make_unique<velt::sym::SymulatorDF>(
      velt::sym::SymulatorDF::Opcje{.dziennik = (dir_ / "dziennik.jsonl").string(), .odrzuc = {}, .pty = false, .tcp = true, .port = 0});
  ASSERT_TRUE(sim_->start().ok());
  std::ofstream(dir_ / "vat.ini") << "[System]\r\nDF_IpAddr=127.0.0.1\r\nDF_IpPort=" << sim_->port() << "\r\n";

  start();
  ASSERT_NO_FATAL_FAILURE(login());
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
  const std::string dziennik = read_bytes(dir_ / "dziennik.jsonl");
  EXPECT_NE(dziennik.find("\"suma\":30.00"), std::string::npos) << dziennik;
  EXPECT_NE(dziennik.find("\"stan\":\"zamkniety\""), std::string::npos) << dziennik;
}

}  // namespace
