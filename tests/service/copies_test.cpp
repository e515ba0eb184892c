// Copies of a month to a drive: archive names, contents checked with
// Info-ZIP, the password, refusals and failures that must not pass as made.
#include "service/copies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/keys.h"
#include "core/textfile.h"
#include "service/service_fixture.h"
#include "store/locking.h"

namespace velt::service {
namespace {

namespace fs = std::filesystem;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class CopyTest : public testing::ServiceTest {
 protected:
  // Member names of an archive as Info-ZIP lists them.
  std::vector<std::string> members(const std::string& archive) {
    auto [code, out] = sh("unzip -Z1 '" + archive + "'");
    EXPECT_EQ(code, 0) << out;
    std::vector<std::string> names;
    for (size_t b = 0, e; b < out.size(); b = e + 1) {
      e = out.find('\n', b);
      if (e == std::string::npos) e = out.size();
      if (e > b) names.push_back(out.substr(b, e - b));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The menu copy of the preset month to drive E without a directory.
  void type_menu_copy_to_e() { type({'E', ENTER, ENTER, ENTER, ENTER, ENTER}); }
};

TEST_F(CopyTest, ArchiveNamesFollowDriveDirectoryAndDatedForm) {
  struct Case {
    std::string drive, folder;
    bool dated;
    std::string month, rtp, extras;
  };
  const Case cases[] = {
      {"A", "", false, "A:\\VAT0524", "A:\\VAT_RTP0524", "A:"},
      {"E", "", false, "E:\\VAT\\VAT0524", "E:\\VAT\\VAT_RTP0524", "E:\\VAT"},
      {"A", "KOPIE", false, "A:\\KOPIE\\VAT0524", "A:\\KOPIE\\VAT_RTP0524", "A:\\KOPIE"},
      {"e", "kopie   ", false, "E:\\KOPIE\\VAT\\VAT0524", "E:\\KOPIE\\VAT\\VAT_RTP0524",
       "E:\\KOPIE\\VAT"},
      {"E", "", true, "E:\\VAT\\VV240507_1405", "E:\\VAT\\VV_RTP240507_1405", "E:\\VAT"},
      {"A", "", true, "A:\\VAT\\VV240507_1405", "A:\\VAT\\VV_RTP240507_1405", "A:"},
      {"E", "K", true, "E:\\K\\VAT\\VV240507_1405", "E:\\K\\VAT\\VV_RTP240507_1405", "E:\\K\\VAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive + "|" + c.folder + "|" + (c.dated ? "VV" : ""));
    const CopyNames n = copy_names(c.drive, c.folder, "24\\05", c.dated, 7, "1405");
    EXPECT_EQ(n.month, c.month);
    EXPECT_EQ(n.rtp, c.rtp);
    EXPECT_EQ(n.extras, c.extras);
  }
}

TEST_F(CopyTest, MenuCopyOfMayWritesCheckedArchivesOfTheMonthAndTheDataDirectory) {
  create("firma", "wyr");
  const auto before = snapshot(dir_ / "24/05");
  type_menu_copy_to_e();
  EXPECT_TRUE(ARC_DBF());

  const std::string vat = "drives/e/vat/vat0524.zip";
  auto [code, out] = sh("unzip -tq " + vat);
  EXPECT_EQ(code, 0) << out;
  std::vector<std::string> expected;
  for (const auto& [name, bytes] : before) expected.push_back("24/05/" + name);
  EXPECT_EQ(members(vat), expected);
  EXPECT_THAT(members("drives/e/vat/vat_rtp0524.zip"),
              ElementsAre("firma.dbf", "wyr.dbf", "zn.dbf"));
  EXPECT_EQ(snapshot(dir_ / "24/05"), before);  // the copy changes nothing

  // The drive chosen is kept in the parameter file.
  J_GDZIE = "A";
  ASSERT_TRUE(load_parameters().ok);
  EXPECT_EQ(J_GDZIE, "E");
}

TEST_F(CopyTest, DatedVariantNamesTheArchiveByTodayAndTheStartTime) {
  dir_.write("VV.TXT", "");
  type_menu_copy_to_e();
  EXPECT_TRUE(ARC_DBF());
  EXPECT_EQ(sh("unzip -tq drives/e/vat/vv240507_1405.zip").first, 0);
  EXPECT_FALSE(sys::file_exists(dir_ / "drives/e/vat/vat0524.zip"));
}

TEST_F(CopyTest, MarkerArchivesGoBesideTheMonthArchive) {
  dir_.write("FV_ZAL.TXT", "");
  dir_.write("FV_ZAL/DOWOD1.DBF", "zaliczki");
  dir_.write("FV_ZAM/DOW5.DBF", "zamowienia");
  dir_.write("WZOR_NEW.TXT", "");
  dir_.write("wzor/wzor.fv", "szablon");
  type_menu_copy_to_e();
  EXPECT_TRUE(ARC_DBF());
  EXPECT_THAT(members("drives/e/vat/fv_zal.zip"), ElementsAre("FV_ZAL/DOWOD1.DBF"));
  EXPECT_THAT(members("drives/e/vat/fv_zam.zip"), ElementsAre("FV_ZAM/DOW5.DBF"));
  EXPECT_THAT(members("drives/e/vat/wzor.zip"), ElementsAre("wzor/wzor.fv"));
}

TEST_F(CopyTest, WithTheMarkerEveryMemberIsEncryptedWithTheInstallationKey) {
  dir_.write("ZIPHASLO.TXT", "");
  watch(30);
  type_menu_copy_to_e();
  EXPECT_TRUE(ARC_DBF());

  const fs::path key_file = dir_ / std::string(kArchiveKeyFile);
  struct stat st {};
  ASSERT_EQ(::stat(key_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto key = archive_password(false);
  ASSERT_TRUE(key.ok() && key->has_value());
  const std::string pw = **key;
  EXPECT_GE(pw.size(), 12u);

  const std::string vat = "drives/e/vat/vat0524.zip";
  EXPECT_EQ(sh("unzip -P " + pw + " -tq " + vat).first, 0);
  // The key is random, so a wrong password passes a member's one-byte check
  // now and then and fails on its CRC instead of with 82; either way it is
  // refused. The exact 82 is checked on a fixed archive in the zip tests.
  EXPECT_NE(sh("unzip -P WRONGPW -tq " + vat).first, 0);
  EXPECT_THAT(seen_text(), Not(HasSubstr(pw)));

  // A second copy uses the same key.
  type_menu_copy_to_e();
  EXPECT_TRUE(ARC_DBF());
  EXPECT_EQ(sh("unzip -P " + pw + " -tq " + vat).first, 0);
}

TEST_F(CopyTest, RefusalsWriteNothing) {
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::vector<int> keys;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"drive not ready",
       [&] { sys::set_drive('E', dir_ / "no/such/drive"); },
       {'E', ENTER, ENTER, ENTER, ENTER, ENTER, 'N'},  // its folder is not made
       "Stacja E nie jest gotowa"},
      {"drive outside the data directory not ready",
       [&] { sys::set_drive('E', dir_.path().parent_path() / "velt-no-such-drive"); },
       {'E', ENTER, ENTER, ENTER, ENTER, ENTER},
       "Stacja E nie jest gotowa"},
      {"Esc at the disk prompt", [] {}, {'E', ENTER, ENTER, ENTER, ENTER, ESC}, ""},
      {"archive mode", [] { store::HH_ARC = "24\\04"; }, {}, "Praca w archiwum - blokada"},
      {"month without stock table",
       [&] { fs::remove(dir_ / "24/05/as.dbf"); },
       {'E', ENTER, ENTER, ENTER, ENTER},
       "BRAK DANYCH Z 05.24"},
      // Last: the copy would save the settings over a file it could not read.
      {"parameter file that cannot be read",
       [&] { dir_.write("parametr.mem", std::string(40, '\x01')); },
       {},
       "Blad pliku parametr.mem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    seen_.clear();
    for (int k : c.keys) type({k});
    watch(10);
    EXPECT_FALSE(ARC_DBF());
    if (!c.message.empty()) {
      EXPECT_TRUE(saw(c.message)) << seen_text();
    }
    EXPECT_THAT(snapshot(dir_ / "drives"), IsEmpty());
    store::HH_ARC.clear();
    sys::set_drive('E', {});
  }
}

TEST_F(CopyTest, MissingDriveFolderUnderTheDataIsOfferedForCreation) {
  fs::remove_all(dir_ / "drives/e");
  // Declined: the message stays, row 24 says which folder the drive is.
  type({'E', ENTER, ENTER, ENTER, ENTER, ENTER, 'N'});
  watch(5);
  EXPECT_FALSE(ARC_DBF());
  EXPECT_TRUE(saw("Stacja E nie jest gotowa")) << seen_text();
  EXPECT_TRUE(saw("Naped E: to katalog drives/e")) << seen_text();
  EXPECT_FALSE(fs::exists(dir_ / "drives/e"));

  // Accepted: the folder is made and the copy goes into it.
  type({'E', ENTER, ENTER, ENTER, ENTER, ENTER, 'T'});
  watch(30);
  EXPECT_TRUE(ARC_DBF());
  EXPECT_EQ(sh("unzip -tq drives/e/vat/vat0524.zip").first, 0);
}

TEST_F(CopyTest, CopyDialogIsDrawnOnACleanFramedArea) {
  auto& c = console::con();
  for (int r = 0; r < 24; ++r) c.say(r, 0, std::string(80, '7'));
  std::vector<std::string> rows;
  c.set_hotkey(testing::kHotKey, [&] {
    for (int r = 9; r <= 13; ++r) rows.push_back(c.row_text(r).substr(8, 64));
  });
  type({testing::kHotKey, ESC});
  EXPECT_FALSE(ARC_DBF());
  ASSERT_EQ(rows.size(), 5u);
  for (const std::string& r : rows) EXPECT_EQ(r.find('7'), std::string::npos) << r;
  EXPECT_EQ(rows[1].substr(2, 22), "SKOPIOWAC DO NAPEDU   ");
}

TEST_F(CopyTest, DirectoryParameterWithPathCharactersIsRefusedBeforeUse) {
  for (const std::string bad : {"..", "A\\B", "X&DEL", "C:"}) {
    SCOPED_TRACE(bad);
    J_KATALOG = PADR(bad, 8);
    J_GDZIE = "E";
    EXPECT_FALSE(ARC_DBF("1"));
    EXPECT_THAT(snapshot(dir_ / "drives"), IsEmpty());
  }
  EXPECT_TRUE(folder_name_valid("KOPIE_24"));
  EXPECT_TRUE(folder_name_valid("        "));
}

TEST_F(CopyTest, EndOfWorkCopyNeedsNoKeysAndCopiesTheCompanyTableItHolds) {
  create("firma", "wyr");
  J_GDZIE = "E";
  // The last workstation out holds the company table exclusively.
  store::SELECT(1);
  ASSERT_TRUE(store::NET_USE("firma", "firma", true, 1));
  EXPECT_TRUE(ARC_DBF("1"));
  EXPECT_TRUE(screen_->script_done());
  EXPECT_FALSE(console::con().keys_waiting());  // no Enter left for what follows
  EXPECT_EQ(sh("unzip -tq drives/e/vat/vat0524.zip").first, 0);
  EXPECT_THAT(members("drives/e/vat/vat_rtp0524.zip"),
              ElementsAre("firma.dbf", "wyr.dbf", "zn.dbf"));
}

TEST_F(CopyTest, TableInUseElsewhereStopsTheCopyAsBusy) {
  // Another workstation is changing a document header.
  xbase::Workspace other;
  ASSERT_TRUE(other.use(1, sys::resolve("24\\05\\dowod.dbf").string(), "dowod").ok());
  ASSERT_TRUE(other.area(1)->go_top().ok());
  ASSERT_TRUE(*other.area(1)->try_lock_record());
  J_GDZIE = "E";
  watch(20);
  EXPECT_FALSE(ARC_DBF("1"));
  EXPECT_TRUE(saw("Baza zajeta")) << seen_text();
  EXPECT_THAT(snapshot(dir_ / "drives"), IsEmpty());

  // Once the change is written the copy goes through.
  ASSERT_TRUE(other.area(1)->unlock().ok());
  EXPECT_TRUE(ARC_DBF("1"));
  ASSERT_TRUE(other.close_all().ok());
}

TEST_F(CopyTest, AnArchiveThatCannotBeWrittenIsReportedAsNotMade) {
  dir_.write("drives/e/vat", "a file where the directory should be");
  J_GDZIE = "E";
  watch(20);
  EXPECT_FALSE(ARC_DBF("1"));
  EXPECT_TRUE(saw("E:\\VAT\\VAT0524.ZIP")) << seen_text();
}

TEST_F(CopyTest, SafetyCopyGoesToTheProgramDriveInTheDatedForm) {
  J_GDZIE = "E";
  J_KATALOG = PADR("KOPIE", 8);
  _HH_ = "23\\01";
  EXPECT_TRUE(ZIP_DBF("99"));
  EXPECT_EQ(sh("unzip -tq drives/c/vat/vv240507_1405.zip").first, 0);
  EXPECT_FALSE(FILE_X("vv.txt"));  // the switch lasted for this copy only
  EXPECT_EQ(J_GDZIE, "E");
  EXPECT_EQ(TRIM(J_KATALOG), "KOPIE");

  // No safety copy of a month without data: the restore must not go on.
  store::HH = "24\\04";
  EXPECT_FALSE(ZIP_DBF("99"));
}

}  // namespace
}  // namespace velt::service
