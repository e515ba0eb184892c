// Selling prices, discounts and margins of document lines.
#include "trade/ceny.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "registers/prices.h"
#include "trade/linie.h"

namespace velt::trade {

namespace {

double pole(const xbase::Record& r, std::string_view name) {
  // A field the record lacks counts as 0.
  return r.has(name) ? r.num(name) : 0;
}

bool zaczyna_jednym(std::string_view nazwa, std::string_view znaki) {
  // True when the first character is one of znaki: "*ABC" passes both WOLNA_CENA and BEZ_RABATU,
  // "+ABC" only BEZ_RABATU; an empty name passes neither.
  return !nazwa.empty() && znaki.find(nazwa[0]) != std::string_view::npos;
}

double brutto_z(double netto, double r) {
  // Example: net 10 at rate 23 gives 12.30.
  return NEWROUND(netto * (1 + r / 100), 2);
}

// Store-ready amount: rounded to 2 decimals, a negative value as its
// positive counterpart.
double kwota(double x) {
  return x < 0 ? -NEWROUND(-x, 2) : NEWROUND(x, 2);
}

// The conditions of one line of a document (its basis decides the kind).
WarunkiCeny warunki_linii(const LiniaCeny& l, const WarunkiDokumentu& wd) {
  WarunkiCeny w = wd.w;
  // Each line overrides the document's conditions with its own gross flag, VAT rate and price
  // kind, the kind chosen by RODZAJ_CENY with odwrotne false.
  w.brutto = ALLTRIM(l.nb) == "B";
  w.stawka = STAWKA(l.podatek0);
  w.kurs = wd.kurs;
  w.rodzaj = RODZAJ_CENY(wd.typ, l.nb, wd.kurs, false, wd.data);
  return w;
}

bool w_zlotych(const WarunkiCeny& w) {
  // Only kNetto and kBrutto pass, so currency, export, X/Y and purchase-price lines skip the
  // minimum-margin step in the batch changes.
  return w.rodzaj == RodzajCeny::kNetto || w.rodzaj == RodzajCeny::kBrutto;
}

bool marza_aktywna(double m) {
  // Outside 1 .. 200 percent, both ends included, no minimum margin applies and CENA_MIN_MARZY
  // returns 0.
  return m >= 1 && m <= 200;
}

// The discount a line shows after a batch change, limited to -25 .. 99.9.
double upust_pokazany(double baza, double cena) {
  // Example: base 100, price 90 gives 10.0; price 130 gives -30, outside the range, so 0 is shown.
  // The tiny addend keeps a base of 0 from dividing by zero.
  const double d = NEWROUND((baza - cena) / (baza + 0.00001) * 100, 1);
  return d < -25 || d > 99.9 ? 0 : d;
}

// The stored values of a line at its new price.
void wartosci(LiniaCeny& l, const WarunkiDokumentu& wd) {
  if (wd.typ.s_z == "Y") {
    // "Y" types keep the gross value and take the net part out of it.
    const double r = STAWKA(l.podatek0);
    // Example: quantity 2 at 12.30 and rate 23: gross 24.60, net 24.60 / 1.23 = 20.00, VAT 4.60,
    // taken as the remainder rather than from the rate.
    l.brutto = kwota(l.ilosc * l.cena);
    l.wartosc = kwota(l.brutto / (1 + r / 100));
    l.podatek = kwota(l.brutto - l.wartosc);
    return;
  }
  const WartoscLinii v =
      WYLICZ_LINIE(RODZAJ_LINII(wd.typ, l.nb), l.ilosc, l.cena, l.podatek0, l.cena0);
  l.wartosc = v.wartosc;
  l.podatek = v.podatek;
  l.brutto = v.brutto;
  if (!v.podatek0.empty()) l.podatek0 = v.podatek0;
}

}  // namespace

// ---- Prices of a stock card ----

CenyKarty CENY_KARTY(const xbase::Record& karta) {
  CenyKarty k;
  k.cena = pole(karta, "CENA");
  k.cena2 = pole(karta, "CENA2");
  k.cenam = pole(karta, "CENAM");
  k.cena2m = pole(karta, "CENA2M");
  k.cena0 = pole(karta, "CENA0");
  k.cena_pz = pole(karta, "CENA_PZ");
  k.cena3 = pole(karta, "CENA3");
  k.cena_uz = pole(karta, "CENA_UZ");
  k.ilosc_1 = pole(karta, "ILOSC_1");
  k.cena_1 = pole(karta, "CENA_1");
  k.ilosc_2 = pole(karta, "ILOSC_2");
  k.cena_2 = pole(karta, "CENA_2");
  if (karta.has("PODATEK0")) k.podatek0 = karta.str("PODATEK0");
  if (karta.has("NAZWA")) k.nazwa = karta.str("NAZWA");
  return k;
}

bool WOLNA_CENA(std::string_view nazwa) {
  return zaczyna_jednym(nazwa, "*.,");
}

bool BEZ_RABATU(std::string_view nazwa) {
  return zaczyna_jednym(nazwa, "*+-^#@");
}

double MOJMAX(double cena0, double cena_pz, double minimum) {
  // Never below minimum, whatever registers::MOJMAX returns.
  return std::max(registers::MOJMAX(cena0, cena_pz), minimum);
}

// ---- Price levels ----

double CENA_POZIOMU(double lista, double minimum, int poziom, int ile) {
  // Levels step evenly from lista at level 1 to minimum at level ile: lista 100, minimum 70, ile 4
  // give 100, 90, 80, 70; a poziom above ile is clamped to ile, and without a positive minimum
  // every level is lista.
  if (ile <= 1 || minimum <= 0 || poziom <= 1) return lista;
  const int k = std::min(poziom, ile);
  return NEWROUND(lista - (k - 1) * (lista - minimum) / (ile - 1), 2);
}

PoziomCen POZIOM_DOKUMENTU(int ile, bool dotyczy, int poziom_typu, int poziom_klienta) {
  PoziomCen p;
  if (ile <= 1 || !dotyczy) return p;
  // A valid client level overrides the type's; a level outside 1 .. ile is ignored.
  if (poziom_typu >= 1 && poziom_typu <= ile) p.poziom = poziom_typu;
  if (poziom_klienta >= 1 && poziom_klienta <= ile) {
    p.poziom = poziom_klienta;
    p.klienta = true;
  }
  return p;
}

std::string KOMUNIKAT_POZIOMU(int poziom) {
  return "UWAGA !   Poziom cen = " + STR(poziom, 2);
}

// ---- The conditions a line is priced under ----

bool W_WALUCIE(double kurs) {
  // Both 0 and 1 count as no foreign currency.
  return kurs != 0 && kurs != 1;
}

RodzajCeny RODZAJ_CENY(const TypDowodu& typ, std::string_view nb, double kurs, bool odwrotne,
                       const Date& data) {
  // The first matching test decides, so order matters: an internal purchase-price type is never
  // export, and an export type at rate 0 or 1 is kEksport only through the first test of the line
  // below.
  if (typ.wewnetrzny() && typ.po_cenie_zakupu()) return RodzajCeny::kPoCenieZakupu;
  if (typ.wewnetrzny_xy()) return RodzajCeny::kWewnXY;
  if (typ.rd == "FE " || (typ.eksport() && W_WALUCIE(kurs))) return RodzajCeny::kEksport;
  if (W_WALUCIE(kurs)) return RodzajCeny::kWaluta;
  // warunki_linii always passes odwrotne false, so lines priced through it never get kOdwrotne.
  if (odwrotne && !data.empty() && data < Date::from_ymd(2019, 11, 1)) return RodzajCeny::kOdwrotne;
  return ALLTRIM(nb) == "B" ? RodzajCeny::kBrutto : RodzajCeny::kNetto;
}

Bazy BAZA_NETTO(const CenyKarty& k, const WarunkiCeny& w) {
  // The first value comes from cena and cenam, the second from cena2 and cena2m, both at the same
  // level.
  return {CENA_POZIOMU(k.cena, k.cenam, w.poziom, w.ile_poziomow),
          CENA_POZIOMU(k.cena2, k.cena2m, w.poziom, w.ile_poziomow)};
}

Bazy BAZA_BRUTTO(const CenyKarty& k, const WarunkiCeny& w) {
  // The same level prices; the gross one is what the line is compared with.
  return BAZA_NETTO(k, w);
}

Bazy BAZA_XY(const CenyKarty& k, const WarunkiCeny& w) {
  if (w.cena3 && k.cena3 > 0) {
    // Only a positive cena3 is used; its net is derived: cena3 123 at rate 23 gives 100.00.
    return {ROUND(k.cena3 / (1 + w.stawka / 100), 2), k.cena3};
  }
  return BAZA_NETTO(k, w);
}

Bazy BAZA_EKSPORT(const CenyKarty& k, const WarunkiCeny& w) {
  // Exports carry no VAT: both bases are the same.
  if (w.cena3) return {k.cena3, k.cena3};
  double l = CENA_POZIOMU(k.cena, k.cenam, w.poziom, w.ile_poziomow);
  // cena3 above is not divided by the rate; a level price is: 400 at rate 4 gives 100.
  if (W_WALUCIE(w.kurs)) l = l / w.kurs;
  return {l, l};
}

Bazy BAZA_WALUTA(const CenyKarty& k, const WarunkiCeny& w) {
  if (w.cena3) return {k.cena3, ROUND(k.cena3 * (1 + w.stawka / 100), 2)};
  Bazy b = BAZA_NETTO(k, w);
  if (W_WALUCIE(w.kurs)) {
    b.netto /= w.kurs;
    b.brutto /= w.kurs;
  }
  return b;
}

Bazy BAZA_ODWROTNA(const CenyKarty& k, const WarunkiCeny& w) {
  const double l = CENA_POZIOMU(k.cena, k.cenam, w.poziom, w.ile_poziomow);
  return {l, l};
}

Bazy BAZA_LINII(const CenyKarty& k, const WarunkiCeny& w) {
  switch (w.rodzaj) {
    case RodzajCeny::kNetto:
      return BAZA_NETTO(k, w);
    case RodzajCeny::kBrutto:
      return BAZA_BRUTTO(k, w);
    case RodzajCeny::kWewnXY:
      return BAZA_XY(k, w);
    case RodzajCeny::kEksport:
      return BAZA_EKSPORT(k, w);
    case RodzajCeny::kWaluta:
      return BAZA_WALUTA(k, w);
    case RodzajCeny::kOdwrotne:
      return BAZA_ODWROTNA(k, w);
    case RodzajCeny::kPoCenieZakupu:
      return {k.cena0, k.cena0};
  }
  return {};
}

double BAZA_CENY(const Bazy& b, const WarunkiCeny& w) {
  if (w.rodzaj == RodzajCeny::kWewnXY) return b.brutto;
  return w.brutto ? b.brutto : b.netto;
}

// ---- Discounts of one line ----

double CENA_Z_UPUSTU(double baza, double upust, std::string_view cuv) {
  // With "V" the percentage is added: base 100 at 10 gives 110, otherwise 90.
  const double f = ALLTRIM(cuv) == "V" ? 1 + upust / 100 : 1 - upust / 100;
  return NEWROUND(baza * f, 2);
}

double UPUST_Z_CENY(double baza, double cena, std::string_view cuv) {
  if (baza <= 0) return 0;
  const double roznica = ALLTRIM(cuv) == "V" ? cena - baza : baza - cena;
  // Example: base 100, price 90 gives 10.0; price 115 without "V" gives -15, below -9.9, so 0. A
  // base of 0 or less gives 0 before any division.
  const double d = NEWROUND(roznica / baza * 100, 1);
  return d < -9.9 || d > 99.9 ? 0 : d;
}

// ---- The default price of a new issue line ----

CenaDomyslna CENA_DOMYSLNA(const CenyKarty& k, const TypDowodu& typ, const WarunkiCeny& w) {
  CenaDomyslna c;
  // Purchase-price types come first and ignore the kind in w; cena_pz replaces cena0 only for a
  // type with a CENA_PZ field, cuv "C" or "U" and a positive cena_pz.
  if (typ.po_cenie_zakupu() && (typ.wewnetrzny() || typ.przesuniecie())) {
    c.cena = k.cena0;
    if (typ.ma("CENA_PZ") && (typ.cuv == "C" || typ.cuv == "U") && k.cena_pz > 0)
      c.cena = k.cena_pz;
    c.nb = " ";
    c.bez_vat = true;
    return c;
  }
  if (typ.wewnetrzny() && typ.rozchod() && typ.ma("MARZA0")) {
    c.cena = k.cena0;
    c.nb = " ";
    c.vat_zero = true;
    return c;
  }
  const Bazy b = BAZA_LINII(k, w);
  switch (w.rodzaj) {
    case RodzajCeny::kWewnXY:
      c.nb = "0";
      c.cena = b.brutto;
      return c;
    case RodzajCeny::kEksport:
      c.nb = "N";
      c.cena = b.netto;
      return c;
    case RodzajCeny::kOdwrotne:
      c.nb = w.brutto ? "B" : "N";
      c.cena = b.netto;
      return c;
    case RodzajCeny::kPoCenieZakupu:
      c.nb = " ";
      c.cena = k.cena0;
      c.bez_vat = true;
      return c;
    default:
      break;
  }
  c.nb = w.brutto ? "B" : "N";
  // A new line starts at discount 0: the base itself, rounded.
  c.cena = CENA_Z_UPUSTU(w.brutto ? b.brutto : b.netto, 0, w.cuv);
  return c;
}

// ---- The price typed on a line ----

bool WYSOKA_MARZA(double cena_netto, double p) {
  // A P of 0 or less never counts.
  return p > 0 && cena_netto > 10 * p;
}

double CENA_DO_POKAZANIA(double netto, double stawka) {
  return NEWROUND(netto * (1 + stawka / 100), 2);
}

double CENA_Z_BRUTTO(double brutto, double stawka) {
  return NEWROUND(brutto / (1 + stawka / 100), 2);
}

double ZAOKRAGLIJ(double cena, std::string_view slowo) {
  // "(00)": 12.51 becomes 13 and 12.00 stays 12; "(01)": 12.32 becomes 12.4 and 12.30 stays 12.3;
  // any other word leaves the price alone.
  if (slowo == "(00)") return NEWROUND(cena + 0.49, 0);
  if (slowo == "(01)") return NEWROUND(cena + 0.04, 1);
  return cena;
}

double CENA_MIN_MARZY(double p, double min_marza, const WarunkiCeny& w) {
  if (!marza_aktywna(min_marza)) return 0;
  // Example: P 10 at 25% gives 12.50; for a gross or X/Y line at rate 8 that becomes 13.50.
  double c = NEWROUND(p * (1 + min_marza / 100), 2);
  if (w.brutto || w.rodzaj == RodzajCeny::kWewnXY) c = brutto_z(c, w.stawka);
  return c;
}

double FUN_MIN_C(double cena, double p, double min_marza, const WarunkiCeny& w, bool operator_0,
                 const Zgoda& zgoda, bool* podniesiona) {
  if (podniesiona != nullptr) *podniesiona = false;
  const double minimum = CENA_MIN_MARZY(p, min_marza, w);
  if (minimum <= 0 || ROUND(cena, 2) >= minimum) return cena;
  // The administrator's own operator keeps a lower price only with the
  // supervisor's consent.
  if (operator_0 && zgoda && zgoda("cena ponizej minimalnej marzy")) return cena;
  if (podniesiona != nullptr) *podniesiona = true;
  return minimum;
}

CenaWynik CENA_PO_WPISIE(const WpisCeny& wpis, const CenyKarty& k, const WarunkiCeny& w,
                         const Zgoda& zgoda) {
  CenaWynik out;
  double c = wpis.cena;
  // A price of 0 on a sale with a quantity takes the card's list price.
  if (c == 0 && wpis.sprzedaz && wpis.ilosc != 0) {
    WarunkiCeny w1 = w;
    w1.poziom = 1;
    c = BAZA_CENY(BAZA_LINII(k, w1), w1);
  }
  // A sale with wolna_bez_prawa returns the level-1 list price at once, skipping every step below.
  if (wpis.wolna_bez_prawa && wpis.sprzedaz) {
    WarunkiCeny w1 = w;
    w1.poziom = 1;
    out.cena = NEWROUND(BAZA_CENY(BAZA_LINII(k, w1), w1), 2);
    return out;
  }
  // Quantity price breaks: the break reached gives its price; only an
  // administrator keeps a price of his own.
  if (wpis.cennik && wpis.sprzedaz && k.ilosc_1 > 0 && !wpis.administrator) {
    double zlamana = 0;
    // The higher break is tested first: with ilosc_1 10 and ilosc_2 50, quantity 60 takes cena_2,
    // 20 takes cena_1 and 5 keeps the typed price.
    if (k.ilosc_2 > 0 && wpis.ilosc >= k.ilosc_2) {
      zlamana = k.cena_2;
    } else if (wpis.ilosc >= k.ilosc_1) {
      zlamana = k.cena_1;
    }
    if (zlamana > 0) {
      if (w.brutto) zlamana = zlamana * (1 + w.stawka / 100);
      if (W_WALUCIE(w.kurs)) zlamana = zlamana / w.kurs;
      c = NEWROUND(zlamana, 2);
      out.cennik = true;
    }
  }
  c = NEWROUND(c, 2);
  const double p = MOJMAX(k.cena0, k.cena_pz);
  if (wpis.sprzedaz_pln && wpis.sprzedaz) {
    bool podniesiona = false;
    // Order matters: the minimum margin is applied first, the card minimum may raise the price
    // further, and the loss and margin warnings judge the final net price.
    c = FUN_MIN_C(c, p, wpis.min_marza, w, wpis.operator_0, zgoda, &podniesiona);
    if (podniesiona) out.komunikaty.emplace_back(kZmieniamMinMarza);
  }
  if (wpis.minimum_dotyczy) {
    // An administrator below the card minimum gets a warning and keeps the price; anyone else is
    // raised to it.
    const double minimum = wpis.cena_uz ? k.cena_uz : (w.brutto ? k.cena2m : k.cenam);
    if (minimum > 0 && c < minimum) {
      if (wpis.administrator) {
        out.komunikaty.emplace_back(kZbytTanio);
      } else {
        out.komunikaty.emplace_back(kZmieniamCene);
        c = minimum;
      }
    }
  }
  if (wpis.sprzedaz_pln && wpis.sprzedaz && p > 0) {
    const double netto = w.brutto ? CENA_Z_BRUTTO(c, w.stawka) : c;
    if (netto < p) out.komunikaty.emplace_back(kStrata);
    if (!wpis.uslugi && WYSOKA_MARZA(netto, p)) out.komunikaty.emplace_back(kWysokaMarza);
  }
  // Rounding comes after every minimum; with z_zamowienia a price never ends at 0.
  c = ZAOKRAGLIJ(c, wpis.zaokraglenie);
  if (wpis.z_zamowienia && c == 0) c = 0.01;
  out.cena = c;
  return out;
}

// ---- Batch discount, margin and level ----

bool POMIN_LINIE(const LiniaCeny& l, bool wolne_tez, std::string_view grupa) {
  if (l.ilosc == 0) return true;  // description lines carry no price
  if (ALLTRIM(l.cennik) == "T") return true;
  if (WOLNA_CENA(l.nazwa) && !wolne_tez) return true;
  if (!grupa.empty()) {
    const std::string g = TRIM(grupa);
    // The group is a prefix of mag's first character followed by indeks: group "1AB" takes a line
    // with mag "1" and indeks "AB7".
    if (!g.empty() && (PADR(l.mag, 1) + l.indeks).rfind(g, 0) != 0) return true;
  }
  return false;
}

double LIMIT_RABATU(double d, double sd_rabat, bool paragon, bool administrator, bool prawo11,
                    bool bez_kontrahenta) {
  // Example: d 15 with sd_rabat 10 gives 10. The cap applies on a receipt not by an administrator,
  // and on any document when neither prawo11 nor bez_kontrahenta holds.
  if (paragon && !administrator) return std::min(d, sd_rabat);
  if (!prawo11 && !bez_kontrahenta) return std::min(d, sd_rabat);
  return d;
}

bool RABAT_LINII(LiniaCeny& l, double d, const WarunkiDokumentu& wd, const Zgoda& zgoda) {
  // Lines of quantity 0 are skipped here, which keeps the divisions by l.ilosc below away from
  // zero.
  if (POMIN_LINIE(l, wd.wt, "")) return false;
  const WarunkiCeny w = warunki_linii(l, wd);
  const double r = w.stawka;
  const CenyKarty& k = l.karta;
  const bool z_karty = l.ma_karte && w.rabat_od_kart;
  const double upust = BEZ_RABATU(l.nazwa) ? 0 : d;
  double baza = 0;
  if (w.rodzaj == RodzajCeny::kWewnXY) {
    // Without card discounts the remembered cena_b is the base, the current price only when none
    // was kept; storing the base back in cena_b lets a repeated discount start from it, not from a
    // discounted price.
    baza = z_karty ? BAZA_XY(k, w).brutto : (l.cena_b > 0 ? l.cena_b : l.cena);
    l.cena = NEWROUND(baza * (1 - upust / 100), 2);
    l.cena_b = baza;
  } else if (w.brutto) {
    baza = z_karty && k.cena2 > 0 ? BAZA_LINII(k, w).brutto
                                  : (!w.rabat_od_kart && l.cena_b > 0 ? l.cena_b : l.cena);
    const double linia = l.ilosc * baza * (1 - upust / 100);
    double c = NEWROUND(linia / l.ilosc, 2);
    // The minimum is checked on the net price to 4 decimals; without consent the price becomes
    // cena2m or, when cena2m exceeds cena2, cena grossed up.
    if (l.ma_karte && k.cenam > 0 && NEWROUND(c / (1 + r / 100), 4) < k.cenam &&
        !(zgoda && zgoda("cena ponizej minimalnej"))) {
      c = k.cena2m > k.cena2 ? brutto_z(k.cena, r) : k.cena2m;
    }
    if (w_zlotych(w))
      c = FUN_MIN_C(c, MOJMAX(k.cena0, k.cena_pz), wd.min_marza, w, wd.operator_0, zgoda);
    l.cena = c;
    if (l.ma_karte) {
      WarunkiCeny wt = w;
      wt.poziom = std::max(1, wd.typ.poziom);
      l.cena_n = BAZA_LINII(k, wt).brutto;
    }
  } else {
    baza =
        z_karty ? BAZA_LINII(k, w).netto : (!w.rabat_od_kart && l.cena_n > 0 ? l.cena_n : l.cena);
    double c = NEWROUND(baza * (1 - upust / 100), 2);
    if (l.ma_karte && k.cenam > 0 && c < k.cenam && w_zlotych(w) &&
        !(zgoda && zgoda("cena ponizej minimalnej"))) {
      // The raised price never exceeds the base: base 8, cenam 9 and a discounted 7.20 give 8.
      c = std::max(c, std::min(k.cenam, baza));
    }
    if (w_zlotych(w))
      c = FUN_MIN_C(c, MOJMAX(k.cena0, k.cena_pz), wd.min_marza, w, wd.operator_0, zgoda);
    l.cena = c;
    l.cena_n = baza;
  }
  wartosci(l, wd);
  l.upust = upust_pokazany(baza, l.cena);
  // POMIN_LINIE skips only "T", so lines marked " " or "R" here stay open to later changes.
  l.cennik = d == 0 ? " " : "R";
  return true;
}

bool MARZA_LINII(LiniaCeny& l, double m, const WarunkiDokumentu& wd, const Zgoda& zgoda) {
  if (POMIN_LINIE(l, !wd.marza_gw, "")) return false;
  const WarunkiCeny w = warunki_linii(l, wd);
  const double r = w.stawka;
  const CenyKarty& k = l.karta;
  // P comes from the card when there is one, else from the line's cena0; margin 25 on P 10 gives
  // net 12.50.
  const double p = l.ma_karte ? MOJMAX(k.cena0, k.cena_pz) : l.cena0;
  const double netto = NEWROUND(p * (1 + m / 100), 2);
  const Bazy lista = l.ma_karte ? BAZA_LINII(k, w) : Bazy{l.cena, l.cena};
  double baza = 0;
  if (w.rodzaj == RodzajCeny::kWewnXY) {
    // The unit gross price that the net value and its VAT add up to.
    const double q = l.ilosc;
    // The unit gross is rebuilt from rounded totals: quantity 3 at 12.50 and rate 8 gives 37.50 +
    // 3.00 = 40.50, so 13.50 each.
    l.cena = NEWROUND((NEWROUND(q * netto, 2) + NEWROUND(q * netto * r / 100, 2)) / q, 2);
    baza = lista.brutto;
  } else if (w.brutto) {
    double c = brutto_z(netto, r);
    // A gross line with a card is lifted to cena2m without asking consent.
    if (l.ma_karte && c < k.cena2m) c = k.cena2m;
    l.cena = c;
    l.cena_n = k.cena2;
    baza = lista.brutto;
  } else {
    double c = netto;
    if (wd.typ.sprzedaz() && l.ma_karte && k.cenam > 0 && c < k.cenam &&
        !(zgoda && zgoda("cena ponizej minimalnej"))) {
      c = k.cenam;
    }
    if (w_zlotych(w)) c = FUN_MIN_C(c, p, wd.min_marza, w, wd.operator_0, zgoda);
    l.cena = c;
    baza = lista.netto;
  }
  wartosci(l, wd);
  l.upust = upust_pokazany(baza, l.cena);
  return true;
}

// ---- The document discount panel ----

SumyPanelu SUMY_PANELU(const std::vector<LiniaCeny>& linie, const WarunkiDokumentu& wd) {
  SumyPanelu s;
  const double kurs = W_WALUCIE(wd.kurs) ? wd.kurs : 1;
  bool wszystkie_netto = true;
  for (const LiniaCeny& l : linie) {
    const WarunkiCeny w = warunki_linii(l, wd);
    const double q = l.ilosc;
    double r = w.stawka;
    const CenyKarty& k = l.karta;
    // Purchase value at P.
    const double p = l.ma_karte ? MOJMAX(k.cena0, k.cena_pz) : l.cena0;
    // Net values are rounded per line and VAT parts summed unrounded; every sum is rounded once
    // after the loop.
    s.zakup_n += NEWROUND(q * p, 2);
    s.zakup_v += q * p * r / 100;
    // List value: the card's price at the level, or the line's own.
    const bool z_karty = l.ma_karte && w.rabat_od_kart;
    // Set after the purchase VAT above, so export lines at cena3 lose VAT on list and sale values
    // only.
    if (w.rodzaj == RodzajCeny::kEksport && w.cena3) r = 0;
    const Bazy b = BAZA_LINII(k, w);
    if (w.rodzaj == RodzajCeny::kWewnXY) {
      const double g = NEWROUND(q * (z_karty && b.brutto > 0 ? b.brutto : l.cena), 2);
      s.lista_b += g;
      s.lista_n += NEWROUND(g / (1 + r / 100), 2);
      const double rg = NEWROUND(q * l.cena, 2);
      s.razem_b += rg;
      s.razem_n += NEWROUND(rg / (1 + r / 100), 2);
      wszystkie_netto = false;
    } else if (w.brutto) {
      const double list2 = z_karty && b.brutto > 0 ? b.brutto : l.cena;
      // Gross and net values are multiplied by the currency rate; X/Y values above are not.
      const double g = NEWROUND(q * list2 * kurs, 2);
      // VAT is taken out of the gross: 123 at rate 23 holds 23.
      const double v = g * r / (100 + r);
      s.lista_b += g;
      s.lista_v += v;
      s.lista_n += g - v;
      const double rg = NEWROUND(q * l.cena * kurs, 2);
      s.razem_b += rg;
      s.razem_v += l.podatek;
      s.razem_n += rg - l.podatek;
      wszystkie_netto = false;
    } else {
      const double list = z_karty && b.netto > 0 ? b.netto : l.cena;
      const double n = NEWROUND(q * list, 2);
      const double v = q * list * r / 100;
      s.lista_n += n;
      s.lista_v += v;
      s.lista_b += n + v;
      const double rn = NEWROUND(q * l.cena * kurs, 2);
      const double rv = q * l.cena * kurs * r / 100;
      s.razem_n += rn;
      s.razem_v += rv;
      s.razem_b += rn + rv;
    }
  }
  for (double* x : {&s.zakup_n, &s.zakup_v, &s.lista_n, &s.lista_v, &s.lista_b, &s.razem_n,
                    &s.razem_v, &s.razem_b}) {
    *x = kwota(*x);
  }
  // X/Y lines have their VAT as the difference of gross and net.
  if (wd.typ.wewnetrzny_xy()) {
    s.razem_v = kwota(s.razem_b - s.razem_n);
    s.lista_v = kwota(s.lista_b - s.lista_n);
  }
  s.zakup_b = kwota(s.zakup_n + s.zakup_v);
  s.marza = kwota(s.razem_n - s.zakup_n);
  // The tiny addend keeps a zero purchase value from dividing by zero: margin 25 on purchase 100
  // gives 25.0.
  s.marza_proc = NEWROUND(s.marza / (s.zakup_n + 0.000001) * 100, 1);
  s.rabat_n = kwota(s.lista_n - s.razem_n);
  s.rabat_v = kwota(s.lista_v - s.razem_v);
  s.rabat_b = kwota(s.lista_b - s.razem_b);
  // Net values are used when every line is net or the gross list is not positive, gross values
  // otherwise.
  s.rabat_proc = wszystkie_netto || s.lista_b <= 0
                     ? NEWROUND(s.rabat_n / (s.lista_n + 0.000001) * 100, 1)
                     : NEWROUND(s.rabat_b / (s.lista_b + 0.000001) * 100, 1);
  return s;
}

// ---- Change of a cash sale ----

double RESZTA(double gotowka, double suma) {
  // Cash short of the total, compared at 2 decimals, gives -999; 50 against 47.30 gives 2.70.
  if (ROUND(gotowka, 2) < ROUND(suma, 2)) return -999;
  return NEWROUND(gotowka - suma, 2);
}

double WARTOSC_BONOW(int b100, int b50, int b20, int b10, int b5) {
  // Example: one 100 and two 20 give 140.
  return 100.0 * b100 + 50.0 * b50 + 20.0 * b20 + 10.0 * b10 + 5.0 * b5;
}

}  // namespace velt::trade
