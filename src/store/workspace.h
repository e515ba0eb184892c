#pragma once
// The program's table slots and the program-wide variables of table access.
//
// There is one Workspace for the whole program: slots 1-250, each empty or
// holding an open table under its alias, one of them selected. Routines
// select a slot by number or alias and work on the table in it, as every
// Part of the program does.
//
// Fixed slots of the tables opened at start: 1 firma, 2 as, 3 zo, 4 dd,
// 5 dow, 6 dowod, 7 fa_N, 8 fa_nx, 9 slow, 10 pk, 12 p23, 14 dd_qr,
// 15 dow_qr, 32 wal, 101 prawa, 103 zd, 104 zp, 149 the single-instance
// table, 202 partia20, 203 zf, 204 zn. Slots 88-98 are scratch slots.
#include <string>
#include <string_view>

#include "platform/xbase/workarea.h"

namespace velt::store {

// ---- Program-wide variables of the workstation and the start ----

// This workstation's number in the station map (set by IN_NET).
inline int STACJA = 1;
// This start rebuilds every index instead of only opening the tables.
inline bool INDEKSOWAC = false;
// This workstation found nobody else running (the company table opened
// exclusively at start).
inline bool PIERWSZE_WEJSCIE = false;
// Start mode: the program's argument ("" without one; an argument beginning
// "cd" is stored as "CD..."). Set by start-up before IN_NET; a period
// argument ("mm.yy") left here has already been checked by start-up.
inline std::string WWW;

inline constexpr int kSlotFirma = 1;
inline constexpr int kSlotSingleInstance = 149;

// ---- The workspace ----

xbase::Workspace& ws();

// Selects a slot (1-250) or the slot holding an alias; false when there is
// no such slot.
bool SELECT(int slot);
bool SELECT(std::string_view alias);
// The selected slot's number.
int SELECT();
// The table in the selected slot, or nullptr when it is empty.
xbase::WorkArea* AREA();
// The table in a slot / under an alias, or nullptr.
xbase::WorkArea* AREA(int slot);
xbase::WorkArea* AREA(std::string_view alias);

// Closes the table of the selected slot (nothing when empty).
void USE_CLOSE();
// The slot sweep: closes slots 2 to 250 except 149 (the company record and
// the single-instance table stay open). The selected slot is kept.
void ZAMKNIJ_OBSZARY();
// Closes every slot; slot 1 becomes the selected one.
void ZAMKNIJ_WSZYSTKO();

// A slot given by number or by alias, for routines that take either.
class SlotRef {
 public:
  SlotRef(int slot) : slot_(slot) {}
  SlotRef(const char* alias) : alias_(alias) {}
  SlotRef(std::string_view alias) : alias_(alias) {}
  SlotRef(const std::string& alias) : alias_(alias) {}
  // The slot number, 0 when the alias is not open.
  int slot() const;
  xbase::WorkArea* area() const { return AREA(slot()); }

 private:
  int slot_ = 0;
  std::string alias_;
};

}  // namespace velt::store
