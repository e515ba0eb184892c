#pragma once
// Form templates: text files of extra forms and labels, read line by line.
// A line beginning with a double quote is an expression, evaluated by a
// restricted evaluator: string literals, numbers, "+" joining, the
// variables and functions listed here and nothing else, so a template (a
// data file) can never call into the rest of the program.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::print {

// A value of the evaluator: text or number.
struct Wartosc {
  bool liczba = false;
  std::string tekst;
  double n = 0;
};

// Evaluates one expression; an error names what is not allowed or wrong.
Result<Wartosc> OBLICZ(std::string_view expression);

// Functions a template may call by "&NAME(text)": they print what they print.
using FunkcjaSzablonu = std::function<void(const std::string& argument)>;
void DOZWOL_FUNKCJE(std::string name, FunkcjaSzablonu f);
// Runs a "&NAME(text)" line of a template; false (after a message) when the
// function is not one of those allowed.
bool WYWOLAJ_FUNKCJE(std::string_view line);

// Writes the template's result into `file` (program name).
bool PISZ_PLIK(std::string_view template_file, std::string_view file);
// Into the label file "rob\zebra" + n + ".prn", then to the printer; with
// `do_wyjscia` into the print file already open.
bool DRUK_PLIK(std::string_view template_file, bool do_wyjscia = false);

}  // namespace velt::print
