// Rules of one line's entry that do not need the screen.
#include "trade/reguly.h"

#include <cmath>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "store/records.h"

namespace velt::trade {

namespace {

bool nowa_sprzedaz(const TypDowodu& typ, int klucz) { return klucz == 0 && typ.sprzedaz(); }

bool w_komisie(std::string_view mag) {
  const std::string lista = MAGAZYNY_KOMISU();
  return !lista.empty() && !mag.empty() && lista.find(mag.substr(0, 1)) != std::string::npos;
}

}  // namespace

std::string MAGAZYNY_KOMISU() {
  const std::string lista = ALLTRIM(J_MAG_KOMI);
  if (lista.empty() || lista.find('0') != std::string::npos) return "";
  return lista;
}

std::string MAGAZYN_LINII(const TypDowodu& typ, int klucz, std::string& mag) {
  if (!nowa_sprzedaz(typ, klucz)) return "";
  const std::string lista = MAGAZYNY_KOMISU();
  if (lista.empty()) return "";
  const std::string stary = mag.empty() ? std::string(" ") : mag.substr(0, 1);
  std::string nowy = stary;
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
  if (!jm_szt || typ.korekta() || ALLTRIM(jm) != "SZT" || q == ROUND(q, 0)) return w;
  const std::string j = ALLTRIM(jm);
  if (typ.przychod()) {
    w.komunikat = "No jak? Jednostką miary jest "_cp + j;
  } else {
    w.ilosc = ROUND(q, 0);
    w.komunikat = "Zmieniam ilosc, bo JM=" + j;
  }
  return w;
}

IloscWedlugJm CALE_OPAKOWANIA(const TypDowodu& typ, double op, double q, bool cale) {
  IloscWedlugJm w;
  w.ilosc = q;
  if (!cale || !typ.rozchod() || typ.wewnetrzny() || op <= 0) return w;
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
  if (szukany.empty() || !plik) return std::optional<KodZbiorczy>{};
  // Read-only and shared: the line entry only looks; the table is small
  // enough to be read through.
  auto a = xbase::WorkArea::open(plik->string(), "as_zb", {.read_only = true});
  if (!a) return a.error();
  std::optional<KodZbiorczy> wynik;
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

}  // namespace velt::trade
