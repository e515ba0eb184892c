// The posting unit: posting a document, taking it out of the books for a
// correction, deleting it, cancelling issue notes, and finishing at start
// what a workstation left half done.
#include "trade/ksiegowanie.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/korekta.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/dziennik.h"
#include "trade/linie.h"
#include "trade/rezerwacje.h"
#include "ui/dialogs.h"

namespace velt::trade {

using detail::Dziennik;
using detail::Zmiana;

namespace {

constexpr int kAs = 2, kDd = 4, kDow = 5, kDowod = 6, kFa = 7, kSlow = 9;
constexpr int kSekundyTypu = 30, kSekundy = 15;

int slot_rejestru(std::string_view kto) {
  if (kto == "O") return 3;
  if (kto == "D") return 103;
  if (kto == "P") return 104;
  if (kto == "F") return 203;
  return 0;
}

std::string klucz_karty(std::string_view mag, std::string_view indeks) {
  return PADR(mag, 1) + PADR(indeks, 8);
}

// The first value of the unit being planned that did not fit its field
// (empty: none). The unit is refused before anything is written: a value
// left out would post a document that disagrees with its lines.
std::string g_nie_miesci;
void nie_miesci(const Status& st, std::string_view pole) {
  if (!st.ok() && g_nie_miesci.empty()) g_nie_miesci = std::string(pole) + ": " + st.error().reason;
}
// Refuses the unit when a value did not fit; names the field.
bool wszystko_miesci(WynikKsiegowania& w) {
  if (g_nie_miesci.empty()) return true;
  w.blad = "wartosc";
  _OKNO_("Wartosc za duza, nie zapisalem: " + g_nie_miesci, 3);
  g_nie_miesci.clear();
  return false;
}

// Copies the fields both layouts have, by name and type.
void kopiuj(const xbase::Record& z, xbase::Record& do_) {
  const xbase::Structure& s = do_.structure();
  for (int i = 0; i < s.count(); ++i) {
    const xbase::Field& f = s.field(i);
    const int j = z.structure().index_of(f.name);
    if (j < 0 || z.structure().field(j).type != f.type) continue;
    switch (f.type) {
      case 'N':
        nie_miesci(do_.put_num_at(i, z.num_at(j)), f.name);
        break;
      case 'D':
        (void)do_.put_date_at(i, z.date_at(j));  // a date always fits
        break;
      case 'L':
        (void)do_.put_bool_at(i, z.logical_at(j));  // a logical always fits
        break;
      default:
        (void)do_.put_str_at(i, z.str_at(j));  // cut to the field as xBase does
    }
  }
}

void put(xbase::Record& r, const char* f, std::string_view v) {
  if (r.has(f)) (void)r.put_str(f, v);  // text is cut to the field
}
void put(xbase::Record& r, const char* f, double v) {
  if (r.has(f)) nie_miesci(r.put_num(f, v), f);
}
void put(xbase::Record& r, const char* f, const Date& d) {
  if (r.has(f)) (void)r.put_date(f, d.empty() ? "" : d.to_dbf());  // a date always fits
}

// The records this unit locked; released together at its end.
class Blokady {
 public:
  ~Blokady() { zwolnij(); }
  void dodaj(int slot) { sloty_.insert(slot); }
  void zwolnij() {
    for (int s : sloty_) {
      if (xbase::WorkArea* a = store::AREA(s)) (void)a->unlock();  // flushed by the unit before
    }
    sloty_.clear();
  }

 private:
  std::set<int> sloty_;
};

bool zablokuj(Blokady& b, int slot, std::uint32_t recno, int sekundy, const std::string& nazwa,
              WynikKsiegowania& w) {
  store::SELECT(slot);
  xbase::WorkArea* a = store::AREA(slot);
  if (a == nullptr || !a->go_to(recno).ok()) {
    w.blad = "brak rekordu: " + nazwa;
    _OKNO_("Nie moge odczytac: " + nazwa, 3);
    return false;
  }
  b.dodaj(slot);
  if (!store::REC_LOCK_TEZ(sekundy)) {
    w.zajety = nazwa;
    _OKNO_("Zajety rekord: " + nazwa, 3);
    return false;
  }
  return true;
}

// A stock card of the unit: the locked record and its planned state.
struct Karta {
  std::uint32_t recno = 0;  // 0: a new card, appended
  xbase::Record przed;
  xbase::Record po;
  StanKarty stan;
};

// A new card made from a line (a receipt of new goods, a transfer's target,
// a line whose card is missing).
xbase::Record karta_z_linii(const xbase::Record& linia, std::string_view mag) {
  xbase::Record k = store::AREA(kAs)->blank_record();
  put(k, "MAG", PADR(mag, 1));
  put(k, "INDEKS", linia.str("INDEKS"));
  put(k, "NAZWA", linia.str("NAZWA"));
  put(k, "JM", linia.str("JM"));
  put(k, "PKWIU", linia.str("PKWIU"));
  put(k, "SWW", linia.str("SWW"));
  put(k, "PODATEK0", linia.str("PODATEK0"));
  put(k, "CENA0", linia.num("CENA0"));
  if (linia.has("T_W_O_K")) put(k, "T_W_O_K", linia.str("T_W_O_K"));
  // Net and gross list prices from the line's price and basis.
  const double r = STAWKA(linia.str("PODATEK0"));
  if (ALLTRIM(linia.str("NB")) == "B") {
    put(k, "CENA2", linia.num("CENA"));
    put(k, "CENA", ROUND(linia.num("CENA") / (1 + r / 100), 2));
  } else {
    put(k, "CENA", linia.num("CENA"));
    put(k, "CENA2", ROUND(linia.num("CENA") * (1 + r / 100), 2));
  }
  return k;
}

// Locks (or plans to create) the card of mag + indeks.
Karta* karta(std::map<std::string, Karta>& karty, Blokady& b, std::string_view mag,
             const xbase::Record& linia, WynikKsiegowania& w) {
  const std::string klucz = klucz_karty(mag, linia.str("INDEKS"));
  if (auto it = karty.find(klucz); it != karty.end()) return &it->second;
  xbase::WorkArea* as = store::AREA(kAs);
  Karta k;
  // A card that cannot be looked up is not taken for a missing one (that
  // would add a second card of the same goods).
  Status st = as->set_order(1);
  if (st.ok()) st = as->seek(klucz);
  if (!st.ok()) {
    w.blad = "karta " + PADR(mag, 1) + " " + linia.str("INDEKS");
    store::show_failure("Nie moge odczytac: " + w.blad, st.error());
    return nullptr;
  }
  if (as->found()) {
    k.recno = as->recno();
    if (!zablokuj(b, kAs, k.recno, kSekundy, "karta " + PADR(mag, 1) + " " + linia.str("INDEKS"),
                  w)) {
      return nullptr;
    }
    k.przed = as->record();
  } else {
    k.przed = karta_z_linii(linia, mag);
  }
  k.stan = STAN_Z_REKORDU(k.przed);
  return &karty.emplace(klucz, std::move(k)).first->second;
}

// Locks the partner record; recno 0 when the partner is not in its
// register. False when it is busy or cannot be read.
bool partner(Blokady& b, const TypDowodu& typ, std::string_view odb, std::uint32_t& recno,
             xbase::Record& rec, WynikKsiegowania& w) {
  recno = 0;
  const int slot = slot_rejestru(typ.kto);
  xbase::WorkArea* z = store::AREA(slot);
  if (ALLTRIM(odb).empty() || z == nullptr) return true;
  // A register that cannot be read must not skip the partner's turnover.
  Status st = z->set_order(1);
  if (st.ok()) st = z->seek(PADR(odb, 8));
  if (!st.ok()) {
    w.blad = "kontrahent " + PADR(odb, 8);
    return store::show_failure("Nie moge odczytac: " + w.blad, st.error());
  }
  if (!z->found()) return true;
  recno = z->recno();
  if (!zablokuj(b, slot, recno, kSekundy, "kontrahent " + PADR(odb, 8), w)) return false;
  rec = z->record();
  return true;
}

LiniaKsiegowania linia_z(const xbase::Record& r) {
  LiniaKsiegowania l;
  l.mag = r.str("MAG");
  l.indeks = r.str("INDEKS");
  l.lp = r.str("LP");
  l.odb = r.str("ODB");
  l.ilosc = r.num("ILOSC");
  l.cena = r.num("CENA");
  l.cena0 = r.num("CENA0");
  l.podatek = r.num("PODATEK");
  l.wartosc = r.num("WARTOSC");
  l.nb = r.str("NB");
  l.podatek0 = r.str("PODATEK0");
  return l;
}

NaglowekKsiegowania nag_z(const xbase::Record& h, bool nowy) {
  NaglowekKsiegowania n;
  n.rd = h.str("RD");
  n.nrd = h.str("NRD");
  n.odb = h.str("ODB");
  n.spz = h.str("SPZ");
  n.data = Date::from_dbf(h.date("DATA"));
  n.tez = h.num("TEZ");
  n.kurs = h.num("KURS");
  n.nowy = nowy;
  n.odbiorca = h.str("ODBIORCA");
  return n;
}

// Whether rd + nrd is already a document; a failed look-up is returned, so
// that a number is never given out on a guess.
Result<bool> numer_zajety(std::string_view rd, std::string_view nrd) {
  xbase::WorkArea* dowod = store::AREA(kDowod);
  const int order = dowod->order();
  Status st = dowod->set_order(1);
  if (st.ok()) st = dowod->seek(PADR(rd, 3) + PADL(ALLTRIM(nrd), 8));
  const bool found = st.ok() && dowod->found();
  if (Status s = dowod->set_order(order); st.ok() && !s.ok()) st = std::move(s);
  if (!st.ok()) return st.error();
  return found;
}

// The warehouse a sale correction's returns go to: the letter after "MAG="
// in the type's description; "" when there is none.
std::string magazyn_zwrotow(const TypDowodu& typ) {
  if (!typ.korekta_sprzedazy()) return "";
  const size_t i = typ.opis.find("MAG=");
  if (i == std::string::npos || i + 4 >= typ.opis.size() || typ.opis[i + 4] == ' ') return "";
  return typ.opis.substr(i + 4, 1);
}

// The returnable-packaging program keeps no lines of quantity 0.
bool program_opakowan() { return J_NAZWA.find("OPAKOWANIA") != std::string::npos; }

std::string cel_przesuniecia(const TypDowodu& typ, const xbase::Record& linia) {
  if (!typ.przesuniecie()) return "";
  const std::string odb = LTRIM(linia.str("ODB"));
  if (odb.empty() || odb[0] == '0') return "";
  return odb.substr(0, 1);
}

// Empties the working lines after a unit: the table keeps its layout and
// index (and so does the line code buffer "dd_qr" when open); one that
// cannot be emptied so is made afresh.
bool oproznij_dd() {
  xbase::WorkArea* dd = store::AREA(kDd);
  xbase::WorkArea* qr = store::AREA(14);
  if (dd != nullptr && dd->zap().ok() &&
      (qr == nullptr || qr->alias() != "dd_qr" || qr->zap().ok())) {
    return true;
  }
  return store::NOWE_DD();
}

}  // namespace

namespace detail {

// Applies the journal's changes not yet done; `odzysk` at start. The
// journal notes them done together once all are applied: a change applied
// before a stop is recognised at the start by its record (OCEN) or, for an
// append, by its key.
bool apply_journal(const Dziennik& d, bool odzysk) {
  const auto zrobiona = [&](size_t n) { return n < d.zrobione.size() && d.zrobione[n]; };
  for (size_t n = 0; n < d.zmiany.size(); ++n) {
    if (zrobiona(n)) continue;
    const Zmiana& z = d.zmiany[n];
    if (!odzysk && z.rodzaj == 'A') {
      // The appends to one table that follow each other go in one step.
      std::vector<const Zmiana*> razem = {&z};
      size_t k = n + 1;
      for (; k < d.zmiany.size() && !zrobiona(k) && d.zmiany[k].rodzaj == 'A' &&
             d.zmiany[k].slot == z.slot;
           ++k) {
        razem.push_back(&d.zmiany[k]);
      }
      if (!DOPISZ(z.slot, razem)) return false;
      for (; n < k; ++n) {
        if (PO_ZMIANIE != nullptr) PO_ZMIANIE(static_cast<int>(n));
      }
      --n;
      continue;
    }
    if (!ZASTOSUJ(z, odzysk)) return false;
    if (PO_ZMIANIE != nullptr) PO_ZMIANIE(static_cast<int>(n));
  }
  return ZROBIONE_WSZYSTKIE();
}

// Takes to the disk the tables the unit's changes wrote (and `also`, tables
// written before the journal: posting's type counter), before the journal
// that could redo them goes away.
//
// On disks of this machine that is one sync of the filesystem for all of
// them, not one per table and index: the journal was made durable before
// the first table write, so until this sync a power failure leaves the
// journal, which the next start finishes, and after it the tables hold the
// whole unit. The journal's removal is not synced (it was not before
// either): the unit's records stay locked until it is gone, and a journal
// that comes back on its own finds its records holding its changes and
// counts them done. On a network share each table is committed alone.
bool commit_journal_tables(const Dziennik& d, std::initializer_list<int> also) {
  std::set<int> sloty(also);
  for (const Zmiana& z : d.zmiany) {
    if (z.rodzaj != 'L') sloty.insert(z.slot);
  }
  std::vector<std::filesystem::path> pliki;
  for (int s : sloty) {
    if (xbase::WorkArea* a = store::AREA(s)) pliki.emplace_back(a->path());
  }
  if (!sys::local_filesystems(pliki)) {
    for (int s : sloty) {
      if (xbase::WorkArea* a = store::AREA(s); a != nullptr && !a->commit().ok()) return false;
    }
    return true;
  }
  for (int s : sloty) {
    if (xbase::WorkArea* a = store::AREA(s); a != nullptr && !a->write_through().ok()) return false;
  }
  if (Status st = sys::sync_filesystems(pliki); !st.ok()) {
    return store::show_failure("Nie moge zapisac na dysk", st.error());
  }
  return true;
}

}  // namespace detail

namespace {

// Finishes what a journal of this workstation records: a journal not
// complete reached no table and goes; the updates not noted done are
// applied (each exactly once: the guard kept every other workstation off
// their records). A correction's journal stays, with its original, until
// the document is posted again.
bool dokoncz(const Dziennik& d) {
  if (!d.kompletny) return detail::USUN_DZIENNIK();
  if (!detail::apply_journal(d, true) || !detail::commit_journal_tables(d, {kSlow})) {
    _OKNO_("Nie moge dokonczyc zapisu dowodu z " + PLIK_DZIENNIKA(), 5);
    return false;
  }
  if (d.stan == 'K') return true;
  if (d.stan == 'P' && !sys::remove_file(sys::resolve(PLIK_REZERWACJI())).ok()) {
    _OKNO_("Nie moge usunac " + PLIK_REZERWACJI(), 3);
    return false;
  }
  return detail::USUN_DZIENNIK();
}

// A unit of this workstation that failed after writing its journal is
// finished before the next one starts: writing the next journal over it
// would lose the changes it still owes.
bool zalegly(WynikKsiegowania& w) {
  Dziennik d;
  if (!detail::CZYTAJ_DZIENNIK(d) || d.stan == 'K') return true;
  if (dokoncz(d)) return true;
  w.blad = "dziennik";
  return false;
}

// Writes the journal, applies it and finishes. A failure after the journal
// was written leaves it for the next start (and tries once more at once).
bool wykonaj(Dziennik& d, WynikKsiegowania& w) {
  detail::PILNUJ_REKORDOW();
  if (!detail::ZAPISZ_DZIENNIK(d)) {
    w.blad = "dziennik";
    return false;
  }
  d.zrobione.assign(d.zmiany.size(), false);
  bool ok = detail::apply_journal(d, false);
  if (!ok) {
    Dziennik jeszcze;
    ok = detail::CZYTAJ_DZIENNIK(jeszcze) && detail::apply_journal(jeszcze, true);
  }
  if (!ok || !detail::commit_journal_tables(d, {kSlow})) {
    w.blad = "zapis";
    _OKNO_("Dowod zostanie dokonczony przy nastepnym uruchomieniu", 3);
    return false;
  }
  if (d.stan == 'P' && !sys::remove_file(sys::resolve(PLIK_REZERWACJI())).ok()) {
    _OKNO_("Nie moge usunac " + PLIK_REZERWACJI(), 3);
  }
  if (d.stan != 'K' && !detail::USUN_DZIENNIK()) return false;
  return true;
}

Zmiana aktualizacja(int slot, std::uint32_t recno, const xbase::Record& przed,
                    const xbase::Record& po) {
  Zmiana z;
  z.rodzaj = 'U';
  z.slot = slot;
  z.recno = recno;
  z.przed = przed.bytes();
  z.po = po.bytes();
  return z;
}

Zmiana dopisanie(int slot, const xbase::Record& r, std::string klucz) {
  Zmiana z;
  z.rodzaj = 'A';
  z.slot = slot;
  if (auto n = store::AREA(slot)->reccount()) z.recno = *n;
  z.po = r.bytes();
  z.klucz = std::move(klucz);
  return z;
}

Zmiana usuniecie(int slot, std::uint32_t recno) {
  Zmiana z;
  z.rodzaj = 'D';
  z.slot = slot;
  z.recno = recno;
  return z;
}

struct Zapisany {
  std::uint32_t naglowek = 0;
  xbase::Record nag;
  std::vector<std::pair<std::uint32_t, xbase::Record>> linie;
  std::vector<std::pair<std::uint32_t, xbase::Record>> wpisy;  // fa_N
};

// The records of the sequence `klucz` from the first order of `a`, in key
// order; `wez` says which to keep. A failed seek or move is returned.
Status wpisy_klucza(xbase::WorkArea& a, const std::string& klucz,
                    std::vector<std::pair<std::uint32_t, xbase::Record>>& out,
                    bool (*wez)(const xbase::WorkArea&)) {
  store::RecordWalk walk(a);
  if (!walk.keep(a.set_order(1)) || !walk.keep(a.seek(klucz)) || !a.found()) {
    return walk.status();
  }
  for (; walk.more(); walk.next()) {
    if (a.str("RD") + a.str("NRD") != klucz) break;
    if (wez == nullptr || wez(a)) out.emplace_back(a.recno(), a.record());
  }
  return walk.status();
}

// A saved document with its lines and settlement entries: true when found,
// false when it is not there, the failure when it could not be read (a
// document half read must never be taken out of the books).
Result<bool> znajdz(std::string_view rd, std::string_view nrd, Zapisany& z) {
  const std::string klucz = PADR(rd, 3) + PADL(ALLTRIM(nrd), 8);
  xbase::WorkArea* dowod = store::AREA(kDowod);
  Status st = dowod->set_order(1);
  if (st.ok()) st = dowod->seek(klucz);
  if (!st.ok()) return st.error();
  if (!dowod->found()) return false;
  z.naglowek = dowod->recno();
  z.nag = dowod->record();
  if (st = wpisy_klucza(*store::AREA(kDow), klucz, z.linie, nullptr); !st.ok()) {
    return st.error();
  }
  if (xbase::WorkArea* fa = store::AREA(kFa); fa != nullptr) {
    st = wpisy_klucza(*fa, klucz, z.wpisy,
                      [](const xbase::WorkArea& a) { return a.str("MAG") != "0"; });
    if (!st.ok()) return st.error();
  }
  return true;
}

// znajdz for the screens: false with the failure said when the document
// could not be read.
bool znajdz_albo_powiedz(std::string_view rd, std::string_view nrd, Zapisany& z,
                         WynikKsiegowania& w, bool& jest) {
  const Result<bool> r = znajdz(rd, nrd, z);
  if (!r) {
    w.blad = "odczyt";
    store::show_failure("Nie moge odczytac dowodu " + PADR(rd, 3) + ALLTRIM(nrd), r.error());
    return false;
  }
  jest = *r;
  return true;
}

enum class Wycofanie { kKorekta, kKasowanie, kNotaWz };

// The document rd + nrd is no longer there to take out of the books.
void nie_ma_juz(Wycofanie tryb, std::string_view rd, std::string_view nrd) {
  switch (tryb) {
    case Wycofanie::kKorekta:
      _OKNO_("1. Nie ma juz dowodu", 2);
      _OKNO_("2. Nie ma juz dowodu", 2);
      break;
    case Wycofanie::kKasowanie:
      _OKNO_("Nie ma juz dowodu", 2);
      break;
    case Wycofanie::kNotaWz:
      _OKNO_("Nie ma juz dowodu " + PADR(rd, 3) + ALLTRIM(nrd), 2);
      break;
  }
}

// Whether the document, as read under its header's lock, may still be taken
// out of the books this way; a refusal is said.
bool wolno_wycofac(const xbase::Record& nag, Wycofanie tryb, WynikKsiegowania& w) {
  const std::string dowod = nag.str("RD") + ALLTRIM(nag.str("NRD"));
  if (nag.str("ODBIORCA").rfind(kZnacznikKorekty, 0) == 0) {
    if (tryb == Wycofanie::kKorekta && ALLTRIM(rights::M_NR) == "0") {
      _OKNO_(" - nie poprawiaj", 2);
    } else {
      if (tryb == Wycofanie::kKorekta) {
        _OKNO_(" - poprawe wybij sobie z glowy", 2);
        _OKNO_(" - poprawe wybij sobie z glowy", 2);
      } else {
        _OKNO_("Dowod jest poprawiany", 3);
      }
      w.blad = "w poprawie";
      return false;
    }
  }
  if (tryb == Wycofanie::kNotaWz && !ALLTRIM(nag.str("R_RD")).empty()) {
    _OKNO_(dowod + " jest juz na " + ALLTRIM(nag.str("R_RD")) + ALLTRIM(nag.str("R_NRD")), 3);
    w.blad = "na fakturze";
    return false;
  }
  return true;
}

// Locks a record of the document and takes its image as it stands under
// the lock; false (said) when it is gone or no longer the document's.
bool zablokuj_swiezy(Blokady& b, int slot, std::uint32_t recno, const std::string& klucz,
                     const std::string& nazwa, xbase::Record& obraz, WynikKsiegowania& w) {
  if (!zablokuj(b, slot, recno, kSekundy, nazwa, w)) return false;
  xbase::WorkArea* a = store::AREA(slot);
  if (a->deleted() || a->str("RD") + a->str("NRD") != klucz) {
    w.blad = "zmieniony";
    _OKNO_("Zmienila inna stacja: " + ALLTRIM(nazwa.substr(6)), 3);
    return false;
  }
  obraz = a->record();
  return true;
}

// Locks the saved document rd + nrd for taking it out of the books and
// reads it into `z` as it stands under the locks; false (said, in `w`)
// when it is gone, busy or may not be taken out this way.
//
// The header is locked before the document is read for the unit: another
// workstation may take the same document out between a first read and the
// lock, and a second take-out from that read would give its stock and
// turnover back twice. So the document is read again under the header's
// lock (every take-out and every correction holds it) and its state
// checked there; each line and entry is then taken as it stands under its
// own lock.
bool zablokuj_dokument(Blokady& b, std::string_view rd, std::string_view nrd, Wycofanie tryb,
                       Zapisany& z, WynikKsiegowania& w) {
  const std::string nazwa = "dowod " + PADR(rd, 3) + PADL(ALLTRIM(nrd), 8);
  // A document reposted meanwhile (a correction ends with a new header)
  // moves; its new header is locked in turn (the old one stays locked to
  // the unit's end: releasing it would release the unit's other records
  // of the table).
  bool jest = false;
  if (!znajdz_albo_powiedz(rd, nrd, z, w, jest)) return false;
  for (int proba = 0;; ++proba) {
    if (!jest) {
      nie_ma_juz(tryb, rd, nrd);
      w.blad = "brak";
      return false;
    }
    if (!zablokuj(b, kDowod, z.naglowek, kSekundy, nazwa, w)) return false;
    const std::uint32_t zablokowany = z.naglowek;
    z = Zapisany{};
    if (!znajdz_albo_powiedz(rd, nrd, z, w, jest)) return false;
    if (jest && z.naglowek == zablokowany) break;
    if (!jest) continue;
    if (proba == 2) {
      w.zajety = nazwa;
      _OKNO_("Zajety rekord: " + nazwa, 3);
      return false;
    }
  }
  if (!wolno_wycofac(z.nag, tryb, w)) return false;
  const std::string klucz_dowodu = z.nag.str("RD") + z.nag.str("NRD");
  for (auto& [recno, l] : z.linie) {
    if (!zablokuj_swiezy(b, kDow, recno, klucz_dowodu, nazwa + " poz." + l.str("LP"), l, w)) {
      return false;
    }
  }
  // An entry settled meanwhile is gone: nothing of it is taken back.
  std::vector<std::pair<std::uint32_t, xbase::Record>> wpisy;
  for (auto& [recno, e] : z.wpisy) {
    const std::string opis = "rozrachunek " + e.str("RD") + e.str("NRD");
    if (!zablokuj(b, kFa, recno, kSekundy, opis, w)) return false;
    xbase::WorkArea* fa = store::AREA(kFa);
    if (!fa->deleted() && fa->str("RD") + fa->str("NRD") == klucz_dowodu && fa->str("MAG") != "0") {
      wpisy.emplace_back(recno, fa->record());
    }
  }
  z.wpisy = std::move(wpisy);
  return true;
}

// Posting of a document given as its header and lines (images of "dowod"
// and "dow" records).
WynikKsiegowania zaksieguj(xbase::Record nag, std::vector<xbase::Record> linie, bool nowy,
                           bool druk_f, const std::vector<NotaWz>& noty = {}) {
  WynikKsiegowania w;
  const auto typ = TYP_DOWODU(nag.str("RD"));
  if (!typ) {
    w.blad = "typ";
    _OKNO_("Nie ma typu dowodu " + nag.str("RD"), 3);
    return w;
  }
  const int selected = store::SELECT();
  struct Przywroc {
    int s;
    ~Przywroc() { store::SELECT(s); }
  } przywroc{selected};

  if (!zalegly(w)) return w;

  // Pro formas are not posted: the working lines go.
  if (typ->proforma()) {
    if (!ZW_REZ_WYJSCIE()) return w;
    w.ok = oproznij_dd();
    return w;
  }

  // Every lock first: the issue notes the document replaces, the cards
  // (and transfer targets, and what this workstation holds reserved), the
  // partners, then the type.
  Blokady b;
  // Each note is read again under its header's lock and cancelled in this
  // same unit: a note another workstation invoices meanwhile refuses the
  // posting, so that its goods never leave twice.
  struct Nota {
    Zapisany z;
    TypDowodu typ;
  };
  std::vector<Nota> kasowane(noty.size());
  for (size_t i = 0; i < noty.size(); ++i) {
    if (!zablokuj_dokument(b, noty[i].rd, noty[i].nrd, Wycofanie::kNotaWz, kasowane[i].z, w)) {
      return w;
    }
    const auto t = TYP_DOWODU(kasowane[i].z.nag.str("RD"));
    if (!t) {
      w.blad = "typ";
      _OKNO_("Nie ma typu dowodu " + kasowane[i].z.nag.str("RD"), 3);
      return w;
    }
    kasowane[i].typ = *t;
  }
  std::map<std::string, Karta> karty;
  const bool bez_zerowych = program_opakowan();
  linie.erase(std::remove_if(linie.begin(), linie.end(),
                             [&](const xbase::Record& r) {
                               return ALLTRIM(r.str("INDEKS")).empty() ||
                                      (bez_zerowych && r.num("ILOSC") == 0);
                             }),
              linie.end());
  // A sale correction of a type with "MAG=" takes its returns into that
  // warehouse (its card made from the line when missing).
  if (const std::string mag = magazyn_zwrotow(*typ); !mag.empty()) {
    for (xbase::Record& l : linie) {
      if (l.num("ILOSC") < 0) put(l, "MAG", mag);
    }
  }
  // Cards are locked in the order of their keys, so that workstations
  // posting at once never wait on each other in a circle.
  std::map<std::string, std::pair<std::string, const xbase::Record*>> do_blokady;
  for (const xbase::Record& l : linie) {
    do_blokady.emplace(klucz_karty(l.str("MAG"), l.str("INDEKS")), std::pair{l.str("MAG"), &l});
    if (const std::string cel = cel_przesuniecia(*typ, l); !cel.empty()) {
      do_blokady.emplace(klucz_karty(cel, l.str("INDEKS")), std::pair{cel, &l});
    }
  }
  for (const Nota& nota : kasowane) {
    for (const auto& [recno, l] : nota.z.linie) {
      do_blokady.emplace(klucz_karty(l.str("MAG"), l.str("INDEKS")), std::pair{l.str("MAG"), &l});
      if (const std::string cel = cel_przesuniecia(nota.typ, l); !cel.empty()) {
        do_blokady.emplace(klucz_karty(cel, l.str("INDEKS")), std::pair{cel, &l});
      }
    }
  }
  const auto rezerwacje = REZERWACJE_STACJI();
  std::vector<xbase::Record> wzory;
  wzory.reserve(rezerwacje.size());
  for (const auto& [k, q] : rezerwacje) {
    xbase::Record wzor = store::AREA(kDow)->blank_record();
    put(wzor, "INDEKS", k.second);
    wzory.push_back(std::move(wzor));
    do_blokady.emplace(klucz_karty(k.first, k.second), std::pair{k.first, &wzory.back()});
  }
  for (const auto& [klucz, co] : do_blokady) {
    if (karta(karty, b, co.first, *co.second, w) == nullptr) return w;
  }
  for (const auto& [k, q] : rezerwacje) {
    // A card that is gone holds nothing.
    if (karty.at(klucz_karty(k.first, k.second)).recno == 0) karty.erase(klucz_karty(k.first, k.second));
  }
  std::uint32_t z_recno = 0;
  xbase::Record z_przed;
  if (!partner(b, *typ, nag.str("ODB"), z_recno, z_przed, w)) return w;
  // The partners' turnover the unit changes, by register and record: before
  // and after.
  std::map<std::pair<int, std::uint32_t>, std::pair<xbase::Record, xbase::Record>> obroty;
  const auto obrot = [&obroty](int slot, std::uint32_t recno,
                               const xbase::Record& przed) -> xbase::Record& {
    return obroty.try_emplace({slot, recno}, przed, przed).first->second.second;
  };
  if (z_recno != 0) obrot(slot_rejestru(typ->kto), z_recno, z_przed);
  for (const Nota& nota : kasowane) {
    if (nota.z.wpisy.empty()) continue;
    std::uint32_t recno = 0;
    xbase::Record przed;
    if (!partner(b, nota.typ, nota.z.nag.str("ODB"), recno, przed, w)) return w;
    if (recno == 0) continue;
    xbase::Record& po = obrot(slot_rejestru(nota.typ.kto), recno, przed);
    const bool tabela_walut = FILE_X("WAL.DBF");
    for (const auto& [n, e] : nota.z.wpisy) {
      const Rozrachunek r = OBROT_WPISU(nota.typ, e, tabela_walut);
      put(po, "OBWN", ROUND(po.num("OBWN") - r.obwn, 2));
      put(po, "OBMA", ROUND(po.num("OBMA") - r.obma, 2));
    }
  }
  xbase::WorkArea* slow = store::AREA(kSlow);
  if (!slow->seek(PADR(nag.str("RD"), 3)).ok() || !slow->found()) {
    w.blad = "typ";
    return w;
  }
  if (!zablokuj(b, kSlow, slow->recno(), kSekundyTypu, "typ " + nag.str("RD"), w)) return w;

  // The number, under the type's lock: taken now, or the printed one; a
  // number another document meanwhile got moves to the next free one.
  const std::string rd = PADR(nag.str("RD"), 3);
  std::string nrd = nag.str("NRD");
  long licznik_przed = -1;  // the counter this unit raised, to give back on a refusal
  if (nowy) {
    const long licznik = static_cast<long>(slow->num("NRD"));
    long numer = druk_f ? NRD_LICZBA(nrd) : licznik + 1;
    if (numer <= 0) numer = licznik + 1;
    bool zmieniony = false;
    for (;;) {
      const Result<bool> zajety = numer_zajety(rd, NRD_TEKST(numer));
      if (!zajety) {
        w.blad = "dowod";
        store::show_failure("Nie moge sprawdzic numeru " + rd, zajety.error());
        return w;
      }
      if (!*zajety) break;
      ++numer, zmieniony = true;
    }
    if (zmieniony) _OKNO_("Zmienilem numer !!", 3);
    nrd = NRD_TEKST(numer);
    if (numer > licznik) {
      store::SELECT(kSlow);
      // Flushed for the other workstations to see at once; it reaches the
      // disk with the unit's tables (a counter lost with the power moves
      // the next document past a number in use, as above).
      if (!slow->put_num("NRD", numer).ok() || !slow->flush().ok()) {
        w.blad = "typ";
        _OKNO_("Nie moge zapisac licznika " + rd, 3);
        return w;
      }
      licznik_przed = licznik;
    }
    put(nag, "NRD", nrd);
    M_NRD = nrd;
  }

  // The notes' goods come back first, then the lines take them out.
  std::set<std::string> ruszone;  // the cards the lines moved, valued at the end
  for (const Nota& nota : kasowane) {
    const NaglowekKsiegowania nn = nag_z(nota.z.nag, false);
    for (const auto& [recno, l] : nota.z.linie) {
      Karta& k = karty.at(klucz_karty(l.str("MAG"), l.str("INDEKS")));
      Karta* cel = nullptr;
      if (const std::string c = cel_przesuniecia(nota.typ, l); !c.empty()) {
        cel = &karty.at(klucz_karty(c, l.str("INDEKS")));
        ruszone.insert(klucz_karty(c, l.str("INDEKS")));
      }
      (void)EFEKT_LINII(nota.typ, nn, linia_z(l), -1, k.stan, cel ? &cel->stan : nullptr);  // prices stay
      ruszone.insert(klucz_karty(l.str("MAG"), l.str("INDEKS")));
    }
  }
  // The lines, their stock and the header's totals.
  const NaglowekKsiegowania n = nag_z(nag, nowy);
  double w0 = 0, vat = 0, netto = 0, opa = 0;
  long lp = 0;
  for (xbase::Record& l : linie) {
    put(l, "RD", rd);
    put(l, "NRD", nrd);
    put(l, "R_P", typ->r_p);
    put(l, "S_Z", typ->s_z);
    put(l, "KTO", typ->kto);
    if (!typ->przesuniecie()) put(l, "ODB", nag.str("ODB"));
    put(l, "DATA", n.data);
    put(l, "LP", LP_TEKST(++lp));
    if (typ->sprzedaz() && ALLTRIM(l.str("NB")).empty()) put(l, "NB", typ->paragon() ? "B" : "N");
    Karta& k = karty.at(klucz_karty(l.str("MAG"), l.str("INDEKS")));
    ruszone.insert(klucz_karty(l.str("MAG"), l.str("INDEKS")));
    Karta* cel = nullptr;
    if (const std::string c = cel_przesuniecia(*typ, l); !c.empty()) {
      cel = &karty.at(klucz_karty(c, l.str("INDEKS")));
      ruszone.insert(klucz_karty(c, l.str("INDEKS")));
    }
    const double cena0 = EFEKT_LINII(*typ, n, linia_z(l), +1, k.stan, cel ? &cel->stan : nullptr);
    put(l, "CENA0", store::RD_CENA0(cena0));
    const double q = l.num("ILOSC");
    const double koszt = NEWROUND(q * l.num("CENA0"), 2);
    w0 += koszt;
    vat += l.num("PODATEK");
    const std::string nb = ALLTRIM(l.str("NB"));
    netto += nb == "B" ? l.num("WARTOSC") - l.num("PODATEK") : nb == "0" ? koszt : l.num("WARTOSC");
    const bool kaucja = k.przed.has("T_W_O_K") && ALLTRIM(k.przed.str("T_W_O_K")) == "KAUCJA";
    if (kaucja ||
        (ALLTRIM(l.str("INDEKS")) == ALLTRIM(J_OPA) && ALLTRIM(l.str("PODATEK0")) == "ZW")) {
      opa += l.num("WARTOSC");
    }
  }
  for (const auto& [k, q] : rezerwacje) {
    if (auto it = karty.find(klucz_karty(k.first, k.second)); it != karty.end()) {
      it->second.stan.rezerwa0 -= q;
    }
  }
  for (const std::string& klucz : ruszone) WYCEN_KARTE(karty.at(klucz).stan, klucz.substr(0, 1));
  if (typ->wewnetrzny_xy()) netto = w0;
  put(nag, "WARTOSC0", NEWROUND(w0, 2));
  put(nag, "NETTO", NEWROUND(netto, 2));
  put(nag, "VAT", NEWROUND(vat, 2));
  put(nag, "OPA", NEWROUND(opa, 2));
  put(nag, "R_DATA", Date::today());
  put(nag, "R_CZAS", store::TIME());
  if (!nowy) put(nag, "ZAP", "2");
  const double kwota = NEWROUND(nag.num("NETTO") + nag.num("VAT") + nag.num("RESZTA") +
                                    nag.num("RESZTA_P"),
                                2);
  const double wplata = nag.num("KWOTA");

  // The journal's changes: updates of locked records first, then appends
  // (an append releases the other record locks of its table).
  Dziennik d;
  d.stan = 'P';
  for (auto& [klucz, k] : karty) {
    k.po = k.przed;
    nie_miesci(STAN_DO_REKORDU(k.stan, k.po), "karta " + klucz);
    if (k.recno != 0) d.zmiany.push_back(aktualizacja(kAs, k.recno, k.przed, k.po));
  }
  // The settlement entry, and the partner's turnover taken from it (the
  // reversal takes the same amounts back out).
  xbase::WorkArea* fa = store::AREA(kFa);
  const bool rozrachunek = !ALLTRIM(nag.str("ODB")).empty() && fa != nullptr && fa->has("MAG");
  xbase::Record e;
  if (rozrachunek) {
    const double potracenie = POTRACENIE_ROLNIKA(*typ, nag.num("NETTO"), n.data, M_DATA_RR);
    const Rozrachunek r = EFEKT_DOKUMENTU(*typ, kwota, wplata, potracenie);
    e = fa->blank_record();
    put(e, "ODB", nag.str("ODB"));
    put(e, "DATA", n.data);
    put(e, "MAG", ALLTRIM(nag.str("MAG")).empty() ? std::string("1") : nag.str("MAG"));
    put(e, "RD", rd);
    put(e, "NRD", nrd);
    put(e, "R_P", typ->r_p);
    const std::string uwagi = nag.str("ODBIORCA");
    put(e, "TRESC",
        uwagi.rfind("!!!", 0) == 0                 ? uwagi
        : ALLTRIM(nag.str("ODB")) == "DETAL"        ? nag.str("ODBIORC1")
                                                    : std::string());
    put(e, "SPZ", nag.str("SPZ"));
    put(e, "TEZ", nag.num("TEZ"));
    put(e, "TERMIN", n.data + static_cast<int>(nag.num("TEZ")));
    put(e, "KTO", typ->kto);
    put(e, "OBWN", r.obwn);
    put(e, "OBMA", r.obma);
    if (n.kurs != 0 && n.kurs != 1) {
      for (const char* f : {"WALUTA", "WALUTA_X"}) {
        if (nag.has(f)) put(e, f, nag.str(f));
      }
      put(e, "KURS", n.kurs);
      if (nag.has("KURS_1")) put(e, "KURS_1", nag.num("KURS_1"));
      if (nag.has("DOLAR")) put(e, "DOLAR", nag.num("DOLAR"));
      if (nag.has("DATA_KURSU")) put(e, "DATA_KURSU", Date::from_dbf(nag.date("DATA_KURSU")));
    }
  }
  if (rozrachunek && z_recno != 0) {
    const Rozrachunek r = OBROT_WPISU(*typ, e, FILE_X("WAL.DBF"));
    xbase::Record& z_po = obrot(slot_rejestru(typ->kto), z_recno, z_przed);
    put(z_po, "OBWN", ROUND(z_po.num("OBWN") + r.obwn, 2));
    put(z_po, "OBMA", ROUND(z_po.num("OBMA") + r.obma, 2));
  }
  for (const auto& [rekord, zmiana] : obroty) {
    if (zmiana.first.bytes() != zmiana.second.bytes()) {
      d.zmiany.push_back(aktualizacja(rekord.first, rekord.second, zmiana.first, zmiana.second));
    }
  }
  // The notes: marked with this document, then deleted with their lines
  // and entries (before the appends, which release the locks of a table).
  for (const Nota& nota : kasowane) {
    xbase::Record h_po = nota.z.nag;
    put(h_po, "R_RD", rd);
    put(h_po, "R_NRD", nrd);
    h_po.set_deleted(true);
    d.zmiany.push_back(aktualizacja(kDowod, nota.z.naglowek, nota.z.nag, h_po));
    d.zmiany.push_back(usuniecie(kDowod, nota.z.naglowek));
    for (const auto& [recno, l] : nota.z.linie) d.zmiany.push_back(usuniecie(kDow, recno));
    for (const auto& [recno, e] : nota.z.wpisy) d.zmiany.push_back(usuniecie(kFa, recno));
  }
  for (auto& [klucz, k] : karty) {
    if (k.recno == 0) d.zmiany.push_back(dopisanie(kAs, k.po, klucz));
  }
  d.zmiany.push_back(dopisanie(kDowod, nag, rd + nrd));
  for (const xbase::Record& l : linie) {
    d.zmiany.push_back(dopisanie(kDow, l, rd + nrd + l.str("LP")));
  }
  if (rozrachunek) d.zmiany.push_back(dopisanie(kFa, e, rd + nrd));
  if (!wszystko_miesci(w)) {
    // Still under the type's lock: the number goes back, nothing else was written.
    store::SELECT(kSlow);
    if (licznik_przed >= 0 &&
        (!slow->put_num("NRD", licznik_przed).ok() || !slow->flush().ok())) {
      _OKNO_("Nie moge zapisac licznika " + rd, 3);
    }
    return w;
  }
  // An append leaves its record locked: the unit's end releases the new
  // header, lines and entry as well, for other workstations to settle,
  // correct or cancel the document at once.
  for (int slot : {kDowod, kDow, kFa}) b.dodaj(slot);
  if (!wykonaj(d, w)) return w;
  b.zwolnij();
  for (const Nota& nota : kasowane) {
    rights::LOG_INCYDENT("kasuje " + nota.z.nag.str("RD") + ALLTRIM(nota.z.nag.str("NRD")) +
                             " dla " + rd + ALLTRIM(nrd),
                         "KASUJ_WZ", __LINE__);
  }
  DRUK_F = false;  // the number is used; the next document takes its own
  if (!oproznij_dd()) {
    w.blad = "dd";
    return w;
  }
  w.ok = true;
  return w;
}

// The header of the working document as a "dowod" record.
xbase::Record naglowek_z_pamieci(const TypDowodu& typ) {
  xbase::Record h = store::AREA(kDowod)->blank_record();
  put(h, "R_P", typ.r_p);
  put(h, "S_Z", typ.s_z);
  put(h, "RD", PADR(M_RD, 3));
  put(h, "NRD", M_NRD);
  put(h, "DATA", M_DATA);
  put(h, "DATA_WYD", M_DATA_WYD.empty() ? M_DATA : M_DATA_WYD);
  put(h, "MAG", M_MAG);
  put(h, "KTO", typ.kto);
  put(h, "ODB", M_ODB);
  put(h, "REGON", M_REGON);
  put(h, "NIP_KRAJ", M_NIP_KRAJ);
  put(h, "NODB", M_NODB);
  put(h, "NODB1", M_NODB1);
  put(h, "NODB2", M_NODB2);
  put(h, "UODB", M_UODB);
  put(h, "KODB", M_KODB);
  put(h, "MODB", M_MODB);
  put(h, "RESZTA", M_RESZTA);
  put(h, "RESZTA_P", M_RESZTA_P);
  put(h, "RESZTA0", M_RESZTA0);
  put(h, "SPZ", M_SPZ);
  put(h, "TEZ", M_TEZ);
  double kwota = M_WPLATA;
  if (ALLTRIM(M_SPZ) == "G" && !ALLTRIM(M_SPZ2).empty()) kwota -= M_KWOTA2;
  put(h, "KWOTA", NEWROUND(kwota, 2));
  put(h, "SPZ2", M_SPZ2);
  put(h, "TEZ2", M_TEZ2);
  put(h, "KWOTA2", M_KWOTA2);
  put(h, "B100", M_B100);
  put(h, "B50", M_B50);
  put(h, "B20", M_B20);
  put(h, "B10", M_B10);
  put(h, "B05", M_B05);
  std::string uwagi = M_ODBIORCA;
  if (uwagi.rfind(kZnacznikKorekty, 0) == 0) uwagi = uwagi.substr(kZnacznikKorekty.size());
  if (typ.zakup() && ALLTRIM(uwagi).empty()) {
    uwagi = store::TIME() + " " + M_DATA.to_text() + " - PISZ NR FV";
  }
  put(h, "ODBIORCA", uwagi);
  put(h, "ODBIORC1", M_SRAB != 0 ? "r.sym" + STR(M_SRAB, 4, 1) + M_ODBIORC1 : M_ODBIORC1);
  put(h, "KSEF", UPPER(M_KSEF));
  put(h, "OPERATOR", rights::M_NR);
  put(h, "KIER", M_KIER);
  put(h, "KOMU", M_KOMU);
  const std::string wal = ALLTRIM(M_WALUTA).empty() ? ALLTRIM(M_WAL) : ALLTRIM(M_WALUTA);
  if (!wal.empty() && wal != "PLN") {
    put(h, "WALUTA", wal);
    put(h, "WALUTA_X", "X");
    put(h, "KURS", M_KURS);
    put(h, "KURS_1", M_KURS_1);
    put(h, "DATA_KURSU", M_DATA_KURSU);
    put(h, "DOLAR", M_DOLAR);
  }
  put(h, "DATA_FA", M_DATA_FA);
  put(h, "JPK_XX", M_JPK_XX);
  put(h, "TYP_DOK", typ.ma("ROLNIK") ? std::string("VAT_RR") : M_TYP_DOK);
  return h;
}

void naglowek_do_pamieci(const xbase::Record& h) {
  M_RD = PADR(h.str("RD"), 3);
  M_NRD = h.str("NRD");
  M_DATA = Date::from_dbf(h.date("DATA"));
  M_DATA_WYD = Date::from_dbf(h.date("DATA_WYD"));
  M_MAG = h.str("MAG");
  M_ODB = h.str("ODB");
  M_REGON = h.str("REGON");
  M_NIP_KRAJ = h.str("NIP_KRAJ");
  M_NODB = h.str("NODB");
  M_NODB1 = h.str("NODB1");
  M_NODB2 = h.str("NODB2");
  M_UODB = h.str("UODB");
  M_KODB = h.str("KODB");
  M_MODB = h.str("MODB");
  M_RESZTA = h.num("RESZTA");
  M_RESZTA_P = h.num("RESZTA_P");
  M_RESZTA0 = h.str("RESZTA0");
  M_SPZ = h.str("SPZ");
  M_TEZ = h.num("TEZ");
  M_WPLATA = h.num("KWOTA");
  M_SPZ2 = h.str("SPZ2");
  M_TEZ2 = h.num("TEZ2");
  M_KWOTA2 = h.num("KWOTA2");
  M_B100 = h.num("B100");
  M_B50 = h.num("B50");
  M_B20 = h.num("B20");
  M_B10 = h.num("B10");
  M_B05 = h.num("B05");
  std::string uwagi = h.str("ODBIORCA");
  if (uwagi.rfind(kZnacznikKorekty, 0) == 0) uwagi = uwagi.substr(kZnacznikKorekty.size());
  M_ODBIORCA = uwagi;
  M_ODBIORC1 = h.str("ODBIORC1");
  M_KSEF = h.str("KSEF");
  M_KIER = h.str("KIER");
  if (h.has("KOMU")) M_KOMU = h.str("KOMU");
  M_WAL = h.str("WALUTA");
  M_WALUTA = h.str("WALUTA");
  M_WALUTA_X = h.str("WALUTA_X");
  M_KURS = h.num("KURS");
  M_KURS_1 = h.num("KURS_1");
  M_DATA_KURSU = Date::from_dbf(h.date("DATA_KURSU"));
  M_DOLAR = h.num("DOLAR");
  M_DATA_FA = Date::from_dbf(h.date("DATA_FA"));
  M_JPK_XX = h.str("JPK_XX");
  M_TYP_DOK = h.str("TYP_DOK");
  M2_WARTOSC = NEWROUND(h.num("NETTO") + h.num("VAT"), 2);
  DRUK_F = true;
}

// The lines of the working table as "dow" records, in record order; the
// first line that cannot be read ends it with its failure.
Result<std::vector<xbase::Record>> linie_dd() {
  std::vector<xbase::Record> out;
  xbase::WorkArea* dd = store::AREA(kDd);
  xbase::WorkArea* dow = store::AREA(kDow);
  const int order = dd->order();
  Status st = dd->set_order(0);
  if (st.ok()) {
    st = store::for_each_record(*dd, [&](xbase::WorkArea& a) -> Status {
      xbase::Record r = dow->blank_record();
      kopiuj(a.record(), r);
      out.push_back(std::move(r));
      return Status::Ok();
    });
  }
  if (Status s = dd->set_order(order); st.ok() && !s.ok()) st = std::move(s);
  if (!st.ok()) return st.error();
  return out;
}

// Fills a fresh working table with the lines, renumbered.
bool do_dd(const std::vector<xbase::Record>& linie) {
  if (!store::NOWE_DD()) return false;
  g_nie_miesci.clear();
  xbase::WorkArea* dd = store::AREA(kDd);
  long lp = 0;
  for (const xbase::Record& l : linie) {
    xbase::Record r = dd->blank_record();
    kopiuj(l, r);
    (void)r.put_str("LP", LP_TEKST(++lp));  // "LP" is a field of every working table
    auto added = dd->try_append(r);
    if (!added || !*added) {
      _OKNO_("Nie moge zapisac " + dd->path(), 3);
      return false;
    }
  }
  WynikKsiegowania w;
  return wszystko_miesci(w) && dd->flush().ok();
}

// Takes the saved document rd + nrd out of the books with posting's
// effects at sign -1: for a correction (kept in the journal, lines
// reserved again), a deletion, or an issue note an invoice replaces. `z`
// receives the document as it was taken out.
WynikKsiegowania wycofaj(std::string_view rd, std::string_view nrd, Wycofanie tryb, Zapisany& z,
                         std::string_view rd_f = {}, std::string_view nrd_f = {}) {
  WynikKsiegowania w;
  const int selected = store::SELECT();
  struct Przywroc {
    int s;
    ~Przywroc() { store::SELECT(s); }
  } przywroc{selected};

  g_nie_miesci.clear();
  if (!zalegly(w)) return w;
  Blokady b;
  if (!zablokuj_dokument(b, rd, nrd, tryb, z, w)) return w;
  const auto typ = TYP_DOWODU(z.nag.str("RD"));
  if (!typ) {
    w.blad = "typ";
    _OKNO_("Nie ma typu dowodu " + z.nag.str("RD"), 3);
    return w;
  }
  std::map<std::string, Karta> karty;
  std::map<std::string, std::pair<std::string, const xbase::Record*>> do_blokady;
  for (const auto& [recno, l] : z.linie) {
    do_blokady.emplace(klucz_karty(l.str("MAG"), l.str("INDEKS")), std::pair{l.str("MAG"), &l});
    if (const std::string cel = cel_przesuniecia(*typ, l); !cel.empty()) {
      do_blokady.emplace(klucz_karty(cel, l.str("INDEKS")), std::pair{cel, &l});
    }
  }
  for (const auto& [klucz, co] : do_blokady) {
    Karta* k = karta(karty, b, co.first, *co.second, w);
    if (k == nullptr) return w;
    if (k->recno == 0 && tryb == Wycofanie::kKorekta) {
      _OKNO_("BRAK ASORTYMENTU W KATALOGU !", 2);
      _OKNO_("BEDA PROBLEMY !", 2);
    }
  }
  std::uint32_t z_recno = 0;
  xbase::Record z_przed;
  if (!partner(b, *typ, z.nag.str("ODB"), z_recno, z_przed, w)) return w;

  // Stock, reservations, turnover.
  const NaglowekKsiegowania n = nag_z(z.nag, false);
  const bool rezerwuje = tryb == Wycofanie::kKorekta && TYP_REZERWUJE(*typ, z.nag.str("ODBIORCA"), 2);
  Dziennik d;
  d.stan = tryb == Wycofanie::kKorekta ? 'K' : 'S';
  std::vector<std::string> ksiega;
  std::set<std::string> ruszone;  // the cards the lines moved, valued at the end
  const std::string znacznik = "@" + z.nag.str("RD") + ALLTRIM(z.nag.str("NRD")) + "@" + store::TIME();
  for (const auto& [recno, l] : z.linie) {
    Karta& k = karty.at(klucz_karty(l.str("MAG"), l.str("INDEKS")));
    Karta* cel = nullptr;
    if (const std::string c = cel_przesuniecia(*typ, l); !c.empty()) {
      cel = &karty.at(klucz_karty(c, l.str("INDEKS")));
    }
    (void)EFEKT_LINII(*typ, n, linia_z(l), -1, k.stan, cel ? &cel->stan : nullptr);  // prices stay
    ruszone.insert(klucz_karty(l.str("MAG"), l.str("INDEKS")));
    if (cel != nullptr) ruszone.insert(klucz_karty(cel_przesuniecia(*typ, l), l.str("INDEKS")));
    const double q = l.num("ILOSC");
    if (rezerwuje && q > 0 && k.recno != 0) {
      k.stan.rezerwa0 += q;
      char buf[96];
      std::snprintf(buf, sizeof buf, "K %s %s %.3f 0 %s\n", PADR(l.str("MAG"), 1).c_str(),
                    PADR(l.str("INDEKS"), 8).c_str(), q, znacznik.c_str());
      ksiega.push_back(buf);
    }
    if (tryb == Wycofanie::kKorekta) d.linie.push_back(l.bytes());
  }
  for (const std::string& klucz : ruszone) WYCEN_KARTE(karty.at(klucz).stan, klucz.substr(0, 1));
  for (auto& [klucz, k] : karty) {
    k.po = k.przed;
    nie_miesci(STAN_DO_REKORDU(k.stan, k.po), "karta " + klucz);
    if (k.recno != 0) d.zmiany.push_back(aktualizacja(kAs, k.recno, k.przed, k.po));
  }
  if (z_recno != 0 && !z.wpisy.empty()) {
    xbase::Record z_po = z_przed;
    const bool tabela_walut = FILE_X("WAL.DBF");
    for (const auto& [recno, e] : z.wpisy) {
      const Rozrachunek obrot = OBROT_WPISU(*typ, e, tabela_walut);
      put(z_po, "OBWN", ROUND(z_po.num("OBWN") - obrot.obwn, 2));
      put(z_po, "OBMA", ROUND(z_po.num("OBMA") - obrot.obma, 2));
    }
    d.zmiany.push_back(aktualizacja(slot_rejestru(typ->kto), z_recno, z_przed, z_po));
  }
  for (const std::string& l : ksiega) {
    Zmiana zm;
    zm.rodzaj = 'L';
    zm.klucz = l;
    d.zmiany.push_back(std::move(zm));
  }
  // The header marked, then deleted; the lines and entries deleted.
  xbase::Record h_po = z.nag;
  if (tryb == Wycofanie::kKorekta) {
    d.naglowek = z.nag.bytes();
    put(h_po, "ODBIORCA", kZnacznikKorekty + z.nag.str("ODBIORCA"));
    put(h_po, "ZAP", "2");
    put(h_po, "OPERATOR", rights::M_NR);
    put(h_po, "R_DATA", Date::today());
    put(h_po, "R_CZAS", store::TIME());
  } else if (tryb == Wycofanie::kNotaWz) {
    put(h_po, "R_RD", rd_f);
    put(h_po, "R_NRD", nrd_f);
  }
  h_po.set_deleted(true);
  d.zmiany.push_back(aktualizacja(kDowod, z.naglowek, z.nag, h_po));
  d.zmiany.push_back(usuniecie(kDowod, z.naglowek));
  for (const auto& [recno, l] : z.linie) d.zmiany.push_back(usuniecie(kDow, recno));
  for (const auto& [recno, e] : z.wpisy) d.zmiany.push_back(usuniecie(kFa, recno));
  if (!wszystko_miesci(w)) return w;
  if (!wykonaj(d, w)) return w;
  w.ok = true;
  return w;
}

// The original of a correction held in the journal.
bool oryginal(const Dziennik& d, xbase::Record& nag, std::vector<xbase::Record>& linie) {
  if (d.stan != 'K' || d.naglowek.empty()) return false;
  nag = store::AREA(kDowod)->blank_record();
  if (nag.bytes().size() != d.naglowek.size()) return false;
  nag.bytes() = d.naglowek;
  nag.set_deleted(false);
  for (const std::string& b : d.linie) {
    xbase::Record r = store::AREA(kDow)->blank_record();
    if (r.bytes().size() != b.size()) return false;
    r.bytes() = b;
    r.set_deleted(false);
    linie.push_back(std::move(r));
  }
  return true;
}

}  // namespace

WynikKsiegowania REP_DOW_WITH_D(const std::vector<NotaWz>& noty) {
  WynikKsiegowania w;
  g_nie_miesci.clear();
  const auto typ = TYP_DOWODU(M_RD);
  if (!typ) {
    w.blad = "typ";
    _OKNO_("Nie ma typu dowodu " + M_RD, 3);
    return w;
  }
  if (!JAKA_WARTOSC(999)) {
    w.blad = "dd";
    return w;
  }
  if (ALLTRIM(M_SPZ) == "G" && ALLTRIM(M_RD) != "BO") M_WPLATA = M_WARTOSC;
  auto linie = linie_dd();
  if (!linie) {
    w.blad = "dd";
    store::show_failure("Nie moge odczytac pozycji", linie.error());
    return w;
  }
  return zaksieguj(naglowek_z_pamieci(*typ), std::move(*linie), KLUCZ != 2, DRUK_F,
                   KLUCZ != 2 ? noty : std::vector<NotaWz>{});
}

WynikKsiegowania REP_D_WITH_DOW() {
  WynikKsiegowania w;
  Zapisany z;
  if (KLUCZ == 2) {
    w = wycofaj(M_RD, M_NRD, Wycofanie::kKorekta, z);
    if (!w.ok) return w;
  } else {
    bool jest = false;
    if (!znajdz_albo_powiedz(M_RD, M_NRD, z, w, jest)) return w;
    if (!jest) {
      nie_ma_juz(Wycofanie::kKorekta, M_RD, M_NRD);
      w.blad = "brak";
      return w;
    }
  }
  std::vector<xbase::Record> linie;
  for (const auto& [recno, l] : z.linie) linie.push_back(l);
  naglowek_do_pamieci(z.nag);
  if (!linie.empty()) M_NB = ALLTRIM(linie.front().str("NB")) == "B" ? "B" : "N";
  w.ok = do_dd(linie);
  if (!w.ok) w.blad = "dd";
  return w;
}

bool JEST_KOREKTA_W_TOKU() {
  Dziennik d;
  return detail::CZYTAJ_DZIENNIK(d) && d.stan == 'K' && d.kompletny;
}

WynikKsiegowania PRZYWROC_KOREKTE() {
  WynikKsiegowania w;
  Dziennik d;
  xbase::Record nag;
  std::vector<xbase::Record> linie;
  if (!detail::CZYTAJ_DZIENNIK(d) || !oryginal(d, nag, linie)) {
    w.blad = "brak";
    return w;
  }
  g_nie_miesci.clear();
  return zaksieguj(nag, linie, false, true);
}

WynikKsiegowania KASUJ_DOWOD(std::string_view rd, std::string_view nrd) {
  Zapisany z;
  const WynikKsiegowania w = wycofaj(rd, nrd, Wycofanie::kKasowanie, z);
  if (w.ok) {
    rights::LOG_INCYDENT("kasuje dowod " + PADR(rd, 3) + PADL(ALLTRIM(nrd), 8), "KAS_RAP",
                         __LINE__);
  }
  return w;
}

bool NOTY_NA_TYP(const TypDowodu& typ) {
  return typ.sprzedaz() || (typ.wewnetrzny() && (typ.rozchod() || typ.przesuniecie()));
}

bool KASUJE_NOTY(const TypDowodu& typ) {
  if (typ.sprzedaz()) return ALLTRIM(J_FVZMIENI) != "N";
  return NOTY_NA_TYP(typ);
}

std::vector<NotaWz> NOTY_WZ(std::string_view odbiorca, std::string_view odb,
                            const TypDowodu& typ_faktury) {
  std::vector<NotaWz> out;
  std::string u = ALLTRIM(odbiorca);
  // "SD 3,4": an invoice for receipts; a receipt sold to a walk-in buyer
  // carries no partner or a placeholder one.
  const bool paragony = u.rfind("SD", 0) == 0;
  if (u.rfind("WZ", 0) != 0 && !paragony) return out;
  std::vector<std::string> typy = {"WZ ", "SD "};
  if (paragony) {
    typy = {"SD "};
    if (PADR(J_SD, 3) != "SD ") typy.push_back(PADR(J_SD, 3));
  }
  if (!paragony &&
      (typ_faktury.ma("KASUJ_WZ") || typ_faktury.ma("K_WZ") || typ_faktury.ma("KASUJ_ZZ"))) {
    typy.push_back("ZZ ");
  }
  std::string liczba;
  std::vector<std::string> numery;
  for (char c : u.substr(2) + " ") {
    if (c >= '0' && c <= '9') {
      liczba += c;
    } else if (!liczba.empty()) {
      numery.push_back(liczba);
      liczba.clear();
    }
  }
  std::set<std::string> juz;
  for (const std::string& nr : numery) {
    for (const std::string& rd : typy) {
      Zapisany z;
      const Result<bool> jest = znajdz(rd, nr, z);
      if (!jest) {
        // A note that cannot be read is not offered; the operator is told.
        store::show_failure("Nie moge odczytac dowodu " + rd + nr, jest.error());
        continue;
      }
      if (!*jest) continue;
      const std::string kto = z.nag.str("ODB");
      const bool bez_kontrahenta = ALLTRIM(kto).empty() || kto == "DETAL   " ||
                                   kto == "POLKARD " || kto == "ESERVICE" || kto == "PARAGON ";
      if (kto != PADR(odb, 8) && !(paragony && bez_kontrahenta)) continue;
      if (!ALLTRIM(z.nag.str("R_RD")).empty()) continue;
      if (!juz.insert(rd + nr).second) continue;
      NotaWz n;
      n.rd = rd;
      n.nrd = z.nag.str("NRD");
      n.data = Date::from_dbf(z.nag.date("DATA"));
      n.wartosc = NEWROUND(z.nag.num("NETTO") + z.nag.num("VAT"), 2);
      out.push_back(std::move(n));
      break;
    }
  }
  return out;
}

WynikKsiegowania KASUJ_WZ(const NotaWz& nota, std::string_view rd_f, std::string_view nrd_f) {
  Zapisany z;
  const WynikKsiegowania w = wycofaj(nota.rd, nota.nrd, Wycofanie::kNotaWz, z, rd_f, nrd_f);
  if (w.ok) {
    rights::LOG_INCYDENT("kasuje " + nota.rd + ALLTRIM(nota.nrd) + " dla " + std::string(rd_f) +
                             ALLTRIM(nrd_f),
                         "KASUJ_WZ", __LINE__);
  }
  return w;
}

bool DZIENNIK_PRZY_STARCIE() {
  detail::PILNUJ_REKORDOW();
  Dziennik d;
  if (detail::CZYTAJ_DZIENNIK(d)) {
    if (!dokoncz(d)) return false;
    if (d.kompletny) {
      if (d.stan == 'K') {
        // A correction was open: the unchanged original goes back.
        xbase::Record nag;
        std::vector<xbase::Record> linie;
        if (!oryginal(d, nag, linie)) {
          _OKNO_("Uszkodzony " + PLIK_DZIENNIKA(), 5);
          return false;
        }
        rights::LOG_INCYDENT("przywrocony poprawiany dowod " + nag.str("RD") +
                                 ALLTRIM(nag.str("NRD")),
                             "DZIENNIK_PRZY_STARCIE", __LINE__);
        g_nie_miesci.clear();
        if (!zaksieguj(nag, linie, false, true).ok) return false;
      }
    }
  }
  return ZWOLNIJ_REZERWACJE_STACJI();
}

}  // namespace velt::trade
