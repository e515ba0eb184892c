// Posting, the correction's take-out and repost, deletion, and the journal
// finished at the next start.
#include "trade/ksiegowanie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/sys/io.h"
#include "registers/numbering.h"
#include "store/korekta.h"
#include "trade/dziennik.h"
#include "trade/rezerwacje.h"
#include "trade_fixture.h"

namespace velt::trade::testing {
namespace {

using ::testing::Contains;

// What posting moves: the counters of the cards and partners, and the
// document tables' live records.
struct Stan {
  std::map<std::string, std::vector<double>> karty;
  std::map<std::string, std::pair<double, double>> kontrahenci;
  long naglowki = 0, linie = 0, wpisy = 0;
  bool operator==(const Stan&) const = default;
};

std::vector<double> pola_karty(const xbase::WorkArea& a) {
  std::vector<double> v;
  for (const char* f : {"ILOSC", "B_P_I", "B_R_I", "B_R_I_SD", "REZERWA0", "CENA0"}) {
    v.push_back(ROUND(a.num(f), 6));
  }
  return v;
}

int zywe(int slot) {
  xbase::WorkArea* a = store::AREA(slot);
  EXPECT_TRUE(a->set_order(0).ok());
  int n = 0;
  for ((void)a->go_top(); !a->eof(); (void)a->skip(1)) ++n;
  return n;
}

Stan stan() {
  Stan s;
  xbase::WorkArea* as = store::AREA(2);
  (void)as->set_order(0);
  for ((void)as->go_top(); !as->eof(); (void)as->skip(1)) {
    s.karty[as->str("MAG") + as->str("INDEKS")] = pola_karty(*as);
  }
  for (int slot : {3, 103}) {
    xbase::WorkArea* z = store::AREA(slot);
    (void)z->set_order(0);
    for ((void)z->go_top(); !z->eof(); (void)z->skip(1)) {
      s.kontrahenci[std::to_string(slot) + z->str("ODB")] = {z->num("OBWN"), z->num("OBMA")};
    }
  }
  s.naglowki = zywe(6);
  s.linie = zywe(5);
  s.wpisy = zywe(7);
  return s;
}

void PrintTo(const Stan& s, std::ostream* os) {
  for (const auto& [k, v] : s.karty) {
    *os << k << ":";
    for (double d : v) *os << " " << d;
    *os << "; ";
  }
  for (const auto& [k, v] : s.kontrahenci) *os << k << " " << v.first << "/" << v.second << "; ";
  *os << "headers " << s.naglowki << " lines " << s.linie << " entries " << s.wpisy;
}

class PostingTest : public TradeTest {
 protected:
  // The cards as the recalculation of the month leaves them from their
  // opening values.
  Stan przeliczony() {
    xbase::WorkArea* as = store::AREA(2);
    EXPECT_TRUE(as->set_order(0).ok());
    for ((void)as->go_top(); !as->eof(); (void)as->skip(1)) {
      EXPECT_TRUE(*as->try_lock_record());
      EXPECT_TRUE(as->put_num("ILOSC", as->num("B_BO_I")).ok());
      EXPECT_TRUE(as->put_num("CENA0", as->num("B_BO_I") != 0
                                           ? as->num("B_BO_W") / as->num("B_BO_I")
                                           : 0)
                      .ok());
      for (const char* f : {"B_P_I", "B_P_W", "B_R_I", "B_R_W", "B_R_I_SD"}) {
        EXPECT_TRUE(as->put_num(f, 0).ok());
      }
      EXPECT_TRUE(as->unlock().ok());
    }
    EXPECT_TRUE(store::KOREKTA_AS());
    return stan();
  }

  void SetUp() override {
    TradeTest::SetUp();
    karta("1", "A", 10, 6);
    karta("1", "B", 5, 9);
    kontrahent(3, "ODB1");
    kontrahent(103, "DOST1");
  }
  // A sale of 3 x 10.00 net at 23 % typed with its reservation.
  void sprzedaz() {
    M_RD = "FV ";
    M_ODB = PADR("ODB1", 8);
    linia("1", "A", 3, 10);
    ASSERT_EQ(REZ_RE(*TYP_DOWODU("FV "), "1", "A", 3), Rezerwacja::kZrobiona);
  }
  void zakup() {
    M_RD = "PZ ";
    M_ODB = PADR("DOST1", 8);
    M_NB = "N";
    linia("1", "B", 10, 12);
  }
};

TEST_F(PostingTest, SaleWritesHeaderLineStockSettlementAndTurnover) {
  sprzedaz();
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 3);
  const WynikKsiegowania w = REP_DOW_WITH_D();
  ASSERT_TRUE(w.ok) << w.zajety << w.blad;
  const std::string klucz = "FV        8";
  EXPECT_EQ(M_NRD, "       8");
  EXPECT_DOUBLE_EQ(liczba(9, "FV ", "NRD"), 8);
  // Header.
  EXPECT_DOUBLE_EQ(liczba(6, klucz, "NETTO"), 30);
  EXPECT_DOUBLE_EQ(liczba(6, klucz, "VAT"), 6.9);
  EXPECT_DOUBLE_EQ(liczba(6, klucz, "WARTOSC0"), 18);
  EXPECT_EQ(tekst(6, klucz, "ODB"), "ODB1    ");
  EXPECT_EQ(tekst(6, klucz, "OPERATOR"), "1");
  // Line: renumbered, cost at the card's average.
  EXPECT_EQ(tekst(5, klucz + "  1", "INDEKS"), "A       ");
  EXPECT_DOUBLE_EQ(liczba(5, klucz + "  1", "CENA0"), 6);
  EXPECT_DOUBLE_EQ(liczba(5, klucz + "  1", "WARTOSC"), 30);
  EXPECT_DOUBLE_EQ(liczba(5, klucz + "  1", "PODATEK"), 6.9);
  // Stock: 10 -> 7, issues 3, reservation given back.
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 7);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "B_R_I"), 3);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "B_R_I_SD"), 0);  // an invoice is not a retail sale
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 0);
  // Settlement entry and the customer's debit.
  EXPECT_DOUBLE_EQ(liczba(7, klucz, "OBWN"), 36.9);
  EXPECT_DOUBLE_EQ(liczba(7, klucz, "OBMA"), 0);
  EXPECT_EQ(tekst(7, klucz, "TERMIN"), "20240603");
  EXPECT_DOUBLE_EQ(liczba(3, "ODB1", "OBWN"), 36.9);
  // The working table is empty, the journal and the ledger gone.
  EXPECT_EQ(rekordy(4), 0);
  EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_DZIENNIKA())));
  EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_REZERWACJI())));
}

TEST_F(PostingTest, CashSaleIsDebitedAndCreditedAtOnce) {
  M_SPZ = "G";
  sprzedaz();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  EXPECT_DOUBLE_EQ(liczba(7, "FV        8", "OBWN"), 36.9);
  EXPECT_DOUBLE_EQ(liczba(7, "FV        8", "OBMA"), 36.9);
  EXPECT_DOUBLE_EQ(liczba(6, "FV        8", "KWOTA"), 36.9);
  EXPECT_DOUBLE_EQ(liczba(3, "ODB1", "OBMA"), 36.9);
}

TEST_F(PostingTest, PurchaseValuesTheReceiptAtTheWeightedAverage) {
  zakup();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "ILOSC"), 15);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "CENA0"), 11);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "CENA_PZ"), 12);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "B_P_I"), 10);
  EXPECT_EQ(tekst(2, "1B", "RD_PZ"), "PZ ");
  EXPECT_DOUBLE_EQ(liczba(5, "PZ        1  1", "CENA0"), 12);
  EXPECT_DOUBLE_EQ(liczba(7, "PZ        1", "OBMA"), 147.6);
  EXPECT_DOUBLE_EQ(liczba(103, "DOST1", "OBMA"), 147.6);
  // A purchase without a remark is reminded of the supplier's invoice number.
  EXPECT_THAT(tekst(6, "PZ        1", "ODBIORCA"), ::testing::HasSubstr("PISZ NR FV"));
}

// One receipt onto a card of stock s at average c, posted, then the month
// recalculated: the average both leave on the card.
TEST_F(PostingTest, ReceiptAverageIsTheSameAfterPostingAndAfterTheRecalculation) {
  const struct {
    const char* name;
    double s, c, q, p;
    const char* zle_uzgo;
    double srednia;
  } cases[] = {
      {"weighted", 5, 9, 10, 12, "N", 11},
      {"negative stock brought to zero or above takes the new price", -3, 9, 10, 12, "N", 12},
      {"stock that stays negative keeps its average", -15, 9, 10, 12, "N", 9},
      {"... or takes the new price when told so", -15, 9, 10, 12, "T", 12},
      {"a first receipt", 0, 0, 4, 2.5, "N", 2.5},
      {"a return that empties the card takes its price", 4, 9, -4, 7, "N", 7},
      {"a return larger than the stock keeps the average", 2, 9, -5, 12, "N", 9},
      {"a return onto negative stock keeps the average", -2, 9, -1, 12, "N", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    J_ZLE_UZGO = c.zle_uzgo;
    karta("1", "R", c.s, c.c);
    M_RD = "PZ ";
    M_ODB = PADR("DOST1", 8);
    linia("1", "R", c.q, c.p);
    ASSERT_TRUE(REP_DOW_WITH_D().ok);
    EXPECT_DOUBLE_EQ(liczba(2, "1R", "CENA0"), c.srednia);
    const Stan posting = stan();
    EXPECT_EQ(przeliczony().karty, posting.karty);
  }
  J_ZLE_UZGO = "N";
}

TEST_F(PostingTest, ProFormaOnlyEmptiesTheWorkingLines) {
  M_RD = "PRO";
  linia("1", "A", 3, 10);
  const Stan przed = stan();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  EXPECT_EQ(stan(), przed);
  EXPECT_EQ(rekordy(4), 0);
}

TEST_F(PostingTest, CorrectionPostedUnchangedOrLeftLeavesEverythingAsBefore) {
  sprzedaz();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  zakup();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  const Stan przed = stan();
  for (const std::string rd : {"FV ", "PZ "}) {
    for (bool porzucona : {false, true}) {
      SCOPED_TRACE(rd + (porzucona ? " left with Esc" : " posted"));
      M_RD = rd;
      M_NRD = rd == "FV " ? NRD_TEKST(8) : NRD_TEKST(1);
      KLUCZ = 2;
      ASSERT_TRUE(REP_D_WITH_DOW().ok);
      // Out of the books while it is corrected; the lines in the working table.
      EXPECT_EQ(ile(6, rd + M_NRD), 0);
      EXPECT_EQ(rekordy(4), 1);
      EXPECT_TRUE(JEST_KOREKTA_W_TOKU());
      if (rd == "FV ") {
        EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 3);
      }
      const WynikKsiegowania w = porzucona ? PRZYWROC_KOREKTE() : REP_DOW_WITH_D();
      ASSERT_TRUE(w.ok) << w.blad << w.zajety;
      EXPECT_EQ(stan(), przed);
      EXPECT_EQ(tekst(6, rd + M_NRD, "ZAP"), "2");
      EXPECT_FALSE(JEST_KOREKTA_W_TOKU());
    }
  }
}

TEST_F(PostingTest, ViewingLoadsTheDocumentAndChangesNothing) {
  sprzedaz();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  const Stan przed = stan();
  M_ODB = PADR("", 8);
  M_NRD = NRD_TEKST(8);
  KLUCZ = 1;
  ASSERT_TRUE(REP_D_WITH_DOW().ok);
  EXPECT_EQ(stan(), przed);
  EXPECT_EQ(M_ODB, "ODB1    ");
  EXPECT_DOUBLE_EQ(M2_WARTOSC, 36.9);
  const auto czytane = LINIE_DD();
  ASSERT_TRUE(czytane.ok());
  const std::vector<LiniaSumy>& dd = *czytane;
  ASSERT_EQ(dd.size(), 1u);
  EXPECT_DOUBLE_EQ(dd[0].ilosc, 3);
  EXPECT_FALSE(JEST_KOREKTA_W_TOKU());
  M_NRD = NRD_TEKST(99);
  EXPECT_FALSE(REP_D_WITH_DOW().ok);
  EXPECT_THAT(komunikaty(), Contains("1. Nie ma juz dowodu"));
}

TEST_F(PostingTest, DocumentUnderCorrectionIsRefusedToOthers) {
  sprzedaz();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  KLUCZ = 2;
  ASSERT_TRUE(REP_D_WITH_DOW().ok);
  KLUCZ = 2;
  EXPECT_FALSE(REP_D_WITH_DOW().ok);
  EXPECT_FALSE(KASUJ_DOWOD("FV ", NRD_TEKST(8)).ok);
}

TEST_F(PostingTest, PostingThenDeletingLeavesTheTablesAsBefore) {
  const Stan przed = stan();
  sprzedaz();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  zakup();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  ASSERT_TRUE(KASUJ_DOWOD("PZ ", NRD_TEKST(1)).ok);
  ASSERT_TRUE(KASUJ_DOWOD("FV ", NRD_TEKST(8)).ok);
  EXPECT_EQ(stan(), przed);
}

TEST_F(PostingTest, InvoiceCancelsOnlyTheNamedNotesOfItsPartnerNotYetInvoiced) {
  kontrahent(3, "ODB2");
  // Issue notes 1 and 2 to ODB1, 3 to ODB2; note 2 is already invoiced.
  for (const char* odb : {"ODB1", "ODB1", "ODB2"}) {
    M_RD = "WZ ";
    M_ODB = PADR(odb, 8);
    linia("1", "A", 2, 0, "");
    ASSERT_TRUE(REP_DOW_WITH_D().ok);
  }
  xbase::WorkArea* dowod = store::AREA(6);
  ASSERT_TRUE(dowod->set_order(1).ok() && dowod->seek("WZ " + NRD_TEKST(2)).ok());
  ASSERT_TRUE(*dowod->try_lock_record());
  ASSERT_TRUE(dowod->put_str("R_RD", "FV ").ok());
  ASSERT_TRUE(dowod->unlock().ok());
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 4);

  const std::vector<NotaWz> noty = NOTY_WZ("WZ 1,2.3", "ODB1", *TYP_DOWODU("FV "));
  ASSERT_EQ(noty.size(), 1u);
  EXPECT_EQ(noty[0].nrd, NRD_TEKST(1));
  ASSERT_TRUE(KASUJ_WZ(noty[0], "FV ", NRD_TEKST(8)).ok);
  // Its stock is back, its header and lines gone, pointing to the invoice.
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 6);
  EXPECT_EQ(ile(6, "WZ " + NRD_TEKST(1)), 0);
  EXPECT_EQ(ile(5, "WZ " + NRD_TEKST(1)), 0);
  xbase::ShowDeleted widac;
  EXPECT_EQ(tekst(6, "WZ " + NRD_TEKST(1), "R_NRD"), NRD_TEKST(8));
}

TEST_F(PostingTest, PostedDocumentIsLeftUnlockedForOtherWorkstations) {
  sprzedaz();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  // Another workstation locks the new header, line and settlement entry.
  for (int slot : {6, 5, 7}) {
    SCOPED_TRACE(slot);
    xbase::WorkArea* a = store::AREA(slot);
    ASSERT_TRUE(a->set_order(1).ok() && a->seek("FV " + NRD_TEKST(8)).ok() && a->found());
    auto inna = xbase::WorkArea::open(a->path(), "inna", {});
    ASSERT_TRUE(inna.ok());
    const auto got = (*inna)->try_lock_record(a->recno());
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(*got);
  }
}

TEST_F(PostingTest, BusyCardWritesNothingAndNamesTheCard) {
  sprzedaz();
  linia("1", "B", 1, 10);
  const Stan przed = stan();
  // Another workstation holds card B.
  xbase::WorkArea* as = store::AREA(2);
  ASSERT_TRUE(as->set_order(1).ok());
  ASSERT_TRUE(as->seek("1B").ok());
  auto inny = xbase::WorkArea::open(as->path(), "inny", {});
  ASSERT_TRUE(inny.ok());
  ASSERT_TRUE(*(*inny)->try_lock_record(as->recno()));
  const WynikKsiegowania w = REP_DOW_WITH_D();
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.zajety, "karta 1 B       ");
  EXPECT_EQ(stan(), przed);
  EXPECT_DOUBLE_EQ(liczba(9, "FV ", "NRD"), 7);
  EXPECT_EQ(rekordy(4), 2);
  // Released: the same document posts.
  ASSERT_TRUE((*inny)->unlock().ok());
  EXPECT_TRUE(REP_DOW_WITH_D().ok);
}

TEST_F(PostingTest, ValueTooWideForItsFieldWritesNothingAndNamesTheField) {
  // The partner's turnover would pass the width of OBWN.
  kontrahent(3, "ODB2", {{"OBWN", "999999999990"}});
  sprzedaz();
  M_ODB = PADR("ODB2", 8);
  const Stan przed = stan();
  const WynikKsiegowania w = REP_DOW_WITH_D();
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.blad, "wartosc");
  EXPECT_THAT(komunikaty(), Contains(::testing::HasSubstr("OBWN")));
  EXPECT_EQ(stan(), przed);
  EXPECT_DOUBLE_EQ(liczba(9, "FV ", "NRD"), 7);
  EXPECT_EQ(rekordy(4), 1);
}

TEST_F(PostingTest, EveryRecordOfTheUnitStaysLockedWhileItIsWritten) {
  sprzedaz();
  linia("1", "B", 1, 10);
  static std::unique_ptr<xbase::WorkArea> inny;
  static std::vector<bool> zajete;
  auto otwarty = xbase::WorkArea::open(store::AREA(2)->path(), "inny", {});
  ASSERT_TRUE(otwarty.ok());
  inny = std::move(*otwarty);
  zajete.clear();
  PO_ZMIANIE = [](int n) {
    if (n != 0) return;
    for (std::uint32_t rec : {1u, 2u}) {
      auto got = inny->try_lock_record(rec);
      zajete.push_back(got && !*got);
    }
  };
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  PO_ZMIANIE = nullptr;
  EXPECT_EQ(zajete, (std::vector<bool>{true, true}));
  // Free again once the unit is over.
  auto got = inny->try_lock_record(1);
  EXPECT_TRUE(got && *got);
  inny.reset();
}

TEST_F(PostingTest, PrintedNumberTakenMeanwhileMovesToTheNextFree) {
  // Two workstations print at once: 8 and 9. The second posts first; then
  // the first. Each keeps its own number.
  std::string nrd1(8, ' '), nrd2(8, ' ');
  bool f1 = false, f2 = false;
  ASSERT_TRUE(REZERWUJ_NRD("FV ", nrd1, f1));
  ASSERT_TRUE(REZERWUJ_NRD("FV ", nrd2, f2));
  EXPECT_EQ(nrd1, NRD_TEKST(8));
  EXPECT_EQ(nrd2, NRD_TEKST(9));
  // The first abandons: its number is not the last one, the gap stays.
  EXPECT_FALSE(ZWOLNIJ_NRD("FV ", nrd1));
  sprzedaz();
  M_NRD = nrd2;
  DRUK_F = true;
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  EXPECT_EQ(ile(6, "FV        9"), 1);
  EXPECT_EQ(ile(6, "FV        8"), 0);
  EXPECT_DOUBLE_EQ(liczba(9, "FV ", "NRD"), 9);
}

// The workstation stops after each change of the unit in turn; its next
// start finishes the document.
struct Zatrzymanie {
  int po;
};

TEST_F(PostingTest, StartFinishesAPostingStoppedAfterAnyChange) {
  // The reference: the same sale posted without a stop.
  sprzedaz();
  linia("1", "B", 2, 5);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  const Stan wzor = stan();
  ASSERT_TRUE(KASUJ_DOWOD("FV ", NRD_TEKST(8)).ok);
  const Stan pusty = stan();
  for (int stop = 0; stop < 8; ++stop) {
    SCOPED_TRACE(stop);
    ASSERT_TRUE(store::NOWE_DD());
    sprzedaz();
    linia("1", "B", 2, 5);
    static int granica;
    granica = stop;
    PO_ZMIANIE = [](int n) {
      if (n == granica) throw Zatrzymanie{n};
    };
    bool zatrzymany = false;
    try {
      (void)REP_DOW_WITH_D();
    } catch (const Zatrzymanie&) {
      zatrzymany = true;
    }
    PO_ZMIANIE = nullptr;
    if (!zatrzymany) break;  // fewer changes than stops: all covered
    ASSERT_TRUE(sys::file_exists(sys::resolve(PLIK_DZIENNIKA())));
    ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
    Stan po = stan();
    EXPECT_EQ(po.karty, wzor.karty);
    EXPECT_EQ(po.kontrahenci, wzor.kontrahenci);
    EXPECT_EQ(po.naglowki - pusty.naglowki, 1);
    EXPECT_EQ(po.linie - pusty.linie, 2);
    EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_DZIENNIKA())));
    // Back to the empty month for the next stop.
    const std::string nr = NRD_TEKST(static_cast<long>(liczba(9, "FV ", "NRD")));
    ASSERT_TRUE(KASUJ_DOWOD("FV ", nr).ok);
  }
}

// Workstation 1 stops after a change reached its record but before the
// journal noted it done; workstation 3 then wants the same card. Its lock
// waits for workstation 1's next start, which applies the change once;
// then workstation 3 gets the card.
TEST_F(PostingTest, ChangeAppliedBeforeAStopIsNotAppliedAgainAfterAnotherWorkstationsChange) {
  sprzedaz();
  PO_ZMIANIE = [](int n) {
    if (n == 0) throw Zatrzymanie{n};  // the card's change is the unit's first
  };
  EXPECT_THROW((void)REP_DOW_WITH_D(), Zatrzymanie);  // only the throw matters
  PO_ZMIANIE = nullptr;
  ASSERT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 7);  // written, not noted done

  const TypDowodu fv = *TYP_DOWODU("FV ");
  store::STACJA = 3;
  EXPECT_EQ(REZ_RE(fv, "1", "A", 2), Rezerwacja::kZajety);
  EXPECT_THAT(komunikaty(), Contains("Stacja 01 nie dokonczyla zapisu dowodu"));
  store::STACJA = 1;
  ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
  store::STACJA = 3;
  EXPECT_EQ(REZ_RE(fv, "1", "A", 2), Rezerwacja::kZrobiona);

  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 7);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "B_R_I"), 3);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 2);
  EXPECT_DOUBLE_EQ(liczba(3, "ODB1", "OBWN"), 36.9);
  EXPECT_EQ(ile(6, "FV "), 1);
  store::STACJA = 1;
}

// What the start makes of an update not noted done, by the fields the
// update changes (ILOSC, REZERWA0) and another one (CENA).
TEST(JournalRecovery, UpdateNotNotedDoneIsJudgedByTheFieldsItChanges) {
  auto uklad = xbase::Structure::make(
      {{"ILOSC", 'N', 10, 3}, {"REZERWA0", 'N', 10, 3}, {"CENA", 'N', 10, 2}});
  ASSERT_TRUE(uklad.ok());
  const auto s = std::make_shared<const xbase::Structure>(std::move(*uklad));
  const auto rekord = [&](double ilosc, double rez, double cena) {
    xbase::Record r(s);
    EXPECT_TRUE(r.put_num("ILOSC", ilosc).ok());
    EXPECT_TRUE(r.put_num("REZERWA0", rez).ok());
    EXPECT_TRUE(r.put_num("CENA", cena).ok());
    return r;
  };
  const xbase::Record przed = rekord(10, 3, 5), po = rekord(7, 0, 5);
  using detail::Ocena;
  const struct {
    xbase::Record teraz;
    Ocena ocena;
  } przypadki[] = {
      {rekord(7, 0, 5), Ocena::kZrobiona},
      {rekord(7, 0, 6), Ocena::kZrobiona},     // another field changed since
      {rekord(10, 3, 5), Ocena::kNiezrobiona},
      {rekord(10, 3, 6), Ocena::kNiezrobiona},
      {rekord(7, 2, 5), Ocena::kNiejasna},     // a changed field moved again
      {rekord(10, 5, 5), Ocena::kNiejasna},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.teraz.num("ILOSC") + p.teraz.num("REZERWA0") / 100 + p.teraz.num("CENA") / 1e4);
    EXPECT_EQ(detail::OCEN(przed, po, p.teraz), p.ocena);
  }
}

TEST_F(PostingTest, StartPostsBackACorrectionLeftOpen) {
  sprzedaz();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  const Stan przed = stan();
  M_NRD = NRD_TEKST(8);
  KLUCZ = 2;
  ASSERT_TRUE(REP_D_WITH_DOW().ok);
  // The workstation stops here; at its next start the line buffer is new.
  ASSERT_TRUE(store::NOWE_DD());
  KLUCZ = 0;
  ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
  EXPECT_EQ(stan(), przed);
  EXPECT_FALSE(JEST_KOREKTA_W_TOKU());
}

TEST_F(PostingTest, StartReleasesWhatACrashedWorkstationHeldReserved) {
  sprzedaz();
  linia("1", "B", 2, 5);
  ASSERT_EQ(REZ_RE(*TYP_DOWODU("FV "), "1", "B", 2), Rezerwacja::kZrobiona);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "REZERWA0"), 2);
  ASSERT_TRUE(store::NOWE_DD());
  ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 0);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "REZERWA0"), 0);
}

TEST_F(PostingTest, WorkingLineThatCannotBeWrittenStopsPostingBeforeAnyWrite) {
  sprzedaz();
  linia("1", "B", 2, 5);
  const Stan przed = stan();
  // A changed working line whose write fails when the walk moves off it.
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_TRUE(dd->set_order(0).ok());
  ASSERT_TRUE(dd->go_to(1).ok());
  ASSERT_TRUE(dd->put_str("NAZWA", "ZMIENIONA").ok());
  {
    sys::faults::Scope scope;
    sys::faults::arm(sys::IoOp::kWrite, 1);
    const WynikKsiegowania w = REP_DOW_WITH_D();
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.blad, "dd");
    EXPECT_EQ(sys::faults::failed(), 1u);
  }
  EXPECT_EQ(stan(), przed);
  EXPECT_DOUBLE_EQ(liczba(9, "FV ", "NRD"), 7);
  EXPECT_EQ(rekordy(4), 2);
  // The same lines post once the disk takes the write.
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 7);
}

// Each sync of a posting failing in turn (the journal's, the tables' one
// commit, the fresh line buffer's): the posting says it failed, and after
// the next start the document is there whole or not at all.
TEST_F(PostingTest, FailedSyncLeavesTheDocumentWholeOrAbsentAfterTheStart) {
  bool przeszla = false;
  for (std::uint64_t n = 1; n < 20 && !przeszla; ++n) {
    SCOPED_TRACE(n);
    TearDown();
    SetUp();
    sprzedaz();
    const Stan przed = stan();
    // The start releases what the workstation still held reserved.
    Stan bez_rezerwacji = przed;
    bez_rezerwacji.karty.at("1A       ")[4] = 0;
    bool ok = false;
    {
      sys::faults::Scope scope;
      sys::faults::arm(sys::IoOp::kSync, n);
      ok = REP_DOW_WITH_D().ok;
      przeszla = sys::faults::failed() == 0;
    }
    EXPECT_EQ(ok, przeszla);
    // A posting that failed before its first table write stays unposted.
    const bool nic_nie_zapisala = stan() == przed;
    ASSERT_TRUE(DZIENNIK_PRZY_STARCIE());
    EXPECT_FALSE(sys::file_exists(sys::resolve(PLIK_DZIENNIKA())));
    if (nic_nie_zapisala) {
      EXPECT_EQ(stan(), bez_rezerwacji);
    }
    if (ile(6, "FV " + NRD_TEKST(8)) == 0) {
      EXPECT_EQ(stan(), bez_rezerwacji);
      EXPECT_EQ(rekordy(4), 1);  // the lines wait to be posted again
    } else {
      EXPECT_EQ(ile(5, "FV " + NRD_TEKST(8)), 1);
      EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 7);
      EXPECT_DOUBLE_EQ(liczba(2, "1A", "REZERWA0"), 0);
      EXPECT_DOUBLE_EQ(liczba(3, "ODB1", "OBWN"), 36.9);
      EXPECT_EQ(ile(7, "FV " + NRD_TEKST(8)), 1);
    }
  }
  EXPECT_TRUE(przeszla) << "no run got past the last sync";
}

TEST_F(PostingTest, DocumentWhoseLinesCannotBeReadIsNeitherDeletedNorOpened) {
  sprzedaz();
  linia("1", "B", 2, 5);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  // "dow" lost its last line while its index still lists it, as a table
  // whose tail did not reach the disk leaves it.
  store::ZAMKNIJ_WSZYSTKO();
  const auto plik = sys::resolve(std::string(kOkres) + "\\dow.dbf");
  {
    std::fstream dow(plik, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char h[12];
    dow.read(reinterpret_cast<char*>(h), sizeof h);
    ASSERT_EQ(h[4], 2);
    h[4] = 1;
    dow.seekp(0);
    dow.write(reinterpret_cast<const char*>(h), sizeof h);
    dow.seekp(h[8] + 256 * h[9] + h[10] + 256 * h[11]);
    dow.put('\x1a');
    ASSERT_TRUE(dow.good());
    std::filesystem::resize_file(plik, h[8] + 256 * h[9] + h[10] + 256 * h[11] + 1);
  }
  otworz();
  const double ilosc_a = liczba(2, "1A", "ILOSC"), ilosc_b = liczba(2, "1B", "ILOSC");
  const double obwn = liczba(3, "ODB1", "OBWN");
  const struct {
    const char* name;
    std::function<WynikKsiegowania()> run;
  } cases[] = {
      {"deletion", [] { return KASUJ_DOWOD("FV ", NRD_TEKST(8)); }},
      {"correction",
       [] {
         M_RD = "FV ";
         M_NRD = NRD_TEKST(8);
         KLUCZ = 2;
         return REP_D_WITH_DOW();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    komunikaty().clear();
    const WynikKsiegowania w = c.run();
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.blad, "odczyt");
    // The window names the file that failed (its tail is what fits).
    EXPECT_THAT(komunikaty(), Contains(::testing::HasSubstr("dow")));
    EXPECT_EQ(ile(6, "FV " + NRD_TEKST(8)), 1);
    EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), ilosc_a);
    EXPECT_DOUBLE_EQ(liczba(2, "1B", "ILOSC"), ilosc_b);
    EXPECT_DOUBLE_EQ(liczba(3, "ODB1", "OBWN"), obwn);
    EXPECT_FALSE(JEST_KOREKTA_W_TOKU());
  }
}

// The settlement entry and the partner's turnover in a currency and on a
// farmer's purchase; deleting the document takes the turnover back exactly.
TEST_F(PostingTest, SettlementInACurrencyAndOfAFarmersPurchase) {
  typ("RR ", 0, {{"R_P", "P"}, {"S_Z", "Z"}, {"CUV", "C"}, {"KTO", "D"}, {"OPIS", "FAKTURA RR ROLNIK"}});
  const struct {
    const char* name;
    const char* rd;
    const char* odb;
    bool tabela_walut;
    double kurs, dolar;
    double cena;              // 10 pieces at this net price, 23 %
    double wpis_wn, wpis_ma;  // the fa_N entry
    double obrot_wn, obrot_ma;  // the partner's turnover
  } cases[] = {
      // 10 x 10.00 sold: 123.00 in the currency, 553.50 zloty at 4.5.
      {"sale in EUR with the currency table", "FV ", "ODB1", true, 4.5, 0, 10, 123, 0, 553.5, 0},
      {"sale in EUR without it", "FV ", "ODB1", false, 4.5, 0, 10, 123, 0, 123, 0},
      {"purchase in EUR with its currency amount", "PZ ", "DOST1", false, 4, 120, 12, 0, 147.6,
       0, 480},
      {"purchase in EUR without one", "PZ ", "DOST1", false, 4, 0, 12, 0, 147.6, 0, 147.6},
      // Net 1200: 1.20 withheld from the 1476.00 owed.
      {"farmer's purchase", "RR ", "DOST1", false, 0, 0, 120, 0, 1474.8, 0, 1474.8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wal = sys::resolve("WAL.DBF");
    if (c.tabela_walut) {
      ASSERT_TRUE(sys::write_file_atomic(wal, "").ok());
    } else {
      (void)sys::remove_file(wal);  // absent either way
    }
    const int slot = std::string(c.rd) == "FV " ? 3 : 103;
    const double wn = liczba(slot, c.odb, "OBWN"), ma = liczba(slot, c.odb, "OBMA");
    M_RD = c.rd;
    M_ODB = PADR(c.odb, 8);
    M_NRD = std::string(8, ' ');
    M_WALUTA = c.kurs != 0 ? "EUR" : "";
    M_KURS = c.kurs;
    M_DOLAR = c.dolar;
    linia("1", "A", 10, c.cena);
    ASSERT_TRUE(REP_DOW_WITH_D().ok);
    const std::string klucz = c.rd + M_NRD;
    EXPECT_DOUBLE_EQ(liczba(7, klucz, "OBWN"), c.wpis_wn);
    EXPECT_DOUBLE_EQ(liczba(7, klucz, "OBMA"), c.wpis_ma);
    EXPECT_DOUBLE_EQ(liczba(7, klucz, "KURS"), c.kurs);
    EXPECT_DOUBLE_EQ(liczba(slot, c.odb, "OBWN"), ROUND(wn + c.obrot_wn, 2));
    EXPECT_DOUBLE_EQ(liczba(slot, c.odb, "OBMA"), ROUND(ma + c.obrot_ma, 2));
    ASSERT_TRUE(KASUJ_DOWOD(c.rd, M_NRD).ok);
    EXPECT_DOUBLE_EQ(liczba(slot, c.odb, "OBWN"), wn);
    EXPECT_DOUBLE_EQ(liczba(slot, c.odb, "OBMA"), ma);
  }
}

TEST(FarmersDeduction, WhenTheRuleAppliesAndHowItIsRounded) {
  TypDowodu rr;
  rr.rd = "RR ";
  rr.r_p = "P";
  rr.s_z = "Z";
  rr.opis = "FAKTURA RR ROLNIK";
  TypDowodu pz = rr;
  pz.opis = "FAKTURA";
  const Date maj = Date::from_ymd(2024, 5, 20);
  const Date zawsze = Date::from_ymd(2001, 1, 1), od_lutego = Date::from_ymd(2024, 2, 1),
             od_czerwca = Date::from_ymd(2024, 6, 1);
  const struct {
    const char* name;
    const TypDowodu* typ;
    double netto;
    Date od;
    double potracenie;
  } cases[] = {
      {"rule without a start date", &rr, 400, zawsze, 0.40},
      {"from the start date, net of 500 or more", &rr, 500, od_lutego, 0.50},
      {"from the start date, net below 500", &rr, 499.99, od_lutego, 0},
      {"before the start date", &rr, 400, od_czerwca, 0.40},
      {"half a grosz rounds up", &rr, 1235, zawsze, 1.24},
      {"nothing on a return", &rr, -400, zawsze, 0},
      {"not a farmer's type", &pz, 1000, zawsze, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(POTRACENIE_ROLNIKA(*c.typ, c.netto, maj, c.od), c.potracenie);
  }
}

TEST_F(PostingTest, ReturnsOfATypeWithAWarehouseGoThereOnACardMadeFromTheLine) {
  typ("KS ", 0, {{"R_P", "K"}, {"S_Z", "S"}, {"CUV", "U"}, {"KTO", "O"}, {"OPIS", "KOREKTA MAG=2"}});
  M_RD = "KS ";
  linia("1", "A", -2, 12.30, "B");
  linia("1", "B", 1, 10);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  // The return is in warehouse 2 on a new card priced from the gross line;
  // the positive line stays in its own warehouse.
  EXPECT_DOUBLE_EQ(liczba(2, "1A", "ILOSC"), 10);
  EXPECT_DOUBLE_EQ(liczba(2, "2A", "ILOSC"), 2);
  EXPECT_DOUBLE_EQ(liczba(2, "2A", "CENA2"), 12.30);
  EXPECT_DOUBLE_EQ(liczba(2, "2A", "CENA"), 10);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "ILOSC"), 4);
  EXPECT_EQ(tekst(5, "KS " + M_NRD + "  1", "MAG"), "2");
  ASSERT_TRUE(KASUJ_DOWOD("KS ", M_NRD).ok);
  EXPECT_DOUBLE_EQ(liczba(2, "2A", "ILOSC"), 0);
  EXPECT_DOUBLE_EQ(liczba(2, "1B", "ILOSC"), 5);
}

TEST_F(PostingTest, PackagingLinesMakeTheHeadersPackagingValue) {
  karta("1", "K", 100, 0.5, {{"T_W_O_K", "KAUCJA"}, {"PODATEK0", "ZW"}});
  for (bool program_opakowan : {false, true}) {
    SCOPED_TRACE(program_opakowan ? "packaging program" : "trade program");
    J_NAZWA = program_opakowan ? " OPAKOWANIA ZWROTNE" : " HANDEL I MAGAZYN ";
    M_NRD = std::string(8, ' ');
    linia("1", "A", 1, 10);
    linia("1", "K", 4, 0.5, "N", "ZW");
    linia("1", "B", 0, 10);
    ASSERT_TRUE(REP_DOW_WITH_D().ok);
    EXPECT_DOUBLE_EQ(liczba(6, "FV " + M_NRD, "OPA"), 2);
    EXPECT_EQ(ile(5, "FV " + M_NRD), program_opakowan ? 2 : 3);
  }
}

TEST_F(PostingTest, RecalculationAgreesWithPosting) {
  // Receipts, issues, a correction, a transfer and a deletion, in the
  // order the lines are written (the recalculation's order).
  zakup();
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  sprzedaz();
  linia("1", "B", 4, 20);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  M_RD = "FV ";
  M_NRD = NRD_TEKST(8);
  KLUCZ = 2;
  ASSERT_TRUE(REP_D_WITH_DOW().ok);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  KLUCZ = 0;
  M_RD = "PZ ";
  M_ODB = PADR("DOST1", 8);
  linia("1", "A", 6, 7.35);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  M_RD = "MM ";
  M_ODB = PADR("2", 8);
  linia("1", "A", 5, 0, "", "23", {{"ODB", "2"}});
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  M_RD = "WZ ";
  M_ODB = PADR("ODB1", 8);
  linia("1", "B", 3, 0, "");
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  ASSERT_TRUE(KASUJ_DOWOD("WZ ", NRD_TEKST(1)).ok);
  const Stan posting = stan();

  EXPECT_EQ(przeliczony(), posting);
}

// A receipt at a cost of four decimals, all of it issued, then a receipt:
// the issue is valued at the card's average as the receipt's document left
// it, on both paths.
TEST_F(PostingTest, RecalculationValuesIssuesAtTheAveragePostingLeft) {
  karta("1", "F", 1000, 1);
  M_RD = "PZ ";
  M_ODB = PADR("DOST1", 8);
  linia("1", "F", 1000, 1.0001);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  EXPECT_DOUBLE_EQ(liczba(2, "1F", "CENA0"), 1.0001);
  M_RD = "WZ ";
  M_ODB = PADR("ODB1", 8);
  linia("1", "F", 2000, 0, "");
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  M_RD = "PZ ";
  M_ODB = PADR("DOST1", 8);
  linia("1", "F", 10, 5);
  ASSERT_TRUE(REP_DOW_WITH_D().ok);
  // 1000 + 1000.10 + 50 received, 2000.20 issued: 49.90 for 10 pieces.
  EXPECT_DOUBLE_EQ(liczba(2, "1F", "CENA0"), 4.99);
  const Stan posting = stan();
  EXPECT_EQ(przeliczony(), posting);
}

}  // namespace
}  // namespace velt::trade::testing
