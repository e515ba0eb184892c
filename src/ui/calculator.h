#pragma once
// The pop-up calculator on Alt-K: a 19-column strip at column LX_KALK with
// a paper tape above it, working on the active numeric entry field when
// there is one.
#include <string>

namespace velt {

// Left column of the calculator (1..60), remembered between calls.
inline int LX_KALK = 60;
// The calculator's memory ("M" stores, "N" types it in), as text.
inline std::string M_KALK;

// The hot key handler: runs KALKULATOR with its own hot key removed.
void KALK();
// The calculator itself. Keys: digits and "." ("," too), Backspace edit the
// number (19 characters at most, one point); "+", "-", "*", "/" apply the
// pending operation and set the next; "=" or Enter give the result; "C"
// clears; "M" stores the number (the second operand unless zero, else the
// first) in M_KALK; "N" types M_KALK in as a new number; Left and Right move
// the calculator by a column; Esc closes it. An active numeric field gives
// the first operand (not a whole number 1..19) and gets the result back;
// a division by zero is refused with a message and leaves the field alone.
void KALKULATOR();

namespace ui {
// A number as the calculator shows it: rounded to 6 decimals, trailing
// zeros and point dropped, the whole part grouped in threes with blanks;
// "*** *** *** *** ***" beyond 999 999 999 999 999, below
// -99 999 999 999 999 or wider than 19 characters.
std::string kalk_format(double value);
}  // namespace ui

}  // namespace velt
