// Real workstations (processes) on one data directory: cash documents saved
// at the same moment, and a workstation killed while it saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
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

}  // namespace
}  // namespace velt::money::testing
