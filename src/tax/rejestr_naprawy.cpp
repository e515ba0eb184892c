// The repairs of stored line data the VAT registers rely on, run as their
// own step before a printout: each change under its record lock, counted in
// the incident log, and whatever could not be changed named to the operator.
#include <algorithm>
#include <map>
#include <vector>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "rights/kant.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "tax/rejestr_wspolne.h"
#include "tax/rejestry.h"
#include "ui/dialogs.h"

namespace velt::tax {

using namespace rejestr;

namespace {

// Passed to REC_LOCK for every change. USUN_NAGLOWKI_BEZ_LINII uses its own value of 15.
constexpr int kSekundy = 10;

// One field change of one record.
struct Zmiana {
  // slot and recno locate the record. opis prefixes every failure message of the change.
  int slot;
  std::uint32_t recno;
  std::string opis;  // "SD -      12 z 20.05.2024"
  // Text fields are written before numeric ones. Both lists are written before the one commit.
  std::vector<std::pair<std::string, std::string>> teksty;
  std::vector<std::pair<std::string, double>> liczby;
  // The value the record must still hold for the change to be made (it
  // is read again under the lock): field and value, "" when not checked.
  std::string pole_kontrolne;
  // Compared with same_amount on a numeric field, so pole_kontrolne must name a numeric field.
  double wartosc_kontrolna = 0;
};

// Makes the change under the record's lock; the reason it could not, or "".
std::string zastosuj(const Zmiana& z) {
  xbase::WorkArea* a = store::AREA(z.slot);
  if (a == nullptr) return z.opis + ": tabela nie jest otwarta";
  const int wybrany = store::SELECT();
  store::SELECT(z.slot);
  std::string blad;
  Status st = a->go_to(z.recno);
  if (!st.ok()) {
    blad = z.opis + ": " + st.error().reason;
  } else if (!store::REC_LOCK(kSekundy)) {
    blad = z.opis + ": rekord zajety";
  } else {
    if (!z.pole_kontrolne.empty() &&
        !same_amount(a->num(z.pole_kontrolne), z.wartosc_kontrolna)) {
      blad = z.opis + ": zmieniony w miedzyczasie";
    } else {
      store::Writes w;
      for (const auto& [pole, tekst] : z.teksty) w += a->put_str(pole, tekst);
      for (const auto& [pole, liczba] : z.liczby) w += a->put_num(pole, liczba);
      if (w.ok()) w += a->commit();
      if (!w.ok()) blad = z.opis + ": " + w.status().error().reason;
    }
    (void)a->unlock();  // The lock goes whatever happened; a failed write was named above.
  }
  store::SELECT(wybrany);
  return blad;
}

// Logs nothing when nothing changed and nothing failed. __LINE__ is the line here, not the
// caller's; the caller is identified only by funkcja.
void zapisz_w_dzienniku(const std::string& co, int ile, int nieudane, const char* funkcja) {
  if (ile == 0 && nieudane == 0) return;
  std::string opis = co + ": " + std::to_string(ile);
  if (nieudane > 0) opis += ", nie naprawiono " + std::to_string(nieudane);
  rights::LOG_INCYDENT(opis, funkcja, __LINE__);
}

// Example: "SD-12 z " followed by the line's date as text.
std::string opis_linii(const Linia& l) {
  return ALLTRIM(l.rd) + "-" + ALLTRIM(l.nrd) + " z " + l.dzien().to_text();
}

}  // namespace

// ---- Receipts against the fiscal printer ----

WynikNapraw SD_FISK() {
  WynikNapraw wynik;
  // While the marker file SD_FISK.--- exists, the step is skipped and the result is empty.
  if (FILE_X("SD_FISK.---")) return wynik;
  _OKNO_("Sprawdzam paragony ...", "stays");
  xbase::WorkArea* dow = store::AREA(kSlotDow);
  if (dow == nullptr) return wynik;
  // With GROSZ.FD present, codes listed in J_DF as three-character slots also count as receipts.
  // For example, J_DF "FP FK " adds FP and FK. A trailing partial slot is ignored.
  const bool grosz = FILE_X("GROSZ.FD");
  const auto paragon = [&](const std::string& rd) {
    const std::string t = ALLTRIM(rd);
    if (t == "SD") return true;
    if (!grosz || t.empty()) return false;
    for (size_t i = 0; i + 3 <= J_DF.size(); i += 3) {
      if (ALLTRIM(J_DF.substr(i, 3)) == t) return true;
    }
    return false;
  };

  std::vector<Zmiana> zmiany;
  std::vector<Linia> dzien;
  std::string biezacy;
  // Lines are collected per date. ROZNICE_PARAGONOW gives differences indexed by rate. Only rates
  // 1 to 25 are used, and each difference goes to one line. Example: a difference of 0.01 at rate
  // 23 turns the first such line's 4.60 into 4.61; zeroing it keeps later lines of that rate
  // unchanged.
  const auto koniec_dnia = [&] {
    if (dzien.empty()) return;
    std::vector<LiniaParagonu> p;
    for (const Linia& l : dzien) p.push_back({l.podatek0, l.wartosc, l.podatek});
    auto d = ROZNICE_PARAGONOW(p);
    // The differences go to the first line of each rate of the code met last.
    const std::string kod = dzien.back().rd;
    for (const Linia& l : dzien) {
      if (l.rd != kod) continue;
      const double r = VAL(l.podatek0);
      if (r < 1 || r > 25) continue;
      double& roznica = d[static_cast<int>(r)];
      if (same_amount(roznica, 0)) continue;
      // PODATEK as read is the control value, so a line changed meanwhile is not overwritten.
      Zmiana z{kSlotDow, l.recno, opis_linii(l), {}, {{"PODATEK", NEWROUND(l.podatek + roznica, 2)}},
               "PODATEK", l.podatek};
      zmiany.push_back(std::move(z));
      roznica = 0;
    }
    dzien.clear();
  };

  Status st = dow->set_order(2);
  store::RecordWalk walk(*dow);
  walk.keep(std::move(st));
  // The whole table is walked in order 2, not a date range. A change of DATA closes the previous
  // day before the new line is looked at, so a day's lines must be adjacent.
  for (walk.top(); walk.more(); walk.next()) {
    Linia l = czytaj_linie(*dow);
    if (l.data != biezacy) {
      koniec_dnia();
      biezacy = l.data;
    }
    std::string nb = l.nb;
    // An SD line with an empty NB counts as type B.
    if (ALLTRIM(nb).empty() && ALLTRIM(l.rd) == "SD") nb = "B";
    if (l.r_p + l.s_z != "RS" || nb != "B" || !paragon(l.rd)) continue;
    dzien.push_back(std::move(l));
  }
  // Closes the last day, which no date change follows.
  koniec_dnia();
  // Changes are only collected during the scan, so a read error leaves every record untouched.
  if (!walk.ok()) {
    wynik.nienaprawione.push_back("Blad odczytu: " + walk.error().message());
    return wynik;
  }
  int nieudane = 0;
  for (const Zmiana& z : zmiany) {
    const std::string blad = zastosuj(z);
    if (blad.empty()) {
      ++wynik.paragony;
    } else {
      ++nieudane;
      wynik.nienaprawione.push_back("VAT paragonu " + blad);
    }
  }
  zapisz_w_dzienniku("Uzgodniono VAT paragonow z drukarka fiskalna, linie", wynik.paragony, nieudane,
                     "SD_FISK");
  return wynik;
}

// ---- Lines read by the registers ----

WynikNapraw NAPRAWY_LINII(const Date& od, const Date& do_) {
  WynikNapraw wynik;
  xbase::WorkArea* dow = store::AREA(kSlotDow);
  if (dow == nullptr) return wynik;
  const Period okres = okres_rejestru();
  const Znaczniki zn = Znaczniki::z_plikow();
  Zrodla z;
  std::vector<Zmiana> nb, ru, ru_nagl, skladki;
  // Makes sure each header is zeroed once, however many of its lines are RU.
  std::map<std::uint32_t, bool> naglowki_ru;

  // Net of each farmers' purchase document, for its levy.
  struct Rolnik {
    Linia l;
    Koszyki k;
  };
  std::map<std::string, Rolnik> rolnicy;
  // The farmers' levy is recalculated only when the flag is set and the period is the one given
  // here or later.
  const bool levy = zn.rolnik && okres >= Period{2009, 7};

  Status st = dow->set_order(2);
  if (st.ok()) st = dow->seek(od.to_dbf(), true);
  store::RecordWalk walk(*dow);
  walk.keep(std::move(st));
  const std::string koniec = do_.to_dbf();
  for (; walk.more(); walk.next()) {
    Linia l = czytaj_linie(*dow);
    if (l.data > koniec) break;
    const Typ& t = z.typ(l.rd);
    // POPRAWKA_LINII only decides the corrections. The lists below become writes only after the
    // scan succeeds.
    const Poprawka p = POPRAWKA_LINII(l, t, okres);
    if (p.nb) {
      nb.push_back({kSlotDow, l.recno, opis_linii(l), {{"NB", p.nowe_nb}}, {}, "", 0});
    }
    if (p.ru) {
      // RU lines get rate NP and zero tax, with no control check.
      ru.push_back({kSlotDow, l.recno, opis_linii(l), {{"PODATEK0", "NP"}}, {{"PODATEK", 0}}, "", 0});
      const Naglowek& h = z.naglowek(l.rd, l.nrd);
      if (h.jest && !same_amount(h.vat, 0) && !naglowki_ru.count(h.recno)) {
        naglowki_ru[h.recno] = true;
        // The header's VAT moves into NETTO; for example 100 and 23 become 123 and 0. The change
        // is made only while VAT still holds the value read.
        ru_nagl.push_back({kSlotDowod, h.recno, opis_linii(l), {},
                           {{"NETTO", h.netto + h.vat}, {"VAT", 0}}, "VAT", h.vat});
      }
    }
    if (levy && ALLTRIM(l.rd) == "RR" && t.s_z == "Z" && t.ma("ROLNIK")) {
      // The correction is applied to the line in memory so the levy uses corrected amounts. Lines
      // are grouped by code and number, and the first line keeps the document's date and
      // description. recno 0 marks a group not yet filled.
      ZASTOSUJ(l, p);
      Rolnik& r = rolnicy[l.rd + l.nrd];
      if (r.l.recno == 0) r.l = l;
      const Naglowek& h = z.naglowek(l.rd, l.nrd);
      const WartoscFe f = WARTOSC_PODATEK_FE(l.vat(), h.dla_vat(), t.dla_vat(), zn.vat);
      r.k.dodaj(KWOTY_LINII(f.wartosc, f.podatek, l.podatek0, l.nb, false, okres));
    }
    // A Zrodla lookup error ends the scan. It is passed to the walk further down, so nothing at
    // all is written.
    if (!z.blad().ok()) break;
  }
  for (auto& [klucz, r] : rolnicy) {
    r.k.zaokraglij();
    const double s =
        SKLADKA_ROLNIKA(NEWROUND(r.k.netto_razem(), 2), r.l.dzien(), zn.rolnik_od, zn.rolnik_zl);
    const Naglowek& h = z.naglowek(r.l.rd, r.l.nrd);
    if (h.jest && h.ma_skladka && !same_amount(h.skladka, s)) {
      skladki.push_back({kSlotDowod, h.recno, opis_linii(r.l), {}, {{"SKLADKA", s}}, "", 0});
    }
  }
  walk.keep(z.blad());
  if (!walk.ok()) {
    wynik.nienaprawione.push_back("Blad odczytu: " + walk.error().message());
    return wynik;
  }

  // Successes add to the result counter given. Each list is logged separately, in the order nb, RU
  // lines, RU headers, levies.
  const auto wykonaj = [&](const std::vector<Zmiana>& lista, int& licznik, const std::string& co,
                           const char* funkcja) {
    int nieudane = 0;
    for (const Zmiana& zm : lista) {
      const std::string blad = zastosuj(zm);
      if (blad.empty()) {
        ++licznik;
      } else {
        ++nieudane;
        wynik.nienaprawione.push_back(co + " " + blad);
      }
    }
    zapisz_w_dzienniku(co, licznik, nieudane, funkcja);
  };
  wykonaj(nb, wynik.podstawy, "Uzupelniono NB linii sprzedazy", "NAPRAWY_LINII");
  wykonaj(ru, wynik.linie_ru, "Linie RU zmienione na NP", "NAPRAWY_LINII");
  wykonaj(ru_nagl, wynik.naglowki_ru, "Naglowki RU bez VAT", "NAPRAWY_LINII");
  wykonaj(skladki, wynik.skladki, "Zapisano skladke 0.1% w dowodach RR", "NAPRAWY_LINII");
  return wynik;
}

// Shows the count, then at most the first five messages, each cut to the window width. Returns
// false when anything failed; the register dialogs ignore that result.
bool POKAZ_NIENAPRAWIONE(const WynikNapraw& w) {
  if (w.nienaprawione.empty()) return true;
  _OKNO_("Nie naprawiono " + std::to_string(w.nienaprawione.size()) + " zapisow", 0);
  for (size_t i = 0; i < w.nienaprawione.size() && i < 5; ++i) {
    const std::string& s = w.nienaprawione[i];
    _OKNO_(s.substr(0, std::min(s.size(), store::kOknoSzerokosc)), 0);
  }
  return false;
}

// Receipts first, then the lines of the range. Their failures are shown together, and the total is
// announced only when above zero.
bool NAPRAWY_REJESTRU(const Date& od, const Date& do_) {
  WynikNapraw w = SD_FISK();
  WynikNapraw l = NAPRAWY_LINII(od, do_);
  for (std::string& s : l.nienaprawione) w.nienaprawione.push_back(std::move(s));
  const int razem = w.paragony + l.podstawy + l.linie_ru + l.naglowki_ru + l.skladki;
  if (razem > 0) _OKNO_("Poprawiono " + std::to_string(razem) + " zapisow przed wydrukiem", 2);
  return POKAZ_NIENAPRAWIONE(w);
}

// ---- Headers without lines ----

std::vector<NaglowekBezLinii> NAGLOWKI_BEZ_LINII(const Date& dzien) {
  std::vector<NaglowekBezLinii> out;
  xbase::WorkArea* dow = store::AREA(kSlotDow);
  xbase::WorkArea* dowod = store::AREA(kSlotDowod);
  if (dow == nullptr || dowod == nullptr) return out;
  // The numbers of each sale code that day, from the lines.
  std::map<std::string, std::vector<long>> numery;
  Status st = dow->set_order(2);
  // A direct seek on the day. The walk stops at the first line of another date, and any read error
  // returns an empty list.
  if (st.ok()) st = dow->seek(dzien.to_dbf());
  store::RecordWalk walk(*dow);
  walk.keep(std::move(st));
  for (; walk.more(); walk.next()) {
    const Linia l = czytaj_linie(*dow);
    if (l.data != dzien.to_dbf()) break;
    if (l.s_z != "S") continue;
    auto& v = numery[PADR(l.rd, 3)];
    const long n = static_cast<long>(VAL(l.nrd));
    // Only consecutive repeats are dropped. Repeats left after the sort sit side by side and give
    // an empty gap loop.
    if (v.empty() || v.back() != n) v.push_back(n);
  }
  if (!walk.ok()) return out;
  for (auto& [rd, v] : numery) {
    std::sort(v.begin(), v.end());
    for (size_t i = 1; i < v.size(); ++i) {
      for (long n = v[i - 1] + 1; n < v[i]; ++n) {
        // Numbers are padded on the left to eight characters to form the order-1 key with the
        // padded code.
        const std::string nrd = PADL(std::to_string(n), 8);
        if (!dowod->set_order(1).ok() || !dowod->seek(rd + nrd).ok() || !dowod->found()) continue;
        if (!dow->set_order(1).ok() || !dow->seek(rd + nrd).ok()) continue;
        if (dow->found()) continue;
        out.push_back({rd, nrd, dowod->recno()});
      }
    }
  }
  return out;
}

int USUN_NAGLOWKI_BEZ_LINII(const std::vector<NaglowekBezLinii>& lista) {
  if (lista.empty()) return 0;
  // Nothing is deleted unless the operator confirms; the default answer is N.
  if (!OKNO("Usunac " + std::to_string(lista.size()) + " naglowkow bez pozycji ?", "N")) return 0;
  xbase::WorkArea* dow = store::AREA(kSlotDow);
  xbase::WorkArea* dowod = store::AREA(kSlotDowod);
  if (dow == nullptr || dowod == nullptr) return 0;
  const int wybrany = store::SELECT();
  int usuniete = 0;
  for (const NaglowekBezLinii& n : lista) {
    store::SELECT(kSlotDowod);
    if (!dowod->go_to(n.recno).ok() || !store::REC_LOCK(15)) {
      _OKNO_("Naglowek " + ALLTRIM(n.rd) + "-" + ALLTRIM(n.nrd) + " zajety", 2);
      continue;
    }
    // Under the lock: still that document, and still without lines (another
    // workstation may be posting them right now).
    bool usun = dowod->str("RD") == n.rd && dowod->str("NRD") == n.nrd;
    if (usun) {
      const Status s = dow->set_order(1);
      usun = s.ok() && dow->seek(n.rd + n.nrd).ok() && !dow->found();
    }
    if (usun) {
      Status s = dowod->delete_record();
      if (s.ok()) s = dowod->commit();
      if (s.ok()) {
        ++usuniete;
        rights::LOG_INCYDENT("Usunieto naglowek bez pozycji " + ALLTRIM(n.rd) + "-" + ALLTRIM(n.nrd),
                             "USUN_NAGLOWKI_BEZ_LINII", __LINE__);
      } else {
        store::shown_if_failed("Nie usunieto naglowka " + ALLTRIM(n.rd) + "-" + ALLTRIM(n.nrd), s);
      }
    }
    (void)dowod->unlock();  // The lock goes whatever happened; a failed deletion was shown above.
  }
  store::SELECT(wybrany);
  return usuniete;
}

}  // namespace velt::tax
