#pragma once
// The five submenus of the main menu and the small functions they run
// directly. Each submenu draws its box under its main-menu prompt, places
// its items by the operator's rights and runs the chosen item.
//
// Program-wide variables of the menus live here with their defaults.
#include <string>

namespace velt {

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

}  // namespace velt
