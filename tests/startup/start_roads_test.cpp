// The roads through start-up: the argument, the period prompt, the
// workstation slot, the opening or rebuild of the tables, and the refusals
// with their exit codes.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/params.h"
#include "platform/console/color.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "settings/parameter_file.h"
#include "startup_fixture.h"
#include "store/periods.h"

namespace velt {
namespace {

using testing::StartupTest;
namespace fs = std::filesystem;

const std::string kPomylka = " - to jakas pomylka!!!";

TEST_F(StartupTest, FirstStartCreatesTheCompanyAndThePeriodAndRebuilds) {
  std::string ptuz;
  on_option_ = [&](int) { ptuz = J_PTUZ; };
  steps({{ESC}, {ENTER}, typed("SZEF1"), typed("SZEF1"), {ESC}});
  EXPECT_EQ(run(std::nullopt), 0);
  EXPECT_EQ(firma("BMR"), "05.24");
  EXPECT_TRUE(fs::exists(dir_ / "24/05/as.dbf"));
  EXPECT_TRUE(fs::exists(dir_ / "24/05/as.ntx"));
  EXPECT_TRUE(store::BYLO_INDEKSOWANIE);
  EXPECT_EQ(store::HH, "24\\05");
  EXPECT_EQ(messages().front(), "Indeksowanie - prosze czekac ...");
  // The parameter file is created, with the rate table of today.
  EXPECT_TRUE(fs::exists(dir_ / "parametr.mem"));
  EXPECT_EQ(J_PTUA, "23");
  EXPECT_EQ(ptuz, "ZW");  // in memory only, for this run
  // Login pushes two Enters: the highlighted DOWODY opens at once.
  EXPECT_EQ(options_, (std::vector<int>{3, 3}));
}

// Starts with an argument on an installed data directory.
TEST_F(StartupTest, TheArgumentSelectsRebuildPeriodAndFirstChoice) {
  struct Case {
    std::optional<std::string> argument;
    std::string www;
    bool rebuild;
    std::string bmr;
    int pomylki;
    int first_option;  // the option the pushed Enters open: K_GLOWNE
  };
  const std::vector<Case> cases = {
      {std::nullopt, "", true, "05.24", 0, 3},
      {"cd", "CD", false, "05.24", 0, 3},
      {"CD12", "CD12", false, "05.24", 0, 3},
      {"13.24", "13.24", false, "05.24", 0, 4},  // not a month: no period argument
      {"12.24", "", false, "05.24", 2, 4},       // no stock table in 24\12
      {"04.24", "04.24", false, "04.24", 0, 3},
      {"2", "2", false, "05.24", 0, 5},
  };
  install();
  // 24\04 is a copy of the installed month.
  fs::copy(dir_ / "24/05", dir_ / "24/04", fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.value_or("(none)"));
    ASSERT_TRUE(set_firma({{"BMR", "05.24"}}));
    options_.clear();
    rec_ = nullptr;
    auto backend = std::make_unique<testing::RecordingBackend>();
    rec_ = backend.get();
    console::install_backend(std::move(backend));
    bool highlighted = false;
    look_ = [&](int step) {
      if (step != 2) return;
      const auto bright = console::parse_pair("W+");
      const int row = c.first_option == 4 ? 1 : c.first_option == 5 ? 0 : 2;
      const int col = c.first_option == 4 ? 34 : c.first_option == 5 ? 43 : 26;
      highlighted = screen().attr_at(row, col) == bright;
    };
    steps({login(), typed("SZEF1"), {ESC}});
    EXPECT_EQ(run(c.argument), 0);
    EXPECT_EQ(store::WWW, c.www);
    EXPECT_EQ(store::BYLO_INDEKSOWANIE, c.rebuild);
    EXPECT_EQ(firma("BMR"), c.bmr);
    EXPECT_EQ(count_messages(c.argument.value_or("") + kPomylka), c.pomylki);
    EXPECT_EQ(options_, (std::vector<int>{c.first_option, c.first_option}));
    EXPECT_TRUE(highlighted);
  }
  look_ = nullptr;
}

// F6 within the two seconds opens the month field (offered as this month).
TEST_F(StartupTest, PeriodPromptF6TakesAMonthThatHasStock) {
  struct Case {
    std::string typed;
    std::string bmr;
    int pomylki;
  };
  install();
  fs::create_directories(dir_ / "24/04");
  // A month of its own: every table (a month holding only its stock would
  // have lost the others, which are not created unasked).
  for (const auto& e : fs::directory_iterator(dir_ / "24/05")) {
    if (e.path().extension() == ".dbf") fs::copy_file(e.path(), dir_ / "24/04" / e.path().filename());
  }
  // 24\06 has no stock table: refused; 24\04 has one.
  for (const Case& c : std::vector<Case>{{"0624", "05.24", 2}, {"0424", "04.24", 0}}) {
    SCOPED_TRACE(c.typed);
    screen().type({F6, 25});  // Ctrl-Y empties the field
    screen().type_text(c.typed);
    screen().type(ENTER);
    steps({login(), typed("SZEF1"), {ESC}});
    EXPECT_EQ(run(std::nullopt), 0);
    EXPECT_EQ(firma("BMR"), c.bmr);
    EXPECT_EQ(count_messages(c.typed.substr(0, 2) + "." + c.typed.substr(2) + kPomylka), c.pomylki);
    // Without an argument the first workstation rebuilds.
    EXPECT_TRUE(store::BYLO_INDEKSOWANIE);
  }
}

TEST_F(StartupTest, EscAtThePeriodPromptEndsWithoutTouchingTables) {
  screen().type(ESC);
  EXPECT_EQ(run(std::nullopt), 0);
  EXPECT_EQ(messages().back(), "Esc - KONIEC");
  EXPECT_FALSE(fs::exists(dir_ / "firma.dbf"));
  EXPECT_FALSE(fs::exists(dir_ / "parametr.mem"));
}

TEST_F(StartupTest, SecondWorkstationTakesTheNextSlotWithoutRebuild) {
  install();
  another_workstation("?" + std::string(29, '0'));
  steps({login(), typed("SZEF1"), {ESC}});
  EXPECT_EQ(run(std::nullopt), 0);
  EXPECT_EQ(store::STACJA, 2);
  EXPECT_FALSE(store::INDEKSOWAC);
  EXPECT_FALSE(store::BYLO_INDEKSOWANIE);
  // Its slot is free again; the other one's is still taken.
  EXPECT_EQ(firma("ST").substr(0, 3), "?00");
  EXPECT_NE(dir_.read("operator.txt").find(" stacja 02 KONIEC PRACY"), std::string::npos);
}

struct Refusal {
  std::string name;
  std::function<void(testing::StartupTest&)> setup;
  std::string argument;
  int code;
  std::string message;
};

// Shown by its name in test listings and failures, not as raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusalTest : public StartupTest, public ::testing::WithParamInterface<Refusal> {
 public:
  using StartupTest::another_workstation;
  using StartupTest::dir_;
};

TEST_P(RefusalTest, EndsWithItsExitCodeAndHoldsNoSlot) {
  const Refusal& c = GetParam();
  install();
  c.setup(*this);
  const std::string st = firma("ST");
  const size_t before = messages().size();
  EXPECT_EQ(run(c.argument), c.code);
  const std::vector<std::string> shown(messages().begin() + before, messages().end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), c.message), shown.end())
      << ::testing::PrintToString(shown);
  other_.reset();
  // The refused start holds no slot: the station map is as it was.
  EXPECT_EQ(firma("ST"), st);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RefusalTest,
    ::testing::Values(Refusal{"EveryStationTaken",
                              [](testing::StartupTest& t) {
                                static_cast<RefusalTest&>(t).another_workstation(
                                    std::string(30, '?'));
                              },
                              "cd", store::exit_code(store::StartRefusal::kAllStationsTaken),
                              "Wszystkie stacje zajete"},
                      Refusal{"TablesCannotBeOpened",
                              [](testing::StartupTest& t) {
                                fs::remove(static_cast<RefusalTest&>(t).dir_ / "24/05/as.dbf");
                              },
                              "cd", kExitTablesFailed, "24/05/as.dbf: brak pliku"},
                      Refusal{"RescueWhileOthersWork",
                              [](testing::StartupTest& t) {
                                static_cast<RefusalTest&>(t).another_workstation(
                                    "?" + std::string(29, '0'));
                              },
                              "999", kExitRescueFailed, "Wszyscy musza wyjsc z programu"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return i.param.name; });

TEST_F(StartupTest, CompanyTableOlderThanTheProgramWhileOthersWork) {
  ASSERT_TRUE(xbase::DbfFile::create((dir_ / "firma.dbf").string(),
                                     {{"NODB", 'C', 30, 0}, {"BMR", 'C', 5, 0}})
                  .ok());
  {
    auto a = xbase::WorkArea::open((dir_ / "firma.dbf").string(), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->try_append_blank().ok());
    ASSERT_TRUE((*a)->put_str("BMR", "05.24").ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  auto held = xbase::WorkArea::open((dir_ / "firma.dbf").string(), "", {});
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(run("cd"), store::exit_code(store::StartRefusal::kOldCompanyTable));
  EXPECT_EQ(count_messages("Prosze wyjsc z programow .."), 1);
}

}  // namespace
}  // namespace velt
