/*
 * Tests the print preview: how linia_podgladu cleans one print line, the scrolling preview opened
 * by READTEXT, its copy keys Alt+T, Alt+W and Alt+B, mail sent by a mailer found on PATH, and
 * printouts run into files by VIEW_DRUK and VIEW5_DRUK. Each PodgladTest starts with a print file
 * of 62 lines in the fixture directory. Keys are scripted through the headless console's idle
 * hook, which runs each time the preview waits for a key with none queued. Results are read from
 * screen text, recorded messages and the files left on disk.
 */
#include "print/podglad.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/text.h"
#include "platform/console/keys.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "print_fixture.h"
#include "registers/contractors.h"
#include "store/workspace.h"

namespace velt::print {
namespace {

using namespace velt::console;
using testing::czytaj;
using testing::zapisz;
namespace fs = std::filesystem;

// Cases cover several conversions: control sequences vanish, and a backspace triple that forms a
// Polish letter becomes the code page letter. An unknown pair keeps both characters without the
// backspace, a tab becomes a space and a form feed is dropped.
TEST(LiniaPodgladu, ControlSequencesDroppedAndTriplesShownAsLetters) {
  struct Case {
    std::string in, out;
  };
  for (const Case& k : {Case{"\x1B" "3 \x1B!\x05" "abc", "abc"},
                        Case{pcl_duza() + "Nabywca" + pcl_normalna(), "Nabywca"},
                        Case{"Zaz\b.o\b'l\b/c\b'", "Zażółć"_cp},
                        Case{"x\b-", "x-"},  // not a Polish pair: the mark stays
                        Case{"a\tb\f", "a b"}}) {
    EXPECT_EQ(linia_podgladu(k.in), k.out) << k.in;
  }
}

class PodgladTest : public testing::PrintTest {
 protected:
  void SetUp() override {
    std::string t;
    // The file's first line is empty because the text starts with CRLF. Then come 60 numbered
    // lines of 164 characters and one final line mixing a control sequence, overstrikes and code
    // page letters, 62 lines in all, which the scroll checks count on.
    for (int i = 1; i <= 60; ++i) {
      t += "\r\n" + PADL(std::to_string(i), 3) + " ";
      for (int k = 0; k < 20; ++k) t += "abcdefgh";  // 164 characters
    }
    t += "\r\n\x1B!\x05" "Zaz\b.o\b'l\b/c\b' \xC4\xC4 g\xA9\x98la\r\n";
    zapisz(dir / "rob" / "wydruk01.prn", t);
  }
};

TEST_F(PodgladTest, ScrollsByOffsetsAndShowsTheKeysLine) {
  c.say(5, 5, "behind");
  when_idle_steps({
      {[&] {
         EXPECT_EQ(at(0, 0, 4), "    ") << "the file's first line is empty";
         EXPECT_EQ(at(1, 0, 12), "  1 abcdefgh");
         EXPECT_EQ(at(24, 0, 23), PADR("rob\\wydruk01.prn", 23));
         EXPECT_EQ(at(24, 23, 57), "Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     Esc-Wyjscie");
         EXPECT_EQ(attr(24, 0), pair("RG/N"));
         EXPECT_EQ(attr(2, 10), pair("N/W"));
       },
       {kKeyDown, kKeyPgDn}},
      {[&] { EXPECT_EQ(at(0, 0, 3), " 25"); }, {kKeyCtrlPgDn}},
      {[&] {
         EXPECT_EQ(at(23, 0, 15), "Zażółć ── gęśla"_cp) << "the last screen ends on the last line";
         EXPECT_EQ(at(0, 0, 3), " 38");
       },
       {kKeyPgDn, kKeyDown}},
      {[&] { EXPECT_EQ(at(0, 0, 3), " 38") << "not past the end"; }, {kKeyCtrlPgUp, kKeyRight}},
      {[&] { EXPECT_EQ(at(1, 0, 4), "efgh") << "8 columns on"; }, {kKeyEnd}},
      {[&] { EXPECT_EQ(at(1, 0, 4), "efgh") << "48 columns on: the same place of the pattern";
 },
       {kKeyHome, kKeyLeft}},
      {[&] { EXPECT_EQ(at(1, 0, 4), "  1 ") << "at least 1"; }, {kKeyEnd, kKeyEnd, kKeyEnd, kKeyEnter}},
      {[&] { EXPECT_EQ(at(1, 0, 4), "  1 ") << "Enter goes back to the start"; }, {kKeyEsc}},
  });
  // READTEXT returns once Esc closes the preview, which must give back the screen it covered, as
  // the text written at row 5 beforehand shows.
  READTEXT("rob\\wydruk01.prn");
  EXPECT_EQ(at(5, 5, 6), "behind");
}

TEST_F(PodgladTest, CopiesGoOnlyUnderTxtWithACleanName) {
  zapisz(dir / "parametr.mem", "keep");
  // Typed names; the path parts are dropped, an empty name or one left
  // without Enter copies nothing.
  hb.on_idle([&, step = 0]() mutable {
    switch (step++) {
      case 0:
        hb.type({key_alt('T')});
        hb.type_text("..\\parametr.mem");
        // Each message is closed by a blank.
        hb.type({kKeyEnter, ' ', key_alt('T'), kKeyEnter, ' ', key_alt('T')});
        hb.type_text("kopia");
        hb.type({kKeyPgDn, ' '});
        return true;
      case 1: hb.type({kKeyEsc}); return true;
      default: return false;
    }
  });
  READTEXT("rob\\wydruk01.prn");
  EXPECT_EQ(czytaj(dir / "parametr.mem"), "keep");
  EXPECT_EQ(czytaj(dir / "txt" / "parametrmem.txt").substr(0, 8), "\r\n  1 ab");
  EXPECT_FALSE(fs::exists(dir / "txt" / "kopia.txt"));
  EXPECT_EQ(messages(), (std::vector<std::string>{"Skopiowano do TXT\\parametrmem.TXT",
                                                  "Nie kopiuje (nie podano pliku)", "Nie kopiuje (brak Enter)"}));
}

TEST(Adresy, OnlyPlainAddressesReachTheMailer) {
  // poprawny_adres must refuse any address with an empty part, a leading hyphen, a doubled @, a
  // space, a quote or text after a separator. bezpieczna_nazwa drops the dots, slashes,
  // backslashes, hyphens and spaces in these cases and may leave an empty string.
  for (const char* ok : {"jan.kowalski@firma.pl", "a+b@x-y.com.pl"}) EXPECT_TRUE(poprawny_adres(ok)) << ok;
  for (const char* zly : {"", "-x@a.pl", "a@b", "a@@b.pl", "a@b.pl;rm -rf /", "a b@c.pl", "a@b.pl\"",
                          "@b.pl", "a@.pl"})
    EXPECT_FALSE(poprawny_adres(zly)) << zly;
  EXPECT_EQ(bezpieczna_nazwa("../../firma"), "firma");
  EXPECT_EQ(bezpieczna_nazwa("--x y"), "xy");
  EXPECT_EQ(bezpieczna_nazwa("\\/.."), "");
}

TEST_F(PodgladTest, MailGoesByArgvWithThePdfAttached) {
  // A mailer on PATH that records its arguments one a line.
  const fs::path bin = dir / "bin";
  // The script blat writes each of its arguments on its own line to the file named by BLAT_LOG;
  // putting bin first on PATH makes the preview find it.
  zapisz(bin / "blat", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$BLAT_LOG\"\n");
  fs::permissions(bin / "blat", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  ::setenv("BLAT_LOG", (dir / "argv.txt").c_str(), 1);
  rights::M_SMTP = "smtp.firma.pl";
  registers::M_E_MAIL = PADR("biuro@klient.pl", 40);
  zapisz(dir / "E_POCZTA.TXT", "");
  // Alt+E opens the mail form with the address from M_E_MAIL trimmed, and Enter accepts it. The
  // message text is typed next, and every later wait presses Esc until the callback returns false.
  hb.on_idle([&, step = 0]() mutable {
    switch (step++) {
      case 0: hb.type({key_alt('E')}); return true;
      case 1:
        EXPECT_EQ(at(10, 20, 15), "biuro@klient.pl");
        hb.type({kKeyEnter, 25});
        hb.type_text("Faktura w zalaczeniu; $(touch zle)");
        hb.type({kKeyEnter});
        return true;
      default: hb.type({kKeyEsc}); return step < 8;
    }
  });
  READTEXT("rob\\wydruk01.prn");
  ::setenv("PATH", old_path.c_str(), 1);
  const std::string argv = czytaj(dir / "argv.txt");
  // The mailer receives separate arguments: the message file text.txt, -to, -server from M_SMTP,
  // -subject Dowod wydruk01, and -attach with the PDF written under pdf. The message text lands
  // only in text.txt, so no zle file appears.
  EXPECT_EQ(argv, (dir / "text.txt").string() + "\n-to\nbiuro@klient.pl\n-server\nsmtp.firma.pl\n-subject\n"
                  "Dowod wydruk01\n-attach\n" + (dir / "pdf" / "dowod_wydruk01.pdf").string() + "\n");
  EXPECT_EQ(czytaj(dir / "text.txt"), "Faktura w zalaczeniu; $(touch zle)\r\n");
  EXPECT_FALSE(fs::exists(dir / "zle"));
  EXPECT_TRUE(czytaj(dir / "pdf" / "dowod_wydruk01.pdf").starts_with("%PDF-1.4"));
}

TEST_F(PodgladTest, AnUnusablePrintFileIsNamedNotReplacedByAnOldOne) {
  // Every name is held by a directory: neither removable nor writable.
  fs::remove(dir / "rob" / "wydruk01.prn");
  // Directories each holding a file sit at wydruk01.prn and at wydruk51.prn to wydruk99.prn, so
  // none of these names can be removed or opened for writing; VIEW_DRUK still returns true and
  // names the requested file.
  fs::create_directories(dir / "rob" / "wydruk01.prn" / "x");
  for (int nn = 51; nn <= 99; ++nn)
    fs::create_directories(dir / "rob" / ("wydruk" + std::to_string(nn) + ".prn") / "x");
  // No key is scripted: a preview waiting for one would fail the test.
  EXPECT_TRUE(VIEW_DRUK([] { QOUT("nowy"); }, "rob\\wydruk01.prn"));
  EXPECT_TRUE(shown("Nie moge zapisac rob\\wydruk01.prn")) << ::testing::PrintToString(messages());
}

TEST_F(PodgladTest, APrintoutRunsIntoItsFileAndIsShown) {
  // The file gets a control sequence line before QOUT's output, and QOUT writes CRLF before its
  // text, so the preview shows FAKTURA NR 7 on row 1, not row 0.
  bool seen = false;
  hb.on_idle([&] {
    seen = at(1, 0, 12) == "FAKTURA NR 7";
    hb.type({kKeyEsc});
    return true;
  });
  EXPECT_TRUE(VIEW_DRUK([] {
    CZCIONKA_NORMALNA();
    QOUT("FAKTURA NR 7");
    QOUT();
  }, "rob\\wydruk01.prn"));
  EXPECT_TRUE(seen);
  EXPECT_EQ(czytaj(dir / "rob" / "wydruk01.prn"), "\x1B" "3 \x1B!\x05\r\nFAKTURA NR 7\r\n");
}

TEST_F(PodgladTest, AltWCopiesThePrintoutUnderTxtAndEditsTheCopy) {
  // Alt+W copies the print file to txt/wydruk01.txt and opens the copy in the editor. Kopia is
  // typed on the copy's empty first line, the first Esc leaves the editor and the second leaves
  // the preview, and the print file keeps its content.
  hb.on_idle([&, step = 0]() mutable {
    switch (step++) {
      case 0: hb.type({key_alt('W')}); return true;
      case 1:
        EXPECT_NE(at(24, 0, 80).find("^M/^Y-wstaw/skasuj wiersz"), std::string::npos) << "the editor is open";
        hb.type_text("Kopia");
        hb.type({kKeyEsc});
        return true;
      case 2: hb.type({kKeyEsc}); return true;
      default: return false;
    }
  });
  READTEXT("rob\\wydruk01.prn");
  const std::string kopia = czytaj(dir / "txt" / "wydruk01.txt");
  EXPECT_TRUE(kopia.starts_with("Kopia\r\n  1 abcdefgh")) << kopia.substr(0, 40);
  EXPECT_EQ(czytaj(dir / "rob" / "wydruk01.prn").substr(0, 8), "\r\n  1 ab") << "the printout is left as it was";
}

TEST_F(PodgladTest, AltBCopiesTheCurrentTableWithoutDeletedRecordsUnderTxt) {
  // No table open: nothing to copy.
  hb.on_idle([&, step = 0]() mutable {
    // Step 0 presses Alt+B and every later wait presses Esc; the fourth call returns false.
    hb.type({step++ == 0 ? key_alt('B') : kKeyEsc});
    return step < 4;
  });
  READTEXT("rob\\wydruk01.prn");
  EXPECT_TRUE(shown("Brak bazy"));

  const std::string src = (dir / "lista.dbf").string();
  // A single C field of width 10. SKASOWANY is marked deleted so the test can show that the copies
  // leave it out.
  ASSERT_TRUE(xbase::DbfFile::create(src, {{"NAZWA", 'C', 10, 0}}).ok());
  {
    auto f = xbase::DbfFile::open(src, {.exclusive = true});
    ASSERT_TRUE(f);
    for (const char* n : {"PIERWSZY", "SKASOWANY", "TRZECI"}) {
      xbase::Record r = f->blank_record();
      ASSERT_TRUE(r.put_str("NAZWA", n).ok());
      r.set_deleted(std::string_view(n) == "SKASOWANY");
      ASSERT_TRUE(f->append(r));
    }
  }
  ASSERT_TRUE(store::ws().use(60, src, "LISTA"));
  ASSERT_TRUE(store::SELECT(60));
  messages().clear();
  // With LISTA selected in area 60, the name DOWOD is refused as a program table. ..\kopia.dbf
  // loses its path and is written under txt as kopia.dbf and kopia.xls.
  hb.on_idle([&, step = 0]() mutable {
    switch (step++) {
      case 0:
        // A program table's name, then a path that tries to leave TXT\.
        hb.type({key_alt('B')});
        hb.type_text("DOWOD");
        hb.type({kKeyEnter, ' ', key_alt('B')});
        hb.type_text("..\\kopia.dbf");
        hb.type({kKeyEnter, ' '});
        return true;
      case 1: hb.type({kKeyEsc}); return true;
      default: return false;
    }
  });
  READTEXT("rob\\wydruk01.prn");
  EXPECT_EQ(messages(), (std::vector<std::string>{"Nie kopiuje (DOWOD to tabela programu)", "Skopiowano do TXT\\kopia"}));
  EXPECT_FALSE(fs::exists(dir / "dowod.dbf"));
  for (const char* name : {"kopia.dbf", "kopia.xls"}) {
    auto f = xbase::DbfFile::open((dir / "txt" / name).string());
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->record_count(), 2u) << name << ": the deleted record is left out";
  }
  EXPECT_TRUE(store::ws().close(60).ok());
}

TEST_F(PodgladTest, View5PrintsTheWholeFileAtOnceWithoutLeadingBlanks) {
  // VIEW5_DRUK sends the output to the PrinterName from vat.ini, here rob/port.prn. A queued Esc
  // cancels the preparation dialogue and nothing is written; with a space, the whole file is sent
  // once with the leading blanks of KP 7 removed.
  zapisz(dir / "vat.ini", "[System]\r\nPrinterName=rob\\port.prn\r\n");
  // Esc in the printer-preparation dialogue: nothing is sent.
  hb.type({kKeyEsc});
  EXPECT_TRUE(VIEW5_DRUK([] { QOUT("x"); }, "rob\\kasa01.prn"));
  EXPECT_FALSE(fs::exists(dir / "rob" / "port.prn"));
  hb.type({' '});
  EXPECT_TRUE(VIEW5_DRUK([] { QQOUT("   KP 7"); QOUT("kwota"); QOUT(); }, "rob\\kasa01.prn"));
  EXPECT_EQ(czytaj(dir / "rob" / "port.prn"), "KP 7\r\nkwota\r\n");
}

}  // namespace
}  // namespace velt::print
