// Printing by queue name through a real CUPS scheduler of the test's own: a
// raw queue whose device is a loopback socket the test listens on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sys/process.h"
#include "print/drukarka.h"
#include "print/szablon.h"
#include "poppler.h"
#include "print/strumien.h"
#include "print_fixture.h"

namespace velt::print {
namespace {

using testing::czytaj;
using testing::zapisz;
namespace fs = std::filesystem;

// Asks the shell's `command -v` for the program. The result is true only when the shell ran and
// exited 0, so a shell that cannot be launched also counts as the program being absent.
bool jest_program(const char* name) {
  const Result<int> rc = sys::run_program({"sh", "-c", std::string("command -v ") + name + " >/dev/null"});
  return rc && *rc == 0;
}

// Each test gets its own cupsd whose configuration, spool, logs and listening socket all live
// under the fixture's directory, so lpadmin changes never reach a system scheduler; TearDown stops
// the daemon and removes CUPS_SERVER again.
class CupsTest : public testing::PrintTest {
 protected:
  void SetUp() override {
    if (!jest_program("cupsd"))
      GTEST_SKIP() << "cupsd is not on PATH (scripts/deps.sh test installs it)";
    cups = dir / "cups";
    // Every directory named in cups-files.conf is made here, before the daemon is started and
    // pointed at them.
    for (const char* d : {"spool", "cache", "state", "tmp", "log", "root"}) fs::create_directories(cups / d);
    fs::permissions(cups, fs::perms::all);
    zapisz(cups / "cups-files.conf",
           "ServerRoot " + (cups / "root").string() + "\nRequestRoot " + (cups / "spool").string() +
               "\nCacheDir " + (cups / "cache").string() + "\nStateDir " + (cups / "state").string() +
               "\nTempDir " + (cups / "tmp").string() + "\nErrorLog " + (cups / "log/error_log").string() +
               "\nAccessLog " + (cups / "log/access_log").string() + "\nPageLog " +
               (cups / "log/page_log").string() + "\n");
    // A path after Listen makes cupsd listen on a local-domain socket instead of a TCP port, so
    // concurrent runs do not contend for a port; the same path later goes into CUPS_SERVER.
    socket_path = (cups / "s").string();
    zapisz(cups / "cupsd.conf", "Listen " + socket_path +
                                    "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                    "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
    // The child takes its own process group and runs cupsd with -f, which keeps it in the
    // foreground, so the pid held here is the scheduler itself and TearDown's SIGTERM and waitpid
    // reach it; exit code 127 reports a failed exec. After the fork, the parent sets CUPS_SERVER
    // so that lpadmin and the print code talk to this scheduler.
    pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      const std::string c = (cups / "cupsd.conf").string(), s = (cups / "cups-files.conf").string();
      ::execlp("cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), nullptr);
      ::_exit(127);
    }
    ::setenv("CUPS_SERVER", socket_path.c_str(), 1);
    // Waits at most 200 × 25 ms = 5 s. The socket file appearing is taken as the sign that cupsd
    // accepts requests.
    for (int i = 0; i < 200 && !fs::exists(socket_path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // A missing socket skips the test rather than failing it, and shows the daemon's error log.
    // The forked pid stays set, so TearDown still stops and reaps the child.
    if (!fs::exists(socket_path)) GTEST_SKIP() << "cupsd could not start here: " << czytaj(cups / "log/error_log");
  }
  // pid is still -1 when SetUp skipped before forking, and then no signal is sent.
  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
    }
    ::unsetenv("CUPS_SERVER");
  }
  fs::path cups;
  std::string socket_path;
  pid_t pid = -1;
};

// A raw queue whose device is a loopback listener of ours; what arrives is
// collected by `odbierz`.
struct Kolejka {
  // Listening socket whose port the queue's device URI names; -1 until utworz.
  int srv = -1;
  std::string got;
  std::thread odbior;
  // Binds loopback port 0 so the kernel picks a free port, reads that port back with getsockname,
  // and registers it with lpadmin -E as an enabled queue of the given name. Returns false on any
  // socket or lpadmin failure. The receiving thread starts only after both succeeded, so odbierz
  // may be called only after a true result.
  bool utworz(const std::string& name) {
    srv = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (srv < 0 || ::bind(srv, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(srv, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::listen(srv, 1) != 0)
      return false;
    const std::string uri = "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    const Result<int> rc = sys::run_program({"lpadmin", "-p", name, "-E", "-v", uri});
    if (!rc || *rc != 0) return false;
    // Accepts exactly one connection and reads it to the end of the stream. The job's content is
    // whatever the socket backend sends before it closes the connection.
    odbior = std::thread([this] {
      // Never waits for ever: a job that does not come in 30 s is a failure.
      pollfd p{srv, POLLIN, 0};
      if (::poll(&p, 1, 30000) != 1) return;
      const int c = ::accept(srv, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
      ::close(c);
    });
    return true;
  }
  // Joining first means `got` is complete, and no longer written by the thread, before it is
  // returned.
  std::string odbierz() {
    odbior.join();
    ::close(srv);
    return got;
  }
};

TEST_F(CupsTest, LabelFilesGoToTheLabelPrinterUnchanged) {
  Kolejka k;
  ASSERT_TRUE(k.utworz("ELTRON"));
  // Expected below: the '*' line and the empty line are dropped, and the quoted expression is
  // evaluated to A50,50,0,3,1,1,N,"TOWAR"; the upper-case name finds the lower-case file.
  zapisz(dir / "etykieta.txt", "* label\r\nN\r\n\r\n\"A50,50,0,3,1,1,N,\" + CHR(34) + 'TOWAR' + CHR(34)\r\nP1\r\n");
  EXPECT_TRUE(DRUK_PLIK("ETYKIETA.TXT")) << ::testing::PrintToString(messages());
  EXPECT_EQ(k.odbierz(), "\r\nN\r\nA50,50,0,3,1,1,N,\"TOWAR\"\r\nP1\r\n") << "empty lines are skipped";
}

TEST_F(CupsTest, AnInvoicePrintoutReachesTheQueueByNameByteForByte) {
  // The queue's device: a loopback listener of ours.
  const int srv = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(srv, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(srv, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::getsockname(srv, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ASSERT_EQ(::listen(srv, 1), 0);
  const std::string uri = "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  // The queue is named VELT_RAW. vat.ini below selects it by that name, which cel_druku treats as
  // a queue name rather than a device.
  const Result<int> rc = sys::run_program({"lpadmin", "-p", "VELT_RAW", "-E", "-v", uri});
  ASSERT_TRUE(rc && *rc == 0) << "lpadmin failed";

  std::string got;
  std::thread odbior([&] {
    pollfd p{srv, POLLIN, 0};
    if (::poll(&p, 1, 30000) != 1) return;
    const int c = ::accept(srv, nullptr, nullptr);
    if (c < 0) return;
    char buf[4096];
    for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(c);
  });
  // A posted invoice's printout (the golden file of the invoice tests).
  const std::string druk = czytaj(fs::path(VELT_SOURCE_DIR) / "tests" / "print" / "golden" / "fv_netto.prn");
  ASSERT_FALSE(druk.empty());
  zapisz(dir / "rob" / "wydruk01.prn", druk);
  zapisz(dir / "vat.ini", "[System]\r\nPrinterName=VELT_RAW\r\n");
  EXPECT_TRUE(FILETOPRINTER("rob\\wydruk01.prn"));
  odbior.join();
  ::close(srv);
  // The raw job: one CR LF, then every line with its CR LF: the file itself.
  EXPECT_TRUE(got == "\r\n" + druk) << got.size() << " bytes arrived of " << druk.size() + 2;
}

TEST_F(CupsTest, AGraphicsPrinterGetsThePrintoutAsA4PagesInAPdf) {
  // Skips unless both poppler tools are on the PATH, since the received PDF is judged only through
  // them.
  if (!testing::jest("pdftotext") || !testing::jest("pdfinfo")) GTEST_SKIP() << "poppler-utils are missing";
  Kolejka k;
  ASSERT_TRUE(k.utworz("VELT_BIURO"));
  // PrinterType=WIN32 makes the job go out as a PDF rather than as raw bytes, as the %PDF-1.4
  // check shows.
  zapisz(dir / "vat.ini", "[System]\r\nPrinterName=VELT_BIURO\r\nPrinterType=WIN32\r\n");
  // An ESC/P printout with overstruck letters and two pages.
  zapisz(dir / "rob" / "wydruk01.prn", "\x1B" "3 \x1B!\x05\r\nZaz\b.o\b'l\b/c\b' fakture\r\n\x1B!!DUZA\f\r\nStrona 2\r\n");
  EXPECT_TRUE(FILETOPRINTER("rob\\wydruk01.prn")) << ::testing::PrintToString(messages());
  const std::string got = k.odbierz();
  ASSERT_TRUE(got.starts_with("%PDF-1.4")) << got.substr(0, 40);
  zapisz(dir / "got.pdf", got);
  const std::string info = testing::uruchom("pdfinfo '" + (dir / "got.pdf").string() + "'").out;
  // The form feed in the input gives the second page. The backspace-overstruck letters come out as
  // the single letters pdftotext finds below.
  EXPECT_EQ(testing::pole(info, "Pages"), "2") << info;
  EXPECT_NE(testing::pole(info, "Page size").find("(A4)"), std::string::npos) << info;
  const std::string txt = testing::uruchom("pdftotext '" + (dir / "got.pdf").string() + "' -").out;
  EXPECT_NE(txt.find("Zażółć fakture"), std::string::npos) << txt;
  EXPECT_NE(txt.find("Strona 2"), std::string::npos) << txt;
}

}  // namespace
}  // namespace velt::print
