// Pieces the money module's printouts share.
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

}  // namespace velt::money::detail
