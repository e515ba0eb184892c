#pragma once
// The preview of a print file and what is done from it: printing all or a
// part, copies, the PDF request, mailing.
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/result.h"

namespace velt::print {

// Set while invoices are mailed in a batch: the preview returns at once.
inline bool BEZ_PODGLADU = false;

// The preview of a text file (see podglad.cpp for the keys).
void READTEXT(std::string_view file);

// A preview line as shown: printer control sequences dropped, overstrike
// triples shown as their letter, other control bytes as blanks.
std::string linia_podgladu(std::string_view raw);

// After the preview: with the marker file "PDF.TXT" and the request file
// "PDF" + n + ".TXT" present, the request is removed and the printout is
// turned into a PDF file.
void ZLECENIE_PDF(std::string_view file);

// The printer is a graphics printer ("WIN32"): the print file is laid out
// into A4 pages and handed to the queue as a PDF.
Status DRUK_GRAFICZNY(std::string_view file, std::string_view printer, long from, long to);

// Whether a mail address may be handed to the mailer: one "@", a dot in
// the domain, letters, digits and ".-_+" only, not beginning with "-".
bool poprawny_adres(std::string_view address);

// Mails `zalacznik` (a program name) with the outside mailer ("blat" on the
// PATH) through the server M_SMTP, run by argv; the text goes in "text.txt".
// An error names what is missing (mailer, server, a valid address) or the
// mailer's exit code.
Status WYSLIJ_POCZTA(std::string_view adres, std::string_view temat, std::string_view tekst,
                     std::string_view zalacznik);
// The same with several files in one mail: the mailer takes them as one
// comma-separated list, so a file whose path holds a comma is refused.
Status WYSLIJ_POCZTA(std::string_view adres, std::string_view temat, std::string_view tekst,
                     const std::vector<std::string>& zalaczniki);

// A base name for copies under TXT\: letters, digits, "_" and "-" kept,
// anything else dropped, at most 40 characters; empty when nothing is left.
std::string bezpieczna_nazwa(std::string_view name);

// Whether a name is one of the program's tables (by key, alias or file
// name, any case): copies are never written under such a name.
bool nazwa_tabeli_programu(std::string_view name);

}  // namespace velt::print
