#include "ui/dialogs.h"

#include <string>
#include <vector>

#include "core/password.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "ui/colors.h"

namespace velt {

using namespace velt::console;
using ui::first_pair;

namespace {

bool g_iscolor = true;

constexpr int kTop = 15, kLeft = 30, kBottom = 19, kRight = 72;

constexpr size_t kWidth = 41;  // the inside of the window, columns 31-71

// The lines of a text in the window, at most `rows` of them. A text that
// fits is one line. A longer one is broken at the last blank that leaves a
// line of at most 40 characters, so that a full line of 41 is always a word
// cut where it had no blank; what does not fit in `rows` lines is cut at its
// end, so the start of a message is always read.
std::vector<std::string_view> lines_of(std::string_view text, size_t rows) {
  std::vector<std::string_view> lines;
  while (lines.size() < rows) {
    if (text.size() <= kWidth || lines.size() + 1 == rows) {
      lines.push_back(text.substr(0, kWidth));
      break;
    }
    const size_t blank = text.substr(0, kWidth).rfind(' ');
    if (blank != std::string_view::npos && blank > 0) {
      lines.push_back(text.substr(0, blank));
      text.remove_prefix(blank + 1);
    } else {
      lines.push_back(text.substr(0, kWidth));
      text.remove_prefix(kWidth);
    }
  }
  return lines;
}

// The window of the message and the questions, each line of its text
// centred. A message starts on row 17 and runs on to row 18, and to row 16
// above it when it needs three lines; a question, whose answer box takes
// row 18, runs on upwards to row 16.
void window(std::string_view text, std::string_view frame, std::string_view text_color,
            bool question = false) {
  auto& c = con();
  c.disp_begin();  // the window appears whole, not line by line
  c.clear(kTop, kLeft, kBottom, kRight);
  c.box(kTop, kLeft, kBottom, kRight, kFrameDouble, first_pair(frame));
  const std::vector<std::string_view> lines = lines_of(text, question ? 2 : 3);
  const int n = static_cast<int>(lines.size());
  int row = question ? 18 - n : (n == 3 ? 16 : 17);
  for (std::string_view line : lines) {
    const int len = static_cast<int>(line.size());
    c.say(row++, 31 + (static_cast<int>(kWidth) - len) / 2, line, first_pair(text_color));
  }
  c.disp_end();
}

// The small single frame at rows 18-20, columns 37-65, cleared inside.
void answer_box(Attr attr) {
  auto& c = con();
  c.box(18, 37, 20, 65, kFrameSingle, attr);
  c.fill(19, 38, 19, 64, ' ', c.standard());
}

}  // namespace

bool ISCOLOR() {
  return g_iscolor;
}
void set_iscolor(bool color) {
  g_iscolor = color;
}

bool _OKNO_(std::string_view text, double mode) {
  auto& c = con();
  StateGuard guard(c);
  const ScreenRegion under = c.save(kTop, kLeft, kBottom, kRight);
  if (mode == 1) {
    window(text, "0/7", "W+/N");
    c.wait(1);
  } else if (mode == 0) {
    window(text, "W+/R", "RG+/N");
    c.inkey(kWaitForever);
  } else {
    window(text, "W+/R", "R+/N");
    c.wait(mode);
  }
  c.restore(under);
  return true;
}

bool _OKNO_(std::string_view text, std::string_view /*stays*/) {
  StateGuard guard(con());
  window(text, "0/7", "W+/N");
  return true;
}

bool OKNO(std::string_view question, std::string_view default_answer, std::string_view flag) {
  if (flag == "T") return true;
  auto& c = con();
  StateGuard guard(c);
  const ScreenRegion under = c.save(15, 30, 20, 72);
  window(question, "0/7", question.starts_with("CZY DODAC") ? "RG+/N" : "W+/N", true);
  const Attr plain = first_pair("W+/N");
  answer_box(plain);
  c.say(19, 38, "      [T/N]  ? ", plain);
  char answer = default_answer.empty() ? ' ' : upper_cp(default_answer[0]);
  const Attr answer_attr = first_pair(ISCOLOR() ? "W+/R" : "N/W");
  c.put(19, 53, std::string(1, answer), answer_attr);
  c.set_pos(19, 53);
  c.set_cursor(CursorShape::kUnderline);
  while (true) {
    const int key = c.inkey(kWaitForever);
    if (key == 'T' || key == 't' || key == 'N' || key == 'n') {
      answer = static_cast<char>(upper_cp(static_cast<char>(key)));
      break;
    }
    if (key == kKeyEnter && answer != ' ') break;
  }
  c.restore(under);
  return answer == 'T';
}

std::string GET_HHHHH(int row, int col) {
  auto& c = con();
  StateGuard guard(c);
  c.set_cursor(CursorShape::kNone);
  const Attr field = first_pair("B+/B+");
  const Attr shown = first_pair("W+/B+");
  std::string typed;
  auto draw = [&] {
    c.disp_begin();
    c.fill(row, col, row, col + 9, ' ', field);
    c.put(row, col, std::string(typed.size(), '*'), shown);
    if (typed.size() < 10) c.put(row, col + static_cast<int>(typed.size()), "_", shown);
    c.disp_end();
  };
  while (typed.size() < 10) {
    draw();
    const int key = c.inkey(kWaitForever);
    if (key == kKeyEnter || key == kKeyEsc) break;
    if (key == kKeyBackspace) {
      if (!typed.empty()) typed.pop_back();
    } else if (key >= 32 && key <= 255) {
      typed += upper_cp(static_cast<char>(key));
    }
  }
  draw();
  return PADR(typed, 10);
}

namespace {

constexpr std::string_view kPromptColor = "7+/0";

void password_window(std::string_view prompt) {
  auto& c = con();
  c.clear(kTop, kLeft, kBottom, kRight);
  c.box(kTop, kLeft, kBottom, kRight, kFrameDouble, first_pair("0/7"));
  const Attr attr = first_pair(kPromptColor);
  c.say(17, 37, prompt.empty() ? "      PODAJ  HASŁO  !"_cp : std::string(prompt), attr);
  answer_box(attr);
  c.say(19, 38, "    HASŁO : "_cp, attr);
}

}  // namespace

std::string HASLO_CZYTAJ(std::string_view prompt) {
  auto& c = con();
  StateGuard guard(c);
  const ScreenRegion under = c.save(15, 30, 20, 72);
  password_window(prompt);
  std::string typed = GET_HHHHH(19, 50);
  c.restore(under);
  return typed;
}

bool HASLO(std::string_view expected_hash, std::string_view prompt) {
  if (expected_hash.empty()) return true;
  auto& c = con();
  StateGuard guard(c);
  const ScreenRegion under = c.save(15, 30, 20, 72);
  password_window(prompt);
  bool ok = verify_password(GET_HHHHH(19, 50), expected_hash);
  if (!ok) {
    // The prompt gives way to the warning inside the frame (one frame drawn).
    c.disp_begin();
    c.clear(17, kLeft + 1, 17, kRight - 1);
    c.say(17, 39, "       ZŁE  HASŁO !"_cp, first_pair(kPromptColor));
    c.disp_end();
    ok = verify_password(GET_HHHHH(19, 50), expected_hash);
  }
  c.restore(under);
  return ok;
}

Result<std::string> dialog_password_hash(std::string_view password) {
  return hash_password(PADR(UPPER(password), 10));
}

bool RAMKA(int top, int left, int bottom, int right, int r1, int r2, int r3, int r4) {
  auto& c = con();
  const Attr attr = first_pair("W+");
  c.disp_begin();
  c.fill(top + 2, left + 1, bottom - 1, right - 1, ' ', attr);
  c.fill(top + 1, left + 1, top + 1, right - 1, 223, attr);
  c.fill(top, left, bottom, left, 0xB3, attr);
  c.fill(top, right, bottom, right, 0xB3, attr);
  c.fill(bottom, left + 1, bottom, right - 1, 0xC4, attr);
  c.put(bottom, left, "\xC0", attr);
  c.put(bottom, right, "\xD9", attr);
  for (int r : {r1, r2, r3, r4})
    if (r > 0) c.fill(r, left + 1, r, right - 1, 0xC4, attr);
  c.disp_end();
  return true;
}

bool MONITOR(bool inverse) {
  auto& c = con();
  if (inverse)
    c.set_color(ISCOLOR() ? "N/W" : "U+");
  else
    c.set_color(ISCOLOR() ? "W,W+" : "U,U+");
  return true;
}

void TONE(double frequency, double duration) {
  if (FILE_X("TONE.---")) return;
  con().tone(frequency, duration);
}

}  // namespace velt
