// Profitability of goods groups over a range of months, and the period
// walker it reads the months with.
#include "reports/zyskownosc.h"

#include "platform/console/keys.h"
#include "print/strumien.h"
#include "store/miesiace.h"
#include "store/skan.h"
#include "trade/trade_fixture.h"

namespace velt::reports {
namespace {

using trade::testing::dopisz;
using trade::testing::Pola;
using trade::testing::utworz;

// Returns the file's text, or an empty string when it cannot be read, so a missing printout makes
// the find checks below fail instead of stopping the test.
std::string czytaj(const std::filesystem::path& p) {
  auto t = sys::read_file(p);
  return t ? *t : std::string();
}

// Profitability fixture on top of the trade fixture: it sets the global settings the report reads,
// creates June's own copies of the tables the report needs, and registers the receipt type "PA "
// beside the trade fixture's defaults.
class ZyskTest : public trade::testing::TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    J_MAG_U = "U";
    J_MAG_K = "K";
    J_MARZA_PZ = "N";
    J_I3 = "3";
    J_FV_SYMBO = "    ";
    // June: its own tables, read through spare slots.
    for (const char* t : {"as", "slow", "dow", "dowod"}) utworz(t, "24\\06");
    // With this type registered, PA lines are counted together with FV lines, which is why the run
    // below reports the document list ",FV ,PA ,".
    TradeTest::typ("PA ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "B"}});
  }

  // A sale line of the current month (slot 5) or of June (a table of its own).
  static void sprzedaz(const std::string& okres, const std::string& data, const std::string& rd,
                       const std::string& mag, const std::string& indeks, double ilosc,
                       double cena0, double wartosc, double podatek, const std::string& nb = "N",
                       const std::string& odb = "ODB1") {
    // Numbers pass through std::to_string, so 2.3 is stored from the text "2.300000"; the tax rate
    // is always "23".
    Pola p = {{"R_P", "R"}, {"S_Z", "S"}, {"RD", rd}, {"NRD", PADL("1", 8)}, {"DATA", data},
              {"MAG", mag}, {"INDEKS", indeks}, {"NAZWA", "TOWAR " + indeks}, {"ODB", odb},
              {"ILOSC", std::to_string(ilosc)}, {"CENA0", std::to_string(cena0)},
              {"WARTOSC", std::to_string(wartosc)}, {"PODATEK", std::to_string(podatek)},
              {"NB", nb}, {"PODATEK0", "23"}};
    // A current-month line goes into the table already open in slot 5; any other month's line is
    // written straight into that month's own dow.dbf, which is closed again so that the report
    // opens it fresh.
    if (okres == "24\\05") {
      dopisz(5, p);
      return;
    }
    auto a = xbase::WorkArea::open(sys::resolve(okres + "\\dow.dbf").string(), "d", {});
    ASSERT_TRUE(a.ok());
    xbase::Record r = (*a)->blank_record();
    for (const auto& [k, v] : p) {
      // Every key in p must name a field of dow; date fields are written with put_date, all others
      // as text.
      ASSERT_TRUE((r.structure().field(r.structure().index_of(k)).type == 'D' ? r.put_date(k, v)
                                                                               : r.put_str(k, v))
                      .ok());
    }
    // try_append reports both an error status and whether the append happened, so both must hold.
    ASSERT_TRUE(*(*a)->try_append(r));
    ASSERT_TRUE((*a)->close().ok());
  }

  // Prints variant `wybor` of the report into the working printout file and returns what was
  // written.
  static std::string wydruk(int wybor) {
    EXPECT_TRUE(print::INITDRUK("rob\\wydruk01.prn").ok());
    DR_DM_G(wybor);
    EXPECT_TRUE(print::CLOSEDRUK().ok());
    return czytaj(sys::resolve("rob\\wydruk01.prn"));
  }

  // The settings for a range in 2024 from d1.m1 to d2.m2. The tests show k as the number of index
  // characters added to the warehouse in the group key: k = 2 puts AB1 and AB2 together under
  // "1AB", k = 0 groups by warehouse only.
  static UstawieniaZysku zakres(int d1, int m1, int d2, int m2, int k = 2) {
    UstawieniaZysku u;
    u.od = Date::from_ymd(2024, m1, d1);
    u.do_ = Date::from_ymd(2024, m2, d2);
    u.k = k;
    return u;
  }

  // Returns -1 when the "zysk" table is not open or has no group with that key, a value no
  // expected result here can take.
  static double wartosc(const std::string& klucz, const char* pole) {
    xbase::WorkArea* z = store::AREA("zysk");
    EXPECT_NE(z, nullptr);
    if (z == nullptr || !z->seek(klucz).ok() || !z->found()) return -1;
    return z->num(pole);
  }
};

// Each month the range touches appears once, in calendar order: 31 Jan to 1 Mar also covers all of
// February, a range across New Year moves on to 25\01, and a reversed range yields nothing.
TEST(Okresy, TheMonthsOfARangeOnceEachInOrder) {
  struct Case {
    Date od, do_;
    std::vector<std::string> okresy;
  } cases[] = {
      {Date::from_ymd(2024, 5, 25), Date::from_ymd(2024, 6, 5), {"24\\05", "24\\06"}},
      {Date::from_ymd(2024, 12, 20), Date::from_ymd(2025, 1, 10), {"24\\12", "25\\01"}},
      {Date::from_ymd(2024, 5, 1), Date::from_ymd(2024, 5, 31), {"24\\05"}},
      {Date::from_ymd(2024, 1, 31), Date::from_ymd(2024, 3, 1), {"24\\01", "24\\02", "24\\03"}},
      {Date::from_ymd(2024, 6, 5), Date::from_ymd(2024, 5, 25), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::OKRESY(c.od, c.do_), c.okresy) << c.od.to_text() << "-" << c.do_.to_text();
  }
}

// Without the station flag, the range starts on the 1st and ends today in the current month or on
// the month's last day otherwise (29 Feb in 2024). With it, the range is the last Monday-to-Sunday
// week already over: on Friday 17 May that is 6–12 May, and from Monday 20 May it is 13–19 May.
TEST(ZakresDmg, CurrentPeriodOrTheLastFullWeekOnAFuelStation) {
  const auto d = [](int y, int m, int dd) { return Date::from_ymd(y, m, dd); };
  struct Case {
    std::string okres;
    Date dzis;
    bool stacja;
    Date od, do_;
  } cases[] = {
      // The current month ends today; an earlier one on its last day.
      {"24\\05", d(2024, 5, 17), false, d(2024, 5, 1), d(2024, 5, 17)},
      {"24\\02", d(2024, 5, 17), false, d(2024, 2, 1), d(2024, 2, 29)},
      // Friday 17 May 2024: the week of 6 to 12 May.
      {"24\\05", d(2024, 5, 17), true, d(2024, 5, 6), d(2024, 5, 12)},
      // On a Sunday that week is not over yet; on a Monday it just is.
      {"24\\05", d(2024, 5, 19), true, d(2024, 5, 6), d(2024, 5, 12)},
      {"24\\05", d(2024, 5, 20), true, d(2024, 5, 13), d(2024, 5, 19)},
      // Across a year.
      {"25\\01", d(2025, 1, 2), true, d(2024, 12, 23), d(2024, 12, 29)},
  };
  for (const Case& c : cases) {
    const auto [od, do_] = ZAKRES_DMG(c.okres, c.dzis, c.stacja);
    EXPECT_EQ(od, c.od) << c.okres << " " << c.dzis.to_text() << " " << c.stacja;
    EXPECT_EQ(do_, c.do_) << c.okres << " " << c.dzis.to_text() << " " << c.stacja;
  }
}

// Ten records more than one block makes the scan cross a block boundary; with record 2 deleted,
// the scan must return n - 1 records, starting 1, 3.
TEST_F(ZyskTest, BlockScanReadsEveryVisibleRecordInOrderAcrossBlocks) {
  // More records than one block holds, one of them deleted.
  const std::uint32_t n = store::kBlokSkanu + 10;
  xbase::WorkArea* dow = store::AREA(5);
  xbase::Record r = dow->blank_record();
  for (std::uint32_t i = 1; i <= n; ++i) {
    // LP holds the record number modulo 1000, which CZYTAJ_REKORDY checks below to prove that each
    // number read the right record.
    ASSERT_TRUE(r.put_str("LP", std::to_string(i % 1000)).ok());
    ASSERT_TRUE(*dow->try_append(r));
  }
  // The appends' locks are released first; the record lock is then taken only for the deletion and
  // released before the scan.
  ASSERT_TRUE(dow->unlock().ok());
  ASSERT_TRUE(dow->go_to(2).ok());
  ASSERT_TRUE(*dow->try_lock_record());
  ASSERT_TRUE(dow->delete_record().ok());
  ASSERT_TRUE(dow->unlock().ok());

  std::vector<std::uint32_t> widziane;
  ASSERT_TRUE(store::SKANUJ(*dow, [&](const xbase::Record& rec) {
                widziane.push_back(rec.recno());
                return true;
              }).ok());
  ASSERT_EQ(widziane.size(), n - 1);
  EXPECT_EQ(widziane[0], 1u);
  EXPECT_EQ(widziane[1], 3u);
  EXPECT_EQ(widziane.back(), n);
  EXPECT_TRUE(std::is_sorted(widziane.begin(), widziane.end()));
  // Stopping early, and records by number in the order asked.
  int ile = 0;
  // Returning false stops the scan: the callback is true for calls 1 to 9 and false on call 10, so
  // exactly ten records are visited.
  ASSERT_TRUE(store::SKANUJ(*dow, [&](const xbase::Record&) { return ++ile < 10; }).ok());
  EXPECT_EQ(ile, 10);
  // Records are read in the order asked, here backward, and a number past the last record (n + 1)
  // gives a failing status.
  std::vector<std::uint32_t> wstecz = {n, 7, 1}, odczytane;
  ASSERT_TRUE(store::CZYTAJ_REKORDY(*dow, wstecz, [&](const xbase::Record& rec) {
                odczytane.push_back(rec.recno());
                EXPECT_EQ(TRIM(rec.str("LP")), std::to_string(rec.recno() % 1000));
                return true;
              }).ok());
  EXPECT_EQ(odczytane, wstecz);
  EXPECT_FALSE(store::CZYTAJ_REKORDY(*dow, {n + 1}, [](const xbase::Record&) { return true; }).ok());
}

// The range 25 Apr–5 Jun touches three months; April has no dow.dbf, so it is skipped, listed in
// pominiete and reported in a message window.
TEST_F(ZyskTest, WalkReadsEachMonthOnceSkipsAMissingOneAndClosesEverything) {
  xbase::WorkArea* dow = store::AREA(5);
  sprzedaz("24\\05", "20240520", "FV ", "1", "AB1", 1, 5, 10, 2.3);
  ASSERT_TRUE(dow->set_order(2).ok());
  ASSERT_TRUE(dow->go_top().ok());
  const std::uint32_t pozycja = dow->recno();

  std::vector<std::string> widziane, pominiete;
  // The tests show a table of another month opened in the spare slot (105, 106) and the current
  // month reusing its open slot (5, 6).
  const std::vector<store::TabelaOkresu> tabele = {{"dow", "dowx", 105, 5, {}},
                                                   {"dowod", "dowodx", 106, 6, {"dowod1"}}};
  bool stop_w_czerwcu = false;
  for (bool stop : {false, true}) {
    widziane.clear();
    pominiete.clear();
    stop_w_czerwcu = stop;
    const bool caly = store::MIESIACE(
        Date::from_ymd(2024, 4, 25), Date::from_ymd(2024, 6, 5), tabele,
        [&](store::TabeleOkresu& t) {
          widziane.push_back(t.okres());
          EXPECT_NE(t["dow"], nullptr);
          EXPECT_EQ(t.biezacy(), t.okres() == "24\\05");
          if (!t.biezacy()) {
            EXPECT_NE(store::AREA(105), nullptr);
          }
          // The body moves the current month's table about.
          if (t.biezacy()) {
            EXPECT_TRUE(t["dow"]->set_order(1).ok());
          }
          // Stopping in June, the last month, still leaves both months seen; only the result
          // changes to false. In both runs the spare slots are closed afterward, and slot 5 is
          // back on order 2 and the same record, although the body changed its order.
          return !(stop_w_czerwcu && t.okres() == "24\\06");
        },
        {}, &pominiete);
    EXPECT_EQ(caly, !stop);
    EXPECT_EQ(widziane, (std::vector<std::string>{"24\\05", "24\\06"}));
    EXPECT_EQ(pominiete, (std::vector<std::string>{"24\\04"}));
    for (int slot : {105, 106}) EXPECT_EQ(store::AREA(slot), nullptr) << slot;
    EXPECT_EQ(dow->order(), 2);
    EXPECT_EQ(dow->recno(), pozycja);
  }
  EXPECT_NE(std::find(rec_->messages().begin(), rec_->messages().end(),
                      "Brak pliku 24\\04\\dow.dbf"),
            rec_->messages().end());
}

// The range 25 May–5 Jun keeps three of the five lines. Net 48 is 20 (2 × 10) + 20 (the PA gross
// 24.6 minus tax 4.6) + 8; gross adds the tax back: 24.6 + 24.6 + 9.84. Cost 25 is each line's
// quantity times CENA0: 2 × 5 + 1 × 10 + 1 × 5, and the quantity is 2 + 1 + 1.
TEST_F(ZyskTest, RangeAcrossMonthsCountsOnlyItsDays) {
  karta("1", "AB1", 4, 5, {{"CENA_PZ", "6"}});
  karta("1", "AB2", 2, 10);
  sprzedaz("24\\05", "20240524", "FV ", "1", "AB1", 100, 5, 1000, 230);  // before the range
  sprzedaz("24\\05", "20240525", "FV ", "1", "AB1", 2, 5, 20, 4.6);
  sprzedaz("24\\05", "20240531", "PA ", "1", "AB2", 1, 10, 24.6, 4.6, "B");
  sprzedaz("24\\06", "20240605", "FV ", "1", "AB1", 1, 5, 8, 1.84);
  sprzedaz("24\\06", "20240606", "FV ", "1", "AB1", 100, 5, 1000, 230);  // after it
  ASSERT_TRUE(BUDUJ_DMG(zakres(25, 5, 5, 6)));
  EXPECT_DOUBLE_EQ(wartosc("1AB", "WARTOSC"), 20 + 20 + 8);
  EXPECT_DOUBLE_EQ(wartosc("1AB", "WARTOSC2"), 24.6 + 24.6 + 9.84);
  EXPECT_DOUBLE_EQ(wartosc("1AB", "WARTOSC0"), 10 + 10 + 5);
  EXPECT_DOUBLE_EQ(wartosc("1AB", "ILOSC"), 4);
  EXPECT_DOUBLE_EQ(wartosc("1AB", "WAR_STAN"), 20 + 20);
  // LTOWN equals the summed net value, 48, since there is only one group.
  EXPECT_DOUBLE_EQ(LTOWN, 48);
  EXPECT_EQ(M_RD_ZYSK, ",FV ,PA ,");
  // The margin base of the last purchase price, for this run only.
  J_MARZA_PZ = "T";
  ASSERT_TRUE(BUDUJ_DMG(zakres(25, 5, 5, 6)));
  // June's own cards hold nothing of AB1: its line keeps the line's cost.
  EXPECT_DOUBLE_EQ(wartosc("1AB", "WARTOSC0"), 12 + 10 + 5);
  ZAMKNIJ_DMG();
}

// With k = 0, warehouse 1 sums AB1 and AB2 to a net 30, cost 10 and margin 20, and the service's
// line is cost 0 and margin 30; the printout rows show cost, then margin, in 14-character columns.
TEST_F(ZyskTest, GroupingByWarehouseOrByTheWholeIndexWithNames) {
  karta("1", "AB1", 0, 5);
  karta("1", "AB2", 0, 5);
  karta("U", "USL", 0, 0);
  sprzedaz("24\\05", "20240520", "FV ", "1", "AB1", 1, 5, 10, 2.3);
  sprzedaz("24\\05", "20240520", "FV ", "1", "AB2", 1, 5, 20, 4.6);
  // A service sells with no cost: its margin is its net value.
  sprzedaz("24\\05", "20240520", "FV ", "U", "USL", 1, 7, 30, 6.9);
  ASSERT_TRUE(BUDUJ_DMG(zakres(1, 5, 31, 5, 0)));
  EXPECT_DOUBLE_EQ(wartosc("1", "WARTOSC"), 30);
  EXPECT_DOUBLE_EQ(wartosc("U", "WARTOSC0"), 0);
  std::string p = wydruk(1);
  const auto k14 = [](double x) { return TRANSFORM(x, "@Z 999 999 999.99"); };
  EXPECT_NE(p.find("   1  1" + std::string(16, ' ') + k14(10) + k14(20)), std::string::npos) << p;
  EXPECT_NE(p.find("   2  U" + std::string(16, ' ') + k14(0) + k14(30)), std::string::npos) << p;
  // k = 9 takes the whole index, so each card is its own group and the printout shows the index
  // and the goods name.
  ASSERT_TRUE(BUDUJ_DMG(zakres(1, 5, 31, 5, 9)));
  p = wydruk(1);
  EXPECT_NE(p.find("   1  1    AB1"), std::string::npos) << p;
  EXPECT_NE(p.find(" TOWAR AB2"), std::string::npos) << p;
  ZAMKNIJ_DMG();
}

// With CENA0 0, each margin equals the net value. Variant 2 sorts by margin (B1 50, C1 30, A1 20);
// the running total reaches 80 at C1, so the 80 % rule is printed after C1 and before A1.
TEST_F(ZyskTest, EightyPercentLineFollowsTheRecordThatReachesIt) {
  // Margins 50, 30 and 20 (total 100), given in another order.
  const struct {
    const char* indeks;
    double wartosc;
  } linie[] = {{"C1", 30}, {"A1", 20}, {"B1", 50}};
  for (const auto& l : linie) sprzedaz("24\\05", "20240520", "FV ", "1", l.indeks, 1, 0, l.wartosc, 0);
  ASSERT_TRUE(BUDUJ_DMG(zakres(1, 5, 31, 5, 8)));
  const std::string p = wydruk(2);
  const size_t b1 = p.find("B1"), c1 = p.find("C1"), a1 = p.find("A1");
  const size_t kreska = p.find(std::string(95, '-') + "  80 %");
  ASSERT_NE(kreska, std::string::npos) << p;
  EXPECT_LT(b1, c1);
  EXPECT_LT(c1, kreska);
  EXPECT_LT(kreska, a1);
  ZAMKNIJ_DMG();
}

// Keys typed ahead only fill the form; the menu choice '2' and the two Esc keys are handed out one
// per idle wait.
TEST_F(ZyskTest, ScreenRunsTheReportThroughThePreviewAndKeepsTheMarginBase) {
  karta("1", "AB1", 0, 5);
  sprzedaz("24\\05", "20240520", "FV ", "1", "AB1", 1, 5, 10, 2.3);
  auto& keys = rec_->inner();
  // The form opens on the dates: both taken, k = 0, the rest as offered;
  // then the second printout, its preview left, and the menu left.
  keys.type({console::kKeyEnter, console::kKeyEnter, '0', console::kKeyEnter,
             console::kKeyEnter, console::kKeyEnter, console::kKeyEnter});
  // The month walk's pauses take any key typed ahead: the menu's keys come
  // when the program waits for them.
  int idle = 0;
  // After the third key, returning false tells the console that no more input is coming; idle == 3
  // below proves that all three were used.
  keys.on_idle([&] {
    const int next[] = {'2', console::kKeyEsc, console::kKeyEsc};
    if (idle >= 3) return false;
    keys.type(next[idle++]);
    return true;
  });
  J_MARZA_PZ = "N";
  EXPECT_TRUE(RAP_DMG());
  EXPECT_EQ(J_MARZA_PZ, "N");
  EXPECT_EQ(idle, 3);
  // The screen run writes to the path in store::PLIK, and the "zysk" table is closed when the run
  // ends.
  const std::string p = czytaj(sys::resolve(store::PLIK));
  EXPECT_NE(p.find("Zyskownosc grup asortymentu w okresie 01.05.2024 - 20.05.2024r wg. najwiekszej marzy"),
            std::string::npos) << p;
  EXPECT_NE(p.find("Dowody: FV "), std::string::npos) << p;
  EXPECT_EQ(store::AREA("zysk"), nullptr);
  // Esc on the form leaves at once.
  idle = 3;
  keys.type({console::kKeyEsc});
  EXPECT_FALSE(RAP_DMG());
}

}  // namespace
}  // namespace velt::reports
