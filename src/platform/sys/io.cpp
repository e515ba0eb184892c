/*
 * Keeps a call counter for each operation, plus an armed failure window from nth to last, in
 * process-wide atomics. Each io_ wrapper first calls hit, which counts the call and, inside the
 * window, fails it with EIO without reaching the system. Related calls share one counter: pwrite
 * and write count as kWrite, while fsync, fdatasync and syncfs count as kSync. arm and arm_run
 * always disarm first, so counting restarts from zero before a new window is set.
 */
#include "platform/sys/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace velt::sys {

namespace {

constexpr int kOps = 5;

// Indexed by the IoOp value; kOps matches the five enumerators.
std::atomic<std::uint64_t> g_count[kOps];
std::atomic<std::uint64_t> g_nth[kOps];   // first call to fail; 0: not armed
std::atomic<std::uint64_t> g_last[kOps];  // last call to fail
std::atomic<std::uint64_t> g_failed{0};

// Counts the call; true when it is to fail (errno is then EIO).
bool hit(IoOp op) {
  const int i = static_cast<int>(op);
  const std::uint64_t n = g_count[i].fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t nth = g_nth[i].load(std::memory_order_relaxed);
  // Example: arm_run(kWrite, 3, 2) sets nth to 3 and last to 4. Write calls 1 and 2 pass, 3 and 4
  // fail, and 5 passes again.
  if (nth == 0 || n < nth || n > g_last[i].load(std::memory_order_relaxed)) return false;
  g_failed.fetch_add(1, std::memory_order_relaxed);
  errno = EIO;
  return true;
}

// Leaves any armed window in place; only the counters restart.
void reset_counts() {
  for (auto& c : g_count) c.store(0);
  g_failed.store(0);
}

}  // namespace

ssize_t io_pwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  if (hit(IoOp::kWrite)) return -1;
  return ::pwrite(fd, buf, n, offset);
}

ssize_t io_write(int fd, const void* buf, std::size_t n) {
  if (hit(IoOp::kWrite)) return -1;
  return ::write(fd, buf, n);
}

int io_fsync(int fd) {
  if (hit(IoOp::kSync)) return -1;
  return ::fsync(fd);
}

int io_fdatasync(int fd) {
  if (hit(IoOp::kSync)) return -1;
  return ::fdatasync(fd);
}

int io_syncfs(int fd) {
  if (hit(IoOp::kSync)) return -1;
  return ::syncfs(fd);
}

int io_rename(const char* from, const char* to) {
  if (hit(IoOp::kRename)) return -1;
  return ::rename(from, to);
}

int io_unlink(const char* path) {
  if (hit(IoOp::kRemove)) return -1;
  return ::unlink(path);
}

bool lock_wait_fails() {
  return hit(IoOp::kLockWait);
}

namespace faults {

void arm(IoOp op, std::uint64_t nth, bool sticky) {
  arm_run(op, nth, sticky ? UINT64_MAX : 1);
}

void arm_run(IoOp op, std::uint64_t first, std::uint64_t n) {
  // Clears any previous window and the counters, so a zero first or n leaves nothing armed.
  disarm();
  if (first == 0 || n == 0) return;
  const int i = static_cast<int>(op);
  // Clamps the end so a sticky run (n = UINT64_MAX) stops at UINT64_MAX instead of wrapping. A
  // non-sticky arm gives last equal to first.
  g_last[i].store(n > UINT64_MAX - first ? UINT64_MAX : first + n - 1);
  g_nth[i].store(first);
}

void disarm() {
  for (auto& n : g_nth) n.store(0);
  for (auto& l : g_last) l.store(0);
  reset_counts();
}

std::uint64_t count(IoOp op) {
  return g_count[static_cast<int>(op)].load();
}

std::uint64_t failed() {
  return g_failed.load();
}

}  // namespace faults

}  // namespace velt::sys
