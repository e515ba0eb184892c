// A new stock card made from a receipt line.
#include "trade/karta_linii.h"

#include <string>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "registers/stock_cards.h"
#include "rights/rights.h"
#include "ui/dialogs.h"

namespace velt::trade {

namespace {

// When J_NAZWA contains "OPAKOWANIA", any document type may add a new card.
bool program_opakowan() { return J_NAZWA.find("OPAKOWANIA") != std::string::npos; }

}  // namespace

bool NOWA_KARTA_MOZLIWA(const TypDowodu& typ) {
  return typ.zwieksza_stan() || typ.zamowienie() || program_opakowan();
}

// Administrators may always add a card, and an empty J_MAG_DOPI allows every store. Otherwise the
// store's first character must be in the list, so a blank store is refused.
bool MOZE_DOPISAC_KARTE(std::string_view mag) {
  if (rights::ADMINISTRATOR()) return true;
  const std::string lista = ALLTRIM(J_MAG_DOPI);
  const std::string m = ALLTRIM(mag);
  return lista.empty() || (!m.empty() && lista.find(m[0]) != std::string::npos);
}

// The store is padded to 1 character and the index to 8. The checks run in order: the type, the
// operator's confirmation (default "T"), then rights. Each refusal returns false before
// registers::AS_DOPISZ_KARTE is reached.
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

Status KARTA_DO_LINII(const xbase::Record& karta, xbase::Record& linia, const TypDowodu& typ,
                      bool w_zlotych) {
  // A field is copied only when both records have it. The first failed write returns at once, and
  // fields written before it stay in the line.
  const auto tekst = [&](const char* z, const char* do_) -> Status {
    if (!karta.has(z) || !linia.has(do_)) return Status::Ok();
    return linia.put_str(do_, karta.str(z));
  };
  // A line whose SWW starts with the character checked here keeps its own SWW.
  const bool przypieta = linia.has("SWW") && linia.str("SWW").rfind('\xFA', 0) == 0;
  for (const char* f : {"JM", "PKWIU", "T_W_O_K", "KOD13", "PRODUCENT", "KOD_CN", "NAZWA1",
                        "NRPARTII", "ATEST"}) {
    if (Status st = tekst(f, f); !st.ok()) return st;
  }
  if (!przypieta) {
    if (Status st = tekst("SWW", "SWW"); !st.ok()) return st;
  }
  if (Status st = tekst("ODB", "DOST"); !st.ok()) return st;
  if (typ.sprzedaz() && karta.has("DATA_M") && linia.has("DATA_M")) {
    if (Status st = linia.put_date("DATA_M", karta.date("DATA_M")); !st.ok()) return st;
  }
  const auto liczba = [&](const char* f, double v) -> Status {
    return linia.has(f) ? linia.put_num(f, v) : Status::Ok();
  };
  if (karta.has("WAGA")) {
    // The weight is the card's unit weight times the line's ILOSC, so the quantity must already be
    // in the line. Example: 0.25 × 12 = 3.
    if (Status st = liczba("WAGA", ROUND(karta.num("WAGA") * linia.num("ILOSC"), 3)); !st.ok())
      return st;
  }
  if (karta.has("CENAM")) {
    if (Status st = liczba("CENAM", karta.num("CENAM")); !st.ok()) return st;
  }
  // The purchase price is copied only for purchases in złoty.
  if (typ.zakup() && w_zlotych && karta.has("CENA_PZ")) {
    if (Status st = liczba("CENA_PZ", karta.num("CENA_PZ")); !st.ok()) return st;
  }
  return Status::Ok();
}

}  // namespace velt::trade
