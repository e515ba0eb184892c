#pragma once
// Writing a tax file so that only a valid one is ever offered, and the run
// without the screen: `velt --jpk V7M|V7K|FA|MAG MM.YY [--data DIR]`.
#include <ctime>
#include <ostream>
#include <string>

#include "platform/sys/result.h"
#include "tax/xml_check.h"

namespace velt::tax {

// Writes `xml` under a temporary name beside `path`, checks it against its
// official schema and only then gives it its name. An invalid file is
// removed and its first problems returned (check.valid false); an Error
// when it could not be written or the schema kit cannot check it.
Result<XmlCheck> ZAPISZ_SPRAWDZONY(const std::string& path, const std::string& xml);

// The hour and minute of a moment in local time ("hhmm"), as the files'
// names carry them.
std::string GODZINA_PLIKU(std::time_t t);

// Exit codes of the run without the screen.
inline constexpr int kJpkOk = 0;
inline constexpr int kJpkUzycie = 2;       // wrong arguments
inline constexpr int kJpkBrakFirmy = 3;    // company data missing
inline constexpr int kJpkNiepoprawny = 4;  // the file does not pass its schema
inline constexpr int kJpkBlad = 5;         // tables or files could not be read or written

// The whole run: arguments after the program name as given ("--jpk", kind,
// period, optionally "--data", folder). Prints the written file's path on
// `out`, reasons on `err`; returns the exit code.
int JPK_BEZ_EKRANU(int argc, char** argv, std::ostream& out, std::ostream& err);

// Whether the arguments ask for the run without the screen.
bool JEST_JPK_BEZ_EKRANU(int argc, char** argv);

}  // namespace velt::tax
