#pragma once
// The working document: the program-wide variables that the document
// screens, the registers and the reports share while a document is being
// entered or looked at. Start-up sets their initial values after the login.
#include <string>

#include "core/date.h"

namespace velt {

// Document open mode: 0 new, 1 view only, 2 correction of a saved document.
inline int KLUCZ = 0;
// VAT code of the working line.
inline std::string M_PODATEK0 = "  ";
// The working document.
inline Date M_DATA;    // document date (today at start)
inline Date M_TERMIN;  // payment date (today at start)
inline std::string M_RD = "SD ";
inline std::string M_NRD(8, ' ');
inline std::string M_ODB(8, ' ');   // customer code
inline std::string M_DOST(8, ' ');  // supplier code
inline std::string M_KTO = "O";     // register of the working contractor
inline std::string M_MAG = "1";     // working warehouse
inline std::string MMM_MAG = "1";
inline std::string M_SPZ = "G";   // payment method; J_SPZ after login
inline double M_TEZ = 0;          // payment term in days
inline std::string Z_ODF = "ZO";  // contractor register alias prefix in use
// Main warehouse's index prefix: J_MAG_GLOW + 8 blanks.
inline std::string L_MAG_INDEKS;
// Prices are based on the average purchase price; documents are not blocked.
inline bool PODSTAWA_CENA0 = true;
inline bool DOW_BLOKUJ = false;

// From the files of the data directory.
inline Date M_DATA_RR;          // "DATA.RR": start of the flat-rate-farmer rule
inline std::string M_BANKBOLD;  // "BANKBOLD.TXT": text of the invoice printout

}  // namespace velt
