// The extended period register: one record per document in the
// workstation's work table "rob\ddd" + n with its exact-rate buckets, GTU
// and JPK markings, printed three lines a document, then totals per code.
#include <map>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/sys/names.h"
#include "print/strumien.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/skan.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "tax/rejestr_wspolne.h"

namespace velt::tax {

using namespace rejestr;
using print::QOUT;

namespace {

constexpr int kSlotDdd = 88;

// Each workstation gets its own table, named from its station number, so registers printed at the
// same time on different stations do not share one.
std::string plik_ddd() { return "rob\\ddd" + STR2(store::STACJA); }

// The spec is the file name followed by one entry per field: the name padded to 10, the type
// letter, and length and decimals each padded to 3, all joined by commas.
std::string spec_ddd() {
  std::string s = plik_ddd();
  const auto pole = [&s](const char* n, char t, int len, int dec) {
    s += "," + PADR(n, 10) + "," + std::string(1, t) + "," + PADL(std::to_string(len), 3) + "," +
         PADL(std::to_string(dec), 3);
  };
  pole("LP", 'C', 4, 0);
  pole("RD", 'C', 3, 0);
  pole("NRD", 'C', 8, 0);
  pole("ODB", 'C', 8, 0);
  pole("NODB", 'C', 50, 0);
  pole("NODB1", 'C', 50, 0);
  pole("UODB", 'C', 25, 0);
  pole("MODB", 'C', 20, 0);
  pole("NIP", 'C', 13, 0);
  pole("BRUTTO", 'N', 18, 4);
  pole("R_P", 'C', 1, 0);
  pole("S_Z", 'C', 1, 0);
  pole("DATA", 'D', 8, 0);
  pole("WARTOSC0", 'N', 10, 2);
  pole("NETTO", 'N', 18, 4);
  pole("VAT", 'N', 14, 4);
  pole("SPZ", 'C', 1, 0);
  pole("TEZ", 'N', 4, 0);
  pole("OPERATOR", 'C', 1, 0);
  pole("WALUTA_X", 'C', 1, 0);
  pole("WALUTA", 'C', 3, 0);
  pole("KURS", 'N', 12, 6);
  pole("DOLAR", 'N', 14, 2);
  pole("KURS_1", 'N', 12, 6);
  pole("N22", 'N', 14, 6);
  pole("V22", 'N', 14, 6);
  pole("N23", 'N', 16, 6);
  pole("V23", 'N', 15, 6);
  // Every one of these buckets uses the same width, 14 with 6 decimals.
  for (const char* n : {"N07", "V07", "N08", "V08", "N03", "V03", "N05", "V05", "N00", "NZW",
                        "NNP", "N99", "V99"}) {
    pole(n, 'N', 14, 6);
  }
  pole("GTU", 'C', 13, 0);
  pole("JPK_XX", 'C', 20, 0);
  pole("TYP_DOK", 'C', 6, 0);
  pole("X_X", 'C', 1, 0);
  return s;
}

// Field names of the exact-rate buckets, in Stawka order.
constexpr const char* kNetto[kStawki] = {"N22", "N23", "N07", "N08", "N03",
                                         "N05", "N00", "NZW", "NNP", "N99"};
// The 0%, ZW and NP buckets have no VAT field. A null here skips them both in the printed VAT line
// and in the record, and the header leaves 33 blanks, three columns of 11, in their place.
constexpr const char* kVat[kStawki] = {"V22", "V23", "V07", "V08", "V03",
                                       "V05", nullptr, nullptr, nullptr, "V99"};

struct Dokument {
  Linia l;
  Naglowek h;
  Kontrahent k;
  KoszykiDokladne b;
  std::string gtu = std::string(13, ' ');
  std::string jpk;
};

// Each amount fills an 11-character column. An amount equal to zero prints as dashes, so empty
// buckets stand out.
std::string k11(double x) {
  return same_amount(x, 0) ? "     ---   " : TRANSFORM(NEWROUND(x, 2), "99999999.99");
}

// Blanks become dots so the position of each flag can be read: GTU group 3 alone prints
// "..1..........".
std::string kropki(std::string s) {
  for (char& c : s) {
    if (c == ' ') c = '.';
  }
  return s;
}

}  // namespace

void DRUK_R_FV_23(const OpcjeRejestru& o, Zrodla& z) {
  const Typ t = z.typ(PADR(o.rd, 3));
  const Period okres = okres_rejestru();
  const Znaczniki zn = Znaczniki::z_plikow();
  const bool zakup = t.s_z == "Z";

  naglowek_firmy();
  bool ma_cena3 = false;
  // Whether the card table has CENA3 only changes the title.
  if (xbase::WorkArea* as = store::AREA(kSlotAs)) ma_cena3 = as->has("CENA3");
  QOUT(tytul_rejestru(o, t, ma_cena3));
  linie_filtrow(o, t);

  // The work table of the workstation, made anew.
  const int wybrany = store::SELECT();
  store::SELECT(kSlotDdd);
  // On failure the previous selection is restored here, because the closing guard below does not
  // exist yet.
  if (!store::TWORZ(spec_ddd(), true, store::STACJA) || !store::NET_USE(plik_ddd(), "ddd", true, 5)) {
    store::SELECT(wybrany);
    QOUT("Problem z otwarciem ddd");
    return;
  }
  xbase::WorkArea* ddd = store::AREA(kSlotDdd);
  // From here every return, including the index failure below, closes ddd and reselects the area
  // that was current before.
  struct Zamknij {
    int wybrany;
    ~Zamknij() {
      store::SELECT(kSlotDdd);
      store::USE_CLOSE();
      store::SELECT(wybrany);
    }
  } zamknij{wybrany};
  // The key is RD+NRD, 3 plus 8 characters, hence length 11.
  if (!ddd->create_index(sys::resolve(plik_ddd() + ".ntx").string(),
                         {"RD+NRD", [](const xbase::Record& r) { return r.str("RD") + r.str("NRD"); },
                          11})
           .ok()) {
    QOUT("Problem z otwarciem ddd");
    return;
  }

  // Column header.
  const bool oo = t.ma("ODWROTNE") && o.do_ < Date::from_ymd(2019, 11, 1);
  QOUT(std::string(160, '-'));
  QOUT(std::string(27, ' ') + (zakup ? "Zakupy opodatkowane wg stawek" : "Sprzedaz opodatkowana wg stawek"));
  QOUT(std::string(27, ' ') + PADL("BRUTTO", 11) + PADL("netto 22%", 11) + PADL("netto 23%", 11) +
       PADL("netto 7%", 11) + PADL("netto 8%", 11) + PADL("netto 3%", 11) + PADL("netto 5%", 11) +
       PADL("netto 0%", 11) + PADL("netto ZW", 11) + PADL(oo ? "netto oo" : "netto NP", 11) +
       PADL("netto ??", 11));
  QOUT(std::string(27, ' ') + PADL("VAT", 11) + PADL("vat 22%", 11) + PADL("vat 23%", 11) +
       PADL("vat 7%", 11) + PADL("vat 8%", 11) + PADL("vat 3%", 11) + PADL("vat 5%", 11) +
       std::string(33, ' ') + PADL("vat ??", 11));
  QOUT(std::string(160, '-'));

  // The documents of the chosen code, in the order of the lines.
  std::vector<Dokument> dokumenty;
  bool przeliczone = false;  // some amount converted from a currency
  Rejestr filtr(o, z);
  filtr.ustaw_typ(t);
  // GTU groups are gathered only for periods after August 2020; before that the map stays empty
  // and no line is marked.
  const bool gtu = okres > Period{2020, 8};
  // The cards that carry a GTU group (1 to 13), read once: few cards have one.
  std::unordered_map<std::string, int> grupy_gtu;
  if (gtu) {
    if (xbase::WorkArea* as = store::AREA(kSlotAs); as != nullptr && as->has("GR_TOW")) {
      const int p_mag = store::POLE(*as, "MAG"), p_indeks = store::POLE(*as, "INDEKS"),
                p_gr = store::POLE(*as, "GR_TOW");
      const Status sg = store::SKANUJ(*as, [&](const xbase::Record& r) {
        const std::string g = ALLTRIM(r.raw_at(p_gr));
        const int n = static_cast<int>(VAL(g));
        // Only a GR_TOW made wholly of digits with a value from 1 to 13 counts, so "3" marks group
        // 3 while "3a" or "14" marks nothing. The key is the raw MAG and INDEKS text of the card.
        if (!g.empty() && n >= 1 && n <= 13 &&
            g.find_first_not_of("0123456789") == std::string::npos) {
          std::string k(r.raw_at(p_mag));
          k += r.raw_at(p_indeks);
          grupy_gtu[k] = n;
        }
        return true;
      });
      // A failed scan is reported, but the register goes on without GTU marks.
      if (!sg.ok()) QOUT("Blad odczytu: " + sg.error().message());
    }
  }
  const std::string kod = PADR(o.rd, 3);
  // Headers of the chosen code are read in one pass, so z.naglowek below needs no seek per
  // document.
  z.wczytaj_naglowki([&kod](std::string_view rd) { return rd == kod; });
  Status st = LINIE_REJESTRU(
      o.od, o.do_, [&](std::string_view rd, std::string_view) { return rd == kod; },
      [&](Linia&& l) {
        const Typ& tl = z.typ(l.rd);
        // The correction is applied before the filter, so the filter sees the changed nb and
        // podatek0.
        ZASTOSUJ(l, POPRAWKA_LINII(l, tl, okres));
        if (filtr.pomin_linie(l)) return z.blad().ok();
        // Every line has code kod, and the date-order key keeps a document's lines together, so a
        // change of number or date starts a new document.
        if (dokumenty.empty() || dokumenty.back().l.nrd != l.nrd ||
            dokumenty.back().l.data != l.data) {
          Dokument d;
          d.l = l;
          d.h = z.naglowek(l.rd, l.nrd);
          d.k = z.kontrahent(tl.kto.empty() ? l.kto : tl.kto, l.odb);
          // A purchase type marked WEWN puts the header's reszta into the unknown-rate bucket
          // unless zn.vat.rrr is set.
          if (tl.s_z == "Z" && tl.ma("WEWN") && !zn.vat.rrr) {
            d.b.netto[int(Stawka::S99)] = d.h.reszta;
          }
          d.jpk = PADR(d.h.jpk_xx, 20);
          // A JPK marking counts as set only for "T" or "1" in its position: "T1N" becomes "11 "
          // followed by blanks.
          for (char& c : d.jpk) c = (c == 'T' || c == '1') ? '1' : ' ';
          dokumenty.push_back(std::move(d));
        }
        Dokument& d = dokumenty.back();
        if (!grupy_gtu.empty() && tl.s_z == "S") {
          // The lookup key pads mag to one character and indeks to eight, the layout Zrodla::karta
          // seeks cards by. Only sales lines mark groups.
          const auto it = grupy_gtu.find(PADR(l.mag, 1) + PADR(l.indeks, 8));
          if (it != grupy_gtu.end()) d.gtu[it->second - 1] = '1';
        }
        const WartoscFe f = WARTOSC_PODATEK_FE(l.vat(), d.h.dla_vat(), tl.dla_vat(), zn.vat);
        // A single converted line is enough for the conversion note printed after the totals.
        if (PRZELICZONA(f)) przeliczone = true;
        d.b.dodaj(f.wartosc, f.podatek, l.podatek0, tl.s_z == "S" && l.nb == "B");
        // Returning false on a lookup error stops the scan at the first failure.
        return z.blad().ok();
      });
  // A lookup error is reported only when the line scan itself succeeded.
  if (st.ok()) st = z.blad();
  if (!st.ok()) QOUT("Blad odczytu: " + st.error().message());

  // Printed and stored, one record per document; totals per code kept.
  std::map<std::string, KoszykiDokladne> kody;
  std::vector<std::string> kolejnosc;
  int lp = 0;
  for (Dokument& d : dokumenty) {
    // Buckets are rounded before the totals are added up, so each code's total is the sum of the
    // rounded document amounts.
    d.b.zaokraglij();
    ++lp;
    const double netto = d.b.netto_razem(), vat = d.b.vat_razem(), brutto = netto + vat;
    // The buyer as the header has it, or as the register has it when the
    // header's fields are empty.
    const std::string nip =
        ALLTRIM(d.h.nip_kraj) + ALLTRIM(!ALLTRIM(d.h.regon).empty() ? d.h.regon : d.k.regon);
    const std::string nazwa = TRIM(!ALLTRIM(d.h.nodb).empty() ? d.h.nodb : d.k.nodb);
    // Street and town come both from the header when either is filled and otherwise both from the
    // contractor, so one address is never mixed from two sources.
    const bool z_naglowka = !ALLTRIM(d.h.modb).empty() || !ALLTRIM(d.h.uodb).empty();
    QOUT(TRIM(PADL(std::to_string(lp), 4) + " " + PADR(nip, 14) + nazwa + " " +
              TRIM(z_naglowka ? d.h.modb : d.k.modb) + " " +
              TRIM(z_naglowka ? d.h.uodb : d.k.uodb)));
    std::string l2 = std::string(4, ' ') + " " + numer_dokumentu(d.l.rd, d.l.nrd) + " " +
                     PADR(d.l.odb, 8) + " " + k11(brutto);
    for (int i = 0; i < kStawki; ++i) l2 += k11(d.b.netto[i]);
    QOUT(l2);
    std::string l3 = std::string(4 + 13, ' ') + "z dnia " + d.l.dzien().to_text() + k11(vat);
    for (int i = 0; i < kStawki; ++i) {
      if (kVat[i] != nullptr) l3 += k11(d.b.vat[i]);
    }
    QOUT(l3);
    const bool jpk = !ALLTRIM(d.jpk).empty();
    const bool ma_gtu = !ALLTRIM(d.gtu).empty();
    if (jpk || ma_gtu || !ALLTRIM(d.h.typ_dok).empty()) {
      std::string m = std::string(9, ' ') + (jpk ? kropki(d.jpk) : std::string(8, ' ')) + " GTU: " +
                      kropki(d.gtu);
      if (!ALLTRIM(d.h.typ_dok).empty()) m += " TYP: " + ALLTRIM(d.h.typ_dok);
      QOUT(m);
    }
    // The currency line is printed only for sales whose header has a currency and a positive rate.
    if (!zakup && d.h.ma_walute() && d.h.kurs > 0) {
      QOUT(std::string(26, ' ') + "Wartosc w " + ALLTRIM(d.h.waluta) + ":" + k14(d.h.netto) +
           k14(d.h.vat));
    }
    QOUT(std::string(160, '-'));

    xbase::Record r = ddd->blank_record();
    store::Writes w;
    w += r.put_str("LP", PADL(std::to_string(lp), 4));
    w += r.put_str("RD", d.l.rd);
    w += r.put_str("NRD", d.l.nrd);
    w += r.put_str("ODB", d.l.odb);
    w += r.put_str("NODB", nazwa);
    w += r.put_str("NODB1", d.h.nodb1);
    w += r.put_str("UODB", d.h.uodb);
    w += r.put_str("MODB", d.h.modb);
    w += r.put_str("NIP", nip);
    w += r.put_num("BRUTTO", brutto);
    w += r.put_str("R_P", d.l.r_p);
    w += r.put_str("S_Z", d.l.s_z);
    w += r.put_date("DATA", d.l.data);
    w += r.put_num("WARTOSC0", d.h.wartosc0);
    w += r.put_num("NETTO", netto);
    w += r.put_num("VAT", vat);
    w += r.put_str("SPZ", d.h.spz);
    w += r.put_num("TEZ", d.h.tez);
    w += r.put_str("OPERATOR", d.h.operator_);
    w += r.put_str("WALUTA_X", d.h.waluta_x);
    w += r.put_str("WALUTA", d.h.waluta);
    w += r.put_num("KURS", d.h.kurs);
    w += r.put_num("DOLAR", d.h.dolar);
    w += r.put_num("KURS_1", d.h.kurs_1);
    for (int i = 0; i < kStawki; ++i) {
      w += r.put_num(kNetto[i], d.b.netto[i]);
      if (kVat[i] != nullptr) w += r.put_num(kVat[i], d.b.vat[i]);
    }
    w += r.put_str("GTU", d.gtu);
    w += r.put_str("JPK_XX", d.jpk);
    w += r.put_str("TYP_DOK", d.h.typ_dok);
    // A record is appended only when every field was written; a failed or refused append is
    // reported and the register goes on.
    if (w.ok()) {
      auto dodany = ddd->try_append(r);
      if (!dodany || !*dodany) QOUT("Problem z zapisem ddd");
    } else {
      QOUT("Problem z zapisem ddd");
    }

    const std::string kod = PADR(d.l.rd, 3);
    // kolejnosc keeps the order in which codes first appear, since the map would sort them.
    if (!kody.count(kod)) kolejnosc.push_back(kod);
    KoszykiDokladne& kk = kody[kod];
    for (int i = 0; i < kStawki; ++i) {
      kk.netto[i] += d.b.netto[i];
      kk.vat[i] += d.b.vat[i];
    }
  }

  // Totals per code.
  for (const std::string& kod : kolejnosc) {
    // A copy, so the recomputation below leaves kody unchanged.
    KoszykiDokladne k = kody[kod];
    k.zaokraglij();
    // For one day of SD, each rate's gross is split again: 10.00 at 23% gives VAT
    // NEWROUND(10*23/123, 2) = 1.87 and net 8.13.
    if (kod == "SD " && o.od == o.do_) {
      // A day of receipts shows the VAT the fiscal printer computes from gross.
      const std::pair<Stawka, int> z_brutto[] = {{Stawka::S23, 23}, {Stawka::S08, 8},
                                                 {Stawka::S05, 5},  {Stawka::S22, 22},
                                                 {Stawka::S07, 7},  {Stawka::S03, 3}};
      for (auto [st2, r] : z_brutto) {
        const double b = k.netto[int(st2)] + k.vat[int(st2)];
        k.vat[int(st2)] = NEWROUND(b * r / (100 + r), 2);
        k.netto[int(st2)] = b - k.vat[int(st2)];
      }
    }
    std::string l1 = kod + " RAZEM    " + "BRUTTO:" + k11(k.netto_razem() + k.vat_razem());
    for (int i = 0; i < kStawki; ++i) l1 += k11(k.netto[i]);
    QOUT(l1);
    std::string l2 = std::string(17, ' ') + "  VAT:" + k11(k.vat_razem());
    for (int i = 0; i < kStawki; ++i) {
      if (kVat[i] != nullptr) l2 += k11(k.vat[i]);
    }
    QOUT(l2);
    QOUT(std::string(17, ' ') + "NETTO:" + k11(k.netto_razem()));
  }
  if (przeliczone) QOUT(uwaga_przeliczenia());
  QOUT(zamkniecie());
  QOUT();
  QOUT();
}

}  // namespace velt::tax
