/*
 * Routes a finished print file to its output: a plain device, a named print queue or the default
 * queue through lp, or, for a WIN32 printer type, pages laid out from the escape sequences and
 * sent as a PDF. uruchom_wydruk runs a printout procedure into a free file name, and the VIEW and
 * DRUKUJ wrappers build on it to preview, copy or print that file. DRUKOWAC is the "prepare the
 * printer" dialogue; it sets PORT_LPT through MOJSET_LPT and checks readiness with gotowa, and
 * cel_surowy reads that port. FILETOPRINTER picks the route for a file and offers retries on
 * failure. The COPY_TXT, KOP_TXT and TWORZ_TXT helpers rewrite text files with CR LF line ends and
 * a printer start sequence.
 */
#include "print/drukarka.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <variant>

#include "core/config.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/process.h"
#include "print/faktura.h"
#include "print/grafika.h"
#include "print/pdf.h"
#include "print/podglad.h"
#include "print/strumien.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/menu.h"

namespace velt::print {
namespace {

std::string tekst_cfg(std::string_view name) {
  // A configuration value that is not a string counts as unset, so callers get an empty text.
  const CfgValue v = GETCFGVALUE(name);
  if (const auto* s = std::get_if<std::string>(&v)) return ALLTRIM(*s);
  return {};
}

// Lines of a print file split at CR LF (LF alone too); a last piece without
// a line end counts when it is not empty.
std::vector<std::string_view> linie_pliku(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    size_t end = nl;
    // Only a CR directly before the LF is dropped; a CR elsewhere in the line stays in the piece.
    if (end > start && text[end - 1] == '\r') --end;
    out.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return out;
}

bool zaczyna(std::string_view line, std::string_view prefix) {
  // Both sides are trimmed and upper-cased, so " total" matches a line "TOTAL 12". An empty prefix
  // never matches; this keeps an empty search text from taking the first line.
  return !prefix.empty() && UPPER(ALLTRIM(line)).starts_with(UPPER(ALLTRIM(prefix)));
}

// Written at the head of each COPY_TXT output, and of the empty-lines variant when the printer is
// not PCL.
const std::string kStartEscP{kEsc, '3', ' ', kEsc, '!', '\x05'};

// Files written whole under a temporary name; a missing folder is made.
bool zapisz_plik(std::string_view name, std::string_view data) {
  const auto p = sys::resolve(name);
  // make_dirs is only called when the name has a folder part; a bare file name goes to
  // write_file_atomic directly.
  if (p.has_parent_path() && !sys::make_dirs(p.parent_path())) return false;
  return sys::write_file_atomic(p, data).ok();
}

}  // namespace

bool gotowa();

Result<std::string> uruchom_wydruk(const Wydruk& proc, std::string_view file) {
  // The procedure may print under a different name than the one asked for; the caller must use the
  // returned name.
  const std::string nazwa = WOLNY_PLIK(file);
  if (Status s = INITDRUK(nazwa); !s) {
    // The usual name can be neither removed nor written: never show an older
    // printout under it.
    _OKNO_("Nie moge zapisac " + nazwa, 3);
    _OKNO_(s.error().reason, 3);
    return s.error();
  }
  auto& c = console::con();
  // The procedure may change console colours and cursor, so they are saved around it and restored
  // even when closing the file fails.
  const console::ConsoleState state = c.save_state();
  if (proc) proc();
  Status s = CLOSEDRUK();
  c.restore_state(state);
  if (!s) {
    _OKNO_("Blad zapisu " + nazwa, 3);
    _OKNO_(s.error().reason, 3);
    return s.error();
  }
  return nazwa;
}

bool VIEW_DRUK(const Wydruk& proc, std::string_view file) {
  auto& c = console::con();
  // This screen region is the one the waiting and error windows use; it is saved before them and
  // restored after the preview.
  const auto okno = c.save(15, 30, 20, 72);
  if (FILE_X("KOPIA.TXT")) _OKNO_("PRACUJESZ NA KOPII", 1);
  std::string nazwa(file);
  bool gotowy = true;
  // With no procedure, an existing file under `file` is only shown.
  if (proc) {
    Result<std::string> r = uruchom_wydruk(proc, file);
    gotowy = r.ok();
    if (r) nazwa = *r;
  }
  if (gotowy) {
    if (sys::file_exists(sys::resolve(nazwa))) {
      READTEXT(nazwa);
    } else {
      _OKNO_("Brak pliku " + nazwa, 3);
    }
  }
  c.restore(okno);
  // ZLECENIE_PDF is skipped when the printout could not be written. The result is true in every
  // case; failures are only shown on screen.
  if (gotowy) ZLECENIE_PDF(nazwa);
  return true;
}

bool VIEW_DRUK2(const Wydruk& proc, std::string_view file) {
  _OKNO_("PROSZE CZEKAC ...", "stays");
  auto& c = console::con();
  const auto okno = c.save(15, 30, 20, 72);
  (void)uruchom_wydruk(proc, file);  // a failure was shown there; the caller's road goes on
  c.restore(okno);
  return true;
}

bool VIEW_PLIK(const Wydruk& proc, std::string_view file) {
  (void)uruchom_wydruk(proc, file);  // a failure was shown there; the caller's road goes on
  return true;
}

bool VIEW5_DRUK(const Wydruk& proc, std::string_view file) {
  auto& c = console::con();
  const auto okno = c.save(15, 30, 20, 72);
  _OKNO_("PROSZE CZEKAC ...", "stays");
  Result<std::string> r = uruchom_wydruk(proc, file);
  c.restore(okno);
  if (!r) return true;  // said by uruchom_wydruk
  const Result<std::string> text = sys::read_file(sys::resolve(*r));
  if (!text) {
    _OKNO_("Brak pliku " + *r, 3);
    return true;
  }
  if (!DRUKOWAC()) return true;
  // Leading spaces of the whole file are cut before it is sent, and the bytes go to the raw target
  // without line-range handling. A file of spaces only sends nothing.
  const size_t start = text->find_first_not_of(' ');
  const std::string_view bytes = start == std::string::npos ? std::string_view{} : std::string_view(*text).substr(start);
  if (Status s = wyslij(cel_surowy(), bytes); !s)
    _OKNO_("Nie wydrukowano: " + s.error().message(), 3);
  return true;
}

bool DRUKUJ(const Wydruk& proc) {
  auto& c = console::con();
  const auto okno = c.save(15, 30, 20, 72);
  bool wydrukowany = false;
  if (DRUKOWAC()) {
    // DRUK_BEZPOSREDNI is true only while the procedure writes, so printout code can tell a direct
    // print from a preview.
    DRUK_BEZPOSREDNI = true;
    Result<std::string> r = uruchom_wydruk(proc, plik_druku());
    DRUK_BEZPOSREDNI = false;
    if (r) {
      wydrukowany = FILETOPRINTER(*r);
      // The direct-print file is removed whether or not printing succeeded.
      if (Status s = sys::remove_file(sys::resolve(*r)); !s)
        _OKNO_("Nie usunieto pliku " + *r + ": " + s.error().reason, 3);
    }
  }
  c.restore(okno);
  // Keys pressed during printing are discarded so they do not reach the next screen.
  c.clear_keys();
  return wydrukowany;
}

bool DRUKOWAC() {
  auto& c = console::con();
  const console::ConsoleState state = c.save_state();
  const auto okno = c.save(15, 30, 20, 72);
  c.set_color("W+/N");
  c.box(15, 30, 19, 72, console::kFrameDouble);
  c.clear(16, 31, 18, 71);
  c.say(17, 37, "    PRZYGOTUJ  DRUKARKE");
  c.box(18, 37, 20, 65, console::kFrameSingle);
  c.clear(19, 38, 19, 64);
  c.say(19, 38, "  Wcisnij dowolny klawisz");
  int key = c.last_key();
  // A space already left as the last key skips the wait for a key. Otherwise the peeked next key
  // chooses which inkey call reads it.
  if (key != ' ') {
    const int next = c.next_key();
    if (next == ' ') {
      key = c.inkey(0);
    } else {
      key = c.inkey(-1);
    }
  }
  // Tab chooses the parallel port where the installation has two.
  if (key == console::kKeyTab && FILE_X("LPT.TXT")) {
    ui::PromptMenu m;
    m.add(16, 48, "1. LPT1").add(17, 48, "2. LPT2");
    int wybor = M_LPT == "LPT2" ? 2 : 1;
    if (m.run(wybor) > 0) M_LPT = wybor == 2 ? "LPT2" : "LPT1";
  }
  bool wynik = key != console::kKeyEsc;
  // The port is applied even after Esc, so PORT_LPT always follows the current M_LPT.
  MOJSET_LPT();
  if (wynik && !gotowa()) {
    c.clear(16, 31, 18, 71);
    c.say(17, 39, "DRUKARKA NIE JEST GOTOWA ");
    key = c.inkey(-1);
    // A printer still not ready after the second key cancels the print, just like Esc.
    wynik = key != console::kKeyEsc && gotowa();
  }
  c.restore(okno);
  c.restore_state(state);
  return wynik;
}

void MOJSET_LPT() {
  // PORT_LPT is set only when LPT.TXT exists and M_LPT names one of the two ports; otherwise it is
  // cleared and cel_surowy falls back to PRINTERNAME.
  if (FILE_X("LPT.TXT") && (M_LPT == "LPT1" || M_LPT == "LPT2")) {
    PORT_LPT = M_LPT;
  } else {
    PORT_LPT.clear();
  }
}

CelDruku cel_surowy() {
  return cel_druku(PORT_LPT.empty() ? tekst_cfg("PRINTERNAME") : PORT_LPT);
}

bool gotowa() {
  // LPT2 and the DRUKUJ.TXT marker skip the check. Queues and the default printer are never
  // checked here.
  if (FILE_X("DRUKUJ.TXT") || PORT_LPT == "LPT2") return true;
  const CelDruku cel = cel_surowy();
  if (cel.rodzaj != CelDruku::Rodzaj::kUrzadzenie) return true;
  const auto p = sys::resolve(cel.nazwa);
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) {
    // A plain file that does not exist yet is made by the print.
    return ::access(p.parent_path().c_str(), W_OK) == 0;
  }
  return ::access(p.c_str(), W_OK) == 0;
}

CelDruku cel_druku(std::string_view printer_name) {
  std::string n = ALLTRIM(printer_name);
  // An unset name means LPT1, so "" and "prn" both give /dev/lp0.
  if (n.empty()) n = "LPT1";
  const std::string up = UPPER(n);
  if (up == "LPT1" || up == "LPT2" || up == "PRN")
    return {CelDruku::Rodzaj::kUrzadzenie, up == "LPT2" ? "/dev/lp1" : "/dev/lp0"};
  if (up.starts_with("DEFAULT")) return {CelDruku::Rodzaj::kDomyslna, ""};
  // Any name with a slash or backslash is taken as a device or file path; a bare word such as
  // "Kyocera" is a queue name.
  if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos)
    return {CelDruku::Rodzaj::kUrzadzenie, n};
  return {CelDruku::Rodzaj::kKolejka, n};
}

std::string zadanie_surowe(std::string_view text, long from, long to) {
  if (from >= to) return {};
  // The job opens with a line end, and each line ends with CR LF whatever the file used.
  std::string out = "\r\n";
  long nr = 0;
  for (std::string_view line : linie_pliku(text)) {
    ++nr;
    if (nr < from) continue;
    if (nr > to) break;
    out += line;
    out += "\r\n";
  }
  return out;
}

Status wyslij(const CelDruku& cel, std::string_view bytes) {
  if (cel.rodzaj == CelDruku::Rodzaj::kUrzadzenie) {
    const std::string path =
        cel.nazwa.starts_with("/") ? cel.nazwa : sys::resolve(cel.nazwa).string();
    // Non-blocking open: a FIFO nobody reads is refused at once.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int e = errno;
      // ENXIO is what a non-blocking write-open of a FIFO with no reader gives.
      return make_error(cel.nazwa, e == ENXIO ? "no reader on the device" : std::strerror(e));
    }
    struct stat st{};
    // A regular file is emptied first, so a shorter job leaves no tail of an earlier one.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
      const int e = errno;
      ::close(fd);
      return make_error(cel.nazwa, std::strerror(e));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking is restored for the writes, so a slow reader does not cut the job short with
    // EAGAIN.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0) {
        // A write interrupted by a signal is repeated; a partial write carries on from `done`.
        if (errno == EINTR) continue;
        const int e = errno;
        ::close(fd);
        return make_error(cel.nazwa, std::strerror(e));
      }
      done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0) return make_error(cel.nazwa, std::strerror(errno));
    return Status::Ok();
  }
  // Queues get the job from a file of the workstation.
  const std::string zadanie = "rob\\lp" + STR2(store::STACJA) + ".prn";
  const auto p = sys::resolve(zadanie);
  // The file name holds the station number, so two stations sharing the folder write to different
  // files.
  if (Status s = sys::write_file_atomic(p, bytes); !s) return s;
  Status wynik = Status::Ok();
  if (cel.rodzaj == CelDruku::Rodzaj::kKolejka) {
    wynik = sys::print_file(cel.nazwa, p);
  } else {
    Result<int> rc = sys::run_program({"lp", "-o", "raw", p.string()});
    if (!rc) {
      wynik = rc.error();
    } else if (*rc != 0) {
      wynik = make_error(zadanie, "lp ended with code " + std::to_string(*rc));
    }
  }
  // A failure to remove the scratch file is reported only when the print itself succeeded; an
  // earlier error is kept.
  if (Status s = sys::remove_file(p); !s && wynik) wynik = s;
  return wynik;
}

bool FILETOPRINTER(std::string_view file, std::string_view from, std::string_view to) {
  // An Esc left from the dialogue ends without printing.
  if (console::con().last_key() == console::kKeyEsc) return false;
  // atol reads a non-numeric start as 0, so "abc" acts as an empty from.
  const long od = ALLTRIM(from).empty() ? 0 : std::atol(std::string(from).c_str());
  const long do_ = ALLTRIM(to).empty() ? 999999 : std::atol(std::string(to).c_str());
  if (od >= do_) return false;
  // A print file or a device that cannot be opened (held by another
  // program, a printer switched off) may be tried again; declined, the
  // print ends without output.
  const auto ponowic = [](const std::string& blad, const std::string& powod = {}) {
    _OKNO_(blad, 3);
    if (!powod.empty()) _OKNO_(powod, 2);
    return OKNO("Ponowic drukowanie ?", "T");
  };
  const std::string up = UPPER(file);
  while (true) {
    const Result<std::string> text = sys::read_file(sys::resolve(file));
    if (!text) {
      if (ponowic("Open Error: " + std::string(file), text.error().reason)) continue;
      return false;
    }
    Status s;
    CelDruku cel;
    // "ELTRON" is tested in two letter cases only, "ZEBRA" in any case. These files skip the line
    // range and go to the queue ELTRON unchanged.
    if (file.find("ELTRON") != std::string_view::npos || file.find("eltron") != std::string_view::npos ||
        up.find("ZEBRA") != std::string::npos) {
      // Label files go unchanged to the label printer.
      cel = {CelDruku::Rodzaj::kKolejka, "ELTRON"};
      s = wyslij(cel, *text);
    } else if (UPPER(tekst_cfg("PRINTERTYPE")) == "WIN32") {
      cel = cel_druku(tekst_cfg("PRINTERNAME"));
      // On the WIN32 route `cel` only names the target in an error message; the printing itself is
      // done by DRUK_GRAFICZNY.
      s = DRUK_GRAFICZNY(file, tekst_cfg("PRINTERNAME"), od, do_);
    } else {
      cel = cel_surowy();
      s = wyslij(cel, zadanie_surowe(*text, od, do_));
    }
    if (s) return true;
    // The error's own file name is shown when it has one, as in a failed lp job on the scratch
    // file.
    const std::string co = s.error().file.empty() ? cel.nazwa : s.error().file;
    const std::string blad =
        (cel.rodzaj == CelDruku::Rodzaj::kUrzadzenie ? "Open Error: " : "Nie wydrukowano: ") + co;
    if (!ponowic(blad, s.error().reason)) return false;
  }
}

std::string CZYT_TXT_(std::string_view file, std::string_view first, std::string_view second) {
  long a = 1, b = 999999;
  const Result<std::string> text = sys::read_file(sys::resolve(file));
  if (text) {
    long nr = 0;
    bool found_a = ALLTRIM(first).empty();
    for (std::string_view line : linie_pliku(*text)) {
      if (++nr > 999999) break;
      if (!found_a) {
        if (zaczyna(line, first)) {
          a = nr;
          found_a = true;
        }
      } else if (zaczyna(line, second)) {
        b = nr;
        break;
      }
    }
  }
  return PADL(std::to_string(a), 6) + PADL(std::to_string(b), 6);
}

bool COPY_TXT(std::string_view source, std::string_view target, std::string_view first,
              std::string_view second) {
  const Result<std::string> text = sys::read_file(sys::resolve(source));
  if (!text) return false;
  std::string out = kStartEscP;
  bool in = ALLTRIM(first).empty();
  for (std::string_view line : linie_pliku(*text)) {
    if (!in && zaczyna(line, first)) in = true;
    if (!in) continue;
    out += "\r\n";
    out += line;
    // An empty second text matches the first line itself.
    if (ALLTRIM(second).empty() || (zaczyna(line, second) && !zaczyna(line, first))) break;
  }
  out += "\r\n";
  return zapisz_plik(target, out);
}

bool COPY_TXT(std::string_view source, std::string_view target, int empty_lines) {
  const Result<std::string> text = sys::read_file(sys::resolve(source));
  if (!text) return false;
  // The text follows unchanged, without line-end conversion.
  std::string out = JEST_PCL() ? pcl_normalna() : kStartEscP;
  for (int i = 0; i < empty_lines; ++i) out += "\r\n";
  out += *text;
  return zapisz_plik(target, out);
}

bool KOP_TXT(std::string_view source, std::string_view target) {
  const Result<std::string> text = sys::read_file(sys::resolve(source));
  if (!text) return false;
  std::string out;
  // The result has CR LF after every line, the last one included.
  for (std::string_view line : linie_pliku(*text)) {
    out += line;
    out += "\r\n";
  }
  return zapisz_plik(target, out);
}

bool TWORZ_TXT(std::string_view text, std::string_view file) {
  return zapisz_plik(file, std::string(text) + "\r\n");
}

}  // namespace velt::print

namespace velt::print {

Status DRUK_GRAFICZNY(std::string_view file, std::string_view printer, long from, long to) {
  const Result<std::string> text = sys::read_file(sys::resolve(file));
  if (!text) return make_error(std::string(file), text.error().reason);
  // The escape interpreter lays the range out into A4 pages (fonts from the
  // control sequences, Polish letters from the overstrikes); the queue gets
  // them as a PDF. ESC/P printouts are read through their PCL equivalents.
  const std::string zrodlo = JEST_PCL() ? *text : escp_na_pcl(*text);
  const Geometria g = geometria_drukarki(printer);
  const std::string pdf = pdf_stron(STRONY_WYDRUKU(zrodlo, g, 0, from, to), g);
  const std::string zadanie = "rob\\w32" + STR2(store::STACJA) + ".pdf";
  const auto p = sys::resolve(zadanie);
  if (Status s = sys::write_file_atomic(p, pdf); !s) return s;
  // An empty printer name goes to the default queue, and lp is then called without -d.
  const CelDruku cel = cel_druku(printer.empty() ? "DEFAULT" : printer);
  std::vector<std::string> argv = {"lp"};
  if (cel.rodzaj == CelDruku::Rodzaj::kKolejka) {
    // The queue name becomes an lp argument, so a name failing valid_printer_name is refused
    // before lp is run.
    if (!sys::valid_printer_name(cel.nazwa)) {
      static_cast<void>(sys::remove_file(p));  // the refusal below is what counts
      return make_error(cel.nazwa, "not a valid printer name");
    }
    argv.insert(argv.end(), {"-d", cel.nazwa});
  } else if (cel.rodzaj == CelDruku::Rodzaj::kUrzadzenie) {
    // A device takes no page description: the raw bytes go instead.
    static_cast<void>(sys::remove_file(p));  // only a scratch copy
    // The raw job is built from the original text, not the PCL conversion, with the same line
    // range.
    return wyslij(cel, zadanie_surowe(*text, from, to));
  }
  argv.push_back(p.string());
  Status wynik = Status::Ok();
  Result<int> rc = sys::run_program(argv);
  if (!rc) {
    wynik = rc.error();
  } else if (*rc != 0) {
    wynik = make_error(zadanie, "lp ended with code " + std::to_string(*rc));
  }
  if (Status s = sys::remove_file(p); !s && wynik) wynik = s;
  return wynik;
}

}  // namespace velt::print
