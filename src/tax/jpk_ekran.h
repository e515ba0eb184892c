#pragma once
// The screens of the tax files: the dialog of the monthly (quarterly) VAT
// file with its review browser, company data form and declaration form, and
// the dialog of the invoice and warehouse files.
#include <functional>
#include <string>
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
// sums of all rows taken, F5 the rows printed through the preview, F7 the
// GTU groups with the rows carrying each, F1 help, Esc ends.
void JPK_BROWSER(std::vector<JpkWiersz>& rows);

// The printout of the review's F5: every row with its mark, document,
// contractor, gross, GTU and its K positions, then the K sums of the rows
// taken.
void DRUK_WIERSZY_JPK(const std::vector<JpkWiersz>& rows);

// What a file still needs of the company data, named as the form asks.
using BrakiDanych = std::function<std::vector<std::string>(const DaneFirmyJpk&)>;

// The company data form "Edycja danych do exportu plikow jpk ", naming what
// `braki` finds missing before anything is typed; false on Esc (the record
// is left as it was).
bool EDYCJA_FIRMAJPK(DaneFirmyJpk& d, const BrakiDanych& braki = {});

// The declaration form of a month (title by period); false on Esc. P_68 and
// P_69 start from the correction sums of the records (when they reduce the
// tax) unless the month has values of its own; the sums are shown beside.
bool FORMULARZ_DEKLARACJI(JpkFormularz& f, DaneFirmyJpk& d, const JpkUstawienia& u,
                          const SumyKorekt& sumy = {});

}  // namespace velt::tax
