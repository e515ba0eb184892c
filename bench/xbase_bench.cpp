// Table engine against SQLite on the same work, in one run: appends of
// document lines with two indexes kept, random seeks, a full index rebuild
// and a filtered sequential scan. Prints times and ratios.
//
//   xbase_bench [--records N] [--seeks N] [--dir DIR] [--tables-only 1]
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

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
using velt::xbase::IndexDef;
using velt::xbase::Record;
using velt::xbase::WorkArea;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "xbase_bench: %s\n", what.c_str());
  std::exit(1);
}

void check(const velt::Status& st) {
  if (!st.ok()) die(st.error().message());
}

void sql(sqlite3* db, const char* text) {
  char* msg = nullptr;
  if (sqlite3_exec(db, text, nullptr, nullptr, &msg) != SQLITE_OK)
    die(std::string("sqlite: ") + msg);
}

// One document line, the same values for both engines.
struct Line {
  char rd[4];
  char nrd[9];
  char lp[4];
  char mag[2];
  char indeks[9];
  double ilosc, cena;
  char data[9];
};

Line make_line(std::uint32_t i) {
  static const char* kTypes[] = {"FV ", "PA ", "WZ ", "PZ "};
  Line l{};
  std::snprintf(l.rd, sizeof l.rd, "%s", kTypes[(i / 10) % 4]);
  std::snprintf(l.nrd, sizeof l.nrd, "%8u", i / 10);
  std::snprintf(l.lp, sizeof l.lp, "%3u", i % 10);
  std::snprintf(l.mag, sizeof l.mag, "%u", 1 + i % 5);
  std::snprintf(l.indeks, sizeof l.indeks, "%-8u", (i * 7919u) % 50000u);
  l.ilosc = (i % 97) + 0.125;
  l.cena = (i % 1000) / 4.0;
  std::snprintf(l.data, sizeof l.data, "2024%02u%02u", 1 + i % 12, 1 + i % 28);
  return l;
}

std::string key1(const Record& r) {
  return r.str("RD") + r.str("NRD") + r.str("LP");
}
std::string key2(const Record& r) {
  return r.str("DATA") + r.str("MAG") + r.str("INDEKS");
}

struct Times {
  double append, seek, rebuild, scan;
  double seek_cpu;  // CPU time of the seeks: steadier than the clock on a busy machine
  double seek_shared = 0, seek_shared_cpu = 0;  // ours only, through a shared open
};

double cpu_now() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

Times run_dbf(const std::string& dir, std::uint32_t n, const std::vector<std::uint32_t>& probes,
              double& raw_read, double& index_only) {
  std::string path = dir + "/dow.dbf";
  check(DbfFile::create(path, {{"RD", 'C', 3, 0},       {"NRD", 'C', 8, 0},    {"LP", 'C', 3, 0},
                               {"MAG", 'C', 1, 0},      {"INDEKS", 'C', 8, 0}, {"KOD", 'C', 13, 0},
                               {"NAZWA", 'C', 40, 0},   {"ILOSC", 'N', 12, 3}, {"CENA", 'N', 12, 2},
                               {"WARTOSC", 'N', 12, 2}, {"VAT", 'C', 2, 0},    {"DATA", 'D', 8, 0},
                               {"ODB", 'C', 8, 0},      {"RABAT", 'N', 6, 2},  {"JM", 'C', 3, 0},
                               {"SWW", 'C', 10, 0},     {"OPER", 'C', 1, 0},   {"ZNAK", 'L', 1, 0},
                               {"KURS", 'N', 8, 4},     {"FLAGA", 'C', 1, 0}}));
  auto opened = WorkArea::open(path, "dow", {.exclusive = true});
  if (!opened.ok()) die(opened.error().message());
  WorkArea& a = **opened;
  check(a.create_index(dir + "/dow1", {"RD+NRD+LP", key1, 14}));
  check(a.create_index(dir + "/dow2", {"DTOS(DATA)+MAG+INDEKS", key2, 17}));
  Times t{};

  auto t0 = Clock::now();
  const Record& cur = a.record();
  const int f_rd = cur.structure().index_of("RD"), f_nrd = cur.structure().index_of("NRD"),
            f_lp = cur.structure().index_of("LP"), f_mag = cur.structure().index_of("MAG"),
            f_ind = cur.structure().index_of("INDEKS"), f_naz = cur.structure().index_of("NAZWA"),
            f_il = cur.structure().index_of("ILOSC"), f_cena = cur.structure().index_of("CENA"),
            f_war = cur.structure().index_of("WARTOSC"), f_data = cur.structure().index_of("DATA");
  Record rec = a.blank_record();
  for (std::uint32_t i = 0; i < n; ++i) {
    Line l = make_line(i);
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
  }
  check(a.commit());
  t.append = since(t0);

  t0 = Clock::now();
  double c0 = cpu_now();
  double sum = 0;
  for (std::uint32_t i : probes) {
    Line l = make_line(i);
    check(a.seek(std::string(l.rd) + l.nrd + l.lp));
    if (!a.found()) die("seek missed");
    sum += a.record().num_at(f_il);
  }
  t.seek = since(t0);
  t.seek_cpu = cpu_now() - c0;

  // The same probes on the index alone, to show where seek time goes.
  t0 = Clock::now();
  for (std::uint32_t i : probes) {
    Line l = make_line(i);
    if (!a.index(1).seek(std::string(l.rd) + l.nrd + l.lp)) die("index seek missed");
  }
  index_only = since(t0);

  t0 = Clock::now();
  check(a.reindex());
  check(a.commit());
  t.rebuild = since(t0);

  check(a.set_order(0));
  a.set_filter([f_mag](const Record& r) { return r.raw_at(f_mag)[0] == '1'; });
  t0 = Clock::now();
  std::uint32_t hits = 0;
  double total = 0;
  for (check(a.go_top()); !a.eof(); check(a.skip(1))) {
    ++hits;
    total += a.record().num_at(f_il);
  }
  t.scan = since(t0);
  if (hits != (n + 4) / 5) die("scan count " + std::to_string(hits));
  check(a.close());

  // The same probes through a shared open, as workstations read: each seek
  // takes the update lock and checks the header for others' changes (the
  // index file only when the header moved).
  {
    auto shared = WorkArea::open(path, "dow_s", {});
    if (!shared.ok()) die(shared.error().message());
    WorkArea& b = **shared;
    check(b.attach_index(dir + "/dow1", key1));
    check(b.attach_index(dir + "/dow2", key2));
    t0 = Clock::now();
    c0 = cpu_now();
    for (std::uint32_t i : probes) {
      Line l = make_line(i);
      check(b.seek(std::string(l.rd) + l.nrd + l.lp));
      if (!b.found()) die("shared seek missed");
      sum += b.record().num_at(f_il);
    }
    t.seek_shared = since(t0);
    t.seek_shared_cpu = cpu_now() - c0;
    check(b.close());
  }

  // The floor for a scan: the file's bytes read in large blocks.
  t0 = Clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(1 << 20);
  std::size_t bytes = 0;
  for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) {
    bytes += static_cast<std::size_t>(got);
    for (ssize_t k = 0; k < got; k += 161) sum += buf[static_cast<std::size_t>(k)];
  }
  ::close(fd);
  raw_read = since(t0);
  if (sum == -1) std::puts("");  // keep the loops
  return t;
}

Times run_sqlite(const std::string& dir, std::uint32_t n,
                 const std::vector<std::uint32_t>& probes) {
  sqlite3* db = nullptr;
  if (sqlite3_open((dir + "/dow.sqlite").c_str(), &db) != SQLITE_OK) die("sqlite open");
  sql(db, "PRAGMA journal_mode=WAL");
  sql(db, "PRAGMA synchronous=NORMAL");
  sql(db,
      "CREATE TABLE dow(rd TEXT, nrd TEXT, lp TEXT, mag TEXT, indeks TEXT, kod TEXT, nazwa TEXT,"
      " ilosc REAL, cena REAL, wartosc REAL, vat TEXT, data TEXT, odb TEXT, rabat REAL, jm TEXT,"
      " sww TEXT, oper TEXT, znak INTEGER, kurs REAL, flaga TEXT)");
  sql(db, "CREATE INDEX dow1 ON dow(rd, nrd, lp)");
  sql(db, "CREATE INDEX dow2 ON dow(data, mag, indeks)");
  Times t{};
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO dow(rd,nrd,lp,mag,indeks,kod,nazwa,ilosc,cena,wartosc,vat,data,"
                     "odb,rabat,jm,sww,oper,znak,kurs,flaga) VALUES(?,?,?,?,?,'','towar testowy',"
                     "?,?,?,'','','',0,'','','',0,0,'')",
                     -1, &ins, nullptr);
  auto t0 = Clock::now();
  sql(db, "BEGIN");
  for (std::uint32_t i = 0; i < n; ++i) {
    Line l = make_line(i);
    sqlite3_bind_text(ins, 1, l.rd, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, l.nrd, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, l.lp, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, l.mag, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, l.indeks, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 6, l.ilosc);
    sqlite3_bind_double(ins, 7, l.cena);
    sqlite3_bind_double(ins, 8, l.ilosc * l.cena);
    sqlite3_bind_text(ins, 9, l.data, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) die("sqlite insert");
    sqlite3_reset(ins);
    if (i % 1000 == 999) {
      sql(db, "COMMIT");
      sql(db, "BEGIN");
    }
  }
  sql(db, "COMMIT");
  sqlite3_finalize(ins);
  t.append = since(t0);

  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, "SELECT ilosc FROM dow WHERE rd=? AND nrd=? AND lp=?", -1, &sel, nullptr);
  t0 = Clock::now();
  double c0 = cpu_now();
  double sum = 0;
  for (std::uint32_t i : probes) {
    Line l = make_line(i);
    sqlite3_bind_text(sel, 1, l.rd, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sel, 2, l.nrd, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sel, 3, l.lp, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(sel) != SQLITE_ROW) die("sqlite seek missed");
    sum += sqlite3_column_double(sel, 0);
    sqlite3_reset(sel);
  }
  sqlite3_finalize(sel);
  t.seek = since(t0);
  t.seek_cpu = cpu_now() - c0;

  t0 = Clock::now();
  sql(db, "REINDEX dow1");
  sql(db, "REINDEX dow2");
  t.rebuild = since(t0);

  t0 = Clock::now();
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, "SELECT ilosc, mag FROM dow", -1, &scan, nullptr);
  std::uint32_t hits = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    const unsigned char* mag = sqlite3_column_text(scan, 1);
    if (mag && mag[0] == '1') {
      ++hits;
      sum += sqlite3_column_double(scan, 0);
    }
  }
  sqlite3_finalize(scan);
  t.scan = since(t0);
  if (hits != (n + 4) / 5) die("sqlite scan count");
  sqlite3_close(db);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t records = 1'000'000, seeks = 0;
  std::string dir;
  bool tables_only = false;  // skips the SQLite run (for profiling our side)
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "xbase_bench [--records N] [--seeks N] [--dir DIR] [--tables-only 1]\n"
          "Times appends with two indexes, random seeks, an index rebuild and a\n"
          "filtered scan on our tables and on SQLite. Default 1000000 records,\n"
          "seeks records/5, a temporary directory.\n");
      return 0;
    }
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--records") {
      records = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    } else if (opt == "--seeks") {
      seeks = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    } else if (opt == "--dir") {
      dir = argv[i + 1];
    } else if (opt == "--tables-only") {
      tables_only = std::string(argv[i + 1]) != "0";
    } else {
      die("unknown option " + opt);
    }
  }
  if (records == 0) die("--records must be positive");
  if (seeks == 0) seeks = std::max<std::uint32_t>(records / 5, 1000);
  bool own_dir = dir.empty();
  if (own_dir) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "xbase_bench_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) die("mkdtemp");
    dir = tmpl;
  }
  std::mt19937 rng(42);
  std::vector<std::uint32_t> probes(seeks);
  for (auto& p : probes) p = rng() % records;

  double raw = 0, index_only = 0;
  Times d = run_dbf(dir, records, probes, raw, index_only);
  Times s = tables_only ? Times{} : run_sqlite(dir, records, probes);
  std::printf("%u records, %u seeks\n", records, seeks);
  std::printf("%-28s %10s %10s %8s\n", "work", "tables s", "sqlite s", "ratio");
  auto row = [](const char* what, double ours, double theirs) {
    std::printf("%-28s %10.3f %10.3f %7.2fx\n", what, ours, theirs, theirs / ours);
  };
  row("append, 2 indexes kept", d.append, s.append);
  row("random seeks", d.seek, s.seek);
  row("random seeks, CPU time", d.seek_cpu, s.seek_cpu);
  row("random seeks, shared open", d.seek_shared, s.seek);
  row("  the same, CPU time", d.seek_shared_cpu, s.seek_cpu);
  row("rebuild both indexes", d.rebuild, s.rebuild);
  row("filtered scan", d.scan, s.scan);
  std::printf("seeks on the index alone: %.3f s\n", index_only);
  std::printf("scan / raw read of the file: %.2f (raw %.3f s)\n", d.scan / raw, raw);
  std::printf("(ratio = sqlite time / our time; above 1 means faster than sqlite)\n");
  if (own_dir) std::filesystem::remove_all(dir);
  return 0;
}
