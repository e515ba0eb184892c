/*
 * Tests cover the document-type registry, starting with free functions: option words, JPK labels,
 * reserved codes, printed numbers, hidden types, warehouse choice and the type checks made when
 * choosing a type. The dictionary screen DBU_RD is then driven through the headless backend's idle
 * callback, which types queued keys each time the screen waits for one. Each screen test
 * afterwards checks the dictionary table in slot 9 and the message windows the fixture recorded.
 * DictionaryFiles adds the viewer hooks for F1 help and F12 text files, and checks the data
 * directory itself.
 */
#include "registers/doc_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "core/keys.h"
#include "core/textfile.h"
#include "platform/sys/io.h"
#include "registers/doc_types_fixture.h"
#include "store/locking.h"

namespace velt::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The parse result is dereferenced without a check; only valid period literals are passed in.
Period okres(const char* text) {
  return *Period::parse(text);
}

TEST(OptionWords, RegistryHoldsEachWordOnceAndOnlyRegisteredWordsAreFound) {
  std::set<std::string_view> seen;
  for (const SlowoOpisu& s : SLOWA_OPISU()) {
    EXPECT_TRUE(seen.insert(s.slowo).second) << "twice: " << s.slowo;
    // A word has a meaning exactly when it also has readers, so the two lists are either both
    // empty or both filled.
    EXPECT_EQ(s.znaczenie.empty(), s.czytelnicy.empty()) << s.slowo;
  }
  EXPECT_TRUE(OPIS_MA("FAKTURA ZERUJ1.NRD", slowa::kZeruj1));
  EXPECT_TRUE(OPIS_MA("FA \xB1WAW", slowa::kSymbol));
  EXPECT_FALSE(OPIS_MA("FAKTURA NIEZNANE", "NIEZNANE"));
}

TEST(JpkMarkings, PeriodsCompareByTheirRealYear) {
  struct Case {
    const char* okres;
    int pos;
    const char* s_z;
    const char* label;
    bool offered;
  };
  // Position 13 on a sale is offered in 21\12 but not in 22\01, while 99\12 behaves like 21\12. So
  // 99\12 counts as earlier than 22\01, not later.
  for (const Case& c : {
           Case{"99\\12", 1, "S", "SW", true},
           Case{"21\\12", 2, "S", "EE", true},
           Case{"22\\01", 1, "S", "WSTO_EE", true},
           Case{"22\\01", 2, "S", "IED", true},
           Case{"99\\12", 13, "Z", "MPP", true},
           Case{"21\\12", 13, "S", "MPP", true},
           Case{"22\\01", 13, "S", "MPP", false},
           Case{"24\\05", 15, "Z", "IMP", true},
           Case{"24\\05", 15, "S", "IMP", false},
           Case{"24\\05", 14, "Z", "KorektaPO", false},
       }) {
    SCOPED_TRACE(std::string(c.okres) + " " + std::to_string(c.pos) + c.s_z);
    EXPECT_EQ(ETYKIETA_JPK_XX(c.pos, okres(c.okres)), c.label);
    // The label depends only on the position and the period, while whether it is offered also
    // depends on S_Z. For example, position 15 is offered for a purchase but not for a sale.
    EXPECT_EQ(JPK_XX_OFEROWANA(c.pos, c.s_z, okres(c.okres)), c.offered);
  }
}

TEST(Codes, ReservedPrefixesAreRefused) {
  // These cases pin both sides of the rule, including a code with a leading space, against short
  // codes such as KX and BD that are accepted.
  for (const char* rd : {"PP1", "KPX", "KW", "NOU", "BDW", " PP"}) {
    EXPECT_TRUE(RD_ZAREZERWOWANY(rd)) << rd;
  }
  for (const char* rd : {"P", "K", "KX", "BD", "FV", "N"}) {
    EXPECT_FALSE(RD_ZAREZERWOWANY(rd)) << rd;
  }
}

using DocTypes = DocTypesTest;

TEST_F(DocTypes, PrintedFullNumber) {
  struct Case {
    const char* zer_nrd;
    const char* symbol;
    const char* opis;
    const char* expected;
  };
  for (const Case& c : {
           Case{"N", "", "FAKTURA", "FV-12"},
           Case{"T", "", "FAKTURA", "FV-12/05"},
           Case{"N", "", "FAKTURA ZERUJ1.NRD", "FV-12/05/24"},
           Case{"N", "??", "FAKTURA", "FV-12/24"},
           Case{"N", "??", "FAKTURA ZERUJ1.NRD", "FV-12/05/24"},
           Case{"N", "WAW", "FAKTURA", "FV-12/WAW"},
           Case{"T", "WAW",
                "FAKTURA \xB1"
                "ABC DALEJ",
                "FV-12/05/WAW/ABC"},
           Case{"N", "",
                "FAKTURA \xB1"
                "ABCDEFGHIJKLM",
                "FV-12/ABCDEFGHIJ"},
       }) {
    SCOPED_TRACE(c.expected);
    J_ZER_NRD = c.zer_nrd;
    J_FV_SYMBO = PADR(c.symbol, 4);
    // The code keeps its trailing blank and the number its leading blanks; both are trimmed in the
    // expected text.
    EXPECT_EQ(PELNY_NRD("FV ", "      12", c.opis, okres("24\\05")), c.expected);
  }
  typ("FV", 0, {{"OPIS", "FAKTURA \xB1XY"}});
  // SLOW_SYMBO takes the marked word from the FV record in the dictionary and prefixes it with a
  // slash.
  EXPECT_EQ(SLOW_SYMBO(), "/XY");
}

TEST_F(DocTypes, HiddenTypesNeedRightSeven) {
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("POMINAC.TXT"), "FV, ZZ\r\n,\fAB").ok());
  // Spaces, line breaks, the form feed and the empty item between commas are all dropped. Each
  // code that is kept is wrapped in commas.
  EXPECT_EQ(POMIN_RD(), ",FV,ZZ,AB,");
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("KW_.---"), "").ok());
  store::M_RD_POMIN = POMIN_RD();
  // Once the "KW_.---" file exists, the result gains the codes KP_ and KW_ after the file's list.
  EXPECT_EQ(store::M_RD_POMIN, ",FV,ZZ,AB,,KP_,KW_,");

  EXPECT_TRUE(RD_UKRYTY("ZZ "));
  EXPECT_TRUE(RD_UKRYTY("KP_"));
  // The comparison is by whole code, so "Z  " does not match the hidden code ZZ.
  EXPECT_FALSE(RD_UKRYTY("Z  "));
  EXPECT_TRUE(SPR_RD_POMIN("ZZ "));
  // Right 7 sits at index 6. Without it a hidden code is refused with a single message, while a
  // code that is not hidden still passes.
  rights::M_PRAWA[6] = 'N';
  EXPECT_FALSE(SPR_RD_POMIN("ZZ "));
  EXPECT_TRUE(SPR_RD_POMIN("WZ "));
  EXPECT_THAT(komunikaty(), ElementsAre("Ta zabawa nie dla ciebie"));
}

TEST_F(DocTypes, ConsignmentWarehouse) {
  struct Case {
    const char* s_z;
    const char* opis;
    const char* komi;
    const char* mag;
    const char* expected;
  };
  for (const Case& c :
       {Case{"S", "SPRZEDAZ KOMIS", "KL", "1", "K"}, Case{"S", "VAT MARZA", "KL", "L", "L"},
        Case{"Z", "KOMIS", "KL", "1", "1"}, Case{"S", "KOMIS", "0K", "1", "\xB3"},
        Case{"S", "FAKTURA", "KL", "1", "1"}}) {
    SCOPED_TRACE(std::string(c.opis) + " " + c.komi);
    J_MAG_KOMI = c.komi;
    std::string mag = c.mag;
    // The return value is expected to be true exactly when the warehouse was changed.
    EXPECT_EQ(MAG_KOMISU(c.s_z, c.opis, mag), std::string(c.expected) != c.mag);
    EXPECT_EQ(mag, c.expected);
  }
}

TEST_F(DocTypes, ChoosingATypeForADocument) {
  J_MAG_KOMI = "K";
  typ("FV", 0);
  typ("BL", 0, {{"OPIS", "STARY BLOKADA"}});
  typ("FS", 0, {{"OPIS", "SZEF \xFA"}});
  typ("FZ", 0, {{"OPIS", "FAKTURA ZALICZKOWA "}});
  typ("KM", 0, {{"OPIS", "KOMIS"}});
  typ("FB", 0, {{"OPIS", "FAKTURA [B]"}});
  struct Case {
    const char* rd;
    bool nowy;
    // The first character sets right 1 and the second sets right 7.
    const char* prawa;  // rights 1 and 7
    bool ok;
    const char* mag;
    std::vector<std::string> messages;
  };
  // Each case starts from warehouse "1" and an empty message list. The BL and FZ cases expect
  // their message twice.
  for (const Case& c : {
           Case{"FV", true, "TT", true, "1", {}},
           Case{"XX", true, "TT", false, "1", {"BRAK XX W S\x9DOWNIKU !"}},
           Case{"BL", true, "TT", false, "1", {"BLOKADA", "BLOKADA"}},
           Case{"BL", false, "TT", true, "1", {}},
           Case{"FS", true, "NT", false, "1", {"Brak praw do FS"}},
           Case{"FS", false, "NT", true, "1", {}},
           Case{"FZ", true, "TT", true, "1", {"FAKTURA ZALICZKOWA ?", "FAKTURA ZALICZKOWA ?"}},
           Case{"KM", true, "TT", true, "K", {"Zmieniam mag z 1 na K"}},
       }) {
    SCOPED_TRACE(std::string(c.rd) + (c.nowy ? " new" : " view") + " " + c.prawa);
    rights::M_PRAWA[0] = c.prawa[0];
    rights::M_PRAWA[6] = c.prawa[1];
    komunikaty().clear();
    std::string mag = "1";
    // mag is passed by reference; only the KM consignment case is expected to change it, from 1 to
    // K.
    EXPECT_EQ(SPR_WYBOR_RD(c.rd, c.nowy, mag), c.ok);
    EXPECT_EQ(mag, c.mag);
    EXPECT_EQ(komunikaty(), c.messages);
  }
  // With the user number 3, correcting the FB type, whose description carries "[B]", is refused,
  // while user 0 may correct it.
  rights::M_NR = "3";
  EXPECT_TRUE(SPR_POPRAWA_RD("FV"));
  EXPECT_FALSE(SPR_POPRAWA_RD("FB"));
  rights::M_NR = "0";
  EXPECT_TRUE(SPR_POPRAWA_RD("FB"));
}

TEST_F(DocTypes, DictionaryPrintout) {
  J_FV_SYMBO = "WAW ";
  // The N_WN account does not fit the row and is expected on a continuation line starting at
  // column 74.
  typ("FV", 7, {{"OPIS", "FAKTURA VAT"}, {"WN", "201"}, {"MA", "700"}, {"N_WN", "7011"}});
  typ("PZ", 2, {{"OPIS", "PRZYJECIE"}, {"R_P", "P"}, {"S_Z", "Z"}, {"CUV", "C"}, {"KTO", "D"}});
  ASSERT_TRUE(DRUK_RD());
  const std::string kreska(100, '-');
  const std::string expected =
      "ODDz. : WAW\r\n"
      "PARAMETRY DOWODOW\r\n" +
      kreska + "\r\n" +
      "Rd  | Opis                                            |RPMK|SZDX|CUV|ODPF|Konto Wn        "
      "|Konto Ma\r\n" +
      kreska + "\r\n" +
      "FV  | FAKTURA VAT                                     | R  | S  | U | O  |201             "
      "|700\r\n" +
      std::string(74, ' ') + "7011            |\r\n" +
      "PZ  | PRZYJECIE                                       | P  | Z  | C | D  |                "
      "|\r\n" +
      kreska + "\r\n" +
      "RPMK : R-rozchod,  P-przyjecie, M-przesuniecie, K-korekta\r\n"
      "SZDX : S-sprzedaz, Z-zakup,     D-dowod mag.,   X-dowod kombinowany\r\n"
      "CUV  : C-ceny zakupu,  U-ceny zbytu z % upustem, V-ceny zbytu z % podwyzka\r\n"
      "ODPF : O-kojarzyc z odbiorcami, D-dostawcami, P-pracownikami, F-reszta.\r\n";
  // The printout goes to the file named in store::PLIK, with CR LF line endings.
  EXPECT_EQ(*sys::read_file(sys::resolve("rob\\wydruk01.prn")), expected);
}

// ---- The dictionary screen, driven by keys ----

class DictionaryScreen : public DocTypesTest {
 protected:
  // Types `keys` at the first wait for a key, then Esc at the next one.
  void run(const std::vector<std::variant<int, std::string>>& keys, bool jpk = false) {
    int step = 0;
    // The lambda is mutable and owns copies of step and the keys. On the first wait it queues
    // every key, on the second it types Esc, and from the third on it returns false.
    hb().on_idle([this, keys, step]() mutable {
      if (step++ == 0) {
        for (const auto& k : keys) {
          if (std::holds_alternative<int>(k)) {
            hb().type(std::get<int>(k));
          } else {
            hb().type_text(std::get<std::string>(k));
          }
        }
        return true;
      }
      if (step > 2) return false;
      hb().type(ESC);
      return true;
    });
    DBU_RD(jpk);
  }
  // Ctrl-Y sent as its control code, 25.
  static constexpr int kCtrlY = 25;

  std::uint32_t fv_ = 0;
  void SetUp() override {
    DocTypesTest::SetUp();
    // fv_ is the only record in the dictionary at the start of each screen test. Its counter is 7
    // and it has a bank, a keeper and the reconciled flag "T".
    fv_ = typ("FV", 7,
              {{"OPIS", "FAKTURA VAT"},
               {"UZGODNIC", "T"},
               {"WN", "200"},
               {"BANK", "12"},
               {"KOMU", "PRAC1"}});
  }
};

TEST_F(DictionaryScreen, F5AddsATypeFromItsForms) {
  run({F5,
       "ZZ",
       ENTER,  // code
       "PRZYJECIE WEWN",
       ENTER,  // description
       "P",
       ENTER,
       ENTER,
       "D",
       ENTER,  // stock, group label, VAT character
       "C",
       ENTER,
       "F",
       ENTER,
       ENTER,
       ENTER,  // prices, partners, warehouse, level
       ENTER,
       ENTER,
       ENTER,  // net/gross, counter, category
       "330",
       ENTER,
       ENTER});  // accounts
  // The blank answers keep the warehouse default of 1, and the counter of a new type is expected
  // to start at 0.
  ASSERT_TRUE(SZUKAJ_RD("ZZ"));
  xbase::WorkArea& s = *store::AREA(9);
  EXPECT_EQ(TRIM(s.str("OPIS")), "PRZYJECIE WEWN");
  EXPECT_EQ(s.str("R_P") + s.str("S_Z") + s.str("CUV") + s.str("KTO") + s.str("MAG"), "PDCF1");
  EXPECT_EQ(TRIM(s.str("WN")), "330");
  EXPECT_EQ(s.num("NRD"), 0);
  EXPECT_THAT(komunikaty(), IsEmpty());
}

// The description is one field scrolling in 63 columns of row 2; the group
// code sits after the whole stock legend.
TEST_F(DictionaryScreen, LongDescriptionScrollsInItsRowAndTheLegendIsWhole) {
  // 12 + 55 + 7 = 74 characters, which is more than the 63 columns that are shown at once.
  const std::string opis = "FAKTURA VAT " + std::string(55, 'X') + " KONIEC";  // 74
  // FD sorts before FV, so F4 edits FD rather than fv_.
  const std::uint32_t fd = typ("FD", 0, {{"OPIS", opis}});  // first in code order
  std::vector<std::string> rows;
  // Four waits follow: F4 opens the form, End scrolls the description, the first Esc leaves the
  // form and the second Esc leaves the screen. The rows are captured between these keys.
  hb().on_idle([&, step = 0]() mutable {
    switch (step++) {
      case 0:
        hb().type(F4);
        return true;
      case 1:
        for (int r : {1, 2, 3}) rows.push_back(hb().row_text(r));
        hb().type(console::kKeyEnd);
        return true;
      case 2:
        rows.push_back(hb().row_text(2));
        hb().type(ESC);
        return true;
      case 3:
        hb().type(ESC);
        return true;
    }
    return false;
  });
  DBU_RD(false);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(TRIM(rows[0]), "") << "no second piece on row 1";
  EXPECT_EQ(rows[1].substr(17), opis.substr(0, 63));
  EXPECT_EQ(rows[2].substr(19, 46), "R-rozchod,P-przyjecie,M-przesuniecie,K-korekte");
  EXPECT_EQ(rows[2].substr(65, 6), ",Gr_rd");
  EXPECT_EQ(TRIM(rows[3]).substr(TRIM(rows[3]).size() - 7), " KONIEC");
  // Leaving the form with Esc writes nothing back to the record.
  EXPECT_EQ(TRIM(pole(9, fd, "OPIS")), opis) << "left with Esc: unchanged";
}

TEST_F(DictionaryScreen, F5OffersTheSaleFieldsOnceTheTypeIsASale) {
  const std::string opis =
      "SPRZEDAZ TOWAROW HANDLOWYCH W HURTOWNI DLA ODBIORCOW STALYCH I NOWYCH 1";
  std::string wiersz8;
  int step = 0;
  // step is captured by reference and incremented before the comparison, so the second wait sees
  // step == 2, the third types Esc and the fourth ends.
  hb().on_idle([&]() mutable {
    if (step++ == 0) {
      hb().type(F5);
      hb().type_text("FS");
      hb().type(ENTER);
      hb().type_text(opis);
      // These answers, in order, keep the group label, choose R, leave the VAT character empty,
      // then choose S, U and O.
      for (const char* k : {"\r", "R\r", "\r", "S\r", "U\r", "O\r"}) hb().type_text(k);
      return true;
    }
    if (step == 2) {  // at the warehouse field: row 8 now belongs to a sale
      wiersz8 = console::con().row_text(8);
      for (int i = 0; i < 4; ++i) hb().type(ENTER);  // warehouse, level, net/gross, counter
      hb().type_text("PRAC2\r34\r\r");               // keeper, bank, category
      hb().type(PGDN);                               // accounts
      return true;
    }
    if (step > 3) return false;
    hb().type(ESC);
    return true;
  });
  DBU_RD(false);
  EXPECT_EQ(wiersz8.substr(0, 16), "Kod opiekuna   :");
  EXPECT_EQ(wiersz8.substr(26, 18), "Nr bankow np.12345");
  ASSERT_TRUE(SZUKAJ_RD("FS"));
  xbase::WorkArea& s = *store::AREA(9);
  EXPECT_EQ(TRIM(s.str("OPIS")), opis);
  EXPECT_EQ(TRIM(s.str("KOMU")), "PRAC2");
  EXPECT_EQ(TRIM(s.str("BANK")), "34");
}

TEST_F(DictionaryScreen, AltF5CopiesEverythingButCodeAndCounter) {
  // The copy starts from fv_, the record under the cursor, and the two PgDn keys pass both pages
  // of the form to save it.
  run({console::key_alt_f(5), "FK", ENTER, PGDN, PGDN});
  ASSERT_TRUE(SZUKAJ_RD("FK"));
  xbase::WorkArea& s = *store::AREA(9);
  EXPECT_EQ(TRIM(s.str("OPIS")), "FAKTURA VAT");
  EXPECT_EQ(s.str("R_P") + s.str("S_Z") + s.str("CUV") + s.str("KTO"), "RSUO");
  EXPECT_EQ(TRIM(s.str("WN")), "200");
  EXPECT_EQ(TRIM(s.str("BANK")), "12");
  EXPECT_EQ(TRIM(s.str("KOMU")), "PRAC1");
  // The copy's counter starts at 0 instead of fv_'s 7.
  EXPECT_EQ(s.num("NRD"), 0);
}

TEST_F(DictionaryScreen, ReservedAndExistingCodesAddNothing) {
  struct Case {
    const char* kod;
    std::vector<std::string> messages;
  };
  for (const Case& c :
       {Case{"PP1", {"PP1 zarezerwowane dla innych celow"}}, Case{"FV", {}}, Case{"", {}}}) {
    SCOPED_TRACE(c.kod);
    komunikaty().clear();
    // run is called once per case, and each call installs a fresh idle callback.
    run({F5, c.kod, ENTER});
    // A single record means fv_ is still alone: neither the reserved code, the duplicate code nor
    // the empty code was added.
    EXPECT_EQ(*store::AREA(9)->reccount(), 1u);
    EXPECT_EQ(komunikaty(), c.messages);
  }
}

TEST_F(DictionaryScreen, F4OnABlankRecordDoesNotDuplicateAnExistingCode) {
  // The blank record has an empty code, so it sorts before FV and is the one F4 edits.
  const std::uint32_t pusty = dopisz(9, {});
  run({F4, "FV", ENTER, "DRUGA FAKTURA", ENTER, PGDN, PGDN});
  int fv = 0;
  xbase::WorkArea& s = *store::AREA(9);
  // Records are counted by exact code "FV ", so a second FV saved from the blank record would give
  // 2.
  for ((void)s.go_top(); !s.eof(); (void)s.skip(1)) fv += s.str("RD") == "FV ";
  EXPECT_EQ(fv, 1);
  EXPECT_EQ(TRIM(pole(9, pusty, "RD")), "");
  EXPECT_EQ(TRIM(pole(9, fv_, "OPIS")), "FAKTURA VAT");
}

TEST_F(DictionaryScreen, F4SavingADiskTypeMakesItUnreconciled) {
  // After Ctrl-Y the typed text becomes the whole description, as the expected "FAKTURA DISK"
  // shows.
  run({F4, kCtrlY, "FAKTURA DISK", ENTER, PGDN, PGDN});
  EXPECT_EQ(TRIM(pole(9, fv_, "OPIS")), "FAKTURA DISK");
  // Saving the edit turns the reconciled flag from "T" to "N".
  EXPECT_EQ(pole(9, fv_, "UZGODNIC"), "N");
}

TEST_F(DictionaryScreen, JpkModeEditsTheJpkColumns) {
  // With jpk set, PgDn reaches the JPK columns; the accounts entered before are left alone.
  run({F4, PGDN, "K19", ENTER, "K20", ENTER, ENTER, ENTER, "T", ENTER}, true);
  EXPECT_EQ(pole(9, fv_, "JPK_N") + pole(9, fv_, "JPK_V"), "K19K20");
  EXPECT_EQ(pole(9, fv_, "KSEF_TN"), "T");
  EXPECT_EQ(TRIM(pole(9, fv_, "WN")), "200");
}

TEST_F(DictionaryScreen, SaveThatCannotLockSaysSoAndKeepsTheRecord) {
  // A second work area on the same file holds the lock on fv_ while the screen tries to save.
  auto other = xbase::WorkArea::open(store::AREA(9)->path(), "inny", {});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(*(*other)->try_lock_record(fv_));
  run({F4, kCtrlY, "ZMIENIONY", ENTER, PGDN, PGDN});
  (void)(*other)->unlock();
  EXPECT_EQ(TRIM(pole(9, fv_, "OPIS")), "FAKTURA VAT");
  EXPECT_THAT(komunikaty(), ElementsAre("Rodzaj FV zajety - nie zapisalem zmian"));
}

// A document already using FV makes F8 refuse, and the record is expected not to be deleted.
TEST_F(DictionaryScreen, F8RefusesATypeInUseAndDeletesAnUnusedOne) {
  dowod("FV", 1);
  run({console::key_f(8)});
  EXPECT_THAT(komunikaty(), ElementsAre("DOWODY !!!! Nie masz prawa"));
  EXPECT_FALSE(store::AREA(9)->go_to(fv_).ok() && store::AREA(9)->deleted());

  typ("ZZ", 0);
  ASSERT_TRUE(SZUKAJ_RD("ZZ"));
  // Typing "Z" moves to ZZ, and Enter confirms the deletion.
  run({"Z", console::key_f(8), ENTER});
  EXPECT_FALSE(SZUKAJ_RD("ZZ"));
  EXPECT_TRUE(SZUKAJ_RD("FV"));
}

// F8 with a write or sync failing at each point in turn: a type is reported
// as not deleted only when nothing of the deletion was written.
TEST_F(DictionaryScreen, F8ReportsATypeAsNotDeletedOnlyWhenNothingWasWritten) {
  for (const sys::IoOp op : {sys::IoOp::kWrite, sys::IoOp::kSync}) {
    std::uint64_t calls = 0;
    // Pass 0 runs without faults and counts the calls of op. Passes 1 to that count then fail the
    // nth call, which puts a fault at every call point in turn.
    for (std::uint64_t nth = 0; nth == 0 || nth <= calls; ++nth) {
      SCOPED_TRACE("call " + std::to_string(nth) + " of op " + std::to_string(int(op)));
      // ZZ is added again whenever an earlier pass managed to delete it.
      if (!SZUKAJ_RD("ZZ")) typ("ZZ", 0);
      ASSERT_TRUE(SZUKAJ_RD("ZZ"));
      komunikaty().clear();
      {
        sys::faults::Scope scope;
        if (nth == 0) {
          sys::faults::disarm();  // the clean run counts the calls
        } else {
          sys::faults::arm(op, nth);
        }
        run({"Z", console::key_f(8), ENTER});
        if (nth == 0) calls = sys::faults::count(op);
      }
      const bool skasowany = !SZUKAJ_RD("ZZ");
      bool odmowa = false;
      for (const std::string& m : komunikaty()) odmowa = odmowa || m.starts_with("Nie skasowalem");
      // A deleted type must never also be reported as not deleted, and a type that stays must come
      // with some message.
      EXPECT_FALSE(skasowany && odmowa) << ::testing::PrintToString(komunikaty());
      EXPECT_TRUE(skasowany || !komunikaty().empty());
      if (nth == 0) {
        ASSERT_TRUE(skasowany);
      }
    }
    EXPECT_GT(calls, 0u);
  }
}

TEST_F(DictionaryScreen, PickerReturnsTheChosenCode) {
  typ("PZ", 0, {{"R_P", "P"}});
  std::string m_rd = "PZ ";
  // The keys are queued before HLP_RD runs. Up moves from PZ to FV, which sorts before it.
  hb().type(console::kKeyUp);
  hb().type(ENTER);
  EXPECT_TRUE(HLP_RD(m_rd));
  EXPECT_EQ(m_rd, "FV ");
  hb().type(ESC);
  // On Esc the picker returns false and m_rd keeps its earlier value.
  EXPECT_FALSE(HLP_RD(m_rd));
  EXPECT_EQ(m_rd, "FV ");
}

// ---- F1 help and F12 per-type text files ----

class DictionaryFiles : public DictionaryScreen {
 protected:
  void TearDown() override {
    // The hooks capture locals of the test by reference, so they are cleared before those locals
    // go away.
    PODGLAD_WYDRUKU = nullptr;
    PODGLAD_PLIKU = nullptr;
    DictionaryScreen::TearDown();
  }
  // Keys typed at each wait for a key, in order; `look` runs before them.
  struct Krok {
    std::function<void()> look;
    std::vector<int> keys;
  };
  void kroki(std::vector<Krok> steps) {
    // The steps are moved into the lambda. Each wait runs the step's look and then types its keys,
    // and once the steps run out the callback returns false.
    hb().on_idle([this, steps = std::move(steps), i = std::size_t{0}]() mutable {
      if (i >= steps.size()) return false;
      if (steps[i].look) steps[i].look();
      for (int k : steps[i].keys) hb().type(k);
      ++i;
      return true;
    });
    DBU_RD();
  }
  // Names of the files of the data directory itself, sorted.
  std::vector<std::string> pliki_danych() const {
    std::vector<std::string> out;
    // Only the top level of the data directory is read, and directories are skipped.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The file names listed by the picker (its frame at rows 3-21, columns 16-63).
  std::vector<std::string> w_wyborze() {
    std::vector<std::string> out;
    // Rows 4 to 20 lie inside the frame; each name is read from column 18, 22 columns wide.
    for (int row = 4; row < 21; ++row) {
      const std::string name = TRIM(hb().text(row, 18, 22));
      if (!name.empty()) out.push_back(name);
    }
    return out;
  }
  std::vector<std::string> pokazane_;  // files the viewer was given
};

TEST_F(DictionaryFiles, F1WritesTheHelpIntoThePrintFileAndShowsIt) {
  dir_.write("rob/wydruk01.prn", "STARY WYDRUK\r\n");
  std::string podglad;
  PODGLAD_WYDRUKU = [&] { podglad = dir_.read("rob/wydruk01.prn"); };
  kroki({{nullptr, {F1}}, {nullptr, {ESC}}});
  const std::string pomoc = dir_.read("rob/wydruk01.prn");
  // The viewer hook reads the file when it is called, so an equal text shows the help was written
  // before it was shown.
  EXPECT_EQ(podglad, pomoc);  // shown once written
  EXPECT_THAT(pomoc, ::testing::StartsWith("PARAMETRYZACJA DOWODOW - POMOC\r\n"));
  EXPECT_THAT(pomoc, ::testing::Not(HasSubstr("STARY WYDRUK")));
  // Every key of the screen is explained, on a line of its own.
  for (const char* klawisz :
       {"\r\n  F4      - ", "\r\n  F5      - ", "\r\n  Alt-F5  - ", "\r\n  F8      - ",
        "\r\n  F9      - ", "\r\n  F6      - ", "\r\n  Alt-F4  - ", "\r\n  F12     - ",
        "\r\n  TAB     - ", "\r\n  F10     - ", "\r\n  Alt-K   - ", "\r\n  Esc     - "}) {
    EXPECT_THAT(pomoc, HasSubstr(klawisz));
  }
  // CP852 text lines ending in CR LF, none wider than the screen.
  std::size_t start = 0;
  for (std::size_t end; (end = pomoc.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = pomoc.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  // start reaches the end only if the text ends with CR LF and has no trailing piece after the
  // last line break.
  EXPECT_EQ(start, pomoc.size());
  EXPECT_THAT(komunikaty(), IsEmpty());
}

TEST_F(DictionaryFiles, F12CreatesTheTypesFilesAndPicksAmongThem) {
  PODGLAD_PLIKU = [&](const std::string& plik) { pokazane_.push_back(plik); };
  ASSERT_TRUE(store::AREA(9)->go_to(fv_).ok());
  ASSERT_TRUE(*store::AREA(9)->try_lock_record());
  // The description names two text files for FV; only fv_stopa.txt exists beforehand.
  ASSERT_TRUE(store::AREA(9)->put_str("OPIS", "FAKTURA FV_NAG.TXT FV_STOPA.TXT").ok());
  ASSERT_TRUE(store::AREA(9)->unlock().ok());
  dir_.write("fv_stopa.txt", "STOPKA\r\n");
  dir_.write("fv_inne.txt", "");
  dir_.write("fvx.txt", "");     // no underscore: not the type's
  dir_.write("fa_nag.txt", "");  // another type's
  dir_.write("fv_nag.prn", "");  // not a text file
  std::vector<std::string> lista;
  // Down moves from fv_inne.txt to fv_nag.txt, and Enter hands that file to the viewer.
  kroki({{nullptr, {console::kKeyF12}},
         {[&] { lista = w_wyborze(); }, {console::kKeyDown, ENTER}},
         {nullptr, {ESC}}});
  // Only .txt files beginning with the code and an underscore are listed, in lower case and
  // sorted, including the named file that was just created.
  EXPECT_EQ(lista, (std::vector<std::string>{"fv_inne.txt", "fv_nag.txt", "fv_stopa.txt"}));
  EXPECT_EQ(dir_.read("fv_nag.txt"), "");              // created empty
  EXPECT_EQ(dir_.read("fv_stopa.txt"), "STOPKA\r\n");  // an existing one is kept
  EXPECT_EQ(pokazane_, (std::vector<std::string>{"fv_nag.txt"}));
  // A missing file reads as "<missing>", so folder.txt was not created while the type had files of
  // its own.
  EXPECT_EQ(dir_.read("folder.txt"), "<missing>");
  EXPECT_THAT(komunikaty(), IsEmpty());
}

TEST_F(DictionaryFiles, F12WithoutNamedFilesShowsTheFolderFile) {
  PODGLAD_PLIKU = [&](const std::string& plik) { pokazane_.push_back(plik); };
  struct Case {
    const char* opis;      // description of FV
    const char* istnieje;  // file there before, "" none
    const char* pokazany;
  };
  for (const Case& c : {
           Case{"FAKTURA VAT", "", "folder.txt"},
           Case{"FAKTURA FA_NAG.TXT", "", "folder.txt"},  // another code's name
           Case{"FAKTURA VAT", "FOLDER.TXT", "FOLDER.TXT"},
       }) {
    SCOPED_TRACE(std::string(c.opis) + " " + c.istnieje);
    for (const char* f : {"folder.txt", "FOLDER.TXT"}) std::filesystem::remove(dir_ / f);
    if (*c.istnieje) dir_.write(c.istnieje, "NOTATKI\r\n");
    pokazane_.clear();
    ASSERT_TRUE(store::AREA(9)->go_to(fv_).ok());
    ASSERT_TRUE(*store::AREA(9)->try_lock_record());
    ASSERT_TRUE(store::AREA(9)->put_str("OPIS", c.opis).ok());
    ASSERT_TRUE(store::AREA(9)->unlock().ok());
    kroki({{nullptr, {console::kKeyF12}}, {nullptr, {ESC}}});
    EXPECT_EQ(pokazane_, (std::vector<std::string>{c.pokazany}));
    // A missing folder file is created empty; an existing FOLDER.TXT is shown under its own
    // spelling with its text kept.
    EXPECT_EQ(dir_.read(c.pokazany), *c.istnieje ? "NOTATKI\r\n" : "");
    EXPECT_EQ(dir_.read("fa_nag.txt"), "<missing>");
  }
}

TEST_F(DictionaryFiles, F12RefusesCodesThatAreNoPlainFileName) {
  PODGLAD_PLIKU = [&](const std::string& plik) { pokazane_.push_back(plik); };
  dir_.write("x_nag.txt", "");  // something a wildcard name would pick
  const std::vector<std::string> przed = pliki_danych();
  struct Case {
    const char* rd;
    std::string opis;
  };
  for (const Case& c : {
           Case{"..", "NAG .._NAG.TXT"},
           Case{"\\A", "NAG \\A_NAG.TXT"},
           Case{"A/", "STOPKA A/_STOPA.TXT"},
           Case{"C:", "NAG C:_NAG.TXT"},
           Case{"*", "NAG *_NAG.TXT"},
       }) {
    SCOPED_TRACE(c.rd);
    typ(c.rd, 0, {{"OPIS", c.opis}});
    komunikaty().clear();
    // Typing the code's first character moves to that type before F12 is pressed.
    kroki({{nullptr, {c.rd[0], console::kKeyF12}}, {nullptr, {ESC}}});
    // The expected name is the trimmed code followed by whichever suffix the description used, for
    // example ".._NAG.TXT".
    const std::string plik =
        TRIM(c.rd) + (c.opis.find("_NAG") != std::string::npos ? "_NAG.TXT" : "_STOPA.TXT");
    EXPECT_THAT(komunikaty(), ElementsAre("Niedozwolona nazwa pliku: " + plik));
    EXPECT_THAT(pokazane_, IsEmpty());
    // Comparing the directory listing shows that no file was created, not even through a name that
    // would match x_nag.txt.
    EXPECT_EQ(pliki_danych(), przed);
  }
  for (const char* dobra : {"FV_NAG.TXT", "F_STOPA.TXT", "A B_NAG.TXT"}) {
    EXPECT_TRUE(PROSTA_NAZWA_PLIKU(dobra)) << dobra;
  }
}

}  // namespace
}  // namespace velt::testing
