/*
 * Shows a print file on the text console and dispatches the preview's key commands: printing,
 * partial printing, PDF requests, mail, and copies of the text or the current table. READTEXT
 * reads the file with czytaj_linie, renders each visible line through linia_podgladu, which strips
 * printer control sequences, and scrolls both vertically and horizontally. The copy commands share
 * zapytaj for their input, wpis_przyjety for its refusals and bezpieczna_nazwa for the file name.
 * Mail goes through an external "blat" program found on PATH, called with an argument list after
 * poprawny_adres has checked the address. ZLECENIE_PDF consumes the request file that Alt-P
 * writes.
 */
#include "print/podglad.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/process.h"
#include "platform/xbase/workarea.h"
#include "print/drukarka.h"
#include "print/edytor.h"
#include "print/pdf.h"
#include "print/strumien.h"
#include "registers/contractors.h"
#include "rights/rights.h"
#include "store/layouts.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::print {
namespace {

// Lines are cut at this length so that the preview never holds an unbounded line.
constexpr int kMaxLinia = 1000;
constexpr std::string_view kKlawisze =
    "Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     Esc-Wyjscie";

// Lines of the file, split at CR LF (or LF); a line longer than the reader
// takes goes on in the next line.
std::vector<std::string> czytaj_linie(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // A CR is removed only when it comes just before the LF; bare CRs stay in the line.
    if (ch == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(std::move(line));
      line.clear();
      continue;
    }
    line += ch;
    // The cut is skipped when an LF follows immediately, so a line of exactly 1000 characters is
    // not followed by an extra empty line; 2500 characters without LF give 1000, 1000 and 500.
    if (static_cast<int>(line.size()) >= kMaxLinia && !(i + 1 < text.size() && text[i + 1] == '\n')) {
      out.push_back(std::move(line));
      line.clear();
    }
  }
  // A final piece without LF is kept, while a file ending in LF adds no empty last line.
  if (!line.empty()) out.push_back(std::move(line));
  return out;
}

// One entry field in a small frame; the text typed (upper case) and whether
// it was left with Enter.
struct Wpis {
  std::string tekst;
  bool enter = false;
};
Wpis zapytaj(std::string_view prompt, int width, bool upper = false) {
  auto& c = console::con();
  const console::ConsoleState state = c.save_state();
  // Frame width is prompt plus field plus four border and spacing columns, centered in 80 columns
  // and clipped at column 79.
  const int w = static_cast<int>(prompt.size()) + width + 4;
  const int left = std::max(0, (80 - w) / 2);
  const auto okno = c.save(10, left, 12, std::min(79, left + w));
  c.set_color("W+/B,N/W");
  c.box(10, left, 12, std::min(79, left + w), console::kFrameDouble);
  c.clear(11, left + 1, 11, std::min(78, left + w - 1));
  c.say(11, left + 2, prompt);
  std::string var(static_cast<size_t>(width), ' ');
  ui::Form f;
  f.text(11, left + 2 + static_cast<int>(prompt.size()) + 1, var,
         std::string(upper ? "@! " : "") + std::string(static_cast<size_t>(width), 'X'));
  const bool read = f.read();
  // Enter counts only when the form was read and its last key was Enter, so leaving by another key
  // is distinguishable from confirming.
  Wpis w8{ALLTRIM(var), read && f.last_key() == console::kKeyEnter};
  c.restore(okno);
  c.restore_state(state);
  return w8;
}

// The refusals shared by the copy commands.
bool wpis_przyjety(const Wpis& w) {
  // An empty name is refused before a missing Enter, so that message wins when both apply.
  if (w.tekst.empty()) {
    _OKNO_("Nie kopiuje (nie podano pliku)", 3);
    return false;
  }
  if (!w.enter) {
    _OKNO_("Nie kopiuje (brak Enter)", 3);
    return false;
  }
  return true;
}

std::string nazwa_bazowa(std::string_view file) {
  std::string n = sys::normalize_name(file);
  if (const size_t slash = n.find_last_of('/'); slash != std::string::npos) n = n.substr(slash + 1);
  if (const size_t dot = n.find_last_of('.'); dot != std::string::npos) n = n.substr(0, dot);
  return n;
}

void kopiuj_txt(std::string_view file) {
  Wpis w = zapytaj("Skopiowac do pliku TXT:", 50);
  if (!wpis_przyjety(w)) return;
  std::string base = w.tekst;
  // Everything from the first ".TXT" in any case is cut, e.g. "raport.txt" -> "raport" and
  // "a.txt.bak" -> "a".
  if (const size_t pos = UPPER(base).find(".TXT"); pos != std::string::npos) base = base.substr(0, pos);
  const std::string safe = bezpieczna_nazwa(base);
  if (safe.empty()) {
    _OKNO_("Nie kopiuje (zla nazwa pliku)", 3);
    return;
  }
  const std::string target = "TXT\\" + safe + ".TXT";
  if (!KOP_TXT(file, target)) {
    _OKNO_("Nie skopiowano do " + target, 3);
    return;
  }
  _OKNO_("Skopiowano do " + target, 10);
}

// Alt-W: the printout copied under TXT\ by its own base name, then edited.
void edytuj_kopie(std::string_view file) {
  // The file's own base name is filtered like a typed one; a name left empty by the filter is
  // refused.
  const std::string safe = bezpieczna_nazwa(nazwa_bazowa(file));
  if (safe.empty()) {
    _OKNO_("Nie kopiuje (zla nazwa pliku)", 3);
    return;
  }
  const std::string target = "TXT\\" + safe + ".TXT";
  if (!KOP_TXT(file, target)) {
    _OKNO_("Nie skopiowano do " + target, 3);
    return;
  }
  MEDIT(target);
}

// Alt-B: the records of the current table, without deleted ones, as a table
// and a spreadsheet copy under TXT\. A program table's name is refused, so
// a copy can never be taken for one.
void kopiuj_tabele() {
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr) {
    _OKNO_("Brak bazy", 3);
    return;
  }
  Wpis w = zapytaj("Kopiowac do pliku DBF/XLS:", 50);
  if (!wpis_przyjety(w)) return;
  std::string base = w.tekst;
  // Both extensions are cut in order, so "x.dbf" and "x.xls" both become "x".
  for (const char* ext : {".DBF", ".XLS"})
    if (const size_t pos = UPPER(base).find(ext); pos != std::string::npos) base = base.substr(0, pos);
  const std::string safe = bezpieczna_nazwa(base);
  if (safe.empty()) {
    _OKNO_("Nie kopiuje (zla nazwa pliku)", 3);
    return;
  }
  // Checked after filtering, on the exact name that would be written.
  if (nazwa_tabeli_programu(safe)) {
    _OKNO_("Nie kopiuje (" + safe + " to tabela programu)", 3);
    return;
  }
  if (Status s = sys::make_dirs(sys::resolve("TXT")); !s) {
    _OKNO_("Nie utworzono folderu TXT: " + s.error().reason, 3);
    return;
  }
  const std::string target = "TXT\\" + safe;
  // Deleted records are hidden during the copy and the previous setting is restored before the
  // result is checked, so a failing copy does not leave it changed.
  const bool ukryte = xbase::deleted_hidden();
  xbase::set_deleted(true);
  Result<std::uint32_t> r = a->copy_to(sys::resolve(target + ".DBF").string());
  // The spreadsheet copy is tried only when the table copy succeeded.
  if (r) r = a->copy_to(sys::resolve(target + ".xls").string());
  xbase::set_deleted(ukryte);
  if (!r) {
    _OKNO_("Nie skopiowano do " + target + ": " + r.error().reason, 3);
    return;
  }
  _OKNO_("Skopiowano do " + target, 10);
}

// Partial prints: by line numbers on "PACKARD" printers, else through a copy.
bool drukuj_czesc(std::string_view file) {
  Wpis od = zapytaj("Druk od wiersza :", 20, true);
  // Both prompts must end with Enter, and at least one bound must be given.
  if (!od.enter) return false;
  Wpis do_ = zapytaj("     do wiersza :", 20, true);
  if (!do_.enter) return false;
  if (od.tekst.empty() && do_.tekst.empty()) return false;
  if (!DRUKOWAC()) return false;
  if (JEST_PCL()) {
    const std::string z = CZYT_TXT_(file, od.tekst, do_.tekst);
    // The first six characters and the rest of CZYT_TXT_'s answer are trimmed and passed as the
    // two bounds.
    return FILETOPRINTER(file, ALLTRIM(z.substr(0, 6)), ALLTRIM(z.substr(6)));
  }
  std::string kopia(file);
  // The partial copy is written beside the file under its name minus the last character, e.g.
  // "WYDR.TXT" -> "WYDR.TX".
  kopia.pop_back();
  if (!COPY_TXT(file, kopia, od.tekst, do_.tekst)) return false;
  return FILETOPRINTER(kopia);
}

bool drukuj_z_odstepem(std::string_view file) {
  Wpis w = zapytaj("ILE zrobic pustych wierszy:", 2);
  if (!w.enter) return false;
  // Non-numeric input reads as 0; the two-character field and the 0..99 check bound the count.
  const int n = std::atoi(w.tekst.c_str());
  if (n < 0 || n > 99) return false;
  if (!DRUKOWAC()) return false;
  std::string kopia(file);
  kopia.pop_back();
  if (!COPY_TXT(file, kopia, n)) return false;
  return FILETOPRINTER(kopia);
}

std::optional<std::string> mailer() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    // PATH entries are separated by ':'; empty entries are skipped.
    const size_t colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const std::filesystem::path p = std::filesystem::path(dir) / "blat";
    // The first executable file named "blat" on PATH is used.
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return std::nullopt;
}

void wyslij_poczta(std::string_view file) {
  // Without a mail program or an SMTP server the command does nothing and shows nothing.
  if (!mailer() || ALLTRIM(rights::M_SMTP).empty()) return;
  std::string adres = ALLTRIM(registers::M_E_MAIL);
  Wpis a;
  {
    auto& c = console::con();
    const console::ConsoleState state = c.save_state();
    const auto okno = c.save(9, 10, 13, 70);
    c.set_color("W+/B,N/W");
    c.box(9, 10, 13, 70, console::kFrameDouble);
    c.clear(10, 11, 12, 69);
    c.say(10, 12, "e_mail:");
    c.say(12, 12, "tekst:");
    // The address is prefilled from the contractor's e-mail and the body with a greeting, padded
    // to the field widths.
    std::string v_adres = PADR(adres, 40);
    std::string v_tekst = PADR("Pozdrawiam", 50);
    ui::Form f;
    f.text(10, 20, v_adres, std::string(40, 'X'));
    f.text(12, 19, v_tekst, std::string(50, 'X'));
    a.enter = f.read();
    adres = ALLTRIM(v_adres);
    a.tekst = TRIM(v_tekst);
    c.restore(okno);
    c.restore_state(state);
  }
  // Esc, an address without '@' or the absence of E_POCZTA.TXT ends the command silently; a
  // malformed address with '@' gets a message.
  if (!a.enter || adres.find('@') == std::string::npos || !FILE_X("E_POCZTA.TXT")) return;
  if (!poprawny_adres(adres)) {
    _OKNO_("Zly adres e_mail: " + adres, 3);
    return;
  }
  // The PDF is written as PDF\Dowod_<base name>.PDF and that file is attached.
  const std::string pdf = PDF_WYDRUK("Dowod", nazwa_bazowa(file), "PDF");
  if (pdf.empty()) return;
  if (Status s = WYSLIJ_POCZTA(adres, "Dowod " + nazwa_bazowa(file), a.tekst, pdf); !s) {
    _OKNO_("Nie wyslano: " + s.error().reason, 3);
  } else {
    _OKNO_("Wyslano do " + adres, 2);
  }
}

}  // namespace

std::string linia_podgladu(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const auto ch = static_cast<unsigned char>(raw[i]);
    // ESC 3 and ESC ! skip the command and one parameter byte; a lone ESC at the end of the line
    // is dropped.
    if (ch == 0x1B) {
      if (i + 1 >= raw.size()) break;
      const char k = raw[i + 1];
      if (k == '3' || k == '!') {
        i += 2;  // ESC/P with one parameter byte
      } else if (k == 'I') {
        break;  // an image line
      } else if (k >= 0x21 && k <= 0x2F) {
        // PCL: parameter characters up to an upper-case terminator.
        size_t j = i + 2;
        while (j < raw.size() && !(raw[j] >= 0x40 && raw[j] <= 0x5E)) ++j;
        i = j;
      } else {
        i += 1;
      }
    } else if (ch == '\b') {
      if (!out.empty() && i + 1 < raw.size()) {
        // Unlike the PDF writer, a backspace that forms no letter is dropped alone and the
        // following character is still shown.
        if (const unsigned char l = litera_z_nadpisu(out.back(), raw[i + 1]); l != 0) {
          out.back() = static_cast<char>(l);
          ++i;
        }
      }
    } else if (ch == '\r' || ch == '\f') {
      // line and page ends are not shown
    } else if (ch < 32) {
      out += ' ';
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

Status WYSLIJ_POCZTA(std::string_view adres, std::string_view temat, std::string_view tekst,
                     std::string_view zalacznik) {
  return WYSLIJ_POCZTA(adres, temat, tekst, std::vector<std::string>{std::string(zalacznik)});
}

Status WYSLIJ_POCZTA(std::string_view adres, std::string_view temat, std::string_view tekst,
                     const std::vector<std::string>& zalaczniki) {
  // An empty attachment list is refused before anything else is checked.
  if (zalaczniki.empty()) return make_error("-attach", "brak pliku do wyslania");
  std::string lista;
  for (const std::string& z : zalaczniki) {
    const std::string p = sys::resolve(z).string();
    // Commas are refused because the attachment list passed to the mailer is comma-separated.
    if (p.find(',') != std::string::npos) return make_error(p, "przecinek w nazwie pliku");
    lista += (lista.empty() ? "" : ",") + p;
  }
  const auto program = mailer();
  const std::string server = ALLTRIM(rights::M_SMTP);
  if (!program) return make_error("blat", "brak programu pocztowego");
  if (server.empty()) return make_error("M_SMTP", "brak serwera poczty");
  if (!poprawny_adres(adres)) return make_error(std::string(adres), "zly adres e_mail");
  // The message body goes to text.txt, whose path is the mailer's first argument.
  if (!TWORZ_TXT(tekst, "text.txt")) return make_error("text.txt", "nie zapisano");
  // By argv: nothing typed reaches a shell.
  Result<int> rc = sys::run_program({*program, sys::resolve("text.txt").string(), "-to", std::string(adres),
                                     "-server", server, "-subject", std::string(temat), "-attach", lista},
                                    {.timeout = std::chrono::seconds(120), .cwd = sys::data_dir()});
  if (!rc) return rc.error();
  // A non-zero exit code is reported as an error carrying the code.
  if (*rc != 0) return make_error(*program, "kod " + std::to_string(*rc));
  return Status::Ok();
}

bool poprawny_adres(std::string_view a) {
  // At most 254 characters, and a leading '-' is refused so that the address cannot pass as a
  // mailer option.
  if (a.empty() || a.size() > 254 || a.front() == '-') return false;
  const size_t at = a.find('@');
  // Exactly one '@', not the first character.
  if (at == std::string_view::npos || at == 0 || a.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view domain = a.substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.')
    return false;
  // Only ASCII letters, digits and . - _ + @ are allowed anywhere.
  for (char ch : a) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                    ch == '.' || ch == '-' || ch == '_' || ch == '+' || ch == '@';
    if (!ok) return false;
  }
  return true;
}

std::string bezpieczna_nazwa(std::string_view name) {
  std::string out;
  for (char ch : name) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                    ch == '_' || ch == '-';
    // Other characters are dropped, not replaced, and at most 40 are kept, e.g. "-x y/z" -> "-xyz"
    // -> "xyz".
    if (ok && out.size() < 40) out += ch;
  }
  while (!out.empty() && out.front() == '-') out.erase(0, 1);
  return out;
}

bool nazwa_tabeli_programu(std::string_view name) {
  // Compared in upper case against each catalogue table's key, alias and file name without
  // directory.
  const std::string n = UPPER(name);
  for (const store::TableInfo& t : store::table_catalogue()) {
    std::string file(t.file);
    if (const size_t slash = file.find_last_of("\\/"); slash != std::string::npos) file = file.substr(slash + 1);
    if (n == UPPER(t.key) || n == UPPER(t.alias) || n == UPPER(file)) return true;
    // Workstation tables carry the two-digit workstation number.
    if (t.home == store::TableHome::kWorkstationDir && n.starts_with(UPPER(file)) && n.size() == file.size() + 2 &&
        std::isdigit(static_cast<unsigned char>(n[file.size()])) && std::isdigit(static_cast<unsigned char>(n.back())))
      return true;
  }
  return false;
}

void READTEXT(std::string_view file) {
  // When the preview is switched off the file is not shown at all.
  if (BEZ_PODGLADU) return;
  // Text files put in by hand may be spelt in any case.
  const std::optional<std::filesystem::path> path = sys::find_any_case(file);
  const Result<std::string> text =
      path ? sys::read_file(*path) : Result<std::string>(make_error(std::string(file), "missing"));
  if (!text) {
    _OKNO_("Brak pliku " + std::string(file), 3);
    return;
  }
  const std::vector<std::string> lines = czytaj_linie(*text);
  auto& c = console::con();
  const console::ConsoleState state = c.save_state();
  const auto screen = c.save_screen();
  const bool pomoc = UPPER(nazwa_bazowa(file)) == "POMOC";
  // A file whose base name is POMOC in any case shows one line fewer.
  const int rows = pomoc ? 23 : 24;
  const int total = static_cast<int>(lines.size());
  // The last top line that still fills the window; 0 when the file is shorter than the window.
  const int last_top = std::max(0, total - rows);
  int top = 0;
  // Offset is the 1-based first column shown; offset 9 shows characters 9..88 of the rendered
  // line.
  int offset = 1;
  c.set_cursor(console::CursorShape::kNone);
  for (;;) {
    c.disp_begin();
    c.set_color("N/W");
    for (int r = 0; r < rows; ++r) {
      std::string s;
      if (top + r < total) {
        const std::string l = linia_podgladu(lines[static_cast<size_t>(top + r)]);
        // A line shorter than the offset shows as blank.
        if (static_cast<int>(l.size()) >= offset) s = l.substr(static_cast<size_t>(offset - 1), 80);
      }
      c.say(r, 0, PADR(s, 80));
    }
    c.set_color("RG/N");
    c.say(24, 0, PADR(std::string(file), 23));
    c.set_color("W/N");
    c.say(24, 23, PADR(kKlawisze, 57));
    c.set_color("W+/N");
    // Redraws the key names over the hint line in a brighter color at their positions.
    c.say(24, 33, " PgUp PgDn");
    c.say(24, 48, "F5");
    c.say(24, 69, "Esc");
    c.disp_end();
    const int key = c.inkey(-1);
    if (key == console::kKeyEsc) break;
    switch (key) {
      case console::kKeyUp: top = std::max(0, top - 1); break;
      case console::kKeyPgUp: top = std::max(0, top - rows); break;
      case console::kKeyDown: if (top < last_top) ++top; break;
      case console::kKeyPgDn: top = std::min(last_top, top + rows); break;
      case console::kKeyCtrlPgUp: top = 0; break;
      case console::kKeyCtrlPgDn: top = last_top; break;
      case console::kKeyRight: offset = std::min(800, offset + 8); break;
      case console::kKeyLeft: offset = std::max(1, offset - 8); break;
      // End jumps by 40 columns, or straight to 800 once the offset has reached 400; Enter returns
      // to column 1.
      case console::kKeyEnd: offset = offset >= 400 ? 800 : std::min(800, offset + 40); break;
      case console::kKeyHome: offset = std::max(1, offset - 40); break;
      case console::kKeyEnter: offset = 1; break;
      case console::kKeyF5:
        if (DRUKOWAC()) FILETOPRINTER(file);
        // Every print command returns the view to the first line.
        top = 0;
        break;
      case console::key_alt_f(5):
        drukuj_czesc(file);
        top = 0;
        break;
      case console::key_ctrl_f(5):
        drukuj_z_odstepem(file);
        top = 0;
        break;
      case console::key_alt('P'):
        // Writes this workstation's PDF request file, which ZLECENIE_PDF later turns into a PDF.
        if (!KOP_TXT(file, "PDF" + STR2(store::STACJA) + ".TXT"))
          _OKNO_("Nie zapisano PDF" + STR2(store::STACJA) + ".TXT", 3);
        break;
      case console::key_alt('E'): wyslij_poczta(file); break;
      case console::key_alt('T'): kopiuj_txt(file); break;
      case console::key_alt('W'): edytuj_kopie(file); break;
      case console::key_alt('B'): kopiuj_tabele(); break;
      default: break;
    }
  }
  c.restore(screen);
  c.restore_state(state);
}

void ZLECENIE_PDF(std::string_view file) {
  const std::string zlecenie = "PDF" + STR2(store::STACJA) + ".TXT";
  // Acts only when PDF.TXT exists, the print file exists and this workstation's request file is
  // present.
  if (!FILE_X("PDF.TXT") || !sys::file_exists(sys::resolve(file)) || !FILE_X(zlecenie)) return;
  // The request is removed before the PDF is made so that it is handled once; if removal fails no
  // PDF is made.
  if (Status s = sys::remove_file(sys::resolve(zlecenie)); !s) {
    _OKNO_("Nie usunieto " + zlecenie + ": " + s.error().reason, 3);
    return;
  }
  PDF_WYDRUK(file);
}

}  // namespace velt::print
