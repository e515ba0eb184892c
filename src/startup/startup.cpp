// Start-up: from the runtime settings to the main loop, in the order the
// program has always done it (see MAIN below).
#include "startup/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "devices/paragon.h"
#include "documents/dokumenty.h"
#include "menus/menus.h"
#include "money/ekrany.h"
#include "money/kasa.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/podglad.h"
#include "print/strumien.h"
#include "registers/contractors.h"
#include "registers/doc_types.h"
#include "registers/stock_cards.h"
#include "rights/approval.h"
#include "rights/kant.h"
#include "rights/operators.h"
#include "rights/rights.h"
#include "service/copies.h"
#include "settings/param_registry.h"
#include "settings/parameter_file.h"
#include "settings/screens.h"
#include "startup/startup_internal.h"
#include "store/check.h"
#include "store/close.h"
#include "store/periods.h"
#include "store/station.h"
#include "tax/ksef.h"
#include "store/workspace.h"
#include "tax/ksef_csv.h"
#include "trade/ksiegowanie.h"
#include "ui/calculator.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using console::con;

constexpr std::string_view kPomylka = " - to jakas pomylka!!!";

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return UPPER(text).rfind(UPPER(prefix), 0) == 0;
}

// "mm.yy" with a month 1-12: the form of a period argument.
bool period_form(std::string_view s) {
  if (s.size() != 5 || s[2] != '.') return false;
  for (int i : {0, 1, 3, 4})
    if (s[i] < '0' || s[i] > '9') return false;
  const int month = (s[0] - '0') * 10 + (s[1] - '0');
  return month >= 1 && month <= 12;
}

// The stock table of the period "mm.yy" exists.
bool period_has_stock(std::string_view mmyy) {
  return period_form(mmyy) && FILE_X(std::string(mmyy.substr(3, 2)) + "\\" +
                                     std::string(mmyy.substr(0, 2)) + "\\AS.DBF");
}

void wrong_argument(std::string_view period) {
  for (int i = 0; i < 2; ++i) _OKNO_(std::string(period) + std::string(kPomylka));
}

std::string this_month() {
  const Date d = Date::today();
  return STR2(d.month()) + "." + STR2(d.year() % 100);
}

// Ends the program before a workstation slot is held.
void end_at_once(int code) {
  store::ZAMKNIJ_WSZYSTKO();
  KOD_WYJSCIA = code;
  if (ZAKONCZ_PROCES) ZAKONCZ_PROCES(code);
  std::exit(code);
}

// The date and the name of the program file.
void program_file() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  NAZWA_EXE = UPPER(exe.stem().string());
  if (auto info = sys::file_info(exe)) {
    const Date epoch = Date::from_ymd(1970, 1, 1);
    std::tm tm{};
    const std::time_t t = info->modified;
    if (localtime_r(&t, &tm) != nullptr)
      D_EXE = Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    else
      D_EXE = epoch + static_cast<int>(t / 86400);
  }
}

void banner() {
  auto& c = con();
  c.set_color("W/N");
  c.clear_screen();
  c.say(11, 0, CENTRUJ("VELT"), "W+/N");
  c.say(12, 0, CENTRUJ("handel i magazyn"), "W/N");
}

// Start without an argument: two seconds to press Esc (end) or F6 (another
// period for this start).
void period_prompt() {
  auto& c = con();
  c.set_cursor(console::CursorShape::kUnderline);
  c.say(24, 0, "Wybierz miesiac.rok  [mm.rr] : .....");
  const int key = c.inkey(2);
  if (key == ESC) {
    _OKNO_("Esc - KONIEC");
    end_at_once(0);
    return;
  }
  if (key == F6 && !FILE_X("F6.TXT")) {
    std::string entry = this_month();
    c.say(24, 40, "Enter");
    ui::Form f;
    f.text(24, 31, entry, "!!.!!");
    if (f.read()) {
      if (period_has_stock(entry))
        store::WWW = entry;
      else
        wrong_argument(entry);
    }
  }
  c.set_color("W/N");
  c.clear(24, 0, 24, 79);
  c.set_cursor(console::CursorShape::kNone);
}

// The argument: installer, rescue, the start mode WWW.
void examine_argument() {
  const std::string& w = WEJSCIE;
  if (starts_with_ci(w, "install")) (void)INST_VELT(false);  // always true: the screen saves itself
  if (starts_with_ci(w, "999")) {
    store::STACJA = 1;
    if (!store::RATUNEK()) end_at_once(kExitRescueFailed);
    store::ZAMKNIJ_OBSZARY();
  }
  store::WWW = starts_with_ci(w, "cd") ? "CD" + w.substr(2) : w;
  if (period_form(w) && !period_has_stock(w)) {
    wrong_argument(w);
    store::WWW.clear();
  }
}

// Values that hold for the whole run whatever the parameter file says. The
// first login reloads the file (work-time log), so they are set again after
// it.
void forced_values() {
  force_start_values();
  PODSTAWA_CENA0 = true;
  DOW_BLOKUJ = false;
}

void run_values() {
  if (J_WALUTA == "N") store::JEST_WALUTA = "N";
  J_PTUZ = "ZW";
  L_MAG_INDEKS = J_MAG_GLOW + std::string(8, ' ');
  PLIK_PEN = TRIM(J_NAPED) + ":\\pen.txt";
}

void save_or_say() {
  if (auto st = save_parameters(); !st)
    _OKNO_("Nie zapisano parametr.mem: " + st.error().message(), 3);
}

// The parameter file, the rate table and the values forced at every start.
void parameters() {
  if (FILE_X(kParameterFile)) {
    const ParamLoad load = load_parameters();
    if (!load.ok) _OKNO_("Blad pliku parametr.mem: " + load.reason, 3);
    J_PKWIU = "T";
    const std::string vat = J_VAT;
    (void)VAT_DOMYSLNY(0);  // always true: it only normalises the code
    const bool vat_changed = J_VAT != vat;
    if (load.ok && vat_changed) save_or_say();
    // Repair mode keeps three decimals of quantities, unless the fiscal
    // printer's protocol only takes two.
    if (load.ok && starts_with_ci(WEJSCIE, "3") && J_DF_NAZWA.find("POSNET") == std::string::npos) {
      J_I3 = "3";
      save_or_say();
    }
  } else {
    J_PKWIU = "T";
    (void)VAT_DOMYSLNY(0);  // always true: it only normalises the code
    save_or_say();
  }
  if (renew_rate_table()) save_or_say();
  forced_values();
}

bool cash_desk_files() {
  return FILE_X("kasa.exe") || FILE_X("HKASA.EXE");
}

}  // namespace

std::string CZYTAJ_POMINAC() {
  std::string s = "," + CZYT_TXT("POMINAC.TXT") + ",";
  if (FILE_X("KP_.---") || FILE_X("KW_.---")) s += ",KP_,KW_,";
  return s;
}

std::string CZYTAJ_BANKBOLD() {
  const auto path = sys::find_any_case("BANKBOLD.TXT");
  if (!path) return "";
  auto text = sys::read_file(*path);
  if (!text || text->size() > 20) return "";
  std::string s = *text;
  for (char& ch : s)
    if (ch == '\r' || ch == '\n') ch = ' ';
  return ALLTRIM(s);
}

Date CZYTAJ_DATA_RR() {
  const Date fallback = Date::from_ymd(2001, 1, 1);
  if (!FILE_X("DATA.RR")) return fallback;
  const auto d = Date::parse(CZYT_TXT("DATA.RR").substr(0, 10));
  if (!d || d->empty() || *d > Date::today()) return fallback;
  return *d;
}

void ZMIENNE_DOMYSLNE() {
  WEJSCIE.clear();
  K_GLOWNE = 3;
  KLUCZ = 0;
  M_PODATEK0 = "  ";
  M_DATA = M_TERMIN = Date::today();
  M_RD = "SD ";
  M_NRD = M_ODB = M_DOST = std::string(8, ' ');
  M_KTO = "O";
  M_MAG = MMM_MAG = "1";
  M_SPZ = "G";
  M_TEZ = 0;
  Z_ODF = "ZO";
  L_MAG_INDEKS.clear();
  PODSTAWA_CENA0 = true;
  DOW_BLOKUJ = false;
  M_DATA_RR = Date::from_ymd(2001, 1, 1);
  M_BANKBOLD.clear();
  JF_KP = JF_KW = JF_NO = JF_WE = JF_KP_KW = JF_KP_ = 0;
  KOD_WYJSCIA = 0;
  EKRAN_MAIN = {};

  store::WWW.clear();
  store::STACJA = 1;
  store::INDEKSOWAC = false;
  store::PIERWSZE_WEJSCIE = false;
  store::HH.clear();
  store::HH_OLD.clear();
  store::HH_NEW.clear();
  store::HH_ARC.clear();
  store::KOREKTA__AS = false;
  store::BYLO_INDEKSOWANIE = false;
  store::NOWA_INSTALACJA = false;
  store::PLIK = "rob\\wydruk" + STR2(store::STACJA) + ".prn";
  store::M_RD_POMIN.clear();

  rights::M_NR = " ";
  rights::M_NAZWISKO = std::string(30, ' ');
  rights::M_PRAWA = std::string(20, ' ');
  rights::M_PRAWA1 = std::string(20, 'N');
  rights::M_PRAWA2.clear();
  rights::M_DRUKARKA = "EPSON";
  rights::TOJESTKASA = false;

  K_ASORTYMENT = K_KONTRAHENCI = K_OBROTY = K_RAPORTY = K_SPECJALNE = LK_OPCJA = 1;
  POM = 0;
  POMOC = 0;
  KONIEC_WYBRANY = false;
  WWW_UZYTE = false;

  reset_parameters();
  forget_parameter_file();
  LJ_DF_NAZWA.clear();
  PLIK_PEN = TRIM(J_NAPED) + ":\\pen.txt";
}

void MAIN(std::optional<std::string> argument) {
  auto& c = con();
  start_afresh();

  // Runtime settings. Names are made lower case and trimmed by the name
  // resolver; forms start in insert mode and leave a field only by a key;
  // menus wrap; the break key is an ordinary key in raw mode.
  c.set_cursor(console::CursorShape::kNone);
  c.set_hotkey(console::kKeyAltK, KALK);
  store::set_parameter_copy_writer([] {
    if (Status s = write_parameter_copy(); !s) _OKNO_("Nie zapisano parametr.txt: " + s.error().message(), 3);
  });
  rights::KONIEC_PRACY = [] { KONIEC_PROGRAMU(); };
  // An operator with a fiscal printer gets its menu at log-in; a menu that
  // cannot start says why itself.
  rights::DF_300_START = [] { static_cast<void>(devices::DF_300()); };
  // The cash documents reach the workstation's fiscal printer, when it has
  // one: the drawer after a printed cash document, the one-line receipt of a
  // cash receipt. Failures are said by the device operations.
  money::OTWORZ_SZUFLADE = [] {
    if (JEST_DF_300) static_cast<void>(devices::WYSWIETL(1));
  };
  money::PARAGON_JEDNOLINIOWY = [](std::string_view tekst, double kwota, std::string_view vat) {
    if (!JEST_DF_300) {
      _OKNO_("Brak drukarki fiskalnej", 3);
      return false;
    }
    return devices::KP_DO_DF(tekst, vat, kwota);
  };
  store::KONIEC_PROGRAMU = [] { KONIEC_PROGRAMU(); };
  store::ZGODA_ADMINISTRATORA = [](std::string_view prompt) {
    return rights::ZGODA_ADMINISTRATORA(prompt);
  };
  KONIEC_Z_KODEM = [](int code) {
    KOD_WYJSCIA = code;
    KONIEC_PROGRAMU();
  };
  service::KONIEC_PO_NIEUDANYM_ODTWORZENIU = [] {
    KOD_WYJSCIA = kExitRestoreFailed;
    KONIEC_PROGRAMU();
  };
  NOWY_TERMIN = [](const Date& d) { M_TERMIN = d; };
  registers::ZO_NIEDOSTEPNE = [](const std::string& option) { NIEDOSTEPNE(option); };
  money::ZAREJESTRUJ_MONEY();
  // Enter on a settlement entry opens its document in the viewing cycle.
  money::POKAZ_DOKUMENT = [](std::string_view rd, std::string_view nrd, std::string_view) {
    documents::DBU_DOW(1, rd, nrd);
  };
  // Alt-F3 on a customer's entries: an invoice taking over the marked issue
  // notes, made and posted in the document cycle.
  money::FAKTURA_ZBIORCZA = [](std::string_view, std::string_view odb, std::string_view uwagi) {
    documents::ZADANY_DOWOD = documents::ZadanyDowod{"FV ", std::string(odb), std::string(uwagi)};
    documents::DBU_DOW(0);
  };
  registers::AS_NIEDOSTEPNE = [](const std::string& option) { NIEDOSTEPNE(option); };
  // Alt-F10 of the document list reads the sending program's numbers back.
  documents::KSEF_CSV = [] { tax::KSEF_CSV(); };
  // Printouts of the registers are shown from the workstation's print file.
  const auto podglad = [] { print::READTEXT(store::PLIK.empty() ? print::plik_podgladu() : store::PLIK); };
  registers::ZO_VIEW_DRUK = podglad;
  registers::AS_VIEW_DRUK = podglad;
  PODGLAD_WYDRUKU = podglad;
  PODGLAD_PLIKU = [](const std::string& plik) { print::READTEXT(plik); };
  documents::KSEF_GENERUJ = [](const documents::DokumentKsef& d, bool podglad) {
    return tax::KSEF_EKRAN(tax::KsefDokument{d.data, d.rd, d.nrd}, podglad);
  };

  // Program-wide variables and parameters at their defaults.
  ZMIENNE_DOMYSLNE();
  WEJSCIE = argument ? *argument : "";
  program_file();
  // A restore's swap stopped half-way is finished or undone before any
  // table is opened.
  if (!service::DOKONCZ_ODTWARZANIE()) end_at_once(kExitRestoreFailed);

  // Lists and texts of the data directory.
  store::M_RD_POMIN = CZYTAJ_POMINAC();
  M_BANKBOLD = CZYTAJ_BANKBOLD();

  // Banner, the argument, the period prompt.
  banner();
  examine_argument();
  if (!argument) period_prompt();

  // The working document.
  M_RD = "SD ";
  M_ODB = std::string(8, ' ');
  M_DATA = M_TERMIN = Date::today();

  // Parameters and the farmer-invoice date.
  parameters();
  M_DATA_RR = CZYTAJ_DATA_RR();

  // A workstation slot.
  _OKNO_("Indeksowanie - prosze czekac ...", "T");
  const int stacja = argument ? store::IN_NET(1) : store::IN_NET();
  if (stacja == 0) end_at_once(store::exit_code(store::IN_NET_ODMOWA));
  slot_taken(true);

  // The tables.
  const bool opened = store::INDEKSOWAC ? store::INIT_NTX() : store::INIT_DBF();
  if (!opened) {
    (void)store::OUT_NET();  // a failure is said there; the workstation leaves either way
    end_at_once(kExitTablesFailed);
  }
  // A document this workstation left half posted (or open for correction)
  // is finished now, and its leftover reservations released. A failure was
  // told on screen and the journal stays for the next start.
  if (!trade::DZIENNIK_PRZY_STARCIE()) _OKNO_("Sprawdz dowody tej stacji", 3);

  // The first workstation opens the day in the operator log (a line not
  // written is shown there); the values of this run; the start menu.
  if (store::STACJA == 1) (void)rights::TWORZ_KANT(0);  // a line not written is said there
  run_values();
  rights::TOJESTKASA = rights::TOJESTKASA || cash_desk_files();
  KOD_WYJSCIA = 0;
  const std::string first = ALLTRIM(WEJSCIE).substr(0, 1);
  K_GLOWNE = first == "1" ? 4 : first == "2" ? 5 : 3;

  // The main screen; the company data when the company has no name.
  EKRAN_GLOWNY();
  if (!read_cash_counters()) _OKNO_("Nie odczytalem licznikow kasy", 3);
  c.clear_keys();
  if (xbase::WorkArea* f = store::AREA(store::kSlotFirma);
      f != nullptr && f->has("NODB") && ALLTRIM(f->str("NODB")).empty()) {
    (void)ED_FIRMY();  // Esc or a refusal is said there; the start goes on
    EKRAN_GLOWNY();
  }

  // Login (Esc and a confirmed end leave through the end sequence).
  if (!rights::ZMIANAOPERATORA()) KONIEC_PROGRAMU();
  rights::TOJESTKASA = rights::TOJESTKASA || cash_desk_files();
  forced_values();
  run_values();

  // Straight into the highlighted option and its first item.
  c.push_key(ENTER);
  EKRAN_GLOWNY();
  M_SPZ = J_SPZ;
  c.push_key(ENTER);

  // The main loop, then the end of work.
  GLOWNA_PETLA();
  KONIEC_PRACY();
}

int program_main(int argc, char** argv) {
  std::optional<std::string> argument;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      const char* dir = argv[++i];
      if (::chdir(dir) != 0) {
        std::fprintf(stderr, "velt: cannot use the data directory %s: %s\n", dir,
                     std::strerror(errno));
        return kExitBadDataDir;
      }
    } else if (a == "--check") {
      check = true;
    } else if (!argument) {
      argument = a;  // the program's one argument; any further ones are ignored
    }
  }
  sys::set_data_dir(fs::current_path());
  if (check) return store::run_check(sys::data_dir().string(), std::cout);

  auto terminal = console::TerminalBackend::open();
  if (!terminal) {
    std::fprintf(stderr, "velt: %s\n", terminal.error().message().c_str());
    return kExitNoTerminal;
  }
  auto& c = console::install_backend(std::move(*terminal));
  console::set_termination_handler(KONIEC_NA_SYGNAL);
  // A window smaller than 80x25 shows how large it must be until it grows.
  while (!c.size_ok()) {
    if (c.inkey(0.5) == ESC) return 0;
  }
  MAIN(argument);
  return KOD_WYJSCIA;
}

}  // namespace velt
