#pragma once
// A register's table whose index (or the table itself) turns out damaged
// while a browser or an editor moves over it: the first such failure is
// named on screen with its cause and an index is marked for the rebuild;
// the operation then stops instead of working on what it read.
#include <string>

#include "platform/sys/result.h"

namespace velt::registers {

// True when `s` is fine. A failure that is not another workstation's lock
// is named once (`zgloszone` set), an index marked for rebuild; a lock
// failure is left to the caller's own message.
bool sprawny(const Status& s, bool& zgloszone);

// The failure handler of a register browser's cursor (ui::TableCursor): a
// failure that is not another workstation's lock is named (sprawny) and
// ends the browser; a lock lets it go on.
bool breaks_browser(const Status& s);

// A move that only sets where a register's browser stands (after a search,
// a deletion, a change of order). Its failure is not lost: the browser's
// next move over the same table meets it again and names it (sprawny), and
// a damaged index ends the browser there.
inline void pozycja_przegladu(const Status& ruch) {
  static_cast<void>(ruch);
}

// An append's outcome as a Status: a record not appended (the table busy)
// is a failure of `file` too.
Status dopisany(const Result<bool>& r, const std::string& file);

}  // namespace velt::registers
