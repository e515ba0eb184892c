/*
 * Turns a failed Status from a register table into at most one on-screen report per flag. A lock
 * held by another workstation stays silent and is left to the caller. An index failure marks that
 * index for rebuild, and any other failure names the table as damaged. The flag holds the outcome
 * for browsers, and `dopisany` treats a busy append as a failure.
 */
#include "registers/damage.h"

#include "platform/xbase/dbf.h"
#include "store/locking.h"
#include "store/rebuild_mark.h"

namespace velt::registers {

bool sprawny(const Status& s, bool& zgloszone) {
  if (s.ok()) return true;
  const Error& e = s.error();
  if (xbase::is_in_use(e) || zgloszone) return false;
  zgloszone = true;
  if (store::BLAD_INDEKSU(e)) {
    (void)store::INDEKS_USZKODZONY(e.file, e.reason);  // says so itself when the mark fails
  } else {
    store::PLIK_USZKODZONY(e.file.empty() ? "?" : e.file, e.reason);
  }
  return false;
}

bool breaks_browser(const Status& s) {
  bool named = false;
  // The return value is ignored, because `named` alone tells whether a failure other than a lock
  // was met.
  static_cast<void>(sprawny(s, named));  // its outcome is `named`
  return named;
}

Status dopisany(const Result<bool>& r, const std::string& file) {
  if (!r) return r.error();
  if (!*r) return make_error(file, "record not appended: the table is busy");
  return Status::Ok();
}

}  // namespace velt::registers
