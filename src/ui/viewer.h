#pragma once
// A plain viewer for a text file of the data directory (a printout in the
// workstation's print file, a per-type text file): the lines in a double
// frame, moved with the arrow, page, Home/End and Ctrl-Home/Ctrl-End keys,
// left with Esc. Printer control sequences are dropped and a form feed
// shows as a page rule, so a printout reads as it will be printed.
#include <string>
#include <string_view>
#include <vector>

namespace velt::ui {

// The viewable lines of a CP852 print stream.
std::vector<std::string> linie_wydruku(std::string_view text);

// Shows the file (a program name, resolved in the data directory) under the
// title; "Brak zbioru " + name when it cannot be read. Returns after Esc.
void PODGLAD_TEKSTU(std::string_view file, std::string_view title = {});

}  // namespace velt::ui
