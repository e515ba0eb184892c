// Statutory interest: the rate table, the forecast, the demand and the
// reminder letters.
#include "money/odsetki.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/slownie.h"
#include "core/text.h"
#include "core/textfile.h"
#include "money/jednostka.h"
#include "money/rozliczenia.h"
#include "money/saldo.h"
#include "money/wydruk.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/drukarka.h"
#include "print/podglad.h"
#include "print/strumien.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::money {

namespace {

using detail::kBs;
using detail::POLE;

// The slot of the interest note's work table. LICZ_NOTE_ODS fills it and closes it again on every
// return through its local guard.
constexpr int kSlotWez = 174;  // the work table of the interest note

// The table's one layout, used both to create a new table and to rebuild an old one. PP's numeric
// width 7 with 2 decimals is exactly what OTWORZ_ODS checks an existing table against.
const std::vector<xbase::FieldSpec>& uklad_ods() {
  static const std::vector<xbase::FieldSpec> u = {
      {"DATA", 'D', 8, 0}, {"PP", 'N', 7, 2}, {"DZU", 'C', 66, 0}};
  return u;
}

std::string zasada_domyslna() {
  return "Rozporządzenia Ministra Rozwoju, DZ.U. z 2015r. poz. 1830"_cp;
}

// Creation and rebuilding are recorded as incidents under the name OTWORZ_ODS, with this line of
// the source.
void log_ods(const std::string& co) {
  rights::LOG_INCYDENT("ods: " + co, "OTWORZ_ODS", __LINE__);
}

}  // namespace

// Three paths end in the same use of the slot. A missing file is created with one row, a file with
// a wrong PP is rebuilt, and a good file is left as it is. Every failure shows a message and
// returns false before the slot is touched.
bool OTWORZ_ODS() {
  // An open slot ends the call at once, so STOPY_ODS can call this before every read at no cost.
  if (store::AREA(kSlotOds) != nullptr) return true;
  const auto dbf = sys::resolve("ods.dbf");
  if (!sys::file_exists(dbf)) {
    // A new installation's table: its one default row.
    if (!xbase::DbfFile::create(dbf.string(), uklad_ods()).ok()) {
      _OKNO_("Plik ods niedostepny", 3);
      return false;
    }
    auto a = xbase::WorkArea::open(dbf.string(), "ods", {.exclusive = true});
    if (!a.ok()) {
      _OKNO_("Plik ods niedostepny", 3);
      return false;
    }
    xbase::Record r = (*a)->blank_record();
    (void)r.put_date("DATA", "20160101");       // the fields fit these values
    (void)r.put_num("PP", 9.5);                 // within N 7.2
    (void)r.put_str("DZU", zasada_domyslna());  // 57 characters of 66
    // The append and the close must both succeed. Otherwise the message is shown and nothing is
    // opened.
    if (!(*a)->try_append(r).ok() || !(*a)->close().ok()) {
      _OKNO_("Plik ods niedostepny", 3);
      return false;
    }
    log_ods("utworzony z wierszem domyslnym");
  } else {
    auto a = xbase::WorkArea::open(dbf.string(), "ods", {.read_only = true});
    if (!a.ok()) {
      store::PLIK_USZKODZONY("ods", a.error().reason);
      return false;
    }
    // The check is on PP alone. A table without a PP field, or with PP not numeric with 2
    // decimals, is rebuilt. DATA and DZU are not checked.
    const int pp = (*a)->structure().index_of("PP");
    const bool dobry =
        pp >= 0 && (*a)->structure().field(pp).type == 'N' && (*a)->structure().field(pp).dec == 2;
    if (!dobry) {
      // Rebuilt beside the old table, then renamed over it.
      std::vector<xbase::Record> wiersze;
      // All rows are read into memory before the read-only handle closes, because the file is
      // replaced afterwards.
      for (bool ok = detail::od_poczatku(**a); ok && !(*a)->eof(); ok = detail::dalej(**a))
        wiersze.push_back((*a)->record());
      (void)(*a)->close();  // read-only: nothing to flush
      const auto nowy = sys::resolve("ods_new.dbf");
      if (!xbase::DbfFile::create(nowy.string(), uklad_ods()).ok()) {
        _OKNO_("Plik ods niedostepny", 3);
        return false;
      }
      {
        auto n = xbase::WorkArea::open(nowy.string(), "odsn", {.exclusive = true});
        if (!n.ok()) {
          _OKNO_("Plik ods niedostepny", 3);
          return false;
        }
        for (const xbase::Record& w : wiersze) {
          xbase::Record r = (*n)->blank_record();
          if (w.has("DATA")) (void)r.put_date("DATA", w.date("DATA"));  // a date always fits
          // A PP value that does not fit the new N 7.2 field stops the rebuild. The rename has not
          // happened yet, so the old table is left in place.
          if (w.has("PP") && !r.put_num("PP", w.num("PP")).ok()) {
            _OKNO_("Plik ods niedostepny", 3);
            return false;
          }
          if (w.has("DZU")) (void)r.put_str("DZU", w.str("DZU"));  // text is cut to the field
          if (!(*n)->try_append(r).ok()) {
            _OKNO_("Plik ods niedostepny", 3);
            return false;
          }
        }
        if (!(*n)->close().ok()) {
          _OKNO_("Plik ods niedostepny", 3);
          return false;
        }
      }
      // The old table is replaced only after the new one has been fully written and closed. Any
      // failure before this point leaves "ods.dbf" as it was, with "ods_new.dbf" beside it.
      if (!sys::rename_file(nowy, dbf).ok()) {
        _OKNO_("Plik ods niedostepny", 3);
        return false;
      }
      log_ods("przebudowany, wierszy " + std::to_string(wiersze.size()));
    }
  }
  if (!store::ws().use(kSlotOds, dbf.string(), "ods", {}).ok()) {
    _OKNO_("Plik ods niedostepny", 3);
    return false;
  }
  return true;
}

// Empty when the table cannot be opened. The sort is stable, so rows with the same date keep their
// table order. Because PROGNOZA_ODSETEK walks from the back, the last of such rows is the one that
// applies.
std::vector<StopaOds> STOPY_ODS() {
  std::vector<StopaOds> out;
  if (!OTWORZ_ODS()) return out;
  xbase::WorkArea* a = store::AREA(kSlotOds);
  for (bool ok = detail::od_poczatku(*a); ok && !a->eof(); ok = detail::dalej(*a)) {
    out.push_back({Date::from_dbf(a->date("DATA")), a->num("PP"), TRIM(a->str("DZU"))});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& x, const auto& y) { return x.od < y.od; });
  return out;
}

// Each rate's period runs from its start to the start of the next rate. Days before the earliest
// rate earn nothing: the loop then ends without reaching d. For example, take 1000 zl at 10% from
// day 0 and 12% from day 20, with d at day 10 and e at day 40. That gives 1000*20*12/365/100 =
// 6.58, plus 1000*10*10/365/100 = 2.74, for 9.32.
double PROGNOZA_ODSETEK(double a, const Date& d, const Date& e0, const std::vector<StopaOds>& stopy,
                        int dni_roku) {
  double suma = 0;
  Date e = e0;
  // An empty start date, or one not before the end, gives 0. An amount whose due date is today or
  // later therefore shows no interest.
  if (d.empty() || !(d < e)) return 0;
  for (auto it = stopy.rbegin(); it != stopy.rend(); ++it) {
    // Rates starting after the end date do not apply to this span.
    if (it->od > e) continue;
    if (it->od > d) {
      suma += ROUND(a * (e - it->od) * it->pp / dni_roku / 100, 2);
      e = it->od;
    } else {
      if (d < e) suma += ROUND(a * (e - d) * it->pp / dni_roku / 100, 2);
      break;
    }
  }
  return ROUND(suma, 2);
}

// Divides by 100, rounds to two places and multiplies back, so the sum is rounded to whole zloty:
// 9.32 gives 0.09 and then 9.00. The outer ROUND removes the floating remainder of the
// multiplication.
double ODSETKI_CALE(double suma) {
  return ROUND(ROUND(suma / 100, 2) * 100, 2);
}

namespace {

// One line of a letter. The dates are already text, kwota is in the entry's currency, and zlote
// and odsetki are in zloty.
struct Pozycja {
  std::string faktura, data, termin_tekst, waluta;
  double kwota = 0, zlote = 0, odsetki = 0;
  int dni = 0;
};

// Walks the whole settlement work copy by record number, not by index. Only live rows whose ZAP is
// "X" are taken. An unopened slot gives an empty list, which list() reports as nothing marked.
std::vector<Pozycja> pozycje(const std::vector<StopaOds>& stopy) {
  std::vector<Pozycja> out;
  xbase::WorkArea* nn = store::AREA(kSlotNn);
  if (nn == nullptr) return out;
  const Date dzis = Date::today();
  auto n = nn->reccount();
  for (std::uint32_t r = 1; n && r <= *n; ++r) {
    if (!nn->go_to(r).ok() || nn->deleted() || nn->str("ZAP") != "X") continue;
    Pozycja p;
    const std::string rd = nn->str("RD");
    // Entries coded PZ*, "KO " or NO* are labelled by the first 12 characters of their text. Any
    // other entry is labelled code-number, so "FV " with "     123" gives "FV-123".
    if (rd.substr(0, 2) == "PZ" || rd == "KO " || rd.substr(0, 2) == "NO") {
      p.faktura = TRIM(nn->str("TRESC").substr(0, 12));
    } else {
      p.faktura = TRIM(rd) + "-" + ALLTRIM(nn->str("NRD"));
    }
    const Date data = Date::from_dbf(nn->date("DATA"));
    // A blank due date counts as the document date, so such an entry is overdue from the day it
    // was issued.
    const Date termin =
        nn->date("TERMIN") == std::string(8, ' ') ? data : Date::from_dbf(nn->date("TERMIN"));
    p.data = data.to_text();
    p.termin_tekst = termin.to_text();
    // The amount owed is debit minus credit of the entry, in its own currency. It is converted to
    // zloty with the entry's rate, or 0 when the table has no KURS field.
    p.kwota = ROUND(nn->num("OBWN") - nn->num("OBMA"), 2);
    const double kurs = nn->has("KURS") ? nn->num("KURS") : 0;
    p.waluta = nn->has("WALUTA") && !ALLTRIM(nn->str("WALUTA")).empty() ? nn->str("WALUTA") : "PLN";
    p.zlote = W_ZLOTYCH(p.kwota, kurs);
    // Days overdue never go below 0. The interest uses the default 365-day year and is rounded to
    // whole zloty.
    p.dni = std::max(0, dzis - termin);
    p.odsetki = ODSETKI_CALE(PROGNOZA_ODSETEK(p.zlote, termin, dzis, stopy));
    out.push_back(p);
  }
  return out;
}

// The head both letters share, and the addressee.
void naglowek(const xbase::Record& fi, const xbase::Record& z, bool wezwanie) {
  using print::QOUT;
  // The reminder prints the branch town ODDZIAL when it is filled. The demand always prints the
  // company town MODB.
  const std::string miasto = !wezwanie && !ALLTRIM(POLE(fi, "ODDZIAL")).empty()
                                 ? TRIM(POLE(fi, "ODDZIAL"))
                                 : TRIM(POLE(fi, "MODB"));
  QOUT(PADR(TRIM(POLE(fi, "NODB")), 95) + miasto + ",  " + Date::today().to_text() + "r");
  detail::LINIE_NIEPUSTE(fi, {"NODB1", "NODB2"});
  // The tax line appears only on the demand, and it prints the company's REGON field.
  if (wezwanie) QOUT("NIP: " + ALLTRIM(POLE(fi, "REGON")));
  QOUT("ul. " + TRIM(POLE(fi, "UODB")));
  QOUT(POLE(fi, "KODB") + " " + TRIM(POLE(fi, "MODB")) + ",  tel. " + TRIM(POLE(fi, "TEL")));
  QOUT();
  QOUT(ALLTRIM(POLE(z, "ODB")) + "  NIP: " + ALLTRIM(POLE(z, "REGON")));
  QOUT(std::string(8, '='));
  QOUT();
  if (wezwanie) {
    QOUT(print::czcionka_duza() + "WEZWANIE DO ZAPL" + kBs + "/ATY");
    print::CZCIONKA_NORMALNA();
    QOUT("** Z OSTRZEŻENIEM O WPISIE DO OFICJALNEGO REJESTRU DŁUŻNIKÓW **"_cp);
  } else {
    QOUT(print::czcionka_duza() + "PRZYPOMNIENIE O PL" + kBs + "/ATNOSCI");
    print::CZCIONKA_NORMALNA();
  }
  QOUT();
  QOUT(std::string(50, ' ') + TRIM(POLE(z, "NODB")));
  detail::LINIE_NIEPUSTE(z, {"NODB1", "NODB2"}, 50);
  const std::string kod = ALLTRIM(POLE(z, "KODB"));
  // The postal code is printed only when it is exactly 6 characters once trimmed. Any other code
  // is left out.
  QOUT(std::string(50, ' ') + (kod.size() == 6 ? kod + " " : std::string()) +
       TRIM(POLE(z, "MODB")) + ",    ul. " + TRIM(POLE(z, "UODB")));
  QOUT();
}

// The closing signature and contact. The page then ends with the final spacing when the printer is
// set not to feed, and with a form feed otherwise.
void podpis(std::string_view informuje, std::string_view telefon) {
  using print::QOUT;
  QOUT();
  QOUT(std::string(50, ' ') + "..............................");
  QOUT(std::string(60, ' ') + "podpis");
  std::string info = "Informacji udziela: " + ALLTRIM(informuje);
  if (!ALLTRIM(telefon).empty()) info += ",   tel. " + ALLTRIM(telefon);
  QOUT(info);
  if (print::BEZ_WYSUWU()) {
    detail::ODSTEP_KONCOWY();
  } else {
    print::WYSUW();
  }
}

// The card of the settlement screen's partner, ZO_KTO and ZO_ODB, sought by the first order.
// Nullopt when the register is not open or the code is not found. The letter then prints with an
// empty card.
std::optional<xbase::Record> partner() {
  const int slot = detail::slot_rejestru(ZO_KTO);
  xbase::WorkArea* z = store::AREA(slot);
  if (z == nullptr || !z->set_order(1).ok() || !z->seek(ZO_ODB).ok() || !z->found()) {
    return std::nullopt;
  }
  return z->record();
}

void druk_wezwania(const std::vector<Pozycja>& poz, const std::vector<StopaOds>& stopy,
                   const xbase::Record& z, std::string_view informuje, std::string_view telefon) {
  using print::QOUT;
  const xbase::Record fi = detail::FIRMA();
  print::CZCIONKA_NORMALNA();
  naglowek(fi, z, true);
  // The legal basis is taken from the latest rate, because the list is sorted by date. With no
  // rates the line ends after "Na podstawie".
  QOUT("Na podstawie " + (stopy.empty() ? std::string() : stopy.back().dzu));
  QOUT(std::string("wzywamy Pan") + kBs + "'stwa do uregulowania nizej wymienionych faktur:");
  QOUT();
  const Date dzis = Date::today();
  QOUT(
      " Lp Faktura          z dnia           Kwota waluta  Termin          Do zaplaty  PROGNOZA "
      "ODSETEK " +
      dzis.to_text());
  // Totals are kept per currency in the map, so they print in the currency codes' sort order. The
  // zloty total and the interest are summed separately, rounded at each step.
  std::map<std::string, double> razem;
  double zlote = 0, odsetki = 0;
  int lp = 0;
  for (const Pozycja& p : poz) {
    QOUT(PADL(std::to_string(++lp), 3) + " " + PADR(p.faktura, 16) + " " + p.data + " " +
         STR(p.kwota, 13, 2) + " " + PADR(p.waluta, 6) + " " + p.termin_tekst + " " +
         STR(p.kwota, 13, 2) + " " + STR(p.odsetki, 13, 2));
    razem[p.waluta] = ROUND(razem[p.waluta] + p.kwota, 2);
    zlote = ROUND(zlote + p.zlote, 2);
    odsetki = ROUND(odsetki + p.odsetki, 2);
  }
  QOUT(std::string(110, '-'));
  for (const auto& [w, s] : razem) {
    QOUT("Razem          :" + STR(s, 15, 2) + " " + w);
    QOUT(std::string("DO ZAPL") + kBs + "/ATY     :" + STR(s, 15, 2) + " " + w);
  }
  QOUT("Razem          :" + STR(zlote, 15, 2) + " PLN,  odsetki " + STR(odsetki, 12, 2));
  QOUT();
  QOUT(TRIM(POLE(fi, "BODB")) + ",  nr r-ku " + TRIM(POLE(fi, "NRBO")));
  QOUT("lub w kasie naszej firmy.");
  QOUT("Jezeli zaplata zostala dokonana w miedzyczasie, prosimy uznac wezwanie za niebyle.");
  // The enforcement warning, dated a week from today, is printed only when the partner's bank
  // field holds an asterisk.
  if (POLE(z, "BODB").find('*') != std::string::npos) {
    QOUT("Po " + (dzis + 7).to_text() +
         " sprawa zostanie skierowana na droge postepowania egzekucyjnego.");
  }
  podpis(informuje, telefon);
}

void druk_przypomnienia(const std::vector<Pozycja>& poz, const xbase::Record& z,
                        std::string_view informuje, std::string_view telefon) {
  using print::QOUT;
  const xbase::Record fi = detail::FIRMA();
  print::CZCIONKA_NORMALNA();
  naglowek(fi, z, false);
  QOUT(std::string("Szanowni Pan") + kBs + "'stwo,");
  QOUT("uprzejmie przypominamy, ze w naszych ksiegach figuruja nizej wymienione");
  QOUT("nierozliczone kwoty:");
  QOUT();
  QOUT(" Lp Faktura          z dnia           Kwota waluta  Termin      Dni po terminie");
  std::map<std::string, double> razem;
  double zlote = 0;
  int lp = 0;
  for (const Pozycja& p : poz) {
    QOUT(PADL(std::to_string(++lp), 3) + " " + PADR(p.faktura, 16) + " " + p.data + " " +
         STR(p.kwota, 13, 2) + " " + PADR(p.waluta, 6) + " " + p.termin_tekst + " " +
         STR(p.dni, 8, 0));
    razem[p.waluta] = ROUND(razem[p.waluta] + p.kwota, 2);
    zlote = ROUND(zlote + p.zlote, 2);
  }
  QOUT(std::string(80, '-'));
  for (const auto& [w, s] : razem) QOUT("Razem          :" + STR(s, 15, 2) + " " + w);
  QOUT("Razem          :" + STR(zlote, 15, 2) + " PLN");
  // The reminder spells out only the zloty total. Other currencies appear solely as figures.
  QOUT(std::string("Sl") + kBs + "/ownie: " + TRIM(SLOWNIE(zlote)) + " PLN");
  QOUT();
  QOUT("Prosimy o wplate na nasze konto lub w kasie.");
  QOUT("Nasze konto : " + TRIM(POLE(fi, "BODB")) + " " + TRIM(POLE(fi, "NRBO")));
  QOUT();
  QOUT(std::string(50, ' ') + "/ Ksie" + kBs + ",gowy /");
  podpis(informuje, telefon);
}

// The rates are read before the entries, because each entry's interest is computed while the list
// is built.
bool list(bool wezwanie, std::string_view informuje, std::string_view telefon) {
  const auto stopy = STOPY_ODS();
  const auto poz = pozycje(stopy);
  if (poz.empty()) {
    _OKNO_("ZAZNACZ COS", 3);
    return false;
  }
  const auto z = partner();
  const xbase::Record karta = z ? *z : xbase::Record();
  const std::string plik = print::plik_podgladu();
  // The chosen letter is written into the preview file by the callback. A refused print or preview
  // returns false.
  if (!print::VIEW_PLIK(
          [&] {
            if (wezwanie) {
              druk_wezwania(poz, stopy, karta, informuje, telefon);
            } else {
              druk_przypomnienia(poz, karta, informuje, telefon);
            }
          },
          plik)) {
    return false;
  }
  return true;
}

}  // namespace

bool WEZWANIE(std::string_view informuje, std::string_view telefon) {
  return list(true, informuje, telefon);
}

bool PRZYPOMNIENIE(std::string_view informuje, std::string_view telefon) {
  return list(false, informuje, telefon);
}

namespace {

// Edits the current row in place under its record lock.
void edytuj(xbase::WorkArea& a, int wiersz) {
  // The fields are copied into locals for the form. The row is written only when the form was
  // confirmed and something changed.
  Date od = Date::from_dbf(a.date("DATA"));
  double pp = a.num("PP");
  std::string dzu = a.str("DZU");
  ui::Form f;
  f.date(wiersz, 2, od);
  f.number(wiersz, 14, pp, "9999.99");
  f.text(wiersz, 23, dzu, "@S55 " + std::string(66, 'X'));
  if (!f.read() || !f.updated()) return;
  store::SELECT(kSlotOds);
  if (!store::REC_LOCK(10)) return;  // REC_LOCK said it
  const bool ok = a.put_date("DATA", od.to_dbf()).ok() && a.put_num("PP", pp).ok() &&
                  a.put_str("DZU", dzu).ok();
  // The unlock runs even when a field failed to be put, so the record is released in every case.
  // Either failure shows the same message.
  const bool zapisane = a.unlock().ok();
  if (!ok || !zapisane) _OKNO_("Nie zapisano: ods", 3);
}

}  // namespace

// Rows are shown in their physical order, not by date. Enter edits the row under the cursor. Ins
// adds a blank row, which is then filled with Enter.
void ODS_BROWSE() {
  if (!OTWORZ_ODS()) return;
  xbase::WorkArea& a = *store::AREA(kSlotOds);
  auto& c = console::con();
  const auto ekran = c.save_screen();
  c.clear(3, 0, 22, 79);
  c.say(3, 30, " O D S E T K I ");
  c.say(23, 0, "Enter-Poprawa  Ins-Dopisz  Esc-Wyjscie");
  detail::ObszarPrzegladu src(a);
  ui::Browser b(4, 0, 22, 79, src);
  b.add_column({"Od dnia ", [&] { return Date::from_dbf(a.date("DATA")).to_text(); }});
  b.add_column({"  % ", [&] { return STR(a.num("PP"), 7, 2); }});
  b.add_column({"Na podstawie : ", [&] { return a.str("DZU").substr(0, 55); }});
  b.on_key([&](ui::Browser& br, int key) {
    if (key == console::kKeyEsc) return ui::BrowseAction::kExit;
    if (key == console::kKeyEnter && !a.eof()) {
      // The form is placed on the cursor's screen row, the browser's first data row plus the
      // cursor offset, so it edits the row where it is shown.
      edytuj(a, br.first_data_row() + br.row_pos());
      return ui::BrowseAction::kRefresh;
    }
    if (key == console::kKeyIns) {
      store::SELECT(kSlotOds);
      // ADD_REC appends a locked blank row. It is unlocked at once, since its fields are filled
      // later through Enter.
      if (store::ADD_REC(10)) {
        const bool ok = a.unlock().ok();
        if (!ok) _OKNO_("Nie zapisano: ods", 3);
      }
      (void)a.go_bottom();  // the new row; a failed move leaves the browser where it was
      return ui::BrowseAction::kRefresh;
    }
    return ui::BrowseAction::kContinue;
  });
  (void)b.run();  // the key that ended it is Esc
  c.restore(ekran);
}

bool LICZ_NOTE_ODS(std::string_view odb, bool po_nip, const Date& od, const Date& do_,
                   std::vector<PozycjaNoty>& wynik) {
  wynik.clear();
  // The customers taken together.
  std::set<std::string> kody = {PADR(odb, 8)};
  if (po_nip) {
    const auto z_nipem = KODY_Z_NIPEM("O", odb);
    if (!z_nipem) return false;
    kody.insert(z_nipem->begin(), z_nipem->end());
  }
  // The settled invoices of the period go into the workstation's work
  // table first; the interest is reckoned over its rows.
  xbase::WorkArea* wez = detail::TABELA_ROBOCZA(
      "wez",
      {{"FAKTURA", 'C', 16, 0}, {"DATA", 'D', 8, 0}, {"KWOTA", 'N', 14, 2}, {"TERMIN", 'D', 8, 0},
       {"ZAPLATA", 'D', 8, 0}, {"DNI", 'N', 5, 0}},
      kSlotWez, "wez");
  if (wez == nullptr) return false;
  // The guard's destructor closes the work table however the function returns, so the next note
  // starts with a new table.
  struct Zamknij {
    ~Zamknij() { static_cast<void>(store::ws().close(kSlotWez)); }  // a work table: made anew each time
  } zamknij;
  // Every month from the period of the start date to that of the end date is read from its own
  // settlement journal.
  for (Period p = Period::of(od); p <= Period::of(do_); p = p.next()) {
    const std::string plik = p.text() + "\\fa_nx";
    const auto sciezka = sys::resolve(plik + ".dbf");
    if (!sys::file_exists(sciezka)) continue;  // a month before the installation
    auto a = xbase::WorkArea::open(sciezka.string(), "nx", {.read_only = true});
    if (!a.ok()) {
      _OKNO_("Problem z otwarciem " + plik, 3);
      return false;
    }
    xbase::WorkArea& nx = **a;
    bool ok = detail::od_poczatku(nx);
    for (; ok && !nx.eof(); ok = detail::dalej(nx)) {
      // Only customer entries ("O") of the chosen codes are kept. They must be goods documents,
      // not warehouse "0", carry a positive debit, have their payment date R_DATA inside the
      // period and be paid after the due date. A due date of the 10th and payment on the 25th give
      // 15 days.
      if (nx.str("KTO") != "O" || kody.count(nx.str("ODB")) == 0) continue;
      if (nx.str("MAG") == "0" || nx.num("OBWN") <= 0) continue;
      const Date zaplata = Date::from_dbf(nx.date("R_DATA"));
      if (zaplata.empty() || zaplata < od || zaplata > do_) continue;
      const Date data = Date::from_dbf(nx.date("DATA"));
      const Date termin = nx.date("TERMIN") == std::string(8, ' ') ? data : Date::from_dbf(nx.date("TERMIN"));
      const int dni = zaplata - termin;
      if (dni <= 0) continue;
      xbase::Record r = wez->blank_record();
      const bool wpisany =
          r.put_str("FAKTURA", TRIM(nx.str("RD")) + "-" + ALLTRIM(nx.str("NRD"))).ok() &&
          r.put_date("DATA", data.to_dbf()).ok() &&
          r.put_num("KWOTA", W_ZLOTYCH(nx.num("OBWN"), nx.has("KURS") ? nx.num("KURS") : 0)).ok() &&
          r.put_date("TERMIN", termin.to_dbf()).ok() && r.put_date("ZAPLATA", zaplata.to_dbf()).ok() &&
          r.put_num("DNI", dni).ok();
      if (!wpisany || !wez->try_append(r).ok()) {
        _OKNO_("Nie zapisano rob\\wez" + STR2(store::STACJA), 3);
        return false;
      }
    }
    // A journal read that stopped on an error ends the count with false. A plain end of file does
    // not.
    if (!ok) return false;
  }
  const auto stopy = STOPY_ODS();
  bool ok = detail::od_poczatku(*wez);
  for (; ok && !wez->eof(); ok = detail::dalej(*wez)) {
    PozycjaNoty n;
    n.faktura = TRIM(wez->str("FAKTURA"));
    n.data = Date::from_dbf(wez->date("DATA"));
    n.termin = Date::from_dbf(wez->date("TERMIN"));
    n.zaplata = Date::from_dbf(wez->date("ZAPLATA"));
    n.kwota = wez->num("KWOTA");
    n.dni = static_cast<int>(wez->num("DNI"));
    // The interest runs from the due date to the payment date. A payment in a leap year divides by
    // 366, any other by 365. It is not rounded to whole zloty here.
    n.odsetki = PROGNOZA_ODSETEK(n.kwota, n.termin, n.zaplata, stopy,
                                 is_leap_year(n.zaplata.year()) ? 366 : 365);
    wynik.push_back(n);
  }
  if (!ok) return false;
  // The lines are ordered by payment date. The stable sort keeps same-day lines in journal order:
  // month first, then record order.
  std::stable_sort(wynik.begin(), wynik.end(),
                   [](const auto& x, const auto& y) { return x.zaplata < y.zaplata; });
  return true;
}

namespace {

// The note's total is the sum of each line's interest as computed, rounded at each step, and it is
// also spelled out in words.
void DRUK_NOTY(const std::vector<PozycjaNoty>& poz, const xbase::Record& z, const Date& od,
               const Date& do_, const Date& data_noty) {
  using print::QOUT;
  const xbase::Record fi = detail::FIRMA();
  print::CZCIONKA_NORMALNA();
  QOUT(PADR(TRIM(POLE(fi, "NODB")), 60) + TRIM(POLE(fi, "MODB")) + ",  " + data_noty.to_text() +
       "r");
  QOUT("ul. " + TRIM(POLE(fi, "UODB")));
  QOUT(POLE(fi, "KODB") + " " + TRIM(POLE(fi, "MODB")));
  QOUT("NIP: " + ALLTRIM(POLE(fi, "REGON")));
  QOUT();
  QOUT(std::string(40, ' ') + TRIM(POLE(z, "NODB")));
  QOUT(std::string(40, ' ') + POLE(z, "KODB") + " " + TRIM(POLE(z, "MODB")) + ", ul. " +
       TRIM(POLE(z, "UODB")));
  QOUT(std::string(40, ' ') + "NIP: " + ALLTRIM(POLE(z, "REGON")));
  QOUT();
  QOUT(print::czcionka_duza() + "NOTA ODSETKOWA");
  print::CZCIONKA_NORMALNA();
  QOUT("za okres " + od.to_text() + " - " + do_.to_text());
  QOUT();
  QOUT(" Lp Faktura          z dnia       Kwota     Termin     Zaplata    Dni     Odsetki");
  QOUT(std::string(84, '-'));
  double suma = 0;
  int lp = 0;
  for (const PozycjaNoty& n : poz) {
    QOUT(PADL(std::to_string(++lp), 3) + " " + PADR(n.faktura, 16) + " " + n.data.to_text() + " " +
         STR(n.kwota, 11, 2) + " " + n.termin.to_text() + " " + n.zaplata.to_text() + " " +
         STR(n.dni, 5, 0) + " " + STR(n.odsetki, 11, 2));
    suma = ROUND(suma + n.odsetki, 2);
  }
  QOUT(std::string(84, '-'));
  QOUT("Razem odsetki  :" + STR(suma, 15, 2) + " PLN");
  QOUT(std::string("Sl") + kBs + "/ownie: " + TRIM(SLOWNIE(suma)) + " PLN");
  QOUT();
  QOUT("Prosimy o wplate na konto " + TRIM(POLE(fi, "BODB")) + " " + TRIM(POLE(fi, "NRBO")));
  detail::ODSTEP_KONCOWY();
}

}  // namespace

// Asks whether the tax number is the key, proposes a period and the note date, then computes the
// note and shows it.
bool NOTA_ODS(std::string_view odb) {
  auto& c = console::con();
  const detail::PrzywrocEkran przywroc;
  const bool po_nip = OKNO("Czy NIP ma byc kluczem [T/N] ?", "N");
  const Date dzis = Date::today();
  Date od, do_;
  // Up to the 15th, the period runs from the first of last month to the 15th of this month. From
  // the 16th on, it is the whole of last month.
  if (dzis.day() <= 15) {
    // The day before this month's first lies in last month, and the next line takes that month's
    // first day.
    od = Date::from_ymd(dzis.year(), dzis.month(), 1) - 1;
    od = Date::from_ymd(od.year(), od.month(), 1);
    do_ = Date::from_ymd(dzis.year(), dzis.month(), 15);
  } else {
    do_ = Date::from_ymd(dzis.year(), dzis.month(), 1) - 1;
    od = Date::from_ymd(do_.year(), do_.month(), 1);
  }
  Date data_noty = dzis;
  c.clear(10, 10, 14, 70);
  c.box(10, 10, 14, 70, console::kFrameSingle);
  c.say(11, 12, "NOTA ODSETKOWA za okres:");
  c.say(12, 49, "-");
  c.say(13, 12, "DATA NOTY:");
  ui::Form f;
  f.date(12, 37, od);
  f.date(12, 51, do_);
  f.date(13, 37, data_noty);
  // A cancelled form or a start after the end ends the call without a message.
  if (!f.read() || od > do_) return false;
  std::vector<PozycjaNoty> poz;
  if (!LICZ_NOTE_ODS(odb, po_nip, od, do_, poz)) return false;
  if (poz.empty()) {
    _OKNO_("BRAK FAKTUR PO TERMINIE", 3);
    return false;
  }
  xbase::Record z;
  // The customer's card is sought in the customer register's slot 3 by code. When it is not found,
  // the note prints with an empty addressee.
  if (xbase::WorkArea* zo = store::AREA(3);
      zo != nullptr && zo->set_order(1).ok() && zo->seek(PADR(odb, 8)).ok() && zo->found()) {
    z = zo->record();
  }
  // The preview's result is not checked. Once a note has been computed, the call returns true.
  print::VIEW_DRUK([&] { DRUK_NOTY(poz, z, od, do_, data_noty); }, print::plik_podgladu());
  return true;
}

}  // namespace velt::money
