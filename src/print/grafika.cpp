/*
 * Turns a printer text stream into pages of placed text and images, then writes those pages as a
 * PDF. The stream holds carriage-return line ends, form feeds, backspace overstrikes and escape
 * sequences. The Interpreter walks the text once, keeping the text of the current run and its
 * position and font. It flushes that run onto the current page at each line end, escape,
 * overstrike and page break, in dot units at kDpi per inch. STRONY_WYDRUKU runs it over a range of
 * lines, and pdf_stron turns the resulting pages into PDF objects using the same geometry.
 * geometria_drukarki picks the margins by printer name.
 */
#include "print/grafika.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/strumien.h"

namespace velt::print {
namespace {

// Six lines to the inch, in the same dot units as every position below.
constexpr int kWysokoscLinii = kDpi / 6;  // the line advance, whatever the font

bool cyfra(char c) { return c >= '0' && c <= '9'; }

// Single use: czytaj moves the pages out, so each instance reads one text. The constructor opens
// the first page, so strony_.back() is valid from then on.
class Interpreter {
 public:
  Interpreter(const Geometria& g, int margin, long from, long to)
      : g_(g), margin_(margin), from_(from), to_(to) {
    nowa_strona();
    if (from_ > 0) {
      // A part of a printout starts in the dense normal font.
      font_.cpi = 20;
      font_.waga = 400;
    }
  }

  // Lines are numbered from 1 and counted by '\r'. A '\r\n' pair is one line end, and a lone '\n'
  // or any other control byte prints as a blank.
  std::vector<Strona> czytaj(std::string_view t) {
    long nr = 1;
    for (size_t i = 0; i < t.size(); ++i) {
      const char ch = t[i];
      if (nr < from_) {
        // Lines before the range are passed over, sequences and all.
        if (ch == '\r') {
          ++nr;
          if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
        }
        continue;
      }
      if (nr > to_) break;
      switch (ch) {
        case '\r':
          wypisz();
          if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
          // The line after the last one in range is never opened, so it cannot force a page break.
          if (++nr <= to_) nastepna_linia();
          break;
        case kFormFeed:
          wypisz();
          // A form feed at the very end makes no empty page.
          if (t.size() - i - 1 >= 8) nowa_strona();
          break;
        case '\b':
          nadpis(t, i);
          break;
        case kEsc:
          i = sekwencja(t, i);
          break;
        default:
          linia_ += static_cast<unsigned char>(ch) < 32 ? ' ' : ch;
      }
    }
    wypisz();
    return std::move(strony_);
  }

 private:
  // A landscape page measures its height along the sheet's width.
  int wysokosc_strony() const { return strony_.back().pozioma ? g_.szerokosc : g_.wysokosc; }
  // A top margin under 100 dots is pushed down by one line. For example, a margin of 50 becomes 50
  // plus one line advance.
  int gora() const { return g_.margines_gorny < 100 ? g_.margines_gorny + kWysokoscLinii : g_.margines_gorny; }
  int lewo() const { return g_.margines_lewy + margin_ * 12; }
  // The usable bottom leaves twice the top offset free at the foot of the page.
  int dol() const { return wysokosc_strony() - 2 * gora(); }

  // The page takes the pending orientation and the position returns to the top left, but the font
  // is kept.
  void nowa_strona() {
    strony_.emplace_back();
    strony_.back().pozioma = pozioma_;
    x_ = lewo();
    y_ = gora();
  }

  // A new page is opened when the next line would leave less than one line advance above the
  // bottom. With a bottom of 1000 and an advance of 100, y 800 moves to 900, while y 850 gives
  // 1000-950=50, which opens a page.
  void nastepna_linia() {
    if (dol() - (y_ + kWysokoscLinii) < kWysokoscLinii) {
      nowa_strona();  // the font carries over
    } else {
      y_ += kWysokoscLinii;
      x_ = lewo();
    }
  }

  // The text collected so far goes onto the page at the current position.
  void wypisz() {
    if (linia_.empty()) return;
    // A run of blanks only is not stored but still moves x, so the text after it keeps its column.
    if (linia_.find_first_not_of(' ') != std::string::npos)
      strony_.back().napisy.push_back({x_, y_, font_, linia_});
    // The width is rounded to whole dots from the run length and pitch. For example, 5 characters
    // at 10 cpi advance half of kDpi.
    x_ += static_cast<int>(static_cast<double>(linia_.size()) * kDpi / font_.cpi + 0.5);
    linia_.clear();
  }

  // Overstrike: the letter before the backspace and the character after it may combine into one
  // letter, where a zero from litera_z_nadpisu means no combination. The mark is consumed either
  // way. A backspace at the start of a run or at the end of the text prints as a blank.
  void nadpis(std::string_view t, size_t& i) {
    if (linia_.empty() || i + 1 >= t.size()) {
      linia_ += ' ';
      return;
    }
    const char mark = t[i + 1];
    if (const unsigned char l = litera_z_nadpisu(linia_.back(), mark); l != 0) {
      // The base letter is taken back, the text before it goes out, and the combined letter starts
      // the new run at the following x.
      linia_.pop_back();
      wypisz();
      linia_ += static_cast<char>(l);
    } else {
      // Not a Polish letter: the letter and the mark both print.
      linia_ += static_cast<unsigned char>(mark) < 32 ? ' ' : mark;
    }
    ++i;
  }

  // Reads the escape sequence at t[i]; the index of its last character.
  size_t sekwencja(std::string_view t, size_t i) {
    wypisz();
    size_t j = i + 1;
    if (j >= t.size() || static_cast<unsigned char>(t[j]) < 32) {
      linia_ += ' ';  // an escape with nothing after it
      return i;
    }
    if (t[j] == 'I') return obraz(t, i);
    std::string kod;
    // The code is one character when a digit follows it, otherwise two. For example, ESC "(8U"
    // gives code "(", n 8 and letter 'U', while ESC "(s3B" gives code "(s", n 3 and letter 'B'.
    if (j + 1 < t.size() && cyfra(t[j + 1])) {
      kod = t.substr(j, 1);
      j += 1;
    } else {
      kod = t.substr(j, 2);
      j += 2;
    }
    const size_t cyfry = j;
    while (j < t.size() && cyfra(t[j])) ++j;
    const int n = j > cyfry ? std::atoi(std::string(t.substr(cyfry, j - cyfry)).c_str()) : 0;
    const char litera = j < t.size() ? t[j] : '\0';
    // When the text ends right after the digits, the letter is '\0' and the sequence ends at the
    // last character.
    const size_t koniec = std::min(j, t.size() - 1);
    if (!wykonaj(kod, n, litera)) {
      // Not ours: its characters print as text, the escape as a blank.
      linia_ += ' ';
      for (char c : t.substr(i + 1, koniec - i)) linia_ += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    }
    return koniec;
  }

  // True for each sequence it knows, including those it only swallows (&k, "(…U", and "(s" with P,
  // T or Q). In "(s", H sets the pitch and V the point size, and a zero or missing number keeps
  // the old value. B sets the weight to n*200, so "(s3B" gives 600, which prints bold.
  bool wykonaj(const std::string& kod, int n, char litera) {
    if (kod == "&l" && litera == 'O') {
      pozioma_ = n == 1;
      // The orientation is the page's: a page with nothing on it turns now.
      Strona& s = strony_.back();
      // Otherwise the new orientation applies from the next page opened.
      if (s.napisy.empty() && s.obrazy.empty() && x_ == lewo() && y_ == gora()) s.pozioma = pozioma_;
      return true;
    }
    if (kod == "&d" && litera == '@') {
      font_.podkreslenie = false;
      return true;
    }
    if (kod == "&d" && litera == 'D') {
      font_.podkreslenie = n == 1;
      return true;
    }
    if (kod == "&k" && litera != '\0') return true;
    if (kod == "(" && litera == 'U') return true;
    if (kod != "(s") return false;
    switch (litera) {
      case 'P':
      case 'T':
      case 'Q': return true;
      case 'H':
        if (n > 0) font_.cpi = n;
        return true;
      case 'V':
        if (n > 0) font_.punkty = n;
        return true;
      case 'S': font_.kursywa = n == 1; return true;
      case 'B': font_.waga = n * 200; return true;
      default: return false;
    }
  }

  // ESC "I;file;left;top;right;bottom" up to the line end.
  size_t obraz(std::string_view t, size_t i) {
    // The fields are split on ';' and trimmed, and the first field is the "I" itself. The
    // coordinates are absolute page dots, not offsets from the margins. Fewer than six fields, no
    // file name, or a box with no width or height drops the image without a trace.
    size_t end = t.find('\r', i);
    if (end == std::string_view::npos) end = t.size();
    std::vector<std::string> czesci;
    std::string_view rest = t.substr(i + 1, end - i - 1);
    for (;;) {
      const size_t sc = rest.find(';');
      czesci.emplace_back(ALLTRIM(rest.substr(0, sc)));
      if (sc == std::string_view::npos) break;
      rest = rest.substr(sc + 1);
    }
    if (czesci.size() >= 6 && !czesci[1].empty()) {
      Obraz o{czesci[1], std::atoi(czesci[2].c_str()), std::atoi(czesci[3].c_str()),
              std::atoi(czesci[4].c_str()), std::atoi(czesci[5].c_str())};
      if (o.prawo > o.lewo && o.dol > o.gora) strony_.back().obrazy.push_back(std::move(o));
    }
    // Ending just before '\r' lets the main loop's '\r' case close the line normally. Without a
    // '\r' this is the last index and reading stops.
    return end - 1;
  }

  const Geometria g_;
  const int margin_;
  const long from_, to_;
  std::vector<Strona> strony_;
  // The font and orientation carry across lines and pages until an escape changes them.
  CzcionkaDruku font_;
  bool pozioma_ = false;
  int x_ = 0, y_ = 0;
  std::string linia_;
};

// ---- PDF ----

// CP852 letters drawn by their own glyphs (by name in the fonts' encoding,
// at the same code as in CP852).
const std::map<unsigned char, const char*>& glify() {
  // The same map builds the PDF encoding's Differences array, so each listed code reaches its
  // named glyph. Any other code of 128 or more goes through najblizszy.
  static const std::map<unsigned char, const char*> m = {
      {0xA5, "aogonek"}, {0xA4, "Aogonek"}, {0x86, "cacute"},  {0x8F, "Cacute"},  {0xA9, "eogonek"},
      {0xA8, "Eogonek"}, {0x88, "lslash"},  {0x9D, "Lslash"},  {0xE4, "nacute"},  {0xE3, "Nacute"},
      {0xA2, "oacute"},  {0xE0, "Oacute"},  {0x98, "sacute"},  {0x97, "Sacute"},  {0xAB, "zacute"},
      {0x8D, "Zacute"},  {0xBE, "zdotaccent"}, {0xBD, "Zdotaccent"}, {0x84, "adieresis"},
      {0x8E, "Adieresis"}, {0x94, "odieresis"}, {0x99, "Odieresis"}, {0x81, "udieresis"},
      {0x9A, "Udieresis"}, {0x82, "eacute"},  {0x90, "Eacute"},  {0xE1, "germandbls"}, {0x9F, "ccaron"},
      {0xAC, "Ccaron"},  {0xE7, "scaron"},  {0xE6, "Scaron"},  {0xA7, "zcaron"},  {0xA6, "Zcaron"},
      {0xA0, "aacute"},  {0xB5, "Aacute"},  {0xA1, "iacute"},  {0xD6, "Iacute"},  {0xA3, "uacute"},
      {0xE9, "Uacute"},  {0xF8, "degree"},
  };
  return m;
}

// Box drawing and the rest of CP852 as the nearest plain character.
char najblizszy(unsigned char u) {
  if (u == 0xC4 || u == 0xCD) return '-';
  if (u == 0xB3 || u == 0xBA) return '|';
  // The checks above come first, so their codes keep '-' and '|' and the rest of the range becomes
  // '+'.
  if (u >= 0xB0 && u <= 0xDF) return '+';
  if (u == 0xFF) return ' ';
  return '?';
}

// Builds a PDF literal string. Listed codes stay as they are for the encoding to map, other high
// codes are replaced, and parentheses and backslashes are escaped.
std::string napis_pdf(std::string_view cp852) {
  std::string out = "(";
  for (char ch : cp852) {
    const auto u = static_cast<unsigned char>(ch);
    char c = ch;
    if (u >= 128 && !glify().count(u)) c = najblizszy(u);
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// Two decimals with trailing zeros trimmed: 12.50 gives "12.5" and 3.00 gives "3".
std::string liczba(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Dots to PDF points at 72 per inch.
double pt(int units) { return units * 72.0 / kDpi; }

struct Bitmapa {
  int w = 0, h = 0;
  std::string rgb;
};

// Little-endian; the caller must have checked that four bytes exist.
uint32_t le32(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}

// An uncompressed 24-bit BMP as RGB rows from the top; nothing for any
// other kind of file.
std::optional<Bitmapa> czytaj_bmp(const std::string& name) {
  // The file is found by name regardless of case. At least 54 bytes and a "BM" start are required
  // before any header field is read.
  const auto p = sys::find_any_case(name);
  if (!p) return std::nullopt;
  const Result<std::string> r = sys::read_file(*p);
  if (!r || r->size() < 54 || (*r)[0] != 'B' || (*r)[1] != 'M') return std::nullopt;
  const std::string& d = *r;
  const uint32_t off = le32(d, 10);
  const auto w = static_cast<int32_t>(le32(d, 18));
  const auto h = static_cast<int32_t>(le32(d, 22));
  const int bpp = static_cast<unsigned char>(d[28]) | static_cast<unsigned char>(d[29]) << 8;
  if (bpp != 24 || le32(d, 30) != 0 || w <= 0 || h == 0 || w > 20000 || std::abs(h) > 20000) return std::nullopt;
  const int rows = std::abs(h);
  // Rows are padded to four bytes: a width of 10 gives 30 bytes, so the stride is 32.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  if (off + stride * rows > d.size()) return std::nullopt;
  Bitmapa b{w, rows, {}};
  b.rgb.reserve(static_cast<size_t>(w) * rows * 3);
  for (int row = 0; row < rows; ++row) {
    const int src = h > 0 ? rows - 1 - row : row;  // bottom-up unless the height is negative
    const size_t at = off + stride * static_cast<size_t>(src);
    for (int x = 0; x < w; ++x) {
      const size_t px = at + static_cast<size_t>(x) * 3;
      // The stored order is blue, green, red; these three lines swap it to RGB.
      b.rgb += d[px + 2];
      b.rgb += d[px + 1];
      b.rgb += d[px];
    }
  }
  return b;
}

// Numbers F1 to F4 in the order of the Courier family: regular, bold (weight 600 and up), oblique
// and bold oblique. For example, weight 600 in italics gives 1+1+2=4.
int numer_fontu(const CzcionkaDruku& f) { return 1 + (f.waga >= 600 ? 1 : 0) + (f.kursywa ? 2 : 0); }

}  // namespace

// Only a printer whose name contains both MICROSOFT and PDF, in any case, gets its margins moved
// in; any other printer gets the defaults.
Geometria geometria_drukarki(std::string_view printer) {
  Geometria g;
  const std::string up = UPPER(printer);
  if (up.find("MICROSOFT") != std::string::npos && up.find("PDF") != std::string::npos) {
    g.margines_gorny += 240;
    g.margines_lewy += 210;
  }
  return g;
}

std::vector<Strona> STRONY_WYDRUKU(std::string_view text, const Geometria& g, int margin, long from,
                                   long to) {
  return Interpreter(g, margin, from, to).czytaj(text);
}

std::string pdf_stron(const std::vector<Strona>& strony, const Geometria& g) {
  // Objects: 1 catalog, 2 page tree, 3 encoding, 4-7 fonts, then the images,
  // then a page and its content per page.
  std::vector<std::string> obiekty(8);
  // Slot 0 stays empty so that each index is its object number. Slot 2 is filled last, once the
  // page objects are numbered.
  obiekty[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string roznice = "[";
  for (const auto& [code, name] : glify()) roznice += std::to_string(code) + " /" + name + " ";
  roznice += "]";
  obiekty[3] = "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences " + roznice + " >>";
  const char* rodzina[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
  for (int i = 0; i < 4; ++i)
    obiekty[4 + i] = "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(rodzina[i]) +
                     " /Encoding 3 0 R >>";
  // Each file is read once. An entry of 0 marks an unreadable file, and 0 can never be an image
  // object, since images start at 8.
  std::map<std::string, int> obrazy;  // file -> object
  std::string strumien_obrazu;
  for (const Strona& s : strony)
    for (const Obraz& o : s.obrazy) {
      if (obrazy.count(o.plik)) continue;
      const std::optional<Bitmapa> b = czytaj_bmp(o.plik);
      if (!b) {
        obrazy[o.plik] = 0;  // missing or not a bitmap: not drawn
        continue;
      }
      obiekty.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(b->w) + " /Height " +
                        std::to_string(b->h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                        std::to_string(b->rgb.size()) + " >>\nstream\n" + b->rgb + "\nendstream");
      obrazy[o.plik] = static_cast<int>(obiekty.size()) - 1;
    }
  std::string kids;
  for (const Strona& s : strony) {
    const int w = s.pozioma ? g.wysokosc : g.szerokosc;
    const int h = s.pozioma ? g.szerokosc : g.wysokosc;
    // The page height in points flips y, because PDF measures up from the bottom while positions
    // here run down from the top.
    const double hp = pt(h);
    std::string c;
    std::string xobj;
    for (const Obraz& o : s.obrazy) {
      const int nr = obrazy[o.plik];
      if (nr == 0) continue;
      // The matrix scales the unit image square to the box, with its lower edge placed at hp minus
      // the box bottom.
      c += "q " + liczba(pt(o.prawo - o.lewo)) + " 0 0 " + liczba(pt(o.dol - o.gora)) + " " + liczba(pt(o.lewo)) +
           " " + liczba(hp - pt(o.dol)) + " cm /Im" + std::to_string(nr) + " Do Q\n";
      if (xobj.find("/Im" + std::to_string(nr) + " ") == std::string::npos)
        xobj += "/Im" + std::to_string(nr) + " " + std::to_string(nr) + " 0 R ";
    }
    for (const Napis& n : s.napisy) {
      const CzcionkaDruku& f = n.czcionka;
      // Courier is 0.6 em wide: scaled horizontally to the pitch.
      const double skala = 100.0 * (72.0 / f.cpi) / (0.6 * f.punkty);
      const double x = pt(n.x);
      // The baseline sits 0.8 of the point size below the top of the line position.
      const double base = hp - pt(n.y) - 0.8 * f.punkty;
      c += "BT /F" + std::to_string(numer_fontu(f)) + " " + liczba(f.punkty) + " Tf " + liczba(skala) +
           " Tz 1 0 0 1 " + liczba(x) + " " + liczba(base) + " Tm " + napis_pdf(n.tekst) + " Tj ET\n";
      if (f.podkreslenie) {
        // The underline length follows the pitch, matching the scaled glyphs.
        const double x2 = x + static_cast<double>(n.tekst.size()) * 72.0 / f.cpi;
        c += "0.5 w " + liczba(x) + " " + liczba(base - 1.5) + " m " + liczba(x2) + " " + liczba(base - 1.5) +
             " l S\n";
      }
    }
    // The content stream is numbered just before its page, which refers to it as tresc.
    obiekty.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "endstream");
    const size_t tresc = obiekty.size() - 1;
    obiekty.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + liczba(pt(w)) + " " + liczba(hp) +
                      "] /Resources << /Font << /F1 4 0 R /F2 5 0 R /F3 6 0 R /F4 7 0 R >> " +
                      (xobj.empty() ? "" : "/XObject << " + xobj + ">> ") + "/ProcSet [/PDF /Text" +
                      (xobj.empty() ? "" : " /ImageC") + "] >> /Contents " + std::to_string(tresc) + " 0 R >>");
    kids += std::to_string(obiekty.size() - 1) + " 0 R ";
  }
  obiekty[2] = "<< /Type /Pages /Count " + std::to_string(strony.size()) + " /Kids [" + kids + "] >>";

  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offs(obiekty.size(), 0);
  // Each object's byte offset is kept for the cross-reference table. Each entry there is ten
  // digits, a generation and CR LF, 20 bytes, as the format requires.
  for (size_t i = 1; i < obiekty.size(); ++i) {
    offs[i] = out.size();
    out += std::to_string(i) + " 0 obj\n" + obiekty[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 is the format's free head entry, matching the unused slot 0.
  out += "xref\n0 " + std::to_string(obiekty.size()) + "\n0000000000 65535 f\r\n";
  for (size_t i = 1; i < obiekty.size(); ++i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n\r\n", offs[i]);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(obiekty.size()) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace velt::print
