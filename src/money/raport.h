#pragma once
// The cash report "Rap_Kasowy", its opening balance and the payment
// history. The report reads only: a goods header repeated right after
// another of the same code and number is flagged on the printout and in the
// incident log, and left in the table for an explicit repair.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace velt::money {

// The cash balance before `od`: the opening of the month's accounts (of the
// operators listed, or the company's), plus, with J_TOCZ_KAS "T", the
// month's cash movements dated before `od`. Foreign cash per currency into
// `waluty` when given.
double BO_KASY(std::string_view operatorzy, const Date& od,
               std::map<std::string, double>* waluty = nullptr);

struct RaportKasowy {
  struct Linia {
    int lp = 0;
    std::string dokument;  // code "-" number, 10
    std::string tresc;     // 50
    std::string spz;
    double przychod = 0, rozchod = 0;
    std::string odb, nip;
    double bony = 0;  // vouchers or deposit
  };
  struct Paragony {
    std::string rd, op;
    double suma = 0, przed_bonami = 0;
  };
  std::vector<Linia> linie;
  std::vector<Paragony> paragony;  // per code and operator, in that order
  // Foreign cash per currency: income and expense.
  std::map<std::string, std::pair<double, double>> waluty;
  std::map<std::string, double> bo_walut;
  std::vector<std::string> duplikaty;  // "code-number" of repeated goods headers
  double przychod = 0, rozchod = 0, bony = 0, bo = 0;
  bool pusty = false;  // no document in the range: "BRAK OPERACJI"
};

// The report over the month's headers from `od` to `do_`; `operatorzy` the
// operator filter (blank: all); `kasa`: a cash desk's own report (only its
// operator's cash documents).
RaportKasowy LICZ_RAPORT_KASOWY(const Date& od, const Date& do_, std::string_view operatorzy,
                                bool kasa);
// Writes the report into the print stream.
void DRUK_RAPORTU_KASOWEGO(const RaportKasowy& r, const Date& od, const Date& do_,
                           std::string_view operatorzy);
// The dialog, the report and its preview; `operatorzy` preset (the cashier
// report of the employees register). False when left with Esc.
bool RAP_RK(std::string_view operatorzy = {});

// The payment history: cash sales and KP, NOU and PP documents of the
// chosen registers and partner within the dates, month by month, into the
// printout "Historia_KP_NOU". `waluta` blank: zloty. False when a month's
// headers cannot be opened (said) or the dialog is left.
struct HistoriaWplat {
  struct Wiersz {
    Date data;
    std::string dokument, odb;
    double gotowka = 0, przelew = 0, inne = 0;
    double zlote = 0;  // a currency's amount in zloty (the document's rate, else the table's)
  };
  std::vector<Wiersz> wiersze;
  double gotowka = 0, przelew = 0, inne = 0;
};
bool LICZ_HISTORIE_WPLAT(std::string_view katalogi, std::string_view odb, std::string_view rd,
                         const Date& od, const Date& do_, std::string_view waluta,
                         HistoriaWplat& wynik);
void DRUK_HISTORII_WPLAT(const HistoriaWplat& h, const Date& od, const Date& do_,
                         std::string_view waluta);
bool HISTORIA_WPLAT(std::string_view waluta = {});

}  // namespace velt::money
