#pragma once
// Saving a card whose unique key changes. The new key is looked up again
// under the table's lock, and the save runs while that lock is held, so two
// workstations giving two cards the same new key cannot both succeed: the
// second one waits for the lock and then finds the key taken.
#include <functional>

namespace velt::registers {

enum class KeySave { kSaved, kKeyTaken, kNotLocked, kFailed };

// In the selected slot: locks the table (`seconds` as FIL_LOCK), asks
// `key_taken` (which may move the pointer and select other slots, and must
// leave the card being saved current), then runs `save`. Every lock of the
// table is released before returning. kFailed when `save` says false or the
// release fails.
KeySave save_with_unique_key(int seconds, const std::function<bool()>& key_taken,
                             const std::function<bool()>& save);

}  // namespace velt::registers
