// The cash opening balance and the clock form.
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/textfile.h"
#include "menus/menus.h"
#include "menus/menus_fixture.h"
#include "platform/sys/files.h"
#include "platform/xbase/workarea.h"
#include "store/locking.h"

namespace velt::menus::testing {
namespace {

using console::con;

class CashTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    Date::set_today(Date::from_ymd(2024, 5, 20));
    fresh_accounts();
  }
  void TearDown() override {
    Date::set_today(Date());
    MenuTest::TearDown();
  }

  void fresh_accounts() {
    store::SELECT(10);
    store::USE_CLOSE();
    std::filesystem::remove(path("24\\05\\pk") + ".dbf");
    // Two accounts; the first holds 10 - 2 + 5 - 1 + 20 - 2 = 30 in cash.
    make_table("24\\05\\pk",
               {{"NRKON", 'C', 16, 0},
                {"BOWN", 'N', 15, 2},
                {"BOMA", 'N', 15, 2},
                {"OBNAWN", 'N', 15, 2},
                {"OBNAMA", 'N', 15, 2},
                {"OBWN", 'N', 15, 2},
                {"OBMA", 'N', 15, 2}},
               {{"100", "10", "2", "5", "1", "20", "2"}, {"101", "1", "1", "1", "1", "1", "1"}});
    store::SELECT(10);
    ASSERT_TRUE(store::NET_USE("24\\05\\pk", "pk", false, 1));
  }

  // OBWN of each account, and the sum of every other balance field.
  std::vector<std::string> accounts() {
    auto a = xbase::WorkArea::open(path("24\\05\\pk"), "", {});
    EXPECT_TRUE(a.ok());
    std::vector<std::string> out;
    for ((void)(*a)->go_top(); !(*a)->eof(); (void)(*a)->skip(1)) {
      double rest = 0;
      for (const char* f : {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBMA"}) rest += (*a)->num(f);
      out.push_back(STR((*a)->num("OBWN"), 8, 2) + "/" + STR(rest, 8, 2));
    }
    return out;
  }
  std::string incident_log() {
    auto text = sys::read_file(sys::resolve(incident_log_name("24\\05")));
    return text ? *text : "";
  }
};

TEST_F(CashTest, OpeningBalanceNeedsTheRightAndLocksTheTable) {
  const std::vector<std::string> before = {"   20.00/   20.00", "    1.00/    5.00"};
  struct Case {
    const char* name;
    std::string prawa;
    bool other_holds_lock;
    std::vector<std::string> after;
    const char* message;  // shown
    const char* logged;   // in the incident log ("" none)
  };
  const Case cases[] = {
      {"administrator",
       std::string(20, 'T'),
       false,
       {"  150.00/    0.00", "    0.00/    0.00"},
       nullptr,
       "BO kasy 30.00 -> 150.00"},
      {"no right 1", "NTTTTTTTTTTTTTTTTTTT", false, before, "NIE MASZ PRAWA !!!", ""},
      {"table locked", std::string(20, 'T'), true, before, "Nie zapisano stanu kasy",
       "BO kasy nie zapisane"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fresh_accounts();
    login("0", k.prawa, std::string(20, 'N'), "");
    screen_->shown.clear();
    auto other = xbase::WorkArea::open(path("24\\05\\pk"), "", {});
    ASSERT_TRUE(other.ok());
    if (k.other_holds_lock) {
      ASSERT_TRUE(*(*other)->try_lock_file());
    }
    std::string amount_row;
    steps({{'1', '5', '0', ENTER}, {'T'}}, [&] { amount_row = screen_->keys.text(12, 30, 15); });
    const bool done = USTAW_DATE(2);
    EXPECT_EQ(done, k.message == nullptr);
    EXPECT_EQ(accounts(), k.after);
    if (k.message != nullptr) {
      EXPECT_TRUE(saw(k.message));
    }
    if (k.prawa[0] == 'T') {
      EXPECT_EQ(amount_row, "          30.00");
    }
    const std::string log = incident_log();
    if (*k.logged != '\0') {
      EXPECT_NE(log.find(k.logged), std::string::npos) << log;
      EXPECT_NE(log.find("USTAW_DATE"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    (void)(*other)->close();
    (void)sys::remove_file(sys::resolve(incident_log_name("24\\05")));
  }
}

TEST_F(CashTest, OpeningBalanceUnchangedIsNotWritten) {
  login("0", std::string(20, 'T'), std::string(20, 'N'), "");
  steps({{ENTER}});
  EXPECT_FALSE(USTAW_DATE(2));
  EXPECT_FALSE(saw("CZY DANE SA POPRAWNE ?"));
  EXPECT_EQ(incident_log(), "");
}

TEST_F(MenuTest, ClockFormTakesTheDateAsPaymentDate) {
  Date termin;
  NOWY_TERMIN = [&](const Date& d) { termin = d; };
  std::string title;
  steps({{HOME, 25 /* Ctrl-Y */, '1', '5', '0', '6', '2', '0', '2', '4', ENTER, ENTER}},
        [&] { title = screen_->keys.text(7, 40, 32); });
  EXPECT_TRUE(USTAW_CZAS());
  EXPECT_EQ(title, " USTAWIENIE ZEGARA W KOMPUTERZE ");
  EXPECT_EQ(termin, Date::from_ymd(2024, 6, 15));
  EXPECT_EQ(ZEGAR_DATA, termin);

  // Without right 14 the form is not shown; the menu item says so.
  login("1", with(std::string(20, 'T'), {14}, 'N'), std::string(20, 'N'), "");
  EXPECT_FALSE(USTAW_CZAS());
  choose(SPECJALNE, K_SPECJALNE, 7);
  EXPECT_TRUE(saw("NIE MASZ PRAWA !!!"));
  EXPECT_EQ(screen_->keys.tones().size(), 2u);
}

}  // namespace
}  // namespace velt::menus::testing
