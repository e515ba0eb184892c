// The price screens of a document: line prices and discounts, the discount
// panel, batch discounts, the customer's discount and the change box.
#include "documents/rabaty.h"

#include <algorithm>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/paragon.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "registers/contractors.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/linie.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/picklist.h"

namespace velt::documents {

using rights::PRAWA;

namespace {

// The work area of the document's lines. When it is missing, LINIE_CEN gives no lines and
// ZAPISZ_LINIE_CEN fails.
xbase::WorkArea* dd() {
  return store::AREA(4);
}

// The card of a line, when it exists. A failed order change or read is the
// error: the card's prices must not be taken as absent.
Result<bool> karta(const std::string& mag, const std::string& indeks, trade::CenyKarty& k) {
  // A missing card area reads as "no card", not as an error.
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return false;
  // The key is the store padded to one character plus the index padded to eight, searched in order
  // 1. k is filled only when the search succeeds and finds a record, so with no card it keeps what
  // the caller passed in.
  const Result<bool> jest = SZUKAJ_W(*a, 1, PADR(mag, 1) + PADR(indeks, 8));  // MAG + INDEKS
  if (!jest.ok() || !*jest) return jest;
  k = trade::CENY_KARTY(a->record());
  return true;
}

// A field the area lacks reads as zero, so optional numeric columns need no has() check at each
// use.
double num(const xbase::WorkArea* a, std::string_view pole) {
  return a->has(pole) ? a->num(pole) : 0;
}

// True when the document's rate does not mark a foreign currency.
bool w_zlotych() {
  return !trade::W_WALUCIE(M_KURS);
}

// Positions the partner register on the document's customer; false when
// the document has none or the card is missing.
bool karta_klienta() {
  return !ALLTRIM(M_ODB).empty() && SZUKAJ_KONTRAHENTA(M_ODB);
}

// Either the administrator flag or right 17 counts as administrator for the price checks here.
bool administrator() {
  return rights::ADMINISTRATOR() || PRAWA(17);
}

// The lines' priced fields written back.
bool zapisz(xbase::WorkArea* d, const trade::LiniaCeny& l) {
  // The six fields every line has are written first and the chain stops at the first failed write.
  // The optional columns are written only when the area has them and every earlier write
  // succeeded.
  bool ok = d->put_num("CENA", l.cena).ok() && d->put_num("WARTOSC", l.wartosc).ok() &&
            d->put_num("PODATEK", l.podatek).ok() && d->put_num("BRUTTO", l.brutto).ok() &&
            d->put_num("UPUST0", l.upust).ok() && d->put_str("PODATEK0", l.podatek0).ok();
  if (ok && d->has("CENNIK")) ok = d->put_str("CENNIK", l.cennik).ok();
  if (ok && d->has("CENA_N")) ok = d->put_num("CENA_N", l.cena_n).ok();
  if (ok && d->has("CENA_B")) ok = d->put_num("CENA_B", l.cena_b).ok();
  return ok;
}

}  // namespace

// Gathers the current document's pricing conditions into one value, so each price routine sees the
// same values taken at call time. An empty cuv of the type becomes "U" and the level is at least
// 1. The minimum margin applies only to zloty documents and is 0 otherwise. Card discounts apply
// unless J_RABAT_AS is "N".
trade::WarunkiDokumentu WARUNKI_DOKUMENTU() {
  trade::WarunkiDokumentu wd;
  const trade::TypDowodu& t = TYP();
  wd.typ = t;
  wd.w.cuv = t.cuv.empty() ? "U" : t.cuv;
  wd.w.cena3 = t.ma("CENA3");
  wd.w.poziom = std::max(1, M_POZIOM);
  wd.w.ile_poziomow = static_cast<int>(J_POZIOM);
  wd.w.rabat_od_kart = J_RABAT_AS != "N";
  wd.kurs = M_KURS;
  wd.w.kurs = M_KURS;
  wd.data = M_DATA;
  wd.min_marza = w_zlotych() ? J_MIN_MARZ : 0;
  wd.operator_0 = ALLTRIM(rights::M_NR) == "0";
  wd.wt = ALLTRIM(M_RD) == "WT";
  wd.marza_gw = FILE_X("MARZA_GW.TXT");
  return wd;
}

// Builds the callback that price routines call with a reason when a price would break a limit. It
// asks for the boss's consent. Only when consent is given does it log an incident naming the
// document, the limit co and the reason, and then allow the override. co is copied into the lambda
// so the callback can outlive the caller's view.
trade::Zgoda ZGODA_OBEJSCIA(std::string_view co) {
  const std::string czego(co);
  return [czego](std::string_view powod) {
    if (!ZGODA_SZEFA("Prawo do duzych rabatow", czego)) return false;
    rights::LOG_INCYDENT(M_RD + M_NRD + ": " + czego + ", " + std::string(powod), "ZGODA_OBEJSCIA",
                         __LINE__);
    return true;
  };
}

// The level is reset to 1 first. The customer's card level is read only when there are several
// levels, the type is a sale or an internal issue or transfer not at purchase price, and the
// customer's card is found. POZIOM_DOKUMENTU decides the final level. A message follows when the
// level came from the customer, unless KLUCZ is 1.
void USTAL_POZIOM_CEN() {
  M_POZIOM = 1;
  const trade::TypDowodu& t = TYP();
  const bool dotyczy =
      t.sprzedaz() || ((t.rozchod() || t.przesuniecie()) && t.wewnetrzny() && !t.po_cenie_zakupu());
  int klienta = 0;
  if (J_POZIOM > 1 && dotyczy && karta_klienta()) {
    // This is the partner area left positioned by karta_klienta. A card without a POZIOM column
    // gives level 0.
    xbase::WorkArea* k = store::AREA();
    klienta = static_cast<int>(num(k, "POZIOM"));
  }
  const trade::PoziomCen p =
      trade::POZIOM_DOKUMENTU(static_cast<int>(J_POZIOM), dotyczy, t.poziom, klienta);
  M_POZIOM = p.poziom;
  if (p.klienta && KLUCZ != 1) _OKNO_(trade::KOMUNIKAT_POZIOMU(p.poziom));
}

// Reads lines, with their record numbers, for the current line only or for every line with a
// non-blank index. On a failed read it shows the failure and returns nullopt. It returns an empty
// vector when the area is missing or, for the current line only, when the area is at eof.
std::optional<std::vector<LiniaDd>> LINIE_CEN(bool tylko_biezaca) {
  std::vector<LiniaDd> out;
  xbase::WorkArea* d = dd();
  if (d == nullptr) return out;
  // Kept so the pointer can be put back on the caller's line after reading.
  const std::uint32_t biezacy = d->recno();
  auto czytaj = [&]() -> Status {
    LiniaDd x;
    x.recno = d->recno();
    trade::LiniaCeny& l = x.l;
    l.mag = PADR(d->str("MAG"), 1);
    l.indeks = PADR(d->str("INDEKS"), 8);
    l.nazwa = d->str("NAZWA");
    l.podatek0 = d->str("PODATEK0");
    l.nb = d->str("NB");
    // A missing CENNIK column reads as a single space.
    l.cennik = d->has("CENNIK") ? d->str("CENNIK") : " ";
    l.ilosc = d->num("ILOSC");
    l.cena = d->num("CENA");
    l.cena0 = d->num("CENA0");
    l.wartosc = d->num("WARTOSC");
    l.podatek = d->num("PODATEK");
    l.brutto = d->num("BRUTTO");
    l.upust = d->num("UPUST0");
    l.cena_n = num(d, "CENA_N");
    l.cena_b = num(d, "CENA_B");
    // An error in the card lookup fails the line read, while a card that does not exist only
    // clears ma_karte.
    const Result<bool> k = karta(l.mag, l.indeks, l.karta);
    if (!k.ok()) return k.error();
    l.ma_karte = *k;
    out.push_back(std::move(x));
    return Status::Ok();
  };
  if (tylko_biezaca) {
    if (d->eof()) return out;
    Status st = d->go_to(biezacy);
    if (st.ok()) st = czytaj();
    if (!st.ok()) {
      store::show_failure("Nie moge czytac pozycji dowodu", st.error());
      return std::nullopt;
    }
    return out;
  }
  // Prices are changed on every line or on none: a walk cut short by a
  // failed read is not taken for the whole document.
  store::RecordWalk walk(*d);
  for (walk.top(); walk.more(); walk.next()) {
    // Lines with a blank index are never read, so batch changes never price them.
    if (ALLTRIM(d->str("INDEKS")).empty()) continue;
    // keep takes the read status; a failed read ends the loop and report() shows it below.
    if (!walk.keep(czytaj())) break;
  }
  if (!walk.report("Nie moge czytac pozycji dowodu")) return std::nullopt;
  // Even after every line was read, failing to return to the starting line gives nullopt, so
  // callers change nothing.
  if (!store::shown_if_failed("Nie moge wrocic na pozycje dowodu", d->go_to(biezacy)))
    return std::nullopt;
  return out;
}

// Writes each line at its own record number, then flushes. The first failed move or write shows
// the LP of wherever the pointer stands and stops, so later lines are not written. An empty vector
// only flushes.
bool ZAPISZ_LINIE_CEN(const std::vector<LiniaDd>& linie) {
  xbase::WorkArea* d = dd();
  if (d == nullptr) return false;
  for (const LiniaDd& x : linie) {
    if (!d->go_to(x.recno).ok() || !zapisz(d, x.l)) {
      _OKNO_("Nie zapisalem pozycji " + d->str("LP"), 2);
      return false;
    }
  }
  if (!d->flush().ok()) {
    _OKNO_("Nie zapisalem pozycji dowodu", 2);
    return false;
  }
  return true;
}

namespace {

// Shared path of the batch changes. The lines are read and zmien changes each copy, returning
// whether it changed. Only the changed lines are written back. A failed read writes nothing.
// Success also needs JAKA_WARTOSC(111) to give a value.
template <typename F>
bool dla_linii(bool tylko_biezaca, F&& zmien) {
  std::optional<std::vector<LiniaDd>> linie = LINIE_CEN(tylko_biezaca);
  if (!linie) return false;
  std::vector<LiniaDd> zmienione;
  for (LiniaDd& x : *linie)
    if (zmien(x.l)) zmienione.push_back(x);
  if (!ZAPISZ_LINIE_CEN(zmienione)) return false;
  return trade::JAKA_WARTOSC(111).has_value();
}

}  // namespace

// The asked percentage is first capped by LIMIT_RABATU from J_SD_RABAT, the receipt flag, the
// rights and whether the document has a customer. Each line not skipped by POMIN_LINIE for group g
// then gets the capped discount; an empty group is what the panel passes.
bool ZROB_RABAT(double procent, std::string_view grupa, bool tylko_biezaca) {
  const trade::WarunkiDokumentu wd = WARUNKI_DOKUMENTU();
  const double sd = VAL(J_SD_RABAT);
  const double d = trade::LIMIT_RABATU(procent, sd, TYP().paragon(), rights::ADMINISTRATOR(),
                                       PRAWA(11), ALLTRIM(M_ODB).empty());
  const trade::Zgoda zgoda = ZGODA_OBEJSCIA("rabat ponizej ceny minimalnej");
  const std::string g(grupa);
  return dla_linii(tylko_biezaca, [&](trade::LiniaCeny& l) {
    if (trade::POMIN_LINIE(l, wd.wt, g)) return false;
    return trade::RABAT_LINII(l, d, wd, zgoda);
  });
}

// A minimum margin between 1 and 200 raises the asked margin to it. For example, 5 asked with a
// minimum of 12 gives 12, while a minimum of 0 or 250 leaves 5.
bool ZROB_MARZE(double procent, bool tylko_biezaca) {
  const trade::WarunkiDokumentu wd = WARUNKI_DOKUMENTU();
  double m = procent;
  if (wd.min_marza >= 1 && wd.min_marza <= 200) m = std::max(m, wd.min_marza);
  const trade::Zgoda zgoda = ZGODA_OBEJSCIA("marza ponizej ceny minimalnej");
  return dla_linii(tylko_biezaca,
                   [&](trade::LiniaCeny& l) { return trade::MARZA_LINII(l, m, wd, zgoda); });
}

// The level is clamped to 1..J_POZIOM, with an upper end of at least 1. It is stored before the
// conditions are taken, so RABAT_LINII with 0 reprices each line at the new level. For example, 7
// with J_POZIOM 4 stores 4.
bool ZROB_POZIOM(int poziom, bool tylko_biezaca) {
  M_POZIOM = std::clamp(poziom, 1, std::max(1, static_cast<int>(J_POZIOM)));
  const trade::WarunkiDokumentu wd = WARUNKI_DOKUMENTU();
  const trade::Zgoda zgoda = ZGODA_OBEJSCIA("poziom ponizej ceny minimalnej");
  return dla_linii(tylko_biezaca,
                   [&](trade::LiniaCeny& l) { return trade::RABAT_LINII(l, 0, wd, zgoda); });
}

// ---- The panel ----

namespace {

// Twelve rows drawn from row 10. The value columns at 21, 35 and 49 and the percent boxes at 64
// fall inside its cells.
const std::vector<std::string>& ramka() {
  static const std::vector<std::string> r = {
      "             ┌─────────────┬─────────────┬─────────────┐           "_cp,
      "             │    Netto    │     VAT     │   Brutto    │           "_cp,
      "┌────────────┼─────────────┼─────────────┼─────────────┤           "_cp,
      "│ Zakup      │             │             │             │           "_cp,
      "├────────────┼─────────────┼─────────────┴─────────────┘┌─────────┐"_cp,
      "│ Marza      │             │                            │    .  % │"_cp,
      "├────────────┼─────────────┼─────────────┬─────────────┐└─────────┘"_cp,
      "│ Razem      │             │             │             │           "_cp,
      "└────────────┴─────────────┴─────────────┴─────────────┘           "_cp,
      "┌────────────┬─────────────┬─────────────┬─────────────┐┌─────────┐"_cp,
      "│ Rabat      │             │             │             ││    .  % │"_cp,
      "└────────────┴─────────────┴─────────────┴─────────────┘└─────────┘"_cp,
  };
  return r;
}

// The panel stands at column 7 of rows 10 to 21.
constexpr int kLewa = 7;

// Every amount goes through the same mask, so each one takes the same width in its cell.
std::string kw(double x) {
  return TRANSFORM(x, "99999999.99");
}

// Mode 1 relabels row 11 for a single line and shows the line's store and index on row 10. The
// purchase and margin rows are filled only when the margin is visible; otherwise the margin box
// shows ALT_V. Totals and the discount row are always filled.
void pokaz_panel(const trade::SumyPanelu& s, bool marza_widoczna, int mode) {
  const auto& r = ramka();
  for (int i = 0; i < static_cast<int>(r.size()); ++i) say(10 + i, kLewa, r[i]);
  if (mode == 1) {
    say(11, kLewa, "  1 pozycja  │    Netto    │     VAT     │   Brutto    │           "_cp);
    xbase::WorkArea* d = dd();
    if (d != nullptr && !d->eof()) say(10, kLewa, PADR(d->str("MAG"), 1) + " " + d->str("INDEKS"));
  }
  if (J_POZIOM > 1) say(11, 63, " poziom=" + STR(M_POZIOM, 2));
  if (marza_widoczna) {
    say(13, 21, kw(s.zakup_n));
    say(13, 35, kw(s.zakup_v));
    say(13, 49, kw(s.zakup_b));
    // A sale below its purchase value blinks.
    if (s.marza < 0) {
      std::string kolor = ekran().color();
      kolor = kolor.substr(0, kolor.find_first_of("/,")) + "*" +
              kolor.substr(std::min(kolor.size(), kolor.find_first_of("/,")));
      ekran().say(15, 21, kw(s.marza), kolor);
      ekran().say(15, 64, TRANSFORM(s.marza_proc, "999.9"), kolor);
    } else {
      say(15, 21, kw(s.marza));
      say(15, 64, TRANSFORM(s.marza_proc, "999.9"));
    }
  } else {
    say(15, 64, "ALT_V  ");
  }
  say(17, 21, kw(s.razem_n));
  say(17, 35, kw(s.razem_v));
  say(17, 49, kw(s.razem_b));
  say(20, 21, kw(s.rabat_n));
  say(20, 35, kw(s.rabat_v));
  say(20, 49, kw(s.rabat_b));
  say(20, 64, TRANSFORM(s.rabat_proc, "999.9"));
}

}  // namespace

// Each pass re-reads the lines (only the current one in mode 1), shows their sums and lets the
// user edit level, margin and discount. Only the first changed field, in that order, is applied;
// the next pass shows fresh sums. The loop ends on ESC, an unchanged form, a failed read or a
// failed change, and the screen is then restored.
void DOW_RABAT(int mode) {
  const trade::TypDowodu& t = TYP();
  // Margin-type documents get no panel. Neither do customers whose SPZ is "." or ":", nor
  // foreign-currency exports unless EXPORT.F2 exists.
  if (t.marza()) return;
  if (karta_klienta()) {
    xbase::WorkArea* k = store::AREA();
    const std::string spz = k->has("SPZ") ? PADR(k->str("SPZ"), 1) : " ";
    if (spz == "." || spz == ":") return;
  }
  if (t.eksport() && !w_zlotych() && !FILE_X("EXPORT.F2")) return;
  const bool jedna = mode == 1;
  // The margin is visible with right 11 unless PRAWA1(1), or with right 9. It is editable only
  // when also visible, with right 11, on a zloty document that is not an export.
  const bool marza_widoczna = (PRAWA(11) && !rights::PRAWA1(1)) || PRAWA(9);
  const bool marza_wolno = PRAWA(11) && !t.eksport() && w_zlotych();
  const auto zapis = ekran().save(10, 0, 21, 79);
  for (;;) {
    std::vector<trade::LiniaCeny> linie;
    const std::optional<std::vector<LiniaDd>> dd_linie = LINIE_CEN(jedna);
    if (!dd_linie) break;  // the failed read was said; nothing is changed
    for (const LiniaDd& x : *dd_linie) linie.push_back(x.l);
    const trade::SumyPanelu s = trade::SUMY_PANELU(linie, WARUNKI_DOKUMENTU());
    pokaz_panel(s, marza_widoczna, mode);
    double poziom = M_POZIOM, marza = s.marza_proc, rabat = s.rabat_proc;
    ui::Form f;
    if (J_POZIOM > 1)
      f.number(11, 71, poziom, "99").valid([&] { return poziom >= 1 && poziom <= 10; });
    if (marza_wolno && marza_widoczna) f.number(15, 64, marza, "999.9");
    f.number(20, 64, rabat, "999.9");
    if (!f.read() || f.last_key() == ESC) break;
    bool ok = true;
    if (static_cast<int>(poziom) != M_POZIOM) {
      ok = ZROB_POZIOM(static_cast<int>(poziom), jedna);
    } else if (!same_amount(marza, s.marza_proc, 1)) {
      ok = ZROB_MARZE(marza, jedna);
    } else if (!same_amount(rabat, s.rabat_proc, 1)) {
      ok = ZROB_RABAT(rabat, {}, jedna);
    } else {
      break;
    }
    if (!ok) break;
  }
  ekran().restore(zapis);
}

// ---- One line ----

namespace {

// Narrows the document's conditions to one line: its rate from podatek0, gross pricing when nb is
// B, and the price kind from the type, nb, rate and date.
trade::WarunkiCeny warunki_linii(std::string_view podatek0, std::string_view nb) {
  trade::WarunkiDokumentu wd = WARUNKI_DOKUMENTU();
  trade::WarunkiCeny w = wd.w;
  w.stawka = trade::STAWKA(podatek0);
  w.brutto = ALLTRIM(nb) == "B";
  w.rodzaj = trade::RODZAJ_CENY(wd.typ, nb, M_KURS, false, M_DATA);
  return w;
}

// The only case where GET_UPUST runs its loss, minimum and receipt checks.
bool sprzedaz_w_zlotych() {
  const trade::TypDowodu& t = TYP();
  return t.sprzedaz() && w_zlotych() && !t.eksport() && ALLTRIM(M_RD) != "FE";
}

void komunikaty(const std::vector<std::string>& m) {
  for (const std::string& k : m) _OKNO_(k);
}

}  // namespace

// A sale with a blank M_NB is priced gross on a receipt and net otherwise.
trade::CenaDomyslna USTAL_P(const trade::CenyKarty& k, std::string_view podatek0) {
  const trade::TypDowodu& t = TYP();
  std::string nb = M_NB;
  if (t.sprzedaz() && ALLTRIM(nb).empty()) nb = t.paragon() ? "B" : "N";
  return trade::CENA_DOMYSLNA(k, t, warunki_linii(podatek0, nb));
}

// True only when J_CENA_BRU is "T", the document is a sale or RDU, the line is not already gross,
// and it is not an export other than a receipt.
bool WPIS_BRUTTO(std::string_view nb) {
  const trade::TypDowodu& t = TYP();
  const bool rdu = ALLTRIM(M_RD) == "RDU";
  return J_CENA_BRU == "T" && (t.sprzedaz() || rdu) && ALLTRIM(nb) != "B" &&
         !(t.eksport() && !t.paragon());
}

// Collects the entry conditions and lets CENA_PO_WPISIE decide the price. Its messages are shown
// in order, cennik is set through the reference, and the decided price is returned. Each call
// makes a new consent callback for the minimum-margin limit.
double IS_CENA(double cena, double q, const trade::CenyKarty& k, std::string_view podatek0,
               bool& cennik) {
  const trade::TypDowodu& t = TYP();
  const std::string nb = M_NB;
  trade::WpisCeny wpis;
  wpis.cena = cena;
  wpis.ilosc = q;
  wpis.sprzedaz = t.sprzedaz() || ALLTRIM(M_RD) == "RDU";
  wpis.sprzedaz_pln = sprzedaz_w_zlotych();
  wpis.minimum_dotyczy =
      J_POZIOM > 1 && (t.sprzedaz() || ALLTRIM(M_RD) == "WZ") && !t.eksport() && w_zlotych();
  wpis.administrator = administrator();
  wpis.operator_0 = ALLTRIM(rights::M_NR) == "0";
  wpis.cennik = FILE_X("AS_CENY.TXT");
  wpis.uslugi = J_MAG_U.find(PADR(M_MAG, 1)) != std::string::npos || PADR(M_MAG, 1) == J_MAG_K;
  wpis.cena_uz = FILE_X("CENA.MIN");
  wpis.wolna_bez_prawa =
      trade::WOLNA_CENA(k.nazwa) && !rights::ADMINISTRATOR() && !FILE_X("GWIAZDKA.TXT");
  // (00) wins when the type has both rounding marks; a type with neither gives an empty rule.
  wpis.zaokraglenie = t.ma("(00)") ? "(00)" : t.ma("(01)") ? "(01)" : "";
  wpis.min_marza = J_MIN_MARZ;
  // Only KLUCZ 0 issues whose M_ODBIORCA starts with "ZAM " or "ZAM." count as coming from an
  // order.
  wpis.z_zamowienia = KLUCZ == 0 && t.rozchod() &&
                      (M_ODBIORCA.rfind("ZAM ", 0) == 0 || M_ODBIORCA.rfind("ZAM.", 0) == 0);
  const trade::CenaWynik r = trade::CENA_PO_WPISIE(wpis, k, warunki_linii(podatek0, nb),
                                                   ZGODA_OBEJSCIA("cena ponizej minimalnej marzy"));
  komunikaty(r.komunikaty);
  cennik = r.cennik;
  return r.cena;
}

// Ties a line's price and its discount to the base price; both are read and written. Nothing
// changes unless the document is a sale or an internal document not at purchase price, the
// quantity is not negative, a transfer has s_z X, and the card is not free-priced. Manual entry
// with both bases positive derives the discount from the price. So does a price matching neither
// the base nor the discounted base. Otherwise, when rights allow, the user types a discount and
// the price follows.
void GET_UPUST(int wiersz, double q, const trade::CenyKarty& k, std::string_view podatek0,
               std::string_view nb, bool recznie, double& cena, double& upust) {
  const trade::TypDowodu& t = TYP();
  const bool dotyczy = (t.sprzedaz() || (t.wewnetrzny() && !t.po_cenie_zakupu())) && q >= 0 &&
                       (!t.przesuniecie() || t.s_z == "X") && !trade::WOLNA_CENA(k.nazwa);
  if (!dotyczy) return;
  const trade::WarunkiCeny w = warunki_linii(podatek0, nb);
  const trade::Bazy b = trade::BAZA_LINII(k, w);
  const double baza = trade::BAZA_CENY(b, w);
  if (recznie && b.netto > 0 && b.brutto > 0) {
    upust = trade::UPUST_Z_CENY(baza, cena, w.cuv);
    return;
  }
  const auto tekst = [](double x) { return TRANSFORM(x, "99999999.99"); };
  // The comparison is made in the two-decimal mask, so amounts that show alike count as equal.
  if (tekst(cena) != tekst(baza) &&
      tekst(cena) != tekst(trade::CENA_Z_UPUSTU(baza, upust, w.cuv))) {
    upust = trade::UPUST_Z_CENY(baza, cena, w.cuv);
    return;
  }
  if (J_UPUST == "N" || t.po_cenie_zakupu()) return;
  const bool wolno = PRAWA(11) && (!trade::BEZ_RABATU(k.nazwa) || PRAWA(7));
  if (!wolno) return;
  double d = upust;
  ui::Form f;
  f.number(wiersz, 64, d, "99.9");
  // A failed read, ESC or an unchanged discount leaves both price and discount as they were.
  if (!f.read() || f.last_key() == ESC || same_amount(d, upust, 1)) return;
  upust = d;
  cena = trade::CENA_Z_UPUSTU(baza, d, w.cuv);
  // Loss and minimum checks of sale invoices in zloty.
  if (sprzedaz_w_zlotych()) {
    // For gross lines the limit is p plus VAT, rounded to 2 decimals. For example, p 10.00 at rate
    // 23 gives 12.30.
    const double p = trade::MOJMAX(k.cena0, k.cena_pz);
    const double r = w.stawka;
    const bool strata = w.brutto ? cena < ROUND(p * (1 + r / 100), 2) : cena < p;
    if (p > 0 && strata) {
      _OKNO_(std::string(w.brutto ? trade::kStrataBrutto : trade::kStrataNetto), 1);
      const double minimum = w.brutto ? k.cena2m : k.cenam;
      // The price falls back to the card's minimum only with several levels, a positive minimum
      // not above the list price, and a user who is not an administrator. The discount is then
      // recomputed from that minimum.
      if (J_POZIOM > 1 && minimum > 0 && minimum <= (w.brutto ? k.cena2 : k.cena) &&
          !administrator()) {
        cena = minimum;
        upust = trade::UPUST_Z_CENY(baza, cena, w.cuv);
      }
    }
    bool podniesiona = false;
    // When FUN_MIN_C raises the price, the discount is recomputed against the level-1 base, not
    // the document's level.
    cena = trade::FUN_MIN_C(cena, p, J_MIN_MARZ, w, ALLTRIM(rights::M_NR) == "0",
                            ZGODA_OBEJSCIA("cena ponizej minimalnej marzy"), &podniesiona);
    if (podniesiona) {
      _OKNO_(std::string(trade::kZmieniamMinMarza));
      trade::WarunkiCeny w1 = w;
      w1.poziom = 1;
      upust = trade::UPUST_Z_CENY(trade::BAZA_CENY(trade::BAZA_LINII(k, w1), w1), cena, w.cuv);
    }
    // Receipt sales: at most J_SD_RABAT off the gross list price.
    const double sd = VAL(J_SD_RABAT);
    // A user who is not an administrator gets the limit as the discount and the gross card price
    // reduced by it: cena2 50.00 with a limit of 10 gives 45.00. Administrators only see the
    // message.
    if (t.paragon() && w.brutto && upust > sd) {
      _OKNO_(std::string(trade::kTorby));
      if (!administrator()) {
        upust = sd;
        cena = NEWROUND(k.cena2 * (1 - sd / 100), 2);
      }
    }
  }
}

// Builds one pick-list row per level, with at least one row: the level's digit mod 10, its base
// price and its margin over p.
std::vector<std::string> WIERSZE_POZIOMOW(const trade::CenyKarty& k, std::string_view podatek0,
                                          std::string_view nb) {
  std::vector<std::string> out;
  trade::WarunkiCeny w = warunki_linii(podatek0, nb);
  const double p = trade::MOJMAX(k.cena0, k.cena_pz);
  for (int poziom = 1; poziom <= std::max(1, w.ile_poziomow); ++poziom) {
    w.poziom = poziom;
    const double cena = trade::BAZA_CENY(trade::BAZA_LINII(k, w), w);
    const double netto = w.brutto ? trade::CENA_Z_BRUTTO(cena, w.stawka) : cena;
    // The tiny term keeps a p of 0 from dividing by zero. For example, net 12 over p 10 gives
    // 20.0.
    const double marza = (netto - p) / (p + 0.000000001) * 100;
    out.push_back(" " + std::to_string(poziom % 10) + " \xB3" + TRANSFORM(cena, "999999.99") +
                  "\xB3" + TRANSFORM(marza, "999.9"));
  }
  return out;
}

// The framed list is sized to the level count and starts on the current level. A pick sets
// M_POZIOM and returns that level's base price. Leaving with 0 returns nullopt and keeps the
// level.
std::optional<double> POZIOMC(const trade::CenyKarty& k, std::string_view podatek0,
                              std::string_view nb) {
  const std::vector<std::string> wiersze = WIERSZE_POZIOMOW(k, podatek0, nb);
  const int n = static_cast<int>(wiersze.size());
  const auto zapis = ekran().save(5, 40, 7 + n, 60);
  ekran().box(5, 40, 7 + n, 60, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA");
  say(6, 40, "║Poz│   CENA  │  %  ║"_cp);
  ui::PickList lista(7, 41, 6 + n, 59, wiersze);
  const int wybor = lista.run(std::max(1, M_POZIOM));
  ekran().restore(zapis);
  if (wybor == 0) return std::nullopt;
  M_POZIOM = wybor;
  trade::WarunkiCeny w = warunki_linii(podatek0, nb);
  w.poziom = wybor;
  return trade::BAZA_CENY(trade::BAZA_LINII(k, w), w);
}

// ---- Finishing ----

bool RABAT_KLIENTA() {
  // Works only at the end of a KLUCZ 0 sale to a kind-O customer that is not a KOREKTA and whose
  // card is found; otherwise it returns true untouched. It returns false only when a discount
  // change fails.
  const trade::TypDowodu& t = TYP();
  if (KLUCZ != 0 || M_ODBIORCA.rfind("KOREKTA", 0) == 0 || !t.sprzedaz() || t.kto != "O")
    return true;
  if (!karta_klienta()) return true;
  xbase::WorkArea* k = store::AREA();
  const double rabat = num(k, "RABAT");
  const std::string spz = k->has("SPZ") ? PADR(k->str("SPZ"), 1) : " ";
  const double tez = num(k, "TEZ");
  bool ok = true;
  // A single discount is offered only when the card has no RABAT2 column and the document has no
  // M_SRAB. With RABAT2 and RABAT2ZO.TXT, the class discounts are applied without asking, each
  // only after the previous one succeeded.
  if (rabat != 0 && !k->has("RABAT2") && M_SRAB == 0) {
    if (OKNO("Udzielic rabat " + STR(rabat, 5, 2) + " % ?", "T")) ok = ZROB_RABAT(rabat);
  } else if (k->has("RABAT2") && FILE_X("RABAT2ZO.TXT")) {
    const double rabat2 = num(k, "RABAT2");
    const double rabat3 = num(k, "RABAT3");
    // The index's first digit is the goods' class: 1, 2 and 3 take their own discount.
    if (rabat != 0) ok = ZROB_RABAT(rabat, "11");
    if (ok && rabat2 != 0) ok = ZROB_RABAT(rabat2, "12");
    if (ok && rabat3 != 0) ok = ZROB_RABAT(rabat3, "13");
  }
  // Offered only for a form among P, G, T, K, C and H that differs from the document's. Accepting
  // copies the form and TEZ and recomputes the due date.
  if (std::string("PGTKCH").find(spz) != std::string::npos && spz != " " && spz != M_SPZ &&
      OKNO("Zmienic sposob zaplaty na " + spz + STR(tez, 3) + "  ?", " ")) {
    M_SPZ = spz;
    M_TEZ = tez;
    USTAL_TERMIN();
  }
  return ok;
}

// The change box applies only when J_NOWE_STA is "T", to KLUCZ 0 zloty sales that are issues paid
// G with a positive value.
bool NOWE_STARE_DOTYCZY() {
  const trade::TypDowodu& t = TYP();
  return KLUCZ == 0 && J_NOWE_STA == "T" && t.sprzedaz() && t.rozchod() && M_SPZ == "G" &&
         w_zlotych() && M_WARTOSC > 0;
}

// Returns the cash given, or -999 on cancel, on too many vouchers, or when RESZTA gives -999.
// Voucher counts are zeroed on entry and stored once accepted, so a later cancel keeps them. The
// payment form and NIP are stored only when change was worked out.
double NOWE_STARE() {
  // A document that goes to the fiscal printer is due the receipt's own
  // total, less what the second payment form covers.
  const double suma = devices::DO_FISKALNEJ() ? devices::WAR_DF_300() - M_KWOTA2 : M_WARTOSC;
  const auto zapis = ekran().save(9, 17, 19, 48);
  ekran().box(9, 17, 19, 48, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA");
  say(13, 19, "Suma");
  say(13, 35, TRANSFORM(suma, "99999999.99"));
  double bony = 0;
  M_B100 = M_B50 = M_B20 = M_B10 = M_B05 = 0;
  xbase::WorkArea* dowod = store::AREA(6);
  if (dowod != nullptr && dowod->has("B100")) {
    double b[5] = {0, 0, 0, 0, 0};
    ui::Form f;
    say(10, 19, "Bony 100 50 20 10 5:");
    // Five two-digit counts in the order 100, 50, 20, 10, 5, four columns apart.
    for (int i = 0; i < 5; ++i) f.number(11, 19 + i * 4, b[i], "99");
    if (!f.read() || f.last_key() == ESC) {
      ekran().restore(zapis);
      return -999;
    }
    bony =
        trade::WARTOSC_BONOW(static_cast<int>(b[0]), static_cast<int>(b[1]), static_cast<int>(b[2]),
                             static_cast<int>(b[3]), static_cast<int>(b[4]));
    if (bony > suma) {
      ekran().restore(zapis);
      _OKNO_("Za duzo bonow !");
      return -999;
    }
    // The counts go with the document: its receipt end and its header.
    M_B100 = b[0];
    M_B50 = b[1];
    M_B20 = b[2];
    M_B10 = b[3];
    M_B05 = b[4];
  }
  // The NIP replaces M_REGON only when the edited value is not blank.
  std::string nip = PADR(registers::M_REGON, 13);
  std::string spz = M_SPZ;
  double gotowka = 0;
  ui::Form f;
  say(15, 19, "NIP:");
  f.text(15, 24, nip);
  say(16, 19, "Platnosc:");
  f.text(16, 29, spz, "!").valid([&] {
    return std::string("GCPBNTKH").find(spz) != std::string::npos;
  });
  say(17, 19, "Gotówka"_cp);
  f.number(17, 35, gotowka, "   99999.99");
  const bool ok = f.read() && f.last_key() != ESC;
  double reszta = -999;
  // Change is worked out from cash plus vouchers against the sum. A -999 from RESZTA is handled
  // like ESC.
  if (ok) reszta = trade::RESZTA(gotowka + bony, suma);
  if (reszta != -999) {
    say(18, 19, "Reszta");
    say(18, 35, TRANSFORM(reszta, "99999999.99"));
    // The change stays on screen for J_SPOWOLNI before the box closes.
    ekran().wait(J_SPOWOLNI);
    M_SPZ = spz;
    if (!ALLTRIM(nip).empty()) registers::M_REGON = PADR(nip, 13);
  }
  ekran().restore(zapis);
  return reszta == -999 ? -999 : gotowka;
}

}  // namespace velt::documents
