// Cash documents and settlements at work size: a month whose settlement
// table holds 100,000 entries, opened shared as at work; times the saving
// of a cash receipt (number series, partner totals, header and entry
// through the workstation's journal) and the settlement of a partner's
// open entries against each other (entries removed, each written to the
// settled entries, the card's totals).
//
//   cash_bench [--entries N] [--runs N] [--smoke]
// Defaults: 100000 entries (50 a partner), 200 receipts; --smoke: 4000
// entries (2 a partner), 20 receipts. Ten partners are settled.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/date.h"
#include "core/params.h"
#include "core/text.h"
#include "money/kasa.h"
#include "money/rozliczenia.h"
#include "platform/console/headless.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "rights/rights.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace {

using velt::xbase::DbfFile;
using velt::xbase::Record;
using namespace velt::bench;
namespace store = velt::store;
namespace money = velt::money;

struct Sizes {
  long entries = 100000;
  int runs = 200;
};

constexpr int kPartners = 2000;

std::string partner(long i) {
  return "K" + std::to_string(i % kPartners);
}

// The month: partners, the company record with its series and the open
// entries of invoices (each partner's totals agree with its entries).
void build_month(const Sizes& n) {
  {
    DbfFile firma = create("firma", "firma");
    Record r = firma.blank_record();
    put(r, "BMR", std::string("05.24"));
    put(r, "NODB", std::string("FIRMA TESTOWA"));
    put(r, "KP", 0.0);
    put(r, "KW", 0.0);
    if (!firma.append(r)) die("firma");
  }
  for (const char* t : {"zd", "zp", "zf", "fa_nx", "pk", "dow", "as", "slow"}) {
    create(t, std::string("24\\05\\") + t);
  }
  create("zn", "zn");
  create("prawa", "prawa");
  std::vector<double> owed(kPartners, 0);
  {
    DbfFile fa = create("fa_n", "24\\05\\fa_n");
    DbfFile dowod = create("dowod", "24\\05\\dowod");
    Record e = fa.blank_record();
    Record h = dowod.blank_record();
    for (long i = 0; i < n.entries; ++i) {
      const std::string nrd = velt::PADL(std::to_string(i + 1), 8);
      e.blank();
      put(e, "R_P", std::string("R"));
      put(e, "RD", std::string("FV "));
      put(e, "NRD", nrd);
      check(e.put_date("DATA", "20240510"));
      put(e, "MAG", std::string("1"));
      put(e, "KTO", std::string("O"));
      put(e, "ODB", partner(i));
      put(e, "OBWN", 100.0);
      put(e, "ZAP", std::string(" "));
      put(e, "TRESC", std::string("FV ") + std::to_string(i + 1));
      if (!fa.append(e)) die("fa_n");
      h.blank();
      put(h, "R_P", std::string("R"));
      put(h, "RD", std::string("FV "));
      put(h, "NRD", nrd);
      check(h.put_date("DATA", "20240510"));
      put(h, "MAG", std::string("1"));
      put(h, "KTO", std::string("O"));
      put(h, "ODB", partner(i));
      if (!dowod.append(h)) die("dowod");
      owed[i % kPartners] += 100;
    }
  }
  DbfFile zo = create("zo", "24\\05\\zo");
  Record r = zo.blank_record();
  for (int i = 0; i < kPartners; ++i) {
    r.blank();
    put(r, "ODB", partner(i));
    put(r, "NODB", "KLIENT " + std::to_string(i));
    put(r, "OBWN", owed[i]);
    if (!zo.append(r)) die("zo");
  }
}

money::WynikZapisu receipt(const std::string& odb, double amount) {
  money::DowodFinansowy d;
  d.rd = "KP ";
  d.data = velt::Date::from_ymd(2024, 5, 20);
  d.kto = "O";
  d.odb = odb;
  d.tresc = "WPLATA";
  d.kwota = amount;
  return money::ZAPISZ_DOWOD_FIN(d, false);
}

void report(const char* what, const std::vector<double>& times, const std::vector<double>& cpu) {
  double total = 0;
  for (double t : times) total += t;
  std::printf("%-34s median %7.2f ms  max %7.2f ms  %7.1f /s  processor %6.2f ms\n", what,
              median(times) * 1000, *std::max_element(times.begin(), times.end()) * 1000,
              static_cast<double>(times.size()) / total, median(cpu) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  Sizes n;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf(
          "cash_bench [--entries N] [--runs N] [--smoke]\n"
          "Builds a month of N open entries of 2000 partners, then times cash\n"
          "receipts and the settlement of ten partners' entries. Default 100000\n"
          "entries and 200 receipts; --smoke: 4000 and 20.\n");
      return 0;
    }
    auto next = [&] {
      if (i + 1 >= argc) die("missing value after " + a);
      return std::string(argv[++i]);
    };
    if (a == "--entries") {
      n.entries = std::stol(next());
    } else if (a == "--runs") {
      n.runs = std::stoi(next());
    } else if (a == "--smoke") {
      n = Sizes{4000, 20};
    } else {
      die("unknown option " + a);
    }
  }
  if (n.entries < kPartners || n.runs < 1) {
    die("sizes: entries >= 2000, runs >= 1");
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "cash_bench_XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) die("no temporary directory");
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{tmpl};
  velt::sys::set_data_dir(tmpl);
  velt::console::install_headless();
  velt::Date::set_today(velt::Date::from_ymd(2024, 5, 20));
  velt::rights::M_NR = "1";
  velt::rights::M_PRAWA = std::string(20, 'T');

  std::printf("month: %ld open entries of %d partners\n", n.entries, kPartners);
  auto t = Clock::now();
  build_month(n);
  if (!store::INIT_NTX()) die("index rebuild and opening of the month");
  for (auto [slot, key] :
       {std::pair{1, "firma"}, {8, "fa_nx"}, {10, "pk"}, {104, "zp"}, {203, "zf"}}) {
    if (store::AREA(slot) == nullptr && !store::open_table(slot, key, false, 1)) die(key);
  }
  std::printf("build and indexes                  %8.2f s\n", since(t));

  // Cash receipts: 4 changes each (series, card, header, entry).
  std::vector<double> times, cpu;
  for (int r = 0; r < n.runs; ++r) {
    t = Clock::now();
    const double c = cpu_now();
    if (!receipt(partner(r + 1), 10).ok) die("receipt not saved");
    times.push_back(since(t));
    cpu.push_back(cpu_now() - c);
  }
  report("cash receipt", times, cpu);

  // Settlements: a receipt for the whole of a partner's entries, then the
  // entries and the receipt settled (removed, written to fa_nx).
  times.clear();
  cpu.clear();
  const long each = n.entries / kPartners;
  for (int r = 0; r < 10; ++r) {
    const std::string odb = partner(kPartners - 1 - r);
    if (!receipt(odb, 100.0 * static_cast<double>(each)).ok) die("receipt");
    if (!money::ZO_FA_N("O", odb)) die("settlement list");
    money::ZAZNACZ_WSZYSTKO();
    t = Clock::now();
    const double c = cpu_now();
    if (!money::ROZLICZANIE()) die("settlement failed");
    times.push_back(since(t));
    cpu.push_back(cpu_now() - c);
  }
  std::printf("settlements of %ld entries and a receipt:\n", each);
  report("settlement of a partner", times, cpu);
  store::ZAMKNIJ_WSZYSTKO();
  return 0;
}
