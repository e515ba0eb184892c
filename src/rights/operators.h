#pragma once
// The operators table "prawa" and the operator list: the login screen, the
// change of operator, and the administrator's editing of operators.
//
// Passwords are kept as salted slow hashes in the field HASLO_H (the old
// field HASLO is only read to see that an older installation had a password
// there, which then has to be replaced: see the login). An operator without
// a hash and without an old password logs in with Enter alone; operator "0"
// without one sets his password at his first login.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "store/layouts.h"

namespace velt::rights {

inline constexpr int kSlotPrawa = 101;

// ---- Hooks of the layers above (set at start-up) ----
// Starts the fiscal printer after a login that changed the device setting.
inline std::function<void()> DF_300_START;
// Opens the scale link on port 1-4 at 9600 baud.
inline std::function<void(int port)> DIBAL_START;
// The end-of-work sequence; the default releases the workstation, closes
// the tables, shows "KONIEC PRACY PROGRAMU", notes the end of work and
// ends the program. A test's hook may return; ZMIANAOPERATORA then returns
// false.
inline std::function<void()> KONIEC_PRACY;

// The layout "prawa" is created and upgraded to: the catalogue's layout with
// the password hash field HASLO_H (C 128) when the catalogue lacks it.
store::TableLayout rights_layout(std::span<const store::FieldSpec> existing = {});

// Creates "prawa" with the record of operator "0" (all rights, no
// password). The selected slot is kept.
bool TWORZ_PRAWA();

// The number an operator added after `last` takes: the next character,
// except that after a digit comes "A"; "" when there is none.
std::string NASTEPNY_NR(std::string_view last);

// The login: runs the operator list until somebody is logged in (Esc with
// nobody logged in asks "CZY CHCESZ ZAKONCZYC PRACE ?" and ends the work),
// then applies the operator's settings to the workstation: fiscal printer
// model, printer start, scale link, the station map mark, cash-desk mode.
bool ZMIANAOPERATORA();

// Marks this workstation's position of the station map with the operator
// logged in (the glyph 177 for operator "0"); nothing while nobody is.
// Login does it, and so does a restore, which takes the slot anew.
void OZNACZ_STACJE();

// Opens "prawa" (creating or upgrading it), runs the operator list and sets
// the operator's variables; false when the table cannot be opened.
bool TB_PRAWA();

// Logs the operator out (F10 of the list).
void WYLOGOWAC();

}  // namespace velt::rights
