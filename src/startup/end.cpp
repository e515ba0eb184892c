// The end of work: the copy of the month made by the last workstation out,
// and the end sequence every orderly way out of the program goes through.
#include <cstdlib>
#include <string>

#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "service/copies.h"
#include "startup/startup.h"
#include "startup/startup_internal.h"
#include "store/locking.h"
#include "store/station.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt {
namespace {

using console::con;

// Set once the end sequence has begun: a signal arriving meanwhile does
// not start it again.
bool ending = false;
// A workstation slot is held. Before that, the end neither releases a slot
// nor writes the parameter copy (the parameters may not be read yet).
bool holding_slot = false;

// Releases the slot (when one is held) and closes every table.
void release_and_log() {
  if (holding_slot) (void)store::OUT_NET();  // shown there when it fails
  holding_slot = false;
  store::ZAMKNIJ_WSZYSTKO();
  store::SELECT(store::kSlotFirma);
}

// The copy of the month, made only by the workstation that can open the
// company table exclusively (nobody else works). False: no copy made.
void last_one_out_copy() {
  if (!ALLTRIM(J_FF2).empty()) return;
  if (!(J_KOPIOWAC == "T" && (rights::PRAWA(1) || rights::PRAWA(12) || FILE_X("VV.XXX")))) return;
  (void)store::OUT_NET();  // a failure is said there; the workstation leaves either way
  holding_slot = false;
  store::SELECT(store::kSlotFirma);
  store::USE_CLOSE();
  if (!store::NET_USE("firma", "firma", true, 1)) return;  // others still work
  if (FILE_X("ARC.---")) return;
  if (service::ARC_DBF("1")) {
    _OKNO_("Zrobiono kopie", 2);
  } else {
    con().clear_screen();
    _OKNO_("Nie zrobiono kopii !!!", 4);
  }
}

}  // namespace

void KONIEC_PRACY() {
  last_one_out_copy();
  KONIEC_PROGRAMU();
}

void KONIEC_PROGRAMU() {
  ending = true;
  release_and_log();
  _OKNO_("KONIEC PRACY PROGRAMU");
  con().clear_screen();
  (void)rights::CZAS_PRACY("K");  // a log line not written is said there
  if (ZAKONCZ_PROCES) ZAKONCZ_PROCES(KOD_WYJSCIA);
  std::exit(KOD_WYJSCIA);
}

void KONIEC_NA_SYGNAL(int /*signal*/) {
  if (ending) return;
  ending = true;
  release_and_log();
  (void)rights::CZAS_PRACY("K");  // a log line not written is said there
}

void start_afresh() {
  ending = false;
  holding_slot = false;
}

void slot_taken(bool held) {
  holding_slot = held;
}

}  // namespace velt
