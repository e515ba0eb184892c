#pragma once
// Price, margin and VAT arithmetic of the stock cards: the margin base, the
// three ways a price is entered (net, gross, margin), the VAT code typed by
// the user, minimum prices, the warnings after a card is saved, and the
// small rules of the batch operations. Pure functions over numbers and
// texts; every stored step rounds with NEWROUND.
#include <string>
#include <string_view>

namespace velt::registers {

// The margin base of a card: the larger of the average cost and the last
// purchase price; with J_MARZA_PZ "T" the last purchase price whenever it
// is positive.
double MOJMAX(double cena0, double cena_pz);

// The numeric rate of a VAT code: "23" 23, " 8" 8, "13.5" 13.5, "ZW" and
// "NP" 0 (a comma counts as a point).
double STAWKA(std::string_view kod);

// Marker files that change how a typed VAT code is stored.
struct VatOpcje {
  bool norwegia = false;  // "NORWEGIA.TXT": a rate of 25 is kept
  bool vat_13_5 = false;  // "VAT_13_5.TXT": codes of four characters "99.9"
};
// The options of this installation (marker files of the data directory).
VatOpcje vat_opcje();

// The VAT code as stored for a typed one: "ZW" and "NP" (any case) stay;
// "0 ", " 0", "00" become " 0"; a comma is a point; a rate above 23 becomes
// 23 (25 stays with `norwegia`); the rate is written right-aligned in two
// digits, or as "99.9" with `vat_13_5`. A blank code stays blank (saving
// turns it into J_VAT).
std::string NORMUJ_VAT(std::string_view typed, VatOpcje opcje = {});
// The same form without the limit of 23: the old code of a batch change
// names cards as they are, so "25" must find 25 and not 23.
std::string POSTAC_VAT(std::string_view typed, VatOpcje opcje = {});

// Margin of a net price over the base b, in percent at one decimal:
// NEWROUND((net - b) / (b + 0.000001) * 100, 1).
double MARZA(double netto, double baza);

// One price line of the card editor: net, VAT amount, gross and margin.
struct Cena {
  double netto = 0;
  double vat = 0;
  double brutto = 0;
  double marza = 0;
};

// A net price entered: VAT and gross follow, the margin is recomputed.
Cena Z_NETTO(double netto, double stawka, double baza);
// A gross price entered: net = gross / (1 + r/100), VAT the difference.
Cena Z_BRUTTO(double brutto, double stawka, double baza);
// A margin entered: net = base * (1 + margin/100), then as a net price; the
// margin is kept as typed.
Cena Z_MARZY(double marza, double stawka, double baza);

// The minimum price is never above the list price: a minimum whose gross
// exceeds the list gross takes the list net, VAT and gross (and margin).
Cena OGRANICZ_MINIMUM(const Cena& minimum, const Cena& lista);

// Margins are shown only between -10 and 100 (exclusive), otherwise blank.
bool MARZA_WIDOCZNA(double marza);

// The margin column of the stock list (5 wide): blank without a purchase
// price to reckon from, a margin too wide for one decimal without it, and
// blank rather than asterisks beyond that.
std::string KOLUMNA_MARZY(double netto, double baza);
// The margin of the export price, from its net part, shown only between
// -50 and 400 (exclusive).
double MARZA_EKSPORTU(double cena3, double stawka, double baza);
bool MARZA_EKSPORTU_WIDOCZNA(double marza);

// The agreed price proposed for a card that has none: base + 1 %.
double PROPOZYCJA_CENA_UZ(double baza);

// The warning after a card is saved ("" when none): "DZIWNA ROZNICA CEN"
// when the net price lies more than 200 % away from the base, "TO BEDZIE
// STRATA" when it is below the base (not for production, `produkcja`).
std::string OSTRZEZENIE_CEN(double netto, double baza, bool produkcja);

// The warehouse/index pattern of the batch operations: the warehouse
// matches when the pattern is blank, "*", "?" or equal; in the index mask
// "*" matches the rest and "?" any one character (a blank mask matches all).
bool DOBRY_AS(std::string_view mag_wzor, std::string_view maska, std::string_view mag,
              std::string_view indeks);

// The rename option of the VAT change: the first of blank (inside the
// name), "-", ".", ",", ";" is changed (inner blank to "-", a trailing blank
// to ".", "-" to blank, "." to ",", "," to ".", ";" to ","). The width is
// kept.
std::string ZMIEN_ZNAK_NAZWY(std::string_view nazwa);

// The statutory conversion of rates 3, 7 and 22 to 5, 8 and 23 (the code in
// the installation's form); any other code is returned unchanged.
std::string ZAMIANA_USTAWOWA(std::string_view kod, VatOpcje opcje = {});

}  // namespace velt::registers
