#pragma once
// Amounts in Polish words for printouts. Polish letters are written for
// overstriking printers: base letter, backspace (code 8), mark.
#include <string>

namespace velt {

// The amount in words, each word followed by a blank, with " gg/100" for the
// grosze and the prefix "KWOTA DO ZWROTU " for a negative amount; amounts of
// 1 000 000 000 and more in digits. The amount is rounded to grosze first.
// `bez_nadpisan` drops every backspace with its mark (installations whose
// printers cannot overstrike), leaving the base letters.
std::string SLOWNIE(double amount, bool bez_nadpisan = false);

// The overstrike pair of a Polish letter given by its base letter: "a" gives
// "a", 8, ","; "L" gives "L", 8, "/"; "Z" gives "Z", 8, "-". Other letters
// give "".
std::string L(char letter);

}  // namespace velt
