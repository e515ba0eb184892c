// The VAT registers over the fixture month, and the repairs step before
// them.
#include "tax/rejestry.h"

#include <map>

#include "core/document.h"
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

}  // namespace
}  // namespace velt::tax::testing
