// The money module's unit of change over the posting journal.
#include "money/jednostka.h"

#include "core/text.h"

#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "store/locking.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "ui/dialogs.h"

namespace velt::money::detail {

using trade::detail::Zmiana;

int slot_rejestru(std::string_view kto) {
  if (kto == "O") return 3;
  if (kto == "D") return 103;
  if (kto == "P") return 104;
  if (kto == "F") return 203;
  return 0;
}

bool Blokady::zablokuj(int slot, std::uint32_t recno, int sekundy, const std::string& nazwa) {
  if (rekordy_.count({slot, recno}) != 0) return true;
  store::SELECT(slot);
  xbase::WorkArea* a = store::AREA(slot);
  xbase::ShowDeleted pokaz;
  if (a == nullptr || !a->go_to(recno).ok()) {
    _OKNO_("Nie moge odczytac: " + nazwa, 3);
    return false;
  }
  sloty_.insert(slot);
  if (!store::REC_LOCK_TEZ(sekundy)) {
    _OKNO_("Zajety rekord: " + nazwa, 3);
    return false;
  }
  rekordy_.insert({slot, recno});
  return true;
}

void Blokady::zwolnij() {
  for (int s : sloty_) {
    if (xbase::WorkArea* a = store::AREA(s)) (void)a->unlock();  // the unit flushed before
  }
  sloty_.clear();
  rekordy_.clear();
}

void Jednostka::zmien(int slot, std::uint32_t recno, const xbase::Record& przed,
                      const xbase::Record& po) {
  Zmiana z;
  z.rodzaj = 'U';
  z.slot = slot;
  z.recno = recno;
  z.przed = przed.bytes();
  z.po = po.bytes();
  d_.zmiany.push_back(std::move(z));
}

void Jednostka::dopisz(int slot, const xbase::Record& r, std::string klucz) {
  Zmiana z;
  z.rodzaj = 'A';
  z.slot = slot;
  if (auto n = store::AREA(slot)->reccount()) z.recno = *n;
  z.po = r.bytes();
  z.klucz = std::move(klucz);
  d_.zmiany.push_back(std::move(z));
}

void Jednostka::usun(int slot, std::uint32_t recno) {
  Zmiana z;
  z.rodzaj = 'D';
  z.slot = slot;
  z.recno = recno;
  d_.zmiany.push_back(std::move(z));
}

bool Jednostka::wykonaj() {
  // The journal is the workstation's one: a document taken out for
  // correction keeps its original there until it is posted again.
  if (sys::file_exists(sys::resolve(trade::PLIK_DZIENNIKA()))) {
    _OKNO_("Niedokonczony zapis w " + trade::PLIK_DZIENNIKA(), 3);
    return false;
  }
  const int wybrany = store::SELECT();
  d_.stan = 'S';
  // Posting's scheme: the journal flushed before the first table write,
  // the unit noted done once, the tables on the disk before it goes.
  trade::detail::PILNUJ_REKORDOW();
  if (!trade::detail::ZAPISZ_DZIENNIK(d_)) return false;
  d_.zrobione.assign(d_.zmiany.size(), false);
  bool ok = trade::detail::apply_journal(d_, false);
  if (!ok) {
    trade::detail::Dziennik jeszcze;
    ok = trade::detail::CZYTAJ_DZIENNIK(jeszcze) && trade::detail::apply_journal(jeszcze, true);
  }
  ok = ok && trade::detail::commit_journal_tables(d_, {});
  store::SELECT(wybrany);
  if (!ok) {
    _OKNO_("Zapis zostanie dokonczony przy nastepnym uruchomieniu", 3);
    return false;
  }
  return trade::detail::USUN_DZIENNIK();
}

namespace {

bool odczyt(xbase::WorkArea& a, const Status& s) {
  if (s.ok()) return true;
  _OKNO_("Blad odczytu " + a.alias(), 3);
  return false;
}

}  // namespace

bool dalej(xbase::WorkArea& a) {
  return odczyt(a, a.skip(1));
}

bool od_poczatku(xbase::WorkArea& a) {
  return odczyt(a, a.go_top());
}

xbase::WorkArea* TABELA_ROBOCZA(std::string_view nazwa, const std::vector<xbase::FieldSpec>& pola,
                                int slot, const std::string& alias) {
  const std::string plik = "rob\\" + std::string(nazwa) + STR2(store::STACJA);
  // The table is made anew: whatever an earlier run left in the slot goes.
  static_cast<void>(store::ws().close(slot));  // a work table of this workstation: nothing to keep
  const auto dbf = sys::resolve(plik + ".dbf");
  if (!sys::make_dirs(dbf.parent_path()) || !xbase::DbfFile::create(dbf.string(), pola).ok() ||
      !store::ws().use(slot, dbf.string(), alias, {.exclusive = true}).ok()) {
    _OKNO_("Plik " + plik + " niedostepny", 3);
    return nullptr;
  }
  return store::AREA(slot);
}

bool kopiuj(const xbase::Record& z, xbase::Record& do_) {
  const xbase::Structure& s = do_.structure();
  for (int i = 0; i < s.count(); ++i) {
    const xbase::Field& f = s.field(i);
    const int j = z.structure().index_of(f.name);
    if (j < 0 || z.structure().field(j).type != f.type) continue;
    Status st;
    switch (f.type) {
      case 'N':
        st = do_.put_num_at(i, z.num_at(j));
        break;
      case 'D':
        st = do_.put_date_at(i, z.date_at(j));
        break;
      case 'L':
        st = do_.put_bool_at(i, z.logical_at(j));
        break;
      default:
        // Text is cut to the target's field, as xBase copies it.
        st = do_.put_str_at(i, z.str_at(j));
    }
    if (!st) {
      _OKNO_("Pole " + f.name + ": " + st.error().reason, 3);
      return false;
    }
  }
  return true;
}

void put(xbase::Record& r, const char* f, std::string_view v) {
  if (r.has(f)) (void)r.put_str(f, v);  // text is cut to the field, as xBase stores it
}
void put(xbase::Record& r, const char* f, double v) {
  if (r.has(f)) (void)r.put_num(f, v);  // amounts are checked against their field before
}
void put(xbase::Record& r, const char* f, const Date& d) {
  if (r.has(f)) (void)r.put_date(f, d.empty() ? "" : d.to_dbf());  // a date always fits
}

}  // namespace velt::money::detail
