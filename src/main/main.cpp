// The program's entry point. Until the start-up sequence exists it opens on
// a demonstration of the screen toolkit.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/terminal.h"
#include "platform/sys/names.h"
#include "ui/browser.h"
#include "ui/calculator.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/norton.h"

namespace {

using namespace velt;
using namespace velt::console;

// Waits until the window is at least 80x25; false when Esc gives up.
bool wait_for_size() {
  auto& c = con();
  while (!c.size_ok()) {
    if (c.inkey(0.5) == kKeyEsc) return false;
  }
  return true;
}

void main_screen() {
  auto& c = con();
  c.set_color("W/N");
  c.clear_screen();
  c.fill(0, 0, 0, 79, ' ', parse_pair("W+/B"));
  c.say(0, 0, CENTRUJ("VELT - przybornik ekranowy"), "W+/B");
  c.say(24, 0, "Alt-K kalkulator    Esc koniec", "N/W");
}

void demo_form() {
  auto& c = con();
  StateGuard guard(c);
  const ScreenRegion under = c.save(5, 10, 15, 69);
  std::string kod = "        ", nazwa(30, ' '), poczta = "  -   ";
  Date data = Date::today();
  double kwota = 0;
  bool aktywny = true;
  c.set_color("W+/B,N/W,,,W/B");
  c.clear(5, 10, 15, 69);
  c.box(5, 10, 15, 69, kFrameDouble);
  c.say(5, 32, " Formularz ");
  c.say(7, 12, "Kod         :");
  c.say(8, 12, "Nazwa       :");
  c.say(9, 12, "Kod pocztowy:");
  c.say(10, 12, "Data        :");
  c.say(11, 12, "Kwota       :");
  c.say(12, 12, "Aktywny     :");
  c.say(14, 12, "PgDn - zapis   Esc - rezygnacja");
  ui::Form f;
  f.text(7, 26, kod, "@! NNNNNNNN").valid([&] { return !ALLTRIM(kod).empty(); });
  f.text(8, 26, nazwa);
  f.text(9, 26, poczta, "99-999");
  f.date(10, 26, data);
  f.number(11, 26, kwota, "@Z 999999.99");
  f.logical(12, 26, aktywny, "Y");
  const bool saved = f.read();
  c.restore(under);
  c.set_color("W/N");
  if (saved)
    _OKNO_("Zapisano " + ALLTRIM(kod) + ", kwota " + ALLTRIM(STR(kwota, 10, 2)), 0);
  else
    _OKNO_("Porzucono formularz", 0);
}

struct Towar {
  std::string kod, nazwa;
  double ilosc, cena;
};

void demo_browser() {
  auto& c = con();
  StateGuard guard(c);
  const ScreenRegion under = c.save(2, 4, 22, 75);
  static std::vector<Towar> towary = [] {
    std::vector<Towar> v;
    const std::vector<std::string> names = {
        "Mąka pszenna"_cp, "Cukier", "Sól kuchenna"_cp, "Olej",   "Ryż"_cp, "Kasza gryczana",
        "Makaron",         "Kawa",   "Herbata",         "Miód"_cp};
    for (int i = 0; i < 40; ++i) {
      char kod[16];
      std::snprintf(kod, sizeof kod, "T%03d", i + 1);
      v.push_back({kod, names[i % names.size()] + " " + std::to_string(i / 10 + 1) + " kg",
                   static_cast<double>((i * 37) % 120), 1.5 + i * 0.75});
    }
    return v;
  }();
  c.set_color("W/B,N/W,GR+/B,N/GR");
  c.clear(2, 4, 22, 75);
  c.box(2, 4, 22, 75, kFrameDouble);
  c.say(2, 30, " Przegladanie ");
  c.say(21, 6, "F2 - wyroznij   Esc - koniec   litery - szukanie");
  ui::VectorSource src([] { return static_cast<long>(towary.size()); },
                       [](long i) { return towary[i].kod; });
  std::vector<bool> marked(towary.size(), false);
  ui::Browser b(3, 5, 20, 74, src);
  b.add_column({"Kod", [&] { return towary[src.position()].kod; }, 6})
      .add_column({"Nazwa", [&] { return towary[src.position()].nazwa; }, 28})
      .add_column({"   Ilosc", [&] { return TRANSFORM(towary[src.position()].ilosc, "99999.99"); }})
      .add_column({"    Cena", [&] { return TRANSFORM(towary[src.position()].cena, "99999.99"); }})
      .head_sep("─┬─"_cp)
      .col_sep(" │ "_cp)
      .colors("W/B,N/W,GR+/B,N/GR")
      .row_color([&]() -> std::pair<int, int> {
        return marked[src.position()] ? std::pair{3, 4} : std::pair{1, 2};
      })
      .on_key([&](ui::Browser& br, int key) {
        if (key == ui::browse_key(kKeyF2)) {
          marked[br.source().position()] = !marked[br.source().position()];
          return ui::BrowseAction::kRefreshCurrent;
        }
        return key == kKeyEsc ? ui::BrowseAction::kExit : ui::BrowseAction::kContinue;
      });
  ui::BrowseSearch search;
  search.max_len = 4;
  search.row = 21;
  search.col = 60;
  search.on_clear = [&] { c.put(21, 60, "    ", parse_pair("W/B")); };
  b.search(search);
  b.run();
  c.restore(under);
}

void demo_files() {
  const std::string name = NORTON("", "*.*");
  if (!name.empty()) _OKNO_("Wybrano plik " + name, 0);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      const char* dir = argv[++i];
      if (::chdir(dir) != 0) {
        std::fprintf(stderr, "velt: cannot use the data directory %s: %s\n", dir,
                     std::strerror(errno));
        return 2;
      }
    }
  }
  velt::sys::set_data_dir(fs::current_path());

  auto terminal = velt::console::TerminalBackend::open();
  if (!terminal) {
    std::fprintf(stderr, "velt: %s\n", terminal.error().message().c_str());
    return 1;
  }
  auto& c = velt::console::install_backend(std::move(*terminal));
  c.set_cursor(velt::console::CursorShape::kNone);
  c.set_hotkey(velt::console::kKeyAltK, velt::KALK);

  if (wait_for_size()) {
    int choice = 1;
    while (true) {
      main_screen();
      c.say(3, 29, " PRZYBORNIK ", "W+/N");
      velt::RAMKA(3, 28, 12, 51, 10);
      velt::ui::PromptMenu menu;
      menu.add(5, 29, " Komunikat            ")
          .add(6, 29, " Pytanie              ")
          .add(7, 29, " Formularz            ")
          .add(8, 29, " Przegladanie         ")
          .add(9, 29, " Pliki                ")
          .add(11, 29, " Koniec               ");
      c.set_color("W/N,W+/B");
      const int chosen = menu.run(choice);
      c.set_color("W/N");
      if (chosen == 0 || chosen == 6) break;
      switch (chosen) {
        case 1:
          velt::_OKNO_("To jest komunikat - nacisnij klawisz", 0);
          break;
        case 2:
          velt::_OKNO_(
              velt::OKNO("Czy wszystko dziala ?", "T") ? "Odpowiedz: TAK" : "Odpowiedz: NIE", 2);
          break;
        case 3:
          demo_form();
          break;
        case 4:
          demo_browser();
          break;
        case 5:
          demo_files();
          break;
      }
    }
  }
  // Gives the terminal back as it was found.
  velt::console::install_backend(std::make_unique<velt::console::HeadlessBackend>());
  return 0;
}
