#pragma once
// Goods typed on a line that have no stock card yet: on receipts the card
// is made there and then through the card register's editor.
#include <string_view>

#include "platform/xbase/record.h"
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

// The card's fields a written line carries, where both layouts have them:
// unit, SWW (unless the line pins its own rate with the marker "\xFA" in
// SWW), PKWIU, T_W_O_K, KOD13, PRODUCENT, KOD_CN, NAZWA1, NRPARTII, ATEST,
// DOST (the card's supplier), DATA_M (on sales), the line's weight WAGA (the
// card's unit weight times the quantity), the minimum price CENAM, and on
// purchases in zloty the card's last purchase price CENA_PZ. The first value
// that does not fit its field is returned.
Status KARTA_DO_LINII(const xbase::Record& karta, xbase::Record& linia, const TypDowodu& typ,
                      bool w_zlotych);

}  // namespace velt::trade
