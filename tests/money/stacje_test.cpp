// Real workstations (processes) on one data directory: cash documents saved
// at the same moment, and a workstation killed while it saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "money_fixture.h"
#include "registers/numbering.h"
#include "trade/ksiegowanie.h"

namespace velt::money::testing {
namespace {

// A console for child processes: real time, no keys.
class ZegarBackend final : public console::Backend {
 public:
  void present(const console::ScreenBuffer&, const console::CursorState&) override {}
  std::optional<int> read_key(console::Duration timeout) override {
    clock_.sleep(timeout < console::Duration::zero() ? console::seconds(1) : timeout);
    return std::nullopt;
  }
  console::Size size() const override { return {}; }
  void tone(double, double) override {}
  console::Clock& clock() override { return clock_; }

 private:
  console::SystemClock clock_;
};

// The period's tables a cash workstation writes, in its slots.
constexpr std::pair<int, const char*> kTabeleMoney[] = {
    {2, "as"},   {3, "zo"},    {103, "zd"}, {5, "dow"},  {6, "dowod"}, {7, "fa_n"},
    {9, "slow"}, {8, "fa_nx"}, {10, "pk"},  {104, "zp"}, {203, "zf"}};

class StacjeTest : public MoneyTest {
 protected:
  // A child process playing workstation `nr`; it starts when `start` exists.
  template <typename F>
  pid_t stacja(int nr, F&& praca) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    console::install_backend(std::make_unique<ZegarBackend>());
    store::STACJA = nr;
    store::ZAMKNIJ_WSZYSTKO();
    otworz_money();
    while (!sys::file_exists(sys::resolve("start"))) ::usleep(1000);
    ::_exit(praca() ? 0 : 1);
  }
  static void czekaj(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
};

TEST_F(StacjeTest, TwoWorkstationsSavingCashReceiptsGetDistinctNumbersWithoutGaps) {
  constexpr int kDowody = 25;
  store::ZAMKNIJ_WSZYSTKO();
  std::vector<pid_t> dzieci;
  for (int s = 2; s <= 3; ++s) {
    dzieci.push_back(stacja(s, [s] {
      for (int i = 0; i < kDowody; ++i) {
        if (!zapisz("KP ", 0, s * 100 + i, s == 2 ? "ODB1" : "ODB2").ok) return false;
      }
      return true;
    }));
  }
  dir_.write("start", "");
  for (pid_t pid : dzieci) czekaj(pid);
  otworz_money();
  for (long n = 1; n <= 2 * kDowody; ++n) EXPECT_EQ(ile(6, "KP " + NRD_TEKST(n)), 1) << n;
  EXPECT_EQ(rekordy(6), 2 * kDowody);
  EXPECT_DOUBLE_EQ(seria("KP"), 2 * kDowody);
  niezmiennik();
}

TEST_F(StacjeTest, TwoWorkstationsSettlingOnePartnerLowerItsTotalsOnce) {
  constexpr int kRundy = 4;
  for (int runda = 0; runda < kRundy; ++runda) {
    SCOPED_TRACE(runda);
    SetUp();
    for (int i = 1; i <= 10; ++i) {
      wpis("FV ", std::to_string(i), 100, 0);
      wpis("KP ", std::to_string(i), 0, 100);
    }
    wpis("FV ", "99", 35, 0);  // not marked: stays
    store::ZAMKNIJ_WSZYSTKO();
    std::vector<pid_t> dzieci;
    for (int s = 2; s <= 3; ++s) {
      dzieci.push_back(stacja(s, [] {
        // Both mark the same entries before either settles.
        if (!ZO_FA_N("O", "ODB1")) return false;
        for ((void)store::AREA(kSlotNn)->go_top(); !store::AREA(kSlotNn)->eof();
             (void)store::AREA(kSlotNn)->skip(1)) {
          if (ALLTRIM(store::AREA(kSlotNn)->str("NRD")) != "99") ZAZNACZ();
        }
        while (!sys::file_exists(sys::resolve("start2"))) ::usleep(1000);
        (void)ROZLICZANIE();  // one of the two finds the entries gone
        return true;
      }));
    }
    dir_.write("start", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both have marked
    dir_.write("start2", "");
    for (pid_t pid : dzieci) czekaj(pid);
    otworz_money();
    EXPECT_EQ(rekordy(8), 20) << "every entry settled once";
    EXPECT_EQ(ile(7, "FV " + PADL("99", 8)), 1);
    EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBWN"), 35);
    EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBMA"), 0);
    niezmiennik();
    TearDown();
    if (HasFailure()) break;
  }
}

TEST_F(StacjeTest, WorkstationKilledWhileSettlingIsFinishedAtItsNextStart) {
  constexpr int kPrzebiegi = 40;
  std::mt19937 los(11);
  int w_trakcie = 0;  // runs that left a journal behind
  for (int run = 0; run < kPrzebiegi; ++run) {
    SCOPED_TRACE(run);
    store::ZAMKNIJ_WSZYSTKO();
    const pid_t pid = stacja(2, [] {
      if (!trade::DZIENNIK_PRZY_STARCIE()) return false;
      trade::PO_ZMIANIE = [](int) { ::usleep(300); };
      for (;;) {
        // A payment and a receipt, then the two settled against each other.
        if (!zapisz("KW ", 0, 50).ok || !zapisz("KP ", 0, 50).ok) return false;
        if (!ZO_FA_N("O", "ODB1")) return false;
        ZAZNACZ_WSZYSTKO();
        if (!ROZLICZANIE()) return false;
      }
    });
    dir_.write("start", "");
    std::this_thread::sleep_for(std::chrono::microseconds(20000 + los() % 60000));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the workstation ended by itself: " << status;
    if (sys::file_exists(sys::resolve("rob\\dz02.txt"))) ++w_trakcie;
    // Its next start, here in this process: a kill between a record and
    // its header's count needs the rescue start first, as the program says.
    store::STACJA = 2;
    (void)start_po_zabiciu(kTabeleMoney);  // either way the start below must succeed
    otworz_money();
    ASSERT_TRUE(trade::DZIENNIK_PRZY_STARCIE());
    niezmiennik();
    // No entry is both open and settled.
    std::set<std::string> rozliczone;
    xbase::WorkArea* nx = store::AREA(8);
    ASSERT_TRUE(nx->set_order(0).ok());
    for ((void)nx->go_top(); !nx->eof(); (void)nx->skip(1)) {
      EXPECT_TRUE(rozliczone.insert(nx->str("RD") + nx->str("NRD")).second)
          << "settled twice: " << nx->str("RD") + nx->str("NRD");
    }
    xbase::WorkArea* fa = store::AREA(7);
    ASSERT_TRUE(fa->set_order(0).ok());
    for ((void)fa->go_top(); !fa->eof(); (void)fa->skip(1)) {
      EXPECT_EQ(rozliczone.count(fa->str("RD") + fa->str("NRD")), 0u)
          << "open and settled: " << fa->str("RD") + fa->str("NRD");
    }
    store::STACJA = 1;
    if (HasFailure()) break;
  }
  EXPECT_GT(w_trakcie, 5) << "the kills landed inside units";
}

// A workstation killed right after each change of its units in turn (a
// payment, a receipt, then the two settled against each other): its next
// start finishes the unit from the journal, so each document is there
// once, open or settled, with its number taken once and the partner's
// totals agreeing with the open entries.
TEST_F(StacjeTest, WorkstationKilledAfterEachChangeIsFinishedWholeAtItsNextStart) {
  int zabite = 0;  // runs killed inside a unit
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 40) << "the runs never came to an end";
    SetUp();
    store::ZAMKNIJ_WSZYSTKO();
    static int po = 0;
    static int zmiany = 0;
    po = n;
    zmiany = 0;
    const pid_t pid = stacja(2, [] {
      if (!trade::DZIENNIK_PRZY_STARCIE()) return false;
      trade::PO_ZMIANIE = [](int) {
        if (zmiany++ == po) ::raise(SIGKILL);
      };
      if (!zapisz("KW ", 0, 50).ok || !zapisz("KP ", 0, 50).ok) return false;
      if (!ZO_FA_N("O", "ODB1")) return false;
      ZAZNACZ_WSZYSTKO();
      return ROZLICZANIE();
    });
    dir_.write("start", "");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const bool zabita = WIFSIGNALED(status);
    if (!zabita) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    ASSERT_EQ(sys::file_exists(sys::resolve("rob\\dz02.txt")), zabita)
        << "a kill inside a unit leaves its journal, a whole run none";
    // Its next start, here in this process.
    store::STACJA = 2;
    otworz_money();
    ASSERT_TRUE(trade::DZIENNIK_PRZY_STARCIE());
    EXPECT_FALSE(sys::file_exists(sys::resolve("rob\\dz02.txt")));
    niezmiennik();
    // Each document that has its header has its entry once, open or
    // settled, and its series counts it.
    std::map<std::string, int> wpisy;
    for (int slot : {7, 8}) {
      xbase::WorkArea* a = store::AREA(slot);
      ASSERT_TRUE(a->set_order(0).ok());
      for ((void)a->go_top(); !a->eof(); (void)a->skip(1))  // a failed move shows as a wrong count below
        ++wpisy[a->str("RD") + a->str("NRD")];
    }
    for (const char* rd : {"KW", "KP"}) {
      const long naglowki = ile(6, std::string(rd) + " ");
      EXPECT_LE(naglowki, 1) << rd;
      EXPECT_DOUBLE_EQ(seria(rd), static_cast<double>(naglowki)) << rd;
      if (naglowki == 1) {
        EXPECT_EQ(wpisy[std::string(rd) + " " + NRD_TEKST(1)], 1) << rd;
      }
    }
    store::STACJA = 1;
    TearDown();
    if (HasFailure() || !zabita) break;
    ++zabite;
  }
  EXPECT_GE(zabite, 10) << "payment, receipt and settlement make more changes than that";
}

}  // namespace
}  // namespace velt::money::testing
