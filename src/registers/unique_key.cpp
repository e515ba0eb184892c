#include "registers/unique_key.h"

#include "store/locking.h"
#include "store/workspace.h"

namespace velt::registers {

KeySave save_with_unique_key(int seconds, const std::function<bool()>& key_taken,
                             const std::function<bool()>& save) {
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr) return KeySave::kFailed;
  const int slot = store::SELECT();
  if (!store::FIL_LOCK(seconds)) return KeySave::kNotLocked;
  const bool taken = key_taken();
  store::SELECT(slot);
  if (taken) {
    (void)a->unlock();  // Nothing was written under the lock: releasing it loses nothing.
    return KeySave::kKeyTaken;
  }
  const bool saved = save();
  // The save's own unlock usually released the table already; a second
  // release then does nothing, and a failed flush here is a failed save.
  const bool released = a->unlock().ok();
  return saved && released ? KeySave::kSaved : KeySave::kFailed;
}

}  // namespace velt::registers
