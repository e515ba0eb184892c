#pragma once
// Month closing and the other whole-period operations of the special
// functions: the move to the previous month (ZM_BMR), the close of the
// current month into the next one (M_CLOSE, CREATE_M_NEW, NEW_KASA), the
// rescue rebuild (RATUNEK) and the zeroing of data (ZEROWANIE).
//
// A close is guarded by its mark "zamknij\R<yyyy>M<mm>.TXT" and by safety
// copies in the folder "zamknij\R<yyyy>M<mm>\": before the first change the
// tables of the closed month that the close changes and every file of the
// next month are copied there, and a list of them ("kopia.txt", written
// last) says the copies are complete. A close that does not finish (an
// error, a crash, a kill at any step) leaves the mark; the undo
// (COFNIJ_ZAMKNIECIE) then brings both months and the company record back
// to the state before the close, whatever day it is. The next close of that
// month runs the undo first; the rebuild calls COFNIJ_ZLE_ZAMKNIECIE.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/workarea.h"

namespace velt::store {

// ---- Program-wide variables ----

// Further document types carried like issue notes (",XX,YY,"), read from
// "WZ_PLUS.WZ" when a close starts.
inline std::string WZ_PLUS;
// Document types the cash balances and reports leave out (",KP_,KW_,"),
// read from "POMINAC.TXT" at start.
inline std::string M_RD_POMIN;

// ---- Hooks filled in by the layers above ----

// The settlement recalculation run on a repeated close; skipped when unset.
inline std::function<bool()> ZO_FN_KOR;
// Optional automatic transfers at the start of a close; skipped when unset.
inline std::function<void()> PRZESUNIECIA_AUTO;
// Approval of a zeroing by the supervisor password; zeroing is refused
// while unset.
inline std::function<bool()> ZEROWANIE_ZATWIERDZ;
// The refresh of the period's tables run by the rescue; skipped when unset.
inline std::function<bool()> ODSWIEZ;
// Ends the program (after the slot is released) when even a shared open of
// the company table fails; unset: the routine only returns false.
inline std::function<void()> KONIEC_PROGRAMU;
// Called after each step of M_CLOSE with the step's name ("exclusive",
// "mark", "safety copies", "year counters", "notes carried", "cards copied",
// "cards opened", "registers", "excise counters", "lines table", "cash",
// "carried notes appended", "settlements", "dictionary", "accounts",
// "period committed", "month opened", "stock recalculated", "done"); a seam
// for the tests that stop a close part way.
inline std::function<void(std::string_view step)> M_CLOSE_PO_KROKU;

// ---- Routines ----

// Moves the installation to the previous month; false when it has no data,
// when others work or the operator says no.
bool ZM_BMR();

// The special menu's checks before a close: refused in archive mode and
// when an installer item is a close; a period that ends less than 3 days
// before today gets the warnings (Esc abandons). `nazwisko` is the
// operator's name. True: go on with M_CLOSE.
bool SPR_ZAMKNIECIE(std::string_view nazwisko);

// Closes the current month HH into the next one. `force` skips the
// questions. True when the next month is current and complete.
bool M_CLOSE(bool force = false);

// The next month of `period` into HH_NEW, with its directories created.
bool CREATE_M_NEW(std::string_view period);

// The cash a document header moves: KWOTA of an issue or sale correction
// (less vouchers taken in payment), minus KWOTA of a receipt or purchase
// correction; none for types of M_RD_POMIN, other kinds, and entries
// outside the warehouses not paid in cash.
std::optional<double> cash_movement(const xbase::WorkArea& dowod);

// Cash balances of the month HH: SK_WN of every account of "pk" (slot 10,
// opened here when needed) and the cash at the month's end.
double NEW_KASA();

// The rescue rebuild (start argument "999").
bool RATUNEK();

// Zeroing of the current period's data (operator "0"): soft, full, pack or
// the e-invoice marks, chosen on its screen.
void ZEROWANIE();

// ---- The unfinished-close mark and the safety copies ----

// Mark of the close of a period: "zamknij\R2024M05.TXT" for "24\05".
std::string close_marker(std::string_view period);
// Folder of the safety copies of that close: "zamknij\R2024M05".
std::string close_copies_dir(std::string_view period);
// The periods whose close did not finish (marks present), oldest first.
std::vector<std::string> unfinished_closes();

// Brings back the state before the unfinished close of `period` (the closed
// month, the next month and the company's period and cash counters) from
// its safety copies, then removes the mark and the copies. Needs the
// company table exclusively, open in slot 1. True when nothing was left to
// undo or the undo is complete.
bool COFNIJ_ZAMKNIECIE(std::string_view period);
// For the rebuild: undoes an unfinished close of the company's current
// period or of the month before it (the close moved BMR already). True when
// a close was undone (HH must then be read again from BMR).
bool COFNIJ_ZLE_ZAMKNIECIE();
// Deletes the safety copies of the close into `period_new` (the folder of
// the closed month's close and the recalculation's input "as_" of the new
// month). Never touches a live table or index.
// False when one could not be removed (shown).
bool KASUJ_AS_(std::string_view period_new);

// Appends the carried issue notes of `period` ("dow_wz", "dowod_wz") to its
// "dow" and "dowod" (both closed), each carried document keeping its number
// unless that type and number are taken in the month; then it gets
// 10000000 + number, and a number that would need a ninth digit, or is taken
// too, refuses the whole append with a message. The indexes of the two
// tables must be rebuilt afterwards.
bool DOPISZ_WZ(std::string_view period);

// ---- Building blocks shared by the files of this module ----
namespace zamkniecie_detail {

// Closes every slot and opens the company table exclusively in slot 1 with
// up to `retries` attempts; false leaves it open shared again (or closed
// when even that fails, after KONIEC_PROGRAMU).
bool open_company_exclusive(int retries);
// Reopens the company table shared in slot 1 (KONIEC_PROGRAMU on failure).
bool open_company_shared();
// The parameter file copied to "KONIEC.TXT".
void parametry_do_koniec();
// Copies a file through a temporary name, flushed, then renamed.
bool copy_file_bytes(const std::string& from, const std::string& to);
// "mm.yy" month name as the questions show it ("Maj '24").
std::string month_name(std::string_view period);
// Takes the safety copies of the close of `period` into `nowy` (the company
// table open exclusively in slot 1); true when they are complete.
bool make_close_copies(std::string_view period, std::string_view nowy);

}  // namespace zamkniecie_detail

}  // namespace velt::store
