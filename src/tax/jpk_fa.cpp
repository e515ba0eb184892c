// JPK_FA (4) and JPK_MAG (1): the invoices and the warehouse documents of a
// period, from the same collected documents as the VAT file and their lines.
#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "tax/jpk.h"
#include "tax/wartosci.h"
#include "tax/xml.h"

namespace velt::tax {

namespace {

// The schema-instance namespace is declared on the root of both files.
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// Every line amount, line price and warehouse value passes through this two-decimal rounding
// before it is written or summed.
double r2(double x) {
  return ROUND(x, 2);
}

std::string tekst(std::string_view cp, std::string_view mode) {
  // An empty result becomes "brak", so a blank source never writes an empty element; a blank
  // contractor name, for example, is written as "brak".
  std::string t = KONWERTUTF(ALLTRIM(cp), mode);
  return t.empty() ? std::string("brak") : t;
}

std::string adres(std::string_view kod, std::string_view miasto, std::string_view ulica) {
  // Trimmed parts that are not blank are joined with single spaces; for example " A", "", "B "
  // give "A B". All-blank parts give an empty string, which callers test.
  std::string a;
  for (std::string_view p : {kod, miasto, ulica}) {
    const std::string t = ALLTRIM(p);
    if (!t.empty()) a += (a.empty() ? "" : " ") + t;
  }
  return a;
}

// The rate as the invoice files spell it: "23", "8", "0", "zw", "np"; empty
// for codes the schema has no value for.
std::string stawka_fa(std::string_view kod) {
  // Lowercasing after trimming lets " ZW " match "zw". A code outside the list, such as "15",
  // gives an empty string, and the caller then leaves P_12 out.
  std::string k = LOWER(ALLTRIM(kod));
  static constexpr std::string_view kZnane[] = {"23", "22", "8",  "7",  "5", "4",
                                                "3",  "0",  "zw", "oo", "np"};
  for (std::string_view z : kZnane)
    if (k == z) return k;
  return {};
}

// The line's net and gross amounts and unit prices in złoty.
struct Kwoty {
  // Each of the four amounts is rounded to two decimals by kwoty_linii.
  double netto, brutto, cena_netto, cena_brutto;
};

Kwoty kwoty_linii(const JpkDok& d, const JpkLinia& l) {
  // The rate is read from the rate code only for the unit-price conversion; the line's own tax
  // amount gives net and gross.
  const double stawka = VAL(l.podatek0);
  Kwoty k{};
  // Purchases, and sales lines not marked "B", hold a net value in `wartosc`. For example, wartosc
  // 100, podatek 23, rate 23 and price 10 give net 100, gross 123, net price 10 and gross price
  // 12.30.
  const bool na_netto = d.zakup() || ALLTRIM(l.nb) != "B";
  // Documents with s_z "D" take their price from cena0, all others from cena; both go through the
  // exchange rate of the document.
  const double cena = KWOTA_KURS(d.s_z == "D" ? l.cena0 : l.cena, d.kurs);
  if (na_netto) {
    k.netto = r2(l.wartosc);
    k.brutto = r2(l.wartosc + l.podatek);
    k.cena_netto = r2(cena);
    k.cena_brutto = r2(cena * (1 + stawka / 100));
  } else {
    k.brutto = r2(l.wartosc);
    k.netto = r2(l.wartosc - l.podatek);
    k.cena_brutto = r2(cena);
    k.cena_netto = r2(cena / (1 + stawka / 100));
  }
  return k;
}

std::string ilosc(double q) {
  // Trailing zeros and then a bare point are dropped, so a value written as 2.500000 becomes "2.5"
  // and one written as 3.000000 becomes "3".
  std::string s = xml_decimal(q, 6);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The header is shared by both files. The creation time is written in UTC, and the default
// currency is written only when `waluta` is set, which only the warehouse file does.
void naglowek(XmlWriter& w, const char* kod_sys, const char* kod, int wariant, int cel,
              const Date& od, const Date& do_, std::time_t t, bool waluta, const JpkFirma& f) {
  w.open("tns:Naglowek");
  w.text_utf8("tns:KodFormularza", kod, {{"kodSystemowy", kod_sys}, {"wersjaSchemy", "1-0"}});
  w.integer("tns:WariantFormularza", wariant);
  w.integer("tns:CelZlozenia", cel);
  w.text_utf8("tns:DataWytworzeniaJPK", xml_utc_time(t, true));
  w.text_utf8("tns:DataOd", xml_date(od));
  w.text_utf8("tns:DataDo", xml_date(do_));
  if (waluta) w.text_utf8("tns:DomyslnyKodWaluty", "PLN");
  w.text_utf8("tns:KodUrzedu", ALLTRIM(f.podatnik.kod_us));
  w.close();
}

void adres_podmiotu(XmlWriter& w, const JpkFirma& f, std::string_view mode, bool poczta) {
  // The country is always PL, and each part goes through tekst, so a blank part reads "brak".
  // Poczta appears only when `poczta` is set, which only the warehouse file does.
  w.open("tns:AdresPodmiotu");
  w.text_utf8("etd:KodKraju", "PL");
  w.text_utf8("etd:Wojewodztwo", tekst(f.woj, mode));
  w.text_utf8("etd:Powiat", tekst(f.pow, mode));
  w.text_utf8("etd:Gmina", tekst(f.gmina, mode));
  w.text_utf8("etd:Ulica", tekst(f.ulica, mode));
  w.text_utf8("etd:NrDomu", tekst(f.nr_domu, mode));
  w.text_utf8("etd:Miejscowosc", tekst(f.miejscowosc, mode));
  w.text_utf8("etd:KodPocztowy", tekst(f.kod_pocztowy, mode));
  if (poczta) w.text_utf8("etd:Poczta", tekst(f.poczta, mode));
  w.close();
}

// The office code must be a full four-digit code here, and the REGON is
// asked only by the warehouse file, which writes it.
std::vector<std::string> braki_firmy(const JpkFirma& f, bool regon) {
  // Names are collected in a fixed order: office code, then REGON, then whatever BRAKI_FIRMY_JPK
  // reports. An empty result means nothing is missing.
  std::vector<std::string> b;
  if (ALLTRIM(f.podatnik.kod_us).size() != 4) b.push_back("Kod urzedu");
  if (regon && ALLTRIM(f.regon).empty()) b.push_back("Regon");
  for (std::string& x : BRAKI_FIRMY_JPK(f)) b.push_back(std::move(x));
  return b;
}

Error brak_danych(const std::vector<std::string>& b) {
  // For example, {"Kod urzedu", "Regon"} gives the message ending "Kod urzedu, Regon".
  std::string s;
  for (const std::string& x : b) s += (s.empty() ? "" : ", ") + x;
  return make_error("firmajpk", "brak danych firmy do JPK: " + s);
}

}  // namespace

bool PODZIELONA_PLATNOSC(const JpkDok& d, bool mpp_zawsze, bool mpp_kazda_kwota) {
  // Only sales documents of kind R or K can qualify. The "MPP.---" veto must come before the plain
  // "MPP" searches below, because it also contains "MPP".
  if (!d.sprzedaz() || (d.r_p != "R" && d.r_p != "K")) return false;
  if (d.opis.find("MPP.---") != std::string::npos) return false;
  const std::string spz = ALLTRIM(d.spz);
  const bool przelew = spz == "P" || spz == "H" || spz == "F" || spz == "N";
  if (!przelew) return false;
  // The goods route applies only from the fixed date in the code; earlier documents can qualify
  // only through the final remarks test.
  const bool od_listopada = d.data >= Date::from_ymd(2019, 11, 1);
  const bool towary =
      od_listopada && (d.towar_mpp || mpp_zawsze || (d.opis.find("MPP") != std::string::npos));
  // A positive gross of any size passes when every amount is asked for or the remarks start with
  // "MPP ". For example, gross 500 with remarks "MPP x" and the goods condition met gives true.
  const bool prog = d.brutto >= 15000 ||
                    (d.brutto > 0 && (mpp_kazda_kwota || LTRIM(d.uwagi).rfind("MPP ", 0) == 0));
  if (towary && prog) return true;
  // Without the goods route, gross at or above the threshold with "MPP" anywhere in the remarks
  // still qualifies; the same remarks with gross 500 give false.
  return d.brutto >= 15000 && d.uwagi.find("MPP") != std::string::npos;
}

Result<std::string> JPK_FA_XML(const JpkFaPlik& f) {
  // Missing company data returns an error before any XML is built.
  if (auto b = braki_firmy(f.firma, false); !b.empty()) return brak_danych(b);
  const std::string& mode = f.konwersja;
  XmlWriter w(true);
  w.open(
      "tns:JPK",
      {{"xmlns:etd", "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/"},
       {"xmlns:kck", "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/"},
       {"xmlns:tns", "http://jpk.mf.gov.pl/wzor/2022/02/17/02171/"},
       {"xmlns:xsi", kXsi}});
  // The header, then the subject, the invoices with their control, the lines and the line control:
  // the file is written in this order.
  naglowek(w, "JPK_FA (4)", "JPK_FA", 4, f.cel, f.od, f.do_, f.utworzono, false, f.firma);
  w.open("tns:Podmiot1");
  w.open("tns:IdentyfikatorPodmiotu");
  w.text_utf8("tns:NIP", f.firma.podatnik.nip);
  w.text_utf8("tns:PelnaNazwa", tekst(f.firma.nazwa, mode));
  w.close();
  adres_podmiotu(w, f.firma, mode, false);
  w.close();

  // Each document once (a reverse charge's second side is the same invoice).
  std::vector<const JpkDok*> faktury;
  for (const JpkDok& d : *f.dok) {
    if (!d.sprzedaz() && !d.zakup()) continue;
    // Only neighbouring records with the same rd and nrd are merged, so this depends on the
    // collection keeping both sides of a document next to each other.
    if (!faktury.empty() && faktury.back()->rd == d.rd && faktury.back()->nrd == d.nrd) continue;
    faktury.push_back(&d);
  }
  // The street and house number are joined first; when both are blank, the lone space is trimmed
  // away by adres.
  const std::string firma_adres =
      adres(f.firma.kod_pocztowy, f.firma.miejscowosc, f.firma.ulica + " " + f.firma.nr_domu);
  double wartosc = 0;
  for (const JpkDok* dp : faktury) {
    const JpkDok& d = *dp;
    w.open("tns:Faktura");
    const std::string wal = ALLTRIM(d.waluta);
    w.text_utf8("tns:KodWaluty", wal.empty() ? "PLN" : wal);
    w.text_utf8("tns:P_1", xml_date(d.data));
    w.text_utf8("tns:P_2A", tekst(d.nr_fv, mode));
    const std::string partner_adres = KONWERTUTF(adres(d.kodb, d.modb, d.uodb), mode);
    const std::string nip = ALLTRIM(d.nip);
    const std::string kraj = ALLTRIM(d.nip_kraj);
    // On sales the contractor fills P_3A/P_3B and P_5, and the company fills P_3C/P_3D and P_4;
    // purchases swap the two sides. A partner NIP equal to "brak" is left out only on sales.
    if (d.sprzedaz()) {
      w.text_utf8("tns:P_3A", tekst(d.nodb, mode));
      if (!partner_adres.empty()) w.text_utf8("tns:P_3B", partner_adres);
      w.text_utf8("tns:P_3C", tekst(f.firma.nazwa, mode));
      w.text_utf8("tns:P_3D", tekst(firma_adres, mode));
      if (!ALLTRIM(f.firma.kraj).empty()) w.text_utf8("tns:P_4A", ALLTRIM(f.firma.kraj));
      w.text_utf8("tns:P_4B", f.firma.podatnik.nip);
      if (!kraj.empty()) w.text_utf8("tns:P_5A", kraj);
      if (!nip.empty() && nip != "brak") w.text_utf8("tns:P_5B", KONWERTUTF(nip, mode));
    } else {
      w.text_utf8("tns:P_3A", tekst(f.firma.nazwa, mode));
      w.text_utf8("tns:P_3B", tekst(firma_adres, mode));
      w.text_utf8("tns:P_3C", tekst(d.nodb, mode));
      // Unlike the sales branch, which omits an empty partner address, purchases write "brak".
      w.text_utf8("tns:P_3D", partner_adres.empty() ? std::string("brak") : partner_adres);
      if (!kraj.empty()) w.text_utf8("tns:P_4A", kraj);
      if (!nip.empty()) w.text_utf8("tns:P_4B", KONWERTUTF(nip, mode));
      if (!ALLTRIM(f.firma.kraj).empty()) w.text_utf8("tns:P_5A", ALLTRIM(f.firma.kraj));
      w.text_utf8("tns:P_5B", f.firma.podatnik.nip);
    }
    // The delivery date falls back to the document date when the flag is set or the issue date is
    // empty.
    w.text_utf8("tns:P_6",
                xml_date(f.data_dok_jako_dostawa || d.data_wyd.empty() ? d.data : d.data_wyd));
    // Rate buckets: 23 %, 8 %, 5 % (with the old 6 % of the same group), then
    // the nets without VAT: outside the country (NP), 0 %, exempt.
    const std::pair<double, double> pary[] = {
        {d.n_22, d.p_22}, {d.n_07, d.p_07}, {d.n_03 + d.n_12, d.p_03 + d.p_12}};
    for (int i = 0; i < 3; ++i) {
      // A rate bucket is written only when its net or its tax is non-zero; i+1 numbers them P_13_1
      // to P_13_3 and P_14_1 to P_14_3.
      if (same_amount(pary[i].first, 0) && same_amount(pary[i].second, 0)) continue;
      w.amount("tns:P_13_" + std::to_string(i + 1), pary[i].first);
      w.amount("tns:P_14_" + std::to_string(i + 1), pary[i].second);
    }
    if (!same_amount(d.n_np, 0)) w.amount("tns:P_13_5", d.n_np);
    if (!same_amount(d.n_00, 0)) w.amount("tns:P_13_6", d.n_00);
    if (!same_amount(d.n_zw, 0)) w.amount("tns:P_13_7", d.n_zw);
    w.amount("tns:P_15", d.brutto);
    const bool kasowa = d.opis.find("METODA KASOWA") != std::string::npos;
    w.text_utf8("tns:P_16", kasowa ? "true" : "false");
    w.text_utf8("tns:P_17", "false");
    // True when either of the two markings is non-blank.
    w.text_utf8("tns:P_18",
                !ALLTRIM(d.jpk_n2).empty() || !ALLTRIM(d.jpk_v2).empty() ? "true" : "false");
    w.text_utf8("tns:P_18A",
                PODZIELONA_PLATNOSC(d, f.mpp_zawsze, f.mpp_kazda_kwota) ? "true" : "false");
    // These flags are always false, whatever the document holds.
    for (const char* e : {"tns:P_19", "tns:P_20", "tns:P_21", "tns:P_22", "tns:P_23",
                          "tns:P_106E_2", "tns:P_106E_3"})
      w.text_utf8(e, "false");
    if (d.r_p == "K") {
      w.text_utf8("tns:RodzajFaktury", "KOREKTA");
      const std::string powod = KONWERTUTF(ALLTRIM(d.powod_kor), mode);
      const std::string nr = KONWERTUTF(ALLTRIM(d.nr_kor), mode);
      // The reason and the corrected invoice's number are written only together; if either is
      // blank, both are left out.
      if (!powod.empty() && !nr.empty()) {
        w.text_utf8("tns:PrzyczynaKorekty", powod);
        w.text_utf8("tns:NrFaKorygowanej", nr);
      }
    } else {
      w.text_utf8("tns:RodzajFaktury", "VAT");
    }
    w.close();
    // Gross amounts are summed as written, for the control element.
    wartosc += d.brutto;
  }
  // The invoice control is written only when there is at least one invoice, while the line control
  // below is always written, even with zero lines.
  if (!faktury.empty()) {
    w.open("tns:FakturaCtrl");
    w.integer("tns:LiczbaFaktur", static_cast<long long>(faktury.size()));
    w.amount("tns:WartoscFaktur", wartosc);
    w.close();
  }
  long long wiersze = 0;
  double netto = 0;
  for (const JpkDok* dp : faktury) {
    const JpkDok& d = *dp;
    // Merged documents are counted as invoices but contribute no lines.
    if (d.scalony) continue;  // a day of receipts has no invoice lines
    for (const JpkLinia& l : d.linie) {
      // Lines whose quantity is zero to three decimals are skipped, so a quantity of 0.0004 writes
      // no line.
      if (same_amount(l.ilosc, 0, 3)) continue;
      const Kwoty k = kwoty_linii(d, l);
      w.open("tns:FakturaWiersz");
      w.text_utf8("tns:P_2B", tekst(d.nr_fv, mode));
      w.text_utf8("tns:P_7", tekst(l.nazwa, mode));
      if (!ALLTRIM(l.jm).empty()) w.text_utf8("tns:P_8A", KONWERTUTF(ALLTRIM(l.jm), mode));
      w.text_utf8("tns:P_8B", ilosc(l.ilosc));
      w.amount("tns:P_9A", k.cena_netto);
      w.amount("tns:P_9B", k.cena_brutto);
      w.amount("tns:P_11", k.netto);
      w.amount("tns:P_11A", k.brutto);
      if (const std::string st = stawka_fa(l.podatek0); !st.empty()) w.text_utf8("tns:P_12", st);
      w.close();
      ++wiersze;
      // The control sums the rounded line nets, so it matches the P_11 values written.
      netto += k.netto;
    }
  }
  w.open("tns:FakturaWierszCtrl");
  w.integer("tns:LiczbaWierszyFaktur", wiersze);
  w.amount("tns:WartoscWierszyFaktur", netto);
  w.close();
  w.close();
  return w.take();
}

Result<std::string> JPK_MAG_XML(const JpkMagPlik& f) {
  // The REGON is required here as well as the common company data.
  if (auto b = braki_firmy(f.firma, true); !b.empty()) return brak_danych(b);
  const std::string& mode = f.konwersja;
  XmlWriter w(true);
  w.open("tns:JPK", {{"xmlns:etd",
                      "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/"},
                     {"xmlns:tns", "http://jpk.mf.gov.pl/wzor/2016/03/09/03093/"},
                     {"xmlns:xsi", kXsi}});
  naglowek(w, "JPK_MAG (1)", "JPK_MAG", 1, f.cel, f.od, f.do_, f.utworzono, true, f.firma);
  w.open("tns:Podmiot1");
  w.open("tns:IdentyfikatorPodmiotu");
  w.text_utf8("etd:NIP", f.firma.podatnik.nip);
  w.text_utf8("etd:PelnaNazwa", tekst(f.firma.nazwa, mode));
  std::string regon;
  // Only digits are kept; for example "12-34 56" becomes "123456".
  for (char c : f.firma.regon)
    if (c >= '0' && c <= '9') regon += c;
  w.text_utf8("etd:REGON", regon);
  w.close();
  adres_podmiotu(w, f.firma, mode, true);
  w.close();
  // A blank warehouse name becomes "MAG1"; the same name is also the source of every MM document.
  const std::string magazyn = ALLTRIM(f.magazyn).empty() ? "MAG1" : ALLTRIM(f.magazyn);
  w.text_utf8("tns:Magazyn", KONWERTUTF(magazyn, mode));

  struct Rodzaj {
    const char* k;
    const std::string* lista;
  };
  // The kinds are written in a fixed order. A document whose rd is on several lists appears under
  // each of them.
  const Rodzaj rodzaje[] = {{"PZ", &f.pz}, {"WZ", &f.wz}, {"RW", &f.rw}, {"MM", &f.mm}};
  for (const Rodzaj& r : rodzaje) {
    std::vector<const JpkDok*> docs;
    for (const JpkDok& d : *f.dok) {
      if (!NA_LISCIE(*r.lista, d.rd)) continue;
      // As in the invoice file, only neighbouring duplicates are merged.
      if (!docs.empty() && docs.back()->rd == d.rd && docs.back()->nrd == d.nrd) continue;
      docs.push_back(&d);
    }
    // A kind with no documents writes no element at all, not even its control.
    if (docs.empty()) continue;
    const std::string k = r.k;
    auto el = [&](const std::string& name) { return "tns:" + name; };
    // The number joins the trimmed rd and nrd with "-" and appends the suffix as is; for example,
    // rd "WZ", nrd "12" and suffix "/A" give "WZ-12/A".
    auto numer = [&](const JpkDok& d) {
      return KONWERTUTF(ALLTRIM(d.rd) + "-" + ALLTRIM(d.nrd) + d.sufiks, mode);
    };
    w.open(el(k));
    double suma = 0;
    for (const JpkDok* dp : docs) {
      const JpkDok& d = *dp;
      // Each value is rounded before it is added, so the control sum equals the sum of the written
      // values.
      const double wart = r2(d.netto);
      suma += wart;
      w.open(el(k + "Wartosc"));
      w.text_utf8(el("Numer" + k), numer(d));
      w.text_utf8(el("Data" + k), xml_date(d.data));
      w.amount(el("Wartosc" + k), wart);
      // Every date of the kind-specific elements is the document date, including the invoice date
      // of a WZ.
      if (k == "PZ") {
        w.text_utf8(el("DataOtrzymaniaPZ"), xml_date(d.data));
        w.text_utf8(el("Dostawca"), tekst(d.odb, mode));
        if (!ALLTRIM(d.nr_fv).empty()) w.text_utf8(el("NumerFaPZ"), tekst(d.nr_fv, mode));
      } else if (k == "WZ") {
        w.text_utf8(el("DataWydaniaWZ"), xml_date(d.data));
        w.text_utf8(el("OdbiorcaWZ"), tekst(d.odb, mode));
        if (!ALLTRIM(d.nr_fv).empty()) {
          w.text_utf8(el("NumerFaWZ"), tekst(d.nr_fv, mode));
          w.text_utf8(el("DataFaWZ"), xml_date(d.data));
        }
      } else if (k == "RW") {
        w.text_utf8(el("DataWydaniaRW"), xml_date(d.data));
      } else {
        w.text_utf8(el("DataWydaniaMM"), xml_date(d.data));
        w.text_utf8(el("SkadMM"), KONWERTUTF(magazyn, mode));
        w.text_utf8(el("DokadMM"), tekst(d.odb, mode));
      }
      w.close();
    }
    // The lines are written after all the document entries of the kind. Unlike the invoice file,
    // zero quantities are not skipped here.
    for (const JpkDok* dp : docs) {
      const JpkDok& d = *dp;
      if (d.scalony) continue;
      for (const JpkLinia& l : d.linie) {
        const Kwoty kw = kwoty_linii(d, l);
        w.open(el(k + "Wiersz"));
        w.text_utf8(el("Numer2" + k), numer(d));
        // The product code is the line's warehouse field directly followed by the trimmed index.
        w.text_utf8(el("KodTowaru" + k), tekst(l.mag + ALLTRIM(l.indeks), mode));
        w.text_utf8(el("NazwaTowaru" + k), tekst(l.nazwa, mode));
        // The element is IloscPrzyjetaPZ for receipts and IloscWydana followed by the kind for
        // every other kind.
        w.text_utf8(el((k == "PZ" ? "IloscPrzyjeta" : "IloscWydana") + k), ilosc(l.ilosc));
        w.text_utf8(el("JednostkaMiary" + k), tekst(l.jm, mode));
        w.amount(el("CenaJedn" + k), kw.cena_netto);
        w.amount(el("WartoscPozycji" + k), kw.netto);
        w.close();
      }
    }
    // The count and sum close the kind, then the kind's own element is closed.
    w.open(el(k + "Ctrl"));
    w.integer(el("Liczba" + k), static_cast<long long>(docs.size()));
    w.amount(el("Suma" + k), suma);
    w.close();
    w.close();
  }
  w.close();
  return w.take();
}

}  // namespace velt::tax
