#pragma once
// Profitability of goods groups ("ZYSKOWNOSC GRUP ASORTYMENTU"): the sales
// of a date range that may cross months, grouped by warehouse and the first
// k characters of the index (and by goods group), with their cost, margin
// and the current stock, printed through the preview.
//
// The run keeps its results in two scratch tables of the workstation,
// "rob\zysk" + n (slot 20, alias zysk, key MAG + INDEKS) and "rob\twok" + n
// (slot 21, alias twok, key T_W_O_K), created afresh each time. The current
// month's tables are only read; other months are read through the period
// walker of the store.
#include <string>
#include <utility>

#include "core/date.h"

namespace velt::reports {

// ---- The run's working values ----

inline double LTOW0 = 0;  // cost of all lines counted
inline double LTOWN = 0;  // their net value
inline double LTOWB = 0;  // their gross value
// The document types met, each followed by a comma, the whole beginning
// with one: ",FV ,PA ,".
inline std::string M_RD_ZYSK = ",";

// What the screen asks.
struct UstawieniaZysku {
  std::string magazyny;  // warehouses to include ("" all)
  std::string grupa;     // goods group prefix ("" all)
  Date od, do_;
  int k = 2;             // characters of the index that make the group (9 counts as 8)
  std::string komu;      // keeper code ("" any)
  int komu0 = 1;         // 1 the customer's keeper, 2 the document's
  std::string opa;       // index prefix left out ("" none)
};
inline UstawieniaZysku M_ZYSK;

// The marker file of a fuel-station installation: the report's range is
// preset to the last full week there.
inline constexpr const char* kZnacznikStacjiPaliw = "G_TANK.TXT";

// The range the screen offers: the current period's first day to its last
// (today when the period is this month); on a fuel station the last full
// week, Monday to Sunday, that ended before today.
std::pair<Date, Date> ZAKRES_DMG(const std::string& okres, const Date& dzis, bool stacja_paliw);

// The option: screen, building, result menu. True after the result menu is
// left; false on Esc, an inverted range or a failure (shown).
bool RAP_DMG();

// Building: the scratch tables created and opened, the stock pass and the
// month walk. False when a scratch table cannot be opened or written
// (shown); the tables stay open for the printout on success.
bool BUDUJ_DMG(const UstawieniaZysku& u);

// The month walk over the range; months whose tables are missing are named
// and left out. False when the scratch tables could not be written.
bool MIESIACEZ_GR(const Date& od, const Date& do_);

// The printout of the result: 1 by key, 2 by the largest margin, 3 by
// goods group. Writes through the print stream.
void DR_DM_G(int wybor);

// Closes both scratch tables.
void ZAMKNIJ_DMG();

}  // namespace velt::reports
