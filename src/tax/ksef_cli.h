#pragma once
// The e-invoices of a month without the screen, for a scheduled run beside
// the sending program: `velt --ksef [MM.YY] [--data DIR]`.
//
// Generates every pending e-invoice of the month (a sale of a reported type
// whose header has no e-invoice yet), as Alt-F10 of the document list does,
// then reads the sending program's numbers file of the month back into the
// headers. One line per document on standard output; reasons on standard
// error. Without MM.YY the month of today.
#include <ostream>

namespace velt::tax {

// Exit codes of the run.
inline constexpr int kKsefKodOk = 0;
inline constexpr int kKsefKodUzycie = 2;           // wrong arguments
inline constexpr int kKsefKodNiewygenerowany = 4;  // a document could not be generated
inline constexpr int kKsefKodBlad = 5;             // tables or the data directory cannot be read
inline constexpr int kKsefKodNumery = 6;           // lines of the numbers file were refused

// Whether the arguments ask for this run.
bool JEST_KSEF_BEZ_EKRANU(int argc, char** argv);

// The whole run; arguments after the program name as given. Returns the
// exit code: with several problems the code of the first kind listed above
// that occurred, counting from the most serious (5, 4, 6).
int KSEF_BEZ_EKRANU(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace velt::tax
