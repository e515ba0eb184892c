#include "ui/dialogs.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/recording_backend.h"
#include "platform/sys/names.h"
#include "ui_fixture.h"

namespace velt {
namespace {

using namespace velt::console;
namespace fs = std::filesystem;

class DialogsTest : public ui::testing::UiTest {
 protected:
  DialogsTest() {
    // Something under the dialogs, to see it come back.
    for (int r = 14; r <= 21; ++r) c.say(r, 28, std::string(50, static_cast<char>('a' + r - 14)));
    c.set_color("W/N");
  }
  std::string row_under(int r) const { return std::string(50, static_cast<char>('a' + r - 14)); }
  void expect_restored() {
    for (int r = 14; r <= 21; ++r) EXPECT_EQ(at(r, 28, 50), row_under(r)) << "row " << r;
  }
};

TEST_F(DialogsTest, OknoMessageWindowModes) {
  struct Case {
    std::variant<std::monostate, double, std::string> mode;
    const char* frame;
    const char* text;
    double waited;  // a key comes 5 seconds after the start
    bool restored;
  };
  const Case cases[] = {
      {std::monostate{}, "0/7", "W+/N", 1, true},
      {1.0, "0/7", "W+/N", 1, true},
      {3.0, "W+/R", "R+/N", 3, true},
      {0.0, "W+/R", "RG+/N", 5, true},
      {std::string("x"), "0/7", "W+/N", 0, false},
  };
  // A hot key typed first shows what the window looks like while it waits.
  constexpr int kLook = 1000;
  std::string row17;
  Attr frame{}, text{};
  c.set_hotkey(kLook, [&] {
    row17 = at(17, 30, 43);
    frame = attr(15, 30);
    text = attr(17, 49);
  });
  for (const auto& k : cases) {
    hb.type(kLook);
    hb.pause(5);
    hb.type('q');
    const double start = now();
    c.set_pos(2, 3);
    if (auto* n = std::get_if<double>(&k.mode))
      _OKNO_("Zapisane", *n);
    else if (auto* t = std::get_if<std::string>(&k.mode))
      _OKNO_("Zapisane", *t);
    else
      _OKNO_("Zapisane");
    EXPECT_NEAR(now() - start, k.waited, 1e-9);
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(c.col(), 3);
    if (k.restored) {
      expect_restored();
    } else {
      row17 = at(17, 30, 43);
      frame = attr(15, 30);
      text = attr(17, 49);
      EXPECT_EQ(at(15, 30, 3), "╔══"_cp);
      EXPECT_EQ(at(19, 70, 3), "══╝"_cp);
    }
    EXPECT_EQ(row17, "║"_cp + std::string(16, ' ') + "Zapisane" + std::string(17, ' ') + "║"_cp);
    EXPECT_EQ(frame, pair(k.frame));
    EXPECT_EQ(text, pair(k.text));
    while (!hb.script_done() || c.keys_waiting()) c.inkey(kWaitForever);
  }
}

// A message longer than the window keeps its start on row 17 and runs on
// below it, broken at blanks, then above it; nothing is written outside the
// window, and what does not fit in three lines is cut at its end.
TEST_F(DialogsTest, OknoCentresEachLineAndBreaksLongTextsAtBlanks) {
  const std::string cause = "Problem z otwarciem 24/06/dowod.dbf: brak pliku";
  const std::string word45(45, 'x');
  const std::string words = "jeden dwa trzy cztery piec szesc siedem osiem dziewiec dziesiec "
                            "jedenascie dwanascie trzynascie czternascie pietnascie szesnascie";
  struct Case {
    std::string text;
    std::vector<std::pair<int, std::string>> rows;  // row, text centred on it
  };
  const Case cases[] = {
      {"abc", {{16, ""}, {17, "abc"}, {18, ""}}},
      {std::string(41, 'y'), {{17, std::string(41, 'y')}, {18, ""}}},
      {cause, {{16, ""}, {17, "Problem z otwarciem 24/06/dowod.dbf:"}, {18, "brak pliku"}}},
      {word45, {{17, std::string(41, 'x')}, {18, "xxxx"}}},  // no blank: cut at 41
      {words,
       {{16, "jeden dwa trzy cztery piec szesc siedem"},
        {17, "osiem dziewiec dziesiec jedenascie"},
        {18, "dwanascie trzynascie czternascie pietnasc"}}},  // the rest cut off
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    _OKNO_(k.text, "stays");
    for (const auto& [row, line] : k.rows) {
      const int col = 31 + (41 - static_cast<int>(line.size())) / 2;
      EXPECT_EQ(at(row, 31, 41), std::string(col - 31, ' ') + line +
                                     std::string(72 - col - line.size(), ' '))
          << "row " << row;
    }
    for (int row = 15; row <= 19; ++row) {
      EXPECT_EQ(at(row, 28, 2), row_under(row).substr(0, 2)) << "row " << row;
      EXPECT_EQ(at(row, 73, 5), row_under(row).substr(0, 5)) << "row " << row;
    }
  }
}

// The recording console of the other modules' tests reads a broken message
// back whole, and a long question without its answer box.
TEST(DialogsRecording, LongMessagesAndQuestionsAreReadBackWhole) {
  auto rec = std::make_unique<velt::testing::RecordingBackend>();
  velt::testing::RecordingBackend* r = rec.get();
  console::install_backend(std::move(rec));
  const std::string cause = "Nie skasowalem karty: /tmp/velt-abcdefghijklmnopqrstuvwxyz0123456789/"
                            "24/06/zo.dbf: Input/output error";
  _OKNO_(cause, 2);
  const std::string question = "Dokument ma juz numer KSeF - czy mimo to wygenerowac plik ponownie ?";
  r->inner().type('N');
  EXPECT_FALSE(OKNO(question, "T"));
  EXPECT_EQ(r->messages(), std::vector<std::string>({cause, question}));
}

TEST_F(DialogsTest, OknoQuestion) {
  struct Case {
    const char* question;
    const char* def;
    std::vector<int> keys;
    bool result;
  };
  const Case cases[] = {
      {"Drukowac ?", "T", {kKeyEnter}, true},
      {"Drukowac ?", "N", {kKeyEnter}, false},
      {"Drukowac ?", "N", {'x', kKeyEsc, 't'}, true},         // Esc and other keys ignored
      {"Drukowac ?", " ", {kKeyEnter, kKeyEsc, 'n'}, false},  // blank: T or N needed
      {"Drukowac ?", "t", {kKeyEnter}, true},
  };
  for (const auto& k : cases) {
    for (int key : k.keys) hb.type(key);
    EXPECT_EQ(OKNO(k.question, k.def), k.result) << k.def;
    EXPECT_TRUE(hb.script_done());
    expect_restored();
  }
  EXPECT_TRUE(OKNO("Drukowac ?", "N", "T")) << "flag T answers at once";
}

TEST_F(DialogsTest, OknoQuestionLayout) {
  when_idle(
      [&] {
        EXPECT_EQ(at(17, 30, 43), "║            CZY DODAC KARTE ?            ║"_cp);
        EXPECT_EQ(attr(17, 44), pair("RG+/N"));
        EXPECT_EQ(attr(15, 30), pair("0/7"));
        EXPECT_EQ(at(18, 37, 29), "┌───────────────────────────┐"_cp);
        EXPECT_EQ(at(19, 37, 29), "│      [T/N]  ? N           │"_cp);
        EXPECT_EQ(at(20, 37, 29), "└───────────────────────────┘"_cp);
        EXPECT_EQ(attr(19, 53), pair("W+/R"));
        EXPECT_EQ(hb.cursor().row, 19);
        EXPECT_EQ(hb.cursor().col, 53);
        EXPECT_TRUE(hb.cursor_visible());
      },
      {'n'});
  c.set_cursor(CursorShape::kNone);
  EXPECT_FALSE(OKNO("CZY DODAC KARTE ?", "N"));
  EXPECT_FALSE(hb.cursor_visible());

  when_idle([&] { EXPECT_EQ(attr(17, 47), pair("W+/N")); }, {'n'});
  OKNO("Drukowac ?", "N");
  set_iscolor(false);
  when_idle([&] { EXPECT_EQ(attr(19, 53), pair("N/W")); }, {'n'});
  OKNO("Drukowac ?", "N");
  set_iscolor(true);
}

TEST_F(DialogsTest, MaskedEntry) {
  hb.type({'a', 'b', 'c', kKeyBackspace});
  when_idle(
      [&] {
        EXPECT_EQ(at(19, 50, 10), "**_       ");
        EXPECT_EQ(attr(19, 50), pair("W+/B+"));
        EXPECT_EQ(attr(19, 59), pair("B+/B+"));
      },
      {'d', kKeyEnter});
  EXPECT_EQ(GET_HHHHH(), "ABD       ");

  hb.type_text("0123456789X");  // the tenth character ends it
  EXPECT_EQ(GET_HHHHH(3, 4), "0123456789");
  EXPECT_EQ(c.inkey(), 'X');
  EXPECT_EQ(at(3, 4, 10), "**********");
}

TEST_F(DialogsTest, PasswordDialog) {
  // "HASŁO1" starts with "HAS": it is checked like any other password.
  static const std::string hash = *dialog_password_hash("hasło1"_cp);
  const std::string typed = "HASŁO1"_cp;
  struct Case {
    std::vector<std::string> attempts;
    bool result;
  };
  const Case cases[] = {
      {{"hasło1"_cp}, true},
      {{"has", "HASŁO1"_cp}, true},
      {{"HAS", "HASLO1"}, false},
      {{"", "hasło"_cp}, false},
  };
  for (const auto& k : cases) {
    for (const auto& a : k.attempts) {
      hb.type_text(a);
      hb.type(kKeyEnter);
    }
    EXPECT_EQ(HASLO(hash), k.result) << k.attempts.front();
    EXPECT_TRUE(hb.script_done());
    expect_restored();
  }

  // The warning replaces the whole prompt, however long.
  hb.type_text("zle");
  hb.type(kKeyEnter);
  when_idle(
      [&] {
        EXPECT_EQ(at(17, 31, 41),
                  std::string(8, ' ') + "       ZŁE  HASŁO !"_cp + std::string(14, ' '));
        EXPECT_EQ(attr(17, 39), pair("W+/N"));
        EXPECT_EQ(at(19, 38, 12), "    HASŁO : "_cp);
        EXPECT_EQ(at(18, 37, 1), "┌"_cp);
      },
      {kKeyEsc});
  EXPECT_FALSE(HASLO(hash, "Zły płatnik - prawo do sprzedazy"_cp));
}

TEST_F(DialogsTest, PasswordReadingAndEmptyHash) {
  const auto before = c.screen();
  const int presents = hb.presents();
  EXPECT_TRUE(HASLO(""));
  EXPECT_EQ(hb.presents(), presents) << "nothing drawn";
  EXPECT_TRUE(c.screen() == before);

  hb.type_text("Has");
  when_idle(
      [&] {
        EXPECT_EQ(at(17, 37, 21), "      PODAJ  HASŁO  !"_cp);
        EXPECT_EQ(attr(17, 37), pair("W+/N"));
        EXPECT_EQ(at(19, 38, 22), "    HASŁO : ***_      "_cp);
      },
      {kKeyEnter});
  EXPECT_EQ(HASLO_CZYTAJ(), "HAS       ");
  expect_restored();
}

TEST_F(DialogsTest, RamkaDrawsTheMenuBox) {
  c.clear_screen();
  EXPECT_TRUE(RAMKA(3, 12, 8, 21, 6));
  const Attr w = pair("W+/N");
  EXPECT_EQ(at(3, 11, 12), " │        │ "_cp);
  EXPECT_EQ(at(4, 12, 10), "│▀▀▀▀▀▀▀▀│"_cp);
  EXPECT_EQ(static_cast<int>(c.cell(4, 13).ch), 223);
  EXPECT_EQ(at(5, 12, 10), "│        │"_cp);
  EXPECT_EQ(at(6, 12, 10), "│────────│"_cp);
  EXPECT_EQ(at(7, 12, 10), "│        │"_cp);
  EXPECT_EQ(at(8, 12, 10), "└────────┘"_cp);
  for (auto [r, col] : std::vector<std::pair<int, int>>{{3, 12}, {4, 15}, {6, 13}, {8, 21}})
    EXPECT_EQ(attr(r, col), w);
}

TEST_F(DialogsTest, MonitorSetsMenuColours) {
  MONITOR();
  EXPECT_EQ(c.color(), "W/N,W+/N");
  MONITOR(true);
  EXPECT_EQ(c.color(), "N/W,W+/N");
  set_iscolor(false);
  MONITOR();
  EXPECT_EQ(c.color(), "U/N,U+/N");
  set_iscolor(true);
}

TEST_F(DialogsTest, ToneIsSilencedByTheMarkerFile) {
  const fs::path dir = fs::temp_directory_path() / ("velt_ui_tone_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  sys::set_data_dir(dir);
  TONE(440, 2);
  std::ofstream(dir / "tone.---").put('x');
  TONE(880, 2);
  EXPECT_EQ(hb.tones(), (std::vector<ToneCall>{{440, 2}}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velt
