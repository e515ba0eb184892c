#include "store/workspace.h"

#include <string>

#include "core/text.h"
#include "store/records.h"

namespace velt::store {

namespace {

// Closes a slot; a close that could not write what was still pending is
// said with the table's name (the slot is closed either way).
void shown_if_closed(int slot) {
  xbase::WorkArea* a = ws().area(slot);
  if (a == nullptr) return;
  const std::string name = UPPER(a->alias());
  if (Status st = ws().close(slot); !st.ok()) show_failure("Blad zapisu " + name, st.error());
}

}  // namespace

xbase::Workspace& ws() {
  static xbase::Workspace workspace;
  return workspace;
}

bool SELECT(int slot) {
  return ws().select(slot);
}
bool SELECT(std::string_view alias) {
  return ws().select(alias);
}
int SELECT() {
  return ws().selected();
}

xbase::WorkArea* AREA() {
  return ws().current();
}
xbase::WorkArea* AREA(int slot) {
  return ws().area(slot);
}
xbase::WorkArea* AREA(std::string_view alias) {
  return ws().area(alias);
}

void USE_CLOSE() {
  shown_if_closed(ws().selected());
}

void ZAMKNIJ_OBSZARY() {
  for (int slot = 2; slot <= xbase::Workspace::kSlots; ++slot) {
    if (slot != kSlotSingleInstance) shown_if_closed(slot);
  }
}

void ZAMKNIJ_WSZYSTKO() {
  for (int slot = 1; slot <= xbase::Workspace::kSlots; ++slot) shown_if_closed(slot);
  ws().select(1);
}

int SlotRef::slot() const {
  if (alias_.empty()) return slot_;
  return ws().slot_of(alias_);
}

}  // namespace velt::store
