#pragma once
// The graphics printer path: a print file's control sequences are read the
// way a page printer reads them (fonts, overstrikes, page ends, images) and
// the result is laid out into A4 pages, rendered as a PDF for the queue.
//
// Geometry is in device units of 1/600 inch, measured from the page's
// top-left corner, as a page printer counts them.
#include <string>
#include <string_view>
#include <vector>

namespace velt::print {

inline constexpr int kDpi = 600;

struct CzcionkaDruku {
  double cpi = 10;     // characters per inch
  double punkty = 12;  // point size
  int waga = 400;      // 400 normal, 600 and above bold
  bool kursywa = false;
  bool podkreslenie = false;
  bool operator==(const CzcionkaDruku&) const = default;
};

// One piece of text drawn at a place in one font; CP852 letters.
struct Napis {
  int x = 0, y = 0;  // top-left of the text
  CzcionkaDruku czcionka;
  std::string tekst;
};

// An image from a bitmap file drawn into a rectangle.
struct Obraz {
  std::string plik;
  int lewo = 0, gora = 0, prawo = 0, dol = 0;
};

struct Strona {
  bool pozioma = false;  // landscape
  std::vector<Napis> napisy;
  std::vector<Obraz> obrazy;
};

// The printer's page: size and the edge it cannot print on.
struct Geometria {
  int szerokosc = 4961;  // A4 at 600 dpi
  int wysokosc = 7016;
  int margines_lewy = 150;  // the unprintable edge of an office printer
  int margines_gorny = 150;
};

// The page geometry for a printer by name: a PDF printer ("MICROSOFT" and
// "PDF" in its name) gets 240 units more at the top and 210 at the left; a
// top margin under 100 units gets one line more.
Geometria geometria_drukarki(std::string_view printer);

// Reads the print file as a page printer does. Lines are counted from 1;
// lines before `from` are skipped and reading stops after line `to`. The
// left margin grows by `margin` characters of 12 units.
std::vector<Strona> STRONY_WYDRUKU(std::string_view text, const Geometria& g, int margin = 0,
                                   long from = 0, long to = 999999);

// The pages as a PDF 1.4 file: the Courier family, Polish letters by their
// glyph names, images from 24-bit BMP files.
std::string pdf_stron(const std::vector<Strona>& strony, const Geometria& g);

}  // namespace velt::print
