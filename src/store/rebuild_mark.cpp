/*
 * Classifies a failed operation as an index fault, records a damaged index as one appended line in
 * the mark file, and tests for or removes that mark.
 */
#include "store/rebuild_mark.h"

#include <string>

#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/locking.h"
#include "ui/dialogs.h"

namespace velt::store {

bool BLAD_INDEKSU(const Error& e) {
  // A lock held by another workstation is never counted as index damage, even on an .ntx file.
  if (xbase::is_in_use(e)) return false;
  return LOWER(e.file).ends_with(".ntx");
}

bool INDEKS_USZKODZONY(std::string_view file, std::string_view cause) {
  PLIK_USZKODZONY(file, cause);
  const std::string line = NAZWA_W_DANYCH(file) + ": " + std::string(cause);
  if (DOKLEJ_TXT(kPlikPrzebudowy, line)) return true;
  _OKNO_("Nie zapisalem " + std::string(kPlikPrzebudowy), 3);
  return false;
}

bool INDEKSY_DO_PRZEBUDOWY() {
  return sys::file_exists(sys::resolve(kPlikPrzebudowy));
}

void INDEKSY_PRZEBUDOWANE() {
  (void)sys::remove_file(sys::resolve(kPlikPrzebudowy));  // a stale mark: one more rebuild
}

}  // namespace velt::store
