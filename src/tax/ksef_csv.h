#pragma once
// The numbers file of the e-invoice sending program: the numbers the
// national e-invoice system assigned, read back into the sale headers.
//
// The sending program writes "KSEF\NUMERY\wysylka" + YY + MM + ".csv" for
// the period YY\MM, one document a line, fields separated by ";":
//   1 the document date, yyyy-mm-dd
//   2 the e-invoice file name as written: type "-" number ".XML"
//     (a type code ending in "-" gives "--": "FK--7.XML" is type "FK-")
//   3 not used
//   4 the assigned number (the national system's pattern, 35 or 36 characters)
//   5... ignored
// A field may stand in double quotes ("" a quote inside). Empty lines and a
// UTF-8 byte order mark are skipped. Every other line that does not fit is
// refused with its line number and the reason, and nothing of it is stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"

namespace velt::tax {

// Gives a table its order and record, and the program its selected slot,
// back when a reading over it ends.
class ZachowanaPozycja {
 public:
  explicit ZachowanaPozycja(xbase::WorkArea& a);
  ~ZachowanaPozycja();
  ZachowanaPozycja(const ZachowanaPozycja&) = delete;
  ZachowanaPozycja& operator=(const ZachowanaPozycja&) = delete;

 private:
  xbase::WorkArea& a_;
  int order_;
  std::uint32_t recno_;
  int wybrany_;
};

// Whether `numer` has the form of a number the national e-invoice system
// assigns: the seller's identifier, "-", the date yyyymmdd, "-", twelve
// hexadecimal digits (a "-" allowed after the sixth), "-", two more.
bool NUMER_KSEF_POPRAWNY(std::string_view numer);

// One line of the numbers file as read.
struct WierszNumerow {
  int linia = 0;       // 1-based line of the file
  Date data;           // field 1
  std::string plik;    // field 2 as written
  std::string rd;      // document type, 3 characters, blank-padded
  std::string nrd;     // number, 8 characters, right-aligned
  std::string numer;   // field 4, trimmed
};

// What became of one line.
struct WynikWiersza {
  enum class Stan {
    kZapisany,   // the number was stored in the header
    kJuzByl,     // the header already had this very number
    kOdrzucony,  // not stored: `powod` says why
  };
  int linia = 0;
  std::string plik;   // the file name of field 2 (as much as could be read)
  std::string numer;  // field 4 (as much as could be read)
  Stan stan = Stan::kOdrzucony;
  std::string powod;
};

// The strict reading of the file's text: the lines that fit, and for every
// other one its refusal.
struct PlikNumerow {
  std::vector<WierszNumerow> wiersze;
  std::vector<WynikWiersza> odrzucone;
};
PlikNumerow CZYTAJ_NUMERY(std::string_view tekst, char separator = ';');

// The largest numbers file read (a month of a large sender is a few MB).
inline constexpr std::size_t kMaxPlikNumerow = std::size_t{16} << 20;

// "KSEF\NUMERY\wysylka" + YY + MM + ".csv" of the period "YY\MM".
std::string PLIK_NUMEROW(std::string_view okres);

// Reads the numbers file `plik` into the headers of the working period's
// open header table (slot 6): each header is found by type and number, must
// be a sale of the line's date, and is written under its record lock. A
// header that already holds a different number keeps it and the line is
// refused naming both. A number of an advance invoice that is no document of
// the month goes into the advance invoices (slot 167, when open) the same
// way. One result a line, in the file's order; an Error when the file or the
// header table cannot be read. The tables' order and position are given back.
Result<std::vector<WynikWiersza>> KSEF_CZYT_CSV(const std::string& plik, char separator = ';');

// One line of a result for the operator or the log: "linia 3 FV-12.XML: ...".
std::string OPIS_WYNIKU(const WynikWiersza& w);

// The menu and register step: reads the working period's numbers file and
// says how many numbers were stored; refused lines are listed through the
// print preview. A missing file is said, nothing changes.
void KSEF_CSV();

}  // namespace velt::tax
