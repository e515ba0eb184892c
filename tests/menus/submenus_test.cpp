// The submenus: items in place, rights, refusals by code, Left/Right, the
// modes that refuse items, the question on Esc, and the dispatch.
#include <string>
#include <vector>

#include "core/textfile.h"
#include "menus/menus.h"
#include "menus/menus_fixture.h"
#include "menus/podmenu.h"
#include "platform/console/color.h"

namespace velt::menus::testing {
namespace {

using console::con;
using console::parse_pair;

TEST_F(MenuTest, EachSubmenuPlacesItsItems) {
  struct Case {
    void (*submenu)();
    int row, col;
    std::string text;
  };
  const Case cases[] = {
      {ASORTYMENT, 6, 1, " Kartoteki magazynowe"},
      {ASORTYMENT, 9, 1, " Automatyczne wystawianie zamowień"_cp},
      {ASORTYMENT, 14, 1, " Pompowanie magazynu"},
      {KONTRAHENCI, 5, 13, " Rozrachunki z odbiorcami"},
      {KONTRAHENCI, 13, 13, " Faktury niezapłacone !!!!!"_cp},
      {DOWODY, 4, 26, " Edycja"},
      {DOWODY, 12, 26, " Zmiana operatora"},
      {DOWODY, 19, 26, " Zestawienie       WZ"},
      {RAPORTY, 3, 34, " Raporty kasowe         \x10"},
      {RAPORTY, 15, 34, " Parametry dowodow do JPK\x10"},
      {RAPORTY, 18, 34, " Export z JPK do VAT_R  \x10"},
      {SPECJALNE, 2, 43, " Edycja bazy BLAT"},
      {SPECJALNE, 10, 43, " Ustawienie zegara  /daty i czasu/"},
      {SPECJALNE, 16, 43, " Reorganizacja zbiorow /uzgodnienia/"},
  };
  for (const Case& k : cases) {
    const console::ScreenBuffer seen = open(k.submenu);
    EXPECT_EQ(seen.text(k.row, k.col, static_cast<int>(k.text.size())), k.text) << "row " << k.row;
  }
  // The stock box with its separators; the remembered item highlighted.
  K_ASORTYMENT = 2;
  const console::ScreenBuffer stock = open(ASORTYMENT);
  EXPECT_EQ(stock.text(7, 1, 3), "\xC4\xC4\xC4");
  EXPECT_EQ(stock.text(15, 0, 1), "\xC0");
  EXPECT_EQ(stock.at(8, 1).attr, parse_pair("W+/B"));
  EXPECT_EQ(stock.at(6, 1).attr, parse_pair("W/N"));
}

TEST_F(MenuTest, MenuColoursFollowTheInstallation) {
  struct Case {
    const char* marker;
    bool kasa;
    const char* highlight;
  };
  const Case cases[] = {
      {"", false, "W+/B"},
      {"zielone.txt", false, "W+/G"},
      {"FIOLET.TXT", false, "W+/RG"},
      {"", true, "W+/GR"},
  };
  for (const Case& k : cases) {
    std::string marker = k.marker;
    if (!marker.empty()) dir_.write(marker, "");
    rights::TOJESTKASA = k.kasa;
    const console::ScreenBuffer seen = open(DOWODY);
    EXPECT_EQ(seen.at(4, 26).attr, parse_pair(k.highlight)) << k.marker << k.kasa;
    if (!marker.empty()) std::filesystem::remove(dir_ / marker);
  }
}

TEST_F(MenuTest, ARefusedItemIsBlankAndKeepsTheNumbering) {
  login("1", with(std::string(20, 'T'), {8}, 'N'), std::string(20, 'N'), "");
  const console::ScreenBuffer seen = open(KONTRAHENCI);
  EXPECT_EQ(seen.text(6, 13, 28), std::string(28, ' '));
  EXPECT_EQ(seen.text(7, 13, 27), " Rozrachunki z pracownikami");

  // Two steps down from the first item is the employees' item, number 3.
  K_KONTRAHENCI = 1;
  steps({{KK_D, KK_D, ENTER}});
  KONTRAHENCI();
  EXPECT_EQ(K_KONTRAHENCI, 3);
  // The employees' register was the one opened: the fixture has no period
  // tables, and the missing one is named.
  EXPECT_TRUE(saw("zp.dbf: brak pliku"));

  // Choosing the blank item does nothing.
  screen_->shown.clear();
  choose(KONTRAHENCI, K_KONTRAHENCI, 2);
  EXPECT_FALSE(saw("niedostepne"));
}

TEST_F(MenuTest, RestrictedOperatorsSeeBlankItems) {
  // Menu flag 3 blanks most document items; "(R)" in the name others.
  login("1", std::string(20, 'T'), with(std::string(20, 'N'), {3}, 'T'), "");
  console::ScreenBuffer seen = open(DOWODY);
  EXPECT_EQ(seen.text(4, 26, 24), std::string(24, ' '));
  EXPECT_EQ(seen.text(12, 26, 17), " Zmiana operatora");
  EXPECT_EQ(seen.text(16, 26, 23), " Szukanie kwoty/faktury");

  login("1", std::string(20, 'T'), std::string(20, 'N'), "");
  rights::M_NAZWISKO = PADR("Nowak (R)", 30);
  seen = open(DOWODY);
  EXPECT_EQ(seen.text(16, 26, 24), std::string(24, ' '));
  EXPECT_EQ(seen.text(14, 26, 23), " Drukarka fisk/Terminal");
}

TEST_F(MenuTest, NamedCodesRefuseWholeItems) {
  struct Case {
    const char* prawa2;
    void (*submenu)();
    int* choice;
    std::vector<int> keys;  // from item 4 to the item chosen
    const char* refusal;    // nullptr: the item runs
  };
  const Case cases[] = {
      {"-S1", SPECJALNE, &K_SPECJALNE, {HOME, ENTER}, "Brak praw, -S1"},
      {"-S12", SPECJALNE, &K_SPECJALNE, {HOME, ENTER}, nullptr},
      {"-M*", ASORTYMENT, &K_ASORTYMENT, {_END, ENTER}, "Brak praw, -M7"},
      {"-D08", DOWODY, &K_OBROTY, {KK_D, KK_D, KK_D, KK_D, ENTER}, "Brak praw, -D8"},
  };
  for (const Case& k : cases) {
    login("1", std::string(20, 'T'), std::string(20, 'N'), k.prawa2);
    screen_->shown.clear();
    con().clear_keys();
    *k.choice = 4;
    steps({k.keys});
    k.submenu();
    if (k.refusal != nullptr) {
      EXPECT_EQ(times_seen(k.refusal), 2) << k.prawa2;
      EXPECT_EQ(*k.choice, 4) << k.prawa2 << ": back on the item the menu opened on";
      EXPECT_EQ(con().inkey(0), ENTER) << "the menu is reopened";
    } else {
      EXPECT_FALSE(saw("Brak praw")) << k.prawa2;
      EXPECT_TRUE(saw("Zbyt male prawa,  nr # 0")) << k.prawa2;
    }
  }
}

TEST_F(MenuTest, LeftAndRightGoToTheNeighbouringSubmenu) {
  struct Case {
    int key;
    int arrow;
  };
  for (const Case k : {Case{KK_L, KK_G}, Case{KK_P, KK_D}}) {
    screen_->shown.clear();
    K_OBROTY = 2;
    steps({{k.key}});
    DOWODY();
    // The menu took the first Enter without running its item; the main
    // menu gets the arrow and the Enter that opens its neighbour.
    EXPECT_EQ(POM, 0);
    EXPECT_EQ(K_OBROTY, 2);
    EXPECT_FALSE(saw("niedostepne"));
    EXPECT_EQ(con().inkey(0), k.arrow);
    EXPECT_EQ(con().inkey(0), ENTER);
    EXPECT_EQ(con().inkey(0), 0);
  }
}

TEST_F(MenuTest, EscAsksWhetherToEndTheWork) {
  K_RAPORTY = 5;
  steps({{ESC}, {'N'}});
  RAPORTY();
  EXPECT_TRUE(saw("CZY CHCESZ ZAKONCZYC PRACE ?"));
  EXPECT_FALSE(KONIEC_WYBRANY);
  EXPECT_EQ(K_RAPORTY, 1);
  EXPECT_EQ(con().inkey(0), ENTER);

  con().clear_keys();
  steps({{ESC}, {'T'}});
  RAPORTY();
  EXPECT_TRUE(KONIEC_WYBRANY);
  EXPECT_EQ(con().inkey(0), 0);
}

TEST_F(MenuTest, SecondLevelMenuWrapsRound) {
  struct Case {
    int from, key, chosen;
  };
  // Up on the first item reaches the last, Down on the last the first.
  const Case cases[] = {{1, KK_G, 4}, {4, KK_D, 1}, {2, KK_G, 1}};
  for (const Case& k : cases) {
    int chosen = 0;
    std::vector<ReportItem> items;
    for (int i = 1; i <= 4; ++i)
      items.push_back({" Raport " + std::to_string(i), [&chosen, i] { chosen = i; }});
    X_RAP = k.from;
    console::con().clear_keys();
    steps({{k.key, ENTER}, {ESC}});
    DRUGI_POZIOM(2, 0, std::move(items));
    EXPECT_EQ(chosen, k.chosen) << k.from << " " << k.key;
  }
}

TEST_F(MenuTest, ModesAndMarkersRefuseItems) {
  struct Case {
    const char* www;
    const char* marker;
    int n;
    const char* message;
  };
  const Case cases[] = {
      {"CD", "", 6, "CD - opcja wygasla"},
      {"CD12", "", 11, "CD - opcja wygasla"},
      {"", "BLOKUJ.507", 7, "opcja wygasla"},
  };
  for (const Case& k : cases) {
    store::WWW = k.www;
    std::string marker = k.marker;
    if (!marker.empty()) dir_.write(marker, "");
    screen_->shown.clear();
    // No key is typed after the choice: an action that waited for one (the
    // question of item 11, the forms of items 6 and 7) would fail the test.
    // The marker's Esc cancels the clock form of item 7.
    choose(SPECJALNE, K_SPECJALNE, k.n);
    EXPECT_TRUE(saw(k.message)) << k.www << k.marker;
    if (!marker.empty()) std::filesystem::remove(dir_ / marker);
  }
  store::WWW.clear();
}

TEST_F(MenuTest, StartArgumentPreselectsOnce) {
  store::WWW = "105";
  console::ScreenBuffer seen = open(RAPORTY);
  EXPECT_EQ(seen.at(7, 34).attr, parse_pair("W+/B"));
  EXPECT_TRUE(WWW_UZYTE);
  K_RAPORTY = 2;
  seen = open(RAPORTY);
  EXPECT_EQ(seen.at(4, 34).attr, parse_pair("W+/B"));

  WWW_UZYTE = false;
  store::WWW = "12.24";  // a period, not a preselection
  K_RAPORTY = 3;
  seen = open(RAPORTY);
  EXPECT_EQ(seen.at(5, 34).attr, parse_pair("W+/B"));
}

TEST_F(MenuTest, OptionsNotBuiltYetSayTheyAreNotAvailable) {
  choose(KONTRAHENCI, K_KONTRAHENCI, 7);
  EXPECT_TRUE(saw("Jeszcze niedostepne: Terminarz naleznosci"));
  // Every entry's message fits the message window.
  for (const NiezbudowanaOpcja& o : NIEZBUDOWANE()) {
    EXPECT_LE(unavailable_text(o.option).size(), 41u) << o.option;
  }
}

TEST_F(MenuTest, OperatorChangeReachesTheOperatorList) {
  bool list_shown = false;
  K_OBROTY = 8;
  screen_->keys.on_idle([this, &list_shown, i = 0]() mutable {
    if (i == 0) {
      screen_->keys.type(ENTER);
    } else if (i == 1) {
      for (int r = 0; r < 25; ++r) {
        if (screen_->keys.row_text(r).find("Nazwisko imie") != std::string::npos) {
          list_shown = true;
        }
      }
      screen_->keys.type(ESC);
    } else {
      return false;
    }
    ++i;
    return true;
  });
  DOWODY();
  EXPECT_TRUE(list_shown);
  EXPECT_EQ(rights::M_NR, "1") << "Esc keeps the operator logged in";
}

TEST_F(MenuTest, InstallerItemsEndTheProgramWithTheirCode) {
  J_WITEK2 = PADR("zerowanie", 35);
  int code = 0;
  KONIEC_Z_KODEM = [&](int c) { code = c; };
  const console::ScreenBuffer seen = open(SPECJALNE);
  EXPECT_EQ(seen.text(21, 43, 36), std::string(36, ' '));
  EXPECT_EQ(seen.text(22, 43, 10), " zerowanie");
  EXPECT_EQ(seen.text(23, 42, 1), "\xC0");

  choose(SPECJALNE, K_SPECJALNE, 16, {{'N'}});
  EXPECT_TRUE(saw("Czy na pewno zerowac ?"));
  EXPECT_EQ(code, 0);
  choose(SPECJALNE, K_SPECJALNE, 16, {{'T'}});
  EXPECT_EQ(code, 102);
}

}  // namespace
}  // namespace velt::menus::testing
