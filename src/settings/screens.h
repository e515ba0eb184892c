#pragma once
// The screens over the program parameters and the company record: the
// user's parameter pages, the installer's screen, the default VAT rate and
// the rate codes, and the company data screen.
//
// The parameter screens reload the parameter file before editing and save
// it through settings/parameter_file.h (locked merge, written under a
// temporary name and renamed, the installation's fiscal model kept).
//
// They use the open tables of the workspace: the company record "firma"
// (slot 1), the document type dictionary "slow" (slot 9) and the stock
// cards "as" (slot 2); a table that is not open is not consulted.
//
// Not thread-safe: program-wide variables of the one program thread.
#include <string>
#include <string_view>
#include <vector>

#include "settings/param_registry.h"

namespace velt {

// ---- Cash document counters ----
// Copies of the last numbers of the cash document series held in the
// company record (fields KP, KW, NO, KP_KW, KP_, WE). They are not
// parameters and are not in the parameter file.
inline double JF_KP = 0;
inline double JF_KW = 0;
inline double JF_NO = 0;
inline double JF_KP_KW = 0;
inline double JF_KP_ = 0;
inline double JF_WE = 0;

// Reads the counters from the company record (its lock taken for a moment,
// up to 15 seconds); when the record cannot be locked they keep their
// values and false is returned.
bool read_cash_counters();
// Writes all counters into the company record under its lock; a lock not
// obtained is reported and false returned.
bool write_cash_counters();

// ---- Parameter screens ----

// The user's parameter pages (PgDn / Enter on the last field: next page,
// PgUp: previous page, Esc: the page's changes are dropped and the pages
// end). Then the values are checked against the stock table, the cash
// counters written when changed, the parameter file saved and the copy
// "parametr.txt" rewritten. `mode` is kept for the menus' sake. True.
bool PARAMETRY_PROGRAMU(int mode = 1);

// The installer's screen "PARAMETRYZACJA PROGRAMU". `repair`: the program
// was started in repair mode (then on workstation 1 quantities get three
// decimals). True.
bool INST_VELT(bool repair = false);

// Normalises J_VAT against the rate codes J_PTUA..J_PTUF and shows it at
// row 13 (bright white, column 78, or 76 in the "99.9" form).
bool VAT_DOMYSLNY();
// The same without showing (the argument's value does not matter).
bool VAT_DOMYSLNY(int no_display);

// Normalises one two-character rate code in place: "00", "  " and "0 "
// become " 0", "5 " and "05" become " 5". True.
bool SPR_PTU(std::string& code);

// Whether `type` is a document type of the dictionary "slow" (slot 9); any
// type is accepted when the dictionary is empty or not open. A missing type
// beeps and shows "BRAK <type> W SŁOWNIKU !".
bool JEST_RD(std::string_view type);

// ---- Layout of the parameter screens ----
// One field of a parameter screen: the prompt text drawn before it (empty
// when it shares the previous field's prompt) and where the field is.
struct ParamField {
  const ParamInfo* param = nullptr;
  std::string prompt;  // CP852, with its "?" or ":" (and a trailing blank when it fits)
  int prompt_row = 0, prompt_col = 0;
  int row = 0, col = 0;  // the field
  int width = 0;         // characters shown
  std::string hint;      // drawn after the field
};
struct ParamScreenPage {
  std::vector<ParamField> fields;                    // in editing order
  int line_col = -1, line_top = 0, line_bottom = 0;  // a vertical line, when line_col >= 0
};

// The user's pages in order, and the installer's screen.
const std::vector<ParamScreenPage>& parameter_pages();
const ParamScreenPage& installer_page();

// ---- Company data ----

// The company data screen over the company record. Esc leaves the record
// unchanged; a record locked by another workstation is reported and not
// edited. True when the record was written.
bool ED_FIRMY();
// View only: shows the first page and returns false.
bool ED_FIRMY(int view);

}  // namespace velt
