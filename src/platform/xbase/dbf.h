#pragma once
// dBASE III table files (.dbf): creation, opening shared or exclusive, record
// reads and writes, appends, locks, zap and pack.
//
// On-disk format (all integers little-endian):
//   0      version, 0x03 (0x83/0x04/0x8B/0xF5 from other programs are read too)
//   1..3   date of last update: year-1900, month, day
//   4..7   record count
//   8..9   header length (32 + 32 per field + 1, others' files may be longer)
//   10..11 record length (1 deletion flag byte + the fields)
//   12..31 reserved (byte 29 is a language driver in some programs; kept),
//          except 16..19 (reserved for multi-user use by the format): a
//          change counter this program bumps on every record write of a
//          shared open
//   32..   32-byte field descriptors: name (11 bytes, NUL padded), type,
//          4 reserved, length, decimals, 14 reserved; ended by 0x0D
//   then   records, each starting with ' ' (live) or '*' (deleted)
//   end    0x1A (files of other programs may lack it)
//
// Cross-process rules (see file_lock.h for the lock regions): a shared open
// holds the open marker shared; an exclusive open holds it exclusively and
// skips all other locking. In a shared open, every change of the header, a
// record or an index is made while holding the update lock exclusively; every
// read of a record or of index pages is made while holding it shared. A
// record written by a shared open first bumps the change counter, so an open
// that re-reads the header under the update lock knows whether records it
// kept in memory may have changed. DbfFile gives the pieces; WorkArea strings
// them together.
//
// Thread-safety: none; one object per open().
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/result.h"
#include "platform/xbase/file_lock.h"
#include "platform/xbase/record.h"

namespace velt::xbase {

struct OpenOptions {
  bool exclusive = false;
  bool read_only = false;  // shared only; no writes and no write locks
  // Opens a file that holds whole records beyond its header's count, so that
  // the rescue can count them in (exclusive opens). Without it such a file is
  // refused for writing: the next append would overwrite the first of them.
  // Read-only opens always accept it and say so in note().
  bool accept_uncounted = false;
};

// Reason given when a table cannot be opened because of another open.
inline constexpr const char* kInUse = "in use by another workstation";
bool is_in_use(const Error& e);

// The date written into headers, as YYYYMMDD; tests may replace it.
void set_today_source(std::function<int()> yyyymmdd);

// How long the update lock is waited for before an Error (milliseconds).
inline int g_update_lock_timeout_ms = 10'000;

class DbfFile {
 public:
  DbfFile(DbfFile&&) noexcept = default;
  DbfFile& operator=(DbfFile&&) noexcept = default;
  ~DbfFile() = default;

  // Creates an empty table, replacing an existing file of that name unless
  // some other open holds it. Written to a temporary name and renamed.
  static Status create(const std::string& path, const std::vector<FieldSpec>& fields);
  static Status create(const std::string& path, const Structure& structure);
  // Opens a table. Refuses (with the file name and reason) files that are
  // not tables, are truncated or whose header does not add up.
  static Result<DbfFile> open(const std::string& path, OpenOptions options = {});

  const std::string& path() const { return path_; }
  const StructurePtr& structure() const { return structure_; }
  bool exclusive() const { return options_.exclusive; }
  bool read_only() const { return options_.read_only; }
  int header_len() const { return header_len_; }
  int record_len() const { return structure_->record_len(); }
  // Anything odd noticed at open that did not prevent it (e.g. bytes beyond
  // the last record); empty when the file is consistent.
  const std::string& note() const { return note_; }
  // Whole records the file holds beyond the header's count, and the bytes of
  // a cut record after them (the end mark not counted), as found at open.
  std::uint32_t uncounted() const { return uncounted_; }
  std::uint32_t cut_tail() const { return cut_tail_; }
  // Exclusive opens: the header's count becomes the whole records present and
  // a cut record after them is cut off the file; its bytes go to `tail` so
  // that the caller can keep them. Returns the new count.
  Result<std::uint32_t> count_uncounted(std::string* tail);

  // Record count as last read from the header.
  std::uint32_t record_count() const { return count_; }
  // Re-reads the count and the change counter from the header (hold the
  // update lock when shared).
  Result<std::uint32_t> reread_count();
  // The change counter as last read or written by this open. It moves with
  // every record write of any shared open (not with appends) and with index
  // changes that come without one; exclusive opens leave it alone.
  std::uint32_t changes() const { return changes_; }

  Record blank_record() const;
  // Reads record n (1-based, within record_count()) into rec.
  Status read(std::uint32_t recno, Record& rec) const;
  // Reads up to n whole records starting at first into out (for scans);
  // returns the number read.
  Result<std::uint32_t> read_block(std::uint32_t first, std::uint32_t n, std::string& out) const;
  // Writes rec over its record number; a shared open bumps the change
  // counter first (hold the update lock exclusively).
  Status write(const Record& rec);
  // Moves the change counter on (shared opens; hold the update lock
  // exclusively). Every change of an index file in a shared open moves the
  // counter or the record count, so readers that find both unchanged know
  // their cached index pages are current.
  Status bump_changes();
  // Adds rec at the end (after re-reading the header count) and gives it its
  // record number. Hold the update lock when shared.
  Result<std::uint32_t> append(Record& rec);
  // Adds all of recs at the end in one write (records and end mark, then the
  // count) and gives each its record number. Hold the update lock when shared.
  Status append_all(std::vector<Record>& recs);
  // Takes back the record just appended (hold the update lock exclusively
  // when shared): refused unless it is still the last one.
  Status drop_last(std::uint32_t recno);
  // Writes the file's data through to the disk.
  Status sync();
  // Gives up the file and with it every lock of this open.
  void close() {
    data_map_.reset();
    head_map_.reset();
    file_.reset();
    locked_.clear();
    file_locked_ = false;
  }

  // The update lock. Held until the guard goes; a no-op for exclusive opens.
  class UpdateGuard {
   public:
    UpdateGuard() = default;
    UpdateGuard(UpdateGuard&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    UpdateGuard& operator=(UpdateGuard&&) = delete;
    ~UpdateGuard();

   private:
    friend class DbfFile;
    explicit UpdateGuard(int fd) : fd_(fd) {}
    int fd_ = -1;
  };
  Result<UpdateGuard> lock_update(LockKind kind);

  // Single attempts; true when held. An exclusive open always succeeds.
  // Locking a record releases this open's other record locks (a file lock
  // held stays).
  Result<bool> try_lock_record(std::uint32_t recno);
  // The same, keeping the other record locks of this open (a unit that
  // changes several records of one table holds them all).
  Result<bool> try_lock_record_also(std::uint32_t recno);
  Result<bool> try_lock_file();
  Status unlock_record(std::uint32_t recno);
  Status unlock_all();
  bool record_locked(std::uint32_t recno) const;
  bool file_locked() const { return file_locked_; }
  bool holds_any_lock() const { return file_locked_ || !locked_.empty(); }

  // Whole-table changes; exclusive opens only.
  Status zap();
  // Drops deleted records: writes the live ones to a new file and puts it in
  // place of the old one.
  Status pack();

 private:
  DbfFile() = default;
  Status write_header_count();
  Error err(const std::string& reason) const { return make_error(path_, reason); }
  off_t record_offset(std::uint32_t recno) const {
    return header_len_ + static_cast<off_t>(recno - 1) * record_len();
  }

  std::string path_;
  OpenOptions options_;
  FileHandle file_;
  std::string header_;  // the header bytes as read (kept when rewriting)
  int header_len_ = 0;
  StructurePtr structure_;
  std::uint32_t count_ = 0;
  std::uint32_t changes_ = 0;
  std::string note_;
  std::uint32_t uncounted_ = 0;
  std::uint32_t cut_tail_ = 0;
  std::set<std::uint32_t> locked_;
  bool file_locked_ = false;
  std::string append_buf_;  // a record and the end mark, written together
  // Shared opens on a local file system: the first page mapped, so that the
  // count and the change counter are read without a system call. The page
  // cache is the one every writer's pwrite goes through; over a network
  // file system only a read under the lock is sure to be current.
  struct Unmap {
    void operator()(const unsigned char* p) const;
  };
  std::unique_ptr<const unsigned char, Unmap> head_map_;
  // Local file systems: the file mapped read-only for record reads, up to
  // the size it had when mapped (remapped when it has grown well beyond).
  // Dropped before this open shrinks or replaces the file; other opens
  // cannot while this one holds its marker. Elsewhere records are read with
  // pread.
  struct UnmapData {
    std::size_t len;  // value-initialised (0) by an empty pointer
    void operator()(const unsigned char* p) const;
  };
  bool mappable_ = false;
  mutable std::unique_ptr<const unsigned char, UnmapData> data_map_;
  // The mapped bytes holding [off, off + n), or null (read them with pread).
  const unsigned char* mapped(off_t off, std::size_t n) const;
};

}  // namespace velt::xbase
