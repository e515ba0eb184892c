#pragma once
// The screens of the tax files: the dialog of the monthly (quarterly) VAT
// file with its review browser, company data form and declaration form, and
// the dialog of the invoice and warehouse files.
#include <string_view>
#include <vector>

#include "tax/firmajpk.h"
#include "tax/jpk.h"

namespace velt::tax {

// The whole run from the reports menu: kind "1" monthly, "2" quarterly.
// False when the operator left or nothing was written.
bool JPK_V7M(std::string_view kind);

// JPK_FA ("FAKTURY") or JPK_MAG ("MAGAZYN") from the reports menu.
bool CDN_XML(std::string_view kind);

// The review of the rows: Space toggles "-", "+" clears all marks, "-"
// marks all, Tab edits GTU and markings, F3 the row's K sums, Alt-F3 the K
// sums of all rows taken, Esc ends.
void JPK_BROWSER(std::vector<JpkWiersz>& rows);

// The company data form "Edycja danych do exportu plikow jpk "; false on Esc
// (the record is left as it was).
bool EDYCJA_FIRMAJPK(DaneFirmyJpk& d);

// The declaration form of a month (title by period); false on Esc.
bool FORMULARZ_DEKLARACJI(JpkFormularz& f, DaneFirmyJpk& d, const JpkUstawienia& u);

}  // namespace velt::tax
