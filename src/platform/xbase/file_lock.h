#pragma once
// File descriptors and open-file-description locks for shared tables.
//
// Lock regions lie beyond any real data, in the classic xBase layout:
//   record n            byte kLockBase + n
//   whole-table lock    [kLockBase, 2 * kLockBase)
//   open marker         byte kOpenMarker: read-locked by every shared open,
//                       write-locked by an exclusive one
//   update lock         byte kUpdateLock: write-locked while the header, a
//                       record and the indexes are being changed; read-locked
//                       while a record or index pages are being read
// Locks are OFD locks (F_OFD_SETLK): they belong to one open(), survive the
// closing of other descriptors of the same file, and two opens within one
// process conflict like two workstations. Every attempt is a single
// non-blocking try; waiting policies belong to the caller.
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/sys/result.h"

namespace velt::xbase {

inline constexpr off_t kLockBase = 1'000'000'000;
inline constexpr off_t kOpenMarker = 2 * kLockBase;
inline constexpr off_t kUpdateLock = 2 * kLockBase + 1;

// Owns one file descriptor.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

  // Full reads/writes at an offset (EINTR and short transfers handled).
  // read_at returns the number of bytes read (less than n only at end of file).
  Result<std::size_t> read_at(void* buf, std::size_t n, off_t offset) const;
  Status write_at(const void* buf, std::size_t n, off_t offset) const;
  Result<off_t> size() const;

 private:
  int fd_ = -1;
};

enum class LockKind { kRead, kWrite };

// One attempt: true when granted, false when another open holds a conflicting
// lock, an Error for anything else.
Result<bool> try_lock_range(int fd, off_t start, off_t len, LockKind kind);
Status unlock_range(int fd, off_t start, off_t len);

// Takes a lock with short retries (about every millisecond) for at most
// timeout_ms; an Error when it is still held elsewhere after that.
Status lock_with_spin(int fd, off_t start, off_t len, LockKind kind, int timeout_ms,
                      const std::string& file);

}  // namespace velt::xbase
