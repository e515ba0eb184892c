/*
 * Builds and prints the profitability report of goods groups. BUDUJ_DMG resets the file-level
 * state (g, g_u and the LTOW totals), then creates the scratch tables in slots 20 and 21. Next it
 * runs a stock pass over the cards in slot 2 and a walk over each month's sales lines. Both passes
 * add into the in-memory maps of g; zapisz writes those sums to the scratch tables once, at the
 * end. DR_DM_G then reads one table back and prints it, so it relies on a finished BUDUJ_DMG and
 * on g still holding that run's names and totals. RAP_DMG drives screen, build and result menu,
 * and closes the tables with ZAMKNIJ_DMG.
 */
#include "reports/zyskownosc.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/names.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "registers/prices.h"
#include "store/locking.h"
#include "store/miesiace.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/skan.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "tax/wartosci.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::reports {
namespace {

// BUDUJ_DMG first closes any table aliased ZYSK in slots 20 to 50, so these two slots are free for
// the run.
constexpr int kSlotZysk = 20;
constexpr int kSlotTwok = 21;

// One group's sums, kept in memory while the lines are read and written to
// the scratch tables once at the end.
struct Grupa {
  // Only zysk groups get mag and indeks, and only twok groups get twok. wartosc0 is cost, wartosc
  // net, wartosc2 gross and ilosc the quantity sold; war_stan and ilo_stan come from the stock
  // pass alone.
  std::string mag, indeks, twok;
  double wartosc0 = 0, wartosc = 0, wartosc2 = 0, ilosc = 0, war_stan = 0, ilo_stan = 0;
};

struct Wyniki {
  // The key is the 9-character text of klucz_zysk, the same text as the table's MAG + INDEKS key.
  std::unordered_map<std::string, Grupa> zysk;  // key MAG + INDEKS part
  std::unordered_map<std::string, Grupa> twok;  // key T_W_O_K
  // Filled only when k is 8, where a group key is a whole card key. try_emplace keeps the first
  // name met.
  std::unordered_map<std::string, std::string> nazwy;  // MAG + INDEKS -> a goods name met
};
// Shared by every function here. BUDUJ_DMG replaces both, so the printout always shows the last
// build.
Wyniki g;
UstawieniaZysku g_u;

std::string plik_zysk() { return "rob\\zysk" + STR2(store::STACJA); }
std::string plik_twok() { return "rob\\twok" + STR2(store::STACJA); }

// The widths match the 9-character group key that zapisz writes and the index keys built in
// BUDUJ_DMG.
std::string spec_tabeli(const std::string& plik) {
  return plik +
         ",MAG       ,C,  1,  0,INDEKS    ,C,  8,  0,T_W_O_K   ,C,  8,  0,WARTOSC0  ,N, 14,  2,"
         "WARTOSC   ,N, 14,  2,WARTOSC2  ,N, 14,  2,ILOSC     ,N, 15,  3,WAR_STAN  ,N, 14,  2,"
         "ILO_STAN  ,N, 15,  3";
}

// A warehouse letter found in a list of letters (a blank is never listed).
bool w_liscie(std::string_view lista, std::string_view mag) {
  // Empty and blank letters are refused first, since find of an empty view would match any list.
  return !mag.empty() && mag != " " && lista.find(mag) != std::string_view::npos;
}

bool zaczyna(std::string_view tekst, std::string_view prefix) {
  // A prefix longer than the text compares unequal, because substr then returns the whole shorter
  // text.
  return tekst.substr(0, prefix.size()) == prefix;
}

// The form edits one digit, so 9 can arrive; it counts as 8, and a negative value as 0.
int znaki_indeksu() { return std::clamp(g_u.k, 0, 8); }

// MAG (1) + the first k characters of the index, blank-padded to 8.
std::string klucz_zysk(std::string_view mag, std::string_view indeks) {
  // Example: mag "A", indeks "12345678", k 2 gives "A12" plus six blanks. With k 0 every card of a
  // warehouse falls into the one group "A" plus eight blanks.
  std::string k(9, ' ');
  if (!mag.empty()) k[0] = mag[0];
  const size_t n = std::min<size_t>(indeks.size(), static_cast<size_t>(znaki_indeksu()));
  k.replace(1, n, indeks.substr(0, n));
  return k;
}

// mag and indeks are cut from the key, so the stored indeks is already truncated and padded to 8.
Grupa& grupa_zysk(std::string_view mag, std::string_view indeks) {
  const std::string k = klucz_zysk(mag, indeks);
  auto [it, nowa] = g.zysk.try_emplace(k);
  if (nowa) {
    it->second.mag = k.substr(0, 1);
    it->second.indeks = k.substr(1);
  }
  return it->second;
}

Grupa& grupa_twok(const std::string& twok) {
  // Padding makes "" and a blank field one group of eight blanks, where cards without T_W_O_K or
  // not found all land.
  const std::string k = PADR(twok, 8);
  auto [it, nowa] = g.twok.try_emplace(k);
  if (nowa) it->second.twok = k;
  return it->second;
}

// ---- Stock pass ----

Status stan_magazynu() {
  xbase::WorkArea* as = store::AREA(2);
  if (as == nullptr) return make_error("as", "stock cards not open");
  const bool jest_twok = as->has("T_W_O_K");
  // The order and record number are saved so the card table's users find it where they left it.
  const int order = as->order();
  const std::uint32_t recno = as->recno();
  Status st = store::for_each_record(*as, [&](xbase::WorkArea& a) -> Status {
    const std::string mag = a.str("MAG");
    const std::string indeks = a.str("INDEKS");
    // Older card tables may lack T_W_O_K; the group is then empty and passes only an empty group
    // filter.
    const std::string grupa = jest_twok ? a.str("T_W_O_K") : "";
    if (!g_u.opa.empty() && zaczyna(indeks, g_u.opa)) return {};
    // Unlike the month pass, which keeps J_MAG_U lines at zero cost, the stock pass leaves J_MAG_U
    // warehouses out entirely.
    if (w_liscie(J_MAG_U, mag) || mag == J_MAG_K) return {};
    if (!g_u.magazyny.empty() && !w_liscie(g_u.magazyny, mag)) return {};
    if (!g_u.grupa.empty() && !zaczyna(grupa, g_u.grupa)) return {};
    // Both groups are created even for cards with no stock, so each card passing the filters
    // yields a row in both tables.
    Grupa& z = grupa_zysk(mag, indeks);
    Grupa& t = grupa_twok(grupa);
    const double ilosc = a.num("ILOSC");
    // Only positive stock adds value and quantity; zero or negative stock leaves the sums
    // unchanged.
    if (ilosc > 0) {
      const double w = NEWROUND(ilosc * a.num("CENA0"), 2);
      z.war_stan += w;
      z.ilo_stan += ilosc;
      t.war_stan += w;
      t.ilo_stan += ilosc;
    }
    if (znaki_indeksu() == 8) g.nazwy.try_emplace(PADR(mag, 1) + PADR(indeks, 8), a.str("NAZWA"));
    return {};
  });
  // The card table goes back to where its users left it. Only the position
  // is at stake: a failed move leaves the table readable, and the scan's own
  // result is what reaches the operator.
  (void)as->set_order(order);  // position only, see above
  if (recno > 0) (void)as->go_to(recno);  // position only, see above
  return st;
}

// ---- One month ----

struct Karta {
  bool jest = false;
  std::string twok;
  double cena_pz = 0;
};

struct Naglowek {
  double kurs = 0;
  std::string komu;
  tax::NaglowekVat vat;
};

// Run by store::MIESIACE once per month with that month's tables. The customer table in slot 3 is
// always the current workspace's.
bool MIESIACZ_GR(store::TabeleOkresu& t) {
  xbase::WorkArea* dow = t["dow"];
  xbase::WorkArea* dowod = t["dowod"];
  xbase::WorkArea* as = t["as"];
  xbase::WorkArea* slow = t["slow"];
  xbase::WorkArea* zo = store::AREA(3);
  // A month's tables may lack these fields, so each is checked once per month rather than per
  // line.
  const bool ma_kurs = dowod->has("KURS");
  const bool ma_walute = dowod->has("WALUTA");
  const bool ma_kurs1 = dowod->has("KURS_1");
  const bool ma_komu_dok = dowod->has("KOMU");
  const bool ma_komu_zo = zo != nullptr && zo->has("KOMU");
  const bool ma_twok = as->has("T_W_O_K");
  const tax::ZnacznikiVat znaczniki = tax::ZnacznikiVat::z_plikow();
  const std::string od = g_u.od.to_dbf(), do_ = g_u.do_.to_dbf();

  // Order 1 is the one the header seeks on RD + NRD rely on.
  if (!store::shown_if_failed("Porzadek dowod", dowod->set_order(1))) return false;

  std::unordered_map<std::string, Karta> karty;
  if (auto n = as->reccount()) karty.reserve(*n);
  std::unordered_map<std::string, Naglowek> naglowki;
  std::unordered_map<std::string, tax::TypVat> typy;
  std::unordered_map<std::string, std::string> opiekunowie;
  // Holds the first seek error. Once it is set, no lookup seeks again, new entries stay default
  // and the scan stops at its next check.
  Status blad;

  std::string ostatnia_karta;
  const Karta* ostatnia = nullptr;
  // A one-entry memo of the last card spares the hash lookup for runs of lines of the same card.
  // The pointer stays valid because unordered_map elements do not move on rehash.
  const auto karta = [&](const std::string& klucz) -> const Karta& {
    if (ostatnia != nullptr && klucz == ostatnia_karta) return *ostatnia;
    auto [it, nowa] = karty.try_emplace(klucz);
    ostatnia_karta = klucz;
    ostatnia = &it->second;
    // Seeks only on a card's first meeting. A card not found keeps jest false, an empty twok and
    // cena_pz 0.
    if (nowa && blad.ok()) {
      blad = as->seek(klucz);
      if (blad.ok() && as->found()) {
        it->second.jest = true;
        it->second.twok = ma_twok ? as->str("T_W_O_K") : "";
        it->second.cena_pz = as->num("CENA_PZ");
      }
    }
    return it->second;
  };
  std::string ostatni_dok;
  const Naglowek* ostatni = nullptr;
  const auto naglowek = [&](const std::string& rdnrd) -> const Naglowek& {
    if (ostatni != nullptr && rdnrd == ostatni_dok) return *ostatni;
    auto [it, nowy] = naglowki.try_emplace(rdnrd);
    ostatni_dok = rdnrd;
    ostatni = &it->second;
    if (nowy && blad.ok()) {
      blad = dowod->seek(rdnrd);
      if (blad.ok() && dowod->found()) {
        Naglowek& h = it->second;
        h.kurs = ma_kurs ? dowod->num("KURS") : 0;
        h.komu = ma_komu_dok ? dowod->str("KOMU") : "";
        h.vat.odbiorca = dowod->str("ODBIORCA");
        h.vat.waluta = ma_walute ? dowod->str("WALUTA") : "";
        h.vat.kurs = h.kurs;
        h.vat.kurs_1 = ma_kurs1 ? dowod->num("KURS_1") : 0;
      }
    }
    return it->second;
  };
  std::string ostatni_typ;
  const tax::TypVat* ostatni_typ_wynik = nullptr;
  // Document types not found in slow keep a default-built TypVat.
  const auto typ = [&](const std::string& rd) -> const tax::TypVat& {
    if (ostatni_typ_wynik != nullptr && rd == ostatni_typ) return *ostatni_typ_wynik;
    auto [it, nowy] = typy.try_emplace(rd);
    ostatni_typ = rd;
    ostatni_typ_wynik = &it->second;
    if (nowy && blad.ok()) {
      blad = slow->seek(rd);
      if (blad.ok() && slow->found()) {
        it->second = {slow->str("R_P"), slow->str("S_Z"), slow->str("OPIS")};
      }
    }
    return it->second;
  };
  // Not found, a customer caches a non-blank marker so its seek is not repeated. Without KOMU in
  // slot 3 the result stays empty and never matches a keeper code.
  const auto opiekun = [&](const std::string& odb) -> const std::string& {
    auto [it, nowy] = opiekunowie.try_emplace(odb);
    if (nowy && blad.ok() && ma_komu_zo) {
      blad = zo->seek(odb);
      it->second = (blad.ok() && zo->found()) ? zo->str("KOMU") : std::string("\x01");
    }
    return it->second;
  };

  // The month's lines in blocks, fields by index: a month may hold a million.
  const auto pole = [dow](const char* n) { return dow->structure().index_of(n); };
  const int p_data = pole("DATA"), p_sz = pole("S_Z"), p_indeks = pole("INDEKS"),
            p_mag = pole("MAG"), p_rd = pole("RD"), p_nrd = pole("NRD"), p_odb = pole("ODB"),
            p_nb = pole("NB"), p_podatek0 = pole("PODATEK0"), p_ilosc = pole("ILOSC"),
            p_cena = pole("CENA"), p_cena0 = pole("CENA0"), p_wartosc = pole("WARTOSC"),
            p_podatek = pole("PODATEK"), p_dolar = pole("DOLAR_I"), p_nazwa = pole("NAZWA");
  std::string ostatni_rd;
  Status st = store::SKANUJ(*dow, [&](const xbase::Record& r) -> bool {
    const std::string_view data = r.raw_at(p_data);
    // Raw DBF dates are eight digits, year first, so text comparison orders them like dates.
    if (data < od || data > do_) return true;
    if (r.raw_at(p_sz) != "S") return true;
    // Raw fields are blank-padded to their widths: MAG 1, INDEKS 8, RD 3, NRD 8.
    const std::string_view indeks = r.raw_at(p_indeks);
    const std::string_view mag = r.raw_at(p_mag);
    if (!g_u.opa.empty() && zaczyna(indeks, g_u.opa)) return true;
    if (mag == "0" || w_liscie(J_MAG_K, mag)) return true;
    if (!g_u.magazyny.empty() && !w_liscie(g_u.magazyny, mag)) return true;
    // Built from the raw padded fields, so the key has the same 9-character form as the card's MAG
    // + INDEKS.
    std::string klucz_karty(mag);
    klucz_karty += indeks;
    const Karta& k = karta(klucz_karty);
    // The group filter only rejects cards that were found; lines whose card is missing pass it.
    if (!g_u.grupa.empty() && k.jest && !zaczyna(k.twok, g_u.grupa)) return true;
    const std::string_view rd_raw = r.raw_at(p_rd);
    std::string klucz_dok(rd_raw);
    klucz_dok += r.raw_at(p_nrd);
    const Naglowek& h = naglowek(klucz_dok);
    const std::string rd(rd_raw);
    // Keeper filter: with komu0 2 the document's KOMU decides; otherwise it is the keeper of the
    // line's customer, and lines without a customer are dropped.
    if (!g_u.komu.empty()) {
      if (g_u.komu0 == 2) {
        if (ALLTRIM(h.komu) != g_u.komu) return true;
      } else {
        const std::string odb = r.str_at(p_odb);
        if (ALLTRIM(odb).empty()) return true;
        if (ALLTRIM(opiekun(odb)) != g_u.komu) return true;
      }
    }
    // Checked after the lookups, since any of them may have set blad; false stops SKANUJ.
    if (!blad.ok()) return false;
    if (rd != ostatni_rd) {
      ostatni_rd = rd;
      // Commas around the type stop a partial match. Example: ",FV ," meeting "PA " becomes ",FV
      // ,PA ,". ostatni_rd only spares the search on repeated types.
      if (M_RD_ZYSK.find("," + rd + ",") == std::string::npos) M_RD_ZYSK += rd + ",";
    }

    tax::LiniaVat l;
    l.nb = r.str_at(p_nb);
    l.podatek0 = r.str_at(p_podatek0);
    l.ilosc = r.num_at(p_ilosc);
    l.cena = r.num_at(p_cena);
    l.cena0 = r.num_at(p_cena0);
    l.wartosc = r.num_at(p_wartosc);
    l.podatek = r.num_at(p_podatek);
    l.dolar_i = p_dolar >= 0 ? r.num_at(p_dolar) : 0;
    const double kurs = h.kurs > 0 ? h.kurs : 1;
    const tax::WartoscFe w = tax::WARTOSC_PODATEK_FE(l, h.vat, typ(rd), znaczniki, kurs);
    const double v = NEWROUND(w.wartosc, 2);
    const double vt = NEWROUND(w.podatek, 2);

    double koszt = 0;
    // Lines of J_MAG_U warehouses still add value and quantity, but no cost.
    const bool bez_kosztu = mag == std::string_view(J_MAG_K) || w_liscie(J_MAG_U, mag);
    if (!bez_kosztu) {
      // With J_MARZA_PZ "T" and a card found, the cost price is MOJMAX of the line's CENA0 and the
      // card's CENA_PZ. Example: 3 units at 2.50 cost 7.50.
      const double c =
          (J_MARZA_PZ == "T" && k.jest) ? registers::MOJMAX(l.cena0, k.cena_pz) : l.cena0;
      koszt = NEWROUND(l.ilosc * c, 2);
      LTOW0 += koszt;
    }
    // NB "N" marks a net value. Example: v 123 and vt 23 with NB not "N" give net 100 and gross
    // 123.
    const bool netto = l.nb == "N";
    const double n = netto ? v : v - vt;
    const double b = netto ? v + vt : v;
    LTOWN += n;
    LTOWB += b;
    // Each line adds into both tables: its key group, and the goods group of its card (blank when
    // the card is missing).
    for (Grupa* gr : {&grupa_zysk(mag, indeks), &grupa_twok(k.jest ? k.twok : "")}) {
      gr->wartosc0 += koszt;
      gr->wartosc += n;
      gr->wartosc2 += b;
      gr->ilosc += l.ilosc;
    }
    if (znaki_indeksu() == 8) g.nazwy.try_emplace(klucz_karty, r.str_at(p_nazwa));
    return blad.ok();
  });
  // A failed scan is reported first; otherwise a lookup error recorded in blad.
  if (st.ok()) st = blad;
  return store::shown_if_failed("Blad odczytu " + t.okres(), st);
}

// ---- Scratch tables ----

bool utworz_tabele(int slot, const std::string& plik, const std::string& alias,
                   const std::string& wyrazenie, xbase::KeyFn klucz) {
  // TWORZ and NET_USE act on the selected slot. The caller puts the earlier selection back.
  store::SELECT(slot);
  if (!store::TWORZ(spec_tabeli(plik), true, store::STACJA) ||
      !store::NET_USE(plik, alias, true, 20)) {
    _OKNO_("Plik " + plik + " niedostepny", 3);
    return false;
  }
  xbase::WorkArea* a = store::AREA(slot);
  const std::string ntx = sys::resolve(plik + ".ntx").string();
  return store::shown_if_failed("Plik " + plik + " niedostepny",
                                a->create_index(ntx, {wyrazenie, std::move(klucz), 9}));
}

// Rows are appended in sorted key order and committed once. The first failing row stops the write
// with its status.
Status zapisz(xbase::WorkArea& a, const std::unordered_map<std::string, Grupa>& grupy) {
  // In key order, as the table's index will read them.
  std::vector<const Grupa*> kolejne;
  std::vector<std::string> klucze;
  for (const auto& [klucz, gr] : grupy) klucze.push_back(klucz);
  std::sort(klucze.begin(), klucze.end());
  for (const std::string& k : klucze) kolejne.push_back(&grupy.at(k));
  for (const Grupa* g : kolejne) {
    const Grupa& gr = *g;
    xbase::Record r = a.blank_record();
    store::Writes w;
    w += r.put_str("MAG", gr.mag);
    w += r.put_str("INDEKS", gr.indeks);
    w += r.put_str("T_W_O_K", gr.twok);
    w += r.put_num("WARTOSC0", NEWROUND(gr.wartosc0, 2));
    w += r.put_num("WARTOSC", NEWROUND(gr.wartosc, 2));
    w += r.put_num("WARTOSC2", NEWROUND(gr.wartosc2, 2));
    w += r.put_num("ILOSC", NEWROUND(gr.ilosc, 3));
    w += r.put_num("WAR_STAN", NEWROUND(gr.war_stan, 2));
    w += r.put_num("ILO_STAN", NEWROUND(gr.ilo_stan, 3));
    if (!w.ok()) return w.status();
    auto added = a.try_append(r);
    if (!added) return added.error();
    if (!*added) return make_error(a.path(), "record not added");
  }
  return a.commit();
}

}  // namespace

// The earlier selection is put back, so callers keep their current slot.
void ZAMKNIJ_DMG() {
  const int wybrany = store::SELECT();
  for (int slot : {kSlotZysk, kSlotTwok}) {
    store::SELECT(slot);
    store::USE_CLOSE();
  }
  store::SELECT(wybrany);
}

// The callback shows each period on row 24 for half a second as the walk reaches it.
bool MIESIACEZ_GR(const Date& od, const Date& do_) {
  const std::vector<store::TabelaOkresu> tabele = {
      {"as", "asx", 102, 2, {"as"}},
      {"slow", "slowx", 109, 9, {"slow"}},
      {"dowod", "dowodx", 106, 6, {"dowod1"}},
      {"dow", "dowx", 105, 5, {}},
  };
  auto& c = console::con();
  return store::MIESIACE(od, do_, tabele, MIESIACZ_GR, [&c](const std::string& okres) {
    c.say(24, 0, okres);
    c.wait(0.5);
  });
}

bool BUDUJ_DMG(const UstawieniaZysku& u) {
  g_u = u;
  // Reset so a second run from the result menu's caller does not add to the first one's sums.
  g = Wyniki{};
  LTOW0 = LTOWN = LTOWB = 0;
  M_RD_ZYSK = ",";

  // A table left open under the alias by another report goes first.
  for (int slot = 20; slot <= 50; ++slot) {
    xbase::WorkArea* a = store::AREA(slot);
    if (a != nullptr && UPPER(a->alias()) == "ZYSK") {
      const int wybrany = store::SELECT();
      store::SELECT(slot);
      store::USE_CLOSE();
      store::SELECT(wybrany);
    }
  }
  // Both tables are created before any reading, so a failure to open stops the run before the long
  // passes.
  const int wybrany = store::SELECT();
  const bool otwarte =
      utworz_tabele(kSlotZysk, plik_zysk(), "zysk", "MAG+INDEKS",
                    [](const xbase::Record& r) { return r.str("MAG") + r.str("INDEKS"); }) &&
      utworz_tabele(kSlotTwok, plik_twok(), "twok", "T_W_O_K",
                    [](const xbase::Record& r) { return r.str("T_W_O_K") + " "; });
  store::SELECT(wybrany);
  if (!otwarte) {
    ZAMKNIJ_DMG();
    return false;
  }
  if (!store::shown_if_failed("Blad odczytu kartotek", stan_magazynu()) ||
      !MIESIACEZ_GR(u.od, u.do_)) {
    ZAMKNIJ_DMG();
    return false;
  }
  // The slots are opened by utworz_tabele above, and that succeeded if this point is reached.
  if (!store::shown_if_failed("Nie zapisano " + plik_zysk(), zapisz(*store::AREA(kSlotZysk), g.zysk)) ||
      !store::shown_if_failed("Nie zapisano " + plik_twok(), zapisz(*store::AREA(kSlotTwok), g.twok))) {
    ZAMKNIJ_DMG();
    return false;
  }
  return true;
}

// ---- Printout ----

namespace {

// The @Z pictures print blanks for zero.
std::string kwota14(double x) { return TRANSFORM(x, "@Z 999 999 999.99"); }
std::string kwota15(double x) { return TRANSFORM(x, "@Z 9999 999 999.99"); }
std::string ilosc12(double x) {
  // J_I3 "3" selects three decimals for quantities; otherwise two.
  return TRANSFORM(x, J_I3 == "3" ? "@Z 99999999.999" : "@Z 999999999.99");
}
// "@Z 9999.9%": seven characters, blank for zero.
std::string procent(double x) {
  // Seven blanks keep the column width when same_amount treats the value as zero.
  if (same_amount(x, 0, 1)) return std::string(7, ' ');
  return TRANSFORM(x, "9999.9") + "%";
}

struct Wiersz {
  std::string mag, indeks, twok;
  double w0, w, w2, il, ws, is;
};

}  // namespace

void DR_DM_G(int wybor) {
  using print::QOUT;
  using print::QQOUT;
  const int k = znaki_indeksu();
  print::CZCIONKA_NORMALNA();
  if (!ALLTRIM(J_FV_SYMBO).empty()) {
    QOUT("ODDz. : " + J_FV_SYMBO);
    QOUT("-----------");
  }
  if (xbase::WorkArea* f = store::AREA(1)) {
    for (const char* pole : {"NODB", "NODB1", "NODB2"}) {
      if (f->has(pole) && !ALLTRIM(f->str(pole)).empty()) QOUT(TRIM(f->str(pole)));
    }
  }
  QOUT();
  std::string tytul = "Zyskownosc grup asortymentu w okresie " + g_u.od.to_text() + " - " +
                      g_u.do_.to_text() + "r";
  if (wybor == 1) tytul += " wg. klucza : mag+indeks ";
  if (wybor == 2) tytul += " wg. najwiekszej marzy ";
  if (!g_u.magazyny.empty()) tytul += "na mag. " + g_u.magazyny;
  if (!g_u.grupa.empty()) tytul += ", grupa=" + g_u.grupa;
  QOUT(tytul);
  const std::string regula = std::string(95, '=') + " |=========================|==============";
  std::string naglowek =
      "  Lp Mag   Indeks grupy      Wartosc0         Marza   *1)    *2)           Netto         "
      "Brutto | ILOSC sprz.  ILOSC stan | Wartosc0 stan";
  // Both header starts are 29 characters wide, so the columns after them stay aligned.
  if (wybor == 3) naglowek = "  Lp GRUPA (pole t_w_o_k)    " + naglowek.substr(29);
  QOUT(regula);
  QOUT(naglowek);
  QOUT(regula);

  // The records in print order.
  std::vector<Wiersz> wiersze;
  // Rows are read in the table's order. zapisz appended them in key order, so options 1 and 3
  // print by key.
  xbase::WorkArea* a = store::AREA(wybor == 3 ? kSlotTwok : kSlotZysk);
  if (a != nullptr) {
    store::RecordWalk walk(*a);
    for (walk.top(); walk.more(); walk.next()) {
      wiersze.push_back({a->str("MAG"), a->str("INDEKS"), a->str("T_W_O_K"), a->num("WARTOSC0"),
                         a->num("WARTOSC"), a->num("WARTOSC2"), a->num("ILOSC"),
                         a->num("WAR_STAN"), a->num("ILO_STAN")});
    }
    if (!walk.ok()) QOUT("Blad odczytu " + a->path());
  }
  if (wybor == 2) {
    // Descending by rounded margin; stable, so equal margins keep key order.
    std::stable_sort(wiersze.begin(), wiersze.end(), [](const Wiersz& x, const Wiersz& y) {
      return NEWROUND(x.w - x.w0, 2) > NEWROUND(y.w - y.w0, 2);
    });
  }

  const double marza_calk = LTOWN - LTOW0;
  double suma_marz = 0, stan = 0;
  bool linia80 = false, pominieto = false;
  int lp = 0;
  for (const Wiersz& w : wiersze) {
    // Stock is totalled before rows without sales are skipped, so the stock total covers every
    // group; pominieto adds the closing note.
    stan += w.ws;
    if (same_amount(w.w0, 0) && same_amount(w.w, 0) && same_amount(w.w2, 0)) {
      pominieto = true;
      continue;
    }
    const double marza = w.w - w.w0;
    // Lp counts printed lines only.
    std::string l = PADL(std::to_string(++lp), 4) + "  ";
    if (wybor == 3) {
      // Every branch fills 17 characters (8+9, 1+16 and 1+4+12), keeping the amount columns in
      // place.
      l += PADR(w.twok, 8) + std::string(9, ' ');
    } else if (k == 0) {
      l += PADR(w.mag, 1) + std::string(16, ' ');
    } else {
      l += PADR(w.mag, 1) + "    " + PADR(TRIM(w.indeks), 12);
    }
    l += kwota14(w.w0) + kwota14(marza);
    // *1) margin as a percentage of cost. Example: cost 200 and net 250 give margin 50 and 25.0%.
    l += w.w0 > 0 ? procent(marza * 100 / w.w0) : std::string(7, ' ');
    // *2) share of the total margin, for positive margins only. Example: 50 of 400 gives 12.5%.
    l += (marza > 0 && !same_amount(marza_calk, 0)) ? procent(marza * 100 / marza_calk)
                                                   : std::string(7, ' ');
    l += kwota15(w.w) + kwota15(w.w2) + " |" + ilosc12(w.il) + ilosc12(w.is) + " |" +
         kwota14(w.ws);
    if (k == 8 && wybor != 3) {
      const auto it = g.nazwy.find(PADR(w.mag, 1) + PADR(w.indeks, 8));
      l += " " + (it == g.nazwy.end() ? std::string() : it->second.substr(0, 18));
    }
    QOUT(l);
    if (wybor == 2) {
      suma_marz += marza;
      // In the margin order, the dashed line marks where the running sum first reaches 80% of the
      // total. Example: with 1000 in total it comes after the row that lifts the sum to 800. The
      // small tolerance lets an exact 800 count despite rounding.
      if (!linia80 && marza_calk > 0 && suma_marz >= 0.8 * marza_calk - 0.000001) {
        linia80 = true;
        QOUT(std::string(95, '-') + TRANSFORM(NEWROUND(suma_marz * 100 / marza_calk, 0), "9999") +
             " %");
      }
    }
  }
  QOUT(regula);
  // Totals come from the run's LTOW values, not from the printed rows.
  QOUT("RAZEM                  " + kwota14(LTOW0) + kwota14(marza_calk) +
       (LTOW0 > 0 ? procent(marza_calk * 100 / LTOW0) : std::string(7, ' ')) + " 100.0%" +
       kwota15(LTOWN) + kwota15(LTOWB) + " |" + std::string(24, ' ') + " |" + kwota14(stan));
  QOUT();
  // Drops the first and last comma: ",FV ,PA ," prints as "FV ,PA ". A bare "," prints nothing.
  const std::string rd = M_RD_ZYSK.size() >= 2 ? M_RD_ZYSK.substr(1, M_RD_ZYSK.size() - 2) : "";
  QOUT("Dowody: " + rd);
  QOUT("*1) zrealizowana marza danej grupy");
  QOUT("*2) procentowy udzial zrealizowanej marzy danej grupy w calkowiej marzy");
  QOUT();
  if (pominieto) QOUT("Inne grupy nie braly udzialu w sprzedazy.");
  for (int i = 0; i < 4; ++i) QOUT();
  QOUT();
}

// ---- The option ----

std::pair<Date, Date> ZAKRES_DMG(const std::string& okres, const Date& dzis, bool stacja_paliw) {
  if (stacja_paliw) {
    // DOW: 1 Sunday ... 7 Saturday. The last Sunday before today ends the week.
    const Date niedziela = dzis - (dzis.dow() == 1 ? 7 : dzis.dow() - 1);
    return {niedziela - 6, niedziela};
  }
  // An unreadable period falls back to the month of today.
  const Period biezacy = Period::parse(okres).value_or(Period::of(dzis));
  return {biezacy.first_day(), biezacy == Period::of(dzis) ? dzis : biezacy.last_day()};
}

bool RAP_DMG() {
  // Whatever happens below, the margin base the operator set comes back.
  struct Przywroc {
    std::string marza = J_MARZA_PZ;
    ~Przywroc() { J_MARZA_PZ = marza; }
  } przywroc;

  auto& c = console::con();
  c.set_color("W+");
  c.clear_screen();
  const auto kursor = c.set_cursor(console::CursorShape::kUnderline);
  UstawieniaZysku u = M_ZYSK;
  std::tie(u.od, u.do_) = ZAKRES_DMG(store::HH, Date::today(), FILE_X(kZnacznikStacjiPaliw));
  // Padded to the widths of their form fields and trimmed back after reading.
  std::string magazyny = PADR(u.magazyny, 20), grupa = PADR(u.grupa, 8),
              komu = PADR(u.komu, 8), opa = PADR(u.opa, 3);
  double k = u.k, komu0 = u.komu0;

  c.say(1, 20, "ZYSKOWNOSC GRUP ASORTYMENTU");
  c.say(3, 20, "Magazyny                        :");
  xbase::WorkArea* as = store::AREA(2);
  xbase::WorkArea* zo = store::AREA(3);
  const bool ma_grupe = as != nullptr && as->has("T_W_O_K");
  const bool ma_komu = zo != nullptr && zo->has("KOMU");
  if (ma_grupe) c.say(5, 20, "Grupa (pole t_w_o_k)            :");
  c.say(7, 20, "Okres od - do      (dd.mm.rr)   :");
  c.say(7, 64, " -");
  c.say(9, 20, "Ile znakow indeksu tworzy grupe ?");
  c.say(9, 59, "(0 - 8)");
  if (ma_komu) c.say(11, 20, "Kod opiekuna  ( mozna pominac ) :");
  c.say(13, 20, "1-opiekun przypisany odbiorcy, 2-przypisany fakturze");
  c.say(15, 20, "Pominac indeks                  :");
  c.say(23, 20, "opcja działa w dowolnym okresie, może być przełom miesięcy"_cp);

  ui::Form f;
  f.text(3, 54, magazyny, "@!");
  if (ma_grupe) f.text(5, 54, grupa, "@!");
  f.date(7, 54, u.od);
  f.date(7, 67, u.do_);
  f.number(9, 54, k, "9");
  if (ma_komu) f.text(11, 54, komu, "@!");
  // Only 1 or 2 is accepted.
  f.number(13, 73, komu0, "9").valid([&komu0] { return komu0 == 1 || komu0 == 2; });
  f.text(15, 54, opa, "@!");
  // The form opens on the dates.
  c.push_key(console::kKeyEnter);
  // One Enter for each field before the dates: warehouses always, group only when it is shown.
  if (ma_grupe) c.push_key(console::kKeyEnter);
  const bool wpisano = f.read();
  c.set_cursor(kursor);
  // Esc or an end before the start returns without building anything.
  if (!wpisano || u.do_ < u.od) return false;

  u.magazyny = ALLTRIM(magazyny);
  u.grupa = ALLTRIM(grupa);
  u.komu = ALLTRIM(komu);
  u.opa = ALLTRIM(opa);
  u.k = std::min(static_cast<int>(k), 8);
  u.komu0 = static_cast<int>(komu0);
  // Kept so the next run of the screen opens with these answers.
  M_ZYSK = u;

  _OKNO_("PROSZE CZEKAC ...", "stays");
  // BUDUJ_DMG has shown its failure and closed the tables itself.
  if (!BUDUJ_DMG(u)) return false;

  int wybor = 1;
  while (true) {
    c.say(14, 20, "Wybierz zestawienie :");
    c.box(15, 30, 19, 60, console::kFrameSingle);
    ui::PromptMenu m;
    m.add(16, 31, "1. wg. klucza : mag+indeks ");
    m.add(17, 31, "2. wg. najwiekszej marzy   ");
    m.add(18, 31, "3. wg. grupy (pola t_w_o_k)");
    if (m.run(wybor) == 0) break;
    const int w = wybor;
    print::VIEW_DRUK([w] { DR_DM_G(w); }, store::PLIK);
  }
  // The tables stay open through every printout from the menu and close only when it is left.
  ZAMKNIJ_DMG();
  return true;
}

}  // namespace velt::reports
