#include "store/station.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "core/date.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/czas.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/rebuild_mark.h"
#include "store/records.h"
#include "store/restructure.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::store {
namespace {

using console::con;
namespace fs = std::filesystem;

constexpr char kOperatorZeroGlyph = '\xB1';  // code 177
constexpr int kRefusalSeconds = 5;

std::function<void()>& parameter_copy_writer() {
  static std::function<void()> writer;
  return writer;
}

int refuse(StartRefusal why, std::string_view text) {
  _OKNO_(text, kRefusalSeconds);
  IN_NET_ODMOWA = why;
  return 0;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return UPPER(s).rfind(prefix, 0) == 0;
}

// A period argument "mm.yy" whose month directory has a stock table.
std::optional<std::string> period_argument() {
  const std::string& w = WWW;
  if (w.size() != 5 || w[2] != '.') return std::nullopt;
  for (int i : {0, 1, 3, 4}) {
    if (w[i] < '0' || w[i] > '9') return std::nullopt;
  }
  const int month = (w[0] - '0') * 10 + (w[1] - '0');
  if (month < 1 || month > 12) return std::nullopt;
  if (!FILE_X(w.substr(3, 2) + "\\" + w.substr(0, 2) + "\\as.dbf")) return std::nullopt;
  return w;
}

std::string this_month() {
  const Date d = Date::today();
  return STR2(d.month()) + "." + STR2(d.year() % 100);
}

fs::path normal_dir(const fs::path& p) {
  return (p / "").lexically_normal();
}

// The machine's own working directory of the single-instance table: the
// mapped drive C: when one is set, else a directory of this user.
fs::path local_work_dir() {
  const fs::path c = sys::drive_dir('c');
  if (normal_dir(c) != normal_dir(sys::data_dir() / "drives" / "c")) return c / "vat_rob";
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x != nullptr && *x != '\0') {
    return fs::path(x) / "velt" / "vat_rob";
  }
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    return fs::path(h) / ".local" / "state" / "velt" / "vat_rob";
  }
  return c / "vat_rob";
}

// Single-instance variant: the machine's table held open exclusively for
// the whole run. False when another copy holds it.
bool single_instance() {
  const fs::path dir = local_work_dir();
  (void)sys::make_dirs(dir);  // the table's create or open below fails and says it
  const fs::path table = dir / "program.dbf";
  if (!sys::file_exists(table)) {
    const bool blocked =
        FILE_X("VATJEDEN.XXX") && !sys::find_any_case(dir, "vatjeden.txt").has_value();
    if (!blocked) {
      (void)xbase::DbfFile::create(table.string(), {{"NR", 'C', 1, 0},  // the open below says it
                                                    {"DATA", 'D', 8, 0},
                                                    {"CZAS_IN", 'C', 8, 0},
                                                    {"CZAS_OUT", 'C', 8, 0}});
    }
  }
  const int selected = ws().selected();
  auto opened = ws().use(kSlotSingleInstance, table.string(), "program", {.exclusive = true});
  ws().select(selected);
  if (!opened) return false;
  xbase::WorkArea* a = AREA(kSlotSingleInstance);
  if (!a->go_top().ok()) return false;
  if (a->eof()) {
    auto added = a->try_append_blank();
    if (!added || !*added) return false;
  }
  // Only a note of when this copy started: the exclusive open is the guard.
  Writes w;
  w += a->put_str("DATA", Date::today().to_dbf());
  w += a->put_str("CZAS_IN", TIME());
  if (w.ok()) w += a->commit();
  (void)shown_if_failed("Blad zapisu PROGRAM.DBF", w.status());  // only the start time
  return true;
}

std::vector<FieldSpec> fields_of(const xbase::WorkArea& a) {
  std::vector<FieldSpec> out;
  for (const xbase::FieldSpec& f : a.structure().specs())
    out.push_back({f.name, f.type, f.len, f.dec});
  return out;
}

MarkerTest markers() {
  return [](std::string_view name) { return FILE_X(name); };
}

// The company table lacks a field of its layout or has one too short.
bool firma_needs_restructure(const xbase::WorkArea& a) {
  const std::vector<FieldSpec> actual = fields_of(a);
  LayoutContext ctx;
  ctx.has_marker = markers();
  ctx.existing = actual;
  return compare_structure(actual, layout("firma", ctx)).needs_restructure();
}

bool restructure_firma() {
  const std::vector<FieldSpec> actual = fields_of(*AREA());
  LayoutContext ctx;
  ctx.has_marker = markers();
  ctx.existing = actual;
  Przebudowa opcje;
  opcje.reopen_exclusive = true;
  return PRZEBUDUJ(spec_string(layout("firma", ctx), "firma"), "firma", opcje);
}

int first_workstation(bool with_flag) {
  xbase::WorkArea* a = AREA();
  PIERWSZE_WEJSCIE = true;
  if (!a->go_top().ok())
    return refuse(StartRefusal::kCompanyUnavailable, "2.Mam problemy z wejsciem");
  if (a->eof()) {
    auto added = a->try_append_blank();
    if (!added || !*added || !a->put_str("BMR", this_month()).ok() ||
        !a->put_str("FK", "C:\\FF").ok() || !a->commit().ok()) {
      return refuse(StartRefusal::kCompanyUnavailable, "2.Mam problemy z wejsciem");
    }
  }
  if (firma_needs_restructure(*a) || starts_with(WWW, "3")) {
    (void)restructure_firma();  // said there; the reopen below decides whether to go on
    SELECT(kSlotFirma);
    if (AREA() == nullptr && !NET_USE("firma", "firma", true, 1)) {
      return refuse(StartRefusal::kCompanyUnavailable, "2.Mam problemy z wejsciem");
    }
    a = AREA();
    if (!a->go_top().ok() || a->eof()) {
      return refuse(StartRefusal::kCompanyUnavailable, "2.Mam problemy z wejsciem");
    }
  }
  if (!a->has("ST")) return refuse(StartRefusal::kOldCompanyTable, "Prosze wyjsc z programow ..");

  // Workstations that ended without releasing their slot.
  const std::string taken = taken_stations(a->str("ST"));
  if (!taken.empty()) {
    con().say(20, 30, taken + " - zle wyszedl z programu");
    (void)DOKLEJ_TXT(  // a note for the service; the screen above says it either way
        "bledy.txt",
        Date::today().to_text() + ", " + TIME().substr(0, 5) + " " + "│"_cp + " " + taken);
    INDEKSOWAC = true;
  } else if (!with_flag || INDEKSY_DO_PRZEBUDOWY()) {
    // A damaged index met while working waits for this rebuild.
    INDEKSOWAC = true;
  }

  if (!REC_LOCK(10)) return refuse(StartRefusal::kStationLockFailed, "1.Mam problemy z wejsciem");
  const int len = static_cast<int>(a->str("ST").size());
  Writes w;
  w += a->put_str("ST", "?" + std::string(static_cast<size_t>(len > 0 ? len - 1 : 0), '0'));
  if (auto p = period_argument(); p && w.ok()) w += a->put_str("BMR", *p);
  if (w.ok()) w += a->commit();
  w += a->unlock();
  if (!w.ok()) return refuse(StartRefusal::kStationLockFailed, "1.Mam problemy z wejsciem");

  if (starts_with(WWW, "CD")) INDEKSOWAC = false;
  if (starts_with(WWW, "3")) INDEKSOWAC = true;
  STACJA = 1;
  return 1;
}

// The position a new workstation takes: the first "0", else the first
// blank; 0 when none is free.
int free_position(const std::string& st) {
  if (auto p = st.find('0'); p != std::string::npos) return static_cast<int>(p) + 1;
  if (auto p = st.find(' '); p != std::string::npos) return static_cast<int>(p) + 1;
  return 0;
}

int other_workstation() {
  USE_CLOSE();
  if (!NET_USE("firma", "firma", false, 1)) {
    if (!NET_USE_ZAJETY()) {
      // A damaged company table: its name and what is wrong, not a wait.
      PLIK_NIEDOSTEPNY("firma");
      IN_NET_ODMOWA = StartRefusal::kCompanyUnavailable;
      return 0;
    }
    return refuse(StartRefusal::kCompanyUnavailable, "2.Mam problemy z wejsciem");
  }
  xbase::WorkArea* a = AREA();
  if (!a->go_top().ok() || a->eof()) {
    return refuse(StartRefusal::kCompanyUnavailable, "2.Mam problemy z wejsciem");
  }
  if (!a->has("ST")) return refuse(StartRefusal::kOldCompanyTable, "Prosze wyjsc z programow ..");
  con().say(21, 30, taken_stations(a->str("ST")) + " - PRACUJE");
  if (free_position(a->str("ST")) == 0) {
    return refuse(StartRefusal::kAllStationsTaken, "Wszystkie stacje zajete");
  }
  if (!REC_LOCK(20)) return refuse(StartRefusal::kStationLockFailed, "1.Mam problemy z wejsciem");
  // Chosen again under the lock: another workstation may have taken the
  // position seen before it.
  std::string st = a->str("ST");
  const int pos = free_position(st);
  if (pos == 0) {
    (void)a->unlock();  // nothing was written: only the lock goes
    return refuse(StartRefusal::kAllStationsTaken, "Wszystkie stacje zajete");
  }
  st[static_cast<size_t>(pos - 1)] = '?';
  bool ok = a->put_str("ST", st).ok();
  if (auto p = period_argument(); ok && p) ok = a->put_str("BMR", *p).ok();
  ok = a->commit().ok() && ok;
  ok = a->unlock().ok() && ok;
  if (!ok) return refuse(StartRefusal::kStationLockFailed, "1.Mam problemy z wejsciem");
  if (starts_with(WWW, "CD")) INDEKSOWAC = false;
  STACJA = pos;
  return pos;
}

int in_net(bool with_flag) {
  IN_NET_ODMOWA = StartRefusal::kNone;
  PIERWSZE_WEJSCIE = false;
  INDEKSOWAC = false;
  if (FILE_X("VATJEDEN.TXT") && !single_instance()) {
    return refuse(StartRefusal::kAlreadyRunning, "Program juz otwarty na pasku");
  }
  SELECT(kSlotFirma);
  USE_CLOSE();
  if (!FILE_X("FIRMA.DBF")) (void)TWORZ_FIRMA();  // the open below refuses the start
  SELECT(kSlotFirma);
  if (NET_USE("firma", "firma", true, 1)) return first_workstation(with_flag);
  return other_workstation();
}

}  // namespace

int exit_code(StartRefusal refusal) {
  switch (refusal) {
    case StartRefusal::kNone:
      return 0;
    case StartRefusal::kAlreadyRunning:
      return 10;
    case StartRefusal::kCompanyUnavailable:
      return 11;
    case StartRefusal::kStationLockFailed:
      return 12;
    case StartRefusal::kAllStationsTaken:
      return 13;
    case StartRefusal::kOldCompanyTable:
      return 14;
  }
  return 1;
}

std::string taken_stations(const std::string& st) {
  std::string out;
  for (char c : st) {
    if (c == '0' || c == ' ') continue;
    out += c == kOperatorZeroGlyph ? '0' : c;
  }
  return out;
}

int IN_NET() {
  return in_net(false);
}
int IN_NET(int flag) {
  (void)flag;  // only its presence counts
  return in_net(true);
}

bool OUT_NET() {
  const int previous = SELECT();
  // A slot that cannot be released stays marked taken: the next start
  // reports it and rebuilds.
  bool released = true;
  if (xbase::WorkArea* a = AREA(kSlotFirma)) {
    SELECT(kSlotFirma);
    if (!shown_if_failed("Blad odczytu firma.dbf", a->go_top())) {
      released = false;
    } else if (!a->eof() && a->has("ST")) {
      if (REC_LOCK(20)) {
        std::string st = a->str("ST");
        Writes w;
        if (STACJA >= 1 && STACJA <= static_cast<int>(st.size())) {
          st[static_cast<size_t>(STACJA - 1)] = '0';
          w += a->put_str("ST", st);
        }
        if (w.ok()) w += a->commit();
        w += a->unlock();
        released = w.report("Blad zapisu firma.dbf");
      } else {
        _OKNO_("Plik firma.dbf niedostepny", 3);
        released = false;
      }
    }
  }
  SELECT(previous);
  if (parameter_copy_writer()) parameter_copy_writer()();
  return released;
}

void set_parameter_copy_writer(std::function<void()> writer) {
  parameter_copy_writer() = std::move(writer);
}

bool TWORZ_FIRMA() {
  return TWORZ(spec_string(layout("firma", markers()), "firma"), true, STACJA);
}

}  // namespace velt::store
