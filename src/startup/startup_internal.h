#pragma once
// Shared between the files of start-up.
#include <string>

namespace velt {

// What the main screen shows depends on (period, company name, title,
// cash-desk mode, colour markers), as one text; the main loop redraws the
// screen instead of restoring its image when this has changed.
std::string main_screen_state();
// Remembers the state the image EKRAN_MAIN was drawn for.
void main_screen_drawn(const std::string& state);

// A fresh run: no end sequence started, no workstation slot held.
void start_afresh();
// The workstation slot is held (taken by IN_NET): the end releases it.
void slot_taken(bool held);

}  // namespace velt
