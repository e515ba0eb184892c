#include "menus/podmenu.h"

#include <algorithm>
#include <string>

#include "core/keys.h"
#include "core/text.h"
#include "core/textfile.h"
#include "menus/menus.h"
#include "platform/console/console.h"
#include "rights/rights.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/menu.h"
#include "ui/picklist.h"

namespace velt {

using console::con;

void _LEWA() {
  con().push_keys({ENTER, KK_G, ENTER});
  POM = 1;
}

void _PRAWA() {
  con().push_keys({ENTER, KK_D, ENTER});
  POM = 1;
}

}  // namespace velt

namespace velt::menus {

using console::con;

Pozycja& Podmenu::add(int row, std::string_view label, bool shown, std::function<void()> action) {
  Pozycja p;
  p.row = row;
  p.text = PADR(label, std::max(width(), static_cast<int>(label.size())));
  p.shown = shown;
  p.action = std::move(action);
  items.push_back(std::move(p));
  return items.back();
}

std::string KOLORY_PODMENU() {
  if (!ISCOLOR()) return "";
  if (rights::TOJESTKASA) return "W/N,W+/GR";
  if (FILE_X("SMALL.TXT") || FILE_X("ZIELONE.TXT")) return "W/N,W+/G";
  if (FILE_X("OPAK.XXX") || FILE_X("FIOLET.TXT")) return "W/N,W+/RG";
  return "W/N,W+/B";
}

bool TRYB_CD() {
  return UPPER(store::WWW).starts_with("CD");
}

bool TRYB_ARCHIWUM() {
  return !ALLTRIM(store::HH_ARC).empty();
}

void WYBOR_Z_ARGUMENTU(char menu, int& choice) {
  if (WWW_UZYTE) return;
  const std::string w = ALLTRIM(store::WWW);
  auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  if (w.size() < 3 || w[0] != menu || !digit(w[1]) || !digit(w[2])) return;
  WWW_UZYTE = true;
  choice = (w[1] - '0') * 10 + (w[2] - '0');
}

void PODMENU(Podmenu& m) {
  auto& c = con();
  const std::string colour_before = c.color();
  int seps[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < m.separators.size() && i < 4; ++i) seps[i] = m.separators[i];
  RAMKA(m.top, m.left, m.bottom, m.right, seps[0], seps[1], seps[2], seps[3]);
  if (m.extra) m.extra();
  if (const std::string colours = KOLORY_PODMENU(); !colours.empty()) c.set_color(colours);

  LK_OPCJA = *m.choice;
  ui::PromptMenu menu;
  for (const Pozycja& p : m.items) {
    menu.add(p.row, m.left + 1, p.shown ? p.text : std::string(p.text.size(), ' '));
  }
  menu.bind(KK_L, [](ui::PromptMenu&) { _LEWA(); });
  menu.bind(KK_P, [](ui::PromptMenu&) { _PRAWA(); });
  POMOC = 999;
  const int n = menu.run(*m.choice);
  POMOC = 0;
  c.set_color(colour_before);
  c.clear(0, 72, 0, 79);

  // A choice made by Left or Right is no choice: nothing is refused or run.
  if (n != 0 && POM == 0 && !rights::POZYCJA_MENU(m.code, n)) {
    const std::string msg = "Brak praw, -" + std::string(m.code) + std::to_string(n);
    _OKNO_(msg, 1);
    _OKNO_(msg, 1);
    *m.choice = LK_OPCJA;
    c.push_key(ENTER);
    return;
  }
  if (n != 0 && POM == 0) {
    const Pozycja& p = m.items[n - 1];
    if (TRYB_CD() && p.cd_refused) {
      _OKNO_("CD - opcja wygasla", 1);
    } else {
      if (m.before) m.before(n);
      if (p.action) p.action();
    }
    c.push_key(ENTER);
  } else if (n == 0 && POM == 0) {
    if (OKNO("CZY CHCESZ ZAKONCZYC PRACE ?", "T")) {
      KONIEC_WYBRANY = true;
    } else {
      *m.choice = 1;
      c.push_key(ENTER);
    }
  }
  POM = 0;
}

int MALE_MENU(int top, int left, int bottom, int right, const std::vector<std::string>& labels,
              int start) {
  auto& c = con();
  console::StateGuard guard(c);
  const console::ScreenRegion under = c.save(top, left, bottom, right);
  c.clear(top, left, bottom, right);
  c.box(top, left, bottom, right, console::kFrameSingle);
  if (const std::string colours = KOLORY_PODMENU(); !colours.empty()) c.set_color(colours);
  ui::PromptMenu menu;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    menu.add(top + 1 + static_cast<int>(i), left + 1, labels[i]);
  }
  int choice = start;
  const int n = menu.run(choice);
  c.restore(under);
  return n;
}

void DRUGI_POZIOM(int top, int bottom, std::vector<ReportItem> items,
                  const std::function<void(int n)>& before) {
  auto& c = con();
  int width = 0;
  std::vector<std::string> labels;
  for (const ReportItem& p : items) {
    width = std::max(width, static_cast<int>(p.label.size()));
    labels.push_back(p.label);
  }
  constexpr int kLeft = 45;
  const int right = std::min(79, kLeft + width + 1);
  if (bottom <= 0) bottom = std::min(24, top + static_cast<int>(items.size()) + 1);
  if (bottom - top - 1 < static_cast<int>(items.size()) && bottom < 24) {
    top = std::max(0, bottom - static_cast<int>(items.size()) - 1);
  }
  console::StateGuard guard(c);
  const console::ScreenRegion under = c.save(top, kLeft, bottom, right);
  if (X_RAP < 1 || X_RAP > static_cast<int>(items.size())) X_RAP = 1;
  while (true) {
    if (const std::string colours = KOLORY_PODMENU(); !colours.empty()) c.set_color(colours);
    c.clear(top, kLeft, bottom, right);
    c.box(top, kLeft, bottom, right, console::kFrameSingle);
    ui::PickList list(top + 1, kLeft + 1, bottom - 1, right - 1, labels);
    list.wrap();
    const int n = list.run(X_RAP);
    if (n == 0) break;
    X_RAP = n;
    if (before) before(n);
    const ReportItem& p = items[n - 1];
    if (p.action) {
      p.action();
    } else {
      POZA_WERSJA();
    }
  }
  c.restore(under);
}

}  // namespace velt::menus
