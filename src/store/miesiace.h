#pragma once
// Walking the months a date range touches: the reports, the cash history,
// the interest notes and the tax files read the tables of several periods
// one after another.
//
// The current period is read through its own open tables (their order and
// position are given back afterwards); any other month's tables are opened
// read-only in spare slots and closed when that month is done, also when the
// body stops the walk or returns early. A month whose table or index file is
// missing, or cannot be opened, is named in a message and left out; the walk
// goes on with the next one.
//
//   store::MIESIACE(od, do_, {{"dow", "dowx", 105, 5}},
//                   [](store::TabeleOkresu& t) { ... t["dow"] ... return true; });
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/xbase/workarea.h"

namespace velt::store {

// The periods "YY\MM" of the days from `od` to `do_`, each once, in the
// order met; empty when `od` is after `do_` or either is empty.
std::vector<std::string> OKRESY(const Date& od, const Date& do_);

// One table a walk reads in each month.
struct TabelaOkresu {
  std::string plik;              // table file in the period directory: "dow"
  std::string alias;             // alias in another month: "dowx"
  int slot = 0;                  // spare slot for another month: 105
  int slot_biezacy = 0;          // slot of the current month's open table (0: none)
  std::vector<std::string> indeksy = {};  // index files needed, first controlling
};

// The tables of one month while the walk's body runs.
class TabeleOkresu {
 public:
  // The month's table opened from `plik`; nullptr when not asked for.
  xbase::WorkArea* operator[](std::string_view plik) const;
  const std::string& okres() const { return okres_; }
  bool biezacy() const { return biezacy_; }

 private:
  friend class OtwartyOkres;
  std::string okres_;
  bool biezacy_ = false;
  std::vector<std::pair<std::string, xbase::WorkArea*>> tabele_;
};

// Opens the tables of one month for reading and gives everything back when
// it ends: other months' slots are closed, the current month's tables get
// their order and position back.
class OtwartyOkres {
 public:
  OtwartyOkres(std::string okres, const std::vector<TabelaOkresu>& tabele);
  ~OtwartyOkres();
  OtwartyOkres(const OtwartyOkres&) = delete;
  OtwartyOkres& operator=(const OtwartyOkres&) = delete;

  // False when a table could not be opened; blad() then says which and why
  // ("Brak pliku " + path or "Problem z otwarciem " + path).
  bool ok() const { return blad_.empty(); }
  const std::string& blad() const { return blad_; }
  TabeleOkresu& tabele() { return t_; }

 private:
  struct Biezaca {
    xbase::WorkArea* area;
    int order;
    std::uint32_t recno;
    bool eof;
  };
  TabeleOkresu t_;
  std::vector<int> otwarte_;       // spare slots this month opened
  std::vector<Biezaca> biezace_;   // current-month tables to give back
  int wybrany_ = 0;                // slot selected before
  std::string blad_;
};

// How many attempts an open of another month's table makes, one second apart.
inline constexpr int kProbyOtwarcia = 5;

// Walks the months of the range: for each, `pokaz` (when given) is told the
// period, its tables are opened and `body` runs; a month that cannot be
// opened is shown ("Brak pliku ..." / "Problem z otwarciem ...") and left
// out. `body` returns false to stop the walk. Returns false when it stopped.
// `pominiete`, when given, receives the months left out.
bool MIESIACE(const Date& od, const Date& do_, const std::vector<TabelaOkresu>& tabele,
              const std::function<bool(TabeleOkresu&)>& body,
              const std::function<void(const std::string& okres)>& pokaz = {},
              std::vector<std::string>* pominiete = nullptr);

}  // namespace velt::store
