#pragma once
// Printing the working document from the document cycle: the preview or a
// direct print through the routing of drukarka.h, the PDF copies that go
// with them, and the PDF of a posted invoice handed to the mailer.
#include <string>
#include <string_view>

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

// After a sale invoice has been posted: when the customer's e-document
// options (E_UWAGI) hold "PDF", or with the marker file "FIRMA.PDF", the
// posted invoice is printed into "PDF\" + type + "_" + number + ".PDF" and
// mailed to the customer's address, once per version of the document: the
// log "PDF\WYSLANE.TXT" keeps a print of each printout sent, so a document
// posted again unchanged is not sent twice, while a corrected one is. The
// path of the PDF file, or empty when
// none was made; a failure to make or send it is said on screen, the
// posting stands either way.
std::string FAKTURA_PO_ZAPISIE();

}  // namespace velt::print
