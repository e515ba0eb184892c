#pragma once
// The print stream: every printout is written as CP852 text lines, each
// preceded by CR LF, with the printer's control sequences inline and a form
// feed (CHR(12)) at a page end. One writer for the whole program; at most one
// print file is open at a time.
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt::print {

inline constexpr char kEsc = '\x1B';
inline constexpr char kFormFeed = '\f';

// The PCL normal font of the last printout that began with one.
inline std::string D_DDD;

// ---- Redirection ----
// Opens `file` (a program name, resolved in the data directory) for the
// printout, overwriting it. Fails when another print file is open.
Status INITDRUK(std::string_view file);
// Closes the print file; the first failed write is reported here.
Status CLOSEDRUK();
bool DRUK_OTWARTY();

// ---- Writing ----
// A new line: CR LF, then the text.
void QOUT(std::string_view text = {});
// The text continues the current line.
void QQOUT(std::string_view text);
// Blanks up to column `col` (0-based) of the current line, then the text; a
// line already past the column gets one blank.
void NA_KOLUMNIE(int col, std::string_view text);
// Control bytes that take no column (escape sequences).
void STERUJ(std::string_view sequence);
// Page end.
void WYSUW();
// The current column: printed characters since the last CR LF, an overstrike
// triple counting once.
int KOLUMNA();

// ---- Fonts by the operator's printer setting (M_DRUKARKA) ----
bool JEST_PCL();         // begins with "PACKARD"
bool JEST_PCL_GESTY();   // begins with "PACKARDL"
bool BEZ_WYSUWU();       // contains "-CHR(12)": no form feeds
std::string pcl_normalna();
std::string pcl_duza();
std::string pcl_pogrubiona();
std::string pcl_raport_tresc();    // dense report body of "PACKARDL"
std::string pcl_raport_naglowek(); // dense report headings of "PACKARDL"

// ESC "3" CHR(a) and ESC "!" CHR(b) written; returns ESC "!" CHR(b).
// Without arguments: writes ESC "3" CHR(28), returns ESC "!" CHR(1).
std::string DRUK(int a, int b);
std::string DRUK();
// Opens a printout in its normal font: the PCL sequence (kept in D_DDD) on a
// "PACKARD" printer, otherwise ESC "3" blank ESC "!" CHR(5).
void CZCIONKA_NORMALNA();
// Large and bold fonts for headings, by the printer.
std::string czcionka_duza();
std::string czcionka_pogrubiona();

// ---- Polish letters ----
// Fixed texts: each CP852 Polish letter as base letter, backspace, mark
// ("," for a/e, "'" for c n o s z-acute, "/" for l, "." for z-dot).
std::string NADPIS(std::string_view cp852);
// The CP852 letter an overstrike triple stands for (base, mark), 0 when the
// pair is not one of them. z/Z with "." is z-dot; with another mark z-acute.
unsigned char litera_z_nadpisu(char base, char mark);

// ---- Files of the workstation ----
// "rob\wydruk" + n + ".prn", the preview file.
std::string plik_podgladu();
// "rob\druk" + n + ".prn", the direct-print file.
std::string plik_druku();
// "rob\zebra" + n + ".prn", the label file.
std::string plik_etykiet();
// The name with the two characters before its 4-character extension made
// `nn` (51 .. 99).
std::string nazwa_zastepcza(std::string_view name, int nn);
// Removes the print file before a printout. When it cannot be removed the
// first of the names ending 51 .. 99 that is free (or removable) is given;
// when none is, the usual name (to be overwritten).
std::string WOLNY_PLIK(std::string_view name);

}  // namespace velt::print
