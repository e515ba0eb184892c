// The copy keys of the customer register (Ctrl-F3, Shift-F6, Shift-F5), the
// activity check of the whole register (Shift-F11) and Enter on a
// cashier's card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "registers/contractors.h"
#include "registers/contractors_fixture.h"
#include "registers/nip.h"
#include "store/indexes.h"
#include "store/locking.h"
#include "store/periods.h"

namespace velt::registers {
namespace {

using testing::RegistersTest;
using testing::Row;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

// 25 is the control code that Ctrl-Y gives.
constexpr int kCtrlY = 25;

// Four June cards: JAN keeps K1, K2 and K4, and EWA keeps K3. K2 has the DE country code, and
// drives/a exists so that drive A: is ready.
class KeysTest : public RegistersTest {
 protected:
  void SetUp() override {
    RegistersTest::SetUp();
    append("24\\06\\zo", {{"ODB", "K1"},
                          {"NODB", "PIERWSZY"},
                          {"KOMU", "JAN"},
                          {"KIER", "PN"},
                          {"REGON", "1234563218"}});
    append("24\\06\\zo", {{"ODB", "K2"},
                          {"NODB", "DRUGI"},
                          {"KOMU", "JAN"},
                          {"KIER", "WS"},
                          {"NIP_KRAJ", "DE"},
                          {"REGON", "DE123456789"}});
    append("24\\06\\zo",
           {{"ODB", "K3"}, {"NODB", "TRZECI"}, {"KOMU", "EWA"}, {"REGON", "1111111110"}});
    append("24\\06\\zo",
           {{"ODB", "K4"}, {"NODB", "CZWARTY"}, {"KOMU", "JAN"}, {"REGON", "9999999999"}});
    fs::create_directories(dir_ / "drives/a");
  }
};

// ---- Ctrl-F3: the cards to a table file ----

TEST_F(KeysTest, CtrlF3WritesTheKeepersCardsAsATableOnTheDrive) {
  open();
  // Ctrl-F3, then the keeper JAN and three Enters that leave the direction empty and the target as
  // offered, which ends in A:\zo.dbf. The last Esc leaves the register.
  steps({{console::key_ctrl_f(3)}, {'J', 'A', 'N', ENTER, ENTER, ENTER}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  // A table the engine opens, of the register's layout.
  auto copy = xbase::WorkArea::open((dir_ / "drives/a/zo.dbf").string(), "c", {.read_only = true});
  ASSERT_TRUE(copy.ok());
  // The copy has as many fields as the register open in work area 3.
  EXPECT_EQ((*copy)->structure().count(), store::AREA(3)->structure().count());
  // Reading A:\zo finds the same file as drives/a/zo.dbf, and it holds JAN's three cards in every
  // direction.
  EXPECT_EQ(rows("A:\\zo", {"ODB", "NODB", "REGON"}),
            V({"K1|PIERWSZY|1234563218", "K2|DRUGI|DE123456789", "K4|CZWARTY|9999999999"}));
  // A single tone sounds for the whole copy.
  EXPECT_EQ(screen_->tones().size(), 1u);
}

TEST_F(KeysTest, CtrlF3SelectsByKeeperAndDirectionIntoANamedFile) {
  fs::create_directories(dir_ / "drives/c/temp");
  append("24\\06\\zo", {{"ODB", "K5"}, {"KOMU", "JAN"}, {"KIER", "WS"}});
  open();
  store::SELECT(3);
  ASSERT_TRUE(store::AREA()->go_top().ok());
  ASSERT_TRUE(store::REC_LOCK(1));
  // The first card, K1, is deleted, and none of the cases below copies it.
  ASSERT_TRUE(store::AREA()->delete_record().ok());  // a deleted card is not copied
  ASSERT_TRUE(store::AREA()->unlock().ok());
  struct Case {
    const char *komu, *kier, *cel, *plik;
    V kody;
  };
  // An empty keeper or direction selects every card. A target naming a directory gets ZO inside
  // it, and a name ending in .DBF is used as given.
  const Case cases[] = {
      {"JAN", "WS", "C:\\TEMP\\PIWO.DBF", "C:\\TEMP\\PIWO", {"K2", "K5"}},
      {"", "", "c:/temp", "C:\\TEMP\\ZO", {"K2", "K3", "K4", "K5"}},
      {"EWA", "PN", "A:\\", "A:\\ZO", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KOPIUJ_ZO(c.komu, c.kier, c.cel), static_cast<int>(c.kody.size())) << c.cel;
    // The file is made even when no card is selected, since rows reports a missing file instead of
    // an empty list.
    EXPECT_EQ(rows(c.plik, {"ODB"}), c.kody) << c.cel;
  }
}

TEST_F(KeysTest, CopyTargetsThatAreRefused) {
  open();
  fs::create_directories(dir_ / "elsewhere");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "drives/a/link");
  struct Case {
    const char* typed;
    const char* blad;  // "" when accepted
  };
  // Accepted targets stay on a ready drive. Refused ones name a drive that is not ready, climb out
  // of the drive with .., lack a drive letter, pass through a link leading out of the drive, or
  // point into this installation's data files. A name without .DBF is taken as a directory, so
  // zo.dbf is added to it in the message.
  const Case cases[] = {
      {"A:", ""},
      {"A:\\KOPIA.DBF", ""},
      {"B:", "Stacja B: nie jest gotowa"},
      {"A:..\\X.DBF", "Niedozwolona nazwa A:..\\X.DBF"},
      {"A:\\SUB\\..\\..\\X", "Niedozwolona nazwa A:\\SUB\\..\\..\\X\\zo.dbf"},
      {"\\TMP\\X.DBF", "Niedozwolona nazwa \\TMP\\X.DBF"},
      {"A:\\LINK\\X.DBF", "Niedozwolona nazwa A:\\LINK\\X.DBF"},
      {"24\\06", "Nie wolno nadpisac 24\\06\\zo.dbf"},
      {"FIRMA.DBF", "Nie wolno nadpisac FIRMA.DBF"},
      {"24\\05\\P23.DBF", "Nie wolno nadpisac 24\\05\\P23.DBF"},
  };
  for (const Case& c : cases) {
    std::string blad;
    const auto p = CEL_ZO(c.typed, blad);
    EXPECT_EQ(blad, c.blad) << c.typed;
    // A path comes back exactly when no message was set.
    EXPECT_EQ(p.has_value(), std::string(c.blad).empty()) << c.typed;
  }
  // A drive mapped onto the data directory still may not overwrite its tables.
  sys::set_drive('D', dir_.path());
  std::string blad;
  EXPECT_FALSE(CEL_ZO("D:\\24\\06\\ZO.DBF", blad));
  EXPECT_EQ(blad, "Nie wolno nadpisac D:\\24\\06\\ZO.DBF");
  sys::set_drive('D', {});
  // None of the refused targets touched the register.
  EXPECT_EQ(rows("24\\06\\zo", {"ODB"}), V({"K1", "K2", "K3", "K4"}));
}

TEST_F(KeysTest, CtrlF3RefusalsAndEscWriteNothing) {
  open();
  capture_messages();
  // At wait 1 the form gets B: after Ctrl-Y, and kHotKey right after Enter notes the refusal. The
  // second Ctrl-F3 form is left with Esc.
  steps({{console::key_ctrl_f(3)},
         {ENTER, ENTER, kCtrlY, 'B', ':', ENTER, kHotKey},
         {console::key_ctrl_f(3)},
         {ESC},
         {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_TRUE(saw("Stacja B: nie jest gotowa"));
  EXPECT_FALSE(fs::exists(dir_ / "drives/a/zo.dbf"));
  // The refusal created no directory for drive B:.
  EXPECT_FALSE(fs::exists(dir_ / "drives/b"));
}

// ---- Shift-F6: a keeper's data to another installation ----

class KeeperCopyTest : public RegistersTest {
 protected:
  // Each month gets K1, K2 and K3, one FV document for each card and a PZ of K1 with KTO "D", each
  // with a header, two lines and a settlement. K2 is JAN's only in May.
  void SetUp() override {
    RegistersTest::SetUp();
    for (const char* p : {"24\\05", "24\\06"}) {
      const std::string d(p);
      const std::string day = d == "24\\05" ? "20240515" : "20240605";
      append(d + "\\zo", {{"ODB", "K1"}, {"NODB", "JANA " + d}, {"KOMU", "JAN"}});
      // K2 was Jan's customer in May and is Ewa's now.
      append(d + "\\zo", {{"ODB", "K2"}, {"KOMU", d == "24\\05" ? "JAN" : "EWA"}});
      append(d + "\\zo", {{"ODB", "K3"}, {"KOMU", "EWA"}});
      int nr = 0;
      for (auto [rd, kto, odb] :
           {std::tuple{"FV", "O", "K1"}, {"FV", "O", "K2"}, {"FV", "O", "K3"}, {"PZ", "D", "K1"}}) {
        // Document numbers run from 1 to 4 in each month, padded on the left to 8.
        const std::string n = PADL(std::to_string(++nr), 8);
        append(d + "\\dowod", {{"RD", rd}, {"NRD", n}, {"KTO", kto}, {"ODB", odb}, {"DATA", day}});
        for (const char* lp : {"  1", "  2"})
          append(d + "\\dow", {{"RD", rd}, {"NRD", n}, {"LP", lp}, {"KTO", kto}, {"ODB", odb}});
        append(d + "\\fa_n", {{"RD", rd}, {"NRD", n}, {"KTO", kto}, {"ODB", odb}, {"OBWN", "10"}});
      }
    }
    // The other installation: June with its tables and its own card K1,
    // May as an empty directory, no April.
    for (const char* t : {"zo", "dowod", "dow", "fa_n"}) create(t, std::string(kCel) + t);
    append(std::string(kCel) + "zo", {{"ODB", "K1"}, {"NODB", "WLASNY"}});
    fs::create_directories(dir_ / "drives/c/vat5/24/05");
  }
  // June of the other installation; the closing backslash lets table names be appended directly.
  static constexpr const char* kCel = "C:\\VAT5\\24\\06\\";

  // Every row of the target month's four tables, each prefixed with its table name, so a whole
  // month can be compared at once.
  V target(const std::string& month) {
    V out;
    const std::string d = "C:\\VAT5\\" + month + "\\";
    for (const std::string& r : rows(d + "zo", {"ODB", "NODB"})) out.push_back("zo " + r);
    for (const char* t : {"dowod", "dow", "fa_n"})
      for (const std::string& r : rows(d + t, {"RD", "NRD", "KTO", "ODB"}))
        out.push_back(std::string(t) + " " + r);
    return out;
  }
};

TEST_F(KeeperCopyTest, CopiesTheKeepersCustomersDocumentsAndSettlementsOnce) {
  open();
  // The target's June headers have their index, kept up to date by the copy.
  store::IndexContext ctx;
  ctx.has_marker = [](std::string_view) { return false; };
  {
    // The index exists before the copy, so the seek after it finds the copied header only if the
    // copy kept the index current.
    auto a = xbase::WorkArea::open(sys::resolve(std::string(kCel) + "dowod.dbf").string(), "d",
                                   {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(
        store::build_indexes(**a, "C:\\VAT5\\24\\06", store::index_list("dowod", ctx)).ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  steps({{console::key_shift_f(6)},
         {'J', 'A', 'N', ENTER, 'C', ':', '\\', 'V', 'A', 'T', '5', ENTER},
         {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  // K1 keeps its own card WLASNY. Only JAN's FV document for K1 comes over, not the PZ with KTO D,
  // and not K2 or K3, which are EWA's in June.
  EXPECT_EQ(target("24\\06"), V({"zo K1|WLASNY", "dowod FV|1|O|K1", "dow FV|1|O|K1",
                                 "dow FV|1|O|K1", "fa_n FV|1|O|K1"}));
  // May: the tables are made, with K2 who was Jan's then.
  EXPECT_EQ(
      target("24\\05"),
      V({"zo K1|JANA 24\\05", "zo K2|", "dowod FV|1|O|K1", "dowod FV|2|O|K2", "dow FV|1|O|K1",
         "dow FV|1|O|K1", "dow FV|2|O|K2", "dow FV|2|O|K2", "fa_n FV|1|O|K1", "fa_n FV|2|O|K2"}));
  // The May tables are made together with their index, and April, absent on both sides, is not
  // created.
  EXPECT_TRUE(fs::exists(dir_ / "drives/c/vat5/24/05/dowod1.ntx"));
  EXPECT_FALSE(fs::exists(dir_ / "drives/c/vat5/24/04"));
  {
    auto a = xbase::WorkArea::open(sys::resolve(std::string(kCel) + "dowod.dbf").string(), "d",
                                   {.read_only = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->attach_index((dir_ / "drives/c/vat5/24/06/dowod1.ntx").string(),
                                   store::index_list("dowod", ctx).front().key)
                    .ok());
    ASSERT_TRUE((*a)->set_order(1).ok());
    ASSERT_TRUE((*a)->seek("FV        1").ok());
    EXPECT_TRUE((*a)->found());
  }
  EXPECT_NE(dir_.read("log/2024_06.txt").find("kopia danych opiekuna JAN do C:\\VAT5"),
            std::string::npos);
  // Copying again adds nothing.
  EXPECT_EQ(KOPIUJ_OPIEKUNA("JAN", "C:\\VAT5"), 0);
  EXPECT_EQ(target("24\\06").size(), 5u);
  EXPECT_EQ(target("24\\05").size(), 10u);
}

TEST_F(KeeperCopyTest, TargetsThatAreRefused) {
  open();
  struct Case {
    const char* katalog;
    const char* komunikat;
  };
  // Each refusal returns -1 and shows its message. The target lacks June's dowod.dbf, or its drive
  // is missing, or .. climbs out, or it is this installation's own directory.
  const Case cases[] = {
      {"C:\\NIC", "Brak C:\\NIC\\24\\06\\dowod.dbf"},
      {"D:\\VAT5", "Brak D:\\VAT5\\24\\06\\dowod.dbf"},  // a drive that is not there
      {"C:\\VAT5\\..\\..", "Niedozwolona nazwa C:\\VAT5\\..\\.."},
      {".", "Niedozwolony katalog ."},  // this installation itself
  };
  for (const Case& c : cases) {
    seen_.clear();
    capture_messages();
    // The key waits in the queue, so the hotkey notes the message row when the message waits for a
    // key.
    screen_->type(kHotKey);
    EXPECT_EQ(KOPIUJ_OPIEKUNA("JAN", c.katalog), -1) << c.katalog;
    EXPECT_TRUE(saw(c.komunikat)) << c.katalog;
  }
  // Esc in the form.
  steps({{console::key_shift_f(6)}, {'J', 'A', 'N', ESC}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(target("24\\06"), V({"zo K1|WLASNY"}));
  EXPECT_FALSE(fs::exists(dir_ / "drives/c/vat5/24/05/zo.dbf"));
}

// ---- Shift-F5: keeper codes saved and put back ----

TEST_F(KeysTest, ShiftF5SavesTheKeepersAndPutsThemBack) {
  open();
  // Without a saved file the menu has only the first option.
  look_at(1, [this] {
    EXPECT_NE(row(11).find("1. Skopiowac dane o opiekunach"), std::string::npos);
    EXPECT_EQ(row(12).find("2. Odtworzyc"), std::string::npos);
  });
  steps({{console::key_shift_f(5)}, {'1'}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(rows("zoo", {"ODB", "KOMU"}), V({"K1|JAN", "K2|JAN", "K3|EWA", "K4|JAN"}));
  // Cleared so the check does not run again at the second run's menu.
  look_.clear();

  // The keepers change; the saved ones come back.
  store::SELECT(3);
  for ((void)store::AREA()->go_top(); !store::AREA()->eof(); (void)store::AREA()->skip(1)) {
    ASSERT_TRUE(store::REC_LOCK(1));
    ASSERT_TRUE(store::AREA()->put_str("KOMU", "NOWY").ok());
    ASSERT_TRUE(store::AREA()->unlock().ok());
  }
  // A card added since the save keeps its keeper.
  ASSERT_TRUE(store::ADD_REC(1));
  ASSERT_TRUE(store::AREA()->put_str("ODB", "K9").ok());
  ASSERT_TRUE(store::AREA()->put_str("KOMU", "NOWY").ok());
  ASSERT_TRUE(store::AREA()->unlock().ok());
  steps({{console::key_shift_f(5)}, {'2'}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "KOMU"}),
            V({"K1|JAN", "K2|JAN", "K3|EWA", "K4|JAN", "K9|NOWY"}));
}

// ---- Shift-F11: the activity check from the current card on ----

class ActivityCheckTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    // The two variables make the activity check run the fake script, which writes its arguments to
    // args.txt.
    args_ = (dir_.path() / "args.txt").string();
    setenv("VELT_VATLIB", VELT_SOURCE_DIR "/tests/registers/fake_vatlib.sh", 1);
    setenv("VATLIB_ARGS", args_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELT_VATLIB");
    unsetenv("VATLIB_ARGS");
    KeysTest::TearDown();
  }
  std::string args_;
};

TEST_F(ActivityCheckTest, ChecksDomesticCardsShowsTheRemarkAndStopsOnEsc) {
  open();
  const std::string wynik = (dir_.path() / "nip01.txt").string();
  V remarks;
  console::con().set_hotkey(
      kHotKey, [&] { remarks.push_back(ALLTRIM(console::con().row_text(9).substr(7, 66))); });
  // K1 is checked, K2 (foreign) passed over, K3 checked; Esc before K4.
  screen_->type({console::key_shift_f(11), 'T'});
  // The pauses let each check finish before its remark is noted, and the Esc arrives after K3.
  screen_->pause(0.5);
  screen_->type(kHotKey);
  screen_->pause(0.75);
  screen_->type(kHotKey);
  screen_->pause(0.25);
  screen_->type(ESC);
  steps({{ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  // Each checked card passes CZYNNY_NIP, its REGON number and the result file nip01.txt, and the
  // foreign K2 does not appear.
  EXPECT_EQ(dir_.read("args.txt"),
            "CZYNNY_NIP\n1234563218\n" + wynik + "\nCZYNNY_NIP\n1111111110\n" + wynik + "\n");
  EXPECT_EQ(remarks, V({"CZYNNY PODATNIK VAT", "NIE JEST CZYNNYM PODATNIKIEM VAT"}));

  // From K4 on: nothing found for its number.
  remarks.clear();
  (void)sys::remove_file(args_);
  // After K4 is typed in the register, the check covers K4 alone.
  screen_->type({'K', '4', console::key_shift_f(11), 'T', kHotKey});
  steps({{ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(dir_.read("args.txt"), "CZYNNY_NIP\n9999999999\n" + wynik + "\n");
  EXPECT_EQ(remarks, V({"Nie znalazlem 9999999999"}));
}

// ---- Enter on a cashier's card ----

TEST_F(RegistersTest, EnterOnACashiersCardAsksForTheCashiersReport) {
  append("24\\06\\zp", {{"ODB", "KASJER3"}, {"NODB", "KASA TRZY"}});
  append("24\\06\\zp", {{"ODB", "KOWAL"}});
  open();
  V asked;
  ZO_NIEDOSTEPNE = [&asked](const std::string& o) { asked.push_back(o); };
  steps({{ENTER}, {console::kKeyDown, ENTER}, {ESC}});
  // Enter on KASJER3 asks for cashier 3's report through ZO_NIEDOSTEPNE, while Down and Enter on
  // KOWAL ask for nothing.
  ASSERT_TRUE(DBU_ZO(3));
  rights::M_PRAWA[0] = 'N';  // without right 1 nothing happens
  steps({{ENTER}, {ESC}});
  ASSERT_TRUE(DBU_ZO(3));
  // Reset so that later code does not call a lambda holding this test's local vector.
  ZO_NIEDOSTEPNE = nullptr;
  EXPECT_EQ(asked, V({"Raport kasjera 3"}));
}

}  // namespace
}  // namespace velt::registers
