// Stock recalculation: cards and lines in, cards and lines out.
#include "store/korekta.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/io.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/store_test_util.h"

namespace velt::store {
namespace {

using Values = std::map<std::string, std::string>;

// Answers no for every marker, so create() and index_all() use the layouts and indexes that have
// no optional fields.
const MarkerTest kNoMarkers = [](std::string_view) { return false; };

class KorektaTest : public testing::StoreTest {
 protected:
  // Sets today to June 2024 and the month folder HH to "24\\05", so the month being recalculated
  // is May 2024, the month every line() date falls in. J_MAG_K and J_MAG_U are the warehouses used
  // by the "carry no cost" case, and J_ZLE_UZGO "N" is the default order, which a case may
  // override after SetUp.
  void SetUp() override {
    StoreTest::SetUp();
    Date::set_today(Date::from_ymd(2024, 6, 3));
    HH = "24\\05";
    J_MAG_K = "K";
    J_MAG_U = "U ";
    J_ZLE_UZGO = "N";
    for (const char* t : {"as", "dow", "dowod", "slow"}) create(t);
    // The dictionary every case uses.
    append("slow", {{"RD", "PZ"}, {"R_P", "P"}, {"S_Z", "Z"}, {"CUV", "C"}, {"KTO", "D"}});
    append("slow", {{"RD", "WZ"}, {"R_P", "R"}, {"S_Z", "D"}, {"CUV", "C"}, {"KTO", "O"}});
    append("slow", {{"RD", "FV"}, {"R_P", "R"}, {"S_Z", "S"}, {"CUV", "U"}, {"KTO", "O"}});
    append("slow", {{"RD", "MM"}, {"R_P", "M"}, {"S_Z", "D"}, {"CUV", "C"}, {"KTO", "P"}});
    // Only the RW row sets UZGODNIC "N", which the case "a type that is not reconciled" relies on.
    // SD is known to line() but has no row here.
    append("slow", {{"RD", "RW"}, {"R_P", "R"}, {"S_Z", "D"}, {"CUV", "C"}, {"UZGODNIC", "N"}});
  }
  // Resets today's date and J_ZLE_UZGO so that a case which changed them leaves no trace. The
  // cases loop calls TearDown and SetUp itself for the same reason.
  void TearDown() override {
    StoreTest::TearDown();
    Date::set_today(Date());
    J_ZLE_UZGO = "N";
  }

  // Gives the path of a month table relative to the data root, e.g. "24\\05\\dow" for table "dow".
  // sys::resolve turns it into a filesystem path.
  static std::string file(const std::string& table) { return "24\\05\\" + table; }

  // Builds the file from the no-marker layout, copying each store FieldSpec into an xbase one. The
  // month folder is made first so that DbfFile::create has a parent directory.
  static void create(const std::string& table) {
    std::vector<xbase::FieldSpec> fields;
    for (const FieldSpec& f : layout(table, kNoMarkers).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    const auto p = sys::resolve(file(table) + ".dbf");
    ASSERT_TRUE(sys::make_dirs(p.parent_path()).ok());
    ASSERT_TRUE(xbase::DbfFile::create(p.string(), fields).ok()) << table;
  }

  // Appends one record. Fields not named in values stay blank. Date fields ('D') take a yyyymmdd
  // string through put_date, and all other fields go through put_str, so numbers are passed as
  // text. An unknown field name fails the test instead of being dropped.
  static void append(const std::string& table, const Values& values) {
    auto a = xbase::WorkArea::open(sys::resolve(file(table) + ".dbf").string(), "t",
                                   {.exclusive = true});
    ASSERT_TRUE(a.ok()) << table;
    xbase::Record r = (*a)->blank_record();
    for (const auto& [name, value] : values) {
      const int i = r.structure().index_of(name);
      ASSERT_GE(i, 0) << name;
      const char type = r.structure().field(i).type;
      ASSERT_TRUE((type == 'D' ? r.put_date(name, value) : r.put_str(name, value)).ok()) << name;
    }
    ASSERT_TRUE((*a)->try_append(r).ok());
    ASSERT_TRUE((*a)->close().ok());
  }

  // A card at the month's opening: quantity and value of the opening.
  static void card(const std::string& mag, const std::string& indeks, double qty, double price,
                   const Values& more = {}) {
    // The opening quantity goes into both B_BO_I and ILOSC, and B_BO_W is quantity times price.
    // For example, card("1","A",10,4) opens 10 units worth 40 at CENA0 4. Entries in more replace
    // these defaults.
    Values v = {{"MAG", mag},
                {"INDEKS", indeks},
                {"NAZWA", "TOWAR " + indeks},
                {"B_BO_I", std::to_string(qty)},
                {"B_BO_W", std::to_string(qty * price)},
                {"ILOSC", std::to_string(qty)},
                {"CENA0", std::to_string(price)}};
    for (const auto& [k, x] : more) v[k] = x;
    append("as", v);
  }

  // A line with its header; the header is left out with `header` false.
  static void line(const std::string& rd, const std::string& nrd, const std::string& day,
                   const std::string& mag, const std::string& indeks, double qty, double price,
                   Values more = {}, bool header = true) {
    // Maps each RD to the R_P and S_Z pair its dictionary row holds. KTO matches each row's KTO in
    // the same way: D for PZ, P for MM and O otherwise. A line therefore passes the register check
    // unless a case overrides KTO.
    static const std::map<std::string, std::pair<std::string, std::string>> kinds = {
        {"PZ", {"P", "Z"}}, {"WZ", {"R", "D"}}, {"FV", {"R", "S"}},
        {"MM", {"M", "D"}}, {"RW", {"R", "D"}}, {"SD", {"R", "S"}}};
    const auto& [rp, sz] = kinds.at(rd);
    const std::string kto = rd == "PZ" ? "D" : rd == "MM" ? "P" : "O";
    // NRD is left-padded to 8 characters. records() trims it, so NRD "1" is keyed "WZ/1". Every
    // line carries UPUST0 7.5, the discount the cases later expect to find unchanged.
    Values v = {{"R_P", rp},
                {"S_Z", sz},
                {"RD", rd},
                {"NRD", PADL(nrd, 8)},
                {"DATA", "202405" + day},
                {"MAG", mag},
                {"LP", "  1"},
                {"KTO", kto},
                {"ODB", rd == "PZ" ? "DOST1" : "ODB1"},
                {"INDEKS", indeks},
                {"ILOSC", std::to_string(qty)},
                {"CENA", std::to_string(price)},
                {"NB", "N"},
                {"UPUST0", "7.5"}};
    for (const auto& [k, x] : more) v[k] = x;
    append("dow", v);
    // The header carries only the line's key fields; all of its totals are left blank.
    if (header) {
      append("dowod", {{"R_P", rp},
                       {"S_Z", sz},
                       {"RD", rd},
                       {"NRD", PADL(nrd, 8)},
                       {"DATA", "202405" + day},
                       {"MAG", mag},
                       {"KTO", kto}});
    }
  }

  // Builds the indexes of all four tables, with no markers, after the case has written all its
  // records, so the indexes cover every record KOREKTA_AS reads.
  static void index_all() {
    for (const char* t : {"as", "dow", "dowod", "slow"}) {
      auto a =
          xbase::WorkArea::open(sys::resolve(file(t) + ".dbf").string(), t, {.exclusive = true});
      ASSERT_TRUE(a.ok());
      IndexContext ctx{kNoMarkers, {}, false, 1};
      ASSERT_TRUE(build_indexes(**a, "24\\05", index_list(t, ctx)).ok()) << t;
      ASSERT_TRUE((*a)->close().ok());
    }
  }

  // Every live record of a table keyed by the given fields.
  static std::map<std::string, xbase::Record> records(const std::string& table,
                                                      const std::vector<std::string>& key) {
    // Opens the table read-only and walks it from the top. The key joins the trimmed field values
    // with "/", e.g. "1/A". When a key repeats, emplace keeps the first record.
    std::map<std::string, xbase::Record> out;
    auto a = xbase::WorkArea::open(sys::resolve(file(table) + ".dbf").string(), "r",
                                   {.read_only = true});
    EXPECT_TRUE(a.ok()) << table;
    if (!a) return out;
    for ((void)(*a)->go_top(); !(*a)->eof(); (void)(*a)->skip(1)) {
      std::string k;
      for (const std::string& f : key) k += ALLTRIM((*a)->str(f)) + (f == key.back() ? "" : "/");
      out.emplace(k, (*a)->record());
    }
    return out;
  }
};

// Expected card values in the order ILOSC, CENA0, B_P_I, B_P_W, B_R_I, B_R_W: closing quantity and
// cost price, then received quantity and value, then issued quantity and value.
struct CardOut {
  std::string key;  // MAG/INDEKS
  double ilosc, cena0, b_p_i, b_p_w, b_r_i, b_r_w;
};

TEST_F(KorektaTest, RecomputesCardsAndCostPricesFromTheLines) {
  struct LineOut {
    std::string key;  // RD/NRD
    double cena0;
  };
  struct Case {
    std::string name;
    std::string zle_uzgo;
    std::function<void()> fixture;
    std::vector<CardOut> cards;
    std::vector<LineOut> lines;
  };
  const std::vector<Case> cases = {
      {"receipts first, the issue between them at the month's average",
       "T",
       [] {
         // With J_ZLE_UZGO "T" the receipts are averaged first: (10×5 + 10×7) / 20 = 6. The issue
         // of 5 therefore costs 30, and 15 units remain at 6.
         card("1", "A", 0, 0);
         line("PZ", "1", "02", "1", "A", 10, 5);
         line("WZ", "1", "03", "1", "A", 5, 0);
         line("PZ", "2", "04", "1", "A", 10, 7);
       },
       {{"1/A", 15, 6, 20, 120, 5, 30}},
       {{"WZ/1", 6}, {"PZ/1", 5}, {"PZ/2", 7}}},
      {"written order: the issue at the average of its moment",
       "N",
       [] {
         // With "N" the issue is priced when it happens, after only the first receipt, at 5, so it
         // costs 25. The closing price comes from what remains: 120 − 25 = 95 over 15 units.
         card("1", "A", 0, 0);
         line("PZ", "1", "02", "1", "A", 10, 5);
         line("WZ", "1", "03", "1", "A", 5, 0);
         line("PZ", "2", "04", "1", "A", 10, 7);
       },
       {{"1/A", 15, 6.3333, 20, 120, 5, 25}},
       {{"WZ/1", 5}}},
      {"opening stock enters the average",
       "N",
       [] {
         // The opening 10 at 4 is worth 40. With the receipt of 60, the average is 100 / 20 = 5,
         // so the sale of 4 costs 20; its own price of 9.99 plays no part.
         card("1", "A", 10, 4);
         line("PZ", "1", "02", "1", "A", 10, 6);
         line("FV", "1", "05", "1", "A", 4, 9.99);
       },
       {{"1/A", 16, 5, 10, 60, 4, 20}},
       {{"FV/1", 5}}},
      {"a receipt onto negative stock takes its own price",
       "N",
       [] {
         // The stock of −4 rises to 6, and the receipt's price 8 becomes the cost, not a blend
         // with the opening price 3. Nothing is issued, so B_R_W stays 0.
         card("1", "A", -4, 3);
         line("PZ", "1", "02", "1", "A", 10, 8);
       },
       {{"1/A", 6, 8, 10, 80, 0, 0}},
       {}},
      {"a transfer to a missing card creates it at the source's cost",
       "N",
       [] {
         // The source issues 3 at its cost 4, a value of 12. Card 2/A is created with a receipt of
         // 3 worth 12. The CENA_ZB of 1.23 set here is expected to be cleared.
         card("1", "A", 10, 4, {{"CENA_ZB", "1.23"}});
         line("MM", "1", "02", "1", "A", 3, 0, {{"ODB", "2"}});
       },
       {{"1/A", 7, 4, 0, 0, 3, 12}, {"2/A", 3, 4, 3, 12, 0, 0}},
       {{"MM/1", 4}}},
      {"an issue from a missing card creates it",
       "N",
       [] {
         // No card exists for NOWY, so one is made, and the issue uses the line's own CENA0 3.5:
         // −2 units with a value of 2 × 3.5 = 7.
         line("WZ", "1", "02", "1", "NOWY", 2, 0, {{"CENA0", "3.5"}});
       },
       {{"1/NOWY", -2, 3.5, 0, 0, 2, 7}},
       {{"WZ/1", 3.5}}},
      {"a purchase in a currency is priced at the header's rate",
       "N",
       [] {
         card("1", "A", 0, 0);
         // The line is written without a header so that the header below can carry WALUTA and
         // KURS. The line's cost price is 2.5 × 4.321 = 10.8025, and 10 units give 108.025, stored
         // as 108.03.
         line("PZ", "1", "02", "1", "A", 10, 2.5, {}, false);
         append("dowod", {{"R_P", "P"},
                          {"S_Z", "Z"},
                          {"RD", "PZ"},
                          {"NRD", PADL("1", 8)},
                          {"DATA", "20240502"},
                          {"MAG", "1"},
                          {"KTO", "D"},
                          {"WALUTA", "EUR"},
                          {"KURS", "4.321"}});
       },
       {{"1/A", 10, 10.803, 10, 108.03, 0, 0}},  // closing pass: 108.03 / 10
       {{"PZ/1", 10.8025}}},
      {"costs and services warehouses carry no cost",
       "N",
       [] {
         // Warehouses K and U match J_MAG_K and J_MAG_U from SetUp. Every cost price and value on
         // them is expected to be 0, while the quantities are kept.
         card("K", "A", 5, 5);
         card("U", "S", 0, 2);
         line("PZ", "1", "02", "K", "A", 10, 5);
         line("FV", "1", "03", "U", "S", 1, 100, {{"CENA0", "2"}});
       },
       {{"K/A", 15, 0, 10, 0, 0, 0}, {"U/S", -1, 0, 0, 0, 1, 0}},
       {{"PZ/1", 0}, {"FV/1", 0}}},
      {"an empty card takes its last purchase price before an issue",
       "N",
       [] {
         // The card opens empty at price 0, so the issue of 2 falls back to CENA_PZ 9 and is worth
         // 18.
         card("1", "A", 0, 0, {{"CENA_PZ", "9"}});
         line("WZ", "1", "02", "1", "A", 2, 0);
       },
       {{"1/A", -2, 9, 0, 0, 2, 18}},
       {{"WZ/1", 9}}},
      {"a type that is not reconciled keeps its lines' cost prices",
       "N",
       [] {
         // The RW dictionary row sets UZGODNIC "N", so the line keeps CENA0 7. The issue is worth
         // 14, and the card closes at (40 − 14) / 8 = 3.25.
         card("1", "A", 10, 4);
         line("RW", "1", "02", "1", "A", 2, 0, {{"CENA0", "7"}});
       },
       {{"1/A", 8, 3.25, 0, 0, 2, 14}},
       {{"RW/1", 7}}},
  };
  // Each case starts from freshly created tables. TearDown and SetUp run here because the fixture
  // calls them only once for the whole test. J_ZLE_UZGO is set after SetUp because SetUp resets
  // it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    J_ZLE_UZGO = c.zle_uzgo;
    c.fixture();
    index_all();
    ASSERT_TRUE(KOREKTA_AS());
    EXPECT_EQ(KOREKTA_WYNIK().failures, 0u);

    const auto cards = records("as", {"MAG", "INDEKS"});
    // Comparing the count catches cards that should not have been created. Only the listed cards
    // are compared field by field.
    EXPECT_EQ(cards.size(), c.cards.size());
    for (const CardOut& want : c.cards) {
      SCOPED_TRACE(want.key);
      auto it = cards.find(want.key);
      ASSERT_NE(it, cards.end());
      const xbase::Record& r = it->second;
      EXPECT_DOUBLE_EQ(r.num("ILOSC"), want.ilosc);
      EXPECT_DOUBLE_EQ(r.num("CENA0"), want.cena0);
      EXPECT_DOUBLE_EQ(r.num("B_P_I"), want.b_p_i);
      EXPECT_DOUBLE_EQ(r.num("B_P_W"), want.b_p_w);
      EXPECT_DOUBLE_EQ(r.num("B_R_I"), want.b_r_i);
      EXPECT_DOUBLE_EQ(r.num("B_R_W"), want.b_r_w);
    }
    // The stock-taking price is cleared on every card, the created ones too.
    for (const auto& [key, r] : cards) EXPECT_DOUBLE_EQ(r.num("CENA_ZB"), 0) << key;
    const auto lines = records("dow", {"RD", "NRD"});
    for (const LineOut& want : c.lines) {
      SCOPED_TRACE(want.key);
      auto it = lines.find(want.key);
      ASSERT_NE(it, lines.end());
      EXPECT_DOUBLE_EQ(it->second.num("CENA0"), want.cena0);
    }
    // The discount of every line is the discount it was saved with.
    for (const auto& [key, r] : lines) EXPECT_DOUBLE_EQ(r.num("UPUST0"), 7.5) << key;
  }
}

TEST_F(KorektaTest, PurchaseSetsLastPriceAndSupplierAndHeadersGetTheirTotals) {
  card("1", "A", 0, 0);
  // The receipt of 4 at 2.5 is the card's only purchase. It therefore supplies CENA_PZ and ODB
  // "DOST1", the supplier that line() writes on PZ lines.
  line("PZ", "1", "02", "1", "A", 4, 2.5, {{"WARTOSC", "10"}, {"PODATEK", "2.3"}});
  // NB "B" marks a gross line. Its CENA0 of 1 does not enter WARTOSC0, which is built from the
  // cost price of 2.5.
  line("FV", "7", "03", "1", "A", 3, 4,
       {{"NB", "B"}, {"WARTOSC", "12.3"}, {"PODATEK", "2.3"}, {"CENA0", "1"}}, false);
  index_all();
  ASSERT_TRUE(KOREKTA_AS());

  const auto cards = records("as", {"MAG", "INDEKS"});
  const xbase::Record& k = cards.at("1/A");
  EXPECT_DOUBLE_EQ(k.num("CENA_PZ"), 2.5);
  EXPECT_EQ(ALLTRIM(k.str("ODB")), "DOST1");
  EXPECT_EQ(k.str("OFERTA"), ".");

  // The sale had no header: one is rebuilt from its line.
  EXPECT_EQ(KOREKTA_WYNIK().headers_rebuilt, 1u);
  // Two headers are expected: the PZ's own header and the one rebuilt for FV 7.
  const auto headers = records("dowod", {"RD", "NRD"});
  ASSERT_EQ(headers.size(), 2u);
  const xbase::Record& fv = headers.at("FV/7");
  EXPECT_EQ(ALLTRIM(fv.str("ODBIORCA")), "naglowek odtworzony przez VAT");
  EXPECT_EQ(fv.date("DATA"), "20240503");
  EXPECT_DOUBLE_EQ(fv.num("WARTOSC0"), 7.5);  // 3 x 2.50
  EXPECT_DOUBLE_EQ(fv.num("NETTO"), 10);      // gross line less its VAT
  EXPECT_DOUBLE_EQ(fv.num("VAT"), 2.3);
  const xbase::Record& pz = headers.at("PZ/1");
  // The receipt's header totals its line at cost: 4 × 2.5 = 10.
  EXPECT_DOUBLE_EQ(pz.num("WARTOSC0"), 10);
  EXPECT_DOUBLE_EQ(pz.num("NETTO"), 10);
}

TEST_F(KorektaTest, PackagingValueOfAHeaderIsTotalledAgain) {
  // The month opening clears OPA with the other totals; the run must give
  // it back: packaging index at rate "ZW", or a card of group "KAUCJA".
  card("1", "A", 10, 2);
  // Index OPA counts only on a line at rate ZW. SKRZ counts at any rate through its group KAUCJA,
  // and A never counts.
  card("1", "OPA", 10, 1);
  card("1", "SKRZ", 10, 1, {{"T_W_O_K", "KAUCJA"}});
  line("WZ", "5", "04", "1", "A", 1, 20, {{"WARTOSC", "20"}});
  line("WZ", "5", "04", "1", "OPA", 2, 4, {{"WARTOSC", "8"}, {"PODATEK0", "ZW"}}, false);
  line("WZ", "5", "04", "1", "SKRZ", 1, 4, {{"WARTOSC", "4"}, {"PODATEK0", "23"}}, false);
  line("WZ", "6", "05", "1", "OPA", 1, 4, {{"WARTOSC", "4"}, {"PODATEK0", "23"}});
  index_all();
  ASSERT_TRUE(KOREKTA_AS());
  const auto headers = records("dowod", {"RD", "NRD"});
  // WZ/5 totals OPA's 8 at ZW plus SKRZ's 4 of group KAUCJA, 12 in all. The line of A adds
  // nothing.
  EXPECT_DOUBLE_EQ(headers.at("WZ/5").num("OPA"), 12);
  EXPECT_DOUBLE_EQ(headers.at("WZ/6").num("OPA"), 0) << "the packaging index counts only at ZW";
}

TEST_F(KorektaTest, LinesThatCannotBelongToTheMonthAreQuarantinedNotLost) {
  card("1", "A", 10, 4);
  // NRD 1 is the only valid line. NRD 2 is dated in April, NRD 3 has a blank warehouse, and NRD 4
  // has a KTO that differs from the WZ row's KTO.
  line("WZ", "1", "02", "1", "A", 1, 0);
  line("WZ", "2", "02", "1", "A", 1, 0, {{"DATA", "20240430"}});
  line("WZ", "3", "02", " ", "A", 1, 0);
  line("WZ", "4", "02", "1", "A", 1, 0, {{"KTO", "X"}});
  index_all();
  ASSERT_TRUE(KOREKTA_AS());
  // The dow table keeps one line, and the card takes only the valid issue (10 − 1 = 9). kw_dow
  // holds the other three with their reason in KW_POWOD and their other fields as saved.
  EXPECT_EQ(KOREKTA_WYNIK().quarantined, 3u);

  const auto lines = records("dow", {"RD", "NRD"});
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(records("as", {"MAG", "INDEKS"}).at("1/A").num("ILOSC"), 9);

  const auto kept = records("kw_dow", {"NRD"});
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(ALLTRIM(kept.at("2").str("KW_POWOD")), "data spoza miesiaca");
  EXPECT_EQ(ALLTRIM(kept.at("3").str("KW_POWOD")), "brak magazynu");
  EXPECT_EQ(ALLTRIM(kept.at("4").str("KW_POWOD")), "zly rejestr KTO");
  EXPECT_DOUBLE_EQ(kept.at("2").num("UPUST0"), 7.5);
}

TEST_F(KorektaTest, MasterDataComeFromTheCopyOfTheCards) {
  // The card's own name and purchase data differ from those in the copy, which are expected to
  // replace them.
  card("1", "A", 0, 0, {{"NAZWA", "STARA"}, {"CENA_PZ", "3"}, {"DATA_PZ", "20240501"}});
  index_all();
  // The copy left by a repeated close has the layout of the cards.
  {
    std::vector<xbase::FieldSpec> fields;
    for (const FieldSpec& f : layout("as", kNoMarkers).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    // as_ is created after index_all, with the layout of as, in the month folder.
    ASSERT_TRUE(xbase::DbfFile::create(sys::resolve(file("as_") + ".dbf").string(), fields).ok());
  }
  append("as_", {{"MAG", "1"},
                 {"INDEKS", "A"},
                 {"NAZWA", "NOWA"},
                 {"JM", "KG"},
                 {"CENA_PZ", "4"},
                 {"DATA_PZ", "20240510"}});
  // A copy row with no matching card creates card 2/B. The row of warehouse "0" is skipped, so two
  // cards remain.
  append("as_", {{"MAG", "2"}, {"INDEKS", "B"}, {"NAZWA", "DRUGI"}});
  append("as_", {{"MAG", "0"}, {"INDEKS", "C"}, {"NAZWA", "POMIN"}});
  ASSERT_TRUE(KOREKTA_AS());

  const auto cards = records("as", {"MAG", "INDEKS"});
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(ALLTRIM(cards.at("1/A").str("NAZWA")), "NOWA");
  EXPECT_EQ(ALLTRIM(cards.at("1/A").str("JM")), "KG");
  EXPECT_DOUBLE_EQ(cards.at("1/A").num("CENA_PZ"), 4);
  EXPECT_EQ(ALLTRIM(cards.at("2/B").str("NAZWA")), "DRUGI");
  // Once the copy has been taken in, it is removed.
  EXPECT_FALSE(sys::file_exists(sys::resolve(file("as_") + ".dbf")));
}

// The copy of the cards is taken in once: a copy that cannot be removed
// afterwards fails the recalculation (it would be taken for the cards set
// aside by the next repeated close), and the next recalculation removes it.
TEST_F(KorektaTest, ACopyOfTheCardsThatCannotBeRemovedFailsTheRecalculation) {
  card("1", "A", 0, 0, {{"NAZWA", "STARA"}});
  index_all();
  {
    std::vector<xbase::FieldSpec> fields;
    for (const FieldSpec& f : layout("as", kNoMarkers).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    ASSERT_TRUE(xbase::DbfFile::create(sys::resolve(file("as_") + ".dbf").string(), fields).ok());
  }
  append("as_", {{"MAG", "1"}, {"INDEKS", "A"}, {"NAZWA", "NOWA"}});
  {
    // Removals are armed to fail while this scope lasts. The copy is taken in but cannot be
    // deleted, so the run reports failure.
    sys::faults::Scope scope;
    sys::faults::arm(sys::IoOp::kRemove, 1, /*sticky=*/true);
    EXPECT_FALSE(KOREKTA_AS());
  }
  // The tables left open by the failed run are closed before the file is checked and the run
  // repeated.
  ZAMKNIJ_WSZYSTKO();
  EXPECT_TRUE(sys::file_exists(sys::resolve(file("as_") + ".dbf")));

  // The second run removes the leftover copy, and the card ends up with the copy's name NOWA.
  ASSERT_TRUE(KOREKTA_AS());
  EXPECT_FALSE(sys::file_exists(sys::resolve(file("as_") + ".dbf")));
  const auto cards = records("as", {"MAG", "INDEKS"});
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(ALLTRIM(cards.at("1/A").str("NAZWA")), "NOWA");
}

TEST_F(KorektaTest, FailsWhenATableOrARecordIsHeldByAnotherWorkstation) {
  card("1", "A", 10, 4);
  line("WZ", "1", "02", "1", "A", 1, 0);
  index_all();

  // Another workstation has the lines open: no exclusive use.
  {
    xbase::Workspace other;
    // A separate Workspace stands for a second workstation holding the lines table open.
    ASSERT_TRUE(other.use(1, sys::resolve(file("dow") + ".dbf").string(), "dow").ok());
    EXPECT_FALSE(KOREKTA_AS());
  }
  // The refused run leaves the card's 10 units as they were.
  EXPECT_DOUBLE_EQ(records("as", {"MAG", "INDEKS"}).at("1/A").num("ILOSC"), 10);

  // The tables are open shared in their slots and another workstation holds
  // the card's lock: the card stays as it was and the run fails.
  for (auto [slot, key] : {std::pair{2, "as"}, {5, "dow"}, {6, "dowod"}, {9, "slow"}}) {
    // Opens the four tables in slots 2, 5, 6 and 9. The last argument is true only for the cards
    // table in slot 2.
    ASSERT_TRUE(open_table(slot, key, false, 1, slot == 2)) << key;
  }
  xbase::Workspace other;
  ASSERT_TRUE(other.use(1, sys::resolve(file("as") + ".dbf").string(), "as").ok());
  ASSERT_TRUE(other.area(1)->go_to(1).ok());
  // The lock on card record 1 stays held through the whole run below.
  ASSERT_TRUE(*other.area(1)->try_lock_record());
  EXPECT_FALSE(KOREKTA_AS());
  EXPECT_GT(KOREKTA_WYNIK().failures, 0u);
  ZAMKNIJ_WSZYSTKO();
  EXPECT_DOUBLE_EQ(records("as", {"MAG", "INDEKS"}).at("1/A").num("ILOSC"), 10);
}

TEST_F(KorektaTest, AValueTooWideForItsFieldIsRefusedNotCut) {
  card("1", "A", 0, 0, {{"B_P_W", "5"}});
  // 10^10 x 10^7 does not fit the receipts' value N 19.2.
  line("PZ", "1", "02", "1", "A", 1e10, 1e7);
  index_all();
  EXPECT_FALSE(KOREKTA_AS());
  // B_P_W keeps the 5 it opened with, so the failed run wrote no shortened value into it.
  EXPECT_DOUBLE_EQ(records("as", {"MAG", "INDEKS"}).at("1/A").num("B_P_W"), 5);
}

}  // namespace
}  // namespace velt::store
