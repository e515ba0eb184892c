// Reservations while typing, the workstation's reservation ledger and the
// stock checks of a typed quantity.
#include "trade/rezerwacje.h"

#include <cstdio>
#include <sstream>

#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "store/locking.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::trade {

namespace {

// Slot of the stock-card area "as"; every card routine here seeks and locks in this slot.
constexpr int kSlotAs = 2;
// Passed to REC_LOCK as the time allowed for a card lock.
constexpr int kSekundyRezerwacji = 20;

// Keeps the selected slot and the position of "as".
class ZachowajAs {
 public:
  // Saves the selected slot and, for slot 2, its order and record number. The record number is 0
  // at end of file, so the destructor does not go back to a record. Without a slot 2 area, order
  // stays 1 and nothing is restored there.
  ZachowajAs() : slot_(store::SELECT()) {
    if (xbase::WorkArea* as = store::AREA(kSlotAs)) {
      recno_ = as->eof() ? 0 : as->recno();
      order_ = as->order();
    }
  }
  ~ZachowajAs() {
    if (xbase::WorkArea* as = store::AREA(kSlotAs)) {
      // Restoring the caller's place has nowhere to report from a destructor.
      (void)as->set_order(order_);  // callers seek their own record before reading
      if (recno_ != 0) (void)as->go_to(recno_);  // callers seek their own record before reading
    }
    // Reselected last, after the position is restored, so the caller's slot is current again even
    // when a routine selected slot 2.
    store::SELECT(slot_);
  }
  // Not copyable, because a copy would restore the saved state a second time when destroyed.
  ZachowajAs(const ZachowajAs&) = delete;
  ZachowajAs& operator=(const ZachowajAs&) = delete;

 private:
  int slot_;
  std::uint32_t recno_ = 0;
  int order_ = 1;
};

// Seeks on order 1 with the warehouse padded to 1 character followed by the index padded to 8. It
// is false when the area is missing, the order cannot be set or the key is absent, and on true it
// leaves slot 2 on the card.
bool szukaj_karty(std::string_view mag, std::string_view indeks) {
  xbase::WorkArea* as = store::AREA(kSlotAs);
  if (as == nullptr) return false;
  if (!as->set_order(1).ok()) return false;
  return as->seek(PADR(mag, 1) + PADR(indeks, 8)).ok() && as->found();
}

// For example, with widths 1 and 8, ('P', "A", "123", 5, 2) gives "P A 123      5.000 2.000",
// whose columns are the ones czytaj_ksiege slices.
std::string linia_ksiegi(char rodzaj, std::string_view mag, std::string_view indeks, double delta,
                         double przed) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%c %s %s %.3f %.3f\n", rodzaj, PADR(mag, 1).c_str(),
                PADR(indeks, 8).c_str(), delta, przed);
  return buf;
}

struct Wpis {
  char rodzaj;  // 'P' pending, 'K' confirmed
  std::string mag, indeks;
  double delta = 0, przed = 0;
};

// A missing or unreadable file gives an empty list. Lines shorter than 14 characters are skipped,
// since kind, warehouse, index and separators take 13; numbers that do not parse stay 0.
std::vector<Wpis> czytaj_ksiege() {
  std::vector<Wpis> out;
  auto text = sys::read_file(sys::resolve(PLIK_REZERWACJI()));
  if (!text) return out;
  for (std::string_view l : LINIE(*text)) {
    if (l.size() < 14) continue;
    Wpis w;
    w.rodzaj = l[0];
    w.mag = std::string(l.substr(2, 1));
    w.indeks = std::string(l.substr(4, 8));
    std::istringstream rest{std::string(l.substr(13))};
    rest >> w.delta >> w.przed;
    out.push_back(std::move(w));
  }
  return out;
}

// One change of REZERWA0 on the card mag + indeks under its lock, noted in
// the ledger before (pending) and after (confirmed).
Rezerwacja zmien(std::string_view mag, std::string_view indeks, double delta) {
  // Restores the caller's slot and the slot 2 position on every return below.
  ZachowajAs keep;
  if (!szukaj_karty(mag, indeks)) return Rezerwacja::kBrakKarty;
  store::SELECT(kSlotAs);
  xbase::WorkArea* as = store::AREA(kSlotAs);
  const std::string podgrupa = as->str("PODGRUPA");
  // Checked before the lock, so cards of these subgroups are never locked or reserved.
  if (podgrupa.rfind("W   ", 0) == 0 || podgrupa.rfind("U   ", 0) == 0) {
    return Rezerwacja::kNiepotrzebna;
  }
  if (!store::REC_LOCK(kSekundyRezerwacji)) {
    _OKNO_("Karta zajeta: " + PADR(mag, 1) + " " + ALLTRIM(indeks), 2);
    return Rezerwacja::kZajety;
  }
  // Read only under the lock, so no other workstation can change przed until the unlock.
  const double przed = as->num("REZERWA0");
  const auto ksiega = sys::resolve(PLIK_REZERWACJI());
  (void)sys::make_dirs(ksiega.parent_path());  // a missing directory fails the append below
  // The pending note comes first, so a stop after the card write still lets REZERWACJE_STACJI find
  // the change through przed + delta. The card is written only after the note is appended, rounded
  // to 3 decimals; for example, przed 2.5 and delta 1.25 store 3.75.
  bool ok = sys::append_file(ksiega, linia_ksiegi('P', mag, indeks, delta, przed)).ok();
  ok = ok && as->put_num("REZERWA0", ROUND(przed + delta, 3)).ok() && as->flush().ok();
  // True means the card holds the change and a later step failed, so the message below names the
  // ledger file rather than the card.
  const bool zapisana = ok;
  ok = ok && sys::append_file(ksiega, linia_ksiegi('K', mag, indeks, delta, przed)).ok();
  // The unlock is attempted even after a failed write, so the card is not left locked.
  if (!as->unlock().ok()) ok = false;
  if (!ok) {
    _OKNO_(zapisana ? "Nie moge zapisac " + PLIK_REZERWACJI()
                    : "Nie moge zapisac karty " + PADR(mag, 1) + " " + ALLTRIM(indeks),
           3);
    return Rezerwacja::kBlad;
  }
  return Rezerwacja::kZrobiona;
}

}  // namespace

// Callers pass this relative name through sys::resolve before touching the file.
std::string PLIK_REZERWACJI() { return "rob\\rz" + STR2(store::STACJA) + ".txt"; }

bool TYP_REZERWUJE(const TypDowodu& typ, std::string_view odbiorca, int klucz) {
  if (typ.zamowienie() || typ.oferta() || typ.proforma()) return false;
  if (typ.bez_ruchu_stanu()) return false;
  if (!typ.rozchod() && !typ.przesuniecie()) return false;
  // With klucz 1 no type reserves.
  if (klucz == 1) return false;
  if (klucz == 0 && typ.sprzedaz() && odbiorca.rfind("WZ ", 0) == 0) return false;
  return true;
}

Rezerwacja REZ_RE(const TypDowodu& typ, std::string_view mag, std::string_view indeks, double q) {
  // A zero or negative quantity never reserves, and the type test reads the globals M_ODBIORCA and
  // KLUCZ.
  if (q <= 0 || !TYP_REZERWUJE(typ, M_ODBIORCA, KLUCZ)) {
    return Rezerwacja::kNiepotrzebna;
  }
  return zmien(mag, indeks, q);
}

Rezerwacja REZ_ZW(const TypDowodu& typ, std::string_view mag, std::string_view indeks, double q) {
  if (q <= 0 || !TYP_REZERWUJE(typ, M_ODBIORCA, KLUCZ)) {
    return Rezerwacja::kNiepotrzebna;
  }
  // A release is the same change with the sign turned, noted in the ledger like a reservation so
  // the two net out.
  return zmien(mag, indeks, -q);
}

bool CENY_MINIMALNE(std::string_view mag, std::string_view indeks) {
  ZachowajAs keep;
  // No card, no CENAM field, or a minimum not above the list price means there is nothing to do,
  // and the result is true.
  if (!szukaj_karty(mag, indeks)) return true;
  xbase::WorkArea* as = store::AREA(kSlotAs);
  if (!as->has("CENAM") || as->num("CENAM") <= as->num("CENA")) return true;
  store::SELECT(kSlotAs);
  if (!store::REC_LOCK(kSekundyRezerwacji)) {
    _OKNO_("Karta zajeta: " + PADR(mag, 1) + " " + ALLTRIM(indeks), 2);
    return false;
  }
  // Read again under the lock: another workstation may have mended it.
  bool ok = true;
  if (as->num("CENAM") > as->num("CENA")) {
    // CENA2M is cleared only where the card has that field.
    ok = as->put_num("CENAM", 0).ok() && (!as->has("CENA2M") || as->put_num("CENA2M", 0).ok());
  }
  if (!as->unlock().ok()) ok = false;
  if (!ok) _OKNO_("Nie moge zapisac karty " + PADR(mag, 1) + " " + ALLTRIM(indeks), 3);
  return ok;
}

double DOSTEPNE(std::string_view mag, std::string_view indeks) {
  ZachowajAs keep;
  if (!szukaj_karty(mag, indeks)) return 0;
  xbase::WorkArea* as = store::AREA(kSlotAs);
  // Taking and releasing the lock re-reads the record another workstation
  // may have changed.
  if (auto got = as->try_lock_record(); got && *got)
    (void)as->unlock();  // nothing changed under the lock: the unlock only releases
  // For example, ILOSC 10, REZERWA 2 and REZERWA0 3.5 give 4.5; the result can be negative.
  return ROUND(as->num("ILOSC") - as->num("REZERWA") - as->num("REZERWA0"), 3);
}

KontrolaStanu SPRAWDZ_STAN(const TypDowodu& typ, std::string_view mag, double q, double dostepne,
                           std::string_view odbiorca, int klucz) {
  KontrolaStanu k;
  k.ilosc = q;
  // Types other than issue and transfer, and quantities within dostepne, keep q with kPrzyjeta and
  // no message.
  const bool wybrany = !(typ.rozchod() || typ.przesuniecie()) || q <= dostepne;
  if (wybrany) return k;
  const std::string m = PADR(mag, 1);
  // True when the warehouse code is not blank and occurs anywhere in the list string.
  const auto w = [&](const std::string& lista) {
    return !ALLTRIM(m).empty() && lista.find(m) != std::string::npos;
  };
  const bool z_zamowienia = klucz == 0 && typ.sprzedaz() && odbiorca.rfind("WZ ", 0) == 0;
  const bool twarda = ALLTRIM(J_DOP_UJEM) == "N" && !w(J_MAG_K) && !w(J_MAG_U) && !w(J_MAG_UU) &&
                      !typ.zamowienie() && !typ.proforma() && !z_zamowienia && !typ.ma("OPAK");
  if (twarda) {
    k.komunikat = "NIE MASZ TAKIEJ ILOSCI !";
    k.tony = true;
    // For example, q 10 with dostepne 4 is cut to 4; with dostepne 0 or below it is refused with
    // 0.
    if (dostepne > 0) {
      k.wynik = KontrolaStanu::kObcieta;
      k.ilosc = dostepne;
    } else {
      k.wynik = KontrolaStanu::kOdrzucona;
      k.ilosc = 0;
    }
  } else if (ALLTRIM(J_INF_UJEM) == "T") {
    k.wynik = KontrolaStanu::kOstrzezenie;
    k.komunikat = "NIE MASZ TAKIEJ ILOSCI !!";
  }
  return k;
}

std::map<std::pair<std::string, std::string>, double> REZERWACJE_STACJI() {
  std::map<std::pair<std::string, std::string>, double> sumy;
  const std::vector<Wpis> wpisy = czytaj_ksiege();
  for (size_t i = 0; i < wpisy.size(); ++i) {
    const Wpis& w = wpisy[i];
    if (w.rodzaj == 'K') {
      sumy[{w.mag, w.indeks}] += w.delta;
      continue;
    }
    // A pending change without its confirmation: the workstation stopped
    // between the two notes. The card shows whether the change was written.
    const bool potwierdzony = i + 1 < wpisy.size() && wpisy[i + 1].rodzaj == 'K' &&
                              wpisy[i + 1].mag == w.mag && wpisy[i + 1].indeks == w.indeks;
    // A pending note directly followed by its confirmation for the same card is counted once,
    // through that confirmation.
    if (potwierdzony) continue;
    ZachowajAs keep;
    // For example, a pending note with przed 2 and delta 5 counts when the card shows 7.000, and
    // not when it still shows 2.
    if (szukaj_karty(w.mag, w.indeks) &&
        same_amount(store::AREA(kSlotAs)->num("REZERWA0"), w.przed + w.delta, 3)) {
      sumy[{w.mag, w.indeks}] += w.delta;
    }
  }
  for (auto it = sumy.begin(); it != sumy.end();) {
    // Cards whose notes net to 0 at 3 decimals, such as a reservation and its release, are
    // dropped.
    it = same_amount(it->second, 0, 3) ? sumy.erase(it) : std::next(it);
  }
  return sumy;
}

bool ZW_REZ_WYJSCIE() {
  const auto sumy = REZERWACJE_STACJI();
  bool ok = true;
  for (const auto& [klucz, q] : sumy) {
    // Each release goes through zmien and appends its own notes, so a failure on a later card
    // leaves the ledger still netting correctly.
    const Rezerwacja r = zmien(klucz.first, klucz.second, -q);
    // Cards that are gone or no longer reserve (kBrakKarty, kNiepotrzebna) do not keep the ledger
    // from being removed.
    if (r == Rezerwacja::kZajety || r == Rezerwacja::kBlad) ok = false;
  }
  // What was not released stays in the ledger (each release was noted
  // there), so a later attempt releases the rest.
  if (ok && !sys::remove_file(sys::resolve(PLIK_REZERWACJI())).ok()) {
    _OKNO_("Nie moge usunac " + PLIK_REZERWACJI(), 3);
    return false;
  }
  return ok;
}

bool ZWOLNIJ_REZERWACJE_STACJI() {
  // Without a ledger nothing is held, so this returns true without touching any card.
  if (!sys::file_exists(sys::resolve(PLIK_REZERWACJI()))) return true;
  return ZW_REZ_WYJSCIE();
}

}  // namespace velt::trade
