#pragma once
// Restructuring a table whose field list has grown or widened.
//
// The new table is built beside the old one under a temporary name
// ("<name>.prz" in the same directory) while the old one is held open
// exclusively; every record is copied (fields of the same name and type),
// the count of records in the new file is checked, and only then the new
// file is renamed over the old one. A crash at any point leaves either the
// old table or the complete new one in place, never a half-filled table.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::store {

struct Przebudowa {
  // Copy deleted records too (they stay deleted); false drops them.
  bool keep_deleted = true;
  // Builds the table's index files; called with the new table open
  // exclusively in the selected slot. False fails the restructuring after
  // the swap (the data are already in the new table).
  std::function<bool()> indeksy;
  // Leave the table open exclusively instead of reopening it shared.
  bool reopen_exclusive = false;
  // Receives the names of fields whose type changed (their values are not
  // carried over), for the caller to show.
  std::vector<std::string>* type_differs = nullptr;
  // Called after each step ("built", "swapped"); a seam for fault tests.
  std::function<void(std::string_view step)> after_step;
};

// Restructures the table named in `spec` (a TWORZ specification string) to
// that field list, under `alias` in the selected slot, and leaves it open
// there (shared unless asked otherwise). The table may already be open in
// the selected slot. A value that does not fit a narrower field is refused
// with a message naming the field and record, and the old table is kept.
bool PRZEBUDUJ(std::string_view spec, std::string_view alias, const Przebudowa& opcje = {});

// Temporary tables ("*.prz") a restructuring left in the directory `dir`
// (a program name, "" for the data directory) when it was interrupted:
// each is deleted once its real table opens exclusively and sound, which
// also proves that no restructuring of it is running. One that has no sound
// table beside it is kept. Each deletion is written to the incident log of
// `period`; returns how many were deleted.
int USUN_POZOSTALOSCI_PRZEBUDOWY(std::string_view dir, std::string_view period);

}  // namespace velt::store
