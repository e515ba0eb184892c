#include "settings/screens.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/xbase/workarea.h"
#include "rights/rights.h"
#include "settings/param_registry.h"
#include "settings/parameter_file.h"
#include "store/locking.h"
#include "store/station.h"
#include "store/store_test_util.h"
#include "store/workspace.h"

namespace velt {
namespace {

constexpr int kLook = 300;  // a hot key that lets the test look at the screen

class ScreensTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    reset_parameters();
    forget_parameter_file();
    LJ_DF_NAZWA.clear();
    rights::M_NR = "0";
    rights::M_HASLOA.clear();
    rights::M_SMTP.clear();
    JF_KP = JF_KW = JF_NO = JF_KP_KW = 0;
  }
  void TearDown() override {
    reset_parameters();
    forget_parameter_file();
    LJ_DF_NAZWA.clear();
    StoreTest::TearDown();
  }

  // The company table with its one record, open in slot 1.
  void firma() {
    ASSERT_TRUE(store::TWORZ_FIRMA());
    auto a = xbase::WorkArea::open(path("firma"), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->try_append_blank().ok());
    ASSERT_TRUE((*a)->put_str("NODB", "FIRMA TESTOWA").ok());
    ASSERT_TRUE((*a)->put_str("MODB", "RADOM").ok());
    ASSERT_TRUE((*a)->close().ok());
    store::SELECT(store::kSlotFirma);
    ASSERT_TRUE(store::NET_USE("firma", "firma", false, 1));
  }
  std::string firma_field(const std::string& name) {
    auto a = xbase::WorkArea::open(path("firma"), "", {});
    EXPECT_TRUE(a.ok());
    (void)(*a)->go_top();
    return TRIM((*a)->str(name));
  }

  // Keys typed at each wait for a key with nothing scripted; each batch's
  // check runs first.
  struct Step {
    std::function<void()> check;
    std::vector<int> keys;
  };
  void steps(std::vector<Step> list) {
    keys().on_idle([this, list = std::move(list), i = std::size_t{0}]() mutable {
      if (i >= list.size()) return false;
      if (list[i].check) list[i].check();
      for (int k : list[i++].keys) keys().type(k);
      return true;
    });
  }
  static std::vector<int> text(const std::string& s) { return {s.begin(), s.end()}; }
  static std::vector<int> operator_plus(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // The field of a parameter on the user's pages.
  static const ParamField& field_of(std::string_view name) {
    for (const ParamScreenPage& page : parameter_pages())
      for (const ParamField& f : page.fields)
        if (f.param->name == name) return f;
    throw std::runtime_error("no field " + std::string(name));
  }
  static int page_index(std::string_view name) {
    const auto& pages = parameter_pages();
    for (std::size_t i = 0; i < pages.size(); ++i)
      for (const ParamField& f : pages[i].fields)
        if (f.param->name == name) return static_cast<int>(i);
    return -1;
  }
  console::Attr attr(int row, int col) const { return console::con().attr_at(row, col); }
  static console::Attr pair(std::string_view spec) { return console::parse_pair(spec); }

  void load_fresh() {
    reset_parameters();
    forget_parameter_file();
    LJ_DF_NAZWA.clear();
    ASSERT_TRUE(load_parameters().ok);
  }
};

// ---- Layout ----

// Every parameter of a screen is offered once, and no two texts of a page
// share a cell of the 80 x 25 screen.
TEST_F(ScreensTest, ParameterScreensHoldEachParameterOnceWithoutOverlap) {
  std::vector<const ParamScreenPage*> screens;
  for (const auto& p : parameter_pages()) screens.push_back(&p);
  screens.push_back(&installer_page());
  std::map<std::string_view, int> seen;
  for (const ParamScreenPage* page : screens) {
    std::map<std::pair<int, int>, std::string> used;
    auto take = [&](int row, int col, int len, std::string_view what) {
      for (int c = col; c < col + len; ++c) {
        ASSERT_TRUE(row >= 0 && row < 25 && c >= 0 && c < 80) << what << " at " << row << "," << c;
        auto [it, fresh] = used.emplace(std::pair{row, c}, std::string(what));
        EXPECT_TRUE(fresh) << what << " overlaps " << it->second << " at " << row << "," << c;
      }
    };
    for (const ParamField& f : page->fields) {
      ++seen[f.param->name];
      take(f.prompt_row, f.prompt_col, static_cast<int>(f.prompt.size()), f.param->name);
      take(f.row, f.col, f.width + static_cast<int>(f.hint.size()), f.param->name);
    }
  }
  for (const ParamInfo& p : parameter_registry()) {
    if (p.screen != ParamScreen::kNone) {
      EXPECT_EQ(seen[p.name], 1) << p.name;
    }
  }
  for (std::string_view counter : {"JF_KP", "JF_KW", "JF_NO", "JF_KP_KW"}) {
    EXPECT_EQ(seen[counter], 1) << counter;
  }
}

// ---- The user's pages ----

TEST_F(ScreensTest, PageEditIsSavedWithTheInstallationsFiscalModel) {
  firma();
  ASSERT_TRUE(save_parameters().ok());
  // The operator's printer setting has put another model in force.
  LJ_DF_NAZWA = "DF-300  ";
  J_DF_NAZWA = "FP-600    ";
  J_NAPED = "C";
  std::vector<int> all_pages(parameter_pages().size(), PGDN);
  // J_DF, then J_UPUST made "T", then J_NAPED "D"; the other pages as they are.
  steps({{nullptr, operator_plus({ENTER, 'T', ENTER, 'D', ENTER}, all_pages)}});

  EXPECT_TRUE(PARAMETRY_PROGRAMU(1));

  EXPECT_EQ(J_DF_NAZWA, "FP-600    ");  // this run keeps the operator's model
  EXPECT_EQ(firma_field("AB"), "D");
  load_fresh();
  EXPECT_EQ(J_UPUST, "T");
  EXPECT_EQ(J_NAPED, "D");
  EXPECT_EQ(J_DF_NAZWA, "DF-300  ");
  EXPECT_EQ(J_MAG_KOMI, "\xB3");
  reset_parameters();
  ASSERT_TRUE(load_parameters(kParameterCopy).ok);
  EXPECT_EQ(J_UPUST, "T");
}

TEST_F(ScreensTest, RefusedValueKeepsTheField) {
  firma();
  const ParamField& mag_k = field_of("J_MAG_K");
  ASSERT_EQ(page_index("J_MAG_K"), 0);
  std::vector<int> to_mag_k;
  for (const ParamField& f : parameter_pages()[0].fields) {
    if (f.param == mag_k.param) break;
    if (f.param->marker.empty()) to_mag_k.push_back(KK_D);
  }
  std::vector<int> all_pages(parameter_pages().size(), PGDN);
  const std::size_t tones_before = keys().tones().size();
  steps({
      {nullptr, operator_plus(to_mag_k, {'0', ENTER})},
      {[&] {
         // Still in the field: drawn in the selected colour.
         EXPECT_EQ(attr(mag_k.row, mag_k.col), pair("N/W"));
         EXPECT_GT(keys().tones().size(), tones_before);
       },
       operator_plus({HOME, 'M', ENTER}, all_pages)},
  });

  EXPECT_TRUE(PARAMETRY_PROGRAMU(1));
  load_fresh();
  EXPECT_EQ(J_MAG_K, "M");
}

// ---- Rates ----

TEST_F(ScreensTest, VatDomyslnyNormalisesTheDefaultRate) {
  struct Case {
    std::string vat, ptua, marker, want_vat, want_ptua;
  } cases[] = {
      {"8", "23", "", " 8", "23"},
      {"25", "23", "", "23", "23"},
      {"ZW", "23", "", "ZW", "23"},
      {"8", "--", "", " 8", "23"},
      {"7", "23", "", "23", "23"},  // no such rate: rate A
      {"23", "23", "VAT_13_5.TXT", "23.0", "23"},
      {"25", "25", "", "23", "25"},
      {"25", "25", "NORWEGIA.TXT", "25", "25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vat + " " + c.ptua + " " + c.marker);
    reset_parameters();
    J_VAT = c.vat;
    J_PTUA = c.ptua;
    if (!c.marker.empty()) dir_.write(c.marker, "");
    EXPECT_TRUE(VAT_DOMYSLNY(0));
    EXPECT_EQ(J_VAT, c.want_vat);
    EXPECT_EQ(J_PTUA, c.want_ptua);
    if (!c.marker.empty()) std::filesystem::remove(dir_ / c.marker);
  }
  // Shown at row 13 in bright white.
  J_VAT = "8";
  EXPECT_TRUE(VAT_DOMYSLNY());
  EXPECT_EQ(console::con().text(13, 78, 2), " 8");
  EXPECT_EQ(attr(13, 78), pair("W+/N"));
}

TEST_F(ScreensTest, SprPtuNormalisesRateCodes) {
  const std::pair<std::string, std::string> cases[] = {
      {"00", " 0"}, {"  ", " 0"}, {"0 ", " 0"}, {"5 ", " 5"},
      {"05", " 5"}, {"23", "23"}, {"ZW", "ZW"}, {"", " 0"},
  };
  for (const auto& [in, want] : cases) {
    std::string code = in;
    EXPECT_TRUE(SPR_PTU(code));
    EXPECT_EQ(code, want) << "'" << in << "'";
  }
}

// ---- Company data ----

TEST_F(ScreensTest, CompanyFieldsAreTheColumnsAndEscChangesNothing) {
  firma();
  steps({
      {[&] {
         // The name line being edited, then the town shown unselected: each
         // exactly as wide as its column (30 and 18).
         for (int c = 26; c < 26 + 30; ++c) EXPECT_EQ(attr(1, c), pair("N/W")) << c;
         EXPECT_NE(attr(1, 56), pair("N/W"));
         for (int c = 26; c < 26 + 18; ++c) EXPECT_EQ(attr(7, c), pair("W+/N")) << c;
         EXPECT_NE(attr(7, 44), pair("W+/N"));
       },
       operator_plus(text("NOWA"), {ENTER, 'X', KK_D, ESC})},
  });

  EXPECT_FALSE(ED_FIRMY());
  EXPECT_EQ(firma_field("NODB"), "FIRMA TESTOWA");
  EXPECT_EQ(firma_field("NODB1"), "");
}

TEST_F(ScreensTest, CompanyEditIsWritten) {
  firma();
  steps({{nullptr, operator_plus(text("NOWA "), {PGDN})}});
  EXPECT_TRUE(ED_FIRMY());
  EXPECT_EQ(firma_field("NODB"), "NOWA FIRMA TESTOWA");
  EXPECT_EQ(firma_field("MODB"), "RADOM");
}

TEST_F(ScreensTest, CompanyRecordLockedElsewhereIsReported) {
  firma();
  // Another workstation holds the record.
  auto other = xbase::WorkArea::open(path("firma"), "", {});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE((*other)->go_top().ok());
  ASSERT_TRUE(*(*other)->try_lock_record());
  std::vector<std::string> seen;
  console::con().set_hotkey(kLook, [&] { seen.push_back(console::con().row_text(17)); });
  for (int i = 0; i < 60; ++i) {
    keys().pause(0.25);
    keys().type(kLook);
  }

  EXPECT_FALSE(ED_FIRMY());

  bool reported = false;
  for (const std::string& row : seen)
    reported = reported || row.find("Dane firmy zajete przez inne stanowisko") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(firma_field("NODB"), "FIRMA TESTOWA");
}

}  // namespace
}  // namespace velt
