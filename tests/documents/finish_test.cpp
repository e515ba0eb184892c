// Leaving and finishing a document: an abandoned document gives its
// reservations back and notes the partner cards it created; a printed
// sale invoice is left unposted only by an explicit, logged cancellation;
// the credit-limit approval is asked for every document and logged.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "registers/contractors.h"
#include "rights/approval.h"
#include "store/workspace.h"
#include "trade/rezerwacje.h"

namespace velt::documents::testing {
namespace {

class FinishTest : public DocsTest {
 protected:
  // A new sale of 3 pieces of A1, reserved as line entry reserves it.
  void sprzedaz(const std::string& spz = "P") {
    open();
    KLUCZ = 0;
    M_RD = "FV ";
    M_NRD = "       8";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_ODB = "ODB1    ";
    M_SPZ = spz;
    M_TEZ = spz == "G" ? 0 : 14;
    M_MAG = "1";
    M_NB = "N";
    xbase::WorkArea* dd = store::AREA(4);
    ASSERT_NE(dd, nullptr);
    ASSERT_TRUE(dd->try_append_blank().ok());
    for (const auto& [f, v] : std::vector<std::pair<std::string, std::string>>{{"LP", "  1"},
                                                                               {"MAG", "1"},
                                                                               {"INDEKS", "A1"},
                                                                               {"NAZWA", "TOWAR A"},
                                                                               {"RD", "FV "},
                                                                               {"R_P", "R"},
                                                                               {"S_Z", "S"},
                                                                               {"KTO", "O"},
                                                                               {"NB", "N"},
                                                                               {"PODATEK0", "23"}})
      ASSERT_TRUE(dd->put_str(f, v).ok()) << f;
    for (const auto& [f, v] : std::vector<std::pair<std::string, double>>{
             {"ILOSC", 3}, {"CENA", 10}, {"WARTOSC", 30}, {"PODATEK", 6.9}, {"BRUTTO", 36.9}})
      ASSERT_TRUE(dd->put_num(f, v).ok()) << f;
    const auto typ = trade::TYP_DOWODU("FV ");
    ASSERT_TRUE(typ.has_value());
    ASSERT_EQ(trade::REZ_RE(*typ, "1", "A1      ", 3), trade::Rezerwacja::kZrobiona);
  }
  double rezerwa0() {
    xbase::WorkArea* as = store::AREA(2);
    (void)as->set_order(1);
    EXPECT_TRUE(as->seek("1A1      ").ok() && as->found());
    return as->num("REZERWA0");
  }
  long linie_dd() {
    auto n = store::AREA(4)->reccount();
    return n.ok() ? static_cast<long>(*n) : -1;
  }
  std::string log() const { return dir_.read("log/2024_06.txt"); }
};

TEST_F(FinishTest, AbandonedDocumentReleasesAndNotesItsNewCards) {
  sprzedaz();
  EXPECT_DOUBLE_EQ(rezerwa0(), 3);
  NOWE_KARTY_DOKUMENTU = {"NOWY1   "};
  // Esc, then No to "finished?": the document is left unposted.
  steps({{'N'}});
  EXPECT_TRUE(WYJSCIE({}, true));
  EXPECT_DOUBLE_EQ(rezerwa0(), 0);
  EXPECT_EQ(linie_dd(), 0);
  EXPECT_NE(log().find("NOWY1: karta kontrahenta z porzuconego dowodu FV        8"),
            std::string::npos)
      << log();
  EXPECT_TRUE(NOWE_KARTY_DOKUMENTU.empty());
}

TEST_F(FinishTest, PrintedInvoiceLeftOnlyByExplicitCancellation) {
  sprzedaz();
  DRUK_F = true;
  // Esc, No to "finished?", No to the cancellation: back to the lines.
  steps({{'N'}, {'N'}});
  EXPECT_FALSE(WYJSCIE({}, true));
  EXPECT_EQ(linie_dd(), 1);
  EXPECT_DOUBLE_EQ(rezerwa0(), 3);
  EXPECT_EQ(log().find("wydrukowany dowod anulowany"), std::string::npos);
  // The same with Yes: cancelled and logged.
  steps({{'N'}, {'T'}});
  EXPECT_TRUE(WYJSCIE({}, true));
  EXPECT_EQ(linie_dd(), 0);
  EXPECT_DOUBLE_EQ(rezerwa0(), 0);
  EXPECT_NE(log().find("FV        8: wydrukowany dowod anulowany"), std::string::npos) << log();
}

TEST_F(FinishTest, CreditLimitApprovalIsAskedForEveryDocument) {
  append("24\\06\\zo", {{"ODB", "ODB2"}, {"NODB", "NA KREDYT"}, {"KREDYT", "10"}});
  sprzedaz();
  M_ODB = "ODB2    ";
  rights::M_NR = "0";
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "SZEF"));
  rights::M_NR = "1";
  rights::M_PRAWA[14] = 'N';  // no right 15
  const std::vector<int> haslo = {'S', 'Z', 'E', 'F', ENTER};
  for (int dokument = 0; dokument < 2; ++dokument) {
    ZGODA_SZEFA_ZER();  // a new document
    rec_->messages().clear();
    steps({haslo});
    EXPECT_TRUE(JEST_LIMIT(true)) << dokument;
    EXPECT_TRUE(saw("Przekroczony kredyt kupiecki")) << dokument;
    EXPECT_TRUE(saw("Wyjątkowo nie blokuję"_cp)) << dokument;
    // Within the same document the approval holds without asking.
    steps({});
    EXPECT_TRUE(JEST_LIMIT(true)) << dokument;
  }
  size_t zgody = 0;
  for (size_t p = log().find("zgoda przelozonego"); p != std::string::npos;
       p = log().find("zgoda przelozonego", p + 1))
    ++zgody;
  EXPECT_EQ(zgody, 2u) << log();
  // A wrong password refuses the document.
  ZGODA_SZEFA_ZER();
  steps({{'X', ENTER}, {'X', ENTER}});
  EXPECT_FALSE(JEST_LIMIT(true));
}

}  // namespace
}  // namespace velt::documents::testing
