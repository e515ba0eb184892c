// Arbitrary bytes opened as an index file: opening, walking, seeking and
// changing it must end with a value or an error, never a crash or a hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/xbase/ntx.h"

namespace {

// One scratch file for the whole run, removed at exit.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ntx_fuzz_XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd >= 0) ::close(fd);
    path = tmpl;
  }
  ~ScratchFile() { ::unlink(path.c_str()); }
};

const std::string& scratch_path() {
  static const ScratchFile file;
  return file.path;
}

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velt::xbase::NtxIndex;
  const std::string& path = scratch_path();
  if (!write_file(path, data, size)) return 0;
  auto idx = NtxIndex::open(path);
  if (!idx.ok()) return 0;

  (void)idx->verify(true);
  std::string first;
  (void)idx->for_each([&](std::string_view key, std::uint32_t) {
    if (first.empty()) first = key;
    return true;
  });
  int steps = 0;
  for (bool ok = idx->go_top(); ok && steps < 5000; ok = idx->next()) ++steps;
  steps = 0;
  for (bool ok = idx->go_bottom(); ok && steps < 5000; ok = idx->prev()) ++steps;
  for (const std::string& probe : {std::string(), std::string("A"), std::string("\xFF"), first}) {
    (void)idx->seek(probe);
    (void)idx->next();
    (void)idx->seek_exact(probe, 1);
    (void)idx->prev();
  }

  // Changes on a damaged file must fail cleanly as well.
  const int key_len = idx->info().key_len;
  for (std::uint32_t i = 0; i < 40; ++i) {
    std::string key(std::size_t(key_len), char('A' + i % 26));
    (void)idx->insert(key, i + 1);
    if (i % 3 == 0) (void)idx->remove(key, i - 2);
  }
  (void)idx->remove(first, 1);
  (void)idx->flush();
  (void)idx->refresh();
  (void)idx->verify(false);
  return 0;
}
