// Opens arbitrary bytes as a table and reads every record and field, in
// natural order and backwards: must refuse or read, never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/xbase/workarea.h"

using namespace velt::xbase;
using velt::Status;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dbf_fuzz_XXXXXX.dbf").string();
    int fd = ::mkstemps(tmpl.data(), 4);
    if (fd >= 0) ::close(fd);
    return tmpl;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  auto area = WorkArea::open(path, "f", {.read_only = true});
  if (!area.ok()) return 0;
  WorkArea& a = **area;
  const Structure& s = a.structure();
  ShowDeleted all;
  int steps = 0;
  for (Status st = a.go_top(); st.ok() && !a.eof() && steps < 4096; st = a.skip(1), ++steps) {
    const Record& r = a.record();
    for (int i = 0; i < s.count(); ++i) {
      (void)r.str_at(i);
      (void)r.num_at(i);
      (void)r.day_at(i);
      (void)r.logical_at(i);
    }
  }
  for (Status st = a.go_bottom(); st.ok() && !a.bof() && !a.eof() && steps < 8192;
       st = a.skip(-1), ++steps) {
  }
  return 0;
}
