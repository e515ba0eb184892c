#include "store/miesiace.h"

#include "core/period.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/indexes.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::store {

std::vector<std::string> OKRESY(const Date& od, const Date& do_) {
  std::vector<std::string> out;
  if (od.empty() || do_.empty() || do_ < od) return out;
  // One period per month from the month of `od` to that of `do_`: every day
  // between them lies in one of these, and each month has a day in range.
  for (Period p = Period::of(od); p <= Period::of(do_); p = p.next()) out.push_back(p.text());
  return out;
}

xbase::WorkArea* TabeleOkresu::operator[](std::string_view plik) const {
  for (const auto& [name, area] : tabele_) {
    if (name == plik) return area;
  }
  return nullptr;
}

namespace {

// The index list of the catalogue for a table of the month, restricted to
// the files asked for, in the order asked.
Result<std::vector<IndexSpec>> table_indexes(const TabelaOkresu& t, const xbase::WorkArea& area) {
  IndexContext context;
  context.has_marker = marker_test();
  const std::vector<FieldSpec> fields = fields_of(area);
  context.fields = fields;
  context.station = STACJA;
  const std::vector<IndexSpec> all = index_list(t.plik, context);
  std::vector<IndexSpec> out;
  for (const std::string& name : t.indeksy) {
    bool found = false;
    for (const IndexSpec& s : all) {
      if (s.file == name) {
        out.push_back(s);
        found = true;
        break;
      }
    }
    if (!found) return make_error(name, "no such index of " + t.plik);
  }
  return out;
}

}  // namespace

OtwartyOkres::OtwartyOkres(std::string okres, const std::vector<TabelaOkresu>& tabele) {
  wybrany_ = ws().selected();
  t_.okres_ = std::move(okres);
  t_.biezacy_ = (t_.okres_ == HH);
  const std::string dir = t_.okres_;

  for (const TabelaOkresu& t : tabele) {
    if (t_.biezacy_ && t.slot_biezacy > 0) {
      if (xbase::WorkArea* a = AREA(t.slot_biezacy)) {
        biezace_.push_back({a, a->order(), a->recno(), a->eof()});
        t_.tabele_.emplace_back(t.plik, a);
        continue;
      }
    }
    // Every file the month needs must be there before anything is opened.
    const std::string plik = dir + "\\" + t.plik;
    std::vector<std::string> pliki = {plik + ".dbf"};
    for (const std::string& i : t.indeksy) pliki.push_back(dir + "\\" + i + ".ntx");
    for (const std::string& p : pliki) {
      if (!sys::file_exists(sys::resolve(p))) {
        blad_ = "Brak pliku " + p;
        return;
      }
    }
    Result<int> r = make_error(plik, "not opened");
    for (int proba = 1; proba <= kProbyOtwarcia; ++proba) {
      r = ws().use(t.slot, sys::resolve(plik + ".dbf").string(), t.alias,
                   {.read_only = true});
      if (r || !xbase::is_in_use(r.error()) || proba == kProbyOtwarcia) break;
      console::con().wait(1.0);
    }
    if (!r) {
      blad_ = "Problem z otwarciem " + plik + ".dbf";
      return;
    }
    otwarte_.push_back(t.slot);
    xbase::WorkArea* a = AREA(t.slot);
    if (!t.indeksy.empty()) {
      auto list = table_indexes(t, *a);
      Result<int> attached = list ? attach_indexes(*a, dir, *list) : Result<int>(list.error());
      if (!attached) {
        blad_ = "Problem z otwarciem " + dir + "\\" + t.indeksy.front() + ".ntx";
        return;
      }
    }
    t_.tabele_.emplace_back(t.plik, a);
  }
}

OtwartyOkres::~OtwartyOkres() {
  // Another month's tables were only read: closing them writes nothing, so a
  // failure here has nothing to lose.
  for (int slot : otwarte_) (void)ws().close(slot);  // only read: nothing to lose
  // The current month's tables go back to where their users left them; a
  // failed move leaves the table readable where it stands.
  for (const Biezaca& b : biezace_) {
    (void)b.area->set_order(b.order);  // position only: its user's next move meets a failure
    if (b.eof) {
      (void)b.area->go_bottom();  // position only: its user's next move meets a failure
      if (!b.area->eof()) (void)b.area->skip(1);  // position only, as above
    } else {
      (void)b.area->go_to(b.recno);  // position only: its user's next move meets a failure
    }
  }
  ws().select(wybrany_);
}

bool MIESIACE(const Date& od, const Date& do_, const std::vector<TabelaOkresu>& tabele,
              const std::function<bool(TabeleOkresu&)>& body,
              const std::function<void(const std::string& okres)>& pokaz,
              std::vector<std::string>* pominiete) {
  for (const std::string& okres : OKRESY(od, do_)) {
    if (pokaz) pokaz(okres);
    OtwartyOkres m(okres, tabele);
    if (!m.ok()) {
      _OKNO_(m.blad(), 3);
      if (pominiete) pominiete->push_back(okres);
      continue;
    }
    if (!body(m.tabele())) return false;
  }
  return true;
}

}  // namespace velt::store
