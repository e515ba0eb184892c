// A new operator's number comes from the table as read under its lock; a
// read that fails adds nobody (faults from the seam of platform/sys).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/date.h"
#include "platform/sys/io.h"
#include "rights_fixture.h"

namespace velt::rights {
namespace {

using testing::RightsTest;

class OperatorFaultsTest : public RightsTest {
 protected:
  // The operators' list opened by operator "0", F5 pressed, then Esc until
  // the list is left; `at_f5` runs just before F5 is typed, `after_f5` at
  // the next wait for a key.
  void add_one(const std::function<void()>& at_f5, const std::function<void()>& after_f5) {
    operators(staff());
    M_NR = "0";
    M_PRAWA = std::string(20, 'T');
    M_NAZWISKO = PADR("Kowalski Jan", 30);
    keys().on_idle([this, at_f5, after_f5, i = 0]() mutable {
      if (i > 5) return false;
      if (i == 0) at_f5();
      if (i == 1) after_f5();
      keys().type(i == 0 ? F5 : ESC);
      ++i;
      return true;
    });
    EXPECT_TRUE(TB_PRAWA());
  }
  // Operator "0" and 22 more ("1" to "9", "A" to "M"): more than the list
  // shows at once, so the list does not end on the last operator.
  static std::vector<testing::Operator> staff() {
    std::vector<testing::Operator> ops = {{"0", "Kowalski Jan", "SZEF"}};
    for (char nr : std::string("123456789ABCDEFGHIJKLM"))
      ops.push_back({std::string(1, nr), std::string("Operator ") + nr});
    return ops;
  }
  // The numbers of every operator on file, in order.
  std::vector<std::string> numbers() {
    std::vector<std::string> out;
    auto a = xbase::WorkArea::open(path("prawa"), "", {.read_only = true});
    EXPECT_TRUE(a.ok());
    if (!a.ok()) return out;
    for (Status st = (*a)->go_top(); st.ok() && !(*a)->eof(); st = (*a)->skip(1))
      out.push_back((*a)->str("NR"));
    return out;
  }
};

// The number is the one after the last operator's. A failed read of the
// last operator used to take the number after whatever row the list had
// read last, a number already given.
TEST_F(OperatorFaultsTest, ANewOperatorsNumberIsNeverTakenFromAnUnreadTable) {
  std::uint64_t waits = 0;
  add_one([] { sys::faults::disarm(); }, [&] { waits = sys::faults::count(sys::IoOp::kLockWait); });
  ASSERT_EQ(numbers().size(), 24u);
  ASSERT_EQ(numbers().back(), "N");
  ASSERT_GT(waits, 0u);
  sys::faults::Scope scope;
  for (std::uint64_t nth = 1; nth <= waits; ++nth) {
    SCOPED_TRACE("wait " + std::to_string(nth));
    ASSERT_TRUE(sys::remove_file(path("prawa.dbf")).ok());
    add_one([nth] { sys::faults::arm(sys::IoOp::kLockWait, nth); }, [] {});
    sys::faults::disarm();
    const std::vector<std::string> nrs = numbers();
    EXPECT_EQ(std::set<std::string>(nrs.begin(), nrs.end()).size(), nrs.size());
    EXPECT_TRUE(nrs.size() == 23 || nrs.back() == "N");
  }
}

}  // namespace
}  // namespace velt::rights
