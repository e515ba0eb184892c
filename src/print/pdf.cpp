/*
 * Turns a CP852 print file into a PDF 1.4 document and decides where such PDFs are written and
 * copied. pdf_z_tekstu splits the text into lines and picks each line's font from the printer
 * sequences at its start. It then strips the remaining escapes, decodes overstrikes, and emits one
 * text object per line plus accent overlays, 60 lines to a page. The objects are written with
 * their byte offsets recorded for the cross-reference table, with an optional logo image on page
 * 1. pdf_pliku reads a source, runs escp_na_pcl first when the printer is not PCL and the file
 * lies under ROB/, and writes the PDF. PDF_WYDRUK and KOPIA_PDF_DOKUMENTU choose source and target
 * names around it.
 */
#include "print/pdf.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "core/date.h"
#include "core/document.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/strumien.h"
#include "rights/rights.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "trade/typy.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::print {
namespace {

// Used both as the width at which long source lines are wrapped and as the last column that can
// carry an accent mark.
constexpr int kMaxKolumn = 400;
// Page break after this many lines even without a form feed; with the 13-point step from y=820 the
// 60th line sits at 820-59*13 = 53.
constexpr int kLiniiNaStrone = 60;
// Pixel size of the raw logo; LOGO.data is accepted only when it holds exactly 659*144*3 = 284688
// bytes of RGB.
constexpr int kLogoSzer = 659;
constexpr int kLogoWys = 144;

// Glyph codes of the standard Latin encoding.
constexpr unsigned char kAcute = 0302;
constexpr unsigned char kDotAccent = 0307;
constexpr unsigned char kOgonek = 0316;
constexpr unsigned char kEmdash = 0320;
constexpr unsigned char kLslash = 0350;
constexpr unsigned char kLslashMale = 0370;

// The order indexes both Tekst::akcenty and the dx/dy offset arrays in rysuj; kAkcentow is the
// count and must stay last.
enum Akcent { kOstryDuzy, kOstryMaly, kOgonekA, kKropkaDuza, kKropkaMala, kAkcentow };

// Defaults to the narrow 8-point /F2; the per-line font switches between {16, true} and {8,
// false}, and ESC ! 0x05 gives {8, true}.
struct Font {
  int size = 8;
  bool f1 = false;  // /F1 (wide) or /F2
};

// CP852 bytes 128..255 as the nearest plain glyph; 0 drops the byte. The
// Polish letters, L-slash, the dash and the guillemets are handled apart.
constexpr const char kNajblizszy[] =
    "CueaauccleOoiZAC"   // 80-8F
    "ELlooLlSsOUTtLxc"   // 90-9F
    "aiouAaZzEe-zCs<>"   // A0-AF
    "###|+AAES+|++Zz+"   // B0-BF
    "++++-+Aa+++++=+o"   // C0-CF
    "dDDEdNIIe++#_TU-"   // D0-DF
    "OsONnnSsRUrUyYt'"   // E0-EF
    "-\",''S/,o\"'uRr# ";  // F0-FF
// 128 entries plus the terminating NUL, so every byte 128..255 indexes inside the table.
static_assert(sizeof kNajblizszy == 129);

// %g gives the shortest form with up to six significant digits, e.g. 22 -> "22", 1.5 -> "1.5", 807
// -> "807".
std::string liczba(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// An empty seq is never matched, so an empty sequence string cannot make the caller's repeat loop
// spin forever.
bool usun_z_poczatku(std::string& line, const std::string& seq) {
  if (!seq.empty() && line.starts_with(seq)) {
    line.erase(0, seq.size());
    return true;
  }
  return false;
}

// Removes every occurrence, not only the first; reports whether anything was removed.
bool usun_wszystkie(std::string& line, const std::string& seq) {
  bool found = false;
  for (size_t pos; (pos = line.find(seq)) != std::string::npos;) {
    line.erase(pos, seq.size());
    found = true;
  }
  return found;
}

// Remaining escape sequences, which the PDF does not draw.
void usun_sterowanie(std::string& line) {
  // ESC 3 and ESC ! drop the ESC, the command and one parameter byte; ESC followed by 0x21..0x2F
  // skips up to and including a terminator in 0x40..0x5E; any other ESC drops itself and the next
  // byte.
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != kEsc) {
      out += line[i];
      continue;
    }
    // A lone ESC as the last byte is dropped.
    if (i + 1 >= line.size()) break;
    const char k = line[i + 1];
    if (k == '3' || k == '!') {
      i += 2;
    } else if (k >= 0x21 && k <= 0x2F) {
      size_t j = i + 2;
      while (j < line.size() && !(line[j] >= 0x40 && line[j] <= 0x5E)) ++j;
      i = j;
    } else {
      i += 1;
    }
  }
  line = out;
}

struct Tekst {
  std::string glify;  // bytes of the PDF string, unescaped
  // One string per accent kind, each padded with spaces so that an accent stands in the same
  // column as the letter it belongs to.
  std::vector<std::string> akcenty = std::vector<std::string>(kAkcentow);
};

void zaznacz(Tekst& t, Akcent a, size_t kolumna) {
  std::string& s = t.akcenty[a];
  // Columns from 400 on are silently not marked, so very long lines lose their accents past that
  // point.
  if (kolumna >= kMaxKolumn) return;
  if (s.size() <= kolumna) s.resize(kolumna + 1, ' ');
  // Ogonek for the ogonek letters, dot accent for both dotted Z forms, acute for all the others.
  s[kolumna] = static_cast<char>(a == kOgonekA ? kOgonek : (a == kKropkaDuza || a == kKropkaMala) ? kDotAccent : kAcute);
}

// One line of CP852 text (overstrikes already decoded) as glyphs and accents.
Tekst na_glify(std::string_view line) {
  Tekst t;
  for (char ch : line) {
    const auto u = static_cast<unsigned char>(ch);
    // The column is the glyph count before this byte, so bytes that produce no glyph (guillemets,
    // CR, FF, zero table entries) do not shift later accents out of line.
    const size_t col = t.glify.size();
    auto litera = [&](char base, std::optional<Akcent> a) {
      t.glify += base;
      if (a) zaznacz(t, *a, col);
    };
    switch (u) {
      case 0xA4: litera('A', kOgonekA); break;
      case 0xA5: litera('a', kOgonekA); break;
      case 0xA8: litera('E', kOgonekA); break;
      case 0xA9: litera('e', kOgonekA); break;
      case 0x8F: litera('C', kOstryDuzy); break;
      case 0xE3: litera('N', kOstryDuzy); break;
      case 0xE0: litera('O', kOstryDuzy); break;
      case 0x97: litera('S', kOstryDuzy); break;
      case 0x8D: litera('Z', kOstryDuzy); break;
      case 0x86: litera('c', kOstryMaly); break;
      case 0xE4: litera('n', kOstryMaly); break;
      case 0xA2: litera('o', kOstryMaly); break;
      case 0x98: litera('s', kOstryMaly); break;
      case 0xAB: litera('z', kOstryMaly); break;
      case 0xBD: litera('Z', kKropkaDuza); break;
      case 0xBE: litera('z', kKropkaMala); break;
      case 0x9D: t.glify += static_cast<char>(kLslash); break;
      case 0x88: t.glify += static_cast<char>(kLslashMale); break;
      case 0xC4: t.glify += static_cast<char>(kEmdash); break;
      case 0xAE:
      case 0xAF: break;  // guillemets are not drawn
      case 0xFF: t.glify += ' '; break;
      case '\f':
      case '\r': break;
      default:
        // Other control bytes keep their column as a blank.
        if (u < 32) {
          t.glify += ' ';
        } else if (u < 128) {
          t.glify += ch;
        } else {
          // Bytes 128..255 fall back to the nearest-glyph table; a zero entry drops the byte.
          const char n = kNajblizszy[u - 128];
          if (n) t.glify += n;
        }
    }
  }
  return t;
}

// A PDF string literal: backslash and parentheses escaped.
std::string napis(std::string_view s) {
  // High bytes go in unescaped, since the font uses StandardEncoding and expects raw byte values.
  std::string out = "(";
  for (char ch : s) {
    if (ch == '\\' || ch == '(' || ch == ')') out += '\\';
    out += ch;
  }
  return out + ")";
}

// Each line is a separate BT/ET block, so Td starts from the origin and the coordinates act as
// absolute page positions.
std::string obiekt_tekstu(const Font& f, double x, double y, std::string_view s) {
  return "BT\n/" + std::string(f.f1 ? "F1" : "F2") + " " + std::to_string(f.size) + " Tf\n" + liczba(x) +
         " " + liczba(y) + " Td\n" + napis(s) + " Tj\nET\n";
}

void rysuj(std::string& out, const Font& f, double x, double y, std::string_view line) {
  // A CR inside the line: both parts at the same place.
  size_t start = 0;
  for (;;) {
    const size_t cr = line.find('\r', start);
    // Without a CR the whole remaining line is one part; with CRs each part is overprinted at the
    // same x and y.
    const std::string_view part = line.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start);
    const Tekst t = na_glify(part);
    out += obiekt_tekstu(f, x, y, t.glify);
    // Offsets in points: capital acute and capital dot are raised by 1, ogonek is shifted 1.5 to
    // the right; lower-case marks are unshifted.
    const double dy[kAkcentow] = {1, 0, 0, 1, 0};
    const double dx[kAkcentow] = {0, 0, 1.5, 0, 0};
    // Empty accent layers are skipped, so plain ASCII lines yield a single text object.
    for (int a = 0; a < kAkcentow; ++a)
      if (!t.akcenty[a].empty()) out += obiekt_tekstu(f, x + dx[a], y + dy[a], t.akcenty[a]);
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
}

// Overstrike triples become their letters; "L" or "l" with "/" too.
std::string rozkoduj_nadpisy(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backspace needs a character before it and one after it to form an overstrike.
    if (line[i] == '\b' && !out.empty() && i + 1 < line.size()) {
      // When the pair gives a letter, the preceding character is replaced and the following one
      // consumed.
      if (const unsigned char l = litera_z_nadpisu(out.back(), line[i + 1]); l != 0) {
        out.back() = static_cast<char>(l);
        ++i;
        continue;
      }
      // A mark that makes no letter is not printed.
      ++i;
      continue;
    }
    // A backspace at the start or the end of the line is simply dropped.
    if (line[i] == '\b') continue;
    out += line[i];
  }
  return out;
}

std::optional<std::filesystem::path> find_any_case_file(std::string_view name) {
  return sys::find_any_case(name);
}

struct Logo {
  std::string dane;
  bool jpeg = false;
  int szer = kLogoSzer;
  int wys = kLogoWys;
  // Set only when LOGO.data exists, even if the image actually used comes from LOGO.jpeg; the
  // image object is written whenever a Logo is returned.
  bool rysowany = false;  // drawn on page 1 ("LOGO.data" present and usable)
};

// Width and height from the JPEG's start-of-frame marker.
std::optional<std::pair<int, int>> rozmiar_jpeg(std::string_view d) {
  // Must start with the SOI marker FF D8, otherwise no size is reported.
  if (d.size() < 4 || static_cast<unsigned char>(d[0]) != 0xFF || static_cast<unsigned char>(d[1]) != 0xD8)
    return std::nullopt;
  size_t i = 2;
  // The bound keeps bytes up to d[i+8] readable, which the SOF branch reads.
  while (i + 9 < d.size()) {
    if (static_cast<unsigned char>(d[i]) != 0xFF) return std::nullopt;
    const auto m = static_cast<unsigned char>(d[i + 1]);
    // FF fill bytes before a marker are skipped one at a time.
    if (m == 0xFF) {
      ++i;
      continue;
    }
    // Segment length is big-endian and counts its own two bytes, hence the jump of 2 + len to the
    // next marker.
    const size_t len = (static_cast<unsigned char>(d[i + 2]) << 8) | static_cast<unsigned char>(d[i + 3]);
    // C4, C8 and CC are not frame headers, so they are walked over like any other segment.
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      // After the length comes one precision byte, then height and width, each two bytes
      // big-endian.
      const int h = (static_cast<unsigned char>(d[i + 5]) << 8) | static_cast<unsigned char>(d[i + 6]);
      const int w = (static_cast<unsigned char>(d[i + 7]) << 8) | static_cast<unsigned char>(d[i + 8]);
      if (w <= 0 || h <= 0) return std::nullopt;
      return std::make_pair(w, h);
    }
    i += 2 + len;
  }
  return std::nullopt;
}

std::optional<Logo> czytaj_logo() {
  Logo logo;
  const auto data = find_any_case_file("LOGO.data");
  const auto jpeg = find_any_case_file("LOGO.jpeg");
  std::optional<std::string> raw;
  if (data) {
    Result<std::string> r = sys::read_file(*data);
    // A raw logo of the wrong size would make the image unreadable: left out.
    if (r && r->size() == static_cast<size_t>(kLogoSzer) * kLogoWys * 3) raw = std::move(*r);
  }
  // A JPEG with a readable frame size takes precedence over the raw data and carries its own
  // dimensions.
  if (jpeg) {
    Result<std::string> r = sys::read_file(*jpeg);
    if (r) {
      if (auto size = rozmiar_jpeg(*r)) {
        logo.dane = std::move(*r);
        logo.jpeg = true;
        logo.szer = size->first;
        logo.wys = size->second;
      }
    }
  }
  // Without a usable JPEG the raw data must have passed the size check, else there is no logo at
  // all.
  if (!logo.jpeg) {
    if (!raw) return std::nullopt;
    logo.dane = std::move(*raw);
  }
  logo.rysowany = data.has_value() && (logo.jpeg || raw.has_value());
  return logo;
}

std::string czas_utworzenia() {
  // A non-empty PDF_CZAS replaces the clock, giving byte-identical output for the same input.
  if (!PDF_CZAS.empty()) return PDF_CZAS;
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Eight bytes hold the six digits HHMMSS and the terminating NUL.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return Date::today().to_dbf() + buf;
}

}  // namespace

// Lines before the first line holding ESC 3 pass through unchanged; from that line on every line
// is rewritten, including the triggering one.
std::string escp_na_pcl(std::string_view text) {
  const std::string normalna = pcl_normalna();
  const std::string duza = pcl_duza();
  std::string out;
  bool od_teraz = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // The end includes the LF, so line endings are copied through unchanged.
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string line(text.substr(start, end - start));
    start = end;
    if (!od_teraz && line.find(std::string{kEsc, '3'}) != std::string::npos) od_teraz = true;
    if (od_teraz) {
      // ESC "3" goes with its parameter byte: left behind, the byte would
      // print as a blank or a control character.
      for (size_t pos; (pos = line.find(std::string{kEsc, '3'})) != std::string::npos;)
        line.erase(pos, pos + 2 < line.size() && line[pos + 2] != '\r' && line[pos + 2] != '\n' ? 3 : 2);
      std::string r;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == kEsc && i + 1 < line.size() && line[i + 1] == '!') {
          // ESC ! as the last two bytes becomes the normal font and both bytes are consumed.
          if (i + 2 >= line.size()) {
            r += normalna;
            i += 1;
            continue;
          }
          const char n = line[i + 2];
          if (n == '!') {
            r += duza;
          } else if (n == '\x01' && line.compare(i + 3, 3, std::string{kEsc, '!', '\x05'}) == 0) {
            r += normalna;
            i += 3;
          } else if (n == '\x01') {
            // removed
          } else {
            // Any other ESC ! parameter, including ESC ! !, is already consumed by the i += 2
            // below after its replacement is emitted.
            r += normalna;
          }
          i += 2;
          continue;
        }
        r += line[i];
      }
      line = r;
    }
    out += line;
  }
  return out;
}

std::string pdf_z_tekstu(std::string_view text) {
  const std::string normalna = pcl_normalna();
  const std::string duza = pcl_duza();
  // The source lines: up to CR LF; a last piece without one counts when not
  // empty. Lines over 400 characters are wrapped, not lost.
  std::vector<std::string> linie;
  {
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find("\r\n", start);
      // CR LF is the only separator; a bare LF stays inside the line, and text ending in CR LF
      // adds no empty last line.
      std::string line(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
      start = nl == std::string_view::npos ? text.size() : nl + 2;
      // An empty source line still yields one empty entry, so blank lines keep their vertical
      // space; a 1000-character line gives pieces of 400, 400 and 200.
      do {
        linie.push_back(line.substr(0, kMaxKolumn + 0));
        line = line.size() > kMaxKolumn ? line.substr(kMaxKolumn) : std::string();
      } while (!line.empty());
    }
  }

  std::vector<std::string> strony(1);
  Font font;
  double y = 820;
  int na_stronie = 0;
  for (std::string line : linie) {
    // Lines starting with "I;" are blanked but still take a line slot on the page.
    if (line.starts_with("I;")) line.clear();
    if (const size_t p = line.find(" (100 "); p != std::string::npos) line.replace(p, 6, " (100)");
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Such a line is later drawn in two pieces: the first 12 characters in its own font and the
    // rest in the 8-point font.
    const bool nabywca = line.find(duza) != std::string::npos && line.find(normalna) != std::string::npos &&
                         (line.find("Nabywca   : ") != std::string::npos ||
                          line.find("Odbiorca  : ") != std::string::npos ||
                          line.find(std::string(12, ' ')) != std::string::npos);
    // The font at the line's beginning.
    for (bool again = true; again;) {
      // The loop repeats so that several font sequences stacked at the line start are all
      // consumed; the last one decides the font.
      again = false;
      if (usun_z_poczatku(line, duza)) { font = {16, true}; again = true; }
      else if (usun_z_poczatku(line, normalna)) { font = {8, false}; again = true; }
      else if (usun_z_poczatku(line, std::string{kEsc, '3', ' '}) ||
               usun_z_poczatku(line, std::string{kEsc, '3', '\x1C'}) ||
               usun_z_poczatku(line, std::string{kEsc, '!', '!'}) ||
               usun_z_poczatku(line, std::string{kEsc, '!', '\x11'}) ||
               usun_z_poczatku(line, std::string{kEsc, '!', '\x01'})) { font = {16, true}; again = true; }
      else if (usun_z_poczatku(line, std::string{kEsc, '!', '\x05'})) { font = {8, true}; again = true; }
    }
    // The font used for this line is captured before in-line changes, which only affect the
    // following lines.
    const Font tej_linii = font;
    // Font changes inside the line hold from the next line.
    if (usun_wszystkie(line, duza) | usun_wszystkie(line, normalna) |
        usun_wszystkie(line, std::string{kEsc, '!', '\x05'}))
      font = {8, false};
    usun_sterowanie(line);
    // Checked before overstrike decoding and erased afterwards, so a form feed ends the page after
    // this line is drawn rather than being printed.
    const bool koniec_strony = line.find(kFormFeed) != std::string::npos;
    std::string tekst = rozkoduj_nadpisy(line);
    std::erase(tekst, kFormFeed);
    std::string& s = strony.back();
    if (nabywca && tekst.size() > 12) {
      rysuj(s, tej_linii, 22, y, tekst.substr(0, 12));
      // The remainder always starts at x=167 in the 8-point font, whatever the width of the first
      // 12 characters.
      rysuj(s, Font{8, false}, 167, y, tekst.substr(12));
    } else {
      rysuj(s, tej_linii, 22, y, tekst);
    }
    y -= 13;
    ++na_stronie;
    // Either a form feed or the 60-line limit starts a new page, so a page can hold fewer than 60
    // lines.
    if (koniec_strony || na_stronie >= kLiniiNaStrone) {
      strony.emplace_back();
      y = 820;
      na_stronie = 0;
    }
  }
  // Drops the empty page opened after the last line when that line ended a page, while always
  // keeping at least one page.
  if (na_stronie == 0 && strony.size() > 1) strony.pop_back();

  const std::optional<Logo> logo = czytaj_logo();
  // Appended to page 1's stream after all text; the image is scaled to 580 by 127 points
  // regardless of its pixel size.
  if (logo && logo->rysowany)
    strony.front() += "1. 0. 0. 1. 10. 684. cm\nq\n1 0 0 1 0 30 cm\n580 0 0 127 0 0 cm\n/X2 Do\nQ\n";

  // The objects, their offsets counted as written.
  const size_t n = strony.size();
  // Object numbers run from 0 to 2n+7: 1 info, 2 catalog, 3 pages, 4 image, 5 descriptor, 6 and 7
  // fonts, then content 2i+6 and page 2i+7 for page i; with n = 2 that is objects up to 11 and a
  // size of 12.
  std::vector<size_t> offs(2 * n + 8, 0);
  // The second comment line holds high bytes, the usual PDF marker telling readers the file
  // carries binary data.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // Objects are written out of number order, so each offset is stored by its number and the
  // cross-reference table is emitted in number order later.
  auto obj = [&](size_t nr, std::string_view body) {
    offs[nr] = out.size();
    out += std::to_string(nr) + " 0 obj\n";
    out += body;
    out += "\nendobj\n";
  };
  obj(1, "<< /Title (Faktura w formacie PDF) /Author (QUELMAR) /Creator (QUELMAR) /Producer (ZAR UV IVA) "
         "/CreationDate (D:" + czas_utworzenia() + "+01'00') >>");
  for (size_t i = 1; i <= n; ++i) {
    const std::string& s = strony[i - 1];
    obj(2 * i + 6, "<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream");
    const bool z_logo = i == 1 && logo && logo->rysowany;
    // Only page 1 references the image, and only when the logo is to be drawn; the other pages get
    // the text-only procedure set.
    obj(2 * i + 7, "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R /F2 6 0 R >> " +
                       std::string(z_logo ? "/XObject << /X2 4 0 R >> /ProcSet [/PDF /Text /ImageC]"
                                          : "/ProcSet [/PDF /Text]") +
                       " >> /Contents " + std::to_string(2 * i + 6) + " 0 R /Parent 3 0 R >>");
  }
  auto font_obj = [&](size_t nr, int width) {
    std::string w = "[";
    // Every code 32..255 gets the same width, as suits a monospaced face; 775 for /F1 and 467 for
    // /F2 spread the glyphs differently at 16 and 8 points.
    for (int c = 32; c <= 255; ++c) w += (c > 32 ? " " : "") + std::to_string(width);
    w += "]";
    obj(nr, "<< /Type /Font /Subtype /Type1 /BaseFont /CourierNew /FirstChar 32 /LastChar 255 /Widths " + w +
                " /Encoding /StandardEncoding /FontDescriptor 5 0 R >>");
  };
  font_obj(7, 775);
  font_obj(6, 467);
  obj(5, "<< /Type /FontDescriptor /FontName /CourierNew /Flags 35 /FontBBox [0 -211 603 789] /StemV 301 "
         "/ItalicAngle 0 /CapHeight 789 /Ascent 789 /Descent -211 >>");
  if (logo) {
    obj(4, "<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB /Width " + std::to_string(logo->szer) +
               " /Height " + std::to_string(logo->wys) + " /BitsPerComponent 8" +
               (logo->jpeg ? " /Filter /DCTDecode" : "") + " /Length " + std::to_string(logo->dane.size()) +
               " >>\nstream\n" + logo->dane + "\nendstream");
  } else {
    // Object 4 must exist because the cross-reference table lists every number up to 2n+7; without
    // a logo it is filled with a harmless dictionary.
    obj(4, "<< /Type /ViewerPreferences >>");
  }
  std::string kids;
  for (size_t i = 1; i <= n; ++i) kids += (i > 1 ? " " : "") + std::to_string(2 * i + 7) + " 0 R";
  obj(3, "<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>");
  obj(2, "<< /Type /Catalog /Pages 3 0 R >>");
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(2 * n + 8) + "\n";
  // Each entry is exactly 20 bytes, ten digits, space, five digits, space, type and CR LF, as the
  // xref format requires.
  out += "0000000000 65535 f\r\n";
  for (size_t i = 1; i < 2 * n + 8; ++i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n\r\n", offs[i]);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(2 * n + 8) +
         " /Info 1 0 R /Root 2 0 R /ID [<60D5E4C31CFA81ACB478908C755CBA6A> "
         "<60D5E4C31CFA81ACB478908C755CBA6A>] >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

Result<std::string> pdf_pliku(std::string_view source, std::string_view target) {
  // Program names are resolved to real paths before reading; a missing source is shown and
  // reported as an error.
  const Result<std::string> text = sys::read_file(sys::resolve(source));
  if (!text) {
    _OKNO_("Brak " + std::string(source), 3);
    return make_error(std::string(source), "missing");
  }
  std::string zrodlo = *text;
  std::string komunikat = "Tworze " + std::string(target);
  const std::string up = UPPER(sys::normalize_name(source));
  // ESC/P files under ROB/ are converted to PCL sequences first, because the PDF writer only
  // recognizes the PCL font sequences.
  if (!JEST_PCL() && up.starts_with("ROB/")) {
    zrodlo = escp_na_pcl(zrodlo);
    // The converted text is also kept as this workstation's copy; a failure to save it stops the
    // conversion.
    const std::string kopia = "ROB\\PDF" + STR2(store::STACJA) + ".TXT";
    if (Status s = sys::write_file_atomic(sys::resolve(kopia), zrodlo); !s) {
      _OKNO_("Nie zapisano " + kopia + ": " + s.error().reason, 3);
      return s.error();
    }
    komunikat += " z " + std::string(source);
  }
  const auto path = sys::resolve(target);
  // The target folder is created on demand, so a fresh PDF folder does not make the first write
  // fail.
  if (Status s = sys::make_dirs(path.parent_path()); !s) {
    _OKNO_("Nie utworzono folderu " + path.parent_path().string() + ": " + s.error().reason, 3);
    return s.error();
  }
  if (Status s = sys::write_file_atomic(path, pdf_z_tekstu(zrodlo)); !s) {
    _OKNO_("Nie zapisano " + std::string(target) + ": " + s.error().reason, 3);
    return s.error();
  }
  // The message level is 2 when the converted-copy note was added, else 1.
  _OKNO_(komunikat, komunikat.find(" z ") != std::string::npos ? 2 : 1);
  return std::string(target);
}

std::string PDF_WYDRUK(std::string_view type, std::string_view number, std::string_view folder) {
  // An empty folder argument falls back to "PDF"; type is trimmed on both sides and number only on
  // the left.
  const std::string target = std::string(folder.empty() ? "PDF" : folder) + "\\" + TRIM(type) + "_" +
                             LTRIM(number) + ".PDF";
  // The current print file, or the preview file when none is set.
  const std::string zrodlo = store::PLIK.empty() ? plik_podgladu() : store::PLIK;
  Result<std::string> r = pdf_pliku(zrodlo, target);
  return r ? *r : std::string();
}

std::string PDF_WYDRUK(std::string_view file) {
  // A missing source is reported before any dialog is opened.
  if (!sys::file_exists(sys::resolve(file))) {
    _OKNO_("Brak " + std::string(file), 3);
    return {};
  }
  auto& c = console::con();
  const console::ConsoleState state = c.save_state();
  const auto okno = c.save(9, 8, 11, 70);
  c.set_color("W+/B,N/W");
  c.box(9, 8, 11, 70, console::kFrameDouble);
  c.clear(10, 9, 10, 69);
  c.say(10, 10, "nazwa pliku PDF:");
  std::string nazwa(30, ' ');
  ui::Form f;
  f.text(10, 27, nazwa, std::string(30, 'X'));
  // Esc or any other unaccepted exit of the form leaves without writing anything.
  const bool ok = f.read();
  c.restore(okno);
  c.restore_state(state);
  if (!ok) return {};
  std::string base = ALLTRIM(nazwa);
  // A blank answer uses the print file's own name without directory and extension.
  if (base.empty()) {
    base = sys::normalize_name(file);
    if (const size_t s = base.find_last_of('/'); s != std::string::npos) base = base.substr(s + 1);
    if (const size_t d = base.find_last_of('.'); d != std::string::npos) base = base.substr(0, d);
  }
  // The typed name stays under PDF\.
  std::string safe;
  for (char ch : base)
    if (ch != '/' && ch != '\\' && ch != ':' && static_cast<unsigned char>(ch) >= 32) safe += ch;
  while (safe.starts_with(".")) safe.erase(0, 1);
  // A name that is empty after filtering writes nothing.
  if (safe.empty()) return {};
  Result<std::string> r = pdf_pliku(file, "PDF\\" + safe + ".PDF");
  return r ? *r : std::string();
}

std::string folder_kopii_pdf(std::string_view opis, std::string_view drukarka, std::string_view okres) {
  // The type description is searched before the printer setting, and the first drive letter found
  // wins.
  for (std::string_view t : {opis, drukarka}) {
    const std::string up = UPPER(t);
    for (size_t pos = up.find(":\\PDF"); pos != std::string::npos; pos = up.find(":\\PDF", pos + 1)) {
      // ":\PDF" at the very start has no drive letter before it and is skipped.
      if (pos == 0) continue;
      const char drive = up[pos - 1];
      // E.g. "D:\PDF" in the description with period "24\05" gives "D:\PDF\24\05".
      if (drive >= 'A' && drive <= 'Z') return std::string(1, drive) + ":\\PDF\\" + std::string(okres);
    }
  }
  return "OFERTA";
}

std::string KOPIA_PDF_DOKUMENTU(std::string_view file) {
  const auto typ = trade::TYP_DOWODU(M_RD);
  // Only types whose description holds "PDF" or that are offers keep a copy; an unknown type keeps
  // none.
  if (!typ || (typ->opis.find("PDF") == std::string::npos && !typ->oferta())) return {};
  const std::string nazwa = TRIM(M_RD) + "_" + LTRIM(M_NRD) + ".PDF";
  Result<std::string> pdf = pdf_pliku(file, "PDF\\" + nazwa);
  // pdf_pliku has already shown its own message on failure.
  if (!pdf) return {};
  const std::string folder = folder_kopii_pdf(typ->opis, rights::M_DRUKARKA, store::HH);
  const std::string kopia = folder + "\\" + nazwa;
  const auto cel = sys::resolve(kopia);
  // The copy is made from the PDF as written, read back rather than converted a second time.
  const Result<std::string> dane = sys::read_file(sys::resolve(*pdf));
  // Read, folder creation and write are chained so that the first failure is the one reported.
  Status s = dane ? sys::make_dirs(cel.parent_path()) : Status(dane.error());
  if (s) s = sys::write_file_atomic(cel, *dane);
  if (!s) {
    _OKNO_("Nie skopiowano " + *pdf + " do " + folder + ": " + s.error().reason, 3);
    return {};
  }
  return kopia;
}

}  // namespace velt::print
