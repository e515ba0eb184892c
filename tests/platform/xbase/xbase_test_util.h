#pragma once
// Helpers for the table tests: a scratch directory, running outside readers
// by argv, and an integrity check of every index of a work area.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/workarea.h"

namespace velt::xbase::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velt_dbf_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs argv (no shell), returns the exit status and stdout; -1 when it could
// not be started.
inline int run_capture(const std::vector<std::string>& argv, std::string& out) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  out.clear();
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline constexpr const char* kPython = "/usr/bin/python3";

inline bool python_has(const std::string& module) {
  if (::access(kPython, X_OK) != 0) return false;
  std::string out;
  return run_capture({kPython, "-c", "import " + module}, out) == 0;
}

// Every index of the area holds exactly one entry per record (deleted ones
// included) with the key its function computes, in order.
inline void expect_indexes_consistent(WorkArea& a) {
  auto count = a.reccount();
  ASSERT_TRUE(count.ok());
  std::vector<Record> recs;
  for (std::uint32_t n = 1; n <= *count; ++n) {
    Record r = a.blank_record();
    ASSERT_TRUE(a.file().read(n, r).ok());
    recs.push_back(r);
  }
  for (int i = 1; i <= a.index_count(); ++i) {
    std::vector<std::pair<std::string, std::uint32_t>> want, got;
    for (const Record& r : recs) want.emplace_back(a.index_key(i, r), r.recno());
    bool desc = a.index(i).info().descending;
    std::sort(want.begin(), want.end(), [&](const auto& x, const auto& y) {
      if (x.first != y.first) return desc ? x.first > y.first : x.first < y.first;
      return x.second < y.second;
    });
    ASSERT_TRUE(a.index(i).refresh().ok());
    Status st = a.index(i).for_each([&](std::string_view k, std::uint32_t r) {
      got.emplace_back(std::string(k), r);
      return true;
    });
    ASSERT_TRUE(st.ok()) << st.error().message();
    EXPECT_EQ(got, want) << a.index(i).path();
    Status v = a.index(i).verify();
    EXPECT_TRUE(v.ok()) << v.error().message();
  }
}

// Records a failed status; the result lets loops stop on an error.
inline bool check(const Status& st) {
  EXPECT_TRUE(st.ok()) << (st.ok() ? std::string() : st.error().message());
  return st.ok();
}

#define ASSERT_OK(expr)                             \
  do {                                              \
    auto&& _st = (expr);                            \
    ASSERT_TRUE(_st.ok()) << _st.error().message(); \
  } while (0)
#define EXPECT_OK(expr)                             \
  do {                                              \
    auto&& _st = (expr);                            \
    EXPECT_TRUE(_st.ok()) << _st.error().message(); \
  } while (0)

}  // namespace velt::xbase::testing
