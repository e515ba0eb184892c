// Feeds arbitrary bytes to the zip reader as an archive file: open, list,
// test every member with and without a password, read members into memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/zip/zip.h"

namespace {

const std::string& scratch_path() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "zip_fuzz_XXXXXX").string();
    int fd = mkstemp(p.data());
    if (fd < 0) std::abort();
    close(fd);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velt::zip;
  const std::string& path = scratch_path();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  velt::Result<ZipReader> r = ZipReader::open(path);
  if (!r) return 0;
  (void)r->test_all();
  (void)r->test_all(std::string("pw"));
  size_t n = 0;
  for (const Member& m : r->members()) {
    if (++n > 16) break;
    (void)is_safe_member_name(m.name);
    (void)from_dos_time(m.modified);
    for (const auto& pw : {std::optional<std::string>{}, std::optional<std::string>{"pw"}}) {
      velt::Result<std::string> got = r->extract_to_memory(m, pw, 1 << 20);
      if (got && got->size() != m.uncompressed_size) std::abort();
    }
  }
  return 0;
}
