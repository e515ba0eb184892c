/*
 * Runs the console dialogs that turn a period's documents into JPK export files: V7M or V7K in
 * JPK_V7M, and FA or MAG in CDN_XML. A run reads the period and options, writes the remembered
 * options back to the global parameters and saves them, then collects documents with ZBIERZ_JPK.
 * For V7 it then shows the rows in JPK_BROWSER, edits company data, and fills in the declaration
 * form when one is included. The XML is then built, a folder is asked for with folder_zapisu, and
 * the file is written and checked by ZAPISZ_SPRAWDZONY. The outcome is shown by pokaz_wynik. Each
 * screen function holds a ZachowanyEkran, so every return puts the screen back.
 */
#include "tax/jpk_ekran.h"

#include <algorithm>
#include <filesystem>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/console/cp852.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "settings/parameter_file.h"
#include "store/periods.h"
#include "tax/jpk_plik.h"
#include "tax/xml.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::tax {

namespace fs = std::filesystem;
using console::con;

namespace {

// Reads a yes/no field: only "T" or "t", after surrounding spaces are trimmed, counts as yes;
// blank or any other letter is no.
bool z_tn(const std::string& s) {
  return ALLTRIM(s) == "T" || ALLTRIM(s) == "t";
}

// The screen as it was, given back on every way out of a dialog.
class ZachowanyEkran {
 public:
  // The whole screen is captured when the object is built and restored in the destructor, so early
  // returns and the normal end both restore it; copying is deleted so one capture is restored
  // exactly once.
  ZachowanyEkran() : ekran_(con().save_screen()) {}
  ~ZachowanyEkran() { con().restore(ekran_); }
  ZachowanyEkran(const ZachowanyEkran&) = delete;
  ZachowanyEkran& operator=(const ZachowanyEkran&) = delete;

 private:
  console::ScreenRegion ekran_;
};

// The dialogs offer the calendar month before today's.
std::pair<Date, Date> poprzedni_miesiac() {
  const Date dzis = Date::today();
  // Day 1 of the current month minus one day is the last day of the previous month; subtracting
  // handles January too, giving 31 December of the year before.
  const Date koniec = Date::from_ymd(dzis.year(), dzis.month(), 1) - 1;
  return {Date::from_ymd(koniec.year(), koniec.month(), 1), koniec};
}

// The fields both dialogs open with: the dates and the text conversion.
void pola_okresu(ui::Form& f, Date& od, Date& do_, std::string& konw) {
  auto& c = con();
  c.say(4, 2, "Okres od - do  (dd.mm.rr):");
  f.date(4, 30, od);
  f.date(4, 42, do_);
  c.say(5, 2, "Konwertowac polskie zn. [1,2] :");
  c.say(5, 38, "1-Lat->UTF8,2-Maz->UTF8");
  // A single-digit field; JPK_V7M overrides the typed value when a marker file is present.
  f.text(5, 34, konw, "9");
}

// What to send: sales and/or purchases.
void pole_stron(ui::Form& f, std::string& strony) {
  con().say(6, 2,
            "Co wys\x88"
            "a\x86 S-sprzedaz, Z-zakupy:");
  f.text(6, 34, strony, "!!");
}

std::string lista(const std::vector<std::string>& v) {
  std::string s;
  // Joins with ", " between items; an empty vector gives an empty string, which callers treat as
  // nothing missing.
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

// Names what the company data still lack on rows 20 and 21, then in a
// message window; true when nothing is missing.
bool kompletne(const std::vector<std::string>& braki) {
  if (braki.empty()) return true;
  auto& c = con();
  const std::string s = lista(braki);
  c.clear(20, 0, 21, 79);
  c.say(20, 2, "Brak danych firmy do JPK:");
  // Cut to 76 characters so the text starting at column 2 stays inside 80 columns.
  c.say(21, 2, s.substr(0, std::min<std::size_t>(s.size(), 76)));
  _OKNO_("Brak danych firmy do JPK", 0);
  return false;
}

std::string pomoc_przegladu() {
  return "Spacja - pomin/przywroc pozycje, + odznacz wszystkie, - pomin wszystkie";
}

// Shows what the schema check found, or where the file went.
void pokaz_wynik(const Result<XmlCheck>& check, const std::string& path) {
  // The check itself failed, as opposed to finding problems; like every message window here, the
  // text is cut to 41 characters.
  if (!check) {
    _OKNO_(check.error().message().substr(0, 41), 0);
    return;
  }
  if (!check->valid) {
    auto& c = con();
    const auto ekran = c.save_screen();
    c.clear(5, 0, 22, 79);
    c.say(5, 0, "Plik nie przechodzi kontroli schematu i nie zostal zapisany:");
    int row = 7;
    // Problems go on rows 7 to 20, so at most 14 are listed; each is converted from UTF-8 to the
    // console code page and cut to 80 columns.
    for (const XmlProblem& p : check->problems) {
      if (row > 20) break;
      std::string line = (p.element.empty() ? std::string() : p.element + ": ") + p.message;
      c.say(row++, 0, cp852::from_utf8(line).substr(0, 80));
    }
    _OKNO_("Plik niepoprawny - nie zapisano", 0);
    c.restore(ekran);
    return;
  }
  _OKNO_("Plik: " + fs::path(path).filename().string(), 4);
}

// Returns the folder to write to, or an empty string when the user presses Esc or the folder
// cannot be made; callers abort on empty. param receives the edited text, still padded to 20, so
// the caller can remember it.
std::string folder_zapisu(std::string& param, const std::string& nazwa) {
  auto& c = con();
  c.say(20, 2, "Plik: " + nazwa);
  std::string f = PADR(param, 20);
  ui::Form form;
  c.say(21, 2, "zapisac w folderze:");
  form.text(21, 22, f, std::string(20, 'X'));
  if (!form.read()) return {};
  param = f;
  std::string t = ALLTRIM(f);
  while (!t.empty() && (t.back() == '\\' || t.back() == '/')) t.pop_back();
  if (t.empty()) return sys::data_dir().string();
  const std::string dir = sys::resolve(t).string();
  // A bare drive such as "C:" is used as it is, without trying to create it.
  if (t.back() != ':')
    if (Status st = sys::make_dirs(dir); !st) {
      _OKNO_(st.error().message().substr(0, 41), 0);
      return {};
    }
  return dir;
}

}  // namespace

// Edits a copy padded to each field's width, because each picture's length is taken from the
// padded string. Esc returns false and leaves d untouched. On accept, the fields are trimmed and
// copied back. The kod_us field must not be blank, and the email field must contain '@', so a
// blank email cannot be confirmed. braki is optional and is consulted only once, before editing.
bool EDYCJA_FIRMAJPK(DaneFirmyJpk& d, const BrakiDanych& braki) {
  auto& c = con();
  ZachowanyEkran ekran;
  c.clear(4, 10, 18, 70);
  c.say(4, 12, "Edycja danych do exportu plikow jpk ");
  // What is missing now, named before anything is typed.
  if (braki) {
    const std::string b = lista(braki(d));
    // "Brak: " adds 6 characters; the line is cut to 58 in total so it stays inside the cleared
    // box.
    if (!b.empty()) c.say(17, 12, ("Brak: " + b).substr(0, std::min<std::size_t>(b.size() + 6, 58)));
  }
  DaneFirmyJpk e = d;
  e.kod_us = PADR(e.kod_us, 4);
  e.regon = PADR(e.regon, 20);
  e.woj = PADR(e.woj, 30);
  e.pow = PADR(e.pow, 30);
  e.gmina = PADR(e.gmina, 30);
  e.ulica = PADR(e.ulica, 30);
  e.nr_domu = PADR(e.nr_domu, 10);
  e.poczta = PADR(e.poczta, 30);
  e.email = PADR(e.email, 30);
  e.telefon = PADR(e.telefon, 10);
  const std::pair<const char*, std::string*> pola[] = {
      {"Kod urzedu  :", &e.kod_us},  {"Regon       :", &e.regon},  {"Wojewodztwo :", &e.woj},
      {"Powiat      :", &e.pow},     {"Gmina       :", &e.gmina},  {"Ulica       :", &e.ulica},
      {"Nr domu     :", &e.nr_domu}, {"Poczta      :", &e.poczta}, {"Email       :", &e.email},
      {"Telefon     :", &e.telefon}};
  ui::Form f;
  int row = 6;
  for (const auto& [label, var] : pola) {
    c.say(row, 12, label);
    auto& g = f.text(row, 26, *var, std::string(var->size(), 'X'));
    // The field gets its check by comparing addresses, so the two checks follow the fields, not
    // the order of the labels.
    if (var == &e.kod_us) g.valid([&] { return !ALLTRIM(e.kod_us).empty(); });
    if (var == &e.email) g.valid([&] { return ALLTRIM(e.email).find('@') != std::string::npos; });
    ++row;
  }
  if (!f.read()) return false;
  for (std::string* s : {&e.kod_us, &e.regon, &e.woj, &e.pow, &e.gmina, &e.ulica, &e.nr_domu,
                         &e.poczta, &e.email, &e.telefon})
    *s = ALLTRIM(*s);
  d = e;
  return true;
}

// Two pages are read in turn, and Esc on either returns false with fm and d unchanged, because all
// edits are made on locals. With gen 2 the title reads "Deklaracja VAT-7 (22)", or "VAT-7K (16)"
// for quarterly.
bool FORMULARZ_DEKLARACJI(JpkFormularz& fm, DaneFirmyJpk& d, const JpkUstawienia& u,
                          const SumyKorekt& sumy) {
  auto& c = con();
  ZachowanyEkran ekran;
  const int gen = GENERACJA_JPK(u.od);
  const std::string tytul = u.kwartalny ? "Deklaracja VAT-7K (" + std::to_string(14 + gen) + ")"
                                        : "Deklaracja VAT-7 (" + std::to_string(20 + gen) + ")";
  c.clear(2, 0, 23, 79);
  c.say(2, 2, tytul);
  c.say(3, 2, "Rok: " + std::to_string(u.od.year()) + "  Miesiac: " + STR2(u.od.month()));
  if (u.kwartalny) c.say(3, 30, "Kwartal: " + std::to_string(fm.kwartal));
  std::string rodzaj = d.podatnik;
  std::string nazwa = PADR(d.pelna_nazwa, 80), nazwisko = PADR(d.nazwisko, 50),
              imie = PADR(d.imie, 30);
  Date urodz = d.urodzenia;
  std::map<int, double> kw;
  // Copies the twelve positions edited on the two pages into doubles for the number fields; an
  // absent position starts at 0.
  for (int k : {39, 44, 45, 46, 47, 49, 50, 52, 54, 60, 68, 69}) {
    auto it = fm.kwoty.find(k);
    kw[k] = it == fm.kwoty.end() ? 0 : static_cast<double>(it->second);
  }
  // The corrections of the tax base found in the records, unless the month
  // has its own values stored; the positions take reductions only (never
  // above zero), so a net increase is shown beside them but not offered.
  if (!fm.kwoty.count(68) && !fm.kwoty.count(69) && sumy.podstawa <= 0 && sumy.podatek <= 0) {
    kw[68] = static_cast<double>(sumy.podstawa);
    kw[69] = static_cast<double>(sumy.podatek);
  }
  std::string zwrot = PADR(fm.zwrot, 1), p59 = PADR(fm.p59, 1), p61 = PADR(fm.p61, 28);
  ui::Form f;
  c.say(5, 2, "Rodzaj podatnika [1,2]:");
  c.say(5, 30, "1-niebedacy osoba fizyczna, 2-osoba fizyczna");
  // The when conditions tie the name fields to the payer kind typed here: the full name for 1, and
  // surname, first name and birth date for 2.
  f.text(5, 26, rodzaj, "9").valid([&] { return rodzaj == "1" || rodzaj == "2"; });
  c.say(6, 2, "Pelna nazwa: ");
  f.text(6, 15, nazwa, "@S60 " + std::string(80, 'X')).when([&] { return rodzaj == "1"; });
  c.say(7, 2, "Nazwisko: ");
  f.text(7, 12, nazwisko, std::string(50, 'X')).when([&] { return rodzaj == "2"; });
  c.say(8, 2, "Pierwsze imie: ");
  f.text(8, 17, imie, std::string(30, 'X')).when([&] { return rodzaj == "2"; });
  c.say(9, 2, "Data urodzenia: ");
  // A birth date may be blank; otherwise it must be after 1 January 1900 and not later than today.
  f.date(9, 18, urodz).when([&] { return rodzaj == "2"; }).valid([&] {
    return urodz.empty() || (urodz > Date::from_ymd(1900, 1, 1) && urodz <= Date::today());
  });
  int row = 11;
  int col = 2;
  // The nine amounts fill columns of five rows (11 to 15): K39 to K47 in the first column, and K49
  // to K54 in the column 26 to the right.
  for (int k : {39, 44, 45, 46, 47, 49, 50, 52, 54}) {
    c.say(row, col, "K" + std::to_string(k) + ":");
    f.number(row, col + 5, kw[k], "999999999999");
    if (++row > 15) {
      row = 11;
      col += 26;
    }
  }
  // The choice of refund terms depends on the period start. From 2022 the range is 1 to 6, but 5
  // is refused for generation 3. Earlier periods allow 1 to 4. A blank value is allowed. Plain
  // string comparison is enough because the field holds one character.
  const bool od_2022 = u.od >= Date::from_ymd(2022, 1, 1);
  c.say(17, 2, od_2022 ? "Zwrot [1..6]:" : "Zwrot [1..4]:");
  c.say(17, 20,
        od_2022 ? (gen == 3 ? "1-w terminie 15 dni, 2i3-25 dni, 4-40 dni,6-180 dni"
                            : "1-w terminie 15 dni, 2i3-25 dni, 4-40 dni, 5-60 dni,6-180 dni")
                : "1-na rachunek VAT, 2-w terminie 25 dni, 3-60 dni, 4-180 dni");
  f.text(17, 16, zwrot, "9").valid([&] {
    const std::string z = ALLTRIM(zwrot);
    if (z.empty()) return true;
    if (!od_2022) return z >= "1" && z <= "4";
    if (gen == 3 && z == "5") return false;
    return z >= "1" && z <= "6";
  });
  c.say(18, 2, "K59:");
  f.text(18, 7, p59, "X");
  c.say(18, 10, "K60:");
  f.number(18, 15, kw[60], "999999999999");
  c.say(18, 29, "K61:");
  f.text(18, 34, p61, std::string(28, 'X'));
  if (!f.read()) return false;
  // The second page: flags, K68/K69 and the justification of a correction.
  c.clear(2, 0, 23, 79);
  c.say(2, 2, tytul);
  std::map<int, std::string> fl;
  // Each flag is shown as "T" or a space; when read back, any non-blank character counts as set.
  for (int k : {63, 64, 65, 66, 660, 67}) fl[k] = fm.flagi[k] ? "T" : " ";
  std::string ordzu = PADR(fm.ordzu, 78);
  ui::Form g;
  row = 4;
  for (int k : {63, 64, 65, 66, 660, 67}) {
    c.say(row, 2, "K" + std::to_string(k) + ":");
    g.text(row++, 8, fl[k], "X");
  }
  c.say(11, 2, "K68:");
  g.number(11, 7, kw[68], "999999999999");
  c.say(12, 2, "K69:");
  g.number(12, 7, kw[69], "999999999999");
  c.say(11, 22, "korekty podstawy z ewidencji:" + STR(static_cast<double>(sumy.podstawa), 13));
  c.say(12, 22, "korekty podatku z ewidencji :" + STR(static_cast<double>(sumy.podatek), 13));
  c.say(14, 2,
        "ORDZU - Uzasadnienie przyczyn z\x88o\xBE"
        "enia korekty");
  g.text(15, 1, ordzu, std::string(78, 'X'));
  c.say(17, 2, "Pouczenia");
  if (!g.read()) return false;
  // fm.kwoty is rebuilt from kw alone: only the twelve positions held there survive, zero amounts
  // are left out, and the rest are rounded to whole units.
  fm.kwoty.clear();
  for (const auto& [k, v] : kw)
    if (v != 0) fm.kwoty[k] = static_cast<long long>(ROUND(v, 0));
  fm.zwrot = ALLTRIM(zwrot);
  fm.p59 = ALLTRIM(p59);
  fm.p61 = ALLTRIM(p61);
  for (const auto& [k, v] : fl) fm.flagi[k] = !ALLTRIM(v).empty();
  fm.ordzu = ALLTRIM(ordzu);
  d.podatnik = rodzaj;
  d.pelna_nazwa = ALLTRIM(nazwa);
  d.nazwisko = ALLTRIM(nazwisko);
  d.imie = ALLTRIM(imie);
  d.urodzenia = urodz;
  return true;
}

namespace {

// The goods and services groups of the GTU marking, by position.
constexpr const char* kGrupyGtu[13] = {
    "napoje alkoholowe",
    "paliwa",
    "oleje opalowe i smarowe",
    "wyroby tytoniowe",
    "odpady",
    "urzadzenia elektroniczne",
    "pojazdy i czesci",
    "metale szlachetne i nieszlachetne",
    "leki i wyroby medyczne",
    "budynki, budowle i grunty",
    "gaz, energia, uprawnienia do emisji",
    "uslugi niematerialne",
    "uslugi transportowe i magazynowe",
};

// The K positions of a row (or of a sum) that are not zero: "K19: 100.00 ...".
std::string pozycje_k(const std::array<double, kOstatnieK + 1>& s) {
  // The array is indexed directly by K number, so only kPierwszeK..kOstatnieK are read. Zero
  // amounts, as judged by same_amount, are skipped, and an all-zero row gives an empty string.
  std::string out;
  for (int n = kPierwszeK; n <= kOstatnieK; ++n) {
    if (same_amount(s[n], 0)) continue;
    out += (out.empty() ? "" : " ") + ("K" + std::to_string(n) + ": " + ALLTRIM(STR(s[n], 16, 2)));
  }
  return out;
}

std::array<double, kOstatnieK + 1> k_wiersza(const JpkWiersz& r) {
  // Indices below kPierwszeK stay zero from the value-initialised array.
  std::array<double, kOstatnieK + 1> s{};
  for (int n = kPierwszeK; n <= kOstatnieK; ++n) s[n] = r.kw(n);
  return s;
}

}  // namespace

// Prints a header, one line per row, and a second indented line only when the row has non-zero K
// amounts or a JPK_XX marking. The closing total comes from SUMY_K over all rows.
void DRUK_WIERSZY_JPK(const std::vector<JpkWiersz>& rows) {
  using print::QOUT;
  print::CZCIONKA_NORMALNA();
  QOUT("Pozycje JPK, ilosc pozycji: " + std::to_string(rows.size()));
  QOUT(std::string(136, '-'));
  QOUT("X Rej Data       Nr_dok                         Nazwa kontrahenta              "
       "NIP                 Brutto GTU           TYP_DOK");
  QOUT(std::string(136, '-'));
  for (const JpkWiersz& r : rows) {
    QOUT(PADR(r.x, 1) + " " + PADR(r.rd, 3) + " " + r.data.to_text() + " " + PADR(r.nr_dok, 30) +
         " " + PADR(r.nodb, 30) + " " + PADR(r.nip, 13) + STR(r.brutto, 13, 2) + " " +
         PADR(r.gtu, 13) + " " + TRIM(r.typ_dok));
    const std::string k = pozycje_k(k_wiersza(r));
    if (!k.empty() || !ALLTRIM(r.jpk_xx).empty()) {
      QOUT(std::string(6, ' ') + k +
           (ALLTRIM(r.jpk_xx).empty() ? "" : "  JPK_XX: " + TRIM(r.jpk_xx)));
    }
  }
  QOUT(std::string(136, '-'));
  QOUT("Razem (bez pominietych i FP): " + pozycje_k(SUMY_K(rows)));
}

// Browses rows in place, so marks and the Tab edits stay in the caller's vector after Esc.
// VectorSource asks the lambda for the count each time, and cur() indexes rows by the browser's
// position.
void JPK_BROWSER(std::vector<JpkWiersz>& rows) {
  auto& c = con();
  ZachowanyEkran ekran;
  const std::string klawisze =
      "ALT_F3-suma kolumn od K10..K50 wszystkich pozycji, F3-suma kolumn poj. pozycji  ";
  c.clear(0, 0, 24, 79);
  c.say(0, 0, "JPK  F1-pomoc");
  c.say(0, 30, "ilosc pozycji: " + std::to_string(rows.size()));
  c.say(24, 0, klawisze);
  ui::VectorSource src([&] { return static_cast<long>(rows.size()); });
  ui::Browser b(1, 0, 23, 79, src);
  auto cur = [&]() -> JpkWiersz& { return rows[static_cast<std::size_t>(src.position())]; };
  b.add_column({"X", [&] { return cur().x; }, 1});
  b.add_column({"Rej", [&] { return cur().rd; }, 3});
  b.add_column({"Data", [&] { return cur().data.to_text(); }, 10});
  b.add_column({"Nr_dok", [&] { return PADR(cur().nr_dok, 16); }, 16});
  b.add_column({"Nazwa kontrahenta", [&] { return PADR(cur().nodb, 24); }, 24});
  b.add_column({"NIP", [&] { return PADR(cur().nip, 13); }, 13});
  b.add_column({"Brutto", [&] { return STR(cur().brutto, 12, 2); }, 12});
  b.add_column({"GTU", [&] { return cur().gtu; }, 13});
  b.add_column({"JPK_XX", [&] { return PADR(cur().jpk_xx, 20); }, 20});
  b.add_column({"TYP_DOK", [&] { return PADR(cur().typ_dok, 6); }, 6});
  // A list in a window over the rows, until a key.
  auto okno = [&](const std::vector<std::string>& linie, const std::string& tytul) {
    ZachowanyEkran pod;
    c.clear(3, 5, 21, 74);
    // Lines fill rows 3 to 21, then continue in a new column 23 to the right; each is cut to 68
    // characters.
    int row = 3, col = 6;
    for (const std::string& l : linie) {
      c.say(row, col, l.substr(0, std::min<std::size_t>(l.size(), 68)));
      if (++row > 21) {
        row = 3;
        col += 23;
      }
    }
    _OKNO_(tytul, 0);
  };
  auto sumy = [&](const std::array<double, kOstatnieK + 1>& s) {
    std::vector<std::string> linie;
    // Only K10 to K50 are listed, and only the non-zero ones; the argument is either one row's
    // amounts (F3) or the sums over all rows (Alt-F3).
    for (int n = 10; n <= 50; ++n)
      if (!same_amount(s[n], 0)) linie.push_back("K" + std::to_string(n) + ":" + STR(s[n], 14, 2));
    okno(linie, "suma kolumn");
  };
  b.on_key([&](ui::Browser&, int key) {
    if (key == console::kKeyEsc) return ui::BrowseAction::kExit;
    if (key == console::kKeyF1) {
      okno({pomoc_przegladu(), "Tab - GTU, oznaczenia JPK_XX i TYP_DOK pozycji",
            "F3 - suma kolumn K pozycji, Alt-F3 - suma kolumn wszystkich pozycji",
            "F5 - wydruk pozycji, F7 - lista GTU, Esc - koniec przegladu"},
           "pomoc");
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::kKeyF7)) {
      // Each group with the number of rows taken that carry it.
      std::vector<std::string> linie;
      for (int g = 0; g < 13; ++g) {
        int ile = 0;
        for (const JpkWiersz& w : rows)
          if (!w.wyklucz() && w.gtu.size() > static_cast<std::size_t>(g) && w.gtu[g] == '1') ++ile;
        linie.push_back("GTU_" + STR2(g + 1) + " " + PADR(kGrupyGtu[g], 36) + STR(ile, 6));
      }
      okno(linie, "lista GTU");
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::kKeyF5)) {
      // The print callback captures its own copy of the rows, so it does not depend on the vector
      // it was started from.
      const std::vector<JpkWiersz> kopia = rows;
      print::VIEW_DRUK([kopia] { DRUK_WIERSZY_JPK(kopia); }, store::PLIK);
      return ui::BrowseAction::kRefresh;
    }
    // cur() needs at least one row, so every key handled below is ignored on an empty list.
    if (rows.empty()) return ui::BrowseAction::kContinue;
    JpkWiersz& r = cur();
    if (key == ' ') {
      // Space toggles only between "-" and " "; any other mark in the X column is left as it is.
      if (r.x == "-")
        r.x = " ";
      else if (r.x == " ")
        r.x = "-";
      return ui::BrowseAction::kRefreshCurrent;
    }
    if (key == '+' || key == '-') {
      for (JpkWiersz& w : rows)
        if (w.x == " " || w.x == "-") w.x = key == '-' ? "-" : " ";
      return ui::BrowseAction::kRefresh;
    }
    if (key == console::kKeyTab) {
      std::string gtu = PADR(r.gtu, 13), xx = PADR(r.jpk_xx, 20), typ = PADR(r.typ_dok, 6);
      ui::Form f;
      c.say(24, 0, PADR("GTU:               JPK_XX:                       TYP:", 80));
      f.text(24, 5, gtu, std::string(13, 'X'));
      f.text(24, 27, xx, std::string(20, 'X'));
      f.text(24, 54, typ, "!!!!!!");
      if (f.read()) {
        r.gtu = gtu;
        r.jpk_xx = xx;
        r.typ_dok = TRIM(typ);
      }
      c.say(24, 0, klawisze);
      return ui::BrowseAction::kRefreshCurrent;
    }
    if (key == ui::browse_key(console::kKeyF3)) {
      sumy(k_wiersza(r));
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::key_alt_f(3))) {
      sumy(SUMY_K(rows));
      return ui::BrowseAction::kRefresh;
    }
    return ui::BrowseAction::kContinue;
  });
  (void)b.run();  // Esc ends the review; the marks stay in the rows
}

// kind "2" selects the quarterly variant. Returns true only when the main file was written and
// passed the schema check.
bool JPK_V7M(std::string_view kind) {
  auto& c = con();
  ZachowanyEkran ekran;
  const bool kwart = kind == "2";
  const std::string data_dir = sys::data_dir().string();
  JpkSrodowisko env = JpkSrodowisko::z_programu();
  // The dialog, with the previous calendar month by default.
  auto [od, do_] = poprzedni_miesiac();
  std::string konw = "1", strony = "SZ", cel = "1", dekl = "T", ewid = "T";
  std::string wybr(20, ' '), pom(20, ' '), wcz(20, ' ');
  Date wcz_od = od - 1;
  // Earlier registers default to starting on day 1 of the month before od; for example, od on 1
  // March gives 1 February.
  wcz_od = Date::from_ymd(wcz_od.year(), wcz_od.month(), 1);
  std::string scal = PADR(J_CO_SCALI, 80);
  c.clear(2, 0, 23, 79);
  c.say(2, 10, kwart ? "Jednolity plik kontrolny JPK_V7K" : "Jednolity plik kontrolny JPK_V7M");
  ui::Form f;
  pola_okresu(f, od, do_, konw);
  pole_stron(f, strony);
  c.say(7, 2,
        "Cel z\x88o\xBE"
        "enia [1,2]:");
  c.say(8, 2, "    1-nowe zg\x88oszenie");
  c.say(9, 2, "    2-korekta zg\x88oszenia");
  f.text(7, 22, cel, "9").valid([&] { return cel == "1" || cel == "2"; });
  c.say(10, 2, "Co eksportowa\x86?");
  c.say(11, 2, "    Deklaracje VAT ");
  f.text(11, 22, dekl, "!").when([&] { return cel != "1"; });
  c.say(12, 2, "    Ewidencje  JPK ");
  f.text(12, 22, ewid, "!").when([&] { return cel != "1"; });
  c.say(13, 2, "Wybrac  rejestry :");
  f.text(13, 21, wybr, std::string(20, 'X'));
  c.say(14, 2, "Pominac rejestry :");
  f.text(14, 21, pom, std::string(20, 'X'));
  c.say(15, 2,
        "Mo\xBE"
        "esz da\x86 dodatkowo pewne rejestry miesi\xA9"
        "cy wcze\x98niejszych:");
  c.say(16, 2, "Rodzaje rejestr\xA2w:");
  f.text(16, 21, wcz, std::string(20, 'X'));
  c.say(16, 43, "od dnia:");
  f.date(16, 52, wcz_od);
  c.say(17, 2, "Jakie dowody scalic, jak oznaczono paragony:");
  f.text(18, 2, scal, "@S60 " + std::string(80, 'X'));
  // The run stops on Esc, when no side is chosen, when a date is blank, or when the start is after
  // the end.
  if (!f.read() || ALLTRIM(strony).empty() || od.empty() || do_.empty() || od > do_) return false;
  J_CO_SCALI = scal;
  // J_CO_SCALI is saved before any document is collected, so it is remembered even if a later step
  // is cancelled.
  if (!save_parameters_shown()) return false;
  JpkUstawienia u;
  u.od = od;
  u.do_ = do_;
  u.strony = ALLTRIM(strony);
  u.cel = cel == "2" ? 2 : 1;
  // A new submission (cel 1) always includes both the declaration and the registers; only a
  // correction uses the two T fields.
  u.deklaracja = u.cel == 1 || z_tn(dekl);
  u.ewidencja = u.cel == 1 || z_tn(ewid);
  u.wybrane = LISTA_KODOW(wybr);
  u.pominiete = LISTA_KODOW(pom);
  u.wczesniejsze = LISTA_KODOW(wcz);
  // Earlier registers count only when some are named and their start lies before od; otherwise the
  // start is od and the list is emptied.
  u.wczesniejsze_od = u.wczesniejsze.empty() || !(wcz_od < od) ? od : wcz_od;
  if (u.wczesniejsze_od == od) u.wczesniejsze.clear();
  u.co_scalic = LISTA_KODOW(scal);
  u.kwartalny = kwart;
  // The marker file ENOVA.TXT forces conversion "5", whatever was typed.
  u.konwersja = env.znacznik("ENOVA.TXT") ? "5" : ALLTRIM(konw);

  _OKNO_("Zbieram dokumenty ...", "stays");
  auto docs = ZBIERZ_JPK(u, env);
  if (!docs) {
    _OKNO_(docs.error().reason.substr(0, 41), 0);
    return false;
  }
  std::vector<JpkWiersz> rows = WIERSZE_JPK(*docs, env, u.od);
  JPK_BROWSER(rows);
  const std::string plik = kwart ? "jpk_v7k.xml" : "jpk_v7m.xml";
  if (!OKNO("Utworzyc " + plik + " ?", "T")) return false;
  // Company data: asked once per run with what is missing named; a payer
  // still incomplete ends the run before the declaration is typed.
  if (Status st = TWORZ_FIRMAJPK(data_dir); !st) {
    _OKNO_("Plik firmajpk niedostepny", 0);
    return false;
  }
  auto firma = CZYTAJ_DANE_FIRMY(data_dir);
  if (!firma) {
    _OKNO_(firma.error().message().substr(0, 41), 0);
    return false;
  }
  // The same check serves twice: it names what is missing inside the editor, and after editing it
  // decides whether the run may go on.
  const BrakiDanych braki_podatnika = [](const DaneFirmyJpk& d) {
    return BRAKI_PODATNIKA(PODATNIK(d));
  };
  if (!EDYCJA_FIRMAJPK(*firma, braki_podatnika)) return false;
  if (!kompletne(braki_podatnika(*firma))) return false;
  auto form = BAZA_JPK_ROK(data_dir, u.od.year(), u.od.month());
  if (!form) {
    _OKNO_("Plik jpk_rok niedostepny", 0);
    return false;
  }
  // The quarter is computed from the month: month 3 gives 5/3 = 1, and month 12 gives 14/3 = 4.
  form->kwartal = (u.od.month() + 2) / 3;
  std::map<int, long long> korekty;
  if (MA_DEKLARACJE(u)) {
    if (kwart) {
      // The files sent for the quarter's first two months.
      static const char* kMiesiace[] = {"styczen",  "luty",        "marzec",   "kwiecien",
                                        "maj",      "czerwiec",    "lipiec",   "sierpien",
                                        "wrzesien", "pazdziernik", "listopad", "grudzien"};
      // For a period starting in month 6, months 4 and 5 are asked for. Esc ends the loop, a blank
      // path skips a month, an unreadable file is reported and skipped, and amounts from all files
      // are summed per position.
      for (int m = u.od.month() - 2; m < u.od.month(); ++m) {
        std::string sciezka(40, ' ');
        ui::Form pf;
        c.say(22, 2,
              PADR(std::string("Wczytaj wyslany plik xml za ") + kMiesiace[m - 1] + ":", 40));
        pf.text(23, 2, sciezka, std::string(40, 'X'));
        if (!pf.read()) break;
        if (ALLTRIM(sciezka).empty()) continue;
        auto k = KOREKTY_Z_PLIKU(sys::resolve(ALLTRIM(sciezka)).string(), firma->nip, u.od.year(),
                                 m, form->kwartal);
        if (!k) {
          _OKNO_(k.error().reason.substr(0, 41), 0);
          continue;
        }
        for (const auto& [n, v] : *k) korekty[n] += v;
      }
    }
    // Esc in the declaration form ends the run before jpk_rok is saved; a failed save only warns.
    if (!FORMULARZ_DEKLARACJI(*form, *firma, u, SUMY_KOREKT(rows))) return false;
    if (Status st = ZAPISZ_JPK_ROK(data_dir, u.od.year(), u.od.month(), *form); !st)
      _OKNO_("Nie zapisano jpk_rok", 3);
  }
  // Company data are saved even when no declaration was typed; a failure here only warns.
  if (Status st = ZAPISZ_FIRMAJPK(data_dir, *firma); !st) _OKNO_("Nie zapisano firmajpk", 3);

  JpkPlik p;
  p.u = u;
  p.podatnik = PODATNIK(*firma);
  p.deklaracja = P10_P70(rows, *form, korekty, u.od);
  // The rows are referenced, not copied, so they must outlive the JPK_V7_XML call that follows.
  p.wiersze = &rows;
  p.utworzono = xml_now();
  auto xml = JPK_V7_XML(p);
  if (!xml) {
    _OKNO_(xml.error().reason.substr(0, 41), 0);
    return false;
  }
  // The name is built from the prefix, today's date in its dbf form, "_", the time from the
  // creation stamp, the chosen sides and ".XML".
  const std::string nazwa = std::string(kwart ? "JPK_V7K" : "JPK_V7M") + Date::today().to_dbf() +
                            "_" + GODZINA_PLIKU(p.utworzono) + u.strony + ".XML";
  std::string folder = J_JPK;
  const std::string dir = folder_zapisu(folder, nazwa);
  if (dir.empty()) return false;
  // The folder is stored padded to 20 and saved before the file is written.
  J_JPK = PADR(folder, 20);
  if (!save_parameters_shown()) return false;
  const std::string path = (fs::path(dir) / nazwa).string();
  auto check = ZAPISZ_SPRAWDZONY(path, *xml);
  pokaz_wynik(check, path);
  const bool ok = check && check->valid;
  if (ok) {
    // VAT_UE.XML is attempted only after the main file passed its check, and its outcome does not
    // change the return value.
    auto ue = VAT_UE_XML(ZBIERZ_VAT_UE(rows), p.podatnik, u.od, u.konwersja);
    if (ue) {
      const std::string ue_path = (fs::path(dir) / "VAT_UE.XML").string();
      // When the schema cannot be reached, the file is written atomically without a check and only
      // a notice is shown; otherwise it goes through the same checked write.
      if (Status avail = schema_available("http://crd.gov.pl/wzor/2020/07/03/9690/"); !avail) {
        if (Status st = sys::write_file_atomic(ue_path, *ue); !st)
          _OKNO_("Nie zapisano VAT_UE.XML", 3);
        else
          _OKNO_("VAT_UE.XML bez kontroli schematu", 3);
      } else {
        pokaz_wynik(ZAPISZ_SPRAWDZONY(ue_path, *ue), ue_path);
      }
    }
  }
  return ok;
}

// kind "FAKTURY" selects JPK_FA, and anything else selects JPK_MAG. Only the MAG variant asks for
// the purpose and the warehouse document codes, and only it stores those codes in the global
// parameters.
bool CDN_XML(std::string_view kind) {
  auto& c = con();
  ZachowanyEkran ekran;
  const bool fa = kind == "FAKTURY";
  const std::string data_dir = sys::data_dir().string();
  JpkSrodowisko env = JpkSrodowisko::z_programu();
  auto [od, do_] = poprzedni_miesiac();
  std::string konw = "1", strony = "S ", cel = "1";
  std::string naz = PADR(J_JPKM_NAZ, 30), pz = PADR(J_JPKM_PZ, 30), wz = PADR(J_JPKM_WZ, 30),
              rw = PADR(J_JPKM_RW, 30), mm = PADR(J_JPKM_MM, 30);
  std::string scal = PADR(J_CO_SCALI, 80);
  c.clear(2, 0, 23, 79);
  c.say(2, 10, fa ? "JPK FAKTUR               " : "JPK MAGAZYN              ");
  ui::Form f;
  pola_okresu(f, od, do_, konw);
  if (fa) {
    pole_stron(f, strony);
  } else {
    c.say(6, 2,
          "Cel z\x88o\xBE"
          "enia [1,2]:");
    c.say(6, 26, "1-nowe zg\x88oszenie, 2-korekta");
    f.text(6, 22, cel, "9").valid([&] { return cel == "1" || cel == "2"; });
    const std::pair<const char*, std::string*> kody[] = {{"Magazyn (nazwa)  :", &naz},
                                                         {"Dokumenty PZ     :", &pz},
                                                         {"Dokumenty WZ     :", &wz},
                                                         {"Dokumenty RW     :", &rw},
                                                         {"Dokumenty MM     :", &mm}};
    int row = 7;
    for (const auto& [etykieta, pole] : kody) {
      c.say(row, 2, etykieta);
      f.text(row++, 21, *pole, std::string(30, 'X'));
    }
  }
  c.say(13, 2, "Jakie dowody scalic, jak oznaczono paragony:");
  f.text(14, 2, scal, "@S60 " + std::string(80, 'X'));
  // The sides field is required only for FA, since MAG does not show it.
  if (!f.read() || od.empty() || do_.empty() || od > do_ || (fa && ALLTRIM(strony).empty()))
    return false;
  J_CO_SCALI = scal;
  if (!fa) {
    J_JPKM_NAZ = naz;
    J_JPKM_PZ = pz;
    J_JPKM_WZ = wz;
    J_JPKM_RW = rw;
    J_JPKM_MM = mm;
  }
  if (!save_parameters_shown()) return false;
  if (Status st = TWORZ_FIRMAJPK(data_dir); !st) {
    _OKNO_("Plik firmajpk niedostepny", 0);
    return false;
  }
  auto firma = CZYTAJ_DANE_FIRMY(data_dir);
  if (!firma) {
    _OKNO_(firma.error().message().substr(0, 41), 0);
    return false;
  }
  // The editor opens only when address data are missing. The edit is saved at once, and the run
  // stops if something is still missing.
  if (!BRAKI_ADRESU(*firma).empty()) {
    if (!EDYCJA_FIRMAJPK(*firma, BRAKI_ADRESU)) return false;
    if (Status st = ZAPISZ_FIRMAJPK(data_dir, *firma); !st) _OKNO_("Nie zapisano firmajpk", 3);
    if (!kompletne(BRAKI_ADRESU(*firma))) return false;
  }
  JpkUstawienia u;
  u.od = od;
  u.do_ = do_;
  // MAG always collects documents for every side, ignoring the default in strony.
  u.strony = fa ? ALLTRIM(strony) : "SZDXY";
  u.co_scalic = LISTA_KODOW(scal);
  u.konwersja = ALLTRIM(konw);
  JpkZbieranie opcje;
  opcje.linie = true;
  _OKNO_("Zbieram dokumenty ...", "stays");
  auto docs = ZBIERZ_JPK(u, env, opcje);
  if (!docs) {
    _OKNO_(docs.error().reason.substr(0, 41), 0);
    return false;
  }
  const JpkFirma fj = FIRMA_JPK(*firma);
  Result<std::string> xml = make_error("", "");
  std::string nazwa;
  if (fa) {
    JpkFaPlik p;
    p.od = od;
    p.do_ = do_;
    p.firma = fj;
    // Points at the collected documents, which live until this function returns.
    p.dok = &*docs;
    p.konwersja = u.konwersja;
    // Marker files switch the FA options: the document date used as the delivery date, and the two
    // MPP settings.
    p.data_dok_jako_dostawa = env.znacznik("JPKFADW.---");
    p.mpp_zawsze = env.znacznik("MPP.TXT");
    p.mpp_kazda_kwota = env.znacznik("MPP.XXX");
    p.utworzono = xml_now();
    xml = JPK_FA_XML(p);
    nazwa = "JPK_FA" + Date::today().to_dbf() + "_" + GODZINA_PLIKU(p.utworzono) + u.strony + ".XML";
  } else {
    JpkMagPlik p;
    p.od = od;
    p.do_ = do_;
    p.cel = cel == "2" ? 2 : 1;
    p.firma = fj;
    p.magazyn = naz;
    p.pz = LISTA_KODOW(pz);
    p.wz = LISTA_KODOW(wz);
    p.rw = LISTA_KODOW(rw);
    p.mm = LISTA_KODOW(mm);
    p.dok = &*docs;
    p.konwersja = u.konwersja;
    p.utworzono = xml_now();
    xml = JPK_MAG_XML(p);
    // The MAG name uses only the period dates, so running again for the same period gives the same
    // name.
    nazwa = "JPK_MAG" + od.to_dbf() + "_" + do_.to_dbf() + ".XML";
  }
  if (!xml) {
    _OKNO_(xml.error().reason.substr(0, 41), 0);
    return false;
  }
  // A J_CDN containing "EXCEL", in any case, is replaced by a fixed folder. The folder edited
  // below is not written back to J_CDN.
  std::string folder = UPPER(J_CDN).find("EXCEL") != std::string::npos ? "C:\\CDN_XML" : J_CDN;
  const std::string dir = folder_zapisu(folder, nazwa);
  if (dir.empty()) return false;
  const std::string path = (fs::path(dir) / nazwa).string();
  auto check = ZAPISZ_SPRAWDZONY(path, *xml);
  pokaz_wynik(check, path);
  return check && check->valid;
}

}  // namespace velt::tax
