#pragma once
// Statutory interest: the rate table "ods" of the data directory (DATA the
// day a rate is valid from, PP the yearly rate in percent, DZU its legal
// basis), the interest forecast of an overdue amount, and the payment
// demand and reminder letters over the marked entries of the settlement
// screen.
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace velt::money {

struct StopaOds {
  Date od;
  double pp = 0;
  std::string dzu;
};

// Opens the interest table in its slot. A missing table is created with its
// one default row; a table whose PP has not 2 decimals is rebuilt with the
// layout and its rows kept (both logged). False with "Plik ods niedostepny"
// when it cannot be opened.
bool OTWORZ_ODS();
// The rates in date order (the table opened when needed).
std::vector<StopaOds> STOPY_ODS();

// The interest on amount `a` (zloty) due since `d` up to `e`, walking the
// rates from the latest back: each period at its rate, r2 each.
double PROGNOZA_ODSETEK(double a, const Date& d, const Date& e, const std::vector<StopaOds>& stopy,
                        int dni_roku = 365);
// Interest as charged: rounded to whole zloty (r2(sum / 100) x 100).
double ODSETKI_CALE(double suma);

// The letters over the marked entries of the work copy into the print file
// ("Informacji udziela" and the phone given). False when nothing is marked.
bool WEZWANIE(std::string_view informuje, std::string_view telefon);
bool PRZYPOMNIENIE(std::string_view informuje, std::string_view telefon);

// The interest note of a customer: the invoices settled (batch date within
// the period) after their due date, each with its payment date, the days
// and the interest over them (the year's length of the payment date).
// `po_nip`: every customer with the same tax number digits.
struct PozycjaNoty {
  std::string faktura;
  Date data, termin, zaplata;
  double kwota = 0;
  int dni = 0;
  double odsetki = 0;
};
// False when a month's journal cannot be opened (said).
bool LICZ_NOTE_ODS(std::string_view odb, bool po_nip, const Date& od, const Date& do_,
                   std::vector<PozycjaNoty>& wynik);
// The dialog for the customer under the register's cursor, the note
// printed and shown (Ctrl-F11).
bool NOTA_ODS(std::string_view odb);

// The interest table editor (" O D S E T K I ").
void ODS_BROWSE();

}  // namespace velt::money
