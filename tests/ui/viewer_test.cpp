#include "ui/viewer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/sys/names.h"
#include "ui_fixture.h"

namespace velt {
namespace {

using namespace velt::console;
namespace fs = std::filesystem;

TEST(ViewerLines, PrintStreamBecomesPlainLines) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"ab\r\n\fcd", {"ab", std::string(78, '-'), "cd"}},
      {"\x1B" "E" "BOLD\x1B" "F\r\n", {"BOLD"}},         // ESC/P emphasis on and off
      {"\x1B" "W\x01" "WIDE\x1B" "W0\r\n", {"WIDE"}},    // a command with its parameter
      {"\x0F" "small\x12\r\n", {"small"}},              // condensed on/off
      {"a\tb", {"a       b"}},
      {"", {}},
  };
  for (const Case& k : cases) EXPECT_EQ(ui::linie_wydruku(k.in), k.out) << k.in;
}

class ViewerTest : public ui::testing::UiTest {
 protected:
  ViewerTest() : dir(fs::temp_directory_path() / ("velt_ui_viewer_" + std::to_string(::getpid()))) {
    fs::create_directories(dir / "rob");
    std::ofstream out(dir / "rob" / "wydruk01.prn", std::ios::binary);
    for (int i = 1; i <= 50; ++i) out << "linia " << i << "\r\n";
    sys::set_data_dir(dir);
  }
  ~ViewerTest() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ViewerTest, PagesThroughTheFileAndRestoresTheScreen) {
  c.say(10, 20, "behind");
  when_idle_steps({
      {[&] {
         EXPECT_EQ(at(0, 3, 6), "Wydruk");
         EXPECT_EQ(at(1, 1, 8), "linia 1 ");
         EXPECT_EQ(at(22, 1, 8), "linia 22");
       },
       {kKeyPgDn}},
      {[&] { EXPECT_EQ(at(1, 1, 8), "linia 23"); }, {kKeyCtrlEnd}},
      {[&] {
         EXPECT_EQ(at(22, 1, 8), "linia 50") << "the last page ends on the last line";
         EXPECT_EQ(at(1, 1, 8), "linia 29");
       },
       {kKeyUp, kKeyCtrlHome}},
      {[&] { EXPECT_EQ(at(1, 1, 8), "linia 1 "); }, {kKeyEsc}},
  });
  ui::PODGLAD_TEKSTU("rob\\wydruk01.prn", "Wydruk");
  EXPECT_EQ(at(10, 20, 6), "behind");
}

TEST_F(ViewerTest, MissingFileGivesAMessageAndNoViewer) {
  c.say(10, 20, "behind");
  const double start = now();
  ui::PODGLAD_TEKSTU("rob\\brak.prn");
  EXPECT_NEAR(now() - start, 3, 1e-9) << "the message stays 3 seconds, no viewer waits for Esc";
  EXPECT_EQ(at(10, 20, 6), "behind");
}

}  // namespace
}  // namespace velt
