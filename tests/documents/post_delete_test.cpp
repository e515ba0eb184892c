// A sale finished through the leaving dialogue and then deleted from the
// month's list leaves the stock card, the partner's turnover, the
// settlement register and the month's documents as they were.
#include "core/numbers.h"
#include "documents/dokumenty.h"
#include "documents_fixture.h"
#include "registers/contractors.h"
#include "rights/approval.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

// The visible records of a table, each as the named fields joined by "|".
std::vector<std::string> stan(const std::string& file, const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  // Opened read-only under its own alias. If the table cannot be opened, the result is the single
  // entry "<missing name>" rather than a failure, so comparing two snapshots still shows which
  // table was absent.
  auto a = xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "r", {.read_only = true});
  if (!a) return {"<missing " + file + ">"};
  // Records are read from the top in the area's current order until eof. The results of go_top and
  // skip are not checked.
  for ((void)(*a)->go_top(); !(*a)->eof(); (void)(*a)->skip(1)) {
    std::string r;
    // The table's structure is looked up so that each named field can be read by its type.
    const auto& st = (*a)->structure();
    for (const std::string& f : fields) {
      // Numbers as values: a field never written reads as 0.
      const bool liczba = st.field(st.index_of(f)).type == 'N';
      // Numeric fields go through STR with width 12 and 4 decimals, so a stock of 7 becomes "
      // 7.0000". Text fields are trimmed. Every value, including the last, is followed by "|".
      r += (liczba ? STR((*a)->num(f), 12, 4) : ALLTRIM((*a)->str(f))) + "|";
    }
    out.push_back(r);
  }
  return out;
}

// A snapshot of five tables, one string per record. The defaulted == compares the vectors member
// by member.
struct Obraz {
  std::vector<std::string> as, zo, fa, dowod, dow;
  friend bool operator==(const Obraz&, const Obraz&) = default;
};
// Takes the stock card's quantity, booking and price fields, the partner's turnover, the
// settlement register, the headers and the lines, all from the June 2024 folder.
Obraz obraz() {
  return {stan("24\\06\\as", {"MAG", "INDEKS", "ILOSC", "B_R_I", "B_P_I", "REZERWA0", "CENA0"}),
          stan("24\\06\\zo", {"ODB", "OBWN", "OBMA"}),
          stan("24\\06\\fa_n", {"ODB", "RD", "NRD", "OBWN", "OBMA"}),
          stan("24\\06\\dowod", {"RD", "NRD", "NETTO", "VAT"}),
          stan("24\\06\\dow", {"RD", "NRD", "LP", "INDEKS", "ILOSC"})};
}

// Checks that a sale entered, posted and then deleted with Ctrl-F8 leaves every compared table as
// it was before the sale.
TEST_F(DocsTest, PostedSaleDeletedFromTheListLeavesTablesAsBefore) {
  open();
  // Operator "0" with an emergency password set, so the Ctrl-F8 delete further on can be approved
  // with "AWARIA".
  rights::M_NR = "0";
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kAwaria, "AWARIA"));
  // Taken before any sale exists; the final state must match this snapshot, not the posted one.
  const Obraz przed = obraz();
  {
    store::ZAMKNIJ_WSZYSTKO();
    open();
  }
  // A sale of 3 x 10.00 net at 23 % on transfer to ODB1.
  KLUCZ = 0;
  M_RD = "FV ";
  M_NRD = "       8";
  M_DATA = Date::from_ymd(2024, 6, 10);
  M_ODB = "ODB1    ";
  M_SPZ = "P";
  M_TEZ = 14;
  M_MAG = "1";
  M_NB = "N";
  registers::M_NODB = "FIRMA ODBIORCA";
  // The line goes straight into the area the code calls dd, as if typed. The area must exist
  // before anything is appended to it.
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
  // 3 x 10.00 gives 30.00 net; 23 % of that is 6.90, so the gross is 36.90.
  for (const auto& [f, v] : std::vector<std::pair<std::string, double>>{
           {"ILOSC", 3}, {"CENA", 10}, {"WARTOSC", 30}, {"PODATEK", 6.9}, {"BRUTTO", 36.9}})
    ASSERT_TRUE(dd->put_num(f, v).ok()) << f;
  // Finishing with "T" posts the document; after it the tables must differ from the first
  // snapshot.
  ASSERT_TRUE(WYJSCIE("T"));
  const Obraz po = obraz();
  EXPECT_NE(po, przed);
  EXPECT_EQ(po.dowod.size(), 1u);
  // Expected stock card: warehouse 1, A1, quantity 7 after the 3 sold, B_R_I 3, B_P_I and REZERWA0
  // 0, CENA0 6.
  EXPECT_EQ(po.as[0], "1|A1|      7.0000|      3.0000|      0.0000|      0.0000|      6.0000|");

  // The day's list holds just this sale. Its netto value is 36.9, the 30 + 6.9 of the line.
  std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 1u);
  EXPECT_DOUBLE_EQ(w[0].netto, 36.9);
  // Ctrl-F8: the emergency secret, then the confirmation.
  const std::string tajne = "AWARIA";
  // The password is typed key by key as character codes, then Enter. steps feeds it as the first
  // idle step and 'T' as the second.
  std::vector<int> haslo(tajne.begin(), tajne.end());
  haslo.push_back(ENTER);
  steps({haslo, {'T'}});
  // Cleared so that a failure message shows only what the delete said.
  rec_->messages().clear();
  ASSERT_TRUE(KAS_RAP(w[0], console::key_ctrl_f(8))) << ::testing::PrintToString(rec_->messages());
  // All areas are closed before the final snapshot, which opens each table itself.
  store::ZAMKNIJ_WSZYSTKO();
  const Obraz koniec = obraz();
  // Each table is compared on its own, so a failure names the table that kept a trace of the sale.
  EXPECT_EQ(koniec.as, przed.as);
  EXPECT_EQ(koniec.zo, przed.zo);
  EXPECT_EQ(koniec.fa, przed.fa);
  EXPECT_EQ(koniec.dowod, przed.dowod);
  EXPECT_EQ(koniec.dow, przed.dow);
}

// A posted sale opened for correction and left with Esc and No is posted
// back unchanged: nothing of it is lost.
TEST_F(DocsTest, CorrectionLeftWithoutPostingPutsTheDocumentBack) {
  open();
  KLUCZ = 0;
  M_RD = "FV ";
  M_NRD = "       8";
  M_DATA = Date::from_ymd(2024, 6, 10);
  M_ODB = "ODB1    ";
  // Unlike the first test this sale has SPZ "G" and TEZ 0. It is posted the same way before the
  // correction.
  M_SPZ = "G";
  M_TEZ = 0;
  M_MAG = "1";
  M_NB = "N";
  registers::M_NODB = "FIRMA ODBIORCA";
  xbase::WorkArea* dd = store::AREA(4);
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
  ASSERT_TRUE(WYJSCIE("T"));
  store::ZAMKNIJ_WSZYSTKO();
  // The posted state is the reference here: leaving the correction without posting must bring
  // exactly this back.
  const Obraz po = obraz();
  open();
  // The correction password (the parameter's default); in the lines: Esc,
  // then No to "finished?".
  std::vector<std::string> ekran;
  // The counter drives the dialogue. Idle 1 types the correction password WELM and Enter; idle 2
  // captures the line screen and presses Esc; idle 3 answers No; after that the handler returns
  // false.
  screen_->on_idle([&, n = 0]() mutable {
    ++n;
    if (n == 1) {
      for (int k : std::vector<int>{'W', 'E', 'L', 'M', ENTER}) screen_->type(k);
      return true;
    }
    if (n == 2) {
      for (int r = 0; r < 25; ++r) ekran.push_back(row(r));
      screen_->type(ESC);
      return true;
    }
    if (n == 3) {
      screen_->type('N');
      return true;
    }
    return false;
  });
  // Opens FV 8 through DBU_DOW with 2 and the document's type and number. The handler above
  // answers every question it asks.
  DBU_DOW(2, "FV ", "       8");
  ASSERT_EQ(ekran.size(), 25u);
  EXPECT_NE(ekran[0].find("P O P R A W A"), std::string::npos);
  // Row 10 of the captured screen must show the sale's line, proving the document was loaded
  // before Esc.
  EXPECT_NE(ekran[10].find("TOWAR A"), std::string::npos) << ekran[10];
  store::ZAMKNIJ_WSZYSTKO();
  const Obraz koniec = obraz();
  EXPECT_EQ(koniec.as, po.as);
  EXPECT_EQ(koniec.zo, po.zo);
  EXPECT_EQ(koniec.fa, po.fa);
  EXPECT_EQ(koniec.dowod, po.dowod);
  EXPECT_EQ(koniec.dow, po.dow);
}

// A trade header without lines is said ("NIE ma dow") and still deleted.
TEST_F(DocsTest, HeaderWithoutLinesIsNamedAndDeleted) {
  // Only a header is appended, with no lines in dow.
  append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "       9"}, {"R_P", "R"}, {"S_Z", "S"},
                           {"KTO", "O"}, {"ODB", "ODB1"}, {"MAG", "1"}, {"DATA", "20240610"}});
  open();
  rights::M_NR = "0";
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kAwaria, "AWARIA"));
  std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 1u);
  // The password and then 'T' confirm the delete, as in the posted-sale test.
  steps({{'A', 'W', 'A', 'R', 'I', 'A', ENTER}, {'T'}});
  ASSERT_TRUE(KAS_RAP(w[0], console::key_ctrl_f(8))) << ::testing::PrintToString(rec_->messages());
  // The message carries the type and the number padded to 8.
  EXPECT_TRUE(saw("NIE ma dow FV        9"));
  // Even without lines the header is removed: the day's list is empty afterwards.
  EXPECT_TRUE(KOP_DDMMRR(Date::from_ymd(2024, 6, 10)).empty());
}

}  // namespace
}  // namespace velt::documents::testing
