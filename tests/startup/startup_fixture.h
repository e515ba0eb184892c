#pragma once
// Fixture of the start-up tests: a fresh data directory, a headless console
// that also keeps every message window shown, the program's end turned
// into an exception carrying the exit code, and the main-menu options
// recorded instead of run.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/recording_backend.h"
#include "core/date.h"
#include "core/keys.h"
#include "core/text.h"
#include "menus/menus.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/workarea.h"
#include "rights/operators.h"
#include "startup/startup.h"
#include "store/close.h"
#include "store/station.h"
#include "store/workspace.h"

namespace velt::testing {

struct ProgramEnded {
  int code;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<RecordingBackend>();
    rec_ = backend.get();
    console::install_backend(std::move(backend));
    store::ZAMKNIJ_WSZYSTKO();
    Date::set_today(Date::from_ymd(2024, 5, 20));
    ZAKONCZ_PROCES = [](int code) { throw ProgramEnded{code}; };
    OPCJA_GLOWNA = [this](int option) {
      options_.push_back(option);
      if (on_option_) on_option_(option);
    };
  }
  void TearDown() override {
    store::ZAMKNIJ_WSZYSTKO();
    (void)store::ws().close(store::kSlotSingleInstance);
    ZAKONCZ_PROCES = nullptr;
    OPCJA_GLOWNA = nullptr;
    rights::KONIEC_PRACY = nullptr;
    store::KONIEC_PROGRAMU = nullptr;
    KONIEC_Z_KODEM = nullptr;
    NOWY_TERMIN = nullptr;
    store::set_parameter_copy_writer(nullptr);
    Date::set_today(Date());
  }

  console::HeadlessBackend& screen() { return rec_->inner(); }
  const std::vector<std::string>& messages() const { return rec_->messages(); }
  int count_messages(const std::string& text) const {
    int n = 0;
    for (const std::string& m : messages()) n += m == text ? 1 : 0;
    return n;
  }

  // Keys typed at each wait for ever of the program, one batch per wait;
  // `look` runs (with the wait's number) before the batch is typed.
  void steps(std::vector<std::vector<int>> batches) {
    screen().on_idle([this, batches = std::move(batches), i = size_t{0}]() mutable {
      if (i >= batches.size()) return false;
      if (look_) look_(static_cast<int>(i));
      for (int k : batches[i++]) screen().type(k);
      return true;
    });
  }
  static std::vector<int> typed(const std::string& text) {
    std::vector<int> out(text.begin(), text.end());
    out.push_back(ENTER);
    return out;
  }

  // Runs the program to its end; the exit code.
  int run(std::optional<std::string> argument) {
    try {
      MAIN(std::move(argument));
    } catch (const ProgramEnded& e) {
      return e.code;
    }
    ADD_FAILURE() << "MAIN returned";
    return -1;
  }

  // Installs a fresh data directory through a first start: the company
  // named, operator "0" with the password SZEF1; the program ended.
  void install() {
    steps({{ESC}, {ENTER}, typed("SZEF1"), typed("SZEF1"), {ESC}});
    ASSERT_EQ(run(std::nullopt), 0);
    ASSERT_TRUE(set_firma({{"NODB", "FIRMA TESTOWA"}}));
    options_.clear();
  }

  // Values of the company record written while the program is not running.
  bool set_firma(const std::vector<std::pair<std::string, std::string>>& values) {
    auto a = xbase::WorkArea::open((dir_ / "firma.dbf").string(), "", {.exclusive = true});
    if (!a || !(*a)->go_top().ok() || (*a)->eof()) return false;
    for (const auto& [name, value] : values)
      if (!(*a)->put_str(name, value).ok()) return false;
    return (*a)->close().ok();
  }
  std::string firma(const std::string& field) {
    auto a = xbase::WorkArea::open((dir_ / "firma.dbf").string(), "", {.read_only = true});
    if (!a || !(*a)->go_top().ok() || (*a)->eof()) return "<no firma>";
    return (*a)->str(field);
  }

  // Another workstation: the company table held open by another open of
  // this process, its slot marked in the station map.
  void another_workstation(const std::string& st) {
    ASSERT_TRUE(set_firma({{"ST", st}}));
    auto a = xbase::WorkArea::open((dir_ / "firma.dbf").string(), "", {});
    ASSERT_TRUE(a.ok());
    other_ = std::move(*a);
  }

  // Login of the installed operator "0".
  static std::vector<int> login() { return {ENTER}; }

  TestDir dir_;
  RecordingBackend* rec_ = nullptr;
  std::vector<int> options_;
  std::function<void(int)> on_option_;
  std::function<void(int)> look_;
  std::unique_ptr<xbase::WorkArea> other_;
};

}  // namespace velt::testing
