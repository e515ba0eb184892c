/*
 * Manages one open table as a work area: a current record (cur_) with an unchanged copy (orig_), a
 * scratch buffer that reads land in, a block of read-ahead records, attached indexes with one
 * chosen as the controlling order, and relations that make child areas follow the current record.
 * Each move flushes a changed current record, then positions inside a read scope from begin_read,
 * and finally calls finish_move to move the children. On shared opens that scope holds a read
 * update lock and drops stale read-ahead or index pages. Writes go through flush, add_record and
 * try_append_all, which hold the write update lock, keep index entries in step with the record and
 * undo an append whose keys fail. Workspace owns numbered slots of work areas that are reached by
 * number or by alias without regard to case.
 */
#include "platform/xbase/workarea.h"
#include "platform/sys/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velt::xbase {
namespace {

// Shared by every work area: visible() skips records marked deleted while this is true.
// set_deleted and deleted_hidden are its only setter and getter here.
bool g_hide_deleted = true;

// Natural-order read-ahead: bytes per block.
constexpr std::uint32_t kReadAheadBytes = 32 * 1024;
// Records asked of read_block per call when build_keys collects index keys; on shared opens it is
// also how many records are read under one read update lock.
constexpr std::uint32_t kBuildBatch = 512;

// Appends ext only when the last path component has no dot; a dot in a directory name does not
// count. Example: "data.v1/cust" gets ".dbf", while "cust.old" is returned as it is.
std::string with_ext(const std::string& path, const char* ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  return path + ext;
}

// Lowercases ASCII letters only; every other byte passes through unchanged. Used to compare
// aliases without regard to case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// 'N' and 'F' fields count as one numeric family, so values may move between them in map_fields
// and copy_fields.
bool numeric_type(char t) {
  return t == 'N' || t == 'F';
}

// Pairs a field index in the destination structure with the index of the same-named field in the
// source structure.
struct FieldMap {
  int dst;
  int src;
};

// Same-named fields whose types can carry the value across.
std::vector<FieldMap> map_fields(const Structure& dst, const Structure& src) {
  std::vector<FieldMap> out;
  for (int i = 0; i < dst.count(); ++i) {
    // Fields missing from src are skipped, and so is a name match with unrelated types such as 'C'
    // against 'N', so that destination field keeps its blank value.
    int j = src.index_of(dst.field(i).name);
    if (j < 0) continue;
    char a = dst.field(i).type, b = src.field(j).type;
    if (a == b || (numeric_type(a) && numeric_type(b))) out.push_back({i, j});
  }
  return out;
}

// Moves each mapped value by the route the pair allows. Character fields go through put_str_at
// with the source's raw text. Fields of equal length and decimals are copied byte for byte.
// Numeric fields of other widths go through num_at and put_num_at. A pair of the same
// non-character, non-numeric type whose length or decimals differ matches none of these branches
// and is left as dst had it. The first failing put stops the copy.
Status copy_fields(const Record& src, Record& dst, const std::vector<FieldMap>& map) {
  for (const FieldMap& m : map) {
    const Field& fd = dst.structure().field(m.dst);
    const Field& fs = src.structure().field(m.src);
    if (fd.type == 'C') {
      Status st = dst.put_str_at(m.dst, src.raw_at(m.src));
      if (!st.ok()) return st;
    } else if (fd.len == fs.len && fd.dec == fs.dec) {
      std::memcpy(dst.bytes().data() + fd.offset, src.bytes().data() + fs.offset, fd.len);
    } else if (numeric_type(fd.type)) {
      Status st = dst.put_num_at(m.dst, src.num_at(m.src));
      if (!st.ok()) return st;
    }
  }
  return Status::Ok();
}

// The descriptor is closed before the sync result is checked, so a failed sync does not leave it
// open.
Status fsync_path(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(path, "cannot open to sync");
  int rc = sys::io_fdatasync(fd);
  ::close(fd);
  if (rc != 0) return make_error(path, "sync failed");
  return Status::Ok();
}

}  // namespace

// Changes what visible() lets through in every work area from their next move on; the record
// already current in each area is not read again.
void set_deleted(bool hide) {
  g_hide_deleted = hide;
}
bool deleted_hidden() {
  return g_hide_deleted;
}

// ---- opening and closing ----

WorkArea::WorkArea(Key, DbfFile file, std::string alias)
    : file_(std::move(file)), alias_(std::move(alias)) {
  // The change counter is taken at open, so the first begin_read on a shared open can tell whether
  // another workstation wrote since. cur_, orig_ and scratch_ all start as blank records of the
  // file's layout, which the byte copies between them rely on.
  cached_changes_ = file_.changes();
  cur_ = file_.blank_record();
  orig_ = cur_;
  scratch_ = cur_;
}

// Adds ".dbf" when the name has no extension, then positions on the first visible record. A
// failing go_top fails the whole open, and the area's destructor then closes the file.
Result<std::unique_ptr<WorkArea>> WorkArea::open(const std::string& path, const std::string& alias,
                                                 OpenOptions options) {
  auto f = DbfFile::open(with_ext(path, ".dbf"), options);
  if (!f) return f.error();
  auto a = std::make_unique<WorkArea>(Key(), std::move(*f), alias);
  Status st = a->go_top();
  if (!st.ok()) return st.error();
  return a;
}

WorkArea::~WorkArea() {
  if (!closed_) (void)close();  // callers that need the result close first
}

Status WorkArea::close() {
  if (closed_) return Status::Ok();
  // Every step runs even when an earlier one fails, so locks are released and the file is closed
  // regardless. The first error in the order flush, index flush, unlock is returned, and a second
  // close returns Ok.
  Status st = flush();
  Status st2 = flush_indexes();
  Status st3 = file_.unlock_all();
  closed_ = true;
  indexes_.clear();
  relations_.clear();
  file_.close();
  if (!st.ok()) return st;
  if (!st2.ok()) return st2;
  return st3;
}

// ---- helpers ----

Status WorkArea::check_writable() const {
  // These are the preconditions of every put_ method and of delete_record and recall: an open
  // area, a current record, a writable file and this process's lock on that record. Changes then
  // stay in cur_ until flush writes them.
  if (closed_) return err("work area is closed");
  if (eof_) return err("no current record (end of file)");
  if (file_.read_only()) return err("opened read-only");
  if (!file_.record_locked(cur_.recno())) {
    return err("record " + std::to_string(cur_.recno()) + " is not locked");
  }
  return Status::Ok();
}

bool WorkArea::visible(const Record& r) const {
  // A record passes when it is not hidden as deleted and the filter, if one is set, accepts it;
  // every navigation routine skips records that fail this.
  if (g_hide_deleted && r.deleted()) return false;
  return !filter_ || filter_(r);
}

std::string WorkArea::key_of(const Attached& a, const Record& r) const {
  // The key is padded with spaces or cut to the index's key_len, so it compares byte for byte with
  // stored entries. Example: with key_len 6, "AB" becomes "AB    ".
  std::string k = a.fn(r);
  k.resize(a.idx.info().key_len, ' ');
  return k;
}

std::string WorkArea::index_key(int n, const Record& rec) const {
  // n counts from 1, like order numbers; no range check is made here.
  return key_of(*indexes_[n - 1], rec);
}

// Opens the read scope every move needs. Exclusive opens take no lock; they only give the
// controlling index the record count. Shared opens hold a read update lock for as long as the
// returned guard lives and reread the record count. They also drop the read-ahead when the change
// counter has moved, and refresh the controlling index when the count or counter differs from the
// values it was last checked against.
Result<std::optional<DbfFile::UpdateGuard>> WorkArea::begin_read() {
  std::optional<DbfFile::UpdateGuard> g;
  if (file_.exclusive()) {
    if (order_ > 0) indexes_[order_ - 1]->idx.set_record_limit(file_.record_count());
    return g;
  }
  auto lock = file_.lock_update(LockKind::kRead);
  if (!lock) return lock.error();
  g.emplace(std::move(*lock));
  auto c = file_.reread_count();
  if (!c) return c.error();
  if (file_.changes() != cached_changes_) {
    // Another workstation wrote a record: the read-ahead is not trusted.
    invalidate_cache();
    cached_changes_ = file_.changes();
  }
  if (order_ > 0) {
    // Index files change only under the update lock and together with a move
    // of the count or the change counter: while both read as at the last
    // check, the pages kept are the file's and the file need not be asked.
    Attached& a = *indexes_[order_ - 1];
    a.idx.set_record_limit(file_.record_count());
    if (!a.checked || a.checked_count != file_.record_count() ||
        a.checked_changes != file_.changes()) {
      // checked is cleared before the refresh, so a failed refresh forces another one on the next
      // read even when the count and counter stay the same.
      a.checked = false;
      Status st = a.idx.refresh();
      if (!st.ok()) return st.error();
      a.checked = true;
      a.checked_count = file_.record_count();
      a.checked_changes = file_.changes();
    }
    // Shared reads do not trust the cursor's place: skip_index must find the current entry again
    // through resync and pos_key_.
    cursor_ok_ = false;
  }
  return g;
}

void WorkArea::update_cached(const Record& rec) {
  // Keeps the read-ahead block equal to what was just written or reread. Records outside the
  // block's range are ignored, because reads of them go to the file anyway.
  const std::uint32_t recno = rec.recno();
  if (recno >= block_first_ && recno < block_first_ + block_n_) {
    std::memcpy(block_.data() + static_cast<size_t>(recno - block_first_) * file_.record_len(),
                rec.bytes().data(), file_.record_len());
  }
}

// Callers hold a read scope (begin_read), which has checked the read-ahead
// against the change counter.
Status WorkArea::read_one(std::uint32_t recno, Record& rec) {
  // Outside the block the record is read from the file and the block is left as it was; inside, it
  // is copied from the block without touching the file.
  if (recno < block_first_ || recno >= block_first_ + block_n_) return file_.read(recno, rec);
  // The block copy is a raw copy of record_len bytes, so rec must have this file's layout; a
  // record of another structure is first replaced by a blank one.
  if (rec.structure_ptr() != file_.structure()) rec = file_.blank_record();
  std::memcpy(rec.bytes().data(),
              block_.data() + static_cast<size_t>(recno - block_first_) * file_.record_len(),
              file_.record_len());
  rec.set_recno(recno);
  return Status::Ok();
}

// Forward-reading variant of read_one: a miss refills the block starting at recno, so the records
// that follow in a top-to-bottom walk come from memory. It copies into rec as it stands, so rec
// must already have the file's layout.
Status WorkArea::read_rec(std::uint32_t recno, Record& rec) {
  if (recno >= block_first_ && recno < block_first_ + block_n_) {
    std::memcpy(rec.bytes().data(),
                block_.data() + static_cast<size_t>(recno - block_first_) * file_.record_len(),
                file_.record_len());
    rec.set_recno(recno);
    return Status::Ok();
  }
  // Block size in records is 32 KiB divided by the record length, but at least one. Example:
  // 300-byte records give 109 per block, and a record longer than 32 KiB gives 1.
  std::uint32_t per_block = std::max<std::uint32_t>(1, kReadAheadBytes / file_.record_len());
  auto n = file_.read_block(recno, per_block, block_);
  if (!n) return n.error();
  // Zero records read means recno lies past the end of the file.
  if (*n == 0) return err("record " + std::to_string(recno) + " out of range");
  block_first_ = recno;
  block_n_ = *n;
  std::memcpy(rec.bytes().data(), block_.data(), file_.record_len());
  rec.set_recno(recno);
  return Status::Ok();
}

// Makes the record just read into scratch_ current by swapping the buffers instead of copying, and
// sets orig_ to match, so flush sees no change. Callers set pos_key_ and cursor_ok_ themselves,
// since only they know where the index cursor stands.
void WorkArea::take_scratch() {
  std::swap(cur_, scratch_);
  orig_.bytes().assign(cur_.bytes());
  orig_.set_recno(cur_.recno());
  eof_ = bof_ = false;
  pending_new_ = false;
}

Status WorkArea::position(std::uint32_t recno, bool from_disk) {
  // from_disk bypasses the read-ahead and then updates the block's copy; the lock routines use it
  // because the record may have changed elsewhere.
  Status st = from_disk ? file_.read(recno, scratch_) : read_one(recno, scratch_);
  if (!st.ok()) return st;
  if (from_disk) update_cached(scratch_);
  take_scratch();
  // The key is computed from the record, not taken from the index cursor, so the cursor is marked
  // unsynced and the next index skip must find its entry again.
  pos_key_ = order_ > 0 ? key_of(*indexes_[order_ - 1], cur_) : std::string();
  cursor_ok_ = false;
  return Status::Ok();
}

// End of file is a blank record numbered one past the count, with orig_ made equal to it, so no
// edit is pending. Callers that arrive here from the top side set bof_ afterwards.
void WorkArea::set_eof() {
  cur_.blank();
  cur_.set_recno(file_.record_count() + 1);
  orig_.bytes().assign(cur_.bytes());
  orig_.set_recno(cur_.recno());
  eof_ = true;
  bof_ = false;
  pending_new_ = false;
  pos_key_.clear();
  cursor_ok_ = false;
}

// A child area tracks its parent here. With an order the key is sought exactly, not soft, so a
// missing key leaves the child at end of file. Without an order the key is read as a decimal
// record number. Example: "42" goes to record 42, while text that does not parse gives 0 and thus
// end of file.
Status WorkArea::follow(const std::string& key) {
  if (order_ > 0) return seek(key, false);
  char* end = nullptr;
  unsigned long n = std::strtoul(key.c_str(), &end, 10);
  return go_to(static_cast<std::uint32_t>(n));
}

Status WorkArea::finish_move() {
  // Runs after the parent's read scope is released, so each child takes its own locks, and each
  // child moves its own children in turn. The first child that fails stops the later ones from
  // being moved.
  for (const Relation& r : relations_) {
    Status st = r.child->follow(r.key(cur_));
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

Status WorkArea::restore_position(std::uint32_t recno, bool was_eof) {
  // Returns to a saved record after a pass over the whole table. An area saved at end of file goes
  // back there through go_to(0), which is out of range.
  if (!was_eof) return go_to(recno);
  Status st = go_to(0);  // past the end
  return st;
}

// ---- navigation ----

Status WorkArea::top_locked() {
  // Must run inside a read scope. Without an order it walks record numbers upward through
  // read_rec, filling the read-ahead as it goes. With an order it walks index entries from the
  // first, checking each entry's record number against the count before reading it. When no record
  // is visible the area ends at end of file with bof_ also set.
  found_ = false;
  if (order_ == 0) {
    for (std::uint32_t n = 1; n <= file_.record_count(); ++n) {
      Status st = read_rec(n, scratch_);
      if (!st.ok()) return st;
      if (visible(scratch_)) {
        take_scratch();
        return Status::Ok();
      }
    }
  } else {
    NtxIndex& idx = indexes_[order_ - 1]->idx;
    for (bool ok = idx.go_top(); ok && !idx.eof(); ok = idx.next()) {
      // An entry past the record count means the index does not match the table; the entry is
      // reported instead of being read.
      if (idx.recno() > file_.record_count()) {
        return err("index " + idx.path() + " refers to record " + std::to_string(idx.recno()) +
                   " beyond the end of the table");
      }
      Status st = read_one(idx.recno(), scratch_);
      if (!st.ok()) return st;
      if (visible(scratch_)) {
        take_scratch();
        pos_key_ = std::string(idx.key());
        cursor_ok_ = true;
        return Status::Ok();
      }
    }
    // A walk that ended because next() failed, rather than by running off the end, reports the
    // index's error instead of an empty table.
    if (idx.last_error()) return *idx.last_error();
  }
  set_eof();
  bof_ = true;
  return Status::Ok();
}

Status WorkArea::bottom_locked() {
  // Mirrors top_locked, walking from the last record backwards. The natural walk uses read_one, so
  // a backward pass does not refill the block at each miss. Here too an empty result sets bof_ as
  // well as eof_.
  found_ = false;
  if (order_ == 0) {
    // n is unsigned: with a count of zero the loop never runs, and the decrement from 1 to 0 ends
    // it.
    for (std::uint32_t n = file_.record_count(); n >= 1; --n) {
      Status st = read_one(n, scratch_);
      if (!st.ok()) return st;
      if (visible(scratch_)) {
        take_scratch();
        return Status::Ok();
      }
    }
  } else {
    NtxIndex& idx = indexes_[order_ - 1]->idx;
    for (bool ok = idx.go_bottom(); ok && !idx.bof() && !idx.eof(); ok = idx.prev()) {
      if (idx.recno() > file_.record_count()) {
        return err("index " + idx.path() + " refers to record " + std::to_string(idx.recno()) +
                   " beyond the end of the table");
      }
      Status st = read_one(idx.recno(), scratch_);
      if (!st.ok()) return st;
      if (visible(scratch_)) {
        take_scratch();
        pos_key_ = std::string(idx.key());
        cursor_ok_ = true;
        return Status::Ok();
      }
    }
    if (idx.last_error()) return *idx.last_error();
  }
  set_eof();
  bof_ = true;
  return Status::Ok();
}

// Shows the order every move keeps: pending edits are flushed, the area is positioned inside a
// read scope, and the children are moved once the scope's lock has been released.
Status WorkArea::go_top() {
  Status st = flush();
  if (!st.ok()) return st;
  {
    auto scope = begin_read();
    if (!scope) return scope.error();
    st = top_locked();
    if (!st.ok()) return st;
  }
  return finish_move();
}

Status WorkArea::go_bottom() {
  Status st = flush();
  if (!st.ok()) return st;
  {
    auto scope = begin_read();
    if (!scope) return scope.error();
    st = bottom_locked();
    if (!st.ok()) return st;
  }
  return finish_move();
}

Status WorkArea::go_to(std::uint32_t recno) {
  Status st = flush();
  if (!st.ok()) return st;
  {
    auto scope = begin_read();
    if (!scope) return scope.error();
    found_ = false;
    // Numbers outside 1..count, zero included, give end of file instead of an error. The
    // visibility filter is not applied, so a deleted or filtered record can become current this
    // way.
    if (recno >= 1 && recno <= file_.record_count()) {
      st = position(recno);
      if (!st.ok()) return st;
    } else {
      set_eof();
    }
  }
  return finish_move();
}

Status WorkArea::skip(long n) {
  Status st = flush();
  if (!st.ok()) return st;
  {
    auto scope = begin_read();
    if (!scope) return scope.error();
    found_ = false;
    // A zero skip reads the current record again, which picks up another workstation's change to
    // it and resets its key; at end of file it does nothing.
    if (n == 0) {
      if (!eof_ && cur_.recno() <= file_.record_count()) {
        st = position(cur_.recno());
        if (!st.ok()) return st;
      }
    } else {
      st = order_ == 0 ? skip_natural(n) : skip_index(n);
      if (!st.ok()) return st;
    }
  }
  return finish_move();
}

// Steps one record number at a time and counts only visible records. Example: at record 3, with
// record 4 deleted and hidden, skip(1) lands on 5. Going below 1 lands on the first visible record
// with bof_ set, and going past the count gives end of file. From end of file the walk starts at
// count+1, so skip(-1) reaches the last visible record.
Status WorkArea::skip_natural(long n) {
  int dir = n > 0 ? 1 : -1;
  long left = n > 0 ? n : -n;
  std::int64_t r = eof_ ? static_cast<std::int64_t>(file_.record_count()) + 1 : cur_.recno();
  while (left > 0) {
    r += dir;
    if (r < 1) {
      Status st = top_locked();
      if (!st.ok()) return st;
      bof_ = true;
      return Status::Ok();
    }
    if (r > file_.record_count()) {
      set_eof();
      return Status::Ok();
    }
    // Forward steps refill the read-ahead from the current place; backward steps read single
    // records on a miss.
    Status st = dir > 0 ? read_rec(static_cast<std::uint32_t>(r), scratch_)
                        : read_one(static_cast<std::uint32_t>(r), scratch_);
    if (!st.ok()) return st;
    if (!visible(scratch_)) continue;
    take_scratch();
    --left;
  }
  return Status::Ok();
}

// Finds the index cursor's place again for the current record. On an exclusive open, a cursor this
// area left in sync is trusted. Otherwise the exact key and record number are sought.
WorkArea::Resync WorkArea::resync(NtxIndex& idx) {
  if (cursor_ok_ && file_.exclusive()) return Resync::kExact;
  if (idx.seek_exact(pos_key_, cur_.recno())) {
    cursor_ok_ = true;
    return Resync::kExact;
  }
  // Our entry is gone (another workstation changed the key): continue from
  // where it would have been.
  idx.seek(pos_key_);
  while (!idx.eof() && idx.key() == pos_key_ && idx.recno() <= cur_.recno()) idx.next();
  return Resync::kAfter;
}

Status WorkArea::skip_index(long n) {
  NtxIndex& idx = indexes_[order_ - 1]->idx;
  int dir = n > 0 ? 1 : -1;
  long left = n > 0 ? n : -n;
  bool after = false;  // the cursor already stands on the next entry
  // From end of file a forward skip stays where it is. A backward skip lands on the last visible
  // entry, which already counts as one step.
  if (eof_) {
    if (dir > 0) return Status::Ok();
    Status st = bottom_locked();
    if (!st.ok() || eof_) return st;
    if (--left == 0) return Status::Ok();
    cursor_ok_ = true;
  } else {
    after = resync(idx) == Resync::kAfter;
  }
  while (left > 0) {
    bool ok;
    if (dir > 0) {
      // After kAfter the cursor already stands on the next entry, so the first forward step does
      // not advance. A backward step from there goes to the previous entry, or to the last entry
      // when the cursor has fallen off the end.
      ok = after ? !idx.eof() : idx.next();
    } else if (after) {
      ok = idx.eof() ? idx.go_bottom() : idx.prev();
    } else {
      ok = idx.prev();
    }
    after = false;
    if (!ok && idx.last_error()) return *idx.last_error();
    // Running off either end works as in skip_natural: forward gives end of file, and backward
    // gives the first visible record with bof_ set.
    if (!ok || idx.eof() || idx.bof()) {
      if (dir > 0) {
        set_eof();
        return Status::Ok();
      }
      Status st = top_locked();
      if (!st.ok()) return st;
      bof_ = true;
      return Status::Ok();
    }
    if (idx.recno() > file_.record_count()) {
      return err("index " + idx.path() + " refers to record " + std::to_string(idx.recno()) +
                 " beyond the end of the table");
    }
    Status st = read_one(idx.recno(), scratch_);
    if (!st.ok()) return st;
    if (!visible(scratch_)) continue;
    take_scratch();
    pos_key_ = std::string(idx.key());
    cursor_ok_ = true;
    --left;
  }
  return Status::Ok();
}

// Looks up key in the controlling index after cutting it to the key length, so a shorter key
// matches as a prefix. From where idx.seek leaves the cursor, the loop stops on the first visible
// entry, and found_ is set when that entry's key starts with k. Example: if that entry is "SMITH
// ", seeking "SMI" sets found_. On a miss, a soft seek still stays on that entry, while a strict
// seek goes to end of file.
Status WorkArea::seek(std::string_view key, bool soft) {
  if (order_ == 0) return err("seek needs a controlling index");
  Status st = flush();
  if (!st.ok()) return st;
  {
    auto scope = begin_read();
    if (!scope) return scope.error();
    NtxIndex& idx = indexes_[order_ - 1]->idx;
    std::string k(key);
    if (static_cast<int>(k.size()) > idx.info().key_len) k.resize(idx.info().key_len);
    idx.seek(k);
    found_ = false;
    bool landed = false;
    while (!idx.eof()) {
      if (idx.recno() > file_.record_count()) {
        return err("index " + idx.path() + " refers to record " + std::to_string(idx.recno()) +
                   " beyond the end of the table");
      }
      st = read_one(idx.recno(), scratch_);
      if (!st.ok()) return st;
      if (visible(scratch_)) {
        landed = true;
        break;
      }
      if (!idx.next()) break;
    }
    if (!landed && idx.last_error()) return *idx.last_error();
    if (landed) {
      found_ = idx.key().substr(0, k.size()) == k;
      if (found_ || soft) {
        take_scratch();
        pos_key_ = std::string(idx.key());
        cursor_ok_ = true;
      } else {
        set_eof();
      }
    } else {
      set_eof();
    }
  }
  return finish_move();
}

Result<std::uint32_t> WorkArea::reccount() {
  // Exclusive opens trust the count they hold. Shared opens reread it under a read update lock
  // that lasts only for this call, so the value may be out of date by the time it is used.
  if (file_.exclusive()) return file_.record_count();
  auto g = file_.lock_update(LockKind::kRead);
  if (!g) return g.error();
  return file_.reread_count();
}

// ---- indexes ----

Status WorkArea::attach_index(const std::string& path, KeyFn key) {
  // The index is opened read-only when the table is. The first index attached becomes the
  // controlling order, and later ones are only kept up to date on writes.
  Status st = flush();
  if (!st.ok()) return st;
  auto idx = NtxIndex::open(with_ext(path, ".ntx"), file_.read_only());
  if (!idx) return idx.error();
  indexes_.push_back(std::make_unique<Attached>(Attached{std::move(*idx), std::move(key)}));
  if (indexes_.size() == 1) return set_order(1);
  return Status::Ok();
}

// For each definition, collects every record's key into one string of fixed-width slots, key_len
// bytes each and padded or cut. It also collects the record numbers in the same order, which is
// the form NtxIndex::build takes. Deleted records are included and no filter applies. Example: 3
// records with key length 4 give a 12-byte string for that key.
Status WorkArea::build_keys(const std::vector<std::pair<const KeyFn*, int>>& defs,
                            std::vector<std::string>& keys, std::vector<std::uint32_t>& recnos) {
  keys.assign(defs.size(), std::string());
  recnos.clear();
  auto count = reccount();
  if (!count) return count.error();
  for (size_t j = 0; j < defs.size(); ++j)
    keys[j].reserve(static_cast<size_t>(*count) * static_cast<size_t>(defs[j].second));
  recnos.reserve(*count);
  std::string block;
  Record rec = file_.blank_record();
  const size_t len = static_cast<size_t>(file_.record_len());
  // The records are read once, in large blocks, for every key.
  for (std::uint32_t first = 1; first <= *count; first += kBuildBatch) {
    // Shared opens take the read update lock once per batch, not for the whole pass, so other
    // workstations can write between batches. The count was read once beforehand, and a batch may
    // return fewer records than asked for.
    std::optional<DbfFile::UpdateGuard> g;
    if (!file_.exclusive()) {
      auto lock = file_.lock_update(LockKind::kRead);
      if (!lock) return lock.error();
      g.emplace(std::move(*lock));
    }
    auto n = file_.read_block(first, kBuildBatch, block);
    if (!n) return n.error();
    for (std::uint32_t i = 0; i < *n; ++i) {
      std::memcpy(rec.bytes().data(), block.data() + static_cast<size_t>(i) * len, len);
      rec.set_recno(first + i);
      recnos.push_back(first + i);
      for (size_t j = 0; j < defs.size(); ++j) {
        std::string k = (*defs[j].first)(rec);
        const size_t kl = static_cast<size_t>(defs[j].second);
        const size_t m = std::min(k.size(), kl);
        keys[j].append(k.data(), m);
        keys[j].append(kl - m, ' ');
      }
    }
  }
  return Status::Ok();
}

Status WorkArea::create_index(const std::string& path, const IndexDef& def) {
  // Builds a new index file from every record's key and attaches it; key_len is the fixed slot
  // width and must be positive.
  if (def.key_len <= 0 || !def.key) return err("index " + path + " needs a key and its length");
  Status st = flush();
  if (!st.ok()) return st;
  std::vector<std::string> keys;
  std::vector<std::uint32_t> recnos;
  st = build_keys({{&def.key, def.key_len}}, keys, recnos);
  if (!st.ok()) return st;
  NtxInfo info{def.expression, def.key_len, def.key_dec, def.unique, def.descending};
  auto idx = NtxIndex::build(with_ext(path, ".ntx"), info, std::move(keys[0]), std::move(recnos));
  if (!idx) return idx.error();
  if (!file_.exclusive() && !file_.read_only()) {
    // Another workstation may hold a file of this name open: the counter
    // makes it look at the file again.
    auto guard = file_.lock_update(LockKind::kWrite);
    if (!guard) return guard.error();
    st = file_.bump_changes();
    if (!st.ok()) return st;
  }
  // The key function is copied, not moved, because def is const and the caller keeps it.
  indexes_.push_back(std::make_unique<Attached>(Attached{std::move(*idx), def.key}));
  if (indexes_.size() == 1) return set_order(1);
  return Status::Ok();
}

Status WorkArea::reindex() {
  // Rebuilds each attached index from the table in one reading pass, keeping its path, header info
  // and key function. Each old index is closed before its file is rebuilt. A failed rebuild
  // removes that index from the list and resets the order to natural when it pointed past the
  // shortened list; indexes already rebuilt stay.
  if (!file_.exclusive()) return err("rebuilding indexes needs the table opened exclusively");
  Status st = flush();
  if (!st.ok()) return st;
  // Without indexes there is nothing to rebuild, and the table is not read.
  if (indexes_.empty()) return Status::Ok();
  std::vector<std::pair<const KeyFn*, int>> defs;
  for (const auto& a : indexes_) defs.emplace_back(&a->fn, a->idx.info().key_len);
  std::vector<std::string> keys;
  std::vector<std::uint32_t> recnos;
  st = build_keys(defs, keys, recnos);
  if (!st.ok()) return st;
  for (size_t i = 0; i < indexes_.size(); ++i) {
    NtxInfo info = indexes_[i]->idx.info();
    std::string path = indexes_[i]->idx.path();
    KeyFn fn = std::move(indexes_[i]->fn);
    indexes_[i].reset();  // the old file is closed before it is replaced
    auto idx = NtxIndex::build(path, info, std::move(keys[i]),
                               i + 1 < indexes_.size() ? recnos : std::move(recnos));
    if (!idx) {
      indexes_.erase(indexes_.begin() + static_cast<long>(i));
      if (order_ > index_count()) order_ = 0;
      return idx.error();
    }
    indexes_[i] = std::make_unique<Attached>(Attached{std::move(*idx), std::move(fn)});
  }
  cursor_ok_ = false;
  return Status::Ok();
}

Status WorkArea::clear_indexes() {
  // Index pages are flushed before the indexes are dropped. The area falls back to natural order
  // even when that flush failed, and its error is still returned.
  Status st = flush();
  if (!st.ok()) return st;
  st = flush_indexes();
  indexes_.clear();
  order_ = 0;
  pos_key_.clear();
  cursor_ok_ = false;
  return st;
}

Status WorkArea::set_order(int n) {
  // Order 0 selects natural record order, and 1..count picks an attached index. The current record
  // does not move; only its key in the new order is recorded, for the next skip.
  if (n < 0 || n > index_count()) return err("no index number " + std::to_string(n));
  Status st = flush();
  if (!st.ok()) return st;
  order_ = n;
  pos_key_ = n > 0 && !eof_ ? key_of(*indexes_[n - 1], cur_) : std::string();
  cursor_ok_ = false;
  return Status::Ok();
}

Status WorkArea::write_index_pages() {
  // Stops at the first index whose flush fails, so later indexes keep their unwritten pages.
  for (auto& a : indexes_) {
    Status st = a->idx.flush();
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

Status WorkArea::flush_indexes() {
  if (file_.exclusive() || file_.read_only()) return write_index_pages();
  // Shared opens write their pages with each change; only a failed change
  // leaves some behind.
  if (std::none_of(indexes_.begin(), indexes_.end(), [](const auto& a) { return a->idx.dirty(); }))
    return Status::Ok();
  // Leftover pages are written only under the write update lock and after refresh. The counter
  // moves before the pages are written, so other workstations treat their copies of these indexes
  // as stale.
  auto guard = file_.lock_update(LockKind::kWrite);
  if (!guard) return guard.error();
  for (auto& a : indexes_) {
    if (!a->idx.dirty()) continue;
    Status st = a->idx.refresh();  // drops them when another workstation wrote since
    if (!st.ok()) return st;
  }
  Status st = file_.bump_changes();
  if (!st.ok()) return st;
  return write_index_pages();
}

// ---- the current record ----

Status WorkArea::put_str(std::string_view name, std::string_view text) {
  // Field setters edit only cur_, after check_writable; nothing reaches the file until flush.
  Status st = check_writable();
  return st.ok() ? cur_.put_str(name, text) : st;
}
Status WorkArea::put_num(std::string_view name, double value) {
  Status st = check_writable();
  return st.ok() ? cur_.put_num(name, value) : st;
}
Status WorkArea::put_date(std::string_view name, std::string_view yyyymmdd) {
  Status st = check_writable();
  return st.ok() ? cur_.put_date(name, yyyymmdd) : st;
}
Status WorkArea::put_day(std::string_view name, std::int32_t day) {
  Status st = check_writable();
  return st.ok() ? cur_.put_day(name, day) : st;
}
Status WorkArea::put_bool(std::string_view name, bool value) {
  Status st = check_writable();
  return st.ok() ? cur_.put_bool(name, value) : st;
}
Status WorkArea::put_record(const Record& values) {
  Status st = check_writable();
  if (!st.ok()) return st;
  if (values.bytes().size() != cur_.bytes().size()) return err("record of another layout");
  // The first byte, which holds the deletion flag in the DBF layout, is kept from the current
  // record; only the field bytes after it are replaced.
  cur_.bytes().replace(1, std::string::npos, values.bytes(), 1, std::string::npos);
  return Status::Ok();
}
Status WorkArea::delete_record() {
  Status st = check_writable();
  if (st.ok()) cur_.set_deleted(true);
  return st;
}
Status WorkArea::recall() {
  Status st = check_writable();
  if (st.ok()) cur_.set_deleted(false);
  return st;
}

void WorkArea::drop_changes() {
  // Restores cur_ from orig_. A freshly appended record with deferred keys keeps its bytes,
  // because flush must still complete its append.
  if (closed_ || eof_ || pending_new_) return;
  cur_.bytes().assign(orig_.bytes());
}

// Writes the current record when it differs from orig_, or when it is a new record whose keys are
// still pending. It needs this process's lock on the record. Under the write update lock it moves
// each index entry from the old key to the new one, or inserts it for a new record, and then
// writes the record. Shared opens refresh each index first and write the index pages right after
// the record.
Status WorkArea::flush() {
  if (closed_ || eof_ || cur_.recno() == 0) return Status::Ok();
  if (!pending_new_ && cur_.bytes() == orig_.bytes()) return Status::Ok();
  if (file_.read_only()) return err("opened read-only");
  if (!file_.record_locked(cur_.recno())) {
    return err("record " + std::to_string(cur_.recno()) + " changed without its lock");
  }
  auto guard = file_.lock_update(LockKind::kWrite);
  if (!guard) return guard.error();
  const bool shared = !file_.exclusive();
  size_t inserted = 0;  // indexes that took the new record's key
  // Entries may point at any record another workstation has appended.
  auto count = file_.reread_count();
  if (!count) return count.error();
  // inserted counts the indexes that already hold a new record's key, so that a failure takes
  // exactly those back out.
  auto change_keys = [&]() -> Status {
    for (size_t i = 0; i < indexes_.size(); ++i) {
      Attached& a = *indexes_[i];
      if (shared) {
        Status st = a.idx.refresh();
        if (!st.ok()) return st;
      }
      a.idx.set_record_limit(*count);
      std::string nk = key_of(a, cur_);
      if (pending_new_) {
        Status st = a.idx.insert(nk, cur_.recno());
        if (!st.ok()) return st;
        ++inserted;
      } else {
        std::string ok = key_of(a, orig_);
        // An unchanged key leaves the index alone. A changed one is removed under the old key and
        // inserted under the new one, both for this record number.
        if (ok == nk) continue;
        Status st = a.idx.remove(ok, cur_.recno());
        if (st.ok()) st = a.idx.insert(nk, cur_.recno());
        if (!st.ok()) return st;
      }
      // Tracking the controlling key lets the next skip start from the record's new place in the
      // order.
      if (static_cast<int>(i) == order_ - 1) pos_key_ = nk;
    }
    return Status::Ok();
  };
  Status st = change_keys();
  if (!indexes_.empty()) cursor_ok_ = false;
  if (!st.ok()) {
    // A new record whose keys could not all be entered goes again: a record
    // the indexes do not know would be lost to every order, and a blank one
    // would stay in place of the one typed.
    if (pending_new_) undo_append(cur_, inserted);
    // A large change may already have written pages: others must look again.
    if (shared) (void)file_.bump_changes();  // best effort; the change's own error is returned
    return st;
  }
  // The record is written only after all its keys, so a key failure on an existing record leaves
  // the file's copy as it was.
  st = file_.write(cur_);
  if (shared) {
    // Our write moved the counter by one; any other move means another
    // workstation wrote since the read-ahead was read.
    if (!st.ok() || file_.changes() != cached_changes_ + 1) invalidate_cache();
    cached_changes_ = file_.changes();
  }
  if (!st.ok()) return st;
  update_cached(cur_);
  if (shared) {
    st = write_index_pages();
    if (!st.ok()) return st;
  }
  // orig_ now matches the file, so a later flush with no further edits does nothing.
  orig_.bytes().assign(cur_.bytes());
  pending_new_ = false;
  return Status::Ok();
}

Status WorkArea::write_through() {
  // Writes the pending record and then any index pages still held in memory.
  Status st = flush();
  if (!st.ok()) return st;
  return flush_indexes();
}

Status WorkArea::commit() {
  // Goes further than write_through: the table is synced, and on a writable open each index file
  // is then synced by path. The first failure stops the rest.
  Status st = write_through();
  if (!st.ok()) return st;
  st = file_.sync();
  if (!st.ok()) return st;
  if (file_.read_only()) return Status::Ok();
  for (auto& a : indexes_) {
    st = fsync_path(a->idx.path());
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

// Takes a failed append back out. Keys are removed from the first inserted indexes, which are the
// ones that took them, and then the record is cut off the file or, failing that, written back
// marked deleted. The area is left at end of file with the read-ahead dropped, because the block
// may hold the vanished record.
void WorkArea::undo_append(const Record& rec, size_t inserted) {
  const std::uint32_t recno = rec.recno();
  for (size_t j = 0; j < inserted && j < indexes_.size(); ++j) {
    // Best effort: the index already failed once, and the record goes below
    // whatever these give; a rebuild puts every index right.
    (void)indexes_[j]->idx.remove(key_of(*indexes_[j], rec), recno);  // best effort, see above
  }
  // The last record is cut off the file; one that another workstation has
  // appended after stays, deleted, with what was typed into it.
  if (!file_.drop_last(recno).ok()) {
    Record gone = rec;
    gone.set_deleted(true);
    (void)file_.write(gone);  // best effort; the append's own error is returned
  }
  pending_new_ = false;
  eof_ = true;
  cursor_ok_ = false;
  invalidate_cache();
}

// Appends r under the write update lock. The record number after the current count is locked
// first; when it is held elsewhere the result is false and nothing is written. With defer_keys no
// keys are entered: the record becomes current with pending_new_ set, and its first flush inserts
// the keys. Without it, each index takes the key at once, and a failing insert undoes the append.
Result<bool> WorkArea::add_record(Record r, bool defer_keys) {
  Status st = flush();
  if (!st.ok()) return st.error();
  if (closed_) return err("work area is closed");
  if (file_.read_only()) return err("opened read-only");
  if (r.bytes().size() != static_cast<size_t>(file_.record_len())) {
    return err("record of another layout");
  }
  {
    auto guard = file_.lock_update(LockKind::kWrite);
    if (!guard) return guard.error();
    auto count = file_.reread_count();
    if (!count) return count.error();
    auto got = file_.try_lock_record(*count + 1);
    if (!got) return got.error();
    if (!*got) return false;
    const bool shared = !file_.exclusive();
    if (!defer_keys && shared) {
      for (auto& a : indexes_) {
        st = a->idx.refresh();
        if (!st.ok()) return st.error();
      }
    }
    // The indexes lag the table from the append until their keys are
    // written: say so in their files first, so that a crash in between is
    // noticed by whoever opens them next.
    for (auto& a : indexes_) {
      st = a->idx.begin_change();
      if (!st.ok()) return st.error();
    }
    auto recno = file_.append(r);
    if (!recno) return recno.error();
    std::string order_key;
    if (!defer_keys) {
      for (size_t i = 0; i < indexes_.size(); ++i) {
        indexes_[i]->idx.set_record_limit(*recno);
        std::string k = key_of(*indexes_[i], r);
        st = indexes_[i]->idx.insert(k, *recno);
        if (!st.ok()) {
          undo_append(r, i);
          if (shared) (void)file_.bump_changes();  // best effort; the insert's error is returned
          return st.error();
        }
        if (static_cast<int>(i) == order_ - 1) order_key = std::move(k);
      }
      if (shared) {
        st = write_index_pages();
        if (!st.ok()) return st.error();
      }
    }
    std::swap(cur_, r);
    orig_.bytes().assign(cur_.bytes());
    orig_.set_recno(cur_.recno());
    pending_new_ = defer_keys;
    eof_ = bof_ = found_ = false;
    // A deferred record's controlling key is computed now from its present values, the same key
    // flush will insert unless the record is edited first.
    if (order_ > 0 && defer_keys) order_key = key_of(*indexes_[order_ - 1], cur_);
    pos_key_ = std::move(order_key);
    cursor_ok_ = false;
  }
  st = finish_move();
  if (!st.ok()) return st.error();
  return true;
}

// Appends a batch under one write update lock and one record lock on the number the last new
// record will take; false means that lock was held elsewhere and nothing was written. All layouts
// are checked before anything is locked. Keys go in record by record, and a failed insert removes
// every record of the batch.
Result<bool> WorkArea::try_append_all(const std::vector<Record>& values) {
  if (values.empty()) return true;
  if (values.size() == 1) return try_append(values.front());
  Status st = flush();
  if (!st.ok()) return st.error();
  if (closed_) return err("work area is closed");
  if (file_.read_only()) return err("opened read-only");
  std::vector<Record> recs;
  recs.reserve(values.size());
  for (const Record& v : values) {
    if (v.bytes().size() != static_cast<size_t>(file_.record_len())) {
      return err("record of another layout");
    }
    Record r = file_.blank_record();
    r.bytes() = v.bytes();
    recs.push_back(std::move(r));
  }
  {
    auto guard = file_.lock_update(LockKind::kWrite);
    if (!guard) return guard.error();
    auto count = file_.reread_count();
    if (!count) return count.error();
    auto got = file_.try_lock_record(*count + static_cast<std::uint32_t>(recs.size()));
    if (!got) return got.error();
    if (!*got) return false;
    const bool shared = !file_.exclusive();
    if (shared) {
      for (auto& a : indexes_) {
        st = a->idx.refresh();
        if (!st.ok()) return st.error();
      }
    }
    // As add_record: the indexes say they lag the table first.
    for (auto& a : indexes_) {
      st = a->idx.begin_change();
      if (!st.ok()) return st.error();
    }
    st = file_.append_all(recs);
    if (!st.ok()) return st.error();
    const std::uint32_t last = recs.back().recno();
    std::string order_key;
    for (size_t n = 0; n < recs.size(); ++n) {
      for (size_t i = 0; i < indexes_.size(); ++i) {
        indexes_[i]->idx.set_record_limit(last);
        std::string k = key_of(*indexes_[i], recs[n]);
        st = indexes_[i]->idx.insert(k, recs[n].recno());
        if (!st.ok()) {
          // Every record of the step goes again, the last first, each with
          // the keys it had taken.
          for (size_t m = recs.size(); m-- > 0;) {
            // Records before the failing one took every index, the failing one took the first i,
            // and later ones took none. Example: with 3 records and a failure at index 1 of record
            // 1, record 2 is undone with 0, record 1 with 1 and record 0 with all.
            undo_append(recs[m], m < n ? indexes_.size() : m == n ? i : 0);
          }
          if (shared) (void)file_.bump_changes();  // the failure is returned below
          return st.error();
        }
        if (n + 1 == recs.size() && static_cast<int>(i) == order_ - 1) order_key = std::move(k);
      }
    }
    if (shared) {
      st = write_index_pages();
      if (!st.ok()) return st.error();
    }
    // The batch's last record becomes current; a swap is used because recs is discarded
    // afterwards.
    std::swap(cur_, recs.back());
    orig_.bytes().assign(cur_.bytes());
    orig_.set_recno(cur_.recno());
    pending_new_ = false;
    eof_ = bof_ = found_ = false;
    pos_key_ = std::move(order_key);
    cursor_ok_ = false;
  }
  st = finish_move();
  if (!st.ok()) return st.error();
  return true;
}

Result<bool> WorkArea::try_append_blank() {
  // Blank appends defer their keys: the record is meant to be filled in, and flush then enters the
  // keys for its final values.
  return add_record(file_.blank_record(), true);
}

Result<bool> WorkArea::try_append(const Record& values) {
  // The caller's bytes are copied into a record bound to this file's structure, so values of the
  // same length from another area are accepted.
  Record r = file_.blank_record();
  if (values.bytes().size() != r.bytes().size()) return err("record of another layout");
  r.bytes() = values.bytes();
  return add_record(std::move(r), false);
}

// ---- locks ----

Result<bool> WorkArea::try_lock_record() {
  // Locks the current record; at end of file there is none to lock.
  if (eof_) return err("no current record to lock");
  return try_lock_record(cur_.recno());
}

// Pending edits are flushed first. When recno is the current record on a shared open, that record
// is read again from disk under a read scope and the read-ahead copy is updated, so edits start
// from the file's present values. A failed or refused lock attempt is returned as it is.
Result<bool> WorkArea::try_lock_record(std::uint32_t recno) {
  Status st = flush();
  if (!st.ok()) return st.error();
  auto got = file_.try_lock_record(recno);
  if (!got || !*got) return got;
  if (!eof_ && recno == cur_.recno() && !file_.exclusive()) {
    // Another workstation may have changed it since we read it.
    auto scope = begin_read();
    if (!scope) return scope.error();
    if (recno <= file_.record_count()) {
      st = position(recno, true);
      if (!st.ok()) return st.error();
    }
  }
  return true;
}

Result<bool> WorkArea::try_lock_record_also() {
  // Works like try_lock_record on the current record, but through the file's try_lock_record_also.
  if (eof_) return err("no current record to lock");
  Status st = flush();
  if (!st.ok()) return st.error();
  const std::uint32_t recno = cur_.recno();
  auto got = file_.try_lock_record_also(recno);
  if (!got || !*got) return got;
  if (!file_.exclusive()) {
    // Another workstation may have changed it since we read it.
    auto scope = begin_read();
    if (!scope) return scope.error();
    if (recno <= file_.record_count()) {
      st = position(recno, true);
      if (!st.ok()) return st.error();
    }
  }
  return true;
}

Result<bool> WorkArea::try_lock_file() {
  // After the file lock, a shared open reads the current record again from disk, as it does after
  // a record lock.
  Status st = flush();
  if (!st.ok()) return st.error();
  auto got = file_.try_lock_file();
  if (!got || !*got) return got;
  if (!eof_ && !file_.exclusive()) {
    auto scope = begin_read();
    if (!scope) return scope.error();
    if (cur_.recno() <= file_.record_count()) {
      st = position(cur_.recno(), true);
      if (!st.ok()) return st.error();
    }
  }
  return true;
}

Status WorkArea::unlock() {
  // Pending edits are written first, because flush needs the record lock. Exclusive opens also
  // write index pages here, while shared opens wrote them with each change.
  Status st = flush();
  if (!st.ok()) return st;
  if (file_.exclusive()) {
    st = flush_indexes();
    if (!st.ok()) return st;
  }
  return file_.unlock_all();
}

// ---- relations ----

Status WorkArea::set_relation(WorkArea& child, KeyFn key) {
  // The child moves at once to match the current record, and again after every move of this area
  // through finish_move. Only a relation from an area to itself is refused here.
  if (&child == this) return err("a table cannot follow itself");
  relations_.push_back({&child, std::move(key)});
  return child.follow(relations_.back().key(cur_));
}

void WorkArea::drop_relations_to(const WorkArea* child) {
  // Removes every relation to child. Workspace::close calls it on all other slots, so no area
  // keeps a pointer to a closed one.
  std::erase_if(relations_, [child](const Relation& r) { return r.child == child; });
}

// ---- whole table ----

Status WorkArea::zap() {
  // Empties the table and rebuilds its indexes empty. Edits to the current record are discarded,
  // not flushed, by making orig_ equal cur_ and clearing pending_new_.
  if (!file_.exclusive()) return err("zap needs the table opened exclusively");
  pending_new_ = false;
  orig_.bytes().assign(cur_.bytes());  // changes to a record about to vanish are dropped
  invalidate_cache();
  Status st = file_.zap();
  if (!st.ok()) return st;
  st = reindex();
  if (!st.ok()) return st;
  set_eof();
  bof_ = true;
  return finish_move();
}

Status WorkArea::pack() {
  // Unlike zap, pack writes pending edits before the table is rewritten.
  if (!file_.exclusive()) return err("pack needs the table opened exclusively");
  Status st = flush();
  if (!st.ok()) return st;
  invalidate_cache();
  st = file_.pack();
  if (!st.ok()) return st;
  // set_eof runs before reindex and go_top, so no record from before the pack stays current.
  set_eof();
  st = reindex();
  if (!st.ok()) return st;
  return go_top();
}

// Creates a new table with all fields or only the named ones. It fills the table by walking this
// area in its current order, so hidden deleted records and filtered ones are left out, and each
// copied record keeps its deletion flag. Unknown field names fail before any file is created.
// Returns the number of records written and goes back to the record the area was on.
Result<std::uint32_t> WorkArea::copy_to(const std::string& path,
                                        const std::vector<std::string>& fields) {
  std::vector<FieldSpec> specs;
  if (fields.empty()) {
    specs = structure().specs();
  } else {
    for (const std::string& name : fields) {
      int i = structure().index_of(name);
      if (i < 0) return err("no field " + name);
      const Field& f = structure().field(i);
      specs.push_back({f.name, f.type, f.len, f.dec});
    }
  }
  std::string target_path = with_ext(path, ".dbf");
  Status st = DbfFile::create(target_path, specs);
  if (!st.ok()) return st.error();
  auto target = DbfFile::open(target_path, {.exclusive = true});
  if (!target) return target.error();
  auto map = map_fields(*target->structure(), structure());
  std::uint32_t saved = cur_.recno();
  bool was_eof = eof_;
  std::uint32_t n = 0;
  Record out = target->blank_record();
  // A failed move, copy or append ends the loop with st set; the old position is then not
  // restored.
  for (st = go_top(); st.ok() && !eof_; st = skip(1)) {
    out.blank();
    st = copy_fields(cur_, out, map);
    if (!st.ok()) break;
    out.set_deleted(cur_.deleted());
    auto added = target->append(out);
    if (!added) {
      st = added.error();
      break;
    }
    ++n;
  }
  if (!st.ok()) return st.error();
  st = restore_position(saved, was_eof);
  if (!st.ok()) return st.error();
  return n;
}

// Copies the source's records into this table in the source's current order through add_record, so
// every index here takes each key. A lock held elsewhere on the next record number stops the copy
// with an error, and records already appended stay. The source's pending edits are flushed first,
// so what is copied matches its file.
Result<std::uint32_t> WorkArea::append_from(WorkArea& source) {
  if (&source == this) return err("cannot append a table to itself");
  Status st = source.flush();
  if (!st.ok()) return st.error();
  auto map = map_fields(structure(), source.structure());
  std::uint32_t saved = source.recno();
  bool was_eof = source.eof();
  std::uint32_t n = 0;
  Record out = file_.blank_record();
  for (st = source.go_top(); st.ok() && !source.eof(); st = source.skip(1)) {
    out.blank();
    st = copy_fields(source.record(), out, map);
    if (!st.ok()) break;
    out.set_deleted(source.deleted());
    auto added = add_record(out, false);
    if (!added) {
      st = added.error();
      break;
    }
    if (!*added) {
      st = err("table locked by another workstation");
      break;
    }
    ++n;
  }
  if (!st.ok()) return st.error();
  st = source.restore_position(saved, was_eof);
  if (!st.ok()) return st.error();
  return n;
}

Result<std::uint32_t> WorkArea::append_from(const std::string& path) {
  // The source is opened read-only under an empty alias and closed when the temporary area goes
  // out of scope.
  auto src = WorkArea::open(path, "", {.read_only = true});
  if (!src) return src.error();
  return append_from(**src);
}

// Writes one row for each run of equal adjacent keys in the current order. The run's first record
// gives the copied field values, and each named numeric field holds the run's sum. Equal keys that
// are not adjacent give separate rows. Example: keys A, A, B with AMOUNT 2, 3, 4 give two rows, A
// with 5 and B with 4.
Result<std::uint32_t> WorkArea::total_to(const std::string& path, const KeyFn& key,
                                         const std::vector<std::string>& sum_fields) {
  std::vector<int> sums_at;
  for (const std::string& name : sum_fields) {
    int i = structure().index_of(name);
    if (i < 0) return err("no field " + name);
    if (!numeric_type(structure().field(i).type)) return err("field " + name + " is not numeric");
    sums_at.push_back(i);
  }
  std::string target_path = with_ext(path, ".dbf");
  Status st = DbfFile::create(target_path, structure().specs());
  if (!st.ok()) return st.error();
  auto target = DbfFile::open(target_path, {.exclusive = true});
  if (!target) return target.error();
  // The target has this table's full structure, so every summed field can be found in it by name.
  auto map = map_fields(*target->structure(), structure());
  std::vector<int> target_at;
  for (int i : sums_at)
    target_at.push_back(target->structure()->index_of(structure().field(i).name));

  std::uint32_t saved = cur_.recno();
  bool was_eof = eof_;
  std::uint32_t n = 0;
  Record acc = target->blank_record();
  std::vector<double> sums(sums_at.size());
  std::string acc_key;
  bool have = false;
  // Stores the sums into the accumulated row and appends it. It runs when the key changes and once
  // more after the loop for the last run.
  auto emit = [&]() -> Status {
    for (size_t j = 0; j < sums.size(); ++j) {
      Status s = acc.put_num_at(target_at[j], sums[j]);
      if (!s.ok()) return s;
    }
    acc.set_deleted(false);
    auto added = target->append(acc);
    if (!added) return added.error();
    ++n;
    return Status::Ok();
  };
  for (st = go_top(); st.ok() && !eof_; st = skip(1)) {
    std::string k = key(cur_);
    if (!have || k != acc_key) {
      if (have) {
        st = emit();
        if (!st.ok()) break;
      }
      acc.blank();
      st = copy_fields(cur_, acc, map);
      if (!st.ok()) break;
      for (size_t j = 0; j < sums.size(); ++j) sums[j] = cur_.num_at(sums_at[j]);
      acc_key = std::move(k);
      have = true;
    } else {
      for (size_t j = 0; j < sums.size(); ++j) sums[j] += cur_.num_at(sums_at[j]);
    }
  }
  if (st.ok() && have) st = emit();
  // Errors in the pass are reported against the target's path.
  if (!st.ok()) return make_error(target_path, st.error().reason);
  st = restore_position(saved, was_eof);
  if (!st.ok()) return st.error();
  return n;
}

// ---- Workspace ----

Workspace::~Workspace() {
  (void)close_all();  // callers that need the result close first
}

WorkArea* Workspace::area(int slot) const {
  // Slots are numbered 1..kSlots; slot 0, an out-of-range number and an empty slot all give null.
  if (slot < 1 || slot > kSlots) return nullptr;
  return slots_[slot].get();
}

int Workspace::slot_of(std::string_view alias) const {
  // Compares aliases without regard to case; 0 means no open area has that alias.
  std::string want = lower(alias);
  for (int i = 1; i <= kSlots; ++i) {
    if (slots_[i] && lower(slots_[i]->alias()) == want) return i;
  }
  return 0;
}

WorkArea* Workspace::area(std::string_view alias) const {
  return area(slot_of(alias));
}

int Workspace::free_slot() const {
  // Returns the lowest empty slot, or 0 when every slot is taken.
  for (int i = 1; i <= kSlots; ++i) {
    if (!slots_[i]) return i;
  }
  return 0;
}

bool Workspace::select(int slot) {
  // Only the range is checked, so an empty slot can be selected.
  if (slot < 1 || slot > kSlots) return false;
  selected_ = slot;
  return true;
}

bool Workspace::select(std::string_view alias) {
  // An unknown alias selects nothing and returns false.
  int s = slot_of(alias);
  return s > 0 && select(s);
}

Result<int> Workspace::use(int slot, const std::string& path, const std::string& alias,
                           OpenOptions options) {
  // Opens path into slot, or into the lowest free slot when slot is 0, and selects it. Without an
  // alias the file name is used, cut at its first dot: "/data/cust.dbf" gives "cust". An alias
  // open in another slot is refused. Whatever was in the target slot is closed first, and an error
  // from that close stops the open.
  if (slot == 0) slot = free_slot();
  if (slot < 1 || slot > kSlots) return make_error(path, "no free work area");
  std::string name = alias;
  if (name.empty()) {
    size_t slash = path.find_last_of('/');
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  }
  int other = slot_of(name);
  if (other != 0 && other != slot) {
    return make_error(path, "alias " + name + " already used in area " + std::to_string(other));
  }
  Status st = close(slot);
  if (!st.ok()) return st.error();
  auto a = WorkArea::open(path, name, options);
  if (!a) return a.error();
  slots_[slot] = std::move(*a);
  selected_ = slot;
  return slot;
}

Status Workspace::close(int slot) {
  // Relations that point at the area are removed from every other area before it closes. The slot
  // is emptied even when close returns an error.
  if (slot < 1 || slot > kSlots || !slots_[slot]) return Status::Ok();
  WorkArea* gone = slots_[slot].get();
  for (int i = 1; i <= kSlots; ++i) {
    if (slots_[i] && i != slot) slots_[i]->drop_relations_to(gone);
  }
  Status st = gone->close();
  slots_[slot].reset();
  return st;
}

Status Workspace::close_all() {
  Status first;
  // Closes every slot even after failures and returns the first error.
  for (int i = 1; i <= kSlots; ++i) {
    Status st = close(i);
    if (!st.ok() && first.ok()) first = st;
  }
  return first;
}

}  // namespace velt::xbase
