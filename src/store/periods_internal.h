#pragma once
// Helpers shared by the period routines (periods.cpp, periods_ntx.cpp).
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/files.h"
#include "platform/xbase/workarea.h"
#include "store/indexes.h"
#include "store/layouts.h"

namespace velt::store::periods_detail {

// The start argument asks for the repair rebuild.
bool repair_mode();
// Directory part of a program name ("24\05" of "24\05\as"; "" for none).
std::string dir_of(std::string_view file);
// Program name of a catalogue table of period HH and this workstation.
std::string file_of(std::string_view key);
bool table_exists(std::string_view key);
// "Plik " + name + " niedostepny".
void say_unavailable(std::string_view name);
// Index list of a catalogue table for the fields it really has.
std::vector<IndexSpec> indexes_for(std::string_view key, const xbase::WorkArea& area);
bool build_table_indexes(std::string_view key, xbase::WorkArea& area);
// Repair mode's take-in of a second copy of a table (period + "\\" + name +
// ".dbf", e.g. "zo_2") into `area`, the selected slot open exclusively: its
// records are appended, the indexes of `key` built and the copy set aside
// as ".db_", so that it is taken in exactly once. A failure before the copy
// is set aside takes the appended records back (marked deleted) and leaves
// the copy for the next repair; false after a message.
bool take_in_second_copy(xbase::WorkArea& area, std::string_view key, const std::string& copy);
// The layout a table should have now (markers, its fields, the stock cards').
TableLayout current_layout(std::string_view key, const xbase::WorkArea* area);
// The table lacks a field of its layout or has one too narrow.
bool lacks_fields(std::string_view key, const xbase::WorkArea& area);
// Restructures the table in `slot` to its current layout, rebuilding its
// indexes; left open shared, or exclusive when asked.
bool restructure(int slot, std::string_view key, bool keep_deleted, bool stay_exclusive);
// Creates a missing table of the catalogue from its layout (left closed).
bool create_table(std::string_view key);
// Unlocks every slot, writing what is pending; false when one failed (shown).
bool unlock_all_slots();
// Local date of a file's last change (empty date when unknown).
Date file_date(const sys::fs::path& path);
// Deletes every file of a directory except print files ("WYDRUK" in the name).
void clean_dir_except_prints(const sys::fs::path& dir);
// JEST_* flags, I_AS_GRUPA, I_SUR from the open tables.
void set_stock_flags(xbase::WorkArea* as, xbase::WorkArea* firma);

}  // namespace velt::store::periods_detail
