// A received e-invoice read into purchase items, over the safe XML reader.
#include "tax/ksef_czyt.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/console/cp852.h"
#include "platform/sys/names.h"
#include "tax/xml_check.h"

namespace velt::tax {

namespace {

constexpr std::string_view kFa2 = "http://crd.gov.pl/wzor/2023/06/29/12648/";
constexpr std::string_view kFa3 = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// A decimal number as the schema writes it: optional "-", digits, "." and
// digits; nothing else.
std::optional<double> liczba(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = s[0] == '-' ? 1 : 0;
  bool cyfra = false, kropka = false;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] >= '0' && s[k] <= '9') {
      cyfra = true;
    } else if (s[k] == '.' && !kropka) {
      kropka = true;
    } else {
      return std::nullopt;
    }
  }
  if (!cyfra) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string tekst(const XmlNode* n) { return n == nullptr ? std::string() : n->text; }

// The rate as a number for price conversions; -1 when the code has none.
double procent(std::string_view stawka) {
  if (stawka == " 0" || stawka == "ZW" || stawka == "NP") return 0;
  const auto v = liczba(ALLTRIM(stawka));
  return v ? *v : -1;
}

}  // namespace

std::string STAWKA_Z_P12(std::string_view p12) {
  static const struct {
    std::string_view p12, kod;
  } kody[] = {
      {"23", "23"}, {"22", "22"}, {"8", " 8"},      {"7", " 7"},       {"5", " 5"},
      {"4", " 4"},  {"3", " 3"},  {"0", " 0"},      {"0 KR", " 0"},    {"0 WDT", " 0"},
      {"0 EX", " 0"}, {"zw", "ZW"}, {"np", "NP"},  {"np I", "NP"},    {"np II", "NP"},
  };
  for (const auto& k : kody)
    if (k.p12 == p12) return std::string(k.kod);
  return {};
}

Result<FakturaOdebrana> CZYT_XML_FV(const std::string& plik) {
  const auto sciezka = sys::find_any_case(plik);
  if (!sciezka) return make_error(plik, "nie ma takiego pliku");
  Result<XmlNode> korzen = read_xml_file(sciezka->string(), kMaxFakturaXml);
  if (!korzen.ok()) return make_error(plik, korzen.error().reason);
  const XmlNode& k = *korzen;
  if (k.name != "Faktura") return make_error(plik, "to nie jest e-faktura (korzen " + k.name + ")");

  FakturaOdebrana f;
  f.schemat = k.ns == kFa2 ? "FA (2)" : k.ns == kFa3 ? "FA (3)" : "";
  const auto z_utf8 = [](const std::string& s) { return cp852::from_utf8(s); };
  if (const XmlNode* p1 = k.child("Podmiot1")) {
    const XmlNode* d = p1->child("DaneIdentyfikacyjne");
    if (d != nullptr) {
      f.nip = tekst(d->child("NIP"));
      f.sprzedawca = z_utf8(tekst(d->child("Nazwa")));
    }
  }
  const XmlNode* fa = k.child("Fa");
  if (fa == nullptr) return make_error(plik, "brak elementu Fa");
  f.numer = z_utf8(tekst(fa->child("P_2")));
  if (const std::string d = tekst(fa->child("P_1")); !d.empty()) {
    std::string dbf;
    for (char c : d)
      if (c != '-') dbf += c;
    f.data = Date::from_dbf(dbf);
    if (f.data.empty() || d.size() != 10) return make_error(plik, "P_1 nie jest data: " + d);
  }
  f.waluta = tekst(fa->child("KodWaluty"));
  if (f.waluta.empty()) f.waluta = "PLN";
  f.rodzaj = tekst(fa->child("RodzajFaktury"));

  int nr = 0;
  for (const XmlNode& w : fa->children) {
    if (w.name != "FaWiersz") continue;
    ++nr;
    PozycjaFaktury p;
    p.nr = nr;
    const std::string gdzie = "wiersz " + std::to_string(nr);
    // The numbers of the line; one that is not a number refuses the file.
    std::optional<double> v[5];
    const char* nazwy[5] = {"P_8B", "P_9A", "P_9B", "P_11", "P_11A"};
    for (int i = 0; i < 5; ++i) {
      const XmlNode* n = w.child(nazwy[i]);
      if (n == nullptr) continue;
      v[i] = liczba(n->text);
      if (!v[i]) return make_error(plik, gdzie + ": " + nazwy[i] + " nie jest liczba: " + n->text);
    }
    p.nazwa = z_utf8(tekst(w.child("P_7")));
    p.indeks = UPPER(z_utf8(tekst(w.child("Indeks"))));
    p.gtin = tekst(w.child("GTIN"));
    p.jm = z_utf8(tekst(w.child("P_8A")));
    p.ilosc = v[0].value_or(1);
    const XmlNode* p12 = w.child("P_12");
    if (p12 != nullptr) {
      p.stawka = STAWKA_Z_P12(p12->text);
      if (p.stawka.empty())
        f.uwagi.push_back(gdzie + " " + ALLTRIM(p.nazwa) + ": stawka " + p12->text +
                          " nie przeniesiona, wpisz ja recznie");
    }
    const double r = p12 == nullptr ? 0 : procent(p.stawka);
    if (v[1]) p.cena_netto = *v[1];
    if (v[2]) p.cena_brutto = *v[2];
    // Priced by value only: the unit price from the value and the quantity.
    if (!v[1] && !v[2] && p.ilosc != 0) {
      if (v[3]) p.cena_netto = *v[3] / p.ilosc;
      if (v[4]) p.cena_brutto = *v[4] / p.ilosc;
    }
    if (p.cena_netto < 0 || p.cena_brutto < 0) {
      // A value-only change of a correction: the sign goes to the quantity.
      p.ilosc = -p.ilosc;
      p.cena_netto = std::fabs(p.cena_netto);
      p.cena_brutto = std::fabs(p.cena_brutto);
    }
    // One price from the other by the rate; without a rate (a line outside
    // VAT, as in the margin scheme) the gross price is the cost.
    if (p.cena_netto == 0 && p.cena_brutto != 0 && r >= 0)
      p.cena_netto = NEWROUND(p.cena_brutto / (1 + r / 100), 2);
    if (p.cena_brutto == 0 && p.cena_netto != 0 && r >= 0)
      p.cena_brutto = NEWROUND(p.cena_netto * (1 + r / 100), 2);
    if (p.cena_netto == 0 && p.cena_brutto == 0)
      f.uwagi.push_back(gdzie + " " + ALLTRIM(p.nazwa) + ": brak ceny, wpisz ja recznie");
    if (tekst(w.child("StanPrzed")) == "1") p.ilosc = -p.ilosc;
    f.pozycje.push_back(std::move(p));
  }
  if (f.pozycje.empty()) return make_error(plik, "faktura bez pozycji (FaWiersz)");
  if (f.waluta != "PLN")
    f.uwagi.push_back("faktura w walucie " + f.waluta + ": ceny przeniesione w tej walucie");
  return f;
}

}  // namespace velt::tax
