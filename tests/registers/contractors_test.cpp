#include "registers/contractors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/params.h"
#include "platform/sys/io.h"
#include "registers/contractors_fixture.h"
#include "registers/contractors_internal.h"
#include "rights/approval.h"
#include "store/locking.h"
#include "store/rebuild_mark.h"

namespace velt::registers {
namespace {

using testing::RegistersTest;
using testing::Row;
using V = std::vector<std::string>;

constexpr int kCtrlY = 25;

// ---- Pure rules ----

TEST(SaldoTest, DisplayShowsOneSideOnlyAndBlankForZero) {
  struct Case {
    double s;
    const char* wn;
    const char* ma;
  };
  const Case cases[] = {
      {100, "    100.00", "          "},        {-100.5, "          ", "    100.50"},
      {0, "          ", "          "},          {0.004, "          ", "          "},
      {9999999.99, "9999999.99", "          "},
  };
  for (const Case& c : cases) {
    const auto [wn, ma] = SALDO_WN_MA(c.s);
    EXPECT_EQ(wn, c.wn) << c.s;
    EXPECT_EQ(ma, c.ma) << c.s;
  }
}

TEST(ZnakZmianyTest, NewChangedAndSameDay) {
  const Date dzis = Date::from_ymd(2024, 6, 10);
  const Date wczoraj = dzis - 1;
  struct Case {
    const char* nr;
    Date data;
    bool nowa, zmieniona;
    const char* znak;
    Date wynik;
  };
  const Case cases[] = {
      {" ", Date(), true, false, "N", dzis},       // new card
      {"N", dzis, false, true, "N", dzis},         // created today, edited today
      {"N", wczoraj, false, true, "A", dzis},      // created yesterday, edited today
      {"A", wczoraj, false, true, "A", dzis},      // changed again
      {"N", wczoraj, false, false, "N", wczoraj},  // saved without a change
  };
  for (const Case& c : cases) {
    const auto [znak, data] = ZNAK_ZMIANY(c.nr, c.data, c.nowa, c.zmieniona, dzis);
    EXPECT_EQ(znak, c.znak) << c.nr << c.data.to_text();
    EXPECT_EQ(data, c.wynik) << c.nr << c.data.to_text();
  }
}

TEST(NoweMNodbTest, SplitsAtTheLastSeparatorOrHyphenates) {
  const std::string a30(30, 'A'), b20(20, 'B');
  struct Case {
    std::string nodb, nodb1, first, second;
  };
  const Case cases[] = {
      {std::string(43, 'X'), "", std::string(43, 'X'), ""},
      {std::string(44, 'X'), "", std::string(36, 'X') + "-", std::string(8, 'X')},
      {a30 + " " + b20, "", a30 + " ", std::string(19, 'B')},
      {"FIRMA HANDLOWA", "  SPOLKA Z O.O. ODDZIAL W RADOMIU POLUDNIE  ",
       "FIRMA HANDLOWA SPOLKA Z O.O. ODDZIAL W ", "RADOMIU POL"},
  };
  for (const Case& c : cases) {
    const auto [l1, l2] = NOWE_M_NODB(c.nodb, c.nodb1);
    EXPECT_EQ(l1, PADR(c.first, 43)) << c.nodb;
    EXPECT_EQ(l2, PADR(c.second, 43)) << c.nodb;
  }
}

// ---- The register screen ----

class ZoTest : public RegistersTest {
 protected:
  void SetUp() override {
    RegistersTest::SetUp();
    append("24\\06\\zo", {{"ODB", "ALFA"},
                          {"NODB", "ALFA SP"},
                          {"BOWN", "100"},
                          {"BOMA", "100"},
                          {"NR_INI", "N"},
                          {"DATA_INI", "20240501"}});
    append("24\\06\\zo", {{"ODB", "BETA"},
                          {"NODB", "BETA HURT"},
                          {"OBWN", "50"},
                          {"OBMA", "50"},
                          {"REGON", "1234563218"}});
    append("24\\06\\zo",
           {{"ODB", "GAMMA"}, {"NODB", "GAMMA DETAL"}, {"OBNAMA", "30"}, {"POWN", "999"}});
  }
  V zo(bool with_deleted = false) {
    return rows("24\\06\\zo", {"ODB", "NODB", "NR_INI", "DATA_INI"}, with_deleted);
  }
};

TEST_F(ZoTest, BrowserShowsBalancesAndIncrementalSearch) {
  open();
  look_at(0, [this] {
    EXPECT_EQ(row(13), PADR("         ROZRACHUNKI Z ODBIORCAMI", 72) + "F1-pomoc");
    EXPECT_EQ(row(14).substr(0, 24), "Kod      Nazwa odbiorcy ");
    EXPECT_EQ(row(14).substr(59), "  Saldo Wn   Saldo Ma");
    EXPECT_EQ(row(15).substr(59), std::string(21, ' '));  // 100 Wn - 100 Ma
    EXPECT_EQ(row(17).substr(0, 5), "GAMMA");
    EXPECT_EQ(row(17).substr(59), std::string(11, ' ') + "     30.00");  // later turnover out
  });
  look_at(1, [this] { EXPECT_EQ(row(24).substr(0, 8), "G       "); });
  look_at(2, [this] { EXPECT_EQ(row(24).substr(0, 8), "GA      "); });
  steps({{'g'}, {'a'}, {'x'}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(store::AREA(3)->str("ODB"), "GAMMA   ");
}

TEST_F(ZoTest, AddEditAndEscKeepsWhatWasTyped) {
  open();
  steps({{F5}, typed("nowy"), {ENTER, ENTER, ENTER}, typed("NOWA FIRMA", false), {PGDN}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(zo().back(), "NOWY|NOWA FIRMA|N|20240610");

  // Edit ALFA: the name is retyped, then Esc in a later field.
  store::SELECT(3);
  ASSERT_TRUE(store::AREA()->seek("ALFA").ok());
  // Group, keeper, direction; Ctrl-Y clears the name; Esc in the next field.
  std::vector<int> keys = {ENTER, ENTER, ENTER, kCtrlY};
  for (int k : typed("ALFA NOWA")) keys.push_back(k);
  keys.push_back(ESC);
  steps({{F4}, keys, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(zo()[0], "ALFA|ALFA NOWA|A|20240610");
}

TEST_F(ZoTest, CardFormShowsTheCodeAndKeepsTheTaxNumberApart) {
  {  // BETA was saved with digits in its prefix.
    auto zo =
        xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "t", {.exclusive = true});
    ASSERT_TRUE(zo.ok());
    ASSERT_TRUE((*zo)->go_to(2).ok());
    ASSERT_TRUE((*zo)->put_str("NIP_KRAJ", "52").ok());
    ASSERT_TRUE((*zo)->close().ok());
  }
  open();
  capture_messages();
  // Group, keeper, direction, name, second line, delivery place, street,
  // footer, postal code and town come before the tax number's prefix.
  const std::vector<int> to_prefix(10, ENTER);
  std::string code, terms;
  look_at(1, [&] {
    code = row(0).substr(20, 8);
    terms = row(9).substr(53);
  });
  // ALFA: a number typed into the prefix field goes on into the number field.
  std::vector<int> alfa = to_prefix;
  for (int k : typed("1234563218")) alfa.push_back(k);
  alfa.push_back(ESC);
  // GAMMA: nine digits are refused with a message; Esc keeps the empty number.
  std::vector<int> gamma = to_prefix;
  gamma.push_back(ENTER);  // an empty prefix
  for (int k : typed("123456789")) gamma.push_back(k);
  gamma.push_back(kHotKey);
  // BETA: the prefix of digits is refused with a message until mended.
  std::vector<int> beta = to_prefix;
  beta.push_back(ENTER);
  beta.push_back(kHotKey);
  steps({{F4}, alfa, {KK_D, KK_D, F4}, gamma, {ESC}, {KK_G, F4}, beta, {ESC}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(code, "ALFA    ");  // the code cannot be changed, but it is shown
  EXPECT_EQ(terms, "Karencja:  0 Poziom cen : 0");
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "NIP_KRAJ", "REGON"}),
            (V{"ALFA||1234563218", "BETA|52|1234563218", "GAMMA||"}));
  EXPECT_TRUE(saw("Niepoprawny NIP !"));
  EXPECT_TRUE(saw("Kod kraju NIP - tylko litery"));
}

TEST_F(ZoTest, AddingAnExistingCodeShowsItAndAddsNothing) {
  open();
  steps({{F5}, typed("BETA"), {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(zo().size(), 3u);
  EXPECT_EQ(store::AREA(3)->str("ODB"), "BETA    ");
}

// Another workstation holds the register's lock while it adds a card with
// the code this one is giving GAMMA, and adds it while this one waits. The
// code is looked up again under the lock that guards the save: refused, one
// card keeps the code, GAMMA keeps its own.
TEST_F(ZoTest, CodeChangeRacingAnotherWorkstationForTheSameCodeIsRefused) {
  open();
  J_ZM_INDEK = "T";
  capture_messages();
  std::unique_ptr<xbase::WorkArea> other;
  // The other workstation's card goes in while this one waits for the lock
  // after the form (a key read by that wait runs it).
  constexpr int kDrugaStacja = 0x7F02;
  console::con().set_hotkey(kDrugaStacja, [&] {
    ASSERT_NE(other, nullptr);
    xbase::Record r = other->blank_record();
    ASSERT_TRUE(r.put_str("ODB", "DELTA").ok());
    ASSERT_TRUE(r.put_str("NODB", "DRUGA STACJA").ok());
    auto added = other->try_append(r);
    ASSERT_TRUE(added.ok() && *added);
    ASSERT_TRUE(other->close().ok());
  });
  // In the rest form: the other workstation takes the register's lock; Esc
  // saves the code; the message is looked at while it is shown.
  look_at(3, [&] {
    other = detail::otworz("24\\06\\zo", false, 1);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(detail::indeksy(*other, "zo", "24\\06"));
    auto locked = other->try_lock_file();
    ASSERT_TRUE(locked.ok() && *locked);
    screen_->type({ESC, kDrugaStacja});
    screen_->pause(1.0);
    screen_->type(kHotKey);
  });
  bool formularz_ponownie = false;
  look_at(5, [&] { formularz_ponownie = true; });
  std::vector<int> kod = {kCtrlY};
  for (int k : typed("DELTA")) kod.push_back(k);
  // GAMMA found, F4, the new code.
  steps({{'g'}, {F4}, kod, {}, {ESC}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  console::con().remove_hotkey(kDrugaStacja);
  J_ZM_INDEK = "N";
  EXPECT_FALSE(formularz_ponownie) << "refused by the check before the save, not under the lock";
  EXPECT_TRUE(saw("MASZ JUZ TAKI KOD"));
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "NODB"}),
            V({"ALFA|ALFA SP", "BETA|BETA HURT", "GAMMA|GAMMA DETAL", "DELTA|DRUGA STACJA"}));
}

// The register's index damaged inside its pages (a leaf entry pointing past
// the table): the browser names it with its cause and ends; the rebuild
// takes the mark and the register browses again.
TEST_F(ZoTest, DamagedIndexEndsTheBrowserUntilTheRebuild) {
  open();
  store::ZAMKNIJ_OBSZARY();
  const auto ntx = sys::resolve("24\\06\\zo.ntx");
  auto bytes = sys::read_file(ntx);
  ASSERT_TRUE(bytes.ok());
  // The root leaf's first entry: its offset, then child (4) and record (4).
  const std::size_t root = static_cast<unsigned char>((*bytes)[4]) |
                           static_cast<unsigned char>((*bytes)[5]) << 8 |
                           static_cast<unsigned char>((*bytes)[6]) << 16;
  const std::size_t item = root + (static_cast<unsigned char>((*bytes)[root + 2]) |
                                   static_cast<unsigned char>((*bytes)[root + 3]) << 8);
  const std::uint32_t far = 99999;
  for (int i = 0; i < 4; ++i) (*bytes)[item + 4 + i] = static_cast<char>(far >> (8 * i));
  ASSERT_TRUE(sys::write_file_atomic(ntx, *bytes).ok());
  ASSERT_TRUE(store::INIT_DBF());

  // The message is read while it is shown; the browser ends by itself.
  capture_messages();
  screen_->type(kHotKey);
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_TRUE(saw("24/06/zo.ntx: plik uszkodzony"));
  EXPECT_TRUE(store::INDEKSY_DO_PRZEBUDOWY());

  open();
  EXPECT_FALSE(store::INDEKSY_DO_PRZEBUDOWY());
  std::string first;
  look_at(0, [&] { first = row(15).substr(0, 5); });
  steps({{ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(first, "ALFA ");
}

TEST_F(ZoTest, DeleteNeedsZeroBalanceAndNoTurnoverThisMonth) {
  open();
  // ALFA: 100 Wn and 100 Ma, no turnover: deleted and marked "S".
  steps({{F8}, {ENTER}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(zo(true)[0], "*ALFA|ALFA SP|S|20240610");
  // BETA: zero balance but turnover this month: refused.
  store::SELECT(3);
  ASSERT_TRUE(store::AREA()->seek("BETA").ok());
  capture_messages();
  steps({{F8, kHotKey}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_TRUE(saw("NIE MASZ PRAWA"));
  EXPECT_EQ(zo().size(), 2u);
}

TEST_F(ZoTest, DeletingTheLastCardLeavesOneBlankCard) {
  create("zd", "24\\06\\zd");
  append("24\\06\\zd", {{"ODB", "D1"}, {"NODB", "DOSTAWCA"}});
  open();
  steps({{F8}, {ENTER}, {ESC}});
  ASSERT_TRUE(DBU_ZO(2));
  EXPECT_EQ(rows("24\\06\\zd", {"ODB", "NODB"}), V({"|"}));
}

TEST_F(ZoTest, DeleteMovesToTheNextCard) {
  append("24\\06\\zo", {{"ODB", "DELTA"}, {"NODB", "DO SKASOWANIA"}});
  open();
  // The incremental search goes to DELTA, F8 deletes it: GAMMA follows.
  steps({{'d'}, {F8}, {ENTER}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(store::AREA(3)->str("ODB"), "GAMMA   ");
  EXPECT_EQ(zo(true)[3], "*DELTA|DO SKASOWANIA|S|20240610");
}

TEST_F(ZoTest, FilterByDirectionPartAndCodesHiddenByItStillCount) {
  {
    auto a =
        xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "m", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->go_to(2).ok());
    ASSERT_TRUE((*a)->put_str("KIER", "ABC").ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  open();
  J_ZM_INDEK = "T";
  capture_messages();
  // F6 with "B" as the direction: BETA alone. F4 on it, code ALFA, which
  // the filter hides: refused all the same.
  look_at(2, [this] {
    EXPECT_EQ(row(15).substr(0, 4), "BETA");
    EXPECT_EQ(row(16).substr(0, 8), std::string(8, ' '));
  });
  std::vector<int> kod = {kCtrlY};
  for (int k : typed("ALFA")) kod.push_back(k);
  kod.push_back(kHotKey);
  steps({{F6}, {ENTER, ENTER, ENTER, 'B', PGDN}, {F4}, kod, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  J_ZM_INDEK = "N";
  EXPECT_TRUE(saw("MASZ JUZ TAKI KOD"));
  EXPECT_EQ(rows("24\\06\\zo", {"ODB"}), V({"ALFA", "BETA", "GAMMA"}));
}

TEST_F(ZoTest, FillFromThePreviousMonthUnderAFilterAddsNoSecondCard) {
  append("24\\05\\zo", {{"ODB", "ALFA"}, {"NODB", "ALFA SP"}, {"MODB", "RADOM"}});
  open();
  // Filtered to BETA by name; Alt-U still finds ALFA and only fills its town.
  steps({{F6},
         {ENTER, ENTER, ENTER, ENTER, 'B', 'E', 'T', 'A', PGDN},
         {console::key_alt('U')},
         typed("T", false),
         {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "MODB"}), V({"ALFA|RADOM", "BETA|", "GAMMA|"}));
}

TEST_F(ZoTest, FilterWithExcelMarkerWritesTheFilteredCardsForASpreadsheet) {
  dir_.write("EXCEL.TXT", "");
  open();
  int pokazane = 0;
  ZO_VIEW_DRUK = [&pokazane] { ++pokazane; };
  capture_messages();
  // Filtered to BETA; the typed name loses what could lead out of EXCEL.
  std::vector<int> nazwa = typed("..\\X1");
  nazwa.push_back(kHotKey);
  steps({{F6}, {ENTER, ENTER, ENTER, ENTER, 'B', 'E', 'T', 'A', PGDN}, nazwa, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  ZO_VIEW_DRUK = nullptr;
  EXPECT_EQ(pokazane, 1);  // the filtered list
  EXPECT_NE(dir_.read("rob/wydruk01.prn").find("BETA HURT"), std::string::npos);
  EXPECT_EQ(dir_.read("rob/wydruk01.prn").find("ALFA SP"), std::string::npos);
  EXPECT_TRUE(saw("Powstal plik EXCEL\\X1.XLS"));
  auto x = xbase::WorkArea::open((dir_ / "excel/x1.xls").string(), "x", {.read_only = true});
  ASSERT_TRUE(x.ok());
  const auto& s = (*x)->structure();
  EXPECT_EQ(s.field(0).name, "ODB");
  EXPECT_EQ(s.field(s.count() - 1).name, "DATA_INI");
  EXPECT_GE(s.index_of("OBWN"), 0);
  EXPECT_LT(s.index_of("BOWN"), 0);
  ASSERT_TRUE((*x)->go_top().ok());
  EXPECT_EQ((*x)->str("ODB"), "BETA    ");
  EXPECT_EQ(ALLTRIM((*x)->str("REGON")), "1234563218");
  ASSERT_TRUE((*x)->skip(1).ok());
  EXPECT_TRUE((*x)->eof());
  EXPECT_EQ(std::distance(sys::fs::directory_iterator(dir_ / "excel"), {}), 1);
}

TEST_F(ZoTest, CtrlTabSwitchesTheEmailRowAndF1ShowsTheHelp) {
  open();
  int pokazane = 0;
  ZO_VIEW_DRUK = [&pokazane] { ++pokazane; };
  look_at(0, [this] { EXPECT_EQ(row(11).substr(0, 19), "         ---||--- :"); });
  look_at(1, [this] {
    EXPECT_EQ(row(11).substr(0, 7), "e_mail:");
    EXPECT_EQ(row(12).substr(0, 8), "e_uwagi:");
  });
  look_at(2, [this] { EXPECT_EQ(row(11).substr(0, 19), "         ---||--- :"); });
  steps({{console::kKeyCtrlTab}, {console::kKeyCtrlTab}, {F1}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  ZO_VIEW_DRUK = nullptr;
  EXPECT_EQ(pokazane, 1);
  const std::string p = dir_.read("rob/wydruk01.prn");
  EXPECT_NE(p.find("Shift-F8"), std::string::npos);  // a customers' key
}

TEST_F(ZoTest, AltF9EnvelopeWithOrWithoutTheSender) {
  open();
  int pokazane = 0;
  ZO_VIEW_DRUK = [&pokazane] { ++pokazane; };
  const std::string adresat = std::string(40, ' ') + "ALFA SP\r\n";
  struct Case {
    std::vector<int> wybor;
    bool nadawca;
  };
  for (const Case& c : {Case{{ENTER}, true}, Case{{KK_D, ENTER}, false}}) {
    steps({{console::key_alt_f(9)}, c.wybor, {ESC}});
    ASSERT_TRUE(DBU_ZO(1));
    const std::string p = dir_.read("rob/wydruk01.prn");
    EXPECT_EQ(p.rfind("HURTOWNIA TESTOWA\r\n", 0) == 0, c.nadawca) << p;
    EXPECT_NE(p.find("\r\n" + adresat), std::string::npos) << p;
  }
  ZO_VIEW_DRUK = nullptr;
  EXPECT_EQ(pokazane, 2);
}

TEST_F(ZoTest, ShiftF2FindsThePartnerOfAnUnsettledInvoice) {
  append("24\\06\\fa_n", {{"RD", "FV"},
                          {"NRD", "       7"},
                          {"KTO", "O"},
                          {"ODB", "GAMMA"},
                          {"OBMA", "120"},
                          {"DATA", "20240603"},
                          {"TRESC", "ZA TOWAR"}});
  append("24\\06\\fa_n", {{"RD", "FV"},
                          {"NRD", "       7"},
                          {"KTO", "D"},
                          {"ODB", "ALFA"},
                          {"OBWN", "5"},
                          {"DATA", "20240601"}});
  append("24\\06\\fa_n",
         {{"RD", "FV"}, {"NRD", "       8"}, {"KTO", "O"}, {"ODB", "BETA"}, {"DATA", "20240601"}});
  open();
  capture_messages();
  look_at(2, [this] {
    EXPECT_NE(row(0).find("DOWODY: FV        7"), std::string::npos);
    std::string lista;
    for (int r = 1; r < 24; ++r) lista += row(r).substr(12, 57) + "\n";
    EXPECT_NE(lista.find("FV        7 GAMMA    03.06.2024     120.00"), std::string::npos) << lista;
    EXPECT_EQ(lista.find("ALFA"), std::string::npos) << lista;  // a supplier's record
  });
  steps({{console::key_shift_f(2)},
         {ENTER, '7', ENTER},
         {ENTER},
         {console::key_shift_f(2)},
         {ENTER, '9', ENTER, kHotKey},
         {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(store::AREA(3)->str("ODB"), "GAMMA   ");
  EXPECT_TRUE(saw("NIE znalazłem FV        9"_cp));
}

TEST_F(ZoTest, SearchByNameAndNipDigits) {
  open();
  // F7: the code field, the group, keeper and direction fields, then the name.
  steps({{F7}, {ENTER, ENTER, ENTER, ENTER}, typed("DETAL", false), {PGDN}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(store::AREA(3)->str("ODB"), "GAMMA   ");

  // Nothing matches: the message and the first card.
  capture_messages();
  steps({{F7}, {ENTER, ENTER, ENTER, ENTER}, typed("NIEMA", false), {PGDN, kHotKey}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_TRUE(saw("NIE ZNALAZťEM"_cp));
  EXPECT_EQ(store::AREA(3)->str("ODB"), "ALFA    ");
}

TEST_F(ZoTest, RefusedByNamedPermission) {
  open();
  rights::M_PRAWA2 = "-RO";
  watch_messages(1);
  EXPECT_FALSE(DBU_ZO(1));
  EXPECT_TRUE(saw("Brak praw -R"));
  rights::M_PRAWA2 = "-R*";
  EXPECT_FALSE(DBU_ZO(3));
}

TEST_F(ZoTest, SaveThatCannotLockSaysSo) {
  open();
  auto other = xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "x", {});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE((*other)->go_top().ok());
  ASSERT_TRUE(*(*other)->try_lock_record());
  store::SELECT(3);
  ASSERT_TRUE(store::AREA()->go_top().ok());
  ZO_READ();
  M_NODB = PADR("ZMIANA", 50);
  watch_messages(40);
  EXPECT_FALSE(ZO_REP());
  EXPECT_TRUE(saw("Nie zapisalem - kartoteka zajeta"));
  EXPECT_EQ(zo()[0], "ALFA|ALFA SP|N|20240501");
}

TEST_F(ZoTest, SaveRulesForTaxNumberAndTerm) {
  open();
  store::SELECT(3);
  ASSERT_TRUE(store::AREA()->seek("BETA").ok());
  ZO_READ();
  M_REGON = PADR("9999999999", 13);
  M_SPZ = "G";
  M_TEZ = 30;
  rights::M_PRAWA[6] = 'N';  // no right 7: the stored number stays
  ASSERT_TRUE(ZO_REP());
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "REGON", "TEZ"})[1], "BETA|1234563218|0");
  M_ODB = PADR("DETAL", 8);
  ASSERT_TRUE(store::AREA()->seek("GAMMA").ok());
  M_REGON = PADR("1234563218", 13);
  ASSERT_TRUE(ZO_REP());
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "REGON"})[2], "DETAL|");
}

TEST_F(ZoTest, RegisterListIntoThePrintFile) {
  open();
  store::SELECT(3);
  ASSERT_TRUE(DRUK_ZO());
  const std::string p = dir_.read("rob/wydruk01.prn");
  const std::string dashes(118, '-');
  const std::string expected_start =
      "HURTOWNIA TESTOWA\r\nKATALOG KONTRAHENTOW" + std::string(81, ' ') + "DATA : 10.06.2024\r\n" +
      dashes + "\r\n  LP|KOD     |NAZWA" + std::string(45, ' ') +
      "|KOD p.|MIEJSCOWOSC         |ULICA                    \r\n" + dashes + "\r\n   1|ALFA    |" +
      PADR("ALFA SP", 50) + "|      |" + std::string(20, ' ') + "|" + std::string(25, ' ') +
      "\r\n" + std::string(14, ' ') + "NIP " + std::string(13, ' ') + "    tel. ";
  EXPECT_EQ(p.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(p.substr(p.size() - 120), dashes + "\r\n");
}

// ---- Document entry ----

// A new partner typed into a document while another workstation, holding
// the register's lock, adds the same code: looked up again under the lock,
// that card is the one written; the code is not added twice.
TEST_F(ZoTest, DocumentPartnerAddedMeanwhileByAnotherWorkstationIsNotAddedTwice) {
  open();
  auto other = detail::otworz("24\\06\\zo", false, 1);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(detail::indeksy(*other, "zo", "24\\06"));
  auto locked = other->try_lock_file();
  ASSERT_TRUE(locked.ok() && *locked);
  // Read by this workstation's wait for the lock.
  constexpr int kDrugaStacja = 0x7F02;
  console::con().set_hotkey(kDrugaStacja, [&] {
    xbase::Record r = other->blank_record();
    ASSERT_TRUE(r.put_str("ODB", "NOWY3").ok());
    ASSERT_TRUE(r.put_str("NODB", "DRUGA STACJA").ok());
    auto added = other->try_append(r);
    ASSERT_TRUE(added.ok() && *added);
    ASSERT_TRUE(other->close().ok());
  });
  screen_->type(kDrugaStacja);
  ZO_ZER();
  M_ODB = PADR("NOWY3", 8);
  M_NODB = PADR("Z DOKUMENTU", 50);
  (void)SPR_NODB({});  // the outcome is in the register below
  console::con().remove_hotkey(kDrugaStacja);
  const V karty = rows("24\\06\\zo", {"ODB"});
  EXPECT_EQ(std::count(karty.begin(), karty.end(), "NOWY3"), 1) << ::testing::PrintToString(karty);
  EXPECT_EQ(karty.size(), 4u);
}

TEST_F(ZoTest, DocumentPartnerWithAKnownThirteenCharacterNipTakesThatCard) {
  append("24\\06\\zo", {{"ODB", "NIPOWY"}, {"NODB", "MA NIP"}, {"REGON", "123-456-32-18"}});
  open();
  J_BLOKUJ_N = "T";
  ZO_ZER();
  M_ODB = PADR("NOWY1", 8);
  M_NODB = PADR("KTOS", 50);
  M_REGON = "123-456-32-18";
  EXPECT_EQ(SPR_NODB({}), WynikPanelu::kIstniejacy);
  EXPECT_EQ(M_ODB, "NIPOWY  ");
  EXPECT_EQ(zo().size(), 4u);

  // A new code with a new number creates the card.
  ZO_ZER();
  M_ODB = PADR("NOWY2", 8);
  M_NODB = PADR("NOWY KLIENT", 50);
  M_REGON = PADR("9000000000", 13);
  EXPECT_EQ(SPR_NODB({}), WynikPanelu::kZapisany);
  EXPECT_EQ(zo().back(), "NOWY2|NOWY KLIENT|N|20240610");

  // SPR_NIP finds the card by its digits.
  ZO_ZER();
  M_REGON = PADR("1234563218", 13);
  EXPECT_TRUE(SPR_NIP('O', Date::today()));
  EXPECT_EQ(M_ODB, "BETA    ");
}

// A keeper typed in the panel for a customer is written into the card; an
// empty one leaves the card's and the document takes it.
TEST_F(ZoTest, DocumentPartnerKeeperTypedIsSavedEmptyIsTakenFromTheCard) {
  open();
  struct Case {
    std::string wpisany, karta, dokument;
  };
  for (const Case& c : std::vector<Case>{{"JAN", "JAN", "JAN     "},
                                         {"", "JAN", "JAN     "},
                                         {"EWA", "EWA", "EWA     "}}) {
    ZO_ZER();
    M_ODB = PADR("ALFA", 8);
    M_NODB = PADR("ALFA SP", 50);
    M_KOMU = PADR(c.wpisany, 8);
    EXPECT_EQ(SPR_NODB({}), WynikPanelu::kZapisany) << c.wpisany;
    EXPECT_EQ(M_KOMU, c.dokument) << c.wpisany;
    const V komu = rows("24\\06\\zo", {"ODB", "KOMU"});
    EXPECT_NE(std::find(komu.begin(), komu.end(), "ALFA|" + c.karta), komu.end())
        << ::testing::PrintToString(komu);
  }
}

// A damaged tax-number index: the look-up by a number with dashes names it
// and marks it for the rebuild, and still finds the card by scanning.
TEST_F(ZoTest, DamagedTaxNumberIndexIsNamedAndTheCardStillFound) {
  open();
  store::ZAMKNIJ_OBSZARY();
  const auto ntx = sys::resolve("24\\06\\zo_nip.ntx");
  auto bytes = sys::read_file(ntx);
  ASSERT_TRUE(bytes.ok());
  ASSERT_GT(bytes->size(), 1024u);
  std::fill(bytes->begin() + 1024, bytes->end(), '\xFF');
  ASSERT_TRUE(sys::write_file_atomic(ntx, *bytes).ok());
  ASSERT_TRUE(store::INIT_DBF());
  watch_messages(10);
  ZO_ZER();
  M_REGON = PADR("123-456-32-18", 13);
  EXPECT_TRUE(SPR_NIP('O', Date::today()));
  EXPECT_EQ(M_ODB, "BETA    ");
  EXPECT_TRUE(saw("24/06/zo_nip.ntx: plik uszkodzony")) << ::testing::PrintToString(seen_);
  EXPECT_TRUE(store::INDEKSY_DO_PRZEBUDOWY());
}

// ---- Months ----

class MonthsTest : public RegistersTest {
 protected:
  void SetUp() override {
    RegistersTest::SetUp();
    for (const char* p : {"24\\05", "24\\06"}) {
      const std::string d(p);
      const std::string day = d == "24\\05" ? "20240515" : "20240605";
      append(d + "\\zo", {{"ODB", "K1"}, {"NODB", "STARY"}, {"BOWN", "100"}});
      append(d + "\\dowod", {{"RD", "FV"},
                             {"NRD", "       1"},
                             {"S_Z", "S"},
                             {"KTO", "O"},
                             {"ODB", "K1"},
                             {"DATA", day}});
      append(d + "\\dowod", {{"RD", "PZ"},
                             {"NRD", "       2"},
                             {"S_Z", "Z"},
                             {"KTO", "D"},
                             {"ODB", "K1"},
                             {"DATA", day}});
      append(d + "\\dow", {{"RD", "FV"},
                           {"NRD", "       1"},
                           {"LP", "  1"},
                           {"KTO", "O"},
                           {"ODB", "K1"},
                           {"DATA", day}});
      append(d + "\\fa_n", {{"RD", "FV"},
                            {"NRD", "       1"},
                            {"KTO", "O"},
                            {"ODB", "K1"},
                            {"OBWN", "10"},
                            {"DATA", day}});
    }
  }
  V everywhere() {
    V out;
    for (const char* p : {"24\\05", "24\\06"}) {
      const std::string d(p);
      for (const std::string& r : rows(d + "\\zo", {"ODB", "NODB", "BOWN"}, true))
        out.push_back(d + " zo " + r);
      for (const char* t : {"dowod", "dow", "fa_n"})
        for (const std::string& r : rows(d + "\\" + t, {"KTO", "ODB"}))
          out.push_back(d + " " + t + " " + r);
    }
    return out;
  }
};

TEST_F(MonthsTest, CodeChangeRunsThroughEveryMonthAndIsLogged) {
  open();
  ASSERT_TRUE(ZMIEN_KOD(1, "K1", "K9"));
  EXPECT_EQ(everywhere(),
            V({"24\\05 zo K9|STARY|100.00", "24\\05 dowod O|K9", "24\\05 dowod D|K1",
               "24\\05 dow O|K9", "24\\05 fa_n O|K9", "24\\06 zo K9|STARY|100.00",
               "24\\06 dowod O|K9", "24\\06 dowod D|K1", "24\\06 dow O|K9", "24\\06 fa_n O|K9"}));
  EXPECT_NE(dir_.read("log/2024_06.txt").find(": 1 KOWALSKI JAN zmiana kodu O K1 na K9"),
            std::string::npos);
  // The current month's tables are open again, with the new code found by the index.
  store::SELECT(3);
  ASSERT_TRUE(store::AREA()->seek("K9").ok());
  EXPECT_TRUE(store::AREA()->found());
}

TEST_F(MonthsTest, CodeChangeFromTheScreenAsksThePasswordAndFollowsTheCard) {
  open();
  rights::M_NR = "0";
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "NADZOR"));
  // The form's box holds its warnings inside the frame and is gone once
  // the codes are given.
  std::string ostrzezenie, po_formularzu;
  look_at(1, [&] { ostrzezenie = row(18).substr(10, 66); });
  look_at(2, [&] { po_formularzu = row(14); });
  steps({{console::key_alt_f(6)},
         {ENTER, 'K', '9', ENTER},
         typed("T", false),
         typed("NADZOR"),
         {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(rows("24\\05\\zo", {"ODB"}), V({"K9"}));
  EXPECT_EQ(store::AREA(3)->str("ODB"), "K9      ");
  EXPECT_EQ(ostrzezenie,
            "\xBA 1) Zmiana dla wszystkich danych biezacego i poprzedniego roku  \xBA");
  EXPECT_EQ(po_formularzu.find("ZMIANA KODU"), std::string::npos) << po_formularzu;
}

TEST_F(MonthsTest, CodeChangeToAnExistingCodeMerges) {
  append("24\\06\\zo", {{"ODB", "K9"}, {"NODB", "NOWY"}, {"BOWN", "50"}, {"OBMA", "20"}});
  open();
  ASSERT_TRUE(ZMIEN_KOD(1, "K1", "K9"));
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "NODB", "BOWN", "OBMA"}, true),
            V({"K9|NOWY|150.00|20.00", "*K9|NOWY|50.00|20.00"}));
  EXPECT_EQ(rows("24\\05\\zo", {"ODB", "NODB", "BOWN"}), V({"K9|STARY|100.00"}));
}

// A disk that stops taking writes in the middle of the change: the change
// is not reported done, the failure is shown, and the new code is not made
// the working partner's.
TEST_F(MonthsTest, CodeChangeWhoseWritesFailIsReportedNotDone) {
  append("24\\06\\zo", {{"ODB", "K9"}, {"NODB", "NOWY"}, {"BOWN", "50"}});
  open();
  M_ODB = PADR("K1", 8);
  watch_messages(30);
  {
    sys::faults::Scope scope;
    sys::faults::arm(sys::IoOp::kWrite, 1, true);
    EXPECT_FALSE(ZMIEN_KOD(1, "K1", "K9"));
    EXPECT_GT(sys::faults::failed(), 0u);
  }
  EXPECT_TRUE(saw("Blad zapisu")) << "no message for the failed write";
  EXPECT_EQ(M_ODB, PADR("K1", 8));
}

TEST_F(MonthsTest, MonthThatCannotBeOpenedChangesNothingAnywhere) {
  open();
  const V before = everywhere();
  auto held =
      xbase::WorkArea::open(sys::resolve("24\\05\\fa_n.dbf").string(), "h", {.exclusive = true});
  ASSERT_TRUE(held.ok());
  watch_messages(30);
  EXPECT_FALSE(ZMIEN_KOD(1, "K1", "K9"));
  EXPECT_TRUE(saw("Problem z 24\\05\\fa_n"));
  ASSERT_TRUE((*held)->close().ok());
  EXPECT_EQ(everywhere(), before);
  EXPECT_NE(store::AREA(3), nullptr);  // the month is open again
}

// A damaged month stops a routine that runs over the months: the window names
// the file as it lies in the data directory and what is wrong (a held file
// keeps "Problem z"), and no month is changed.
TEST_F(MonthsTest, DamagedMonthIsNamedWithItsCauseAndChangesNothing) {
  struct Case {
    const char* table;
    std::function<bool()> run;
    const char* shown;
  };
  const Case cases[] = {
      {"24\\05\\fa_n", [] { return ZMIEN_KOD(1, "K1", "K9"); }, "24/05/fa_n.dbf: plik obciety"},
      {"24\\05\\zo", [] { return OCHRONA_DANYCH(1, "K1", 1); }, "24/05/zo.dbf: plik obciety"},
      // An idle list without a month's buyers would offer to delete them.
      {"24\\05\\dowod", [] { return !NIEAKTYWNI(2).empty(); }, "24/05/dowod.dbf: plik obciety"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const auto path = sys::resolve(std::string(c.table) + ".dbf");
    auto read = sys::read_file(path);
    ASSERT_TRUE(read.ok());
    const std::string whole = *read;
    {
      std::ofstream cut(path, std::ios::binary | std::ios::trunc);
      cut << whole.substr(0, 20);
    }
    open();
    V before = everywhere();
    watch_messages(30);
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(saw(c.shown));
    EXPECT_FALSE(saw("Problem z"));
    EXPECT_EQ(everywhere(), before);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
  }
}

TEST_F(MonthsTest, IdleCustomersAreDeletedOnlyWithoutBalanceAndSettlements) {
  append("24\\06\\zo", {{"ODB", "CICHY"}, {"NODB", "BEZ RUCHU"}});
  append("24\\06\\zo", {{"ODB", "DLUZNIK"}, {"BOWN", "5"}});
  append("24\\06\\zo", {{"ODB", "ROZLICZ"}});
  append("24\\06\\fa_n", {{"RD", "KP"}, {"KTO", "O"}, {"ODB", "ROZLICZ"}});
  append("24\\05\\dowod",
         {{"RD", "WZ"}, {"S_Z", "D"}, {"KTO", "O"}, {"ODB", "WZETKA"}, {"DATA", "20240510"}});
  append("24\\06\\zo", {{"ODB", "WZETKA"}});
  open();
  const V idle = NIEAKTYWNI(2);
  EXPECT_EQ(idle, V({"CICHY   ", "DLUZNIK ", "ROZLICZ "}));
  EXPECT_EQ(SKASUJ_KLIENTOW(idle), 1);
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "NR_INI"}, true),
            V({"K1|", "*CICHY|S", "DLUZNIK|", "ROZLICZ|", "WZETKA|"}));
  // Without a tax number: the one with settlements stays, and so do its settlements.
  EXPECT_EQ(SKASUJ_BEZ_NIP(), 1);  // WZETKA
  EXPECT_EQ(rows("24\\06\\zo", {"ODB"}), V({"K1", "DLUZNIK", "ROZLICZ"}));
  EXPECT_EQ(rows("24\\06\\fa_n", {"ODB"}), V({"K1", "ROZLICZ"}));
}

TEST_F(MonthsTest, IdleDeletionFromTheScreenNeedsOperatorZeroAndThePassword) {
  append("24\\06\\zo", {{"ODB", "CICHY"}});
  open();
  rights::M_NR = "0";
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "NADZOR"));
  // The list goes to EXCEL under the proposed name, then the deletion.
  steps({{'*'}, typed("2"), {ENTER}, typed("T", false), typed("NADZOR"), {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(rows("24\\06\\zo", {"ODB"}), V({"K1"}));
  auto x = xbase::WorkArea::open((dir_ / "excel/zooo_01.xls").string(), "x", {.read_only = true});
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE((*x)->go_top().ok());
  EXPECT_EQ((*x)->str("ODB"), "CICHY   ");
  EXPECT_EQ(*(*x)->reccount(), 1u);
}

TEST_F(MonthsTest, FillFromThePreviousMonthTakesMissingCardsAndEmptyTexts) {
  append("24\\05\\zo", {{"ODB", "K2"}, {"NODB", "Z MAJA"}, {"BOWN", "7"}});
  append("24\\05\\zd", {{"ODB", "D1"}, {"NODB", "DOSTAWCA"}});
  {
    // May's K1 has a town that June's lacks.
    auto a =
        xbase::WorkArea::open(sys::resolve("24\\05\\zo.dbf").string(), "m", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->go_top().ok());
    ASSERT_TRUE((*a)->put_str("MODB", "RADOM").ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  open();
  ASSERT_TRUE(AKTUALIZUJ_Z_POPRZEDNIEGO());
  EXPECT_EQ(rows("24\\06\\zo", {"ODB", "NODB", "MODB", "BOWN"}),
            V({"K1|STARY|RADOM|100.00", "K2|Z MAJA||"}));
  EXPECT_EQ(rows("24\\06\\zd", {"ODB", "NODB"}), V({"D1|DOSTAWCA"}));
}

TEST_F(MonthsTest, ScramblingKeepsTheWholeNameAndRestoresIt) {
  const std::string full(50, 'N');
  for (const char* p : {"24\\05\\zo", "24\\06\\zo"}) {
    auto a = xbase::WorkArea::open(sys::resolve(std::string(p) + ".dbf").string(), "m",
                                   {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->go_top().ok());
    ASSERT_TRUE((*a)->put_str("NODB", full).ok());
    ASSERT_TRUE((*a)->put_str("NODB1", "DRUGA LINIA").ok());
    ASSERT_TRUE((*a)->put_str("MODB", "RADOM").ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  open();
  const V before = rows("24\\05\\zo", {"NODB", "NODB1", "MODB"});
  ASSERT_TRUE(OCHRONA_DANYCH(1, "K1", 1));
  const V scrambled = rows("24\\06\\zo", {"NODB", "NODB1", "MODB"});
  EXPECT_EQ(scrambled[0].substr(0, 1), "\x02");
  EXPECT_EQ(scrambled[0].find("RADOM"), std::string::npos);
  ASSERT_TRUE(OCHRONA_DANYCH(1, "K1", 1));
  EXPECT_EQ(rows("24\\05\\zo", {"NODB", "NODB1", "MODB"}), before);
  EXPECT_EQ(rows("24\\06\\zo", {"NODB", "NODB1", "MODB"}), before);

  ASSERT_TRUE(OCHRONA_DANYCH(1, "K1", 2));
  EXPECT_EQ(rows("24\\06\\zo", {"MODB"}), V({std::string(20, 'X')}));
}

}  // namespace
}  // namespace velt::registers
