// Taking and releasing workstation slots in the station map of "firma".
#include "store/station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "core/date.h"
#include "core/text.h"
#include "platform/console/clock.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/store_test_util.h"
#include "common/recording_backend.h"
#include "store/tworz.h"

namespace velt::store {
namespace {

using ::testing::HasSubstr;

// A console for child processes: real time, no keys.
class RealClockBackend final : public console::Backend {
 public:
  void present(const console::ScreenBuffer&, const console::CursorState&) override {}
  std::optional<int> read_key(console::Duration timeout) override {
    clock_.sleep(timeout < console::Duration::zero() ? console::seconds(1) : timeout);
    return std::nullopt;
  }
  console::Size size() const override { return {}; }
  void tone(double, double) override {}
  console::Clock& clock() override { return clock_; }

 private:
  console::SystemClock clock_;
};

class StationTest : public testing::StoreTest {
 protected:
  // The company table with one record whose station map is `st`.
  void make_firma(const std::string& st) {
    ASSERT_TRUE(TWORZ_FIRMA());
    auto a = xbase::WorkArea::open(path("firma"), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->try_append_blank().ok());
    ASSERT_TRUE((*a)->put_str("ST", st).ok());
    ASSERT_TRUE((*a)->put_str("BMR", "05.24").ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  std::string firma_field(const std::string& name) {
    auto a = xbase::WorkArea::open(path("firma"), "", {.read_only = true});
    return a.ok() ? (*a)->str(name) : "<unreadable>";
  }
  // Another workstation at work: "firma" open shared.
  void other_running() { ASSERT_TRUE(other_.use(1, path("firma"), "firma", {}).ok()); }

  xbase::Workspace other_;
};

TEST_F(StationTest, FirstWorkstationCreatesTheCompanyTableAndTakesSlotOne) {
  int copies = 0;
  set_parameter_copy_writer([&] { ++copies; });
  EXPECT_EQ(IN_NET(), 1);
  EXPECT_EQ(STACJA, 1);
  EXPECT_TRUE(PIERWSZE_WEJSCIE);
  EXPECT_TRUE(INDEKSOWAC);  // started without an argument
  EXPECT_TRUE(AREA(kSlotFirma)->exclusive());
  const Date today = Date::today();
  EXPECT_EQ(AREA(kSlotFirma)->str("BMR"), STR2(today.month()) + "." + STR2(today.year() % 100));
  EXPECT_EQ(TRIM(AREA(kSlotFirma)->str("FK")), "C:\\FF");
  EXPECT_EQ(AREA(kSlotFirma)->str("ST"), "?" + std::string(29, '0'));

  EXPECT_TRUE(OUT_NET());
  EXPECT_EQ(copies, 1);
  ZAMKNIJ_WSZYSTKO();
  EXPECT_EQ(firma_field("ST"), std::string(30, '0'));
  EXPECT_FALSE(sys::file_exists(path("bledy.txt")));

  // Started with an argument: "CD" keeps the indexes, others rebuild only
  // after an unclean end.
  for (const auto& [arg, rebuild] :
       std::vector<std::pair<std::string, bool>>{{"CD12", false}, {"1", false}, {"3", true}}) {
    SCOPED_TRACE(arg);
    WWW = arg;
    EXPECT_EQ(IN_NET(1), 1);
    EXPECT_EQ(INDEKSOWAC, rebuild);
    EXPECT_TRUE(OUT_NET());
    ZAMKNIJ_WSZYSTKO();
  }
  // An index found damaged while working and marked: the first workstation
  // rebuilds even when started with an argument.
  ASSERT_TRUE(sys::write_file_atomic(path("przebuduj.txt"), "24/05/as.ntx: page\r\n").ok());
  WWW = "1";
  EXPECT_EQ(IN_NET(1), 1);
  EXPECT_TRUE(INDEKSOWAC);
  EXPECT_TRUE(OUT_NET());
  ZAMKNIJ_WSZYSTKO();
}

TEST_F(StationTest, FirstWorkstationWidensAnOldCompanyTableKeepingItsData) {
  ASSERT_TRUE(TWORZ("firma,NODB,C,20,0,BMR,C,5,0,ST,C,30,0"));
  auto a = xbase::WorkArea::open(path("firma"), "", {.exclusive = true});
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE((*a)->try_append_blank().ok());
  ASSERT_TRUE((*a)->put_str("NODB", "Hurtownia").ok());
  ASSERT_TRUE((*a)->put_str("BMR", "04.24").ok());
  ASSERT_TRUE((*a)->close().ok());

  WWW = "CD";
  EXPECT_EQ(IN_NET(1), 1);
  std::vector<FieldSpec> have;
  for (const auto& f : AREA(kSlotFirma)->structure().specs()) {
    have.push_back({f.name, f.type, f.len, f.dec});
  }
  EXPECT_TRUE(
      compare_structure(have, layout("firma", [](std::string_view) { return false; })).matches());
  EXPECT_EQ(TRIM(AREA(kSlotFirma)->str("NODB")), "Hurtownia");
  EXPECT_EQ(AREA(kSlotFirma)->str("BMR"), "04.24");
  EXPECT_TRUE(AREA(kSlotFirma)->exclusive());
}

TEST_F(StationTest, LaterWorkstationsTakeTheFirstFreePositionOrAreRefused) {
  struct Case {
    std::string st;
    int slot;
    StartRefusal refusal;
  };
  const std::string zeros(27, '0');
  const Case cases[] = {
      {"1?2" + zeros, 4, StartRefusal::kNone},
      {"1?\xB1 " + std::string(26, '5'), 4, StartRefusal::kNone},  // no "0": the first blank
      {std::string(30, '?'), 0, StartRefusal::kAllStationsTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.st);
    ZAMKNIJ_WSZYSTKO();
    ASSERT_TRUE(other_.close_all().ok());
    make_firma(c.st);
    other_running();
    WWW = "05.24";
    EXPECT_EQ(IN_NET(1), c.slot);
    EXPECT_EQ(IN_NET_ODMOWA, c.refusal);
    EXPECT_FALSE(PIERWSZE_WEJSCIE);
    ZAMKNIJ_WSZYSTKO();
    if (c.slot > 0) {
      std::string want = c.st;
      want[static_cast<size_t>(c.slot - 1)] = '?';
      EXPECT_EQ(firma_field("ST"), want);
    } else {
      EXPECT_EQ(firma_field("ST"), c.st);
      EXPECT_EQ(exit_code(IN_NET_ODMOWA), 13);
    }
  }
  EXPECT_EQ(taken_stations("1?\xB1 0"), "1?0");
}

TEST_F(StationTest, AnOldCompanyTableWithoutStationMapWhileOthersWork) {
  ASSERT_TRUE(TWORZ("firma,NODB,C,20,0,BMR,C,5,0"));
  {
    auto a = xbase::WorkArea::open(path("firma"), "", {.exclusive = true});
    ASSERT_TRUE(a.ok() && (*a)->try_append_blank().ok());
  }
  other_running();
  EXPECT_EQ(IN_NET(1), 0);
  EXPECT_EQ(IN_NET_ODMOWA, StartRefusal::kOldCompanyTable);
  EXPECT_NE(exit_code(IN_NET_ODMOWA), 0);
}

// A company table cut short is named with what is wrong, in one line that
// fits the message window, instead of a bare "Mam problemy z wejsciem"; the
// whole cause goes to the incident log.
TEST_F(StationTest, ADamagedCompanyTableIsNamedNotReportedAsBusy) {
  make_firma(std::string(30, '0'));
  std::string bytes = dir_.read("firma.dbf");
  bytes.resize(bytes.size() - 10);
  dir_.write("firma.dbf", bytes);
  auto backend = std::make_unique<velt::testing::RecordingBackend>();
  velt::testing::RecordingBackend* rec = backend.get();
  console::install_backend(std::move(backend));
  EXPECT_EQ(IN_NET(1), 0);
  EXPECT_EQ(IN_NET_ODMOWA, StartRefusal::kCompanyUnavailable);
  ASSERT_FALSE(rec->messages().empty());
  EXPECT_EQ(rec->messages().back(), "firma.dbf: plik obciety");
  for (const std::string& m : rec->messages()) {
    EXPECT_EQ(m.find("Mam problemy"), std::string::npos) << m;
  }
  bool logged = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "log")) {
    if (e.is_regular_file()) {
      logged = logged || dir_.read(std::filesystem::relative(e.path(), dir_.path()).string())
                                 .find("firma.dbf: file is shorter than its header says") !=
                             std::string::npos;
    }
  }
  EXPECT_TRUE(logged);
}

TEST_F(StationTest, SingleInstanceTableLivesOnTheMachinesOwnDrive) {
  sys::set_drive('c', dir_.path() / "dysk_c");
  dir_.write("VATJEDEN.TXT", "");
  EXPECT_EQ(IN_NET(), 1);
  xbase::WorkArea* own = AREA(kSlotSingleInstance);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->path(), (dir_.path() / "dysk_c" / "vat_rob" / "program.dbf").string());
  EXPECT_EQ(own->date("DATA"), Date::today().to_dbf());
  ZAMKNIJ_OBSZARY();  // the sweep leaves the company record and this table open
  EXPECT_NE(AREA(kSlotFirma), nullptr);
  EXPECT_NE(AREA(kSlotSingleInstance), nullptr);

  // A second copy on this machine.
  xbase::Workspace second;
  ZAMKNIJ_WSZYSTKO();
  ASSERT_TRUE(second.use(1, path("dysk_c/vat_rob/program"), "p", {.exclusive = true}).ok());
  EXPECT_EQ(IN_NET(), 0);
  EXPECT_EQ(IN_NET_ODMOWA, StartRefusal::kAlreadyRunning);
  EXPECT_EQ(exit_code(IN_NET_ODMOWA), 10);
  sys::set_drive('c', {});
}

// ---- real workstations: processes on one data directory ----

struct Child {
  pid_t pid = 0;
  int to = -1;    // commands to the child
  int from = -1;  // its station number
};

// A workstation process: takes a slot, reports it, opens "firma" shared as
// the table opening does, then waits for "o" (orderly end) or to be killed.
Child start_workstation() {
  int down[2], up[2];
  if (::pipe(down) != 0 || ::pipe(up) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(down[1]);
    ::close(up[0]);
    console::install_backend(std::make_unique<RealClockBackend>());
    (void)ws().close_all();
    WWW = "CD";
    const int station = IN_NET(1);
    if (station > 0 && AREA(kSlotFirma)->exclusive()) {
      USE_CLOSE();
      NET_USE("firma", "firma", false, 1);
    }
    const char report = static_cast<char>(station);
    (void)!::write(up[1], &report, 1);
    char cmd = 0;
    (void)!::read(down[0], &cmd, 1);
    if (cmd == 'o') OUT_NET();
    ::_exit(0);
  }
  ::close(down[0]);
  ::close(up[1]);
  return {pid, down[1], up[0]};
}

int station_of(const Child& c) {
  char n = 0;
  return ::read(c.from, &n, 1) == 1 ? n : -1;
}

void finish(const Child& c, char cmd) {
  (void)!::write(c.to, &cmd, 1);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  ::close(c.to);
  ::close(c.from);
}

TEST_F(StationTest, ConcurrentWorkstationsAndTheReportOfOneThatDied) {
  Child first = start_workstation();
  ASSERT_EQ(station_of(first), 1);
  std::vector<Child> others;
  for (int i = 0; i < 5; ++i) others.push_back(start_workstation());
  std::set<int> taken{1};
  for (const Child& c : others) taken.insert(station_of(c));
  EXPECT_EQ(taken, (std::set<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(firma_field("ST"), "??????" + std::string(24, '0'));

  // One workstation dies; the others end in order.
  ::kill(others[2].pid, SIGKILL);
  ::waitpid(others[2].pid, nullptr, 0);
  ::close(others[2].to);
  ::close(others[2].from);
  finish(first, 'o');
  for (size_t i = 0; i < others.size(); ++i) {
    if (i != 2) finish(others[i], 'o');
  }
  const std::string st = firma_field("ST");
  EXPECT_EQ(std::count(st.begin(), st.end(), '?'), 1);

  // The next one in is first; it reports the dead one, logs it and
  // rebuilds the indexes although started with an argument.
  WWW = "1";
  EXPECT_EQ(IN_NET(1), 1);
  EXPECT_TRUE(PIERWSZE_WEJSCIE);
  EXPECT_EQ(console::con().text(20, 30, 26), "? - zle wyszedl z programu");
  const std::string log = dir_.read("bledy.txt");
  EXPECT_THAT(log, HasSubstr(Date::today().to_text() + ", "));
  EXPECT_THAT(log, HasSubstr(" " + "│"_cp + " ?\r\n"));
  EXPECT_TRUE(INDEKSOWAC);
}

}  // namespace
}  // namespace velt::store
