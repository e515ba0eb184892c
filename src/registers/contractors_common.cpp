// The registers' descriptions, the working copy of a card, balances, audit
// marks, and the helpers the other register files share.
#include <array>
#include <cmath>
#include <variant>

#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/contractors.h"
#include "registers/contractors_internal.h"
#include "registers/nip.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/indexes.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::registers {

namespace {

// Describes the five registers, loads and saves one card's working copy of global M_ variables
// against the current table, and holds the balance, name and marking helpers the other register
// files use. The field table binds each column name to its variable: ZO_ZER blanks the variables,
// ZO_READ fills them from the current record, and ZO_REP writes them back under a record lock.
// ZO_REP also sets the NR_INI/DATA_INI mark. zrzut and przywroc copy the same variables out and
// back in the field table's order. The register table is indexed by number minus one, and the
// fourth value of each entry is the slot that rejestr_area selects.
constexpr std::array<Rejestr, 5> kRejestry = {{
    {1, "zo", 'O', 3, "         ROZRACHUNKI Z ODBIORCAMI", "Nazwa odbiorcy", "-RO"},
    {2, "zd", 'D', 103, "         ROZRACHUNKI Z DOSTAWCAMI", "Nazwa dostawcy", "-RD"},
    {3, "zp", 'P', 104, "         ROZRACHUNKI Z PRACOWNIKAMI", "Nazwisko pracownika ", "-RP"},
    // The title keeps the byte that reads as a capital L with a caron.
    {4, "zf", 'F', 203,
     "         POZOSTA\x9C"
     "E ROZRACHUNKI",
     "Nazwa firmy", "-RF"},
    {5, "zn", 'N', 204, "         NOTES", "Nazwa firmy", ""},
}};

// The working copy's variables by field name.
using Zmienna = std::variant<std::string*, double*, Date*>;
// One working-copy variable, reached through its column name; the variant decides whether the
// value is read and written as text, number or date.
struct PoleKarty {
  std::string_view nazwa;
  Zmienna zmienna;
};
// Built on the first call and then shared. zrzut and przywroc depend on the order of this list
// staying the same between their calls.
const std::array<PoleKarty, 45>& pola_karty() {
  static const std::array<PoleKarty, 45> kPola = {{
      {"ODB", &M_ODB},           {"NODB", &M_NODB},         {"NODB1", &M_NODB1},
      {"NODB2", &M_NODB2},       {"UODB", &M_UODB},         {"KODB", &M_KODB},
      {"MODB", &M_MODB},         {"BODB", &M_BODB},         {"NRBO", &M_NRBO},
      {"NIP_KRAJ", &M_NIP_KRAJ}, {"REGON", &M_REGON},       {"NIP1", &M_NIP1},
      {"TRASA", &M_TRASA},       {"MIEJSCE", &M_MIEJSCE},   {"MIEJSCE2", &M_MIEJSCE2},
      {"TEL", &M_TEL},           {"NOTES", &M_NOTES},       {"K_E", &M_K_E},
      {"KIER", &M_KIER},         {"SPZ", &M_SPZ},           {"TEZ", &M_TEZ},
      {"RABAT", &M_RABAT},       {"RABAT2", &M_RABAT2},     {"RABAT3", &M_RABAT3},
      {"KREDYT", &M_KREDYT},     {"KARENCJA", &M_KARENCJA}, {"TARGET", &M_TARGET},
      {"PLATNIK", &M_PLATNIK},   {"REGION", &M_REGION},     {"KOMU", &M_KOMU},
      {"KOD_POD", &M_KOD_POD},   {"AUTO", &M_AUTO},         {"POZIOM", &M_POZIOM},
      {"STOPA", &M_STOPA},       {"KOPIE", &M_KOPIE},       {"RD", &M_RD},
      {"R_DATA", &M_R_DATA},     {"E_MAIL", &M_E_MAIL},     {"E_UWAGI", &M_E_UWAGI},
      {"ILOSC", &M_ILOSC},       {"URLOP", &M_URLOP},       {"DATA_KON", &M_DATA_KON},
      {"DATA_KO2", &M_DATA_KO2}, {"NR_INI", &M_NR_INI},     {"DATA_INI", &M_DATA_INI},
  }};
  return kPola;
}

// Widths of the texts when the table does not say (the customers' layout).
int szerokosc(const xbase::WorkArea* a, std::string_view nazwa, const std::string& teraz) {
  // A field that the table has takes its declared width. Otherwise the variable keeps its current
  // length, so a blanked text has the same size it had before.
  if (a != nullptr && a->has(nazwa)) {
    const auto& s = a->structure();
    return s.field(s.index_of(nazwa)).len;
  }
  return static_cast<int>(teraz.size());
}

}  // namespace

const Rejestr& REJESTR(int numer) {
  // Any number outside 1 to 5 falls back to the first register, so both REJESTR(0) and REJESTR(9)
  // return the customers' entry.
  return numer >= 1 && numer <= 5 ? kRejestry[numer - 1] : kRejestry[0];
}

const Rejestr& REJESTR_KTO(char kto) {
  // The notes register is skipped, so 'N' and any unknown letter fall back to the first register.
  for (const Rejestr& r : kRejestry)
    if (r.kto == kto && r.numer <= 4) return r;
  return kRejestry[0];
}

void ZO_ZER() {
  const xbase::WorkArea* a = store::AREA();
  for (const PoleKarty& p : pola_karty()) {
    // Texts become spaces to their width, for example 40 spaces for a 40-wide NODB. Numbers become
    // 0 and dates become an empty Date.
    if (auto* s = std::get_if<std::string*>(&p.zmienna)) {
      **s = std::string(szerokosc(a, p.nazwa, **s), ' ');
    } else if (auto* d = std::get_if<double*>(&p.zmienna)) {
      **d = 0;
    } else {
      *std::get<Date*>(p.zmienna) = Date();
    }
  }
}

void ZO_READ() {
  // The blanking comes first, so a variable whose column is missing from this table keeps a blank
  // value and not one left over from an earlier card.
  ZO_ZER();
  const xbase::WorkArea* a = store::AREA();
  if (a == nullptr) return;
  for (const PoleKarty& p : pola_karty()) {
    if (!a->has(p.nazwa)) continue;
    if (auto* s = std::get_if<std::string*>(&p.zmienna)) {
      **s = a->str(p.nazwa);
    } else if (auto* d = std::get_if<double*>(&p.zmienna)) {
      **d = a->num(p.nazwa);
    } else {
      *std::get<Date*>(p.zmienna) = Date::from_dbf(a->date(p.nazwa));
    }
  }
}

std::pair<std::string, Date> ZNAK_ZMIANY(std::string_view nr_ini, const Date& data_ini, bool nowa,
                                         bool zmieniona, const Date& dzis) {
  if (nowa) return {"N", dzis};
  // A card first marked "N" today stays "N" when it is edited again the same day. A card marked
  // "N" yesterday and edited today gets "A" with today's date.
  if (zmieniona && !(nr_ini == "N" && data_ini == dzis)) return {"A", dzis};
  return {std::string(nr_ini), data_ini};
}

bool ZO_REP() {
  xbase::WorkArea* a = store::AREA();
  // No record is locked or written at end of file.
  if (a == nullptr || a->eof()) return false;
  if (!store::REC_LOCK(30)) {
    _OKNO_("Nie zapisalem - kartoteka zajeta", 3);
    return false;
  }
  // The card counts as new when its stored code is blank and the working copy already has one.
  const bool nowa = ALLTRIM(a->str("ODB")).empty() && !ALLTRIM(M_ODB).empty();
  bool zmiana = false;
  store::Writes w;
  // The change is judged by reading the field back after the write, so padding or cutting to the
  // field width alone does not count as a change. Fields the table lacks are skipped.
  auto tekst = [&](std::string_view nazwa, const std::string& v, bool znaczace) {
    if (!a->has(nazwa)) return;
    const std::string stare = a->str(nazwa);
    w += a->put_str(nazwa, v);
    if (znaczace && a->str(nazwa) != stare) zmiana = true;
  };
  // This reads the stored code before the code is written below. A card without a code therefore
  // lets the two dates through without right 1.
  const bool kody_licencji = ALLTRIM(a->str("ODB")).empty() || rights::PRAWA(1);
  tekst("ODB", LTRIM(M_ODB), true);
  for (auto [n, v] : {std::pair{"NODB", &M_NODB},
                      {"UODB", &M_UODB},
                      {"KODB", &M_KODB},
                      {"MODB", &M_MODB},
                      {"BODB", &M_BODB},
                      {"NRBO", &M_NRBO},
                      {"TEL", &M_TEL},
                      {"NIP_KRAJ", &M_NIP_KRAJ},
                      {"NODB1", &M_NODB1},
                      {"NODB2", &M_NODB2},
                      {"KIER", &M_KIER},
                      {"AUTO", &M_AUTO},
                      {"E_MAIL", &M_E_MAIL}})
    tekst(n, *v, true);
  // The tax number.
  const std::string regon =
      detail::regon_do_zapisu(a->str("REGON"), M_REGON, M_ODB, REJESTR(1).slot == store::SELECT());
  // The working copy is padded back to its own length, so the screen shows exactly what was
  // stored.
  M_REGON = PADR(regon, static_cast<int>(M_REGON.size()));
  tekst("REGON", regon, true);
  // The payment term is kept only with a method that has one.
  const bool z_terminem = M_SPZ == "P" || M_SPZ == "T" || M_SPZ == "H" || M_SPZ == "F";
  // For example SPZ "G" with TEZ 14 stores 0, and SPZ "T" with TEZ -3 also stores 0.
  const double tez = z_terminem && M_TEZ >= 0 ? M_TEZ : 0;
  if (a->has("TEZ")) {
    if (!same_amount(a->num("TEZ"), tez, 0)) zmiana = true;
    w += a->put_num("TEZ", tez);
  }
  // These texts are stored but do not move the change mark.
  for (auto [n, v] : {std::pair{"NIP1", &M_NIP1},
                      {"TRASA", &M_TRASA},
                      {"MIEJSCE", &M_MIEJSCE},
                      {"MIEJSCE2", &M_MIEJSCE2},
                      {"NOTES", &M_NOTES},
                      {"K_E", &M_K_E},
                      {"SPZ", &M_SPZ},
                      {"PLATNIK", &M_PLATNIK},
                      {"REGION", &M_REGION},
                      {"KOMU", &M_KOMU},
                      {"KOD_POD", &M_KOD_POD},
                      {"STOPA", &M_STOPA},
                      {"RD", &M_RD},
                      {"E_UWAGI", &M_E_UWAGI}})
    tekst(n, *v, false);
  // Numbers are stored without any change check.
  for (auto [n, v] : {std::pair{"RABAT", &M_RABAT},
                      {"RABAT2", &M_RABAT2},
                      {"RABAT3", &M_RABAT3},
                      {"KREDYT", &M_KREDYT},
                      {"KARENCJA", &M_KARENCJA},
                      {"TARGET", &M_TARGET},
                      {"POZIOM", &M_POZIOM},
                      {"KOPIE", &M_KOPIE},
                      {"URLOP", &M_URLOP}})
    if (a->has(n)) w += a->put_num(n, *v);
  if (kody_licencji) {
    if (a->has("DATA_KON")) w += a->put_date("DATA_KON", M_DATA_KON.to_dbf());
    if (a->has("DATA_KO2")) w += a->put_date("DATA_KO2", M_DATA_KO2.to_dbf());
  }
  // The mark is taken from the stored NR_INI and DATA_INI, which nothing above has written.
  const auto [znak, data] = ZNAK_ZMIANY(a->str("NR_INI"), Date::from_dbf(a->date("DATA_INI")), nowa,
                                        zmiana, Date::today());
  w += a->put_str("NR_INI", znak);
  w += a->put_date("DATA_INI", data.to_dbf());
  // The working copy follows the new mark, so a later save compares against it.
  M_NR_INI = znak;
  M_DATA_INI = data;
  // The commit comes before the unlock. Each write's status is gathered in w and reported once at
  // the end.
  w += a->commit();
  w += a->unlock();
  // A value that did not fit its field is named with the file.
  return w.report("Nie zapisalem karty");
}

double SALDO(const xbase::WorkArea& a) {
  // Debit totals minus credit totals, rounded to 2 places. For example BOWN 100, OBWN 50 and BOMA
  // 20 give 130.
  return ROUND((a.num("BOWN") + a.num("OBNAWN") + a.num("OBWN")) -
                   (a.num("BOMA") + a.num("OBNAMA") + a.num("OBMA")),
               2);
}

std::pair<std::string, std::string> SALDO_WN_MA(double saldo) {
  const std::string pusty(10, ' ');
  // A positive balance fills only the debit column and a negative one only the credit column,
  // shown without its sign: -12.5 puts 12.50 under credit. Zero leaves both columns as 10 spaces.
  if (same_amount(saldo, 0)) return {pusty, pusty};
  if (saldo > 0) return {TRANSFORM(saldo, "9999999.99"), pusty};
  return {pusty, TRANSFORM(-saldo, "9999999.99")};
}

bool MOZNA_SKASOWAC(const xbase::WorkArea& a) {
  const double wn = a.num("BOWN") + a.num("OBNAWN") + a.num("OBWN") + a.num("POWN");
  const double ma = a.num("BOMA") + a.num("OBNAMA") + a.num("OBMA") + a.num("POMA");
  // Debits including POWN must equal credits including POMA, and OBWN and OBMA must both be zero.
  return same_amount(wn, ma) && same_amount(a.num("OBWN"), 0) && same_amount(a.num("OBMA"), 0);
}

std::pair<std::string, std::string> NOWE_M_NODB(std::string_view nodb, std::string_view nodb1) {
  std::string s = ALLTRIM(nodb);
  // NODB1 is joined to NODB with one space, and only when it is not blank.
  if (!ALLTRIM(nodb1).empty()) s = ALLTRIM(s + " " + ALLTRIM(nodb1));
  const int n = static_cast<int>(s.size());
  if (n <= 43) return {PADR(s, 43), std::string(43, ' ')};
  // Positions are 1-based as the rule counts them.
  int koniec = 0;
  // The search runs from position 43 back to 20 for the last separator, and the break comes right
  // after it. Both lines together hold at most 50 characters, so a 60-character name broken at
  // position 30 keeps 30 plus 20 characters and drops the last 10.
  for (int p = 43; p >= 20; --p) {
    if (std::string_view(" -.,/_=+\\").find(s[p - 1]) != std::string_view::npos) {
      koniec = p;
      break;
    }
  }
  std::string pierwsza, druga;
  if (koniec > 0) {
    pierwsza = s.substr(0, koniec);
    druga = s.substr(koniec, std::max(0, 50 - koniec));
  } else {
    // With no separator, the last 8 characters move to the second line and a hyphen ends the
    // first: a 48-character name gives 40 characters plus "-", then 8. From 58 characters on, the
    // second line is empty.
    pierwsza = s.substr(0, n - 8) + "-";
    druga = n - 8 < 50 ? s.substr(n - 8, 50 - (n - 8)) : std::string();
  }
  return {PADR(pierwsza, 43), PADR(druga, 43)};
}

std::string SZYFRUJ_TEKST(std::string_view text) {
  std::string out(text);
  // Each byte is XORed with '1', so calling this twice gives back the original text.
  for (char& c : out) c = static_cast<char>(c ^ '1');
  return out;
}

// ---- Shared helpers ----

namespace detail {

xbase::WorkArea* rejestr_area(const Rejestr& r) {
  // Returns null when the register's slot cannot be selected.
  if (!store::SELECT(r.slot)) return nullptr;
  return store::AREA();
}

std::string pole(const xbase::WorkArea& a, std::string_view name) {
  // A missing column reads as an empty text and a missing number as 0. Writing to a missing column
  // succeeds and does nothing, so one routine serves tables with different layouts.
  return a.has(name) ? a.str(name) : std::string();
}
double liczba(const xbase::WorkArea& a, std::string_view name) {
  return a.has(name) ? a.num(name) : 0;
}
Status zapisz(xbase::WorkArea& a, std::string_view name, std::string_view value) {
  return a.has(name) ? a.put_str(name, value) : Status::Ok();
}
Status zapisz(xbase::WorkArea& a, std::string_view name, double value) {
  return a.has(name) ? a.put_num(name, value) : Status::Ok();
}

void Wydruk::linia(std::string_view text) {
  tekst_ += text;
  // Each line ends with CR LF.
  tekst_ += "\r\n";
}

bool Wydruk::zapisz() const {
  const sys::fs::path p = sys::resolve(store::PLIK);
  // The write is not tried if the folder cannot be made. Either failure gives false.
  return sys::make_dirs(p.parent_path()).ok() && sys::write_file_atomic(p, tekst_).ok();
}

void pokaz_wydruk() {
  // Does nothing while no viewer hook is set.
  if (ZO_VIEW_DRUK) ZO_VIEW_DRUK();
}

std::vector<Period> miesiace(Period od, Period do_) {
  std::vector<Period> out;
  // Both ends are included. Months with no folder are left out, and od after do_ gives an empty
  // list.
  for (Period p = od; p <= do_; p = p.next()) {
    const std::string dir = period_dir(p.text());
    if (sys::dir_exists(sys::resolve(dir))) out.push_back(p);
  }
  return out;
}

std::unique_ptr<xbase::WorkArea> otworz(std::string_view plik, bool exclusive, int proby,
                                        Error* blad) {
  const std::string path = sys::resolve(std::string(plik) + ".dbf").string();
  // There is at least one try even when proby is 0 or less. Only an in-use error is retried, with
  // one wait between tries and none after the last. Any other error returns null at once, and blad
  // holds the last error.
  for (int i = 0; i < std::max(1, proby); ++i) {
    auto a = xbase::WorkArea::open(path, "", {.exclusive = exclusive});
    if (a) return std::move(*a);
    if (blad != nullptr) *blad = a.error();
    if (!xbase::is_in_use(a.error())) return nullptr;
    if (i + 1 < proby) console::con().wait(1);
  }
  return nullptr;
}

bool indeksy(xbase::WorkArea& a, std::string_view tabela, std::string_view katalog, Error* blad) {
  store::IndexContext ctx;
  ctx.has_marker = store::marker_test();
  const std::vector<store::FieldSpec> fields = store::fields_of(a);
  ctx.fields = fields;
  ctx.station = store::STACJA;
  auto attached = store::attach_indexes(a, katalog, store::index_list(tabela, ctx), true);
  // blad is set only on failure.
  if (!attached && blad != nullptr) *blad = attached.error();
  return attached.ok();
}

void zglos_otwarcie(std::string_view plik, const Error& blad, std::string_view zajety) {
  // A table in use shows the caller's message and is not reported as damaged.
  if (xbase::is_in_use(blad)) {
    _OKNO_(std::string(zajety), 3);
    return;
  }
  // The platform names the file it failed on (the table or one index).
  const std::string file = !blad.file.empty() ? blad.file : std::string(plik) + ".dbf";
  store::PLIK_USZKODZONY(file, blad.reason);
}

void log_incydentu(std::string_view kod, std::string_view opis, std::string_view routine,
                   int line) {
  std::string period = store::HH;
  // A period text shorter than 5 characters is replaced by today's month. The time keeps its first
  // five characters.
  if (period.size() < 5) period = Period::of(Date::today()).text();
  (void)append_incident(  // a note only; its failure is said there
      period, incident_line(Date::today(), store::TIME().substr(0, 5), kod,
                            ALLTRIM(rights::M_NR) + " " + ALLTRIM(rights::M_NAZWISKO), opis,
                            routine, line));
}

void niedostepne(const std::string& opcja) {
  if (ZO_NIEDOSTEPNE) ZO_NIEDOSTEPNE(opcja);
}

Zrzut zrzut() {
  Zrzut z;
  for (const PoleKarty& p : pola_karty()) {
    // Values are split by type into three lists, each kept in field-table order.
    if (auto* s = std::get_if<std::string*>(&p.zmienna)) {
      z.teksty.push_back(**s);
    } else if (auto* d = std::get_if<double*>(&p.zmienna)) {
      z.liczby.push_back(**d);
    } else {
      z.daty.push_back(*std::get<Date*>(p.zmienna));
    }
  }
  return z;
}

void przywroc(const Zrzut& z) {
  size_t t = 0, l = 0, d = 0;
  for (const PoleKarty& p : pola_karty()) {
    if (auto* s = std::get_if<std::string*>(&p.zmienna)) {
      // Each type has its own counter, so a shorter snapshot restores only the leading fields of
      // that type and leaves the rest as they are.
      if (t < z.teksty.size()) **s = z.teksty[t++];
    } else if (auto* n = std::get_if<double*>(&p.zmienna)) {
      if (l < z.liczby.size()) **n = z.liczby[l++];
    } else if (d < z.daty.size()) {
      *std::get<Date*>(p.zmienna) = z.daty[d++];
    }
  }
}

std::string regon_do_zapisu(const std::string& stary, const std::string& wpisany,
                            std::string_view kod, bool klient) {
  std::string nowy = wpisany;
  // A number already stored changes only with right 7.
  if (ALLTRIM(stary).size() > 9 && NIP_CYFRY(stary) != NIP_CYFRY(nowy)) {
    // With right 7 the change is accepted after a warning shown twice. Without it the stored
    // number is kept.
    if (rights::PRAWA(7)) {
      _OKNO_("UWAGA - zmieniony NIP !", 2);
      _OKNO_("UWAGA - zmieniony NIP !", 2);
    } else {
      _OKNO_("Nie przyjmuje zmiany NIPu !", 2);
      _OKNO_("Nie przyjmuje zmiany NIPu !", 2);
      nowy = stary;
    }
  }
  // A number with fewer than 6 characters after trimming is dropped.
  if (ALLTRIM(nowy).size() < 6) nowy.clear();
  const std::string k = PADR(LTRIM(kod), 8);
  // On the client register, the codes DETAL and POLKARD store no number; " DETAL" also matches
  // after trimming and padding to 8.
  if (klient && (k == "DETAL   " || k == "POLKARD ")) nowy.clear();
  return nowy;
}

bool sa_rozrachunki(char kto, std::string_view kod) {
  xbase::WorkArea* f = store::AREA(7);
  if (f == nullptr) return false;
  const std::string k = PADR(kod, 8);
  const std::uint32_t was = f->recno();
  bool jest = false;
  store::RecordWalk walk(*f);
  // The loop stops at the first record whose KTO letter and 8-wide padded code both match.
  for (walk.top(); walk.more() && !jest; walk.next())
    jest = f->str("KTO") == std::string(1, kto) && f->str("ODB") == k;
  (void)f->go_to(was);  // the caller's position back
  // Unknown counts as present: a code is never given up on a failed read.
  if (!walk.report("Blad odczytu " + UPPER(f->alias()))) return true;
  return jest;
}

}  // namespace detail

}  // namespace velt::registers
