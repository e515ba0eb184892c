// The command words of the first remark of a new document: which builder
// fills the lines of "dd" before the line browser opens, and the question
// asked first. The file importers are in importy.cpp, the copies and
// corrections in korekty.cpp, orders in zamowienia.cpp; the builders over
// the month's own tables are here.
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
#include "ui/picklist.h"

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

// "WZ ..." and "SD ...": the invoice takes the lines of the issue notes (or
// receipts) the remark names, the partner's and not yet invoiced; posting
// then cancels the same notes, found again from the remark.
bool z_wydan() {
  const trade::TypDowodu& t = TYP();
  const std::vector<trade::NotaWz> noty = trade::NOTY_WZ(M_ODBIORCA, M_ODB, t);
  if (noty.empty()) {
    const bool paragony = ALLTRIM(M_ODBIORCA).rfind("SD", 0) == 0;
    _OKNO_(paragony ? std::string("Brak paragonow do faktury")
                    : "Brak WZ klienta " + ALLTRIM(M_ODB) + " do faktury",
           3);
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

// The partner's issue notes "WZ " of the month not yet invoiced, in
// number order. False when the headers could not be read (said).
bool otwarte_noty(std::vector<trade::NotaWz>& out) {
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr) return true;
  const Result<bool> start = SZUKAJ_W(*h, 1, "WZ ", true);
  if (!start.ok()) return store::show_failure("Naglowki dowodow WZ", start.error());
  store::RecordWalk walk(*h);
  for (; walk.more() && h->str("RD") == "WZ "; walk.next()) {
    if (h->str("ODB") != PADR(M_ODB, 8) || !ALLTRIM(h->str("R_RD")).empty()) continue;
    trade::NotaWz n;
    n.rd = h->str("RD");
    n.nrd = h->str("NRD");
    n.data = Date::from_dbf(h->date("DATA"));
    n.wartosc = NEWROUND(h->num("NETTO") + h->num("VAT"), 2);
    out.push_back(std::move(n));
  }
  return walk.report("Naglowki dowodow WZ");
}

// "^": the operator marks the notes to invoice (Enter marks and unmarks,
// Esc ends); the marked ones are returned.
std::vector<trade::NotaWz> wybierz_noty(const std::vector<trade::NotaWz>& noty) {
  std::vector<bool> zaznaczone(noty.size(), false);
  const auto zapis = ekran().save(3, 14, 22, 66);
  ekran().clear(3, 14, 22, 66);
  ekran().box(3, 14, 22, 66, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  say(3, 16, " Dowody WZ " + ALLTRIM(M_ODB) + " ");
  say(22, 16, " Enter-zaznacz  Esc-koniec ");
  int biezacy = 1;
  for (;;) {
    std::vector<std::string> wiersze;
    for (size_t i = 0; i < noty.size(); ++i) {
      wiersze.push_back(std::string(zaznaczone[i] ? "\xFB" : " ") + " " + noty[i].rd +
                        noty[i].nrd + "  " + noty[i].data.to_text() + " " +
                        STR(noty[i].wartosc, 12, 2));
    }
    ui::PickList lista(4, 15, 21, 65, std::move(wiersze));
    const int wybor = lista.run(biezacy);
    if (wybor == 0) break;
    zaznaczone[static_cast<size_t>(wybor - 1)] = !zaznaczone[static_cast<size_t>(wybor - 1)];
    biezacy = wybor;
  }
  ekran().restore(zapis);
  std::vector<trade::NotaWz> out;
  for (size_t i = 0; i < noty.size(); ++i)
    if (zaznaczone[i]) out.push_back(noty[i]);
  return out;
}

// "▒" (every open note of the partner) and "^" (the notes the operator
// marks): the remark becomes "WZ " + the notes' numbers, so that the
// printout names them and posting cancels exactly those; then the lines are
// taken as for a typed "WZ" remark. Notes that no longer fit the remark are
// left for the next invoice, and the operator is told.
bool z_wydan_klienta(bool wybrane) {
  std::vector<trade::NotaWz> noty;
  if (!otwarte_noty(noty)) return true;
  if (noty.empty()) {
    _OKNO_("Brak WZ klienta " + ALLTRIM(M_ODB) + " do faktury", 3);
    M_ODBIORCA.assign(150, ' ');
    return true;
  }
  if (wybrane) noty = wybierz_noty(noty);
  std::string uwagi = "WZ ";
  size_t wziete = 0;
  for (const trade::NotaWz& n : noty) {
    const std::string nr = (wziete == 0 ? "" : ",") + ALLTRIM(n.nrd);
    if (uwagi.size() + nr.size() > 150) break;
    uwagi += nr;
    ++wziete;
  }
  if (wziete < noty.size())
    _OKNO_("Zostaje " + std::to_string(noty.size() - wziete) + " WZ na nastepna fakture", 3);
  if (wziete == 0) {
    M_ODBIORCA.assign(150, ' ');
    return true;
  }
  M_ODBIORCA = PADR(uwagi, 150);
  return z_wydan();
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
    // Only a document that takes the goods out replaces the notes (posting
    // cancels them); any other type would move their goods a second time.
    if (!trade::NOTY_NA_TYP(TYP())) {
      _OKNO_(TRIM(M_RD) + " nie wydaje towaru - nie biore WZ");
      M_ODBIORCA.assign(150, ' ');
      return true;
    }
    const std::string f = p.substr(3);
    if (f == "SD" && M_NB != "B") {
      const std::string m = TRIM(M_RD) + " musi byc od BRUTTO !!!";
      _OKNO_(m);
      _OKNO_(m);
      M_ODBIORCA.assign(150, ' ');
      return true;
    }
    if (f == "\xB1" || f == "^") return z_wydan_klienta(f == "^");
    return z_wydan();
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
    return PRZERZUC_WYROBY();
  }
  if (p == "AUTO") {
    // A sale generated from stock: every positive stock of the warehouse
    // is sold, as "AUTO" on an internal issue takes it off.
    if (!OKNO("Automatycznie rozliczyc/usunac ?", "N")) return true;
    return AUTO_MAGAZYN();
  }
  return true;
}

}  // namespace velt::documents
