// The guards on calling up a posted document for correction: an e-invoice
// already generated, a fiscal receipt, a blocked warehouse document, and
// the operator's rights with the correction password.
#include <string>

#include "core/document.h"
#include "core/keys.h"
#include "core/operator.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "settings/parameter_file.h"
#include "ui/dialogs.h"

namespace velt::documents {

using rights::PRAWA;

bool HASLO_POPRAWY(std::string_view co) {
  const std::string typed = HASLO_CZYTAJ();
  const bool ok = correction_password_matches(typed);
  rights::LOG_INCYDENT(ALLTRIM(M_ODB) + " " + M_RD + M_NRD +
                           (ok ? ": haslo poprawy, " : ": odmowa hasla poprawy, ") +
                           std::string(co),
                       "HASLO_POPRAWY", __LINE__);
  if (!ok) _OKNO_("NIE POZWOLE NA KANTY");
  return ok;
}

bool DATA_DO_POPRAWY(const Date& data, const Date& dzis) {
  // From yesterday (Friday's documents on a Monday: two days back) to two
  // days ahead.
  const int wstecz = dzis.dow() == 2 ? 2 : 1;
  return data >= dzis - wstecz && data <= dzis + 2;
}

bool STRAZ_POPRAWY(const StanDowodu& d) {
  const trade::TypDowodu& t = TYP();
  bool haslo_dane = false;
  // An e-invoice already generated: only the administrator, after the
  // emergency approval.
  if (d.ksef_tn == "T") {
    _OKNO_("DOWOD wyslany do KSeF", 5);
    if (rights::M_NR != "0" || !ZGODA_AWARYJNA("poprawa dowodu wyslanego do KSeF " + M_RD + M_NRD))
      return false;
  }
  // A fiscal receipt: those marked by the till (bytes 03 to 06) only by the
  // administrator; always after the question and the correction password.
  const bool fiskalny = t.sprzedaz() && JEST_DF_300 &&
                        (t.paragon() || (!ALLTRIM(M_RD).empty() &&
                                         J_DF.find(ALLTRIM(M_RD)) != std::string::npos));
  if (fiskalny) {
    const char znak = d.operator_.empty() ? ' ' : d.operator_[0];
    if (znak >= '\x03' && znak <= '\x06' && rights::M_NR != "0") {
      _OKNO_("nie pozwole, bo narobisz jaj");
      return false;
    }
    if (!OKNO("Poprawiasz dowod fiskalny (!!!) ?", "N")) {
      _OKNO_("Masz racje");
      return false;
    }
    if (!HASLO_POPRAWY("poprawa dowodu fiskalnego")) return false;
    haslo_dane = true;
  }
  // A blocked warehouse document.
  const std::string blokada = t.r_p + t.s_z + t.uzgodnic;
  if (blokada == "RDN" || blokada == "RXN") {
    if (!OKNO("Poprawiasz zablokowany dowod magazynowy ?", "N")) return false;
    if (!t.proforma()) {
      const std::string co = "poprawia zablokowany dowod magazynowy " + M_RD + M_NRD;
      const bool ok = PRAWA(1) ? (haslo_dane || HASLO_POPRAWY(co)) : ZGODA_AWARYJNA(co);
      if (!ok) return false;
      if (PRAWA(1)) haslo_dane = true;
      rights::LOG_INCYDENT(" poprawia zablokowany dowod magazynowy " + M_RD + M_NRD, "SPR_NRD",
                           __LINE__);
    }
  }
  if (M_DATA != Date::today()) _OKNO_("TO NIE JEST DOWOD Z DZISIEJSZA DATA");
  // The rights: 13 and 7 (with "POPRAWA.TXT" and without right 1 only
  // documents of the last days), else 14 and 7; both after the password.
  bool wolno = false;
  if (PRAWA(13) && PRAWA(7)) {
    wolno = !(FILE_X("POPRAWA.TXT") && !PRAWA(1)) || DATA_DO_POPRAWY(M_DATA, Date::today());
  }
  if (!wolno && PRAWA(14) && PRAWA(7)) wolno = true;
  if (!wolno) {
    _OKNO_("NIE MASZ PRAWA !! !");
    return false;
  }
  if (!haslo_dane && !HASLO_POPRAWY("poprawa dowodu " + M_RD + M_NRD)) return false;
  // A cash or non-cash document needs nothing more in its header.
  if ((M_SPZ == "G" || M_SPZ == "B") && !ekran().keys_waiting()) ekran().push_key(PGDN);
  return true;
}

}  // namespace velt::documents
