// The special functions menu, its notes menu and the installer items.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "menus/menus.h"
#include "menus/podmenu.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/approval.h"
#include "rights/kant.h"
#include "rights/operators.h"
#include "rights/rights.h"
#include "service/copies.h"
#include "settings/blat.h"
#include "settings/parameter_file.h"
#include "settings/screens.h"
#include "store/close.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/station.h"
#include "ui/dialogs.h"
#include "ui/norton.h"

namespace velt {

using namespace velt::menus;
using console::con;
using rights::PRAWA;
using rights::PRAWA1;

namespace {

bool administrator() {
  return rights::M_NR == "0";
}

void operator_0_only(const std::function<void()>& action) {
  if (!administrator()) {
    _OKNO_("Zbyt male prawa,  nr # 0", 5);
    return;
  }
  action();
}

// The copy to a removable drive. A sales representative's copy of his own
// warehouses is an installation variant this version does not carry.
void drive_copy() {
  if (!PRAWA(12)) return;
  if (!ALLTRIM(rights::ARC_MAGAZYN).empty()) {
    POZA_WERSJA();
    return;
  }
  (void)service::ARC_DBF();  // the copy shows its own outcome; the menu goes on
}

// The restore of a copy: the company data shown, the emergency password,
// then the restore, which makes a safety copy of the current data just
// before it starts (without it the current data are not put at risk). The
// workstation's slot is taken anew by the restore: the operator still
// logged in is marked in it again.
void restore_copy() {
  if (!PRAWA(12) || FILE_X("BLOKUJ.503")) return;
  (void)ED_FIRMY(0);  // only shown: the restore below asks its own questions
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kAwaria, "Odtwarzanie zbiorow")) return;
  rights::LOG_INCYDENT("odtwarza zbiory z kopii", "SPECJALNE", __LINE__);
  const bool ok = service::UNARC_DBF([] { return service::ZIP_DBF("99"); });
  if (ok) rights::OZNACZ_STACJE();
}

void bookkeeping_copy() {
  if (!PRAWA(12)) return;
  if (FILE_X("F-K.TXT")) {
    const int n =
        MALE_MENU(5, 44, 8, 75, {"1. Kopiowanie od dnia do dnia", "2. Kopiowanie nowych zapisow "});
    // The copy shows its own outcome; the menu goes on.
    if (n == 1) (void)service::KOP_DLA_FK();  // shows its own outcome
    if (n == 2) POZA_WERSJA();
    return;
  }
  (void)service::KOP_DLA_FK();  // the copy shows its own outcome
}

void blat_settings() {
  operator_0_only([] {
    (void)ZROB_BLAT_DBF();  // says its failures; the menu goes on
  });
}

void cash_opening() {
  (void)USTAW_DATE(2);  // says its failures; the menu goes on
}

void company_data() {
  operator_0_only([] {
    (void)ED_FIRMY();  // Esc or a refusal is said there; the menu goes on
  });
}

void month_close() {
  // The close says itself why it stopped; the menu only goes on.
  if (store::SPR_ZAMKNIECIE(rights::M_NAZWISKO)) (void)store::M_CLOSE();  // says why it stopped
}

void clock_setting() {
  if (!PRAWA(14)) {
    TONE(500, 2);
    TONE(500, 2);
    _OKNO_("NIE MASZ PRAWA !!!", 2);
    return;
  }
  (void)USTAW_CZAS();  // the setting shows its own outcome
}

void period_change() {
  if (store::ZM_BMR()) store::HH_ARC.clear();
}

void zeroing() {
  if (PRAWA1(3)) return;
  if (!store::ZEROWANIE_ZATWIERDZ) {
    store::ZEROWANIE_ZATWIERDZ = [] {
      return rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor, "Zerowanie danych");
    };
  }
  store::zamkniecie_detail::parametry_do_koniec();
  store::ZEROWANIE();
  store::shown_if_failed("Nie usunalem KONIEC.TXT", sys::remove_file(sys::resolve("KONIEC.TXT")));
}

void reorganisation() {
  if (!OKNO("Czy masz na to czas ?", " ")) return;
  store::KOREKTA__AS = true;
  // The rebuild shows its own failures; the menu only goes on.
  (void)store::INIT_NTX("z korekta As");  // says its failures
  store::KOREKTA__AS = false;
}

// The operators' notes: the audit log, its archive, and the log of the
// emergency password's uses (the incident log).
void operator_notes() {
  const int n =
      MALE_MENU(17, 58, 21, 79,
                {" Uwagi bieżące       "_cp, " Archiwum            ", " Uzycia hasla awar.  "});
  switch (n) {
    case 1:
      if (ALLTRIM(J_KANTY) == "N") {
        _OKNO_("Brak uwag", 2);
      } else if (!FILE_X(rights::kOperatorLog)) {
        TONE(500, 2);
        _OKNO_("Brak zbioru ?", 2);
      } else {
        NIEZBUDOWANA("S12", 1);
      }
      break;
    case 2: {
      const bool kant = J_NAZWA.find("(K)") != std::string::npos;
      const std::string katalog = kant ? "KANT" : "OPERATOR";
      if (!store::shown_if_failed("Nie utworzylem " + katalog, sys::make_dirs(sys::resolve(katalog))))
        break;
      if (!NORTON(katalog, kant ? "*.*" : "*.TXT").empty()) NIEZBUDOWANA("S12", 1);
      break;
    }
    case 3:
      if (!store::shown_if_failed("Nie utworzylem " + std::string(kIncidentLogDir),
                                  sys::make_dirs(sys::resolve(kIncidentLogDir))))
        break;
      if (!NORTON(kIncidentLogDir, "*.TXT").empty()) NIEZBUDOWANA("S12", 1);
      break;
  }
}

void printout_editor() {
  if (!PRAWA(7)) {
    _OKNO_(TRIM(rights::M_NAZWISKO) + " - brak prawa poprawy", 2);
    return;
  }
  NIEZBUDOWANA("S", 13);
}

// An installer item ends the program with its exit code, so that the
// calling script runs the installer's task.
void installer_item(int n, const std::string& tekst) {
  if (UPPER(ALLTRIM(tekst)) == "ZEROWANIE" && !OKNO("Czy na pewno zerowac ?", " ")) return;
  const int kod = 100 + n;
  (void)store::OUT_NET();  // shown there when it fails; the program ends either way
  con().clear_screen();
  if (KONIEC_Z_KODEM) {
    KONIEC_Z_KODEM(kod);
  } else {
    std::exit(kod);
  }
}

}  // namespace

void SPECJALNE() {
  // The operator's fiscal printer model stays in force for this run.
  (void)reload_parameters_shown(true);  // a refused file is said there; the values in memory stand
  WYBOR_Z_ARGUMENTU('2', K_SPECJALNE);
  Podmenu m("S", &K_SPECJALNE);
  m.top = 0, m.left = 42, m.bottom = 20, m.right = 79, m.separators = {6, 8, 13};
  const bool f3 = PRAWA1(3), arc = TRYB_ARCHIWUM();
  bool witek_zamyka = false;
  for (const std::string* w : {&J_WITEK1, &J_WITEK2, &J_WITEK3}) {
    if (UPPER(*w).find("ZAMKNI") != std::string::npos) witek_zamyka = true;
  }
  const bool kopie = PRAWA(12) && !f3 && !arc;
  m.add(2, " Edycja bazy BLAT", true, blat_settings);
  m.add(3, " Kopiowanie zbiorów na PENa"_cp, kopie, drive_copy);
  m.add(4, "*Odtwarzanie zbiorów z PENa"_cp, kopie, restore_copy);
  m.add(5, " Kopiowanie zbiorów dla systemu F-K"_cp, kopie, bookkeeping_copy);
  m.add(7, "*Zamkniecie okresu obrachunkowego", !f3 && !arc && !witek_zamyka, month_close);
  m.add(9, " Ustawienie BO kasy", !f3, cash_opening);
  m.add(10, " Ustawienie zegara  /daty i czasu/", !f3, clock_setting);
  m.add(11, " Edycja danych o firmie", !f3, company_data);
  m.add(14, "*Zmiana bieżacego okresu obrach."_cp, PRAWA(10) && !f3, period_change);
  m.add(15, "*Opcja administratora - zerowanie", administrator() && !arc, zeroing);
  m.add(16, " Reorganizacja zbiorow /uzgodnienia/", !f3 && !arc, reorganisation);
  m.add(17, " Uwagi o pracy operatorów"_cp, PRAWA(1) && ALLTRIM(J_KANTY) == "T" && !f3 && !arc,
        operator_notes);
  m.add(18, " Edytor wydrukow", true, printout_editor);
  m.add(19, " Scalanie paragonów (SD)"_cp, !arc && !rights::TOJESTKASA, POZA_WERSJA);
  for (Pozycja& p : m.items) {
    if (!p.shown) p.action = nullptr;
  }

  // Installer items after the last non-empty J_WITEKn; an empty one before
  // it stays blank so that each keeps its number and exit code.
  const std::string* witek[] = {&J_WITEK1, &J_WITEK2, &J_WITEK3};
  int ostatni = 0;
  for (int i = 0; i < 3; ++i) {
    if (!ALLTRIM(*witek[i]).empty()) ostatni = i + 1;
  }
  for (int i = 0; i < ostatni; ++i) {
    const std::string tekst = TRIM(*witek[i]);
    const bool jest = !ALLTRIM(tekst).empty();
    m.add(21 + i, " " + tekst, jest,
          jest ? std::function<void()>([i, tekst] { installer_item(i + 1, tekst); }) : nullptr);
  }
  if (ostatni > 0) {
    m.bottom = 21 + ostatni;
    m.separators.push_back(20);
  }

  for (int n : {3, 5, 6, 9, 10, 11}) m.items[n - 1].cd_refused = true;
  // "BLOKUJ.5nn": the item has expired; an Esc cancels the action's first
  // question or form.
  m.before = [](int n) {
    if (FILE_X("BLOKUJ.5" + STR2(n))) {
      _OKNO_("opcja wygasla", 1);
      con().push_key(ESC);
    }
  };
  PODMENU(m);
}

}  // namespace velt
