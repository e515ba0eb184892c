// The line browser of a document and the entry of one line.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "devices/paragon.h"
#include "documents/dokumenty.h"
#include "documents/rabaty.h"
#include "documents/wspolne.h"
#include "money/kasa.h"
#include "print/dowod.h"
#include "money/kasa.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "registers/numbering.h"
#include "registers/stock_cards.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/karta_linii.h"
#include "trade/linie.h"
#include "trade/reguly.h"
#include "store/records.h"
#include "trade/rezerwacje.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/picklist.h"

namespace velt::documents {

using rights::PRAWA;

namespace {

constexpr int kKeyDelete = console::kKeyDel;
constexpr int CTRL_Y = 25;
constexpr int kKeyAltW = console::key_alt('W');
constexpr int kKeyAltQ = console::key_alt('Q');
constexpr int kKeyAltO = console::key_alt('O');
constexpr int kKeyAltI = console::key_alt('I');

// The entry values of the line being edited.
struct Pozycja {
  std::string mag = " ", indeks = std::string(8, ' '), nazwa = std::string(30, ' ');
  std::string lp = "   ", podatek0 = "23", jm = "   ", nb = " ";
  double ilosc = 0, cena = 0, cena0 = 0, upust = 0;
};

xbase::WorkArea* dd() {
  return store::AREA(4);
}
xbase::WorkArea* as() {
  return store::AREA(2);
}

bool kolumna_mag() {
  return J_DOW1_MAG == "N" && !TYP().przesuniecie();
}

std::string obraz_ilosci() {
  return J_I3 == "3" ? "99999.999" : "999999.99";
}

// The stock card of a warehouse and index; positions "as" on it.
bool karta(const std::string& mag, const std::string& indeks) {
  xbase::WorkArea* a = as();
  if (a == nullptr) return false;
  const Result<bool> r = SZUKAJ_W(*a, 1, PADR(mag, 1) + PADR(indeks, 8));
  if (!r.ok()) return store::show_failure("Kartoteka towarow", r.error());
  return *r;
}

void wiersz7(const std::string& tekst) {
  say(7, 0, PADR(tekst, 80));
}

// Whether the stock cards carry barcodes, and the barcode field's width.
bool a_ma_kod() {
  return as() != nullptr && as()->has("KOD13");
}
int kod_szerokosc() {
  const auto& st = as()->structure();
  return st.field(st.index_of("KOD13")).len;
}

// The information row of a line: unit, VAT rate, pack size, available
// quantity, on sales the gross unit price, the goods' GTU group and the
// line's KOMU mark.
void info_karty(const Pozycja& p) {
  std::string t = "JM: " + p.jm;
  t = PADR(t, 13) + "VAT " + p.podatek0 + " %";
  double op = 0, brutto_karty = 0;
  std::string gtu, komu;
  if (karta(p.mag, p.indeks)) {
    xbase::WorkArea* a = as();
    if (a->has("OP")) op = a->num("OP");
    if (a->has("CENA2")) brutto_karty = a->num("CENA2");
    if (a->has("GR_TOW")) gtu = a->str("GR_TOW");
  }
  if (dd() != nullptr && !dd()->eof() && dd()->has("KOMU")) komu = dd()->str("KOMU");
  if (op > 0) {
    t = PADR(t, 25) + "w opak.";
    t = PADR(t, 33) + (op == NEWROUND(op, 0) ? ALLTRIM(STR(op, 10, 0)) : ALLTRIM(STR(op, 10, 2)));
  }
  t = PADR(t, 44) + STR(trade::DOSTEPNE(p.mag, p.indeks), 10, 2);
  if (TYP().sprzedaz()) {
    double cena_b = brutto_karty;
    if (p.ilosc != 0) {
      const std::string nb = ALLTRIM(p.nb).empty() ? M_NB : p.nb;
      const trade::WartoscLinii w =
          trade::WYLICZ_LINIE(trade::RODZAJ_LINII(TYP(), nb), p.ilosc, p.cena, p.podatek0, p.cena0);
      cena_b = NEWROUND(w.brutto / p.ilosc, 2);
    }
    t = PADR(t, 54) + STR(cena_b, 10, 2);
  }
  t = PADR(t, 66) + "GTU" + gtu;
  t = PADR(t, 72) + komu;
  wiersz7(t);
}

// The line browser's colours: the screen's first two pairs, then the price
// cells' own (3 below the minimum price of a sale, 4 above and 5 below the
// last purchase price on a purchase).
std::string kolory_pozycji() {
  const std::string c = ekran().color();
  const size_t p1 = c.find(',');
  const size_t p2 = p1 == std::string::npos ? std::string::npos : c.find(',', p1 + 1);
  const std::string dwie = p2 == std::string::npos ? c : c.substr(0, p2);
  return dwie + ",W+/R,GR+/N,G+/N";
}

// The colour pair of a price cell in zloty: on a sale a positive price
// below the card's minimum (net, or gross from the net minimum at the
// line's rate), on a purchase a price above or below the card's last
// purchase price. 0: the row's own.
int kolor_ceny(double cena, const std::string& nb, const std::string& kod, const std::string& mag,
               const std::string& indeks) {
  if (!(M_KURS == 0 || M_KURS == 1) || ALLTRIM(indeks).empty()) return 0;
  const trade::TypDowodu& t = TYP();
  if (!(t.sprzedaz() || t.zakup()) || !karta(mag, indeks)) return 0;
  xbase::WorkArea* a = as();
  if (t.sprzedaz()) {
    if (!a->has("CENAM") || cena <= 0) return 0;
    double minimum = a->num("CENAM");
    if (ALLTRIM(nb) == "B") minimum = ROUND(minimum * (1 + trade::STAWKA(kod) / 100), 2);
    return cena < minimum ? 3 : 0;
  }
  if (!a->has("CENA_PZ") || a->num("CENA_PZ") <= 0) return 0;
  if (cena > a->num("CENA_PZ")) return 4;
  return cena < a->num("CENA_PZ") ? 5 : 0;
}

// The total of the document at row 23, column 67.
void pokaz_sume() {
  const double suma = trade::JAKA_WARTOSC(0).value_or(M_WARTOSC);
  say(23, 67, TRANSFORM(suma, "9999999999.99"));
  say(2, 30, M_DATA.to_text());
}

// The cashier audit of a lowered quantity or a deleted line.
void kant(const Pozycja& p, double stara, const std::string& nowa) {
  const std::string rd = ALLTRIM(M_RD);
  if (J_NAZWA.find("(K)") == std::string::npos || (rd != "SD" && rd != "KP" && rd != "NO")) return;
  rights::KantDowod d;
  d.data = M_DATA;
  d.rd = M_RD;
  d.nrd = M_NRD;
  d.kod = M_ODB;
  if (!rights::KANT_NR(p.indeks + " " + TRIM(p.nazwa) + STR(stara, 10, 3) + "->" + nowa, d)) {
    _OKNO_("Nie moge zapisac pliku kontroli kasjera", 2);
  }
}

// Reservation result told to the operator; false when the card was busy.
bool rezerwacja_ok(trade::Rezerwacja r) {
  return r != trade::Rezerwacja::kZajety && r != trade::Rezerwacja::kBlad;
}

// Adds a line "  n" at the end of "dd"; the table stays on it.
bool dopisz_pozycje() {
  xbase::WorkArea* d = dd();
  auto n = d->reccount();
  auto r = d->try_append_blank();
  if (!r.ok() || !*r || !n.ok()) {
    _OKNO_("Nie moge dopisac pozycji", 2);
    return false;
  }
  return d->put_str("LP", trade::LP_TEKST(static_cast<long>(*n) + 1)).ok() &&
         d->put_str("MAG", M_MAG).ok() && d->put_str("NB", M_NB).ok();
}

}  // namespace

KodKreskowy KOD_WAGOWY(std::string_view kod, std::string_view prefiks, std::string_view i3) {
  KodKreskowy k;
  k.kod = ALLTRIM(kod);
  const std::string p = ALLTRIM(prefiks);
  const bool wagowe = p == "28" || p == "20" || p == "25";
  const bool k27 = wagowe && k.kod.substr(0, 2) == "27";
  if (!(k.kod.size() >= 12 && (k.kod.substr(0, 2) == p || k27) && !p.empty())) return k;
  const std::string cyfry = k27 ? k.kod.substr(6, 6) : k.kod.substr(7, 5);
  const double q = VAL(cyfry) / 1000;
  k.ilosc = i3 == "2" ? NEWROUND(q, 2) : NEWROUND(q, 3);
  k.kod = k.kod.substr(0, k27 ? 6 : 7);
  k.wagowy = true;
  return k;
}

std::string WOLNY_INDEKS(int sekundy, const std::function<bool(const std::string&)>& zajety) {
  const int start = std::clamp(sekundy + 1, 1, 60) * 150 + 999;
  auto indeks = [](int n) { return std::to_string(n) + "    "; };
  for (int n = start; n >= 1000; --n)
    if (!zajety(indeks(n))) return indeks(n);
  for (int n = start + 1; n <= 9999; ++n)
    if (!zajety(indeks(n))) return indeks(n);
  return {};
}

// KASUJ_POZYCJE: deletes the current line of "dd" for a reason ("P", "Z",
// "I", "C", "X"), gives its reservation back and renumbers the rest.
bool KASUJ_POZYCJE(const std::string& powod) {
  xbase::WorkArea* d = dd();
  if (d == nullptr || d->eof()) return false;
  const double q = d->num("ILOSC");
  Pozycja p;
  p.mag = d->str("MAG"), p.indeks = d->str("INDEKS"), p.nazwa = d->str("NAZWA");
  auto n = d->reccount();
  if (n.ok() && *n == 1 && ALLTRIM(p.indeks).empty()) return false;
  if (q > 0 && !ALLTRIM(p.indeks).empty()) {
    if (TYP().paragon()) kant(p, q, "skasowano");
    if (!rezerwacja_ok(trade::REZ_ZW(TYP(), p.mag, p.indeks, q))) return false;
  }
  if (!d->delete_record().ok() || !d->pack().ok()) {
    _OKNO_("Nie moge skasowac pozycji", 2);
    return false;
  }
  if (!trade::PRZENUMERUJ_DD()) return false;
  n = d->reccount();
  if (n.ok() && *n == 0 && !dopisz_pozycje()) return false;
  (void)trade::JAKA_WARTOSC(powod == "X" ? 111 : 0);  // the failure is said on screen by the total
  return true;
}

namespace {

// The goods picker: the cards of the warehouse from the first whose index
// starts with the typed prefix. True with the chosen index.
bool wybierz_karte(const std::string& mag, std::string& indeks) {
  xbase::WorkArea* a = as();
  if (a == nullptr) return false;
  // Soft: from the nearest card.
  const Result<bool> start = SZUKAJ_W(*a, 1, PADR(mag, 1) + ALLTRIM(indeks), true);
  if (!start.ok()) return store::show_failure("Kartoteka towarow", start.error());
  std::vector<std::string> pozycje, indeksy;
  store::RecordWalk walk(*a);
  for (int i = 0; i < 2000 && walk.more() && a->str("MAG") == PADR(mag, 1); ++i, walk.next()) {
    indeksy.push_back(a->str("INDEKS"));
    pozycje.push_back(a->str("INDEKS") + " " + PADR(a->str("NAZWA"), 30) + " " +
                      STR(a->num("ILOSC"), 10, 2));
  }
  // A failed read is said; the cards read so far can still be picked.
  (void)walk.report("Kartoteka towarow");  // shown; cards read so far stay
  if (pozycje.empty()) return false;
  const auto zapis = ekran().save(8, 15, 22, 70);
  ekran().box(8, 15, 22, 70, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA");
  ui::PickList lista(9, 16, 21, 69, pozycje);
  const int n = lista.run();
  ekran().restore(zapis);
  if (n == 0) return false;
  indeks = indeksy[n - 1];
  return true;
}

// The fiscal-rate check of a sale line's card.
bool stawka_fiskalna(const std::string& kod) {
  for (const std::string* s : {&J_PTUA, &J_PTUB, &J_PTUC, &J_PTUD, &J_PTUE, &J_PTUF, &J_PTUZ})
    if (*s == kod) return true;
  if (kod == "NP" || kod == "23" || kod == " 8" || kod == " 5") return true;
  const bool korekta = TYP().korekta() || M_ODBIORCA.find("KOREKTA") != std::string::npos ||
                       M_ODBIORCA.find("ZALICZ") != std::string::npos;
  for (const char* s : {" 3", " 7", "22"}) {
    if (kod == s) {
      if (korekta || M_DATA.year() >= 2011) _OKNO_("Zla stawka VAT ale puszczam");
      return true;
    }
  }
  _OKNO_("Zla stawka podatku VAT " + kod);
  return false;
}

// The classification codes of a sale line asked on row 7 until given; Esc
// refuses the line. The codes are written back to the card under its lock.
bool kody_klasyfikacji(const Pozycja& p) {
  const trade::TypDowodu& t = TYP();
  if (!t.sprzedaz() || p.podatek0 == "22" || p.podatek0 == "23" || p.ilosc == 0 || J_VAT == " 0" ||
      !karta(p.mag, p.indeks)) {
    return true;
  }
  xbase::WorkArea* a = as();
  const bool pkwiu = J_PKWIU == "T" || J_PKWIU == "X" || J_PKWIU == "-";
  const bool brak_sww = a->has("SWW") && ALLTRIM(a->str("SWW")).empty();
  const bool brak_pkwiu = pkwiu && a->has("PKWIU") && ALLTRIM(a->str("PKWIU")).empty();
  if (!brak_sww && !brak_pkwiu) return true;
  std::string kod(10, ' ');
  for (;;) {
    wiersz7("PKWiU:");
    ui::Form f;
    f.text(7, 7, kod, "@!");
    if (!f.read() || f.last_key() == ESC) return false;
    if (!ALLTRIM(kod).empty()) break;
  }
  if (!karta(p.mag, p.indeks) || !store::SELECT(2) || !store::REC_LOCK(15)) {
    _OKNO_("Karta zajeta: " + p.mag + " " + p.indeks, 2);
    return false;
  }
  const bool ok = (!a->has("PKWIU") || a->put_str("PKWIU", kod).ok()) &&
                  (!brak_sww || a->put_str("SWW", kod.substr(0, 8)).ok());
  (void)a->unlock();  // unlock flushes; a failed write was reported above
  if (!ok) _OKNO_("Nie zapisalem kodu na karcie " + p.indeks, 2);
  return ok;
}

// Fuel sold by amount: the goods' names that are sold by the value typed.
bool paliwo(const Pozycja& p) {
  const std::string n = UPPER(p.nazwa);
  return (n.find("ETYLINA") != std::string::npos || n.find("OLEJ NAP") != std::string::npos ||
          n.find("BENZYNA") != std::string::npos || n.substr(0, 4) == "GAZ ") &&
         ALLTRIM(p.jm) != "SZT";
}

// Writes the entry values into the current "dd" record.
bool zapisz_pozycje(const Pozycja& p) {
  xbase::WorkArea* d = dd();
  const trade::TypDowodu& t = TYP();
  std::string nb = p.nb;
  if (t.sprzedaz() && ALLTRIM(nb).empty()) nb = t.paragon() ? "B" : "N";
  std::string kod = p.podatek0;
  const std::string wymuszona = t.wymuszona_stawka();
  if (!wymuszona.empty()) kod = wymuszona;
  const trade::WartoscLinii w =
      trade::WYLICZ_LINIE(trade::RODZAJ_LINII(t, nb), p.ilosc, p.cena, kod, p.cena0);
  bool ok = d->put_str("RD", M_RD).ok() && d->put_str("R_P", t.r_p).ok() &&
            d->put_str("S_Z", t.s_z).ok() && d->put_str("NRD", M_NRD).ok() &&
            d->put_date("DATA", M_DATA.to_dbf()).ok() && d->put_str("MAG", p.mag).ok() &&
            d->put_str("KTO", t.kto).ok() && d->put_str("ODB", M_ODB).ok() &&
            d->put_str("INDEKS", p.indeks).ok() && d->put_str("NAZWA", p.nazwa).ok() &&
            d->put_str("JM", p.jm).ok() && d->put_num("ILOSC", p.ilosc).ok() &&
            d->put_num("CENA", p.cena).ok() && d->put_num("CENA0", p.cena0).ok() &&
            d->put_num("UPUST0", p.upust).ok() && d->put_str("NB", nb).ok() &&
            d->put_str("PODATEK0", w.podatek0.empty() ? kod : w.podatek0).ok() &&
            d->put_num("PODATEK", w.podatek).ok() && d->put_num("WARTOSC", w.wartosc).ok() &&
            d->put_num("BRUTTO", w.brutto).ok();
  // The card's own fields the line carries.
  if (ok && karta(p.mag, p.indeks)) {
    xbase::Record r = d->record();
    Status st = trade::KARTA_DO_LINII(as()->record(), r, t, M_KURS == 0 || M_KURS == 1);
    if (st.ok()) st = d->put_record(r);
    if (!st.ok()) {
      _OKNO_("Nie zapisalem pozycji " + d->str("LP") + ": " + st.error().reason, 2);
      ok = false;
    }
  }
  if (!ok) _OKNO_("Nie zapisalem pozycji " + d->str("LP"), 2);
  if (ok && ALLTRIM(p.jm) == "SZT" && p.ilosc != NEWROUND(p.ilosc, 0))
    _OKNO_("DZIWNE: jm SZT a ilosc = " + ALLTRIM(STR(p.ilosc, 12, 3)), 10);
  // A fiscal receipt holds so many lines: past them a new one is due.
  if (ok && t.paragon() && devices::DO_FISKALNEJ()) {
    auto n = d->reccount();
    if (n.ok() && *n > 190) {
      _OKNO_("KONCZ PARAGON i pisz nastepny !");
      _OKNO_("KONCZ PARAGON i pisz nastepny !");
    }
  }
  return ok;
}

// F3 on a receipt paid in cash: the cash payment slip of the document, to
// the preview. Only printed: the document itself records the payment.
void DRUK_KW_DOWODU() {
  money::DowodFinansowy kw;
  kw.rd = PADR(J_XKW, 3);
  kw.data = M_DATA;
  kw.kto = TYP().kto;
  kw.odb = M_ODB;
  kw.za_rd = M_RD;
  kw.za_nrd = M_NRD;
  kw.tresc = PADR("Zaplata za " + ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD), 50);
  kw.kwota = trade::JAKA_WARTOSC(999).value_or(M_WARTOSC);
  (void)print::VIEW_DRUK([&] { money::KW_KP_DRUK(kw, "O"); },  // a failed write is said in the preview
                         print::plik_podgladu());  // always true; a failed write is said there
}

// F6 on a purchase: the rounding difference of the supplier's invoice,
// added to the total and kept in the header.
void ROZNICE_GROSZOWE() {
  const auto zapis = ekran().save(21, 20, 21, 79);
  say(21, 20, PADR("Roznice groszowe", 20));
  double reszta = M_RESZTA;
  ui::Form f;
  f.number(21, 41, reszta, "99999999.99");
  if (f.read() && f.last_key() != ESC) M_RESZTA = NEWROUND(reszta, 2);
  ekran().restore(zapis);
}

}  // namespace

bool DOPISZ_LINIE(const std::string& mag, const std::string& indeks, double ilosc, double cena,
                  const std::string& stawka) {
  const trade::TypDowodu& t = TYP();
  if (dd() == nullptr || !karta(mag, indeks)) return false;
  xbase::WorkArea* a = as();
  Pozycja p;
  p.mag = PADR(mag, 1);
  p.indeks = PADR(indeks, 8);
  p.nazwa = PADR(a->str("NAZWA"), 30);
  p.jm = PADR(a->str("JM"), 3);
  p.podatek0 = PADR(a->str("PODATEK0"), 2);
  if (!ALLTRIM(stawka).empty()) p.podatek0 = PADR(stawka, 2);
  if (ALLTRIM(p.podatek0).empty()) p.podatek0 = "23";
  p.nb = M_NB;
  p.ilosc = J_I3 == "3" ? ilosc : NEWROUND(ilosc, 2);
  p.cena0 = a->num("CENA0");
  if (cena > 0) {
    p.cena = cena;
  } else if (t.zwieksza_stan()) {
    p.cena = a->has("CENA_PZ") && a->num("CENA_PZ") > 0 ? a->num("CENA_PZ") : a->num("CENA0");
  } else if (t.po_cenie_zakupu()) {
    p.cena = a->num("CENA0");
  } else {
    p.cena =
        p.nb == "B" && a->has("CENA2") && a->num("CENA2") > 0 ? a->num("CENA2") : a->num("CENA");
  }
  if (!t.po_cenie_zakupu()) p.cena = NEWROUND(p.cena, 2);
  if (t.zwieksza_stan()) p.cena0 = p.cena;
  // The goods are reserved first: a busy card leaves no line behind.
  const bool rezerwuje = trade::TYP_REZERWUJE(t, M_ODBIORCA, KLUCZ) && p.ilosc > 0;
  if (rezerwuje && !rezerwacja_ok(trade::REZ_RE(t, p.mag, p.indeks, p.ilosc))) return false;
  if (dopisz_pozycje() && zapisz_pozycje(p)) return true;
  if (rezerwuje && !rezerwacja_ok(trade::REZ_ZW(t, p.mag, p.indeks, p.ilosc)))
    _OKNO_("Rezerwacja " + p.mag + " " + ALLTRIM(p.indeks) + " zostala na karcie", 3);
  return false;
}

// DOGET: the entry of the current line at screen row `wiersz`. Returns the
// key the browser acts on next (0 none, 24 down, 5 up, -4 finish as F5).
int DOGET(int wiersz) {
  xbase::WorkArea* d = dd();
  const trade::TypDowodu& t = TYP();
  Pozycja p;
  p.mag = PADR(d->str("MAG"), 1);
  if (ALLTRIM(p.mag).empty()) p.mag = M_MAG;
  p.indeks = PADR(d->str("INDEKS"), 8);
  p.nazwa = PADR(d->str("NAZWA"), 30);
  p.lp = d->str("LP");
  p.ilosc = d->num("ILOSC");
  p.cena = d->num("CENA");
  p.cena0 = d->num("CENA0");
  p.upust = d->num("UPUST0");
  p.podatek0 = PADR(d->str("PODATEK0"), 2);
  p.jm = PADR(d->str("JM"), 3);
  p.nb = ALLTRIM(d->str("NB")).empty() ? M_NB : d->str("NB");
  // A fresh line of a new sale starts in a warehouse its type may sell from.
  if (ALLTRIM(p.indeks).empty()) {
    if (const std::string m = trade::MAGAZYN_LINII(t, KLUCZ, p.mag); !m.empty()) _OKNO_(m, 2);
  }
  const std::string stary_mag = p.mag, stary_indeks = p.indeks;
  const double stara_ilosc = p.ilosc;
  // What the card holds reserved for this line right now; a refused line
  // gives back exactly that.
  const bool rezerwuje = trade::TYP_REZERWUJE(t, M_ODBIORCA, KLUCZ);
  double zarezerwowane = rezerwuje && stara_ilosc > 0 ? stara_ilosc : 0;
  auto odrzuc = [&](const std::string& powod) {
    const bool na_karcie = zarezerwowane > 0;
    if (rezerwuje &&
        (!d->put_num("ILOSC", zarezerwowane).ok() ||
         (na_karcie && (!d->put_str("MAG", p.mag).ok() || !d->put_str("INDEKS", p.indeks).ok())))) {
      _OKNO_("Nie zapisalem pozycji " + d->str("LP"), 2);
      return;
    }
    (void)KASUJ_POZYCJE(powod);  // a refusal is said on screen by the deletion itself
  };

  // The barcode first, when the cards carry barcodes and the line has none.
  bool z_kodu = false;
  double ilosc_z_kodu = 0;
  bool z_paczki = false;  // a pack code: its quantity is taken as it stands
  if (a_ma_kod() && ALLTRIM(p.indeks).empty()) {
    const int szer = kod_szerokosc();
    std::string kod(static_cast<size_t>(szer), ' ');
    wiersz7("KOD ");
    ui::Form f;
    f.text(7, 4, kod, J_KOD13ZN == "T" ? "@!" : std::string(static_cast<size_t>(szer), '9'));
    if (f.read() && ALLTRIM(kod).size() >= 3) {
      if (ALLTRIM(kod) == ALLTRIM(J_KOD13_F5)) {
        if (M_WARTOSC != 0) return -4;
      } else {
        KodKreskowy k = KOD_WAGOWY(kod, J_KOD13W, J_I3);
        if (J_KOD13ZN != "T" && !k.wagowy) k.kod = ALLTRIM(STR(VAL(k.kod), szer));
        bool znany = registers::AS_SZUKAJ_KOD(k.kod) && registers::MOJ_MAGAZYN(as()->str("MAG"));
        double w_paczce = 0;
        if (!znany) {
          // A pack code stands for the goods' own barcode.
          const auto zb = trade::KOD_ZBIORCZY(k.kod);
          if (!zb) {
            store::show_failure("Nie moge odczytac as_zb", zb.error());
          } else if (*zb && registers::AS_SZUKAJ_KOD((*zb)->kod13) &&
                     registers::MOJ_MAGAZYN(as()->str("MAG"))) {
            znany = true;
            w_paczce = (*zb)->ilosc;
          }
        }
        if (znany) {
          p.mag = PADR(as()->str("MAG"), 1);
          p.indeks = PADR(as()->str("INDEKS"), 8);
          z_kodu = true;
          ilosc_z_kodu = w_paczce > 0 ? w_paczce : k.ilosc;
          z_paczki = w_paczce > 0;
        } else if (!FILE_X("TONE.---") && !FILE_X("MAG_O.TXT")) {
          for (int i = 0; i < 3; ++i) {
            TONE(1000, 2);
            TONE(3000, 2);
            TONE(1000, 2);
          }
        }
      }
    }
    wiersz7("");
  }
  // Warehouse (own column) and index. The goods of a line already entered
  // stay when the operator may not correct lines.
  const bool moze_poprawiac = trade::MOZE_POPRAWIAC_LINIE(KLUCZ);
  const bool pyta_indeks = !z_kodu && (moze_poprawiac || ALLTRIM(stary_indeks).empty());
  if (pyta_indeks) {
    ui::Form f;
    if (kolumna_mag()) f.text(wiersz, 2, p.mag, "!").valid([&] { return p.mag != " "; });
    f.text(wiersz, 4, p.indeks, "@!");
    if (!f.read() || f.last_key() == ESC || f.last_key() == KK_G) {
      // A fresh line left before its goods were given is not kept.
      if (ALLTRIM(stary_indeks).empty()) odrzuc("P");
      return 0;
    }
  }
  p.indeks = PADR(LTRIM(p.indeks), 8);
  // A receipt asks for a free index with "WOLNY" or "-".
  if (t.zwieksza_stan() && t.komis() &&
      (ALLTRIM(p.indeks) == "WOLNY" || ALLTRIM(p.indeks) == "-")) {
    // A consignment receipt numbers the supplier's goods.
    if (ALLTRIM(M_ODB).empty()) {
      _OKNO_("Wpisz kod dostawcy !");
    } else {
      std::vector<std::string> uzyte;
      const std::string prefiks = PADR(ALLTRIM(M_ODB), 5).substr(0, 5);
      xbase::WorkArea* a = as();
      const Result<bool> start = SZUKAJ_W(*a, 1, PADR(p.mag, 1) + prefiks, true);
      if (!start.ok()) {
        (void)store::show_failure("Kartoteka towarow", start.error());  // said; the line stays
        return 0;
      }
      store::RecordWalk walk(*a);
      for (; walk.more() && a->str("MAG") == PADR(p.mag, 1) &&
             a->str("INDEKS").rfind(prefiks, 0) == 0;
           walk.next()) {
        uzyte.push_back(a->str("INDEKS"));
      }
      if (!walk.report("Kartoteka towarow")) return 0;
      const std::string wolny = trade::INDEKS_KOMISU(M_ODB, uzyte);
      if (wolny.empty()) {
        _OKNO_("Problem z indeksem !");
      } else {
        p.indeks = PADR(wolny, 8);
      }
    }
  } else if (t.zwieksza_stan() && (ALLTRIM(p.indeks) == "WOLNY" || ALLTRIM(p.indeks) == "-")) {
    const std::time_t teraz = std::time(nullptr);
    const std::string wolny = WOLNY_INDEKS(static_cast<int>(teraz % 60),
                                           [&](const std::string& i) { return karta(p.mag, i); });
    if (wolny.empty()) {
      _OKNO_("Problem z indeksem !");
    } else {
      p.indeks = wolny;
    }
  }
  if (t.przesuniecie() && p.mag != stary_mag && !ALLTRIM(stary_indeks).empty()) {
    _OKNO_("Zly magazyn !!!");
    return 0;
  }
  if (pyta_indeks &&
      (ALLTRIM(p.indeks).empty() || static_cast<double>(ALLTRIM(p.indeks).size()) <= J_LEN_P)) {
    std::string wybrany = p.indeks;
    if (!wybierz_karte(p.mag, wybrany)) {
      if (ALLTRIM(p.indeks).empty()) odrzuc("P");
      return 0;
    }
    p.indeks = PADR(wybrany, 8);
  }
  // The goods: the card of the warehouse and index (new goods of a receipt
  // get their card made now).
  if (!karta(p.mag, p.indeks) &&
      !(trade::NOWA_KARTA_Z_LINII(t, p.mag, p.indeks) && karta(p.mag, p.indeks))) {
    odrzuc("Z");
    return 0;
  }
  // A minimum price above the list price is dropped from the card.
  (void)trade::CENY_MINIMALNE(p.mag, p.indeks);  // a busy card was said; the entry goes on
  xbase::WorkArea* a = as();
  const bool zmiana = p.mag != stary_mag || p.indeks != stary_indeks;
  if (zmiana) {
    // The old goods give their reservation back; the line starts afresh.
    if (stara_ilosc > 0 && !ALLTRIM(stary_indeks).empty() &&
        !rezerwacja_ok(trade::REZ_ZW(t, stary_mag, stary_indeks, stara_ilosc))) {
      return 0;
    }
    zarezerwowane = 0;
    if (!karta(p.mag, p.indeks)) return 0;
    p.nazwa = PADR(a->str("NAZWA"), 30);
    p.jm = PADR(a->str("JM"), 3);
    p.podatek0 = PADR(a->str("PODATEK0"), 2);
    if (ALLTRIM(p.podatek0).empty()) p.podatek0 = "23";
    p.ilosc = 0;
    p.upust = 0;
    p.cena0 = a->num("CENA0");
    if (t.zwieksza_stan()) {
      p.cena = a->has("CENA_PZ") && a->num("CENA_PZ") > 0 ? a->num("CENA_PZ") : a->num("CENA0");
      p.nb = " ";
    } else if (t.po_cenie_zakupu()) {
      p.cena = a->num("CENA0");
      p.nb = " ";
    } else {
      p.cena =
          p.nb == "B" && a->has("CENA2") && a->num("CENA2") > 0 ? a->num("CENA2") : a->num("CENA");
      // The price of the document's kind and level, when the card has one.
      const trade::CenaDomyslna c = USTAL_P(trade::CENY_KARTY(a->record()), p.podatek0);
      if (c.cena > 0) p.cena = c.cena;
      if (c.nb == "0") p.nb = c.nb;
    }
  }
  if (t.sprzedaz() && KLUCZ != 1 && !stawka_fiskalna(p.podatek0)) {
    odrzuc("Z");
    return 0;
  }
  if (t.przesuniecie() && PADR(M_ODB, 1) == p.mag) {
    _OKNO_("Z mag " + p.mag + " na mag " + p.mag + " ?  Nie kombinuj !", 5);
    odrzuc("Z");
    return 0;
  }
  if (const std::string m = trade::ODMOWA_KOMISU(t, KLUCZ, p.mag); !m.empty()) {
    _OKNO_(m, 3);
    odrzuc("Z");
    return 0;
  }
  say(wiersz, 13, p.nazwa);
  // Quantity: the line's own reservation is released first.
  if (!zmiana && stara_ilosc > 0 && rezerwuje) {
    if (!rezerwacja_ok(trade::REZ_ZW(t, p.mag, p.indeks, stara_ilosc))) return 0;
    zarezerwowane = 0;
  }
  info_karty(p);
  if (z_kodu && ilosc_z_kodu > 0) p.ilosc = ilosc_z_kodu;
  if (z_paczki) console::con().push_key(ENTER);
  const bool po_wartosci = paliwo(p) && KLUCZ == 0 && t.sprzedaz() && p.nb == "B" && p.cena != 0;
  const bool skaner = rights::PRAWA1(1);
  // A scan adds one piece: the quantity stands at 1 and is taken as it is.
  if (!po_wartosci &&
      trade::SKAN_PO_SZTUCE(t, M_ODBIORCA, p.jm, p.ilosc, skaner, SKANER_WYLACZONY)) {
    p.ilosc = 1;
    console::con().push_key(ENTER);
  }
  // A stock-taking takes the counted quantity: the free stock it differs from.
  const double dostepne_spisu = t.rd == "SO " && KLUCZ == 0 ? trade::DOSTEPNE(p.mag, p.indeks) : 0;
  for (;;) {
    ui::Form f;
    double wartosc = 0;
    double wpis = trade::WPIS_Z_ILOSCI(t, KLUCZ, p.ilosc, dostepne_spisu);
    if (po_wartosci) {
      f.number(wiersz, 71, wartosc, "999999.99");
    } else {
      f.number(wiersz, 44, wpis, obraz_ilosci());
    }
    const bool ok = f.read();
    const bool wyjscie = !ok || f.last_key() == ESC;
    if (wyjscie) {
      p.ilosc = 0;
    } else if (po_wartosci) {
      if (wartosc > 0) p.ilosc = NEWROUND(wartosc / p.cena, J_I3 == "3" ? 3 : 2);
    } else {
      p.ilosc = trade::ILOSC_Z_WPISU(t, KLUCZ, wpis, dostepne_spisu);
    }
    if (KLUCZ == 0 && t.sprzedaz() && p.ilosc < 0 && p.mag != PADR(J_MAG_O, 1) &&
        J_MAG_U.find(p.mag) == std::string::npos && M_RD[0] != 'F' &&
        ALLTRIM(p.indeks) != ALLTRIM(J_OPA)) {
      _OKNO_("5. Blokada kombinacji przy sprzedazy");
      p.ilosc = stara_ilosc;
      continue;
    }
    // An operator who may not correct lines keeps what he entered.
    const int droga = po_wartosci ? 2 : z_kodu ? 3 : 1;
    const std::string blokada =
        trade::BLOKADA_KOMBINACJI(t, KLUCZ, M_ODBIORCA, droga, stara_ilosc, p.ilosc, moze_poprawiac);
    if (!blokada.empty()) {
      _OKNO_(blokada);
      p.ilosc = stara_ilosc;
      if (wyjscie) break;
      continue;
    }
    const std::string zero =
        trade::BLOKADA_ZERA(t, KLUCZ, M_ODBIORCA, p.indeks, p.ilosc, moze_poprawiac, skaner);
    if (!zero.empty() && !wyjscie) {
      _OKNO_(zero);
      continue;
    }
    break;
  }
  if (J_I3 != "3") p.ilosc = NEWROUND(p.ilosc, 2);
  const trade::IloscWedlugJm jm = trade::ILOSC_WEDLUG_JM(t, p.jm, p.ilosc, FILE_X("JM.SZT"));
  if (!jm.komunikat.empty()) _OKNO_(jm.komunikat, 2);
  p.ilosc = jm.ilosc;
  if (p.ilosc < stara_ilosc && !zmiana && t.paragon())
    kant(p, stara_ilosc, ALLTRIM(STR(p.ilosc, 10, 3)));
  if (p.ilosc == 0 && J_MAG_U.find(p.mag) == std::string::npos && J_WIELE_W != "T") {
    odrzuc("I");
    return 0;
  }
  // Goods that go in whole packs.
  if (p.ilosc != 0 && karta(p.mag, p.indeks) && as()->has("OP")) {
    const trade::IloscWedlugJm op =
        trade::CALE_OPAKOWANIA(t, as()->num("OP"), p.ilosc, J_MOD_OPA == "T");
    if (!op.komunikat.empty()) _OKNO_(op.komunikat);
    if (op.ilosc == 0) {
      odrzuc("I");
      return 0;
    }
    p.ilosc = op.ilosc;
  }
  // Stock check against what is free on the card.
  if (rezerwuje || t.zmniejsza_stan()) {
    const trade::KontrolaStanu k =
        trade::SPRAWDZ_STAN(t, p.mag, p.ilosc, trade::DOSTEPNE(p.mag, p.indeks), M_ODBIORCA, KLUCZ);
    if (k.tony) {
      TONE(1800, 2);
      TONE(1800, 2);
    }
    if (!k.komunikat.empty()) _OKNO_(k.komunikat);
    if (k.wynik == trade::KontrolaStanu::kOdrzucona) {
      odrzuc("I");
      return 0;
    }
    p.ilosc = k.ilosc;
  }
  if (rezerwuje && p.ilosc > 0) {
    if (!rezerwacja_ok(trade::REZ_RE(t, p.mag, p.indeks, p.ilosc))) {
      // The card is busy: the line keeps nothing reserved and is refused.
      odrzuc("I");
      return 0;
    }
    zarezerwowane = p.ilosc;
  }
  info_karty(p);
  // Price.
  const bool cena_wolna = PRAWA(11) || t.korekta_sprzedazy() || p.cena == 0 || t.zwieksza_stan() ||
                          std::string("*.,").find(p.nazwa[0]) != std::string::npos;
  const double cena_przed = p.cena;
  if (cena_wolna && !(t.po_cenie_zakupu() && !t.zwieksza_stan())) {
    // Gross entry: the field shows and takes the gross price.
    const bool brutto = WPIS_BRUTTO(p.nb);
    const double stawka = trade::STAWKA(p.podatek0);
    const double pokazana = brutto ? trade::CENA_DO_POKAZANIA(p.cena, stawka) : p.cena;
    double pole = pokazana;
    // While price levels are in use, row 24 says how to change the level.
    struct Podpowiedz {
      console::ScreenRegion zapis = ekran().save(24, 0, 24, 21);
      explicit Podpowiedz(bool jest) {
        if (jest) say(24, 0, "Tab-zmiana poziomu cen");
      }
      ~Podpowiedz() { ekran().restore(zapis); }
    } podpowiedz(J_POZIOM > 1);
    for (;;) {
      ui::Form f;
      f.number(wiersz, 54, pole, "999999.99");
      // Tab opens the price levels.
      if (J_POZIOM > 1) f.end_on(console::kKeyTab);
      if (!f.read() || f.last_key() == ESC) {
        odrzuc("C");
        return 0;
      }
      if (f.last_key() != console::kKeyTab) break;
      if (!karta(p.mag, p.indeks)) continue;
      const auto c = POZIOMC(trade::CENY_KARTY(as()->record()), p.podatek0, p.nb);
      if (c) pole = brutto ? trade::CENA_DO_POKAZANIA(*c, stawka) : *c;
    }
    if (pole != pokazana) p.cena = brutto ? trade::CENA_Z_BRUTTO(pole, stawka) : pole;
  }
  if (!t.po_cenie_zakupu()) p.cena = NEWROUND(p.cena, 2);
  // The price rules and the discount of sale lines.
  if (t.sprzedaz() && !t.korekta() && KLUCZ != 2 && karta(p.mag, p.indeks)) {
    const trade::CenyKarty k = trade::CENY_KARTY(as()->record());
    bool cennik = false;
    p.cena = IS_CENA(p.cena, p.ilosc, k, p.podatek0, cennik);
    GET_UPUST(wiersz, p.ilosc, k, p.podatek0, p.nb, p.cena != cena_przed, p.cena, p.upust);
  }
  if ((p.cena < 0 && KLUCZ != 2) ||
      (p.cena == 0 && J_WIELE_W != "T" && ALLTRIM(p.indeks) != ALLTRIM(J_OPA) && !t.przychod())) {
    odrzuc("C");
    return 0;
  }
  if (t.zwieksza_stan()) p.cena0 = p.cena;
  if (!kody_klasyfikacji(p)) {
    odrzuc("Z");
    return 0;
  }
  if (!zapisz_pozycje(p)) return 0;
  pokaz_sume();
  return KK_D;
}

void MYDOW() {
  xbase::WorkArea* d = dd();
  if (d == nullptr) return;
  const int left = kolumna_mag() ? 2 : 0;
  std::vector<std::uint32_t> rekordy;
  auto wczytaj = [&] {
    rekordy.clear();
    store::RecordWalk walk(*d);
    for (walk.top(); walk.more(); walk.next()) rekordy.push_back(d->recno());
    // The lines read so far are shown; the failure is said.
    (void)walk.report("Nie moge czytac pozycji dowodu");  // shown; lines read so far stay
  };
  wczytaj();
  ui::VectorSource src([&] { return static_cast<long>(rekordy.size()); });
  auto na = [&]() -> bool {
    const long i = src.position();
    if (i < 0 || i >= static_cast<long>(rekordy.size())) return false;
    return d->go_to(rekordy[i]).ok();
  };
  ui::Browser b(9, left, 22, 79, src);
  const bool mag = kolumna_mag();
  b.add_column(
      {mag ? "M" : " Lp",
       [&, mag] { return na() ? (mag ? PADR(d->str("MAG"), 1) : d->str("LP")) : std::string(); },
       mag ? 1 : 3});
  b.add_column(
      {"INDEKS  ", [&] { return na() ? PADR(d->str("INDEKS"), 8) : std::string(8, ' '); }, 8});
  b.add_column({"NAZWA ASORTYMENTU",
                [&] { return na() ? PADR(d->str("NAZWA"), 30) : std::string(30, ' '); }, 30});
  b.add_column(
      {"  ILOSC  ",
       [&] { return na() ? TRANSFORM(d->num("ILOSC"), obraz_ilosci()) : std::string(9, ' '); }, 9});
  ui::BrowseColumn cena("   CENA  ",
                        [&] { return na() ? TRANSFORM(d->num("CENA"), "999999.99") : std::string(9, ' '); },
                        9);
  cena.color = [&] { return na() ? kolor_ceny(d->num("CENA"), d->str("NB"), d->str("PODATEK0"),
                                              d->str("MAG"), d->str("INDEKS"))
                                 : 0; };
  b.add_column(std::move(cena));
  b.colors(kolory_pozycji());
  b.add_column({" %  ",
                [&] { return na() ? TRANSFORM(d->num("UPUST0"), "99.9") : std::string(4, ' '); },
                4});
  const bool wartosc = TYP().zakup() && !TYP().ma("BRUTTO");
  b.add_column({"  WARTOSC  ",
                [&, wartosc] {
                  return na() ? TRANSFORM(d->num(wartosc ? "WARTOSC" : "BRUTTO"), "99999999.99")
                              : std::string(11, ' ');
                },
                11});
  b.col_sep("\xB3");
  pokaz_sume();
  auto edytuj = [&](ui::Browser& br) {
    if (!na()) return 0;
    const int wiersz = br.first_data_row() + br.row_pos();
    const int k = DOGET(wiersz);
    wczytaj();
    return k;
  };
  if (KLUCZ != 1) USTAL_POZIOM_CEN();
  // A new document with one empty line starts on it.
  if (KLUCZ != 1 && rekordy.size() == 1 && d->go_to(rekordy[0]).ok() &&
      ALLTRIM(d->str("INDEKS")).empty()) {
    ekran().push_key(ENTER);
  }
  // Down and PgDn on the last line open a new one: only there are they
  // the callback's.
  b.on_idle([&](ui::Browser& br) {
    const bool ostatni = src.position() + 1 >= static_cast<long>(rekordy.size());
    br.callback_keys(ostatni ? std::vector<int>{KK_D, PGDN} : std::vector<int>{});
  });
  b.on_key([&](ui::Browser& br, int key) {
    const int bk = key;
    if (bk == ENTER && KLUCZ != 1) {
      const int nast = edytuj(br);
      br.refresh_all();
      if (nast == KK_D) ekran().push_key(KK_D);
      return ui::BrowseAction::kContinue;
    }
    if (bk == KK_D || bk == PGDN) {
      if (KLUCZ == 1) return ui::BrowseAction::kContinue;
      // Moving off the last line opens a new one, unless the line is empty.
      if (na() &&
          (ALLTRIM(d->str("INDEKS")).empty() ||
           (d->num("ILOSC") == 0 && J_MAG_U.find(PADR(d->str("MAG"), 1)) == std::string::npos &&
            J_WIELE_W != "T"))) {
        return ui::BrowseAction::kContinue;
      }
      if (!dopisz_pozycje()) return ui::BrowseAction::kContinue;
      const long tu = src.position();
      wczytaj();
      src.go_to(tu);
      // The browser moves onto the new line itself, then it is edited.
      ekran().push_keys({KK_D, ENTER});
      return ui::BrowseAction::kRefresh;
    }
    if (bk == kKeyAltI) {
      // Alt-I: quantities typed instead of one piece a scan; the label
      // "ILOSC" stands out while it is so.
      SKANER_WYLACZONY = !SKANER_WYLACZONY;
      ekran().say(9, 46, "ILOSC", SKANER_WYLACZONY ? ekran().enhanced() : ekran().standard());
      return ui::BrowseAction::kContinue;
    }
    if ((bk == kKeyDelete || bk == CTRL_Y) && KLUCZ != 1) {
      const std::string blokada =
          na() ? trade::BLOKADA_KOMBINACJI(TYP(), KLUCZ, M_ODBIORCA, 4, d->num("ILOSC"), 0,
                                           trade::MOZE_POPRAWIAC_LINIE(KLUCZ))
               : std::string();
      if (!blokada.empty()) {
        _OKNO_(blokada);
        return ui::BrowseAction::kContinue;
      }
      if (na()) KASUJ_POZYCJE("X");
      wczytaj();
      if (src.position() >= static_cast<long>(rekordy.size())) src.go_bottom();
      pokaz_sume();
      return ui::BrowseAction::kRefresh;
    }
    // F2: the document discount, on purchases the preview of the printout.
    if (bk == ui::browse_key(F2) && TYP().zakup()) {
      if (WYDRUK_DOWODU(PLIK_DRUKU())) POKAZ_WYDRUK(PLIK_DRUKU(), "Wydruk dowodu");
      return ui::BrowseAction::kRefresh;
    }
    if ((bk == ui::browse_key(F2) || bk == ui::browse_key(console::key_ctrl_f(2))) && KLUCZ != 1 &&
        (TYP().sprzedaz() || TYP().wewnetrzny_xy() || TYP().przesuniecie())) {
      DOW_RABAT(bk == ui::browse_key(F2) ? 0 : 1);
      wczytaj();
      pokaz_sume();
      return ui::BrowseAction::kRefresh;
    }
    if (bk == ui::browse_key(F3) && TYP().przychod() && ALLTRIM(M_SPZ) == "G") {
      DRUK_KW_DOWODU();
      return ui::BrowseAction::kRefresh;
    }
    if (bk == ui::browse_key(F6) && TYP().zakup() && KLUCZ != 1) {
      ROZNICE_GROSZOWE();
      pokaz_sume();
      return ui::BrowseAction::kRefresh;
    }
    if (bk == kKeyAltO && (KLUCZ == 0 || (KLUCZ == 2 && TYP().proforma()))) {
      if (ODLOZ_DOWOD()) return ui::BrowseAction::kExit;
      return ui::BrowseAction::kContinue;
    }
    if (bk == ui::browse_key(F4) && KLUCZ != 1) {
      const auto zapis = ekran().save(0, 0, 8, 79);
      E_PAR = 1;
      if (!ED_NAG(1)) ekran().restore(zapis);
      wczytaj();
      pokaz_sume();
      return ui::BrowseAction::kRefresh;
    }
    if ((bk == ui::browse_key(F5) || bk == kKeyAltW) && KLUCZ != 1) {
      if (DRUKUJ_DOWOD(bk == kKeyAltW)) return ui::BrowseAction::kExit;
      wczytaj();
      return ui::BrowseAction::kRefresh;
    }
    if (bk == ui::browse_key(F6) && TYP().sprzedaz() && TYP().opis.find("FORMAT") != std::string::npos) {
      // A new document takes its number first, as for the F5 print, so that
      // the form shows it; a lock not obtained has been said.
      if (KLUCZ == 0 && !DRUK_F) {
        if (!REZERWUJ_NRD(M_RD, M_NRD, DRUK_F)) return ui::BrowseAction::kContinue;
        say(2, 13, M_NRD);
      }
      // The goods-issue form of the sale; a missing form is said there.
      static_cast<void>(print::DRUKUJ_WYDANIE());
      return ui::BrowseAction::kContinue;
    }
    if (bk == ui::browse_key(F3) && M_SPZ == "G" && TYP().sprzedaz()) {
      // Cash taken for the sale: a cash receipt paying it, on the financial
      // document screen.
      const auto zapis = ekran().save_screen();
      const auto suma = trade::JAKA_WARTOSC(0);
      if (suma) {
        // false: left without saving, which the screen has shown
        static_cast<void>(money::EW_NAL_ZOB(true, "KP ", M_RD, M_NRD, *suma));
      }
      ekran().restore(zapis);
      return ui::BrowseAction::kRefresh;
    }
    if (bk == kKeyAltQ) {
      // The fiscal printer's menu; one that cannot start has said why.
      static_cast<void>(devices::DF_300());
      return ui::BrowseAction::kRefresh;
    }
    if (bk == kKeyAltW && KLUCZ == 1) {
      devices::PARAGON_ALT_W();
      return ui::BrowseAction::kContinue;
    }
    if (bk == ui::browse_key(F5) && KLUCZ == 1) {
      // Printed straight away as on a new document; a refusal, an Esc stop
      // or a failure has been said, and then no PDF copy is made.
      static_cast<void>(print::DRUKUJ_DOKUMENT(false));  // said on screen
      return ui::BrowseAction::kContinue;
    }
    if (bk == ESC || bk == ui::browse_key(F9)) {
      if (KLUCZ == 1) return ui::BrowseAction::kExit;
      if (WYJSCIE({}, bk == ESC)) return ui::BrowseAction::kExit;
      wczytaj();
      return ui::BrowseAction::kRefresh;
    }
    return ui::BrowseAction::kContinue;
  });
  b.run();
}

}  // namespace velt::documents
