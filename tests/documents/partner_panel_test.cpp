// The partner panel of a header and what the header takes from the card
// afterwards: the panel's fields, the remarks and delivery note written
// straight into the card (kept when another workstation holds it), the
// "SK" prefix of a dashed number, the farmer's remark, the discounts and
// direction shown in the header.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "registers/contractors.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

namespace reg = velt::registers;

class PanelTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\zo", {{"ODB", "SK1"},
                          {"NODB", "FIRMA SK"},
                          {"NIP_KRAJ", "SK"},
                          {"REGON", "2020-123-456"},
                          {"RABAT", "5"},
                          {"KIER", "PN"},
                          {"NOTES", "STARA UWAGA"}});
    append("24\\06\\zo", {{"ODB", "SK2"}, {"NODB", "FIRMA SK2"}, {"NIP_KRAJ", "SK"},
                          {"REGON", "2020123456"}});
    append("24\\06\\slow", {{"RD", "FR "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                            {"CUV", "U"}, {"OPIS", "FAKTURA KIER"}});
    append("24\\06\\slow", {{"RD", "VR "}, {"R_P", "P"}, {"S_Z", "Z"}, {"KTO", "O"}, {"NB", "N"},
                            {"CUV", "C"}, {"OPIS", "ZAKUP ROLNIK"}});
    open();
  }
  std::string karta(const std::string& odb, const char* pole) {
    xbase::WorkArea* zo = store::AREA(3);
    EXPECT_TRUE(SZUKAJ_W(*zo, 1, PADR(odb, 8)).ok() && zo->found()) << odb;
    return TRIM(zo->str(pole));
  }
  void naglowek(const char* rd, const char* odb) {
    KLUCZ = 0;
    M_RD = rd;
    TYP_ODSWIEZ();
    M_ODB = PADR(odb, 8);
    ASSERT_TRUE(SZUKAJ_KONTRAHENTA(M_ODB));
    reg::ZO_READ();
  }
};

// The panel shows its fields; the remarks and delivery note typed go into
// the card at once, unless the card is locked elsewhere.
TEST_F(PanelTest, RemarksAndDeliveryNoteGoStraightIntoTheCard) {
  naglowek("FV ", "SK1");
  std::vector<std::string> ekran;
  reg::M_NOTES = "NOWA UWAGA";
  reg::M_MIEJSCE = "DOSTAWA RANO";
  screen_->on_idle([&] {
    if (!ekran.empty()) return false;
    for (int r = 0; r < 25; ++r) ekran.push_back(row(r));
    screen_->type(PGDN);
    return true;
  });
  DOP_ODB = false;
  ASSERT_TRUE(NOWY_ODB());
  ASSERT_EQ(ekran.size(), 25u);
  EXPECT_NE(ekran[5].find("Nazwa kontrahenta           : FIRMA SK"), std::string::npos);
  EXPECT_NE(ekran[8].find("Kod opiekuna:"), std::string::npos) << ekran[8];
  EXPECT_NE(ekran[9].find("Rabat:"), std::string::npos) << ekran[9];
  EXPECT_NE(ekran[10].find("Kier.: PN"), std::string::npos) << ekran[10];
  EXPECT_NE(ekran[11].find("Uwagi: NOWA UWAGA"), std::string::npos) << ekran[11];
  EXPECT_NE(ekran[11].find("DOST. DOSTAWA RANO"), std::string::npos) << ekran[11];
  EXPECT_NE(ekran[12].find("Bank i nr r-ku  :"), std::string::npos) << ekran[12];
  EXPECT_EQ(karta("SK1", "NOTES"), "NOWA UWAGA");
  EXPECT_EQ(karta("SK1", "MIEJSCE"), "DOSTAWA RANO");

  // Another workstation holds the card: it keeps what it had, and the
  // operator is told.
  auto inna = xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "zo2", {});
  ASSERT_TRUE(inna.ok());
  ASSERT_TRUE((*inna)->go_to(2).ok());  // SK1, after the fixture's ODB1
  ASSERT_EQ(TRIM((*inna)->str("ODB")), "SK1");
  const Result<bool> zablokowana = (*inna)->try_lock_record();
  ASSERT_TRUE(zablokowana.ok() && *zablokowana);
  naglowek("FV ", "SK1");
  reg::M_NOTES = "TRZECIA";
  steps({{PGDN}});
  ASSERT_TRUE(NOWY_ODB());
  EXPECT_TRUE(saw("Karta SK1 zajeta - uwagi nie zapisane"));
  EXPECT_EQ(karta("SK1", "NOTES"), "NOWA UWAGA");
}

// After the form the card is read again: a "SK" prefix before a dashed
// number goes (on the card too); a farmer's remark is kept on his card.
TEST_F(PanelTest, CardReadAgainAfterTheHeader) {
  struct Case {
    const char* rd;
    const char* odb;
    std::string uwagi, prefiks, notes;
  };
  const std::vector<Case> cases = {
      {"FV ", "SK1", "", "", "STARA UWAGA"},
      {"FV ", "SK2", "", "SK", ""},
      {"VR ", "SK2", "ABC123456 STADO 7", "SK", "ABC123456 STADO 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rd) + c.odb);
    naglowek(c.rd, c.odb);
    M_ODBIORCA = PADR(c.uwagi, 150);
    ASSERT_TRUE(PO_KARCIE());
    EXPECT_EQ(ALLTRIM(reg::M_NIP_KRAJ), c.prefiks);
    EXPECT_EQ(karta(c.odb, "NIP_KRAJ"), c.prefiks);
    EXPECT_EQ(karta(c.odb, "NOTES"), c.notes);
  }
}

TEST_F(PanelTest, SaleHeaderShowsDiscountsAndDirection) {
  naglowek("FR ", "SK1");
  POKAZ_RABATY();
  EXPECT_EQ(row(5).substr(68, 12), "Rabat:  5.00");
  EXPECT_EQ(row(4).substr(71, 9), "Kier. PN ");
  naglowek("VR ", "SK1");
  say(5, 68, std::string(12, ' '));
  POKAZ_RABATY();  // not a sale: nothing shown
  EXPECT_EQ(row(5).substr(68, 12), std::string(12, ' '));
}

}  // namespace
}  // namespace velt::documents::testing
