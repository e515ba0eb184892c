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
Result<std::pair<xbase::StructurePtr, std::vector<xbase::Record>>> read_live_records(
    const std::string& period, std::string_view table) {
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
Status write_table(const fs::path& dir, std::string_view name, const xbase::StructurePtr& structure,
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
  if (!reload_parameters_shown(true)) return false;
  const std::string period = detail::current_period();
  const auto current = Period::parse(period);
  if (!current) return false;
  std::string copy_drive = "A";
  Date from = current->first_day(), to = current->last_day();
  auto& c = con();
  console::StateGuard guard(c);
  c.set_cursor(console::CursorShape::kUnderline);
  const auto screen = c.save_screen();
  auto finish = [&](bool ok) {
    c.restore(screen);
    return ok;
  };
  // The form: the month and the drive.
  ui::Form form;
  detail::frame_dialog(9, 14);
  c.say(10, 10, "Skopiowac do napedu :");
  form.text(10, 32, copy_drive, "!").valid([&] {
    return copy_drive == " " ||
           std::string_view("ABCDEFG").find(copy_drive[0]) != std::string_view::npos;
  });
  c.say(12, 10, "Okres od dnia       :");
  form.date(12, 32, from);
  c.say(13, 10, "      do dnia       :");
  form.date(13, 32, to);
  if (!form.read() || form.last_key() == ESC || ALLTRIM(copy_drive).empty() || to < from) {
    return finish(false);
  }
  // Only the current month is copied.
  if (from.empty() || Period::of(from) != *current) {
    const std::string other = from.empty() ? std::string() : Period::of(from).text();
    if (other.empty() || !FILE_X(other + "\\dowod.dbf")) {
      _OKNO_("BRAK DANYCH", 2);
      return finish(false);
    }
    _OKNO_("Prosze wywolac opcje w odpowiednim archiwun");
    _OKNO_("Prosze wywolac opcje w odpowiednim archiwun");
    (void)c.wait(3);  // only a pause: the key is not needed
    return finish(false);
  }
  // The settings saved; the disk asked for.
  if (!save_parameters_shown()) return finish(false);
  c.clear(24, 0, 24, 79);
  c.say(24, 0, CENTRUJ("Włóż PENa do napedu "_cp + copy_drive + ", wcisnij ENTER ..."));
  const int key = c.inkey(console::kWaitForever);
  c.clear(24, 0, 24, 79);
  if (key == ESC) return finish(false);
  if (!detail::drive_ready_for_copy(copy_drive[0])) return finish(false);
  // Headers of the range in date order (as the date index orders them).
  auto documents = read_live_records(period, "dowod");
  auto slow = read_live_records(period, "slow");
  if (!documents || !slow) {
    const std::string table_name = period + "\\" + (!documents ? "dowod" : "slow");
    const Error& e = !documents ? documents.error() : slow.error();
    // "niedostepny" only while another workstation holds the table.
    if (xbase::is_in_use(e)) {
      _OKNO_("Plik " + table_name + " niedostepny", 3);
    } else {
      store::PLIK_USZKODZONY(e.file.empty() ? table_name + ".dbf" : e.file, e.reason);
    }
    return finish(false);
  }
  auto& [structure, all_records] = *documents;
  std::vector<std::pair<std::string, xbase::Record>> in_period;
  const std::string d1 = from.to_dbf(), d2 = to.to_dbf();
  for (const xbase::Record& r : all_records) {
    const std::string data = r.date("DATA");
    if (data.empty() || data < d1 || data > d2) continue;
    in_period.emplace_back(data + r.str("R_P") + r.str("S_Z") + r.str("RD") + r.str("NRD"), r);
  }
  std::stable_sort(in_period.begin(), in_period.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<xbase::Record> in_order;
  for (auto& [sort_key, r] : in_period) in_order.push_back(std::move(r));
  const fs::path target_dir = sys::drive_dir(copy_drive[0]);
  if (!write_table(target_dir, "dowod", structure, in_order) ||
      !write_table(target_dir, "slow", slow->first, slow->second)) {
    _OKNO_("Nie zapisano na naped " + copy_drive, 3);
    return finish(false);
  }
  return finish(true);
}

}  // namespace velt::service
