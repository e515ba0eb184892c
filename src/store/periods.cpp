// Opening the tables of a period, the line buffer, the safety-copy restore
// and the quarantine of records taken out by the rebuild.
#include "store/periods.h"

#include <ctime>
#include <set>

#include "core/date.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "store/copy.h"
#include "store/czas.h"
#include "store/indexes.h"
#include "store/locking.h"
#include "store/periods_internal.h"
#include "store/records.h"
#include "store/restructure.h"
#include "store/tworz.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/picklist.h"

namespace velt::store {

// ---- building blocks ----

std::string period_of_bmr(std::string_view bmr) {
  const std::string b = ALLTRIM(bmr);
  if (b.size() != 5 || b[2] != '.') return {};
  return b.substr(3, 2) + "\\" + b.substr(0, 2);
}

std::string bmr_of_period(std::string_view period) {
  if (period.size() != 5) return {};
  return std::string(period.substr(3, 2)) + "." + std::string(period.substr(0, 2));
}

bool period_exists(std::string_view period) {
  return sys::file_exists(sys::resolve(std::string(period) + "\\as.dbf"));
}

std::vector<FieldSpec> fields_of(const xbase::WorkArea& area) {
  std::vector<FieldSpec> out;
  for (const xbase::Field& f : area.structure().fields()) {
    out.push_back({f.name, f.type, f.len, f.dec});
  }
  return out;
}

MarkerTest marker_test() {
  return [](std::string_view name) { return FILE_X(name); };
}

namespace periods_detail {

bool repair_mode() {
  return !WWW.empty() && WWW[0] == '3';
}

std::string dir_of(std::string_view file) {
  const size_t slash = file.rfind('\\');
  return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash));
}

std::string file_of(std::string_view key) {
  const TableInfo* info = table_info(key);
  return info == nullptr ? std::string(key) : table_file(*info, HH, STACJA);
}

void say_unavailable(std::string_view name) {
  PLIK_NIEDOSTEPNY(name);
}

std::vector<IndexSpec> indexes_for(std::string_view key, const xbase::WorkArea& area) {
  IndexContext ctx;
  ctx.has_marker = marker_test();
  const std::vector<FieldSpec> fields = fields_of(area);
  ctx.fields = fields;
  ctx.rabat_as_n = J_RABAT_AS == "N";
  ctx.station = STACJA;
  return index_list(key, ctx);
}

bool build_table_indexes(std::string_view key, xbase::WorkArea& area) {
  const std::string file = file_of(key);
  return build_indexes(area, dir_of(file), indexes_for(key, area)).ok();
}

bool take_in_second_copy(xbase::WorkArea& area, std::string_view key, const std::string& copy) {
  auto before = area.reccount();
  if (!before) return show_failure("Blad odczytu " + std::string(area.alias()), before.error());
  // Set aside only once its records are in: left under its name it is
  // taken in by the next repair, set aside it never is again.
  bool taken = APPEND_FROM(copy) && build_table_indexes(key, area);
  if (!taken) _OKNO_("Nie przejalem " + copy + ".dbf", 3);
  if (taken) {
    taken =
        shown_if_failed("Nie moge zmienic nazwy " + copy + ".dbf",
                        sys::rename_file(sys::resolve(copy + ".dbf"), sys::resolve(copy + ".db_")));
  }
  if (taken) return true;
  // The copy stays for the next repair, which would bring its records a
  // second time: those appended now are taken back.
  auto after = area.reccount();
  if (!after) return show_failure("Nie cofnalem przejecia " + copy + ".dbf", after.error());
  Writes back;
  for (std::uint32_t r = *before + 1; back.ok() && r <= *after; ++r) {
    back += area.go_to(r);
    if (back.ok() && !area.deleted()) back += area.delete_record();
  }
  if (back.ok()) back += area.flush();
  // Not taken back, the records would come twice with the next repair.
  (void)back.report("Nie cofnalem przejecia " + copy + ".dbf");  // said; the take-in failed
  return false;
}

TableLayout current_layout(std::string_view key, const xbase::WorkArea* area) {
  LayoutContext ctx;
  ctx.has_marker = marker_test();
  std::vector<FieldSpec> existing;
  if (area != nullptr) existing = fields_of(*area);
  ctx.existing = existing;
  std::vector<FieldSpec> stock;
  if (xbase::WorkArea* as = AREA(2); as != nullptr && as->alias() == "as") {
    stock = fields_of(*as);
    ctx.stock_fields = std::span<const FieldSpec>(stock);
  }
  return layout(key, ctx);
}

bool lacks_fields(std::string_view key, const xbase::WorkArea& area) {
  const TableLayout want = current_layout(key, &area);
  const std::vector<FieldSpec> have = fields_of(area);
  return compare_structure(have, want).needs_restructure();
}

bool restructure(int slot, std::string_view key, bool keep_deleted, bool stay_exclusive) {
  SELECT(slot);
  const TableInfo* info = table_info(key);
  if (info == nullptr) return false;
  const std::string file = file_of(key);
  const std::string spec = spec_string(current_layout(key, AREA()), file);
  Przebudowa o;
  o.keep_deleted = keep_deleted;
  o.reopen_exclusive = stay_exclusive;
  const std::string k(key);
  o.indeksy = [k] { return AREA() != nullptr && build_table_indexes(k, *AREA()); };
  return PRZEBUDUJ(spec, info->alias, o);
}

bool create_table(std::string_view key) {
  const std::string file = file_of(key);
  (void)sys::make_dirs(sys::resolve(file).parent_path());  // the create below says a failure
  const int selected = SELECT();
  const bool ok = TWORZ(spec_string(current_layout(key, nullptr), file), true, STACJA);
  SELECT(selected);
  return ok;
}

bool table_exists(std::string_view key) {
  return sys::file_exists(sys::resolve(file_of(key) + ".dbf"));
}

bool unlock_all_slots() {
  Writes w;
  for (int s = 1; s <= xbase::Workspace::kSlots; ++s) {
    if (xbase::WorkArea* a = AREA(s)) {
      Status st = a->unlock();
      if (!st.ok()) {
        (void)show_failure("Blad zapisu " + std::string(a->alias()), st.error());  // kept in w
        w += st;
      }
    }
  }
  return w.ok();
}

Date file_date(const sys::fs::path& path) {
  auto info = sys::file_info(path);
  if (!info) return {};
  std::tm tm{};
  const std::time_t t = info->modified;
  localtime_r(&t, &tm);
  return Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

void clean_dir_except_prints(const sys::fs::path& dir) {
  auto list = sys::list_dir(dir, "*");
  if (!list) return;
  for (const sys::DirEntry& e : *list) {
    if (e.is_dir || UPPER(e.name).find("WYDRUK") != std::string::npos) continue;
    (void)sys::remove_file(dir / e.name);  // a scratch file: one that stays goes next time
  }
}

void set_stock_flags(xbase::WorkArea* as, xbase::WorkArea* firma) {
  OpenedFields opened;
  std::vector<FieldSpec> as_fields, firma_fields, zo_fields, dow_fields, dowod_fields, slow_fields;
  if (as != nullptr) as_fields = fields_of(*as);
  if (firma != nullptr) firma_fields = fields_of(*firma);
  if (xbase::WorkArea* a = AREA(3)) zo_fields = fields_of(*a);
  if (xbase::WorkArea* a = AREA(5)) dow_fields = fields_of(*a);
  if (xbase::WorkArea* a = AREA(6)) dowod_fields = fields_of(*a);
  if (xbase::WorkArea* a = AREA(9)) slow_fields = fields_of(*a);
  opened.as = as_fields;
  opened.firma = firma_fields;
  opened.zo = zo_fields;
  opened.dow = dow_fields;
  opened.dowod = dowod_fields;
  opened.slow = slow_fields;
  opened.p23_open = AREA(12) != nullptr;
  opened.j_atest = J_ATEST == "T";
  opened.j_waluta = J_WALUTA == "T";
  opened.nazwa46 = FILE_X("NAZWA46.TXT");
  const TableFlags f = table_flags(opened);
  JEST_KOD13 = f.kod13;
  LEN_KOD13 = f.len_kod13;
  JEST_SUR = f.sur ? "T" : "N";
  JEST_NAZWA1 = f.nazwa1;
  JEST_NAZ46 = f.naz46 ? "T" : "N";
  JEST_ATEST = f.atest ? "T" : "N";
  JEST_WAGA = f.waga;
  JEST_WALUTA = f.waluta ? "T" : "N";
  JEST_SWW = f.sww;
  JEST_CENA_N = f.cena_n;
  JEST_OPERATOR = f.operator_;
  JEST_POZIOM = f.poziom;
  JEST_NODB1 = f.nodb1;
  JEST_ZO_NODB1 = f.zo_nodb1;
  if (as != nullptr) {
    if (J_POZIOM > 1 && !f.stock_cenam) J_POZIOM = 1;
    const std::vector<std::string> exprs = attached_expressions(*as);
    I_AS_GRUPA = as_group_order(exprs);
    I_SUR = as_sur_order(exprs);
  }
}

}  // namespace periods_detail

using namespace periods_detail;

bool open_table(int slot, std::string_view key, bool exclusive, int retries,
                bool indexes_as_far_as_exist) {
  const TableInfo* info = table_info(key);
  if (info == nullptr) return false;
  const std::string file = file_of(key);
  SELECT(slot);
  if (!NET_USE(file, info->alias, exclusive, retries)) {
    say_unavailable(file);
    return false;
  }
  auto n =
      attach_indexes(*AREA(), dir_of(file), indexes_for(key, *AREA()), indexes_as_far_as_exist);
  if (!n) {
    if (xbase::is_in_use(n.error())) {
      _OKNO_("Plik " + file + " niedostepny", 3);
    } else {
      PLIK_USZKODZONY(n.error().file.empty() ? file : n.error().file, n.error().reason);
    }
    return false;
  }
  return true;
}

// ---- quarantine ----

std::string kwarantanna_file(std::string_view period, std::string_view table) {
  return std::string(period) + "\\kw_" + LOWER(table);
}

Quarantine::~Quarantine() {
  for (auto& [name, area] : open_) {
    if (area) (void)area->close();  // each record was written when appended
  }
}

bool Quarantine::add(xbase::WorkArea& area, std::string_view table, std::string_view reason) {
  return add(area.record(), table, reason);
}

bool Quarantine::add(const xbase::Record& record, std::string_view table, std::string_view reason) {
  const std::string key = LOWER(table);
  auto it = open_.find(key);
  if (it == open_.end()) {
    const std::string path = sys::resolve(kwarantanna_file(period_, key) + ".dbf").string();
    if (!sys::file_exists(path)) {
      std::vector<xbase::FieldSpec> fields;
      std::set<std::string> names;
      for (const xbase::Field& f : record.structure().fields()) {
        if (f.name == "KW_POWOD" || f.name == "KW_DATA" || f.name == "KW_CZAS") continue;
        if (names.insert(f.name).second) fields.push_back({f.name, f.type, f.len, f.dec});
      }
      fields.push_back({"KW_POWOD", 'C', 40, 0});
      fields.push_back({"KW_DATA", 'D', 8, 0});
      fields.push_back({"KW_CZAS", 'C', 8, 0});
      if (!xbase::DbfFile::create(path, fields).ok()) return false;
    }
    auto opened = xbase::WorkArea::open(path, "kw_" + key, {.exclusive = true});
    if (!opened) return false;
    it = open_.emplace(key, std::move(*opened)).first;
  }
  xbase::WorkArea& kw = *it->second;
  xbase::Record out = kw.blank_record();
  const FieldPlan plan(kw.structure(), record.structure());
  if (!plan.copy(record, out).ok()) return false;
  Writes w;
  w += out.put_str("KW_POWOD", reason);
  w += out.put_date("KW_DATA", Date::today().to_dbf());
  w += out.put_str("KW_CZAS", TIME());
  if (!w.ok()) return false;
  auto added = kw.try_append(out);
  if (!added || !*added) return false;
  ++counts_[key];
  std::string& r = reasons_[key];
  if (r.find(reason) == std::string::npos)
    r += r.empty() ? std::string(reason) : ", " + std::string(reason);
  return true;
}

int Quarantine::finish(const std::source_location& where) {
  int total = 0;
  for (auto& [name, area] : open_) {
    if (!area) continue;
    // Its records were appended one by one; the close writes the header.
    (void)shown_if_failed(  // said; the records are in the table already
        "Blad zapisu " + kwarantanna_file(period_, name) + ".dbf", area->close());
  }
  open_.clear();
  for (const auto& [table, n] : counts_) {
    total += n;
    const std::string time = TIME();
    (void)append_incident(  // the records are in the quarantine either way
        period_, incident_line(Date::today(), time.substr(0, 5), "", "stacja " + STR2(STACJA),
                               "przebudowa: " + std::to_string(n) + " rek. " + table + " -> kw_" +
                                   table + " (" + reasons_[table] + ")",
                               routine_name(where), static_cast<int>(where.line())));
  }
  if (total > 0) {
    _OKNO_("Odlozono " + std::to_string(total) + " rek. do KW_*.DBF w " + period_, 3);
  }
  counts_.clear();
  reasons_.clear();
  return total;
}

bool is_scratch_file(std::string_view name) {
  if (name.empty() || name.find('.') != std::string_view::npos) return false;
  // Temporary names the program and the table engine leave behind: "xxx"
  // scratch copies, "~..." and "tmp..." files, and bare numbers.
  const std::string n = LOWER(name);
  if (n.starts_with("xxx") || n.starts_with("~") || n.starts_with("tmp")) return true;
  return n.find_first_not_of("0123456789") == std::string::npos;
}

// ---- the safety-copy restore ----

bool ZMIEN_ZBIOR(std::string_view period, std::string_view name) {
  const sys::fs::path dir = sys::resolve(period);
  const std::string base = LOWER(name);
  const sys::fs::path copy = dir / (base + "_.dbf");
  if (!sys::file_exists(copy) || file_date(copy) != Date::today()) return true;
  const std::string shown = std::string(period) + "\\" + base;
  if (base == "as" && sys::file_exists(dir / "as0.dbf")) {
    return shown_if_failed("Nie moge usunac " + shown + "_.dbf", sys::remove_file(copy)) &&
           shown_if_failed("Nie moge usunac " + std::string(period) + "\\as0.dbf",
                           sys::remove_file(dir / "as0.dbf"));
  }
  // The copy takes the table's place in one rename: the table is never
  // missing, whatever fails.
  return shown_if_failed("Nie moge odtworzyc " + shown + ".dbf",
                         sys::rename_file(copy, dir / (base + ".dbf")));
}

// ---- the line buffer ----

namespace {

bool recreate_buffer(int slot, std::string_view key) {
  SELECT(slot);
  USE_CLOSE();
  const TableInfo* info = table_info(key);
  const bool local = FILE_X("C:\\ROB.TXT");
  std::string file = file_of(key);
  if (local) {
    file = "c:\\" + file;
    (void)sys::make_dirs(sys::resolve("c:\\rob"));  // TWORZ below says a failure
  } else {
    (void)sys::make_dirs(sys::resolve("rob"));  // TWORZ below says a failure
  }
  (void)sys::remove_file(sys::resolve(file + ".ntx"));  // built afresh below
  (void)sys::remove_file(sys::resolve(file + ".dbf"));  // TWORZ below replaces it
  const std::string spec = spec_string(current_layout(key, nullptr), file);
  if (!TWORZ(spec, true, STACJA)) {
    say_unavailable(file);
    return false;
  }
  SELECT(slot);
  if (!NET_USE(file, info->alias, true, 20)) {
    say_unavailable(file);
    return false;
  }
  if (!build_indexes(*AREA(), dir_of(file), indexes_for(key, *AREA())).ok() ||
      !AREA()->set_order(0).ok()) {
    say_unavailable(file);
    return false;
  }
  return true;
}

// Opens a table of an optional feature shared in its slot with its indexes:
// created when missing, its index files built first when one is missing.
bool open_with_indexes(int slot, std::string_view key) {
  const TableInfo* info = table_info(key);
  const std::string file = file_of(key);
  if (!table_exists(key) && !create_table(key)) {
    say_unavailable(file);
    return false;
  }
  SELECT(slot);
  USE_CLOSE();
  if (!NET_USE(file, info->alias, false, 20)) {
    say_unavailable(file);
    return false;
  }
  bool complete = true;
  for (const IndexSpec& spec : indexes_for(key, *AREA())) {
    const std::string dir = dir_of(file);
    const std::string name = dir.empty() ? spec.file : dir + "\\" + spec.file;
    if (!sys::file_exists(sys::resolve(name + ".ntx"))) complete = false;
  }
  if (!complete) {
    USE_CLOSE();
    const bool built = NET_USE(file, info->alias, true, 20) && build_table_indexes(key, *AREA());
    USE_CLOSE();
    if (!built) {
      say_unavailable(file);
      return false;
    }
  }
  USE_CLOSE();
  return open_table(slot, key, false, 20);
}

// ---- currency rates of the month ----

// "WAL.INI" records the last period whose rates were confirmed
// ("POTWIERDZONO=mm.yy"); while it names another period the rates are shown.
constexpr std::string_view kWalIniKey = "POTWIERDZONO=";

std::string confirmed_rates_period() {
  auto path = sys::find_any_case("WAL.INI");
  if (!path) return {};
  auto text = sys::read_file(*path);
  if (!text) return {};
  const size_t at = text->find(kWalIniKey);
  if (at == std::string::npos) return {};
  const size_t from = at + kWalIniKey.size();
  const size_t end = text->find_first_of("\r\n", from);
  return ALLTRIM(text->substr(from, end == std::string::npos ? std::string::npos : end - from));
}

void confirm_rates_period(std::string_view bmr) {
  auto path = sys::find_any_case("WAL.INI");
  if (!path) return;
  std::string out;
  if (auto text = sys::read_file(*path)) {
    size_t pos = 0;
    while (pos < text->size()) {
      size_t end = text->find('\n', pos);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.starts_with(kWalIniKey)) continue;
      out += line + "\r\n";
    }
  }
  out += std::string(kWalIniKey) + std::string(bmr) + "\r\n";
  // Unconfirmed, the rates are only offered for confirmation again.
  (void)shown_if_failed(  // said; see above
      "Nie moge zapisac WAL.INI", sys::write_file_atomic(*path, out));
}

// The workstation copy of the rates in slot 132: every rate dated in the
// period and, per currency, the newest one before it (in force on the
// month's first days). The data directory's table is open in slot 32.
bool recreate_rates_copy(const Period& period) {
  const TableInfo* info = table_info("rob_wal");
  const std::string file = file_of("rob_wal");
  SELECT(132);
  USE_CLOSE();
  (void)sys::make_dirs(sys::resolve("rob"));            // TWORZ below says a failure
  (void)sys::remove_file(sys::resolve(file + ".ntx"));  // built afresh below
  (void)sys::remove_file(sys::resolve(file + ".dbf"));  // TWORZ below replaces it
  if (!TWORZ(spec_string(current_layout("rob_wal", nullptr), file), true, STACJA)) {
    say_unavailable(file);
    return false;
  }
  SELECT(132);
  if (!NET_USE(file, info->alias, true, 20)) {
    say_unavailable(file);
    return false;
  }
  xbase::WorkArea& copy = *AREA(132);
  xbase::WorkArea& wal = *AREA(32);
  const FieldPlan plan(copy.structure(), wal.structure());
  const Date first = period.first_day(), last = period.last_day();
  std::string currency;
  bool before_taken = false;
  RecordWalk walk(wal);
  walk.keep(wal.set_order(1));  // WALUTA, newest first
  for (walk.top(); walk.more(); walk.next()) {
    if (wal.str("WALUTA") != currency) {
      currency = wal.str("WALUTA");
      before_taken = false;
    }
    const Date d = Date::from_dbf(wal.date("DATA"));
    if (!d.empty() && d > last) continue;
    if (!d.empty() && d >= first) {
      // in the period
    } else if (!before_taken) {
      before_taken = true;
    } else {
      continue;
    }
    xbase::Record r = copy.blank_record();
    auto added = plan.copy(wal.record(), r).ok() ? copy.try_append(r) : Result<bool>(false);
    if (!added || !*added) {
      say_unavailable(file);
      return false;
    }
  }
  if (!walk.ok()) return show_failure("Blad odczytu WAL.DBF", walk.error());
  if (!build_table_indexes("rob_wal", copy)) {
    say_unavailable(file);
    return false;
  }
  return true;
}

// The month's rates shown for confirmation; Enter confirms them for the
// period (noted in "WAL.INI"), Esc leaves everything as it is.
void show_rates_for_confirmation(const Period& period) {
  const std::string bmr = bmr_of_period(HH);
  if (confirmed_rates_period() == bmr) return;
  xbase::WorkArea& copy = *AREA(132);
  std::vector<std::string> items;
  Status st = copy.set_order(1);
  if (st.ok()) {
    st = for_each_record(copy, [&](xbase::WorkArea& a) {
      items.push_back(" " + a.str("WALUTA") + "  " + Date::from_dbf(a.date("DATA")).to_text() +
                      "  " + STR(a.num("KURS"), 12, 6) + "  " +
                      Date::from_dbf(a.date("DATA_KURSU")).to_text());
      return Status::Ok();
    });
  }
  if (!shown_if_failed("Blad odczytu kursow walut", st)) return;
  const std::string month = ALLTRIM(MIESIAC(period.month, HH.substr(0, 2)));
  if (items.empty()) {
    _OKNO_("Brak kursow walut na " + month, 3);
    return;
  }
  auto& c = console::con();
  const auto screen = c.save_screen();
  RAMKA(3, 14, 21, 65);
  c.say(4, 16, PADC("KURSY WALUT  " + month, 48));
  c.say(5, 16, " WAL  OD DNIA              KURS  Z DNIA");
  c.say(20, 16, PADC("Enter-zatwierdzam   Esc-bez zmian", 48));
  ui::PickList list(6, 16, 19, 63, items);
  const bool confirmed = list.run() > 0;
  c.restore(screen);
  if (confirmed) confirm_rates_period(bmr);
}

}  // namespace

bool NOWE_DD(bool no_relation) {
  const int selected = SELECT();
  if (!recreate_buffer(4, "dd")) return false;
  if (!no_relation) {
    xbase::WorkArea* as = AREA(2);
    if (as != nullptr) {
      (void)AREA(4)->set_relation(  // only a view: a failed follow shows no card
          *as, [](const xbase::Record& r) { return r.str("MAG") + r.str("INDEKS"); });
    }
  }
  if (FILE_X("KOD_QR.TXT") && !recreate_buffer(14, "dd_qr")) return false;
  SELECT(selected);
  return true;
}

// ---- opening the tables of a period ----

namespace {

// The opening of a period's tables, step by step. A step returns false to
// stop the opening (its failure shown); `przebudowa` then asks for the full
// rebuild instead, which opens the tables itself.
struct PeriodOpening {
  std::optional<std::string_view> period;
  xbase::WorkArea* firma = nullptr;
  bool firma_exclusive = false;  // taken to restructure the registers
  bool przebudowa = false;

  // The company record, shared.
  bool company_record() {
    SELECT(1);
    USE_CLOSE();
    if (!NET_USE("firma", "firma", false, 1)) {
      _OKNO_("Musisz zaczekac", 3);
      return false;
    }
    firma = AREA(1);
    if (!shown_if_failed("Blad odczytu firma.dbf", firma->go_top())) return false;
    return true;
  }

  // Local working directory of this computer; the print file of this
  // workstation and the company's flags; the period: the one asked for or
  // the company's.
  bool period_and_flags() {
    if (FILE_X("C:\\ROB.TXT")) clean_dir_except_prints(sys::resolve("c:\\rob"));
    PLIK = "rob\\wydruk" + STR2(STACJA) + ".prn";
    JEST_NODB1 = firma->has("NODB1");
    M_ODDZIAL = firma->str("ODDZIAL");
    HH = period ? std::string(*period) : period_of_bmr(firma->str("BMR"));
    ZAMKNIJ_OBSZARY();
    return true;
  }

  // Stock cards; a missing index or a barcode field too narrow asks for the
  // full rebuild.
  bool stock_cards() {
    const std::string as_file = file_of("as");
    if (table_exists("as") && !sys::file_exists(sys::resolve(as_file + ".ntx"))) {
      przebudowa = true;
      return false;
    }
    SELECT(2);
    if (!NET_USE(as_file, "as", false, 20)) {
      say_unavailable(as_file);
      return false;
    }
    if (FILE_X("KOD20.TXT")) {
      const xbase::Structure& s = AREA()->structure();
      const int i = s.index_of("KOD13");
      if (i < 0 || s.field(i).len < 20) {
        USE_CLOSE();
        if (NET_USE(as_file, "as", true, 1)) {
          USE_CLOSE();
          przebudowa = true;
          return false;
        }
        if (!NET_USE(as_file, "as", false, 20)) {
          say_unavailable(as_file);
          return false;
        }
      }
    }
    if (!attach_indexes(*AREA(), dir_of(as_file), indexes_for("as", *AREA()), true)) {
      say_unavailable(as_file);
      return false;
    }
    set_stock_flags(AREA(2), firma);
    return true;
  }

  // The month's exchange rates.
  bool exchange_rates() {
    if (J_WALUTA == "T" && table_exists("p23")) return open_table(12, "p23", false, 20);
    JEST_WALUTA = "N";
    return true;
  }

  // Batches: a table somebody holds is only said.
  bool batches() {
    if (FILE_X("PARTIA20.TXT") && table_exists("partia20")) {
      SELECT(202);
      if (!NET_USE("partia20", "partia20", false, 20) ||
          !attach_indexes(*AREA(), "", indexes_for("partia20", *AREA()))) {
        _OKNO_("2.Ktos uzywa PARTIA20.DBF", 3);
      }
    }
    return true;
  }

  // Customers, with the structure check. Only the company's current month
  // is restructured, and never from a read-only start ("CD"): another month
  // (an archive viewed) stays as it is.
  bool customers() {
    const std::string zo_file = file_of("zo");
    SELECT(3);
    if (!NET_USE(zo_file, "zo", false, 20)) {
      say_unavailable(zo_file);
      return false;
    }
    if ((lacks_fields("zo", *AREA()) || repair_mode()) && period_of_bmr(firma->str("BMR")) == HH &&
        !WWW.starts_with("CD")) {
      SELECT(1);
      USE_CLOSE();
      if (NET_USE("firma", "firma", true, 1)) {
        firma_exclusive = true;
      } else if (!NET_USE("firma", "firma", false, 1)) {
        _OKNO_("Mam problemy z wejsciem", 3);
        return false;
      }
      firma = AREA(1);
      if (!shown_if_failed("Blad odczytu firma.dbf", firma->go_top())) return false;
      if (!restructure(3, "zo", true, false)) {
        say_unavailable(zo_file);
        return false;
      }
      if (repair_mode() && sys::file_exists(sys::resolve(HH + "\\zo_2.dbf")) &&
          !second_register_taken_in(zo_file)) {
        return false;
      }
      SELECT(3);
      USE_CLOSE();
    }
    if (!open_table(3, "zo", false, 20, true)) return false;
    JEST_ZO_NODB1 = AREA(3)->has("NODB1");
    return true;
  }

  // Rows of the second register are taken in once; a failure stops the
  // opening.
  bool second_register_taken_in(const std::string& zo_file) {
    SELECT(3);
    USE_CLOSE();
    if (!NET_USE(zo_file, "zo", true, 20)) {
      say_unavailable(zo_file);
      return false;
    }
    const bool taken = take_in_second_copy(*AREA(), "zo", HH + "\\zo_2");
    const Status closed = ws().close(3);
    return taken && shown_if_failed("Blad zapisu " + zo_file + ".dbf", closed);
  }

  // Suppliers, employees, other settlements, notes; then the company record
  // shared again when the customers' check took it.
  bool other_registers() {
    for (auto [slot, key] : {std::pair{103, "zd"}, {104, "zp"}, {203, "zf"}, {204, "zn"}}) {
      const std::string file = file_of(key);
      SELECT(slot);
      if (!NET_USE(file, key, false, 20)) {
        say_unavailable(file);
        return false;
      }
      xbase::WorkArea* a = AREA();
      const bool needs = firma_exclusive || repair_mode() || !a->has("E_MAIL") ||
                         (std::string_view(key) == "zp" && FILE_X("URLOP.TXT") && !a->has("URLOP"));
      if (needs) {
        if (!restructure(slot, key, true, false)) {
          say_unavailable(file);
          return false;
        }
        SELECT(slot);
        USE_CLOSE();
      }
      if (!open_table(slot, key, false, 20)) return false;
    }
    if (firma_exclusive) {
      SELECT(1);
      USE_CLOSE();
      if (!NET_USE("firma", "firma", false, 5)) {
        _OKNO_("Musisz zaczekac", 3);
        return false;
      }
      firma = AREA(1);
      if (!shown_if_failed("Blad odczytu firma.dbf", firma->go_top())) return false;
    }
    return true;
  }

  // The line buffer.
  bool line_buffer() { return NOWE_DD(true); }

  // Documents, settlements, dictionary, accounts.
  bool documents() {
    if (!open_table(5, "dow", false, 20)) return false;
    if (table_exists("dow_qr") && sys::file_exists(sys::resolve(file_of("dow_qr") + "1.ntx"))) {
      if (!open_table(15, "dow_qr", false, 20)) return false;
    }
    // "dowod3" only as far as its file exists.
    if (!open_table(6, "dowod", false, 20, true)) return false;
    if (!open_table(7, "fa_n", false, 20)) return false;
    if (!table_exists("fa_nx")) {
      if (!create_table("fa_nx")) {
        say_unavailable(file_of("fa_nx"));
        return false;
      }
      SELECT(8);
      if (!NET_USE(file_of("fa_nx"), "fa_nx", true, 20) || !build_table_indexes("fa_nx", *AREA())) {
        say_unavailable(file_of("fa_nx"));
        return false;
      }
      USE_CLOSE();
    }
    if (!open_table(8, "fa_nx", false, 20)) return false;
    if (!open_table(9, "slow", false, 20)) return false;
    if (!open_table(10, "pk", false, 20)) return false;
    if (auto n = AREA(10)->reccount(); n && *n == 0) {
      SELECT(10);
      if (ADD_REC(5) && !shown_if_failed("Blad zapisu PK.DBF", AREA()->unlock())) return false;
    }
    set_stock_flags(AREA(2), firma);
    return true;
  }

  // Optional feature tables.
  bool feature_tables() {
    if (FILE_X("WAL.DBF")) {
      if (!open_with_indexes(32, "wal")) return false;
      const Period p = Period::parse(HH).value_or(Period::of(Date::today()));
      if (!recreate_rates_copy(p)) return false;
      if (FILE_X("WAL.INI")) show_rates_for_confirmation(p);
    }
    if (FILE_X("FV_ZAL.TXT")) {
      for (auto [slot, key] : {std::pair{165, "dowzam"}, {166, "dowodzam"}, {167, "dowodzal"}}) {
        if (!open_with_indexes(slot, key)) return false;
      }
    }
    return true;
  }

  // Each line follows its stock card; every slot unlocked.
  bool relations_and_locks() {
    if (AREA(4) != nullptr && AREA(2) != nullptr) {
      (void)AREA(4)->set_relation(  // only a view: a failed follow shows no card
          *AREA(2), [](const xbase::Record& r) { return r.str("MAG") + r.str("INDEKS"); });
    }
    const bool unlocked = unlock_all_slots();
    SELECT(1);
    return unlocked;
  }
};

constexpr bool (PeriodOpening::*kKrokiOtwarcia[])() = {
    &PeriodOpening::company_record,
    &PeriodOpening::period_and_flags,
    &PeriodOpening::stock_cards,
    &PeriodOpening::exchange_rates,
    &PeriodOpening::batches,
    &PeriodOpening::customers,
    &PeriodOpening::other_registers,
    &PeriodOpening::line_buffer,
    &PeriodOpening::documents,
    &PeriodOpening::feature_tables,
    &PeriodOpening::relations_and_locks,
};

}  // namespace

bool INIT_DBF(std::optional<std::string_view> period) {
  PeriodOpening o;
  o.period = period;
  for (auto krok : kKrokiOtwarcia) {
    if (!(o.*krok)()) return o.przebudowa ? INIT_NTX() : false;
  }
  return true;
}

}  // namespace velt::store
