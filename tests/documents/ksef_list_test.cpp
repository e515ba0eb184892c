// E-invoices from the month's list: F10 makes the current document's file
// (one already made only after the emergency approval, logged), Alt-F10
// every pending one of a reported type, each marked in the list.
#include "documents/dokumenty.h"
#include "documents_fixture.h"
#include "rights/approval.h"
#include "store/locking.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

class KsefListTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    // "FR" is reported, "FV" is not.
    append("24\\06\\slow", {{"RD", "FR "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"},
                            {"NB", "N"}, {"KSEF_TN", "T"}});
    for (const auto& [rd, nrd, tn] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"FR ", "       1", "T"}, {"FR ", "       2", " "}, {"FR ", "       3", " "},
             {"FV ", "       4", " "}}) {
      append("24\\06\\dowod", {{"RD", rd}, {"NRD", nrd}, {"R_P", "R"}, {"S_Z", "S"},
                               {"MAG", "1"}, {"ODB", "ODB1"}, {"DATA", "20240610"},
                               {"KSEF_TN", tn}});
    }
    open();
    rights::M_NR = "0";
    ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kAwaria, "AWARIA"));
    rights::M_NR = "1";
    // The writer's part as the list sees it: the header gets its mark.
    KSEF_GENERUJ = [this](const DokumentKsef& d, bool podglad) {
      zrobione_.push_back(ALLTRIM(d.rd) + ALLTRIM(d.nrd) + (podglad ? "p" : ""));
      xbase::WorkArea* h = store::AREA(6);
      if (!store::SELECT(6) || !h->set_order(1).ok() || !h->seek(d.rd + d.nrd).ok() || !h->found())
        return false;
      if (!store::REC_LOCK(1)) return false;
      const bool ok = h->put_str("KSEF_TN", "T").ok();
      return h->unlock().ok() && ok;
    };
  }
  void TearDown() override {
    KSEF_GENERUJ = nullptr;
    DocsTest::TearDown();
  }
  std::vector<std::string> zrobione_;
};

TEST_F(KsefListTest, F10AgainOnlyAfterTheEmergencyApproval) {
  std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 4u);
  ASSERT_EQ(w[0].ksef_tn, "T");
  // Already made: the message, a wrong password, nothing generated.
  steps({{'Z', 'L', 'E', ENTER}, {'Z', 'L', 'E', ENTER}});
  EXPECT_FALSE(KSEF_WIERSZ(w[0]));
  EXPECT_TRUE(saw("DOWOD wyslany do KSeF"));
  EXPECT_TRUE(zrobione_.empty());
  steps({{'A', 'W', 'A', 'R', 'I', 'A', ENTER}});
  EXPECT_TRUE(KSEF_WIERSZ(w[0]));
  EXPECT_EQ(zrobione_, std::vector<std::string>{"FR1p"});
  const std::string log = dir_.read("log/2024_06.txt");
  EXPECT_NE(log.find("odmowa hasla awaryjnego: ponowny plik KSeF FR        1"), std::string::npos)
      << log;
  EXPECT_NE(log.find("haslo awaryjne: ponowny plik KSeF FR        1"), std::string::npos) << log;
  // A new one needs nothing and shows its mark.
  rec_->messages().clear();
  EXPECT_TRUE(KSEF_WIERSZ(w[1]));
  EXPECT_FALSE(saw("DOWOD wyslany do KSeF"));
  EXPECT_EQ(w[1].ksef_tn, "T");
}

TEST_F(KsefListTest, AltF10MakesEveryPendingOneAndMarksIt) {
  std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(KSEF_WSZYSTKIE(), 2);
  EXPECT_EQ(zrobione_, (std::vector<std::string>{"FR2", "FR3"}));
  w = WIERSZE_LISTY();
  const std::vector<bool> want = {false, true, true, false};
  for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].zaznaczony, want[i]) << i;
  // Read again, nothing is pending.
  w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  EXPECT_EQ(KSEF_WSZYSTKIE(), 0);
  EXPECT_EQ(zrobione_.size(), 2u);
}

TEST_F(KsefListTest, WithoutTheWriterNothingChanges) {
  KSEF_GENERUJ = nullptr;
  std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  EXPECT_EQ(KSEF_WSZYSTKIE(), 0);
  EXPECT_FALSE(KSEF_WIERSZ(w[1]));
  EXPECT_TRUE(saw("Pliki KSeF nie sa jeszcze generowane"));
  EXPECT_EQ(w[1].ksef_tn, " ");
}

}  // namespace
}  // namespace velt::documents::testing
