// Header rules: a sale correction printed on its own form takes its usual
// reason from the type; a document called up while another workstation
// holds its header is waited for and named; the card's payment is taken on
// the header's first entry only.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "registers/contractors.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

namespace reg = velt::registers;

class HeaderRulesTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\slow", {{"RD", "FVK"}, {"R_P", "K"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                            {"CUV", "U"}, {"OPIS", "KOREKTA FORMAT #ZWROT TOWARU"}});
    append("24\\06\\zo", {{"ODB", "FAKTOR01"}, {"NODB", "FIRMA FAKTORING"}, {"SPZ", "F"},
                          {"TEZ", "30"}, {"REGON", "7740001454"}});
    append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "       8"}, {"R_P", "R"}, {"S_Z", "S"},
                             {"MAG", "1"}, {"ODB", "ODB1"}, {"DATA", "20240610"}, {"SPZ", "G"}});
    append("24\\06\\dow", {{"RD", "FV "}, {"NRD", "       8"}, {"LP", "  1"}, {"MAG", "1"},
                           {"INDEKS", "A1"}, {"ILOSC", "1"}, {"CENA", "10"}});
    open();
  }
};

TEST_F(HeaderRulesTest, CorrectionOnItsOwnFormTakesTheTypesReason) {
  struct Case {
    bool form_file;
    std::string typed, reason;
  };
  const std::vector<Case> cases = {
      {false, "", ""},
      {true, "", "ZWROT TOWARU"},
      {true, "RABAT POTEM", "RABAT POTEM"},  // a reason typed stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form_file);
    if (c.form_file) {
      ASSERT_TRUE(sys::write_file_atomic(sys::resolve("FORMAT.FVK"), "").ok());
    }
    KLUCZ = 0;
    DRUK_F = false;
    M_RD = "FVK";
    TYP_ODSWIEZ();
    M_ODBIORC1 = PADR(c.typed, 50);
    ASSERT_TRUE(SPR_RD());
    EXPECT_EQ(TRIM(M_ODBIORC1), c.reason);
  }
}

TEST_F(HeaderRulesTest, DocumentHeldElsewhereIsWaitedForThenNamed) {
  auto inna = xbase::WorkArea::open(sys::resolve("24\\06\\dowod.dbf").string(), "dowod2", {});
  ASSERT_TRUE(inna.ok());
  ASSERT_TRUE((*inna)->go_to(1).ok());
  const Result<bool> held = (*inna)->try_lock_record();
  ASSERT_TRUE(held.ok() && *held);
  KLUCZ = 1;
  M_RD = "FV ";
  TYP_ODSWIEZ();
  M_NRD = "       8";
  const auto before = screen_->fake_clock().now();
  EXPECT_FALSE(SPR_NRD());
  EXPECT_GE(screen_->fake_clock().now() - before, std::chrono::seconds(10));
  EXPECT_TRUE(saw("Dowod FV-8 zajety (inna stacja)"));
  ASSERT_TRUE((*inna)->unlock().ok());
  EXPECT_TRUE(SPR_NRD());
  EXPECT_EQ(M_ODB, "ODB1    ");
}

// A factoring customer's card gives the header its payment and term when
// the header is first entered; re-edited from the lines, the header keeps
// what the operator set.
TEST_F(HeaderRulesTest, CardPaymentTakenOnFirstEntryOnly) {
  for (const int e_par : {0, 1}) {
    SCOPED_TRACE(e_par);
    rec_->messages().clear();
    KLUCZ = 0;
    E_PAR = e_par;
    M_RD = "FV ";
    TYP_ODSWIEZ();
    M_SPZ = "G";
    M_TEZ = 0;
    reg::ZO_ZER();
    M_ODB = "FAKTOR01";
    steps({{PGDN}});  // the partner panel as it is
    ASSERT_TRUE(SPR_ODB());
    EXPECT_EQ(M_SPZ, e_par == 0 ? "F" : "G");
    EXPECT_EQ(M_TEZ, e_par == 0 ? 30 : 0);
    EXPECT_EQ(saw("Zmieniam termin zaplaty F30"), e_par == 0);
  }
  E_PAR = 0;
}

}  // namespace
}  // namespace velt::documents::testing
