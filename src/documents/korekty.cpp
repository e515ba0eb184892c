// Correcting documents: the reference, the copy of the corrected lines and
// the link tables.
#include "documents/korekty.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"
#include "registers/contractors.h"
#include "rights/kant.h"
#include "store/indexes.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/linie.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::documents {

namespace reg = velt::registers;

namespace {

// Besides opening a remark, the same mark is written into a copied line's KOMU when the card's
// present tax rate differs from the rate of the corrected line.
constexpr char kZnakKopii = '\xB1';  // "▒": a remark that is not a reference
// The characters CZYTAJ_ODWOLANIE accepts in a document number; reading stops at the first other
// one, so "FV 123/A, ..." gives "123/A". Only the upper-case letters A to F pass.
constexpr std::string_view kZnakiNumeru = "0123456789/ABCDEF";

// Compares with '0'..'9' directly, so bytes above 127, such as the copy mark, are never digits.
bool cyfra(char c) {
  return c >= '0' && c <= '9';
}

// The number as stored: with "/" as text padded to 8, otherwise right-aligned.
std::string numer(std::string_view n) {
  // Only the first 8 characters count: "123" becomes five blanks then "123", while "12/A" becomes
  // "12/A" followed by four blanks.
  const std::string t(n.substr(0, 8));
  if (t.find('/') != std::string::npos) return PADR(t, 8);
  return PADL(t, 8);
}

// The date "dd.mm.yyyy" within 20 characters after "DNIA".
Date data_po_dnia(std::string_view uwaga) {
  // Without "DNIA" the date stays empty, and tabele then searches the current month.
  const size_t at = uwaga.find("DNIA");
  if (at == std::string_view::npos) return {};
  // Takes up to 30 characters after "DNIA"; substr shortens this near the end of the remark, and
  // the loop's i + 10 <= size test keeps every 10-character window inside it.
  const std::string_view reszta = uwaga.substr(at + 4, 20 + 10);
  // The pattern may start anywhere from 0 to 20 characters after "DNIA"; the first window that
  // both matches and parses to a non-empty date wins, and later windows are still tried after a
  // failed parse.
  for (size_t i = 0; i + 10 <= reszta.size() && i <= 20; ++i) {
    const std::string_view d = reszta.substr(i, 10);
    if (cyfra(d[0]) && cyfra(d[1]) && d[2] == '.' && cyfra(d[3]) && cyfra(d[4]) && d[5] == '.' &&
        cyfra(d[6]) && cyfra(d[7]) && cyfra(d[8]) && cyfra(d[9])) {
      const auto data = Date::parse(d);
      if (data && !data->empty()) return *data;
    }
  }
  return {};
}

// Padding to 80 clears what is left of a longer message already on the status row.
void wiersz_stanu(const std::string& tekst) {
  say(24, 0, PADR(tekst, 80));
}

// ---- The tables searched: this month's or another month's ----

struct Tabele {
  // The header table, searched by na_naglowku and read for ODB, DATA, MAG and the header fields.
  xbase::WorkArea* dowod = nullptr;
  // The lines table, read by linie_dowodu and then record by record through go_to.
  xbase::WorkArea* dow = nullptr;
  // Owned only when another month is opened; the raw pointers above then point into these, so the
  // Tabele must outlive every use of dowod and dow.
  std::unique_ptr<xbase::WorkArea> inny_dowod, inny_dow;  // another month, closed on leaving
  std::string miesiac;  // " w " + month text when another month is searched
};

// Opens the table shared and retries up to 20 times, waiting between attempts, but only while the
// error says the file is in use. Any other error reports the file as damaged, and 20 busy attempts
// report it as unavailable; either way it returns nullptr.
std::unique_ptr<xbase::WorkArea> otworz_inny(const std::string& okres, std::string_view tabela) {
  const std::string plik = okres + "\\" + std::string(tabela);
  const std::string path = sys::resolve(plik + ".dbf").string();
  for (int i = 0; i < 20; ++i) {
    auto a = xbase::WorkArea::open(path, "", {.exclusive = false});
    if (a) {
      store::IndexContext ctx;
      ctx.has_marker = store::marker_test();
      const std::vector<store::FieldSpec> pola = store::fields_of(**a);
      ctx.fields = pola;
      ctx.station = store::STACJA;
      // Without its indexes the table is read in record order.
      (void)store::attach_indexes(**a, okres, store::index_list(tabela, ctx), true);  // as said
      return std::move(*a);
    }
    if (!xbase::is_in_use(a.error())) {
      store::PLIK_USZKODZONY(plik, a.error().reason);
      return nullptr;
    }
    console::con().wait(1);
  }
  store::PLIK_NIEDOSTEPNY(plik);
  return nullptr;
}

// The month to search: another month when "DNIA" names one whose directory
// holds a document table, else the current one.
bool tabele(const Date& dnia, Tabele& t) {
  // Both pointers first take the current month's tables, so every early return below uses them.
  t.dowod = store::AREA(6);
  t.dow = store::AREA(5);
  if (dnia.empty()) return t.dowod != nullptr && t.dow != nullptr;
  const std::string okres = Period::of(dnia).text();
  // A period equal to the current one, or a directory without dowod.dbf, keeps the current tables.
  if (okres == store::HH || !sys::file_exists(sys::resolve(okres + "\\dowod.dbf"))) {
    return t.dowod != nullptr && t.dow != nullptr;
  }
  t.inny_dowod = otworz_inny(okres, "dowod");
  // The lines table is opened only after the header table; if either fails the search ends with
  // false and does not fall back to the current month.
  t.inny_dow = t.inny_dowod ? otworz_inny(okres, "dow") : nullptr;
  if (!t.inny_dow) return false;
  t.dowod = t.inny_dowod.get();
  t.dow = t.inny_dow.get();
  t.miesiac = " w " + okres;
  return true;
}

// Positions the header table on the document rd + nrd.
bool na_naglowku(xbase::WorkArea* a, const std::string& rd, const std::string& nrd) {
  // The strings are compared exactly, so rd must be padded to 3 and nrd to 8 as stored. On success
  // the area is left on the header, which REP_FV_RU_WITH_DOW then reads.
  if (a->index_count() > 0) {
    (void)a->set_order(1);  // RD + NRD: a missing order reads as not found
    return a->seek(rd + nrd).ok() && a->found();
  }
  for (auto s = a->go_top(); s.ok() && !a->eof(); s = a->skip(1))
    if (a->str("RD") == rd && a->str("NRD") == nrd) return true;
  return false;
}

// The record numbers of the lines of rd + nrd in their order.
std::vector<std::uint32_t> linie_dowodu(xbase::WorkArea* a, const std::string& rd,
                                        const std::string& nrd) {
  // Record numbers are kept instead of values, so the caller can go_to each line later while other
  // areas move.
  std::vector<std::uint32_t> out;
  if (a->index_count() > 0) {
    (void)a->set_order(1);  // RD + NRD + LP
    if (!a->seek(rd + nrd).ok()) return out;
    // The seek alone does not decide the match: reading continues only while RD and NRD still
    // equal the wanted document, so a seek that lands on the next document yields no lines.
    for (Status s; s.ok() && !a->eof() && a->str("RD") == rd && a->str("NRD") == nrd;
         s = a->skip(1))
      out.push_back(a->recno());
    return out;
  }
  for (auto s = a->go_top(); s.ok() && !a->eof(); s = a->skip(1))
    if (a->str("RD") == rd && a->str("NRD") == nrd) out.push_back(a->recno());
  return out;
}

// A purchase correction names the supplier's invoice number: the purchase
// whose remark holds it, of the correction's contractor.
std::optional<std::string> zakup_wg_faktury(xbase::WorkArea* a, const std::string& rd,
                                            const std::string& nr_dostawcy) {
  // A full scan in record order. The first purchase of type rd whose ODB equals M_ODB padded to 8
  // and whose trimmed remark equals the trimmed number gives its own NRD.
  const std::string szukany = ALLTRIM(nr_dostawcy);
  for (auto s = a->go_top(); s.ok() && !a->eof(); s = a->skip(1)) {
    if (a->str("RD") != rd || a->str("ODB") != PADR(M_ODB, 8)) continue;
    if (ALLTRIM(a->str("ODBIORCA")) == szukany) return a->str("NRD");
  }
  return std::nullopt;
}

// ---- Writing "dd" ----

bool put_s(xbase::WorkArea* d, std::string_view pole, const std::string& v) {
  // A field that "dd" lacks counts as written, so the copy works with line tables that lack some
  // columns.
  return !d->has(pole) || d->put_str(pole, v).ok();
}
bool put_n(xbase::WorkArea* d, std::string_view pole, double v) {
  return !d->has(pole) || d->put_num(pole, v).ok();
}

// The warehouse of "MAG=" in the type's description (0 when none).
char magazyn_przekierowany(const trade::TypDowodu& t) {
  // "MAG=2" in the description gives '2'; "MAG=" with a blank or '0' after it, or at the very end,
  // gives 0.
  const size_t at = t.opis.find("MAG=");
  if (at == std::string::npos || at + 4 >= t.opis.size()) return 0;
  const char m = t.opis[at + 4];
  return m == ' ' || m == '0' ? 0 : m;
}

bool na_karcie(const std::string& mag, const std::string& indeks) {
  // On success the card area is left on the card; nowa_karta and REP_FV_RU_WITH_DOW read its
  // fields right after.
  xbase::WorkArea* a = store::AREA(2);
  if (a == nullptr) return false;
  (void)a->set_order(1);  // MAG + INDEKS; a missing order reads as not found
  return a->seek(PADR(mag, 1) + PADR(indeks, 8)).ok() && a->found();
}

// A card made for a corrected line whose goods are gone from the warehouse.
bool nowa_karta(const xbase::WorkArea& linia, const std::string& mag, bool przekierowanie,
                const std::string& nazwa) {
  const std::string indeks = linia.str("INDEKS");
  const double r = trade::STAWKA(linia.str("PODATEK0"));
  const bool brutto = ALLTRIM(linia.str("NB")) == "B";
  const double cena = linia.num("CENA");
  // The price is split by the line's gross/net flag and rate: a gross line at 123.00 and 23% gives
  // a net price of 100.00, and a net line at 100.00 gives a gross price of 123.00.
  double netto = brutto ? ROUND(cena / (1 + r / 100), 2) : cena;
  double brutto_c = brutto ? cena : ROUND(cena * (1 + r / 100), 2);
  // When redirected and the line's own warehouse still has the card, that card's prices replace
  // the computed ones.
  if (przekierowanie && na_karcie(linia.str("MAG"), indeks)) {
    xbase::WorkArea* a = store::AREA(2);
    netto = a->num("CENA");
    brutto_c = a->num("CENA2");
  }
  // Only a purchase line with positive quantity sets CENA_PZ from CENA0.
  const bool zakup = linia.str("S_Z") == "Z" && linia.num("ILOSC") > 0;
  if (!store::SELECT(2)) return false;
  const auto wynik = store::ADD_REC_UNIKALNY(
      15, [&] { return na_karcie(mag, indeks); },
      [&](xbase::Record& k) {
        bool ok = k.put_str("MAG", mag).ok() && k.put_str("INDEKS", indeks).ok() &&
                  k.put_str("NAZWA", nazwa).ok() && k.put_str("JM", linia.str("JM")).ok() &&
                  k.put_num("CENA0", linia.num("CENA0")).ok() &&
                  k.put_str("PODATEK0", linia.str("PODATEK0")).ok() &&
                  k.put_num("CENA", netto).ok() && k.put_num("CENA2", brutto_c).ok();
        if (zakup && k.has("CENA_PZ")) ok = ok && k.put_num("CENA_PZ", linia.num("CENA0")).ok();
        for (const char* pole :
             {"SWW", "PKWIU", "NR_SERII", "NRPARTII", "UWAGI", "ATEST", "T_W_O_K"}) {
          if (k.has(pole) && linia.has(pole)) ok = ok && k.put_str(pole, linia.str(pole)).ok();
        }
        // On a redirected card, KOD13 holds the target warehouse followed by the index.
        if (przekierowanie && k.has("KOD13")) ok = ok && k.put_str("KOD13", mag + indeks).ok();
        return ok;
      });
  xbase::WorkArea* a = store::AREA(2);
  if (wynik == store::Dopisanie::kDodano) (void)a->unlock();  // unlock flushes the new card
  // Only kNieDopisano is a failure; any other outcome returns true.
  if (wynik == store::Dopisanie::kNieDopisano) {
    _OKNO_("Nie moge dopisac kartoteki " + mag + " " + ALLTRIM(indeks), 3);
    return false;
  }
  return true;
}

// The header of the corrected document into the correction's header.
void naglowek_z(const xbase::WorkArea& h, const trade::TypDowodu& t) {
  // Fills the correction's payment, currency, second payment and buyer fields from the corrected
  // header, then lets KONTRAHENT_DO_NAGLOWKA use the buyer fields just set.
  M_SPZ = PADR(h.str("SPZ"), 1);
  M_TEZ = h.num("TEZ");
  if (h.has("WALUTA")) M_WALUTA = PADR(h.str("WALUTA"), 3);
  if (h.has("KURS")) M_KURS = h.num("KURS");
  if (h.has("SPZ2")) {
    M_SPZ2 = PADR(h.str("SPZ2"), 1);
    M_TEZ2 = h.num("TEZ2");
    M_KWOTA2 = h.num("KWOTA2");
  }
  // For ROLNIK types the corrected document's remark is appended to the correction's own remark
  // after a comma.
  if (t.ma("ROLNIK")) {
    M_ODBIORCA = PADR(TRIM(M_ODBIORCA) + ", " + TRIM(h.str("ODBIORCA")), 150);
  }
  reg::M_NODB = PADR(h.str("NODB"), 50);
  reg::M_NODB1 = PADR(h.str("NODB1"), 50);
  if (h.has("NODB2")) reg::M_NODB2 = PADR(h.str("NODB2"), 50);
  reg::M_UODB = PADR(h.str("UODB"), static_cast<int>(reg::M_UODB.size()));
  reg::M_KODB = PADR(h.str("KODB"), 6);
  reg::M_MODB = PADR(h.str("MODB"), 20);
  reg::M_REGON = PADR(h.str("REGON"), 13);
  reg::M_NIP_KRAJ = PADR(h.str("NIP_KRAJ"), 2);
  KONTRAHENT_DO_NAGLOWKA();
  // KOR_ADRES is set only for sale corrections; PRZEJMIJ_ADRES later copies it onto the posted
  // correction.
  if (t.korekta_sprzedazy() && h.has("ADRES")) KOR_ADRES = h.str("ADRES");
}

}  // namespace

void KOREKTA_ZER() {
  // Blanks the reference at its stored widths; a blank KOR_RD or an empty KOR_DATA makes
  // ZAPISZ_LINK_KOREKTY write no link.
  KOR_ADRES.clear();
  KOR_RD = "   ";
  KOR_NRD = std::string(8, ' ');
  KOR_ODB = std::string(8, ' ');
  KOR_DATA = Date();
}

// ---- The reference ----

Odwolanie CZYTAJ_ODWOLANIE(std::string_view uwaga, std::string_view rd_korekty) {
  // A blank remark gives a result with jest false and an empty error, which REP_FV_RU_WITH_DOW
  // does not treat as a failure.
  Odwolanie o;
  const std::string u = TRIM(uwaga);
  if (ALLTRIM(u).empty()) return o;
  o.dnia = data_po_dnia(u);
  // With a leading copy mark or '^', every position below moves one to the right: "^FV 12" still
  // gives type "FV " and number "12".
  const bool znak = u[0] == kZnakKopii || u[0] == '^';
  const size_t start = znak ? 1 : 0;
  const char pierwszy = u.size() > start ? u[start] : ' ';
  std::string nr;
  if (pierwszy == 'F' || pierwszy == 'R' || pierwszy == 'S') {
    // Example: "FV 123 Z DNIA ..." gives type "FV ", and positions 3 to 11 are "123 Z DNI", so the
    // number read is "123".
    o.rd = PADR(u.substr(start, 3), 3);
    // The number: positions 4 to 12 (one further after the mark), leading
    // blanks skipped.
    const std::string pola = PADR(u, 13).substr(start + 3, 9);
    // Only leading blanks are skipped; if the positions are all blank, i is npos, the number stays
    // empty and the check below rejects it.
    size_t i = pola.find_first_not_of(' ');
    for (; i != std::string::npos && i < pola.size() &&
           kZnakiNumeru.find(pola[i]) != std::string_view::npos;
         ++i)
      nr += pola[i];
  } else if (cyfra(pierwszy)) {
    // A remark that starts with a digit is a number alone: the type is the first two characters of
    // the correction's own type plus a blank, and at most 8 number characters are taken.
    o.rd = PADR(rd_korekty.substr(0, std::min<size_t>(2, rd_korekty.size())), 2) + " ";
    for (size_t i = start;
         i < u.size() && nr.size() < 8 && kZnakiNumeru.find(u[i]) != std::string_view::npos; ++i)
      nr += u[i];
  } else {
    o.blad = "Podaj typ (F, R, S) i numer dowodu";
    return o;
  }
  // A number with no digit, such as "/A", is refused.
  if (std::none_of(nr.begin(), nr.end(), cyfra)) {
    o.blad = "Brak numeru dowodu korygowanego w uwagach";
    return o;
  }
  o.nrd = numer(nr);
  o.jest = true;
  return o;
}

std::string CO_PO_DACIE(std::string_view tekst) {
  // Returns what follows the last digit of the trimmed text. Text without a digit comes back
  // whole, and text of one character or less gives "".
  if (ALLTRIM(tekst).size() <= 1) return "";
  const std::string t = TRIM(tekst);
  for (size_t i = t.size(); i > 0; --i)
    if (cyfra(t[i - 1])) return t.substr(i);
  return t;
}

std::string UWAGA_KOREKTY(std::string_view uwaga, const Date& data, bool zwrot) {
  const std::string u(uwaga);
  // Keeps the remark up to the first blank that follows a digit, looking from position 3 on: "FV
  // 123 Z DNIA ..." keeps "FV 123". Without such a blank, the first 9 characters are kept.
  std::string poczatek = PADR(u, 9).substr(0, 9);
  for (size_t i = 3; i < u.size(); ++i) {
    if (u[i] == ' ' && cyfra(u[i - 1])) {
      poczatek = u.substr(0, i);
      break;
    }
  }
  // The tail after the last digit of the old remark, such as an old date, is dropped, while the
  // words after it are kept; a return replaces the whole tail with "  ZWROT TOWARU".
  const std::string reszta = zwrot ? std::string("  ZWROT TOWARU") : CO_PO_DACIE(u);
  return PADR(poczatek + " Z DNIA " + data.to_text() + reszta, 50);
}

bool RABAT_Z_UWAGI(std::string_view uwaga, double& procent) {
  // Only the first five characters are read: "-7% ..." gives 7, "-%" gives the default 5, and
  // "-12.5%" is not a rebate because its '%' is the sixth character. When false, procent is left
  // unchanged.
  const std::string u = PADR(uwaga, 5).substr(0, 5);
  if (u[0] != '-') return false;
  const size_t p = u.find('%');
  if (p == std::string::npos) return false;
  procent = VAL(u.substr(1, p - 1));
  if (procent <= 0) procent = 5;
  return true;
}

// ---- Link tables ----

std::string PLIK_KOREKT(const Date& data) {
  // One link table per year, named after the year modulo 100 as formatted by STR2.
  return "KOREKTY\\KOREK_" + STR2(data.year() % 100);
}

namespace {

// The key is RD(3) + NRD(8) + date(8) + record number(4), 23 characters in all. The record number
// keeps keys distinct, so several corrections of one document follow in the order they were added.
store::IndexSpec indeks_korekt(const std::string& plik) {
  store::IndexSpec s;
  s.file = plik.substr(plik.rfind('\\') + 1);
  s.expression = "RD+NRD+DTOS(DATA)+STR(RECNO(),4)";
  s.key_len = 3 + 8 + 8 + 4;
  s.key = [](const xbase::Record& r) {
    return PADR(r.str("RD"), 3) + PADR(r.str("NRD"), 8) + Date::from_dbf(r.date("DATA")).to_dbf() +
           STR(static_cast<double>(r.recno()), 4);
  };
  // The key is used as given, so KOREKTY_DOWODU can seek with the 19-character prefix alone.
  s.seek_key = [](std::string_view k) { return std::string(k); };
  return s;
}

std::string lower_path(const std::string& program_name, std::string_view ext) {
  return sys::resolve(program_name + std::string(ext)).string();
}

// Opens the link table of `data`'s year, creating the folder, the table
// and its index when missing. Nullptr after a message.
std::unique_ptr<xbase::WorkArea> otworz_korekty(const Date& data, bool utworz) {
  // Reading callers pass utworz false and get nullptr, with no message, when the year's table does
  // not exist yet.
  const std::string plik = PLIK_KOREKT(data);
  const std::string dbf = lower_path(plik, ".dbf");
  if (!sys::file_exists(dbf)) {
    if (!utworz) return nullptr;
    if (!sys::make_dirs(sys::resolve("KOREKTY")).ok()) {
      _OKNO_("Nie moge zalozyc katalogu KOREKTY", 3);
      return nullptr;
    }
    const std::vector<xbase::FieldSpec> pola = {
        {"RD", 'C', 3, 0},    {"NRD", 'C', 8, 0},  {"DATA", 'D', 8, 0},
        {"ODB", 'C', 8, 0},   {"RD_", 'C', 3, 0},  {"NRD_", 'C', 8, 0},
        {"DATA_", 'D', 8, 0}, {"ODB_", 'C', 8, 0}, {"X_", 'C', 1, 0}};
    if (Status s = xbase::DbfFile::create(dbf, pola); !s.ok()) {
      store::PLIK_USZKODZONY(plik, s.error().reason);
      return nullptr;
    }
  }
  const store::IndexSpec ix = indeks_korekt(plik);
  const std::string ntx = lower_path(plik, ".ntx");
  // The index is built only when its file is missing, with one exclusive attempt; if another
  // station holds the table, this reports it as unavailable.
  if (!sys::file_exists(ntx)) {
    // The index is built with the table held exclusively, one attempt.
    auto a = xbase::WorkArea::open(dbf, "", {.exclusive = true});
    if (!a) {
      store::PLIK_NIEDOSTEPNY(plik);
      return nullptr;
    }
    if (Status s = store::build_indexes(**a, "KOREKTY", {ix}); !s.ok()) {
      store::PLIK_USZKODZONY(plik, s.error().reason);
      return nullptr;
    }
    (void)(*a)->close();  // read-only use so far: nothing to lose on a failed close
  }
  // The shared open retries like otworz_inny: 20 attempts, only while the table is in use.
  for (int i = 0; i < 20; ++i) {
    auto a = xbase::WorkArea::open(dbf, "", {.exclusive = false});
    if (a) {
      if (Status s = (*a)->attach_index(ntx, ix.key); !s.ok()) {
        store::PLIK_USZKODZONY(plik + ".ntx", s.error().reason);
        return nullptr;
      }
      return std::move(*a);
    }
    if (!xbase::is_in_use(a.error())) {
      store::PLIK_USZKODZONY(plik, a.error().reason);
      return nullptr;
    }
    console::con().wait(1);
  }
  store::PLIK_NIEDOSTEPNY(plik);
  return nullptr;
}

}  // namespace

std::vector<LinkKorekty> KOREKTY_DOWODU(std::string_view rd, std::string_view nrd,
                                        const Date& data) {
  std::vector<LinkKorekty> out;
  // With no date there is no year to choose, and the result is empty.
  if (data.empty()) return out;
  auto a = otworz_korekty(data, false);
  if (!a) return out;
  const std::string klucz = PADR(rd, 3) + PADR(nrd, 8) + data.to_dbf();
  if (a->seek(klucz).ok()) {
    for (Status s; s.ok() && !a->eof(); s = a->skip(1)) {
      // Reading stops at the first record whose document and date differ from the seek key, so
      // only this document's links are returned, in index order.
      if (PADR(a->str("RD"), 3) + PADR(a->str("NRD"), 8) +
              Date::from_dbf(a->date("DATA")).to_dbf() !=
          klucz)
        break;
      LinkKorekty l;
      l.rd = a->str("RD"), l.nrd = a->str("NRD"), l.odb = a->str("ODB");
      l.data = Date::from_dbf(a->date("DATA"));
      l.rd_ = a->str("RD_"), l.nrd_ = a->str("NRD_"), l.odb_ = a->str("ODB_");
      l.data_ = Date::from_dbf(a->date("DATA_"));
      out.push_back(std::move(l));
    }
  }
  (void)a->close();  // only read
  return out;
}

bool BYLA_KOREKTA(std::string_view rd, std::string_view nrd, const Date& data) {
  // Each earlier correction is listed by its own type, number and date. True leaves the caller to
  // ask whether to go on.
  const std::vector<LinkKorekty> byly = KOREKTY_DOWODU(rd, nrd, data);
  if (byly.empty()) return false;
  std::string lista;
  for (const LinkKorekty& l : byly) {
    if (!lista.empty()) lista += ", ";
    lista += l.rd_ + l.nrd_ + " z dnia " + l.data_.to_text();
  }
  _OKNO_("BYLA juz KOREKTA !");
  _OKNO_("Sprawdz: " + lista, 15);
  return true;
}

bool ZAPISZ_LINK_KOREKTY() {
  const trade::TypDowodu& t = TYP();
  // Writes nothing and returns true for types that are not corrections, or when no reference was
  // read.
  if (!t.korekta() || ALLTRIM(KOR_RD).empty() || KOR_DATA.empty()) return true;
  // The year comes from the corrected document's date, so KOREKTY_DOWODU finds the link by that
  // date.
  auto a = otworz_korekty(KOR_DATA, true);
  if (!a) return false;
  xbase::Record r = a->blank_record();
  // RD, NRD, DATA and ODB hold the corrected document; the fields ending in "_" hold this
  // correction. X_ is left blank.
  const bool ok = r.put_str("RD", KOR_RD).ok() && r.put_str("NRD", KOR_NRD).ok() &&
                  r.put_date("DATA", KOR_DATA.to_dbf()).ok() && r.put_str("ODB", KOR_ODB).ok() &&
                  r.put_str("RD_", M_RD).ok() && r.put_str("NRD_", M_NRD).ok() &&
                  r.put_date("DATA_", M_DATA.to_dbf()).ok() && r.put_str("ODB_", M_ODB).ok();
  bool dopisany = false;
  // A false result from try_append is retried up to 30 times with a wait between; an error ends
  // the loop at once.
  for (int i = 0; ok && i < 30 && !dopisany; ++i) {
    auto d = a->try_append(r);
    if (d.ok() && *d) {
      dopisany = true;
    } else if (!d.ok()) {
      break;
    } else {
      console::con().wait(1);
    }
  }
  const bool zapisany = dopisany && a->commit().ok() && a->unlock().ok();
  (void)a->close();  // the record is flushed by the commit above
  if (!zapisany) {
    _OKNO_("Nie zapisalem powiazania korekty " + M_RD + M_NRD, 3);
    rights::LOG_INCYDENT("brak powiazania korekty " + M_RD + M_NRD + " z " + KOR_RD + KOR_NRD,
                         "ZAPISZ_LINK_KOREKTY", __LINE__);
    return false;
  }
  // The link belongs to this posting only: a later correction of the
  // correction does not write it again.
  const bool adres = PRZEJMIJ_ADRES();
  const bool partie = ZWROC_PARTIE();
  KOREKTA_ZER();
  return adres && partie;
}

bool PRZEJMIJ_ADRES() {
  // KOR_ADRES is empty unless naglowek_z read it from a corrected sale.
  if (ALLTRIM(KOR_ADRES).empty()) return true;
  xbase::WorkArea* dowod = store::AREA(6);
  if (dowod == nullptr || !dowod->has("ADRES")) return true;
  const Result<bool> f = SZUKAJ_W(*dowod, 1, PADR(M_RD, 3) + M_NRD);
  if (!f.ok()) return store::show_failure("Dowod " + M_RD + M_NRD, f.error());
  // A correction header not found in area 6 leaves nothing to write and returns true.
  if (!*f) return true;
  store::SELECT(6);
  if (!store::REC_LOCK(10)) {
    _OKNO_("Adres dostawy nie przepisany - " + ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD) + " zajety", 3);
    return false;
  }
  store::Writes w;
  w += dowod->put_str("ADRES", KOR_ADRES);
  w += dowod->unlock();
  return w.report("Adres dostawy " + M_RD + M_NRD);
}

namespace {

// The batch slot of a card (1-4) whose code is `partia`, 0 when none.
int slot_partii(const xbase::WorkArea& karta, const std::string& partia) {
  // Slot 1 is PARTIA and slots 2 to 4 are PARTIA2 to PARTIA4. Codes are compared trimmed, and
  // slots a card lacks are skipped.
  for (int i = 1; i <= 4; ++i) {
    const std::string pole = i == 1 ? "PARTIA" : "PARTIA" + std::to_string(i);
    if (karta.has(pole) && ALLTRIM(karta.str(pole)) == ALLTRIM(partia)) return i;
  }
  return 0;
}

}  // namespace

bool ZWROC_PARTIE() {
  const trade::TypDowodu& t = TYP();
  xbase::WorkArea* dow = store::AREA(5);
  xbase::WorkArea* as = store::AREA(2);
  if (!t.korekta() || dow == nullptr || as == nullptr || !dow->has("PARTIA")) return true;
  // The posted lines first: the cards are changed afterwards.
  struct Zwrot {
    std::string mag, indeks, partia;
    double ilosc;
  };
  std::vector<Zwrot> zwroty;
  const std::string klucz = PADR(M_RD, 3) + M_NRD;
  const Result<bool> f = SZUKAJ_W(*dow, 1, klucz);
  if (!f.ok()) return store::show_failure("Pozycje " + klucz, f.error());
  // The walk stops at the first line of another document; a failed skip ends the function before
  // any card is changed.
  for (bool jest = *f; jest && !dow->eof() && dow->str("RD") + dow->str("NRD") == klucz;) {
    if (!ALLTRIM(dow->str("PARTIA")).empty() && dow->num("ILOSC") != 0)
      zwroty.push_back(
          {dow->str("MAG"), dow->str("INDEKS"), dow->str("PARTIA"), dow->num("ILOSC")});
    if (Status st = dow->skip(1); !st.ok())
      return store::show_failure("Pozycje " + klucz, st.error());
  }
  bool wszystkie = true;
  for (const Zwrot& z : zwroty) {
    const Result<bool> k = SZUKAJ_W(*as, 1, PADR(z.mag, 1) + PADR(z.indeks, 8));
    if (!k.ok()) return store::show_failure("Kartoteka", k.error());
    const int n = *k ? slot_partii(*as, z.partia) : 0;
    const std::string opis = ALLTRIM(z.indeks) + "/" + ALLTRIM(z.partia);
    // A line without a card or matching batch is reported and skipped; the other lines are still
    // applied, and the result becomes false.
    if (n == 0) {
      _OKNO_("Brak partii " + opis, 2);
      wszystkie = false;
      continue;
    }
    // A sale correction gives the quantity back to what the batch issued, a
    // purchase correction takes it from what the batch received.
    const std::string nr = n == 1 ? "" : std::to_string(n);
    const std::string pole = (t.korekta_sprzedazy() ? "ILOSC_WYD" : "ILOSC_P") + nr;
    // The line's quantity keeps its sign from the correction. Example: a batch in slot 2 with
    // ILOSC_WYD2 10 and a line of -3 gives 7, while a line of -12 gives -2 and is refused below.
    const double nowa = NEWROUND(as->num(pole) + z.ilosc, 3);
    if (nowa < 0) {
      _OKNO_("Partia " + opis + ": za duzy zwrot", 3);
      rights::LOG_INCYDENT(klucz + " " + opis + ": zwrot partii wiekszy niz zapisany",
                           "ZWROC_PARTIE", __LINE__);
      wszystkie = false;
      continue;
    }
    store::SELECT(2);
    if (!store::REC_LOCK(10)) {
      _OKNO_("Partia " + opis + ": karta zajeta", 3);
      wszystkie = false;
      continue;
    }
    store::Writes w;
    w += as->put_num(pole, nowa);
    w += as->unlock();
    if (!w.report("Partia " + opis)) wszystkie = false;
  }
  return wszystkie;
}

// ---- Starting a correction ----

bool KOREKTA_Z_ODWOLANIA() {
  const trade::TypDowodu& t = TYP();
  // Only a new document (KLUCZ 0) starts from a reference.
  if (KLUCZ != 0) return false;
  if (t.korekta_sprzedazy()) return true;
  // Purchase corrections start from a reference unless the remark opens with the copy mark; other
  // types start from one only when the remark begins with "FZ".
  if (t.korekta_zakupu() && (M_ODBIORCA.empty() || M_ODBIORCA[0] != kZnakKopii)) return true;
  return M_ODBIORCA.rfind("FZ", 0) == 0;
}

bool REP_FV_RU_WITH_DOW() {
  const trade::TypDowodu& t = TYP();
  KOREKTA_ZER();
  wiersz_stanu("PROSZE CZEKAC ...");
  // Reads the reference, picks the month's tables, finds the corrected lines and header, copies
  // the lines negated into "dd", takes over the header and may add rebate lines. A reference that
  // is missing without an error counts as success only for types with s_z "S".
  const Odwolanie o = CZYTAJ_ODWOLANIE(M_ODBIORCA.substr(0, 50), M_RD);
  if (!o.jest) {
    if (o.blad.empty()) return t.s_z == "S";
    _OKNO_(o.blad, 3);
    return false;
  }
  Tabele tab;
  if (!tabele(o.dnia, tab)) return false;
  const char mag_p = magazyn_przekierowany(t);
  const std::string mag_przekierowany = mag_p ? std::string(1, mag_p) : std::string();
  std::string nrd = o.nrd;
  if (t.korekta_zakupu()) {
    wiersz_stanu("Szukam " + o.rd + " z nrd " + o.nrd + tab.miesiac);
    // The number in a purchase correction's remark is first looked up as the supplier's invoice
    // number; if no purchase has it, it is used as the purchase's own number.
    if (auto n = zakup_wg_faktury(tab.dowod, o.rd, o.nrd)) {
      nrd = *n;
      wiersz_stanu("Znalazlem " + o.rd + nrd + tab.miesiac);
    }
  } else {
    wiersz_stanu("Szukam " + o.rd + o.nrd + tab.miesiac);
  }
  const std::vector<std::uint32_t> linie = linie_dowodu(tab.dow, o.rd, nrd);
  const bool jest_naglowek = na_naglowku(tab.dowod, o.rd, nrd);
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  // The lines are copied only when both the lines and the header were found; the header part below
  // still runs when only the header exists.
  if (!linie.empty() && jest_naglowek) {
    KOR_RD = o.rd;
    KOR_NRD = nrd;
    KOR_ODB = PADR(tab.dowod->str("ODB"), 8);
    KOR_DATA = Date::from_dbf(tab.dowod->date("DATA"));
    // The reference is set before asking; declining clears it again.
    if (BYLA_KOREKTA(KOR_RD, KOR_NRD, KOR_DATA) && !OKNO("Chcesz dalej korygowac ?", "N")) {
      KOREKTA_ZER();
      return false;
    }
    // Read before the remark is rewritten. ZWROT.TXT alone changes only the remark's wording, not
    // the way the lines are copied below.
    const bool zwrot_uwaga = M_ODBIORCA.find("ZWROT") != std::string::npos;
    M_ODBIORCA = PADR(
        UWAGA_KOREKTY(M_ODBIORCA.substr(0, 50), KOR_DATA, zwrot_uwaga || FILE_X("ZWROT.TXT")), 150);
    M_MAG = PADR(tab.dowod->str("MAG"), 1);
    M_ODB = KOR_ODB;
    reg::M_ODB = KOR_ODB;
    // The lines, negated.
    const bool zwrot = t.korekta_zakupu() && zwrot_uwaga && mag_przekierowany.empty();
    long n = 0;
    for (std::uint32_t rec : linie) {
      xbase::WorkArea* l = tab.dow;
      // Unreadable or deleted lines are skipped silently.
      if (!l->go_to(rec).ok() || l->deleted()) continue;
      const std::string mag =
          mag_przekierowany.empty() ? PADR(l->str("MAG"), 1) : mag_przekierowany;
      const std::string indeks = l->str("INDEKS");
      std::string nazwa = l->str("NAZWA");
      double q = l->num("ILOSC");
      const bool karta = na_karcie(mag, indeks);
      if (!karta) {
        if (zwrot) continue;
        if (mag_przekierowany.empty()) {
          // The name is cut to 29 characters and ends in "#", marking a card made for the
          // correction.
          nazwa = PADR(TRIM(nazwa).substr(0, 29) + "#", 30);
          _OKNO_("BRAK ASORTYMENTU W KATALOGU !");
          _OKNO_("BEDA MAťE PROBLEMY !"_cp);
          _OKNO_(TRIM(l->str("NAZWA")));
        }
        if (!nowa_karta(*l, mag, !mag_przekierowany.empty(), nazwa)) return false;
        // The new card is sought again so that area 2 is on it for the stock and rate reads below.
        if (!na_karcie(mag, indeks)) return false;
      }
      xbase::WorkArea* as = store::AREA(2);
      if (zwrot) {
        q = std::min(q, std::max(as->num("ILOSC"), 0.0));
        // Stock of zero or below gives a quantity of 0, and the line is left out.
        if (q <= 0) continue;
      }
      const std::string kod = l->str("PODATEK0");
      const double r = trade::STAWKA(kod);
      std::string nb = l->str("NB");
      // A sale correction line with no gross/net flag takes "B" for type "SD" and "N" otherwise.
      if (t.korekta_sprzedazy() && ALLTRIM(nb).empty()) nb = ALLTRIM(M_RD) == "SD" ? "B" : "N";
      double wartosc = -l->num("WARTOSC"), podatek = -l->num("PODATEK");
      // This still uses the line's stored flag, so a gross sale line keeps its value as the gross
      // amount.
      double brutto = t.sprzedaz() && ALLTRIM(l->str("NB")) == "B" ? wartosc : wartosc + podatek;
      std::string lp = l->str("LP");
      if (zwrot) {
        lp = trade::LP_TEKST(++n);
        const double w = NEWROUND(q * l->num("CENA"), 2);
        wartosc = -w;
        podatek = -NEWROUND(w * r / 100, 2);
        brutto = wartosc + podatek;
      }
      // A blank that could not be appended, whether from an error or a false result, stops the
      // copy with the lines written so far left in "dd".
      auto r_ = dd->try_append_blank();
      if (!r_.ok() || !*r_) {
        _OKNO_("Nie moge dopisac pozycji", 2);
        return false;
      }
      bool ok = put_s(dd, "MAG", mag) && put_s(dd, "R_P", t.r_p) && put_s(dd, "S_Z", t.s_z) &&
                put_s(dd, "LP", lp) && put_s(dd, "KTO", l->str("KTO")) && put_s(dd, "RD", M_RD) &&
                put_s(dd, "NRD", M_NRD) &&
                (!dd->has("DATA") || dd->put_date("DATA", M_DATA.to_dbf()).ok()) &&
                put_s(dd, "ODB", M_ODB) && put_s(dd, "INDEKS", indeks) &&
                put_s(dd, "NAZWA", nazwa) && put_s(dd, "JM", l->str("JM")) &&
                put_n(dd, "CENA", l->num("CENA")) && put_s(dd, "NB", nb) &&
                put_s(dd, "PODATEK0", kod) && put_n(dd, "CENA0", l->num("CENA0")) &&
                put_n(dd, "ILOSC", -q) && put_n(dd, "WARTOSC", wartosc) &&
                put_n(dd, "PODATEK", podatek) && put_n(dd, "BRUTTO", brutto);
      if (ok && trade::STAWKA(as->str("PODATEK0")) != r)
        ok = put_s(dd, "KOMU", std::string(1, kZnakKopii));
      if (ok && l->has("CENA_N") && l->num("CENA_N") > 0)
        ok = put_n(dd, "CENA_N", l->num("CENA_N"));
      if (ok && l->has("PROWIZJA")) ok = put_n(dd, "PROWIZJA", -l->num("PROWIZJA"));
      // The batch goes with the line: posting gives it back to the card's batch.
      for (const char* pole : {"PARTIA", "TPS_P"}) {
        if (!ok || !l->has(pole) || !dd->has(pole)) continue;
        // "PARTIA" is copied as text and "TPS_P" as a date.
        ok =
            pole[0] == 'P' ? put_s(dd, pole, l->str(pole)) : dd->put_date(pole, l->date(pole)).ok();
      }
      if (!ok || !dd->flush().ok()) {
        _OKNO_("Nie zapisalem pozycji " + lp, 2);
        return false;
      }
    }
  }
  // The header of the corrected document.
  M_WALUTA = "   ";
  // Cleared first, so a corrected header without WALUTA or KURS leaves no currency of an earlier
  // document.
  M_KURS = 0;
  double rabat = 0;
  bool z_uwagi = false;
  if (jest_naglowek) {
    // The rebate is read from the corrected document's remark before naglowek_z takes over its
    // fields.
    z_uwagi = RABAT_Z_UWAGI(tab.dowod->str("ODBIORCA"), rabat);
    naglowek_z(*tab.dowod, t);
  }
  // For sale correction types marked "SPZ=G", a terminal payment ("C") becomes "G" with TEZ 0.
  if (t.korekta_sprzedazy() && t.ma("SPZ=G") && M_SPZ == "C") {
    M_SPZ = "G";
    M_TEZ = 0;
  }
  SAY_PELNY_NAG();
  // The rebate or bonus box.
  if (!z_uwagi && !t.ma("BONUS")) return true;
  const auto zapis = ekran().save(11, 19, 13, 36);
  ekran().box(11, 19, 13, 36, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  const std::string pytanie = z_uwagi ? "Dac rabat" : "Dac bonus";
  say(12, 20, pytanie);
  // A rebate starts at the percentage from the remark; a bonus starts at 0.
  double p = z_uwagi ? rabat : 0;
  ui::Form f;
  f.number(12, 31, p, "99.9");
  const bool dany = f.read() && f.last_key() != ESC;
  ekran().restore(zapis);
  // Esc or a percentage of 0 leaves the lines unchanged and still succeeds.
  if (!dany || p == 0) return true;
  return DOPISZ_RABAT(p, z_uwagi);
}

// For each copied (negative) line, appends a positive line at the reduced price, so the pair nets
// to the rebate. Example: -2 at 10.00, 23%, 7% with two decimals gives a new line of 2 at 9.30,
// value 18.60, tax 4.28 and gross 22.88.
bool DOPISZ_RABAT(double procent, bool trzy_miejsca) {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  const trade::TypDowodu& t = TYP();
  // The copied lines as they stand, before anything is appended.
  std::vector<xbase::Record> kopie;
  // Taken before appending, so the positive lines added below are never treated as copies.
  for (auto s = dd->go_top(); s.ok() && !dd->eof(); s = dd->skip(1))
    if (dd->num("ILOSC") < 0) kopie.push_back(dd->record());
  auto n = dd->reccount();
  // New line numbers continue after the record count; if the count cannot be read, they start from
  // 1.
  long lp = n.ok() ? static_cast<long>(*n) : 0;
  for (xbase::Record r : kopie) {
    const double q = -r.num("ILOSC");
    const double cena = NEWROUND(r.num("CENA") * (1 - procent / 100), trzy_miejsca ? 3 : 2);
    const double stawka = trade::STAWKA(r.str("PODATEK0"));
    const double wartosc = NEWROUND(q * cena, 2);
    const double podatek = NEWROUND(wartosc * stawka / 100, 2);
    const bool brutto = t.sprzedaz() && ALLTRIM(r.str("NB")) == "B";
    if (!r.put_num("ILOSC", q).ok() || !r.put_num("CENA", cena).ok() ||
        !r.put_num("WARTOSC", wartosc).ok() || !r.put_num("PODATEK", podatek).ok() ||
        !r.put_num("BRUTTO", brutto ? wartosc : wartosc + podatek).ok() ||
        !r.put_str("LP", trade::LP_TEKST(++lp)).ok()) {
      _OKNO_("Nie zapisalem pozycji rabatu", 2);
      return false;
    }
    auto d = dd->try_append(r);
    if (!d.ok() || !*d || !dd->flush().ok()) {
      _OKNO_("Nie moge dopisac pozycji", 2);
      return false;
    }
  }
  return trade::JAKA_WARTOSC(0).has_value();
}

bool PO_ODWOLANIU() {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  // For "FZ" remarks, zero-quantity lines are deleted, then the table is packed and renumbered,
  // but only if any line was deleted.
  if (M_ODBIORCA.rfind("FZ", 0) == 0) {
    bool usuniete = false;
    for (auto s = dd->go_top(); s.ok() && !dd->eof(); s = dd->skip(1)) {
      if (dd->num("ILOSC") == 0) {
        if (!dd->delete_record().ok()) return false;
        usuniete = true;
      }
    }
    if (usuniete && (!dd->pack().ok() || !trade::PRZENUMERUJ_DD())) {
      _OKNO_("Nie moge skasowac pozycji", 2);
      return false;
    }
  }
  auto n = dd->reccount();
  // An empty "dd" gets one line numbered "  1" with the warehouse, type and gross/net flag, so the
  // editor has a line to start from.
  if (n.ok() && *n == 0) {
    const trade::TypDowodu& t = TYP();
    std::string nb = " ";
    if (t.sprzedaz()) {
      // Sales take "B" for receipts, for types whose nb is "B" and for types listed in J_DF; other
      // sales take "N", and other types take a blank.
      nb = t.paragon() || t.nb == "B" || J_DF.find(ALLTRIM(M_RD)) != std::string::npos ? "B" : "N";
    }
    auto r = dd->try_append_blank();
    if (!r.ok() || !*r || !dd->put_str("LP", "  1").ok() || !dd->put_str("MAG", M_MAG).ok() ||
        !dd->put_str("RD", M_RD).ok() || !dd->put_str("NB", nb).ok()) {
      _OKNO_("Nie moge dopisac pozycji", 2);
      return false;
    }
    M_NB = nb;
  } else if (dd->go_top().ok() && !dd->eof() && !ALLTRIM(dd->str("NB")).empty()) {
    M_NB = dd->str("NB");
  }
  // A total that cannot be computed is stored as 0 and does not fail the function.
  M2_WARTOSC = trade::JAKA_WARTOSC(0).value_or(0);
  return true;
}

}  // namespace velt::documents
