#pragma once
// The text editor for copies of printouts.
#include <string>
#include <string_view>
#include <vector>

namespace velt::print {

// Edits the file (created when missing) in a full-screen frame: text rows 1
// to 22, columns 1 to 78, lines up to 160 characters. Enter splits a line,
// Ctrl-Y deletes one; F5 saves and prints, Alt-P (with "PDF.TXT") saves and
// makes a PDF file, Esc saves and closes. False when the file could not be
// read or created.
bool MEDIT(std::string_view file);

// The editor's lines of a text: split at CR LF (or LF); a line longer than
// 160 characters goes on in the next one, so nothing is lost.
std::vector<std::string> linie_edytora(std::string_view text);

}  // namespace velt::print
