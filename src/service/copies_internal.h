#pragma once
// Building blocks shared by the files of the copies.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/xbase/dbf.h"

namespace velt::service::detail {

// Attempts at a table's whole-file lock, half a second apart.
inline constexpr int kLockAttempts = 20;

// Tables held still while they are packed: each opened shared and locked
// whole until the object goes.
class HeldTables {
 public:
  // False when the table is another workstation's (exclusive open, or its
  // lock not given within the attempts). Files that are no tables pass.
  bool hold(const std::filesystem::path& file);

 private:
  std::vector<xbase::DbfFile> held_;
};

// The company's current period "YY\MM" (from BMR when the company record
// is open, else HH).
std::string current_period();

// Whether a drive can take a copy. A drive's folder missing under the data
// directory ("drives/<letter>/" by default) is offered for creation;
// otherwise "Stacja " + letter + " nie jest gotowa" is shown with the
// folder the drive stands for on row 24.
bool drive_ready_for_copy(char letter);

// Clears and frames rows top..bottom, columns 8..71, where a copy dialog
// puts its fields, so nothing of the screen below mixes with them.
void frame_dialog(int top, int bottom);

struct RestoreResult {
  bool ok = false;
  std::string reason;  // the message when not restored
  // Members that are no part of the program's copies, skipped.
  std::vector<std::string> skipped;
  // A damaged staged file: its name in the archive and the whole cause.
  std::string file;
  std::string cause;
};

// Checks the whole archive, unpacks it into a staging directory and puts
// each restored directory in place of the live one; nothing is changed
// when it fails.
RestoreResult restore_archive(const std::filesystem::path& archive);

// Exchanges two directories in one step (renameat2 with RENAME_EXCHANGE):
// 0, or -1 with errno as the call sets it. Tests put a replacement here
// that fails with EINVAL, as a file system without the exchange does.
using DirectoryExchange = int (*)(const char* a, const char* b);
extern DirectoryExchange exchange_directories;

// The journal of a swap made with two renames, in the data directory.
inline constexpr const char* kSwapJournal = "odtworz.jrn";

}  // namespace velt::service::detail
