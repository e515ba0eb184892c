#pragma once
// The invoice printout and the related documents that share its frame,
// written into the current print file (strumien.h) from the working
// document: header variables, the line buffer "dd" (slot 4), the type, the
// company record (slot 1) and the partner's variables.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::print {

// Prints the current document. `kind`: "FV" sale invoice, "FK" correction,
// "PZ", "MM", "DU", "XX"; `basis` "N" net (default) or "B" gross. False when
// the printout was stopped with Esc ("PRZERWANO WYDRUK 3" is printed and no
// totals follow).
// With a "PACKARD" printer and a direct print (DRUK_BEZPOSREDNI) the
// document prints twice, original then copy ("{1}" in the type: once).
bool FV_FAKTURA(std::string_view kind = "FV", std::string_view basis = "N");

// The advance-invoice mode of the printout. While it is set, FV_FAKTURA
// prints the working lines (the order's goods) with their totals as the
// order's value, under the advance invoice's own title and references; the
// payment block only for a final invoice; and it closes with the invoice's
// amounts per rate, its amount (paid, to pay or to return) in figures and
// words, the order's remark lines and the signatures, instead of the
// document's own amount line and closing texts.
struct ZaliczkaWydruku {
  std::string tytul;                   // "FAKTURA ZALICZKOWA NR ", ...
  std::vector<std::string> odwolania;  // the order, the payment, the corrected invoice
  double kwota = 0;                    // the invoice's gross amount; negative on a correction
  int stawka1 = 23, stawka2 = 8;       // the basic and the reduced rate
  double n1 = 0, v1 = 0, n2 = 0, v2 = 0;
  bool do_zaplaty = false;             // a final invoice: payment block, "Do zapłaty"
  std::vector<std::string> uwagi;      // the order's remark lines
};
inline std::optional<ZaliczkaWydruku> ZALICZKA_WYDRUKU;

// Set while a printout goes straight to the printer (DRUKUJ), not to the
// preview.
inline bool DRUK_BEZPOSREDNI = false;

// The kind a type prints as: "FV", "FK", "PZ", "MM", "DU" or "XX".
std::string RODZAJ_WYDRUKU();

// The amount in words with the currency wording: złoty (empty currency)
// with grosze "... zł. i ... gr."; a negative amount gets the
// "KWOTA DO ZWROTU " prefix once; zero is "zero".
std::string _SLOWNIE(double amount, std::string_view currency = {});

// An amount in the picture "999 999.99", or in full (wider) when it does not
// fit: never asterisks, never a cut digit.
std::string kwota(double value, std::string_view picture = "999 999.99");

}  // namespace velt::print
