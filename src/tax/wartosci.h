#pragma once
// Line values in złoty and VAT rate buckets: the one place that turns a
// document line into a net amount and a VAT amount for the VAT registers,
// the JPK files, the e-invoices and the reports.
//
// Use:
//   per line      WARTOSC_FE / PODATEK_FE (both at once: WARTOSC_PODATEK_FE)
//                 give the line's value and VAT in złoty; KWOTY_LINII puts
//                 them into their bucket (net on gross documents taken out).
//   per document  SUMY_DOKUMENTU adds the lines and rounds each bucket to
//                 2 decimals; Koszyki::netto_razem/vat_razem/brutto are the
//                 totals the register prints.
//   per register  PoziomyVat keeps the document, day, period and grand total
//                 sets with the rounding at each change of document.
// Everything here is pure: the caller reads the tables and the marker files
// (ZnacznikiVat::z_plikow) and passes the values in.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/period.h"

namespace velt::tax {

// ---- Inputs of the line value rules ----

// Marker files of the data directory that switch the rules.
struct ZnacznikiVat {
  bool rrr = false;         // "RRR.TXT": purchase values taken as stored
  bool configfe = false;    // "CONFIGFE.TXT": values as stored, no conversion
  bool waluta_pln = false;  // "WALUTA.PLN": values as stored, no conversion
  bool bez_50_50 = false;   // "50_50.---": no 50/50 rule
  static ZnacznikiVat z_plikow();
};

// Whether `tekst` holds `slowo`. The texts are blank-padded and many words
// begin with a blank, so the search starts from the word's first non-blank.
bool ZAWIERA(std::string_view tekst, std::string_view slowo);

// The document type as the rules read it (slow: R_P, S_Z, OPIS).
struct TypVat {
  std::string r_p, s_z, opis;
  bool zakup() const { return s_z == "Z"; }
  bool sprzedaz() const { return s_z == "S"; }
  bool ma(std::string_view slowo) const { return ZAWIERA(opis, slowo); }
};

// The header fields the rules read (dowod). `waluta` blank or "PLN" means
// no currency; `kurs`/`kurs_1` 0 when the table lacks them.
struct NaglowekVat {
  std::string odbiorca;
  std::string waluta;
  double kurs = 0, kurs_1 = 0;
  bool ma_walute() const;
  bool sto_na_sto() const { return ZAWIERA(odbiorca, " 100/100 "); }
};

// The line fields the rules read (dow).
struct LiniaVat {
  std::string nb;        // "N"/blank net, "B" gross
  std::string podatek0;  // VAT code, 2 characters
  double ilosc = 0, cena = 0, cena0 = 0;
  double wartosc = 0;  // stored value: net on net documents, gross on gross
  double podatek = 0;  // stored VAT
  double dolar_i = 0;  // foreign unit price (0 when the table lacks it)
};

struct WartoscFe {
  double wartosc = 0;       // WARTOSC_FE
  double podatek = 0;       // PODATEK_FE
  bool przeliczona = false; // converted from a currency (rules 5 and 6)
  int regula_wartosci = 7;  // the rule that gave the value (1, 3..7)
  int regula_podatku = 7;   // the rule that gave the VAT (1..7)
};

// The line's value and VAT in złoty: the first applicable of
//   1 warehouse type (S_Z "D") without " 50/50 ": r2(ILOSC x CENA0), VAT 0
//   2 purchase type with "WEWN", without RRR.TXT: VAT 0 (value by 3..7)
//   3 RRR.TXT on a purchase type, CONFIGFE.TXT or WALUTA.PLN: as stored
//   4 purchase or "RD" type marked 50/50 (type or header), unless 50_50.---
//     or " 100/100 " in the header: half the VAT moves into the value
//   5 purchase type with "WEWN" or "ODWROTNE", without RRR.TXT: value from
//     the foreign price at the header's rate, VAT at the code's rate
//   6 sale type whose header has a currency and a positive KURS: x KURS
//   7 as stored.
WartoscFe WARTOSC_PODATEK_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                             const ZnacznikiVat& z);
double WARTOSC_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                  const ZnacznikiVat& z);
double PODATEK_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                  const ZnacznikiVat& z);

// The two-argument form: the line's stored value and VAT times `kurs`
// (r6; unchanged when kurs is 0). Only a header with " 100/100 " sends
// those amounts through the rules above.
WartoscFe WARTOSC_PODATEK_FE(const LiniaVat& l, const NaglowekVat& h, const TypVat& t,
                             const ZnacznikiVat& z, double kurs);
// r6(kwota x kurs), or kwota when kurs is 0.
double KWOTA_KURS(double kwota, double kurs);

// ---- Rate buckets ----

// Seven net buckets; A, B, C and D also hold VAT.
enum class Koszyk { A = 0, B, Zero, ZW, NP, C, D };
inline constexpr int kKoszyki = 7;

// The bucket of a VAT code in a period: A "22"/"23"; B " 8", and " 7"
// before 2011; 0 " 0"; ZW; NP; C "12", " 6", and " 7" from 2011; D every
// other code.
Koszyk KOSZYK(std::string_view podatek0, const Period& okres);
bool KOSZYK_Z_VAT(Koszyk k);  // A, B, C, D

// The rates a period's buckets stand for (labels, shop-takings divisors,
// VAT out of gross): from 2011 23/8/7/5, from May 2008 22/7/6/3, before
// 22/7/5/3 (A/B/C/D).
struct StawkiOkresu {
  int a, b, c, d;
};
StawkiOkresu STAWKI_OKRESU(const Period& okres);
// The two rate-pair labels of the register header: "23 / 7 %" and "8 / 5 %".
std::string ETYKIETA_AC(const Period& okres);
std::string ETYKIETA_BD(const Period& okres);

// A line's amounts in its bucket.
struct KwotyLinii {
  Koszyk koszyk = Koszyk::D;
  double netto = 0;
  double vat = 0;  // 0 in the net-only buckets
};

// Sale line: on a gross document (NB "B") the net is value less VAT in the
// buckets with VAT, else the value; purchase line: the value. The VAT of the
// net-only buckets is not kept.
KwotyLinii KWOTY_LINII(double wartosc, double podatek, std::string_view podatek0,
                       std::string_view nb, bool sprzedaz, const Period& okres);

struct Koszyki {
  std::array<double, kKoszyki> netto{};
  std::array<double, kKoszyki> vat{};  // only A, B, C, D are ever non-zero

  double n(Koszyk k) const { return netto[static_cast<int>(k)]; }
  double v(Koszyk k) const { return vat[static_cast<int>(k)]; }
  void dodaj(const KwotyLinii& k);
  void dodaj(const Koszyki& o);
  // Each bucket rounded to 2 decimals (half away from zero).
  void zaokraglij();
  double netto_razem() const;  // sum of the seven nets
  double vat_razem() const;    // sum of the four VATs
  double brutto() const { return netto_razem() + vat_razem(); }
  bool zero() const;
  // Whether C, D or NP hold anything (the register's second bucket line).
  bool druga_linia() const;
};

// A document's buckets: the lines added, each bucket rounded.
Koszyki SUMY_DOKUMENTU(const std::vector<KwotyLinii>& linie);

// The four levels of a register: 0 document, 1 day, 2 period, 3 grand
// total. A line adds to all four; at each change of document levels 0 to 2
// are rounded.
class PoziomyVat {
 public:
  void dodaj(const KwotyLinii& k);
  void koniec_dokumentu();
  void zeruj(int poziom) { p_[poziom] = Koszyki{}; }
  const Koszyki& operator[](int poziom) const { return p_[poziom]; }

 private:
  std::array<Koszyki, 4> p_{};
};

// ---- Exact-rate buckets of the extended register ----

// "22", "23", " 7", " 8", " 3", " 5" (net and VAT), " 0", "ZW", "NP" (net
// only), "99" every other code (net and VAT).
enum class Stawka { S22 = 0, S23, S07, S08, S03, S05, S00, SZW, SNP, S99 };
inline constexpr int kStawki = 10;
Stawka STAWKA_DOKLADNA(std::string_view podatek0);
bool STAWKA_Z_VAT(Stawka s);

struct KoszykiDokladne {
  std::array<double, kStawki> netto{};
  std::array<double, kStawki> vat{};
  // Gross documents: net = value - VAT; net documents: net = value.
  void dodaj(double wartosc, double podatek, std::string_view podatek0, bool brutto);
  void zaokraglij();
  double netto_razem() const;
  double vat_razem() const;
};

// ---- Purchase structure ----

// The share in percent (2 decimals) of each bucket's gross in the period's
// gross + remainder. When the shares do not add to 100 the first non-zero of
// ZW, 0, B, C, D takes 100 less the others (D when none is non-zero), so
// they always add to exactly 100.
std::array<double, kKoszyki> STRUKTURA_ZAKUPOW(const Koszyki& okres, double reszta);

// ---- Shop takings ----

// The takings `utarg` split by the purchase structure: the gross share of a
// bucket with VAT is divided by 100 + the period's rate of that bucket.
Koszyki ROZLICZ_UTARG(const std::array<double, kKoszyki>& udzialy, double utarg,
                      const Period& okres);

// ---- Retail receipts against the fiscal printer ----

// One receipt line of a day as the reconciliation reads it.
struct LiniaParagonu {
  std::string podatek0;
  double wartosc = 0;  // gross
  double podatek = 0;  // stored VAT
};
// Per whole rate 1..25: the fiscal VAT of the day's gross, r2(G) -
// r2(G / (1 + r/100)), less the rounded stored VAT. Index = rate; 0 where
// nothing differs.
std::array<double, 26> ROZNICE_PARAGONOW(const std::vector<LiniaParagonu>& dzien);

// ---- Farmers' levy ----

// 0.1 % of a document's net (whole złoty when `zlote`), or 0 when it does
// not apply: net not positive; with a start date other than 01.01.2001 a
// document dated on or after it needs a net of at least 500.
double SKLADKA_ROLNIKA(double netto, const Date& data, const Date& od, bool zlote);

}  // namespace velt::tax
