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
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::documents {

namespace {

// Per-process state: the cached document type, whether its code was in the dictionary, whether the
// cache was filled, and the supervisor approval of the current document.
trade::TypDowodu typ_;
bool znany_ = false;
bool wczytany_ = false;
bool zgoda_szefa_ = false;

}  // namespace

const trade::TypDowodu& TYP() {
  // The cached `rd` is stored padded to three, so the comparison against the padded M_RD decides
  // when to reread. An unknown code still caches an empty type under that code, so it is not
  // looked up again until the code changes or TYP_ODSWIEZ runs.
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
  // Padding to one character makes `[0]` valid even when the type's KTO is empty.
  return registers::REJESTR_KTO(PADR(TYP().kto, 1)[0]).slot;
}

Result<bool> SZUKAJ_W(xbase::WorkArea& a, int porzadek, std::string_view klucz, bool soft) {
  // The order is changed only when it differs, and the new order stays set after the call.
  if (a.order() != porzadek) {
    if (Status st = a.set_order(porzadek); !st.ok()) return st.error();
  }
  if (Status st = a.seek(klucz, soft); !st.ok()) return st.error();
  return a.found();
}

bool SZUKAJ_KONTRAHENTA(std::string_view kod) {
  // Selecting the slot is a side effect that stays in force after the lookup.
  if (ALLTRIM(kod).empty() || !store::SELECT(SLOT_KONTRAHENTA())) return false;
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr) return false;
  // Order 1 with the code padded to eight characters, matching the card key.
  const Result<bool> r = SZUKAJ_W(*a, 1, PADR(kod, 8));
  if (!r.ok()) return store::show_failure("Kartoteka kontrahentow", r.error());
  return *r;
}

bool RECORD_FREE(int slot, const std::string& busy, int seconds) {
  const int wybrany = store::SELECT();
  struct Back {
    int s;
    ~Back() { store::SELECT(s); }
  } back{wybrany};
  xbase::WorkArea* a = store::AREA(slot);
  if (a == nullptr || !store::SELECT(slot)) return false;
  if (!store::REC_LOCK(seconds)) {
    _OKNO_(busy, 3);
    return false;
  }
  // Only a test: nothing was written under the lock.
  if (Status st = a->unlock(); !st.ok()) return store::show_failure(busy, st.error());
  return true;
}

bool KARTA_ZASTEPCZA(std::string_view kod, bool bez_nipu) {
  const std::string k = PADR(kod, 8);
  const int wybrany = store::SELECT();
  struct Powrot {
    int s;
    ~Powrot() { store::SELECT(s); }
  } powrot{wybrany};
  const int slot = registers::REJESTR_KTO('O').slot;
  xbase::WorkArea* zo = store::AREA(slot);
  if (zo == nullptr || !store::SELECT(slot)) return false;
  const Result<bool> jest = SZUKAJ_W(*zo, 1, k);
  if (!jest.ok()) return store::show_failure("Kartoteka odbiorcow", jest.error());
  if (!*jest) {
    const store::Dopisanie d = store::ADD_REC_UNIKALNY(
        10,
        [&] {
          const Result<bool> r = SZUKAJ_W(*zo, 1, k);
          // Inside the unique-append check, a failed seek counts as "already there", so no
          // duplicate card is appended on a read error.
          return !r.ok() || *r;
        },
        [&](xbase::Record& r) {
          return r.put_str("ODB", k).ok() && r.put_str("NODB", ALLTRIM(k)).ok();
        });
    if (d == store::Dopisanie::kNieDopisano) {
      _OKNO_("Nie zalozylem karty " + ALLTRIM(k), 3);
      return false;
    }
    // Only a card this call appended is unlocked and logged. Any outcome other than kDodano or
    // kNieDopisano continues straight to the second seek.
    if (d == store::Dopisanie::kDodano) {
      if (Status st = zo->unlock(); !st.ok())
        return store::show_failure("Karta " + ALLTRIM(k), st.error());
      rights::LOG_INCYDENT(ALLTRIM(k) + ": zalozona karta kontrahenta", "KARTA_ZASTEPCZA",
                           __LINE__);
    }
    // The second seek leaves the area positioned on the card, whether it was just written or
    // appended by another workstation.
    const Result<bool> znow = SZUKAJ_W(*zo, 1, k);
    if (!znow.ok()) return store::show_failure("Kartoteka odbiorcow", znow.error());
    if (!*znow) return false;
  }
  if (bez_nipu && !ALLTRIM(zo->str("REGON")).empty()) {
    // If the card cannot be locked, its tax number stays and the call still succeeds.
    if (!store::REC_LOCK(1)) return true;  // the number stays; the document goes on
    store::Writes w;
    w += zo->put_str("REGON", "");
    w += zo->unlock();
    if (!store::shown_if_failed("Karta " + ALLTRIM(k), w.status())) return false;
  }
  return true;
}

bool ZGODA_SZEFA(std::string_view prompt, std::string_view powod) {
  // Once approval is granted, later calls return true without asking or logging again. This lasts
  // until ZGODA_SZEFA_ZER is called.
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

bool ZGODA_SZEFA_JEST() {
  return zgoda_szefa_;
}

void ZGODA_SZEFA_ZER() {
  zgoda_szefa_ = false;
}

bool ZGODA_AWARYJNA(std::string_view co) {
  // Both outcomes are logged, with `co` naming what was asked for.
  const bool ok = rights::ZATWIERDZ_HASLEM(rights::Haslo::kAwaria);
  rights::LOG_INCYDENT(
      std::string(ok ? "haslo awaryjne: " : "odmowa hasla awaryjnego: ") + std::string(co),
      "ZGODA_AWARYJNA", __LINE__);
  if (!ok) _OKNO_("NIE MASZ PRAWA !!!");
  return ok;
}

bool W_OKRESIE(const Date& d) {
  const auto okres = Period::parse(store::HH);
  // When the period code does not parse, every date is accepted, even an empty one. Otherwise the
  // range is inclusive and an empty date fails.
  if (!okres) return true;
  return !d.empty() && d >= okres->first_day() && d <= okres->last_day();
}

void POKAZ_WYDRUK(const std::string& plik, std::string_view /*tytul*/) {
  // The whole screen is saved before the viewer runs and put back afterwards.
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

// Unlike the opposite copy, this direction also writes the partner code M_ODB.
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
