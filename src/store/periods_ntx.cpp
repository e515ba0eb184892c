// The full rebuild of a period: housekeeping, restructuring, month opening and
// every index of the period and the data directory.
#include <cmath>
#include <functional>
#include <set>

#include "core/date.h"
#include "core/numbers.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "core/params.h"
#include "store/close.h"
#include "store/copy.h"
#include "store/czas.h"
#include "store/indexes.h"
#include "store/korekta.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/periods_internal.h"
#include "store/rebuild_mark.h"
#include "store/records.h"
#include "store/restructure.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/progress.h"

namespace velt::store {

using namespace periods_detail;
using console::con;
using xbase::WorkArea;

namespace {

// Progress of long work on one table.
class IndexingProgress {
 public:
  explicit IndexingProgress(std::string_view table)
      : box_(" Indeksowanie " + UPPER(table) + ".DBF ") {}
  void update(std::uint32_t done, std::uint32_t total) { box_.update(done, total); }

 private:
  ui::PostepBox box_;
};

// Every record of the area in natural order, deleted ones hidden, with the
// progress box. `fn` may change or delete the current record; the first
// failure of a move, of `fn` or of the final flush ends the walk, is shown
// with the table's name and makes the result false.
bool each_record(WorkArea& area, std::string_view table, const std::function<Status(WorkArea&)>& fn) {
  Status st = area.set_order(0);
  auto total = area.reccount();
  const std::uint32_t n = total ? *total : 0;
  if (st.ok()) {
    IndexingProgress postep(table);
    st = for_each_record(area, [&](WorkArea& a) {
      Status done = fn(a);
      postep.update(a.recno(), n);
      return done;
    });
  }
  if (st.ok()) st = area.flush();
  return shown_if_failed("Blad zapisu " + UPPER(table) + ".DBF", st);
}

Status ltrim_field(WorkArea& a, std::string_view name) {
  if (!a.has(name)) return Status::Ok();
  const std::string v = a.str(name);
  if (!v.empty() && v[0] == ' ') return a.put_str(name, LTRIM(v));
  return Status::Ok();
}

// A record that could not be copied to quarantine is left as it is.
Status quarantined(Quarantine& kw, WorkArea& a, std::string_view table, std::string_view reason) {
  if (kw.add(a, table, reason)) return Status::Ok();
  return make_error(file_of(table), "brak kopii w kwarantannie");
}

std::string upper_bytes(std::string_view s) {
  return UPPER(s);
}

// ---- a close that did not finish ----

void show_unfinished_close() {
  auto list = sys::list_dir(sys::resolve("zamknij"), "*");
  if (!list) return;
  std::vector<std::string> files;
  for (const sys::DirEntry& e : *list) {
    if (!e.is_dir) files.push_back(upper_bytes(e.name));
  }
  if (files.empty()) return;
  auto& c = con();
  c.clear_screen();
  c.say(3, 0, CENTRUJ("MASZ ZLE ZAMKNIETY MIESIAC"));
  c.say(4, 0, CENTRUJ(std::string(26, '=')));
  int row = 6;
  for (const std::string& f : files) {
    // "R" + yyyy + "M" + mm + ".TXT"
    if (f.size() >= 8 && f[0] == 'R' && f[5] == 'M') {
      c.say(row++, 0, CENTRUJ("Rok " + f.substr(1, 4) + "  miesiac " + f.substr(6, 2)));
    }
    if (row > 20) break;
  }
  c.say(row + 1, 0, CENTRUJ("Zmien biezacy okres i jeszcze raz zamknij"));
  (void)c.wait(10);  // only a pause: the key is not needed
}

// ---- the period to rebuild ----

bool set_bmr(std::string_view period) {
  SELECT(1);
  if (!REC_LOCK(1)) return false;
  Writes w;
  w += AREA()->put_str("BMR", bmr_of_period(period));
  w += AREA()->unlock();  // writes the record
  return w.report("Blad zapisu firma.dbf");
}

void log_incident(std::string_view period, std::string_view text, int line) {
  const std::string time = TIME();
  const Status st =
      append_incident(period, incident_line(Date::today(), time.substr(0, 5), "",
                                            "stacja " + STR2(STACJA), text, "INIT_NTX", line));
  (void)shown_if_failed("Nie moge zapisac dziennika zdarzen", st);  // what was done stands
}

// The period has no stock table: the newest period that has one, from the
// current month backwards. Moving the installation to another month is asked
// first and logged, never done silently.
bool choose_period() {
  const Period today = Period::of(Date::today());
  std::string found;
  if (period_exists(today.text())) {
    found = today.text();
  } else {
    _OKNO_("szukam danych", 1);
    for (Period p = today; p.year >= 2001; p = p.previous()) {
      _OKNO_("szukam " + p.text() + "\\as.dbf", "T");
      if (period_exists(p.text())) {
        found = p.text();
        break;
      }
    }
  }
  if (found.empty()) return true;  // a new installation: the tables are created
  if (!OKNO("Brak danych " + HH + ". Otworzyc " + found + " ?", "N")) {
    log_incident(HH, "przebudowa przerwana: brak as.dbf w " + HH + ", nie zmieniono okresu",
                 __LINE__);
    return false;
  }
  log_incident(found, "zmiana okresu " + HH + " -> " + found + " (brak as.dbf)", __LINE__);
  HH = found;
  if (!set_bmr(found)) {
    _OKNO_("Plik firma.dbf niedostepny", 3);
    return false;
  }
  return true;
}

// ---- housekeeping ----

void remove_files(const sys::fs::path& dir, std::string_view mask,
                  const std::function<bool(const sys::DirEntry&)>& pred) {
  auto list = sys::list_dir(dir, mask);
  if (!list) return;
  for (const sys::DirEntry& e : *list) {
    if (!e.is_dir && pred(e))
      (void)sys::remove_file(dir / e.name);  // a scratch file: one that stays goes next time
  }
}

Date entry_date(const sys::DirEntry& e) {
  std::tm tm{};
  const std::time_t t = e.modified;
  localtime_r(&t, &tm);
  return Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The month's index files the rebuild has built so far.
std::set<std::string> built_indexes;

// Deletes the index files of the month that the rebuild did not build: old
// orders nobody uses any more.
void remove_unused_indexes() {
  const sys::fs::path period = sys::resolve(HH);
  if (auto list = sys::list_dir(period, "*.ntx")) {
    for (const sys::DirEntry& e : *list) {
      if (!e.is_dir && built_indexes.count(LOWER(e.name)) == 0) {
        (void)sys::remove_file(period / e.name);  // an index nobody attaches only takes room
      }
    }
  }
}

void housekeeping() {
  const Date today = Date::today();
  auto not_today = [today](const sys::DirEntry& e) { return entry_date(e) != today; };
  auto old = [today](const sys::DirEntry& e) { return today - entry_date(e) > 30; };
  remove_files(sys::resolve("prn_w"), "*", not_today);
  remove_files(sys::resolve("pdf"), "*", old);
  remove_files(sys::resolve("data_wf"), "*", old);
  remove_files(sys::data_dir(), "201*.WF", old);

  if (FILE_X("ROB0_DBF.TXT")) {
    const sys::fs::path from = sys::resolve("rob0_");
    const sys::fs::path to = sys::resolve("rob0");
    Writes w;
    w += sys::make_dirs(to);
    if (auto list = sys::list_dir(from, "*.dbf")) {
      for (const sys::DirEntry& e : *list) {
        if (w.ok()) w += sys::rename_file(from / e.name, to / e.name);
      }
    }
    // The marker stays until every table has moved: the next rebuild goes on.
    auto p = sys::find_any_case("ROB0_DBF.TXT");
    if (w.report("Nie przeniesiono ROB0_") && p) {
      (void)shown_if_failed("Nie moge usunac ROB0_DBF.TXT", sys::remove_file(*p));  // only said
    }
  }

  // The month's index files stay until each is rebuilt under a temporary
  // name and renamed into place, so a rebuild that stops half-way leaves
  // every table its index; the files this rebuild did not write are old
  // orders nobody uses any more and go once it has succeeded.
  built_indexes.clear();
  const sys::fs::path rob = sys::resolve("rob");
  if (!sys::dir_exists(rob)) {
    (void)sys::make_dirs(rob);  // a table made there later says a failure
  } else {
    clean_dir_except_prints(rob);
  }
  // Extension-less files of the data directory: only scratch names; the
  // directory may also hold the program and its scripts.
  if (auto list = sys::list_dir(sys::data_dir(), "*")) {
    for (const sys::DirEntry& e : *list) {
      if (!e.is_dir && is_scratch_file(e.name)) {
        const sys::fs::path scratch = sys::data_dir() / e.name;
        (void)sys::remove_file(scratch);  // a scratch file: one that stays goes next time
      }
    }
  }
  if (FILE_X("C:\\ROB.TXT")) clean_dir_except_prints(sys::resolve("c:\\rob"));
}

// ---- helpers for the tables ----

// Opens a table exclusively into its slot, creating it when missing.
bool open_exclusive(int slot, std::string_view key) {
  if (!table_exists(key) && !create_table(key)) {
    say_unavailable(file_of(key));
    return false;
  }
  SELECT(slot);
  USE_CLOSE();
  const TableInfo* info = table_info(key);
  if (!NET_USE(file_of(key), info->alias, true, 20)) {
    say_unavailable(file_of(key));
    return false;
  }
  return true;
}

bool reindex(int slot, std::string_view key) {
  SELECT(slot);
  IndexingProgress postep(key);
  if (!build_table_indexes(key, *AREA())) {
    say_unavailable(file_of(key));
    return false;
  }
  return true;
}

bool is_empty(WorkArea& a) {
  auto n = a.reccount();
  return n && *n == 0;
}

// Restructures when the layout asks for it (or always when `force`).
bool check_structure(int slot, std::string_view key, bool force, bool keep_deleted) {
  SELECT(slot);
  if (!force && !lacks_fields(key, *AREA())) return true;
  if (!restructure(slot, key, keep_deleted, true)) {
    say_unavailable(file_of(key));
    return false;
  }
  return true;
}

// Every date field of the record moved from the 1900s to the 2000s.
Status move_century(WorkArea& a) {
  Writes w;
  for (const xbase::Field& f : a.structure().fields()) {
    if (f.type != 'D') continue;
    const std::string d = a.date(f.name);
    if (d.size() == 8 && d.starts_with("19")) w += a.put_date(f.name, "20" + d.substr(2));
  }
  return w.status();
}

// Date conversions of a month's document table (lines, headers, settlements);
// false after a failure, shown.
bool convert_dates(int slot, std::string_view key, Quarantine& kw, bool konwer) {
  SELECT(slot);
  WorkArea& a = *AREA();
  if (is_empty(a)) return true;
  const Period period = *Period::parse(HH);
  (void)a.set_order(0);  // a failed flush fails the walk below, which says it
  if (!shown_if_failed("Blad odczytu " + file_of(key), a.go_top())) return false;
  const Date first = Date::from_dbf(a.date("DATA"));
  if (HH[0] == '0' && !first.empty() && first.year() < 2000) {
    _OKNO_("Konwertuje daty w pliku " + file_of(key), 1);
    return each_record(a, key, [&](WorkArea& r) {
      Status st = quarantined(kw, r, key, "data 19xx -> 20xx");
      return st.ok() ? move_century(r) : st;
    });
  }
  if (!each_record(a, key, [](WorkArea& r) { return ltrim_field(r, "ODB"); })) return false;
  if (!konwer) return true;
  if (!shown_if_failed("Blad odczytu " + file_of(key), a.go_bottom())) return false;
  const Date last = Date::from_dbf(a.date("DATA"));
  auto outside = [&period](const Date& d) {
    return !d.empty() && (d.year() != period.year || d.month() != period.month);
  };
  if (!outside(first) && !outside(last)) return true;
  return each_record(a, key, [&](WorkArea& r) {
    const Date d = Date::from_dbf(r.date("DATA"));
    if (d.empty()) return Status::Ok();
    const int day = std::min(d.day(), days_in_month(period.year, period.month));
    const Date moved = Date::from_ymd(period.year, period.month, day);
    if (moved == d) return Status::Ok();
    Status st = quarantined(kw, r, key, "data zmieniona (KONWER)");
    return st.ok() ? r.put_date("DATA", moved.to_dbf()) : st;
  });
}

// ---- stock cards ----

// One batch per card ("PARTIA1.TXT"): batches 2 to 4 are cleared (a card
// that held one is first put in quarantine) and the batch marks point to
// batch 1.
Status single_batch(WorkArea& a, Quarantine& kw) {
  static const char* const kBatchFields[] = {"PARTIA2", "ILOSC_P2", "ILOSC_WYD2", "TPS_P2",
                                             "PARTIA3", "ILOSC_P3", "ILOSC_WYD3", "TPS_P3",
                                             "PARTIA4", "ILOSC_P4", "ILOSC_WYD4", "TPS_P4"};
  bool held = false;
  for (const char* f : kBatchFields) {
    const int i = a.structure().index_of(f);
    if (i < 0) continue;
    const char type = a.structure().field(i).type;
    held = held || (type == 'N' ? a.num(f) != 0 : !ALLTRIM(a.str(f)).empty());
  }
  if (held) {
    Status st = quarantined(kw, a, "as", "partie 2-4 wyczyszczone (PARTIA1)");
    if (!st.ok()) return st;
  }
  Writes w;
  for (const char* f : kBatchFields) {
    const int i = a.structure().index_of(f);
    if (i < 0) continue;
    switch (a.structure().field(i).type) {
      case 'N':
        w += a.put_num(f, 0);
        break;
      case 'D':
        w += a.put_date(f, "");
        break;
      default:
        w += a.put_str(f, "");
    }
  }
  for (const char* f : {"PARTIA_X", "PARTIA_XL", "PARTIA_SL"}) {
    if (a.has(f) && !ALLTRIM(a.str(f)).empty() && a.str(f) != "1") w += a.put_str(f, "1");
  }
  return w.status();
}

// Repair mode: the records of the table in `slot` (open exclusively, its
// first order on the key) are totalled by `key` into a scratch table, which
// replaces the table; each record summed into the first of its key is first
// put in quarantine.
bool total_by_key(int slot, std::string_view table, const xbase::KeyFn& key,
                  const std::vector<std::string>& fields, std::string_view reason, Quarantine& kw) {
  WorkArea& a = *AREA(slot);
  (void)a.set_order(1);  // a failed flush fails the walk below, which says it
  std::string prev;
  bool duplicates = false;
  RecordWalk walk(a);
  for (walk.top(); walk.more(); walk.next()) {
    const std::string k = key(a.record());
    if (!prev.empty() && k == prev) {
      if (!walk.keep(quarantined(kw, a, table, reason))) break;
      duplicates = true;
    }
    prev = k;
  }
  if (!walk.ok()) return show_failure("Blad odczytu " + UPPER(table) + ".DBF", walk.error());
  if (!duplicates) return true;
  std::vector<std::string> sums;
  for (const std::string& f : fields) {
    if (a.has(f)) sums.push_back(f);
  }
  const std::string file = file_of(table);
  const sys::fs::path scratch = sys::resolve(dir_of(file) + "\\" + std::string(table) + "s.dbf");
  auto n = a.total_to(scratch.string(), key, sums);
  if (!n) {
    (void)sys::remove_file(scratch);  // the half-made sums; the failure is shown below
    _OKNO_("Nie moge zsumowac " + UPPER(table) + ".DBF: " + n.error().reason, 5);
    return false;
  }
  SELECT(slot);
  USE_CLOSE();
  if (!sys::rename_file(scratch, sys::resolve(file + ".dbf")).ok()) {
    say_unavailable(file);
    return false;
  }
  if (!NET_USE(file, table_info(table)->alias, true, 20)) {
    say_unavailable(file);
    return false;
  }
  return reindex(slot, table);
}

bool total_cards(Quarantine& kw) {
  return total_by_key(
      2, "as", [](const xbase::Record& r) { return r.str("MAG") + r.str("INDEKS"); },
      {"N_BO_I", "N_BO_W", "N_P_I", "N_R_I", "B_BO_I", "B_BO_W", "B_P_I", "B_R_I", "B_R_I_SD",
       "ILOSC"},
      "karta zdublowana, zsumowana", kw);
}

bool stock_cards(bool bez, Quarantine& kw) {
  if (!bez && !ZMIEN_ZBIOR(HH, "AS")) return false;
  if (!open_exclusive(2, "as")) return false;
  WorkArea* as = AREA(2);
  const bool had_data_ini = as->has("DATA_INI");
  const bool force =
      is_empty(*as) || repair_mode() || (as->has("REZERWA9W") && !FILE_X("REZERWA9W.TXT"));
  if (!check_structure(2, "as", force, false)) return false;
  as = AREA(2);
  if (repair_mode() && sys::file_exists(sys::resolve(HH + "\\as_2.dbf"))) {
    // Taken in once: the second copy is set aside, or the next rebuild
    // would add its cards again.
    SELECT(2);
    if (!APPEND_FROM(HH + "\\as_2")) return false;
    if (!shown_if_failed("Nie moge odlozyc AS_2.DBF", sys::rename_file(sys::resolve(HH + "\\as_2.dbf"),
                                                                      sys::resolve(HH + "\\as_2.db_"))))
      return false;
  }
  const bool fill_data_ini = !had_data_ini && as->has("DATA_INI");

  // The month's opening values of every card.
  const bool opening = (bez || KOREKTA__AS) && !FILE_X("tylko.fan");
  if (opening) _OKNO_("BO miesiaca na as", 1);
  const bool january = HH.size() == 5 && HH.substr(3) == "01";
  const bool partia1 = FILE_X("PARTIA1.TXT");
  const bool cards_ok = each_record(*as, "as", [&](WorkArea& a) {
    Writes w;
    if (partia1) w += single_batch(a, kw);
    w += a.put_num("REZERWA", 0);
    w += a.put_num("REZERWA0", 0);
    w += ltrim_field(a, "MAG");
    w += ltrim_field(a, "INDEKS");
    w += ltrim_field(a, "KOD13");
    if (a.has("OFERTA")) w += a.put_str("OFERTA", "");
    if (fill_data_ini) w += a.put_date("DATA_INI", Date::today().to_dbf());
    if (!opening) return w.status();
    double price = a.num("CENA0");
    const bool keep = (J_ODCH == "T" && january) || ROUND(a.num("B_BO_I"), 3) == 0;
    if (!keep) price = a.num("CENA_01");
    w += a.put_num("CENA0", price);
    w += a.put_num("B_BO_W", ROUND(a.num("B_BO_I") * price, 4));
    for (const char* f : {"B_P_I", "B_P_W", "B_R_I", "B_R_W", "B_R_I_SD"}) w += a.put_num(f, 0);
    w += a.put_num("ILOSC", a.num("B_BO_I"));
    w += a.put_str("NAZWA", UPPER(a.str("NAZWA")));
    return w.status();
  });
  if (!cards_ok) return false;
  if (opening) _OKNO_("Indeksowanie pliku as.dbf", 1);

  // The cards' indexes; duplicate cards totalled in repair mode, else merged.
  if (!reindex(2, "as")) return false;
  if (repair_mode()) {
    if (!total_cards(kw)) return false;
    as = AREA(2);
  }
  if (!bez && as->has("KOD13")) {
    // Duplicate cards merged into the first of their key.
    RecordWalk walk(*as);
    walk.keep(as->set_order(1));
    std::string prev_key;
    std::uint32_t prev = 0;
    for (walk.top(); walk.more(); walk.next()) {
      const std::string key = as->str("MAG") + as->str("INDEKS");
      const std::uint32_t cur = as->recno();
      if (prev != 0 && key == prev_key) {
        const xbase::Record dup = as->record();
        if (!walk.keep(quarantined(kw, *as, "as", "karta zdublowana, scalona"))) break;
        Writes w;
        w += as->delete_record();
        w += as->go_to(prev);
        const double b1 = as->num("B_BO_I"), b2 = dup.num("B_BO_I");
        const double c1 = as->num("CENA_01"), c2 = dup.num("CENA_01");
        for (const char* f :
             {"N_BO_I", "N_P_I", "N_R_I", "B_BO_I", "B_P_I", "B_R_I", "B_R_I_SD", "ILOSC"}) {
          if (as->has(f)) w += as->put_num(f, as->num(f) + dup.num(f));
        }
        if (ROUND(b1 + b2, 3) != 0)
          w += as->put_num("CENA_01", ROUND((c1 * b1 + c2 * b2) / (b1 + b2), 4));
        w += as->flush();
        w += as->go_to(cur);
        if (!walk.keep(w.status())) break;
      } else {
        prev = cur;
        prev_key = key;
      }
    }
    walk.keep(as->flush());
    if (!walk.ok()) return show_failure("Blad scalania kart AS.DBF", walk.error());
  }
  return true;
}

// ---- foreign names and the batch register ----

// False when a write or an index build failed (shown); a table somebody
// uses is shown and left for the next rebuild.
bool foreign_names() {
  if (!FILE_X("AS_EX.TXT")) return true;
  if (!open_exclusive(88, "as_ex0")) return true;
  WorkArea* langs = AREA(88);
  if (is_empty(*langs)) {
    for (const char* j : {"A", "F", "N", "S"}) {
      xbase::Record r = langs->blank_record();
      Status st = r.put_str("JEZYK", j);
      if (st.ok()) {
        auto added = langs->try_append(r);
        if (!added)
          st = added.error();
        else if (!*added)
          st = make_error(langs->alias(), "dopisanie zablokowane");
      }
      if (!shown_if_failed("Blad zapisu AS_EX0.DBF", st)) {
        SELECT(88);
        USE_CLOSE();
        return false;
      }
    }
  }
  const bool langs_ok = reindex(88, "as_ex0");
  SELECT(88);
  USE_CLOSE();
  if (!langs_ok) return false;

  if (!table_exists("as_ex") && !create_table("as_ex")) {
    say_unavailable(file_of("as_ex"));
    return false;
  }
  SELECT(88);
  if (!NET_USE(file_of("as_ex"), "as_ex", true, 20)) {
    _OKNO_("Ktos uzywa AS_EX.DBF", 3);
    return true;
  }
  auto zamknij = [](bool ok) {
    SELECT(88);
    USE_CLOSE();
    return ok;
  };
  if (!AREA()->has("JEZYK")) {
    // Names kept before languages existed are English names of warehouse 1.
    if (!check_structure(88, "as_ex", true, true)) return zamknij(false);
    const bool ok = each_record(*AREA(88), "as_ex", [](WorkArea& a) {
      Writes w;
      w += a.put_str("JEZYK", "A");
      if (ALLTRIM(a.str("MAG")).empty()) w += a.put_str("MAG", "1");
      return w.status();
    });
    if (!ok) return zamknij(false);
  } else if (!check_structure(88, "as_ex", false, true)) {
    return zamknij(false);
  }
  return zamknij(reindex(88, "as_ex"));
}

// Batch register: emptied when every record is deleted; on the 2nd and 3rd
// of the month (and once per "PACK20.TXT", which is then renamed
// "pack20.tx") records without a warehouse are removed and the table packed.
// False when a write or the index build failed (shown); a table somebody
// uses is shown and left for the next rebuild.
bool batch_register(Quarantine& kw) {
  if (!FILE_X("PARTIA20.TXT")) return true;
  if (!open_exclusive(202, "partia20")) {
    _OKNO_("Ktos uzywa PARTIA20.DBF", 3);
    return true;
  }
  auto zamknij = [](bool ok) {
    SELECT(202);
    USE_CLOSE();
    return ok;
  };
  WorkArea& p = *AREA(202);
  if (!is_empty(p)) {
    Status st = p.go_top();
    if (st.ok() && p.eof()) st = p.zap();
    if (!shown_if_failed("Blad zapisu PARTIA20.DBF", st)) return zamknij(false);
  }
  const int day = Date::today().day();
  const auto pack20 = sys::find_any_case("PACK20.TXT");
  if (day == 2 || day == 3 || pack20) {
    const bool ok = each_record(p, "partia20", [&](WorkArea& a) {
      if (!ALLTRIM(a.str("MAG")).empty()) return Status::Ok();
      Status st = quarantined(kw, a, "partia20", "pusty magazyn");
      return st.ok() ? a.delete_record() : st;
    });
    if (!ok || !shown_if_failed("Blad PACK PARTIA20.DBF", p.pack())) return zamknij(false);
    if (pack20 && !shown_if_failed("Nie moge zmienic nazwy PACK20.TXT",
                                   sys::rename_file(*pack20, pack20->parent_path() / "pack20.tx")))
      return zamknij(false);
  }
  return zamknij(reindex(202, "partia20"));
}

// ---- contractor registers ----

bool registers(bool bez, Quarantine& kw) {
  for (auto [slot, key] : {std::pair{3, "zo"}, {103, "zd"}, {104, "zp"}, {203, "zf"}}) {
    if (!bez && !ZMIEN_ZBIOR(HH, UPPER(key))) return false;
    if (!open_exclusive(slot, key)) return false;
    if (!check_structure(slot, key, repair_mode(), true)) return false;
    const bool zo = std::string_view(key) == "zo";
    const bool ok = each_record(*AREA(slot), key, [&](WorkArea& a) {
      Writes w;
      w += ltrim_field(a, "ODB");
      if (zo && a.has("R_DATA")) w += a.put_date("R_DATA", "");
      if (bez) {
        w += a.put_num("OBWN", 0);
        w += a.put_num("OBMA", 0);
      }
      return w.status();
    });
    if (!ok) return false;
    if (!reindex(slot, key)) return false;
    // Repair mode: a code present twice becomes one contractor with the
    // balances of both.
    if (repair_mode() &&
        !total_by_key(
            slot, key, [](const xbase::Record& r) { return r.str("ODB"); },
            {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBWN", "OBMA"}, "kod zdublowany, zsumowany",
            kw)) {
      return false;
    }
  }
  if (!open_exclusive(204, "zn") || !reindex(204, "zn")) return false;
  SELECT(204);
  USE_CLOSE();
  return true;
}

// ---- lines and headers ----

// A header that moves cash without naming its operator reaches no
// operator's cash account at the close: the rebuild reports how many there
// are, without changing them.
bool report_headers_without_operator(WorkArea& dowod) {
  if (J_TOCZ_KAS != "T" || !dowod.has("OPERATOR")) return true;
  long n = 0;
  RecordWalk walk(dowod);
  walk.keep(dowod.set_order(0));
  for (walk.top(); walk.more(); walk.next()) {
    if (ALLTRIM(dowod.str("OPERATOR")).empty() && cash_movement(dowod)) ++n;
  }
  if (!shown_if_failed("Blad odczytu DOWOD.DBF", walk.status())) return false;
  if (n > 0) {
    log_incident(HH, "przebudowa: " + std::to_string(n) + " dow. kasowych bez operatora w dowod",
                 __LINE__);
  }
  return true;
}

bool documents(int slot, std::string_view key, bool bez, Quarantine& kw) {
  if (!open_exclusive(slot, key)) return false;
  const bool force = is_empty(*AREA(slot)) || repair_mode();
  if (force || lacks_fields(key, *AREA(slot))) _OKNO_("Zaciagam " + std::string(key) + ".dbf", 1);
  if (!check_structure(slot, key, force, false)) return false;
  if (!convert_dates(slot, key, kw, FILE_X("KONWER.TXT") && WWW != "0")) return false;
  if (key == "dowod" && !report_headers_without_operator(*AREA(slot))) return false;
  if (key == "dowod" && (bez || KOREKTA__AS)) {
    _OKNO_("Indeksowanie pliku dowod.dbf", 1);
    const bool ok = each_record(*AREA(slot), key, [](WorkArea& a) {
      Writes w;
      for (const char* f : {"WARTOSC0", "NETTO", "VAT", "OPA"}) w += a.put_num(f, 0);
      return w.status();
    });
    if (!ok) return false;
  }
  return reindex(slot, key);
}

// ---- the dictionary ----

// A damaged or older header may hold a field name twice; the table engine
// reads the first. Before the restructure keeps one field of each name, a
// blank first occurrence takes a later non-blank value, and a differing
// later value that cannot be kept is put in quarantine with the record.
bool merge_duplicate_fields(WorkArea& a, const std::vector<std::string>& names, Quarantine& kw) {
  std::vector<std::vector<int>> places;
  for (const std::string& name : names) {
    std::vector<int> at;
    for (int i = 0; i < a.structure().count(); ++i) {
      if (a.structure().field(i).name == name) at.push_back(i);
    }
    if (at.size() > 1) places.push_back(std::move(at));
  }
  return each_record(a, "slow", [&](WorkArea& r) {
    xbase::Record rec = r.record();
    bool changed = false;
    for (const std::vector<int>& at : places) {
      const int first = at[0];
      for (size_t k = 1; k < at.size(); ++k) {
        const std::string later = rec.str_at(at[k]);
        if (ALLTRIM(later).empty() || ALLTRIM(later) == ALLTRIM(rec.str_at(first))) continue;
        if (ALLTRIM(rec.str_at(first)).empty()) {
          changed = rec.put_str_at(first, later).ok() || changed;
        } else {
          xbase::Record dropped = rec;
          if (dropped.put_str_at(first, later).ok() &&
              !kw.add(dropped, "slow", "pole " + rec.structure().field(first).name + " podwojne")) {
            return Status(make_error(file_of("slow"), "brak kopii w kwarantannie"));
          }
        }
      }
    }
    return changed ? r.put_record(rec) : Status::Ok();
  });
}

bool dictionary(Quarantine& kw) {
  if (!open_exclusive(9, "slow")) return false;
  WorkArea* slow = AREA(9);
  if (!slow->has("BANK") || !slow->has("JPK_N2") || !slow->has("TYP_DOK")) {
    // The old dictionary is kept as "slow_" before fields are added to it.
    auto bytes = sys::read_file(sys::resolve(HH + "\\slow.dbf"));
    Status copied = bytes ? sys::write_file_atomic(sys::resolve(HH + "\\slow_.dbf"), *bytes)
                          : Status(bytes.error());
    if (!shown_if_failed("Brak kopii SLOW_.DBF", copied)) return false;
  }
  const StructureDiff diff = compare_structure(fields_of(*slow), current_layout("slow", slow));
  if (!diff.duplicates.empty() && !merge_duplicate_fields(*slow, diff.duplicates, kw)) return false;
  if (!check_structure(9, "slow", repair_mode(), false)) return false;
  slow = AREA(9);
  const bool ok = each_record(*slow, "slow", [&](WorkArea& a) {
    Status st = ltrim_field(a, "RD");
    if (!st.ok() || !ALLTRIM(a.str("RD")).empty()) return st;
    st = quarantined(kw, a, "slow", "pusty RD");
    return st.ok() ? a.delete_record() : st;
  });
  if (!ok) return false;
  if (!reindex(9, "slow")) return false;
  const std::string old = HH + "\\slow_old";
  if (sys::file_exists(sys::resolve(old + ".dbf")) && J_ZER_NRD != "T") {
    _OKNO_("Sprawdzam nrd w slow", 5);
    auto area =
        WorkArea::open(sys::resolve(old + ".dbf").string(), "slow_old", {.exclusive = true});
    // The numbers must not be lost: a table that cannot be read stops the
    // rebuild and stays for the next one.
    if (!area) return show_failure("Nie przeniesiono numerow z SLOW_OLD.DBF", area.error());
    {
      WorkArea& o = **area;
      RecordWalk walk(o);
      for (walk.top(); walk.more(); walk.next()) {
        if (o.str("OPIS").find("ZERUJ1.NRD") != std::string::npos) continue;
        if (!walk.keep(slow->seek(o.str("RD"))) || !slow->found()) continue;
        if (o.num("NRD") > slow->num("NRD") && !walk.keep(slow->put_num("NRD", o.num("NRD"))))
          break;
      }
      if (walk.ok()) walk.keep(slow->flush());
      (void)o.close();  // read only: closing it cannot lose anything
      // The old numbers stay for the next rebuild unless they all arrived.
      if (!walk.ok()) return show_failure("Nie przeniesiono numerow z SLOW_OLD.DBF", walk.error());
    }
    // Every number arrived: a copy that stays is only read again next time.
    (void)shown_if_failed("Nie moge usunac " + old + ".dbf",  // only read again next time
                          sys::remove_file(sys::resolve(old + ".dbf")));
    (void)shown_if_failed("Nie moge usunac " + old + ".ntx",  // only read again next time
                          sys::remove_file(sys::resolve(old + ".ntx")));
  }
  return true;
}

// ---- orders and advance invoices ----

// The tables are created at the opening of the tables; here those present
// get fields their layout has gained and new indexes.
bool advance_invoice_tables() {
  if (!FILE_X("FV_ZAL.TXT")) return true;
  for (const char* key : {"dowzam", "dowodzam", "dowodzal"}) {
    if (!table_exists(key)) continue;
    SELECT(88);
    USE_CLOSE();
    if (!NET_USE(file_of(key), table_info(key)->alias, true, 20)) {
      say_unavailable(file_of(key));
      return false;
    }
    if (!check_structure(88, key, false, false) || !reindex(88, key)) return false;
    SELECT(88);
    USE_CLOSE();
  }
  return true;
}

// ---- settlement entries ----

// Bar of 35 cells with the percentage at rows 17 and 18, column 33.
void settlement_bar(std::uint32_t done, std::uint32_t total) {
  const int pct = total == 0 ? 100 : static_cast<int>(done * 100ULL / total);
  const int filled = pct * 35 / 100;
  std::string bar(static_cast<size_t>(filled), '\xDB');
  bar.append(static_cast<size_t>(35 - filled), '\xB0');
  auto& c = con();
  c.say(17, 33, PADL(std::to_string(pct), 3) + "%");
  c.say(18, 33, bar);
}

int register_slot(std::string_view kto) {
  if (kto == "O") return 3;
  if (kto == "D") return 103;
  if (kto == "P") return 104;
  if (kto == "F") return 203;
  return 0;
}

bool settlements(bool bez, Quarantine& kw) {
  if (!bez && !ZMIEN_ZBIOR(HH, "FA_N")) return false;
  if (!open_exclusive(7, "fa_n")) return false;
  if (!check_structure(7, "fa_n", repair_mode(), false)) return false;
  if (repair_mode() && sys::file_exists(sys::resolve(HH + "\\fa_n_2.dbf"))) {
    // Taken in once, as the other second copies; a failure stops the rebuild.
    SELECT(7);
    if (!take_in_second_copy(*AREA(7), "fa_n", HH + "\\fa_n_2")) return false;
  }
  convert_dates(7, "fa_n", kw, false);
  WorkArea& fa = *AREA(7);
  if (FILE_X("WAL.DBF")) {
    if (!each_record(fa, "fa_n", [](WorkArea& a) { return a.put_str("ZAP", ""); })) return false;
  }
  if (bez) {
    auto total = fa.reccount();
    const std::uint32_t n = total ? *total : 0;
    RecordWalk walk(fa);
    walk.keep(fa.set_order(0));
    // Each dropped entry is first copied to quarantine; without that copy it
    // stays and the walk ends.
    auto drop = [&](std::string_view reason) {
      if (walk.keep(quarantined(kw, fa, "fa_n", reason))) walk.keep(fa.delete_record());
    };
    for (walk.top(); walk.more(); walk.next()) {
      settlement_bar(fa.recno(), n);
      const double wn = fa.num("OBWN"), ma = fa.num("OBMA");
      if (ALLTRIM(fa.str("ODB")).empty()) {
        drop("pusty kod ODB");
        continue;
      }
      if (ROUND(wn, 2) == 0 && ROUND(ma, 2) == 0) {
        drop("zerowe kwoty");
        continue;
      }
      const int slot = register_slot(fa.str("KTO"));
      if (slot == 0) {
        _OKNO_("Pomijam " + fa.str("RD") + "-" + fa.str("NRD"), 3);
        _OKNO_("Uzgadniam rozrachunki ...", 1);
        drop("zly KTO '" + fa.str("KTO") + "'");
        continue;
      }
      const double kurs = fa.has("KURS") ? fa.num("KURS") : 0;
      const double add_wn = kurs > 0 ? ROUND(wn * kurs, 2) : wn;
      const double add_ma = kurs > 0 ? ROUND(ma * kurs, 2) : ma;
      WorkArea& reg = *AREA(slot);
      if (!walk.keep(reg.seek(fa.str("ODB")))) break;
      if (!reg.found()) {
        xbase::Record bare = reg.blank_record();
        if (!walk.keep(bare.put_str("ODB", fa.str("ODB")))) break;
        auto added = reg.try_append(bare);
        if (!added) walk.keep(added.error());
        else if (!*added) walk.keep(make_error(reg.alias(), "dopisanie zablokowane"));
        if (!walk.ok()) break;
      }
      Writes w;
      w += reg.put_num("OBWN", reg.num("OBWN") + add_wn);
      w += reg.put_num("OBMA", reg.num("OBMA") + add_ma);
      w += reg.flush();
      if (!walk.keep(w.status())) break;
    }
    if (walk.ok()) walk.keep(fa.flush());
    if (!walk.ok()) return show_failure("Blad uzgadniania rozrachunkow", walk.error());
  }
  return reindex(7, "fa_n");
}

// ---- accounts ----

bool accounts(Quarantine& kw) {
  if (!open_exclusive(10, "pk")) return false;
  WorkArea* pk = AREA(10);
  bool one_char = false;
  const bool ok = each_record(*pk, "pk", [&](WorkArea& a) {
    if (ALLTRIM(a.str("NRKON")).size() != 1) return Status::Ok();
    Status st = quarantined(kw, a, "pk", "jednoznakowe konto");
    if (st.ok()) st = a.delete_record();
    one_char = one_char || st.ok();
    return st;
  });
  if (!ok) return false;
  const bool force = one_char || (FILE_X("WAL.DBF") && !pk->has("SK_WN"));
  if (!check_structure(10, "pk", force, false)) return false;
  pk = AREA(10);
  if (is_empty(*pk)) {
    auto added = pk->try_append(pk->blank_record());
    if (!added) return show_failure("Nie dopisano konta do PK.DBF", added.error());
  }
  if (!each_record(*pk, "pk", [](WorkArea& a) { return ltrim_field(a, "NRKON"); })) return false;
  return reindex(10, "pk");
}

// ---- tables of the data directory ----

// Bank transfer orders: with more than 200 records, the ones printed or
// entered more than 30 days ago and the deleted ones move to the year's
// archive "PP20" + yy (appended when it exists).
void archive_transfers() {
  if (!FILE_X("PP.DBF") || ALLTRIM(J_PP_PLIK) == "PACZKA") return;
  SELECT(88);
  USE_CLOSE();
  if (!NET_USE("pp", "pp", true, 20)) {
    say_unavailable("pp");
    return;
  }
  WorkArea& pp = *AREA();
  auto total = pp.reccount();
  if (!total || *total <= 200) {
    USE_CLOSE();
    return;
  }
  const Date today = Date::today();
  auto old = [&](std::string_view field) {
    const Date d = Date::from_dbf(pp.date(field));
    return !d.empty() && today - d > 30;
  };
  std::vector<std::uint32_t> moved;
  {
    xbase::ShowDeleted show;
    RecordWalk walk(pp);
    for (walk.top(); walk.more(); walk.next()) {
      if (pp.deleted() || old("DATA_DR") || old("DATA")) moved.push_back(pp.recno());
    }
    if (!walk.ok()) {
      show_failure("Blad odczytu PP.DBF", walk.error());
      USE_CLOSE();
      return;
    }
  }
  if (moved.empty()) {
    USE_CLOSE();
    return;
  }
  const std::string name = "pp20" + HH.substr(0, 2);
  const std::string path =
      sys::find_any_case(name + ".dbf").value_or(sys::resolve(name + ".dbf")).string();
  if (!sys::file_exists(path) && !xbase::DbfFile::create(path, pp.structure().specs()).ok()) {
    say_unavailable(name);
    USE_CLOSE();
    return;
  }
  {
    auto opened = WorkArea::open(path, "pp20", {.exclusive = true});
    if (!opened) {
      say_unavailable(name);
      USE_CLOSE();
      return;
    }
    WorkArea& arch = **opened;
    const FieldPlan plan(arch.structure(), pp.structure());
    for (std::uint32_t recno : moved) {
      xbase::Record r = arch.blank_record();
      Status st = pp.go_to(recno);
      if (st.ok()) st = plan.copy(pp.record(), r);
      r.set_deleted(pp.deleted());
      auto added = st.ok() ? arch.try_append(r) : Result<bool>(st.error());
      if (!added || !*added) {
        // Nothing leaves the table unless the archive holds it.
        say_unavailable(name);
        USE_CLOSE();
        return;
      }
    }
    if (!arch.commit().ok() || !arch.close().ok()) {
      say_unavailable(name);
      USE_CLOSE();
      return;
    }
  }
  Writes w;
  for (std::uint32_t recno : moved) {
    Status at = pp.go_to(recno);
    w += at;
    if (at.ok() && !pp.deleted()) w += pp.delete_record();
  }
  if (w.ok()) w += pp.pack();
  // The archive holds them already: a failure here leaves them in both.
  shown_if_failed("Przelewy w PP20" + HH.substr(0, 2) + " i w PP.DBF", w.status());
  USE_CLOSE();
}

// False when an index build failed (shown); a table somebody uses is shown
// and left for the next rebuild.
bool data_dir_tables() {
  bool ok = true;
  auto index_if = [&ok](std::string_view key) {
    if (!table_exists(key)) return;
    SELECT(88);
    if (NET_USE(file_of(key), table_info(key)->alias, true, 20)) {
      if (!build_table_indexes(key, *AREA())) {
        say_unavailable(file_of(key));
        ok = false;
      }
    } else {
      say_unavailable(file_of(key));
    }
    USE_CLOSE();
  };
  archive_transfers();
  // Packaging: a restructure drops the deleted records and marks every one X.
  if (table_exists("opak") &&
      (FILE_X("OPAK_FO.TXT") || !sys::file_exists(sys::resolve("opak.ntx")) || repair_mode())) {
    SELECT(88);
    if (NET_USE(file_of("opak"), "opak", true, 20)) {
      if (repair_mode() || lacks_fields("opak", *AREA())) {
        if (restructure(88, "opak", false, true)) {
          (void)each_record(*AREA(88), "opak",  // said; the next rebuild sets the mark again
                            [](WorkArea& a) { return a.put_str("X", "X"); });
        } else {
          say_unavailable(file_of("opak"));
        }
      }
      USE_CLOSE();
    }
    index_if("opak");
  }
  // Pack barcodes: widened in repair mode when the barcode width grew; a
  // narrower width is never applied (codes would be cut).
  if (FILE_X("AS_ZB.TXT") && !table_exists("as_zb") && !create_table("as_zb")) {
    say_unavailable(file_of("as_zb"));
  }
  if (repair_mode() && table_exists("as_zb")) {
    SELECT(88);
    if (NET_USE(file_of("as_zb"), "as_zb", true, 20) && lacks_fields("as_zb", *AREA()) &&
        !restructure(88, "as_zb", true, true)) {
      say_unavailable(file_of("as_zb"));
    }
    USE_CLOSE();
  }
  index_if("as_zb");
  if (FILE_X("WAL.TXT") && !table_exists("wal") && !create_table("wal")) say_unavailable("wal");
  if (table_exists("wal")) {
    SELECT(88);
    if (NET_USE("wal", "wal", true, 20) && !AREA()->has("DATA_KURSU") &&
        !restructure(88, "wal", true, true)) {
      say_unavailable("wal");
    }
    USE_CLOSE();
    index_if("wal");
  }
  return ok;
}

// ---- tax numbers of cash documents ----

// "KP_KW.NIP": headers without NIP_KRAJ take NIP_KRAJ and REGON from their
// contractor's register (a blank REGON there never blanks the header's).
// The marker then becomes "KP_KW.NI_"; it stays when a header could not be
// locked, so the next rebuild finishes the work.
void tax_numbers_from_registers(bool open_here) {
  const auto marker = sys::find_any_case("KP_KW.NIP");
  if (!marker) return;
  if (open_here) {
    for (auto [slot, key] :
         {std::pair{6, "dowod"}, {3, "zo"}, {103, "zd"}, {104, "zp"}, {203, "zf"}}) {
      if (!open_table(slot, key, false, 20)) {
        ZAMKNIJ_OBSZARY();
        return;
      }
    }
  }
  WorkArea* dowod = AREA(6);
  if (dowod == nullptr || !dowod->has("NIP_KRAJ")) return;
  int changed = 0;
  bool complete = true;
  (void)dowod->set_order(0);  // a failed flush fails the walk below, which says it
  RecordWalk walk(*dowod);
  for (walk.top(); walk.more(); walk.next()) {
    if (!ALLTRIM(dowod->str("NIP_KRAJ")).empty()) continue;
    const int slot = register_slot(dowod->str("KTO"));
    WorkArea* reg = slot == 0 ? nullptr : AREA(slot);
    if (reg == nullptr || !walk.keep(reg->seek(dowod->str("ODB"))) || !reg->found()) continue;
    const std::string kraj = reg->str("NIP_KRAJ"), regon = reg->str("REGON");
    if (ALLTRIM(kraj).empty()) continue;
    SELECT(6);
    if (!REC_LOCK(1)) {
      complete = false;
      continue;
    }
    Writes w;
    w += dowod->put_str("NIP_KRAJ", kraj);
    if (!ALLTRIM(regon).empty()) w += dowod->put_str("REGON", regon);
    w += dowod->unlock();
    if (!walk.keep(w.status())) break;
    ++changed;
  }
  if (!walk.ok()) {
    show_failure("Blad zapisu DOWOD.DBF", walk.error());
    complete = false;
  }
  if (changed > 0) {
    log_incident(HH,
                 "NIP_KRAJ i REGON z kartotek: " + std::to_string(changed) + " dok. (KP_KW.NIP)",
                 __LINE__);
  }
  if (complete) {
    shown_if_failed("Nie moge zmienic nazwy KP_KW.NIP",
                    sys::rename_file(*marker, marker->parent_path() / "kp_kw.ni_"));
  }
  if (open_here) ZAMKNIJ_OBSZARY();
  SELECT(1);
}

void operators() {
  if (!sys::file_exists(sys::resolve("prawa.dbf"))) return;
  SELECT(101);
  if (!NET_USE("prawa", "prawa", true, 20)) {
    say_unavailable("prawa");
    return;
  }
  (void)each_record(*AREA(), "prawa",  // said; the names are only tidied here
                    [](WorkArea& a) { return ltrim_field(a, "NAZWISKO"); });
  USE_CLOSE();
}

void empty_warehouses() {
  if (!FILE_X("MAGPUSTY.TXT")) return;
  for (int slot : {2, 5, 6}) {
    if (WorkArea* a = AREA(slot)) {
      const bool ok = each_record(*a, a->alias(), [](WorkArea& r) {
        if (ALLTRIM(r.str("MAG")).empty()) return r.put_str("MAG", "1");
        return Status::Ok();
      });
      if (!ok) return;  // the marker stays: the next rebuild fills the rest
    }
  }
  if (auto p = sys::find_any_case("MAGPUSTY.TXT"))
    shown_if_failed("Nie moge usunac MAGPUSTY.TXT", sys::remove_file(*p));
}

}  // namespace

bool INIT_NTX(std::optional<std::string_view> mode_arg) {
  // Refused in archive mode.
  const std::string mode = mode_arg ? std::string(*mode_arg) : std::string();
  const bool bez = mode == "BEZ_INIT_DBF";
  if (!HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  // A close that did not finish is shown first.
  if (!bez) show_unfinished_close();

  // Every table closed; the company record opened shared.
  ZAMKNIJ_OBSZARY();
  (void)sys::remove_file(sys::resolve("kierowca.ntx"));  // never read: one that stays is harmless
  if (AREA(1) == nullptr) {
    SELECT(1);
    if (!NET_USE("firma", "firma", false, 1)) {
      _OKNO_("Musisz zaczekac", 3);
      return false;
    }
  }
  // A month close that did not finish is undone from its safety copies,
  // whatever day it is; it may move BMR back, so BMR is read after it.
  if (!bez) (void)COFNIJ_ZLE_ZAMKNIECIE();  // true when it undid one; it says its failures
  SELECT(1);
  if (!shown_if_failed("Blad odczytu firma.dbf", AREA(1)->go_top())) return false;
  HH = period_of_bmr(AREA(1)->str("BMR"));
  if (!Period::parse(HH)) HH = Period::of(Date::today()).text();
  _OKNO_("Indeksowanie - prosze czekac", 1);
  // The spare copy of the parameters is only made afresh by the next close.
  if (auto p = sys::find_any_case("koniec.txt")) {
    (void)sys::remove_file(*p);  // a copy that stays is made afresh by the next close
  }

  // The period to rebuild, chosen when its stock table is missing.
  if (!period_exists(HH) && !choose_period()) return false;
  if (!period_exists(HH)) NOWA_INSTALACJA = true;
  // A month that exists (or a data directory that has one) and lacks one of
  // its tables has lost it: nothing is created empty unasked. A new
  // installation and a month opened by the close create theirs.
  if (!bez && period_exists(HH) && !BRAKUJACE_TABELE(HH)) return false;
  (void)sys::make_dirs(sys::resolve(HH));  // the month's tables made below say a failure

  // Housekeeping of scratch files and folders.
  housekeeping();
  ZBUDOWANE_INDEKSY = &built_indexes;
  PLIK = "rob\\wydruk" + STR2(STACJA) + ".prn";
  // What an interrupted restructuring left, once the real table is checked.
  (void)USUN_POZOSTALOSCI_PRZEBUDOWY("", HH);  // a leftover that stays is tried again
  (void)USUN_POZOSTALOSCI_PRZEBUDOWY(HH, HH);  // a leftover that stays is tried again

  // Operators and the tables of the data directory.
  operators();
  if (!data_dir_tables()) {
    ZBUDOWANE_INDEKSY = nullptr;
    ZAMKNIJ_OBSZARY();
    return false;
  }

  Quarantine kw(HH);
  auto fail = [&kw] {
    ZBUDOWANE_INDEKSY = nullptr;
    (void)kw.finish();  // said there; the rebuild fails anyway
    ZAMKNIJ_OBSZARY();
    return false;
  };

  // Stock cards.
  if (!stock_cards(bez, kw)) return fail();

  // Foreign names, the batch register and the order table.
  if (!foreign_names() || !batch_register(kw)) return fail();
  if (table_exists("p23")) {
    if (!open_exclusive(12, "p23") || !reindex(12, "p23")) return fail();
    SELECT(12);
    USE_CLOSE();
  } else {
    JEST_WALUTA = "N";
  }

  // Partner registers.
  if (!registers(bez, kw)) return fail();
  BYLO_INDEKSOWANIE = true;
  if (!NOWE_DD()) return fail();
  {
    const std::string rob_fa = file_of("rob_fa_n");
    // A scratch table; its first use names it when it is missing.
    (void)TWORZ(  // see above
        spec_string(current_layout("rob_fa_n", nullptr), rob_fa), true, STACJA);
  }

  // Carried issue notes go in first, each number checked for a
  // real collision in lines and headers alike.
  if (!FILE_X("tylko.fan") && !DOPISZ_WZ(HH)) return fail();
  if (!documents(5, "dow", bez, kw)) return fail();
  if (FILE_X("KOD_QR.TXT")) {
    if (!open_exclusive(15, "dow_qr") || !check_structure(15, "dow_qr", false, false) ||
        !reindex(15, "dow_qr")) {
      return fail();
    }
  }
  if (!documents(6, "dowod", bez, kw)) return fail();

  // The dictionary.
  if (!dictionary(kw)) return fail();

  // Orders and advance invoices.
  if (!advance_invoice_tables()) return fail();

  // Settlement entries and their extra table.
  if (!settlements(bez, kw)) return fail();
  if (!open_exclusive(8, "fa_nx") || !check_structure(8, "fa_nx", repair_mode(), false) ||
      !reindex(8, "fa_nx")) {
    return fail();
  }
  (void)sys::remove_file(sys::resolve(HH + "\\fa_n_.dbf"));  // a scratch copy
  (void)sys::remove_file(sys::resolve(HH + "\\fa_r_.dbf"));  // a scratch copy

  // Accounts; empty warehouse marks filled.
  if (!accounts(kw)) return fail();
  empty_warehouses();

  (void)kw.finish();  // said there; the records are in the quarantine already
  ZBUDOWANE_INDEKSY = nullptr;
  remove_unused_indexes();
  INDEKSY_PRZEBUDOWANE();

  // The stock recalculation, asked for together with a mode.
  if (KOREKTA__AS && mode_arg) {
    ZAMKNIJ_OBSZARY();
    std::string types;
    if (FILE_X("ZB_BO.GAL")) {
      types = ",ZB,BO,";
    } else if (FILE_X("BO_ZB.KOR") || J_ODCH == "T") {
      types = ",BO,ZB,";
    }
    if (!KOREKTA_AS(types)) _OKNO_("REORGANIZACJA NIEUDANA", 5);
  }

  // The print file of this workstation; every table closed.
  PLIK = "rob\\wydruk" + STR2(STACJA) + ".prn";
  KOREKTA__AS = false;
  ZAMKNIJ_OBSZARY();

  // Tax numbers of cash documents from the registers.
  if (bez) {
    tax_numbers_from_registers(true);
    return true;
  }
  if (!INIT_DBF()) return false;
  tax_numbers_from_registers(false);
  return true;
}

}  // namespace velt::store
