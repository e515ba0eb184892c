#pragma once
// CP852 (the DOS Central European code page) to Unicode and back.
// Codes 1-31 and 127 map to the classic screen glyphs (arrows, faces, ...),
// since the screen shows those bytes as pictures, not as control codes.
#include <cstdint>
#include <string>
#include <string_view>

namespace velt::cp852 {

// Unicode code point shown for a CP852 byte on screen.
char32_t to_unicode(std::uint8_t byte);

// CP852 byte for a code point; `fallback` when the code page has none.
std::uint8_t from_unicode(char32_t cp, std::uint8_t fallback = '?');

// Whole strings. to_utf8 keeps bytes 0-31 as control codes unless
// `glyphs` is set (the screen wants glyphs, files want CR/LF kept).
std::string to_utf8(std::string_view cp852, bool glyphs = false);
std::string from_utf8(std::string_view utf8, std::uint8_t fallback = '?');

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace velt::cp852
