#include "settings/memfile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

namespace velt::mem {
namespace {

double get_double(std::string_view b) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(b[i]);
  return std::bit_cast<double>(bits);
}

void put_double(std::string& out, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

Error bad(std::size_t offset, const std::string& what) {
  return make_error("", what + " at byte " + std::to_string(offset));
}

// Date from a Julian day number; 0 (or anything not a day) is the empty date.
Date date_of_julian(double jd) {
  if (!std::isfinite(jd) || jd < 1 || jd > 1e8) return Date{};
  return Date::from_days(static_cast<std::int32_t>(std::llround(jd)) - kJulianDayOf1970);
}

}  // namespace

Result<std::vector<Entry>> parse(std::string_view bytes) {
  if (bytes.empty()) return make_error("", "the file is empty");
  std::vector<Entry> out;
  std::size_t pos = 0;
  for (;;) {
    if (pos >= bytes.size()) return bad(pos, "no end mark (the file is cut short)");
    if (static_cast<std::uint8_t>(bytes[pos]) == kEndOfFile) break;
    if (bytes.size() - pos < kHeaderSize) return bad(pos, "entry header cut short");
    std::string_view h = bytes.substr(pos, kHeaderSize);
    Entry e;
    std::size_t n = 0;
    while (n < kNameSize && h[kNameOffset + n] != '\0') ++n;
    if (n == 0 || n > kMaxNameLength) return bad(pos, "bad variable name");
    for (std::size_t i = 0; i < n; ++i) {
      if (!name_char(h[kNameOffset + i])) return bad(pos, "bad variable name");
      e.name.push_back(
          static_cast<char>(std::toupper(static_cast<unsigned char>(h[kNameOffset + i]))));
    }
    e.type = static_cast<char>(static_cast<std::uint8_t>(h[kTypeOffset]) & ~kTypeHighBit);
    std::uint8_t len = static_cast<std::uint8_t>(h[kLengthOffset]);
    std::uint8_t dec = static_cast<std::uint8_t>(h[kDecimalsOffset]);
    std::size_t size = 0;
    switch (e.type) {
      case 'C':
        size = len | (static_cast<std::size_t>(dec) << 8);
        if (size == 0) return bad(pos, "text of no length");
        break;
      case 'N':
      case 'D':
        size = kNumberSize;
        break;
      case 'L':
        size = kLogicalSize;
        break;
      default:
        return bad(pos, "unknown variable type");
    }
    if (bytes.size() - pos - kHeaderSize < size)
      return bad(pos, "value of " + e.name + " cut short");
    std::string_view v = bytes.substr(pos + kHeaderSize, size);
    switch (e.type) {
      case 'C':
        e.value = std::string(v.substr(0, size - 1));  // the NUL ends it
        break;
      case 'N':
        e.value = get_double(v);
        e.width = len;
        e.decimals = dec;
        break;
      case 'D':
        e.value = date_of_julian(get_double(v));
        break;
      case 'L':
        e.value = v[0] != 0;
        break;
    }
    e.raw = std::string(bytes.substr(pos, kHeaderSize + size));
    out.push_back(std::move(e));
    pos += kHeaderSize + size;
  }
  return out;
}

Entry make_entry(std::string_view name, const Value& value, int decimals) {
  Entry e;
  e.name = std::string(name.substr(0, kMaxNameLength));
  for (char& c : e.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  e.value = value;
  if (std::holds_alternative<std::string>(value)) {
    e.type = 'C';
  } else if (std::holds_alternative<double>(value)) {
    e.type = 'N';
    e.decimals = static_cast<std::uint8_t>(decimals);
    e.width = static_cast<std::uint8_t>(10 + (decimals > 0 ? decimals + 1 : 0));
  } else if (std::holds_alternative<bool>(value)) {
    e.type = 'L';
  } else {
    e.type = 'D';
  }
  return e;
}

std::string encode(const Entry& e) {
  if (!e.raw.empty()) return e.raw;
  std::string h(kHeaderSize, '\0');
  std::memcpy(h.data() + kNameOffset, e.name.data(), std::min(e.name.size(), kMaxNameLength));
  h[kTypeOffset] = static_cast<char>(static_cast<std::uint8_t>(e.type) | kTypeHighBit);
  std::string v;
  if (const auto* s = std::get_if<std::string>(&e.value)) {
    v = s->substr(0, kMaxTextLength);
    v.push_back('\0');
    h[kLengthOffset] = static_cast<char>(v.size() & 0xFF);
    h[kDecimalsOffset] = static_cast<char>((v.size() >> 8) & 0xFF);
  } else if (const auto* d = std::get_if<double>(&e.value)) {
    put_double(v, *d);
    h[kLengthOffset] = static_cast<char>(e.width);
    h[kDecimalsOffset] = static_cast<char>(e.decimals);
  } else if (const auto* b = std::get_if<bool>(&e.value)) {
    v.push_back(*b ? 1 : 0);
    h[kLengthOffset] = 1;
  } else {
    const Date& date = std::get<Date>(e.value);
    put_double(v, date.empty() ? 0.0 : static_cast<double>(date.days() + kJulianDayOf1970));
    h[kLengthOffset] = static_cast<char>(kNumberSize);
  }
  return h + v;
}

std::string write(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) out += encode(e);
  out.push_back(static_cast<char>(kEndOfFile));
  return out;
}

}  // namespace velt::mem
