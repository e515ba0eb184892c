// The month's document list: its per-workstation work table "rob\dowod" +
// workstation (alias dowod1), built afresh for every listing from the
// month's headers, and the rows and marks read and written there.
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/text.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "registers/contractors.h"
#include "registers/doc_types.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::documents {

using rights::PRAWA;

namespace {

constexpr const char* kZnak = "\xFB";  // the list mark in ZAP

// The fields the list adds to those of the month's headers: the header's
// record, its own ZAP, the card's values it shows and the row's warning.
// A field the headers already have keeps the headers' width.
const std::vector<store::FieldSpec>& pola_listy() {
  static const std::vector<store::FieldSpec> pola = {
      {"ZAP", 'C', 1, 0},   {"ZAP2", 'C', 1, 0},    {"DOWOD_REK6", 'N', 10, 0},
      {"KOMU", 'C', 8, 0},  {"KIER", 'C', 3, 0},    {"AUTO", 'C', 8, 0},
      {"TRASA", 'C', 8, 0}, {"E_MAIL", 'C', 40, 0}, {"UWAGA_LIST", 'C', 12, 0}};
  return pola;
}

std::string pole(const xbase::WorkArea& a, const char* nazwa) {
  return a.has(nazwa) ? a.str(nazwa) : std::string();
}
double liczba(const xbase::WorkArea& a, const char* nazwa) {
  return a.has(nazwa) ? a.num(nazwa) : 0;
}

// The sum of WARTOSC of a document's lines; the error of a failed read.
Result<double> suma_linii(const std::string& rd, const std::string& nrd) {
  xbase::WorkArea* dow = store::AREA(5);
  if (dow == nullptr) return make_error("dow", "tabela nie jest otwarta");
  const Result<bool> jest = SZUKAJ_W(*dow, 1, rd + nrd);
  if (!jest.ok()) return jest.error();
  double s = 0;
  store::RecordWalk walk(*dow);
  for (; *jest && walk.more() && dow->str("RD") == rd && dow->str("NRD") == nrd; walk.next())
    s += dow->num("WARTOSC");
  if (!walk.ok()) return walk.error();
  return s;
}

// What the list takes from a partner's card, looked up once per listing.
struct Karta {
  bool jest = false;
  std::string miejsce, komu, auto_, kier, trasa, e_mail, nrbo;
};

class Karty {
 public:
  // The card of a partner code in the register of `kto`; the error of a
  // failed read.
  Result<const Karta*> znajdz(const std::string& kto, const std::string& odb) {
    const std::string klucz = PADR(kto, 1) + odb;
    if (auto it = karty_.find(klucz); it != karty_.end()) return &it->second;
    Karta k;
    xbase::WorkArea* a = store::AREA(registers::REJESTR_KTO(PADR(kto, 1)[0]).slot);
    if (a != nullptr && !ALLTRIM(odb).empty()) {
      const Result<bool> jest = SZUKAJ_W(*a, 1, PADR(odb, 8));
      if (!jest.ok()) return jest.error();
      if (*jest) {
        k.jest = true;
        if (!ALLTRIM(pole(*a, "MIEJSCE")).empty())
          k.miejsce = TRIM(pole(*a, "MIEJSCE")) + " " + TRIM(pole(*a, "MIEJSCE2"));
        k.komu = pole(*a, "KOMU");
        k.auto_ = pole(*a, "AUTO");
        k.kier = pole(*a, "KIER");
        k.trasa = pole(*a, "TRASA");
        k.e_mail = pole(*a, "E_MAIL");
        k.nrbo = pole(*a, "NRBO");
      }
    }
    return &karty_.emplace(klucz, std::move(k)).first->second;
  }

 private:
  std::unordered_map<std::string, Karta> karty_;
};

// The list's row of the current header of "dowod": its values as the list
// shows them. A failed read of the lines or of the card marks the row and
// keeps the first failure in `blad` (shown once, after the list is built).
WierszListy wiersz_naglowka(xbase::WorkArea& h, Karty& karty, Status& blad) {
  WierszListy w;
  w.rekord = h.recno();
  w.rd = h.str("RD");
  w.nrd = h.str("NRD");
  w.odb = h.str("ODB");
  w.nodb = h.str("NODB");
  w.spz = h.str("SPZ");
  w.mag = h.str("MAG");
  w.oper = pole(h, "OPERATOR");
  w.r_p = h.str("R_P");
  w.s_z = h.str("S_Z");
  w.kto = pole(h, "KTO");
  w.zap2 = pole(h, "ZAP");
  const std::string d = h.date("DATA");
  w.data = Date::from_dbf(d);
  w.komu = pole(h, "KOMU");
  w.auto_ = pole(h, "AUTO");
  w.kier = pole(h, "KIER");
  w.regon = pole(h, "REGON");
  w.ksef_tn = pole(h, "KSEF_TN");
  w.waluta = pole(h, "WALUTA");
  w.adres = pole(h, "ADRES");
  auto zapamietaj = [&](const Error& e) {
    if (blad.ok()) blad = Status(e);
    w.uwaga = "blad odczytu";
  };
  // The partner's card: the delivery place of a sale to a customer instead
  // of the name; keeper, car and direction where the header has none (shown
  // only: the list writes nothing into the headers); route and e-mail; the
  // bank part of the account on a transfer order.
  const bool klient = w.kto == "O" || ALLTRIM(w.kto).empty();
  const bool przelew = w.rd == "PP ";
  if (klient || przelew) {
    const Result<const Karta*> k = karty.znajdz(w.kto, w.odb);
    if (!k.ok()) {
      zapamietaj(k.error());
    } else if ((*k)->jest) {
      const Karta& karta = **k;
      if (klient) {
        if (w.s_z == "S" && !karta.miejsce.empty()) w.nodb = karta.miejsce;
        if (ALLTRIM(w.komu).empty()) w.komu = karta.komu;
        if (ALLTRIM(w.auto_).empty()) w.auto_ = karta.auto_;
        if (ALLTRIM(w.kier).empty()) w.kier = karta.kier;
        w.trasa = karta.trasa;
        w.e_mail = karta.e_mail;
      }
      if (przelew) {
        const size_t kreska = karta.nrbo.find('-');
        w.komu = kreska == std::string::npos ? std::string() : karta.nrbo.substr(0, kreska);
      }
    }
  }
  if (w.data.empty() && !ALLTRIM(d).empty()) w.uwaga = "zla data";
  WartosciNaglowka n;
  n.rd = w.rd, n.s_z = w.s_z, n.mag = w.mag;
  n.netto = liczba(h, "NETTO"), n.vat = liczba(h, "VAT"), n.reszta = liczba(h, "RESZTA");
  n.reszta_p = liczba(h, "RESZTA_P"), n.kwota = liczba(h, "KWOTA");
  n.wartosc0 = liczba(h, "WARTOSC0");
  if (n.s_z == "X" || n.s_z == "Y") {
    const Result<double> suma = suma_linii(w.rd, w.nrd);
    if (suma.ok()) {
      n.suma_linii = *suma;
    } else {
      zapamietaj(suma.error());
    }
  }
  w.netto = NETTO_LISTY(n);
  if (!SZUKAJ_RD(w.rd)) w.uwaga = "nieznany typ";
  return w;
}

// The work table's record of a row: the header's fields as they stand, then
// the list's own values. The header's bytes are taken whole, since the
// work table begins with exactly the header's fields.
Status rekord_listy(const xbase::Record& naglowek, const WierszListy& w, xbase::Record& r) {
  const xbase::Structure& s = naglowek.structure();
  if (s.count() > 0) {
    const xbase::Field& ostatnie = s.field(s.count() - 1);
    const size_t dlugosc = static_cast<size_t>(ostatnie.offset + ostatnie.len);
    std::memcpy(r.bytes().data(), naglowek.bytes().data(), dlugosc);
  }
  r.set_deleted(false);
  store::Writes z;
  // A date the header cannot hold as a date is left empty here; the row
  // carries the warning instead.
  if (w.data.empty()) z += r.put_date("DATA", "");
  z += r.put_num("NETTO", w.netto);
  z += r.put_str("NODB", w.nodb);
  z += r.put_str("ZAP", " ");
  z += r.put_str("ZAP2", w.zap2);
  z += r.put_num("DOWOD_REK6", w.rekord);
  z += r.put_str("KOMU", w.komu);
  z += r.put_str("KIER", w.kier);
  z += r.put_str("AUTO", w.auto_);
  z += r.put_str("TRASA", w.trasa);
  z += r.put_str("E_MAIL", w.e_mail);
  z += r.put_str("UWAGA_LIST", w.uwaga);
  return z.status();
}

}  // namespace

std::string PLIK_LISTY() {
  return "rob\\dowod" + STR2(store::STACJA);
}

xbase::WorkArea* TABELA_LISTY() {
  return store::AREA(kSlotListy);
}

bool ZALOZ_TABELE_LISTY() {
  const std::string plik = PLIK_LISTY();
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr) {
    _OKNO_("Plik dowod niedostepny", 3);
    return false;
  }
  std::vector<store::FieldSpec> pola;
  for (const xbase::Field& f : h->structure().fields())
    pola.push_back({f.name, f.type, f.len, f.dec});
  for (const store::FieldSpec& f : pola_listy())
    if (store::find_field(pola, f.name) == nullptr) pola.push_back(f);
  const int wybrany = store::SELECT();
  store::SELECT(kSlotListy);
  store::USE_CLOSE();
  const bool ok = store::TWORZ(store::spec_string({"dowod1", pola}, plik), true, store::STACJA) &&
                  store::NET_USE(plik, "dowod1", true, 5);
  store::SELECT(wybrany);
  if (!ok) {
    const std::string powod = store::NET_USE_BLAD();
    _OKNO_("Nie moge zalozyc " + plik + (powod.empty() ? "" : ": " + powod), 3);
  }
  return ok;
}

void ZAMKNIJ_TABELE_LISTY() {
  const int wybrany = store::SELECT();
  store::SELECT(kSlotListy);
  store::USE_CLOSE();
  store::SELECT(wybrany);
}

long BUDUJ_LISTE(const Date& dzien, std::string_view rd, const FiltrListy& filtr) {
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr || !ZALOZ_TABELE_LISTY()) return -1;
  xbase::WorkArea* t = TABELA_LISTY();
  const bool wg_rd = !rd.empty();
  const std::string kod = PADR(rd, 3);
  const std::string dzien_dbf = dzien.to_dbf();
  const Result<bool> start = SZUKAJ_W(*h, wg_rd ? 1 : 2, wg_rd ? kod : dzien_dbf);
  if (!start.ok()) {
    store::show_failure("Nie moge czytac naglowkow dowodow", start.error());
    return -1;
  }
  if (!*start) return 0;
  // With KOMU_WYK in the headers the keeper field of the form asks whom a
  // document was assigned to ("Komu przypisano:") and filters on that.
  const bool komu_wyk = h->has("KOMU_WYK");
  FiltrListy f = filtr;
  if (komu_wyk) f.komu = std::string(8, ' ');
  std::unordered_set<std::string> widziane;
  int duplikaty = 0;
  long n = 0;
  Status blad_wiersza, zapis;
  Karty karty;
  std::vector<xbase::Record> paczka;
  auto dopisz = [&] {
    if (paczka.empty() || !zapis.ok()) return;
    const Result<bool> r = t->try_append_all(paczka);
    if (!r.ok()) {
      zapis = Status(r.error());
    } else if (!*r) {
      zapis = Status(make_error(PLIK_LISTY(), "tabela zajeta"));
    }
    paczka.clear();
  };
  store::RecordWalk walk(*h);
  for (; walk.more() && zapis.ok(); walk.next()) {
    if (wg_rd ? h->str("RD") != kod : h->date("DATA") != dzien_dbf) break;
    if (!PRAWA(7) && RD_UKRYTY(h->str("RD"))) continue;
    if (komu_wyk && !ALLTRIM(filtr.komu).empty() &&
        ALLTRIM(h->str("KOMU_WYK")) != ALLTRIM(filtr.komu))
      continue;
    WierszListy w = wiersz_naglowka(*h, karty, blad_wiersza);
    if (!W_FILTRZE(w, f)) continue;
    if (!widziane.insert(w.rd + w.nrd).second && ALLTRIM(w.mag) != "" && w.mag != "0") {
      // Duplicates are shown and logged; only an explicit repair removes them.
      w.uwaga = "duplikat";
      ++duplikaty;
      // An archived month is only read: nothing is written, not even the log.
      if (store::HH_ARC.empty())
        rights::LOG_INCYDENT(
            w.rd + w.nrd + ": podwojny naglowek w dowod (rekord " + std::to_string(w.rekord) + ")",
            "KOP_DDMMRR", __LINE__);
    }
    xbase::Record r = t->blank_record();
    if (Status st = rekord_listy(h->record(), w, r); !st.ok()) {
      // A value the work table cannot hold (an amount too wide) is shown
      // as a marked row with what could be written.
      if (blad_wiersza.ok()) blad_wiersza = st;
      (void)r.put_str("UWAGA_LIST", "blad wiersza");  // a character field of the list's own
    }
    paczka.push_back(std::move(r));
    ++n;
    if (paczka.size() >= 512) dopisz();
  }
  dopisz();
  // A failed read ends the list where it happened, and the operator is told.
  if (!walk.ok()) store::show_failure("Zestawienie niepelne", walk.error());
  if (!zapis.ok()) store::show_failure("Zestawienie niepelne", zapis.error());
  if (!blad_wiersza.ok()) store::show_failure("Wiersze oznaczone !", blad_wiersza.error());
  if (duplikaty > 0)
    _OKNO_("Podwojne naglowki: " + std::to_string(duplikaty) + " (zapisane w logu)", 2);
  if (Status st = t->flush(); !st.ok()) store::show_failure("Zestawienie niepelne", st.error());
  if (Status st = t->go_top(); !st.ok()) store::show_failure("Zestawienie niepelne", st.error());
  return zapis.ok() ? n : -1;
}

WierszListy WIERSZ_LISTY(const xbase::WorkArea& t) {
  WierszListy w;
  w.rekord = static_cast<std::uint32_t>(liczba(t, "DOWOD_REK6"));
  w.rd = t.str("RD");
  w.nrd = t.str("NRD");
  w.odb = t.str("ODB");
  w.nodb = t.str("NODB");
  w.spz = t.str("SPZ");
  w.mag = t.str("MAG");
  w.oper = pole(t, "OPERATOR");
  w.r_p = t.str("R_P");
  w.s_z = t.str("S_Z");
  w.kto = pole(t, "KTO");
  w.zap2 = t.str("ZAP2");
  w.data = Date::from_dbf(t.date("DATA"));
  w.netto = t.num("NETTO");
  w.zaznaczony = t.str("ZAP") == kZnak;
  w.uwaga = ALLTRIM(t.str("UWAGA_LIST"));
  w.komu = t.str("KOMU");
  w.auto_ = t.str("AUTO");
  w.kier = t.str("KIER");
  w.trasa = t.str("TRASA");
  w.e_mail = t.str("E_MAIL");
  w.regon = pole(t, "REGON");
  w.ksef_tn = pole(t, "KSEF_TN");
  w.waluta = pole(t, "WALUTA");
  w.adres = pole(t, "ADRES");
  return w;
}

std::vector<WierszListy> WIERSZE_LISTY() {
  std::vector<WierszListy> out;
  xbase::WorkArea* t = TABELA_LISTY();
  if (t == nullptr) return out;
  store::RecordWalk walk(*t);
  for (walk.top(); walk.more(); walk.next()) out.push_back(WIERSZ_LISTY(*t));
  if (!walk.ok()) store::show_failure(PLIK_LISTY(), walk.error());
  return out;
}

std::vector<WierszListy> KOP_DDMMRR(const Date& dzien, std::string_view rd,
                                    const FiltrListy& filtr) {
  if (BUDUJ_LISTE(dzien, rd, filtr) <= 0) return {};
  return WIERSZE_LISTY();
}

bool ZAZNACZ_WIERSZ(bool znak) {
  xbase::WorkArea* t = TABELA_LISTY();
  if (t == nullptr || t->eof()) return false;
  Status st = t->put_str("ZAP", znak ? kZnak : " ");
  if (st.ok()) st = t->flush();
  if (!st.ok()) return store::show_failure(PLIK_LISTY(), st.error());
  return true;
}

int ZAZNACZ(const Date& data, std::string_view spz, std::string_view oper, std::string_view auto_,
            std::string_view komu) {
  xbase::WorkArea* t = TABELA_LISTY();
  if (t == nullptr) return 0;
  int n = 0;
  store::RecordWalk walk(*t);
  for (walk.top(); walk.more(); walk.next()) {
    const WierszListy x = WIERSZ_LISTY(*t);
    const bool tak = (data.empty() || x.data == data) &&
                     (ALLTRIM(spz).empty() || PADR(x.spz, 1) == PADR(spz, 1)) &&
                     (ALLTRIM(oper).empty() || PADR(x.oper, 1) == PADR(oper, 1)) &&
                     (ALLTRIM(auto_).empty() || ALLTRIM(x.auto_) == ALLTRIM(auto_)) &&
                     (ALLTRIM(komu).empty() || ALLTRIM(x.komu) == ALLTRIM(komu));
    if (!walk.keep(t->put_str("ZAP", tak ? kZnak : " "))) break;
    if (tak) ++n;
  }
  walk.keep(t->flush());
  if (!walk.ok()) store::show_failure(PLIK_LISTY(), walk.error());
  return n;
}

}  // namespace velt::documents
