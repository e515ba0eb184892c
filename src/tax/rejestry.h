#pragma once
// The VAT registers: the daily sales and purchase registers and the period
// register of sales, purchases or corrections (basic and extended), printed
// from the period's document lines into the workstation's print file.
//
// The printouts only read. The few repairs stored data relies on (receipt
// VAT against the fiscal printer, "RU " lines, blank price bases, the
// farmers' levy, headers left without lines) are a separate step,
// NAPRAWY_REJESTRU, run before printing with proper locks and a line in the
// incident log; what it could not repair is named to the operator.
#include <string>
#include <vector>

#include "core/date.h"

namespace velt::tax {

// ---- Options of one printout (what the dialogs ask) ----

enum class Podstawa {
  kFaktury = 1,     // purchase documents whose ODBIORCA does not begin "WZ "
  kWz,              // only those that do
  kWszystkie,       // both (the default)
  k5050,            // only 50/50 purchases
  kWewnetrzne,      // internal invoices (the internal-invoice mode)
  kOdwrotne,        // reverse charge (the internal-invoice mode)
  kTylkoPN,         // only documents marked "[PN]"
  kBezPN,           // documents not marked "[PN]"
};

enum class DataDostawy { kDowolna = 0, kBiezacy, kWczesniejszy, kPozniejszy };

struct OpcjeRejestru {
  int wersja = 1;  // 1 basic (R_FV_PZ), 2 extended (R_FV_23)
  std::string pominac_indeks, pominac_slowo, pominac_grupe;
  Date od, do_;
  std::string rd;          // the chosen code, 3 characters
  std::string magazyny;    // warehouse letters ("" all)
  std::string odbiorca;    // contractor code ("" all)
  std::string waluta;      // "" all, "PLN" PLN and blank, else that currency
  DataDostawy data_dostawy = DataDostawy::kDowolna;
  Podstawa podstawa = Podstawa::kWszystkie;
  bool zbiorcze = false;   // only the summary by code
  double utarg = 0;        // shop takings of the period
  std::string strona = "S";  // the reverse-charge register's side: "S" sales, "Z" purchases
};

// ---- The dialogs (menu entries) ----

// Daily sales register. False when the operator leaves the form.
bool REJE_FV();
// Daily purchase register.
bool REJE_PZ();
// Period register, version 1 basic or 2 extended; false when the operator
// leaves the dialog.
bool REJ_FV_PZ(int wersja);
// Asks for the version and runs REJ_FV_PZ.
bool REJ_FV_PZ_MENU();
// The reverse-charge register (split-payment goods from November 2019) of
// the sales or the purchases of a range; false when the operator leaves, or
// when the working period ends before 01.11.2019 ("NIE MA JUZ ODWROTNEGO
// OPODATKOWANIA").
bool REJ_ODWROTNE();

// ---- The printouts (print functions: they write through the print stream
// and read the open tables of the period: 1 firma, 2 as, 3 zo, 5 dow,
// 6 dowod, 9 slow, 103 zd, 104 zp, 203 zf) ----

// Checks the code and the choices as the dialog does; the message of a
// refusal, or "" when the register can be printed.
std::string SPRAWDZ_REJESTR(const OpcjeRejestru& o);
void DRUK_REJESTRU(const OpcjeRejestru& o);
// The daily registers of one day.
void DRUK_REJE_FV(const OpcjeRejestru& o);
void DRUK_REJE_PZ(const OpcjeRejestru& o);
// The reverse-charge register of side `o.strona` from `o.od` to `o.do_`:
// the lines without VAT whose stock card is marked as split-payment goods
// ("MPP" in PKWIU, "VELT" in T_W_O_K or SWW; before November 2019 sales only
// on types with "VELT" or "MPP" in OPIS), listed per document of every code,
// then summed per tax number ("ZESTAWIENIE wg pola NIP").
void DRUK_REJ_ODWROTNE(const OpcjeRejestru& o);
// Whether a line's stock card marks split-payment goods.
bool TOWAR_ODWROTNY(const std::string& pkwiu, const std::string& twok, const std::string& sww);

// ---- Repairs before printing ----

// A header of a sale document at a number missing from the day's sequence
// that has no lines (found by the daily sales register).
struct NaglowekBezLinii {
  std::string rd, nrd;
  std::uint32_t recno = 0;
};

struct WynikNapraw {
  int paragony = 0;     // receipt lines whose VAT was set to the fiscal printer's
  int linie_ru = 0;     // "RU " lines made "NP"
  int naglowki_ru = 0;  // their headers
  int podstawy = 0;     // sale lines whose blank NB was filled
  int skladki = 0;      // headers whose farmers' levy was stored
  std::vector<std::string> nienaprawione;  // what could not be repaired, one text each
};

// Retail receipt VAT reconciliation over the whole period: per day and
// rate, the first receipt line gets the difference between the fiscal
// printer's VAT of the day's gross and the stored VAT. Nothing when
// "SD_FISK.---" exists. Locks each record it changes (10 seconds); a line
// it cannot lock is reported and the day's difference stays.
WynikNapraw SD_FISK();

// The repairs of the lines the registers read, from `od` to `do_`: "RU "
// lines, blank NB of sale lines, and the farmers' levy of "RR" documents.
// Each change is made under its record lock (10 seconds); the counts go to
// the incident log; what could not be locked or written is listed.
WynikNapraw NAPRAWY_LINII(const Date& od, const Date& do_);

// Names what could not be repaired (the count, then up to five of them),
// each in a message window until a key; true when nothing was left.
bool POKAZ_NIENAPRAWIONE(const WynikNapraw& w);

// SD_FISK (unless "SD_FISK.---") and NAPRAWY_LINII over the period, with a
// message of what was repaired and of what could not be. True when nothing
// was left unrepaired.
bool NAPRAWY_REJESTRU(const Date& od, const Date& do_);

// Headers without lines at missing numbers of sale documents of a day.
std::vector<NaglowekBezLinii> NAGLOWKI_BEZ_LINII(const Date& dzien);
// Deletes the listed headers after the operator's confirmation, each under
// its record lock, each with a line in the incident log; a header that has
// gained lines meanwhile is left. Returns how many were deleted.
int USUN_NAGLOWKI_BEZ_LINII(const std::vector<NaglowekBezLinii>& lista);

}  // namespace velt::tax
