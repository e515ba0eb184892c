#pragma once
// Tax numbers (NIP) of the partner registers: the checksum test, the digits
// a number is compared by, the tax number menu of the register screen, and
// the outside look-up program that checks a number in the public registers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::registers {

// True when the number is bad. `text` is the country prefix followed by the
// number. A leading "PL" is dropped; a text not beginning with a digit 1-9
// is a foreign or empty number and good; 11 digits are good with the marker
// "PESEL.TXT"; any other length than 10 is bad; 10 digits must carry their
// check digit (weights 6 5 7 2 3 4 5 6 7 modulo 11, remainder 10 is bad).
// A bad check digit shows "ZŁY NIP" and is accepted unless `quiet`.
bool ZLY_NIP(std::string_view text, bool quiet = false);

// The digits of a text, in order.
std::string NIP_CYFRY(std::string_view text);

// A country prefix of a tax number: blank or letters only.
bool PREFIKS_NIP_POPRAWNY(std::string_view prefix);

// The card form's refusals: a number of a wrong length, a country prefix
// that is not letters (a number typed there by an older version).
inline constexpr std::string_view kNiepoprawnyNip = "Niepoprawny NIP !";
inline constexpr std::string_view kZlyPrefiksNip = "Kod kraju NIP - tylko litery";

// ---- The outside look-up program ----

// Where the look-up program is: the environment variable VELT_VATLIB when
// set, else "vatlib" in the data directory. Present when it is an
// executable file.
std::string VATLIB_PROGRAM();
bool JEST_VATLIB();

// The result file of this workstation: "NIP" + number + ".TXT".
std::string VATLIB_WYNIK();

// The seven lines of a result: name, second name line, postal code, town,
// street, first and second remark.
struct VatlibWynik {
  std::vector<std::string> linie;  // always 7, CP852, without CR LF
  std::string linia(int n) const { return n >= 1 && n <= 7 ? linie[n - 1] : std::string(); }
};

// The argument a number is passed as: the prefix (empty or "PL" for a
// domestic number) and the number. Domestic: 10 digits (11 with
// "PESEL.TXT"), dashes and blanks dropped; foreign: a two-letter prefix and
// 2-12 letters or digits. Nothing when the number does not qualify, so no
// stored text ever reaches the program unchecked.
std::optional<std::string> VATLIB_NIP(std::string_view prefix, std::string_view number);

// Runs the look-up ("NIP" mode with the account number, or "CZYNNY_NIP")
// by argument vector, never through a shell; the result file is deleted
// before the call. Nothing when the number does not qualify, the program
// cannot run, or it leaves no result file.
std::optional<VatlibWynik> VATLIB(std::string_view mode, std::string_view nip_arg,
                                  std::string_view account = {});

// ---- The tax number menu of the register screen (Alt-F7) ----

// 1 find a number in the four registers, 2 repeated numbers, 3 invalid
// numbers; each prints to the workstation's print file. `nip` prefills the
// question of the first.
void MENU_NIP(std::string_view nip);

// The printouts of the menu, without the questions. False when there was
// nothing to print (find: no card has the number).
bool DRUK_NIP_SZUKAJ(std::string_view digits);
bool DRUK_NIP_POWTORKI();
bool DRUK_NIP_NIEPOPRAWNE();

}  // namespace velt::registers
