#pragma once
// A received structured e-invoice (the FA structure, schema generations
// FA (2) and FA (3)) read into the items of a purchase.
//
// The file comes from outside: it is read with libxml2 under the rules of
// xml_check.h (no network, no document type declaration, no external
// entities) and refused above kMaxFakturaXml. Elements are matched by local
// name, so any namespace prefix reads. What is taken:
//   Podmiot1/DaneIdentyfikacyjne: NIP, Nazwa (the seller)
//   Fa: P_1 (date), P_2 (number), KodWaluty, RodzajFaktury
//   Fa/FaWiersz: P_7 name, Indeks, GTIN, P_8A unit, P_8B quantity (1 when
//     absent), P_9A net unit price, P_9B gross unit price, P_11 net value,
//     P_11A gross value, P_12 rate, StanPrzed (a line "before correction",
//     read with its quantity negated so that before and after add up to the
//     change).
// Rates are given in the program's own codes: "23", "22", " 8", " 7", " 5",
// " 4", " 3", " 0" (also "0 KR", "0 WDT", "0 EX"), "ZW", "NP" (also "np I",
// "np II"). A rate it cannot map ("oo", or any other) leaves the line's rate
// empty and names the line in `uwagi`; so does a line without any price.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt::tax {

inline constexpr std::size_t kMaxFakturaXml = std::size_t{16} << 20;

struct PozycjaFaktury {
  int nr = 0;              // 1-based among the file's FaWiersz
  std::string nazwa;       // CP852
  std::string indeks;      // the seller's code, upper case
  std::string gtin;        // barcode
  std::string jm;          // unit
  double ilosc = 0;        // negative for a line before correction
  double cena_netto = 0;   // net unit price (0: not known)
  double cena_brutto = 0;  // gross unit price (0: not known)
  std::string stawka;      // rate as the program codes it; "" when unmapped or absent
};

struct FakturaOdebrana {
  std::string schemat;  // "FA (2)", "FA (3)", or "" for another namespace
  std::string numer;    // P_2, CP852
  Date data;            // P_1
  std::string nip;      // the seller's tax number
  std::string sprzedawca;  // the seller's name, CP852
  std::string waluta;      // KodWaluty ("PLN" when absent)
  std::string rodzaj;      // RodzajFaktury
  std::vector<PozycjaFaktury> pozycje;
  std::vector<std::string> uwagi;  // what could not be mapped, one line each
};

// The rate code of a P_12 value; "" when it has none here.
std::string STAWKA_Z_P12(std::string_view p12);

// Reads the e-invoice file `plik` (a program name or a path). An Error names
// the file and what is wrong: not well-formed, a document type declaration,
// too large, not an invoice (root other than Faktura), a number that is not
// one (naming the element and line), no lines at all.
Result<FakturaOdebrana> CZYT_XML_FV(const std::string& plik);

}  // namespace velt::tax
