// The card editor: the card's layout on rows 0-13, the price table with
// its net/gross/margin arithmetic, adding and deleting cards.
#include <cmath>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "registers/damage.h"
#include "registers/prices.h"
#include "registers/stock_cards.h"
#include "registers/stock_cards_internal.h"
#include "registers/unique_key.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::registers {

using namespace as;
using namespace stock_detail;
using rights::PRAWA;

namespace stock_detail {

namespace {

// Display values of the price table, derived from the working copy.
struct TabelaCen {
  double vat = 0, vatm = 0;
  double marza = 0, marzam = 0, marza_uz = 0;                 // as computed
  double pole_marza = 0, pole_marzam = 0, pole_marza_uz = 0;  // as shown (0 when blank)
  double stawka = 0;  // the rate the table was computed with
};
TabelaCen g_t;

double baza() {
  return MOJMAX(M_CENA0, M_CENA_PZ);
}
double stawka() {
  return STAWKA(M_PODATEK0);
}

// A card without an agreed price gets one proposed at base + 1 %, when the
// operator may set selling prices: on opening the form, and once the base
// is known on a new card.
void proponuj_uzgodniona() {
  const xbase::WorkArea* a = store::AREA(2);
  if (a != nullptr && a->has("CENA_UZ") && ROUND(M_CENA_UZ, 2) == 0 && PRAWA(7) &&
      (PRAWA(11) || M_CENA2 == 0)) {
    M_CENA_UZ = PROPOZYCJA_CENA_UZ(baza());
  }
}
double pokazana(double marza) {
  return MARZA_WIDOCZNA(marza) ? marza : 0;
}

// Net-based figures of the table after a change of base, rate or prices.
void przelicz_pokaz() {
  const double b = baza();
  g_t.stawka = stawka();
  g_t.vat = ROUND(M_CENA2 - M_CENA, 2);
  g_t.vatm = ROUND(M_CENA2M - M_CENAM, 2);
  g_t.marza = MARZA(M_CENA, b);
  g_t.marzam = MARZA(M_CENAM, b);
  g_t.marza_uz = MARZA(M_CENA_UZ, b);
  g_t.pole_marza = pokazana(g_t.marza);
  g_t.pole_marzam = pokazana(g_t.marzam);
  g_t.pole_marza_uz = pokazana(g_t.marza_uz);
}

void ustaw_liste(const Cena& c) {
  M_CENA = c.netto;
  M_CENA2 = c.brutto;
  g_t.vat = c.vat;
  // A minimum above the new list price follows it.
  const Cena m = OGRANICZ_MINIMUM(Cena{M_CENAM, g_t.vatm, M_CENA2M, 0}, c);
  M_CENAM = m.netto;
  M_CENA2M = m.brutto;
}

void ustaw_minimum(const Cena& c) {
  const Cena lista{M_CENA, ROUND(M_CENA2 - M_CENA, 2), M_CENA2, 0};
  const Cena m = OGRANICZ_MINIMUM(c, lista);
  M_CENAM = m.netto;
  M_CENA2M = m.brutto;
}

bool widac_ceny_zakupu() {
  return PRAWA(9) && AS_CENY_ZAKUPU;
}

std::string ilosc_txt(double x) {
  return STR(x, 13, J_I3 == "3" ? 3 : 2);
}

// The weight follows the barcode on row 13, left of the last receipt.
int kolumna_wagi(const xbase::WorkArea* a) {
  return a != nullptr && a->has("KOD13") ? 7 + store::LEN_KOD13 : 0;
}

const char* kNaglowekCen = " %   Cena netto   \xB3         VAT  \xB3   Cena brutto   ";

}  // namespace

// The fixed texts of the card layout and the right-hand panel.
void ETYKIETY_AS() {
  auto& c = console::con();
  const xbase::WorkArea* a = store::AREA(2);
  c.clear(0, 0, 13, 79);
  c.say(0, 0, "Magazyn           :");
  c.say(0, 23, "Indeks :");
  c.say(2, 0, "Nazwa             :");
  c.say(3, 0, "Jednostka miary:");
  c.say(3, 21, "PKWiU:");
  c.say(3, 38, "VAT");
  if (a != nullptr && a->has("GR_TOW")) c.say(3, 47, "GTU");
  if (widac_ceny_zakupu()) {
    c.say(4, 0, J_ODCH == "T" ? "Cena ewidencyjna  :" : "Cena sredniowazona:");
    c.say(5, 0, "Cena zakupu (PZ)  :");
    c.say(5, 36, "Marza % ");
  }
  c.say(4, 36, "Gr");
  if (a != nullptr && a->has("NAZWA1")) c.say(6, 0, "Nazwa 2:");
  if (a != nullptr && !a->has("NAZWA1")) {
    c.say(6, 0, "Atest:");
    c.say(6, 31, "W opak.");
  }
  c.say(7, 0, "Producent :");
  c.say(7, 33, "Kraj");
  if (a != nullptr && a->has("KOD_CN")) c.say(7, 53, "KOD CN");
  c.say(8, 0, kNaglowekCen);
  if (a != nullptr && a->has("CENA_UZ")) c.say(9, 20, "cena uzgodniona");
  c.say(12, 0, "Dostawca  :");
  c.say(12, 21, "Tez");
  c.say(12, 30, "Rab");
  if (J_MIN_MAX == "T") {
    c.say(12, 41, "Min");
    c.say(12, 52, "Max");
    c.say(12, 63, "Zam");
  }
  if (a != nullptr && a->has("KOD13")) c.say(13, 0, "Kod:");
  if (a != nullptr && a->has("WAGA")) c.say(13, kolumna_wagi(a), "Waga :");
}

// The right-hand panel, the last receipt and the margins shown as text.
void PANEL_AS() {
  auto& c = console::con();
  const auto linia = [&](int row, std::string_view label, double x) {
    c.say(row, 53, std::string(label) + ilosc_txt(x).substr(0, 27 - label.size()));
  };
  linia(0, "BO roku   :  ", M_N_BO_I);
  linia(1, "Przyjeto  : +", M_N_P_I);
  linia(2, " Wydano    : -", M_N_R_I);
  linia(3, "BO okresu :  ", M_B_BO_I);
  linia(4, "Przyjeto  : +", M_B_P_I);
  linia(5, " Wydano    : -", M_B_R_I);
  linia(6, "Na stanie :  ", M_ILOSC);
  std::string pz = M_S_Z_PZ + " " + M_DATA_PZ.to_text() + " " + TRIM(M_RD_PZ) + "-" +
                   ALLTRIM(M_NRD_PZ) + " " + ALLTRIM(ilosc_txt(M_ILOSC_PZ)) + " " +
                   ALLTRIM(ilosc_txt(M_ILOSC_SD)) + "SD";
  c.say(13, 53, PADR(pz, 27));
  const xbase::WorkArea* a = store::AREA(2);
  if (a != nullptr && a->has("CENA3") && widac_ceny_zakupu()) {
    const double m = MARZA_EKSPORTU(M_CENA3, stawka(), baza());
    c.say(9, 56,
          MARZA_EKSPORTU_WIDOCZNA(m) ? STR(m, 6, 1) : std::string("\xC4\xC4\xC4\xC4\xC4\xC4"));
  }
}

// The card's fields bound to the working copy. `edycja` false builds every
// field for display only.
void POLA_AS(ui::Form& f, bool edycja, bool nowa) {
  const xbase::WorkArea* a = store::AREA(2);
  const auto ma = [&](const char* n) { return a != nullptr && a->has(n); };
  const bool zmiany = edycja && (PRAWA(7) || PRAWA(8));
  const auto tylko = [&](bool mozna) { return [mozna] { return mozna; }; };
  const bool zakup = widac_ceny_zakupu();
  const bool historia = !nowa && AS_MA_HISTORIE();
  const std::string kod_pic(static_cast<std::size_t>(store::LEN_KOD13), '!');

  f.text(0, 20, M_MAG, "!").when(tylko(zmiany && !nowa && !historia)).valid([] {
    return !ALLTRIM(M_MAG).empty() && M_MAG != "0";
  });
  f.text(0, 32, M_INDEKS, "!!!!!!!!").when(tylko(zmiany && !nowa && !historia));
  const bool nazwa_wolno = !chroniona_nazwa(M_NAZWA) || PRAWA(1);
  f.text(2, 20, M_NAZWA, J_NAZWA.find("EXPORT") != std::string::npos ? "" : "@!")
      .when(tylko(zmiany && nazwa_wolno));
  f.text(3, 17, M_JM).when(tylko(zmiany));
  f.text(3, 27, M_PKWIU).when(tylko(zmiany));
  f.text(3, 42, M_PODATEK0, M_PODATEK0.size() == 4 ? "!!!!" : "!!")
      .when(tylko(zmiany && PRAWA(11)))
      .valid([&f] {
        M_PODATEK0 = NORMUJ_VAT(M_PODATEK0, vat_opcje());
        if (stawka() != g_t.stawka) {
          ustaw_liste(Z_NETTO(M_CENA, stawka(), baza()));
          ustaw_minimum(Z_NETTO(M_CENAM, stawka(), baza()));
        }
        przelicz_pokaz();
        f.display();
        PANEL_AS();
        return true;
      });
  if (ma("GR_TOW")) f.text(3, 51, M_GR_TOW, "!!").when(tylko(zmiany));
  if (zakup) {
    f.number(4, 20, M_CENA0, J_ODCH == "T" ? "99999999999.99" : "999999999.9999")
        .when(tylko(zmiany && std::fabs(M_ILOSC) < 0.0005))
        .valid([&f] {
          proponuj_uzgodniona();
          przelicz_pokaz();
          f.display();
          return true;
        });
    f.number(5, 20, M_CENA_PZ, "999999999.9999").when(tylko(zmiany && PRAWA(11))).valid([&f] {
      proponuj_uzgodniona();
      przelicz_pokaz();
      f.display();
      return true;
    });
  }
  f.text(4, 39, M_T_W_O_K, "!!!!!!!!").when(tylko(zmiany)).valid([] {
    M_T_W_O_K = PADR(LTRIM(M_T_W_O_K), 8);
    if (!FILE_X("T_W_O_K.TXT") || J_MAG_K.find(M_MAG) != std::string::npos) return true;
    const std::string lista = CZYT_TXT("T_W_O_K.TXT");
    if (lista.empty() ||
        ("," + lista + ",").find("," + ALLTRIM(M_T_W_O_K) + ",") != std::string::npos) {
      return true;
    }
    _OKNO_("Nie ma takiej grupy: " + ALLTRIM(M_T_W_O_K), 2);
    return false;
  });
  if (ma("NAZWA1")) {
    f.text(6, 9, M_NAZWA1).when(tylko(zmiany));
  } else {
    f.text(6, 7, M_ATEST).when(tylko(zmiany));
    f.number(6, 39, M_OP, "9999.99").when(tylko(zmiany));
  }
  f.text(7, 12, M_PRODUCENT).when(tylko(zmiany));
  f.text(7, 38, M_KRAJ).when(tylko(zmiany));
  if (ma("KOD_CN")) f.text(7, 60, M_KOD_CN).when(tylko(zmiany));

  // The price table.
  const bool sprzedaz = zmiany && PRAWA(7) && (PRAWA(11) || M_CENA2 == 0);
  if (zakup) {
    f.number(10, 0, g_t.pole_marza, "999.9")
        .blank_if([] { return !MARZA_WIDOCZNA(g_t.marza); })
        .when(tylko(sprzedaz && PRAWA(11)))
        .valid([&f] {
      if (ROUND(g_t.pole_marza, 1) != ROUND(pokazana(g_t.marza), 1)) {
        ustaw_liste(Z_MARZY(g_t.pole_marza, stawka(), baza()));
        const double typed = g_t.pole_marza;
        przelicz_pokaz();
        g_t.marza = typed;
        g_t.pole_marza = pokazana(typed);
      }
      f.display();
      return true;
    });
  }
  f.number(10, 6, M_CENA, "999999999.99").when(tylko(sprzedaz && J_PZ != "T")).valid([&f] {
    ustaw_liste(Z_NETTO(M_CENA, stawka(), baza()));
    przelicz_pokaz();
    f.display();
    return true;
  });
  f.number(10, 20, g_t.vat, "999999999.99").when(tylko(false));
  f.number(10, 36, M_CENA2, "999999999.99").when(tylko(sprzedaz)).valid([&f] {
    ustaw_liste(Z_BRUTTO(M_CENA2, stawka(), baza()));
    przelicz_pokaz();
    f.display();
    return true;
  });
  if (ma("CENA3"))
    f.number(10, 53, M_CENA3, "999999999.99").when(tylko(sprzedaz)).valid([] {
      PANEL_AS();
      return true;
    });
  if (J_POZIOM > 1) {
    const bool minimum = zmiany && PRAWA(7) && PRAWA(11) && (PRAWA(9) || M_CENA2M == 0);
    if (zakup) {
      f.number(11, 0, g_t.pole_marzam, "999.9")
          .blank_if([] { return !MARZA_WIDOCZNA(g_t.marzam); })
          .when(tylko(minimum))
          .valid([&f] {
        if (ROUND(g_t.pole_marzam, 1) != ROUND(pokazana(g_t.marzam), 1)) {
          ustaw_minimum(Z_MARZY(g_t.pole_marzam, stawka(), baza()));
        }
        przelicz_pokaz();
        f.display();
        return true;
      });
    }
    f.number(11, 6, M_CENAM, "999999999.99").when(tylko(minimum && J_PZ != "T")).valid([&f] {
      ustaw_minimum(Z_NETTO(M_CENAM, stawka(), baza()));
      przelicz_pokaz();
      f.display();
      return true;
    });
    f.number(11, 20, g_t.vatm, "999999999.99").when(tylko(false));
    f.number(11, 36, M_CENA2M, "999999999.99").when(tylko(minimum)).valid([&f] {
      ustaw_minimum(Z_BRUTTO(M_CENA2M, stawka(), baza()));
      przelicz_pokaz();
      f.display();
      return true;
    });
  }
  if (ma("CENA_UZ")) {
    if (zakup) {
      f.number(9, 0, g_t.pole_marza_uz, "999.9")
          .blank_if([] { return !MARZA_WIDOCZNA(g_t.marza_uz); })
          .when(tylko(sprzedaz))
          .valid([&f] {
        if (ROUND(g_t.pole_marza_uz, 1) != ROUND(pokazana(g_t.marza_uz), 1)) {
          M_CENA_UZ = NEWROUND(baza() * (1 + g_t.pole_marza_uz / 100), 2);
        }
        przelicz_pokaz();
        f.display();
        return true;
      });
    }
    f.number(9, 6, M_CENA_UZ, "999999999.99").when(tylko(sprzedaz)).valid([&f] {
      przelicz_pokaz();
      f.display();
      return true;
    });
  }

  f.text(12, 12, M_ODB, "!!!!!!!!").when(tylko(zmiany));
  f.number(12, 25, M_TEZ, "9999").when(tylko(zmiany)).valid([] { return M_TEZ >= 0; });
  f.number(12, 34, M_UPUST0, "999.99").when(tylko(zmiany));
  if (J_MIN_MAX == "T") {
    f.number(12, 45, M_PMIN, "999999").when(tylko(zmiany));
    f.number(12, 56, M_PMAX, "999999").when(tylko(zmiany));
    f.number(12, 67, M_PZAM, "999999").when(tylko(zmiany));
  }
  if (ma("KOD13")) f.text(13, 5, M_KOD13, kod_pic).when(tylko(zmiany));
  if (ma("WAGA")) f.number(13, kolumna_wagi(a) + 7, M_WAGA, "9999.999").when(tylko(zmiany));
}

// The card of the working copy on rows 0-13.
void VIEW_AS() {
  przelicz_pokaz();
  ETYKIETY_AS();
  ui::Form f;
  POLA_AS(f, false, false);
  f.display();
  PANEL_AS();
}

}  // namespace stock_detail

namespace {

// Whether another card than record `rec` has this warehouse and index.
// Another card than `rec` holds the key; nullopt after a damaged index was
// named. The pointer goes back where it was.
std::optional<bool> inna_karta(std::string_view mag, std::string_view indeks, std::uint32_t rec) {
  xbase::WorkArea* a = store::AREA(2);
  const std::uint32_t here = a->recno();
  const std::optional<bool> jest = szukaj_karty(mag, indeks);
  const bool inna = jest.value_or(false) && a->recno() != rec;
  bool uszkodzony = !jest;
  if (!sprawny(a->go_to(here), uszkodzony) || !jest) return std::nullopt;
  return inna;
}

void ostrzez_po_zapisie() {
  const std::string w = OSTRZEZENIE_CEN(M_CENA, MOJMAX(M_CENA0, M_CENA_PZ),
                                        J_NAZWA.find("PROD") != std::string::npos);
  if (!w.empty()) _OKNO_(w, 2);
}

// The form on the working copy; true when it ended other than by Esc.
bool edytuj(bool nowa) {
  auto& c = console::con();
  const auto ekran = c.save(0, 0, 13, 79);
  proponuj_uzgodniona();
  przelicz_pokaz();
  ETYKIETY_AS();
  PANEL_AS();
  ui::Form f;
  POLA_AS(f, true, nowa);
  if (!PRAWA(7) && !PRAWA(8)) {
    f.display();
    (void)c.inkey(console::kWaitForever);  // any key closes the view
    c.restore(ekran);
    return false;
  }
  const bool ok = f.read();
  if (!ok) c.restore(ekran);
  return ok;
}

}  // namespace

bool AS_EDYCJA(std::string_view tryb) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return false;
  const bool nowa = tryb == "NOWY";
  if (!nowa) {
    if (a->eof()) return false;
    AS_READ();
  }
  const std::string mag0 = M_MAG, indeks0 = M_INDEKS;
  const std::uint32_t rec = a->recno();
  while (true) {
    if (!edytuj(nowa)) return false;
    if (!nowa && (M_MAG != mag0 || PADR_INDEKS(M_INDEKS) != indeks0)) {
      const std::optional<bool> inna = inna_karta(M_MAG, M_INDEKS, rec);
      if (!inna) return false;  // a damaged index, named
      if (*inna) {
        _OKNO_("MASZ JUZ TAKI INDEKS", 2);
        continue;
      }
    }
    break;
  }
  if (nowa) return true;  // the caller appends and saves
  const bool klucz_zmieniony = M_MAG != mag0 || PADR_INDEKS(M_INDEKS) != indeks0;
  if (!klucz_zmieniony) {
    if (!AS_REP()) return false;
  } else {
    // Another workstation may have taken the new key since the check above.
    store::SELECT(2);
    bool uszkodzony = false;
    const KeySave zapis = save_with_unique_key(
        15,
        [&] {
          const std::optional<bool> inna = inna_karta(M_MAG, M_INDEKS, rec);
          uszkodzony = !inna;
          // A pointer that did not come back to the card must not take the save.
          return inna.value_or(true) || a->recno() != rec;
        },
        [] { return AS_REP(); });
    if (zapis == KeySave::kKeyTaken && !uszkodzony) _OKNO_("MASZ JUZ TAKI INDEKS", 2);
    if (zapis == KeySave::kNotLocked) _OKNO_("Kartoteka zajeta - nie zapisalem", 3);
    if (zapis != KeySave::kSaved) return false;
  }
  ostrzez_po_zapisie();
  return true;
}

namespace {

// The rest of adding a card whose key is in the working copy: refused when
// the warehouse is not the operator's or the card exists, then the editor,
// then the append under the table lock with the key looked up again.
bool dopisz_wpisana(const console::ScreenRegion& ekran) {
  xbase::WorkArea* a = store::AREA(2);
  auto& c = console::con();
  if (!MOJ_MAGAZYN(M_MAG)) {
    _OKNO_("Baw sie czyms innym", 2);
    c.restore(ekran);
    return false;
  }
  const std::uint32_t byla = a->recno();
  const std::optional<bool> jest = szukaj_karty(M_MAG, M_INDEKS);
  if (jest.value_or(false)) return false;  // the browser shows the card found
  // The seek that found nothing left the table past its end: a card not
  // added leaves the browser where it was.
  auto nie_dodana = [&] {
    bool zgloszone = !jest;
    (void)sprawny(a->go_to(byla), zgloszone);  // a failure is named; nothing was added
    return false;
  };
  if (!jest) {
    // A damaged index: nothing is typed that could not be added.
    c.restore(ekran);
    return nie_dodana();
  }
  if (M_MAG == "U" && ALLTRIM(M_INDEKS) == "KOREKTA") {
    M_NAZWA = PADR(ALLTRIM(M_INDEKS) + ".TXT", static_cast<int>(M_NAZWA.size()));
    M_JM = "---";
    M_PODATEK0 = NORMUJ_VAT("23", vat_opcje());
  }
  if (!edytuj(true) || ALLTRIM(M_NAZWA).empty()) {
    c.restore(ekran);
    return nie_dodana();
  }
  store::SELECT(2);
  // Another workstation may have added the same card while this one was
  // typed: the key is looked up again under the table's lock.
  bool uszkodzony = false;
  const auto dopisano = store::ADD_REC_UNIKALNY(15, [&uszkodzony] {
    const std::optional<bool> inna = inna_karta(M_MAG, M_INDEKS, 0);
    uszkodzony = !inna;
    return inna.value_or(true);
  });
  if (dopisano == store::Dopisanie::kKluczZajety) {
    if (!uszkodzony) _OKNO_("MASZ JUZ TAKI INDEKS", 2);
    c.restore(ekran);
    return false;
  }
  if (dopisano != store::Dopisanie::kDodano) {
    _OKNO_("Karta nie dopisana - sprobuj za chwile", 3);  // fits the window
    return nie_dodana();
  }
  if (!AS_REP()) {
    // The blank record appended for it goes again; a blank left behind is
    // named so that it can be deleted.
    store::Writes w;
    w += a->delete_record();
    w += a->unlock();
    (void)w.report("Zostala pusta karta");  // it shows the failure itself
    return nie_dodana();
  }
  ostrzez_po_zapisie();
  return true;
}

}  // namespace

bool AS_DOPISZ(bool kopia) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return false;
  if (kopia && !a->eof()) {
    AS_READ();
    for (double* q :
         {&M_ILOSC, &M_REZERWA, &M_REZERWA0, &M_N_BO_I, &M_N_P_I, &M_N_R_I, &M_N_BO_W, &M_B_BO_I,
          &M_B_P_I, &M_B_R_I, &M_B_BO_W, &M_B_R_I_SD, &M_ILOSC_PZ, &M_ILOSC_SD}) {
      *q = 0;
    }
    M_MAG = " ";
    M_INDEKS = std::string(8, ' ');
    M_DATA_INI = Date::today();
    M_DATA_PZ = M_DATA_SD = Date();
  } else {
    AS_ZER();
  }
  odczyt_pusty();

  auto& c = console::con();
  const auto ekran = c.save(0, 0, 13, 79);
  ETYKIETY_AS();
  ui::Form kod;
  kod.text(0, 20, M_MAG, "!").valid([] { return M_MAG != "0"; });
  kod.text(0, 32, M_INDEKS, "!!!!!!!!");
  if (!kod.read() || ALLTRIM(M_MAG).empty() || ALLTRIM(M_INDEKS).empty()) {
    c.restore(ekran);
    return false;
  }
  M_INDEKS = PADR_INDEKS(M_INDEKS);
  return dopisz_wpisana(ekran);
}

bool AS_DOPISZ_KARTE(std::string_view mag, std::string_view indeks) {
  if (store::AREA(2) == nullptr) return false;
  AS_ZER();
  odczyt_pusty();
  M_MAG = PADR(mag, 1);
  M_INDEKS = PADR_INDEKS(indeks);
  auto& c = console::con();
  const auto ekran = c.save(0, 0, 13, 79);
  ETYKIETY_AS();
  return dopisz_wpisana(ekran);
}

bool AS_KASUJ() {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || a->eof()) return false;
  const std::string mag = ALLTRIM(a->str("MAG"));
  if (!MOJ_MAGAZYN(mag) && !mag.empty()) {
    _OKNO_("Baw sie czyms innym", 2);
    return false;
  }
  if (AS_MA_HISTORIE() && !mag.empty() && mag != "0") {
    _OKNO_("NIE MASZ PRAWA", 2);
    return false;
  }
  if (!OKNO("CHCESZ  SKASOWAC  POZYCJE  ?", "T")) return false;
  WybranyObszar wybor(2);
  if (!store::REC_LOCK(15)) {
    _OKNO_("Karta zajeta na innej stacji - nie skasowana", 3);
    return false;
  }
  store::Writes w;
  w += a->delete_record();
  if (!store::write_or_drop(*a, w)) return w.report("Nie skasowalem karty");
  (void)w.report("Karta skasowana, blad zapisu");  // shown; the deletion stands
  return true;
}

}  // namespace velt::registers
