#include "platform/xbase/workarea.h"

#include <gtest/gtest.h>

#include "platform/xbase/xbase_test_util.h"

namespace velt::xbase {
namespace {

using testing::TempDir;

std::string mag_indeks(const Record& r) {
  return r.str("MAG") + r.str("INDEKS");
}
std::string nazwa(const Record& r) {
  return r.str("NAZWA");
}

struct Item {
  const char* mag;
  const char* indeks;
  const char* nazwa;
  double cena;
};

// Stock cards in a fresh table, opened exclusively with the indexes
// MAG+INDEKS (controlling) and NAZWA.
class Cards : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("as.dbf");
    ASSERT_OK(DbfFile::create(path_, {{"MAG", 'C', 1, 0},
                                      {"INDEKS", 'C', 8, 0},
                                      {"NAZWA", 'C', 12, 0},
                                      {"CENA", 'N', 8, 2},
                                      {"DATA", 'D', 8, 0}}));
    auto a = WorkArea::open(path_, "as", {.exclusive = true});
    ASSERT_TRUE(a.ok()) << a.error().message();
    area_ = std::move(*a);
    ASSERT_OK(area_->create_index(dir_.file("as.ntx"), {"MAG+INDEKS", mag_indeks, 9}));
    ASSERT_OK(area_->create_index(dir_.file("as2.ntx"), {"NAZWA", nazwa, 12}));
  }
  void add(const std::vector<Item>& items) {
    for (const Item& it : items) {
      auto got = area_->try_append_blank();
      ASSERT_TRUE(got.ok() && *got);
      ASSERT_OK(area_->put_str("MAG", it.mag));
      ASSERT_OK(area_->put_str("INDEKS", it.indeks));
      ASSERT_OK(area_->put_str("NAZWA", it.nazwa));
      ASSERT_OK(area_->put_num("CENA", it.cena));
    }
    ASSERT_OK(area_->flush());
  }
  // Record numbers met going forwards from the top, then backwards from the bottom.
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> walk() {
    std::vector<std::uint32_t> fwd, back;
    for (bool ok_ = testing::check(area_->go_top()); ok_ && !area_->eof();
         ok_ = testing::check(area_->skip(1)))
      fwd.push_back(area_->recno());
    for (bool ok_ = testing::check(area_->go_bottom()); ok_ && !area_->bof() && !area_->eof();
         ok_ = testing::check(area_->skip(-1)))
      back.push_back(area_->recno());
    return {fwd, back};
  }
  void fill() {
    add({{"1", "B", "gwozdz", 1.5},
         {"1", "A", "mlotek", 20},
         {"2", "A", "kielnia", 12},
         {"1", "C", "ciecie", 3},
         {"2", "AB", "wiertlo", 8.25}});
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<WorkArea> area_;
};

TEST_F(Cards, WalksInEveryOrderHidingDeletedAndFiltered) {
  fill();
  ASSERT_OK(area_->go_to(4));
  ASSERT_OK(area_->delete_record());
  struct Case {
    int order;
    bool hide_deleted;
    bool filter;  // only warehouse "1"
    std::vector<std::uint32_t> fwd;
  } cases[] = {
      {0, true, false, {1, 2, 3, 5}},     {0, false, false, {1, 2, 3, 4, 5}},
      {1, true, false, {2, 1, 3, 5}},     {1, false, false, {2, 1, 4, 3, 5}},
      {2, false, false, {4, 1, 3, 2, 5}}, {2, true, true, {1, 2}},
      {1, false, true, {2, 1, 4}},
  };
  for (const Case& c : cases) {
    set_deleted(c.hide_deleted);
    if (c.filter) {
      area_->set_filter([](const Record& r) { return r.str("MAG") == "1"; });
    } else {
      area_->clear_filter();
    }
    ASSERT_OK(area_->set_order(c.order));
    auto [fwd, back] = walk();
    std::vector<std::uint32_t> rev(c.fwd.rbegin(), c.fwd.rend());
    EXPECT_EQ(fwd, c.fwd) << "order " << c.order;
    EXPECT_EQ(back, rev) << "order " << c.order;
  }
  set_deleted(true);
  area_->clear_filter();
}

TEST_F(Cards, EdgesOfTheTable) {
  // Empty table: both ends at once.
  for (int order : {0, 1}) {
    ASSERT_OK(area_->set_order(order));
    ASSERT_OK(area_->go_top());
    EXPECT_TRUE(area_->eof() && area_->bof());
    ASSERT_OK(area_->go_bottom());
    EXPECT_TRUE(area_->eof() && area_->bof());
  }
  fill();
  for (int order : {0, 1}) {
    ASSERT_OK(area_->set_order(order));
    ASSERT_OK(area_->go_top());
    std::uint32_t first = area_->recno();
    ASSERT_OK(area_->skip(-1));  // before the first: bof, still on the first
    EXPECT_TRUE(area_->bof());
    EXPECT_EQ(area_->recno(), first);
    ASSERT_OK(area_->go_bottom());
    std::uint32_t last = area_->recno();
    ASSERT_OK(area_->skip(1));
    EXPECT_TRUE(area_->eof());
    EXPECT_EQ(area_->recno(), 6u);  // one past the last record, fields blank
    EXPECT_EQ(area_->str("NAZWA"), std::string(12, ' '));
    ASSERT_OK(area_->skip(-1));  // back from eof to the last
    EXPECT_EQ(area_->recno(), last);
    ASSERT_OK(area_->go_top());
    ASSERT_OK(area_->skip(3));
    ASSERT_OK(area_->skip(-2));
    ASSERT_OK(area_->skip(10));
    EXPECT_TRUE(area_->eof());
  }
  ASSERT_OK(area_->go_to(99));
  EXPECT_TRUE(area_->eof());
  EXPECT_FALSE(area_->put_str("NAZWA", "x").ok());  // nothing to write at eof
}

TEST_F(Cards, SeekFindsLeadingPartOfKey) {
  fill();
  struct Case {
    const char* key;
    bool soft;
    bool found;
    bool eof;
    std::uint32_t recno;
  } cases[] = {
      {"1A", false, true, false, 2},  // whole key, blank-padded part ignored
      {"2A", false, true, false, 3},  // "2A" before "2AB"
      {"2AB", false, true, false, 5}, {"1", false, true, false, 2},   // first record of warehouse 1
      {"1D", false, false, true, 6},  {"1D", true, false, false, 3},  // soft: the next greater key
      {"3", true, false, true, 6},    {"", false, true, false, 2},
  };
  for (const Case& c : cases) {
    ASSERT_OK(area_->seek(c.key, c.soft));
    EXPECT_EQ(area_->found(), c.found) << c.key;
    EXPECT_EQ(area_->eof(), c.eof) << c.key;
    EXPECT_EQ(area_->recno(), c.recno) << c.key;
  }
  // A deleted match is passed over to the next visible record with the key.
  ASSERT_OK(area_->seek("1A"));
  ASSERT_OK(area_->delete_record());
  ASSERT_OK(area_->seek("1"));
  EXPECT_TRUE(area_->found());
  EXPECT_EQ(area_->recno(), 1u);
  ASSERT_OK(area_->seek("1A"));
  EXPECT_FALSE(area_->found());
  {
    ShowDeleted all;
    ASSERT_OK(area_->seek("1A"));
    EXPECT_TRUE(area_->found());
  }
  EXPECT_TRUE(deleted_hidden());
  ASSERT_OK(area_->set_order(0));
  EXPECT_FALSE(area_->seek("1").ok());
}

TEST_F(Cards, IndexesFollowEveryChange) {
  fill();
  testing::expect_indexes_consistent(*area_);
  // Change a key: the record moves in the order and the walk goes on from there.
  ASSERT_OK(area_->seek("1A"));
  ASSERT_OK(area_->put_str("MAG", "3"));
  ASSERT_OK(area_->put_str("NAZWA", "adapter"));
  ASSERT_OK(area_->skip(1));
  EXPECT_TRUE(area_->eof());
  testing::expect_indexes_consistent(*area_);
  // Delete and recall keep the entries.
  ASSERT_OK(area_->go_to(3));
  ASSERT_OK(area_->delete_record());
  ASSERT_OK(area_->go_to(4));
  ASSERT_OK(area_->recall());
  ASSERT_OK(area_->put_num("CENA", 4));  // a change of no key
  testing::expect_indexes_consistent(*area_);
  // A whole record at once, and an appended blank left blank.
  Record r = area_->blank_record();
  ASSERT_OK(r.put_str("MAG", "0"));
  ASSERT_OK(r.put_str("INDEKS", "Z"));
  ASSERT_TRUE(*area_->try_append(r));
  ASSERT_TRUE(*area_->try_append_blank());
  ASSERT_OK(area_->go_top());
  EXPECT_EQ(area_->recno(), 7u);  // the blank key sorts first
  ASSERT_OK(area_->skip(1));
  EXPECT_EQ(area_->recno(), 6u);
  testing::expect_indexes_consistent(*area_);
  // The files alone, reopened, give the same order.
  ASSERT_OK(area_->close());
  auto again = WorkArea::open(path_, "as");
  ASSERT_TRUE(again.ok());
  ASSERT_OK((*again)->attach_index(dir_.file("as"), mag_indeks));
  ASSERT_OK((*again)->attach_index(dir_.file("as2"), nazwa));
  EXPECT_EQ((*again)->index(1).info().expression, "MAG+INDEKS");
  testing::expect_indexes_consistent(**again);
  ASSERT_OK((*again)->seek("3A"));
  EXPECT_EQ((*again)->str("NAZWA"), "adapter     ");
}

// Records appended in one step in a shared open: each indexed, the last
// current, and another open of the files finds them all.
TEST_F(Cards, RecordsAppendedInOneStepAreIndexedForEveryOpen) {
  fill();
  ASSERT_OK(area_->close());
  const auto otworz = [&] {
    auto a = WorkArea::open(path_, "as");
    EXPECT_TRUE(a.ok());
    EXPECT_OK((*a)->attach_index(dir_.file("as"), mag_indeks));
    EXPECT_OK((*a)->attach_index(dir_.file("as2"), nazwa));
    return std::move(*a);
  };
  auto a = otworz();
  std::vector<Record> nowe;
  for (const char* i : {"X1", "X2", "X3"}) {
    Record r = a->blank_record();
    ASSERT_OK(r.put_str("MAG", "5"));
    ASSERT_OK(r.put_str("INDEKS", i));
    ASSERT_OK(r.put_str("NAZWA", std::string("nowy ") + i));
    nowe.push_back(std::move(r));
  }
  auto got = a->try_append_all(nowe);
  ASSERT_TRUE(got.ok() && *got);
  EXPECT_EQ(a->str("INDEKS"), "X3      ");
  EXPECT_TRUE(a->record_locked());
  testing::expect_indexes_consistent(*a);
  auto b = otworz();
  for (const char* k : {"5X1", "5X2", "5X3"}) {
    ASSERT_OK(b->seek(k));
    EXPECT_TRUE(b->found()) << k;
  }
  testing::expect_indexes_consistent(*b);
}

TEST_F(Cards, PackZapAndReindex) {
  fill();
  for (std::uint32_t n : {1u, 4u}) {
    ASSERT_OK(area_->go_to(n));
    ASSERT_OK(area_->delete_record());
  }
  ASSERT_OK(area_->pack());
  EXPECT_EQ(*area_->reccount(), 3u);
  EXPECT_FALSE(area_->eof());
  EXPECT_EQ(area_->str("INDEKS"), "A       ");  // top of MAG+INDEKS after the pack
  testing::expect_indexes_consistent(*area_);
  std::vector<std::string> names;
  ASSERT_OK(area_->set_order(0));
  for (bool ok_ = testing::check(area_->go_top()); ok_ && !area_->eof();
       ok_ = testing::check(area_->skip(1)))
    names.push_back(area_->str("NAZWA"));
  EXPECT_EQ(names, (std::vector<std::string>{"mlotek      ", "kielnia     ", "wiertlo     "}));

  ASSERT_OK(area_->zap());
  EXPECT_EQ(*area_->reccount(), 0u);
  EXPECT_TRUE(area_->eof() && area_->bof());
  testing::expect_indexes_consistent(*area_);
  EXPECT_EQ(std::filesystem::file_size(path_),
            static_cast<uintmax_t>(area_->file().header_len() + 1));
  add({{"5", "Q", "nowy", 1}});
  testing::expect_indexes_consistent(*area_);
}

TEST_F(Cards, RelationMovesTheChild) {
  fill();
  std::string lines = dir_.file("dow.dbf");
  ASSERT_OK(
      DbfFile::create(lines, {{"MAG", 'C', 1, 0}, {"INDEKS", 'C', 8, 0}, {"ILOSC", 'N', 8, 3}}));
  auto dow = WorkArea::open(lines, "dow", {.exclusive = true});
  ASSERT_TRUE(dow.ok());
  for (const char* k : {"2AB", "1C", "9X"}) {
    ASSERT_TRUE(*(*dow)->try_append_blank());
    ASSERT_OK((*dow)->put_str("MAG", std::string(k, 1)));
    ASSERT_OK((*dow)->put_str("INDEKS", k + 1));
  }
  ASSERT_OK((*dow)->set_relation(*area_, mag_indeks));
  std::vector<std::string> seen;
  for (bool ok_ = testing::check((*dow)->go_top()); ok_ && !(*dow)->eof();
       ok_ = testing::check((*dow)->skip(1)))
    seen.push_back(area_->eof() ? "-" : area_->str("NAZWA"));
  EXPECT_EQ(seen, (std::vector<std::string>{"wiertlo     ", "ciecie      ", "-"}));
  // Without a controlling order the child follows by record number.
  ASSERT_OK(area_->set_order(0));
  (*dow)->clear_relations();
  ASSERT_OK(
      (*dow)->set_relation(*area_, [](const Record& r) { return std::to_string(r.recno()); }));
  ASSERT_OK((*dow)->go_to(2));
  EXPECT_EQ(area_->recno(), 2u);
}

TEST_F(Cards, CopyAppendAndTotals) {
  fill();
  ASSERT_OK(area_->go_to(3));
  ASSERT_OK(area_->delete_record());
  // Copy in the controlling order, deleted record left out, a subset of fields.
  auto copied = area_->copy_to(dir_.file("kopia"), {"INDEKS", "CENA"});
  ASSERT_TRUE(copied.ok()) << copied.error().message();
  EXPECT_EQ(*copied, 4u);
  EXPECT_EQ(area_->recno(), 3u);  // position kept
  auto kopia = WorkArea::open(dir_.file("kopia.dbf"), "k");
  ASSERT_TRUE(kopia.ok());
  EXPECT_EQ((*kopia)->structure().count(), 2);
  EXPECT_EQ((*kopia)->str("INDEKS"), "A       ");
  EXPECT_DOUBLE_EQ((*kopia)->num("CENA"), 20);

  // Append into a table of other widths: names matched, C cut, N re-formatted.
  std::string other = dir_.file("inny.dbf");
  ASSERT_OK(
      DbfFile::create(other, {{"NAZWA", 'C', 4, 0}, {"CENA", 'N', 6, 3}, {"MAG", 'N', 2, 0}}));
  auto inny = WorkArea::open(other, "inny", {.exclusive = true});
  ASSERT_TRUE(inny.ok());
  set_deleted(false);
  auto n = (*inny)->append_from(*area_);
  set_deleted(true);
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(*n, 5u);
  ASSERT_OK((*inny)->go_to(1));  // the source's order: record 2 first
  EXPECT_EQ((*inny)->str("NAZWA"), "mlot");
  EXPECT_EQ((*inny)->str("CENA"), "20.000");
  EXPECT_EQ((*inny)->str("MAG"), "  ");  // C into N: not compatible, left blank
  ASSERT_OK((*inny)->go_to(4));
  EXPECT_EQ((*inny)->str("NAZWA"), "kiel");
  EXPECT_TRUE((*inny)->deleted());  // the deletion mark travels along
  // A value too wide for the target is refused, not cut.
  ASSERT_OK(area_->go_to(2));
  ASSERT_TRUE(*area_->try_lock_record());
  ASSERT_OK(area_->put_num("CENA", 123.5));
  auto wide = (*inny)->append_from(*area_);
  EXPECT_FALSE(wide.ok());

  // Totals per warehouse in the controlling order.
  ASSERT_OK(area_->go_to(2));
  ASSERT_OK(area_->put_num("CENA", 20));
  auto groups =
      area_->total_to(dir_.file("suma"), [](const Record& r) { return r.str("MAG"); }, {"CENA"});
  ASSERT_TRUE(groups.ok()) << groups.error().message();
  EXPECT_EQ(*groups, 2u);
  auto suma = WorkArea::open(dir_.file("suma"), "s");
  ASSERT_TRUE(suma.ok());
  EXPECT_EQ((*suma)->str("INDEKS"), "A       ");  // first record of the group
  EXPECT_DOUBLE_EQ((*suma)->num("CENA"), 20 + 1.5 + 3);
  ASSERT_OK((*suma)->skip(1));
  EXPECT_DOUBLE_EQ((*suma)->num("CENA"), 8.25);  // warehouse 2 without the deleted record
  EXPECT_FALSE(area_->total_to(dir_.file("zle"), mag_indeks, {"NAZWA"}).ok());
}

// An index whose leaf points at a record the table does not have (a page
// damaged by a foreign writer): moving in that order fails naming the index
// instead of showing some record several times, and an append that cannot
// enter its keys leaves no record behind, blank or typed, in either path.
TEST_F(Cards, AnEntryBeyondTheTableMakesTheIndexDamagedAndAppendsLeaveNothing) {
  fill();
  ASSERT_OK(area_->close());
  area_.reset();
  std::string ntx = testing::read_bytes(dir_.file("as2.ntx"));
  const size_t at = ntx.find("kielnia");
  ASSERT_NE(at, std::string::npos);
  for (int i = 0; i < 4; ++i) ntx[at - 4 + i] = static_cast<char>((99999u >> (8 * i)) & 0xFF);
  testing::write_bytes(dir_.file("as2.ntx"), ntx);
  const std::string table = testing::read_bytes(path_);

  for (bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    auto a = WorkArea::open(path_, "as", {.exclusive = exclusive});
    ASSERT_TRUE(a.ok());
    ASSERT_OK((*a)->attach_index(dir_.file("as.ntx"), mag_indeks));
    ASSERT_OK((*a)->attach_index(dir_.file("as2.ntx"), nazwa));
    ASSERT_OK((*a)->set_order(2));
    Status moved = (*a)->go_top();
    for (int i = 0; moved.ok() && !(*a)->eof() && i < 10; ++i) moved = (*a)->skip(1);
    ASSERT_FALSE(moved.ok()) << "walked a damaged order";
    EXPECT_EQ(moved.error().file, dir_.file("as2.ntx"));
    EXPECT_NE(moved.error().reason.find("record 99999"), std::string::npos)
        << moved.error().reason;

    Record r = (*a)->blank_record();
    ASSERT_OK(r.put_str("MAG", "3"));
    ASSERT_OK(r.put_str("NAZWA", "nowy"));
    EXPECT_FALSE((*a)->try_append(r).ok());
    auto blank = (*a)->try_append_blank();
    ASSERT_TRUE(blank.ok() && *blank);
    ASSERT_OK((*a)->put_str("NAZWA", "wpisany"));
    EXPECT_FALSE((*a)->flush().ok());
    ASSERT_OK((*a)->close());
    // The count and the records as they were (the date and the change
    // counter of the header may move).
    const std::string now = testing::read_bytes(path_);
    const size_t header = 32 + 5 * 32 + 1;
    EXPECT_EQ(now.substr(4, 4), table.substr(4, 4));
    EXPECT_EQ(now.substr(header), table.substr(header)) << "a record stayed behind a failed append";
  }
}

TEST(Workspace, SlotsAndAliases) {
  TempDir dir;
  for (const char* name : {"firma", "as", "zo"}) {
    ASSERT_OK(DbfFile::create(dir.file(name) + ".dbf", {{"KOD", 'C', 4, 0}}));
  }
  Workspace ws;
  EXPECT_EQ(ws.selected(), 1);
  ASSERT_TRUE(ws.use(dir.file("firma"), "firma").ok());
  ASSERT_TRUE(ws.use(2, dir.file("as"), "as").ok());
  EXPECT_EQ(ws.selected(), 2);
  auto dup = ws.use(3, dir.file("zo"), "AS");
  EXPECT_FALSE(dup.ok());  // alias taken by slot 2
  auto any = ws.use(0, dir.file("zo"), "");
  ASSERT_TRUE(any.ok());
  EXPECT_EQ(*any, 3);  // first free slot; alias from the file name
  EXPECT_EQ(ws.slot_of("ZO"), 3);
  EXPECT_TRUE(ws.select("Firma"));
  EXPECT_EQ(ws.current(), ws.area(1));
  EXPECT_FALSE(ws.select("brak"));
  EXPECT_FALSE(ws.select(251));
  EXPECT_TRUE(ws.select(250));
  EXPECT_EQ(ws.current(), nullptr);
  ASSERT_OK(
      ws.area("as")->set_relation(*ws.area("zo"), [](const Record& r) { return r.str("KOD"); }));
  ASSERT_OK(ws.close(3));  // the relation into slot 3 goes with it
  EXPECT_EQ(ws.area(3), nullptr);
  ASSERT_OK(ws.area(2)->go_top());
  // A slot reused for another table.
  ASSERT_TRUE(ws.use(2, dir.file("zo"), "zo").ok());
  EXPECT_EQ(ws.slot_of("as"), 0);
  ASSERT_OK(ws.close_all());
  EXPECT_EQ(ws.free_slot(), 1);
}

}  // namespace
}  // namespace velt::xbase
