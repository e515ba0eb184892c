#include "platform/sys/files.h"

#include <gtest/gtest.h>

#include "platform/sys/io.h"
#include "platform/sys/test_dir.h"

namespace velt::sys {
namespace {

using velt::testing::TestDir;

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
  TestDir dir;
  const fs::path f = dir / "a.txt";
  ASSERT_TRUE(write_file_atomic(f, "first version, longer"));
  ASSERT_TRUE(write_file_atomic(f, "second"));
  EXPECT_EQ(*read_file(f), "second");
  auto all = list_dir(dir.path(), "*");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].name, "a.txt");
  EXPECT_EQ((*all)[0].size, 6u);

  // A directory that is not there: an error naming the file, nothing thrown.
  Status s = write_file_atomic(dir / "no/such/b.txt", "x");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().file.find("b.txt"), std::string::npos);
}

// Whichever step of the replacement fails, the old file stays whole, the
// failure comes back and no temporary file is left behind.
TEST(Files, AtomicWriteFailingAtAnyStepKeepsTheOldFile) {
  TestDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "a.txt", "old").ok());
  faults::Scope scope;
  for (IoOp op : {IoOp::kWrite, IoOp::kSync, IoOp::kRename}) {
    SCOPED_TRACE(static_cast<int>(op));
    faults::arm(op, 1);
    EXPECT_FALSE(write_file_atomic(dir / "a.txt", "new").ok());
    EXPECT_EQ(faults::failed(), 1u);
    EXPECT_EQ(dir.read("a.txt"), "old");
    auto names = list_dir(dir.path());
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names->size(), 1u);
  }
  // Only the armed call fails: the next one goes through.
  faults::arm(IoOp::kRename, 1);
  EXPECT_FALSE(rename_file(dir / "a.txt", dir / "b.txt").ok());
  EXPECT_TRUE(rename_file(dir / "a.txt", dir / "b.txt").ok());
  EXPECT_EQ(faults::count(IoOp::kRename), 2u);
}

// A run of failures ends where it was armed to: the lock waits 2 and 3 time
// out, the first and the fourth go through.
TEST(Files, AFailureRunCoversExactlyItsCalls) {
  faults::Scope scope;
  faults::arm_run(IoOp::kLockWait, 2, 2);
  std::string seen;
  for (int i = 0; i < 4; ++i) seen += lock_wait_fails() ? 'x' : '.';
  EXPECT_EQ(seen, ".xx.");
  EXPECT_EQ(faults::failed(), 2u);
  EXPECT_EQ(faults::count(IoOp::kLockWait), 4u);
}

TEST(Files, AppendRemoveAndInfo) {
  TestDir dir;
  const fs::path f = dir / "log.txt";
  ASSERT_TRUE(append_file(f, "a\r\n"));
  ASSERT_TRUE(append_file(f, "b\r\n"));
  EXPECT_EQ(*read_file(f), "a\r\nb\r\n");
  auto info = file_info(f);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 6u);
  EXPECT_GT(info->modified, 0);
  EXPECT_TRUE(remove_file(f));
  EXPECT_FALSE(file_exists(f));
  EXPECT_TRUE(remove_file(f)) << "removing a missing file is fine";
  EXPECT_FALSE(read_file(f));
  EXPECT_FALSE(file_info(f));
}

TEST(Files, DosMasks) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "readme", true},
      {"*.dbf", "DOWOD.DBF", true},
      {"*.DBF", "dowod.ntx", false},
      {"d?wod.*", "DOWOD.NTX", true},
      {"d?wod.*", "dwod.ntx", false},
      {"*.txt", "a.txt.bak", false},
      {"20??_*.TXT", "2024_05.txt", true},
      {"*", ".hidden", true},
      {"a*b*c", "axxbyyc", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mask_matches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(Files, ListDirFiltersAndSorts) {
  TestDir dir;
  dir.write("B.DBF", "12345");
  dir.write("a.dbf", "");
  dir.write("c.ntx", "");
  ASSERT_TRUE(make_dirs(dir / "24/05"));
  auto dbf = list_dir(dir.path(), "*.dbf");
  ASSERT_TRUE(dbf);
  ASSERT_EQ(dbf->size(), 2u);
  EXPECT_EQ((*dbf)[0].name, "B.DBF");
  EXPECT_EQ((*dbf)[0].size, 5u);
  EXPECT_EQ((*dbf)[1].name, "a.dbf");
  auto dirs = list_dir(dir.path(), "2?");
  ASSERT_TRUE(dirs);
  ASSERT_EQ(dirs->size(), 1u);
  EXPECT_TRUE((*dirs)[0].is_dir);
  EXPECT_FALSE(list_dir(dir / "missing"));
}

TEST(Files, LockIsExclusiveBetweenOpens) {
  TestDir dir;
  auto first = FileLock::acquire(dir / "x.lck", 0);
  ASSERT_TRUE(first);
  // OFD locks conflict between two opens of one process, as between two
  // workstations.
  auto second = FileLock::acquire(dir / "x.lck", 120);
  EXPECT_FALSE(second);
  { FileLock released = std::move(*first); }
  EXPECT_TRUE(FileLock::acquire(dir / "x.lck", 0));
}

}  // namespace
}  // namespace velt::sys
