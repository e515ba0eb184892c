// Parked documents: a new document put aside from its lines (Alt-O) and
// taken up again by the type "!!" of the header.
//
// Each parked document is two files of the parking directory with one name:
// a copy of the line table "dd" (".dbf") and its header ("." + "txt", one
// NAME=value line each, CP852). The parking directory is the workstation's
// "rob\odl" + workstation; with "KELNER.TXT" the operator's "rob0\" +
// operator number, so that each waiter sees his own bills.
#include <map>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "registers/contractors.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/linie.h"
#include "trade/rezerwacje.h"
#include "ui/dialogs.h"
#include "ui/picklist.h"

namespace velt::documents {

namespace reg = velt::registers;

namespace {

using Naglowek = std::map<std::string, std::string>;

sys::fs::path katalog() {
  return sys::resolve(KATALOG_ODLOZONYCH());
}

Naglowek czytaj_naglowek(const sys::fs::path& plik) {
  Naglowek n;
  auto tekst = sys::read_file(plik);
  if (!tekst) return n;
  for (std::string_view linia : LINIE(*tekst)) {
    const size_t eq = linia.find('=');
    if (eq != std::string_view::npos)
      n[std::string(linia.substr(0, eq))] = std::string(linia.substr(eq + 1));
  }
  return n;
}

std::string wartosc(const Naglowek& n, const std::string& klucz) {
  const auto it = n.find(klucz);
  return it == n.end() ? std::string() : it->second;
}

// A name not used yet in the directory: the date and time of parking.
std::string nowa_nazwa(const sys::fs::path& kat) {
  std::string czas;
  for (char c : store::TIME())
    if (c != ':') czas += c;
  const std::string baza = Date::today().to_dbf() + "_" + ALLTRIM(czas);
  std::string nazwa = baza;
  for (int i = 1; sys::file_exists(kat / (nazwa + ".dbf")); ++i)
    nazwa = baza + "_" + std::to_string(i);
  return nazwa;
}

}  // namespace

std::string KATALOG_ODLOZONYCH() {
  if (FILE_X("KELNER.TXT")) return "rob0\\" + ALLTRIM(rights::M_NR);
  return "rob\\odl" + STR2(store::STACJA);
}

bool ODLOZ_DOWOD() {
  xbase::WorkArea* dd = store::AREA(4);
  // New documents, and a pro forma taken up again (it lives only here).
  if (dd == nullptr || (KLUCZ != 0 && !(KLUCZ == 2 && TYP().proforma()))) return false;
  const sys::fs::path kat = katalog();
  if (Status st = sys::make_dirs(kat); !st.ok())
    return store::show_failure("Nie moge odlozyc dowodu", st.error());
  const std::string nazwa = nowa_nazwa(kat);
  const sys::fs::path tabela = kat / (nazwa + ".dbf");
  // The lines first, then the header: a parked document is listed only by
  // its header, so a half-written one never shows.
  const Result<std::uint32_t> linie = dd->copy_to(tabela.string());
  if (!linie.ok()) {
    std::error_code ec;
    sys::fs::remove(tabela, ec);
    return store::show_failure("Nie moge odlozyc dowodu", linie.error());
  }
  const std::optional<double> suma = trade::JAKA_WARTOSC(0);
  std::string tekst;
  auto dodaj = [&](const std::string& k, const std::string& v) { tekst += k + "=" + v + "\r\n"; };
  dodaj("RD", M_RD);
  dodaj("NRD", M_NRD);
  dodaj("DATA", M_DATA.to_dbf());
  dodaj("ODB", M_ODB);
  dodaj("NODB", TRIM(reg::M_NODB));
  dodaj("REGON", TRIM(reg::M_REGON));
  dodaj("SPZ", M_SPZ);
  dodaj("TEZ", ALLTRIM(STR(M_TEZ, 4)));
  dodaj("MAG", M_MAG);
  dodaj("NB", M_NB);
  dodaj("ODBIORCA", TRIM(M_ODBIORCA));
  dodaj("ODBIORC1", TRIM(M_ODBIORC1));
  dodaj("WALUTA", M_WALUTA);
  dodaj("KURS", ALLTRIM(STR(M_KURS, 12, 6)));
  dodaj("DRUK_F", DRUK_F ? "T" : "N");
  dodaj("WARTOSC", ALLTRIM(STR(suma.value_or(0), 14, 2)));
  dodaj("OPERATOR", rights::M_NR);
  if (Status st = sys::write_file_atomic(kat / (nazwa + ".txt"), tekst); !st.ok()) {
    std::error_code ec;
    sys::fs::remove(tabela, ec);
    return store::show_failure("Nie moge odlozyc dowodu", st.error());
  }
  // The goods are free again while the document waits; taking it up
  // reserves them anew. The lines are gone from the workstation.
  if (!trade::ZW_REZ_WYJSCIE()) _OKNO_("Rezerwacje zostaly na kartach", 3);
  if (Status st = dd->zap(); !st.ok())
    store::show_failure("Nie moge oproznic tabeli pozycji dowodu", st.error());
  _OKNO_("Odlozony dowod " + ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD), 2);
  return true;
}

std::vector<DowodOdlozony> LISTA_ODLOZONYCH() {
  std::vector<DowodOdlozony> out;
  const sys::fs::path kat = katalog();
  std::error_code ec;
  if (!sys::fs::is_directory(kat, ec)) return out;
  const Result<std::vector<sys::DirEntry>> pliki = sys::list_dir(kat, "*.txt");
  if (!pliki.ok()) {
    store::show_failure("Dowody odlozone", pliki.error());
    return out;
  }
  for (const sys::DirEntry& e : *pliki) {
    const std::string nazwa = e.name.substr(0, e.name.size() - 4);
    if (!sys::file_exists(kat / (nazwa + ".dbf"))) continue;
    const Naglowek n = czytaj_naglowek(kat / e.name);
    DowodOdlozony d;
    d.plik = nazwa;
    d.rd = PADR(wartosc(n, "RD"), 3);
    d.nrd = PADL(ALLTRIM(wartosc(n, "NRD")), 8);
    d.odb = PADR(wartosc(n, "ODB"), 8);
    d.nodb = wartosc(n, "NODB");
    d.data = Date::from_dbf(wartosc(n, "DATA"));
    d.wartosc = VAL(wartosc(n, "WARTOSC"));
    out.push_back(d);
  }
  return out;
}

bool PODEJMIJ_DOWOD(const DowodOdlozony& d) {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  const sys::fs::path kat = katalog();
  const Naglowek n = czytaj_naglowek(kat / (d.plik + ".txt"));
  if (Status st = dd->zap(); !st.ok())
    return store::show_failure("Nie moge oproznic tabeli pozycji dowodu", st.error());
  const Result<std::uint32_t> linie = dd->append_from((kat / (d.plik + ".dbf")).string());
  if (!linie.ok()) {
    (void)dd->zap();  // a partial copy is not kept; the failure is said next
    return store::show_failure("Nie moge wczytac dowodu " + d.plik, linie.error());
  }
  M_RD = PADR(wartosc(n, "RD"), 3);
  TYP_ODSWIEZ();
  const trade::TypDowodu& t = TYP();
  M_NRD = PADL(ALLTRIM(wartosc(n, "NRD")), 8);
  M_ODB = PADR(wartosc(n, "ODB"), 8);
  M_SPZ = PADR(wartosc(n, "SPZ"), 1);
  M_TEZ = VAL(wartosc(n, "TEZ"));
  M_MAG = PADR(wartosc(n, "MAG"), 1);
  M_NB = PADR(wartosc(n, "NB"), 1);
  M_ODBIORCA = PADR(wartosc(n, "ODBIORCA"), 150);
  M_ODBIORC1 = PADR(wartosc(n, "ODBIORC1"), 50);
  M_WALUTA = PADR(wartosc(n, "WALUTA"), 3);
  M_KURS = VAL(wartosc(n, "KURS"));
  DRUK_F = wartosc(n, "DRUK_F") == "T";
  // A pro forma is never posted: taken up, it is worked on as a correction
  // of itself, its number fixed and its lines (already here) not loaded.
  if (t.proforma()) {
    KLUCZ = 2;
    ZMIANA_KLUCZA = true;
  }
  // The partner as on its card now; a partner typed without a card keeps
  // the name and tax number it had.
  reg::ZO_ZER();
  if (!ALLTRIM(M_ODB).empty() && SZUKAJ_KONTRAHENTA(M_ODB)) {
    reg::ZO_READ();
  } else {
    reg::M_NODB = PADR(wartosc(n, "NODB"), 50);
    reg::M_REGON = PADR(wartosc(n, "REGON"), 13);
  }
  // A purchase dated in the open period keeps its date; others take today's.
  const Date data = Date::from_dbf(wartosc(n, "DATA"));
  M_DATA = t.zakup() && W_OKRESIE(data) ? data : DATA_DOMYSLNA();
  USTAL_TERMIN();
  // The lines take the date and their goods are reserved again.
  const bool rezerwuje = trade::TYP_REZERWUJE(t, M_ODBIORCA, KLUCZ);
  store::RecordWalk walk(*dd);
  for (walk.top(); walk.more(); walk.next()) {
    if (!walk.keep(dd->put_date("DATA", M_DATA.to_dbf()))) break;
    const double q = dd->num("ILOSC");
    if (!rezerwuje || q <= 0 || ALLTRIM(dd->str("INDEKS")).empty()) continue;
    const trade::Rezerwacja r = trade::REZ_RE(t, dd->str("MAG"), dd->str("INDEKS"), q);
    if (r == trade::Rezerwacja::kZajety || r == trade::Rezerwacja::kBlad)
      _OKNO_("Nie zarezerwowano " + dd->str("MAG") + " " + ALLTRIM(dd->str("INDEKS")), 2);
  }
  if (!walk.report("Nie zapisalem pozycji dowodu")) return false;
  LINES_FROM_HEADER = true;
  // Taken up: the parked copy goes.
  for (const char* ext : {".txt", ".dbf"}) {
    std::error_code ec;
    sys::fs::remove(kat / (d.plik + ext), ec);
    if (ec) _OKNO_("Nie usunalem odlozonego " + d.plik + ext + ": " + ec.message(), 3);
  }
  return trade::JAKA_WARTOSC(0).has_value();
}

bool ODLOZONE() {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd != nullptr) {
    if (!trade::ZW_REZ_WYJSCIE()) return false;
    if (Status st = dd->zap(); !st.ok())
      return store::show_failure("Nie moge oproznic tabeli pozycji dowodu", st.error());
  }
  const std::vector<DowodOdlozony> lista = LISTA_ODLOZONYCH();
  if (lista.empty()) {
    _OKNO_("Brak odlozonych dowodow", 2);
    return false;
  }
  std::vector<std::string> wiersze;
  for (const DowodOdlozony& d : lista)
    wiersze.push_back(d.rd + " " + d.nrd + " " + d.data.to_text() + " " + d.odb + " " +
                      PADR(d.nodb, 24) + TRANSFORM(d.wartosc, "99999999.99"));
  const auto zapis = ekran().save(6, 4, 21, 75);
  ekran().clear(6, 4, 21, 75);
  ekran().box(6, 4, 21, 75, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA");
  say(6, 6, " Dowody odlozone ");
  ui::PickList p(7, 5, 20, 74, wiersze);
  const int n = p.run();
  ekran().restore(zapis);
  if (n == 0) return false;
  return PODEJMIJ_DOWOD(lista[static_cast<size_t>(n - 1)]);
}

}  // namespace velt::documents
