#pragma once
// The logged-in operator and his rights: the program-wide variables a login
// sets, and the right tests every menu and validation calls.
//
// Rights strings come from the operator's record of "prawa":
//   M_PRAWA   one position per right, "T" granted, "N" refused;
//   M_PRAWA1  menu-restriction flags, "T" on;
//   M_PRAWA2  free text of named permission codes ("-M3", "-S*", "+K*",
//             "-NOU", "RAMPA" ...), each matched as a whole code.
// While nobody is logged in (M_NR " ") no right is granted.
#include <string>
#include <string_view>

#include "core/operator.h"

namespace velt::rights {

// ---- The logged-in operator (core/operator.h), also known here ----
using ::velt::M_NR;
using ::velt::M_NAZWISKO;
using ::velt::M_PRAWA;
using ::velt::M_PRAWA1;
using ::velt::M_PRAWA2;
using ::velt::M_DRUKARKA;
using ::velt::M_NR_MAG;
using ::velt::M_NR_KASY;
using ::velt::M_SMTP;
using ::velt::ARC_MAGAZYN;
using ::velt::ARC_KOMU;
using ::velt::ARC_RD;
using ::velt::GDZIE_WAGA;
using ::velt::TOJESTKASA;
using ::velt::JEST_DF_300;
using ::velt::M_HASLOA;
using ::velt::L_HASLOA;

// True while an operator is logged in.
bool ZALOGOWANY();

// Right n (1-based): true unless position n of M_PRAWA is "N"; a position
// beyond the end counts as granted. False while nobody is logged in.
bool PRAWA(int n);
// Menu flag n: true only when position n of M_PRAWA1 is "T".
bool PRAWA1(int n);

// Whether M_PRAWA2 holds `code` as a whole code: "-S1" is not found in
// "-S12", "RAMPA" not in "XRAMPA". Codes begin with "-" or "+", or are
// words; a code is whole when the text around it does not continue it
// (no letter or digit right after a code ending in one, none right before
// a word code).
bool PRAWA2(std::string_view code);
bool PRAWA2_W(std::string_view text, std::string_view code);

// Whether item n of a submenu may run. `menu` is the code letter of the
// submenu: "M" stock, "K" contractors, "D" documents, "R" reports, "S"
// special functions. Refused by "-" + letter + "*" or by the item's own
// code, written as n or as two digits ("-S1" or "-S01"); refused while
// nobody is logged in.
bool POZYCJA_MENU(std::string_view menu, int n);

// The first position of M_PRAWA is "T": an administrator of operators.
bool ADMINISTRATOR();

}  // namespace velt::rights
