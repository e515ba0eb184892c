#pragma once
// Recalculation of the month's stock from its document lines (KOREKTA_AS):
// quantities, receipts, issues and the weighted average cost of every card,
// the cost price of every issue line and the totals of every header.
//
// The run expects the cards at the month's opening values (ILOSC = B_BO_I,
// receipts and issues 0), as the month opening of the rebuild leaves them,
// and the period's tables used by nobody else. Tables already open in their
// slots (2 as, 5 dow, 6 dowod, 9 slow) are used as they are, locking each
// record it changes; the others are opened exclusively and closed again.
#include <cstdint>
#include <string_view>

namespace velt::store {

// What the last run did; filled by KOREKTA_AS.
struct KorektaWynik {
  std::uint64_t lines = 0;            // lines taken into the stock
  std::uint64_t set_average = 0;      // receipts whose price entered the average
  std::uint64_t repriced = 0;         // lines whose cost price changed
  std::uint64_t quarantined = 0;      // lines moved to the quarantine table
  std::uint64_t cards_added = 0;      // cards appended (lines, transfers, the copy)
  std::uint64_t headers_rebuilt = 0;  // headers rebuilt from their lines
  std::uint64_t failures = 0;         // locks not obtained, values refused
};
const KorektaWynik& KOREKTA_WYNIK();

// Recomputes the stock of the current period HH. `types` (one code, or codes
// framed by commas such as ",BO,ZB,") names the opening-balance and
// stock-taking types: their lines are taken first, and the run takes all
// receipts before the other lines (J_ZLE_UZGO "T" for the run). Lines that
// cannot belong to the month are moved to the period's quarantine table.
// False when a table could not be opened, a record lock was not obtained or
// a value did not fit its field: the month's figures are then incomplete and
// the caller shows "REORGANIZACJA NIEUDANA".
bool KOREKTA_AS(std::string_view types = {});

// A cost price kept within range: not negative, finite, 6 decimals.
double RD_CENA0(double price);

// The average cost of a card with stock s at average c after a receipt of q
// at unit price p (in zloty). Posting and the recalculation both value
// receipts with it, so the two always agree:
//   q > 0, s >= 0:          (s*c + q*p) / (s + q)
//   q > 0, s < 0, s+q >= 0: p (the negative stock is valued at the new price)
//   q > 0, s + q < 0:       c (p when `negative_at_new_price`, J_ZLE_UZGO "T")
//   q <= 0 (a return):      p when it empties the card, otherwise c
double receipt_average(double s, double c, double q, double p, bool negative_at_new_price);

// The average of a transfer's target card (stock s at c) receiving q at the
// source's cost p: weighted by the absolute quantities, the mean of the two
// prices when both are 0.
double transfer_average(double s, double c, double q, double p);

}  // namespace velt::store
