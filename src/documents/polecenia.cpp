// The command words of the first remark of a new document: which builder
// fills the lines of "dd" before the line browser opens, and the question
// asked first. The builders of other subsystems (copies and corrections,
// orders, file importers, collectors) register themselves by name; the
// ones over this module's own tables are here.
#include <string>
#include <vector>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/importy.h"
#include "documents/korekty.h"
#include "documents/zamowienia.h"
#include "documents/wspolne.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "registers/contractors.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "trade/linie.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::documents {

namespace {

bool zaczyna(std::string_view tekst, std::string_view poczatek) {
  return tekst.substr(0, poczatek.size()) == poczatek;
}

bool jest_kontrahent() {
  return !ALLTRIM(M_ODB).empty();
}

// The remark begins with a drive letter followed by ":\".
bool sciezka_dysku(std::string_view u) {
  return u.size() >= 3 && ((u[0] >= 'A' && u[0] <= 'Z') || (u[0] >= 'a' && u[0] <= 'z')) &&
         u[1] == ':' && u[2] == '\\';
}

// A builder registered by another module, or the operator is told that
// this installation has none.
bool budowniczy(const std::string& nazwa) {
  const auto it = BUDOWNICZOWIE.find(nazwa);
  if (it == BUDOWNICZOWIE.end() || !it->second) {
    _OKNO_("Brak modulu: " + nazwa + " - pozycje wpisz recznie", 3);
    return true;
  }
  return it->second();
}

// The lines of a template table ("WZOR.DBF", "HLP\RABAT.DBF"): those of the
// partner when the table names partners. A card missing from the stock is
// said twice and its line dropped.
// `kontrahenta`: only the partner's lines; otherwise, in a table that names
// partners, the lines without one.
bool z_wzoru(const std::string& plik, bool kontrahenta = true) {
  const auto sciezka = sys::find_any_case(plik);
  if (!sciezka) {
    _OKNO_("Brak wzoru " + plik, 2);
    return true;
  }
  auto wzor = xbase::WorkArea::open(sciezka->string(), "wzor_dow", {.read_only = true});
  if (!wzor.ok()) return store::show_failure("Wzor " + plik, wzor.error());
  xbase::WorkArea& w = **wzor;
  const bool z_kodem = w.has("ODB");
  store::RecordWalk walk(w);
  for (walk.top(); walk.more(); walk.next()) {
    if (z_kodem && PADR(w.str("ODB"), 8) != (kontrahenta ? PADR(M_ODB, 8) : std::string(8, ' ')))
      continue;
    const std::string mag = w.has("MAG") && !ALLTRIM(w.str("MAG")).empty() ? w.str("MAG") : M_MAG;
    const std::string indeks = w.has("INDEKS") ? w.str("INDEKS") : std::string();
    if (ALLTRIM(indeks).empty()) continue;
    const double ilosc = w.has("ILOSC") ? w.num("ILOSC") : 0;
    const double cena = w.has("CENA") ? w.num("CENA") : 0;
    if (!DOPISZ_LINIE(mag, indeks, ilosc, cena)) {
      const std::string brak = "Brak " + PADR(mag, 1) + " " + ALLTRIM(indeks) + " " +
                               ALLTRIM(w.has("NAZWA") ? w.str("NAZWA") : std::string());
      _OKNO_(brak, 2);
      _OKNO_(brak, 2);
    }
  }
  return walk.report("Wzor " + plik);
}

// "OFERTA": one piece of every goods item of a group (the cards' T_W_O_K)
// in the document's warehouse.
bool oferta() {
  if (!OKNO("Wybrac po 1 szt z grupy ?", "N")) return true;
  std::string grupa(8, ' ');
  const auto zapis = ekran().save(11, 20, 13, 60);
  ekran().box(11, 20, 13, 60, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  say(12, 22, "Grupa towarowa:");
  ui::Form f;
  f.text(12, 38, grupa, "@!");
  const bool ok = f.read() && f.last_key() != ESC;
  ekran().restore(zapis);
  if (!ok || ALLTRIM(grupa).empty()) return true;
  xbase::WorkArea* as = store::AREA(2);
  if (as == nullptr || !as->has("T_W_O_K")) return true;
  // The cards first, then the lines: adding a line moves the stock table.
  std::vector<std::string> indeksy;
  const Result<bool> start = SZUKAJ_W(*as, 1, PADR(M_MAG, 1), true);
  if (!start.ok()) return store::show_failure("Kartoteka towarow", start.error());
  store::RecordWalk walk(*as);
  for (; walk.more() && as->str("MAG") == PADR(M_MAG, 1); walk.next())
    if (as->str("T_W_O_K") == grupa) indeksy.push_back(as->str("INDEKS"));
  if (!walk.report("Kartoteka towarow")) return true;
  for (const std::string& i : indeksy) (void)DOPISZ_LINIE(M_MAG, i, 1);  // a refusal is said
  return true;
}

// "WZ ...": the invoice takes the lines of the issue notes the remark names
// (the partner's, not yet invoiced); posting then cancels those notes.
bool z_wydan() {
  const trade::TypDowodu& t = TYP();
  const std::vector<trade::NotaWz> noty = trade::NOTY_WZ(M_ODBIORCA, M_ODB, t);
  if (noty.empty()) {
    _OKNO_("Brak dowodow WZ klienta " + ALLTRIM(M_ODB) + " do zafakturowania", 3);
    return true;
  }
  xbase::WorkArea* dow = store::AREA(5);
  if (dow == nullptr) return true;
  for (const trade::NotaWz& n : noty) {
    struct Linia {
      std::string mag, indeks;
      double ilosc, cena;
      std::string nb, podatek0;
    };
    std::vector<Linia> linie;
    const Result<bool> jest = SZUKAJ_W(*dow, 1, n.rd + n.nrd);
    if (!jest.ok()) return store::show_failure("Pozycje " + n.rd + n.nrd, jest.error());
    store::RecordWalk walk(*dow);
    for (; *jest && walk.more() && dow->str("RD") == n.rd && dow->str("NRD") == n.nrd; walk.next())
      linie.push_back({dow->str("MAG"), dow->str("INDEKS"), dow->num("ILOSC"), dow->num("CENA"),
                       dow->str("NB"), dow->str("PODATEK0")});
    if (!walk.report("Pozycje " + n.rd + n.nrd)) return true;
    for (const Linia& l : linie) {
      if (l.ilosc == 0) continue;
      // The note's price is net unless its line says gross; the invoice's
      // basis decides what is written.
      double cena = l.cena;
      const double r = trade::STAWKA(l.podatek0);
      const bool brutto_noty = l.nb == "B";
      if (M_NB == "B" && !brutto_noty) cena = NEWROUND(cena * (1 + r / 100), 2);
      if (M_NB != "B" && brutto_noty) cena = NEWROUND(cena / (1 + r / 100), 2);
      if (!DOPISZ_LINIE(l.mag, l.indeks, l.ilosc, cena)) {
        _OKNO_("Brak " + l.mag + " " + ALLTRIM(l.indeks) + " z " + ALLTRIM(n.rd) + ALLTRIM(n.nrd),
               2);
      }
    }
  }
  return true;
}

}  // namespace

std::string POLECENIE_UWAG() {
  const trade::TypDowodu& t = TYP();
  const std::string u = M_ODBIORCA;
  const std::string rd = ALLTRIM(M_RD);
  const bool sprzedaz = t.sprzedaz();
  if (zaczyna(u, "FZ")) return "KOPIA";
  if (t.korekta_sprzedazy()) return "KOPIA";
  if (t.korekta_zakupu() && !zaczyna(u, "\xB1")) return "KOPIA";
  if (zaczyna(u, "OFERTA") && (t.r_p + t.s_z) == "RS") return "OFERTA";
  if ((zaczyna(u, "@") || sciezka_dysku(u)) && store::AREA(2) != nullptr &&
      store::AREA(2)->has("KOD13"))
    return "KOLEKTOR";
  if ((zaczyna(u, "ZB-") || zaczyna(u, "ZB ")) && rd == "BO") return "BO";
  if (zaczyna(u, "*** ") && jest_kontrahent()) return "OPERACJE";
  if ((zaczyna(u, "* ") || zaczyna(u, "*2 ") || zaczyna(u, "** ") || zaczyna(u, "**2 ")) &&
      jest_kontrahent() && FILE_X("WZOR_NEW.TXT"))
    return "WZORY";
  if (zaczyna(u, "AUTO") && t.wewnetrzny()) return "AUTO_MAG";
  if (t.zakup() || (zaczyna(u, "PC") && rd == "ZAM")) {
    for (const char* f : {"EDI", "PC", "KC", "TXT", "EPP ", "XML2 ", "XML ", "KSEF", "CSV "})
      if (zaczyna(u, f)) return ALLTRIM(f);
  }
  const bool dysk = t.ma("DYSK") || t.ma("DISK");
  if ((zaczyna(u, "ZAM.") || zaczyna(u, "ZAM ")) &&
      ((t.zakup() && dysk) || (sprzedaz && FILE_X("FV_ZAL.TXT"))))
    return "ZAMOWIENIE";
  if (dysk) return "DYSK";
  if ((zaczyna(u, "WZOR") || t.ma("WZOR")) && (t.r_p + t.s_z) == "RS" && jest_kontrahent() &&
      FILE_X("WZOR.DBF"))
    return "WZOR";
  if (zaczyna(u, "CCC") && sprzedaz && jest_kontrahent() && FILE_X("HLP\\RABAT.DBF")) return "CCC";
  if (sprzedaz || t.wewnetrzny()) {
    for (const char* f : {"\xB1", "^", "WZ ", "WZ-", "WZ=", "SD"})
      if (zaczyna(u, f)) return std::string("WZ:") + f;
  }
  if ((zaczyna(u, "AUTO") || t.ma("AUTO")) && t.rozchod()) return "AUTO";
  if (zaczyna(u, "+/-") && t.rozchod()) return "PRZERZUC";
  return {};
}

bool POLECENIA_UWAG() {
  if (KLUCZ != 0) return true;
  const std::string p = POLECENIE_UWAG();
  if (p.empty()) return true;
  // The copy of a named document (and of the corrected one) says what
  // failed; a failure ends the cycle.
  if (p == "KOPIA") return REP_FV_RU_WITH_DOW();
  if (p == "OFERTA") return oferta();
  if (p == "WZOR") {
    // A template that cannot be read is said; the lines are typed by hand.
    if (OKNO("Wczytac wzor faktury ?", "T")) (void)z_wzoru("WZOR.DBF");  // shown; lines typed by hand
    return true;
  }
  if (p == "CCC") {
    if (OKNO("Wczytac cykliczna FV / WZ ?", "T")) (void)z_wzoru("HLP\\RABAT.DBF");  // shown; lines typed by hand
    return true;
  }
  if (p.rfind("WZ:", 0) == 0) {
    const std::string f = p.substr(3);
    if (f == "SD" && M_NB != "B") {
      const std::string m = TRIM(M_RD) + " musi byc od BRUTTO !!!";
      _OKNO_(m);
      _OKNO_(m);
      M_ODBIORCA.assign(150, ' ');
      return true;
    }
    if (f == "WZ " || f == "WZ-" || f == "WZ=") return z_wydan();
    return budowniczy("WZ");
  }
  if (p == "KSEF" || p == "EDI" || p == "PC" || p == "KC" || p == "TXT" || p == "EPP" ||
      p == "XML" || p == "XML2" || p == "CSV")
    return IMPORT_FAKTURY(p);
  if (p == "ZAMOWIENIE") {
    // A purchase of an exchanged type reads the order from its exchange
    // file; a sale the customer's order. What was not found is said, and
    // the lines are typed by hand.
    if (TYP().zakup()) return Z_DYSKU();
    (void)ZAMOWIENIE_DO_POZYCJI(M_ODBIORCA);  // a missing order or line is said by it
    return true;
  }
  if (p == "KOLEKTOR") return Z_KOLEKTORA();
  if (p == "BO") return Z_REMANENTU();
  if (p == "OPERACJE") return ZESTAWIENIE_OPERACJI();
  if (p == "WZORY") {
    // "* " and "*2 " the general templates (WZOR\\WZOR1.DBF, WZOR2.DBF),
    // "** " and "**2 " the partner's lines of them.
    const std::string u = M_ODBIORCA;
    const bool drugi = u.rfind("*2 ", 0) == 0 || u.rfind("**2 ", 0) == 0;
    const bool kontrahenta = u.rfind("**", 0) == 0;
    const std::string plik = drugi ? "WZOR\\WZOR2.DBF" : "WZOR\\WZOR1.DBF";
    (void)z_wzoru(plik, kontrahenta);  // a failed read is said; the lines are typed by hand
    return true;
  }
  if (p == "AUTO_MAG") {
    if (!OKNO("Automatycznie rozliczyc/usunac ?", "N")) return true;
    return AUTO_MAGAZYN();
  }
  if (p == "DYSK") {
    if (!OKNO("Czy wczytac z dysku ??", "N")) return true;
    return Z_DYSKU();
  }
  if (p == "PRZERZUC") {
    if (!OKNO("Czy poprzerzucac wyroby ?", "N")) return true;
    return budowniczy(p);
  }
  return budowniczy(p);
}

}  // namespace velt::documents
