#pragma once
// Reservations while a document is typed (REZERWA0 of the stock cards) and
// the stock checks of a line's quantity.
//
// Every change of a card's REZERWA0 by this workstation goes through these
// routines: under the card's record lock (20 seconds of retries), a
// read-modify-write of the one counter, flushed, and noted in the
// workstation's reservation ledger "rob\rz" + workstation + ".txt" (one
// line per change: warehouse, index, signed quantity). The ledger is what
// this workstation holds reserved; posting releases exactly its sums, and
// a workstation that ended without posting or abandoning (a crash) has them
// released at its next start (ZWOLNIJ_REZERWACJE_STACJI).
//
// A card lock not obtained is never skipped silently: the routine returns
// kZajety after telling the operator which card is busy, and nothing changed.
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "trade/typy.h"

namespace velt::trade {

enum class Rezerwacja {
  kZrobiona,     // changed and noted
  kNiepotrzebna, // the type, the card or the quantity does not reserve
  kZajety,       // the card's lock was not obtained ("Karta zajeta: " + mag + " " + indeks)
  kBrakKarty,    // no card of that warehouse and index
  kBlad,         // the card or the ledger could not be written (said on screen)
};

// Whether a line of this type reserves stock while it is typed: issue and
// transfer types only, not orders, offers and pro formas, not sale
// documents that leave stock alone (J_FVZMIENI "N"), not an issue made from
// an order ("WZ " remark of a new sale). The card's PODGRUPA "W   "/"U   "
// and the quantity's sign are checked by the routines below.
bool TYP_REZERWUJE(const TypDowodu& typ, std::string_view odbiorca, int klucz);

// REZ_RE: adds q (> 0) to the card's REZERWA0. REZ_ZW: subtracts it.
// Leave the selected slot and the position of "as" (slot 2) as they were.
Rezerwacja REZ_RE(const TypDowodu& typ, std::string_view mag, std::string_view indeks, double q);
Rezerwacja REZ_ZW(const TypDowodu& typ, std::string_view mag, std::string_view indeks, double q);

// A card whose minimum net price CENAM is above its list price CENA loses
// both minimum prices (CENAM, CENA2M), under its lock: such a minimum would
// refuse every sale at the list price. False when the card could not be
// locked or written (said on screen); true otherwise.
bool CENY_MINIMALNE(std::string_view mag, std::string_view indeks);

// The quantity free on the card: ILOSC - REZERWA - REZERWA0, read fresh
// (the record's lock is taken and released first). 0 when there is no card.
double DOSTEPNE(std::string_view mag, std::string_view indeks);

// ---- Stock check of a typed quantity ----

struct KontrolaStanu {
  enum Wynik { kPrzyjeta, kObcieta, kOdrzucona, kOstrzezenie } wynik = kPrzyjeta;
  double ilosc = 0;       // the quantity the line keeps
  std::string komunikat;  // "NIE MASZ TAKIEJ ILOSCI !" (hard) / "... !!" (soft), or ""
  bool tony = false;      // two tones of 1800 Hz before the hard message
};
// The hard check (J_DOP_UJEM "N", a warehouse outside J_MAG_K, J_MAG_U,
// J_MAG_UU, a document that is not an order, pro forma, issue from an order
// or packaging type): an issue or transfer above `dostepne` is cut to it
// when something is free, otherwise refused with quantity 0. The soft check
// (J_INF_UJEM "T") only warns. Nothing is shown here.
KontrolaStanu SPRAWDZ_STAN(const TypDowodu& typ, std::string_view mag, double q, double dostepne,
                           std::string_view odbiorca, int klucz);

// ---- The whole document ----

// ZW_REZ_WYJSCIE: releases everything the ledger holds (a document
// abandoned). False when a card could not be locked: the ledger then keeps
// what was not released and the operator was told.
bool ZW_REZ_WYJSCIE();

// What the ledger holds per warehouse + index (8-character index).
std::map<std::pair<std::string, std::string>, double> REZERWACJE_STACJI();

// At start: releases what the ledger of this workstation still holds (it
// ended without posting or abandoning). Runs after the posting journal
// has been finished (see ksiegowanie.h), with the period's tables open.
bool ZWOLNIJ_REZERWACJE_STACJI();

// The ledger's file name for this workstation: "rob\rz01.txt".
std::string PLIK_REZERWACJI();

}  // namespace velt::trade
