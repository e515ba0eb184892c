#pragma once
// The file picker.
#include <string>
#include <string_view>

namespace velt {

// A list of the files of `directory` (a program name, relative to the data
// directory; empty for the data directory itself) matching the DOS mask, in
// a double frame titled with the directory. Enter gives the chosen file's
// name, Esc (or no file) an empty text.
std::string NORTON(std::string_view directory, std::string_view mask = "*.*");

}  // namespace velt
