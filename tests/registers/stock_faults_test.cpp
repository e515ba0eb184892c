// A barcode typed for a card is written on that card or on none, whatever
// read fails on the way (faults from the seam of platform/sys).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/io.h"
#include "registers/stock_cards.h"
#include "registers/stock_fixture.h"

namespace velt::registers {
namespace {

using testing::Karta;

class StockFaultsTest : public testing::StockTest {
 protected:
  // Cards A, B and C without an index on the barcode (the search walks the
  // table), open shared in slot 2 with card C current.
  void cards_on_c() {
    if (store::AREA(2) != nullptr) {
      ASSERT_TRUE(store::ws().close(2).ok());
    }
    miesiac("24\\05", {{{"MAG", "1"}, {"INDEKS", "A"}},
                       {{"MAG", "1"}, {"INDEKS", "B"}},
                       {{"MAG", "1"}, {"INDEKS", "C"}}});
    ASSERT_TRUE(store::ws().use(2, path("24\\05\\as") + ".dbf", "as", {}).ok());
    store::JEST_KOD13 = true;
    store::LEN_KOD13 = 13;
    ASSERT_TRUE(as().go_to(3).ok());
    ASSERT_EQ(as().str("INDEKS").substr(0, 1), "C");
  }
};

// The search for the code moves over the other cards; when a read fails
// during it and the move back to the card fails too, the code used to be
// written on the card the search had stopped at.
TEST_F(StockFaultsTest, ABarcodeIsWrittenOnlyOnTheCardItWasTypedFor) {
  const std::string code = "5900000000017";
  std::uint64_t waits = 0;
  {
    cards_on_c();
    sys::faults::Scope scope;
    sys::faults::disarm();
    ASSERT_TRUE(ZAPISZ_KOD13(code));
    waits = sys::faults::count(sys::IoOp::kLockWait);
    ASSERT_TRUE(store::ws().close(2).ok());
    ASSERT_EQ(pole("1", "C", "KOD13"), code);
  }
  ASSERT_GT(waits, 0u);
  for (std::uint64_t first = 1; first <= waits; ++first) {
    for (std::uint64_t n = 1; n <= 3; ++n) {
      SCOPED_TRACE("waits " + std::to_string(first) + ".." + std::to_string(first + n - 1));
      cards_on_c();
      {
        sys::faults::Scope scope;
        sys::faults::arm_run(sys::IoOp::kLockWait, first, n);
        (void)ZAPISZ_KOD13(code);  // either outcome is allowed; the cards are checked below
      }
      // Whatever the card still held pending is written now.
      EXPECT_TRUE(store::ws().close(2).ok());
      EXPECT_EQ(pole("1", "A", "KOD13"), "");
      EXPECT_EQ(pole("1", "B", "KOD13"), "");
      const std::string c = pole("1", "C", "KOD13");
      EXPECT_TRUE(c.empty() || c == code) << c;
    }
  }
}

// F8 on a card: a deletion whose write failed is reported and not written
// (the close below would write whatever the card still held pending); one
// that was written is not reported as refused, even when its sync failed.
TEST_F(StockFaultsTest, ACardDeletionIsRefusedOnlyWhenNothingWasWritten) {
  for (const sys::IoOp op : {sys::IoOp::kWrite, sys::IoOp::kSync}) {
    std::uint64_t calls = 0;
    {
      cards_on_c();
      keys().type(ENTER);  // "CHCESZ  SKASOWAC  POZYCJE  ?" answered T
      sys::faults::Scope scope;
      sys::faults::disarm();
      ASSERT_TRUE(AS_KASUJ());
      calls = sys::faults::count(op);
      ASSERT_TRUE(store::ws().close(2).ok());
      ASSERT_EQ(pole("1", "C", "INDEKS"), "<none>");
    }
    ASSERT_GT(calls, 0u);
    for (std::uint64_t nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE("call " + std::to_string(nth) + " of op " + std::to_string(int(op)));
      cards_on_c();
      komunikaty().clear();
      keys().type(ENTER);
      bool skasowana = false;
      {
        sys::faults::Scope scope;
        sys::faults::arm(op, nth);
        skasowana = AS_KASUJ();
      }
      EXPECT_TRUE(store::ws().close(2).ok());
      const bool na_dysku = pole("1", "C", "INDEKS") == "<none>";
      bool odmowa = false;
      for (const std::string& m : komunikaty()) odmowa = odmowa || m.starts_with("Nie skasowalem");
      EXPECT_EQ(skasowana, na_dysku);
      EXPECT_EQ(odmowa, !na_dysku) << ::testing::PrintToString(komunikaty());
    }
  }
}

}  // namespace
}  // namespace velt::registers
