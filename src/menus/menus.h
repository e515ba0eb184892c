#pragma once
// The five submenus of the main menu and the small functions they run
// directly. Each submenu draws its box under its main-menu prompt, places
// its items by the operator's rights and runs the chosen item.
//
// Program-wide variables of the menus live here with their defaults.
#include <functional>
#include <string>

#include "core/date.h"

namespace velt {

// Set when the user confirmed the end of work in a submenu (Esc, then
// "T"): the main loop ends as with K_GLOWNE 0.
inline bool KONIEC_WYBRANY = false;

// Remembered current item of each submenu (1 at start).
inline int K_ASORTYMENT = 1;
inline int K_KONTRAHENCI = 1;
inline int K_OBROTY = 1;
inline int K_RAPORTY = 1;
inline int K_SPECJALNE = 1;
inline int LK_OPCJA = 1;
// 1 when a submenu was left with Left or Right.
inline int POM = 0;
// 999 while a submenu waits for a key (help context), else 0.
inline int POMOC = 0;
// Current item of a second-level menu.
inline int X_RAP = 1;

// The submenus (stock, settlements, documents, reports, special functions).
void ASORTYMENT();
void KONTRAHENCI();
void DOWODY();
void RAPORTY();
void SPECJALNE();

// Left/Right handlers bound by every submenu: push Enter, Up (Left) or
// Down (Right), Enter, and set POM to 1.
void _LEWA();
void _PRAWA();

// The one message of an option whose routine is not part of this build yet.
void NIEDOSTEPNE(const std::string& option);

// The start argument's preselection of a report ("1nn") or special item
// ("2nn") has been used (it is used once).
inline bool WWW_UZYTE = false;

// Set by start-up: ends the program with the exit code given (the slot is
// released and the screen cleared already). Unset: std::exit.
inline std::function<void(int code)> KONIEC_Z_KODEM;

// Cash opening balance (mode 2): the current cash of "pk" replaced by the
// amount typed. Needs the administrator's right; the rewrite runs under a
// lock of the whole table and is written to the incident log.
bool USTAW_DATE(int tryb);

// The clock form: a date and a time typed in; the date shown becomes the
// working payment date (NOWY_TERMIN). The computer's clock is left to the
// system. Only with right 14; true when the form ended with Enter.
bool USTAW_CZAS();
// What the clock form showed last (date, "hh:mm:ss").
inline Date ZEGAR_DATA;
inline std::string ZEGAR_CZAS;
// Set by start-up: takes the clock form's date as the payment date M_TERMIN.
inline std::function<void(const Date&)> NOWY_TERMIN;

}  // namespace velt
