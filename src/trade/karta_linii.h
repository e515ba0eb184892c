#pragma once
// Goods typed on a line that have no stock card yet: on receipts the card
// is made there and then through the card register's editor.
#include <string_view>

#include "trade/typy.h"

namespace velt::trade {

// Whether a line of goods not on file may become a new card: receipts,
// purchase corrections, orders and the returnable-packaging program.
bool NOWA_KARTA_MOZLIWA(const TypDowodu& typ);

// Whether the operator may add cards in warehouse `mag`: an administrator
// always, others where J_MAG_DOPI ("Nowe kartoteki tylko na magazynach") is
// blank or names the warehouse.
bool MOZE_DOPISAC_KARTE(std::string_view mag);

// The goods of a line not found: on a type that may add them, asks
// "CZY DOPISAC DO KARTOTEK: " + mag + ", " + indeks + " ?" and opens the card
// editor on a new card of that key ("Masz przydzielone male prawa" when the
// operator may not add it); elsewhere "NIE ZNAM INDEKSU: " + mag + " " +
// index. True when the card now exists (slot 2 stands on it).
bool NOWA_KARTA_Z_LINII(const TypDowodu& typ, std::string_view mag, std::string_view indeks);

}  // namespace velt::trade
