#pragma once
// Shared by the operator list and its editors.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/xbase/workarea.h"
#include "rights/approval.h"

namespace velt::rights::detail {

// The field's text, "" when the table has no such field.
std::string field_of(const xbase::WorkArea& a, std::string_view name);

// Under REC_LOCK(seconds) on the current record of "prawa" (selected):
// applies `change` and writes the record. False when the lock was not had
// (the change is dropped, as for every write to "prawa") or when a value or
// the write failed (shown), so callers need not show it again.
bool write_record(int seconds, const std::function<Status(xbase::WorkArea&)>& change);

// Whether the logged-in operator may edit the current record: he is an
// administrator of operators, and the record's own rights do not make it one
// or he is operator "0".
bool may_edit(const xbase::WorkArea& a);

// Reads a new password twice with the masked entry at (row, col) and stores
// its hash (the old field HASLO is blanked). `blank_ok`: an empty password
// is allowed (no password). Shows the result messages.
bool new_password(int row, int col, bool blank_ok);

// The editors of the current record.
void EDNAZWISKA(int row);
void EDPRAW(bool editable);
void EDPRAW1(bool editable);
void USTAW_PRAWA2();
void USTAL_DRUKARKE();
void ZMIANAHASLA(int row);
void ZMIANAHASLAP();
void WYDAJ_KOD_OPERATORA();
void HASLA_ZATWIERDZEN(Haslo kind);

}  // namespace velt::rights::detail
