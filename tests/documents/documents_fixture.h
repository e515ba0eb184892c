/*
 * A fixture for the document screen tests, built around a headless console whose messages are
 * recorded. SetUp installs that console and fixes today at 2024-06-10. It resets the parameters
 * and the operator, document and rights globals, then creates every table empty from its layout
 * and fills in the company record, six document types, one stock card and one partner. Tests add
 * their own rows with append() before calling open(), which rebuilds the indexes over all the
 * rows. steps() answers the program's waits for keys batch by batch, saw() searches the recorded
 * messages, and TearDown closes every area and puts the operator and date back.
 */
#pragma once
// Fixture of the document screen tests: a data directory with the company
// record and the current month 24\06 (types, stock cards, partners,
// documents, settlements), opened as at start; an operator with every
// right; a headless console that notes every message window and whose
// waits are answered step by step.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/recording_backend.h"
#include "core/date.h"
#include "core/document.h"
#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "documents/wspolne.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "rights/rights.h"
#include "settings/param_registry.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace velt::documents::testing {

using Row = std::map<std::string, std::string>;

class DocsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console takes ownership of the backend, so rec_ and screen_ are raw pointers taken
    // before the move; they point into the installed backend and stay usable while it is
    // installed.
    auto backend = std::make_unique<velt::testing::RecordingBackend>();
    rec_ = backend.get();
    screen_ = &rec_->inner();
    console::install_backend(std::move(backend));
    // Today fixed at 2024-06-10 matches the "24\06" month directory created below and the company
    // record's month "06.24".
    Date::set_today(Date::from_ymd(2024, 6, 10));
    // Each test starts from the parameters' defaults, as a test run alone
    // does (an earlier test may have set the correction password).
    reset_parameters();
    store::STACJA = 1;
    store::WWW.clear();
    store::HH_ARC.clear();
    store::PLIK = "rob\\wydruk01.prn";
    rights::M_NR = "1";
    rights::M_NAZWISKO = PADR("KOWALSKI JAN", 30);
    // Twenty 'T' characters give the operator every right in M_PRAWA, while M_PRAWA1 is all 'N'.
    rights::M_PRAWA = std::string(20, 'T');
    rights::M_PRAWA1 = std::string(20, 'N');
    rights::M_PRAWA2.clear();
    rights::M_NR_MAG.clear();
    rights::ARC_RD = "   ";
    J_RD = "FV ";
    J_SPZ = "G";
    J_TEZ = 14;
    J_MAG_GLOW = "1";
    J_DOW1_MAG = "T";
    J_KARENCJA = 0;
    KLUCZ = 0;
    DRUK_F = false;
    // The document fields, the remembered type and the supervisor approval are cleared so that
    // each test starts from the same state whatever ran before it.
    DOW_ZER();
    // The type and the supervisor approval a previous test left remembered.
    TYP_ODSWIEZ();
    ZGODA_SZEFA_ZER();
    ASKED_PARTNER_CODE.clear();
    // Each month table is created as 24\06\<table>.dbf, its file named after the table; "zn" and
    // "firma" sit in the data directory's root.
    for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"})
      create(t, std::string("24\\06\\") + t);
    create("zn", "zn");
    create("firma", "firma");
    append("firma", {{"BMR", "06.24"}, {"NODB", "HURTOWNIA TESTOWA"}});
    // Types: a net sale invoice, a gross one, a receipt, a purchase, a cash receipt.
    append("24\\06\\slow", {{"RD", "FV "},
                            {"R_P", "R"},
                            {"S_Z", "S"},
                            {"KTO", "O"},
                            {"NB", "N"},
                            {"CUV", "U"},
                            {"NRD", "7"},
                            {"OPIS", "FAKTURA VAT"}});
    append("24\\06\\slow", {{"RD", "FB "},
                            {"R_P", "R"},
                            {"S_Z", "S"},
                            {"KTO", "O"},
                            {"NB", "B"},
                            {"CUV", "U"},
                            {"NRD", "0"},
                            {"OPIS", "FAKTURA BRUTTO"}});
    append("24\\06\\slow", {{"RD", "FK "},
                            {"R_P", "R"},
                            {"S_Z", "S"},
                            {"KTO", "O"},
                            {"NB", "N"},
                            {"CUV", "U"},
                            {"NRD", "0"},
                            {"OPIS", "FAKTURA [FISK]"}});
    append("24\\06\\slow", {{"RD", "FP "},
                            {"R_P", "R"},
                            {"S_Z", "S"},
                            {"KTO", "O"},
                            {"NB", "N"},
                            {"CUV", "U"},
                            {"NRD", "0"},
                            {"OPIS", "FAKTURA PUSTYNIP"}});
    append("24\\06\\slow", {{"RD", "PZ "},
                            {"R_P", "P"},
                            {"S_Z", "Z"},
                            {"KTO", "D"},
                            {"NB", "N"},
                            {"CUV", "C"},
                            {"NRD", "0"},
                            {"OPIS", "PRZYJECIE"}});
    // The cash receipt type sets no NB or CUV, so those fields stay blank in its row.
    append("24\\06\\slow", {{"RD", "KP "},
                            {"R_P", "P"},
                            {"S_Z", "D"},
                            {"KTO", "O"},
                            {"NRD", "3"},
                            {"OPIS", "KASA PRZYJMIE"}});
    append("24\\06\\as", {{"MAG", "1"},
                          {"INDEKS", "A1"},
                          {"NAZWA", "TOWAR A"},
                          {"JM", "SZT"},
                          {"PODATEK0", "23"},
                          {"ILOSC", "10"},
                          {"CENA", "10"},
                          {"CENA0", "6"}});
    append("24\\06\\zo", {{"ODB", "ODB1"}, {"NODB", "FIRMA ODBIORCA"}, {"REGON", "5260250995"}});
  }
  void TearDown() override {
    store::ZAMKNIJ_WSZYSTKO();
    rights::M_NR = " ";
    store::HH_ARC.clear();
    Date::set_today(Date());
  }

  // Rebuilds the indexes and opens the current month as at start.
  void open() { ASSERT_TRUE(store::INIT_NTX()); }

  static void create(const std::string& table, const std::string& file) {
    std::vector<xbase::FieldSpec> fields;
    // The layout's predicate answers false for every name; only name, type, length and decimals
    // are copied into the xbase field list.
    for (const store::FieldSpec& f :
         store::layout(table, [](std::string_view) { return false; }).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    const sys::fs::path path = sys::resolve(file + ".dbf");
    // The parent directory, such as 24\06, is made first because DbfFile::create writes only the
    // file.
    ASSERT_TRUE(sys::make_dirs(path.parent_path()).ok());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << file;
  }

  // Adds one row to a table given by its path without ".dbf". Each named field must exist, or
  // ASSERT_GE fails. The field's type picks the conversion: 'D' takes text such as "20240610", 'N'
  // goes through std::stod, which throws on text that is not a number, and every other type is
  // stored as text.
  static void append(const std::string& file, const Row& values) {
    auto area =
        xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "t", {.exclusive = true});
    ASSERT_TRUE(area.ok()) << file;
    xbase::Record r = (*area)->blank_record();
    for (const auto& [name, value] : values) {
      const int i = r.structure().index_of(name);
      ASSERT_GE(i, 0) << name;
      const char type = r.structure().field(i).type;
      ASSERT_TRUE((type == 'D'   ? r.put_date(name, value)
                   : type == 'N' ? r.put_num(name, std::stod(value))
                                 : r.put_str(name, value))
                      .ok())
          << name;
    }
    ASSERT_TRUE((*area)->try_append(r).ok());
    // The file is closed after each row, so the next append or open() sees it.
    ASSERT_TRUE((*area)->close().ok());
  }

  // Keys typed at each of the program's waits for a key, in order.
  void steps(std::vector<std::vector<int>> batches) {
    // On each idle call, meaning each wait for a key, the next batch is typed. For example {{'T'},
    // wpisz("POPR")} answers the first wait with T and the second with POPR and Enter. After the
    // last batch the handler returns false.
    screen_->on_idle([this, batches = std::move(batches), i = size_t{0}]() mutable {
      if (i >= batches.size()) return false;
      for (int k : batches[i++]) screen_->type(k);
      return true;
    });
  }
  bool saw(const std::string& text) const {
    // Substring match over every message window recorded since the messages were last cleared.
    for (const std::string& m : rec_->messages())
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  std::string row(int r) const { return screen_->row_text(r); }

  ::velt::testing::TestDir dir_;
  velt::testing::RecordingBackend* rec_ = nullptr;
  console::HeadlessBackend* screen_ = nullptr;
};

}  // namespace velt::documents::testing
