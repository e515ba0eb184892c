#include "platform/zip/zip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

namespace velt::zip {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

struct RunResult {
  int exit_code = -1;
  std::string out;
};

// Runs argv in cwd with stdin from a file (or /dev/null) and stdout captured
// through a pipe, which is not seekable: archivers writing there must stream.
RunResult run(std::vector<std::string> argv, const fs::path& cwd,
              const fs::path& in = "/dev/null") {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(in.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(fd, 0);
    dup2(pipefd[1], 1);
    dup2(null, 2);
    close(pipefd[0]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  RunResult r;
  char buf[65536];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen() & 0xFF);
  return s;
}

struct Entry {
  std::string name;
  std::string data;
  Method method = Method::kDeflated;
};

// Members covering the interesting shapes: compressible, empty, all byte
// values plus incompressible noise, stored, nested directories.
std::vector<Entry> sample_entries() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "NRD " + std::to_string(i) + " towar;ilosc;cena\r\n";
  std::string bin;
  for (int i = 0; i < 1000; ++i)
    for (int b = 0; b < 256; ++b) bin.push_back(char(b));
  bin += random_bytes(200000, 7);
  return {{"24/05/dowod.dbf", text},
          {"24/05/empty.dbf", ""},
          {"bin/all_bytes.bin", bin},
          {"stored.txt", "stored as is\n", Method::kStored},
          {"stored_empty", "", Method::kStored}};
}

uint32_t crc_of(std::string_view s) {
  return uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "velt_zip_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the entries with add_bytes; returns the archive's path.
  fs::path make_archive(const std::string& file, const std::vector<Entry>& entries,
                        const std::optional<std::string>& password, std::string comment = "") {
    fs::path path = dir_ / file;
    ZipWriter w;
    EXPECT_TRUE(w.open(path));
    for (const Entry& e : entries) {
      AddOptions opt{password, e.method};
      Status s = w.add_bytes(e.name, e.data, 1716555600, opt);  // 24.05.2024
      EXPECT_TRUE(s) << s.error().message();
    }
    w.set_comment(std::move(comment));
    Status s = w.close();
    EXPECT_TRUE(s) << s.error().message();
    return path;
  }

  fs::path dir_;
};

TEST(ZipNames, SafeMemberNames) {
  struct Case {
    std::string_view name;
    bool safe;
  } cases[] = {
      {"24/05/dowod.dbf", true},
      {"AS.DBF", true},
      {"24/05/", true},
      {"-", true},
      {"a..b/c", true},
      {"", false},
      {"../x", false},
      {"24/../../x", false},
      {"..", false},
      {"/etc/x", false},
      {"C:\\x", false},
      {"C:x", false},
      {"24\\05\\as.dbf", false},
      {"a//b", false},
      {"./a", false},
      {"a/./b", false},
      {"/", false},
      {std::string_view("a\0b", 3), false},
      {"a\nb", false},
      {"24/05//", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_member_name(c.name), c.safe) << c.name;
}

TEST(ZipNames, DosTimeKeepsEvenSecondsAndClampsEarlyDates) {
  std::time_t t = 1716555600 + 3 * 3600 + 17 * 60 + 42;  // even second
  EXPECT_EQ(from_dos_time(to_dos_time(t)), t);
  EXPECT_EQ(from_dos_time(to_dos_time(t + 1)), t);
  DosTime early = to_dos_time(0);
  EXPECT_EQ(early.date, (1 << 5) | 1);  // 1980-01-01
}

TEST_F(ZipTest, RoundTripsMembersByteForByte) {
  const std::vector<Entry> entries = sample_entries();
  for (std::optional<std::string> pw :
       {std::optional<std::string>{}, std::optional<std::string>{"Sekret"}}) {
    SCOPED_TRACE(pw ? "with password" : "without password");
    // The comment holds an end-record signature: the end record must still be found.
    const std::string comment = std::string("kopia PK\x05\x06 maja", 15);
    fs::path path = make_archive("rt.zip", entries, pw, comment);
    // One member from a file, dated by the file's modification time.
    write_file(dir_ / "src/as.dbf", entries[0].data);
    std::time_t mtime = 1700000000;
    struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "src/as.dbf").c_str(), ts, 0), 0);
    {
      ZipWriter w;
      ASSERT_TRUE(w.open(path, ZipWriter::Mode::kAppend));
      ASSERT_TRUE(w.add_file("24/05/as.dbf", (dir_ / "src/as.dbf").string(), AddOptions{pw}));
      ASSERT_TRUE(w.close());
    }

    Result<ZipReader> r = ZipReader::open(path);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->comment(), comment);
    ASSERT_EQ(r->members().size(), entries.size() + 1);
    for (size_t i = 0; i < entries.size(); ++i) {
      const Member& m = r->members()[i];
      EXPECT_EQ(m.name, entries[i].name);
      EXPECT_EQ(m.method, entries[i].method);
      EXPECT_EQ(m.encrypted(), pw.has_value());
      EXPECT_EQ(m.uncompressed_size, entries[i].data.size());
      EXPECT_EQ(m.crc32, crc_of(entries[i].data));
      Result<std::string> got = r->extract_to_memory(m, pw);
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_TRUE(*got == entries[i].data) << m.name;
    }
    const Member& added = r->members().back();
    EXPECT_EQ(from_dos_time(added.modified), mtime);
    EXPECT_TRUE(r->test_all(pw));

    fs::path out = dir_ / (pw ? "out_pw" : "out");
    fs::create_directory(out);
    Status s = r->extract_all(out.string(), pw);
    ASSERT_TRUE(s) << s.error().message();
    for (const Entry& e : entries) EXPECT_TRUE(read_file(out / e.name) == e.data) << e.name;
    EXPECT_EQ(read_file(out / "24/05/as.dbf"), entries[0].data);
    EXPECT_EQ(fs::last_write_time(out / "24/05/as.dbf"), fs::last_write_time(dir_ / "src/as.dbf"));

    if (pw) {
      for (std::optional<std::string> bad :
           {std::optional<std::string>{}, std::optional<std::string>{"sekret"}}) {
        Status t = r->test_all(bad);
        ASSERT_FALSE(t);
        EXPECT_TRUE(is_wrong_password(t.error())) << t.error().message();
        EXPECT_EQ(t.error().file, path.string());
      }
    }
  }
}

TEST_F(ZipTest, InfoZipAcceptsOurArchives) {
  const std::vector<Entry> entries = sample_entries();
  for (std::optional<std::string> pw :
       {std::optional<std::string>{}, std::optional<std::string>{"Sekret"}}) {
    SCOPED_TRACE(pw ? "with password" : "without password");
    fs::path path = make_archive("ours.zip", entries, pw, "komentarz");
    std::vector<std::string> test = {"unzip", "-tq"};
    if (pw) test.insert(test.begin() + 1, {"-P", *pw});
    test.push_back(path.string());
    EXPECT_EQ(run(test, dir_).exit_code, 0);

    std::string listed;
    for (const Entry& e : entries) listed += e.name + "\n";
    EXPECT_EQ(run({"unzip", "-Z1", path.string()}, dir_).out, listed);

    std::vector<std::string> print = {"unzip", "-p", path.string(), "bin/all_bytes.bin"};
    if (pw) print.insert(print.begin() + 1, {"-P", *pw});
    EXPECT_TRUE(run(print, dir_).out == entries[2].data);
  }
}

TEST_F(ZipTest, InfoZipRefusesWrongPasswordOnOurArchive) {
  // Only one byte checks a password, so one wrong password in 256 gets past
  // the header; take an archive whose header our reader already rejects.
  for (int attempt = 0; attempt < 50; ++attempt) {
    fs::path path = make_archive("pw.zip", {{"a.dbf", "zawartosc"}}, "Sekret");
    Result<ZipReader> r = ZipReader::open(path);
    ASSERT_TRUE(r);
    Status s = r->test_all("zle");
    ASSERT_FALSE(s);
    ASSERT_TRUE(is_wrong_password(s.error()));
    if (s.error().reason.rfind(std::string(kWrongPassword) + " (", 0) != 0) continue;
    EXPECT_EQ(run({"unzip", "-P", "zle", "-tq", path.string()}, dir_).exit_code, 82);
    return;
  }
  FAIL() << "no archive whose header rejects the wrong password";
}

TEST_F(ZipTest, ReadsInfoZipArchives) {
  const std::string text = sample_entries()[0].data;
  const std::string bin = sample_entries()[2].data;
  write_file(dir_ / "src/24/05/dowod.dbf", text);
  write_file(dir_ / "src/24/05/bin.dbf", bin);
  const fs::path src = dir_ / "src";
  struct Case {
    std::string what;
    std::vector<std::string> argv;  // "OUT" is the archive; "-" as output streams to a pipe
    std::string stdin_file;
    std::optional<std::string> password;
    std::vector<std::string> names;
    bool descriptors;  // the archiver's choice, checked so that the case covers what it claims
  } cases[] = {
      {"deflate -8 with password",
       {"zip", "-q", "-8", "-P", "pw", "OUT", "24/05/dowod.dbf", "24/05/bin.dbf"},
       "",
       "pw",
       {"24/05/dowod.dbf", "24/05/bin.dbf"},
       true},
      {"stored, with directory entries",
       {"zip", "-q", "-0", "-r", "OUT", "24"},
       "",
       {},
       {"24/", "24/05/", "24/05/bin.dbf", "24/05/dowod.dbf"},
       false},
      {"streamed to a pipe",
       {"zip", "-q", "-", "24/05/dowod.dbf", "24/05/bin.dbf"},
       "",
       {},
       {"24/05/dowod.dbf", "24/05/bin.dbf"},
       true},
      {"streamed to a pipe with password",
       {"zip", "-q", "-P", "pw", "-", "24/05/dowod.dbf"},
       "",
       "pw",
       {"24/05/dowod.dbf"},
       true},
      {"stdin streamed to a pipe", {"zip", "-q", "-", "-"}, "24/05/bin.dbf", {}, {"-"}, true},
  };
  int n = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path archive = dir_ / ("iz" + std::to_string(n++) + ".zip");
    for (auto& a : c.argv)
      if (a == "OUT") a = archive.string();
    RunResult made =
        run(c.argv, src, c.stdin_file.empty() ? fs::path("/dev/null") : src / c.stdin_file);
    ASSERT_EQ(made.exit_code, 0);
    if (!fs::exists(archive)) write_file(archive, made.out);
    // The order of -r listings is the archiver's; compare as sets.
    std::set<std::string> unzip_names;
    std::istringstream listing(run({"unzip", "-Z1", archive.string()}, dir_).out);
    for (std::string line; std::getline(listing, line);) unzip_names.insert(line);

    Result<ZipReader> r = ZipReader::open(archive);
    ASSERT_TRUE(r) << r.error().message();
    std::set<std::string> names;
    bool any_descriptor = false;
    for (const Member& m : r->members()) {
      names.insert(m.name);
      any_descriptor |= m.has_data_descriptor();
      if (m.is_directory()) continue;
      Result<std::string> got = r->extract_to_memory(m, c.password);
      ASSERT_TRUE(got) << got.error().message();
      std::string expect = m.name == "-" ? bin : read_file(src / m.name);
      EXPECT_TRUE(*got == expect) << m.name;
    }
    EXPECT_EQ(names, std::set<std::string>(c.names.begin(), c.names.end()));
    EXPECT_EQ(names, unzip_names);
    EXPECT_EQ(any_descriptor, c.descriptors);
    EXPECT_TRUE(r->test_all(c.password));
    if (c.password) {
      Status s = r->test_all("zle haslo");
      ASSERT_FALSE(s);
      EXPECT_TRUE(is_wrong_password(s.error()));
    }
    fs::path out = dir_ / ("out" + std::to_string(n));
    fs::create_directory(out);
    Status s = r->extract_all(out.string(), c.password);
    ASSERT_TRUE(s) << s.error().message();
  }
}

// Little-endian field access for damaging archives in place.
void poke32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}
uint32_t peek32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

TEST_F(ZipTest, HostileArchivesWriteNothing) {
  // The victim is the second member, so a half-done extraction would show.
  const std::vector<Entry> entries = {{"ok.txt", "pierwszy\n"},
                                      {"abcdef", sample_entries()[0].data}};
  const std::string good = read_file(make_archive("good.zip", entries, {}));
  const size_t cd = peek32(good, good.size() - 6);
  const size_t victim_cd = good.find("PK\x01\x02", cd + 1);
  const size_t victim_local = good.find("PK\x03\x04", 1);
  auto rename_victim = [&](std::string name) {
    return [name](std::string s) {
      for (size_t at; (at = s.find("abcdef")) != std::string::npos;) s.replace(at, 6, name);
      return s;
    };
  };
  struct Case {
    std::string what;
    std::function<std::string(std::string)> damage;
  } cases[] = {
      {"parent directory", rename_victim("../xyz")},
      {"absolute path", rename_victim("/etc/x")},
      {"drive letter", rename_victim("C:\\x.y")},
      {"backslash", rename_victim("ab\\def")},
      {"truncated in the data", [](std::string s) { return s.substr(0, s.size() / 2); }},
      {"truncated end record", [](std::string s) { return s.substr(0, s.size() - 1); }},
      {"central directory CRC",
       [&](std::string s) {
         s[victim_cd + 16] ^= 0x40;
         return s;
       }},
      {"compressed data",
       [&](std::string s) {
         s[victim_local + 30 + 6 + 100] ^= 0x55;
         return s;
       }},
      {"declared size larger",
       [&](std::string s) {
         poke32(s, victim_cd + 24, peek32(s, victim_cd + 24) + 1);
         return s;
       }},
      {"declared size smaller",
       [&](std::string s) {
         poke32(s, victim_cd + 24, peek32(s, victim_cd + 24) - 1);
         return s;
       }},
      {"declared size huge",
       [&](std::string s) {
         poke32(s, victim_cd + 24, 0xFFFFFFF0u);
         return s;
       }},
      {"compressed size past the directory",
       [&](std::string s) {
         poke32(s, victim_cd + 20, 0x7FFFFFFFu);
         return s;
       }},
      {"local header offset",
       [&](std::string s) {
         poke32(s, victim_cd + 42, 3);
         return s;
       }},
      {"entry count",
       [](std::string s) {
         s[s.size() - 12] = 3;
         s[s.size() - 14] = 3;
         return s;
       }},
      {"directory offset",
       [](std::string s) {
         poke32(s, s.size() - 6, 0x10000);
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path path = dir_ / "bad.zip";
    write_file(path, c.damage(good));
    fs::path out = dir_ / "dest";
    fs::remove_all(out);
    fs::create_directory(out);
    Result<ZipReader> r = ZipReader::open(path);
    if (!r) {
      EXPECT_EQ(r.error().file, path.string());
      continue;
    }
    Status s = r->extract_all(out.string());
    ASSERT_FALSE(s);
    EXPECT_FALSE(r->test_all() && is_safe_member_name(r->members().back().name));
    EXPECT_TRUE(fs::is_empty(out)) << s.error().message();
    EXPECT_NE(s.error().message().find(path.string()), std::string::npos) << s.error().message();
    const Member& victim = r->members().back();
    EXPECT_FALSE(r->extract_to_file(victim, (out / "victim").string()));
    EXPECT_TRUE(fs::is_empty(out));
  }
}

TEST_F(ZipTest, WriterRefusesWhatWouldBreakTheArchive) {
  // A sparse file just over 4 GiB: refused before anything is read.
  fs::path big = dir_ / "big.dbf";
  {
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(0x100000000LL)), 0);
    close(fd);
  }
  fs::path path = dir_ / "w.zip";
  ZipWriter w;
  ASSERT_TRUE(w.open(path));
  ASSERT_TRUE(w.add_bytes("a.txt", "A", 1716555600));
  Status s = w.add_file("big.dbf", big.string());
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().reason.find("4 GiB"), std::string::npos);
  EXPECT_FALSE(w.add_bytes("../x", "x", 0));
  EXPECT_FALSE(w.add_file("missing", (dir_ / "missing").string()));
  ASSERT_TRUE(w.add_bytes("b.txt", "B", 1716555600, {"pw"}));
  ASSERT_TRUE(w.close());
  EXPECT_EQ(run({"unzip", "-P", "pw", "-tq", path.string()}, dir_).exit_code, 0);
  EXPECT_EQ(run({"unzip", "-Z1", path.string()}, dir_).out, "a.txt\nb.txt\n");
}

TEST_F(ZipTest, AbandonedWriterLeavesTheOldArchive) {
  fs::path path = make_archive("keep.zip", {{"a.txt", "A"}}, {});
  const std::string before = read_file(path);
  {
    ZipWriter w;  // replacing, never closed
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.add_bytes("b.txt", "B", 0));
  }
  {
    ZipWriter w;  // appending, never closed
    ASSERT_TRUE(w.open(path, ZipWriter::Mode::kAppend));
    ASSERT_TRUE(w.add_bytes("c.txt", std::string(100000, 'c'), 0));
  }
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velt::zip
