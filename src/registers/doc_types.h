#pragma once
// The document type dictionary "slow" of the month (slot 9): one record per
// type code RD saying what a document of the type does to stock (R_P), how
// it stands towards VAT (S_Z), its price basis (CUV), its partner register
// (KTO), its proposed warehouse and price level, net or gross prices (NB),
// the numbering counter (NRD) and the accounts, JPK and e-invoice settings.
// The description OPIS names the type and carries option words.
//
// Routines here: the dictionary screen DBU_RD, the type picker HLP_RD, the
// option word registry, the hidden types, reserved codes, the printed full
// document number and the dictionary printout. Numbering is in
// registers/numbering.h.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/period.h"

namespace velt {

// ---- Option words of OPIS ----
//
// A type's description is tested for fixed substrings (case as stored; the
// description is entered in upper case). Every word any module tests is
// listed once in the registry with its meaning and the modules reading it.
struct SlowoOpisu {
  std::string_view slowo;       // CP852 bytes, tested as a substring
  std::string_view znaczenie;   // what it switches on
  std::string_view czytelnicy;  // modules that test it ("" none in this build)
};

// The whole registry, in a fixed order; no word twice.
std::span<const SlowoOpisu> SLOWA_OPISU();
// The registry entry of a word, nullptr when it is not registered.
const SlowoOpisu* SLOWO_OPISU(std::string_view slowo);
// Whether a description carries a registered word (an unregistered word is
// a programming error and is never found).
bool OPIS_MA(std::string_view opis, std::string_view slowo);

// Words tested by this module and by numbering.
namespace slowa {
inline constexpr std::string_view kZeruj1 = "ZERUJ1.NRD";
inline constexpr std::string_view kDysk = "DYSK";
inline constexpr std::string_view kDisk = "DISK";
inline constexpr std::string_view kVatMarza = "VAT MARZA";
inline constexpr std::string_view kKomis = "KOMIS";
inline constexpr std::string_view kNowyNumer = "[NRD]";
inline constexpr std::string_view kBlokada = "BLOKADA";
inline constexpr std::string_view kPrawo1 = "\xFA";  // dot above: right 1 only
inline constexpr std::string_view kTylkoOperator0 = "[B]";
inline constexpr std::string_view kSymbol = "\xB1";  // shade: number suffix follows
inline constexpr std::string_view kZaliczkowa = "FAKTURA ZALICZKOWA ";
inline constexpr std::string_view kZaliczkowa2 = "ZALICZKOWA ";
inline constexpr std::string_view kProforma = "PROFORMA";
inline constexpr std::string_view kPustyNip = "PUSTYNIP";
inline constexpr std::string_view kPowod = "#";
inline constexpr std::string_view kTermin = "TEZ=";
inline constexpr std::string_view kRolnik = "ROLNIK";
inline constexpr std::string_view kNag = "_NAG.TXT";
inline constexpr std::string_view kStopa = "_STOPA.TXT";
}  // namespace slowa

// ---- Codes ----

// Codes the dictionary refuses to define: those beginning "PP", "KP", "KW",
// "NO" or "BDW" (transfer orders, cash documents, interest notes).
bool RD_ZAREZERWOWANY(std::string_view rd);
// The refusal shown for such a code (2 seconds); false.
bool ODMOWA_ZAREZERWOWANEGO(std::string_view rd);

// ---- Hidden types ----

// The hidden-type list: "," + the codes of "POMINAC.TXT" + "," (blanks and
// line breaks removed), with ",KP_,KW_," when "KP_.---" or "KW_.---"
// exists. Read once at start into M_RD_POMIN.
std::string POMIN_RD();
// Whether rd (trimmed) is in M_RD_POMIN.
bool RD_UKRYTY(std::string_view rd);
// Whether the operator may choose rd for a document: a hidden type needs
// right 7; others are told "Ta zabawa nie dla ciebie".
bool SPR_RD_POMIN(std::string_view rd);

// ---- The type record as other modules read it ----

// Positions "slow" (slot 9) on the type; false when it is not there.
bool SZUKAJ_RD(std::string_view rd);

// The consignment rule: on a sale type whose description has "KOMIS" or
// "VAT MARZA", a warehouse outside J_MAG_KOMI becomes its first character,
// with "Zmieniam mag z " + old + " na " + J_MAG_KOMI. An empty list or one
// holding "0" is first replaced by the single character 179. True when the
// warehouse changed.
bool MAG_KOMISU(std::string_view s_z, std::string_view opis, std::string& mag);

// The checks of choosing a type for a document (the type must exist):
// hidden types need right 7 ("Ta zabawa nie dla ciebie"); a type marked
// with the dot above needs right 1 except for viewing ("Brak praw do " +
// code); for a new document a "BLOKADA" type is refused ("BLOKADA" shown
// twice), an advance invoice type is warned of ("FAKTURA ZALICZKOWA ?"
// twice) and the consignment rule may change `mag`. False when refused.
bool SPR_WYBOR_RD(std::string_view rd, bool nowy, std::string& mag);
// Whether a saved document of type rd may be corrected: on "[B]" types only
// by operator "0" ("Brak praw do poprawy " + code).
bool SPR_POPRAWA_RD(std::string_view rd);

// ---- Printed document number ----

// "/" + the suffix after the shade mark of a description (up to the next
// blank, at most ten characters); "" when there is none.
std::string FV_SYMBO(std::string_view opis);
// The same suffix of type "FV " in the dictionary, whatever type is current.
std::string SLOW_SYMBO();
// The printed full number: code trimmed, "-", the number without leading
// blanks; "/" + month when numbering restarts monthly (J_ZER_NRD "T") or on
// "ZERUJ1.NRD" types; "/" + two-digit year on "ZERUJ1.NRD" types; the
// branch symbol J_FV_SYMBO ("??": "/" + year, except on "ZERUJ1.NRD"
// types); the type's suffix last.
std::string PELNY_NRD(std::string_view rd, std::string_view nrd, std::string_view opis,
                      const Period& okres);

// ---- JPK procedure markings (JPK_XX positions 1-15) ----

inline constexpr int kPozycjeJpkXX = 15;
// The label of position pos (1-15) for the period; positions 1 and 2 are
// named anew from January 2022.
std::string ETYKIETA_JPK_XX(int pos, const Period& okres);
// Whether position pos is offered for a type of VAT character s_z in the
// period (sale types; "MPP" also purchases, only before 2022; "IMP"
// purchases only).
bool JPK_XX_OFEROWANA(int pos, std::string_view s_z, const Period& okres);

// ---- Screens and printout ----

// The dictionary screen of the current period; with `jpk` the JPK column
// panel replaces the price and accounting panels.
void DBU_RD(bool jpk = false);

// The type picker over "slow": starts on the type whose code begins with
// the trimmed m_rd (else the first); Enter sets m_rd to the chosen code and
// gives true, any other exit false with m_rd unchanged.
bool HLP_RD(std::string& m_rd);

// The dictionary printout "PARAMETRY DOWODOW" into the workstation's print
// file (CP852, CR LF). False when the file cannot be written.
bool DRUK_RD();

// The help of the dictionary screen (its keys, fields and the main option
// words) into the workstation's print file (CP852, CR LF). False when the
// file cannot be written.
bool POMOC_RD();

// Whether `nazwa` may name a per-type text file: a plain file name of the
// data directory (no path separator, drive colon, "..", wildcard or control
// character).
bool PROSTA_NAZWA_PLIKU(std::string_view nazwa);

// The employees picker positioned on a code typed (1 to 4 characters):
// true with the chosen employee's code in `kod` (set by the contractors
// register; while unset the typed code is kept).
inline std::function<bool(std::string& kod)> WYBIERZ_PRACOWNIKA;

// Shows the workstation's print file (set by the printing module; nothing
// happens while unset).
inline std::function<void()> PODGLAD_WYDRUKU;

// Shows a text file of the data directory given by its name (set by the
// printing module with its viewer; nothing happens while unset).
inline std::function<void(const std::string& plik)> PODGLAD_PLIKU;

}  // namespace velt
