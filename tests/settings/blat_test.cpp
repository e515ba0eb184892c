#include "settings/blat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/xbase/workarea.h"
#include "rights/rights.h"
#include "store/store_test_util.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

constexpr int kLook = 300;  // a hot key that lets the test look at the screen
const std::string kMail = "Tajne#Haslo1";
const std::string kFtp = "FtpSekret9";

class BlatTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    rights::M_NR = "0";
    // The user's key lies outside the data directory.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    old_config_ = old != nullptr ? old : "";
    had_config_ = old != nullptr;
    std::string tmpl = (fs::temp_directory_path() / "velt_config_XXXXXX").string();
    config_ = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (had_config_)
      ::setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(config_, ec);
    rights::M_NR = " ";
    StoreTest::TearDown();
  }

  // Types each key and then looks at the screen, so that every state the
  // screen passes through is checked for the passwords.
  void type_looking(const std::vector<int>& ks) {
    for (int k : ks) {
      keys().type(k);
      keys().type(kLook);
    }
  }
  static std::vector<int> text(const std::string& s, bool enter = true) {
    std::vector<int> out(s.begin(), s.end());
    if (enter) out.push_back(ENTER);
    return out;
  }
  void watch_screen() {
    console::con().set_hotkey(kLook, [this] {
      for (int r = 0; r < 25; ++r) {
        const std::string row = console::con().row_text(r);
        if (row.find(kMail) != std::string::npos || row.find(kFtp) != std::string::npos)
          shown_ = true;
      }
    });
  }
  // Whether any file under the data directory holds the text.
  bool in_data_dir(const std::string& needle) const {
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      if (!e.is_regular_file()) continue;
      auto bytes = sys::read_file(e.path());
      if (bytes && bytes->find(needle) != std::string::npos) return true;
    }
    return false;
  }

  fs::path config_;
  std::string old_config_;
  bool had_config_ = false;
  bool shown_ = false;
};

TEST_F(BlatTest, PasswordsAreNeitherStoredInClearNorShown) {
  watch_screen();
  std::vector<int> ks;
  for (int k : {ENTER, ENTER, ENTER}) ks.push_back(k);  // copies folder, addresses
  for (int k : text("smtp.poczta.pl")) ks.push_back(k);
  ks.push_back(ENTER);  // port: the form ends
  for (int k : text(kMail)) ks.push_back(k);
  for (int k : {ENTER, ENTER}) ks.push_back(k);  // transfer server and user
  for (int k : text(kFtp)) ks.push_back(k);
  type_looking(ks);

  ASSERT_TRUE(ZROB_BLAT_DBF());

  EXPECT_FALSE(shown_);
  EXPECT_FALSE(in_data_dir(kMail));
  EXPECT_FALSE(in_data_dir(kFtp));
  EXPECT_EQ(blat_password(BlatPassword::kMail), kMail);
  EXPECT_EQ(blat_password(BlatPassword::kFtp), kFtp);
  struct stat st {};
  ASSERT_EQ(::stat(blat_key_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(blat_key_path().string().starts_with(dir_.path().string()));

  // Again: a stored password shows as stars only, and an empty entry keeps it.
  std::string row17;
  keys().on_idle([&, done = false]() mutable {
    if (done) return false;
    done = true;
    row17 = console::con().text(17, 10, 50);
    for (int i = 0; i < 9; ++i) keys().type(ENTER);
    return true;
  });
  ASSERT_TRUE(ZROB_BLAT_DBF());
  EXPECT_EQ(TRIM(row17), "Twoje haslo do skrzynki         : ********");
  EXPECT_EQ(blat_password(BlatPassword::kMail), kMail);
  EXPECT_EQ(blat_password(BlatPassword::kFtp), kFtp);
}

TEST_F(BlatTest, OldTableIsRebuiltKeepingSettingsButNotOldPasswords) {
  make_table("blat",
             {{"KOPIE_DO", 'C', 30, 0},
              {"E_MAIL_DO", 'C', 30, 0},
              {"HASLO", 'C', 30, 0},
              {"HASLO_FTP", 'C', 10, 0}},
             {{"D:\\KOPIE", "biuro@firma.pl", "xqzv", "abc"}});
  keys().type(ESC);

  EXPECT_FALSE(ZROB_BLAT_DBF());

  auto a = xbase::WorkArea::open(path("blat"), "", {});
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE((*a)->go_top().ok());
  EXPECT_EQ(TRIM((*a)->str("KOPIE_DO")), "D:\\KOPIE");
  EXPECT_EQ(TRIM((*a)->str("E_MAIL_DO")), "biuro@firma.pl");
  EXPECT_EQ(TRIM((*a)->str("HASLO")), "");
  const xbase::Structure& s = (*a)->structure();
  EXPECT_EQ(s.field(s.index_of("HASLO_FTP")).len, kBlatHasloFtpWidth);
  EXPECT_GE(s.index_of("HASLO_SZ"), 0);
  EXPECT_FALSE(FILE_X("blat_nw.dbf"));
}

TEST_F(BlatTest, OnlyTheAdministratorMayEdit) {
  rights::M_NR = "1";
  EXPECT_FALSE(ZROB_BLAT_DBF());
  EXPECT_FALSE(FILE_X("blat.dbf"));
}

}  // namespace
}  // namespace velt
