#pragma once
// The logged-in operator: the program-wide variables a login sets. They live
// here, below every module, so that the settings and the screens can read
// them without the rights module; the rights module sets them and tests the
// rights (rights/rights.h).
#include <string>

namespace velt {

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

}  // namespace velt
