#pragma once
// Whole-file and directory operations. Failures come back as values naming
// the file and the reason; nothing here throws.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::sys {

namespace fs = std::filesystem;

Result<std::string> read_file(const fs::path& path);

// Writes `data` to a temporary name in the same directory, flushes it to disk
// and renames it over `path`, so readers see the old or the new file, never a
// part of one. With `durable` false the file and its rename are not synced:
// the caller makes them durable with sync_filesystem.
Status write_file_atomic(const fs::path& path, std::string_view data, bool durable = true);

// Takes everything written and renamed so far on the filesystems holding
// `paths` through to the disk, one commit (syncfs) per filesystem, reporting
// a write-back error as fsync does.
Status sync_filesystems(const std::vector<fs::path>& paths);
// Whether every one of `paths` lies on a disk of this machine, not on a
// network share (where sync_filesystems is not relied on to commit a file).
bool local_filesystems(const std::vector<fs::path>& paths);

// Appends bytes at the end (O_APPEND), creating the file when missing.
Status append_file(const fs::path& path, std::string_view data);

bool file_exists(const fs::path& path);
bool dir_exists(const fs::path& path);
// Removing a file that is not there is not an error.
Status remove_file(const fs::path& path);
Status rename_file(const fs::path& from, const fs::path& to);
Status make_dirs(const fs::path& dir);

// DOS wildcard match: "*" any run, "?" one character, case ignored for ASCII
// letters; "*.*" matches every name, with or without a dot.
bool mask_matches(std::string_view mask, std::string_view name);

struct DirEntry {
  std::string name;  // file name only
  bool is_dir = false;
  std::uintmax_t size = 0;
  std::time_t modified = 0;
};
// Entries of `dir` matching `mask`, sorted by name.
Result<std::vector<DirEntry>> list_dir(const fs::path& dir, std::string_view mask = "*");

struct FileInfo {
  std::uintmax_t size = 0;
  std::time_t modified = 0;  // seconds since the epoch
};
Result<FileInfo> file_info(const fs::path& path);

// An exclusive advisory lock on a small lock file, held while the object
// lives (open-file-description lock). Acquisition retries every 50 ms for at
// most `wait_ms`; it never blocks indefinitely.
class FileLock {
 public:
  static Result<FileLock> acquire(const fs::path& lock_file, int wait_ms);
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace velt::sys
