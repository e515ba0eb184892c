// Tax numbers: the check digit, the look-up program and the tax number menu.
#include "registers/nip.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <tuple>

#include "core/keys.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/process.h"
#include "registers/contractors.h"
#include "registers/contractors_internal.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::registers {

using detail::pole;

namespace {

bool cyfra(char c) {
  return c >= '0' && c <= '9';
}
bool litera(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string NIP_CYFRY(std::string_view text) {
  std::string out;
  for (char c : text)
    if (cyfra(c)) out += c;
  return out;
}

bool PREFIKS_NIP_POPRAWNY(std::string_view prefix) {
  const std::string p = ALLTRIM(prefix);
  return std::all_of(p.begin(), p.end(), litera);
}

bool ZLY_NIP(std::string_view text, bool quiet) {
  std::string t = ALLTRIM(text);
  if (t.rfind("PL", 0) == 0) t = ALLTRIM(t.substr(2));
  if (t.empty() || t[0] < '1' || t[0] > '9') return false;  // foreign or empty
  const std::string d = NIP_CYFRY(t);
  if (d.empty() || d[0] == '0') return false;
  if (d.size() == 11 && FILE_X("PESEL.TXT")) return false;
  if (d.size() != 10) return true;
  static constexpr int kWagi[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  int suma = 0;
  for (int i = 0; i < 9; ++i) suma += kWagi[i] * (d[i] - '0');
  const int reszta = suma % 11;
  if (reszta != 10 && reszta == d[9] - '0') return false;
  if (quiet) return true;
  _OKNO_("ZŁY NIP"_cp, 3);
  return false;
}

// ---- The look-up program ----

std::string VATLIB_PROGRAM() {
  if (const char* env = std::getenv("VELT_VATLIB"); env != nullptr && *env != '\0') return env;
  return (sys::data_dir() / "vatlib").string();
}

bool JEST_VATLIB() {
  const std::string p = VATLIB_PROGRAM();
  return sys::file_exists(p) && ::access(p.c_str(), X_OK) == 0;
}

std::string VATLIB_WYNIK() {
  return "NIP" + STR2(store::STACJA) + ".TXT";
}

std::optional<std::string> VATLIB_NIP(std::string_view prefix, std::string_view number) {
  const std::string kraj = UPPER(ALLTRIM(prefix));
  std::string n = UPPER(ALLTRIM(number));
  if (kraj.empty() || kraj == "PL") {
    if (n.rfind("PL", 0) == 0) n = n.substr(2);
    std::string d;
    for (char c : n) {
      if (cyfra(c)) {
        d += c;
      } else if (c != '-' && c != ' ') {
        return std::nullopt;
      }
    }
    if (d.size() == 10 || (d.size() == 11 && FILE_X("PESEL.TXT"))) return d;
    return std::nullopt;
  }
  if (kraj.size() != 2 || !litera(kraj[0]) || !litera(kraj[1])) return std::nullopt;
  if (n.rfind(kraj, 0) == 0) n = n.substr(2);
  std::string z;
  for (char c : n) {
    if (cyfra(c) || litera(c)) {
      z += c;
    } else if (c != '-' && c != ' ') {
      return std::nullopt;
    }
  }
  if (z.size() < 2 || z.size() > 12) return std::nullopt;
  return kraj + z;
}

std::optional<VatlibWynik> VATLIB(std::string_view mode, std::string_view nip_arg,
                                  std::string_view account) {
  if (nip_arg.empty() || !JEST_VATLIB()) return std::nullopt;
  for (char c : nip_arg)
    if (!cyfra(c) && !litera(c)) return std::nullopt;
  const sys::fs::path wynik = sys::resolve(VATLIB_WYNIK());
  // An answer of an earlier query must not pass for this one's.
  if (!sys::remove_file(wynik).ok() && sys::file_exists(wynik)) return std::nullopt;
  std::vector<std::string> argv = {VATLIB_PROGRAM(), std::string(mode), std::string(nip_arg),
                                   wynik.string()};
  if (mode == "NIP") {
    std::string konto;
    for (char c : account)
      if (cyfra(c) || litera(c)) konto += c;
    argv.push_back(konto);
  }
  auto rc = sys::run_program(
      argv, {.timeout = std::chrono::milliseconds(120'000), .cwd = sys::data_dir()});
  if (!rc) return std::nullopt;
  auto text = sys::read_file(wynik);
  if (!text) return std::nullopt;
  VatlibWynik w;
  std::string line;
  for (char c : *text) {
    if (c == '\n') {
      w.linie.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) w.linie.push_back(line);
  w.linie.resize(7);
  return w;
}

// ---- The tax number menu ----

namespace {

struct Karta {
  char kto;
  std::string odb, nodb, modb, uodb, kraj, regon, cyfry;
  double saldo;
  std::uint32_t recno;
};

// Cards of the four settlement registers with their register letters.
std::vector<Karta> karty_czterech() {
  std::vector<Karta> out;
  const int sel = store::SELECT();
  for (int n = 1; n <= 4; ++n) {
    const Rejestr& r = REJESTR(n);
    xbase::WorkArea* a = detail::rejestr_area(r);
    if (a == nullptr) continue;
    const std::uint32_t was = a->recno();
    store::RecordWalk walk(*a);
    for (walk.top(); walk.more(); walk.next()) {
      out.push_back({r.kto, pole(*a, "ODB"), pole(*a, "NODB"), pole(*a, "MODB"), pole(*a, "UODB"),
                     pole(*a, "NIP_KRAJ"), pole(*a, "REGON"), NIP_CYFRY(pole(*a, "REGON")),
                     SALDO(*a), a->recno()});
    }
    // Shown; the list holds the cards read so far.
    (void)walk.report("Blad odczytu " + UPPER(a->alias()));  // shown; the list holds the cards read
    (void)a->go_to(was);  // the next move meets a failure again and names it
  }
  store::SELECT(sel);
  return out;
}

std::string kolumna_odpf(char kto) {
  std::string s(4, ' ');
  const std::string_view litery = "ODPF";
  const auto i = litery.find(kto);
  if (i != std::string_view::npos) s[i] = kto;
  return s;
}

}  // namespace

bool DRUK_NIP_SZUKAJ(std::string_view digits) {
  detail::Wydruk w;
  w.linia("Szukanie NIPu " + std::string(digits));
  w.linia(std::string(80, '-'));
  bool jest = false;
  for (const Karta& k : karty_czterech()) {
    if (k.cyfry.empty() || k.cyfry != digits) continue;
    jest = true;
    w.linia(std::string(1, k.kto) + " " + PADR(k.odb, 8) + " " + PADR(k.nodb, 50) + " " +
            ALLTRIM(k.kraj) + ALLTRIM(k.regon));
  }
  if (!jest) return false;
  return w.zapisz();
}

bool DRUK_NIP_POWTORKI() {
  std::vector<Karta> karty;
  for (Karta& k : karty_czterech())
    if (k.cyfry.size() >= 8) karty.push_back(std::move(k));
  std::stable_sort(karty.begin(), karty.end(), [](const Karta& a, const Karta& b) {
    return std::tie(a.cyfry, a.kto, a.recno) < std::tie(b.cyfry, b.kto, b.recno);
  });
  detail::Wydruk w;
  w.linia("POWTORKI NIPu posortowane wg. pola NIP");
  w.linia(
      "NIP           ODPF KOD odb  | NAZWA                                               "
      "Saldo Wn |  Saldo Ma");
  w.linia(std::string(110, '-'));
  for (size_t i = 0; i < karty.size();) {
    size_t j = i;
    while (j < karty.size() && karty[j].cyfry == karty[i].cyfry) ++j;
    if (j - i >= 2) {
      for (size_t k = i; k < j; ++k) {
        const auto [wn, ma] = SALDO_WN_MA(karty[k].saldo);
        w.linia(PADR(karty[k].cyfry, 14) + kolumna_odpf(karty[k].kto) + " " +
                PADR(karty[k].odb, 8) + " | " + PADR(karty[k].nodb, 50) + wn + " |" + ma);
      }
      w.linia(std::string(110, '-'));
    }
    i = j;
  }
  w.linia("O - odbiorcy, D - dostawcy, P - pracownicy, F - pozostali");
  return w.zapisz();
}

bool DRUK_NIP_NIEPOPRAWNE() {
  detail::Wydruk w;
  w.linia("Niepoprawny NIP");
  w.linia(std::string(80, '-'));
  for (const Karta& k : karty_czterech()) {
    if (!ZLY_NIP(ALLTRIM(k.kraj) + ALLTRIM(k.regon), true)) continue;
    const std::string opis =
        ALLTRIM(k.odb) + ", " + ALLTRIM(k.nodb) + ", " + ALLTRIM(k.modb) + ", " + ALLTRIM(k.uodb);
    w.linia(std::string(1, k.kto) + " " + PADR(opis, 60) + " " + k.kraj + " " + ALLTRIM(k.regon));
  }
  return w.zapisz();
}

void MENU_NIP(std::string_view nip) {
  auto& c = console::con();
  const auto under = c.save(9, 20, 14, 60);
  c.box(9, 20, 13, 59, console::kFrameSingle);
  ui::PromptMenu m;
  m.add(10, 21, "1. Szukanie klientow o podanym NIPie");
  m.add(11, 21, "2. Szukanie powtorzonych NIPow      ");
  m.add(12, 21, "3. Sprawdzenie poprawności NIPow    "_cp);
  int wybor = 1;
  const int n = m.run(wybor);
  c.restore(under);
  bool druk = false;
  if (n == 1) {
    std::string numer = PADR(nip, 13);
    const auto pod = c.save(15, 20, 17, 60);
    c.box(15, 20, 17, 59, console::kFrameSingle);
    c.say(16, 22, "Podaj NIP:");
    ui::Form f;
    f.text(16, 33, numer);
    const bool ok = f.read();
    c.restore(pod);
    const std::string d = NIP_CYFRY(numer);
    if (!ok || d.size() < 10) return;
    druk = DRUK_NIP_SZUKAJ(d);
    if (!druk) _OKNO_("Nie znalazlem NIPu " + ALLTRIM(numer), 3);
  } else if (n == 2) {
    druk = DRUK_NIP_POWTORKI();
  } else if (n == 3) {
    druk = DRUK_NIP_NIEPOPRAWNE();
  }
  if (druk) detail::pokaz_wydruk();
}

}  // namespace velt::registers
