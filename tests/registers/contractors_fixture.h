#pragma once
// Fixture of the partner register tests: a data directory with the company
// record and two months (24\05 and the current 24\06) of registers,
// documents and settlements, opened as at start; a headless console whose
// waits are answered step by step; a logged-in operator.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/keys.h"
#include "common/message_window.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "rights/rights.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace velt::registers::testing {

using Row = std::map<std::string, std::string>;

class RegistersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = &console::install_headless();
    Date::set_today(Date::from_ymd(2024, 6, 10));
    store::STACJA = 1;
    store::WWW.clear();
    store::HH_ARC.clear();
    rights::M_NR = "1";
    rights::M_NAZWISKO = PADR("KOWALSKI JAN", 30);
    rights::M_PRAWA = std::string(20, 'T');
    rights::M_PRAWA2.clear();
    make_tables();
  }
  // The tables of the two months, the partner dictionary and the company
  // record, in the current data directory.
  static void make_tables() {
    for (const char* p : {"24\\05", "24\\06"}) {
      for (const char* t : {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "slow", "pk"})
        create(t, std::string(p) + "\\" + t);
    }
    create("zn", "zn");
    create("firma", "firma");
    append("firma", {{"BMR", "06.24"}, {"NODB", "HURTOWNIA TESTOWA"}});
  }
  void TearDown() override {
    store::ZAMKNIJ_WSZYSTKO();
    rights::M_NR = " ";
    Date::set_today(Date());
  }

  // Rebuilds the indexes and opens the current month as at start.
  void open() { ASSERT_TRUE(store::INIT_NTX()); }

  static void create(const std::string& table, const std::string& file) {
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f :
         store::layout(table, [](std::string_view) { return false; }).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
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

  // Records of a table (deleted ones too when asked), each as the trimmed
  // values of the named fields joined by "|", a deleted one marked "*".
  static std::vector<std::string> rows(const std::string& file,
                                       const std::vector<std::string>& fields,
                                       bool with_deleted = false) {
    std::vector<std::string> out;
    auto area =
        xbase::WorkArea::open(sys::resolve(file + ".dbf").string(), "r", {.read_only = true});
    if (!area) return {"<missing " + file + ">"};
    std::optional<xbase::ShowDeleted> show;
    if (with_deleted) show.emplace();
    for ((void)(*area)->go_top(); !(*area)->eof(); (void)(*area)->skip(1)) {
      std::string row = (*area)->deleted() ? "*" : "";
      for (const std::string& f : fields) {
        if (&f != &fields.front()) row += "|";
        row += ALLTRIM((*area)->str(f));
      }
      out.push_back(row);
    }
    return out;
  }

  // Keys typed at each of the program's waits for a key, in order.
  void steps(std::vector<std::vector<int>> batches) {
    screen_->on_idle([this, batches = std::move(batches), i = size_t{0}]() mutable {
      if (i >= batches.size()) return false;
      if (look_.count(i)) look_[i]();
      for (int k : batches[i++]) screen_->type(k);
      return true;
    });
  }
  // Runs `fn` at wait number i, before its keys are typed.
  void look_at(size_t i, std::function<void()> fn) { look_[i] = std::move(fn); }

  static std::vector<int> typed(const std::string& cp852, bool enter = true) {
    std::vector<int> out(cp852.begin(), cp852.end());
    if (enter) out.push_back(ENTER);
    return out;
  }
  std::string row(int r) const { return screen_->row_text(r); }

  // Notes row 17 and the text of the message window (which may run on to
  // the rows around it).
  void note_message_row() {
    seen_.push_back(console::con().row_text(17) + "\n" +
                    velt::testing::message_text(console::con()));
  }
  // Notes the message row whenever the program pauses in the next `seconds`.
  void watch_messages(double seconds) {
    console::con().set_hotkey(kHotKey, [this] { note_message_row(); });
    for (double t = 0; t < seconds; t += 0.25) {
      screen_->pause(0.25);
      screen_->type(kHotKey);
    }
  }
  // Notes the message row whenever kHotKey is read; scripts type it right
  // after the key that shows a message.
  void capture_messages() {
    console::con().set_hotkey(kHotKey, [this] { note_message_row(); });
  }
  bool saw(const std::string& text) const {
    for (const std::string& r : seen_)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }

  static constexpr int kHotKey = 0x7F01;
  ::velt::testing::TestDir dir_;
  console::HeadlessBackend* screen_ = nullptr;
  std::map<size_t, std::function<void()>> look_;
  std::vector<std::string> seen_;
};

}  // namespace velt::registers::testing
