/*
 * Each test starts with a recording console backend installed and every table closed. Today is
 * fixed to 2024-05-20, and the station, period, print file and option globals are reset. The four
 * period tables are then created empty with their indexes and reopened in slots 9, 6, 5 and 7.
 * Tests add rows through typ and dowod, which fill defaults only for fields the caller left out
 * and pass the map to dopisz. pole and licznik read values back. TearDown closes every table again
 * and clears the fixed date.
 */
#pragma once
// Fixture of the type dictionary and numbering tests: the period 24\05 with
// an empty dictionary, headers, lines and settlement entries opened shared
// in their slots, a headless console that notes every message window, and
// helpers to put types and documents in.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "common/recording_backend.h"
#include "rights/rights.h"
#include "store/close.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace velt::testing {

// A console for child processes: real time, no keys.
class RealClockBackend final : public console::Backend {
 public:
  void present(const console::ScreenBuffer&, const console::CursorState&) override {}
  // No key ever comes back. A negative timeout is slept as one second, so every call returns after
  // a bounded real delay.
  std::optional<int> read_key(console::Duration timeout) override {
    clock_.sleep(timeout < console::Duration::zero() ? console::seconds(1) : timeout);
    return std::nullopt;
  }
  console::Size size() const override { return {}; }
  void tone(double, double) override {}
  console::Clock& clock() override { return clock_; }

 private:
  console::SystemClock clock_;
};

using Pola = std::map<std::string, std::string>;

class DocTypesTest : public ::testing::Test {
 protected:
  // The same text is used as the period in store::HH and as the directory the tables are created
  // in.
  static constexpr const char* kOkres = "24\\05";

  void SetUp() override {
    auto backend = std::make_unique<RecordingBackend>();
    // The pointer is taken before ownership moves to the console, so tests can still reach the
    // recorded messages and the inner headless backend.
    rec_ = backend.get();
    console::install_backend(std::move(backend));
    // Anything a previous test left open is closed before the files are recreated and reopened.
    store::ZAMKNIJ_WSZYSTKO();
    // The fixed date puts dowod's default DATA of 20240510 inside the period 24\05.
    Date::set_today(Date::from_ymd(2024, 5, 20));
    store::STACJA = 1;
    store::HH = kOkres;
    store::PLIK = "rob\\wydruk01.prn";
    store::M_RD_POMIN.clear();
    J_ZER_NRD = "N";
    J_FV_SYMBO = std::string(4, ' ');
    J_MAG_KOMI = "\xB3";
    J_SD = "SD ";
    J_1_KOMPUT = "N";
    rights::M_NR = "0";
    rights::M_NAZWISKO = PADR("KOWAL JAN", 30);
    // All twenty rights are granted here; tests switch off single ones, with index 0 for right 1
    // and index 6 for right 7.
    rights::M_PRAWA = std::string(20, 'T');
    for (const char* t : {"slow", "dowod", "dow", "fa_n"}) create(t);
    otworz();
  }
  void TearDown() override {
    store::ZAMKNIJ_WSZYSTKO();
    Date::set_today(Date());
  }

  static void create(const std::string& table) {
    // Every marker query answers false, so the layout and the index list are those for the case
    // where no marker is present.
    const auto none = [](std::string_view) { return false; };
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f : store::layout(table, none).fields) {
      fields.push_back({f.name, f.type, f.len, f.dec});
    }
    // For "slow", for example, this gives "24\slow", resolved below as "24\slow.dbf".
    const std::string file = std::string(kOkres) + "\\" + table;
    const auto path = sys::resolve(file + ".dbf");
    // The period directory may not exist yet, so it is made before the file is created.
    ASSERT_TRUE(sys::make_dirs(path.parent_path()).ok());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << table;
    // The table is opened exclusive only to build its indexes, then closed so otworz can open it
    // shared.
    auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    store::IndexContext context;
    context.has_marker = none;
    const auto list = store::index_list(table, context);
    ASSERT_TRUE(store::build_indexes(**a, kOkres, list).ok()) << table;
    ASSERT_TRUE((*a)->close().ok());
  }

  // The tables in their slots, shared, as the period opening leaves them.
  static void otworz() {
    // The slot numbers matter: typ, licznik and the screen tests use the dictionary in slot 9, and
    // dowod writes documents into slot 6.
    for (auto [slot, key] : {std::pair{9, "slow"}, {6, "dowod"}, {5, "dow"}, {7, "fa_n"}}) {
      ASSERT_TRUE(store::open_table(slot, key, false, 1)) << key;
    }
  }

  // Appends a record to the table in `slot`; returns its record number.
  static std::uint32_t dopisz(int slot, const Pola& pola) {
    xbase::WorkArea* a = store::AREA(slot);
    xbase::Record r = a->blank_record();
    for (const auto& [name, value] : pola) {
      // An unknown field name fails the expectation and is skipped, so the rest of the record is
      // still written.
      const int i = r.structure().index_of(name);
      EXPECT_GE(i, 0) << name;
      if (i < 0) continue;
      const char type = r.structure().field(i).type;
      // Date fields take the value as eight digits, such as "20240510"; all other fields are
      // stored as strings.
      EXPECT_TRUE((type == 'D' ? r.put_date(name, value) : r.put_str(name, value)).ok()) << name;
    }
    EXPECT_TRUE(*a->try_append(r));
    // The record number is read right after the append, before commit and unlock.
    const std::uint32_t recno = a->recno();
    EXPECT_TRUE(a->commit().ok());
    EXPECT_TRUE(a->unlock().ok());
    return recno;
  }

  // emplace never overwrites an entry, so fields the caller passes win over these defaults. For
  // example, typ("PZ", 0, {{"R_P", "P"}}) keeps R_P as "P".
  static std::uint32_t typ(const std::string& rd, long nrd, Pola pola = {}) {
    pola.emplace("RD", rd);
    pola.emplace("NRD", std::to_string(nrd));
    pola.emplace("OPIS", "FAKTURA VAT");
    pola.emplace("R_P", "R");
    pola.emplace("S_Z", "S");
    pola.emplace("CUV", "U");
    pola.emplace("KTO", "O");
    pola.emplace("MAG", "1");
    return dopisz(9, pola);
  }

  static std::uint32_t dowod(const std::string& rd, long nrd, Pola pola = {}) {
    pola.emplace("RD", rd);
    // The number is padded to eight columns, so 1 is stored as seven spaces followed by "1".
    pola.emplace("NRD", PADL(std::to_string(nrd), 8));
    pola.emplace("DATA", "20240510");
    pola.emplace("ODB", "ODB1");
    pola.emplace("MAG", "1");
    return dopisz(6, pola);
  }

  // A field of a record of the table in `slot`.
  static std::string pole(int slot, std::uint32_t recno, const std::string& name) {
    xbase::WorkArea* a = store::AREA(slot);
    EXPECT_TRUE(a->go_to(recno).ok());
    return a->str(name);
  }

  static long licznik(const std::string& rd) {
    xbase::WorkArea* a = store::AREA(9);
    // The code is padded to three columns for the seek, so "FV" looks for "FV ". A code with no
    // record returns -1 instead of its NRD.
    EXPECT_TRUE(a->seek(PADR(rd, 3)).ok());
    return a->found() ? static_cast<long>(a->num("NRD")) : -1;
  }

  // A reference is returned so that tests can clear the recorded messages between cases.
  std::vector<std::string>& komunikaty() { return rec_->messages(); }
  console::HeadlessBackend& hb() { return rec_->inner(); }

  TestDir dir_;
  RecordingBackend* rec_ = nullptr;
};

}  // namespace velt::testing
