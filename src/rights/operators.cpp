#include "rights/operators.h"

#include <cstdlib>
#include <vector>

#include "core/keys.h"
#include "core/params.h"
#include "core/password.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/approval.h"
#include "rights/kant.h"
#include "rights/operators_internal.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/restructure.h"
#include "store/station.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/menu.h"

namespace velt::rights {

using console::con;
using store::AREA;
using store::REC_LOCK;
using store::SELECT;
using xbase::WorkArea;

namespace detail {

std::string field_of(const WorkArea& a, std::string_view name) {
  return a.has(name) ? a.str(name) : std::string();
}

bool write_record(int seconds, const std::function<Status(WorkArea&)>& change) {
  WorkArea* a = AREA();
  if (a == nullptr || a->eof() || !REC_LOCK(seconds)) return false;
  store::Writes w;
  w += change(*a);
  if (w.ok()) w += a->commit();
  w += a->unlock();
  return w.report("Blad zapisu PRAWA.DBF");
}

bool may_edit(const WorkArea& a) {
  if (!ADMINISTRATOR()) return false;
  const std::string prawa = field_of(a, "PRAWA");
  return prawa.empty() || prawa[0] != 'T' || M_NR == "0";
}

bool new_password(int row, int col, bool blank_ok) {
  const std::string first = GET_HHHHH(row, col);
  if (con().last_key() == ESC || (!blank_ok && ALLTRIM(first).empty())) {
    _OKNO_("Nie zmieniam hasła"_cp);
    return false;
  }
  _OKNO_("Powtorz jeszcze raz"_cp);
  const std::string second = GET_HHHHH(row, col);
  if (second != first) {
    _OKNO_("Nie zmieniam hasła"_cp);
    return false;
  }
  std::string hash;
  if (!ALLTRIM(first).empty()) {
    auto h = dialog_password_hash(first);
    if (!h) return false;
    hash = *h;
  }
  const bool ok = write_record(20, [&](WorkArea& a) {
    store::Writes z;
    z += a.put_str("HASLO_H", hash);
    if (a.has("HASLO")) z += a.put_str("HASLO", "");
    return z.status();
  });
  if (!ok) return false;
  _OKNO_("Hasło zostało zmienione"_cp);
  return true;
}

}  // namespace detail

using namespace detail;

namespace {

constexpr std::string_view kDomyslneNazwisko = "Ilxggpgv Dkt";
constexpr std::string_view kPrawaFile = "prawa";

store::MarkerTest markers() {
  return [](std::string_view name) { return FILE_X(name); };
}

std::vector<store::FieldSpec> fields_of(const WorkArea& a) {
  std::vector<store::FieldSpec> out;
  for (const xbase::Field& f : a.structure().fields())
    out.push_back({f.name, f.type, f.len, f.dec});
  return out;
}

// The administrator's password hash: the first record's.
void read_admin_password(WorkArea& a) {
  const auto rec = a.recno();
  M_HASLOA.clear();
  if (a.go_top().ok() && !a.eof()) M_HASLOA = ALLTRIM(field_of(a, "HASLO_H"));
  if (rec != 0) (void)a.go_to(rec);  // the next move over the table meets a failure again
}

// No workstation but this one holds a position of the station map (true
// when the company record is not open: the exclusive open decides alone).
bool alone_on_network() {
  WorkArea* f = AREA(store::kSlotFirma);
  if (f == nullptr || !f->has("ST")) return true;
  const std::string st = f->str("ST");
  for (size_t i = 0; i < st.size(); ++i)
    if (static_cast<int>(i) + 1 != store::STACJA && st[i] != '0' && st[i] != ' ') return false;
  return true;
}

// Brings "prawa" (open shared in the selected slot) up to its layout.
void update_layout() {
  const auto fields = fields_of(*AREA());
  const store::TableLayout lay = rights_layout(fields);
  if (!store::compare_structure(fields, lay).needs_restructure() || !alone_on_network()) return;
  auto& c = con();
  const auto under = c.save(15, 0, 20, 79);
  store::USE_CLOSE();
  if (!store::NET_USE(kPrawaFile, "prawa", true, 1)) {
    (void)store::NET_USE(kPrawaFile, "prawa", false, 20);  // a refusal is said there
    c.restore(under);
    return;
  }
  std::vector<std::string> differ;
  store::Przebudowa o;
  o.type_differs = &differ;
  (void)store::PRZEBUDUJ(store::spec_string(lay, kPrawaFile), "prawa", o);  // says why; old kept
  if (!differ.empty()) {
    std::string names;
    for (const auto& n : differ) names += (names.empty() ? "" : ",") + n;
    _OKNO_("Sprawdz: " + names, 5);
  }
  if (AREA() == nullptr) {
    (void)store::NET_USE(kPrawaFile, "prawa", false, 20);  // a refusal is said there
  }
  c.restore(under);
}

// The variables of the Data model from the current record.
void set_operator_variables(const WorkArea& a) {
  M_NR = field_of(a, "NR");
  M_NAZWISKO = PADR(field_of(a, "NAZWISKO"), 30);
  M_PRAWA = field_of(a, "PRAWA");
  M_PRAWA1 = field_of(a, "PRAWA1");
  M_PRAWA2 = ALLTRIM(field_of(a, "PRAWA2"));
  std::string mag;
  for (char ch : field_of(a, "NR_MAG"))
    if (ch != '0') mag += ch;
  M_NR_MAG = ALLTRIM(mag);
  M_NR_KASY = ALLTRIM(field_of(a, "NR_KASY")).empty() ? "1" : field_of(a, "NR_KASY");
  if (!ALLTRIM(field_of(a, "SMTP")).empty()) M_SMTP = TRIM(field_of(a, "SMTP"));
  M_DRUKARKA = TRIM(field_of(a, "DRUKARKA"));
  ARC_MAGAZYN = field_of(a, "MAGAZYN");
  ARC_KOMU = field_of(a, "KOMU");
  ARC_RD = PADR(field_of(a, "RD"), 3);
  TOJESTKASA = PRAWA1(8);
}

bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// The operator list over the records of "prawa" in their order.
class Lista {
 public:
  explicit Lista(WorkArea& a)
      : a_(a), src_([this] { return static_cast<long>(rec_.size()); }), br_(7, 1, 18, 52, src_) {
    wczytaj();
  }

  int run();

 private:
  void wczytaj() {
    rec_.clear();
    store::RecordWalk walk(a_);
    for (walk.top(); walk.more(); walk.next()) rec_.push_back(a_.recno());
    (void)walk.report("Blad odczytu " + UPPER(a_.alias()));  // said; the list holds those read
  }
  // Puts the table on the record of the current row; false when none.
  bool biezacy() {
    if (src_.eof()) return false;
    return a_.go_to(rec_[static_cast<size_t>(src_.position())]).ok() && !a_.eof();
  }
  int wiersz() const { return br_.first_data_row() + br_.row_pos(); }
  bool wlasny() { return biezacy() && ZALOGOWANY() && field_of(a_, "NR") == M_NR; }
  void pomoc();
  ui::BrowseAction klawisz(int key);
  bool zalogowanie();
  void dodaj();
  void mapa_stacji();

  WorkArea& a_;
  std::vector<std::uint32_t> rec_;
  ui::VectorSource src_;
  ui::Browser br_;
};

void Lista::pomoc() {
  auto& c = con();
  const bool jest = biezacy();
  const bool edycja = jest && may_edit(a_);
  const bool wlasny_wiersz = jest && ZALOGOWANY() && field_of(a_, "NR") == M_NR;
  c.say(20, 0,
        " Enter-Zalogowanie    " +
            std::string(ZALOGOWANY() ? "F10-Wylogowanie" : std::string(15, ' ')) +
            "    Esc-Wyjscie  ");
  c.say(21, 0,
        std::string(edycja ? " F4-Edycja nazwiska" : std::string(19, ' ')) +
            (edycja && !ALLTRIM(field_of(a_, "NAZWISKO")).empty() ? "   Alt_F4-Prawa   "
                                                                  : std::string(18, ' ')) +
            (wlasny_wiersz ? "F6-Zmiana hasła  "_cp : std::string(17, ' ')));
}

void Lista::dodaj() {
  // The next number is worked out under the table's lock, so two
  // workstations adding an operator at once never take one number twice. A
  // new operator is appended with his number and every right and flag
  // refused until granted: blanks would count as granted.
  std::string nr;
  const auto dopisano = store::ADD_REC_UNIKALNY(
      10,
      [&] {
        // A failed read leaves the next number unknown: nothing is added.
        if (!store::shown_if_failed("Blad odczytu " + UPPER(a_.alias()), a_.go_bottom()))
          return true;
        nr = a_.eof() ? "0" : NASTEPNY_NR(field_of(a_, "NR"));
        return nr.empty();
      },
      [&](xbase::Record& r) {
        return r.put_str("NR", nr).ok() && r.put_str("PRAWA", std::string(20, 'N')).ok() &&
               r.put_str("PRAWA1", std::string(20, 'N')).ok();
      });
  if (dopisano != store::Dopisanie::kDodano) {
    TONE(3000, 1);
    return;
  }
  // The new record is left locked: written here, then released (the name
  // is written under its own lock).
  const bool written = a_.commit().ok();
  (void)a_.unlock();  // nothing left to write once committed
  if (!written) {
    TONE(3000, 1);
    return;
  }
  wczytaj();
  src_.go_bottom();
  br_.refresh_all();
  con().say(wiersz(), 3, nr);
  EDNAZWISKA(wiersz());
}

void Lista::mapa_stacji() {
  auto& c = con();
  WorkArea* f = AREA(store::kSlotFirma);
  if (f == nullptr || !f->has("ST")) return;
  const auto under = c.save(22, 0, 23, 79);
  const std::string st = f->str("ST");
  std::string numery, stacje;
  for (size_t i = 0; i < st.size() && i < 80; ++i) {
    numery += static_cast<char>('0' + (i + 1) % 10);
    const char ch = st[i];
    stacje += ch == '0' || ch == ' ' ? ' ' : ch == '\xB1' ? '0' : ch;
  }
  c.say(22, 0, numery);
  c.say(23, 0, stacje);
  (void)c.inkey(15);  // only a pause: the key is not needed
  c.restore(under);
}

bool Lista::zalogowanie() {
  TONE(1800, 1);
  if (!biezacy()) return ZALOGOWANY();
  const std::string nr = field_of(a_, "NR");
  if (nr == "0" && ALLTRIM(field_of(a_, "NAZWISKO")).empty())
    (void)write_record(20, [](WorkArea& w) {  // write_record says a failure; the screen goes on
      return w.put_str("NAZWISKO", kDomyslneNazwisko);
    });
  const std::string nazwisko = field_of(a_, "NAZWISKO");
  if (!ALLTRIM(nazwisko).empty() && !(ZALOGOWANY() && nr == M_NR)) {
    auto& c = con();
    const std::string color = c.set_color("0,0");
    const int r = wiersz();
    const std::string hash = ALLTRIM(field_of(a_, "HASLO_H"));
    // A password of an older installation cannot be checked: such an
    // operator needs a one-time code from the administrator.
    const bool stare = hash.empty() && !ALLTRIM(field_of(a_, "HASLO")).empty();
    bool przyjety = false;
    if (!hash.empty() || (stare && nr != "0")) {
      const std::string typed = GET_HHHHH(r, 41);
      if (!hash.empty() && verify_password(typed, hash)) {
        przyjety = true;
      } else if (UZYJ_KOD(nr, nazwisko, typed)) {
        _OKNO_("Ustal nowe hasło"_cp, 2);
        przyjety = biezacy() && new_password(r, 41, false);
      }
    } else if (nr == "0") {
      // The administrator has no password yet: he sets it now.
      _OKNO_("Ustal hasło administratora"_cp, 2);
      przyjety = new_password(r, 41, false);
      if (przyjety) LOG_INCYDENT("ustalenie hasla administratora", "ZALOGOWANIE", __LINE__);
    } else {
      przyjety = true;  // no password: Enter alone
    }
    c.set_color(color);
    if (przyjety && biezacy()) {
      set_operator_variables(a_);
      read_admin_password(a_);
      (void)LOG_OPERATORA("ZALOGOWANIE");  // a log line not written is said there
    } else {
      TONE(3000, 1);
      _OKNO_("Błednie podane hasło"_cp);
      (void)LOG_OPERATORA("BLEDNE HASLO operatora " + nr);  // a log line not written is said there
    }
  }
  if (!ZALOGOWANY()) return false;
  if (store::PIERWSZE_WEJSCIE) {
    (void)CZAS_PRACY("P");  // a log line not written is said there
    store::PIERWSZE_WEJSCIE = false;
  }
  return true;
}

ui::BrowseAction Lista::klawisz(int key) {
  using ui::browse_key;
  using ui::BrowseAction;
  const bool jest = biezacy();
  const bool edycja = jest && may_edit(a_);
  const bool wlasny_wiersz = jest && ZALOGOWANY() && field_of(a_, "NR") == M_NR;
  const bool szef = ZALOGOWANY() && M_NR == "0";
  const bool nazwa = jest && !ALLTRIM(field_of(a_, "NAZWISKO")).empty();
  auto tony = [] {
    TONE(3000, 1);
    TONE(3000, 1);
  };
  if (key == ENTER) return zalogowanie() ? BrowseAction::kExit : BrowseAction::kRefresh;
  if (key == ESC) return BrowseAction::kExit;
  if (key == browse_key(F10)) {
    WYLOGOWAC();
    return BrowseAction::kRefresh;
  }
  if (!jest && key != browse_key(console::key_alt_f(1))) {
    tony();
    return BrowseAction::kContinue;
  }
  if (key == browse_key(F4) && edycja) {
    EDNAZWISKA(wiersz());
  } else if (key == browse_key(F5) && edycja) {
    dodaj();
  } else if (key == browse_key(console::key_alt_f(4)) ||
             key == browse_key(console::key_ctrl_f(4))) {
    const bool prawa = key == browse_key(console::key_alt_f(4));
    if (wlasny_wiersz && M_NR != "0") {
      prawa ? EDPRAW(false) : EDPRAW1(false);
    } else if (wlasny_wiersz) {
      TONE(3000, 1);
      _OKNO_("Jestes szefem - masz wszelkie prawa");
    } else if (edycja && nazwa) {
      prawa ? EDPRAW(true) : EDPRAW1(true);
    } else {
      tony();
    }
  } else if (key == browse_key(F3)) {
    USTAL_DRUKARKE();
  } else if (key == browse_key(console::key_shift_f(4)) && szef) {
    USTAW_PRAWA2();
  } else if (key == browse_key(F6) && wlasny_wiersz) {
    ZMIANAHASLA(wiersz());
  } else if (key == ' ' && szef) {
    (void)write_record(  // write_record says a failure; the screen goes on
        10,
        [](WorkArea& w) { return w.put_str("SLUPEK", field_of(w, "SLUPEK") == "S" ? " " : "S"); });
  } else if (key == browse_key(console::key_alt_f(6)) && szef && wlasny_wiersz) {
    ZMIANAHASLAP();
  } else if (key == browse_key(console::key_alt_f(7)) && szef && wlasny_wiersz) {
    HASLA_ZATWIERDZEN(Haslo::kNadzor);
  } else if (key == browse_key(console::key_alt_f(8)) && szef && wlasny_wiersz) {
    // The emergency password and the two of single operations.
    static int wybor = 1;
    auto& c = con();
    const auto under = c.save(15, 40, 19, 79);
    RAMKA(15, 40, 19, 79);
    ui::PromptMenu m;
    m.add(16, 41, " 1. Hasło awaryjne                    "_cp);
    m.add(17, 41, " 2. Hasło ochrony danych osobowych    "_cp);
    m.add(18, 41, " 3. Hasło przenumerowania dowodow     "_cp);
    const int n = m.run(wybor);
    c.restore(under);
    if (n > 0)
      HASLA_ZATWIERDZEN(n == 1 ? Haslo::kAwaria : n == 2 ? Haslo::kOchrona : Haslo::kSerwis);
  } else if (key == browse_key(console::key_ctrl_f(6)) && edycja && !wlasny_wiersz && nazwa) {
    WYDAJ_KOD_OPERATORA();
  } else if (key == browse_key(console::key_alt_f(1))) {
    mapa_stacji();
  } else {
    tony();
    return BrowseAction::kContinue;
  }
  return BrowseAction::kRefresh;
}

int Lista::run() {
  auto& c = con();
  std::string frame = "GR+/N,W/GR";
  if (TOJESTKASA) frame = "W+/GR,W/GR";
  if (FILE_X("SMALL.TXT") || FILE_X("ZIELONE.TXT")) frame = "W+/G";
  if (FILE_X("OPAK.XXX") || FILE_X("FIOLET.TXT")) frame = "W+/RG";
  c.box(6, 0, 19, 53, console::kFrameDouble, ui::first_pair(frame));
  auto value_text = [this](std::string_view name) {
    return
        [this, name = std::string(name)] { return biezacy() ? field_of(a_, name) : std::string(); };
  };
  const bool kp = FILE_X("KP1_KW1.TXT");
  br_.add_column({"Nr", value_text("NR"), 2});
  br_.add_column({"Nazwisko imie",
                  [this, kp] {
                    if (!biezacy()) return std::string();
                    const std::string n = field_of(a_, "NAZWISKO");
                    return kp ? PADR(n, 21) + "|" + field_of(a_, "KOMU") : n;
                  },
                  30});
  br_.add_column({"Hasło"_cp,
                  [this] {
                    return biezacy() ? std::string(9, ' ') + PADR(field_of(a_, "SLUPEK"), 1)
                                     : std::string();
                  },
                  10});
  br_.head_sep("─┬─"_cp).col_sep(" │ "_cp).colors("W/N,N/W,N/W,N/GR,N/GR,N/W");
  br_.row_color([this]() -> std::pair<int, int> {
    const bool on = ZALOGOWANY() && !src_.eof() && biezacy() && field_of(a_, "NR") == M_NR;
    return on ? std::pair{5, 3} : std::pair{1, 3};
  });
  br_.on_idle([this](ui::Browser&) { pomoc(); });
  br_.on_key([this](ui::Browser&, int key) { return klawisz(key); });
  return br_.run();
}

}  // namespace

store::TableLayout rights_layout(std::span<const store::FieldSpec> existing) {
  store::LayoutContext ctx{markers(), existing, std::nullopt};
  store::TableLayout lay = store::layout("prawa", ctx);
  if (store::find_field(lay.fields, "HASLO_H") == nullptr)
    lay.fields.push_back({"HASLO_H", 'C', 128, 0});
  return lay;
}

bool TWORZ_PRAWA() {
  const int slot = SELECT();
  SELECT(kSlotPrawa);
  bool ok = store::TWORZ(store::spec_string(rights_layout(), kPrawaFile), true, store::STACJA) &&
            store::NET_USE(kPrawaFile, "prawa", true, 20);
  if (ok) {
    WorkArea& a = *AREA();
    xbase::Record r = a.blank_record();
    ok = r.put_str("NR", "0").ok() && r.put_str("PRAWA", std::string(20, 'T')).ok() &&
         r.put_str("PRAWA1", std::string(20, 'N')).ok() && r.put_str("NR_KASY", "1").ok();
    ok = ok && store::ADD_REC(10, r);
    store::USE_CLOSE();
  }
  SELECT(slot);
  return ok;
}

std::string NASTEPNY_NR(std::string_view last) {
  if (last.empty()) return "0";
  const char ch = last[0];
  if (ch >= '0' && ch <= '9') return "A";
  if (ch >= 'A' && ch < 'Z') return std::string(1, static_cast<char>(ch + 1));
  return {};
}

void WYLOGOWAC() {
  if (!ZALOGOWANY()) return;
  TONE(1800, 1);
  const std::string imie = TRIM(M_NAZWISKO);
  const bool ona = !imie.empty() && upper_cp(imie.back()) == 'A';
  _OKNO_(imie + (ona ? " wylogowana" : " wylogowany"));
  (void)LOG_OPERATORA("WYLOGOWANIE");  // a log line not written is said there
  M_NAZWISKO = std::string(30, ' ');
  M_NR = " ";
  M_PRAWA.clear();
}

namespace {

// "prawa.dbf" is missing. In a new installation (this run created its first
// month) it is created with the administrator's empty row; in a data
// directory that had its tables it was lost, and a new one (whose
// administrator sets a new password) needs the emergency password and is
// logged.
bool consent_without_rights_table() {
  const bool dane = sys::find_any_case("zn.dbf").has_value() ||
                    (!store::HH.empty() && store::period_exists(store::HH));
  if (store::NOWA_INSTALACJA || !dane) return true;
  LOG_INCYDENT("brak pliku prawa.dbf", "TB_PRAWA", __LINE__);
  _OKNO_("Brak pliku prawa.dbf", 3);
  _OKNO_("Odtworz kopie albo zaloz pusty", 3);
  if (!OKNO("CZY ZALOZYC NOWY PLIK OPERATOROW ?", "N")) return false;
  if (!ZGODA_ADMINISTRATORA("Hasło awaryjne:"_cp)) {
    LOG_INCYDENT("nie zalozono prawa.dbf (brak zgody)", "TB_PRAWA", __LINE__);
    return false;
  }
  LOG_INCYDENT("zalozono pusty plik prawa.dbf (haslo awaryjne)", "TB_PRAWA", __LINE__);
  return true;
}

// The list itself; `ended_with_esc` tells how it was left.
bool rights_list(bool* ended_with_esc) {
  auto& c = con();
  console::StateGuard guard(c);
  const auto screen = c.save_screen();
  const int previous = SELECT();
  SELECT(kSlotPrawa);
  if (!sys::find_any_case("prawa.dbf") && !(consent_without_rights_table() && TWORZ_PRAWA())) {
    SELECT(previous);
    return false;
  }
  SELECT(kSlotPrawa);
  if (!store::NET_USE(kPrawaFile, "prawa", false, 20)) {
    SELECT(previous);
    return false;
  }
  read_admin_password(*AREA());
  update_layout();
  WorkArea* a = AREA();
  if (a == nullptr) {
    SELECT(previous);
    return false;
  }
  read_admin_password(*a);
  {
    Lista lista(*a);
    const int key = lista.run();
    if (ended_with_esc) *ended_with_esc = key == ESC;
  }
  // The logged-in operator's settings, whichever row the cursor was on.
  GDZIE_WAGA.clear();
  store::RecordWalk walk2(*a);
  for (walk2.top(); walk2.more(); walk2.next()) {
    if (contains(UPPER(field_of(*a, "NAZWISKO")), "WAGA") ||
        contains(UPPER(field_of(*a, "DRUKARKA")), "WAGA"))
      GDZIE_WAGA += field_of(*a, "NR");
    if (ZALOGOWANY() && field_of(*a, "NR") == M_NR) {
      M_DRUKARKA = TRIM(field_of(*a, "DRUKARKA"));
      ARC_MAGAZYN = field_of(*a, "MAGAZYN");
      ARC_KOMU = field_of(*a, "KOMU");
      ARC_RD = PADR(field_of(*a, "RD"), 3);
      M_PRAWA2 = ALLTRIM(field_of(*a, "PRAWA2"));
      if (!ALLTRIM(field_of(*a, "SMTP")).empty()) M_SMTP = TRIM(field_of(*a, "SMTP"));
    }
  }
  const bool read = walk2.report("Blad odczytu " + UPPER(a->alias()));
  store::USE_CLOSE();
  if (!read) {
    SELECT(previous);
    c.restore(screen);
    return false;
  }
  // The proposed document type must be one of the dictionary.
  if (WorkArea* slow = AREA(9); slow != nullptr && slow->has("RD") && ALLTRIM(ARC_RD) != "") {
    const auto rec = slow->recno();
    bool found = false;
    store::RecordWalk walk3(*slow);
    for (walk3.top(); walk3.more() && !found; walk3.next())
      found = TRIM(slow->str("RD")) == TRIM(ARC_RD);
    if (!walk3.report("Blad odczytu " + UPPER(slow->alias()))) found = false;
    if (!found) ARC_RD = "   ";
    if (rec != 0) (void)slow->go_to(rec);  // the next move over it meets a failure again
  }
  SELECT(previous);
  c.restore(screen);
  return true;
}

void default_end() {
  (void)store::OUT_NET();  // a failure is said there; the workstation leaves either way
  store::ZAMKNIJ_WSZYSTKO();
  _OKNO_("KONIEC PRACY PROGRAMU");
  con().clear_screen();
  if (!ALLTRIM(M_NAZWISKO).empty()) (void)CZAS_PRACY("K");  // shown there when it fails
  std::exit(0);
}

}  // namespace

bool TB_PRAWA() {
  return rights_list(nullptr);
}

bool ZMIANAOPERATORA() {
  auto& c = con();
  const std::string drukarka = M_DRUKARKA, nr = M_NR;
  const int previous = SELECT();
  c.say(0, 72, store::TIME());
  c.say(1, 66, Date::today().to_text());
  for (;;) {
    bool esc = false;
    const bool opened = rights_list(&esc);
    if (ZALOGOWANY()) break;
    if ((esc || !opened) && OKNO("CZY CHCESZ ZAKONCZYC PRACE ?", "T")) {
      if (KONIEC_PRACY)
        KONIEC_PRACY();
      else
        default_end();
      return false;
    }
  }
  JEST_DF_300 =
      contains(M_DRUKARKA, "COM") || contains(M_DRUKARKA, "DF_IP") || !ALLTRIM(J_DF).empty();
  // The operator's fiscal printer model replaces the installation's for
  // this run; the installation's is kept in LJ_DF_NAZWA.
  if (M_NR != nr && !LJ_DF_NAZWA.empty()) {
    J_DF_NAZWA = LJ_DF_NAZWA;
    LJ_DF_NAZWA.clear();
  }
  bool model = false;
  for (std::string_view m : {"DF-300W", "DF-300Q", "DF-300", "FP-600"}) {
    if (!contains(M_DRUKARKA, m)) continue;
    if (LJ_DF_NAZWA.empty()) LJ_DF_NAZWA = J_DF_NAZWA;
    J_DF_NAZWA = PADR(m, 10);
    model = true;
    break;
  }
  if (!model && !LJ_DF_NAZWA.empty()) {
    J_DF_NAZWA = LJ_DF_NAZWA;
    LJ_DF_NAZWA.clear();
  }
  if ((contains(M_DRUKARKA, "COM") || contains(M_DRUKARKA, "DF_IP")) && M_DRUKARKA != drukarka &&
      !PRAWA2("RAMPA")) {
    c.push_key(ENTER);
    if (DF_300_START) DF_300_START();
  }
  if (contains(M_DRUKARKA, "DIBAL")) {
    int port = 1;
    for (int p = 1; p <= 4; ++p)
      if (contains(M_DRUKARKA, "DIBAL" + std::to_string(p))) port = p;
    if (DIBAL_START) DIBAL_START(port);
  }
  c.set_cursor(console::CursorShape::kNone);
  if (WorkArea* f = AREA(store::kSlotFirma); ZALOGOWANY() && f != nullptr) {
    OZNACZ_STACJE();
    SELECT(store::kSlotFirma);
    if (M_SMTP.empty() && f->has("SMTP")) M_SMTP = TRIM(f->str("SMTP"));
  }
  TOJESTKASA = PRAWA1(8);
  SELECT(previous);
  return true;
}

void OZNACZ_STACJE() {
  WorkArea* f = AREA(store::kSlotFirma);
  if (!ZALOGOWANY() || f == nullptr) return;
  const int previous = SELECT();
  SELECT(store::kSlotFirma);
  if (f->go_top().ok() && !f->eof() && f->has("ST") && REC_LOCK(10)) {
    std::string st = f->str("ST");
    if (store::STACJA >= 1 && store::STACJA <= static_cast<int>(st.size()))
      st[static_cast<size_t>(store::STACJA - 1)] = M_NR == "0" ? '\xB1' : M_NR[0];
    // A mark not written leaves "?" on the map, which only shows; the work
    // itself goes on once the failure is said.
    store::Writes w;
    w += f->put_str("ST", st);
    if (w.ok()) w += f->commit();
    w += f->unlock();
    (void)w.report("Blad zapisu firma.dbf");  // said there; the map only shows
  }
  SELECT(previous);
}

}  // namespace velt::rights
