// The register screen: the card rows over a browser of the register, the
// incremental search by code, and the keys that edit, add, delete, search,
// filter and print.
#include "registers/contractors.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "registers/contractors_internal.h"
#include "registers/damage.h"
#include "registers/unique_key.h"
#include "registers/nip.h"
#include "rights/approval.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/calculator.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/table_cursor.h"

namespace velt::registers {

using detail::pole;
using ui::browse_key;

namespace {

namespace k = console;

// ---- The card rows ----

struct Ekran {
  // The register described by this screen; its numer chooses the keys and the field rights.
  const Rejestr* r = nullptr;
  // Replaced after routines that reopen the month's tables (see wykonaj), so it is read through
  // the Ekran and never cached.
  xbase::WorkArea* a = nullptr;
  int tytul = 12;             // row of the title
  bool wiersz_email = false;  // rows 11-12 show the e-mail fields
  // On only while a FILTR_ZO filter holds; warunek keeps that condition so BezFiltra can set it
  // again.
  bool filtr = false;
  xbase::FilterFn warunek;  // the active filter's condition
};

// Code look-ups and the operations over the whole register must see every
// card: a code hidden by the browse filter is still taken. The filter is
// lifted for the duration and put back when it is still on.
class BezFiltra {
 public:
  explicit BezFiltra(Ekran& e) : e_(e), a_(e.a) {
    if (e_.filtr && a_ != nullptr) a_->clear_filter();
  }
  ~BezFiltra() {
    // Puts the filter back only when it is still marked on and the area is the same one. A routine
    // that dropped the filter or reopened the tables leaves it off.
    if (e_.filtr && e_.a == a_ && a_ != nullptr) a_->set_filter(e_.warunek);
  }
  BezFiltra(const BezFiltra&) = delete;
  BezFiltra& operator=(const BezFiltra&) = delete;

 private:
  Ekran& e_;
  xbase::WorkArea* a_;
};

// Whether the table has a field decides which labels and fields the card shows.
bool ma(const xbase::WorkArea& a, std::string_view n) {
  return a.has(n);
}

// Keeps the working copy as each field is left, so Esc keeps what was typed.
struct Pamiec {
  std::optional<detail::Zrzut> z;
};

// Adds a valid clause that runs the check first and, only when it passes, snapshots the working
// copy into p. A field with neither a snapshot nor a check is returned unchanged. edytuj_reszte
// restores the last snapshot, so a field that fails its check never reaches it.
ui::GetField& zachowaj(ui::GetField& g, Pamiec* p, std::function<bool()> check = nullptr) {
  if (p == nullptr && !check) return g;
  return g.valid([p, check] {
    const bool ok = !check || check();
    if (ok && p != nullptr) p->z = detail::zrzut();
    return ok;
  });
}

// Clears the rows above the title and draws the labels. Each optional label depends on the same
// field test as its input in pola_reszty, so labels and fields line up.
void etykiety(const Ekran& e) {
  auto& c = console::con();
  const xbase::WorkArea& a = *e.a;
  c.clear(0, 0, e.tytul - 1, 79);
  c.say(0, 0, "Kod               :");
  if (ma(a, "TRASA")) c.say(0, 30, "Grupa:");
  if (ma(a, "KOMU")) c.say(0, 46, "Kod opiekuna:");
  c.say(0, 69, "Kier.:");
  c.say(1, 0, "Nazwa kontrahenta :");
  // Row 3 shows NODB2 when that field exists; only without it does the delivery-place label for
  // MIEJSCE appear.
  if (!ma(a, "NODB2") && ma(a, "MIEJSCE")) c.say(3, 0, "ODBIORCA m.dostawy:");
  c.say(4, 0, "Ulica             :");
  if (ma(a, "STOPA")) c.say(4, 57, "Stopka do FV:");
  c.say(5, 0, "Kod i miejscowosc :");
  if (ma(a, "REGION")) c.say(5, 48, "Region:");
  if (ma(a, "PLATNIK")) c.say(5, 64, "Płatnik:"_cp);
  c.say(6, 0, "NIP               :");
  c.say(6, 37, "G:");
  c.say(6, 42, "Nr tel.:");
  c.say(7, 0, "Nazwa banku:");
  // The licence dates need both the DATA_KON field and the file KONCESJA.TXT; pola_reszty uses the
  // same test.
  if (ma(a, "DATA_KON") && FILE_X("KONCESJA.TXT")) {
    c.say(7, 44, "Koncesja p.");
    c.say(7, 67, "w.");
  }
  c.say(8, 0, "Nr rachunku:");
  c.say(8, 55, "Kraj / Export [K/E]:");
  c.say(9, 0, "Platnosc:");
  c.say(9, 12, "Tez");
  // The label reads "RABATy" when RABAT2 exists, but only RABAT has an input on the card.
  if (ma(a, "RABAT")) c.say(9, 21, ma(a, "RABAT2") ? "RABATy:" : "Rabat:");
  c.say(9, 35, "Kredyt:");
  if (ma(a, "KARENCJA")) c.say(9, 53, "Karencja:");
  if (ma(a, "POZIOM")) c.say(9, 66, "Poziom cen :");
  c.say(10, 0, "Uwagi  :");
  if (ma(a, "KOPIE")) c.say(10, 70, "i.kopii");
  if (e.wiersz_email) {
    c.say(11, 0, "e_mail:");
    c.say(12, 0, "e_uwagi:");
  } else if (ma(a, "MIEJSCE2")) {
    c.say(11, 0, "         ---||--- :");
  }
}

// The code is a form of its own, so EDIT_ZO and DOPISZ_ZO can read it alone before the rest of the
// card.
void pole_kodu(ui::Form& f) {
  f.text(0, 20, M_ODB, "@!");
}

// The rest of the card. `wszystko` lets every field be entered (search and
// filter); otherwise the commercial terms need right 1.
void pola_reszty(ui::Form& f, const Ekran& e, bool wszystko, Pamiec* p) {
  const xbase::WorkArea& a = *e.a;
  // In register 1 the commercial terms (payment, days, credit, discounts, price level, copies)
  // need right 1 unless wszystko; in other registers they are always editable.
  const bool klient = e.r->numer == 1;
  // Name and town fields take upper-case pictures unless the file LITERY_M.TXT exists.
  const bool duze = !FILE_X("LITERY_M.TXT");
  auto prawo1 = [wszystko] { return wszystko || rights::PRAWA(1); };
  auto warunki = [klient, prawo1] { return !klient || prawo1(); };
  if (ma(a, "TRASA")) zachowaj(f.text(0, 37, M_TRASA, "@!"), p);
  if (ma(a, "KOMU")) zachowaj(f.text(0, 60, M_KOMU, "@!"), p);
  zachowaj(f.text(0, 76, M_KIER, "@!"), p);
  zachowaj(f.text(1, 20, M_NODB, duze ? "@!" : ""), p);
  if (ma(a, "NODB1")) zachowaj(f.text(2, 20, M_NODB1, duze ? "@!" : ""), p);
  if (ma(a, "NODB2")) {
    zachowaj(f.text(3, 20, M_NODB2, duze ? "@!" : ""), p);
  } else if (ma(a, "MIEJSCE")) {
    zachowaj(f.text(3, 20, M_MIEJSCE), p);
  }
  zachowaj(f.text(4, 20, M_UODB), p);
  if (ma(a, "STOPA")) zachowaj(f.text(4, 71, M_STOPA, "@!"), p);
  zachowaj(f.text(5, 20, M_KODB, "!!-!!!"), p);
  zachowaj(f.text(5, 27, M_MODB, duze ? "@!" : ""), p);
  // The region can be entered with right 1 or right 7, or anything in search and filter.
  if (ma(a, "REGION"))
    zachowaj(f.text(5, 56, M_REGION, "@!"), p).when([wszystko] {
      return wszystko || rights::PRAWA(1) || rights::PRAWA(7);
    });
  if (ma(a, "PLATNIK")) zachowaj(f.text(5, 72, M_PLATNIK, "@!"), p);
  // The country prefix takes letters only; a number typed into it goes on
  // into the number field.
  zachowaj(f.text(6, 20, M_NIP_KRAJ, "@! AA").hand_on("0123456789"), p, [] {
    // A prefix that fails is refused with a message, and the cursor stays in the field.
    if (PREFIKS_NIP_POPRAWNY(M_NIP_KRAJ)) return true;
    _OKNO_(std::string(kZlyPrefiksNip), 2);
    return false;
  });
  // Search and filter skip the NIP check so that part of a number can be entered. Otherwise the
  // prefix is joined to NIP_CYFRY of REGON and must not fail ZLY_NIP.
  zachowaj(f.text(6, 23, M_REGON), p, [wszystko] {
    if (wszystko) return true;
    if (!ZLY_NIP(ALLTRIM(M_NIP_KRAJ) + NIP_CYFRY(M_REGON))) return true;
    _OKNO_(std::string(kNiepoprawnyNip), 2);
    return false;
  });
  zachowaj(f.text(6, 40, M_NIP1, "@!"), p);
  zachowaj(f.text(6, 51, M_TEL), p);
  zachowaj(f.text(7, 13, M_BODB), p);
  if (ma(a, "DATA_KON") && FILE_X("KONCESJA.TXT")) {
    zachowaj(f.date(7, 56, M_DATA_KON), p).when(prawo1);
    zachowaj(f.date(7, 70, M_DATA_KO2), p).when(prawo1);
  }
  zachowaj(f.text(8, 13, M_NRBO), p);
  zachowaj(f.text(8, 76, M_K_E, "@!"), p);
  zachowaj(f.text(9, 10, M_SPZ, "!"), p, [] {
    // The payment letter must be one of the listed characters, a space included. A letter outside
    // "PTHF*" sets the days M_TEZ to 0: "G" is accepted with 0 days, while "P" keeps the days
    // typed.
    if (std::string_view(" PGTKHF*.:").find(M_SPZ[0]) == std::string_view::npos) return false;
    if (std::string_view("PTHF*").find(M_SPZ[0]) == std::string_view::npos) M_TEZ = 0;
    return true;
  }).when(warunki);
  zachowaj(f.number(9, 16, M_TEZ, "9999"), p).when(warunki);
  if (ma(a, "RABAT")) {
    const auto& s = a.structure();
    // The picture follows the RABAT field's decimals: "999.99" when it has any, else "999".
    const bool dziesietne = s.field(s.index_of("RABAT")).dec > 0;
    const char* obraz = dziesietne ? "999.99" : "999";
    zachowaj(f.number(9, 28, M_RABAT, obraz), p).when(warunki);
  }
  zachowaj(f.number(9, 43, M_KREDYT, "999999999"), p).when(warunki);
  if (ma(a, "KARENCJA")) zachowaj(f.number(9, 62, M_KARENCJA, "999"), p).when(warunki);
  if (ma(a, "POZIOM")) zachowaj(f.number(9, 79, M_POZIOM, "9"), p).when(warunki);
  zachowaj(f.text(10, 9, M_NOTES), p);
  if (ma(a, "KOPIE")) zachowaj(f.number(10, 78, M_KOPIE, "9"), p).when(warunki);
  if (e.wiersz_email) {
    zachowaj(f.text(11, 8, M_E_MAIL), p);
    zachowaj(f.text(12, 9, M_E_UWAGI), p);
  } else if (ma(a, "MIEJSCE2")) {
    zachowaj(f.text(11, 20, M_MIEJSCE2), p);
  }
}

// Reloads the working copy from the current record and shows the whole card without reading it.
// The browser calls this on every idle, so the card follows the highlighted row.
void pokaz_karte(const Ekran& e) {
  ZO_READ();
  etykiety(e);
  ui::Form f;
  pole_kodu(f);
  pola_reszty(f, e, true, nullptr);
  f.display();
}

// ---- Rows 23 and 24 ----

constexpr std::string_view kWiersz24 =
    "F4-Edycja    F5-Dopisanie    F6-Filtr    F7-Szukanie    F8-Kasowanie     F9-Druk";

// The key names of a footer row ("F4" of "F4-Edycja") drawn bright.
void nazwy_klawiszy(int wiersz, std::string_view tekst) {
  // An "F" counts as a key name only at the start or after a space, with a "-" at most 3
  // characters on. In "F2-Faktury" the F of "Faktury" follows "-" and is skipped; "F10-" lights
  // "F10".
  auto& c = console::con();
  for (std::size_t i = 0; i < tekst.size(); ++i) {
    if (tekst[i] != 'F' || (i > 0 && tekst[i - 1] != ' ')) continue;
    const std::size_t minus = tekst.find('-', i);
    if (minus == std::string_view::npos || minus - i > 3) continue;
    c.say(wiersz, static_cast<int>(i), tekst.substr(i, minus - i), "W+/N");
  }
}

// Register 5 gets no settlement row 23, matching the key table, which gives it only the keys
// marked notes. The word "Filtr" stays lit while a filter holds, along with the word of the
// running key.
void stopka(const Ekran& e, std::string_view aktywne = {}) {
  auto& c = console::con();
  c.clear(23, 0, 24, 79);
  constexpr std::string_view kWiersz23 =
      "F2-Faktury nierozliczone  F3-Ewidencja KP,KW,PP  F10-Druk faktur nierozliczonych";
  if (e.r->numer != 5) {
    c.say(23, 0, kWiersz23);
    nazwy_klawiszy(23, kWiersz23);
  }
  c.say(24, 0, kWiersz24);
  nazwy_klawiszy(24, kWiersz24);
  auto wyroznij = [&](std::string_view slowo) {
    const auto pos = kWiersz24.find(slowo);
    if (pos != std::string_view::npos) c.say(24, static_cast<int>(pos), slowo, "N/W");
  };
  if (e.filtr) wyroznij("Filtr");
  if (!aktywne.empty()) wyroznij(aktywne);
}

// ---- Editing ----

// The code of a card (left-aligned in 8) already in the register? nullopt
// after a damaged index (or table) was named; the pointer goes back.
std::optional<bool> szukaj_kodu(Ekran& e, const std::string& kod) {
  // Lifts the filter, seeks in order 1, then puts back the previous order and record. A failure of
  // any of the four steps, the restoring ones included, gives nullopt; sprawny has named the
  // damage.
  const BezFiltra bez(e);
  xbase::WorkArea& a = *e.a;
  const std::uint32_t was = a.recno();
  const int order = a.order();
  bool uszkodzony = false;
  const bool szukano = sprawny(a.set_order(1), uszkodzony) && sprawny(a.seek(kod), uszkodzony);
  const bool jest = szukano && a.found();
  const bool wrocono = sprawny(a.set_order(order), uszkodzony) && sprawny(a.go_to(was), uszkodzony);
  if (!szukano || !wrocono) return std::nullopt;
  return jest;
}

// The rest form; the working copy as it was when Esc was pressed.
void edytuj_reszte(const Ekran& e) {
  // The snapshot is taken before any field, so an Esc on the first field restores the card as it
  // was.
  ui::Form f;
  Pamiec p;
  p.z = detail::zrzut();
  pola_reszty(f, e, false, &p);
  if (!f.read() && p.z) detail::przywroc(*p.z);
}

// Edits the current card. The code can change only when it is free: empty, or J_ZM_INDEK is "T"
// and detail::sa_rozrachunki finds no entries for the code. A changed code is saved under
// save_with_unique_key.
void EDIT_ZO(Ekran& e) {
  store::SELECT(e.r->slot);
  ZO_READ();
  const std::string nodb = ALLTRIM(M_NODB);
  // A card whose name begins with either of these two bytes or with "XXXXXXX" is not edited here.
  if (!nodb.empty() && (nodb[0] == '\x01' || nodb[0] == '\x02' || nodb.rfind("XXXXXXX", 0) == 0))
    return;
  const std::string stary = M_ODB;
  const bool kod_wolny =
      ALLTRIM(M_ODB).empty() || (J_ZM_INDEK == "T" && !detail::sa_rozrachunki(e.r->kto, M_ODB));
  etykiety(e);
  // The code is shown even where it cannot be changed.
  ui::Form f;
  pole_kodu(f);
  f.display();
  if (kod_wolny) {
    (void)f.read();  // Esc leaves the code empty: checked below
    M_ODB = PADR(LTRIM(M_ODB), 8);
    if (ALLTRIM(M_ODB).empty()) return;
    const std::optional<bool> jest =
        M_ODB != stary ? szukaj_kodu(e, M_ODB) : std::optional<bool>(false);
    if (jest.value_or(true)) {
      if (jest) _OKNO_("MASZ JUZ TAKI KOD", 2);  // a damaged index has been named
      M_ODB = stary;
      return;
    }
  }
  edytuj_reszte(e);
  store::SELECT(e.r->slot);
  // With the code unchanged there is no uniqueness to check, so the card is saved directly.
  if (M_ODB == stary) {
    (void)ZO_REP();  // names its own failure
    return;
  }
  // Another workstation may have taken the new code since the check above.
  const std::uint32_t rec = e.a->recno();
  bool uszkodzony = false;
  // The first lambda reports the code as taken; if it is taken, the save lambda ZO_REP is not run.
  const KeySave zapis = save_with_unique_key(
      5,
      [&] {
        const std::optional<bool> jest = szukaj_kodu(e, M_ODB);
        uszkodzony = !jest;
        // A pointer that did not come back to the card must not take the save.
        return jest.value_or(true) || e.a->recno() != rec;
      },
      [] { return ZO_REP(); });
  // A damaged index has already been named, so no second message. Any outcome other than a save
  // puts the old code back in the working copy.
  if (zapis == KeySave::kKeyTaken && !uszkodzony) _OKNO_("MASZ JUZ TAKI KOD", 2);
  if (zapis == KeySave::kNotLocked) _OKNO_("Nie zapisalem - kartoteka zajeta", 3);
  if (zapis != KeySave::kSaved) M_ODB = stary;
}

// A current card with a blank code, such as the one pusta_karta adds, is edited instead of adding
// another. With z_biezacej the new card copies the current one with the code cleared and today's
// DATA_INI. The discounts are always zeroed.
void DOPISZ_ZO(Ekran& e, bool z_biezacej) {
  xbase::WorkArea& a = *e.a;
  store::SELECT(e.r->slot);
  if (!a.eof() && ALLTRIM(a.str("ODB")).empty()) {
    EDIT_ZO(e);
    return;
  }
  if (z_biezacej) {
    ZO_READ();
    M_ODB = std::string(8, ' ');
    M_DATA_INI = Date::today();
  } else {
    ZO_ZER();
  }
  M_RABAT = M_RABAT2 = M_RABAT3 = 0;
  etykiety(e);
  ui::Form kod;
  pole_kodu(kod);
  (void)kod.read();  // Esc leaves the code empty: checked below
  M_ODB = PADR(LTRIM(M_ODB), 8);
  if (ALLTRIM(M_ODB).empty()) return;
  const std::optional<bool> jest = szukaj_kodu(e, M_ODB);
  if (!jest) return;  // a damaged index, named: nothing is typed that could not be added
  // An existing code adds nothing; the browser moves to that card instead.
  if (*jest) {
    // The card found is shown; a failed move leaves the browser where it was.
    pozycja_przegladu(a.set_order(1));
    pozycja_przegladu(a.seek(M_ODB));
    return;
  }
  edytuj_reszte(e);
  store::SELECT(e.r->slot);
  // Another workstation may have added the code meanwhile: looked up again
  // under the register's lock.
  bool uszkodzony = false;
  // The lambda returns true to refuse the add: when the code exists, or when the look-up failed on
  // a damaged index.
  const auto dopisano = store::ADD_REC_UNIKALNY(5, [&] {
    const std::optional<bool> jest = szukaj_kodu(e, M_ODB);
    uszkodzony = !jest;
    return jest.value_or(true);
  });
  if (dopisano == store::Dopisanie::kKluczZajety) {
    if (uszkodzony) return;  // named already
    _OKNO_("MASZ JUZ TAKI KOD", 2);
    pozycja_przegladu(a.set_order(1));
    pozycja_przegladu(a.seek(M_ODB));
    return;
  }
  // Any other result than kDodano or kKluczZajety is treated as a busy register.
  if (dopisano != store::Dopisanie::kDodano) {
    _OKNO_("Nie dopisalem - kartoteka zajeta", 3);
    return;
  }
  (void)ZO_REP();  // names its own failure
}

// Deletes the current card after marking it "S".
bool skasuj_karte(xbase::WorkArea& a, int sekundy) {
  // Locks the record for up to sekundy seconds. NR_INI "S" and today's DATA_INI are written before
  // the delete. Every step's result is collected and reported once under "Nie skasowalem karty".
  if (!store::REC_LOCK(sekundy)) return false;
  store::Writes w;
  w += a.put_str("NR_INI", "S");
  w += a.put_date("DATA_INI", Date::today().to_dbf());
  w += a.delete_record();
  w += a.commit();
  w += a.unlock();
  return w.report("Nie skasowalem karty");
}

// One blank card when the register has none.
void pusta_karta(xbase::WorkArea& a) {
  // Adds only when go_top succeeds and finds the register empty.
  if (!a.go_top().ok() || !a.eof()) return;  // a failed move adds nothing
  if (store::ADD_REC(5)) (void)store::shown_if_failed("Nie dopisalem karty", a.unlock());  // shown when it fails
}

void KASUJ_ZO(Ekran& e) {
  xbase::WorkArea& a = *e.a;
  store::SELECT(e.r->slot);
  // The filter is dropped first, so the moves after the delete see every card.
  if (e.filtr) {
    a.clear_filter();
    e.filtr = false;
  }
  if (a.eof()) return;
  if (!MOZNA_SKASOWAC(a)) {
    _OKNO_("NIE MASZ PRAWA", 2);
    return;
  }
  if (!OKNO("CHCESZ  SKASOWAC  POZYCJE  ?", "T")) return;
  if (!skasuj_karte(a, 15)) {
    _OKNO_("Nie skasowalem - kartoteka zajeta", 3);
    return;
  }
  // The next card, or the first when there is none; a blank card when the
  // register is empty now.
  pozycja_przegladu(a.skip(1));
  if (a.eof()) pozycja_przegladu(a.go_top());
  if (a.eof()) pusta_karta(a);
}

// ---- Search and filter ----

bool zawiera(const std::string& stored, const std::string& entry) {
  // An empty entry matches anything; otherwise the trimmed entry must occur in the stored text, in
  // the same case. Example: " KOW " matches "JAN KOWALSKI".
  const std::string t = ALLTRIM(entry);
  return t.empty() || stored.find(t) != std::string::npos;
}

// The conditions of the search or filter form, from the working copy.
std::function<bool(const xbase::Record&)> warunki(bool filtr) {
  // The values are copied into W at this call, so the returned condition does not change when the
  // working copy is later edited or reloaded; this lets a filter outlive the form.
  const detail::Zrzut z = detail::zrzut();
  (void)z;  // unused: taken only to fill the working copy
  struct W {
    std::string odb = ALLTRIM(M_ODB), nodb = ALLTRIM(M_NODB), uodb = ALLTRIM(M_UODB),
                kodb = ALLTRIM(M_KODB), modb = ALLTRIM(M_MODB), bodb = ALLTRIM(M_BODB),
                nrbo = ALLTRIM(M_NRBO), miejsce = ALLTRIM(M_MIEJSCE),
                miejsce2 = ALLTRIM(M_MIEJSCE2), notes = UPPER(ALLTRIM(M_NOTES)),
                nip = NIP_CYFRY(M_REGON), kraj = ALLTRIM(M_NIP_KRAJ), nip1 = ALLTRIM(M_NIP1),
                trasa = ALLTRIM(M_TRASA), komu = ALLTRIM(M_KOMU), region = ALLTRIM(M_REGION),
                stopa = ALLTRIM(M_STOPA), spz = ALLTRIM(M_SPZ), kier = ALLTRIM(M_KIER),
                k_e = ALLTRIM(M_K_E);
    double poziom = M_POZIOM;
    Date data_ini = M_DATA_INI, kon = M_DATA_KON, ko2 = M_DATA_KO2;
  } w;
  // A postal code left empty trims to the lone "-" of the "!!-!!!" picture, which means no
  // condition.
  if (w.kodb == "-") w.kodb.clear();
  return [w, filtr](const xbase::Record& r) {
    // A field the table lacks reads as empty text, so a condition typed for it cannot match.
    auto s = [&r](std::string_view n) { return r.has(n) ? r.str(n) : std::string(); };
    auto rowne = [&](std::string_view n, const std::string& v) {
      return v.empty() || ALLTRIM(s(n)) == v;
    };
    if (!zawiera(s("ODB"), w.odb) || !zawiera(s("NODB"), w.nodb) || !zawiera(s("UODB"), w.uodb) ||
        !zawiera(s("KODB"), w.kodb) || !zawiera(s("MODB"), w.modb) || !zawiera(s("BODB"), w.bodb) ||
        !zawiera(s("NRBO"), w.nrbo) || !zawiera(s("MIEJSCE"), w.miejsce) ||
        !zawiera(s("MIEJSCE2"), w.miejsce2) || !zawiera(UPPER(s("NOTES")), w.notes))
      return false;
    // Both sides go through NIP_CYFRY, and the entry only has to occur within the card's number.
    if (!w.nip.empty() && NIP_CYFRY(s("REGON")).find(w.nip) == std::string::npos) return false;
    if (!rowne("NIP_KRAJ", w.kraj) || !rowne("NIP1", w.nip1) || !rowne("TRASA", w.trasa) ||
        !rowne("KOMU", w.komu) || !rowne("REGION", w.region) || !rowne("STOPA", w.stopa) ||
        !rowne("SPZ", w.spz))
      return false;
    // The search wants the direction itself; the filter takes it as a part.
    if (filtr ? !zawiera(s("KIER"), w.kier) : !rowne("KIER", w.kier)) return false;
    // A price level of 0 means any; a card without the POZIOM field is not tested.
    if (w.poziom > 0 && r.has("POZIOM") && !same_amount(r.num("POZIOM"), w.poziom, 0)) return false;
    if (filtr) {
      if (!rowne("K_E", w.k_e)) return false;
      // Filter only: DATA_INI must be on or after the entered date, and a card without a date is
      // excluded.
      if (!w.data_ini.empty()) {
        const Date d = Date::from_dbf(r.has("DATA_INI") ? r.date("DATA_INI") : "");
        if (d.empty() || d < w.data_ini) return false;
      }
      // The licence dates are upper limits: a card passes when its date is not after the entered
      // one, and an empty card date fails.
      for (auto [n, granica] : {std::pair{"DATA_KON", w.kon}, {"DATA_KO2", w.ko2}}) {
        if (granica.empty() || !r.has(n)) continue;
        const Date d = Date::from_dbf(r.date(n));
        if (d.empty() || d > granica) return false;
      }
    }
    return true;
  };
}

// The empty card forms filled by the operator; false on Esc or nothing typed.
bool formularz_warunkow(Ekran& e, bool filtr) {
  // ZO_ZER clears the working copy, so untouched fields impose no condition.
  ZO_ZER();
  etykiety(e);
  auto& c = console::con();
  if (filtr) c.say(2, 0, "Data ini.:");
  ui::Form f;
  f.first_key_replaces();
  pole_kodu(f);
  pola_reszty(f, e, true, nullptr);
  if (filtr) f.date(2, 10, M_DATA_INI);
  const bool ok = f.read();
  // A form left unchanged counts as cancelled, like Esc.
  return ok && f.updated();
}

// Drops any filter, then walks from the top and stops at the first matching card, leaving the
// browser there. Without a match it goes to the top; a cancelled form returns to the starting
// record.
void SZUKAJ_ZO(Ekran& e) {
  xbase::WorkArea& a = *e.a;
  a.clear_filter();
  e.filtr = false;
  const std::uint32_t was = a.recno();
  if (!formularz_warunkow(e, false)) {
    pozycja_przegladu(a.go_to(was));
    return;
  }
  const auto w = warunki(false);
  store::RecordWalk walk(a);
  for (walk.top(); walk.more(); walk.next())
    if (w(a.record())) return;
  // A read error returns to where the search started instead of the top.
  if (!walk.report("Blad odczytu " + UPPER(a.alias()))) {
    (void)a.go_to(was);  // back where the search started; the failure is shown
    return;
  }
  _OKNO_("NIE ZNALAZťEM"_cp, 2);
  pozycja_przegladu(a.go_top());
}

// Sets the filter from the form's conditions. When no card passes, the filter is removed again.
// With the file EXCEL.TXT present, the filtered cards are printed and handed to EXCEL_FORM.
void FILTR_ZO(Ekran& e) {
  xbase::WorkArea& a = *e.a;
  a.clear_filter();
  e.filtr = false;
  if (!formularz_warunkow(e, true)) {
    pozycja_przegladu(a.go_top());
    return;
  }
  e.warunek = warunki(true);
  a.set_filter(e.warunek);
  pozycja_przegladu(a.go_top());
  if (a.eof()) {
    _OKNO_("NIE ZNALAZťEM"_cp, 2);
    a.clear_filter();
    pozycja_przegladu(a.go_top());
    return;
  }
  e.filtr = true;
  if (FILE_X("EXCEL.TXT")) {
    if (DRUK_ZO()) detail::pokaz_wydruk();
    detail::EXCEL_FORM(a, "", [](const xbase::WorkArea&) { return true; });
    pozycja_przegladu(a.go_top());
  }
}

// ---- Keys ----

int fk(int n) {
  // Keys pass through browse_key so the map keys match the codes on_key receives.
  return browse_key(k::key_f(n));
}
int shift_f(int n) {
  return browse_key(k::key_shift_f(n));
}
int ctrl_f(int n) {
  return browse_key(k::key_ctrl_f(n));
}
int alt_f(int n) {
  return browse_key(k::key_alt_f(n));
}

void ZMIANA_KODU_FORM(Ekran& e);
void NIEAKTYWNI_FORM(Ekran& e);
void BEZ_NIP_FORM(Ekran& e);
void SH_F1(Ekran& e, bool caly_rejestr);
void OCHRONA_FORM(Ekran& e);

}  // namespace

// The register's own denial right, or either of the two general "-R" rights, closes the register
// before it opens.
bool DBU_ZO(int numer) {
  const Rejestr& r = REJESTR(numer);
  if ((!r.brak_praw.empty() && rights::PRAWA2(r.brak_praw)) || rights::PRAWA2("-R*") ||
      rights::PRAWA2("-R?")) {
    _OKNO_("Brak praw -R", 2);
    return false;
  }
  // A null area means the register is not open; reopening it here only tells a held table from a
  // missing or damaged one.
  xbase::WorkArea* a = detail::rejestr_area(r);
  if (a == nullptr) {
    // The slot is empty when the start could not open the register: open
    // it once more to tell a held table from a missing or damaged one.
    const std::string plik = store::HH + "\\" + std::string(r.tabela);
    Error blad;
    if (detail::otworz(plik, false, 1, &blad) == nullptr) {
      detail::zglos_otwarcie(plik, blad, "Plik " + std::string(r.tabela) + " niedostepny");
    } else {
      _OKNO_("Plik " + std::string(r.tabela) + " niedostepny", 3);
    }
    return false;
  }
  auto& c = console::con();
  // The screen and console state are restored when the browse ends.
  const auto ekran = c.save_screen();
  const auto stan = c.save_state();
  // Order 1 is the one szukaj_kodu and the code seeks rely on.
  pozycja_przegladu(a->set_order(1));
  pusta_karta(*a);
  pozycja_przegladu(a->go_top());

  Ekran e;
  e.r = &r;
  e.a = a;
  const bool ma_email = a->has("E_MAIL") && a->has("E_UWAGI");
  // The title moves down to row 13 when row 11 or 12 carries fields.
  e.tytul = ma_email || a->has("MIEJSCE2") ? 13 : 12;
  // The e-mail rows show by default only when MIEJSCE2 does not compete for row 11; Ctrl-Tab
  // switches them.
  e.wiersz_email = ma_email && !a->has("MIEJSCE2");

  c.clear_screen();
  auto tytul = [&] { c.say(e.tytul, 0, PADR(r.tytul, 72) + "F1-pomoc", "N/W"); };
  tytul();
  stopka(e);

  ui::TableCursor src(e.a, breaks_browser);
  ui::Browser b(e.tytul + 1, 0, 22, 79, src);
  b.add_column({"Kod", [&e] { return PADR(e.a->str("ODB"), 8); }, 8});
  b.add_column({std::string(r.naglowek), [&e] { return PADR(e.a->str("NODB"), 49); }, 49});
  // Each balance column calls SALDO on its own for every row drawn.
  b.add_column({"  Saldo Wn", [&e] { return SALDO_WN_MA(SALDO(*e.a)).first; }, 10});
  b.add_column({"  Saldo Ma", [&e] { return SALDO_WN_MA(SALDO(*e.a)).second; }, 10});
  // Incremental search on up to 8 upper-case characters. It is off while a filter holds, and in
  // register 1 right after "*", which is a key there.
  b.search({.max_len = 8,
            .upper = true,
            .row = 24,
            .col = 0,
            .color = "N/W",
            .on_clear =
                [&c] {
                  c.say(24, 0, "F4-Edycja    ");
                  nazwy_klawiszy(24, "F4-Edycja    ");
                },
            .enabled = [&e, &c] { return !e.filtr && !(e.r->numer == 1 && c.last_key() == '*'); }});
  // The slot is selected before the card is drawn, because key routines may leave another area
  // selected.
  b.on_idle([&e](ui::Browser&) {
    store::SELECT(e.r->slot);
    pokaz_karte(e);
  });
  // Runs a key's routine with its word lit in the key line; the screen is
  // drawn again afterwards.
  auto wykonaj = [&](std::string_view slowo, const std::function<void()>& fn) {
    // The key's word is lit in the footer while the routine runs.
    stopka(e, slowo);
    fn();
    // The code change and the data protection reopen the month's tables.
    xbase::WorkArea* teraz = detail::rejestr_area(r);
    // No area after the routine ends the browse.
    if (teraz == nullptr) return ui::BrowseAction::kExit;
    // A new area comes without the old filter, so the flag is cleared; order 1 and an
    // empty-register card are set up as at the start.
    if (teraz != e.a) {
      e.a = teraz;
      e.filtr = false;
      pozycja_przegladu(e.a->set_order(1));
      pusta_karta(*e.a);
    }
    c.clear_screen();
    tytul();
    stopka(e);
    return ui::BrowseAction::kRefresh;
  };
  auto zdejmij_filtr = [&] {
    e.a->clear_filter();
    e.filtr = false;
  };
  using Obsluga = std::function<ui::BrowseAction()>;
  // Wraps a routine in wykonaj with its footer word; wykonaj is held by reference and lives as
  // long as the map.
  auto przez = [&](std::string_view slowo, std::function<void()> fn) -> Obsluga {
    return [&wykonaj, slowo, fn = std::move(fn)] { return wykonaj(slowo, fn); };
  };
  // The keys of the register browser and what each does; keys of one
  // register only are entered for it alone.
  std::map<int, Obsluga> klawisze = {
      {console::kKeyEsc, [] { return ui::BrowseAction::kExit; }},
      {fk(4), przez("F4-Edycja", [&] { EDIT_ZO(e); })},
      {fk(5), przez("F5-Dopisanie",
                    [&] {
                      // The filter is dropped so the browser can show the new or found card.
                      zdejmij_filtr();
                      DOPISZ_ZO(e, false);
                    })},
      {alt_f(5), przez("F5-Dopisanie",
                       [&] {
                         zdejmij_filtr();
                         DOPISZ_ZO(e, true);
                       })},
      {fk(6), przez("F6-Filtr", [&] { FILTR_ZO(e); })},
      {fk(7), przez("F7-Szukanie", [&] { SZUKAJ_ZO(e); })},
      {fk(8), przez("F8-Kasowanie", [&] { KASUJ_ZO(e); })},
      {fk(9), przez("F9-Druk",
                    [&] {
                      if (DRUK_ZO()) detail::pokaz_wydruk();
                    })},
      {alt_f(7), przez("",
                       [&] {
                         zdejmij_filtr();
                         MENU_NIP(ALLTRIM(e.a->str("REGON")));
                       })},
      {console::key_alt('U'), przez("",
                                    [&] {
                                      const BezFiltra bez(e);
                                      if (OKNO("Aktualizowac zo, zd, zp, zf ?", "N")) {
                                        AKTUALIZUJ_Z_POPRZEDNIEGO();
                                      }
                                    })},
      // Ctrl-Tab: the e-mail rows instead of the others, where there are some.
      {console::kKeyCtrlTab,
       [&] {
         // Without both e-mail fields the key does nothing.
         if (!ma_email) return ui::BrowseAction::kContinue;
         e.wiersz_email = !e.wiersz_email;
         return ui::BrowseAction::kRefresh;
       }},
      {alt_f(9), przez("", [&] { detail::KOPERTA_MENU(); })},
      {fk(1),
       [&] {
         if (detail::POMOC_ZO(r)) detail::pokaz_wydruk();
         return ui::BrowseAction::kRefresh;
       }},
      {shift_f(2), przez("",
                         [&] {
                           zdejmij_filtr();
                           (void)detail::DBU_FA_N(r, *e.a);  // false: nothing chosen
                         })},
      {shift_f(1), przez("", [&] { SH_F1(e, false); })},
      {shift_f(10), przez("", [&] { SH_F1(e, true); })},
      {shift_f(11), przez("", [&] { detail::SH_F11(r, *e.a); })},
      // Ctrl-F6: the data protection, with the marker "AAA.TXT" only.
      {ctrl_f(6),
       [&, ochrona = przez("", [&] { OCHRONA_FORM(e); })] {
         // Without the file AAA.TXT, Ctrl-F6 is ignored.
         return FILE_X("AAA.TXT") ? ochrona() : ui::BrowseAction::kContinue;
       }},
      {console::kKeyAltK,
       [] {
         KALKULATOR();
         return ui::BrowseAction::kRefresh;
       }},
  };
  // Code change only in registers 1 to 4.
  if (r.numer <= 4) klawisze[alt_f(6)] = przez("", [&] { ZMIANA_KODU_FORM(e); });
  // Register 1 only: "*" does the same as Ctrl-F8, which is why the incremental search ignores "*"
  // there.
  if (r.numer == 1) {
    const Obsluga nieaktywni = przez("", [&] {
      const BezFiltra bez(e);
      NIEAKTYWNI_FORM(e);
    });
    klawisze[ctrl_f(8)] = nieaktywni;
    klawisze['*'] = nieaktywni;
    klawisze[shift_f(8)] = przez("", [&] {
      const BezFiltra bez(e);
      BEZ_NIP_FORM(e);
    });
    klawisze[ctrl_f(3)] = przez("", [] { detail::KOPIA_ZO_FORM(); });
    klawisze[shift_f(6)] = przez("", [] { detail::KOPIA_OPIEKUNA_FORM(); });
    klawisze[shift_f(5)] = przez("", [&] {
      zdejmij_filtr();
      detail::ZOO_MENU();
    });
  }
  if (r.numer == 3) {
    // The cashier's report of a cashier's card: the cashier is the 7th
    // character of the code.
    klawisze[console::kKeyEnter] = [&] {
      // Example: code "KASJER2 " with right 1 opens "Raport kasjera 2". Any other card lets Enter
      // go on to the browser.
      const std::string kod = e.a->eof() ? std::string() : e.a->str("ODB");
      if (kod.rfind("KASJER", 0) == 0 && kod.size() > 6 && kod[6] != ' ' && rights::PRAWA(1)) {
        const std::string opcja = "Raport kasjera " + kod.substr(6, 1);
        if (!ZO_ROZRACHUNKI || !ZO_ROZRACHUNKI(opcja, r.kto, kod)) detail::niedostepne(opcja);
        return ui::BrowseAction::kRefresh;
      }
      return ui::BrowseAction::kContinue;
    };
  }
  // Keys whose routines belong to the settlements, documents and print.
  struct Klawisz {
    int key;
    bool notes;
    const char* opcja;
  };
  // Keys handed to ZO_ROZRACHUNKI with the option name, the register's kto and the current code,
  // which is empty at the end. Register 5 gets only those marked notes. A missing or refusing
  // handler shows niedostepne.
  const Klawisz obce[] = {
      {fk(2), false, "Faktury nierozliczone"},        {fk(3), false, "Ewidencja KP,KW,PP"},
      {fk(10), false, "Druk faktur nierozliczonych"}, {alt_f(2), true, "Potwierdzenie salda"},
      {alt_f(8), true, "Kasowanie parowan"},          {ctrl_f(11), false, "Nota odsetkowa"},
      {alt_f(1), true, "Zestawienie operacji"},
  };
  for (const Klawisz& o : obce) {
    if (!o.notes && r.numer == 5) continue;
    klawisze[o.key] = [&e, &r, opcja = o.opcja] {
      const std::string odb = e.a->eof() ? std::string() : e.a->str("ODB");
      if (!ZO_ROZRACHUNKI || !ZO_ROZRACHUNKI(opcja, r.kto, odb)) detail::niedostepne(opcja);
      return ui::BrowseAction::kRefresh;
    };
  }
  b.on_key([&](ui::Browser&, int key) {
    // Each key starts with the register's slot selected, whatever an earlier routine left.
    store::SELECT(r.slot);
    const auto k = klawisze.find(key);
    return k != klawisze.end() ? k->second() : ui::BrowseAction::kContinue;
  });
  (void)b.run();  // the register ends with the browse
  // The filter is cleared on the way out, so later users of this area see every card.
  if (e.a != nullptr) e.a->clear_filter();
  c.restore(ekran);
  c.restore_state(stan);
  return true;
}

// ---- The batch keys' questions ----

namespace {

bool archiwum() {
  // With an archive path set, the batch routines are blocked.
  if (store::HH_ARC.empty()) return false;
  _OKNO_("Praca w archiwum - blokada", 3);
  return true;
}

// The old code is prefilled and both codes are left-aligned in 8. A new code that already exists
// means merging two cards, which needs the kAwaria password instead of kNadzor. After a successful
// change the tables are reopened and the browser moves to the new code.
void ZMIANA_KODU_FORM(Ekran& e) {
  auto& c = console::con();
  xbase::WorkArea& a = *e.a;
  std::string stary = PADR(a.str("ODB"), 8);
  std::string nowy(8, ' ');
  // The box holds its longest warning and goes when the form ends.
  const auto pod = c.save(14, 10, 22, 75);
  c.clear(14, 10, 22, 75);
  c.box(14, 10, 22, 75, console::kFrameDouble);
  c.say(14, 36, " ZMIANA KODU ");
  c.say(15, 12, "Stary kod:");
  c.say(16, 12, "Nowy  kod:");
  c.say(18, 12, "1) Zmiana dla wszystkich danych biezacego i poprzedniego roku");
  c.say(19, 12, "2) Zabieg w niektorych przypadkach nieodwracalny");
  c.say(20, 12, "3) To nie jest zabawa, prosze wszystko przemyslec !!!");
  ui::Form f;
  f.text(15, 23, stary, "@!");
  f.text(16, 23, nowy, "@!");
  const bool wpisane = f.read();
  c.restore(pod);
  if (!wpisane) return;
  stary = PADR(LTRIM(stary), 8);
  nowy = PADR(LTRIM(nowy), 8);
  // An empty code or identical codes do nothing.
  if (ALLTRIM(stary).empty() || ALLTRIM(nowy).empty() || stary == nowy) return;
  const std::optional<bool> jest = szukaj_kodu(e, nowy);
  if (!jest) return;  // a damaged index, named
  const bool scalanie = *jest;
  if (scalanie) _OKNO_("Kod " + ALLTRIM(nowy) + " jest juz w kartotece", 5);
  if (!OKNO("Zamienic " + ALLTRIM(stary) + " na " + ALLTRIM(nowy), "N")) return;
  const bool haslo = rights::ZATWIERDZ_HASLEM(
      scalanie ? rights::Haslo::kAwaria : rights::Haslo::kNadzor, "Zmiana kodu");
  if (!haslo) {
    _OKNO_("NIE MASZ PRAWA", 2);
    return;
  }
  if (ZMIEN_KOD(e.r->numer, stary, nowy)) {
    e.a = detail::rejestr_area(*e.r);
    if (e.a == nullptr) return;
    e.filtr = false;
    pozycja_przegladu(e.a->set_order(1));
    pozycja_przegladu(e.a->seek(nowy));
    if (e.a->eof()) pozycja_przegladu(e.a->go_top());
  }
}

void NIEAKTYWNI_FORM(Ekran& e) {
  if (archiwum()) return;
  auto& c = console::con();
  // Defaults to 36 months; 0 or less cancels.
  double miesiecy = 36;
  c.clear(14, 20, 16, 60);
  c.box(14, 20, 16, 60, console::kFrameSingle);
  c.say(15, 22, "BRAK SPRZEDAZY przez:");
  ui::Form f;
  f.number(15, 44, miesiecy, "999");
  if (!f.read() || miesiecy <= 0) return;
  const std::vector<std::string> kody = NIEAKTYWNI(static_cast<int>(miesiecy));
  detail::Wydruk w;
  w.linia("Klienci bez sprzedazy przez " + ALLTRIM(STR(miesiecy, 3)) + " miesiecy");
  w.linia(std::string(60, '-'));
  store::SELECT(e.r->slot);
  for (const std::string& kod : kody) {
    pozycja_przegladu(e.a->seek(kod));
    w.linia(PADR(kod, 8) + " " + (e.a->found() ? e.a->str("NODB") : std::string()));
  }
  if (w.zapisz()) detail::pokaz_wydruk();
  if (!kody.empty()) {
    const std::set<std::string> lista(kody.begin(), kody.end());
    // The export holds only the listed codes, to a file named after the station number.
    detail::EXCEL_FORM(*e.a, "zooo_" + STR2(store::STACJA), [&lista](const xbase::WorkArea& a) {
      return lista.count(a.str("ODB")) > 0;
    });
  }
  // Deleting is offered only when M_NR is "0" and the list is not empty.
  if (rights::M_NR != "0" || kody.empty()) return;
  if (!OKNO("Skasowac ?", "N")) return;
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor, "Kasowanie klientow")) {
    _OKNO_("NIE MASZ PRAWA", 2);
    return;
  }
  const int n = SKASUJ_KLIENTOW(kody);
  _OKNO_("Skasowalem" + STR(n, 5) + " pozycji", 3);
}

// Needs right 1, a confirmation and the kNadzor password before SKASUJ_BEZ_NIP runs.
void BEZ_NIP_FORM(Ekran&) {
  if (archiwum()) return;
  if (!rights::PRAWA(1)) {
    _OKNO_("NIE MASZ PRAWA", 2);
    return;
  }
  if (!OKNO("Skasowac kartoteki bez NIPu ?", "N")) return;
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor, "Kasowanie bez NIPu")) {
    _OKNO_("NIE MASZ PRAWA", 2);
    return;
  }
  const int n = SKASUJ_BEZ_NIP();
  _OKNO_("Skasowalem" + STR(n, 5) + " pozycji", 3);
}

// The public register check of the current card (or every card from it).
bool sprawdz_karte(Ekran& e, bool pytaj) {
  // Returns false only to stop the run over the register: a card that could not be saved, or Esc
  // when the result is shown. A foreign card in that run is skipped without a look-up.
  xbase::WorkArea& a = *e.a;
  std::string kraj = ALLTRIM(a.str("NIP_KRAJ"));
  std::string numer = ALLTRIM(a.str("REGON"));
  const bool krajowy = kraj.empty() || kraj == "PL";
  if (!krajowy && !pytaj) return true;  // the whole-register run skips foreign cards
  // A country prefix repeated in REGON is cut and saved back, e.g. NIP_KRAJ "DE" and REGON "DE123"
  // leave "123".
  if (!kraj.empty() && numer.rfind(kraj, 0) == 0) {
    numer = ALLTRIM(numer.substr(kraj.size()));
    if (store::REC_LOCK(30)) {
      store::Writes w;
      w += a.put_str("REGON", numer);
      w += a.unlock();
      // If saving the shortened number fails, the card is skipped without stopping the run.
      if (!w.report("Nie zapisalem NIP")) return true;
    }
  }
  const auto arg = VATLIB_NIP(kraj, numer);
  if (!arg) {
    if (pytaj) _OKNO_("Nie znalazlem " + numer, 3);
    return true;
  }
  _OKNO_(krajowy ? "Sprawdzam " + numer + " w GUS" : "Sprawdzam " + kraj + " " + numer + " w VIES",
         "stays");
  const auto w = VATLIB("NIP", *arg, a.str("NRBO"));
  if (!w) {
    _OKNO_("Nie znalazlem " + numer, 3);
    return true;
  }
  auto& c = console::con();
  const auto pod = c.save(5, 5, 15, 75);
  c.clear(5, 5, 15, 75);
  c.box(5, 5, 15, 75, console::kFrameDouble);
  for (int i = 1; i <= 7; ++i) c.say(5 + i, 7, PADR(w->linia(i), 66));
  if (w->linia(6).find("NIE JEST") != std::string::npos)
    c.say(14, 7, "Nie jest czynnym podatnikiem VAT", "W+/R");
  // Without pytaj the key counts as Enter, so the run writes every card it finds. Asked, any key
  // other than Enter only stamps DATA_INI.
  int key = console::kKeyEnter;
  if (pytaj) key = c.inkey(console::kWaitForever);
  c.restore(pod);
  if (!store::REC_LOCK(30)) {
    _OKNO_("Nie zapisalem - kartoteka zajeta", 3);
    // A busy record stops nothing unless Esc was pressed.
    return key != console::kKeyEsc;
  }
  store::Writes zapis;
  zapis += a.put_date("DATA_INI", Date::today().to_dbf());
  if (key == console::kKeyEnter) {
    zapis += detail::zapisz(a, "NODB", w->linia(1));
    zapis += detail::zapisz(a, "NODB1", w->linia(2));
    if (!ALLTRIM(w->linia(3)).empty()) zapis += detail::zapisz(a, "KODB", w->linia(3));
    if (!ALLTRIM(w->linia(4)).empty()) zapis += detail::zapisz(a, "MODB", w->linia(4));
    if (!ALLTRIM(w->linia(5)).empty()) {
      const std::string ulica = ALLTRIM(w->linia(5));
      const auto& s = a.structure();
      // A street longer than UODB keeps its last characters: width 30 and a 35-character street
      // drop the first 5.
      const int szer = s.field(s.index_of("UODB")).len;
      zapis += detail::zapisz(
          a, "UODB",
          static_cast<int>(ulica.size()) > szer ? ulica.substr(ulica.size() - szer) : ulica);
    }
  }
  zapis += a.commit();
  zapis += a.unlock();
  // A card not saved stops the run over the register.
  if (!zapis.report("Nie zapisalem karty")) return false;
  return key != console::kKeyEsc;
}

void SH_F1(Ekran& e, bool caly_rejestr) {
  if (!JEST_VATLIB()) return;
  if (!caly_rejestr) {
    (void)sprawdz_karte(e, true);  // the check shows its result itself
    return;
  }
  if (!OKNO("Zrobic SH_F1 na calej bazie ?", "N")) return;
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kAwaria, "SH_F1")) {
    _OKNO_("NIE MASZ PRAWA", 2);
    return;
  }
  store::Writes ruch;
  // Runs from the current card to the end, not from the top. Esc pressed between cards stops the
  // run.
  for (; ruch.ok() && !e.a->eof(); ruch += e.a->skip(1)) {
    if (console::con().inkey(0) == console::kKeyEsc) break;
    store::SELECT(e.r->slot);
    if (!sprawdz_karte(e, false)) break;
  }
  (void)ruch.report("Blad odczytu " + UPPER(e.a->alias()));  // shown; the run ends there
}

// Option 2 on a name already beginning "XXXXXXX" stops with "Dane skasowane". Option 1 on a name
// beginning with the first control byte asks for confirmation first. After OCHRONA_DANYCH the
// tables are reopened and the browser returns to the same code, or to the top.
void OCHRONA_FORM(Ekran& e) {
  auto& c = console::con();
  const std::string kod = e.a->str("ODB");
  const auto pod = c.save(10, 15, 14, 70);
  c.clear(10, 15, 13, 69);
  c.box(10, 15, 13, 69, console::kFrameSingle);
  ui::PromptMenu m;
  m.add(11, 16, "1. Zaszyfrowanie w bazie danych " + kod);
  m.add(12, 16, "2. Usuniecie z bazy danych " + kod);
  int wybor = 1;
  const int n = m.run(wybor);
  c.restore(pod);
  // 0 means the menu was left without a choice.
  if (n == 0) return;
  const std::string nazwa = e.a->str("NODB");
  if (n == 2 && nazwa.rfind("XXXXXXX", 0) == 0) {
    _OKNO_("Dane skasowane", 2);
    return;
  }
  if (n == 1 && !nazwa.empty() && nazwa[0] == '\x01' && !OKNO("Chcesz odszyfrowac ?", "N")) return;
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kOchrona, "Ochrona danych")) {
    _OKNO_("NIE MASZ PRAWA", 2);
    return;
  }
  (void)OCHRONA_DANYCH(e.r->numer, kod, n);  // it says what it did and what failed
  e.a = detail::rejestr_area(*e.r);
  if (e.a == nullptr) return;
  e.filtr = false;
  pozycja_przegladu(e.a->set_order(1));
  pozycja_przegladu(e.a->seek(kod));
  if (e.a->eof()) pozycja_przegladu(e.a->go_top());
}

}  // namespace

}  // namespace velt::registers
