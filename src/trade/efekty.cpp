// What a line does to its stock card and what a document does to its
// partner: one function each, with a sign.
#include <cmath>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "store/korekta.h"
#include "trade/ksiegowanie.h"

namespace velt::trade {

namespace {

// Each reader treats a field the table lacks as empty: zero, an empty date or empty text. A card
// from a table without some columns therefore reads as a zero state instead of failing.
double pole(const xbase::Record& r, const char* f) { return r.has(f) ? r.num(f) : 0.0; }
Date data(const xbase::Record& r, const char* f) {
  return r.has(f) ? Date::from_dbf(r.date(f)) : Date();
}
std::string tekst(const xbase::Record& r, const char* f) { return r.has(f) ? r.str(f) : ""; }

// A number that does not fit its field is kept as the first failure: the
// card must not be written with the old value in its place.
void num(xbase::Record& r, const char* f, double v, Status& st) {
  // A field the table lacks is skipped. Writing goes on after a failure so every field is still
  // tried, and the caller gets the first error back.
  if (!r.has(f)) return;
  if (Status s = r.put_num(f, v); !s.ok() && st.ok()) st = std::move(s);
}
void dzien(xbase::Record& r, const char* f, const Date& d) {
  if (r.has(f)) (void)r.put_date(f, d.empty() ? "" : d.to_dbf());  // a date always fits
}
void txt(xbase::Record& r, const char* f, const std::string& v) {
  if (r.has(f)) (void)r.put_str(f, v);  // text is cut to the field as xBase does
}

// Only the first character of the store code is looked up in the list, and a blank code is never
// in a list. Example: list "AB" with store "B1" gives true.
bool w_liscie(const std::string& lista, const std::string& mag) {
  return !ALLTRIM(mag).empty() && lista.find(mag.substr(0, 1)) != std::string::npos;
}

// The average before a receipt of q at p that brought the card to stock s
// at average c: the receipt's value taken out again. The average stays when
// nothing would remain or the result would be negative.
double cofnij_srednia(double s, double c, double q, double p) {
  // Example: stock 10 at average 5 after receiving 4 at 8 gives (50 - 32) / 6 = 3. Receiving 4
  // into stock 4 leaves nothing before it, so the average 5 stays.
  if (q <= 0 || ROUND(s - q, 3) <= 0) return c;
  const double przed = (s * c - q * p) / (s - q);
  return przed < 0 ? c : przed;
}

}  // namespace

StanKarty STAN_Z_REKORDU(const xbase::Record& k) {
  StanKarty s;
  s.ilosc = pole(k, "ILOSC");
  s.b_p_i = pole(k, "B_P_I");
  s.b_r_i = pole(k, "B_R_I");
  s.b_r_i_sd = pole(k, "B_R_I_SD");
  s.b_p_w = pole(k, "B_P_W");
  s.b_r_w = pole(k, "B_R_W");
  s.rezerwa0 = pole(k, "REZERWA0");
  s.cena0 = pole(k, "CENA0");
  s.cena_pz = pole(k, "CENA_PZ");
  s.ilosc_sd = pole(k, "ILOSC_SD");
  s.ilosc_pz = pole(k, "ILOSC_PZ");
  s.tez_pz = pole(k, "TEZ_PZ");
  s.b_bo_i = pole(k, "B_BO_I");
  s.b_bo_w = pole(k, "B_BO_W");
  s.data_pz = data(k, "DATA_PZ");
  s.data_sd = data(k, "DATA_SD");
  s.data_bo = data(k, "DATA_BO");
  s.s_z_pz = tekst(k, "S_Z_PZ");
  s.rd_pz = tekst(k, "RD_PZ");
  s.nrd_pz = tekst(k, "NRD_PZ");
  s.odb = tekst(k, "ODB");
  s.podgrupa = tekst(k, "PODGRUPA");
  return s;
}

// Rounding differs by field: quantities to 3 places, values to 2, the purchase price to 6, and the
// average through RD_CENA0. PODGRUPA is read by STAN_Z_REKORDU but never written back here.
Status STAN_DO_REKORDU(const StanKarty& s, xbase::Record& k) {
  Status st;
  num(k, "ILOSC", ROUND(s.ilosc, 3), st);
  num(k, "B_P_I", ROUND(s.b_p_i, 3), st);
  num(k, "B_R_I", ROUND(s.b_r_i, 3), st);
  num(k, "B_R_I_SD", ROUND(s.b_r_i_sd, 3), st);
  num(k, "B_P_W", ROUND(s.b_p_w, 2), st);
  num(k, "B_R_W", ROUND(s.b_r_w, 2), st);
  num(k, "REZERWA0", ROUND(s.rezerwa0, 3), st);
  num(k, "CENA0", store::RD_CENA0(s.cena0), st);
  num(k, "CENA_PZ", ROUND(s.cena_pz, 6), st);
  num(k, "ILOSC_SD", ROUND(s.ilosc_sd, 3), st);
  num(k, "ILOSC_PZ", ROUND(s.ilosc_pz, 3), st);
  num(k, "TEZ_PZ", s.tez_pz, st);
  dzien(k, "DATA_PZ", s.data_pz);
  dzien(k, "DATA_SD", s.data_sd);
  dzien(k, "DATA_BO", s.data_bo);
  txt(k, "S_Z_PZ", s.s_z_pz);
  txt(k, "RD_PZ", s.rd_pz);
  txt(k, "NRD_PZ", s.nrd_pz);
  txt(k, "ODB", s.odb);
  return st;
}

// When J_ODCH is "T" the average is left alone. Stores listed in J_MAG_U or J_MAG_K always get an
// average of zero.
void WYCEN_KARTE(StanKarty& k, std::string_view mag) {
  if (ALLTRIM(J_ODCH) == "T") return;
  const std::string m(mag);
  if (w_liscie(J_MAG_U, m) || w_liscie(J_MAG_K, m)) {
    k.cena0 = 0;
    return;
  }
  if (ROUND(k.ilosc, 3) <= 0 || ROUND(k.b_bo_i, 3) < 0) return;
  // Only a card whose stock is its opening plus its movements has a value
  // that stands for its stock; the recalculation of the month puts the
  // others right first.
  if (ROUND(k.b_bo_i + k.b_p_i - k.b_r_i - k.ilosc, 3) != 0) return;
  // Example: opening 10 worth 50, receipts 5 worth 40, issues 3 worth 18, stock 12. The check
  // gives 10 + 5 - 3 - 12 = 0, so the average is 72 / 12 = 6.
  const double avg = NEWROUND((k.b_bo_w + k.b_p_w - k.b_r_w) / k.ilosc, 4);
  if (avg >= 0) k.cena0 = avg;
}

// znak multiplies every quantity and value moved. Calling with -1 and the same line and price
// takes out what +1 put in, though the last-receipt fields are not restored. The result is the
// price the movement was valued at, which starts as the line's own cena0.
double EFEKT_LINII(const TypDowodu& typ, const NaglowekKsiegowania& nag,
                   const LiniaKsiegowania& l, int znak, StanKarty& k, StanKarty* cel) {
  double cena0 = l.cena0;
  if (typ.bez_ruchu_stanu()) return cena0;
  // Types without stock movement, and cards whose subgroup starts with "W   " or "U   ", leave the
  // card untouched.
  if (k.podgrupa.rfind("W   ", 0) == 0 || k.podgrupa.rfind("U   ", 0) == 0) return cena0;
  const double q = l.ilosc;
  const bool bez_kosztu = w_liscie(J_MAG_U, l.mag) || w_liscie(J_MAG_K, l.mag);
  const bool zamrozony = ALLTRIM(typ.uzgodnic) == "N";
  const std::string rd = ALLTRIM(typ.rd);

  if (typ.zwieksza_stan()) {
    double p = l.cena;
    // Example: a purchase price of 2.5 at rate 4.2 becomes 10.5. A rate of 0 or 1 means no
    // conversion.
    if (typ.zakup() && nag.kurs != 0 && nag.kurs != 1) p = NEWROUND(l.cena * nag.kurs, 4);
    if (bez_kosztu) p = 0;
    if (znak > 0) {
      if (ALLTRIM(J_ODCH) != "T") {
        k.cena0 = bez_kosztu ? 0
                             : store::RD_CENA0(store::receipt_average(
                                   k.ilosc, k.cena0, q, p, ALLTRIM(J_ZLE_UZGO) == "T"));
      }
      // Otherwise the line keeps its own cena0, as it does for frozen types (uzgodnic "N").
      if (bez_kosztu || (!zamrozony && typ.po_cenie_zakupu())) cena0 = p;
      if (typ.kto == "D" && !ALLTRIM(l.odb).empty()) k.odb = l.odb;
      // An opening balance ("BO") sets the last purchase price only on a card that has none.
      if ((typ.zakup() || typ.wewnetrzny()) && q > 0 && (rd != "BO" || k.cena_pz == 0)) {
        k.cena_pz = p;
      }
      // An opening balance only moves DATA_BO forward. Any other receipt of a positive quantity,
      // dated on or after the card's last receipt, becomes the last receipt and restarts the
      // since-receipt counter ILOSC_SD at zero.
      if (rd == "BO") {
        if (nag.data > k.data_bo) k.data_bo = nag.data;
      } else if (q > 0 && (k.data_pz.empty() || nag.data >= k.data_pz)) {
        k.s_z_pz = typ.zakup() ? "Z" : "D";
        k.data_pz = nag.data;
        k.rd_pz = typ.rd;
        k.nrd_pz = nag.nrd;
        k.tez_pz = typ.zakup() || ALLTRIM(nag.spz) == "P" ? nag.tez : 14;
        k.ilosc_pz = q;
        k.ilosc_sd = 0;
        k.data_sd = nag.data;
      }
    } else if (ALLTRIM(J_ODCH) != "T" && !bez_kosztu) {
      k.cena0 = cofnij_srednia(k.ilosc, k.cena0, q, p);
    }
    k.ilosc += znak * q;
    k.b_p_i += znak * q;
    // The value is rounded per line, so a reversal with the same quantity and price subtracts
    // exactly what the posting added.
    k.b_p_w += znak * ROUND(q * p, 2);
    return cena0;
  }

  if (typ.zmniejsza_stan()) {
    if (znak > 0) {
      // An empty card with no average but with a last purchase price issues at that purchase
      // price.
      if (same_amount(k.ilosc, 0, 3) && k.cena0 == 0 && k.cena_pz > 0) k.cena0 = k.cena_pz;
      if (bez_kosztu) {
        cena0 = 0;
      } else if (!zamrozony) {
        cena0 = k.cena0;
      }
      // Only new sale or issue documents count toward ILOSC_SD, and only when the card's last
      // receipt is not later than the document. The counter restarts at q instead of passing
      // 99999999.
      if ((typ.sprzedaz() || typ.rozchod()) && nag.nowy && rd != "BO" && rd != "ZB" &&
          !k.data_pz.empty() && k.data_pz <= nag.data) {
        k.ilosc_sd = k.ilosc_sd + q > 99999999 ? q : k.ilosc_sd + q;
        k.data_sd = nag.data;
      }
    }
    k.ilosc -= znak * q;
    k.b_r_i += znak * q;
    // Retail sales (the receipt types) are counted apart, as the
    // recalculation of the month counts them.
    if (rd == "SD" || rd == "SL") k.b_r_i_sd += znak * q;
    k.b_r_w += znak * ROUND(q * cena0, 2);
    // A transfer moves the same quantity onto the target card at the issue price. When the source
    // store is cost-free, the target receives it at zero value.
    if (typ.przesuniecie() && cel != nullptr) {
      const double p = bez_kosztu ? 0.0 : cena0;
      if (ALLTRIM(J_ODCH) != "T") {
        cel->cena0 = znak > 0 ? store::RD_CENA0(store::transfer_average(cel->ilosc, cel->cena0, q, p))
                              : cofnij_srednia(cel->ilosc, cel->cena0, q, p);
      }
      cel->ilosc += znak * q;
      cel->b_p_i += znak * q;
      cel->b_p_w += znak * ROUND(q * p, 2);
    }
    return cena0;
  }
  return cena0;
}

// Example: a receipt with amount 100, deduction 0.1 and payment 0 gives debit 0 and credit 99.9.
// Other types put the amount on the debit and the payment on the credit, with no deduction.
Rozrachunek EFEKT_DOKUMENTU(const TypDowodu& typ, double kwota, double wplata,
                            double potracenie) {
  Rozrachunek r;
  if (typ.zwieksza_stan()) {
    r.obwn = wplata;
    r.obma = ROUND(kwota - potracenie, 2);
  } else {
    r.obwn = kwota;
    r.obma = wplata;
  }
  return r;
}

Rozrachunek OBROT_WPISU(const TypDowodu& typ, const xbase::Record& wpis, bool tabela_walut) {
  Rozrachunek r;
  r.obwn = pole(wpis, "OBWN");
  r.obma = pole(wpis, "OBMA");
  const double kurs = pole(wpis, "KURS");
  // Without a rate other than 0 or 1, the stored amounts stand. Sales in a currency table scale
  // both sides by the rate. Receiving purchases with a nonzero DOLAR replace the credit with DOLAR
  // times the rate.
  if (kurs == 0 || kurs == 1) return r;
  if (typ.sprzedaz() && tabela_walut) {
    r.obwn = ROUND(r.obwn * kurs, 2);
    r.obma = ROUND(r.obma * kurs, 2);
  } else if (typ.zakup() && typ.zwieksza_stan() && pole(wpis, "DOLAR") != 0) {
    r.obma = ROUND(pole(wpis, "DOLAR") * kurs, 2);
  }
  return r;
}

double POTRACENIE_ROLNIKA(const TypDowodu& typ, double netto, const Date& data, const Date& od) {
  // The file ROLNIK.--- switches the deduction off. ROLNIK.RR0 rounds it to whole units instead of
  // 2 places.
  if (!typ.ma("ROLNIK") || !typ.zakup() || FILE_X("ROLNIK.---")) return 0;
  if (netto <= 0) return 0;
  const bool zawsze = od.empty() || od == Date::from_ymd(2001, 1, 1);
  // With an empty od, or od at the fixed date compared above, every document gets the deduction.
  // Otherwise a document dated on or after od with net under 500 gets none. Example: net 1234.56
  // gives 1.23.
  if (!zawsze && !(data < od) && netto < 500) return 0;
  return NEWROUND(0.001 * netto, FILE_X("ROLNIK.RR0") ? 0 : 2);
}

std::optional<double> NADWYZKA_LIMITU(const TypDowodu& typ, std::string_view spz,
                                      const xbase::Record& z, double total) {
  const std::string s = ALLTRIM(spz);
  if (typ.kto != "O" || ALLTRIM(typ.rd) == "FE" || s == "H") return std::nullopt;
  const bool faktura = typ.sprzedaz() && typ.rozchod() && s != "B" && s != "G" && s != "N";
  const bool wz = ALLTRIM(typ.rd) == "WZ";
  if (!faktura && !wz) return std::nullopt;
  // Without a positive KREDYT there is no limit to check. Example: BOWN 1000, OBWN 500, total 300
  // against BOMA 200, OBMA 100, KREDYT 1000 gives 1800 - 1300 = 500 over the limit.
  const double kredyt = pole(z, "KREDYT");
  if (kredyt <= 0) return std::nullopt;
  return ROUND(pole(z, "BOWN") + pole(z, "OBNAWN") + pole(z, "OBWN") + total -
                   (pole(z, "BOMA") + pole(z, "OBNAMA") + pole(z, "OBMA") + kredyt),
               2);
}

}  // namespace velt::trade
