#pragma once
// The text of the program's message window read back from a screen: the
// lines inside the double frame at rows 15-19, columns 30-72, joined again
// as one text. Shared by the tests that look at the messages shown.
#include <string>

#include "core/text.h"

namespace velt::testing {

// `screen` is anything with text(row, col, len): a console, a frame. The
// lines of rows 16-18 (16-17 above a question's answer box, whose corner
// stands at row 18, column 37) are joined; a line that fills the whole
// inside was a word cut where it had no blank and runs straight on, any
// other line break stood for one blank. Empty when the rows hold nothing.
template <class Screen>
std::string message_text(const Screen& screen) {
  const int last = screen.text(18, 37, 1) == "\xDA" ? 17 : 18;
  std::string text;
  bool run_on = false;
  for (int row = 16; row <= last; ++row) {
    const std::string line = ALLTRIM(screen.text(row, 31, 41));
    if (line.empty()) continue;
    if (!text.empty() && !run_on) text += ' ';
    text += line;
    run_on = line.size() == 41;
  }
  return text;
}

}  // namespace velt::testing
