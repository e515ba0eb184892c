// Recalculation of the month's stock from its document lines.
//
// The cards and the headers are held in memory for the run (a card per
// warehouse and index, a header per type and number); the lines are read
// once in the order of the run and only the lines whose values change are
// written. The cards and the header totals are written back at the end.
#include "store/korekta.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/date.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/screen.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "store/layouts.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/skan.h"
#include "store/workspace.h"
#include "ui/progress.h"
#include "ui/dialogs.h"

namespace velt::store {

using xbase::Record;
using xbase::WorkArea;

namespace {

KorektaWynik g_result;

constexpr int kSlotAs = 2;
constexpr int kSlotDow = 5;
constexpr int kSlotDowod = 6;
constexpr int kSlotSlow = 9;
constexpr int kLockSeconds = 10;
constexpr std::uint32_t kProgressStep = 512;

// Progress of long work on one table; the screen changes at most every few
// hundred records.
class CorrectionProgress {
 public:
  CorrectionProgress(std::string_view title, std::uint32_t total)
      : box_(" " + std::string(title) + " "), total_(total) {}
  void tick() {
    if (++done_ % kProgressStep == 0) box_.update(done_, total_);
  }

 private:
  ui::PostepBox box_;
  std::uint32_t total_;
  std::uint32_t done_ = 0;
};

std::string trim_left(std::string_view s) {
  const size_t i = s.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

std::string trim_right(std::string_view s) {
  const size_t i = s.find_last_not_of(' ');
  return i == std::string_view::npos ? std::string() : std::string(s.substr(0, i + 1));
}

std::string pad(std::string_view s, size_t n) {
  std::string out(s.substr(0, std::min(s.size(), n)));
  out.append(n - out.size(), ' ');
  return out;
}

// Card key: warehouse (1) + index (8), both left-trimmed.
std::string card_key(std::string_view mag, std::string_view indeks) {
  return pad(trim_left(mag), 1) + pad(trim_left(indeks), 8);
}

// A warehouse without cost: the costs warehouse J_MAG_K or a services
// warehouse of J_MAG_U.
bool without_cost(char mag) {
  if (mag == ' ' || mag == '\0') return false;
  const std::string k = ALLTRIM(J_MAG_K);
  if (!k.empty() && k.find(mag) != std::string::npos) return true;
  return J_MAG_U.find(mag) != std::string::npos;
}

// Numeric fields of a card the run keeps in memory.
enum CardValue { kIlosc, kCena0, kCenaPz, kBPI, kBPW, kBRI, kBRW, kBRISD, kCardValues };
constexpr std::array<const char*, kCardValues> kCardFieldNames = {
    "ILOSC", "CENA0", "CENA_PZ", "B_P_I", "B_P_W", "B_R_I", "B_R_W", "B_R_I_SD"};
constexpr std::array<int, kCardValues> kCardFieldDecimals = {3, 6, 6, 3, 2, 3, 2, 3};

struct CardState {
  std::uint32_t recno = 0;
  char mag = ' ';
  std::array<double, kCardValues> v{};
  std::array<double, kCardValues> on_disk{};  // as on disk
  double b_bo_i = 0;
  double b_bo_w = 0;
  std::string odb, odb_stare;
  bool average_from_values = false;  // average recomputed from the values: OFERTA "."
  bool deposit = false;              // returnable packaging (group "KAUCJA")
  // Step-1 work on the record: reservations, codes, marks.
  bool tidied = false;
};

struct TypeCodes {
  std::string rp, sz, cuv, uzg, nb, opis;
};

struct DocHeader {
  std::uint32_t recno = 0;
  double kurs = 0;
  double w0 = 0, netto = 0, vat = 0, opa = 0;
  bool has_lines = false;
};

// One line as the run needs it.
struct LineRow {
  std::string rp, sz, rd, nrd, mag, kto, odb, indeks, nb, lp, podatek0;
  std::int32_t data = 0;
  double ilosc = 0, cena = 0, cena0 = 0, wartosc = 0, podatek = 0;
};

// Field positions of the lines, looked up once.
struct LinePositions {
  int rp, sz, rd, nrd, data, mag, lp, kto, odb, indeks, nb, ilosc, cena, cena0, wartosc, podatek,
      podatek0;
  explicit LinePositions(const xbase::Structure& s)
      : rp(s.index_of("R_P")),
        sz(s.index_of("S_Z")),
        rd(s.index_of("RD")),
        nrd(s.index_of("NRD")),
        data(s.index_of("DATA")),
        mag(s.index_of("MAG")),
        lp(s.index_of("LP")),
        kto(s.index_of("KTO")),
        odb(s.index_of("ODB")),
        indeks(s.index_of("INDEKS")),
        nb(s.index_of("NB")),
        ilosc(s.index_of("ILOSC")),
        cena(s.index_of("CENA")),
        cena0(s.index_of("CENA0")),
        wartosc(s.index_of("WARTOSC")),
        podatek(s.index_of("PODATEK")),
        podatek0(s.index_of("PODATEK0")) {}
  bool complete() const {
    for (int i : {rp, sz, rd, nrd, data, mag, kto, odb, indeks, ilosc, cena, cena0}) {
      if (i < 0) return false;
    }
    return true;
  }
  LineRow read(const Record& r) const {
    LineRow l;
    l.rp = text_of(r, rp);
    l.sz = text_of(r, sz);
    l.rd = text_of(r, rd);
    l.nrd = text_of(r, nrd);
    l.mag = trim_left(text_of(r, mag));
    l.kto = text_of(r, kto);
    l.odb = text_of(r, odb);
    l.indeks = text_of(r, indeks);
    l.nb = text_of(r, nb);
    l.lp = text_of(r, lp);
    l.data = r.day_at(data);
    l.ilosc = number_of(r, ilosc);
    l.cena = number_of(r, cena);
    l.cena0 = number_of(r, cena0);
    l.wartosc = number_of(r, wartosc);
    l.podatek = number_of(r, podatek);
    l.podatek0 = text_of(r, podatek0);
    return l;
  }
};

// Sort entry of the run's order: a group, then the order's key, then the
// record number.
struct SortKey {
  char group;
  std::int32_t data;
  std::array<char, 15> key_rest;  // RD + NRD + LP, or MAG + INDEKS
  std::uint32_t recno;
  bool operator<(const SortKey& o) const {
    if (group != o.group) return group < o.group;
    if (data != o.data) return data < o.data;
    const int c = std::memcmp(key_rest.data(), o.key_rest.data(), key_rest.size());
    if (c != 0) return c < 0;
    return recno < o.recno;
  }
};

// The run itself; one object per call of KOREKTA_AS.
class CorrectionRun {
 public:
  explicit CorrectionRun(std::string_view types) {
    std::string t(types);
    size_t start = 0;
    while (start <= t.size()) {
      const size_t comma = t.find(',', start);
      const std::string code = ALLTRIM(t.substr(start, comma - start));
      if (!code.empty()) opening_types_.insert(pad(code, 3));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  ~CorrectionRun() {
    for (int slot : otwarte_) {
      SELECT(slot);
      USE_CLOSE();
    }
  }

  bool run();

 private:
  bool open_tables();
  WorkArea* area(int slot) { return AREA(slot); }
  // Locks the current record of a slot for a change (nothing to do when the
  // table is held exclusively). A lock not obtained is a failure of the run.
  bool lock(int slot);
  // Stores a number; a value too wide for its field is refused with a
  // message and the run fails.
  bool put_num(int slot, const char* field, double value);
  void fail() { ++g_result.failures; }
  // A value refused by its field counts as a failure of the run, which
  // then reports itself unfinished.
  void check(const Status& st) {
    if (!st.ok()) fail();
  }

  bool load_cards();
  bool carry_over();
  bool load_types();
  bool load_headers();
  std::vector<std::uint32_t> order();
  bool lines();
  void line(WorkArea& dow, const LinePositions& pola);
  bool quarantine(WorkArea& dow, std::string_view reason);
  DocHeader* header_for(const LineRow& l);
  CardState* card_for(const LineRow& l, std::uint32_t line_recno);
  CardState* card_from_card(const CardState& source, char mag);
  CardState* append_card(const Record& rec, char mag, std::string_view indeks);
  void receive(CardState& k, double q, double p, bool transfer = false);
  bool value(CardState& k);
  void end_document();
  void closing_pass();
  bool write_cards();
  bool write_headers();

  std::set<std::string> opening_types_;
  std::vector<int> otwarte_;
  Quarantine kw_{HH};
  std::int32_t od_ = 0, do_ = 0;  // the period's first and last day

  std::vector<CardState> cards_;
  std::unordered_map<std::string, size_t> by_key_;
  std::unordered_map<std::string, TypeCodes> types_;
  std::unordered_map<std::string, DocHeader> headers_;
  // Lines whose price set the average of their card, by record number.
  std::vector<bool> settled_;
  int problem_count_ = 0;
  // The document being read and the cards its lines moved (by position):
  // posting values the cards it moved at the end of each document, and so
  // does the run, so that both reach the same averages.
  std::string document_;
  std::set<size_t> touched_;
};

bool CorrectionRun::open_tables() {
  struct T {
    int slot;
    const char* key;
  };
  for (const T& t :
       {T{kSlotAs, "as"}, T{kSlotDow, "dow"}, T{kSlotDowod, "dowod"}, T{kSlotSlow, "slow"}}) {
    WorkArea* a = AREA(t.slot);
    const TableInfo* info = table_info(t.key);
    if (a != nullptr && info != nullptr && LOWER(a->alias()) == LOWER(info->alias)) continue;
    if (!open_table(t.slot, t.key, true, 3, t.slot == kSlotAs)) return false;
    otwarte_.push_back(t.slot);
  }
  return true;
}

bool CorrectionRun::lock(int slot) {
  WorkArea* a = AREA(slot);
  if (a == nullptr) return false;
  if (a->exclusive() || a->record_locked()) return true;
  SELECT(slot);
  if (REC_LOCK(kLockSeconds)) return true;
  fail();
  return false;
}

bool CorrectionRun::put_num(int slot, const char* field, double value) {
  WorkArea* a = AREA(slot);
  if (!a->has(field)) return true;
  const Status st = a->put_num(field, value);
  if (st.ok()) return true;
  fail();
  _OKNO_("Za duza wartosc " + std::string(field) + " w " + trim_right(a->alias()) + " rek. " +
             std::to_string(a->recno()),
         3);
  return false;
}

// ---- the cards into memory ----

bool CorrectionRun::load_cards() {
  WorkArea& as = *area(kSlotAs);
  if (!as.set_order(0).ok()) return false;
  RecordWalk walk(as);
  const xbase::Structure& s = as.structure();
  std::array<int, kCardValues> idx{};
  for (int i = 0; i < kCardValues; ++i) idx[i] = s.index_of(kCardFieldNames[i]);
  const int i_mag = s.index_of("MAG"), i_ind = s.index_of("INDEKS"), i_odb = s.index_of("ODB");
  const int i_bo_i = s.index_of("B_BO_I"), i_bo_w = s.index_of("B_BO_W");
  const int i_grupa = s.index_of("T_W_O_K");
  if (i_mag < 0 || i_ind < 0 || idx[kIlosc] < 0 || idx[kCena0] < 0) return false;
  auto total = as.reccount();
  CorrectionProgress postep("AS.DBF", total ? *total : 0);
  // Every card must be read: a card missed here would be added again by its lines.
  for (walk.top(); walk.more(); walk.next()) {
    postep.tick();
    const Record& r = as.record();
    CardState k;
    k.recno = r.recno();
    const std::string mag = r.str_at(i_mag), ind = r.str_at(i_ind);
    k.mag = trim_left(mag).empty() ? ' ' : trim_left(mag)[0];
    for (int i = 0; i < kCardValues; ++i)
      k.v[i] = k.on_disk[i] = number_of(r, idx[i]);
    k.b_bo_i = number_of(r, i_bo_i);
    k.b_bo_w = number_of(r, i_bo_w);
    k.odb = k.odb_stare = text_of(r, i_odb);
    k.deposit = i_grupa >= 0 && ALLTRIM(r.str_at(i_grupa)) == "KAUCJA";
    k.tidied =
        r.num("REZERWA") != 0 || r.num("REZERWA0") != 0 || mag[0] == ' ' || ind[0] == ' ' ||
        (as.has("KOD13") && r.str("KOD13")[0] == ' ' && !trim_left(r.str("KOD13")).empty()) ||
        trim_left(r.str("OFERTA")) != "" || (as.has("CENA_ZB") && r.num("CENA_ZB") != 0);
    // The first card of a key is the one the lines go to.
    by_key_.emplace(card_key(mag, ind), cards_.size());
    cards_.push_back(std::move(k));
  }
  return walk.ok() || show_failure("Blad odczytu AS.DBF", walk.error());
}

// ---- master data from the copy of the cards ----

bool CorrectionRun::carry_over() {
  const std::string name = HH + "\\as_";
  const sys::fs::path path = sys::resolve(name + ".dbf");
  if (!sys::file_exists(path)) return true;
  _OKNO_("Sprawdzam plik " + HH + "\\as.dbf", "");
  {
    auto opened = WorkArea::open(path.string(), "as_", {.exclusive = true});
    if (!opened) {
      _OKNO_("Plik " + name + " niedostepny", 3);
      fail();
      return false;
    }
    WorkArea& kopia = **opened;
    WorkArea& as = *area(kSlotAs);
    // Descriptive fields taken from the copy where it holds a value.
    static const char* const kPola[] = {
        "NAZWA",     "NAZWA1",   "JM",       "SWW",    "PKWIU",     "PODATEK0", "CENA",
        "CENA2",     "CENA3",    "CENAM",    "CENA2M", "T_W_O_K",   "PODGRUPA", "GR_TOW",
        "PRODUCENT", "ODB",      "KRAJ",     "KOD13",  "KOD13DISP", "WAGA",     "WAGA_OPA",
        "TOW_GRAM",  "TOW_JM",   "TOW_TARA", "HEKTO",  "REFUN",     "KOD_CN",   "KRAJ_POCH",
        "WAR_OPAL",  "STA_AKCY", "PARTIA",   "TPS_P",  "DATA_M",    "PARTIA2",  "TPS_P2",
        "PARTIA3",   "TPS_P3",   "PARTIA4",  "TPS_P4", "TPS",       "TPSS",     "NR_SERII",
        "NRPARTII",  "SUR",      "PROWIZJA", "MAG1",   "INDEKS1",   "ATEST"};
    CorrectionProgress postep("AS_.DBF", kopia.reccount() ? *kopia.reccount() : 0);
    RecordWalk walk(kopia);
    for (walk.top(); walk.more(); walk.next()) {
      postep.tick();
      const Record& src = kopia.record();
      const std::string mag = trim_left(src.str("MAG"));
      const std::string ind = trim_left(src.str("INDEKS"));
      if (mag.empty() || mag == "0" || ind.empty()) continue;
      CardState* k = nullptr;
      auto it = by_key_.find(card_key(mag, ind));
      if (it != by_key_.end()) {
        k = &cards_[it->second];
        if (!as.go_to(k->recno).ok() || !lock(kSlotAs)) continue;
      } else {
        Record rec = as.blank_record();
        check(rec.put_str("MAG", mag));
        check(rec.put_str("INDEKS", ind));
        k = append_card(rec, mag[0], ind);
        if (k == nullptr) continue;
      }
      for (const char* f : kPola) {
        const int si = src.structure().index_of(f);
        const int ti = as.structure().index_of(f);
        if (si < 0 || ti < 0) continue;
        const char st = src.structure().field(si).type, tt = as.structure().field(ti).type;
        if (st != tt) continue;
        if (st == 'N') {
          if (src.num_at(si) != 0) (void)put_num(kSlotAs, f, src.num_at(si));  // shows a refusal
        } else if (st == 'D') {
          if (!src.date_at(si).empty()) check(as.put_date(f, src.date_at(si)));
        } else if (!ALLTRIM(src.str_at(si)).empty()) {
          check(as.put_str(f, src.str_at(si)));
        }
      }
      if (src.day("DATA_PZ") > as.day("DATA_PZ")) {
        if (put_num(kSlotAs, "CENA_PZ", src.num("CENA_PZ"))) {
          check(as.put_date("DATA_PZ", src.date("DATA_PZ")));
          k->v[kCenaPz] = k->on_disk[kCenaPz] = src.num("CENA_PZ");
        }
      }
      k->odb = k->odb_stare = as.str("ODB");
      if (!as.flush().ok()) fail();
    }
    if (!walk.ok()) {
      fail();
      show_failure("Blad odczytu AS_.DBF", walk.error());
    }
  }
  // A copy left behind would be taken for the cards set aside by the next
  // repeated close.
  if (!shown_if_failed("Nie moge usunac " + name + ".dbf", sys::remove_file(path)) ||
      !shown_if_failed("Nie moge usunac " + name + ".ntx",
                       sys::remove_file(sys::resolve(name + ".ntx")))) {
    fail();
  }
  return true;
}

// ---- the dictionary and the headers ----

bool CorrectionRun::load_types() {
  WorkArea& slow = *area(kSlotSlow);
  if (!slow.set_order(0).ok()) return false;
  RecordWalk walk(slow);
  for (walk.top(); walk.more(); walk.next()) {
    TypeCodes t;
    t.rp = slow.str("R_P");
    t.sz = slow.str("S_Z");
    t.cuv = slow.str("CUV");
    t.uzg = slow.str("UZGODNIC");
    t.nb = slow.str("NB");
    t.opis = slow.str("OPIS");
    // Margin-scheme types keep their cost prices unless told otherwise.
    if (slow.has("UZGODNIC") && ALLTRIM(t.uzg).empty() &&
        t.opis.find("MARZA") != std::string::npos) {
      if (lock(kSlotSlow) && slow.put_str("UZGODNIC", "N").ok()) t.uzg = "N";
    }
    types_.emplace(pad(trim_left(slow.str("RD")), 3), std::move(t));
  }
  walk.keep(slow.flush());
  return walk.ok() || show_failure("Blad odczytu SLOW.DBF", walk.error());
}

bool CorrectionRun::load_headers() {
  WorkArea& dowod = *area(kSlotDowod);
  if (!dowod.set_order(0).ok()) return false;
  Status st = for_each_record(dowod, [&](WorkArea& a) {
    DocHeader n;
    n.recno = a.recno();
    n.kurs = a.num("KURS");
    headers_.emplace(a.str("RD") + a.str("NRD"), n);
    return Status::Ok();
  });
  return shown_if_failed("Blad odczytu DOWOD.DBF", st);
}

// ---- the order of the run ----

std::vector<std::uint32_t> CorrectionRun::order() {
  WorkArea& dow = *area(kSlotDow);
  std::vector<std::uint32_t> out;
  const std::string mode = opening_types_.empty() ? ALLTRIM(J_ZLE_UZGO) : "T";
  if (mode != "T" && mode != "K") return out;  // natural order
  const LinePositions p(dow.structure());
  std::vector<SortKey> keys;
  RecordWalk walk(dow);
  walk.keep(dow.set_order(0));
  for (walk.top(); walk.more(); walk.next()) {
    const Record& r = dow.record();
    SortKey k{};
    k.recno = r.recno();
    k.data = r.day_at(p.data);
    std::string rest;
    if (mode == "T") {
      const std::string rp = r.str_at(p.rp), sz = r.str_at(p.sz);
      const bool receipt = (rp == "P" || rp + sz == "KZ") && r.num_at(p.ilosc) > 0;
      k.group = opening_types_.count(pad(trim_left(r.str_at(p.rd)), 3)) ? '0' : receipt ? 'A' : 'B';
      rest = pad(r.str_at(p.rd), 3) + pad(r.str_at(p.nrd), 8) +
             pad(text_of(r, p.lp), 3);
    } else {
      k.group = 'A';
      rest = pad(r.str_at(p.mag), 1) + pad(r.str_at(p.indeks), 8);
    }
    std::memcpy(k.key_rest.data(), pad(rest, k.key_rest.size()).data(), k.key_rest.size());
    keys.push_back(k);
  }
  if (!walk.ok()) {
    // The run stops: lines left out of the order would never be counted.
    fail();
    show_failure("Blad odczytu DOW.DBF", walk.error());
    return {0};
  }
  std::sort(keys.begin(), keys.end());
  out.reserve(keys.size());
  for (const SortKey& k : keys) out.push_back(k.recno);
  if (out.empty()) out.push_back(0);  // an ordered run over no lines
  return out;
}

// ---- the lines ----

bool CorrectionRun::quarantine(WorkArea& dow, std::string_view reason) {
  if (!lock(kSlotDow)) return false;
  if (!kw_.add(dow, "dow", reason)) {
    fail();
    return false;
  }
  if (!dow.delete_record().ok()) {
    fail();
    return false;
  }
  ++g_result.quarantined;
  return true;
}

DocHeader* CorrectionRun::header_for(const LineRow& l) {
  auto it = headers_.find(l.rd + l.nrd);
  if (it != headers_.end()) return &it->second;
  // A document without its header: the header is rebuilt from its lines.
  WorkArea& dowod = *area(kSlotDowod);
  Record rec = dowod.blank_record();
  check(rec.put_str("R_P", l.rp));
  check(rec.put_str("S_Z", l.sz));
  check(rec.put_str("RD", l.rd));
  check(rec.put_str("NRD", l.nrd));
  check(rec.put_day("DATA", l.data));
  if (rec.has("DATA_WYD")) check(rec.put_day("DATA_WYD", l.data));
  check(rec.put_str("MAG", l.mag));
  check(rec.put_str("KTO", l.kto));
  check(rec.put_str("ODB", l.odb));
  check(rec.put_str("ODBIORCA", "naglowek odtworzony przez VAT"));
  SELECT(kSlotDowod);
  if (!ADD_REC(kLockSeconds, rec)) {
    fail();
    return nullptr;
  }
  ++g_result.headers_rebuilt;
  _OKNO_("Sprawdz " + l.rd + l.nrd, 9);
  DocHeader n;
  n.recno = dowod.recno();
  return &headers_.emplace(l.rd + l.nrd, n).first->second;
}

CardState* CorrectionRun::append_card(const Record& from, char mag, std::string_view indeks) {
  SELECT(kSlotAs);
  WorkArea& as = *area(kSlotAs);
  // A new card starts as the run leaves every existing one: no
  // reservations, no work mark, no stock-taking price.
  Record rec = from;
  for (const char* f : {"REZERWA", "REZERWA0", "CENA_ZB"}) {
    if (rec.has(f) && !rec.put_num(f, 0).ok()) {
      fail();
      return nullptr;
    }
  }
  if (rec.has("OFERTA") && !rec.put_str("OFERTA", "").ok()) {
    fail();
    return nullptr;
  }
  if (!ADD_REC(kLockSeconds, rec)) {
    fail();
    return nullptr;
  }
  CardState k;
  k.recno = as.recno();
  k.mag = mag;
  const Record& r = as.record();
  for (int i = 0; i < kCardValues; ++i) k.v[i] = k.on_disk[i] = r.num(kCardFieldNames[i]);
  k.odb = k.odb_stare = r.str("ODB");
  k.b_bo_i = r.num("B_BO_I");
  k.b_bo_w = r.num("B_BO_W");
  k.deposit = as.has("T_W_O_K") && ALLTRIM(r.str("T_W_O_K")) == "KAUCJA";
  by_key_.emplace(card_key(std::string(1, mag), indeks), cards_.size());
  cards_.push_back(std::move(k));
  ++g_result.cards_added;
  return &cards_.back();
}

CardState* CorrectionRun::card_for(const LineRow& l, std::uint32_t line_recno) {
  auto it = by_key_.find(card_key(l.mag, l.indeks));
  if (it != by_key_.end()) return &cards_[it->second];
  WorkArea& as = *area(kSlotAs);
  Record rec = as.blank_record();
  WorkArea& dow = *area(kSlotDow);
  check(rec.put_str("MAG", l.mag));
  check(rec.put_str("INDEKS", trim_left(l.indeks)));
  check(rec.put_str("NAZWA", dow.str("NAZWA")));
  check(rec.put_str("JM", dow.str("JM")));
  check(rec.put_str("PODATEK0", dow.str("PODATEK0")));
  if (!rec.put_num("CENA0", RD_CENA0(l.cena0)).ok()) {
    fail();
    return nullptr;
  }
  if (rec.has("DATA_INI")) check(rec.put_date("DATA_INI", Date::today().to_dbf()));
  CardState* k = append_card(rec, l.mag.empty() ? ' ' : l.mag[0], l.indeks);
  if (k == nullptr) {
    // Reported with the line's record number; the line is skipped.
    _OKNO_(std::to_string(line_recno) + " " + l.mag + " " + trim_left(l.indeks) +
               (problem_count_++ == 0 ? " PROBLEM" : " PROBLEM !!!"),
           3);
  }
  return k;
}

CardState* CorrectionRun::card_from_card(const CardState& source, char mag) {
  WorkArea& as = *area(kSlotAs);
  const std::uint32_t src = source.recno;
  const double cena0 = source.v[kCena0];
  if (!as.go_to(src).ok()) {
    fail();
    return nullptr;
  }
  Record rec = as.record();
  rec.set_deleted(false);
  const std::string indeks = trim_left(rec.str("INDEKS"));
  check(rec.put_str("MAG", std::string(1, mag)));
  for (const char* f :
       {"N_BO_I", "N_BO_W", "N_P_I", "N_R_I", "B_BO_I", "B_BO_W", "B_P_I", "B_P_W", "B_R_I",
        "B_R_W", "B_R_I_SD", "ILOSC", "REZERWA", "REZERWA0", "REZERWA9", "CENA_01"}) {
    if (rec.has(f)) check(rec.put_num(f, 0));
  }
  check(rec.put_num("CENA0", cena0));
  if (rec.has("OFERTA")) check(rec.put_str("OFERTA", ""));
  if (rec.has("DATA_INI")) check(rec.put_date("DATA_INI", Date::today().to_dbf()));
  return append_card(rec, mag, indeks);
}

// A receipt of q at price p, valued as posting values it; a transfer's
// target takes the transfer's own average.
void CorrectionRun::receive(CardState& k, double q, double p, bool transfer) {
  const double ilosc = k.v[kIlosc];
  const double avg = transfer ? transfer_average(ilosc, k.v[kCena0], q, p)
                              : receipt_average(ilosc, k.v[kCena0], q, p, ALLTRIM(J_ZLE_UZGO) == "T");
  k.v[kCena0] = without_cost(k.mag) ? 0.0 : RD_CENA0(avg);
  k.v[kIlosc] = ROUND(ilosc + q, 3);
  k.v[kBPI] = ROUND(k.v[kBPI] + q, 3);
  k.v[kBPW] = ROUND(k.v[kBPW] + ROUND(q * p, 2), 2);
}

void CorrectionRun::line(WorkArea& dow, const LinePositions& pola) {
  LineRow l = pola.read(dow.record());
  const std::uint32_t recno = dow.recno();
  const TypeCodes* typ = nullptr;
  if (auto it = types_.find(pad(trim_left(l.rd), 3)); it != types_.end()) typ = &it->second;

  // Retail sales without their marks, sales without a valid basis.
  const std::string rd2 = trim_right(l.rd);
  const bool detal = rd2 == "SD" || rd2 == "SL";
  bool repaired = false;
  if (detal && trim_left(l.sz).empty()) l.sz = "S", repaired = true;
  if (detal && trim_left(l.rp).empty()) l.rp = "R", repaired = true;
  if (l.sz == "S" && pola.nb >= 0 && l.nb != "N" && l.nb != "B" && l.nb != "0") {
    const std::string nb = rd2 == "SD" ? "B" : typ != nullptr ? typ->nb : l.nb;
    if (nb != l.nb) l.nb = nb, repaired = true;
  }

  // Lines that cannot belong to the month's stock.
  const char* reason = nullptr;
  if (l.mag.empty() || l.mag == "0") {
    reason = "brak magazynu";
  } else if (l.kto.size() != 1 || std::string_view("ODPF").find(l.kto[0]) == std::string::npos) {
    reason = "zly rejestr KTO";
  } else if (l.rp.size() != 1 || std::string_view("RPMK").find(l.rp[0]) == std::string::npos) {
    reason = "zly znak R_P";
  } else if (l.data < od_ || l.data > do_) {
    reason = "data spoza miesiaca";
  }
  if (reason != nullptr) {
    (void)quarantine(dow, reason);  // a failure is counted there; the line is skipped either way
    return;
  }

  DocHeader* nag = header_for(l);
  if (const std::string d = l.rd + l.nrd; d != document_) {
    end_document();
    document_ = d;
  }
  CardState* k = card_for(l, recno);
  if (k == nullptr) return;
  ++g_result.lines;

  const bool bez = without_cost(l.mag[0]);
  const bool frozen = typ != nullptr && trim_left(typ->uzg) == "N";
  const bool cost_priced = typ == nullptr || typ->cuv == "C";
  const double q = l.ilosc;
  double cena0 = l.cena0;
  const bool receipt = l.rp == "P" || (l.rp == "K" && l.sz == "Z");
  if (receipt) {
    double p = l.cena;
    if (l.sz == "Z" && nag != nullptr && nag->kurs != 0 && nag->kurs != 1) {
      p = NEWROUND(l.cena * nag->kurs, 4);
    }
    if (bez) p = 0;
    if (bez || (!frozen && cost_priced)) cena0 = p;
    receive(*k, q, p);
    if (l.kto == "D" && !ALLTRIM(l.odb).empty()) k->odb = l.odb;
    if (rd2 == "PZ" || (l.rp == "K" && l.sz == "Z")) k->v[kCenaPz] = p;
    settled_[recno] = true;
    ++g_result.set_average;
  } else {
    if (ROUND(k->v[kIlosc], 3) == 0 && k->v[kCena0] == 0 && k->v[kCenaPz] > 0) {
      k->v[kCena0] = RD_CENA0(k->v[kCenaPz]);
    }
    if (bez) {
      cena0 = 0;
    } else if (!frozen) {
      cena0 = k->v[kCena0];
    }
    k->v[kIlosc] = ROUND(k->v[kIlosc] - q, 3);
    k->v[kBRI] = ROUND(k->v[kBRI] + q, 3);
    if (detal) k->v[kBRISD] = ROUND(k->v[kBRISD] + q, 3);
    k->v[kBRW] = ROUND(k->v[kBRW] + ROUND(q * cena0, 2), 2);
    if (l.rp == "M") {
      const std::string target = trim_left(l.odb);
      if (!target.empty() && target[0] != '0') {
        const size_t src = static_cast<size_t>(k - cards_.data());
        CardState* t = nullptr;
        if (auto it = by_key_.find(card_key(target.substr(0, 1), l.indeks)); it != by_key_.end()) {
          t = &cards_[it->second];
        } else {
          t = card_from_card(cards_[src], target[0]);
          k = &cards_[src];  // the new card's append may have moved the others
        }
        if (t != nullptr) {
          receive(*t, q, without_cost(target[0]) ? 0.0 : cena0, true);
          touched_.insert(static_cast<size_t>(t - cards_.data()));
        }
      }
    }
  }
  cena0 = RD_CENA0(cena0);
  touched_.insert(static_cast<size_t>(k - cards_.data()));

  if (nag != nullptr) {
    nag->has_lines = true;
    nag->w0 += ROUND(q * cena0, 2);
    nag->vat += l.podatek;
    nag->netto += l.wartosc - (l.nb == "B" ? l.podatek : 0.0);
    // Returnable packaging is also totalled apart, as posting does.
    if ((ALLTRIM(l.indeks) == ALLTRIM(J_OPA) && ALLTRIM(l.podatek0) == "ZW") || k->deposit)
      nag->opa += l.wartosc;
  }

  const bool reprice = ROUND(cena0, 6) != ROUND(l.cena0, 6);
  if (!reprice && !repaired) return;
  if (dow.recno() != recno && !dow.go_to(recno).ok()) {
    fail();
    return;
  }
  if (!lock(kSlotDow)) return;
  if (repaired) {
    check(dow.put_str("R_P", l.rp));
    check(dow.put_str("S_Z", l.sz));
    if (pola.nb >= 0) check(dow.put_str("NB", l.nb));
  }
  if (reprice && put_num(kSlotDow, "CENA0", cena0)) ++g_result.repriced;
}

bool CorrectionRun::lines() {
  WorkArea& dow = *area(kSlotDow);
  const LinePositions pola(dow.structure());
  if (!pola.complete()) {
    _OKNO_("Plik " + HH + "\\dow.dbf niedostepny", 3);
    fail();
    return false;
  }
  _OKNO_("Sprawdzam plik " + HH + "\\dowod.dbf", "");
  auto total = dow.reccount();
  const std::uint32_t n = total ? *total : 0;
  settled_.assign(static_cast<size_t>(n) + 1, false);
  const std::vector<std::uint32_t> kolejnosc = order();
  _OKNO_("Uzgadniam - prosze czekac ... ", "");
  _OKNO_("Uzgadniam stany magazynowe", "");
  CorrectionProgress postep("DOW.DBF", n);
  if (!dow.set_order(0).ok()) return false;
  if (kolejnosc.empty()) {
    RecordWalk walk(dow);
    for (walk.top(); walk.more(); walk.next()) {
      postep.tick();
      line(dow, pola);
    }
    if (!walk.ok()) {
      fail();
      show_failure("Blad zapisu DOW.DBF", walk.error());
    }
  } else {
    for (std::uint32_t recno : kolejnosc) {
      if (recno == 0) continue;
      postep.tick();
      if (!dow.go_to(recno).ok()) {
        fail();
        continue;
      }
      if (dow.deleted()) continue;
      line(dow, pola);
    }
  }
  end_document();
  if (!dow.flush().ok()) fail();
  (void)dow.set_order(dow.index_count() > 0 ? 1 : 0);  // flushed above: position only
  return true;
}

// ---- the closing pass and the writing back ----

// The average from the value of the card's stock, for a positive stock of
// a card whose opening is not negative; true when it was set.
bool CorrectionRun::value(CardState& k) {
  if (without_cost(k.mag)) {
    k.v[kCena0] = 0;
    return false;
  }
  if (ROUND(k.v[kIlosc], 3) <= 0 || ROUND(k.b_bo_i, 3) < 0) return false;
  const double avg = NEWROUND((k.b_bo_w + k.v[kBPW] - k.v[kBRW]) / k.v[kIlosc], 4);
  if (avg < 0) return false;
  k.v[kCena0] = avg;
  return true;
}

void CorrectionRun::end_document() {
  if (ALLTRIM(J_ODCH) != "T") {
    for (size_t i : touched_) (void)value(cards_[i]);  // marked in the closing pass
  }
  touched_.clear();
}

void CorrectionRun::closing_pass() {
  for (CardState& k : cards_) {
    if (value(k)) k.average_from_values = true;
  }
}

bool CorrectionRun::write_cards() {
  WorkArea& as = *area(kSlotAs);
  const bool kod13 = as.has("KOD13");
  CorrectionProgress postep("AS.DBF", static_cast<std::uint32_t>(cards_.size()));
  for (CardState& k : cards_) {
    postep.tick();
    bool changed = k.tidied || k.average_from_values || k.odb != k.odb_stare;
    for (int i = 0; i < kCardValues && !changed; ++i) {
      changed = ROUND(k.v[i], kCardFieldDecimals[i]) != ROUND(k.on_disk[i], kCardFieldDecimals[i]);
    }
    if (!changed) continue;
    if (!as.go_to(k.recno).ok()) {
      fail();
      continue;
    }
    if (!lock(kSlotAs)) continue;
    if (k.tidied) {
      check(as.put_num("REZERWA", 0));
      check(as.put_num("REZERWA0", 0));
      check(as.put_str("MAG", trim_left(as.str("MAG"))));
      check(as.put_str("INDEKS", trim_left(as.str("INDEKS"))));
      if (kod13) check(as.put_str("KOD13", trim_left(as.str("KOD13"))));
      if (as.has("CENA_ZB")) check(as.put_num("CENA_ZB", 0));
    }
    if (as.has("OFERTA")) check(as.put_str("OFERTA", k.average_from_values ? "." : ""));
    for (int i = 0; i < kCardValues; ++i) {
      if (ROUND(k.v[i], kCardFieldDecimals[i]) != ROUND(k.on_disk[i], kCardFieldDecimals[i])) {
        (void)put_num(kSlotAs, kCardFieldNames[i], k.v[i]);  // counted and shown there
      }
    }
    if (k.odb != k.odb_stare) check(as.put_str("ODB", k.odb));
  }
  if (!as.flush().ok()) fail();
  (void)as.set_order(as.index_count() > 0 ? 1 : 0);  // flushed above: position only
  return true;
}

bool CorrectionRun::write_headers() {
  WorkArea& dowod = *area(kSlotDowod);
  for (auto& [key, n] : headers_) {
    if (!n.has_lines) continue;
    if (!dowod.go_to(n.recno).ok()) {
      fail();
      continue;
    }
    const bool opa = dowod.has("OPA");
    if (same_amount(dowod.num("WARTOSC0"), n.w0) && same_amount(dowod.num("NETTO"), n.netto, 4) &&
        same_amount(dowod.num("VAT"), n.vat, 4) && (!opa || same_amount(dowod.num("OPA"), n.opa))) {
      continue;
    }
    if (!lock(kSlotDowod)) continue;
    (void)put_num(kSlotDowod, "WARTOSC0", n.w0);       // put_num counts and shows a refusal
    (void)put_num(kSlotDowod, "NETTO", n.netto);       // put_num counts and shows a refusal
    (void)put_num(kSlotDowod, "VAT", n.vat);           // put_num counts and shows a refusal
    if (opa) (void)put_num(kSlotDowod, "OPA", n.opa);  // put_num counts and shows a refusal
  }
  if (!dowod.flush().ok()) fail();
  (void)dowod.set_order(dowod.index_count() > 0 ? 1 : 0);  // flushed above: position only
  return true;
}

bool CorrectionRun::run() {
  g_result = {};
  const auto okres = Period::parse(HH);
  if (!okres) return false;
  od_ = xbase::day_from_ymd(okres->year, okres->month, 1);
  const Period next = okres->next();
  do_ = xbase::day_from_ymd(next.year, next.month, 1) - 1;

  _OKNO_("Reorganizacja zbiorow", 1);
  _OKNO_("Reorganizacja zbiorow", 1);
  if (!open_tables()) return false;
  const bool ok = load_cards() && carry_over() && load_types() && load_headers() && lines();
  closing_pass();
  const bool written = ok && write_cards() && write_headers();
  for (int slot : {kSlotAs, kSlotDow, kSlotDowod, kSlotSlow}) {
    if (WorkArea* a = AREA(slot); a != nullptr && !a->unlock().ok()) fail();
  }
  (void)kw_.finish();  // the count; its log line and message are its own work
  return ok && written && g_result.failures == 0;
}

}  // namespace

const KorektaWynik& KOREKTA_WYNIK() {
  return g_result;
}

double RD_CENA0(double price) {
  if (!std::isfinite(price) || price < 0) return 0.0;
  return ROUND(price, 6);
}

double receipt_average(double s, double c, double q, double p, bool negative_at_new_price) {
  const double razem = ROUND(s + q, 3);
  if (q <= 0) return razem == 0 ? p : c;
  if (ROUND(s, 3) >= 0) return razem == 0 ? p : (s * c + q * p) / (s + q);
  if (razem >= 0) return p;
  return negative_at_new_price ? p : c;
}

double transfer_average(double s, double c, double q, double p) {
  const double waga = std::fabs(s) + std::fabs(q);
  if (ROUND(waga, 3) == 0) return (c + p) / 2;
  return (std::fabs(s) * c + std::fabs(q) * p) / waga;
}

bool KOREKTA_AS(std::string_view types) {
  const int selected = SELECT();
  bool ok = false;
  {
    CorrectionRun run(types);
    ok = run.run();
  }
  SELECT(selected);
  KOREKTA__AS = false;
  return ok;
}

}  // namespace velt::store
