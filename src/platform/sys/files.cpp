/*
 * Wraps POSIX file, directory and lock calls so that each failure comes back as an Error built
 * from the path and the strerror text, never as an exception. Most writes, syncs, renames and
 * unlinks go through the counted io_ wrappers, so tests can fail them one at a time. Opens, stats
 * and closes call the system directly. write_file_atomic and sync_filesystems work as a pair: with
 * durable false, many files can be written and renamed, and then each filesystem is committed
 * once. FileLock owns one descriptor, and its open-file-description lock lasts until that
 * descriptor is closed.
 */
#include "platform/sys/files.h"
#include "platform/sys/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace velt::sys {
namespace {

// Must be called right after the failing call, before anything else can overwrite errno.
Error errno_error(const fs::path& path) {
  return make_error(path.string(), std::strerror(errno));
}

// Folds only A-Z, so bytes of other code pages compare exactly as they are.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Loops because write may accept only part of the buffer. Returns false with errno set on the
// first failure other than EINTR. Each chunk counts as one kWrite call in the fault seam.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = io_write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Example with mask "a*c" and name "abbc": a matches a and the star is recorded with mark 1. c
// then fails against each b, so n restarts one past mark each time. Finally c matches and the mask
// is used up, giving true.
bool match_from(std::string_view mask, std::string_view name) {
  // Iterative wildcard match with backtracking to the last "*".
  std::size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // '?' takes any single character; a literal character is compared after case folding.
    if (m < mask.size() && (mask[m] == '?' || ascii_lower(mask[m]) == ascii_lower(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Stars left at the end of the mask match an empty rest, so "abc*" matches "abc".
  return m == mask.size();
}

}  // namespace

// Reads to end of file in 64 KiB chunks and retries reads interrupted by a signal. An empty file
// gives an empty string.
Result<std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_error(path);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error is built before close, so close cannot change the errno it reports.
      Error e = errno_error(path);
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Status write_file_atomic(const fs::path& path, std::string_view data, bool durable) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary sits in the target's own directory, so the final rename stays within one
  // filesystem. mkstemp replaces the XXXXXX with a unique suffix.
  std::string tmp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return errno_error(path);
  bool ok = write_all(fd, data) && (!durable || io_fsync(fd) == 0);
  // errno is saved here because fchmod and close below may overwrite it.
  int saved = errno;
  // mkstemp creates 0600; give the file the usual rights of a data file.
  ::fchmod(fd, 0664);
  // A close failure counts only when everything before it succeeded, so the first error is the one
  // reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok || io_rename(tmp.c_str(), path.c_str()) != 0) {
    // When the writes succeeded, the rename is what failed and its errno is reported. In either
    // case the temporary is unlinked.
    if (ok) saved = errno;
    ::unlink(tmp.c_str());
    return make_error(path.string(), std::strerror(saved));
  }
  // Without durable, neither the file nor the rename is synced; sync_filesystems is expected to
  // follow.
  if (!durable) return Status::Ok();
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure to open or sync the directory is ignored, because the file itself is already in
  // place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Status::Ok();
}

Status sync_filesystems(const std::vector<fs::path>& paths) {
  // Devices already committed, so several paths on one filesystem cost a single syncfs.
  std::vector<dev_t> done;
  for (const fs::path& path : paths) {
    struct stat st {};
    // A stat failure returns at once, leaving any later filesystems unsynced.
    if (::stat(path.c_str(), &st) != 0) return errno_error(path);
    // Example: /data/a.dbf and /data/b.dbf on the same device give one syncfs; a path on another
    // mount adds a second.
    if (std::find(done.begin(), done.end(), st.st_dev) != done.end()) continue;
    done.push_back(st.st_dev);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_error(path);
    const int rc = io_syncfs(fd);
    // errno is saved before close, which could overwrite it.
    const int saved = errno;
    ::close(fd);
    if (rc != 0) {
      return make_error(path.string(), std::string("sync failed: ") + std::strerror(saved));
    }
  }
  return Status::Ok();
}

bool local_filesystems(const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths) {
    struct statfs st {};
    // A path that cannot be examined counts as not local.
    if (::statfs(path.c_str(), &st) != 0) return false;
    // Network filesystems: NFS, SMB, CIFS, SMB2, AFS, Coda, 9P, FUSE.
    switch (static_cast<unsigned long>(st.f_type)) {
      case 0x6969UL:
      case 0x517BUL:
      case 0xFF534D42UL:
      case 0xFE534D42UL:
      case 0x5346414FUL:
      case 0x73757245UL:
      case 0x01021997UL:
      case 0x65735546UL:
        return false;
      default:
        break;
    }
  }
  return true;
}

Status append_file(const fs::path& path, std::string_view data) {
  // 0664 is reduced by the process umask. O_APPEND puts every chunk at the current end of the
  // file.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0) return errno_error(path);
  bool ok = write_all(fd, data);
  int saved = errno;
  // As in write_file_atomic, a close failure is reported only when the writes succeeded.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) return make_error(path.string(), std::strerror(saved));
  return Status::Ok();
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  // Follows symlinks; any error, including a missing path, gives false.
  return fs::is_regular_file(path, ec);
}

bool dir_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Status remove_file(const fs::path& path) {
  // ENOENT counts as success, so removing the same file twice is not an error.
  if (io_unlink(path.c_str()) != 0 && errno != ENOENT) return errno_error(path);
  return Status::Ok();
}

Status rename_file(const fs::path& from, const fs::path& to) {
  // On failure the error names only the source path.
  if (io_rename(from.c_str(), to.c_str()) != 0) return errno_error(from);
  return Status::Ok();
}

Status make_dirs(const fs::path& dir) {
  std::error_code ec;
  // An existing directory is not an error; only ec decides the result.
  fs::create_directories(dir, ec);
  if (ec) return make_error(dir.string(), ec.message());
  return Status::Ok();
}

bool mask_matches(std::string_view mask, std::string_view name) {
  // These two masks match every name outright, because the general matcher would demand a literal
  // dot for "*.*" and reject "README".
  if (mask == "*.*" || mask == "*") return true;
  return match_from(mask, name);
}

Result<std::vector<DirEntry>> list_dir(const fs::path& dir, std::string_view mask) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return make_error(dir.string(), ec.message());
  std::vector<DirEntry> out;
  // increment(ec) reports errors through ec instead of throwing.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return make_error(dir.string(), ec.message());
    std::string name = it->path().filename().string();
    if (!mask_matches(mask, name)) continue;
    DirEntry e;
    e.name = std::move(name);
    struct stat st {};
    // stat follows symlinks. If it fails, the entry is still listed with is_dir false, size 0 and
    // modified 0.
    if (::stat(it->path().c_str(), &st) == 0) {
      e.is_dir = S_ISDIR(st.st_mode);
      e.size = e.is_dir ? 0 : static_cast<std::uintmax_t>(st.st_size);
      e.modified = st.st_mtime;
    }
    out.push_back(std::move(e));
  }
  // Byte-wise order, so upper case sorts before lower case: "B.DBF" comes before "a.dbf".
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Result<FileInfo> file_info(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno_error(path);
  return FileInfo{static_cast<std::uintmax_t>(st.st_size), st.st_mtime};
}

Result<FileLock> FileLock::acquire(const fs::path& lock_file, int wait_ms) {
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0) return errno_error(lock_file);
  // With wait_ms 0 there is exactly one attempt. With 120 the attempts fall at roughly 0, 50, 100
  // and 150 ms before giving up.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    struct flock fl {};
    // A zeroed l_start and l_len cover the whole file, however long it grows.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return FileLock(fd);
    // Any other error ends the wait and is reported with its own strerror text.
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      // A timeout is turned into EAGAIN so the message below says the lock is held elsewhere.
      errno = EAGAIN;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Error e = make_error(lock_file.string(),
                       errno == EAGAIN ? "locked by another workstation" : std::strerror(errno));
  ::close(fd);
  return e;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // The self check keeps a self-move from closing the descriptor it keeps.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description releases the lock
}

}  // namespace velt::sys
