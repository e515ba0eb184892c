#pragma once
// The working document: the program-wide variables that the document
// screens, the registers and the reports share while a document is being
// entered or looked at. Start-up sets their initial values after the login;
// the document cycle resets the per-document ones (DOW_ZER) before every
// new document.
//
// The partner data of the header (names, address, tax number, phone, bank,
// direction, keeper, discounts) is the partner register's working copy of
// a card (registers/contractors.h), which the header fills and the partner
// panel writes back.
#include <string>
#include <utility>
#include <vector>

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

// ---- Per-document variables of the document cycle ----

inline std::string M_ODBIORCA(150, ' ');  // first remark; carries the command words
inline std::string M_ODBIORC1(50, ' ');   // second remark
inline std::string M_WALUTA(3, ' ');      // currency of the document
inline std::string M_WAL(3, ' ');
inline std::string M_WALUTA_X(1, ' ');    // "X": a currency document
inline double M_KURS = 0;                 // exchange rate (0 or 1: zloty)
inline double M_DOLAR = 0;                // amount in the currency
inline std::string M_SPZ2(1, ' ');        // second payment part
inline double M_TEZ2 = 0;
inline double M_KWOTA2 = 0;
inline double M_RESZTA = 0;    // rounding difference of the header
inline double M_RESZTA_P = 0;  // its VAT
inline std::string M_NR_ZAM;   // order number
inline std::string E_NR_ZAM;
inline Date M_DATA_WYD;  // delivery date
inline Date M_DATA_FA;   // the supplier's invoice date (purchases)
inline double M0_WARTOSC = 0;  // the total when printed
inline double M2_WARTOSC = 0;  // the total when a correction was opened
inline double M_WARTOSC = 0;   // the document total at posting
inline double M_WPLATA = 0;    // the amount paid at once
// Vouchers handed over in payment ("BONY.TXT"): counts of 100, 50, 20, 10
// and 5 zloty vouchers, as typed in the change box.
inline double M_B100 = 0, M_B50 = 0, M_B20 = 0, M_B10 = 0, M_B05 = 0;
inline std::string M_NB(1, ' ');  // price basis: "N" net, "B" gross, blank
inline std::string UMC = "U";     // the type's CUV letter
inline double M_SRAB = 0;         // document discount percentage
inline std::string M_KOMU;        // whom a sale is assigned to (with KOMU.TXT)
// The number has been reserved by printing: type and number are fixed.
inline bool DRUK_F = false;
// The remark refers to another existing document whose lines are used.
inline bool ZMIANA_KLUCZA = false;
// The partner panel was opened for a new or changed partner.
inline bool DOP_ODB = false;
// A correction was refused: the header is left as with Esc.
inline bool KANTY = false;
// 0 on the header's first entry; non-zero when re-edited from the lines or
// called for a given document.
inline int E_PAR = 0;
// The issue notes (type, number as stored) whose lines the remark's command
// took into this document: posting cancels exactly these, so a note
// invoiced elsewhere after they were taken refuses it.
inline std::vector<std::pair<std::string, std::string>> NOTY_POZYCJI;

// Resets the per-document variables for a new document: amounts to 0,
// texts to blanks, dates empty. The printed-number flag and the mode are
// the cycle's own and are left alone.
inline void DOW_ZER() {
  M_ODBIORCA.assign(150, ' ');
  M_ODBIORC1.assign(50, ' ');
  M_WALUTA.assign(3, ' ');
  M_WAL.assign(3, ' ');
  M_WALUTA_X.assign(1, ' ');
  M_KURS = M_DOLAR = 0;
  M_SPZ2.assign(1, ' ');
  M_TEZ2 = M_KWOTA2 = 0;
  M_RESZTA = M_RESZTA_P = 0;
  M_NR_ZAM.clear();
  E_NR_ZAM.clear();
  M_DATA_WYD = Date();
  M_DATA_FA = Date();
  M0_WARTOSC = M2_WARTOSC = M_WARTOSC = M_WPLATA = 0;
  M_B100 = M_B50 = M_B20 = M_B10 = M_B05 = 0;
  M_SRAB = 0;
  M_KOMU.clear();
  M_NB.assign(1, ' ');
  ZMIANA_KLUCZA = DOP_ODB = KANTY = false;
  E_PAR = 0;
  NOTY_POZYCJI.clear();
}

// ---- Header fields posting writes to "dowod" besides those above ----
inline int M_POZIOM = 1;         // price level
inline Date M_DATA_KURSU;        // date of the rate
inline double M_KURS_1 = 0;      // second rate (advance invoices)
inline std::string M_NODB, M_NODB1, M_NODB2, M_UODB, M_KODB, M_MODB;  // partner data
inline std::string M_REGON;      // partner's tax number
inline std::string M_NIP_KRAJ;   // its country prefix
inline std::string M_KIER;       // car / route
inline std::string M_JPK_XX;     // tax-file marks
inline std::string M_TYP_DOK;    // tax-file document kind
inline std::string M_KSEF;       // e-invoice number
inline std::string M_RESZTA0;    // rate code of the rounding difference
inline long LAST_REC = 0;        // lines counted by the last total

// From the files of the data directory.
inline Date M_DATA_RR;          // "DATA.RR": start of the flat-rate-farmer rule
inline std::string M_BANKBOLD;  // "BANKBOLD.TXT": text of the invoice printout

}  // namespace velt
