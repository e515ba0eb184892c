// A month of trade at full size: builds the period's tables, then times the
// full rebuild of the indexes, the stock recalculation and the close of
// the month. Prints times and rates.
//
//   month_bench [--docs N] [--lines N] [--cards N] [--order N|T|K] [--dir DIR]
//               [--smoke] [--no-close]
// Defaults: 100000 documents, 1000000 lines, 20000 cards, order "T".
// --smoke: 1000 documents, 10000 lines, 500 cards.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/date.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/headless.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/ntx.h"
#include "platform/xbase/workarea.h"
#include "store/close.h"
#include "store/korekta.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "store/workspace.h"

namespace {

using velt::xbase::DbfFile;
using velt::xbase::Record;
using namespace velt::bench;
namespace store = velt::store;

struct Sizes {
  long docs = 100000;
  long lines = 1000000;
  long cards = 20000;
};

struct Kind {
  const char* rd;
  const char* rp;
  const char* sz;
  const char* kto;
  const char* cuv;
};
constexpr Kind kKinds[] = {{"PZ", "P", "Z", "D", "C"},
                           {"FV", "R", "S", "O", "U"},
                           {"WZ", "R", "D", "O", "C"},
                           {"MM", "M", "D", "P", "C"}};

void build_month(const Sizes& n) {
  std::mt19937 rng(42);
  {
    DbfFile firma = create("firma", "firma");
    Record r = firma.blank_record();
    put(r, "BMR", std::string("05.24"));
    put(r, "NODB", std::string("FIRMA TESTOWA"));
    if (!firma.append(r)) die("firma");
  }
  for (const char* t : {"zo", "zd", "zp", "zf", "fa_n", "pk"})
    create(t, std::string("24\\05\\") + t);
  create("zn", "zn");
  create("prawa", "prawa");
  {
    DbfFile slow = create("slow", "24\\05\\slow");
    for (const Kind& k : kKinds) {
      Record r = slow.blank_record();
      put(r, "RD", std::string(k.rd));
      put(r, "R_P", std::string(k.rp));
      put(r, "S_Z", std::string(k.sz));
      put(r, "KTO", std::string(k.kto));
      put(r, "CUV", std::string(k.cuv));
      put(r, "OPIS", std::string("DOKUMENT ") + k.rd);
      if (!slow.append(r)) die("slow");
    }
  }
  auto indeks = [](long i) { return "T" + velt::PADL(std::to_string(i), 6, '0'); };
  {
    DbfFile as = create("as", "24\\05\\as");
    Record r = as.blank_record();
    for (long i = 0; i < n.cards; ++i) {
      r.blank();
      const double qty = static_cast<double>(rng() % 200);
      const double price = 1 + static_cast<double>(rng() % 10000) / 100.0;
      put(r, "MAG", std::string(i % 2 ? "2" : "1"));
      put(r, "INDEKS", indeks(i / 2));
      put(r, "NAZWA", "TOWAR " + std::to_string(i / 2));
      put(r, "JM", std::string("SZT"));
      put(r, "PODATEK0", std::string("23"));
      put(r, "B_BO_I", qty);
      put(r, "B_BO_W", qty * price);
      put(r, "ILOSC", qty);
      put(r, "CENA0", price);
      put(r, "CENA_01", price);
      put(r, "CENA", price * 1.3);
      if (!as.append(r)) die("as");
    }
  }
  DbfFile dowod = create("dowod", "24\\05\\dowod");
  DbfFile dow = create("dow", "24\\05\\dow");
  Record h = dowod.blank_record();
  Record l = dow.blank_record();
  long written = 0;
  for (long d = 0; d < n.docs; ++d) {
    const Kind& k = kKinds[d % 10 < 2 ? 0 : d % 10 < 7 ? 1 : d % 10 < 9 ? 2 : 3];
    const std::string nrd = velt::PADL(std::to_string(d + 1), 8);
    const std::string data = "202405" + velt::PADL(std::to_string(1 + rng() % 31), 2, '0');
    const std::string mag = rng() % 2 ? "2" : "1";
    const std::string odb =
        std::string(k.rd) == "MM" ? (mag == "1" ? "2" : "1") : "K" + std::to_string(rng() % 5000);
    h.blank();
    put(h, "R_P", std::string(k.rp));
    put(h, "S_Z", std::string(k.sz));
    put(h, "RD", std::string(k.rd));
    put(h, "NRD", nrd);
    check(h.put_date("DATA", data));
    put(h, "MAG", mag);
    put(h, "KTO", std::string(k.kto));
    put(h, "ODB", odb);
    if (!dowod.append(h)) die("dowod");
    // Lines spread evenly over the documents.
    const long upto = (d + 1) * n.lines / n.docs;
    for (int lp = 1; written < upto; ++written, ++lp) {
      const long card = static_cast<long>(rng() % static_cast<unsigned>(n.cards / 2));
      const double qty = 1 + rng() % 20;
      const double price = 1 + static_cast<double>(rng() % 10000) / 100.0;
      l.blank();
      put(l, "R_P", std::string(k.rp));
      put(l, "S_Z", std::string(k.sz));
      put(l, "RD", std::string(k.rd));
      put(l, "NRD", nrd);
      check(l.put_date("DATA", data));
      put(l, "MAG", mag);
      put(l, "LP", velt::PADL(std::to_string(lp), 3));
      put(l, "KTO", std::string(k.kto));
      put(l, "ODB", odb);
      put(l, "INDEKS", indeks(card));
      put(l, "NAZWA", "TOWAR " + std::to_string(card));
      put(l, "JM", std::string("SZT"));
      put(l, "ILOSC", qty);
      put(l, "CENA", price);
      put(l, "NB", std::string("N"));
      put(l, "WARTOSC", qty * price);
      put(l, "PODATEK0", std::string("23"));
      put(l, "PODATEK", velt::ROUND(qty * price * 0.23, 2));
      if (!dow.append(l)) die("dow");
    }
  }
}

// The entries of every index file the rebuild wrote (data directory and
// period), counted after the timing.
std::uint64_t index_entries(const std::string& dir) {
  std::uint64_t keys = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".ntx") continue;
    auto idx = velt::xbase::NtxIndex::open(e.path().string(), true);
    if (!idx) die(idx.error().message());
    check(idx->for_each([&](std::string_view, std::uint32_t) {
      ++keys;
      return true;
    }));
  }
  return keys;
}

// The last message the program showed, for a step that failed.
void show_screen(const velt::console::HeadlessBackend& screen) {
  for (int r = 0; r < 25; ++r) {
    const std::string row = screen.row_text(r);
    if (row.find_first_not_of(' ') != std::string::npos) std::printf("  |%s\n", row.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Sizes n;
  std::string dir;
  bool close = true;
  std::string order = "T";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf(
          "month_bench [--docs N] [--lines N] [--cards N] [--order N|T|K] [--dir DIR]\n"
          "            [--smoke] [--no-close]\n"
          "Builds a month of trade, then times the full index rebuild, the stock\n"
          "recalculation and the month close. Default 100000 documents, 1000000\n"
          "lines, 20000 cards; --smoke: 1000, 10000, 500.\n");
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
    } else if (a == "--order") {
      order = next();
    } else if (a == "--dir") {
      dir = next();
    } else if (a == "--smoke") {
      n = Sizes{1000, 10000, 500};
    } else if (a == "--no-close") {
      close = false;
    } else {
      die("unknown option " + a);
    }
  }
  if (n.docs < 1 || n.lines < n.docs || n.cards < 2) die("sizes: lines >= docs >= 1, cards >= 2");
  bool temporary = false;
  if (dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "month_bench_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) die("no temporary directory");
    dir = tmpl;
    temporary = true;
  }
  // A temporary directory goes however the run ends (short of die()).
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      if (!dir.empty()) std::filesystem::remove_all(dir);
    }
  } cleanup{temporary ? dir : std::string()};
  velt::sys::set_data_dir(dir);
  // Messages and progress go to a screen nobody watches; its clock does not
  // wait.
  velt::console::HeadlessBackend& screen = velt::console::install_headless();

  std::printf("month: %ld documents, %ld lines, %ld cards in %s\n", n.docs, n.lines, n.cards,
              dir.c_str());
  auto t = Clock::now();
  build_month(n);
  std::printf("build of the tables          %8.2f s\n", since(t));

  // The close is run early in the next month, as an operator would.
  velt::Date::set_today(velt::Date::from_ymd(2024, 6, 10));
  velt::J_ZLE_UZGO = order;

  // The full rebuild: every index of the data directory and the period, the
  // structure checks and the month's opening; then the tables are opened.
  t = Clock::now();
  bool ok = store::INIT_NTX();
  double s = since(t);
  if (!ok) {
    std::printf("index rebuild FAILED\n");
    show_screen(screen);
    return 1;
  }
  store::ZAMKNIJ_WSZYSTKO();
  const std::uint64_t keys = index_entries(dir);
  std::printf("index rebuild                %8.2f s  %llu keys  %.0f keys/s\n", s,
              static_cast<unsigned long long>(keys), static_cast<double>(keys) / s);

  // The recalculation with the period's tables closed, as the rebuild runs
  // it: each is opened exclusively.
  store::HH = "24\\05";
  t = Clock::now();
  const std::clock_t c = std::clock();
  ok = store::KOREKTA_AS();
  s = since(t);
  const double cpu = static_cast<double>(std::clock() - c) / CLOCKS_PER_SEC;
  const auto& w = store::KOREKTA_WYNIK();
  std::printf(
      "stock recalculation (%s)      %8.2f s  %.0f lines/s  %s, %llu repriced, %llu failures\n",
      order.c_str(), s, static_cast<double>(w.lines) / s, ok ? "ok" : "FAILED",
      static_cast<unsigned long long>(w.repriced), static_cast<unsigned long long>(w.failures));
  // Steadier than the clock when other work shares the machine.
  std::printf("  the same in CPU time       %8.2f s  %.0f lines/s\n", cpu,
              static_cast<double>(w.lines) / cpu);
  if (!ok) show_screen(screen);
  store::ZAMKNIJ_WSZYSTKO();

  if (close && ok) {
    // The close starts from the month open as at work (INIT_DBF, untimed).
    if (!store::INIT_DBF()) {
      std::printf("opening the month FAILED\n");
      show_screen(screen);
      return 1;
    }
    t = Clock::now();
    const bool closed = store::M_CLOSE(true);
    std::printf("month close                  %8.2f s  %s\n", since(t), closed ? "ok" : "FAILED");
    if (!closed) {
      show_screen(screen);
      ok = false;
    }
    store::ZAMKNIJ_WSZYSTKO();
    if (closed) {
      // What the close carried into June, as a check that it did its work.
      auto as = DbfFile::open(path_of("24\\06\\as"), {.read_only = true});
      if (!as) die(as.error().message());
      std::printf("  cards carried into 24\\06: %u of %ld\n", as->record_count(), n.cards);
    }
  }
  return ok ? 0 : 1;
}
