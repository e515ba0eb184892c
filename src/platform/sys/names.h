#pragma once
// Windows-style names of the program on a Linux file system.
//
// The program names its files the DOS way ("ROB\WYDRUK01.PRN", "C:\VAT\X.ZIP").
// Relative names are taken against the data directory after normalising
// (lower case, trimmed, "\" -> "/"); a leading drive letter goes through the
// drive map, and a leading "\" (the root of the current drive) is the data
// directory itself. Absolute POSIX paths pass unchanged. Marker files created
// by hand may be upper- or lower-case on disk, so lookups can be done in any
// case.
//
// Not thread-safe: the data directory and the drive map are set at start-up
// (or by tests) from the one program thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt::sys {

namespace fs = std::filesystem;

// The data directory every relative name is taken against (default: the
// working directory at the first call).
void set_data_dir(const fs::path& dir);
const fs::path& data_dir();

// "  ROB\Wydruk01.PRN " -> "rob/wydruk01.prn". Only ASCII letters change case.
std::string normalize_name(std::string_view name);

// The drive letter of a name such as "A:", "c:\vat" (lower case), if any.
std::optional<char> drive_letter(std::string_view name);

// Path of a program name: drive names through the drive map, absolute POSIX
// paths unchanged, anything else under data_dir().
fs::path resolve(std::string_view name);

// Finds an existing file or directory whose name matches `name` (resolved as
// above) component by component, ignoring the case of ASCII letters. The
// exact normalised spelling is tried first.
std::optional<fs::path> find_any_case(std::string_view name);
std::optional<fs::path> find_any_case(const fs::path& base, std::string_view relative);

// ---- Drive map ----
// Each letter maps to a directory: a value set here, else the environment
// variable VELT_DRIVE_<LETTER>, else data_dir()/drives/<letter>/.
void set_drive(char letter, const fs::path& dir);  // empty dir: back to default
fs::path drive_dir(char letter);

// Ready: the directory exists and is writable by us.
bool drive_ready(char letter);
// Ready for writing: a probe file can be created and removed.
bool drive_ready_for_writing(char letter);

// Free bytes available to us on the file system holding `path`.
Result<std::uintmax_t> free_space(const fs::path& path);

}  // namespace velt::sys
