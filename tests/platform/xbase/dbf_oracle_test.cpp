// Independent readers and writers of dBASE tables as oracles: our files read
// by python3-dbfread, python3-dbf and dbview give the same values; a table
// written by python3-dbf reads the same through our engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "platform/xbase/workarea.h"
#include "common/oracle.h"
#include "platform/xbase/xbase_test_util.h"

namespace velt::xbase {
namespace {

using testing::kPython;
using testing::run_capture;
using testing::TempDir;

// Prints the live records one per line, fields joined by '|': C as the hex of
// its CP852 bytes without trailing blanks, N with the field's decimals, D as
// YYYYMMDD, L as T/F/?; then "deleted=N".
const char* kDump = R"PY(
import sys
lib, path = sys.argv[1], sys.argv[2]
def fmt(kind, dec, v):
    if kind == 'C': return v.rstrip(' ').encode('cp852').hex()
    if v is None: return '?' if kind == 'L' else ''
    if kind == 'N': return '%.*f' % (dec, v)
    if kind == 'D': return v.strftime('%Y%m%d')
    if kind == 'L': return 'T' if v else 'F'
if lib == 'dbfread':
    import dbfread
    t = dbfread.DBF(path, encoding='cp852', load=True)
    kinds = [(f.type, f.decimal_count) for f in t.fields]
    for r in t.records:
        print('|'.join(fmt(k, d, v) for (k, d), v in zip(kinds, r.values())))
    print('deleted=%d' % len(t.deleted))
else:
    import dbf
    t = dbf.Table(path, codepage='cp852')
    t.open(dbf.READ_ONLY)
    kinds = [(chr(t.field_info(n)[0]), t.field_info(n)[2]) for n in t.field_names]
    deleted = 0
    for r in t:
        if dbf.is_deleted(r):
            deleted += 1
            continue
        print('|'.join(fmt(k, d, r[n]) for (k, d), n in zip(kinds, t.field_names)))
    print('deleted=%d' % deleted)
)PY";

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : std::string(s.substr(b, e - b + 1));
}

std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// What the dump script should print for one of our tables.
std::string expected_dump(const std::string& path) {
  auto f = DbfFile::open(path, {.read_only = true});
  EXPECT_TRUE(f.ok());
  std::ostringstream out;
  int deleted = 0;
  Record r = f->blank_record();
  for (std::uint32_t n = 1; n <= f->record_count(); ++n) {
    EXPECT_OK(f->read(n, r));
    if (r.deleted()) {
      ++deleted;
      continue;
    }
    for (int i = 0; i < r.structure().count(); ++i) {
      std::string raw(r.raw_at(i));
      char type = r.structure().field(i).type;
      if (i) out << '|';
      if (type == 'C') {
        out << hex(raw.substr(0, raw.find_last_not_of(' ') + 1));
      } else if (type == 'L') {
        out << (raw == "T" ? "T" : raw == "F" ? "F" : "?");
      } else {
        out << trim(raw);
      }
    }
    out << '\n';
  }
  out << "deleted=" << deleted << '\n';
  return out.str();
}

// A table with every field type, CP852 text, a negative amount, empty
// values and a deleted record.
std::string make_sample(const TempDir& dir) {
  std::string path = dir.file("probka.dbf");
  EXPECT_OK(DbfFile::create(path, {{"NAZWA", 'C', 12, 0},
                                   {"ILOSC", 'N', 12, 3},
                                   {"CENA", 'N', 10, 2},
                                   {"LP", 'N', 3, 0},
                                   {"DATA", 'D', 8, 0},
                                   {"ZAPLACONO", 'L', 1, 0}}));
  auto a = WorkArea::open(path, "p", {.exclusive = true});
  EXPECT_TRUE(a.ok());
  struct Row {
    const char* nazwa;
    double ilosc, cena;
    int lp;
    const char* data;
    int paid;  // 1 T, 0 F, -1 blank
    bool deleted;
  } rows[] = {
      {"\x9D\xA5"
       "ka \xA2w",
       1.5, 2.675, 1, "20240517", 1, false},  // "Łąka ów"
      {"gwo\xBE"
       "dzie",
       -12.125, -1004.5, 22, "", 0, false},
      {"usuni\xA9ty", 3, 4, 3, "19991231", -1, true},
      {"", 0, 0, 999, "20000229", -1, false},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(*(*a)->try_append_blank());
    EXPECT_OK((*a)->put_str("NAZWA", r.nazwa));
    EXPECT_OK((*a)->put_num("ILOSC", r.ilosc));
    EXPECT_OK((*a)->put_num("CENA", r.cena));
    EXPECT_OK((*a)->put_num("LP", r.lp));
    EXPECT_OK((*a)->put_date("DATA", r.data));
    if (r.paid >= 0) EXPECT_OK((*a)->put_bool("ZAPLACONO", r.paid == 1));
    if (r.deleted) EXPECT_OK((*a)->delete_record());
  }
  EXPECT_OK((*a)->close());
  return path;
}

std::string make_wide(const TempDir& dir) {
  std::string path = dir.file("szeroka.dbf");
  std::vector<FieldSpec> specs;
  for (int i = 0; i < 200; ++i) specs.push_back({"P" + std::to_string(i), i % 2 ? 'N' : 'C', 5, 0});
  EXPECT_OK(DbfFile::create(path, specs));
  auto a = WorkArea::open(path, "w", {.exclusive = true});
  EXPECT_TRUE(a.ok());
  for (int rec = 0; rec < 3; ++rec) {
    EXPECT_TRUE(*(*a)->try_append_blank());
    for (int i = 0; i < 200; ++i) {
      std::string name = "P" + std::to_string(i);
      EXPECT_OK(i % 2 ? (*a)->put_num(name, rec * 1000 + i)
                      : (*a)->put_str(name, "r" + std::to_string(rec)));
    }
  }
  EXPECT_OK((*a)->close());
  return path;
}

class Oracle : public ::testing::TestWithParam<const char*> {};

TEST_P(Oracle, ReadsOurTablesAlike) {
  std::string lib = GetParam();
  VELT_NEEDS_ORACLE(testing::python_has(lib), "python3-" + lib);
  TempDir dir;
  for (const std::string& path : {make_sample(dir), make_wide(dir)}) {
    std::string out;
    ASSERT_EQ(run_capture({kPython, "-c", kDump, lib, path}, out), 0)
        << lib << " failed on " << path;
    EXPECT_EQ(out, expected_dump(path)) << lib << " on " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Python, Oracle, ::testing::Values("dbfread", "dbf"));

TEST(OracleDbview, ShowsOurValues) {
  const std::string dbview = "/usr/bin/dbview";
  VELT_NEEDS_ORACLE(::access(dbview.c_str(), X_OK) == 0, "dbview");
  TempDir dir;
  std::string path = make_sample(dir);
  std::string out;
  ASSERT_EQ(run_capture({dbview, "-b", "-t", "-d", "|", path}, out), 0);
  // Live records with their bytes as stored, trimmed.
  std::string want =
      "\x9D\xA5"
      "ka \xA2w|1.500|2.68|1|20240517|T|\n"
      "gwo\xBE"
      "dzie|-12.125|-1004.50|22||F|\n"
      "|0.000|0.00|999|20000229||\n";
  EXPECT_EQ(out, want);
}

TEST(OracleWriter, WeReadTheirTable) {
  VELT_NEEDS_ORACLE(testing::python_has("dbf"), "python3-dbf");
  TempDir dir;
  std::string path = dir.file("obcy.dbf");
  const char* kWrite = R"PY(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'KOD C(8); NAZWA C(20); ILOSC N(12,3); CENA N(8,2); DATA D; AKT L',
              codepage='cp852', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('A1', 'Łódź', 1.5, -2.25, datetime.date(2024, 2, 29), True))
t.append(('B2', 'skasowany', 7, 1, None, False))
t.append(('C3', '', 0, 99999.99, datetime.date(1999, 12, 31), None))
dbf.delete(t[1])
t.close()
)PY";
  std::string out;
  ASSERT_EQ(run_capture({kPython, "-c", kWrite, path}, out), 0);
  auto a = WorkArea::open(path, "obcy");
  ASSERT_TRUE(a.ok()) << a.error().message();
  WorkArea& w = **a;
  EXPECT_TRUE(w.file().note().empty()) << w.file().note();
  ASSERT_EQ(*w.reccount(), 3u);
  EXPECT_EQ(w.str("NAZWA"), std::string("\x9D\xA2"
                                        "d\xAB") +
                                std::string(16, ' '));  // Łódź
  EXPECT_DOUBLE_EQ(w.num("ILOSC"), 1.5);
  EXPECT_DOUBLE_EQ(w.num("CENA"), -2.25);
  EXPECT_EQ(w.date("DATA"), "20240229");
  EXPECT_TRUE(w.logical("AKT"));
  ASSERT_OK(w.skip(1));  // the deleted record is passed over
  EXPECT_EQ(w.str("KOD"), "C3      ");
  EXPECT_DOUBLE_EQ(w.num("CENA"), 99999.99);
  EXPECT_EQ(w.date("DATA"), "19991231");
  EXPECT_FALSE(w.logical("AKT"));
  ASSERT_OK(w.go_to(2));
  EXPECT_TRUE(w.deleted());
  EXPECT_EQ(w.date("DATA"), "");
}

}  // namespace
}  // namespace velt::xbase
