#include "store/periods.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "store/indexes.h"
#include "store/workspace.h"

namespace velt::store {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using xbase::WorkArea;

const MarkerTest kNoMarkers = [](std::string_view) { return false; };

// A data directory with the company record and the tables of the period
// 24\05 as the layout catalogue creates them, and a headless console.
class PeriodFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = &console::install_headless();
    Date::set_today(Date::from_ymd(2024, 5, 20));
    STACJA = 1;
    WWW.clear();
    KOREKTA__AS = false;
    HH_ARC.clear();
    create("firma", "firma");
    append("firma", {{"BMR", "05.24"}, {"NODB", "FIRMA"}});
    make_period("24\\05");
  }
  void TearDown() override {
    ZAMKNIJ_WSZYSTKO();
    Date::set_today(Date());
  }

  void make_period(const std::string& period) {
    for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"}) {
      create(t, period + "\\" + t);
    }
    if (!sys::file_exists(sys::resolve("zn.dbf"))) create("zn", "zn");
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

  static void append(const std::string& file, const std::map<std::string, std::string>& values) {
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

  static std::string order_of(WorkArea* a, int order, const std::string& field) {
    std::string out;
    EXPECT_TRUE(a->set_order(order).ok());
    EXPECT_TRUE(a->go_top().ok());
    for (; !a->eof(); (void)a->skip(1)) out += ALLTRIM(a->str(field)) + " ";
    return out;
  }

  std::string screen_text() const {
    std::string out;
    for (int r = 0; r < 25; ++r) out += screen_->row_text(r) + "\n";
    return out;
  }

  testing::TestDir dir_;
  console::HeadlessBackend* screen_ = nullptr;
};

TEST_F(PeriodFixture, RebuildThenOpenPutsEveryTableInItsSlotWithItsIndexes) {
  append("24\\05\\as", {{"MAG", "2"}, {"INDEKS", " B"}, {"NAZWA", "ZETA"}});
  append("24\\05\\as", {{"MAG", "1"}, {"INDEKS", "C"}, {"NAZWA", "ALFA"}});
  append("24\\05\\slow", {{"RD", "FV"}});
  append("24\\05\\slow", {{"RD", ""}, {"OPIS", "PUSTY"}});

  ASSERT_TRUE(INIT_NTX());
  EXPECT_EQ(HH, "24\\05");
  EXPECT_EQ(PLIK, "rob\\wydruk01.prn");
  EXPECT_TRUE(BYLO_INDEKSOWANIE);

  struct Slot {
    int slot;
    std::string alias;
    std::vector<std::string> expressions;
  };
  const std::vector<Slot> slots = {
      {1, "firma", {}},
      {2, "as", {"MAG+INDEKS", "NAZWA"}},
      {3, "zo", {"ODB", "REGON+STR(RECNO(),4)"}},
      {4, "dd", {"MAG+INDEKS+LP"}},
      {5,
       "dow",
       {"RD+NRD+LP", "DTOS(DATA)+IIF(R_P=\"P\",\"A\",R_P)+S_Z+RD+NRD+LP", "DTOS(DATA)+MAG+INDEKS"}},
      {6, "dowod", {"RD+NRD+STR(RECNO(),6)", "DTOS(DATA)+R_P+S_Z+RD+NRD+STR(RECNO(),6)"}},
      {7,
       "fa_n",
       {"RD+NRD+STR(RECNO(),6)",
        "KTO+ODB+IIF(MAG<>\"0\",RD+\"-\"+NRD,LEFT(TRESC,12))+STR(OBWN+OBMA,15,2)+STR(RECNO(),6)"}},
      {8, "fa_nx", {"DTOS(R_DATA)+R_CZAS+ZAP+STR(RECNO(),6)"}},
      {9, "slow", {"RD"}},
      {10, "pk", {"NRKON"}},
      {103, "zd", {"ODB"}},
      {104, "zp", {"ODB"}},
      {203, "zf", {"ODB"}},
      {204, "zn", {"ODB"}},
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.alias);
    WorkArea* a = AREA(s.slot);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->alias(), s.alias);
    EXPECT_FALSE(a->exclusive() && s.slot != 4);  // only the line buffer is exclusive
    EXPECT_EQ(attached_expressions(*a), s.expressions);
  }
  EXPECT_EQ(AREA(4)->order(), 0);  // the buffer stays in natural order
  EXPECT_TRUE(sys::file_exists(sys::resolve("rob\\d01.ntx")));
  EXPECT_TRUE(sys::file_exists(sys::resolve("24\\05\\fa_nx.dbf")));

  // Codes left-trimmed, orders really built; the blank dictionary type set aside.
  EXPECT_EQ(order_of(AREA(2), 1, "INDEKS"), "C B ");
  EXPECT_EQ(order_of(AREA(2), 2, "NAZWA"), "ALFA ZETA ");
  EXPECT_EQ(order_of(AREA(9), 1, "RD"), "FV ");
  EXPECT_THAT(rows("24\\05\\kw_slow", {"OPIS", "KW_POWOD"}), ElementsAre(HasSubstr("PUSTY")));
  EXPECT_EQ(I_AS_GRUPA, 0);
  EXPECT_FALSE(JEST_KOD13);
  EXPECT_TRUE(JEST_CENA_N);

  // A second start opens the same without rebuilding.
  ZAMKNIJ_WSZYSTKO();
  ASSERT_TRUE(INIT_DBF());
  EXPECT_EQ(attached_expressions(*AREA(2)), (std::vector<std::string>{"MAG+INDEKS", "NAZWA"}));
  EXPECT_EQ(AREA(12), nullptr);
}

TEST_F(PeriodFixture, MarkerVariantsGiveTheirStockOrdersAndGroupOrder) {
  dir_.write("KOD13.TXT", "");
  dir_.write("AS_GRUPA.TXT", "");
  ASSERT_TRUE(INIT_NTX());
  EXPECT_EQ(attached_expressions(*AREA(2)),
            (std::vector<std::string>{"MAG+INDEKS", "KOD13", "NAZWA", "T_W_O_K+MAG+INDEKS"}));
  EXPECT_TRUE(AREA(2)->index(2).info().descending);
  EXPECT_TRUE(JEST_KOD13);
  EXPECT_EQ(I_AS_GRUPA, 4);
}

TEST_F(PeriodFixture, UnfinishedCloseIsReported) {
  dir_.write("zamknij/R2024M04.TXT", "x");
  ASSERT_TRUE(INIT_NTX());
  const std::string text = screen_text();
  EXPECT_THAT(text, HasSubstr("MASZ ZLE ZAMKNIETY MIESIAC"));
  EXPECT_THAT(text, HasSubstr("Rok 2024  miesiac 04"));
  EXPECT_THAT(text, HasSubstr("Zmien biezacy okres i jeszcze raz zamknij"));
}

// The company names a month without stock cards: the operator is asked before
// the installation moves to the newest month that has them.
TEST_F(PeriodFixture, MissingStockTableAsksBeforeMovingThePeriod) {
  Date::set_today(Date::from_ymd(2024, 6, 10));
  {
    auto firma =
        xbase::WorkArea::open(sys::resolve("firma.dbf").string(), "f", {.exclusive = true});
    ASSERT_TRUE(firma.ok());
    ASSERT_TRUE((*firma)->go_top().ok());
    ASSERT_TRUE((*firma)->put_str("BMR", "06.24").ok());
    ASSERT_TRUE((*firma)->close().ok());
  }
  for (const char answer : {'N', 'T'}) {
    SCOPED_TRACE(answer);
    std::string asked;
    screen_->on_idle([&] {
      asked = screen_->row_text(17);
      screen_->type(answer);
      return true;
    });
    const bool ok = INIT_NTX();
    EXPECT_THAT(asked, HasSubstr("24\\05"));
    EXPECT_EQ(ok, answer == 'T');
    EXPECT_EQ(rows("firma", {"BMR"})[0], answer == 'T' ? "05.24" : "06.24");
    ZAMKNIJ_WSZYSTKO();
  }
  EXPECT_THAT(dir_.read("log/2024_05.txt"), HasSubstr("24\\06 -> 24\\05"));
  EXPECT_THAT(dir_.read("log/2024_06.txt"), HasSubstr("nie zmieniono okresu"));
}

TEST_F(PeriodFixture, RebuildDeletesOnlyScratchFilesWithoutExtension) {
  for (const char* f : {"velt", "run", "xxx1", "12345", "notatki.txt"}) dir_.write(f, "x");
  dir_.write("rob/wydruk01.prn", "druk");
  dir_.write("rob/stary.dbf", "x");
  ASSERT_TRUE(INIT_NTX());
  for (const char* kept : {"velt", "run", "notatki.txt", "rob/wydruk01.prn"}) {
    EXPECT_TRUE(sys::file_exists(dir_ / kept)) << kept;
  }
  for (const char* gone : {"xxx1", "12345", "rob/stary.dbf"}) {
    EXPECT_FALSE(sys::file_exists(dir_ / gone)) << gone;
  }
}

// Month opening: settlement entries that cannot be posted to a register are
// kept in quarantine, the others make the registers' turnover.
TEST_F(PeriodFixture, MonthOpeningQuarantinesSettlementsItDrops) {
  append("24\\05\\zo", {{"ODB", "K1"}, {"OBWN", "5"}});
  append("24\\05\\fa_n", {{"KTO", "O"}, {"ODB", "K1"}, {"RD", "FV"}, {"OBWN", "100"}});
  append("24\\05\\fa_n", {{"KTO", "D"}, {"ODB", "D9"}, {"RD", "FZ"}, {"OBMA", "40"}});
  append("24\\05\\fa_n",
         {{"KTO", "X"}, {"ODB", "K1"}, {"RD", "FV"}, {"NRD", "       7"}, {"OBWN", "3"}});
  append("24\\05\\fa_n", {{"KTO", "O"}, {"ODB", "K1"}, {"RD", "KP"}});
  append("24\\05\\fa_n", {{"KTO", "O"}, {"ODB", ""}, {"RD", "KP"}, {"OBMA", "2"}});
  append("24\\05\\as", {{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"B_BO_I", "2"},
                        {"CENA_01", "1.5"},
                        {"B_P_I", "9"},
                        {"ILOSC", "11"}});

  ASSERT_TRUE(INIT_NTX("BEZ_INIT_DBF"));
  EXPECT_EQ(AREA(2), nullptr);  // the tables are left closed

  EXPECT_THAT(rows("24\\05\\fa_n", {"RD"}), ElementsAre("FV", "FZ"));
  EXPECT_THAT(rows("24\\05\\kw_fa_n", {"KTO", "KW_POWOD"}),
              ElementsAre("X|zly KTO 'X'", "O|zerowe kwoty", "O|pusty kod ODB"));
  // The month's turnover is recomputed from the entries; a missing supplier
  // gets a bare card.
  EXPECT_THAT(rows("24\\05\\zo", {"ODB", "OBWN"}), ElementsAre("K1|100.00"));
  EXPECT_THAT(rows("24\\05\\zd", {"ODB", "OBMA"}), ElementsAre("D9|40.00"));
  // Opening values of the stock cards.
  EXPECT_THAT(rows("24\\05\\as", {"CENA0", "B_BO_W", "B_P_I", "ILOSC"}),
              ElementsAre("1.500000|3.0000|0.000|2.000"));

  const std::string log = dir_.read("log/2024_05.txt");
  EXPECT_THAT(log, HasSubstr("3 rek. fa_n -> kw_fa_n"));
}

}  // namespace
}  // namespace velt::store
