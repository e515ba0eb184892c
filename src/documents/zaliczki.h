#pragma once
// Advance invoices: a customer's payment (a "KP" or "NOU" document) booked
// as an advance on one of the customer's open orders, the advance invoice
// it yields (type J_FZ, table "fv_zal\dowod", slot 167), the final invoice
// that closes an order, the correcting invoice and its undo, the register
// of advance invoices, their printout and their receipt document "SD ".
//
// Every amount of an advance is split over the order's two VAT rates (the
// basic and the reduced one of the invoice date); the legacy fields N22,
// V22, N07, V07 carry the parts whatever the rates are called now.
//
// Numbers of advance invoices are unique within a calendar year: the
// number is chosen and the invoice appended while the type's record in the
// month's dictionary is locked.
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"
#include "platform/xbase/record.h"

namespace velt::documents {

// ---- Arithmetic ----

// The basic and reduced VAT rates of an advance invoice dated `data`: 23
// and 8 from 1 January 2011, 22 and 7 before.
struct StawkiZaliczki {
  int podstawowa = 23;
  int obnizona = 8;
};
StawkiZaliczki STAWKI_ZALICZKI(const Date& data);

// The amounts of an order header.
struct StanZamowienia {
  double netto = 0, vat = 0;                  // order totals
  double n22 = 0, v22 = 0, n07 = 0, v07 = 0;  // totals at the basic and reduced rate
  double zal_b = 0;                           // gross advances received
  double zal_n22 = 0, zal_v22 = 0, zal_n07 = 0, zal_v07 = 0;  // advances per rate
  // Gross total and what remains to be paid, each rounded to the grosz.
  double brutto() const;
  double pozostalo() const;
};
StanZamowienia STAN_ZAMOWIENIA(const xbase::Record& naglowek);

// Whether the order's gross total lies wholly at the basic and the reduced
// rate: only such orders can take advances (the per-rate fields have no room
// for a third rate).
bool DWIE_STAWKI(const StanZamowienia& z);

// One advance split over the rates: gross parts g1 (basic) and g2
// (reduced), and the net and VAT of each.
struct PodzialZaliczki {
  double g1 = 0, g2 = 0;
  double n22 = 0, v22 = 0, n07 = 0, v07 = 0;
  double brutto() const { return g1 + g2; }
};
// The split of a payment p: each rate's remaining gross times p / what
// remains of the order, rounded to the grosz; a grosz lost or gained in the
// rounding goes to the larger part, so the parts always add up to p. The
// VAT of each part is the rate's share of its gross (23/123, 8/108). A
// payment equal to what remains takes exactly the order's remaining amounts
// per rate, so that the advances add up to the order.
PodzialZaliczki PODZIAL_ZALICZKI(double p, const StanZamowienia& z, const StawkiZaliczki& s);
// What remains of the order per rate (the final invoice's amounts).
PodzialZaliczki RESZTA_ZAMOWIENIA(const StanZamowienia& z);

// ---- Numbers ----

// SPRAWDZ_NRD: from `numer` on, the first number that no advance invoice of
// type `rd` dated in year `rok` has, as text of 8 (right-aligned). nullopt
// after a failed read (said on screen).
std::optional<std::string> SPRAWDZ_NRD(std::string_view rd, long numer, int rok);

// A type of the month's dictionary, added when missing with `opis` and the
// advance-invoice values (R_P "R", S_Z "S", CUV "U", KTO "O", MAG "1",
// POZIOM 0, NB "B", counter 0); the addition is logged as made by
// `kto_dopisal`. The dictionary is left on the type. False when it is
// missing and could not be added (said).
bool TYP_ZALICZKOWY(const std::string& rd, std::string_view opis, std::string_view kto_dopisal);

// ---- The advance invoices ----

// The order of the customer: customer + type + number (the key of 19 characters) and date.
struct KluczZam {
  std::string odb, rd, nrd;
  Date data;
  std::string klucz() const { return odb + rd + nrd; }
};

// An advance invoice's key: type + number + customer + date.
struct KluczFz {
  std::string rd, nrd, odb;
  Date data;
  bool koncowa = false;  // the invoice completed its order
};

// The payment booked as an advance.
struct Platnosc {
  std::string rd, nrd;  // "KP " or "NOU"
  Date data;
  double kwota = 0;
  bool w_okresie = true;  // lies in the current period's header table
};

// The date of a new advance invoice: today in the current period, else the
// period's last day when today is later, else its first day.
Date DATA_FZ();

// Books the payment as an advance on the order `zam` (with an empty date
// the first order of its key):
// the checks of the amount, the question "Dac zaliczke na ... ?" (when
// `pytaj`), the split, the advance invoice (ZROB_FZ), the order's and the
// payment's fields; a fully paid order is completed, its last invoice
// marked "K", and the order turned into a sale document of the month
// (ZROB_FZDOWOD). The key of the advance invoice, nullopt when refused or
// failed (said on screen; nothing is written before every record it changes
// is locked).
std::optional<KluczFz> ZAKSIEGUJ_ZALICZKE(const Platnosc& p, const KluczZam& zam,
                                          bool pytaj = true);

// ZALICZKA: the payment document that is the current record of the month's
// headers (slot 6) is offered to the customer's open orders and booked as
// an advance on the order chosen. True when booked.
bool ZALICZKA();

// ZALICZKA on the payment rd + nrd of the month's headers (Alt-Z in the
// document list): the record is sought, then booked as ZALICZKA does.
bool ZALICZKA_DOWODU(std::string_view rd, std::string_view nrd);

// The customer's payment ("KP" or "NOU") rd + nrd of the month of `data`,
// read from that month's headers (another month's opened read-only by the
// month walker): its date and amount, and whether it lies in the current
// period. nullopt, said, when it is missing, of another customer, not a
// positive payment, or (in another month) already linked to an order. A
// payment of another month is not written to; the advance invoice is its
// record, and ZAKSIEGUJ_ZALICZKE refuses a second advance from it.
std::optional<Platnosc> PLATNOSC_MIESIACA(std::string_view rd, std::string_view nrd, const Date& data,
                                          std::string_view odb);

// What follows a new advance invoice on screen: the order turned into a
// sale document when the invoice completed it (asked), the printout in the
// preview and the receipt document.
void PO_FZ(const KluczFz& fz, const KluczZam& zam);

// ZROB_FZKONCOWA: the final advance invoice of an order for what remains
// of it (the customer's payment terms, "P" in 14 days when it has none or
// pays in cash or by card); the order is completed. nullopt when refused or
// failed (said).
std::optional<KluczFz> ZROB_FZKONCOWA(const KluczZam& zam);

// ZROB_FZ_KOREKTA on the advance invoice `k`: a positive one is corrected
// by a new invoice of the negated amounts (the order credited back and its
// completion cleared); a correcting one (negative) is undone ("Skasowac
// korekte FZ ?"): the order debited again, the invoice deleted and the
// type's counter taken back only while the invoice's number is still its
// last. The key of the new correcting invoice for a correction; for an
// undo the key of the deleted one. nullopt when refused or failed.
std::optional<KluczFz> ZROB_FZ_KOREKTA(const KluczFz& k);

// ---- Printout and receipt ----

// DRUK_FZ: the advance invoice's printout written into `plik` (the order's
// remark lines editable at rows 22-24 when `uwagi`). False when the invoice
// or its order is missing or the file was not written (said).
bool DRUK_FZ(const KluczFz& k, const std::string& plik, bool uwagi = true);

// ZROB_DDPARAGON: the receipt document "SD " of the advance invoice: one
// service line per rate ("FZ-B23  ", "FZ-B08  "; "FZ-B22  ", "FZ-B07  " for
// invoices dated before 2011; "FZ-B00  " for one without per-rate
// amounts) in warehouse "U", posted in the month; missing service cards
// are created. Then it goes to the fiscal printer through the receipt path
// of the devices. False when it was not written (said).
bool ZROB_DDPARAGON(const KluczFz& k);

// ---- The register ----

// SPR_ZAM_FZ: the orders whose advances received (ZAL_B) differ from what
// their advance invoices add up to, written into `plik`. False when a table
// could not be read or the file written (said).
bool SPR_ZAM_FZ(const std::string& plik);

// FVZAL_OTB: the register of advance invoices.
void FVZAL_OTB();

}  // namespace velt::documents
