#pragma once
// Fixture of the stock-card tests: a data directory with the company record
// (current month May 2024) and the stock cards of one or more months, the
// cards of the current month open in slot 2 as at start, an operator with
// every right, and a headless console answered step by step that notes
// every message window.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "common/recording_backend.h"
#include "registers/stock_cards.h"
#include "rights/rights.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/store_test_util.h"
#include "store/workspace.h"

namespace velt::registers::testing {

using Karta = std::map<std::string, std::string>;

class StockTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    auto backend = std::make_unique<velt::testing::RecordingBackend>();
    rec_ = backend.get();
    keys_ = &rec_->inner();
    console::install_backend(std::move(backend));
    Date::set_today(Date::from_ymd(2024, 5, 20));
    store::HH = "24\\05";
    store::PLIK = "rob\\wydruk01.prn";
    J_MARZA_PZ = "N";
    J_POZIOM = 2;
    J_VAT = "23";
    J_I3 = "2";
    J_PZ = "N";
    rights::M_NR = "1";
    rights::M_NAZWISKO = PADR("KOWALSKI JAN", 30);
    rights::M_PRAWA = std::string(20, 'T');
    rights::M_NR_MAG.clear();
    AS_CENY_ZAKUPU = true;
    AS_SKANER = false;
    AS_NIEDOSTEPNE = [this](const std::string& o) { niedostepne_.push_back(o); };
    for (const char* m : {"KOD13.TXT", "KOD_CN.TXT"}) dir_.write(m, "");
    make_table("firma", {{"BMR", 'C', 5, 0}}, {{"05.24"}});
    store::SELECT(1);
    ASSERT_TRUE(store::NET_USE("firma", "firma", false, 1));
  }
  void TearDown() override {
    AS_NIEDOSTEPNE = nullptr;
    rights::M_NR = " ";
    rights::M_NR_MAG.clear();
    J_POZIOM = 1;
    Date::set_today(Date());
    StoreTest::TearDown();
  }

  static bool marker(std::string_view name) { return FILE_X(name); }

  // The stock table of `period` with these cards, indexed.
  void miesiac(const std::string& period, const std::vector<Karta>& karty) {
    const std::string file = period + "\\as";
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f : store::layout("as", marker).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    const auto p = sys::resolve(file + ".dbf");
    ASSERT_TRUE(sys::make_dirs(p.parent_path()).ok());
    ASSERT_TRUE(xbase::DbfFile::create(p.string(), fields).ok());
    auto a = xbase::WorkArea::open(p.string(), "as", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    for (const Karta& k : karty) {
      xbase::Record r = (*a)->blank_record();
      for (const auto& [name, value] : k) {
        const int i = r.structure().index_of(name);
        ASSERT_GE(i, 0) << name;
        const char type = r.structure().field(i).type;
        ASSERT_TRUE((type == 'D' ? r.put_date(name, value) : r.put_str(name, value)).ok()) << name;
      }
      ASSERT_TRUE((*a)->try_append(r).ok());
    }
    store::IndexContext ctx{marker, {}, false, 1};
    ASSERT_TRUE(store::build_indexes(**a, period, store::index_list("as", ctx)).ok());
    ASSERT_TRUE((*a)->close().ok());
  }

  // The current month's cards in slot 2, as the program opens them.
  void otworz() {
    ASSERT_TRUE(store::open_table(2, "as", false, 1, true));
    store::JEST_KOD13 = true;
    store::LEN_KOD13 = 13;
    ASSERT_TRUE(store::AREA(2)->go_top().ok());
  }

  xbase::WorkArea& as() { return *store::AREA(2); }

  // A field of card mag+indeks as stored now ("<none>" when absent).
  std::string pole(const std::string& mag, const std::string& indeks, const std::string& name,
                   const std::string& period = "24\\05") {
    auto a =
        xbase::WorkArea::open(sys::resolve(period + "\\as.dbf").string(), "r", {.read_only = true});
    EXPECT_TRUE(a.ok());
    if (!a) return "<none>";
    for ((void)(*a)->go_top(); !(*a)->eof(); (void)(*a)->skip(1)) {
      if ((*a)->str("MAG") == mag && TRIM((*a)->str("INDEKS")) == indeks) {
        const std::string v = (*a)->str(name);
        return v.empty() ? (*a)->date(name) : ALLTRIM(v);
      }
    }
    return "<none>";
  }
  double liczba(const std::string& mag, const std::string& indeks, const std::string& name) {
    const std::string v = pole(mag, indeks, name);
    return v == "<none>" ? -1e9 : std::stod(v.empty() ? "0" : v);
  }

  // Keys typed at each of the program's waits for a key, in order; `look`
  // runs before step i's keys are typed.
  struct Krok {
    std::function<void()> look;
    std::vector<int> keys;
  };
  void kroki(std::vector<Krok> steps) {
    keys().on_idle([this, steps = std::move(steps), i = std::size_t{0}]() mutable {
      if (i >= steps.size()) return false;
      if (steps[i].look) steps[i].look();
      for (int k : steps[i].keys) keys().type(k);
      ++i;
      return true;
    });
  }
  static std::vector<int> tekst(const std::string& t, bool enter = true) {
    std::vector<int> out(t.begin(), t.end());
    if (enter) out.push_back(ENTER);
    return out;
  }
  std::string ekran(int row, int col, int len) const { return console::con().text(row, col, len); }

  std::vector<std::string>& komunikaty() { return rec_->messages(); }

  std::vector<std::string> niedostepne_;
  velt::testing::RecordingBackend* rec_ = nullptr;
};

}  // namespace velt::registers::testing
