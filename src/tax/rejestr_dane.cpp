#include "tax/rejestr_dane.h"

#include "core/text.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace velt::tax::rejestr {

LiniaVat Linia::vat() const {
  LiniaVat v;
  v.nb = nb;
  v.podatek0 = podatek0;
  v.ilosc = ilosc;
  v.cena = cena;
  v.cena0 = cena0;
  v.wartosc = wartosc;
  v.podatek = podatek;
  v.dolar_i = dolar_i;
  return v;
}

Linia czytaj_linie(const xbase::WorkArea& a) {
  const xbase::Record& r = a.record();
  Linia l;
  l.recno = r.recno();
  l.data = r.date("DATA");
  l.r_p = r.str("R_P");
  l.s_z = r.str("S_Z");
  l.rd = r.str("RD");
  l.nrd = r.str("NRD");
  l.lp = r.str("LP");
  l.nb = r.str("NB");
  l.odb = r.str("ODB");
  l.kto = r.str("KTO");
  l.mag = r.str("MAG");
  l.indeks = r.str("INDEKS");
  l.nazwa = r.str("NAZWA");
  l.podatek0 = r.str("PODATEK0");
  l.ilosc = r.num("ILOSC");
  l.cena = r.num("CENA");
  l.cena0 = r.num("CENA0");
  l.wartosc = r.num("WARTOSC");
  l.podatek = r.num("PODATEK");
  l.dolar_i = r.has("DOLAR_I") ? r.num("DOLAR_I") : 0;
  return l;
}

namespace {

std::string pole(const xbase::WorkArea& a, const char* name) {
  return a.has(name) ? a.str(name) : std::string();
}
double liczba(const xbase::WorkArea& a, const char* name) {
  return a.has(name) ? a.num(name) : 0;
}

}  // namespace

const Naglowek& Zrodla::naglowek(const std::string& rd, const std::string& nrd) {
  auto [it, nowy] = naglowki_.try_emplace(rd + nrd);
  if (!nowy || !blad_.ok()) return it->second;
  xbase::WorkArea* a = store::AREA(kSlotDowod);
  if (a == nullptr) return it->second;
  if (a->order() != 1) blad_ = a->set_order(1);
  if (blad_.ok()) blad_ = a->seek(PADR(rd, 3) + PADR(nrd, 8));
  if (!blad_.ok() || !a->found()) return it->second;
  Naglowek& h = it->second;
  h.jest = true;
  h.recno = a->recno();
  h.odbiorca = pole(*a, "ODBIORCA");
  h.nodb = pole(*a, "NODB");
  h.nodb1 = pole(*a, "NODB1");
  h.regon = pole(*a, "REGON");
  h.nip_kraj = pole(*a, "NIP_KRAJ");
  h.modb = pole(*a, "MODB");
  h.uodb = pole(*a, "UODB");
  h.spz = pole(*a, "SPZ");
  h.tez = liczba(*a, "TEZ");
  h.reszta = liczba(*a, "RESZTA");
  h.reszta_p = liczba(*a, "RESZTA_P");
  h.ma_waluta = a->has("WALUTA") && a->has("KURS");
  h.waluta = pole(*a, "WALUTA");
  h.waluta_x = pole(*a, "WALUTA_X");
  h.kurs = liczba(*a, "KURS");
  h.ma_kurs_1 = a->has("KURS_1");
  h.kurs_1 = liczba(*a, "KURS_1");
  h.dolar = liczba(*a, "DOLAR");
  h.netto = liczba(*a, "NETTO");
  h.vat = liczba(*a, "VAT");
  h.wartosc0 = liczba(*a, "WARTOSC0");
  h.ma_skladka = a->has("SKLADKA");
  h.skladka = liczba(*a, "SKLADKA");
  h.jpk_xx = pole(*a, "JPK_XX");
  h.typ_dok = pole(*a, "TYP_DOK");
  h.operator_ = pole(*a, "OPERATOR");
  h.ma_data_wyd = a->has("DATA_WYD");
  if (h.ma_data_wyd) h.data_wyd = Date::from_dbf(a->date("DATA_WYD"));
  if (a->has("DATA_FA")) h.data_fa = Date::from_dbf(a->date("DATA_FA"));
  return h;
}

const Typ& Zrodla::typ(const std::string& rd) {
  auto [it, nowy] = typy_.try_emplace(rd);
  if (!nowy || !blad_.ok()) return it->second;
  xbase::WorkArea* a = store::AREA(kSlotSlow);
  if (a == nullptr) return it->second;
  blad_ = a->seek(PADR(rd, 3));
  if (!blad_.ok() || !a->found()) return it->second;
  Typ& t = it->second;
  t.jest = true;
  t.rd = a->str("RD");
  t.r_p = a->str("R_P");
  t.s_z = a->str("S_Z");
  t.cuv = a->str("CUV");
  t.kto = a->str("KTO");
  t.nb = pole(*a, "NB");
  t.opis = a->str("OPIS");
  return t;
}

const Karta& Zrodla::karta(const std::string& mag, const std::string& indeks) {
  const std::string klucz = PADR(mag, 1) + PADR(indeks, 8);
  auto [it, nowa] = karty_.try_emplace(klucz);
  if (!nowa || !blad_.ok()) return it->second;
  xbase::WorkArea* a = store::AREA(kSlotAs);
  if (a == nullptr) return it->second;
  if (a->order() != 1) blad_ = a->set_order(1);
  if (blad_.ok()) blad_ = a->seek(klucz);
  if (!blad_.ok() || !a->found()) return it->second;
  Karta& k = it->second;
  k.jest = true;
  k.podatek0 = a->str("PODATEK0");
  k.twok = pole(*a, "T_W_O_K");
  k.gr_tow = pole(*a, "GR_TOW");
  k.pkwiu = pole(*a, "PKWIU");
  k.sww = pole(*a, "SWW");
  return k;
}

const Kontrahent& Zrodla::kontrahent(const std::string& kto, const std::string& odb) {
  auto [it, nowy] = kontrahenci_.try_emplace(kto + odb);
  if (!nowy || !blad_.ok() || ALLTRIM(odb).empty()) return it->second;
  const int slot = kto == "D" ? 103 : kto == "P" ? 104 : kto == "F" ? 203 : 3;
  xbase::WorkArea* a = store::AREA(slot);
  if (a == nullptr) return it->second;
  if (a->order() != 1 && a->index_count() > 0) blad_ = a->set_order(1);
  if (blad_.ok()) blad_ = a->seek(PADR(odb, 8));
  if (!blad_.ok() || !a->found()) return it->second;
  Kontrahent& k = it->second;
  k.jest = true;
  k.nodb = pole(*a, "NODB");
  k.nodb1 = pole(*a, "NODB1");
  k.nodb2 = pole(*a, "NODB2");
  k.modb = pole(*a, "MODB");
  k.uodb = pole(*a, "UODB");
  k.regon = pole(*a, "REGON");
  k.nip_kraj = pole(*a, "NIP_KRAJ");
  return k;
}

Period okres_rejestru() {
  if (auto p = Period::parse(store::HH)) return *p;
  return Period::of(Date::today());
}

Poprawka POPRAWKA_LINII(const Linia& l, const Typ& t, const Period& okres) {
  Poprawka p;
  if (l.s_z == "S" && ALLTRIM(l.nb).empty()) {
    p.nb = true;
    p.nowe_nb = ALLTRIM(l.rd) == "SD" ? "B" : "N";
  }
  const std::string nb = p.nb ? p.nowe_nb : l.nb;
  if (okres.year >= 2011 && l.rd == "RU " && nb == "B" && PADR(l.podatek0, 2) != "NP" &&
      t.ma("%RACHUNEK%") && !t.ma("KOMIS")) {
    p.ru = true;
  }
  return p;
}

void ZASTOSUJ(Linia& l, const Poprawka& p) {
  if (p.nb) l.nb = p.nowe_nb;
  if (p.ru) {
    l.podatek0 = "NP";
    l.podatek = 0;
  }
}

}  // namespace velt::tax::rejestr
