#include "platform/sys/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "platform/sys/test_dir.h"

namespace velt::sys {
namespace {

using namespace std::chrono_literals;
using velt::testing::TestDir;

TEST(Process, ExitCodesAndArgumentsAreNotReinterpreted) {
  EXPECT_EQ(*run_program({"/bin/sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(*run_program({"true"}), 0);

  // An argument full of shell syntax arrives as one argument.
  TestDir dir;
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  auto rc = run_program(
      {"/bin/sh", "-c", "printf '%s' \"$1\" > out.txt", "sh", "a b; rm -rf $HOME"}, in_dir);
  ASSERT_TRUE(rc);
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(dir.read("out.txt"), "a b; rm -rf $HOME");
}

TEST(Process, FailuresAreValues) {
  auto missing = run_program({"/no/such/program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().file, "/no/such/program");
  EXPECT_FALSE(run_program({}));
  EXPECT_EQ(*run_program({"/bin/sh", "-c", "kill -9 $$"}), 128 + 9);

  RunOptions quick;
  quick.timeout = 200ms;
  const auto start = std::chrono::steady_clock::now();
  auto slow = run_program({"/bin/sh", "-c", "sleep 30"}, quick);
  EXPECT_FALSE(slow);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Process, PrinterNames) {
  for (const char* ok : {"HP_LaserJet", "kasa-1", "lab.printer@host"})
    EXPECT_TRUE(valid_printer_name(ok)) << ok;
  for (const char* bad : {"", "-d", "a b", "a;b", "x/y", "$(id)"})
    EXPECT_FALSE(valid_printer_name(bad)) << bad;
}

TEST(Process, PrintRunsLpWithRawOption) {
  // A stand-in lp first in PATH records its arguments.
  TestDir dir;
  dir.write("bin/lp", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n");
  ASSERT_EQ(::chmod((dir / "bin/lp").c_str(), 0755), 0);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
  dir.write("wydruk01.prn", "x");
  Status s = print_file("Kasa_1", dir / "wydruk01.prn");
  Status refused = print_file("a b", dir / "wydruk01.prn");
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(dir.read("bin/args"), "-d|Kasa_1|-o|raw|" + (dir / "wydruk01.prn").string() + "|");
  EXPECT_FALSE(refused);
}

}  // namespace
}  // namespace velt::sys
