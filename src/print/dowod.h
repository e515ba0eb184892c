#pragma once
// Printing the working document from the document cycle: the preview or a
// direct print through the routing of drukarka.h, the PDF copies that go
// with them, and the PDF of a posted invoice handed to the mailer.
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/result.h"

namespace velt::print {

// Prints the working document (the invoice printout by the type's kind and
// the document's price basis). `podglad`: into the preview file, shown in
// the preview; with the marker file "PDF.TXT" the printout is made again in
// page-printer form into "PRN_W\" + type + "_" + number + ".PRN" and turned
// into "PDF\" + type + "_" + number + ".PDF". Otherwise a direct print
// (DRUKUJ: the printer-preparation dialogue, the direct-print file, original
// and copy on a page printer) followed by the extra copies of the partner's
// KOPIE and the type's "KOPIE" + digit. Offers and types marked "PDF" keep
// their PDF copy. False when nothing was printed: cancelled, stopped with
// Esc, or a file could not be written (each said on screen).
bool DRUKUJ_DOKUMENT(bool podglad);

// The goods-issue print of a sale whose type prints through form files:
// the form "FORMATWZ." + type, shown in the preview. False after
// "Brak " + form when the form is missing, or when the type has no forms.
bool DRUKUJ_WYDANIE();

// How many copies follow a direct print: the partner's KOPIE less 1 (not on
// "WZ" documents) and the digit after "KOPIE" in the type's description.
int KOPIE_DODATKOWE();

// What a customer takes by e-mail, from the card's e-document options
// (E_UWAGI) and bank name field (BODB, where older cards keep the mail
// format): the PDF when E_UWAGI holds "PDF" or the marker file "FIRMA.PDF"
// exists; the flat XML invoice when either field holds the word "XML" or
// "KC". Both may be asked for; they then go in one mail.
struct FormatPoczty {
  bool pdf = false;
  bool xml = false;
};
FormatPoczty FORMAT_POCZTY(std::string_view e_uwagi, std::string_view bodb);

// Writes the flat XML invoice of the posted document (type, number) and
// gives its path; the document layer hands in the tax layer's writer.
using PisarzXml = std::function<Result<std::string>(const std::string& rd, const std::string& nrd)>;

// After a sale invoice has been posted: a customer who takes invoices by
// e-mail (FORMAT_POCZTY) gets them, once per version of the document: the
// PDF is printed from the posted invoice into "PDF\" + type + "_" + number +
// ".PDF", the flat XML invoice is written by `xml`, and both are handed to
// the mailer in one mail. The log "PDF\WYSLANE.TXT" keeps a print of what
// was sent, so a document posted again unchanged is not sent twice, while a
// corrected one is. The path of the PDF file (of the XML file for a customer
// who takes only that), or empty when none was made; a failure to make or
// send a file is said on screen, the posting stands either way.
std::string FAKTURA_PO_ZAPISIE(const PisarzXml& xml = {});

}  // namespace velt::print
