#pragma once
// Shared pieces of the stock-card files: the table of working-copy fields,
// the slot guard and small helpers.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/date.h"
#include "platform/xbase/workarea.h"
#include "store/workspace.h"

namespace velt::registers::stock_detail {

// A field of "as" and its working-copy variable.
struct Pole {
  const char* name;
  std::variant<std::string*, double*, Date*> var;
};
using Wartosc = std::variant<std::string, double, Date>;
const std::vector<Pole>& pola();

// The working copy counts as unsaved in full (a card about to be appended).
void odczyt_pusty();
// Index, group, VAT code, minimum prices and dates as a card is saved.
void znormalizuj_kopie();
// A name whose first character is one of "*+-^#@" (right 1 to change it).
bool chroniona_nazwa(std::string_view nazwa);
// A typed index left-trimmed and padded to 8.
std::string PADR_INDEKS(std::string_view indeks);
// The order of slot 2 whose key is the barcode (0: none).
int porzadek_kodu(xbase::WorkArea& a);
// AS_SZUKAJ that tells a damaged index (or table) from a card not found:
// nullopt after the damage has been named, the index marked for rebuild.
std::optional<bool> szukaj_karty(std::string_view mag, std::string_view indeks);

// The card layout of rows 0-13: fixed texts, the right-hand panel, and the
// whole card of the working copy (the browser's upper half).
void ETYKIETY_AS();
void PANEL_AS();
void VIEW_AS();

// Selects a slot for the life of the object and goes back afterwards.
class WybranyObszar {
 public:
  explicit WybranyObszar(int slot) : prev_(store::SELECT()) { store::SELECT(slot); }
  ~WybranyObszar() { store::SELECT(prev_); }
  WybranyObszar(const WybranyObszar&) = delete;
  WybranyObszar& operator=(const WybranyObszar&) = delete;

 private:
  int prev_;
};

}  // namespace velt::registers::stock_detail
