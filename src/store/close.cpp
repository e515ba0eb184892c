// The month close: the next month's directory and tables built from the
// closed month, carried issue notes, opening values, counters and balances.
#include "store/close.h"

#include <map>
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
#include "platform/xbase/workarea.h"
#include "store/copy.h"
#include "store/czas.h"
#include "store/korekta.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/periods_internal.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/progress.h"
#include "ui/dialogs.h"

namespace velt::store {

using namespace zamkniecie_detail;
using console::con;
using xbase::WorkArea;

namespace {

// Progress of the close over one table.
class CloseProgress {
 public:
  CloseProgress(std::string_view table, std::uint32_t total)
      : box_(" Zamykanie " + UPPER(table) + ".DBF "), total_(total) {}
  void advance() { box_.update(++done_, total_); }

 private:
  ui::PostepBox box_;
  std::uint32_t total_;
  std::uint32_t done_ = 0;
};

// The first value that did not fit its field stops the close with this text.
std::string g_error_text;

// Keeps the first failure of the close as the text it stops with; false.
bool keep_failure(std::string_view what, const Error& e) {
  if (g_error_text.empty()) g_error_text = std::string(what) + ": " + e.reason;
  return false;
}

bool put_value(WorkArea& a, std::string_view field, double value) {
  if (!a.has(field)) return true;
  if (a.put_num(field, value).ok()) return true;
  if (g_error_text.empty()) {
    g_error_text = "Za duza wartosc " + std::string(field) + " w " + UPPER(a.alias()) + " rek. " +
                   std::to_string(a.recno()) + ": " + ALLTRIM(STR(value, 30, 4));
  }
  return false;
}

std::string period_file(std::string_view period, std::string_view table) {
  return std::string(period) + "\\" + std::string(table);
}

// Keeps why the table `file` (program name) did not open: "niedostepny"
// only while another workstation holds it; a missing or damaged file is
// named as it lies in the data directory, with what is wrong.
bool not_opened(const std::string& file, const Error& e) {
  if (!g_error_text.empty()) return false;
  if (xbase::is_in_use(e)) {
    g_error_text = "Plik " + file + " niedostepny";
  } else {
    g_error_text = OPIS_USZKODZONEGO(e.file.empty() ? file + ".dbf" : e.file, e.reason);
  }
  return false;
}

bool table_in_period(std::string_view period, std::string_view table) {
  return sys::file_exists(sys::resolve(period_file(period, table) + ".dbf"));
}

Result<std::unique_ptr<WorkArea>> open_in_period(std::string_view period, std::string_view table) {
  return WorkArea::open(sys::resolve(period_file(period, table) + ".dbf").string(),
                        std::string(table), {.exclusive = true});
}

std::uint32_t record_total(WorkArea& a) {
  auto n = a.reccount();
  return n ? *n : 0;
}

// Copies the records of `src` (natural order, deleted ones hidden) for which
// `pred` holds into the table `file`, created with src's fields when
// missing. Returns the number copied, -1 after a failure (g_error_text says why).
long append_matching(WorkArea& src, const std::string& file,
                     const std::function<bool(WorkArea&)>& pred) {
  const std::string path = sys::resolve(file + ".dbf").string();
  if (!sys::file_exists(path)) {
    std::vector<xbase::FieldSpec> fields = src.structure().specs();
    if (!xbase::DbfFile::create(path, fields).ok()) {
      g_error_text = "Nie moge utworzyc " + file;
      return -1;
    }
  }
  auto opened = WorkArea::open(path, "cel", {.exclusive = true});
  if (!opened) {
    not_opened(file, opened.error());
    return -1;
  }
  WorkArea& cel = **opened;
  const FieldPlan plan(cel.structure(), src.structure());
  long n = 0;
  CloseProgress postep(src.alias(), record_total(src));
  RecordWalk walk(src);
  walk.keep(src.set_order(0));
  for (walk.top(); walk.more(); walk.next()) {
    postep.advance();
    if (!pred(src)) continue;
    xbase::Record r = cel.blank_record();
    const Status st = plan.copy(src.record(), r);
    auto added = st.ok() ? cel.try_append(r) : Result<bool>(st.error());
    if (!added || !*added) {
      g_error_text = "Nie moge zapisac " + file + ": " + (added ? "zajety" : added.error().reason);
      return -1;
    }
    ++n;
  }
  if (!walk.ok()) {
    keep_failure("Blad odczytu " + UPPER(src.alias()), walk.error());
    return -1;
  }
  if (Status st = cel.close(); !st.ok()) {
    keep_failure("Nie moge zapisac " + file, st.error());
    return -1;
  }
  return n;
}

// Every record of the table, changed by `fn`; false when a value did not fit.
bool for_each_in(std::string_view period, std::string_view table,
                 const std::function<bool(WorkArea&)>& fn) {
  auto opened = open_in_period(period, table);
  if (!opened) return not_opened(period_file(period, table), opened.error());
  WorkArea& a = **opened;
  CloseProgress postep(table, record_total(a));
  RecordWalk walk(a);
  for (walk.top(); walk.more(); walk.next()) {
    postep.advance();
    if (!fn(a)) return false;
  }
  if (!walk.ok()) return keep_failure("Blad zapisu " + period_file(period, table), walk.error());
  if (Status st = a.close(); !st.ok())
    return keep_failure("Nie moge zapisac " + period_file(period, table), st.error());
  return true;
}

bool in_list(std::string_view lista, std::string_view mag) {
  const std::string m = ALLTRIM(mag);
  return !m.empty() && lista.find(m) != std::string_view::npos;
}

// ---- issue notes to carry ----

struct WzList {
  bool jest = false;
  std::map<std::string, std::set<std::string>> numery;  // ODB -> NRD
  std::set<std::string> wszystkie;                      // first entry without a number
};

// The list of notes to carry; a list that cannot be read whole stops the
// close (g_error_text says why) rather than carrying only part of it.
std::optional<WzList> read_wz_list(const Period& p) {
  WzList l;
  const std::string name = "WZ_" + std::to_string(p.year) + "_" + STR2(p.month) + ".DBF";
  auto path = sys::find_any_case(name);
  if (!path) return l;
  auto opened = WorkArea::open(path->string(), "wz_lista", {.read_only = true});
  if (!opened) return l;
  l.jest = true;
  WorkArea& a = **opened;
  RecordWalk walk(a);
  for (walk.top(); walk.more(); walk.next()) {
    const std::string odb = ALLTRIM(a.str("ODB")), nrd = ALLTRIM(a.str("NRD"));
    const bool first = !l.numery.count(odb);
    l.numery[odb].insert(nrd);
    if (first && nrd.empty()) l.wszystkie.insert(odb);
  }
  if (!walk.ok()) {
    keep_failure("Blad odczytu " + name, walk.error());
    return std::nullopt;
  }
  return l;
}

bool is_wz_type(std::string_view rd_field) {
  const std::string rd = ALLTRIM(rd_field);
  if (rd.starts_with("WZ")) return true;
  if (rd_field == "WR " && FILE_X("WR.WZ")) return true;
  if (!rd.empty() && WZ_PLUS.find("," + rd + ",") != std::string::npos) return true;
  return rd.size() == 2 && rd[0] == 'W' && FILE_X("W_DROB.TXT");
}

struct WzCarryRule {
  bool wszystkie = false;
  WzList lista;
  bool applies_to(const WorkArea& a) const {
    if (!is_wz_type(a.str("RD"))) return false;
    if (wszystkie) return true;
    const std::string odb = ALLTRIM(a.str("ODB"));
    if (lista.wszystkie.count(odb)) return true;
    auto it = lista.numery.find(odb);
    return it != lista.numery.end() && it->second.count(ALLTRIM(a.str("NRD")));
  }
  bool any_to_carry() const { return wszystkie || lista.jest; }
};

// Lines and headers of the carried notes go to the next month's "dow_wz"
// and "dowod_wz" dated its first day; the closed month gets the quantities
// back on its cards.
bool carry_wz(const WzCarryRule& rule, std::string_view nowy, long& przeniesione) {
  const std::string dzien = Period::parse(nowy)->first_day().to_dbf();
  WorkArea& dow = *AREA(5);
  WorkArea& dowod = *AREA(6);
  WorkArea& as = *AREA(2);
  long n = append_matching(dow, period_file(nowy, "dow_wz"),
                           [&](WorkArea& a) { return rule.applies_to(a); });
  if (n < 0) return false;
  const long n_dow = n;
  n = append_matching(dowod, period_file(nowy, "dowod_wz"),
                      [&](WorkArea& a) { return rule.applies_to(a); });
  if (n < 0) return false;
  const long n_dowod = n;
  przeniesione = n_dow + n_dowod;
  if (!for_each_in(nowy, "dow_wz", [&](WorkArea& a) { return a.put_date("DATA", dzien).ok(); }) ||
      !for_each_in(nowy, "dowod_wz", [&](WorkArea& a) {
        if (a.date("DATA_WYD").empty() && !a.put_date("DATA_WYD", a.date("DATA")).ok())
          return false;
        return a.put_date("DATA", dzien).ok();
      })) {
    return false;
  }
  RecordWalk lines(dow);
  lines.keep(as.set_order(1));
  lines.keep(dow.set_order(0));
  for (lines.top(); lines.more(); lines.next()) {
    if (!rule.applies_to(dow)) continue;
    const double q = dow.num("ILOSC");
    if (!lines.keep(as.seek(dow.str("MAG") + dow.str("INDEKS")))) break;
    if (as.found()) {
      if (!put_value(as, "B_R_I", as.num("B_R_I") - q) ||
          !put_value(as, "ILOSC", as.num("ILOSC") + q)) {
        return false;
      }
      if (!lines.keep(as.flush())) break;
    }
    if (!lines.keep(dow.delete_record())) break;
  }
  if (!lines.ok()) return keep_failure("Blad zapisu " + period_file(HH, "dow"), lines.error());
  RecordWalk headers(dowod);
  headers.keep(dowod.set_order(0));
  for (headers.top(); headers.more(); headers.next()) {
    if (!rule.applies_to(dowod)) continue;
    Writes w;
    if (dowod.has("R_DATA")) w += dowod.put_date("R_DATA", "20000101");
    if (dowod.has("R_CZAS")) w += dowod.put_str("R_CZAS", "00:00:00");
    w += dowod.delete_record();
    if (!headers.keep(w.status())) break;
  }
  if (!headers.ok())
    return keep_failure("Blad zapisu " + period_file(HH, "dowod"), headers.error());
  Writes flushed;
  flushed += dow.flush();
  flushed += dowod.flush();
  flushed += as.flush();
  if (!flushed.ok()) return keep_failure("Blad zapisu", flushed.status().error());
  _OKNO_("Dow - skopiowalem" + STR(n_dow, 6) + " rekordy", 1);
  _OKNO_("Dowod - skopiowalem" + STR(n_dowod, 6) + " rekordy", 1);
  return true;
}

// ---- opening values of the new cards ----

bool card_for_new_month(WorkArea& a, bool styczen) {
  const bool koszty = in_list(J_MAG_K, a.str("MAG")) || in_list(J_MAG_U, a.str("MAG"));
  if (koszty && (!put_value(a, "CENA0", 0) || !put_value(a, "CENA_PZ", 0))) return false;
  const double cena0 = a.num("CENA0");
  bool ok = put_value(a, "CENA_01", cena0);
  if (styczen) {
    if (FILE_X("ZER_AS01.TXT")) {
      ok = ok && put_value(a, "ILOSC", 0);
      for (const char* f : {"ILOSC_P", "ILOSC_WYD", "ILOSC_P2", "ILOSC_WYD2", "ILOSC_P3",
                            "ILOSC_WYD3", "ILOSC_P4", "ILOSC_WYD4"}) {
        ok = ok && put_value(a, f, 0);
      }
    }
    const double q = a.num("ILOSC");
    const double cena = ROUND(cena0, 6) != 0 ? cena0 : a.num("CENA_PZ");
    ok = ok && put_value(a, "N_BO_I", q) && put_value(a, "N_BO_W", ROUND(q * cena0, 2)) &&
         put_value(a, "N_P_I", 0) && put_value(a, "N_R_I", 0) && put_value(a, "B_P_I", 0) &&
         put_value(a, "B_R_I", 0) && put_value(a, "B_BO_I", q) &&
         put_value(a, "B_BO_W", ROUND(q * cena, 4));
  } else {
    const double q = a.num("ILOSC");
    ok = ok && put_value(a, "N_P_I", a.num("N_P_I") + a.num("B_P_I")) &&
         put_value(a, "N_R_I", a.num("N_R_I") + a.num("B_R_I")) && put_value(a, "B_P_I", 0) &&
         put_value(a, "B_R_I", 0) && put_value(a, "B_BO_I", q) &&
         put_value(a, "B_BO_W", ROUND(q * cena0, 4));
  }
  const std::string mag = ALLTRIM(a.str("MAG"));
  const bool cyfra = mag.size() == 1 && mag[0] >= '1' && mag[0] <= '9';
  if (koszty || (FILE_X("ZER_A_Z.TXT") && !cyfra)) {
    for (const char* f : {"N_BO_I", "N_BO_W", "N_P_I", "N_R_I", "B_BO_I", "B_BO_W"}) {
      ok = ok && put_value(a, f, 0);
    }
  }
  return ok && put_value(a, "B_R_I_SD", 0);
}

// ---- registers ----

bool register_for_new_month(WorkArea& a, bool styczen) {
  bool ok = true;
  if (styczen && a.alias() == "zo" && FILE_X("ZER_SKL.TXT")) {
    const std::string odb = a.str("ODB");
    if (odb.starts_with("SKL") && odb.size() > 3 &&
        (odb[3] == ' ' || std::isdigit(static_cast<unsigned char>(odb[3])))) {
      ok = put_value(a, "BOWN", 0) && put_value(a, "BOMA", 0);
    }
  }
  if (a.has("S_BM")) {
    const double r = a.num("R_BO") + a.num("R_BM") - a.num("X_BM");
    ok = ok && put_value(a, "S_BM", 0) && put_value(a, "R_BO", r > 0 ? r : 0) &&
         put_value(a, "R_BM", 0) && put_value(a, "X_BM", 0);
  }
  return ok;
}

// The next month's table as it was before this close (a repeated close),
// read only; `out` stays empty when there is no such copy. False, with the
// cause kept, when the copy is there but cannot be read.
bool open_copy(const std::string& kopia, std::string_view alias, std::unique_ptr<WorkArea>& out) {
  const std::string path = sys::resolve(kopia + ".dbf").string();
  if (!sys::file_exists(path)) return true;
  auto opened = WorkArea::open(path, std::string(alias), {.read_only = true});
  if (!opened) return not_opened(kopia, opened.error());
  out = std::move(*opened);
  return true;
}

// The totals a close carries into a partner's record: opening balances,
// turnovers and the loyalty points brought forward. On a repeated close
// everything else stays as the next month left it.
constexpr const char* kPrzenoszoneSumy[] = {"BOWN", "BOMA", "OBNAWN", "OBNAMA",
                                            "OBWN", "OBMA", "R_BO"};

// The next month's register `key`, just copied from the closed month, gets
// its opening values (`rejestr`). When `stara_kopia` (the next month's table
// as it was before this close) exists, the close is a repeated one: a
// partner the next month has keeps its record there with only the carried
// totals taken from the closed month, one it deleted stays deleted, and
// one it added is appended.
bool merge_register(std::string_view nowy, std::string_view key, const std::string& stara_kopia,
                    bool styczen) {
  std::unique_ptr<WorkArea> old;
  if (!open_copy(stara_kopia, key, old)) return false;
  if (!old)
    return for_each_in(nowy, key, [&](WorkArea& a) { return register_for_new_month(a, styczen); });
  std::map<std::string, xbase::Record> nastepny;  // ODB -> the next month's record
  std::set<std::string> usuniete;
  {
    xbase::ShowDeleted widac;
    RecordWalk walk(*old);
    for (walk.top(); walk.more(); walk.next()) {
      const std::string odb = ALLTRIM(old->str("ODB"));
      if (old->deleted()) {
        usuniete.insert(odb);
      } else {
        nastepny.emplace(odb, old->record());
      }
    }
    if (!walk.ok()) return keep_failure("Blad odczytu " + stara_kopia, walk.error());
  }
  for (const auto& [odb, r] : nastepny) usuniete.erase(odb);
  std::set<std::string> kody;
  if (!for_each_in(nowy, key, [&](WorkArea& a) {
        const std::string odb = ALLTRIM(a.str("ODB"));
        kody.insert(odb);
        if (!register_for_new_month(a, styczen)) return false;
        if (usuniete.count(odb)) {
          Status st = a.delete_record();
          return st.ok() || keep_failure("Blad zapisu " + period_file(nowy, key), st.error());
        }
        auto it = nastepny.find(odb);
        if (it == nastepny.end()) return true;
        xbase::Record r = a.blank_record();
        if (Status st = FieldPlan(a.structure(), it->second.structure()).copy(it->second, r);
            !st.ok()) {
          return keep_failure("Nie moge zapisac " + period_file(nowy, key) + " " + odb, st.error());
        }
        for (const char* f : kPrzenoszoneSumy) {
          if (!a.has(f) || !r.has(f)) continue;
          if (Status st = r.put_num(f, a.num(f)); !st.ok()) {
            return keep_failure(
                "Za duza wartosc " + std::string(f) + " w " + UPPER(key) + " " + odb, st.error());
          }
        }
        Status st = a.put_record(r);
        return st.ok() || keep_failure("Blad zapisu " + period_file(nowy, key), st.error());
      })) {
    return false;
  }
  return append_matching(*old, period_file(nowy, key),
                         [&](WorkArea& a) { return !kody.count(ALLTRIM(a.str("ODB"))); }) >= 0;
}

// ---- settlement entries ----

// One settlement entry as the settling finds it: document, partner, date,
// warehouse and both amounts.
std::string settlement_key(const WorkArea& a) {
  return a.str("KTO") + a.str("ODB") + a.str("RD") + a.str("NRD") + a.date("DATA") + a.str("MAG") +
         STR(a.num("OBWN"), 15, 2) + STR(a.num("OBMA"), 15, 2);
}

bool is_open_entry(const WorkArea& a) {
  return ROUND(a.num("OBWN") + a.num("OBMA"), 2) != 0;
}

// The open entries of the closed month (`fa`) go into the next month's
// "fa_n". On a repeated close `stara_kopia`, the next month's "fa_n" before
// this close, exists: its own entries stay; an entry it carried stays (as
// the next month left it) while the closed month still has it open; an
// entry the next month has settled (in its "fa_nx") is not carried again;
// only what the next month has neither open nor settled comes from the
// closed month.
bool carry_settlements(WorkArea& fa, std::string_view nowy, const std::string& stara_kopia) {
  const std::string cel = period_file(nowy, "fa_n");
  std::unique_ptr<WorkArea> old;
  if (!open_copy(stara_kopia, "fa_n", old)) return false;
  if (!old) return append_matching(fa, cel, is_open_entry) >= 0;
  const Period p = *Period::parse(nowy);
  auto own_entry = [&](const WorkArea& a) {
    const Date d = Date::from_dbf(a.date("DATA"));
    return !d.empty() && Period::of(d) == p;
  };
  // Entries counted by their identity, for each table.
  using Counts = std::map<std::string, int>;
  auto count_entries = [](WorkArea& a, const std::string& nazwa, Counts& n,
                          const std::function<bool(const WorkArea&)>& ktore) {
    RecordWalk walk(a);
    walk.keep(a.set_order(0));
    for (walk.top(); walk.more(); walk.next()) {
      if (ktore(a)) ++n[settlement_key(a)];
    }
    return walk.ok() || keep_failure("Blad odczytu " + nazwa, walk.error());
  };
  Counts zamkniety, przeniesiony, rozliczony;
  if (!count_entries(fa, "FA_N", zamkniety, is_open_entry) ||
      !count_entries(*old, stara_kopia, przeniesiony,
                     [&](const WorkArea& a) { return !own_entry(a); })) {
    return false;
  }
  std::unique_ptr<WorkArea> nx;
  if (!open_copy(period_file(nowy, "fa_nx"), "fa_nx", nx)) return false;
  if (nx && !count_entries(*nx, period_file(nowy, "fa_nx"), rozliczony,
                           [](const WorkArea&) { return true; })) {
    return false;
  }
  // Takes one of `key` from `n` when there is one.
  auto count_of = [](Counts& n, const std::string& key) {
    auto it = n.find(key);
    if (it == n.end() || it->second == 0) return false;
    --it->second;
    return true;
  };
  Counts jeszcze_otwarte = zamkniety;
  if (append_matching(fa, cel, [&](WorkArea& a) {
        if (!is_open_entry(a)) return false;
        const std::string k = settlement_key(a);
        return !count_of(przeniesiony, k) && !count_of(rozliczony, k);
      }) < 0) {
    return false;
  }
  return append_matching(*old, cel, [&](WorkArea& a) {
           return own_entry(a) || count_of(jeszcze_otwarte, settlement_key(a));
         }) >= 0;
}

// ---- the dictionary's counters ----

bool reset_counter(const WorkArea& a, bool styczen, bool wz_przen) {
  if (styczen) return true;
  const std::string rd = ALLTRIM(a.str("RD"));
  const std::string opis = a.str("OPIS");
  if (J_ZER_NRD == "T") {
    if (wz_przen && (rd == "WZ" || rd == "WR" || rd == "W")) return false;
    return rd != "ZAM" && opis.find("ZALICZKOWA ") == std::string::npos;
  }
  return opis.find("ZERUJ1.NRD") != std::string::npos;
}

// ---- accounts ----

bool konto(WorkArea& a, bool styczen, bool pierwsze, double kasa) {
  if (J_TOCZ_KAS == "T") {
    bool ok = true;
    for (const char* f : {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBMA"})
      ok = ok && put_value(a, f, 0);
    if (a.has("SK_WN")) return ok && put_value(a, "OBWN", a.num("SK_WN"));
    return ok && put_value(a, "OBWN", pierwsze ? kasa : 0);
  }
  bool ok;
  if (styczen) {
    ok = put_value(a, "OBNAWN",
                   a.num("OBNAWN") + a.num("OBWN") - (a.num("OBNAMA") + a.num("OBMA"))) &&
         put_value(a, "OBNAMA", 0);
  } else {
    ok = put_value(a, "OBNAWN", a.num("OBNAWN") + a.num("OBWN")) &&
         put_value(a, "OBNAMA", a.num("OBNAMA") + a.num("OBMA"));
  }
  return ok && put_value(a, "OBWN", a.num("POWN")) && put_value(a, "OBMA", a.num("POMA")) &&
         put_value(a, "POWN", 0) && put_value(a, "POMA", 0) && put_value(a, "SK_WN", 0);
}

// ---- excise counters ----

// The next month's counter table opens with a record "BO" carrying the
// closed month's last counter (0 in January); a repeated close renews that
// record and keeps the month's own ones.
bool carry_excise_counters(std::string_view stary, std::string_view nowy, bool styczen) {
  double ostatni = 0;
  if (!styczen && table_in_period(stary, "akcyza")) {
    auto a = WorkArea::open(sys::resolve(period_file(stary, "akcyza") + ".dbf").string(), "akcyza",
                            {.read_only = true});
    if (!a) return not_opened(period_file(stary, "akcyza"), a.error());
    RecordWalk walk(**a);
    for (walk.top(); walk.more(); walk.next()) ostatni = std::max(ostatni, (*a)->num("NR"));
    if (!walk.ok())
      return keep_failure("Blad odczytu " + period_file(stary, "akcyza"), walk.error());
  }
  if (!table_in_period(nowy, "akcyza")) {
    std::vector<xbase::FieldSpec> pola;
    for (const FieldSpec& f : layout("akcyza", marker_test()).fields) {
      pola.push_back({f.name, f.type, f.len, f.dec});
    }
    if (!xbase::DbfFile::create(sys::resolve(period_file(nowy, "akcyza") + ".dbf").string(), pola)
             .ok()) {
      g_error_text = "Nie moge utworzyc " + period_file(nowy, "akcyza");
      return false;
    }
  }
  const std::string dzien = Period::parse(nowy)->first_day().to_dbf();
  auto opened = open_in_period(nowy, "akcyza");
  if (!opened) return not_opened(period_file(nowy, "akcyza"), opened.error());
  WorkArea& a = **opened;
  bool jest_bo = false;
  RecordWalk walk(a);
  for (walk.top(); walk.more() && !jest_bo; walk.next()) {
    if (ALLTRIM(a.str("OPIS")) != "BO") continue;
    jest_bo = true;
    if (!put_value(a, "NR", ostatni)) return false;
    if (!walk.keep(a.put_date("DATA", dzien))) break;
  }
  if (!walk.ok()) return keep_failure("Blad zapisu " + period_file(nowy, "akcyza"), walk.error());
  if (!jest_bo) {
    xbase::Record r = a.blank_record();
    // A blank record of the table's own layout takes both.
    if (Status st = r.put_date("DATA", dzien); !st.ok()) return keep_failure("AKCYZA", st.error());
    if (Status st = r.put_str("OPIS", "BO"); !st.ok()) return keep_failure("AKCYZA", st.error());
    if (!r.put_num("NR", ostatni).ok()) {
      g_error_text = "Za duza wartosc NR w AKCYZA: " + ALLTRIM(STR(ostatni, 20, 0));
      return false;
    }
    auto added = a.try_append(r);
    if (!added || !*added) {
      g_error_text = "Nie moge zapisac " + period_file(nowy, "akcyza");
      return false;
    }
  }
  if (Status st = a.close(); !st.ok())
    return keep_failure("Nie moge zapisac " + period_file(nowy, "akcyza"), st.error());
  return true;
}

// The types of the recalculation's first pass (as the rebuild takes them).
std::string correction_types() {
  if (FILE_X("ZB_BO.GAL")) return ",ZB,BO,";
  if (FILE_X("BO_ZB.KOR") || J_ODCH == "T") return ",BO,ZB,";
  return {};
}

std::string read_wz_plus(const Period& p) {
  auto path = sys::find_any_case("WZ_PLUS.WZ");
  if (!path) return {};
  const Date d = periods_detail::file_date(*path);
  if (d.empty() || d > p.last_day()) return {};
  std::string t = CZYT_TXT("WZ_PLUS.WZ");
  if (t.empty()) return {};
  if (t.front() != ',') t = "," + t;
  if (t.back() != ',') t += ",";
  return t;
}

// Removes a table of `period` before it is written afresh: one that stayed
// would have the copy appended to it. The failure names the file.
Status remove_tables(std::string_view period, std::string_view key) {
  const std::string name = period_file(period, key) + ".dbf";
  Status st = sys::remove_file(sys::resolve(name));
  if (!st.ok()) return make_error(name, "Nie moge usunac " + name + ": " + st.error().reason);
  return st;
}

void advance(std::string_view step) {
  if (M_CLOSE_PO_KROKU) M_CLOSE_PO_KROKU(step);
}

}  // namespace

bool CREATE_M_NEW(std::string_view period) {
  auto p = Period::parse(period);
  if (!p) return false;
  HH_NEW = p->next().text();
  return sys::make_dirs(sys::resolve(HH_NEW)).ok();
}

std::optional<double> cash_movement(const xbase::WorkArea& dowod) {
  const std::string rd = ALLTRIM(dowod.str("RD"));
  if (!rd.empty() && M_RD_POMIN.find("," + rd + ",") != std::string::npos) return std::nullopt;
  if (dowod.str("MAG") == "0" && dowod.str("SPZ") != "G") return std::nullopt;
  const std::string rp = dowod.str("R_P"), rs = rp + dowod.str("S_Z");
  if (rp == "R" || rs == "KS") {
    return dowod.num("KWOTA") - (dowod.num("B100") * 100 + dowod.num("B50") * 50 +
                                 dowod.num("B20") * 20 + dowod.num("B10") * 10 +
                                 dowod.num("B05") * 5);
  }
  if (rp == "P" || rs == "KZ") return -dowod.num("KWOTA");
  return std::nullopt;
}

double NEW_KASA() {
  using periods_detail::restructure;
  const bool pk_tu = AREA(10) == nullptr;
  if (pk_tu && !open_table(10, "pk", true, 5)) return 0;
  if (!AREA(10)->has("SK_WN") && !restructure(10, "pk", true, true)) return 0;
  WorkArea& pk = *AREA(10);
  std::map<std::string, std::uint32_t> konta;
  RecordWalk accounts(pk);
  accounts.keep(pk.set_order(0));
  for (accounts.top(); accounts.more(); accounts.next()) {
    if (ALLTRIM(pk.str("NRKON")).empty() && !accounts.keep(pk.put_str("NRKON", "100"))) break;
    const double s = pk.num("BOWN") - pk.num("BOMA") + pk.num("OBNAWN") - pk.num("OBNAMA") +
                     pk.num("OBWN") - pk.num("OBMA") + pk.num("POWN") - pk.num("POMA");
    (void)put_value(pk, "SK_WN", ROUND(s, 2));  // a value too wide stops the close (g_error_text)
    konta.emplace(ALLTRIM(pk.str("NRKON")), pk.recno());
  }
  if (!accounts.ok()) keep_failure("Blad zapisu PK.DBF", accounts.error());
  double kasa = 0;
  if (auto it = konta.find("100"); it != konta.end() && pk.go_to(it->second).ok()) {
    kasa = pk.num("SK_WN");
  }
  // An account is appended only when no account has its number (compared
  // trimmed, as the accounts are listed).
  auto add_amount = [&](const std::string& nrkon, double kwota) {
    auto it = konta.find(ALLTRIM(nrkon));
    if (it == konta.end()) {
      xbase::Record r = pk.blank_record();
      if (Status st = r.put_str("NRKON", nrkon); !st.ok()) {
        keep_failure("Konto " + nrkon, st.error());
        return;
      }
      auto added = pk.try_append(r);
      if (!added || !*added) {
        keep_failure("Nie moge dopisac konta " + nrkon,
                     added ? make_error("pk", "dopisanie zablokowane") : added.error());
        return;
      }
      it = konta.emplace(ALLTRIM(nrkon), pk.recno()).first;
    } else if (Status st = pk.go_to(it->second); !st.ok()) {
      keep_failure("Blad odczytu PK.DBF", st.error());
      return;
    }
    const double sum = ROUND(pk.num("SK_WN") + kwota, 2);
    (void)put_value(pk, "SK_WN", sum);  // too wide: g_error_text stops it
  };
  const bool dowod_tu = AREA(6) == nullptr;
  if (dowod_tu && !open_table(6, "dowod", true, 5)) return kasa;
  WorkArea& dowod = *AREA(6);
  double ruch_zl = 0;
  RecordWalk documents(dowod);
  documents.keep(dowod.set_order(0));
  for (documents.top(); documents.more() && g_error_text.empty(); documents.next()) {
    const auto ruch = cash_movement(dowod);
    if (!ruch) continue;
    const std::string wal = ALLTRIM(dowod.str("WALUTA"));
    const bool zloty = wal.empty() || wal.starts_with("PL");
    if (zloty) ruch_zl += *ruch;
    add_amount(zloty ? "100" : wal, *ruch);
    // A header without an operator has no operator's account: the rebuild
    // reports such headers.
    const std::string op = ALLTRIM(dowod.str("OPERATOR"));
    if (!op.empty()) add_amount("\xFE" + op + wal, *ruch);
  }
  if (!documents.ok()) keep_failure("Blad odczytu DOWOD.DBF", documents.error());
  if (Status st = pk.flush(); !st.ok()) keep_failure("Blad zapisu PK.DBF", st.error());
  if (dowod_tu) {
    SELECT(6);
    USE_CLOSE();
  }
  if (pk_tu) {
    SELECT(10);
    USE_CLOSE();
  }
  return ROUND(kasa + ruch_zl, 2);
}

namespace {

// One close of the month `old_period` into `new_period`: what its steps share. Each
// step returns false on failure, with the text to stop with in `message`
// (empty: the first value refused, in g_error_text, or the general text).
struct MonthClose {
  bool force = false;
  Period period;
  std::string old_period, new_period;
  sys::fs::path mark_file;
  bool repeated = false;   // the next month already has cards: a repeated close
  bool new_year = false;   // the next month starts a year
  bool carry_all = false;  // every issue note is carried
  long carried = 0;        // notes carried by either rule
  std::string copies;      // folder of the safety copies
  double cash_total = 0;
  bool no_documents = false;  // the next month has no headers yet
  std::string message;

  bool stop(std::string text) {
    message = std::move(text);
    return false;
  }

  // ---- before anything changes: a failure leaves the month as it was ----

  // Everybody else out: the parameters kept in KONIEC.TXT, the company
  // table taken exclusively.
  bool exclusive() {
    parametry_do_koniec();
    if (open_company_exclusive(15)) return true;
    _OKNO_("Wszyscy musza wyjsc z programu", 3);
    // The workstation goes on working in the month: its tables open again.
    if (AREA(1) != nullptr) (void)INIT_DBF();  // shown there when it fails
    return false;
  }

  // The mark; an earlier unfinished close of this month is undone first.
  bool mark() {
    _OKNO_("Zamykam biezacy miesiac", 1);
    if (!COFNIJ_ZAMKNIECIE(old_period)) {
      (void)INIT_DBF(old_period);  // shown there when it fails
      return false;
    }
    HH = old_period;
    mark_file = sys::resolve(close_marker(old_period));
    // A folder that cannot be made fails the write below, which is shown.
    (void)sys::make_dirs(mark_file.parent_path());  // the write below says a failure
    auto param = sys::find_any_case("parametr.mem");
    if (!(param ? copy_file_bytes(param->string(), mark_file.string())
                : sys::write_file_atomic(mark_file, "").ok())) {
      _OKNO_("Nie moge zapisac " + close_marker(old_period), 5);
      (void)INIT_DBF(old_period);  // shown there when it fails
      return false;
    }
    return true;
  }

  // Nothing has been changed yet: the mark goes, the month opens again.
  bool abandon() {
    // A mark that stays is undone (with nothing to undo) by the next close
    // or rebuild, so it is only shown.
    (void)shown_if_failed("Nie moge usunac " + close_marker(old_period),  // only said
                          sys::remove_file(mark_file));
    (void)INIT_DBF(old_period);  // shown there when it fails
    return false;
  }

  // The next month's folder and the safety copies of both months.
  bool safety_copies() {
    if (!CREATE_M_NEW(old_period)) return abandon();
    repeated = table_in_period(new_period, "as");
    if (repeated) {
      auto probe = open_in_period(new_period, "as");
      if (!probe) {
        _OKNO_("Wykonac DOWN na serverze", 2);
        return abandon();
      }
      (void)(*probe)->close();  // opened only to see that nobody holds it
    }
    if (!make_close_copies(old_period, new_period)) {
      _OKNO_("Nie moge zrobic kopii bezpieczenstwa w ZAMKNIJ", 5);
      (void)COFNIJ_ZAMKNIECIE(old_period);  // shown there when it fails
      return abandon();
    }
    return true;
  }

  // ---- from here a failure undoes the close from its safety copies ----

  // Shows why the close stops and undoes it.
  bool undo() {
    std::string text = message;
    if (text.empty()) text = g_error_text.empty() ? "Zamkniecie miesiaca przerwane" : g_error_text;
    _OKNO_(text, 5);
    ZAMKNIJ_OBSZARY();
    HH = old_period;
    (void)COFNIJ_ZAMKNIECIE(old_period);  // shown there when it fails
    (void)INIT_DBF(old_period);           // shown there when it fails
    return false;
  }

  // A new year starts the cash document counters from zero.
  bool year_counters() {
    if (!new_year || repeated) return true;
    SELECT(1);
    if (!REC_LOCK(5)) return stop("Plik firma.dbf niedostepny");
    Writes w;
    for (const char* f : {"KW", "KP", "NO", "WE"}) w += AREA(1)->put_num(f, 0);
    w += AREA(1)->unlock();
    if (!w.ok()) return stop("Blad zapisu firma.dbf: " + w.status().error().reason);
    return true;
  }

  // The closed month's cards, lines and headers opened; the issue notes
  // carried into the next month ("KELNER.TXT" never carries every note).
  bool notes_carried() {
    for (auto [slot, key] : {std::pair{2, "as"}, {5, "dow"}, {6, "dowod"}}) {
      if (!open_table(slot, key, true, 1)) return false;  // named with its cause there
    }
    carry_all = J_WZ_PRZEN == "T" && !FILE_X("KELNER.TXT");
    WzCarryRule rule;
    rule.wszystkie = carry_all;
    auto lista = read_wz_list(period);
    if (!lista) return false;
    rule.lista = std::move(*lista);
    return !rule.any_to_carry() || carry_wz(rule, new_period, carried);
  }

  // The cards copied into the next month (those with nothing on them left
  // out when the operator says so).
  bool cards_copied() {
    const sys::fs::path dir = sys::resolve(new_period);
    if (repeated) {
      // The next month's cards are set aside as the recalculation's input.
      if (!sys::file_exists(dir / "as_.dbf")) {
        Writes w;
        w += sys::rename_file(dir / "as.dbf", dir / "as_.dbf");
        if (sys::file_exists(dir / "as.ntx")) w += sys::rename_file(dir / "as.ntx", dir / "as_.ntx");
        if (!w.ok())
          return stop("Nie moge odlozyc " + period_file(new_period, "as") + ": " +
                      w.status().error().reason);
      }
      if (Status st = sys::remove_file(dir / "as.dbf"); !st.ok())
        return stop("Nie moge usunac " + period_file(new_period, "as") + ": " + st.error().reason);
    }
    bool usun_zera = true;
    if (!force && !FILE_X("KASA.EXE")) {
      const auto screen = con().save(20, 0, 22, 79);
      if (repeated) {
        con().say(21, 24, "Proponuje dac T");
        con().say(22, 24, "N - przywroci skasowane kartoteki");
      }
      usun_zera = OKNO("Czy usunac kartoteki o stanach 0 ?", "T");
      con().restore(screen);
    }
    const std::string indeks00 = ALLTRIM(J_INDEKS00);
    WorkArea& as = *AREA(2);
    return append_matching(as, period_file(new_period, "as"), [&](WorkArea& a) {
             if (!usun_zera) return true;
             return ROUND(a.num("ILOSC"), 3) != 0 ||
                    (!indeks00.empty() && a.str("INDEKS").starts_with(indeks00)) ||
                    in_list(J_MAG00, a.str("MAG")) || a.num("PMIN") > 0;
           }) >= 0;
  }

  // Opening values of the new cards.
  bool cards_opened() {
    return for_each_in(new_period, "as",
                       [&](WorkArea& a) { return card_for_new_month(a, new_year); });
  }

  // The partner registers, with what a repeated close finds in the next month.
  bool registers() {
    copies = close_copies_dir(old_period);
    for (const char* key : {"zo", "zd", "zp", "zf"}) {
      const int slot = table_info(key)->slot;
      if (!open_table(slot, key, true, 1)) return false;  // named with its cause there
      if (Status st = remove_tables(new_period, key); !st.ok()) return stop(st.error().reason);
      if (append_matching(*AREA(slot), period_file(new_period, key),
                          [](WorkArea&) { return true; }) < 0)
        return false;
      SELECT(slot);
      USE_CLOSE();
      if (!merge_register(new_period, key, copies + "\\n\\" + key, new_year)) return false;
    }
    return true;
  }

  // Excise counters.
  bool excise_counters() {
    return !FILE_X("AKCYZANR.TXT") || carry_excise_counters(old_period, new_period, new_year);
  }

  // The next month's lines table.
  bool lines_table() {
    if (table_in_period(new_period, "dow") ||
        xbase::DbfFile::create(sys::resolve(period_file(new_period, "dow") + ".dbf").string(),
                               AREA(5)->structure().specs())
            .ok()) {
      return true;
    }
    return stop("Nie moge utworzyc " + period_file(new_period, "dow"));
  }

  // The order table copied; the cash balances carried.
  bool cash() {
    if (table_in_period(old_period, "p23") && !table_in_period(new_period, "p23") &&
        !copy_file_bytes(sys::resolve(period_file(old_period, "p23") + ".dbf").string(),
                         sys::resolve(period_file(new_period, "p23") + ".dbf").string())) {
      return stop("Nie moge skopiowac " + period_file(old_period, "p23"));
    }
    if (J_TOCZ_KAS == "T") {
      cash_total = NEW_KASA();
      if (!g_error_text.empty()) return false;
    }
    return true;
  }

  // The next month's headers table, with the carried notes appended.
  bool carried_notes_appended() {
    if (!table_in_period(new_period, "dowod") &&
        !xbase::DbfFile::create(sys::resolve(period_file(new_period, "dowod") + ".dbf").string(),
                                AREA(6)->structure().specs())
             .ok()) {
      return stop("Nie moge utworzyc " + period_file(new_period, "dowod"));
    }
    if (!DOPISZ_WZ(new_period)) return stop("Przeniesienie WZ nieudane");
    if (auto d = open_in_period(new_period, "dowod")) no_documents = record_total(**d) == 0;
    return true;
  }

  // Open settlement entries, with the next month's own on a repeated close.
  bool settlements() {
    if (!open_table(7, "fa_n", true, 1)) return false;  // named with its cause there
    if (Status st = remove_tables(new_period, "fa_n"); !st.ok()) return stop(st.error().reason);
    return carry_settlements(*AREA(7), new_period, copies + "\\n\\fa_n");
  }

  // The dictionary and its counters.
  bool dictionary() {
    const bool ma_slow = table_in_period(new_period, "slow");
    if (!open_table(9, "slow", true, 1)) return false;  // named with its cause there
    if (!ma_slow || (no_documents && J_ZER_NRD != "T")) {
      if (Status st = remove_tables(new_period, "slow"); !st.ok()) return stop(st.error().reason);
      if (append_matching(*AREA(9), period_file(new_period, "slow"),
                          [](WorkArea&) { return true; }) < 0)
        return false;
      if (new_year || J_ZER_NRD == "T" || FILE_X("ZERUJ1.NRD")) {
        return for_each_in(new_period, "slow", [&](WorkArea& a) {
          return !reset_counter(a, new_year, carry_all) || put_value(a, "NRD", 0);
        });
      }
    } else if (!new_year && J_ZER_NRD != "T") {
      if (Status st = remove_tables(new_period, "slow_old"); !st.ok())
        return stop(st.error().reason);
      if (append_matching(*AREA(9), period_file(new_period, "slow_old"),
                          [](WorkArea&) { return true; }) < 0) {
        return false;
      }
    }
    return true;
  }

  // The cash accounts.
  bool accounts() {
    // A table that does not open is named with its cause by open_table.
    if (AREA(10) == nullptr && !open_table(10, "pk", true, 1)) return false;
    if (Status st = remove_tables(new_period, "pk"); !st.ok()) return stop(st.error().reason);
    if (append_matching(*AREA(10), period_file(new_period, "pk"), [](WorkArea&) { return true; }) <
        0)
      return false;
    bool pierwsze = true;
    return for_each_in(new_period, "pk", [&](WorkArea& a) {
      const bool ok = konto(a, new_year, pierwsze, cash_total);
      pierwsze = false;
      return ok;
    });
  }

  // The new period committed into the company record.
  bool period_committed() {
    ZAMKNIJ_OBSZARY();
    SELECT(1);
    if (!REC_LOCK(5)) return stop("Plik firma.dbf niedostepny");
    Writes w;
    w += AREA(1)->put_str("BMR", bmr_of_period(new_period));
    w += AREA(1)->commit();
    w += AREA(1)->unlock();
    if (!w.ok()) return stop("Blad zapisu firma.dbf: " + w.status().error().reason);
    return true;
  }

  // The new month opened (its indexes built).
  bool month_opened() {
    if (INIT_NTX("BEZ_INIT_DBF")) return true;
    return stop("Otwarcie miesiaca " + new_period + " nieudane");
  }

  // Carried notes are issued again in the new month (its cards opened
  // with their quantities given back) and their headers' totals, cleared by
  // the month opening, come back from their lines: the stock is
  // recalculated whenever a note was carried, by either rule. The month is
  // closed by now: a failed recalculation is only said.
  bool stock_recalculated() {
    HH = new_period;
    HH_OLD = old_period;
    if (repeated || carry_all || carried > 0) {
      if (!KOREKTA_AS(correction_types())) _OKNO_("REORGANIZACJA NIEUDANA", 5);
      ZAMKNIJ_OBSZARY();
      if (ZO_FN_KOR) (void)ZO_FN_KOR();  // shown there when it fails
      ZAMKNIJ_OBSZARY();
    }
    return true;
  }

  // The tables of the new month opened; the mark and the copies removed;
  // the close logged. False only when the new month's tables did not open.
  bool finish() {
    const bool otwarte = INIT_DBF();
    // The close is complete; a mark that cannot go is shown, as the rebuild
    // would take it for an unfinished close.
    shown_if_failed("Nie moge usunac " + close_marker(old_period), sys::remove_file(mark_file));
    (void)KASUJ_AS_(new_period);  // said when it fails; the close itself is complete
    const std::string time = TIME();
    const Status logged = append_incident(
        old_period, incident_line(Date::today(), time.substr(0, 5), "", "stacja " + STR2(STACJA),
                                  "zamkniecie miesiaca " + old_period + " -> " + new_period,
                                  "M_CLOSE", __LINE__));
    (void)shown_if_failed("Nie moge zapisac dziennika zdarzen", logged);  // the close stands
    return otwarte;
  }
};

// The steps that change data, in order, each with the name the test hook
// is given once it is done. A failed one undoes the close.
struct CloseStep {
  const char* name;
  bool (MonthClose::*run)();
};
constexpr CloseStep kCloseSteps[] = {
    {"year counters", &MonthClose::year_counters},
    {"notes carried", &MonthClose::notes_carried},
    {"cards copied", &MonthClose::cards_copied},
    {"cards opened", &MonthClose::cards_opened},
    {"registers", &MonthClose::registers},
    {"excise counters", &MonthClose::excise_counters},
    {"lines table", &MonthClose::lines_table},
    {"cash", &MonthClose::cash},
    {"carried notes appended", &MonthClose::carried_notes_appended},
    {"settlements", &MonthClose::settlements},
    {"dictionary", &MonthClose::dictionary},
    {"accounts", &MonthClose::accounts},
    {"period committed", &MonthClose::period_committed},
    {"month opened", &MonthClose::month_opened},
    {"stock recalculated", &MonthClose::stock_recalculated},
};

}  // namespace

bool M_CLOSE(bool force) {
  // Refused in archive mode; the period to close comes from the company record.
  if (!HH_ARC.empty()) {
    _OKNO_("Praca w archiwum - blokada", 3);
    return false;
  }
  if (AREA(1) != nullptr) {
    if (!shown_if_failed("Blad odczytu firma.dbf", AREA(1)->go_top())) return false;
    HH = period_of_bmr(AREA(1)->str("BMR"));
  }
  const auto period = Period::parse(HH);
  if (!period) return false;
  MonthClose c;
  c.force = force;
  c.period = *period;
  c.old_period = HH;
  c.new_period = period->next().text();
  c.new_year = period->next().month == 1;
  WZ_PLUS = read_wz_plus(*period);

  // Automatic transfers, where the installation has them.
  if (PRZESUNIECIA_AUTO) PRZESUNIECIA_AUTO();

  // The question, unless the close is forced.
  if (!force) {
    const std::string def = period->last_day() < Date::today() + 5 ? " " : "N";
    if (!OKNO("CZY ZAMKNAC  " + month_name(c.old_period) + "  ?", def)) return false;
  }

  if (!c.exclusive()) return false;
  advance("exclusive");
  if (!c.mark()) return false;
  advance("mark");
  if (!c.safety_copies()) return false;
  advance("safety copies");

  g_error_text.clear();
  for (const CloseStep& step : kCloseSteps) {
    if (!(c.*step.run)()) return c.undo();
    advance(step.name);
  }
  const bool opened = c.finish();
  advance("done");
  return opened;
}

}  // namespace velt::store
