/*
 * A full-screen editor for print files. MEDIT makes sure the file exists and reads it, then cuts
 * the text into lines of at most 160 characters with linie_edytora. It runs an Edytor over those
 * lines and puts the console's screen and state back afterwards. Edytor keeps the lines, the
 * cursor (row r_, column k_) and the window's origin (gora_, lewo_). klawisz changes them for each
 * key, pokaz redraws the window so the cursor stays in view, and zapisz writes every line back
 * ended by CR LF.
 */
#include "print/edytor.h"

#include <algorithm>

#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/drukarka.h"
#include "print/pdf.h"
#include "ui/dialogs.h"

namespace velt::print {
namespace {

// The longest line. Typing, joining lines with Backspace or Del, and the cursor's column all stop
// here, and linie_edytora cuts longer lines at this length.
constexpr int kDlugosc = 160;
constexpr int kWiersze = 22;  // text rows 1 .. 22
constexpr int kKolumny = 78;  // text columns 1 .. 78
constexpr int kCtrlY = 25;

// A character as the editor shows it: control bytes (escape sequences of a
// printout) as a middle dot, so the columns stay where they are.
char widoczny(char ch) { return static_cast<unsigned char>(ch) < 32 ? '\xFA' : ch; }

class Edytor {
 public:
  // At least one line is kept, so linia() always has a row; an empty file is edited as one empty
  // line.
  Edytor(std::string file, std::vector<std::string> linie) : file_(std::move(file)), l_(std::move(linie)) {
    if (l_.empty()) l_.emplace_back();
  }

  void pracuj() {
    auto& c = console::con();
    c.set_color("W/B");
    c.box(0, 0, 23, 79, console::kFrameDouble);
    c.set_cursor(console::CursorShape::kUnderline);
    bool zapis_nieudany = false;
    for (;;) {
      pokaz();
      const int key = c.inkey(-1);
      if (key == console::kKeyEsc) {
        // A failed save is said; a second Esc leaves without it.
        if (zapisz() || zapis_nieudany) return;
        zapis_nieudany = true;
        continue;
      }
      // Any other key clears the mark, so a later Esc tries the save again before leaving.
      zapis_nieudany = false;
      klawisz(key);
    }
  }

 private:
  // Every key handler keeps r_ within 0 .. l_.size() - 1, so this index stays valid.
  std::string& linia() { return l_[static_cast<size_t>(r_)]; }

  void klawisz(int key) {
    const int n = static_cast<int>(l_.size());
    switch (key) {
      case console::kKeyUp: r_ = std::max(0, r_ - 1); break;
      case console::kKeyDown: r_ = std::min(n - 1, r_ + 1); break;
      case console::kKeyPgUp: r_ = std::max(0, r_ - kWiersze); break;
      case console::kKeyPgDn: r_ = std::min(n - 1, r_ + kWiersze); break;
      case console::kKeyCtrlPgUp: r_ = 0; break;
      case console::kKeyCtrlPgDn: r_ = n - 1; break;
      // Left at column 0 goes to the end of the previous line.
      case console::kKeyLeft:
        if (k_ > 0) {
          --k_;
        } else if (r_ > 0) {
          --r_;
          k_ = static_cast<int>(linia().size());
        }
        break;
      // The cursor may stand past the line's end; blanks are added only when text is put there
      // (dopelnij).
      case console::kKeyRight: k_ = std::min(kDlugosc, k_ + 1); break;
      case console::kKeyHome: k_ = 0; break;
      case console::kKeyEnd: k_ = static_cast<int>(linia().size()); break;
      case console::kKeyIns: wstawianie_ = !wstawianie_; break;
      case console::kKeyEnter: {
        // The line splits at the cursor.
        dopelnij();
        // dopelnij runs first so that substr never starts past the line's end, which would throw.
        std::string reszta = linia().substr(static_cast<size_t>(k_));
        linia().erase(static_cast<size_t>(k_));
        l_.insert(l_.begin() + r_ + 1, std::move(reszta));
        ++r_;
        k_ = 0;
        break;
      }
      case kCtrlY:
        l_.erase(l_.begin() + r_);
        if (l_.empty()) l_.emplace_back();
        r_ = std::min(r_, static_cast<int>(l_.size()) - 1);
        break;
      case console::kKeyBackspace:
        if (k_ > 0) {
          --k_;
          if (k_ < static_cast<int>(linia().size())) linia().erase(static_cast<size_t>(k_), 1);
        } else if (r_ > 0 && l_[static_cast<size_t>(r_ - 1)].size() + linia().size() <= kDlugosc) {
          const int k = static_cast<int>(l_[static_cast<size_t>(r_ - 1)].size());
          l_[static_cast<size_t>(r_ - 1)] += linia();
          l_.erase(l_.begin() + r_);
          --r_;
          k_ = k;
        }
        break;
      case console::kKeyDel:
        if (k_ < static_cast<int>(linia().size())) {
          linia().erase(static_cast<size_t>(k_), 1);
        } else if (r_ + 1 < n) {
          // The blanks up to the cursor stay even when the next line does not fit.
          dopelnij();
          if (linia().size() + l_[static_cast<size_t>(r_ + 1)].size() <= kDlugosc) {
            linia() += l_[static_cast<size_t>(r_ + 1)];
            l_.erase(l_.begin() + r_ + 1);
          }
        }
        break;
      case console::kKeyF5:
        // Printing happens only after a successful save and a confirmed dialogue, so the printer
        // gets the text on screen.
        if (zapisz() && DRUKOWAC()) FILETOPRINTER(file_);
        break;
      case console::key_alt('P'):
        if (FILE_X("PDF.TXT") && zapisz()) PDF_WYDRUK(file_);
        break;
      default:
        // Only codes 32 .. 255 except 127 are typed; other keys do nothing.
        if (key >= 32 && key <= 255 && key != 127) pisz(static_cast<char>(key));
    }
  }

  // Blanks up to the cursor, for a cursor past the line's end.
  void dopelnij() {
    if (static_cast<int>(linia().size()) < k_) linia().resize(static_cast<size_t>(k_), ' ');
  }

  void pisz(char ch) {
    if (k_ >= kDlugosc) return;
    dopelnij();
    if (wstawianie_ || k_ >= static_cast<int>(linia().size())) {
      // In insert mode, or when appending, a full line takes nothing more; overwriting keeps the
      // line's length.
      if (static_cast<int>(linia().size()) >= kDlugosc) return;
      linia().insert(linia().begin() + k_, ch);
    } else {
      linia()[static_cast<size_t>(k_)] = ch;
    }
    ++k_;
  }

  void pokaz() {
    auto& c = console::con();
    // The window moves only as far as the cursor needs. With r_ 30 and gora_ 0 the top becomes 9,
    // so row 30 is the window's last.
    if (r_ < gora_) gora_ = r_;
    if (r_ >= gora_ + kWiersze) gora_ = r_ - kWiersze + 1;
    if (k_ < lewo_) lewo_ = k_;
    if (k_ >= lewo_ + kKolumny) lewo_ = k_ - kKolumny + 1;
    c.disp_begin();
    c.set_color("W/B");
    for (int w = 0; w < kWiersze; ++w) {
      std::string s;
      const int i = gora_ + w;
      if (i < static_cast<int>(l_.size()) && static_cast<int>(l_[static_cast<size_t>(i)].size()) > lewo_)
        s = l_[static_cast<size_t>(i)].substr(static_cast<size_t>(lewo_), kKolumny);
      std::transform(s.begin(), s.end(), s.begin(), widoczny);
      c.say(1 + w, 1, PADR(s, kKolumny));
    }
    c.set_color("N/W");
    // The whole status row is blanked before its parts are written.
    c.say(24, 0, std::string(80, ' '));
    c.say(24, 0, PADR("L " + std::to_string(r_ + 1), 8));
    c.say(24, 8, PADR("K " + std::to_string(k_ + 1), 8));
    c.say(24, 18, "^M/^Y-wstaw/skasuj wiersz   F5 - Druk   Esc - Wyjscie");
    c.disp_end();
    // The offset of 1 is the frame.
    c.set_pos(1 + r_ - gora_, 1 + k_ - lewo_);
  }

  bool zapisz() {
    std::string out;
    for (const std::string& s : l_) out += s + "\r\n";
    // On a failure the message is shown, and false keeps the editor open on Esc.
    if (Status s = sys::write_file_atomic(sys::resolve(file_), out); !s) {
      _OKNO_("Nie zapisano " + file_ + ": " + s.error().reason, 3);
      return false;
    }
    return true;
  }

  const std::string file_;
  std::vector<std::string> l_;
  int r_ = 0, k_ = 0, gora_ = 0, lewo_ = 0;
  bool wstawianie_ = true;
};

}  // namespace

// A line ends at each LF (an optional CR before it dropped). A final line needs no ending, and a
// trailing break adds no empty line. The do-while keeps an empty line as one element. A
// 350-character line becomes 160, 160 and 30.
std::vector<std::string> linie_edytora(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    do {
      out.emplace_back(line.substr(0, kDlugosc));
      line = line.size() > kDlugosc ? line.substr(kDlugosc) : std::string_view{};
    } while (!line.empty());
  }
  return out;
}

bool MEDIT(std::string_view file) {
  const auto path = sys::resolve(file);
  // A missing file is created empty, together with its directories.
  if (!sys::file_exists(path)) {
    if (path.has_parent_path() && !sys::make_dirs(path.parent_path())) {
      _OKNO_("Nie utworzono " + std::string(file), 3);
      return false;
    }
    if (Status s = sys::write_file_atomic(path, ""); !s) {
      _OKNO_("Nie utworzono " + std::string(file) + ": " + s.error().reason, 3);
      return false;
    }
  }
  const Result<std::string> text = sys::read_file(path);
  if (!text) {
    _OKNO_("Nie odczytano " + std::string(file) + ": " + text.error().reason, 3);
    return false;
  }
  auto& c = console::con();
  // The console's state and screen are saved around the editor. The result is true once the editor
  // has run, whether or not the last save succeeded.
  const console::ConsoleState state = c.save_state();
  const auto screen = c.save_screen();
  Edytor(std::string(file), linie_edytora(*text)).pracuj();
  c.restore(screen);
  c.restore_state(state);
  return true;
}

}  // namespace velt::print
