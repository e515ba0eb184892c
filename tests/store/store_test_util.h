#pragma once
// Fixture of the store tests: a fresh data directory, a headless console on
// the fake clock, and an empty program workspace; helpers to make small
// tables and to play a second workstation inside the test process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "store/station.h"
#include "store/workspace.h"

namespace velt::store::testing {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &console::install_headless();
    ZAMKNIJ_WSZYSTKO();
    STACJA = 1;
    INDEKSOWAC = false;
    PIERWSZE_WEJSCIE = false;
    WWW.clear();
    set_parameter_copy_writer(nullptr);
  }
  void TearDown() override {
    ZAMKNIJ_WSZYSTKO();
    (void)ws().close(kSlotSingleInstance);
  }

  console::HeadlessBackend& keys() { return *keys_; }
  double now() const { return console::to_seconds(keys_->fake_clock().now()); }
  std::string path(const std::string& name) const { return sys::resolve(name).string(); }

  // A table of the given fields with one record per row; a row's values
  // are put by field order as text ("" leaves the field blank).
  void make_table(const std::string& name, const std::vector<xbase::FieldSpec>& fields,
                  const std::vector<std::vector<std::string>>& rows = {}) {
    std::filesystem::create_directories(sys::resolve(name).parent_path());
    ASSERT_TRUE(xbase::DbfFile::create(path(name) + ".dbf", fields).ok());
    auto a = xbase::WorkArea::open(path(name), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    for (const auto& row : rows) {
      ASSERT_TRUE((*a)->try_append_blank().ok());
      for (size_t i = 0; i < row.size(); ++i) {
        if (!row[i].empty()) {
          ASSERT_TRUE((*a)->put_str(fields[i].name, row[i]).ok());
        }
      }
    }
    ASSERT_TRUE((*a)->close().ok());
  }

  ::velt::testing::TestDir dir_;
  console::HeadlessBackend* keys_ = nullptr;
};

}  // namespace velt::store::testing
