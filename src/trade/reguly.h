#pragma once
// Rules of one line's entry that do not need the screen: the consignment
// warehouses and the whole-piece quantities of goods counted in pieces.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// ---- Who may change the quantities of a new sale ----

// Whether the operator may correct the lines of the document: yes, unless
// J_SD_POPRA is "N", the document is new (klucz 0) and the operator is
// limited to scanner sales (restriction 1) or lacks right 7.
bool MOZE_POPRAWIAC_LINIE(int klucz);

// The refusal of a changed quantity on a new sale of an operator who may
// not correct lines (`moze` false): a quantity lowered, or a negative one
// changed, is undone with `droga` + ". Blokada kombinacji przy SD" (" przy
// WZ" on an issue made from an order, remark "WZ "). `droga` tells the
// entry path: 1 the quantity typed, 2 the value of fuel typed, 3 the
// quantity of a barcode, 4 the line deleted, 6 the goods of the line
// changed. "" when the change stands.
std::string BLOKADA_KOMBINACJI(const TypDowodu& typ, int klucz, std::string_view odbiorca,
                               int droga, double stara, double nowa, bool moze);

// Quantity 0 left by such an operator who is also limited to scanner
// sales: on a receipt sale "0. Blokada kombinacji przy SD", on an issue
// made from an order "0. Blokada kombinacji przy WZ " (not for the index
// "WZ-"); the quantity is then asked again. "" when 0 may stand.
std::string BLOKADA_ZERA(const TypDowodu& typ, int klucz, std::string_view odbiorca,
                         std::string_view indeks, double q, bool moze, bool skaner);

// The free index of a consignment receipt: the first 5 characters of the
// supplier's code followed by a 3-digit number one above the highest that
// `uzyte` (the warehouse's indexes beginning with them) holds; "" when
// the supplier is empty or the numbers are used up.
std::string INDEKS_KOMISU(std::string_view dostawca, const std::vector<std::string>& uzyte);

// ---- Quantities typed otherwise than they are stored ----

// The quantity stored for the one typed: on a new stock-taking ("SO ")
// the counted quantity, the line taking available - counted; with "[-]"
// in the type's description the typed quantity with reversed sign.
double ILOSC_Z_WPISU(const TypDowodu& typ, int klucz, double wpisana, double dostepne);
// The quantity shown in the field for a stored one (the inverse).
double WPIS_Z_ILOSCI(const TypDowodu& typ, int klucz, double ilosc, double dostepne);

// Whether a scan adds one piece (scanner operators, restriction 1, and shop
// installations, "SKLEP" in J_NAZWA): goods not sold in "KG" whose line has
// no quantity yet, unless the header remark holds "[Z]" or a non-sale
// type's code has "-" or "+" in its third character. `wylaczone`: Alt-I
// switched it off.
bool SKAN_PO_SZTUCE(const TypDowodu& typ, std::string_view odbiorca, std::string_view jm,
                    double ilosc, bool skaner, bool wylaczone);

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
