// Options whose routines come with modules not in this build yet. The items
// stay in the menus, in their places, and show one message. When a module
// lands, its routine is called from the menu in place of NIEZBUDOWANA and
// the entry below is removed.
#include <array>
#include <string>

#include "menus/menus.h"
#include "menus/podmenu.h"
#include "ui/dialogs.h"

namespace velt {

void NIEDOSTEPNE(const std::string& option) {
  _OKNO_(menus::unavailable_text(option), 2);
}

}  // namespace velt

namespace velt::menus {

namespace {

constexpr std::array kNotYetBuilt = {
    // Stock menu.
    // Settlements menu: the contractor registers, the schedule, unpaid invoices.
    NiezbudowanaOpcja{"K", 7, "Terminarz naleznosci", "settlements"},
    NiezbudowanaOpcja{"K", 8, "Faktury niezaplacone", "settlements"},
    // Documents menu.
    // Reports menu and its second-level menus.
    NiezbudowanaOpcja{"R4", 16, "Faktury niezaplacone", "settlements"},
    // Special functions menu.
    NiezbudowanaOpcja{"S12", 1, "Podglad pliku", "print"},
    NiezbudowanaOpcja{"S", 13, "Edytor wydrukow", "print"},
};

}  // namespace

std::span<const NiezbudowanaOpcja> NIEZBUDOWANE() {
  return kNotYetBuilt;
}

const NiezbudowanaOpcja* NIEZBUDOWANA_OPCJA(std::string_view menu, int item) {
  for (const NiezbudowanaOpcja& o : kNotYetBuilt) {
    if (o.menu == menu && o.item == item) return &o;
  }
  return nullptr;
}

void NIEZBUDOWANA(std::string_view menu, int item) {
  const NiezbudowanaOpcja* o = NIEZBUDOWANA_OPCJA(menu, item);
  NIEDOSTEPNE(o ? std::string(o->option) : std::string(menu) + std::to_string(item));
}

std::string unavailable_text(std::string_view option) {
  return "Jeszcze niedostepne: " + std::string(option);
}

void POZA_WERSJA() {
  _OKNO_(kPozaWersja, 2);
}

}  // namespace velt::menus
