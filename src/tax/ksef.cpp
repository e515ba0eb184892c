// Structured e-invoices: gathering a sale document, its lines, the seller,
// the buyer, the recipient and the corrected invoice from the tables of the
// document's period; writing the file under a temporary name, checking it
// against the official schema, renaming it and marking the header.
#include "tax/ksef.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/cp852.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "print/podglad.h"
#include "registers/doc_types.h"
#include "rights/kant.h"
#include "store/periods.h"
#include "tax/firmajpk.h"
#include "tax/jpk.h"
#include "tax/ksef_dane.h"
#include "tax/ksef_run.h"
#include "tax/xml.h"
#include "tax/xml_check.h"
#include "ui/dialogs.h"

namespace velt::tax {

namespace fs = std::filesystem;

namespace {

double r2(double x) {
  return ROUND(x, 2);
}

// ---- Reading the tables ----

// One table of the data directory read from start to end, shared and
// read-only; fields found by name once.
class Tabela {
 public:
  // `nazwa`: the program's name of the table without ".dbf" ("24\05\dowod").
  static Result<Tabela> otworz(const std::string& nazwa) {
    auto f = OTWORZ_DO_ODCZYTU(nazwa);
    if (!f) return f.error();
    return Tabela(std::move(*f));
  }
  // Calls fn(record) for every live record; fn returns false to stop.
  template <class Fn>
  Status kazdy(Fn&& fn) {
    // One Record object is refilled for every record and handed to fn by reference, so fn must
    // copy whatever it keeps. KSEF_REKORDY, for example, pushes a copy into its vector.
    xbase::Record rec = f_.blank_record();
    const std::uint32_t n = f_.record_count();
    const int len = f_.record_len();
    std::string block;
    constexpr std::uint32_t kBlock = 512;
    // Record numbers start at 1 and are read 512 at a time, and the last block is shorter. With
    // 1200 records the blocks start at 1, 513 and 1025, and the last one asks for min(512,
    // 1200-1025+1) = 176 records. An empty table skips the loop. Because first never exceeds n, n
    // - first + 1 cannot wrap.
    for (std::uint32_t first = 1; first <= n; first += kBlock) {
      auto got = f_.read_block(first, std::min(kBlock, n - first + 1), block);
      if (!got) return got.error();
      // read_block may return fewer records than were asked for, so only *got records are taken
      // from the block.
      for (std::uint32_t i = 0; i < *got; ++i) {
        // Record i's bytes start at i*len within the block. The size_t cast keeps the product out
        // of int arithmetic.
        rec.bytes().assign(block, static_cast<std::size_t>(i) * len, len);
        rec.set_recno(first + i);
        // Deleted records keep their numbers, since set_recno ran first; they are only kept from
        // fn.
        if (rec.deleted()) continue;
        // A stop asked for by fn is a success, not an error.
        if (!fn(rec)) return {};
      }
    }
    return {};
  }

 private:
  explicit Tabela(xbase::DbfFile f) : f_(std::move(f)) {}
  xbase::DbfFile f_;
};

// The live records of table `nazwa` whose fields `pola` give one of `klucze`
// (KLUCZ_RUNU). In a run they are found through its index; otherwise the
// table is read whole and `fn`, which checks each record itself, picks them.
template <class Fn>
Status czytaj(const std::string& nazwa, const std::vector<std::string_view>& pola,
              const std::vector<std::string>& klucze, Fn&& fn) {
  // When a KsefRun is active, the records come through its index for the given keys. Callers still
  // compare the fields in fn, because without a run every live record of the table reaches fn.
  if (KsefRun* run = KsefRun::active()) return run->each_where(nazwa, pola, klucze, fn);
  auto t = Tabela::otworz(nazwa);
  if (!t) return t.error();
  return t->kazdy(fn);
}

// Field values of a record; a field the table lacks reads as empty.
std::string s(const xbase::Record& r, std::string_view pole) {
  // s, n and d let tables of different periods lack columns. A missing field reads as an empty
  // string, as 0 or as an empty Date.
  return r.has(pole) ? r.str(pole) : std::string();
}
double n(const xbase::Record& r, std::string_view pole) {
  return r.has(pole) ? r.num(pole) : 0.0;
}
Date d(const xbase::Record& r, std::string_view pole) {
  return r.has(pole) ? Date::from_dbf(r.date(pole)) : Date();
}

std::string okres_tabeli(const Date& data, const std::string& tabela) {
  char b[16];
  // The table path is built from the year's last two digits and the month. A date in May of a year
  // ending in 24 with "dowod" gives "24\05\dowod".
  std::snprintf(b, sizeof b, "%02d\\%02d\\", data.year() % 100, data.month());
  return b + tabela;
}

struct Naglowek {
  // rekord is the header's record number, which oznacz_naglowek later uses to mark this very
  // record.
  std::uint32_t rekord = 0;
  std::string rd, nrd, r_p, s_z, kto, odb, nip_kraj, regon, nodb, nodb1, uodb, kodb, modb;
  std::string uwaga1, uwaga2, spz, waluta, typ_dok, jpk_xx, adres, ksef, ksef_tn, mag;
  double tez = 0, kwota = 0, kurs = 0, tez2 = 0;
  Date data, data_wyd;
  bool ma_ksef = false;  // the table has the KSEF column
};

Naglowek naglowek_z(const xbase::Record& r) {
  Naglowek h;
  h.rekord = r.recno();
  h.rd = s(r, "RD");
  h.nrd = s(r, "NRD");
  h.r_p = s(r, "R_P");
  h.s_z = s(r, "S_Z");
  h.kto = s(r, "KTO");
  h.odb = s(r, "ODB");
  h.nip_kraj = s(r, "NIP_KRAJ");
  h.regon = s(r, "REGON");
  h.nodb = s(r, "NODB");
  h.nodb1 = s(r, "NODB1");
  h.uodb = s(r, "UODB");
  h.kodb = s(r, "KODB");
  h.modb = s(r, "MODB");
  h.uwaga1 = ALLTRIM(s(r, "ODBIORCA"));
  h.uwaga2 = ALLTRIM(s(r, "ODBIORC1"));
  h.spz = s(r, "SPZ");
  h.tez = n(r, "TEZ");
  h.kwota = n(r, "KWOTA");
  // tez2 is read only when SPZ2 is not blank; otherwise it stays 0.
  if (!ALLTRIM(s(r, "SPZ2")).empty()) h.tez2 = n(r, "TEZ2");
  h.waluta = ALLTRIM(s(r, "WALUTA"));
  h.kurs = n(r, "KURS");
  h.typ_dok = ALLTRIM(s(r, "TYP_DOK"));
  h.jpk_xx = s(r, "JPK_XX");
  h.adres = ALLTRIM(s(r, "ADRES"));
  h.ksef = ALLTRIM(s(r, "KSEF"));
  // ma_ksef records whether the column exists, which is separate from its value. KSEF_PO_ZAPISIE
  // refuses tables without it.
  h.ma_ksef = r.has("KSEF");
  h.ksef_tn = s(r, "KSEF_TN");
  h.mag = s(r, "MAG");
  h.data = d(r, "DATA");
  h.data_wyd = d(r, "DATA_WYD");
  return h;
}

struct Typ {
  // jest is true only once a type record for the document's RD has been found in the period's
  // "slow" table.
  bool jest = false;
  std::string r_p, s_z, opis, bank, ksef_tn;
  // The search is on the upper-cased description, so slowo must be given in upper case to match.
  bool ma(std::string_view slowo) const { return UPPER(opis).find(slowo) != std::string::npos; }
};

struct Kontrahent {
  // jest stays false until kontrahent_z fills the struct from a register record.
  bool jest = false;
  std::string nodb, nodb1, uodb, kodb, modb, regon, nip_kraj, notes, bodb, nrbo, miejsce, miejsce2;
};

Kontrahent kontrahent_z(const xbase::Record& r) {
  Kontrahent k;
  k.jest = true;
  k.nodb = s(r, "NODB");
  k.nodb1 = s(r, "NODB1");
  k.uodb = s(r, "UODB");
  k.kodb = s(r, "KODB");
  k.modb = s(r, "MODB");
  k.regon = s(r, "REGON");
  k.nip_kraj = s(r, "NIP_KRAJ");
  k.notes = s(r, "NOTES");
  k.bodb = s(r, "BODB");
  k.nrbo = s(r, "NRBO");
  k.miejsce = s(r, "MIEJSCE");
  k.miejsce2 = s(r, "MIEJSCE2");
  return k;
}

struct Karta {
  std::string nazwa1, atest, pkwiu, kod13, kod_cn, gr_tow, t_w_o_k, sww;
};

// Finds a header by type and number in a period's header table.
Result<std::optional<Naglowek>> znajdz_naglowek(const std::string& okres_dowod,
                                                std::string_view rd, std::string_view nrd) {
  // The result is an empty optional when no record matches. Only a failed read gives an error. The
  // first match stops the scan. RD and NRD are compared untrimmed, so rd and nrd must be padded as
  // they are stored.
  std::optional<Naglowek> h;
  auto st = czytaj(okres_dowod, {"RD", "NRD"}, {KLUCZ_RUNU({rd, nrd})}, [&](const xbase::Record& r) {
    if (s(r, "RD") != rd || s(r, "NRD") != nrd) return true;
    h = naglowek_z(r);
    return false;
  });
  if (!st.ok()) return st.error();
  return h;
}

// ---- Small text rules ----

std::string bez_znakow(std::string_view tekst, std::string_view usun) {
  std::string out;
  for (char c : tekst)
    if (usun.find(c) == std::string_view::npos) out += c;
  return out;
}

// Only ASCII digits are kept. "12-345 67" gives "1234567".
std::string cyfry(std::string_view tekst) {
  std::string out;
  for (char c : tekst)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

bool cyfra(char c) {
  return c >= '0' && c <= '9';
}

// The first run of ten digits.
std::string dziesiec_cyfr(std::string_view t) {
  // For "PL1234567890X" the result is "1234567890". A longer run of digits gives its first ten,
  // and text shorter than ten characters gives an empty string.
  for (std::size_t i = 0; i + 10 <= t.size(); ++i) {
    bool ok = true;
    for (std::size_t j = 0; j < 10 && ok; ++j) ok = cyfra(t[i + j]);
    if (ok) return std::string(t.substr(i, 10));
  }
  return {};
}

// The first run of the form ten digits, "-", five digits.
std::string identyfikator_wewnetrzny(std::string_view t) {
  // Position 10 of the window must be '-' and the other fifteen positions digits, as in
  // "1234567890-12345". The result is empty when no window fits.
  for (std::size_t i = 0; i + 16 <= t.size(); ++i) {
    bool ok = t[i + 10] == '-';
    for (std::size_t j = 0; j < 16 && ok; ++j)
      if (j != 10) ok = cyfra(t[i + j]);
    if (ok) return std::string(t.substr(i, 16));
  }
  return {};
}

bool zawiera(std::string_view tekst, std::string_view slowo) {
  // slowo must be upper case, since only tekst is upper-cased.
  return UPPER(tekst).find(slowo) != std::string::npos;
}

// Letters and digits only, letters upper case.
std::string litery_cyfry(std::string_view t) {
  std::string out;
  for (char c : t) {
    // Other characters are dropped, so "pl 12-34" gives "PL1234".
    if (cyfra(c) || (c >= 'A' && c <= 'Z')) out += c;
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The EU prefixes of the buyer's tax number (Poland not among them).
bool kraj_ue(std::string_view kraj) {
  static constexpr std::string_view kUe[] = {"EL", "AT", "BE", "BG", "HR", "CY", "CZ",
                                             "DK", "EE", "FI", "FR", "GR", "ES", "IE",
                                             "LT", "LU", "LV", "MT", "NL", "DE", "PT",
                                             "RO", "SK", "SI", "SE", "HU", "IT", "XI"};
  // The comparison is exact, so callers pass the country upper-cased and trimmed.
  for (std::string_view k : kUe)
    if (kraj == k) return true;
  return false;
}

// A J_DF-style list "SD ,SE" holds the code (blanks ignored).
bool na_liscie_df(std::string_view lista, std::string_view kod) {
  // Blanks are removed first and each comma-separated item is compared whole. With "SD ,SE", the
  // code "SE" matches but "S" does not. An empty code is never on the list, which also guarantees
  // callers a first character.
  const std::string l = bez_znakow(lista, " ");
  const std::string k = ALLTRIM(kod);
  if (k.empty()) return false;
  std::size_t p = 0;
  // p may reach l.size() to test a trailing empty item. After the last item p becomes size+1 and
  // the loop ends.
  while (p <= l.size()) {
    std::size_t e = l.find(',', p);
    if (e == std::string::npos) e = l.size();
    if (l.compare(p, e - p, k) == 0 && e - p == k.size()) return true;
    p = e + 1;
  }
  return false;
}

Status oznacz_naglowek(const std::string& okres_dowod, std::uint32_t rekord, std::string_view rd,
                       std::string_view nrd, std::string_view znak) {
  const fs::path p = sys::resolve(okres_dowod + ".dbf");
  auto f = xbase::DbfFile::open(p.string());
  if (!f) return f.error();
  // A table without the KSEF_TN column cannot be marked. This counts as success, not an error.
  if (f->structure()->index_of("KSEF_TN") < 0) return {};
  // The record lock: 10 attempts.
  bool zamek = false;
  // The lock is tried up to ten times with a 0.2 s pause after each failed try, about two seconds
  // in all. An error from try_lock_record ends the attempt at once.
  for (int proba = 0; proba < 10 && !zamek; ++proba) {
    auto l = f->try_lock_record(rekord);
    if (!l) return l.error();
    zamek = *l;
    if (!zamek) ::usleep(200'000);
  }
  if (!zamek)
    return make_error(p.string(), "dokument " + std::string(rd) + std::string(nrd) +
                                      " zajety przez inne stanowisko");
  Status st;
  {
    // The write lock lives inside this block, so it is given up before the record lock is released
    // below.
    auto g = f->lock_update(xbase::LockKind::kWrite);
    if (!g) {
      st = g.error();
    } else {
      xbase::Record rec = f->blank_record();
      st = f->read(rekord, rec);
      // The record number was taken when the header was read. The record is read again and its RD
      // and NRD checked, so the mark cannot land on a different document that now sits at that
      // number.
      if (st.ok() && (rec.str("RD") != rd || rec.str("NRD") != nrd))
        st = make_error(p.string(), "rekord " + std::to_string(rekord) + " to juz inny dokument");
      if (st.ok()) st = rec.put_str("KSEF_TN", znak);
      if (st.ok()) st = f->write(rec);
    }
  }
  // The record is unlocked on every path. An unlock error is reported only when nothing failed
  // before it.
  if (Status u = f->unlock_record(rekord); !u.ok() && st.ok()) st = u;
  return st;
}

// These builders set the outcome and its reason. KSEF treats kBlad as a read failure and leaves
// the old file and mark alone. For kNiePodlega and kOdmowa it removes both.
KsefXml nie_podlega(std::string powod) {
  KsefXml x;
  x.stan = KsefStan::kNiePodlega;
  x.powod = std::move(powod);
  return x;
}
KsefXml odmowa(std::string powod) {
  KsefXml x;
  x.stan = KsefStan::kOdmowa;
  x.powod = std::move(powod);
  return x;
}
KsefXml blad(std::string powod) {
  KsefXml x;
  x.stan = KsefStan::kBlad;
  x.powod = std::move(powod);
  return x;
}

// The corrected invoice's number as printed.
std::string numer_korygowanej(const KorektaOdbiorcy& k, const Typ& typ_korekty) {
  std::string nr = ALLTRIM(k.rd) + "-" + LTRIM(k.nrd);
  const bool zeruj1 = typ_korekty.ma("ZERUJ1.NRD");
  if (J_ZER_NRD == "T" || zeruj1) nr += "/" + STR2(k.data.month());
  if (zeruj1) nr += "/" + STR2(k.data.year() % 100);
  const std::string symbol = ALLTRIM(J_FV_SYMBO);
  if (!symbol.empty()) nr += symbol == "??" ? "/" + STR2(k.data.year() % 100) : "/" + symbol;
  return nr;
}

}  // namespace

Result<std::vector<xbase::Record>> KSEF_REKORDY(
    const std::string& nazwa, const std::function<bool(const xbase::Record&)>& bierz) {
  // The table is always read whole, even while a KsefRun is active, and every kept record is a
  // copy.
  auto t = Tabela::otworz(nazwa);
  if (!t) return t.error();
  std::vector<xbase::Record> out;
  Status st = t->kazdy([&](const xbase::Record& r) {
    if (bierz(r)) out.push_back(r);
    return true;
  });
  if (!st.ok()) return st.error();
  return out;
}

// ---- Names and folders ----

Status KSEF_FOLDERY() {
  // Only missing folders are created. The first one that cannot be made stops the loop, and the
  // error names it.
  for (std::string_view f : {kKsefFolder, kKsefExport, kKsefImport, kKsefNumery, kKsefUpo, kKsefPdf}) {
    const fs::path p = sys::resolve(f);
    if (sys::dir_exists(p)) continue;
    if (Status st = sys::make_dirs(p); !st.ok())
      return make_error(p.string(), "Nie moge utworzyc folderu " + std::string(f) + ": " +
                                        st.error().reason);
  }
  return {};
}

std::string KSEF_NAZWA(std::string_view rd, std::string_view nrd) {
  // Type "fv " with number "  12" gives "FV-12.XML".
  return UPPER(TRIM(rd)) + "-" + ALLTRIM(nrd) + ".XML";
}

std::string KSEF_PLIK(std::string_view rd, std::string_view nrd) {
  return std::string(kKsefExport) + "\\" + KSEF_NAZWA(rd, nrd);
}

std::string KSEF_CZAS(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_gmtoff holds seconds east of UTC. An offset of 7200 gives "+02:00", and -16200 gives
  // "-04:30" through 16200/3600 = 4 and 1800/60 = 30.
  long off = tm.tm_gmtoff;
  const char znak = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, znak, off / 3600,
                off % 3600 / 60);
  return b;
}

// ---- Corrections ----

KorektaOdbiorcy CZYTAJ_UWAGE_KOREKTY(std::string_view uwaga_, std::string_view rd_korekty,
                                     const Date& data_korekty) {
  KorektaOdbiorcy k;
  std::string uwaga(uwaga_);
  // An empty remark returns a KorektaOdbiorcy with empty fields, which KOR_ODBIORCA then leaves
  // unsearched.
  if (ALLTRIM(uwaga).empty()) return k;
  // Corrected type: the first three characters; a remark beginning with a
  // digit on a type with "-" names the type without it.
  if (cyfra(uwaga[0]) && rd_korekty.find('-') != std::string_view::npos) {
    k.rd = PADR(bez_znakow(rd_korekty, "-"), 3);
    uwaga = " " + uwaga;
  } else {
    k.rd = PADR(uwaga.substr(0, std::min<std::size_t>(3, uwaga.size())), 3);
  }
  // Number: the first run of digits from the first blank among the first
  // four characters (the third character when there is none) to the 15th.
  std::size_t od = 2;
  for (std::size_t i = 0; i < 4 && i < uwaga.size(); ++i)
    if (uwaga[i] == ' ') {
      od = i;
      break;
    }
  const std::string strefa = od < uwaga.size() ? uwaga.substr(od, od < 15 ? 15 - od : 0) : "";
  std::string liczba;
  for (char c : strefa) {
    if (cyfra(c))
      liczba += c;
    else if (!liczba.empty())
      break;
  }
  // A run longer than eight digits leaves nrd empty. stol drops leading zeros, so "0123" becomes
  // "123", padded left to eight characters.
  if (!liczba.empty() && liczba.size() <= 8) k.nrd = PADL(std::to_string(std::stol(liczba)), 8);
  // Date: digits and points within the 15 characters after "DNIA".
  k.data = data_korekty;
  // Digits and points from the 15 characters after "DNIA" are gathered, at most ten of them. "
  // 10.05.2024" gives "10.05.2024". When the text does not parse, the correction's own date stays.
  if (const std::size_t p = UPPER(uwaga).find("DNIA"); p != std::string::npos) {
    std::string t;
    for (char c : uwaga.substr(p + 4, 15))
      if ((cyfra(c) || c == '.') && t.size() < 10) t += c;
    if (auto dd = Date::parse(t); dd && !dd->empty()) k.data = *dd;
  }
  // A type made only of blanks is cleared, so callers can test rd.empty().
  if (ALLTRIM(k.rd).empty()) k.rd.clear();
  return k;
}

KorektaOdbiorcy KOR_ODBIORCA(std::string_view uwaga, std::string_view rd_korekty,
                             const Date& data_korekty) {
  KorektaOdbiorcy k = CZYTAJ_UWAGE_KOREKTY(uwaga, rd_korekty, data_korekty);
  if (k.rd.empty() || k.nrd.empty() || k.data.empty()) return k;
  // The corrected invoice is looked for in the header table of its own date's period. A read error
  // is treated the same as an invoice not found.
  auto h = znajdz_naglowek(okres_tabeli(k.data, "dowod"), k.rd, k.nrd);
  if (!h || !*h) return k;  // no table for that period, or no such invoice: nothing found
  const Naglowek& n = **h;
  // znaleziona is true only here, when the header exists. Its buyer fields then replace nothing
  // but empty defaults.
  k.znaleziona = true;
  k.ksef = n.ksef;
  k.regon = n.regon;
  k.nip_kraj = n.nip_kraj;
  k.nodb = n.nodb;
  k.nodb1 = n.nodb1;
  k.uodb = n.uodb;
  k.kodb = n.kodb;
  k.modb = n.modb;
  k.spz = ALLTRIM(n.spz);
  // The number of days is truncated to an int.
  k.tez = static_cast<int>(n.tez);
  if (!n.data.empty()) k.data = n.data;
  return k;
}

// ---- Preparing the writer ----

namespace {

struct Zebrane {
  // wynik is always set when zbierz returns. naglowek is set only once a header has been found.
  KsefXml wynik;
  std::optional<Naglowek> naglowek;
  // tabela is left empty when the date is missing, and KSEF then falls back to the period's
  // "dowod" table.
  std::string tabela;  // the table of the header, where it is marked
};

// The advance-invoice table is not kept by period, so its path never passes through okres_tabeli.
constexpr const char* kTabelaZaliczek = "fv_zal\\dowod";

Zebrane zbierz(const KsefDokument& dok) {
  Zebrane z;
  auto& x = z.wynik;
  // Without a date there is no period table to read, so this is an error rather than a refusal.
  if (dok.data.empty()) {
    x = blad("Brak daty dokumentu " + dok.rd + dok.nrd);
    return z;
  }
  // The document's period: its header, lines, contractors, cards, types.
  const std::string t_dowod = okres_tabeli(dok.data, "dowod");
  auto hh = znajdz_naglowek(t_dowod, dok.rd, dok.nrd);
  if (!hh) {
    x = blad(hh.error().reason);
    return z;
  }
  // An advance invoice that is not a document of the month is read from
  // the advance invoices.
  std::optional<KsefZaliczka> zal;
  z.tabela = t_dowod;
  // The advance-invoice table is consulted only when the month holds no such header. KSEF_ZALICZKA
  // separates a read error from "not there".
  if (!*hh && KSEF_SA_ZALICZKI()) {
    auto f = KSEF_ZALICZKA(dok.rd, dok.nrd, dok.data);
    if (!f) {
      x = blad(f.error().reason);
      return z;
    }
    if (*f) {
      zal = std::move(**f);
      *hh = naglowek_z(zal->fz);
      z.tabela = kTabelaZaliczek;
    }
  }
  if (!*hh) {
    x = blad("Brak dokumentu " + dok.rd + dok.nrd + " w " + t_dowod);
    return z;
  }
  const Naglowek h = **hh;
  z.naglowek = h;

  Typ typ;
  {
    // The first record of the period's "slow" table with this RD describes the type, and the scan
    // stops there.
    Status st = czytaj(okres_tabeli(dok.data, "slow"), {"RD"}, {KLUCZ_RUNU({h.rd})}, [&](const xbase::Record& r) {
      if (s(r, "RD") != h.rd) return true;
      typ.jest = true;
      typ.r_p = s(r, "R_P");
      typ.s_z = s(r, "S_Z");
      typ.opis = s(r, "OPIS");
      typ.bank = s(r, "BANK");
      typ.ksef_tn = s(r, "KSEF_TN");
      return false;
    });
    if (!st.ok()) {
      x = blad(st.error().reason);
      return z;
    }
  }
  // An advance invoice is always a sale. Otherwise the type record's S_Z decides, and the header's
  // S_Z is used only when no type was found.
  const std::string s_z = zal ? "S" : typ.jest ? typ.s_z : h.s_z;
  const std::string r_p = typ.jest ? typ.r_p : h.r_p;
  // A document of the month numbered as an advance invoice: the order turned
  // into a sale with the invoice that closed it.
  if (!zal && r_p != "K" && typ.ma("ZALICZ") && KSEF_SA_ZALICZKI()) {
    auto f = KSEF_ZALICZKA(h.rd, h.nrd, h.data);
    if (!f) {
      x = blad(f.error().reason);
      return z;
    }
    if (*f) zal = std::move(**f);
  }
  if (s_z != "S") {
    x = nie_podlega("To nie jest dokument sprzedazy!");
    return z;
  }

  // Receipts: with the buyer's tax number a simplified invoice, else none.
  KsefDane dane;
  const std::string rd_t = ALLTRIM(h.rd);
  // A receipt type is on the J_DF list and starts with 'S'. With five or fewer characters of buyer
  // tax number in REGON, no invoice is made; otherwise a simplified invoice is.
  if (na_liscie_df(J_DF, rd_t) && rd_t[0] == 'S') {
    if (ALLTRIM(h.regon).size() <= 5) {
      x = nie_podlega("Paragon bez NIP nabywcy: bez faktury KSeF");
      return z;
    }
    dane.rodzaj = "UPR";
  }

  // Lines.
  struct Wiersz {
    std::string mag, indeks, nazwa, jm, nb, podatek0, pkwiu, sww;
    double ilosc, cena, wartosc, podatek;
  };
  std::vector<Wiersz> wiersze;
  {
    auto wiersz = [&](const xbase::Record& r) {
      wiersze.push_back({s(r, "MAG"), s(r, "INDEKS"), s(r, "NAZWA"), s(r, "JM"), s(r, "NB"),
                         s(r, "PODATEK0"), s(r, "PKWIU"), s(r, "SWW"), n(r, "ILOSC"), n(r, "CENA"),
                         n(r, "WARTOSC"), n(r, "PODATEK")});
    };
    Status st;
    // tabela equals the advance table only when zal was filled above, so zal->linie is always
    // present here.
    if (z.tabela == kTabelaZaliczek) {
      // An advance invoice has no lines of its own: its order's.
      for (const xbase::Record& r : zal->linie) wiersz(r);
    } else {
      const std::vector<std::string> klucz = {KLUCZ_RUNU({h.rd, h.nrd})};
      // Every matching line is kept, in the order the table gives them.
      st = czytaj(okres_tabeli(dok.data, "dow"), {"RD", "NRD"}, klucz, [&](const xbase::Record& r) {
        if (s(r, "RD") == h.rd && s(r, "NRD") == h.nrd) wiersz(r);
        return true;
      });
    }
    if (!st.ok()) {
      x = blad(st.error().reason);
      return z;
    }
  }
  // A document without lines is refused, not reported as an error.
  if (wiersze.empty()) {
    x = odmowa("Brak danych " + h.rd + h.nrd);
    return z;
  }

  // Stock cards of the lines.
  std::map<std::string, Karta> karty;
  {
    // klucze filters records when the whole table is read. szukane may repeat a key for repeated
    // items, and a later card with the same key replaces an earlier one.
    std::set<std::string> klucze;
    for (const Wiersz& w : wiersze) klucze.insert(w.mag + w.indeks);
    std::vector<std::string> szukane;
    for (const Wiersz& w : wiersze) szukane.push_back(KLUCZ_RUNU({w.mag, w.indeks}));
    Status st = czytaj(okres_tabeli(dok.data, "as"), {"MAG", "INDEKS"}, szukane, [&](const xbase::Record& r) {
      const std::string k = s(r, "MAG") + s(r, "INDEKS");
      if (!klucze.count(k)) return true;
      karty[k] = Karta{s(r, "NAZWA1"), s(r, "ATEST"),  s(r, "PKWIU"),   s(r, "KOD13"),
                       s(r, "KOD_CN"), s(r, "GR_TOW"), s(r, "T_W_O_K"), s(r, "SWW")};
      return true;
    });
    if (!st.ok()) {
      x = blad(st.error().reason);
      return z;
    }
  }

  // Contractors: the buyer and the recipient named by ADRES.
  Kontrahent nabywca, odbiorca;
  // ADRES of one to eight characters is taken as a contractor code. Longer text is not looked up
  // and gives no recipient from the register.
  const bool adres_kod = !h.adres.empty() && h.adres.size() <= 8;
  {
    std::vector<std::string> kody = {KLUCZ_RUNU({h.odb})};
    if (adres_kod) kody.push_back(KLUCZ_RUNU({h.adres}));
    Status st = czytaj(okres_tabeli(dok.data, "zo"), {"ODB"}, kody, [&](const xbase::Record& r) {
      const std::string kod = s(r, "ODB");
      // The buyer's ODB is compared untrimmed and the recipient's code trimmed. In both cases the
      // first matching record is kept.
      if (kod == h.odb && !nabywca.jest) nabywca = kontrahent_z(r);
      if (adres_kod && ALLTRIM(kod) == h.adres && !odbiorca.jest) odbiorca = kontrahent_z(r);
      return true;
    });
    if (!st.ok()) {
      x = blad(st.error().reason);
      return z;
    }
  }

  // The company.
  if (Status st = TWORZ_FIRMAJPK(sys::data_dir().string()); !st.ok()) {
    x = blad(st.error().reason);
    return z;
  }
  auto firma = CZYTAJ_DANE_FIRMY(sys::data_dir().string());
  if (!firma) {
    x = blad(firma.error().reason);
    return z;
  }
  std::map<std::string, std::string> f;  // the company record's fields used here
  {
    // Only the first record of the company table is read; the callback stops after it. A field the
    // table lacks becomes an empty string.
    Status st = czytaj("firma", {}, {}, [&](const xbase::Record& r) {
      for (const char* p : {"NRBO", "NRBO1", "NRBO2", "NRBO3", "NRBO4", "BODB", "BODB1", "BODB2",
                            "BODB3", "BODB4", "BDO", "KRS_NR", "E_MAIL", "TEL"})
        f[p] = ALLTRIM(s(r, p));
      return false;
    });
    if (!st.ok()) {
      x = blad(st.error().reason);
      return z;
    }
  }
  J_USUN_PL = "1";

  // Creation time and the schema generation.
  const std::time_t teraz = xml_now();
  dane.czas = KSEF_CZAS(teraz);
  {
    std::tm tm{};
    localtime_r(&teraz, &tm);
    // ym is year*100+month, so one integer comparison orders months by year first. A month from
    // the constant onward, or the file QUELMAR.TXT, selects schema 3; otherwise schema 2 is used.
    const int ym = (tm.tm_year + 1900) * 100 + tm.tm_mon + 1;
    dane.schemat = ym >= 202512 || FILE_X("QUELMAR.TXT") ? 3 : 2;
  }
  x.schemat = dane.schemat;

  // Header values.
  dane.data = h.data;
  // An invoice made from issue notes: the notes, and whether its delivery
  // date is kept.
  const KsefWz wz = KSEF_WZ(h.uwaga1, typ.opis, Period::of(h.data));
  dane.wz = wz.numery;
  // The issue date goes into the file only when KSEF_WZ reports that the delivery date is kept;
  // otherwise an empty Date is used.
  dane.data_wyd = wz.data_dostawy ? h.data_wyd : Date();
  dane.numer = PELNY_NRD(h.rd, h.nrd, typ.opis, Period::of(h.data));
  // An empty currency, or one starting with "PL" in any case, becomes "PLN". "eur" becomes "EUR".
  // The rate is 0 for PLN.
  dane.waluta = h.waluta.empty() || UPPER(h.waluta).rfind("PL", 0) == 0 ? "PLN" : UPPER(h.waluta);
  dane.kurs = dane.waluta == "PLN" ? 0 : h.kurs;
  dane.spz = ALLTRIM(h.spz);
  dane.tez = static_cast<int>(h.tez);
  dane.tez2 = static_cast<int>(h.tez2);
  dane.kwota = h.kwota;

  // Seller.
  dane.sprzedawca.nazwa = firma->nazwa;
  dane.sprzedawca.nip = firma->nip;
  dane.sprzedawca.ulica = firma->uodb;
  dane.sprzedawca.kod = firma->kodb;
  dane.sprzedawca.miasto = firma->modb;
  // The company data's e-mail and phone win. The company table's E_MAIL and TEL are used only when
  // those are blank.
  dane.email = !ALLTRIM(firma->email).empty() ? firma->email : f["E_MAIL"];
  dane.telefon = !ALLTRIM(firma->telefon).empty() ? firma->telefon : f["TEL"];
  // KRS is kept only with exactly ten digits, REGON only with nine or fourteen, and BDO only with
  // one to nine letters or digits.
  if (const std::string k = cyfry(f["KRS_NR"]); k.size() == 10) dane.krs = k;
  if (const std::string r = cyfry(firma->regon); r.size() == 9 || r.size() == 14) dane.regon = r;
  if (const std::string b = litery_cyfry(f["BDO"]); !b.empty() && b.size() <= 9) dane.bdo = b;
  {
    // Each character '1' to '5' of the type's BANK picks NRBO to NRBO4 with the matching BODB;
    // "13" gives NRBO and NRBO2. A blank BANK means "1", other characters are skipped, and an
    // account outside 10 to 32 letters and digits is left out.
    const std::string bank = ALLTRIM(typ.bank).empty() ? "1" : ALLTRIM(typ.bank);
    static const char* kNr[] = {"NRBO", "NRBO1", "NRBO2", "NRBO3", "NRBO4"};
    static const char* kBank[] = {"BODB", "BODB1", "BODB2", "BODB3", "BODB4"};
    for (char c : bank) {
      if (c < '1' || c > '5') continue;
      const std::string nr = litery_cyfry(f[kNr[c - '1']]);
      if (nr.size() >= 10 && nr.size() <= 32) dane.rachunki.push_back({nr, f[kBank[c - '1']]});
    }
  }

  // Buyer: the header's data, an empty second name line from the register.
  std::string nodb1 = h.nodb1;
  // The register's second name line is used only when the header's is blank.
  if (ALLTRIM(nodb1).empty() && nabywca.jest) nodb1 = nabywca.nodb1;
  dane.nabywca.nazwa = ALLTRIM(ALLTRIM(h.nodb) + " " + ALLTRIM(nodb1));
  dane.nabywca.kraj = UPPER(ALLTRIM(h.nip_kraj));
  const bool krajowy = dane.nabywca.kraj.empty() || dane.nabywca.kraj == "PL";
  // A domestic number keeps digits only. A foreign one keeps letters and digits without its
  // country prefix: country "DE" and REGON "de 123 456" give "DE123456", then "123456".
  dane.nabywca.nip = krajowy ? cyfry(h.regon) : litery_cyfry(h.regon);
  if (!krajowy && dane.nabywca.nip.rfind(dane.nabywca.kraj, 0) == 0)
    dane.nabywca.nip = dane.nabywca.nip.substr(dane.nabywca.kraj.size());
  dane.nabywca.ulica = h.uodb;
  dane.nabywca.kod = h.kodb;
  dane.nabywca.miasto = h.modb;

  // Correction data.
  dane.korekta = r_p == "K";
  if (dane.korekta) {
    // A correction of an advance is "KOR_ZAL". The reason and printed number are set only when the
    // first remark gave both a type and a number.
    dane.rodzaj = typ.ma("ZALICZ") ? "KOR_ZAL" : "KOR";
    dane.korygowana = KOR_ODBIORCA(h.uwaga1, h.rd, h.data);
    if (!dane.korygowana.rd.empty() && !dane.korygowana.nrd.empty()) {
      dane.przyczyna = h.uwaga2;
      dane.nr_korygowanej = numer_korygowanej(dane.korygowana, typ);
    }
  } else if (typ.ma("ZALICZ")) {
    dane.rodzaj = "ZAL";
  }

  // Flags.
  dane.ue = !krajowy && kraj_ue(dane.nabywca.kraj);
  dane.eksport = typ.ma("EXPORT");
  dane.marza = typ.ma("MARZA");
  if (dane.marza) {
    // The checks run in order: TRAVEL, DZIELO, ANTYK, each by type word or by file. The first one
    // that holds decides, and "3_1" is the default.
    dane.rodzaj_marzy = (typ.ma("TRAVEL") || FILE_X("TRAVEL.TXT"))   ? "2"
                        : (typ.ma("DZIELO") || FILE_X("DZIELO.TXT")) ? "3_2"
                        : (typ.ma("ANTYK") || FILE_X("ANTYK.TXT"))   ? "3_3"
                                                                     : "3_1";
  }
  dane.kasowa = typ.ma("METODA KASOWA") || h.typ_dok.find("MK") != std::string::npos;
  dane.samofakturowanie = typ.ma("SAMOFAKTUROWANIE");
  dane.fp = h.typ_dok == "FP";
  // Related parties: the third mark of JPK_XX, as the JPK files read it, or
  // the document kind "TP".
  dane.tp = (h.jpk_xx.size() >= 3 && (h.jpk_xx[2] == 'T' || h.jpk_xx[2] == '1')) ||
            h.typ_dok == "TP";
  {
    const std::string uwagi = UPPER(h.uwaga1 + " " + h.uwaga2);
    const std::string notes = UPPER(nabywca.notes);
    // JST and GV are searched as substrings of the remarks and of the buyer's register notes.
    dane.jst = uwagi.find("JST") != std::string::npos || notes.find("JST") != std::string::npos;
    dane.gv = uwagi.find("GV") != std::string::npos || notes.find("GV") != std::string::npos;
    const std::string bank = nabywca.bodb + "|" + nabywca.nrbo;
    // A GLN is looked for only when the buyer's bank fields hold more than ten trimmed characters.
    // The thirteen characters after "GLN:" must all be digits.
    if (ALLTRIM(nabywca.bodb).size() + ALLTRIM(nabywca.nrbo).size() > 10) {
      if (const std::size_t p = UPPER(bank).find("GLN:"); p != std::string::npos) {
        const std::string g = bank.substr(p + 4, 13);
        if (cyfry(g).size() == 13 && g.size() == 13) dane.nabywca.gln = g;
      }
    }
  }

  // Third party: the recipient.
  {
    KsefPodmiot t;
    bool jest = false;
    if (adres_kod) {
      if (odbiorca.jest) {
        // The recipient's tax number is the first ten digits in its REGON once '-' and blanks are
        // removed. The internal id comes from its MIEJSCE fields.
        t.nip = dziesiec_cyfr(bez_znakow(odbiorca.regon, "- "));
        const std::string nazwa = UPPER(h.nodb + " " + nodb1);
        // The JST words are looked for in the buyer's name from the header, not in the
        // recipient's.
        for (const char* w : {"MIASTO", "GMINA", "POWIAT", "WOJEW"})
          if (nazwa.find(w) != std::string::npos) dane.jst = true;
        t.id_wew = identyfikator_wewnetrzny(bez_znakow(odbiorca.miejsce + "|" + odbiorca.miejsce2, " "));
        t.nazwa = ALLTRIM(ALLTRIM(odbiorca.nodb) + " " + ALLTRIM(odbiorca.nodb1));
        t.ulica = odbiorca.uodb;
        t.kod = odbiorca.kodb;
        t.miasto = odbiorca.modb;
        // A recipient is kept only with a tax number or an internal id.
        jest = !t.nip.empty() || !t.id_wew.empty();
      }
    } else if (nabywca.jest &&
               ALLTRIM(nabywca.miejsce).size() + ALLTRIM(nabywca.miejsce2).size() > 20) {
      const std::string m = nabywca.miejsce + "|" + nabywca.miejsce2;
      t.nip = dziesiec_cyfr(bez_znakow(m, "- "));
      t.id_wew = identyfikator_wewnetrzny(bez_znakow(m, " "));
      jest = !t.nip.empty() || !t.id_wew.empty();
    }
    if (jest) {
      if (ALLTRIM(t.ulica).empty() && ALLTRIM(t.miasto).empty()) {
        // Without an address of its own the recipient is at the buyer's.
        t.ulica = dane.nabywca.ulica;
        t.kod = dane.nabywca.kod;
        t.miasto = dane.nabywca.miasto;
      }
      dane.trzeci = t;
    }
  }

  // Line sums; packaging apart; the exemption text; correction notes.
  const bool mag_o = FILE_X("MAG_O.TXT");
  const bool kod13 = FILE_X("KOD13.TXT") || FILE_X("KOD13.PIC");
  bool towar_mpp = false, korekta_danych = false, korekta_platnosci = false;
  for (const Wiersz& w : wiersze) {
    const Karta* k = nullptr;
    if (auto it = karty.find(w.mag + w.indeks); it != karty.end()) k = &it->second;
    // A quantity equal to zero to three decimals never becomes a line of its own. Without
    // J_WIELE_W "T", or with nothing before it, the line is simply dropped.
    if (same_amount(w.ilosc, 0, 3)) {
      // A line without quantity continues the previous line's name.
      if (J_WIELE_W == "T" && !dane.linie.empty() && !ALLTRIM(w.nazwa).empty())
        dane.linie.back().nazwa += " " + ALLTRIM(w.nazwa);
      continue;
    }
    const std::string kod = UPPER(w.podatek0);
    // A packaging line has rate code "ZW", "NP" or " 0" and J_OPA's index, or J_MAG_O's store when
    // MAG_O.TXT exists. It is summed apart per line, so 3 × 0.50 adds 1.50, and it is not listed.
    if ((kod == "ZW" || kod == "NP" || kod == " 0") &&
        (ALLTRIM(w.indeks) == ALLTRIM(J_OPA) || (mag_o && w.mag == J_MAG_O))) {
      dane.opakowania += r2(w.ilosc * w.cena);
      continue;
    }
    const bool brutto = ALLTRIM(w.nb) != "N";
    // Any NB other than "N" means a gross line whose value includes the tax. A gross 123.00 with
    // tax 23.00 gives a net of 100.00, while a net line keeps its value.
    const double netto = w.wartosc - (brutto ? w.podatek : 0);
    KsefLiniaDane l;
    l.indeks = w.indeks;
    l.nazwa = ALLTRIM(w.nazwa);
    l.jm = w.jm;
    l.nb = brutto ? "B" : "N";
    l.podatek0 = w.podatek0;
    l.ilosc = w.ilosc;
    l.cena = w.cena;
    l.wartosc = w.wartosc;
    l.podatek = w.podatek;
    if (dane.marza) {
      // Margin lines are gross.
      l.nb = "B";
      // A margin line's value is net plus tax. A net line of 100.00 with tax 23.00 and quantity 4
      // becomes 123.00 at 30.75 each.
      l.wartosc = netto + w.podatek;
      l.cena = w.ilosc != 0 ? r2(l.wartosc / w.ilosc) : l.wartosc;
    }
    if (k != nullptr) {
      if (!ALLTRIM(k->nazwa1).empty()) l.nazwa += " " + ALLTRIM(k->nazwa1);
      // ATEST or PKWIU holding ART, UST or VAT is taken as an exemption basis, not a description.
      // PKWIU wins over ATEST, and the last ZW line with a basis sets the text.
      const bool atest_zw = zawiera(k->atest, "ART") || zawiera(k->atest, "UST") || zawiera(k->atest, "VAT");
      const bool pkwiu_zw = zawiera(k->pkwiu, "ART") || zawiera(k->pkwiu, "UST") || zawiera(k->pkwiu, "VAT");
      if (J_ATEST_DR == "T" && !atest_zw && !ALLTRIM(k->atest).empty())
        l.nazwa += " " + ALLTRIM(k->atest);
      if (kod == "ZW" && (pkwiu_zw || atest_zw))
        dane.zwolnienie = ALLTRIM(pkwiu_zw ? k->pkwiu : k->atest);
      const std::string pk = ALLTRIM(k->pkwiu);
      // PKWIU goes into the line only when it starts with a digit.
      if (!pk.empty() && cyfra(pk[0])) l.pkwiu = pk;
      if (kod13) {
        const std::string g = cyfry(k->kod13);
        if (g.size() >= 8 && g.size() <= 14) l.kod13 = g;
      }
      l.kod_cn = ALLTRIM(k->kod_cn);
      const int gr = static_cast<int>(VAL(k->gr_tow));
      // The whole trimmed GR_TOW must be digits with a value from 1 to 13. "5" and "05" both give
      // "GTU_05", while "5a" gives none.
      if (gr >= 1 && gr <= 13 && cyfry(ALLTRIM(k->gr_tow)) == ALLTRIM(k->gr_tow)) {
        char g[8];
        std::snprintf(g, sizeof g, "GTU_%02d", gr);
        l.gtu = g;
      }
      if (zawiera(k->pkwiu, "MPP") || zawiera(k->t_w_o_k, "VELT") || zawiera(k->sww, "VELT"))
        towar_mpp = true;
    }
    // "KOREKTAP" marks a correction of the payment; any other "KOREKTA" in
    // an index or a name a correction of the buyer's data.
    if (dane.korekta && zawiera(w.indeks, "KOREKTAP")) {
      korekta_platnosci = true;
      // The payment marker goes only on a KOREKTAP line whose value and tax are both zero.
      l.znacznik_platnosci = same_amount(w.wartosc, 0) && same_amount(w.podatek, 0);
    } else if (dane.korekta && (zawiera(w.indeks, "KOREKTA") || zawiera(w.nazwa, "KOREKTA"))) {
      korekta_danych = true;
    }
    // A rate code with no bucket is still listed but left out of the sums. Margin lines add their
    // gross to netto and nothing to vat.
    if (const auto kk = KSEF_KOSZYK(w.podatek0, dane)) {
      dane.netto[static_cast<int>(*kk)] += dane.marza ? netto + w.podatek : netto;
      if (!dane.marza) dane.vat[static_cast<int>(*kk)] += w.podatek;
      if (*kk == KsefKoszyk::kOo) dane.odwrotne = true;
    }
    dane.linie.push_back(std::move(l));
  }
  // Each bucket is rounded before it is added, and the total is rounded again. So brutto is the
  // sum of already-rounded parts.
  for (int i = 0; i < kKsefKoszyki; ++i) {
    dane.netto[i] = r2(dane.netto[i]);
    dane.vat[i] = r2(dane.vat[i]);
    dane.brutto += dane.netto[i] + dane.vat[i];
  }
  dane.brutto = r2(dane.brutto);
  // Both correction notes need the corrected invoice's buyer: without it
  // the marker lines are ordinary lines.
  const bool nabywca_korygowanej =
      dane.korygowana.znaleziona && !ALLTRIM(dane.korygowana.nodb).empty();
  dane.korekta_nabywcy = korekta_danych && nabywca_korygowanej;
  dane.korekta_platnosci = korekta_platnosci && nabywca_korygowanej;
  // Markers stay only when the payment correction is kept; otherwise they are all cleared.
  if (!dane.korekta_platnosci)
    for (KsefLiniaDane& l : dane.linie) l.znacznik_platnosci = false;

  if (zal) {
    // odmowa replaces x whole, which resets its schema, so the schema number is set again.
    if (Status st = KSEF_DANE_ZALICZKI(*zal, dane.linie, dane, typ.opis); !st.ok()) {
      x = odmowa(st.error().reason);
      x.schemat = dane.schemat;
      return z;
    }
    // With an advance, the printed number of the corrected invoice is set again after
    // KSEF_DANE_ZALICZKI has run.
    if (dane.korekta) dane.nr_korygowanej = numer_korygowanej(dane.korygowana, typ);
    // An advance's payment date is the date of its delivery field.
    if (!dane.data_zaplaty.empty() && dane.data_zaplaty != dane.data) dane.data_wyd = dane.data_zaplaty;
  }

  // Split payment.
  {
    JpkDok j;
    j.s_z = s_z;
    j.r_p = r_p;
    j.opis = UPPER(typ.opis);
    j.spz = h.spz;
    j.data = h.data;
    j.towar_mpp = towar_mpp;
    // The split-payment amount is in PLN. A foreign amount is multiplied by the header's rate, or
    // by 1 when the rate is not positive: 100.00 at 4.30 gives 430.00.
    j.brutto = dane.waluta == "PLN" ? dane.brutto : r2(dane.brutto * (h.kurs > 0 ? h.kurs : 1));
    j.uwagi = UPPER(h.uwaga1 + " " + h.uwaga2);
    dane.mpp = PODZIELONA_PLATNOSC(j, FILE_X("MPP.TXT"), FILE_X("MPP.XXX"));
  }

  // The installation's texts: payment wording, footer, further third
  // parties. A file that cannot be used stops the invoice, named.
  {
    auto opis = KSEF_OPIS_PLATNOSCI(dane.spz);
    if (!opis) {
      x = odmowa(opis.error().reason);
      return z;
    }
    dane.opis_platnosci = std::move(*opis);
    auto stopka = KSEF_STOPKA(h.rd, typ.opis);
    if (!stopka) {
      x = odmowa(stopka.error().reason);
      return z;
    }
    dane.stopka = std::move(*stopka);
    auto p3 = KSEF_FIRMA_P3(dane.schemat);
    if (!p3) {
      x = odmowa(p3.error().reason);
      return z;
    }
    dane.podmioty3 = std::move(*p3);
  }

  // Only a successful build gives kZapisany with the text. Writing the file is left to KSEF.
  auto xml = KSEF_XML(dane);
  if (!xml) {
    x = odmowa(xml.error().reason);
    // x is rebuilt by odmowa, so the schema number has to be put back.
    x.schemat = dane.schemat;
    return z;
  }
  x.stan = KsefStan::kZapisany;
  x.xml = std::move(*xml);
  return z;
}

}  // namespace

KsefXml DRUK_KSEF(const KsefDokument& d) {
  // DRUK_KSEF builds the document without creating folders, writing files or marking the header.
  return zbierz(d).wynik;
}

KsefWynik KSEF(const KsefDokument& d, const KsefOpcje& o) {
  KsefWynik w;
  w.plik = KSEF_PLIK(d.rd, d.nrd);
  if (Status st = KSEF_FOLDERY(); !st.ok()) {
    w.powod = st.error().reason;
    return w;
  }
  Zebrane z = zbierz(d);
  w.schemat = z.wynik.schemat;
  // The mark goes into the table the header came from. The period's "dowod" table is the fallback
  // when zbierz stopped before choosing one.
  const std::string t_dowod = z.tabela.empty() ? okres_tabeli(d.data, "dowod") : z.tabela;
  const fs::path plik = sys::resolve(w.plik);
  // Nothing valid to send: an older file of the document goes, and the
  // mark with it.
  auto bez_pliku = [&] {
    if (sys::file_exists(plik)) {
      if (Status st = sys::remove_file(plik); !st.ok())
        w.powod += "; nie usunieto starego pliku " + w.plik + ": " + st.error().reason;
    }
    // The mark is cleared to a blank only when it currently reads "T" and the options ask for
    // marking. A failure is appended to the reason.
    if (o.oznacz && z.naglowek && ALLTRIM(z.naglowek->ksef_tn) == "T") {
      if (Status st = oznacz_naglowek(t_dowod, z.naglowek->rekord, d.rd, d.nrd, " "); !st.ok())
        w.powod += "; znacznik KSEF_TN nie skasowany: " + st.error().reason;
    }
  };
  if (z.wynik.stan != KsefStan::kZapisany) {
    w.stan = z.wynik.stan;
    w.powod = z.wynik.powod;
    // A read error proves nothing about the document, so the old file and its mark stay.
    if (w.stan == KsefStan::kBlad) return w;
    bez_pliku();
    return w;
  }

  // Temporary name, the schema check, the final name.
  const fs::path tmp = plik.string() + ".tmp" + std::to_string(::getpid());
  if (Status st = sys::write_file_atomic(tmp, z.wynik.xml); !st.ok()) {
    w.powod = "Blad zapisu " + w.plik + ": " + st.error().reason;
    return w;
  }
  // When the check cannot run, the temporary file is removed but the old file is left alone. A
  // failed check removes the old file and clears the mark.
  auto check = validate_xml_file(tmp.string());
  if (!check || !check->valid) {
    // powod is assigned here and appended to below, so a removal failure comes before the reason.
    if (Status st = sys::remove_file(tmp); !st.ok())
      w.powod = "nie usunieto " + tmp.string() + ": " + st.error().reason + "; ";
    if (!check) {
      w.powod += "Nie mozna sprawdzic pliku KSeF: " + check.error().reason;
      return w;
    }
    w.stan = KsefStan::kOdmowa;
    w.powod += "Plik KSeF niezgodny ze schematem: " + check->summary(3);
    bez_pliku();
    return w;
  }
  // The file gets its final name only after it has passed the schema check.
  if (Status st = sys::rename_file(tmp, plik); !st.ok()) {
    w.powod = "Blad zapisu " + w.plik + ": " + st.error().reason;
    if (Status rm = sys::remove_file(tmp); !rm.ok()) w.powod += "; " + rm.error().reason;
    return w;
  }
  if (o.oznacz && z.naglowek) {
    // This failure returns before stan is set to kZapisany, even though the file is already in
    // place.
    if (Status st = oznacz_naglowek(t_dowod, z.naglowek->rekord, d.rd, d.nrd, "T"); !st.ok()) {
      w.powod = "Plik " + w.plik + " zapisany, ale dokument nie oznaczony: " + st.error().reason;
      return w;
    }
  }
  w.stan = KsefStan::kZapisany;
  return w;
}

Result<std::vector<KsefPozycja>> KSEF_MIESIAC(const Period& okres, const KsefOpcje& o) {
  // The period's first day picks the tables and stands in for a document without a date.
  const Date data = okres.first_day();
  std::set<std::string> typy;
  {
    auto t = Tabela::otworz(okres_tabeli(data, "slow"));
    if (!t) return t.error();
    Status st = t->kazdy([&](const xbase::Record& r) {
      // Only types marked KSEF_TN "T" that are sales are sent.
      if (s(r, "KSEF_TN") == "T" && s(r, "S_Z") == "S") typy.insert(s(r, "RD"));
      return true;
    });
    if (!st.ok()) return st.error();
  }
  std::vector<KsefDokument> dok;
  std::set<std::string> w_miesiacu;  // every document of the month, type + number
  {
    auto t = Tabela::otworz(okres_tabeli(data, "dowod"));
    if (!t) return t.error();
    if (Status st = t->kazdy([&](const xbase::Record& r) {
          w_miesiacu.insert(s(r, "RD") + s(r, "NRD"));
          // A document is skipped when its type is not chosen, when it already has a mark, or when
          // its MAG is "0". w_miesiacu records every document of the month either way.
          if (!typy.count(s(r, "RD")) || !ALLTRIM(s(r, "KSEF_TN")).empty() || s(r, "MAG") == "0")
            return true;
          dok.push_back({d(r, "DATA"), s(r, "RD"), s(r, "NRD")});
          return true;
        });
        !st.ok())
      return st.error();
  }
  // Advance invoices of the month that are not documents of the month.
  if (KSEF_SA_ZALICZKI()) {
    auto fz = KSEF_REKORDY(kTabelaZaliczek, [&](const xbase::Record& r) {
      const Date dd = d(r, "DATA");
      // An advance invoice is taken when its type is chosen, it is unmarked, its date falls in the
      // period, and the month has no document with its type and number.
      return typy.count(s(r, "RD")) && ALLTRIM(s(r, "KSEF_TN")).empty() && !dd.empty() &&
             Period::of(dd) == okres && !w_miesiacu.count(s(r, "RD") + s(r, "NRD"));
    });
    if (!fz) return fz.error();
    for (const xbase::Record& r : *fz) dok.push_back({d(r, "DATA"), s(r, "RD"), s(r, "NRD")});
  }
  std::vector<KsefPozycja> out;
  // The period's tables are opened once for all its documents.
  KsefRun run;
  for (KsefDokument& k : dok) {
    if (k.data.empty()) k.data = data;
    KsefWynik w = KSEF(k, o);
    out.push_back({std::move(k), std::move(w)});
  }
  return out;
}

bool KSEF_EKRAN(const KsefDokument& d, bool podglad) {
  // KSEF is called with its default options.
  const KsefWynik w = KSEF(d);
  if (w.ok()) {
    if (podglad) {
      // The preview shows the file's text in the program's code page.
      if (auto t = sys::read_file(sys::resolve(w.plik))) {
        const std::string kopia = cp852::from_utf8(*t);
        if (Status st = sys::write_file_atomic(sys::resolve(store::PLIK), kopia, false); st.ok()) {
          print::READTEXT(store::PLIK);
          return true;
        }
      }
    }
    _OKNO_("Powstal plik: " + w.plik, "");
    return true;
  }
  if (w.stan == KsefStan::kNiePodlega) {
    // On its own the operator reads why; in a batch it only passes by.
    if (podglad)
      _OKNO_(w.powod, 2.0);
    else
      _OKNO_(w.powod, "");
    return false;
  }
  // The incident log keeps the first 120 characters of the reason.
  rights::LOG_INCYDENT(d.rd + d.nrd + ": KSeF " + w.powod.substr(0, 120), "KSEF", __LINE__);
  // The reason in pieces the message window can show.
  for (std::size_t p = 0; p < w.powod.size() && p < 41 * 6; p += 41) _OKNO_(w.powod.substr(p, 41), 3);
  return false;
}

bool KSEF_PO_ZAPISIE(const KsefDokument& d) {
  // Nothing happens unless J_KSEF is "T".
  if (J_KSEF != "T") return false;
  bool zgloszony = false;
  // When the "slow" table cannot be opened, the type counts as not registered and nothing is
  // shown. The first record with the type decides.
  if (auto t = Tabela::otworz(okres_tabeli(d.data, "slow"))) {
    Status st = t->kazdy([&](const xbase::Record& r) {
      if (s(r, "RD") != d.rd) return true;
      zgloszony = s(r, "S_Z") == "S" && s(r, "KSEF_TN") == "T";
      return false;
    });
    if (!st.ok()) {
      _OKNO_("KSeF: " + st.error().reason.substr(0, 35), 3);
      return false;
    }
  }
  if (!zgloszony) return false;
  auto h = znajdz_naglowek(okres_tabeli(d.data, "dowod"), d.rd, d.nrd);
  // The document is sent only when its header exists, has no mark yet and sits in a table with the
  // KSEF column.
  if (!h || !*h || !ALLTRIM((*h)->ksef_tn).empty() || !(*h)->ma_ksef) return false;
  // Without a preview, a document outside the scheme only passes by in the message window.
  return KSEF_EKRAN(d, false);
}

}  // namespace velt::tax
