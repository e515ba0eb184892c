#pragma once
// Documents printed through form files: types whose description holds
// "FORMAT", or that name a form of their own, print from a text template
// instead of the built-in invoice layout.
#include <string>
#include <string_view>

namespace velt::print {

// The form file of the current document's type: "FORMAT." + type (or its
// variant ending "_" for documents without line discounts), "FORMAT." +
// kind, "FORMAT.FV-" for corrections, "FORMATWZ." + type for the goods-issue
// print; a form named in the description (a word ending ".TXT", beginning
// "TXT." or "MIESO"); else "SPEC.TXT" or "MIESO.TXT" when present, and
// "WZOR.TXT".
std::string FORMULARZ(std::string_view kind, bool wydanie = false);

// Prints the current document through `form` (empty: FORMULARZ) into the
// print file already open. False after "Brak " + form, or a template error.
// A form line is an expression ("), a function call (&), a directive
// (*NAG n heading lines, *WIE n lines a page, *KON n closing block, *POZ n
// page end), another "*" comment, or text printed as it is.
bool WIERSZ(std::string_view form = {}, std::string_view kind = "FV");

}  // namespace velt::print
