/*
 * Exercises the raw print path: zadanie_surowe cuts a range of lines from a print file into a job,
 * cel_druku turns a printer name into a device, the default queue or a named queue, and
 * FILETOPRINTER sends a job to the target that vat.ini's PrinterName names. DrukarkaTest only
 * rewrites vat.ini. Answers to the Open Error retry prompt are scripted through when_idle_steps,
 * and DRUKOWAC's dialogue through typed keys. The last test covers finding lines by their
 * beginning and copying such a range.
 */
#include "print/drukarka.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/console/keys.h"
#include "print/strumien.h"
#include "print_fixture.h"

namespace velt::print {
namespace {

using testing::czytaj;
using testing::PrintTest;
namespace fs = std::filesystem;
using testing::zapisz;

// Traced with lines numbered from 1 ("" is 1, C is 4). A range yields one leading CR LF, then each
// line of the range ended by CR LF. A bound past the end is clipped, so 4-9 gives only C. Equal or
// reversed bounds give an empty job, so 3-3 is empty rather than B.
TEST(ZadanieSurowe, LinesOfTheRangeEachWithCrLf) {
  const std::string plik = "\r\nA\r\nB\r\nC\r\n";  // lines: "", A, B, C
  struct Case {
    long from, to;
    std::string out;
  };
  for (const Case& k : {Case{0, 999999, "\r\n\r\nA\r\nB\r\nC\r\n"}, Case{2, 3, "\r\nA\r\nB\r\n"},
                        Case{3, 3, ""}, Case{4, 2, ""}, Case{4, 9, "\r\nC\r\n"}})
    EXPECT_EQ(zadanie_surowe(plik, k.from, k.to), k.out) << k.from << "-" << k.to;
}

// As the cases show: an empty name is the first parallel device and "lpt2" the second. A name
// beginning DEFAULT is the default queue with no name. A name with a backslash, or an absolute
// path, is a device used as written. Any other name is a queue of that name.
TEST(CelDruku, PrinterNamesChooseTheTarget) {
  using R = CelDruku::Rodzaj;
  struct Case {
    std::string name;
    R rodzaj;
    std::string cel;
  };
  for (const Case& k : {Case{"", R::kUrzadzenie, "/dev/lp0"}, Case{"lpt2", R::kUrzadzenie, "/dev/lp1"},
                        Case{"DEFAULT printer", R::kDomyslna, ""},
                        Case{"rob\\port.prn", R::kUrzadzenie, "rob\\port.prn"},
                        Case{"/dev/usb/lp0", R::kUrzadzenie, "/dev/usb/lp0"},
                        Case{"Biuro_HP", R::kKolejka, "Biuro_HP"}}) {
    const CelDruku c = cel_druku(k.name);
    EXPECT_EQ(c.rodzaj, k.rodzaj) << k.name;
    EXPECT_EQ(c.nazwa, k.cel) << k.name;
  }
}

class DrukarkaTest : public PrintTest {
 protected:
  void drukarka(std::string_view name) {
    zapisz(dir / "vat.ini", "[System]\r\nPrinterName=" + std::string(name) + "\r\n");
  }
};

// The target file gets the leading CR LF plus each line, and each job replaces the file's content
// rather than adding to it.
TEST_F(DrukarkaTest, RawPrintToAFileAndAFifo) {
  zapisz(dir / "rob" / "wydruk01.prn", "\r\nA\r\nB\r\n");
  drukarka("rob\\port.prn");
  ASSERT_TRUE(FILETOPRINTER("rob\\wydruk01.prn"));
  EXPECT_EQ(czytaj(dir / "rob" / "port.prn"), "\r\n\r\nA\r\nB\r\n");
  ASSERT_TRUE(FILETOPRINTER("rob\\wydruk01.prn", "2", "2") == false) << "an empty range";
  ASSERT_TRUE(FILETOPRINTER("rob\\wydruk01.prn", "3", "4"));
  EXPECT_EQ(czytaj(dir / "rob" / "port.prn"), "\r\nB\r\n") << "the file is overwritten";

  // A FIFO with a reader receives the bytes; without one it is an error at once.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const CelDruku cel{CelDruku::Rodzaj::kUrzadzenie, fifo.string()};
  EXPECT_FALSE(wyslij(cel, "x").ok());
  // The reader opens non-blocking so the open does not wait for a writer. The short message then
  // waits in the pipe until the read that follows wyslij.
  const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  Status s = wyslij(cel, "\r\nFIFO\r\n");
  EXPECT_TRUE(s.ok()) << (s ? "" : s.error().message());
  char buf[64] = {};
  const ssize_t n = ::read(rd, buf, sizeof buf);
  ::close(rd);
  // A failed read yields -1, which is clamped so the string is built empty instead of from a
  // negative length.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "\r\nFIFO\r\n");
}

// Esc as the last key stops the print before anything is sent. A print file that does not exist
// reports Open Error with its own name, and 'N' declines the retry, so the port file is never
// created.
TEST_F(DrukarkaTest, EscOrAMissingFileSendsNothing) {
  drukarka("rob\\port.prn");
  zapisz(dir / "rob" / "wydruk01.prn", "\r\nA\r\n");
  c.set_last_key(console::kKeyEsc);
  EXPECT_FALSE(FILETOPRINTER("rob\\wydruk01.prn"));
  c.set_last_key(0);
  when_idle_steps({{[] {}, {'N'}}});  // not tried again
  EXPECT_FALSE(FILETOPRINTER("rob\\brak.prn"));
  EXPECT_TRUE(shown("Open Error: rob\\brak.prn"));
  EXPECT_FALSE(fs::exists(dir / "rob" / "port.prn"));
}

// A device that cannot be opened is "Open Error" with the offer to try
// again: declined, nothing is printed; tried again once it is there, the
// printout arrives whole. A print file that appears meanwhile likewise.
TEST_F(DrukarkaTest, OpenErrorOffersARetry) {
  drukarka("rob\\lpt\\port.prn");  // its folder does not exist yet
  zapisz(dir / "rob" / "wydruk01.prn", "\r\nA\r\n");
  when_idle_steps({{[] {}, {'N'}}});
  EXPECT_FALSE(FILETOPRINTER("rob\\wydruk01.prn"));
  EXPECT_TRUE(shown("Open Error: rob\\lpt\\port.prn")) << ::testing::PrintToString(messages());
  EXPECT_FALSE(fs::exists(dir / "rob" / "lpt"));

  messages().clear();
  // This step runs while the retry prompt waits. It checks the message and looks for the prompt in
  // the 25 screen rows, then creates the missing folder, so answering 'T' reopens the device
  // successfully.
  when_idle_steps({{[this] {
                      EXPECT_TRUE(shown("Open Error: rob\\lpt\\port.prn"));
                      bool pyta = false;
                      for (int r = 0; r < 25; ++r) pyta |= at(r, 0, 80).find("Ponowic drukowanie ?") != std::string::npos;
                      EXPECT_TRUE(pyta);
                      fs::create_directories(dir / "rob" / "lpt");
                    },
                    {'T'}}});
  EXPECT_TRUE(FILETOPRINTER("rob\\wydruk01.prn"));
  EXPECT_EQ(czytaj(dir / "rob" / "lpt" / "port.prn"), "\r\n\r\nA\r\n");

  drukarka("rob\\port.prn");
  messages().clear();
  // The print file is written only while the prompt waits, so the first open fails and the retry
  // finds the file.
  when_idle_steps({{[this] { zapisz(dir / "rob" / "pozny.prn", "\r\nB\r\n"); }, {'T'}}});
  EXPECT_TRUE(FILETOPRINTER("rob\\pozny.prn"));
  EXPECT_TRUE(shown("Open Error: rob\\pozny.prn"));
  EXPECT_EQ(czytaj(dir / "rob" / "port.prn"), "\r\n\r\nB\r\n");
}

// With "LPT.TXT" Tab in the printer-preparation dialogue chooses the port
// the raw printouts go to; the second port counts as ready.
TEST_F(DrukarkaTest, TabChoosesTheParallelPortWhereThereAreTwo) {
  // M_LPT keeps the port choice after DRUKOWAC returns, hence the clear at the end of the test.
  drukarka("rob\\port.prn");
  hb.type({console::kKeyTab});
  EXPECT_TRUE(DRUKOWAC()) << "without LPT.TXT Tab is any key";
  EXPECT_EQ(M_LPT, "");
  EXPECT_EQ(cel_surowy().nazwa, "rob\\port.prn");

  zapisz(dir / "LPT.TXT", "");
  // Down moves to the second entry. LPT2 then maps to /dev/lp1, just as cel_druku maps "lpt2".
  hb.type({console::kKeyTab, console::kKeyDown, console::kKeyEnter});
  EXPECT_TRUE(DRUKOWAC());
  EXPECT_EQ(M_LPT, "LPT2");
  EXPECT_EQ(cel_surowy().nazwa, "/dev/lp1");
  // Without the marker the chosen port no longer counts.
  fs::remove(dir / "LPT.TXT");
  hb.type({' '});
  EXPECT_TRUE(DRUKOWAC());
  EXPECT_EQ(cel_surowy().nazwa, "rob\\port.prn");
  M_LPT.clear();
}

TEST_F(DrukarkaTest, LinesFoundByTheirBeginning) {
  zapisz(dir / "rob" / "w.prn", "\r\nNAGLOWEK\r\n  pozycja 1\r\nRAZEM 10\r\npozycja 2\r\n");
  EXPECT_EQ(CZYT_TXT_("rob\\w.prn", "pozycja", "razem"), "     3     4");
  EXPECT_EQ(CZYT_TXT_("rob\\w.prn", "brak", ""), "     1999999");
  ASSERT_TRUE(COPY_TXT("rob\\w.prn", "rob\\w.pr", "POZYCJA", "RAZEM"));
  // The copy starts with the same prefix bytes the print files begin with, then the found lines.
  // An empty end text copies the start line alone.
  EXPECT_EQ(czytaj(dir / "rob" / "w.pr"), "\x1B" "3 \x1B!\x05\r\n  pozycja 1\r\nRAZEM 10\r\n");
  ASSERT_TRUE(COPY_TXT("rob\\w.prn", "rob\\w.pr", "POZYCJA", ""));
  EXPECT_EQ(czytaj(dir / "rob" / "w.pr"), "\x1B" "3 \x1B!\x05\r\n  pozycja 1\r\n");
  ASSERT_TRUE(COPY_TXT("rob\\w.prn", "rob\\w.pr", 2));
  EXPECT_TRUE(czytaj(dir / "rob" / "w.pr").starts_with("\x1B" "3 \x1B!\x05\r\n\r\n\r\nNAGLOWEK"));
}

}  // namespace
}  // namespace velt::print
