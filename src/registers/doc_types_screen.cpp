// The dictionary screen DBU_RD and the type picker HLP_RD over "slow"
// (slot 9) of the current period.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/damage.h"
#include "registers/doc_types.h"
#include "registers/doc_types_internal.h"
#include "registers/numbering.h"
#include "registers/unique_key.h"
#include "rights/approval.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/calculator.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/norton.h"
#include "ui/table_cursor.h"

namespace velt {

using registers::breaks_browser;
using registers::KeySave;
using registers::pozycja_przegladu;
using registers::save_with_unique_key;
using console::con;
using store::AREA;
using xbase::WorkArea;

namespace {

constexpr std::string_view kKolory = "W/N,N/W,,,W+/N";
constexpr int kPole = 17;  // column of the fields after their labels

// Text fields of a type and their widths in a table that lacks them.
constexpr std::array<std::pair<std::string_view, int>, 29> kPolaTekstowe = {{
    {"RD", 3},       {"OPIS", 100},   {"R_P", 1},       {"S_Z", 1},      {"CUV", 1},
    {"KTO", 1},      {"MAG", 1},      {"NB", 1},        {"UZGODNIC", 1}, {"WN", 16},
    {"MA", 16},      {"N_WN", 16},    {"N_MA", 16},     {"V_WN", 16},    {"V_MA", 16},
    {"N_RR_WN", 16}, {"N_RR_MA", 16}, {"KOMU", 8},      {"BANK", 8},     {"GRUPA", 8},
    {"GR_RD", 10},   {"JPK_N", 3},    {"JPK_V", 3},     {"JPK_N2", 3},   {"JPK_V2", 3},
    {"TYP_DOK", 6},  {"KSEF_TN", 1},  {"CDN_OPIS", 50}, {"CDN_RT", 50},
}};

// The working copy of one type.
struct Typ {
  std::map<std::string, std::string, std::less<>> t;
  double nrd = 0;
  double poziom = 0;
  std::array<std::string, kPozycjeJpkXX> xx;
  std::string cdn_rv = " ";

  std::string& operator[](std::string_view name) { return t.find(name)->second; }
  std::string get(std::string_view name) const { return t.find(name)->second; }
  std::string s_z() const { return get("S_Z"); }
  bool sprzedaz() const { return s_z() == "S"; }
  bool magazynowy() const { return s_z() == "D" || s_z() == "X" || s_z() == "Y"; }
};

int szerokosc(const WorkArea& a, std::string_view name, int domyslna) {
  const int i = a.structure().index_of(name);
  return i < 0 ? domyslna : a.structure().field(i).len;
}

// The description at its field's full width, edited in a scrolling field.
void opis_na_szerokosc(Typ& t, const WorkArea& a) {
  t["OPIS"] = PADR(t["OPIS"], szerokosc(a, "OPIS", 100));
}

Typ pusty_typ(const WorkArea& a) {
  Typ t;
  for (const auto& [name, w] : kPolaTekstowe)
    t.t[std::string(name)] = std::string(szerokosc(a, name, w), ' ');
  t["MAG"] = "1";
  t["NB"] = "N";
  for (auto& x : t.xx) x = " ";
  opis_na_szerokosc(t, a);
  return t;
}

bool jest_sd(std::string_view rd) {
  return PADR(rd, 3) == PADR(J_SD, 3);
}

Typ czytaj_typ(const WorkArea& a) {
  Typ t = pusty_typ(a);
  if (a.eof()) return t;
  for (auto& [name, value] : t.t) {
    if (a.has(name)) value = PADR(a.str(name), static_cast<int>(value.size()));
  }
  t.nrd = a.num("NRD");
  t.poziom = a.num("POZIOM");
  const std::string xx = PADR(a.str("JPK_XX"), kPozycjeJpkXX);
  for (int i = 0; i < kPozycjeJpkXX; ++i) t.xx[i] = xx.substr(i, 1);
  if (a.has("CDN_RV")) t.cdn_rv = PADR(a.str("CDN_RV"), 1);
  // A sale type shows a blank net/gross as net, except the retail type.
  if (t.sprzedaz() && ALLTRIM(t["NB"]).empty() && !jest_sd(t["RD"])) t["NB"] = "N";
  opis_na_szerokosc(t, a);
  return t;
}

Period okres_biezacy() {
  if (auto p = Period::parse(store::HH)) return *p;
  const Date d = Date::today();
  return Period::of(d);
}

// ---- Drawing and the forms ----

enum class Panel { kCeny, kJpk, kZnaczniki };

struct Ekran {
  bool jpk = false;        // JPK mode
  bool znaczniki = false;  // the marking panel is on (Tab)
  bool cdn = false;        // the CDN panel is on (F10)
  WorkArea* slow = nullptr;
};

void etykieta(int row, int col, std::string_view text) {
  con().say(row, col, text);
}

// The labels of the sale fields of row 8, blank for other kinds.
void etykiety_sprzedazy(const Typ& t) {
  con().clear(8, 0, 8, 52);
  if (!t.sprzedaz()) return;
  etykieta(8, 0, "Kod opiekuna   :");
  etykieta(8, 26, "Nr bankow np.12345");
}

// Rows 2-8: description, stock effect, VAT character and, unless the JPK or
// marking panel is on, the price panel.
void pierwszy(ui::Form& f, Typ& t, const Ekran& e) {
  auto& c = con();
  c.clear(1, 0, 12, 79);
  etykieta(2, 0, "Opis           :");
  f.text(2, kPole, t["OPIS"], "@!S63");
  etykieta(3, 0, "Co robic       ?");
  f.text(3, kPole, t["R_P"], "!").valid([&t] {
    return ALLTRIM(t["R_P"]).size() == 1 &&
           std::string_view("RPMK").find(t["R_P"]) != std::string_view::npos;
  });
  etykieta(3, 19, "R-rozchod,P-przyjecie,M-przesuniecie,K-korekte");
  if (e.slow->has("GR_RD")) {
    etykieta(3, 65, ",Gr_rd");
    f.text(3, 71, t["GR_RD"], "@!S8");
  }
  etykieta(4, 0, "Co z VATem itp.?");
  f.text(4, kPole, t["S_Z"], "!").valid([&t, &f, &e] {
    const bool ok = ALLTRIM(t["S_Z"]).size() == 1 &&
                    std::string_view("SZDXY").find(t["S_Z"]) != std::string_view::npos;
    // The sale fields of row 8 come and go with the kind of document.
    if (ok && !e.jpk && !e.znaczniki) {
      etykiety_sprzedazy(t);
      f.display();
    }
    return ok;
  });
  etykieta(4, 19, "S-dowod sprzedazy, Z-zakupu, D-magazynowy, X/Y-kombinowany   ");
  if (e.jpk || e.znaczniki) return;

  etykieta(5, 0, "Jakie ceny     ?");
  f.text(5, kPole, t["CUV"], "!").valid([&t] {
    return ALLTRIM(t["CUV"]).size() == 1 &&
           std::string_view("CUV").find(t["CUV"]) != std::string_view::npos;
  });
  etykieta(5, 19, "C-operacje w cenach zakupu, U-ceny zbytu z\x19 %, V-zbyt z\x18 % ");
  etykieta(6, 0, "Z kim kojarzyc ?");
  f.text(6, kPole, t["KTO"], "!").valid([&t] {
    return ALLTRIM(t["KTO"]).size() == 1 &&
           std::string_view("ODPF").find(t["KTO"]) != std::string_view::npos;
  });
  etykieta(6, 19, "O-operacje z odbiorcami,D-dostawcami,P-pracownikami,F-reszta ");
  etykieta(7, 0, "Proponowany mag:");
  f.text(7, kPole, t["MAG"], "!").valid([&t] { return t["MAG"] != " " && t["MAG"] != "0"; });
  int col = 18;
  if (e.slow->has("POZIOM")) {
    etykieta(7, col, ", poziom cen:");
    f.number(7, col + 13, t.poziom, "9");
    col += 15;
  }
  etykieta(7, col, "Netto/Brutto [N/B]:");
  f.text(7, col + 19, t["NB"], "!").valid([&t] {
    return !t.sprzedaz() || t["NB"] == "N" || t["NB"] == "B";
  });
  etykieta(7, col + 21, "Nr dowodu:");
  f.number(7, col + 31, t.nrd, "99999999");
  // Offered on adding too: they show as soon as the type is made a sale.
  etykiety_sprzedazy(t);
  auto sprzedaz = [&t] { return t.sprzedaz(); };
  f.text(8, kPole, t["KOMU"], "@!")
      .valid([&t] {
        const std::string kod = ALLTRIM(t["KOMU"]);
        if (kod.empty() || kod.size() > 4 || !WYBIERZ_PRACOWNIKA) return true;
        std::string wybrany = kod;
        t["KOMU"] = PADR(WYBIERZ_PRACOWNIKA(wybrany) ? wybrany : std::string(), 8);
        return true;
      })
      .when(sprzedaz)
      .hide_when_skipped();
  f.text(8, 45, t["BANK"]).when(sprzedaz).hide_when_skipped();
  if (e.slow->has("GRUPA")) {
    etykieta(8, 53, "Kategoria:");
    f.text(8, 64, t["GRUPA"], "@!");
  }
}

// The accounting panel (rows 9-12), or the CDN panel with F10.
void ksiegowy(ui::Form& f, Typ& t, const Ekran& e) {
  con().clear(9, 0, 12, 79);
  if (e.cdn && e.slow->has("CDN_OPIS")) {
    etykieta(9, 0, "CDN opis              :");
    f.text(9, 24, t["CDN_OPIS"]);
    etykieta(10, 0, "CDN rodzaj transakcji :");
    f.text(10, 24, t["CDN_RT"]);
    etykieta(11, 0, "CDN rozliczyc w VAT-UE:");
    f.text(11, 24, t.cdn_rv, "!").valid([&t] {
      return t.cdn_rv == " " || t.cdn_rv == "T" || t.cdn_rv == "N";
    });
    return;
  }
  auto para = [&](int row, std::string_view wn, std::string_view ma, std::string_view fwn,
                  std::string_view fma) {
    etykieta(row, 0, wn);
    f.text(row, kPole, t[fwn], "@!");
    etykieta(row, 40, ma);
    f.text(row, 57, t[fma], "@!");
  };
  if (t.magazynowy()) {
    para(9, "Netto   Wn     :", "Netto   Ma     :", "WN", "MA");
    return;
  }
  para(9, "Brutto  Wn     :", "Brutto  Ma     :", "WN", "MA");
  para(10, "Netto   Wn     :", "Netto   Ma     :", "N_WN", "N_MA");
  para(11, "VAT     Wn     :", "VAT     Ma     :", "V_WN", "V_MA");
  if (t.s_z() == "Z" && OPIS_MA(t["OPIS"], slowa::kRolnik) && e.slow->has("N_RR_WN")) {
    para(12, "NettoRR Wn     :", "NettoRR Ma     :", "N_RR_WN", "N_RR_MA");
  }
}

// The JPK marking panel (Tab), green.
void znaczniki(ui::Form& f, Typ& t, const Ekran& e) {
  con().clear(5, 0, 12, 79);
  const Period okres = okres_biezacy();
  int n = 0;
  for (int pos = 1; pos <= kPozycjeJpkXX; ++pos) {
    if (!JPK_XX_OFEROWANA(pos, t.s_z(), okres)) continue;
    const int row = 5 + n % 5, col = (n / 5) * 27;
    con().say(row, col, PADL(ETYKIETA_JPK_XX(pos, okres), 14) + "[T/N]:", "G+/N");
    f.text(row, col + 21, t.xx[pos - 1], "!")
        .valid([&t, pos] {
          const std::string& v = t.xx[pos - 1];
          return v == "T" || v == "N" || v == "1" || v == " ";
        })
        .color("G/N,N/G");
    ++n;
  }
  if ((t.s_z() == "S" || t.s_z() == "Z") && e.slow->has("TYP_DOK")) {
    con().say(11, 0, "Typ dokumentu :", "G+/N");
    f.text(11, 16, t["TYP_DOK"], "@!");
  }
}

// The JPK column panel of the JPK mode.
void kolumny_jpk(ui::Form& f, Typ& t, const Ekran& e) {
  con().clear(5, 0, 12, 79);
  if (!(t.s_z() == "S" || t.s_z() == "Z") || !e.slow->has("JPK_N2")) return;
  etykieta(6, 0, "Jednolity Plik Kontrolny.  NETTO w kolumnie:");
  f.text(6, 45, t["JPK_N"], "@!");
  etykieta(6, 50, "VAT w kolumnie:");
  f.text(6, 66, t["JPK_V"], "@!");
  etykieta(
      7, 0,
      t.sprzedaz()
          ? "prosze wpisac np. K19 czy K20, czy K34 czy cos podobnego lub pozostawic puste   "
          : "prosze wpisac np. K45 czy K46, czy cos podobnego lub pozostawic puste           ");
  etykieta(9, 0, "Ustawienia dla odwrotnego obciazenia. NETTO:");
  f.text(9, 45, t["JPK_N2"], "@!");
  etykieta(9, 50, "VAT w kolumnie:");
  f.text(9, 66, t["JPK_V2"], "@!");
  etykieta(10, 0, "pozostawic puste jesli dany rejestr nie dotyczy odwrotnego obciazenia");
  if (e.slow->has("KSEF_TN")) {
    etykieta(12, 0, "KSeF - czy dowod ma byc raportowany do KSeF ? ");
    f.text(12, 46, t["KSEF_TN"], "!").valid([&t] {
      return t["KSEF_TN"] == "T" || t["KSEF_TN"] == " ";
    });
  }
}

void drugi(ui::Form& f, Typ& t, const Ekran& e) {
  if (e.jpk) {
    kolumny_jpk(f, t, e);
  } else if (e.znaczniki) {
    znaczniki(f, t, e);
  } else {
    ksiegowy(f, t, e);
  }
}

void naglowek(const Typ& t) {
  auto& c = con();
  c.clear(0, 0, 0, 79);
  c.say(0, 0, "Rodzaj dowodu   :");
  c.say(0, 18, t.get("RD"));
  if (t.get("UZGODNIC") != " ") c.say(0, 69, "Uzgodnic: " + t.get("UZGODNIC"));
}

// Rows 0-12 for the highlighted type.
void pokaz(const Ekran& e) {
  Typ t = czytaj_typ(*e.slow);
  naglowek(t);
  ui::Form f1, f2;
  pierwszy(f1, t, e);
  f1.display();
  drugi(f2, t, e);
  f2.display();
}

// ---- Saving ----

// Writes the working copy into the current record of "slow" under its
// lock. A lock not obtained within 30 seconds is said: nothing is written.
bool zapisz(WorkArea& slow, Typ& t) {
  store::SELECT(9);
  if (!slow.record_locked() && !store::REC_LOCK(30)) {
    _OKNO_("Rodzaj " + ALLTRIM(t["RD"]) + " zajety - nie zapisalem zmian", 3);
    return false;
  }
  std::string mag = t["MAG"];
  if (MAG_KOMISU(t.s_z(), t["OPIS"], mag)) t["MAG"] = mag;
  if (t.sprzedaz() && ALLTRIM(t["NB"]).empty() && !jest_sd(t["RD"])) t["NB"] = "N";
  if (t.magazynowy()) {
    for (const char* f : {"N_WN", "N_MA", "V_WN", "V_MA", "N_RR_WN", "N_RR_MA"}) {
      t[f] = std::string(t[f].size(), ' ');
    }
  }
  if (OPIS_MA(t["OPIS"], slowa::kDysk) || OPIS_MA(t["OPIS"], slowa::kDisk) ||
      OPIS_MA(t["OPIS"], slowa::kVatMarza)) {
    t["UZGODNIC"] = "N";
  }
  bool ok = true;
  for (const auto& [name, value] : t.t) {
    if (slow.has(name)) ok = slow.put_str(name, value).ok() && ok;
  }
  ok = slow.put_num("NRD", t.nrd).ok() && ok;
  if (slow.has("POZIOM")) ok = slow.put_num("POZIOM", t.poziom).ok() && ok;
  if (slow.has("JPK_XX")) {
    std::string xx;
    for (const auto& x : t.xx) xx += PADR(x, 1);
    ok = slow.put_str("JPK_XX", xx).ok() && ok;
  }
  if (slow.has("CDN_RV")) ok = slow.put_str("CDN_RV", t.cdn_rv).ok() && ok;
  ok = slow.commit().ok() && ok;
  ok = slow.unlock().ok() && ok;
  if (!ok) _OKNO_("Nie zapisalem rodzaju " + ALLTRIM(t["RD"]), 3);
  return ok;
}

// ---- Key actions ----

void edycja(Ekran& e) {
  WorkArea& slow = *e.slow;
  Typ t = czytaj_typ(slow);
  naglowek(t);
  bool kod_nadany = false;
  if (ALLTRIM(t["RD"]).empty()) {
    kod_nadany = true;
    ui::Form kod;
    kod.text(0, 18, t["RD"], "@!");
    if (!kod.read() || ALLTRIM(t["RD"]).empty()) return;
    if (RD_ZAREZERWOWANY(t["RD"])) {
      ODMOWA_ZAREZERWOWANEGO(t["RD"]);
      return;
    }
    t["RD"] = PADR(LTRIM(t["RD"]), 3);
    // A code is unique: a blank record given an existing code shows that
    // type instead, as adding does.
    const std::uint32_t pusty = slow.recno();
    if (doc_types::szukaj_rd(slow, t["RD"])) return;
    pozycja_przegladu(slow.go_to(pusty));
  }
  // The first save of a code given to a blank record looks it up again
  // under the dictionary's lock: another workstation may have taken it.
  auto zapisz_typ = [&] {
    if (!kod_nadany) return zapisz(slow, t);
    const std::uint32_t rec = slow.recno();
    store::SELECT(9);
    const KeySave z = save_with_unique_key(
        15,
        [&] {
          const bool inny = doc_types::szukaj_rd(slow, t["RD"]) && slow.recno() != rec;
          // A pointer that did not come back must not take the save.
          return !slow.go_to(rec).ok() || inny;
        },
        [&] { return zapisz(slow, t); });
    if (z == KeySave::kKeyTaken) _OKNO_("Rodzaj " + ALLTRIM(t["RD"]) + " juz jest", 3);
    if (z == KeySave::kNotLocked) {
      _OKNO_("Rodzaj " + ALLTRIM(t["RD"]) + " zajety - nie zapisalem zmian", 3);
    }
    kod_nadany = z != KeySave::kSaved;
    return z == KeySave::kSaved;
  };
  ui::Form f1;
  pierwszy(f1, t, e);
  if (!f1.read()) return;
  if (e.znaczniki && !zapisz_typ()) return;
  ui::Form f2;
  drugi(f2, t, e);
  (void)f2.read();  // Esc in the second form keeps what the first one took
  (void)zapisz_typ();  // names its own failure
}

// F5 (copy false) and Alt-F5 (copy true).
void dopisanie(Ekran& e, bool kopia, ui::Browser& b) {
  WorkArea& slow = *e.slow;
  Typ t = kopia ? czytaj_typ(slow) : pusty_typ(slow);
  t["RD"] = "   ";
  t.nrd = 0;
  if (!kopia) {
    for (const char* f : {"R_P", "S_Z", "CUV", "KTO"}) t[f] = " ";
  }
  naglowek(t);
  ui::Form kod;
  kod.text(0, 18, t["RD"], "@!");
  if (!kod.read() || ALLTRIM(t["RD"]).empty()) return;
  if (RD_ZAREZERWOWANY(t["RD"])) {
    ODMOWA_ZAREZERWOWANEGO(t["RD"]);
    return;
  }
  t["RD"] = PADR(LTRIM(t["RD"]), 3);
  const std::uint32_t byl = slow.recno();
  if (doc_types::szukaj_rd(slow, t["RD"])) {
    b.refresh_all();
    return;
  }
  pozycja_przegladu(slow.go_to(byl));
  ui::Form f1;
  pierwszy(f1, t, e);
  if (!f1.read()) return;
  if (ALLTRIM(t["OPIS"]).empty()) return;
  ui::Form f2;
  drugi(f2, t, e);
  (void)f2.read();  // Esc keeps the first screen's values
  store::SELECT(9);
  // Another workstation may have added the type meanwhile: looked up again
  // under the dictionary's lock.
  const auto dopisano = store::ADD_REC_UNIKALNY(15, [&] {
    const bool jest = doc_types::szukaj_rd(slow, t["RD"]);
    return jest;
  });
  if (dopisano == store::Dopisanie::kKluczZajety) {
    b.refresh_all();
    return;
  }
  if (dopisano != store::Dopisanie::kDodano) {
    _OKNO_("Nie dopisalem rodzaju " + ALLTRIM(t["RD"]) + " - slownik zajety", 3);
    return;
  }
  (void)zapisz(slow, t);  // names its own failure
  b.refresh_all();
}

// Whether the month's headers hold any document of the type.
bool ma_dowody(std::string_view rd) {
  WorkArea* dowod = AREA(6);
  if (dowod == nullptr) return false;
  doc_types::Miejsce m(*dowod, 1);
  return dowod->seek(PADR(rd, 3)).ok() && dowod->found();
}

void kasowanie(Ekran& e) {
  WorkArea& slow = *e.slow;
  const std::string rd = slow.str("RD");
  if (!ALLTRIM(rd).empty() && ma_dowody(rd)) {
    _OKNO_("DOWODY !!!! Nie masz prawa", 3);
    return;
  }
  if (!OKNO("CHCESZ  SKASOWAC  POZYCJE  ?", "T")) return;
  store::SELECT(9);
  if (!store::REC_LOCK(15)) {
    _OKNO_("Rodzaj " + ALLTRIM(rd) + " zajety - nie skasowalem", 3);
    return;
  }
  store::Writes w;
  w += slow.delete_record();
  w += slow.commit();
  w += slow.unlock();
  if (!w.report("Nie skasowalem rodzaju " + ALLTRIM(rd))) return;
  // The browser's position: a failed move is told by the browser itself.
  pozycja_przegladu(slow.skip(-1));
  if (slow.bof() || slow.eof()) pozycja_przegladu(slow.go_top());
  if (slow.eof() && store::ADD_REC(15)) {
    store::Writes pusty;
    pusty += slow.commit();
    pusty += slow.unlock();
    (void)pusty.report("Nie dopisalem rodzaju");  // shown; the dictionary stays empty
  }
}

void uzgodnic(Ekran& e) {
  WorkArea& slow = *e.slow;
  if (!slow.has("UZGODNIC")) return;
  auto& c = con();
  const auto zapis = c.save(10, 28, 12, 52);
  c.box(10, 28, 12, 52, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ");
  c.say(11, 29, "   Uzgodnic ?  T+ N-  ");
  std::string v = " ";
  ui::Form f;
  f.text(11, 50, v, "!").valid([&v] {
    return std::string_view(" TN+-").find(v) != std::string_view::npos;
  });
  const bool ok = f.read();
  c.restore(zapis);
  if (!ok) return;
  store::SELECT(9);
  if (v == "+" || v == "-") {
    doc_types::Miejsce m(slow);
    store::RecordWalk walk(slow);
    for (walk.top(); walk.more(); walk.next()) {
      if (!store::REC_LOCK(1)) continue;
      store::Writes w;
      w += slow.put_str("UZGODNIC", v == "+" ? "T" : "N");
      w += slow.commit();
      w += slow.unlock();
      if (!walk.keep(w.status())) break;
    }
    // Shown here; the screen stays as the operator left it.
    (void)walk.report("Blad zapisu " + UPPER(slow.alias()));  // shown; the screen stays as left
    return;
  }
  if (!store::REC_LOCK(20)) {
    _OKNO_("Rodzaj " + ALLTRIM(slow.str("RD")) + " zajety - nie zapisalem", 3);
    return;
  }
  store::Writes w;
  w += slow.put_str("UZGODNIC", v);
  w += slow.commit();
  w += slow.unlock();
  (void)w.report("Nie zapisalem rodzaju " + ALLTRIM(slow.str("RD")));  // shown
}

// The name of a file in the data directory as it is on disk (any case);
// the name itself when there is none.
std::string nazwa_na_dysku(const std::string& plik) {
  const auto found = sys::find_any_case(plik);
  return found ? found->filename().string() : plik;
}

// F12: the type's header and footer text files named in its description
// (the first two characters of the code + "_NAG.TXT" / "_STOPA.TXT"):
// missing ones are created empty and the picker lists the type's ".TXT"
// files; without such a name "FOLDER.TXT" is created if missing and shown.
// The names come from the stored code, so anything but a plain file name
// of the data directory is refused.
void pliki_typu(const WorkArea& slow) {
  const std::string dwa = ALLTRIM(slow.str("RD")).substr(0, 2);
  const std::string opis = slow.str("OPIS");
  std::vector<std::string> pliki;
  for (std::string_view s : {slowa::kNag, slowa::kStopa}) {
    const std::string plik = dwa + std::string(s);
    if (!dwa.empty() && opis.find(plik) != std::string::npos) pliki.push_back(plik);
  }
  if (pliki.empty()) {
    // An empty list to show; without it the viewer shows nothing either.
    if (!FILE_X("FOLDER.TXT")) {
      (void)sys::write_file_atomic(sys::resolve("FOLDER.TXT"), "");  // only a list for the viewer
    }
    if (PODGLAD_PLIKU) PODGLAD_PLIKU(nazwa_na_dysku("FOLDER.TXT"));
    return;
  }
  for (const std::string& plik : pliki) {
    if (!PROSTA_NAZWA_PLIKU(plik)) {
      _OKNO_("Niedozwolona nazwa pliku: " + plik, 3);
      return;
    }
  }
  for (const std::string& plik : pliki) {
    if (!FILE_X(plik) && !sys::write_file_atomic(sys::resolve(plik), "").ok()) {
      _OKNO_("Nie moge utworzyc pliku " + plik, 3);
    }
  }
  const std::string wybrany = NORTON("", dwa + "_*.TXT");
  if (!wybrany.empty() && PODGLAD_PLIKU) PODGLAD_PLIKU(wybrany);
}

void przenumerowanie() {
  if (rights::M_NR != "0") return;
  if (!OKNO("Ustawic numeracje wg. dat ?", "N")) return;
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kSerwis, "Przenumerowanie dowodow")) return;
  (void)BUTY_PRZENUMEROWANIE();  // says its outcome
}

void skok(WorkArea& slow, int key) {
  const std::string znak(1, upper_cp(static_cast<char>(key)));
  if (!slow.seek(znak).ok() || !slow.found()) pozycja_przegladu(slow.go_top());
}

}  // namespace

void DBU_RD(bool jpk) {
  WorkArea* slow = AREA(9);
  if (slow == nullptr) return;
  auto& c = con();
  const auto ekran = c.save_screen();
  const std::string kolor = c.set_color(kKolory);
  doc_types::Wybrany wybrany(9);
  // A blank type only in a dictionary read as empty.
  if (slow->go_top().ok() && slow->eof()) {
    if (store::ADD_REC(15)) {
      store::Writes w;
      w += slow->commit();
      w += slow->unlock();
      (void)w.report("Nie dopisalem rodzaju");  // shown; the browser shows what there is
    }
    pozycja_przegladu(slow->go_top());
  }
  Ekran e{.jpk = jpk, .slow = slow};
  c.clear_screen();
  c.say(13, 0, PADR("    PARAMETRYZACJA DOWODOW", 80), "W+/R");
  c.say(24, 0, "F4-Edycja    F5-Dopisanie     F1-pomoc    TAB-par.JPK   F8-Kasowanie     F9-Druk");
  for (auto [col, len] : {std::pair{0, 2}, {13, 2}, {30, 2}, {42, 3}, {56, 2}, {73, 2}}) {
    c.say(24, col, c.text(24, col, len), "W+/N");
  }
  ui::TableCursor zrodlo(*slow, breaks_browser);
  ui::Browser b(14, 0, 23, 79, zrodlo);
  b.add_column({"Rd", [&] { return slow->str("RD"); }, 3})
      .add_column({"Opis", [&] { return PADR(slow->str("OPIS"), 48); }, 48})
      .add_column({"RPMK", [&] { return slow->str("R_P"); }, 4})
      .add_column({"SZD", [&] { return slow->str("S_Z"); }, 3})
      .add_column({"CUV", [&] { return slow->str("CUV"); }, 3})
      .add_column({"ODPF", [&] { return slow->str("KTO"); }, 4})
      .add_column({"Nr dowodu", [&] { return STR(slow->num("NRD"), 9); }, 9})
      .head_sep("\xC4")
      .col_sep("\xB3")
      .on_idle([&](ui::Browser&) { pokaz(e); })
      .on_key([&](ui::Browser& br, int key) {
        switch (key) {
          case ESC:
            return ui::BrowseAction::kExit;
          case ui::browse_key(F4):
            edycja(e);
            return ui::BrowseAction::kRefresh;
          case ui::browse_key(F5):
            dopisanie(e, false, br);
            return ui::BrowseAction::kRefresh;
          case ui::browse_key(console::key_alt_f(5)):
            dopisanie(e, true, br);
            return ui::BrowseAction::kRefresh;
          case ui::browse_key(F8):
            kasowanie(e);
            return ui::BrowseAction::kRefresh;
          case F1:
            if (POMOC_RD() && PODGLAD_WYDRUKU) PODGLAD_WYDRUKU();
            return ui::BrowseAction::kRefresh;
          case ui::browse_key(F9):
            if (DRUK_RD() && PODGLAD_WYDRUKU) PODGLAD_WYDRUKU();
            return ui::BrowseAction::kRefresh;
          case ui::browse_key(F6):
            przenumerowanie();
            return ui::BrowseAction::kRefresh;
          case ui::browse_key(console::key_alt_f(4)):
            uzgodnic(e);
            return ui::BrowseAction::kRefreshCurrent;
          case ui::browse_key(console::kKeyF12):
            pliki_typu(*slow);
            return ui::BrowseAction::kRefresh;
          case console::kKeyTab:
            if (slow->has("JPK_XX")) e.znaczniki = !e.znaczniki;
            return ui::BrowseAction::kContinue;
          case ui::browse_key(F10):
            if (slow->has("CDN_OPIS")) e.cdn = !e.cdn;
            return ui::BrowseAction::kContinue;
          case console::kKeyAltK:
            KALKULATOR();
            return ui::BrowseAction::kContinue;
          default:
            break;
        }
        if (key > 0 && key < 256 && ZNAKI.find(static_cast<char>(key)) != std::string::npos) {
          skok(*slow, key);
          return ui::BrowseAction::kRefresh;
        }
        return ui::BrowseAction::kContinue;
      });
  (void)b.run();  // the register ends with the browse
  c.set_color(kolor);
  c.restore(ekran);
}

bool PROSTA_NAZWA_PLIKU(std::string_view nazwa) {
  if (ALLTRIM(nazwa).empty() || nazwa.find("..") != std::string_view::npos) return false;
  for (const char c : nazwa) {
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool HLP_RD(std::string& m_rd) {
  WorkArea* slow = AREA(9);
  if (slow == nullptr) return false;
  auto& c = con();
  const auto ekran = c.save_screen();
  doc_types::Wybrany wybrany(9);
  const std::string kod = ALLTRIM(m_rd);
  if (kod.empty() || !slow->seek(kod).ok() || !slow->found()) pozycja_przegladu(slow->go_top());
  ui::TableCursor zrodlo(*slow, breaks_browser);
  ui::Browser b(2, 9, 23, 79, zrodlo);
  b.add_column({"Rd", [&] { return slow->str("RD"); }, 3})
      .add_column(
          {"Opis", [&] { return PADR(slow->str("OPIS"), 48); }, 48, "Enter - Zatwierdzenie"})
      .add_column({"R", [&] { return slow->str("R_P"); }, 1})
      .add_column({"S", [&] { return slow->str("S_Z"); }, 1})
      .add_column({"K", [&] { return slow->str("KTO"); }, 1})
      .add_column({"C", [&] { return slow->str("CUV"); }, 1})
      .add_column({"Nr dow.", [&] { return STR(slow->num("NRD"), 8); }, 8})
      .head_sep("\xC4")
      .col_sep("\xB3")
      .foot_sep("\xC4");
  const int key = b.run();
  c.restore(ekran);
  if (key != ENTER || slow->eof()) return false;
  m_rd = slow->str("RD");
  return true;
}

}  // namespace velt
