// The month's document list at full size: a month of 100,000 sale headers
// to 5,000 customers; times building the list of one day and of the whole
// type (the rows as the list keeps them, read back), each run several
// times.
//
//   list_bench [--docs N] [--runs N] [--smoke]
// Prints the median elapsed time and CPU time of each list.
// Defaults: 100000 documents, 5 runs. --smoke: 1000 documents, 2 runs.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/text.h"
#include "documents/dokumenty.h"
#include "platform/console/headless.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace {

using velt::xbase::DbfFile;
using velt::xbase::Record;
using Clock = std::chrono::steady_clock;
namespace store = velt::store;

// Seconds elapsed since t, measured on the steady clock.
double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Stops the bench with its name and the message, exit status 1.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "list_bench: %s\n", what.c_str());
  std::exit(1);
}

// Any failed Status ends the run with its message.
void check(const velt::Status& st) {
  if (!st.ok()) die(st.error().message());
}

// Answers false for every name, so layouts are taken as when no marker files exist.
const store::MarkerTest kNoMarkers = [](std::string_view) { return false; };

// Resolves through the data directory, so set_data_dir must run before any table is created.
std::string path_of(const std::string& program_name) {
  return velt::sys::resolve(program_name + ".dbf").string();
}

// Makes missing directories, creates the empty table and opens it exclusively. path_of is called
// for each step and gives the same path each time.
DbfFile create(const std::string& table, const std::string& file) {
  std::vector<velt::xbase::FieldSpec> fields;
  for (const store::FieldSpec& f : store::layout(table, kNoMarkers).fields) {
    fields.push_back({f.name, f.type, f.len, f.dec});
  }
  std::filesystem::create_directories(std::filesystem::path(path_of(file)).parent_path());
  check(DbfFile::create(path_of(file), fields));
  auto t = DbfFile::open(path_of(file), {.exclusive = true});
  if (!t) die(t.error().message());
  return std::move(*t);
}

void put(Record& r, const char* field, const std::string& v) {
  check(r.put_str(field, v));
}
void put(Record& r, const char* field, double v) {
  check(r.put_num(field, v));
}

// Sale headers spread over the 31 days of May 2024.
void build_month(long docs) {
  // The fixed seed makes every run build the same month.
  std::mt19937 rng(42);
  {
    DbfFile firma = create("firma", "firma");
    Record r = firma.blank_record();
    put(r, "BMR", std::string("05.24"));
    put(r, "NODB", std::string("FIRMA TESTOWA"));
    if (!firma.append(r)) die("firma");
  }
  // These tables are created empty so their files exist when INIT_NTX later rebuilds and opens the
  // month.
  for (const char* t : {"zd", "zp", "zf", "fa_n", "pk", "as", "dow"})
    create(t, std::string("24\\05\\") + t);
  create("zn", "zn");
  create("prawa", "prawa");
  {
    DbfFile zo = create("zo", "24\\05\\zo");
    Record r = zo.blank_record();
    // blank() before each record keeps fields from carrying over. As a result, KOMU is OPIEK1 only
    // on every third customer (K0, K3, and so on), and MIEJSCE is set only on every tenth.
    for (int i = 0; i < 5000; ++i) {
      r.blank();
      put(r, "ODB", "K" + std::to_string(i));
      put(r, "NODB", "KLIENT " + std::to_string(i));
      put(r, "KOMU", std::string(i % 3 == 0 ? "OPIEK1" : ""));
      put(r, "TRASA", std::string("T1"));
      if (i % 10 == 0) put(r, "MIEJSCE", "SKLEP " + std::to_string(i));
      if (!zo.append(r)) die("zo");
    }
  }
  {
    DbfFile slow = create("slow", "24\\05\\slow");
    Record r = slow.blank_record();
    put(r, "RD", std::string("FV"));
    put(r, "R_P", std::string("R"));
    put(r, "S_Z", std::string("S"));
    put(r, "KTO", std::string("O"));
    put(r, "CUV", std::string("U"));
    put(r, "NB", std::string("N"));
    put(r, "OPIS", std::string("FAKTURA VAT"));
    put(r, "NRD", static_cast<double>(docs));
    if (!slow.append(r)) die("slow");
  }
  DbfFile dowod = create("dowod", "24\\05\\dowod");
  Record h = dowod.blank_record();
  for (long d = 0; d < docs; ++d) {
    h.blank();
    put(h, "R_P", std::string("R"));
    put(h, "S_Z", std::string("S"));
    put(h, "RD", std::string("FV"));
    put(h, "NRD", velt::PADL(std::to_string(d + 1), 8));
    // Day 1 + d*31/docs spreads headers evenly over May. With 1000 headers, d = 0 → 1, d = 500 →
    // 16 and d = 999 → 31. Because docs ≥ 31, every day gets at least one header.
    check(h.put_date("DATA", "202405" + velt::PADL(std::to_string(1 + d * 31 / docs), 2, '0')));
    put(h, "MAG", std::string("1"));
    put(h, "KTO", std::string("O"));
    // The customer is drawn among the 5000 cards.
    put(h, "ODB", "K" + std::to_string(rng() % 5000));
    put(h, "NODB", std::string("KLIENT"));
    put(h, "SPZ", std::string("P"));
    put(h, "NETTO", 100.0);
    put(h, "VAT", 23.0);
    put(h, "OPERATOR", std::string("1"));
    if (!dowod.append(h)) die("dowod");
  }
}

// Processor time of this process, user and system together, in seconds.
double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sorts a copy and takes the element at size/2, which is the upper middle for an even count: with
// 2 runs it is the slower one. The vector must not be empty; runs ≥ 1 guarantees that.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  long docs = 100000;
  int runs = 5;
  // Options are read in order. --help prints the usage and returns before any later option is
  // read.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] {
      if (i + 1 >= argc) die("missing value after " + a);
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      std::printf(
          "list_bench [--docs N] [--runs N] [--smoke]\n"
          "Builds a month of sale headers, then times the document list of one\n"
          "day and of the whole type. Default 100000 documents, 5 runs; --smoke:\n"
          "1000 documents, 2 runs.\n");
      return 0;
    }
    if (a == "--docs") {
      docs = std::stol(next());
    } else if (a == "--runs") {
      runs = std::stoi(next());
    } else if (a == "--smoke") {
      // --smoke sets both sizes. Later options still override them.
      docs = 1000;
      runs = 2;
    } else {
      die("unknown option " + a);
    }
  }
  // With fewer than 31 headers, some days of May would have none.
  if (docs < 31 || runs < 1) die("sizes: docs >= 31, runs >= 1");
  std::string tmpl = (std::filesystem::temp_directory_path() / "list_bench_XXXXXX").string();
  // mkdtemp replaces the X's in tmpl's own buffer, so tmpl afterwards names the created directory.
  if (::mkdtemp(tmpl.data()) == nullptr) die("no temporary directory");
  // Removes the directory when main returns.
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{tmpl};
  velt::sys::set_data_dir(tmpl);
  velt::console::install_headless();
  // Fixes today's date at 20 May 2024, inside the built month.
  velt::Date::set_today(velt::Date::from_ymd(2024, 5, 20));

  std::printf("month: %ld sale headers\n", docs);
  auto t = Clock::now();
  build_month(docs);
  // The lists are timed only after INIT_NTX succeeds. Its time is counted in the build figure.
  if (!store::INIT_NTX()) die("index rebuild and opening of the month");
  std::printf("build and indexes            %8.2f s\n", since(t));

  struct Case {
    const char* what;
    velt::Date day;
    const char* rd;
  };
  // "One day" is 15 May with an empty rd. "The whole type" uses an empty Date and rd "FV ".
  for (const Case& c : {Case{"one day", velt::Date::from_ymd(2024, 5, 15), ""},
                        Case{"the whole type", velt::Date(), "FV "}}) {
    std::vector<double> times, cpu;
    size_t rows = 0;
    // Each run builds the list afresh. rows keeps the last run's count.
    for (int r = 0; r < runs; ++r) {
      t = Clock::now();
      const double c0 = cpu_now();
      rows = velt::documents::KOP_DDMMRR(c.day, c.rd).size();
      // Processor time is read before elapsed time. Both cover only the KOP_DDMMRR call.
      cpu.push_back(cpu_now() - c0);
      times.push_back(since(t));
    }
    // Rows per second is rows divided by the median elapsed time; for example, 3200 rows in 40 ms
    // gives 80000 rows/s.
    std::printf("list of %-16s %7zu rows %8.1f ms median (CPU %.1f ms), %.0f rows/s\n", c.what,
                rows, median(times) * 1000, median(cpu) * 1000,
                static_cast<double>(rows) / median(times));
  }
  return 0;
}
