// The installation's text files and the type's words that the e-invoice
// reads: payment wording, footer texts, issue notes and further third
// parties. Each file's text is checked here and handed on as data; the XML
// writer alone puts it into the file.
#include "tax/ksef_znaczniki.h"

#include <filesystem>
#include <functional>
#include <optional>

#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/doc_types.h"
#include "rights/kant.h"
#include "tax/xml.h"
#include "tax/xml_check.h"

namespace velt::tax {

namespace {

constexpr const char* kNsFa2 = "http://crd.gov.pl/wzor/2023/06/29/12648/";
constexpr const char* kNsFa3 = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// A file of the data directory: its text, nullopt when there is none, an
// error naming it when it exists and cannot be read.
Result<std::optional<std::string>> plik_danych(std::string_view nazwa) {
  const auto p = sys::find_any_case(nazwa);
  if (!p) return std::optional<std::string>();
  auto t = sys::read_file(*p);
  if (!t) return make_error(p->string(), "Nie moge odczytac " + std::string(nazwa) + ": " + t.error().reason);
  return std::optional<std::string>(std::move(*t));
}

bool bialy(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\x1A';
}

// Runs of white space (and the DOS end-of-file mark) made one blank, the
// ends trimmed.
std::string jeden_odstep(std::string_view t) {
  std::string out;
  bool odstep = false;
  for (char c : t) {
    if (bialy(c)) {
      odstep = !out.empty();
      continue;
    }
    if (odstep) out += ' ';
    odstep = false;
    out += c;
  }
  return out;
}

// The word stands on its own in the description: not a part of "=WZ=" or
// "-WZ-", which are other words.
bool slowo(std::string_view opis, std::string_view w) {
  const std::string u = UPPER(opis);
  for (std::size_t p = u.find(w); p != std::string::npos; p = u.find(w, p + 1)) {
    if (p > 0 && (u[p - 1] == '=' || u[p - 1] == '-')) continue;
    return true;
  }
  return false;
}

}  // namespace

// ---- Payment wording ----

Result<std::string> KSEF_OPIS_PLATNOSCI(std::string_view spz) {
  const std::string kod = UPPER(ALLTRIM(spz));
  if (kod != "T" && kod != "H") return std::string();
  const std::string nazwa = "SPZ_" + kod + ".TXT";
  auto t = plik_danych(nazwa);
  if (!t) return t.error();
  if (!*t) return std::string();
  std::string tekst;
  for (std::string_view l : LINIE(**t)) {
    tekst = jeden_odstep(l);
    if (!tekst.empty()) break;
  }
  // CP852 is one byte a character, so the length is the schema's count.
  if (tekst.size() > kKsefOpisPlatnosci)
    return make_error(nazwa, nazwa + ": opis platnosci ma " + std::to_string(tekst.size()) +
                                 " znakow, KSeF przyjmuje do " + std::to_string(kKsefOpisPlatnosci));
  return utf8_text(tekst);
}

// ---- Footer ----

Result<std::vector<std::string>> KSEF_STOPKA(std::string_view rd, std::string_view opis) {
  std::vector<std::string> teksty;
  auto z_pliku = [&](const std::string& nazwa) -> Status {
    auto t = plik_danych(nazwa);
    if (!t) return t.error();
    if (!*t) return {};
    std::string tekst = jeden_odstep(**t);
    if (!tekst.empty()) teksty.push_back(std::move(tekst));
    return {};
  };
  // The type's footer file, named in its description.
  const std::string typ = UPPER(TRIM(rd));
  const std::string u_opis = UPPER(opis);
  for (const std::string& nazwa : {typ + "STOPA.TXT", typ.substr(0, 2) + "_STOPA.TXT"}) {
    if (u_opis.find(nazwa) == std::string::npos || !FILE_X(nazwa)) continue;
    if (Status st = z_pliku(nazwa); !st) return st.error();
    break;
  }
  // The standard texts: "staly.txt", and the parameter unless it only
  // names that file.
  if (Status st = z_pliku("staly.txt"); !st) return st.error();
  if (UPPER(J_ST_TEKST).find("STALY.TXT") == std::string::npos && !ALLTRIM(J_ST_TEKST).empty())
    teksty.push_back(jeden_odstep(J_ST_TEKST));
  if (!ALLTRIM(J_ST_TEKS1).empty()) teksty.push_back(jeden_odstep(J_ST_TEKS1));

  // At most three texts: the rest joins the third.
  while (teksty.size() > kKsefStopkiMax) {
    teksty[kKsefStopkiMax - 1] += " " + teksty[kKsefStopkiMax];
    teksty.erase(teksty.begin() + kKsefStopkiMax, teksty.begin() + kKsefStopkiMax + 1);
  }
  for (std::string& t : teksty) {
    if (t.size() <= kKsefStopka) continue;
    rights::LOG_INCYDENT("KSeF: stopka " + t.substr(0, 20) + "... skrocona z " + std::to_string(t.size()) +
                             " do " + std::to_string(kKsefStopka) + " znakow",
                         "KSEF_STOPKA", __LINE__);
    t = TRIM(t.substr(0, kKsefStopka));
  }
  return teksty;
}

// ---- Invoices made from issue notes ----

KsefWz KSEF_WZ(std::string_view uwaga, std::string_view opis, const Period& okres) {
  KsefWz w;
  const std::string u = UPPER(ALLTRIM(uwaga));
  std::vector<std::string> numery;
  if (u.rfind("WZ", 0) == 0) {
    // "WZ", one of " -=", then numbers separated by commas and blanks.
    std::size_t p = 2;
    if (p < u.size() && (u[p] == ' ' || u[p] == '-' || u[p] == '=')) ++p;
    std::string liczba;
    for (; p <= u.size(); ++p) {
      const char c = p < u.size() ? u[p] : ' ';
      if (c >= '0' && c <= '9') {
        liczba += c;
        continue;
      }
      if (!liczba.empty()) {
        // A note number has at most 8 digits; leading zeros do not count.
        const std::size_t z = liczba.find_first_not_of('0');
        const std::string nr = z == std::string::npos ? "0" : liczba.substr(z);
        if (nr.size() <= 8 && nr != "0") numery.push_back(nr);
        liczba.clear();
      }
      if (c != ',' && c != ' ') break;
    }
  }
  w.z_wydan = !numery.empty();
  if (!w.z_wydan) return w;
  const bool bez_dat = slowo(opis, "WZ=") || FILE_X("WZ--.TXT");
  const bool bez_numerow = bez_dat || slowo(opis, "WZ-") || FILE_X("WZ-.TXT");
  if (!bez_numerow) {
    for (const std::string& nr : numery) {
      const std::string wz = PELNY_NRD("WZ ", PADL(nr, 8), "", okres);
      bool jest = false;
      for (const std::string& n : w.numery) jest = jest || n == wz;
      if (!jest && w.numery.size() < 1000) w.numery.push_back(wz);
    }
  }
  w.data_dostawy = !bez_dat && (FILE_X("DATA_WZ.TXT") || FILE_X("DATA_WYD.TXT"));
  return w;
}

// ---- Further third parties ----

Result<std::vector<KsefWezel>> KSEF_FIRMA_P3(int schemat) {
  const std::string nazwa = "FIRMA_P3.TXT";
  const auto p = sys::find_any_case(nazwa);
  if (!p) return std::vector<KsefWezel>();
  auto odmowa = [&](const std::string& powod) { return make_error(p->string(), nazwa + ": " + powod); };
  std::error_code ec;
  const auto rozmiar = std::filesystem::file_size(*p, ec);
  if (ec) return odmowa("nie moge odczytac: " + ec.message());
  if (rozmiar > kKsefFirmaP3Max)
    return odmowa("ma " + std::to_string(rozmiar) + " bajtow, przyjmuje do " + std::to_string(kKsefFirmaP3Max));
  auto t = sys::read_file(*p);
  if (!t) return odmowa("nie moge odczytac: " + t.error().reason);
  std::string_view tekst = *t;
  if (tekst.rfind("\xEF\xBB\xBF", 0) == 0) tekst.remove_prefix(3);
  // A blank file, like any marker file, inserts nothing.
  if (jeden_odstep(tekst).empty()) return std::vector<KsefWezel>();
  {
    const std::string poczatek = jeden_odstep(tekst.substr(0, 64));
    if (poczatek.rfind("<?xml", 0) == 0)
      return odmowa("to wstawka elementow Podmiot3, bez deklaracji <?xml ... ?>");
  }
  // The fragment under a root of our own, read by the safe reader: no
  // DTD, no entities, no network; the first line keeps its number.
  auto korzen = read_xml("<FIRMA_P3>" + std::string(tekst) + "</FIRMA_P3>", nazwa, kKsefFirmaP3Max + 64);
  if (!korzen) {
    // The reader's words after its own opening: the line and the cause.
    std::string why = korzen.error().reason;
    const std::string_view wstep = "is not a well-formed XML document";
    if (why.rfind(wstep, 0) == 0) why = ALLTRIM(why.substr(wstep.size()));
    return odmowa("niepoprawny XML " + why);
  }
  if (!korzen->text.empty()) return odmowa("tekst poza elementami Podmiot3");

  const std::string ns = schemat == 3 ? kNsFa3 : kNsFa2;
  std::string blad;
  std::function<bool(const XmlNode&, KsefWezel&)> przepisz = [&](const XmlNode& x, KsefWezel& w) {
    if (!x.ns.empty() && x.ns != ns) {
      blad = "element " + x.name + " w obcej przestrzeni nazw " + x.ns;
      return false;
    }
    if (x.attributes > 0) {
      blad = "element " + x.name + " z atrybutami";
      return false;
    }
    if (!x.children.empty() && !x.text.empty()) {
      blad = "element " + x.name + " ma tekst obok elementow";
      return false;
    }
    w.nazwa = x.name;
    w.tekst = jeden_odstep(x.text);
    for (const XmlNode& c : x.children) {
      w.dzieci.emplace_back();
      if (!przepisz(c, w.dzieci.back())) return false;
    }
    if (w.dzieci.empty() && w.tekst.empty()) {
      blad = "pusty element " + x.name;
      return false;
    }
    return true;
  };
  std::vector<KsefWezel> out;
  for (const XmlNode& x : korzen->children) {
    if (x.name != "Podmiot3") return odmowa("dozwolone sa tylko elementy Podmiot3, jest " + x.name);
    if (x.children.empty()) return odmowa("element Podmiot3 bez zawartosci");
    // The generated recipient may take one of the structure's 100 places.
    if (out.size() >= 99) return odmowa("wiecej niz 99 elementow Podmiot3");
    out.emplace_back();
    if (!przepisz(x, out.back())) return odmowa(blad);
  }
  if (out.empty()) return odmowa("brak elementow Podmiot3");
  return out;
}

}  // namespace velt::tax
