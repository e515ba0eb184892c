#pragma once
// Fixture of the money tests: the trade fixture's month 24\05 with the
// company record (its number series), the settlement journal, the accounts
// and every partner register open in their slots.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "money/kasa.h"
#include "money/rozliczenia.h"
#include "store/layouts.h"
#include "trade/trade_fixture.h"

namespace velt::money::testing {

using trade::testing::dopisz;
using trade::testing::Pola;
using trade::testing::utworz;

// A table of the data directory (not of the period) with its indexes.
inline void utworz_w_danych(const std::string& table) {
  const auto none = [](std::string_view) { return false; };
  std::vector<xbase::FieldSpec> fields;
  for (const store::FieldSpec& f : store::layout(table, none).fields) {
    fields.push_back({f.name, f.type, f.len, f.dec});
  }
  const auto path = sys::resolve(table + ".dbf");
  ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << table;
  auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
  ASSERT_TRUE(a.ok());
  store::IndexContext context;
  context.has_marker = none;
  ASSERT_TRUE(store::build_indexes(**a, "", store::index_list(table, context)).ok()) << table;
  ASSERT_TRUE((*a)->close().ok());
}

// A period table made anew in the layout its marker files give (the
// fixture's tables have none) and opened shared in its slot again.
inline void utworz_ze_znacznikami(int slot, const std::string& table,
                                  const std::set<std::string>& znaczniki) {
  const auto jest = [&](std::string_view m) { return znaczniki.count(std::string(m)) > 0; };
  ASSERT_TRUE(store::ws().close(slot).ok()) << table;
  std::vector<xbase::FieldSpec> fields;
  for (const store::FieldSpec& f : store::layout(table, jest).fields) {
    fields.push_back({f.name, f.type, f.len, f.dec});
  }
  const auto path = sys::resolve(std::string(trade::testing::kOkres) + "\\" + table + ".dbf");
  ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << table;
  auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
  ASSERT_TRUE(a.ok());
  store::IndexContext context;
  context.has_marker = jest;
  ASSERT_TRUE(store::build_indexes(**a, trade::testing::kOkres, store::index_list(table, context)).ok())
      << table;
  ASSERT_TRUE((*a)->close().ok());
  ASSERT_TRUE(store::open_table(slot, table, false, 1)) << table;
}

// The slots the money module works in, opened shared.
inline void otworz_money() {
  trade::testing::otworz();
  for (auto [slot, key] :
       {std::pair{1, "firma"}, {8, "fa_nx"}, {10, "pk"}, {104, "zp"}, {203, "zf"}}) {
    ASSERT_TRUE(store::open_table(slot, key, false, 1)) << key;
  }
}

class MoneyTest : public trade::testing::TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    store::ZAMKNIJ_WSZYSTKO();
    utworz_w_danych("firma");
    for (const char* t : {"fa_nx", "pk", "zp", "zf"}) utworz(t);
    otworz_money();
    dopisz(1, {{"NODB", "HURTOWNIA TEST"},
               {"UODB", "POLNA 1"},
               {"KODB", "00-001"},
               {"MODB", "WARSZAWA"},
               {"BMR", "05.24"},
               {"KP", "0"},
               {"KW", "0"},
               {"NO", "0"}});
    kontrahent(3, "ODB1",
               {{"NODB", "ODBIORCA PIERWSZY"},
                {"UODB", "LIPOWA 2"},
                {"KODB", "00-950"},
                {"MODB", "WARSZAWA"},
                {"REGON", "5250000001"}});
    kontrahent(3, "ODB2");
    kontrahent(103, "DOST1");
    OSTATNI_DOWOD_FIN.reset();
  }

  // A saved financial document of code rd, number n (0: new), amount kwota.
  static WynikZapisu zapisz(const std::string& rd, long n, double kwota,
                            const std::string& odb = "ODB1", const std::string& kto = "O",
                            bool korekta = false) {
    DowodFinansowy d;
    d.rd = rd;
    d.nrd = n > 0 ? std::to_string(n) : "";
    d.data = Date::from_ymd(2024, 5, 20);
    d.kto = kto;
    d.odb = odb;
    d.tresc = "WPLATA";
    d.kwota = kwota;
    return ZAPISZ_DOWOD_FIN(d, korekta);
  }

  // An open entry of a partner, with the card's totals moved as posting
  // moves them.
  static void wpis(const std::string& rd, const std::string& nrd, double wn, double ma,
                   Pola more = {}, const std::string& odb = "ODB1", int slot = 3,
                   const std::string& kto = "O") {
    more["RD"] = rd;
    more["NRD"] = PADL(nrd, 8);
    more.emplace("MAG", rd.substr(0, 2) == "KP" || rd.substr(0, 2) == "KW" ? "0" : "1");
    more.emplace("DATA", "20240510");
    more["KTO"] = kto;
    more["ODB"] = odb;
    more["OBWN"] = std::to_string(wn);
    more["OBMA"] = std::to_string(ma);
    more.emplace("TRESC", rd + nrd);
    dopisz(7, more);
    const double kurs = more.count("KURS") ? std::stod(more["KURS"]) : 0;
    xbase::WorkArea* z = store::AREA(slot);
    ASSERT_TRUE(z->set_order(1).ok() && z->seek(PADR(odb, 8)).ok() && z->found());
    ASSERT_TRUE(*z->try_lock_record());
    ASSERT_TRUE(z->put_num("OBWN", ROUND(z->num("OBWN") + W_ZLOTYCH(wn, kurs), 2)).ok());
    ASSERT_TRUE(z->put_num("OBMA", ROUND(z->num("OBMA") + W_ZLOTYCH(ma, kurs), 2)).ok());
    ASSERT_TRUE(z->unlock().ok());
  }

  static double seria(const char* pole) {
    xbase::WorkArea* f = store::AREA(1);
    EXPECT_TRUE(f->go_top().ok());
    EXPECT_TRUE(f->skip(0).ok());  // the record as another workstation left it
    return f->num(pole);
  }
  static double karta(int slot, const std::string& odb, const char* pole) {
    return liczba(slot, PADR(odb, 8), pole);
  }

  // Every partner card holds the sums of its open entries (in zloty).
  void niezmiennik() {
    std::map<std::string, std::pair<double, double>> sumy;
    xbase::WorkArea* fa = store::AREA(7);
    ASSERT_TRUE(fa->set_order(0).ok());
    for ((void)fa->go_top(); !fa->eof(); (void)fa->skip(1)) {
      const double kurs = fa->num("KURS") > 0 ? fa->num("KURS") : 1;
      auto& s = sumy[fa->str("KTO") + fa->str("ODB")];
      s.first += ROUND(fa->num("OBWN") * kurs, 2);
      s.second += ROUND(fa->num("OBMA") * kurs, 2);
    }
    for (auto [slot, kto] : {std::pair{3, "O"}, {103, "D"}, {104, "P"}, {203, "F"}}) {
      xbase::WorkArea* z = store::AREA(slot);
      ASSERT_TRUE(z->set_order(0).ok());
      for ((void)z->go_top(); !z->eof(); (void)z->skip(1)) {
        const auto s = sumy[std::string(kto) + z->str("ODB")];
        EXPECT_NEAR(z->num("OBWN"), s.first, 0.001) << kto << z->str("ODB");
        EXPECT_NEAR(z->num("OBMA"), s.second, 0.001) << kto << z->str("ODB");
      }
    }
  }
};

}  // namespace velt::money::testing
