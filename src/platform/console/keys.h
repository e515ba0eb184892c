#pragma once
// Key codes of the console. Ordinary characters are their CP852 byte
// (32-255); control keys use the classic codes below, function keys are
// negative, and Alt combinations are the keyboard scan code plus 256.
// Zero never is a key: reads that time out return 0.

namespace velt::console {

inline constexpr int kKeyNone = 0;

inline constexpr int kKeyHome = 1;
inline constexpr int kKeyCtrlRight = 2;
inline constexpr int kKeyPgDn = 3;
inline constexpr int kKeyRight = 4;
inline constexpr int kKeyUp = 5;
inline constexpr int kKeyEnd = 6;
inline constexpr int kKeyDel = 7;
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyCtrlEnter = 10;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyLeft = 19;
inline constexpr int kKeyIns = 22;
inline constexpr int kKeyCtrlEnd = 23;
inline constexpr int kKeyDown = 24;
inline constexpr int kKeyCtrlLeft = 26;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyF1 = 28;
inline constexpr int kKeyCtrlHome = 29;
inline constexpr int kKeyCtrlPgDn = 30;
inline constexpr int kKeyCtrlPgUp = 31;
inline constexpr int kKeyPgUp = 18;

// F2..F10 are -1..-9, F11 -40, F12 -41.
inline constexpr int kKeyF2 = -1;
inline constexpr int kKeyF3 = -2;
inline constexpr int kKeyF4 = -3;
inline constexpr int kKeyF5 = -4;
inline constexpr int kKeyF6 = -5;
inline constexpr int kKeyF7 = -6;
inline constexpr int kKeyF8 = -7;
inline constexpr int kKeyF9 = -8;
inline constexpr int kKeyF10 = -9;
inline constexpr int kKeyF11 = -40;
inline constexpr int kKeyF12 = -41;

// Function key n (1-12), plain and with one modifier. Shift-F1..F10 are
// -10..-19, Ctrl -20..-29, Alt -30..-39; F11/F12 with Shift -42/-43,
// Ctrl -44/-45, Alt -46/-47.
constexpr int key_f(int n) {
  return n == 1 ? kKeyF1 : n <= 10 ? 1 - n : -29 - n;
}
constexpr int key_shift_f(int n) {
  return n <= 10 ? -9 - n : -31 - n;
}
constexpr int key_ctrl_f(int n) {
  return n <= 10 ? -19 - n : -33 - n;
}
constexpr int key_alt_f(int n) {
  return n <= 10 ? -29 - n : -35 - n;
}

// Further keys of the extended keyboard.
inline constexpr int kKeyAltBackspace = 270;
inline constexpr int kKeyShiftTab = 271;
inline constexpr int kKeyAltEnter = 284;
inline constexpr int kKeyCtrlUp = 397;
inline constexpr int kKeyCtrlDown = 401;
inline constexpr int kKeyCtrlIns = 402;
inline constexpr int kKeyCtrlDel = 403;
inline constexpr int kKeyCtrlTab = 404;
inline constexpr int kKeyAltHome = 407;
inline constexpr int kKeyAltUp = 408;
inline constexpr int kKeyAltPgUp = 409;
inline constexpr int kKeyAltLeft = 411;
inline constexpr int kKeyAltRight = 413;
inline constexpr int kKeyAltEnd = 415;
inline constexpr int kKeyAltDown = 416;
inline constexpr int kKeyAltPgDn = 417;
inline constexpr int kKeyAltIns = 418;
inline constexpr int kKeyAltDel = 419;

// Alt with a letter (either case) or a digit: scan code + 256, 0 for
// anything else. Alt-Q 272, Alt-A 286, Alt-K 293, Alt-Z 300, Alt-1 376.
constexpr int key_alt(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr int kFirstScan[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i] != '\0'; ++i)
      if (kRows[r][i] == c) return 256 + kFirstScan[r] + i;
  if (c >= '1' && c <= '9') return 376 + (c - '1');
  if (c == '0') return 385;
  return 0;
}

inline constexpr int kKeyAltK = key_alt('K');
static_assert(kKeyAltK == 293 && key_alt('q') == 272 && key_alt('U') == 278);
static_assert(key_f(2) == -1 && key_f(10) == -9 && key_f(11) == -40 && key_f(12) == -41);
static_assert(key_shift_f(1) == -10 && key_ctrl_f(10) == -29 && key_alt_f(1) == -30);

}  // namespace velt::console
