#pragma once
// The price screens of a document: the price of a new line and the rules
// after a price is typed, the line's discount step, the document discount
// panel (F2, Ctrl-F2 for the current line), the batch discount, margin and
// price level, the customer's standing discount offered when the document
// is finished, and the change calculation of a cash sale. The arithmetic is
// trade/ceny.h; here the working document is read and written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trade/ceny.h"

namespace velt::documents {

// The conditions of the working document (type, level, rate, parameters).
trade::WarunkiDokumentu WARUNKI_DOKUMENTU();
// The supervisor's consent to a price bypass: the supervisor secret asked
// once per document, and every bypass it allows logged with its reason.
trade::Zgoda ZGODA_OBEJSCIA(std::string_view co);

// The document's price level (M_POZIOM) from the type and the customer;
// a customer's own level is announced (not in view mode).
void USTAL_POZIOM_CEN();

// The lines of "dd" with their cards' prices, and back (only the priced
// fields). Record numbers are kept in `recno`. None when a line or a card
// could not be read (said on screen).
struct LiniaDd {
  std::uint32_t recno = 0;
  trade::LiniaCeny l;
};
std::optional<std::vector<LiniaDd>> LINIE_CEN(bool tylko_biezaca = false);
bool ZAPISZ_LINIE_CEN(const std::vector<LiniaDd>& linie);

// ZROB_RABAT, ZROB_MARZE, ZROB_POZIOM over all lines (or the current one);
// the group is a warehouse letter followed by an index prefix. The total is
// recomputed. False when "dd" could not be written.
bool ZROB_RABAT(double procent, std::string_view grupa = {}, bool tylko_biezaca = false);
bool ZROB_MARZE(double procent, bool tylko_biezaca = false);
bool ZROB_POZIOM(int poziom, bool tylko_biezaca = false);

// DOW_RABAT: the panel; mode 1 for the current line only.
void DOW_RABAT(int mode = 0);

// The price of a new issue line from its card (USTAL_P).
trade::CenaDomyslna USTAL_P(const trade::CenyKarty& k, std::string_view podatek0);
// IS_CENA after the price was typed on a line of quantity q: the rules of
// trade::CENA_PO_WPISIE with their messages shown. Returns the price.
double IS_CENA(double cena, double q, const trade::CenyKarty& k, std::string_view podatek0,
               bool& cennik);
// Gross entry (J_CENA_BRU "T") on net sale lines: the price field shows and
// takes gross prices.
bool WPIS_BRUTTO(std::string_view nb);
// POZIOMC: the price-level list (Tab in the price field): one row per
// level with its price (gross on gross lines) and margin over P; the row
// chosen becomes the document's level and its price is returned.
std::optional<double> POZIOMC(const trade::CenyKarty& k, std::string_view podatek0,
                              std::string_view nb);
// The rows of that list.
std::vector<std::string> WIERSZE_POZIOMOW(const trade::CenyKarty& k, std::string_view podatek0,
                                          std::string_view nb);
// GET_UPUST: the discount of the line derived from a price typed by hand,
// or asked at column 64 and the price recomputed. `cena` and `upust` are
// the line's values, changed in place.
void GET_UPUST(int wiersz, double q, const trade::CenyKarty& k, std::string_view podatek0,
               std::string_view nb, bool recznie, double& cena, double& upust);

// The customer's standing discount and default payment, offered when a new
// sale is finished (before its number is given).
bool RABAT_KLIENTA();

// NOWE_STARE: the change of a new cash sale; the cash received, or -999
// when cancelled (Esc, too little cash, too many vouchers).
double NOWE_STARE();
// Whether the change box applies to the working document.
bool NOWE_STARE_DOTYCZY();

}  // namespace velt::documents
