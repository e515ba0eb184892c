#pragma once
// The operator audit log "operator.txt" of the data directory, the
// per-operator document log "kant\r<yyyy>_<mm>.<nr>", and the work-time
// lines of logins and ends of work.
#include <string>
#include <string_view>

#include "core/date.h"

namespace velt::rights {

inline constexpr std::string_view kOperatorLog = "operator.txt";

// The document an audit entry is about (kinds 1 to 3).
struct KantDowod {
  Date data;
  std::string rd;           // document type
  std::string nrd;          // number
  double wartosc = 0;       // value before removal / correction, or as printed
  double nowa_wartosc = 0;  // value after the change (kinds 2 and 3)
  std::string kontrahent;   // contractor's name
  std::string kod;          // contractor's code (KANT_NR)
};

// Audit entry, unless J_KANTY is "N": kind 0 writes nothing (prepares the
// log at start); 1 a document removed, 2 a value lowered during a
// correction, 3 a value lowered after printing, 999 the text given. False
// when the log cannot be written. The log file's date and time go to
// J_DAT_OPE/J_TIM_OPE and the parameters are saved.
bool TWORZ_KANT(int kind, const KantDowod& dowod);
bool TWORZ_KANT(int kind, std::string_view text = {});

// Per-operator document log, only when J_NAZWA contains "(K)" and the
// document type is "SD", "KP" or "NO".
bool KANT_NR(std::string_view text, const KantDowod& dowod);

// Work time of the logged-in operator: "P" start, "K" end. One line in the
// operator log.
bool CZAS_PRACY(std::string_view kind = "K");

// One line in the operator log: date, " godz. ", hh:mm, workstation, the
// event, and the logged-in operator. Logins, logouts, refused passwords,
// and one-time codes are noted here.
bool LOG_OPERATORA(std::string_view event);
// The same event in the period's incident log, with the calling routine.
void LOG_INCYDENT(std::string_view description, std::string_view routine, int line);

}  // namespace velt::rights
