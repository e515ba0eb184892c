#include "platform/xbase/dbf.h"
#include "platform/sys/io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace velt::xbase {
namespace {

constexpr unsigned char kEof = 0x1A;
constexpr unsigned char kHeaderEnd = 0x0D;
constexpr int kDescriptorLen = 32;
constexpr int kChangesOffset = 16;

std::function<int()>& today_source() {
  // Stamped on every append: the local date is worked out again only when
  // the clock has moved to another second.
  static std::function<int()> fn = [] {
    thread_local std::time_t last = -1;
    thread_local int ymd = 0;
    std::time_t t = std::time(nullptr);
    if (t != last) {
      std::tm tm{};
      localtime_r(&t, &tm);
      ymd = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
      last = t;
    }
    return ymd;
  };
  return fn;
}

void put_u16(std::string& b, int at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& b, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
unsigned get_u16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}
std::uint32_t get_u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void stamp_date(std::string& header) {
  int ymd = today_source()();
  header[1] = static_cast<char>((ymd / 10000 - 1900) & 0xFF);
  header[2] = static_cast<char>(ymd / 100 % 100);
  header[3] = static_cast<char>(ymd % 100);
}

std::string build_header(const Structure& s) {
  int n = s.count();
  int header_len = 32 + kDescriptorLen * n + 1;
  std::string h(header_len, '\0');
  h[0] = 0x03;
  stamp_date(h);
  put_u32(h, 4, 0);
  put_u16(h, 8, header_len);
  put_u16(h, 10, s.record_len());
  for (int i = 0; i < n; ++i) {
    const Field& f = s.field(i);
    int at = 32 + kDescriptorLen * i;
    std::memcpy(&h[at], f.name.data(), f.name.size());
    h[at + 11] = f.type;
    h[at + 16] = static_cast<char>(f.len);
    h[at + 17] = static_cast<char>(f.dec);
  }
  h[header_len - 1] = static_cast<char>(kHeaderEnd);
  return h;
}

std::string sys_error(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// File systems whose pages are shared by every process of this machine, so
// that a mapping shows another process's write as soon as it is made.
bool local_file_system(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2/3/4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // f2fs
      return true;
    default:
      return false;
  }
}

bool known_version(unsigned char v) {
  return v == 0x03 || v == 0x83 || v == 0x04 || v == 0x8B || v == 0xF5;
}

// Writes the bytes to a temporary file beside path and renames it into place.
// The returned handle is the new file, already holding the exclusive open
// marker when lock_exclusive is set.
Result<FileHandle> write_replacement(const std::string& path, bool lock_exclusive,
                                     const std::function<Status(const FileHandle&)>& fill) {
  std::string tmp = path + ".tmp~";
  FileHandle fh(::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fh.valid()) return make_error(tmp, sys_error("cannot create"));
  if (lock_exclusive) {
    auto got = try_lock_range(fh.fd(), kOpenMarker, 1, LockKind::kWrite);
    if (!got || !*got) {
      ::unlink(tmp.c_str());
      return make_error(tmp, "cannot lock new file");
    }
  }
  Status st = fill(fh);
  if (st.ok() && sys::io_fdatasync(fh.fd()) != 0) st = make_error(tmp, sys_error("sync failed"));
  if (st.ok() && sys::io_rename(tmp.c_str(), path.c_str()) != 0)
    st = make_error(path, sys_error("rename failed"));
  if (!st.ok()) {
    ::unlink(tmp.c_str());
    return make_error(path, st.error().reason);
  }
  return fh;
}

}  // namespace

bool is_in_use(const Error& e) {
  return e.reason == kInUse;
}

void set_today_source(std::function<int()> yyyymmdd) {
  today_source() = std::move(yyyymmdd);
}

void DbfFile::Unmap::operator()(const unsigned char* p) const {
  ::munmap(const_cast<unsigned char*>(p), 32);
}

void DbfFile::UnmapData::operator()(const unsigned char* p) const {
  ::munmap(const_cast<unsigned char*>(p), len);
}

const unsigned char* DbfFile::mapped(off_t off, std::size_t n) const {
  if (!mappable_) return nullptr;
  const std::size_t end = static_cast<std::size_t>(off) + n;
  std::size_t have = data_map_ ? data_map_.get_deleter().len : 0;
  if (end > have) {
    // Remap once the file has grown by an eighth (at least 1 MiB): reads of
    // the last few appended records go through pread meanwhile.
    struct stat st;
    if (::fstat(file_.fd(), &st) != 0) return nullptr;
    const auto size = static_cast<std::size_t>(st.st_size);
    if (end > size) return nullptr;
    if (have != 0 && size < have + std::max<std::size_t>(have / 8, 1u << 20)) return nullptr;
    data_map_.reset();
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file_.fd(), 0);
    if (m == MAP_FAILED) return nullptr;
    data_map_ = std::unique_ptr<const unsigned char, UnmapData>(
        static_cast<const unsigned char*>(m), UnmapData{size});
    have = size;
  }
  return data_map_.get() + off;
}

DbfFile::UpdateGuard::~UpdateGuard() {
  if (fd_ >= 0) (void)unlock_range(fd_, kUpdateLock, 1);  // a lock left goes with the descriptor
}

Status DbfFile::create(const std::string& path, const std::vector<FieldSpec>& fields) {
  auto s = Structure::make(fields);
  if (!s) return make_error(path, s.error().reason);
  return create(path, *s);
}

Status DbfFile::create(const std::string& path, const Structure& structure) {
  // Refuse to replace a table somebody has open.
  FileHandle old(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (old.valid()) {
    auto got = try_lock_range(old.fd(), kOpenMarker, 1, LockKind::kWrite);
    if (!got) return make_error(path, got.error().reason);
    if (!*got) return make_error(path, kInUse);
  }
  std::string bytes = build_header(structure);
  bytes.push_back(static_cast<char>(kEof));
  auto fh = write_replacement(
      path, false, [&](const FileHandle& f) { return f.write_at(bytes.data(), bytes.size(), 0); });
  if (!fh) return fh.error();
  return Status::Ok();
}

Result<DbfFile> DbfFile::open(const std::string& path, OpenOptions options) {
  DbfFile t;
  t.path_ = path;
  t.options_ = options;
  if (options.exclusive && options.read_only) return t.err("an exclusive open must allow writing");
  int flags = (options.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  t.file_ = FileHandle(::open(path.c_str(), flags));
  if (!t.file_.valid()) {
    return t.err(errno == ENOENT ? "file not found" : sys_error("cannot open"));
  }
  auto got = try_lock_range(t.file_.fd(), kOpenMarker, 1,
                            options.exclusive ? LockKind::kWrite : LockKind::kRead);
  if (!got) return t.err(got.error().reason);
  if (!*got) return t.err(kInUse);

  // Header, read under the update lock so that a header being rewritten by
  // another workstation is not seen half done.
  auto guard = t.lock_update(LockKind::kRead);
  if (!guard) return guard.error();
  auto size = t.file_.size();
  if (!size) return t.err(size.error().reason);
  unsigned char fixed[32];
  auto n = t.file_.read_at(fixed, 32, 0);
  if (!n) return t.err(n.error().reason);
  if (*n < 32) return t.err("too short to be a table (" + std::to_string(*n) + " bytes)");
  if (!known_version(fixed[0])) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", fixed[0]);
    return t.err(std::string("not a dBASE table (version byte ") + hex + ")");
  }
  std::uint32_t count = get_u32(fixed + 4);
  int header_len = static_cast<int>(get_u16(fixed + 8));
  int record_len = static_cast<int>(get_u16(fixed + 10));
  if (header_len < 32 + kDescriptorLen + 1) {
    return t.err("header length " + std::to_string(header_len) + " too small for any field");
  }
  if (*size < header_len) return t.err("file is shorter than its header");
  std::string header(header_len, '\0');
  n = t.file_.read_at(header.data(), header_len, 0);
  if (!n) return t.err(n.error().reason);
  if (static_cast<int>(*n) != header_len) return t.err("file is shorter than its header");

  std::vector<Field> fields;
  int offset = 1;
  int pos = 32;
  bool terminated = false;
  while (pos < header_len) {
    auto* d = reinterpret_cast<const unsigned char*>(header.data() + pos);
    if (d[0] == kHeaderEnd) {
      terminated = true;
      break;
    }
    if (pos + kDescriptorLen > header_len) break;
    Field f;
    int len = 0;
    while (len < 11 && d[len] != 0) ++len;
    f.name.assign(reinterpret_cast<const char*>(d), len);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    for (char& c : f.name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    f.type = static_cast<char>(d[11]);
    f.len = d[16];
    f.dec = d[17];
    f.offset = offset;
    std::string which = "field " + std::to_string(fields.size() + 1);
    if (f.name.empty()) return t.err(which + " has no name");
    if (!std::strchr("CNDLFM", f.type) || f.type == 0) {
      return t.err(which + " (" + f.name + ") has unsupported type '" + std::string(1, f.type) +
                   "'");
    }
    if (f.len == 0) return t.err(which + " (" + f.name + ") has length 0");
    offset += f.len;
    fields.push_back(std::move(f));
    pos += kDescriptorLen;
  }
  if (fields.empty()) return t.err("header describes no fields");
  if (!terminated && pos != header_len) return t.err("field list is not terminated");
  if (record_len < offset) {
    return t.err("record length " + std::to_string(record_len) + " is shorter than its fields (" +
                 std::to_string(offset) + ")");
  }
  t.structure_ =
      std::make_shared<const Structure>(Structure::from_fields(std::move(fields), record_len));
  t.header_ = std::move(header);
  t.header_len_ = header_len;
  t.count_ = count;
  t.changes_ = get_u32(fixed + kChangesOffset);

  off_t data = static_cast<off_t>(count) * record_len;
  off_t expected = header_len + data;
  if (*size < expected) {
    off_t room = (*size - header_len) / record_len;
    return t.err("file is shorter than its header says: " + std::to_string(count) +
                 " records expected, room for " + std::to_string(room));
  }
  if (*size > expected) {
    // Beyond the counted records: the end mark, or records a writer added
    // without counting them (cut off between the record and the header), or
    // a foreign writer's count that fell behind.
    off_t beyond = *size - expected;
    unsigned char last = 0;
    auto got_last = t.file_.read_at(&last, 1, *size - 1);
    if (got_last && *got_last == 1 && last == kEof) --beyond;
    t.uncounted_ = static_cast<std::uint32_t>(beyond / record_len);
    t.cut_tail_ = static_cast<std::uint32_t>(beyond % record_len);
    if (t.uncounted_ > 0) {
      t.note_ = "holds " + std::to_string(t.uncounted_) + " records beyond the " +
                std::to_string(count) + " its header counts";
      if (!options.read_only && !options.accept_uncounted) {
        return t.err(t.note_ + " (the rescue start counts them in)");
      }
    } else if (t.cut_tail_ > 0) {
      t.note_ = "holds " + std::to_string(t.cut_tail_) + " bytes of a cut record beyond its " +
                std::to_string(count) + " records";
    }
  }
  if (!options.exclusive && local_file_system(t.file_.fd())) {
    // The file cannot shrink while this open holds its marker (zap and pack
    // need an exclusive open), so the mapped header stays backed.
    void* m = ::mmap(nullptr, 32, PROT_READ, MAP_SHARED, t.file_.fd(), 0);
    if (m != MAP_FAILED) t.head_map_.reset(static_cast<const unsigned char*>(m));
  }
  t.mappable_ = local_file_system(t.file_.fd());
  return t;
}

Result<std::uint32_t> DbfFile::reread_count() {
  if (options_.exclusive) return count_;
  // The count and the change counter in one read.
  unsigned char b[kChangesOffset];
  if (head_map_) {
    std::memcpy(b, head_map_.get() + 4, sizeof b);
  } else {
    auto n = file_.read_at(b, sizeof b, 4);
    if (!n) return err(n.error().reason);
    if (*n != sizeof b) return err("header vanished");
  }
  count_ = get_u32(b);
  changes_ = get_u32(b + kChangesOffset - 4);
  return count_;
}

Record DbfFile::blank_record() const {
  return Record(structure_);
}

Status DbfFile::read(std::uint32_t recno, Record& rec) const {
  if (recno < 1 || recno > count_) {
    return err("record " + std::to_string(recno) + " out of range 1-" + std::to_string(count_));
  }
  if (rec.structure_ptr() != structure_) rec = Record(structure_);
  if (const unsigned char* m = mapped(record_offset(recno), record_len())) {
    std::memcpy(rec.bytes().data(), m, record_len());
    rec.set_recno(recno);
    return Status::Ok();
  }
  auto n = file_.read_at(rec.bytes().data(), record_len(), record_offset(recno));
  if (!n) return err(n.error().reason);
  if (static_cast<int>(*n) != record_len()) {
    return err("record " + std::to_string(recno) + " is cut short by the end of the file");
  }
  rec.set_recno(recno);
  return Status::Ok();
}

Result<std::uint32_t> DbfFile::read_block(std::uint32_t first, std::uint32_t n,
                                          std::string& out) const {
  if (first < 1 || first > count_) return 0u;
  n = std::min(n, count_ - first + 1);
  out.resize(static_cast<size_t>(n) * record_len());
  if (const unsigned char* m = mapped(record_offset(first), out.size())) {
    std::memcpy(out.data(), m, out.size());
    return n;
  }
  auto got = file_.read_at(out.data(), out.size(), record_offset(first));
  if (!got) return err(got.error().reason);
  if (*got != out.size()) return err("records cut short by the end of the file");
  return n;
}

Status DbfFile::write(const Record& rec) {
  if (options_.read_only) return err("opened read-only");
  if (rec.recno() < 1 || rec.recno() > count_) {
    return err("record " + std::to_string(rec.recno()) + " out of range");
  }
  if (!options_.exclusive) {
    // The counter before the record: a crash in between makes others drop
    // what they kept for nothing, never keep a record that changed.
    Status st = bump_changes();
    if (!st.ok()) return st;
  }
  Status st = file_.write_at(rec.bytes().data(), record_len(), record_offset(rec.recno()));
  if (!st.ok()) return err(st.error().reason);
  return Status::Ok();
}

Status DbfFile::bump_changes() {
  if (options_.exclusive) return Status::Ok();
  if (options_.read_only) return err("opened read-only");
  unsigned char b[4];
  auto n = file_.read_at(b, 4, kChangesOffset);
  if (!n) return err(n.error().reason);
  if (*n != 4) return err("header vanished");
  const std::uint32_t next = get_u32(b) + 1;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(next >> (8 * i));
  Status st = file_.write_at(b, 4, kChangesOffset);
  if (!st.ok()) return err(st.error().reason);
  changes_ = next;
  return Status::Ok();
}

Result<std::uint32_t> DbfFile::append(Record& rec) {
  if (options_.read_only) return err("opened read-only");
  auto c = reread_count();
  if (!c) return c.error();
  if (*c == UINT32_MAX) return err("table is full");
  std::uint32_t recno = *c + 1;
  // The record and the end mark first, then the count: a crash in between
  // leaves bytes beyond the last record, never a count without its record.
  append_buf_.assign(rec.bytes());
  append_buf_.push_back(static_cast<char>(kEof));
  Status st = file_.write_at(append_buf_.data(), append_buf_.size(), record_offset(recno));
  if (!st.ok()) return err(st.error().reason);
  count_ = recno;
  st = write_header_count();
  if (!st.ok()) return st.error();
  rec.set_recno(recno);
  return recno;
}

Status DbfFile::append_all(std::vector<Record>& recs) {
  if (options_.read_only) return err("opened read-only");
  if (recs.empty()) return Status::Ok();
  auto c = reread_count();
  if (!c) return c.error();
  if (UINT32_MAX - *c < recs.size()) return err("table is full");
  // As append: the records and the end mark first, then the count.
  append_buf_.clear();
  for (const Record& r : recs) append_buf_ += r.bytes();
  append_buf_.push_back(static_cast<char>(kEof));
  Status st = file_.write_at(append_buf_.data(), append_buf_.size(), record_offset(*c + 1));
  if (!st.ok()) return err(st.error().reason);
  count_ = *c + static_cast<std::uint32_t>(recs.size());
  st = write_header_count();
  if (!st.ok()) return st.error();
  for (size_t i = 0; i < recs.size(); ++i) recs[i].set_recno(*c + 1 + static_cast<std::uint32_t>(i));
  return Status::Ok();
}

Result<std::uint32_t> DbfFile::count_uncounted(std::string* tail) {
  if (!options_.exclusive) return err("counting records in needs the table opened exclusively");
  if (uncounted_ == 0 && cut_tail_ == 0) return count_;
  const std::uint32_t whole = count_ + uncounted_;
  const off_t end = record_offset(whole + 1);
  if (tail != nullptr) {
    tail->assign(cut_tail_, '\0');
    if (cut_tail_ > 0) {
      auto n = file_.read_at(tail->data(), cut_tail_, end);
      if (!n) return err(n.error().reason);
      tail->resize(*n);
    }
  }
  if (::ftruncate(file_.fd(), end) != 0) return err(sys_error("truncate failed"));
  const char eof = static_cast<char>(kEof);
  Status st = file_.write_at(&eof, 1, end);
  if (!st.ok()) return err(st.error().reason);
  count_ = whole;
  st = write_header_count();
  if (!st.ok()) return st.error();
  uncounted_ = 0;
  cut_tail_ = 0;
  note_.clear();
  return count_;
}

Status DbfFile::drop_last(std::uint32_t recno) {
  if (options_.read_only) return err("opened read-only");
  auto c = reread_count();
  if (!c) return c.error();
  if (recno == 0 || *c != recno) return err("record " + std::to_string(recno) + " is not the last");
  const off_t end = record_offset(recno);
  if (::ftruncate(file_.fd(), end) != 0) return err(sys_error("truncate failed"));
  const char eof = static_cast<char>(kEof);
  Status st = file_.write_at(&eof, 1, end);
  if (!st.ok()) return err(st.error().reason);
  count_ = recno - 1;
  st = write_header_count();
  if (!st.ok()) return st;
  if (locked_.erase(recno) > 0 && !options_.exclusive && !file_locked_) {
    (void)unlock_range(file_.fd(), kLockBase + recno, 1);  // the record is gone either way
  }
  return Status::Ok();
}

Status DbfFile::write_header_count() {
  stamp_date(header_);
  put_u32(header_, 4, count_);
  Status st = file_.write_at(header_.data() + 1, 7, 1);
  if (!st.ok()) return err(st.error().reason);
  return Status::Ok();
}

Status DbfFile::sync() {
  if (options_.read_only) return Status::Ok();
  if (sys::io_fdatasync(file_.fd()) != 0) return err(sys_error("sync failed"));
  return Status::Ok();
}

Result<DbfFile::UpdateGuard> DbfFile::lock_update(LockKind kind) {
  if (options_.exclusive) return UpdateGuard();
  Status st = lock_with_spin(file_.fd(), kUpdateLock, 1, kind, g_update_lock_timeout_ms, path_);
  if (!st.ok()) return st.error();
  return UpdateGuard(file_.fd());
}

Result<bool> DbfFile::try_lock_record(std::uint32_t recno) {
  if (options_.exclusive || file_locked_) {
    // Implied by the open or the file lock; only the newest is remembered,
    // so a long run of appends does not pile up entries.
    if (locked_.size() != 1 || *locked_.begin() != recno) locked_ = {recno};
    return true;
  }
  if (options_.read_only) return err("opened read-only");
  auto got = try_lock_range(file_.fd(), kLockBase + recno, 1, LockKind::kWrite);
  if (!got) return err(got.error().reason);
  if (!*got) return false;
  for (std::uint32_t other : locked_) {
    if (other == recno) continue;
    Status st = unlock_range(file_.fd(), kLockBase + other, 1);
    if (!st.ok()) return err(st.error().reason);
  }
  locked_ = {recno};
  return true;
}

Result<bool> DbfFile::try_lock_record_also(std::uint32_t recno) {
  if (options_.exclusive || file_locked_) return try_lock_record(recno);
  if (options_.read_only) return err("opened read-only");
  auto got = try_lock_range(file_.fd(), kLockBase + recno, 1, LockKind::kWrite);
  if (!got) return err(got.error().reason);
  if (!*got) return false;
  locked_.insert(recno);
  return true;
}

Result<bool> DbfFile::try_lock_file() {
  if (options_.exclusive) {
    file_locked_ = true;
    return true;
  }
  if (options_.read_only) return err("opened read-only");
  auto got = try_lock_range(file_.fd(), kLockBase, kLockBase, LockKind::kWrite);
  if (!got) return err(got.error().reason);
  if (!*got) return false;
  file_locked_ = true;
  locked_.clear();
  return true;
}

Status DbfFile::unlock_record(std::uint32_t recno) {
  if (!locked_.erase(recno) || options_.exclusive || file_locked_) return Status::Ok();
  Status st = unlock_range(file_.fd(), kLockBase + recno, 1);
  return st.ok() ? st : Status(err(st.error().reason));
}

Status DbfFile::unlock_all() {
  bool had = file_locked_ || !locked_.empty();
  locked_.clear();
  file_locked_ = false;
  if (!had || options_.exclusive) return Status::Ok();
  Status st = unlock_range(file_.fd(), kLockBase, kLockBase);
  return st.ok() ? st : Status(err(st.error().reason));
}

bool DbfFile::record_locked(std::uint32_t recno) const {
  return options_.exclusive || file_locked_ || locked_.count(recno) > 0;
}

Status DbfFile::zap() {
  if (!options_.exclusive) return err("zap needs the table opened exclusively");
  data_map_.reset();
  if (::ftruncate(file_.fd(), header_len_) != 0) return err(sys_error("truncate failed"));
  count_ = 0;
  Status st = write_header_count();
  if (!st.ok()) return st;
  const char eof = static_cast<char>(kEof);
  st = file_.write_at(&eof, 1, header_len_);
  return st.ok() ? st : Status(err(st.error().reason));
}

Status DbfFile::pack() {
  if (!options_.exclusive) return err("pack needs the table opened exclusively");
  std::uint32_t kept = 0;
  auto fh = write_replacement(path_, true, [&](const FileHandle& f) -> Status {
    std::string block, out;
    const std::uint32_t kBatch = 512;
    off_t at = header_len_;
    for (std::uint32_t first = 1; first <= count_; first += kBatch) {
      auto n = read_block(first, kBatch, block);
      if (!n) return n.error();
      out.clear();
      for (std::uint32_t i = 0; i < *n; ++i) {
        const char* r = block.data() + static_cast<size_t>(i) * record_len();
        if (r[0] == '*') continue;
        out.append(r, record_len());
        ++kept;
      }
      Status st = f.write_at(out.data(), out.size(), at);
      if (!st.ok()) return st;
      at += static_cast<off_t>(out.size());
    }
    const char eof = static_cast<char>(kEof);
    Status st = f.write_at(&eof, 1, at);
    if (!st.ok()) return st;
    std::string h = header_;
    stamp_date(h);
    put_u32(h, 4, kept);
    return f.write_at(h.data(), h.size(), 0);
  });
  if (!fh) return fh.error();
  data_map_.reset();
  file_ = std::move(*fh);
  stamp_date(header_);
  put_u32(header_, 4, kept);
  count_ = kept;
  note_.clear();
  locked_.clear();
  file_locked_ = false;
  return Status::Ok();
}

}  // namespace velt::xbase
