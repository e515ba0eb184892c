// The main menu loop: the staircase of prompts by the operator's menu
// flags, the mapping of a choice to an option, and the return to the main
// screen after every option.
#include <string>
#include <vector>

#include "core/text.h"
#include "menus/menus.h"
#include "platform/console/console.h"
#include "rights/rights.h"
#include "settings/screens.h"
#include "startup/startup.h"
#include "startup/startup_internal.h"
#include "store/czas.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/menu.h"

namespace velt {
namespace {

using console::con;
using rights::PRAWA1;

std::string& drawn_state() {
  static std::string state;
  return state;
}

void run_option(int option) {
  POM = 0;
  if (OPCJA_GLOWNA) {
    OPCJA_GLOWNA(option);
    return;
  }
  switch (option) {
    case 1:
      ASORTYMENT();
      break;
    case 2:
      KONTRAHENCI();
      break;
    case 3:
      DOWODY();
      break;
    case 4:
      RAPORTY();
      break;
    case 5:
      SPECJALNE();
      break;
  }
}

// After an option: an emptied line buffer, and the main screen back.
void after_option() {
  if (xbase::WorkArea* dd = store::AREA(4); dd != nullptr) {
    auto n = dd->reccount();
    if (n && *n > 0) (void)store::NOWE_DD();  // said there; a document makes the buffer anew
  }
  // An option that changed what the main screen shows (period, company,
  // operator) gets it drawn anew; otherwise the saved image comes back.
  if (main_screen_state() != drawn_state()) {
    EKRAN_GLOWNY();
  } else {
    con().restore(EKRAN_MAIN);
  }
}

}  // namespace

void main_screen_drawn(const std::string& state) {
  drawn_state() = state;
}

std::vector<PozycjaMenu> POZYCJE_GLOWNE() {
  if (PRAWA1(1)) return {{2, 26, PADR(" DOWODY ", 24)}};
  if (PRAWA1(2)) return {{4, 1, PADR(" MAGAZYN ", 35)}};
  if (PRAWA1(5)) return {{2, 26, PADR(" DOWODY ", 24)}, {1, 34, PADR(" RAPORTY ", 42)}};
  return {{4, 1, PADR(rights::TOJESTKASA ? " MAGAZYN KOSZTOW " : " MAGAZYN ", 35)},
          {3, 13, PADR(" ROZRACHUNKI ", 28)},
          {2, 26, PADR(" DOWODY ", 24)},
          {1, 34, PADR(" RAPORTY ", 42)},
          {0, 43, PADR(" FUNKCJE SPECJALNE ", 37)}};
}

int OPCJA_Z_WYBORU(int choice) {
  if (PRAWA1(5)) {
    if (choice == 1) return 3;
    if (choice == 2) return 4;
    return choice;
  }
  if (PRAWA1(6)) {
    if (choice == 2) return 1;
    if (choice == 4 || choice == 5) return 3;
    return choice;
  }
  if (PRAWA1(1)) return 3;
  if (PRAWA1(2)) return 1;
  return choice;
}

void GLOWNA_PETLA() {
  auto& c = con();
  while (K_GLOWNE != 0) {
    KLUCZ = 0;
    (void)VAT_DOMYSLNY();  // always true: it only normalises and shows the code
    M_PODATEK0 = "  ";
    POMOC = 0;
    c.set_color("W+/N,N/W");
    c.say(0, 72, store::TIME());
    MONITOR();

    ui::PromptMenu menu;
    for (const PozycjaMenu& p : POZYCJE_GLOWNE()) menu.add(p.row, p.col, p.text);
    const int choice = menu.run(K_GLOWNE);
    if (choice == 0) break;

    if (xbase::WorkArea* as = store::AREA(2); as != nullptr) {
      (void)as->set_order(1);  // the option's first move over the cards meets a failure again
      (void)as->go_top();      // the option's first move over the cards meets a failure again
    }
    run_option(OPCJA_Z_WYBORU(choice));
    after_option();
    if (KONIEC_WYBRANY) break;
  }
}

}  // namespace velt
