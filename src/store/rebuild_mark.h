#pragma once
// A damaged index met while working is not repaired on the spot: the
// operation stops, the index is named with its cause, and it is noted in
// the mark file "przebuduj.txt" of the data directory. The next start of
// the first workstation rebuilds every index while the mark is there (as
// does the rebuild from the menu at any time), and a rebuild that succeeds
// drops the mark.
#include <string_view>

#include "platform/sys/result.h"

namespace velt::store {

inline constexpr std::string_view kPlikPrzebudowy = "przebuduj.txt";

// Whether `e` (a failed move, seek or write) concerns an index file, not
// another workstation's lock.
bool BLAD_INDEKSU(const Error& e);
// Names the damaged index in one line that fits the window with what is
// wrong, writes the whole cause to the incident log, and adds the index to
// the mark. Returns false when the mark could not be written (said too).
bool INDEKS_USZKODZONY(std::string_view file, std::string_view cause);
// The mark is there: indexes wait for a rebuild.
bool INDEKSY_DO_PRZEBUDOWY();
// After a full rebuild: the mark goes.
void INDEKSY_PRZEBUDOWANE();

}  // namespace velt::store
