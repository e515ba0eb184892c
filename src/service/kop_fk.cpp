// The copy for the accounting office: the document headers of a date range
// and the type dictionary as tables in the root of a drive.
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/keys.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "service/copies.h"
#include "service/copies_internal.h"
#include "settings/parameter_file.h"
#include "store/locking.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::service {

namespace fs = std::filesystem;
using console::con;

namespace {

// The live records of a period table, in natural order.
Result<std::pair<xbase::StructurePtr, std::vector<xbase::Record>>> czytaj(const std::string& period,
                                                                          std::string_view table) {
  const std::string name = period + "\\" + std::string(table) + ".dbf";
  auto found = sys::find_any_case(name);
  const fs::path path = found ? *found : sys::resolve(name);
  auto area = xbase::WorkArea::open(path.string(), std::string(table), {.read_only = true});
  if (!area) return area.error();
  std::vector<xbase::Record> out;
  for (Status s = (*area)->go_top(); !(*area)->eof(); s = (*area)->skip(1)) {
    if (!s) return s.error();
    if (!(*area)->deleted()) out.push_back((*area)->record());
  }
  return std::pair{(*area)->file().structure(), std::move(out)};
}

// Writes the records as a new table `dir`/`name`.dbf, replacing one of that
// name only when the new one is complete.
Status zapisz(const fs::path& dir, std::string_view name, const xbase::StructurePtr& structure,
              const std::vector<xbase::Record>& records) {
  const fs::path target = dir / (std::string(name) + ".dbf");
  const fs::path tmp = dir / (std::string(name) + ".dbf.new");
  if (Status s = xbase::DbfFile::create(tmp.string(), *structure); !s) return s;
  {
    auto out = xbase::DbfFile::open(tmp.string(), {.exclusive = true});
    if (!out) return out.error();
    for (const xbase::Record& r : records) {
      xbase::Record copy = out->blank_record();
      std::string bytes = r.bytes();
      bytes.resize(copy.bytes().size(), ' ');
      copy.bytes() = std::move(bytes);
      copy.set_deleted(false);
      if (auto added = out->append(copy); !added) return added.error();
    }
    if (Status s = out->sync(); !s) return s;
  }
  // A table of that name written by another program may be spelt in capitals.
  if (auto listed = sys::list_dir(dir, std::string(name) + ".dbf"); listed.ok()) {
    for (const auto& e : *listed) {
      if (dir / e.name == target) continue;
      if (Status s = sys::remove_file(dir / e.name); !s) return s;
    }
  }
  return sys::rename_file(tmp, target);
}

}  // namespace

bool KOP_DLA_FK() {
  // The parameters read again.
  (void)load_parameters(kParameterFile, true);
  const std::string okres = detail::biezacy_okres();
  const auto biezacy = Period::parse(okres);
  if (!biezacy) return false;
  std::string naped = "A";
  Date od = biezacy->first_day(), dod = biezacy->last_day();
  auto& c = con();
  console::StateGuard guard(c);
  c.set_cursor(console::CursorShape::kUnderline);
  const auto ekran = c.save_screen();
  auto wynik = [&](bool ok) {
    c.restore(ekran);
    return ok;
  };
  // The form: the month and the drive.
  ui::Form form;
  detail::ramka_dialogu(9, 14);
  c.say(10, 10, "Skopiowac do napedu :");
  form.text(10, 32, naped, "!").valid([&] {
    return naped == " " || std::string_view("ABCDEFG").find(naped[0]) != std::string_view::npos;
  });
  c.say(12, 10, "Okres od dnia       :");
  form.date(12, 32, od);
  c.say(13, 10, "      do dnia       :");
  form.date(13, 32, dod);
  if (!form.read() || form.last_key() == ESC || ALLTRIM(naped).empty() || dod < od) {
    return wynik(false);
  }
  // Only the current month is copied.
  if (od.empty() || Period::of(od) != *biezacy) {
    const std::string inny = od.empty() ? std::string() : Period::of(od).text();
    if (inny.empty() || !FILE_X(inny + "\\dowod.dbf")) {
      _OKNO_("BRAK DANYCH", 2);
      return wynik(false);
    }
    _OKNO_("Prosze wywolac opcje w odpowiednim archiwun");
    _OKNO_("Prosze wywolac opcje w odpowiednim archiwun");
    (void)c.wait(3);
    return wynik(false);
  }
  // The settings saved; the disk asked for.
  if (!save_parameters_shown()) return wynik(false);
  c.clear(24, 0, 24, 79);
  c.say(24, 0, CENTRUJ("Włóż PENa do napedu "_cp + naped + ", wcisnij ENTER ..."));
  const int key = c.inkey(console::kWaitForever);
  c.clear(24, 0, 24, 79);
  if (key == ESC) return wynik(false);
  if (!detail::naped_gotowy(naped[0])) return wynik(false);
  // Headers of the range in date order (as the date index orders them).
  auto dowody = czytaj(okres, "dowod");
  auto slow = czytaj(okres, "slow");
  if (!dowody || !slow) {
    const std::string tabela = okres + "\\" + (!dowody ? "dowod" : "slow");
    const Error& e = !dowody ? dowody.error() : slow.error();
    // "niedostepny" only while another workstation holds the table.
    if (xbase::is_in_use(e)) {
      _OKNO_("Plik " + tabela + " niedostepny", 3);
    } else {
      store::PLIK_USZKODZONY(e.file.empty() ? tabela + ".dbf" : e.file, e.reason);
    }
    return wynik(false);
  }
  auto& [struktura, wszystkie] = *dowody;
  std::vector<std::pair<std::string, xbase::Record>> w_okresie;
  const std::string d1 = od.to_dbf(), d2 = dod.to_dbf();
  for (const xbase::Record& r : wszystkie) {
    const std::string data = r.date("DATA");
    if (data.empty() || data < d1 || data > d2) continue;
    w_okresie.emplace_back(data + r.str("R_P") + r.str("S_Z") + r.str("RD") + r.str("NRD"), r);
  }
  std::stable_sort(w_okresie.begin(), w_okresie.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<xbase::Record> kolejne;
  for (auto& [klucz, r] : w_okresie) kolejne.push_back(std::move(r));
  const fs::path cel = sys::drive_dir(naped[0]);
  if (!zapisz(cel, "dowod", struktura, kolejne) ||
      !zapisz(cel, "slow", slow->first, slow->second)) {
    _OKNO_("Nie zapisano na naped " + naped, 3);
    return wynik(false);
  }
  return wynik(true);
}

}  // namespace velt::service
