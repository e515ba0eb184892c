#pragma once
// What the e-invoice writer gathers from the tables before it writes: the
// document with its lines, the seller, the buyer, the third party, the
// corrected invoice and the flags. Filled by ksef.cpp, written out by
// ksef_xml.cpp (a pure function of these values).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "platform/xbase/record.h"
#include "tax/ksef.h"
#include "tax/ksef_znaczniki.h"

namespace velt::tax {

struct KsefLiniaDane {
  std::string indeks, nazwa, jm, nb, podatek0;
  double ilosc = 0, cena = 0, wartosc = 0, podatek = 0;
  // From the stock card.
  std::string pkwiu, kod13, kod_cn, gtu;  // gtu: "GTU_01".."GTU_13" or empty
  // A "KOREKTAP" line without value: it marks a correction of the payment
  // and is no goods line of its own.
  bool znacznik_platnosci = false;
};

// Net and VAT per rate bucket of the e-invoice.
enum class KsefKoszyk { k23 = 0, k8, k5, k4, k0, kWdt, kEx, kZw, kNp, kNpUe, kOo, kMarza };
inline constexpr int kKsefKoszyki = 12;

struct KsefPodmiot {
  std::string nazwa;           // CP852, name lines joined
  std::string nip;             // digits (Polish tax number) or the foreign number
  std::string kraj;            // two-letter prefix of the tax number ("" or "PL": Poland)
  std::string ulica, kod, miasto;
  std::string gln;             // 13 digits or empty
  std::string id_wew;          // internal identifier "NNNNNNNNNN-NNNNN" or empty
};

struct KsefDane {
  int schemat = 2;            // 2: FA (2), 3: FA (3)
  std::string czas;           // creation time as written
  std::string rodzaj = "VAT"; // VAT, KOR, ZAL, UPR
  std::string numer;          // the number as printed
  Date data, data_wyd;
  std::string waluta;         // "PLN" or the currency code
  double kurs = 0;

  // Seller.
  KsefPodmiot sprzedawca;
  std::string email, telefon, krs, regon, bdo;
  struct Rachunek {
    std::string nr, bank;
  };
  std::vector<Rachunek> rachunki;

  // Buyer and third party.
  KsefPodmiot nabywca;
  bool jst = false, gv = false;
  std::optional<KsefPodmiot> trzeci;

  // Correction.
  bool korekta = false;
  std::string przyczyna;
  KorektaOdbiorcy korygowana;
  std::string nr_korygowanej;  // as printed
  bool korekta_nabywcy = false;
  // A correction of the payment only (a line indexed "KOREKTAP"): its marker
  // lines carry no goods, and the corrected invoice's payment is named.
  bool korekta_platnosci = false;

  // Flags.
  bool kasowa = false, samofakturowanie = false, mpp = false, odwrotne = false;
  bool marza = false;
  std::string rodzaj_marzy;   // "2" travel, "3_1" used goods, "3_2" works of art, "3_3" antiques
  bool eksport = false, ue = false;
  std::string zwolnienie;     // legal basis text of the exempt lines (empty: none)
  bool fp = false, tp = false;

  // Lines and sums (in the invoice's currency).
  std::vector<KsefLiniaDane> linie;
  std::array<double, kKsefKoszyki> netto{};
  std::array<double, kKsefKoszyki> vat{};
  double brutto = 0;
  double opakowania = 0;  // returnable packaging left out of the sums

  // Payment.
  std::string spz;
  int tez = 0;
  int tez2 = 0;      // the second payment's term (0: none)
  double kwota = 0;  // paid at once

  // Footer.
  std::vector<std::string> stopka;  // CP852 lines

  // Advance invoices (ZAL, KOR_ZAL) and the invoice that settles an order
  // after its advances (ROZ).
  std::vector<KsefLiniaDane> zamowienie;  // the order's lines (Zamowienie)
  bool stan_przed_zamowienia = false;     // the order written before and after (KOR_ZAL)
  double wartosc_zamowienia = 0;          // the order's gross value
  struct Zaliczkowa {
    std::string numer;  // as printed
    std::string ksef;   // its national number, empty when it has none
  };
  std::vector<Zaliczkowa> zaliczkowe;  // the advance invoices this one settles
  Date data_zaplaty;                   // when the advance was paid (empty: the invoice date)
  std::optional<double> p_15zk;        // a corrected advance invoice's amount

  // From the installation's files (ksef_znaczniki.h).
  std::string opis_platnosci;          // UTF-8 wording of the payment kind; empty: the kind's own form
  std::vector<std::string> wz;         // issue notes written as Fa/WZ
  std::vector<KsefWezel> podmioty3;    // further third parties from "FIRMA_P3.TXT"
};

// ---- Advance invoices (ksef_zal.cpp) ----

// The advance-invoice record a document is, with its order: the order's
// header and lines, the order's other advance invoices, and for a correcting
// invoice the invoice it corrects.
struct KsefZaliczka {
  xbase::Record fz;
  std::optional<xbase::Record> zamowienie;
  std::vector<xbase::Record> linie;   // the order's lines
  std::vector<xbase::Record> inne;    // earlier advances of the order, not corrected
  std::optional<xbase::Record> korygowana;
  bool koncowa() const;      // it closes the order
  bool z_platnosci() const;  // it was made from a payment
  bool korekta() const;      // a correcting invoice (negative amount)
};

// Every live record of a table of the data directory ("fv_zal\dowod") the
// predicate takes, read shared and read-only.
Result<std::vector<xbase::Record>> KSEF_REKORDY(
    const std::string& nazwa, const std::function<bool(const xbase::Record&)>& bierz);

// Whether the installation keeps advance invoices (their table exists).
bool KSEF_SA_ZALICZKI();

// The advance invoice of type rd, number nrd, dated in the year of `data`
// (advance numbers are unique within a year), with what it belongs to;
// nullopt when there is none.
Result<std::optional<KsefZaliczka>> KSEF_ZALICZKA(std::string_view rd, std::string_view nrd,
                                                   const Date& data);

// Puts the advance invoice into the e-invoice: its kind (ZAL; ROZ for a
// final invoice that was not a payment; KOR_ZAL for a correcting one), its
// amounts per rate, the order (Zamowienie) or the order's lines as the
// invoice's lines (ROZ), the advance invoices it settles, its payment.
// `linie` are the order's lines as the writer reads lines; `opis` the
// type's description (for the numbers as printed). An error names what is
// missing.
Status KSEF_DANE_ZALICZKI(const KsefZaliczka& z, std::vector<KsefLiniaDane> linie, KsefDane& d,
                          std::string_view opis);

// The XML text of the e-invoice (CR LF lines, three blanks a level, an
// empty line at the end), or a refusal naming what is missing.
Result<std::string> KSEF_XML(const KsefDane& d);

// TypKorekty of a correction from the change of its rate buckets: 1 at the
// corrected invoice's date, 2 at the correction's, 3 both ways; 0 when no
// amount changes (nothing is written).
int TYP_KOREKTY(const KsefDane& d);

// The koszyk a line's VAT code belongs to on this invoice; nullopt for a
// code the structure has no place for.
std::optional<KsefKoszyk> KSEF_KOSZYK(std::string_view podatek0, const KsefDane& d);

}  // namespace velt::tax
