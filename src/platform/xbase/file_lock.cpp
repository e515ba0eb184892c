#include "platform/xbase/file_lock.h"
#include "platform/sys/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace velt::xbase {

FileHandle::~FileHandle() {
  reset();
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void FileHandle::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<std::size_t> FileHandle::read_at(void* buf, std::size_t n, off_t offset) const {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return make_error("", std::string("read failed: ") + std::strerror(errno));
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

Status FileHandle::write_at(const void* buf, std::size_t n, off_t offset) const {
  std::size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = sys::io_pwrite(fd_, p + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return make_error("", std::string("write failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(r);
  }
  return Status::Ok();
}

Result<off_t> FileHandle::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0)
    return make_error("", std::string("stat failed: ") + std::strerror(errno));
  return st.st_size;
}

Result<bool> try_lock_range(int fd, off_t start, off_t len, LockKind kind) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = kind == LockKind::kWrite ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    return make_error("", std::string("lock failed: ") + std::strerror(errno));
  }
}

Status unlock_range(int fd, off_t start, off_t len) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return Status::Ok();
    if (errno == EINTR) continue;
    return make_error("", std::string("unlock failed: ") + std::strerror(errno));
  }
}

Status lock_with_spin(int fd, off_t start, off_t len, LockKind kind, int timeout_ms,
                      const std::string& file) {
  if (sys::lock_wait_fails()) {
    return make_error(file, "table is being updated by another workstation for too long");
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto got = try_lock_range(fd, start, len, kind);
    if (!got) return make_error(file, got.error().reason);
    if (*got) return Status::Ok();
    if (std::chrono::steady_clock::now() >= deadline) {
      return make_error(file, "table is being updated by another workstation for too long");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace velt::xbase
