// Batch changes of the stock cards, the deletion of idle cards, the stock
// repair before the movement history, the copy of cards to a table file and
// the barcodes of the scanner mode.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/numbers.h"
#include "core/period.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "registers/damage.h"
#include "registers/prices.h"
#include "registers/stock_cards.h"
#include "registers/stock_cards_internal.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::registers {

using namespace stock_detail;

namespace {

// Runs `zmien` on every matching card of slot 2 under a 10-second record
// lock; `zmien` returns whether it changed the card. Order and position of
// the slot are kept. Returns the number of cards changed.
int dla_kart(const WarunkiAs& w, const std::function<bool(xbase::WorkArea&)>& wybierz,
             const std::function<bool(xbase::WorkArea&)>& zmien) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return 0;
  WybranyObszar wybor(2);
  const int order = a->order();
  const std::uint32_t here = a->recno();
  (void)a->set_order(0);  // a failed flush fails the walk's first move, which says it
  int n = 0;
  store::RecordWalk walk(*a);
  for (walk.top(); walk.more(); walk.next()) {
    if (!PASUJE(w) || !wybierz(*a)) continue;
    if (!store::REC_LOCK(10)) continue;
    if (wybierz(*a) && zmien(*a)) ++n;  // checked again on the locked record
    if (!walk.keep(a->unlock())) break;
  }
  // Shown; the count says how many cards were changed.
  (void)walk.report("Blad zapisu " + UPPER(a->alias()));  // shown; the count says what was changed
  (void)a->set_order(order);  // the browser's next move meets a failure again and names it
  (void)a->go_to(here);       // the browser's next move meets a failure again and names it
  return n;
}

// The card gets the VAT code `nowy`; 'N' keeps the net prices, otherwise
// the gross ones; a minimum above its list price follows it. A protected
// name is renamed only for an operator with right 1, as in the editor.
bool zmien_vat_karty(xbase::WorkArea& a, const std::string& nowy, bool zmien_nazwe, char zachowac) {
  const double r = STAWKA(nowy);
  const bool netto = zachowac != 'B';
  const Cena lista = netto ? Z_NETTO(a.num("CENA"), r, 0) : Z_BRUTTO(a.num("CENA2"), r, 0);
  Cena min = netto ? Z_NETTO(a.num("CENAM"), r, 0) : Z_BRUTTO(a.num("CENA2M"), r, 0);
  min = OGRANICZ_MINIMUM(min, lista);
  bool ok = a.put_str("PODATEK0", nowy).ok();
  ok = a.put_num("CENA", lista.netto).ok() && ok;
  ok = a.put_num("CENA2", lista.brutto).ok() && ok;
  ok = a.put_num("CENAM", min.netto).ok() && ok;
  ok = a.put_num("CENA2M", min.brutto).ok() && ok;
  if (zmien_nazwe && (!chroniona_nazwa(a.str("NAZWA")) || rights::PRAWA(1))) {
    ok = a.put_str("NAZWA", ZMIEN_ZNAK_NAZWY(a.str("NAZWA"))).ok() && ok;
  }
  return ok;
}

}  // namespace

int ZAMIEN_VAT(std::string_view stary, std::string_view nowy, const WarunkiAs& w, bool zmien_nazwe,
               char zachowac) {
  const std::string s = ALLTRIM(POSTAC_VAT(stary, vat_opcje()));
  const std::string n = NORMUJ_VAT(nowy, vat_opcje());
  if (s.empty() || ALLTRIM(n).empty()) return 0;
  return dla_kart(
      w, [&](xbase::WorkArea& a) { return UPPER(ALLTRIM(a.str("PODATEK0"))) == s; },
      [&](xbase::WorkArea& a) { return zmien_vat_karty(a, n, zmien_nazwe, zachowac); });
}

int ZAMIEN_VAT_USTAWOWO(const WarunkiAs& w, bool zmien_nazwe, char zachowac) {
  const VatOpcje o = vat_opcje();
  return dla_kart(
      w,
      [&](xbase::WorkArea& a) {
        return ALLTRIM(ZAMIANA_USTAWOWA(a.str("PODATEK0"), o)) != ALLTRIM(a.str("PODATEK0"));
      },
      [&](xbase::WorkArea& a) {
        return zmien_vat_karty(a, ZAMIANA_USTAWOWA(a.str("PODATEK0"), o), zmien_nazwe, zachowac);
      });
}

namespace {
int ustaw_pole(std::string_view pole, std::string_view wartosc, const WarunkiAs& w) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || !a->has(pole)) return 0;
  return dla_kart(
      w, [&](xbase::WorkArea& k) { return TRIM(k.str(pole)) != TRIM(wartosc); },
      [&](xbase::WorkArea& k) { return k.put_str(pole, wartosc).ok(); });
}
}  // namespace

int DAJ_KOD_CN(std::string_view kod, const WarunkiAs& w) {
  return ustaw_pole("KOD_CN", kod, w);
}

int DAJ_GTU(std::string_view kod, const WarunkiAs& w) {
  return ustaw_pole("GR_TOW", kod, w);
}

int ZAMIEN_GRUPE(std::string_view z, std::string_view na, const WarunkiAs& w) {
  const std::string stara = ALLTRIM(z);
  const std::string nowa = PADR(LTRIM(na), 8);
  return dla_kart(
      w, [&](xbase::WorkArea& k) { return ALLTRIM(k.str("T_W_O_K")) == stara; },
      [&](xbase::WorkArea& k) { return k.put_str("T_W_O_K", nowa).ok(); });
}

int KOPIUJ_KOD_CN(std::string_view mag1, std::string_view mag2) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || !a->has("KOD_CN")) return 0;
  std::map<std::string, std::string> kody;  // index -> code of warehouse 2
  const std::string m2 = ALLTRIM(mag2);
  {
    const int order = a->order();
    const std::uint32_t here = a->recno();
    (void)a->set_order(0);  // a failed flush fails the walk's first move, which says it
    store::RecordWalk walk2(*a);
    for (walk2.top(); walk2.more(); walk2.next()) {
      if (ALLTRIM(a->str("MAG")) == m2 && !ALLTRIM(a->str("KOD_CN")).empty()) {
        kody[a->str("INDEKS")] = a->str("KOD_CN");
      }
    }
    (void)a->set_order(order);  // the browser's order and position back
    (void)a->go_to(here);       // the browser's next move meets a failure again and names it
    if (!walk2.report("Blad odczytu " + UPPER(a->alias()))) return 0;
  }
  WarunkiAs w;
  w.mag = ALLTRIM(mag1);
  return dla_kart(
      w,
      [&](xbase::WorkArea& k) {
        auto it = kody.find(k.str("INDEKS"));
        return it != kody.end() && it->second != k.str("KOD_CN");
      },
      [&](xbase::WorkArea& k) { return k.put_str("KOD_CN", kody[k.str("INDEKS")]).ok(); });
}

// ---- Idle cards ----

std::vector<KartaZbedna> ZBEDNE_KARTY(std::string_view mag, int miesiecy) {
  std::vector<KartaZbedna> out;
  xbase::WorkArea* a = store::AREA(2);
  const std::optional<Period> biezacy = Period::parse(store::HH);
  if (a == nullptr || !biezacy) return out;
  const std::string m = PADR(mag, 1);
  const Period p = *biezacy;
  auto w_tym_miesiacu = [&](std::string_view dbf) {
    const Date d = Date::from_dbf(dbf);
    return !d.empty() && Period::of(d) == p;
  };
  std::map<std::string, KartaZbedna> kandydaci;  // by index
  {
    const int order = a->order();
    const std::uint32_t here = a->recno();
    (void)a->set_order(1);  // a failed flush fails the seek, which says it
    store::Writes ruch;
    for (ruch += a->seek(m, true); ruch.ok() && !a->eof() && a->str("MAG") == m;
         ruch += a->skip(1)) {
      if (ROUND(a->num("ILOSC"), 3) != 0 || ROUND(a->num("B_P_I"), 3) != 0 ||
          ROUND(a->num("B_R_I"), 3) != 0 || w_tym_miesiacu(a->date("DATA_PZ")) ||
          w_tym_miesiacu(a->date("DATA_SD"))) {
        continue;
      }
      kandydaci[a->str("INDEKS")] = {m, a->str("INDEKS"), a->str("NAZWA"), a->str("JM")};
    }
    (void)a->set_order(order);  // the browser's order and card back; it says a failed move
    (void)a->go_to(here);       // the browser's next move meets a failure again and names it
    if (!ruch.report("Blad odczytu " + UPPER(a->alias()))) return out;
  }
  // Earlier months: those holding the first day of this month less 30 days
  // a month checked; their tables are read directly, outside the slots.
  std::set<Period, std::greater<>> miesiace;
  for (int i = 1; i <= miesiecy; ++i) {
    const Period q = Period::of(p.first_day() - 30 * i);
    if (q < p) miesiace.insert(q);
  }
  for (const Period& q : miesiace) {
    if (kandydaci.empty()) break;
    if (!store::period_exists(q.text())) continue;
    auto stary = xbase::WorkArea::open(sys::resolve(q.text() + "\\as.dbf").string(), "as_old",
                                       {.read_only = true});
    if (!stary) continue;
    xbase::WorkArea& s = **stary;
    store::RecordWalk walk3(s);
    for (walk3.top(); walk3.more(); walk3.next()) {
      if (s.str("MAG") != m) continue;
      if (ROUND(s.num("ILOSC"), 3) != 0 || ROUND(s.num("B_P_I"), 3) != 0 ||
          ROUND(s.num("B_R_I"), 3) != 0) {
        kandydaci.erase(s.str("INDEKS"));
      }
    }
    (void)s.close();  // read only
    if (!walk3.report("Blad odczytu " + q.text() + "\\AS.DBF")) return {};
  }
  for (auto& [indeks, k] : kandydaci) out.push_back(std::move(k));
  return out;
}

int KASUJ_ZBEDNE(const std::vector<KartaZbedna>& karty, std::vector<KartaZbedna>* skasowane) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return 0;
  WybranyObszar wybor(2);
  int n = 0;
  for (const KartaZbedna& k : karty) {
    if (!AS_SZUKAJ(k.mag, k.indeks) || !store::REC_LOCK(15)) continue;
    // Another workstation may have posted to it meanwhile.
    bool skasowana = false;
    if (!AS_MA_HISTORIE()) skasowana = a->delete_record().ok();
    // The deletion counts once it is written with the unlock.
    skasowana = a->unlock().ok() && skasowana;
    if (skasowana) {
      ++n;
      if (skasowane != nullptr) skasowane->push_back(k);
    }
  }
  if (n > 0) {
    rights::LOG_INCYDENT("kasowanie zbednych kartotek mag " + (karty.empty() ? "" : karty[0].mag) +
                             ": " + std::to_string(n) + " poz.",
                         "KASUJ_ZBEDNE", __LINE__);
  }
  return n;
}

// ---- Stock repair before the movement history ----

bool NAPRAW_STAN() {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || a->eof()) return false;
  auto wyliczony = [&] { return ROUND(a->num("B_BO_I") + a->num("B_P_I") - a->num("B_R_I"), 3); };
  if (same_amount(a->num("ILOSC"), wyliczony(), 3)) return false;
  WybranyObszar wybor(2);
  if (!store::REC_LOCK(10)) {
    _OKNO_("Karta zajeta na innej stacji - stan nie poprawiony", 3);
    return false;
  }
  const double stary = a->num("ILOSC");
  const double nowy = wyliczony();
  bool ok = !same_amount(stary, nowy, 3) && a->put_num("ILOSC", nowy).ok();
  ok = a->unlock().ok() && ok;
  if (ok) {
    rights::LOG_INCYDENT("poprawa stanu " + a->str("MAG") + "+" + TRIM(a->str("INDEKS")) + " z " +
                             ALLTRIM(STR(stary, 15, 3)) + " na " + ALLTRIM(STR(nowy, 15, 3)),
                         "NAPRAW_STAN", __LINE__);
  }
  return ok;
}

// ---- Copy of cards to a table file ----

std::string CEL_KOPII(std::string_view wpisany, std::string& blad) {
  std::string n = ALLTRIM(wpisany);
  std::replace(n.begin(), n.end(), '/', '\\');
  const std::string u = UPPER(n);
  blad.clear();
  const bool w_eksporcie = u.starts_with("EXPORT\\") && u.size() > 7;
  bool kropki = false;
  for (std::size_t i = 0; i < u.size();) {
    const std::size_t j = std::min(u.find('\\', i), u.size());
    if (u.substr(i, j - i) == ".." || u.substr(i, j - i).empty()) kropki = true;
    i = j + 1;
  }
  if (!w_eksporcie || kropki || u.find(':') != std::string::npos) {
    blad = "Kopia tylko do katalogu EXPORT\\";
    return {};
  }
  const std::size_t slash = u.rfind('\\');
  const std::size_t dot = u.rfind('.');
  if (dot == std::string::npos || dot < slash) {
    n += ".DBF";
  } else if (u.substr(dot) != ".DBF") {
    blad = "Kopia tylko do pliku .DBF";
    return {};
  }
  // The resolved file must stay inside the export folder (no link out of it).
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(sys::data_dir() / "export", ec);
  const fs::path cel = fs::weakly_canonical(sys::resolve(n), ec);
  const std::string r = root.string() + "/";
  if (ec || cel.string().rfind(r, 0) != 0) {
    blad = "Kopia tylko do katalogu EXPORT\\";
    return {};
  }
  return n;
}

int KOPIUJ_KARTY(std::string_view cel, std::string_view magazyny, const WarunkiAs& w,
                 std::string_view dostawca) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return -1;
  const std::filesystem::path path = sys::resolve(cel);
  if (!sys::make_dirs(path.parent_path()).ok()) return -1;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  std::vector<xbase::FieldSpec> fields;
  for (const xbase::Field& f : a->structure().fields()) {
    fields.push_back({f.name, f.type, f.len, f.dec});
  }
  if (!xbase::DbfFile::create(tmp.string(), fields).ok()) return -1;
  int n = 0;
  {
    auto out = xbase::WorkArea::open(tmp.string(), "kopia", {.exclusive = true});
    if (!out) return -1;
    const std::string mags = ALLTRIM(magazyny);
    const std::string dost = ALLTRIM(dostawca);
    const int order = a->order();
    const std::uint32_t here = a->recno();
    (void)a->set_order(1);  // a failed flush fails the walk's first move, which says it
    store::RecordWalk walk(*a);
    for (walk.top(); walk.more(); walk.next()) {
      const std::string m = ALLTRIM(a->str("MAG"));
      if (!mags.empty() && (m.empty() || mags.find(m) == std::string::npos)) continue;
      if (!dost.empty() && ALLTRIM(a->str("ODB")) != dost) continue;
      if (!PASUJE(w)) continue;
      xbase::Record r = (*out)->blank_record();
      r.bytes() = a->record().bytes();
      r.set_deleted(false);
      if (!walk.keep(dopisany((*out)->try_append(r), (*out)->path()))) break;
      ++n;
    }
    const bool ok = walk.ok();
    (void)a->set_order(order);  // the browser's order and card back; it says a failed move
    (void)a->go_to(here);       // the browser's next move meets a failure again and names it
    if (!(*out)->close().ok() || !ok) {
      (void)sys::remove_file(tmp);  // an unfinished copy; -1 says it failed
      return -1;
    }
  }
  if (!sys::rename_file(tmp, path).ok()) return -1;
  return n;
}

// ---- Barcodes ----

bool ZAPISZ_KOD13(std::string_view kod) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || a->eof() || !a->has("KOD13")) return false;
  const std::uint32_t here = a->recno();
  const bool zajety = AS_SZUKAJ_KOD(kod) && a->recno() != here;
  if (!store::shown_if_failed("Blad odczytu " + UPPER(a->alias()), a->go_to(here)))
    return false;  // the code is written only on the card it was typed for
  if (zajety) {
    TONE(300, 2);
    _OKNO_("MASZ JUZ TAKI KOD !", 2);
    return false;
  }
  WybranyObszar wybor(2);
  if (!store::REC_LOCK(10)) {
    _OKNO_("Karta zajeta na innej stacji - kod nie zapisany", 3);
    return false;
  }
  const bool ok = a->put_str("KOD13", ALLTRIM(kod)).ok();
  return a->unlock().ok() && ok;
}

}  // namespace velt::registers
