// The main screen: the coloured background, the computer picture with the
// program title and the current month, the company band and the help line.
#include <string>

#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/color.h"
#include "platform/console/console.h"
#include "rights/rights.h"
#include "startup/startup.h"
#include "startup/startup_internal.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace velt {
namespace {

using console::con;
using console::parse_pair;

constexpr char kFullBlock = '\xDB';    // 219
constexpr char kLightShade = '\xB1';   // 177
constexpr char kLowerHalf = '\xDC';    // 220
constexpr char kSmallSquare = '\xFE';  // 254

// Shown in the monitor when the installation has no program title.
constexpr std::string_view kDefaultTitle = "VELT";

std::string firma_field(std::string_view name) {
  xbase::WorkArea* f = store::AREA(store::kSlotFirma);
  if (f == nullptr || f->eof() || !f->has(name)) return "";
  return f->str(name);
}

// "Styczen '2024" for the period "24\01"; "" when HH is not a period.
std::string month_line() {
  const auto p = Period::parse(store::HH);
  if (!p) return "";
  return ALLTRIM(MIESIAC(p->month, std::to_string(p->year)));
}

// A computer: the monitor at rows 14-19, columns 4-23 (inside 15-18 x
// 5-22), and the keyboard at rows 20-22, columns 0-32.
void draw_computer() {
  auto& c = con();
  const console::Attr frame = parse_pair("W/N");
  const console::Attr inside = parse_pair("W/N");
  c.fill(14, 4, 19, 23, kFullBlock, frame);
  c.fill(15, 5, 18, 22, ' ', inside);
  c.fill(20, 0, 20, 32, kLowerHalf, frame);
  c.fill(21, 0, 22, 32, ' ', parse_pair("N/W"));
  for (int row = 21; row <= 22; ++row) {
    c.put(row, 0, std::string(1, kFullBlock), frame);
    c.put(row, 32, std::string(1, kFullBlock), frame);
    for (int col = 13 + (row - 21); col < 31; col += 2)
      c.put(row, col, std::string(1, kSmallSquare), parse_pair("N/W"));
  }
}

}  // namespace

std::string main_screen_state() {
  std::string s = store::HH + "|" + store::HH_ARC + "|" + firma_field("NODB") + "|" +
                  firma_field("NODB1") + "|" + J_NAZWA + "|" + (rights::TOJESTKASA ? "K" : "-");
  for (std::string_view m : {"SMALL.TXT", "ZIELONE.TXT", "OPAK.XXX", "FIOLET.TXT"})
    s += FILE_X(m) ? "1" : "0";
  return s;
}

void EKRAN_GLOWNY() {
  auto& c = con();
  console::StateGuard guard(c);
  c.disp_begin();
  c.set_color("W/N");
  c.clear_screen();

  if (rights::TOJESTKASA) {
    c.fill(0, 0, 23, 79, kFullBlock, parse_pair("GR/N"));
  } else if (FILE_X("OPAK.XXX") || FILE_X("FIOLET.TXT")) {
    c.fill(0, 0, 23, 79, kLightShade, parse_pair("W/N"));
  } else if (FILE_X("SMALL.TXT") || FILE_X("ZIELONE.TXT")) {
    c.fill(0, 0, 23, 79, kFullBlock, parse_pair("G/N+"));
  } else {
    c.fill(0, 0, 23, 79, kFullBlock, parse_pair("B/N+"));
  }

  draw_computer();
  std::string title = rights::TOJESTKASA ? std::string("KASA") : ALLTRIM(J_NAZWA);
  if (title.empty()) title = kDefaultTitle;
  c.put(17, 5, PADC(title, 18), parse_pair("W+/N"));
  std::string month = PADC(month_line(), 18);
  if (!store::HH_ARC.empty()) month += " arc";
  c.put(18, 5, month, parse_pair("W/N"));
  c.put(21, 1, D_EXE.to_text(), parse_pair("N/W"));
  c.put(22, 1, NAZWA_EXE, parse_pair("N/W"));

  const std::string nodb1 = ALLTRIM(firma_field("NODB1"));
  c.put(23, 0, nodb1.empty() ? PADC(ALLTRIM(firma_field("NODB")), 32) : std::string(32, ' '),
        parse_pair("N/W"));

  c.put(24, 0,
        "F1-Pomoc    \x18\x19\x1A\x1B-Wybor    Enter-Zatwierdzenie     Alt_K-Kalkulator    "
        "Esc-Koniec",
        parse_pair("W+/N"));
  const console::Attr dim = parse_pair("W/N");
  c.put(24, 2, "-Pomoc", dim);
  c.put(24, 16, "-Wybór"_cp, dim);
  c.put(24, 31, "-Zatwierdzenie", dim);
  c.put(24, 55, "-Kalkulator", dim);
  c.put(24, 73, "-Koniec", dim);
  c.disp_end();

  EKRAN_MAIN = c.save_screen();
  main_screen_drawn(main_screen_state());
}

}  // namespace velt
