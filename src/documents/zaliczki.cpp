// Advance invoices: the split of a payment over the order's rates, the
// yearly numbers, the advance, final and correcting invoices and the
// bookings they make on the order and the payment document.
#include "documents/zaliczki.h"

#include <cmath>
#include <functional>

#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents/zamowienia.h"
#include "platform/xbase/workarea.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/miesiace.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::documents {

namespace {

// Work-area slots opened elsewhere and used here for the type dictionary, the payment documents
// and the customers whose payment terms the final invoice takes.
constexpr int kSlotSlow = 9;
constexpr int kSlotDowod = 6;
constexpr int kSlotZo = 3;

// The type padded to three characters, the width the RD part of every key below is built with.
std::string rd_fz() {
  return PADR(J_FZ, 3);
}

// Writes the progress text to row 24, padded to 80 columns so that no text from an earlier, longer
// message stays on screen.
void stan(const std::string& tekst) {
  say(24, 0, PADR(tekst, 80));
}

// Builds the seek key in index order: type, number, customer, date. The parts must already be
// padded to their field widths, as the KluczFz values made in this file are.
std::string tekst_klucza(const KluczFz& k) {
  return k.rd + k.nrd + k.odb + k.data.to_dbf();
}

// Seeks the advance invoice by type + number + customer + date.
Result<bool> szukaj_fz(const KluczFz& k) {
  // A missing work area is reported as "not found", not as an error.
  xbase::WorkArea* a = store::AREA(kSlotZaliczki);
  if (a == nullptr) return false;
  return SZUKAJ_W(*a, 1, tekst_klucza(k));
}

// The fields an advance invoice takes over from its order.
constexpr const char* kPolaNabywcy[] = {"ODB",  "NODB", "NODB1",    "NODB2", "UODB", "KODB",
                                        "MODB", "MAG",  "NIP_KRAJ", "REGON", "KTO"};

// Only fields present in both records are copied; a field either side lacks is skipped without a
// message. Write errors are collected and returned together.
Status kopiuj_pola(const xbase::Record& z, xbase::Record& do_) {
  store::Writes w;
  for (const char* p : kPolaNabywcy)
    if (z.has(p) && do_.has(p)) w += do_.put_str(p, z.str(p));
  return w.status();
}

// znak is 1 for an invoice and -1 for a correction. NETTO and VAT are derived from the per-rate
// parts, so they always agree with them: n22 100.00 and n07 50.00 give NETTO 150.00.
Status zapisz_podzial(xbase::Record& r, const PodzialZaliczki& d, double znak) {
  store::Writes w;
  w += r.put_num("N22", znak * d.n22);
  w += r.put_num("V22", znak * d.v22);
  w += r.put_num("N07", znak * d.n07);
  w += r.put_num("V07", znak * d.v07);
  w += r.put_num("NETTO", znak * (d.n22 + d.n07));
  w += r.put_num("VAT", znak * (d.v22 + d.v07));
  return w.status();
}

// A split from its net and VAT amounts per rate, each rounded to the grosz,
// with the gross parts they add up to.
PodzialZaliczki podzial_kwot(double n22, double v22, double n07, double v07) {
  // Each gross part is summed from the already rounded net and VAT, so g1 always equals n22 + v22
  // exactly.
  PodzialZaliczki d;
  d.n22 = ROUND(n22, 2);
  d.v22 = ROUND(v22, 2);
  d.n07 = ROUND(n07, 2);
  d.v07 = ROUND(v07, 2);
  d.g1 = ROUND(d.n22 + d.v22, 2);
  d.g2 = ROUND(d.n07 + d.v07, 2);
  return d;
}

// Reads the split of whatever record the table currently stands on.
PodzialZaliczki podzial_z(const xbase::WorkArea& a) {
  return podzial_kwot(a.num("N22"), a.num("V22"), a.num("N07"), a.num("V07"));
}

// Unlocks the records a booking holds, whatever happened.
struct Blokady {
  // Tables are unlocked in the order they were added. A table added twice is unlocked twice.
  // Because the destructor runs on every return path, an early failure still releases the locks
  // taken so far.
  std::vector<xbase::WorkArea*> tabele;
  void dodaj(xbase::WorkArea* a) { tabele.push_back(a); }
  ~Blokady() {
    // Every write has been checked and flushed on its own path; releasing a
    // lock on the way out cannot lose a change.
    for (xbase::WorkArea* a : tabele) static_cast<void>(a->unlock());  // writes were flushed
  }
};

// Locks the current record of the slot (with `tez` keeping the table's other
// locks of this workstation).
bool zablokuj(int slot, Blokady& b, const std::string& co, bool tez = false) {
  // The slot is selected first because the record-lock calls act on the selected table. On a
  // failed lock nothing is added to `b`, so nothing is unlocked for it later.
  store::SELECT(slot);
  if (!(tez ? store::REC_LOCK_TEZ(10) : store::REC_LOCK(10))) {
    _OKNO_(co + " zajete - sprobuj pozniej", 3);
    return false;
  }
  b.dodaj(store::AREA(slot));
  return true;
}

// The advance-invoice type in the month's dictionary, added when missing;
// "slow" is left on its record.
bool typ_fz() {
  // On success the dictionary table stands on the advance-invoice type, which nowa_fz then locks.
  return TYP_ZALICZKOWY(rd_fz(), "FAKTURA ZALICZKOWA", "ZROB_FZ");
}

// Chooses the number of a new advance invoice dated `data` and appends it
// with `wypelnij`, all while the type's dictionary record is locked, then
// writes the number back as the type's counter. The number, nullopt when
// nothing was appended (said).
std::optional<std::string> nowa_fz(const Date& data,
                                   const std::function<bool(xbase::Record&)>& wypelnij) {
  // The order of steps is type, lock, number, append, counter. Holding the dictionary lock from
  // the choice of number until the counter is written keeps two workstations from choosing the
  // same number.
  if (!typ_fz()) return std::nullopt;
  xbase::WorkArea* slow = store::AREA(kSlotSlow);
  xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
  Blokady b;
  if (!zablokuj(kSlotSlow, b, "Typ " + ALLTRIM(J_FZ))) return std::nullopt;
  // The stored counter is the last number used. The search starts one above it, so a counter of 41
  // makes 42 the first candidate.
  const long licznik = static_cast<long>(slow->num("NRD"));
  const std::optional<std::string> nrd = SPRAWDZ_NRD(rd_fz(), licznik + 1, data.year());
  if (!nrd) return std::nullopt;
  xbase::Record r = fz->blank_record();
  store::Writes w;
  w += r.put_str("RD", rd_fz());
  w += r.put_str("NRD", *nrd);
  w += r.put_str("R_P", "R");
  w += r.put_str("S_Z", "S");
  w += r.put_date("DATA", data.to_dbf());
  w += r.put_str("OPERATOR", rights::M_NR);
  w += r.put_date("R_DATA", Date::today().to_dbf());
  w += r.put_str("R_CZAS", store::TIME());
  // `wypelnij` can refuse by returning false. Then nothing is appended, the counter stays as it
  // was, and Blokady releases the dictionary lock.
  if (!w.report("Nie zapisalem FZ") || !wypelnij(r)) return std::nullopt;
  store::SELECT(kSlotZaliczki);
  if (!store::ADD_REC(10, r)) {
    _OKNO_("Nie dopisalem FZ " + ALLTRIM(*nrd), 3);
    return std::nullopt;
  }
  // The appended invoice is registered so that its table is unlocked together with the dictionary
  // on return.
  b.dodaj(fz);
  if (!store::shown_if_failed("Nie zapisalem FZ", fz->commit())) return std::nullopt;
  // The invoice already exists at this point, so a failed counter write is only logged and the
  // number is still returned. A later call still skips that number, because SPRAWDZ_NRD finds it
  // in use for the year.
  if (!store::shown_if_failed("Licznik " + rd_fz(), slow->put_num("NRD", NRD_LICZBA(*nrd))) ||
      !store::shown_if_failed("Licznik " + rd_fz(), slow->commit())) {
    rights::LOG_INCYDENT("FZ " + *nrd + " zapisana, licznik typu nie zapisany", "ZROB_FZ",
                         __LINE__);
  }
  return nrd;
}

// Adds `znak` times the advance to the order on which slot 166 stands.
Status dolicz_zaliczke(xbase::WorkArea& z, double kwota, const PodzialZaliczki& d, double znak) {
  store::Writes w;
  // Each running total is rounded after the addition. ZAL_B 100.005 plus 50 is stored as 150.01,
  // and znak -1 takes the same amounts back off.
  w += z.put_num("ZAL_B", ROUND(z.num("ZAL_B") + znak * kwota, 2));
  w += z.put_num("ZAL_N22", ROUND(z.num("ZAL_N22") + znak * d.n22, 2));
  w += z.put_num("ZAL_V22", ROUND(z.num("ZAL_V22") + znak * d.v22, 2));
  w += z.put_num("ZAL_N07", ROUND(z.num("ZAL_N07") + znak * d.n07, 2));
  w += z.put_num("ZAL_V07", ROUND(z.num("ZAL_V07") + znak * d.v07, 2));
  return w.status();
}

// An empty date with a blank type and number reopens the order; the correction writes exactly
// that.
Status zakoncz_zamowienie(xbase::WorkArea& z, const Date& data, const std::string& rd,
                          const std::string& nrd) {
  store::Writes w;
  w += z.put_date("REALIZACJA", data.to_dbf());
  w += z.put_str("R_RD", rd);
  w += z.put_str("R_NRD", nrd);
  return w.status();
}

std::string opis_zamowienia(const KluczZam& k) {
  return ALLTRIM(k.rd) + "-" + ALLTRIM(k.nrd);
}

// The order of an advance invoice (the current record of slot 167).
KluczZam zamowienie_fz(const xbase::WorkArea& a) {
  // Each part is padded to the width the order index expects, so the result can be passed straight
  // to SZUKAJ_ZAMOWIENIA.
  return {PADR(a.str("ODB"), 8), PADR(a.str("ZAM_RD"), 3), PADR(a.str("ZAM_NRD"), 8),
          Date::from_dbf(a.date("ZAM_DATA"))};
}

bool szukaj_i_pokaz(const KluczZam& k) {
  // A failed search is shown to the user and then counted as "not found".
  const Result<bool> f = SZUKAJ_ZAMOWIENIA(k);
  if (!f.ok()) return store::show_failure("Zamowienia", f.error());
  return *f;
}

// The order an advance invoice of the payment was made for: an invoice of
// a positive amount naming the payment (type, number, date) and the
// customer, not corrected since. nullopt when there is none.
Result<std::optional<KluczZam>> zaliczka_z_platnosci(const Platnosc& p, const std::string& odb) {
  // A full scan of the table, because no index covers the payment fields.
  xbase::WorkArea* a = store::AREA(kSlotZaliczki);
  if (a == nullptr) return std::optional<KluczZam>();
  // The current record is saved so that the caller's position in the table survives the scan.
  const std::uint32_t rec = a->recno();
  std::optional<KluczZam> out;
  store::RecordWalk walk(*a);
  // The scan stops at the first match. A corrected advance or a correction with a negative amount
  // does not count, so a payment whose advance was corrected can be booked again.
  for (walk.top(); walk.more() && !out; walk.next()) {
    if (PADR(a->str("DOW_RD"), 3) == PADR(p.rd, 3) && PADL(ALLTRIM(a->str("DOW_NRD")), 8) == PADL(ALLTRIM(p.nrd), 8) &&
        a->date("DOW_DATA") == p.data.to_dbf() && PADR(a->str("ODB"), 8) == PADR(odb, 8) && a->num("KWOTA") > 0 &&
        Date::from_dbf(a->date("KORYGOWANO")).empty())
      out = zamowienie_fz(*a);
  }
  if (!walk.ok()) return walk.status().error();
  // When the scan started with no current record (rec 0), a failed return to that position is
  // ignored.
  if (Status st = a->go_to(rec); !st.ok() && rec != 0) return st.error();
  return out;
}

}  // namespace

// Seeks the type and appends it when missing. The append re-checks uniqueness, so two workstations
// adding the type at the same moment produce one record.
bool TYP_ZALICZKOWY(const std::string& rd, std::string_view opis, std::string_view kto_dopisal) {
  xbase::WorkArea* slow = store::AREA(kSlotSlow);
  if (slow == nullptr) return false;
  const Result<bool> jest = SZUKAJ_W(*slow, 1, rd);
  if (!jest.ok()) return store::show_failure("Slownik dowodow", jest.error());
  if (*jest) return true;
  store::SELECT(kSlotSlow);
  const store::Dopisanie d = store::ADD_REC_UNIKALNY(
      30,
      [&] {
        // The "already there" test used inside the append. A failed search is also treated as
        // present, so an unreadable index never leads to a duplicate.
        const Result<bool> r = SZUKAJ_W(*slow, 1, rd);
        return !r.ok() || *r;
      },
      [&](xbase::Record& r) {
        store::Writes w;
        w += r.put_str("RD", rd);
        w += r.put_str("OPIS", std::string(opis));
        w += r.put_str("R_P", "R");
        w += r.put_str("S_Z", "S");
        w += r.put_str("CUV", "U");
        w += r.put_str("KTO", "O");
        w += r.put_str("MAG", "1");
        w += r.put_num("POZIOM", 0);
        if (r.has("NB")) w += r.put_str("NB", "B");
        w += r.put_num("NRD", 0);
        return w.ok();
      });
  if (d == store::Dopisanie::kNieDopisano) {
    _OKNO_("Nie dopisalem typu " + ALLTRIM(rd) + " do slownika", 3);
    return false;
  }
  // Only the workstation that actually added the record logs it, releases its lock and refreshes
  // the type list. When another workstation added it meanwhile, the code falls straight through to
  // the final seek.
  if (d == store::Dopisanie::kDodano) {
    rights::LOG_INCYDENT("typ " + rd + " dopisany do slownika", std::string(kto_dopisal), __LINE__);
    if (!store::shown_if_failed("Slownik dowodow", slow->unlock())) return false;
    TYP_ODSWIEZ();
  }
  // The final seek leaves the dictionary on the type's record; nowa_fz and cofnij_korekte lock
  // that record next.
  const Result<bool> po = SZUKAJ_W(*slow, 1, rd);
  if (!po.ok()) return store::show_failure("Slownik dowodow", po.error());
  return *po;
}

// ---- Arithmetic ----

StawkiZaliczki STAWKI_ZALICZKI(const Date& data) {
  // An invoice dated 2010-12-31 gets {22, 7}. An empty date, or any date from 2011-01-01 on, gets
  // {23, 8}.
  if (!data.empty() && data < Date::from_ymd(2011, 1, 1)) return {22, 7};
  return {23, 8};
}

double StanZamowienia::brutto() const {
  // Example: NETTO 1000.00 and VAT 230.00 give a gross of 1230.00.
  return ROUND(netto + vat, 2);
}
double StanZamowienia::pozostalo() const {
  // With that gross and ZAL_B 500.00 already advanced, 730.00 remains. The result is zero or
  // negative once the order is fully advanced.
  return ROUND(brutto() - ROUND(zal_b, 2), 2);
}

StanZamowienia STAN_ZAMOWIENIA(const xbase::Record& n) {
  StanZamowienia z;
  z.netto = n.num("NETTO");
  z.vat = n.num("VAT");
  z.n22 = n.num("N22");
  z.v22 = n.num("V22");
  z.n07 = n.num("N07");
  z.v07 = n.num("V07");
  z.zal_b = n.num("ZAL_B");
  z.zal_n22 = n.num("ZAL_N22");
  z.zal_v22 = n.num("ZAL_V22");
  z.zal_n07 = n.num("ZAL_N07");
  z.zal_v07 = n.num("ZAL_V07");
  return z;
}

bool DWIE_STAWKI(const StanZamowienia& z) {
  // True only when the two per-rate parts add up to the order's gross, meaning the order uses no
  // other rate. The booking functions refuse the order otherwise.
  return same_amount(z.n22 + z.v22 + z.n07 + z.v07, z.brutto());
}

PodzialZaliczki RESZTA_ZAMOWIENIA(const StanZamowienia& z) {
  // The part of each rate not yet covered by advances. The final invoice uses it, as does an
  // advance that equals the whole remainder.
  return podzial_kwot(z.n22 - z.zal_n22, z.v22 - z.zal_v22, z.n07 - z.zal_n07, z.v07 - z.zal_v07);
}

PodzialZaliczki PODZIAL_ZALICZKI(double p, const StanZamowienia& z, const StawkiZaliczki& s) {
  // The amount is rounded before every comparison. A non-positive amount, or an order with nothing
  // left, gives an all-zero split.
  p = ROUND(p, 2);
  const double reszta = z.pozostalo();
  if (p <= 0 || reszta <= 0) return {};
  // Paying exactly the remainder takes the remaining parts as they stand, so no rounding drift is
  // left on the order.
  if (same_amount(p, reszta)) return RESZTA_ZAMOWIENIA(z);
  // Each rate gets the share of the payment that its unpaid gross has of the total remainder. With
  // 600.00 left at the basic rate, 400.00 at the reduced rate and a payment of 333.33, w is
  // 0.33333, giving g1 200.00 and g2 133.33.
  const double w = p / reszta;
  PodzialZaliczki d;
  d.g1 = NEWROUND(w * ((z.n22 + z.v22) - (z.zal_n22 + z.zal_v22)), 2);
  d.g2 = NEWROUND(w * ((z.n07 + z.v07) - (z.zal_n07 + z.zal_v07)), 2);
  // A grosz lost or gained in rounding goes to the larger part.
  if (!same_amount(d.g1 + d.g2, p)) {
    // If rounding gave g1 0.02 and g2 0.01 for a payment of 0.02, then g1 >= g2, so g1 becomes
    // 0.02 - 0.01 = 0.01.
    if (d.g1 >= d.g2) {
      d.g1 = ROUND(p - d.g2, 2);
    } else {
      d.g2 = ROUND(p - d.g1, 2);
    }
  }
  // VAT is taken out of gross as gross * rate / (100 + rate). A g1 of 123.00 at 23 gives v22 23.00
  // and n22 100.00. The net is the gross minus the rounded VAT, so the parts always add back up
  // exactly.
  d.v22 = ROUND(d.g1 * s.podstawowa / (100.0 + s.podstawowa), 2);
  d.v07 = ROUND(d.g2 * s.obnizona / (100.0 + s.obnizona), 2);
  d.n22 = ROUND(d.g1 - d.v22, 2);
  d.n07 = ROUND(d.g2 - d.v07, 2);
  return d;
}

// ---- Numbers ----

std::optional<std::string> SPRAWDZ_NRD(std::string_view rd, long numer, int rok) {
  // Without the invoice table the number is returned unchecked. Otherwise the search starts at
  // max(1, numer) and moves up until it finds a number not used in the year `rok`. It returns
  // nullopt only when a search fails.
  xbase::WorkArea* a = store::AREA(kSlotZaliczki);
  if (a == nullptr) return NRD_TEKST(numer);
  for (long n = std::max(1L, numer);; ++n) {
    const std::string klucz = PADR(rd, 3) + NRD_TEKST(n);
    Result<bool> f = SZUKAJ_W(*a, 1, klucz);
    if (!f.ok()) {
      store::show_failure("Numer FZ", f.error());
      return std::nullopt;
    }
    bool zajety = false;
    // Several invoices can share a type and number in different years. Every record with this key
    // is checked, and only one dated in `rok` makes the number taken. If 42 exists only in the
    // previous year, 42 is returned; if it exists in `rok`, 43 is tried next.
    while (*f && !a->eof() && a->str("RD") + a->str("NRD") == klucz) {
      if (Date::from_dbf(a->date("DATA")).year() == rok) {
        zajety = true;
        break;
      }
      if (Status st = a->skip(1); !st.ok()) {
        store::show_failure("Numer FZ", st.error());
        return std::nullopt;
      }
    }
    if (!zajety) return NRD_TEKST(n);
  }
}

Date DATA_FZ() {
  return DATA_DOMYSLNA();
}

// ---- Booking an advance ----

std::optional<KluczFz> ZAKSIEGUJ_ZALICZKE(const Platnosc& p, const KluczZam& zam, bool pytaj) {
  // The flow is: validate the payment and the order, ask the user, lock the order and the payment,
  // re-check, create the invoice, then book it on the order and on the payment. Only KP and NOU
  // payments of a positive amount qualify.
  if (!JEST_FV_ZAL()) return std::nullopt;
  const double kwota = ROUND(p.kwota, 2);
  if (kwota <= 0) {
    _OKNO_("Zla kwota");
    return std::nullopt;
  }
  const std::string rd_p = ALLTRIM(p.rd);
  if (rd_p != "KP" && rd_p != "NOU") {
    _OKNO_("To nie moze byc zaliczka!");
    return std::nullopt;
  }
  xbase::WorkArea* zamowienia = store::AREA(kSlotZamowienia);
  xbase::WorkArea* dowod = store::AREA(kSlotDowod);
  // The checks of the amount, made again once the records are locked.
  auto sprawdz = [&]() -> bool {
    const StanZamowienia z = STAN_ZAMOWIENIA(zamowienia->record());
    if (kwota > z.pozostalo()) {
      _OKNO_("Kwota jest za duza");
      return false;
    }
    if (!DWIE_STAWKI(z)) {
      _OKNO_("Zamowienie ma stawki inne niz podstawowa i obnizona", 3);
      return false;
    }
    return true;
  };
  // Only a payment of the current period is looked up in the payment table. It must have no order
  // reference yet, since that reference marks it as an advance already.
  auto szukaj_platnosci = [&]() -> bool {
    if (!dowod->has("ZAM_RD")) {
      _OKNO_("Baza dowod nie przygotowana");
      return false;
    }
    const Result<bool> f = SZUKAJ_W(*dowod, 1, PADR(p.rd, 3) + PADR(p.nrd, 8));
    if (!f.ok()) return store::show_failure("Dowod " + p.rd + p.nrd, f.error());
    if (!*f) {
      _OKNO_("Brak " + rd_p + "-" + ALLTRIM(p.nrd) + " w dowod.dbf");
      return false;
    }
    if (!ALLTRIM(dowod->str("ZAM_RD")).empty()) {
      _OKNO_("To juz jest zaliczka do " + ALLTRIM(dowod->str("ZAM_RD")) + "-" +
             ALLTRIM(dowod->str("ZAM_NRD")));
      return false;
    }
    return true;
  };
  if (p.w_okresie && (dowod == nullptr || !szukaj_platnosci())) return std::nullopt;
  if (!szukaj_i_pokaz(zam)) {
    _OKNO_("Nie znalazlem");
    return std::nullopt;
  }
  const KluczZam k = KLUCZ_ZAMOWIENIA(zamowienia->record());
  if (!sprawdz()) return std::nullopt;
  // `pytaj` false skips the confirmation, for callers that have already asked.
  if (pytaj && !OKNO("Dac zaliczke na " + opis_zamowienia(k) + " ?", "T")) return std::nullopt;
  stan("Zaliczkowanie");

  // Every record the booking changes is locked before anything is written.
  Blokady b;
  // The order is sought again by the key just read, so the lock lands on the record whose state is
  // re-checked next.
  if (!szukaj_i_pokaz(k) || !zablokuj(kSlotZamowienia, b, "Zamowienie " + opis_zamowienia(k)))
    return std::nullopt;
  if (p.w_okresie &&
      (!szukaj_platnosci() || !zablokuj(kSlotDowod, b, "Dowod " + rd_p + "-" + ALLTRIM(p.nrd))))
    return std::nullopt;
  if (!sprawdz()) return std::nullopt;
  const std::uint32_t rek_zam = zamowienia->recno();
  const StanZamowienia z = STAN_ZAMOWIENIA(zamowienia->record());
  const Date data = DATA_FZ();
  const PodzialZaliczki d = PODZIAL_ZALICZKI(kwota, z, STAWKI_ZALICZKI(data));
  // The invoice is final when it brings the advances up to the gross: ZAL_B 730.00 plus 500.00
  // against 1230.00. The invoice is then marked K and the order is closed with its number.
  const bool pelne = same_amount(z.zal_b + kwota, z.brutto());
  // An order with a blank NB gives its invoices "B".
  const std::string nb = ALLTRIM(zamowienia->str("NB")).empty() ? "B" : zamowienia->str("NB");

  stan("Robie FZ");
  // A copy of the order record, taken while it is locked, for the buyer fields of the invoice.
  const xbase::Record naglowek = zamowienia->record();
  const std::optional<std::string> nrd = nowa_fz(data, [&](xbase::Record& r) {
    // A payment of another month carries no order reference of its own: the
    // advance invoices are its record, checked under the type's lock that
    // every new invoice takes.
    if (!p.w_okresie) {
      // Runs inside nowa_fz, that is, while the type's dictionary record is locked.
      const Result<std::optional<KluczZam>> byla = zaliczka_z_platnosci(p, k.odb);
      if (!byla.ok()) return store::show_failure("Faktury zaliczkowe", byla.error());
      if (*byla) {
        _OKNO_("To juz jest zaliczka do " + opis_zamowienia(**byla));
        return false;
      }
    }
    store::Writes w;
    w += kopiuj_pola(naglowek, r);
    w += r.put_num("KWOTA", kwota);
    w += r.put_date("DOW_DATA", p.data.to_dbf());
    w += r.put_str("DOW_RD", p.rd);
    w += r.put_str("DOW_NRD", p.nrd);
    w += r.put_date("ZAM_DATA", k.data.to_dbf());
    w += r.put_str("ZAM_RD", k.rd);
    w += r.put_str("ZAM_NRD", k.nrd);
    w += zapisz_podzial(r, d, 1);
    w += r.put_str("NB", nb);
    if (pelne) w += r.put_str("KONCOWA", "K");
    return w.report("Nie zapisalem FZ");
  });
  if (!nrd) return std::nullopt;
  // The key is padded like the invoice index, so it can be passed back to ZROB_FZ_KOREKTA.
  KluczFz fz{rd_fz(), *nrd, PADR(k.odb, 8), data};
  fz.koncowa = pelne;

  // The order and the payment take the advance; a failure now leaves an
  // invoice without its bookings, so it is logged for the explicit repair.
  bool ok = zamowienia->go_to(rek_zam).ok();
  // The order table is put back on the locked record before its totals are changed.
  if (ok) {
    store::Writes w;
    w += dolicz_zaliczke(*zamowienia, kwota, d, 1);
    if (pelne) w += zakoncz_zamowienie(*zamowienia, data, fz.rd, fz.nrd);
    w += zamowienia->commit();
    ok = w.report("Nie zapisalem zamowienia " + opis_zamowienia(k));
  }
  // The payment gets the order reference and the split, which mark it as an advance for every
  // later check.
  if (ok && p.w_okresie) {
    store::Writes w;
    w += dowod->put_date("ZAM_DATA", k.data.to_dbf());
    w += dowod->put_str("ZAM_RD", k.rd);
    w += dowod->put_str("ZAM_NRD", k.nrd);
    w += dowod->put_num("N22", d.n22);
    w += dowod->put_num("V22", d.v22);
    w += dowod->put_num("N07", d.n07);
    w += dowod->put_num("V07", d.v07);
    w += dowod->put_str("ODBIORCA", "ZALICZKA do " + opis_zamowienia(k) + " z " + k.data.to_text());
    w += dowod->commit();
    ok = w.report("Nie zapisalem " + rd_p + "-" + ALLTRIM(p.nrd));
  }
  // The invoice stays in place and is not undone; the incident log records which order it was not
  // booked on.
  if (!ok) {
    rights::LOG_INCYDENT("FZ " + fz.nrd + " bez zaksiegowania na " + k.klucz(), "ZALICZKA",
                         __LINE__);
    return std::nullopt;
  }
  return fz;
}

// Works on the payment record the payment table currently stands on. FVZAM_OTB picks the order for
// the payment's customer. After a successful booking, PO_FZ prints the invoice and makes the
// follow-up documents.
bool ZALICZKA() {
  xbase::WorkArea* dowod = store::AREA(kSlotDowod);
  if (!JEST_FV_ZAL() || dowod == nullptr || dowod->eof()) return false;
  Platnosc p;
  p.rd = dowod->str("RD");
  p.nrd = dowod->str("NRD");
  p.data = Date::from_dbf(dowod->date("DATA"));
  // Tables without KWOTA carry the amount in OBMA.
  p.kwota = dowod->has("KWOTA") ? dowod->num("KWOTA") : dowod->num("OBMA");
  p.w_okresie = true;
  const std::string odb = dowod->str("ODB");
  if (ROUND(p.kwota, 2) <= 0) {
    _OKNO_("Zla kwota");
    return false;
  }
  if (ALLTRIM(p.rd) != "KP" && ALLTRIM(p.rd) != "NOU") {
    _OKNO_("To nie moze byc zaliczka!");
    return false;
  }
  const std::optional<KluczZam> zam = FVZAM_OTB(odb);
  if (!zam) return false;
  const std::optional<KluczFz> fz = ZAKSIEGUJ_ZALICZKE(p, *zam);
  if (!fz) return false;
  PO_FZ(*fz, *zam);
  return true;
}

// The number is right-aligned to eight characters to match the payment index. On a match, the
// table is left on that record for ZALICZKA.
bool ZALICZKA_DOWODU(std::string_view rd, std::string_view nrd) {
  xbase::WorkArea* dowod = store::AREA(kSlotDowod);
  if (!JEST_FV_ZAL() || dowod == nullptr) return false;
  const Result<bool> f = SZUKAJ_W(*dowod, 1, PADR(rd, 3) + PADL(ALLTRIM(nrd), 8));
  if (!f.ok()) return store::show_failure("Dowod " + ALLTRIM(rd) + "-" + ALLTRIM(nrd), f.error());
  if (!*f) {
    _OKNO_("Brak " + ALLTRIM(rd) + "-" + ALLTRIM(nrd) + " w dowod.dbf");
    return false;
  }
  return ZALICZKA();
}

// Finds a KP or NOU payment of the month of `data` for the customer `odb`. The result carries
// whether that month is the current period, which decides how ZAKSIEGUJ_ZALICZKE checks it.
// Messages are shown for a wrong type, another customer, a bad amount or an earlier advance.
std::optional<Platnosc> PLATNOSC_MIESIACA(std::string_view rd, std::string_view nrd, const Date& data,
                                          std::string_view odb) {
  const std::string rd_p = ALLTRIM(rd);
  if (rd_p != "KP" && rd_p != "NOU") {
    _OKNO_("To nie moze byc zaliczka!");
    return std::nullopt;
  }
  const std::string opis = rd_p + "-" + ALLTRIM(nrd);
  std::optional<Platnosc> out;
  bool brak = true;
  std::vector<std::string> pominiete;
  store::MIESIACE(
      data, data, {{"dowod", "dowodx", 106, kSlotDowod, {"dowod1"}}},
      [&](store::TabeleOkresu& t) {
        xbase::WorkArea* a = t["dowod"];
        const Result<bool> f = SZUKAJ_W(*a, 1, PADR(rd, 3) + PADL(ALLTRIM(nrd), 8));
        if (!f.ok()) {
          store::show_failure("Dowod " + opis, f.error());
          brak = false;
          return false;
        }
        if (!*f) return false;
        brak = false;
        if (PADR(a->str("ODB"), 8) != PADR(odb, 8)) {
          _OKNO_(opis + " jest innego kontrahenta", 3);
          return false;
        }
        Platnosc p;
        p.rd = PADR(rd, 3);
        p.nrd = PADL(ALLTRIM(nrd), 8);
        p.data = Date::from_dbf(a->date("DATA"));
        p.kwota = a->has("KWOTA") ? a->num("KWOTA") : a->num("OBMA");
        // A payment of the current period is checked again, under lock, by ZAKSIEGUJ_ZALICZKE.
        // Only one from another month has its order reference tested here.
        p.w_okresie = t.biezacy();
        if (ROUND(p.kwota, 2) <= 0) {
          _OKNO_("Zla kwota");
          return false;
        }
        if (!p.w_okresie && a->has("ZAM_RD") && !ALLTRIM(a->str("ZAM_RD")).empty()) {
          _OKNO_("To juz jest zaliczka do " + ALLTRIM(a->str("ZAM_RD")) + "-" + ALLTRIM(a->str("ZAM_NRD")));
          return false;
        }
        out = p;
        return false;
      },
      {}, &pominiete);
  // "Brak" is shown only when no table held the document and none was reported as skipped.
  if (brak && pominiete.empty()) _OKNO_("Brak " + opis + " z " + data.to_text());
  return out;
}

// Everything after the booking. Each step reports its own failure, and none of them can undo the
// invoice.
void PO_FZ(const KluczFz& fz, const KluczZam& zam) {
  // The sale document, the printout and the receipt each say what failed;
  // the invoice stays booked and can be printed again from its register.
  if (fz.koncowa) static_cast<void>(ZROB_FZDOWOD(zam, true));  // F2 in the register retries
  // The print file is named after the station, so two workstations never write into the same file.
  const std::string plik = "rob\\wydruk" + STR2(store::STACJA) + ".prn";
  if (DRUK_FZ(fz, plik)) POKAZ_WYDRUK(plik, "Faktura zaliczkowa");
  static_cast<void>(ZROB_DDPARAGON(fz));  // a receipt not made has been said
}

// ---- The final invoice ----

std::optional<KluczFz> ZROB_FZKONCOWA(const KluczZam& zam) {
  // Invoices whatever is left on the order, split per rate exactly as the order's remainder, and
  // closes the order with the invoice's number. The final invoice is not added to ZAL_B.
  if (!JEST_FV_ZAL()) return std::nullopt;
  stan("Robie FZ koncowa");
  xbase::WorkArea* zamowienia = store::AREA(kSlotZamowienia);
  if (!szukaj_i_pokaz(zam)) {
    _OKNO_("Brak w 166: " + zam.klucz() + (zam.data.empty() ? "" : " z " + zam.data.to_text()));
    return std::nullopt;
  }
  const KluczZam k = KLUCZ_ZAMOWIENIA(zamowienia->record());
  // Payment terms of the customer; cash, card or none: transfer in 14 days.
  std::string spz = "P";
  // The defaults are "P" and 14. A customer's own SPZ and TEZ replace them unless SPZ is G, B or
  // blank.
  double tez = 14;
  if (xbase::WorkArea* zo = store::AREA(kSlotZo)) {
    const Result<bool> f = SZUKAJ_W(*zo, 1, PADR(k.odb, 8));
    if (!f.ok()) return store::show_failure("Kontrahent " + k.odb, f.error()), std::nullopt;
    if (*f) {
      const std::string s = zo->str("SPZ");
      if (s != "G" && s != "B" && !ALLTRIM(s).empty()) {
        spz = s;
        tez = zo->num("TEZ");
      }
    }
  }
  Blokady b;
  if (!szukaj_i_pokaz(k) || !zablokuj(kSlotZamowienia, b, "Zamowienie " + opis_zamowienia(k)))
    return std::nullopt;
  const StanZamowienia z = STAN_ZAMOWIENIA(zamowienia->record());
  // An order that is already closed, or fully advanced, gets no final invoice.
  if (!Date::from_dbf(zamowienia->date("REALIZACJA")).empty() || z.pozostalo() <= 0) {
    _OKNO_("Zrealizowane");
    return std::nullopt;
  }
  if (!DWIE_STAWKI(z)) {
    _OKNO_("Zamowienie ma stawki inne niz podstawowa i obnizona", 3);
    return std::nullopt;
  }
  const std::uint32_t rek_zam = zamowienia->recno();
  // Both the amount and the split are taken from the locked record, so they match the state the
  // final invoice closes.
  const double kwota = z.pozostalo();
  const PodzialZaliczki d = RESZTA_ZAMOWIENIA(z);
  const Date data = DATA_FZ();
  const std::string nb = ALLTRIM(zamowienia->str("NB")).empty() ? "B" : zamowienia->str("NB");
  const xbase::Record naglowek = zamowienia->record();
  const std::optional<std::string> nrd = nowa_fz(data, [&](xbase::Record& r) {
    store::Writes w;
    w += kopiuj_pola(naglowek, r);
    w += r.put_num("KWOTA", kwota);
    w += r.put_str("SPZ", spz);
    w += r.put_num("TEZ", tez);
    w += r.put_date("ZAM_DATA", k.data.to_dbf());
    w += r.put_str("ZAM_RD", k.rd);
    w += r.put_str("ZAM_NRD", k.nrd);
    w += zapisz_podzial(r, d, 1);
    w += r.put_str("NB", nb);
    w += r.put_str("KONCOWA", "K");
    return w.report("Nie zapisalem FZ");
  });
  if (!nrd) return std::nullopt;
  KluczFz fz{rd_fz(), *nrd, PADR(k.odb, 8), data, true};
  store::Writes w;
  // All three writes report through one Writes. A failure leaves the invoice without the order
  // closed, and that is logged.
  w += zamowienia->go_to(rek_zam);
  w += zakoncz_zamowienie(*zamowienia, data, fz.rd, fz.nrd);
  w += zamowienia->commit();
  if (!w.report("Nie zapisalem zamowienia " + opis_zamowienia(k))) {
    rights::LOG_INCYDENT("FZ koncowa " + fz.nrd + " bez zakonczenia " + k.klucz(), "ZROB_FZKONCOWA",
                         __LINE__);
    return std::nullopt;
  }
  return fz;
}

// ---- Correction and its undo ----

namespace {

// The invoice a correcting one corrects (its R_RD + R_NRD, same customer,
// marked corrected); the table stands on it when found.
Result<bool> korygowana(const xbase::Record& kor) {
  // Walks all records with the correction's R_RD, R_NRD and customer. It stops on the first one
  // that has a correction date and a positive amount, which is the invoice it corrected. A blank
  // R_NRD means there is none.
  xbase::WorkArea* a = store::AREA(kSlotZaliczki);
  const std::string klucz = PADR(kor.str("R_RD"), 3) + PADR(kor.str("R_NRD"), 8) + kor.str("ODB");
  if (ALLTRIM(kor.str("R_NRD")).empty()) return false;
  const Result<bool> f = SZUKAJ_W(*a, 1, klucz);
  if (!f.ok() || !*f) return f;
  while (!a->eof() && a->str("RD") + a->str("NRD") + a->str("ODB") == klucz) {
    if (!Date::from_dbf(a->date("KORYGOWANO")).empty() && a->num("KWOTA") > 0) return true;
    if (Status st = a->skip(1); !st.ok()) return st.error();
  }
  return false;
}

// The order of a correction or its undo, sought ("Znalazlem " / "NIE
// znalazlem " + its key) and locked when found. False when it is there but
// could not be locked (said).
bool zamowienie_korekty(const KluczZam& zam, Blokady& b, bool& jest, std::uint32_t& rek) {
  // A missing order is not a failure. `jest` and `rek` come back as false and 0, and the caller
  // then skips the order's bookings.
  jest = szukaj_i_pokaz(zam);
  _OKNO_(std::string(jest ? "Znalazlem " : "NIE znalazlem ") + zam.klucz(), 1);
  if (jest && !zablokuj(kSlotZamowienia, b, "Zamowienie " + opis_zamowienia(zam))) return false;
  rek = jest ? store::AREA(kSlotZamowienia)->recno() : 0;
  return true;
}

// Called with the table on a positive invoice. It refuses an invoice already corrected, marks the
// original, writes a correcting invoice with negative amounts, then reopens the order and takes
// any advance back off its totals.
std::optional<KluczFz> korekta(const KluczFz& k) {
  xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
  xbase::WorkArea* zamowienia = store::AREA(kSlotZamowienia);
  const Date byla = Date::from_dbf(fz->date("KORYGOWANO"));
  if (!byla.empty()) {
    _OKNO_("Korygowano " + byla.to_text());
    _OKNO_("Korygowano " + byla.to_text());
    return std::nullopt;
  }
  if (!OKNO("Zrobic korekte FZ ?", "N")) return std::nullopt;
  stan("Robie korekte FZ");
  const std::uint32_t rek_fz = fz->recno();
  const xbase::Record oryginal = fz->record();
  const double kwota = fz->num("KWOTA");
  const PodzialZaliczki d = podzial_z(*fz);
  // An advance was counted in the order's advances; a final invoice was not.
  const bool zaliczka = !ALLTRIM(fz->str("DOW_RD")).empty();
  const KluczZam zam = zamowienie_fz(*fz);
  Blokady b;
  bool jest_zam = false;
  std::uint32_t rek_zam = 0;
  // The order is locked before the invoice is marked, so a failed order lock changes nothing.
  if (!zamowienie_korekty(zam, b, jest_zam, rek_zam)) return std::nullopt;
  // The corrected invoice is marked first, under its lock, so that no other
  // workstation corrects it at the same time; the mark goes again when the
  // correcting invoice could not be written.
  auto oznacz = [&](const Date& dnia) -> bool {
    // Takes its own lock on the invoice and releases it before returning. A non-empty date
    // re-checks the mark under that lock. An empty date clears the mark without that check.
    store::Writes w;
    w += fz->go_to(rek_fz);
    if (!w.ok()) return w.report("FZ " + ALLTRIM(k.nrd));
    store::SELECT(kSlotZaliczki);
    if (!store::REC_LOCK(10)) {
      _OKNO_("FZ " + ALLTRIM(k.nrd) + " zajeta - sprobuj pozniej", 3);
      return false;
    }
    if (!dnia.empty() && !Date::from_dbf(fz->date("KORYGOWANO")).empty()) {
      _OKNO_("Korygowano " + Date::from_dbf(fz->date("KORYGOWANO")).to_text(), 3);
      w += fz->unlock();
      return false;
    }
    w += fz->put_date("KORYGOWANO", dnia.to_dbf());
    w += fz->commit();
    w += fz->unlock();
    return w.report("FZ " + ALLTRIM(k.nrd));
  };
  // Today's date is the mark; the correcting invoice itself is dated with DATA_FZ.
  if (!oznacz(Date::today())) return std::nullopt;
  const Date data = DATA_FZ();
  const std::optional<std::string> nrd = nowa_fz(data, [&](xbase::Record& r) {
    store::Writes w;
    w += kopiuj_pola(oryginal, r);
    // Amount and split are the original's, negated. R_RD and R_NRD let korygowana find the
    // original when the correction is undone.
    w += r.put_num("KWOTA", -kwota);
    w += r.put_date("ZAM_DATA", oryginal.date("ZAM_DATA"));
    w += r.put_str("ZAM_RD", oryginal.str("ZAM_RD"));
    w += r.put_str("ZAM_NRD", oryginal.str("ZAM_NRD"));
    w += zapisz_podzial(r, d, -1);
    w += r.put_str("NB", oryginal.str("NB"));
    // The corrected invoice, so that the correction can be undone.
    w += r.put_str("R_RD", oryginal.str("RD"));
    w += r.put_str("R_NRD", oryginal.str("NRD"));
    return w.report("Nie zapisalem korekty FZ");
  });
  if (!nrd) {
    // A failed clearing leaves the invoice marked as corrected with no correction behind it, so it
    // is logged for repair.
    if (!oznacz(Date()))
      rights::LOG_INCYDENT("FZ " + k.nrd + " oznaczona jako korygowana bez korekty",
                           "ZROB_FZ_KOREKTA", __LINE__);
    return std::nullopt;
  }
  store::Writes w;
  // Any correction reopens the order. Only an advance (one with a payment type) is subtracted from
  // ZAL_B, because a final invoice was never added there.
  if (jest_zam) {
    w += zamowienia->go_to(rek_zam);
    if (zaliczka) w += dolicz_zaliczke(*zamowienia, kwota, d, -1);
    w += zakoncz_zamowienie(*zamowienia, Date(), "   ", std::string(8, ' '));
    w += zamowienia->commit();
  }
  if (!w.report("Nie zapisalem korekty FZ")) {
    rights::LOG_INCYDENT("korekta FZ " + *nrd + " do " + k.nrd + " niezaksiegowana",
                         "ZROB_FZ_KOREKTA", __LINE__);
    return std::nullopt;
  }
  return KluczFz{rd_fz(), *nrd, k.odb, data};
}

// Called with the table on a correction. It checks that the order can take the amount back,
// deletes the correction, clears the original's mark and re-books the order, winding the counter
// back when possible.
std::optional<KluczFz> cofnij_korekte(const KluczFz& k) {
  xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
  xbase::WorkArea* zamowienia = store::AREA(kSlotZamowienia);
  if (!OKNO("Skasowac korekte FZ ?", "N")) return std::nullopt;
  stan("Kasuje korekte FZ");
  const std::uint32_t rek_kor = fz->recno();
  // The correction stores negatives. For -500.00 this gives kwota 500.00, and the loop of
  // negations below turns the split positive as well.
  const double kwota = -fz->num("KWOTA");
  PodzialZaliczki d = podzial_z(*fz);  // the correction's amounts, negative
  d.n22 = -d.n22;
  d.v22 = -d.v22;
  d.n07 = -d.n07;
  d.v07 = -d.v07;
  const KluczZam zam = zamowienie_fz(*fz);
  const xbase::Record kor = fz->record();
  // The search moves the table onto the original invoice, and the following reads take its fields.
  const Result<bool> org = korygowana(kor);
  if (!org.ok()) return store::show_failure("FZ", org.error()), std::nullopt;
  if (!*org) {
    _OKNO_("Nie znalazlem faktury korygowanej", 3);
    return std::nullopt;
  }
  const std::uint32_t rek_org = fz->recno();
  const bool zaliczka = !ALLTRIM(fz->str("DOW_RD")).empty();
  const bool byla_koncowa = fz->str("KONCOWA") == "K";
  const Date data_org = Date::from_dbf(fz->date("DATA"));
  const std::string rd_org = fz->str("RD"), nrd_org = fz->str("NRD");
  Blokady b;
  bool jest_zam = false;
  std::uint32_t rek_zam = 0;
  if (!zamowienie_korekty(zam, b, jest_zam, rek_zam)) return std::nullopt;
  bool zakoncz = false;
  if (jest_zam) {
    // The order must still have room for the amount credited back, and no
    // other invoice may have completed it meanwhile.
    const StanZamowienia z = STAN_ZAMOWIENIA(zamowienia->record());
    // The order is refused if it was closed by another invoice meanwhile, or if the advance would
    // exceed the gross. With ZAL_B 800.00, 500.00 back and a gross of 1230.00, 1300.00 exceeds the
    // gross.
    if (!Date::from_dbf(zamowienia->date("REALIZACJA")).empty() ||
        (zaliczka && ROUND(z.zal_b + kwota, 2) > z.brutto())) {
      _OKNO_("Zamowienie rozliczone inaczej - korekty nie cofne", 3);
      return std::nullopt;
    }
    // Restoring a final advance that brings ZAL_B exactly to the gross closes the order again with
    // the original's date and number. A restored final invoice that was not an advance closes it
    // always.
    zakoncz = byla_koncowa && (!zaliczka || same_amount(z.zal_b + kwota, z.brutto()));
  }
  // The original and the correction are both locked. `tez` keeps the first lock while the second
  // is taken, and Blokady releases both on return.
  if (!fz->go_to(rek_org).ok() || !zablokuj(kSlotZaliczki, b, "FZ " + ALLTRIM(nrd_org)) ||
      !fz->go_to(rek_kor).ok() || !zablokuj(kSlotZaliczki, b, "FZ " + ALLTRIM(k.nrd), true))
    return std::nullopt;
  // The counter goes back only while the correction's number is its last.
  if (!typ_fz() || !zablokuj(kSlotSlow, b, "Typ " + ALLTRIM(J_FZ))) return std::nullopt;
  xbase::WorkArea* slow = store::AREA(kSlotSlow);
  store::Writes w;
  // With the counter at 57 and the correction numbered 57, the counter goes back to 56. A higher
  // counter means a later invoice exists, and the counter is left as it is.
  if (static_cast<long>(slow->num("NRD")) == NRD_LICZBA(k.nrd)) {
    w += slow->put_num("NRD", NRD_LICZBA(k.nrd) - 1);
    w += slow->commit();
  }
  // Deletes the correction, then clears the original's mark; the order follows only when it was
  // found.
  w += fz->go_to(rek_kor);
  w += fz->delete_record();
  w += fz->go_to(rek_org);
  w += fz->put_date("KORYGOWANO", "");
  w += fz->commit();
  if (jest_zam) {
    w += zamowienia->go_to(rek_zam);
    if (zaliczka) w += dolicz_zaliczke(*zamowienia, kwota, d, 1);
    if (zakoncz) w += zakoncz_zamowienie(*zamowienia, data_org, rd_org, nrd_org);
    w += zamowienia->commit();
  }
  if (!w.report("Nie skasowalem korekty FZ")) {
    rights::LOG_INCYDENT("cofniecie korekty FZ " + k.nrd + " niepelne", "ZROB_FZ_KOREKTA",
                         __LINE__);
    return std::nullopt;
  }
  return k;
}

}  // namespace

// Seeks the invoice by its full key and chooses by the sign of its amount. A positive invoice is
// corrected, a negative one (a correction) is undone, and zero does nothing.
std::optional<KluczFz> ZROB_FZ_KOREKTA(const KluczFz& k) {
  if (!JEST_FV_ZAL()) return std::nullopt;
  const Result<bool> f = szukaj_fz(k);
  if (!f.ok()) return store::show_failure("FZ", f.error()), std::nullopt;
  if (!*f) {
    _OKNO_("Brak FZ " + ALLTRIM(k.nrd) + " - sprawdz indeksy", 3);
    return std::nullopt;
  }
  const double kwota = store::AREA(kSlotZaliczki)->num("KWOTA");
  if (kwota > 0) return korekta(k);
  if (kwota < 0) return cofnij_korekte(k);
  return std::nullopt;
}

}  // namespace velt::documents
