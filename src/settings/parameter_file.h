#pragma once
// The parameter file "parametr.mem" of the data directory and its copy
// "parametr.txt", both in the saved-variables format (settings/memfile.h).
//
// Reading is additive: every variable in the file replaces the value of the
// parameter of that name; parameters missing from the file keep their
// values; variables the program does not know are kept aside and written
// back by every save. A refused file changes nothing.
//
// Saving is safe against other workstations saving at the same time: under
// the lock file "parametr.lck" the file on disk is read again, only the
// parameters this process changed since it last read or saved the file are
// put over it, and the result is written to a temporary name and renamed.
// A change made elsewhere to a parameter this process did not touch is kept.
//
// The fiscal printer model: while LJ_DF_NAZWA holds the installation's own
// model (the operator's printer setting put another one in J_DF_NAZWA for
// this run), every save and copy writes LJ_DF_NAZWA in place of J_DF_NAZWA.
//
// The correction password J_HASLOP is never written in clear: a clear value
// (the initial "WELM", or one read from an older installation's file) is
// replaced by its salted hash at the next save or copy.
//
// Not thread-safe: the parameters are program-wide variables of the one
// program thread.
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt {

inline constexpr std::string_view kParameterFile = "parametr.mem";
inline constexpr std::string_view kParameterCopy = "parametr.txt";
inline constexpr std::string_view kParameterLock = "parametr.lck";
// How long a save waits for another workstation's save to finish.
inline constexpr int kParameterLockWaitMs = 10000;

struct ParamLoad {
  bool ok = false;                 // false: the file is missing or was refused
  std::string reason;              // why it was refused
  std::vector<std::string> notes;  // variables skipped (a type the parameter has not)
};

// Reads a parameter file (by default "parametr.mem"; the installer's screen
// also reads "parametr.txt"). With keep_operator_model and LJ_DF_NAZWA not
// empty, the file's J_DF_NAZWA goes to LJ_DF_NAZWA and J_DF_NAZWA keeps the
// operator's model (the screens that reload the file before editing).
ParamLoad load_parameters(std::string_view file = kParameterFile, bool keep_operator_model = false);

// Reads "parametr.mem" again before a screen or copy works on its values.
// A file that is there but refused is named with its cause ("Blad pliku
// parametr.mem: ...") and false returned; a missing file leaves the values
// in memory (true).
bool reload_parameters_shown(bool keep_operator_model = false);

// Saves the parameters into "parametr.mem" as described above. An error
// (lock not obtained, disk failure) leaves the file as it was.
Status save_parameters();
// save_parameters() with a failure shown ("Nie zapisalem parametrow: ...");
// true when the file is saved.
bool save_parameters_shown();

// Writes "parametr.txt" anew from the parameters of this process, with the
// unknown variables kept from the file.
Status write_parameter_copy();

// Forgets what was read from the parameter file: every parameter counts as
// holding what the file holds when it equals its default, and the unknown
// variables are dropped. For a fresh start of the parameter state.
void forget_parameter_file();

// Values forced after the file is read at start, whatever it says.
void force_start_values();

// The fiscal rate table of an old installation ("--", "22" or empty rate A)
// set to the current rates A to G; true when it was changed (then save).
bool renew_rate_table();

// ---- Correction password (J_HASLOP) ----
// Compared as the password dialog does: upper case, padded to 10. An empty
// J_HASLOP asks nothing. A clear value from an older file is accepted, then
// kept as its hash and saved.
bool correction_password_matches(std::string_view typed);
// A new correction password (an empty one becomes "WELM"), kept hashed in
// J_HASLOP. The caller saves the parameters.
Status set_correction_password(std::string_view password);

}  // namespace velt
