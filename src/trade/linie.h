#pragma once
// Line arithmetic, line numbers and the document total.
//
// Every path that computes a line (entry, the net/gross change of the
// header, the discount panel, corrections, the total's re-check of rates)
// calls WYLICZ_LINIE; nothing computes its own copy. Amounts are rounded
// with NEWROUND at every stored step.
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"
#include "trade/typy.h"

namespace velt::trade {

// ---- Line numbers ----

// "  1" ... "999", then counting on in the last character: 1000 is "99:",
// 1001 "99;"; a character passing code 255 becomes "0" and carries into the
// one before it.
std::string LP_TEKST(long n);
// The number of a stored LP (0 for blanks or a text that is not a number).
long LP_NUMER(std::string_view lp);

// ---- VAT codes ----

// The rate of a VAT code as a number: " 5" 5, "23" 23, "ZW"/" 0"/"NP" 0.
double STAWKA(std::string_view podatek0);
// Whole rates 1-25 take part in the per-rate balancing; "ZW", " 0", "NP"
// and fractional rates do not.
bool STAWKA_CALKOWITA(std::string_view podatek0);

// ---- One line ----

enum class RodzajLinii {
  kNetto,           // net price: VAT from the rounded net value
  kBrutto,          // gross price: VAT taken out of the rounded gross value
  kWewnXY,          // internal X/Y types: VAT of the purchase value
  kPoCenieZakupu,   // internal documents at purchase price: no VAT
  kZwolniona,       // exempt type "[ZW]": code "ZW", no VAT
  kEksport,         // export: code " 0" (or "NP"), no VAT
  kMarza,           // margin scheme: VAT on the margin only
};

// The kind of a line of a document of type `typ` whose basis is `nb`.
RodzajLinii RODZAJ_LINII(const TypDowodu& typ, std::string_view nb);

struct WartoscLinii {
  double wartosc = 0;  // WARTOSC: q x p rounded, in the document's basis
  double podatek = 0;  // PODATEK
  double brutto = 0;   // BRUTTO
  std::string podatek0;  // the VAT code the line keeps (exempt/export change it)
};

// The values of a line of quantity q at unit price p with VAT code
// podatek0; cena0 is the line's purchase price (X/Y and margin lines).
// A quantity of 0 gives 0 everywhere.
WartoscLinii WYLICZ_LINIE(RodzajLinii rodzaj, double q, double p, std::string_view podatek0,
                          double cena0 = 0);

// ---- The document total ----

// A line as the total sees it (read from "dd", written back after balancing).
struct LiniaSumy {
  std::uint32_t recno = 0;  // record of "dd"; 0 for lines held only in memory
  std::string mag, indeks;
  double ilosc = 0, cena = 0, cena0 = 0;
  std::string nb;           // "N" / "B" / "0" / blank
  std::string podatek0;     // line's VAT code
  std::string stawka_karty; // card's VAT code ("" when the card is unknown)
  double wartosc = 0, podatek = 0, brutto = 0;
  bool zmieniona = false;   // set when the total changed the stored values
};

// What decides the balancing and the sums; by default from the working
// document (core/document.h) and the type.
struct KontekstSumy {
  TypDowodu typ;
  bool brutto = false;        // the document is in gross prices (M_NB "B")
  bool waluta = false;        // in a currency (M_KURS not 0 or 1)
  int klucz = 0;              // KLUCZ
  std::string odbiorca, odbiorc1;  // the two remarks
  double reszta = 0, reszta_p = 0;  // header rounding difference and its VAT
  bool paragon_fiskalny = false;    // receipt type with a fiscal printer attached
};
KontekstSumy KONTEKST_DOKUMENTU(const TypDowodu& typ);

struct Suma {
  double razem = 0;      // the document total
  double netto = 0;      // sum of WARTOSC
  double vat = 0;        // sum of line VAT after balancing
  bool wyrownano = false;  // balancing applied
  long linie = 0;
};

// The total of `linie` (the pure part of JAKA_WARTOSC): rate re-check of
// sale lines against their cards, per-rate sums, the VAT balancing when
// `mode` is not 0 and balancing is wanted, and the total. Lines whose
// values changed are updated in place and marked `zmieniona`. Mode 0: the
// total only; 111 and 999 balance; 888 as 0 plus the rounding difference
// (the caller displays nothing). `dwa_argumenty` switches balancing off.
Suma SUMUJ(std::vector<LiniaSumy>& linie, const KontekstSumy& k, int mode,
           bool dwa_argumenty = false);

// JAKA_WARTOSC: SUMUJ over the workstation's lines "dd" (slot 4), each line's
// card sought in "as" (slot 2) for its rate; balanced values are written
// back to "dd" (opened exclusively, no locks). Sets M_WARTOSC (and
// M0_WARTOSC on a new document) and LAST_REC; returns the total. Draws
// nothing: the line browser shows row 23. nullopt when the type is not in
// the dictionary or "dd" cannot be written (said on screen).
std::optional<double> JAKA_WARTOSC(int mode = 0);

// The lines of "dd" (slot 4) in record order as the total reads them; the
// first failed read of a line or of its card ends the walk and is returned.
Result<std::vector<LiniaSumy>> LINIE_DD();

// ---- The working line table ----

// Renumbers "dd" from "  1" in record order (after a deletion); false when
// a line could not be read or written (said on screen).
bool PRZENUMERUJ_DD();

}  // namespace velt::trade
