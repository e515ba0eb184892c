// JPK_V7M / JPK_V7K and VAT-UE as XML, in the schema generation of the
// reported month. Elements follow the order of the official schemas;
// optional elements without a value are left out, mandatory ones are always
// there (P_38, P_51, the control sums), and paired positions appear whole.
#include <algorithm>
#include <cstdlib>
#include <regex>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/console/cp852.h"
#include "tax/jpk.h"
#include "tax/xml.h"
#include "tax/xml_check.h"

namespace velt::tax {

namespace {

// Writes the JPK_V7 file through XmlWriter in this order: the header and taxpayer, then the
// declaration when the settings call for one, then the register. The register holds the sale rows
// and their control element, followed by the purchase rows and their control element. The schema
// generation follows from the report's start date and selects the namespaces, the variant numbers
// and which elements exist. Text is converted to UTF-8 by KONWERTUTF according to the file's
// conversion mode. Any error, such as a malformed KSeF number or an unknown refund term, returns
// before take(), so no XML is produced. The file also reads earlier-month corrections from a
// quarterly file, and groups and writes VAT-UE summaries.
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// Schema data of one generation: the type-definition namespace, the monthly and quarterly
// namespaces, the schema version and the declaration variants. kGen is indexed by generation minus
// one.
struct Gen {
  const char* etd;
  const char* tns_m;
  const char* tns_k;
  const char* wersja;
  int wariant_dekl_m;
  int wariant_dekl_k;
};

constexpr Gen kGen[3] = {
    {"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/",
     "http://crd.gov.pl/wzor/2020/05/08/9393/", "http://crd.gov.pl/wzor/2020/05/08/9394/", "1-2E",
     21, 15},
    {"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2021/06/08/eD/DefinicjeTypy/",
     "http://crd.gov.pl/wzor/2021/12/27/11148/", "http://crd.gov.pl/wzor/2021/12/27/11149/", "1-0E",
     22, 16},
    {"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/",
     "http://crd.gov.pl/wzor/2025/12/19/14090/", "http://crd.gov.pl/wzor/2025/12/19/14089/", "1-0E",
     23, 17},
};

std::string trimmed_utf8(std::string_view cp, std::string_view mode) {
  return KONWERTUTF(ALLTRIM(cp), mode);
}

// A mandatory text: "brak" when there is nothing to say.
std::string albo_brak(std::string s) {
  return s.empty() ? std::string("brak") : s;
}

// Country codes as the JPK dictionaries spell them (Greece is "EL").
std::string kraj_jpk(std::string_view kraj) {
  std::string k = ALLTRIM(kraj);
  if (k == "GR") return "EL";
  return k;
}

// pos is 1-based, and a position past the end of the string reads as unmarked. For example, xx "
// T" with pos 3 gives true.
bool znak_t(std::string_view xx, int pos) {
  if (pos < 1 || static_cast<std::size_t>(pos) > xx.size()) return false;
  const char c = xx[pos - 1];
  return c == 'T' || c == '1';
}

// A national e-invoice number: the pattern the (3) schemas require.
bool numer_ksef(std::string_view s) {
  static const std::regex re(
      "([1-9]((\\d[1-9])|([1-9]\\d))\\d{7}|M\\d{9}|[A-Z]{3}\\d{7})-"
      "(20[2-9][0-9]|2[1-9][0-9]{2}|[3-9][0-9]{3})(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-"
      "([0-9A-F]{6})-?([0-9A-F]{6})-([0-9A-F]{2})");
  return std::regex_match(s.begin(), s.end(), re);
}

// The KSeF marking of a row in generation 3: the number, or OFF / DI / BFK.
Status ksef(XmlWriter& w, const JpkWiersz& r) {
  const std::string k = ALLTRIM(r.ksef);
  // 35 characters, or 36 with the optional hyphen inside the number.
  if (k.size() == 35 || k.size() == 36) {
    if (!numer_ksef(k))
      return make_error("", "dokument " + ALLTRIM(r.nr_dok) + ": numer KSeF " + k +
                                " nie ma postaci numeru KSeF");
    w.text_utf8("tns:NrKSeF", k);
  } else if (k.find("OFF") != std::string::npos) {
    w.integer("tns:OFF", 1);
  } else if (k.find("DI") != std::string::npos) {
    w.integer("tns:DI", 1);
  } else {
    w.integer("tns:BFK", 1);
  }
  return {};
}

// Sale-side K elements; returns the row's output VAT.
double k_sprzedaz(XmlWriter& w, const JpkWiersz& r) {
  static constexpr int kPary[] = {15, 17, 19, 23, 25, 27, 29, 31};
  auto para = [&](int n) {
    for (int p : kPary)
      if (p == n) return true;
    return false;
  };
  double vat = 0;
  const bool zerowa = r.x == "K" && r.korekta();
  for (int n = 10; n <= 36; ++n) {
    const bool pierwszy = para(n);
    const bool drugi = para(n - 1);
    bool pisz;
    if (pierwszy)
      pisz = !same_amount(r.kw(n), 0) || !same_amount(r.kw(n + 1), 0);
    else if (drugi)
      pisz = !same_amount(r.kw(n - 1), 0) || !same_amount(r.kw(n), 0);
    else
      pisz = !same_amount(r.kw(n), 0);
    if (zerowa && (n == 19 || n == 20)) pisz = true;
    if (!pisz) continue;
    w.amount("tns:K_" + std::to_string(n), r.kw(n));
    switch (n) {
      case 16:
      case 18:
      case 20:
      case 24:
      case 26:
      case 28:
      case 30:
      case 32:
      case 33:
      case 34:
        vat += r.kw(n);
        break;
      case 35:
      case 36:
        vat -= r.kw(n);
        break;
      default:
        break;
    }
  }
  return r.fp() ? 0 : vat;
}

// Purchase-side K elements; returns the row's input VAT.
double k_zakup(XmlWriter& w, const JpkWiersz& r) {
  double vat = 0;
  const bool zerowa = r.x == "K" && r.korekta();
  if (!same_amount(r.kw(40), 0) || !same_amount(r.kw(41), 0)) {
    w.amount("tns:K_40", r.kw(40));
    w.amount("tns:K_41", r.kw(41));
    vat += r.kw(41);
  }
  if (zerowa || !same_amount(r.kw(42), 0) || !same_amount(r.kw(43), 0)) {
    w.amount("tns:K_42", r.kw(42));
    w.amount("tns:K_43", r.kw(43));
    vat += r.kw(43);
  }
  for (int n = 44; n <= 47; ++n) {
    if (same_amount(r.kw(n), 0)) continue;
    w.amount("tns:K_" + std::to_string(n), r.kw(n));
    vat += r.kw(n);
  }
  return vat;
}

// A purchase-side row with any sale field K10..K39 also enters the sale register, and
// wiersz_zakupu does the reverse for sale rows. So one row can appear in both registers.
bool wiersz_sprzedazy(const JpkWiersz& r) {
  if (r.wyklucz() || r.bez_kwot()) return false;
  return r.s_z == "S" || (r.s_z == "Z" && r.ma_k(10, 39));
}

bool wiersz_zakupu(const JpkWiersz& r) {
  if (r.wyklucz() || r.bez_kwot()) return false;
  return r.s_z == "Z" || (r.s_z == "S" && r.ma_k(40, 60));
}

// The refund term element of the declaration.
Result<std::string> termin_zwrotu(const std::string& zwrot, int gen) {
  if (gen == 1) {
    if (zwrot.empty() || zwrot == "1") return std::string("P_55");
    if (zwrot == "2") return std::string("P_56");
    if (zwrot == "3") return std::string("P_57");
    if (zwrot == "4") return std::string("P_58");
  } else {
    if (zwrot.empty() || zwrot == "2" || zwrot == "3") {
      // "2i3-25 dni" on the form: both are the 25-day term.
      return std::string(zwrot == "3" ? "P_56" : "P_55");
    }
    if (zwrot == "1") return std::string("P_540");
    if (zwrot == "4") return std::string("P_560");
    if (zwrot == "5" && gen == 2) return std::string("P_57");
    if (zwrot == "6") return std::string("P_58");
  }
  return make_error("", "termin zwrotu " + zwrot + " nie istnieje w tym okresie");
}

// The header picks the quarterly or monthly variant, and only the quarterly one writes Kwartal.
// The positions follow the schema order, and P38 and P51 are always written.
Status deklaracja(XmlWriter& w, const JpkPlik& f, int gen) {
  const JpkDeklaracja& d = *f.deklaracja;
  const Gen& g = kGen[gen - 1];
  const bool k = f.u.kwartalny;
  w.open("tns:Deklaracja");
  w.open("tns:Naglowek");
  const int wariant = k ? g.wariant_dekl_k : g.wariant_dekl_m;
  const std::string kod = std::string(k ? "VAT-7K (" : "VAT-7 (") + std::to_string(wariant) + ")";
  w.text_utf8("tns:KodFormularzaDekl", k ? "VAT-7K" : "VAT-7",
              {{"kodSystemowy", kod},
               {"kodPodatku", "VAT"},
               {"rodzajZobowiazania", "Z"},
               {"wersjaSchemy", g.wersja}});
  w.integer("tns:WariantFormularzaDekl", wariant);
  if (k) w.integer("tns:Kwartal", d.kwartal);
  w.close();
  w.open("tns:PozycjeSzczegolowe");
  auto P = [&](int n) -> long long {
    auto it = d.p.find(n);
    return it == d.p.end() ? 0 : it->second;
  };
  auto pisz = [&](int n) { w.integer("tns:P_" + std::to_string(n), P(n)); };
  // Positions that appear only together: (first, second).
  static constexpr int kPary[][2] = {{15, 16}, {17, 18}, {19, 20}, {23, 24}, {25, 26},
                                     {27, 28}, {29, 30}, {31, 32}, {40, 41}, {42, 43}};
  // Returns the partner of a paired position, or 0 when the position has none.
  auto w_parze = [&](int n) -> int {
    for (const auto& pr : kPary) {
      if (pr[0] == n) return pr[1];
      if (pr[1] == n) return pr[0];
    }
    return 0;
  };
  // A position from 10 to 50 is written when it, its partner, or the position that depends on it
  // is nonzero, so zeros appear where a pair must be whole.
  for (int n = 10; n <= 50; ++n) {
    bool jest = P(n) != 0;
    if (const int other = w_parze(n); other != 0 && P(other) != 0) jest = true;
    if (n == 11 && P(12) != 0) jest = true;  // P_12 needs P_11
    if (n == 13 && P(14) != 0) jest = true;  // P_14 needs P_13
    if (n == 38) jest = true;                // mandatory
    if (jest) pisz(n);
  }
  pisz(51);  // mandatory
  if (P(52) != 0) pisz(52);
  if (P(53) != 0) pisz(53);
  // The refund block is written only when both P53 and P54 are positive. The term code is resolved
  // before anything is written, and P59 without a P61 text stops the file with an error.
  if (P(53) > 0 && P(54) > 0) {
    auto term = termin_zwrotu(d.zwrot, gen);
    if (!term) return term.error();
    pisz(54);
    w.integer("tns:" + *term, 1);
    if (d.p59) {
      if (ALLTRIM(d.p61).empty())
        return make_error("", "P_61: brak opisu zaliczenia zwrotu (P_59 zaznaczone)");
      w.integer("tns:P_59", 1);
      pisz(60);
      w.text_utf8("tns:P_61", trimmed_utf8(d.p61, f.u.konwersja));
    }
  }
  if (P(62) != 0) pisz(62);
  // Flag positions are written as 1 whenever their value is nonzero. P_660 is written only from
  // generation 2 on.
  for (int n : {63, 64, 65, 66, 660, 67}) {
    if (n == 660 && gen == 1) continue;  // not in the 2020 form
    if (P(n) != 0) w.integer("tns:P_" + std::to_string(n), 1);
  }
  // P68 and P69 are written together when either one is nonzero.
  if (P(68) != 0 || P(69) != 0) {
    pisz(68);
    pisz(69);
  }
  if (!ALLTRIM(d.ordzu).empty()) w.text_utf8("tns:P_ORDZU", trimmed_utf8(d.ordzu, f.u.konwersja));
  w.close();
  w.integer("tns:Pouczenia", 1);
  w.close();
  return {};
}

// Sale rows and purchase rows are each numbered from 1, and each control element carries its row
// count and the sum of the VAT returned by k_sprzedaz or k_zakup.
Status ewidencja(XmlWriter& w, const JpkPlik& f, int gen) {
  const std::string& mode = f.u.konwersja;
  const bool przed_2021_07 = f.u.od < Date::from_ymd(2021, 7, 1);
  // JPK_XX positions 1 to 12 map to these names in order. Later generations rename the first two
  // below.
  static const char* kZnaczniki1[] = {
      "SW",    "EE",   "TP",   "TT_WNT", "TT_D",          "MR_T",
      "MR_UZ", "I_42", "I_63", "B_SPV",  "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};
  w.open("tns:Ewidencja");
  long lp = 0;
  double nalezny = 0;
  const std::vector<JpkWiersz>& rows = *f.wiersze;
  for (const JpkWiersz& r : rows) {
    if (!wiersz_sprzedazy(r)) continue;
    w.open("tns:SprzedazWiersz");
    w.integer("tns:LpSprzedazy", ++lp);
    const std::string nip = ALLTRIM(r.nip);
    // A tax number of four characters or fewer counts as none: "brak" is written and no country
    // element.
    if (nip.size() <= 4) {
      w.text_utf8("tns:NrKontrahenta", "brak");
    } else {
      if (!ALLTRIM(r.nip_kraj).empty()) w.text_utf8("tns:KodKrajuNadaniaTIN", kraj_jpk(r.nip_kraj));
      w.text_utf8("tns:NrKontrahenta", KONWERTUTF(nip, mode));
    }
    w.text_utf8("tns:NazwaKontrahenta", albo_brak(trimmed_utf8(r.nodb, mode)));
    w.text_utf8("tns:DowodSprzedazy", albo_brak(trimmed_utf8(r.nr_dok, mode)));
    w.text_utf8("tns:DataWystawienia", xml_date(r.data));
    // The sale date is written only when it differs from the issue date and lies at most 45 days
    // before or after it.
    if (!r.data_wyd.empty() && r.data_wyd != r.data && std::abs(r.data_wyd - r.data) <= 45)
      w.text_utf8("tns:DataSprzedazy", xml_date(r.data_wyd));
    if (gen == 3)
      if (Status st = ksef(w, r); !st) return st;
    const std::string typ = ALLTRIM(r.typ_dok);
    if (typ == "RO" || typ == "WEW" || typ == "FP") w.text_utf8("tns:TypDokumentu", typ);
    // GTU positions come from the gtu string, where a '1' at index n-1 writes GTU_n with a
    // two-digit number, for example GTU_06.
    for (int n = 1; n <= 13; ++n)
      if (n <= static_cast<int>(r.gtu.size()) && r.gtu[n - 1] == '1')
        w.integer(std::string("tns:GTU_") + (n < 10 ? "0" : "") + std::to_string(n), 1);
    for (int pos = 1; pos <= 12; ++pos) {
      if (!znak_t(r.jpk_xx, pos)) continue;
      std::string name = kZnaczniki1[pos - 1];
      if (gen > 1 && pos == 1) name = "WSTO_EE";
      if (gen > 1 && pos == 2) name = "IED";
      w.integer("tns:" + name, 1);
    }
    // MPP is written only in generation 1 and only for periods before the mid-year cutoff.
    if (gen == 1 && przed_2021_07 && znak_t(r.jpk_xx, 13)) w.integer("tns:MPP", 1);
    // Position 14 marks a base correction. From generation 2 on, a payment term follows, which
    // falls back to the issue date when blank.
    if (znak_t(r.jpk_xx, 14)) {
      w.integer("tns:KorektaPodstawyOpodt", 1);
      if (gen > 1)
        w.text_utf8("tns:TerminPlatnosci", xml_date(r.termin.empty() ? r.data : r.termin));
    }
    nalezny += k_sprzedaz(w, r);
    w.close();
  }
  w.open("tns:SprzedazCtrl");
  w.integer("tns:LiczbaWierszySprzedazy", lp);
  w.amount("tns:PodatekNalezny", nalezny);
  w.close();

  lp = 0;
  double naliczony = 0;
  for (const JpkWiersz& r : rows) {
    if (!wiersz_zakupu(r)) continue;
    w.open("tns:ZakupWiersz");
    w.integer("tns:LpZakupu", ++lp);
    const std::string nip = ALLTRIM(r.nip);
    // A farmer is a row with code "RR" or with "ROLNIK" in its description. A farmer's
    // 11-character number is reported as "brak", just like a short one.
    const bool rolnik = ALLTRIM(r.rd) == "RR" || r.opis.find("ROLNIK") != std::string::npos;
    if (nip.size() <= 4 || (nip.size() == 11 && rolnik)) {
      w.text_utf8("tns:NrDostawcy", "brak");
    } else {
      const std::string kraj = kraj_jpk(r.nip_kraj);
      // Unlike the sale side, the purchase side always writes a country and defaults it to "PL".
      w.text_utf8("tns:KodKrajuNadaniaTIN", kraj.empty() ? "PL" : kraj);
      w.text_utf8("tns:NrDostawcy", KONWERTUTF(nip, mode));
    }
    w.text_utf8("tns:NazwaDostawcy", albo_brak(trimmed_utf8(r.nodb, mode)));
    w.text_utf8("tns:DowodZakupu", albo_brak(trimmed_utf8(r.nr_dok, mode)));
    w.text_utf8("tns:DataZakupu", xml_date(r.data_fa.empty() ? r.data : r.data_fa));
    w.text_utf8("tns:DataWplywu", xml_date(r.data));
    if (gen == 3)
      if (Status st = ksef(w, r); !st) return st;
    const std::string typ = ALLTRIM(r.typ_dok);
    // Three kinds are passed through unchanged. Any other kind that starts with "VAT" is reported
    // as VAT_RR, and all remaining kinds are left out.
    if (typ == "VAT_RR" || typ == "WEW" || typ == "MK")
      w.text_utf8("tns:DokumentZakupu", typ);
    else if (typ.rfind("VAT", 0) == 0)
      w.text_utf8("tns:DokumentZakupu", "VAT_RR");
    if (gen == 1 && przed_2021_07 && znak_t(r.jpk_xx, 13)) w.integer("tns:MPP", 1);
    if (znak_t(r.jpk_xx, 15)) w.integer("tns:IMP", 1);
    naliczony += k_zakup(w, r);
    w.integer("tns:ZakupVAT_Marza", 0);
    w.close();
  }
  w.open("tns:ZakupCtrl");
  w.integer("tns:LiczbaWierszyZakupow", lp);
  w.amount("tns:PodatekNaliczony", naliczony);
  w.close();
  w.close();
  return {};
}

// Each byte found in kMaz is replaced by the byte at the same index in kCp, and other bytes stay
// as they are. The result is then converted exactly as the default mode converts text.
std::string utf8_of_mazovia(std::string_view text) {
  // The 18 Polish letters of the Mazovia page and their CP852 bytes.
  static constexpr unsigned char kMaz[18] = {0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1,
                                             0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7};
  static constexpr unsigned char kCp[18] = {0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD,
                                            0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE};
  std::string cp(text);
  for (char& c : cp) {
    const unsigned char b = static_cast<unsigned char>(c);
    for (int i = 0; i < 18; ++i)
      if (b == kMaz[i]) {
        c = static_cast<char>(kCp[i]);
        break;
      }
  }
  return utf8_text(cp);
}

}  // namespace

std::string KONWERTUTF(std::string_view text, std::string_view mode) {
  // Blank, "0" and "1": the program's own CP852 (converted in every case: a
  // file declared UTF-8 never carries raw CP852 bytes); other modes read
  // Mazovia letters.
  const std::string m = ALLTRIM(mode);
  if (m.empty() || m == "0" || m == "1") return utf8_text(text);
  return utf8_of_mazovia(text);
}

// The generation is 1, 2 or 3, depending on which of the ranges split by the two cutoff dates
// holds the start date.
int GENERACJA_JPK(const Date& od) {
  if (od < Date::from_ymd(2022, 1, 1)) return 1;
  if (od < Date::from_ymd(2026, 2, 1)) return 2;
  return 3;
}

// A generation outside 1..3 is clamped, so 0 reads generation 1 and 5 reads generation 3.
std::string_view NAMESPACE_V7(int generacja, bool kwartalny) {
  const Gen& g = kGen[std::clamp(generacja, 1, 3) - 1];
  return kwartalny ? g.tns_k : g.tns_m;
}

// A quarterly file carries the declaration only in months 3, 6, 9 and 12. A monthly file carries
// it whenever the declaration setting is on.
bool MA_DEKLARACJE(const JpkUstawienia& u) {
  if (!u.deklaracja) return false;
  if (!u.kwartalny) return true;
  return u.od.month() % 3 == 0;
}

// Taxpayer data is checked first, and all missing labels are joined by ", " into one error under
// "firmajpk". The declaration needs both a declaration object and MA_DEKLARACJE, and the register
// needs both its flag and a set of rows.
Result<std::string> JPK_V7_XML(const JpkPlik& f) {
  if (auto braki = BRAKI_PODATNIKA(f.podatnik); !braki.empty()) {
    std::string s;
    for (const std::string& b : braki) s += (s.empty() ? "" : ", ") + b;
    return make_error("firmajpk", "brak danych firmy do JPK: " + s);
  }
  const int gen = GENERACJA_JPK(f.u.od);
  const Gen& g = kGen[gen - 1];
  const bool k = f.u.kwartalny;
  const std::string& mode = f.u.konwersja;
  XmlWriter w;
  w.open("tns:JPK",
         {{"xmlns:etd", g.etd}, {"xmlns:tns", k ? g.tns_k : g.tns_m}, {"xmlns:xsi", kXsi}});
  w.open("tns:Naglowek");
  const std::string kod = std::string(k ? "JPK_V7K (" : "JPK_V7M (") + std::to_string(gen) + ")";
  w.text_utf8("tns:KodFormularza", "JPK_VAT", {{"kodSystemowy", kod}, {"wersjaSchemy", g.wersja}});
  // The form variant equals the generation number, which also appears in the system code on the
  // line above.
  w.integer("tns:WariantFormularza", gen);
  w.text_utf8("tns:DataWytworzeniaJPK", xml_utc_time(f.utworzono, true));
  w.text_utf8("tns:NazwaSystemu", "VAT");
  w.text_utf8("tns:CelZlozenia", std::to_string(f.u.cel), {{"poz", "P_7"}});
  w.text_utf8("tns:KodUrzedu", ALLTRIM(f.podatnik.kod_us));
  w.integer("tns:Rok", f.u.od.year());
  w.integer("tns:Miesiac", f.u.od.month());
  w.close();
  w.open("tns:Podmiot1", {{"rola", "Podatnik"}});
  const JpkPodatnik& p = f.podatnik;
  // A natural person is written with etd: elements, and any other taxpayer with tns: NIP and full
  // name.
  if (p.rodzaj == "2") {
    w.open("tns:OsobaFizyczna");
    w.text_utf8("etd:NIP", p.nip);
    w.text_utf8("etd:ImiePierwsze", trimmed_utf8(p.imie, mode));
    w.text_utf8("etd:Nazwisko", trimmed_utf8(p.nazwisko, mode));
    w.text_utf8("etd:DataUrodzenia", xml_date(p.urodzenia));
  } else {
    w.open("tns:OsobaNiefizyczna");
    w.text_utf8("tns:NIP", p.nip);
    w.text_utf8("tns:PelnaNazwa", trimmed_utf8(p.pelna_nazwa, mode));
  }
  w.text_utf8("tns:Email", KONWERTUTF(ALLTRIM(p.email), mode));
  w.close();
  w.close();
  if (f.deklaracja && MA_DEKLARACJE(f.u))
    if (Status st = deklaracja(w, f, gen); !st) return st.error();
  if (f.u.ewidencja && f.wiersze != nullptr)
    if (Status st = ewidencja(w, f, gen); !st) return st.error();
  w.close();
  return w.take();
}

// Accepts only a JPK element in the quarterly namespace of some generation, with a header for the
// requested year and month. The month must be the first or second month of the given quarter:
// month 5 in quarter 2 passes, while month 6, or month 4 with quarter 3, is rejected. The file's
// tax number must also equal nip.
Result<std::map<int, long long>> KOREKTY_Z_PLIKU(const std::string& path, std::string_view nip,
                                                 int rok, int miesiac, int kwartal) {
  auto root = read_xml_file(path);
  if (!root) return root.error();
  bool v7k = false;
  for (int g = 1; g <= 3; ++g)
    if (root->ns == NAMESPACE_V7(g, true)) v7k = true;
  if (!v7k || root->name != "JPK") return make_error(path, "to nie jest plik JPK_V7K");
  const XmlNode* nag = root->child("Naglowek");
  const XmlNode* y = nag ? nag->child("Rok") : nullptr;
  const XmlNode* m = nag ? nag->child("Miesiac") : nullptr;
  if (!y || !m || std::atoi(y->text.c_str()) != rok || std::atoi(m->text.c_str()) != miesiac)
    return make_error(
        path, "plik nie jest za miesiac " + std::to_string(miesiac) + "." + std::to_string(rok));
  if (kwartal < 1 || kwartal > 4 || (miesiac - 1) / 3 + 1 != kwartal || miesiac % 3 == 0)
    return make_error(path, "miesiac " + std::to_string(miesiac) +
                                " nie jest wczesniejszym miesiacem kwartalu " +
                                std::to_string(kwartal));
  std::string jego;
  if (const XmlNode* p = root->child("Podmiot1"))
    for (const XmlNode& osoba : p->children)
      if (const XmlNode* n = osoba.child("NIP")) jego = n->text;
  if (jego != nip) return make_error(path, "plik innego podatnika (NIP " + jego + ")");
  std::map<int, double> sumy;
  if (const XmlNode* ew = root->child("Ewidencja")) {
    for (const XmlNode& w : ew->children) {
      // Sale rows of document type FP are skipped. Every K_10..K_43 element of the remaining rows
      // is summed per position.
      if (w.name != "SprzedazWiersz" && w.name != "ZakupWiersz") continue;
      if (w.name == "SprzedazWiersz") {
        const XmlNode* typ = w.child("TypDokumentu");
        if (typ && typ->text == "FP") continue;
      }
      for (const XmlNode& k : w.children) {
        if (k.name.rfind("K_", 0) != 0) continue;
        // Reading "K_19" from its third character gives 19. Names that are not numbers give 0,
        // which the range test then drops.
        const int n = std::atoi(k.name.c_str() + 2);
        if (n >= 10 && n <= 43) sumy[n] += std::strtod(k.text.c_str(), nullptr);
      }
    }
  }
  std::map<int, long long> out;
  // Each position's sum is rounded to whole złoty separately.
  for (const auto& [n, v] : sumy) out[n] = static_cast<long long>(ROUND(v, 0));
  return out;
}

// Groups K21 (deliveries), K23 (acquisitions) and K12 (services) by country and tax number, in the
// order first seen. Because "GR" is normalised to "EL" before the search, rows with either code
// merge into one group. Excluded rows and rows without amounts are skipped.
VatUe ZBIERZ_VAT_UE(const std::vector<JpkWiersz>& rows) {
  VatUe ue;
  auto add = [](std::vector<VatUeGrupa>& g, const JpkWiersz& r, double kwota) {
    const std::string kraj = kraj_jpk(r.nip_kraj);
    std::string nip = ALLTRIM(r.nip);
    for (VatUeGrupa& x : g)
      if (x.kraj == kraj && x.nip == nip) {
        x.kwota += kwota;
        return;
      }
    g.push_back({kraj, nip, kwota});
  };
  for (const JpkWiersz& r : rows) {
    if (r.wyklucz() || r.bez_kwot()) continue;
    if (!same_amount(r.kw(21), 0)) add(ue.dostawy, r, r.kw(21));
    if (!same_amount(r.kw(23), 0)) add(ue.nabycia, r, r.kw(23));
    if (!same_amount(r.kw(12), 0)) add(ue.uslugi, r, r.kw(12));
  }
  return ue;
}

// Missing data gives only a generic error without the labels. The taxpayer is always written as a
// legal person. Amounts are rounded to whole złoty, and the service group has no fourth element.
Result<std::string> VAT_UE_XML(const VatUe& ue, const JpkPodatnik& p, const Date& od,
                               std::string_view konwersja) {
  if (auto braki = BRAKI_PODATNIKA(p); !braki.empty())
    return make_error("firmajpk", "brak danych firmy do VAT-UE");
  XmlWriter w;
  w.open("Deklaracja",
         {{"xmlns", "http://crd.gov.pl/wzor/2020/07/03/9690/"},
          {"xmlns:etd",
           "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/DefinicjeTypy/"}});
  w.open("Naglowek");
  w.text_utf8("KodFormularza", "VAT-UE",
              {{"kodSystemowy", "VAT-UE (5)"}, {"wersjaSchemy", "1-0E"}});
  w.integer("WariantFormularza", 5);
  w.text_utf8("Rok", std::to_string(od.year()));
  w.integer("Miesiac", od.month());
  w.integer("CelZlozenia", 1);
  w.text_utf8("KodUrzedu", ALLTRIM(p.kod_us));
  w.close();
  w.open("Podmiot1", {{"rola", "Podatnik"}});
  w.open("OsobaNiefizyczna");
  w.text_utf8("etd:NIP", p.nip);
  w.text_utf8("etd:PelnaNazwa", KONWERTUTF(ALLTRIM(p.pelna_nazwa), konwersja));
  w.close();
  w.close();
  w.open("PozycjeSzczegolowe");
  for (const VatUeGrupa& g : ue.dostawy) {
    w.open("Grupa1");
    w.text_utf8("P_Da", g.kraj);
    w.text_utf8("P_Db", g.nip);
    w.integer("P_Dc", static_cast<long long>(ROUND(g.kwota, 0)));
    w.integer("P_Dd", 1);
    w.close();
  }
  for (const VatUeGrupa& g : ue.nabycia) {
    w.open("Grupa2");
    w.text_utf8("P_Na", g.kraj);
    w.text_utf8("P_Nb", g.nip);
    w.integer("P_Nc", static_cast<long long>(ROUND(g.kwota, 0)));
    w.integer("P_Nd", 1);
    w.close();
  }
  for (const VatUeGrupa& g : ue.uslugi) {
    w.open("Grupa3");
    w.text_utf8("P_Ua", g.kraj);
    w.text_utf8("P_Ub", g.nip);
    w.integer("P_Uc", static_cast<long long>(ROUND(g.kwota, 0)));
    w.close();
  }
  w.close();
  w.integer("Pouczenie", 1);
  w.close();
  return w.take();
}

}  // namespace velt::tax
