#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/keys.h"

namespace velt::console {
namespace {

using Keys = std::vector<int>;

struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      // xterm
      {"xterm F1", "\x1bOP", {kKeyF1}},
      {"xterm F2", "\x1bOQ", {kKeyF2}},
      {"xterm F4", "\x1bOS", {kKeyF4}},
      {"xterm F5", "\x1b[15~", {kKeyF5}},
      {"xterm F6", "\x1b[17~", {kKeyF6}},
      {"xterm F9", "\x1b[20~", {kKeyF9}},
      {"xterm F10", "\x1b[21~", {kKeyF10}},
      {"xterm F11", "\x1b[23~", {kKeyF11}},
      {"xterm F12", "\x1b[24~", {kKeyF12}},
      {"xterm Shift-F1", "\x1b[1;2P", {-10}},
      {"xterm Shift-F5", "\x1b[15;2~", {-14}},
      {"xterm Shift-F10", "\x1b[21;2~", {-19}},
      {"xterm Shift-F12", "\x1b[24;2~", {-43}},
      {"xterm Ctrl-F1", "\x1b[1;5P", {-20}},
      {"xterm Ctrl-F10", "\x1b[21;5~", {-29}},
      {"xterm Alt-F1", "\x1b[1;3P", {-30}},
      {"xterm Alt-F9", "\x1b[20;3~", {-38}},
      {"xterm Ctrl-Shift-F2 counts as Ctrl", "\x1b[1;6Q", {-21}},
      {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"xterm arrows, application mode", "\x1bOA\x1bOD", {kKeyUp, kKeyLeft}},
      {"xterm Ctrl-arrows", "\x1b[1;5D\x1b[1;5C", {kKeyCtrlLeft, kKeyCtrlRight}},
      {"xterm Shift-Up is Up", "\x1b[1;2A", {kKeyUp}},
      {"xterm Alt-Up", "\x1b[1;3A", {kKeyAltUp}},
      {"xterm Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
      {"xterm Ctrl-Home Ctrl-End", "\x1b[1;5H\x1b[1;5F", {kKeyCtrlHome, kKeyCtrlEnd}},
      {"xterm PgUp PgDn", "\x1b[5~\x1b[6~", {kKeyPgUp, kKeyPgDn}},
      {"xterm Ctrl-PgUp Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {kKeyCtrlPgUp, kKeyCtrlPgDn}},
      {"xterm Ins Del", "\x1b[2~\x1b[3~", {kKeyIns, kKeyDel}},
      {"xterm Shift-Tab", "\x1b[Z", {kKeyShiftTab}},
      {"xterm Alt-K (metaSendsEscape)", "\x1bk", {kKeyAltK}},
      {"Alt with capitals and digits",
       "\x1bK\x1bQ\x1bu\x1b"
       "1",
       {293, 272, 278, 376}},
      {"Alt-Backspace", "\x1b\x7f", {kKeyAltBackspace}},
      {"modifyOtherKeys Alt-k", "\x1b[27;3;107~", {kKeyAltK}},
      {"Ctrl-Tab (modifyOtherKeys, CSI u)", "\x1b[27;5;9~\x1b[9;5u", {kKeyCtrlTab, kKeyCtrlTab}},
      // tmux / screen
      {"tmux Home End", "\x1b[1~\x1b[4~", {kKeyHome, kKeyEnd}},
      {"tmux Ctrl-Left", "\x1b[1;5D", {kKeyCtrlLeft}},
      {"tmux Ctrl-PgDn", "\x1b[6;5~", {kKeyCtrlPgDn}},
      {"tmux Ctrl-F5", "\x1b[15;5~", {-24}},
      // Linux console
      {"linux F1-F5",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5}},
      {"linux Shift-F3, Shift-F10", "\x1b[25~\x1b[34~", {-12, -19}},
      // rxvt
      {"rxvt F1", "\x1b[11~", {kKeyF1}},
      {"rxvt Ctrl-PgUp", "\x1b[5^", {kKeyCtrlPgUp}},
      {"rxvt Ctrl-F1", "\x1b[11^", {-20}},
      {"rxvt Ctrl-Left", "\x1bOd", {kKeyCtrlLeft}},
      {"rxvt Home End", "\x1b[7~\x1b[8~", {kKeyHome, kKeyEnd}},
      {"rxvt Shift-Ins", "\x1b[2$", {kKeyIns}},
      // single bytes
      {"Enter Tab", "\r\t", {kKeyEnter, kKeyTab}},
      {"Backspace as DEL and BS", "\x7f\x08", {kKeyBackspace, kKeyBackspace}},
      {"Ctrl letters", "\x01\x12\x03", {kKeyHome, kKeyPgUp, kKeyPgDn}},
      {"text", "Ab 1", {'A', 'b', ' ', '1'}},
      {"Polish letters to CP852", "ąŁżÓ", {0xA5, 0x9D, 0xBE, 0xE0}},
      // dropped whole, the next key intact
      {"unknown tilde key", "\x1b[99~x", {'x'}},
      {"keypad 5", "\x1b[E\x1b[1;5E", {}},
      {"device attributes reply", "\x1b[?1;2cy", {'y'}},
      {"mouse report", "\x1b[<0;10;5M\x1b[A", {kKeyUp}},
      {"intermediate byte", "\x1b[1 q\r", {kKeyEnter}},
      {"no CP852 letter", "a€b", {'a', 'b'}},
      {"broken UTF-8", "\xC4z", {'z'}},
      {"NUL", std::string("\0q", 2), {'q'}},
      {"Esc Esc then a key", "\x1b\x1b[B", {kKeyEsc, kKeyDown}},
  };
  return kCases;
}

TEST(KeyDecoder, Sequences) {
  for (const auto& c : cases()) {
    KeyDecoder d;
    EXPECT_EQ(d.feed(c.bytes), c.keys) << c.what;
    EXPECT_FALSE(d.pending()) << c.what;
  }
}

TEST(KeyDecoder, SplitReadsGiveTheSameKeys) {
  std::string all;
  Keys want;
  for (const auto& c : cases()) {
    all += c.bytes;
    want.insert(want.end(), c.keys.begin(), c.keys.end());
  }
  for (std::size_t chunk : {1, 2, 3, 7}) {
    KeyDecoder d;
    Keys got;
    for (std::size_t i = 0; i < all.size(); i += chunk) {
      auto k = d.feed(std::string_view(all).substr(i, chunk));
      got.insert(got.end(), k.begin(), k.end());
    }
    EXPECT_EQ(got, want) << "chunk " << chunk;
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder d;
  EXPECT_EQ(d.feed("\x1b"), Keys{});
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.timeout(), Keys{kKeyEsc});
  EXPECT_FALSE(d.pending());
  // An unfinished sequence is dropped, not read as Esc and letters.
  EXPECT_EQ(d.feed("\x1b[1;"), Keys{});
  EXPECT_EQ(d.timeout(), Keys{});
  EXPECT_EQ(d.feed("\x1bO"), Keys{});
  EXPECT_EQ(d.timeout(), Keys{key_alt('O')});
  EXPECT_EQ(d.feed("\xC5"), Keys{});  // half a letter
  EXPECT_EQ(d.timeout(), Keys{});
  EXPECT_EQ(d.feed("a"), Keys{'a'});
}

}  // namespace
}  // namespace velt::console
