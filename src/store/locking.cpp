#include "store/locking.h"

#include <functional>

#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/sys/names.h"
#include "core/date.h"
#include "core/period.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "store/czas.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::store {
namespace {

using console::con;

std::uint64_t g_attempts = 0;
std::string g_net_use_error;
std::string g_net_use_reason;
bool g_net_use_in_use = false;

enum class Try { kDone, kBusy, kError };

// One attempt, then further ones: with `first_wait` false each further
// attempt is followed by its half-second wait (record locks, appends), with
// true each is preceded by it (file locks). Bounded by seconds x 2 further
// attempts; 0 seconds goes on until done or Esc.
bool retry_half_seconds(int seconds, bool first_wait, const std::function<Try()>& attempt) {
  auto once = [&] {
    ++g_attempts;
    return attempt();
  };
  Try t = once();
  if (t != Try::kBusy) return t == Try::kDone;
  const bool forever = seconds <= 0;
  long left = forever ? 0 : static_cast<long>(seconds) * 2;
  while (forever || left-- > 0) {
    if (first_wait) {
      if (con().wait(0.5) == console::kKeyEsc && forever) return false;
    }
    t = once();
    if (t != Try::kBusy) return t == Try::kDone;
    if (!first_wait) {
      if (con().wait(0.5) == console::kKeyEsc && forever) return false;
    }
  }
  return false;
}

Try from_result(const Result<bool>& r) {
  if (!r) return Try::kError;
  return *r ? Try::kDone : Try::kBusy;
}

}  // namespace

bool NET_USE(std::string_view file, std::string_view alias, bool exclusive, int retries) {
  auto& c = con();
  const console::ScreenRegion saved = c.save(15, 30, 20, 72);
  const std::string name = UPPER(ALLTRIM(file));
  if (exclusive && name.rfind("ROB\\", 0) != 0 && name.rfind("STRUKT", 0) != 0) {
    _OKNO_("Otwieram plik " + std::string(file) + ".dbf", "stays");
  }
  const std::string path = sys::resolve(file).string();
  const int slot = ws().selected();
  const bool forever = retries <= 0;
  int left = retries;
  bool ok = false;
  g_net_use_error.clear();
  g_net_use_in_use = false;
  while (true) {
    ++g_attempts;
    auto r = ws().use(slot, path, std::string(alias), {.exclusive = exclusive});
    if (r) {
      ok = true;
      g_net_use_error.clear();
      break;
    }
    g_net_use_error = r.error().message();
    g_net_use_reason = r.error().reason;
    g_net_use_in_use = xbase::is_in_use(r.error());
    if (!g_net_use_in_use) break;  // waiting would not help
    const int key = c.wait(1.0);
    if (forever) {
      if (key == console::kKeyEsc) break;
      continue;
    }
    if (--left <= 0) break;
  }
  ws().select(slot);
  c.restore(saved);
  return ok;
}

const std::string& NET_USE_BLAD() {
  return g_net_use_error;
}

bool NET_USE_ZAJETY() {
  return g_net_use_in_use || g_net_use_error.empty();
}

std::string NAZWA_W_DANYCH(std::string_view file) {
  const sys::fs::path p(file);
  if (p.is_absolute()) {
    std::error_code ec;
    const sys::fs::path rel = p.lexically_relative(sys::data_dir());
    if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    return p.filename().string();
  }
  return sys::normalize_name(file);
}

std::string OPIS_USZKODZENIA(std::string_view reason) {
  auto has = [reason](std::string_view what) { return reason.find(what) != std::string::npos; };
  if (has("not found")) return "brak pliku";
  // A table another workstation holds or keeps locked is busy, not damaged.
  if (has("by another workstation")) return "niedostepny";
  if (has("records beyond")) return "rekordy poza licznikiem";
  if (has("shorter") || has("too short") || has("truncated")) return "plik obciety";
  if (has("not a dBASE") || has("not an index")) return "obcy format pliku";
  return "plik uszkodzony";
}

void PLIK_USZKODZONY(std::string_view file, std::string_view cause) {
  _OKNO_(OPIS_USZKODZONEGO(file, cause), 5);
}

std::string OPIS_USZKODZONEGO(std::string_view file, std::string_view cause) {
  const std::string shown = NAZWA_W_DANYCH(file);
  // The incident log keeps the whole cause; the window gets one short line.
  const std::string period = !HH.empty() ? HH : Period::of(Date::today()).text();
  const std::string hhmm = TIME().substr(0, 5);
  // A log that cannot be written must not hide the message below.
  (void)append_incident(  // the message below names the file anyway
      period, incident_line(Date::today(), hhmm, "", "stacja " + STR2(STACJA),
                            "plik " + shown + ": " + std::string(cause), "NET_USE", __LINE__));
  std::string line = shown + ": " + OPIS_USZKODZENIA(cause);
  if (line.size() > kOknoSzerokosc) line = shown;
  if (line.size() > kOknoSzerokosc) line = "..." + line.substr(line.size() - kOknoSzerokosc + 3);
  return line;
}

void PLIK_NIEDOSTEPNY(std::string_view file) {
  if (NET_USE_ZAJETY()) {
    _OKNO_("Plik " + std::string(file) + " niedostepny", 3);
    return;
  }
  std::string name = sys::normalize_name(file);
  if (!name.ends_with(".dbf")) name += ".dbf";
  PLIK_USZKODZONY(name, g_net_use_reason);
}

namespace {

// A record lock just taken stands unless the guard refuses it.
bool strzezony(xbase::WorkArea* a) {
  if (STRAZ_REKORDU == nullptr) return true;
  const std::string odmowa = STRAZ_REKORDU(*a, a->recno());
  if (odmowa.empty()) return true;
  (void)a->unlock();  // nothing was written under the lock: the unlock only releases
  _OKNO_(odmowa, 3);
  return false;
}

}  // namespace

bool REC_LOCK(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr || a->eof()) return false;
  return retry_half_seconds(seconds, false, [a] { return from_result(a->try_lock_record()); }) &&
         strzezony(a);
}

bool REC_LOCK_TEZ(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr || a->eof()) return false;
  return retry_half_seconds(seconds, false,
                            [a] { return from_result(a->try_lock_record_also()); }) &&
         strzezony(a);
}

bool FIL_LOCK(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return false;
  return retry_half_seconds(seconds, true, [a] { return from_result(a->try_lock_file()); });
}

bool ADD_REC(int seconds) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return false;
  return retry_half_seconds(seconds, false, [a] { return from_result(a->try_append_blank()); });
}

bool ADD_REC(int seconds, const xbase::Record& values) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return false;
  return retry_half_seconds(seconds, false,
                            [a, &values] { return from_result(a->try_append(values)); });
}

bool ADD_RECS(int seconds, const std::vector<xbase::Record>& values) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return false;
  return retry_half_seconds(seconds, false,
                            [a, &values] { return from_result(a->try_append_all(values)); });
}

Dopisanie ADD_REC_UNIKALNY(int seconds, const std::function<bool()>& key_taken,
                           const std::function<bool(xbase::Record&)>& fill) {
  xbase::WorkArea* a = AREA();
  if (a == nullptr) return Dopisanie::kNieDopisano;
  const int slot = SELECT();
  if (!FIL_LOCK(seconds)) return Dopisanie::kNieDopisano;
  // The lookup may move the record pointer and select other slots.
  const bool taken = key_taken();
  SELECT(slot);
  // Nothing was appended on these paths: only the table lock goes.
  if (taken) {
    (void)a->unlock();  // nothing was appended: only the table lock goes
    return Dopisanie::kKluczZajety;
  }
  Result<bool> added = false;
  if (fill) {
    xbase::Record r = a->blank_record();
    if (!fill(r)) {
      (void)a->unlock();  // nothing was appended: only the table lock goes
      return Dopisanie::kNieDopisano;
    }
    added = a->try_append(r);
  } else {
    added = a->try_append_blank();
  }
  if (!added || !*added) {
    (void)a->unlock();  // nothing was appended: only the table lock goes
    return Dopisanie::kNieDopisano;
  }
  return Dopisanie::kDodano;
}

std::uint64_t lock_attempts() {
  return g_attempts;
}

}  // namespace velt::store
