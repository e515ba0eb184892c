// The documents menu.
#include <initializer_list>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/text.h"
#include "documents/dokumenty.h"
#include "documents/zaliczki.h"
#include "documents/zamowienia.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "devices/terminal.h"
#include "menus/menus.h"
#include "menus/podmenu.h"
#include "money/odsetki.h"
#include "rights/operators.h"
#include "registers/doc_types.h"
#include "rights/rights.h"
#include "settings/screens.h"
#include "ui/dialogs.h"

namespace velt {

using namespace velt::menus;
using rights::PRAWA;
using rights::PRAWA1;

namespace {

// The main loop draws the main screen anew when the operator changed.
void operator_change() {
  (void)rights::ZMIANAOPERATORA();  // whoever is logged in afterwards is shown
}

// The fiscal printer is reached with a printer setting on a serial line or
// on the network.
bool fiscal_printer() {
  const std::string d = UPPER(rights::M_DRUKARKA);
  return d.find("COM") != std::string::npos || d.find("DF_IP") != std::string::npos;
}

void system_parameters() {
  if (rights::M_NR == "0") {
    const int n =
        MALE_MENU(9, 50, 12, 78, {"1. Parametry uzytkownika   ", "2. Parametry administratora"});
    if (n == 1) (void)PARAMETRY_PROGRAMU(1);  // the form shows its own outcome
    if (n == 2) (void)INST_VELT();            // the form shows its own outcome
  } else if (PRAWA(7) && !PRAWA1(1)) {
    (void)PARAMETRY_PROGRAMU(1);  // the form shows its own outcome
  } else {
    _OKNO_("Brak praw", 1);
  }
}

void payment_terminal() {
  std::vector<std::string> labels;
  std::vector<int> items;
  if (fiscal_printer() || PRAWA(1)) {
    labels.push_back(" Drukarka fiskalna  ");
    items.push_back(1);
  }
  if (FILE_X("ELAVON.TXT") || FILE_X("FISERV.TXT") || FILE_X("C:\\ELAVON.TXT") ||
      FILE_X("C:\\FISERV.TXT")) {
    labels.push_back(" Terminal płatniczy "_cp);
    items.push_back(2);
  }
  if (labels.empty()) return;
  const int n = MALE_MENU(13, 50, 14 + static_cast<int>(labels.size()), 71, labels);
  if (n == 0) return;
  if (items[n - 1] == 1) {
    static_cast<void>(devices::DF_300());  // a menu that cannot start has said why
  } else {
    devices::EFT_MENU();
  }
}

// Searching an amount or a document; neither search is in this version.
void search() {
  if (MALE_MENU(15, 54, 18, 73, {"1.szukanie kwoty  ", "2.szukanie faktury"}) != 0) POZA_WERSJA();
}

}  // namespace

void DOWODY() {
  Podmenu m("D", &K_OBROTY);
  m.top = 2, m.left = 25, m.bottom = 20, m.right = 50, m.separators = {8, 13, 17};
  if (PRAWA1(5)) {
    // An operator restricted to the sales analysis may only change places.
    m.add(4, " Zmiana operatora", true, operator_change);
    PODMENU(m);
    return;
  }
  const bool p13 = PRAWA(13), f1 = PRAWA1(1), f3 = PRAWA1(3);
  const bool kasa = rights::TOJESTKASA;
  const bool r = rights::M_NAZWISKO.find("(R)") != std::string::npos;
  const bool wal = FILE_X("WAL.DBF");
  m.add(4, " Edycja", p13, [] { documents::DBU_DOW(0); });
  m.add(5, " Wyświetlanie i wydruk"_cp, p13 || PRAWA(4), [] { documents::DBU_DOW(1); });
  m.add(6, "*Poprawa", PRAWA(7) && p13, [] {
    if (PRAWA(7)) documents::DBU_DOW(2);
  });
  m.add(7, " Zestawienie dowodow", (p13 && !f1) || kasa || PRAWA(4), [] {
    if (!PRAWA1(1)) documents::OTB_DOWODY();
  });
  m.add(9, " Parametryzacja dowodow", p13 && !f1, [] {
    if (PRAWA(7)) DBU_RD();
  });
  m.add(10, " Parametryzacja systemu", p13 && !f1, system_parameters);
  m.add(11, " Parametry odsetek", p13 && !f1, [] { money::ODS_BROWSE(); });
  m.add(12, " Zmiana operatora", true, operator_change);
  m.add(14, " Drukarka fisk/Terminal", p13 && (fiscal_printer() || PRAWA(1)), payment_terminal);
  if (wal) {
    m.add(15, " Tabela kursu walut", p13, POZA_WERSJA);
  } else {
    m.add(15, " Szukanie kwoty", p13, search);
  }
  m.add(16, " Szukanie kwoty/faktury", !kasa, search);
  m.add(18, " Generowanie FV do WZ", p13 && !kasa, POZA_WERSJA);
  m.add(19, " Zestawienie       WZ", p13 && !f1 && !f3, POZA_WERSJA);

  // Orders and advance invoices, where the installation keeps them.
  if (FILE_X("FV_ZAL.TXT")) {
    m.bottom = 23;
    m.separators.push_back(20);
    m.add(21, " Zamówienia"_cp, p13 && !kasa, [] {
      const int n = MALE_MENU(15, 54, 18, 78, {"1. Zamowienia otwarte  ", "2. Zamowienia - archiwum"});
      if (n == 0) return;
      const int klucz = KLUCZ;
      KLUCZ = n == 2 ? 1 : 0;
      static_cast<void>(documents::FVZAM_OTB());  // the register, no order is picked here
      KLUCZ = klucz;
    });
    m.add(22, " Faktury zaliczkowe", p13 && !kasa, [] { documents::FVZAL_OTB(); });
  }
  auto blank = [&](std::initializer_list<int> numbers) {
    for (int n : numbers) m.items[n - 1].shown = false;
  };
  if (f3) blank({1, 2, 3, 4, 5, 6, 7, 9, 10, 13});
  if (r) blank({1, 2, 3, 4, 5, 6, 7, 11, 12, 13});
  for (Pozycja& p : m.items) {
    if (!p.shown) p.action = nullptr;
  }
  for (int n : {1, 3, 4, 5, 10}) m.items[n - 1].cd_refused = true;
  PODMENU(m);
}

}  // namespace velt
