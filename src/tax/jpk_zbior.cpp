// Collecting the documents of the JPK files: the lines of every period the
// dates touch, read through the store's month walker (the current period's
// open tables, other months opened shared and read-only in spare slots, so
// other workstations go on working),
// valued in złoty by the line value rules, summed per document and side into
// rate buckets; then the reverse-charge mirror, the completion of each
// record (contractor, tax number, number as reported, 50/50), and the
// consolidation of retail receipts into one row per day.
#include <algorithm>
#include <unordered_map>

#include "core/codepage.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/xbase/workarea.h"
#include "store/miesiace.h"
#include "store/skan.h"
#include "tax/jpk.h"
#include "tax/wartosci.h"

namespace velt::tax {

namespace {

// Gathers the JPK documents month by month, from the start date to the end. For each month it
// loads the code dictionary, the document headers, the stock cards and four contractor tables into
// an Okres. It then walks the document lines, filters them by date, side and code lists, and
// groups them by date, code, number and side into JpkDok records. Each line's złoty value from
// WARTOSC_PODATEK_FE is added to the record's rate buckets. Once a month's lines are read, its
// records are completed in key order, each possibly followed by a reverse-charge mirror, and
// appended to the result. KONSOLIDUJ_JPK then merges the chosen sale documents into one row per
// day and kind.
double r2(double x) {
  return ROUND(x, 2);
}

// Every live record of a table, in blocks; fields found by index once.
template <class Fn>
Status kazdy(xbase::WorkArea& a, Fn&& fn) {
  return store::SKANUJ(a, [&](const xbase::Record& r) {
    fn(r);
    return true;
  });
}

// The tables the collection reads in each month: in the current period its
// open tables, in any other month the files opened shared and read-only in
// spare slots (only while that month is read).
const std::vector<store::TabelaOkresu>& tabele_jpk() {
  static const std::vector<store::TabelaOkresu> t = {
      {"slow", "slowx", 109, 9},  {"dowod", "dowodx", 106, 6}, {"as", "asx", 102, 2},
      {"zo", "zox", 112, 3},      {"zd", "zdx", 113, 103},     {"zp", "zpx", 114, 104},
      {"zf", "zfx", 115, 203},    {"dow", "dowx", 105, 5}};
  return t;
}

using store::number_of;
using store::text_of;
// A negative index, meaning the field is absent, gives an empty Date.
Date d_at(const xbase::Record& r, int i) {
  return i < 0 ? Date() : Date::from_dbf(r.raw_at(i));
}

// The settings of one dictionary code, copied into Okres::typy and read by the rules and the
// completion step.
struct Typ {
  std::string r_p, s_z, opis, cuv, jpk_n, jpk_v, jpk_n2, jpk_v2, typ_dok, grupa, kto;
  bool jest = false;
};

struct Kontrahent {
  std::string nodb, nodb1, nodb2, uodb, kodb, modb, nip_kraj;
};

// One document header, stored under its code padded to 3 followed by its number right-aligned in
// 8.
struct Naglowek {
  std::string odbiorca, odbiorc1, nodb, nodb1, regon, nip_kraj, uodb, kodb, modb, waluta, spz;
  std::string jpk_xx, typ_dok, ksef, ksef_tn;
  double kurs = 0, kurs_1 = 0, netto = 0, vat = 0, reszta = 0, reszta_p = 0, tez = 0;
  Date data_wyd, data_fa;
};

// Only cards with a GTU position or a split-payment mark are stored.
struct Karta {
  int gr_tow = 0;    // GTU position 1..13, 0 none
  bool mpp = false;  // split-payment goods
};

// Tables of one period that the collection reads whole.
struct Okres {
  std::map<std::string, Typ> typy;                     // by RD (3 characters)
  std::unordered_map<std::string, Naglowek> naglowki;  // by RD + NRD
  std::unordered_map<std::string, Karta> karty;        // by MAG + INDEKS
  std::map<std::string, std::unordered_map<std::string, Kontrahent>> kontrahenci;  // by KTO
};

// Codes are keyed after padding to three characters, and emplace keeps the first entry when a code
// repeats.
Status czytaj_slow(xbase::WorkArea& a, Okres& o) {
  using store::POLE;
  const int rd = POLE(a, "RD"), opis = POLE(a, "OPIS"), r_p = POLE(a, "R_P"), s_z = POLE(a, "S_Z"),
            cuv = POLE(a, "CUV"), jn = POLE(a, "JPK_N"), jv = POLE(a, "JPK_V"),
            jn2 = POLE(a, "JPK_N2"), jv2 = POLE(a, "JPK_V2"), typ = POLE(a, "TYP_DOK"),
            grupa = POLE(a, "GRUPA"), kto = POLE(a, "KTO");
  return kazdy(a, [&](const xbase::Record& r) {
    Typ t;
    t.jest = true;
    t.r_p = text_of(r, r_p);
    t.s_z = text_of(r, s_z);
    t.opis = text_of(r, opis);
    t.cuv = text_of(r, cuv);
    t.jpk_n = text_of(r, jn);
    t.jpk_v = text_of(r, jv);
    t.jpk_n2 = text_of(r, jn2);
    t.jpk_v2 = text_of(r, jv2);
    t.typ_dok = text_of(r, typ);
    t.grupa = text_of(r, grupa);
    t.kto = text_of(r, kto);
    o.typy.emplace(PADR(text_of(r, rd), 3), std::move(t));
  });
}

// For example, code "FV" with number " 12" gives the key "FV " followed by "12" right-aligned in
// eight characters. Unlike the dictionary, a later duplicate header overwrites the earlier one.
Status czytaj_naglowki(xbase::WorkArea& a, Okres& o) {
  using store::POLE;
  const int rd = POLE(a, "RD"), nrd = POLE(a, "NRD"), odb = POLE(a, "ODBIORCA"),
            odb1 = POLE(a, "ODBIORC1"), nodb = POLE(a, "NODB"), nodb1 = POLE(a, "NODB1"),
            regon = POLE(a, "REGON"), kraj = POLE(a, "NIP_KRAJ"), uodb = POLE(a, "UODB"),
            kodb = POLE(a, "KODB"), modb = POLE(a, "MODB"), wal = POLE(a, "WALUTA"),
            spz = POLE(a, "SPZ"), xx = POLE(a, "JPK_XX"), typ = POLE(a, "TYP_DOK"),
            ksef = POLE(a, "KSEF"), ksef_tn = POLE(a, "KSEF_TN"), kurs = POLE(a, "KURS"),
            kurs_1 = POLE(a, "KURS_1"), netto = POLE(a, "NETTO"), vat = POLE(a, "VAT"),
            reszta = POLE(a, "RESZTA"), reszta_p = POLE(a, "RESZTA_P"), tez = POLE(a, "TEZ"),
            dwyd = POLE(a, "DATA_WYD"), dfa = POLE(a, "DATA_FA");
  return kazdy(a, [&](const xbase::Record& r) {
    Naglowek h;
    h.odbiorca = text_of(r, odb);
    h.odbiorc1 = text_of(r, odb1);
    h.nodb = text_of(r, nodb);
    h.nodb1 = text_of(r, nodb1);
    h.regon = text_of(r, regon);
    h.nip_kraj = text_of(r, kraj);
    h.uodb = text_of(r, uodb);
    h.kodb = text_of(r, kodb);
    h.modb = text_of(r, modb);
    h.waluta = text_of(r, wal);
    h.spz = text_of(r, spz);
    h.jpk_xx = text_of(r, xx);
    h.typ_dok = text_of(r, typ);
    h.ksef = text_of(r, ksef);
    h.ksef_tn = text_of(r, ksef_tn);
    h.kurs = number_of(r, kurs);
    h.kurs_1 = number_of(r, kurs_1);
    h.netto = number_of(r, netto);
    h.vat = number_of(r, vat);
    h.reszta = number_of(r, reszta);
    h.reszta_p = number_of(r, reszta_p);
    h.tez = number_of(r, tez);
    h.data_wyd = d_at(r, dwyd);
    h.data_fa = d_at(r, dfa);
    o.naglowki[PADR(text_of(r, rd), 3) + PADL(ALLTRIM(text_of(r, nrd)), 8)] = std::move(h);
  });
}

// GR_TOW counts only as one or two digits in the range 1..13, so "7" gives 7 while "14" and "A1"
// give 0. The split-payment mark comes from "MPP" in PKWIU or "VELT" in either of the other two
// fields. The key joins MAG and INDEKS without trimming.
Status czytaj_karty(xbase::WorkArea& a, Okres& o) {
  using store::POLE;
  const int mag = POLE(a, "MAG"), ind = POLE(a, "INDEKS"), gr = POLE(a, "GR_TOW"),
            pkwiu = POLE(a, "PKWIU"), twok = POLE(a, "T_W_O_K"), sww = POLE(a, "SWW");
  return kazdy(a, [&](const xbase::Record& r) {
    const std::string g = ALLTRIM(text_of(r, gr));
    int n = 0;
    if (!g.empty() && g.size() <= 2 && g.find_first_not_of("0123456789") == std::string::npos)
      n = std::stoi(g);
    if (n < 1 || n > 13) n = 0;
    const bool mpp = text_of(r, pkwiu).find("MPP") != std::string::npos ||
                     text_of(r, twok).find("VELT") != std::string::npos ||
                     text_of(r, sww).find("VELT") != std::string::npos;
    if (n != 0 || mpp) o.karty[text_of(r, mag) + text_of(r, ind)] = Karta{n, mpp};
  });
}

// Contractors of one kind are keyed by ODB padded to 8, and the first of any duplicates is kept.
Status czytaj_kontrahentow(xbase::WorkArea& a, const std::string& kto, Okres& o) {
  using store::POLE;
  const int odb = POLE(a, "ODB"), nodb = POLE(a, "NODB"), nodb1 = POLE(a, "NODB1"),
            nodb2 = POLE(a, "NODB2"), uodb = POLE(a, "UODB"), kodb = POLE(a, "KODB"),
            modb = POLE(a, "MODB"), kraj = POLE(a, "NIP_KRAJ");
  auto& m = o.kontrahenci[kto];
  return kazdy(a, [&](const xbase::Record& r) {
    Kontrahent k{text_of(r, nodb), text_of(r, nodb1), text_of(r, nodb2), text_of(r, uodb),
                 text_of(r, kodb), text_of(r, modb),  text_of(r, kraj)};
    m.emplace(PADR(text_of(r, odb), 8), std::move(k));
  });
}

// A contractor is anonymous when ODB starts with one of the listed prefixes, or has "-FIZ" in
// characters 3 to 6, as in "AB-FIZ01".
bool anonimowy(std::string_view odb) {
  const std::string k = UPPER(odb);
  for (std::string_view p : {"ROZNI", "NIEZNAN", "RATY", "DETAL", "POLKARD", "POLCARD"})
    if (k.rfind(p, 0) == 0) return true;
  return k.size() >= 6 && k.substr(2, 4) == "-FIZ";
}

// For example, "123-456-78-90" becomes "1234567890".
std::string bez_kresek(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-') out += c;
  return out;
}

// The document number as reported (NR_FV), with its suffix.
std::string numer_dokumentu(JpkDok& d, const Typ& t, const Naglowek& h, const JpkSrodowisko& s,
                            bool stary_styl) {
  std::string& suf = d.sufiks;
  suf.clear();
  const Date data = d.data;
  if (s.j_zer_nrd == "T") suf = "/" + STR2(data.month());
  const std::string symbol = ALLTRIM(s.j_fv_symbo);
  if (t.opis.find("[SYMBOL]") != std::string::npos && !symbol.empty()) {
    suf += "/" + symbol;
  } else if (!symbol.empty()) {
    suf += symbol == "??" ? "/" + STR2(data.year() % 100) : "/" + symbol;
  }
  if (data >= Date::from_ymd(2027, 1, 1)) suf += "/" + STR2(data.year() % 100);
  const std::string rd = ALLTRIM(d.rd), nrd = ALLTRIM(d.nrd);
  const bool od_2026 = data >= Date::from_ymd(2026, 1, 1);
  if (d.zakup() && rd != "RR") {
    std::string n = ALLTRIM(h.odbiorca.substr(0, std::min<std::size_t>(30, h.odbiorca.size())));
    if (od_2026)
      if (auto p = n.find("  "); p != std::string::npos) n = TRIM(n.substr(0, p));
    return n;
  }
  // When the suffix starts with "/", only the day is written instead of the full date.
  const bool slash = !suf.empty() && suf[0] == '/';
  // A receipt (SD) without a ten-digit tax number is numbered "FIS" plus its date.
  if (d.rd == "SD " && bez_kresek(d.nip).size() != 10) {
    return "FIS " + (slash ? STR2(data.day()) : data.to_text()) + suf;
  }
  if (d.rd == "SE ") {
    if (s.znacznik("SE_SCAL.---"))
      return ALLTRIM(h.waluta) + " " + (slash ? STR2(data.day()) : data.to_text()) + suf;
    return rd + " " + nrd + (slash ? suf : "");
  }
  // In the old style, an 8-character number loses its first character and its leading zeros. For
  // example, "00001234" with code "FV " gives "FV 1234" followed by the suffix.
  if (stary_styl && nrd.size() == 8) {
    std::string n = nrd.substr(1);
    n.erase(0, std::min(n.find_first_not_of('0'), n.size()));
    return d.rd + n + suf;
  }
  if (s.znacznik("INSTALAT.TXT") || od_2026) return rd + "-" + nrd + suf;
  return d.rd + nrd + suf;
}

// The code is padded to two characters before the comparison. "22" and "23" fill the 22 bucket, "
// 7" and " 8" the 07 bucket, "12" and " 6" the 12 bucket, and " 0" gives net only. Every other
// code, a blank one included, falls into the 03 bucket.
void dodaj_do_koszyka(JpkDok& d, std::string_view kod, double netto, double vat, bool opakowanie,
                      const JpkSrodowisko& s) {
  const std::string k = PADR(kod, 2);
  if (k == "22" || k == "23") {
    d.n_22 += netto;
    d.p_22 += vat;
  } else if (k == " 7" || k == " 8") {
    d.n_07 += netto;
    d.p_07 += vat;
  } else if (k == " 0") {
    d.n_00 += netto;
  } else if (k == "ZW") {
    // Packaging lines stay out of the exempt bucket, and N_NP.--- keeps not-taxable nets out
    // entirely.
    if (!opakowanie) d.n_zw += netto;
  } else if (k == "NP") {
    if (!s.znacznik("N_NP.---")) d.n_np += netto;
  } else if (k == "12" || k == " 6") {
    d.n_12 += netto;
    d.p_12 += vat;
  } else {
    d.n_03 += netto;
    d.p_03 += vat;
  }
}

// The reverse-charge mirror of a finished record, if it has one.
std::optional<JpkDok> lustro(JpkDok& d) {
  const std::string n2 = ALLTRIM(d.jpk_n2), v2 = ALLTRIM(d.jpk_v2);
  if (n2.empty() && v2.empty()) return std::nullopt;
  if (v2 == "---") return std::nullopt;
  if (same_amount(d.netto, 0) && same_amount(d.podatek, 0) && same_amount(d.brutto, 0) &&
      same_amount(d.suma_netto(), 0))
    return std::nullopt;
  if (d.s_z != "S" && d.s_z != "Z") {
    d.jpk_v2 = "---";
    return std::nullopt;
  }
  JpkDok c = d;
  if (c.r_p == "P")
    c.r_p = "R";
  else if (c.r_p == "R")
    c.r_p = "P";
  c.s_z = d.s_z == "S" ? "Z" : "S";
  c.jpk_n = d.jpk_n2;
  c.jpk_v = c.s_z == "Z" ? "---" : d.jpk_v2;
  c.jpk_n2.clear();
  c.jpk_v2.clear();
  return c;
}

}  // namespace

// Copies the program's settings and checks each marker file once with FILE_X. From then on
// znacznik reads only this map.
JpkSrodowisko JpkSrodowisko::z_programu() {
  JpkSrodowisko s;
  s.j_df = J_DF;
  s.j_sd = J_SD;
  s.j_opa = J_OPA;
  s.j_mag_o = J_MAG_O;
  s.j_fv_symbo = J_FV_SYMBO;
  s.j_zer_nrd = J_ZER_NRD;
  s.j_mag_k = J_MAG_K;
  s.j_mag_u = J_MAG_U;
  for (const char* m :
       {"K11.TXT",      "K11_NP.TXT",   "K23.TXT",      "K23_5.TXT",    "K30.TXT",
        "K42.TXT",      "K42_0.---",    "K43.TXT",      "K43_5.TXT",    "N_NP.---",
        "RRR.TXT",      "CONFIGFE.TXT", "WALUTA.PLN",   "50_50.---",    "WYSTAWIO.---",
        "SCAL_SD.TXT",  "SCALVAT7.EXE", "SCAL_VAT.TXT", "INSTALAT.TXT", "SE_SCAL.---",
        "XMLDATAW.TXT", "ENOVA.TXT",    "JPKFADW.---",  "MPP.TXT",      "MPP.XXX"})
    s.znaczniki[m] = FILE_X(m);
  return s;
}

Result<std::vector<JpkDok>> ZBIERZ_JPK(const JpkUstawienia& u, const JpkSrodowisko& s,
                                       const JpkZbieranie& opcje) {
  const bool stary_styl = s.znacznik("SCALVAT7.EXE") || s.znacznik("SCAL_VAT.TXT");
  ZnacznikiVat zn;
  zn.rrr = s.znacznik("RRR.TXT");
  zn.configfe = s.znacznik("CONFIGFE.TXT");
  zn.waluta_pln = s.znacznik("WALUTA.PLN");
  zn.bez_50_50 = s.znacznik("50_50.---");

  // The run starts earlier only when both the earlier-codes list and its start date are given and
  // that date comes before u.od. Lines before u.od are then kept only for listed codes.
  Date start = u.od;
  if (!u.wczesniejsze.empty() && !u.wczesniejsze_od.empty() && u.wczesniejsze_od < u.od)
    start = u.wczesniejsze_od;
  std::vector<JpkDok> out;
  for (const std::string& okres : store::OKRESY(start, u.do_)) {
    // The month's tables while it is read; a missing or locked one ends the run.
    store::OtwartyOkres miesiac(okres, tabele_jpk());
    // A month that cannot be opened ends the whole run with an error naming the period, and
    // records from earlier months are discarded.
    if (!miesiac.ok()) return make_error(okres, miesiac.blad());
    const store::TabeleOkresu& t = miesiac.tabele();
    Okres o;
    if (Status st = czytaj_slow(*t["slow"], o); !st) return st.error();
    if (Status st = czytaj_naglowki(*t["dowod"], o); !st) return st.error();
    if (Status st = czytaj_karty(*t["as"], o); !st) return st.error();
    for (const auto& [plik, kto] :
         {std::pair<const char*, const char*>{"zo", "O"}, {"zd", "D"}, {"zp", "P"}, {"zf", "F"}})
      if (Status st = czytaj_kontrahentow(*t[plik], kto, o); !st) return st.error();

    xbase::WorkArea& lines = *t["dow"];
    using store::POLE;
    const int l_rd = POLE(lines, "RD"), l_nrd = POLE(lines, "NRD"), l_data = POLE(lines, "DATA"),
              l_r_p = POLE(lines, "R_P"), l_s_z = POLE(lines, "S_Z"), l_mag = POLE(lines, "MAG"),
              l_kto = POLE(lines, "KTO"), l_odb = POLE(lines, "ODB"),
              l_ind = POLE(lines, "INDEKS"), l_nazwa = POLE(lines, "NAZWA"),
              l_jm = POLE(lines, "JM"), l_nb = POLE(lines, "NB"), l_il = POLE(lines, "ILOSC"),
              l_cena = POLE(lines, "CENA"), l_cena0 = POLE(lines, "CENA0"),
              l_war = POLE(lines, "WARTOSC"), l_pod0 = POLE(lines, "PODATEK0"),
              l_pod = POLE(lines, "PODATEK"), l_dol = POLE(lines, "DOLAR_I"),
              l_lp = POLE(lines, "LP");
    // Documents by date + code + number + side (the key sorts in the work
    // table's order); lines of one document usually follow each other, so
    // the last key is tried first.
    std::unordered_map<std::string, std::size_t> indeks;
    std::vector<std::string> keys;
    std::vector<JpkDok> docs;
    std::vector<const Naglowek*> docs_h;
    // What the line value rules read of each document, made once.
    std::vector<TypVat> docs_tv;
    std::vector<NaglowekVat> docs_hv;
    std::vector<const Typ*> docs_t;
    static const Naglowek kBrakNaglowka;
    const std::string opa = ALLTRIM(s.j_opa), mag_o = PADR(s.j_mag_o, 1);
    const std::string start_dbf = start.to_dbf(), od_dbf = u.od.to_dbf(), do_dbf = u.do_.to_dbf(),
                      wcz_od_dbf = u.wczesniejsze_od.to_dbf();
    const bool filtruj_kody = !u.wybrane.empty() || !u.pominiete.empty();
    std::string key, last_key;
    std::size_t last_at = 0;
    // About one record per header (two for a reverse charge): reserved, so
    // that the records are not moved about while the lines are read.
    const std::size_t przewidywane = o.naglowki.size() + o.naglowki.size() / 8 + 16;
    indeks.reserve(przewidywane);
    keys.reserve(przewidywane);
    docs.reserve(przewidywane);
    docs_h.reserve(przewidywane);
    docs_tv.reserve(przewidywane);
    docs_hv.reserve(przewidywane);
    docs_t.reserve(przewidywane);
    out.reserve(out.size() + przewidywane);
    Status st = kazdy(lines, [&](const xbase::Record& r) {
      // Filters on the stored texts: dates as YYYYMMDD compare as text (a
      // blank date sorts before every date).
      const std::string_view dd = r.raw_at(l_data);
      // Lines outside the start..end range are dropped, and so are lines whose date is not 8
      // characters long.
      if (dd.size() != 8 || dd < start_dbf || dd > do_dbf) return;
      const std::string_view szv = r.raw_at(l_s_z);
      // A blank side becomes '?', and a line is kept only if its side character is in u.strony.
      const char side = szv.empty() || szv[0] == ' ' ? '?' : szv[0];
      if (u.strony.find(side) == std::string::npos) return;
      const std::string_view rdv = r.raw_at(l_rd);
      // Inside the period, the chosen and skipped code lists apply. Before u.od, only codes from
      // the earlier list dated on or after wczesniejsze_od pass.
      if (filtruj_kody || dd < od_dbf) {
        const std::string rd = PADR(rdv, 3);
        if (dd >= od_dbf) {
          if (!u.wybrane.empty() && !NA_LISCIE(u.wybrane, rd)) return;
          if (NA_LISCIE(u.pominiete, rd)) return;
        } else if (!NA_LISCIE(u.wczesniejsze, rd) || dd < wcz_od_dbf) {
          return;
        }
      }
      const std::string_view nrdv = r.raw_at(l_nrd);
      // The key is 20 characters: 8 for the date, the code padded to 3, the number right-aligned
      // in 8, and the side. substr(8, 3) and substr(11, 8) read the code and the number back.
      key.assign(dd);
      key.append(rdv.substr(0, 3));
      key.append(3 - std::min<std::size_t>(3, rdv.size()), ' ');
      // A full 8-character number that does not end in a blank is used as it stands.
      if (nrdv.size() == 8 && nrdv.back() != ' ')
        key.append(nrdv);
      else
        key.append(PADL(ALLTRIM(nrdv), 8));
      key += side == '?' ? ' ' : side;
      std::size_t at;
      if (!last_key.empty() && key == last_key) {
        at = last_at;
      } else if (auto it = indeks.find(key); it != indeks.end()) {
        at = it->second;
      } else {
        const std::string rd = key.substr(8, 3), nrd = key.substr(11, 8);
        const std::string s_z = std::string(szv.substr(0, 1));
        const Date data = Date::from_dbf(dd);
        auto th = o.naglowki.find(rd + nrd);
        const Naglowek& h = th == o.naglowki.end() ? kBrakNaglowka : th->second;
        auto tt = o.typy.find(rd);
        const Typ* t = tt == o.typy.end() ? nullptr : &tt->second;
        // Because no index entry is made for such a document, each of its lines repeats this check
        // and is skipped as well.
        if (t && rd == "KS " && s.znacznik("WYSTAWIO.---") &&
            h.odbiorca.find(", WYSTAWIONO") != std::string::npos)
          return;
        JpkDok d;
        d.data = data;
        d.rd = rd;
        d.nrd = nrd;
        d.r_p = text_of(r, l_r_p);
        d.s_z = s_z;
        d.odb = text_of(r, l_odb);
        d.kto = text_of(r, l_kto);
        // A code without a dictionary entry gets 50 hyphens as its description.
        d.opis = t ? TRIM(t->opis) : std::string(50, '-');
        if (t) {
          d.jpk_n = t->jpk_n;
          d.jpk_v = t->jpk_v;
          d.jpk_n2 = t->jpk_n2;
          d.jpk_v2 = t->jpk_v2;
          d.grupa = t->grupa;
        }
        d.odbiorca = h.odbiorca;
        d.jpk_xx = h.jpk_xx;
        // The header's document type wins over the dictionary's when it is not blank.
        d.typ_dok = !ALLTRIM(h.typ_dok).empty() ? h.typ_dok : (t ? t->typ_dok : std::string());
        d.ksef = h.ksef;
        d.ksef_tn = h.ksef_tn;
        at = docs.size();
        indeks.emplace(key, at);
        keys.push_back(key);
        docs.push_back(std::move(d));
        docs_h.push_back(&h);
        docs_t.push_back(t);
        // The rules look for words framed by blanks (" 100/100 ", " 50/50 "):
        // the padding is cut down to one blank, which keeps every such word
        // and spares a search through a field of blanks on every line.
        TypVat tv;
        if (t) tv = TypVat{t->r_p, t->s_z, TRIM(t->opis) + " "};
        docs_tv.push_back(std::move(tv));
        NaglowekVat hv;
        hv.odbiorca = TRIM(h.odbiorca) + " ";
        hv.waluta = h.waluta;
        hv.kurs = h.kurs;
        hv.kurs_1 = h.kurs_1;
        docs_hv.push_back(std::move(hv));
      }
      last_key = key;
      last_at = at;
      JpkDok& d = docs[at];
      const Naglowek& h = *docs_h[at];
      const Typ* typ = docs_t[at];
      LiniaVat lv;
      lv.nb = text_of(r, l_nb);
      lv.podatek0 = text_of(r, l_pod0);
      lv.ilosc = number_of(r, l_il);
      lv.cena = number_of(r, l_cena);
      lv.cena0 = number_of(r, l_cena0);
      lv.wartosc = number_of(r, l_war);
      lv.podatek = number_of(r, l_pod);
      lv.dolar_i = number_of(r, l_dol);
      // An "RU " line of a gross document counts as outside the tax scope,
      // as the registers' repair leaves it; the tables are not written here.
      if (d.rd == "RU " && d.data.year() >= 2011 && ALLTRIM(lv.nb) == "B" &&
          ALLTRIM(lv.podatek0) != "NP" && typ != nullptr &&
          typ->opis.find("%RACHUNEK%") != std::string::npos &&
          typ->opis.find("KOMIS") == std::string::npos) {
        lv.podatek0 = "NP";
        lv.podatek = 0;
      }
      const WartoscFe fe = WARTOSC_PODATEK_FE(lv, docs_hv[at], docs_tv[at], zn, h.kurs);
      const double v = fe.wartosc, t = fe.podatek;
      const std::string mag = text_of(r, l_mag);
      const std::string ind = text_of(r, l_ind);
      const bool opakowanie = ALLTRIM(ind) == opa || mag == mag_o;
      // Purchases and net lines ("N") treat the value as net and add the tax to gross. Gross lines
      // treat the value as gross, so a line of 123 with tax 23 adds 123 to gross and 100 to the
      // bucket net. d.netto changes only on net lines and is recomputed later from the buckets.
      const bool na_netto = d.zakup() || ALLTRIM(lv.nb) == "N";
      if (na_netto) {
        d.brutto += v + t;
        d.netto += v;
        dodaj_do_koszyka(d, lv.podatek0, v, t, opakowanie, s);
      } else {
        d.brutto += v;
        dodaj_do_koszyka(d, lv.podatek0, v - t, t, opakowanie, s);
      }
      // GTU marks are set only for sale documents, while the split-payment mark is set for any
      // document.
      if (auto k = o.karty.find(mag + ind); k != o.karty.end()) {
        if (d.sprzedaz() && k->second.gr_tow > 0) d.gtu[k->second.gr_tow - 1] = '1';
        if (k->second.mpp) d.towar_mpp = true;
      }
      if (opcje.linie) {
        JpkLinia l;
        l.mag = mag;
        l.indeks = ind;
        l.nazwa = text_of(r, l_nazwa);
        l.jm = text_of(r, l_jm);
        l.nb = lv.nb;
        l.podatek0 = lv.podatek0;
        l.ilosc = lv.ilosc;
        l.cena = lv.cena;
        l.cena0 = lv.cena0;
        l.wartosc = v;
        l.podatek = t;
        l.lp = text_of(r, l_lp);
        d.linie.push_back(std::move(l));
      }
    });
    if (!st) return st.error();

    // Completing each record of the period, in the work table's order.
    std::vector<std::size_t> order(docs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t i : order) {
      JpkDok d = std::move(docs[i]);
      const Naglowek& h = *docs_h[i];
      auto tt = o.typy.find(d.rd);
      const Typ t = tt == o.typy.end() ? Typ{} : tt->second;
      if (zn.rrr) {
        d.reszta = h.reszta;
        d.reszta_p = h.reszta_p;
      }
      // Net is recomputed from the buckets before lustro runs, so its zero-amount test sees the
      // summed lines.
      d.netto = d.suma_netto();
      std::optional<JpkDok> m = lustro(d);
      // The record and its mirror, if there is one, are completed the same way from the same
      // header.
      for (JpkDok* rec : {&d, m ? &*m : nullptr}) {
        if (!rec) continue;
        JpkDok& x = *rec;
        // Buckets rounded; the remainders of "RRR.TXT" go to the 23 % bucket.
        for (double* b : {&x.n_22, &x.n_07, &x.n_00, &x.n_zw, &x.n_np, &x.n_12, &x.n_03, &x.p_22,
                          &x.p_07, &x.p_12, &x.p_03})
          *b = r2(*b);
        // The RRR remainders are added after rounding, and they go into the mirror too.
        if (zn.rrr) {
          x.n_22 += x.reszta;
          x.p_22 += x.reszta_p;
        }
        // Gross is rebuilt from the rounded buckets and replaces the sum of the lines.
        x.brutto = r2(x.suma_netto() + x.p_22 + x.p_07 + x.p_12 + x.p_03);
        // Contractor: name lines, address and country.
        const std::string kto = ALLTRIM(x.kto);
        const Kontrahent* k = nullptr;
        if (auto km = o.kontrahenci.find(kto); km != o.kontrahenci.end()) {
          auto kk = km->second.find(PADR(x.odb, 8));
          if (kk != km->second.end()) k = &kk->second;
        }
        const bool anon = anonimowy(x.odb);
        std::string name = TRIM(h.nodb);
        std::string name2 = TRIM(h.nodb1);
        if (name.empty() && k) name = TRIM(k->nodb);
        if (name2.empty() && k && kto == "O")
          name2 = ALLTRIM(TRIM(k->nodb1) + " " + TRIM(k->nodb2));
        // Names come from the header first and from the contractor as a fallback. The second name
        // line is taken only for kind "O", and a record left with no name is called "DETAL".
        x.nodb = name.empty() && name2.empty() ? std::string("DETAL") : ALLTRIM(name + " " + name2);
        // Address and country come from the contractor unless it is anonymous. A non-blank country
        // in the header overrides either source.
        if (k && !anon) {
          x.uodb = k->uodb;
          x.kodb = k->kodb;
          x.modb = k->modb;
          x.nip_kraj = k->nip_kraj;
        } else {
          x.uodb = h.uodb;
          x.kodb = h.kodb;
          x.modb = h.modb;
          x.nip_kraj = h.nip_kraj;
        }
        if (!ALLTRIM(h.nip_kraj).empty()) x.nip_kraj = h.nip_kraj;
        // Group and tax number.
        std::string grupa;
        // Purchases become KOSZT or ZAKUP, and sales become FISKA for codes starting with "S"
        // whose third character is not "-", or SPRZE otherwise. Corrections (R_P "K") get the K_
        // variants, and a group set in the dictionary overrides all of these.
        const bool koszt = x.rd == "PK " || t.opis.find("KOSZT") != std::string::npos;
        if (x.zakup())
          grupa = koszt ? (x.r_p == "K" ? "K_KOS" : "KOSZT") : (x.r_p == "K" ? "K_ZAK" : "ZAKUP");
        else if (x.rd[0] == 'S' && x.rd[2] != '-')
          grupa = x.r_p == "K" ? "K_FIS" : "FISKA";
        else
          grupa = x.r_p == "K" ? "K_SPR" : "SPRZE";
        if (!ALLTRIM(t.grupa).empty()) grupa = ALLTRIM(t.grupa);
        x.grupa = grupa;
        // The tax number is the header's REGON without blanks or hyphens. Receipt groups need at
        // least 10 characters and all others at least 6, or the number is cleared.
        std::string nip = bez_kresek(h.regon);
        const bool paragon = grupa == "FISKA" || grupa == "K_FIS" || x.rd == "SD " || x.rd == "SD-";
        if (paragon && nip.size() < 10) nip.clear();
        if (nip.size() < 6) nip.clear();
        x.nip = nip;
        x.waluta = h.waluta;
        x.kurs = h.kurs;
        // The foreign-currency amount is kept only for a rate that is positive and not 1.
        if (h.kurs > 0 && h.kurs != 1) x.war_wal = h.netto + h.vat;
        x.data_wyd = !h.data_wyd.empty() && !(x.sprzedaz() && s.znacznik("XMLDATAW.TXT"))
                         ? h.data_wyd
                         : x.data;
        x.data_fa = h.data_fa.empty() ? x.data : h.data_fa;
        x.spz = h.spz;
        // The payment term is the document date plus TEZ days, with the fraction dropped.
        x.termin = x.data + static_cast<int>(h.tez);
        x.fiskalna = x.sprzedaz() && NA_LISCIE(LISTA_KODOW(s.j_df), x.rd) ? "T" : "";
        x.detaliczna =
            x.fiskalna == "T" && t.opis.find("FAKTUR") != std::string::npos && x.rd != "FD " ? "T"
                                                                                             : "";
        x.eksport = (x.sprzedaz() && t.opis.find("EXPORT") != std::string::npos) ||
                            t.opis.find("WALUT") != std::string::npos
                        ? "T"
                        : "";
        x.uwagi = UPPER(h.odbiorca + " " + h.odbiorc1);
        x.nr_kor = TRIM(h.odbiorca.substr(0, std::min<std::size_t>(30, h.odbiorca.size())));
        x.powod_kor = TRIM(h.odbiorc1.substr(0, std::min<std::size_t>(30, h.odbiorc1.size())));
        // 50/50: half of each VAT bucket moves into its net.
        const bool pol = (t.opis.find(" 50/50 ") != std::string::npos ||
                          h.odbiorca.find(" 50/50 ") != std::string::npos) &&
                         h.odbiorca.find(" 100/100 ") == std::string::npos;
        if (pol) {
          auto half = [](double& n, double& p) {
            const double keep = r2(p / 2);
            n += p - keep;
            p = keep;
          };
          half(x.n_22, x.p_22);
          half(x.n_07, x.p_07);
          half(x.n_12, x.p_12);
          half(x.n_03, x.p_03);
        }
        x.nr_fv = numer_dokumentu(x, t, h, s, stary_styl);
        // A sale with a code starting with "F" whose receiver equals J_SD becomes "FP". Otherwise
        // the dictionary's type, when set, replaces the header's.
        if (x.sprzedaz() && x.rd[0] == 'F' && !ALLTRIM(s.j_sd).empty() &&
            ALLTRIM(h.odbiorca) == ALLTRIM(s.j_sd))
          x.typ_dok = "FP";
        else if (!ALLTRIM(t.typ_dok).empty())
          x.typ_dok = t.typ_dok;
        // Net and tax are derived last, after 50/50 has changed the buckets.
        x.netto = r2(x.suma_netto());
        x.podatek = r2(x.brutto - x.netto);
        out.push_back(std::move(x));
      }
    }
  }
  return KONSOLIDUJ_JPK(std::move(out), u, s);
}

// Works in two passes. The first renumbers and anonymises each document chosen for merging. The
// second sums documents that share a key into the first one of their group, keeping the unmerged
// ones in place.
std::vector<JpkDok> KONSOLIDUJ_JPK(std::vector<JpkDok> docs, const JpkUstawienia& u,
                                   const JpkSrodowisko& s) {
  const std::string co = LISTA_KODOW(u.co_scalic);
  const std::string df = LISTA_KODOW(s.j_df);
  for (JpkDok& d : docs) {
    // A document counts as a receipt when its code is on the fiscal list and starts with "S", and
    // the file is quarterly, or its payment form is "G", or SCAL_SD.TXT is present.
    const bool paragon = NA_LISCIE(df, d.rd) && d.rd[0] == 'S' &&
                         (u.kwartalny || ALLTRIM(d.spz) == "G" || s.znacznik("SCAL_SD.TXT"));
    const bool krotki_nip = d.nip.size() < 10;
    bool scal;
    // Without a co_scalic list, sale receipts lacking a ten-character tax number are merged. With
    // a list, sales of the listed codes are merged unless they are receipts that do have a full
    // tax number.
    if (co.empty())
      scal = d.sprzedaz() && paragon && krotki_nip;
    else
      scal = d.sprzedaz() && NA_LISCIE(co, d.rd) && (!paragon || krotki_nip);
    if (!scal) continue;
    if (s.znacznik("SCAL_SD.TXT")) d.spz = "G";
    const bool waluta = !ALLTRIM(d.waluta).empty() && ALLTRIM(d.waluta) != "PLN";
    // The kind digit is 9 for a foreign currency, 0 for payment form "G" and 1 otherwise. It
    // follows the day and month digits, and the whole is read as a number, which drops leading
    // zeros, then padded to 8.
    const std::string rodzaj = waluta ? "9" : (ALLTRIM(d.spz) == "G" ? "0" : "1");
    d.nrd = PADL(std::to_string(std::stol(STR2(d.data.day()) + STR2(d.data.month()) + rodzaj)), 8);
    d.nr_fv = d.data.to_dbf();
    if (co.empty()) {
      d.odb = waluta ? "DETAL" + ALLTRIM(d.waluta) : "DETAL_" + ALLTRIM(d.spz);
      d.nodb = d.odb + " sprzeda\xBE zbiorczo";
    } else {
      d.odb.clear();
      d.nodb = "sprzeda\xBE zbiorczo";
    }
    d.uodb.clear();
    d.kodb.clear();
    d.modb.clear();
    d.nip_kraj.clear();
    d.nip.clear();
    d.gtu = std::string(13, ' ');
    d.typ_dok = "RO";
    d.scalony = true;
  }
  // Summed per day, code, number, side, payment form and currency.
  std::vector<JpkDok> out;
  out.reserve(docs.size());
  std::map<
      std::tuple<std::int32_t, std::string, std::string, std::string, std::string, std::string>,
      std::size_t>
      at;
  for (JpkDok& d : docs) {
    if (!d.scalony) {
      out.push_back(std::move(d));
      continue;
    }
    auto key =
        std::make_tuple(d.data.days(), d.rd, d.nrd, d.s_z, ALLTRIM(d.spz), ALLTRIM(d.waluta));
    auto it = at.find(key);
    if (it == at.end()) {
      at.emplace(key, out.size());
      out.push_back(std::move(d));
      continue;
    }
    // The first document of a group keeps its texts. The others add their amounts and lines, and
    // net and tax are recomputed below.
    JpkDok& t = out[it->second];
    t.war_wal += d.war_wal;
    t.brutto += d.brutto;
    for (auto [a, b] : {std::pair{&t.n_22, &d.n_22},
                        {&t.n_07, &d.n_07},
                        {&t.n_00, &d.n_00},
                        {&t.n_zw, &d.n_zw},
                        {&t.n_np, &d.n_np},
                        {&t.n_12, &d.n_12},
                        {&t.n_03, &d.n_03},
                        {&t.p_22, &d.p_22},
                        {&t.p_07, &d.p_07},
                        {&t.p_12, &d.p_12},
                        {&t.p_03, &d.p_03}})
      *a += *b;
    for (JpkLinia& l : d.linie) t.linie.push_back(std::move(l));
  }
  for (JpkDok& d : out) {
    // VAT is recomputed for every row with a blank number or code "SD ", whether merged or not.
    if (ALLTRIM(d.nrd).empty() || d.rd == "SD ") {
      // VAT of receipts out of the gross of each bucket, as the fiscal printer counts it.
      const bool przed_2011 = d.data.year() < 2011;
      // The VAT is taken out of each bucket's gross at the bucket's rate. For example, net 100.00
      // and VAT 22.99 at 23 % give gross 122.99, VAT 23.00 and net 99.99.
      auto z_brutto = [](double& n, double& p, double stawka) {
        const double g = n + p;
        p = r2(g * stawka / (100 + stawka));
        n = r2(g - p);
      };
      z_brutto(d.n_22, d.p_22, przed_2011 ? 22 : 23);
      z_brutto(d.n_07, d.p_07, przed_2011 ? 7 : 8);
      z_brutto(d.n_12, d.p_12, przed_2011 ? 12 : 6);
      z_brutto(d.n_03, d.p_03, przed_2011 ? 3 : 5);
    }
    // Every output row gets its net, gross and tax rounded to grosze, with tax as gross minus net.
    d.netto = r2(d.suma_netto());
    d.brutto = r2(d.brutto);
    d.podatek = r2(d.brutto - d.netto);
  }
  return out;
}

}  // namespace velt::tax
