// The frames of the three fiscal printer dialects, their check codes, the
// number formats and the preparation of texts. Nothing here sends.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/codepage.h"
#include "core/document.h"
#include "core/numbers.h"
#include "core/operator.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "trade/ceny.h"

namespace velt::devices {

namespace {

// ESC, STX, ETX, CR, TAB and FF are the raw control bytes the frames are built from. Escape frames
// open with ESC "P" and close with kKoniecEsc, ESC followed by a backslash.
constexpr char ESC = '\x1b', STX = '\x02', ETX = '\x03', CR = '\r', TAB = '\t', FF = '\x0c';
const std::string kKoniecEsc = std::string(1, ESC) + "\\";

std::string dd_mm_yyyy(const Date& d) { return d.to_text(); }
// The year is reduced with % 100 before STR2 formats it, so 2024 yields STR2(24). R_RAP_OKRESOWY
// and R_ZEGAR put a literal "20" in front of this value.
std::string yy(const Date& d) { return STR2(d.year() % 100); }


// A list of values each followed by "/".
std::string lista(const std::vector<std::string>& values) {
  // Each value gets a "/" after it, so {"12.50", "0"} gives "12.50/0/". An empty list gives an
  // empty string.
  std::string out;
  for (const std::string& v : values) out += v + "/";
  return out;
}

// These accessors strip every byte below 0x20 from the operator and document fields before they go
// into frames. docnum() joins the right-trimmed M_RD with the left-trimmed M_NRD.
std::string kasa() { return BEZ_STERUJACYCH(M_NR_KASY); }
std::string opnr() { return BEZ_STERUJACYCH(M_NR); }
std::string opname() { return BEZ_STERUJACYCH(M_NAZWISKO); }
std::string t_rd() { return BEZ_STERUJACYCH(TRIM(M_RD)); }
std::string t_nrd() { return BEZ_STERUJACYCH(LTRIM(M_NRD)); }
std::string docnum() { return t_rd() + t_nrd(); }
std::string nip() { return BEZ_STERUJACYCH(ALLTRIM(M_REGON)); }
std::string nip10() {
  const std::string n = nip();
  // A NIP shorter than ten characters is replaced by ten zeros. A longer one is kept whole.
  return n.size() < 10 ? std::string("0000000000") : n;
}
// This is true when POSNET.TXT exists either by that name or as C:\POSNET.TXT.
bool posnet_pliki() { return FILE_X("POSNET.TXT") || FILE_X("C:\\POSNET.TXT"); }
// "[FISK]" in DF_OPIS switches every builder below from the receipt form to the invoice form.
bool fisk() { return DF_OPIS.find("[FISK]") != std::string::npos; }

// The payment date is the document date plus M_TEZ days, with M_TEZ truncated to an int.
std::string paydate() { return dd_mm_yyyy(M_DATA + static_cast<int>(M_TEZ)); }

std::string FUN_SPZ() {
  if (M_SPZ == "G") return "GOTOWKA";
  if (M_SPZ == "T") return "F.TERMINOWA";
  if (M_SPZ == "B") return "F.BEZGOTOWKOWA";
  if (M_SPZ == "C") return "KARTA";
  // Any code not listed above, including an empty one, is printed as PRZELEW.
  return "PRZELEW";
}

std::string bank() {
  // An empty string comes back when work area 1 is missing or its record has no NRBO field.
  // Otherwise the field is trimmed and its control bytes are stripped.
  xbase::WorkArea* f = store::AREA(1);
  if (f == nullptr || f->record().structure().index_of("NRBO") < 0) return "";
  return BEZ_STERUJACYCH(ALLTRIM(f->str("NRBO")));
}

// The buyer block of a fiscal invoice head: name lines wrapped at `width`,
// then street and city when there is room; the number of lines.
std::string nabywca(int width, int* lines) {
  std::string name;
  // The three name fields are joined with single blanks. Empty ones are skipped, so no double
  // blanks appear.
  for (const std::string* p : {&M_NODB, &M_NODB1, &M_NODB2}) {
    const std::string t = ALLTRIM(*p);
    if (t.empty()) continue;
    if (!name.empty()) name += ' ';
    name += t;
  }
  int n = 0;
  std::string out = WYPISZ(name, width, &n);
  // If the name fits in at most three lines, street and city get lines of their own. The postcode
  // is printed only together with a non-empty city. A longer name is wrapped again with postcode,
  // city and street appended, and the count then covers the combined text.
  if (n <= 3) {
    if (!ALLTRIM(M_UODB).empty()) {
      out += "ul. " + ALLTRIM(M_UODB) + CR;
      ++n;
    }
    if (!ALLTRIM(M_MODB).empty()) {
      out += ALLTRIM(M_KODB) + " " + ALLTRIM(M_MODB) + CR;
      ++n;
    }
  } else {
    std::string all = name;
    for (const std::string* p : {&M_KODB, &M_MODB, &M_UODB}) {
      if (!ALLTRIM(*p).empty()) all += " " + ALLTRIM(*p);
    }
    out = WYPISZ(all, width, &n);
  }
  if (lines != nullptr) *lines = n;
  // Control bytes are stripped here but CR is kept, because the CRs are the line breaks that
  // WYPISZ produced.
  return BEZ_STERUJACYCH_BEZ_CR(out);
}

// The document number for the code fields: kasa, operator and docnum by its
// length (rule of the receipt end).
std::string numer_kodu() {
  // The code field is filled by the length of docnum. With register "01", operator "3" and docnum
  // "PA1234" (6 chars) it gives "013PA1234". A 7-char docnum gets only the register in front, an
  // 8-char one stands alone, and a longer one is cut to its number part.
  const std::string d = docnum();
  if (d.size() <= 6) return kasa() + opnr() + d;
  if (d.size() == 7) return kasa() + d;
  if (d.size() == 8) return d;
  return t_nrd();
}

std::string docnum_kodu() {
  const std::string d = docnum();
  // Up to eight characters the whole document number is used; otherwise only the number part is.
  return d.size() <= 8 ? d : t_nrd();
}

// These nine CRs are the empty lines that every "$x" end frame puts between the number and its
// amounts.
std::string nine_cr() { return std::string(9, CR); }

// The register and number are joined by a hyphen, e.g. "PA" and "1234" give "PA-1234".
std::string xml_numer() { return t_rd() + "-" + t_nrd(); }

}  // namespace

std::string BEZ_STERUJACYCH_BEZ_CR(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // The compare is on the unsigned byte, so bytes from 0x80 up are kept. CR is the only control
    // byte that survives; TAB and LF are dropped.
    if (u >= 0x20 || c == CR) out += c;
  }
  return out;
}

// The dialect is not cached, so every builder checks the files again at call time. SD_XML.TXT wins
// over any POSNET marker, and the escape dialect is what remains.
Dialekt DIALEKT() {
  if (FILE_X("SD_XML.TXT")) return Dialekt::kXml;
  if (J_DF_NAZWA.find("POSNET") != std::string::npos || FILE_X("C:\\POSNET.TXT")) {
    return Dialekt::kPosnet;
  }
  return Dialekt::kEsc;
}

// ---- Check codes ----

std::string CHECKSUM(std::string_view frame) {
  // The XOR starts from 255 and skips the first two bytes, which are ESC and "P" in escape frames.
  // For the frame ESC "P" "1" it gives 0xFF ^ 0x31 = 0xCE, printed as "CE".
  unsigned x = 255;
  for (std::size_t i = 2; i < frame.size(); ++i) x ^= static_cast<unsigned char>(frame[i]);
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", x & 0xFFu);
  return buf;
}

std::string CHECKSUM2(std::string_view data) {
  // This is a table-driven CRC-16, shifting MSB first with polynomial 0x1021. The function-local
  // static builds the table once, on the first call.
  static const auto table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      std::uint16_t c = static_cast<std::uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) {
        c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
      }
      t[i] = c;
    }
    return t;
  }();
  // The CRC starts from zero and is printed as four uppercase hex digits.
  std::uint16_t crc = 0;
  for (char ch : data) {
    crc = static_cast<std::uint16_t>((crc << 8) ^
                                     table[((crc >> 8) ^ static_cast<unsigned char>(ch)) & 0xFF]);
  }
  char buf[5];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(crc));
  return buf;
}

// ---- Formats ----

namespace {
std::string w_formacie(double x, int len, int dec) {
  // When format_number gives no text, the value does not fit in len characters. DF_PRZEPELNIENIE
  // is then set and a field of asterisks of the same width is returned. Only operacja and wplata
  // in the transport clear this flag and check it.
  if (auto s = format_number(x, len, dec)) return *s;
  DF_PRZEPELNIENIE = true;
  return std::string(static_cast<std::size_t>(len), '*');
}
}  // namespace

// F10 keeps the fixed width of ten with two decimals. F is the same text with its padding trimmed.
std::string F10(double x) { return w_formacie(x, 10, 2); }
std::string F(double x) { return ALLTRIM(w_formacie(x, 10, 2)); }
std::string G12(double x) {
  // The amount is rounded to cents and scaled to a whole count, so 12.5 becomes 1250, printed
  // right-aligned in twelve characters. Magnitudes of 1e12 and above set the overflow flag
  // instead.
  const double grosze = ROUND(ROUND(x, 2) * 100, 0);
  if (std::fabs(grosze) >= 1e12) {
    DF_PRZEPELNIENIE = true;
    return std::string(12, '*');
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12.0f", grosze);
  return buf;
}
std::string Q11(double q) {
  // Whole quantities print with no decimals. Fractional ones get three decimals when J_I3 is "3"
  // and two otherwise, so 1.5 prints with two by default.
  if (q == std::trunc(q)) return w_formacie(q, 11, 0);
  return w_formacie(q, 11, J_I3 == "3" ? 3 : 2);
}
std::string Q11_3(double q) { return w_formacie(q, 11, 3); }

// ---- Texts ----

std::string DF_TRANSLIT(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only the listed single bytes are replaced, each with the plain uppercase letter shown. Every
    // other byte, lowercase included, passes through unchanged.
    switch (static_cast<unsigned char>(c)) {
      case 0xA4: case 0xA5: out += 'A'; break;
      case 0x8F: case 0x86: case 0x95: case 0x8D: out += 'C'; break;
      case 0xA8: case 0xA9: case 0x90: case 0x91: out += 'E'; break;
      case 0x9D: case 0x88: case 0x9C: case 0x92: out += 'L'; break;
      case 0xE3: case 0xE4: out += 'N'; break;
      case 0xE0: case 0xA2: case 0xA3: out += 'O'; break;
      case 0x97: case 0x98: case 0x9E: out += 'S'; break;
      case 0xBD: case 0xBE: case 0xAB: case 0xA1: case 0xA7: case 0xA0: case 0xA6: out += 'Z'; break;
      default: out += c;
    }
  }
  return out;
}

std::string BEZ_STERUJACYCH(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Unlike BEZ_STERUJACYCH_BEZ_CR, this also drops CR.
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out;
}

std::string NAZWA_DF(std::string_view name, std::string_view letter, std::string_view jm) {
  static constexpr std::string_view kDozwolone = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM.,-+*();:<>$%!x ";
  std::string t;
  for (char c : DF_TRANSLIT(name)) {
    // "/" becomes "x" before the filter. A kept "/" would run into the "/" field separators of the
    // escape item frames.
    if (c == '/') c = 'x';
    // Only the listed characters survive: digits, uppercase letters, some punctuation, the blank
    // and lowercase "x". Every other lowercase letter is dropped.
    if (kDozwolone.find(c) != std::string_view::npos) t += c;
  }
  t = TRIM(t);
  if (TRIM(M_RD) == "FE") t = "(" + t;
  // Models whose name holds a full stop take an abbreviated name.
  if (J_DF_NAZWA.find('.') != std::string::npos) {
    // The name is cut to its first character. When it is empty or begins with a blank, it is made
    // of dots of the same length, which is still empty for an empty name.
    t = t.empty() || t[0] == ' ' ? std::string(t.size(), '.') : t.substr(0, 1);
  }
  // The first two characters of store::HH are compared as text with "11". When HH is shorter than
  // that, the newer layout is assumed.
  const bool od_2011 = store::HH.size() >= 2 ? store::HH.substr(0, 2) >= "11" : true;
  const bool model_w = J_DF_NAZWA.find('W') != std::string::npos;
  std::string out;
  // On "W" models a name over 22 characters is padded to 20, then a blank and the rate letter
  // follow, or it is padded to 22 in the older layout. Otherwise the newer layout pads to 28 and
  // adds a blank and the letter, and the older one sends the name as is.
  if (model_w && t.size() > 22) {
    out = od_2011 ? PADR(LTRIM(t), 20) + " " + std::string(letter) : PADR(LTRIM(t), 22);
  } else {
    out = od_2011 ? PADR(t, 28) + " " + std::string(letter) : t;
  }
  if (FILE_X("FISK.JM") && out.size() >= 2) {
    // With FISK.JM the last two characters are replaced by a blank and the trimmed unit. In the
    // newer layout those two characters are the blank and the rate letter, e.g. "...NAME A"
    // becomes "...NAME szt".
    out = out.substr(0, out.size() - 2) + " " + TRIM(ALLTRIM(std::string(jm)));
  }
  return out;
}

std::string WYPISZ(std::string_view text, int width, int* lines) {
  std::string rest = ALLTRIM(text);
  std::string out;
  int n = 0;
  // Empty or all-blank text still gives one empty line, so callers always count at least one line.
  if (rest.empty()) {
    if (lines != nullptr) *lines = 1;
    return std::string(1, CR);
  }
  while (!rest.empty()) {
    std::string piece;
    if (static_cast<int>(rest.size()) <= width) {
      piece = rest;
      rest.clear();
    } else {
      // Break after the last blank, comma, full stop or "/" within the width;
      // a blank just after the width counts too.
      int cut = -1;
      // The scan runs backwards from the width. With width 10 and "ALA MA KOTA I PSA", the first
      // break found is the blank at index 6, so the cut is 7. The first line is "ALA MA" and "KOTA
      // I PSA" fits on the second, giving two lines.
      for (int i = std::min<int>(width, static_cast<int>(rest.size()) - 1); i >= 0; --i) {
        const char c = rest[static_cast<std::size_t>(i)];
        if ((i == width && c == ' ') || (i < width && (c == ' ' || c == ',' || c == '.' || c == '/'))) {
          cut = i + 1;
          break;
        }
      }
      // When no break character is found, the text is cut hard at the width.
      if (cut <= 0) cut = width;
      piece = rest.substr(0, static_cast<std::size_t>(cut));
      rest = rest.substr(static_cast<std::size_t>(cut));
    }
    // Each piece is trimmed and ends with CR. The rest is trimmed as well, so the next line never
    // starts with a blank.
    out += ALLTRIM(piece) + CR;
    ++n;
    rest = ALLTRIM(rest);
  }
  if (lines != nullptr) *lines = n;
  return out;
}

// ---- Rate letters ----

std::string FUN_PTU(std::string_view vat_code) { return FUN_PTU(vat_code, DIALEKT()); }

std::string FUN_PTU(std::string_view vat_code, Dialekt d) {
  // The table is searched in the order A, C, B, D, E, F, Z and the first match wins. Rate Z also
  // matches the literal "NP". POSNET takes the digit and the other dialects take the letter. An
  // unknown code gives an empty string.
  const std::string kod(vat_code);
  struct Stawka {
    const std::string* value;
    const char* fixed;
    char letter, digit;
  };
  const Stawka stawki[] = {
      {&J_PTUA, nullptr, 'A', '0'}, {&J_PTUC, nullptr, 'C', '2'}, {&J_PTUB, nullptr, 'B', '1'},
      {&J_PTUD, nullptr, 'D', '3'}, {&J_PTUE, nullptr, 'E', '4'}, {&J_PTUF, nullptr, 'F', '5'},
      {&J_PTUZ, "NP", 'Z', '6'},
  };
  for (const Stawka& s : stawki) {
    if (kod == *s.value || (s.fixed != nullptr && kod == s.fixed)) {
      return std::string(1, d == Dialekt::kPosnet ? s.digit : s.letter);
    }
  }
  return "";
}

std::string SPR_PTU(std::string_view value) {
  // The value is padded to two characters. "00", blanks and "0 " all become " 0", a leading zero
  // turns into a blank, and a single character is moved to the right. So "05" gives " 5", "8"
  // gives " 8", and "23" stays as it is.
  std::string v = PADR(value, 2);
  if (v == "00" || v == "  " || v == "0 ") return " 0";
  if (v[0] == '0') v = " " + v.substr(1);
  if (v[1] == ' ') v = " " + v.substr(0, 1);
  return v;
}

std::string PTU_L(std::string_view letter) {
  // The letters A to G map to "0" to "6", so "C" gives "2". Any other input, empty included, gives
  // "0".
  if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'G') {
    return std::string(1, static_cast<char>('0' + (letter[0] - 'A')));
  }
  return "0";
}

std::string PTU_L2(std::string_view letter) {
  // Unlike FUN_PTU, this table is in alphabetical order, and G picks J_PTUZ. Any other input gives
  // "23".
  const std::string* kody[] = {&J_PTUA, &J_PTUB, &J_PTUC, &J_PTUD, &J_PTUE, &J_PTUF, &J_PTUZ};
  if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'G') return *kody[letter[0] - 'A'];
  return "23";
}

// ---- Framing ----

std::string ESC_RAMKA(std::string_view body, bool check_code) {
  // The check code covers only the body, because CHECKSUM skips the leading ESC "P". It is
  // appended before the terminator. R_ENQ, R_WPLATA's first frame and the display and drawer
  // frames are built without it.
  std::string f = std::string(1, ESC) + "P" + std::string(body);
  if (check_code) f += CHECKSUM(f);
  return f + kKoniecEsc;
}

std::string POSNET_RAMKA(std::string_view command, const std::vector<std::string>& fields) {
  // Each field is stripped of control bytes and followed by a TAB, so "trinit" with {"bm0"} gives
  // "trinit\tbm0\t". The CRC covers exactly this data, which then sits between STX and "#", with
  // ETX at the end.
  std::string data(command);
  data += TAB;
  for (const std::string& f : fields) data += BEZ_STERUJACYCH(f) + TAB;
  return std::string(1, STX) + data + "#" + CHECKSUM2(data) + ETX;
}

std::string XML_ESC(std::string_view text) {
  std::string out;
  // Control bytes are stripped first, then the five XML special characters are turned into
  // entities.
  for (char c : BEZ_STERUJACYCH(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XML_ELEMENT(std::string_view name, const std::vector<AtrybutXml>& attributes,
                        bool empty, std::string_view content, bool blank_before_end) {
  std::string out = "<" + std::string(name);
  // Attribute values are escaped here, but content is not: callers pass content that is already
  // escaped or built from XML_ELEMENT. ("opcja", {{"identyfikator","1"}}, true) gives <opcja
  // identyfikator="1"/>. blank_before_end adds a blank before "/>" or ">".
  for (const AtrybutXml& a : attributes) out += " " + a.name + "=\"" + XML_ESC(a.value) + "\"";
  if (blank_before_end) out += " ";
  if (empty) return out + "/>";
  return out + ">" + std::string(content) + "</" + std::string(name) + ">";
}

std::string XML_PAKIET(std::string_view elements) {
  return "<pakiet>" + std::string(elements) + "</pakiet>";
}

// ---- Operations' frames ----

std::vector<std::string> R_HEADER(std::optional<int> part) {
  const Dialekt d = DIALEKT();
  // "PROBLEM" in DF_OPIS gives escape receipts the short head without document details.
  const bool problem = DF_OPIS.find("PROBLEM") != std::string::npos;
  if (d == Dialekt::kXml) {
    if (!fisk()) return {XML_PAKIET(XML_ELEMENT("paragon", {{"akcja", "poczatek"}, {"tryb", "online"}}, false))};
    // A second payment counts only when M_KWOTA2 is positive and M_SPZ2 is not blank. In that case
    // the single payment name is left out and option 14 replaces options 1 and 2.
    const bool dwie = M_KWOTA2 > 0 && ALLTRIM(M_SPZ2) != "";
    std::vector<AtrybutXml> a = {{"akcja", "poczatek"}, {"numer", xml_numer()},
                                 {"nip", nip().size() < 10 ? std::string("BRAK") : nip()},
                                 {"opis", "obie"}};
    if (!dwie) {
      // "G" maps to gotowka and "P" to przelew. Every other payment code is sent as karta.
      a.push_back({"nazwa_platnosci", M_SPZ == "G" ? "gotowka" : M_SPZ == "P" ? "przelew" : "karta"});
    }
    for (AtrybutXml x : std::vector<AtrybutXml>{{"data_platnosci", paydate()}, {"odbiorca", ""},
                                                {"wystawiajacy", ""}, {"ilosc_kopii", "0"},
                                                {"marginesy", "nie"},
                                                {"opcje_nazwy_kupujacego", "informacja"},
                                                {"opcje_nazwy_sprzedajacego", "brak"},
                                                {"miejsca_na_podpis", "tak"}, {"zaplacono", ""},
                                                {"data_sprzedazy", dd_mm_yyyy(M_DATA)}}) {
      a.push_back(x);
    }
    // The klient text starts from M_NODB1, not M_NODB, and the postcode, city and street are then
    // added in that order.
    std::string klient = ALLTRIM(M_NODB1);
    for (const std::string* p : {&M_KODB, &M_MODB, &M_UODB}) {
      if (!ALLTRIM(*p).empty()) klient += " " + ALLTRIM(*p);
    }
    klient = USUN_PL_CCC(ALLTRIM(klient), "5");
    std::string tresc;
    // Text of 45 characters or more is split into two klient elements of up to 44 characters each.
    // Anything past 88 characters is not sent.
    if (klient.size() < 45) {
      tresc = XML_ELEMENT("klient", {}, false, XML_ESC(klient));
    } else {
      tresc = XML_ELEMENT("klient", {}, false, XML_ESC(klient.substr(0, 44))) +
              XML_ELEMENT("klient", {}, false, XML_ESC(klient.substr(44, 44)));
    }
    if (dwie) {
      tresc += XML_ELEMENT("opcja", {{"identyfikator", "14"}}, true);
    } else {
      tresc += XML_ELEMENT("opcja", {{"identyfikator", "1"}}, true) +
               XML_ELEMENT("opcja", {{"identyfikator", "2"}}, true);
    }
    return {XML_PAKIET(XML_ELEMENT("faktura", a, false, tresc))};
  }
  if (d == Dialekt::kPosnet) {
    if (fisk()) {
      return {POSNET_RAMKA("trfvinit",
                           {"nb" + xml_numer(),
                            "na" + USUN_PL_CCC(BEZ_STERUJACYCH(ALLTRIM(M_NODB)), "2"),
                            "ni" + ALLTRIM(M_REGON), "pd" + paydate(), "pt" + FUN_SPZ(),
                            "ss" + USUN_PL_CCC(UPPER(TRIM(opname())), "2"), "ps1"})};
    }
    // A receipt opens with "trinit". A "trnipset" frame is added only when SD_NIP.TXT exists and a
    // NIP is set.
    std::vector<std::string> out = {POSNET_RAMKA("trinit", {"bm0"})};
    if (FILE_X("SD_NIP.TXT") && !nip().empty()) out.push_back(POSNET_RAMKA("trnipset", {"ni" + nip()}));
    return out;
  }
  if (fisk()) {
    int lines = 0;
    // The buyer block is wrapped at 44 columns. Its line count goes into the head of the transfer
    // and deferred-payment frame.
    const std::string buyer = USUN_PL_CCC(nabywca(44, &lines), "4");
    const std::string head = t_rd() + "-" + t_nrd() + CR + buyer + nip10() + CR + paydate() + CR +
                             FUN_SPZ() + CR;
    if (M_SPZ == "P" || M_SPZ == "T") {
      // Only the last digit of the line count fits the field, so twelve lines give "2".
      return {ESC_RAMKA("0;" + std::to_string(lines % 10) + ";1;0;0;0;0;0;0;0$h" + head + "BANK: " +
                        bank() + CR + opname() + CR + CR)};
    }
    return {ESC_RAMKA("3;3;1;0;0;0;0;0;0;0$h" + head +
                      BEZ_STERUJACYCH(ALLTRIM(M_ODBIORCA) + " " + ALLTRIM(M_ODBIORC1)) + CR +
                      opname() + CR + CR)};
  }
  // With no part number, or for a printer marked as a problem, only the register line is printed.
  if (!part || problem) return {ESC_RAMKA("0;1$hKASA: " + kasa() + CR)};
  if ((FILE_X("SD_NIP.TXT") || M_DRUKARKA.find("SD_NIP") != std::string::npos) && !nip().empty()) {
    return {ESC_RAMKA("0;1;0;1$hKASA: " + kasa() + CR + nip() + CR)};
  }
  // A part number of 256 or more prints as "*". Otherwise its last digit is used, so part 13 gives
  // "3" and the line reads like "KASA: 01 PA1234-3  NAME".
  const std::string p = *part >= 256 ? "*" : std::to_string(*part % 10);
  const std::string tekst = "KASA: " + kasa() + " " + BEZ_STERUJACYCH(M_RD) +
                            BEZ_STERUJACYCH(M_NRD) + "-" + p + "  " + opname().substr(0, 17) + CR;
  return {ESC_RAMKA("0;1$h" + DF_TRANSLIT(tekst))};
}

std::vector<std::string> R_WIERSZ(int n, std::string_view name, double qty, std::string_view letter,
                                  double price, double value, std::string_view jm) {
  const Dialekt d = DIALEKT();
  // The item number n appears only in the escape frame. POSNET sends the price in G12 form and the
  // quantity always with three decimals.
  const std::string nazwa = NAZWA_DF(name, letter, jm);
  if (d == Dialekt::kXml) {
    return {XML_PAKIET(XML_ELEMENT("pozycja",
                                   {{"nazwa", nazwa}, {"ilosc", Q11(qty)},
                                    {"jednostka", TRIM(std::string(jm))}, {"stawka", std::string(letter)},
                                    {"cena", F10(price)}, {"recepta", ""}, {"oplata", ""},
                                    {"plu", ""}, {"opis", ""}, {"akcja", "sprzedaz"}},
                                   true))};
  }
  if (d == Dialekt::kPosnet) {
    return {POSNET_RAMKA("trline", {"na" + nazwa, "vt" + std::string(letter), "pr" + G12(price),
                                    "il" + Q11_3(qty)})};
  }
  // The escape item frame reads "n$l", the name and CR, the quantity and CR, then letter/unit
  // price/value/.
  return {ESC_RAMKA(std::to_string(n) + "$l" + nazwa + CR + Q11(qty) + CR + std::string(letter) +
                    "/" + F10(price) + "/" + F(value) + "/")};
}

std::vector<std::string> R_WIERSZ_RABAT(int n, std::string_view name, double qty,
                                        std::string_view letter, double price, double value,
                                        double discount) {
  // Discount lines have no POSNET or XML form: they go out as escape frames.
  return {ESC_RAMKA(std::to_string(n) + ";1$l" + NAZWA_DF(name, letter) + CR + Q11(qty) + CR +
                    std::string(letter) + "/" + F10(price) + "/" + F(value) + "/" + F(discount) +
                    "/")};
}

std::vector<std::string> R_WIERSZ_OPA(double qty, double value) {
  // Both the value and the quantity are sent as absolute values, and the quantity is truncated
  // toward zero, so -2.7 is sent as 2.
  return {ESC_RAMKA("10$d" + F(std::fabs(value)) + "/" + CR +
                    std::to_string(static_cast<long long>(std::trunc(std::fabs(qty)))) + CR)};
}

std::vector<std::string> R_BONO(std::string_view letter, double rate_sum, double value,
                                std::string_view name) {
  // The rate letter is sent as its digit. The first amount is rate_sum minus value and the second
  // is -value, so 100 and 10 give F(90) and F(-10). The name is cut to 20 characters.
  return {ESC_RAMKA(PTU_L(letter) + ";3;16$L" + F(rate_sum - value) + "/" + F(-value) + "/" +
                    NAZWA_DF(name, "").substr(0, 20) + CR)};
}

namespace {

std::vector<std::string> posnet_koniec(double paid, double total) {
  std::vector<std::string> out;
  // An invoice ends with "trend" and its total only.
  if (fisk()) return {POSNET_RAMKA("trend", {"to" + G12(total)})};
  std::vector<std::string> trend;
  if (M_SPZ != "G") {
    out.push_back(POSNET_RAMKA("trpayment", {"ty2", "wa" + G12(total), "re0"}));
    trend = {"to" + G12(total), "fp" + G12(total)};
  } else if (!same_amount(paid, total)) {
    out.push_back(POSNET_RAMKA("trpayment", {"ty0", "wa" + G12(paid), "re0"}));
    out.push_back(POSNET_RAMKA("trpayment", {"ty0", "wa" + G12(paid - total), "re1"}));
    trend = {"to" + G12(total), "re" + G12(paid - total), "fp" + G12(paid)};
  } else {
    out.push_back(POSNET_RAMKA("trpayment", {"ty0", "wa" + G12(total), "re0"}));
    trend = {"to" + G12(total), "fp" + G12(total)};
  }
  // With sd_nrd.txt present, "feN" is added to the trend fields. A trailer with the document
  // number follows the end.
  const bool nrd = FILE_X("sd_nrd.txt");
  if (nrd) trend.push_back("feN");
  out.push_back(POSNET_RAMKA("trend", trend));
  if (nrd) {
    out.push_back(POSNET_RAMKA("trftrln", {"id0", "na" + xml_numer()}));
    out.push_back(POSNET_RAMKA("trftrend", {}));
  }
  return out;
}

std::vector<std::string> xml_koniec(double paid, double total) {
  if (fisk()) {
    std::vector<std::string> out;
    std::string buyer = USUN_PL_CCC(ALLTRIM(M_NODB), "5");
    const bool dwie = M_KWOTA2 > 0 && ALLTRIM(M_SPZ2) != "";
    // A second payment goes out as its own packet before the closing faktura element.
    if (dwie) {
      out.push_back(XML_PAKIET(XML_ELEMENT(
          "platnosc",
          {{"typ", M_SPZ2 == "C" ? "karta" : "przelew"}, {"akcja", "dodaj"}, {"wartosc", F10(M_KWOTA2)},
           {"nazwa", ""}},
          false)));
      std::erase(buyer, '"');
    }
    out.push_back(XML_PAKIET(XML_ELEMENT("faktura",
                                         {{"akcja", "zamknij"}, {"nabywca", buyer}, {"kwota", F10(total)},
                                          {"numer_systemowy", xml_numer()}, {"numer_kasy", kasa()},
                                          {"kasjer", opnr()}},
                                         false)));
    return out;
  }
  std::string e;
  // A cash element carrying the full paid amount is sent only when paid differs from total. A card
  // element, also with the paid amount, is added for every payment form except G and B.
  if (!same_amount(paid, total)) {
    e += XML_ELEMENT("platnosc", {{"typ", "gotowka"}, {"akcja", "dodaj"}, {"wartosc", F10(paid)}}, false);
  }
  if (M_SPZ != "G" && M_SPZ != "B") {
    e += XML_ELEMENT("platnosc",
                     {{"typ", "karta"}, {"akcja", "dodaj"}, {"wartosc", F10(paid)}, {"nazwa", ""}}, false);
  }
  std::vector<AtrybutXml> a = {{"akcja", "zamknij"}};
  if (FILE_X("SD_NRD.TXT")) a.push_back({"numer_systemowy", xml_numer()});
  a.push_back({"numer_kasy", kasa()});
  a.push_back({"kasjer", opnr()});
  a.push_back({"kwota", F10(total)});
  if (FILE_X("SD_NIP.TXT")) a.push_back({"nip", nip()});
  // The closing paragon element is empty and written with a blank before "/>".
  e += XML_ELEMENT("paragon", a, true, {}, true);
  return {XML_PAKIET(e)};
}

std::string kod_thermal() {
  // The layout is "1;0;1;0$e", register and operator joined, CR, document register, a blank, the
  // number, and CR.
  return "1;0;1;0$e" + kasa() + opnr() + CR + t_rd() + " " + t_nrd() + CR;
}

// The receipt end in the escape dialect with the message shown before it.
struct KoniecParagonu {
  // ramki holds the frames to send. An empty komunikat means nothing is shown to the operator.
  std::vector<std::string> ramki;
  std::string komunikat;
};

KoniecParagonu koniec_paragonu(double paid, double total) {
  const Dialekt d = DIALEKT();
  // Returns go as rate-level discounts.
  if (FILE_X("BONO.TXT") && DF_ZWROTY) {
    return {{ESC_RAMKA("1;0;0;0;3;1$e" + kasa() + " " + opnr() + CR + lista({F10(paid), F10(total), "0"}))}, {}};
  }
  // The XML and Posnet dialects have ends of their own.
  if (d == Dialekt::kXml) return {xml_koniec(paid, total), {}};
  if (d == Dialekt::kPosnet) return {posnet_koniec(paid, total), {}};
  // Extended ends that carry the document number.
  if (FILE_X("SD_NRD.TXT") && !fisk()) {
    // With POSNET files present, a card payment or POSNET.OLD skips both extended ends and falls
    // through to the generic end below.
    const bool pliki = posnet_pliki();
    if (pliki && M_SPZ != "C" && !FILE_X("POSNET.OLD")) return {R_PPZATWIERDZ(paid, total), {}};
    if (!pliki) return {R_ZZZATWIERDZ(paid, total), {}};
  }
  std::string kod, komunikat;
  if (DF_OPIS.find("PROBLEM") != std::string::npos) {
    // Printers reported as a problem get the short end.
    kod = std::string("1;0$e01A") + CR;
  } else if (FILE_X("SD_NRD.TXT") || fisk() || M_SPZ == "C" || FILE_X("BONY.TXT")) {
    // The code part carries the document number.
    // The vouchers handed over, as counted in the change box.
    const double v = FILE_X("BONY.TXT") ? trade::WARTOSC_BONOW(static_cast<int>(M_B100), static_cast<int>(M_B50),
                                                              static_cast<int>(M_B20), static_cast<int>(M_B10),
                                                              static_cast<int>(M_B05))
                                        : 0;
    // This code part is kept only in the voucher and non-cash branches below. Cash without
    // vouchers uses kod_thermal instead and gets a message only when BONY.TXT exists.
    kod = "1$e" + numer_kodu() + CR;
    if (M_SPZ == "G" && v == 0) {
      kod = kod_thermal();
      if (FILE_X("BONY.TXT")) komunikat = "PLATNOSC " + M_SPZ;
    } else {
      std::string flags;
      std::vector<std::string> kwoty;
      // Each payment form fills nine amounts. For cash with vouchers worth 10, paid 100 and total
      // 80, they are 80, 0, 90, 0, 0, 10, 0, 0, and 100 minus 70, which is 30.
      if (M_SPZ == "C" && v == 0) {
        flags = "0;1;0;0;0;0;0";
        kwoty = {F10(total), "0", "0", F10(total), "0", "0", "0", "0", "0"};
      } else if (M_SPZ == "C") {
        flags = "0;1;0;1;0;0;0";
        kwoty = {F10(total), "0", "0", F10(total - v), "0", F10(v), "0", "0", "0"};
      } else if (M_SPZ == "G") {
        flags = "1;0;0;1;0;0;0";
        kwoty = {F10(total), "0", F10(paid - v), "0", "0", F10(v), "0", "0", F10(paid - (total - v))};
      } else {
        flags = "0;0;1;0;0;0;0";
        kwoty = {F10(total), "0", "0", F10(total), "0", "0", "0", "0", "0"};
      }
      // The operator sees the payment form the frame settles.
      return {{ESC_RAMKA("0;0;0;0;" + flags + "$x" + docnum_kodu() + nine_cr() + lista(kwoty))},
              M_SPZ == "C" ? std::string("PLATNOSC KARTA") : "PLATNOSC " + M_SPZ};
    }
  } else {
    // The plain end: register and operator.
    kod = "1;0;0$e" + kasa() + " " + opnr() + CR;
  }
  // Thermal printers carry register, operator and number.
  if (FILE_X("THERMAL.TXT")) kod = kod_thermal();
  // The end frame: the code part, then the amount paid and the total.
  return {{ESC_RAMKA(kod + lista({F10(paid), F10(total)}))}, komunikat};
}

}  // namespace

// R_ZATWIERDZ and KOMUNIKAT_ZATWIERDZ each run koniec_paragonu separately, so the files are
// consulted again on each call.
std::vector<std::string> R_ZATWIERDZ(double paid, double total) {
  return koniec_paragonu(paid, total).ramki;
}

std::string KOMUNIKAT_ZATWIERDZ(double paid, double total) {
  return koniec_paragonu(paid, total).komunikat;
}

std::vector<std::string> R_ZZZATWIERDZ(double paid, double total, double discount) {
  const std::string t0 = F(0);
  // The three payment groups differ only in their flags: cash, transfer or deferred, and
  // everything else.
  std::string body = "0;0;1;0;3;0;0;1;";
  if (M_SPZ == "G") {
    body += "0;1;1;0;$y";
  } else if (M_SPZ == "P" || M_SPZ == "T") {
    body += "1;0;0;8;$y";
  } else {
    body += "1;0;0;1;$y";
  }
  body += TRIM(kasa()) + CR + opnr() + CR;
  // The document number line is left out when POSNET files are present.
  if (!posnet_pliki()) body += t_rd() + "-" + t_nrd() + CR;
  // Payment forms other than G, P and T add the _cp-converted label before the CR.
  if (M_SPZ != "G" && M_SPZ != "P" && M_SPZ != "T") body += "płatnicza"_cp;
  body += CR;
  body += lista({F(total - discount), "0", t0});
  // For cash, reszta is paid minus total minus discount. Paid 100 against total 80 gives fields
  // 100/20/. Without change the fields are the paid amount and then 0/0/, one field more.
  if (M_SPZ == "G") {
    const double reszta = paid - total - discount;
    body += lista({F(paid)});
    body += reszta > 0 ? lista({F(reszta)}) : lista({"0", "0"});
  } else {
    body += lista({t0, F(paid), t0});
  }
  body += lista({"0", "0"});
  return {ESC_RAMKA(body)};
}

std::vector<std::string> R_PPZATWIERDZ(double /*paid*/, double total, double discount) {
  const std::string t0 = F(0);
  // The paid amount is not used. Transfer and deferred payments take the flag set ending in "8;".
  std::string body = (M_SPZ == "P" || M_SPZ == "T") ? "0;3;0;0;3;0;0;1;0;0;0;8;$y"
                                                    : "0;3;0;0;3;0;0;1;0;0;1;0$y";
  body += TRIM(kasa()) + CR + opnr() + CR + t_rd() + "-" + t_nrd() + CR;
  body += lista({F(total - discount), "0", t0, "1", t0});
  // A second, fixed "28;0$z" frame follows the closing frame.
  return {ESC_RAMKA(body), ESC_RAMKA("28;0$z")};
}

std::vector<std::string> R_ZATWIERDZ2(double paid, double total, double discount, double first,
                                      double second) {
  std::vector<std::string> out;
  // An invoice first gets an "@c" frame carrying the operator and the buyer's uppercase name.
  if (fisk()) {
    out.push_back(ESC_RAMKA(std::string("0;1;1;0;;;;0;128;0;0;0@c") + CR + CR + CR + opname() + CR +
                            CR + CR + CR + USUN_PL_CCC(UPPER(BEZ_STERUJACYCH(ALLTRIM(M_NODB))), "4") +
                            CR));
  }
  std::string body = "0;0;1;0;3;0;0;1;2;0;0;";
  // The second payment's form selects the flags: "1" for card and "8" for anything else.
  body += M_SPZ2 == "C" ? "1;0;$y" : "8;0;$y";
  body += TRIM(kasa()) + CR + opnr() + CR;
  if (!posnet_pliki()) body += t_rd() + "-" + t_nrd() + CR;
  body += std::string() + CR + CR;
  // The amounts are the total less the discount, two zeros, the second payment twice, then the
  // first payment. The change follows, or "0".
  body += lista({F(total - discount), "0", F(0), F(second), F(second), F(first)});
  const double reszta = paid - total - discount;
  body += reszta > 0 ? lista({F(reszta)}) : lista({"0"});
  out.push_back(ESC_RAMKA(body));
  return out;
}

std::vector<std::string> R_ZATWIERDZ_OPA(double amount) {
  // Only the eighth amount is set, and it is the absolute value of amount.
  return {ESC_RAMKA("0;0;0;0;0;0;0;0;0;1;0$x" + docnum_kodu() + nine_cr() +
                    lista({"0", "0", "0", "0", "0", "0", "0", F(std::fabs(amount)), "0"}))};
}

std::vector<std::string> R_KAUCJA(double deposit, double total, double paid) {
  // extra is the overpayment beyond the total and the deposit. Total 50, deposit 5 and paid 60
  // give an extra of 5, so the printed sum is F10(60). A paid amount that is zero or does not
  // cover both gives 0.
  const double extra = (paid > 0 && paid >= total + deposit) ? paid - total - deposit : 0;
  const bool g = M_SPZ == "G";
  if (DIALEKT() == Dialekt::kXml) {
    std::vector<std::string> out = {XML_PAKIET(XML_ELEMENT(
        "kaucja",
        {{"akcja", "sprzedaz"}, {"cena", F(std::fabs(deposit))},
         {"typ", deposit > 0 ? "pobrana" : "zwrocona"}, {"ilosc", "1"}},
        false))};
    // The XML end is built with paid equal to the total plus the deposit, so no separate cash
    // element is produced.
    for (std::string& f : xml_koniec(total + deposit, total + deposit)) out.push_back(f);
    return out;
  }
  std::vector<std::string> out;
  if (deposit > 0) {
    out.push_back(ESC_RAMKA("6$d" + F(deposit) + "/"));
    // Cash puts the extra "0" after the summed amounts and non-cash puts it before them. The full
    // docnum() is used here, not the shortened code number.
    std::string body = std::string("0;0;0;0;") + (g ? "1;0" : "0;1") + ";0;0;1;0;0$x" + docnum() +
                       nine_cr() + lista({F10(total), "0"});
    if (!g) body += lista({"0"});
    body += lista({F10(total + deposit + extra), "0", "0"});
    if (g) body += lista({"0"});
    body += lista({F10(deposit), "0", "0"});
    out.push_back(ESC_RAMKA(body));
  } else {
    // The return branch sends the absolute deposit after "10$d", and its closing frame has one
    // more zero in the middle group.
    out.push_back(ESC_RAMKA("10$d" + F(std::fabs(deposit)) + "/"));
    std::string body = std::string("0;0;0;0;") + (g ? "1;0" : "0;1") + ";0;0;0;1;0$x" + docnum() +
                       nine_cr() + lista({F10(total), "0"});
    if (!g) body += lista({"0"});
    body += lista({F10(total + deposit + extra), "0", "0", "0"});
    if (g) body += lista({"0"});
    body += lista({F10(std::fabs(deposit)), "0"});
    out.push_back(ESC_RAMKA(body));
  }
  return out;
}

std::vector<std::string> R_ANULUJ() {
  if (DIALEKT() == Dialekt::kXml) return {XML_PAKIET(XML_ELEMENT("paragon", {{"akcja", "anuluj"}}, false))};
  // Every dialect except XML, POSNET included, cancels with the bare "0$e" frame.
  return {ESC_RAMKA("0$e")};
}

std::vector<std::string> R_ANULOWANIE() {
  const Dialekt d = DIALEKT();
  // POSNET gets no frames, so operacja opens the transport and sends nothing.
  if (d == Dialekt::kPosnet) return {};
  if (d == Dialekt::kXml) return R_ANULUJ();
  return {ESC_RAMKA("0$e" + kasa() + CR + opnr() + CR)};
}

std::vector<std::string> R_BLEDY(int mode) {
  if (DIALEKT() == Dialekt::kXml) return {};
  // XML has no error-mode frame, so WYSLIJ sends nothing for it. The mode number leads the "#e"
  // command.
  return {ESC_RAMKA(std::to_string(mode) + "#e")};
}

// The status query goes without a check code. DF_ENQ reads a single status byte after sending it.
std::string R_ENQ() { return ESC_RAMKA("0#n", false); }

std::vector<std::string> R_RAP_DOBOWY() {
  switch (DIALEKT()) {
    case Dialekt::kXml: return {XML_PAKIET(XML_ELEMENT("raport", {{"typ", "dobowy"}}, false))};
    case Dialekt::kPosnet: return {POSNET_RAMKA("dailyrep", {})};
    default: return {ESC_RAMKA("0#r")};
  }
}

std::vector<std::string> R_RAP_OKRESOWY(const Date& from, const Date& to) {
  // pn writes a "20" prefix, the two-digit year, the month and the day. xm writes the day, the
  // month and the full year.
  const auto pn = [](const Date& x) { return "20" + yy(x) + "-" + STR2(x.month()) + "-" + STR2(x.day()); };
  const auto xm = [](const Date& x) { return STR2(x.day()) + "-" + STR2(x.month()) + "-" + std::to_string(x.year()); };
  switch (DIALEKT()) {
    case Dialekt::kXml:
      return {XML_PAKIET(XML_ELEMENT("raport", {{"typ", "okresowy"}, {"od", xm(from)}, {"do", xm(to)}}, false))};
    case Dialekt::kPosnet: return {POSNET_RAMKA("periodicrepbydates", {"fd" + pn(from), "td" + pn(to)})};
    default:
      // The escape form is year;month;day for the start date, then for the end date, followed by
      // "#o".
      return {ESC_RAMKA(yy(from) + ";" + STR2(from.month()) + ";" + STR2(from.day()) + ";" + yy(to) + ";" +
                        STR2(to.month()) + ";" + STR2(to.day()) + "#o")};
  }
}

std::vector<std::string> R_RAP_KASY_ZMIANY() {
  switch (DIALEKT()) {
    case Dialekt::kXml:
      return {XML_PAKIET(XML_ELEMENT("raport", {{"typ", "gotowka"}, {"poczatek", ""}, {"koniec", ""}}, false))};
    // The shift report always names cashier 1.
    case Dialekt::kPosnet: return {POSNET_RAMKA("shiftrep", {"shKasjer 1"})};
    default: return {ESC_RAMKA(std::string("0#kZmiana I") + CR + "Kasjer nr 1" + CR)};
  }
}

std::vector<std::string> R_WPLATA(double amount, bool in) {
  switch (DIALEKT()) {
    case Dialekt::kXml:
      return {XML_PAKIET(XML_ELEMENT("gotowka", {{"akcja", in ? "wplata" : "wyplata"}, {"wartosc", F(amount)}}, false))};
    case Dialekt::kPosnet: return {POSNET_RAMKA("cash", {"kw" + G12(amount), in ? "wpT" : "wpN"})};
    // In the escape dialect the operation takes two frames: "4$d" without a check code, then the
    // cash-in or cash-out command with the amount. wplata in the transport pauses between them on
    // a TCP printer.
    default: return {ESC_RAMKA("4$d", false), ESC_RAMKA(std::string(in ? "0#i" : "0#d") + F(amount) + "/")};
  }
}

std::vector<std::string> R_STAN_KASY(bool zeroing) {
  switch (DIALEKT()) {
    case Dialekt::kXml: return {XML_PAKIET(XML_ELEMENT("gotowka", {{"akcja", "odczyt"}}, false))};
    case Dialekt::kPosnet: return {POSNET_RAMKA("cashstaterep", {})};
    default: return {ESC_RAMKA(zeroing ? "1#t" : "0#t")};
  }
}

std::vector<std::string> R_ZEGAR(const Date& day, std::string_view hhmmss) {
  // hhmmss must have the "HH:MM:SS" layout that teraz() produces. Hours come from characters 0 and
  // 1 and minutes from 3 and 4, and the seconds are ignored.
  const std::string hh(hhmmss.substr(0, 2)), mi(hhmmss.substr(3, 2));
  switch (DIALEKT()) {
    case Dialekt::kXml:
      return {XML_PAKIET(XML_ELEMENT("zegar",
                                     {{"data", STR2(day.day()) + "-" + STR2(day.month()) + "-" +
                                                   std::to_string(day.year()) + " " + hh + ":" + mi}},
                                     false, {}, true))};
    case Dialekt::kPosnet:
      return {POSNET_RAMKA("rtcset", {"da20" + yy(day) + "-" + STR2(day.month()) + "-" +
                                      STR2(day.day()) + ";" + hh + ":" + mi})};
    default:
      return {ESC_RAMKA(yy(day) + ";" + STR2(day.month()) + ";" + STR2(day.day()) + ";" + hh + ";" + mi +
                        ";0$c")};
  }
}

std::vector<std::string> R_SZUFLADA() {
  switch (DIALEKT()) {
    case Dialekt::kXml: return {XML_PAKIET(XML_ELEMENT("sterowanie", {{"akcja", "szuflada"}}, false))};
    case Dialekt::kPosnet: return {POSNET_RAMKA("opendrwr", {})};
    // The escape drawer command is two frames without check codes, "4$d" then "1$d".
    default: return {ESC_RAMKA("4$d", false), ESC_RAMKA("1$d", false)};
  }
}

std::vector<std::string> R_WYSWIETL(std::string_view text) {
  if (DIALEKT() == Dialekt::kXml) {
    // XML ignores the text and only clears the display.
    return {XML_PAKIET(XML_ELEMENT("sterowanie", {{"akcja", "wyczysc_ekran"}}, false, {}, true))};
  }
  // All other dialects, POSNET included, send "4$d" and then "3$d" with a form feed before the
  // text. Control bytes are stripped from the text so the form feed is the only one.
  return {ESC_RAMKA("4$d", false), ESC_RAMKA(std::string("3$d") + FF + BEZ_STERUJACYCH(text), false)};
}

}  // namespace velt::devices
