#include "platform/xbase/ntx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/xbase/ntx_test_util.h"

namespace velt::xbase {
namespace {

using ntx_testing::cursor_backward;
using ntx_testing::cursor_forward;
using ntx_testing::Entries;
using ntx_testing::expected_order;
using ntx_testing::pad;
using ntx_testing::ScratchDir;
using ntx_testing::walk;
using ::testing::HasSubstr;

// Numeric keys as the table layer makes them: right-aligned digits.
std::string num_key(std::uint64_t v, int len) {
  std::string s = std::to_string(v);
  return std::string(std::size_t(len) > s.size() ? len - s.size() : 0, ' ') + s;
}

std::uint64_t file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// ---------------------------------------------------------------------------
// Bulk build

struct BuildCase {
  const char* name;
  int count;
  int key_len;
  int distinct;  // keys drawn from this many values, so duplicates occur
  bool descending;
  bool unique;
};

void PrintTo(const BuildCase& c, std::ostream* os) {
  *os << c.name;
}

class NtxBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(NtxBuild, WalksInIndexOrderAndReopens) {
  const BuildCase& c = GetParam();
  ScratchDir dir;
  std::mt19937 rng(c.count);
  Entries in;
  for (int i = 0; i < c.count; ++i)
    in.emplace_back(num_key(rng() % std::uint32_t(c.distinct), std::min(c.key_len, 9)),
                    std::uint32_t(i + 1));
  NtxInfo info{"KEY", c.key_len, 0, c.unique, c.descending};
  auto built = NtxIndex::build(dir.file("a.ntx"), info, in);
  ASSERT_TRUE(built.ok()) << built.error().message();
  Entries want = expected_order(in, c.key_len, c.descending, c.unique);

  EXPECT_EQ(walk(*built), want);
  EXPECT_EQ(cursor_forward(*built), want);
  EXPECT_EQ(cursor_backward(*built), want);
  Status v = built->verify(true);
  EXPECT_TRUE(v.ok()) << v.error().message();

  auto again = NtxIndex::open(dir.file("a.ntx"), true);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(again->info().expression, "KEY");
  EXPECT_EQ(again->info().key_len, c.key_len);
  EXPECT_EQ(again->info().descending, c.descending);
  EXPECT_EQ(again->info().unique, c.unique);
  EXPECT_EQ(walk(*again), want);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NtxBuild,
    ::testing::Values(BuildCase{"empty", 0, 10, 1, false, false},
                      BuildCase{"one", 1, 10, 1, false, false},
                      BuildCase{"one_full_leaf", 50, 10, 1000, false, false},
                      BuildCase{"just_over_a_leaf", 51, 10, 1000, false, false},
                      BuildCase{"two_levels", 2600, 10, 100000, false, false},
                      BuildCase{"three_levels", 2601, 10, 100000, false, false},
                      BuildCase{"wide_keys_deep", 4000, 250, 1000000, false, false},
                      BuildCase{"many_duplicates", 20000, 8, 7, false, false},
                      BuildCase{"descending", 5000, 12, 300, true, false},
                      BuildCase{"unique", 5000, 6, 500, false, true},
                      BuildCase{"large", 200000, 20, 1 << 30, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtxBuildErrors, RefusesBadDefinitionsAndKeys) {
  ScratchDir dir;
  struct Case {
    NtxInfo info;
    Entries entries;
    const char* reason;
  } cases[] = {
      {{"K", 0, 0, false, false}, {}, "key size"},
      {{"K", 257, 0, false, false}, {}, "key size"},
      {{std::string(256, 'X'), 10, 0, false, false}, {}, "expression longer"},
      {{"K", 4, 0, false, false}, {{"ABCDE", 1}}, "longer than the index key"},
  };
  for (const Case& c : cases) {
    auto r = NtxIndex::build(dir.file("bad.ntx"), c.info, c.entries);
    ASSERT_FALSE(r.ok()) << c.reason;
    EXPECT_THAT(r.error().reason, HasSubstr(c.reason));
    EXPECT_EQ(r.error().file, dir.file("bad.ntx"));
  }
}

// ---------------------------------------------------------------------------
// Seeks, on an index made by build and one made by inserts

struct SeekCase {
  const char* probe;
  bool found;
  std::uint32_t rec;  // where the cursor lands; 0 at eof
};

const Entries kSeekFixture = {{"AB", 1}, {"ABC", 2}, {"ABC", 3}, {"ABD", 4}, {"B", 5}, {"BA", 6}};

NtxIndex make_index(const std::string& path, bool descending, bool by_insert) {
  NtxInfo info{"NAME", 4, 0, false, descending};
  auto idx = NtxIndex::build(path, info, by_insert ? Entries{} : kSeekFixture);
  EXPECT_TRUE(idx.ok());
  if (by_insert) {
    for (auto& [k, r] : kSeekFixture) EXPECT_TRUE(idx->insert(k, r).ok());
  }
  return std::move(*idx);
}

void check_seeks(bool descending, const std::vector<SeekCase>& cases) {
  for (bool by_insert : {false, true}) {
    ScratchDir dir;
    NtxIndex idx = make_index(dir.file("s.ntx"), descending, by_insert);
    for (const SeekCase& c : cases) {
      SCOPED_TRACE(std::string("probe '") + c.probe + "' by_insert=" + std::to_string(by_insert));
      EXPECT_EQ(idx.seek(c.probe), c.found);
      EXPECT_EQ(idx.recno(), c.rec);
      EXPECT_EQ(idx.eof(), c.rec == 0);
    }
  }
}

TEST(NtxSeek, AscendingPrefixAndSoft) {
  check_seeks(false, {
                         {"ABC", true, 2},      // first of equal keys: lowest record
                         {"AB", true, 1},       // shorter key matches on its length
                         {"A", true, 1},        //
                         {"", true, 1},         // empty key matches the first entry
                         {"ABC ", true, 2},     // full length with the padding
                         {"ABCZ", false, 4},    // soft: next greater entry
                         {"AC", false, 5},      //
                         {"ABC  X", false, 4},  // longer than the key: never equal
                         {"C", false, 0},       // beyond the last: eof
                     });
}

TEST(NtxSeek, DescendingPrefixAndSoft) {
  // Order: BA 6, B 5, ABD 4, ABC 2, ABC 3, AB 1.
  check_seeks(true, {
                        {"ABC", true, 2},
                        {"AB", true, 4},  // first entry beginning with AB in this order
                        {"B", true, 6},
                        {"ABCZ", false, 2},
                        {"C", false, 6},  // greater than all: before the first
                        {"AA", false, 0},
                    });
}

TEST(NtxSeek, ExactEntry) {
  ScratchDir dir;
  NtxIndex idx = make_index(dir.file("s.ntx"), false, false);
  struct {
    const char* key;
    std::uint32_t rec;
    bool found;
    std::uint32_t lands;
  } cases[] = {
      {"ABC ", 3, true, 3}, {"ABC", 3, true, 3},  {"ABC", 9, false, 4},
      {"ABC", 1, false, 2}, {"ZZZ", 1, false, 0}, {"ABCDE", 2, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "/" + std::to_string(c.rec));
    EXPECT_EQ(idx.seek_exact(c.key, c.rec), c.found);
    EXPECT_EQ(idx.recno(), c.lands);
  }
}

// ---------------------------------------------------------------------------
// Cursor ends and staying in place while the tree changes

TEST(NtxCursor, EmptyIndexIsAtBothEnds) {
  ScratchDir dir;
  auto idx = NtxIndex::build(dir.file("e.ntx"), {"K", 5, 0, false, false}, {});
  ASSERT_TRUE(idx.ok());
  EXPECT_FALSE(idx->go_top());
  EXPECT_TRUE(idx->eof());
  EXPECT_TRUE(idx->bof());
  EXPECT_FALSE(idx->go_bottom());
  EXPECT_FALSE(idx->next());
  EXPECT_FALSE(idx->prev());
  EXPECT_FALSE(idx->seek("A"));
  EXPECT_EQ(idx->recno(), 0u);
}

TEST(NtxCursor, BofStaysOnFirstAndEofComesBack) {
  ScratchDir dir;
  NtxIndex idx = make_index(dir.file("c.ntx"), false, false);
  ASSERT_TRUE(idx.go_top());
  EXPECT_FALSE(idx.prev());
  EXPECT_TRUE(idx.bof());
  EXPECT_EQ(idx.recno(), 1u);
  ASSERT_TRUE(idx.next());
  EXPECT_FALSE(idx.bof());
  EXPECT_EQ(idx.recno(), 2u);

  ASSERT_TRUE(idx.go_bottom());
  EXPECT_EQ(idx.recno(), 6u);
  EXPECT_FALSE(idx.next());
  EXPECT_TRUE(idx.eof());
  EXPECT_EQ(idx.recno(), 0u);
  EXPECT_EQ(idx.key(), "");
  ASSERT_TRUE(idx.prev());
  EXPECT_EQ(idx.recno(), 6u);
}

TEST(NtxCursor, ContinuesAfterTheTreeChanges) {
  ScratchDir dir;
  // Wide keys give small pages, so the changes below split and merge pages
  // around the cursor.
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  for (std::uint32_t i = 1; i <= 300; ++i) entries.emplace_back(num_key(i * 10, 200), i);
  auto idx = NtxIndex::build(dir.file("m.ntx"), {"K", 200, 0, false, false}, entries);
  ASSERT_TRUE(idx.ok());

  ASSERT_TRUE(idx->seek(num_key(1500, 200)));  // record 150
  ASSERT_TRUE(idx->remove(num_key(1500, 200), 150).ok());
  EXPECT_TRUE(idx->next()) << "the removed entry's successor";
  EXPECT_EQ(idx->recno(), 151u);

  for (std::uint32_t i = 1; i <= 100; ++i)
    ASSERT_TRUE(idx->insert(num_key(1515, 200), 1000 + i).ok());
  EXPECT_TRUE(idx->next());
  EXPECT_EQ(idx->recno(), 1001u) << "first of the run inserted after the cursor";
  ASSERT_TRUE(idx->seek(num_key(1520, 200)));
  EXPECT_TRUE(idx->prev());
  EXPECT_EQ(idx->recno(), 1100u) << "last of the run sorts just before 1520";
  for (std::uint32_t i = 100; i <= 200; ++i) {
    if (i == 150) continue;  // removed above
    ASSERT_TRUE(idx->remove(num_key(i * 10, 200), i).ok());
  }
  ASSERT_TRUE(idx->seek(num_key(2100, 200)));
  ASSERT_TRUE(idx->remove(num_key(2100, 200), 210).ok());
  EXPECT_TRUE(idx->prev());
  EXPECT_EQ(idx->recno(), 209u);
  Status v = idx->verify(true);
  EXPECT_TRUE(v.ok()) << v.error().message();
}

// ---------------------------------------------------------------------------
// Random maintenance against a model

struct RandomCase {
  const char* name;
  unsigned seed;
  int key_len;
  int distinct;
  int ops;
  bool descending;
  bool unique;
  std::size_t cache_pages = 0;  // 0: the default page cache
};

void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << c.name;
}

class NtxRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(NtxRandom, MatchesModelThroughGrowthAndShrink) {
  const RandomCase& c = GetParam();
  const std::size_t saved_pages = g_ntx_cache_pages;
  if (c.cache_pages) g_ntx_cache_pages = c.cache_pages;
  struct Restore {
    std::size_t pages;
    ~Restore() { g_ntx_cache_pages = pages; }
  } restore{saved_pages};
  ScratchDir dir;
  const std::string path = dir.file("r.ntx");
  std::mt19937 rng(c.seed);
  NtxInfo info{"RANDOM", c.key_len, 0, c.unique, c.descending};
  Entries start;
  for (std::uint32_t r = 1; r <= 200; ++r)
    start.emplace_back(num_key(rng() % unsigned(c.distinct), c.key_len), r);
  auto made = NtxIndex::build(path, info, start);
  ASSERT_TRUE(made.ok()) << made.error().message();
  std::optional<NtxIndex> idx(std::move(*made));

  // The model: entries in a vector (for picking) and the first record per key.
  Entries model = expected_order(start, c.key_len, c.descending, c.unique);
  std::uint32_t next_rec = 1000;
  auto check = [&](const char* when, int op) {
    SCOPED_TRACE(std::string(when) + " after op " + std::to_string(op));
    Entries want = expected_order(model, c.key_len, c.descending, c.unique);
    ASSERT_EQ(walk(*idx), want);
    if (c.cache_pages) {  // the cursor too, while pages come and go under it
      ASSERT_EQ(cursor_forward(*idx), want);
      ASSERT_EQ(cursor_backward(*idx), want);
    }
    Status v = idx->verify(true);
    ASSERT_TRUE(v.ok()) << v.error().message();
    // Seeks on pages as read and as changed: probes cut from entries to
    // every length, nudged past them, and longer than the key.
    for (int s = 0; s < 40 && !want.empty(); ++s) {
      std::string probe = want[rng() % want.size()].first;
      probe.resize(rng() % (probe.size() + 1));
      if (s % 3 == 1 && !probe.empty()) ++probe.back();
      if (s % 7 == 3) probe = want[rng() % want.size()].first + "0";
      const std::size_t m = std::min(probe.size(), std::size_t(c.key_len));
      auto before = [&](const std::string& k) {
        const int cmp = k.compare(0, m, probe, 0, m);
        if (c.descending) return cmp > 0;
        return cmp < 0 || (cmp == 0 && probe.size() > std::size_t(c.key_len));
      };
      auto lands = std::find_if_not(want.begin(), want.end(),
                                    [&](const auto& e) { return before(e.first); });
      const bool found = lands != want.end() && probe.size() <= std::size_t(c.key_len) &&
                         lands->first.compare(0, m, probe) == 0;
      ASSERT_EQ(idx->seek(probe), found) << "probe '" << probe << "'";
      ASSERT_EQ(idx->recno(), lands == want.end() ? 0 : lands->second) << "probe '" << probe << "'";
    }
  };

  for (int op = 0; op < c.ops; ++op) {
    // Grow for the first 60% of the run, then shrink to almost nothing.
    bool growing = op < c.ops * 6 / 10;
    bool do_insert = model.empty() || rng() % 100 < (growing ? 70u : 15u);
    if (do_insert) {
      std::string key = num_key(rng() % unsigned(c.distinct), c.key_len);
      std::uint32_t rec = next_rec++;
      ASSERT_TRUE(idx->insert(key, rec).ok());
      bool key_present = c.unique && std::any_of(model.begin(), model.end(),
                                                 [&](const auto& e) { return e.first == key; });
      if (!c.unique || !key_present) model.emplace_back(key, rec);
    } else {
      std::size_t i = rng() % model.size();
      Status s = idx->remove(model[i].first, model[i].second);
      ASSERT_TRUE(s.ok()) << s.error().message();
      model[i] = model.back();
      model.pop_back();
    }
    if (op % 2500 == 0) check("periodic", op);
    if (op == c.ops / 2) {
      // Write out, reopen, carry on with the file as read back.
      ASSERT_TRUE(idx->flush().ok());
      idx.reset();
      auto re = NtxIndex::open(path);
      ASSERT_TRUE(re.ok()) << re.error().message();
      idx.emplace(std::move(*re));
      check("reopened", op);
    }
  }
  check("final", c.ops);

  // Removing an entry that is not there.
  Status gone = idx->remove(num_key(0, c.key_len), 999999);
  EXPECT_EQ(gone.ok(), c.unique);

  // Everything out: one empty root remains, every other page is on the free list.
  for (auto& [k, r] : model) ASSERT_TRUE(idx->remove(k, r).ok());
  model.clear();
  check("emptied", c.ops);
  EXPECT_FALSE(idx->go_top());
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, NtxRandom,
    ::testing::Values(RandomCase{"dup_heavy", 1, 10, 300, 20000, false, false},
                      RandomCase{"deep_small_pages", 2, 120, 1000000, 20000, false, false},
                      RandomCase{"descending", 3, 6, 5000, 20000, true, false},
                      RandomCase{"unique", 4, 12, 400, 8000, false, true},
                      // Eight pages in memory: pages are dropped, read
                      // back and written out in the middle of the run.
                      RandomCase{"tiny_cache", 5, 40, 3000, 20000, false, false, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtxMaintenance, FreedPagesAreReused) {
  ScratchDir dir;
  const std::string path = dir.file("f.ntx");
  auto idx = NtxIndex::build(path, {"K", 40, 0, false, false}, {});
  ASSERT_TRUE(idx.ok());
  auto fill = [&] {
    for (std::uint32_t i = 0; i < 3000; ++i) ASSERT_TRUE(idx->insert(num_key(i, 40), i + 1).ok());
    ASSERT_TRUE(idx->flush().ok());
  };
  fill();
  std::uint64_t full = file_size(path);
  EXPECT_GT(full, 100u * 1024);
  for (std::uint32_t i = 0; i < 3000; ++i) ASSERT_TRUE(idx->remove(num_key(i, 40), i + 1).ok());
  ASSERT_TRUE(idx->flush().ok());
  fill();
  EXPECT_EQ(file_size(path), full);
  Status v = idx->verify(true);
  EXPECT_TRUE(v.ok()) << v.error().message();
}

TEST(NtxMaintenance, UniqueKeepsFirstAndRefusals) {
  ScratchDir dir;
  auto idx = NtxIndex::build(dir.file("u.ntx"), {"K", 4, 0, true, false},
                             {{"B", 7}, {"A", 9}, {"A", 3}, {"B", 2}});
  ASSERT_TRUE(idx.ok());
  EXPECT_EQ(walk(*idx), (Entries{{"A   ", 3}, {"B   ", 2}}));
  ASSERT_TRUE(idx->insert("A", 1).ok());
  EXPECT_TRUE(idx->remove("B", 99).ok()) << "absent entries are normal in a unique index";
  EXPECT_EQ(walk(*idx), (Entries{{"A   ", 3}, {"B   ", 2}}));

  Status longer = idx->insert("ABCDE", 5);
  ASSERT_FALSE(longer.ok());
  EXPECT_THAT(longer.error().reason, HasSubstr("longer"));

  ASSERT_TRUE(idx->flush().ok());
  auto ro = NtxIndex::open(dir.file("u.ntx"), true);
  ASSERT_TRUE(ro.ok());
  Status refused = ro->insert("C", 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error().reason, HasSubstr("read-only"));
}

// ---------------------------------------------------------------------------
// Two handles on one file, as two workstations

TEST(NtxShared, RefreshSeesAnotherWriter) {
  ScratchDir dir;
  const std::string path = dir.file("w.ntx");
  Entries start;
  for (std::uint32_t i = 1; i <= 500; ++i) start.emplace_back(num_key(i * 2, 8), i);
  ASSERT_TRUE(NtxIndex::build(path, {"K", 8, 0, false, false}, start).ok());
  auto a = NtxIndex::open(path);
  auto b = NtxIndex::open(path);
  ASSERT_TRUE(a.ok() && b.ok());

  ASSERT_TRUE(b->seek(num_key(400, 8)));  // record 200, cached in b
  for (std::uint32_t i = 1; i <= 500; ++i)
    ASSERT_TRUE(a->insert(num_key(i * 2 + 1, 8), 1000 + i).ok());
  ASSERT_TRUE(a->remove(num_key(402, 8), 201).ok());
  ASSERT_TRUE(a->flush().ok());

  ASSERT_TRUE(b->refresh().ok());
  ASSERT_TRUE(b->next());
  EXPECT_EQ(b->recno(), 1200u) << "401, inserted by the other handle";
  ASSERT_TRUE(b->next());
  EXPECT_EQ(b->recno(), 1201u) << "402 was removed by the other handle";
  EXPECT_EQ(walk(*b), walk(*a));

  // Changes not yet written are not silently mixed with another writer's.
  ASSERT_TRUE(b->insert(num_key(5000, 8), 5000).ok());
  ASSERT_TRUE(a->insert(num_key(6000, 8), 6000).ok());
  ASSERT_TRUE(a->flush().ok());
  Status lost = b->refresh();
  ASSERT_FALSE(lost.ok());
  EXPECT_THAT(lost.error().reason, HasSubstr("unsaved changes"));
  ASSERT_TRUE(b->refresh().ok()) << "b now holds the file's state";
  EXPECT_TRUE(b->seek_exact(num_key(6000, 8), 6000));
  EXPECT_FALSE(b->seek_exact(num_key(5000, 8), 5000));

  // A rebuild under the same name is picked up too.
  ASSERT_TRUE(NtxIndex::build(path, {"K2", 3, 0, false, false}, {{"X", 1}}).ok());
  ASSERT_TRUE(a->refresh().ok());
  EXPECT_EQ(a->info().expression, "K2");
  EXPECT_EQ(walk(*a), (Entries{{"X  ", 1}}));
}

// ---------------------------------------------------------------------------
// Damaged and foreign files

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void write_all(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}
unsigned get16(const std::string& d, std::size_t at) {
  return unsigned(static_cast<unsigned char>(d[at])) |
         unsigned(static_cast<unsigned char>(d[at + 1])) << 8;
}
std::uint32_t get32(const std::string& d, std::size_t at) {
  return get16(d, at) | std::uint32_t(get16(d, at + 2)) << 16;
}
void put16(std::string& d, std::size_t at, unsigned v) {
  d[at] = char(v & 0xFF);
  d[at + 1] = char(v >> 8 & 0xFF);
}
void put32(std::string& d, std::size_t at, std::uint32_t v) {
  put16(d, at, v & 0xFFFF);
  put16(d, at + 2, v >> 16);
}
// Where item j of the page at `page` lies.
std::size_t item_at(const std::string& d, std::size_t page, int j) {
  return page + get16(d, page + 2 + 2 * std::size_t(j));
}

struct CorruptCase {
  const char* name;
  std::function<void(std::string&)> damage;
  bool fails_at_open;
  const char* reason;
};

void PrintTo(const CorruptCase& c, std::ostream* os) {
  *os << c.name;
}

class NtxCorrupt : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(NtxCorrupt, ReportsNeverCrashes) {
  const CorruptCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.file("bad.ntx");
  // 500 keys of 10 bytes: a root over ten full leaves.
  Entries in;
  for (std::uint32_t i = 0; i < 500; ++i) in.emplace_back(num_key(i, 10), i + 1);
  ASSERT_TRUE(NtxIndex::build(path, {"K", 10, 0, false, false}, in).ok());
  std::string data = read_all(path);
  c.damage(data);
  write_all(path, data);

  auto idx = NtxIndex::open(path);
  if (c.fails_at_open) {
    ASSERT_FALSE(idx.ok());
    EXPECT_EQ(idx.error().file, path);
    EXPECT_THAT(idx.error().reason, HasSubstr(c.reason));
    return;
  }
  ASSERT_TRUE(idx.ok()) << idx.error().message();
  Status s = idx->verify();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().file, path);
  EXPECT_THAT(s.error().reason, HasSubstr(c.reason));

  // The cursor stops with the reason; nothing loops or crashes.
  int steps = 0;
  for (bool ok = idx->go_top(); ok && steps < 2000; ok = idx->next()) ++steps;
  EXPECT_LT(steps, 2000);
  ASSERT_TRUE(idx->last_error().has_value());
  EXPECT_EQ(idx->last_error()->file, path);
  for (std::uint32_t i = 0; i < 500; i += 37) {
    (void)idx->seek(num_key(i, 10));
    (void)idx->insert(num_key(i, 10), 9000 + i);
    (void)idx->remove(num_key(i, 10), i + 1);
  }
}

std::size_t root_at(const std::string& d) {
  return get32(d, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, NtxCorrupt,
    ::testing::Values(
        CorruptCase{"empty", [](std::string& d) { d.clear(); }, true, "truncated"},
        CorruptCase{"short_header", [](std::string& d) { d.resize(600); }, true, "truncated"},
        CorruptCase{"signature", [](std::string& d) { put16(d, 0, 0x4B50); }, true, "signature"},
        CorruptCase{"key_size_zero", [](std::string& d) { put16(d, 14, 0); }, true, "key size"},
        CorruptCase{"key_size_huge",
                    [](std::string& d) {
                      put16(d, 14, 900);
                      put16(d, 12, 908);
                    },
                    true, "key size"},
        CorruptCase{"item_size", [](std::string& d) { put16(d, 12, 30); }, true, "item size"},
        CorruptCase{"max_items", [](std::string& d) { put16(d, 18, 400); }, true, "max items"},
        CorruptCase{"root_beyond_end", [](std::string& d) { put32(d, 4, 1 << 20); }, true,
                    "root page"},
        CorruptCase{"root_misaligned", [](std::string& d) { put32(d, 4, 1500); }, true,
                    "root page"},
        CorruptCase{"free_list_loop",
                    [](std::string& d) {
                      put32(d, 8, 1024);
                      put32(d, 1024, 1024);
                    },
                    true, "free list"},
        CorruptCase{"truncated_pages", [](std::string& d) { d.resize(d.size() - 3000); }, true,
                    "root page"},
        CorruptCase{"item_count_over_max", [](std::string& d) { put16(d, root_at(d), 51); }, false,
                    "item count"},
        CorruptCase{"child_beyond_end",
                    [](std::string& d) { put32(d, item_at(d, root_at(d), 3), 1 << 24); }, false,
                    "child page"},
        CorruptCase{"child_is_root",
                    [](std::string& d) {
                      std::size_t root = root_at(d);
                      put32(d, item_at(d, root, 0), std::uint32_t(root));
                    },
                    false, "child page"},
        CorruptCase{"shared_child",
                    [](std::string& d) {
                      std::size_t root = root_at(d);
                      put32(d, item_at(d, root, 1), get32(d, item_at(d, root, 0)));
                    },
                    false, "reached twice"},
        CorruptCase{"leaf_points_into_branch",
                    [](std::string& d) {
                      // A leaf page turned into a branch pointing back at the root.
                      std::size_t leaf = get32(d, item_at(d, root_at(d), 2));
                      for (int j = 0; j <= int(get16(d, leaf)); ++j)
                        put32(d, item_at(d, leaf, j), std::uint32_t(root_at(d)));
                    },
                    false, "reached twice"},
        CorruptCase{"item_offset_out_of_page",
                    [](std::string& d) { put16(d, root_at(d) + 2 + 2 * 4, 1020); }, false,
                    "item offset"},
        CorruptCase{"keys_out_of_order",
                    [](std::string& d) {
                      std::size_t leaf = get32(d, item_at(d, root_at(d), 0));
                      d[item_at(d, leaf, 5) + 8 + 9] = '9';
                    },
                    false, "out of order"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velt::xbase
