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
using detail::current_period;

namespace {

constexpr std::string_view kDriveLetters = "ABCDEFGHIJKLMNOPRSTUWZQVXY";

std::string time_hhmm() {
  const std::time_t now = ZEGAR_KOPII ? ZEGAR_KOPII() : std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", tm.tm_hour % 100, tm.tm_min % 100);
  return buf;
}

void empty_scratch_folder() {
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

bool archive_exists(const std::string& name) {
  auto p = sys::find_any_case(name);
  return p && sys::file_exists(*p);
}

// The marker-dependent archives beside the month archive in `dir`.
struct ExtraArchive {
  const char* marker;
  const char* archive;
  const char* folder;
  const char* mask;
  int fresh;
};
constexpr ExtraArchive kExtraArchives[] = {
    {"FV_ZAL.TXT", "FV_ZAL", "FV_ZAL", "DOWOD*.DBF", 0},
    {"FV_ZAL.TXT", "FV_ZAM", "FV_ZAM", "DOW*.DBF", 0},
    {"POJEMNIK\\POJEMNIK.DBF", "POJEMNIK", "POJEMNIK", "DOWOD.DBF", 0},
    {"POJEMNIK\\POJEMNIK.DBF", "POJEMNIK", "POJEMNIK", "POJEMNIK.DBF", 1},
    {"WZOR_NEW.TXT", "WZOR", "WZOR", "WZOR.*", 0},
};

std::string in_folder(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "\\" + std::string(name);
}

// Takes the company table exclusively in slot 1 (the other slots stay as
// they are); otherwise it is open shared again.
bool take_company_alone(int retries) {
  store::SELECT(1);
  store::USE_CLOSE();
  if (store::NET_USE("firma", "firma", true, retries)) return true;
  if (!store::NET_USE("firma", "firma", false, 5)) {
    _OKNO_("Musisz zaczekac", 3);
    if (store::KONIEC_PROGRAMU) store::KONIEC_PROGRAMU();
  }
  return false;
}

void company_shared() {
  store::SELECT(1);
  store::USE_CLOSE();
  if (!store::NET_USE("firma", "firma", false, 5)) {
    _OKNO_("Musisz zaczekac", 3);
    if (store::KONIEC_PROGRAMU) store::KONIEC_PROGRAMU();
  }
}

}  // namespace

namespace detail {

bool drive_ready_for_copy(char letter) {
  const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (sys::drive_ready_for_writing(l)) return true;
  const fs::path folder = sys::drive_dir(l);
  std::error_code ec;
  const fs::path relative = fs::relative(folder, sys::data_dir(), ec);
  const bool in_data_dir = !ec && !relative.empty() && !relative.generic_string().starts_with("..");
  const std::string shown_name =
      in_data_dir ? relative.generic_string() : folder.lexically_normal().generic_string();
  auto& c = con();
  if (in_data_dir && !fs::exists(folder, ec)) {
    if (OKNO("Utworzyc katalog " + shown_name + " ?", "N")) {
      if (!sys::make_dirs(folder).ok()) {
        _OKNO_("Nie moge utworzyc " + shown_name, 3);
        return false;
      }
      if (sys::drive_ready_for_writing(l)) return true;
    }
  }
  const auto bottom_row = c.save(24, 0, 24, 79);
  c.clear(24, 0, 24, 79);
  c.say(24, 0, CENTRUJ("Naped " + std::string(1, l) + ": to katalog " + shown_name));
  _OKNO_("Stacja " + std::string(1, l) + " nie jest gotowa", 2);
  c.restore(bottom_row);
  return false;
}

void frame_dialog(int top, int bottom) {
  auto& c = con();
  c.clear(top, 8, bottom, 71);
  c.box(top, 8, bottom, 71, console::kFrameDouble);
}

}  // namespace detail

bool folder_name_valid(std::string_view folder) {
  for (char c : ALLTRIM(folder)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

CopyNames copy_names(std::string_view drive, std::string_view folder, std::string_view period,
                     bool dated, int day, std::string_view hhmm) {
  const std::string d = UPPER(ALLTRIM(drive)).substr(0, 1);
  const std::string k = UPPER(ALLTRIM(folder));
  const std::string mm(period.substr(3, 2)), yy(period.substr(0, 2));
  std::string root = d + ":";
  if (!k.empty()) root += "\\" + k;
  CopyNames n;
  n.extras = d == "A" ? root : root + "\\VAT";
  n.copy_folder = dated ? root + "\\VAT" : n.extras;
  const std::string suffix = yy + mm + STR2(day) + "_" + std::string(hhmm);
  n.month = n.copy_folder + (dated ? "\\VV" + suffix : "\\VAT" + mm + yy);
  n.rtp = n.copy_folder + (dated ? "\\VV_RTP" + suffix : "\\VAT_RTP" + mm + yy);
  return n;
}

bool ZIP_DBF(std::string_view drive) {
  // The copy drive and folder are given back at the end.
  const std::string saved_drive = J_GDZIE, saved_folder = J_KATALOG;
  const std::string hhmm = time_hhmm();
  // Drive, folder and period: the program's own drive for "99", else the settings.
  bool vv_made = false;
  std::string copy_drive, folder, period;
  if (drive == "99") {
    if (!FILE_X("VV.TXT")) {
      auto params = sys::find_any_case(kParameterFile);
      auto text = params ? sys::read_file(*params) : Result<std::string>(std::string());
      vv_made = sys::write_file_atomic(sys::resolve("vv.txt"), text ? *text : "").ok();
    }
    copy_drive = NAPED_PROGRAMU;
    period = store::HH;
  } else {
    copy_drive = ALLTRIM(drive).empty() ? J_GDZIE : std::string(drive);
    period = _HH_;
    folder = J_KATALOG;
  }
  auto finish = [&](bool ok) {
    J_GDZIE = saved_drive;
    J_KATALOG = saved_folder;
    if (vv_made)
      store::shown_if_failed("Nie usunalem vv.txt", sys::remove_file(sys::resolve("vv.txt")));
    return ok;
  };
  if (!folder_name_valid(folder)) {
    _OKNO_("Niedozwolona nazwa katalogu", 3);
    return finish(false);
  }
  if (ALLTRIM(copy_drive).empty() || period.size() != 5) return finish(false);
  if (!FILE_X(period + "\\as.dbf")) {
    _OKNO_("BRAK DANYCH Z " + period.substr(3, 2) + "." + period.substr(0, 2), 2);
    return finish(false);
  }
  const bool dated = FILE_X("VV.TXT");
  const CopyNames n = copy_names(copy_drive, folder, period, dated, Date::today().day(), hhmm);
  bool ok = true;
  // The extra archives of the installation's markers.
  for (const ExtraArchive& a : kExtraArchives) {
    if (!FILE_X(a.marker)) continue;
    ok = ZIP_PM(n.extras + "\\" + a.archive, a.folder, a.mask, a.fresh) && ok;
  }
  // The month's tables.
  _OKNO_(n.month + ".ZIP", 5);
  ok = ZIP_PM(n.month, period, "*.DBF", 0) && ok;
  if (FILE_X("WYR.DBF")) {
    _OKNO_(n.rtp + ".ZIP", 5);
    ok = ZIP_PM(n.rtp, "", "*.DBF", 0) && ok;
  }
  if (!dated && UPPER(copy_drive) != "A") _OKNO_("koniec kopiowania", 1);
  // The settings back; the result.
  return finish(ok);
}

namespace {

// The copy to a drive, step by step. A step returns false to end the copy
// (a refusal is shown where it is made); the last step's result is the
// copy's.
struct CopyToDrive {
  std::optional<std::string_view> mode;
  std::string previous_drive;  // put back when the drive is not ready
  std::string drive, folder, mm, rr;

  // The drive and the month asked for (with a mode only the month, the
  // keys given for mode "1").
  bool drive_and_month_asked() {
    auto& c = con();
    previous_drive = J_GDZIE;
    drive = PADR(J_GDZIE, 1);
    folder = PADR(J_KATALOG, 8);
    const std::string period = current_period();
    if (period.size() != 5) return false;
    mm = period.substr(3, 2), rr = period.substr(0, 2);
    ui::Form form;
    detail::frame_dialog(9, 13);
    if (!mode) {
      c.say(10, 10, "SKOPIOWAC DO NAPEDU   ");
      form.text(10, 32, drive, "!").valid([&] {
        return drive == " " || kDriveLetters.find(drive[0]) != std::string_view::npos;
      });
      c.say(10, 40, "do katalogu:");
      form.text(10, 53, folder, "!!!!!!!!").valid([&] {
        if (folder_name_valid(folder)) return true;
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
    // Esc ends here; no drive given means C.
    if (!form.read() || form.last_key() == ESC) return false;
    if (ALLTRIM(drive).empty()) drive = "C";
    mm = STR2(std::atoi(mm.c_str()));
    if (!mode) {
      J_GDZIE = drive;
      J_KATALOG = folder;
    } else {
      drive = PADR(J_GDZIE, 1);
    }
    return true;
  }

  // The month must have its tables.
  bool month_has_tables() {
    _HH_ = rr + "\\" + mm;
    if (FILE_X(_HH_ + "\\as.dbf")) return true;
    _OKNO_("BRAK DANYCH Z " + mm + "." + rr, 2);
    return false;
  }

  // A directory read from the parameter file is checked as the form checks
  // it; the drive and directory are saved; the drive of the dated copies
  // stands for the one asked when a mode is given.
  bool settings_saved() {
    if (!folder_name_valid(J_KATALOG)) {
      _OKNO_("Niedozwolona nazwa katalogu", 3);
      return false;
    }
    if (!save_parameters_shown()) return false;
    if (mode && FILE_X("VV.TXT") && !ALLTRIM(J_GDZIE_VV).empty()) drive = J_GDZIE_VV.substr(0, 1);
    return !ALLTRIM(drive).empty() && std::isalpha(static_cast<unsigned char>(drive[0]));
  }

  // The directory on the drive made; the disk asked for.
  bool disk_inserted() {
    if (!ALLTRIM(J_KATALOG).empty()) {
      // A folder that cannot be made fails the copy, which names it.
      (void)sys::make_dirs(sys::resolve(drive + ":\\" + ALLTRIM(J_KATALOG)));  // the copy says it
    }
    auto& c = con();
    c.clear(24, 0, 24, 79);
    c.say(24, 0, CENTRUJ("Włóż PENa do napedu "_cp + drive + ", wcisnij ENTER ..."));
    const int key = c.inkey(console::kWaitForever);
    c.clear(24, 0, 24, 79);
    if (mode && *mode == "1") c.clear_keys();
    return key != ESC;
  }

  // A drive not ready puts the old copy drive back.
  bool drive_ready() {
    if (detail::drive_ready_for_copy(drive[0])) return true;
    if (!mode && J_GDZIE != previous_drive) {
      J_GDZIE = previous_drive;
      (void)save_parameters_shown();  // a failure is said there; the copy is refused anyway
    }
    return false;
  }

  // The copy is always made here; nothing is handed to the launcher.
  bool copy_made() { return ZIP_DBF(drive); }
};

constexpr bool (CopyToDrive::*kCopySteps[])() = {
    &CopyToDrive::drive_and_month_asked, &CopyToDrive::month_has_tables,
    &CopyToDrive::settings_saved,        &CopyToDrive::disk_inserted,
    &CopyToDrive::drive_ready,           &CopyToDrive::copy_made,
};

// The restore from a drive, step by step. A step returns false to end the
// restore (its failure shown where it is met). `beside_ok` turns false when
// an archive beside the month's was not unpacked: the restore goes on and
// reports failure at its end.
struct RestoreFromDrive {
  explicit RestoreFromDrive(const std::function<bool()>& copy) : safety_copy(copy) {}

  const std::function<bool()>& safety_copy;
  std::string mm, yy;
  std::string drive = "A";
  std::string folder, name;
  std::string place;    // where the archives lie
  std::string archive;  // the month's archive, without ".ZIP"
  bool vv = false, zip = false;
  bool beside_ok = true;

  // The restore form: drive, folder, archive.
  bool source_asked() {
    auto& c = con();
    const std::string period = current_period();
    if (period.size() != 5) return false;
    mm = period.substr(3, 2), yy = period.substr(0, 2);
    folder = PADR(J_KATALOG, 8);
    name = std::string(18, ' ');
    std::string several = "N";  // several disks: only the old archiver split archives
    vv = FILE_X("VV.TXT"), zip = FILE_X("ZIP.TXT");
    ui::Form form;
    detail::frame_dialog(7, 13);
    if (!(vv && zip)) {
      if (vv) {
        const std::string prompt = "Nazwa pliku np. VAT" + mm + yy + "        :";
        c.say(8, 10, prompt);
        form.text(8, 10 + static_cast<int>(prompt.size()), name, std::string(18, '!')).valid([&] {
          return folder_name_valid(name);
        });
      }
      c.say(10, 10, "Czy dane sa na wielu PENach");
      form.text(10, 40, several, "!").valid([&] { return several == "T" || several == "N"; });
    }
    c.say(12, 10, "ODTWARZAC Z NAPEDU:");
    form.text(12, 30, drive, "!").valid([&] {
      return drive == " " || drive == "." || kDriveLetters.find(drive[0]) != std::string_view::npos;
    });
    c.say(12, 40, "z katalogu:");
    form.text(12, 52, folder, "!!!!!!!!").valid([&] { return folder_name_valid(folder); });
    if (!form.read() || form.last_key() == ESC || ALLTRIM(drive).empty()) return false;
    name = ALLTRIM(name);
    return folder_name_valid(ALLTRIM(folder)) && folder_name_valid(name);
  }

  // Where the archives lie ("." is the data directory itself); a dated copy
  // is chosen from the folder's list.
  bool place_found() {
    const std::string k = ALLTRIM(folder);
    if (drive == ".") {
      place = k;
    } else {
      place = drive + ":";
      if (!k.empty()) place += "\\" + k;
      if (drive != "A") place += "\\VAT";
    }
    if (vv && zip && name.empty() && drive != "." && sys::drive_ready(drive[0])) {
      std::string dir = drive + ":" + (k.empty() ? "" : "\\" + k) + "\\VAT";
      const std::string chosen = NORTON(dir, "VV" + yy + mm + "*.ZIP");
      if (chosen.empty()) {
        _OKNO_("nie odtwarzam", 2);
        return false;
      }
      place = dir;
      name = UPPER(fs::path(chosen).stem().string());
    }
    return true;
  }

  // The folder saved in the parameters; the two questions.
  bool confirmed() {
    J_KATALOG = folder;
    if (!save_parameters_shown()) return false;
    if (!OKNO("CZY ZROBIONO KOPIE WSZYSTKICH ZBIOROW ?", " ")) return false;
    return OKNO("CZY NA PEWNO ODTWARZAC ?", "N");
  }

  // The parameters kept in KONIEC.TXT; the company table must be there and
  // is taken exclusively (nobody else may work).
  bool company_held_alone() {
    store::zamkniecie_detail::parametry_do_koniec();
    if (!FILE_X("FIRMA.DBF")) {
      _OKNO_("1. Brak pliku firma.dbf", 3);
      if (store::KONIEC_PROGRAMU) store::KONIEC_PROGRAMU();
      return false;
    }
    if (take_company_alone(15)) return true;
    _OKNO_("Wszyscy musza wyjsc z programu !", 3);
    return false;
  }

  // The archive must be there. (Archives of the old archiver are not
  // restored by the program.)
  bool archive_present() {
    archive = in_folder(place, name.empty() ? "VAT" + mm + yy : name);
    if (archive_exists(archive + ".ZIP")) return true;
    _OKNO_("Brak pliku " + archive + ".ZIP", 5);
    company_shared();
    return false;
  }

  // The safety copy of what is about to be replaced, made only now that
  // the restore will start.
  bool safety_copy_made() {
    if (!safety_copy || safety_copy()) return true;
    company_shared();
    return false;
  }

  // The month's archive, then the archives beside it. A month that cannot
  // be restored leaves the tables as they were, opened again.
  bool archives_unpacked() {
    store::ZAMKNIJ_OBSZARY();
    if (!UNZIP_PM(archive)) {
      company_shared();
      (void)store::INIT_DBF();  // a failure is said there; the restore reports failure anyway
      return false;
    }
    for (const char* a : {"FV_ZAL", "FV_ZAM", "POJEMNIK", "WZOR"}) {
      const std::string beside = in_folder(place, a);
      if (archive_exists(beside + ".ZIP")) beside_ok = UNZIP_PM(beside) && beside_ok;
    }
    return true;
  }

  // Indexes rebuilt from the restored tables, with the workstation's slot
  // taken again; a failure ends the program.
  bool indexes_rebuilt() {
    _OKNO_("Indeksowanie - prosze czekac ...", "stays");
    (void)store::OUT_NET();  // a failure is said there; IN_NET takes the slot again below
    store::ZAMKNIJ_WSZYSTKO();
    auto failed = [] {
      if (KONIEC_PO_NIEUDANYM_ODTWORZENIU) {
        KONIEC_PO_NIEUDANYM_ODTWORZENIU();
      } else if (store::KONIEC_PROGRAMU) {
        store::KONIEC_PROGRAMU();
      }
      return false;
    };
    if (store::IN_NET() == 0) return failed();
    if (store::INIT_NTX()) return true;
    (void)store::OUT_NET();  // a failure is said there; the program ends just below
    return failed();
  }
};

constexpr bool (RestoreFromDrive::*kRestoreSteps[])() = {
    &RestoreFromDrive::source_asked,      &RestoreFromDrive::place_found,
    &RestoreFromDrive::confirmed,         &RestoreFromDrive::company_held_alone,
    &RestoreFromDrive::archive_present,   &RestoreFromDrive::safety_copy_made,
    &RestoreFromDrive::archives_unpacked, &RestoreFromDrive::indexes_rebuilt,
};

// Runs `steps` over `job` with the cursor, colours and screen of the caller
// given back at the end: true when every step passed.
template <typename Job, typename Steps>
bool run_steps(Job& job, const Steps& steps) {
  auto& c = con();
  console::StateGuard guard(c);
  c.set_cursor(console::CursorShape::kUnderline);
  const auto screen = c.save_screen();
  bool ok = true;
  for (auto step : steps) {
    if (!(job.*step)()) {
      ok = false;
      break;
    }
  }
  c.restore(screen);
  return ok;
}

}  // namespace

bool ARC_DBF(std::optional<std::string_view> mode) {
  if (!store::HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  empty_scratch_folder();
  if (!reload_parameters_shown(true)) return false;
  CopyToDrive copy;
  copy.mode = mode;
  return run_steps(copy, kCopySteps);
}

bool UNARC_DBF(const std::function<bool()>& safety_copy) {
  if (!store::HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  if (!reload_parameters_shown(true)) return false;
  RestoreFromDrive restore(safety_copy);
  return run_steps(restore, kRestoreSteps) && restore.beside_ok;
}

}  // namespace velt::service
