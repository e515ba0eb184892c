// The editors of the operator list: name, rights, menu flags, named
// permissions, device settings, passwords and one-time codes.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/keys.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "rights/approval.h"
#include "rights/kant.h"
#include "rights/operators_internal.h"
#include "rights/rights.h"
#include "settings/parameter_file.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::rights::detail {

using console::con;
using xbase::WorkArea;

namespace {

const std::array<const char*, 17> kPrawa = {"Przydzielanie-odbieranie uprawnien",
                                            "Przegladanie raportow kasowych",
                                            "Przegladanie rejestrow",
                                            "Przegladanie rotacji",
                                            "Przegladanie obrotow z kontrahentami",
                                            "Przegladanie zyskownosci",
                                            "Poprawa dowodow",
                                            "Kartoteki dostawcow, edycja PZ",
                                            "Marza na kartotekach",
                                            "Zmiana okresu obrachunkowego",
                                            "Zmiana cen sprzedazy",
                                            "Kopiowanie na dyskietke",
                                            "Edycja dowodow",
                                            "Edycja dowodow z dowolna data",
                                            "Pozwolic na sprzedaz niesolidnym odb",
                                            "Pozwolic na edycje cennika",
                                            "Pozwolic sprzedawac poniżej ceny min"};

const std::array<const char*, 12> kFlagi = {"Tylko sprzedaz ze skanerem",
                                            "Tylko kartoteki magazynowe",
                                            "Tylko kartoteki magazynowe i rotacja",
                                            "Tylko poprawa dowodow PZ (do 14 dni)",
                                            "Tylko analiza sprzedazy kontrahentom",
                                            "Tylko kartoteki magazynowe i dowody",
                                            "Tylko poprawa dowodow magazynowych",
                                            "Tylko KASA",
                                            "",
                                            "",
                                            "",
                                            ""};

WorkArea& prawa() {
  return *store::AREA();
}

// The window of the rights or the flags, with one "T"/"N" field per row.
// Returns the edited characters, or nothing when not stored.
std::optional<std::string> rights_window(int top, int bottom, std::span<const char* const> labels,
                                         std::string value, bool editable) {
  auto& c = con();
  console::StateGuard guard(c);
  const auto under = c.save(top, 38, bottom, 78);
  c.clear(top, 38, bottom, 78);
  c.box(top, 38, bottom, 78, console::kFrameSingle);
  c.say(top + 1, 39, field_of(prawa(), "NAZWISKO"));
  c.say(top + 2, 39, std::string(39, '\xC4'));
  const int n = static_cast<int>(labels.size());
  std::vector<std::string> v(static_cast<size_t>(n));
  ui::Form form;
  for (int i = 0; i < n; ++i) {
    v[static_cast<size_t>(i)] = std::string(1, value[static_cast<size_t>(i)]);
    c.say(top + 3 + i, 39,
          PADR(operator""_cp(labels[static_cast<size_t>(i)],
                             std::char_traits<char>::length(labels[i])),
               36));
    std::string& cell = v[static_cast<size_t>(i)];
    form.text(top + 3 + i, 76, cell, "!").valid([&cell] { return cell == "T" || cell == "N"; });
  }
  bool stored = false;
  if (editable && field_of(prawa(), "NR") != "0") {
    stored = form.read() && form.last_key() != ESC;
  } else {
    form.display();
    (void)c.inkey(4);  // only a pause: the key is not needed
  }
  c.restore(under);
  if (!stored) return std::nullopt;
  for (int i = 0; i < n; ++i) value[static_cast<size_t>(i)] = v[static_cast<size_t>(i)][0];
  return value;
}

}  // namespace

void EDNAZWISKA(int row) {
  TONE(1800, 1);
  WorkArea& a = prawa();
  std::string name = PADR(field_of(a, "NAZWISKO"), 30);
  ui::Form form;
  form.text(row, 8, name, "!" + std::string(29, 'X'));
  if (!form.read() || form.last_key() == ESC) return;
  const std::string nr = field_of(a, "NR");
  const bool empty = ALLTRIM(name).empty();
  if (!(ALLTRIM(name).size() > 6 || (empty && nr != "0"))) return;
  const bool ok = write_record(20, [&](WorkArea& w) {
    store::Writes z;
    z += w.put_str("NAZWISKO", name);
    if (empty) {  // an emptied name disables the operator
      z += w.put_str("HASLO_H", "");
      if (w.has("HASLO")) z += w.put_str("HASLO", "");
      z += w.put_str("PRAWA", std::string(20, 'N'));
      z += w.put_str("PRAWA1", std::string(20, 'N'));
    }
    return z.status();
  });
  if (ok && ZALOGOWANY() && nr == M_NR) M_NAZWISKO = name;
}

void EDPRAW(bool editable) {
  WorkArea& a = prawa();
  const std::string stored = field_of(a, "PRAWA");
  std::string s = PADR(stored, 20);
  for (int i = 0; i < 16; ++i)
    if (s[static_cast<size_t>(i)] != 'T' && s[static_cast<size_t>(i)] != 'N')
      s[static_cast<size_t>(i)] = 'T';
  if (s[16] != 'T' && s[16] != 'N') {
    s[16] = field_of(a, "NR") == "0" ? 'T' : 'N';
    const std::string first = s;
    (void)write_record(20, [&](WorkArea& w) {  // write_record says a failure; the screen goes on
      store::Writes z;
      std::string cur = PADR(field_of(w, "PRAWA"), 20);
      cur[16] = first[16];
      z += w.put_str("PRAWA", cur);
      return z.status();
    });
  }
  // Stored as answered, even over an empty or blank string: blanks would
  // count as granted.
  auto edited = rights_window(4, 24, kPrawa, s, editable);
  if (!edited) return;
  std::string out = PADR(stored, 20);
  out.replace(0, 17, edited->substr(0, 17));
  (void)write_record(20, [&](WorkArea& w) {  // write_record says a failure; the screen goes on
    return w.put_str("PRAWA", out);
  });
}

void EDPRAW1(bool editable) {
  WorkArea& a = prawa();
  const std::string stored = field_of(a, "PRAWA1");
  std::string s = PADR(stored, 20);
  for (int i = 0; i < 12; ++i)
    if (s[static_cast<size_t>(i)] != 'T') s[static_cast<size_t>(i)] = 'N';
  auto edited = rights_window(6, 21, kFlagi, s, editable);
  if (!edited) return;
  std::string out = PADR(stored, 20);
  const bool kasa_on = (*edited)[7] == 'T' && (stored.size() < 8 || stored[7] != 'T');
  out.replace(0, 12, edited->substr(0, 12));
  (void)write_record(20, [&](WorkArea& w) {  // write_record says a failure; the screen goes on
    store::Writes z;
    z += w.put_str("PRAWA1", out);
    if (kasa_on) z += w.put_str("PRAWA", "NTNNNNNNNNNNNNNNNNNN");  // only right 2 stays
    return z.status();
  });
}

void USTAW_PRAWA2() {
  auto& c = con();
  console::StateGuard guard(c);
  const auto under = c.save(20, 0, 20, 79);
  WorkArea& a = prawa();
  std::string v = PADR(field_of(a, "PRAWA2"), 43);
  c.clear(20, 0, 20, 53);  // the help row gives way to the field
  c.say(20, 0, "Prawa2:");
  ui::Form form;
  form.text(20, 8, v, std::string(43, '!'));
  const bool ok = form.read() && form.last_key() != ESC;
  c.restore(under);
  if (!ok) return;
  const std::string nr = field_of(a, "NR");
  if (nr == "0" && PRAWA2_W(v, "RAMPA")) {
    _OKNO_("\"RAMPA a nr=0\" - sam się zablokujesz"_cp, 3);
    return;
  }
  if (write_record(20, [&](WorkArea& w) { return w.put_str("PRAWA2", v); }) && nr == "0")
    M_PRAWA2 = ALLTRIM(v);
}

void USTAL_DRUKARKE() {
  auto& c = con();
  WorkArea& a = prawa();
  const std::string nr = field_of(a, "NR");
  // Warehouses and the commission figures are the administrators' to set;
  // an operator may set only his own devices.
  const bool pelny = (may_edit(a) || M_NR == "0") && ZALOGOWANY();
  const bool wlasny = ZALOGOWANY() && nr == M_NR;
  if (!pelny && !wlasny) {
    TONE(3000, 1);
    _OKNO_("Brak praw", 2);
    return;
  }
  console::StateGuard guard(c);
  const auto under = c.save(0, 0, 24, 79);
  std::string drukarka = PADR(field_of(a, "DRUKARKA"), 30);
  std::string nr_mag = PADR(field_of(a, "NR_MAG"), 20);
  std::string nr_kasy = PADR(field_of(a, "NR_KASY"), 1);
  std::string rd = PADR(field_of(a, "RD"), 3);
  std::string smtp = PADR(field_of(a, "SMTP"), 30);
  c.clear(20, 0, 22, 79);
  c.say(20, 0, "Jaka drukarka");
  c.say(20, 45, "Nr mag");
  c.say(21, 46, "Rd :");
  c.say(22, 0, "Server smtp: ");
  ui::Form form;
  form.text(20, 14, drukarka, std::string(30, '!'));
  form.text(20, 52, nr_mag, std::string(20, '!')).when([pelny] { return pelny; });
  form.text(21, 18, nr_kasy, "!")
      .when([&] {
        const bool kasa = drukarka.find("COM") != std::string::npos ||
                          drukarka.find("DF_IP") != std::string::npos;
        if (kasa) c.say(21, 0, "Nr kasy fiskalnej");
        return kasa;
      })
      .valid([&] { return nr_kasy != " "; });
  form.text(21, 51, rd, "!!!");
  form.text(22, 13, smtp, std::string(30, 'X'));
  const bool ok = form.read();
  const int last = form.last_key();
  c.restore(under);
  if (!ok) return;
  if (last == PGDN && pelny) {
    const auto under2 = c.save(4, 46, 19, 73);
    c.clear(4, 46, 19, 73);
    c.box(4, 46, 19, 73, console::kFrameSingle);
    c.say(5, 47, "PRZYCHODY│   KOSZTY│  KURS"_cp);
    std::array<double, 36> v{};
    ui::Form f2;
    for (int m = 1; m <= 12; ++m) {
      const std::string mm = STR2(m);
      v[static_cast<size_t>(m - 1)] = a.has("P" + mm) ? a.num("P" + mm) : 0;
      v[static_cast<size_t>(m + 11)] = a.has("K" + mm) ? a.num("K" + mm) : 0;
      v[static_cast<size_t>(m + 23)] = a.has("M" + mm) ? a.num("M" + mm) : 0;
      c.say(5 + m, 47, PADL(std::to_string(m), 2));
      f2.number(5 + m, 50, v[static_cast<size_t>(m - 1)], "999999");
      f2.number(5 + m, 60, v[static_cast<size_t>(m + 11)], "999999");
      f2.number(5 + m, 70, v[static_cast<size_t>(m + 23)], "999");
    }
    if (f2.read() && f2.last_key() != ESC) {
      (void)write_record(20, [&](WorkArea& w) {  // write_record says a failure; the screen goes on
        store::Writes z;
        for (int m = 1; m <= 12; ++m) {
          const std::string mm = STR2(m);
          if (w.has("P" + mm)) z += w.put_num("P" + mm, v[static_cast<size_t>(m - 1)]);
          if (w.has("K" + mm)) z += w.put_num("K" + mm, v[static_cast<size_t>(m + 11)]);
          if (w.has("M" + mm)) z += w.put_num("M" + mm, v[static_cast<size_t>(m + 23)]);
        }
        return z.status();
      });
    }
    c.restore(under2);
  }
  if (nr_mag.find('0') != std::string::npos) nr_mag = std::string(20, ' ');
  if (nr_kasy == " ") nr_kasy = "1";
  const std::string smtp_przed = M_SMTP;
  (void)write_record(20, [&](WorkArea& w) {  // write_record says a failure; the screen goes on
    store::Writes z;
    z += w.put_str("DRUKARKA", drukarka);
    if (pelny) z += w.put_str("NR_MAG", nr_mag);
    z += w.put_str("NR_KASY", nr_kasy);
    if (w.has("RD")) z += w.put_str("RD", rd);
    z += w.put_str("SMTP", smtp);
    return z.status();
  });
  if (M_SMTP.empty()) M_SMTP = smtp_przed;
}

void ZMIANAHASLA(int row) {
  TONE(1800, 1);
  auto& c = con();
  WorkArea& a = prawa();
  const std::string nr = field_of(a, "NR");
  const std::string present = ALLTRIM(field_of(a, "HASLO_H"));
  const std::string color = c.set_color("0,0");
  const std::string first = GET_HHHHH(row, 41);
  c.set_color(color);
  if (c.last_key() == ESC || (nr == "0" && ALLTRIM(first).empty())) {
    _OKNO_("Nie zmieniam hasła"_cp);
    return;
  }
  if (present.empty() ? ALLTRIM(first).empty() : verify_password(first, present)) {
    _OKNO_("Baw sie czyms innym");
    return;
  }
  _OKNO_("Powtorz jeszcze raz"_cp);
  c.set_color("0,0");
  const std::string second = GET_HHHHH(row, 41);
  c.set_color(color);
  if (second != first) {
    _OKNO_("Nie zmieniam hasła"_cp);
    return;
  }
  std::string hash;
  if (!ALLTRIM(first).empty()) {
    auto h = dialog_password_hash(first);
    if (!h) return;
    hash = *h;
  }
  if (!write_record(20, [&](WorkArea& w) {
        store::Writes z;
        z += w.put_str("HASLO_H", hash);
        if (w.has("HASLO")) z += w.put_str("HASLO", "");
        return z.status();
      }))
    return;
  _OKNO_("Hasło zostało zmienione"_cp);
  (void)LOG_OPERATORA("ZMIANA HASLA");  // a log line not written is said there
  if (nr == "0") M_HASLOA = hash;
  // A non-administrator with a password leaves the list, as at his login.
  if (!ADMINISTRATOR() && !hash.empty()) c.push_key(ESC);
}

void ZMIANAHASLAP() {
  auto& c = con();
  console::StateGuard guard(c);
  if (!reload_parameters_shown()) return;
  const auto under = c.save(20, 0, 20, 79);
  c.say(20, 0, "      Hasło poprawy np. WELM"_cp);
  const std::string typed = GET_HHHHH(20, 29);
  c.restore(under);
  if (c.last_key() == ESC) return;
  // Logged only once saved: an unsaved password is not the one in force.
  if (set_correction_password(ALLTRIM(typed)).ok() && save_parameters_shown()) {
    LOG_INCYDENT("zmiana hasla poprawy", "ZMIANAHASLAP", __LINE__);
  }
}

void HASLA_ZATWIERDZEN(Haslo kind) {
  const std::string first = HASLO_CZYTAJ(NOWE_HASLO_TEKST(kind));
  if (con().last_key() == ESC || ALLTRIM(first).empty()) {
    _OKNO_("Nie zmieniam hasła"_cp);
    return;
  }
  if (HASLO_CZYTAJ("Powtorz jeszcze raz"_cp) != first) {
    _OKNO_("Nie zmieniam hasła"_cp);
    return;
  }
  if (USTAW_HASLO_ZATWIERDZEN(kind, first)) _OKNO_("Hasło zostało zmienione"_cp);
}

void WYDAJ_KOD_OPERATORA() {
  WorkArea& a = prawa();
  const std::string nr = field_of(a, "NR");
  const std::string name = field_of(a, "NAZWISKO");
  if (!OKNO("CZY WYDAC KOD JEDNORAZOWY ?", "N")) return;
  auto code = WYDAJ_KOD(nr, name);
  if (!code) {
    _OKNO_("Nie wydano kodu", 2);
    return;
  }
  // Shown once: only its hash is kept.
  _OKNO_("Kod dla " + nr + ": " + *code, 0);
}

}  // namespace velt::rights::detail
