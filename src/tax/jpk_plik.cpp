/*
 * Writes tax files under a temporary name and offers them only after a schema check, and runs the
 * whole production from the command line. JPK_BEZ_EKRANU parses the arguments, enters the data
 * folder, and loads the parameters and company data. It then builds the month's settings and
 * branches into the VAT file (with its EU summary), the invoice file or the warehouse file. Each
 * branch collects documents with ZBIERZ_JPK, renders them to XML and hands the text to zapisz.
 * zapisz turns the outcome of ZAPISZ_SPRAWDZONY into an exit code and a line on `out` or `err`.
 */
#include "tax/jpk_plik.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "settings/parameter_file.h"
#include "tax/firmajpk.h"
#include "tax/jpk.h"
#include "tax/xml.h"

namespace velt::tax {

namespace fs = std::filesystem;

Result<XmlCheck> ZAPISZ_SPRAWDZONY(const std::string& path, const std::string& xml) {
  const std::string tmp = path + ".tmp";
  // The temporary file is written first, so a write failure returns before anything carries the
  // final name.
  if (Status st = sys::write_file_atomic(tmp, xml); !st) return st.error();
  // The check reads the temporary file, not `path`, so a file that fails is never seen under its
  // real name.
  auto check = validate_xml_file(tmp);
  if (!check || !check->valid) {
    // Never left under any name: an unchecked or invalid file is not offered.
    if (Status rm = sys::remove_file(tmp); !rm) {
      if (!check) return check.error();
      check->problems.push_back(
          {0, "", "the invalid file could not be removed: " + rm.error().message()});
    }
    return check;
  }
  // The rename happens only after a valid check; if it fails, the error is returned and the
  // checked file stays under ".tmp".
  if (Status st = sys::rename_file(tmp, path); !st) return st.error();
  return check;
}

// For example, 14:05 local time gives "1405". The modulo keeps each field to two digits, so the
// four characters and terminator fit in `b`.
std::string GODZINA_PLIKU(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[8];
  std::snprintf(b, sizeof b, "%02d%02d", tm.tm_hour % 24, tm.tm_min % 60);
  return b;
}

namespace {

// Trailing slashes of either kind are stripped before resolving, so "JPK\\" and "JPK" give the
// same folder; a blank parameter means the data folder itself.
std::string folder(std::string_view param) {
  std::string f = ALLTRIM(param);
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  if (f.empty()) return sys::data_dir().string();
  return sys::resolve(f).string();
}

std::string lista(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

// Writes, checks, reports; the exit code.
int zapisz(const std::string& path, const std::string& xml, std::ostream& out, std::ostream& err) {
  auto check = ZAPISZ_SPRAWDZONY(path, xml);
  if (!check) {
    err << "velt --jpk: " << check.error().message() << "\n";
    return kJpkBlad;
  }
  if (!check->valid) {
    err << "velt --jpk: " << fs::path(path).filename().string()
        << " nie przechodzi kontroli schematu, plik nie zostal zapisany:\n"
        << check->summary(5) << "\n";
    return kJpkNiepoprawny;
  }
  out << path << "\n";
  return kJpkOk;
}

}  // namespace

bool JEST_JPK_BEZ_EKRANU(int argc, char** argv) {
  // Any argument equal to "--jpk" counts, wherever it stands.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--jpk") return true;
  return false;
}

int JPK_BEZ_EKRANU(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string rodzaj, okres, dane;
  // "--jpk" consumes the next two arguments and "--data" the next one. Anything else, including a
  // flag without enough values after it, clears `rodzaj`, so the run ends in the usage message.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--jpk" && i + 2 < argc) {
      rodzaj = argv[++i];
      okres = argv[++i];
    } else if (a == "--data" && i + 1 < argc) {
      dane = argv[++i];
    } else {
      rodzaj.clear();
      break;
    }
  }
  rodzaj = UPPER(rodzaj);
  const bool znany = rodzaj == "V7M" || rodzaj == "V7K" || rodzaj == "FA" || rodzaj == "MAG";
  std::optional<Period> mm;
  // "MM.YY" is rebuilt as "YY\\MM" for Period::parse; for example "03.24" becomes "24\\03". A
  // period without the dot in third place leaves `mm` empty.
  if (okres.size() == 5 && okres[2] == '.')
    mm = Period::parse(okres.substr(3, 2) + "\\" + okres.substr(0, 2));
  if (!znany || !mm || mm->month < 1 || mm->month > 12) {
    err << "usage: velt --jpk V7M|V7K|FA|MAG MM.YY [--data DIR]\n";
    return kJpkUzycie;
  }
  // The folder is entered before set_data_dir and before the parameter file is looked up, so both
  // are taken relative to DIR.
  if (!dane.empty() && ::chdir(dane.c_str()) != 0) {
    err << "velt --jpk: " << dane << ": cannot enter the data directory\n";
    return kJpkBlad;
  }
  sys::set_data_dir(fs::current_path());
  // Without a parameter file the parameters keep their defaults; a file
  // that is there but refused stops the run.
  const ParamLoad p =
      FILE_X(std::string(kParameterFile)) ? load_parameters() : ParamLoad{true, {}, {}};
  if (!p.ok) {
    err << "velt --jpk: parametr.mem: " << p.reason << "\n";
    return kJpkBlad;
  }
  const std::string data_dir = sys::data_dir().string();
  auto firma = CZYTAJ_DANE_FIRMY(data_dir);
  if (!firma) {
    err << "velt --jpk: " << firma.error().message() << "\n";
    return kJpkBlad;
  }
  JpkSrodowisko env = JpkSrodowisko::z_programu();
  JpkUstawienia u;
  u.od = mm->first_day();
  u.do_ = mm->last_day();
  u.kwartalny = rodzaj == "V7K";
  u.co_scalic = LISTA_KODOW(J_CO_SCALI);
  // The ENOVA.TXT marker forces conversion mode "5", whatever J_USUN_PL holds.
  u.konwersja = env.znacznik("ENOVA.TXT") ? "5" : ALLTRIM(J_USUN_PL);
  const std::time_t teraz = xml_now();
  const std::string dzis = Date::today().to_dbf();

  if (rodzaj == "V7M" || rodzaj == "V7K") {
    const JpkPodatnik pod = PODATNIK(*firma);
    // Missing taxpayer data stops the run with kJpkBrakFirmy before any document is collected.
    if (auto b = BRAKI_PODATNIKA(pod); !b.empty()) {
      err << "velt --jpk: brak danych firmy do JPK: " << lista(b) << "\n";
      return kJpkBrakFirmy;
    }
    auto docs = ZBIERZ_JPK(u, env);
    if (!docs) {
      err << "velt --jpk: " << docs.error().reason << "\n";
      return kJpkBlad;
    }
    const auto rows = WIERSZE_JPK(*docs, env, u.od);
    auto form = BAZA_JPK_ROK(data_dir, u.od.year(), u.od.month());
    if (!form) {
      err << "velt --jpk: " << form.error().message() << "\n";
      return kJpkBlad;
    }
    // The quarter follows from the first month, for example month 5 gives (5+2)/3 = 2.
    form->kwartal = (u.od.month() + 2) / 3;
    JpkPlik f;
    f.u = u;
    f.podatnik = pod;
    f.deklaracja = P10_P70(rows, *form, {}, u.od);
    f.wiersze = &rows;
    f.utworzono = teraz;
    auto xml = JPK_V7_XML(f);
    if (!xml) {
      err << "velt --jpk: " << xml.error().reason << "\n";
      return kJpkBrakFirmy;
    }
    const std::string dir = folder(J_JPK);
    if (Status st = sys::make_dirs(dir); !st) {
      err << "velt --jpk: " << st.error().message() << "\n";
      return kJpkBlad;
    }
    // The name joins the kind, today's date in to_dbf form, "_", the hhmm of `teraz` and the
    // trimmed `strony`.
    const std::string name = std::string(u.kwartalny ? "JPK_V7K" : "JPK_V7M") + dzis + "_" +
                             GODZINA_PLIKU(teraz) + ALLTRIM(u.strony) + ".XML";
    const int rc = zapisz((fs::path(dir) / name).string(), *xml, out, err);
    // The EU summary is attempted only after the main file was written valid.
    if (rc != kJpkOk) return rc;
    // The EU summary beside it; its schema set lacks a dictionary, so it is
    // written but cannot be checked (said so, never silently).
    const VatUe ue = ZBIERZ_VAT_UE(rows);
    auto ue_xml = VAT_UE_XML(ue, pod, u.od, u.konwersja);
    // When VAT_UE_XML returns an error, no EU file is written and the run still ends with kJpkOk.
    if (ue_xml) {
      const std::string ue_path = (fs::path(dir) / "VAT_UE.XML").string();
      // When the schema cannot be checked, the file is written as it is, and its path and the
      // reason are both printed. Otherwise it goes through the same check as the main file.
      if (Status avail = schema_available("http://crd.gov.pl/wzor/2020/07/03/9690/"); !avail) {
        if (Status st = sys::write_file_atomic(ue_path, *ue_xml); !st) {
          err << "velt --jpk: " << st.error().message() << "\n";
          return kJpkBlad;
        }
        out << ue_path << "\n";
        err << "velt --jpk: VAT_UE.XML not checked against its schema: " << avail.error().reason
            << "\n";
      } else {
        const int rc2 = zapisz(ue_path, *ue_xml, out, err);
        if (rc2 != kJpkOk) return rc2;
      }
    }
    // This notice is printed on every successful VAT run.
    err << "velt --jpk: VAT_27.XML not written: its official schema is not in the schema kit\n";
    return kJpkOk;
  }

  JpkFirma fj = FIRMA_JPK(*firma);
  // The invoice and warehouse files check the address data instead of the taxpayer data, and
  // collect with their document lines.
  if (auto b = BRAKI_ADRESU(*firma); !b.empty()) {
    err << "velt --jpk: brak danych firmy do JPK: " << lista(b) << "\n";
    return kJpkBrakFirmy;
  }
  JpkZbieranie opcje;
  opcje.linie = true;
  std::string dir = folder(J_CDN);
  // A J_CDN containing "EXCEL" in any case is replaced by the fixed folder.
  if (UPPER(J_CDN).find("EXCEL") != std::string::npos) dir = folder("C:\\CDN_XML");
  if (Status st = sys::make_dirs(dir); !st) {
    err << "velt --jpk: " << st.error().message() << "\n";
    return kJpkBlad;
  }
  if (rodzaj == "FA") {
    // The invoice file collects with strony "S" only; the warehouse file below uses "SZDXY".
    u.strony = "S";
    auto docs = ZBIERZ_JPK(u, env, opcje);
    if (!docs) {
      err << "velt --jpk: " << docs.error().reason << "\n";
      return kJpkBlad;
    }
    JpkFaPlik f;
    f.od = u.od;
    f.do_ = u.do_;
    f.firma = fj;
    f.dok = &*docs;
    f.konwersja = u.konwersja;
    f.data_dok_jako_dostawa = env.znacznik("JPKFADW.---");
    f.mpp_zawsze = env.znacznik("MPP.TXT");
    f.mpp_kazda_kwota = env.znacznik("MPP.XXX");
    f.utworzono = teraz;
    auto xml = JPK_FA_XML(f);
    if (!xml) {
      err << "velt --jpk: " << xml.error().reason << "\n";
      return kJpkBrakFirmy;
    }
    const std::string name = "JPK_FA" + dzis + "_" + GODZINA_PLIKU(teraz) + "S.XML";
    // The file name ends in "S.XML", and the exit code is the one zapisz gives.
    return zapisz((fs::path(dir) / name).string(), *xml, out, err);
  }
  u.strony = "SZDXY";
  auto docs = ZBIERZ_JPK(u, env, opcje);
  if (!docs) {
    err << "velt --jpk: " << docs.error().reason << "\n";
    return kJpkBlad;
  }
  JpkMagPlik f;
  f.od = u.od;
  f.do_ = u.do_;
  f.firma = fj;
  f.magazyn = J_JPKM_NAZ;
  f.pz = LISTA_KODOW(J_JPKM_PZ);
  f.wz = LISTA_KODOW(J_JPKM_WZ);
  f.rw = LISTA_KODOW(J_JPKM_RW);
  f.mm = LISTA_KODOW(J_JPKM_MM);
  f.dok = &*docs;
  f.konwersja = u.konwersja;
  f.utworzono = teraz;
  auto xml = JPK_MAG_XML(f);
  if (!xml) {
    err << "velt --jpk: " << xml.error().reason << "\n";
    return kJpkBrakFirmy;
  }
  // The name carries only the period bounds, with no time, so each run for the same month aims at
  // the same file name.
  const std::string name = "JPK_MAG" + u.od.to_dbf() + "_" + u.do_.to_dbf() + ".XML";
  return zapisz((fs::path(dir) / name).string(), *xml, out, err);
}

}  // namespace velt::tax
