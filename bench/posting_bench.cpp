// Posting at full size: a month that already holds 100,000 documents and
// 1,000,000 lines, opened shared as at work; times the posting of sales of
// 1, 20 and 200 lines (header, lines, stock, settlement, turnover, journal)
// and the total with VAT balancing over a document of 999 lines.
//
//   posting_bench [--docs N] [--lines N] [--cards N] [--runs N] [--smoke]
// Defaults: 100000 documents, 1000000 lines, 20000 cards, 30 runs per size.
// --smoke: 1000 documents, 10000 lines, 500 cards, 5 runs.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/date.h"
#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/headless.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "trade/linie.h"

namespace {

using velt::xbase::DbfFile;
using velt::xbase::Record;
using namespace velt::bench;
namespace store = velt::store;
namespace trade = velt::trade;

// The sizes of the month that is built, and how many postings are timed for each sale size. main
// requires lines >= docs >= 1, cards >= 200 and runs >= 1 before any of them is used.
struct Sizes {
  long docs = 100000;
  long lines = 1000000;
  long cards = 20000;
  int runs = 30;
};

// The card key is "T" followed by the number, left-padded with '0' to six places, so card 42 gives
// T000042. build_month and typed both use it, so every line points at a card written to as.
std::string indeks(long i) { return "T" + velt::PADL(std::to_string(i), 6, '0'); }

void build_month(const Sizes& n) {
  // The fixed seed 42 makes every run build the same month.
  std::mt19937 rng(42);
  {
    DbfFile firma = create("firma", "firma");
    Record r = firma.blank_record();
    put(r, "BMR", std::string("05.24"));
    put(r, "NODB", std::string("FIRMA TESTOWA"));
    if (!firma.append(r)) die("firma");
  }
  // These period tables are created empty. zo is created separately below because it is filled.
  for (const char* t : {"zd", "zp", "zf", "fa_n", "pk"}) create(t, std::string("24\\05\\") + t);
  create("zn", "zn");
  create("prawa", "prawa");
  {
    DbfFile zo = create("zo", "24\\05\\zo");
    Record r = zo.blank_record();
    // Writes 5000 customers, K0 to K4999. Documents here and in typed draw ODB as rng() % 5000, so
    // every customer they name exists.
    for (int i = 0; i < 5000; ++i) {
      r.blank();
      put(r, "ODB", "K" + std::to_string(i));
      put(r, "NODB", "KLIENT " + std::to_string(i));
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
    // The FV kind's NRD is set to n.docs, the number of the last document written below, because
    // documents are numbered 1 to n.docs.
    put(r, "NRD", static_cast<double>(n.docs));
    if (!slow.append(r)) die("slow");
  }
  {
    DbfFile as = create("as", "24\\05\\as");
    Record r = as.blank_record();
    // Every card is in MAG "1" with ILOSC and B_BO_I of 1e6 and fixed prices of 5 and 10.
    for (long i = 0; i < n.cards; ++i) {
      r.blank();
      put(r, "MAG", std::string("1"));
      put(r, "INDEKS", indeks(i));
      put(r, "NAZWA", "TOWAR " + std::to_string(i));
      put(r, "JM", std::string("SZT"));
      put(r, "PODATEK0", std::string("23"));
      put(r, "B_BO_I", 1e6);
      put(r, "ILOSC", 1e6);
      put(r, "CENA0", 5.0);
      put(r, "CENA", 10.0);
      if (!as.append(r)) die("as");
    }
  }
  DbfFile dowod = create("dowod", "24\\05\\dowod");
  DbfFile dow = create("dow", "24\\05\\dow");
  Record h = dowod.blank_record();
  Record l = dow.blank_record();
  long written = 0;
  for (long d = 0; d < n.docs; ++d) {
    const std::string nrd = velt::PADL(std::to_string(d + 1), 8);
    const std::string odb = "K" + std::to_string(rng() % 5000);
    h.blank();
    put(h, "R_P", std::string("R"));
    put(h, "S_Z", std::string("S"));
    put(h, "RD", std::string("FV"));
    put(h, "NRD", nrd);
    check(h.put_date("DATA", "20240510"));
    put(h, "MAG", std::string("1"));
    put(h, "KTO", std::string("O"));
    put(h, "ODB", odb);
    if (!dowod.append(h)) die("dowod");
    // upto is the running line total after document d. The integer division spreads the lines
    // evenly: 10 documents and 25 lines give 2, 5, 7, 10, 12, … 25, so documents get 2 or 3 lines.
    // Since lines >= docs, each document gets at least one.
    const long upto = (d + 1) * n.lines / n.docs;
    // lp restarts at 1 for each document, while written carries over from the previous one.
    for (int lp = 1; written < upto; ++written, ++lp) {
      l.blank();
      put(l, "R_P", std::string("R"));
      put(l, "S_Z", std::string("S"));
      put(l, "RD", std::string("FV"));
      put(l, "NRD", nrd);
      check(l.put_date("DATA", "20240510"));
      put(l, "MAG", std::string("1"));
      put(l, "LP", trade::LP_TEKST(lp));
      put(l, "KTO", std::string("O"));
      put(l, "ODB", odb);
      put(l, "INDEKS", indeks(static_cast<long>(rng() % n.cards)));
      put(l, "ILOSC", 1.0);
      put(l, "CENA", 10.0);
      put(l, "NB", std::string("N"));
      put(l, "WARTOSC", 10.0);
      put(l, "PODATEK0", std::string("23"));
      put(l, "PODATEK", 2.3);
      if (!dow.append(l)) die("dow");
    }
  }
}

// The working document: a net sale of `n` lines on random cards.
void typed(std::mt19937& rng, long n, long cards) {
  // Types a fresh document before each posting. NOWE_DD prepares the line buffer, the globals set
  // the document header, and each line's values come from WYLICZ_LINIE for its quantity, price and
  // rate "23".
  if (!store::NOWE_DD()) die("line buffer");
  velt::M_RD = "FV ";
  velt::M_ODB = velt::PADR("K" + std::to_string(rng() % 5000), 8);
  velt::M_SPZ = "P";
  velt::M_TEZ = 14;
  velt::M_NB = "N";
  velt::KLUCZ = 0;
  velt::DRUK_F = false;
  velt::xbase::WorkArea* dd = store::AREA(4);
  for (long i = 0; i < n; ++i) {
    // q runs from 1 to 9. p runs from 0.33 to 50.32 in steps of 0.01, since rng() % 5000 gives 0
    // to 4999.
    const double q = 1 + rng() % 9, p = 0.33 + static_cast<double>(rng() % 5000) / 100;
    const trade::WartoscLinii w = trade::WYLICZ_LINIE(trade::RodzajLinii::kNetto, q, p, "23");
    Record r = dd->blank_record();
    put(r, "MAG", std::string("1"));
    put(r, "INDEKS", indeks(static_cast<long>(rng() % cards)));
    put(r, "LP", trade::LP_TEKST(i + 1));
    put(r, "ILOSC", q);
    put(r, "CENA", p);
    put(r, "NB", std::string("N"));
    put(r, "PODATEK0", w.podatek0);
    put(r, "WARTOSC", w.wartosc);
    put(r, "PODATEK", w.podatek);
    put(r, "BRUTTO", w.brutto);
    // Both a failed call and an append that reports false end the run.
    auto added = dd->try_append(r);
    if (!added || !*added) die("dd");
  }
  // The typed lines are flushed here, inside typed, which main calls before starting the clock, so
  // writing them is not counted in the posting time.
  check(dd->flush());
}

}  // namespace

int main(int argc, char** argv) {
  Sizes n;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf(
          "posting_bench [--docs N] [--lines N] [--cards N] [--runs N] [--smoke]\n"
          "Builds a month, then times the posting of sales of 1, 20 and 200 lines\n"
          "and the total with VAT balancing over 999 lines. Default 100000\n"
          "documents, 1000000 lines, 20000 cards, 30 runs; --smoke: 1000, 10000,\n"
          "500, 5.\n");
      return 0;
    }
    auto next = [&] {
      if (i + 1 >= argc) die("missing value after " + a);
      return std::string(argv[++i]);
    };
    if (a == "--docs") {
      n.docs = std::stol(next());
    } else if (a == "--lines") {
      n.lines = std::stol(next());
    } else if (a == "--cards") {
      n.cards = std::stol(next());
    } else if (a == "--runs") {
      n.runs = std::stoi(next());
    } else if (a == "--smoke") {
      n = Sizes{1000, 10000, 500, 5};
    } else {
      die("unknown option " + a);
    }
  }
  if (n.docs < 1 || n.lines < n.docs || n.cards < 200 || n.runs < 1) {
    die("sizes: lines >= docs >= 1, cards >= 200, runs >= 1");
  }
  // mkdtemp replaces XXXXXX in place, so tmpl becomes the directory's name. Cleanup removes it
  // when main returns.
  std::string tmpl = (std::filesystem::temp_directory_path() / "posting_bench_XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) die("no temporary directory");
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{tmpl};
  velt::sys::set_data_dir(tmpl);
  velt::console::install_headless();
  // Today and M_DATA fall in May 2024, the month the tables hold (BMR 05.24, documents dated
  // 20240510).
  velt::Date::set_today(velt::Date::from_ymd(2024, 5, 20));
  velt::M_DATA = velt::Date::from_ymd(2024, 5, 20);
  velt::J_FVZMIENI = "T";

  std::printf("month: %ld documents, %ld lines, %ld cards\n", n.docs, n.lines, n.cards);
  auto t = Clock::now();
  build_month(n);
  // The index rebuild and the opening of the month are timed together with the table build.
  if (!store::INIT_NTX()) die("index rebuild and opening of the month");
  std::printf("build and indexes            %8.2f s\n", since(t));

  // A separate seed, 7, makes the typed documents differ from the built ones while repeating from
  // run to run.
  std::mt19937 rng(7);
  for (long size : {1L, 20L, 200L}) {
    std::vector<double> times, cpu;
    double total = 0;
    // Each run types a new document outside the timing. Only REP_DOW_WITH_D is timed, for both
    // wall time and CPU time.
    for (int r = 0; r < n.runs; ++r) {
      typed(rng, size, n.cards);
      t = Clock::now();
      const double c = cpu_now();
      const trade::WynikKsiegowania w = trade::REP_DOW_WITH_D();
      const double s = since(t);
      cpu.push_back(cpu_now() - c);
      if (!w.ok) die("posting failed: " + w.blad + w.zajety);
      times.push_back(s);
      total += s;
    }
    // Documents per second is runs divided by the summed wall time. For example, 30 runs totalling
    // 0.6 s give 50 documents/s. The median and maximum come from the individual times.
    std::printf(
        "posting of %3ld-line sales     median %7.2f ms  max %7.2f ms  %7.1f documents/s  "
        "processor %6.2f ms\n",
        size, median(times) * 1000, *std::max_element(times.begin(), times.end()) * 1000,
        n.runs / total, median(cpu) * 1000);
  }

  // The total with balancing over 999 lines (three rates).
  typed(rng, 999, n.cards);
  // The 999 lines are typed once, so every repetition totals the same buffer.
  std::vector<double> times;
  for (int r = 0; r < n.runs; ++r) {
    t = Clock::now();
    if (!trade::JAKA_WARTOSC(999)) die("total");
    times.push_back(since(t));
  }
  std::printf("total with balancing, 999 lines median %7.2f ms\n", median(times) * 1000);
  // Closes every table before Cleanup removes the directory.
  store::ZAMKNIJ_WSZYSTKO();
  return 0;
}
