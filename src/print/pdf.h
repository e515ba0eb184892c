#pragma once
// PDF 1.4 copies of print files, written object by object: one line of
// monospaced text per print line, two font sizes, Polish accents drawn as
// separately placed accent glyphs over plain letters.
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt::print {

// Creation time written into the information dictionary ("D:" + YYYYMMDD
// HHMMSS); empty: the console clock's now. Tests set a fixed value.
inline std::string PDF_CZAS;

// The PDF file of a print file's text (CP852 print stream). `katalog` is the
// data directory, where "LOGO.data" and "LOGO.jpeg" are looked for.
std::string pdf_z_tekstu(std::string_view text);

// Converts the ESC/P sequences of a print file into the PCL font sequences
// the PDF writer reads, from the first line holding ESC "3" on.
std::string escp_na_pcl(std::string_view text);

// PDF_WYDRUK(type, number [, folder]): the current print file into
// folder (default "PDF") + "\" + type + "_" + number + ".PDF".
// The path written, or empty after a message ("Brak " + file).
std::string PDF_WYDRUK(std::string_view type, std::string_view number,
                       std::string_view folder = "PDF");
// PDF_WYDRUK(file): that print file into "PDF\" + name + ".PDF", the name
// asked ("nazwa pliku PDF:"), empty taking the print file's base name.
std::string PDF_WYDRUK(std::string_view file);
// Writes the PDF of `source` to `target` (program names); "Brak " + source
// when the source is missing.
Result<std::string> pdf_pliku(std::string_view source, std::string_view target);

// After a document has been printed into `file`: a type whose description
// holds "PDF", and an offer, keep "PDF\" + type + "_" + number + ".PDF" of
// the printout, copied into "OFERTA", or into the drive's "PDF\yy\mm" when
// the type's description or the printer setting names a drive's ":\PDF".
// The copy's path, or empty when none is kept (a failure has been shown).
std::string KOPIA_PDF_DOKUMENTU(std::string_view file);

// The folder of the copies: "X:\PDF\" + the period ("yy\mm") when the
// text names a drive letter followed by ":\PDF", else "OFERTA".
std::string folder_kopii_pdf(std::string_view opis, std::string_view drukarka, std::string_view okres);

}  // namespace velt::print
