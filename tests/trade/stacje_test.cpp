// Real workstations (processes) posting on one data directory at once, and
// a workstation killed at random points of its posting or cut off at each
// write of one: afterwards every document is whole or absent and the tables
// agree with the documents.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/sys/io.h"
#include "registers/numbering.h"
#include "store/check.h"
#include "store/korekta.h"
#include "trade/rezerwacje.h"
#include "trade_fixture.h"

namespace velt::trade::testing {
namespace {

constexpr int kKarty = 20, kKontrahenci = 5;
// The period's tables in the slots a workstation opens them in.
constexpr std::pair<int, const char*> kTabeleOkresu[] = {
    {2, "as"}, {3, "zo"}, {103, "zd"}, {5, "dow"}, {6, "dowod"}, {7, "fa_n"}, {9, "slow"}};
constexpr double kOtwarcie = 100000;

std::string indeks(int i) { return "T" + STR2(i); }

// A working line as the line entry writes it; false when it was not written.
bool wpisz(const TypDowodu& typ, const std::string& ind, double q, double p) {
  const WartoscLinii w = WYLICZ_LINIE(RODZAJ_LINII(typ, "N"), q, p, "23");
  xbase::WorkArea* dd = store::AREA(4);
  xbase::Record r = dd->blank_record();
  bool ok = r.put_str("MAG", "1").ok() && r.put_str("INDEKS", ind).ok() &&
            r.put_num("ILOSC", q).ok() && r.put_num("CENA", p).ok() &&
            r.put_str("NB", "N").ok() && r.put_str("PODATEK0", w.podatek0).ok() &&
            r.put_num("WARTOSC", w.wartosc).ok() && r.put_num("PODATEK", w.podatek).ok() &&
            r.put_num("BRUTTO", w.brutto).ok();
  auto n = dd->reccount();
  ok = ok && n && r.put_str("LP", LP_TEKST(static_cast<long>(*n) + 1)).ok();
  auto added = dd->try_append(r);
  return ok && added && *added && dd->flush().ok();
}

// One document typed and posted: a sale (with its reservations) or a
// purchase, of `linie` lines on random cards. The second remark notes the
// line count. Retries while records are busy; false when it never posted.
bool dokument(std::mt19937& los, int linie) {
  const bool sprzedaz = los() % 10 < 7;
  M_RD = sprzedaz ? "FV " : "PZ ";
  M_ODB = PADR((sprzedaz ? "O" : "D") + std::to_string(los() % kKontrahenci + 1), 8);
  M_SPZ = los() % 4 == 0 ? "G" : "P";
  M_ODBIORC1 = "L=" + std::to_string(linie);
  M_ODBIORCA = "";
  KLUCZ = 0;
  DRUK_F = false;
  M_NRD = std::string(8, ' ');
  const TypDowodu typ = *TYP_DOWODU(M_RD);
  if (!store::NOWE_DD()) return false;
  for (int i = 0; i < linie; ++i) {
    const std::string ind = indeks(static_cast<int>(los() % kKarty) + 1);
    const double q = static_cast<double>(los() % 5 + 1);
    const double p = 5 + static_cast<double>(los() % 500) / 100;
    if (sprzedaz) {
      Rezerwacja r;
      for (int proba = 0; (r = REZ_RE(typ, "1", ind, q)) == Rezerwacja::kZajety && proba < 50;
           ++proba) {
      }
      if (r != Rezerwacja::kZrobiona) return false;
    }
    if (!wpisz(typ, ind, q, p)) return false;
  }
  for (int proba = 0; proba < 50; ++proba) {
    const WynikKsiegowania w = REP_DOW_WITH_D();
    if (w.ok) return true;
    if (w.zajety.empty()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(los() % 20));
  }
  return false;
}

class StationsTest : public TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    for (int i = 1; i <= kKarty; ++i) karta("1", indeks(i), kOtwarcie, 5);
    for (int i = 1; i <= kKontrahenci; ++i) {
      kontrahent(3, "O" + std::to_string(i));
      kontrahent(103, "D" + std::to_string(i));
    }
    // The cards may go below zero: every line posts as typed.
    J_DOP_UJEM = "T";
    J_INF_UJEM = "N";
    store::ZAMKNIJ_WSZYSTKO();
  }

  // A child process playing workstation `stacja`.
  template <typename F>
  pid_t stacja(int nr, F&& praca) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    console::install_backend(std::make_unique<ZegarBackend>());
    store::STACJA = nr;
    otworz();
    ::_exit(praca() ? 0 : 1);
  }

  // The administrator's integrity check ("velt --check") over the data
  // directory: every table and index of the month as posting left them.
  void kontrola_czysta() {
    // The rest of an installation the check expects, empty, and the company
    // record naming the month.
    if (!sys::file_exists(sys::resolve("firma.dbf"))) {
      for (const char* t : {"pk", "zp", "zf"}) utworz(t);
      for (const char* t : {"prawa", "zn", "firma"}) utworz(t, "");
      auto a = xbase::WorkArea::open(sys::resolve("firma.dbf").string(), "firma",
                                     {.exclusive = true});
      ASSERT_TRUE(a.ok());
      xbase::Record r = (*a)->blank_record();
      ASSERT_TRUE(r.put_str("BMR", "05.24").ok());
      ASSERT_TRUE(*(*a)->try_append(r));
      ASSERT_TRUE((*a)->close().ok());
    }
    std::ostringstream raport;
    const store::CheckSummary s = store::check_data(sys::data_dir().string(), raport);
    EXPECT_GT(s.indexes, 0);
    EXPECT_EQ(s.problems, 0) << raport.str();
  }


  // The invariants of the month after any postings.
  void niezmienniki() {
    // Documents: whole, numbered once each, totals from their lines.
    std::map<std::string, std::vector<long>> numery;
    std::map<std::string, std::pair<double, double>> rozliczenia;  // per partner from fa_N
    std::map<std::string, std::array<double, 3>> ruch;              // ILOSC, B_P_I, B_R_I
    xbase::WorkArea* dowod = store::AREA(6);
    xbase::WorkArea* dow = store::AREA(5);
    ASSERT_TRUE(dowod->set_order(0).ok());
    long naglowki = 0;
    for ((void)dowod->go_top(); !dowod->eof(); (void)dowod->skip(1)) {
      ++naglowki;
      const std::string rd = dowod->str("RD"), nrd = dowod->str("NRD");
      numery[rd].push_back(NRD_LICZBA(nrd));
      const long oczekiwane = static_cast<long>(VAL(dowod->str("ODBIORC1").substr(2)));
      EXPECT_EQ(ile(5, rd + nrd), oczekiwane) << rd << nrd;
    }
    EXPECT_GT(naglowki, 0);
    ASSERT_TRUE(dow->set_order(0).ok());
    for ((void)dow->go_top(); !dow->eof(); (void)dow->skip(1)) {
      EXPECT_EQ(ile(6, dow->str("RD") + dow->str("NRD")), 1) << "line without its header";
      auto& r = ruch[dow->str("INDEKS")];
      const double q = dow->num("ILOSC");
      if (dow->str("R_P") == "P") {
        r[1] += q;
      } else {
        r[2] += q;
      }
    }
    for (auto& [rd, n] : numery) {
      std::sort(n.begin(), n.end());
      EXPECT_EQ(std::adjacent_find(n.begin(), n.end()), n.end()) << rd << " number used twice";
      EXPECT_LE(n.back(), liczba(9, rd, "NRD")) << rd;
    }
    xbase::WorkArea* fa = store::AREA(7);
    ASSERT_TRUE(fa->set_order(0).ok());
    for ((void)fa->go_top(); !fa->eof(); (void)fa->skip(1)) {
      EXPECT_EQ(ile(6, fa->str("RD") + fa->str("NRD")), 1) << "entry without its document";
      auto& s = rozliczenia[fa->str("ODB")];
      s.first += fa->num("OBWN");
      s.second += fa->num("OBMA");
    }
    // Cards: opening + receipts - issues, nothing reserved.
    xbase::WorkArea* as = store::AREA(2);
    ASSERT_TRUE(as->set_order(0).ok());
    for ((void)as->go_top(); !as->eof(); (void)as->skip(1)) {
      const auto& r = ruch[as->str("INDEKS")];
      EXPECT_NEAR(as->num("ILOSC"), kOtwarcie + r[1] - r[2], 0.0005) << as->str("INDEKS");
      EXPECT_NEAR(as->num("B_P_I"), r[1], 0.0005);
      EXPECT_NEAR(as->num("B_R_I"), r[2], 0.0005);
      EXPECT_DOUBLE_EQ(as->num("REZERWA0"), 0) << as->str("INDEKS");
    }
    // Partners: their turnover is the sum of their entries.
    for (int slot : {3, 103}) {
      xbase::WorkArea* z = store::AREA(slot);
      ASSERT_TRUE(z->set_order(0).ok());
      for ((void)z->go_top(); !z->eof(); (void)z->skip(1)) {
        const auto s = rozliczenia[z->str("ODB")];
        EXPECT_NEAR(z->num("OBWN"), s.first, 0.005) << z->str("ODB");
        EXPECT_NEAR(z->num("OBMA"), s.second, 0.005) << z->str("ODB");
      }
    }
  }
};

TEST_F(StationsTest, EightWorkstationsPostAtOnce) {
  constexpr int kStacje = 8, kDokumenty = 50;
  std::vector<pid_t> dzieci;
  for (int w = 0; w < kStacje; ++w) {
    dzieci.push_back(stacja(w + 2, [w] {
      std::mt19937 los(1000 + w);
      for (int d = 0; d < kDokumenty; ++d) {
        if (!dokument(los, static_cast<int>(los() % 20) + 1)) return false;
      }
      return true;
    }));
  }
  for (pid_t pid : dzieci) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  otworz();
  niezmienniki();
  // Every number of each type used exactly once: no gaps.
  long razem = 0;
  for (const auto& [rd, od] : {std::pair{"FV ", 7L}, {"PZ ", 0L}}) {
    const long n = static_cast<long>(liczba(9, rd, "NRD"));
    for (long i = od + 1; i <= n; ++i) EXPECT_EQ(ile(6, rd + NRD_TEKST(i)), 1) << rd << i;
    razem += n - od;
  }
  EXPECT_EQ(razem, kStacje * kDokumenty);

  // The recalculation from the opening changes no quantity.
  std::map<std::string, std::array<double, 4>> przed;
  xbase::WorkArea* as = store::AREA(2);
  ASSERT_TRUE(as->set_order(0).ok());
  for ((void)as->go_top(); !as->eof(); (void)as->skip(1)) {
    przed[as->str("INDEKS")] = {as->num("ILOSC"), as->num("B_P_I"), as->num("B_R_I"),
                                as->num("CENA0")};
    ASSERT_TRUE(*as->try_lock_record());
    ASSERT_TRUE(as->put_num("ILOSC", kOtwarcie).ok());
    ASSERT_TRUE(as->put_num("CENA0", 5).ok());
    for (const char* f : {"B_P_I", "B_P_W", "B_R_I", "B_R_W"}) ASSERT_TRUE(as->put_num(f, 0).ok());
    ASSERT_TRUE(as->unlock().ok());
  }
  ASSERT_TRUE(store::KOREKTA_AS());
  for ((void)as->go_top(); !as->eof(); (void)as->skip(1)) {
    const auto& p = przed[as->str("INDEKS")];
    SCOPED_TRACE(as->str("INDEKS"));
    EXPECT_DOUBLE_EQ(as->num("ILOSC"), p[0]);
    EXPECT_DOUBLE_EQ(as->num("B_P_I"), p[1]);
    EXPECT_DOUBLE_EQ(as->num("B_R_I"), p[2]);
    EXPECT_NEAR(as->num("CENA0"), p[3], 0.005);
  }
  store::ZAMKNIJ_WSZYSTKO();
  kontrola_czysta();
}

// The disk stops taking writes at each write of a posting in turn (every
// later write fails, so the files hold what a crash at that point leaves)
// and the workstation ends there. Its next start, with the rescue when a
// table refuses, leaves the document whole or absent and the tables
// agreeing with the documents, at every point.
TEST_F(StationsTest, PostingCutOffAtAnyWriteIsFinishedAtTheNextStart) {
  int ratunki = 0;
  bool zaksiegowany = false;
  for (std::uint64_t n = 1; n < 500 && !zaksiegowany; ++n) {
    SCOPED_TRACE(n);
    const pid_t pid = stacja(2, [n] {
      if (!DZIENNIK_PRZY_STARCIE()) return false;
      std::mt19937 l(static_cast<unsigned>(n));
      if (!dokument(l, 2)) return false;
      // Messages of the failing writes pass without waiting.
      console::install_backend(std::make_unique<console::HeadlessBackend>());
      sys::faults::arm(sys::IoOp::kWrite, n, true);
      (void)dokument(l, 1);  // a failure is the point here
      return sys::faults::failed() == 0;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    zaksiegowany = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    store::STACJA = 2;
    if (start_po_zabiciu(kTabeleOkresu)) ++ratunki;
    otworz();
    ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
    EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_DZIENNIKA())));
    EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_REZERWACJI())));
    niezmienniki();
    store::ZAMKNIJ_WSZYSTKO();
    if (HasFailure()) break;
  }
  EXPECT_TRUE(zaksiegowany) << "no run got past the last write";
  // Some cut-offs did leave tables the start refuses.
  EXPECT_GT(ratunki, 0);
}

TEST_F(StationsTest, WorkstationKilledWhilePostingIsFinishedAtItsNextStart) {
  constexpr int kPrzebiegi = 100;
  std::mt19937 los(7);
  int w_trakcie = 0;  // runs that left a journal behind
  for (int run = 0; run < kPrzebiegi; ++run) {
    SCOPED_TRACE(run);
    const unsigned ziarno = los();
    // The workstation says when its start and its first document are done,
    // so that the kill lands among its documents however long the start
    // takes on a loaded machine (or under instrumentation).
    int gotowa[2];
    ASSERT_EQ(::pipe(gotowa), 0);
    const pid_t pid = stacja(2, [ziarno, &gotowa] {
      // The start of the workstation, then documents until it is killed;
      // each applied change takes a moment so that kills land inside units.
      ::close(gotowa[0]);
      if (!DZIENNIK_PRZY_STARCIE()) return false;
      PO_ZMIANIE = [](int) { ::usleep(300); };
      std::mt19937 l(ziarno);
      for (bool pierwszy = true;; pierwszy = false) {
        if (!dokument(l, static_cast<int>(l() % 8) + 1)) return false;
        if (pierwszy && ::write(gotowa[1], "S", 1) != 1) return false;
      }
    });
    ::close(gotowa[1]);
    char znak = 0;
    const bool wystartowala = ::read(gotowa[0], &znak, 1) == 1;
    ::close(gotowa[0]);
    if (wystartowala) std::this_thread::sleep_for(std::chrono::microseconds(los() % 60000));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(wystartowala) << "the workstation did not post a document: " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the workstation ended by itself: " << status;
    if (sys::file_exists(sys::resolve("rob\\dz02.txt"))) ++w_trakcie;
    // Its next start, here in this process: the rescue first when a table
    // refuses, then the journal.
    store::STACJA = 2;
    (void)start_po_zabiciu(kTabeleOkresu);  // either way the start below must succeed
    otworz();
    ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
    EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_DZIENNIKA())));
    EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_REZERWACJI())));
    niezmienniki();
    store::ZAMKNIJ_WSZYSTKO();
    if (HasFailure()) break;
  }
  // The kills did land inside posting units.
  EXPECT_GT(w_trakcie, 10);
}

// A workstation killed right after each change of a posting in turn: its
// next start finishes the document from the journal, the month agrees with
// its documents, and the administrator's integrity check finds the data
// directory clean.
TEST_F(StationsTest, WorkstationKilledAfterEachChangeLeavesADirectoryTheCheckFindsClean) {
  int dokonczone = 0;  // kills that left a journal for the next start
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    const pid_t pid = stacja(2, [n] {
      if (!DZIENNIK_PRZY_STARCIE()) return false;
      std::mt19937 l(static_cast<unsigned>(100 + n));
      // One whole document, then the next is killed after its change n.
      if (!dokument(l, 3)) return false;
      static int po = 0;
      po = n;
      PO_ZMIANIE = [](int zmiana) {
        if (zmiana == po) ::raise(SIGKILL);
      };
      (void)dokument(l, 3);  // killed inside, or posted whole when it has fewer changes
      return true;
    });
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++dokonczone;
    store::STACJA = 2;
    otworz();
    ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
    EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_DZIENNIKA())));
    niezmienniki();
    store::ZAMKNIJ_WSZYSTKO();
    if (HasFailure()) break;
  }
  EXPECT_GT(dokonczone, 5);
  kontrola_czysta();
}

}  // namespace
}  // namespace velt::trade::testing
