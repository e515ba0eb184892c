// Currency documents: the rate table, the currency default of a new sale
// and the check of the currency typed on a purchase.
#include <optional>
#include <string>

#include "core/document.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::documents {

// Looks up the rate of `waluta` in wal.dbf, opened read-only. When no wal.dbf is found the result
// is an empty rate, not an error, so callers cannot tell "no table" from "no rate" unless they
// look for the file themselves. The code is upper-cased, trimmed and padded to three characters to
// match the field.
Result<std::optional<double>> KURS_WALUTY(std::string_view waluta, const Date& data) {
  const auto plik = sys::find_any_case("wal.dbf");
  if (!plik) return std::optional<double>();
  auto wal = xbase::WorkArea::open(plik->string(), "wal_kurs", {.read_only = true});
  if (!wal.ok()) return wal.error();
  xbase::WorkArea& a = **wal;
  const std::string kod = PADR(UPPER(ALLTRIM(waluta)), 3);
  // The newest rate applying on the date (rates dated later do not count).
  std::optional<double> kurs;
  std::string najnowsza;
  store::RecordWalk walk(a);
  for (walk.top(); walk.more(); walk.next()) {
    if (a.str("WALUTA") != kod) continue;
    const std::string d = a.date("DATA");
    // Dates are compared as dbf date strings. An empty `data` or an undated rate record skips the
    // date filter.
    if (!data.empty() && !ALLTRIM(d).empty() && d > data.to_dbf()) continue;
    // Ties keep the earlier record. A blank date sorts before any dated one, so an undated rate is
    // used only while no dated rate applies.
    if (kurs && d <= najnowsza) continue;
    najnowsza = d;
    kurs = a.num("KURS");
  }
  // Checked after the loop, so a read that fails partway returns the error rather than a partial
  // answer.
  if (!walk.ok()) return walk.error();
  return kurs;
}

bool WALUTA_DOMYSLNA() {
  const trade::TypDowodu& t = TYP();
  // Only new sale documents get a default. The result is false only when the rate table fails;
  // every other path returns true.
  if (KLUCZ != 0 || !t.sprzedaz()) return true;
  const bool eur = t.ma("[EUR]");
  const bool eksport = ALLTRIM(M_RD) == "FE" || t.ma("EXPORT") || t.ma("WALUT");
  xbase::WorkArea* as = store::AREA(2);
  // CENA3 also needs work area 2 open and holding a CENA3 field.
  const bool cena3 = eksport && t.ma("CENA3") && as != nullptr && as->has("CENA3");
  if (!eur && !cena3) return true;
  const std::string waluta = ALLTRIM(J_WAL).empty() ? std::string("EUR") : ALLTRIM(J_WAL);
  const Result<std::optional<double>> kurs = KURS_WALUTY(waluta, M_DATA);
  if (!kurs.ok()) return store::show_failure("Tabela kursow walut", kurs.error());
  M_WALUTA_X = "X";
  M_WALUTA = PADR(waluta, 3);
  if (kurs->has_value()) {
    M_KURS = **kurs;
  } else if (eur) {
    // With no rate found for EUR, the rate is 1 when KURS_EUR.1 exists and 4 otherwise.
    M_KURS = FILE_X("KURS_EUR.1") ? 1 : 4;
  } else {
    M_KURS = 1;
  }
  J_WAL = PADR(waluta, 3);
  // Only export or currency types show the code; a plain [EUR] type sets it silently.
  if (t.ma("EXPORT") || t.ma("WALUT")) say(6, 41, M_WALUTA);
  return true;
}

bool SPR_WALUTA() {
  M_WALUTA = PADR(UPPER(ALLTRIM(M_WALUTA)), 3);
  // Zloty (or nothing) is not a currency document.
  if (ALLTRIM(M_WALUTA).empty() || M_WALUTA == "PLN") {
    M_WALUTA_X = " ";
    M_KURS = 0;
    return true;
  }
  const Result<std::optional<double>> kurs = KURS_WALUTY(M_WALUTA, M_DATA);
  if (!kurs.ok()) return store::show_failure("Tabela kursow walut", kurs.error());
  // A missing rate blocks the document only when wal.dbf exists.
  if (sys::find_any_case("wal.dbf") && !kurs->has_value()) {
    _OKNO_("Brak kursu waluty " + ALLTRIM(M_WALUTA), 2);
    return false;
  }
  M_WALUTA_X = "X";
  // A rate already typed (above zero) is kept; the table's rate fills only an empty or
  // non-positive one.
  if (M_KURS <= 0 && kurs->has_value()) M_KURS = **kurs;
  return true;
}

}  // namespace velt::documents
