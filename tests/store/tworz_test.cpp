// Creating tables from specification strings, and the creation log of the
// periods' document headers.
#include "store/tworz.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/oracle.h"
#include "core/text.h"
#include "platform/xbase/xbase_test_util.h"
#include "store/locking.h"
#include "store/store_test_util.h"

namespace velt::store {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class TworzTest : public testing::StoreTest {};

// The field list as an outside reader sees it: "NAME C 10 0;...".
std::string fields_by_dbfread(const std::string& dbf) {
  std::string out;
  const int rc = xbase::testing::run_capture(
      {xbase::testing::kPython, "-c",
       "import sys, dbfread\n"
       "t = dbfread.DBF(sys.argv[1])\n"
       "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count)"
       " for f in t.fields), end='')\n",
       dbf},
      out);
  return rc == 0 ? out : "<dbfread failed>";
}

TEST_F(TworzTest, CreatesExactlyTheGivenFieldsAndReplacesTheOpenTable) {
  // The table being replaced is open in the selected slot, with a record.
  make_table("24\\05\\wal", {{"WALUTA", 'C', 3, 0}}, {{"EUR"}});
  SELECT(32);
  ASSERT_TRUE(NET_USE("24\\05\\wal", "wal", true, 1));

  EXPECT_TRUE(
      TWORZ("24\\05\\wal,WALUTA    ,C,  3,  0,DATA      ,D,  8,  0,"
            "KURS      ,N, 12,  6,JEST,L,1,0,",
            true, 3));
  EXPECT_EQ(AREA(), nullptr);  // closed, and left closed
  EXPECT_EQ(SELECT(), 32);
  auto t = xbase::DbfFile::open(path("24\\05\\wal") + ".dbf");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->record_count(), 0u);
  std::vector<std::string> got;
  for (const auto& f : t->structure()->fields()) {
    got.push_back(f.name + " " + f.type + std::to_string(f.len) + "." + std::to_string(f.dec));
  }
  EXPECT_THAT(got, ElementsAre("WALUTA C3.0", "DATA D8.0", "KURS N12.6", "JEST L1.0"));

  VELT_NEEDS_ORACLE(xbase::testing::python_has("dbfread"), "python3-dbfread");
  EXPECT_EQ(fields_by_dbfread(path("24\\05\\wal") + ".dbf"),
            "WALUTA C 3 0;DATA D 8 0;KURS N 12 6;JEST L 1 0");
}

TEST_F(TworzTest, RefusesABadSpecificationAndATableInUseElsewhere) {
  EXPECT_FALSE(TWORZ("zle,KOD,X,  3,  0"));
  EXPECT_FALSE(TWORZ("zle,KOD,C,  3"));
  EXPECT_FALSE(sys::file_exists(path("zle") + ".dbf"));

  make_table("zajety", {{"KOD", 'C', 3, 0}}, {{"A"}});
  xbase::Workspace other;
  ASSERT_TRUE(other.use(1, path("zajety"), "z", {}).ok());
  EXPECT_FALSE(TWORZ("zajety,KOD,C,5,0"));
  EXPECT_EQ(*other.area(1)->reccount(), 1u);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

TEST_F(TworzTest, DocumentHeaderCreationsAreLoggedNewestFirstKeepingTen) {
  const std::string fields = ",NRD,C,8,0";
  EXPECT_TRUE(TWORZ("rob\\dowod01" + fields));  // a workstation's copy: not logged
  EXPECT_FALSE(sys::file_exists(path("dowod.log")));

  for (int month = 1; month <= 12; ++month) {
    ASSERT_TRUE(TWORZ("24\\" + STR2(month) + "\\dowod" + fields));
  }
  const std::vector<std::string> log = lines_of(dir_.read("dowod.log"));
  ASSERT_EQ(log.size(), 13u);
  EXPECT_THAT(log[0], HasSubstr(", plik: 24\\12\\dowod, TestBody("));
  EXPECT_EQ(log[1], "");
  EXPECT_EQ(log[2], "");
  for (int i = 3; i < 13; ++i) {
    EXPECT_THAT(log[i], HasSubstr("24\\" + STR2(14 - i) + "\\dowod")) << i;
  }
  EXPECT_THAT(lines_of(dir_.read("dowod_.txt"))[0], HasSubstr("24\\11\\dowod"));
}

TEST(DowodLogLine, NamesBothCallersWithTheirLines) {
  const auto here = std::source_location::current();
  const std::string line = dowod_log_line("24\\05\\dowod", here, {});
  // "dd.mm.yyyy,hh:mm:ss, plik: ..., TestBody(n), (0)"
  ASSERT_GE(line.size(), 20u);
  EXPECT_EQ(line[2], '.');
  EXPECT_EQ(line[10], ',');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(line.substr(19),
            ", plik: 24\\05\\dowod, TestBody(" + std::to_string(here.line()) + "), (0)");
}

}  // namespace
}  // namespace velt::store
