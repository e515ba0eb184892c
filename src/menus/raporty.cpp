// The reports menu and its second-level menus.
#include <string>
#include <vector>

#include "core/date.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "menus/menus.h"
#include "menus/podmenu.h"
#include "money/raport.h"
#include "reports/zyskownosc.h"
#include "platform/console/console.h"
#include "registers/doc_types.h"
#include "rights/rights.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "tax/rejestry.h"
#include "ui/dialogs.h"

namespace velt {

using namespace velt::menus;
using rights::PRAWA;
using rights::PRAWA1;

namespace {

// A label of the reports menu with the triangle (code 16) in its last
// column.
std::string z_trojkatem(std::string_view label) {
  constexpr int kWidth = 25;
  if (static_cast<int>(label.size()) >= kWidth) return std::string(label) + "\x10";
  return PADR(label, kWidth - 1) + "\x10";
}

// The periods after August 2020 have the JPK_V7 files.
bool okres_jpk_v7() {
  const std::string hh = store::HH;
  if (hh.size() < 5) return true;
  const int rok = full_year(hh.substr(0, 2));
  const int mies = static_cast<int>(VAL(hh.substr(3, 2)));
  return rok * 100 + mies > 202008;
}

void jpk_vat() {
  if (!okres_jpk_v7()) {
    POZA_WERSJA();
    return;
  }
  const bool kwartal = FILE_X("kwartal.txt");
  if (OKNO(kwartal ? "JPK_V7K (T) / JPK_VAT (N) ?" : "JPK_V7M (T) / JPK_VAT (N) ?", " ")) {
    NIEZBUDOWANA("R", 9);
  } else {
    POZA_WERSJA();
  }
}

}  // namespace

void RAPORTY() {
  WYBOR_Z_ARGUMENTU('1', K_RAPORTY);
  Podmenu m("R", &K_RAPORTY);
  m.top = 1, m.left = 33, m.bottom = 11, m.right = 59;
  const bool f3 = PRAWA1(3), f5 = PRAWA1(5);
  m.add(3, z_trojkatem(" Raporty kasowe"), PRAWA(2) && !f3, _RAPORTY);
  m.add(4, z_trojkatem(" Rejestry VAT"), PRAWA(3) && !f3, _REJESTRY);
  m.add(5, z_trojkatem(" Rotacja towaru"), PRAWA(4), _ROTACJA);
  m.add(6, z_trojkatem(" Obroty z kontrahentami"), PRAWA(5), _OBROTY);
  m.add(7, z_trojkatem(" Zestawienie dowodów"_cp), !f3 && !f5, _ZESTAWIENIE);
  m.add(8, z_trojkatem(" Zyskowność"_cp), PRAWA(6) && !f3, _ZYSKOWNOSC);
  m.add(9, z_trojkatem(" Systemy premiowania"), PRAWA(6) && !f3, _PREMIE);
  // Work on an archived month is not part of this version.
  m.add(10, z_trojkatem(" Raporty z archiwum"), !TRYB_ARCHIWUM(), POZA_WERSJA);
  m.add(14, z_trojkatem(" JPK_VAT"), true, jpk_vat);
  m.add(15, z_trojkatem(" Parametry dowodow do JPK"), true, [] { DBU_RD(true); });
  m.add(16, z_trojkatem(" JPK_FAKTURY"), true, [] { NIEZBUDOWANA("R", 11); });
  m.add(17, z_trojkatem(" JPK_MAGAZYN"), true, [] { NIEZBUDOWANA("R", 12); });
  m.add(18, z_trojkatem(" Export z JPK do VAT_R"), true, POZA_WERSJA);
  for (Pozycja& p : m.items) {
    if (!p.shown) p.action = nullptr;
  }
  m.extra = [] { RAMKA(13, 33, 19, 59); };
  PODMENU(m);
}

namespace menus {

namespace {

PozycjaRaportu raport(std::string label, std::function<void()> action = {}) {
  return {std::move(label), std::move(action)};
}

}  // namespace

void _RAPORTY() {
  std::vector<PozycjaRaportu> items = {
      raport(" Raport dzienny"),
      raport(" Raport kasowy   ver. 0", [] { (void)money::RAP_RK(); }),  // false: left
      raport(" Raport kasowy   ver. 1"),
      raport(" Kasa w poszczegolnych dniach"),
  };
  if (store::JEST_OPERATOR) {
    items.push_back(raport(" Rozliczenie kas"));
    items.push_back(raport(" Sprzedaz operatorow"));
    items.push_back(raport(" Raport dzienny akwizytorow"));
    items.push_back(raport(" Raport dzienny [sprzedaz/koszty]", [] {
      if (!PRAWA(9)) {
        _OKNO_("Brak prawa \"marza na kartotekach\"", 2);
        return;
      }
      POZA_WERSJA();
    }));
    items.push_back(raport(" Historia wplat [KP,NOU,PP w PLN]", [] { (void)money::HISTORIA_WPLAT(); }));
    items.push_back(raport(" Historia wplat [KP,NOU,PP w EUR]", [] { (void)money::HISTORIA_WPLAT("EUR"); }));
    items.push_back(raport(" Raport sprzedaży wg. spz"_cp));
    items.push_back(raport(" Raport kasowy walutowy ver.0"));
    items.push_back(raport(" Wpływy gotówki wg. kodu opiekuna"_cp));
  }
  DRUGI_POZIOM(2, 0, std::move(items));
}

void _REJESTRY() {
  std::vector<PozycjaRaportu> items = {
      // Leaving a register's dialog is the operator's choice: nothing to report.
      raport(" Dzienny rejestr sprzedaży"_cp, [] { (void)tax::REJE_FV(); }),
      raport(" Dzienny rejestr zakupów"_cp, [] { (void)tax::REJE_PZ(); }),
      raport(" Rejestr sprzedaży/zakupów/korekt"_cp, [] { (void)tax::REJ_FV_PZ_MENU(); }),
      raport(" Export rejestru do CDN,EXCEL,XML"),
      raport(" Miesieczne zestawienie rejestrów"_cp),
      raport(" Miesieczne zestawienie rap. dob."),
      raport(" Struktura przesuniec na sklepy"),
      raport(" Zestawienie faktur i rabatow"),
      raport(" Zestawienie rabatów wg.st.VAT"_cp),
      raport(" Zestawienie rabatów wg.st.VAT(2)"_cp),
      raport(" Raport sklepu (1)"),
      raport(" Raport sklepu (2)"),
      raport(" Szczegółowy raport z dz."_cp),
      raport(" Raport VAT"),
      raport(" Gdzie wystepują rożnice groszowe"_cp),
      raport(" Raport z działalności w miesiacu"_cp),
      raport(" Raport sprzedaży komisowej"_cp),
      raport(" Rejestr odwrotnego opodatkowania"),
      raport(" Zestawienie dowodów do KSEF"_cp),
  };
  // Before the first 18 items the receipts of the period are reconciled with
  // the fiscal printer (unless "SD_FISK.---" exists); what could not be is
  // named there.
  DRUGI_POZIOM(5, 24, std::move(items), [](int n) {
    if (n >= 1 && n <= 18) tax::POKAZ_NIENAPRAWIONE(tax::SD_FISK());
  });
}

void _ROTACJA() {
  DRUGI_POZIOM(4, 0,
               {
                   raport(" Ruch na magazynie"),
                   raport(" Buble na magazynie"),
                   raport(" Graficzna ilustracja zapasów"_cp),
                   raport(" Gdzie wzrosły ceny zakupu ?"_cp),
                   raport(" Dowody wystawione na dany towar"),
                   raport(" Dowody wystawione na dany mag."),
                   raport(" Rotacja grupy towarów"_cp),
                   raport(" Rotacja grupy towarów ver. 2"_cp),
                   raport(" Rotacja jednego towaru"),
                   raport(" Zestawienie sprzedazy w okresie"),
                   raport(" Zestawienie zakupów w okresie"_cp),
                   raport(" Co pobrano do zlecenia"),
                   raport(" Zestawienie zleceń po kosztach"_cp),
                   raport(" Rozliczenie opakowań"_cp),
                   raport(" Korekty do danej faktury"),
               });
}

void _OBROTY() {
  DRUGI_POZIOM(5, 0,
               {
                   raport(" Zestawienie obrotow z kontrah."),
                   raport(" Obroty z wybranym kontrahentem"),
                   raport(" Co kupuje dany odbiorca"),
                   raport(" Co kupiono od danego dostawcy"),
                   raport(" Co sprzedano od danego dostawcy"),
                   raport(" Salda naleznosci - zobowiazan"),
                   raport(" Sprzedaz za okres dla grupy odb."),
                   raport(" Komu wydano dany towar ?"),
                   raport(" Zestawienie rachunkow sprzedazy"),
                   raport(" Zestawienie rachunkow wg. sp.z."),
                   raport(" W jakiej cenie sprzedawano towar"),
                   raport(" Jaka byla sprzedaz grupy towarow"),
                   raport(" Tracimy klientow D10,D30,D90,ROK"),
                   raport(" Zestawienie dostawca<->odbiorca"),
                   raport(" Niesolidni klienci"),
                   raport(" Faktury niezapłacone !!!!!"_cp, [] { NIEZBUDOWANA("R4", 16); }),
                   raport(" Mija termin platnosci za .. dni"),
               });
}

void _ZESTAWIENIE() {
  DRUGI_POZIOM(6, 0,
               {
                   raport(" Zestawienie dowodów"_cp),
                   raport(" Zestawienie korekt"),
                   raport(" Zestawienie dowodów wg. P_H_U"_cp),
                   raport(" Porównanie dowodów ZB i BO"_cp),
                   raport(" Sprawdzenie brakujacych numerów"_cp),
                   raport(" Podglad skasowanego dowodu WZ"),
                   raport(" Odchylenie od cen ewidencyjnych"),
                   raport(" Prawdziwa data i czas wystaw.dow"),
                   raport(" Porownanie dow. WZ z dow.sprzed."),
                   raport(" Sprawdzenie stawek podatku VAT"),
               });
}

void _ZYSKOWNOSC() {
  DRUGI_POZIOM(7, 0,
               {
                   // Esc or an inverted range ends the report: nothing to report.
                   raport(" Zyskowność grup towarowych"_cp, [] { (void)reports::RAP_DMG(); }),
                   raport(" Zyskowność w grupie towarowej"_cp),
                   raport(" Zyskowność w miesiacu"_cp),
                   raport(" Zyskowność wg. dostawcow"_cp),
                   raport(" Zyskowność u dostawcy"_cp),
                   raport(" Zyskowność wg. odbiorcow"_cp),
                   raport(" Zyskowność u odbiorcy"_cp),
                   raport(" Gdzie spadaja obroty (miesiace)"),
                   raport(" Gdzie spadaja obroty   (lata)"),
                   raport(" Kiedy ludzie kupuja"),
                   raport(" Kim sa nasi klienci"),
                   raport(" Gdzie udzielono rabatu"),
                   raport(" Zestawienie strat na sprzedaży"_cp),
                   raport(" Sprzedaż ponizej ceny minimalnej"_cp),
                   raport(" Raport sprzedazy w/g grup"),
               });
}

void _PREMIE() {
  DRUGI_POZIOM(8, 0,
               {
                   raport(" Komu przypisano sprzedaż"_cp),
                   raport(" Rozliczenie akwizytorow"),
                   raport(" Kto sprzedal dany towar"),
                   raport(" Komu przypisano sprzedaz ver.2"),
                   raport(" Ile marzy jest w zaplatach ?"),
               });
}

}  // namespace menus

}  // namespace velt
