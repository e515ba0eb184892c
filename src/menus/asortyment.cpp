// The stock menu and the settlements menu.
#include <algorithm>
#include <filesystem>

#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "menus/menus.h"
#include "menus/podmenu.h"
#include "platform/sys/files.h"
#include "registers/contractors.h"
#include "registers/stock_cards.h"
#include "platform/sys/names.h"
#include "rights/rights.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/norton.h"

namespace velt {

using namespace velt::menus;
using rights::PRAWA;
using rights::PRAWA1;

void ASORTYMENT() {
  Podmenu m("M", &K_ASORTYMENT);
  auto kartoteki = [] { registers::DBU_AS(); };
  // The order items of this build carry no order functions of their own.
  auto zamowienia_od_do = [] {
    const int n = MALE_MENU(9, 36, 12, 51, {" od odbiorcow ", " do dostawcow "});
    if (n == 0) return;
    K_KONTRAHENCI = n;
    POZA_WERSJA();
  };
  auto zamowienia = [] {
    K_KONTRAHENCI = 2;
    POZA_WERSJA();
  };
  if (rights::TOJESTKASA) {
    m.top = 4, m.left = 0, m.bottom = 7, m.right = 36;
    m.add(6, " Kartoteki kosztow", true, kartoteki);
  } else if (store::JEST_WALUTA == "T") {
    m.top = 4, m.left = 0, m.bottom = 15, m.right = 36, m.separators = {9, 13};
    m.add(6, " Kartoteki magazynowe", true, kartoteki);
    m.add(7, " Tabela kursu walut", true, POZA_WERSJA);
    m.add(8, " Oferta handlowa", true, POZA_WERSJA);
    m.add(9, " Automatyczne wystawianie zamowień"_cp, true, POZA_WERSJA);
    m.add(10, " Reczne wystawianie zamowień"_cp, true, POZA_WERSJA);
    // Items 6 to 8 do nothing while currencies are kept.
    m.add(11, " Przeglad zamowień"_cp, true);
    m.add(12, " Zamowienia ver. 4", true);
    m.add(14, " Pompowanie magazynu", true);
  } else {
    m.top = 4, m.left = 0, m.bottom = 15, m.right = 36, m.separators = {7, 13};
    m.add(6, " Kartoteki magazynowe", true, kartoteki);
    m.add(8, " Oferta handlowa", true, POZA_WERSJA);
    m.add(9, " Automatyczne wystawianie zamowień"_cp, true, zamowienia);
    m.add(10, " Reczne wystawianie zamowień"_cp, true, zamowienia_od_do);
    m.add(11, " Przeglad zamowień"_cp, true, zamowienia);
    m.add(12, " Zamowienia ver. 4", true, zamowienia);
    m.add(14, " Pompowanie magazynu", true, POZA_WERSJA);
  }
  for (Pozycja& p : m.items) p.cd_refused = true;
  PODMENU(m);
}

void KONTRAHENCI() {
  Podmenu m("K", &K_KONTRAHENCI);
  m.top = 3, m.left = 12, m.bottom = 14, m.right = 41, m.separators = {9};
  const bool flaga3 = PRAWA1(3);
  const bool wolno = (!flaga3 && (PRAWA(13) || PRAWA1(5))) || rights::PRAWA2("+K*");
  // Without the rights every item is blank: a choice says so, except for
  // an operator restricted to the stock, who gets nothing at all.
  auto pozycja = [&](int row, std::string_view label, bool shown, std::function<void()> action) {
    if (!wolno) {
      action = flaga3 ? std::function<void()>{} : [] { _OKNO_("brak praw", 1); };
    }
    m.add(row, label, wolno && shown, shown || !wolno ? action : std::function<void()>{});
  };
  // K_KONTRAHENCI, the item chosen, tells the register which partners to show.
  pozycja(5, " Rozrachunki z odbiorcami", true, [] { registers::DBU_ZO(1); });
  pozycja(6, " Rozrachunki z dostawcami", PRAWA(8), [] { registers::DBU_ZO(2); });
  pozycja(7, " Rozrachunki z pracownikami", true, [] { registers::DBU_ZO(3); });
  pozycja(8, " Pozostałe rozrachunki"_cp, true, [] { registers::DBU_ZO(4); });
  pozycja(10, " Notes", true, [] { registers::DBU_ZO(5); });
  pozycja(11, " Salda naleznosci-zobowiazań"_cp, true, POZA_WERSJA);
  pozycja(12, " Terminarz należnosci-zobow."_cp, true, [] { NIEZBUDOWANA("K", 7); });
  pozycja(13, " Faktury niezapłacone !!!!!"_cp, true, [] { NIEZBUDOWANA("K", 8); });
  int row = 14;
  if (FILE_X("PP.DBF") && ALLTRIM(J_PP_PLIK) != "PACZKA") {
    pozycja(row++, " Przeglad PP", true, POZA_WERSJA);
  }
  const xbase::WorkArea* zo = store::AREA(3);
  if (zo != nullptr && zo->has("STOPA")) {
    // The invoice footer texts: the file manager on "STOPA\*.txt".
    pozycja(row++, " Edycja stopek do faktur", true, [] {
      if (!store::shown_if_failed("Nie utworzylem STOPA", sys::make_dirs(sys::resolve("STOPA")))) return;
      (void)NORTON("STOPA", "*.txt");  // only browsing: nothing is chosen here
    });
  }
  m.bottom = std::max(m.bottom, row);
  PODMENU(m);
}

}  // namespace velt
