// Writing zip archives. Each member's local header is written first and its
// CRC and sizes are filled in once the data is out, so no data descriptors are
// needed. Encrypted members need the CRC before the data (its high byte is the
// password check byte), so their source is read twice.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/sys/io.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"

namespace velt::zip {

using namespace format;

namespace {

constexpr size_t kChunk = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string errno_text() {
  return std::strerror(errno);
}

// Where a member's bytes come from: read(buf, cap) returns the count (0 at the
// end) or an error; rewind() starts again from the beginning.
struct Source {
  std::function<Result<size_t>(char*, size_t)> read;
  std::function<Status()> rewind;
};

Status random_bytes(unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::getrandom(p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return make_error("", "no random numbers available: " + errno_text());
    p += r;
    n -= size_t(r);
  }
  return {};
}

}  // namespace

struct ZipWriter::Impl {
  std::string path;
  std::string temp_path;  // kCreate: the file being written
  FilePtr file;
  Mode mode = Mode::kCreate;
  uint64_t offset = 0;  // where the next member goes
  std::vector<Member> members;
  // kAppend: the original central directory and end record, put back when the
  // writer is abandoned or fails to close.
  uint64_t old_cd_offset = 0;
  std::string old_tail;

  Error error(const std::string& reason) const { return make_error(path, reason); }
  Status write(const void* p, size_t n) {
    if (n > 0 && std::fwrite(p, 1, n, file.get()) != n)
      return error("write failed: " + errno_text());
    offset += n;
    return {};
  }
  Status write(const std::string& s) { return write(s.data(), s.size()); }
  Status add(std::string_view name, DosTime when, const Source& src, const AddOptions& opt);
  Status write_data(const Source& src, const AddOptions& opt, std::optional<Cipher>& cipher,
                    uint32_t& crc, uint64_t& usize);
  Status truncate_to(uint64_t at);
  void abandon();
};

Status ZipWriter::Impl::truncate_to(uint64_t at) {
  if (std::fflush(file.get()) != 0 || ::ftruncate(fileno(file.get()), off_t(at)) != 0 ||
      fseeko(file.get(), off_t(at), SEEK_SET) != 0) {
    return error("cannot undo a partly written member: " + errno_text());
  }
  offset = at;
  return {};
}

void ZipWriter::Impl::abandon() {
  if (!file) return;
  if (mode == Mode::kCreate) {
    file.reset();
    ::unlink(temp_path.c_str());
  } else {
    if (truncate_to(old_cd_offset)) (void)write(old_tail);  // best effort while giving up
    file.reset();
  }
}

Status ZipWriter::Impl::write_data(const Source& src, const AddOptions& opt,
                                   std::optional<Cipher>& cipher, uint32_t& crc, uint64_t& usize) {
  z_stream z{};
  bool deflating = opt.method == Method::kDeflated;
  if (deflating &&
      deflateInit2(&z, opt.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return error("cannot start compressing");
  }
  struct End {
    z_stream* z;
    ~End() {
      if (z) deflateEnd(z);
    }
  } end{deflating ? &z : nullptr};

  std::string in(kChunk, '\0'), out(kChunk, '\0');
  auto put = [&](char* p, size_t n) {
    if (cipher) cipher->encrypt(reinterpret_cast<unsigned char*>(p), n);
    return write(p, n);
  };
  while (true) {
    Result<size_t> got = src.read(in.data(), in.size());
    if (!got) return got.error();
    size_t n = *got;
    usize += n;
    if (usize > kMax32) return error("member over 4 GiB is not supported");
    crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(in.data()), n));
    if (!deflating) {
      if (n == 0) return {};
      if (Status s = put(in.data(), n); !s) return s;
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = uInt(n);
    int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return error("compression failed");
      if (Status s = put(out.data(), out.size() - z.avail_out); !s) return s;
    } while (z.avail_out == 0 && rc != Z_STREAM_END);
    if (rc == Z_STREAM_END) return {};
  }
}

Status ZipWriter::Impl::add(std::string_view name, DosTime when, const Source& src,
                            const AddOptions& opt) {
  if (!file) return error("archive is not open");
  if (!is_safe_member_name(name)) return error("unsafe member name \"" + std::string(name) + "\"");
  if (name.size() > 0xFFFF) return error("member name too long");
  if (members.size() >= 0xFFFF) return error("too many members for one archive");
  if (opt.level < 1 || opt.level > 9) return error("compression level must be 1 to 9");

  Member m;
  m.name = std::string(name);
  m.method = opt.method;
  m.method_code = uint16_t(opt.method);
  m.flags = opt.password ? kFlagEncrypted : 0;
  m.modified = when;
  m.local_header_offset = offset;
  m.version_made_by = kVersionMadeBy;
  m.external_attributes = kRegularFileAttributes;
  if (offset > kMax32) return error("archive over 4 GiB is not supported");

  // The check byte of an encrypted member is the high byte of its CRC, so the
  // CRC is taken in a first pass.
  if (opt.password) {
    uint64_t n = 0;
    std::string buf(kChunk, '\0');
    while (true) {
      Result<size_t> got = src.read(buf.data(), buf.size());
      if (!got) return got.error();
      if (*got == 0) break;
      n += *got;
      if (n > kMax32) return error("member over 4 GiB is not supported");
      m.crc32 = uint32_t(crc32_z(m.crc32, reinterpret_cast<const Bytef*>(buf.data()), *got));
    }
    if (Status s = src.rewind(); !s) return s;
  }

  const uint64_t start = offset;
  auto undo = [&](Status s) {
    if (Status t = truncate_to(start); !t) abandon();
    return s;
  };
  std::string h;
  put32(h, kLocalSig);
  put16(h, kVersionNeeded);
  put16(h, m.flags);
  put16(h, m.method_code);
  put16(h, when.time);
  put16(h, when.date);
  put32(h, 0);  // crc, sizes: filled in below
  put32(h, 0);
  put32(h, 0);
  put16(h, uint16_t(name.size()));
  put16(h, 0);
  h += name;
  if (Status s = write(h); !s) return undo(s);

  std::optional<Cipher> cipher;
  if (opt.password) {
    unsigned char header[kEncryptionHeaderSize];
    if (Status s = random_bytes(header, kEncryptionHeaderSize - 1); !s) {
      return undo(error(s.error().reason));
    }
    header[kEncryptionHeaderSize - 1] = static_cast<unsigned char>(m.crc32 >> 24);
    cipher.emplace(*opt.password);
    cipher->encrypt(header, sizeof header);
    if (Status s = write(header, sizeof header); !s) return undo(s);
  }
  const uint32_t first_crc = m.crc32;
  uint32_t crc = 0;
  uint64_t usize = 0;
  if (Status s = write_data(src, opt, cipher, crc, usize); !s) return undo(s);
  if (opt.password && crc != first_crc) return undo(error("file changed while it was being added"));
  m.crc32 = crc;
  m.uncompressed_size = usize;
  m.compressed_size = offset - start - h.size();
  if (m.compressed_size > kMax32 || offset > kMax32) {
    return undo(error("archive over 4 GiB is not supported"));
  }

  std::string sizes;
  put32(sizes, m.crc32);
  put32(sizes, uint32_t(m.compressed_size));
  put32(sizes, uint32_t(m.uncompressed_size));
  if (std::fflush(file.get()) != 0 || sys::io_pwrite(fileno(file.get()), sizes.data(), sizes.size(),
                                               off_t(start + 14)) != ssize_t(sizes.size())) {
    return undo(error("write failed: " + errno_text()));
  }
  members.push_back(std::move(m));
  return {};
}

ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>()) {}
ZipWriter::~ZipWriter() {
  impl_->abandon();
}

Status ZipWriter::open(const std::string& path, Mode mode) {
  impl_->abandon();
  Impl& d = *impl_;
  d = Impl{};
  comment_.clear();
  d.path = path;
  struct stat st {};
  if (mode == Mode::kAppend && ::stat(path.c_str(), &st) == 0) {
    Result<ZipReader> old = ZipReader::open(path);
    if (!old) return old.error();
    d.members = old->members();
    comment_ = old->comment();
    d.old_cd_offset = old->central_directory_offset();
    d.file = FilePtr(std::fopen(path.c_str(), "r+be"));
    if (!d.file) return d.error("cannot open for writing: " + errno_text());
    uint64_t size = uint64_t(st.st_size);
    d.old_tail.resize(size_t(size - d.old_cd_offset));
    if (::pread(fileno(d.file.get()), d.old_tail.data(), d.old_tail.size(),
                off_t(d.old_cd_offset)) != ssize_t(d.old_tail.size())) {
      d.file.reset();
      return d.error("cannot read the central directory");
    }
    d.mode = Mode::kAppend;
    if (Status s = d.truncate_to(d.old_cd_offset); !s) {
      d.file.reset();
      return s;
    }
    return {};
  }
  d.mode = Mode::kCreate;
  d.temp_path = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(d.temp_path.data());
  if (fd < 0) return d.error("cannot create: " + errno_text());
  ::fchmod(fd, 0644);
  d.file = FilePtr(::fdopen(fd, "wb"));
  if (!d.file) {
    ::close(fd);
    ::unlink(d.temp_path.c_str());
    return d.error("cannot create: " + errno_text());
  }
  return {};
}

Status ZipWriter::add_file(std::string_view member_name, const std::string& source_path,
                           const AddOptions& options) {
  int raw = ::open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return make_error(source_path, "cannot open: " + errno_text());
  struct FdGuard {
    int fd;
    ~FdGuard() { ::close(fd); }
  } guard{raw};
  struct stat st {};
  if (::fstat(raw, &st) != 0) return make_error(source_path, errno_text());
  if (!S_ISREG(st.st_mode)) return make_error(source_path, "not a regular file");
  if (uint64_t(st.st_size) > kMax32) {
    return make_error(source_path, "files over 4 GiB cannot be added to an archive");
  }
  Source src{[&](char* p, size_t cap) -> Result<size_t> {
               while (true) {
                 ssize_t r = ::read(raw, p, cap);
                 if (r >= 0) return size_t(r);
                 if (errno != EINTR) return make_error(source_path, "read failed: " + errno_text());
               }
             },
             [&]() -> Status {
               if (::lseek(raw, 0, SEEK_SET) != 0) return make_error(source_path, errno_text());
               return {};
             }};
  return impl_->add(member_name, to_dos_time(st.st_mtime), src, options);
}

Status ZipWriter::add_bytes(std::string_view member_name, std::string_view data, std::time_t mtime,
                            const AddOptions& options) {
  size_t pos = 0;
  Source src{[&](char* p, size_t cap) -> Result<size_t> {
               size_t n = std::min(cap, data.size() - pos);
               std::memcpy(p, data.data() + pos, n);
               pos += n;
               return n;
             },
             [&]() -> Status {
               pos = 0;
               return {};
             }};
  return impl_->add(member_name, to_dos_time(mtime), src, options);
}

Status ZipWriter::close() {
  Impl& d = *impl_;
  if (!d.file) return d.error("archive is not open");
  auto fail = [&](Error e) {
    d.abandon();
    return e;
  };
  if (comment_.size() > kMaxComment) return fail(d.error("archive comment too long"));
  const uint64_t cd_offset = d.offset;
  std::string cd;
  for (const Member& m : d.members) {
    put32(cd, kCentralSig);
    put16(cd, m.version_made_by);
    put16(cd, kVersionNeeded);
    put16(cd, m.flags);
    put16(cd, m.method_code);
    put16(cd, m.modified.time);
    put16(cd, m.modified.date);
    put32(cd, m.crc32);
    put32(cd, uint32_t(m.compressed_size));
    put32(cd, uint32_t(m.uncompressed_size));
    put16(cd, uint16_t(m.name.size()));
    put16(cd, 0);  // extra
    put16(cd, 0);  // comment
    put16(cd, 0);  // disk
    put16(cd, 0);  // internal attributes
    put32(cd, m.external_attributes);
    put32(cd, uint32_t(m.local_header_offset));
    cd += m.name;
  }
  if (cd_offset + cd.size() > kMax32) return fail(d.error("archive over 4 GiB is not supported"));
  const uint32_t cd_size = uint32_t(cd.size());
  put32(cd, kEndSig);
  put16(cd, 0);  // this disk
  put16(cd, 0);  // disk of the directory
  put16(cd, uint16_t(d.members.size()));
  put16(cd, uint16_t(d.members.size()));
  put32(cd, cd_size);
  put32(cd, uint32_t(cd_offset));
  put16(cd, uint16_t(comment_.size()));
  cd += comment_;
  if (Status s = d.write(cd); !s) return fail(s.error());
  if (std::fflush(d.file.get()) != 0 || sys::io_fsync(fileno(d.file.get())) != 0) {
    return fail(d.error("write failed: " + errno_text()));
  }
  if (std::fclose(d.file.release()) != 0) {
    if (d.mode == Mode::kCreate) ::unlink(d.temp_path.c_str());
    return d.error("write failed: " + errno_text());
  }
  if (d.mode == Mode::kCreate && sys::io_rename(d.temp_path.c_str(), d.path.c_str()) != 0) {
    Error e = d.error("cannot replace: " + errno_text());
    ::unlink(d.temp_path.c_str());
    return e;
  }
  return {};
}

}  // namespace velt::zip
