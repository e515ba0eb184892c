#include "ui/norton.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/sys/names.h"
#include "ui_fixture.h"

namespace velt {
namespace {

using namespace velt::console;
namespace fs = std::filesystem;

class NortonTest : public ui::testing::UiTest {
 protected:
  NortonTest() : dir(fs::temp_directory_path() / ("velt_ui_norton_" + std::to_string(::getpid()))) {
    fs::create_directories(dir / "stopa");
    for (const char* name : {"stopa/b.txt", "stopa/a.txt", "stopa/c.dbf", "stopa/D.TXT"})
      std::ofstream(dir / name) << "1234";
    fs::create_directories(dir / "stopa/sub.txt");  // directories are not listed
    sys::set_data_dir(dir);
  }
  ~NortonTest() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(NortonTest, PicksAFileMatchingTheMask) {
  c.say(10, 20, "behind");
  hb.type(kKeyDown);
  when_idle(
      [&] {
        EXPECT_EQ(at(3, 16, 3), "╔══"_cp);
        EXPECT_EQ(at(3, 35, 10), "═ STOPA\\ ═"_cp);
        EXPECT_EQ(at(4, 17, 24), " D.TXT                  ");
        EXPECT_EQ(at(4, 41, 10), "         4");
        EXPECT_EQ(at(5, 17, 7), " a.txt ");
        EXPECT_EQ(at(6, 17, 7), " b.txt ");
        EXPECT_EQ(at(7, 17, 7), "       ");
        EXPECT_EQ(attr(5, 20), pair("N/W"));
        EXPECT_EQ(attr(4, 20), pair("W+/B"));
      },
      {kKeyDown, kKeyEnter});
  EXPECT_EQ(NORTON("STOPA\\", "*.TXT"), "b.txt");
  EXPECT_EQ(at(10, 20, 6), "behind");

  hb.type(kKeyEsc);
  EXPECT_EQ(NORTON("stopa", "*.txt"), "");
  hb.type(kKeyEnter);
  EXPECT_EQ(NORTON("", "*.*"), "") << "the data directory holds no files";
}

}  // namespace
}  // namespace velt
