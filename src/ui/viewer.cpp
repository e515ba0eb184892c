#include "ui/viewer.h"

#include <algorithm>

#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "ui/dialogs.h"

namespace velt::ui {

std::vector<std::string> linie_wydruku(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  auto end_line = [&] {
    out.push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch == '\n') {
      end_line();
    } else if (ch == '\f') {
      if (!line.empty()) end_line();
      out.push_back(std::string(78, '-'));
    } else if (ch == 0x1B) {
      // ESC and the byte naming the command; a parameter byte of the
      // commands that take one (ESC ! n, ESC - n, ESC W n, ESC E ...) is
      // below 32 or a digit and is dropped with it.
      if (i + 1 < text.size()) ++i;
      if (i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next < 32 || next == '0' || next == '1') ++i;
      }
    } else if (ch == '\t') {
      line.append(8 - line.size() % 8, ' ');
    } else if (ch >= 32) {
      line.push_back(static_cast<char>(ch));
    }
  }
  if (!line.empty()) end_line();
  return out;
}

void PODGLAD_TEKSTU(std::string_view file, std::string_view title) {
  const auto text = sys::read_file(sys::resolve(file));
  if (!text) {
    _OKNO_("Brak zbioru " + std::string(file), 3);
    return;
  }
  const std::vector<std::string> lines = linie_wydruku(*text);
  auto& c = console::con();
  const console::ConsoleState state = c.save_state();
  const auto screen = c.save_screen();
  const std::string old_color = c.set_color("W+/B,N/W");
  c.clear_screen();
  c.box(0, 0, 23, 79, console::kFrameDouble);
  const std::string header = title.empty() ? std::string(file) : std::string(title);
  c.say(0, 2, " " + header.substr(0, 60) + " ");
  c.say(24, 0, PADR(" \x18\x19 PgUp PgDn Home End \x1B\x1A - przegladanie      Esc - wyjscie", 80));
  constexpr int kRowsShown = 22;
  constexpr int kWidth = 78;
  const int total = static_cast<int>(lines.size());
  const int last_top = std::max(0, total - kRowsShown);
  int top = 0;
  int left = 0;
  for (;;) {
    c.disp_begin();
    for (int r = 0; r < kRowsShown; ++r) {
      std::string s;
      if (top + r < total) {
        const std::string& l = lines[static_cast<size_t>(top + r)];
        if (static_cast<int>(l.size()) > left) s = l.substr(static_cast<size_t>(left), kWidth);
      }
      c.say(1 + r, 1, PADR(s, kWidth));
    }
    c.say(23, 60, " " + PADL(std::to_string(std::min(total, top + 1)) + "/" +
                             std::to_string(total), 15) + " ");
    c.disp_end();
    const int key = c.inkey(-1);
    if (key == console::kKeyEsc) break;
    switch (key) {
      case console::kKeyUp: top = std::max(0, top - 1); break;
      case console::kKeyDown: top = std::min(last_top, top + 1); break;
      case console::kKeyPgUp: top = std::max(0, top - kRowsShown); break;
      case console::kKeyPgDn: top = std::min(last_top, top + kRowsShown); break;
      case console::kKeyCtrlPgUp:
      case console::kKeyCtrlHome: top = 0; break;
      case console::kKeyCtrlPgDn:
      case console::kKeyCtrlEnd: top = last_top; break;
      case console::kKeyHome: left = 0; break;
      case console::kKeyLeft: left = std::max(0, left - 10); break;
      case console::kKeyRight: left += 10; break;
      case console::kKeyEnd: {
        size_t widest = 0;
        for (const std::string& l : lines) widest = std::max(widest, l.size());
        left = std::max(0, static_cast<int>(widest) - kWidth);
        break;
      }
      default: break;
    }
  }
  c.set_color(old_color);
  c.restore(screen);
  c.restore_state(state);
}

}  // namespace velt::ui
