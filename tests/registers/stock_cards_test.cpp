// Stock cards: saving the working copy, the register screen's keys, the
// batch changes, idle cards across months, the stock repair and the copy.
#include "registers/stock_cards.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/textfile.h"
#include "platform/console/keys.h"
#include "registers/stock_fixture.h"
#include "store/indexes.h"
#include "store/rebuild_mark.h"

namespace velt::registers {
namespace {

using testing::Karta;

// Fixture for the save and batch routines. Card 1A has ILOSC and B_BO_I of 5, net CENA 10 and
// gross CENA2 12.30 at PODATEK0 23. Card 1P has a NAZWA starting with an asterisk, which
// ProtectedNameNeedsRightOne relies on.
class AsRepTest : public testing::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    miesiac("24\\05", {{{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"NAZWA", "ALFA"},
                        {"ILOSC", "5"},
                        {"B_BO_I", "5"},
                        {"PODATEK0", "23"},
                        {"CENA", "10"},
                        {"CENA2", "12.30"}},
                       {{"MAG", "1"}, {"INDEKS", "P"}, {"NAZWA", "*PROMO"}, {"PODATEK0", "23"}}});
    // otworz comes after miesiac so the opened tables hold the cards just laid out. Tests that lay
    // out their own month first close the areas with ZAMKNIJ_OBSZARY and then call otworz again.
    otworz();
  }
};

TEST_F(AsRepTest, WritesOnlyWhatTheEditChanged) {
  ASSERT_TRUE(AS_SZUKAJ("1", "A"));
  // AS_READ loads the card into the as:: memory fields before the other workstation writes. The
  // memory copy therefore still holds ILOSC 5 while the table gets 3.
  AS_READ();
  // Meanwhile another workstation posts an issue to the card.
  {
    // A second work area on the same table takes the record lock, writes ILOSC 3 and closes, which
    // releases the lock before AS_REP needs it.
    auto other = xbase::WorkArea::open(path("24\\05\\as"), "as_b", {});
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->go_to(as().recno()).ok());
    ASSERT_TRUE(*(*other)->try_lock_record());
    ASSERT_TRUE((*other)->put_num("ILOSC", 3).ok());
    ASSERT_TRUE((*other)->close().ok());
  }
  // Only NAZWA and PODATEK0 are touched. The blanked PODATEK0 is expected to leave the stored 23,
  // and ILOSC, which the edit left alone, must keep the 3 rather than the 5 read earlier.
  as::M_NAZWA = PADR("ALFA NOWA", 30);
  as::M_PODATEK0 = "  ";
  ASSERT_TRUE(AS_REP());
  EXPECT_EQ(pole("1", "A", "NAZWA"), "ALFA NOWA");
  EXPECT_EQ(liczba("1", "A", "ILOSC"), 3);  // the posting survives the edit
  EXPECT_EQ(pole("1", "A", "PODATEK0"), "23");
  EXPECT_EQ(pole("1", "A", "DATA_INI"), "20240520");
}

TEST_F(AsRepTest, RefusalsLeaveTheCardUnchanged) {
  // Each case spoils one precondition of AS_REP after the same NAZWA edit. The loop then checks
  // that neither NAZWA nor CENA reached the table.
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // holder lives outside the lambdas so the lock taken by the third case is still held while
  // AS_REP runs. It is released at the end of each iteration.
  std::unique_ptr<xbase::WorkArea> holder;
  const Case cases[] = {
      {"foreign warehouse", [] { rights::M_NR_MAG = "2"; }},
      {"price too wide for N 14.2", [] { as::M_CENA = 1e12; }},
      {"card locked by another workstation",
       [&] {
         auto other = xbase::WorkArea::open(path("24\\05\\as"), "as_b", {});
         ASSERT_TRUE(other.ok());
         holder = std::move(*other);
         ASSERT_TRUE(holder->go_to(as().recno()).ok());
         ASSERT_TRUE(*holder->try_lock_record());
       }},
  };
  for (const Case& c : cases) {
    // Cleared at the start of every iteration, so a later case is not refused merely because of
    // the warehouse 2 the first case set.
    rights::M_NR_MAG.clear();
    ASSERT_TRUE(AS_SZUKAJ("1", "A"));
    AS_READ();
    as::M_NAZWA = PADR("ZMIENIONA", 30);
    c.arrange();
    EXPECT_FALSE(AS_REP()) << c.name;
    EXPECT_EQ(pole("1", "A", "NAZWA"), "ALFA") << c.name;
    EXPECT_EQ(pole("1", "A", "CENA"), "10.00") << c.name;
    // Closing and resetting holder frees the record lock, so the next case starts on an unlocked
    // card.
    if (holder) (void)holder->close();
    holder.reset();
  }
}

TEST_F(AsRepTest, ProtectedNameNeedsRightOne) {
  // The first character of M_PRAWA decides whether a NAZWA starting with an asterisk may change.
  // With N the name stays *PROMO, with T it becomes PROMO T, and the CENA of 7 is saved in both
  // runs.
  for (char right1 : {'N', 'T'}) {
    rights::M_PRAWA[0] = right1;
    ASSERT_TRUE(AS_SZUKAJ("1", "P"));
    AS_READ();
    as::M_NAZWA = PADR(std::string("PROMO ") + right1, 30);
    as::M_CENA = 7;
    ASSERT_TRUE(AS_REP());
    EXPECT_EQ(pole("1", "P", "CENA"), "7.00");
    EXPECT_EQ(pole("1", "P", "NAZWA"), right1 == 'N' ? "*PROMO" : "PROMO T");
  }
}

// ---- The register screen ----

class DbuAsTest : public testing::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    // Card 1A carries stock and the KOD13 used by the barcode tests. 1B1 and 1B2 have no stock,
    // and 2C sits in warehouse 2. The delete and edit traces below depend on this order under
    // MAG+INDEKS.
    miesiac("24\\05", {{{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"NAZWA", "ALFA"},
                        {"B_BO_I", "5"},
                        {"ILOSC", "5"},
                        {"PODATEK0", "23"},
                        {"KOD13", "5900000000017"}},
                       {{"MAG", "1"}, {"INDEKS", "B1"}, {"NAZWA", "BETA 1"}, {"PODATEK0", "23"}},
                       {{"MAG", "1"}, {"INDEKS", "B2"}, {"NAZWA", "BETA 2"}, {"PODATEK0", "23"}},
                       {{"MAG", "2"}, {"INDEKS", "C"}, {"NAZWA", "CEZAR"}, {"PODATEK0", "23"}}});
    otworz();
  }
  // Current card as MAG followed by the trimmed INDEKS; MAG 1 and a padded INDEKS B2 give 1B2.
  std::string biezaca() { return as().str("MAG") + TRIM(as().str("INDEKS")); }
  // Key code of function key n, so f(4) is F4, the key shown on the key line as F4-Edycja.
  static int f(int n) { return console::key_f(n); }
};

TEST_F(DbuAsTest, IncrementalSearchKeepsOnlyCharactersThatFind) {
  std::vector<std::string> seen;
  // Each step pairs an optional callback with keys. A callback sees the screen and card left by
  // the earlier steps' keys, so seen[0] is taken after 1, B, X and 2 were all typed.
  kroki({{nullptr, {'1', 'B', 'X', '2'}},
         {[&] {
            seen = {biezaca(), ekran(24, 0, 9)};
          },
          {console::kKeyDown}},
         {[&] { seen.push_back(ekran(24, 0, 9)); }, {ESC}}});
  DBU_AS();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "1B2");
  EXPECT_EQ(seen[1], "1B2      ");  // "X" found nothing and was dropped
  EXPECT_EQ(seen[2], "F4-Edycja");  // another key restores the key line
}

TEST_F(DbuAsTest, SearchByNameTakesLongerKeysAndIgnoresTheFilterPrice) {
  store::ZAMKNIJ_OBSZARY();
  miesiac("24\\05", {{{"MAG", "1"}, {"INDEKS", "K10"}, {"NAZWA", "KOLO ZEBATE 10"}},
                     {{"MAG", "1"}, {"INDEKS", "K12"}, {"NAZWA", "KOLO ZEBATE 12"}},
                     {{"MAG", "1"}, {"INDEKS", "W"}, {"NAZWA", "WALEK"}, {"CENA0", "90"}}});
  otworz();
  // F6 with a minimum average price of 50 (a report here), then F7 for a
  // name: the search form has no price, so the cheap card is found.
  std::vector<int> filtr(9, ENTER);
  // Nine ENTERs pass the filter form's fields up to the one that takes 50.
  for (int k : tekst("50")) filtr.push_back(k);
  // The F7 form: two ENTERs, the name, then six ENTERs to finish the form.
  std::vector<int> szukaj = {ENTER, ENTER};
  for (int k : tekst("ZEBATE 12")) szukaj.push_back(k);
  for (int i = 0; i < 6; ++i) szukaj.push_back(ENTER);
  std::vector<std::string> at;
  auto look = [&] { at.push_back(biezaca()); };
  // Two Tabs switch the order from MAG+INDEKS through KOD13 to NAZWA, as TabCyclesTheIndexOrders
  // shows. The typed 14-character name is then an incremental search on NAZWA.
  std::vector<int> nazwa = {console::kKeyTab, console::kKeyTab};
  for (int k : tekst("KOLO ZEBATE 12", false)) nazwa.push_back(k);
  kroki({{nullptr, {f(6)}},
         {nullptr, filtr},
         {nullptr, {f(7)}},
         {nullptr, szukaj},
         {look, nazwa},
         {look, {ESC}}});
  DBU_AS();
  // Both the form search and the NAZWA incremental search land on 1K12, although it has no CENA0
  // to pass the filter's 50, and no message was shown.
  EXPECT_EQ(at, (std::vector<std::string>{"1K12", "1K12"}));
  EXPECT_EQ(komunikaty(), (std::vector<std::string>{}));
}

TEST_F(DbuAsTest, SearchFormKeepsTheLastNameButTypingReplacesIt) {
  // Builds the F7 form keys for a name. Typing into the name field is expected to replace the
  // offered text, not extend it.
  auto szukaj = [&](const std::string& nazwa) {
    std::vector<int> k = {ENTER, ENTER};
    for (int c : tekst(nazwa)) k.push_back(c);
    for (int i = 0; i < 6; ++i) k.push_back(ENTER);
    return k;
  };
  std::vector<std::string> at;
  std::string pokazana;
  auto look = [&] { at.push_back(biezaca()); };
  // The fourth step's callback reads the name field at row 6, column 23, after the second F7 and
  // before CEZ is typed.
  kroki({{nullptr, {f(7)}},
         {nullptr, szukaj("BETA 2")},
         {look, {f(7)}},
         {[&] { pokazana = ekran(6, 23, 10); }, szukaj("CEZ")},
         {look, {ESC}}});
  DBU_AS();
  EXPECT_EQ(pokazana, "BETA 2    ");  // the last name is offered again
  // BETA 2 finds 1B2, and then CEZ alone finds CEZAR in warehouse 2.
  EXPECT_EQ(at, (std::vector<std::string>{"1B2", "2C"}));
  EXPECT_EQ(komunikaty(), (std::vector<std::string>{}));
}

TEST_F(DbuAsTest, AbandonedNewCardLeavesTheListWhereItWas) {
  // Warehouse 1 and then the index typed into the F5 form. The ESC that follows abandons the form
  // before any save.
  std::vector<int> nowa = tekst("1");
  for (int k : tekst(" nowy")) nowa.push_back(k);
  std::string karta, wiersze;
  kroki({{nullptr, {console::kKeyDown, f(5)}},
         {nullptr, nowa},
         {nullptr, {ESC}},  // the new card's form abandoned
         {[&] {
            karta = biezaca();
            // Rows 16 to 18 show the list's INDEKS column. After the abandon they still read A,
            // B1, B2, and the cursor stays on B1, where Down put it.
            wiersze = ekran(16, 2, 8) + "|" + ekran(17, 2, 8) + "|" + ekran(18, 2, 8);
          },
          {ESC}}});
  DBU_AS();
  EXPECT_EQ(karta, "1B1");
  EXPECT_EQ(wiersze, "A       |B1      |B2      ");
}

TEST_F(DbuAsTest, TabCyclesTheIndexOrders) {
  std::vector<std::string> orders;
  // Row 14 from column 33 names the active index order. Four looks around three Tabs show it wrap
  // back to MAG+INDEKS.
  auto look = [&] { orders.push_back(TRIM(ekran(14, 33, 30))); };
  kroki({{look, {console::kKeyTab}},
         {look, {console::kKeyTab}},
         {look, {console::kKeyTab}},
         {look, {ESC}}});
  DBU_AS();
  EXPECT_EQ(orders, (std::vector<std::string>{"MAG+INDEKS", "KOD13", "NAZWA", "MAG+INDEKS"}));
}

TEST_F(DbuAsTest, DeleteRefusedForHistoryAndForeignWarehouse) {
  // The operator is limited to warehouse 1, which is what refuses F8 on 2C.
  rights::M_NR_MAG = "1";
  std::vector<std::string> at;
  auto look = [&] { at.push_back(biezaca()); };
  // Trace of at: 1A before the refused F8, and 1A again since nothing was deleted. Then 1B2,
  // because after B1 is gone the cursor is on the next card. Finally 2C, reached after two Downs.
  kroki({{look, {f(8)}},                                        // 1A has stock: refused
         {look, {console::kKeyDown, f(8)}},                     // 1B1 is idle: asked
         {nullptr, {'T'}},                                      // confirmed
         {look, {console::kKeyDown, console::kKeyDown, f(8)}},  // 2C: not his warehouse
         {look, {ESC}}});
  DBU_AS();
  EXPECT_EQ(at, (std::vector<std::string>{"1A", "1A", "1B2", "2C"}));
  EXPECT_EQ(pole("1", "A", "NAZWA"), "ALFA");
  EXPECT_EQ(pole("1", "B1", "NAZWA"), "<none>");
  EXPECT_EQ(pole("2", "C", "NAZWA"), "CEZAR");
}

TEST_F(DbuAsTest, EditOfTheNetPriceSavesTheGrossPrice) {
  // Fields before the net price on a card without history: warehouse,
  // index, name, unit, PKWiU, VAT, GTU, average price, last purchase price,
  // group, certificate, units per package, producer, country, CN code, margin.
  std::vector<int> keys(16, ENTER);
  // After the 16 ENTERs, 100 goes into CENA and PgDn saves the form.
  for (int k : tekst("100", false)) keys.push_back(k);
  keys.push_back(console::kKeyPgDn);
  kroki({{nullptr, {console::kKeyDown, f(4)}}, {nullptr, keys}, {nullptr, {ESC}}});
  DBU_AS();
  // With PODATEK0 23 the gross follows as 100 * 1.23 = 123.00.
  EXPECT_EQ(pole("1", "B1", "CENA"), "100.00");
  EXPECT_EQ(pole("1", "B1", "CENA2"), "123.00");
}

TEST_F(DbuAsTest, EditProposesAnAgreedPriceOnlyWhereThereIsNone) {
  store::ZAMKNIJ_OBSZARY();
  miesiac(
      "24\\05",
      {{{"MAG", "1"}, {"INDEKS", "U"}, {"NAZWA", "USLUGA"}, {"CENA0", "80"}},
       {{"MAG", "1"}, {"INDEKS", "V"}, {"NAZWA", "WYWOZ"}, {"CENA0", "80"}, {"CENA_UZ", "95"}}});
  otworz();
  // Each card is opened with F4 and saved with PgDn without edits. U, with CENA0 80 and no
  // CENA_UZ, gets 80.80, that is 80 * 1.01. V keeps its own 95.
  kroki({{nullptr, {f(4)}},
         {nullptr, {console::kKeyPgDn}},
         {nullptr, {console::kKeyDown, f(4)}},
         {nullptr, {console::kKeyPgDn}},
         {nullptr, {ESC}}});
  DBU_AS();
  EXPECT_EQ(pole("1", "U", "CENA_UZ"), "80.80");
  EXPECT_EQ(pole("1", "V", "CENA_UZ"), "95.00");
}

TEST_F(DbuAsTest, ANewCardGetsItsAgreedPriceProposedOnceTheBaseIsTyped) {
  // The new card's index, typed in lower case, is looked up afterwards as NOWY.
  std::vector<int> nowa = tekst("1");
  for (int k : tekst(" nowy")) nowa.push_back(k);
  // Name, then unit, PKWiU, VAT and GTU as proposed, then the average price.
  std::vector<int> pola = tekst("nowy towar");
  for (int i = 0; i < 4; ++i) pola.push_back(ENTER);
  // 80 goes into the average price, which is stored in CENA0 with six decimals. PgDn saves, and
  // CENA_UZ is proposed from it as 80 * 1.01 = 80.80.
  for (int k : tekst("80")) pola.push_back(k);
  pola.push_back(console::kKeyPgDn);
  kroki({{nullptr, {f(5)}}, {nullptr, nowa}, {nullptr, pola}, {nullptr, {ESC}}});
  DBU_AS();
  EXPECT_EQ(pole("1", "NOWY", "CENA0"), "80.000000");
  EXPECT_EQ(pole("1", "NOWY", "CENA_UZ"), "80.80");
}

// Margins are shown inside (-10, 100), 0.0 included, and blank outside.
TEST_F(DbuAsTest, MarginsAreShownInsideTheirRangeOnly) {
  store::ZAMKNIJ_OBSZARY();
  struct Case {
    const char* indeks;
    const char* cena;
    const char* shown;
  };
  // All cards have CENA0 50. CENA 50, 45.5, 45 and 125 lie 0, -9, -10 and +150 percent from it, so
  // -10 sits on the open bound and 150 lies beyond 100, and both show blank.
  const Case cases[] = {{"A", "50", "  0.0"},
                        {"B", "45.5", " -9.0"},
                        {"C", "45", "     "},
                        {"D", "125", "     "}};
  std::vector<std::map<std::string, std::string>> karty;
  for (const Case& c : cases) {
    karty.push_back({{"MAG", "1"},
                     {"INDEKS", c.indeks},
                     {"NAZWA", "TOWAR"},
                     {"CENA0", "50"},
                     {"CENA", c.cena},
                     {"PODATEK0", "23"}});
  }
  miesiac("24\\05", karty);
  otworz();
  std::vector<std::string> shown;
  // The first five columns of row 10 of the edit form hold the margin. Each card is opened with F4
  // and left with ESC, and the Down between them moves to the next card.
  auto look = [&] { shown.push_back(ekran(10, 0, 5)); };
  kroki({{nullptr, {f(4)}},
         {look, {ESC}},
         {nullptr, {console::kKeyDown, f(4)}},
         {look, {ESC}},
         {nullptr, {console::kKeyDown, f(4)}},
         {look, {ESC}},
         {nullptr, {console::kKeyDown, f(4)}},
         {look, {ESC}},
         {nullptr, {ESC}}});
  DBU_AS();
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.shown);
  EXPECT_EQ(shown, want);
}

TEST_F(DbuAsTest, WeightIsEditedWhenTheCardsHaveIt) {
  store::ZAMKNIJ_OBSZARY();
  // An empty WAGA.TXT together with the WAGA field on the card is the setup under which the weight
  // field is edited.
  dir_.write("WAGA.TXT", "");
  miesiac("24\\05", {{{"MAG", "1"}, {"INDEKS", "W"}, {"NAZWA", "WOREK"}, {"WAGA", "2"}}});
  otworz();
  std::string etykieta;
  std::vector<int> klawisze(40, console::kKeyDown);  // to the last field, the weight
  for (int k : tekst("25.5")) klawisze.push_back(k);
  // The label is read when the form first shows and gives the stored WAGA of 2 with three
  // decimals. The 25.5 typed in the weight field is expected back as 25.500.
  kroki({{[&] { etykieta = ekran(13, 20, 15); }, {f(4)}}, {nullptr, klawisze}, {nullptr, {ESC}}});
  DBU_AS();
  EXPECT_EQ(etykieta, "Waga :    2.000");
  EXPECT_EQ(pole("1", "W", "WAGA"), "25.500");
}

TEST_F(DbuAsTest, EditRefusedInAnotherOperatorsWarehouse) {
  rights::M_NR_MAG = "1";
  // Ctrl+PgDn goes to the last card, 2C in warehouse 2, so F4 meets a warehouse other than the
  // operator's 1.
  kroki({{nullptr, {console::kKeyCtrlPgDn, f(4)}}, {nullptr, {ESC}}});
  DBU_AS();
  EXPECT_EQ(pole("2", "C", "NAZWA"), "CEZAR");
}

TEST_F(DbuAsTest, AddedCardGetsDefaultsAndAnExistingIndexAddsNothing) {
  std::vector<int> nowa = tekst("1");
  for (int k : tekst(" nowy")) nowa.push_back(k);
  // The name is typed in lower case and expected as NOWY TOWAR. PODATEK0 23 and DATA_INI are
  // filled without being typed.
  std::vector<int> nazwa = tekst("nowy towar", false);
  nazwa.push_back(console::kKeyPgDn);
  std::vector<int> istniejaca = tekst("1");
  for (int k : tekst("B2")) istniejaca.push_back(k);
  std::string pokazana;
  kroki({{nullptr, {f(5)}},
         {nullptr, nowa},
         {nullptr, nazwa},
         {nullptr, {f(5)}},
         {nullptr, istniejaca},
         {[&] { pokazana = biezaca(); }, {ESC}}});
  DBU_AS();
  EXPECT_EQ(pole("1", "NOWY", "NAZWA"), "NOWY TOWAR");
  EXPECT_EQ(pole("1", "NOWY", "PODATEK0"), "23");
  EXPECT_EQ(pole("1", "NOWY", "DATA_INI"), "20240520");
  EXPECT_EQ(pokazana, "1B2");  // the existing card is shown
  // The four fixture cards plus NOWY make 5. The second F5 with 1 and B2 only moved to the
  // existing card.
  EXPECT_EQ(*as().reccount(), 5u);
}

// Two workstations add the same warehouse+index at once: the other one's
// card is appended while this one's is being typed. The append looks the key
// up again under the table's lock and refuses, so one card keeps the key.
TEST_F(DbuAsTest, ACardAddedMeanwhileByAnotherWorkstationIsNotAddedTwice) {
  std::vector<int> nowa = tekst("1");
  for (int k : tekst(" nowy")) nowa.push_back(k);
  std::vector<int> nazwa = tekst("moj towar", false);
  nazwa.push_back(console::kKeyPgDn);
  // Runs as the callback of the name step. The other card is therefore appended after this
  // workstation typed 1 and NOWY, but before it typed the name and saved.
  auto druga_stacja = [&] {
    xbase::Workspace other;
    ASSERT_TRUE(other.use(1, sys::resolve("24\\05\\as.dbf").string(), "as").ok());
    store::IndexContext ctx{marker, {}, false, 2};
    // The other workstation attaches the same indexes, so its append is in the index that this
    // workstation searches again under the lock.
    ASSERT_TRUE(store::attach_indexes(*other.area(1), "24\\05", store::index_list("as", ctx), true));
    xbase::Record r = other.area(1)->blank_record();
    ASSERT_TRUE(r.put_str("MAG", "1").ok());
    ASSERT_TRUE(r.put_str("INDEKS", "NOWY").ok());
    ASSERT_TRUE(r.put_str("NAZWA", "TOWAR DRUGIEJ STACJI").ok());
    auto added = other.area(1)->try_append(r);
    ASSERT_TRUE(added.ok() && *added);
    ASSERT_TRUE(other.close_all().ok());
  };
  kroki({{nullptr, {f(5)}}, {nullptr, nowa}, {druga_stacja, nazwa}, {nullptr, {ESC}}});
  DBU_AS();
  // The four fixture cards plus the other workstation's one. This workstation's card was not
  // appended, and the NAZWA kept is the other one's.
  EXPECT_EQ(*as().reccount(), 5u);
  EXPECT_EQ(pole("1", "NOWY", "NAZWA"), "TOWAR DRUGIEJ STACJI");
  EXPECT_TRUE(std::any_of(komunikaty().begin(), komunikaty().end(), [](const std::string& m) {
    return m.find("MASZ JUZ TAKI INDEKS") != std::string::npos;
  })) << "the refusal was not shown";
}

// Another workstation is writing a card under the key this one is changing
// a card to: it holds the table's lock, and adds the card while this one
// waits. The change looks the key up again under the lock that guards its
// save and refuses, so one card keeps the key and the edited card its own.
TEST_F(DbuAsTest, AKeyChangeRacingAnotherWorkstationForTheSameKeyIsRefused) {
  // other lives outside both lambdas because the file lock taken in the first must still be held
  // when the hotkey's append runs. close_all in the second releases it.
  xbase::Workspace other;
  auto druga_stacja_blokuje = [&] {
    ASSERT_TRUE(other.use(1, sys::resolve("24\\05\\as.dbf").string(), "as").ok());
    store::IndexContext ctx{marker, {}, false, 2};
    ASSERT_TRUE(
        store::attach_indexes(*other.area(1), "24\\05", store::index_list("as", ctx), true));
    auto locked = other.area(1)->try_lock_file();
    ASSERT_TRUE(locked.ok() && *locked);
  };
  auto druga_stacja_dopisuje = [&] {
    xbase::Record r = other.area(1)->blank_record();
    ASSERT_TRUE(r.put_str("MAG", "1").ok());
    ASSERT_TRUE(r.put_str("INDEKS", "NOWY").ok());
    ASSERT_TRUE(r.put_str("NAZWA", "TOWAR DRUGIEJ STACJI").ok());
    auto added = other.area(1)->try_append(r);
    ASSERT_TRUE(added.ok() && *added);
    ASSERT_TRUE(other.close_all().ok());
  };
  // The other workstation's card goes in while this one waits for the lock
  // after the form (a key read by that wait runs it).
  constexpr int kDrugaStacja = 0x7F02;
  // The hotkey's handler runs when a key read returns kDrugaStacja. It appends the clashing card
  // and closes the other workspace.
  console::con().set_hotkey(kDrugaStacja, druga_stacja_dopisuje);
  // Warehouse kept, the index cleared and retyped, the form saved.
  std::vector<int> klucz = {ENTER, 25};
  for (int k : tekst("nowy")) klucz.push_back(k);
  klucz.push_back(console::kKeyPgDn);
  // kDrugaStacja comes after PgDn, so it is only read once the save is waiting for the table lock.
  klucz.push_back(kDrugaStacja);
  bool formularz_ponownie = false;
  kroki({{nullptr, {console::kKeyDown, f(4)}},
         {druga_stacja_blokuje, klucz},
         {nullptr, {ESC}},
         {[&] { formularz_ponownie = true; }, {ESC}}});
  DBU_AS();
  // Removed so later tests do not inherit the handler.
  console::con().remove_hotkey(kDrugaStacja);
  EXPECT_FALSE(formularz_ponownie) << "refused by the check before the save, not under the lock";
  EXPECT_EQ(*as().reccount(), 5u);
  EXPECT_EQ(pole("1", "NOWY", "NAZWA"), "TOWAR DRUGIEJ STACJI");
  // The edited card is still found under 1 and B1 with its own name.
  EXPECT_EQ(pole("1", "B1", "NAZWA"), "BETA 1");
  EXPECT_TRUE(std::any_of(komunikaty().begin(), komunikaty().end(), [](const std::string& m) {
    return m.find("MASZ JUZ TAKI INDEKS") != std::string::npos;
  })) << "the refusal was not shown";
}

// The index of the cards damaged inside its pages (bytes after a sound
// header): the browser names it with its cause and ends, a new card is
// refused before anything is typed or appended, and the index waits marked
// for the rebuild.
TEST_F(DbuAsTest, DamagedIndexIsNamedAndMarkedAndNothingIsAppended) {
  store::ZAMKNIJ_OBSZARY();
  const auto ntx = sys::resolve("24\\05\\as.ntx");
  auto bytes = sys::read_file(ntx);
  ASSERT_TRUE(bytes.ok());
  ASSERT_GT(bytes->size(), 1024u);
  // The first 1024 bytes stay as they were and the rest becomes 0xFF. open_table below is still
  // expected to succeed, so the damage shows only when pages are read.
  std::fill(bytes->begin() + 1024, bytes->end(), '\xFF');
  ASSERT_TRUE(sys::write_file_atomic(ntx, *bytes).ok());
  ASSERT_TRUE(store::open_table(2, "as", false, 1, true));

  // The browser is entered and left with ESC. Its report of the damage is one of the two messages
  // counted below.
  kroki({{nullptr, {ESC}}});
  DBU_AS();
  std::vector<int> nowa = tekst("1");
  for (int k : tekst(" nowy")) nowa.push_back(k);
  // Keys are queued for the new card's form. AS_DOPISZ refuses, and reccount stays at the
  // fixture's 4.
  kroki({{nullptr, nowa}, {nullptr, tekst("moj towar")}, {nullptr, {ESC}}});
  EXPECT_FALSE(AS_DOPISZ(false));

  EXPECT_EQ(*as().reccount(), 4u);
  const auto& m = komunikaty();
  EXPECT_GE(std::count_if(m.begin(), m.end(),
                          [](const std::string& t) {
                            return t.find("24/05/as.ntx: plik uszkodzony") != std::string::npos;
                          }),
            2)
      << "the browser and the new card each name the index";
  EXPECT_TRUE(store::INDEKSY_DO_PRZEBUDOWY());
  // The mark left in przebuduj.txt names the file and the page failure.
  EXPECT_NE(dir_.read("przebuduj.txt").find("24/05/as.ntx: page"), std::string::npos);
}

// The barcode index damaged: the barcode look-up names it, marks it for
// the rebuild and finds nothing, rather than take a card it did not reach.
TEST_F(DbuAsTest, DamagedBarcodeIndexIsNamedAndFindsNothing) {
  // The look-up succeeds on 1A before the damage, so the later failure comes from the damage
  // alone.
  ASSERT_TRUE(AS_SZUKAJ_KOD("5900000000017"));
  EXPECT_EQ(biezaca(), "1A");
  store::ZAMKNIJ_OBSZARY();
  const auto ntx = sys::resolve("24\\05\\as2.ntx");
  auto bytes = sys::read_file(ntx);
  ASSERT_TRUE(bytes.ok());
  ASSERT_GT(bytes->size(), 1024u);
  // As above, the header is kept and the pages after it are filled with 0xFF.
  std::fill(bytes->begin() + 1024, bytes->end(), '\xFF');
  ASSERT_TRUE(sys::write_file_atomic(ntx, *bytes).ok());
  ASSERT_TRUE(store::open_table(2, "as", false, 1, true));
  EXPECT_FALSE(AS_SZUKAJ_KOD("5900000000017"));
  const auto& m = komunikaty();
  EXPECT_NE(std::find_if(m.begin(), m.end(),
                         [](const std::string& t) {
                           return t.find("24/05/as2.ntx: plik uszkodzony") != std::string::npos;
                         }),
            m.end())
      << ::testing::PrintToString(m);
  EXPECT_TRUE(store::INDEKSY_DO_PRZEBUDOWY());
}

TEST_F(DbuAsTest, HistoryKeyRepairsOnlyAnInconsistentStock) {
  // 1A: no movement this month, stock equal to the opening - consistent.
  kroki({{nullptr, {f(2)}}, {nullptr, {ESC}}, {nullptr, {ESC}}});
  DBU_AS();
  EXPECT_EQ(liczba("1", "A", "ILOSC"), 5);
  // dir_.read gives <missing> for an absent file, so no stock change was logged for the month.
  EXPECT_EQ(dir_.read("log/2024_05.txt"), "<missing>");
  EXPECT_EQ(niedostepne_, (std::vector<std::string>{}));  // the history menu was left with Esc
}

// ---- Routines without the screen ----

TEST_F(AsRepTest, StockRepairLogsTheChange) {
  struct Case {
    Karta karta;
    bool naprawiona;
    double ilosc;
  };
  // Expected ILOSC is B_BO_I + B_P_I - B_R_I, so 5 + 2 - 1 = 6 for OK and ZLA, and 0 for ZLA2,
  // which has no balances. Only the cards whose ILOSC differs are repaired.
  const Case cases[] = {
      {{{"MAG", "1"},
        {"INDEKS", "OK"},
        {"B_BO_I", "5"},
        {"B_P_I", "2"},
        {"B_R_I", "1"},
        {"ILOSC", "6"}},
       false,
       6},
      {{{"MAG", "1"},
        {"INDEKS", "ZLA"},
        {"B_BO_I", "5"},
        {"B_P_I", "2"},
        {"B_R_I", "1"},
        {"ILOSC", "0"}},
       true,
       6},
      {{{"MAG", "1"}, {"INDEKS", "ZLA2"}, {"ILOSC", "4"}}, true, 0},
  };
  std::vector<Karta> karty;
  for (const Case& c : cases) karty.push_back(c.karta);
  store::ZAMKNIJ_OBSZARY();
  miesiac("24\\05", karty);
  otworz();
  for (const Case& c : cases) {
    const std::string indeks = c.karta.at("INDEKS");
    ASSERT_TRUE(AS_SZUKAJ("1", indeks));
    EXPECT_EQ(NAPRAW_STAN(), c.naprawiona) << indeks;
    EXPECT_EQ(liczba("1", indeks, "ILOSC"), c.ilosc) << indeks;
  }
  // The log names the card as MAG+INDEKS and gives old and new stock with three decimals. The
  // consistent OK card leaves no line.
  const std::string log = dir_.read("log/2024_05.txt");
  EXPECT_NE(log.find("poprawa stanu 1+ZLA z 0.000 na 6.000"), std::string::npos) << log;
  EXPECT_EQ(log.find("+OK "), std::string::npos);
}

// Plain stock fixture; each test lays out its own months.
class IdleCardsTest : public testing::StockTest {};

TEST_F(IdleCardsTest, CardsWithHistoryInEarlierMonthsStay) {
  miesiac("24\\04", {{{"MAG", "1"}, {"INDEKS", "A"}},
                     {{"MAG", "1"}, {"INDEKS", "B"}, {"B_R_I", "2"}, {"B_BO_I", "2"}}});
  miesiac("24\\05", {{{"MAG", "1"}, {"INDEKS", "A"}, {"NAZWA", "ALFA"}, {"JM", "szt"}},
                     {{"MAG", "1"}, {"INDEKS", "B"}},
                     {{"MAG", "1"}, {"INDEKS", "C"}, {"ILOSC", "3"}, {"B_BO_I", "3"}},
                     {{"MAG", "1"}, {"INDEKS", "D"}, {"DATA_SD", "20240510"}},
                     {{"MAG", "1"}, {"INDEKS", "E"}, {"B_P_I", "1"}, {"B_R_I", "1"}},
                     {{"MAG", "2"}, {"INDEKS", "F"}}});
  otworz();
  struct Case {
    int miesiecy;
    std::vector<std::string> zbedne;
  };
  // With 0 months back both A and B count as idle. From 1 back, B's B_R_I of 2 in the earlier
  // month keeps it. C has stock, D carries DATA_SD, E has movements this month and F is in
  // warehouse 2, so none of them appears.
  const Case cases[] = {{0, {"A", "B"}}, {1, {"A"}}, {12, {"A"}}};
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const KartaZbedna& k : ZBEDNE_KARTY("1", c.miesiecy)) got.push_back(TRIM(k.indeks));
    EXPECT_EQ(got, c.zbedne) << c.miesiecy;
  }
  const std::vector<KartaZbedna> karty = ZBEDNE_KARTY("1", 12);
  ASSERT_EQ(karty.size(), 1u);
  EXPECT_EQ(karty[0].nazwa.substr(0, 4), "ALFA");
  // KASUJ_ZBEDNE returns the number of cards deleted. Only A goes, B stays, and the month's log
  // gets the warehouse and the count.
  EXPECT_EQ(KASUJ_ZBEDNE(karty), 1);
  EXPECT_EQ(pole("1", "A", "MAG"), "<none>");
  EXPECT_EQ(pole("1", "B", "MAG"), "1");
  EXPECT_NE(dir_.read("log/2024_05.txt").find("kasowanie zbednych kartotek mag 1: 1 poz."),
            std::string::npos);
}

TEST_F(AsRepTest, CopyTargetOnlyInTheExportFolder) {
  // Writing .keep creates the export folder the copy targets must lie in.
  dir_.write("export/.keep", "");
  struct Case {
    const char* wpisany;
    const char* want;  // "" refused
  };
  // Accepted: paths inside export, with .DBF appended when no extension is typed. Refused: another
  // drive or root, climbing out with .., other folders, extensions other than dbf, and a bare
  // folder.
  const Case cases[] = {
      {"export\\piwo.dbf", "export\\piwo.dbf"},
      {"EXPORT\\SUB\\PIWO", "EXPORT\\SUB\\PIWO.DBF"},
      {"C:\\TEMP\\PIWO.DBF", ""},
      {"..\\as.dbf", ""},
      {"export\\..\\24\\05\\as.dbf", ""},
      {"24\\05\\as.dbf", ""},
      {"export\\as.ntx", ""},
      {"export\\parametr.mem", ""},
      {"/tmp/x.dbf", ""},
      {"export\\", ""},
  };
  for (const Case& c : cases) {
    std::string blad;
    EXPECT_EQ(CEL_KOPII(c.wpisany, blad), c.want) << c.wpisany;
    // blad is filled exactly when the target is refused.
    EXPECT_EQ(blad.empty(), std::string(c.want) != "") << c.wpisany;
  }
  // Warehouse 1 holds A and P, so two cards are copied and the copy has 2 records.
  EXPECT_EQ(KOPIUJ_KARTY("export\\piwo.dbf", "1", {}, ""), 2);
  auto kopia = xbase::WorkArea::open(path("export\\piwo.dbf"), "k", {.read_only = true});
  ASSERT_TRUE(kopia.ok());
  EXPECT_EQ(*(*kopia)->reccount(), 2u);
}

TEST_F(AsRepTest, BatchVatChangeKeepsNetOrGross) {
  store::ZAMKNIJ_OBSZARY();
  miesiac(
      "24\\05",
      {{{"MAG", "1"},
        {"INDEKS", "A"},
        {"NAZWA", "MLEKO 2%"},
        {"PODATEK0", "22"},
        {"CENA", "100"},
        {"CENA2", "122"},
        {"CENAM", "90"},
        {"CENA2M", "109.80"}},
       {{"MAG", "1"},
        {"INDEKS", "B"},
        {"PKWIU", "10.11"},
        {"PODATEK0", "22"},
        {"CENA", "100"},
        {"CENA2", "122"}},
       {{"MAG", "1"}, {"INDEKS", "C"}, {"PODATEK0", " 7"}, {"CENA", "10"}, {"CENA2", "10.70"}},
       {{"MAG", "2"}, {"INDEKS", "D"}, {"PODATEK0", "22"}, {"CENA", "1"}, {"CENA2", "1.22"}},
       {{"MAG", "3"}, {"INDEKS", "E"}, {"PODATEK0", "25"}, {"CENA", "10"}, {"CENA2", "12.50"}}});
  otworz();
  // B's PKWIU 10.11 matches the filter 10 and A has no PKWIU, so of the 22 % cards only B changes.
  WarunkiAs tylko_pkwiu;
  tylko_pkwiu.pkwiu = "10";
  // 'B' keeps the gross, so B's CENA2 stays 122 and CENA is recomputed from it.
  EXPECT_EQ(ZAMIEN_VAT("22", "23", tylko_pkwiu, false, 'B'), 1);
  EXPECT_EQ(pole("1", "B", "CENA"), "99.19");  // 122 / 1.23, gross kept
  EXPECT_EQ(pole("1", "B", "CENA2"), "122.00");

  WarunkiAs mag1;
  mag1.mag = "1";
  // 'N' keeps the net: A's CENA2 becomes 100 * 1.23 = 123.00 and CENA2M 90 * 1.23 = 110.70. B is
  // already at 23, so the count is 1. This run also stores NAZWA as MLEKO-2%.
  EXPECT_EQ(ZAMIEN_VAT("22", "23", mag1, true, 'N'), 1);
  EXPECT_EQ(pole("1", "A", "CENA2"), "123.00");
  EXPECT_EQ(pole("1", "A", "CENA2M"), "110.70");
  EXPECT_EQ(pole("1", "A", "NAZWA"), "MLEKO-2%");
  EXPECT_EQ(pole("2", "D", "PODATEK0"), "22");  // another warehouse

  // C goes from 7 to 8, so CENA2 is 10 * 1.08 = 10.80, and D goes from 22 to 23. E at 25 is left
  // alone.
  EXPECT_EQ(ZAMIEN_VAT_USTAWOWO({}, false, 'N'), 2);  // 1C 7 -> 8, 2D 22 -> 23
  EXPECT_EQ(pole("1", "C", "PODATEK0"), "8");
  EXPECT_EQ(pole("1", "C", "CENA2"), "10.80");
  EXPECT_EQ(pole("2", "D", "PODATEK0"), "23");

  // An old rate above 23 names the cards carrying it, not the 23 % ones.
  EXPECT_EQ(ZAMIEN_VAT("25", "23", {}, false, 'N'), 1);
  // E becomes 10 * 1.23 = 12.30. B is now at 23 and so keeps its CENA of 99.19.
  EXPECT_EQ(pole("3", "E", "PODATEK0"), "23");
  EXPECT_EQ(pole("3", "E", "CENA2"), "12.30");
  EXPECT_EQ(pole("1", "B", "CENA"), "99.19");
}

TEST_F(AsRepTest, CodesAndGroupsGoToMatchingCards) {
  store::ZAMKNIJ_OBSZARY();
  miesiac("24\\05", {{{"MAG", "1"}, {"INDEKS", "A"}, {"NAZWA", "PIWO JASNE"}, {"T_W_O_K", "PIWA"}},
                     {{"MAG", "1"}, {"INDEKS", "B"}, {"NAZWA", "WINO"}, {"T_W_O_K", "WINA"}},
                     {{"MAG", "2"}, {"INDEKS", "A"}, {"KOD_CN", "22030001"}}});
  otworz();
  WarunkiAs piwo;
  piwo.nazwa = "piwo";
  // The lower-case filter piwo matches the NAZWA PIWO JASNE, so only 1A gets GR_TOW 02.
  EXPECT_EQ(DAJ_GTU("02", piwo), 1);
  EXPECT_EQ(pole("1", "A", "GR_TOW"), "02");
  EXPECT_EQ(pole("1", "B", "GR_TOW"), "");
  // Only B carries T_W_O_K WINA.
  EXPECT_EQ(ZAMIEN_GRUPE("WINA", "ALKO", {}), 1);
  EXPECT_EQ(pole("1", "B", "T_W_O_K"), "ALKO");
  // Cards of warehouse 1 take KOD_CN from the warehouse 2 card with the same INDEKS, and only A
  // has such a card.
  EXPECT_EQ(KOPIUJ_KOD_CN("1", "2"), 1);
  EXPECT_EQ(pole("1", "A", "KOD_CN"), "22030001");
  EXPECT_EQ(pole("1", "B", "KOD_CN"), "");
}

TEST_F(AsRepTest, ScannerRefusesABarcodeAnotherCardCarries) {
  ASSERT_TRUE(AS_SZUKAJ("1", "A"));
  // 1A takes the barcode since no other card carries it. 1P is then refused and keeps a blank
  // KOD13, and the code still finds A.
  EXPECT_TRUE(ZAPISZ_KOD13("5900000000017"));
  ASSERT_TRUE(AS_SZUKAJ("1", "P"));
  EXPECT_FALSE(ZAPISZ_KOD13("5900000000017"));
  EXPECT_EQ(pole("1", "P", "KOD13"), "");
  EXPECT_TRUE(AS_SZUKAJ_KOD("5900000000017"));
  EXPECT_EQ(TRIM(as().str("INDEKS")), "A");
}

}  // namespace
}  // namespace velt::registers
