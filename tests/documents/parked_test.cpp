// Parked documents: put aside from the lines, listed by the type "!!" and
// taken up with their lines, header and reservations.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "registers/contractors.h"
#include "store/workspace.h"
#include "trade/rezerwacje.h"

namespace velt::documents::testing {
namespace {

TEST_F(DocsTest, ParkedDocumentTakenUpAgain) {
  open();
  KLUCZ = 0;
  M_RD = "FV ";
  TYP_ODSWIEZ();
  M_NRD = "       8";
  M_ODB = "ODB1    ";
  M_SPZ = "P";
  M_TEZ = 14;
  M_MAG = "1";
  M_NB = "N";
  M_DATA = Date::from_ymd(2024, 6, 10);
  M_ODBIORCA = PADR("dostawa we wtorek", 150);
  ASSERT_TRUE(DOPISZ_LINIE("1", "A1", 2));
  EXPECT_EQ(trade::DOSTEPNE("1", "A1"), 8);

  ASSERT_TRUE(ODLOZ_DOWOD());
  // Parked: no lines on the workstation, the goods free again.
  EXPECT_EQ(*store::AREA(4)->reccount(), 0u);
  EXPECT_EQ(trade::DOSTEPNE("1", "A1"), 10);
  const std::vector<DowodOdlozony> lista = LISTA_ODLOZONYCH();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].rd, "FV ");
  EXPECT_EQ(lista[0].odb, "ODB1    ");
  EXPECT_EQ(lista[0].wartosc, 24.6);  // the total with VAT

  // Another day: the sale takes today's date, its lines and goods return.
  DOW_ZER();
  M_ODB = std::string(8, ' ');
  M_RD = "PZ ";
  Date::set_today(Date::from_ymd(2024, 6, 12));
  ASSERT_TRUE(PODEJMIJ_DOWOD(lista[0]));
  EXPECT_EQ(M_RD, "FV ");
  EXPECT_EQ(M_ODB, "ODB1    ");
  EXPECT_EQ(M_SPZ, "P");
  EXPECT_EQ(ALLTRIM(M_ODBIORCA), "dostawa we wtorek");
  EXPECT_EQ(ALLTRIM(registers::M_NODB), "FIRMA ODBIORCA");
  EXPECT_EQ(M_DATA.to_text(), "12.06.2024");
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_TRUE(dd->go_top().ok());
  ASSERT_FALSE(dd->eof());
  EXPECT_EQ(dd->num("ILOSC"), 2);
  EXPECT_EQ(Date::from_dbf(dd->date("DATA")).to_text(), "12.06.2024");
  EXPECT_EQ(trade::DOSTEPNE("1", "A1"), 8);
  EXPECT_TRUE(LISTA_ODLOZONYCH().empty());
}

// A parked pro forma taken up by "!!" is worked on in correction mode: its
// number fixed, its lines shown as parked; it may be parked again.
TEST_F(DocsTest, ParkedProFormaOpensAsItsOwnCorrection) {
  append("24\\06\\slow", {{"RD", "PF "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"},
                          {"NB", "N"}, {"CUV", "U"}, {"NRD", "4"}, {"OPIS", "FAKTURA PROFORMA"}});
  open();
  KLUCZ = 0;
  M_RD = "PF ";
  TYP_ODSWIEZ();
  M_NRD = "       5";
  M_ODB = "ODB1    ";
  M_SPZ = "P";
  M_TEZ = 14;
  M_MAG = "1";
  M_NB = "N";
  M_DATA = Date::from_ymd(2024, 6, 10);
  ASSERT_TRUE(DOPISZ_LINIE("1", "A1", 2));
  ASSERT_TRUE(ODLOZ_DOWOD());

  std::vector<std::vector<std::string>> ekrany;
  const std::vector<std::vector<int>> klawisze = {
      {'!', '!', ' ', ENTER}, {ENTER}, {PGDN}, {console::key_alt('o')}};
  screen_->on_idle([&] {
    std::vector<std::string> e;
    for (int r = 0; r < 25; ++r) e.push_back(row(r));
    ekrany.push_back(e);
    if (ekrany.size() > klawisze.size() + 4) return false;
    if (ekrany.size() <= klawisze.size()) {
      for (int k : klawisze[ekrany.size() - 1]) screen_->type(k);
    } else {
      screen_->type(ESC);
    }
    return true;
  });
  ASSERT_NO_THROW(DBU_DOW(0));
  // The lines of the pro forma under the correction title, number kept.
  bool w_liniach = false;
  for (const auto& e : ekrany) {
    if (e[24].find("F5-DRUK") == std::string::npos) continue;
    w_liniach = true;
    EXPECT_NE(e[0].find("P O P R A W A"), std::string::npos) << e[0];
    EXPECT_NE(e[2].find("Rd: PF"), std::string::npos) << e[2];
    EXPECT_NE(e[2].find("Nr:       5"), std::string::npos) << e[2];
    EXPECT_NE(e[10].find("TOWAR A"), std::string::npos) << e[10];
    break;
  }
  EXPECT_TRUE(w_liniach);
  if (!w_liniach)
    for (const auto& e : ekrany) ADD_FAILURE() << e[0] << "\n" << e[2] << "\n" << e[24] << "\n"
                                               << ::testing::PrintToString(rec_->messages());
  // Alt-O put it back among the parked documents.
  const std::vector<DowodOdlozony> lista = LISTA_ODLOZONYCH();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].nrd, "       5");
  EXPECT_EQ(KLUCZ, 0);  // the cycle's mode again
}

// Without "KELNER.TXT" the documents are the workstation's; with it each
// operator has his own.
TEST_F(DocsTest, ParkingDirectoryPerWorkstationOrWaiter) {
  EXPECT_EQ(KATALOG_ODLOZONYCH(), "rob\\odl01");
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("KELNER.TXT"), "").ok());
  EXPECT_EQ(KATALOG_ODLOZONYCH(), "rob0\\1");
}

}  // namespace
}  // namespace velt::documents::testing
