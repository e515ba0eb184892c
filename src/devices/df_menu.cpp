// The operator's fiscal printer menu and the rate letter form.
#include <ctime>

#include "core/numbers.h"
#include "core/operator.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/approval.h"
#include "rights/rights.h"
#include "settings/parameter_file.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::devices {

namespace {

console::Console& ekran() { return console::con(); }

Date dzis() { return DF_DZIS ? DF_DZIS() : Date::today(); }

std::string czas() {
  if (DF_CZAS) return DF_CZAS();
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

bool model_fp() { return J_DF_NAZWA.substr(0, 2) == "FP"; }

// The port from the operator's setting: a digit 1-4 in the fourth place,
// else the first "COMn" named, else port 1.
int port_z_ustawienia() {
  int port = 0;
  if (M_DRUKARKA.size() >= 4 && M_DRUKARKA[3] >= '1' && M_DRUKARKA[3] <= '4') port = M_DRUKARKA[3] - '0';
  for (int n = 1; n <= 4 && port == 0; ++n) {
    if (M_DRUKARKA.find("COM" + std::to_string(n)) != std::string::npos) port = n;
  }
  return port == 0 ? 1 : port;
}

// An amount typed after its label; 0 when left with Esc.
double kwota(std::string_view etykieta) {
  const auto zapis = ekran().save(20, 0, 21, 79);
  double k = 0;
  ekran().say(20, 33, etykieta);
  ui::Form f;
  f.number(20, 55, k, "9999999.99");
  const bool ok = f.read();
  ekran().restore(zapis);
  return ok ? k : 0;
}

bool tak(std::string_view pytanie) { return OKNO(pytanie, "N"); }

// Item 1: the choice of the serial port.
void wybor_portu() {
  const auto zapis = ekran().save(4, 33, 4, 66);
  ekran().say(4, 33, "     Wybór portu [1][2][3][4] "_cp);
  ui::PromptMenu m;
  for (int n = 1; n <= 4; ++n) m.add(4, 50 + 3 * n, std::to_string(n));
  int wybor = DF_COM >= 1 && DF_COM <= 4 ? DF_COM : 1;
  if (m.run(wybor) != 0) DF_COM = wybor;
  ekran().restore(zapis);
  static_cast<void>(RS_INIT());  // the opening says what failed
}

// Item 8: the printer's clock. Only the printer's clock is set: the
// computer's own is left alone.
void zegar() {
  static_cast<void>(WYSWIETL(3));  // a failed clear is said by the send; the clock is still offered
  const std::string data = dzis().to_text(), godz = czas();
  const std::string pytanie = "Ustawic: " + data + ", godz. " + godz + " ?";
  if (OKNO(pytanie, "N")) {
    _OKNO_("Przemysl to jeszcze !!!", 1);
    if (OKNO(pytanie, "N") && rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor)) {
      if (!SET_ZEGAR()) _OKNO_("Zegar drukarki nie zostal ustawiony", 3);
    }
  }
  const auto zapis = ekran().save(14, 20, 17, 60);
  ekran().box(14, 20, 17, 60, console::kFrameDouble);
  ekran().say(15, 22, "Data: " + data + ", godz. " + godz);
  std::string kasa = PADR(M_NR_KASY, 1);
  for (;;) {
    ekran().say(16, 22, "Nr kasy fiskalnej:");
    ui::Form f;
    f.text(16, 41, kasa, "!");
    const bool ok = f.read();
    if (ok && f.last_key() == 13 && !ALLTRIM(kasa).empty()) break;
  }
  M_NR_KASY = kasa;
  ekran().restore(zapis);
}

void stan_kasy() {
  const auto zapis = ekran().save(7, 50, 10, 65);
  ekran().box(7, 50, 10, 65, console::kFrameSingle);
  ui::PromptMenu m;
  m.add(8, 51, " niezerujacy  ").add(9, 51, " zerujacy     ");
  int w = 1;
  const int n = m.run(w);
  ekran().restore(zapis);
  if (n != 0) static_cast<void>(STAN_KASY(n == 2));  // a failure is said by the send
}

void raport_dobowy() {
  if (FILE_X("KELNER.TXT")) {
    const auto folder = sys::resolve("ROB0\\" + TRIM(M_NR));
    if (sys::file_exists(folder)) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (LOWER(e.path().extension().string()) == ".dbf") {
          _OKNO_("Nie zrobisz raportu", 2);
          _OKNO_("Masz otwarte rachunki", 2);
          return;
        }
      }
    }
  }
  if (tak("Drukowac raport fiskalny dobowy ?")) static_cast<void>(RAP_DOBOWY());  // failures said by the send
}

void raport_okresowy() {
  const Date d = dzis();
  const Date od = Date::from_ymd(d.year(), d.month(), 1);
  if (tak("Raport fiskalny 01." + STR2(d.month()) + "." + std::to_string(d.year()) + "-" + d.to_text() + " ?")) {
    static_cast<void>(RAP_OKRESOWY(od, d));  // failures said by the send
  }
}

// Before a device action every open table goes to the disk: a report or
// a drawer is often the last thing before the machine is switched off. A
// table that cannot be written is named; the action still runs, the
// printer being independent of the tables.
void zatwierdz_tabele() {
  for (int slot = 1; slot <= xbase::Workspace::kSlots; ++slot) {
    xbase::WorkArea* a = store::AREA(slot);
    if (a == nullptr) continue;
    if (Status s = a->commit(); !s) {
      static_cast<void>(store::show_failure("Nie moge zapisac tabeli", s.error()));  // shows table and cause
    }
  }
}

}  // namespace

bool DF_300() {
  if (M_DRUKARKA.find("DF_IP") != std::string::npos) {
    _OKNO_("Proba polaczenia z fiskalna", "X");
    const auto a = CFG_TEKST("DF_IPADDR");
    const auto p = CFG_TEKST("DF_IPPORT");
    if (!a || !p) return false;
    if (a->empty() || p->empty()) _OKNO_("Sprawdz DF_IPADDR, DF_IPPORT", 5);
    if (!RS_INIT()) return false;
    DF_COM = 5;
  }
  if (!JEST_DF_300 || ui::active_get() != nullptr) return false;
  if (DF_COM != 5) DF_COM = port_z_ustawienia();

  const auto zapis = ekran().save_screen();
  int wybor = 8;
  for (;;) {
    ekran().box(3, 32, 19, 67, console::kFrameDouble);
    ekran().clear(4, 33, 18, 66);
    const bool szef = rights::PRAWA(2) && !rights::PRAWA1(3);
    ui::PromptMenu m;
    if (DF_COM == 5) {
      m.add(4, 35, " 1   Port " + CADDRESS + ":" + std::to_string(CPORT) + " ");
    } else {
      std::string porty = "[ ][ ][ ][ ]";
      porty[1 + 3 * (DF_COM - 1)] = static_cast<char>('0' + DF_COM);
      m.add(4, 35, " 1   Wybór portu "_cp + porty + " ");
    }
    m.add(6, 35, " 2   Wpłata do kasy .........."_cp);
    m.add(7, 35, " 3   Wypłata z kasy .........."_cp);
    m.add(8, 35, szef ? " 4   Stan kasy                " : std::string(30, ' '));
    m.add(9, 35, szef ? " 5   Raport kasy / zmiany     " : std::string(30, ' '));
    m.add(11, 35, " 6 * Raport fiskalny dobowy   ");
    m.add(12, 35, " 7 * Raport fiskalny okresowy ");
    m.add(14, 35, " 8   Ustawienie zegara w DF   ");
    m.add(15, 35, " 9   Edycja nagłówka          "_cp);
    m.add(16, 35, "10   Anulowanie transakcji    ");
    m.add(17, 35, "11   Otwarcie szuflady        ");
    m.add(18, 35, "12***Stawki PTU               ");
    const int n = m.run(wybor);
    if (n == 0) break;
    zatwierdz_tabele();
    switch (n) {
      case 1:
        if (DF_COM != 5) wybor_portu();
        break;
      case 2:
      case 3: {
        if (model_fp()) break;
        const double k = kwota(n == 2 ? "     Wpłata do kasy"_cp : "     Wypłata z kasy"_cp);
        if (k == 0) break;
        // Every failure below is said by the send itself.
        if ((n == 2 ? WPLATA_DO_KASY(k) : WYPLATA_Z_KASY(k))) static_cast<void>(WYSWIETL(1));  // said by the send
        break;
      }
      case 4:
        if (szef) stan_kasy();
        break;
      case 5:
        if (szef && tak("Drukowac raport kasy / zmiany ?")) {
          static_cast<void>(RAP_KASY_ZMIANY());  // failures said by the send
        }
        break;
      case 6:
        if (!model_fp()) raport_dobowy();
        break;
      case 7:
        if (!model_fp()) raport_okresowy();
        break;
      case 8:
        zegar();
        break;
      case 9:
        _OKNO_("Opcja zablokowana", 1);
        break;
      case 10:
        static_cast<void>(ANULOWANIE());  // failures said by the send
        break;
      case 11:
        static_cast<void>(WYSWIETL(1));  // failures said by the send
        break;
      case 12:
        DF_PTU();
        break;
    }
  }
  // Leaving: the display cleared (a failed send says so), the serial line
  // given back.
  if (LACZE) static_cast<void>(WYSLIJ(R_WYSWIETL("")));  // a failed clear is said by the send
  if (DF_COM != 5) RS_CLOSE();
  ekran().restore(zapis);
  return true;
}

void DF_PTU() {
  // The rates are edited over the file's current values; a file that is
  // there but refused is said (a missing one leaves the values in memory).
  if (sys::file_exists(sys::resolve(kParameterFile))) {
    const auto wynik = load_parameters(kParameterFile, true);
    if (!wynik.ok) _OKNO_("Parametry: " + wynik.reason, 2);
  }
  std::string* pola[] = {&J_PTUA, &J_PTUB, &J_PTUC, &J_PTUD, &J_PTUE, &J_PTUF};
  std::string kopie[6];
  for (int i = 0; i < 6; ++i) kopie[i] = PADR(*pola[i], 2);
  const auto zapis = ekran().save(5, 18, 12, 32);
  ekran().box(5, 18, 12, 32, console::kFrameDouble);
  static constexpr const char* kEtykiety[] = {"PTU A 22%", "PTU B  7%", "PTU C  3%",
                                              "PTU D  0%", "PTU E ZW ", "PTU F  0%"};
  ui::Form f;
  for (int i = 0; i < 6; ++i) {
    ekran().say(6 + i, 19, kEtykiety[i]);
    std::string& v = kopie[i];
    f.text(6 + i, 28, v, "!!").valid([&v] {
      v = SPR_PTU(v);
      return true;
    });
  }
  const bool ok = f.read();
  ekran().restore(zapis);
  if (!ok) return;
  bool zmiana = false;
  for (int i = 0; i < 6; ++i) zmiana = zmiana || SPR_PTU(kopie[i]) != *pola[i];
  if (!zmiana || !OKNO("Zmienic stawki PTU ?", "N")) return;
  for (int i = 0; i < 6; ++i) *pola[i] = SPR_PTU(kopie[i]);
  static_cast<void>(save_parameters_shown());  // a failure is shown there
}

}  // namespace velt::devices
