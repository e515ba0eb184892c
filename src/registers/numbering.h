#pragma once
// Document numbering. A document is identified within its month by its type
// code RD (3 characters) and its number NRD (8 characters, the number
// right-aligned: 12 is "      12"). The counter NRD of the type's record in
// the month's dictionary "slow" (slot 9) is the highest number given out;
// the month's headers "dowod" (slot 6, ordered on RD+NRD) tell which numbers
// are taken.
//
// Every change of a counter is made under the record lock of the type's
// "slow" record and written through to disk (commit) before the lock is
// released, whatever J_1_KOMPUT says, so another workstation never reads a
// stale counter. A proposal is only a hint; a number becomes a document's at
// reservation or commit, each of which increments the counter under the
// lock and takes the incremented value.
//
// The routines keep the selected slot and the position of "slow". Failures
// have been shown to the operator when a routine returns false/nullopt.
#include <optional>
#include <string>
#include <string_view>

namespace velt {

// The number as stored in the document tables: right-aligned in 8.
std::string NRD_TEKST(long number);
// The number held in an 8-character NRD (0 for blanks or no number).
long NRD_LICZBA(std::string_view nrd);

// Whether the month's headers (slot 6) hold a document code + number.
bool JEST_DOWOD(std::string_view rd, std::string_view nrd);

// The counter of the type in "slow" (slot 9); nullopt when the type is not
// in the dictionary.
std::optional<long> LICZNIK_RD(std::string_view rd);

// Proposal for a new document of type rd: counter + 1, or `reserved` when
// the document's lines already carry a number reserved for this type.
// Collisions with existing headers are resolved as follows: on a type
// exchanged with other installations ("DYSK"/"DISK") the proposal follows
// the highest existing number and the counter is set to it; on others a
// proposal of counter + 1 moves the counter on by one and proposes the next
// number once more. A second collision, or a collision of a reserved number,
// shows "PRZESTAW NUMERATOR DOWODOW" and gives nullopt: the type is refused
// until the counter is corrected in the dictionary.
std::optional<std::string> PROPONUJ_NRD(std::string_view rd,
                                        std::optional<std::string_view> reserved = std::nullopt);

// Reservation before posting (printing a new document or giving it a firm
// number): when druk_f is false, the counter is incremented under its lock
// (30 seconds), nrd takes the new value and druk_f becomes true. Nothing
// happens when a number is reserved already. False when the lock was not
// obtained (said on screen; nrd and druk_f unchanged).
bool REZERWUJ_NRD(std::string_view rd, std::string& nrd, bool& druk_f);

// Commit at posting: without a reserved number (druk_f false) the counter
// is incremented and nrd takes the new value; with one, the counter is
// raised to nrd when lower. False when the lock was not obtained.
bool ZATWIERDZ_NRD(std::string_view rd, std::string& nrd, bool druk_f);

// Uniqueness re-check after the commit: when rd + nrd already exists in the
// headers, the numbers above it are tried one by one (at most 90,000,000)
// and the first free one is returned; the counter is raised to it when
// lower. When the number changed the operator is told for 3 seconds:
// mode "D" (printed with the old number) "Wydrukowac jeszcze raz !!", mode
// "2" "Zmienilem numer !!", otherwise, when `reserved`, "Sprawdz nr " + rd.
std::string SPRAWDZ_WOLNY_NRD(std::string_view rd, std::string_view nrd, std::string_view mode,
                              bool reserved = false);

// Release of a reserved number of a document abandoned before posting: the
// counter goes back by one when it still equals nrd. False when it does not
// (a later number was taken meanwhile: this one is lost) or the lock was
// not obtained; the caller tells the operator.
bool ZWOLNIJ_NRD(std::string_view rd, std::string_view nrd);

// Raises the counter to `number` when it is lower (a document given a
// higher free number by hand). False when the lock was not obtained.
bool PODNIES_LICZNIK(std::string_view rd, long number);

// ---- Renumbering a type's documents by date ----

// Whether the dictionary's type or any of its documents of the month has
// been reported to the national e-invoice system (type flag KSEF_TN "T" or
// a header with a KSEF number): such documents keep their numbers.
bool RD_W_KSEF(std::string_view rd);

// Renumbers every document of type rd of the month in date order (ties in
// the order of their old numbers) from the lowest existing number on, in
// the headers, their settlement entries and their lines, and writes the
// report "ZESTAWIENIE PRZENUMEROWAN" into the workstation's print file.
// Records are tracked by record number, so each is renumbered once. Refused
// for types reported to the e-invoice system. False when nothing was done.
bool PRZENUMERUJ_RD(std::string_view rd);

// The renumbering dialog: "Przenumerwanie dowodow wg. dat", the type code
// and the confirmation, then PRZENUMERUJ_RD and the report's preview.
bool BUTY_PRZENUMEROWANIE();

}  // namespace velt
