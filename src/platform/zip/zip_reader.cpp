// Reading zip archives: the central directory is parsed and checked on open;
// member data is streamed through decryption and inflation on demand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/sys/io.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"

namespace velt::zip {

using namespace format;

namespace {

constexpr size_t kChunk = 64 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads exactly n bytes at off; false on a short read or an I/O error.
bool read_at(int fd, void* buf, size_t n, uint64_t off) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    off += uint64_t(r);
  }
  return true;
}

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// Inflates (or passes through) a member's data, decrypting on the way.
class MemberStream {
 public:
  MemberStream(const Member& m, std::optional<Cipher> cipher) : m_(m), cipher_(std::move(cipher)) {}
  ~MemberStream() {
    if (inflating_) inflateEnd(&z_);
  }

  Status begin(const std::string& archive) {
    archive_ = &archive;
    if (m_.method == Method::kDeflated) {
      std::memset(&z_, 0, sizeof z_);
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return fail("cannot start inflating");
      inflating_ = true;
    }
    return {};
  }

  // Feeds the next piece of stored data; `last` marks the final piece.
  Status feed(unsigned char* data, size_t n, bool last, const ZipReader::Sink& sink) {
    if (cipher_) cipher_->decrypt(data, n);
    if (m_.method == Method::kStored) {
      if (Status s = emit(reinterpret_cast<char*>(data), n, sink); !s) return s;
      return {};
    }
    if (ended_) {
      if (n > 0) return damaged("data continues after the end of the compressed stream");
      return {};
    }
    z_.next_in = data;
    z_.avail_in = static_cast<uInt>(n);
    unsigned char out[kChunk];
    while (true) {
      z_.next_out = out;
      z_.avail_out = sizeof out;
      int rc = inflate(&z_, Z_NO_FLUSH);
      size_t have = sizeof out - z_.avail_out;
      if (have > 0) {
        if (Status s = emit(reinterpret_cast<char*>(out), have, sink); !s) return s;
      }
      if (rc == Z_STREAM_END) {
        ended_ = true;
        if (z_.avail_in > 0)
          return damaged("data continues after the end of the compressed stream");
        break;
      }
      if (rc == Z_BUF_ERROR || (rc == Z_OK && z_.avail_in == 0 && z_.avail_out > 0)) break;
      if (rc != Z_OK) return damaged("compressed data is damaged");
    }
    if (last && !ended_) return damaged("compressed data is truncated");
    return {};
  }

  Status finish() {
    if (produced_ != m_.uncompressed_size) {
      return damaged("size differs from the central directory (declared " +
                     std::to_string(m_.uncompressed_size) + ", found " + std::to_string(produced_) +
                     ")");
    }
    if (crc_ != m_.crc32) return damaged("CRC error");
    return {};
  }

 private:
  Status emit(const char* p, size_t n, const ZipReader::Sink& sink) {
    if (n > m_.uncompressed_size - produced_) {
      return damaged("data longer than its declared size of " +
                     std::to_string(m_.uncompressed_size) + " bytes");
    }
    produced_ += n;
    crc_ = uint32_t(crc32_z(crc_, reinterpret_cast<const Bytef*>(p), n));
    return sink ? sink(p, n) : Status{};
  }
  Error fail(const std::string& what) const {
    return make_error(*archive_, "member " + quoted(m_.name) + ": " + what);
  }
  // With a password that passed the one-byte check, damaged data most often
  // means the password was wrong after all.
  Error damaged(const std::string& what) const {
    if (cipher_) {
      return make_error(*archive_, std::string(kWrongPasswordOrDamaged) + " (member " +
                                       quoted(m_.name) + ": " + what + ")");
    }
    return fail(what);
  }

  const Member& m_;
  std::optional<Cipher> cipher_;
  const std::string* archive_ = nullptr;
  z_stream z_{};
  bool inflating_ = false;
  bool ended_ = false;
  uint64_t produced_ = 0;
  uint32_t crc_ = 0;
};

}  // namespace

struct ZipReader::Impl {
  std::string path;
  Fd fd;
  uint64_t size = 0;
  uint64_t cd_offset = 0;
  std::vector<Member> members;
  std::string comment;

  Error error(const std::string& reason) const { return make_error(path, reason); }
  Status parse();
  Status parse_central(const unsigned char* cd, uint64_t cd_size, uint32_t count);
};

Status ZipReader::Impl::parse() {
  if (size < kEndSize) return error("not a zip archive (file too short)");
  if (size > kMax32) return error("archives over 4 GiB are not supported");
  // The end record sits at the very end, followed only by its comment: scan
  // back for its signature, preferring one whose comment ends the file.
  size_t tail_len = size_t(std::min<uint64_t>(size, kEndSize + kMaxComment));
  std::string tail(tail_len, '\0');
  if (!read_at(fd.get(), tail.data(), tail_len, size - tail_len))
    return error("cannot read the end record");
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  std::optional<size_t> exact, loose;
  for (size_t i = tail_len - kEndSize + 1; i-- > 0;) {
    if (get32(t + i) != kEndSig) continue;
    size_t end = i + kEndSize + get16(t + i + 20);
    if (end == tail_len) {
      exact = i;
      break;
    }
    if (end < tail_len && !loose) loose = i;
  }
  if (!exact && !loose) return error("not a zip archive (no end of central directory record)");
  size_t at = exact ? *exact : *loose;
  const unsigned char* e = t + at;
  uint64_t end_pos = size - tail_len + at;
  uint16_t disk = get16(e + 4), cd_disk = get16(e + 6), on_disk = get16(e + 8),
           count = get16(e + 10);
  uint32_t cd_size = get32(e + 12);
  cd_offset = get32(e + 16);
  comment.assign(reinterpret_cast<const char*>(e + kEndSize), get16(e + 20));
  if (count == 0xFFFF || cd_size == kMax32 || cd_offset == kMax32) {
    return error("zip64 archives are not supported");
  }
  if (disk != 0 || cd_disk != 0 || on_disk != count) {
    return error("archives split over several disks are not supported");
  }
  if (cd_offset + cd_size > end_pos) return error("central directory lies outside the file");
  std::string cd(cd_size, '\0');
  if (!read_at(fd.get(), cd.data(), cd_size, cd_offset))
    return error("cannot read the central directory");
  return parse_central(reinterpret_cast<const unsigned char*>(cd.data()), cd_size, count);
}

Status ZipReader::Impl::parse_central(const unsigned char* cd, uint64_t cd_size, uint32_t count) {
  uint64_t pos = 0;
  members.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string which = "central directory entry " + std::to_string(i + 1);
    if (pos + kCentralSize > cd_size || get32(cd + pos) != kCentralSig) {
      return error(which + " is missing or damaged");
    }
    const unsigned char* h = cd + pos;
    size_t name_len = get16(h + 28), extra_len = get16(h + 30), comment_len = get16(h + 32);
    if (pos + kCentralSize + name_len + extra_len + comment_len > cd_size) {
      return error(which + " runs past the central directory");
    }
    Member m;
    m.version_made_by = get16(h + 4);
    m.flags = get16(h + 8);
    m.method_code = get16(h + 10);
    m.method = m.method_code == 8 ? Method::kDeflated : Method::kStored;
    m.modified = DosTime{get16(h + 12), get16(h + 14)};
    m.crc32 = get32(h + 16);
    m.compressed_size = get32(h + 20);
    m.uncompressed_size = get32(h + 24);
    m.external_attributes = get32(h + 38);
    m.local_header_offset = get32(h + 42);
    m.name.assign(reinterpret_cast<const char*>(h + kCentralSize), name_len);
    // 64-bit values stand in for 32-bit fields that hold 0xFFFFFFFF.
    const unsigned char* x = h + kCentralSize + name_len;
    for (size_t k = 0; k + 4 <= extra_len;) {
      uint16_t id = get16(x + k), len = get16(x + k + 2);
      if (k + 4 + len > extra_len) break;
      if (id == kZip64ExtraId) {
        const unsigned char* v = x + k + 4;
        size_t left = len;
        for (uint64_t* field : {&m.uncompressed_size, &m.compressed_size, &m.local_header_offset}) {
          if (*field != kMax32) continue;
          if (left < 8) return error(which + " has a damaged 64-bit size field");
          *field = get64(v);
          v += 8;
          left -= 8;
        }
      }
      k += 4 + len;
    }
    if (m.uncompressed_size > kMax32 || m.compressed_size > kMax32) {
      return error("member " + quoted(m.name) + " is over 4 GiB, which is not supported");
    }
    if (m.local_header_offset + kLocalSize + m.compressed_size > cd_offset) {
      return error("member " + quoted(m.name) + " lies outside the archive data");
    }
    members.push_back(std::move(m));
    pos += kCentralSize + name_len + extra_len + comment_len;
  }
  return {};
}

ZipReader::ZipReader() : impl_(std::make_unique<Impl>()) {}
ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

Result<ZipReader> ZipReader::open(const std::string& path) {
  ZipReader r;
  r.impl_->path = path;
  r.impl_->fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (r.impl_->fd.get() < 0) return make_error(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(r.impl_->fd.get(), &st) != 0) return make_error(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return make_error(path, "not a regular file");
  r.impl_->size = uint64_t(st.st_size);
  if (Status s = r.impl_->parse(); !s) return s.error();
  return r;
}

const std::string& ZipReader::path() const {
  return impl_->path;
}
const std::vector<Member>& ZipReader::members() const {
  return impl_->members;
}
const std::string& ZipReader::comment() const {
  return impl_->comment;
}
uint64_t ZipReader::central_directory_offset() const {
  return impl_->cd_offset;
}

Status ZipReader::extract(const Member& m, const Sink& sink,
                          const std::optional<std::string>& password) const {
  const Impl& d = *impl_;
  auto fail = [&](const std::string& what) {
    return make_error(d.path, "member " + quoted(m.name) + ": " + what);
  };
  if (m.flags & (kFlagStrongEncryption | kFlagMaskedHeaders)) {
    return fail("strong encryption is not supported");
  }
  if (m.method_code != 0 && m.method_code != 8) {
    return fail("compression method " + std::to_string(m.method_code) + " is not supported");
  }
  unsigned char lh[kLocalSize];
  if (m.local_header_offset + kLocalSize > d.cd_offset ||
      !read_at(d.fd.get(), lh, kLocalSize, m.local_header_offset) || get32(lh) != kLocalSig) {
    return fail("local header is missing or damaged");
  }
  uint16_t name_len = get16(lh + 26), extra_len = get16(lh + 28);
  uint64_t data_start = m.local_header_offset + kLocalSize + name_len + extra_len;
  uint64_t data_end = data_start + m.compressed_size;
  if (data_end > d.cd_offset) return fail("data runs past the end of the archive data");
  std::string local_name(name_len, '\0');
  if (!read_at(d.fd.get(), local_name.data(), name_len, m.local_header_offset + kLocalSize) ||
      local_name != m.name) {
    return fail("local header names a different member");
  }

  uint64_t left = m.compressed_size;
  uint64_t pos = data_start;
  std::optional<Cipher> cipher;
  if (m.encrypted()) {
    if (!password)
      return make_error(d.path, std::string(kPasswordRequired) + " (" + quoted(m.name) + ")");
    if (left < kEncryptionHeaderSize) return fail("encrypted data too short");
    unsigned char header[kEncryptionHeaderSize];
    if (!read_at(d.fd.get(), header, sizeof header, pos)) return fail("cannot read data");
    cipher.emplace(*password);
    cipher->decrypt(header, sizeof header);
    // The last header byte repeats the CRC's high byte, or the time's high
    // byte when the CRC was not known before the data was written.
    unsigned char check = m.has_data_descriptor() ? static_cast<unsigned char>(get16(lh + 10) >> 8)
                                                  : static_cast<unsigned char>(m.crc32 >> 24);
    if (header[kEncryptionHeaderSize - 1] != check) {
      return make_error(d.path, std::string(kWrongPassword) + " (" + quoted(m.name) + ")");
    }
    left -= kEncryptionHeaderSize;
    pos += kEncryptionHeaderSize;
  }
  if (m.method == Method::kStored && left != m.uncompressed_size) {
    return fail("stored size differs from its uncompressed size");
  }

  MemberStream stream(m, std::move(cipher));
  if (Status s = stream.begin(d.path); !s) return s;
  std::string buf(size_t(std::min<uint64_t>(left, kChunk)), '\0');
  auto* p = reinterpret_cast<unsigned char*>(buf.data());
  do {
    size_t n = size_t(std::min<uint64_t>(left, kChunk));
    if (!read_at(d.fd.get(), p, n, pos)) return fail("cannot read data");
    left -= n;
    pos += n;
    if (Status s = stream.feed(p, n, left == 0, sink); !s) return s;
  } while (left > 0);
  if (Status s = stream.finish(); !s) return s;

  if (m.has_data_descriptor()) {
    // [signature] crc, compressed size, uncompressed size: 4-byte sizes, or
    // 8-byte sizes in archives written with 64-bit fields.
    unsigned char dd[24] = {};
    size_t avail = size_t(std::min<uint64_t>(sizeof dd, d.size - data_end));
    if (!read_at(d.fd.get(), dd, avail, data_end)) return fail("cannot read the data descriptor");
    auto matches = [&](size_t at, bool wide) {
      size_t need = at + (wide ? 20 : 12);
      if (need > avail || get32(dd + at) != m.crc32) return false;
      uint64_t cs = wide ? get64(dd + at + 4) : get32(dd + at + 4);
      uint64_t us = wide ? get64(dd + at + 12) : get32(dd + at + 8);
      return cs == m.compressed_size && us == m.uncompressed_size;
    };
    bool sig = avail >= 4 && get32(dd) == kDescriptorSig;
    if (!(matches(0, false) || matches(0, true) ||
          (sig && (matches(4, false) || matches(4, true))))) {
      return fail("data descriptor disagrees with the central directory");
    }
  }
  return {};
}

Result<std::string> ZipReader::extract_to_memory(const Member& m,
                                                 const std::optional<std::string>& password,
                                                 uint64_t max_size) const {
  if (m.uncompressed_size > max_size) {
    return make_error(impl_->path,
                      "member " + quoted(m.name) + " is too large to read into memory");
  }
  std::string out;
  out.reserve(size_t(m.uncompressed_size));
  Status s = extract(
      m,
      [&](const char* p, size_t n) {
        out.append(p, n);
        return Status{};
      },
      password);
  if (!s) return s.error();
  return out;
}

Status ZipReader::test_all(const std::optional<std::string>& password) const {
  for (const Member& m : impl_->members) {
    if (Status s = extract(m, Sink{}, password); !s) return s;
  }
  return {};
}

namespace {

Status write_all(int fd, const char* p, size_t n, const std::string& path) {
  while (n > 0) {
    ssize_t w = sys::io_write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return make_error(path, std::string("write failed: ") + std::strerror(errno));
    p += w;
    n -= size_t(w);
  }
  return {};
}

// A temporary file beside `dest` that becomes `dest` on commit().
struct Staged {
  std::string temp;
  std::string dest;
};

Status stage_member(const ZipReader& zr, const Member& m, const std::string& dest,
                    const std::optional<std::string>& password, Staged& out) {
  std::string temp = dest + ".zip-XXXXXX";
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return make_error(dest, std::string("cannot create: ") + std::strerror(errno));
  Status s = zr.extract(
      m, [&](const char* p, size_t n) { return write_all(fd.get(), p, n, dest); }, password);
  if (s) {
    ::fchmod(fd.get(), 0644);
    std::time_t t = from_dos_time(m.modified);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ::futimens(fd.get(), times);
    // On disk before it is renamed over the old file, so that a crash leaves
    // the old file or the whole new one.
    if (sys::io_fsync(fd.get()) != 0) {
      s = make_error(dest, std::string("sync failed: ") + std::strerror(errno));
    } else if (::close(fd.release()) != 0) {
      s = make_error(dest, std::string("write failed: ") + std::strerror(errno));
    }
  }
  if (!s) {
    ::unlink(temp.c_str());
    return s;
  }
  out = Staged{temp, dest};
  return {};
}

}  // namespace

Status ZipReader::extract_to_file(const Member& m, const std::string& dest_path,
                                  const std::optional<std::string>& password) const {
  if (!is_safe_member_name(m.name)) {
    return make_error(impl_->path, "unsafe member name " + quoted(m.name) + " refused");
  }
  if (m.is_directory()) {
    if (::mkdir(dest_path.c_str(), 0755) != 0 && errno != EEXIST) {
      return make_error(dest_path, std::string("cannot create directory: ") + std::strerror(errno));
    }
    return {};
  }
  Staged st;
  if (Status s = stage_member(*this, m, dest_path, password, st); !s) return s;
  if (sys::io_rename(st.temp.c_str(), st.dest.c_str()) != 0) {
    Error e = make_error(dest_path, std::string("cannot replace: ") + std::strerror(errno));
    ::unlink(st.temp.c_str());
    return e;
  }
  return {};
}

Status ZipReader::extract_all(
    const std::string& dest_dir, const std::optional<std::string>& password,
    const std::function<std::string(const std::string&)>& map_name) const {
  std::vector<std::string> names;
  names.reserve(impl_->members.size());
  for (const Member& m : impl_->members) {
    std::string name = map_name ? map_name(m.name) : m.name;
    if (!is_safe_member_name(m.name) || !is_safe_member_name(name) ||
        name.back() != m.name.back()) {
      return make_error(impl_->path, "unsafe member name " + quoted(m.name) + " refused");
    }
    names.push_back(std::move(name));
  }
  struct stat st {};
  if (::stat(dest_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return make_error(dest_dir, "destination directory does not exist");
  }

  std::vector<std::string> made_dirs;
  std::vector<Staged> staged;
  auto roll_back = [&](Status s) {
    for (const Staged& f : staged) ::unlink(f.temp.c_str());
    for (auto it = made_dirs.rbegin(); it != made_dirs.rend(); ++it) ::rmdir(it->c_str());
    return s;
  };
  // Creates the directories of a relative path (up to its last '/').
  auto make_dirs = [&](const std::string& rel) -> Status {
    for (size_t slash = rel.find('/'); slash != std::string::npos;
         slash = rel.find('/', slash + 1)) {
      std::string dir = dest_dir + "/" + rel.substr(0, slash);
      if (::mkdir(dir.c_str(), 0755) == 0) {
        made_dirs.push_back(dir);
      } else if (errno != EEXIST || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return make_error(dir, "cannot create directory");
      }
    }
    return {};
  };
  for (size_t i = 0; i < names.size(); ++i) {
    const Member& m = impl_->members[i];
    if (Status s = make_dirs(names[i]); !s) return roll_back(s);
    if (m.is_directory()) continue;
    Staged f;
    if (Status s = stage_member(*this, m, dest_dir + "/" + names[i], password, f); !s) {
      return roll_back(s);
    }
    staged.push_back(std::move(f));
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    if (sys::io_rename(staged[i].temp.c_str(), staged[i].dest.c_str()) != 0) {
      Error e = make_error(staged[i].dest, std::string("cannot replace: ") + std::strerror(errno));
      for (size_t j = i; j < staged.size(); ++j) ::unlink(staged[j].temp.c_str());
      return e;
    }
  }
  return {};
}

}  // namespace velt::zip
