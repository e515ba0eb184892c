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

namespace velt::rights {

// ---- The logged-in operator ----
inline std::string M_NR = " ";            // operator number; " " = nobody logged in
inline std::string M_NAZWISKO(30, ' ');   // name, surname first
inline std::string M_PRAWA(20, ' ');      // rights string
inline std::string M_PRAWA1(20, 'N');     // menu-restriction flags
inline std::string M_PRAWA2;              // named permissions, trimmed
inline std::string M_DRUKARKA = "EPSON";  // printer and device setting
inline std::string M_NR_MAG;              // warehouses he works in ("" = all)
inline std::string M_NR_KASY = "1";       // fiscal till number
inline std::string M_SMTP;                // outgoing mail server
inline std::string ARC_MAGAZYN;           // sales-representative warehouses
inline std::string ARC_KOMU;              // sales-representative code
inline std::string ARC_RD(3, ' ');        // document type proposed for new documents
inline std::string GDZIE_WAGA;            // numbers of the weighing-station operators
inline bool TOJESTKASA = false;           // cash-desk mode
inline bool JEST_DF_300 = false;          // a fiscal printer is attached
// Salted hash of the first operator's (the administrator's) password, asked
// for supervisor approvals; L_HASLOA remembers an approval already given.
inline std::string M_HASLOA;
inline std::string L_HASLOA = "####";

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
