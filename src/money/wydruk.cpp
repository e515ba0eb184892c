// Pieces the money module's printouts and screens share.
#include "money/wydruk.h"

#include <algorithm>

#include "core/params.h"
#include "core/text.h"
#include "money/jednostka.h"
#include "print/strumien.h"
#include "store/workspace.h"

namespace velt::money::detail {

xbase::Record FIRMA() {
  xbase::WorkArea* f = store::AREA(kFirma);
  if (f != nullptr && f->go_top().ok() && !f->eof()) return f->record();
  return {};
}

std::string POLE(const xbase::Record& r, const char* field) {
  return r.has(field) ? r.str(field) : std::string();
}

std::string POLE(const xbase::WorkArea* a, const char* field) {
  return a != nullptr && !a->eof() && a->has(field) ? a->str(field) : std::string();
}

void LINIE_NIEPUSTE(const xbase::Record& r, std::initializer_list<const char*> fields, int wciecie) {
  for (const char* f : fields) {
    if (!ALLTRIM(POLE(r, f)).empty()) print::QOUT(std::string(wciecie, ' ') + TRIM(POLE(r, f)));
  }
}

void ODSTEP_KONCOWY() {
  for (int i = 0; i < std::max(2, static_cast<int>(J_PAPIER)); ++i) print::QOUT();
}

PrzywrocEkran::PrzywrocEkran(bool ze_stanem) : ekran_(console::con().save_screen()) {
  if (ze_stanem) stan_ = console::con().save_state();
}

PrzywrocEkran::~PrzywrocEkran() {
  console::con().restore(ekran_);
  if (stan_) console::con().restore_state(*stan_);
}

PrzywrocWybor::PrzywrocWybor() : slot_(store::SELECT()) {}

PrzywrocWybor::~PrzywrocWybor() {
  store::SELECT(slot_);
}

// The browser's cursor: a failed move leaves it where it was.
void ObszarPrzegladu::go_top() {
  (void)a_.go_top();  // a failed move leaves the cursor: moves only
}

void ObszarPrzegladu::go_bottom() {
  (void)a_.go_bottom();  // a failed move leaves the cursor: moves only
}

long ObszarPrzegladu::skip(long n) {
  long moved = 0;
  while (moved != n) {
    const int step = n > 0 ? 1 : -1;
    const std::uint32_t bylo = a_.recno();
    if (!a_.skip(step).ok()) break;
    if (a_.eof() || a_.bof()) {
      (void)a_.go_to(bylo);  // stays on the last record it reached
      break;
    }
    moved += step;
  }
  return moved;
}

void ObszarPrzegladu::go_to(long id) {
  (void)a_.go_to(static_cast<std::uint32_t>(id));  // moves only
}

}  // namespace velt::money::detail
