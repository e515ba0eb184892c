#pragma once
// Supplier invoices and collector data read from files into the lines of a
// new document (the remark's command words of a purchase), and the other
// line builders of the remark over this installation's own files.
//
// File layouts read here:
// - "CSV ", "PC", "KC": one line per goods item, fields separated by ";":
//   code;quantity;net unit price[;name]. "TXT": the same fields separated
//   by a tab. A decimal comma is accepted. A first line whose quantity is
//   not a number is a heading and skipped; a later one is an error naming
//   its line. Texts in CP852.
// - "EDI": an EDIFACT invoice (segments ended by "'", elements by "+",
//   components by ":", "?" the release character): BGM (document number),
//   DTM qualifier 137 (date, format 102), RFF+VA (the seller's tax number),
//   and per item LIN (its barcode), PIA (the supplier's code), IMD (name),
//   QTY qualifier 47 (quantity) and PRI qualifier AAA (net unit price).
// - "EPP ": sections in square brackets; each line of a "[ZAWARTOSC]"
//   section is one item of comma-separated fields, texts in quotes:
//   "code",quantity,net unit price,"name". Our own simple layout.
// - "KSEF", "XML ", "XML2 ": the structured e-invoice, read by the e-invoice
//   reader of the tax files (tax/ksef_czyt.h): number, date, the seller's
//   NIP, and per line name, code, barcode, quantity, the net (or, on a
//   gross-priced document, the gross) unit price and the rate.
// - the collector ("@", or a drive path "X:\..."): lines "barcode;quantity"
//   (or separated by blanks or a tab).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt::documents {

struct PozycjaPliku {
  std::string kod;    // the supplier's (or our) code
  std::string kod13;  // barcode
  std::string nazwa;
  double ilosc = 0;
  double cena = 0;  // net unit price; 0: the card's price
  std::string stawka;  // the line's rate code; "": the card's rate
};
struct FakturaPliku {
  std::string numer;  // the supplier's invoice number
  Date data;          // its date
  std::string nip;    // the seller's tax number
  std::vector<PozycjaPliku> pozycje;
  std::vector<std::string> uwagi;  // what the file holds that could not be carried over
};

// The readers. Errors name the line (or segment) and what is wrong.
Result<FakturaPliku> CZYTAJ_ROZDZIELANY(std::string_view tekst, char separator);
Result<FakturaPliku> CZYTAJ_KOLEKTOR(std::string_view tekst);
Result<FakturaPliku> CZYTAJ_EDI(std::string_view tekst);
Result<FakturaPliku> CZYTAJ_EPP(std::string_view tekst);
// The e-invoice file `plik`: prices gross when `brutto`, else net.
Result<FakturaPliku> CZYTAJ_FA(const std::string& plik, bool brutto);

// The file a remark names after its command word: a drive path or a name
// relative to the data directory; for "KSEF" a bare name is a file of
// "KSEF\IMPORT" with ".XML" added. Empty when the remark names none.
std::string PLIK_Z_UWAG(std::string_view uwagi, std::string_view slowo);

// Appends the items to "dd": each found by its code in the document's
// warehouse, else by its barcode; items without a card are said ("Brak "
// + code + " " + name) and skipped. A purchase takes the invoice's number
// as its remark and its date as the supplier invoice date. The count of
// lines written.
int WCZYTAJ_POZYCJE(const FakturaPliku& f);

// The builders of the remark's command words over files and this
// installation's own tables; false ends the cycle.
bool IMPORT_FAKTURY(const std::string& format);  // "CSV", "TXT", "PC", "KC", "EDI", "EPP", "KSEF", "XML", "XML2"
bool Z_KOLEKTORA();                               // "@" or "X:\..."
bool Z_REMANENTU();                               // "ZB-", "ZB " on the type "BO"
bool Z_WZOROW();                                  // "* ", "*2 ", "** ", "**2 "
bool AUTO_MAGAZYN();                              // "AUTO" on internal types and sales
bool PRZERZUC_WYROBY();                           // "+/-" on sales
bool Z_DYSKU();                                   // types with "DYSK"/"DISK"
bool ZESTAWIENIE_OPERACJI();                      // "*** "

}  // namespace velt::documents
