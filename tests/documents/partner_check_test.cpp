// The partner check before the lines: a customer with an invoice overdue
// past the grace days (on any of his cards of the same tax number) blocks
// a new sale unless rights, cash payment or the supervisor's password let
// it go; a card marked "*" blocks sales on credit.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "rights/approval.h"

namespace velt::documents::testing {
namespace {

class PartnerCheckTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    // Two cards of one tax number; the overdue invoice is on the second.
    append("24\\06\\zo",
           {{"ODB", "K1"}, {"NODB", "KLIENT"}, {"REGON", "1111111111"}, {"OBWN", "100"}});
    append("24\\06\\zo", {{"ODB", "K2"}, {"NODB", "KLIENT ODDZIAL"}, {"REGON", "1111111111"}});
    append("24\\06\\zo", {{"ODB", "BLOK"}, {"NODB", "ZABLOKOWANY"}, {"SPZ", "*"}});
    append("24\\06\\fa_n", {{"ODB", "K2"},
                            {"KTO", "O"},
                            {"RD", "FV "},
                            {"NRD", "       3"},
                            {"MAG", "1"},
                            {"OBWN", "50"},
                            {"SPZ", "P"},
                            {"DATA", "20240501"},
                            {"TERMIN", "20240520"}});
    J_KARENCJA = 10;
    J_BLOKOWAC = "T";
    open();
    KLUCZ = 0;
    M_RD = "FV ";
    M_DATA = Date::from_ymd(2024, 6, 10);
  }
  void TearDown() override {
    J_KARENCJA = 0;
    J_BLOKOWAC = "N";
    DocsTest::TearDown();
  }
};

TEST_F(PartnerCheckTest, OverdueInvoiceOfTheSameTaxNumber) {
  struct Case {
    const char* what;
    double karencja;
    std::string spz;
    bool right1;
    bool pass;
    const char* message;  // "" none
  };
  // Due 20.05 + grace: 10 days ends 30.05 (overdue on 10.06), 30 days 19.06.
  const std::vector<Case> cases = {
      {"overdue, no rights", 10, "P", false, false, "Klient nie placi w terminie(1)"},
      {"within a longer grace", 30, "P", false, true, ""},
      {"cash passes", 10, "G", false, true, "1. Prawa puszczaja"},
      {"right 1 passes", 10, "P", true, true, "1. Prawa puszczaja"},
  };
  for (const Case& c : cases) {
    rec_->messages().clear();
    ZGODA_SZEFA_ZER();
    J_KARENCJA = c.karencja;
    M_ODB = "K1      ";
    M_SPZ = c.spz;
    rights::M_PRAWA[0] = c.right1 ? 'T' : 'N';
    rights::M_PRAWA[14] = 'N';
    // The supervisor's password is asked when nothing else lets it go: Esc.
    steps({{ESC}, {ESC}});
    EXPECT_EQ(INFO_D_W(), c.pass) << c.what;
    if (*c.message) {
      EXPECT_TRUE(saw(c.message)) << c.what;
    } else {
      EXPECT_FALSE(saw("nie placi")) << c.what;
    }
  }
}

// The approval is remembered for its own document only, not for the rest
// of the cycle: the next document may be for another partner, whose own
// arrears the supervisor has not seen.
TEST_F(PartnerCheckTest, SupervisorApprovalHoldsForItsDocumentOnly) {
  rights::M_NR = "0";
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "SZEF"));
  rights::M_NR = "1";
  rights::M_PRAWA[0] = 'N';
  rights::M_PRAWA[14] = 'N';
  M_ODB = "K1      ";
  M_SPZ = "P";
  ZGODA_SZEFA_ZER();
  steps({{'S', 'Z', 'E', 'F', ENTER}});
  EXPECT_TRUE(INFO_D_W());
  EXPECT_TRUE(saw("2. Haslo puszcza"));
  EXPECT_NE(dir_.read("log/2024_06.txt").find("zgoda przelozonego (zly platnik)"),
            std::string::npos);
  // Checked again within the same document: the approval given holds, and
  // the operator is told so without the password.
  rec_->messages().clear();
  steps({});
  EXPECT_TRUE(INFO_D_W());
  EXPECT_TRUE(saw("Zly platnik ale mozesz sprzedac"));
  EXPECT_FALSE(saw("2. Haslo puszcza"));
  // The cycle's next document: asked again, and refused with Esc.
  ZGODA_SZEFA_ZER();
  rec_->messages().clear();
  steps({{ESC}, {ESC}});
  EXPECT_FALSE(INFO_D_W());
  EXPECT_FALSE(saw("Zly platnik ale mozesz sprzedac"));
}

TEST_F(PartnerCheckTest, CardMarkedStarBlocksCreditSales) {
  M_ODB = "BLOK    ";
  for (const auto& [spz, right1, pass] : std::vector<std::tuple<std::string, bool, bool>>{
           {"P", false, false}, {"P", true, true}, {"G", false, true}}) {
    rec_->messages().clear();
    M_SPZ = spz;
    rights::M_PRAWA[0] = right1 ? 'T' : 'N';
    EXPECT_EQ(INFO_D_W(), pass) << spz << right1;
    EXPECT_EQ(saw("Blokada dla klienta !!!"), spz != "G") << spz << right1;
  }
}

}  // namespace
}  // namespace velt::documents::testing
