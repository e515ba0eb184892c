// `velt --ksef [MM.YY] [--data DIR]`: the month's pending e-invoices, then
// the numbers the sending program obtained for them.
#include "tax/ksef_cli.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/cp852.h"
#include "platform/sys/names.h"
#include "settings/parameter_file.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "tax/ksef.h"
#include "tax/ksef_csv.h"

namespace velt::tax {

namespace {

// Program texts are CP852; the terminal reads UTF-8.
std::string na_ekran(std::string_view cp852) { return cp852::to_utf8(cp852); }

// Gives the document as "FV-12" from "FV " and "      12": both parts trimmed, but unlike
// KSEF_NAZWA no upper case and no ".XML".
std::string nazwa_dok(const KsefDokument& d) { return ALLTRIM(d.rd) + "-" + ALLTRIM(d.nrd); }

}  // namespace

// Any argument after the program name counts, wherever it stands.
bool JEST_KSEF_BEZ_EKRANU(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--ksef") return true;
  return false;
}

int KSEF_BEZ_EKRANU(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string okres, dane;
  bool dobre = true, jest_ksef = false;
  // Stops at the first argument that does not fit: a second "--ksef", a second "--data", "--data"
  // with nothing after it, or anything else leaves `dobre` false.
  for (int i = 1; i < argc && dobre; ++i) {
    const std::string_view a = argv[i];
    if (a == "--ksef" && !jest_ksef) {
      jest_ksef = true;
      // The next argument is taken as the month only when it does not start with "--", so "--ksef
      // --data X" keeps today's month.
      if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") okres = argv[++i];
    } else if (a == "--data" && i + 1 < argc && dane.empty()) {
      dane = argv[++i];
    } else {
      dobre = false;
    }
  }
  std::optional<Period> mm;
  if (okres.empty()) {
    mm = Period::of(Date::today());
  } else if (okres.size() == 5 && okres[2] == '.') {
    // MM.YY is rearranged into YY\MM for Period::parse: "03.25" gives "25\03". Any other length,
    // or no dot in the third place, leaves `mm` empty and ends in the usage message.
    mm = Period::parse(okres.substr(3, 2) + "\\" + okres.substr(0, 2));
  }
  if (!dobre || !mm || mm->month < 1 || mm->month > 12) {
    err << "usage: velt --ksef [MM.YY] [--data DIR]\n";
    return kKsefKodUzycie;
  }
  // The data directory is entered before the data directory is set from the current path, so the
  // relative KSEF folders and tables resolve inside it.
  if (!dane.empty() && ::chdir(dane.c_str()) != 0) {
    err << "velt --ksef: " << dane << ": cannot enter the data directory\n";
    return kKsefKodBlad;
  }
  sys::set_data_dir(std::filesystem::current_path());
  // Without a parameter file the parameters keep their defaults; a file
  // that is there but refused stops the run.
  const ParamLoad p =
      FILE_X(std::string(kParameterFile)) ? load_parameters() : ParamLoad{true, {}, {}};
  if (!p.ok) {
    err << "velt --ksef: parametr.mem: " << p.reason << "\n";
    return kKsefKodBlad;
  }

  // Generating: every pending document of the month, as Alt-F10 does.
  const auto pozycje = KSEF_MIESIAC(*mm);
  if (!pozycje.ok()) {
    err << "velt --ksef: " << na_ekran(pozycje.error().message()) << "\n";
    return kKsefKodBlad;
  }
  // The exit code only grows in seriousness: 5 returns at once, 4 is set by any document not
  // written, and 6 is set only while the code is still 0.
  int kod = kKsefKodOk;
  int zapisane = 0, niezapisane = 0;
  for (const KsefPozycja& k : *pozycje) {
    const std::string nazwa = nazwa_dok(k.dok);
    const KsefWynik& w = k.wynik;
    switch (w.stan) {
      case KsefStan::kZapisany:
        ++zapisane;
        out << nazwa << ": zapisany " << w.plik << " (FA (" << w.schemat << "))\n";
        break;
      // Counted neither as written nor as not written, and the exit code stays as it is.
      case KsefStan::kNiePodlega:
        out << nazwa << ": nie podlega KSeF: " << na_ekran(w.powod) << "\n";
        break;
      case KsefStan::kOdmowa:
      case KsefStan::kBlad:
        ++niezapisane;
        out << nazwa << (w.stan == KsefStan::kOdmowa ? ": odmowa: " : ": blad: ")
            << na_ekran(w.powod) << "\n";
        kod = kKsefKodNiewygenerowany;
        break;
    }
  }

  // The numbers file of the month, when the sending program has written it.
  store::HH = mm->text();
  const std::string plik = PLIK_NUMEROW(store::HH);
  int odrzucone = 0;
  // A missing numbers file is only reported; the exit code stays as the generating left it.
  if (!sys::find_any_case(plik)) {
    err << "velt --ksef: " << plik << ": brak pliku numerow, numery nie wczytane\n";
  } else if (!store::open_table(6, "dowod", false, 5)) {
    err << "velt --ksef: " << store::HH << ": nie otwarto tabeli dowod\n";
    return kKsefKodBlad;
  } else {
    const auto wyniki = KSEF_CZYT_CSV(plik);
    // The tables are closed before the result is checked, so a failed reading closes them too.
    store::ZAMKNIJ_WSZYSTKO();
    if (!wyniki.ok()) {
      err << "velt --ksef: " << na_ekran(wyniki.error().message()) << "\n";
      return kKsefKodBlad;
    }
    for (const WynikWiersza& w : *wyniki) {
      out << "numery " << na_ekran(OPIS_WYNIKU(w)) << "\n";
      if (w.stan == WynikWiersza::Stan::kOdrzucony) ++odrzucone;
    }
    // A month with a document not written keeps 4 even when lines of the numbers file were
    // refused.
    if (odrzucone > 0 && kod == kKsefKodOk) kod = kKsefKodNumery;
  }
  // The summary reaches standard error on every run that got this far, even when nothing was
  // pending.
  err << "velt --ksef: " << mm->text() << ": zapisane " << zapisane << ", niezapisane "
      << niezapisane << ", odrzucone wiersze numerow " << odrzucone << "\n";
  return kod;
}

}  // namespace velt::tax
