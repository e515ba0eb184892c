#pragma once
// A data directory of its own and a headless console for print tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/names.h"
#include "rights/rights.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "common/recording_backend.h"
#include "platform/console/color.h"

namespace velt::print::testing {

namespace fs = std::filesystem;

inline std::string czytaj(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void zapisz(const fs::path& p, std::string_view data) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// A data directory of its own, a headless console noting every message
// window, the first workstation and the default printer setting.
class PrintTest : public ::testing::Test {
 protected:
  static velt::testing::RecordingBackend* zainstaluj() {
    auto backend = std::make_unique<velt::testing::RecordingBackend>();
    auto* raw = backend.get();
    console::install_backend(std::move(backend));
    return raw;
  }
  velt::testing::RecordingBackend* rec = zainstaluj();
  console::HeadlessBackend& hb = rec->inner();
  console::Console& c = console::con();
  std::vector<std::string>& messages() { return rec->messages(); }
  std::string at(int row, int col, int len) const { return c.text(row, col, len); }
  console::Attr attr(int row, int col) const { return c.attr_at(row, col); }
  static console::Attr pair(std::string_view spec) { return console::parse_pair(spec); }
  bool shown(std::string_view text) {
    for (const std::string& m : messages())
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  // Step i runs at the i-th wait for a key with nothing scripted, then
  // types its keys.
  struct Step {
    std::function<void()> check;
    std::vector<int> keys;
  };
  void when_idle_steps(std::vector<Step> steps) {
    hb.on_idle([this, steps = std::move(steps), i = std::size_t{0}]() mutable {
      if (i >= steps.size()) return false;
      steps[i].check();
      for (int k : steps[i].keys) hb.type(k);
      ++i;
      return true;
    });
  }

  PrintTest() {
    static int seq = 0;
    dir = fs::temp_directory_path() /
          ("velt_print_" + std::to_string(::getpid()) + "_" + std::to_string(++seq));
    fs::create_directories(dir / "rob");
    sys::set_data_dir(dir);
    store::STACJA = 1;
    store::PLIK.clear();
    rights::M_DRUKARKA = "EPSON";
  }
  ~PrintTest() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

}  // namespace velt::print::testing
