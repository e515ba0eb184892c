// Restores of a month: round trips, archives made by Info-ZIP, hostile and
// damaged archives, a restore killed half-way, and the restore option.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>

#include "core/keys.h"
#include "core/textfile.h"
#include "platform/sys/io.h"
#include "service/copies.h"
#include "service/copies_internal.h"
#include "service/service_fixture.h"
#include "store/station.h"

namespace velt::service {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

class RestoreTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    append("24\\05\\as", {{"MAG", "1"}, {"INDEKS", "B2"}, {"NAZWA", "Żółw"}});
    dir_.write("24/05/as1.ntx", "old index");
  }
  // The month's tables as copied, then changed afterwards.
  std::map<std::string, std::string> copy_then_change() {
    auto tables = [&] {
      std::map<std::string, std::string> t;
      for (auto& [name, bytes] : snapshot(dir_ / "24/05")) {
        if (name.ends_with(".dbf")) t[name] = bytes;
      }
      return t;
    };
    const auto copied = tables();
    EXPECT_TRUE(ZIP_PM("E:\\VAT\\VAT0524", "24\\05", "*.DBF", 0));
    append("24\\05\\as", {{"MAG", "9"}, {"INDEKS", "NOWY"}});
    append("24\\05\\dowod", {{"RD", "PZ"}, {"DATA", "20240520"}});
    fs::remove(dir_ / "24/05/slow.dbf");
    EXPECT_NE(tables(), copied);
    return copied;
  }
  std::map<std::string, std::string> tables() {
    std::map<std::string, std::string> t;
    for (auto& [name, bytes] : snapshot(dir_ / "24/05")) {
      if (name.ends_with(".dbf")) t[name] = bytes;
    }
    return t;
  }
  // The data directory without the drives and the scratch directory.
  std::map<std::string, std::string> data() {
    std::map<std::string, std::string> t;
    for (auto& [name, bytes] : snapshot(dir_.path())) {
      if (!name.starts_with("drives/") && !name.starts_with("temp/")) t[name] = bytes;
    }
    return t;
  }
  // Keys of the restore form and questions: one disk, drive E, no directory.
  void type_restore_from_e() { type({ENTER, 'E', ENTER, ENTER, 'T', 'T'}); }
};

TEST_F(RestoreTest, RoundTripReproducesEveryTableByteForByte) {
  const auto copied = copy_then_change();
  EXPECT_TRUE(UNZIP_PM("E:\\VAT\\VAT0524"));
  EXPECT_EQ(tables(), copied);
  EXPECT_EQ(dir_.read("24/05/as1.ntx"), "old index");  // files not in the archive stay
  EXPECT_THAT(console::con().row_text(24),
              HasSubstr("E:\\VAT\\VAT0524-pliki zostały rozpakowane"_cp));
}

TEST_F(RestoreTest, ArchivesMadeByInfoZipAreRestored) {
  dir_.write(std::string(kArchiveKeyFile), "TAJNE1\n");
  struct Case {
    std::string name, command;
  };
  const Case cases[] = {
      {"encrypted, directory entries, extra fields", "zip -q -8 -P TAJNE1 -r {} 24/05 -i '*.dbf'"},
      {"streamed: data descriptors", "zip -q -8 - 24/05/*.dbf > {}"},
      {"streamed and encrypted", "zip -q -8 -P TAJNE1 - 24/05/*.dbf > {}"},
      {"stored members", "zip -q -0 {} 24/05/*.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto original = tables();
    std::string cmd = c.command;
    cmd.replace(cmd.find("{}"), 2, "drives/e/vat/vat0524.zip");
    fs::create_directories(dir_ / "drives/e/vat");
    fs::remove(dir_ / "drives/e/vat/vat0524.zip");
    auto [code, out] = sh(cmd);
    ASSERT_EQ(code, 0) << out;
    append("24\\05\\as", {{"INDEKS", "ZMIANA"}});
    ASSERT_NE(tables(), original);
    EXPECT_TRUE(UNZIP_PM("E:\\VAT\\VAT0524"));
    EXPECT_EQ(tables(), original);
  }
}

TEST_F(RestoreTest, HostileOrDamagedArchivesAreRefusedWithNothingWritten) {
  dir_.write(std::string(kArchiveKeyFile), "TAJNE1\n");
  const std::string py =
      "/usr/bin/python3 -c \"import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('24/05/as.dbf','valid member first')\n"
      "z.writestr(sys.argv[2],'evil')\n"
      "z.close()\" drives/e/vat/vat0524.zip ";
  struct Case {
    std::string name, command, message;
  };
  const Case cases[] = {
      {"parent directory", py + "'../evil.dbf'", "Niedozwolona nazwa"},
      {"inside then out", py + "'24/05/../../../evil.dbf'", "Niedozwolona nazwa"},
      {"absolute path", py + "'" + (dir_ / "outside" / "evil.dbf").string() + "'", "Niedozwolona nazwa"},
      {"drive letter", py + "'C:/evil.dbf'", "Niedozwolona nazwa"},
      {"backslashes", py + "'..\\\\evil.dbf'", "Niedozwolona nazwa"},
      {"truncated",
       "zip -q -8 drives/e/vat/vat0524.zip 24/05/*.dbf && "
       "truncate -s 700 drives/e/vat/vat0524.zip",
       "Archiwum uszkodzone"},
      {"bad CRC",
       "zip -q -0 drives/e/vat/vat0524.zip 24/05/as.dbf && "
       "printf 'X' | dd of=drives/e/vat/vat0524.zip bs=1 seek=200 conv=notrunc 2>/dev/null",
       "Archiwum uszkodzone"},
      {"other password", "zip -q -8 -P INNE22 drives/e/vat/vat0524.zip 24/05/*.dbf",
       "Zle haslo archiwum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir_ / "drives/e/vat");
    fs::remove(dir_ / "drives/e/vat/vat0524.zip");
    auto [code, out] = sh(c.command);
    ASSERT_EQ(code, 0) << out;
    const auto before = data();
    seen_.clear();
    watch(6);
    EXPECT_FALSE(UNZIP_PM("E:\\VAT\\VAT0524"));
    EXPECT_TRUE(saw(c.message)) << seen_text();
    EXPECT_TRUE(saw("NIE zostały rozpakowane! "_cp)) << seen_text();
    EXPECT_EQ(data(), before);
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "evil.dbf"));
    EXPECT_FALSE(fs::exists(dir_ / "outside" / "evil.dbf"));
  }
}

// A restore failing at any write, sync or rename of its own (a sample of the
// writes, every sync and rename) says why and leaves the month as it was;
// the next restore brings the copied month whole.
TEST_F(RestoreTest, AFailedWriteLeavesTheOldMonthAndTheNextRestoreWorks) {
  const auto copied = copy_then_change();
  const auto changed = tables();
  const fs::path archive = dir_ / "drives/e/vat/vat0524.zip";
  auto put_back = [&] {
    for (const auto& entry : fs::directory_iterator(dir_ / "24/05")) {
      if (entry.path().extension() == ".dbf") fs::remove(entry.path());
    }
    for (const auto& [name, bytes] : changed) dir_.write("24/05/" + name, bytes);
    ASSERT_EQ(tables(), changed);
  };
  sys::faults::Scope scope;
  sys::faults::disarm();
  ASSERT_TRUE(detail::restore_archive(archive).ok);
  ASSERT_EQ(tables(), copied);
  const std::uint64_t calls[] = {sys::faults::count(sys::IoOp::kWrite),
                                 sys::faults::count(sys::IoOp::kSync),
                                 sys::faults::count(sys::IoOp::kRename)};
  for (const sys::IoOp op : {sys::IoOp::kWrite, sys::IoOp::kSync, sys::IoOp::kRename}) {
    const std::uint64_t total = calls[static_cast<int>(op)];
    ASSERT_GT(total, 0u);
    const std::uint64_t stride = std::max<std::uint64_t>(1, total / 10);
    for (std::uint64_t nth = 1; nth <= total; nth += stride) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + "/" + std::to_string(nth));
      put_back();
      sys::faults::arm(op, nth);
      const auto result = detail::restore_archive(archive);
      const bool hit = sys::faults::failed() > 0;
      sys::faults::disarm();
      if (result.ok) {
        EXPECT_EQ(tables(), copied);
      } else {
        EXPECT_TRUE(hit);
        EXPECT_FALSE(result.reason.empty());
        EXPECT_EQ(tables(), changed);
        ASSERT_TRUE(detail::restore_archive(archive).ok);
        EXPECT_EQ(tables(), copied);
      }
    }
  }
}

// On a file system without the one-step directory exchange the swap is two
// renames under a journal. A swap stopped at any rename (that one and every
// later one failing, as when the program dies there) leaves, once the next
// start has read the journal, the old month or the whole restored one,
// never neither, and no journal or set-aside directory behind.
TEST_F(RestoreTest, ASwapStoppedWithoutTheExchangeIsFinishedOrUndoneAtTheNextStart) {
  const auto copied = copy_then_change();
  const auto changed = tables();
  const fs::path archive = dir_ / "drives/e/vat/vat0524.zip";
  struct BezWymiany {
    detail::DirectoryExchange byla = detail::exchange_directories;
    BezWymiany() {
      detail::exchange_directories = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
      };
    }
    ~BezWymiany() { detail::exchange_directories = byla; }
  } bez_wymiany;
  auto put_back = [&] {
    ASSERT_TRUE(fs::is_directory(dir_ / "24/05"));
    for (const auto& entry : fs::directory_iterator(dir_ / "24/05")) {
      if (entry.path().extension() == ".dbf") fs::remove(entry.path());
    }
    for (const auto& [name, bytes] : changed) dir_.write("24/05/" + name, bytes);
  };
  auto nothing_left = [&] {
    EXPECT_FALSE(fs::exists(dir_ / "odtworz.jrn"));
    EXPECT_FALSE(fs::exists(dir_ / "24/05.odtw"));
  };
  sys::faults::Scope scope;
  sys::faults::disarm();
  ASSERT_TRUE(detail::restore_archive(archive).ok);
  ASSERT_EQ(tables(), copied);
  nothing_left();
  const std::uint64_t renames = sys::faults::count(sys::IoOp::kRename);
  ASSERT_GE(renames, 3u);
  bool finished = false, undone = false;
  for (std::uint64_t nth = 1; nth <= renames; ++nth) {
    SCOPED_TRACE(nth);
    put_back();
    sys::faults::arm(sys::IoOp::kRename, nth, true);
    const auto result = detail::restore_archive(archive);
    sys::faults::disarm();
    const bool journal = fs::exists(dir_ / "odtworz.jrn");
    // The next start.
    ASSERT_TRUE(DOKONCZ_ODTWARZANIE());
    nothing_left();
    const auto now = tables();
    if (result.ok) {
      EXPECT_EQ(now, copied);
    } else {
      EXPECT_TRUE(now == copied || now == changed);
    }
    if (journal) (now == copied ? finished : undone) = true;
  }
  // Both ends of the journal were walked: a swap put back and one finished.
  EXPECT_TRUE(finished);
  EXPECT_TRUE(undone);
}

// A staged table that is no sound table (random bytes under a table's name,
// a header that counts fewer records than the file holds) refuses the whole
// restore before anything live is touched, naming the file; the cause goes
// to the incident log.
TEST_F(RestoreTest, ADamagedTableInTheArchiveRefusesTheRestoreByName) {
  ASSERT_TRUE(ZIP_PM("E:\\VAT\\VAT0524", "24\\05", "*.DBF", 0));
  const std::string zo = dir_.read("24/05/zo.dbf");
  std::string short_count = dir_.read("24/05/as.dbf");
  short_count[4] = 1;  // two cards, the header counts one
  struct Case {
    std::string name, member, bytes, cause;
  };
  const Case cases[] = {
      {"random bytes", "24/05/as.dbf", std::string(3000, '\x5A'), "not a dBASE table"},
      {"records beyond the count", "24/05/as.dbf", short_count, "records beyond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir_ / "temp/a/24/05");
    dir_.write("temp/a/" + c.member, c.bytes);
    dir_.write("temp/a/24/05/zo.dbf", zo);
    fs::remove(dir_ / "drives/e/vat/vat0524.zip");
    auto [code, out] = sh("cd temp/a && zip -q -8 ../../drives/e/vat/vat0524.zip 24/05/*.dbf");
    ASSERT_EQ(code, 0) << out;
    fs::remove_all(dir_ / "temp/a");
    // Everything but the incident log, which records the refusal.
    auto kept = [&] {
      auto d = data();
      std::erase_if(d, [](const auto& e) { return e.first.starts_with("log/"); });
      return d;
    };
    const auto before = kept();
    seen_.clear();
    watch(8);
    EXPECT_FALSE(UNZIP_PM("E:\\VAT\\VAT0524"));
    EXPECT_TRUE(saw("Uszkodzony " + c.member)) << seen_text();
    EXPECT_EQ(kept(), before);
    EXPECT_THAT(dir_.read("log/2024_05.txt"), HasSubstr(c.member + ": "));
    EXPECT_THAT(dir_.read("log/2024_05.txt"), HasSubstr(c.cause));
  }
}

// An archive that also holds the installation's own files (operators,
// approval secrets, parameters): the month is restored, those are listed in
// the incident log and skipped, never written.
TEST_F(RestoreTest, FilesOutsideTheProgramsCopiesAreSkipped) {
  create("prawa", "prawa");
  dir_.write("hasla.dat", "AWARIA=nasze\r\n");
  dir_.write("parametr.mem", "nasze parametry");
  const auto copied = tables();
  const auto own = [&] {
    return std::vector<std::string>{dir_.read("prawa.dbf"), dir_.read("hasla.dat"),
                                    dir_.read("parametr.mem")};
  };
  const auto ours = own();
  fs::create_directories(dir_ / "temp/a/24/05");
  for (const auto& [name, bytes] : copied) dir_.write("temp/a/24/05/" + name, bytes);
  dir_.write("temp/a/prawa.dbf", dir_.read("24/05/zo.dbf"));
  dir_.write("temp/a/hasla.dat", "AWARIA=obce\r\n");
  dir_.write("temp/a/parametr.mem", "obce parametry");
  fs::create_directories(dir_ / "drives/e/vat");
  auto [code, out] = sh("cd temp/a && zip -q -8 -r ../../drives/e/vat/vat0524.zip .");
  ASSERT_EQ(code, 0) << out;
  fs::remove_all(dir_ / "temp/a");
  append("24\\05\\as", {{"INDEKS", "PO KOPII"}});
  seen_.clear();
  watch(8);
  EXPECT_TRUE(UNZIP_PM("E:\\VAT\\VAT0524"));
  EXPECT_EQ(tables(), copied);
  EXPECT_EQ(own(), ours);
  EXPECT_TRUE(saw("Pominieto 3 plikow spoza kopii")) << seen_text();
  EXPECT_THAT(dir_.read("log/2024_05.txt"),
              HasSubstr("pominieto pliki spoza kopii: hasla.dat, parametr.mem, prawa.dbf"));
}

TEST_F(RestoreTest, KilledRestoreLeavesTheOldMonthOrTheWholeNewOne) {
  // A large member and many small ones make every stage of the restore
  // long enough to be interrupted in.
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
  };
  // A sound table of one text field holding `records` (each of its width).
  auto table = [&](const std::vector<std::string>& records, int width) {
    const fs::path p = dir_ / "temp/t.dbf";
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(xbase::DbfFile::create(p.string(), {{"T", 'C', width, 0}}).ok());
    std::string b = *sys::read_file(p);
    b.pop_back();  // the end mark goes after the records
    const auto n = static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(n >> (8 * i));
    for (const std::string& r : records) b += " " + r;
    fs::remove(p);
    return b + '\x1A';
  };
  std::vector<std::string> big(16000, std::string(254, ' '));
  std::mt19937 rng(7);
  for (std::string& r : big) {
    for (char& ch : r) ch = static_cast<char>('A' + rng() % 26);
  }
  put("24/05/big.dbf", table(big, 254));
  for (int i = 0; i < 60; ++i) put("24/05/t" + std::to_string(i) + ".dbf", table({"new"}, 3));
  const auto fresh = snapshot(dir_ / "24/05");
  ASSERT_TRUE(ZIP_PM("E:\\VAT\\VAT0524", "24\\05", "*.DBF", 0));
  for (int i = 0; i < 60; ++i) put("24/05/t" + std::to_string(i) + ".dbf", table({"old"}, 3));
  append("24\\05\\as", {{"INDEKS", "STARY"}});
  const auto old = snapshot(dir_ / "24/05");
  const fs::path archive = dir_ / "drives/e/vat/vat0524.zip";
  auto back_to_old = [&] {
    const auto now = snapshot(dir_ / "24/05");
    for (const auto& [name, bytes] : old) {
      if (auto it = now.find(name); it == now.end() || it->second != bytes) {
        put("24/05/" + name, bytes);
      }
    }
  };
  // Forks a restore and kills it after `us` microseconds (never when < 0);
  // how long it ran.
  auto run = [&](long us) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(detail::restore_archive(archive).ok ? 0 : 1);
    if (us >= 0) {
      ::usleep(static_cast<useconds_t>(us));
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::pair{WIFSIGNALED(status), std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count()};
  };
  const long whole = run(-1).second;
  EXPECT_EQ(snapshot(dir_ / "24/05"), fresh);
  back_to_old();

  int interrupted = 0;
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    if (run(whole * i / 30).first) ++interrupted;
    const auto now = snapshot(dir_ / "24/05");
    EXPECT_TRUE(now == old || now == fresh);
    back_to_old();
  }
  EXPECT_GT(interrupted, 0);
}

TEST_F(RestoreTest, RestoreOptionReplacesTheMonthAndRebuildsIndexes) {
  J_GDZIE = "E";
  ASSERT_TRUE(save_parameters().ok());
  const auto copied = copy_then_change();
  type_restore_from_e();
  int safety = 0;
  EXPECT_TRUE(UNARC_DBF([&] {
    ++safety;
    return ZIP_DBF("99");
  }));
  EXPECT_EQ(safety, 1);
  EXPECT_EQ(sys::list_dir(dir_ / "drives/c/vat")->size(), 1u);
  EXPECT_GT(store::STACJA, 0);
  // The rebuild may stamp headers and add tables; the records are the copied ones.
  for (const auto& [name, bytes] : copied) EXPECT_TRUE(sys::file_exists(dir_ / "24/05" / name));
  auto as = xbase::WorkArea::open((dir_ / "24/05/as.dbf").string(), "as", {.read_only = true});
  ASSERT_TRUE(as.ok());
  EXPECT_EQ(*(*as)->reccount(), 2u);
  EXPECT_TRUE(sys::file_exists(dir_ / "24/05/as.ntx"));
  EXPECT_EQ(J_GDZIE, "E");  // the copy drive is not the restore's
  store::ZAMKNIJ_WSZYSTKO();
}

TEST_F(RestoreTest, RestoreDialogIsDrawnOnACleanFramedArea) {
  // The company data screen the option shows first, full of digits.
  auto& c = console::con();
  for (int r = 0; r < 24; ++r) c.say(r, 0, std::string(80, '7'));
  std::vector<std::string> rows;
  c.set_hotkey(testing::kHotKey, [&] {
    for (int r = 7; r <= 13; ++r) rows.push_back(c.row_text(r).substr(8, 64));
  });
  type({testing::kHotKey, ESC});
  EXPECT_FALSE(UNARC_DBF());
  ASSERT_EQ(rows.size(), 7u);
  for (const std::string& r : rows) EXPECT_EQ(r.find('7'), std::string::npos) << r;
  EXPECT_EQ(rows[5].substr(2, 21), "ODTWARZAC Z NAPEDU: A");
}

TEST_F(RestoreTest, RestoreOptionRefusals) {
  ASSERT_TRUE(ZIP_PM("E:\\VAT\\VAT0524", "24\\05", "*.DBF", 0));
  append("24\\05\\as", {{"INDEKS", "PO KOPII"}});
  const auto month = snapshot(dir_ / "24/05");
  xbase::Workspace other;

  struct Case {
    std::string name;
    std::function<void()> setup;
    std::vector<int> keys;
    std::string message;
    int safety_copies;  // asked for: only when the restore was to start
  };
  const std::vector<Case> cases = {
      {"another workstation runs",
       [&] { ASSERT_TRUE(other.use(1, sys::resolve("firma.dbf").string(), "firma").ok()); },
       {ENTER, 'E', ENTER, ENTER, 'T', 'T'},
       "Wszyscy musza wyjsc z programu !",
       0},
      {"archive missing",
       [&] { ASSERT_TRUE(other.close_all().ok()); },
       {ENTER, 'F', ENTER, ENTER, 'T', 'T'},
       "Brak pliku F:\\VAT\\VAT0524.ZIP",
       0},
      {"not sure", [] {}, {ENTER, 'E', ENTER, ENTER, 'T', 'N'}, "", 0},
      {"Esc in the form", [] {}, {ESC}, "", 0},
      {"safety copy not made", [] {}, {ENTER, 'E', ENTER, ENTER, 'T', 'T'}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    seen_.clear();
    for (int k : c.keys) type({k});
    watch(30);
    int safety = 0;
    EXPECT_FALSE(UNARC_DBF([&] {
      ++safety;
      return false;
    }));
    EXPECT_EQ(safety, c.safety_copies);
    if (!c.message.empty()) {
      EXPECT_TRUE(saw(c.message)) << seen_text();
    }
    EXPECT_EQ(snapshot(dir_ / "24/05"), month);
  }
  // The company table is open again for the work that goes on.
  ASSERT_NE(store::AREA(1), nullptr);
  EXPECT_FALSE(store::AREA(1)->exclusive());
}

}  // namespace
}  // namespace velt::service
