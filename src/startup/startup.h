#pragma once
// The program: start-up (MAIN), the main screen, the main menu loop and the
// end of work.
//
// Program-wide variables owned by start-up live here with their defaults;
// those of the other modules stay where they are declared (parameters in
// core/params.h, the working document in core/document.h, the operator in rights/rights.h, the workstation and the
// period in store/workspace.h and store/periods.h, the submenu choices in
// menus/menus.h).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/document.h"
#include "platform/console/screen.h"

namespace velt {

// ---- Program-wide variables of start-up ----

// The raw first command-line argument ("" without one).
inline std::string WEJSCIE;
// Current choice of the main menu; 0 ends the loop.
inline int K_GLOWNE = 3;
// Date of the program file, and its name without path and extension.
inline Date D_EXE;
inline std::string NAZWA_EXE = "VELT";

// Transfer file on a removable drive: J_NAPED + ":\pen.txt".
inline std::string PLIK_PEN;

// The main screen as drawn, restored after every option.
inline console::ScreenRegion EKRAN_MAIN;

// Exit code in force when the program ends.
inline int KOD_WYJSCIA = 0;

// ---- Exit codes ----
// Codes 10-14 are the refusals of IN_NET (store/station.h); 190, 191 and
// 200 belong to the copy of a month.
inline constexpr int kExitNoTerminal = 1;     // no terminal to run on
inline constexpr int kExitBadDataDir = 2;     // the data directory cannot be used
inline constexpr int kExitTablesFailed = 15;  // tables not opened or not rebuilt
inline constexpr int kExitRescueFailed = 16;  // the rescue rebuild failed
inline constexpr int kExitRestoreFailed = 17;  // a restore left the tables unopened

// ---- Seams (set by tests; unset means the program's own behaviour) ----

// Ends the process with the code (default: gives the terminal back and
// exits). A test's hook must not return normally (it throws).
inline std::function<void(int code)> ZAKONCZ_PROCES;
// Runs main-menu option 1-5 instead of the submenus.
inline std::function<void(int option)> OPCJA_GLOWNA;

// ---- Routines ----

// The program: start-up, login, main loop, end of work. `argument` is the
// program's one optional argument. Never returns: every way out goes
// through the end sequence (ZAKONCZ_PROCES).
void MAIN(std::optional<std::string> argument);

// Every program-wide variable of start-up, and those of the modules below
// that start-up declares defaults for, back to its default; parameters too.
void ZMIENNE_DOMYSLNE();

// Clears and redraws the main screen and keeps it as EKRAN_MAIN.
void EKRAN_GLOWNY();

// The main menu loop, until Esc.
void GLOWNA_PETLA();

// The prompts of the main menu for the operator's menu flags.
struct PozycjaMenu {
  int row, col;
  std::string text;
};
std::vector<PozycjaMenu> POZYCJE_GLOWNE();

// The option (1-5) a main-menu choice runs for the operator's menu flags.
int OPCJA_Z_WYBORU(int choice);

// End of work after the main loop: the backup by the last workstation out,
// then the end sequence.
void KONIEC_PRACY();

// The end sequence: releases the slot, closes every table, notes the end
// of work and ends the program with KOD_WYJSCIA.
void KONIEC_PROGRAMU();

// SIGTERM/SIGHUP: the end sequence without the screen (the terminal may be
// gone); the caller then gives the terminal back and exits.
void KONIEC_NA_SYGNAL(int signal);

// "," + the text of "POMINAC.TXT" + "," (blanks and line breaks removed),
// with ",KP_,KW_," when "KP_.---" or "KW_.---" exists.
std::string CZYTAJ_POMINAC();
// "BANKBOLD.TXT" trimmed when it is at most 20 bytes, else "".
std::string CZYTAJ_BANKBOLD();
// The date of "DATA.RR"; 01.01.2001 without the file, for an empty or
// unreadable text and for a date after today.
Date CZYTAJ_DATA_RR();

// The whole program behind main(): "--data DIR" (the data directory),
// "--check" (the integrity report instead of the program) and the one
// argument of the program.
int program_main(int argc, char** argv);

}  // namespace velt
