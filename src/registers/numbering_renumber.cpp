// Renumbering one type's documents of the month by date, with its report.
//
// The headers of the type are listed in a work table "rob\buty" + station
// with their record numbers, ordered by date and, for one date, by their
// old numbers; each gets the next number from the lowest one on. The
// settlement entries and lines of every document are found while all old
// numbers are still in place and are then changed by record number, so a
// record is renumbered exactly once although old and new ranges overlap.
#include <map>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "registers/damage.h"
#include "registers/doc_types.h"
#include "registers/doc_types_internal.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt {

using store::AREA;
using xbase::WorkArea;

namespace {

constexpr int kSlotButy = 88;

// One document to renumber and the records that carry its number.
struct Zmiana {
  std::uint32_t naglowek = 0;  // record of the header in "dowod"
  std::string nrd, nrd_nowy;
  std::string data, mag, odb, spz, s_z;
  std::vector<std::uint32_t> rozrachunki;  // records in "fa_N"
  std::vector<std::uint32_t> linie;        // records in "dow"
};

std::string klucz(std::string_view nrd, std::string_view data, std::string_view odb) {
  return std::string(nrd) + "|" + std::string(data) + "|" + std::string(odb);
}

std::string plik_wydruku() {
  return store::PLIK.empty() ? "rob\\wydruk" + STR2(store::STACJA) + ".prn" : store::PLIK;
}

// The work table of the headers, opened exclusively in a scratch slot and
// ordered on date + record number. False when it cannot be made.
bool otworz_buty() {
  const std::string nazwa = "rob\\buty" + STR2(store::STACJA);
  const auto dbf = sys::resolve(nazwa + ".dbf");
  if (!sys::make_dirs(dbf.parent_path())) return false;
  // The work table of an earlier run: nothing in it is kept.
  (void)store::ws().close(kSlotButy);  // an earlier run's table; nothing in it is kept
  const std::vector<xbase::FieldSpec> pola = {
      {"DATA", 'D', 8, 0},   {"MAG", 'C', 1, 0},     {"RD", 'C', 3, 0},     {"NRD", 'C', 8, 0},
      {"ODB", 'C', 8, 0},    {"S_Z", 'C', 1, 0},     {"SPZ", 'C', 1, 0},    {"BRUTTO", 'N', 15, 2},
      {"KWOTA", 'N', 15, 2}, {"NRD_NEW", 'C', 8, 0}, {"NR_REK", 'N', 10, 0}};
  if (!xbase::DbfFile::create(dbf.string(), pola).ok()) return false;
  if (!store::ws().use(kSlotButy, dbf.string(), "buty", {.exclusive = true}).ok()) return false;
  xbase::IndexDef def{"DTOS(DATA)+STR(RECNO(),6)",
                      [](const xbase::Record& r) {
                        return PADR(r.date("DATA"), 8) + PADL(std::to_string(r.recno()), 6);
                      },
                      14};
  return AREA(kSlotButy)->create_index(sys::resolve(nazwa + ".ntx").string(), def).ok();
}

void zamknij_buty() {
  // The work table is rebuilt at every run; what it held has been read.
  (void)store::ws().close(kSlotButy);  // rebuilt at every run; what it held was read
}

// File locks on the tables the renumbering changes, all or none.
class Blokady {
 public:
  bool wez(const std::vector<int>& sloty) {
    for (int slot : sloty) {
      if (AREA(slot) == nullptr) continue;
      store::SELECT(slot);
      if (!store::FIL_LOCK(15)) return false;
      wziete_.push_back(slot);
    }
    return true;
  }
  ~Blokady() {
    // The routine commits and checks its changes before it ends; after a
    // refusal nothing was changed. Releasing the locks loses nothing.
    for (int slot : wziete_) {
      (void)AREA(slot)->commit();  // committed and checked already; see above
      (void)AREA(slot)->unlock();  // releasing loses nothing; see above
    }
  }

 private:
  std::vector<int> wziete_;
};

}  // namespace

bool RD_W_KSEF(std::string_view rd) {
  const std::string kod = PADR(LTRIM(rd), 3);
  if (WorkArea* slow = AREA(9)) {
    doc_types::Miejsce m(*slow);
    if (doc_types::szukaj_rd(*slow, kod) && slow->str("KSEF_TN") == "T") return true;
  }
  WorkArea* dowod = AREA(6);
  if (dowod == nullptr || !dowod->has("KSEF")) return false;
  doc_types::Miejsce m(*dowod, 1);
  store::Writes ruch;
  ruch += dowod->seek(kod);
  for (; ruch.ok() && !dowod->eof() && dowod->str("RD") == kod; ruch += dowod->skip(1)) {
    if (!ALLTRIM(dowod->str("KSEF")).empty()) return true;
  }
  // Not read through: counted as sent, so nothing is renumbered.
  return !ruch.report("Blad odczytu " + UPPER(dowod->alias()));
}

bool PRZENUMERUJ_RD(std::string_view rd) {
  const std::string kod = PADR(LTRIM(rd), 3);
  WorkArea* dowod = AREA(6);
  if (dowod == nullptr) return false;
  if (RD_W_KSEF(kod)) {
    _OKNO_(ALLTRIM(kod) + " w KSeF - numery bez zmian", 3);
    return false;
  }
  const int wybrany = store::SELECT();
  if (!otworz_buty()) {
    zamknij_buty();
    store::SELECT(wybrany);
    _OKNO_("To nie buty ale jaja", 3);
    return false;
  }
  WorkArea& buty = *AREA(kSlotButy);

  // The headers of the type, in the order of their old numbers.
  long najnizszy = 0;
  (void)dowod->set_order(1);  // a failed flush fails the walk's first move, which says it
  // Every header of the type goes in, or the renumbering stops: one left
  // out would keep its old number among the new ones.
  store::Writes zebrane;
  zebrane += dowod->seek(kod);
  for (; zebrane.ok() && !dowod->eof() && dowod->str("RD") == kod; zebrane += dowod->skip(1)) {
    xbase::Record r = buty.blank_record();
    zebrane += r.put_date("DATA", dowod->date("DATA"));
    for (const char* f : {"MAG", "RD", "NRD", "ODB", "S_Z", "SPZ"}) {
      zebrane += r.put_str(f, dowod->str(f));
    }
    const double kwota = dowod->num("KWOTA");
    const double brutto = dowod->num("NETTO") + dowod->num("VAT") + dowod->num("RESZTA");
    zebrane += r.put_num("KWOTA", kwota);
    zebrane += r.put_num("BRUTTO", std::max(kwota, ROUND(brutto, 2)));
    zebrane += r.put_num("NR_REK", dowod->recno());
    zebrane += registers::dopisany(buty.try_append(r), buty.path());
    const long n = NRD_LICZBA(dowod->str("NRD"));
    if (najnizszy == 0 || n < najnizszy) najnizszy = n;
  }
  if (!zebrane.report("Nie przenumerowalem")) {
    zamknij_buty();
    store::SELECT(wybrany);
    return false;
  }
  if (!store::shown_if_failed("Blad odczytu " + UPPER(buty.alias()), buty.go_top())) {
    zamknij_buty();
    store::SELECT(wybrany);
    return false;
  }
  if (buty.eof()) {
    zamknij_buty();
    store::SELECT(wybrany);
    _OKNO_("Nie bylo dowodow " + kod, 3);
    return false;
  }

  // New numbers in date order.
  std::vector<Zmiana> plan;
  std::map<std::string, size_t> po_kluczu;
  long nowy = najnizszy;
  store::RecordWalk walk(buty);
  for (walk.top(); walk.more(); walk.next(), ++nowy) {
    Zmiana z;
    z.naglowek = static_cast<std::uint32_t>(buty.num("NR_REK"));
    z.nrd = buty.str("NRD");
    z.nrd_nowy = NRD_TEKST(nowy);
    z.data = buty.date("DATA");
    z.mag = buty.str("MAG");
    z.odb = buty.str("ODB");
    z.spz = buty.str("SPZ");
    z.s_z = buty.str("S_Z");
    if (!walk.keep(buty.put_str("NRD_NEW", z.nrd_nowy))) break;
    po_kluczu.emplace(klucz(z.nrd, z.data, z.odb), plan.size());
    plan.push_back(std::move(z));
  }
  zamknij_buty();
  if (!walk.report("Nie przenumerowalem")) {
    store::SELECT(wybrany);
    return false;
  }

  // The records of each document, found by their old numbers.
  // False when the records could not all be found (shown).
  auto zbierz = [&](int slot, bool linie) {
    WorkArea* a = AREA(slot);
    if (a == nullptr) return true;
    (void)a->set_order(0);  // a failed flush fails the walk's first move, which says it
    store::RecordWalk walk2(*a);
    for (walk2.top(); walk2.more(); walk2.next()) {
      if (a->str("RD") != kod) continue;
      auto it = po_kluczu.find(klucz(a->str("NRD"), a->date("DATA"), a->str("ODB")));
      if (it == po_kluczu.end()) continue;
      Zmiana& z = plan[it->second];
      if (linie) {
        if (z.mag != "0") z.linie.push_back(a->recno());
      } else {
        z.rozrachunki.push_back(a->recno());
      }
    }
    (void)a->set_order(a->index_count() > 0 ? 1 : 0);  // back to the usual order
    return walk2.report("Blad odczytu " + UPPER(a->alias()));
  };
  if (!zbierz(7, false) || !zbierz(5, true)) {
    store::SELECT(wybrany);
    return false;
  }

  // The changes and their report.
  Blokady blokady;
  if (!blokady.wez({6, 7, 5})) {
    store::SELECT(wybrany);
    _OKNO_("Dowody zajete - nie przenumerowalem", 3);
    return false;
  }
  std::string out;
  auto linia = [&](std::string_view s) {
    out += TRIM(s);
    out += "\r\n";
  };
  linia("ZESTAWIENIE PRZENUMEROWAN");
  linia("");
  int licznik = 0;
  bool ok = true;
  WorkArea* fa = AREA(7);
  WorkArea* dow = AREA(5);
  for (const Zmiana& z : plan) {
    if (z.nrd_nowy == z.nrd) continue;
    ++licznik;
    linia(STR(licznik, 5) + " " + Date::from_dbf(z.data).to_text() + " " + kod + z.nrd);
    ok = dowod->go_to(z.naglowek).ok() && dowod->put_str("NRD", z.nrd_nowy).ok() && ok;
    linia("|zmieniam dowod na" + z.nrd_nowy + ", Spz=" + z.spz + ", s_z=" + z.s_z);
    for (std::uint32_t r : z.rozrachunki) {
      ok = fa->go_to(r).ok() && fa->put_str("NRD", z.nrd_nowy).ok() && ok;
      linia("  |fa_n na" + z.nrd_nowy);
    }
    for (std::uint32_t r : z.linie) {
      ok = dow->go_to(r).ok() && dow->put_str("NRD", z.nrd_nowy).ok() && ok;
      linia("   " + dow->str("LP") + " " + dow->str("MAG") + " " + dow->str("INDEKS") + " " +
            dow->str("NAZWA") + " " + dow->str("JM") + " " + STR(dow->num("ILOSC"), 12, 3));
    }
  }
  linia("KONIEC");
  for (int slot : {6, 7, 5}) {
    if (AREA(slot) != nullptr) ok = AREA(slot)->commit().ok() && ok;
  }
  store::SELECT(wybrany);
  rights::LOG_INCYDENT("przenumerowanie dowodow " + ALLTRIM(kod) +
                           " wg dat: " + std::to_string(licznik) + (ok ? "" : " (bledy zapisu)"),
                       "BUTY_PRZENUMEROWANIE", __LINE__);
  const auto path = sys::resolve(plik_wydruku());
  const bool wydruk =
      sys::make_dirs(path.parent_path()).ok() && sys::write_file_atomic(path, out).ok();
  if (!ok) _OKNO_("Blad zapisu przy przenumerowaniu " + ALLTRIM(kod), 3);
  return ok && wydruk;
}

bool BUTY_PRZENUMEROWANIE() {
  auto& c = console::con();
  const auto ekran = c.save_screen();
  c.clear(4, 10, 10, 70);
  c.box(4, 10, 10, 70, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ");
  c.say(5, 12 + (56 - 30) / 2, "Przenumerwanie dowodow wg. dat");
  c.say(7, 14, "Rodzaj dowodu:");
  std::string rd = "   ";
  ui::Form f;
  f.text(7, 29, rd, "@!").valid([&rd] { return !ALLTRIM(rd).empty(); });
  bool ok = f.read() && OKNO("Przenumerowac ?", "N");
  c.restore(ekran);
  if (!ok) return false;
  ok = PRZENUMERUJ_RD(rd);
  if (ok && PODGLAD_WYDRUKU) PODGLAD_WYDRUKU();
  return ok;
}

}  // namespace velt
