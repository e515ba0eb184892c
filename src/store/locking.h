#pragma once
// Opening tables shared or exclusive with retries, and record, file and
// append locks with timed retries.
//
// Waits between attempts go through the console (a key press ends a wait
// early). A count of 0 means "for ever" as the program asks for it, but
// such a wait ends with failure when Esc is pressed, so no workstation can
// be stuck behind another one.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xbase/record.h"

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

// Locks the current record of the selected slot: one attempt, then
// `seconds` x 2 further attempts each followed by a half-second wait
// (0: until locked or Esc).
bool REC_LOCK(int seconds);
// The same, keeping the other records of the table this workstation has
// locked (a unit that changes several records of one table holds them all).
bool REC_LOCK_TEZ(int seconds);
// Locks the whole table of the selected slot: one attempt, then a
// half-second wait before each further attempt until `seconds` are used
// (0: until locked or Esc).
bool FIL_LOCK(int seconds);
// Appends a blank record to the table of the selected slot (locked by the
// append when shared), retrying as REC_LOCK.
bool ADD_REC(int seconds);
// The same, appending a complete record (the table's layout) in one step.
bool ADD_REC(int seconds, const xbase::Record& values);

// Single attempts (opens, locks, appends) made by the routines above since
// the program started; a diagnostic of how hard tables are contended.
std::uint64_t lock_attempts();

}  // namespace velt::store
