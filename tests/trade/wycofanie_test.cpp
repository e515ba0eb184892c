// Two real workstations (processes) taking the same posted document out of
// the books at once (deleting it, cancelling an issue note for an invoice,
// opening it for correction): exactly one of them does it, and the
// document's stock comes back once.
#include <gmock/gmock.h>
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

namespace velt::trade::testing {
namespace {

// A document made from issue notes cancels them in its own posting unit.
class NotesTest : public TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    typ("RW ", 0, {{"R_P", "R"}, {"S_Z", "D"}, {"CUV", "C"}, {"KTO", "O"}});
    karta("1", "A", 10, 6);
    kontrahent(3, "ODB1");
    nota();
    EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 8);
  }
  // An issue note of 2 x A to ODB1; its number.
  static std::string nota() {
    M_RD = "WZ ";
    M_NRD = std::string(8, ' ');
    M_ODBIORCA = "";
    linia("1", "A", 2, 10, "");
    EXPECT_TRUE(REP_DOW_WITH_D().ok);
    return ALLTRIM(M_NRD);
  }
  // A new document of `rd` for the note's goods, remark "WZ " + number.
  static void z_noty(const std::string& rd, const std::string& nr = "1") {
    M_RD = rd;
    M_NRD = std::string(8, ' ');
    M_ODBIORCA = "WZ " + nr;
    linia("1", "A", 2, 10);
  }
};

// Whatever the type, the note's goods leave the warehouse once: a type
// that issues them cancels the note (as the document's finishing decides),
// a sale that moves no stock leaves it.
TEST_F(NotesTest, DocumentMadeFromANoteTakesTheGoodsOnce) {
  struct Case {
    const char* rd;
    const char* fvzmieni;
    bool kasuje;
  };
  for (const Case& c : {Case{"FV ", "T", true}, Case{"RW ", "T", true}, Case{"FV ", "N", false}}) {
    SCOPED_TRACE(std::string(c.rd) + c.fvzmieni);
    J_FVZMIENI = c.fvzmieni;
    const double przed = liczba(2, "1A", "ILOSC");
    const std::string nr = nota();
    z_noty(c.rd, nr);
    const TypDowodu t = *TYP_DOWODU(c.rd);
    const std::vector<NotaWz> noty = KASUJE_NOTY(t) ? NOTY_WZ(M_ODBIORCA, M_ODB, t)
                                                     : std::vector<NotaWz>{};
    const WynikKsiegowania w = REP_DOW_WITH_D(noty);
    ASSERT_TRUE(w.ok) << w.blad << w.zajety;
    EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), przed - 2);
    EXPECT_EQ(ile(6, "WZ " + NRD_TEKST(std::stol(nr))), c.kasuje ? 0 : 1);
    if (c.kasuje) {
      xbase::ShowDeleted widac;
      EXPECT_EQ(tekst(6, "WZ " + NRD_TEKST(std::stol(nr)), "R_RD"), c.rd);
      EXPECT_EQ(tekst(6, "WZ " + NRD_TEKST(std::stol(nr)), "R_NRD"), M_NRD);
    }
  }
}

// The note was invoiced by another workstation after this document found
// it: the posting is refused whole, so the goods do not leave twice.
TEST_F(NotesTest, NoteInvoicedMeanwhileRefusesThePostingWhole) {
  z_noty("FV ");
  const std::vector<NotaWz> noty = NOTY_WZ(M_ODBIORCA, M_ODB, *TYP_DOWODU("FV "));
  ASSERT_EQ(noty.size(), 1u);
  ASSERT_TRUE(KASUJ_WZ(noty[0], "FV ", NRD_TEKST(99)).ok);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 10);
  const WynikKsiegowania w = REP_DOW_WITH_D(noty);
  EXPECT_FALSE(w.ok);
  EXPECT_THAT(komunikaty(), ::testing::Contains(::testing::HasSubstr("Nie ma juz dowodu WZ 1")));
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 10);
  EXPECT_DOUBLE_EQ(liczba(9, "FV ", "NRD"), 7);
  EXPECT_EQ(ile(6, "FV "), 0);
  EXPECT_EQ(rekordy(4), 1);  // the lines are kept for the operator
}

// The note's settlement entry goes with it: the partner's turnover is the
// invoice's alone.
TEST_F(NotesTest, CancelledNoteTakesItsTurnoverBack) {
  xbase::WorkArea* zo = store::AREA(3);
  ASSERT_TRUE(zo->set_order(1).ok() && zo->seek("ODB1").ok() && zo->found());
  const double obwn_noty = zo->num("OBWN");
  z_noty("FV ");
  const TypDowodu t = *TYP_DOWODU("FV ");
  ASSERT_TRUE(REP_DOW_WITH_D(NOTY_WZ(M_ODBIORCA, M_ODB, t)).ok);
  EXPECT_EQ(ile(7, "WZ " + NRD_TEKST(1)), 0);
  EXPECT_DOUBLE_EQ(liczba(3, "ODB1", "OBWN"), liczba(6, "FV " + M_NRD, "NETTO") +
                                                   liczba(6, "FV " + M_NRD, "VAT"));
  EXPECT_GT(obwn_noty, 0);
}

}  // namespace
}  // namespace velt::trade::testing
