// The line builders of the remark's command words over files and the
// installation's own tables: supplier invoices in the formats importy.h
// describes, the barcode collector, opening stock from a stock-taking,
// lines that clear a warehouse, an exchange file and the partner's
// operations statement.
#include "documents/importy.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/sys/process.h"
#include "platform/xbase/workarea.h"
#include "registers/contractors.h"
#include "registers/stock_cards.h"
#include "store/records.h"
#include "store/workspace.h"
#include "tax/ksef_czyt.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/picklist.h"

namespace velt::documents {

namespace {

// True when tekst begins with poczatek; substr clamps to the text's length, so a text shorter than
// poczatek never matches, and an empty poczatek matches any text.
bool zaczyna(std::string_view tekst, std::string_view poczatek) {
  return tekst.substr(0, poczatek.size()) == poczatek;
}

// Trims blanks, tabs, CR and LF from both ends; a text of only these gives an empty string,
// because a stops where b is.
std::string przytnij(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
    --b;
  return std::string(s.substr(a, b - a));
}

// A number as files write it: a decimal point or comma, blanks ignored.
std::optional<double> liczba(std::string_view s) {
  // Example: " 1 234,50 " becomes "1234.50" and gives 1234.5. strtod must use up the whole text,
  // so "12x" or "1.2.3" gives nullopt rather than a partial number.
  std::string t;
  for (char c : przytnij(s))
    if (c != ' ') t += c == ',' ? '.' : c;
  if (t.empty()) return std::nullopt;
  char* koniec = nullptr;
  const double v = std::strtod(t.c_str(), &koniec);
  if (koniec == nullptr || *koniec != '\0') return std::nullopt;
  return v;
}

// Plain split with no quoting; there is at least one field, and neighbouring separators give empty
// fields: "a;;b" gives {"a", "", "b"}, and an empty text gives {""}.
std::vector<std::string> podziel(std::string_view s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// An error with an empty first argument and the message "where: what", for example "Linia 3: zla
// ilosc".
Error blad(const std::string& gdzie, const std::string& co) {
  return make_error("", gdzie + ": " + co);
}

// Fields separated by commas, texts in double quotes ("" a quote inside).
std::vector<std::string> pola_w_cudzyslowach(std::string_view s) {
  // Example: "AB ""X""",2,"3,5" gives {AB "X", 2, 3,5}. A comma inside quotes stays in the field,
  // and a quote that is never closed takes the rest of the line.
  std::vector<std::string> out(1);
  bool w_cudzyslowie = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (w_cudzyslowie) {
      if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        w_cudzyslowie = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      w_cudzyslowie = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

}  // namespace

// Field 0 is the code in capitals, field 1 the quantity (required), field 2 the price (an empty
// field leaves 0, the card's price), field 3 the name; further fields are ignored.
Result<FakturaPliku> CZYTAJ_ROZDZIELANY(std::string_view tekst, char separator) {
  FakturaPliku f;
  // Blank lines are counted too, so the number in an error matches the line of the file.
  int nr = 0;
  for (std::string_view linia : LINIE(tekst)) {
    ++nr;
    if (przytnij(linia).empty()) continue;
    const std::vector<std::string> p = podziel(linia, separator);
    // A line without a separator fails here, before the heading test, so even a first line needs
    // one.
    if (p.size() < 2) return blad("Linia " + std::to_string(nr), "brak ilosci");
    const auto ilosc = liczba(p[1]);
    if (!ilosc) {
      if (nr == 1) continue;  // a heading
      return blad("Linia " + std::to_string(nr), "zla ilosc \"" + przytnij(p[1]) + "\"");
    }
    PozycjaPliku poz;
    poz.kod = UPPER(przytnij(p[0]));
    poz.ilosc = *ilosc;
    if (p.size() > 2 && !przytnij(p[2]).empty()) {
      const auto cena = liczba(p[2]);
      if (!cena) return blad("Linia " + std::to_string(nr), "zla cena \"" + przytnij(p[2]) + "\"");
      poz.cena = *cena;
    }
    if (p.size() > 3) poz.nazwa = przytnij(p[3]);
    f.pozycje.push_back(std::move(poz));
  }
  return f;
}

// Tabs and commas become ";", and the first ";" (or, with none, the first blank) splits the code
// from the quantity. The code goes to kod13 only, so WCZYTAJ_POZYCJE finds these items by barcode
// alone.
Result<FakturaPliku> CZYTAJ_KOLEKTOR(std::string_view tekst) {
  FakturaPliku f;
  int nr = 0;
  for (std::string_view linia : LINIE(tekst)) {
    ++nr;
    std::string l = przytnij(linia);
    if (l.empty()) continue;
    for (char& c : l)
      if (c == '\t' || c == ',') c = ';';
    size_t p = l.find(';');
    if (p == std::string::npos) p = l.find(' ');
    const std::string kod = przytnij(l.substr(0, p));
    // Example: "590123 3" gives code "590123" and quantity 3; a bare "590123" counts as 1.
    const auto ilosc = p == std::string::npos ? std::optional<double>(1) : liczba(l.substr(p + 1));
    if (!ilosc) return blad("Linia " + std::to_string(nr), "zla ilosc");
    PozycjaPliku poz;
    poz.kod13 = kod;
    poz.ilosc = *ilosc;
    f.pozycje.push_back(std::move(poz));
  }
  return f;
}

Result<FakturaPliku> CZYTAJ_EDI(std::string_view tekst) {
  // Segments, with the release character "?" kept out of the split.
  std::vector<std::string> segmenty(1);
  // A "?" followed by a character becomes the marker \x01 plus that character, so a released "'",
  // "+" or ":" does not split. CR and LF are dropped everywhere, and a "?" that ends the text is
  // kept as it is.
  for (size_t i = 0; i < tekst.size(); ++i) {
    const char c = tekst[i];
    if (c == '?' && i + 1 < tekst.size()) {
      segmenty.back() += '\x01';
      segmenty.back() += tekst[++i];
    } else if (c == '\'') {
      segmenty.emplace_back();
    } else if (c != '\r' && c != '\n') {
      segmenty.back() += c;
    }
  }
  // Splits on a separator not released, then drops the release marks.
  auto dziel = [](const std::string& s, char sep) {
    // The marker and its character are copied as a pair, so a released separator survives both the
    // element split and the component split; czysty removes the markers only once a component is
    // taken.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\x01' && i + 1 < s.size()) {
        out.back() += '\x01';
        out.back() += s[++i];
      } else if (s[i] == sep) {
        out.emplace_back();
      } else {
        out.back() += s[i];
      }
    }
    return out;
  };
  auto czysty = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != '\x01') out += c;
    return out;
  };
  FakturaPliku f;
  bool jest_faktura = false;
  int nr = 0;
  // nr counts empty segments as well, so "Segment n" in an error follows the order of the file.
  for (const std::string& seg : segmenty) {
    ++nr;
    // A UNA segment is skipped without being read: the separators used are the fixed ones above.
    if (przytnij(seg).empty() || zaczyna(seg, "UNA")) continue;
    const std::vector<std::string> e = dziel(przytnij(seg), '+');
    // dziel returns at least one field, so e[0] exists even for a segment with no "+".
    const std::string tag = e[0];
    // Component sk of element el, or an empty string when either is missing. Example: "QTY+47:10"
    // gives skladnik(1,0) == "47" and skladnik(1,1) == "10".
    auto skladnik = [&](size_t el, size_t sk) -> std::string {
      if (el >= e.size()) return {};
      const std::vector<std::string> s = dziel(e[el], ':');
      return sk < s.size() ? czysty(s[sk]) : std::string();
    };
    const std::string gdzie = "Segment " + std::to_string(nr) + " " + tag;
    if (tag == "BGM") {
      jest_faktura = true;
      f.numer = skladnik(2, 0);
    } else if (tag == "DTM" && skladnik(1, 0) == "137") {
      // Only the first eight characters are passed on, the CCYYMMDD of format 102.
      f.data = Date::from_dbf(skladnik(1, 1).substr(0, 8));
    } else if (tag == "RFF" && skladnik(1, 0) == "VA" && f.nip.empty()) {
      f.nip = skladnik(1, 1);
    } else if (tag == "LIN") {
      PozycjaPliku p;
      // Example: "LIN+1++5901234123457:EN" has element 3 "5901234123457:EN", and its component 0
      // is the barcode.
      p.kod13 = skladnik(3, 0);
      f.pozycje.push_back(std::move(p));
    } else if (f.pozycje.empty()) {
      continue;
    } else if (tag == "PIA") {
      // The first PIA of an item supplies the code; later ones do not replace it.
      if (f.pozycje.back().kod.empty()) f.pozycje.back().kod = UPPER(skladnik(2, 0));
    } else if (tag == "IMD") {
      // Example: "IMD+F++:::Nazwa" gives "Nazwa"; a later IMD of the same item overwrites the
      // name.
      f.pozycje.back().nazwa = skladnik(3, 3);
    } else if (tag == "QTY" && skladnik(1, 0) == "47") {
      const auto q = liczba(skladnik(1, 1));
      if (!q) return blad(gdzie, "zla ilosc");
      f.pozycje.back().ilosc = *q;
    } else if (tag == "PRI" && skladnik(1, 0) == "AAA") {
      const auto c = liczba(skladnik(1, 1));
      if (!c) return blad(gdzie, "zla cena");
      f.pozycje.back().cena = *c;
    }
  }
  // Without a BGM the whole file is rejected, even when items were read.
  if (!jest_faktura) return blad("Plik EDI", "brak segmentu BGM");
  return f;
}

Result<FakturaPliku> CZYTAJ_EPP(std::string_view tekst) {
  FakturaPliku f;
  // Only lines inside a "[ZAWARTOSC]" section (its heading in any letter case) are items; any
  // other bracketed heading ends the section, and lines before the first heading are ignored.
  bool zawartosc = false;
  int nr = 0;
  for (std::string_view linia : LINIE(tekst)) {
    ++nr;
    const std::string l = przytnij(linia);
    if (l.empty()) continue;
    if (l[0] == '[') {
      zawartosc = UPPER(l) == "[ZAWARTOSC]";
      continue;
    }
    if (!zawartosc) continue;
    const std::vector<std::string> p = pola_w_cudzyslowach(l);
    // A missing or non-numeric quantity is an error on every line; there is no heading exemption
    // here.
    const auto ilosc = p.size() > 1 ? liczba(p[1]) : std::nullopt;
    if (!ilosc) return blad("Linia " + std::to_string(nr), "zla ilosc");
    PozycjaPliku poz;
    poz.kod = UPPER(przytnij(p[0]));
    poz.ilosc = *ilosc;
    if (p.size() > 2 && !przytnij(p[2]).empty()) {
      const auto cena = liczba(p[2]);
      if (!cena) return blad("Linia " + std::to_string(nr), "zla cena");
      poz.cena = *cena;
    }
    if (p.size() > 3) poz.nazwa = przytnij(p[3]);
    f.pozycje.push_back(std::move(poz));
  }
  return f;
}

Result<FakturaPliku> CZYTAJ_FA(const std::string& plik, bool brutto) {
  // The reader opens the file by its path itself, and its error is passed up unchanged.
  Result<tax::FakturaOdebrana> fa = tax::CZYT_XML_FV(plik);
  if (!fa.ok()) return fa.error();
  FakturaPliku f;
  f.numer = fa->numer;
  f.data = fa->data;
  f.nip = fa->nip;
  f.uwagi = fa->uwagi;
  for (const tax::PozycjaFaktury& p : fa->pozycje) {
    PozycjaPliku poz;
    poz.kod = p.indeks;
    poz.kod13 = p.gtin;
    poz.nazwa = p.nazwa;
    poz.ilosc = p.ilosc;
    // Each line takes either its gross or its net price, as brutto chooses; the rate and the
    // file's remarks come across as they are.
    poz.cena = brutto ? p.cena_brutto : p.cena_netto;
    poz.stawka = p.stawka;
    f.pozycje.push_back(std::move(poz));
  }
  return f;
}

std::string PLIK_Z_UWAG(std::string_view uwagi, std::string_view slowo) {
  // The first slowo.size() characters are dropped without being compared with slowo, so the
  // caller's remark must begin with the word.
  std::string reszta = ALLTRIM(std::string(uwagi.substr(std::min(uwagi.size(), slowo.size()))));
  if (reszta.empty()) return {};
  // Example: remark "KSEF fa01" with word "KSEF" gives "KSEF\IMPORT\fa01.XML". A name containing
  // "\" or ":" is returned as it is, and ".XML" is added only when it appears nowhere in the name,
  // in any letter case.
  if (slowo == "KSEF" && reszta.find('\\') == std::string::npos &&
      reszta.find(':') == std::string::npos) {
    if (UPPER(reszta).find(".XML") == std::string::npos) reszta += ".XML";
    return "KSEF\\IMPORT\\" + reszta;
  }
  return reszta;
}

int WCZYTAJ_POZYCJE(const FakturaPliku& f) {
  int n = 0;
  // The warehouse is taken as one character, the width of the card's MAG key.
  const std::string mag = PADR(M_MAG, 1);
  for (const PozycjaPliku& p : f.pozycje) {
    // A zero-quantity item is neither written nor reported.
    if (p.ilosc == 0) continue;
    // The card: by its code in the document's warehouse, else by barcode.
    std::string indeks;
    // A successful search leaves the found card current in area 2, and its INDEKS is read from
    // there.
    if (!p.kod.empty() && registers::AS_SZUKAJ(mag, p.kod)) indeks = store::AREA(2)->str("INDEKS");
    // The barcode is tried first, then the code as a barcode; once a card is found, the remaining
    // attempts are skipped.
    for (const std::string& kod : {p.kod13, p.kod}) {
      if (!indeks.empty() || kod.empty()) continue;
      if (registers::AS_SZUKAJ_KOD(kod, mag)) indeks = store::AREA(2)->str("INDEKS");
    }
    if (indeks.empty()) {
      // The message shows the code, or the barcode when there is no code.
      _OKNO_("Brak " + mag + " " + (p.kod.empty() ? p.kod13 : p.kod) + " " + p.nazwa, 2);
      continue;
    }
    // Only lines that DOPISZ_LINIE accepted are counted. Example: three items, one of them zero
    // and one without a card, give at most 1.
    if (DOPISZ_LINIE(mag, indeks, p.ilosc, p.cena, p.stawka)) ++n;
  }
  if (TYP().zakup()) {
    // Only non-empty values replace the remark and the supplier invoice date; the remark is padded
    // to 150.
    if (!f.numer.empty()) M_ODBIORCA = PADR(f.numer, 150);
    if (!f.data.empty()) M_DATA_FA = f.data;
  }
  return n;
}

namespace {

// A supplier invoice whose e-invoice file was already booked on a purchase
// of this month: the header carrying its name.
Result<std::string> ksef_zaksiegowany(const std::string& nazwa) {
  // Returns RD followed by NRD of the first matching header; an empty string when there is no
  // match, when area 6 is not open or when it has no KSEF field. The walk starts from the top of
  // area 6.
  xbase::WorkArea* dowod = store::AREA(6);
  if (dowod == nullptr || !dowod->has("KSEF")) return std::string();
  store::RecordWalk walk(*dowod);
  for (walk.top(); walk.more(); walk.next()) {
    // nazwa is expected in capitals without a directory or extension, as nazwa_pliku gives it;
    // only records with R_P "P" count.
    if (UPPER(ALLTRIM(dowod->str("KSEF"))) == nazwa && dowod->str("R_P") == "P")
      return dowod->str("RD") + dowod->str("NRD");
  }
  if (!walk.ok()) return walk.error();
  return std::string();
}

// The file of the e-invoices waiting in "KSEF\IMPORT", picked by the
// operator; empty for Esc or none.
std::string wybierz_ksef() {
  // The directory is found in any letter case; subdirectories matching "*.xml" are left out of the
  // list.
  const auto kat = sys::find_any_case("KSEF\\IMPORT");
  if (!kat) {
    _OKNO_("Brak katalogu KSEF\\IMPORT", 3);
    return {};
  }
  const Result<std::vector<sys::DirEntry>> pliki = sys::list_dir(*kat, "*.xml");
  if (!pliki.ok()) {
    store::show_failure("KSEF\\IMPORT", pliki.error());
    return {};
  }
  std::vector<std::string> nazwy;
  for (const sys::DirEntry& e : *pliki)
    if (!e.is_dir) nazwy.push_back(e.name);
  if (nazwy.empty()) {
    _OKNO_("Brak faktur w KSEF\\IMPORT", 3);
    return {};
  }
  // The screen under the window is saved before drawing and restored after the pick, whatever was
  // chosen.
  const auto zapis = ekran().save(6, 20, 21, 60);
  ekran().clear(6, 20, 21, 60);
  ekran().box(6, 20, 21, 60, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA");
  ui::PickList p(7, 21, 20, 59, nazwy);
  const int n = p.run();
  ekran().restore(zapis);
  // run gives the 1-based position of the chosen entry, or 0 for Esc.
  return n == 0 ? std::string() : "KSEF\\IMPORT\\" + nazwy[static_cast<size_t>(n - 1)];
}

// Asks for a file name (the default given); empty for Esc.
std::string zapytaj_plik(const std::string& domyslny) {
  // Padding to 50 gives the entry field its width; the answer is trimmed, so an empty entry also
  // gives an empty string.
  std::string plik = PADR(domyslny, 50);
  const auto zapis = ekran().save(11, 10, 13, 75);
  ekran().clear(11, 10, 13, 75);
  ekran().box(11, 10, 13, 75, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  say(12, 12, "Plik:");
  ui::Form f;
  f.text(12, 18, plik);
  const bool ok = f.read() && f.last_key() != ESC;
  ekran().restore(zapis);
  return ok ? ALLTRIM(plik) : std::string();
}

Result<std::string> czytaj(const std::string& plik) {
  // The name is resolved in any letter case; a missing file is an error naming plik.
  const auto sciezka = sys::find_any_case(plik);
  if (!sciezka) return make_error(plik, "nie ma takiego pliku");
  return sys::read_file(*sciezka);
}

// The name of a file without its directory and extension, in capitals.
std::string nazwa_pliku(const std::string& plik) {
  // Example: "KSEF\IMPORT\fa_01.xml" gives "FA_01". The directory goes first, so a dot in a
  // directory name is not taken for the extension.
  std::string n = plik;
  if (const size_t p = n.find_last_of("\\/"); p != std::string::npos) n = n.substr(p + 1);
  if (const size_t p = n.rfind('.'); p != std::string::npos) n = n.substr(0, p);
  return UPPER(n);
}

}  // namespace

bool IMPORT_FAKTURY(const std::string& format) {
  const std::string slowo = format;
  // The progress message shows the first three characters of the remark.
  _OKNO_(ALLTRIM(M_ODBIORCA).substr(0, 3) + " - czytam..", 1);
  std::string plik = PLIK_Z_UWAG(M_ODBIORCA, slowo);
  // With no file in the remark, KSEF offers a list of waiting files, while the other formats ask
  // for a name.
  if (plik.empty()) plik = format == "KSEF" ? wybierz_ksef() : zapytaj_plik("");
  if (plik.empty()) return true;  // nothing read: the lines are typed by hand
  if (format == "KSEF") {
    const Result<std::string> jest = ksef_zaksiegowany(nazwa_pliku(plik));
    if (!jest.ok()) return store::show_failure("Nie sprawdzilem faktur KSeF", jest.error());
    if (!jest->empty()) {
      _OKNO_("Taki KSeF byl ksiegowany " + *jest, 5);
      // An e-invoice already booked under the same name stops the import, and false ends the
      // cycle.
      return false;
    }
  }
  // A format that matches none of the branches below keeps this empty error and is reported at the
  // check after them.
  Result<FakturaPliku> f = make_error("", "");
  const bool xml = format == "KSEF" || format == "XML" || format == "XML2";
  // The XML formats are not read as text: CZYTAJ_FA opens the file itself, so tekst is an empty
  // success there.
  const Result<std::string> tekst = xml ? std::string() : czytaj(plik);
  if (!tekst.ok()) return store::show_failure("Nie moge czytac faktury", tekst.error());
  // The e-invoice by its own safe reader; the other layouts from the text.
  if (xml) f = CZYTAJ_FA(plik, M_NB == "B");
  else if (format == "CSV" || format == "PC" || format == "KC") f = CZYTAJ_ROZDZIELANY(*tekst, ';');
  else if (format == "TXT") f = CZYTAJ_ROZDZIELANY(*tekst, '\t');
  else if (format == "EDI") f = CZYTAJ_EDI(*tekst);
  else if (format == "EPP") f = CZYTAJ_EPP(*tekst);
  if (!f.ok()) return store::show_failure("Zly plik " + plik, f.error());
  // The supplier's tax number in the file against the partner's card.
  if (!f->nip.empty() && !ALLTRIM(M_ODB).empty() && SZUKAJ_KONTRAHENTA(M_ODB)) {
    auto cyfry = [](std::string_view s) {
      std::string c;
      for (char x : s)
        if (x >= '0' && x <= '9') c += x;
      return c;
    };
    // Only digits are compared, so "PL 123-456-78-90" equals "1234567890"; a mismatch only warns,
    // and the import goes on.
    const std::string karty = cyfry(store::AREA()->str("REGON"));
    if (!karty.empty() && karty != cyfry(f->nip))
      _OKNO_("Inny NIP dostawcy: " + f->nip, 5);
  }
  // The bare upper-case file name is stored, in the same form that ksef_zaksiegowany compares.
  if (xml) M_KSEF = nazwa_pliku(plik);
  // What the file holds that could not be carried over is said first.
  for (size_t i = 0; i < f->uwagi.size() && i < 5; ++i) _OKNO_(f->uwagi[i], 3);
  if (f->uwagi.size() > 5)
    _OKNO_("... i " + std::to_string(f->uwagi.size() - 5) + " innych uwag", 3);
  // On a purchase this can replace M_ODBIORCA with the invoice number before DUPLIKAT_ZAKUPU runs.
  const int n = WCZYTAJ_POZYCJE(*f);
  _OKNO_("Wczytano " + std::to_string(n) + " z " + std::to_string(f->pozycje.size()) + " pozycji",
         2);
  // The invoice's own number is now the remark: a second entry is asked
  // about as one typed by hand is.
  return DUPLIKAT_ZAKUPU();
}

namespace {

// The collector's download program: "KOLEKTOR.ARG" holds its command line
// (the program, a name in the data directory, and its arguments separated
// by blanks). Run by its argument vector, waited for up to two minutes.
void pobierz_z_kolektora() {
  // A missing KOLEKTOR.ARG, an empty first line or a missing program returns without a message,
  // and the caller reads the data file anyway.
  const auto arg = sys::find_any_case("KOLEKTOR.ARG");
  if (!arg) return;
  const Result<std::string> tekst = sys::read_file(*arg);
  if (!tekst.ok()) {
    store::show_failure("KOLEKTOR.ARG", tekst.error());
    return;
  }
  const std::vector<std::string_view> linie = LINIE(*tekst);
  std::vector<std::string> argv;
  // Only the first line is used; repeated blanks give no empty arguments, and since there is no
  // quoting, an argument cannot contain a blank.
  if (!linie.empty())
    for (const std::string& a : podziel(przytnij(linie[0]), ' '))
      if (!a.empty()) argv.push_back(a);
  if (argv.empty()) return;
  const auto program = sys::find_any_case(argv[0]);
  if (!program) return;  // no program here: the file is read as it is
  argv[0] = program->string();
  _OKNO_("Czytam kolektor...", 1);
  // A failed start or a non-zero exit code is only shown; it does not stop the reading of the data
  // file.
  const Result<int> kod = sys::run_program(argv, {.timeout = std::chrono::minutes(2), .cwd = {}});
  if (!kod.ok()) {
    store::show_failure("Program kolektora", kod.error());
  } else if (*kod != 0) {
    _OKNO_("Program kolektora zakonczyl sie bledem " + std::to_string(*kod), 3);
  }
}

}  // namespace

bool Z_KOLEKTORA() {
  std::string plik;
  const std::string u = ALLTRIM(M_ODBIORCA);
  // "@name" first runs the download program and then reads name, "kolektor.txt" when none is
  // given; otherwise the whole remark is the file's path.
  if (zaczyna(u, "@")) {
    pobierz_z_kolektora();
    plik = ALLTRIM(u.substr(1));
    if (plik.empty()) plik = "kolektor.txt";
  } else {
    plik = u;
  }
  const Result<std::string> tekst = czytaj(plik);
  if (!tekst.ok()) return store::show_failure("Nie moge czytac danych kolektora", tekst.error());
  const Result<FakturaPliku> f = CZYTAJ_KOLEKTOR(*tekst);
  if (!f.ok()) return store::show_failure("Zly plik " + plik, f.error());
  // The remark is restored after WCZYTAJ_POZYCJE, so it stays as typed whatever the lines set.
  const std::string odbiorca = M_ODBIORCA;
  const int n = WCZYTAJ_POZYCJE(*f);
  M_ODBIORCA = odbiorca;
  _OKNO_("Wczytano " + std::to_string(n) + " z " + std::to_string(f->pozycje.size()) + " pozycji",
         2);
  return true;
}

bool Z_REMANENTU() {
  // The stock-taking documents "ZB" the remark names (none: all of the
  // month), their lines as opening stock.
  std::set<std::string> numery;
  std::string cyfry;
  // The remark after its first two characters; each run of digits becomes a number left-padded to
  // 8, like NRD. The blank added at the end flushes the last run. Example: "ZB- 12,15" gives the
  // numbers 12 and 15.
  for (char c : ALLTRIM(M_ODBIORCA).substr(2) + " ") {
    if (c >= '0' && c <= '9') {
      cyfry += c;
    } else if (!cyfry.empty()) {
      numery.insert(PADL(cyfry, 8));
      cyfry.clear();
    }
  }
  xbase::WorkArea* dow = store::AREA(5);
  if (dow == nullptr) return true;
  struct Linia {
    std::string mag, indeks;
    double ilosc, cena;
  };
  std::vector<Linia> linie;
  // The lines are sought by order 1 on "ZB "; the walk below goes on from that position and stops
  // at the first record of another RD.
  const Result<bool> jest = SZUKAJ_W(*dow, 1, "ZB ", true);
  if (!jest.ok()) return store::show_failure("Pozycje ZB", jest.error());
  store::RecordWalk walk(*dow);
  for (; walk.more() && dow->str("RD") == "ZB "; walk.next()) {
    if (!numery.empty() && !numery.count(dow->str("NRD"))) continue;
    if (dow->num("ILOSC") == 0) continue;
    // Each line keeps its own warehouse and price; all are collected before any is added to the
    // document.
    linie.push_back({dow->str("MAG"), dow->str("INDEKS"), dow->num("ILOSC"), dow->num("CENA")});
  }
  if (!walk.report("Pozycje ZB")) return true;
  if (linie.empty()) {
    _OKNO_("Brak dowodow ZB do bilansu otwarcia", 3);
    return true;
  }
  for (const Linia& l : linie)
    if (!DOPISZ_LINIE(l.mag, l.indeks, l.ilosc, l.cena))
      _OKNO_("Brak " + l.mag + " " + ALLTRIM(l.indeks), 2);
  return true;
}

bool AUTO_MAGAZYN() {
  // An issue takes every positive stock of the warehouse off, a receipt
  // brings every negative one back to zero.
  const trade::TypDowodu& t = TYP();
  xbase::WorkArea* as = store::AREA(2);
  if (as == nullptr) return true;
  std::vector<std::pair<std::string, double>> karty;
  const Result<bool> start = SZUKAJ_W(*as, 1, PADR(M_MAG, 1), true);
  if (!start.ok()) return store::show_failure("Kartoteka towarow", start.error());
  store::RecordWalk walk(*as);
  // The walk goes on from the sought position while MAG equals the one-character warehouse.
  for (; walk.more() && as->str("MAG") == PADR(M_MAG, 1); walk.next()) {
    const double q = as->num("ILOSC");
    if (t.rozchod() && q > 0) karty.push_back({as->str("INDEKS"), q});
    if (!t.rozchod() && q < 0) karty.push_back({as->str("INDEKS"), -q});
  }
  if (!walk.report("Kartoteka towarow")) return true;
  for (const auto& [indeks, q] : karty)
    if (!DOPISZ_LINIE(M_MAG, indeks, q)) _OKNO_("Brak " + M_MAG + " " + ALLTRIM(indeks), 2);
  return true;
}

bool PRZERZUC_WYROBY() {
  // Cards of the warehouse with the same name are one product kept under
  // several codes. A card below zero is brought back to zero from the
  // others' stock: a line of minus the missing quantity on it and a line
  // of the same quantity on a card that has it, both at the giving card's
  // price, so that the sale's value and the product's total stock stay.
  xbase::WorkArea* as = store::AREA(2);
  if (as == nullptr) return true;
  struct Karta {
    std::string indeks;
    double ilosc, cena;
  };
  // Cards are grouped by trimmed name; cards with a blank name are left out.
  std::map<std::string, std::vector<Karta>> wg_nazwy;
  const Result<bool> start = SZUKAJ_W(*as, 1, PADR(M_MAG, 1), true);
  if (!start.ok()) return store::show_failure("Kartoteka towarow", start.error());
  store::RecordWalk walk(*as);
  for (; walk.more() && as->str("MAG") == PADR(M_MAG, 1); walk.next()) {
    const std::string nazwa = ALLTRIM(as->str("NAZWA"));
    if (!nazwa.empty())
      wg_nazwy[nazwa].push_back({as->str("INDEKS"), as->num("ILOSC"), as->num("CENA")});
  }
  if (!walk.report("Kartoteka towarow")) return true;
  int pary = 0;
  for (auto& [nazwa, karty] : wg_nazwy) {
    // Example: A at -5 (price 10), B at 3 (price 12), C at 4 (price 8): A gets -3 and B gets +3 at
    // 12, then A gets -2 and C gets +2 at 8.
    for (Karta& brak : karty) {
      for (Karta& ma : karty) {
        // Once the short card reaches zero, its inner loop ends; a card that was never below zero
        // gives nothing.
        if (brak.ilosc >= 0) break;
        if (ma.ilosc <= 0 || &ma == &brak) continue;
        const double q = std::min(-brak.ilosc, ma.ilosc);
        // A giving card without a positive price is given the price 0.01.
        const double cena = ma.cena > 0 ? ma.cena : 0.01;
        if (!DOPISZ_LINIE(M_MAG, brak.indeks, -q, cena)) continue;
        if (!DOPISZ_LINIE(M_MAG, ma.indeks, q, cena)) {
          _OKNO_("Przerzut " + ALLTRIM(brak.indeks) + " niepelny - popraw pozycje", 3);
          continue;
        }
        // The quantities in memory change only when both lines were written, so a later short card
        // sees what an earlier one has already taken.
        brak.ilosc += q;
        ma.ilosc -= q;
        ++pary;
      }
    }
  }
  // pary counts the pairs of lines written.
  if (pary == 0) _OKNO_("Nie ma czego przerzucac w magazynie " + M_MAG, 3);
  return true;
}

bool Z_DYSKU() {
  // A table with MAG, INDEKS, ILOSC (and CENA) fields, such as the line
  // table of another installation's document.
  const std::string plik = zapytaj_plik("DYSK\\" + ALLTRIM(M_RD) + ".DBF");
  if (plik.empty()) return true;
  const auto sciezka = sys::find_any_case(plik);
  if (!sciezka) {
    _OKNO_("Brak pliku " + plik, 3);
    return true;
  }
  // The table is opened read-only under the alias "dysk_dow".
  auto t = xbase::WorkArea::open(sciezka->string(), "dysk_dow", {.read_only = true});
  if (!t.ok()) return store::show_failure("Plik " + plik, t.error());
  xbase::WorkArea& w = **t;
  if (!w.has("INDEKS") || !w.has("ILOSC")) {
    _OKNO_("Plik " + plik + " nie ma pol INDEKS i ILOSC", 3);
    return true;
  }
  struct Linia {
    std::string mag, indeks;
    double ilosc, cena;
  };
  std::vector<Linia> linie;
  store::RecordWalk walk(w);
  for (walk.top(); walk.more(); walk.next()) {
    // Records with a blank INDEKS or a zero ILOSC are skipped.
    if (ALLTRIM(w.str("INDEKS")).empty() || w.num("ILOSC") == 0) continue;
    // A missing or blank MAG takes the document's warehouse, and a missing CENA gives 0, the
    // card's price.
    linie.push_back({w.has("MAG") && !ALLTRIM(w.str("MAG")).empty() ? w.str("MAG") : M_MAG,
                     w.str("INDEKS"), w.num("ILOSC"), w.has("CENA") ? w.num("CENA") : 0});
  }
  if (!walk.report("Plik " + plik)) return true;
  for (const Linia& l : linie)
    if (!DOPISZ_LINIE(l.mag, l.indeks, l.ilosc, l.cena))
      _OKNO_("Brak " + l.mag + " " + ALLTRIM(l.indeks), 2);
  return true;
}

bool ZESTAWIENIE_OPERACJI() {
  // The partner's documents of the month, into the print file and shown.
  xbase::WorkArea* dowod = store::AREA(6);
  if (dowod == nullptr) return true;
  std::string tekst = "\r\nZestawienie operacji " + ALLTRIM(M_ODB) + " " +
                      ALLTRIM(registers::M_NODB) + "\r\n";
  double suma = 0;
  int n = 0;
  store::RecordWalk walk(*dowod);
  // Every header of area 6 is read from the top; only those whose ODB equals M_ODB padded to 8 are
  // listed.
  for (walk.top(); walk.more(); walk.next()) {
    if (dowod->str("ODB") != PADR(M_ODB, 8)) continue;
    // The value is NETTO plus VAT, and each line shows RD, NRD, the date, the first character of
    // SPZ and the value in 12.2.
    const double wartosc = dowod->num("NETTO") + dowod->num("VAT");
    tekst += "\r\n" + dowod->str("RD") + " " + dowod->str("NRD") + " " +
             Date::from_dbf(dowod->date("DATA")).to_text() + " " + PADR(dowod->str("SPZ"), 1) +
             " " + STR(wartosc, 12, 2);
    suma += wartosc;
    ++n;
  }
  if (!walk.report("Naglowki dowodow")) return true;
  // With no documents, the statement still holds its heading and "Razem 0 dow.".
  tekst += "\r\n\r\nRazem " + std::to_string(n) + " dow. " + STR(suma, 12, 2) + "\r\n";
  const std::string plik = PLIK_DRUKU();
  // The text is written whole in one atomic write and only then shown; a failed write shows
  // nothing.
  if (Status st = sys::write_file_atomic(sys::resolve(plik), tekst); !st.ok())
    return store::show_failure("Nie zapisalem zestawienia", st.error());
  POKAZ_WYDRUK(plik, "Zestawienie operacji");
  return true;
}

}  // namespace velt::documents
