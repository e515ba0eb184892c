#include "platform/xbase/ntx.h"
#include "platform/sys/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory_resource>

namespace velt::xbase {
namespace {

// File layout; every integer is little-endian.
//
// Header page, offset 0:
//     0 u16 signature (6)          2 u16 update counter
//     4 u32 root page offset       8 u32 first free page (0: none)
//    12 u16 item size (key + 8)   14 u16 key size
//    16 u16 key decimals          18 u16 max items per page
//    20 u16 half page             22 char[256] key expression, NUL-terminated
//   278 u8  unique flag          280 u8  descending flag
//  1016 char[4] change mark: "CHG!" while the file may lag its table (written
//       by this program before the first change after a complete write and
//       cleared by the header write that completes the file), zeros otherwise
//
// Tree page (1024 bytes): u16 item count n, u16 offsets[max + 1] giving where
// each item slot lies in the page, then the slots. An item is u32 left child
// page offset, u32 record number and the key bytes; slot n holds only the
// rightmost child. Leaves have all child offsets 0. Every entry is stored
// exactly once, so branch pages carry real entries too. A free page keeps the
// offset of the next free page in its first four bytes.
constexpr std::uint32_t kPageSize = 1024;
constexpr unsigned kSignature = 6;
constexpr unsigned kOldSignature = 3;
constexpr int kExprOffset = 22;
constexpr int kExprSize = 256;
constexpr int kUniqueOffset = 278;
constexpr int kDescendOffset = 280;
constexpr int kMaxKeyLen = 256;
constexpr int kMarkOffset = 1016;
constexpr unsigned char kMark[4] = {'C', 'H', 'G', '!'};
// Every open that has left the change mark holds a shared lock on this byte
// (far beyond the 4 GiB an index file can reach) until it clears the mark or
// ends: a mark whose byte nobody holds was left by a process that stopped
// in the middle of a change.
constexpr off_t kChangeLock = off_t(1) << 33;
// No valid tree of 1024-byte pages within 4 GiB is this deep; deeper means a cycle.
constexpr std::size_t kMaxDepth = 40;
// Dropped pages kept for reuse, so a page read costs no allocation.
constexpr std::size_t kSpareLimit = 256;

std::uint16_t get16(const unsigned char* p) {
  return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
void put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

int max_items_for(int key_len) {
  return int((kPageSize - 2) / unsigned(key_len + 10)) - 1;
}

int sign(int c) {
  return (c > 0) - (c < 0);
}

// The sign of memcmp, eight bytes at a time and inline: keys are short and
// compared a few dozen times per seek or insert.
int bytes_cmp(const char* a, const char* b, std::size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; n > 0; ++a, ++b, --n) {
    if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
  }
  return 0;
}

std::string hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// Reads exactly n bytes at off; false on a short read or an I/O error.
bool read_at(int fd, void* buf, std::size_t n, std::uint64_t off) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    off += static_cast<std::uint64_t>(r);
  }
  return true;
}

bool write_at(int fd, const void* buf, std::size_t n, std::uint64_t off) {
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = sys::io_pwrite(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    off += static_cast<std::uint64_t>(r);
  }
  return true;
}

// Lays out one tree page: canonical slot offsets, items, rightmost child.
template <class ItemFn>
void encode_page(unsigned char* dst, int n, int max_items, int key_len, ItemFn item,
                 std::uint32_t last_child) {
  std::memset(dst, 0, kPageSize);
  const int item_size = key_len + 8;
  const int base = 2 + 2 * (max_items + 1);
  put16(dst, unsigned(n));
  for (int j = 0; j <= max_items; ++j) put16(dst + 2 + 2 * j, unsigned(base + j * item_size));
  for (int j = 0; j < n; ++j) {
    unsigned char* it = dst + base + j * item_size;
    std::uint32_t child, rec;
    const char* key;
    item(j, child, rec, key);
    put32(it, child);
    put32(it + 4, rec);
    std::memcpy(it + 8, key, std::size_t(key_len));
  }
  put32(dst + base + n * item_size, last_child);
}

// The first eight bytes of a key as one integer that orders as the bytes
// do (shorter keys padded with zero bytes).
std::uint64_t key_prefix(const char* k, std::size_t n) {
  unsigned char b[8] = {};
  std::memcpy(b, k, std::min<std::size_t>(n, 8));
  std::uint64_t v;
  std::memcpy(&v, b, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// A page in memory. Branch pages have n + 1 children; leaves have all zeros.
// The arrays live in the node's own block (one allocation, reused when the
// node is), sized at first use for the fullest page plus the one entry an
// insert adds before it splits; anything larger would come from the heap.
struct Node {
  // The fullest page: 91 items of 1-byte keys; 1024 bytes of keys at most.
  static constexpr std::size_t kBlock = 93 * 4 + 92 * 4 + 92 * 8 + 1024 + 64;
  alignas(std::max_align_t) std::byte block[kBlock];
  std::pmr::monotonic_buffer_resource arena{block, sizeof block, std::pmr::new_delete_resource()};

  std::uint32_t off = 0;
  std::pmr::vector<std::uint32_t> child{&arena};  // n + 1
  std::pmr::vector<std::uint32_t> rec{&arena};    // n
  std::pmr::string keys{&arena};                  // n * key_len bytes
  // key_prefix() of each key, for the search; valid while the page is clean
  // (set when it is read or written, never used on a dirty page).
  std::pmr::vector<std::uint64_t> prefix{&arena};
  bool dirty = false;
  bool free = false;  // on the free list; child[0] is the next free page
  bool used = false;  // looked at since the clock hand last passed
  int n() const { return static_cast<int>(rec.size()); }
  bool leaf() const { return child[0] == 0; }

  void reserve(int max_items, int kl) {
    const auto items = std::size_t(max_items) + 1;
    if (child.capacity() < items + 1) child.reserve(items + 1);
    if (rec.capacity() < items) rec.reserve(items);
    if (keys.capacity() < items * std::size_t(kl)) keys.reserve(items * std::size_t(kl));
    if (prefix.capacity() < items) prefix.reserve(items);
  }
  void set_prefixes(int kl) {
    prefix.resize(rec.size());
    for (std::size_t i = 0; i < rec.size(); ++i)
      prefix[i] = key_prefix(keys.data() + i * std::size_t(kl), std::size_t(kl));
  }
};

// Pages in memory, found by page number. Clean pages are dropped in clock
// order once more than the limit are held; dirty ones stay until written.
// Nodes are dropped only by trim() and clear(), so pointers handed out stay
// valid until then.
class PageCache {
 public:
  Node* find(std::uint32_t off) {
    std::size_t p = off / kPageSize;
    if (p >= slot_.size()) return nullptr;
    Node* nd = slot_[p];
    if (nd) nd->used = true;
    return nd;
  }

  // A node to fill (reused when possible); hand it to add() or drop it.
  std::unique_ptr<Node> take() {
    if (spare_.empty()) return std::make_unique<Node>();
    std::unique_ptr<Node> nd = std::move(spare_.back());
    spare_.pop_back();
    return nd;
  }
  Node* add(std::unique_ptr<Node> nd) {
    nd->used = true;
    std::size_t p = nd->off / kPageSize;
    if (p >= slot_.size()) slot_.resize(std::max(p + 1, slot_.size() * 2), nullptr);
    slot_[p] = nd.get();
    if (nd->dirty) dirty_.push_back(nd.get());
    frames_.push_back(std::move(nd));
    return frames_.back().get();
  }

  void mark_dirty(Node* nd) {
    if (nd->dirty) return;
    nd->dirty = true;
    dirty_.push_back(nd);
  }
  // The dirty pages; the caller clears each one's flag once written and then
  // calls written().
  std::vector<Node*>& dirty() { return dirty_; }
  void written() {
    std::erase_if(dirty_, [](const Node* nd) { return !nd->dirty; });
  }

  // Drops clean pages until at most `limit` are held. The limit stretches
  // to leave room for half of it in clean pages beside the dirty ones, so the
  // hand always finds one to drop within a short walk.
  void trim(std::size_t limit) {
    limit = std::max(limit, dirty_.size() + limit / 2);
    while (frames_.size() > limit) {
      if (hand_ >= frames_.size()) hand_ = 0;
      Node* nd = frames_[hand_].get();
      if (nd->dirty || nd->used) {
        nd->used = false;
        ++hand_;
        continue;
      }
      slot_[nd->off / kPageSize] = nullptr;
      if (spare_.size() < kSpareLimit) spare_.push_back(std::move(frames_[hand_]));
      frames_[hand_] = std::move(frames_.back());
      frames_.pop_back();
    }
  }

  void clear() {
    for (auto& nd : frames_) {
      slot_[nd->off / kPageSize] = nullptr;
      if (spare_.size() < kSpareLimit) spare_.push_back(std::move(nd));
    }
    frames_.clear();
    dirty_.clear();
    hand_ = 0;
  }

 private:
  std::vector<Node*> slot_;  // by page number
  std::vector<std::unique_ptr<Node>> frames_;
  std::vector<std::unique_ptr<Node>> spare_;
  std::vector<Node*> dirty_;
  std::size_t hand_ = 0;
};

}  // namespace

struct NtxIndex::Impl {
  std::string path;
  int fd = -1;
  bool read_only = false;
  NtxInfo info;
  int kl = 0;
  int item_size = 0;
  int max_items = 0;
  int min_fill = 0;
  std::uint16_t version = 0;
  std::uint32_t root = 0;
  std::uint32_t free_head = 0;
  std::uint64_t file_end = 0;  // page-aligned end, including pages not yet written
  // The header and size as last read from or written to the file.
  std::uint16_t disk_version = 0;
  std::uint32_t disk_root = 0;
  std::uint32_t disk_free = 0;
  std::uint64_t disk_size = 0;
  ino_t ino = 0;
  dev_t dev = 0;
  unsigned char header[kPageSize] = {};  // raw header, so unknown bytes survive rewrites
  bool header_dirty = false;
  bool changing = false;  // this open left the change mark and holds kChangeLock
  PageCache cache;

  // Cursor: the path from the root. Above the last level idx is the child
  // taken; on the last level it is the current item.
  struct Level {
    std::uint32_t page;
    int idx;
  };
  std::vector<Level> path_;
  bool at_entry = false;
  bool eof = true;
  bool bof = true;
  bool stale = false;  // tree changed since path_ was made; re-find cur_key/cur_rec
  std::string cur_key;
  std::uint32_t cur_rec = 0;
  std::optional<Error> last_error;
  std::uint32_t record_limit = 0;  // the table's count; 0 unknown
  // Scratch of insert() and remove(), kept to save allocations.
  std::string key_buf, up_buf;

  ~Impl() {
    if (fd >= 0) {
      (void)flush();  // the owner's close flushed and reported; this is the last try
      ::close(fd);
    }
  }

  Error err(std::string reason) const { return make_error(path, std::move(reason)); }

  // --- the change mark ----------------------------------------------------------

  static bool marked(const unsigned char* h) {
    return std::memcmp(h + kMarkOffset, kMark, sizeof kMark) == 0;
  }

  // Another open holds kChangeLock: it is alive and in the middle of a change.
  bool other_changer() const {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kChangeLock;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: assume alive
    return fl.l_type != F_UNLCK;
  }

  // A mark nobody answers for means the file lost changes with its writer.
  Status check_mark(const unsigned char* h) const {
    if (!marked(h) || changing || other_changer()) return {};
    return err(
        "left unfinished by a workstation that stopped while changing it; rebuild the indexes");
  }

  // Before the first change after a complete write (and before the table
  // changes ahead of the index): the lock, then the mark, so that a mark is
  // never seen without its holder while the writer lives.
  Status begin_change() {
    if (changing) return {};
    if (read_only) return err("opened read-only");
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kChangeLock;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0)
      return err(std::string("cannot lock for a change: ") + std::strerror(errno));
    std::memcpy(header + kMarkOffset, kMark, sizeof kMark);
    if (!write_at(fd, kMark, sizeof kMark, kMarkOffset)) {
      const int saved = errno;
      std::memset(header + kMarkOffset, 0, sizeof kMark);
      end_change();
      return err(std::string("cannot write the header: ") + std::strerror(saved));
    }
    changing = true;
    return {};
  }

  void end_change() {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kChangeLock;
    fl.l_len = 1;
    (void)::fcntl(fd, F_OFD_SETLK, &fl);  // a lock left goes with the descriptor's close
    changing = false;
  }

  // --- header ---------------------------------------------------------------

  Status parse_header(const unsigned char* h, std::uint64_t size) {
    unsigned sig = get16(h);
    if ((sig & 0xFF) != kSignature && (sig & 0xFF) != kOldSignature)
      return err("not an index file (bad signature " + hex(sig) + ")");
    int key_len = get16(h + 14);
    if (key_len < 1 || key_len > kMaxKeyLen)
      return err("key size " + std::to_string(key_len) + " out of range 1.." +
                 std::to_string(kMaxKeyLen));
    int isize = get16(h + 12);
    if (isize != key_len + 8)
      return err("item size " + std::to_string(isize) + " does not match key size " +
                 std::to_string(key_len));
    int dec = get16(h + 16);
    if (dec > key_len) return err("key decimals " + std::to_string(dec) + " exceed key size");
    int max = get16(h + 18);
    if (max < 2 || 2 + (max + 1) * (isize + 2) > int(kPageSize))
      return err("max items per page " + std::to_string(max) + " impossible for key size " +
                 std::to_string(key_len));
    int half = get16(h + 20);
    if (half < 1 || half > max)
      return err("half page " + std::to_string(half) + " out of range 1.." + std::to_string(max));
    std::uint64_t end = (size / kPageSize) * kPageSize;
    std::uint32_t r = get32(h + 4);
    if (r < kPageSize || r % kPageSize != 0 || r + std::uint64_t(kPageSize) > end)
      return err("root page offset " + hex(r) + " outside the file (size " + std::to_string(size) +
                 ")");
    std::uint32_t f = get32(h + 8);
    if (f != 0 && (f < kPageSize || f % kPageSize != 0 || f + std::uint64_t(kPageSize) > end))
      return err("free page offset " + hex(f) + " outside the file");
    const char* e = reinterpret_cast<const char*>(h + kExprOffset);
    info.expression.assign(e, strnlen(e, kExprSize));
    info.key_len = key_len;
    info.key_dec = dec;
    info.unique = h[kUniqueOffset] != 0;
    info.descending = h[kDescendOffset] != 0;
    kl = key_len;
    item_size = isize;
    max_items = max;
    min_fill = max / 2;
    version = disk_version = get16(h + 2);
    root = disk_root = r;
    free_head = disk_free = f;
    file_end = end;
    disk_size = size;
    std::memcpy(header, h, kPageSize);
    return {};
  }

  // Follows the free list to its end: every link inside the file, no cycle.
  Status check_free_list(std::vector<bool>* tree_pages) {
    std::uint64_t pages = file_end / kPageSize;
    std::vector<bool> seen(pages, false);
    std::uint32_t off = free_head;
    while (off != 0) {
      if (off < kPageSize || off % kPageSize != 0 || off + std::uint64_t(kPageSize) > file_end)
        return err("free list points outside the file (" + hex(off) + ")");
      if (seen[off / kPageSize]) return err("free list loops at page " + hex(off));
      seen[off / kPageSize] = true;
      if (tree_pages && (*tree_pages)[off / kPageSize])
        return err("page " + hex(off) + " is both in the tree and on the free list");
      if (Node* nd = cache.find(off)) {
        if (!nd->free) return err("free list reaches tree page " + hex(off));
        off = nd->child[0];
      } else {
        unsigned char b[4];
        if (!read_at(fd, b, 4, off)) return err("cannot read free page " + hex(off));
        off = get32(b);
      }
    }
    return {};
  }

  Status read_header() {
    struct stat st;
    if (::fstat(fd, &st) != 0) return err(std::string("cannot stat: ") + std::strerror(errno));
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (size < kPageSize)
      return err("truncated: " + std::to_string(size) + " bytes, no complete header");
    unsigned char h[kPageSize];
    if (!read_at(fd, h, kPageSize, 0)) return err("cannot read the header");
    if (Status s = parse_header(h, size); !s) return s;
    ino = st.st_ino;
    dev = st.st_dev;
    if (Status s = check_mark(h); !s) return s;
    return check_free_list(nullptr);
  }

  void touch() {
    version = static_cast<std::uint16_t>(version + 1);
    header_dirty = true;
    if (at_entry) stale = true;
  }

  // --- pages ----------------------------------------------------------------

  bool valid_page(std::uint32_t off) const {
    return off >= kPageSize && off % kPageSize == 0 && off + std::uint64_t(kPageSize) <= file_end;
  }

  Result<Node*> load(std::uint32_t off) {
    if (!valid_page(off)) return err("page offset " + hex(off) + " outside the file");
    if (Node* nd = cache.find(off)) {
      if (nd->free) return err("tree reaches free page " + hex(off));
      return nd;
    }
    unsigned char b[kPageSize];
    if (!read_at(fd, b, kPageSize, off)) return err("page " + hex(off) + " beyond end of file");
    int n = get16(b);
    if (n > max_items)
      return err("page " + hex(off) + ": item count " + std::to_string(n) + " over maximum " +
                 std::to_string(max_items));
    std::unique_ptr<Node> nd = cache.take();
    nd->reserve(max_items, kl);
    nd->off = off;
    nd->dirty = nd->free = false;
    nd->child.resize(std::size_t(n) + 1);
    nd->rec.resize(std::size_t(n));
    nd->keys.resize(std::size_t(n) * std::size_t(kl));
    const int table_end = 2 + 2 * (max_items + 1);
    for (int j = 0; j <= n; ++j) {
      int o = get16(b + 2 + 2 * j);
      if (o < table_end || o + item_size > int(kPageSize))
        return err("page " + hex(off) + ": item offset " + std::to_string(o) + " out of place");
      nd->child[std::size_t(j)] = get32(b + o);
      if (j < n) {
        nd->rec[std::size_t(j)] = get32(b + o + 4);
        std::memcpy(&nd->keys[std::size_t(j) * std::size_t(kl)], b + o + 8, std::size_t(kl));
      }
    }
    if (Status s = check_page(*nd); !s) return s.error();
    nd->set_prefixes(kl);
    return cache.add(std::move(nd));
  }

  // The checks of a page as decoded, apart from the decoding: the entry
  // count, the children (none in a leaf, other pages of the file in a
  // branch) and the records the entries point at (1 up to the table's count).
  Status check_page(const Node& nd) const {
    if (nd.n() > max_items)
      return err("page " + hex(nd.off) + ": item count " + std::to_string(nd.n()) +
                 " over maximum " + std::to_string(max_items));
    const bool leaf = nd.child[0] == 0;
    for (std::uint32_t c : nd.child) {
      if (leaf ? c != 0 : !valid_page(c) || c == nd.off)
        return err("page " + hex(nd.off) + ": bad child page offset " + hex(c));
    }
    for (std::uint32_t r : nd.rec) {
      if (r == 0 || (record_limit != 0 && r > record_limit))
        return err("page " + hex(nd.off) + ": entry for record " + std::to_string(r) +
                   (record_limit != 0 ? " beyond the table's " + std::to_string(record_limit)
                                      : std::string()));
    }
    return {};
  }

  Result<Node*> alloc_page() {
    std::uint32_t off;
    if (free_head != 0) {
      off = free_head;
      if (!valid_page(off)) return err("free list points outside the file (" + hex(off) + ")");
      std::uint32_t next;
      if (Node* nd = cache.find(off)) {
        if (!nd->free) return err("free list reaches tree page " + hex(off));
        next = nd->child[0];
      } else {
        unsigned char b[4];
        if (!read_at(fd, b, 4, off)) return err("cannot read free page " + hex(off));
        next = get32(b);
      }
      if (next != 0 && (!valid_page(next) || next == off))
        return err("free list points outside the file (" + hex(next) + ")");
      free_head = next;
    } else {
      if (file_end + kPageSize > 0xFFFFFFFFull) return err("index file would exceed 4 GiB");
      off = static_cast<std::uint32_t>(file_end);
      file_end += kPageSize;
    }
    Node* nd = cache.find(off);
    if (!nd) {
      std::unique_ptr<Node> fresh = cache.take();
      fresh->reserve(max_items, kl);
      fresh->off = off;
      fresh->dirty = false;
      nd = cache.add(std::move(fresh));
    }
    nd->free = false;
    nd->child.assign(1, 0);
    nd->rec.clear();
    nd->keys.clear();
    cache.mark_dirty(nd);
    header_dirty = true;
    return nd;
  }

  void free_page(Node* nd) {
    nd->free = true;
    nd->rec.clear();
    nd->keys.clear();
    nd->child.assign(1, free_head);
    cache.mark_dirty(nd);
    free_head = nd->off;
    header_dirty = true;
  }

  bool has_dirty() { return header_dirty || !cache.dirty().empty(); }

  // Writes the pages held and the header. `complete`: the caller has put
  // every change of its table into this index, so the header write also
  // clears the change mark (unless another open is still in a change).
  Status flush(bool complete = true) {
    if (read_only || fd < 0) return {};
    std::vector<Node*>& dirty = cache.dirty();
    if (dirty.empty() && !header_dirty && !(complete && changing)) return {};
    std::sort(dirty.begin(), dirty.end(), [](Node* a, Node* b) { return a->off < b->off; });
    // Runs of adjacent pages go out in one write; pages are clean once written.
    constexpr std::size_t kRun = 64;
    // Only as many pages as there are to write: each is laid out whole below.
    std::vector<unsigned char> run(std::min(kRun, dirty.size()) * kPageSize);
    std::size_t first = 0;  // dirty[first..i) is the run being assembled
    auto write_run = [&](std::size_t end) -> Status {
      if (end == first) return {};
      std::uint32_t off = dirty[first]->off;
      bool ok = write_at(fd, run.data(), (end - first) * kPageSize, off);
      int saved = errno;
      if (ok)
        for (std::size_t j = first; j < end; ++j) {
          dirty[j]->dirty = false;
          if (!dirty[j]->free) dirty[j]->set_prefixes(kl);
        }
      first = end;
      if (!ok) {
        cache.written();
        return err("cannot write page " + hex(off) + ": " + std::strerror(saved));
      }
      return {};
    };
    for (std::size_t i = 0; i < dirty.size(); ++i) {
      Node* nd = dirty[i];
      if (!nd->free && nd->n() > max_items) {
        Status s = write_run(i);
        cache.written();
        if (!s) return s;
        return err("page " + hex(nd->off) + " overfull in memory, not written");
      }
      if (i - first == kRun || (i > first && nd->off != dirty[i - 1]->off + kPageSize)) {
        if (Status s = write_run(i); !s) return s;
      }
      unsigned char* b = run.data() + (i - first) * kPageSize;
      if (nd->free) {
        std::memset(b, 0, kPageSize);
        put32(b, nd->child[0]);
      } else {
        encode_page(
            b, nd->n(), max_items, kl,
            [nd, this](int j, std::uint32_t& c, std::uint32_t& r, const char*& k) {
              c = nd->child[std::size_t(j)];
              r = nd->rec[std::size_t(j)];
              k = nd->keys.data() + std::size_t(j) * std::size_t(kl);
            },
            nd->child[std::size_t(nd->n())]);
      }
    }
    if (Status s = write_run(dirty.size()); !s) return s;
    dirty.clear();
    put16(header + 2, version);
    put32(header + 4, root);
    put32(header + 8, free_head);
    const bool finish = complete && changing;
    if (finish && !other_changer()) std::memset(header + kMarkOffset, 0, sizeof kMark);
    if (!write_at(fd, header, kPageSize, 0))
      return err(std::string("cannot write the header: ") + std::strerror(errno));
    if (finish) end_change();
    header_dirty = false;
    disk_version = version;
    disk_root = root;
    disk_free = free_head;
    disk_size = std::max(disk_size, file_end);
    return {};
  }

  // Drops clean pages when the cache has grown large. Called only between
  // operations: path_ holds only offsets, nobody holds a Node*.
  void trim_cache() { cache.trim(g_ntx_cache_pages); }

  // Before a change: writes pages out when dirty ones fill half the cache.
  Status trim_for_write() {
    if (cache.dirty().size() > g_ntx_cache_pages / 2)
      if (Status s = flush(false); !s) return s;
    trim_cache();
    return {};
  }

  // --- ordering ---------------------------------------------------------------

  const char* key_at(const Node& nd, int i) const {
    return nd.keys.data() + std::size_t(i) * std::size_t(kl);
  }

  // Order of stored entry (k, r) against (key, rec): <0 before, 0 same, >0 after.
  int cmp_entry(const char* k, std::uint32_t r, const char* key, std::uint32_t rec) const {
    int c = bytes_cmp(k, key, std::size_t(kl));
    if (info.descending) c = -c;
    if (c != 0) return c;
    return r < rec ? -1 : (r > rec ? 1 : 0);
  }

  // Order of a stored key against a probe compared on the probe's length.
  int cmp_prefix(const char* k, std::string_view probe) const {
    std::size_t m = std::min(std::size_t(kl), probe.size());
    int c = bytes_cmp(k, probe.data(), m);
    if (c == 0 && probe.size() > std::size_t(kl)) c = -1;
    return info.descending ? -c : c;
  }

  template <class Before>  // before(i): item i sorts before the probe
  static int partition(const Node& nd, Before before) {
    int lo = 0, hi = nd.n();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (before(mid))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  int lower_exact(const Node& nd, const char* key, std::uint32_t rec) const {
    return partition(nd, [&](int i) { return cmp_entry(key_at(nd, i), nd.rec[i], key, rec) < 0; });
  }
  int upper_exact(const Node& nd, const char* key, std::uint32_t rec) const {
    return partition(nd, [&](int i) { return cmp_entry(key_at(nd, i), nd.rec[i], key, rec) <= 0; });
  }

  Status pad_into(std::string_view key, std::string& out) const {
    if (key.size() > std::size_t(kl))
      return err("key of " + std::to_string(key.size()) + " bytes longer than the index key (" +
                 std::to_string(kl) + ")");
    out.assign(key);
    out.resize(std::size_t(kl), ' ');
    return {};
  }

  Result<std::string> pad_key(std::string_view key) const {
    if (key.size() > std::size_t(kl))
      return err("key of " + std::to_string(key.size()) + " bytes longer than the index key (" +
                 std::to_string(kl) + ")");
    std::string k(key);
    k.resize(std::size_t(kl), ' ');
    return k;
  }

  // --- cursor -----------------------------------------------------------------

  bool fail(Error e) {
    last_error = std::move(e);
    at_entry = false;
    eof = true;
    path_.clear();
    cur_key.clear();
    cur_rec = 0;
    return false;
  }

  Result<Node*> step_into(std::uint32_t off) {
    if (path_.size() >= kMaxDepth)
      return err("tree deeper than " + std::to_string(kMaxDepth) + " levels at page " + hex(off) +
                 " (page cycle)");
    for (const Level& l : path_)
      if (l.page == off) return err("page cycle at " + hex(off));
    return load(off);
  }

  // Descends from `off`; choose(node) gives the child (branch) or item (leaf) index.
  template <class Choose>
  bool descend(std::uint32_t off, Choose choose) {
    for (;;) {
      auto r = step_into(off);
      if (!r) return fail(r.error());
      Node* nd = *r;
      int i = choose(*nd);
      path_.push_back({off, i});
      if (nd->leaf()) return true;
      off = nd->child[std::size_t(i)];
    }
  }

  bool set_current(const Node& nd, int i) {
    cur_key.assign(key_at(nd, i), std::size_t(kl));
    cur_rec = nd.rec[std::size_t(i)];
    at_entry = true;
    eof = false;
    stale = false;
    return true;
  }

  // Moves up from an exhausted level to the next entry; false (no error) at the end.
  bool settle_forward(bool& ok) {
    ok = true;
    while (!path_.empty()) {
      auto r = load(path_.back().page);
      if (!r) return ok = fail(r.error());
      if (path_.back().idx < (*r)->n()) return set_current(**r, path_.back().idx);
      path_.pop_back();
    }
    at_entry = false;
    eof = true;
    cur_key.clear();
    cur_rec = 0;
    return false;
  }

  // Like settle_forward towards the first entry; false (no error) at the start.
  bool settle_backward(bool& ok) {
    ok = true;
    while (!path_.empty()) {
      if (path_.back().idx >= 0) {
        auto r = load(path_.back().page);
        if (!r) return ok = fail(r.error());
        return set_current(**r, path_.back().idx);
      }
      path_.pop_back();
      if (!path_.empty()) path_.back().idx -= 1;
    }
    return false;
  }

  void reset_position() {
    path_.clear();
    at_entry = false;
    stale = false;
    cur_key.clear();
    cur_rec = 0;
  }

  // Positions on the first entry not before the probe; false when none (or error).
  template <class Before>
  bool position_lower(Before before, bool& ok) {
    reset_position();
    if (!descend(root, [&](const Node& nd) {
          return partition(nd, [&](int i) { return before(nd, i); });
        })) {
      ok = false;
      return false;
    }
    return settle_forward(ok);
  }

  bool go_top(bool& ok) {
    bool found = position_lower([](const Node&, int) { return false; }, ok);
    bof = !found;
    return found;
  }

  bool go_bottom(bool& ok) {
    reset_position();
    ok = descend(root, [](const Node& nd) { return nd.leaf() ? nd.n() - 1 : nd.n(); });
    if (!ok) return false;
    bool found = settle_backward(ok);
    if (found) {
      bof = false;
    } else if (ok) {
      eof = true;
      bof = true;
    }
    return found;
  }

  bool seek_exact_pos(const std::string& key, std::uint32_t rec, bool& ok) {
    return position_lower(
        [&](const Node& nd, int i) {
          return cmp_entry(key_at(nd, i), nd.rec[std::size_t(i)], key.data(), rec) < 0;
        },
        ok);
  }

  // Entries must come in order; a tree that breaks it is corrupt.
  bool check_order(const std::string& prev_key, std::uint32_t prev_rec, bool forward) {
    int c = cmp_entry(cur_key.data(), cur_rec, prev_key.data(), prev_rec);
    if (forward ? c < 0 : c > 0) {
      std::uint32_t page = path_.empty() ? 0 : path_.back().page;
      return fail(err("entries out of order at page " + hex(page)));
    }
    return true;
  }

  bool next() {
    last_error.reset();
    trim_cache();
    if (!at_entry) return false;
    std::string prev_key = cur_key;
    std::uint32_t prev_rec = cur_rec;
    bool ok = true;
    if (stale) {
      if (!seek_exact_pos(prev_key, prev_rec, ok)) return false;
      bof = false;
      if (cur_rec != prev_rec || cur_key != prev_key) return true;  // ours was removed
    }
    auto r = load(path_.back().page);
    if (!r) return fail(r.error());
    Node* nd = *r;
    if (!nd->leaf()) {
      int i = ++path_.back().idx;
      if (!descend(nd->child[std::size_t(i)], [](const Node&) { return 0; })) return false;
    } else {
      ++path_.back().idx;
    }
    bof = false;
    if (!settle_forward(ok)) return false;
    return check_order(prev_key, prev_rec, true);
  }

  bool prev() {
    last_error.reset();
    trim_cache();
    bool ok = true;
    if (!at_entry) {
      if (!eof) return false;
      // Back from the end: onto the last entry.
      bool found = go_bottom(ok);
      if (!found && ok) bof = true;
      return found;
    }
    std::string prev_key = cur_key;
    std::uint32_t prev_rec = cur_rec;
    if (stale) {
      bool found = seek_exact_pos(prev_key, prev_rec, ok);
      if (!ok) return false;
      if (!found) return go_bottom(ok);
      if (cur_rec != prev_rec || cur_key != prev_key) {
        // Ours was removed; the cursor is on its successor, step back once.
        prev_key = cur_key;
        prev_rec = cur_rec;
      }
    }
    std::vector<Level> saved = path_;
    auto r = load(path_.back().page);
    if (!r) return fail(r.error());
    Node* nd = *r;
    if (!nd->leaf()) {
      int i = path_.back().idx;
      if (!descend(nd->child[std::size_t(i)],
                   [](const Node& n) { return n.leaf() ? n.n() - 1 : n.n(); }))
        return false;
    } else {
      --path_.back().idx;
    }
    if (!settle_backward(ok)) {
      if (!ok) return false;
      // Before the first entry: stay on it.
      path_ = std::move(saved);
      cur_key = prev_key;
      cur_rec = prev_rec;
      at_entry = true;
      eof = false;
      bof = true;
      return false;
    }
    eof = false;
    bof = false;
    return check_order(prev_key, prev_rec, false);
  }

  // --- maintenance ----------------------------------------------------------

  Status writable() const {
    if (read_only) return err("opened read-only");
    return {};
  }

  struct Step {
    Node* node;
    int idx;
  };
  std::vector<Step> steps_buf;

  Result<Node*> child_on_path(const std::vector<Step>& steps, std::uint32_t off) {
    if (steps.size() >= kMaxDepth)
      return err("tree deeper than " + std::to_string(kMaxDepth) + " levels (page cycle)");
    for (const Step& s : steps)
      if (s.node->off == off) return err("page cycle at " + hex(off));
    return load(off);
  }

  Status insert(std::string_view key_in, std::uint32_t rec) {
    if (Status s = writable(); !s) return s;
    if (Status s = pad_into(key_in, key_buf); !s) return s;
    if (Status s = begin_change(); !s) return s;
    const std::string& key = key_buf;
    if (Status s = trim_for_write(); !s) return s;

    std::vector<Step>& steps = steps_buf;
    steps.clear();
    std::uint32_t off = root;
    for (;;) {
      auto r = child_on_path(steps, off);
      if (!r) return r.error();
      Node* nd = *r;
      int i = upper_exact(*nd, key.data(), rec);
      if (i > 0 && cmp_entry(key_at(*nd, i - 1), nd->rec[i - 1], key.data(), rec) == 0)
        return {};  // already there
      if (info.unique) {
        bool same_before = i > 0 && std::memcmp(key_at(*nd, i - 1), key.data(), kl) == 0;
        bool same_after = i < nd->n() && std::memcmp(key_at(*nd, i), key.data(), kl) == 0;
        if (same_before || same_after) return {};  // a unique index keeps the first
      }
      steps.push_back({nd, i});
      if (nd->leaf()) break;
      off = nd->child[std::size_t(i)];
    }

    // Pages for the splits come first, so that a failure changes nothing.
    std::size_t splits = 0;
    while (splits < steps.size() && steps[steps.size() - 1 - splits].node->n() >= max_items)
      ++splits;
    std::vector<Node*> fresh;
    for (std::size_t i = 0; i < splits + (splits == steps.size() ? 1 : 0); ++i) {
      auto ar = alloc_page();
      if (!ar) {
        for (Node* nd : fresh) free_page(nd);
        return ar.error();
      }
      fresh.push_back(*ar);
    }

    // Into the leaf, then split full pages upwards.
    std::string& up_key = up_buf;
    up_key = key;
    std::uint32_t up_rec = rec;
    std::uint32_t up_child = 0;  // page right of the entry going up
    for (std::size_t level = steps.size(); level-- > 0;) {
      Node* nd = steps[level].node;
      int i = steps[level].idx;
      nd->rec.insert(nd->rec.begin() + i, up_rec);
      nd->keys.insert(std::size_t(i) * std::size_t(kl), up_key);
      nd->child.insert(nd->child.begin() + i + 1, up_child);
      cache.mark_dirty(nd);
      if (nd->n() <= max_items) break;

      Node* right = fresh.back();
      fresh.pop_back();
      int n = nd->n();
      int m = n / 2;
      right->rec.assign(nd->rec.begin() + m + 1, nd->rec.end());
      right->keys.assign(nd->keys, std::size_t(m + 1) * std::size_t(kl), std::string::npos);
      right->child.assign(nd->child.begin() + m + 1, nd->child.end());
      up_key.assign(key_at(*nd, m), std::size_t(kl));
      up_rec = nd->rec[std::size_t(m)];
      up_child = right->off;
      nd->rec.resize(std::size_t(m));
      nd->keys.resize(std::size_t(m) * std::size_t(kl));
      nd->child.resize(std::size_t(m) + 1);
      if (level == 0) {
        Node* top = fresh.back();
        fresh.pop_back();
        top->rec.assign(1, up_rec);
        top->keys = up_key;
        top->child = {nd->off, right->off};
        root = top->off;
      }
    }
    touch();
    return {};
  }

  Status remove(std::string_view key_in, std::uint32_t rec) {
    if (Status s = writable(); !s) return s;
    if (Status s = pad_into(key_in, key_buf); !s) return s;
    if (Status s = begin_change(); !s) return s;
    const std::string& key = key_buf;
    if (Status s = trim_for_write(); !s) return s;

    std::vector<Step>& steps = steps_buf;
    steps.clear();
    std::uint32_t off = root;
    int found_level = -1;
    for (;;) {
      auto r = child_on_path(steps, off);
      if (!r) return r.error();
      Node* nd = *r;
      int i = lower_exact(*nd, key.data(), rec);
      steps.push_back({nd, i});
      if (i < nd->n() && cmp_entry(key_at(*nd, i), nd->rec[i], key.data(), rec) == 0) {
        found_level = int(steps.size()) - 1;
        break;
      }
      if (nd->leaf()) break;
      off = nd->child[std::size_t(i)];
    }
    if (found_level < 0) {
      if (info.unique) return {};
      return err("entry for record " + std::to_string(rec) + " not in the index");
    }

    Node* hit = steps.back().node;
    int hi = steps.back().idx;
    if (!hit->leaf()) {
      // Replace with the greatest entry of the left subtree, taken from its leaf.
      off = hit->child[std::size_t(hi)];
      for (;;) {
        auto r = child_on_path(steps, off);
        if (!r) return r.error();
        Node* nd = *r;
        steps.push_back({nd, nd->leaf() ? nd->n() - 1 : nd->n()});
        if (nd->leaf()) break;
        off = nd->child[std::size_t(nd->n())];
      }
      Node* lf = steps.back().node;
      if (lf->n() == 0) return err("empty leaf page " + hex(lf->off) + " below a branch");
      int last = lf->n() - 1;
      hit->rec[std::size_t(hi)] = lf->rec[std::size_t(last)];
      std::memcpy(&hit->keys[std::size_t(hi) * std::size_t(kl)], key_at(*lf, last),
                  std::size_t(kl));
      cache.mark_dirty(hit);
      lf->rec.pop_back();
      lf->keys.resize(std::size_t(last) * std::size_t(kl));
      lf->child.pop_back();
      cache.mark_dirty(lf);
    } else {
      hit->rec.erase(hit->rec.begin() + hi);
      hit->keys.erase(std::size_t(hi) * std::size_t(kl), std::size_t(kl));
      hit->child.erase(hit->child.begin() + hi);
      cache.mark_dirty(hit);
    }
    touch();
    return rebalance(steps);
  }

  Result<Node*> sibling(const std::vector<Step>& steps, const Node& x, std::uint32_t off) {
    for (const Step& s : steps)
      if (s.node->off == off) return err("page cycle at " + hex(off));
    auto r = load(off);
    if (!r) return r;
    if ((*r)->leaf() != x.leaf())
      return err("pages " + hex(x.off) + " and " + hex(off) + " on one level differ in depth");
    return r;
  }

  void mark_dirty(Node* a, Node* b, Node* c) {
    cache.mark_dirty(a);
    cache.mark_dirty(b);
    cache.mark_dirty(c);
  }

  void move_item(Node& dst, int di, const Node& src, int si) {
    dst.rec[std::size_t(di)] = src.rec[std::size_t(si)];
    std::memcpy(&dst.keys[std::size_t(di) * std::size_t(kl)], key_at(src, si), std::size_t(kl));
  }

  // Left gets the separator and all of right; right goes to the free list.
  void merge(Node* p, int s, Node* left, Node* right) {
    left->rec.push_back(p->rec[std::size_t(s)]);
    left->keys.append(key_at(*p, s), std::size_t(kl));
    left->rec.insert(left->rec.end(), right->rec.begin(), right->rec.end());
    left->keys += right->keys;
    left->child.insert(left->child.end(), right->child.begin(), right->child.end());
    p->rec.erase(p->rec.begin() + s);
    p->keys.erase(std::size_t(s) * std::size_t(kl), std::size_t(kl));
    p->child.erase(p->child.begin() + s + 1);
    cache.mark_dirty(left);
    cache.mark_dirty(p);
    free_page(right);
  }

  Status rebalance(const std::vector<Step>& steps) {
    for (std::size_t level = steps.size() - 1; level > 0; --level) {
      Node* x = steps[level].node;
      if (x->n() >= min_fill) break;
      Node* p = steps[level - 1].node;
      int c = steps[level - 1].idx;
      Node* left = nullptr;
      Node* right = nullptr;
      if (c > 0) {
        auto r = sibling(steps, *x, p->child[std::size_t(c - 1)]);
        if (!r) return r.error();
        left = *r;
        if (left->n() > min_fill) {  // borrow through the separator
          x->rec.insert(x->rec.begin(), p->rec[std::size_t(c - 1)]);
          x->keys.insert(0, key_at(*p, c - 1), std::size_t(kl));
          x->child.insert(x->child.begin(), left->child.back());
          move_item(*p, c - 1, *left, left->n() - 1);
          left->rec.pop_back();
          left->keys.resize(std::size_t(left->n()) * std::size_t(kl));
          left->child.pop_back();
          mark_dirty(x, p, left);
          break;
        }
      }
      if (c < p->n()) {
        auto r = sibling(steps, *x, p->child[std::size_t(c + 1)]);
        if (!r) return r.error();
        right = *r;
        if (right->n() > min_fill) {
          x->rec.push_back(p->rec[std::size_t(c)]);
          x->keys.append(key_at(*p, c), std::size_t(kl));
          x->child.push_back(right->child.front());
          move_item(*p, c, *right, 0);
          right->rec.erase(right->rec.begin());
          right->keys.erase(0, std::size_t(kl));
          right->child.erase(right->child.begin());
          mark_dirty(x, p, right);
          break;
        }
      }
      if (left)
        merge(p, c - 1, left, x);
      else if (right)
        merge(p, c, x, right);
      else
        return err("page " + hex(p->off) + " has a single child");
    }
    Node* top = steps[0].node;
    if (top->n() == 0 && !top->leaf()) {
      root = top->child[0];
      free_page(top);
    }
    return {};
  }

  // --- whole-tree walk ------------------------------------------------------

  struct Walk {
    const std::function<bool(std::string_view, std::uint32_t)>* fn = nullptr;
    bool require_fill = false;
    std::vector<bool> seen;
    int leaf_depth = -1;
    bool have_prev = false;
    std::string prev_key;
    std::uint32_t prev_rec = 0;
    bool stopped = false;
  };

  Status emit(Walk& w, const Node& nd, int i) {
    const char* k = key_at(nd, i);
    std::uint32_t r = nd.rec[std::size_t(i)];
    if (w.have_prev && cmp_entry(k, r, w.prev_key.data(), w.prev_rec) < 0)
      return err("entries out of order at page " + hex(nd.off));
    w.have_prev = true;
    w.prev_key.assign(k, std::size_t(kl));
    w.prev_rec = r;
    if (*w.fn && !(*w.fn)(std::string_view(k, std::size_t(kl)), r)) w.stopped = true;
    return {};
  }

  Status visit(Walk& w, std::uint32_t off, int depth) {
    if (depth >= int(kMaxDepth))
      return err("tree deeper than " + std::to_string(kMaxDepth) + " levels at page " + hex(off) +
                 " (page cycle)");
    if (!valid_page(off)) return err("page offset " + hex(off) + " outside the file");
    if (w.seen[off / kPageSize]) return err("page " + hex(off) + " reached twice");
    w.seen[off / kPageSize] = true;
    auto r = load(off);
    if (!r) return r.error();
    const Node* nd = *r;
    if (w.require_fill && off != root && nd->n() < min_fill)
      return err("page " + hex(off) + " holds " + std::to_string(nd->n()) +
                 " entries, fewer than " + std::to_string(min_fill));
    if (nd->leaf()) {
      if (w.leaf_depth < 0) w.leaf_depth = depth;
      if (w.leaf_depth != depth) return err("leaf page " + hex(off) + " at another depth");
      for (int i = 0; i < nd->n() && !w.stopped; ++i)
        if (Status s = emit(w, *nd, i); !s) return s;
      return {};
    }
    if (w.require_fill && nd->n() == 0) return err("branch page " + hex(off) + " is empty");
    for (int i = 0; i <= nd->n() && !w.stopped; ++i) {
      // nd stays valid: nothing is dropped from the cache during a walk.
      if (Status s = visit(w, nd->child[std::size_t(i)], depth + 1); !s) return s;
      if (i < nd->n() && !w.stopped)
        if (Status s = emit(w, *nd, i); !s) return s;
    }
    return {};
  }

  Status walk(const std::function<bool(std::string_view, std::uint32_t)>& fn, bool require_fill,
              bool check_free) {
    trim_cache();
    Walk w;
    w.fn = &fn;
    w.require_fill = require_fill;
    w.seen.assign(file_end / kPageSize, false);
    if (Status s = visit(w, root, 0); !s) return s;
    if (check_free && !w.stopped) return check_free_list(&w.seen);
    return {};
  }

  // --- other processes ------------------------------------------------------

  Status refresh() {
    last_error.reset();
    struct stat by_name, by_fd;
    if (::fstat(fd, &by_fd) != 0) return err(std::string("cannot stat: ") + std::strerror(errno));
    bool replaced = ::stat(path.c_str(), &by_name) == 0 &&
                    (by_name.st_ino != by_fd.st_ino || by_name.st_dev != by_fd.st_dev);
    bool lost = false;
    if (replaced) {
      // Rebuilt under the same name by someone else: read the new file.
      lost = has_dirty();
      int nfd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
      if (nfd < 0) return err(std::string("cannot open: ") + std::strerror(errno));
      ::close(fd);  // with it goes a change lock of the old file
      fd = nfd;
      changing = false;
    } else {
      // The counter, root and free list say whether anything changed; the
      // rest of the header is read again only when something did.
      unsigned char h[kPageSize];
      std::uint64_t size = static_cast<std::uint64_t>(by_fd.st_size);
      if (size < kPageSize || !read_at(fd, h, sizeof h, 0))
        return err("truncated: " + std::to_string(size) + " bytes, no complete header");
      if (get16(h + 2) == disk_version && get32(h + 4) == disk_root && get32(h + 8) == disk_free &&
          size == disk_size) {
        if (!marked(h)) return {};
        if (Status s = check_mark(h); !s) return s;
        return {};
      }
      lost = has_dirty();
    }
    int old_kl = kl;
    cache.clear();
    header_dirty = false;
    Status s = read_header();
    // The file wins over changes this handle had not written; say so.
    if (s && lost) s = err("unsaved changes lost: the file was changed by another process");
    if (at_entry) {
      if (!s || kl != old_kl) {
        reset_position();
        eof = true;
      } else {
        stale = true;
      }
    }
    return s;
  }
};

// --- bulk build ---------------------------------------------------------------

namespace {

struct SortItem {
  std::uint64_t p0, p1;  // key bytes 0-7 and 8-15, big-endian (inverted when descending)
  std::uint32_t idx;     // entry number
  std::uint32_t rec;
};

// Eight key bytes from `from` as a big-endian number, zeros past the key's end.
std::uint64_t key_word(const char* key, int kl, int from) {
  std::uint64_t w = 0;
  for (int b = from; b < from + 8; ++b)
    w = (w << 8) | (b < kl ? static_cast<unsigned char>(key[b]) : 0u);
  return w;
}

Status check_build_info(const std::string& path, const NtxInfo& info) {
  const int kl = info.key_len;
  if (kl < 1 || kl > kMaxKeyLen)
    return make_error(
        path, "key size " + std::to_string(kl) + " out of range 1.." + std::to_string(kMaxKeyLen));
  if (info.expression.size() >= std::size_t(kExprSize))
    return make_error(
        path, "key expression longer than " + std::to_string(kExprSize - 1) + " characters");
  if (info.key_dec < 0 || info.key_dec > kl)
    return make_error(path, "key decimals " + std::to_string(info.key_dec) + " out of range");
  return {};
}

class Builder {
 public:
  Builder(const std::string& keys, const std::vector<SortItem>& items, int key_len, int max_items)
      : keys_(keys), items_(items), kl_(key_len), max_(max_items) {}

  // Pages in write order (children before parents), then the root's offset.
  std::uint32_t build(std::vector<unsigned char>& out) {
    out_ = &out;
    std::vector<std::uint64_t> cap{0,
                                   std::uint64_t(max_)};  // entries a full tree of h levels holds
    while (cap.back() < items_.size()) cap.push_back(max_ + (max_ + 1) * cap.back());
    cap_ = std::move(cap);
    return emit(0, items_.size(), int(cap_.size()) - 1);
  }

 private:
  std::uint32_t emit(std::size_t lo, std::size_t n, int h) {
    if (h <= 1) {
      return page(
          int(n), [&](int j) { return lo + std::size_t(j); }, nullptr);
    }
    // As few children as fit, with the entries spread evenly between them.
    std::uint64_t sub = cap_[std::size_t(h - 1)];
    std::size_t k = std::size_t((n + 1 + sub) / (sub + 1));
    if (k < 2) k = 2;
    std::size_t per = (n - (k - 1)) / k, extra = (n - (k - 1)) % k;
    std::vector<std::uint32_t> kids;
    std::vector<std::size_t> seps;
    std::size_t pos = lo;
    for (std::size_t j = 0; j < k; ++j) {
      std::size_t sz = per + (j < extra ? 1 : 0);
      kids.push_back(emit(pos, sz, h - 1));
      pos += sz;
      if (j + 1 < k) seps.push_back(pos++);
    }
    return page(
        int(seps.size()), [&](int j) { return seps[std::size_t(j)]; }, &kids);
  }

  template <class At>
  std::uint32_t page(int n, At at, const std::vector<std::uint32_t>* kids) {
    std::size_t off = out_->size();
    out_->resize(off + kPageSize);
    encode_page(
        out_->data() + off, n, max_, kl_,
        [&](int j, std::uint32_t& c, std::uint32_t& r, const char*& k) {
          const SortItem& it = items_[at(j)];
          c = kids ? (*kids)[std::size_t(j)] : 0;
          r = it.rec;
          k = keys_.data() + std::size_t(it.idx) * std::size_t(kl_);
        },
        kids ? kids->back() : 0);
    return static_cast<std::uint32_t>(off);
  }

  const std::string& keys_;
  const std::vector<SortItem>& items_;
  int kl_;
  int max_;
  std::vector<std::uint64_t> cap_;
  std::vector<unsigned char>* out_ = nullptr;
};

}  // namespace

Result<NtxIndex> NtxIndex::build(const std::string& path, const NtxInfo& info,
                                 std::vector<std::pair<std::string, std::uint32_t>> entries) {
  if (Status s = check_build_info(path, info); !s) return s.error();
  const std::size_t kl = std::size_t(info.key_len);
  const std::size_t n = entries.size();
  if (n >= 0xFFFFFFFFull / 2) return make_error(path, "too many entries");
  std::string keys(n * kl, ' ');
  std::vector<std::uint32_t> recnos(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& k = entries[i].first;
    if (k.size() > kl)
      return make_error(path, "key of " + std::to_string(k.size()) +
                                  " bytes longer than the index key (" + std::to_string(kl) + ")");
    std::memcpy(&keys[i * kl], k.data(), k.size());
    recnos[i] = entries[i].second;
  }
  entries.clear();
  entries.shrink_to_fit();
  return build(path, info, std::move(keys), std::move(recnos));
}

Result<NtxIndex> NtxIndex::build(const std::string& path, const NtxInfo& info, std::string keys,
                                 std::vector<std::uint32_t> recnos) {
  if (Status s = check_build_info(path, info); !s) return s.error();
  const int kl = info.key_len;
  const int max = max_items_for(kl);
  const std::size_t n = recnos.size();
  if (n >= 0xFFFFFFFFull / 2) return make_error(path, "too many entries");
  if (keys.size() != n * std::size_t(kl))
    return make_error(path, std::to_string(keys.size()) + " key bytes for " + std::to_string(n) +
                                " entries of " + std::to_string(kl));

  // Sorted through the first 16 key bytes held as two numbers; only longer
  // keys that agree on those compare the rest.
  const bool desc = info.descending;
  std::vector<SortItem> items(n);
  for (std::size_t i = 0; i < n; ++i) {
    const char* k = &keys[i * std::size_t(kl)];
    std::uint64_t p0 = key_word(k, kl, 0), p1 = key_word(k, kl, 8);
    items[i] = {desc ? ~p0 : p0, desc ? ~p1 : p1, static_cast<std::uint32_t>(i), recnos[i]};
  }
  recnos.clear();
  recnos.shrink_to_fit();

  const std::size_t rest = kl > 16 ? std::size_t(kl - 16) : 0;
  auto key_cmp = [&](const SortItem& a, const SortItem& b) {
    if (a.p0 != b.p0) return a.p0 < b.p0 ? -1 : 1;
    if (a.p1 != b.p1) return a.p1 < b.p1 ? -1 : 1;
    if (rest == 0) return 0;
    int c = sign(std::memcmp(&keys[std::size_t(a.idx) * kl + 16],
                             &keys[std::size_t(b.idx) * kl + 16], rest));
    return desc ? -c : c;
  };
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    int c = key_cmp(a, b);
    return c != 0 ? c < 0 : a.rec < b.rec;
  });
  // The same entry twice is kept once; a unique index keeps the first of a key.
  items.erase(std::unique(items.begin(), items.end(),
                          [&](const SortItem& a, const SortItem& b) {
                            return key_cmp(a, b) == 0 && (info.unique || a.rec == b.rec);
                          }),
              items.end());

  std::vector<unsigned char> out(kPageSize, 0);
  out.reserve(kPageSize * (2 + items.size() / std::size_t(std::max(1, max - 1))));
  std::uint32_t root = Builder(keys, items, kl, max).build(out);
  keys.clear();
  keys.shrink_to_fit();

  unsigned char* h = out.data();
  put16(h, kSignature);
  put16(h + 2, 1);
  put32(h + 4, root);
  put32(h + 8, 0);
  put16(h + 12, unsigned(kl + 8));
  put16(h + 14, unsigned(kl));
  put16(h + 16, unsigned(info.key_dec));
  put16(h + 18, unsigned(max));
  put16(h + 20, unsigned(max / 2));
  std::memcpy(h + kExprOffset, info.expression.data(), info.expression.size());
  h[kUniqueOffset] = info.unique ? 1 : 0;
  h[kDescendOffset] = info.descending ? 1 : 0;

  // Written beside the target and renamed over it, so a crash leaves the old file.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(path, std::string("cannot create: ") + std::strerror(errno));
  constexpr std::size_t kChunk = 1024 * kPageSize;
  bool ok = true;
  for (std::size_t off = 0; ok && off < out.size(); off += kChunk)
    ok = write_at(fd, out.data() + off, std::min(kChunk, out.size() - off), off);
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok || sys::io_rename(tmp.c_str(), path.c_str()) != 0) {
    if (ok) saved = errno;
    ::unlink(tmp.c_str());
    return make_error(path, std::string("cannot write: ") + std::strerror(saved));
  }
  return open(path, false);
}

// --- public surface -----------------------------------------------------------

NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NtxIndex::~NtxIndex() = default;
NtxIndex::NtxIndex(NtxIndex&&) noexcept = default;
NtxIndex& NtxIndex::operator=(NtxIndex&&) noexcept = default;

Result<NtxIndex> NtxIndex::open(const std::string& path, bool read_only) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->read_only = read_only;
  impl->fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (impl->fd < 0) return make_error(path, std::string("cannot open: ") + std::strerror(errno));
  if (Status s = impl->read_header(); !s) {
    ::close(impl->fd);
    impl->fd = -1;
    return s.error();
  }
  return NtxIndex(std::move(impl));
}

const NtxInfo& NtxIndex::info() const {
  return impl_->info;
}
const std::string& NtxIndex::path() const {
  return impl_->path;
}

Status NtxIndex::insert(std::string_view key, std::uint32_t recno) {
  return impl_->insert(key, recno);
}
Status NtxIndex::remove(std::string_view key, std::uint32_t recno) {
  return impl_->remove(key, recno);
}
Status NtxIndex::refresh() {
  return impl_->refresh();
}
void NtxIndex::set_record_limit(std::uint32_t count) {
  impl_->record_limit = count;
}

Status NtxIndex::flush() {
  return impl_->flush();
}
Status NtxIndex::begin_change() {
  return impl_->begin_change();
}
bool NtxIndex::dirty() const {
  return impl_->has_dirty();
}

bool NtxIndex::seek(std::string_view key) {
  Impl& m = *impl_;
  m.last_error.reset();
  m.trim_cache();
  bool ok = true;
  // Clean pages compare the first eight bytes as integers first.
  const std::size_t lead = std::min({key.size(), std::size_t(m.kl), std::size_t(8)});
  const std::uint64_t mask = lead == 0 ? 0 : ~std::uint64_t(0) << (8 * (8 - lead));
  const std::uint64_t probe = key_prefix(key.data(), lead) & mask;
  // The prefix holds the probe's whole length: equal prefixes mean equal.
  const bool lead_decides = key.size() <= std::min(std::size_t(m.kl), std::size_t(8));
  bool found = m.position_lower(
      [&](const Node& nd, int i) {
        if (!nd.dirty) {
          const std::uint64_t k = nd.prefix[std::size_t(i)] & mask;
          if (k != probe) return m.info.descending ? k > probe : k < probe;
          if (lead_decides) return false;
        }
        return m.cmp_prefix(m.key_at(nd, i), key) < 0;
      },
      ok);
  m.bof = false;
  return found && m.cmp_prefix(m.cur_key.data(), key) == 0;
}

bool NtxIndex::seek_exact(std::string_view key, std::uint32_t recno) {
  Impl& m = *impl_;
  m.last_error.reset();
  m.trim_cache();
  auto k = m.pad_key(key);
  if (!k) {
    m.reset_position();
    m.eof = true;
    return false;
  }
  bool ok = true;
  bool found = m.seek_exact_pos(*k, recno, ok);
  m.bof = false;
  return found && m.cur_rec == recno && m.cur_key == *k;
}

bool NtxIndex::go_top() {
  impl_->last_error.reset();
  impl_->trim_cache();
  bool ok = true;
  return impl_->go_top(ok);
}

bool NtxIndex::go_bottom() {
  impl_->last_error.reset();
  impl_->trim_cache();
  bool ok = true;
  return impl_->go_bottom(ok);
}

bool NtxIndex::next() {
  return impl_->next();
}
bool NtxIndex::prev() {
  return impl_->prev();
}
bool NtxIndex::eof() const {
  return impl_->eof;
}
bool NtxIndex::bof() const {
  return impl_->bof;
}
std::uint32_t NtxIndex::recno() const {
  return impl_->at_entry ? impl_->cur_rec : 0;
}
std::string_view NtxIndex::key() const {
  return impl_->cur_key;
}

Status NtxIndex::for_each(
    const std::function<bool(std::string_view key, std::uint32_t recno)>& fn) {
  return impl_->walk(fn, false, false);
}

Status NtxIndex::verify(bool require_fill) {
  return impl_->walk(nullptr, require_fill, true);
}

const std::optional<Error>& NtxIndex::last_error() const {
  return impl_->last_error;
}

}  // namespace velt::xbase
