// Helpers shared by the document screens.
#include "documents/wspolne.h"

#include "core/document.h"
#include "core/period.h"
#include "core/text.h"
#include "print/podglad.h"
#include "registers/contractors.h"
#include "registers/doc_types.h"
#include "rights/approval.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::documents {

namespace {

trade::TypDowodu typ_;
bool znany_ = false;
bool wczytany_ = false;
bool zgoda_szefa_ = false;

}  // namespace

const trade::TypDowodu& TYP() {
  if (!wczytany_ || typ_.rd != PADR(M_RD, 3)) {
    const auto t = trade::TYP_DOWODU(M_RD);
    znany_ = t.has_value();
    typ_ = t ? *t : trade::TypDowodu{};
    typ_.rd = PADR(M_RD, 3);
    wczytany_ = true;
  }
  return typ_;
}

void TYP_ODSWIEZ() {
  wczytany_ = false;
}

bool TYP_ZNANY() {
  (void)TYP();  // reads the type when the code changed
  return znany_;
}

int SLOT_KONTRAHENTA() {
  return registers::REJESTR_KTO(PADR(TYP().kto, 1)[0]).slot;
}

bool SZUKAJ_KONTRAHENTA(std::string_view kod) {
  if (ALLTRIM(kod).empty() || !store::SELECT(SLOT_KONTRAHENTA())) return false;
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr) return false;
  (void)a->set_order(1);  // the code order; a missing one shows as "not found"
  return a->seek(PADR(kod, 8)).ok() && a->found();
}

bool ZGODA_SZEFA(std::string_view prompt, std::string_view powod) {
  if (zgoda_szefa_) return true;
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor, prompt)) {
    rights::LOG_INCYDENT(std::string(ALLTRIM(M_ODB)) + " " + M_RD + M_NRD + ": odmowa zgody (" +
                             std::string(powod) + ")",
                         "ZGODA_SZEFA", __LINE__);
    return false;
  }
  zgoda_szefa_ = true;
  rights::LOG_INCYDENT(std::string(ALLTRIM(M_ODB)) + " " + M_RD + M_NRD + ": zgoda przelozonego (" +
                           std::string(powod) + ")",
                       "ZGODA_SZEFA", __LINE__);
  return true;
}

void ZGODA_SZEFA_ZER() {
  zgoda_szefa_ = false;
}

bool ZGODA_AWARYJNA(std::string_view co) {
  const bool ok = rights::ZATWIERDZ_HASLEM(rights::Haslo::kAwaria);
  rights::LOG_INCYDENT(
      std::string(ok ? "haslo awaryjne: " : "odmowa hasla awaryjnego: ") + std::string(co),
      "ZGODA_AWARYJNA", __LINE__);
  if (!ok) _OKNO_("NIE MASZ PRAWA !!!");
  return ok;
}

bool W_OKRESIE(const Date& d) {
  const auto okres = Period::parse(store::HH);
  if (!okres) return true;
  return !d.empty() && d >= okres->first_day() && d <= okres->last_day();
}

void POKAZ_WYDRUK(const std::string& plik, std::string_view /*tytul*/) {
  const auto ekran_zapis = console::con().save_screen();
  print::READTEXT(plik);
  console::con().restore(ekran_zapis);
}

void KONTRAHENT_DO_NAGLOWKA() {
  namespace reg = velt::registers;
  M_NODB = reg::M_NODB, M_NODB1 = reg::M_NODB1, M_NODB2 = reg::M_NODB2;
  M_UODB = reg::M_UODB, M_KODB = reg::M_KODB, M_MODB = reg::M_MODB;
  M_REGON = reg::M_REGON, M_NIP_KRAJ = reg::M_NIP_KRAJ, M_KIER = reg::M_KIER;
}

void NAGLOWEK_DO_KONTRAHENTA() {
  namespace reg = velt::registers;
  reg::M_ODB = M_ODB;
  reg::M_NODB = M_NODB, reg::M_NODB1 = M_NODB1, reg::M_NODB2 = M_NODB2;
  reg::M_UODB = M_UODB, reg::M_KODB = M_KODB, reg::M_MODB = M_MODB;
  reg::M_REGON = M_REGON, reg::M_NIP_KRAJ = M_NIP_KRAJ, reg::M_KIER = M_KIER;
}

std::string PLIK_DRUKU() {
  return "rob\\druk" + STR2(store::STACJA) + ".prn";
}

}  // namespace velt::documents
