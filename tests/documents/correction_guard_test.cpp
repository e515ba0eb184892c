// The guards on calling up a posted document for correction: the e-invoice
// already generated, the fiscal receipt, the blocked warehouse document, the
// rights and the correction password, each answer in the incident log.
#include "core/operator.h"
#include "documents/dokumenty.h"
#include "documents_fixture.h"
#include "rights/approval.h"
#include "settings/parameter_file.h"

namespace velt::documents::testing {
namespace {

// Turns text into key codes followed by Enter, so "POPR" becomes P, O, P, R, ENTER.
std::vector<int> wpisz(const std::string& s) {
  std::vector<int> k(s.begin(), s.end());
  k.push_back(ENTER);
  return k;
}

class GuardTest : public DocsTest {
 protected:
  // Besides the base types, adds a receipt type SD and a warehouse type RW with UZGODNIC "N". It
  // stores the emergency password AWARIA while M_NR is "0" and sets the correction password POPR,
  // then fixes the document at number 5 with KLUCZ 2.
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\slow", {{"RD", "SD "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "B"}});
    append("24\\06\\slow",
           {{"RD", "RW "}, {"R_P", "R"}, {"S_Z", "D"}, {"KTO", "O"}, {"UZGODNIC", "N"}});
    open();
    rights::M_NR = "0";
    ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kAwaria, "AWARIA"));
    ASSERT_TRUE(set_correction_password("POPR"));
    JEST_DF_300 = true;
    KLUCZ = 2;
    M_NRD = "       5";
    M_SPZ = "P";
  }
  void TearDown() override {
    JEST_DF_300 = false;
    DocsTest::TearDown();
  }
  // The incident log of June 2024, the month of the base fixture's fixed today.
  std::string log() const { return dir_.read("log/2024_06.txt"); }
};

// Each case sets the operator, four rights, the type and the date, and queues its key batches. It
// then calls STRAZ_POPRAWY with the e-invoice flag and the till's mark and checks the result, the
// message and the text the case added to the log.
TEST_F(GuardTest, EachGuardInItsOrder) {
  struct Case {
    const char* what;
    std::string rd, oper, ksef, mark, prawa;  // prawa: rights 1, 7, 13, 14
    int days_back;
    std::vector<std::vector<int>> keys;
    bool ok;
    std::string message, logged;
  };
  const std::vector<Case> cases = {
      {"sent e-invoice, not the administrator", "FV ", "1", "T", " ", "TTTT", 0, {}, false,
       "DOWOD wyslany do KSeF", ""},
      {"sent e-invoice, administrator", "FV ", "0", "T", " ", "TTTT", 0,
       {wpisz("AWARIA"), wpisz("POPR")}, true, "DOWOD wyslany do KSeF",
       "haslo awaryjne: poprawa dowodu wyslanego do KSeF"},
      {"receipt marked by the till", "SD ", "1", " ", "\x04", "TTTT", 0, {}, false,
       "nie pozwole, bo narobisz jaj", ""},
      {"receipt: No", "SD ", "1", " ", " ", "TTTT", 0, {{'N'}}, false, "Masz racje", ""},
      {"receipt: wrong password", "SD ", "1", " ", " ", "TTTT", 0, {{'T'}, wpisz("ZLE")}, false,
       "NIE POZWOLE NA KANTY", "odmowa hasla poprawy, poprawa dowodu fiskalnego"},
      // The password given for the receipt is not asked again.
      {"receipt marked, administrator", "SD ", "0", " ", "\x04", "TTTT", 0,
       {{'T'}, wpisz("POPR")}, true, "", "haslo poprawy, poprawa dowodu fiskalnego"},
      {"blocked warehouse document, right 1", "RW ", "1", " ", " ", "TTTT", 0,
       {{'T'}, wpisz("POPR")}, true, "", "poprawia zablokowany dowod magazynowy RW        5"},
      {"blocked warehouse document, no right 1", "RW ", "1", " ", " ", "NTTT", 0,
       {{'T'}, wpisz("AWARIA"), wpisz("POPR")}, true, "", "haslo awaryjne: poprawia zablokowany"},
      {"no rights 13 and 14", "FV ", "1", " ", " ", "TTNN", 0, {}, false, "NIE MASZ PRAWA !! !",
       ""},
      {"right 14", "FV ", "1", " ", " ", "NTNT", 3, {wpisz("POPR")}, true,
       "TO NIE JEST DOWOD Z DZISIEJSZA DATA", "haslo poprawy, poprawa dowodu FV        5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec_->messages().clear();
    rights::M_NR = c.oper;
    // The four characters of prawa go to M_PRAWA indexes 0, 6, 12 and 13, which are rights 1, 7,
    // 13 and 14. For example "NTNT" denies right 1, grants 7, denies 13 and grants 14.
    for (int i = 0; i < 4; ++i) rights::M_PRAWA[std::vector<int>{0, 6, 12, 13}[i]] = c.prawa[i];
    M_RD = c.rd;
    // Three days back, as in the "right 14" case, gives the "not today's date" message.
    M_DATA = Date::today() - c.days_back;
    // The log is read before the call so that only text written during this case is searched.
    const std::string przed = log();
    steps(c.keys);
    EXPECT_EQ(STRAZ_POPRAWY({c.ksef, c.mark}), c.ok);
    if (!c.message.empty()) {
      EXPECT_TRUE(saw(c.message)) << ::testing::PrintToString(rec_->messages());
    }
    if (!c.logged.empty()) {
      EXPECT_NE(log().substr(przed.size()).find(c.logged), std::string::npos) << log();
    }
    // Keys a refused case never read are dropped so that the next case does not consume them.
    console::con().clear_keys();
  }
}

// Under "POPRAWA.TXT" rights 13 and 7 without right 1 reach only the
// documents of the last days; a Monday reaches back to Saturday.
TEST(CorrectionWindow, FromYesterdayToTwoDaysAhead) {
  // 2024-06-12 is a Wednesday and 2024-06-10 a Monday.
  const Date wed = Date::from_ymd(2024, 6, 12), mon = Date::from_ymd(2024, 6, 10);
  struct Case {
    Date dzis;
    int offset;
    bool want;
  };
  // From Wednesday, yesterday and two days ahead pass, while two days back and three ahead fail.
  // From Monday, two days back (Saturday) passes and three (Friday) fails.
  for (const Case& c : std::vector<Case>{{wed, -1, true},
                                         {wed, -2, false},
                                         {wed, 2, true},
                                         {wed, 3, false},
                                         {mon, -2, true},
                                         {mon, -3, false}})
    EXPECT_EQ(DATA_DO_POPRAWY(c.dzis + c.offset, c.dzis), c.want) << c.dzis.to_text() << c.offset;
}

}  // namespace
}  // namespace velt::documents::testing
