// The monthly VAT file of a month at full size: builds the period's tables
// (as month_bench does: 100000 documents, 1000000 lines), then times the
// collection, the K rows, the declaration, the XML and its schema check.
//
//   jpk_bench [--docs N] [--lines N] [--cards N] [--dir DIR] [--smoke]
// Defaults: 100000 documents, 1000000 lines, 20000 cards.
// --smoke: 1000 documents, 10000 lines, 500 cards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/layouts.h"
#include "tax/firmajpk.h"
#include "tax/jpk.h"
#include "tax/jpk_plik.h"
#include "tax/xml_check.h"

namespace {

namespace fs = std::filesystem;
using velt::xbase::DbfFile;
using velt::xbase::Record;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since t, measured on the steady clock so that changes to the system time do not
// bend the figures.
double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Prints the message after the bench's name on standard error and ends the process with status 1.
// Every failed step of the build and of the timed run ends here.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "jpk_bench: %s\n", what.c_str());
  std::exit(1);
}

// Turns any failed Status into a stop with its message, so the build needs no error handling of
// its own.
void check(const velt::Status& st) {
  if (!st.ok()) die(st.error().message());
}

// Creates an empty table of `table`'s layout at dir/file.dbf, making any missing subdirectories,
// then opens it exclusively. The path is joined to `dir` directly, so this works before the data
// directory is set. The marker test answers false for every name, so the layout is the one used
// when no marker files exist.
DbfFile create(const fs::path& dir, const std::string& table, const std::string& file) {
  const velt::store::MarkerTest none = [](std::string_view) { return false; };
  std::vector<velt::xbase::FieldSpec> fields;
  for (const auto& f : velt::store::layout(table, none).fields)
    fields.push_back({f.name, f.type, f.len, f.dec});
  const fs::path p = dir / (file + ".dbf");
  fs::create_directories(p.parent_path());
  check(DbfFile::create(p.string(), fields));
  auto t = DbfFile::open(p.string(), {.exclusive = true});
  if (!t) die(t.error().message());
  return std::move(*t);
}

// Each failed field write stops the bench through check, so a field name that is missing from the
// layout shows up at once.
void put(Record& r, const char* f, const std::string& v) {
  check(r.put_str(f, v));
}
void put(Record& r, const char* f, double v) {
  check(r.put_num(f, v));
}

// Counts of headers, lines and stock cards. --smoke replaces all three at once.
struct Sizes {
  long docs = 100000, lines = 1000000, cards = 20000;
};

void build(const fs::path& dir, const Sizes& n) {
  // The fixed seed makes every run build the same month, so timings from different runs compare
  // like with like.
  std::mt19937 rng(42);
  {
    DbfFile firma = create(dir, "firma", "firma");
    Record r = firma.blank_record();
    put(r, "NODB", std::string("FIRMA TESTOWA"));
    put(r, "REGON", std::string("5261040828"));
    put(r, "KODB", std::string("00-001"));
    put(r, "MODB", std::string("Warszawa"));
    put(r, "BMR", std::string("05.24"));
    if (!firma.append(r)) die("firma");
  }
  velt::tax::DaneFirmyJpk d;
  d.kod_us = "1471";
  d.email = "biuro@firma.pl";
  d.pelna_nazwa = "FIRMA TESTOWA";
  check(velt::tax::ZAPISZ_FIRMAJPK(dir.string(), d));
  // These tables are created empty: only their files and layouts exist.
  for (const char* t : {"zd", "zp", "zf", "as"}) create(dir, t, std::string("24/05/") + t);
  {
    DbfFile zo = create(dir, "zo", "24/05/zo");
    Record r = zo.blank_record();
    // Customer card K<i> gets REGON 5260000000 + 7i, so K3 → 5260000021. The headers below use the
    // same formula with i % 2000.
    for (int i = 0; i < 2000; ++i) {
      r.blank();
      put(r, "ODB", "K" + std::to_string(i));
      put(r, "NODB", "ODBIORCA " + std::to_string(i));
      put(r, "REGON", std::to_string(5260000000L + i * 7));
      if (!zo.append(r)) die("zo");
    }
  }
  {
    DbfFile slow = create(dir, "slow", "24/05/slow");
    // One entry for each document kind the headers use. Each entry has the R_P, S_Z and KTO that
    // the headers below give that kind.
    for (auto [rd, rp, sz, kto] : {std::tuple{"FV", "R", "S", "O"},
                                   {"PZ", "P", "Z", "D"},
                                   {"SD", "R", "S", "O"},
                                   {"KS", "K", "S", "O"}}) {
      Record r = slow.blank_record();
      put(r, "RD", std::string(rd));
      put(r, "R_P", std::string(rp));
      put(r, "S_Z", std::string(sz));
      put(r, "KTO", std::string(kto));
      put(r, "OPIS", std::string("DOKUMENT ") + rd);
      if (!slow.append(r)) die("slow");
    }
  }
  DbfFile dowod = create(dir, "dowod", "24/05/dowod");
  DbfFile dow = create(dir, "dow", "24/05/dow");
  Record h = dowod.blank_record();
  Record l = dow.blank_record();
  // The kind is chosen by i % 5, so FV makes up two fifths of the headers and PZ, SD and KS one
  // fifth each. rps and szs are read at the same index.
  const char* kinds[] = {"FV", "FV", "PZ", "SD", "KS"};
  const char* rps[] = {"R", "R", "P", "R", "K"};
  const char* szs[] = {"S", "S", "Z", "S", "S"};
  // Rate codes, each two characters wide. Each line draws one of the five at random.
  const char* rates[] = {"23", " 8", " 5", "ZW", " 0"};
  long written = 0;
  for (long i = 0; i < n.docs; ++i) {
    const int k = static_cast<int>(i % 5);
    const std::string nrd = velt::PADL(std::to_string(i + 1), 8);
    // Days cycle from 1 to 28, so every date is valid and header i falls on day 1 + i % 28; for
    // example, i = 30 → day 3.
    const std::string data = "202405" + velt::STR2(1 + i % 28);
    // The customer is drawn at random among the 2000 cards in zo.
    const std::string odb = "K" + std::to_string(rng() % 2000);
    h.blank();
    put(h, "RD", std::string(kinds[k]));
    put(h, "NRD", nrd);
    put(h, "R_P", std::string(rps[k]));
    put(h, "S_Z", std::string(szs[k]));
    // KTO follows the kind as in slow: D for PZ (k == 2), O otherwise.
    put(h, "KTO", std::string(k == 2 ? "D" : "O"));
    put(h, "ODB", odb);
    check(h.put_date("DATA", data));
    put(h, "REGON", std::to_string(5260000000L + (i % 2000) * 7));
    put(h, "SPZ", std::string(k == 3 ? "G" : "P"));
    put(h, "ODBIORCA", "FA/" + std::to_string(i));
    if (!dowod.append(h)) die("dowod");
    // Spreads the remaining lines over the remaining headers, so the total is exactly n.lines. For
    // 10 lines over 3 headers: 10 / 3 = 3, then 7 / 2 = 3, then 4 / 1 = 4. With fewer lines than
    // headers, the early headers get none.
    const long per = (n.lines - written) / (n.docs - i);
    for (long j = 0; j < per; ++j, ++written) {
      // Quantity is 1 to 20 and price 1.00 to 100.99. Value and VAT are each rounded to 2 places;
      // for example, 2 × 10.00 = 20.00 at rate 23 gives 4.60.
      const double qty = 1 + rng() % 20;
      const double price = 1 + static_cast<double>(rng() % 10000) / 100.0;
      const double value = velt::ROUND(qty * price, 2);
      const char* rate = rates[rng() % 5];
      const double vat = velt::ROUND(value * velt::VAL(rate) / 100, 2);
      l.blank();
      put(l, "RD", std::string(kinds[k]));
      put(l, "NRD", nrd);
      put(l, "R_P", std::string(rps[k]));
      put(l, "S_Z", std::string(szs[k]));
      check(l.put_date("DATA", data));
      put(l, "ODB", odb);
      put(l, "MAG", std::string("1"));
      // Item codes run from T000000 upward, zero-padded to six digits and drawn among n.cards
      // codes; for example, 42 → T000042.
      put(l, "INDEKS", "T" + velt::PADL(std::to_string(rng() % n.cards), 6, '0'));
      put(l, "NAZWA", std::string("TOWAR"));
      put(l, "NB", std::string("N"));
      put(l, "ILOSC", qty);
      put(l, "CENA", price);
      put(l, "WARTOSC", value);
      put(l, "PODATEK0", std::string(rate));
      put(l, "PODATEK", vat);
      if (!dow.append(l)) die("dow");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Sizes n;
  fs::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // --smoke sets all three sizes at once. A later --docs, --lines or --cards still overrides it.
    if (a == "--smoke") {
      n = {1000, 10000, 500};
    } else if (a == "--docs" && i + 1 < argc) {
      n.docs = std::atol(argv[++i]);
    } else if (a == "--lines" && i + 1 < argc) {
      n.lines = std::atol(argv[++i]);
    } else if (a == "--cards" && i + 1 < argc) {
      n.cards = std::atol(argv[++i]);
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      die("usage: jpk_bench [--docs N] [--lines N] [--cards N] [--dir DIR] [--smoke]");
    }
  }
  // Without --dir, the bench works in a directory named after its process id under the system
  // temporary directory. A directory given with --dir is kept afterwards.
  const bool own_dir = dir.empty();
  if (own_dir) dir = fs::temp_directory_path() / ("jpk_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto t0 = Clock::now();
  build(dir, n);
  std::printf("month built: %ld documents, %ld lines in %.2f s\n", n.docs, n.lines, since(t0));

  using namespace velt::tax;
  // The month is read through the store's month walker, in the data directory.
  velt::sys::set_data_dir(dir);
  // Both the environment and the settings name the kind SD, one of the four kinds the month holds.
  JpkSrodowisko env;
  env.j_df = "SD";
  JpkUstawienia u;
  // The period covers all of May 2024, the month every header and line is dated in.
  u.od = velt::Date::from_ymd(2024, 5, 1);
  u.do_ = velt::Date::from_ymd(2024, 5, 31);
  u.co_scalic = LISTA_KODOW(",SD,");
  auto firma = CZYTAJ_DANE_FIRMY(dir.string());
  if (!firma) die(firma.error().message());

  // The overall elapsed and processor times start here, so reading the company data above is not
  // counted.
  const auto start = Clock::now();
  const std::clock_t cpu_start = std::clock();
  auto t = Clock::now();
  auto docs = ZBIERZ_JPK(u, env);
  if (!docs) die(docs.error().message());
  const double t_collect = since(t);
  t = Clock::now();
  // Rows, declaration and XML are timed together as t_xml.
  const auto rows = WIERSZE_JPK(*docs, env, u.od);
  JpkPlik f;
  f.u = u;
  f.podatnik = PODATNIK(*firma);
  f.deklaracja = P10_P70(rows, JpkFormularz{}, {}, u.od);
  // f holds only a pointer to rows, so rows must stay alive until JPK_V7_XML has run; both live to
  // the end of main.
  f.wiersze = &rows;
  f.utworzono = std::time(nullptr);
  auto xml = JPK_V7_XML(f);
  if (!xml) die(xml.error().message());
  const double t_xml = since(t);
  t = Clock::now();
  const std::string path = (dir / "JPK_V7M_BENCH.XML").string();
  // If the check cannot run, the bench stops with its error. If it runs and finds the file
  // invalid, the bench stops with the check's summary.
  auto checked = ZAPISZ_SPRAWDZONY(path, *xml);
  if (!checked) die(checked.error().message());
  if (!checked->valid) die("the file fails its schema:\n" + checked->summary());
  const double t_check = since(t);
  const double total = since(start);
  // Processor time of this process, in seconds, since cpu_start.
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  // The size figure is xml->size() divided by one million.
  std::printf(
      "collection %.2f s (%zu records), rows + declaration + XML %.2f s (%.1f MB), "
      "write + schema check %.2f s\n",
      t_collect, docs->size(), t_xml, static_cast<double>(xml->size()) / 1e6, t_check);
  // The processor time of this process as well: on a busy machine the
  // elapsed time also counts the other programs' turns.
  std::printf("JPK_V7M total %.2f s elapsed, %.2f s processor time (goal: under 5 s)\n", total,
              cpu);
  // Only the directory the bench made for itself is removed. A run ended by die never reaches this
  // line.
  if (own_dir) fs::remove_all(dir);
  return 0;
}
