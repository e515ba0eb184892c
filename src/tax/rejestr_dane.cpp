/*
 * Supplies the registers with their data, read from the open work areas. LINIE_REJESTRU scans the
 * line table once, sorts the record numbers of the wanted lines by a date-order key and then reads
 * them in that order. Zrodla looks up headers, types, cards and contractors, keeping each result
 * in a map and remembering the last hit. A failed read is kept in blad_; from then on each lookup
 * returns the entry it has, empty when new. Calling wczytaj_naglowki first lets naglowek skip the
 * seek for every code it has read ahead.
 */
#include "tax/rejestr_dane.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text.h"
#include "store/skan.h"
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
  return czytaj_linie(a.record(), PolaDow(a));
}

PolaDow::PolaDow(const xbase::WorkArea& dow) {
  const auto i = [&dow](const char* n) { return dow.structure().index_of(n); };
  data = i("DATA");
  r_p = i("R_P");
  s_z = i("S_Z");
  rd = i("RD");
  nrd = i("NRD");
  lp = i("LP");
  nb = i("NB");
  odb = i("ODB");
  kto = i("KTO");
  mag = i("MAG");
  indeks = i("INDEKS");
  nazwa = i("NAZWA");
  podatek0 = i("PODATEK0");
  ilosc = i("ILOSC");
  cena = i("CENA");
  cena0 = i("CENA0");
  wartosc = i("WARTOSC");
  podatek = i("PODATEK");
  dolar_i = i("DOLAR_I");
}

Linia czytaj_linie(const xbase::Record& r, const PolaDow& p) {
  using store::number_of;
  using store::text_of;
  Linia l;
  l.recno = r.recno();
  // A table without DATA gives an empty date, because index_of gives a negative index for an
  // absent field.
  l.data = p.data < 0 ? std::string() : r.date_at(p.data);
  l.r_p = text_of(r, p.r_p);
  l.s_z = text_of(r, p.s_z);
  l.rd = text_of(r, p.rd);
  l.nrd = text_of(r, p.nrd);
  l.lp = text_of(r, p.lp);
  l.nb = text_of(r, p.nb);
  l.odb = text_of(r, p.odb);
  l.kto = text_of(r, p.kto);
  l.mag = text_of(r, p.mag);
  l.indeks = text_of(r, p.indeks);
  l.nazwa = text_of(r, p.nazwa);
  l.podatek0 = text_of(r, p.podatek0);
  l.ilosc = number_of(r, p.ilosc);
  l.cena = number_of(r, p.cena);
  l.cena0 = number_of(r, p.cena0);
  l.wartosc = number_of(r, p.wartosc);
  l.podatek = number_of(r, p.podatek);
  l.dolar_i = number_of(r, p.dolar_i);
  return l;
}

Status LINIE_REJESTRU(const Date& od, const Date& do_,
                      const std::function<bool(std::string_view rd, std::string_view s_z)>& wybierz,
                      const std::function<bool(Linia&&)>& fn) {
  xbase::WorkArea* dow = store::AREA(kSlotDow);
  if (dow == nullptr) return make_error("dow", "the line table is not open");
  const PolaDow p(*dow);
  // DBF date text is YYYYMMDD, so comparing it as a string keeps date order, and both bounds are
  // inclusive.
  const std::string pierwszy = od.to_dbf(), ostatni = do_.to_dbf();
  // The sort key of the date order (DTOS(DATA) + R_P as "A" for "P" + S_Z +
  // RD + NRD + LP), then the record number as the index keeps equal keys.
  struct Klucz {
    std::array<char, 24> k;
    std::uint32_t recno;
  };
  std::vector<Klucz> klucze;
  Status st = store::SKANUJ(*dow, [&](const xbase::Record& r) {
    const std::string_view data = r.raw_at(p.data);
    if (data < pierwszy || data > ostatni) return true;
    // Without a selector every line in the date range is taken.
    if (wybierz && !wybierz(r.raw_at(p.rd), r.raw_at(p.s_z))) return true;
    Klucz k;
    k.k.fill(' ');
    auto kopiuj = [&k](size_t at, std::string_view v, size_t len) {
      std::memcpy(k.k.data() + at, v.data(), std::min(v.size(), len));
    };
    // The key is 24 bytes: date 8, R_P 1, S_Z 1, RD 3, NRD 8, LP 3. Shorter values are padded with
    // blanks and longer ones are cut. An R_P of "P" is keyed as "A", so on one date it sorts ahead
    // of the other letters from "B" on.
    kopiuj(0, data, 8);
    const std::string_view rp = r.raw_at(p.r_p);
    kopiuj(8, rp == "P" ? std::string_view("A") : rp, 1);
    kopiuj(9, r.raw_at(p.s_z), 1);
    kopiuj(10, r.raw_at(p.rd), 3);
    kopiuj(13, r.raw_at(p.nrd), 8);
    kopiuj(21, r.raw_at(p.lp), 3);
    k.recno = r.recno();
    klucze.push_back(k);
    return true;
  });
  if (!st.ok()) return st;
  // Equal keys fall back to the record number, so duplicate lines keep the order of the table.
  std::sort(klucze.begin(), klucze.end(), [](const Klucz& a, const Klucz& b) {
    const int c = std::memcmp(a.k.data(), b.k.data(), a.k.size());
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  std::vector<std::uint32_t> recnos;
  recnos.reserve(klucze.size());
  for (const Klucz& k : klucze) recnos.push_back(k.recno);
  // The key buffer is freed before the records are read, so it is not held alongside them.
  klucze = {};
  return store::CZYTAJ_REKORDY(*dow, recnos,
                               [&](const xbase::Record& r) { return fn(czytaj_linie(r, p)); });
}

namespace {

std::string pole(const xbase::WorkArea& a, const char* name) {
  return a.has(name) ? a.str(name) : std::string();
}
std::string pole(const xbase::Record& a, const char* name) {
  return a.has(name) ? a.str(name) : std::string();
}
double liczba(const xbase::Record& a, const char* name) {
  return a.has(name) ? a.num(name) : 0;
}

// A header as the registers read it, from its record.
void wypelnij(Naglowek& h, const xbase::Record& r) {
  h.jest = true;
  h.recno = r.recno();
  h.odbiorca = pole(r, "ODBIORCA");
  h.nodb = pole(r, "NODB");
  h.nodb1 = pole(r, "NODB1");
  h.regon = pole(r, "REGON");
  h.nip_kraj = pole(r, "NIP_KRAJ");
  h.modb = pole(r, "MODB");
  h.uodb = pole(r, "UODB");
  h.spz = pole(r, "SPZ");
  h.tez = liczba(r, "TEZ");
  h.reszta = liczba(r, "RESZTA");
  h.reszta_p = liczba(r, "RESZTA_P");
  // The header counts as carrying a currency only when it has both WALUTA and KURS.
  h.ma_waluta = r.has("WALUTA") && r.has("KURS");
  h.waluta = pole(r, "WALUTA");
  h.waluta_x = pole(r, "WALUTA_X");
  h.kurs = liczba(r, "KURS");
  h.ma_kurs_1 = r.has("KURS_1");
  h.kurs_1 = liczba(r, "KURS_1");
  h.dolar = liczba(r, "DOLAR");
  h.netto = liczba(r, "NETTO");
  h.vat = liczba(r, "VAT");
  h.wartosc0 = liczba(r, "WARTOSC0");
  h.ma_skladka = r.has("SKLADKA");
  h.skladka = liczba(r, "SKLADKA");
  h.jpk_xx = pole(r, "JPK_XX");
  h.typ_dok = pole(r, "TYP_DOK");
  h.operator_ = pole(r, "OPERATOR");
  h.ma_data_wyd = r.has("DATA_WYD");
  if (h.ma_data_wyd) h.data_wyd = Date::from_dbf(r.date("DATA_WYD"));
  if (r.has("DATA_FA")) h.data_fa = Date::from_dbf(r.date("DATA_FA"));
  h.vat_ = {h.odbiorca, h.waluta, h.kurs, h.kurs_1};
}

}  // namespace

void Zrodla::wczytaj_naglowki(const std::function<bool(std::string_view rd)>& wybierz) {
  xbase::WorkArea* a = store::AREA(kSlotDowod);
  // After an earlier error nothing is read, and wybrane_ keeps its previous selector.
  if (a == nullptr || !blad_.ok()) return;
  const int p_rd = a->structure().index_of("RD"), p_nrd = a->structure().index_of("NRD");
  blad_ = store::SKANUJ(*a, [&](const xbase::Record& r) {
    const std::string_view rd = r.raw_at(p_rd);
    if (!wybierz(rd)) return true;
    std::string klucz(rd);
    klucz += r.raw_at(p_nrd);
    // The first header of a number, as the index finds it.
    auto [it, nowy] = naglowki_.try_emplace(std::move(klucz));
    if (nowy) wypelnij(it->second, r);
    return true;
  });
  // The selector is kept so that naglowek can treat a code read ahead as complete.
  wybrane_ = wybierz;
}

const Naglowek& Zrodla::naglowek(const std::string& rd, const std::string& nrd) {
  // Repeated calls for the last document are answered by comparing in place, without building the
  // key string.
  if (ostatni_naglowek_ != nullptr && ostatni_dok_.size() == rd.size() + nrd.size() &&
      ostatni_dok_.compare(0, rd.size(), rd) == 0 &&
      ostatni_dok_.compare(rd.size(), nrd.size(), nrd) == 0) {
    return *ostatni_naglowek_;
  }
  ostatni_dok_ = rd + nrd;
  // The entry is made even when no record turns up, so an absent header is sought once and then
  // answered with an empty one whose jest stays false.
  auto [it, nowy] = naglowki_.try_emplace(ostatni_dok_);
  ostatni_naglowek_ = &it->second;
  if (!nowy || !blad_.ok()) return it->second;
  // Headers of the codes read ahead are all here: one missing has none.
  if (wybrane_ && wybrane_(rd)) return it->second;
  xbase::WorkArea* a = store::AREA(kSlotDowod);
  if (a == nullptr) return it->second;
  // The table is switched to order 1 and left there for the following seeks.
  if (a->order() != 1) blad_ = a->set_order(1);
  if (blad_.ok()) blad_ = a->seek(PADR(rd, 3) + PADR(nrd, 8));
  if (!blad_.ok() || !a->found()) return it->second;
  wypelnij(it->second, a->record());
  return it->second;
}

const Typ& Zrodla::typ(const std::string& rd) {
  // Types are cached the same way as headers: last hit first, then the map. A type not found stays
  // an empty entry.
  if (ostatni_typ_wynik_ != nullptr && ostatni_typ_ == rd) return *ostatni_typ_wynik_;
  auto [it, nowy] = typy_.try_emplace(rd);
  ostatni_typ_ = rd;
  ostatni_typ_wynik_ = &it->second;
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
  t.vat_ = {t.r_p, t.s_z, t.opis};
  return t;
}

const Karta& Zrodla::karta(const std::string& mag, const std::string& indeks) {
  // The key pads the code to one character and the index to eight, the layout the seek on order 1
  // expects.
  std::string klucz = mag.size() == 1 ? mag : PADR(mag, 1);
  klucz += indeks.size() == 8 ? indeks : PADR(indeks, 8);
  if (ostatnia_karta_wynik_ != nullptr && klucz == ostatnia_karta_) return *ostatnia_karta_wynik_;
  auto [it, nowa] = karty_.try_emplace(klucz);
  ostatnia_karta_ = std::move(klucz);
  ostatnia_karta_wynik_ = &it->second;
  if (!nowa || !blad_.ok()) return it->second;
  xbase::WorkArea* a = store::AREA(kSlotAs);
  if (a == nullptr) return it->second;
  if (a->order() != 1) blad_ = a->set_order(1);
  if (blad_.ok()) blad_ = a->seek(ostatnia_karta_);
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
  // A blank odb is cached as an empty contractor without any seek.
  if (!nowy || !blad_.ok() || ALLTRIM(odb).empty()) return it->second;
  // The table is picked by the kto letter: D, P and F each have their own slot, and any other
  // letter uses slot 3.
  const int slot = kto == "D" ? 103 : kto == "P" ? 104 : kto == "F" ? 203 : 3;
  xbase::WorkArea* a = store::AREA(slot);
  if (a == nullptr) return it->second;
  // The order is set only when the table has an index to switch to.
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
  // The period comes from store::HH when that parses, otherwise from today's date.
  if (auto p = Period::parse(store::HH)) return *p;
  return Period::of(Date::today());
}

Poprawka POPRAWKA_LINII(const Linia& l, const Typ& t, const Period& okres) {
  Poprawka p;
  // A sales line with a blank nb gets "B" under code SD and "N" under any other code.
  if (l.s_z == "S" && ALLTRIM(l.nb).empty()) {
    p.nb = true;
    p.nowe_nb = ALLTRIM(l.rd) == "SD" ? "B" : "N";
  }
  const std::string nb = p.nb ? p.nowe_nb : l.nb;
  // This test uses the corrected nb. From 2011, an RU line with "B" gets the change when its
  // podatek0 is not "NP" and the type has "%RACHUNEK%" but not "KOMIS".
  if (okres.year >= 2011 && l.rd == "RU " && nb == "B" && PADR(l.podatek0, 2) != "NP" &&
      t.ma("%RACHUNEK%") && !t.ma("KOMIS")) {
    p.ru = true;
  }
  return p;
}

void ZASTOSUJ(Linia& l, const Poprawka& p) {
  if (p.nb) l.nb = p.nowe_nb;
  // The line then counts as not taxed: podatek0 becomes "NP" and its tax becomes zero.
  if (p.ru) {
    l.podatek0 = "NP";
    l.podatek = 0;
  }
}

}  // namespace velt::tax::rejestr
