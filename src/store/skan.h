#pragma once
// Reading a whole table quickly for reports: records in blocks straight from
// the table file, one shared read lock per block instead of one per record,
// fields by index. Nothing is written; the work area's position, order and
// read-ahead are left alone.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"

namespace velt::store {

// Records read per block (and per read lock).
inline constexpr std::uint32_t kBlokSkanu = 4096;

// Every record of the table in natural order (deleted ones skipped while
// they are hidden); `fn` returns false to stop. The first failed read is
// returned.
Status SKANUJ(xbase::WorkArea& area, const std::function<bool(const xbase::Record&)>& fn);

// The records of the given numbers, in the order given; a number beyond the
// table's count is an error.
Status CZYTAJ_REKORDY(xbase::WorkArea& area, const std::vector<std::uint32_t>& recnos,
                      const std::function<bool(const xbase::Record&)>& fn);

// Field indexes of a table looked up once by name (-1 when it lacks one).
int POLE(const xbase::WorkArea& area, std::string_view name);

// A field read by an index POLE gave: the stored text, or the value of a
// number; blank or 0 when the table lacks the field (-1).
std::string text_of(const xbase::Record& r, int i);
double number_of(const xbase::Record& r, int i);

}  // namespace velt::store
