#pragma once
// Rules of one line's entry that do not need the screen: the consignment
// warehouses and the whole-piece quantities of goods counted in pieces.
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/result.h"

#include "trade/typy.h"

namespace velt::trade {

// The consignment warehouses of J_MAG_KOMI; "" when there are none (an
// empty list, or one holding "0").
std::string MAGAZYNY_KOMISU();

// The warehouse a new sale's line starts in: a consignment type ("KOMIS"
// or "VAT MARZA") takes the first consignment warehouse when the line's is
// not one of them; any other new sale in a consignment warehouse takes the
// main warehouse J_MAG_GLOW. Returns the message "Zmieniam mag z " + old +
// " na " + new when the warehouse changed, otherwise "".
std::string MAGAZYN_LINII(const TypDowodu& typ, int klucz, std::string& mag);

// The refusal of a line whose card is known, on a new sale: a consignment
// type in another warehouse ("KOMIS ma " + J_MAG_KOMI + " magazyn"), or
// another type in a consignment warehouse (mag + " - jest magazynem
// KOMISU"). "" when the line may stay.
std::string ODMOWA_KOMISU(const TypDowodu& typ, int klucz, std::string_view mag);

// The quantity of goods counted in "SZT" with the marker file "JM.SZT":
// issues and transfers take the whole number nearest to it ("Zmieniam
// ilosc, bo JM=" + unit), receipts keep it and are told what the unit is;
// corrections and other units take any quantity.
struct IloscWedlugJm {
  double ilosc = 0;
  std::string komunikat;  // "" when nothing is said
};
IloscWedlugJm ILOSC_WEDLUG_JM(const TypDowodu& typ, std::string_view jm, double q, bool jm_szt);

// Whole packs (J_MOD_OPA "T", `cale`): on issues other than internal ones,
// goods of pack size op > 0 go in whole packs, INT(q*100 / (op*100)) * op;
// a cut quantity is told ("ZMIENILEM ILOSC"), none left refuses the line
// ("TO NIE JEST DETAL", quantity 0).
IloscWedlugJm CALE_OPAKOWANIA(const TypDowodu& typ, double op, double q, bool cale);

// A pack barcode of the table "as_zb" (data directory): the goods' own
// barcode it stands for and the quantity in the pack.
struct KodZbiorczy {
  std::string kod13;     // the goods' barcode
  std::string mag, indeks;
  double ilosc = 0;      // pieces in the pack
};
// The pack whose code (KOD13DISP) is `kod`; nullopt when the table does not
// exist or holds no such pack; the failure when it cannot be read.
Result<std::optional<KodZbiorczy>> KOD_ZBIORCZY(std::string_view kod);

}  // namespace velt::trade
