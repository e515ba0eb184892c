// The partner code of a header: a missing code is offered for the register
// once per typed code; a card another workstation holds is waited for and
// then named; an abandoned document notes only the cards it created.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "registers/contractors.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

namespace reg = velt::registers;

class HeaderPartnerTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\zo", {{"ODB", "KLIENT01"}, {"NODB", "KLIENT STALY"}, {"REGON", "7740001454"}});
    open();
    KLUCZ = 0;
    M_RD = "FP ";  // a sale invoice that needs no tax number
    TYP_ODSWIEZ();
    reg::ZO_ZER();
  }
  bool card_exists(const std::string& kod) {
    xbase::WorkArea* zo = store::AREA(3);
    const Result<bool> r = SZUKAJ_W(*zo, 1, PADR(kod, 8));
    return r.ok() && *r;
  }
};

TEST_F(HeaderPartnerTest, MissingCodeIsAskedAboutOncePerTypedCode) {
  struct Step {
    const char* typed;
    std::vector<std::vector<int>> keys;
    bool accepted, asked;
    const char* code_after;
  };
  const std::vector<Step> steps_in_order = {
      {"NIEMA123", {{'N'}}, false, true, ""},          // No: the code goes
      {"NIEMA123", {}, true, false, "NIEMA123"},       // typed again: taken as it stands
      {"NIEMA123", {}, true, false, "NIEMA123"},       // the field passed again
      {"NIEMA999", {{'N'}}, false, true, ""},          // another code asks again
  };
  for (const Step& s : steps_in_order) {
    SCOPED_TRACE(s.typed);
    rec_->messages().clear();
    M_ODB = PADR(s.typed, 8);
    steps(s.keys);
    EXPECT_EQ(SPR_ODB(), s.accepted);
    EXPECT_EQ(saw("BRAK KONTRAHENTA O PODANYM KODZIE"), s.asked);
    EXPECT_EQ(saw("CZY WPISAC GO DO KATALOGU ?"), s.asked);
    EXPECT_EQ(ALLTRIM(M_ODB), s.code_after);
  }
  EXPECT_FALSE(card_exists("NIEMA123"));
  // A new header asks again about the same code.
  rec_->messages().clear();
  ASKED_PARTNER_CODE.clear();
  M_ODB = "NIEMA123";
  steps({{'N'}});
  EXPECT_FALSE(SPR_ODB());
  EXPECT_TRUE(saw("CZY WPISAC GO DO KATALOGU ?"));
}

// The card is read once no other workstation holds it: held past the ten
// seconds, the code stays in the field and the operator is told who holds
// the card; released, the same Enter takes it.
TEST_F(HeaderPartnerTest, CardHeldElsewhereIsWaitedForThenNamed) {
  auto inna = xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "zo2", {});
  ASSERT_TRUE(inna.ok());
  ASSERT_TRUE((*inna)->go_to(2).ok());
  ASSERT_EQ(TRIM((*inna)->str("ODB")), "KLIENT01");
  const Result<bool> held = (*inna)->try_lock_record();
  ASSERT_TRUE(held.ok() && *held);
  M_ODB = "KLIENT01";
  const auto before = screen_->fake_clock().now();
  steps({});
  EXPECT_FALSE(SPR_ODB());
  EXPECT_GE(screen_->fake_clock().now() - before, std::chrono::seconds(10));
  EXPECT_TRUE(saw("Karta KLIENT01 zajeta (inna stacja)"))
      << ::testing::PrintToString(rec_->messages());
  EXPECT_FALSE(saw("BRAK KONTRAHENTA"));
  EXPECT_EQ(M_ODB, "KLIENT01");

  ASSERT_TRUE((*inna)->unlock().ok());
  rec_->messages().clear();
  steps({{PGDN}});  // the partner panel, left as it is
  EXPECT_TRUE(SPR_ODB());
  EXPECT_EQ(ALLTRIM(reg::M_NODB), "KLIENT STALY");
  EXPECT_FALSE(saw("zajeta"));
}

// A placeholder partner typed as the code is taken without its card's data
// and without the partner panel (no key is waited for).
TEST_F(HeaderPartnerTest, PlaceholderCodeOpensNoPanel) {
  store::ZAMKNIJ_WSZYSTKO();
  append("24\\06\\zo", {{"ODB", "DETAL"}, {"NODB", "DETAL"}});
  open();
  M_ODB = "DETAL   ";
  steps({});
  EXPECT_TRUE(SPR_ODB());
  EXPECT_EQ(M_ODB, "DETAL   ");
  EXPECT_EQ(ALLTRIM(reg::M_NODB), "");
}

// A card the abandoned document created gets its incident-log line; an
// existing card the same document only updated gets none.
TEST_F(HeaderPartnerTest, AbandonedDocumentNotesOnlyTheCardItCreated) {
  NOWE_KARTY_DOKUMENTU.clear();
  // A new code: Yes to the register, the panel given a name.
  M_ODB = "NOWY0001";
  std::vector<int> nazwa(std::begin("NOWA FIRMA"), std::end("NOWA FIRMA") - 1);
  nazwa.push_back(PGDN);
  steps({{'T'}, nazwa});
  ASSERT_TRUE(SPR_ODB());
  EXPECT_TRUE(card_exists("NOWY0001"));
  // An existing card through its panel: written again, not created.
  reg::ZO_ZER();
  M_ODB = "KLIENT01";
  steps({{PGDN}});
  ASSERT_TRUE(SPR_ODB());
  EXPECT_EQ(NOWE_KARTY_DOKUMENTU, std::vector<std::string>{"NOWY0001"});

  // The document, still without lines, is left with Esc: abandoned.
  M_NRD = "       8";
  steps({});
  EXPECT_TRUE(WYJSCIE({}, true));
  const std::string log = dir_.read("log/2024_06.txt");
  EXPECT_NE(log.find("NOWY0001: karta kontrahenta z porzuconego dowodu"), std::string::npos) << log;
  EXPECT_EQ(log.find("KLIENT01: karta kontrahenta"), std::string::npos) << log;
}

}  // namespace
}  // namespace velt::documents::testing
