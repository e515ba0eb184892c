#include "platform/sys/names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/sys/test_dir.h"

namespace velt::sys {
namespace {

using velt::testing::TestDir;

TEST(Names, NormalizeAndResolve) {
  TestDir dir;
  EXPECT_EQ(normalize_name("  ROB\\Wydruk01.PRN "), "rob/wydruk01.prn");
  EXPECT_EQ(resolve("24\\05\\DOWOD.DBF"), dir / "24/05/dowod.dbf");
  EXPECT_EQ(resolve("/Abs/Path.TXT"), fs::path("/Abs/Path.TXT"));
  EXPECT_EQ(resolve("\\ETC\\Passwd"), dir / "etc/passwd") << "a DOS root stays in the data directory";
  EXPECT_EQ(resolve(""), dir.path());
}

TEST(Names, DriveLettersGoThroughTheDriveMap) {
  TestDir dir;
  EXPECT_EQ(drive_letter("A:"), 'a');
  EXPECT_EQ(drive_letter("c:\\vat"), 'c');
  EXPECT_EQ(drive_letter("24\\05"), std::nullopt);
  EXPECT_EQ(resolve("A:"), dir / "drives/a");
  EXPECT_EQ(resolve("C:\\VAT\\Kopia.ZIP"), dir / "drives/c/vat/kopia.zip");

  set_drive('d', dir / "usb");
  EXPECT_EQ(resolve("D:\\VAT"), dir / "usb/vat");
  set_drive('D', {});
  EXPECT_EQ(drive_dir('d'), dir / "drives/d");

  ::setenv("VELT_DRIVE_E", (dir / "env_e").c_str(), 1);
  EXPECT_EQ(drive_dir('e'), dir / "env_e");
  ::unsetenv("VELT_DRIVE_E");
}

TEST(Names, DriveReadiness) {
  TestDir dir;
  EXPECT_FALSE(drive_ready('a'));  // no directory yet
  EXPECT_FALSE(drive_ready_for_writing('a'));
  ASSERT_TRUE(make_dirs(dir / "drives/a"));
  EXPECT_TRUE(drive_ready('a'));
  EXPECT_TRUE(drive_ready_for_writing('a'));
  EXPECT_TRUE(list_dir(dir / "drives/a")->empty()) << "the probe file is removed";
  if (::geteuid() != 0) {  // root writes anywhere
    ::chmod((dir / "drives/a").c_str(), 0555);
    EXPECT_FALSE(drive_ready('a'));
    EXPECT_FALSE(drive_ready_for_writing('a'));
    ::chmod((dir / "drives/a").c_str(), 0755);
  }
  auto space = free_space(dir.path());
  ASSERT_TRUE(space);
  EXPECT_GT(*space, 0u);
  EXPECT_FALSE(free_space(dir / "missing"));
}

TEST(Names, FindAnyCase) {
  TestDir dir;
  dir.write("F6.TXT", "");
  dir.write("Rob/Ala.Txt", "");
  dir.write("arc.---", "");
  EXPECT_EQ(find_any_case("f6.txt"), dir / "F6.TXT");
  EXPECT_EQ(find_any_case("ROB\\ALA.TXT"), dir / "Rob/Ala.Txt");
  EXPECT_EQ(find_any_case("ARC.---"), dir / "arc.---");
  EXPECT_EQ(find_any_case("ROB\\NONE.TXT"), std::nullopt);
  EXPECT_EQ(find_any_case("NONE\\ALA.TXT"), std::nullopt);
}

}  // namespace
}  // namespace velt::sys
