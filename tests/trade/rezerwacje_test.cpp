// Reservations while typing, the workstation's ledger, the stock checks of
// a typed quantity and the credit limit's arithmetic.
#include "trade/rezerwacje.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "trade_fixture.h"

namespace velt::trade::testing {
namespace {

using ::testing::Contains;

using ReservationTest = TradeTest;

// Free stock is 10 − 3 − 2 = 5, so 8 is cut to 5 and reserved, and REZERWA0 becomes 2 + 5 = 7.
// REZ_ZW must return those 5 first, otherwise the 3 would meet 0 free. The ledger then holds one
// entry of 3, and ZW_REZ_WYJSCIE returns only that, leaving the other workstation's 2.
TEST_F(ReservationTest, HardCheckCutsToWhatIsFreeAndReEditingReleasesItsOwnFirst) {
  // ILOSC 10, REZERWA 3 (orders), REZERWA0 2 (another workstation typing).
  karta("1", "A", 10, 6, {{"REZERWA", "3"}, {"REZERWA0", "2"}});
  const TypDowodu fv = *TYP_DOWODU("FV ");
  EXPECT_DOUBLE_EQ(DOSTEPNE("1", "A"), 5);
  KontrolaStanu k = SPRAWDZ_STAN(fv, "1", 8, DOSTEPNE("1", "A"), "", 0);
  EXPECT_EQ(k.wynik, KontrolaStanu::kObcieta);
  EXPECT_DOUBLE_EQ(k.ilosc, 5);
  EXPECT_EQ(k.komunikat, "NIE MASZ TAKIEJ ILOSCI !");
  ASSERT_EQ(REZ_RE(fv, "1", "A", k.ilosc), Rezerwacja::kZrobiona);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 7);
  // The same line edited again: its own 5 are released first, so it can
  // again take up to 5; 3 typed now.
  ASSERT_EQ(REZ_ZW(fv, "1", "A", 5), Rezerwacja::kZrobiona);
  k = SPRAWDZ_STAN(fv, "1", 3, DOSTEPNE("1", "A"), "", 0);
  EXPECT_EQ(k.wynik, KontrolaStanu::kPrzyjeta);
  ASSERT_EQ(REZ_RE(fv, "1", "A", 3), Rezerwacja::kZrobiona);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 5);
  const auto held = REZERWACJE_STACJI();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_DOUBLE_EQ(held.begin()->second, 3);
  // Abandoned: only this workstation's 3 go back.
  ASSERT_TRUE(ZW_REZ_WYJSCIE());
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 2);
  EXPECT_TRUE(REZERWACJE_STACJI().empty());
}

// "N"/"T" cuts the quantity, or refuses it when nothing is free. "T"/"T" only warns, and "T"/"N"
// checks nothing. Warehouse U, receipts, PRO and "WZ" references pass whatever is free.
TEST_F(ReservationTest, StockChecksByParametersAndWarehouses) {
  const TypDowodu fv = *TYP_DOWODU("FV ");
  const TypDowodu pz = *TYP_DOWODU("PZ ");
  const TypDowodu pro = *TYP_DOWODU("PRO");
  const struct {
    const char* name;
    const TypDowodu& typ;
    std::string dop_ujem, inf_ujem, mag, odbiorca;
    double q, wolne;
    KontrolaStanu::Wynik wynik;
    double ilosc;
  } cases[] = {
      {"within stock", fv, "N", "T", "1", "", 4, 5, KontrolaStanu::kPrzyjeta, 4},
      {"nothing free: refused", fv, "N", "T", "1", "", 4, 0, KontrolaStanu::kOdrzucona, 0},
      {"soft check warns only", fv, "T", "T", "1", "", 8, 5, KontrolaStanu::kOstrzezenie, 8},
      {"no check at all", fv, "T", "N", "1", "", 8, 5, KontrolaStanu::kPrzyjeta, 8},
      {"services warehouse", fv, "N", "N", "U", "", 8, 5, KontrolaStanu::kPrzyjeta, 8},
      {"receipts are not checked", pz, "N", "T", "1", "", 8, 5, KontrolaStanu::kPrzyjeta, 8},
      {"pro forma", pro, "N", "N", "1", "", 8, 5, KontrolaStanu::kPrzyjeta, 8},
      {"issue from an order", fv, "N", "N", "1", "WZ 12", 8, 5, KontrolaStanu::kPrzyjeta, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    J_DOP_UJEM = c.dop_ujem;
    J_INF_UJEM = c.inf_ujem;
    const KontrolaStanu k = SPRAWDZ_STAN(c.typ, c.mag, c.q, c.wolne, c.odbiorca, 0);
    EXPECT_EQ(k.wynik, c.wynik);
    EXPECT_DOUBLE_EQ(k.ilosc, c.ilosc);
  }
}

// Only FV and MM reserve, 1 piece each, so card A ends at 2. J_FVZMIENI "N", PODGRUPA "U" and a
// "WZ" reference skip the reservation, and an unknown index gives kBrakKarty.
TEST_F(ReservationTest, OnlyIssuesAndTransfersReserve) {
  karta("1", "A", 10, 6);
  karta("1", "S", 10, 6, {{"PODGRUPA", "U"}});
  const struct {
    const char* name;
    std::string rd, mag, indeks, odbiorca;
    std::string fvzmieni;
    Rezerwacja wynik;
  } cases[] = {
      {"sale", "FV ", "1", "A", "", "T", Rezerwacja::kZrobiona},
      {"transfer", "MM ", "1", "A", "", "T", Rezerwacja::kZrobiona},
      {"receipt", "PZ ", "1", "A", "", "T", Rezerwacja::kNiepotrzebna},
      {"pro forma", "PRO", "1", "A", "", "T", Rezerwacja::kNiepotrzebna},
      {"sales leave stock alone", "FV ", "1", "A", "", "N", Rezerwacja::kNiepotrzebna},
      {"issue from an order", "FV ", "1", "A", "WZ 3", "T", Rezerwacja::kNiepotrzebna},
      {"service card", "WZ ", "1", "S", "", "T", Rezerwacja::kNiepotrzebna},
      {"no such card", "WZ ", "1", "X", "", "T", Rezerwacja::kBrakKarty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    J_FVZMIENI = c.fvzmieni;
    M_ODBIORCA = c.odbiorca;
    EXPECT_EQ(REZ_RE(*TYP_DOWODU(c.rd), c.mag, c.indeks, 1), c.wynik);
  }
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 2);
}

// A CENAM above CENA is zeroed together with CENA2M; card N's 8 is below 10, so both fields stay.
TEST_F(ReservationTest, MinimumPriceAboveTheListPriceIsDropped) {
  karta("1", "M", 10, 6, {{"CENA", "10"}, {"CENAM", "12"}, {"CENA2M", "14.76"}});
  karta("1", "N", 10, 6, {{"CENA", "10"}, {"CENAM", "8"}, {"CENA2M", "9.84"}});
  EXPECT_TRUE(CENY_MINIMALNE("1", "M"));
  EXPECT_TRUE(CENY_MINIMALNE("1", "N"));
  EXPECT_DOUBLE_EQ(liczba(2, "1M", "CENAM"), 0);
  EXPECT_DOUBLE_EQ(liczba(2, "1M", "CENA2M"), 0);
  EXPECT_DOUBLE_EQ(liczba(2, "1N", "CENAM"), 8);  // below the list price: kept
  EXPECT_DOUBLE_EQ(liczba(2, "1N", "CENA2M"), 9.84);
}

// A second work area on the file holds the card's lock, so REZ_RE reports busy and changes neither
// the card nor the ledger.
TEST_F(ReservationTest, BusyCardIsToldAndNothingChanges) {
  const std::uint32_t rec = karta("1", "A", 10, 6);
  auto inny = xbase::WorkArea::open(store::AREA(2)->path(), "inny", {});
  ASSERT_TRUE(inny.ok());
  ASSERT_TRUE(*(*inny)->try_lock_record(rec));
  EXPECT_EQ(REZ_RE(*TYP_DOWODU("FV "), "1", "A", 4), Rezerwacja::kZajety);
  EXPECT_THAT(komunikaty(), Contains("Karta zajeta: 1 A"));
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 0);
  EXPECT_TRUE(REZERWACJE_STACJI().empty());
}

TEST_F(ReservationTest, LedgerEntryLeftPendingCountsOnlyWhenTheCardShowsIt) {
  karta("1", "A", 10, 6, {{"REZERWA0", "4"}});
  karta("1", "B", 10, 6, {{"REZERWA0", "1"}});
  // Stopped between the note and the card (B), and between the card and
  // the confirmation (A: the card shows 4 = 1 + 3).
  ASSERT_TRUE(sys::make_dirs(sys::resolve("rob")).ok());
  // Each entry gives the change and the REZERWA0 before it. Card A shows 1 + 3 = 4, so its 3 are
  // counted and returned. Card B shows 1, not 1 + 2, so nothing is returned for it.
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve(PLIK_REZERWACJI()),
                                     "P 1 A        3.000 1.000\n"
                                     "P 1 B        2.000 1.000\n")
                  .ok());
  const auto held = REZERWACJE_STACJI();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held.begin()->first.second, "A       ");
  ASSERT_TRUE(ZWOLNIJ_REZERWACJE_STACJI());
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 1);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "REZERWA0"), 1);
}

// Workstation 1 stopped after its reservation reached the card but before
// the ledger confirmed it; workstation 3 then wants the card. It waits for
// workstation 1's next start, which tells by the card that the 3 pieces
// were reserved and gives them back.
TEST_F(ReservationTest, ChangeNotConfirmedIsJudgedBeforeAnotherWorkstationTouchesTheCard) {
  karta("1", "A", 10, 6, {{"REZERWA0", "3"}});
  ASSERT_TRUE(sys::make_dirs(sys::resolve("rob")).ok());
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve(PLIK_REZERWACJI()), "P 1 A        3.000 0.000\n")
                  .ok());
  const TypDowodu fv = *TYP_DOWODU("FV ");
  // Workstation 3 is refused while workstation 1's entry is unconfirmed. Once workstation 1 starts
  // and returns its 3, the card is at 0 and the 2 go through.
  store::STACJA = 3;
  ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());  // workstation 3 starts
  EXPECT_EQ(REZ_RE(fv, "1", "A", 2), Rezerwacja::kZajety);
  EXPECT_THAT(komunikaty(), Contains("Stacja 01 nie dokonczyla rezerwacji"));
  store::STACJA = 1;
  ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
  store::STACJA = 3;
  EXPECT_EQ(REZ_RE(fv, "1", "A", 2), Rezerwacja::kZrobiona);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 2);
  store::STACJA = 1;
}

TEST_F(ReservationTest, CreditLimitExcess) {
  const TypDowodu fv = *TYP_DOWODU("FV ");
  const TypDowodu pz = *TYP_DOWODU("PZ ");
  kontrahent(3, "K1", {{"KREDYT", "1000"}, {"BOWN", "300"}, {"OBWN", "500"}, {"OBMA", "100"}});
  kontrahent(3, "K2", {{"OBWN", "500"}});
  xbase::WorkArea* zo = store::AREA(3);
  // Seeks the partner code padded to eight characters and returns that record.
  const auto rekord = [&](const std::string& odb) {
    EXPECT_TRUE(zo->seek(PADR(odb, 8)).ok());
    return zo->record();
  };
  // Balance 700 + document 350 over a limit of 1000.
  EXPECT_DOUBLE_EQ(*NADWYZKA_LIMITU(fv, "P", rekord("K1"), 350), 50);
  EXPECT_DOUBLE_EQ(*NADWYZKA_LIMITU(fv, "P", rekord("K1"), 300), 0);
  EXPECT_FALSE(NADWYZKA_LIMITU(fv, "G", rekord("K1"), 350));  // cash
  EXPECT_FALSE(NADWYZKA_LIMITU(fv, "H", rekord("K1"), 350));
  EXPECT_FALSE(NADWYZKA_LIMITU(pz, "P", rekord("K1"), 350));  // not a sale
  EXPECT_FALSE(NADWYZKA_LIMITU(fv, "P", rekord("K2"), 350));  // no limit
}

}  // namespace
}  // namespace velt::trade::testing
