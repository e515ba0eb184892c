#pragma once
// Copying records between two open slots, and appending a whole table.
// Fields are matched by name and type; a character field is cut or padded
// to the target's width as xBase does, a number too wide for the target's
// field stops the copy (never stored cut).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/record.h"
#include "store/workspace.h"

namespace velt::store {

// A condition over the source's current record.
using RecordPred = std::function<bool(const xbase::Record&)>;

// Empties `target` (an exclusive open) unless `keep`; seeks `key` in
// `source` (its top when the key is empty) and, while `while_cond` holds,
// appends one target record per source record with every field of the
// same name and type; a target field RECNO_Y gets the source record number.
bool APPEND_X_FROM_Y(SlotRef target, SlotRef source, std::string_view key,
                     const RecordPred& while_cond, bool keep = false);

// Empties `target`; seeks `key` in `source` and, while `while_cond` holds,
// copies the records for which `for_cond` holds (each appended with
// ADD_REC(10) and unlocked). The selected slot and its record are restored.
bool APP_X_FROM_Y(SlotRef target, SlotRef source, std::string_view key,
                  const RecordPred& while_cond, const RecordPred& for_cond);

// Makes `target` an exact copy of `source` in place, keeping the target's
// file: target records are overwritten in natural order (deleted ones
// recalled), missing ones appended and surplus ones deleted; deleted source
// records are skipped. Shows its progress in a box at rows 11-14.
bool ZAMIEN_X_FROM_Y(SlotRef target, SlotRef source);

// Appends every record of the table `file` to the selected slot, copying
// fields of equal name and type. A missing file shows
// "! Brak pliku " + file + ".dbf" twice.
bool APPEND_FROM(std::string_view file);

// ---- field matching shared with restructuring ----

// The fields of `dst` that `src` also has with the same type.
class FieldPlan {
 public:
  FieldPlan(const xbase::Structure& dst, const xbase::Structure& src);
  // Copies the matched fields of src into dst. With `strict` a character
  // value longer than the target field (trailing blanks aside) is an error
  // instead of being cut.
  Status copy(const xbase::Record& src, xbase::Record& dst, bool strict = false) const;
  // Source fields whose name exists in dst with another type.
  const std::vector<std::string>& type_differs() const { return type_differs_; }

 private:
  struct Pair {
    int dst, src;
    bool same_size;
  };
  std::vector<Pair> pairs_;
  std::vector<std::string> type_differs_;
};

}  // namespace velt::store
