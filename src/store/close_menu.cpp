// The other whole-period operations of the special functions: the move to
// the previous month, the checks before a close, the rescue rebuild and the
// zeroing of data.
#include "core/date.h"
#include "core/keys.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "store/close.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "store/records.h"
#include "ui/dialogs.h"
#include "ui/picklist.h"

namespace velt::store {

using namespace zamkniecie_detail;
using console::con;
using xbase::WorkArea;

namespace {

std::string company_period() {
  if (AREA(1) == nullptr) return HH;
  if (!shown_if_failed("Blad odczytu firma.dbf", AREA(1)->go_top())) return HH;
  const std::string p = period_of_bmr(AREA(1)->str("BMR"));
  return p.empty() ? HH : p;
}

// Shows a warning for `seconds`; false when it was left with Esc.
bool warning_confirmed(std::string_view text, double seconds) {
  con().set_last_key(0);
  _OKNO_(text, seconds);
  return con().last_key() != ESC;
}

void log_operation(std::string_view text, int line, std::string_view routine) {
  const std::string time = TIME();
  const Status st =
      append_incident(HH, incident_line(Date::today(), time.substr(0, 5), "",
                                        "stacja " + STR2(STACJA), text, routine, line));
  (void)shown_if_failed("Nie moge zapisac dziennika zdarzen", st);  // what was done stands
}

}  // namespace

bool ZM_BMR() {
  // The current period.
  HH = company_period();
  const auto okres = Period::parse(HH);
  if (!okres) return false;
  const std::string poprzedni = okres->previous().text();
  // The previous month must have data.
  if (!period_exists(poprzedni)) {
    _OKNO_("Zmiana nie jest mozliwa /brak baz/", 3);
    return false;
  }
  // The parameters kept in KONIEC.TXT.
  parametry_do_koniec();
  if (!open_company_exclusive(1)) {
    _OKNO_("Wszyscy musza wyjsc z programu", 3);
    // The workstation stays in its month with its tables open again.
    if (AREA(1) != nullptr) (void)INIT_DBF();  // names a table it cannot open
    return false;
  }
  // The question.
  if (!OKNO("Chcesz miec  " + month_name(poprzedni) + "  ?", "N")) {
    (void)open_company_shared();  // says its failure and ends the program
    (void)INIT_DBF();        // names a table it cannot open
    return false;
  }
  // The move, said on screen.
  _OKNO_("Zmieniam okres na " + month_name(poprzedni), 1);
  SELECT(1);
  if (!REC_LOCK(5)) {
    _OKNO_("Plik firma.dbf niedostepny", 3);
    if (open_company_shared()) (void)INIT_DBF();  // names a table it cannot open
    return false;
  }
  Writes w;
  w += AREA(1)->put_str("BMR", bmr_of_period(poprzedni));
  w += AREA(1)->unlock();  // writes the record
  if (!w.report("Blad zapisu firma.dbf")) {
    if (open_company_shared()) (void)INIT_DBF();  // back in the month it was in
    return false;
  }
  HH_OLD = poprzedni;
  ZAMKNIJ_WSZYSTKO();
  return INIT_DBF(poprzedni);
}

bool SPR_ZAMKNIECIE(std::string_view nazwisko) {
  if (!HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  for (const std::string* w : {&J_WITEK1, &J_WITEK2, &J_WITEK3}) {
    if (UPPER(*w).find("ZAMKNI") != std::string::npos) return false;
  }
  const auto okres = Period::parse(company_period());
  if (!okres) return false;
  auto za_wczesnie = [&] { return okres->last_day() > Date::today() - 3; };
  if (!za_wczesnie()) return true;
  if (!warning_confirmed("NIE ZAMYKAJ JESZCZE MIESIACA !", 5)) return false;
  // The clock belongs to the system: the operator is only told so.
  if (!warning_confirmed("Szukasz kłopotów czy masz złą datę ?"_cp, 5)) return false;
  if (!warning_confirmed("Date i czas komputera ustawia system", 5)) return false;
  if (!za_wczesnie()) return true;
  if (!warning_confirmed("NAROBISZ JAJ !!!  BAW SIE CZYMŚ INNYM !"_cp, 5)) return false;
  if (!warning_confirmed(ALLTRIM(nazwisko) + " szukasz kłopotów !"_cp, 7)) return false;
  con().set_last_key(0);
  _OKNO_("ESC - Wyjscie", 7);
  // Only a key closes anyway; Esc or no answer leaves the month open.
  const int key = con().last_key();
  return key != 0 && key != ESC;
}

bool RATUNEK() {
  if (!HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  parametry_do_koniec();
  // A company table that holds records beyond its count cannot be opened
  // at all: it is counted in first (its exclusive open proves nobody works).
  (void)DOLICZ_REKORDY("", true);  // a table left as it was is named by its open
  if (!open_company_exclusive(1)) {
    _OKNO_("Wszyscy musza wyjsc z programu", 3);
    return false;
  }
  ZAMKNIJ_WSZYSTKO();
  _OKNO_("NIE WOLNO PRZERWAC", 1);
  if (ODSWIEZ) (void)ODSWIEZ();  // only redraws the screen
  ZAMKNIJ_WSZYSTKO();
  SELECT(1);
  if (!NET_USE("firma", "firma", true, 1)) {
    _OKNO_("Wszyscy musza wyjsc z programu", 3);
    if (KONIEC_PROGRAMU) KONIEC_PROGRAMU();
    return false;
  }
  KOREKTA__AS = false;
  // Tables that hold records beyond their count, before the rebuild reads
  // them: a table left as it is stops the rebuild with its name.
  if (!shown_if_failed("Blad odczytu firma.dbf", AREA(1)->go_top())) return false;
  (void)DOLICZ_REKORDY(period_of_bmr(AREA(1)->str("BMR")), false);  // see above
  return INIT_NTX();
}

// ---- zeroing ----

namespace {

constexpr const char* kTabeleOkresu[] = {"as",    "zo",   "zd",    "zp",   "zf", "dow",
                                         "dowod", "fa_n", "fa_nx", "slow", "pk"};

// Opens a table of the current period exclusively in a scratch slot.
WorkArea* open_exclusively(std::string_view key) {
  if (!open_table(88, key, true, 1)) return nullptr;
  return AREA(88);
}

void close_88() {
  SELECT(88);
  USE_CLOSE();
}

bool clear_fields(std::string_view key, const std::vector<std::string>& pola) {
  WorkArea* a = open_exclusively(key);
  if (a == nullptr) return false;
  Status st = for_each_record(*a, [&](WorkArea& r) {
    Writes w;
    for (const std::string& f : pola) {
      if (!r.has(f)) continue;
      const xbase::Field& fld = r.structure().field(r.structure().index_of(f));
      if (fld.type == 'N') {
        w += r.put_num(f, 0);
      } else if (fld.type == 'D') {
        w += r.put_date(f, "");
      } else {
        w += r.put_str(f, "");
      }
    }
    return w.status();
  });
  if (st.ok()) st = a->flush();
  close_88();
  return shown_if_failed("Blad zapisu " + UPPER(key) + ".DBF", st);
}

bool empty_table(std::string_view key) {
  WorkArea* a = open_exclusively(key);
  if (a == nullptr) return false;
  const Status st = a->zap();
  close_88();
  return shown_if_failed("Blad zapisu " + UPPER(key) + ".DBF", st);
}

void soft_reset() {
  if (!ZEROWANIE_ZATWIERDZ || !ZEROWANIE_ZATWIERDZ()) return;
  // Each table that fails is shown by clear_fields/empty_table and the zeroing
  // goes on with the others; the log says whether it was complete.
  bool calosc = true;
  calosc &= clear_fields(
      "as", {"N_BO_I",  "N_BO_W",  "N_P_I",    "N_R_I",    "B_BO_I",  "B_BO_W",   "B_P_I",
             "B_P_W",   "B_R_I",   "B_R_I_SD", "B_R_W",    "ILOSC",   "S_Z_PZ",   "DATA_PZ",
             "RD_PZ",   "NRD_PZ",  "TEZ_PZ",   "ILOSC_PZ", "DATA_SD", "ILOSC_SD", "DATA_BO",
             "DATA_ZB", "REZERWA", "REZERWA0", "REZERWA9"});
  for (const char* key : {"zo", "zd", "zp", "zf"}) {
    calosc &=
        clear_fields(key, {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBWN", "OBMA", "POWN", "POMA"});
  }
  for (const char* key : {"dow", "dowod", "fa_n", "fa_nx"}) calosc &= empty_table(key);
  if (WorkArea* pk = open_exclusively("pk")) {
    std::vector<std::string> liczby;
    for (const xbase::Field& f : pk->structure().fields()) {
      if (f.type == 'N') liczby.push_back(f.name);
    }
    close_88();
    calosc &= clear_fields("pk", liczby);
  } else {
    calosc = false;
  }
  calosc &= clear_fields("slow", {"NRD"});
  SELECT(1);
  if (REC_LOCK(5)) {
    Writes w;
    for (const char* f : {"KP", "KW", "NO", "KP_KW", "KP_", "WE"}) {
      if (AREA(1)->has(f)) w += AREA(1)->put_num(f, 0);
    }
    w += AREA(1)->unlock();  // writes the record
    calosc &= w.report("Blad zapisu firma.dbf");
  } else {
    _OKNO_("Plik firma.dbf niedostepny", 3);
    calosc = false;
  }
  log_operation("zerowanie lagodne " + HH + (calosc ? "" : " - niepelne"), __LINE__, "ZEROWANIE");
}

void full_reset() {
  std::vector<std::string> items;
  for (const char* t : kTabeleOkresu) items.push_back(PADR(UPPER(t), 10));
  const auto screen = con().save_screen();
  con().say(2, 31, "ZEROWANIE  ZBIOROW");
  for (;;) {
    ui::PickList list(3, 33, 23, 44, items);
    const int n = list.run();
    if (n == 0) break;
    const std::string key = kTabeleOkresu[n - 1];
    if (!OKNO("Wyzerowac " + UPPER(key) + ".DBF ?", "N")) continue;
    if (empty_table(key))
      log_operation("zerowanie pelne " + HH + "\\" + key, __LINE__, "ZEROWANIE");
  }
  con().restore(screen);
}

void pack_cleanup() {
  std::string nie;
  for (const char* key : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "fa_nx", "slow"}) {
    WorkArea* a = open_exclusively(key);
    if (a == nullptr || !a->pack().ok()) nie += " " + UPPER(key);
    if (a != nullptr) close_88();
  }
  log_operation("czyszczenie PACK " + HH + (nie.empty() ? "" : ", bez:" + nie), __LINE__,
                "ZEROWANIE");
}

// The e-invoice reporting mark of every header is cleared.
void clean_ksef_folders() {
  if (clear_fields("dowod", {"KSEF_TN"})) {
    log_operation("kasowanie znacznikow KSeF " + HH, __LINE__, "ZEROWANIE");
  }
}

}  // namespace

void ZEROWANIE() {
  if (!HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return;
  }
  HH = company_period();
  if (!open_company_exclusive(1)) {
    _OKNO_("Wszyscy musza wyjsc z programu !", 3);
    (void)INIT_DBF();  // names a table it cannot open
    return;
  }
  const auto screen = con().save_screen();
  auto& c = con();
  c.clear_screen();
  c.say(3, 10, "1. Zerowanie lagodne");
  c.say(4, 14, "stany, salda i dokumenty miesiaca znikaja, kartoteki zostaja");
  c.say(6, 10, "2. Zerowanie pelne");
  c.say(7, 14, "wybrane zbiory sa oprozniane");
  c.say(9, 10, "3. Czyszczenie PACK");
  c.say(10, 14, "usuniecie skasowanych rekordow");
  c.say(12, 10, "4. Czyszcz. Gen KSeF");
  c.say(13, 14, "kasowanie znacznika wyslania KSeF w dokumentach");
  c.say(16, 10, "Esc - Wyjscie");
  int key = 0;
  while (key != ESC && (key < '1' || key > '4')) key = c.inkey(console::kWaitForever);
  c.restore(screen);
  switch (key) {
    case '1':
      soft_reset();
      break;
    case '2':
      full_reset();
      break;
    case '3':
      pack_cleanup();
      break;
    case '4':
      clean_ksef_folders();
      break;
    default:
      (void)open_company_shared();  // says its failure and ends the program
      (void)INIT_DBF();        // names a table it cannot open
      return;
  }
  ZAMKNIJ_OBSZARY();
  (void)INIT_NTX();  // says its failures
}

}  // namespace velt::store
