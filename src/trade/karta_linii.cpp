// A new stock card made from a receipt line.
#include "trade/karta_linii.h"

#include <string>

#include "core/params.h"
#include "core/text.h"
#include "registers/stock_cards.h"
#include "rights/rights.h"
#include "ui/dialogs.h"

namespace velt::trade {

namespace {

bool program_opakowan() { return J_NAZWA.find("OPAKOWANIA") != std::string::npos; }

}  // namespace

bool NOWA_KARTA_MOZLIWA(const TypDowodu& typ) {
  return typ.zwieksza_stan() || typ.zamowienie() || program_opakowan();
}

bool MOZE_DOPISAC_KARTE(std::string_view mag) {
  if (rights::ADMINISTRATOR()) return true;
  const std::string lista = ALLTRIM(J_MAG_DOPI);
  const std::string m = ALLTRIM(mag);
  return lista.empty() || (!m.empty() && lista.find(m[0]) != std::string::npos);
}

bool NOWA_KARTA_Z_LINII(const TypDowodu& typ, std::string_view mag, std::string_view indeks) {
  const std::string m = PADR(mag, 1), i = PADR(indeks, 8);
  if (!NOWA_KARTA_MOZLIWA(typ)) {
    _OKNO_("NIE ZNAM INDEKSU: " + m + " " + ALLTRIM(i));
    return false;
  }
  if (!OKNO("CZY DOPISAC DO KARTOTEK: " + m + ", " + i + " ?", "T")) return false;
  if (!MOZE_DOPISAC_KARTE(m)) {
    _OKNO_("Masz przydzielone male prawa");
    return false;
  }
  return registers::AS_DOPISZ_KARTE(m, i);
}

}  // namespace velt::trade
