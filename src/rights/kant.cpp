#include "rights/kant.h"

#include <ctime>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/rights.h"
#include "settings/parameter_file.h"
#include "store/czas.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"

namespace velt::rights {
namespace {

const std::string kKreska(80, '-');

std::string hhmm() {
  return store::TIME().substr(0, 5);
}

std::string stamp() {
  return Date::today().to_text() + " godz. " + hhmm();
}

std::string value_text(double v) {
  return TRANSFORM(v, "99999999.99");
}

std::string heading(const KantDowod& d) {
  return d.data.to_text() + " | " + d.rd + "-" + d.nrd + " | " + std::string(8, ' ') +
         value_text(d.wartosc) + " | " + d.kontrahent;
}

// Appends whole lines (each ended by CR LF) to the operator log. A failure
// is shown here, so callers that go on anyway need not show it again.
bool append_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  const auto path = sys::find_any_case(kOperatorLog).value_or(sys::resolve(kOperatorLog));
  return store::shown_if_failed("Nie moge zapisac " + std::string(kOperatorLog),
                                sys::append_file(path, text));
}

// The log file's date and time into the parameters, which are saved.
void remember_log_date() {
  const auto path = sys::find_any_case(kOperatorLog);
  if (!path) return;
  auto info = sys::file_info(*path);
  if (!info) return;
  std::tm tm{};
  localtime_r(&info->modified, &tm);
  J_DAT_OPE = Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  J_TIM_OPE = buf;
  (void)save_parameters_shown();  // the log itself is written; only its date is kept here
}

std::string who() {
  return ZALOGOWANY() ? M_NR + " " + TRIM(M_NAZWISKO) : "-";
}

}  // namespace

bool TWORZ_KANT(int kind, const KantDowod& d) {
  (void)reload_parameters_shown();  // a refused file is said there; the values in memory stand
  if (J_KANTY == "N") return true;
  std::vector<std::string> lines;
  const std::string nazwisko = TRIM(M_NAZWISKO);
  switch (kind) {
    case 0:
      break;
    case 1:
      lines = {heading(d), stamp() + " zlikwidowano " + std::string(12, ' ') + nazwisko};
      break;
    case 2:
    case 3:
      lines = {heading(d),
               stamp() + " zmieniono na " + value_text(d.nowa_wartosc) + "   " + nazwisko};
      break;
    default:
      return false;
  }
  if (!lines.empty()) lines.push_back(kKreska);
  if (!append_lines(lines)) return false;
  remember_log_date();
  return true;
}

bool TWORZ_KANT(int kind, std::string_view text) {
  if (kind != 999) return TWORZ_KANT(kind, KantDowod{});
  (void)reload_parameters_shown();  // a refused file is said there; the values in memory stand
  if (J_KANTY == "N") return true;
  if (!append_lines({std::string(text), stamp() + "   " + TRIM(M_NAZWISKO), kKreska})) return false;
  remember_log_date();
  return true;
}

bool KANT_NR(std::string_view text, const KantDowod& d) {
  if (J_NAZWA.find("(K)") == std::string::npos) return true;
  const std::string rd = TRIM(d.rd);
  if (rd != "SD" && rd != "KP" && rd != "NO") return true;
  if (!sys::make_dirs(sys::resolve("kant")).ok()) return false;
  const Date t = Date::today();
  char ym[16];
  std::snprintf(ym, sizeof ym, "%04d_%02d", t.year(), t.month());
  std::string line = t.to_text() + " " + hhmm() + d.rd + d.nrd + " " + std::string(text);
  if (rd != "SD") line += " dla " + d.kod;
  line += " " + M_NR;
  return DOKLEJ_TXT("kant\\r" + std::string(ym) + "." + M_NR, line);
}

bool LOG_OPERATORA(std::string_view event) {
  return append_lines(
      {stamp() + " stacja " + STR2(store::STACJA) + " " + std::string(event) + " | " + who()});
}

void LOG_INCYDENT(std::string_view description, std::string_view routine, int line) {
  std::string period = store::HH;
  if (period.size() < 5) {
    const Date t = Date::today();
    period = STR2(t.year() % 100) + "\\" + STR2(t.month());
  }
  (void)store::shown_if_failed(  // shown there; the work goes on
      "Nie moge zapisac dziennika zdarzen",
      append_incident(period, incident_line(Date::today(), hhmm(), "", who() + " ", description,
                                            routine, line)));
}

bool CZAS_PRACY(std::string_view kind) {
  (void)reload_parameters_shown();  // a refused file is said there; the values in memory stand
  if (!ZALOGOWANY() && ALLTRIM(M_NAZWISKO).empty()) return true;
  return LOG_OPERATORA(kind == "P" ? "POCZATEK PRACY" : "KONIEC PRACY");
}

}  // namespace velt::rights
