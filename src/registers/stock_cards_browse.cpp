// The card register screen DBU_AS: the card on rows 0-13, the browser on
// rows 15-23, incremental search, the index orders and the keys.
#include <cmath>
#include <functional>
#include <map>

#include "core/codepage.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/damage.h"
#include "registers/prices.h"
#include "registers/stock_cards.h"
#include "registers/stock_cards_internal.h"
#include "rights/approval.h"
#include "rights/rights.h"
#include "store/indexes.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/calculator.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/picklist.h"
#include "ui/table_cursor.h"

namespace velt::registers {

using namespace stock_detail;
using console::con;
using rights::PRAWA;

namespace {

// The title row drawn on row 14 between the card and the browser; tytul writes over parts of it:
// the order description at column 33, an older month at 65 and the scanner mark at 66.
constexpr const char* kTytul =
    "           KARTOTEKA MAGAZYNOWA                                         F1-pomoc";
// The key line for the newest month; kKlawiszeStary blanks the editing keys but keeps the other
// keys in the same columns, so the two lines can replace each other on row 24.
constexpr const char* kKlawisze =
    "F4-Edycja    F5-Dopisanie    F6-Filtr    F7-Szukanie    F8-Kasowanie     F9-Druk";
constexpr const char* kKlawiszeStary =
    "                             F6-Filtr    F7-Szukanie                     F9-Druk";

// State the browser's key handlers share by reference for as long as DBU_AS runs.
struct Stan {
  xbase::WorkArea* a = nullptr;
  // Set once in DBU_AS; every handler that changes cards checks it first.
  bool najnowszy = true;    // the newest open month: cards may change
  bool filtr_trwa = false;  // a kept filter of F6 ("FILTR.TXT")
  // Set when the operator has a warehouse list and AS_FILTR.TXT exists; the warehouse filter it
  // stands for is set again whenever the F6 filter is taken off.
  bool filtr_magazynow = false;
};

// Order 0 shows nothing; order n shows the upper-cased expression at position n-1 of the attached
// expressions, except that a key starting with T_W_O_K gets a short label. Example: order 2 keyed
// "T_W_O_K+NAZWA" shows "grupa+nazwa".
std::string opis_porzadku(xbase::WorkArea& a) {
  if (a.order() <= 0) return "";
  const std::string e = UPPER(store::attached_expressions(a)[a.order() - 1]);
  if (e.starts_with("T_W_O_K"))
    return e.find("NAZWA") != std::string::npos ? "grupa+nazwa" : "grupa";
  return e;
}

// Later writes cover earlier ones, so with both shown the scanner mark at column 66 lands inside
// the 11-column month text that starts at 65.
void tytul(const Stan& s) {
  auto& c = con();
  c.say(14, 0, kTytul, "N/W");
  c.say(14, 33, PADR(opis_porzadku(*s.a), 30), "N/W");
  // Only an older, read-only month shows its month name.
  if (!s.najnowszy)
    c.say(14, 65, PADR(ALLTRIM(MIESIAC(store::HH.substr(3, 2), store::HH.substr(0, 2))), 11),
          "N/W");
  if (AS_SKANER) c.say(14, 66, "scaner", "N/W");
}

void linia_klawiszy(const Stan& s) {
  con().say(24, 0, s.najnowszy ? kKlawisze : kKlawiszeStary, "N/W");
}

// The batch changes need the rights the card editor asks for the same
// change: any change of a card right 7 or 8; a change of VAT rates, which
// recomputes the selling prices, rights 7 and 11.
bool prawo_zmian(bool ceny) {
  // The conditional operator binds looser than && and ||, so each branch is a whole condition:
  // prices need 7 and 11, other changes 7 or 8.
  if (ceny ? PRAWA(7) && PRAWA(11) : PRAWA(7) || PRAWA(8)) return true;
  _OKNO_("NIE MASZ PRAWA", 2);
  return false;
}

// Refuses, with a message, a card whose warehouse MOJ_MAGAZYN rejects; called before editing a
// card and before writing a barcode to it.
bool moja_karta(xbase::WorkArea& a) {
  if (MOJ_MAGAZYN(a.str("MAG"))) return true;
  _OKNO_("Baw sie czyms innym", 2);
  return false;
}

void niedostepne(const std::string& opcja) {
  // When no handler is set the option silently does nothing.
  if (AS_NIEDOSTEPNE) AS_NIEDOSTEPNE(opcja);
}

// A small menu of texts in a frame; 0 for Esc.
int menu(int top, int left, const std::vector<std::string>& items, std::string_view title = {}) {
  auto& c = con();
  // The whole screen is saved, so the frame can be drawn anywhere and everything under it comes
  // back.
  const auto ekran = c.save(0, 0, 24, 79);
  int width = static_cast<int>(title.size());
  // The frame's inner width is the longest of the title and the items.
  for (const auto& i : items) width = std::max(width, static_cast<int>(i.size()));
  // One row per item, one more for the title, plus the closing frame row. Example: top 14, three
  // items and a title give bottom 19: title on 15, items on 16 to 18.
  const int bottom = top + static_cast<int>(items.size()) + 1 + (title.empty() ? 0 : 1);
  c.box(top, left, bottom, left + width + 1, console::kFrameDouble);
  int first = top + 1;
  if (!title.empty()) c.say(first++, left + 1, PADR(title, width));
  ui::PickList p(first, left + 1, bottom - 1, left + width, items);
  // The chosen item's 1-based number; callers index the list with n-1.
  const int n = p.run();
  c.restore(ekran);
  return n;
}

// A framed form of labelled fields; `buduj` places the fields (the labels
// are drawn by it too). `zastap`: the first key typed in a field replaces
// the text kept from the last time. False for Esc.
bool okno_formy(int top, int left, int bottom, int right,
                const std::function<void(ui::Form&)>& buduj, bool zastap = false) {
  auto& c = con();
  const auto ekran = c.save(0, 0, 24, 79);
  // The inside is cleared first so no text of the screen below shows through the form.
  c.clear(top, left, bottom, right);
  c.box(top, left, bottom, right, console::kFrameDouble);
  ui::Form f;
  // Together with the kept values of g_szukanie, this lets old text be overwritten by typing
  // instead of being edited.
  if (zastap) f.first_key_replaces();
  buduj(f);
  // The screen is restored below whether the form ended with Enter or Esc.
  const bool ok = f.read();
  c.restore(ekran);
  return ok;
}

// ---- F6 / F7: the search form ----

struct Szukanie {
  // Blank-padded to the widths of the form fields; pasuje_szukanie trims them, so a blank field
  // sets no condition.
  std::string mag = std::string(1, ' '), indeks = std::string(8, ' '), nazwa = std::string(30, ' '),
              jm = std::string(3, ' '), pkwiu = std::string(10, ' '), odb = std::string(8, ' '),
              grupa = std::string(8, ' '), podgrupa = std::string(8, ' '),
              gtu = std::string(2, ' ');
  // Only the F6 form shows this; a search resets it to zero on a copy.
  double cena0 = 0;
};
// Kept between calls, so the form opens with what was typed the last time.
Szukanie g_szukanie;

// Every condition must hold. Text fields match as a case-insensitive substring, except ODB and
// GR_TOW, which need an exact trimmed match. Example: "mleko" typed as the name matches NAZWA
// "MLEKO 2%".
bool pasuje_szukanie(const Szukanie& s, const xbase::Record& r) {
  const auto zawiera = [&](const std::string& war, std::string_view pole) {
    const std::string w = ALLTRIM(war);
    return w.empty() || UPPER(r.str(pole)).find(UPPER(w)) != std::string::npos;
  };
  const auto rowne = [&](const std::string& war, std::string_view pole) {
    const std::string w = ALLTRIM(war);
    return w.empty() || ALLTRIM(r.str(pole)) == w;
  };
  return zawiera(s.mag, "MAG") && zawiera(s.indeks, "INDEKS") && zawiera(s.nazwa, "NAZWA") &&
         zawiera(s.jm, "JM") && zawiera(s.pkwiu, "PKWIU") && rowne(s.odb, "ODB") &&
         zawiera(s.grupa, "T_W_O_K") && zawiera(s.podgrupa, "PODGRUPA") && rowne(s.gtu, "GR_TOW") &&
         r.num("CENA0") >= s.cena0;
}

bool formularz_szukania(bool filtr) {
  Szukanie& s = g_szukanie;
  // The filter form is one row taller to hold the average price field.
  return okno_formy(
      3, 10, filtr ? 16 : 15, 62,
      [&](ui::Form& f) {
        auto& c = con();
        const char* etykiety[] = {"Magazyn :", "Indeks  :", "Nazwa   :", "Jm      :", "PKWiU   :",
                                  "Dostawca:", "Grupa   :", "Podgrupa:", "GTU     :", "Cena sr.>="};
        // Ten labels for the filter, nine for the search, so the price label appears only with its
        // field.
        for (int i = 0; i < (filtr ? 10 : 9); ++i) c.say(4 + i, 12, etykiety[i]);
        f.text(4, 23, s.mag, "!");
        f.text(5, 23, s.indeks, "!!!!!!!!");
        f.text(6, 23, s.nazwa, "@!");
        f.text(7, 23, s.jm);
        f.text(8, 23, s.pkwiu);
        f.text(9, 23, s.odb, "!!!!!!!!");
        f.text(10, 23, s.grupa, "!!!!!!!!");
        f.text(11, 23, s.podgrupa, "!!!!!!!!");
        f.text(12, 23, s.gtu, "!!");
        if (filtr) f.number(13, 23, s.cena0, "999999.99");
      },
      true);
}

// ---- Conditions of the batch operations ----

struct WarunkiPola {
  // Fixed widths give the form fields their lengths.
  std::string pkwiu = std::string(10, ' '), nie_pkwiu = std::string(10, ' '),
              mag = std::string(1, ' '), indeks = std::string(8, ' '), grupa = std::string(8, ' '),
              nazwa = std::string(20, ' '), atest = std::string(23, ' ');
  // The values are passed by position, so their order must follow the members of WarunkiAs.
  WarunkiAs warunki() const { return {pkwiu, nie_pkwiu, mag, indeks, grupa, nazwa, atest}; }
};

// The condition fields from row `r` of a batch form.
void pola_warunkow(ui::Form& f, WarunkiPola& w, int r, bool grupa, bool nazwa) {
  // Rows r to r+4 are always used; grupa and nazwa each take the next free row, and the ATEST
  // field, when the table has one, the row after nazwa. Example: r 6 with both puts grupa on 11,
  // nazwa on 12, atest on 13.
  auto& c = con();
  c.say(r, 12, "Warunki:");
  c.say(r + 1, 12, "PKWiU    :");
  f.text(r + 1, 24, w.pkwiu);
  c.say(r + 2, 12, "~PKWiU   :");
  f.text(r + 2, 24, w.nie_pkwiu);
  c.say(r + 3, 12, "Magazyn  :");
  f.text(r + 3, 24, w.mag, "!");
  c.say(r + 4, 12, "Indeks   :");
  f.text(r + 4, 24, w.indeks, "!!!!!!!!");
  int row = r + 5;
  if (grupa) {
    c.say(row, 12, "Grupa    :");
    f.text(row++, 24, w.grupa, "!!!!!!!!");
  }
  if (nazwa) {
    c.say(row, 12, "Nazwa    :");
    f.text(row++, 24, w.nazwa, "@!");
    if (store::AREA(2)->has("ATEST")) {
      c.say(row, 12, "Atest    :");
      f.text(row, 24, w.atest, "@!");
    }
  }
}

void zmiana_vat(bool ustawowa) {
  // Rights are checked before any form is shown.
  if (!prawo_zmian(true)) return;
  // Both answers default to "N": names unchanged, net prices kept.
  std::string stary = "  ", nowy = "  ", nazwa = "N", nb = "N";
  WarunkiPola w;
  const bool ok = okno_formy(4, 10, 18, 66, [&](ui::Form& f) {
    auto& c = con();
    if (ustawowa) {
      c.say(5, 12, "Zamiana podatku VAT 3->5,7->8,22->23");
    } else {
      c.say(5, 12, "Zamiana podatku VAT z .. na .. %");
      f.text(5, 34, stary, "!!");
      f.text(5, 40, nowy, "!!");
    }
    pola_warunkow(f, w, 6, true, false);
    c.say(16, 12, "Zmienic nazwe { -,,;-}      [T/N]:");
    // The form cannot be left with Enter while the answer is neither T nor N.
    f.text(16, 47, nazwa, "!").valid([&] { return nazwa == "T" || nazwa == "N"; });
    c.say(17, 12, "Zachowac cene netto/brutto  [N/B]:");
    f.text(17, 47, nb, "!").valid([&] { return nb == "N" || nb == "B"; });
  });
  if (!ok) return;
  int n = 0;
  if (ustawowa) {
    // The statutory change asks for its own confirmation, defaulting to No.
    if (!OKNO("Zamiana podatku VAT 3->5,7->8,22->23", "N")) return;
    // nb[0] is 'N' or 'B'; ZAMIEN_VAT treats anything but 'B' as keeping net prices.
    n = ZAMIEN_VAT_USTAWOWO(w.warunki(), nazwa == "T", nb[0]);
  } else {
    const VatOpcje o = vat_opcje();
    // The same conversions ZAMIEN_VAT applies, done here so the question shows the rates as they
    // will be matched and written; a blank rate ends without asking.
    const std::string s = POSTAC_VAT(stary, o), t = NORMUJ_VAT(nowy, o);
    if (ALLTRIM(s).empty() || ALLTRIM(t).empty()) return;
    if (!OKNO("Zmienic podatek VAT z " + s + " na " + t + " %", "N")) return;
    n = ZAMIEN_VAT(s, t, w.warunki(), nazwa == "T", nb[0]);
  }
  const std::string msg = "Zmienilem " + std::to_string(n) + " pozycji";
  _OKNO_(msg, 2);
  _OKNO_(msg, 2);
}

// Alt-F7, Shift-F7: one code given to the matching cards.
void daj_kod(bool gtu) {
  xbase::WorkArea* a = store::AREA(2);
  // Does nothing when the table lacks the target field.
  if (!a->has(gtu ? "GR_TOW" : "KOD_CN") || !prawo_zmian(false)) return;
  // The field lengths: 2 for GTU, 10 for a CN code.
  std::string kod(gtu ? 2 : 10, ' ');
  WarunkiPola w;
  const bool ok = okno_formy(4, 10, 18, 66, [&](ui::Form& f) {
    con().say(5, 12, gtu ? "Daj kod GTU:" : "Daj kod CN:");
    f.text(5, 25, kod, gtu ? "!!" : "@!");
    pola_warunkow(f, w, 6, true, true);
  });
  if (!ok) return;
  // A blank code is written too, so it clears the field on matching cards where it is not blank.
  const int n = gtu ? DAJ_GTU(kod, w.warunki()) : DAJ_KOD_CN(kod, w.warunki());
  _OKNO_("Zmienilem " + std::to_string(n) + " pozycji", 2);
}

void zamiana_grupy() {
  if (!prawo_zmian(false)) return;
  std::string z(8, ' '), na(8, ' ');
  WarunkiPola w;
  const bool ok = okno_formy(4, 10, 15, 66, [&](ui::Form& f) {
    con().say(5, 12, "Zamiana Grupy z ........ na ........ ");
    f.text(5, 28, z, "!!!!!!!!");
    f.text(5, 40, na, "!!!!!!!!");
    pola_warunkow(f, w, 6, false, false);
  });
  // The question shows both groups as typed, padded to eight.
  if (!ok || !OKNO("Zmienic Grupe z " + z + " na " + na + " ", "N")) return;
  _OKNO_("Zmienilem " + std::to_string(ZAMIEN_GRUPE(z, na, w.warunki())) + " pozycji", 2);
}

void kopia_kod_cn() {
  if (!store::AREA(2)->has("KOD_CN") || !prawo_zmian(false)) return;
  std::string m1 = " ", m2 = " ";
  const bool ok = okno_formy(6, 20, 9, 62, [&](ui::Form& f) {
    con().say(7, 22, "AKTUALIZACJA pola KOD_CN w mag1");
    f.text(7, 54, m1, "!");
    con().say(8, 22, "              na podstawie mag2");
    f.text(8, 54, m2, "!");
  });
  // Both warehouses must be given; nothing is asked to confirm.
  if (!ok || ALLTRIM(m1).empty() || ALLTRIM(m2).empty()) return;
  _OKNO_(std::to_string(KOPIUJ_KOD_CN(m1, m2)) + " aktualizacji", 2);
}

// Ctrl-F8 / "*": idle cards of the highlighted card's warehouse.
void zbedne(xbase::WorkArea& a) {
  const std::string mag = a.str("MAG");
  // The warehouse is taken from the highlighted card.
  if (!OKNO("Mag=" + mag + "   Skasowac zbedne kartoteki ?", "N")) return;
  // A supervisor password is required after the confirmation.
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor, "Kasowanie kartotek")) return;
  // Default 12 months; the "99" picture keeps the answer within 0 to 99.
  double miesiecy = 12;
  if (!okno_formy(10, 20, 12, 62, [&](ui::Form& f) {
        con().say(11, 22, "Ile miesiecy sprawdzac ? [0..99]");
        f.number(11, 56, miesiecy, "99");
      })) {
    return;
  }
  // With 0 months only the current month's dates and amounts are checked.
  const std::vector<KartaZbedna> karty = ZBEDNE_KARTY(mag, static_cast<int>(miesiecy));
  if (karty.empty()) {
    _OKNO_("NIC NIE MA DO KASOWANIA", 2);
    return;
  }
  std::vector<KartaZbedna> skasowane;
  // Cards locked elsewhere or given history meanwhile are skipped, so n and the printed list may
  // be shorter than the candidates.
  const int n = KASUJ_ZBEDNE(karty, &skasowane);
  // The list of the cards deleted goes to the workstation's print file.
  std::string lista = "KASOWANE KARTOTEKI\r\n\r\n";
  for (const KartaZbedna& k : skasowane) {
    lista += k.mag + " " + k.indeks + " " + k.nazwa + " " + k.jm + "\r\n";
  }
  // With no print file set nothing is written, but the count is still shown.
  if (!store::PLIK.empty()) {
    const auto plik = sys::resolve(store::PLIK);
    if (sys::make_dirs(plik.parent_path()).ok() && sys::write_file_atomic(plik, lista).ok()) {
      if (AS_VIEW_DRUK) AS_VIEW_DRUK();
    } else {
      _OKNO_("Nie moge zapisac wydruku " + store::PLIK, 3);
    }
  }
  _OKNO_("Skasowalem " + std::to_string(n) + " poz.", 2);
}

void kopia_kart() {
  // Without right 7 or 8 the key does nothing and says nothing.
  if (!PRAWA(7) && !PRAWA(8)) return;
  std::string mags(10, ' '), indeks(8, ' '), grupa(8, ' '), dostawca(8, ' '),
      cel = PADR("EXPORT\\AS_KOP.DBF", 40);
  const bool ok = okno_formy(6, 4, 13, 76, [&](ui::Form& f) {
    auto& c = con();
    c.say(7, 6, "Magazyny  :");
    f.text(7, 18, mags, "@!");
    c.say(8, 6, "Indeksy   :");
    f.text(8, 18, indeks, "!!!!!!!!");
    c.say(9, 6, "Grupa     :");
    f.text(9, 18, grupa, "!!!!!!!!");
    c.say(10, 6, "Dostawca  :");
    f.text(10, 18, dostawca, "!!!!!!!!");
    c.say(11, 6, "Skopiowac do (np. A: lub C:\\TEMP\\PIWO.DBF)");
    f.text(12, 6, cel, "@!");
  });
  if (!ok) return;
  std::string blad;
  // Empty when refused, with the reason in blad; otherwise the path, with ".DBF" added when no
  // extension was typed.
  const std::string plik = CEL_KOPII(cel, blad);
  if (plik.empty()) {
    _OKNO_(blad, 3);
    return;
  }
  // An existing file is replaced only after a Yes; KOPIUJ_KARTY writes a temporary file and
  // renames it over the target.
  if (sys::file_exists(sys::resolve(plik)) &&
      !OKNO("Plik " + plik + " istnieje - zastapic ?", "N")) {
    return;
  }
  WarunkiAs w;
  // A typed index gets a trailing "*"; an empty one stays empty.
  w.indeks = ALLTRIM(indeks).empty() ? "" : ALLTRIM(indeks) + "*";
  w.grupa = grupa;
  const int n = KOPIUJ_KARTY(plik, mags, w, dostawca);
  // A negative count means the copy failed and no file was left.
  _OKNO_(n < 0 ? "Kopia nieudana: " + plik : "Skopiowalem " + std::to_string(n) + " pozycji", 2);
}

void konwersja_pl(xbase::WorkArea& a) {
  // The question defaults to No.
  if (!OKNO("Konwertowac polskie znaki w nazwach ?", "N")) return;
  WarunkiAs w;
  const int n = [&] {
    int k = 0;
    const int order = a.order();
    const std::uint32_t here = a.recno();
    WybranyObszar wybor(2);
    (void)a.set_order(0);  // a failed flush fails the walk's first move, which says it
    store::RecordWalk walk(a);
    for (walk.top(); walk.more(); walk.next()) {
      const std::string nowa = USUN_PL_CCC(a.str("NAZWA"), "2");
      // Unchanged names and cards locked elsewhere are skipped.
      if (nowa == a.str("NAZWA") || !store::REC_LOCK(10)) continue;
      // A failed write is kept by the walk, which reports it after the loop; only written names
      // are counted.
      if (walk.keep(a.put_str("NAZWA", USUN_PL_CCC(a.str("NAZWA"), "2")))) ++k;
      // A failed unlock stops the walk.
      if (!walk.keep(a.unlock())) break;
    }
    // Shown; the count below says how many names were changed.
    (void)walk.report("Blad zapisu " + UPPER(a.alias()));  // shown; the count says what was changed
    (void)a.set_order(order);  // the next move meets a failure again and names it
    (void)a.go_to(here);       // the next move meets a failure again and names it
    return k;
  }();
  _OKNO_("Zmienilem " + std::to_string(n) + " pozycji", 2);
}

// Ctrl-K: selling prices re-based on the last purchase prices, each card
// keeping its margin.
void ceny_od_pz(xbase::WorkArea& a) {
  // Only when J_MARZA_PZ is "T".
  if (J_MARZA_PZ != "T" || !OKNO("Konwertowac do cen ostatniego PZ ?", "N")) return;
  int k = 0;
  const int order = a.order();
  const std::uint32_t here = a.recno();
  WybranyObszar wybor(2);
  (void)a.set_order(0);  // a failed flush fails the walk's first move, which says it
  store::RecordWalk walk2(a);
  for (walk2.top(); walk2.more(); walk2.next()) {
    const double pz = a.num("CENA_PZ");
    // The larger of the average and the last purchase price is taken as the old cost.
    const double stara = std::max(a.num("CENA0"), pz);
    // Since stara is never below pz, it differs from pz only when CENA0 is above CENA_PZ, so only
    // those cards with a positive list price are re-priced.
    if (pz <= 0 || stara <= 0 || same_amount(stara, pz, 4) || a.num("CENA") <= 0) continue;
    if (!store::REC_LOCK(10)) continue;
    const double r = STAWKA(a.str("PODATEK0"));
    // The margin MARZA finds between CENA and the old cost is applied by Z_MARZY to the last
    // purchase price. Example: CENA 15 over stara 12, re-based on CENA_PZ 10.
    const Cena c = Z_MARZY(MARZA(a.num("CENA"), stara), r, pz);
    bool ok = a.put_num("CENA", c.netto).ok() && a.put_num("CENA2", c.brutto).ok();
    // The minimum prices are passed through OGRANICZ_MINIMUM against the new list price.
    const Cena m = OGRANICZ_MINIMUM({a.num("CENAM"), 0, a.num("CENA2M"), 0}, c);
    ok = ok && a.put_num("CENAM", m.netto).ok() && a.put_num("CENA2M", m.brutto).ok();
    // A card counts only when all four prices were written.
    if (ok) ++k;
    if (!walk2.keep(a.unlock())) break;
  }
  // Shown; the count below says how many cards were changed.
  (void)walk2.report("Blad zapisu " + UPPER(a.alias()));  // shown; the count says what was changed
  (void)a.set_order(order);  // the next move meets a failure again and names it
  (void)a.go_to(here);       // the next move meets a failure again and names it
  _OKNO_("Zmienilem " + std::to_string(k) + " pozycji", 2);
}

std::string kod_z_klawiatury(int pierwszy) {
  // The field has the length of a KOD13 code.
  std::string kod(static_cast<std::size_t>(store::LEN_KOD13), ' ');
  // The key that started the scanner entry is pushed back so the form reads it as the code's first
  // character.
  if (pierwszy != 0) con().push_key(pierwszy);
  const bool ok = okno_formy(10, 20, 12, 60, [&](ui::Form& f) {
    con().say(11, 22, "Kod13     :");
    f.text(11, 34, kod);
  });
  // Trimmed; empty for Esc.
  return ok ? ALLTRIM(kod) : std::string();
}

// An empty table gets one blank record; otherwise the position is kept.
void usun_pusta(xbase::WorkArea& a) {
  const std::uint32_t here = a.recno();
  // Remembered before go_top moves the record pointer.
  const bool byl_eof = a.eof();
  // A blank card only in a table read as empty.
  if (a.go_top().ok() && a.eof()) {
    WybranyObszar wybor(2);
    // The unlock writes the new blank card; a failure is shown.
    if (store::ADD_REC(15)) (void)store::shown_if_failed("Nie dopisalem karty", a.unlock());  // shown when it fails
  } else if (!byl_eof) {
    pozycja_przegladu(a.go_to(here));
  }
}

}  // namespace

void DBU_AS() {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return;
  // Slot 2 stays selected for the whole screen.
  WybranyObszar wybor(2);
  auto& c = con();
  const auto ekran = c.save_screen();
  // The guard puts the console state back; the saved screen is restored at the end.
  console::StateGuard guard(c);

  Stan s;
  s.a = a;
  if (xbase::WorkArea* firma = store::AREA(1); firma != nullptr && firma->has("BMR")) {
    // The register is editable only when this period is empty or equals store::HH.
    const std::string bmr = store::period_of_bmr(firma->str("BMR"));
    s.najnowszy = bmr.empty() || bmr == store::HH;
  }
  // Before the order is set, so an empty table already has a card to show.
  usun_pusta(*a);
  pozycja_przegladu(a->set_order(1));
  s.filtr_magazynow = !ALLTRIM(rights::M_NR_MAG).empty() && FILE_X("AS_FILTR.TXT");
  if (s.filtr_magazynow) {
    a->set_filter([](const xbase::Record& r) { return MOJ_MAGAZYN(r.str("MAG")); });
  }
  const std::string lista = ALLTRIM(rights::M_NR_MAG);
  // The first warehouse of the operator's list, else J_MAG_GLOW padded to one character.
  const std::string start = lista.empty() ? PADR(J_MAG_GLOW, 1) : lista.substr(0, 1);
  // A missing warehouse leaves the browser at the top.
  if (!a->seek(start).ok() || !a->found()) pozycja_przegladu(a->go_top());

  c.clear_screen();
  ui::TableCursor src(*a, breaks_browser);
  // The browser holds rows 15 to 23 below the card.
  ui::Browser b(15, 0, 23, 79, src);
  b.add_column({"M", [a] { return a->str("MAG"); }, 1})
      .add_column({"Indeks", [a] { return a->str("INDEKS"); }, 8})
      .add_column({"Nazwa", [a] { return a->str("NAZWA"); }, 30})
      .add_column({"jm", [a] { return a->str("JM"); }, 3})
      .add_column({"    Ilosc", [a] { return STR(a->num("ILOSC"), 9, J_I3 == "3" ? 3 : 2); }, 9})
      .add_column({"  Cena brutto", [a] { return STR(a->num("CENA2"), 13, 2); }, 13})
      .add_column({"    %",
                   [a] {
                     // The margin shows only with right 9 and purchase prices switched on by
                     // Alt-V; otherwise a zero.
                     const bool widac = PRAWA(9) && AS_CENY_ZAKUPU;
                     return widac ? KOLUMNA_MARZY(a->num("CENA"),
                                                  MOJMAX(a->num("CENA0"), a->num("CENA_PZ")))
                                  : STR(0, 5, 1);
                   },
                   5})
      .add_column({"D",
                   [a] {
                     // A mark computed from the stock and the last sale and purchase dates against
                     // today.
                     return ZNAK_ROTACJI(a->num("ILOSC"), Date::from_dbf(a->date("DATA_SD")),
                                         Date::from_dbf(a->date("DATA_PZ")), Date::today());
                   },
                   1});
  b.on_idle([&](ui::Browser&) {
    // The card on rows 0 to 13 follows the highlighted record; the title is then drawn again over
    // it.
    AS_READ();
    VIEW_AS();
    tytul(s);
  });
  const auto porzadek_z_szukaniem = [a] {
    // Search length: 9 for order 1, 30 for orders keyed from NAZWA, 0 switches search off.
    if (a->order() == 1) return 9;
    if (a->order() > 0) {
      const std::string e = UPPER(store::attached_expressions(*a)[a->order() - 1]);
      if (e.starts_with("NAZWA")) return 30;
    }
    return 0;
  };
  ui::BrowseSearch szukanie;
  szukanie.max_len = 30;  // a name; longer than order 1's key, it finds nothing there
  szukanie.row = 24;
  szukanie.col = 0;
  szukanie.on_clear = [&] { linia_klawiszy(s); };
  szukanie.enabled = [&] {
    const int key = c.last_key();
    const int len = porzadek_z_szukaniem();
    // No incremental search while an F6 filter is kept.
    if (len == 0 || s.filtr_trwa) return false;
    // With the scanner on, digits belong to the barcode entry.
    if (AS_SKANER && key >= '0' && key <= '9') return false;
    // "*" and "@" are keys of their own unless a search is being typed.
    if ((key == '*' || key == '@') && b.search_prefix().empty()) return false;
    return true;
  };
  b.search(szukanie);

  linia_klawiszy(s);
  // Function keys turned into the browser's key codes so they match those in the maps.
  const auto fkey = [](int n) { return ui::browse_key(console::key_f(n)); };
  const auto alt_f = [](int n) { return ui::browse_key(console::key_alt_f(n)); };
  const auto ctrl_f = [](int n) { return ui::browse_key(console::key_ctrl_f(n)); };
  const auto shift_f = [](int n) { return ui::browse_key(console::key_shift_f(n)); };
  // After a key of the browser: the key line and the title again.
  const auto odswiez = [&] {
    linia_klawiszy(s);
    tytul(s);
    // Every handler returns through this so row 24 and the title are redrawn after dialogs.
    return ui::BrowseAction::kRefresh;
  };
  const auto zdejmij_filtr = [&] {
    // Clearing removes every filter, including the warehouse one, which is set again below.
    a->clear_filter();
    s.filtr_trwa = false;
    if (s.filtr_magazynow) {
      a->set_filter([](const xbase::Record& r) { return MOJ_MAGAZYN(r.str("MAG")); });
    }
  };
  using Obsluga = std::function<ui::BrowseAction(int key)>;
  // The keys of the card browser and what each does.
  const std::map<int, Obsluga> klawisze = {
      {console::kKeyEsc, [](int) { return ui::BrowseAction::kExit; }},
      // The next index order, on the same card.
      {console::kKeyTab,
       [&](int) {
         const std::uint32_t rec = a->recno();
         // Orders run 1 to index_count and wrap, so with three indexes order 3 goes to 1 and order
         // 0 to 1; max keeps the modulo off zero.
         pozycja_przegladu(a->set_order(a->order() % std::max(1, a->index_count()) + 1));
         // The same record is found again in the new order.
         pozycja_przegladu(a->go_to(rec));
         tytul(s);
         return ui::BrowseAction::kRefresh;
       }},
      {fkey(4),
       [&](int) {
         // Edits only in the newest month, on a card of the operator's warehouse.
         if (s.najnowszy && !a->eof() && moja_karta(*a)) (void)AS_EDYCJA("STARY");  // False also for Esc; a save that fails says so itself.
         return odswiez();
       }},
      // F5 a new card, Alt-F5 a copy of the current one.
      {fkey(5),
       [&](int key) {
         // Alt-F5 reaches here through the alias map with its own key, which asks for a copy.
         if (s.najnowszy) (void)AS_DOPISZ(key != fkey(5));  // as F4
         return odswiez();
       }},
      {fkey(8),
       [&](int) {
         // The card after the one to delete (or before it, at the end) takes its place.
         const std::uint32_t biezaca = a->recno();
         std::uint32_t nastepna = 0;
         // The next card, else the previous one; 0 when the deleted card stands alone.
         if (src.skip(1) == 1 || src.skip(-1) == -1) nastepna = a->recno();
         // AS_KASUJ works on the current card, so the pointer goes back before it.
         pozycja_przegladu(a->go_to(biezaca));
         if (s.najnowszy && AS_KASUJ()) {
           if (nastepna != 0) {
             pozycja_przegladu(a->go_to(nastepna));
           } else {
             pozycja_przegladu(a->go_top());
           }
           // Deleting the last card leaves a blank one in its place.
           usun_pusta(*a);
         }
         return odswiez();
       }},
      // F6 the filter, F7 the search, both from the search form.
      {fkey(6),
       [&](int key) {
         // F7 arrives through the alias map, so the original key decides filter or search.
         const bool filtr = key == fkey(6);
         if (!formularz_szukania(filtr)) return ui::BrowseAction::kRefresh;
         // A copy, so later form edits do not change a filter already set.
         const Szukanie wz = g_szukanie;
         // The filter is set only when FILTR.TXT exists; otherwise the option goes to
         // AS_NIEDOSTEPNE.
         if (filtr && FILE_X("FILTR.TXT")) {
           a->set_filter([wz, m = s.filtr_magazynow](const xbase::Record& r) {
             // The warehouse condition is kept inside the new filter, since set_filter replaces
             // the old one.
             return pasuje_szukanie(wz, r) && (!m || MOJ_MAGAZYN(r.str("MAG")));
           });
           s.filtr_trwa = true;
           pozycja_przegladu(a->go_top());
         } else if (filtr) {
           niedostepne("Stan magazynu wg filtra");
         } else {
           // The search form has no minimum average price: one typed for a
           // filter earlier does not narrow the search.
           Szukanie szukane = wz;
           szukane.cena0 = 0;
           store::Writes ruch;
           ruch += a->go_top();
           // A linear scan from the top in the current order stops at the first match.
           while (ruch.ok() && !a->eof() && !pasuje_szukanie(szukane, a->record())) {
             ruch += a->skip(1);
           }
           if (!ruch.report("Blad odczytu " + UPPER(a->alias()))) {
             (void)a->go_top();  // the browser says a failed move itself
           } else if (a->eof()) {
             _OKNO_("NIE ZNALAZťEM"_cp, 2);
             pozycja_przegladu(a->go_top());
           }
         }
         return odswiez();
       }},
      // Ctrl-F8 and "*": cards with nothing on them.
      {ctrl_f(8),
       [&](int) {
         if (s.najnowszy && !a->eof()) zbedne(*a);
         // After the deletions the browser starts from the top, and an emptied table gets a blank
         // card.
         pozycja_przegladu(a->go_top());
         usun_pusta(*a);
         return odswiez();
       }},
      {fkey(9),
       [&](int) {
         niedostepne("Druk stanu magazynu");
         return odswiez();
       }},
      {ctrl_f(9),
       [&](int) {
         // The kept filter ends before the menu.
         if (s.filtr_trwa) zdejmij_filtr();
         const std::vector<std::string> p = {"   1. cena = 0", "   2. cena < MAX(cena0,cena_PZ)",
                                             "   3. cena0= 0  (cena_sr=0)"};
         if (const int n = menu(16, 20, p); n > 0) niedostepne(ALLTRIM(p[n - 1]));
         return odswiez();
       }},
      {fkey(2),
       [&](int) {
         // The current card's stock is recomputed from its balance fields before the menu.
         if (s.najnowszy) (void)NAPRAW_STAN();  // false: nothing to repair, or said
         const std::vector<std::string> p = {"1. Dowody wystawione na dany towar   ",
                                             "2. Dowody w kolejnosci edycji        ",
                                             "3. Szybka rotacja na kartotece PARTIA"};
         if (const int n = menu(16, 20, p); n > 0) niedostepne(TRIM(p[n - 1]));
         return odswiez();
       }},
      {console::key_alt('R'),
       [&](int) {
         // The warehouse and trimmed index of the highlighted card go into the menu texts.
         const std::string m = a->str("MAG"), i = TRIM(a->str("INDEKS"));
         const std::vector<std::string> p = {
             "1. Rotacja na " + m + " + " + i, "2. Stan rozrachunkow na " + i,
             "3. Stan rozrachunkow na " + i + " z dowodami", "4. Gdzie jest towar gr. " + m};
         if (const int n = menu(14, 20, p, "   ROZLICZENIE TOWARU  "); n > 0) {
           niedostepne(p[n - 1]);
         }
         return odswiez();
       }},
      {fkey(3),
       [&](int) {
         kopia_kart();
         return odswiez();
       }},
      {alt_f(6),
       [&](int) {
         if (s.najnowszy) zmiana_vat(false);
         return odswiez();
       }},
      {shift_f(6),
       [&](int) {
         if (s.najnowszy) zmiana_vat(true);
         return odswiez();
       }},
      {alt_f(7),
       [&](int) {
         if (s.najnowszy) daj_kod(false);
         return odswiez();
       }},
      {shift_f(7),
       [&](int) {
         if (s.najnowszy) daj_kod(true);
         return odswiez();
       }},
      {shift_f(3),
       [&](int) {
         if (s.najnowszy) kopia_kod_cn();
         return odswiez();
       }},
      {console::key_alt('L'),
       [&](int) {
         if (s.najnowszy) zamiana_grupy();
         return odswiez();
       }},
      {alt_f(1),
       [&](int) {
         // The scanner can be switched on only when the table has a KOD13 field.
         if (a->has("KOD13")) AS_SKANER = !AS_SKANER;
         return odswiez();
       }},
      {ctrl_f(3),
       [&](int) {
         const std::string kod = kod_z_klawiatury(0);
         // The lookup moves to the card with that code; a miss is said.
         if (!kod.empty() && !AS_SZUKAJ_KOD(kod)) _OKNO_("NIE ZNALAZťEM"_cp, 2);
         return odswiez();
       }},
      {alt_f(2),
       [&](int) {
         niedostepne("POWTARZAJACE SIE KODY KRESKOWE LUB BRAK KODOW");
         return odswiez();
       }},
      {console::key_alt('P'),
       [&](int) {
         if (s.najnowszy) konwersja_pl(*a);
         return odswiez();
       }},
      {console::key_alt('V'),
       [&](int) {
         // Switches the margin column shown by the browser.
         AS_CENY_ZAKUPU = !AS_CENY_ZAKUPU;
         return odswiez();
       }},
      {console::key_alt('B'),
       [&](int) {
         niedostepne("Towary bez rotacji");
         return odswiez();
       }},
      {'@',
       [&](int) {
         niedostepne("Etykiety polkowe");
         return odswiez();
       }},
      {11,  // Ctrl-K
       [&](int) {
         if (s.najnowszy) ceny_od_pz(*a);
         return odswiez();
       }},
      {console::kKeyAltK,
       [&](int) {
         KALKULATOR();
         return odswiez();
       }},
  };
  // Keys that do what another key does.
  const std::map<int, int> jak = {{console::key_alt('I'), console::kKeyTab},
                                  {alt_f(5), fkey(5)},
                                  {fkey(7), fkey(6)},
                                  {'*', ctrl_f(8)}};
  // With the scanner on, a digit starts a barcode for the current card.
  const Obsluga skaner = [&](int key) {
    // A barcode is taken only in the newest month, on a card of the operator's warehouse.
    if (s.najnowszy && !a->eof() && moja_karta(*a)) {
      const std::string kod = kod_z_klawiatury(key);
      // Only a non-empty code is written; ZAPISZ_KOD13 refuses a code another card has.
      if (!kod.empty()) (void)ZAPISZ_KOD13(kod);  // a refusal is said by it
    }
    return odswiez();
  };
  b.on_key([&](ui::Browser&, int key) {
    // Changing a card ends a kept filter of F6.
    const bool edycja = key == fkey(4) || key == fkey(5) || key == fkey(8) || key == alt_f(5);
    if (edycja && s.filtr_trwa) zdejmij_filtr();
    const auto zamiennik = jak.find(key);
    // An alias picks another key's handler, which still receives the original key.
    const auto k = klawisze.find(zamiennik != jak.end() ? zamiennik->second : key);
    if (k != klawisze.end()) return k->second(key);
    // Digits reach the scanner only when no handler took them.
    if (AS_SKANER && key >= '0' && key <= '9') return skaner(key);
    return ui::BrowseAction::kContinue;
  });
  (void)b.run();  // the register ends with the browse
  // Both filters are removed, so the table is left unfiltered for the code after the browse.
  if (s.filtr_trwa || s.filtr_magazynow) a->clear_filter();
  // The screen saved on entry comes back.
  c.restore(ekran);
}

}  // namespace velt::registers
