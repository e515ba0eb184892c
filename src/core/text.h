#pragma once
// Text helpers over CP852 bytes (the program's own code page) and the
// conversion of UTF-8 source literals into it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

inline namespace literals {
// "ZŁE HASŁO"_cp: a UTF-8 source literal as CP852 bytes.
std::string operator""_cp(const char* utf8, std::size_t size);
}  // namespace literals

// Case of CP852 letters, Polish and other Latin letters of the code page.
char upper_cp(char c);
char lower_cp(char c);
std::string UPPER(std::string_view text);
std::string LOWER(std::string_view text);

std::string TRIM(std::string_view text);  // trailing blanks
std::string LTRIM(std::string_view text);
std::string ALLTRIM(std::string_view text);

// Padding to `width` characters; longer text is cut to `width`.
std::string PADR(std::string_view text, int width, char fill = ' ');
std::string PADL(std::string_view text, int width, char fill = ' ');
std::string PADC(std::string_view text, int width, char fill = ' ');

// The text preceded by INT((80 - length) / 2) blanks.
std::string CENTRUJ(std::string_view text);

// n as two digits with a leading zero; "00" for n outside 0..99.
std::string STR2(long n);
// n as three digits, leading blanks made zeros.
std::string STR3(long n);

// Removes every backspace (code 8) together with the character after it.
std::string USUN_CHR8(std::string_view text);

// The lines of a text file's contents, split at LF with a CR before it
// dropped; a last line without LF counts, an empty text gives none.
std::vector<std::string_view> LINIE(std::string_view text);

}  // namespace velt
