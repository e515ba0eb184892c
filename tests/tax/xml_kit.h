#pragma once
// What the tax-file tests share: the program's own schema kit, the offline
// checker of the shared kit (../shared/schemas/validate beside the source
// tree) and a scratch folder per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/oracle.h"
#include "tax/xml_check.h"

namespace velt::testing {

inline std::string repo_schemas() {
  return std::string(VELT_SOURCE_DIR) + "/share/schemas";
}

// The shared kit: ../shared/schemas beside the source tree (as CI has it),
// or one level further up for a worktree kept in a folder of worktrees.
inline std::filesystem::path shared_schemas() {
  const std::filesystem::path src(VELT_SOURCE_DIR);
  for (const auto& p :
       {src / ".." / "shared" / "schemas", src / ".." / ".." / "shared" / "schemas"})
    if (std::filesystem::exists(p / "validate")) return p;
  return src / ".." / "shared" / "schemas";
}

inline std::filesystem::path shared_validator() {
  return shared_schemas() / "validate";
}

struct Checked {
  int code = -1;
  std::string output;
};

// Runs the shared kit's checker on a file: exit code and its messages.
inline Checked shared_validate(const std::filesystem::path& file) {
  Checked c;
  const std::filesystem::path out = file.string() + ".validate.txt";
  const std::string cmd =
      "'" + shared_validator().string() + "' '" + file.string() + "' >'" + out.string() + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  c.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  c.output = ss.str();
  std::filesystem::remove(out);
  return c;
}

inline bool shared_validator_usable() {
  return ::access(shared_validator().c_str(), X_OK) == 0 &&
         std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// Every XML file a test writes goes through the shared checker as well.
#define EXPECT_SHARED_VALID(path)                                                      \
  do {                                                                                 \
    VELT_NEEDS_ORACLE(::velt::testing::shared_validator_usable(), "schemas/validate"); \
    const auto checked_ = ::velt::testing::shared_validate(path);                      \
    EXPECT_EQ(checked_.code, 0) << (path) << "\n" << checked_.output;                  \
  } while (0)

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "velt_tax_" + std::to_string(::getpid()) + "_" +
                       (info ? std::string(info->test_suite_name()) + "_" + info->name() : "x");
    for (char& ch : name)
      if (ch == '<' || ch == '>' || ch == ' ' || ch == '*' || ch == '/') ch = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScratchDir() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
};

inline void write_text(const std::filesystem::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace velt::testing
