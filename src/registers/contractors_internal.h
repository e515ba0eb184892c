#pragma once
// What the files of the partner registers share: opening the registers,
// reading fields a register may lack, the print file, months of the
// batch operations.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/period.h"
#include "platform/xbase/workarea.h"
#include "registers/contractors.h"

namespace velt::registers::detail {

// The register's table in its slot (selected), or nullptr.
xbase::WorkArea* rejestr_area(const Rejestr& r);

// A field's text, "" when the table lacks it.
std::string pole(const xbase::WorkArea& a, std::string_view name);
double liczba(const xbase::WorkArea& a, std::string_view name);

// Writes a field only when the table has it (ok when it has not).
Status zapisz(xbase::WorkArea& a, std::string_view name, std::string_view value);
Status zapisz(xbase::WorkArea& a, std::string_view name, double value);

// The balance fields of a card (BOWN ... POMA).
inline constexpr std::string_view kSalda[] = {"BOWN", "BOMA", "OBNAWN", "OBNAMA",
                                              "OBWN", "OBMA", "POWN",   "POMA"};

// The workstation's print file, written whole when done.
class Wydruk {
 public:
  void linia(std::string_view text = {});
  bool zapisz() const;  // CP852 lines, CR LF, into PLIK
  bool pusty() const { return tekst_.empty(); }

 private:
  std::string tekst_;
};
// After a printout: the preview (or the printer), when one is wired in.
void pokaz_wydruk();

// Months from `od` to `do_` inclusive whose period directory holds its
// tables ("dowod.dbf" or the register).
std::vector<Period> miesiace(Period od, Period do_);

// Opens a table file (program name without ".dbf") outside the slots,
// `proby` attempts a second apart; nullptr when it does not open, with the
// last cause in `blad` when given.
std::unique_ptr<xbase::WorkArea> otworz(std::string_view plik, bool exclusive, int proby,
                                        Error* blad = nullptr);
// Attaches the table's existing index files (catalogue key `tabela`, in the
// period directory `katalog` or the data directory when empty).
bool indeksy(xbase::WorkArea& a, std::string_view tabela, std::string_view katalog,
             Error* blad = nullptr);
// Tells the operator why a table (program name) or one of its indexes did
// not open: held by another workstation shows `zajety`, missing or damaged
// names the file as it lies in the data directory and what is wrong.
void zglos_otwarcie(std::string_view plik, const Error& blad, std::string_view zajety);

// One incident-log line of the current period.
void log_incydentu(std::string_view kod, std::string_view opis, std::string_view routine, int line);

// The message of a key whose routine belongs to a module not built yet.
void niedostepne(const std::string& opcja);

// The tax number a card keeps when `wpisany` is saved over `stary`: a
// stored number longer than 9 changes only with right 7 (messages shown
// twice), fewer than 6 characters store nothing, and the customer cards
// "DETAL" and "POLKARD" never keep one.
std::string regon_do_zapisu(const std::string& stary, const std::string& wpisany,
                            std::string_view kod, bool klient);

// Whether a settlement record of the register letter and code exists in
// the current month.
bool sa_rozrachunki(char kto, std::string_view kod);

// The questions of the register screen's copy keys: the customer cards to
// a table file (Ctrl-F3), a keeper's data to another installation
// (Shift-F6), the keeper codes saved or put back (Shift-F5).
void KOPIA_ZO_FORM();
void KOPIA_OPIEKUNA_FORM();
void ZOO_MENU();
// The activity check in the public register of every domestic card of the
// register from the current one on, showing the first remark of each;
// foreign cards are passed over, Esc stops (Shift-F11).
void SH_F11(const Rejestr& r, xbase::WorkArea& a);
// Finds the partner of an unsettled invoice (Shift-F2): asks the type and
// number, lists this register's settlement records of that document by
// partner and date, and moves the register `a` to the partner of the row
// chosen with Enter. True when it moved.
bool DBU_FA_N(const Rejestr& r, xbase::WorkArea& a);
// Asks "Skopiowac do EXCEL \" with a file name (`domyslna` proposed) and
// writes the cards `bierz` accepts there (EXCEL_ZO); Esc or no name: nothing.
void EXCEL_FORM(xbase::WorkArea& a, std::string_view domyslna,
                const std::function<bool(const xbase::WorkArea&)>& bierz);
// The envelope menu (Alt-F9): "1. Koperta nadawcy ", "2. Koperta odbiorcy".
void KOPERTA_MENU();
// The help text of the register screen into the workstation's print file.
bool POMOC_ZO(const Rejestr& r);

}  // namespace velt::registers::detail

namespace velt::registers::detail {

// The whole working copy, for keeping what a form had when it was left.
struct Zrzut {
  std::vector<std::string> teksty;
  std::vector<double> liczby;
  std::vector<Date> daty;
};
Zrzut zrzut();
void przywroc(const Zrzut& z);

}  // namespace velt::registers::detail
