// The working copy of a stock card and finding cards.
#include "registers/stock_cards.h"

#include <cmath>
#include <variant>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "registers/damage.h"
#include "registers/prices.h"
#include "registers/stock_cards_internal.h"
#include "rights/rights.h"
#include "store/indexes.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::registers {

using namespace as;

namespace stock_detail {

// Ties each field name of the card table to its working-copy variable. The order of this list is
// also the order of g_odczyt, and AS_REP pairs pola()[i] with g_odczyt[i]. The names serve both to
// look up table columns and for AS_REP's special cases.
const std::vector<Pole>& pola() {
  static const std::vector<Pole> kPola = {
      {"MAG", &M_MAG},
      {"INDEKS", &M_INDEKS},
      {"NAZWA", &M_NAZWA},
      {"NAZWA1", &M_NAZWA1},
      {"JM", &M_JM},
      {"SWW", &M_SWW},
      {"PKWIU", &M_PKWIU},
      {"PODATEK0", &M_PODATEK0},
      {"GR_TOW", &M_GR_TOW},
      {"ODB", &M_ODB},
      {"T_W_O_K", &M_T_W_O_K},
      {"PODGRUPA", &M_PODGRUPA},
      {"WALUTA", &M_WALUTA},
      {"KIER", &M_KIER},
      {"S_Z_PZ", &M_S_Z_PZ},
      {"RD_PZ", &M_RD_PZ},
      {"NRD_PZ", &M_NRD_PZ},
      {"KOD13", &M_KOD13},
      {"KOD13DISP", &M_KOD13DISP},
      {"ATEST", &M_ATEST},
      {"PRODUCENT", &M_PRODUCENT},
      {"KRAJ", &M_KRAJ},
      {"NR_SERII", &M_NR_SERII},
      {"NRPARTII", &M_NRPARTII},
      {"KOD_CN", &M_KOD_CN},
      {"KRAJ_POCH", &M_KRAJ_POCH},
      {"SUR", &M_SUR},
      {"OPA_MAG1", &M_OPA_MAG1},
      {"OPA_MAG2", &M_OPA_MAG2},
      {"OPA_MAG3", &M_OPA_MAG3},
      {"CENA0", &M_CENA0},
      {"CENA_01", &M_CENA_01},
      {"CENA_PZ", &M_CENA_PZ},
      {"CENA", &M_CENA},
      {"CENA2", &M_CENA2},
      {"CENAM", &M_CENAM},
      {"CENA2M", &M_CENA2M},
      {"CENA3", &M_CENA3},
      {"CENA_UZ", &M_CENA_UZ},
      {"UPUST0", &M_UPUST0},
      {"ILOSC", &M_ILOSC},
      {"REZERWA", &M_REZERWA},
      {"REZERWA0", &M_REZERWA0},
      {"N_BO_I", &M_N_BO_I},
      {"N_P_I", &M_N_P_I},
      {"N_R_I", &M_N_R_I},
      {"N_BO_W", &M_N_BO_W},
      {"B_BO_I", &M_B_BO_I},
      {"B_P_I", &M_B_P_I},
      {"B_R_I", &M_B_R_I},
      {"B_BO_W", &M_B_BO_W},
      {"B_R_I_SD", &M_B_R_I_SD},
      {"TEZ", &M_TEZ},
      {"OP", &M_OP},
      {"PMIN", &M_PMIN},
      {"PMAX", &M_PMAX},
      {"PZAM", &M_PZAM},
      {"TEZ_PZ", &M_TEZ_PZ},
      {"ILOSC_PZ", &M_ILOSC_PZ},
      {"ILOSC_SD", &M_ILOSC_SD},
      {"WAGA", &M_WAGA},
      {"PROWIZJA", &M_PROWIZJA},
      {"OPA_ILO1", &M_OPA_ILO1},
      {"OPA_ILO2", &M_OPA_ILO2},
      {"OPA_ILO3", &M_OPA_ILO3},
      {"DATA_PZ", &M_DATA_PZ},
      {"DATA_SD", &M_DATA_SD},
      {"DATA_INI", &M_DATA_INI},
  };
  // The table is built on the first call; its pointers refer to inline globals, which live for the
  // whole program.
  return kPola;
}

namespace {
// The working copy as AS_READ / AS_ZER left it: what AS_REP compares with.
std::vector<Wartosc> g_odczyt;
// The card's name as read: protected names keep it.
std::string g_nazwa_odczyt;

Wartosc wartosc(const Pole& p) {
  // Copies the current value of the pointed-to variable into the matching alternative of Wartosc.
  return std::visit([](auto* v) -> Wartosc { return *v; }, p.var);
}

bool rowne(const Wartosc& a, const Wartosc& b) {
  // Different alternatives are never equal. Strings are compared trimmed, so "AB" and "AB   "
  // count as unchanged; doubles are compared exactly.
  if (a.index() != b.index()) return false;
  if (const auto* s = std::get_if<std::string>(&a))
    return TRIM(*s) == TRIM(std::get<std::string>(b));
  if (const auto* d = std::get_if<double>(&a)) return *d == std::get<double>(b);
  return std::get<Date>(a) == std::get<Date>(b);
}

// Takes the snapshot that AS_REP compares against; it is refreshed after every zero, read and
// successful save.
void zapamietaj() {
  g_odczyt.clear();
  for (const Pole& p : pola()) g_odczyt.push_back(wartosc(p));
}

// Width of a character field of the open cards, or the working copy's.
int szerokosc(const xbase::WorkArea* a, std::string_view name, int otherwise) {
  // Without an open table, or when the table lacks the field, the width the caller passes in is
  // used.
  if (a == nullptr) return otherwise;
  const int i = a->structure().index_of(name);
  return i < 0 ? otherwise : a->structure().field(i).len;
}
}  // namespace

// Blanks the snapshot while keeping string widths, so every non-blank value of the working copy
// counts as changed at the next AS_REP. The read name is cleared, so no name is treated as
// protected.
void odczyt_pusty() {
  for (Wartosc& w : g_odczyt) {
    if (auto* s = std::get_if<std::string>(&w))
      *s = std::string(s->size(), ' ');
    else if (auto* d = std::get_if<double>(&w))
      *d = 0;
    else
      w = Date();
  }
  g_nazwa_odczyt.clear();
}

bool chroniona_nazwa(std::string_view nazwa) {
  // A name is protected when its first character is one of those six; an empty name is not.
  return !nazwa.empty() && std::string_view("*+-^#@").find(nazwa[0]) != std::string_view::npos;
}

std::string PADR_INDEKS(std::string_view indeks) {
  // Left-trims and pads to 8, the index form of order 1: " AB" becomes "AB" followed by six
  // blanks.
  return PADR(LTRIM(indeks), 8);
}

}  // namespace stock_detail

using namespace stock_detail;

void AS_ZER() {
  const xbase::WorkArea* a = store::AREA(2);
  for (const Pole& p : pola()) {
    if (auto* s = std::get_if<std::string*>(&p.var)) {
      **s = std::string(szerokosc(a, p.name, static_cast<int>((*s)->size())), ' ');
    } else if (auto* d = std::get_if<double*>(&p.var)) {
      **d = 0;
    } else {
      *std::get<Date*>(p.var) = Date();
    }
  }
  // The snapshot is taken before the default VAT code is set, so AS_REP sees the code as a change
  // and writes it.
  zapamietaj();
  g_nazwa_odczyt.clear();
  M_PODATEK0 = NORMUJ_VAT(J_VAT, vat_opcje());
}

void AS_READ() {
  const xbase::WorkArea* a = store::AREA(2);
  // Without slot 2 the read falls back to a zeroed copy.
  if (a == nullptr) return AS_ZER();
  for (const Pole& p : pola()) {
    if (auto* s = std::get_if<std::string*>(&p.var)) {
      **s = a->has(p.name) ? a->str(p.name) : std::string((*s)->size(), ' ');
    } else if (auto* d = std::get_if<double*>(&p.var)) {
      **d = a->num(p.name);
    } else {
      *std::get<Date*>(p.var) = Date::from_dbf(a->date(p.name));
    }
  }
  // The snapshot is taken before the minimums are clamped, so a clamped minimum counts as changed
  // and is written at the next save.
  zapamietaj();
  g_nazwa_odczyt = M_NAZWA;
  // A minimum above the list price is taken as the list price.
  if (ROUND(M_CENAM, 2) > ROUND(M_CENA, 2)) M_CENAM = M_CENA;
  if (ROUND(M_CENA2M, 2) > ROUND(M_CENA2, 2)) M_CENA2M = M_CENA2;
}

namespace stock_detail {
void znormalizuj_kopie() {
  // AS_REP calls this before it compares, so normalised values such as a left-aligned index count
  // as edits.
  M_INDEKS = PADR_INDEKS(M_INDEKS);
  M_T_W_O_K = PADR(LTRIM(M_T_W_O_K), static_cast<int>(M_T_W_O_K.size()));
  if (ALLTRIM(M_PODATEK0).empty()) {
    M_PODATEK0 = NORMUJ_VAT(J_VAT, vat_opcje());
  }
  if (ROUND(M_CENAM, 2) > ROUND(M_CENA, 2)) M_CENAM = M_CENA;
  if (ROUND(M_CENA2M, 2) > ROUND(M_CENA2, 2)) M_CENA2M = M_CENA2;
  // A blank SUR takes the already padded index.
  if (ALLTRIM(M_SUR).empty()) M_SUR = M_INDEKS;
  if (M_DATA_INI.empty()) M_DATA_INI = Date::today();
}
}  // namespace stock_detail

bool AS_REP() {
  WybranyObszar wybor(2);
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return false;
  // The card's present warehouse is checked as well as the edited one, so a card can be moved
  // neither out of nor into a warehouse the operator lacks. At end of file only the new warehouse
  // is checked.
  const std::string stary_mag = a->eof() ? std::string() : ALLTRIM(a->str("MAG"));
  if (!ALLTRIM(rights::M_NR_MAG).empty() &&
      ((!stary_mag.empty() && !MOJ_MAGAZYN(stary_mag)) || !MOJ_MAGAZYN(M_MAG))) {
    _OKNO_("To nie jest twoj magazyn", 2);
    return false;
  }
  znormalizuj_kopie();

  // What the edit changed, and whether every number fits its field.
  std::vector<std::size_t> zmiany;
  const xbase::Structure& st = a->structure();
  for (std::size_t i = 0; i < pola().size(); ++i) {
    const Pole& p = pola()[i];
    const int f = st.index_of(p.name);
    // Fields the table lacks, and values equal to the snapshot, are skipped.
    if (f < 0 || rowne(wartosc(p), g_odczyt[i])) continue;
    const std::string_view n = p.name;
    // A change to a protected name is dropped without a message unless the operator holds right 1.
    if (n == "NAZWA" && chroniona_nazwa(g_nazwa_odczyt) && !rights::PRAWA(1)) continue;
    // At J_POZIOM 1 or below, minimum prices are never written.
    if ((n == "CENAM" || n == "CENA2M") && J_POZIOM <= 1) continue;
    if (const auto* d = std::get_if<double*>(&p.var)) {
      // Every number is checked before anything is written, so one oversized value aborts the
      // whole save with the card untouched.
      if (!fits(**d, st.field(f).len, st.field(f).dec)) {
        _OKNO_("Za duza wartosc w polu " + std::string(n) + " - karta nie zapisana", 3);
        return false;
      }
    }
    zmiany.push_back(i);
  }
  // The scan runs first, but nothing is written without a current record.
  if (a->eof()) return false;
  if (!store::REC_LOCK(30)) {
    _OKNO_("Karta zajeta na innej stacji - zmiany nie zapisane", 3);
    return false;
  }
  bool ok = true;
  for (std::size_t i : zmiany) {
    const Pole& p = pola()[i];
    Status s;
    if (auto* str = std::get_if<std::string*>(&p.var)) {
      s = a->put_str(p.name, **str);
    } else if (auto* d = std::get_if<double*>(&p.var)) {
      s = a->put_num(p.name, **d);
    } else {
      s = a->put_date(p.name, std::get<Date*>(p.var)->to_dbf());
    }
    // Writing goes on after a failed field; `ok` only gathers the result.
    ok = ok && s.ok();
  }
  // DATA is stamped on every successful lock, even when no field changed.
  if (a->has("DATA")) ok = a->put_date("DATA", Date::today().to_dbf()).ok() && ok;
  // The unlock comes before the error message and happens even after a failed write.
  ok = a->unlock().ok() && ok;
  if (!ok) {
    _OKNO_("Blad zapisu karty - zmiany nie zapisane", 3);
    return false;
  }
  // A fresh snapshot means the next AS_REP writes only later edits; the name is read back from the
  // table.
  zapamietaj();
  g_nazwa_odczyt = a->str("NAZWA");
  return true;
}

bool MOJ_MAGAZYN(std::string_view mag) {
  const std::string lista = ALLTRIM(rights::M_NR_MAG);
  if (lista.empty()) return true;
  const std::string m = ALLTRIM(mag);
  // Only the first character of the warehouse is looked up in the list: list "AB" admits "B". A
  // blank warehouse is refused when a list exists.
  return !m.empty() && lista.find(m[0]) != std::string::npos;
}

bool AS_SZUKAJ(std::string_view mag, std::string_view indeks) {
  // An unusable index (nullopt) is reported as not found.
  return szukaj_karty(mag, indeks).value_or(false);
}

namespace stock_detail {
std::optional<bool> szukaj_karty(std::string_view mag, std::string_view indeks) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return false;
  const int order = a->order();
  bool uszkodzony = false;
  if (!sprawny(a->set_order(1), uszkodzony)) return std::nullopt;
  // The key is the warehouse padded to 1 plus the index in its padded 8-character form.
  if (!sprawny(a->seek(PADR(mag, 1) + PADR_INDEKS(indeks)), uszkodzony)) {
    (void)a->set_order(order);  // The order goes back for the browser even so; it changes no data.
    return std::nullopt;
  }
  const bool found = a->found();
  const std::uint32_t rec = a->recno();
  if (!sprawny(a->set_order(order), uszkodzony)) return std::nullopt;
  // The card found is selected again after the order is restored; when nothing was found, the
  // position is left as the seek and the restore set it.
  if (found && !sprawny(a->go_to(rec), uszkodzony)) return std::nullopt;
  return found;
}
}  // namespace stock_detail

namespace stock_detail {
int porzadek_kodu(xbase::WorkArea& a) {
  // Returns the 1-based number of the first attached order that mentions KOD13 but not DISP, or 0
  // when there is none. Example: expressions "MAG+INDEKS", "KOD13DISP", "KOD13" give 3.
  const std::vector<std::string> exprs = store::attached_expressions(a);
  for (std::size_t i = 0; i < exprs.size(); ++i) {
    if (UPPER(exprs[i]).find("KOD13") != std::string::npos &&
        UPPER(exprs[i]).find("DISP") == std::string::npos) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}
}  // namespace stock_detail

bool AS_SZUKAJ_KOD(std::string_view kod, std::string_view mag) {
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || !a->has("KOD13") || ALLTRIM(kod).empty()) return false;
  const std::string szukany = ALLTRIM(kod);
  const std::string m = ALLTRIM(mag);
  auto pasuje = [&] {
    return ALLTRIM(a->str("KOD13")) == szukany && (m.empty() || ALLTRIM(a->str("MAG")) == m);
  };
  const int order = a->order();
  const int n = porzadek_kodu(*a);
  std::uint32_t rec = 0;
  // A failed change of order, seek or move is named (a damaged index marked
  // for rebuild) and the code counts as not found.
  bool uszkodzony = false;
  if (n > 0) {
    if (!sprawny(a->set_order(n), uszkodzony)) return false;
    const std::string expr = UPPER(store::attached_expressions(*a)[n - 1]);
    // The key is padded to the field's width; a descending order is sought with the key
    // transformed by store::descend.
    const std::string klucz = PADR(szukany, szerokosc(a, "KOD13", store::LEN_KOD13));
    if (!sprawny(a->seek(expr.find("DESCEND") != std::string::npos ? store::descend(klucz) : klucz),
                 uszkodzony)) {
      pozycja_przegladu(a->set_order(order));  // the seek's failure was named above
      return false;
    }
    store::Writes ruch;
    // Walks the records carrying the code and stops at the first one whose warehouse fits; the
    // walk also stops on a read failure.
    for (; ruch.ok() && a->found() && !a->eof() && ALLTRIM(a->str("KOD13")) == szukany;
         ruch += a->skip(1)) {
      if (pasuje()) {
        rec = a->recno();
        break;
      }
    }
    if (!ruch.report("Blad odczytu " + UPPER(a->alias()))) rec = 0;
  } else {
    // Without a barcode order, every record is scanned in natural order.
    if (!sprawny(a->set_order(0), uszkodzony)) return false;
    store::RecordWalk walk(*a);
    for (walk.top(); walk.more(); walk.next()) {
      if (pasuje()) {
        rec = a->recno();
        break;
      }
    }
    if (!walk.report("Blad odczytu " + UPPER(a->alias()))) rec = 0;
  }
  // The browser's order back, then the card found: a failure of either is
  // named, and the card counts as not found.
  if (!sprawny(a->set_order(order), uszkodzony)) return false;
  if (rec != 0 && !sprawny(a->go_to(rec), uszkodzony)) return false;
  return rec != 0;
}

bool AS_MA_HISTORIE() {
  const xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || a->eof()) return false;
  const double suma = std::fabs(a->num("B_BO_I")) + std::fabs(a->num("B_P_I")) +
                      std::fabs(a->num("B_R_I")) + std::fabs(a->num("ILOSC"));
  // Absolute values stop opposite signs from cancelling out, and rounding to three decimals treats
  // leftover floating-point noise as zero.
  return ROUND(suma, 3) != 0;
}

bool PASUJE(const WarunkiAs& w) {
  const xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr || a->eof()) return false;
  const std::string pkwiu = ALLTRIM(a->str("PKWIU"));
  // The PKWiU conditions are prefix tests on the trimmed code.
  if (!ALLTRIM(w.pkwiu).empty() && !pkwiu.starts_with(ALLTRIM(w.pkwiu))) return false;
  if (!ALLTRIM(w.nie_pkwiu).empty() && pkwiu.starts_with(ALLTRIM(w.nie_pkwiu))) return false;
  if (!DOBRY_AS(w.mag, w.indeks, a->str("MAG"), a->str("INDEKS"))) return false;
  // The group is compared after left-trimming the card's T_W_O_K.
  if (!ALLTRIM(w.grupa).empty() && !LTRIM(a->str("T_W_O_K")).starts_with(ALLTRIM(w.grupa))) {
    return false;
  }
  // The name and certificate conditions are case-insensitive substring tests.
  if (!ALLTRIM(w.nazwa).empty() &&
      UPPER(a->str("NAZWA")).find(UPPER(ALLTRIM(w.nazwa))) == std::string::npos) {
    return false;
  }
  if (!ALLTRIM(w.atest).empty() &&
      UPPER(a->str("ATEST")).find(UPPER(ALLTRIM(w.atest))) == std::string::npos) {
    return false;
  }
  return true;
}

std::string ZNAK_ROTACJI(double ilosc, const Date& data_sd, const Date& data_pz, const Date& dzis) {
  if (ROUND(ilosc, 3) <= 0) return " ";
  // Example: 45 days since the last sale gives "M", 10 days gives "t", and exactly 7 days gives a
  // blank.
  if (data_sd.empty() || data_pz.empty() || dzis - data_sd > 60) return "\xB1";
  if (dzis - data_sd > 30) return "M";
  if (dzis - data_sd > 7) return "t";
  return " ";
}

}  // namespace velt::registers
