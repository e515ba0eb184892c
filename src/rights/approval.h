#pragma once
// Approval passwords and one-time recovery codes.
//
// The supervisor, emergency, protection and service passwords are settings
// of the installation:
// the administrator (operator "0") sets them the first time an approval
// needs one. They are kept, as salted slow hashes only, in "hasla.dat" of
// the data directory, together with the one-time codes the administrator
// issues to operators who lost their password. The file is rewritten whole
// (temporary name and rename) under the lock file "hasla.lck".
//
// Format of "hasla.dat": one "name=value" line each, CR LF:
//   NADZOR=<hash>             supervisor password
//   AWARIA=<hash>             emergency password
//   OCHRONA=<hash>            personal-data protection password
//   SERWIS=<hash>             service (renumbering) password
//   KOD_<nr>=<hash> <expiry>  one-time code of operator <nr>, expiry in
//                             seconds since the epoch
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velt::rights {

inline constexpr std::string_view kHaslaFile = "hasla.dat";
inline constexpr std::string_view kHaslaLock = "hasla.lck";
// How long an issued one-time code stays valid.
inline constexpr int kKodWaznySekund = 24 * 3600;
inline constexpr int kKodDlugosc = 10;

enum class Haslo {
  kNadzor,   // supervisor: stock and price operations
  kAwaria,   // emergency: data recovery, deleting marked documents, changing
             // sent e-invoices, corrections of posted documents
  kOchrona,  // personal-data protection of a partner's card
  kSerwis,   // service: renumbering a document type by dates
};
// The prompt under which a new password of `kind` is typed.
std::string NOWE_HASLO_TEKST(Haslo kind);

// The clock of code expiry (seconds since the epoch); tests set their own.
std::time_t clock_now();
void set_clock(std::function<std::time_t()> clock);  // nullptr: the system clock

// Asks the approval password of `kind` with the password dialog; true when
// given. When the installation has none yet, the administrator sets it
// now: he confirms with his own password, types the new one twice, and the
// approval counts as given. Refused while nobody is logged in.
bool ZATWIERDZ_HASLEM(Haslo kind, std::string_view prompt = {});

// Supervisor approval by the administrator's password (M_HASLOA), asked
// once until L_HASLOA is reset (entry into the document register).
bool ZATWIERDZ_SZEFA(std::string_view prompt = {});

// The administrator's consent before anybody has logged in (a lost table
// to be created empty at start): the administrator's own password (the
// first operator of "prawa.dbf") when there is one, else the emergency
// approval password. Refused when neither exists.
bool ZGODA_ADMINISTRATORA(std::string_view prompt = {});

// Sets an approval password (operator "0" only): the typed text as the
// password dialog reads it, kept hashed. False when refused or not written.
bool USTAW_HASLO_ZATWIERDZEN(Haslo kind, std::string_view password);
bool JEST_HASLO_ZATWIERDZEN(Haslo kind);

// Issues a one-time code for operator `nr` (by an administrator who may
// edit that operator's row): a random code of kKodDlugosc characters,
// returned to be shown once and kept only as a hash with its expiry. Any
// earlier code of that operator is replaced. Logged in the incident log and
// the operator log.
std::optional<std::string> WYDAJ_KOD(std::string_view nr, std::string_view nazwisko);

// Whether `typed` is operator `nr`'s valid one-time code; a matching code
// is used up at once. The use (or a refused expired code) is logged.
bool UZYJ_KOD(std::string_view nr, std::string_view nazwisko, std::string_view typed);
// Whether operator `nr` has an unexpired code waiting.
bool JEST_KOD(std::string_view nr);

}  // namespace velt::rights
