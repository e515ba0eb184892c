#pragma once
// Fixture of the menu tests: a fresh data directory, a logged-in operator
// with every right, and a headless console that notes every text shown on
// the message row (row 17), so that messages that come and go are seen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "menus/menus.h"
#include "platform/console/backend.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "rights/rights.h"
#include "common/message_window.h"
#include "store/periods.h"
#include "store/store_test_util.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::menus::testing {

class RecordingBackend final : public console::Backend {
 public:
  console::HeadlessBackend keys;
  // The message row at every change, and the text of a message window
  // there, which may run on to the rows around it.
  std::vector<std::string> shown;

  void present(const console::ScreenBuffer& frame, const console::CursorState& cursor) override {
    std::string row = frame.row_text(17);
    if (frame.at(15, 30).ch == 0xC9 && frame.at(19, 72).ch == 0xBC)
      row += "\n" + velt::testing::message_text(frame);
    if (shown.empty() || shown.back() != row) shown.push_back(row);
    keys.present(frame, cursor);
  }
  std::optional<int> read_key(console::Duration timeout) override { return keys.read_key(timeout); }
  console::Size size() const override { return keys.size(); }
  void tone(double frequency, double duration) override { keys.tone(frequency, duration); }
  console::Clock& clock() override { return keys.clock(); }
};

class MenuTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    auto backend = std::make_unique<RecordingBackend>();
    screen_ = backend.get();
    console::install_backend(std::move(backend));
    set_iscolor(true);
    K_ASORTYMENT = K_KONTRAHENCI = K_OBROTY = K_RAPORTY = K_SPECJALNE = LK_OPCJA = X_RAP = 1;
    POM = POMOC = 0;
    KONIEC_WYBRANY = WWW_UZYTE = false;
    store::HH = "24\\05";
    store::HH_ARC.clear();
    store::JEST_WALUTA = "N";
    store::JEST_OPERATOR = false;
    J_KANTY = "N";
    J_WITEK1 = J_WITEK2 = J_WITEK3 = std::string(35, ' ');
    login("1", std::string(20, 'T'), std::string(20, 'N'), "");
  }
  void TearDown() override {
    login(" ", std::string(20, ' '), std::string(20, 'N'), "");
    KONIEC_Z_KODEM = nullptr;
    NOWY_TERMIN = nullptr;
    StoreTest::TearDown();
  }

  static void login(const std::string& nr, const std::string& prawa, const std::string& prawa1,
                    const std::string& prawa2) {
    rights::M_NR = nr;
    rights::M_NAZWISKO = PADR("Kowalski Jan", 30);
    rights::M_PRAWA = prawa;
    rights::M_PRAWA1 = prawa1;
    rights::M_PRAWA2 = prawa2;
    rights::TOJESTKASA = false;
  }
  // Rights or flags with the positions given changed.
  static std::string with(std::string text, std::initializer_list<int> positions, char value) {
    for (int p : positions) text[p - 1] = value;
    return text;
  }

  // Keys typed at each of the program's waits for a key, in order; `look`
  // runs at the first wait, before its keys.
  void steps(std::vector<std::vector<int>> batches, std::function<void()> look = {}) {
    screen_->keys.on_idle([this, batches = std::move(batches), look, i = std::size_t{0}]() mutable {
      if (i >= batches.size()) return false;
      if (i == 0 && look) look();
      for (int k : batches[i++]) screen_->keys.type(k);
      return true;
    });
  }
  // Opens a submenu, keeps its screen, leaves it with Esc and "N".
  console::ScreenBuffer open(void (*submenu)()) {
    console::con().clear_keys();
    console::ScreenBuffer seen;
    steps({{ESC}, {'N'}}, [&] { seen = screen_->keys.frame(); });
    submenu();
    console::con().clear_keys();
    return seen;
  }
  // Runs item n of a submenu (the item made current, then Enter); the keys
  // after it answer the item's own waits.
  void choose(void (*submenu)(), int& choice, int n, std::vector<std::vector<int>> after = {}) {
    console::con().clear_keys();
    choice = n;
    after.insert(after.begin(), {ENTER});
    steps(std::move(after));
    submenu();
  }
  bool saw(const std::string& text) const {
    for (const std::string& row : screen_->shown) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  int times_seen(const std::string& text) const {
    int n = 0;
    for (const std::string& row : screen_->shown) n += row.find(text) != std::string::npos;
    return n;
  }

  RecordingBackend* screen_ = nullptr;
};

}  // namespace velt::menus::testing
