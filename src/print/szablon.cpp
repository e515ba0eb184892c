/*
 * Runs hand-written template files into the print stream one line at a time. An empty line becomes
 * a blank line when asked, "*" lines are skipped, and lines starting with a double quote are
 * expressions whose value is printed. Lines starting with "&" call a function registered through
 * DOZWOL_FUNKCJE, and any other line is printed as it stands. Parser evaluates expressions by
 * recursive descent: suma joins terms with + and −, and czynnik reads quoted text, numbers,
 * parentheses, whitelisted function calls and whitelisted variables. do_pliku wraps a run in
 * INITDRUK/CLOSEDRUK, and DRUK_PLIK either writes into an already open print file or builds the
 * label file and hands it to FILETOPRINTER.
 */
#include "print/szablon.h"

#include <cctype>
#include <map>

#include "core/date.h"
#include "core/document.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "registers/contractors.h"
#include "rights/rights.h"
#include "ui/dialogs.h"

namespace velt::print {
namespace {

namespace reg = velt::registers;

// Wartosc is filled in the order: is-number flag, text, number.
Wartosc tekst(std::string s) { return {false, std::move(s), 0}; }
Wartosc liczba(double n) { return {true, {}, n}; }

// The variables a template may read.
const std::map<std::string, std::function<Wartosc()>>& zmienne() {
  // Built once; each lambda reads the variable's current value each time it is looked up, not the
  // value at the first use.
  static const std::map<std::string, std::function<Wartosc()>> m = {
      {"M_RD", [] { return tekst(M_RD); }},
      {"M_NRD", [] { return tekst(M_NRD); }},
      {"M_DATA", [] { return tekst(M_DATA.to_text()); }},
      {"M_ODB", [] { return tekst(M_ODB); }},
      {"M_SPZ", [] { return tekst(M_SPZ); }},
      {"M_TERMIN", [] { return tekst(M_TERMIN.to_text()); }},
      {"M_WARTOSC", [] { return liczba(M_WARTOSC); }},
      {"M_ODBIORCA", [] { return tekst(M_ODBIORCA); }},
      {"M_NODB", [] { return tekst(reg::M_NODB); }},
      {"M_NODB1", [] { return tekst(reg::M_NODB1); }},
      {"M_UODB", [] { return tekst(reg::M_UODB); }},
      {"M_KODB", [] { return tekst(reg::M_KODB); }},
      {"M_MODB", [] { return tekst(reg::M_MODB); }},
      {"M_REGON", [] { return tekst(reg::M_REGON); }},
      {"M_NAZWISKO", [] { return tekst(rights::M_NAZWISKO); }},
  };
  return m;
}

// Registered "&" functions keyed by upper-case name; registering a name again replaces its
// function.
std::map<std::string, FunkcjaSzablonu>& funkcje_szablonu() {
  static std::map<std::string, FunkcjaSzablonu> m;
  return m;
}

// Holds a view of the expression and a read position p_; each method advances p_ past what it
// consumed.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}
  Result<Wartosc> calosc() {
    Result<Wartosc> v = suma();
    if (!v) return v;
    spacje();
    // Text left after a complete expression is an error, and the message quotes up to 10
    // characters of it.
    if (p_ < s_.size()) return blad("unexpected \"" + std::string(s_.substr(p_, 10)) + "\"");
    return v;
  }

 private:
  Error blad(std::string why) const { return make_error("", std::move(why)); }
  void spacje() {
    while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  }
  // Left-associative: "1-2+3" gives (1−2)+3 = 2. Both sides must be the same kind, so "a"+1 fails.
  Result<Wartosc> suma() {
    Result<Wartosc> a = czynnik();
    if (!a) return a;
    Wartosc acc = *a;
    for (;;) {
      spacje();
      if (p_ >= s_.size() || (s_[p_] != '+' && s_[p_] != '-')) return acc;
      const char op = s_[p_++];
      Result<Wartosc> b = czynnik();
      if (!b) return b;
      if (acc.liczba != b->liczba) return blad("text and number mixed");
      if (acc.liczba) {
        acc.n = op == '+' ? acc.n + b->n : acc.n - b->n;
      } else if (op == '+') {
        acc.tekst += b->tekst;
      } else {
        acc.tekst = TRIM(acc.tekst) + b->tekst;  // xBase "-": trailing blanks moved off
      }
    }
  }
  Result<Wartosc> czynnik() {
    spacje();
    if (p_ >= s_.size()) return blad("expression ends too early");
    const char c = s_[p_];
    // Either quote kind opens a literal, and the next same quote closes it, so there is no escape;
    // "it's" is read inside double quotes.
    if (c == '"' || c == '\'') {
      const size_t end = s_.find(c, p_ + 1);
      if (end == std::string_view::npos) return blad("text without its closing quote");
      Wartosc w = tekst(std::string(s_.substr(p_ + 1, end - p_ - 1)));
      p_ = end + 1;
      return w;
    }
    // Digits and dots are taken as one run and handed to VAL, so "1.2.3" is consumed whole.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t q = p_;
      while (q < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[q])) || s_[q] == '.')) ++q;
      const double n = VAL(s_.substr(p_, q - p_));
      p_ = q;
      return liczba(n);
    }
    if (c == '(') {
      ++p_;
      Result<Wartosc> v = suma();
      if (!v) return v;
      spacje();
      if (p_ >= s_.size() || s_[p_] != ')') return blad("missing \")\"");
      ++p_;
      return v;
    }
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) return blad("unexpected \"" + std::string(1, c) + "\"");
    size_t q = p_;
    while (q < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[q])) || s_[q] == '_')) ++q;
    // Names are matched without regard to case, and blanks may stand between a function name and
    // its "(".
    const std::string name = UPPER(s_.substr(p_, q - p_));
    p_ = q;
    spacje();
    if (p_ < s_.size() && s_[p_] == '(') {
      ++p_;
      std::vector<Wartosc> args;
      spacje();
      // An empty argument list "()" is allowed.
      if (p_ < s_.size() && s_[p_] == ')') {
        ++p_;
      } else {
        for (;;) {
          Result<Wartosc> a = suma();
          if (!a) return a;
          args.push_back(*a);
          spacje();
          if (p_ < s_.size() && s_[p_] == ',') {
            ++p_;
            continue;
          }
          if (p_ < s_.size() && s_[p_] == ')') {
            ++p_;
            break;
          }
          return blad("missing \")\" after the arguments of " + name);
        }
      }
      return wywolaj(name, args);
    }
    // A bare name must be one of the whitelisted variables; anything else stops the evaluation
    // with an error.
    const auto& z = zmienne();
    const auto it = z.find(name);
    if (it == z.end()) return blad("variable " + name + " is not allowed in a template");
    return it->second();
  }

  // t() gives numbers as STR(n, 10, 0) text, and n() gives 0 for a missing or text argument, so
  // functions tolerate wrong argument kinds.
  Result<Wartosc> wywolaj(const std::string& name, const std::vector<Wartosc>& a) {
    auto t = [&](size_t i) { return i < a.size() ? (a[i].liczba ? STR(a[i].n, 10, 0) : a[i].tekst) : std::string(); };
    auto n = [&](size_t i) { return i < a.size() && a[i].liczba ? a[i].n : 0.0; };
    if (name == "ALLTRIM") return tekst(ALLTRIM(t(0)));
    if (name == "TRIM" || name == "RTRIM") return tekst(TRIM(t(0)));
    if (name == "LTRIM") return tekst(LTRIM(t(0)));
    if (name == "UPPER") return tekst(UPPER(t(0)));
    if (name == "LOWER") return tekst(LOWER(t(0)));
    if (name == "PADR") return tekst(PADR(t(0), static_cast<int>(n(1))));
    if (name == "PADL") return tekst(PADL(t(0), static_cast<int>(n(1))));
    if (name == "PADC") return tekst(PADC(t(0), static_cast<int>(n(1))));
    // The count is clamped to 0 .. 1000 blanks.
    if (name == "SPACE") return tekst(std::string(static_cast<size_t>(std::max(0.0, std::min(n(0), 1000.0))), ' '));
    if (name == "REPLICATE") {
      std::string out;
      // At most 1000 repetitions; a count of zero or less yields empty text.
      for (int i = 0; i < std::min(static_cast<int>(n(1)), 1000); ++i) out += t(0);
      return tekst(out);
    }
    if (name == "SUBSTR") {
      const std::string s = t(0);
      // Positions are 1-based and a start of 0 or less counts as 1: SUBSTR("abcdef", 2, 3) starts
      // at index 1 and gives "bcd".
      const size_t from = n(1) > 0 ? static_cast<size_t>(n(1)) - 1 : 0;
      if (from >= s.size()) return tekst("");
      return tekst(a.size() > 2 ? s.substr(from, static_cast<size_t>(std::max(0.0, n(2)))) : s.substr(from));
    }
    if (name == "STR") return tekst(STR(n(0), a.size() > 1 ? static_cast<int>(n(1)) : 10, a.size() > 2 ? static_cast<int>(n(2)) : 0));
    if (name == "TRANSFORM") return tekst(TRANSFORM(n(0), t(1)));
    if (name == "DATE" || name == "DTOC") return tekst(name == "DATE" ? Date::today().to_text() : t(0));
    // Only the low byte of the number is used: 321 gives 321 & 0xFF = 65.
    if (name == "CHR") return tekst(std::string(1, static_cast<char>(static_cast<int>(n(0)) & 0xFF)));
    return blad("function " + name + " is not allowed in a template");
  }

  std::string_view s_;
  size_t p_ = 0;
};

// Runs the template into the print file already open.
bool wykonaj(std::string_view template_file, bool puste) {
  // Templates are put in by hand: their names may be spelt in any case.
  const auto path = sys::find_any_case(template_file);
  const Result<std::string> text =
      path ? sys::read_file(*path) : Result<std::string>(make_error(std::string(template_file), "missing"));
  if (!text) {
    _OKNO_("Brak " + std::string(template_file), 3);
    return false;
  }
  for (std::string_view line : LINIE(*text)) {
    if (line.empty()) {
      if (puste) QOUT();
      continue;
    }
    if (line.front() == '*') continue;
    if (line.front() == '"') {
      Result<Wartosc> v = OBLICZ(line);
      if (!v) {
        _OKNO_("Blad w szablonie " + std::string(template_file), 3);
        _OKNO_(v.error().reason, 3);
        return false;
      }
      QOUT(v->liczba ? STR(v->n, 10, 2) : v->tekst);
      continue;
    }
    if (line.front() == '&') {
      if (!WYWOLAJ_FUNKCJE(line)) return false;
      continue;
    }
    QOUT(line);
  }
  return true;
}

}  // namespace

Result<Wartosc> OBLICZ(std::string_view expression) { return Parser(expression).calosc(); }

// The name is stored upper-case to match the upper-case lookup in WYWOLAJ_FUNKCJE.
void DOZWOL_FUNKCJE(std::string name, FunkcjaSzablonu f) { funkcje_szablonu()[UPPER(name)] = std::move(f); }

// The leading "&" is optional. "&DRUKUJ( x )" splits into the name "DRUKUJ" and the untrimmed
// argument " x ". Without a ")" after the "(", the argument is the rest of the line.
bool WYWOLAJ_FUNKCJE(std::string_view line) {
  std::string name(line.substr(line.starts_with("&") ? 1 : 0));
  std::string arg;
  if (const size_t open = name.find('('); open != std::string::npos) {
    const size_t close = name.rfind(')');
    arg = name.substr(open + 1, close == std::string::npos || close < open ? std::string::npos : close - open - 1);
    name = name.substr(0, open);
  }
  // An unknown name shows a window and returns false, so wykonaj stops the template there.
  name = UPPER(ALLTRIM(name));
  const auto it = funkcje_szablonu().find(name);
  if (it == funkcje_szablonu().end()) {
    _OKNO_("Niedozwolone w szablonie: " + name, 3);
    return false;
  }
  it->second(arg);
  return true;
}

namespace {

// When INITDRUK fails nothing is run. Otherwise the file is closed even after a failed template,
// so the next INITDRUK is not refused.
bool do_pliku(std::string_view template_file, std::string_view file, bool puste) {
  if (Status s = INITDRUK(file); !s) {
    _OKNO_("Nie moge zapisac " + std::string(file), 3);
    return false;
  }
  const bool ok = wykonaj(template_file, puste);
  // The final QOUT() ends the last line with CR LF, since QOUT writes its break before the text.
  QOUT();
  if (Status s = CLOSEDRUK(); !s) {
    _OKNO_("Nie moge zapisac " + std::string(file), 3);
    return false;
  }
  return ok;
}

}  // namespace

bool PISZ_PLIK(std::string_view template_file, std::string_view file) {
  return do_pliku(template_file, file, true);
}

// With do_wyjscia the template goes into the print file the caller already opened, keeping empty
// lines. Otherwise the label file is written with empty lines dropped and then sent to the
// printer.
bool DRUK_PLIK(std::string_view template_file, bool do_wyjscia) {
  if (do_wyjscia) return wykonaj(template_file, true);
  const std::string plik = plik_etykiet();
  if (!do_pliku(template_file, plik, false)) return false;
  return FILETOPRINTER(plik);
}

}  // namespace velt::print
