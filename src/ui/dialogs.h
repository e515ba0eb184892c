#pragma once
// The program's small dialogs: the message window, the yes/no question, the
// password dialog with its masked entry, the box under a pull-down menu, the
// menu colours and the warning tone. All texts are CP852.
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt {

// Whether the console shows colours; on a monochrome one the dialogs use
// underline and "N/W" instead. Colour unless set otherwise.
bool ISCOLOR();
void set_iscolor(bool color);

// The message window at rows 15-19, columns 30-72 (double frame), the text
// on row 17 at column 31 + INT((41 - length) / 2). A text longer than the
// 41 columns inside is broken at blanks onto row 18 and then row 16, each
// line centred, and cut at its end beyond three lines. Returns true.
//   mode 1 (the default): frame "0/7", text "W+/N", up to 1 second or a key
//   mode 0:               frame "W+/R", text "RG+/N", until a key
//   other n:              frame "W+/R", text "R+/N", up to n seconds or a key
// The window is taken away afterwards; cursor and colour are kept.
bool _OKNO_(std::string_view text, double mode = 1);
// With any text as the mode: frame "0/7", text "W+/N", no wait, and the
// window stays until something overwrites it.
bool _OKNO_(std::string_view text, std::string_view stays);

// The yes/no question: true when the answer is "T". A long question runs
// on upwards to row 16, above the answer box. `default_answer` is
// shown after "[T/N]  ?" and taken by Enter unless it is blank; "T", "t",
// "N" and "n" answer; Esc is ignored. A `flag` "T" answers yes at once.
bool OKNO(std::string_view question, std::string_view default_answer, std::string_view flag = {});

// The masked entry: 10 cells at (row, col); each character is taken upper
// case and shown as "*", the next free cell as "_"; Backspace removes the
// last one; Enter, Esc or the tenth character ends it. The text typed,
// padded with blanks to 10 characters.
std::string GET_HHHHH(int row = 19, int col = 50);

// The password dialog, only reading: the typed text (10 characters).
std::string HASLO_CZYTAJ(std::string_view prompt = {});

// The password dialog, checking the typed text (upper case, 10 characters)
// against `expected_hash` (made by dialog_password_hash); a wrong one gets
// "ZŁE  HASŁO !" and one more attempt. An empty hash is true at once,
// without drawing.
bool HASLO(std::string_view expected_hash, std::string_view prompt = {});

// The stored form of a password the dialog checks: a salted slow hash of
// the text as the dialog reads it (upper case, padded to 10 characters).
Result<std::string> dialog_password_hash(std::string_view password);

// The box under a pull-down menu, in "W+": half blocks (223) on row top+1,
// single sides on columns left and right from row top to bottom, a single
// bottom line with its corners, and a single line on each separator row
// given (0 = none). The inside below the half blocks is cleared. True.
bool RAMKA(int top, int left, int bottom, int right, int r1 = 0, int r2 = 0, int r3 = 0,
           int r4 = 0);

// Menu colours: "W,W+" ("U,U+" on monochrome); with `inverse` "N/W" ("U+").
bool MONITOR(bool inverse = false);

// A warning tone (duration in eighteenths of a second), silent while the
// marker file "TONE.---" lies in the data directory.
void TONE(double frequency, double duration);

}  // namespace velt
