#include "store/close.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/message_window.h"
#include "core/date.h"
#include "core/keys.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/files.h"
#include "platform/sys/io.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "store/check.h"
#include "store/copy.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace velt::store {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const MarkerTest kNoMarkers = [](std::string_view) { return false; };
constexpr int kHotKey = 0x7F01;

using Row = std::map<std::string, std::string>;

// A data directory with the company record and one month of a small trade:
// three cards (one without stock, one in the costs warehouse), a customer,
// an invoice paid in cash and an issue note, their settlement, a dictionary
// and the cash account.
class CloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = &console::install_headless();
    Date::set_today(Date::from_ymd(2024, 6, 10));
    STACJA = 1;
    WWW.clear();
    KOREKTA__AS = false;
    HH_ARC.clear();
    J_WZ_PRZEN = "T";
    J_ZER_NRD = "N";
    J_TOCZ_KAS = "T";
    M_CLOSE_PO_KROKU = nullptr;
    make_month("05.24");
  }
  void TearDown() override {
    ZAMKNIJ_WSZYSTKO();
    J_WZ_PRZEN = "N";
    M_CLOSE_PO_KROKU = nullptr;
    ZEROWANIE_ZATWIERDZ = nullptr;
    Date::set_today(Date());
  }

  // The fixture month (BMR "mm.yy") in the current data directory, rebuilt
  // and open as at start.
  void make_month(const std::string& bmr, const std::string& wz_nrd = "       7") {
    const std::string p = period_of_bmr(bmr);
    const std::string day = std::to_string(full_year(bmr.substr(3))) + bmr.substr(0, 2) + "15";
    create("firma", "firma");
    append("firma", {{"BMR", bmr}, {"KP", "12"}, {"KW", "4"}, {"NO", "2"}, {"WE", "9"}});
    for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"}) {
      create(t, p + "\\" + t);
    }
    create("zn", "zn");
    create("prawa", "prawa");  // every installation has its operators
    append(p + "\\as", {{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"NAZWA", "ALFA"},
                        {"ILOSC", "10"},
                        {"CENA0", "2.5"},
                        {"CENA_01", "2"},
                        {"B_BO_I", "4"},
                        {"B_BO_W", "8"},
                        {"B_P_I", "8"},
                        {"B_R_I", "2"},
                        {"N_P_I", "5"},
                        {"N_R_I", "1"},
                        {"N_BO_I", "3"}});
    append(p + "\\as", {{"MAG", "1"}, {"INDEKS", "Z"}, {"NAZWA", "ZERO"}, {"CENA0", "1"}});
    append(p + "\\as", {{"MAG", "K"},
                        {"INDEKS", "C"},
                        {"NAZWA", "KOSZT"},
                        {"ILOSC", "3"},
                        {"CENA0", "7"},
                        {"CENA_PZ", "7"},
                        {"N_BO_I", "3"}});
    append(p + "\\zo", {{"ODB", "K1"}, {"NODB", "KLIENT"}, {"BOWN", "100"}, {"OBWN", "50"}});
    append(p + "\\dowod", {{"R_P", "R"},
                           {"S_Z", "S"},
                           {"RD", "FV"},
                           {"NRD", "       1"},
                           {"DATA", day},
                           {"MAG", "1"},
                           {"KTO", "O"},
                           {"ODB", "K1"},
                           {"KWOTA", "200"},
                           {"SPZ", "G"},
                           {"OPERATOR", "1"}});
    append(p + "\\dow", {{"R_P", "R"},
                         {"S_Z", "S"},
                         {"RD", "FV"},
                         {"NRD", "       1"},
                         {"DATA", day},
                         {"MAG", "1"},
                         {"LP", "  1"},
                         {"KTO", "O"},
                         {"ODB", "K1"},
                         {"INDEKS", "A"},
                         {"ILOSC", "2"},
                         {"CENA", "5"}});
    append(p + "\\dowod", {{"R_P", "R"},
                           {"S_Z", "D"},
                           {"RD", "WZ"},
                           {"NRD", wz_nrd},
                           {"DATA", day},
                           {"MAG", "1"},
                           {"KTO", "O"},
                           {"ODB", "K1"}});
    append(p + "\\dow", {{"R_P", "R"},
                         {"S_Z", "D"},
                         {"RD", "WZ"},
                         {"NRD", wz_nrd},
                         {"DATA", day},
                         {"MAG", "1"},
                         {"LP", "  1"},
                         {"KTO", "O"},
                         {"ODB", "K1"},
                         {"INDEKS", "A"},
                         {"ILOSC", "3"}});
    append(p + "\\fa_n", {{"KTO", "O"},
                          {"ODB", "K1"},
                          {"RD", "FV"},
                          {"NRD", "       1"},
                          {"MAG", "1"},
                          {"DATA", day},
                          {"OBWN", "123"}});
    append(p + "\\fa_n", {{"KTO", "O"}, {"ODB", "K1"}, {"RD", "KP"}, {"MAG", "0"}, {"DATA", day}});
    append(p + "\\slow", {{"RD", "FV"}, {"OPIS", "FAKTURA"}, {"R_P", "R"}, {"NRD", "5"}});
    append(p + "\\slow", {{"RD", "WZ"}, {"OPIS", "WYDANIE"}, {"R_P", "R"}, {"NRD", "7"}});
    append(p + "\\pk", {{"NRKON", "100"}, {"BOWN", "1000"}});
    ASSERT_TRUE(INIT_NTX());
  }

  static void create(const std::string& table, const std::string& file) {
    std::vector<xbase::FieldSpec> fields;
    for (const FieldSpec& f : layout(table, kNoMarkers).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    const sys::fs::path path = sys::resolve(file + ".dbf");
    (void)sys::make_dirs(path.parent_path());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << file;
  }

  static void append(const std::string& file, const Row& values) {
    auto area =
        xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "t", {.exclusive = true});
    ASSERT_TRUE(area.ok()) << file;
    xbase::Record r = (*area)->blank_record();
    for (const auto& [name, value] : values) {
      const int i = r.structure().index_of(name);
      ASSERT_GE(i, 0) << name;
      const char type = r.structure().field(i).type;
      ASSERT_TRUE((type == 'D' ? r.put_date(name, value) : r.put_str(name, value)).ok()) << name;
    }
    ASSERT_TRUE((*area)->try_append(r).ok());
    ASSERT_TRUE((*area)->close().ok());
  }

  // Live records of a table, each as the values of the named fields.
  static std::vector<std::string> rows(const std::string& file,
                                       const std::vector<std::string>& fields) {
    std::vector<std::string> out;
    auto area =
        xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "r", {.read_only = true});
    if (!area) return {"<missing " + file + ">"};
    (void)(*area)->go_top();
    for (; !(*area)->eof(); (void)(*area)->skip(1)) {
      std::string row;
      for (const std::string& f : fields) {
        if (!row.empty()) row += "|";
        row += ALLTRIM((*area)->str(f));
      }
      out.push_back(row);
    }
    return out;
  }

  std::string bmr() { return rows("firma", {"BMR"})[0]; }

  // Sets fields of the records of `file` whose `key` field holds `value`.
  static void edit(const std::string& file, const std::string& key, const std::string& value,
                   const Row& values) {
    auto area =
        xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "t", {.exclusive = true});
    ASSERT_TRUE(area.ok()) << file;
    int n = 0;
    for ((void)(*area)->go_top(); !(*area)->eof(); (void)(*area)->skip(1)) {
      if (ALLTRIM((*area)->str(key)) != value) continue;
      ++n;
      for (const auto& [name, v] : values) ASSERT_TRUE((*area)->put_str(name, v).ok()) << name;
    }
    EXPECT_EQ(n, 1) << file << " " << value;
    ASSERT_TRUE((*area)->close().ok());
  }

  // Everything a close decides, for comparing two runs.
  std::map<std::string, std::vector<std::string>> state() {
    std::map<std::string, std::vector<std::string>> s;
    s["firma"] = rows("firma", {"BMR", "KP", "KW", "NO", "WE"});
    for (const char* p : {"24\\05", "24\\06"}) {
      const std::string d(p);
      s[d + "as"] = rows(d + "\\as", {"MAG", "INDEKS", "ILOSC", "CENA0", "CENA_01", "B_BO_I",
                                      "B_BO_W", "B_P_I", "B_R_I", "N_BO_I", "N_P_I", "N_R_I"});
      s[d + "dow"] = rows(d + "\\dow", {"RD", "NRD", "DATA", "INDEKS", "ILOSC"});
      s[d + "dowod"] = rows(d + "\\dowod", {"RD", "NRD", "DATA", "DATA_WYD"});
      s[d + "zo"] = rows(d + "\\zo", {"ODB", "BOWN", "OBWN", "OBMA"});
      s[d + "fa_n"] = rows(d + "\\fa_n", {"RD", "NRD", "OBWN", "OBMA"});
      s[d + "slow"] = rows(d + "\\slow", {"RD", "NRD"});
      s[d + "pk"] = rows(d + "\\pk", {"NRKON", "BOWN", "OBWN", "SK_WN"});
    }
    return s;
  }

  // Runs `action` when the program waits at `at` seconds on the fake clock.
  void at_time(double at, std::function<void()> action) {
    console::con().set_hotkey(kHotKey, std::move(action));
    screen_->pause(at);
    screen_->type(kHotKey);
  }

  // Notes the message row, and the message window's text that may run on
  // to the rows around it, every quarter second for the next `seconds`.
  void watch(double seconds) {
    seen_.clear();
    console::con().set_hotkey(kHotKey, [this] {
      seen_.push_back(console::con().row_text(17) + "\n" +
                      velt::testing::message_text(console::con()));
    });
    for (double t = 0; t < seconds; t += 0.25) {
      screen_->pause(0.25);
      screen_->type(kHotKey);
    }
  }
  bool saw(const std::string& text) const {
    for (const std::string& row : seen_) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string screen_text() const {
    std::string out;
    for (int r = 0; r < 25; ++r) out += screen_->row_text(r) + "\n";
    return out;
  }

  std::vector<std::string> marks() {
    std::vector<std::string> out;
    if (auto list = sys::list_dir(sys::resolve("zamknij"), "*")) {
      for (const auto& e : *list) out.push_back(e.name);
    }
    return out;
  }

  testing::TestDir dir_;
  console::HeadlessBackend* screen_ = nullptr;
  std::vector<std::string> seen_;
};

TEST_F(CloseTest, MayIntoJuneCarriesCardsRegistersCountersAndCash) {
  ASSERT_TRUE(M_CLOSE(true));
  EXPECT_EQ(HH, "24\\06");
  EXPECT_EQ(HH_OLD, "24\\05");
  EXPECT_EQ(bmr(), "06.24");
  EXPECT_EQ(AREA(2)->alias(), "as");  // the new month is open
  EXPECT_THAT(marks(), IsEmpty());    // mark and safety copies gone

  // Cards: the zero card is dropped; the issue note's 3 went back to the May
  // card (13) and opens June, where the carried note issues them again (the
  // stock is recalculated when notes are carried); year values take the
  // month; the costs warehouse has no opening.
  EXPECT_THAT(rows("24\\06\\as", {"MAG", "INDEKS", "ILOSC", "CENA0", "CENA_01", "B_BO_I", "B_BO_W",
                                  "N_BO_I", "N_P_I", "N_R_I"}),
              ElementsAre("1|A|10.000|2.500000|2.500000|13.000|32.5000|3.000|13.000|0.000",
                          "K|C|0.000|0.000000|0.000000|0.000|0.0000|0.000|0.000|0.000"));
  EXPECT_THAT(rows("24\\05\\as", {"INDEKS", "ILOSC", "B_R_I"}),
              ElementsAre("A|13.000|-1.000", "Z||", "C|3.000|"));
  // The issue note moved into June on its first day; the invoice stayed.
  EXPECT_THAT(rows("24\\05\\dow", {"RD"}), ElementsAre("FV"));
  EXPECT_THAT(rows("24\\06\\dow", {"RD", "NRD", "DATA", "ILOSC"}),
              ElementsAre("WZ|7|20240601|3.000"));
  EXPECT_THAT(rows("24\\06\\dowod", {"RD", "NRD", "DATA", "DATA_WYD"}),
              ElementsAre("WZ|7|20240601|20240515"));
  // Open settlements only; the turnover is recomputed from them.
  EXPECT_THAT(rows("24\\06\\fa_n", {"RD", "OBWN"}), ElementsAre("FV|123.00"));
  EXPECT_THAT(rows("24\\06\\zo", {"ODB", "BOWN", "OBWN"}), ElementsAre("K1|100.00|123.00"));
  EXPECT_THAT(rows("24\\06\\slow", {"RD", "NRD"}), ElementsAre("FV|5", "WZ|7"));
  // Cash: 1000 at the start plus the invoice paid in cash.
  EXPECT_THAT(rows("24\\05\\pk", {"NRKON", "SK_WN"}), ElementsAre("100|1200.00",
                                                                  "\xFE"
                                                                  "1|200.00"));
  EXPECT_THAT(rows("24\\06\\pk", {"NRKON", "BOWN", "OBWN"}), ElementsAre("100|0.00|1200.00",
                                                                         "\xFE"
                                                                         "1|0.00|200.00"));
  EXPECT_THAT(rows("firma", {"KP", "KW"}), ElementsAre("12|4"));
  EXPECT_THAT(dir_.read("log/2024_05.txt"), HasSubstr("zamkniecie miesiaca 24\\05 -> 24\\06"));
}

// Closing December starts the year: cash counters, year values and
// document counters; "12.99" goes into the year 2000.
TEST_F(CloseTest, DecemberIntoJanuaryStartsTheYear) {
  struct Case {
    std::string bmr, today, next_bmr, next_dir;
    int next_year;
  };
  const std::vector<Case> cases = {
      {"12.24", "20250105", "01.25", "25/01", 2025},
      {"12.99", "20000105", "01.00", "00/01", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bmr);
    const sys::fs::path sub = dir_.path() / c.bmr;
    sys::fs::create_directories(sub);
    sys::set_data_dir(sub);
    ZAMKNIJ_WSZYSTKO();
    Date::set_today(Date::from_dbf(c.today));
    make_month(c.bmr);
    ASSERT_TRUE(M_CLOSE(true));
    EXPECT_EQ(bmr(), c.next_bmr);
    EXPECT_TRUE(sys::file_exists(sub / c.next_dir / "as.dbf"));
    EXPECT_EQ(Period::parse(HH)->year, c.next_year);
    EXPECT_THAT(rows("firma", {"KP", "KW", "NO", "WE"}), ElementsAre("0|0|0|0"));
    const std::string p = period_of_bmr(c.next_bmr);
    EXPECT_THAT(rows(p + "\\as", {"INDEKS", "N_BO_I", "N_BO_W", "N_P_I", "N_R_I", "B_BO_I"}),
                ElementsAre("A|13.000|32.50|0.000|0.000|13.000", "C|0.000|0.00|0.000|0.000|0.000"));
    EXPECT_THAT(rows(p + "\\slow", {"RD", "NRD"}), ElementsAre("FV|0", "WZ|0"));
    EXPECT_THAT(rows(p + "\\dow", {"RD", "DATA"}),
                ElementsAre("WZ|" + std::to_string(c.next_year) + "0101"));
  }
  sys::set_data_dir(dir_.path());
}

// A month closed twice: the June documents written meanwhile, a customer
// June added and June's own settlements are kept; a late May receipt enters
// June's opening and June's stock is recalculated from its lines.
TEST_F(CloseTest, RepeatedCloseRebuildsJuneFromMayAndKeepsJunesOwnWork) {
  ASSERT_TRUE(M_CLOSE(true));
  ZAMKNIJ_WSZYSTKO();
  append("24\\06\\dow", {{"R_P", "R"},
                         {"S_Z", "S"},
                         {"RD", "FV"},
                         {"NRD", "       6"},
                         {"DATA", "20240605"},
                         {"MAG", "1"},
                         {"LP", "  1"},
                         {"KTO", "O"},
                         {"ODB", "K9"},
                         {"INDEKS", "A"},
                         {"ILOSC", "1"},
                         {"CENA", "5"}});
  append("24\\06\\dowod", {{"R_P", "R"},
                           {"S_Z", "S"},
                           {"RD", "FV"},
                           {"NRD", "       6"},
                           {"DATA", "20240605"},
                           {"MAG", "1"},
                           {"KTO", "O"},
                           {"ODB", "K9"}});
  append("24\\06\\zo", {{"ODB", "K9"}, {"NODB", "NOWY"}});
  append("24\\06\\fa_n", {{"KTO", "O"},
                          {"ODB", "K9"},
                          {"RD", "FV"},
                          {"NRD", "       6"},
                          {"MAG", "1"},
                          {"DATA", "20240605"},
                          {"OBWN", "40"}});
  ASSERT_TRUE(INIT_DBF());

  screen_->type('T');  // "Chcesz miec ... ?"
  ASSERT_TRUE(ZM_BMR());
  EXPECT_EQ(HH, "24\\05");
  ZAMKNIJ_WSZYSTKO();
  append("24\\05\\dow", {{"R_P", "P"},
                         {"S_Z", "Z"},
                         {"RD", "PZ"},
                         {"NRD", "       3"},
                         {"DATA", "20240520"},
                         {"MAG", "1"},
                         {"LP", "  1"},
                         {"KTO", "D"},
                         {"ODB", "D1"},
                         {"INDEKS", "A"},
                         {"ILOSC", "5"},
                         {"CENA", "2.5"}});
  append("24\\05\\dowod", {{"R_P", "P"},
                           {"S_Z", "Z"},
                           {"RD", "PZ"},
                           {"NRD", "       3"},
                           {"DATA", "20240520"},
                           {"MAG", "1"},
                           {"KTO", "D"},
                           {"ODB", "D1"}});
  {  // posted as the document cycle does: onto May's card
    auto as =
        xbase::WorkArea::open(sys::resolve("24\\05\\as.dbf").string(), "as", {.exclusive = true});
    ASSERT_TRUE(as.ok());
    ASSERT_TRUE((*as)->go_top().ok());
    ASSERT_TRUE((*as)->put_num("ILOSC", 18).ok());
    ASSERT_TRUE((*as)->put_num("B_P_I", 13).ok());
    ASSERT_TRUE((*as)->close().ok());
  }
  ASSERT_TRUE(INIT_NTX());

  ASSERT_TRUE(M_CLOSE(true));
  EXPECT_EQ(bmr(), "06.24");
  EXPECT_THAT(marks(), IsEmpty());
  EXPECT_FALSE(sys::file_exists(dir_ / "24/06/as_.dbf"));
  EXPECT_TRUE(sys::file_exists(dir_ / "24/06/fa_n_.ntx"));  // the live index survives
  // Opening 18 (13 + 5 received late), less June's sale of 1 and the note's 3.
  EXPECT_THAT(rows("24\\06\\as", {"INDEKS", "B_BO_I", "B_R_I", "ILOSC"}),
              ElementsAre("A|18.000|4.000|14.000", "C|0.000|0.000|0.000"));
  // The issue note carried once, June's own invoice kept.
  EXPECT_THAT(rows("24\\06\\dowod", {"RD", "NRD"}), ElementsAre("WZ|7", "FV|6"));
  EXPECT_THAT(rows("24\\06\\zo", {"ODB", "OBWN"}), ElementsAre("K1|123.00", "K9|40.00"));
  EXPECT_THAT(rows("24\\06\\fa_n", {"ODB", "OBWN"}), ElementsAre("K1|123.00", "K9|40.00"));
}

// May closed, June worked in (partners edited in every register, an
// invoice carried from May settled), May closed again: June keeps its edits
// with May's balances, the settled invoice stays settled and the customer's
// balance is his open entries; the cash accounts are reused, and a receipt
// without an operator makes no operator's account.
TEST_F(CloseTest, RepeatedCloseKeepsJunesRegisterEditsAndSettlements) {
  ZAMKNIJ_WSZYSTKO();
  for (const char* t : {"zd", "zp", "zf"}) {
    append(std::string("24\\05\\") + t, {{"ODB", "P1"}, {"NODB", "MAJ"}, {"BOWN", "10"}});
  }
  append("zn", {{"ODB", "N1"}, {"NODB", "MAJ"}});
  append("24\\05\\dowod", {{"R_P", "R"},
                            {"S_Z", "S"},
                            {"RD", "PA"},
                            {"NRD", "       2"},
                            {"DATA", "20240516"},
                            {"MAG", "1"},
                            {"KTO", "O"},
                            {"ODB", "K1"},
                            {"KWOTA", "10"},
                            {"SPZ", "G"}});
  ASSERT_TRUE(INIT_NTX());
  ASSERT_TRUE(M_CLOSE(true));
  ZAMKNIJ_WSZYSTKO();

  // June: a phone and names changed, the carried invoice settled.
  edit("24\\06\\zo", "ODB", "K1", {{"TEL", "555-06"}, {"BOWN", "999"}});
  for (const char* t : {"zd", "zp", "zf"}) {
    edit(std::string("24\\06\\") + t, "ODB", "P1", {{"NODB", "CZERWIEC"}});
  }
  edit("zn", "ODB", "N1", {{"NODB", "CZERWIEC"}});
  {
    auto fa = xbase::WorkArea::open(sys::resolve("24\\06\\fa_n.dbf").string(), "fa",
                                    {.exclusive = true});
    auto nx = xbase::WorkArea::open(sys::resolve("24\\06\\fa_nx.dbf").string(), "nx",
                                    {.exclusive = true});
    ASSERT_TRUE(fa.ok() && nx.ok());
    ASSERT_TRUE((*fa)->go_top().ok());
    ASSERT_EQ(ALLTRIM((*fa)->str("RD")), "FV");
    xbase::Record r = (*nx)->blank_record();
    ASSERT_TRUE(FieldPlan(r.structure(), (*fa)->structure()).copy((*fa)->record(), r).ok());
    ASSERT_TRUE(r.put_date("R_DATA", "20240607").ok());
    ASSERT_TRUE(r.put_str("R_CZAS", "10:00:00").ok());
    ASSERT_TRUE((*nx)->try_append(r).ok());
    ASSERT_TRUE((*fa)->delete_record().ok());
    ASSERT_TRUE((*fa)->close().ok());
    ASSERT_TRUE((*nx)->close().ok());
  }
  ASSERT_TRUE(INIT_NTX());

  // Back in May: the opening balances are corrected, then May is closed again.
  screen_->type('T');  // "Chcesz miec ... ?"
  ASSERT_TRUE(ZM_BMR());
  ZAMKNIJ_WSZYSTKO();
  edit("24\\05\\zo", "ODB", "K1", {{"BOWN", "150"}});
  for (const char* t : {"zd", "zp", "zf"}) {
    edit(std::string("24\\05\\") + t, "ODB", "P1", {{"BOWN", "20"}});
  }
  ASSERT_TRUE(INIT_NTX());
  ASSERT_TRUE(M_CLOSE(true));

  EXPECT_THAT(rows("24\\06\\zo", {"ODB", "TEL", "BOWN", "OBWN"}),
              ElementsAre("K1|555-06|150.00|0.00"));
  for (const char* t : {"zd", "zp", "zf"}) {
    EXPECT_THAT(rows(std::string("24\\06\\") + t, {"ODB", "NODB", "BOWN"}),
                ElementsAre("P1|CZERWIEC|20.00"))
        << t;
  }
  EXPECT_THAT(rows("zn", {"ODB", "NODB"}), ElementsAre("N1|CZERWIEC"));
  EXPECT_THAT(rows("24\\06\\fa_n", {"RD", "NRD"}), IsEmpty());
  EXPECT_THAT(rows("24\\06\\fa_nx", {"RD", "NRD", "OBWN"}), ElementsAre("FV|1|123.00"));
  // 1000 at the start, the invoice's 200 and the receipt's 10; the
  // operator's account once, none for the receipt without an operator.
  EXPECT_THAT(rows("24\\05\\pk", {"NRKON", "SK_WN"}), ElementsAre("100|1210.00",
                                                                  "\xFE"
                                                                  "1|200.00"));
  EXPECT_THAT(dir_.read("log/2024_05.txt"), HasSubstr("1 dow. kasowych bez operatora w dowod"));
}

// Notes carried by the month's list (not every note) are issued again in
// June and their headers get back the totals the month opening cleared;
// "KELNER.TXT" carries none even when every note is to be carried.
TEST_F(CloseTest, NotesCarriedByTheListAreIssuedInTheNewMonth) {
  struct Case {
    std::string name, wz_przen;
    std::vector<std::pair<std::string, std::string>> list;  // ODB, NRD
    bool kelner;
    std::vector<std::string> may_dow;
    std::string june_card;  // INDEKS|B_BO_I|B_R_I|ILOSC
    std::vector<std::string> june_dowod;
  };
  const std::vector<Case> cases = {
      {"all notes of the contractor", "N", {{"K1", ""}}, false, {"FV"}, "A|13.000|3.000|10.000",
       {"WZ|7|7.50"}},
      {"the listed number", "N", {{"K1", "7"}}, false, {"FV"}, "A|13.000|3.000|10.000",
       {"WZ|7|7.50"}},
      {"another contractor's list", "N", {{"K2", "7"}}, false, {"FV", "WZ"},
       "A|10.000|0.000|10.000", {}},
      {"KELNER.TXT", "T", {}, true, {"FV", "WZ"}, "A|10.000|0.000|10.000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sys::fs::path sub = dir_.path() / ("lista" + std::to_string(&c - cases.data()));
    sys::fs::create_directories(sub);
    sys::set_data_dir(sub);
    ZAMKNIJ_WSZYSTKO();
    J_WZ_PRZEN = c.wz_przen;
    if (c.kelner) {
      ASSERT_TRUE(sys::write_file_atomic(sys::resolve("KELNER.TXT"), "").ok());
    }
    make_month("05.24");
    if (!c.list.empty()) {
      const std::string list = sys::resolve("WZ_2024_05.DBF").string();
      ASSERT_TRUE(xbase::DbfFile::create(list, {{"ODB", 'C', 8, 0}, {"NRD", 'C', 8, 0}}).ok());
      for (const auto& [odb, nrd] : c.list) append("wz_2024_05", {{"ODB", odb}, {"NRD", nrd}});
    }
    ASSERT_TRUE(M_CLOSE(true));
    EXPECT_EQ(rows("24\\05\\dow", {"RD"}), c.may_dow);
    EXPECT_THAT(rows("24\\06\\as", {"INDEKS", "B_BO_I", "B_R_I", "ILOSC"}),
                ElementsAre(c.june_card, "C|0.000|0.000|0.000"));
    EXPECT_EQ(rows("24\\06\\dowod", {"RD", "NRD", "WARTOSC0"}), c.june_dowod);
  }
  sys::set_data_dir(dir_.path());
}

// A carried note whose number June already uses gets 10000000 + its number
// in lines and header alike; one that would need a ninth digit stops the
// close before anything is lost.
TEST_F(CloseTest, CarriedIssueNoteNumberCollision) {
  struct Case {
    std::string nrd;
    bool closes;
    std::string june_numbers;
  };
  const std::vector<Case> cases = {
      {"       7", true, "7|10000007"},
      {"99999999", false, "99999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nrd);
    const sys::fs::path sub = dir_.path() / ALLTRIM(c.nrd);
    sys::fs::create_directories(sub);
    sys::set_data_dir(sub);
    ZAMKNIJ_WSZYSTKO();
    make_month("05.24", c.nrd);
    ZAMKNIJ_WSZYSTKO();
    // June was opened before May was closed and has its own issue note.
    create("dow", "24\\06\\dow");
    create("dowod", "24\\06\\dowod");
    create("as", "24\\06\\as");
    append("24\\06\\dow", {{"R_P", "R"},
                           {"RD", "WZ"},
                           {"NRD", c.nrd},
                           {"DATA", "20240603"},
                           {"MAG", "1"},
                           {"KTO", "O"},
                           {"ODB", "K1"},
                           {"INDEKS", "A"}});
    append("24\\06\\dowod", {{"R_P", "R"},
                             {"RD", "WZ"},
                             {"NRD", c.nrd},
                             {"DATA", "20240603"},
                             {"MAG", "1"},
                             {"KTO", "O"},
                             {"ODB", "K1"}});
    ASSERT_TRUE(INIT_DBF());
    watch(30);
    EXPECT_EQ(M_CLOSE(true), c.closes);
    std::string dow_numbers, dowod_numbers;
    for (const std::string& r : rows("24\\06\\dow", {"NRD"}))
      dow_numbers += (dow_numbers.empty() ? "" : "|") + r;
    for (const std::string& r : rows("24\\06\\dowod", {"NRD"}))
      dowod_numbers += (dowod_numbers.empty() ? "" : "|") + r;
    EXPECT_EQ(dow_numbers, c.june_numbers);
    EXPECT_EQ(dowod_numbers, c.june_numbers);
    if (!c.closes) {
      EXPECT_TRUE(saw("numer zajety"));
      EXPECT_EQ(bmr(), "05.24");
      EXPECT_THAT(rows("24\\05\\dow", {"RD"}), ElementsAre("FV", "WZ"));
      EXPECT_THAT(rows("24\\05\\as", {"INDEKS", "ILOSC"}),
                  ElementsAre("A|10.000", "Z|", "C|3.000"));
      EXPECT_THAT(marks(), IsEmpty());
    }
  }
  sys::set_data_dir(dir_.path());
}

// A close killed at a step leaves its mark: the next start warns, and a
// repeated close undoes the remains and ends exactly as an undisturbed one.
TEST_F(CloseTest, KilledCloseIsWarnedAndARepeatedCloseEndsConsistent) {
  ZAMKNIJ_WSZYSTKO();
  const sys::fs::path ref = dir_.path() / "ref";
  sys::fs::create_directories(ref);
  sys::set_data_dir(ref);
  make_month("05.24");
  ASSERT_TRUE(M_CLOSE(true));
  ZAMKNIJ_WSZYSTKO();
  const auto expected = state();

  int run = 0;
  for (const std::string step : {"notes carried", "settlements", "month opened"}) {
    SCOPED_TRACE(step);
    const sys::fs::path sub = dir_.path() / ("k" + std::to_string(++run));
    sys::fs::create_directories(sub);
    sys::set_data_dir(sub);
    make_month("05.24");
    ZAMKNIJ_WSZYSTKO();  // the child opens the tables itself
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      M_CLOSE_PO_KROKU = [step](std::string_view s) {
        if (s == step) ::raise(SIGKILL);
      };
      (void)M_CLOSE(true);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_THAT(marks(), ::testing::Contains("r2024m05.txt"));

    ASSERT_TRUE(INIT_NTX());
    EXPECT_THAT(screen_text(), HasSubstr("MASZ ZLE ZAMKNIETY MIESIAC"));
    if (HH != "24\\05") {
      screen_->type('T');
      ASSERT_TRUE(ZM_BMR());
    }
    ASSERT_TRUE(M_CLOSE(true));
    ZAMKNIJ_WSZYSTKO();
    EXPECT_EQ(state(), expected);
    EXPECT_THAT(marks(), IsEmpty());
  }
  sys::set_data_dir(dir_.path());
}

// Every write, sync and rename of a close made to fail in turn (a sample of
// the writes, all of the syncs and renames): the close either completes or
// says it stopped and leaves both months as before; the check then finds
// nothing wrong, and the next close ends exactly as an undisturbed one.
TEST_F(CloseTest, AFailedWriteAnywhereInTheCloseLosesAndDoublesNothing) {
  ZAMKNIJ_WSZYSTKO();
  const auto before = state();
  ASSERT_TRUE(INIT_DBF());
  sys::faults::Scope scope;
  sys::faults::disarm();
  ASSERT_TRUE(M_CLOSE(true));
  const std::uint64_t calls[] = {sys::faults::count(sys::IoOp::kWrite),
                                 sys::faults::count(sys::IoOp::kSync),
                                 sys::faults::count(sys::IoOp::kRename)};
  ZAMKNIJ_WSZYSTKO();
  const auto expected = state();

  int run = 0;
  for (const sys::IoOp op : {sys::IoOp::kWrite, sys::IoOp::kSync, sys::IoOp::kRename}) {
    const std::uint64_t total = calls[static_cast<int>(op)];
    ASSERT_GT(total, 0u);
    const std::uint64_t stride = std::max<std::uint64_t>(1, total / 6);
    for (std::uint64_t nth = 1; nth <= total; nth += stride) {
      SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + " call " + std::to_string(nth));
      const sys::fs::path sub = dir_.path() / ("f" + std::to_string(++run));
      sys::fs::create_directories(sub);
      sys::set_data_dir(sub);
      make_month("05.24");
      sys::faults::arm(op, nth);
      const bool closed = M_CLOSE(true);
      const bool hit = sys::faults::failed() > 0;
      sys::faults::disarm();
      ZAMKNIJ_WSZYSTKO();
      // Undone whole, or (a failure after the last change) done whole.
      const auto after = state();
      EXPECT_TRUE(after == before || after == expected) << ::testing::PrintToString(after);
      if (!closed) {
        EXPECT_TRUE(hit);
      }
      EXPECT_THAT(marks(), IsEmpty());
      std::ostringstream report;
      EXPECT_EQ(check_data(sub.string(), report).problems, 0) << report.str();
      if (after == before) {
        ASSERT_TRUE(INIT_DBF());
        ASSERT_TRUE(M_CLOSE(true));
        ZAMKNIJ_WSZYSTKO();
      }
      EXPECT_EQ(state(), expected);
      EXPECT_THAT(marks(), IsEmpty());
    }
  }
  sys::set_data_dir(dir_.path());
}

// The full rebuild failing at a write, sync or rename (a sample of each):
// it says so, the check names nothing or only indexes the next rebuild
// makes anew, and the next rebuild ends with every record once.
TEST_F(CloseTest, AFailedWriteInTheRebuildIsMendedByTheNextRebuild) {
  ZAMKNIJ_WSZYSTKO();
  const auto expected = state();
  sys::faults::Scope scope;
  sys::faults::disarm();
  ASSERT_TRUE(INIT_NTX());
  const std::uint64_t calls[] = {sys::faults::count(sys::IoOp::kWrite),
                                 sys::faults::count(sys::IoOp::kSync),
                                 sys::faults::count(sys::IoOp::kRename)};
  ZAMKNIJ_WSZYSTKO();
  ASSERT_EQ(state(), expected);

  int run = 0;
  for (const sys::IoOp op : {sys::IoOp::kWrite, sys::IoOp::kSync, sys::IoOp::kRename}) {
    const std::uint64_t total = calls[static_cast<int>(op)];
    ASSERT_GT(total, 0u);
    const std::uint64_t stride = std::max<std::uint64_t>(1, total / 6);
    for (std::uint64_t nth = 1; nth <= total; nth += stride) {
      SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + " call " + std::to_string(nth));
      const sys::fs::path sub = dir_.path() / ("r" + std::to_string(++run));
      sys::fs::create_directories(sub);
      sys::set_data_dir(sub);
      make_month("05.24");
      ZAMKNIJ_WSZYSTKO();
      sys::faults::arm(op, nth);
      const bool rebuilt = INIT_NTX();
      const bool hit = sys::faults::failed() > 0;
      sys::faults::disarm();
      ZAMKNIJ_WSZYSTKO();
      if (!rebuilt) {
        EXPECT_TRUE(hit);
      }
      ASSERT_TRUE(INIT_NTX());
      ZAMKNIJ_WSZYSTKO();
      EXPECT_EQ(state(), expected);
      std::ostringstream report;
      EXPECT_EQ(check_data(sub.string(), report).problems, 0) << report.str();
    }
  }
  sys::set_data_dir(dir_.path());
}

// Excise counters: the next month's table opens with a record carrying the
// closed month's last counter; a new year starts from 0.
TEST_F(CloseTest, ExciseCountersOpenTheNextMonthWithTheLastCounter) {
  struct Case {
    std::string bmr, today, next;
    std::vector<std::string> counters;  // the closed month's NR values
    std::string opening;
  };
  const std::vector<Case> cases = {
      {"05.24", "20240610", "24\\06", {"12", "17", "15"}, "20240601|17|BO"},
      {"03.24", "20240410", "24\\04", {}, "20240401|0|BO"},  // no table yet
      {"12.24", "20250105", "25\\01", {"30"}, "20250101|0|BO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bmr);
    const sys::fs::path sub = dir_.path() / ("akc" + c.bmr);
    sys::fs::create_directories(sub);
    sys::set_data_dir(sub);
    ZAMKNIJ_WSZYSTKO();
    Date::set_today(Date::from_dbf(c.today));
    make_month(c.bmr);
    dir_.write("akc" + c.bmr + "/AKCYZANR.TXT", "");
    const std::string p = period_of_bmr(c.bmr);
    if (!c.counters.empty()) {
      create("akcyza", p + "\\akcyza");
      for (const std::string& nr : c.counters) append(p + "\\akcyza", {{"NR", nr}, {"OPIS", "FV"}});
    }
    ASSERT_TRUE(M_CLOSE(true));
    EXPECT_THAT(rows(c.next + "\\akcyza", {"DATA", "NR", "OPIS"}), ElementsAre(c.opening));
  }
  sys::set_data_dir(dir_.path());
}

TEST_F(CloseTest, RefusalsChangeNothing) {
  // No month before May.
  std::string shown;
  at_time(0.5, [&] { shown = console::con().row_text(17); });
  EXPECT_FALSE(ZM_BMR());
  EXPECT_THAT(shown, HasSubstr("Zmiana nie jest mozliwa /brak baz/"));

  // Another workstation holds the company table (a second open in this
  // process conflicts like another process would).
  xbase::Workspace other;
  ASSERT_TRUE(other.use(1, sys::resolve("firma.dbf").string(), "firma").ok());
  at_time(15.5, [&] { shown = console::con().row_text(17); });
  EXPECT_FALSE(M_CLOSE(true));
  EXPECT_THAT(shown, HasSubstr("Wszyscy musza wyjsc z programu"));
  EXPECT_FALSE(sys::dir_exists(dir_ / "24/06"));
  EXPECT_THAT(marks(), IsEmpty());
  ASSERT_TRUE(other.close_all().ok());

  // Archive mode.
  HH_ARC = "24\\04";
  EXPECT_FALSE(M_CLOSE(true));
  EXPECT_FALSE(RATUNEK());
  HH_ARC.clear();

  // A value too wide for its field is refused, never cut; May stays whole.
  ZAMKNIJ_WSZYSTKO();
  append("24\\05\\as",
         {{"MAG", "1"}, {"INDEKS", "W"}, {"ILOSC", "999999999999"}, {"CENA0", "999999"}});
  ASSERT_TRUE(INIT_DBF());
  watch(30);
  EXPECT_FALSE(M_CLOSE(true));
  EXPECT_TRUE(saw("Za duza wartosc B_BO_W w AS"));
  EXPECT_EQ(bmr(), "05.24");
  EXPECT_FALSE(sys::file_exists(dir_ / "24/06/as.dbf"));
  EXPECT_THAT(rows("24\\05\\dow", {"RD"}), ElementsAre("FV", "WZ"));
  EXPECT_THAT(marks(), IsEmpty());
  ZAMKNIJ_WSZYSTKO();
  ASSERT_TRUE(INIT_DBF());

  // A refusal leaves the workstation in its month with its tables open; a
  // "no" to the move to April is a refusal too.
  create("as", "24\\04\\as");
  ASSERT_TRUE(other.use(1, sys::resolve("firma.dbf").string(), "firma").ok());
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "M_CLOSE" : "ZM_BMR");
    watch(30);
    EXPECT_FALSE(close ? M_CLOSE(true) : ZM_BMR());
    EXPECT_TRUE(saw("Wszyscy musza wyjsc z programu"));
    ASSERT_NE(AREA(2), nullptr);
    EXPECT_EQ(AREA(2)->alias(), "as");
    EXPECT_EQ(HH, "24\\05");
  }
  ASSERT_TRUE(other.close_all().ok());
  screen_->type('N');  // "Chcesz miec ... ?"
  EXPECT_FALSE(ZM_BMR());
  EXPECT_EQ(bmr(), "05.24");
  ASSERT_NE(AREA(2), nullptr);
  EXPECT_EQ(AREA(2)->alias(), "as");
}

// A table found damaged in the middle of the close is named with what is
// wrong ("niedostepny" means another workstation holds it) and the close is
// undone: May stays the month.
TEST_F(CloseTest, DamagedTableIsNamedAndTheCloseUndone) {
  std::filesystem::resize_file(dir_ / "24/05/zf.dbf", 20);
  watch(30);
  EXPECT_FALSE(M_CLOSE(true));
  EXPECT_TRUE(saw("24/05/zf.dbf: plik obciety"));
  EXPECT_FALSE(saw("niedostepny"));
  EXPECT_EQ(bmr(), "05.24");
  EXPECT_THAT(marks(), IsEmpty());
}

// The warnings before closing a month that has not ended; Esc at any of
// them abandons, a key after the last one closes anyway.
TEST_F(CloseTest, EarlyCloseWarnsAndNeverTouchesTheClock) {
  Date::set_today(Date::from_ymd(2024, 5, 30));
  struct Case {
    std::vector<int> keys;
    bool closes;
  };
  const std::vector<Case> cases = {
      {{ESC}, false},
      {{ENTER, ESC}, false},
      {{ENTER, ENTER, ENTER, ENTER, ENTER, 'x'}, true},
      {{ENTER, ENTER, ENTER, ENTER, ENTER}, false},  // no answer to the last one
  };
  for (const Case& c : cases) {
    for (int k : c.keys) screen_->type(k);
    EXPECT_EQ(SPR_ZAMKNIECIE("KOWALSKI"), c.closes);
    EXPECT_TRUE(screen_->script_done());
  }
  Date::set_today(Date::from_ymd(2024, 6, 3));
  EXPECT_TRUE(SPR_ZAMKNIECIE("KOWALSKI"));
  J_WITEK2 = "ZAMKNIECIE U KLIENTA";
  EXPECT_FALSE(SPR_ZAMKNIECIE("KOWALSKI"));
  J_WITEK2 = std::string(35, ' ');
}

TEST_F(CloseTest, SoftZeroingNeedsApprovalAndKeepsCardsAndContractors) {
  for (const bool approved : {false, true}) {
    SCOPED_TRACE(approved);
    bool asked = false;
    ZEROWANIE_ZATWIERDZ = [&] {
      asked = true;
      return approved;
    };
    screen_->type('1');
    ZEROWANIE();
    EXPECT_TRUE(asked);
    EXPECT_EQ(AREA(2)->alias(), "as");  // rebuilt and open again
    if (!approved) {
      EXPECT_THAT(rows("24\\05\\dow", {"RD"}), ElementsAre("FV", "WZ"));
      continue;
    }
    EXPECT_THAT(rows("24\\05\\as", {"INDEKS", "ILOSC", "B_BO_I", "N_P_I"}),
                ElementsAre("A|0.000|0.000|0.000", "Z|0.000|0.000|0.000", "C|0.000|0.000|0.000"));
    EXPECT_THAT(rows("24\\05\\zo", {"ODB", "BOWN", "OBWN"}), ElementsAre("K1|0.00|0.00"));
    EXPECT_THAT(rows("24\\05\\dow", {"RD"}), IsEmpty());
    EXPECT_THAT(rows("24\\05\\dowod", {"RD"}), IsEmpty());
    EXPECT_THAT(rows("24\\05\\fa_n", {"RD"}), IsEmpty());
    EXPECT_THAT(rows("24\\05\\slow", {"RD", "NRD"}), ElementsAre("FV|0", "WZ|0"));
    EXPECT_THAT(rows("24\\05\\pk", {"NRKON", "BOWN"}), ElementsAre("100|0.00"));
    EXPECT_THAT(rows("firma", {"KP", "KW", "WE"}), ElementsAre("0|0|0"));
  }
}

}  // namespace
}  // namespace velt::store
