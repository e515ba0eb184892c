// The VAT registers over the fixture month, and the repairs step before
// them.
#include "tax/rejestry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/document.h"
#include "platform/xbase/dbf.h"
#include "store/layouts.h"
#include "store/records.h"
#include "store/periods.h"
#include "platform/console/keys.h"

#include "tax_fixture.h"

namespace velt::tax::testing {
namespace {

OpcjeRejestru opcje(const std::string& rd, int od, int do_, int wersja = 1) {
  OpcjeRejestru o;
  o.wersja = wersja;
  o.rd = PADR(rd, 3);
  o.od = Date::from_ymd(2024, 5, od);
  o.do_ = Date::from_ymd(2024, 5, do_);
  return o;
}

// Every table file of the data directory, by name, with its bytes.
std::map<std::string, std::string> tabele() {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(sys::data_dir())) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".dbf" || ext == ".ntx") &&
        e.path().string().find("rob") == std::string::npos) {
      out[e.path().string()] = czytaj(e.path());
    }
  }
  return out;
}

// A second workstation as a real process: `fn` runs in a child that opens
// the tables anew (its own open file descriptions, so its locks are its
// own), talking to the test through two pipes. Its exit code is `fn`'s.
class DrugaStacja {
 public:
  explicit DrugaStacja(const std::function<int(DrugaStacja&)>& fn) {
    if (::pipe(do_dziecka_) != 0 || ::pipe(do_rodzica_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(do_dziecka_[1]);
      ::close(do_rodzica_[0]);
      ::_exit(fn(*this));
    }
    ::close(do_dziecka_[0]);
    ::close(do_rodzica_[1]);
  }
  ~DrugaStacja() { koniec(); }
  bool dziala() const { return pid_ > 0; }
  // Child: tells the test it got so far; waits for the test's word (false
  // when the other side is gone).
  bool powiedz() { return ::write(do_rodzica_[1], "x", 1) == 1; }
  bool czekaj_na_test() {
    char c;
    return ::read(do_dziecka_[0], &c, 1) == 1;
  }
  // Test: waits for the child's word; gives its own.
  bool czekaj() {
    char c;
    return ::read(do_rodzica_[0], &c, 1) == 1;
  }
  bool pozwol() { return ::write(do_dziecka_[1], "x", 1) == 1; }
  // The child's exit code once it ended (-1 when it did not end normally).
  int koniec() {
    if (pid_ <= 0) return kod_;
    // A child still waiting for the test's word reads the end of the pipe.
    if (do_dziecka_[1] >= 0) ::close(do_dziecka_[1]);
    do_dziecka_[1] = -1;
    int st = 0;
    ::waitpid(pid_, &st, 0);
    if (do_rodzica_[0] >= 0) ::close(do_rodzica_[0]);
    do_rodzica_[0] = -1;
    pid_ = 0;
    kod_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return kod_;
  }

 private:
  int do_dziecka_[2] = {-1, -1}, do_rodzica_[2] = {-1, -1};
  pid_t pid_ = -1;
  int kod_ = -1;
};

class RejestrTest : public TaxTest {
 protected:
  void SetUp() override {
    TaxTest::SetUp();
    miesiac();
  }
  // The stored VAT of line `n` of a document.
  static double podatek(const std::string& rd, long nr) {
    xbase::WorkArea* dow = store::AREA(5);
    EXPECT_TRUE(dow->set_order(1).ok());
    EXPECT_TRUE(dow->seek(PADR(rd, 3) + PADL(std::to_string(nr), 8)).ok());
    return dow->found() ? dow->num("PODATEK") : -1;
  }
  static std::string pole(const std::string& rd, long nr, const char* name) {
    xbase::WorkArea* dow = store::AREA(5);
    EXPECT_TRUE(dow->set_order(1).ok());
    EXPECT_TRUE(dow->seek(PADR(rd, 3) + PADL(std::to_string(nr), 8)).ok());
    return dow->found() ? dow->str(name) : "?";
  }
};

TEST_F(RejestrTest, GoldenPrintoutsOfTheFixtureMonth) {
  ASSERT_TRUE(NAPRAWY_REJESTRU(Date::from_ymd(2024, 5, 1), Date::from_ymd(2024, 5, 31)));
  golden("rejestr_fv.prn", wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 21)); }));
  golden("rejestr_pz.prn", wydruk([] { DRUK_REJESTRU(opcje("PZ", 20, 21)); }));
  golden("rejestr_fv_23.prn", wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 21, 2)); }));
  // One day: the receipts' VAT in the summary comes from their gross.
  golden("rejestr_fv_dzien.prn", wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 20)); }));
  golden("rejestr_fe.prn", wydruk([] { DRUK_REJESTRU(opcje("FE", 21, 21)); }));
  golden("reje_fv.prn", wydruk([] { DRUK_REJE_FV(opcje("", 20, 20)); }));
  golden("reje_pz.prn", wydruk([] { DRUK_REJE_PZ(opcje("", 21, 21)); }));
  OpcjeRejestru wewn = opcje("PW", 21, 21);
  wewn.podstawa = Podstawa::kWewnetrzne;
  golden("rejestr_pw.prn", wydruk([&] { DRUK_REJESTRU(wewn); }));
}

TEST_F(RejestrTest, RepairsAreStoredOnceAndPrintingChangesNothing) {
  // Before the repairs: the blank basis, the "RU " line and the receipts.
  EXPECT_EQ(pole("SD", 1, "NB"), " ");
  EXPECT_EQ(pole("RU", 1, "PODATEK0"), "23");
  EXPECT_DOUBLE_EQ(podatek("SD", 1), 1.86);
  const std::string przed = wydruk([] { DRUK_REJESTRU(opcje("RU", 21, 21)); });

  ASSERT_TRUE(NAPRAWY_REJESTRU(Date::from_ymd(2024, 5, 1), Date::from_ymd(2024, 5, 31)));
  EXPECT_EQ(pole("SD", 1, "NB"), "B");
  EXPECT_EQ(pole("RU", 1, "PODATEK0"), "NP");
  EXPECT_DOUBLE_EQ(podatek("RU", 1), 0);
  // The fiscal printer's VAT of the day: 30.00 - r2(30 / 1.23) = 5.61.
  EXPECT_DOUBLE_EQ(podatek("SD", 1), 1.89);
  EXPECT_DOUBLE_EQ(podatek("SD", 2), 1.86);
  EXPECT_DOUBLE_EQ(podatek("SD", 3), 1.86);
  // The printout read the "RU " line as repaired before the repair was stored.
  EXPECT_EQ(wydruk([] { DRUK_REJESTRU(opcje("RU", 21, 21)); }), przed);

  // From here on neither another repair nor two printouts touch a table.
  const auto po_naprawie = tabele();
  ASSERT_TRUE(NAPRAWY_REJESTRU(Date::from_ymd(2024, 5, 1), Date::from_ymd(2024, 5, 31)));
  const std::string pierwszy = wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 21)); });
  const std::string drugi = wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 21)); });
  wydruk([] { DRUK_REJE_FV(opcje("", 20, 20)); });
  wydruk([] { DRUK_REJESTRU(opcje("PZ", 20, 21, 2)); });
  EXPECT_EQ(pierwszy, drugi);
  EXPECT_EQ(tabele(), po_naprawie);
}

TEST_F(RejestrTest, ALockedLineIsReportedAndKeepsItsValue) {
  // Another workstation holds the first receipt line.
  auto inny = xbase::WorkArea::open(sys::resolve("24\\05\\dow.dbf").string(), "inny", {});
  ASSERT_TRUE(inny.ok());
  xbase::WorkArea& a = **inny;
  ASSERT_TRUE(a.go_top().ok());
  std::uint32_t sd1 = 0;
  while (!a.eof()) {
    if (a.str("RD") == "SD " && a.str("NRD") == PADL("1", 8)) sd1 = a.recno();
    ASSERT_TRUE(a.skip(1).ok());
  }
  ASSERT_GT(sd1, 0u);
  ASSERT_TRUE(*a.try_lock_record(sd1));

  const WynikNapraw w = SD_FISK();
  EXPECT_EQ(w.paragony, 0);
  ASSERT_EQ(w.nienaprawione.size(), 1u);
  EXPECT_NE(w.nienaprawione[0].find("SD-1 z 20.05.2024"), std::string::npos) << w.nienaprawione[0];
  EXPECT_DOUBLE_EQ(podatek("SD", 1), 1.86);
  ASSERT_TRUE(a.unlock().ok());
  // Free again: the next run repairs it.
  EXPECT_EQ(SD_FISK().paragony, 1);
  EXPECT_DOUBLE_EQ(podatek("SD", 1), 1.89);
  ASSERT_TRUE(a.close().ok());
}

TEST_F(RejestrTest, HeadersWithoutLinesAreListedAndDeletedOnlyWhenConfirmed) {
  const auto lista = NAGLOWKI_BEZ_LINII(Date::from_ymd(2024, 5, 20));
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].rd + lista[0].nrd, "FV " + PADL("3", 8));
  // Printing lists it and deletes nothing.
  const std::string p = wydruk([] { DRUK_REJE_FV(opcje("", 20, 20)); });
  EXPECT_NE(p.find("Brak nastepujacych dowodow:"), std::string::npos);
  EXPECT_NE(p.find("FV -       3"), std::string::npos);
  EXPECT_EQ(NAGLOWKI_BEZ_LINII(Date::from_ymd(2024, 5, 20)).size(), 1u);

  auto& c = console::con();
  c.push_key('N');
  EXPECT_EQ(USUN_NAGLOWKI_BEZ_LINII(lista), 0);
  EXPECT_EQ(NAGLOWKI_BEZ_LINII(Date::from_ymd(2024, 5, 20)).size(), 1u);

  // A header that got its lines meanwhile stays.
  lin("FV ", 3, "20240520", "RS", "ODB1", "N", "23", 10, 2.3);
  c.push_key('T');
  EXPECT_EQ(USUN_NAGLOWKI_BEZ_LINII(lista), 0);
  // Without lines it goes, with a line in the incident log.
  xbase::WorkArea* dow = store::AREA(5);
  ASSERT_TRUE(dow->set_order(1).ok());
  ASSERT_TRUE(dow->seek("FV " + PADL("3", 8)).ok());
  ASSERT_TRUE(dow->found());
  ASSERT_TRUE(*dow->try_lock_record());
  ASSERT_TRUE(dow->delete_record().ok());
  ASSERT_TRUE(dow->unlock().ok());
  c.push_key('T');
  EXPECT_EQ(USUN_NAGLOWKI_BEZ_LINII(lista), 1);
  EXPECT_TRUE(NAGLOWKI_BEZ_LINII(Date::from_ymd(2024, 5, 20)).empty());
  const std::string log = czytaj(sys::resolve(incident_log_name("24\\05")));
  EXPECT_NE(log.find("Usunieto naglowek bez pozycji FV-3"), std::string::npos) << log;
}

TEST_F(RejestrTest, DialogChecksNameTheirCause) {
  struct Case {
    const char* rd;
    int od, do_;
    const char* msg;
  } cases[] = {
      {"XX", 20, 21, "BRAK XX  W PARAMETRACH DOWODOW"},
      {"WZ", 20, 21, "WZ  NIE DOTYCZY ZAKUPOW - SPRZEDAZY"},
      {"FE", 22, 31, "Brak FE  w okresie 22.05.2024-31.05.2024"},
      {"FV", 20, 21, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SPRAWDZ_REJESTR(opcje(c.rd, c.od, c.do_)), c.msg) << c.rd;
  }
}

TEST_F(RejestrTest, OneDaySummaryTakesReceiptVatFromGross) {
  // Unrepaired receipts: stored VAT 3 x 1.86, the fiscal printer's 5.61.
  const auto linia_sd = [](const std::string& p) {
    const size_t i = p.find("SD  (1-3)");
    return i == std::string::npos ? std::string() : p.substr(i, p.find('\r', i) - i);
  };
  const std::string dzien = linia_sd(wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 20)); }));
  const std::string okres = linia_sd(wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 21)); }));
  EXPECT_NE(dzien.find("24.39        5.61"), std::string::npos) << dzien;
  EXPECT_NE(okres.find("24.42        5.58"), std::string::npos) << okres;
}

TEST_F(RejestrTest, ShopTakingsAreSplitWithThePeriodsRates) {
  OpcjeRejestru o = opcje("PZ", 20, 21);
  o.utarg = 1230;
  const std::string p = wydruk([&] { DRUK_REJESTRU(o); });
  const size_t i = p.find("ROZLICZENIE UTARGU");
  ASSERT_NE(i, std::string::npos) << p;
  // The 23 % share of the purchases is 87.40 %: of 1230.00 gross that is
  // 874.00 net (divided by 123, not by the old 122) and 201.02 VAT.
  const std::string utarg = p.substr(i, p.find("Podatek nalezny", i) - i);
  EXPECT_NE(utarg.find("874.00      201.02"), std::string::npos) << utarg;
  EXPECT_NE(p.find("Podatek nalezny - podatek naliczony :"), std::string::npos);
}

// A period without purchases has no structure: every share prints as 0,
// not 100 % on one rate, and takings are not split by it.
TEST_F(RejestrTest, AnEmptyPurchaseRegisterShowsNoStructure) {
  const auto linie = [](const std::string& p, const std::string& od) {
    const size_t i = p.find(od);
    return i == std::string::npos ? std::string() : p.substr(i, p.find("LACZNIE NETTO", i) - i);
  };
  OpcjeRejestru o = opcje("PZ", 1, 2);
  o.utarg = 1230;
  const std::string p = wydruk([&] { DRUK_REJESTRU(o); });
  const std::string struktura = linie(p, "STRUKTURA ZAKUPOW");
  ASSERT_FALSE(struktura.empty()) << p;
  EXPECT_EQ(struktura.find("100"), std::string::npos) << struktura;
  EXPECT_NE(struktura.find("  0 %"), std::string::npos) << struktura;
  EXPECT_NE(struktura.find("Brak zakupow w okresie - utarg nie rozliczony"), std::string::npos)
      << struktura;
  EXPECT_EQ(p.find("Podatek nalezny"), std::string::npos);
  // With purchases the shares add to 100 as before.
  const std::string pelny = linie(wydruk([] { DRUK_REJESTRU(opcje("PZ", 20, 21)); }),
                                  "STRUKTURA ZAKUPOW");
  EXPECT_NE(pelny.find("100 %"), std::string::npos) << pelny;
}

TEST_F(RejestrTest, FarmersLevyFollowsItsStartDate) {
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("ROLNIK.RR"), "").ok());
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("DATA.RR"), "21.05.2024").ok());
  typ("RR ", 3, {{"R_P", "P"}, {"S_Z", "Z"}, {"KTO", "D"}, {"OPIS", "ZAKUP ROLNIK"}});
  struct {
    long nr;
    const char* data;
    double netto;
  } dowody[] = {{1, "20240520", 400}, {2, "20240521", 400}, {3, "20240521", 1234.56}};
  for (const auto& d : dowody) {
    dok("RR ", d.nr, d.data, "PZ", "DOST1", {{"ODBIORCA", "RR " + std::to_string(d.nr)}});
    lin("RR ", d.nr, d.data, "PZ", "DOST1", "N", "ZW", d.netto, 0);
  }
  const std::string p = wydruk([] { DRUK_REJESTRU(opcje("RR", 20, 21)); });
  const std::string linia = "     0.1% wartości netto ="_cp;
  // Before the start date every document pays; from it only those of 500
  // and more: 0.40 for RR 1, nothing for RR 2, 1.23 for RR 3.
  EXPECT_NE(p.find(linia + "      0.40"), std::string::npos) << p;
  EXPECT_NE(p.find(linia + "      1.23"), std::string::npos) << p;
  EXPECT_EQ(p.find(linia + "      0.80"), std::string::npos) << p;
  EXPECT_NE(p.find("     FV RR-3 "), std::string::npos) << p;
  EXPECT_NE(p.find("   Razem w dniu 21.05.2024 FV RR"), std::string::npos) << p;
  // The period total sums the levies.
  EXPECT_NE(p.find(linia + "      1.63"), std::string::npos) << p;
}

TEST_F(RejestrTest, DialogRepairsFirstThenPrintsThroughThePreview) {
  auto& keys = rec_->inner();
  // The form as offered with the code typed, any delivery date, the whole
  // register, then the preview left.
  std::vector<int> script = {console::kKeyEnter, console::kKeyEnter, console::kKeyEnter,
                             console::kKeyEnter, 'F', 'V', console::kKeyEnter,
                             console::kKeyEnter, console::kKeyEnter, console::kKeyEnter, 'N',
                             console::kKeyEsc};
  size_t next = 0;
  keys.on_idle([&] {
    if (next >= script.size()) return false;
    keys.type(script[next++]);
    return true;
  });
  M_MAG = "7";
  EXPECT_TRUE(REJ_FV_PZ(1));
  EXPECT_EQ(next, script.size());
  EXPECT_EQ(M_MAG, J_MAG_GLOW);
  EXPECT_EQ(pole("SD", 1, "NB"), "B");  // the repair step ran before the printout
  const std::string p = czytaj(sys::resolve("rob\\wydruk01.prn"));
  EXPECT_NE(p.find("REJESTR SPRZEDAZY NA FAKTURY VAT  W OKRESIE 01.05.2024-20.05.2024r"),
            std::string::npos) << p;
}

TEST_F(RejestrTest, PurchaseBasisChoosesItsDocuments) {
  struct Case {
    Podstawa p;
    std::vector<std::string> jest, brak;
  } cases[] = {
      {Podstawa::kWz, {"PZ -       4"}, {"PZ -       1", "PZ -       2"}},
      {Podstawa::kFaktury, {"PZ -       1", "PZ -       3"}, {"PZ -       4"}},
      {Podstawa::k5050, {"PZ -       2", "PZ -       3"}, {"PZ -       1", "PZ -       4"}},
  };
  for (const auto& c : cases) {
    OpcjeRejestru o = opcje("PZ", 20, 21);
    o.podstawa = c.p;
    const std::string p = wydruk([&] { DRUK_REJESTRU(o); });
    for (const auto& s : c.jest) EXPECT_NE(p.find(s), std::string::npos) << int(c.p) << " " << s;
    for (const auto& s : c.brak) EXPECT_EQ(p.find(s), std::string::npos) << int(c.p) << " " << s;
  }
}


TEST_F(RejestrTest, ReverseChargeRegisterListsSplitPaymentGoodsWithoutVat) {
  karta("1", "MPP1", 10, 50, {{"PKWIU", "MPP"}});
  karta("1", "ELE1", 10, 50, {{"T_W_O_K", "VELT"}});
  // A purchase: a marked line without VAT counts; one with VAT and an
  // unmarked one without VAT do not.
  dok("PZ ", 7, "20240521", "PZ", "DOST1", {{"ODBIORCA", "FV 99/05"}});
  lin("PZ ", 7, "20240521", "PZ", "DOST1", "N", "NP", 1000, 0, {{"INDEKS", "MPP1"}});
  lin("PZ ", 7, "20240521", "PZ", "DOST1", "N", "23", 300, 69, {{"INDEKS", "MPP1"}});
  lin("PZ ", 7, "20240521", "PZ", "DOST1", "N", "NP", 77, 0, {{"INDEKS", "T23"}});
  // A sale of marked goods.
  dok("FV ", 6, "20240521", "RS", "ODB1");
  lin("FV ", 6, "20240521", "RS", "ODB1", "N", "NP", 250, 0, {{"INDEKS", "ELE1"}});

  OpcjeRejestru o = opcje("", 20, 21);
  o.strona = "Z";
  const std::string zakupy = wydruk([&] { DRUK_REJ_ODWROTNE(o); });
  EXPECT_NE(zakupy.find("REJESTR ZAKUPOW do MPP  W OKRESIE 20.05.2024-21.05.2024r"),
            std::string::npos) << zakupy;
  EXPECT_NE(zakupy.find("PZ -       7"), std::string::npos) << zakupy;
  EXPECT_EQ(zakupy.find("FV -"), std::string::npos) << zakupy;
  const size_t zest = zakupy.find("ZESTAWIENIE wg pola NIP");
  ASSERT_NE(zest, std::string::npos) << zakupy;
  // Only the 1000.00 line: neither the taxed one nor the unmarked goods.
  const std::string suma = zakupy.substr(zest);
  EXPECT_NE(suma.find("7250000003"), std::string::npos) << suma;
  EXPECT_NE(suma.find("1 000.00"), std::string::npos) << suma;
  EXPECT_EQ(suma.find("1 077.00"), std::string::npos) << suma;
  EXPECT_EQ(suma.find("1 300.00"), std::string::npos) << suma;

  o.strona = "S";
  const std::string sprzedaz = wydruk([&] { DRUK_REJ_ODWROTNE(o); });
  EXPECT_NE(sprzedaz.find("REJESTR SPRZEDAZY do MPP "), std::string::npos) << sprzedaz;
  EXPECT_NE(sprzedaz.find("FV -       6"), std::string::npos) << sprzedaz;
  EXPECT_EQ(sprzedaz.find("PZ -       7"), std::string::npos) << sprzedaz;
}

TEST_F(RejestrTest, ReverseChargeDialogPrintsTheChosenSide) {
  karta("1", "MPP1", 10, 50, {{"PKWIU", "MPP"}});
  dok("PZ ", 7, "20240520", "PZ", "DOST1", {{"ODBIORCA", "FV 99/05"}});
  lin("PZ ", 7, "20240520", "PZ", "DOST1", "N", "NP", 1000, 0, {{"INDEKS", "MPP1"}});
  auto& keys = rec_->inner();
  // The dates as offered, purchases, then the preview left.
  keys.type({console::kKeyEnter, console::kKeyEnter, 'Z', console::kKeyEnter, console::kKeyEsc});
  EXPECT_TRUE(REJ_ODWROTNE());
  EXPECT_TRUE(keys.script_done());
  const std::string p = czytaj(sys::resolve(store::PLIK));
  EXPECT_NE(p.find("REJESTR ZAKUPOW do MPP  W OKRESIE 01.05.2024-20.05.2024r"), std::string::npos)
      << p;
  EXPECT_NE(p.find("PZ -       7"), std::string::npos) << p;
}

TEST_F(RejestrTest, ReverseChargeRegisterRefusesPeriodsBeforeNovember2019) {
  const std::string hh = store::HH;
  store::HH = "19\\10";
  EXPECT_FALSE(REJ_ODWROTNE());
  ASSERT_FALSE(komunikaty().empty());
  EXPECT_EQ(komunikaty().back(), "NIE MA JUZ ODWROTNEGO OPODATKOWANIA");
  store::HH = hh;
}

TEST_F(RejestrTest, ConvertedAmountsAreNotedUnderThePrintout) {
  const std::string uwaga = "Czesc kwot przeliczono";
  // The currency sale (rule 6) and the reverse charge in EUR (rule 5).
  EXPECT_NE(wydruk([] { DRUK_REJESTRU(opcje("FE", 21, 21)); }).find(uwaga), std::string::npos);
  EXPECT_NE(wydruk([] { DRUK_REJESTRU(opcje("PO", 21, 21)); }).find(uwaga), std::string::npos);
  EXPECT_NE(wydruk([] { DRUK_REJESTRU(opcje("FE", 21, 21, 2)); }).find(uwaga), std::string::npos);
  // Złoty invoices only.
  EXPECT_EQ(wydruk([] { DRUK_REJESTRU(opcje("FV", 20, 21)); }).find(uwaga), std::string::npos);
}


TEST_F(RejestrTest, RepairsMeetAnotherProcessesLocksAndWrites) {
  // Another workstation holds the first receipt line.
  DrugaStacja inna([](DrugaStacja& d) {
    auto a = xbase::WorkArea::open(sys::resolve("24\\05\\dow.dbf").string(), "inny", {});
    if (!a.ok()) return 1;
    for (Status st = (*a)->go_top(); st.ok() && !(*a)->eof(); st = (*a)->skip(1)) {
      if ((*a)->str("RD") == "SD " && (*a)->str("NRD") == PADL("1", 8)) {
        if (!*(*a)->try_lock_record((*a)->recno())) return 2;
        if (!d.powiedz() || !d.czekaj_na_test()) return 5;
        return (*a)->unlock().ok() ? 0 : 3;
      }
    }
    return 4;
  });
  ASSERT_TRUE(inna.dziala());
  ASSERT_TRUE(inna.czekaj());
  const WynikNapraw w = SD_FISK();
  EXPECT_EQ(w.paragony, 0);
  ASSERT_EQ(w.nienaprawione.size(), 1u);
  EXPECT_NE(w.nienaprawione[0].find("SD-1 z 20.05.2024: rekord zajety"), std::string::npos)
      << w.nienaprawione[0];
  EXPECT_DOUBLE_EQ(podatek("SD", 1), 1.86);
  EXPECT_TRUE(inna.pozwol());
  EXPECT_EQ(inna.koniec(), 0);

  // Another workstation corrects that line itself; the repair works from
  // what it wrote: 1.87 + 1.86 + 1.86 = 5.59, so 0.02 is missing.
  DrugaStacja poprawia([](DrugaStacja&) {
    if (!store::ws().close(5).ok() || !store::open_table(5, "dow", false, 1)) return 1;
    xbase::WorkArea* dow = store::AREA(5);
    if (!dow->set_order(1).ok() || !dow->seek("SD " + PADL("1", 8)).ok() || !dow->found()) return 2;
    if (!*dow->try_lock_record()) return 3;
    store::Writes zapis;
    zapis += dow->put_num("PODATEK", 1.87);
    zapis += dow->commit();
    return zapis.ok() && dow->unlock().ok() ? 0 : 4;
  });
  ASSERT_TRUE(poprawia.dziala());
  EXPECT_EQ(poprawia.koniec(), 0);
  EXPECT_EQ(SD_FISK().paragony, 1);
  EXPECT_DOUBLE_EQ(podatek("SD", 1), 1.89);
}

TEST_F(RejestrTest, AHeaderPostedMeanwhileByAnotherProcessIsKept) {
  const auto lista = NAGLOWKI_BEZ_LINII(Date::from_ymd(2024, 5, 20));
  ASSERT_EQ(lista.size(), 1u);
  // Another workstation posts the line of FV 3 after the list was made.
  DrugaStacja ksieguje([](DrugaStacja&) {
    if (!store::ws().close(5).ok() || !store::open_table(5, "dow", false, 1)) return 1;
    lin("FV ", 3, "20240520", "RS", "ODB1", "N", "23", 10, 2.3);
    return 0;
  });
  ASSERT_TRUE(ksieguje.dziala());
  EXPECT_EQ(ksieguje.koniec(), 0);
  console::con().push_key('T');
  EXPECT_EQ(USUN_NAGLOWKI_BEZ_LINII(lista), 0);
  EXPECT_TRUE(NAGLOWKI_BEZ_LINII(Date::from_ymd(2024, 5, 20)).empty());
}


// An installation whose headers carry the farmers' levy (SKLADKA, a field
// of single installations that the standard layout leaves out).
class RejestrSkladkaTest : public TaxTest {
 protected:
  void SetUp() override {
    TaxTest::SetUp();
    ASSERT_TRUE(store::ws().close(6).ok());
    const auto none = [](std::string_view) { return false; };
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f : store::layout("dowod", none).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    fields.push_back({"SKLADKA", 'N', 10, 2});
    // The table is still empty, so its index files stay valid.
    ASSERT_TRUE(
        xbase::DbfFile::create(sys::resolve("24\\05\\dowod.dbf").string(), fields).ok());
    ASSERT_TRUE(store::open_table(6, "dowod", false, 1));
    miesiac();
  }
  static double skladka(long nr) {
    xbase::WorkArea* h = store::AREA(6);
    EXPECT_TRUE(h->set_order(1).ok());
    EXPECT_TRUE(h->seek("RR " + PADL(std::to_string(nr), 8)).ok());
    return h->found() ? h->num("SKLADKA") : -1;
  }
};

TEST_F(RejestrSkladkaTest, TheLevyIsStoredWhereTheHeadersHaveItsField) {
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("ROLNIK.RR"), "").ok());
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("DATA.RR"), "21.05.2024").ok());
  typ("RR ", 3, {{"R_P", "P"}, {"S_Z", "Z"}, {"KTO", "D"}, {"OPIS", "ZAKUP ROLNIK"}});
  struct {
    long nr;
    const char* data;
    double netto;
  } dowody[] = {{1, "20240520", 400}, {2, "20240521", 400}, {3, "20240521", 1234.56}};
  for (const auto& d : dowody) {
    dok("RR ", d.nr, d.data, "PZ", "DOST1", {{"ODBIORCA", "RR " + std::to_string(d.nr)}});
    lin("RR ", d.nr, d.data, "PZ", "DOST1", "N", "ZW", d.netto, 0);
  }
  const Date od = Date::from_ymd(2024, 5, 1), do_ = Date::from_ymd(2024, 5, 31);
  const WynikNapraw w = NAPRAWY_LINII(od, do_);
  EXPECT_TRUE(w.nienaprawione.empty());
  EXPECT_EQ(w.skladki, 2);
  EXPECT_DOUBLE_EQ(skladka(1), 0.40);
  EXPECT_DOUBLE_EQ(skladka(2), 0);
  EXPECT_DOUBLE_EQ(skladka(3), 1.23);
  // Stored once: the next run has nothing to store.
  EXPECT_EQ(NAPRAWY_LINII(od, do_).skladki, 0);
}

}  // namespace
}  // namespace velt::tax::testing
