#include "core/textfile.h"

#include <gtest/gtest.h>

#include "platform/sys/files.h"
#include "platform/sys/test_dir.h"

namespace velt {
namespace {

using velt::testing::TestDir;

TEST(TextFiles, MarkerFilesInAnyCase) {
  TestDir dir;
  dir.write("F6.TXT", "");
  dir.write("tone.---", "");
  dir.write("A B.TXT", "");
  dir.write("Rob/Czytrob0.txt", "");
  ASSERT_TRUE(sys::make_dirs(dir / "blokuj.503"));
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"F6.TXT", true},   {"f6.txt", true},      {"F 6.TXT", true},
      {"TONE.---", true}, {"A B.TXT", true},     {"rob\\CZYTROB0.TXT", true},
      {"ARC.---", false}, {"BLOKUJ.503", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FILE_X(c.name), c.found) << c.name;
}

TEST(TextFiles, AppendLinesCreatingTheDirectory) {
  TestDir dir;
  ASSERT_TRUE(DOKLEJ_TXT("KANT\\OP1.TXT", "pierwsza"));
  ASSERT_TRUE(DOKLEJ_TXT("KANT\\OP1.TXT", "druga"));
  EXPECT_EQ(dir.read("kant/op1.txt"), "pierwsza\r\ndruga\r\n");
  ASSERT_TRUE(DOKLEJ_TXT("uwagi.txt", "x"));
  EXPECT_EQ(dir.read("uwagi.txt"), "x\r\n");
  // An existing file keeps its own spelling on disk.
  dir.write("BLEDY.TXT", "a\r\n");
  ASSERT_TRUE(DOKLEJ_TXT("bledy.txt", "b"));
  EXPECT_EQ(dir.read("BLEDY.TXT"), "a\r\nb\r\n");
}

TEST(TextFiles, CopyNonEmptyLinesAndReadCompact) {
  TestDir dir;
  dir.write("src.txt", "one\r\n\r\ntwo\nthree\r\n");
  dir.write("dst.txt", "zero\r\n");
  ASSERT_TRUE(FDOKLEJ("DST.TXT", "SRC.TXT", 2));
  EXPECT_EQ(dir.read("dst.txt"), "zero\r\none\r\ntwo\r\n");
  ASSERT_TRUE(FDOKLEJ("all.txt", "src.txt"));
  EXPECT_EQ(dir.read("all.txt"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(FDOKLEJ("x.txt", "missing.txt"));

  dir.write("NIP.TXT", " 123 456\r\n78\f90 \r\n");
  EXPECT_EQ(CZYT_TXT("nip.txt"), "1234567890");
  EXPECT_EQ(CZYT_TXT("missing.txt"), "");
}

TEST(TextFiles, IncidentLog) {
  TestDir dir;
  // One blank between the operator and the action, whichever side has it.
  for (const auto& [who, what] : {std::pair{"1 Kowalski", " kasuje dowod"},
                                  std::pair{"1 Kowalski ", "kasuje dowod"},
                                  std::pair{"1 Kowalski", "kasuje dowod"}}) {
    EXPECT_EQ(incident_line(Date::from_ymd(2024, 5, 7), "09:05", "KOW001 FV 12", who, what,
                            "DOWODY", 123),
              "07.05.2024 09:05 KOW001 FV 12: 1 Kowalski kasuje dowod, DOWODY  123")
        << "'" << who << "' '" << what << "'";
  }
  EXPECT_EQ(incident_log_name("24\\05"), "log\\2024_05.TXT");

  ASSERT_TRUE(append_incident("24\\05", "first"));
  ASSERT_TRUE(append_incident("24\\05", "second"));
  ASSERT_TRUE(append_incident("24\\06", "june"));
  EXPECT_EQ(dir.read("log/2024_05.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(dir.read("log/2024_06.txt"), "june\r\n");
  // No temporary file is left behind: two logs and the shared lock file.
  auto files = sys::list_dir(dir / "log", "*");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->size(), 3u);

  // A log whose last line lacks its line end does not swallow the new one.
  dir.write("log/2024_07.txt", "old");
  ASSERT_TRUE(append_incident("24\\07", "new"));
  EXPECT_EQ(dir.read("log/2024_07.txt"), "old\r\nnew\r\n");
}

}  // namespace
}  // namespace velt
