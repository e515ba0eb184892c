// Operations of the register screen over many cards or many months: the
// change of a partner's code, deleting idle and tax-number-less customers,
// the fill from the previous month, personal-data protection, the list.
#include <map>
#include <optional>
#include <set>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/contractors.h"
#include "registers/contractors_internal.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::registers {

using detail::pole;

namespace {

bool plik_jest(const std::string& plik) {
  return sys::file_exists(sys::resolve(plik + ".dbf"));
}

Period biezacy() {
  if (auto p = Period::parse(store::HH)) return *p;
  return Period::of(Date::today());
}

bool zerowe_salda(const xbase::WorkArea& a) {
  for (std::string_view n : {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBWN", "OBMA"})
    if (!same_amount(a.num(n), 0)) return false;
  return true;
}

// Codes of a register letter that have settlement records this month;
// nothing when the settlements could not be read whole (shown).
std::optional<std::set<std::string>> kody_rozrachunkow(char kto) {
  std::set<std::string> out;
  xbase::WorkArea* f = store::AREA(7);
  if (f == nullptr) return out;
  const std::uint32_t was = f->recno();
  store::RecordWalk walk(*f);
  for (walk.top(); walk.more(); walk.next())
    if (f->str("KTO") == std::string(1, kto)) out.insert(f->str("ODB"));
  (void)f->go_to(was);  // the caller's position back; the walk's result is what counts
  if (!walk.report("Blad odczytu " + UPPER(f->alias()))) return std::nullopt;
  return out;
}

bool skasuj(xbase::WorkArea& a, int sekundy) {
  if (!store::REC_LOCK(sekundy)) return false;
  store::Writes w;
  w += a.put_str("NR_INI", "S");
  w += a.put_date("DATA_INI", Date::today().to_dbf());
  w += a.delete_record();
  if (!store::write_or_drop(a, w)) return w.report("Nie skasowalem " + ALLTRIM(a.str("ODB")));
  // Written: counted as deleted even if the sync failed.
  (void)w.report(ALLTRIM(a.str("ODB")) + " skasowany, blad zapisu");  // shown; the deletion stands
  return true;
}

void pusta_karta(xbase::WorkArea& a) {
  if (!a.go_top().ok() || !a.eof()) return;  // a failed move adds nothing
  if (store::ADD_REC(5)) (void)store::shown_if_failed("Nie dopisalem karty", a.unlock());  // shown when it fails
}

}  // namespace

// ---- Change of a partner's code in all months ----

bool ZMIEN_KOD(int numer, std::string_view stary_kod, std::string_view nowy_kod) {
  if (numer < 1 || numer > 4) return false;
  const Rejestr& r = REJESTR(numer);
  const std::string stary = PADR(LTRIM(stary_kod), 8);
  const std::string nowy = PADR(LTRIM(nowy_kod), 8);
  if (ALLTRIM(stary).empty() || ALLTRIM(nowy).empty() || stary == nowy) return false;
  const Period cur = biezacy();
  const Date od = cur.first_day() - 360;

  struct Tabela {
    std::string plik, tabela, katalog;
    std::unique_ptr<xbase::WorkArea> a;
  };
  std::vector<Tabela> tabele;
  for (const Period& p : detail::miesiace(Period{od.year(), 1}, cur)) {
    for (std::string_view t :
         {std::string_view("dowod"), std::string_view("dow"), std::string_view("fa_n"), r.tabela}) {
      const std::string plik = p.text() + "\\" + std::string(t);
      if (plik_jest(plik)) tabele.push_back({plik, std::string(t), p.text(), nullptr});
    }
  }
  // Our own opens of the month would keep the exclusive opens out.
  const int sel = store::SELECT();
  store::ZAMKNIJ_OBSZARY();
  auto wroc = [&] {
    // Only after a refusal before any write, or after the tables were
    // closed and checked below: nothing is left to write here. INIT_DBF
    // names a table it cannot open.
    for (Tabela& t : tabele)
      if (t.a) (void)t.a->close();  // closed and checked below
    (void)store::INIT_DBF();  // names a table it cannot open
    store::SELECT(sel);
  };
  // Every table of every month first: a month that cannot be opened would
  // leave the code split between months.
  for (Tabela& t : tabele) {
    Error blad;
    t.a = detail::otworz(t.plik, true, 20, &blad);
    if (!t.a || !detail::indeksy(*t.a, t.tabela, t.katalog, &blad)) {
      wroc();
      detail::zglos_otwarcie(t.plik, blad, "Problem z " + t.plik);
      return false;
    }
  }
  bool scalono = false;
  // False once a table could not be read or written: the change stops
  // there, is shown and logged as broken off (the months before it already
  // carry the new code, so the log names both codes).
  bool calosc = true;
  for (Tabela& t : tabele) {
    xbase::WorkArea& a = *t.a;
    if (!store::shown_if_failed("Blad odczytu " + t.plik, a.set_order(0))) {
      calosc = false;
      break;
    }
    if (t.tabela != r.tabela) {
      store::RecordWalk walk2(a);
      for (walk2.top(); walk2.more(); walk2.next()) {
        if (a.str("ODB") != stary) continue;
        if (a.has("KTO") && a.str("KTO") != std::string(1, r.kto)) continue;
        if (!walk2.keep(a.put_str("ODB", nowy))) break;
      }
      if (!walk2.report("Blad zapisu " + UPPER(a.alias()))) {
        calosc = false;
        break;
      }
      continue;
    }
    std::uint32_t rec_stary = 0, rec_nowy = 0;
    store::RecordWalk walk3(a);
    for (walk3.top(); walk3.more(); walk3.next()) {
      if (rec_stary == 0 && a.str("ODB") == stary) rec_stary = a.recno();
      if (rec_nowy == 0 && a.str("ODB") == nowy) rec_nowy = a.recno();
    }
    if (!walk3.report("Blad odczytu " + UPPER(a.alias()))) {
      calosc = false;
      break;
    }
    if (rec_stary == 0) continue;
    store::Writes w;
    if (rec_nowy == 0) {
      w += a.go_to(rec_stary);
      if (w.ok()) w += a.put_str("ODB", nowy);
    } else {
      // Merge: one card remains, with both balances and the new code's data.
      w += a.go_to(rec_stary);
      const xbase::Record karta_stara = a.record();
      if (w.ok()) w += a.go_to(rec_nowy);
      xbase::Record karta = a.record();
      for (std::string_view n : {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBWN", "OBMA", "POWN", "POMA",
                                 "S_BM", "R_BO", "R_BM", "X_BM"}) {
        if (karta.has(n)) w += karta.put_num(n, karta.num(n) + karta_stara.num(n));
      }
      // The merged card is written over the old code's record before the
      // new code's record is deleted: a failure in between leaves both
      // codes' balances in place rather than none.
      if (w.ok()) w += a.go_to(rec_stary);
      if (w.ok()) w += a.put_record(karta);
      if (w.ok()) w += a.go_to(rec_nowy);
      if (w.ok()) w += a.put_str("NR_INI", "S");
      if (w.ok()) w += a.put_date("DATA_INI", Date::today().to_dbf());
      if (w.ok()) w += a.delete_record();
      if (w.ok()) scalono = true;
    }
    if (!w.report("Blad zapisu " + t.plik)) {
      calosc = false;
      break;
    }
  }
  for (Tabela& t : tabele) {
    if (t.a && !t.a->close().ok()) {
      _OKNO_("Problem z " + t.plik, 3);
      calosc = false;
    }
    t.a.reset();
  }
  wroc();
  if (calosc) M_ODB = nowy;
  detail::log_incydentu(ALLTRIM(stary),
                        "zmiana kodu " + std::string(1, r.kto) + " " + ALLTRIM(stary) + " na " +
                            ALLTRIM(nowy) + (scalono ? " ze scaleniem" : "") +
                            (calosc ? "" : " - przerwana bledem zapisu"),
                        "ZMIEN_KOD", __LINE__);
  return calosc;
}

// ---- Idle customers ----

std::vector<std::string> NIEAKTYWNI(int miesiecy) {
  std::vector<std::string> out;
  if (miesiecy <= 0) return out;
  const Date dzis = Date::today();
  const Date start = dzis - miesiecy * 30;
  const Date od = Date::from_ymd(start.year(), start.month(), 1);
  _OKNO_("Analizuje " + od.to_text() + "-" + dzis.to_text() + " ...", "stays");
  std::set<std::string> kupujacy;
  for (const Period& p : detail::miesiace(Period::of(od), Period::of(dzis))) {
    const std::string plik = p.text() + "\\dowod";
    if (!plik_jest(plik)) continue;
    _OKNO_("sprawdzam " + MIESIAC(p.month, STR2(p.year % 100)), "stays");
    Error blad;
    auto a = detail::otworz(plik, false, 5, &blad);
    if (!a) {
      // A month left out would list (and offer to delete) its buyers.
      detail::zglos_otwarcie(plik, blad, "Plik " + plik + " niedostepny");
      return {};
    }
    store::RecordWalk walk4(*a);
    for (walk4.top(); walk4.more(); walk4.next()) {
      const Date d = Date::from_dbf(a->date("DATA"));
      if (d < od || d > dzis) continue;
      const std::string rd = a->str("RD");
      if (a->str("S_Z") != "S" && rd != "WT " && rd != "WZ ") continue;
      kupujacy.insert(a->str("ODB"));
      if (a->has("ADRES")) kupujacy.insert(PADR(a->str("ADRES"), 8));
    }
    (void)a->close();  // read only
    if (!walk4.report("Blad odczytu " + plik)) return {};
  }
  xbase::WorkArea* zo = detail::rejestr_area(REJESTR(1));
  if (zo == nullptr) return out;
  store::RecordWalk walk5(*zo);
  for (walk5.top(); walk5.more(); walk5.next()) {
    const std::string kod = zo->str("ODB");
    if (!ALLTRIM(kod).empty() && !kupujacy.count(kod)) out.push_back(kod);
  }
  if (!walk5.report("Blad odczytu " + UPPER(zo->alias()))) return {};
  return out;
}

int SKASUJ_KLIENTOW(const std::vector<std::string>& kody) {
  xbase::WorkArea* zo = detail::rejestr_area(REJESTR(1));
  if (zo == nullptr) return 0;
  const auto z_rozrachunkami = kody_rozrachunkow('O');
  if (!z_rozrachunkami) return 0;  // nobody is deleted without knowing their settlements
  int n = 0;
  (void)zo->set_order(1);  // a failed flush fails the first seek, which says it
  for (const std::string& kod : kody) {
    if (!store::shown_if_failed("Blad odczytu " + UPPER(zo->alias()), zo->seek(PADR(kod, 8))))
      break;
    if (!zo->found() || z_rozrachunkami->count(PADR(kod, 8))) continue;
    if (!zerowe_salda(*zo)) continue;
    if (skasuj(*zo, 10)) ++n;
  }
  pusta_karta(*zo);
  if (n > 0)
    detail::log_incydentu("", "skasowano nieaktywnych klientow: " + std::to_string(n),
                          "SKASUJ_KLIENTOW", __LINE__);
  return n;
}

int SKASUJ_BEZ_NIP() {
  xbase::WorkArea* zo = detail::rejestr_area(REJESTR(1));
  if (zo == nullptr) return 0;
  const auto z_rozrachunkami = kody_rozrachunkow('O');
  if (!z_rozrachunkami) return 0;  // nobody is deleted without knowing their settlements
  int n = 0;
  (void)zo->set_order(0);  // a failed flush fails the walk's first move, which says it
  store::RecordWalk walk6(*zo);
  for (walk6.top(); walk6.more(); walk6.next()) {
    const std::string kod = zo->str("ODB");
    if (ALLTRIM(kod).empty() || !ALLTRIM(zo->str("REGON")).empty()) continue;
    if (!same_amount(SALDO(*zo), 0) || z_rozrachunkami->count(kod)) continue;
    if (skasuj(*zo, 10)) ++n;
  }
  (void)walk6.report("Blad odczytu " + UPPER(zo->alias()));  // shown; the count says what was done
  (void)zo->set_order(1);  // the browser's next move meets a failure again and names it
  pusta_karta(*zo);
  if (n > 0)
    detail::log_incydentu("", "skasowano klientow bez NIP: " + std::to_string(n), "SKASUJ_BEZ_NIP",
                          __LINE__);
  return n;
}

// ---- Fill from the previous month ----

bool AKTUALIZUJ_Z_POPRZEDNIEGO() {
  const Period poprzedni = biezacy().previous();
  auto& c = console::con();
  for (int n = 1; n <= 4; ++n) {
    const Rejestr& r = REJESTR(n);
    const std::string plik = poprzedni.text() + "\\" + std::string(r.tabela);
    if (!plik_jest(plik)) {
      _OKNO_("Brak pliku " + plik, 2);
      continue;
    }
    auto stary = detail::otworz(plik, false, 1);
    xbase::WorkArea* a = detail::rejestr_area(r);
    if (!stary || a == nullptr) continue;
    if (!store::shown_if_failed("Blad odczytu " + UPPER(a->alias()), a->set_order(1))) {
      (void)stary->close();  // opened for reading only
      return false;
    }
    const auto pod = c.save(10, 20, 14, 60);
    c.clear(10, 20, 14, 60);
    c.box(10, 20, 14, 60, console::kFrameSingle);
    c.say(11, 22, "Aktualizacja zbioru " + std::string(r.tabela));
    const double ile = std::max<double>(1, stary->reccount() ? *stary->reccount() : 1);
    double i = 0;
    // A failed read of this month's register or a failed write stops the
    // fill: the cards done so far stay filled, the rest is left as it was.
    store::Writes zapis;
    store::RecordWalk walk7(*stary);
    for (walk7.top(); walk7.more(); walk7.next()) {
      ++i;
      const int proc = static_cast<int>(i * 100 / ile);
      c.say(12, 22, STR(proc, 3) + "%");
      c.say(13, 22, std::string(static_cast<size_t>(proc * 31 / 100), '\xDB'));
      const std::string kod = stary->str("ODB");
      if (ALLTRIM(kod).empty()) continue;
      zapis += a->seek(kod);
      if (!zapis.ok()) break;
      if (!a->found()) {
        if (!store::ADD_REC(5)) continue;
        zapis += a->put_str("ODB", kod);
      } else if (!store::REC_LOCK(10)) {
        continue;
      }
      const auto& s = a->structure();
      for (int f = 0; f < s.count() && zapis.ok(); ++f) {
        const auto& fd = s.field(f);
        if (fd.type == 'N' || !stary->has(fd.name)) continue;
        const std::string teraz = a->str(fd.name);
        const std::string wtedy = stary->str(fd.name);
        if (ALLTRIM(teraz).empty() && !ALLTRIM(wtedy).empty()) zapis += a->put_str(fd.name, wtedy);
      }
      if (zapis.ok()) zapis += a->commit();
      zapis += a->unlock();
      if (!zapis.ok()) break;
    }
    c.restore(pod);
    (void)stary->close();  // opened for reading only
    if (!zapis.report("Blad zapisu " + UPPER(a->alias()))) return false;
    if (!walk7.report("Blad odczytu " + plik)) return false;
  }
  return true;
}

// ---- Personal-data protection ----

namespace {

constexpr std::string_view kPolaOsobowe[] = {"NODB", "NODB1", "NODB2", "KODB", "MODB", "UODB"};

// Scrambles (or restores) the personal fields of the current record. The
// name gets the mark 01 in front; a name that fills its field hands its
// last character to the front of the second name line (mark 02), so the
// whole text comes back.
bool szyfruj(xbase::WorkArea& a, store::Writes& w) {
  const std::string nodb = a.str("NODB");
  const bool zaszyfrowane = !nodb.empty() && (nodb[0] == '\x01' || nodb[0] == '\x02');
  const int szer = static_cast<int>(nodb.size());
  auto xor_pola = [&](std::string_view n, const std::string& v) {
    const std::string t = TRIM(v);
    w += a.put_str(n, SZYFRUJ_TEKST(t));
  };
  if (!zaszyfrowane) {
    const std::string nazwa = TRIM(nodb);
    std::string nodb1 = a.has("NODB1") ? TRIM(a.str("NODB1")) : std::string();
    char znak = '\x01';
    std::string zostaje = nazwa;
    if (static_cast<int>(nazwa.size()) >= szer) {
      if (!a.has("NODB1") || static_cast<int>(nodb1.size()) >= szer) return false;
      znak = '\x02';
      nodb1 = nazwa.substr(szer - 1) + nodb1;
      zostaje = nazwa.substr(0, szer - 1);
    }
    for (std::string_view n : kPolaOsobowe) {
      if (!a.has(n) || n == "NODB") continue;
      xor_pola(n, n == "NODB1" ? nodb1 : a.str(n));
    }
    w += a.put_str("NODB", std::string(1, znak) + SZYFRUJ_TEKST(zostaje));
    return true;
  }
  std::string nazwa = SZYFRUJ_TEKST(TRIM(nodb.substr(1)));
  std::string nodb1 = a.has("NODB1") ? SZYFRUJ_TEKST(TRIM(a.str("NODB1"))) : std::string();
  if (nodb[0] == '\x02' && !nodb1.empty()) {
    nazwa += nodb1[0];
    nodb1 = nodb1.substr(1);
  }
  for (std::string_view n : kPolaOsobowe) {
    if (!a.has(n) || n == "NODB" || n == "NODB1") continue;
    xor_pola(n, a.str(n));
  }
  if (a.has("NODB1")) w += a.put_str("NODB1", nodb1);
  w += a.put_str("NODB", nazwa);
  return true;
}

void wymaz(xbase::WorkArea& a, store::Writes& w) {
  for (std::string_view n : kPolaOsobowe) {
    if (!a.has(n)) continue;
    const auto& s = a.structure();
    w += a.put_str(n, std::string(s.field(s.index_of(n)).len, 'X'));
  }
}

}  // namespace

bool OCHRONA_DANYCH(int numer, std::string_view kod_karty, int opcja) {
  const Rejestr& r = REJESTR(numer);
  const std::string kod = PADR(kod_karty, 8);
  struct Plik {
    std::string plik, tabela, katalog;
  };
  std::vector<Plik> pliki;
  for (const Period& p : detail::miesiace(Period{1995, 1}, biezacy())) {
    pliki.push_back({p.text() + "\\dowod", "dowod", p.text()});
    if (r.numer != 5)
      pliki.push_back({p.text() + "\\" + std::string(r.tabela), std::string(r.tabela), p.text()});
  }
  if (r.numer == 5) pliki.push_back({"zn", "zn", ""});
  const int sel = store::SELECT();
  store::ZAMKNIJ_OBSZARY();
  std::vector<std::unique_ptr<xbase::WorkArea>> otwarte;
  bool ok = true;
  for (const Plik& p : pliki) {
    if (!plik_jest(p.plik)) continue;
    Error blad;
    auto a = detail::otworz(p.plik, true, 20, &blad);
    if (!a || !detail::indeksy(*a, p.tabela, p.katalog, &blad)) {
      detail::zglos_otwarcie(p.plik, blad, "Problem z " + p.plik);
      ok = false;
      break;
    }
    otwarte.push_back(std::move(a));
  }
  int zmienione = 0;
  if (ok) {
    for (auto& a : otwarte) {
      (void)a->set_order(0);  // a failed flush fails the walk's first move, which says it
      store::RecordWalk walk8(*a);
      for (walk8.top(); walk8.more(); walk8.next()) {
        if (a->str("ODB") != kod) continue;
        if (a->has("KTO") && a->str("KTO") != std::string(1, r.kto)) continue;
        store::Writes w;
        if (opcja == 2) {
          wymaz(*a, w);
        } else if (!szyfruj(*a, w)) {
          _OKNO_("Nazwa za dluga - nie szyfruje", 3);
          ok = false;
          break;
        }
        if (!walk8.keep(w.status())) break;
        ++zmienione;
      }
      if (!walk8.report("Blad zapisu " + UPPER(a->alias()))) ok = false;
      if (!ok) break;
    }
  }
  for (auto& a : otwarte) {
    if (!store::shown_if_failed("Blad zapisu " + UPPER(a->alias()), a->close())) ok = false;
  }
  (void)store::INIT_DBF();  // names a table it cannot open
  store::SELECT(sel);
  if (ok)
    detail::log_incydentu(
        ALLTRIM(kod), opcja == 2 ? "usuniecie danych osobowych" : "szyfrowanie danych osobowych",
        "OCHRONA_DANYCH", __LINE__);
  return ok && zmienione > 0;
}

// ---- Envelopes ----

bool DRUK_KOPERTA(int opcja) {
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr || a->eof() || (opcja != 1 && opcja != 2)) return false;
  auto adres = [](const xbase::WorkArea& k, std::initializer_list<std::string_view> nazwy) {
    std::vector<std::string> out;
    for (std::string_view n : nazwy) {
      const std::string t = TRIM(pole(k, n));
      if (!t.empty()) out.push_back(t);
    }
    const std::string miasto = ALLTRIM(ALLTRIM(pole(k, "KODB")) + " " + ALLTRIM(pole(k, "MODB")));
    if (!miasto.empty() && miasto != "-") out.push_back(miasto);
    return out;
  };
  detail::Wydruk w;
  int linie = 0;
  if (opcja == 1) {
    if (xbase::WorkArea* f = store::AREA(store::kSlotFirma); f != nullptr && !f->eof()) {
      for (const std::string& t : adres(*f, {"NODB", "NODB1", "NODB2", "NODB3", "NODB4", "UODB"})) {
        w.linia(t);
        ++linie;
      }
    }
  }
  for (; linie < 10; ++linie) w.linia();
  for (const std::string& t : adres(*a, {"NODB", "NODB1", "NODB2", "UODB"}))
    w.linia(std::string(40, ' ') + t);
  w.linia("\f");
  return w.zapisz();
}

// ---- The register list ----

bool DRUK_ZO() {
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr) return false;
  detail::Wydruk w;
  if (!ALLTRIM(J_FV_SYMBO).empty()) {
    w.linia("ODDz. : " + J_FV_SYMBO);
    w.linia(std::string(118, '-'));
  }
  if (xbase::WorkArea* f = store::AREA(store::kSlotFirma); f != nullptr && !f->eof()) {
    for (std::string_view n : {"NODB", "NODB1", "NODB2", "NODB3", "NODB4"}) {
      const std::string linia = TRIM(pole(*f, n));
      if (!linia.empty()) w.linia(linia);
    }
  }
  w.linia("KATALOG KONTRAHENTOW" + std::string(81, ' ') + "DATA : " + Date::today().to_text());
  w.linia(std::string(118, '-'));
  w.linia("  LP|KOD     |NAZWA" + std::string(45, ' ') +
          "|KOD p.|MIEJSCOWOSC         |ULICA                    ");
  w.linia(std::string(118, '-'));
  const std::uint32_t was = a->recno();
  int lp = 0;
  store::RecordWalk walk9(*a);
  for (walk9.top(); walk9.more(); walk9.next()) {
    w.linia(STR(++lp, 4) + "|" + PADR(a->str("ODB"), 8) + "|" + PADR(a->str("NODB"), 50) + "|" +
            PADR(a->str("KODB"), 6) + "|" + PADR(a->str("MODB"), 20) + "|" +
            PADR(a->str("UODB"), 25));
    for (std::string_view n : {"NODB1", "NODB2"}) {
      const std::string linia = TRIM(pole(*a, n));
      if (!linia.empty()) w.linia(std::string(14, ' ') + linia);
    }
    w.linia(std::string(14, ' ') + "NIP " + a->str("REGON") + "    " + "tel. " + a->str("TEL") +
            "   " + a->str("BODB") + " " + a->str("NRBO"));
  }
  if (!walk9.report("Blad odczytu " + UPPER(a->alias()))) {
    (void)a->go_to(was);  // the browser's position back; the printout is not written
    return false;
  }
  w.linia(std::string(118, '-'));
  (void)a->go_to(was);  // the browser's next move meets a failure again and names it
  return w.zapisz();
}

}  // namespace velt::registers
