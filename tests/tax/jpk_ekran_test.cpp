// The JPK dialogs driven by keys on the headless console: a whole run that
// writes a checked file, and Esc that writes nothing.
#include "tax/jpk_ekran.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/recording_backend.h"
#include "core/keys.h"
#include "core/params.h"
#include "jpk_fixture.h"
#include "platform/sys/names.h"
#include "store/periods.h"

namespace velt::tax {
namespace {

class JpkEkran : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rec = std::make_unique<velt::testing::RecordingBackend>();
    rec_ = rec.get();
    console::install_backend(std::move(rec));
    SCHEMY_XML = velt::testing::repo_schemas();
    sys::set_data_dir(f.dir());
    Date::set_today(Date::from_ymd(2024, 6, 10));
    f.month(24, 5);
    f.type("24/05", "FV", "R", "S", "O");
    f.document("24/05", "FV", "1", "20240510", "R", "S", "O", "K1",
               {{"REGON", std::string("7740001454")}, {"NODB", std::string("Odbiorca S.A.")}},
               {{"T1", "23", 100, 23}});
    f.firmajpk();
  }
  void TearDown() override {
    SCHEMY_XML.clear();
    Date::set_today(Date());
    J_JPK = "C:\\JPK" + std::string(14, ' ');
  }
  console::HeadlessBackend& keys() { return rec_->inner(); }
  std::vector<std::filesystem::path> written() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(f.dir()))
      if (e.path().filename().string().rfind("JPK_V7M", 0) == 0) out.push_back(e.path());
    return out;
  }

  velt::testing::JpkFixture f;
  velt::testing::RecordingBackend* rec_ = nullptr;
};

TEST_F(JpkEkran, AWholeRunWritesACheckedFileForThePreviousMonth) {
  // Dialog accepted as proposed (May 2024), review left, "Utworzyc" yes,
  // company data and both declaration pages accepted, folder kept.
  keys().type({PGDN, ESC, 'T', PGDN, PGDN, PGDN, ENTER});
  ASSERT_TRUE(JPK_V7M("1"));
  const auto files = written();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].string().find("drives/c/jpk"), std::string::npos) << files[0];
  const std::string xml = velt::testing::read_text(files[0]);
  EXPECT_NE(xml.find("<tns:Miesiac>5</tns:Miesiac>"), std::string::npos);
  EXPECT_NE(xml.find("<tns:K_19>100.00</tns:K_19>"), std::string::npos);
  EXPECT_NE(xml.find("<tns:P_51>23</tns:P_51>"), std::string::npos);
  EXPECT_SHARED_VALID(files[0]);
}

TEST_F(JpkEkran, MissingCompanyDataIsNamedBeforeTheDeclaration) {
  // A three-digit office code passes the form's own check but no schema.
  f.firmajpk({{"KOD_US", std::string("147")}});
  std::string forma;
  // Dialog, review, "Utworzyc", then the company form: its "Brak" line is
  // read before it is accepted; then the message is left.
  keys().type({PGDN, ESC, 'T'});
  keys().on_idle([&] {
    if (!forma.empty()) return false;
    forma = keys().text(17, 12, 40);
    keys().type({PGDN, ENTER});
    return true;
  });
  EXPECT_FALSE(JPK_V7M("1"));
  EXPECT_NE(forma.find("Brak: Kod urzedu"), std::string::npos) << forma;
  ASSERT_FALSE(rec_->messages().empty());
  EXPECT_NE(std::find(rec_->messages().begin(), rec_->messages().end(), "Brak danych firmy do JPK"),
            rec_->messages().end());
  EXPECT_TRUE(written().empty());
}

TEST_F(JpkEkran, ReviewPrintsItsRowsAndListsGtuAndHelp) {
  std::vector<JpkWiersz> rows(2);
  rows[0].rd = "FV ";
  rows[0].nr_dok = "FV-1";
  rows[0].nodb = "Odbiorca S.A.";
  rows[0].gtu = "     1       ";
  rows[0].k[19] = 100;
  rows[0].k[20] = 23;
  rows[1].rd = "FV ";
  rows[1].nr_dok = "FV-2";
  rows[1].gtu = "     1       ";
  rows[1].k[19] = 50;
  rows[1].k[20] = 11.5;
  rows[1].x = "-";
  store::PLIK = "rob\\wydruk01.prn";
  std::filesystem::create_directories(f.dir() / "rob");
  // F1 help and F7 the GTU list, each left with a key; F5 the printout,
  // its preview left; then the review.
  std::string gtu;
  int krok = 0;
  keys().type({F1});
  keys().on_idle([&] {
    switch (krok++) {
      case 0: keys().type({ENTER, F7}); return true;
      case 1:
        gtu = keys().text(8, 6, 60);
        keys().type({ENTER, F5});
        return true;
      case 2: keys().type({ESC}); return true;
      case 3: keys().type({ESC}); return true;
      default: return false;
    }
  });
  JPK_BROWSER(rows);
  const auto& m = rec_->messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "pomoc"), m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), "lista GTU"), m.end());
  // GTU_06 is carried by one row taken (the other is left out).
  EXPECT_NE(gtu.find("GTU_06"), std::string::npos) << gtu;
  EXPECT_NE(gtu.find("     1"), std::string::npos) << gtu;
  const std::string druk = velt::testing::read_text(f.dir() / "rob" / "wydruk01.prn");
  EXPECT_NE(druk.find("FV-1"), std::string::npos) << druk;
  EXPECT_NE(druk.find("K19: 100.00 K20: 23.00"), std::string::npos) << druk;
  // The sums leave out the row left out.
  EXPECT_NE(druk.find("Razem (bez pominietych i FP): K19: 100.00 K20: 23.00"), std::string::npos)
      << druk;
}

TEST_F(JpkEkran, DeclarationOffersTheCorrectionSumsOfTheRecords) {
  JpkUstawienia u;
  u.od = Date::from_ymd(2024, 5, 1);
  u.do_ = Date::from_ymd(2024, 5, 31);
  struct Case {
    const char* name;
    std::map<int, long long> zapisane;
    SumyKorekt sumy;
    std::map<int, long long> wynik;
  } cases[] = {
      {"reductions offered", {}, {-301, -54}, {{68, -301}, {69, -54}}},
      {"an increase is not offered", {}, {120, 27}, {}},
      {"the month's own values kept", {{68, -10}, {69, -2}}, {-301, -54}, {{68, -10}, {69, -2}}},
  };
  for (const Case& c : cases) {
    JpkFormularz fm;
    fm.kwoty = c.zapisane;
    DaneFirmyJpk d;
    d.pelna_nazwa = "FIRMA";
    keys().type({PGDN, PGDN});
    ASSERT_TRUE(FORMULARZ_DEKLARACJI(fm, d, u, c.sumy)) << c.name;
    EXPECT_EQ(fm.kwoty, c.wynik) << c.name;
  }
}

TEST_F(JpkEkran, EscInTheDialogWritesNothing) {
  keys().type({ESC});
  EXPECT_FALSE(JPK_V7M("1"));
  EXPECT_TRUE(written().empty());
}

}  // namespace
}  // namespace velt::tax

namespace velt::tax {
namespace {

// Space leaves a row out and brings it back; "-" marks every row with an
// amount, "+" clears them; rows without amounts keep their own mark.
TEST(JpkBrowser, MarksRowsLeftOut) {
  auto rec = std::make_unique<velt::testing::RecordingBackend>();
  velt::testing::RecordingBackend* r = rec.get();
  console::install_backend(std::move(rec));
  std::vector<JpkWiersz> rows(3);
  rows[0].rd = "FV ";
  rows[1].rd = "FV ";
  rows[2].rd = "KS ";
  rows[2].x = "K";
  r->inner().type({' ', ESC});
  JPK_BROWSER(rows);
  EXPECT_EQ(rows[0].x, "-");
  EXPECT_EQ(rows[1].x, " ");
  r->inner().type({'-', ESC});
  JPK_BROWSER(rows);
  EXPECT_EQ(rows[1].x, "-");
  EXPECT_EQ(rows[2].x, "K");
  r->inner().type({'+', ' ', ESC});
  JPK_BROWSER(rows);
  EXPECT_EQ(rows[0].x, "-");
  EXPECT_EQ(rows[1].x, " ");
}

}  // namespace
}  // namespace velt::tax
