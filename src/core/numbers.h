#pragma once
// Numbers are doubles, as in xBase. Rounding works on the decimal value the
// user sees (15 significant digits), half away from zero, so 2.675 rounds to
// 2.68 although its binary value lies just below.
#include <optional>
#include <string>
#include <string_view>

namespace velt {

// xBase ROUND: half away from zero at `dec` decimals (negative `dec` rounds
// to tens, hundreds, ...).
double ROUND(double x, int dec);

// The same rounding by printing the 15 digits and reading the result back:
// ROUND's route for values outside 1e-8 .. 1e15, and its reference in tests.
double round_through_text(double x, int dec);

// x moved by 0.00000001 away from zero, then rounded; used at every stored
// step of price, VAT and value arithmetic.
double NEWROUND(double x, int dec = 0);

// x + 0.000000001 rounded to `dec` decimals.
double MROUND(double x, int dec = 2);

// Amounts compared after rounding both to `dec` decimals.
bool same_amount(double a, double b, int dec = 2);

// Whether `value`, rounded to `dec` decimals, fits a numeric field of `len`
// characters (sign and decimal point included), as stored in a table.
bool fits(double value, int len, int dec);

// The value right-aligned in `len` characters with `dec` decimals, or nothing
// when it does not fit: the storage path refuses such values.
std::optional<std::string> format_number(double value, int len, int dec);

// xBase STR() for display: as format_number, but `len` asterisks when the
// value is too wide.
std::string STR(double value, int len = 10, int dec = 0);

// xBase VAL(): the leading number of a text ("  12.5abc" -> 12.5), 0 if none.
double VAL(std::string_view text);

// Numeric picture formatting as TRANSFORM() does it: "9"/"#" digit places,
// "." the decimal point, "," and other characters kept only between digits;
// "@Z " in front shows a zero as blanks. Digits that do not fit show "*".
std::string TRANSFORM(double value, std::string_view picture);

// The amount for bank forms: TRANSFORM with the picture, the decimal point
// made ",", every blank after the first digit made ".".
std::string TR_BANK(double amount, std::string_view picture);

}  // namespace velt
