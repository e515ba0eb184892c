#pragma once
// Correcting documents: reading the reference to the corrected document from
// the first remark, finding that document in this month or the month its
// date names, copying its lines negated into the line buffer "dd", and the
// yearly link tables "KOREKTY\KOREK_" + yy that tie a posted correction to
// the corrected document.
//
// The corrected document itself is never written: the link is made only
// when the correction is posted, and only in the link table.
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace velt::documents {

// The corrected document of the correction being entered (blank when none
// was found): set when the correction is started, read when it is posted.
inline std::string KOR_RD = "   ";
inline std::string KOR_NRD = std::string(8, ' ');
inline std::string KOR_ODB = std::string(8, ' ');
inline Date KOR_DATA;
// The delivery address of the corrected sale (its header's ADRES), taken
// over by the correction when it is posted.
inline std::string KOR_ADRES;
// Forgets the corrected document (a new document, a new search).
void KOREKTA_ZER();

// ---- The reference ----

struct Odwolanie {
  bool jest = false;  // a document is named
  std::string rd;     // its type, 3 characters
  std::string nrd;    // its number, 8 characters
  Date dnia;          // the date after "DNIA" (empty: the current month)
  std::string blad;   // why the remark names no document ("" when it does)
};
// Reads the remark of a correction of type `rd_korekty`: "F", "R" or "S"
// first names the type in the first three characters and the number from
// the fourth (after a leading "▒" or "^" everything one further); a digit
// first is the number of a document of the correction's own first two
// letters. Numbers are the characters "0123456789/ABCDEF"; one with "/"
// stays text, any other is right-aligned in 8 positions. An empty remark
// names nothing (no error); any other first letter is refused.
Odwolanie CZYTAJ_ODWOLANIE(std::string_view uwaga, std::string_view rd_korekty);

// The trailing part of a text after its last digit ("" when the trimmed
// text has at most one character).
std::string CO_PO_DACIE(std::string_view tekst);

// The correction's remark (50 characters): the reference up to the end of
// its number + " Z DNIA " + the corrected document's date + "  ZWROT TOWARU"
// (returns) or the words that followed the old reference.
std::string UWAGA_KOREKTY(std::string_view uwaga, const Date& data, bool zwrot);

// The rebate percentage of a remark "-" + percentage + "%" within its first
// five characters (5 when it is not above 0); false when there is none.
bool RABAT_Z_UWAGI(std::string_view uwaga, double& procent);

// ---- Link tables ----

// "KOREKTY\KOREK_" + the two-digit year of `data`.
std::string PLIK_KOREKT(const Date& data);

struct LinkKorekty {
  std::string rd, nrd, odb;  // the corrected document
  Date data;
  std::string rd_, nrd_, odb_;  // the correction
  Date data_;
};
// The corrections recorded for a document (none when the year's table does
// not exist).
std::vector<LinkKorekty> KOREKTY_DOWODU(std::string_view rd, std::string_view nrd,
                                        const Date& data);
// BYLA_KOREKTA: true after "BYLA juz KOREKTA !" and the list when the
// document was corrected before.
bool BYLA_KOREKTA(std::string_view rd, std::string_view nrd, const Date& data);

// Writes the link of the correction just posted (M_RD, M_NRD, M_DATA, M_ODB)
// to the corrected document KOR_*; nothing when no corrected document was
// read. False after a message when the table could not be written.
bool ZAPISZ_LINK_KOREKTY();

// After the correction is posted (called by ZAPISZ_LINK_KOREKTY): its header
// takes the corrected sale's delivery address, and each of its lines with a
// batch gives its quantity back to that batch of the card (what a sale's
// batch issued, what a purchase's batch received). A batch without such a
// record, or one that would go below zero, is said and left as it is.
// False when something was not written (said).
bool PRZEJMIJ_ADRES();
bool ZWROC_PARTIE();

// ---- Starting a correction ----

// Whether a new document of the working type starts from a corrected one.
bool KOREKTA_Z_ODWOLANIA();

// REP_FV_RU_WITH_DOW: fills "dd" and the header from the corrected
// document. False: the document is not started.
bool REP_FV_RU_WITH_DOW();

// Appends to "dd" each copied (negative) line once more with its quantity
// positive and its price reduced by `procent` (3 decimals with
// `trzy_miejsca`), so that the correction carries exactly the rebate.
bool DOPISZ_RABAT(double procent, bool trzy_miejsca);

// What the document cycle does after a true REP_FV_RU_WITH_DOW: lines of
// quantity 0 of a copy ("FZ") removed, one empty line when "dd" is empty,
// the price basis of the first line, the opening total remembered.
bool PO_ODWOLANIU();

}  // namespace velt::documents
