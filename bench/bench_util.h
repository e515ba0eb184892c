#pragma once
// What the month benchmarks share: timing, stopping with the bench's name
// on a failure, and new tables of the program's layouts in the data
// directory, filled record by record.
#include <errno.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/names.h"
#include "platform/sys/result.h"
#include "platform/xbase/dbf.h"
#include "store/layouts.h"

namespace velt::bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Processor time of this process so far (user and system), in seconds: on
// a loaded machine it shows the program's own work beside the waits.
inline double cpu_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

inline void check(const Status& st) {
  if (!st.ok()) die(st.error().message());
}

// The file of a table by the program's name ("24\05\dowod").
inline std::string path_of(const std::string& program_name) {
  return sys::resolve(program_name + ".dbf").string();
}

// A new empty table of `table`'s layout (no marker files) under the
// program's name `file` ("24\05\dowod"), opened exclusively.
inline xbase::DbfFile create(const std::string& table, const std::string& file) {
  const store::MarkerTest none = [](std::string_view) { return false; };
  std::vector<xbase::FieldSpec> fields;
  for (const store::FieldSpec& f : store::layout(table, none).fields) {
    fields.push_back({f.name, f.type, f.len, f.dec});
  }
  const std::string path = path_of(file);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  check(xbase::DbfFile::create(path, fields));
  auto t = xbase::DbfFile::open(path, {.exclusive = true});
  if (!t) die(t.error().message());
  return std::move(*t);
}

inline void put(xbase::Record& r, const char* field, const std::string& v) {
  check(r.put_str(field, v));
}
inline void put(xbase::Record& r, const char* field, double v) {
  check(r.put_num(field, v));
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace velt::bench
