#pragma once
// The series inside a unit that already holds the company record locked.
// Internal to the money module.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/xbase/record.h"

namespace velt::money::detail {

// The series of the company record into memory.
void serie_z_rekordu(const xbase::Record& r);
// The series in memory into the record: every field (`wszystkie`), or when
// the number changed, or where the stored value is below memory.
void serie_do_rekordu(xbase::Record& r, bool wszystkie, bool zmieniony);
// The company record's number (slot 1), nullopt when the table is empty.
std::optional<std::uint32_t> rekord_firmy();
// The final number of a new document typed or proposed as `wpisany`, with
// the series in memory read under the company record's lock: a number above
// the series becomes it, otherwise the series goes up by one; then the gap
// search. The series in memory are moved accordingly.
long numer_ostateczny(std::string_view rd, long wpisany);

}  // namespace velt::money::detail
