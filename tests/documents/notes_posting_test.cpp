// A document built from an issue note cancels exactly the notes whose lines
// it took: a note invoiced elsewhere after that refuses the posting whole.
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"

namespace velt::documents::testing {
namespace {

class NotesPostingTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    append("24\\06\\slow", {{"RD", "WZ "},
                            {"R_P", "R"},
                            {"S_Z", "D"},
                            {"KTO", "O"},
                            {"CUV", "C"},
                            {"NRD", "5"},
                            {"OPIS", "WYDANIE"}});
    append("24\\06\\slow", {{"RD", "RW "},
                            {"R_P", "R"},
                            {"S_Z", "D"},
                            {"KTO", "O"},
                            {"CUV", "C"},
                            {"OPIS", "ROZCHOD WEWNETRZNY"}});
    // The note WZ 5 of 3 pieces, already posted: 7 of 10 left.
    append("24\\06\\dowod", {{"RD", "WZ "},
                             {"NRD", PADL("5", 8)},
                             {"R_P", "R"},
                             {"S_Z", "D"},
                             {"KTO", "O"},
                             {"ODB", "ODB1"},
                             {"MAG", "1"},
                             {"DATA", "20240605"}});
    append("24\\06\\dow", {{"RD", "WZ "},
                           {"NRD", PADL("5", 8)},
                           {"LP", "  1"},
                           {"MAG", "1"},
                           {"INDEKS", "A1"},
                           {"R_P", "R"},
                           {"S_Z", "D"},
                           {"KTO", "O"},
                           {"ODB", "ODB1"},
                           {"ILOSC", "3"},
                           {"CENA", "10"},
                           {"PODATEK0", "23"},
                           {"DATA", "20240605"}});
    open();
    xbase::WorkArea* as = store::AREA(2);
    ASSERT_TRUE(as->go_top().ok());
    ASSERT_TRUE(*as->try_lock_record());
    ASSERT_TRUE(as->put_num("ILOSC", 7).ok());
    ASSERT_TRUE(as->unlock().ok());
  }
  // A new internal issue for ODB1 built from the remark "WZ 5".
  void z_noty() {
    DOW_ZER();
    KLUCZ = 0;
    M_RD = "RW ";
    M_NRD = "       1";
    M_ODB = "ODB1    ";
    M_MAG = "1";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_NB = "N";
    M_SPZ = "G";
    M_TEZ = 0;
    M_ODBIORCA = PADR("WZ 5", 150);
    ASSERT_TRUE(store::AREA(4)->zap().ok());
    ASSERT_TRUE(POLECENIA_UWAG());
    ASSERT_EQ(*store::AREA(4)->reccount(), 1u);
  }
  // Marks the note as invoiced by another workstation, straight in the
  // table (blanks: open again).
  void zafakturuj_note(const std::string& rd = "FV ", const std::string& nrd = PADL("9", 8)) {
    xbase::WorkArea* h = store::AREA(6);
    const Result<bool> jest = SZUKAJ_W(*h, 1, "WZ " + PADL("5", 8));
    ASSERT_TRUE(jest.ok() && *jest);
    ASSERT_TRUE(*h->try_lock_record());
    ASSERT_TRUE(h->put_str("R_RD", rd).ok());
    ASSERT_TRUE(h->put_str("R_NRD", nrd).ok());
    ASSERT_TRUE(h->unlock().ok());
  }
  bool jest(const std::string& klucz) {
    const Result<bool> r = SZUKAJ_W(*store::AREA(6), 1, klucz);
    EXPECT_TRUE(r.ok());
    return r.ok() && *r;
  }
  double numer_rw() {  // the type's last number
    xbase::WorkArea* slow = store::AREA(9);
    const Result<bool> r = SZUKAJ_W(*slow, 1, "RW ");
    EXPECT_TRUE(r.ok() && *r);
    return r.ok() && *r ? slow->num("NRD") : -1;
  }
  double stan() {
    xbase::WorkArea* as = store::AREA(2);
    EXPECT_TRUE(as->go_top().ok());
    return as->num("ILOSC");
  }
};

// The note is invoiced after the lines were taken from it (marked in the
// table, or cancelled by another invoice's posting): the posting is
// refused, naming the note and the invoice; the stock, the note and the
// lines stay as they were, and no document or number is used.
TEST_F(NotesPostingTest, NoteInvoicedAfterTheLinesWereTakenRefusesThePosting) {
  for (const bool skasowana : {false, true}) {
    SCOPED_TRACE(skasowana ? "cancelled by another invoice" : "marked invoiced");
    z_noty();
    const double przed = stan();
    if (skasowana) {
      ASSERT_TRUE(trade::KASUJ_WZ({"WZ ", PADL("5", 8), Date(), 0}, "FV ", PADL("9", 8)).ok);
    } else {
      zafakturuj_note();
    }
    const double numer = numer_rw();
    EXPECT_FALSE(WYJSCIE("T"));
    EXPECT_TRUE(saw("WZ 5 jest juz na FV 9"));
    EXPECT_DOUBLE_EQ(stan(), skasowana ? przed + 3 : przed);  // the cancelled note gave its 3 back
    EXPECT_EQ(jest("WZ " + PADL("5", 8)), !skasowana);
    EXPECT_FALSE(jest("RW " + PADL("1", 8)));
    EXPECT_DOUBLE_EQ(numer_rw(), numer);
    EXPECT_EQ(*store::AREA(4)->reccount(), 1u);  // the lines are kept
    if (!skasowana) zafakturuj_note("   ", std::string(8, ' '));
  }
}

// Without anyone else at the note, the same document cancels it and
// takes the goods out once.
TEST_F(NotesPostingTest, NoteTakenIsCancelledByThePosting) {
  z_noty();
  ASSERT_TRUE(WYJSCIE("T"));
  EXPECT_DOUBLE_EQ(stan(), 7);
  EXPECT_FALSE(jest("WZ " + PADL("5", 8)));
  EXPECT_TRUE(jest("RW " + PADL("1", 8)));
}

}  // namespace
}  // namespace velt::documents::testing
