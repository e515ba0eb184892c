/*
 * Prints the current document through a text form template. FORMULARZ picks the form file from the
 * document type's description, the line discounts in work area 4 and which files exist. WIERSZ
 * reads that file line by line: it sends directives to a page object, expressions to OBLICZ, "&"
 * lines to the allowed functions, and any other text straight to the page. While WIERSZ runs, a
 * file-level pointer holds its Formularz. The POZYCJE, RAZEM and SLOWNIE functions, registered on
 * first use, print through that pointer, so their lines count against the same page, its headings
 * and its footer.
 */
#include "print/wiersz.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/document.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "print/faktura.h"
#include "print/strumien.h"
#include "print/szablon.h"
#include "store/workspace.h"
#include "trade/typy.h"
#include "ui/dialogs.h"

namespace velt::print {
namespace {

// 51 repetitions of a two-character unit, 102 characters in all, printed above each page footer.
const std::string kKreska = [] {
  std::string s;
  for (int i = 0; i < 51; ++i) s += "\xC4 ";
  return s;
}();
// A 101-character rule, printed before a closing block that fits on the page and at the end of a
// paged form.
const std::string kLinia(101, '\xC4');

// True when a file of this name is found in any letter case.
bool jest(const std::string& name) { return sys::find_any_case(name).has_value(); }

// The words of a description.
std::vector<std::string> slowa(std::string_view opis) {
  // Splits on single spaces only, and runs of spaces give no empty words: " A  B " yields {"A",
  // "B"}.
  std::vector<std::string> out;
  std::string w;
  for (char c : opis) {
    if (c == ' ') {
      if (!w.empty()) out.push_back(std::move(w));
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(std::move(w));
  return out;
}

// The page of a form being printed: heading lines repeated on every page,
// the page length, the closing block.
class Formularz {
 public:
  explicit Formularz(std::string etykieta) : etykieta_(std::move(etykieta)) {}

  // The first line switches to the normal font once. The first do_naglowka_ lines are also kept as
  // headings to repeat on later pages. A line holding a form feed marks the page as fed, so koniec
  // does not feed again. With a page length set, the page ends two lines early to leave room for
  // the two-line footer: with *WIE 60 the footer follows the 58th line.
  void linia(std::string_view text) {
    if (pierwsza_) {
      CZCIONKA_NORMALNA();
      pierwsza_ = false;
    }
    if (do_naglowka_ > 0) {
      naglowek_.emplace_back(text);
      --do_naglowka_;
    }
    QOUT(text);
    if (text.find(kFormFeed) != std::string_view::npos) wysuw_ = true;
    ++na_stronie_;
    if (wiersze_ > 0 && na_stronie_ >= wiersze_ - 2) koniec_strony();
  }

  // Only the first four characters are compared, in any case, and the number is read from the
  // fifth character on, so "*NAG3" gives 3. Values are clamped: headings 0-10, page length 0-100,
  // closing block 0-50. A "*" line matching none of the four is ignored.
  void dyrektywa(std::string_view line) {
    const std::string up = UPPER(line);
    const int n = static_cast<int>(VAL(line.substr(std::min<size_t>(4, line.size()))));
    if (up.starts_with("*NAG")) {
      do_naglowka_ = std::clamp(n, 0, 10);
    } else if (up.starts_with("*WIE")) {
      wiersze_ = std::clamp(n, 0, 100);
    } else if (up.starts_with("*KON")) {
      zamkniecie_ = true;
      // Example: with *WIE 60, 52 lines on the page and *KON 10, 62 > 58, so the page is fed
      // without a footer and a new page with its headings begins.
      const int k = std::clamp(n, 0, 50);
      // The closing block goes on a page of its own when it does not fit.
      if (wiersze_ > 0 && na_stronie_ + k > wiersze_ - 2) {
        if (!BEZ_WYSUWU()) WYSUW();
        wysuw_ = true;
        nowa_strona();
      } else {
        linia(kLinia);
      }
    } else if (up.starts_with("*POZ")) {
      // Forces a page end only with a positive number and a page length set.
      if (n > 0 && wiersze_ > 0) koniec_strony();
    }
  }

  // With a page length set, pads the last page with blank lines up to the footer position unless a
  // closing block was declared, then writes the rule and "KONIEC" with the label. Without a page
  // length, feeds the page unless a feed was already sent or BEZ_WYSUWU holds.
  void koniec() {
    if (wiersze_ > 0) {
      if (!zamkniecie_)
        while (na_stronie_ < wiersze_ - 2) {
          QOUT();
          ++na_stronie_;
        }
      QOUT(kLinia);
      QOUT("KONIEC" + std::string(10, ' ') + etykieta_);
    } else if (!wysuw_ && !BEZ_WYSUWU()) {
      WYSUW();
    }
  }

 private:
  // Writes the footer with the current page number, feeds the page unless BEZ_WYSUWU holds, and
  // starts the next page.
  void koniec_strony() {
    QOUT(kKreska);
    QOUT(etykieta_ + "    strona " + std::to_string(strona_));
    if (!BEZ_WYSUWU()) WYSUW();
    wysuw_ = true;
    nowa_strona();
  }
  // Headings count against the new page: with 3 heading lines and *WIE 60, the page has room for
  // 55 more lines.
  void nowa_strona() {
    ++strona_;
    na_stronie_ = 0;
    for (const std::string& h : naglowek_) {
      QOUT(h);
      ++na_stronie_;
    }
  }

  const std::string etykieta_;
  std::vector<std::string> naglowek_;
  // strona_ starts at 1, so the first footer reads "strona 1".
  int do_naglowka_ = 0, wiersze_ = 0, strona_ = 1, na_stronie_ = 0;
  bool pierwsza_ = true, zamkniecie_ = false, wysuw_ = false;
};

// Set only while WIERSZ runs; when it is null, form functions print straight out with no page
// counting.
Formularz* g_formularz = nullptr;

// Lines of a form go through the page of the form being printed.
void pisz(std::string_view text) {
  if (g_formularz) {
    g_formularz->linia(text);
  } else {
    QOUT(text);
  }
}

struct Pozycja {
  std::string nazwa, jm, podatek0;
  double ilosc = 0, cena = 0, podatek = 0;
};

// Reads work area 4 from the top on every call, skipping deleted rows and rows with a blank
// INDEKS. An area that is not open gives no lines. The area's pointer is left at the end.
std::vector<Pozycja> pozycje() {
  std::vector<Pozycja> out;
  xbase::WorkArea* d = store::AREA(4);
  if (d == nullptr) return out;
  for (Status s = d->go_top(); s.ok() && !d->eof(); s = d->skip(1)) {
    if (d->deleted() || ALLTRIM(d->str("INDEKS")).empty()) continue;
    out.push_back({TRIM(d->str("NAZWA")), d->str("JM"), d->str("PODATEK0"), d->num("ILOSC"), d->num("CENA"),
                   d->num("PODATEK")});
  }
  return out;
}

// The functions a form calls to print the document's lines and totals.
void funkcje_formularzy() {
  // Registration happens once per run; later calls return at once.
  static bool gotowe = false;
  if (gotowe) return;
  gotowe = true;
  DOZWOL_FUNKCJE("POZYCJE", [](const std::string&) {
    int lp = 0;
    for (const Pozycja& p : pozycje()) {
      // Each line's value is rounded to 2 decimals before any summing, as in RAZEM and SLOWNIE, so
      // the totals agree with the printed lines.
      const double v = NEWROUND(p.ilosc * p.cena, 2);
      pisz(PADL(std::to_string(++lp), 3) + " " + PADR(p.nazwa, 40) + " " + kwota(p.ilosc, "999999.999") + " " +
           PADR(p.jm, 3) + " " + kwota(p.cena, "999 999.99") + " " + kwota(v, "9 999 999.99") + " " +
           PADL(ALLTRIM(p.podatek0), 2));
    }
  });
  DOZWOL_FUNKCJE("RAZEM", [](const std::string&) {
    double netto = 0, vat = 0;
    for (const Pozycja& p : pozycje()) {
      netto += NEWROUND(p.ilosc * p.cena, 2);
      // VAT is the stored PODATEK of each line, summed and then rounded once; it is not recomputed
      // from the rate.
      vat += p.podatek;
    }
    vat = NEWROUND(vat, 2);
    pisz("Razem netto: " + ALLTRIM(kwota(netto, "99 999 999.99")) + "   VAT: " + ALLTRIM(kwota(vat, "99 999 999.99")) +
         "   brutto: " + ALLTRIM(kwota(netto + vat, "99 999 999.99")));
  });
  DOZWOL_FUNKCJE("SLOWNIE", [](const std::string&) {
    double brutto = 0;
    // Gross is the sum of the rounded line values plus the stored tax, rounded to 2 decimals and
    // then written out in words.
    for (const Pozycja& p : pozycje()) brutto += NEWROUND(p.ilosc * p.cena, 2) + p.podatek;
    pisz(NADPIS("Słownie: "_cp) + _SLOWNIE(NEWROUND(brutto, 2)));
  });
}

}  // namespace

// Returns a file name without checking that it exists in the wydanie and "FK" cases, and in the
// last fallback; WIERSZ then reports a missing file as "Brak".
std::string FORMULARZ(std::string_view kind, bool wydanie) {
  const auto typ = trade::TYP_DOWODU(M_RD);
  const std::string rd = TRIM(M_RD);
  const std::string opis = typ ? typ->opis : std::string();
  if (opis.find("FORMAT") != std::string::npos) {
    if (wydanie) return "FORMATWZ." + rd;
    if (kind == "FK") return "FORMAT.FV-";
    const std::string wlasny = "FORMAT." + rd;
    // Documents without line discounts may have a form of their own.
    bool rabat = false;
    if (xbase::WorkArea* d = store::AREA(4); d != nullptr) {
      for (Status s = d->go_top(); s.ok() && !d->eof(); s = d->skip(1)) {
        // The list price is CENA_N when positive, else CENA0. A live line counts as discounted
        // when its price is positive and below the list price, e.g. list 10.00 with CENA 9.50.
        const double lista = d->num("CENA_N") > 0 ? d->num("CENA_N") : d->num("CENA0");
        if (!d->deleted() && d->num("CENA") > 0 && lista > d->num("CENA")) rabat = true;
      }
    }
    // Example: type FV with no discounted line and FORMAT.FV_ present gives FORMAT.FV_. Otherwise
    // the order is FORMAT.FV, then "FORMAT." + kind, and finally FORMAT.FV even when it is
    // missing.
    if (!rabat && jest(wlasny + "_")) return wlasny + "_";
    if (jest(wlasny)) return wlasny;
    if (jest("FORMAT." + std::string(kind))) return "FORMAT." + std::string(kind);
    return wlasny;
  }
  // Without FORMAT, the first word naming a form wins: a word ending ".TXT" (not ".TXT" alone),
  // one beginning "TXT." or one beginning "MIESO". The word is returned in its original case.
  for (const std::string& w : slowa(opis)) {
    const std::string up = UPPER(w);
    if (up.size() > 4 && up.ends_with(".TXT")) return w;
    if (up.starts_with("TXT.") && up.size() > 4) return w;
    if (up.starts_with("MIESO")) return w;
  }
  if (jest("SPEC.TXT")) return "SPEC.TXT";
  if (jest("MIESO.TXT")) return "MIESO.TXT";
  return "WZOR.TXT";
}

bool WIERSZ(std::string_view form, std::string_view kind) {
  funkcje_formularzy();
  // An empty form name means the form FORMULARZ picks for this kind.
  const std::string nazwa = form.empty() ? FORMULARZ(kind) : std::string(form);
  const auto path = sys::find_any_case(nazwa);
  // A missing file is turned into an error, so a missing file and an unreadable one both end in
  // the same "Brak" message.
  const Result<std::string> text =
      path ? sys::read_file(*path) : Result<std::string>(make_error(nazwa, "missing"));
  if (!text) {
    _OKNO_("Brak " + nazwa, 3);
    return false;
  }
  // The label shown in footers and after KONIEC, e.g. type FV, number 123, month 3 give
  // "FV-123/03".
  Formularz f(TRIM(M_RD) + "-" + LTRIM(M_NRD) + "/" + PADL(std::to_string(M_DATA.month()), 2, '0'));
  // Cleared again below on every path past this point, because the loop only breaks and never
  // returns.
  g_formularz = &f;
  bool ok = true;
  for (std::string_view line : LINIE(*text)) {
    // Empty lines are skipped, not printed as blank lines.
    if (line.empty()) continue;
    if (line.front() == '*') {
      f.dyrektywa(line);
    } else if (line.front() == '"') {
      Result<Wartosc> v = OBLICZ(line);
      if (!v) {
        _OKNO_("Blad w formularzu " + nazwa + ": " + v.error().reason, 3);
        ok = false;
        break;
      }
      // Numbers print with width 10 and 2 decimals.
      f.linia(v->liczba ? STR(v->n, 10, 2) : v->tekst);
    } else if (line.front() == '&') {
      // WYWOLAJ_FUNKCJE has already shown its message, so the loop only stops.
      if (!WYWOLAJ_FUNKCJE(line)) {
        ok = false;
        break;
      }
    } else {
      f.linia(line);
    }
  }
  // After an error there is no closing block or final feed; the lines printed so far stay in the
  // print file.
  if (ok) f.koniec();
  g_formularz = nullptr;
  return ok;
}

}  // namespace velt::print
