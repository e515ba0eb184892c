#pragma once
// Fixture of the trade tests: the period 24\05 with stock cards, customers,
// suppliers, the month's documents, settlements and the type dictionary,
// opened shared in their slots as at start, the workstation's empty line
// buffer, a console that notes every message window, and helpers to put
// cards, partners, types and working lines in and to read them back.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/recording_backend.h"
#include "core/date.h"
#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "rights/rights.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "trade/linie.h"

namespace velt::trade::testing {

using Pola = std::map<std::string, std::string>;

inline constexpr const char* kOkres = "24\\05";

// An empty table with its indexes in the period directory (or in `dir`,
// "" for the data directory).
inline void utworz(const std::string& table, const std::string& dir = kOkres) {
  const auto none = [](std::string_view) { return false; };
  std::vector<xbase::FieldSpec> fields;
  for (const store::FieldSpec& f : store::layout(table, none).fields) {
    fields.push_back({f.name, f.type, f.len, f.dec});
  }
  const std::string file = dir.empty() ? table : dir + "\\" + table;
  const auto path = sys::resolve(file + ".dbf");
  ASSERT_TRUE(sys::make_dirs(path.parent_path()).ok());
  ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << table;
  auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
  ASSERT_TRUE(a.ok());
  store::IndexContext context;
  context.has_marker = none;
  ASSERT_TRUE(store::build_indexes(**a, dir, store::index_list(table, context)).ok()) << table;
  ASSERT_TRUE((*a)->close().ok());
}

// The period's tables in their slots, shared, and a fresh line buffer.
inline void otworz() {
  for (auto [slot, key] : {std::pair{2, "as"}, {3, "zo"}, {103, "zd"}, {5, "dow"}, {6, "dowod"},
                           {7, "fa_n"}, {9, "slow"}}) {
    ASSERT_TRUE(store::open_table(slot, key, false, 1)) << key;
  }
  ASSERT_TRUE(store::NOWE_DD());
}

inline std::uint32_t dopisz(int slot, const Pola& pola) {
  xbase::WorkArea* a = store::AREA(slot);
  xbase::Record r = a->blank_record();
  for (const auto& [name, value] : pola) {
    const int i = r.structure().index_of(name);
    EXPECT_GE(i, 0) << name;
    if (i < 0) continue;
    const char type = r.structure().field(i).type;
    EXPECT_TRUE((type == 'D' ? r.put_date(name, value) : r.put_str(name, value)).ok()) << name;
  }
  EXPECT_TRUE(*a->try_append(r));
  const std::uint32_t recno = a->recno();
  EXPECT_TRUE(a->commit().ok());
  EXPECT_TRUE(a->unlock().ok());
  return recno;
}

// A console for child processes playing workstations: real time, no keys.
// `przy_czekaniu`, when given, is called at every wait (for a lock, behind
// a message), so that a test learns that the workstation waits.
class ZegarBackend final : public console::Backend {
 public:
  explicit ZegarBackend(std::function<void()> przy_czekaniu = {})
      : przy_czekaniu_(std::move(przy_czekaniu)) {}
  void present(const console::ScreenBuffer&, const console::CursorState&) override {}
  std::optional<int> read_key(console::Duration timeout) override {
    if (przy_czekaniu_) przy_czekaniu_();
    clock_.sleep(timeout < console::Duration::zero() ? console::seconds(1) : timeout);
    return std::nullopt;
  }
  console::Size size() const override { return {}; }
  void tone(double, double) override {}
  console::Clock& clock() override { return clock_; }

 private:
  std::function<void()> przy_czekaniu_;
  console::SystemClock clock_;
};

// Global state every trade test starts from.
inline void stan_poczatkowy() {
  Date::set_today(Date::from_ymd(2024, 5, 20));
  store::STACJA = 1;
  store::HH = kOkres;
  store::PLIK = "rob\\wydruk01.prn";
  J_FVZMIENI = "T";
  J_DOP_UJEM = "N";
  J_INF_UJEM = "T";
  J_MAG_U = "U";
  J_MAG_K = "K";
  J_MAG_UU = " ";
  J_ODCH = "N";
  J_SD = "SD ";
  J_DF = "";
  J_OPA = "";
  J_1_KOMPUT = "N";
  rights::M_NR = "1";
  rights::M_NAZWISKO = PADR("KOWAL JAN", 30);
  rights::M_PRAWA = std::string(20, 'T');
  KLUCZ = 0;
  DRUK_F = false;
  M_RD = "FV ";
  M_NRD = std::string(8, ' ');
  M_DATA = Date::from_ymd(2024, 5, 20);
  M_DATA_WYD = Date();
  M_ODB = PADR("ODB1", 8);
  M_MAG = "1";
  M_SPZ = "P";
  M_TEZ = 14;
  M_NB = "N";
  M_WAL = "";
  M_WALUTA = "";
  M_KURS = M_KURS_1 = M_DOLAR = 0;
  M_DATA_RR = Date::from_ymd(2001, 1, 1);
  J_NAZWA = " HANDEL I MAGAZYN ";
  M_ODBIORCA = "";
  M_ODBIORC1 = "";
  M_RESZTA = M_RESZTA_P = 0;
  M_WARTOSC = M_WPLATA = 0;
  M_SPZ2 = "";
  M_KWOTA2 = 0;
  M_SRAB = 0;
  PO_ZMIANIE = nullptr;
}

class TradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<velt::testing::RecordingBackend>();
    rec_ = backend.get();
    console::install_backend(std::move(backend));
    store::ZAMKNIJ_WSZYSTKO();
    stan_poczatkowy();
    for (const char* t : {"as", "zo", "zd", "dow", "dowod", "fa_n", "slow"}) utworz(t);
    otworz();
    // The dictionary every case uses.
    typ("FV ", 7, {{"R_P", "R"}, {"S_Z", "S"}, {"CUV", "U"}, {"KTO", "O"}, {"NB", "N"}});
    typ("PZ ", 0, {{"R_P", "P"}, {"S_Z", "Z"}, {"CUV", "C"}, {"KTO", "D"}});
    typ("WZ ", 0, {{"R_P", "R"}, {"S_Z", "D"}, {"CUV", "C"}, {"KTO", "O"}});
    typ("MM ", 0, {{"R_P", "M"}, {"S_Z", "D"}, {"CUV", "C"}, {"KTO", "O"}});
    typ("PRO", 0,
        {{"R_P", "R"}, {"S_Z", "S"}, {"CUV", "U"}, {"KTO", "O"}, {"OPIS", "FAKTURA PROFORMA"}});
  }
  void TearDown() override {
    store::ZAMKNIJ_WSZYSTKO();
    Date::set_today(Date());
    PO_ZMIANIE = nullptr;
  }

  static std::uint32_t typ(const std::string& rd, long nrd, Pola pola) {
    pola["RD"] = rd;
    pola["NRD"] = std::to_string(nrd);
    pola.emplace("OPIS", "DOWOD " + rd);
    return dopisz(9, pola);
  }
  static std::uint32_t karta(const std::string& mag, const std::string& indeks, double ilosc,
                             double cena0, Pola more = {}) {
    more["MAG"] = mag;
    more["INDEKS"] = indeks;
    more.emplace("NAZWA", "TOWAR " + indeks);
    more.emplace("JM", "SZT");
    more.emplace("PODATEK0", "23");
    more.emplace("CENA", "10");
    more["ILOSC"] = std::to_string(ilosc);
    more["B_BO_I"] = std::to_string(ilosc);
    more["B_BO_W"] = std::to_string(ROUND(ilosc * cena0, 2));
    more["CENA0"] = std::to_string(cena0);
    return dopisz(2, more);
  }
  static std::uint32_t kontrahent(int slot, const std::string& odb, Pola more = {}) {
    more["ODB"] = odb;
    more.emplace("NODB", "FIRMA " + odb);
    return dopisz(slot, more);
  }
  // A working line as the line entry leaves it, values by the line arithmetic.
  static void linia(const std::string& mag, const std::string& indeks, double q, double p,
                    const std::string& nb = "N", const std::string& vat = "23", Pola more = {}) {
    const auto t = TYP_DOWODU(M_RD);
    ASSERT_TRUE(t.has_value());
    const WartoscLinii w = WYLICZ_LINIE(RODZAJ_LINII(*t, nb), q, p, vat, 0);
    more["MAG"] = mag;
    more["INDEKS"] = indeks;
    more["NAZWA"] = "TOWAR " + indeks;
    more["ILOSC"] = std::to_string(q);
    more["CENA"] = std::to_string(p);
    more["NB"] = nb;
    more["PODATEK0"] = w.podatek0;
    more["WARTOSC"] = std::to_string(w.wartosc);
    more["PODATEK"] = std::to_string(w.podatek);
    more["BRUTTO"] = std::to_string(w.brutto);
    xbase::WorkArea* dd = store::AREA(4);
    xbase::Record r = dd->blank_record();
    for (const auto& [name, value] : more) {
      ASSERT_TRUE(r.put_str(name, value).ok()) << name;
    }
    auto n = dd->reccount();
    ASSERT_TRUE(r.put_str("LP", LP_TEKST(static_cast<long>(*n) + 1)).ok());
    ASSERT_TRUE(*dd->try_append(r));
    ASSERT_TRUE(dd->flush().ok());
  }

  // A field of the record found by key on the first order of a slot.
  static double liczba(int slot, const std::string& klucz, const std::string& pole) {
    xbase::WorkArea* a = store::AREA(slot);
    EXPECT_TRUE(a->set_order(1).ok());
    EXPECT_TRUE(a->seek(klucz).ok());
    EXPECT_TRUE(a->found()) << klucz;
    return a->found() ? a->num(pole) : -1;
  }
  static std::string tekst(int slot, const std::string& klucz, const std::string& pole) {
    xbase::WorkArea* a = store::AREA(slot);
    EXPECT_TRUE(a->set_order(1).ok());
    EXPECT_TRUE(a->seek(klucz).ok());
    return a->found() ? a->str(pole) : "<brak>";
  }
  static long rekordy(int slot) {
    auto n = store::AREA(slot)->reccount();
    return n ? static_cast<long>(*n) : -1;
  }
  // Records not deleted whose first-order key starts with klucz.
  static int ile(int slot, const std::string& klucz) {
    xbase::WorkArea* a = store::AREA(slot);
    EXPECT_TRUE(a->set_order(1).ok());
    int n = 0;
    if (!a->seek(klucz).ok()) return -1;
    for (; !a->eof() && a->index_key(1, a->record()).rfind(klucz, 0) == 0; (void)a->skip(1)) ++n;
    return n;
  }

  // The next start of a workstation that was killed: the period's tables
  // opened as the program opens them. A kill inside a table write leaves
  // records beyond the header's count or an index marked unfinished, and
  // the table refuses; the operator then does what the program tells him,
  // the rescue start: he answers yes to counting the records in, and the
  // month's indexes are rebuilt. True when the start needed the rescue.
  bool start_po_zabiciu(std::span<const std::pair<int, const char*>> tabele) {
    bool otwarte = true;
    for (auto [slot, key] : tabele) {
      if (!store::open_table(slot, key, false, 1)) {
        otwarte = false;
        break;
      }
    }
    store::ZAMKNIJ_WSZYSTKO();
    if (otwarte) return false;
    console::HeadlessBackend& ekran = rec_->inner();
    ekran.on_idle([&ekran] {
      const std::string pytanie = ekran.row_text(17);
      if (pytanie.find("doliczyc") == std::string::npos &&
          pytanie.find("naprawic") == std::string::npos) {
        return false;
      }
      ekran.type('T');
      return true;
    });
    EXPECT_TRUE(store::DOLICZ_REKORDY(kOkres, false));
    ekran.on_idle(nullptr);
    const auto none = [](std::string_view) { return false; };
    for (auto [slot, key] : tabele) {
      const auto path = sys::resolve(std::string(kOkres) + "\\" + key + ".dbf");
      auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
      EXPECT_TRUE(a.ok()) << key;
      if (!a.ok()) continue;
      store::IndexContext context;
      context.has_marker = none;
      const auto fields = store::fields_of(**a);
      context.fields = fields;
      EXPECT_TRUE(store::build_indexes(**a, kOkres, store::index_list(key, context)).ok()) << key;
      EXPECT_TRUE((*a)->close().ok()) << key;
    }
    return true;
  }

  std::vector<std::string>& komunikaty() { return rec_->messages(); }

  velt::testing::TestDir dir_;
  velt::testing::RecordingBackend* rec_ = nullptr;
};

}  // namespace velt::trade::testing
