// Table engine against SQLite on the same work, in paired rounds: each
// measure runs ours and then SQLite's back to back, and every round repeats
// all of them, so that load from other work on the machine falls on both
// sides alike. Prints the median ratio of each measure with its range.
//
// The work: appends of document lines with two indexes kept, in one
// transaction and with a durable commit every 1,000 rows (both sides sync
// to the disk at each commit); random seeks on an exclusive and on a shared
// open (SQLite's figure is the same for both); a rebuild of both indexes;
// a filtered sequential scan. Rows and probe keys are made before timing.
//
//   xbase_bench [--records N] [--seeks N] [--rounds N] [--dir DIR]
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/workarea.h"

namespace {

using velt::xbase::DbfFile;
using velt::xbase::Record;
using velt::xbase::WorkArea;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Prints the message to stderr and exits with status 1. Any failed step, including each check,
// ends the whole benchmark.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "xbase_bench: %s\n", what.c_str());
  std::exit(1);
}

// Every Status returned by the table engine goes through here, so an error ends the run with its
// message.
void check(const velt::Status& st) {
  if (!st.ok()) die(st.error().message());
}

// Runs statements that return no rows. Any error ends the run with SQLite's message, or "?" when
// none is given.
void sql(sqlite3* db, const char* text) {
  char* msg = nullptr;
  if (sqlite3_exec(db, text, nullptr, nullptr, &msg) != SQLITE_OK)
    die(std::string("sqlite: ") + (msg ? msg : "?"));
}

// Wall and CPU seconds of one timed piece of work.
struct Span {
  double wall = 0, cpu = 0;
};

// Starts counting at construction. stop() may be called more than once, and each call measures
// from construction. std::clock gives the process's CPU time.
class Timer {
 public:
  Timer() : t0_(Clock::now()), c0_(std::clock()) {}
  Span stop() const {
    return {std::chrono::duration<double>(Clock::now() - t0_).count(),
            static_cast<double>(std::clock() - c0_) / CLOCKS_PER_SEC};
  }

 private:
  Clock::time_point t0_;
  std::clock_t c0_;
};

// One document line, the same values for both engines.
struct Line {
  // Each text field is one byte longer than its column, for the terminating NUL: rd 3, nrd 8, lp
  // 3, mag 1, indeks 8, and data 8 as YYYYMMDD.
  char rd[4];
  char nrd[9];
  char lp[4];
  char mag[2];
  char indeks[9];
  double ilosc, cena;
  char data[9];
};

// The line depends only on i. Ten consecutive lines share rd and nrd, with lp 0 to 9, so the first
// key is unique for each i. For example, i = 1234 gives "PZ ", nrd 123, lp 4, mag "5", indeks
// 22046, ilosc 70.125, cena 58.5 and data 20241103.
Line make_line(std::uint32_t i) {
  static const char* kTypes[] = {"FV ", "PA ", "WZ ", "PZ "};
  Line l{};
  std::snprintf(l.rd, sizeof l.rd, "%s", kTypes[(i / 10) % 4]);
  std::snprintf(l.nrd, sizeof l.nrd, "%8u", i / 10);
  std::snprintf(l.lp, sizeof l.lp, "%3u", i % 10);
  // mag is "1" exactly when i % 5 == 0; both filtered scans count on this.
  std::snprintf(l.mag, sizeof l.mag, "%u", 1 + i % 5);
  std::snprintf(l.indeks, sizeof l.indeks, "%-8u", (i * 7919u) % 50000u);
  l.ilosc = (i % 97) + 0.125;
  l.cena = (i % 1000) / 4.0;
  std::snprintf(l.data, sizeof l.data, "2024%02u%02u", 1 + i % 12, 1 + i % 28);
  return l;
}

// The key function of the first index, RD+NRD+LP, is 3 + 8 + 3 = 14 characters, matching the width
// given to create_index.
std::string key1(const Record& r) {
  return r.str("RD") + r.str("NRD") + r.str("LP");
}
// The key of the second index is DATA + MAG + INDEKS, 8 + 1 + 8 = 17 characters.
std::string key2(const Record& r) {
  return r.str("DATA") + r.str("MAG") + r.str("INDEKS");
}

// Everything made before timing: the lines, and the probes as our seek keys
// and as SQLite's bound values.
struct Work {
  // probes are positions in lines. probe_keys holds the same probes as our seek keys, built once
  // so that no strings are made inside the timed loop.
  std::vector<Line> lines;
  std::vector<std::uint32_t> probes;
  std::vector<std::string> probe_keys;
};

// The measures, in the order they are printed.
enum Measure {
  // Each CPU-time measure directly follows its wall-time measure, and seek_sqlite_into writes to
  // seek_at + 1 on that basis. kMeasures is the count and sizes the arrays.
  kAppendOne,
  kAppendDurable,
  kSeekExclusive,
  kSeekExclusiveCpu,
  kSeekShared,
  kSeekSharedCpu,
  kRebuild,
  kScan,
  kMeasures
};
// The names must stay in the order of the Measure enum.
const char* const kNames[kMeasures] = {
    "append, one transaction", "append, durable every 1000", "seeks, exclusive open",
    "  the same, CPU time",    "seeks, shared open",         "  the same, CPU time",
    "rebuild both indexes",    "filtered scan"};

struct Side {
  // One engine's times for one round, indexed by Measure and starting at zero.
  double t[kMeasures] = {};
};

// ---- ours ---------------------------------------------------------------------

std::unique_ptr<WorkArea> create_dbf(const std::string& dir, const std::string& name) {
  // Creates a table of twenty fields, opens it exclusively and creates both indexes. Only ten
  // fields are filled by append_dbf. The open area is moved out to the caller.
  const std::string path = dir + "/" + name + ".dbf";
  check(DbfFile::create(path, {{"RD", 'C', 3, 0},       {"NRD", 'C', 8, 0},    {"LP", 'C', 3, 0},
                               {"MAG", 'C', 1, 0},      {"INDEKS", 'C', 8, 0}, {"KOD", 'C', 13, 0},
                               {"NAZWA", 'C', 40, 0},   {"ILOSC", 'N', 12, 3}, {"CENA", 'N', 12, 2},
                               {"WARTOSC", 'N', 12, 2}, {"VAT", 'C', 2, 0},    {"DATA", 'D', 8, 0},
                               {"ODB", 'C', 8, 0},      {"RABAT", 'N', 6, 2},  {"JM", 'C', 3, 0},
                               {"SWW", 'C', 10, 0},     {"OPER", 'C', 1, 0},   {"ZNAK", 'L', 1, 0},
                               {"KURS", 'N', 8, 4},     {"FLAGA", 'C', 1, 0}}));
  auto opened = WorkArea::open(path, name, {.exclusive = true});
  if (!opened.ok()) die(opened.error().message());
  WorkArea& a = **opened;
  // Index files are named dow1 and dow2 without an extension. The shared open and the rebuild
  // later attach them by the same names and key functions.
  check(a.create_index(dir + "/" + name + "1", {"RD+NRD+LP", key1, 14}));
  check(a.create_index(dir + "/" + name + "2", {"DTOS(DATA)+MAG+INDEKS", key2, 17}));
  return std::move(*opened);
}

// Appends every line; commits every `every` rows (0: once at the end).
Span append_dbf(WorkArea& a, const Work& w, std::uint32_t every) {
  // Field positions are looked up once, before the timer starts, so the loop writes by position.
  const velt::xbase::Structure& s = a.structure();
  const int f_rd = s.index_of("RD"), f_nrd = s.index_of("NRD"), f_lp = s.index_of("LP"),
            f_mag = s.index_of("MAG"), f_ind = s.index_of("INDEKS"), f_naz = s.index_of("NAZWA"),
            f_il = s.index_of("ILOSC"), f_cena = s.index_of("CENA"),
            f_war = s.index_of("WARTOSC"), f_data = s.index_of("DATA");
  Record rec = a.blank_record();
  Timer t;
  for (std::uint32_t i = 0; i < w.lines.size(); ++i) {
    const Line& l = w.lines[i];
    rec.blank();
    check(rec.put_str_at(f_rd, l.rd));
    check(rec.put_str_at(f_nrd, l.nrd));
    check(rec.put_str_at(f_lp, l.lp));
    check(rec.put_str_at(f_mag, l.mag));
    check(rec.put_str_at(f_ind, l.indeks));
    check(rec.put_str_at(f_naz, "towar testowy"));
    check(rec.put_num_at(f_il, l.ilosc));
    check(rec.put_num_at(f_cena, l.cena));
    check(rec.put_num_at(f_war, l.ilosc * l.cena));
    check(rec.put_date_at(f_data, l.data));
    auto got = a.try_append(rec);
    if (!got.ok() || !*got) die("append failed");
    // With every = 1000, commits follow rows 999, 1999 and so on, each after a full thousand. The
    // final commit covers the remainder, or everything when every is 0.
    if (every != 0 && i % every == every - 1) check(a.commit());
  }
  check(a.commit());
  return t.stop();
}

// Every probe must be found. Adding each found record's ILOSC to sum makes each seek read its
// record. sum carries across calls.
Span seek_dbf(WorkArea& a, const Work& w, double& sum) {
  const int f_il = a.structure().index_of("ILOSC");
  Timer t;
  for (const std::string& k : w.probe_keys) {
    check(a.seek(k));
    if (!a.found()) die("seek missed");
    sum += a.record().num_at(f_il);
  }
  return t.stop();
}

// Reopens the table written by append_dbf, exclusively, with both indexes attached. The reindex
// and its commit are timed together.
void rebuild_and_scan_dbf(const std::string& dir, const Work& w, Side& out) {
  auto opened = WorkArea::open(dir + "/dow.dbf", "dow", {.exclusive = true});
  if (!opened.ok()) die(opened.error().message());
  WorkArea& a = **opened;
  check(a.attach_index(dir + "/dow1", key1));
  check(a.attach_index(dir + "/dow2", key2));
  Timer t;
  check(a.reindex());
  check(a.commit());
  out.t[kRebuild] = t.stop().wall;

  const int f_mag = a.structure().index_of("MAG"), f_il = a.structure().index_of("ILOSC");
  check(a.set_order(0));
  // The filter keeps rows whose MAG starts with '1', the same test that scan_sqlite makes.
  a.set_filter([f_mag](const Record& r) { return r.raw_at(f_mag)[0] == '1'; });
  Timer s;
  std::size_t hits = 0;
  double total = 0;
  for (check(a.go_top()); !a.eof(); check(a.skip(1))) {
    ++hits;
    total += a.record().num_at(f_il);
  }
  out.t[kScan] = s.stop().wall;
  // MAG is "1" for every fifth line starting at 0, which is ceil(N/5) = (N+4)/5 lines. For
  // example, N = 12 gives i = 0, 5, 10, which is 3.
  if (hits != (w.lines.size() + 4) / 5) die("scan count " + std::to_string(hits));
  // ILOSC values are all at least 0.125, so this never prints. It only makes the loop's total
  // used.
  if (total == -1) std::puts("");
  check(a.close());
}

// Uses its own table, dur, in the same directory, with a commit every 1,000 rows, and closes it
// after timing.
Span durable_dbf(const std::string& dir, const Work& w) {
  auto a = create_dbf(dir, "dur");
  Span s = append_dbf(*a, w, 1000);
  check(a->close());
  return s;
}

// ---- SQLite ------------------------------------------------------------------

sqlite3* create_sqlite(const std::string& file) {
  // The table mirrors our twenty fields, and the two indexes use the same columns as ours.
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) die("sqlite open");
  sql(db, "PRAGMA journal_mode=WAL");
  // A commit reaches the disk, as ours does.
  sql(db, "PRAGMA synchronous=FULL");
  sql(db,
      "CREATE TABLE dow(rd TEXT, nrd TEXT, lp TEXT, mag TEXT, indeks TEXT, kod TEXT, nazwa TEXT,"
      " ilosc REAL, cena REAL, wartosc REAL, vat TEXT, data TEXT, odb TEXT, rabat REAL, jm TEXT,"
      " sww TEXT, oper TEXT, znak INTEGER, kurs REAL, flaga TEXT)");
  sql(db, "CREATE INDEX dow1 ON dow(rd, nrd, lp)");
  sql(db, "CREATE INDEX dow2 ON dow(data, mag, indeks)");
  return db;
}

Span append_sqlite(sqlite3* db, const Work& w, std::uint32_t every) {
  sqlite3_stmt* ins = nullptr;
  // Columns that our append leaves blank get constant values in the statement, so each row binds
  // only the nine values taken from Line.
  sqlite3_prepare_v2(db,
                     "INSERT INTO dow(rd,nrd,lp,mag,indeks,kod,nazwa,ilosc,cena,wartosc,vat,data,"
                     "odb,rabat,jm,sww,oper,znak,kurs,flaga) VALUES(?,?,?,?,?,'','towar testowy',"
                     "?,?,?,'','','',0,'','','',0,0,'')",
                     -1, &ins, nullptr);
  Timer t;
  // BEGIN before the loop, plus the COMMIT/BEGIN pair below, match our commits: once at the end,
  // or every every-th row.
  sql(db, "BEGIN");
  for (std::uint32_t i = 0; i < w.lines.size(); ++i) {
    const Line& l = w.lines[i];
    // SQLITE_STATIC is used because the bound text lives in w.lines, which outlasts each step.
    sqlite3_bind_text(ins, 1, l.rd, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, l.nrd, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 3, l.lp, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, l.mag, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 5, l.indeks, -1, SQLITE_STATIC);
    sqlite3_bind_double(ins, 6, l.ilosc);
    sqlite3_bind_double(ins, 7, l.cena);
    sqlite3_bind_double(ins, 8, l.ilosc * l.cena);
    sqlite3_bind_text(ins, 9, l.data, -1, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) die("sqlite insert");
    // Resetting lets the statement step again with the next row's bindings.
    sqlite3_reset(ins);
    if (every != 0 && i % every == every - 1) {
      sql(db, "COMMIT");
      sql(db, "BEGIN");
    }
  }
  sql(db, "COMMIT");
  sqlite3_finalize(ins);
  return t.stop();
}

Span seek_sqlite(sqlite3* db, const Work& w, double& sum) {
  sqlite3_stmt* sel = nullptr;
  // SQLite's probes bind the Line fields directly instead of using probe_keys. A miss ends the
  // run.
  sqlite3_prepare_v2(db, "SELECT ilosc FROM dow WHERE rd=? AND nrd=? AND lp=?", -1, &sel, nullptr);
  Timer t;
  for (std::uint32_t i : w.probes) {
    const Line& l = w.lines[i];
    sqlite3_bind_text(sel, 1, l.rd, -1, SQLITE_STATIC);
    sqlite3_bind_text(sel, 2, l.nrd, -1, SQLITE_STATIC);
    sqlite3_bind_text(sel, 3, l.lp, -1, SQLITE_STATIC);
    if (sqlite3_step(sel) != SQLITE_ROW) die("sqlite seek missed");
    sum += sqlite3_column_double(sel, 0);
    sqlite3_reset(sel);
  }
  // The time is taken before finalize, so freeing the statement is not counted.
  const Span s = t.stop();
  sqlite3_finalize(sel);
  return s;
}

// The wall and CPU time of SQLite's seeks into a measure and the one after.
void seek_sqlite_into(sqlite3* db, const Work& w, Side& out, Measure seek_at) {
  double sum = 0;
  const Span seek = seek_sqlite(db, w, sum);
  out.t[seek_at] = seek.wall;
  out.t[seek_at + 1] = seek.cpu;
  if (sum == -1) std::puts("");
}

// Rebuilds each index by name, timed together.
void rebuild_sqlite(sqlite3* db, Side& out) {
  Timer t;
  sql(db, "REINDEX dow1");
  sql(db, "REINDEX dow2");
  out.t[kRebuild] = t.stop().wall;
}

// The timer includes preparing the statement. Every row is read and filtered here on the first
// byte of mag, as our filter does.
void scan_sqlite(sqlite3* db, const Work& w, Side& out) {
  Timer t;
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, "SELECT ilosc, mag FROM dow", -1, &scan, nullptr);
  std::size_t hits = 0;
  double sum = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    const unsigned char* mag = sqlite3_column_text(scan, 1);
    if (mag && mag[0] == '1') {
      ++hits;
      sum += sqlite3_column_double(scan, 0);
    }
  }
  sqlite3_finalize(scan);
  out.t[kScan] = t.stop().wall;
  if (hits != (w.lines.size() + 4) / 5) die("sqlite scan count");
  if (sum == -1) std::puts("");
}

// ---- one round ------------------------------------------------------------------

// Each measure: ours, then SQLite's, back to back.
void round(const std::string& dir, const Work& w, Side& ours, Side& theirs) {
  // Each round starts from an empty directory, so both engines write new tables every round.
  fs::remove_all(dir);
  fs::create_directories(dir);
  double sum = 0;

  // Appends in one transaction, then the seeks on the tables just written.
  auto a = create_dbf(dir, "dow");
  // Our append runs first, then SQLite's. Our seeks then use the same exclusive area, still open.
  ours.t[kAppendOne] = append_dbf(*a, w, 0).wall;
  sqlite3* db = create_sqlite(dir + "/dow.sqlite");
  theirs.t[kAppendOne] = append_sqlite(db, w, 0).wall;

  Span s = seek_dbf(*a, w, sum);
  ours.t[kSeekExclusive] = s.wall;
  ours.t[kSeekExclusiveCpu] = s.cpu;
  // The exclusive area is closed and released before the same file is opened shared.
  check(a->close());
  a.reset();
  seek_sqlite_into(db, w, theirs, kSeekExclusive);

  // A shared open, as workstations read: each seek takes the update lock and
  // looks at the header for others' changes. SQLite's connection is shared
  // as it stands.
  {
    // Opening with no options gives the shared open that this measure times.
    auto shared = WorkArea::open(dir + "/dow.dbf", "dow_s", {});
    if (!shared.ok()) die(shared.error().message());
    WorkArea& b = **shared;
    check(b.attach_index(dir + "/dow1", key1));
    check(b.attach_index(dir + "/dow2", key2));
    s = seek_dbf(b, w, sum);
    ours.t[kSeekShared] = s.wall;
    ours.t[kSeekSharedCpu] = s.cpu;
    check(b.close());
  }
  seek_sqlite_into(db, w, theirs, kSeekShared);

  // Rebuild and scan.
  {
    // rebuild_and_scan_dbf fills only the rebuild and scan slots, so only those two are copied
    // into ours.
    Side tmp;
    rebuild_and_scan_dbf(dir, w, tmp);
    ours.t[kRebuild] = tmp.t[kRebuild];
    ours.t[kScan] = tmp.t[kScan];
  }
  rebuild_sqlite(db, theirs);
  scan_sqlite(db, w, theirs);
  sqlite3_close(db);

  // Durable appends: a commit that reaches the disk every 1,000 rows.
  ours.t[kAppendDurable] = durable_dbf(dir, w).wall;
  sqlite3* dur = create_sqlite(dir + "/dur.sqlite");
  theirs.t[kAppendDurable] = append_sqlite(dur, w, 1000).wall;
  sqlite3_close(dur);
  if (sum == -1) std::puts("");
}

// Works on a sorted copy. An even count averages the middle two, so {3, 1, 4, 2} gives 2.5.
// Callers always pass rounds values, which is at least 1.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // seeks of 0 means as many seeks as records, which is resolved after parsing.
  std::uint32_t records = 200'000, seeks = 0, rounds = 5;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    // --help is looked for among all arguments before any option is read.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "xbase_bench [--records N] [--seeks N] [--rounds N] [--dir DIR]\n"
          "Times appends with two indexes (one transaction; a durable commit every\n"
          "1,000 rows), random seeks on an exclusive and a shared open, an index\n"
          "rebuild and a filtered scan, on our tables and on SQLite, in paired\n"
          "rounds; prints each measure's median ratio and its range. Default\n"
          "200000 records, as many seeks, 5 rounds, a temporary directory.\n");
      return 0;
    }
  }
  // Options are read in pairs of name and value, and each value is parsed as a number with
  // strtoul, even for --dir. A last argument with nothing after it is not read.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    const auto value = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    if (opt == "--records") {
      records = value;
    } else if (opt == "--seeks") {
      seeks = value;
    } else if (opt == "--rounds") {
      rounds = value;
    } else if (opt == "--dir") {
      dir = argv[i + 1];
    } else {
      die("unknown option " + opt);
    }
  }
  // A value that does not parse gives 0 and is rejected here for --records and --rounds.
  if (records == 0 || rounds == 0) die("--records and --rounds must be positive");
  if (seeks == 0) seeks = records;
  bool own_dir = dir.empty();
  // Only a directory made here is removed at the end. A given --dir keeps its round subdirectory.
  if (own_dir) {
    std::string tmpl = (fs::temp_directory_path() / "xbase_bench_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) die("mkdtemp");
    dir = tmpl;
  }

  Work w;
  w.lines.reserve(records);
  for (std::uint32_t i = 0; i < records; ++i) w.lines.push_back(make_line(i));
  std::mt19937 rng(42);
  w.probes.resize(seeks);
  // Probes are drawn with seed 42, each in 0 to records − 1. Repeats are possible, and each one
  // still hits.
  for (auto& p : w.probes) p = rng() % records;
  for (std::uint32_t p : w.probes) {
    const Line& l = w.lines[p];
    // Built from the same Line fields that append_dbf writes to RD, NRD and LP.
    w.probe_keys.push_back(std::string(l.rd) + l.nrd + l.lp);
  }

  std::printf("%u records, %u seeks, %u paired rounds\n", records, seeks, rounds);
  std::vector<Side> ours(rounds), theirs(rounds);
  for (std::uint32_t r = 0; r < rounds; ++r) {
    // Every round reuses dir/round, and round() clears it at the start.
    round(dir + "/round", w, ours[r], theirs[r]);
    std::printf("round %u:", r + 1);
    // Prints each measure's ratio, SQLite's time over ours. Above 1 means ours was faster in that
    // round.
    for (int m = 0; m < kMeasures; ++m) std::printf(" %.2f", theirs[r].t[m] / ours[r].t[m]);
    std::printf("\n");
    std::fflush(stdout);
  }

  std::printf("\n%-28s %9s %9s %8s  %s\n", "work (medians)", "tables s", "sqlite s", "ratio",
              "range of the rounds");
  for (int m = 0; m < kMeasures; ++m) {
    std::vector<double> a, b, ratio;
    for (std::uint32_t r = 0; r < rounds; ++r) {
      a.push_back(ours[r].t[m]);
      b.push_back(theirs[r].t[m]);
      // Ratios are taken round by round, so the range shows how much the pairing varied between
      // rounds.
      ratio.push_back(theirs[r].t[m] / ours[r].t[m]);
    }
    std::printf("%-28s %9.3f %9.3f %7.2fx  %.2f-%.2f\n", kNames[m], median(a), median(b),
                median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));
  }
  std::printf("(ratio = sqlite time / our time, per round; above 1 means faster than sqlite)\n");
  if (own_dir) fs::remove_all(dir);
  return 0;
}
