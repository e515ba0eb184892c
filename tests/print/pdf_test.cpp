/*
 * Tests the PDF writer pdf_z_tekstu and its front end PDF_WYDRUK. Each test writes print text to
 * files under the fixture's directory and judges the result in two ways: with qpdf and poppler's
 * tools (through uruchom, pole and slowa), and by searching the raw PDF bytes. SetUp skips the
 * test when any tool is missing and fixes PDF_CZAS so the output is reproducible; TearDown clears
 * it again. The checks cover page layout and count, wrapping, code page letters, font switching,
 * logo choice between LOGO.jpeg and LOGO.data, and where printed files end up.
 */
#include "print/pdf.h"

#include <cstdio>
#include <regex>

#include "core/text.h"
#include "print/strumien.h"
#include "poppler.h"
#include "print_fixture.h"

namespace velt::print {
namespace {

using testing::czytaj;
using testing::jest;
using testing::pole;
using testing::slowa;
using testing::Slowo;
using testing::uruchom;
using testing::Wynik;
using testing::zapisz;
namespace fs = std::filesystem;

class PdfTest : public testing::PrintTest {
 protected:
  void SetUp() override {
    // Each tool is probed with command -v. GTEST_SKIP in SetUp skips the test body, so a machine
    // without a tool reports skips rather than failures.
    for (const char* t : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm", "pdffonts"})
      if (!jest(t)) GTEST_SKIP() << t << " is missing (scripts/deps.sh test installs poppler-utils and qpdf)";
    // With the creation time fixed, the PDF bytes depend only on the input; the CreationDate
    // search and the byte-for-byte comparison in the first test rely on this.
    PDF_CZAS = "20240531143005";
  }
  void TearDown() override { PDF_CZAS.clear(); }

  // The judges' common verdict on a PDF file.
  void sprawdz(const fs::path& pdf) {
    // qpdf must both exit with 0 and print its clean-file sentence. Rendering at 20 dpi under the
    // prefix dir/strona catches files that parse but fail to draw, which pdftoppm reports as
    // Syntax Error in the merged output.
    const Wynik check = uruchom("qpdf --check '" + pdf.string() + "'");
    EXPECT_EQ(check.rc, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
    const Wynik render = uruchom("pdftoppm -r 20 -png '" + pdf.string() + "' '" + (dir / "strona").string() + "'");
    EXPECT_EQ(render.rc, 0);
    EXPECT_EQ(render.out.find("Syntax Error"), std::string::npos) << render.out;
  }
  // Writes the PDF made from text into dir under the given name and returns its path, for checks
  // that need a file on disk.
  fs::path pdf(std::string_view text, std::string_view name = "w.pdf") {
    const fs::path p = dir / std::string(name);
    zapisz(p, pdf_z_tekstu(text));
    return p;
  }
};

TEST_F(PdfTest, SixtyLinesAPageOnA4InThePlacesOfTheLayout) {
  std::string t;
  // 61 CRLF-ended lines are one more than a page holds, so the 61st must open page 2.
  for (int i = 1; i <= 61; ++i) t += "Linia" + std::to_string(i) + "\r\n";
  const fs::path p = pdf(t);
  sprawdz(p);
  const Wynik info = uruchom("pdfinfo '" + p.string() + "'");
  EXPECT_EQ(pole(info.out, "Pages"), "2");
  EXPECT_EQ(pole(info.out, "PDF version"), "1.4");
  EXPECT_NE(info.out.find("595 x 842 pts (A4)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Faktura w formacie PDF"), std::string::npos);
  EXPECT_NE(czytaj(p).find("/CreationDate (D:20240531143005+01'00')"), std::string::npos);
  const Wynik fonts = uruchom("pdffonts '" + p.string() + "'");
  EXPECT_NE(fonts.out.find("CourierNew"), std::string::npos) << fonts.out;

  const std::vector<Slowo> w = slowa(p);
  ASSERT_EQ(w.size(), 61u);
  for (size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i].tekst, "Linia" + std::to_string(i + 1));
    // Every line starts at x = 22 points, and lines on page 1 are 13 points apart, so the 60 lines
    // span 59 × 13 = 767 points.
    EXPECT_DOUBLE_EQ(w[i].x, 22);
    EXPECT_EQ(w[i].strona, i < 60 ? 1 : 2);
    if (i > 0 && i < 60) {
      EXPECT_NEAR(w[i].y - w[i - 1].y, 13, 0.01) << i;
    }
  }
  EXPECT_DOUBLE_EQ(w[60].y, w[0].y) << "the second page starts at the top";
  EXPECT_EQ(pdf_z_tekstu(t), czytaj(p)) << "the same print file and clock give the same bytes";
}

TEST_F(PdfTest, FormFeedsEndPagesAndLongLinesWrap) {
  // 400 characters fit on one line, so OGON wraps to the next baseline 13 points lower: 820
  // becomes 807.
  const std::string dluga = std::string(400, 'a') + "OGON";
  // The first form feed ends page 1 after dwa, so the long line starts page 2 at the top baseline
  // 820; the trailing form feed adds no page.
  const fs::path p = pdf("jeden\r\ndwa\f\r\n" + dluga + "\r\n\f\r\n");
  sprawdz(p);
  const std::vector<Slowo> w = slowa(p);
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[1].tekst, "dwa");
  EXPECT_EQ(w[1].strona, 1);
  EXPECT_EQ(w[2].strona, 2);
  const std::string d = czytaj(p);
  EXPECT_NE(d.find("22 820 Td\n(" + std::string(400, 'a') + ") Tj"), std::string::npos);
  EXPECT_NE(d.find("22 807 Td\n(OGON) Tj"), std::string::npos)
      << "the rest of a line over 400 characters goes on the next line";
  EXPECT_EQ(pole(uruchom("pdfinfo '" + p.string() + "'").out, "Pages"), "2")
      << "a form feed at the end makes no empty page";
}

TEST_F(PdfTest, PolishLettersAreBaseLettersWithAccentsAtTheirColumns) {
  // Code page letters and overstrike triples give the same drawing.
  for (const std::string& zrodlo : {"Zażółć"_cp, std::string("Zaz\b.o\b'l\b/c\b'")}) {
    // Both spellings must yield the same runs: the base letters first, then separate runs padded
    // with spaces so each accent mark falls over its column in the fixed-pitch Courier font.
    const std::string d = pdf_z_tekstu(zrodlo + "\r\n");
    EXPECT_NE(d.find("(Zazo\xF8" "c) Tj"), std::string::npos) << zrodlo;
    EXPECT_NE(d.find("(  \xC7) Tj"), std::string::npos) << "small dot accent over the third column";
    EXPECT_NE(d.find("(   \xC2 \xC2) Tj"), std::string::npos) << "small acutes over the fourth and sixth";
  }
  // Other letters of the code page take the nearest plain glyph; "(" and ")"
  // stay parentheses, escaped.
  const fs::path p = pdf("M\x81ller (100) \xC4\xC4 a\\b \xAE" "x\xAF\r\n");
  sprawdz(p);
  const std::string d = czytaj(p);
  // Inside the PDF string literal, parentheses and the backslash are escaped with a backslash,
  // while pdftotext reads them back as the plain word (100).
  EXPECT_NE(d.find("(Muller \\(100\\) \xD0\xD0 a\\\\b x) Tj"), std::string::npos);
  const std::vector<Slowo> w = slowa(p);
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[1].tekst, "(100)");
}

TEST_F(PdfTest, FontsFromTheControlSequencesAndTheBuyerBlock) {
  const std::string duza = pcl_duza(), normalna = pcl_normalna();
  const std::string t = duza + "TYTUL\r\n" + normalna + "tresc\r\n" + duza + "Nabywca   : " + normalna +
                        "FIRMA SP. Z O.O.\r\n";
  const std::string d = pdf_z_tekstu(t);
  // The large font is F1 at 16 points and the normal one F2 at 8. Each line gets its own Td at x =
  // 22, and the baselines step down by 13 from 820.
  EXPECT_NE(d.find("/F1 16 Tf\n22 820 Td\n(TYTUL) Tj"), std::string::npos);
  EXPECT_NE(d.find("/F2 8 Tf\n22 807 Td\n(tresc) Tj"), std::string::npos);
  EXPECT_NE(d.find("/F1 16 Tf\n22 794 Td\n(Nabywca   : ) Tj"), std::string::npos) << d;
  // A font change within a line starts a new run: after the 11 characters drawn large, the normal
  // run resumes at x = 167, which is 145 points right of the line start.
  EXPECT_NE(d.find("/F2 8 Tf\n167 794 Td\n(FIRMA SP. Z O.O.) Tj"), std::string::npos);
  // ESC/P print files are converted to the PCL fonts first.
  EXPECT_EQ(escp_na_pcl("a\x1B!\x05\r\n\x1B" "3 \x1B!!T\x1B!\x01\x1B!\x05x\r\n"),
            "a\x1B!\x05\r\n" + duza + "T" + normalna + "x\r\n");
  const fs::path p = pdf(t);
  sprawdz(p);
}

TEST_F(PdfTest, TheLogoTakesItsSizeFromTheJpegAndAWrongRawLogoIsLeftOut) {
  // A real JPEG, made by the renderer from a page of ours.
  const fs::path strona = pdf("LOGO\r\n", "logo.pdf");
  // pdftoppm renders the A4 page at 10 dpi to LOGO.jpg; the rename puts it at LOGO.jpeg in dir,
  // where the writer picks up the logo.
  ASSERT_EQ(uruchom("pdftoppm -r 10 -jpeg -singlefile '" + strona.string() + "' '" + (dir / "LOGO").string() + "'").rc, 0);
  ASSERT_TRUE(fs::exists(dir / "LOGO.jpg"));
  fs::rename(dir / "LOGO.jpg", dir / "LOGO.jpeg");
  // 595 x 842 points at 10 dpi.
  std::string d = pdf_z_tekstu("x\r\n");
  // The writer takes 83 × 117 from the JPEG rendered at 10 dpi and embeds the image with
  // DCTDecode.
  EXPECT_NE(d.find("/Width 83 /Height 117 /BitsPerComponent 8 /Filter /DCTDecode"), std::string::npos);
  EXPECT_EQ(d.find("/X2 Do"), std::string::npos) << "only LOGO.data puts the logo on the page";
  // A raw logo of the wrong size beside the JPEG: the JPEG is drawn.
  zapisz(dir / "LOGO.data", std::string(100, '\x7F'));
  const fs::path p = pdf("x\r\n", "z_logo.pdf");
  sprawdz(p);
  d = czytaj(p);
  EXPECT_NE(d.find("/X2 Do"), std::string::npos);
  EXPECT_NE(d.find("/ProcSet [/PDF /Text /ImageC]"), std::string::npos);
  // Alone, the wrong-sized raw logo is left out; one of the right size is used.
  fs::remove(dir / "LOGO.jpeg");
  d = pdf_z_tekstu("x\r\n");
  EXPECT_EQ(d.find("/Subtype /Image"), std::string::npos);
  // 659 × 144 pixels at 3 bytes each is 284688 bytes, which becomes the image Length.
  zapisz(dir / "LOGO.data", std::string(659 * 144 * 3, '\x40'));
  const fs::path r = pdf("x\r\n", "raw.pdf");
  sprawdz(r);
  EXPECT_NE(czytaj(r).find("/Width 659 /Height 144 /BitsPerComponent 8 /Length 284688"), std::string::npos);
}

TEST_F(PdfTest, PrintFilesBecomeFilesUnderTheirFolder) {
  zapisz(dir / "rob" / "wydruk01.prn", "\r\n\x1B" "3 \x1B!\x05" "FAKTURA\r\n");
  // The type FV and the padded number are trimmed and joined with an underscore in the returned
  // name, while the file on disk is written in lower case.
  EXPECT_EQ(PDF_WYDRUK("FV ", "     12"), "PDF\\FV_12.PDF");
  EXPECT_TRUE(czytaj(dir / "pdf" / "fv_12.pdf").starts_with("%PDF-1.4\n"));
  EXPECT_TRUE(fs::exists(dir / "rob" / "pdf01.txt")) << "the converted copy of an ESC/P print file";
  EXPECT_TRUE(shown("Tworze PDF\\FV_12.PDF z rob\\wydruk01.prn"));
  fs::remove(dir / "rob" / "wydruk01.prn");
  // Once the print file is gone, PDF_WYDRUK returns an empty string, reports the missing file and
  // writes no PDF.
  EXPECT_EQ(PDF_WYDRUK("FV", "13"), "");
  EXPECT_TRUE(shown("Brak rob\\wydruk01.prn"));
  EXPECT_FALSE(fs::exists(dir / "pdf" / "fv_13.pdf"));
}

}  // namespace
}  // namespace velt::print
