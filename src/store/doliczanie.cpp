// Counting in the records a table holds beyond its header's count: the rescue
// start's repair of a table a writer was cut off from (or a foreign writer's
// count that fell behind). Nothing is done without the operator's yes; every
// table counted in gets one incident-log line, and a cut record after the
// whole ones goes to the period's quarantine table.
#include <string>
#include <vector>

#include "core/date.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/czas.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::store {
namespace {

struct ExtraRecords {
  const TableInfo* info;
  std::string file;  // program name, "24\05\as"
  std::uint32_t count = 0;
  std::uint32_t uncounted = 0;
  std::uint32_t cut_tail = 0;
};

void write_note(std::string_view period, std::string_view text) {
  const std::string time = TIME();
  // The repair itself is done; a log that cannot be written is reported by
  // nothing else, so the message below names the table in any case.
  (void)append_incident(  // the message below names the table in any case
      period, incident_line(Date::today(), time.substr(0, 5), "", "stacja " + STR2(STACJA), text,
                            "RATUNEK", __LINE__));
}

}  // namespace

bool DOLICZ_REKORDY(std::string_view period, bool only_firma) {
  // Which tables hold more than they count: read-only opens say so.
  std::vector<ExtraRecords> found;
  for (const TableInfo& info : table_catalogue()) {
    if (only_firma != (info.key == "firma")) continue;
    if (info.home == TableHome::kWorkstationDir) continue;
    if (info.home == TableHome::kPeriodDir && period.empty()) continue;
    const std::string file = table_file(info, period, STACJA);
    const sys::fs::path path = sys::resolve(file + ".dbf");
    if (!sys::file_exists(path)) continue;
    auto f = xbase::DbfFile::open(path.string(), {.read_only = true});
    if (!f || (f->uncounted() == 0 && f->cut_tail() == 0)) continue;
    found.push_back({&info, file, f->record_count(), f->uncounted(), f->cut_tail()});
  }
  bool all = true;
  for (const ExtraRecords& n : found) {
    const std::string shown = NAZWA_W_DANYCH(n.file + ".dbf");
    // Only the bytes of a cut record: the next append would write over them,
    // so they too are kept in the quarantine first.
    const std::string question =
        n.uncounted > 0 ? shown + ": doliczyc " + std::to_string(n.uncounted) + " rek. ?"
                        : shown + ": urwany rekord - naprawic ?";
    if (!OKNO(question, "N")) {
      all = false;
      continue;
    }
    const std::string path = sys::resolve(n.file + ".dbf").string();
    auto f = xbase::DbfFile::open(path, {.exclusive = true, .accept_uncounted = true});
    if (!f) {
      PLIK_USZKODZONY(path, f.error().reason);
      all = false;
      continue;
    }
    std::string tail;
    auto counted = f->count_uncounted(&tail);
    if (!counted) {
      PLIK_USZKODZONY(path, counted.error().reason);
      all = false;
      continue;
    }
    const std::string kw_period =
        !period.empty() ? std::string(period) : Period::of(Date::today()).text();
    std::string text = "plik " + shown + ": licznik " + std::to_string(n.count) + " -> " +
                       std::to_string(*counted) + " rek.";
    if (!tail.empty()) {
      xbase::Record rec = f->blank_record();
      rec.bytes().replace(0, tail.size(), tail);
      rec.bytes()[0] = ' ';
      (void)sys::make_dirs(sys::resolve(kw_period));  // the quarantine's add says a failure
      // Its destructor closes the quarantine table; the one log line of
      // this repair is written below.
      Quarantine kw(kw_period);
      if (kw.add(rec, n.info->key, "urwany rekord za licznikiem")) {
        text += ", urwany rekord (" + std::to_string(tail.size()) + " B) -> kw_" +
                std::string(n.info->key);
      } else {
        text += ", urwany rekord (" + std::to_string(tail.size()) + " B) nie zapisany";
      }
    }
    f->close();
    write_note(kw_period, text);
    _OKNO_(shown + ": " + std::to_string(*counted) + " rek.", 2);
  }
  return all;
}

}  // namespace velt::store

namespace velt::store {

bool BRAKUJACE_TABELE(std::string_view period) {
  std::vector<const TableInfo*> missing;
  for (const TableInfo& info : table_catalogue()) {
    if (!is_required_table(info.key) || info.key == "firma" || info.key == "prawa") continue;
    const std::string file = table_file(info, period, STACJA);
    if (!sys::file_exists(sys::resolve(file + ".dbf"))) missing.push_back(&info);
  }
  if (missing.empty()) return true;
  std::string names;
  for (const TableInfo* info : missing) {
    const std::string shown = NAZWA_W_DANYCH(table_file(*info, period, STACJA) + ".dbf");
    names += (names.empty() ? "" : ", ") + shown;
  }
  write_note(period, "brak plikow: " + names);
  const std::string first = NAZWA_W_DANYCH(table_file(*missing.front(), period, STACJA) + ".dbf");
  _OKNO_("Brak pliku " + first +
             (missing.size() > 1 ? " i " + std::to_string(missing.size() - 1) + " innych" : ""),
         5);
  _OKNO_("Odtworz kopie albo zaloz pusty", 3);
  if (!OKNO("CZY ZALOZYC PUSTE PLIKI ?", "N")) return false;
  if (!ZGODA_ADMINISTRATORA || !ZGODA_ADMINISTRATORA("Zgoda administratora:")) {
    write_note(period, "nie zalozono pustych plikow (brak zgody administratora): " + names);
    _OKNO_("Bez zgody administratora", 3);
    return false;
  }
  for (const TableInfo* info : missing) {
    const std::string file = table_file(*info, period, STACJA);
    (void)sys::make_dirs(sys::resolve(file).parent_path());  // TWORZ below says a failure
    LayoutContext ctx;
    ctx.has_marker = marker_test();
    if (!TWORZ(spec_string(layout(info->key, ctx), file), true, STACJA)) {
      PLIK_USZKODZONY(file + ".dbf", "cannot be created");
      return false;
    }
  }
  write_note(period, "zalozono puste pliki (zgoda administratora): " + names);
  return true;
}

}  // namespace velt::store
