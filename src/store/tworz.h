#pragma once
// Creating a table from its one-line specification.
#include <source_location>
#include <string_view>

namespace velt::store {

// Creates the table named by `spec` ("file,NAME      ,C, 10,  0,..." -- the
// file relative to the data directory without extension, then name, type,
// length and decimals of each field; one trailing comma is accepted) with
// exactly those fields in that order, and leaves it closed. An existing
// file is replaced; the table open in the selected slot is closed first,
// since it is normally that table. The selected slot stays selected.
//
// Creating a period's document headers ("\DOWOD" in the name, not
// "ROB\DOWOD") is recorded in "DOWOD.LOG" with `caller` and, when given,
// the routine that called it; the log keeps the newest line first and the
// ten lines before it.
//
// `replace` is kept for the callers' sake (always true); `n` is the
// caller's workstation number: creation goes through a temporary file of
// its own and a rename, so creations on different workstations never mix.
// False when the specification is not valid or the file cannot be written.
bool TWORZ(std::string_view spec, bool replace = true, int n = 0,
           std::source_location caller = std::source_location::current(),
           std::source_location caller_of_caller = {});

// The line "DOWOD.LOG" gets for one creation.
std::string dowod_log_line(std::string_view file, const std::source_location& caller,
                           const std::source_location& caller_of_caller);

}  // namespace velt::store
