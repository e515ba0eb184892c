// A month's e-invoices generated at once (the register's Alt-F10 and
// `velt --ksef`): builds a month with pending sale invoices among invoices
// already generated, then times KSEF_MIESIAC writing, checking and marking
// every pending one, and one document generated on its own.
//
//   ksef_bench [--docs N] [--lines N] [--done N] [--cards N] [--dir DIR] [--smoke]
// Defaults: 300 pending invoices of 5 lines, 3000 invoices already
// generated, 2000 cards, 500 customers.
// --smoke: 20 pending invoices, 100 already generated, 200 cards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/numbers.h"
#include "core/period.h"
#include "core/text.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/layouts.h"
#include "tax/firmajpk.h"
#include "tax/ksef.h"
#include "tax/xml_check.h"

namespace {

namespace fs = std::filesystem;
using velt::xbase::DbfFile;
using velt::xbase::Record;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since t, measured on the steady clock.
double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Stops the bench with its name and the message, exit status 1.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "ksef_bench: %s\n", what.c_str());
  std::exit(1);
}

// Any failed Status ends the run with its message.
void check(const velt::Status& st) {
  if (!st.ok()) die(st.error().message());
}

// Creates an empty table of `table`'s layout at dir/file.dbf, making subdirectories as needed, and
// opens it exclusively. The path is joined to dir itself, so the build needs no data directory
// set. With the marker test always false, the layout is the one used when no marker files exist.
DbfFile create(const fs::path& dir, const std::string& table, const std::string& file) {
  const velt::store::MarkerTest none = [](std::string_view) { return false; };
  std::vector<velt::xbase::FieldSpec> fields;
  for (const auto& f : velt::store::layout(table, none).fields) fields.push_back({f.name, f.type, f.len, f.dec});
  const fs::path p = dir / (file + ".dbf");
  fs::create_directories(p.parent_path());
  check(DbfFile::create(p.string(), fields));
  auto t = DbfFile::open(p.string(), {.exclusive = true});
  if (!t) die(t.error().message());
  return std::move(*t);
}

void put(Record& r, const char* f, const std::string& v) {
  check(r.put_str(f, v));
}
void put(Record& r, const char* f, double v) {
  check(r.put_num(f, v));
}

// Pending invoices, lines per invoice, invoices already generated, stock cards and customers. Only
// the first four can be set on the command line.
struct Sizes {
  long docs = 300, lines = 5, done = 3000, cards = 2000, customers = 500;
};

// The REGON of customer i, 7 apart per customer; for example, i = 3 → "5250000021". The card in zo
// and every header of that customer get the same value.
std::string nip(long i) {
  return std::to_string(5250000000L + i * 7);
}

void build(const fs::path& dir, const Sizes& n) {
  // The fixed seed makes every run build the same month.
  std::mt19937 rng(42);
  {
    DbfFile firma = create(dir, "firma", "firma");
    Record r = firma.blank_record();
    put(r, "NODB", std::string("HURTOWNIA TESTOWA"));
    put(r, "REGON", std::string("526-104-08-28"));
    put(r, "UODB", std::string("Prosta 1"));
    put(r, "KODB", std::string("00-001"));
    put(r, "MODB", std::string("Warszawa"));
    put(r, "NRBO", std::string("61 1090 1014 0000 0712 1981 2874"));
    put(r, "BODB", std::string("BANK PIERWSZY"));
    put(r, "BMR", std::string("03.25"));
    if (!firma.append(r)) die("firma");
  }
  // TWORZ_FIRMAJPK runs first, then ZAPISZ_FIRMAJPK writes d into the same directory. Either one
  // failing stops the bench.
  check(velt::tax::TWORZ_FIRMAJPK(dir.string()));
  velt::tax::DaneFirmyJpk d;
  d.kod_us = "1471";
  d.regon = "012345678";
  d.email = "biuro@firma.pl";
  check(velt::tax::ZAPISZ_FIRMAJPK(dir.string(), d));
  {
    // A single kind, FV, which is the only kind the headers use.
    DbfFile slow = create(dir, "slow", "25/03/slow");
    Record r = slow.blank_record();
    put(r, "RD", std::string("FV "));
    put(r, "R_P", std::string("R"));
    put(r, "S_Z", std::string("S"));
    put(r, "KTO", std::string("O"));
    put(r, "OPIS", std::string("FAKTURA VAT"));
    put(r, "KSEF_TN", std::string("T"));
    if (!slow.append(r)) die("slow");
  }
  {
    // Cards T000000 to the card count minus one, zero-padded to six digits, in store 1, each at
    // rate 23. The lines draw their item codes from this same range.
    DbfFile as = create(dir, "as", "25/03/as");
    Record r = as.blank_record();
    for (long i = 0; i < n.cards; ++i) {
      r.blank();
      put(r, "MAG", std::string("1"));
      put(r, "INDEKS", "T" + velt::PADL(std::to_string(i), 6, '0'));
      put(r, "NAZWA", "TOWAR " + std::to_string(i));
      put(r, "JM", std::string("SZT"));
      put(r, "PODATEK0", std::string("23"));
      if (!as.append(r)) die("as");
    }
  }
  {
    // Customers K0 up to the customer count minus one. Each has the same address and a REGON from
    // nip(i).
    DbfFile zo = create(dir, "zo", "25/03/zo");
    Record r = zo.blank_record();
    for (long i = 0; i < n.customers; ++i) {
      r.blank();
      put(r, "ODB", "K" + std::to_string(i));
      put(r, "NODB", "ODBIORCA " + std::to_string(i));
      put(r, "UODB", std::string("Lipowa 2"));
      put(r, "KODB", std::string("26-600"));
      put(r, "MODB", std::string("Radom"));
      put(r, "REGON", nip(i));
      if (!zo.append(r)) die("zo");
    }
  }
  DbfFile dowod = create(dir, "dowod", "25/03/dowod");
  DbfFile dow = create(dir, "dow", "25/03/dow");
  Record h = dowod.blank_record();
  Record l = dow.blank_record();
  // Rate 23 appears three times in five, so about 60% of lines are at 23 and about 20% each at 8
  // and 5.
  const char* rates[] = {"23", " 8", " 5", "23", "23"};
  // The invoices already generated come first, the pending ones after.
  for (long i = 0; i < n.done + n.docs; ++i) {
    // With the defaults, i from 0 to 2999 are already generated and i from 3000 to 3299 are
    // pending, numbered 00003001 to 00003300.
    const bool pending = i >= n.done;
    const std::string nrd = velt::PADL(std::to_string(i + 1), 8);
    // Day 1 + i % 28 of March 2025, so every date is valid.
    const std::string data = "202503" + velt::STR2(1 + i % 28);
    // One customer is drawn per invoice. The header copies that customer's name, address and REGON
    // as zo holds them, and its lines carry the same ODB.
    const long k = static_cast<long>(rng() % n.customers);
    h.blank();
    put(h, "RD", std::string("FV "));
    put(h, "NRD", nrd);
    put(h, "R_P", std::string("R"));
    put(h, "S_Z", std::string("S"));
    put(h, "KTO", std::string("O"));
    put(h, "MAG", std::string("1"));
    put(h, "ODB", "K" + std::to_string(k));
    put(h, "NODB", "ODBIORCA " + std::to_string(k));
    put(h, "UODB", std::string("Lipowa 2"));
    put(h, "KODB", std::string("26-600"));
    put(h, "MODB", std::string("Radom"));
    put(h, "REGON", nip(k));
    check(h.put_date("DATA", data));
    put(h, "SPZ", std::string("P"));
    put(h, "TEZ", 14.0);
    // KSEF_TN is "T" on invoices already generated and blank on pending ones. main checks the
    // result of KSEF_MIESIAC against the pending count.
    put(h, "KSEF_TN", std::string(pending ? " " : "T"));
    if (!dowod.append(h)) die("dowod");
    // Every invoice has exactly n.lines lines.
    for (long j = 0; j < n.lines; ++j) {
      // Quantity is 1 to 20 and price 1.00 to 100.99. Value and VAT are rounded to 2 places; for
      // example, 3 × 5.00 = 15.00 at rate 8 gives 1.20.
      const double qty = 1 + rng() % 20;
      const double price = 1 + static_cast<double>(rng() % 10000) / 100.0;
      const double value = velt::ROUND(qty * price, 2);
      const char* rate = rates[rng() % 5];
      l.blank();
      put(l, "RD", std::string("FV "));
      put(l, "NRD", nrd);
      put(l, "R_P", std::string("R"));
      put(l, "S_Z", std::string("S"));
      put(l, "KTO", std::string("O"));
      check(l.put_date("DATA", data));
      put(l, "ODB", "K" + std::to_string(k));
      put(l, "MAG", std::string("1"));
      put(l, "INDEKS", "T" + velt::PADL(std::to_string(rng() % n.cards), 6, '0'));
      put(l, "NAZWA", std::string("TOWAR"));
      put(l, "JM", std::string("SZT"));
      put(l, "NB", std::string("N"));
      put(l, "ILOSC", qty);
      put(l, "CENA", price);
      put(l, "WARTOSC", value);
      put(l, "PODATEK0", std::string(rate));
      put(l, "PODATEK", velt::ROUND(value * velt::VAL(rate) / 100, 2));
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
    // Reads the next argument as a number with std::atol, and stops the bench when no argument
    // follows.
    const auto value = [&] {
      if (i + 1 >= argc) die("a value is missing after " + a);
      return std::atol(argv[++i]);
    };
    if (a == "--smoke") {
      // --smoke sets all five sizes. Options after it still override the first four.
      n = {20, 5, 100, 200, 50};
    } else if (a == "--docs") {
      n.docs = value();
    } else if (a == "--lines") {
      n.lines = value();
    } else if (a == "--done") {
      n.done = value();
    } else if (a == "--cards") {
      n.cards = value();
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      die("usage: ksef_bench [--docs N] [--lines N] [--done N] [--cards N] [--dir DIR] [--smoke]");
    }
  }
  // The check runs after all options, so --smoke and later overrides are judged together. The
  // customer count is not checked because only the defaults and --smoke set it.
  if (n.docs < 1 || n.lines < 1 || n.cards < 1 || n.done < 0) die("sizes must be positive");
  const bool own_dir = dir.empty();
  // Without --dir, the bench works in a directory named after its process id under the system
  // temporary directory and removes it at the end. A given directory is kept.
  if (own_dir) dir = fs::temp_directory_path() / ("ksef_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto t0 = Clock::now();
  build(dir, n);
  std::printf("month built: %ld pending invoices of %ld lines, %ld generated before, in %.2f s\n", n.docs,
              n.lines, n.done, since(t0));
  // The schema directory is looked up before the timed call, so if it is absent the bench stops
  // before any timing.
  if (auto kit = velt::tax::schema_dir(); !kit) die(kit.error().message());
  velt::sys::set_data_dir(dir);

  using namespace velt::tax;
  const auto start = Clock::now();
  const std::clock_t cpu_start = std::clock();
  // Only this call falls inside the timed span. It covers all of March 2025, the month every
  // invoice is dated in.
  auto m = KSEF_MIESIAC(velt::Period{2025, 3});
  const double total = since(start);
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  // The elapsed and processor figures are taken before the result is checked, so they cover the
  // call alone.
  if (!m) die(m.error().message());
  // The result must hold exactly one entry per pending invoice, no more and no fewer.
  if (static_cast<long>(m->size()) != n.docs)
    die("expected " + std::to_string(n.docs) + " documents, got " + std::to_string(m->size()));
  // Every entry's wynik must be ok. The first failing one stops the bench with its kind, number
  // and reason.
  for (const KsefPozycja& p : *m)
    if (!p.wynik.ok()) die(p.dok.rd + p.dok.nrd + ": " + p.wynik.powod);
  // The per-invoice figure is total time divided by count; for example, 300 invoices in 1.5 s
  // gives 5.0 ms each.
  std::printf("month: %zu e-invoices written, checked and marked in %.2f s elapsed (%.1f ms each), "
              "%.2f s processor time\n",
              m->size(), total, 1000 * total / static_cast<double>(m->size()), cpu);

  // One document on its own, as F10 and saving make it.
  const KsefDokument& last = m->back().dok;
  // The last pending invoice is run again on its own, with oznacz false, and timed apart from the
  // month.
  const auto one = Clock::now();
  const KsefWynik w = KSEF(last, KsefOpcje{.oznacz = false});
  if (!w.ok()) die(w.powod);
  std::printf("one document on its own: %.1f ms\n", 1000 * since(one));
  // Only the directory the bench made for itself is removed.
  if (own_dir) fs::remove_all(dir);
  return 0;
}
