#pragma once
// Fixture of the rights tests: a fresh data directory with the operators
// table, a headless console whose waits are answered step by step, and the
// operator variables back at their defaults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "rights/approval.h"
#include "rights/operators.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/store_test_util.h"
#include "ui/dialogs.h"

namespace velt::rights::testing {

struct Operator {
  std::string nr = "", nazwisko = "", haslo = "", prawa = std::string(20, 'T'),
              prawa1 = std::string(20, 'N');
  std::string nr_mag = "", drukarka = "";
  std::string stare_haslo = "";  // HASLO of an older installation
};

class RightsTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    M_NR = " ";
    M_NAZWISKO = std::string(30, ' ');
    M_PRAWA = std::string(20, ' ');
    M_PRAWA1 = std::string(20, 'N');
    M_PRAWA2.clear();
    M_DRUKARKA = "DRUKARKA1";
    M_HASLOA.clear();
    L_HASLOA = "####";
    M_SMTP.clear();
    KONIEC_PRACY = [this] { ++ends_; };
    set_clock([this] { return clock_; });
    Date::set_today(Date::from_ymd(2024, 5, 31));
  }
  void TearDown() override {
    KONIEC_PRACY = nullptr;
    set_clock(nullptr);
    Date::set_today(Date());
    StoreTest::TearDown();
  }

  // "prawa" with operator "0" (its password given or none) and the others.
  void operators(const std::vector<Operator>& ops) {
    ASSERT_TRUE(TWORZ_PRAWA());
    auto a = xbase::WorkArea::open(path("prawa"), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    for (const Operator& op : ops) {
      if (op.nr == "0") {
        ASSERT_TRUE((*a)->go_top().ok());
      } else {
        ASSERT_TRUE((*a)->try_append_blank().ok());
      }
      put(**a, "NR", op.nr);
      put(**a, "NAZWISKO", op.nazwisko);
      put(**a, "PRAWA", op.prawa);
      put(**a, "PRAWA1", op.prawa1);
      put(**a, "NR_MAG", op.nr_mag);
      put(**a, "DRUKARKA", op.drukarka);
      put(**a, "HASLO", op.stare_haslo);
      if (!op.haslo.empty()) put(**a, "HASLO_H", *dialog_password_hash(op.haslo));
    }
    ASSERT_TRUE((*a)->close().ok());
  }
  static void put(xbase::WorkArea& a, const std::string& field, const std::string& value) {
    ASSERT_TRUE(a.put_str(field, value).ok()) << field;
  }

  // A field of operator `nr`, read from the file.
  std::string field(const std::string& nr, const std::string& name) {
    auto a = xbase::WorkArea::open(path("prawa"), "", {});
    EXPECT_TRUE(a.ok());
    for ((void)(*a)->go_top(); !(*a)->eof(); (void)(*a)->skip(1))
      if ((*a)->str("NR") == nr) return (*a)->str(name);
    return "<no operator " + nr + ">";
  }

  // The company record in slot 1 with a station map.
  void firma(const std::string& st) {
    make_table("firma", {{"ST", 'C', 30, 0}, {"SMTP", 'C', 30, 0}}, {{st, "poczta"}});
    store::SELECT(1);
    ASSERT_TRUE(store::NET_USE("firma", "firma", false, 1));
  }

  // Keys typed at each of the program's waits for a key, in order.
  void steps(std::vector<std::vector<int>> batches) {
    keys().on_idle([this, batches = std::move(batches), i = size_t{0}]() mutable {
      if (i >= batches.size()) return false;
      if (i == 0 && look_) look_();
      for (int k : batches[i++]) keys().type(k);
      return true;
    });
  }
  // The text typed, then Enter.
  static std::vector<int> typed(const std::string& text) {
    std::vector<int> out(text.begin(), text.end());
    out.push_back(ENTER);
    return out;
  }
  std::string log(const std::string& name) { return dir_.read(name); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }

  std::function<void()> look_;  // runs at the first wait of steps()
  int ends_ = 0;
  std::time_t clock_ = 1'700'000'000;
};

}  // namespace velt::rights::testing
