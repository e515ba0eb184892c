#pragma once
// Fixture of the copy and restore tests: a data directory with the company
// record and the month 24\05, drives mapped below it, a headless console on
// the fake clock, a fixed today and time of day, and helpers to run
// Info-ZIP and to watch the message windows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/message_window.h"
#include "core/date.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "service/copies.h"
#include "settings/param_registry.h"
#include "settings/parameter_file.h"
#include "store/close.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace velt::service::testing {

namespace fs = std::filesystem;

inline constexpr int kHotKey = 0x7F01;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = &console::install_headless();
    store::ZAMKNIJ_WSZYSTKO();
    reset_parameters();
    forget_parameter_file();
    Date::set_today(Date::from_ymd(2024, 6, 7));
    ZEGAR_KOPII = [] {
      std::tm tm{};
      tm.tm_year = 124, tm.tm_mon = 5, tm.tm_mday = 7, tm.tm_hour = 14, tm.tm_min = 5;
      tm.tm_isdst = -1;
      return std::mktime(&tm);
    };
    store::HH = "24\\05";
    store::HH_ARC.clear();
    store::STACJA = 1;
    store::WWW.clear();
    store::KONIEC_PROGRAMU = nullptr;
    create("firma", "firma");
    append("firma", {{"BMR", "05.24"}, {"NODB", "FIRMA"}, {"ST", std::string(30, '0')}});
    for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"}) {
      create(t, std::string("24\\05\\") + t);
    }
    create("zn", "zn");
    append("24\\05\\as", {{"MAG", "1"}, {"INDEKS", "A1"}, {"NAZWA", "Ołówek"}});
    append("24\\05\\dowod", {{"RD", "FV"}, {"NRD", "       1"}, {"DATA", "20240503"}});
    append("24\\05\\slow", {{"RD", "FV"}});
    fs::create_directories(dir_ / "drives/e");
    fs::create_directories(dir_ / "drives/c");
  }
  void TearDown() override {
    store::ZAMKNIJ_WSZYSTKO();
    Date::set_today(Date());
    ZEGAR_KOPII = nullptr;
    reset_parameters();
    forget_parameter_file();
  }

  static void create(const std::string& table, const std::string& file) {
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f :
         store::layout(table, [](std::string_view) { return false; }).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    const fs::path path = sys::resolve(file + ".dbf");
    (void)sys::make_dirs(path.parent_path());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << file;
  }

  // Appends a record; values are CP852 after conversion from the UTF-8 literal.
  static void append(const std::string& file, const std::map<std::string, std::string>& values,
                     bool deleted = false) {
    auto area =
        xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "t", {.exclusive = true});
    ASSERT_TRUE(area.ok()) << file;
    xbase::Record r = (*area)->blank_record();
    for (const auto& [name, value] : values) {
      const int i = r.structure().index_of(name);
      ASSERT_GE(i, 0) << name;
      const std::string v = operator""_cp(value.data(), value.size());
      ASSERT_TRUE(
          (r.structure().field(i).type == 'D' ? r.put_date(name, v) : r.put_str(name, v)).ok())
          << name;
    }
    r.set_deleted(deleted);
    ASSERT_TRUE((*area)->try_append(r).ok());
    ASSERT_TRUE((*area)->close().ok());
  }

  // Every regular file below `dir` with its bytes, by relative name.
  static std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      auto bytes = sys::read_file(it->path());
      out[fs::relative(it->path(), dir).generic_string()] = bytes ? *bytes : "<unreadable>";
    }
    return out;
  }

  // Runs a shell command in the data directory: exit code and output.
  std::pair<int, std::string> sh(const std::string& command) const {
    const std::string full = "cd '" + dir_.path().string() + "' && " + command + " 2>&1";
    FILE* p = ::popen(full.c_str(), "r");
    if (p == nullptr) return {-1, ""};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  // Notes the message row, the text of a message window that may run on
  // past it, and row 24 every quarter second of the fake clock for the next
  // `seconds` (after the keys typed so far).
  void watch(double seconds) {
    console::con().set_hotkey(kHotKey, [this] {
      for (int row : {17, 24}) seen_.push_back(console::con().row_text(row));
      seen_.push_back(velt::testing::message_text(console::con()));
    });
    for (double t = 0; t < seconds; t += 0.25) {
      screen_->pause(0.25);
      screen_->type(kHotKey);
    }
  }
  bool saw(const std::string& text) const {
    for (const std::string& row : seen_) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string seen_text() const {
    std::string all;
    for (const std::string& row : seen_) all += row + "\n";
    return all;
  }

  void type(std::initializer_list<int> keys) { screen_->type(keys); }
  void type(const std::string& text) { screen_->type_text(text); }

  ::velt::testing::TestDir dir_;
  console::HeadlessBackend* screen_ = nullptr;
  std::vector<std::string> seen_;
};

}  // namespace velt::service::testing
