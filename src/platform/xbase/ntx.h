#pragma once
// NTX single-key B-tree index files: 1024-byte pages, the key expression text
// in the header. Keys are fixed-length byte strings computed by the caller
// (the table layer pairs each key function with its expression text).
//
// Thread-safety: none; one object per open file. Cross-process safety is the
// caller's: it holds the table's update lock while calling any mutating member
// and a shared lock while reading, and calls refresh() after taking a lock so
// that pages changed by another process are re-read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/result.h"

namespace velt::xbase {

// Pages each open index keeps in memory before it drops clean ones (64 MiB
// of full pages, the whole tree of a million-entry index). Tests lower it.
inline std::size_t g_ntx_cache_pages = 65536;

struct NtxInfo {
  std::string expression;  // key expression text as stored in the header
  int key_len = 0;         // bytes per key
  int key_dec = 0;         // decimals of a numeric key (informational)
  bool unique = false;
  bool descending = false;
};

class NtxIndex {
 public:
  ~NtxIndex();
  NtxIndex(NtxIndex&&) noexcept;
  NtxIndex& operator=(NtxIndex&&) noexcept;

  // Opens an existing file; refuses a truncated or foreign file with the reason.
  static Result<NtxIndex> open(const std::string& path, bool read_only = false);
  // Writes a complete index from (key, recno) pairs in one pass (bulk build).
  // Entries need not be sorted; keys shorter than key_len are blank-padded.
  static Result<NtxIndex> build(const std::string& path, const NtxInfo& info,
                                std::vector<std::pair<std::string, std::uint32_t>> entries);
  // The same from keys laid side by side, key_len bytes each (already
  // padded), recnos[i] being the record of the i-th key.
  static Result<NtxIndex> build(const std::string& path, const NtxInfo& info, std::string keys,
                                std::vector<std::uint32_t> recnos);

  const NtxInfo& info() const;
  const std::string& path() const;

  // Maintenance. Equal keys are ordered by record number. Keys shorter than
  // key_len are blank-padded, longer ones refused. A unique index keeps only
  // the first entry of a key: inserting another is a no-op. Removing an entry
  // that is not there is an error, except in a unique index.
  Status insert(std::string_view key, std::uint32_t recno);
  Status remove(std::string_view key, std::uint32_t recno);

  // Re-reads the header; drops cached pages when another process changed the file.
  Status refresh();
  // The table's record count, as its holder last read it: a page whose
  // entries point beyond it (or at record 0) counts as damaged. 0: unknown,
  // only record 0 is refused.
  void set_record_limit(std::uint32_t count);
  // Writes buffered pages and the header through to the file (fsync not
  // implied). Call it once every change of the table is in the index: it
  // also clears the change mark.
  Status flush();
  // Marks the file as lagging its table until the next flush(): a change
  // mark in the header and a lock held meanwhile. insert() and remove() do
  // it themselves; call it before changing the table ahead of the index. An
  // open (or refresh) that finds a mark whose writer is gone refuses the
  // file: it was left behind its table by a process that stopped.
  Status begin_change();
  // Changed pages or header not yet written.
  bool dirty() const;

  // Cursor. seek() positions on the first entry whose key begins with `key`
  // (a shorter key compares on its own length) and returns true when found;
  // when not found the cursor stays on the next greater entry (soft seek) or
  // at eof(). Descending indexes order keys from greatest to least.
  bool seek(std::string_view key);
  // Positions on the entry for exactly this key and record (used to resync
  // the cursor after a record moved); false when absent.
  bool seek_exact(std::string_view key, std::uint32_t recno);
  bool go_top();
  bool go_bottom();
  bool next();  // false at end (then eof())
  bool prev();  // false before the first (then bof())
  bool eof() const;
  bool bof() const;
  std::uint32_t recno() const;   // 0 at eof
  std::string_view key() const;  // current key bytes (key_len)

  // Walks every entry in order (for integrity checks and tests).
  Status for_each(const std::function<bool(std::string_view key, std::uint32_t recno)>& fn);

  // Checks the whole tree: page pointers, ordering, equal leaf depth, no page
  // reached twice, and the free list. With require_fill every page but the
  // root must be at least half full (true of files this class writes).
  Status verify(bool require_fill = false);

  // The failure behind the last cursor call that returned false, if any
  // (cursor calls return bool, so a corrupt page is reported here).
  const std::optional<Error>& last_error() const;

 private:
  struct Impl;
  explicit NtxIndex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velt::xbase
