#include "platform/xbase/dbf.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/xbase/workarea.h"
#include "platform/xbase/xbase_test_util.h"

namespace velt::xbase {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

const std::vector<FieldSpec> kGoods = {
    {"INDEKS", 'C', 8, 0}, {"CENA", 'N', 10, 2}, {"DATA", 'D', 8, 0}, {"AKT", 'L', 1, 0}};

// Two records: ("A1", 1.5, 2024-05-17, T) and ("B2", -2, empty, F), the second deleted.
std::string make_goods(const TempDir& dir, const std::string& name = "goods.dbf") {
  std::string path = dir.file(name);
  EXPECT_OK(DbfFile::create(path, kGoods));
  auto a = WorkArea::open(path, "g", {.exclusive = true});
  EXPECT_TRUE(a.ok());
  WorkArea& w = **a;
  EXPECT_TRUE(*w.try_append_blank());
  EXPECT_OK(w.put_str("INDEKS", "A1"));
  EXPECT_OK(w.put_num("CENA", 1.5));
  EXPECT_OK(w.put_date("DATA", "20240517"));
  EXPECT_OK(w.put_bool("AKT", true));
  EXPECT_TRUE(*w.try_append_blank());
  EXPECT_OK(w.put_str("INDEKS", "B2"));
  EXPECT_OK(w.put_num("CENA", -2));
  EXPECT_OK(w.put_bool("AKT", false));
  EXPECT_OK(w.delete_record());
  EXPECT_OK(w.close());
  return path;
}

std::vector<std::string> all_records(const std::string& path) {
  auto f = DbfFile::open(path, {.read_only = true});
  EXPECT_TRUE(f.ok()) << f.error().message();
  std::vector<std::string> out;
  if (!f.ok()) return out;
  for (std::uint32_t n = 1; n <= f->record_count(); ++n) {
    Record r = f->blank_record();
    EXPECT_OK(f->read(n, r));
    out.push_back(r.bytes());
  }
  return out;
}

TEST(DbfFormat, WritesTheClassicLayout) {
  set_today_source([] { return 20240517; });
  TempDir dir;
  std::string path = make_goods(dir);
  std::string b = read_bytes(path);
  const int header_len = 32 + 4 * 32 + 1, record_len = 1 + 8 + 10 + 8 + 1;
  ASSERT_EQ(b.size(), static_cast<size_t>(header_len + 2 * record_len + 1));
  EXPECT_EQ(b[0], 0x03);
  EXPECT_EQ(std::string(b.data() + 1, 3), std::string("\x7C\x05\x11", 3));  // 124 = 2024-1900
  EXPECT_EQ(std::string(b.data() + 4, 4), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8, header_len);
  EXPECT_EQ(static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8, record_len);
  EXPECT_EQ(std::string(b.data() + 32, 11), std::string("INDEKS\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[32 + 32 + 16], 10);  // CENA length
  EXPECT_EQ(b[32 + 32 + 17], 2);   // CENA decimals
  EXPECT_EQ(b[header_len - 1], 0x0D);
  EXPECT_EQ(b.substr(header_len, record_len), " A1            1.5020240517T");
  EXPECT_EQ(b.substr(header_len + record_len, record_len), "*B2           -2.00        F");
  EXPECT_EQ(b.back(), 0x1A);
}

TEST(DbfFormat, ManyFieldsRoundTrip) {
  TempDir dir;
  std::vector<FieldSpec> specs;
  for (int i = 0; i < 250; ++i) specs.push_back({"POLE" + std::to_string(i), 'N', 6, 1});
  std::string path = dir.file("wide.dbf");
  ASSERT_OK(DbfFile::create(path, specs));
  {
    auto a = WorkArea::open(path, "w", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(*(*a)->try_append_blank());
    for (int i = 0; i < 250; ++i) ASSERT_OK((*a)->put_num("POLE" + std::to_string(i), i / 10.0));
  }
  auto a = WorkArea::open(path, "w");
  ASSERT_TRUE(a.ok()) << a.error().message();
  EXPECT_EQ((*a)->structure().count(), 250);
  EXPECT_EQ((*a)->file().header_len(), 32 + 250 * 32 + 1);
  EXPECT_DOUBLE_EQ((*a)->num("POLE249"), 24.9);
  EXPECT_DOUBLE_EQ((*a)->num("POLE128"), 12.8);
}

// Files of other programs: each variant opens and gives the same records.
TEST(DbfFormat, ReadsOtherProgramsVariants) {
  TempDir dir;
  std::string good = read_bytes(make_goods(dir));
  const std::vector<std::string> want = all_records(dir.file("goods.dbf"));
  const int header_len = 32 + 4 * 32 + 1;
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    bool note;
  } cases[] = {
      {"language driver byte", [](std::string& b) { b[29] = 0x1F; }, false},
      {"version with memo flag", [](std::string& b) { b[0] = static_cast<char>(0x83); }, false},
      {"no end-of-file mark", [](std::string& b) { b.pop_back(); }, false},
      {"header two bytes longer",
       [&](std::string& b) {
         b.insert(header_len, std::string("\0\0", 2));
         b[8] = static_cast<char>(header_len + 2);
       },
       false},
      {"bytes beyond the last record", [](std::string& b) { b += "junk after"; }, true},
  };
  for (const Case& c : cases) {
    std::string b = good;
    c.change(b);
    std::string path = dir.file("variant.dbf");
    write_bytes(path, b);
    auto f = DbfFile::open(path);
    ASSERT_TRUE(f.ok()) << c.name << ": " << f.error().message();
    EXPECT_EQ(!f->note().empty(), c.note) << c.name << ": " << f->note();
    EXPECT_EQ(all_records(path), want) << c.name;
  }
}

TEST(DbfFormat, RefusesBrokenFilesWithNameAndReason) {
  TempDir dir;
  std::string good = read_bytes(make_goods(dir));
  const int header_len = 32 + 4 * 32 + 1;
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    const char* reason;
  } cases[] = {
      {"empty", [](std::string& b) { b.clear(); }, "too short"},
      {"half a header", [](std::string& b) { b.resize(20); }, "too short"},
      {"foreign version", [](std::string& b) { b[0] = 0x30; }, "not a dBASE table"},
      {"text file", [](std::string& b) { b = std::string(300, 'x'); }, "not a dBASE table"},
      {"last record cut", [](std::string& b) { b.resize(b.size() - 6); },
       "shorter than its header"},
      {"count too high", [](std::string& b) { b[4] = 9; }, "9 records expected"},
      {"header cut", [](std::string& b) { b.resize(100); }, "shorter than its header"},
      {"header length too small", [](std::string& b) { b[8] = 40; }, "too small"},
      {"record length short", [](std::string& b) { b[10] = 5; }, "shorter than its fields"},
      {"unknown field type", [](std::string& b) { b[32 + 11] = 'X'; }, "unsupported type"},
      {"field of length 0", [](std::string& b) { b[32 + 16] = 0; }, "length 0"},
      {"nameless field", [](std::string& b) { std::memset(&b[64], 0, 11); }, "no name"},
      {"no field terminator", [&](std::string& b) { b[header_len - 1] = 'A'; }, "not terminated"},
  };
  for (const Case& c : cases) {
    std::string b = good;
    c.change(b);
    std::string path = dir.file("broken.dbf");
    write_bytes(path, b);
    auto f = DbfFile::open(path);
    ASSERT_FALSE(f.ok()) << c.name;
    EXPECT_EQ(f.error().file, path) << c.name;
    EXPECT_NE(f.error().reason.find(c.reason), std::string::npos)
        << c.name << ": " << f.error().reason;
  }
  auto missing = DbfFile::open(dir.file("none.dbf"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().reason, "file not found");
}

// A header that counts fewer records than the file holds: the next append
// would overwrite the first uncounted record, so writers are refused; only an
// exclusive open that asks for it counts them in, keeping a cut record's bytes.
TEST(DbfFormat, RecordsBeyondTheCountAreRefusedUntilCountedIn) {
  TempDir dir;
  const std::string good = read_bytes(make_goods(dir));
  const std::vector<std::string> want = all_records(dir.file("goods.dbf"));
  std::string b = good;
  b[4] = 1;                                 // the header counts one of the two
  b.insert(b.size() - 1, std::string("A3  "));  // and a cut third record before the end mark
  const std::string path = dir.file("short.dbf");
  write_bytes(path, b);

  for (OpenOptions o : {OpenOptions{}, OpenOptions{.exclusive = true}}) {
    auto f = DbfFile::open(path, o);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().file, path);
    EXPECT_NE(f.error().reason.find("holds 1 records beyond the 1 its header counts"),
              std::string::npos)
        << f.error().reason;
  }
  EXPECT_EQ(read_bytes(path), b) << "a refused open changed the file";
  {
    auto reader = DbfFile::open(path, {.read_only = true});
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->record_count(), 1u);
    EXPECT_EQ(reader->uncounted(), 1u);
    EXPECT_EQ(reader->cut_tail(), 4u);
    EXPECT_NE(reader->note().find("beyond"), std::string::npos);
  }
  {
    auto f = DbfFile::open(path, {.exclusive = true, .accept_uncounted = true});
    ASSERT_TRUE(f.ok()) << f.error().message();
    std::string tail;
    auto n = f->count_uncounted(&tail);
    ASSERT_TRUE(n.ok()) << n.error().message();
    EXPECT_EQ(*n, 2u);
    EXPECT_EQ(tail, "A3  ");
  }
  EXPECT_EQ(all_records(path), want);
  EXPECT_EQ(read_bytes(path), good) << "the repaired file differs from the whole one";
  auto again = DbfFile::open(path);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_TRUE(again->note().empty()) << again->note();
}

TEST(DbfFormat, CreateReplacesOnlyAnUnusedTable) {
  TempDir dir;
  std::string path = make_goods(dir);
  {
    auto open = DbfFile::open(path);
    ASSERT_TRUE(open.ok());
    Status st = DbfFile::create(path, kGoods);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(is_in_use(st.error()));
    EXPECT_EQ(all_records(path).size(), 2u);
  }
  ASSERT_OK(DbfFile::create(path, {{"X", 'C', 3, 0}}));
  auto f = DbfFile::open(path);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->record_count(), 0u);
  EXPECT_EQ(f->structure()->count(), 1);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp~"));
}

// Record reads come from a mapping of the file where it can be had: they
// must still see another open's writes and appends, however far the file
// grew, and survive this open's own zap and pack.
TEST(DbfReads, SeeOtherOpensWritesAndTheFileGrowing) {
  TempDir dir;
  const std::string path = make_goods(dir);
  auto reader = DbfFile::open(path);
  auto writer = DbfFile::open(path);
  ASSERT_TRUE(reader.ok() && writer.ok());
  Record r = reader->blank_record();
  auto code = [](const Record& rec) {
    std::string c = rec.str("INDEKS");
    return c.substr(0, c.find_last_not_of(' ') + 1);
  };
  ASSERT_OK(reader->read(1, r));
  EXPECT_EQ(code(r), "A1");

  Record w = writer->blank_record();
  ASSERT_OK(writer->read(1, w));
  ASSERT_OK(w.put_str("INDEKS", "Z9"));
  ASSERT_OK(writer->write(w));
  ASSERT_OK(reader->read(1, r));
  EXPECT_EQ(code(r), "Z9");

  // Far beyond the first mapping (over 1 MiB), then a few records more.
  auto add = [&](std::uint32_t n) {
    Record a = writer->blank_record();
    EXPECT_OK(a.put_str("INDEKS", std::to_string(n)));
    EXPECT_TRUE(writer->append(a).ok());
  };
  for (std::uint32_t n = 3; n <= 50000; ++n) add(n);
  ASSERT_EQ(*reader->reread_count(), 50000u);
  for (std::uint32_t n : {50000u, 20000u, 3u}) {
    ASSERT_OK(reader->read(n, r));
    EXPECT_EQ(code(r), std::to_string(n));
  }
  for (std::uint32_t n = 50001; n <= 50003; ++n) add(n);
  ASSERT_EQ(*reader->reread_count(), 50003u);
  ASSERT_OK(reader->read(50003, r));
  EXPECT_EQ(code(r), "50003");
  std::string block;
  ASSERT_EQ(*reader->read_block(49999, 10, block), 5u);
  EXPECT_EQ(block.substr(1, 5), "49999");
  reader->close();
  writer->close();

  auto own = DbfFile::open(path, {.exclusive = true});
  ASSERT_TRUE(own.ok());
  ASSERT_OK(own->read(50000, r));
  ASSERT_OK(own->pack());  // the second record was deleted
  ASSERT_OK(own->read(49999, r));
  EXPECT_EQ(code(r), "50000");
  EXPECT_FALSE(own->read(50003, r).ok());
  ASSERT_OK(own->zap());
  Record a = own->blank_record();
  ASSERT_OK(a.put_str("INDEKS", "NEW"));
  ASSERT_TRUE(own->append(a).ok());
  ASSERT_OK(own->read(1, r));
  EXPECT_EQ(code(r), "NEW");
}

}  // namespace
}  // namespace velt::xbase
