/*
 * Turns a document line into złoty amounts and sorts them into rate buckets. WARTOSC_PODATEK_FE
 * picks one value rule from the type, header and marker flags the caller passes in. KWOTY_LINII
 * maps a VAT code to a bucket and takes the net out of gross sale lines. Koszyki and PoziomyVat
 * add those amounts per document and per register level, rounding to 2 decimals at document
 * boundaries. The purchase-structure, shop-takings, receipt and levy helpers work from bucket
 * totals or raw amounts and keep no state between calls.
 */
#include "tax/wartosci.h"

#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"

namespace velt::tax {
namespace {

double r2(double x) { return NEWROUND(x, 2); }
double r6(double x) { return NEWROUND(x, 6); }

bool zawiera(std::string_view tekst, std::string_view slowo) { return ZAWIERA(tekst, slowo); }

// The cast relies on the enum order A=0, B, Zero, ZW, NP, C, D matching the array slots of
// Koszyki.
int idx(Koszyk k) { return static_cast<int>(k); }

}  // namespace

bool ZAWIERA(std::string_view tekst, std::string_view slowo) {
  // A word with no leading blank (lead 0), or an empty or all-blank word (npos), is a plain
  // substring search.
  const size_t lead = slowo.find_first_not_of(' ');
  if (lead == 0 || lead == std::string_view::npos) return tekst.find(slowo) != std::string_view::npos;
  const std::string_view rdzen = slowo.substr(lead);
  // Each hit of the trimmed core counts only when the word's own leading blanks sit just before
  // it. With tekst "50/50 X" and slowo " 50/50 ", the core hits at p=0, which is less than lead=1,
  // so it does not match.
  for (size_t p = tekst.find(rdzen); p != std::string_view::npos; p = tekst.find(rdzen, p + 1)) {
    if (p >= lead && tekst.substr(p - lead, slowo.size()) == slowo) return true;
  }
  return false;
}

ZnacznikiVat ZnacznikiVat::z_plikow() {
  ZnacznikiVat z;
  z.rrr = FILE_X("RRR.TXT");
  z.configfe = FILE_X("CONFIGFE.TXT");
  z.waluta_pln = FILE_X("WALUTA.PLN");
  z.bez_50_50 = FILE_X("50_50.---");
  return z;
}

bool NaglowekVat::ma_walute() const {
  const size_t a = waluta.find_first_not_of(' ');
  // A blank or empty currency means none.
  if (a == std::string::npos) return false;
  const size_t b = waluta.find_last_not_of(' ');
  // Only the trimmed text is compared, so " PLN " counts as no currency.
  return std::string_view(waluta).substr(a, b - a + 1) != "PLN";
}

WartoscFe WARTOSC_PODATEK_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                             const ZnacznikiVat& z) {
  WartoscFe w;
  // Only warehouse, purchase and "RD" types look for the 50/50 marking.
  const bool moze_5050 = t.s_z == "D" || t.zakup();
  // The 50/50 marking is only looked for on types with S_Z "D" or "Z"; other types leave
  // piecdziesiat false.
  const bool piecdziesiat = moze_5050 && zawiera(t.opis, " 50/50 ");

  // Warehouse documents are valued at purchase price and carry no VAT.
  if (t.s_z == "D" && !piecdziesiat) {
    w.wartosc = r2(l.ilosc * l.cena0);
    w.podatek = 0;
    w.regula_wartosci = w.regula_podatku = 1;
    return w;
  }
  // Internal purchase invoices carry no deductible VAT of their own.
  const bool wewn_bez_vat = t.zakup() && t.ma("WEWN") && !z.rrr;

  // The branches are tried in rule order and the first match wins. The "WEWN" VAT override below
  // runs after whichever branch was chosen.
  if ((z.rrr && t.zakup()) || z.configfe || z.waluta_pln) {
    w.wartosc = l.wartosc;
    w.podatek = l.podatek;
    w.regula_wartosci = w.regula_podatku = 3;
  } else if ((t.zakup() || (t.r_p + t.s_z) == "RD") &&
             (piecdziesiat || t.ma("50\\50") || zawiera(h.odbiorca, " 50/50 ") ||
              zawiera(h.odbiorca, "50\\50")) &&
             !z.bez_50_50 && !h.sto_na_sto()) {
    // Half of the VAT is not deductible and becomes part of the cost.
    const double polowa = r2(l.podatek / 2);
    // For stored net 100.00 and VAT 23.00, polowa is 11.50, so the value becomes 111.50 and the
    // VAT 11.50.
    w.wartosc = l.wartosc + l.podatek - polowa;
    w.podatek = polowa;
    w.regula_wartosci = w.regula_podatku = 4;
  } else if (t.zakup() && (t.ma("WEWN") || t.ma("ODWROTNE")) && !z.rrr) {
    w.regula_wartosci = w.regula_podatku = 5;
    if (l.dolar_i != 0) {
      double kurs = 0;
      // h.kurs is preferred, and kurs_1 is the fallback. Either rate is used only when the header
      // has a currency.
      if (h.ma_walute() && h.kurs > 0) {
        kurs = h.kurs;
      } else if (h.ma_walute() && h.kurs_1 > 0) {
        kurs = h.kurs_1;
      }
      if (kurs > 0) {
        // For quantity 2, foreign price 10 and rate 4.5 the value is 90.000000; with code "23" the
        // VAT is 20.700000.
        w.wartosc = r6(l.ilosc * l.dolar_i * kurs);
        w.podatek = r6(w.wartosc * VAL(l.podatek0) / 100);
        w.przeliczona = true;
      } else {
        // When there is no usable rate the stored amounts stay, but the rule is still 5 and
        // przeliczona stays false.
        w.wartosc = l.wartosc;
        w.podatek = l.podatek;
      }
    } else {
      w.wartosc = l.wartosc;
      w.podatek = r6(w.wartosc * VAL(l.podatek0) / 100);
    }
  } else if (t.sprzedaz() && h.ma_walute() && h.kurs > 0) {
    w.wartosc = r6(l.wartosc * h.kurs);
    w.podatek = r6(l.podatek * h.kurs);
    w.przeliczona = true;
    w.regula_wartosci = w.regula_podatku = 6;
  } else {
    w.wartosc = l.wartosc;
    w.podatek = l.podatek;
    w.regula_wartosci = w.regula_podatku = 7;
  }
  // The value keeps its rule, but the VAT is zeroed and marked rule 2, even when rule 5 had just
  // computed it.
  if (wewn_bez_vat) {
    w.podatek = 0;
    w.regula_podatku = 2;
  }
  return w;
}

double WARTOSC_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                  const ZnacznikiVat& z) {
  return WARTOSC_PODATEK_FE(l, h, t, z).wartosc;
}

double PODATEK_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                  const ZnacznikiVat& z) {
  return WARTOSC_PODATEK_FE(l, h, t, z).podatek;
}

// A zero rate means the amount is already in złoty.
double KWOTA_KURS(double kwota, double kurs) { return kurs == 0 ? kwota : r6(kwota * kurs); }

WartoscFe WARTOSC_PODATEK_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                             const ZnacznikiVat& z, double kurs) {
  LiniaVat p = l;
  p.wartosc = KWOTA_KURS(l.wartosc, kurs);
  p.podatek = KWOTA_KURS(l.podatek, kurs);
  // Only " 100/100 " headers apply the rules, to the scaled amounts; rule 4 cannot fire there
  // because sto_na_sto blocks it. Other headers get the scaled amounts with default rule numbers 7
  // and przeliczona false.
  if (h.sto_na_sto()) return WARTOSC_PODATEK_FE(p, h, t, z);
  WartoscFe w;
  w.wartosc = p.wartosc;
  w.podatek = p.podatek;
  return w;
}

// ---- Rate buckets ----

Koszyk KOSZYK(std::string_view podatek0, const Period& okres) {
  const std::string k = PADR(podatek0, 2);
  if (k == "22" || k == "23") return Koszyk::A;
  if (k == " 8") return Koszyk::B;
  // The " 7" code moves from bucket B to C from 2011.
  if (k == " 7") return okres.year < 2011 ? Koszyk::B : Koszyk::C;
  if (k == " 0") return Koszyk::Zero;
  if (k == "ZW") return Koszyk::ZW;
  if (k == "NP") return Koszyk::NP;
  if (k == "12" || k == " 6") return Koszyk::C;
  return Koszyk::D;
}

bool KOSZYK_Z_VAT(Koszyk k) {
  return k == Koszyk::A || k == Koszyk::B || k == Koszyk::C || k == Koszyk::D;
}

StawkiOkresu STAWKI_OKRESU(const Period& okres) {
  if (okres.year >= 2011) return {23, 8, 7, 5};
  // Periods from May 2008 to the end of 2010 fall here.
  if (okres >= Period{2008, 5}) return {22, 7, 6, 3};
  return {22, 7, 5, 3};
}

std::string ETYKIETA_AC(const Period& okres) {
  const StawkiOkresu s = STAWKI_OKRESU(okres);
  return std::to_string(s.a) + " / " + std::to_string(s.c) + " %";
}

std::string ETYKIETA_BD(const Period& okres) {
  const StawkiOkresu s = STAWKI_OKRESU(okres);
  return std::to_string(s.b) + " / " + std::to_string(s.d) + " %";
}

KwotyLinii KWOTY_LINII(double wartosc, double podatek, std::string_view podatek0,
                       std::string_view nb, bool sprzedaz, const Period& okres) {
  KwotyLinii k;
  k.koszyk = KOSZYK(podatek0, okres);
  const bool z_vat = KOSZYK_Z_VAT(k.koszyk);
  // For a gross sale of 123.00 with VAT 23.00 at "23" the net is 100.00. A gross "ZW" line keeps
  // its 123.00 as net.
  k.netto = (sprzedaz && nb == "B" && z_vat) ? wartosc - podatek : wartosc;
  k.vat = z_vat ? podatek : 0;
  return k;
}

void Koszyki::dodaj(const KwotyLinii& k) {
  netto[idx(k.koszyk)] += k.netto;
  vat[idx(k.koszyk)] += k.vat;
}

void Koszyki::dodaj(const Koszyki& o) {
  for (int i = 0; i < kKoszyki; ++i) {
    netto[i] += o.netto[i];
    vat[i] += o.vat[i];
  }
}

void Koszyki::zaokraglij() {
  for (int i = 0; i < kKoszyki; ++i) {
    netto[i] = r2(netto[i]);
    vat[i] = r2(vat[i]);
  }
}

double Koszyki::netto_razem() const {
  double s = 0;
  for (double x : netto) s += x;
  return s;
}

double Koszyki::vat_razem() const {
  double s = 0;
  for (double x : vat) s += x;
  return s;
}

bool Koszyki::zero() const {
  for (int i = 0; i < kKoszyki; ++i) {
    // Compared to 6 decimals, so float residue left by adding does not count as an amount.
    if (!same_amount(netto[i], 0, 6) || !same_amount(vat[i], 0, 6)) return false;
  }
  return true;
}

bool Koszyki::druga_linia() const {
  for (Koszyk k : {Koszyk::C, Koszyk::D, Koszyk::NP}) {
    if (!same_amount(n(k), 0, 6) || !same_amount(v(k), 0, 6)) return true;
  }
  return false;
}

Koszyki SUMY_DOKUMENTU(const std::vector<KwotyLinii>& linie) {
  Koszyki s;
  for (const auto& k : linie) s.dodaj(k);
  s.zaokraglij();
  return s;
}

void PoziomyVat::dodaj(const KwotyLinii& k) {
  for (auto& p : p_) p.dodaj(k);
}

void PoziomyVat::koniec_dokumentu() {
  // Level 3, the grand total, is not rounded here. Levels 0 to 2 are rounded to 2 decimals.
  for (int i = 0; i <= 2; ++i) p_[i].zaokraglij();
}

// ---- Exact-rate buckets ----

Stawka STAWKA_DOKLADNA(std::string_view podatek0) {
  const std::string k = PADR(podatek0, 2);
  if (k == "22") return Stawka::S22;
  if (k == "23") return Stawka::S23;
  if (k == " 7") return Stawka::S07;
  if (k == " 8") return Stawka::S08;
  if (k == " 3") return Stawka::S03;
  if (k == " 5") return Stawka::S05;
  if (k == " 0") return Stawka::S00;
  if (k == "ZW") return Stawka::SZW;
  if (k == "NP") return Stawka::SNP;
  return Stawka::S99;
}

bool STAWKA_Z_VAT(Stawka s) {
  return s != Stawka::S00 && s != Stawka::SZW && s != Stawka::SNP;
}

void KoszykiDokladne::dodaj(double wartosc, double podatek, std::string_view podatek0,
                            bool brutto) {
  const Stawka s = STAWKA_DOKLADNA(podatek0);
  const int i = static_cast<int>(s);
  // On gross documents the VAT is taken out of the net in every bucket, including " 0", ZW and NP.
  // Only the VAT sum is limited to rated buckets.
  netto[i] += brutto ? wartosc - podatek : wartosc;
  if (STAWKA_Z_VAT(s)) vat[i] += podatek;
}

void KoszykiDokladne::zaokraglij() {
  for (int i = 0; i < kStawki; ++i) {
    netto[i] = r2(netto[i]);
    vat[i] = r2(vat[i]);
  }
}

double KoszykiDokladne::netto_razem() const {
  double s = 0;
  for (double x : netto) s += x;
  return s;
}

double KoszykiDokladne::vat_razem() const {
  double s = 0;
  for (double x : vat) s += x;
  return s;
}

// ---- Purchase structure ----

std::array<double, kKoszyki> STRUKTURA_ZAKUPOW(const Koszyki& okres, double reszta) {
  std::array<double, kKoszyki> u{};
  // The tiny addend keeps the division finite when the gross and the remainder are both zero.
  // Every share is then 0, so D gets 100.
  const double calosc = okres.brutto() + reszta + 0.000001;
  for (int i = 0; i < kKoszyki; ++i) {
    u[i] = r2((okres.netto[i] + okres.vat[i]) * 100 / calosc);
  }
  double suma = 0;
  for (double x : u) suma += x;
  if (!same_amount(suma, 100)) {
    int bierze = idx(Koszyk::D);
    // A and NP never take the remainder. For shares 33.33, 33.33 and 33.33 in A, B and C, B
    // becomes 100 − 66.66 = 33.34.
    for (Koszyk k : {Koszyk::ZW, Koszyk::Zero, Koszyk::B, Koszyk::C, Koszyk::D}) {
      if (!same_amount(u[idx(k)], 0)) {
        bierze = idx(k);
        break;
      }
    }
    double inne = 0;
    for (int i = 0; i < kKoszyki; ++i) {
      if (i != bierze) inne += u[i];
    }
    u[bierze] = r2(100 - inne);
  }
  return u;
}

// ---- Shop takings ----

Koszyki ROZLICZ_UTARG(const std::array<double, kKoszyki>& udzialy, double utarg,
                      const Period& okres) {
  const StawkiOkresu s = STAWKI_OKRESU(okres);
  const auto stawka = [&](Koszyk k) {
    switch (k) {
      case Koszyk::A: return s.a;
      case Koszyk::B: return s.b;
      case Koszyk::C: return s.c;
      case Koszyk::D: return s.d;
      default: return 0;
    }
  };
  Koszyki w;
  for (int i = 0; i < kKoszyki; ++i) {
    const Koszyk k = static_cast<Koszyk>(i);
    const double udzial = r2(udzialy[i]);
    if (KOSZYK_Z_VAT(k)) {
      // For share 50, takings 1000 and bucket A at 23 the net is r2(500000/123) = 406.50 and the
      // VAT is 500.00 − 406.50 = 93.50.
      w.netto[i] = r2(udzial * utarg / (100 + stawka(k)));
      w.vat[i] = r2(udzial * utarg / 100) - w.netto[i];
    } else {
      w.netto[i] = r2(udzial * utarg / 100);
    }
  }
  return w;
}

// ---- Retail receipts ----

std::array<double, 26> ROZNICE_PARAGONOW(const std::vector<LiniaParagonu>& dzien) {
  std::array<double, 26> brutto{}, vat{}, d{};
  for (const auto& l : dzien) {
    const double r = VAL(l.podatek0);
    // Codes whose number is not a whole rate from 1 to 25, such as " 0", are left out. Index 0
    // stays 0.
    if (r < 1 || r > 25 || r != std::floor(r)) continue;
    brutto[static_cast<int>(r)] += l.wartosc;
    vat[static_cast<int>(r)] += l.podatek;
  }
  for (int r = 1; r <= 25; ++r) {
    const double g = r2(brutto[r]);
    // For a gross of 123.00 at rate 23, r2(123/1.23) = 100.00, so the fiscal VAT is 23.00. A
    // stored 22.99 gives a difference of 0.01.
    const double fiskalny = g - r2(brutto[r] / (1 + r / 100.0));
    d[r] = r2(fiskalny - r2(vat[r]));
  }
  return d;
}

// ---- Farmers' levy ----

double SKLADKA_ROLNIKA(double netto, const Date& data, const Date& od, bool zlote) {
  // Written as a negation so that a NaN net also gives 0.
  if (!(netto > 0)) return 0;
  const bool zawsze = od.empty() || od == Date::from_ymd(2001, 1, 1);
  // Documents dated before the start date pay on any positive net. On or after it, a net of 499.99
  // gives 0 and a net of 500 pays.
  if (!zawsze && !(data < od) && netto < 500) return 0;
  const double s = 0.001 * netto;
  // For a net of 1234.56 the levy is 1.23456, which is 1.23, or 1 in whole złoty.
  return zlote ? NEWROUND(s, 0) : r2(s);
}

}  // namespace velt::tax
