#pragma once
// A fresh temporary data directory for one test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys/files.h"
#include "platform/sys/names.h"

namespace velt::testing {

class TestDir {
 public:
  TestDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velt_test_XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
    previous_ = sys::data_dir();
    sys::set_data_dir(path_);
  }
  ~TestDir() {
    sys::set_data_dir(previous_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }
  void write(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories((path_ / rel).parent_path());
    (void)sys::write_file_atomic(path_ / rel, text);
  }
  std::string read(const std::string& rel) const {
    auto r = sys::read_file(path_ / rel);
    return r ? *r : std::string("<missing>");
  }

 private:
  std::filesystem::path path_, previous_;
};

}  // namespace velt::testing
