#include "store/workspace.h"

namespace velt::store {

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
  (void)ws().close(ws().selected());
}

void ZAMKNIJ_OBSZARY() {
  for (int slot = 2; slot <= xbase::Workspace::kSlots; ++slot) {
    if (slot != kSlotSingleInstance) (void)ws().close(slot);
  }
}

void ZAMKNIJ_WSZYSTKO() {
  (void)ws().close_all();
  ws().select(1);
}

int SlotRef::slot() const {
  if (alias_.empty()) return slot_;
  return ws().slot_of(alias_);
}

}  // namespace velt::store
