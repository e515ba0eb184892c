#include "rights/approval.h"

#include <sodium.h>

#include <map>

#include "core/password.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "ui/dialogs.h"

namespace velt::rights {
namespace {

using Wpisy = std::map<std::string, std::string>;

std::function<std::time_t()>& zegar() {
  static std::function<std::time_t()> clock;
  return clock;
}

std::string nazwa(Haslo kind) {
  switch (kind) {
    case Haslo::kNadzor: return "NADZOR";
    case Haslo::kAwaria: return "AWARIA";
    case Haslo::kOchrona: return "OCHRONA";
    case Haslo::kSerwis: return "SERWIS";
  }
  return "AWARIA";
}

Wpisy read_entries() {
  Wpisy out;
  const auto path = sys::find_any_case(kHaslaFile);
  if (!path) return out;
  auto text = sys::read_file(*path);
  if (!text) return out;
  for (std::string_view line : LINIE(*text)) {
    if (const size_t eq = line.find('='); eq != std::string::npos && eq > 0)
      out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return out;
}

// Re-reads the file under its lock, applies `change` and writes it anew.
bool zmien(const std::function<void(Wpisy&)>& change) {
  auto lock = sys::FileLock::acquire(sys::resolve(kHaslaLock), 10000);
  if (!lock) return false;
  Wpisy w = read_entries();
  change(w);
  std::string text;
  for (const auto& [k, v] : w) text += k + "=" + v + "\r\n";
  const auto path = sys::find_any_case(kHaslaFile).value_or(sys::resolve(kHaslaFile));
  return sys::write_file_atomic(path, text).ok();
}

std::string code_key(std::string_view nr) {
  return "KOD_" + std::string(nr);
}

// A code of kKodDlugosc characters without the look-alikes O/0 and I/1.
std::string random_code() {
  static constexpr std::string_view kZnaki = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  if (sodium_init() < 0) return code;
  for (int i = 0; i < kKodDlugosc; ++i)
    code += kZnaki[randombytes_uniform(static_cast<uint32_t>(kZnaki.size()))];
  return code;
}

}  // namespace

std::time_t clock_now() {
  return zegar() ? zegar()() : std::time(nullptr);
}
void set_clock(std::function<std::time_t()> clock) {
  zegar() = std::move(clock);
}

bool JEST_HASLO_ZATWIERDZEN(Haslo kind) {
  return !read_entries()[nazwa(kind)].empty();
}

bool USTAW_HASLO_ZATWIERDZEN(Haslo kind, std::string_view password) {
  if (M_NR != "0" || ALLTRIM(password).empty()) return false;
  auto hash = dialog_password_hash(password);
  if (!hash) return false;
  if (!zmien([&](Wpisy& w) { w[nazwa(kind)] = *hash; })) return false;
  const std::string what = "zmiana hasla " + nazwa(kind);
  LOG_INCYDENT(what, "USTAW_HASLO_ZATWIERDZEN", __LINE__);
  (void)LOG_OPERATORA(UPPER(what));  // a log line not written is said there
  return true;
}

std::string NOWE_HASLO_TEKST(Haslo kind) {
  switch (kind) {
    case Haslo::kNadzor: return "Nowe hasło nadzoru:"_cp;
    case Haslo::kAwaria: return "Nowe hasło awaryjne:"_cp;
    case Haslo::kOchrona: return "Nowe hasło ochrony danych:"_cp;
    case Haslo::kSerwis: return "Nowe hasło serwisowe:"_cp;
  }
  return "Nowe hasło:"_cp;
}

bool ZATWIERDZ_HASLEM(Haslo kind, std::string_view prompt) {
  if (!ZALOGOWANY()) return false;
  const std::string hash = read_entries()[nazwa(kind)];
  if (!hash.empty()) return HASLO(hash, prompt);
  // None yet: the administrator sets it here.
  if (M_HASLOA.empty()) {
    _OKNO_("Brak hasła administratora"_cp, 3);
    return false;
  }
  _OKNO_("Hasło ustala administrator (nr 0)"_cp, 3);
  if (!HASLO(M_HASLOA, "Hasło administratora:"_cp)) return false;
  const std::string first =
      HASLO_CZYTAJ(NOWE_HASLO_TEKST(kind));
  if (ALLTRIM(first).empty() || console::con().last_key() == 27) {
    _OKNO_("Nie zmieniam hasła"_cp, 2);
    return false;
  }
  const std::string second = HASLO_CZYTAJ("Powtorz jeszcze raz"_cp);
  if (second != first) {
    _OKNO_("Nie zmieniam hasła"_cp, 2);
    return false;
  }
  const std::string nr = M_NR;
  M_NR = "0";  // the administrator has confirmed himself
  const bool ok = USTAW_HASLO_ZATWIERDZEN(kind, first);
  M_NR = nr;
  if (ok) _OKNO_("Hasło zostało zmienione"_cp, 2);
  return ok;
}

bool ZGODA_ADMINISTRATORA(std::string_view prompt) {
  std::string hash;
  if (auto path = sys::find_any_case("prawa.dbf")) {
    auto a = xbase::WorkArea::open(path->string(), "prawa_z", {.read_only = true});
    if (a && (*a)->has("HASLO_H") && (*a)->go_top().ok() && !(*a)->eof())
      hash = ALLTRIM((*a)->str("HASLO_H"));
  }
  if (hash.empty()) hash = read_entries()[nazwa(Haslo::kAwaria)];
  if (hash.empty()) {
    _OKNO_("Brak hasła administratora"_cp, 3);
    return false;
  }
  return HASLO(hash, prompt);
}

bool ZATWIERDZ_SZEFA(std::string_view prompt) {
  if (!ZALOGOWANY()) return false;
  if (M_HASLOA.empty()) {
    _OKNO_("Brak hasła administratora"_cp, 3);
    return false;
  }
  if (L_HASLOA == M_HASLOA) return true;
  if (!HASLO(M_HASLOA, prompt)) return false;
  L_HASLOA = M_HASLOA;
  return true;
}

std::optional<std::string> WYDAJ_KOD(std::string_view nr, std::string_view nazwisko) {
  if (!ADMINISTRATOR() || nr == M_NR) return std::nullopt;
  const std::string code = random_code();
  if (code.empty()) return std::nullopt;
  auto hash = dialog_password_hash(code);
  if (!hash) return std::nullopt;
  const std::string value = *hash + " " + std::to_string(clock_now() + kKodWaznySekund);
  if (!zmien([&](Wpisy& w) { w[code_key(nr)] = value; })) return std::nullopt;
  const std::string what = "kod jednorazowy wydany dla " + std::string(nr) + " " + TRIM(nazwisko);
  LOG_INCYDENT(what, "WYDAJ_KOD", __LINE__);
  (void)LOG_OPERATORA(UPPER(what));  // a log line not written is said there
  return code;
}

bool JEST_KOD(std::string_view nr) {
  const std::string v = read_entries()[code_key(nr)];
  const size_t sp = v.rfind(' ');
  if (sp == std::string::npos) return false;
  try {
    return std::stoll(v.substr(sp + 1)) > clock_now();
  } catch (...) {
    return false;
  }
}

bool UZYJ_KOD(std::string_view nr, std::string_view nazwisko, std::string_view typed) {
  bool matched = false, expired = false;
  const bool written = zmien([&](Wpisy& w) {
    auto it = w.find(code_key(nr));
    if (it == w.end()) return;
    const size_t sp = it->second.rfind(' ');
    if (sp == std::string::npos) return;
    long long until = 0;
    try {
      until = std::stoll(it->second.substr(sp + 1));
    } catch (...) {
      until = 0;
    }
    if (!verify_password(PADR(UPPER(typed), 10), it->second.substr(0, sp))) return;
    matched = true;
    expired = until <= clock_now();
    w.erase(it);  // used, or expired: gone either way
  });
  if (!matched) return false;
  const std::string who = std::string(nr) + " " + TRIM(nazwisko);
  const std::string what =
      (expired ? "kod jednorazowy wygasly odrzucony dla " : "kod jednorazowy uzyty przez ") + who;
  LOG_INCYDENT(what, "UZYJ_KOD", __LINE__);
  (void)LOG_OPERATORA(UPPER(what));  // a log line not written is said there
  return written && !expired;
}

}  // namespace velt::rights
