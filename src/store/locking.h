#pragma once
// Opening tables shared or exclusive with retries, and record, file and
// append locks with timed retries.
//
// Waits between attempts go through the console (a key press ends a wait
// early). A count of 0 means "for ever" as the program asks for it, but
// such a wait ends with failure when Esc is pressed, so no workstation can
// be stuck behind another one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/record.h"

namespace velt::xbase {
class WorkArea;
}

namespace velt::store {

// Opens the table `file` (a program name without ".dbf", e.g.
// "24\05\dowod") under `alias` in the selected slot, shared or exclusive.
// An exclusive open shows "Otwieram plik " + file + ".dbf" (not for names
// beginning "ROB\" or "STRUKT"). At most `retries` attempts (0: until it
// opens or Esc), each failed one followed by a one-second wait. Rows 15-20,
// columns 30-72 are restored afterwards. A table that cannot be opened for
// another reason than another workstation's open (missing, damaged) fails
// at once; NET_USE_BLAD() then says why.
bool NET_USE(std::string_view file, std::string_view alias, bool exclusive, int retries);
// Why the last NET_USE failed ("" after a success).
const std::string& NET_USE_BLAD();
// The last NET_USE failed because another workstation holds the table (or
// it did not fail): waiting may help, the file itself is sound.
bool NET_USE_ZAJETY();

// Tells the operator that the table `file` (a program name, "24\05\as")
// could not be opened. Held by another workstation: "Plik " + file +
// " niedostepny". Missing or damaged: one line that fits the window naming
// the file as it lies in the data directory ("24/05/as.dbf") and what is
// wrong; the whole cause goes to the incident log of the period.
void PLIK_NIEDOSTEPNY(std::string_view file);
// The same for a file known to be missing or damaged (an index, a table)
// with the platform's cause; `file` may be a program name or a full path.
void PLIK_USZKODZONY(std::string_view file, std::string_view cause);
// The same line for a routine that shows it later (the month close stops
// with it): the whole cause goes to the incident log now.
std::string OPIS_USZKODZONEGO(std::string_view file, std::string_view cause);
// A file's name as it lies in the data directory ("24/05/as.dbf"), from a
// program name or a full path below the data directory.
std::string NAZWA_W_DANYCH(std::string_view file);
// A few words of what is wrong with a file, from the platform's cause.
std::string OPIS_USZKODZENIA(std::string_view reason);
// Inner width of the message window: a message longer runs over its frame.
inline constexpr size_t kOknoSzerokosc = 41;

// Locks the current record of the selected slot: one attempt, then
// `seconds` x 2 further attempts each followed by a half-second wait
// (0: until locked or Esc).
bool REC_LOCK(int seconds);
// The same, keeping the other records of the table this workstation has
// locked (a unit that changes several records of one table holds them all).
bool REC_LOCK_TEZ(int seconds);

// The guard of records that a workstation's unfinished posting still owes
// a change: asked with the table and record just locked, it returns the
// refusal to show ("" lets the lock stand). A guarded record is released
// at once (with the other locks of its table) and the lock fails: a change
// made to it before that posting is finished could not be told apart from
// the posting's own. Set by the module that keeps the postings' journals.
inline std::string (*STRAZ_REKORDU)(const xbase::WorkArea& a, std::uint32_t recno) = nullptr;
// Locks the whole table of the selected slot: one attempt, then a
// half-second wait before each further attempt until `seconds` are used
// (0: until locked or Esc).
bool FIL_LOCK(int seconds);
// Appends a blank record to the table of the selected slot (locked by the
// append when shared), retrying as REC_LOCK.
bool ADD_REC(int seconds);
// The same, appending a complete record (the table's layout) in one step.
bool ADD_REC(int seconds, const xbase::Record& values);
// The same for several records at once (the last current and locked).
bool ADD_RECS(int seconds, const std::vector<xbase::Record>& values);

// Appends a blank record to a register whose key must be unique (stock
// cards, partner codes, document types, operators). The whole table is
// locked first, so that no other workstation appends in between; then
// `key_taken` looks the key up under that lock, and only a free key is
// appended. After kDodano the new record is current and locked (with the
// table) until the caller's unlock; otherwise nothing is held or added.
enum class Dopisanie { kDodano, kKluczZajety, kNieDopisano };
// With `fill` the record appended is a blank one it fills (false: nothing
// is appended).
Dopisanie ADD_REC_UNIKALNY(int seconds, const std::function<bool()>& key_taken,
                           const std::function<bool(xbase::Record&)>& fill = {});

// Single attempts (opens, locks, appends) made by the routines above since
// the program started; a diagnostic of how hard tables are contended.
std::uint64_t lock_attempts();

}  // namespace velt::store
