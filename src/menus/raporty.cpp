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
#include "tax/jpk_ekran.h"
#include "tax/ksef_rap.h"
#include "tax/rejestry.h"
#include "ui/dialogs.h"

namespace velt {

using namespace velt::menus;
using rights::PRAWA;
using rights::PRAWA1;

namespace {

// A label of the reports menu with the triangle (code 16) in its last
// column.
std::string with_triangle(std::string_view label) {
  constexpr int kWidth = 25;
  if (static_cast<int>(label.size()) >= kWidth) return std::string(label) + "\x10";
  return PADR(label, kWidth - 1) + "\x10";
}

// The periods after August 2020 have the JPK_V7 files.
bool jpk_v7_period() {
  const std::string hh = store::HH;
  if (hh.size() < 5) return true;
  const int rok = full_year(hh.substr(0, 2));
  const int mies = static_cast<int>(VAL(hh.substr(3, 2)));
  return rok * 100 + mies > 202008;
}

void jpk_vat() {
  if (!jpk_v7_period()) {
    POZA_WERSJA();
    return;
  }
  const bool kwartal = FILE_X("kwartal.txt");
  if (OKNO(kwartal ? "JPK_V7K (T) / JPK_VAT (N) ?" : "JPK_V7M (T) / JPK_VAT (N) ?", " ")) {
    (void)tax::JPK_V7M(kwartal ? "2" : "1");  // the run says itself why it wrote nothing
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
  m.add(3, with_triangle(" Raporty kasowe"), PRAWA(2) && !f3, _RAPORTY);
  m.add(4, with_triangle(" Rejestry VAT"), PRAWA(3) && !f3, _REJESTRY);
  m.add(5, with_triangle(" Rotacja towaru"), PRAWA(4), _ROTACJA);
  m.add(6, with_triangle(" Obroty z kontrahentami"), PRAWA(5), _OBROTY);
  m.add(7, with_triangle(" Zestawienie dowodów"_cp), !f3 && !f5, _ZESTAWIENIE);
  m.add(8, with_triangle(" Zyskowność"_cp), PRAWA(6) && !f3, _ZYSKOWNOSC);
  m.add(9, with_triangle(" Systemy premiowania"), PRAWA(6) && !f3, _PREMIE);
  // Work on an archived month is not part of this version.
  m.add(10, with_triangle(" Raporty z archiwum"), !TRYB_ARCHIWUM(), POZA_WERSJA);
  m.add(14, with_triangle(" JPK_VAT"), true, jpk_vat);
  m.add(15, with_triangle(" Parametry dowodow do JPK"), true, [] { DBU_RD(true); });
  // Each run shows its own outcome; the menu goes on either way.
  m.add(16, with_triangle(" JPK_FAKTURY"), true, [] {
    (void)tax::CDN_XML("FAKTURY");  // it says itself why it wrote nothing
  });
  m.add(17, with_triangle(" JPK_MAGAZYN"), true, [] {
    (void)tax::CDN_XML("MAGAZYN");  // it says itself why it wrote nothing
  });
  m.add(18, with_triangle(" Export z JPK do VAT_R"), true, POZA_WERSJA);
  for (Pozycja& p : m.items) {
    if (!p.shown) p.action = nullptr;
  }
  m.extra = [] { RAMKA(13, 33, 19, 59); };
  PODMENU(m);
}

namespace menus {

namespace {

ReportItem report_item(std::string label, std::function<void()> action = {}) {
  return {std::move(label), std::move(action)};
}

}  // namespace

void _RAPORTY() {
  std::vector<ReportItem> items = {
      report_item(" Raport dzienny"),
      report_item(" Raport kasowy   ver. 0", [] { (void)money::RAP_RK(); }),  // false: left
      report_item(" Raport kasowy   ver. 1"),
      report_item(" Kasa w poszczegolnych dniach"),
  };
  if (store::JEST_OPERATOR) {
    items.push_back(report_item(" Rozliczenie kas"));
    items.push_back(report_item(" Sprzedaz operatorow"));
    items.push_back(report_item(" Raport dzienny akwizytorow"));
    items.push_back(report_item(" Raport dzienny [sprzedaz/koszty]", [] {
      if (!PRAWA(9)) {
        _OKNO_("Brak prawa \"marza na kartotekach\"", 2);
        return;
      }
      POZA_WERSJA();
    }));
    items.push_back(report_item(" Historia wplat [KP,NOU,PP w PLN]", [] {
      (void)money::HISTORIA_WPLAT();  // false: left with Esc or said there
    }));
    items.push_back(report_item(" Historia wplat [KP,NOU,PP w EUR]", [] {
      (void)money::HISTORIA_WPLAT("EUR");  // false: left with Esc or said there
    }));
    items.push_back(report_item(" Raport sprzedaży wg. spz"_cp));
    items.push_back(report_item(" Raport kasowy walutowy ver.0"));
    items.push_back(report_item(" Wpływy gotówki wg. kodu opiekuna"_cp));
  }
  DRUGI_POZIOM(2, 0, std::move(items));
}

void _REJESTRY() {
  std::vector<ReportItem> items = {
      // Leaving a register's dialog is the operator's choice: nothing to report.
      report_item(" Dzienny rejestr sprzedaży"_cp,
                  [] {
                    (void)tax::REJE_FV();  // left by the operator: nothing to report
                  }),
      report_item(" Dzienny rejestr zakupów"_cp,
                  [] {
                    (void)tax::REJE_PZ();  // left by the operator: nothing to report
                  }),
      report_item(" Rejestr sprzedaży/zakupów/korekt"_cp,
                  [] {
                    (void)tax::REJ_FV_PZ_MENU();  // left by the operator: nothing to report
                  }),
      report_item(" Export rejestru do CDN,EXCEL,XML"),
      report_item(" Miesieczne zestawienie rejestrów"_cp),
      report_item(" Miesieczne zestawienie rap. dob."),
      report_item(" Struktura przesuniec na sklepy"),
      report_item(" Zestawienie faktur i rabatow"),
      report_item(" Zestawienie rabatów wg.st.VAT"_cp),
      report_item(" Zestawienie rabatów wg.st.VAT(2)"_cp),
      report_item(" Raport sklepu (1)"),
      report_item(" Raport sklepu (2)"),
      report_item(" Szczegółowy raport z dz."_cp),
      report_item(" Raport VAT"),
      report_item(" Gdzie wystepują rożnice groszowe"_cp),
      report_item(" Raport z działalności w miesiacu"_cp),
      report_item(" Raport sprzedaży komisowej"_cp),
      report_item(" Rejestr odwrotnego opodatkowania",
                  [] {
                    (void)tax::REJ_ODWROTNE();  // left, or refused with its message
                  }),
      report_item(" Zestawienie dowodów do KSEF"_cp, [] { (void)tax::RAP_KSEF(); }),  // false: left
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
                   report_item(" Ruch na magazynie"),
                   report_item(" Buble na magazynie"),
                   report_item(" Graficzna ilustracja zapasów"_cp),
                   report_item(" Gdzie wzrosły ceny zakupu ?"_cp),
                   report_item(" Dowody wystawione na dany towar"),
                   report_item(" Dowody wystawione na dany mag."),
                   report_item(" Rotacja grupy towarów"_cp),
                   report_item(" Rotacja grupy towarów ver. 2"_cp),
                   report_item(" Rotacja jednego towaru"),
                   report_item(" Zestawienie sprzedazy w okresie"),
                   report_item(" Zestawienie zakupów w okresie"_cp),
                   report_item(" Co pobrano do zlecenia"),
                   report_item(" Zestawienie zleceń po kosztach"_cp),
                   report_item(" Rozliczenie opakowań"_cp),
                   report_item(" Korekty do danej faktury"),
               });
}

void _OBROTY() {
  DRUGI_POZIOM(5, 0,
               {
                   report_item(" Zestawienie obrotow z kontrah."),
                   report_item(" Obroty z wybranym kontrahentem"),
                   report_item(" Co kupuje dany odbiorca"),
                   report_item(" Co kupiono od danego dostawcy"),
                   report_item(" Co sprzedano od danego dostawcy"),
                   report_item(" Salda naleznosci - zobowiazan"),
                   report_item(" Sprzedaz za okres dla grupy odb."),
                   report_item(" Komu wydano dany towar ?"),
                   report_item(" Zestawienie rachunkow sprzedazy"),
                   report_item(" Zestawienie rachunkow wg. sp.z."),
                   report_item(" W jakiej cenie sprzedawano towar"),
                   report_item(" Jaka byla sprzedaz grupy towarow"),
                   report_item(" Tracimy klientow D10,D30,D90,ROK"),
                   report_item(" Zestawienie dostawca<->odbiorca"),
                   report_item(" Niesolidni klienci"),
                   report_item(" Faktury niezapłacone !!!!!"_cp, [] { NIEZBUDOWANA("R4", 16); }),
                   report_item(" Mija termin platnosci za .. dni"),
               });
}

void _ZESTAWIENIE() {
  DRUGI_POZIOM(6, 0,
               {
                   report_item(" Zestawienie dowodów"_cp),
                   report_item(" Zestawienie korekt"),
                   report_item(" Zestawienie dowodów wg. P_H_U"_cp),
                   report_item(" Porównanie dowodów ZB i BO"_cp),
                   report_item(" Sprawdzenie brakujacych numerów"_cp),
                   report_item(" Podglad skasowanego dowodu WZ"),
                   report_item(" Odchylenie od cen ewidencyjnych"),
                   report_item(" Prawdziwa data i czas wystaw.dow"),
                   report_item(" Porownanie dow. WZ z dow.sprzed."),
                   report_item(" Sprawdzenie stawek podatku VAT"),
               });
}

void _ZYSKOWNOSC() {
  DRUGI_POZIOM(
      7, 0,
      {
          // Esc or an inverted range ends the report: nothing to report.
          report_item(" Zyskowność grup towarowych"_cp,
                      [] {
                        (void)reports::RAP_DMG();  // Esc or an inverted range: nothing to report
                      }),
          report_item(" Zyskowność w grupie towarowej"_cp),
          report_item(" Zyskowność w miesiacu"_cp),
          report_item(" Zyskowność wg. dostawcow"_cp),
          report_item(" Zyskowność u dostawcy"_cp),
          report_item(" Zyskowność wg. odbiorcow"_cp),
          report_item(" Zyskowność u odbiorcy"_cp),
          report_item(" Gdzie spadaja obroty (miesiace)"),
          report_item(" Gdzie spadaja obroty   (lata)"),
          report_item(" Kiedy ludzie kupuja"),
          report_item(" Kim sa nasi klienci"),
          report_item(" Gdzie udzielono rabatu"),
          report_item(" Zestawienie strat na sprzedaży"_cp),
          report_item(" Sprzedaż ponizej ceny minimalnej"_cp),
          report_item(" Raport sprzedazy w/g grup"),
      });
}

void _PREMIE() {
  DRUGI_POZIOM(8, 0,
               {
                   report_item(" Komu przypisano sprzedaż"_cp),
                   report_item(" Rozliczenie akwizytorow"),
                   report_item(" Kto sprzedal dany towar"),
                   report_item(" Komu przypisano sprzedaz ver.2"),
                   report_item(" Ile marzy jest w zaplatach ?"),
               });
}

}  // namespace menus

}  // namespace velt
