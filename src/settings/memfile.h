#pragma once
// The saved-variables file of xBase programs (".mem"), in which the program
// parameters are kept, so that the parameter file of an existing
// installation loads and ours can be read by the tools made for the format.
//
// Format. A sequence of entries, then one end byte 0x1A. Each entry is a
// 32-byte header followed by the value:
//
//   offset  size  contents
//   0       11    name: upper case, NUL-padded (at most 10 characters)
//   11      1     type: 'C' text, 'N' number, 'L' logical, 'D' date; the
//                 writing programs set the high bit (0xC3, 0xCE, 0xCC, 0xC4),
//                 both forms are read
//   12      4     unused (zero)
//   16      1     length: for a text the low byte of the value's length,
//                 terminating NUL included; for a number its display width
//   17      1     decimals: for a text the high byte of that length; for a
//                 number its decimals
//   18      14    unused (zero)
//   32      ...   value: a text is its bytes and a NUL (the length above); a
//                 number is an 8-byte IEEE double, little-endian; a date is
//                 the same double holding the Julian day number (0 for the
//                 empty date); a logical is one byte, 1 true, 0 false
//
// Nothing here throws: a truncated or malformed file is refused with the
// reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt::mem {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameSize = 11;  // 10 characters and a NUL
inline constexpr std::size_t kMaxNameLength = 10;
inline constexpr std::size_t kTypeOffset = 11;
inline constexpr std::size_t kLengthOffset = 16;
inline constexpr std::size_t kDecimalsOffset = 17;
inline constexpr std::uint8_t kTypeHighBit = 0x80;
inline constexpr std::size_t kNumberSize = 8;
inline constexpr std::size_t kLogicalSize = 1;
inline constexpr std::uint8_t kEndOfFile = 0x1A;
inline constexpr std::size_t kMaxTextLength = 0xFFFF - 1;  // the length holds the NUL too
// Julian day number of 1970-01-01, the origin of Date::days().
inline constexpr std::int32_t kJulianDayOf1970 = 2440588;

using Value = std::variant<std::string, double, bool, Date>;

struct Entry {
  std::string name;  // as stored (upper case)
  char type = 'C';   // 'C', 'N', 'L' or 'D', high bit cleared
  Value value;
  std::uint8_t width = 0;     // numbers: display width
  std::uint8_t decimals = 0;  // numbers: decimals
  // The entry's bytes as read (header and value), written back unchanged
  // for variables the program does not interpret. Empty for new entries.
  std::string raw;
};

// Parses a whole file. Refuses a file that is empty, ends inside an entry,
// lacks the end byte, or holds a name or type that the format does not have.
Result<std::vector<Entry>> parse(std::string_view bytes);

// The bytes of one entry: `raw` when set, else encoded from the value.
std::string encode(const Entry& e);

// The whole file: the entries and the end byte.
std::string write(const std::vector<Entry>& entries);

// An entry for a value; the type letter follows the value.
Entry make_entry(std::string_view name, const Value& value, int decimals = 0);

}  // namespace velt::mem
