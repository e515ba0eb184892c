#pragma once
// Structured e-invoices: one XML file in the official FA structure per sale
// document, written into "KSEF\EXPORT" for the outside sending program.
//
//   KsefWynik w = KSEF(KsefDokument{data, "FV ", "      12"});
//   if (w.stan == KsefStan::kZapisany) ... w.plik is "KSEF\EXPORT\FV-12.XML"
//
// A file is built in memory, written under a temporary name, checked
// against the official schema of its generation (FA (2), or FA (3) for files
// created from December 2025 on or with "QUELMAR.TXT"), renamed to its
// final name, and only then is the header marked (KSEF_TN "T"). A document
// that is not reported gives kNiePodlega and no file; one that the schema
// could not accept gives kOdmowa naming what is missing, and no file.
//
// Tables are read from the data directory (sys::data_dir()) by file, shared
// and read-only, so the routines work from the screen and without it alike;
// the mark is written under a record lock (10 attempts).
//
// Thread-safety: none (one generation at a time; the XML checker is
// process-wide).
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/period.h"
#include "platform/sys/result.h"

namespace velt::tax {

// ---- The folder tree of the sending program ----

// Relative to the data directory.
inline constexpr std::string_view kKsefFolder = "KSEF";
inline constexpr std::string_view kKsefExport = "KSEF\\EXPORT";  // written e-invoices
inline constexpr std::string_view kKsefImport = "KSEF\\IMPORT";  // received, to be read
inline constexpr std::string_view kKsefNumery = "KSEF\\NUMERY";  // numbers files
inline constexpr std::string_view kKsefUpo = "KSEF\\UPO";        // kept for the sender
inline constexpr std::string_view kKsefPdf = "KSEF\\PDF";        // kept for the sender

// Creates every folder of the tree that is missing; the error names the
// folder that could not be made.
Status KSEF_FOLDERY();

// The e-invoice file's name: the type code without trailing blanks, upper
// case, "-", the number without leading blanks, ".XML" ("FV " and
// "      12" give "FV-12.XML"; a code ending in "-" gives "--").
std::string KSEF_NAZWA(std::string_view rd, std::string_view nrd);
// The same under "KSEF\EXPORT\", as the program names files.
std::string KSEF_PLIK(std::string_view rd, std::string_view nrd);

// ---- Generating ----

// The document: its date (which gives its period), type code (3) and
// number (8, right-aligned).
struct KsefDokument {
  Date data;
  std::string rd, nrd;
};

enum class KsefStan {
  kZapisany,    // file written, valid, in place; the header marked
  kNiePodlega,  // not reported (not a sale, a receipt without a tax number, ...)
  kOdmowa,      // cannot be written validly: `powod` names what is missing
  kBlad,        // a table, the disk or the lock failed: `powod` says what
};

struct KsefWynik {
  KsefStan stan = KsefStan::kBlad;
  std::string plik;   // "KSEF\EXPORT\FV-12.XML" (also when refused or failed)
  std::string powod;  // CP852 text for the operator; empty when written
  int schemat = 0;    // 2 or 3: the FA generation of the file (0: none)
  bool ok() const { return stan == KsefStan::kZapisany; }
};

struct KsefOpcje {
  // Set the header's KSEF_TN to "T" once the file is in place (and clear
  // it when the document gives no file).
  bool oznacz = true;
};

// The e-invoice of one document: file, check, rename, mark.
KsefWynik KSEF(const KsefDokument& d, const KsefOpcje& o = {});

// The same for the screen (F10, Alt-F10, saving): the result shown to the
// operator ("Powstal plik: " + name, or the reason), with `podglad` the
// written file through the print preview. True when the file was written.
bool KSEF_EKRAN(const KsefDokument& d, bool podglad);

// After a new document is saved: with J_KSEF "T", a sale of a type whose
// KSEF_TN is "T" and a header not yet marked gets its e-invoice as
// KSEF_EKRAN(d, false) makes it. False when none was due or it failed.
bool KSEF_PO_ZAPISIE(const KsefDokument& d);

// The text of the e-invoice without writing anything: `stan` kZapisany
// with the XML (CRLF lines, UTF-8), or why there is none. The schema check
// is not made here.
struct KsefXml {
  KsefStan stan = KsefStan::kBlad;
  std::string xml;
  std::string powod;
  int schemat = 0;
};
KsefXml DRUK_KSEF(const KsefDokument& d);

// The pending documents of a period: every sale document of a type whose
// KSEF_TN is "T" and whose header's KSEF_TN is blank, in the order of the
// header table, each generated as KSEF() does.
struct KsefPozycja {
  KsefDokument dok;
  KsefWynik wynik;
};
// An error only when the period's tables cannot be read at all.
Result<std::vector<KsefPozycja>> KSEF_MIESIAC(const Period& okres, const KsefOpcje& o = {});

// ---- Corrections ----

// The corrected invoice as a correction's remark names it ("FV 123 Z DNIA
// 05.03.2025"), and what its header holds.
struct KorektaOdbiorcy {
  std::string rd;   // corrected type, 3 characters ("" when none can be read)
  std::string nrd;  // number right-aligned in 8 ("" when none)
  Date data;        // from "DNIA ...", else the correction's own date
  bool znaleziona = false;  // the corrected header was found
  std::string ksef;         // its KSeF number (trimmed; may be empty)
  std::string regon, nip_kraj, nodb, nodb1, uodb, kodb, modb;  // its buyer
  std::string spz;  // its payment letter and term (days)
  int tez = 0;
};

// Reads the remark only (no tables): corrected type, number and date.
KorektaOdbiorcy CZYTAJ_UWAGE_KOREKTY(std::string_view uwaga, std::string_view rd_korekty,
                                     const Date& data_korekty);
// The remark read and the corrected header looked up in the header table of
// the period of its date; a period without that table finds nothing.
KorektaOdbiorcy KOR_ODBIORCA(std::string_view uwaga, std::string_view rd_korekty,
                             const Date& data_korekty);

// ---- Creation time ----

// yyyy-mm-ddThh:mm:ss followed by the local offset at that moment
// ("+01:00" in winter, "+02:00" in summer in Poland).
std::string KSEF_CZAS(std::time_t t);

}  // namespace velt::tax
