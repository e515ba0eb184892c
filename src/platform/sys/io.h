#pragma once
// The write, sync, rename and unlink calls of every layer that writes files, with a
// seam for tests: an armed fault makes the Nth such call fail with EIO, as a
// broken disk or a full share would, or the Nth wait for a lock time out, so
// the callers' error paths can be walked one failure point at a time.
//
// Calls are counted whether or not a fault is armed, so a test can first run
// a routine to learn how many writes, syncs and renames it makes, then run it
// again failing each of them in turn. The counters and the armed fault are
// process-wide and thread-safe.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace velt::sys {

// kLockWait: a wait for a lock another workstation may hold (the table
// engine's update lock, taken by every read and write of a shared open).
enum class IoOp { kWrite, kSync, kRename, kRemove, kLockWait };

// pwrite/write/fsync/fdatasync/rename/unlink with the same results and errno
// as the system calls, except when an armed fault hits them.
ssize_t io_pwrite(int fd, const void* buf, std::size_t n, off_t offset);
ssize_t io_write(int fd, const void* buf, std::size_t n);
int io_fsync(int fd);
int io_fdatasync(int fd);
// syncfs: the whole filesystem holding fd (counted as a sync).
int io_syncfs(int fd);
int io_rename(const char* from, const char* to);
int io_unlink(const char* path);
// Counts a wait for a lock; true when an armed fault makes it time out, as a
// lock held too long by another workstation would (the caller reports it).
bool lock_wait_fails();

namespace faults {

// From now on the `nth` call of `op` (1: the next one) fails with EIO; with
// `sticky` that call and every later one of `op` fail. Resets the counters.
void arm(IoOp op, std::uint64_t nth, bool sticky = false);
// From now on the calls `first` to `first + n - 1` of `op` fail, the later
// ones succeed again (a lock held elsewhere for a while). Resets the counters.
void arm_run(IoOp op, std::uint64_t first, std::uint64_t n);
// No fault armed; counters reset.
void disarm();
// Calls of `op` since the last arm() or disarm().
std::uint64_t count(IoOp op);
// Calls that were made to fail since the last arm() or disarm().
std::uint64_t failed();

// Disarms on scope exit, so a failing test leaves no fault behind.
class Scope {
 public:
  Scope() = default;
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { disarm(); }
};

}  // namespace faults

}  // namespace velt::sys
