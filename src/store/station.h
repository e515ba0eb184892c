#pragma once
// The station map: taking a workstation slot at start and releasing it at
// the end.
//
// The company record (slot 1, table "firma") holds the map in its field ST,
// one character per workstation: "0" or blank free, "?" taken with nobody
// logged in, an operator number (or the glyph 177 for operator "0") taken
// with that operator logged in. The first workstation in is the one that
// can open "firma" exclusively; it reports (and logs in "bledy.txt") the
// workstations that ended without releasing their slot and resets the map.
#include <functional>
#include <string>

namespace velt::store {

// Why IN_NET refused a start; the program then ends with exit_code().
enum class StartRefusal {
  kNone = 0,
  kAlreadyRunning,      // single-instance variant: "Program juz otwarty na pasku"
  kCompanyUnavailable,  // "2.Mam problemy z wejsciem"
  kStationLockFailed,   // "1.Mam problemy z wejsciem"
  kAllStationsTaken,    // "Wszystkie stacje zajete"
  kOldCompanyTable,     // "Prosze wyjsc z programow .."
};

// Exit codes of a refused start (0 for kNone), for the launching script:
//   10 another copy of the program runs on this machine (single instance)
//   11 the company table cannot be opened
//   12 the company record cannot be locked to take a slot
//   13 every workstation slot is taken
//   14 the company table is older than the program while others work
// (190, 191 and 200 belong to the end-of-work copy.)
int exit_code(StartRefusal refusal);

// The reason of the last IN_NET that returned 0.
inline StartRefusal IN_NET_ODMOWA = StartRefusal::kNone;

// Takes a workstation slot: its number (also stored in STACJA), or 0 when
// the program must end (IN_NET_ODMOWA says why; the message has been
// shown). Sets PIERWSZE_WEJSCIE and INDEKSOWAC. The flag form is used when
// the program was started with an argument (WWW): without it the first
// workstation always rebuilds the indexes. Leaves "firma" open in slot 1
// (exclusively on the first workstation) and slot 1 selected.
int IN_NET();
int IN_NET(int flag);

// Releases this workstation's slot (its position back to "0") when slot 1
// is open, reselects the previous slot and writes the parameter copy.
// False after a message when the slot could not be released (the company
// record not read, locked or written): it stays marked taken.
bool OUT_NET();

// Registers the writer of the parameter copy "parametr.txt" that OUT_NET
// runs last (the settings module owns the parameters).
void set_parameter_copy_writer(std::function<void()> writer);

// Creates the company table "firma" from its layout (selected slot kept).
bool TWORZ_FIRMA();

// The taken positions of a station map as shown and logged: every
// character that is not "0" or blank, the glyph 177 shown as "0".
std::string taken_stations(const std::string& st);

}  // namespace velt::store
