// The interest table and the interest forecast.
#include "money/odsetki.h"

#include "money/rozliczenia.h"
#include "money_fixture.h"
#include "print/strumien.h"

namespace velt::money::testing {
namespace {

class OdsetkiTest : public MoneyTest {};

// Each case runs the forecast for 1000 zloty from the due date to 2024-05-20 over one of two rate
// tables, then takes the whole-zloty charge. The forecasts divide by 365 even in 2024. The
// expected charges (9.25 to 9.00, 9.04 to 9.00, 39.18 to 39.00) round to the nearest zloty.
TEST_F(OdsetkiTest, TheForecastWalksTheRatesBackFromToday) {
  const Date dzis = Date::from_ymd(2024, 5, 20);
  const std::vector<StopaOds> jedna = {{Date::from_ymd(2016, 1, 1), 11.25, ""}};
  const std::vector<StopaOds> dwie = {{Date::from_ymd(2024, 1, 1), 10, ""},
                                      {Date::from_ymd(2024, 5, 5), 12, ""},
                                      {Date::from_ymd(2024, 6, 1), 20, ""}};
  struct Przypadek {
    const char* nazwa;
    const std::vector<StopaOds>* stopy;
    Date termin;
    double prognoza, cale;
  };
  // The last case splits at both changes. From 2024-05-05 to 05-20 is 15 days at 12 % (4.93), and
  // from 2024-01-01 to 05-05 is 125 days at 10 %: r2(1000 x 125 x 10 / 365 / 100) = 34.25.
  const Przypadek przypadki[] = {
      // r2(1000 x 30 x 11.25 / 365 / 100) = 9.25, charged as 9.00
      {"one rate", &jedna, dzis - 30, 9.25, 9.00},
      // 15 days at 12 % (4.93) and 15 days at 10 % (4.11); the June rate is
      // later than today
      {"across a change", &dwie, Date::from_ymd(2024, 4, 20), 9.04, 9.00},
      {"not yet due", &jedna, dzis, 0, 0},
      // no rate before January: that stretch bears nothing
      {"due before every rate", &dwie, Date::from_ymd(2023, 12, 1), 4.93 + 34.25, 39.00},
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    const double prognoza = PROGNOZA_ODSETEK(1000, p.termin, dzis, *p.stopy);
    EXPECT_NEAR(prognoza, p.prognoza, 0.001);
    EXPECT_NEAR(ODSETKI_CALE(prognoza), p.cale, 0.001);
  }
}

// With no ods.dbf, the first call yields the one default row. The table is then replaced by one
// whose PP has no decimals, and the next call must keep both of its rows while widening PP to two
// decimals.
TEST_F(OdsetkiTest, AMissingTableGetsItsDefaultRowAndAWrongOneIsRebuiltKeepingRows) {
  const auto stopy = STOPY_ODS();
  ASSERT_EQ(stopy.size(), 1u);
  EXPECT_EQ(stopy[0].od, Date::from_ymd(2016, 1, 1));
  EXPECT_DOUBLE_EQ(stopy[0].pp, 9.5);
  EXPECT_EQ(stopy[0].dzu, "Rozporządzenia Ministra Rozwoju, DZ.U. z 2015r. poz. 1830"_cp);
  // The slot is closed first, so that ods.dbf can be removed and written anew in exclusive mode.
  ASSERT_TRUE(store::ws().close(kSlotOds).ok());

  // An older table with whole-percent rates.
  const auto dbf = sys::resolve("ods.dbf");
  ASSERT_TRUE(sys::remove_file(dbf).ok());
  ASSERT_TRUE(xbase::DbfFile::create(dbf.string(),
                                     {{"DATA", 'D', 8, 0}, {"PP", 'N', 5, 0}, {"DZU", 'C', 66, 0}})
                  .ok());
  {
    auto a = xbase::WorkArea::open(dbf.string(), "o", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    // Two rows, 2020 at 8 and 2023 at 12, with DZU left blank.
    for (const auto& [d, pp] : {std::pair{"20200101", 8.0}, {"20230101", 12.0}}) {
      xbase::Record r = (*a)->blank_record();
      ASSERT_TRUE(r.put_date("DATA", d).ok());
      ASSERT_TRUE(r.put_num("PP", pp).ok());
      ASSERT_TRUE(*(*a)->try_append(r));
    }
    ASSERT_TRUE((*a)->close().ok());
  }
  // This call meets the whole-percent layout; the checks below read the rebuilt table through
  // kSlotOds.
  const auto po = STOPY_ODS();
  ASSERT_EQ(po.size(), 2u);
  EXPECT_DOUBLE_EQ(po[1].pp, 12);
  const xbase::Structure& s = store::AREA(kSlotOds)->structure();
  EXPECT_EQ(s.field(s.index_of("PP")).dec, 2);
}

// One open invoice of 1000, due 2024-04-20, is 30 days overdue on 2024-05-20. The demand refuses
// to print until the entries are marked; after that, its preview carries the document, the charged
// interest and the contact line.
TEST_F(OdsetkiTest, TheDemandListsTheMarkedEntriesWithTheirInterest) {
  dopisz(7, {{"RD", "FV "},
             {"NRD", "       1"},
             {"MAG", "1"},
             {"DATA", "20240401"},
             {"TERMIN", "20240420"},
             {"KTO", "O"},
             {"ODB", "ODB1"},
             {"OBWN", "1000"}});
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  EXPECT_FALSE(WEZWANIE("KOWAL", "123"));
  ZAZNACZ_WSZYSTKO();
  ASSERT_TRUE(WEZWANIE("KOWAL", "123"));
  const std::string wydruk = sys::read_file(sys::resolve(print::plik_podgladu())).value();
  // 30 days at 9.50 %: 7.81, charged as 8.00.
  EXPECT_NE(wydruk.find("FV-1"), std::string::npos);
  EXPECT_NE(wydruk.find("         8.00"), std::string::npos) << wydruk;
  EXPECT_NE(wydruk.find("Informacji udziela: KOWAL,   tel. 123"), std::string::npos);
  // The reminder takes the same marked entries, accepts an empty phone and prints the days
  // overdue.
  ASSERT_TRUE(PRZYPOMNIENIE("KOWAL", ""));
  const std::string p = sys::read_file(sys::resolve(print::plik_podgladu())).value();
  EXPECT_NE(p.find("      30"), std::string::npos) << "days overdue";
}

// Settled invoices go to slot 8 with their payment date in R_DATA. The May note takes one only
// when it was paid after its due date and within the period, so FV-2 (paid early) and FV-3 (paid
// in June) drop out in both cases.
TEST_F(OdsetkiTest, TheInterestNoteTakesInvoicesSettledLateInThePeriod) {
  kontrahent(3, "ODB3", {{"REGON", "525-000-00-01"}});  // ODB1's tax number written otherwise
  const auto rozliczony = [](const std::string& nrd, const std::string& odb, double kwota,
                             const std::string& termin, const std::string& zaplata) {
    dopisz(8, {{"RD", "FV "}, {"NRD", PADL(nrd, 8)}, {"KTO", "O"}, {"ODB", odb}, {"MAG", "1"},
               {"OBWN", std::to_string(kwota)}, {"DATA", "20240401"}, {"TERMIN", termin},
               {"R_DATA", zaplata}});
  };
  rozliczony("1", "ODB1", 1000, "20240415", "20240515");  // 30 days late
  rozliczony("2", "ODB1", 500, "20240520", "20240515");   // paid before its due date
  rozliczony("3", "ODB1", 800, "20240401", "20240610");   // paid after the period
  rozliczony("4", "ODB3", 2000, "20240505", "20240510");  // 5 days late, the same tax number
  struct Przypadek {
    bool po_nip;
    std::vector<std::string> faktury;
  };
  // The tax-number search also takes ODB3's FV-4, whose REGON differs from ODB1's only by dashes.
  // FV-1 stays last in both lists, which the checks on poz.back() rely on.
  for (const Przypadek& p : {Przypadek{false, {"FV-1"}}, Przypadek{true, {"FV-4", "FV-1"}}}) {
    SCOPED_TRACE(p.po_nip);
    // The register's browser stands on ODB3 in code order.
    xbase::WorkArea* zo = store::AREA(3);
    // The browser is placed before each run, so the checks after it can tell whether the search
    // left slot 3 as it found it.
    ASSERT_TRUE(zo->set_order(1).ok() && zo->seek(PADR("ODB3", 8)).ok() && zo->found());
    const std::uint32_t odb3 = zo->recno();
    std::vector<PozycjaNoty> poz;
    ASSERT_TRUE(LICZ_NOTE_ODS("ODB1", p.po_nip, Date::from_ymd(2024, 5, 1), Date::from_ymd(2024, 5, 31), poz));
    std::vector<std::string> faktury;
    for (const PozycjaNoty& n : poz) faktury.push_back(n.faktura);
    EXPECT_EQ(faktury, p.faktury);
    // 2024 has 366 days: r2(1000 x 30 x 9.5 / 366 / 100) = 7.79.
    EXPECT_NEAR(poz.back().odsetki, 7.79, 0.001);
    EXPECT_EQ(poz.back().dni, 30);
    // The rows went through the workstation's work table.
    auto wez = xbase::WorkArea::open(sys::resolve("rob\\wez01.dbf").string(), "w", {.read_only = true});
    ASSERT_TRUE(wez.ok());
    EXPECT_EQ(*(*wez)->reccount(), p.faktury.size());
    // ... and still does: the tax-number search gave back its order and place.
    EXPECT_EQ(zo->order(), 1);
    EXPECT_EQ(zo->recno(), odb3);
    ASSERT_TRUE(zo->skip(-1).ok());
    // ODB2 lying just above ODB3 shows the order is the code order again.
    EXPECT_EQ(TRIM(zo->str("ODB")), "ODB2");
  }
}

}  // namespace
}  // namespace velt::money::testing
