#pragma once
// Helpers shared by the document screens (not for other modules).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/console/console.h"
#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"
#include "trade/typy.h"

namespace velt::documents {

// The type of the working document (M_RD), read from the dictionary when
// the code changed; an empty type when it is not in the dictionary.
const trade::TypDowodu& TYP();
// Forgets the remembered type (the dictionary changed or a new cycle).
void TYP_ODSWIEZ();
// Whether the working type is in the dictionary.
bool TYP_ZNANY();

inline console::Console& ekran() {
  return console::con();
}
inline void say(int row, int col, std::string_view text) {
  console::con().say(row, col, text);
}

// Seeks `klucz` in the order `porzadek` of the area: whether it was found.
// A failed change of order or a failed read is the error (shown by the
// caller, which then knows nothing of the record).
Result<bool> SZUKAJ_W(xbase::WorkArea& a, int porzadek, std::string_view klucz, bool soft = false);

// The partner register's slot of the working type (its KTO).
int SLOT_KONTRAHENTA();
// Seeks the partner code in the working type's register; true when found
// (the register's slot is selected and on the card).
bool SZUKAJ_KONTRAHENTA(std::string_view kod);

// Waits up to `seconds` until no other workstation holds the current record
// of `slot` (a lock taken and given back at once), so that it is read whole;
// false, with `busy` shown, when it is still held (or with the failure when
// the test itself failed). The selected slot is kept.
bool RECORD_FREE(int slot, const std::string& busy, int seconds = 10);

// The card of a placeholder partner ("PARAGON ", "DETAL   ", "POLKARD ",
// "ESERVICE") in the customers' register, created when missing (the code
// looked up again under the table's lock, the creation logged); with
// `bez_nipu` its tax number is cleared. False (said) when it could not be
// written.
bool KARTA_ZASTEPCZA(std::string_view kod, bool bez_nipu = false);

// The supervisor approval of the cycle's current document (credit limit,
// late payer): asked once per document, every use logged.
bool ZGODA_SZEFA(std::string_view prompt, std::string_view powod);
// Whether the supervisor's approval is already given for this document.
bool ZGODA_SZEFA_JEST();
// Forgets the approval (a new document).
void ZGODA_SZEFA_ZER();

// The date of the working document lies in the open period.
bool W_OKRESIE(const Date& d);

// Shows the print file (the printing module's viewer).
void POKAZ_WYDRUK(const std::string& plik, std::string_view tytul);

// The emergency approval (the installation's hashed emergency secret),
// every use logged with what it allowed.
bool ZGODA_AWARYJNA(std::string_view co);

// The header took up a parked document, which brought its own lines into
// "dd": the cycle keeps them instead of starting the document empty.
inline bool LINES_FROM_HEADER = false;

// The missing partner code the current header already asked about: the
// question is put once per typed code, not each time the field is passed.
// Emptied for every new header.
inline std::string ASKED_PARTNER_CODE;

// Partner cards created by the partner panel of the current document: when
// the document is abandoned each one gets an incident-log line.
inline std::vector<std::string> NOWE_KARTY_DOKUMENTU;

// The partner's data between the register's working copy (where the
// header screens keep them) and the header variables (what posting and the
// printout read).
void KONTRAHENT_DO_NAGLOWKA();
void NAGLOWEK_DO_KONTRAHENTA();

// The per-workstation print file "rob\druk" + workstation + ".prn".
std::string PLIK_DRUKU();

}  // namespace velt::documents
