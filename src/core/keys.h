#pragma once
// Program-wide names of the console's key codes, used by every browser and
// form.

#include "platform/console/keys.h"

namespace velt {

inline constexpr int ESC = 27;
inline constexpr int ENTER = 13;
inline constexpr int F1 = 28;
inline constexpr int F2 = -1;
inline constexpr int F3 = -2;
inline constexpr int F4 = -3;
inline constexpr int F5 = -4;
inline constexpr int F6 = -5;
inline constexpr int F7 = -6;
inline constexpr int F8 = -7;
inline constexpr int F9 = -8;
inline constexpr int F10 = -9;
inline constexpr int ALT_F9 = -38;
inline constexpr int KK_L = 19;  // left
inline constexpr int KK_P = 4;   // right
inline constexpr int KK_G = 5;   // up
inline constexpr int KK_D = 24;  // down
inline constexpr int HOME = 1;
inline constexpr int _END = 6;
inline constexpr int PGUP = 18;
inline constexpr int PGDN = 3;
inline constexpr int CTRL_KK_L = 26;
inline constexpr int CTRL_KK_P = 2;
inline constexpr int CTRL_HOME = 29;
inline constexpr int CTRL_END = 23;
inline constexpr int CTRL_PGUP = 31;
inline constexpr int CTRL_PGDN = 30;
inline constexpr int INS = 22;
inline constexpr int DEL = 7;

// The names are the console's own codes.
static_assert(ESC == console::kKeyEsc && ENTER == console::kKeyEnter && F1 == console::kKeyF1);
static_assert(F2 == console::key_f(2) && F10 == console::key_f(10) &&
              ALT_F9 == console::key_alt_f(9));
static_assert(KK_L == console::kKeyLeft && KK_P == console::kKeyRight && KK_G == console::kKeyUp &&
              KK_D == console::kKeyDown);
static_assert(HOME == console::kKeyHome && _END == console::kKeyEnd && PGUP == console::kKeyPgUp &&
              PGDN == console::kKeyPgDn);
static_assert(CTRL_KK_L == console::kKeyCtrlLeft && CTRL_KK_P == console::kKeyCtrlRight &&
              CTRL_HOME == console::kKeyCtrlHome && CTRL_END == console::kKeyCtrlEnd &&
              CTRL_PGUP == console::kKeyCtrlPgUp && CTRL_PGDN == console::kKeyCtrlPgDn);
static_assert(INS == console::kKeyIns && DEL == console::kKeyDel);

}  // namespace velt
