// Rules of one line's entry that do not need the screen.
#include "trade/reguly.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "rights/rights.h"
#include "store/records.h"

namespace velt::trade {

namespace {

bool nowa_sprzedaz(const TypDowodu& typ, int klucz) { return klucz == 0 && typ.sprzedaz(); }

// Only the first character of mag is compared, and an empty mag never counts as a consignment
// warehouse.
bool w_komisie(std::string_view mag) {
  const std::string lista = MAGAZYNY_KOMISU();
  return !lista.empty() && !mag.empty() && lista.find(mag.substr(0, 1)) != std::string::npos;
}

}  // namespace

std::string MAGAZYNY_KOMISU() {
  const std::string lista = ALLTRIM(J_MAG_KOMI);
  // A "0" anywhere in the list switches consignment handling off.
  if (lista.empty() || lista.find('0') != std::string::npos) return "";
  return lista;
}

std::string MAGAZYN_LINII(const TypDowodu& typ, int klucz, std::string& mag) {
  if (!nowa_sprzedaz(typ, klucz)) return "";
  const std::string lista = MAGAZYNY_KOMISU();
  if (lista.empty()) return "";
  // A blank warehouse is handled as " ", which is never in the list, so a consignment type moves
  // it to the first listed warehouse.
  const std::string stary = mag.empty() ? std::string(" ") : mag.substr(0, 1);
  std::string nowy = stary;
  // For example, with list "KM", a consignment type and warehouse "A", the line moves to "K" and
  // the message reads "Zmieniam mag z A na K".
  if (typ.komis() && !w_komisie(stary)) {
    nowy = lista.substr(0, 1);
  } else if (!typ.komis() && w_komisie(stary)) {
    nowy = PADR(J_MAG_GLOW, 1);
  }
  if (nowy == stary) return "";
  mag = nowy;
  return "Zmieniam mag z " + stary + " na " + nowy;
}

std::string ODMOWA_KOMISU(const TypDowodu& typ, int klucz, std::string_view mag) {
  if (!nowa_sprzedaz(typ, klucz) || MAGAZYNY_KOMISU().empty()) return "";
  if (typ.komis() && !w_komisie(mag)) return "KOMIS ma " + J_MAG_KOMI + " magazyn";
  if (!typ.komis() && w_komisie(mag)) return std::string(mag.substr(0, 1)) + " - jest magazynem KOMISU";
  return "";
}

IloscWedlugJm ILOSC_WEDLUG_JM(const TypDowodu& typ, std::string_view jm, double q, bool jm_szt) {
  IloscWedlugJm w;
  w.ilosc = q;
  // Whole quantities, corrections, other units and installations without the marker all pass
  // through unchanged.
  if (!jm_szt || typ.korekta() || ALLTRIM(jm) != "SZT" || q == ROUND(q, 0)) return w;
  const std::string j = ALLTRIM(jm);
  if (typ.przychod()) {
    w.komunikat = "No jak? Jednostką miary jest "_cp + j;
  } else {
    // Types that are not receipts round to the nearest whole number, so 2.6 becomes 3.
    w.ilosc = ROUND(q, 0);
    w.komunikat = "Zmieniam ilosc, bo JM=" + j;
  }
  return w;
}

IloscWedlugJm CALE_OPAKOWANIA(const TypDowodu& typ, double op, double q, bool cale) {
  IloscWedlugJm w;
  w.ilosc = q;
  if (!cale || !typ.rozchod() || typ.wewnetrzny() || op <= 0) return w;
  // Scaling by 100 and rounding to 6 places keeps binary fractions from losing a pack: 0.3 over
  // 0.1 gives 3. At op 3, q 7 gives 2 packs, i.e. 6, with "ZMIENILEM ILOSC"; q 2 gives 0 with "TO
  // NIE JEST DETAL".
  w.ilosc = std::floor(ROUND(q * 100, 6) / ROUND(op * 100, 6)) * op;
  if (ROUND(w.ilosc, 3) == 0) {
    w.ilosc = 0;
    w.komunikat = "TO NIE JEST DETAL";
  } else if (ROUND(w.ilosc, 3) != ROUND(q, 3)) {
    w.komunikat = "ZMIENILEM ILOSC";
  }
  return w;
}

Result<std::optional<KodZbiorczy>> KOD_ZBIORCZY(std::string_view kod) {
  const std::string szukany = ALLTRIM(kod);
  const auto plik = sys::find_any_case("as_zb.dbf");
  // An empty code or an absent table means "no pack", not an error.
  if (szukany.empty() || !plik) return std::optional<KodZbiorczy>{};
  // Read-only and shared: the line entry only looks; the table is small
  // enough to be read through.
  auto a = xbase::WorkArea::open(plik->string(), "as_zb", {.read_only = true});
  if (!a) return a.error();
  std::optional<KodZbiorczy> wynik;
  // The first matching record wins. Later matches are passed over, though the walk still reads to
  // the end.
  Status st = store::for_each_record(**a, [&](xbase::WorkArea& r) -> Status {
    if (wynik || ALLTRIM(r.str("KOD13DISP")) != szukany) return Status::Ok();
    KodZbiorczy k;
    k.kod13 = ALLTRIM(r.str("KOD13"));
    k.mag = r.str("MAG");
    k.indeks = r.str("INDEKS");
    k.ilosc = r.num("ILOSC");
    wynik = std::move(k);
    return Status::Ok();
  });
  if (!st.ok()) return st.error();
  return wynik;
}

std::string INDEKS_KOMISU(std::string_view dostawca, const std::vector<std::string>& uzyte) {
  // The supplier code is padded or cut to exactly 5 characters, so "AB" becomes "AB   ".
  const std::string prefiks = PADR(ALLTRIM(dostawca), 5).substr(0, 5);
  if (ALLTRIM(prefiks).empty()) return "";
  long najwyzszy = 0;
  for (const std::string& i : uzyte) {
    // Only indexes with this prefix and a three-digit number after it count. For example, "AB
    // 007" and "AB   012" give "AB   013".
    if (i.rfind(prefiks, 0) != 0 || i.size() < 8) continue;
    const std::string nr = i.substr(5, 3);
    if (nr.find_first_not_of("0123456789") != std::string::npos) continue;
    najwyzszy = std::max(najwyzszy, std::stol(nr));
  }
  // Once 999 is used, no number is left.
  if (najwyzszy >= 999) return "";
  return prefiks + PADL(std::to_string(najwyzszy + 1), 3, '0');
}

bool MOZE_POPRAWIAC_LINIE(int klucz) {
  // Only the "N" setting on a new document restricts. The operator then needs to be free of
  // restriction 1 and to hold right 7.
  if (ALLTRIM(J_SD_POPRA) != "N" || klucz != 0) return true;
  return !rights::PRAWA1(1) && rights::PRAWA(7);
}

namespace {

bool z_zamowienia(const TypDowodu& typ, int klucz, std::string_view odbiorca) {
  return nowa_sprzedaz(typ, klucz) && odbiorca.rfind("WZ ", 0) == 0;
}

}  // namespace

std::string BLOKADA_KOMBINACJI(const TypDowodu& typ, int klucz, std::string_view odbiorca,
                               int droga, double stara, double nowa, bool moze) {
  if (moze || !nowa_sprzedaz(typ, klucz)) return "";
  // Quantities are compared at 3 decimals. A raised positive quantity stands, but a negative one
  // is refused on any change. For example, 5 lowered to 3 on path 1 gives "1. Blokada kombinacji
  // przy SD".
  const bool obnizona = ROUND(nowa, 3) < ROUND(stara, 3);
  const bool ujemna_zmieniona = stara < 0 && ROUND(nowa, 3) != ROUND(stara, 3);
  if (!obnizona && !ujemna_zmieniona) return "";
  return std::to_string(droga) + ". Blokada kombinacji przy " +
         (z_zamowienia(typ, klucz, odbiorca) ? "WZ" : "SD");
}

std::string BLOKADA_ZERA(const TypDowodu& typ, int klucz, std::string_view odbiorca,
                         std::string_view indeks, double q, bool moze, bool skaner) {
  if (moze || !skaner || q != 0 || !nowa_sprzedaz(typ, klucz)) return "";
  if (z_zamowienia(typ, klucz, odbiorca)) {
    return ALLTRIM(indeks) == "WZ-" ? "" : "0. Blokada kombinacji przy WZ ";
  }
  return typ.paragon() ? "0. Blokada kombinacji przy SD" : "";
}

namespace {

// The type code includes its trailing space.
bool spis(const TypDowodu& typ, int klucz) { return klucz == 0 && typ.rd == "SO "; }

}  // namespace

double ILOSC_Z_WPISU(const TypDowodu& typ, int klucz, double wpisana, double dostepne) {
  // On stock-taking the line stores the difference, so 10 available and 7 counted store 3. "[-]"
  // then reverses the sign.
  double q = spis(typ, klucz) ? ROUND(dostepne - wpisana, 3) : wpisana;
  if (typ.ma("[-]")) q = -q;
  return q;
}

double WPIS_Z_ILOSCI(const TypDowodu& typ, int klucz, double ilosc, double dostepne) {
  double q = typ.ma("[-]") ? -ilosc : ilosc;
  // Undoes ILOSC_Z_WPISU in reverse order: the sign first, then 10 - 3 gives 7 back. A stored 0
  // stays 0 rather than showing the available quantity.
  if (spis(typ, klucz) && q != 0) q = ROUND(dostepne - q, 3);
  return q;
}

bool SKAN_PO_SZTUCE(const TypDowodu& typ, std::string_view odbiorca, std::string_view jm,
                    double ilosc, bool skaner, bool wylaczone) {
  // A line that already has a quantity, or an operator who has switched the feature off, never
  // gets a piece added.
  if (wylaczone || ilosc != 0) return false;
  if (!skaner && J_NAZWA.find("SKLEP") == std::string::npos) return false;
  if (ALLTRIM(jm) == "KG" || odbiorca.find("[Z]") != std::string_view::npos) return false;
  // The third character of the type code is checked only for types that are not sales.
  if (!typ.sprzedaz() && typ.rd.size() >= 3 && (typ.rd[2] == '-' || typ.rd[2] == '+')) return false;
  return true;
}

}  // namespace velt::trade
