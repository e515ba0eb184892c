/*
 * Tests that STRONY_WYDRUKU turns printer text (escape sequences, backspace overstrikes, line and
 * form-feed breaks, image lines) into pages of positioned texts with fonts and images. It then
 * checks that pdf_stron makes a PDF that qpdf and the poppler tools accept. The helpers teksty and
 * bmp feed the assertions. The PDF test depends on the fixture's dir and sets rights::M_DRUKARKA
 * before building pages, so it runs its steps in a fixed order: write the bitmap, set the printer,
 * build the pages, then write and inspect the PDF.
 */
#include "print/grafika.h"

#include "core/text.h"
#include "core/textfile.h"
#include "poppler.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "print_fixture.h"

namespace velt::print {
namespace {

using testing::czytaj;
using testing::jest;
using testing::pole;
using testing::uruchom;
using testing::zapisz;
namespace fs = std::filesystem;

// Every sequence below starts with this one-character string holding kEsc.
const std::string E(1, kEsc);

// The texts of a page, in the order drawn.
std::vector<std::string> teksty(const Strona& s) {
  // Only the texts are kept, so comparisons check how the input was split and ordered, not where
  // or in what font it was drawn.
  std::vector<std::string> out;
  for (const Napis& n : s.napisy) out.push_back(n.tekst);
  return out;
}

TEST(StronyWydruku, SequencesSetTheFontOfTheTextAfterThem) {
  struct Case {
    std::string seq;
    CzcionkaDruku font;
  };
  const CzcionkaDruku d;  // Courier, 10 cpi, 12 points
  // Copies the default font and applies one change, so each case names only the fields its
  // sequence should alter.
  auto z = [&](auto f) {
    CzcionkaDruku c = d;
    f(c);
    return c;
  };
  const std::vector<Case> cases = {
      {E + "(s12H", z([](auto& c) { c.cpi = 12; })},
      {E + "(s14V", z([](auto& c) { c.punkty = 14; })},
      {E + "(s4B", z([](auto& c) { c.waga = 800; })},
      {E + "(s1S", z([](auto& c) { c.kursywa = true; })},
      {E + "&d1D", z([](auto& c) { c.podkreslenie = true; })},
      {E + "&d1D" + E + "&d@", d},
      // Sequences that change nothing drawn.
      {E + "(10U" + E + "(s0P" + E + "(s4101T" + E + "(s2Q" + E + "&k2S", d},
      // The whole normal font of a page printer printout.
      {pcl_normalna(), z([](auto& c) { c.cpi = 20, c.punkty = 10, c.waga = 0; })},
      {pcl_duza(), z([](auto& c) { c.cpi = 6, c.punkty = 14, c.waga = 0; })},
  };
  for (const Case& k : cases) {
    // The same word follows every sequence, so any leftover sequence bytes would show up as extra
    // or altered text.
    const std::vector<Strona> s = STRONY_WYDRUKU(k.seq + "Tekst", Geometria{});
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(teksty(s[0]), std::vector<std::string>{"Tekst"}) << "nothing of the sequence prints";
    EXPECT_TRUE(s[0].napisy[0].czcionka == k.font) << ::testing::PrintToString(k.seq);
  }
}

TEST(StronyWydruku, TextContinuesAfterAFontChangeAtItsColumn) {
  const Geometria g;
  const std::vector<Strona> s = STRONY_WYDRUKU("AB" + E + "(s20H" + "CD" + E + "(s10H" + "E", g);
  ASSERT_EQ(teksty(s[0]), (std::vector<std::string>{"AB", "CD", "E"}));
  const int x0 = g.margines_lewy;
  // At 10 cpi a character is 60 units wide, so "AB" takes 120 and "CD" starts at x0 + 120; at 20
  // cpi "CD" takes 60 more, which puts "E" at x0 + 180.
  EXPECT_EQ(s[0].napisy[1].x, x0 + 2 * 60) << "two characters at 10 cpi";
  EXPECT_EQ(s[0].napisy[2].x, x0 + 2 * 60 + 2 * 30) << "two more at 20 cpi";
}

TEST(StronyWydruku, AnUnknownSequencePrintsAsTextAndWhatCameBeforeOnce) {
  const std::vector<Strona> s = STRONY_WYDRUKU("AB" + E + "*p5X" + "CD", Geometria{});
  // The escape byte prints as a space, and the rest of the sequence joins "CD" as text, while "AB"
  // is not drawn a second time.
  EXPECT_EQ(teksty(s[0]), (std::vector<std::string>{"AB", " *p5XCD"}));
}

TEST(StronyWydruku, OverstrikeTriplesBecomeTheirLetters) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Each triple is letter, backspace, mark; "x" with a comma has no combined letter, so the
  // backspace is dropped and both characters stay.
  const std::vector<Case> cases = {
      {"Z\b.", "Ż"}, {"z\b'", "ź"}, {"z\b,", "ź"}, {"Z\b.o\b'l\b/c\b'", "Żółć"},
      {"a\b,e\b,", "ąę"}, {"x\b,", "x,"},  // no letter: the letter and its mark
  };
  for (const Case& k : cases) {
    std::string joined;
    const std::vector<Strona> s = STRONY_WYDRUKU(k.in, Geometria{});
    for (const Napis& n : s[0].napisy) joined += n.tekst;
    // The expected text goes through the same conversion that the _cp suffix applies to literals,
    // called directly because the string is only known at run time.
    EXPECT_EQ(joined, operator""_cp(k.out.data(), k.out.size())) << ::testing::PrintToString(k.in);
  }
}

TEST(StronyWydruku, LinesAndPageEndsMakePages) {
  const Geometria g;
  std::string lines;
  // Every line starts with CR LF, so the file holds 71 lines: an empty one and then L1 to L70.
  for (int i = 1; i <= 70; ++i) lines += "\r\nL" + std::to_string(i);
  // A4 with quarter-inch edges: 65 lines of 1/6 inch above the bottom margin.
  const std::vector<Strona> s = STRONY_WYDRUKU(lines, g);
  // 65 lines fit on the first page: the empty line, which draws no text, plus L1 to L64. L65 opens
  // page two at the top margin.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].napisy.size(), 64u) << "the file's first line is the empty one before L1";
  EXPECT_EQ(s[0].napisy.back().tekst, "L64");
  EXPECT_EQ(s[1].napisy.front().tekst, "L65");
  EXPECT_EQ(s[1].napisy.front().y, g.margines_gorny);
  // Lines are a sixth of an inch apart.
  EXPECT_EQ(s[0].napisy[1].y - s[0].napisy[0].y, kDpi / 6);

  struct Case {
    std::string text;
    size_t pages;
  };
  // The cases fix when a form feed opens a page: seven characters after it stay on one page, eight
  // make a second, and three leading form feeds before text give four pages.
  for (const Case& k : {Case{"\r\nA\f\r\nB and more", 2}, Case{"\r\nA\r\n\f\r\n", 1},
                        Case{"\r\nA\f1234567", 1}, Case{"\r\nA\f12345678", 2}, Case{"\f\f\fA123456789", 4}})
    EXPECT_EQ(STRONY_WYDRUKU(k.text, g).size(), k.pages) << ::testing::PrintToString(k.text);
}

TEST(StronyWydruku, LandscapeTurnsAnEmptyPageOrTheNextOne) {
  // Landscape set on a still-empty page turns that page; in the second input "A" is already drawn,
  // so only the page after the form feed turns.
  const std::vector<Strona> a = STRONY_WYDRUKU(E + "&l1OA\fB123456789", Geometria{});
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(a[0].pozioma);
  EXPECT_TRUE(a[1].pozioma);
  const std::vector<Strona> b = STRONY_WYDRUKU("A" + E + "&l1OB\fC123456789", Geometria{});
  EXPECT_FALSE(b[0].pozioma);
  EXPECT_TRUE(b[1].pozioma);
}

TEST(StronyWydruku, ARangeOfLinesStartsInTheDenseFont) {
  const std::string text = "\r\n" + E + "(s4BA\r\nB\r\nC\r\nD";  // lines "", A, B, C, D
  const std::vector<Strona> s = STRONY_WYDRUKU(text, Geometria{}, 0, 3, 4);
  ASSERT_EQ(teksty(s[0]), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(s[0].napisy[0].czcionka.cpi, 20);
  EXPECT_EQ(s[0].napisy[0].czcionka.waga, 400) << "the bold of a skipped line does not carry";
}

TEST(StronyWydruku, PdfPrintersAndMarginsMoveTheText) {
  const Geometria pdf = geometria_drukarki("Microsoft Print to PDF");
  // A PDF printer name adds 240 to the top margin and 210 to the left one.
  EXPECT_EQ(pdf.margines_gorny, Geometria{}.margines_gorny + 240);
  EXPECT_EQ(pdf.margines_lewy, Geometria{}.margines_lewy + 210);
  const Geometria g{4961, 7016, 0, 40};
  const Napis n = STRONY_WYDRUKU("A", g, 3)[0].napisy[0];
  // With a top margin of 40, the first line lands at 40 + kDpi / 6.
  EXPECT_EQ(n.y, 40 + kDpi / 6) << "a top margin under 100 units gets a line more";
  // The left margin is 0, so the third argument of 3 alone puts x at 36, which is 12 units each.
  EXPECT_EQ(n.x, 3 * 12);
}

TEST(StronyWydruku, ImagesTakeTheirRectangle) {
  const std::vector<Strona> s = STRONY_WYDRUKU("\r\n" + E + "I;logo.bmp;100;200;700;500\r\nA", Geometria{});
  ASSERT_EQ(s[0].obrazy.size(), 1u);
  EXPECT_EQ(s[0].obrazy[0].plik, "logo.bmp");
  EXPECT_EQ(s[0].obrazy[0].prawo, 700);
  // The fourth number of the image line lands in prawo.
  EXPECT_EQ(teksty(s[0]), std::vector<std::string>{"A"}) << "the image line prints no text";
}

// A 2 x 2 24-bit BMP, bottom-up rows padded to 4 bytes.
std::string bmp() {
  std::string d = "BM";
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // 54 header bytes plus 16 pixel bytes; each 2-pixel row is 6 bytes padded to 8, giving the
  // 16-byte image size.
  le(54 + 16, 4), le(0, 4), le(54, 4), le(40, 4), le(2, 4), le(2, 4), le(1, 2), le(24, 2), le(0, 4);
  le(16, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
  d += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // red, green, padding
  d += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // blue, white, padding
  return d;
}

class GrafikaPdfTest : public testing::PrintTest {
 protected:
  void SetUp() override {
    // Missing tools skip the test instead of failing it.
    for (const char* t : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm", "pdffonts"})
      if (!jest(t)) GTEST_SKIP() << t << " is missing (scripts/deps.sh test installs poppler-utils and qpdf)";
  }
};

TEST_F(GrafikaPdfTest, PagesRenderAsAPdfTheJudgesAccept) {
  zapisz(dir / "logo.bmp", bmp());
  rights::M_DRUKARKA = "PACKARD";
  // The image is named in upper case while the file was written in lower case; the last check
  // still expects the bitmap embedded.
  const std::string text = "\r\n" + pcl_normalna() + "Faktura (test) " + NADPIS("Zażółć gęślą jaźń"_cp) +
                           "\r\n" + E + "(s4B" + "Pogrubiona\r\n" + E + "I;LOGO.BMP;100;1000;300;1200\r\n" +
                           E + "(s0B" + E + "&l1O" + "\f\r\nStrona 2\r\n\f";
  const Geometria g;
  const fs::path p = dir / "g.pdf";
  zapisz(p, pdf_stron(STRONY_WYDRUKU(text, g), g));
  const auto check = uruchom("qpdf --check '" + p.string() + "'");
  EXPECT_EQ(check.rc, 0) << check.out;
  // Rendering at 20 dpi is only a parse check: any poppler "Syntax Error" output fails it.
  const auto render = uruchom("pdftoppm -r 20 -png '" + p.string() + "' '" + (dir / "s").string() + "'");
  EXPECT_EQ(render.rc, 0);
  EXPECT_EQ(render.out.find("Syntax Error"), std::string::npos) << render.out;
  const std::string info = uruchom("pdfinfo -f 1 -l 2 '" + p.string() + "'").out;
  EXPECT_EQ(pole(info, "Pages"), "2");
  EXPECT_NE(pole(info, "Page    1 size").find("(A4)"), std::string::npos) << info;
  // Page two is A4 turned, measured in points.
  EXPECT_NE(pole(info, "Page    2 size").find("841.92 x 595.32"), std::string::npos) << "landscape: " << info;
  const std::string fonts = uruchom("pdffonts '" + p.string() + "'").out;
  EXPECT_NE(fonts.find("Courier "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Courier-Bold"), std::string::npos) << fonts;
  const std::string txt = uruchom("pdftotext -layout '" + p.string() + "' -").out;
  EXPECT_NE(txt.find("Faktura (test) Zażółć gęślą jaźń"), std::string::npos) << txt;
  EXPECT_NE(txt.find("Pogrubiona"), std::string::npos);
  EXPECT_NE(txt.find("Strona 2"), std::string::npos);
  // The raw file must hold the image dictionary of the 2 x 2 bitmap.
  EXPECT_NE(czytaj(p).find("/Width 2 /Height 2"), std::string::npos) << "the bitmap is embedded";
}

}  // namespace
}  // namespace velt::print
