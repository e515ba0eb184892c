// Settling a partner's entries: F10 settling and compensation, the rate
// check, payment documents for marked entries, deletion and correction of
// single entries, and the recomputation of the card totals.
#include "money/rozliczenia.h"

#include "core/keys.h"
#include "core/textfile.h"
#include "money/ekrany.h"
#include "money_fixture.h"
#include "registers/contractors.h"
#include "store/close.h"

namespace velt::money::testing {
namespace {

// Fixture over MoneyTest with three helpers: marking work-copy entries by key, a confirmation
// callback that answers yes, and a lister of the open entries in a slot.
class RozliczeniaTest : public MoneyTest {
 protected:
  // Marks the work copy's entries of the given code-number pairs.
  static void zaznacz(std::initializer_list<std::string> ktore) {
    xbase::WorkArea* nn = store::AREA(kSlotNn);
    for (const std::string& k : ktore) {
      bool jest = false;
      // The scan restarts from the top for each key, so the keys may come in any order. Only the
      // first match is marked; a duplicate key marks nothing more.
      for ((void)nn->go_top(); !nn->eof(); (void)nn->skip(1)) {
        // Key example: RD "FV " and NRD "       1" give "FV-1"; a KO entry with a blank number
        // gives "KO-".
        if (TRIM(nn->str("RD")) + "-" + ALLTRIM(nn->str("NRD")) == k) {
          ZAZNACZ();
          jest = true;
          break;
        }
      }
      // A key with no matching entry fails the test and names that key.
      EXPECT_TRUE(jest) << k;
    }
  }

  // Passed to ROZLICZ_F10 as its callback. The compensation and refusal cases pass it; the
  // equal-sides case calls without one.
  static bool tak() { return true; }

  // The open entries of the month as "code-number WN/MA" lines.
  static std::vector<std::string> otwarte(int slot = 7) {
    std::vector<std::string> out;
    xbase::WorkArea* a = store::AREA(slot);
    // Order 0 lists records as stored. Entries put back by SKASUJ_KOMPENSATE therefore come after
    // FV-2 (see the expected list of that test).
    EXPECT_TRUE(a->set_order(0).ok());
    for ((void)a->go_top(); !a->eof(); (void)a->skip(1)) {
      // STR(...,8,2) pads to eight characters: 30 becomes "   30.00", so FV-2 reads "FV-2
      // 30.00/    0.00".
      out.push_back(TRIM(a->str("RD")) + "-" + ALLTRIM(a->str("NRD")) + " " +
                    STR(a->num("OBWN"), 8, 2) + "/" + STR(a->num("OBMA"), 8, 2));
    }
    return out;
  }
};

TEST_F(RozliczeniaTest, EqualSidesAreSettledIntoTheJournalAndTheCardLosesOnlyThem) {
  wpis("FV ", "1", 100, 0);
  wpis("KP ", "1", 0, 100);
  wpis("FV ", "2", 30, 0);
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  zaznacz({"FV-1", "KP-1"});
  // LWN and LMA are the marked debit and credit sums: 100 from FV-1 and 100 from KP-1.
  EXPECT_DOUBLE_EQ(LWN, 100);
  EXPECT_DOUBLE_EQ(LMA, 100);
  EXPECT_EQ(ROZLICZ_F10(), WynikF10::kRozliczone);
  EXPECT_EQ(otwarte(), std::vector<std::string>{"FV-2    30.00/    0.00"});
  // The journal in slot 8 gets both settled entries; the unmarked FV-2 stays open.
  EXPECT_EQ(rekordy(8), 2);
  ASSERT_TRUE(store::AREA(8)->go_top().ok());
  EXPECT_EQ(store::AREA(8)->date("R_DATA"), "20240520");
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBWN"), 30);
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBMA"), 0);
  EXPECT_EQ(ILE_WN + ILE_MA, 0) << "the marks are cleared";
  niezmiennik();
  // The same marks again find the entries gone: nothing is written twice.
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  // After settling, marking everything again finds only the one remaining debit entry, FV-2.
  ZAZNACZ_WSZYSTKO();
  EXPECT_EQ(ILE_WN, 1);
}

TEST_F(RozliczeniaTest, UnequalSidesAreCompensatedWithAKoPairBothInTheCurrency) {
  struct Przypadek {
    const char* nazwa;
    Pola waluta;
    const char* waluta_ko;
    double kurs_ko;
  };
  // The zloty case has a blank currency and rate 0. In the EUR case both source entries carry rate
  // 4.3, so the KO pair must inherit it.
  const Przypadek przypadki[] = {
      {"zloty", {}, "   ", 0},
      {"EUR", {{"WALUTA", "EUR"}, {"KURS", "4.3"}, {"WALUTA_X", "X"}}, "EUR", 4.3},
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    SetUp();
    wpis("FV ", "1", 100, 0, p.waluta);
    wpis("KP ", "1", 0, 60, p.waluta);
    ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
    ZAZNACZ_WSZYSTKO();
    // 100 against 60 does not balance, so the 40 difference becomes a KO pair instead of a plain
    // settlement.
    EXPECT_EQ(ROZLICZ_F10(&tak), WynikF10::kKompensata);
    // One KO entry of 40.00 stays open on the debit side.
    EXPECT_EQ(otwarte(), std::vector<std::string>{"KO-    40.00/    0.00"});
    // One KO half goes to the journal with FV-1 and KP-1. The other half stays open in slot 7.
    EXPECT_EQ(rekordy(8), 3) << "the invoice, the payment and the credit half of the pair";
    for (int slot : {7, 8}) {
      xbase::WorkArea* a = store::AREA(slot);
      ASSERT_TRUE(a->set_order(0).ok());
      for ((void)a->go_top(); !a->eof(); (void)a->skip(1)) {
        if (a->str("RD") != "KO ") continue;
        EXPECT_EQ(a->str("WALUTA"), p.waluta_ko) << slot;
        EXPECT_DOUBLE_EQ(a->num("KURS"), p.kurs_ko) << slot;
        // Both KO halves name the invoice they compensate in TRESC and carry SPZ "P", whichever
        // slot they sit in.
        EXPECT_EQ(TRIM(a->str("TRESC")), "FV-1");
        EXPECT_EQ(a->str("SPZ"), "P");
      }
    }
    niezmiennik();
    // The card total is the 40 open in the currency, converted by W_ZLOTYCH at the case's rate. In
    // the zloty case the rate is 0.
    EXPECT_NEAR(karta(3, "ODB1", "OBWN"), W_ZLOTYCH(40, p.kurs_ko), 0.001);
    // The work copy holds the open half for the next settling.
    ASSERT_TRUE(store::AREA(kSlotNn)->go_top().ok());
    EXPECT_EQ(store::AREA(kSlotNn)->str("RD"), "KO ");
    TearDown();
  }
}

TEST_F(RozliczeniaTest, ACompensationShowsItsBatchAndCanBeTakenBack) {
  wpis("FV ", "1", 100, 0);
  wpis("KP ", "1", 0, 60);
  wpis("FV ", "2", 10, 0);
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  zaznacz({"FV-1", "KP-1"});
  ASSERT_EQ(ROZLICZ_F10(&tak), WynikF10::kKompensata);
  // Marking "KO-" also makes the open half the current record. The marks are then cleared, so
  // KOMPENSATA_WPISY works from the current record alone.
  zaznacz({"KO-"});  // the open half is current
  ODZNACZ_WSZYSTKO();
  std::vector<std::string> partia;
  for (const xbase::Record& r : KOMPENSATA_WPISY()) {
    partia.push_back(TRIM(r.str("RD")) + "-" + ALLTRIM(r.str("NRD")));
  }
  EXPECT_EQ(partia, (std::vector<std::string>{"FV-1", "KP-1", "KO-"}));
  ASSERT_TRUE(SKASUJ_KOMPENSATE());
  // SKASUJ_KOMPENSATE reopens FV-1 and KP-1 and drops both KO halves. The card returns to 10 + 100
  // = 110.
  EXPECT_EQ(otwarte(), (std::vector<std::string>{"FV-2    10.00/    0.00", "FV-1   100.00/    0.00",
                                                 "KP-1     0.00/   60.00"}));
  EXPECT_EQ(ile(8, ""), 0) << "the batch left the journal";
  niezmiennik();
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBWN"), 110);
  // The work copy holds the entries back, unmarked.
  int w_kopii = 0;
  for ((void)store::AREA(kSlotNn)->go_top(); !store::AREA(kSlotNn)->eof();
       (void)store::AREA(kSlotNn)->skip(1)) {
    EXPECT_EQ(store::AREA(kSlotNn)->str("ZAP"), " ");
    ++w_kopii;
  }
  EXPECT_EQ(w_kopii, 3);
}

TEST_F(RozliczeniaTest, TheBankStatementNumberIsRequiredWithItsMarker) {
  // The presence of NR_WB.TXT makes settling ask for a bank statement number; its content is not
  // used.
  dir_.write("NR_WB.TXT", "");
  wpis("FV ", "1", 100, 0);
  wpis("KP ", "1", 0, 100);
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  ZAZNACZ_WSZYSTKO();
  // Enter on the empty number stays; Esc leaves without settling.
  rec_->inner().type({ENTER, ESC});
  EXPECT_FALSE(ROZLICZANIE());
  EXPECT_EQ(otwarte().size(), 2u);
  rec_->inner().type_text("WB 7/05");
  rec_->inner().type(ENTER);
  EXPECT_TRUE(ROZLICZANIE());
  EXPECT_TRUE(otwarte().empty());
  const std::string log = sys::read_file(sys::resolve(incident_log_name(store::HH))).value();
  // The incident log records the typed number after a "WB" prefix, giving "WB WB 7/05".
  EXPECT_NE(log.find("WB WB 7/05"), std::string::npos) << log;
}

TEST_F(RozliczeniaTest, RefusedSettlementsWriteNothing) {
  // The two sides differ only in rate (4.3 against 4.5), which is enough for the rate check to
  // refuse.
  const Pola eur43 = {{"WALUTA", "EUR"}, {"KURS", "4.3"}, {"WALUTA_X", "X"}};
  const Pola eur45 = {{"WALUTA", "EUR"}, {"KURS", "4.5"}, {"WALUTA_X", "X"}};
  struct Przypadek {
    const char* nazwa;
    std::vector<std::string> znaczone;
    double kp;
    WynikF10 wynik;
    const char* komunikat;
  };
  // The equal and unequal refusals differ in their message: two exclamation marks against three.
  const Przypadek przypadki[] = {
      {"nothing marked", {}, 100, WynikF10::kMalo, "BAW SIE CZYMS INNYM LUB ZAZNACZ COS"},
      {"one marked", {"FV-1"}, 100, WynikF10::kMalo, "ZAZNACZ COS JESZCZE"},
      {"equal at other rates",
       {"FV-1", "KP-1"},
       100,
       WynikF10::kNiezgodneKursy,
       "Blokada!! Niezgodne kursy!"},
      {"unequal at other rates",
       {"FV-1", "KP-1"},
       60,
       WynikF10::kNiezgodneKursy,
       "Blokada!!! Niezgodne kursy!"},
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    SetUp();
    wpis("FV ", "1", 100, 0, eur43);
    wpis("KP ", "1", 0, p.kp, eur45);
    ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
    // Each key is marked by its own call, so an empty list marks nothing.
    for (const std::string& k : p.znaczone) zaznacz({k});
    EXPECT_EQ(ROZLICZ_F10(&tak), p.wynik);
    ASSERT_FALSE(komunikaty().empty());
    EXPECT_EQ(komunikaty().back(), p.komunikat);
    // Every refusal leaves both entries open, the journal empty and the invariant intact.
    EXPECT_EQ(otwarte().size(), 2u);
    EXPECT_EQ(rekordy(8), 0);
    niezmiennik();
    TearDown();
  }
}

TEST_F(RozliczeniaTest, AnEntryLockedElsewhereStopsTheWholeBatch) {
  wpis("FV ", "1", 100, 0);
  wpis("FV ", "2", 50, 0);
  wpis("KP ", "1", 0, 150);
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  ZAZNACZ_WSZYSTKO();
  // A second handle on the month's fa_n.dbf locks record 2, which is FV-2 as the message shows. It
  // plays another workstation.
  auto inna = xbase::WorkArea::open(sys::resolve("24/05/fa_n.dbf").string(), "f2", {});
  ASSERT_TRUE(inna.ok());
  ASSERT_TRUE(*(*inna)->try_lock_record(2));
  EXPECT_FALSE(ROZLICZANIE());
  // One locked entry stops the whole batch: nothing is settled, and the card keeps 100 + 50 = 150.
  EXPECT_EQ(komunikaty().back(), "Zajety rekord: fa_n FV 2");
  EXPECT_EQ(otwarte().size(), 3u);
  EXPECT_EQ(rekordy(8), 0);
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBWN"), 150);
  niezmiennik();
}

TEST_F(RozliczeniaTest, AReceiptForTwoMarkedInvoicesNamesThemAndBalancesTheMarks) {
  wpis("FV ", "1", 100, 0);
  wpis("FV ", "2", 50, 0);
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  ZAZNACZ_WSZYSTKO();
  // The text of the marked entries joins their keys with commas, in list order.
  EXPECT_EQ(TEKST_ZAZNACZONYCH(), "FV-1,FV-2");
  // A payment document on the wrong side would not balance the marks.
  EXPECT_FALSE(PP_DODAJ("KW ", Date::today()));
  ASSERT_TRUE(PP_DODAJ("KP ", Date::today()));
  EXPECT_EQ(TRIM(tekst(6, "KP " + PADL("1", 8), "ODBIORCA")), "FV-1,FV-2");
  EXPECT_DOUBLE_EQ(liczba(6, "KP " + PADL("1", 8), "KWOTA"), 150);
  EXPECT_TRUE(STRONY_ROWNE());
  // The new receipt joins the marks on the credit side, which is why a plain ROZLICZ_F10 then
  // settles all three.
  EXPECT_EQ(ILE_MA, 1);
  niezmiennik();
  EXPECT_EQ(ROZLICZ_F10(), WynikF10::kRozliczone);
  EXPECT_TRUE(otwarte().empty());
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBWN"), 0);
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBMA"), 0);
}

// A payment for purchases names each by its text, a farmer's purchase by
// the company's own invoice and its date.
TEST_F(RozliczeniaTest, APaymentForPurchasesNamesAFarmersPurchaseByItsInvoiceAndDate) {
  typ("RR ", 0, {{"R_P", "P"}, {"S_Z", "Z"}, {"CUV", "C"}, {"KTO", "D"}, {"OPIS", "ROLNIK"}});
  wpis("PZ ", "1", 0, 200, {{"TRESC", "FA 77/2024 ZA TOWAR"}}, "DOST1", 103, "D");
  wpis("RR ", "4", 0, 300, {{"TRESC", "SKUP ZBOZA"}}, "DOST1", 103, "D");
  ASSERT_TRUE(ZO_FA_N("D", "DOST1"));
  ZAZNACZ_WSZYSTKO();
  // The purchase contributes the first 12 characters of its text: "FA 77/2024 ZA TOWAR" becomes
  // "FA 77/2024 Z". The RR entry is named by key and date.
  EXPECT_EQ(TEKST_ZAZNACZONYCH(), "FA 77/2024 Z,RR-4 z 10.05.2024");
  ASSERT_TRUE(PP_DODAJ("KW ", Date::today()));
  EXPECT_EQ(TRIM(tekst(6, "KW " + PADL("1", 8), "ODBIORCA")), "FA 77/2024 Z,RR-4 z 10.05.2024");
  niezmiennik();
}

TEST_F(RozliczeniaTest, ASplitPaymentCarriesTheVatOfTheMarkedPurchaseInvoices) {
  // Two purchase invoices of the supplier, one with its header in the month.
  wpis("FZ ", "1", 0, 246, {}, "DOST1", 103, "D");
  wpis("FZ ", "2", 0, 100, {}, "DOST1", 103, "D");
  // Only this header matches code, number, side and partner, so its VAT of 46 counts. FZ-2 has no
  // header and adds none.
  dopisz(6, {{"RD", "FZ "}, {"NRD", PADL("1", 8)}, {"KTO", "D"}, {"ODB", "DOST1"}, {"MAG", "1"},
             {"VAT", "46"}, {"DATA", "20240510"}});
  // This header has the same number but partner ODB1 on side O, so its 99 is ignored.
  dopisz(6, {{"RD", "FZ "}, {"NRD", PADL("1", 8)}, {"KTO", "O"}, {"ODB", "ODB1"}, {"MAG", "1"},
             {"VAT", "99"}, {"DATA", "20240510"}});  // another partner's document of the number
  ASSERT_TRUE(ZO_FA_N("D", "DOST1"));
  ZAZNACZ_WSZYSTKO();
  EXPECT_DOUBLE_EQ(VAT_ZAZNACZONYCH(), 46);
  // The transfer order carries it and balances the marks.
  DowodFinansowy pp;
  ASSERT_TRUE(PP_DODAJ("PP ", Date::today(), &pp, 0, VAT_ZAZNACZONYCH()));
  EXPECT_DOUBLE_EQ(pp.vat_mpp, 46);
  // The amount is the marked credit sum, 246 + 100 = 346, with the 46 VAT carried alongside it.
  EXPECT_DOUBLE_EQ(pp.kwota, 346);
  EXPECT_TRUE(STRONY_ROWNE());
  niezmiennik();
}

TEST_F(RozliczeniaTest, DeletingAndCorrectingAnEntryKeepTheTotalsTheSums) {
  wpis("FV ", "1", 100, 0);
  wpis("FV ", "2", 50, 0);
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  ASSERT_TRUE(store::AREA(kSlotNn)->go_top().ok());
  // FV-1 becomes 25 EUR at rate 4, which is still 100 zloty, so the card stays at 150.
  ASSERT_TRUE(POPRAW_WPIS(25, 0, "EUR", 4));
  EXPECT_EQ(tekst(7, "FV " + PADL("1", 8), "WALUTA"), "EUR");
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBWN"), 150);
  niezmiennik();
  ASSERT_TRUE(store::AREA(kSlotNn)->go_top().ok());
  ASSERT_TRUE(KASUJ_WPIS());
  EXPECT_EQ(otwarte(), std::vector<std::string>{"FV-2    50.00/    0.00"});
  niezmiennik();
  // The entry gone meanwhile: nothing deleted.
  ASSERT_TRUE(ZO_FA_N("O", "ODB1"));
  // FV-2 is deleted directly in fa_n, behind the work copy's back. KASUJ_WPIS then finds its entry
  // missing and refuses.
  ASSERT_TRUE(store::AREA(7)->go_to(2).ok());
  ASSERT_TRUE(*store::AREA(7)->try_lock_record());
  ASSERT_TRUE(store::AREA(7)->delete_record().ok());
  ASSERT_TRUE(store::AREA(7)->unlock().ok());
  ASSERT_TRUE(store::AREA(kSlotNn)->go_top().ok());
  EXPECT_FALSE(KASUJ_WPIS());
  EXPECT_EQ(komunikaty().back(), "Nie kasowalem.");
}

TEST(KursPoKorekcie, ANewAmountKeepsTheZlotyValueUnlessARateIsTyped) {
  struct Przypadek {
    double stara, nowa, stary_kurs, wpisany, wynik;
  };
  const Przypadek przypadki[] = {
      {430, 100, 0, 0, 4.3},      // zloty into a currency
      {100, 50, 4.3, 4.3, 8.6},   // a currency amount halved
      {100, 50, 4.3, 4.5, 4.5},   // a rate typed wins
      {100, -50, 4.3, 4.3, 4.3},  // another sign: not a conversion
      {100, 100, 4.3, 4.3, 4.3},  // the amount kept
      {300, 7, 0, 0, 42.857143},  // six decimals
  };
  for (const Przypadek& p : przypadki) {
    EXPECT_NEAR(KURS_PO_KOREKCIE(p.stara, p.nowa, p.stary_kurs, p.wpisany), p.wynik, 1e-9)
        << p.stara << " -> " << p.nowa;
  }
}

// Pairings come off in one unit: an entry locked elsewhere stops them all.
TEST_F(RozliczeniaTest, PairingsComeOffAllOrNothing) {
  wpis("FV ", "1", 100, 0, {{"ZAP", "R"}});
  wpis("KP ", "1", 0, 100, {{"ZAP", "R"}});
  auto inna = xbase::WorkArea::open(sys::resolve("24/05/fa_n.dbf").string(), "f2", {});
  ASSERT_TRUE(inna.ok());
  // Record 2 is KP-1; while it is locked, FV-1 keeps its "R" as well.
  ASSERT_TRUE(*(*inna)->try_lock_record(2));
  EXPECT_FALSE(KASUJ_PAROWANIA("O", "ODB1").has_value());
  EXPECT_EQ(tekst(7, "FV " + PADL("1", 8), "ZAP"), "R");
  ASSERT_TRUE((*inna)->unlock().ok());
  // After the unlock both pairings come off and the count is 2.
  EXPECT_EQ(KASUJ_PAROWANIA("O", "ODB1"), 2);
  EXPECT_EQ(tekst(7, "FV " + PADL("1", 8), "ZAP"), " ");
  EXPECT_EQ(tekst(7, "KP " + PADL("1", 8), "ZAP"), " ");
}

TEST_F(RozliczeniaTest, TheRecalculationMendsWrongTotalsAndLeavesRightOnesAlone) {
  wpis("FV ", "1", 100, 0);
  wpis("KP ", "1", 0, 40, {}, "ODB2");
  wpis("PZ ", "7", 0, 80, {{"WALUTA", "EUR"}, {"KURS", "4.25"}}, "DOST1", 103, "D");
  // A byte copy of zd.dbf, taken to prove later that the supplier card is not rewritten.
  const std::string zd_przed = sys::read_file(sys::resolve("24/05/zd.dbf")).value();
  // A card whose totals went wrong.
  xbase::WorkArea* zo = store::AREA(3);
  ASSERT_TRUE(zo->set_order(1).ok() && zo->seek(PADR("ODB1", 8)).ok());
  ASSERT_TRUE(*zo->try_lock_record());
  // The right debit total is 100, from FV-1 alone, since KP-1 belongs to ODB2. The value 200 is
  // deliberately wrong.
  ASSERT_TRUE(zo->put_num("OBWN", 200).ok());
  ASSERT_TRUE(zo->unlock().ok());
  ASSERT_TRUE(ZO_FN_KOR());
  niezmiennik();
  EXPECT_EQ(sys::read_file(sys::resolve("24/05/zd.dbf")).value(), zd_przed)
      << "a card that was right is not rewritten";
  // 80 EUR at 4.25 gives 340 on the supplier card.
  EXPECT_DOUBLE_EQ(karta(103, "DOST1", "OBMA"), 340);

  // The repeated close calls it through its hook with the month's tables
  // closed: on consistent data nothing is written.
  ZAREJESTRUJ_MONEY();
  const std::string zo_przed = sys::read_file(sys::resolve("24/05/zo.dbf")).value();
  // The tables are closed before the call and again before the file is read, so the byte
  // comparison sees only what the hook wrote.
  store::ZAMKNIJ_OBSZARY();
  ASSERT_TRUE(store::ZO_FN_KOR && store::ZO_FN_KOR());
  store::ZAMKNIJ_OBSZARY();
  EXPECT_EQ(sys::read_file(sys::resolve("24/05/zo.dbf")).value(), zo_przed);
  // Both hooks are cleared so later tests do not run them.
  store::ZO_FN_KOR = nullptr;
  registers::ZO_ROZRACHUNKI = nullptr;
}

}  // namespace
}  // namespace velt::money::testing
