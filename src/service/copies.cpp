// The month copy to a drive (ARC_DBF, ZIP_DBF) and its restore (UNARC_DBF).
#include "service/copies.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/date.h"
#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "service/copies_internal.h"
#include "settings/parameter_file.h"
#include "store/close.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/station.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/norton.h"

namespace velt::service {

namespace fs = std::filesystem;
using console::con;
using detail::biezacy_okres;

namespace {

constexpr std::string_view kLitery = "ABCDEFGHIJKLMNOPRSTUWZQVXY";

std::string godzina_hhmm() {
  const std::time_t now = ZEGAR_KOPII ? ZEGAR_KOPII() : std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", tm.tm_hour % 100, tm.tm_min % 100);
  return buf;
}

void oproznij_temp() {
  const fs::path temp = sys::data_dir() / "temp";
  std::error_code ec;
  if (auto found = sys::find_any_case("temp"); found && fs::is_directory(*found, ec)) {
    for (fs::directory_iterator it(*found, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e;
      fs::remove_all(it->path(), e);
    }
    return;
  }
  store::shown_if_failed("Nie utworzylem katalogu TEMP", sys::make_dirs(temp));
}

bool jest_archiwum(const std::string& name) {
  auto p = sys::find_any_case(name);
  return p && sys::file_exists(*p);
}

// The marker-dependent archives beside the month archive in `dir`.
struct Dodatkowe {
  const char* marker;
  const char* archiwum;
  const char* katalog;
  const char* maska;
  int fresh;
};
constexpr Dodatkowe kDodatkowe[] = {
    {"FV_ZAL.TXT", "FV_ZAL", "FV_ZAL", "DOWOD*.DBF", 0},
    {"FV_ZAL.TXT", "FV_ZAM", "FV_ZAM", "DOW*.DBF", 0},
    {"POJEMNIK\\POJEMNIK.DBF", "POJEMNIK", "POJEMNIK", "DOWOD.DBF", 0},
    {"POJEMNIK\\POJEMNIK.DBF", "POJEMNIK", "POJEMNIK", "POJEMNIK.DBF", 1},
    {"WZOR_NEW.TXT", "WZOR", "WZOR", "WZOR.*", 0},
};

std::string w_katalogu(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "\\" + std::string(name);
}

// Takes the company table exclusively in slot 1 (the other slots stay as
// they are); otherwise it is open shared again.
bool firma_wylacznie(int retries) {
  store::SELECT(1);
  store::USE_CLOSE();
  if (store::NET_USE("firma", "firma", true, retries)) return true;
  if (!store::NET_USE("firma", "firma", false, 5)) {
    _OKNO_("Musisz zaczekac", 3);
    if (store::KONIEC_PROGRAMU) store::KONIEC_PROGRAMU();
  }
  return false;
}

void firma_wspolnie() {
  store::SELECT(1);
  store::USE_CLOSE();
  if (!store::NET_USE("firma", "firma", false, 5)) {
    _OKNO_("Musisz zaczekac", 3);
    if (store::KONIEC_PROGRAMU) store::KONIEC_PROGRAMU();
  }
}

}  // namespace

namespace detail {

bool naped_gotowy(char litera) {
  const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(litera)));
  if (sys::drive_ready_for_writing(l)) return true;
  const fs::path folder = sys::drive_dir(l);
  std::error_code ec;
  const fs::path wzgledny = fs::relative(folder, sys::data_dir(), ec);
  const bool w_danych = !ec && !wzgledny.empty() && !wzgledny.generic_string().starts_with("..");
  const std::string nazwa =
      w_danych ? wzgledny.generic_string() : folder.lexically_normal().generic_string();
  auto& c = con();
  if (w_danych && !fs::exists(folder, ec)) {
    if (OKNO("Utworzyc katalog " + nazwa + " ?", "N")) {
      if (!sys::make_dirs(folder).ok()) {
        _OKNO_("Nie moge utworzyc " + nazwa, 3);
        return false;
      }
      if (sys::drive_ready_for_writing(l)) return true;
    }
  }
  const auto wiersz = c.save(24, 0, 24, 79);
  c.clear(24, 0, 24, 79);
  c.say(24, 0, CENTRUJ("Naped " + std::string(1, l) + ": to katalog " + nazwa));
  _OKNO_("Stacja " + std::string(1, l) + " nie jest gotowa", 2);
  c.restore(wiersz);
  return false;
}

void ramka_dialogu(int top, int bottom) {
  auto& c = con();
  c.clear(top, 8, bottom, 71);
  c.box(top, 8, bottom, 71, console::kFrameDouble);
}

}  // namespace detail

bool katalog_poprawny(std::string_view katalog) {
  for (char c : ALLTRIM(katalog)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

NazwyKopii nazwy_kopii(std::string_view drive, std::string_view katalog, std::string_view period,
                       bool dated, int day, std::string_view hhmm) {
  const std::string d = UPPER(ALLTRIM(drive)).substr(0, 1);
  const std::string k = UPPER(ALLTRIM(katalog));
  const std::string mm(period.substr(3, 2)), yy(period.substr(0, 2));
  std::string root = d + ":";
  if (!k.empty()) root += "\\" + k;
  NazwyKopii n;
  n.dodatkowe = d == "A" ? root : root + "\\VAT";
  n.katalog_kopii = dated ? root + "\\VAT" : n.dodatkowe;
  const std::string suffix = yy + mm + STR2(day) + "_" + std::string(hhmm);
  n.miesiac = n.katalog_kopii + (dated ? "\\VV" + suffix : "\\VAT" + mm + yy);
  n.rtp = n.katalog_kopii + (dated ? "\\VV_RTP" + suffix : "\\VAT_RTP" + mm + yy);
  return n;
}

bool ZIP_DBF(std::string_view drive) {
  // The copy drive and folder are given back at the end.
  const std::string gdzie = J_GDZIE, katalog = J_KATALOG;
  const std::string hhmm = godzina_hhmm();
  // Drive, folder and period: the program's own drive for "99", else the settings.
  bool vv_zrobiony = false;
  std::string naped, kat, okres;
  if (drive == "99") {
    if (!FILE_X("VV.TXT")) {
      auto params = sys::find_any_case(kParameterFile);
      auto text = params ? sys::read_file(*params) : Result<std::string>(std::string());
      vv_zrobiony = sys::write_file_atomic(sys::resolve("vv.txt"), text ? *text : "").ok();
    }
    naped = NAPED_PROGRAMU;
    okres = store::HH;
  } else {
    naped = ALLTRIM(drive).empty() ? J_GDZIE : std::string(drive);
    okres = _HH_;
    kat = J_KATALOG;
  }
  auto koniec = [&](bool ok) {
    J_GDZIE = gdzie;
    J_KATALOG = katalog;
    if (vv_zrobiony) store::shown_if_failed("Nie usunalem vv.txt", sys::remove_file(sys::resolve("vv.txt")));
    return ok;
  };
  if (!katalog_poprawny(kat)) {
    _OKNO_("Niedozwolona nazwa katalogu", 3);
    return koniec(false);
  }
  if (ALLTRIM(naped).empty() || okres.size() != 5) return koniec(false);
  if (!FILE_X(okres + "\\as.dbf")) {
    _OKNO_("BRAK DANYCH Z " + okres.substr(3, 2) + "." + okres.substr(0, 2), 2);
    return koniec(false);
  }
  const bool dated = FILE_X("VV.TXT");
  const NazwyKopii n = nazwy_kopii(naped, kat, okres, dated, Date::today().day(), hhmm);
  bool ok = true;
  // The extra archives of the installation's markers.
  for (const Dodatkowe& a : kDodatkowe) {
    if (!FILE_X(a.marker)) continue;
    ok = ZIP_PM(n.dodatkowe + "\\" + a.archiwum, a.katalog, a.maska, a.fresh) && ok;
  }
  // The month's tables.
  _OKNO_(n.miesiac + ".ZIP", 5);
  ok = ZIP_PM(n.miesiac, okres, "*.DBF", 0) && ok;
  if (FILE_X("WYR.DBF")) {
    _OKNO_(n.rtp + ".ZIP", 5);
    ok = ZIP_PM(n.rtp, "", "*.DBF", 0) && ok;
  }
  if (!dated && UPPER(naped) != "A") _OKNO_("koniec kopiowania", 1);
  // The settings back; the result.
  return koniec(ok);
}

bool ARC_DBF(std::optional<std::string_view> mode) {
  // Refused in archive mode.
  if (!store::HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  // The scratch folder emptied.
  oproznij_temp();
  // The parameters read again; the copy form.
  (void)load_parameters(kParameterFile, true);
  auto& c = con();
  console::StateGuard guard(c);
  c.set_cursor(console::CursorShape::kUnderline);
  const auto ekran = c.save_screen();
  auto wynik = [&](bool ok) {
    c.restore(ekran);
    return ok;
  };
  // The drive and the month asked for.
  const std::string poprzedni = J_GDZIE;
  std::string naped = PADR(J_GDZIE, 1);
  std::string katalog = PADR(J_KATALOG, 8);
  const std::string okres = biezacy_okres();
  if (okres.size() != 5) return wynik(false);
  std::string mm = okres.substr(3, 2), rr = okres.substr(0, 2);
  ui::Form form;
  detail::ramka_dialogu(9, 13);
  if (!mode) {
    c.say(10, 10, "SKOPIOWAC DO NAPEDU   ");
    form.text(10, 32, naped, "!").valid([&] {
      return naped == " " || kLitery.find(naped[0]) != std::string_view::npos;
    });
    c.say(10, 40, "do katalogu:");
    form.text(10, 53, katalog, "!!!!!!!!").valid([&] {
      if (katalog_poprawny(katalog)) return true;
      _OKNO_("Tylko litery, cyfry i _", 2);
      return false;
    });
  } else {
    c.say(10, 10, "SKOPIOWAC             ");
    if (*mode == "1") {
      c.clear_keys();
      c.push_keys({ENTER, ENTER, ENTER, ENTER});
    }
  }
  c.say(12, 10, "DANE MIESIACA mm.rr ");
  form.text(12, 30, mm, "99").valid([&] {
    const int m = std::atoi(mm.c_str());
    return m >= 1 && m <= 12;
  });
  c.say(12, 32, ".");
  form.text(12, 33, rr, "99").valid([&] { return rr.find(' ') == std::string::npos; });
  const bool read = form.read() && form.last_key() != ESC;
  // Esc ends here; no drive given means C.
  if (!read) return wynik(false);
  if (ALLTRIM(naped).empty()) naped = "C";
  mm = STR2(std::atoi(mm.c_str()));
  if (!mode) {
    J_GDZIE = naped;
    J_KATALOG = katalog;
  } else {
    naped = PADR(J_GDZIE, 1);
  }
  // The month must have its tables.
  _HH_ = rr + "\\" + mm;
  if (!FILE_X(_HH_ + "\\as.dbf")) {
    _OKNO_("BRAK DANYCH Z " + mm + "." + rr, 2);
    return wynik(false);
  }
  // A directory read from the parameter file is checked as the form checks it.
  if (!katalog_poprawny(J_KATALOG)) {
    _OKNO_("Niedozwolona nazwa katalogu", 3);
    return wynik(false);
  }
  if (!save_parameters_shown()) return wynik(false);
  if (mode && FILE_X("VV.TXT") && !ALLTRIM(J_GDZIE_VV).empty()) naped = J_GDZIE_VV.substr(0, 1);
  if (ALLTRIM(naped).empty() || !std::isalpha(static_cast<unsigned char>(naped[0]))) {
    return wynik(false);
  }
  if (!ALLTRIM(J_KATALOG).empty()) {
    // A folder that cannot be made is named by the readiness check below.
    (void)sys::make_dirs(sys::resolve(naped + ":\\" + ALLTRIM(J_KATALOG)));
  }
  // The disk asked for.
  c.clear(24, 0, 24, 79);
  c.say(24, 0, CENTRUJ("Włóż PENa do napedu "_cp + naped + ", wcisnij ENTER ..."));
  const int key = c.inkey(console::kWaitForever);
  c.clear(24, 0, 24, 79);
  if (mode && *mode == "1") c.clear_keys();
  if (key == ESC) return wynik(false);
  // A drive not ready puts the old copy drive back.
  if (!detail::naped_gotowy(naped[0])) {
    if (!mode && J_GDZIE != poprzedni) {
      J_GDZIE = poprzedni;
      save_parameters_shown();
    }
    return wynik(false);
  }
  // The copy is always made here; nothing is handed to the launcher.
  return wynik(ZIP_DBF(naped));
}

bool UNARC_DBF(const std::function<bool()>& kopia_bezpieczenstwa) {
  // Refused in archive mode.
  if (!store::HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  (void)load_parameters(kParameterFile, true);
  auto& c = con();
  console::StateGuard guard(c);
  c.set_cursor(console::CursorShape::kUnderline);
  const auto ekran = c.save_screen();
  auto wynik = [&](bool ok) {
    c.restore(ekran);
    return ok;
  };
  const std::string okres = biezacy_okres();
  if (okres.size() != 5) return wynik(false);
  const std::string mm = okres.substr(3, 2), yy = okres.substr(0, 2);
  std::string naped = "A";
  std::string katalog = PADR(J_KATALOG, 8);
  std::string nazwa(18, ' ');
  std::string wiele = "N";  // several disks: only the old archiver split archives
  const bool vv = FILE_X("VV.TXT"), zip = FILE_X("ZIP.TXT");
  // The restore form: drive, folder, archive.
  ui::Form form;
  detail::ramka_dialogu(7, 13);
  if (!(vv && zip)) {
    if (vv) {
      const std::string prompt = "Nazwa pliku np. VAT" + mm + yy + "        :";
      c.say(8, 10, prompt);
      form.text(8, 10 + static_cast<int>(prompt.size()), nazwa, std::string(18, '!')).valid([&] {
        return katalog_poprawny(nazwa);
      });
    }
    c.say(10, 10, "Czy dane sa na wielu PENach");
    form.text(10, 40, wiele, "!").valid([&] { return wiele == "T" || wiele == "N"; });
  }
  c.say(12, 10, "ODTWARZAC Z NAPEDU:");
  form.text(12, 30, naped, "!").valid([&] {
    return naped == " " || naped == "." || kLitery.find(naped[0]) != std::string_view::npos;
  });
  c.say(12, 40, "z katalogu:");
  form.text(12, 52, katalog, "!!!!!!!!").valid([&] { return katalog_poprawny(katalog); });
  if (!form.read() || form.last_key() == ESC || ALLTRIM(naped).empty()) return wynik(false);
  const std::string k = ALLTRIM(katalog);
  nazwa = ALLTRIM(nazwa);
  if (!katalog_poprawny(k) || !katalog_poprawny(nazwa)) return wynik(false);
  // Where the archives lie: "." is the data directory itself.
  std::string miejsce;
  if (naped == ".") {
    miejsce = k;
  } else {
    miejsce = naped + ":";
    if (!k.empty()) miejsce += "\\" + k;
    if (naped != "A") miejsce += "\\VAT";
  }
  // A dated copy is chosen from the folder's list.
  if (vv && zip && nazwa.empty() && naped != "." && sys::drive_ready(naped[0])) {
    std::string dir = naped + ":" + (k.empty() ? "" : "\\" + k) + "\\VAT";
    const std::string wybrany = NORTON(dir, "VV" + yy + mm + "*.ZIP");
    if (wybrany.empty()) {
      _OKNO_("nie odtwarzam", 2);
      return wynik(false);
    }
    miejsce = dir;
    nazwa = UPPER(fs::path(wybrany).stem().string());
  }
  // The folder saved in the parameters; the two questions.
  J_KATALOG = katalog;
  if (!save_parameters_shown()) return wynik(false);
  if (!OKNO("CZY ZROBIONO KOPIE WSZYSTKICH ZBIOROW ?", " ")) return wynik(false);
  if (!OKNO("CZY NA PEWNO ODTWARZAC ?", "N")) return wynik(false);
  // The parameters kept in KONIEC.TXT; the company table must be there.
  store::zamkniecie_detail::parametry_do_koniec();
  if (!FILE_X("FIRMA.DBF")) {
    _OKNO_("1. Brak pliku firma.dbf", 3);
    if (store::KONIEC_PROGRAMU) store::KONIEC_PROGRAMU();
    return wynik(false);
  }
  if (!firma_wylacznie(15)) {
    _OKNO_("Wszyscy musza wyjsc z programu !", 3);
    return wynik(false);
  }
  // The archive's name.
  const std::string archiwum = w_katalogu(miejsce, nazwa.empty() ? "VAT" + mm + yy : nazwa);
  // (Archives of the old archiver are not restored by the program.)
  if (!jest_archiwum(archiwum + ".ZIP")) {
    _OKNO_("Brak pliku " + archiwum + ".ZIP", 5);
    firma_wspolnie();
    return wynik(false);
  }
  // The safety copy of what is about to be replaced, made only now that
  // the restore will start.
  if (kopia_bezpieczenstwa && !kopia_bezpieczenstwa()) {
    firma_wspolnie();
    return wynik(false);
  }
  store::ZAMKNIJ_OBSZARY();
  if (!UNZIP_PM(archiwum)) {
    firma_wspolnie();
    (void)store::INIT_DBF();
    return wynik(false);
  }
  bool ok = true;
  for (const char* a : {"FV_ZAL", "FV_ZAM", "POJEMNIK", "WZOR"}) {
    const std::string beside = w_katalogu(miejsce, a);
    if (jest_archiwum(beside + ".ZIP")) ok = UNZIP_PM(beside) && ok;
  }
  // Indexes rebuilt from the restored tables (nobody else may work).
  _OKNO_("Indeksowanie - prosze czekac ...", "stays");
  (void)store::OUT_NET();
  store::ZAMKNIJ_WSZYSTKO();
  auto nieudane = [] {
    if (KONIEC_PO_NIEUDANYM_ODTWORZENIU) {
      KONIEC_PO_NIEUDANYM_ODTWORZENIU();
    } else if (store::KONIEC_PROGRAMU) {
      store::KONIEC_PROGRAMU();
    }
  };
  if (store::IN_NET() == 0) {
    nieudane();
    return wynik(false);
  }
  if (!store::INIT_NTX()) {
    (void)store::OUT_NET();
    nieudane();
    return wynik(false);
  }
  return wynik(ok);
}

}  // namespace velt::service
