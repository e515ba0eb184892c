// The element layout of the e-invoice in the FA (2) and FA (3) structures,
// written from the values the preparation gathered. Everything the schema
// requires and the data cannot give is refused here with its name, before
// any file is written.
#include <cmath>
#include <cstdio>

#include "core/numbers.h"
#include "core/text.h"
#include "tax/ksef_dane.h"
#include "tax/xml.h"

namespace velt::tax {

namespace {

constexpr const char* kNsFa2 = "http://crd.gov.pl/wzor/2023/06/29/12648/";
constexpr const char* kNsFa3 = "http://crd.gov.pl/wzor/2025/06/25/13775/";
constexpr const char* kNsEtd = "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/";
constexpr const char* kNsXsi = "http://www.w3.org/2001/XMLSchema-instance";

bool cyfry(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Letters and digits only, letters upper case (bank accounts, VAT numbers).
std::string litery_cyfry(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c >= '0' && c <= '9') out += c;
    if (c >= 'A' && c <= 'Z') out += c;
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A Polish tax number as the schema takes it: ten digits, not beginning
// with 0, neither the second nor the third digit pair "00".
bool nip_poprawny(std::string_view nip) {
  if (nip.size() != 10 || !cyfry(nip) || nip[0] == '0') return false;
  return !(nip[1] == '0' && nip[2] == '0');
}

std::string ilosc_tekst(double q) {
  std::string s = xml_decimal(q, 6);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A unit price with at least two decimals and at most six.
std::string cena_tekst(double c) {
  std::string s = xml_decimal(c, 6);
  while (s.size() > 3 && s.back() == '0' && s[s.size() - 3] != '.') s.pop_back();
  return s;
}

// An exchange rate: up to six decimals, trailing zeros dropped.
std::string kurs_tekst(double k) {
  return ilosc_tekst(k);
}

std::string stawka_p12(std::string_view kod, KsefKoszyk k, int schemat) {
  switch (k) {
    case KsefKoszyk::k0:
      return schemat == 3 ? "0 KR" : "0";
    case KsefKoszyk::kWdt:
      return schemat == 3 ? "0 WDT" : "0";
    case KsefKoszyk::kEx:
      return schemat == 3 ? "0 EX" : "0";
    case KsefKoszyk::kZw:
      return "zw";
    case KsefKoszyk::kOo:
      return "oo";
    case KsefKoszyk::kNp:
      return schemat == 3 ? "np I" : "np";
    case KsefKoszyk::kNpUe:
      return schemat == 3 ? "np II" : "np";
    case KsefKoszyk::kMarza:
      return {};
    default:
      return ALLTRIM(kod);
  }
}

void adres(XmlWriter& w, const char* element, const KsefPodmiot& p, std::string_view kraj) {
  w.open(element);
  w.text_utf8("KodKraju", kraj);
  const std::string ulica = ALLTRIM(p.ulica);
  const std::string miasto = ALLTRIM(ALLTRIM(p.kod) + " " + ALLTRIM(p.miasto));
  w.text("AdresL1", ulica.empty() ? miasto : ulica);
  if (!ulica.empty() && !miasto.empty()) w.text("AdresL2", miasto);
  if (!p.gln.empty()) w.text_utf8("GLN", p.gln);
  w.close();
}

bool ma_adres(const KsefPodmiot& p) {
  return !ALLTRIM(p.ulica).empty() || !ALLTRIM(p.miasto).empty() || !ALLTRIM(p.kod).empty();
}

// The country of an address: the tax number's prefix, Greece's "EL" as
// "GR", Poland when blank.
std::string kraj_adresu(std::string_view kraj) {
  const std::string k = ALLTRIM(kraj);
  if (k.empty()) return "PL";
  if (k == "EL") return "GR";
  return k;
}

// The buyer's identification: exactly one of NIP, KodUE + NrVatUE,
// KodKraju + NrID, BrakID; then the name.
void identyfikacja(XmlWriter& w, const KsefPodmiot& p, bool ue) {
  const std::string kraj = ALLTRIM(p.kraj);
  if (!p.id_wew.empty()) {
    w.text_utf8("IDWew", p.id_wew);
  } else if (kraj.empty() || kraj == "PL") {
    w.text_utf8("NIP", p.nip);
  } else if (ue) {
    w.text_utf8("KodUE", kraj == "GR" ? "EL" : kraj);
    w.text_utf8("NrVatUE", p.nip);
  } else {
    w.text_utf8("KodKraju", kraj);
    w.text_utf8("NrID", p.nip);
  }
  if (!ALLTRIM(p.nazwa).empty()) w.text("Nazwa", ALLTRIM(p.nazwa));
}

// A third party read from the installation's file, element by element
// through the writer.
void wezel(XmlWriter& w, const KsefWezel& k) {
  if (k.dzieci.empty()) {
    w.text_utf8(k.nazwa, k.tekst);
    return;
  }
  w.open(k.nazwa);
  for (const KsefWezel& d : k.dzieci) wezel(w, d);
  w.close();
}

// The writer's two-blank LF lines become three blanks a level with CR LF,
// and the file ends with one empty line.
std::string uklad_pliku(const std::string& xml) {
  std::string out;
  out.reserve(xml.size() + xml.size() / 4);
  std::size_t i = 0;
  while (i < xml.size()) {
    std::size_t end = xml.find('\n', i);
    if (end == std::string::npos) end = xml.size();
    std::size_t spaces = 0;
    while (i + spaces < end && xml[i + spaces] == ' ') ++spaces;
    out.append(spaces / 2 * 3, ' ');
    out.append(xml, i + spaces, end - i - spaces);
    out += "\r\n";
    i = end + 1;
  }
  out += "\r\n";
  return out;
}

// The payment letters in words, for a payment named in a text.
std::string slowna_platnosc(std::string_view spz) {
  const std::string z = ALLTRIM(spz);
  return z == "G" || z == "T" || z == "H" ? "gotowka"
         : z == "P"                       ? "przelew"
         : z == "C"                       ? "czek lub karta"
         : z == "F"                       ? "faktoring"
         : z == "K"                       ? "kompensata"
         : z == "B"                       ? "operacja bezgotowkowa"
                                          : "inna";
}

// The advance invoices an invoice settles: by their national number, or
// marked as issued outside the system with their own number.
void faktury_zaliczkowe(XmlWriter& w, const KsefDane& d) {
  for (const KsefDane::Zaliczkowa& z : d.zaliczkowe) {
    w.open("FakturaZaliczkowa");
    if (!z.ksef.empty()) {
      w.text_utf8("NrKSeFFaZaliczkowej", z.ksef);
    } else {
      w.integer("NrKSeFZN", 1);
      w.text("NrFaZaliczkowej", z.numer);
    }
    w.close();
  }
}

// The order of an advance invoice: its gross value and its lines with
// their rates; on a correction that leaves the order's value alone, each
// line as it stood (StanPrzedZ) and as it stands.
void zamowienie(XmlWriter& w, const KsefDane& d) {
  if (d.zamowienie.empty()) return;
  w.open("Zamowienie");
  w.amount("WartoscZamowienia", d.wartosc_zamowienia);
  int nr = 0;
  for (const bool przed : d.stan_przed_zamowienia ? std::vector<bool>{true, false} : std::vector<bool>{false}) {
    for (const KsefLiniaDane& l : d.zamowienie) {
      const std::optional<KsefKoszyk> k = KSEF_KOSZYK(l.podatek0, d);
      const bool brutto = UPPER(ALLTRIM(l.nb)) == "B";
      const double netto = l.wartosc - (brutto ? l.podatek : 0);
      w.open("ZamowienieWiersz");
      w.integer("NrWierszaZam", ++nr);
      w.text("P_7Z", ALLTRIM(l.nazwa).empty() ? ALLTRIM(l.indeks) : ALLTRIM(l.nazwa));
      if (!ALLTRIM(l.indeks).empty()) w.text("IndeksZ", ALLTRIM(l.indeks));
      if (!l.kod13.empty()) w.text_utf8("GTINZ", l.kod13);
      if (!l.pkwiu.empty()) w.text("PKWiUZ", l.pkwiu);
      if (!l.kod_cn.empty()) w.text("CNZ", l.kod_cn);
      if (!ALLTRIM(l.jm).empty()) w.text("P_8AZ", ALLTRIM(l.jm));
      w.text_utf8("P_8BZ", ilosc_tekst(l.ilosc));
      if (l.ilosc != 0) w.text_utf8("P_9AZ", cena_tekst(netto / l.ilosc));
      w.amount("P_11NettoZ", netto);
      w.amount("P_11VatZ", l.podatek);
      if (k) {
        if (const std::string p12 = stawka_p12(l.podatek0, *k, d.schemat); !p12.empty())
          w.text_utf8("P_12Z", p12);
      }
      if (!l.gtu.empty()) w.text_utf8("GTUZ", l.gtu);
      if (przed) w.integer("StanPrzedZ", 1);
      w.close();
    }
  }
  w.close();
}

}  // namespace

int TYP_KOREKTY(const KsefDane& d) {
  // The effect of a correction in the VAT records, judged per rate bucket:
  // a bucket that goes down (a return, a rebate, a lower price) counts at
  // the correction's date (2); one that goes up (a price or quantity
  // invoiced too low) at the corrected invoice's date (1); buckets going
  // both ways (a rate put right) give "another date" (3). A correction that
  // changes no amount (the buyer's data, the payment) has no effect: 0, and
  // nothing is written.
  bool w_dol = false, w_gore = false;
  for (int i = 0; i < kKsefKoszyki; ++i) {
    const double b = d.netto[i] + d.vat[i];
    if (same_amount(b, 0) && same_amount(d.netto[i], 0)) continue;
    (b < 0 || (same_amount(b, 0) && d.netto[i] < 0) ? w_dol : w_gore) = true;
  }
  if (w_dol && w_gore) return 3;
  if (w_dol) return 2;
  if (w_gore) return 1;
  return 0;
}

std::optional<KsefKoszyk> KSEF_KOSZYK(std::string_view podatek0, const KsefDane& d) {
  if (d.marza) return KsefKoszyk::kMarza;
  const std::string k = UPPER(ALLTRIM(podatek0));
  if (k == "23" || k == "22") return KsefKoszyk::k23;
  if (k == "8" || k == "7") return KsefKoszyk::k8;
  if (k == "5" || k == "3") return KsefKoszyk::k5;
  if (k == "4") return KsefKoszyk::k4;
  if (k == "0") return d.eksport ? KsefKoszyk::kEx : d.ue ? KsefKoszyk::kWdt : KsefKoszyk::k0;
  if (k == "ZW") return KsefKoszyk::kZw;
  if (k == "NP") return d.ue ? KsefKoszyk::kNpUe : KsefKoszyk::kNp;
  if (k == "OO") return KsefKoszyk::kOo;
  return std::nullopt;
}

Result<std::string> KSEF_XML(const KsefDane& d) {
  // What the structure requires and the data lack.
  std::vector<std::string> braki;
  if (!nip_poprawny(d.sprzedawca.nip)) braki.push_back("NIP firmy");
  if (ALLTRIM(d.sprzedawca.nazwa).empty()) braki.push_back("nazwa firmy");
  if (!ma_adres(d.sprzedawca)) braki.push_back("adres firmy");
  {
    const std::string kraj = ALLTRIM(d.nabywca.kraj);
    if (d.nabywca.nip.empty())
      braki.push_back("NIP odbiorcy");
    else if ((kraj.empty() || kraj == "PL") && !nip_poprawny(d.nabywca.nip))
      braki.push_back("poprawny NIP odbiorcy (" + d.nabywca.nip + ")");
    else if (d.ue && d.nabywca.nip.size() > 12)
      braki.push_back("numer VAT UE odbiorcy do 12 znakow");
  }
  if (d.linie.empty() && d.zamowienie.empty()) braki.push_back("pozycje faktury");
  if (d.korekta) {
    if (d.korygowana.rd.empty() || d.korygowana.nrd.empty())
      braki.push_back("numer faktury korygowanej w uwadze");
    else if (d.korygowana.data.empty())
      braki.push_back("data faktury korygowanej");
  }
  bool zw = false;
  for (const KsefLiniaDane& l : d.linie) {
    if (!KSEF_KOSZYK(l.podatek0, d))
      braki.push_back("stawka VAT \"" + ALLTRIM(l.podatek0) + "\" (" + ALLTRIM(l.indeks) + ")");
    if (!d.marza && UPPER(ALLTRIM(l.podatek0)) == "ZW") zw = true;
  }
  if (zw && ALLTRIM(d.zwolnienie).empty())
    braki.push_back("podstawa zwolnienia ZW (ATEST lub PKWIU karty z ART/UST/VAT)");
  if (!braki.empty()) {
    std::string s;
    for (const std::string& b : braki) s += (s.empty() ? "" : ", ") + b;
    return make_error("", "Brak danych do KSeF: " + s);
  }

  const int sch = d.schemat;
  const bool waluta = d.waluta != "PLN";
  XmlWriter w(false);
  w.open("Faktura", {{"xmlns:etd", kNsEtd}, {"xmlns:xsi", kNsXsi}, {"xmlns", sch == 3 ? kNsFa3 : kNsFa2}});

  // Header.
  w.open("Naglowek");
  w.text_utf8("KodFormularza", "FA",
              {{"kodSystemowy", sch == 3 ? "FA (3)" : "FA (2)"}, {"wersjaSchemy", "1-0E"}});
  w.integer("WariantFormularza", sch);
  w.text_utf8("DataWytworzeniaFa", d.czas);
  w.text_utf8("SystemInfo", "VELT");
  w.close();

  // Seller.
  w.open("Podmiot1");
  w.open("DaneIdentyfikacyjne");
  w.text_utf8("NIP", d.sprzedawca.nip);
  w.text("Nazwa", ALLTRIM(d.sprzedawca.nazwa));
  w.close();
  adres(w, "Adres", d.sprzedawca, "PL");
  const std::string email = ALLTRIM(d.email);
  const std::string tel = ALLTRIM(d.telefon);
  if (email.find('@') != std::string::npos || !tel.empty()) {
    w.open("DaneKontaktowe");
    if (email.find('@') != std::string::npos) w.text("Email", email);
    if (!tel.empty()) w.text("Telefon", tel.substr(0, 16));
    w.close();
  }
  w.close();

  // Buyer.
  w.open("Podmiot2");
  w.open("DaneIdentyfikacyjne");
  {
    KsefPodmiot bez_wew = d.nabywca;
    bez_wew.id_wew.clear();
    identyfikacja(w, bez_wew, d.ue);
  }
  w.close();
  if (ma_adres(d.nabywca)) adres(w, "Adres", d.nabywca, kraj_adresu(d.nabywca.kraj));
  if (sch == 3) {
    w.integer("JST", d.jst ? 1 : 2);
    w.integer("GV", d.gv ? 1 : 2);
  }
  w.close();

  // Third party: the recipient.
  if (d.trzeci) {
    const KsefPodmiot& t = *d.trzeci;
    w.open("Podmiot3");
    w.open("DaneIdentyfikacyjne");
    identyfikacja(w, t, false);
    w.close();
    if (ma_adres(t) || sch == 2) adres(w, "Adres", t, "PL");
    w.integer("Rola", d.jst ? 8 : d.gv ? 10 : 2);
    w.close();
  }
  for (const KsefWezel& k : d.podmioty3) wezel(w, k);

  // The invoice.
  w.open("Fa");
  w.text_utf8("KodWaluty", d.waluta);
  w.text_utf8("P_1", xml_date(d.data));
  if (!ALLTRIM(d.sprzedawca.miasto).empty()) w.text("P_1M", ALLTRIM(d.sprzedawca.miasto));
  w.text("P_2", d.numer);
  for (const std::string& wz : d.wz) w.text("WZ", wz);
  if (!d.data_wyd.empty() && d.data_wyd != d.data && !d.korekta)
    w.text_utf8("P_6", xml_date(d.data_wyd));

  auto n = [&](KsefKoszyk k) { return d.netto[static_cast<int>(k)]; };
  auto v = [&](KsefKoszyk k) { return d.vat[static_cast<int>(k)]; };
  auto jest = [&](KsefKoszyk k) {
    return !same_amount(n(k), 0) || !same_amount(v(k), 0);
  };
  const std::pair<KsefKoszyk, const char*> z_vat[] = {
      {KsefKoszyk::k23, "1"}, {KsefKoszyk::k8, "2"}, {KsefKoszyk::k5, "3"}, {KsefKoszyk::k4, "4"}};
  for (const auto& [k, nr] : z_vat) {
    if (!jest(k)) continue;
    w.amount(std::string("P_13_") + nr, n(k));
    w.amount(std::string("P_14_") + nr, v(k));
    if (waluta && d.kurs > 0) w.amount(std::string("P_14_") + nr + "W", v(k) * d.kurs);
  }
  const std::pair<KsefKoszyk, const char*> bez_vat[] = {
      {KsefKoszyk::k0, "P_13_6_1"}, {KsefKoszyk::kWdt, "P_13_6_2"}, {KsefKoszyk::kEx, "P_13_6_3"},
      {KsefKoszyk::kZw, "P_13_7"},  {KsefKoszyk::kNp, "P_13_8"},    {KsefKoszyk::kNpUe, "P_13_9"},
      {KsefKoszyk::kOo, "P_13_10"}, {KsefKoszyk::kMarza, "P_13_11"}};
  for (const auto& [k, el] : bez_vat)
    if (jest(k)) w.amount(el, n(k) + v(k));
  w.amount("P_15", d.brutto);
  // An advance in a currency: its rate once for the invoice.
  const bool zaliczka = d.rodzaj == "ZAL";
  if (zaliczka && waluta && d.kurs > 0) w.text_utf8("KursWalutyZ", kurs_tekst(d.kurs));

  // Annotations: every one of them, each answered.
  w.open("Adnotacje");
  w.integer("P_16", d.kasowa ? 1 : 2);
  w.integer("P_17", d.samofakturowanie ? 1 : 2);
  w.integer("P_18", d.odwrotne ? 1 : 2);
  w.integer("P_18A", d.mpp ? 1 : 2);
  w.open("Zwolnienie");
  if (zw) {
    w.integer("P_19", 1);
    w.text("P_19A", ALLTRIM(d.zwolnienie));
  } else {
    w.integer("P_19N", 1);
  }
  w.close();
  w.open("NoweSrodkiTransportu");
  w.integer("P_22N", 1);
  w.close();
  w.integer("P_23", 2);
  w.open("PMarzy");
  if (d.marza) {
    w.integer("P_PMarzy", 1);
    w.integer("P_PMarzy_" + d.rodzaj_marzy, 1);
  } else {
    w.integer("P_PMarzyN", 1);
  }
  w.close();
  w.close();

  w.text_utf8("RodzajFaktury", d.rodzaj);
  if (d.korekta) {
    if (!ALLTRIM(d.przyczyna).empty()) w.text("PrzyczynaKorekty", ALLTRIM(d.przyczyna));
    if (const int typ = TYP_KOREKTY(d); typ != 0) w.integer("TypKorekty", typ);
    w.open("DaneFaKorygowanej");
    w.text_utf8("DataWystFaKorygowanej", xml_date(d.korygowana.data));
    w.text("NrFaKorygowanej", d.nr_korygowanej);
    if (!d.korygowana.ksef.empty()) {
      w.integer("NrKSeF", 1);
      w.text("NrKSeFFaKorygowanej", d.korygowana.ksef);
    } else {
      w.integer("NrKSeFN", 1);
    }
    w.close();
    if (d.korekta_nabywcy) {
      // The buyer as the corrected invoice named it.
      KsefPodmiot stary;
      stary.nazwa = ALLTRIM(ALLTRIM(d.korygowana.nodb) + " " + ALLTRIM(d.korygowana.nodb1));
      stary.kraj = ALLTRIM(d.korygowana.nip_kraj);
      stary.nip = litery_cyfry(d.korygowana.regon);
      stary.ulica = d.korygowana.uodb;
      stary.kod = d.korygowana.kodb;
      stary.miasto = d.korygowana.modb;
      if (!stary.nip.empty()) {
        w.open("Podmiot2K");
        w.open("DaneIdentyfikacyjne");
        identyfikacja(w, stary, d.ue);
        w.close();
        if (ma_adres(stary)) adres(w, "Adres", stary, kraj_adresu(stary.kraj));
        w.close();
      }
    }
  }
  if (d.korekta && d.p_15zk) w.amount("P_15ZK", *d.p_15zk);
  if (d.fp) w.integer("FP", 1);
  if (d.tp) w.integer("TP", 1);
  if (!same_amount(d.opakowania, 0)) {
    w.open("DodatkowyOpis");
    w.text_utf8("Klucz", "Opakowania zwrotne");
    w.text_utf8("Wartosc", xml_decimal(d.opakowania, 2));
    w.close();
  }
  if (d.korekta && d.korekta_platnosci) {
    // The structure has no element for the payment as it stood: it is
    // named here, and Platnosc below holds the payment as corrected.
    std::string bylo = slowna_platnosc(d.korygowana.spz);
    if (d.korygowana.tez > 0) bylo += ", termin " + xml_date(d.korygowana.data + d.korygowana.tez);
    w.open("DodatkowyOpis");
    w.text_utf8("Klucz", "Platnosc przed korekta");
    w.text_utf8("Wartosc", bylo);
    w.close();
  }

  // Lines.
  int nr = 0;
  faktury_zaliczkowe(w, d);

  // The rate of a currency invoice on every line, as the tax on it was
  // converted.
  const bool kurs_wiersza = waluta && d.kurs > 0 && !zaliczka;
  for (const KsefLiniaDane& l : d.linie) {
    if (l.znacznik_platnosci) continue;
    const KsefKoszyk k = *KSEF_KOSZYK(l.podatek0, d);
    const bool brutto = UPPER(ALLTRIM(l.nb)) == "B";
    w.open("FaWiersz");
    w.integer("NrWierszaFa", ++nr);
    w.text("P_7", ALLTRIM(l.nazwa).empty() ? ALLTRIM(l.indeks) : ALLTRIM(l.nazwa));
    if (!ALLTRIM(l.indeks).empty()) w.text("Indeks", ALLTRIM(l.indeks));
    if (!l.kod13.empty()) w.text_utf8("GTIN", l.kod13);
    if (!l.pkwiu.empty()) w.text("PKWiU", l.pkwiu);
    if (!l.kod_cn.empty()) w.text("CN", l.kod_cn);
    if (!ALLTRIM(l.jm).empty()) w.text("P_8A", ALLTRIM(l.jm));
    w.text_utf8("P_8B", ilosc_tekst(l.ilosc));
    if (brutto || d.marza) {
      w.text_utf8("P_9B", cena_tekst(l.cena));
      w.amount("P_11A", l.wartosc);
    } else {
      w.text_utf8("P_9A", cena_tekst(l.cena));
      w.amount("P_11", l.wartosc);
    }
    if (const std::string p12 = stawka_p12(l.podatek0, k, sch); !p12.empty()) w.text_utf8("P_12", p12);
    if (!l.gtu.empty()) w.text_utf8("GTU", l.gtu);
    if (kurs_wiersza) w.text_utf8("KursWaluty", kurs_tekst(d.kurs));
    w.close();
  }

  // Payment.
  const std::string spz = ALLTRIM(d.spz);
  w.open("Platnosc");
  if (d.kwota > 0 && !same_amount(d.kwota, 0)) {
    if (d.kwota >= d.brutto - 0.005) {
      w.integer("Zaplacono", 1);
      w.text_utf8("DataZaplaty", xml_date(d.data_zaplaty.empty() ? d.data : d.data_zaplaty));
    } else {
      w.integer("ZnacznikZaplatyCzesciowej", 1);
      w.open("ZaplataCzesciowa");
      w.amount("KwotaZaplatyCzesciowej", d.kwota);
      w.text_utf8("DataZaplatyCzesciowej", xml_date(d.data));
      w.close();
    }
  }
  for (int t : {d.tez, d.tez2}) {
    if (t <= 0) continue;
    w.open("TerminPlatnosci");
    w.text_utf8("Termin", xml_date(d.data + t));
    w.close();
  }
  // Payment letters: cash (with or without a term), transfer; the others
  // have no form of their own in the structure.
  if (!d.opis_platnosci.empty()) {
    // The installation's own wording of the kind ("SPZ_T.TXT", "SPZ_H.TXT").
    w.integer("PlatnoscInna", 1);
    w.text_utf8("OpisPlatnosci", d.opis_platnosci);
  } else if (spz == "G" || spz == "T" || spz == "H") {
    w.integer("FormaPlatnosci", 1);
  } else if (spz == "P") {
    w.integer("FormaPlatnosci", 6);
  } else {
    const char* opis = spz == "C"   ? "czek lub karta"
                       : spz == "F" ? "faktoring"
                       : spz == "K" ? "kompensata"
                       : spz == "B" ? "operacja bezgotowkowa"
                                    : "inna";
    w.integer("PlatnoscInna", 1);
    w.text_utf8("OpisPlatnosci", opis);
  }
  for (const KsefDane::Rachunek& r : d.rachunki) {
    w.open("RachunekBankowy");
    w.text_utf8("NrRB", r.nr);
    if (!ALLTRIM(r.bank).empty()) w.text("NazwaBanku", ALLTRIM(r.bank));
    w.close();
  }
  w.close();
  zamowienie(w, d);
  w.close();  // Fa

  // Footer: texts and registers.
  const bool rejestry = !d.krs.empty() || !d.regon.empty() || !d.bdo.empty();
  std::vector<std::string> stopka;
  for (const std::string& s : d.stopka)
    if (!ALLTRIM(s).empty()) stopka.push_back(ALLTRIM(s));
  if (!stopka.empty() || rejestry) {
    w.open("Stopka");
    for (std::size_t i = 0; i < stopka.size() && i < 3; ++i) {
      w.open("Informacje");
      w.text("StopkaFaktury", stopka[i]);
      w.close();
    }
    if (rejestry) {
      w.open("Rejestry");
      if (!d.krs.empty()) w.text_utf8("KRS", d.krs);
      if (!d.regon.empty()) w.text_utf8("REGON", d.regon);
      if (!d.bdo.empty()) w.text_utf8("BDO", d.bdo);
      w.close();
    }
    w.close();
  }
  w.close();  // Faktura
  auto xml = w.take();
  if (!xml) return xml.error();
  return uklad_pliku(*xml);
}

}  // namespace velt::tax
