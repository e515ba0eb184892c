#pragma once
// Work areas: an open table with its indexes, a current record and the
// xBase record operations; and the Workspace of numbered slots (1-250) with
// aliases.
//
// Main API (platform/xbase/workarea.h):
//   Workspace ws;                           ws.use(slot, "24/05/dow", "dow", {.exclusive = false})
//   ws.select(5) / ws.select("dow");        WorkArea* a = ws.current() / ws.area("dow") /
//   ws.area(5) a->attach_index("24/05/dow1.ntx", key_fn)          first attached = controlling
//   order a->create_index(path, {expression, key_fn, key_len}) / a->reindex() / a->set_order(n)
//   a->go_top() go_bottom() go_to(n) skip(n) seek(key, soft)  -> Status
//   a->eof() bof() found() recno() reccount()
//   a->str("NAME") num() date() day() logical() deleted()     reads of the current record
//   a->put_str("NAME", v) put_num() put_date() put_day() put_bool()  (record lock needed when
//   shared) a->try_lock_record() try_lock_file() try_append_blank() -> Result<bool>: one attempt
//   each a->unlock() commit() delete_record() recall() zap() pack() a->set_filter(pred)
//   set_relation(child, key_fn) a->copy_to(path) append_from(other) total_to(path, key_fn,
//   sum_fields) set_deleted(false) / ShowDeleted guard: deleted records visible for a moment
//
// Buffering: field writes change the record buffer; the buffer is written
// (with its index keys) when the area moves, unlocks, commits or closes, or on
// flush(). Every attached index is kept current: on a change of key the old
// entry goes and the new one is added; deleted records keep their entries and
// are hidden on navigation while deleted records are hidden.
//
// Sharing: a shared open takes the table's update lock exclusively for each
// write (header, record, index pages) and shared for each read, refreshing
// the header count and the controlling index after taking it. Every index
// write moves the record count or the change counter, so the index file is
// checked again only when one of them moved. Locks are single attempts; the
// retry and wait policies are the caller's.
//
// The read-ahead of natural-order scans is used only while the table's
// change counter is the one it was read under, so a record another
// workstation wrote is always read again; this open's own writes update it
// in place. Records must therefore be written through the work area, not
// through file() directly.
//
// Thread-safety: none. A Workspace and its areas belong to one thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/ntx.h"
#include "platform/xbase/record.h"

namespace velt::xbase {

// Computes an index key or a relation key from a record.
using KeyFn = std::function<std::string(const Record&)>;
using FilterFn = std::function<bool(const Record&)>;

// Program-wide: are deleted records hidden from navigation (default yes)?
void set_deleted(bool hide);
bool deleted_hidden();

// Shows deleted records while it lives; restores the previous setting.
class ShowDeleted {
 public:
  ShowDeleted() : prev_(deleted_hidden()) { set_deleted(false); }
  ~ShowDeleted() { set_deleted(prev_); }
  ShowDeleted(const ShowDeleted&) = delete;
  ShowDeleted& operator=(const ShowDeleted&) = delete;

 private:
  bool prev_;
};

// A new index: the expression text stored in the file, the key function and
// the fixed key length (keys are blank-padded or cut to it).
struct IndexDef {
  std::string expression;
  KeyFn key;
  int key_len = 0;
  int key_dec = 0;
  bool unique = false;
  bool descending = false;
};

class WorkArea {
 public:
  static Result<std::unique_ptr<WorkArea>> open(const std::string& path, const std::string& alias,
                                                OpenOptions options = {});
  struct Key {  // only open() constructs work areas
   private:
    friend class WorkArea;
    Key() = default;
  };
  WorkArea(Key, DbfFile file, std::string alias);
  ~WorkArea();  // best effort: writes a pending change; use close() to see errors
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // Writes pending changes and index pages and releases locks. The area is
  // unusable afterwards.
  Status close();

  const std::string& alias() const { return alias_; }
  const std::string& path() const { return file_.path(); }
  const Structure& structure() const { return *file_.structure(); }
  DbfFile& file() { return file_; }
  bool exclusive() const { return file_.exclusive(); }

  // ---- navigation ----
  // Each first writes back a changed record. eof(): past the last visible
  // record (recno() is then reccount()+1, fields blank). bof(): an attempt to
  // move before the first. On an empty or fully hidden table both are true.
  Status go_top();
  Status go_bottom();
  Status go_to(std::uint32_t recno);  // positions even on a hidden record
  Status skip(long n = 1);            // skip(0) re-reads the current record
  // Seeks on the controlling order: a shorter key finds the first record
  // whose key begins with it. Not found: eof(), or with soft the next greater.
  Status seek(std::string_view key, bool soft = false);
  bool found() const { return found_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  std::uint32_t recno() const { return cur_.recno(); }
  // The current record is one navigation stops on: not past the end, not
  // hidden as deleted, let through by the filter (go_to may land on others).
  bool current_visible() const { return !eof_ && visible(cur_); }
  // Record count from the header (re-read when shared).
  Result<std::uint32_t> reccount();

  void set_filter(FilterFn filter) { filter_ = std::move(filter); }
  void clear_filter() { filter_ = nullptr; }

  // ---- indexes ----
  // Opens an existing index file and adds it to the list; the key function
  // must compute what the file's expression says.
  Status attach_index(const std::string& path, KeyFn key);
  // Builds an index file from every record of the table and adds it.
  Status create_index(const std::string& path, const IndexDef& def);
  // Rebuilds every attached index from the table (exclusive opens only).
  Status reindex();
  Status clear_indexes();
  // 0 natural order, 1..index_count() an attached index.
  Status set_order(int n);
  int order() const { return order_; }
  int index_count() const { return static_cast<int>(indexes_.size()); }
  NtxIndex& index(int n) { return indexes_[n - 1]->idx; }
  // The key the n-th index holds for rec (padded or cut to its length).
  std::string index_key(int n, const Record& rec) const;

  // ---- the current record ----
  const Record& record() const { return cur_; }
  Record blank_record() const { return file_.blank_record(); }
  bool has(std::string_view name) const { return cur_.has(name); }
  std::string str(std::string_view name) const { return cur_.str(name); }
  double num(std::string_view name) const { return cur_.num(name); }
  std::string date(std::string_view name) const { return cur_.date(name); }
  std::int32_t day(std::string_view name) const { return cur_.day(name); }
  bool logical(std::string_view name) const { return cur_.logical(name); }
  bool deleted() const { return cur_.deleted(); }

  // Field writes into the buffer. Refused at eof, on a read-only open, or in
  // a shared open without the record or file lock.
  Status put_str(std::string_view name, std::string_view text);
  Status put_num(std::string_view name, double value);
  Status put_date(std::string_view name, std::string_view yyyymmdd);
  Status put_day(std::string_view name, std::int32_t day);
  Status put_bool(std::string_view name, bool value);
  // Copies every field of values (same layout) into the current record.
  Status put_record(const Record& values);
  Status delete_record();
  Status recall();

  // Adds a blank record and makes it current; when shared the new record is
  // locked and this open's other record locks are released. false: another
  // workstation holds the table lock.
  Result<bool> try_append_blank();
  // Adds a complete record (same layout, e.g. from blank_record()) with its
  // index keys at once; locking as try_append_blank.
  Result<bool> try_append(const Record& values);
  // Adds complete records (same layout) with their index keys in one step:
  // one write of the records, one of each index's pages. The last becomes
  // current; locking as try_append_blank (the last record is locked).
  Result<bool> try_append_all(const std::vector<Record>& values);

  // Writes a changed record with its index keys.
  Status flush();
  // flush() and then data and indexes through to the disk.
  Status commit();
  // commit() without the syncs: the record and every index page held in
  // memory handed to the system, for one sync of the whole filesystem to
  // take to the disk with other tables.
  Status write_through();

  // ---- locks (single attempts) ----
  Result<bool> try_lock_record();  // the current record; re-read once locked
  Result<bool> try_lock_record(std::uint32_t recno);
  // The current record, keeping the other record locks of this open.
  Result<bool> try_lock_record_also();
  Result<bool> try_lock_file();
  Status unlock();  // flush() and release every lock of this open
  bool record_locked() const { return !eof_ && file_.record_locked(cur_.recno()); }

  // ---- relations ----
  // After every move of this area the child seeks key(current record) on its
  // controlling order; a child without one goes to that record number.
  Status set_relation(WorkArea& child, KeyFn key);
  void clear_relations() { relations_.clear(); }
  void drop_relations_to(const WorkArea* child);

  // ---- whole table ----
  Status zap();   // exclusive
  Status pack();  // exclusive; rebuilds the indexes
  // Copies the visible records from the top in the current order to a new
  // table (all fields, or those named). Returns the number copied.
  Result<std::uint32_t> copy_to(const std::string& path,
                                const std::vector<std::string>& fields = {});
  // Appends the visible records of source (from its top, its order) copying
  // same-named fields of compatible types; source's position is restored.
  Result<std::uint32_t> append_from(WorkArea& source);
  Result<std::uint32_t> append_from(const std::string& path);
  // Writes one record per run of equal keys (visible records from the top in
  // the current order) to a new table of the same layout: the first record
  // of each run with the named numeric fields summed over the run.
  Result<std::uint32_t> total_to(const std::string& path, const KeyFn& key,
                                 const std::vector<std::string>& sum_fields);

 private:
  // Takes back a record just appended whose keys could not all be entered:
  // its keys from the first `inserted` indexes, and the record itself.
  void undo_append(const Record& rec, size_t inserted);
  struct Attached {
    NtxIndex idx;
    KeyFn fn;
    // The table header's record count and change counter when the index was
    // last checked against its file (shared opens): while both read the
    // same, no workstation has changed the file since.
    bool checked = false;
    std::uint32_t checked_count = 0;
    std::uint32_t checked_changes = 0;
  };
  struct Relation {
    WorkArea* child;
    KeyFn key;
  };
  enum class Resync { kExact, kAfter };

  Error err(const std::string& reason) const { return make_error(file_.path(), reason); }
  Status check_writable() const;
  bool visible(const Record& r) const;
  std::string key_of(const Attached& a, const Record& r) const;

  // Read scope: the update lock shared plus refreshed count and index.
  Result<std::optional<DbfFile::UpdateGuard>> begin_read();
  Status read_rec(std::uint32_t recno, Record& rec);  // through the read-ahead
  Status read_one(std::uint32_t recno, Record& rec);  // from it when held there
  // Reads and makes current; from_disk bypasses the read-ahead (after a lock).
  Status position(std::uint32_t recno, bool from_disk = false);
  Status position_from_index();
  void set_eof();
  Status finish_move();  // relations
  Resync resync(NtxIndex& idx);
  Status skip_natural(long n);
  Status skip_index(long n);
  void take_scratch();
  Status top_locked();
  Status bottom_locked();
  // Writes index pages held in memory; when shared, under the update lock
  // with the change counter moved (a failed change may have left some).
  Status flush_indexes();
  // The same with the update lock held and the counter or count moved.
  Status write_index_pages();
  Status follow(const std::string& key);
  Status restore_position(std::uint32_t recno, bool was_eof);
  Status build_keys(const std::vector<std::pair<const KeyFn*, int>>& defs,
                    std::vector<std::string>& keys, std::vector<std::uint32_t>& recnos);
  Result<bool> add_record(Record r, bool defer_keys);
  void invalidate_cache() { block_n_ = 0; }
  // Puts rec's bytes over the read-ahead's copy of its record, if held.
  void update_cached(const Record& rec);

  DbfFile file_;
  std::string alias_;
  std::vector<std::unique_ptr<Attached>> indexes_;
  int order_ = 0;
  Record cur_;
  Record orig_;               // the current record as on disk
  Record scratch_;            // a candidate record while moving
  bool pending_new_ = false;  // appended; index keys not yet added
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  std::string pos_key_;  // controlling-order key of the current record
  bool cursor_ok_ = false;
  FilterFn filter_;
  std::vector<Relation> relations_;
  bool closed_ = false;
  // Read-ahead of consecutive records for natural-order scans, and the
  // change counter it was read under.
  std::string block_;
  std::uint32_t block_first_ = 0;
  std::uint32_t block_n_ = 0;
  std::uint32_t cached_changes_ = 0;
};

// Numbered slots 1-250, each empty or holding a work area with its alias.
class Workspace {
 public:
  static constexpr int kSlots = 250;
  Workspace() = default;
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Opens a table into slot (0: the first free slot), closing what was there,
  // and selects it. The alias must not be used by another slot.
  Result<int> use(int slot, const std::string& path, const std::string& alias,
                  OpenOptions options = {});
  // Opens into the selected slot.
  Result<int> use(const std::string& path, const std::string& alias, OpenOptions options = {}) {
    return use(selected_, path, alias, options);
  }
  Status close(int slot);
  Status close_all();

  bool select(int slot);                // false when out of 1-250
  bool select(std::string_view alias);  // false when no slot has it
  int selected() const { return selected_; }
  WorkArea* current() const { return area(selected_); }
  WorkArea* area(int slot) const;
  WorkArea* area(std::string_view alias) const;
  int slot_of(std::string_view alias) const;  // 0 when none
  int free_slot() const;                      // 0 when all taken

 private:
  std::array<std::unique_ptr<WorkArea>, kSlots + 1> slots_;
  int selected_ = 1;
};

}  // namespace velt::xbase
