// The period VAT register and the profitability report over a full month:
// times each printout over the month that month_bench builds.
//
//   month_bench --dir DIR --no-close     (builds the month and its indexes)
//   vat_bench --dir DIR [--rd FV]
//
// Prints the time of the sales register of the whole month (basic layout),
// of the extended register, and of the profitability report (building and
// printing by key), each with its rate of lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "core/date.h"
#include "core/params.h"
#include "core/text.h"
#include "platform/console/headless.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/strumien.h"
#include "reports/zyskownosc.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "tax/rejestry.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace store = velt::store;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "vat_bench: %s\n", what.c_str());
  std::exit(1);
}

long linie_miesiaca() {
  velt::xbase::WorkArea* dow = store::AREA(5);
  if (dow == nullptr) return 0;
  auto n = dow->reccount();
  return n ? static_cast<long>(*n) : 0;
}

// CPU seconds since c: steadier than the clock when other work shares the machine.
double cpu_since(std::clock_t c) { return static_cast<double>(std::clock() - c) / CLOCKS_PER_SEC; }

double czas_wydruku(const std::function<void()>& f, std::uintmax_t& bajty, double& cpu) {
  if (!velt::print::INITDRUK("rob\\wydruk01.prn").ok()) die("print file");
  const auto t = Clock::now();
  const std::clock_t c = std::clock();
  f();
  const double s = since(t);
  cpu = cpu_since(c);
  if (!velt::print::CLOSEDRUK().ok()) die("print file");
  std::error_code ec;
  bajty = std::filesystem::file_size(velt::sys::resolve("rob\\wydruk01.prn"), ec);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, rd = "FV";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] {
      if (i + 1 >= argc) die("missing value after " + a);
      return std::string(argv[++i]);
    };
    if (a == "--dir") {
      dir = next();
    } else if (a == "--rd") {
      rd = next();
    } else {
      std::printf("vat_bench --dir DIR [--rd FV]\n"
                  "DIR: a month built by month_bench --dir DIR --no-close\n");
      return a == "--help" || a == "-h" ? 0 : 1;
    }
  }
  if (dir.empty()) die("--dir is required (a month built by month_bench --no-close)");
  velt::sys::set_data_dir(dir);
  velt::console::install_headless();
  store::STACJA = 1;
  velt::Date::set_today(velt::Date::from_ymd(2024, 6, 10));
  if (!store::INIT_DBF("24\\05")) die("the month 24\\05 does not open in " + dir);
  store::HH = "24\\05";
  const long linie = linie_miesiaca();
  std::printf("month 24\\05 in %s: %ld lines\n", dir.c_str(), linie);

  velt::tax::OpcjeRejestru o;
  o.rd = velt::PADR(rd, 3);
  o.od = velt::Date::from_ymd(2024, 5, 1);
  o.do_ = velt::Date::from_ymd(2024, 5, 31);
  std::uintmax_t bajty = 0;
  for (int wersja : {1, 2}) {
    o.wersja = wersja;
    double cpu = 0;
    const double s = czas_wydruku([&] { velt::tax::DRUK_REJESTRU(o); }, bajty, cpu);
    std::printf("period register %s (%s)   %8.2f s  (CPU %.2f s)  %.0f lines/s  %ju bytes\n",
                rd.c_str(), wersja == 1 ? "basic   " : "extended", s, cpu,
                static_cast<double>(linie) / s, bajty);
  }

  velt::reports::UstawieniaZysku u;
  u.od = o.od;
  u.do_ = o.do_;
  u.k = 2;
  auto t = Clock::now();
  const std::clock_t c = std::clock();
  if (!velt::reports::BUDUJ_DMG(u)) die("the profitability report could not be built");
  const double zbudowano = since(t), cpu_b = cpu_since(c);
  double cpu_d = 0;
  const double druk = czas_wydruku([] { velt::reports::DR_DM_G(2); }, bajty, cpu_d);
  velt::reports::ZAMKNIJ_DMG();
  std::printf(
      "profitability report         %8.2f s  (CPU %.2f s)  %.0f lines/s (build %.2f s, print %.2f "
      "s)\n",
      zbudowano + druk, cpu_b + cpu_d, static_cast<double>(linie) / (zbudowano + druk), zbudowano,
      druk);
  store::ZAMKNIJ_WSZYSTKO();
  return 0;
}
