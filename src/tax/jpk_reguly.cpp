// The mapping of a document's totals to the declaration fields K10 ... K47,
// the review marks, and the declaration positions. The rules are code, the
// same for every workstation: nothing is read from a shared rule table.
#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "tax/jpk.h"

namespace velt::tax {

namespace {

// Turns one collected document into a register row. The row's K fields are filled according to the
// document's side, its JPK_N and JPK_V codes, its country and the workstation marker files.
// WIERSZE_JPK calls MAPUJ_JPK once per document and gives a review mark to each row that ends up
// with no amounts. SUMY_K adds up the rows, and P10_P70 turns those sums, the form's values and
// any per-position corrections into whole-złoty declaration positions. Code lists are comma-framed
// strings built by LISTA_KODOW and searched by NA_LISCIE. The BRAKI_ functions return labels of
// missing taxpayer or company data.
double r2(double x) {
  return ROUND(x, 2);
}

bool puste(std::string_view s) {
  return ALLTRIM(s).empty();
}

}  // namespace

// Normalises a typed code list. Blanks, dots and semicolons become separators, each code is
// uppercased, and the result is framed by commas: " fv; sd.ks" gives ",FV,SD,KS,". Empty codes
// from repeated separators are dropped, and a text with no code at all returns an empty string.
std::string LISTA_KODOW(std::string_view text) {
  std::string t = ALLTRIM(text);
  for (char& c : t)
    if (c == ' ' || c == '.' || c == ';') c = ',';
  std::string out = ",";
  std::string kod;
  // The extra comma flushes the last code into the output.
  for (char c : t + ",") {
    if (c == ',') {
      if (!kod.empty()) out += kod + ",";
      kod.clear();
    } else {
      kod += upper_cp(c);
    }
  }
  return out == "," ? std::string() : out;
}

// The comma frame lets only whole codes match: "SD" is not found in ",FV,SDX,". The code is
// trimmed first, and an empty code or an empty list never matches.
bool NA_LISCIE(std::string_view lista, std::string_view kod) {
  const std::string k = ALLTRIM(kod);
  if (k.empty() || lista.empty()) return false;
  return lista.find("," + UPPER(k) + ",") != std::string_view::npos;
}

// Names are looked up uppercased, and a name that is not in the map counts as false.
bool JpkSrodowisko::znacznik(std::string_view name) const {
  auto it = znaczniki.find(UPPER(name));
  return it != znaczniki.end() && it->second;
}

// "XI" counts as EU only for reports starting before the cutoff date. Every other code counts when
// it equals a table entry after trimming. The comparison is case-sensitive, and both "EL" and "GR"
// are listed.
bool KRAJ_UE(std::string_view kraj, const Date& od) {
  static constexpr std::string_view kUe[] = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "EL",
                                             "FI", "FR", "GR", "ES", "IE", "LT", "LU", "LV", "MT",
                                             "NL", "DE", "PT", "RO", "SK", "SI", "SE", "HU", "IT"};
  const std::string k = ALLTRIM(kraj);
  if (k == "XI") return od < Date::from_ymd(2021, 1, 1);
  for (std::string_view u : kUe)
    if (k == u) return true;
  return false;
}

// The loop stops at kOstatnieK even when `to` is higher, so a wide range such as 10..50 reads only
// fields that exist.
bool JpkWiersz::ma_k(int from, int to) const {
  for (int n = from; n <= to && n <= kOstatnieK; ++n)
    if (!same_amount(kw(n), 0)) return true;
  return false;
}

// Fields that no rule sets keep JpkWiersz's default. An empty JPK_N spreads sale nets over the
// rate fields K15, K17 and K19 by bucket. A named code such as "K23" puts the document's whole net
// into that one field. Several rules can fire for one document, so one net can appear in more than
// one field.
JpkWiersz MAPUJ_JPK(const JpkDok& d, const JpkSrodowisko& s, const Date& raport_od) {
  JpkWiersz w;
  w.nrd = d.nrd;
  w.opis = d.opis;
  w.r_p = d.r_p;
  w.s_z = d.s_z;
  w.rd = d.rd;
  w.data = d.data;
  w.data_fa = d.data_fa;
  w.data_wyd = d.data_wyd;
  w.termin = d.termin;
  w.nodb = d.nodb;
  w.nip = d.nip;
  w.nip_kraj = d.nip_kraj;
  w.brutto = d.brutto;
  w.netto = d.netto;
  w.podatek = d.podatek;
  w.nr_dok = d.nr_fv;
  // The three parts are always joined with blanks, even when one of them is empty.
  w.adres = TRIM(d.kodb) + " " + TRIM(d.modb) + " " + TRIM(d.uodb);
  w.gtu = d.gtu;
  w.jpk_xx = d.jpk_xx;
  w.typ_dok = d.typ_dok;
  w.ksef = d.ksef;

  const bool sprz = d.sprzedaz();
  const bool zak = d.zakup();
  const std::string n = ALLTRIM(d.jpk_n);
  const std::string v = ALLTRIM(d.jpk_v);
  const bool n_pusty = n.empty();
  const bool v_pusty = v.empty();
  const bool ue = KRAJ_UE(d.nip_kraj, raport_od);
  const std::string kraj = ALLTRIM(d.nip_kraj);
  // A blank country counts as domestic.
  const bool polski = kraj.empty() || kraj == "PL";
  // Every stored K value is rounded to grosze.
  auto set = [&](int k, double value) { w.k[k] = r2(value); };

  if (sprz && (n_pusty || n == "K10")) set(10, d.n_zw);
  // With K11.TXT present, K11 takes the whole net for codes K11 and K12, and for an EU sale with
  // no code. Without that marker, only an EU sale takes K11, and it takes just the not-taxable
  // bucket or just the zero-rate bucket, chosen by K11_NP.TXT.
  if (s.znacznik("K11.TXT")) {
    if (n == "K11" || n == "K12" || (sprz && ue && n_pusty)) set(11, d.netto);
  } else if (sprz && ue && (n == "K11" || n_pusty)) {
    set(11, s.znacznik("K11_NP.TXT") ? d.n_np : d.n_00);
  }
  // Under K11.TXT, a K12 code fills both K11 and K12 with the same net.
  if (n == "K12") set(12, d.netto);
  // Domestic zero-rate and not-taxable sales go to K13 only while JPK_N2 is blank.
  if (sprz && polski && (n == "K13" || n_pusty) && puste(d.jpk_n2)) set(13, d.n_00 + d.n_np);
  if (n == "K14") set(14, d.netto);
  if (sprz && (n == "K15" || n_pusty)) set(15, d.n_03);
  if (sprz && (v == "K16" || v_pusty)) set(16, d.p_03);
  if (sprz && (n == "K17" || n_pusty)) set(17, d.n_07);
  if (sprz && (v == "K18" || v_pusty)) set(18, d.p_07);
  if (sprz && (n == "K19" || n_pusty)) set(19, d.n_22);
  if (sprz && (v == "K20" || v_pusty)) set(20, d.p_22);
  if (n == "K21" && ue) set(21, d.netto);
  // A K21 code on a sale outside the EU falls through to K22. A domestic document with K21 gets
  // neither field.
  if (n == "K22" || (n == "K21" && !ue && !polski)) set(22, d.netto);
  if (n == "K23") set(23, d.netto);
  // The 23 % and 5 % markers recompute the tax from the zero and not-taxable buckets. For example,
  // n_np 100 and n_00 0 under K23.TXT give K24 = 23.00.
  if (v == "K24") {
    if (s.znacznik("K23.TXT"))
      set(24, (d.n_np + d.n_00) * 0.23);
    else if (s.znacznik("K23_5.TXT"))
      set(24, (d.n_np + d.n_00) * 0.05);
    else
      set(24, d.podatek);
  }
  for (int k : {25, 27, 29, 31})
    if (n == "K" + std::to_string(k)) set(k, d.netto);
  for (int k : {26, 28, 32, 33, 35, 36})
    if (v == "K" + std::to_string(k)) set(k, d.podatek);
  if (v == "K30") set(30, s.znacznik("K30.TXT") ? r2(d.netto * 0.23) : d.podatek);
  // K40 and K41 are filled only for documents whose R_P is "P".
  if (d.r_p == "P" && n == "K40") set(40, d.netto);
  if (d.r_p == "P" && v == "K41") set(41, d.podatek);
  // A purchase with no code lands in K42. By default K42 holds every net bucket except exempt and
  // 12 %. K42_0.--- also drops the zero and not-taxable buckets, and K42.TXT takes the whole net
  // instead.
  if (n == "K42" || (zak && n_pusty)) {
    if (s.znacznik("K42.TXT"))
      set(42, d.netto);
    else if (s.znacznik("K42_0.---"))
      set(42, d.n_22 + d.n_07 + d.n_03);
    else
      set(42, d.n_00 + d.n_np + d.n_22 + d.n_07 + d.n_03);
  }
  // K43.TXT and K43_5.TXT add a notional 23 % or 5 % on the zero and not-taxable buckets to the
  // document's tax.
  if (v == "K43" || (zak && v_pusty)) {
    if (s.znacznik("K43.TXT"))
      set(43, d.podatek + (d.n_00 + d.n_np) * 0.23);
    else if (s.znacznik("K43_5.TXT"))
      set(43, d.podatek + (d.n_00 + d.n_np) * 0.05);
    else
      set(43, d.podatek);
  }
  for (int k : {44, 45, 46, 47})
    if (v == "K" + std::to_string(k)) set(k, d.podatek);
  return w;
}

// A row with no nonzero field from K10 to the last K field gets a review mark. The mark is "K" for
// a correction whose net, tax and gross are all zero, and the other mark for every other such row.
std::vector<JpkWiersz> WIERSZE_JPK(const std::vector<JpkDok>& dok, const JpkSrodowisko& s,
                                   const Date& raport_od) {
  std::vector<JpkWiersz> out;
  out.reserve(dok.size());
  for (const JpkDok& d : dok) {
    JpkWiersz w = MAPUJ_JPK(d, s, raport_od);
    if (!w.ma_k(10, 50)) {
      const bool zerowa_korekta = d.r_p == "K" && same_amount(d.netto, 0) &&
                                  same_amount(d.podatek, 0) && same_amount(d.brutto, 0);
      w.x = zerowa_korekta ? "K" : "\xB1";
    }
    out.push_back(std::move(w));
  }
  return out;
}

// Skips excluded rows and fp() rows, adds each K field over the remaining rows, and rounds every
// sum to grosze. Entries below kPierwszeK stay zero.
std::array<double, kOstatnieK + 1> SUMY_K(const std::vector<JpkWiersz>& w) {
  std::array<double, kOstatnieK + 1> s{};
  for (const JpkWiersz& r : w) {
    if (r.wyklucz() || r.fp()) continue;
    for (int n = kPierwszeK; n <= kOstatnieK; ++n) s[n] += r.kw(n);
  }
  for (double& x : s) x = ROUND(x, 2);
  return s;
}

// Adds up base (K15, K17, K19) and tax (K16, K18, K20) of sale corrections whose 14th JPK_XX
// character is "T" or "1". Excluded rows and rows without amounts are skipped, and a JPK_XX
// shorter than 14 characters counts as unmarked. Both totals are rounded to whole złoty.
SumyKorekt SUMY_KOREKT(const std::vector<JpkWiersz>& w) {
  double podstawa = 0, podatek = 0;
  for (const JpkWiersz& r : w) {
    if (r.wyklucz() || r.bez_kwot() || !r.sprzedaz() || !r.korekta()) continue;
    const char m = r.jpk_xx.size() >= 14 ? r.jpk_xx[13] : ' ';
    if (m != 'T' && m != '1') continue;
    podstawa += r.kw(15) + r.kw(17) + r.kw(19);
    podatek += r.kw(16) + r.kw(18) + r.kw(20);
  }
  return {static_cast<long long>(ROUND(podstawa, 0)), static_cast<long long>(ROUND(podatek, 0))};
}

// The order matters. First the rounded K sums are written, then corrections are added, then the
// form's values replace selected positions, and only then are P37, P38 and P48 derived, so those
// totals include the replaced values.
JpkDeklaracja P10_P70(const std::vector<JpkWiersz>& w, const JpkFormularz& f,
                      const std::map<int, long long>& korekty, const Date& od) {
  JpkDeklaracja d;
  const auto sumy = SUMY_K(w);
  auto& p = d.p;
  for (int n = kPierwszeK; n <= kOstatnieK; ++n) {
    long long v = static_cast<long long>(ROUND(sumy[n], 0));
    if (auto it = korekty.find(n); it != korekty.end()) v += it->second;
    p[n] = v;
  }
  // The form's values replace the sums of the positions it asks for.
  for (int n : {39, 44, 45, 46, 47, 49, 50, 52, 54, 60, 68, 69})
    if (auto it = f.kwoty.find(n); it != f.kwoty.end()) p[n] = it->second;
  // An absent position reads as zero.
  auto P = [&](int n) -> long long {
    auto it = p.find(n);
    return it == p.end() ? 0 : it->second;
  };
  p[37] = P(10) + P(11) + P(13) + P(15) + P(17) + P(19) + P(21) + P(22) + P(23) + P(25) + P(27) +
          P(29) + P(31);
  p[38] =
      P(16) + P(18) + P(20) + P(24) + P(26) + P(28) + P(30) + P(32) + P(33) + P(34) - P(35) - P(36);
  p[48] = P(39) + P(41) + P(43) + P(44) + P(45) + P(46) + P(47);
  // When output tax exceeds input, P51 is the payable amount. For example, P38 900, P48 400, P49
  // 50 and P50 0 give P51 450. Otherwise both P51 and P49 are zeroed.
  if (P(38) - P(48) > 0) {
    p[51] = P(38) - P(48) - P(49) + P(50);
  } else {
    p[51] = 0;
    p[49] = 0;
  }
  // Before the cutoff, P53 is the input surplus plus P52. After it, P53 is zero whenever P51 is
  // positive; otherwise it is input minus output plus P49 and P52, floored at zero. For example,
  // P38 1000, P48 1200 and P52 50 give P53 250.
  long long p53;
  if (od < Date::from_ymd(2022, 1, 1)) {
    p53 = P(48) - P(38) > 0 ? P(48) - P(38) + P(52) : 0;
  } else if (P(51) > 0) {
    p53 = 0;
  } else {
    p53 = P(48) - P(38) + P(49) + P(52);
    if (p53 < 0) p53 = 0;
  }
  p[53] = p53;
  // The requested refund P54 is capped at P53 and zeroed when there is no surplus, and P62 carries
  // the rest forward. With P53 250 and P54 300, the result is P54 250 and P62 0.
  if (p53 > 0 && P(54) > p53) p[54] = p53;
  if (p53 <= 0) p[54] = 0;
  p[62] = p53 - P(54);
  // These positions are cleared here, so only the form's flags set below can put any of them back,
  // always with the value 1.
  for (int n = 55; n <= 58; ++n) p.erase(n);
  p.erase(59);
  p.erase(61);
  for (int n = 63; n <= 67; ++n) p.erase(n);
  d.zwrot = ALLTRIM(f.zwrot);
  // P59 is on whenever the form's text is not blank.
  d.p59 = !puste(f.p59);
  d.p61 = f.p61;
  for (const auto& [n, on] : f.flagi)
    if (on) p[n] = 1;
  d.ordzu = f.ordzu;
  d.kwartal = f.kwartal;
  return d;
}

// Returns an empty list when the data is complete. The office code must be exactly four digits
// after trimming, the tax number exactly ten characters without trimming, and the email must
// contain "@". Kind "2" needs a surname, a first name and a birth date; every other kind needs the
// full name.
std::vector<std::string> BRAKI_PODATNIKA(const JpkPodatnik& p) {
  std::vector<std::string> braki;
  const std::string kod = ALLTRIM(p.kod_us);
  if (kod.size() != 4 || kod.find_first_not_of("0123456789") != std::string::npos)
    braki.push_back("Kod urzedu");
  if (p.nip.size() != 10) braki.push_back("NIP firmy");
  if (ALLTRIM(p.email).find('@') == std::string::npos) braki.push_back("Email");
  if (p.rodzaj == "2") {
    if (puste(p.nazwisko)) braki.push_back("Nazwisko");
    if (puste(p.imie)) braki.push_back("Pierwsze imie");
    if (p.urodzenia.empty()) braki.push_back("Data urodzenia");
  } else if (puste(p.pelna_nazwa)) {
    braki.push_back("Pelna nazwa");
  }
  return braki;
}

// Checks the tax number length, then nine text fields that must not be blank. Each missing field
// adds its label, in table order.
std::vector<std::string> BRAKI_FIRMY_JPK(const JpkFirma& f) {
  std::vector<std::string> b;
  if (f.podatnik.nip.size() != 10) b.push_back("NIP firmy");
  const std::pair<const std::string*, const char*> pola[] = {
      {&f.woj, "Wojewodztwo"},       {&f.pow, "Powiat"},
      {&f.gmina, "Gmina"},           {&f.ulica, "Ulica"},
      {&f.nr_domu, "Nr domu"},       {&f.poczta, "Poczta"},
      {&f.nazwa, "Nazwa firmy"},     {&f.miejscowosc, "Miejscowosc firmy"},
      {&f.kod_pocztowy, "Kod pocztowy firmy"}};
  for (const auto& [v, name] : pola)
    if (ALLTRIM(*v).empty()) b.push_back(name);
  return b;
}

}  // namespace velt::tax
