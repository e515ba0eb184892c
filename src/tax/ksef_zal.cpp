// E-invoices of advance invoices: the advance-invoice record ("fv_zal\dowod"),
// the order it was made on ("fv_zam\dowod", "fv_zam\dow") and the order's
// other advance invoices, put into the values the writer writes.
//
// Which kind an advance invoice is:
//   - an advance made from a payment: ZAL, with the order (Zamowienie) and
//     its lines; the one that pays the order in full names the earlier
//     advance invoices as well (the last advance invoice must);
//   - a final invoice made for what remains of an order (no payment behind
//     it, the goods go out with it): ROZ, with the order's lines as the
//     invoice's lines at their full value, the amounts that remain after the
//     advances, and the advance invoices it settles;
//   - a correcting invoice (a negative amount): KOR_ZAL naming the invoice
//     it corrects, with the order before and after (its value unchanged).
#include <cmath>

#include "core/numbers.h"
#include "core/period.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/doc_types.h"
#include "tax/ksef_dane.h"

namespace velt::tax {

namespace {

constexpr const char* kZaliczki = "fv_zal\\dowod";
constexpr const char* kZamowienia = "fv_zam\\dowod";
constexpr const char* kLinieZam = "fv_zam\\dow";

std::string s(const xbase::Record& r, std::string_view pole) {
  return r.has(pole) ? r.str(pole) : std::string();
}
double n(const xbase::Record& r, std::string_view pole) {
  return r.has(pole) ? r.num(pole) : 0.0;
}
Date d(const xbase::Record& r, std::string_view pole) {
  return r.has(pole) ? Date::from_dbf(r.date(pole)) : Date();
}

double r2(double x) {
  return ROUND(x, 2);
}

// The order an advance invoice names: customer, type, number, date.
bool to_zamowienie(const xbase::Record& fz, const xbase::Record& r) {
  return s(r, "ODB") == s(fz, "ODB") && s(r, "RD") == s(fz, "ZAM_RD") &&
         s(r, "NRD") == s(fz, "ZAM_NRD") && (d(fz, "ZAM_DATA").empty() || d(r, "DATA") == d(fz, "ZAM_DATA"));
}
bool ta_sama_zamowienia(const xbase::Record& a, const xbase::Record& b) {
  return s(a, "ODB") == s(b, "ODB") && s(a, "ZAM_RD") == s(b, "ZAM_RD") &&
         s(a, "ZAM_NRD") == s(b, "ZAM_NRD") && d(a, "ZAM_DATA") == d(b, "ZAM_DATA");
}

// The number of an advance invoice as its printout shows it.
std::string numer(const xbase::Record& r, std::string_view opis) {
  return PELNY_NRD(s(r, "RD"), s(r, "NRD"), opis, Period::of(d(r, "DATA")));
}

}  // namespace

bool KsefZaliczka::koncowa() const {
  return s(fz, "KONCOWA") == "K";
}
bool KsefZaliczka::z_platnosci() const {
  return !ALLTRIM(s(fz, "DOW_RD")).empty();
}
bool KsefZaliczka::korekta() const {
  return n(fz, "KWOTA") < 0;
}

bool KSEF_SA_ZALICZKI() {
  return sys::file_exists(sys::resolve(std::string(kZaliczki) + ".dbf"));
}

Result<std::optional<KsefZaliczka>> KSEF_ZALICZKA(std::string_view rd, std::string_view nrd,
                                                   const Date& data) {
  auto wszystkie = KSEF_REKORDY(kZaliczki, [&](const xbase::Record& r) {
    return !ALLTRIM(s(r, "RD")).empty();
  });
  if (!wszystkie) return wszystkie.error();
  const xbase::Record* ta = nullptr;
  for (const xbase::Record& r : *wszystkie) {
    if (s(r, "RD") != rd || s(r, "NRD") != nrd || d(r, "DATA").year() != data.year()) continue;
    // The same date first: a number is unique within the year, but an
    // exact match is the surest.
    if (ta == nullptr || d(r, "DATA") == data) ta = &r;
  }
  if (ta == nullptr) return std::optional<KsefZaliczka>();
  KsefZaliczka z;
  z.fz = *ta;
  for (const xbase::Record& r : *wszystkie) {
    if (&r == ta || !ta_sama_zamowienia(r, *ta)) continue;
    // The corrected invoice of a correcting one.
    if (z.korekta() && s(r, "RD") == s(*ta, "R_RD") && s(r, "NRD") == s(*ta, "R_NRD") &&
        n(r, "KWOTA") > 0)
      z.korygowana = r;
    // The advances this one settles: earlier, positive, not corrected.
    if (n(r, "KWOTA") > 0 && d(r, "KORYGOWANO").empty() && d(r, "DATA") <= d(*ta, "DATA") &&
        !(d(r, "DATA") == d(*ta, "DATA") && VAL(s(r, "NRD")) > VAL(s(*ta, "NRD"))))
      z.inne.push_back(r);
  }
  auto zam = KSEF_REKORDY(kZamowienia, [&](const xbase::Record& r) { return to_zamowienie(*ta, r); });
  if (!zam) return zam.error();
  if (!zam->empty()) {
    z.zamowienie = zam->front();
    const xbase::Record& h = *z.zamowienie;
    auto linie = KSEF_REKORDY(kLinieZam, [&](const xbase::Record& r) {
      return s(r, "RD") == s(h, "RD") && s(r, "NRD") == s(h, "NRD") && s(r, "ODB") == s(h, "ODB") &&
             d(r, "DATA") == d(h, "DATA");
    });
    if (!linie) return linie.error();
    z.linie = std::move(*linie);
  }
  return std::optional<KsefZaliczka>(std::move(z));
}

Status KSEF_DANE_ZALICZKI(const KsefZaliczka& z, std::vector<KsefLiniaDane> linie, KsefDane& dane,
                          std::string_view opis) {
  const xbase::Record& fz = z.fz;
  const std::string klucz = ALLTRIM(s(fz, "ZAM_RD")) + "-" + ALLTRIM(s(fz, "ZAM_NRD"));
  if (!z.zamowienie || linie.empty())
    return make_error(kZamowienia, "Brak danych do KSeF: zamowienie " + klucz + " z pozycjami");

  // The amounts are the invoice's own, per rate, whatever its lines add up to.
  dane.netto.fill(0);
  dane.vat.fill(0);
  dane.netto[static_cast<int>(KsefKoszyk::k23)] = r2(n(fz, "N22"));
  dane.vat[static_cast<int>(KsefKoszyk::k23)] = r2(n(fz, "V22"));
  dane.netto[static_cast<int>(KsefKoszyk::k8)] = r2(n(fz, "N07"));
  dane.vat[static_cast<int>(KsefKoszyk::k8)] = r2(n(fz, "V07"));
  dane.brutto = r2(n(fz, "KWOTA"));
  dane.wartosc_zamowienia = r2(n(*z.zamowienie, "NETTO") + n(*z.zamowienie, "VAT"));

  if (z.korekta()) {
    if (!z.korygowana)
      return make_error(kZaliczki, "Brak danych do KSeF: faktura zaliczkowa korygowana " +
                                       ALLTRIM(s(fz, "R_RD")) + "-" + ALLTRIM(s(fz, "R_NRD")));
    const xbase::Record& k = *z.korygowana;
    dane.rodzaj = "KOR_ZAL";
    dane.korekta = true;
    dane.korygowana = {};
    dane.korygowana.rd = s(k, "RD");
    dane.korygowana.nrd = s(k, "NRD");
    dane.korygowana.data = d(k, "DATA");
    dane.korygowana.znaleziona = true;
    dane.korygowana.ksef = ALLTRIM(s(k, "KSEF"));
    dane.p_15zk = r2(n(k, "KWOTA"));
    // The order's value does not change: its lines before and after.
    dane.zamowienie = std::move(linie);
    dane.stan_przed_zamowienia = true;
    return {};
  }

  for (const xbase::Record& r : z.inne) dane.zaliczkowe.push_back({numer(r, opis), ALLTRIM(s(r, "KSEF"))});
  if (z.koncowa() && !z.z_platnosci()) {
    // What remains of the order, invoiced with the goods: the order's lines
    // at full value, the advances deducted in the amounts.
    dane.rodzaj = "ROZ";
    dane.linie = std::move(linie);
    dane.spz = ALLTRIM(s(fz, "SPZ"));
    dane.tez = static_cast<int>(n(fz, "TEZ"));
    dane.tez2 = 0;
    dane.kwota = 0;
    return {};
  }
  dane.rodzaj = "ZAL";
  if (!z.koncowa()) dane.zaliczkowe.clear();  // only the last advance names the earlier ones
  dane.zamowienie = std::move(linie);
  dane.linie.clear();
  // Paid by the payment it was made from: the date and the form.
  dane.kwota = dane.brutto;
  dane.data_zaplaty = d(fz, "DOW_DATA");
  dane.spz = ALLTRIM(s(fz, "DOW_RD")) == "KP" ? "G" : "P";
  dane.tez = 0;
  dane.tez2 = 0;
  return {};
}

}  // namespace velt::tax
