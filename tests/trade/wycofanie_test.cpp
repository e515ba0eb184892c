// Two real workstations (processes) taking the same posted document out of
// the books at once (deleting it, cancelling an issue note for an invoice,
// opening it for correction): exactly one of them does it, and the
// document's stock comes back once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "registers/numbering.h"
#include "trade/rezerwacje.h"
#include "trade_fixture.h"

namespace velt::trade::testing {
namespace {

struct Przypadek {
  const char* nazwa;
  const char* rd;  // the document posted first, 2 x A, and taken out by both
  // What each workstation does; `stacja` tells the two apart.
  std::function<WynikKsiegowania(int stacja)> wycofanie;
  double rezerwa_po;  // a correction reserves the lines again
};

class TakeOutRaceTest : public TradeTest, public ::testing::WithParamInterface<Przypadek> {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    karta("1", "A", 10, 6);
    kontrahent(3, "ODB1");
  }

  // A child process playing workstation `nr`: it writes to `sygnal` when it
  // first waits, then does its take-out; exits 0 when it was done.
  pid_t stacja(int nr, int sygnal) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    bool dal_znac = false;
    console::install_backend(std::make_unique<ZegarBackend>([&dal_znac, sygnal] {
      if (!dal_znac && ::write(sygnal, "w", 1) == 1) dal_znac = true;
    }));
    store::STACJA = nr;
    otworz();
    ::_exit(GetParam().wycofanie(nr).ok ? 0 : 1);
  }
};

TEST_P(TakeOutRaceTest, OneWorkstationTakesItOutAndItsStockComesBackOnce) {
  const Przypadek& p = GetParam();
  M_RD = p.rd;
  linia("1", "A", 2, 10, p.rd == std::string("WZ ") ? "" : "N");
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  const std::string klucz = PADR(p.rd, 3) + M_NRD;
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 8);

  // This process holds the header's lock while both workstations start, so
  // that each has begun its take-out (and waits) before either goes on.
  xbase::WorkArea* dowod = store::AREA(6);
  ASSERT_TRUE(dowod->set_order(1).ok() && dowod->seek(klucz).ok() && dowod->found());
  const std::uint32_t naglowek = dowod->recno();
  auto trzyma = xbase::WorkArea::open(dowod->path(), "trzyma", {});
  ASSERT_TRUE(trzyma.ok());
  ASSERT_TRUE(*(*trzyma)->try_lock_record(naglowek));
  store::ZAMKNIJ_WSZYSTKO();

  int sygnal[2];
  ASSERT_EQ(::pipe(sygnal), 0);
  const pid_t pierwsza = stacja(2, sygnal[1]);
  const pid_t druga = stacja(3, sygnal[1]);
  ::close(sygnal[1]);
  int czekaja = 0;
  char znak = 0;
  pollfd pfd{sygnal[0], POLLIN, 0};
  while (czekaja < 2 && ::poll(&pfd, 1, 60000) == 1 && ::read(sygnal[0], &znak, 1) == 1) ++czekaja;
  ::close(sygnal[0]);
  EXPECT_EQ(czekaja, 2) << "the workstations did not reach the header's lock";
  ASSERT_TRUE((*trzyma)->unlock().ok());

  int zrobione = 0;
  for (pid_t pid : {pierwsza, druga}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 0) ++zrobione;
  }
  ASSERT_TRUE((*trzyma)->close().ok());
  otworz();
  EXPECT_EQ(zrobione, 1);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 10);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "B_R_I"), 0);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), p.rezerwa_po);
  EXPECT_EQ(ile(6, klucz), 0);
  EXPECT_EQ(ile(5, klucz), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Wycofania, TakeOutRaceTest,
    ::testing::Values(
        Przypadek{"Deletion", "FV ",
                  [](int) { return KASUJ_DOWOD("FV ", NRD_TEKST(8)); }, 0},
        Przypadek{"NoteCancelledForAnInvoice", "WZ ",
                  [](int stacja) {
                    // Each workstation posts its own invoice for the note.
                    NotaWz n;
                    n.rd = "WZ ";
                    n.nrd = NRD_TEKST(1);
                    return KASUJ_WZ(n, "FV ", NRD_TEKST(10 + stacja));
                  },
                  0},
        Przypadek{"OpenedForCorrection", "FV ",
                  [](int) {
                    KLUCZ = 2;
                    M_RD = "FV ";
                    M_NRD = NRD_TEKST(8);
                    return REP_D_WITH_DOW();
                  },
                  2}),
    [](const ::testing::TestParamInfo<Przypadek>& i) { return std::string(i.param.nazwa); });

}  // namespace
}  // namespace velt::trade::testing
