#include "store/periods.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/recording_backend.h"
#include "core/date.h"
#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/files.h"
#include "platform/sys/io.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "store/close.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/workspace.h"

namespace velt::store {
namespace {

using ::testing::Contains;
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

  // A table of `table`'s layout under the given markers.
  static void create_with(const std::string& table, const std::string& file,
                          const std::set<std::string>& markers) {
    std::vector<xbase::FieldSpec> fields;
    const MarkerTest on = [markers](std::string_view m) { return markers.count(std::string(m)); };
    for (const FieldSpec& f : layout(table, on).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    const sys::fs::path path = sys::resolve(file + ".dbf");
    (void)sys::make_dirs(path.parent_path());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << file;
  }

  // A table of the given fields (a layout older than the catalogue's) with
  // one record per row, values by field order as text.
  static void make_table_of(const std::string& file, const std::vector<xbase::FieldSpec>& fields,
                            const std::vector<std::vector<std::string>>& values) {
    const sys::fs::path path = sys::resolve(file + ".dbf");
    (void)sys::make_dirs(path.parent_path());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << file;
    for (const auto& row : values) {
      std::map<std::string, std::string> r;
      for (size_t i = 0; i < row.size(); ++i) r[fields[i].name] = row[i];
      append(file, r);
    }
  }

  // Every record of a table, deleted ones too, each as "*" or " " followed
  // by the values of the named fields.
  static std::vector<std::string> all_rows(const std::string& file,
                                           const std::vector<std::string>& fields) {
    xbase::ShowDeleted show;
    std::vector<std::string> out;
    auto area =
        xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "d", {.read_only = true});
    if (!area) return {"<missing " + file + ">"};
    for ((void)(*area)->go_top(); !(*area)->eof(); (void)(*area)->skip(1)) {
      std::string row = (*area)->deleted() ? "*" : " ";
      for (size_t i = 0; i < fields.size(); ++i) {
        row += (i ? "|" : "") + ALLTRIM((*area)->str(fields[i]));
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

  // Notes the text of every message window from now on.
  std::vector<std::string>& record_messages() {
    auto backend = std::make_unique<velt::testing::RecordingBackend>();
    velt::testing::RecordingBackend* rec = backend.get();
    console::install_backend(std::move(backend));
    screen_ = &rec->inner();
    Date::set_today(Date::from_ymd(2024, 5, 20));
    return rec->messages();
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

// ---- optional feature tables at the opening ----

TEST_F(PeriodFixture, AdvanceInvoiceTablesAreCreatedAndOpenedSharedWithTheirOrders) {
  dir_.write("FV_ZAL.TXT", "");
  // An order kept from before, without index files yet.
  create_with("dowodzam", "fv_zam\\dowod", {"FV_ZAL.TXT"});
  append("fv_zam\\dowod",
         {{"ODB", "K1"}, {"RD", "ZAM"}, {"NRD", "       4"}, {"DATA", "20240510"}});
  ASSERT_TRUE(INIT_NTX());

  struct Slot {
    int slot;
    std::string alias, file, first_order;
  };
  const std::vector<Slot> slots = {
      {165, "dowzam", "fv_zam/dow.dbf", "RD+NRD+LP"},
      {166, "dowodzam", "fv_zam/dowod.dbf", "ODB+RD+NRD+DTOS(DATA)"},
      {167, "dowodzal", "fv_zal/dowod.dbf", "RD+NRD+ODB+DTOS(DATA)"},
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.alias);
    EXPECT_TRUE(sys::file_exists(dir_ / s.file));
    WorkArea* a = AREA(s.slot);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->alias(), s.alias);
    EXPECT_FALSE(a->exclusive());
    ASSERT_GE(a->index_count(), 1);
    EXPECT_EQ(attached_expressions(*a)[0], s.first_order);
  }
  EXPECT_TRUE(AREA(167)->has("KONCOWA"));
  // The order is found by the order key: contractor + type + number.
  ASSERT_TRUE(AREA(166)->seek("K1      ZAM       4").ok());
  EXPECT_TRUE(AREA(166)->found());
}

// The workstation copy holds the month's rates and the one in force on its
// first day; "WAL.INI" shows them until someone confirms them for the month.
TEST_F(PeriodFixture, CurrencyRatesOfTheMonthAreCopiedAndConfirmedOnce) {
  create("wal", "wal");
  for (const auto& [waluta, data, kurs] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"USD", "20240420", "3.9"},
                                                                      {"USD", "20240428", "4.0"},
                                                                      {"USD", "20240510", "4.1"},
                                                                      {"USD", "20240602", "4.2"},
                                                                      {"EUR", "20240301", "4.3"}}) {
    append("wal", {{"WALUTA", waluta}, {"DATA", data}, {"KURS", kurs}});
  }
  ASSERT_TRUE(INIT_NTX());  // without "WAL.INI": no question
  EXPECT_EQ(AREA(32)->alias(), "wal");
  ASSERT_NE(AREA(132), nullptr);
  EXPECT_EQ(AREA(132)->alias(), "rob_wal");
  EXPECT_THAT(attached_expressions(*AREA(132)), ElementsAre("WALUTA+DESCEND(DTOS(DATA))"));
  EXPECT_EQ(order_of(AREA(132), 1, "DATA"), "20240301 20240510 20240428 ");

  dir_.write("WAL.INI", "[WAL]\r\n");
  struct Case {
    int key;          // the answer, 0: the list must not be shown
    std::string ini;  // "WAL.INI" afterwards
  };
  const std::vector<Case> cases = {
      {ESC, "[WAL]\r\n"},
      {ENTER, "[WAL]\r\nPOTWIERDZONO=05.24\r\n"},
      {0, "[WAL]\r\nPOTWIERDZONO=05.24\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string shown;
    screen_->on_idle([&] {
      if (c.key == 0) return false;
      shown = screen_text();
      screen_->type(c.key);
      return true;
    });
    ZAMKNIJ_WSZYSTKO();
    ASSERT_TRUE(INIT_DBF());
    if (c.key != 0) {
      EXPECT_THAT(shown, HasSubstr("KURSY WALUT"));
      EXPECT_THAT(shown, HasSubstr("USD  10.05.2024      4.100000"));
    }
    EXPECT_EQ(dir_.read("WAL.INI"), c.ini);
    EXPECT_EQ(order_of(AREA(132), 1, "WALUTA"), "EUR USD USD ");
  }
}

// ---- the rebuild: tables of the data directory ----

TEST_F(PeriodFixture, TransferOrdersMoveToTheYearsArchiveAboveTwoHundred) {
  create("pp", "pp");
  {
    auto pp = xbase::WorkArea::open(sys::resolve("pp.dbf").string(), "pp", {.exclusive = true});
    ASSERT_TRUE(pp.ok());
    for (int i = 0; i < 198; ++i) {
      xbase::Record r = (*pp)->blank_record();
      ASSERT_TRUE(r.put_str("TYTUL", "T" + std::to_string(i)).ok());
      ASSERT_TRUE(r.put_date("DATA", "20240515").ok());
      ASSERT_TRUE((*pp)->try_append(r).ok());
    }
    struct Extra {
      std::string tytul, data, data_dr;
      bool deleted;
    };
    for (const Extra& e : std::vector<Extra>{{"STARE", "20240410", "", false},
                                             {"DRUK", "20240518", "20240419", false},
                                             {"SKASOWANE", "20240519", "", true}}) {
      xbase::Record r = (*pp)->blank_record();
      ASSERT_TRUE(r.put_str("TYTUL", e.tytul).ok());
      ASSERT_TRUE(r.put_date("DATA", e.data).ok());
      ASSERT_TRUE(r.put_date("DATA_DR", e.data_dr).ok());
      ASSERT_TRUE((*pp)->try_append(r).ok());
      if (e.deleted) {
        ASSERT_TRUE((*pp)->delete_record().ok());
      }
    }
    ASSERT_TRUE((*pp)->close().ok());
  }
  create("pp", "pp2024");
  append("pp2024", {{"TYTUL", "Z MARCA"}});
  auto count = [](const std::string& file) { return all_rows(file, {"TYTUL"}).size(); };

  // The packet file variant keeps its own orders.
  J_PP_PLIK = "PACZKA";
  ASSERT_TRUE(INIT_NTX());
  EXPECT_EQ(count("pp"), 201u);
  J_PP_PLIK = std::string(10, ' ');

  ASSERT_TRUE(INIT_NTX());
  EXPECT_EQ(count("pp"), 198u);
  EXPECT_THAT(all_rows("pp2024", {"TYTUL"}),
              ElementsAre(" Z MARCA", " STARE", " DRUK", "*SKASOWANE"));

  // 198 plus one old order is not above 200: nothing moves.
  ZAMKNIJ_WSZYSTKO();
  append("pp", {{"TYTUL", "STARE2"}, {"DATA", "20240101"}});
  ASSERT_TRUE(INIT_NTX());
  EXPECT_EQ(count("pp"), 199u);
  EXPECT_EQ(count("pp2024"), 4u);
}

TEST_F(PeriodFixture, PackagingRestructureDropsDeletedAndMarksEveryRecord) {
  create("opak", "opak");
  append("opak", {{"MAG", "5"}, {"NAZWA", "SKRZYNKA"}, {"CENA", "4.5"}});
  append("opak", {{"MAG", "6"}, {"NAZWA", "STARA"}});
  {
    auto a = xbase::WorkArea::open(sys::resolve("opak.dbf").string(), "o", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->go_to(2).ok());
    ASSERT_TRUE((*a)->delete_record().ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  dir_.write("OPAK_FO.TXT", "");  // the packaging gets its stock card fields
  ASSERT_TRUE(INIT_NTX());
  EXPECT_THAT(all_rows("opak", {"MAG", "NAZWA", "CENA", "INDEKS", "X"}),
              ElementsAre(" 5|SKRZYNKA|4.50||X"));
  EXPECT_TRUE(sys::file_exists(dir_ / "opak.ntx"));
}

// Repair mode: duplicate cards are totalled into the first of their key
// (each summed card kept in quarantine) and the pack barcodes follow the
// wider barcode.
TEST_F(PeriodFixture, RepairTotalsDuplicateCardsAndWidensPackBarcodes) {
  append("24\\05\\as", {{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"NAZWA", "PIERWSZA"},
                        {"ILOSC", "2"},
                        {"N_BO_W", "10"},
                        {"CENA", "7"}});
  append("24\\05\\as", {{"MAG", "1"}, {"INDEKS", "B"}, {"NAZWA", "BETA"}, {"ILOSC", "1"}});
  append("24\\05\\as", {{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"NAZWA", "DRUGA"},
                        {"ILOSC", "3"},
                        {"N_BO_W", "5"},
                        {"CENA", "9"}});
  dir_.write("AS_ZB.TXT", "");
  create("as_zb", "as_zb");
  append("as_zb", {{"KOD13DISP", "5900000000017"}, {"KOD13", "5900000000024"}, {"INDEKS", "A"}});
  dir_.write("KOD20.TXT", "");
  WWW = "3";
  ASSERT_TRUE(INIT_NTX());
  WWW.clear();

  EXPECT_THAT(rows("24\\05\\as", {"INDEKS", "NAZWA", "ILOSC", "N_BO_W", "CENA"}),
              ElementsAre("A|PIERWSZA|5.000|15.00|7.00", "B|BETA|1.000|0.00|"));
  EXPECT_THAT(rows("24\\05\\kw_as", {"INDEKS", "NAZWA", "ILOSC", "KW_POWOD"}),
              ElementsAre("A|DRUGA|3.000|karta zdublowana, zsumowana"));
  EXPECT_EQ(order_of(AREA(2), 1, "INDEKS"), "A B ");

  auto zb = xbase::WorkArea::open(sys::resolve("as_zb.dbf").string(), "zb", {.read_only = true});
  ASSERT_TRUE(zb.ok());
  for (const char* f : {"KOD13DISP", "KOD13"}) {
    const int i = (*zb)->structure().index_of(f);
    ASSERT_GE(i, 0);
    EXPECT_EQ((*zb)->structure().field(i).len, 20) << f;
  }
  ASSERT_TRUE((*zb)->go_top().ok());
  EXPECT_EQ((*zb)->str("KOD13DISP"), "5900000000017       ");
}

// Repair mode: a contractor code present twice becomes one contractor with
// both balances (the second kept in quarantine), and the second settlement
// table is taken in once, not at every repair.
TEST_F(PeriodFixture, RepairMergesDuplicateContractorsAndTakesSecondSettlementsOnce) {
  append("24\\05\\zo", {{"ODB", "K1"}, {"NODB", "PIERWSZY"}, {"BOWN", "100"}});
  append("24\\05\\zo", {{"ODB", "K2"}, {"NODB", "INNY"}, {"BOMA", "5"}});
  append("24\\05\\zo", {{"ODB", "K1"}, {"NODB", "DRUGI"}, {"BOWN", "50"}, {"OBMA", "7"}});
  append("24\\05\\zd", {{"ODB", "D1"}, {"OBWN", "1"}});
  append("24\\05\\zd", {{"ODB", "D1"}, {"OBWN", "2"}});
  create("fa_n", "24\\05\\fa_n_2");
  append("24\\05\\fa_n_2", {{"KTO", "O"}, {"ODB", "K1"}, {"RD", "FV"}, {"NRD", "       3"},
                             {"MAG", "1"}, {"DATA", "20240510"}, {"OBWN", "30"}});
  WWW = "3";
  ASSERT_TRUE(INIT_NTX());
  ASSERT_TRUE(INIT_NTX());
  WWW.clear();

  EXPECT_THAT(rows("24\\05\\zo", {"ODB", "NODB", "BOWN", "BOMA", "OBMA"}),
              ElementsAre("K1|PIERWSZY|150.00|0.00|7.00", "K2|INNY|0.00|5.00|0.00"));
  EXPECT_THAT(rows("24\\05\\zd", {"ODB", "OBWN"}), ElementsAre("D1|3.00"));
  EXPECT_THAT(rows("24\\05\\kw_zo", {"ODB", "NODB", "KW_POWOD"}),
              ElementsAre("K1|DRUGI|kod zdublowany, zsumowany"));
  EXPECT_EQ(order_of(AREA(3), 1, "ODB"), "K1 K2 ");
  EXPECT_THAT(rows("24\\05\\fa_n", {"ODB", "NRD", "OBWN"}), ElementsAre("K1|3|30.00"));
  EXPECT_FALSE(sys::file_exists(dir_ / "24/05/fa_n_2.dbf"));
}

// The customers' structure check restructures only the company's current
// month and never from a read-only start: another month is opened as it is.
TEST_F(PeriodFixture, CustomersOfAnotherMonthOrFromReadOnlyStartAreNotRestructured) {
  struct Case {
    std::string www, bmr;
    bool restructured;
  };
  const std::vector<Case> cases = {
      {"", "05.24", true},
      {"CD", "05.24", false},
      {"", "06.24", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.www + " " + c.bmr);
    ZAMKNIJ_WSZYSTKO();
    {
      auto firma =
          WorkArea::open(sys::resolve("firma.dbf").string(), "firma", {.exclusive = true});
      ASSERT_TRUE(firma.ok());
      ASSERT_TRUE((*firma)->put_str("BMR", "05.24").ok());
      ASSERT_TRUE((*firma)->close().ok());
    }
    ASSERT_TRUE(INIT_NTX());
    ZAMKNIJ_WSZYSTKO();
    // The customers as an older layout left them: no e-mail field.
    std::vector<xbase::FieldSpec> older;
    for (const FieldSpec& f : layout("zo", kNoMarkers).fields) {
      if (f.name != "E_MAIL") older.push_back({f.name, f.type, f.len, f.dec});
    }
    ASSERT_TRUE(sys::remove_file(sys::resolve("24\\05\\zo.dbf")).ok());
    make_table_of("24\\05\\zo", older, {});
    {
      auto firma =
          WorkArea::open(sys::resolve("firma.dbf").string(), "firma", {.exclusive = true});
      ASSERT_TRUE(firma.ok());
      ASSERT_TRUE((*firma)->put_str("BMR", c.bmr).ok());
      ASSERT_TRUE((*firma)->close().ok());
    }
    WWW = c.www;
    EXPECT_TRUE(INIT_DBF("24\\05"));
    WWW.clear();
    ASSERT_NE(AREA(3), nullptr);
    EXPECT_EQ(AREA(3)->has("E_MAIL"), c.restructured);
  }
}

// With one batch per card the batches 2 to 4 are cleared (cards that held
// one are kept in quarantine) and the marks point to batch 1.
TEST_F(PeriodFixture, SingleBatchClearsBatchesTwoToFour) {
  for (const char* m : {"PARTIA.TXT", "PARTIA1.TXT"}) dir_.write(m, "");
  create_with("as", "24\\05\\as", {"PARTIA.TXT"});
  append("24\\05\\as", {{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"PARTIA", "P1"},
                        {"ILOSC_P", "4"},
                        {"PARTIA2", "P2"},
                        {"ILOSC_P2", "6"},
                        {"TPS_P3", "20240801"},
                        {"PARTIA_X", "2"},
                        {"PARTIA_XL", "3"}});
  append("24\\05\\as", {{"MAG", "1"}, {"INDEKS", "B"}, {"PARTIA", "Q1"}, {"PARTIA_X", "1"}});
  ASSERT_TRUE(INIT_NTX());
  EXPECT_THAT(rows("24\\05\\as", {"INDEKS", "PARTIA", "ILOSC_P", "PARTIA2", "ILOSC_P2", "TPS_P3",
                                  "PARTIA_X", "PARTIA_XL", "PARTIA_SL"}),
              ElementsAre("A|P1|4.000||0.000||1|1|", "B|Q1|||0.000||1||"));
  EXPECT_THAT(rows("24\\05\\kw_as", {"INDEKS", "PARTIA2", "ILOSC_P2", "KW_POWOD"}),
              ElementsAre("A|P2|6.000|partie 2-4 wyczyszczone (PARTIA1)"));
}

TEST_F(PeriodFixture, ForeignNamesGetLanguagesAndOldNamesBecomeEnglish) {
  dir_.write("AS_EX.TXT", "");
  make_table_of("as_ex", {{"INDEKS", 'C', 8, 0}, {"NAZWA", 'C', 30, 0}, {"NAZWA_EX", 'C', 30, 0}},
                {{"A", "MLEKO", "MILK"}, {"B", "SER", "CHEESE"}});
  ASSERT_TRUE(INIT_NTX());
  EXPECT_THAT(rows("as_ex0", {"JEZYK"}), ElementsAre("A", "F", "N", "S"));
  EXPECT_THAT(rows("as_ex", {"JEZYK", "MAG", "INDEKS", "NAZWA_EX"}),
              ElementsAre("A|1|A|MILK", "A|1|B|CHEESE"));
  for (const char* f : {"as_ex0.ntx", "as_ex.ntx"}) EXPECT_TRUE(sys::file_exists(dir_ / f)) << f;

  // A second rebuild keeps the languages and the names as they are.
  ZAMKNIJ_WSZYSTKO();
  ASSERT_TRUE(INIT_NTX());
  EXPECT_THAT(rows("as_ex0", {"JEZYK"}), ElementsAre("A", "F", "N", "S"));
  EXPECT_EQ(rows("as_ex", {"JEZYK"}).size(), 2u);
}

// The batch register: created, emptied when only deleted records are left,
// and cleaned of records without a warehouse on the 2nd and 3rd of the
// month or once per "PACK20.TXT".
TEST_F(PeriodFixture, BatchRegisterCleaning) {
  dir_.write("PARTIA20.TXT", "");
  struct Case {
    std::string name;
    int day;
    bool pack20;
    std::vector<std::pair<std::string, bool>> records;  // MAG, deleted
    std::vector<std::string> after;                     // all records, "*" deleted
    std::vector<std::string> quarantined;
  };
  const std::vector<Case> cases = {
      {"missing", 20, false, {}, {}, {}},
      {"all deleted", 20, false, {{"1", true}, {"", true}}, {}, {}},
      {"ordinary day", 20, false, {{"1", false}, {"", false}, {"2", true}}, {" 1", " ", "*2"}, {}},
      {"second day", 2, false, {{"1", false}, {"", false}, {"2", true}}, {" 1"}, {"pusty magazyn"}},
      {"PACK20", 20, true, {{"", false}, {"3", false}}, {" 3"}, {"pusty magazyn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZAMKNIJ_WSZYSTKO();
    (void)sys::remove_file(dir_ / "partia20.dbf");
    (void)sys::remove_file(dir_ / "24/05/kw_partia20.dbf");
    if (c.name != "missing") {
      create("partia20", "partia20");
      for (const auto& [mag, deleted] : c.records) {
        append("partia20", {{"MAG", mag}, {"INDEKS", "A"}});
        if (!deleted) continue;
        auto a =
            xbase::WorkArea::open(sys::resolve("partia20.dbf").string(), "p", {.exclusive = true});
        ASSERT_TRUE(a.ok());
        ASSERT_TRUE((*a)->go_bottom().ok());
        ASSERT_TRUE((*a)->delete_record().ok());
        ASSERT_TRUE((*a)->close().ok());
      }
    }
    if (c.pack20) dir_.write("PACK20.TXT", "");
    Date::set_today(Date::from_ymd(2024, 5, c.day));
    ASSERT_TRUE(INIT_NTX());
    EXPECT_EQ(all_rows("partia20", {"MAG"}), c.after);
    EXPECT_TRUE(sys::file_exists(dir_ / "partia21.ntx"));
    if (c.quarantined.empty()) {
      EXPECT_FALSE(sys::file_exists(dir_ / "24/05/kw_partia20.dbf"));
    } else {
      EXPECT_EQ(rows("24\\05\\kw_partia20", {"MAG", "KW_POWOD"}), c.quarantined);
    }
    if (c.pack20) {
      EXPECT_FALSE(sys::file_exists(dir_ / "pack20.txt"));
      EXPECT_TRUE(sys::file_exists(dir_ / "pack20.tx"));
    }
    ASSERT_NE(AREA(202), nullptr);  // opened with its indexes
  }
}

// A dictionary whose header holds CDN_OPIS twice is restructured to one
// field; a blank first value takes the second, a conflicting second value is
// kept in quarantine.
TEST_F(PeriodFixture, DictionaryWithAFieldTwiceIsRepaired) {
  std::vector<xbase::FieldSpec> fields;
  for (const FieldSpec& f : layout("slow", kNoMarkers).fields) {
    fields.push_back({f.name, f.type, f.len, f.dec});
  }
  fields.push_back({"CDN_OPIX", 'C', 50, 0});
  const sys::fs::path file = dir_ / "24/05/slow.dbf";
  ASSERT_TRUE(xbase::DbfFile::create(file.string(), fields).ok());
  append("24\\05\\slow", {{"RD", "FV"}, {"CDN_OPIX", "SPRZEDAZ"}});
  append("24\\05\\slow", {{"RD", "KP"}, {"CDN_OPIS", "KASA"}, {"CDN_OPIX", "INNA"}});
  append("24\\05\\slow", {{"RD", "PZ"}, {"CDN_OPIS", "ZAKUP"}});
  {
    // The last field descriptor gets the name of the other one.
    auto bytes = sys::read_file(file);
    ASSERT_TRUE(bytes.ok());
    const size_t at = 32 + 32 * (fields.size() - 1);
    ASSERT_EQ(bytes->substr(at, 8), "CDN_OPIX");
    (*bytes)[at + 7] = 'S';
    ASSERT_TRUE(sys::write_file_atomic(file, *bytes).ok());
  }
  ASSERT_TRUE(INIT_NTX());
  int times = 0;
  for (const xbase::Field& f : AREA(9)->structure().fields()) times += f.name == "CDN_OPIS";
  EXPECT_EQ(times, 1);
  EXPECT_THAT(rows("24\\05\\slow", {"RD", "CDN_OPIS"}),
              ElementsAre("FV|SPRZEDAZ", "KP|KASA", "PZ|ZAKUP"));
  EXPECT_THAT(rows("24\\05\\kw_slow", {"RD", "CDN_OPIS", "KW_POWOD"}),
              ElementsAre("KP|INNA|pole CDN_OPIS podwojne"));
}

// "KP_KW.NIP": headers without a country prefix take it and the tax number
// from their contractor, in a normal rebuild and in the month opening.
TEST_F(PeriodFixture, CashDocumentsTakeTaxNumbersFromTheirContractors) {
  append("24\\05\\zo", {{"ODB", "K1"}, {"NIP_KRAJ", "PL"}, {"REGON", "1234567890"}});
  append("24\\05\\zd", {{"ODB", "D1"}, {"NIP_KRAJ", "DE"}});
  append("24\\05\\zd", {{"ODB", "D2"}});
  const std::vector<std::map<std::string, std::string>> headers = {
      {{"RD", "KP"}, {"KTO", "O"}, {"ODB", "K1"}},
      {{"RD", "KW"}, {"KTO", "D"}, {"ODB", "D1"}, {"REGON", "999"}},
      {{"RD", "FV"}, {"KTO", "O"}, {"ODB", "K1"}, {"NIP_KRAJ", "CZ"}, {"REGON", "55"}},
      {{"RD", "KW"}, {"KTO", "D"}, {"ODB", "D2"}},
      {{"RD", "KP"}, {"KTO", "O"}, {"ODB", "K7"}},
  };
  const std::vector<std::string> expected = {"KP|PL|1234567890", "KW|DE|999", "FV|CZ|55", "KW||",
                                             "KP||"};
  for (const char* mode : {"", "BEZ_INIT_DBF"}) {
    SCOPED_TRACE(mode);
    ZAMKNIJ_WSZYSTKO();
    create("dowod", "24\\05\\dowod");
    for (const auto& h : headers) append("24\\05\\dowod", h);
    dir_.write("KP_KW.NIP", "");
    ASSERT_TRUE(*mode ? INIT_NTX(mode) : INIT_NTX());
    EXPECT_EQ(rows("24\\05\\dowod", {"RD", "NIP_KRAJ", "REGON"}), expected);
    EXPECT_FALSE(sys::file_exists(dir_ / "kp_kw.nip"));
    EXPECT_TRUE(sys::file_exists(dir_ / "kp_kw.ni_"));
  }
  EXPECT_THAT(dir_.read("log/2024_05.txt"), HasSubstr("NIP_KRAJ i REGON z kartotek: 2 dok."));
}
}  // namespace
}  // namespace velt::store

namespace velt::store {
namespace {

// A header that counts fewer records than its file holds (a writer cut off
// between the record and the count, or a foreign writer): a normal start is
// refused with the file's name and leaves it as it is, since the next
// document would overwrite the first uncounted one; the rescue start asks,
// counts the records in, keeps the cut record in the quarantine and logs it.
TEST_F(PeriodFixture, RecordsBeyondTheHeaderCountStopTheStartUntilTheRescueCountsThemIn) {
  for (int i = 1; i <= 4; ++i) {
    append("24\\05\\dowod", {{"RD", "FV"}, {"NRD", PADL(std::to_string(i), 8)}});
  }
  std::string bytes = dir_.read("24/05/dowod.dbf");
  bytes[4] = 2;
  // A fifth record cut after its number, before the end mark.
  bytes.insert(bytes.size() - 1, std::string(" RSFV ") + "       5");
  dir_.write("24/05/dowod.dbf", bytes);

  auto& shown = record_messages();
  screen_->on_idle([&] {
    if (screen_->row_text(17).find("doliczyc") != std::string::npos) screen_->type('T');
    return true;
  });
  EXPECT_FALSE(INIT_NTX());
  ZAMKNIJ_WSZYSTKO();
  EXPECT_THAT(shown, ::testing::Contains(HasSubstr("24/05/dowod.dbf: rekordy poza licznikiem")));
  EXPECT_EQ(dir_.read("24/05/dowod.dbf"), bytes) << "the refused table was changed";
  EXPECT_THAT(dir_.read("log/2024_05.txt"),
              HasSubstr("24/05/dowod.dbf: holds 2 records beyond the 2 its header counts"));

  shown.clear();
  ASSERT_TRUE(RATUNEK());
  EXPECT_THAT(shown, ::testing::Contains(HasSubstr("24/05/dowod.dbf: doliczyc 2 rek. ?")));
  EXPECT_THAT(rows("24\\05\\dowod", {"NRD"}), ElementsAre("1", "2", "3", "4"));
  EXPECT_THAT(rows("24\\05\\kw_dowod", {"RD", "NRD", "KW_POWOD"}),
              ElementsAre("FV|5|urwany rekord za licznikiem"));
  const std::string log = dir_.read("log/2024_05.txt");
  EXPECT_THAT(log, HasSubstr("plik 24/05/dowod.dbf: licznik 2 -> 4 rek., urwany rekord (14 B)"));
  // The tables of the month are open again, the documents with all four.
  ASSERT_NE(AREA(6), nullptr);
  EXPECT_EQ(*AREA(6)->reccount(), 4u);
}

}  // namespace
}  // namespace velt::store

namespace velt::store {
namespace {

// A rebuild that stops on a damaged table leaves the month every index file
// it had (each is rebuilt under a temporary name and renamed into place);
// one that succeeds removes the index files it did not write.
TEST_F(PeriodFixture, ARebuildThatStopsLeavesTheMonthItsIndexes) {
  ASSERT_TRUE(INIT_NTX());
  ZAMKNIJ_WSZYSTKO();
  std::vector<std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "24/05")) {
    if (e.path().extension() == ".ntx") before.push_back(e.path().filename().string());
  }
  ASSERT_GE(before.size(), 10u);
  dir_.write("24/05/slow.dbf", std::string(300, 'x'));
  EXPECT_FALSE(INIT_NTX());
  ZAMKNIJ_WSZYSTKO();
  for (const std::string& f : before) EXPECT_TRUE(sys::file_exists(dir_ / "24/05" / f)) << f;

  create("slow", "24\\05\\slow");
  dir_.write("24/05/stary.ntx", "an order nobody uses");
  ASSERT_TRUE(INIT_NTX());
  EXPECT_FALSE(sys::file_exists(dir_ / "24/05/stary.ntx"));
  for (const std::string& f : before) EXPECT_TRUE(sys::file_exists(dir_ / "24/05" / f)) << f;
}

}  // namespace
}  // namespace velt::store

namespace velt::store {
namespace {

// A restructuring cut off (a 60 MB "as.prz" left for good): the next rebuild
// deletes the temporary table once its real one opens sound, and logs it;
// one without a sound table beside it is kept.
TEST_F(PeriodFixture, LeftoversOfAnInterruptedRestructureGoOnceTheTableIsChecked) {
  create("prawa", "prawa");
  for (const char* f : {"24/05/as.prz", "24/05/zo.prz", "prawa.prz", "firma.prz", "24/05/xx.prz"}) {
    dir_.write(f, "half a table");
  }
  dir_.write("24/05/zd.dbf", std::string(300, 'x'));
  dir_.write("24/05/zd.prz", "half a table");
  SELECT(1);  // the first workstation holds the company table as the start leaves it
  ASSERT_TRUE(NET_USE("firma", "firma", true, 1));
  EXPECT_FALSE(INIT_NTX());  // the damaged suppliers stop it, after the leftovers
  ZAMKNIJ_WSZYSTKO();
  for (const char* gone : {"24/05/as.prz", "24/05/zo.prz", "prawa.prz", "firma.prz"}) {
    EXPECT_FALSE(sys::file_exists(dir_ / gone)) << gone;
  }
  for (const char* kept : {"24/05/xx.prz", "24/05/zd.prz"}) {
    EXPECT_TRUE(sys::file_exists(dir_ / kept)) << kept;
  }
  EXPECT_THAT(dir_.read("log/2024_05.txt"),
              HasSubstr("usunieto pozostalosc przerwanej przebudowy 24/05/as.prz (12 B)"));
}

}  // namespace
}  // namespace velt::store

namespace velt::store {
namespace {

// A table lost from a month that exists (or from the data directory) stops
// the rebuild with its name; it is created empty only when the operator
// asks for it and the administrator consents, and both are logged.
TEST_F(PeriodFixture, AMissingTableStopsTheStartUntilTheAdministratorConsents) {
  (void)sys::remove_file(dir_ / "24/05/dowod.dbf");
  (void)sys::remove_file(dir_ / "zn.dbf");
  struct Case {
    char answer;
    bool consent;
    bool created;
  };
  for (const Case c : {Case{'N', true, false}, Case{'T', false, false}, Case{'T', true, true}}) {
    SCOPED_TRACE(std::string(1, c.answer) + (c.consent ? " with consent" : " without"));
    auto& shown = record_messages();
    shown.clear();
    screen_->on_idle([&] {
      if (screen_->row_text(17).find("PUSTE PLIKI") != std::string::npos) screen_->type(c.answer);
      return true;
    });
    bool asked = false;
    ZGODA_ADMINISTRATORA = [&](std::string_view) {
      asked = true;
      return c.consent;
    };
    EXPECT_EQ(INIT_NTX(), c.created);
    ZAMKNIJ_WSZYSTKO();
    EXPECT_THAT(shown, ::testing::Contains(HasSubstr("Brak pliku 24/05/dowod.dbf i 1 innych")));
    EXPECT_EQ(asked, c.answer == 'T');
    EXPECT_EQ(sys::file_exists(dir_ / "24/05/dowod.dbf"), c.created);
    EXPECT_EQ(sys::file_exists(dir_ / "zn.dbf"), c.created);
  }
  ZGODA_ADMINISTRATORA = nullptr;
  const std::string log = dir_.read("log/2024_05.txt");
  EXPECT_THAT(log, HasSubstr("brak plikow: 24/05/dowod.dbf, zn.dbf"));
  EXPECT_THAT(log, HasSubstr("nie zalozono pustych plikow (brak zgody administratora)"));
  EXPECT_THAT(log, HasSubstr("zalozono puste pliki (zgoda administratora): 24/05/dowod.dbf"));
}

}  // namespace
}  // namespace velt::store

namespace velt::store {
namespace {

// The safety copy "fa_n_.dbf" of today takes the table's place in one
// rename: when the rename fails the table is still there, as it was, and
// the copy waits for the next try.
TEST_F(PeriodFixture, ASafetyCopyThatCannotTakeTheTablesPlaceLeavesTheTable) {
  append("24\\05\\fa_n", {{"ODB", "ZYWY"}});
  create("fa_n", "24\\05\\fa_n_");
  append("24\\05\\fa_n_", {{"ODB", "KOPIA"}});
  std::tm tm{};
  tm.tm_year = 2024 - 1900, tm.tm_mon = 4, tm.tm_mday = 20, tm.tm_hour = 12, tm.tm_isdst = -1;
  const std::time_t today = std::mktime(&tm);
  const struct utimbuf times { today, today };
  ASSERT_EQ(::utime((dir_ / "24/05/fa_n_.dbf").c_str(), &times), 0);

  auto& messages = record_messages();
  {
    sys::faults::Scope scope;
    sys::faults::arm(sys::IoOp::kRename, 1, /*sticky=*/true);
    EXPECT_FALSE(ZMIEN_ZBIOR("24\\05", "FA_N"));
  }
  EXPECT_THAT(messages, Contains(HasSubstr("fa_n.dbf")));
  EXPECT_THAT(rows("24\\05\\fa_n", {"ODB"}), ElementsAre("ZYWY"));
  EXPECT_TRUE(sys::file_exists(dir_ / "24/05/fa_n_.dbf"));

  EXPECT_TRUE(ZMIEN_ZBIOR("24\\05", "FA_N"));
  EXPECT_THAT(rows("24\\05\\fa_n", {"ODB"}), ElementsAre("KOPIA"));
  EXPECT_FALSE(sys::file_exists(dir_ / "24/05/fa_n_.dbf"));
}

// The old month's dictionary "slow_old" carries document numbers into the
// rebuilt one: a copy that cannot be read is named and kept (the rebuild
// stops), never deleted with its numbers.
TEST_F(PeriodFixture, AnUnreadableOldDictionaryIsKeptForTheNextRebuild) {
  append("24\\05\\slow", {{"RD", "FV"}, {"NRD", "3"}});
  dir_.write("24/05/slow_old.dbf", std::string(300, 'x'));
  auto& messages = record_messages();
  EXPECT_FALSE(INIT_NTX());
  ZAMKNIJ_WSZYSTKO();
  EXPECT_THAT(messages, Contains(HasSubstr("slow_old.db")));
  EXPECT_TRUE(sys::file_exists(dir_ / "24/05/slow_old.dbf"));
}

// Repair mode takes in the second customer and settlement registers and the
// old dictionary's numbers once. A rebuild failing at any write, sync,
// rename or removal (a sample of each) says so; the rebuild after it ends
// with every taken-in row exactly once, none lost, and the highest number.
TEST_F(PeriodFixture, ARebuildFailingAnywhereTakesTheSecondRegistersInExactlyOnce) {
  auto month = [&] {
    make_period("24\\05");
    append("24\\05\\zo", {{"ODB", "K1"}, {"NODB", "PIERWSZY"}});
    create("zo", "24\\05\\zo_2");
    append("24\\05\\zo_2", {{"ODB", "K9"}, {"NODB", "DRUGI REJESTR"}});
    create("fa_n", "24\\05\\fa_n_2");
    append("24\\05\\fa_n_2", {{"KTO", "O"},
                              {"ODB", "K1"},
                              {"RD", "FV"},
                              {"NRD", "       3"},
                              {"MAG", "1"},
                              {"DATA", "20240510"},
                              {"OBWN", "30"}});
    append("24\\05\\slow", {{"RD", "FV"}, {"NRD", "3"}});
    create("slow", "24\\05\\slow_old");
    append("24\\05\\slow_old", {{"RD", "FV"}, {"NRD", "8"}});
  };
  auto outcome = [&] {
    return std::tuple(
        rows("24\\05\\zo", {"ODB"}), rows("24\\05\\fa_n", {"ODB", "NRD", "OBWN"}),
        rows("24\\05\\slow", {"RD", "NRD"}), sys::file_exists(dir_ / "24/05/zo_2.dbf"),
        sys::file_exists(dir_ / "24/05/fa_n_2.dbf"), sys::file_exists(dir_ / "24/05/slow_old.dbf"));
  };
  WWW = "3";
  sys::faults::Scope scope;
  sys::faults::disarm();
  month();
  ASSERT_TRUE(INIT_NTX());
  ZAMKNIJ_WSZYSTKO();
  const auto expected = outcome();
  ASSERT_EQ(std::get<0>(expected), (std::vector<std::string>{"K1", "K9"}));
  ASSERT_EQ(std::get<1>(expected), (std::vector<std::string>{"K1|3|30.00"}));
  ASSERT_EQ(std::get<2>(expected), (std::vector<std::string>{"FV|8"}));
  ASSERT_FALSE(std::get<3>(expected) || std::get<4>(expected) || std::get<5>(expected));

  std::uint64_t calls[4];
  {
    const sys::fs::path sub = dir_.path() / "liczenie";
    sys::fs::create_directories(sub);
    sys::set_data_dir(sub);
    create("firma", "firma");
    append("firma", {{"BMR", "05.24"}, {"NODB", "FIRMA"}});
    month();
    sys::faults::disarm();
    ASSERT_TRUE(INIT_NTX());
    for (const sys::IoOp op :
         {sys::IoOp::kWrite, sys::IoOp::kSync, sys::IoOp::kRename, sys::IoOp::kRemove}) {
      calls[static_cast<int>(op)] = sys::faults::count(op);
    }
    ZAMKNIJ_WSZYSTKO();
  }
  int run = 0;
  for (const sys::IoOp op :
       {sys::IoOp::kWrite, sys::IoOp::kSync, sys::IoOp::kRename, sys::IoOp::kRemove}) {
    const std::uint64_t total = calls[static_cast<int>(op)];
    const std::uint64_t stride = std::max<std::uint64_t>(1, total / 8);
    for (std::uint64_t nth = 1; nth <= total; nth += stride) {
      SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + " call " + std::to_string(nth));
      const sys::fs::path sub = dir_.path() / ("r" + std::to_string(++run));
      sys::fs::create_directories(sub);
      sys::set_data_dir(sub);
      create("firma", "firma");
      append("firma", {{"BMR", "05.24"}, {"NODB", "FIRMA"}});
      month();
      sys::faults::arm(op, nth);
      const bool rebuilt = INIT_NTX();
      const bool hit = sys::faults::failed() > 0;
      sys::faults::disarm();
      ZAMKNIJ_WSZYSTKO();
      if (!rebuilt) {
        EXPECT_TRUE(hit);
      }
      if (!rebuilt || outcome() != expected) {
        EXPECT_TRUE(INIT_NTX());
        ZAMKNIJ_WSZYSTKO();
      }
      EXPECT_EQ(outcome(), expected);
    }
  }
  WWW.clear();
  sys::set_data_dir(dir_.path());
}

}  // namespace
}  // namespace velt::store
