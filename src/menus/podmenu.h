#pragma once
// What the submenus share: the protocol every one of the five runs (box,
// colours, items placed by rights, Left/Right, refusal by code, the action,
// the question on Esc), the small menus some items open, and the messages
// of options this build does not carry.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt::menus {

// One item of a submenu. A refused item is placed as blanks of the same
// width, so the numbers of the items after it never shift.
struct Pozycja {
  int row = 0;
  std::string text;  // the label, padded to the width of the box
  bool shown = true;
  // Run when the item is chosen; a blank item usually has none.
  std::function<void()> action;
  // Refused in the read-only archive mode ("CD - opcja wygasla").
  bool cd_refused = false;
};

struct Podmenu {
  Podmenu(std::string_view code_letter, int* remembered) : code(code_letter), choice(remembered) {}

  std::string_view code;  // code letter of the refusals: "M", "K", "D", "R", "S"
  int* choice;            // the remembered item (K_ASORTYMENT ...)
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<int> separators;  // rows of the lines across the box
  std::vector<Pozycja> items;
  // Runs before the chosen item's action (the special menu's markers).
  std::function<void(int n)> before;
  // Draws anything besides the box (a second box).
  std::function<void()> extra;

  // Places an item at the box's left column + 1, padded to the inner width.
  Pozycja& add(int row, std::string_view label, bool shown, std::function<void()> action = {});
  int width() const { return right - left - 1; }
};

// Runs the common protocol of a submenu.
void PODMENU(Podmenu& m);

// The submenus' colours: "W/N,W+/B" on a colour console, the cash-desk and
// marker-file variants; "" on a monochrome one (the colour stays).
std::string KOLORY_PODMENU();

// The read-only archive start ("CD...") and work on an archived month.
bool TRYB_CD();
bool TRYB_ARCHIWUM();

// The start argument "1nn" ('1') or "2nn" ('2') makes item nn the current
// one of the reports or special menu, the first time that menu opens.
void WYBOR_Z_ARGUMENTU(char menu, int& choice);

// A small menu of `labels` in a single frame, the items from the row below
// its top at the column after its left; the number chosen, 0 for Esc. The
// screen under it is restored.
int MALE_MENU(int top, int left, int bottom, int right, const std::vector<std::string>& labels,
              int start = 1);

// A second-level menu: the labels in a framed list from column 45 (scrolling
// when they do not fit), run until Esc with X_RAP as the current item;
// `action` gets the number chosen.
struct ReportItem {
  std::string label;
  std::function<void()> action;  // none: the report is not in this version
};
void DRUGI_POZIOM(int top, int bottom, std::vector<ReportItem> items,
                  const std::function<void(int n)>& before = {});

// ---- Options this build does not carry ----

// An option whose routine comes with a module not in this build yet: one
// entry per menu position. Each entry goes away when its routine is wired
// into the menu in its place.
struct NiezbudowanaOpcja {
  std::string_view menu;    // "M" ... "S", or a second-level menu: "R2" (reports item 2)
  int item;                 // the item's number in that menu (0: a step before its items)
  std::string_view option;  // the name the message shows
  std::string_view module;  // the module that brings the routine
};
std::span<const NiezbudowanaOpcja> NIEZBUDOWANE();
// The entry of a menu position, or nullptr.
const NiezbudowanaOpcja* NIEZBUDOWANA_OPCJA(std::string_view menu, int item);
// Shows NIEDOSTEPNE for the entry of that position.
void NIEZBUDOWANA(std::string_view menu, int item);

// Options of an installation variant, and reports whose content this
// program does not define: the message that this version has none.
inline constexpr std::string_view kPozaWersja = "Opcja poza ta wersja programu";
void POZA_WERSJA();

// The text NIEDOSTEPNE shows.
std::string unavailable_text(std::string_view option);

// The second-level menus of the reports.
void _RAPORTY();
void _REJESTRY();
void _ROTACJA();
void _OBROTY();
void _ZESTAWIENIE();
void _ZYSKOWNOSC();
void _PREMIE();

}  // namespace velt::menus
