/*
 * Reads and writes the two tax tables of the data directory: the company JPK record
 * (firmajpk.dbf), read beside the company record (firma.dbf), and the declaration values kept per
 * year and month (jpk_rok.dbf). CZYTAJ_DANE_FIRMY fills DaneFirmyJpk from both tables, and
 * PODATNIK, FIRMA_JPK and BRAKI_ADRESU turn it into the shapes the file writers take. Saving the
 * record first runs TWORZ_FIRMAJPK, which creates the table or rebuilds an older layout; a work
 * area then locks or appends the record, puts the fields, commits, unlocks and closes, in that
 * order. BAZA_JPK_ROK and ZAPISZ_JPK_ROK share kKwoty and the K-column mapping, so a position
 * reads back from the column it was written to.
 */
#include "tax/firmajpk.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/workarea.h"

namespace velt::tax {

namespace fs = std::filesystem;

namespace {

std::string plik(const std::string& data_dir, const char* name) {
  return (fs::path(data_dir) / name).string();
}

// Keeps only the ASCII digits in their order, e.g. "PL 123-45" gives "12345"; text without digits
// gives an empty string.
std::string cyfry(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// A column the record does not have reads as blank instead of failing, so tables of older layouts
// still load.
std::string pole(const xbase::Record& r, std::string_view name) {
  return r.has(name) ? TRIM(r.str(name)) : std::string();
}

// Retries a single-attempt lock every half second.
Result<bool> z_ponawianiem(int proby, const std::function<Result<bool>()>& sprobuj) {
  for (int i = 0; i < proby; ++i) {
    auto got = sprobuj();
    // An error from an attempt, or a successful attempt, ends the loop at once; only a plain false
    // waits and tries again. With 10 tries that is up to about five seconds, and a count of zero
    // or less returns false without trying.
    if (!got || *got) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return false;
}

// The jpk_rok field holding a form position: amounts "K39" ... "K69", the
// refund term in K55, the P_660 flag in K70 (the table has no column of
// its own for it).
constexpr int kKwoty[] = {39, 44, 45, 46, 47, 49, 50, 52, 54, 60, 68, 69};

}  // namespace

// TWORZ_FIRMAJPK checks an existing table against minimum widths written out there (NAZWA 80,
// NAZWISKO 50), so narrowing those columns here would make a freshly created table fail that
// check.
std::vector<xbase::FieldSpec> UKLAD_FIRMAJPK() {
  return {{"KOD_US", 'C', 4, 0},    {"REGON", 'C', 20, 0},   {"WOJ", 'C', 30, 0},
          {"POW", 'C', 30, 0},      {"GMINA", 'C', 30, 0},   {"ULICA", 'C', 30, 0},
          {"NR_DOMU", 'C', 10, 0},  {"POCZTA", 'C', 30, 0},  {"EMAIL", 'C', 30, 0},
          {"TELEFON", 'C', 10, 0},  {"PODATNIK", 'C', 1, 0}, {"NAZWA", 'C', 80, 0},
          {"NAZWISKO", 'C', 50, 0}, {"IMIE", 'C', 30, 0},    {"URODZENIA", 'C', 10, 0},
          {"X", 'C', 1, 0}};
}

// Columns: ROK and MM, then K30 to K58 twelve wide, K59 one wide, K60, K61 (28 wide), K62, the
// one-character flags K63 to K67, K68 to K80, and ORDZU.
std::vector<xbase::FieldSpec> UKLAD_JPK_ROK() {
  std::vector<xbase::FieldSpec> f = {{"ROK", 'C', 4, 0}, {"MM", 'C', 2, 0}};
  for (int k = 30; k <= 58; ++k) f.push_back({"K" + std::to_string(k), 'C', 12, 0});
  f.push_back({"K59", 'C', 1, 0});
  f.push_back({"K60", 'C', 12, 0});
  f.push_back({"K61", 'C', 28, 0});
  f.push_back({"K62", 'C', 12, 0});
  for (int k = 63; k <= 67; ++k) f.push_back({"K" + std::to_string(k), 'C', 1, 0});
  for (int k = 68; k <= 80; ++k) f.push_back({"K" + std::to_string(k), 'C', 12, 0});
  f.push_back({"ORDZU", 'C', 78, 0});
  f.push_back({"X", 'C', 1, 0});
  return f;
}

// The company record in firma.dbf must exist, or the result is an error. A missing or empty
// firmajpk table still returns the company part, with jest_firmajpk left false.
Result<DaneFirmyJpk> CZYTAJ_DANE_FIRMY(const std::string& data_dir) {
  DaneFirmyJpk d;
  {
    // The block closes firma.dbf before firmajpk.dbf is opened.
    auto firma = xbase::DbfFile::open(plik(data_dir, "firma.dbf"), {.read_only = true});
    if (!firma) return firma.error();
    if (firma->record_count() == 0)
      return make_error(firma->path(), "the company record is missing");
    xbase::Record r = firma->blank_record();
    if (Status st = firma->read(1, r); !st) return st.error();
    std::string n;
    // Blank lines are skipped and the others joined by single blanks, e.g. "ABC", "", "Sp. z o.o."
    // gives "ABC Sp. z o.o.".
    for (const char* f : {"NODB", "NODB1", "NODB2", "NODB3"}) {
      const std::string line = pole(r, f);
      if (!line.empty()) n += (n.empty() ? "" : " ") + line;
    }
    d.nazwa = n;
    // The tax number is the digits of the company record's REGON field. The regon field further
    // down is a different value: the firmajpk REGON, kept as typed.
    d.nip = cyfry(pole(r, "REGON"));
    d.nip_kraj = pole(r, "NIP_KRAJ");
    d.kodb = pole(r, "KODB");
    d.modb = pole(r, "MODB");
    d.uodb = pole(r, "UODB");
  }
  const std::string fj = plik(data_dir, "firmajpk.dbf");
  std::error_code ec;
  // An error while checking for the file counts as the file being absent.
  if (!fs::exists(fj, ec)) return d;
  auto t = xbase::DbfFile::open(fj, {.read_only = true});
  if (!t) return t.error();
  if (t->record_count() == 0) return d;
  xbase::Record r = t->blank_record();
  if (Status st = t->read(1, r); !st) return st.error();
  d.jest_firmajpk = true;
  d.kod_us = pole(r, "KOD_US");
  d.regon = pole(r, "REGON");
  d.woj = pole(r, "WOJ");
  d.pow = pole(r, "POW");
  d.gmina = pole(r, "GMINA");
  d.ulica = pole(r, "ULICA");
  d.nr_domu = pole(r, "NR_DOMU");
  d.poczta = pole(r, "POCZTA");
  d.email = pole(r, "EMAIL");
  d.telefon = pole(r, "TELEFON");
  // Anything other than "2", blank included, is stored as "1".
  d.podatnik = pole(r, "PODATNIK") == "2" ? "2" : "1";
  d.pelna_nazwa = pole(r, "NAZWA");
  d.nazwisko = pole(r, "NAZWISKO");
  d.imie = pole(r, "IMIE");
  // A blank or unparsable date leaves urodzenia at its empty default.
  if (auto u = Date::parse(pole(r, "URODZENIA"))) d.urodzenia = *u;
  return d;
}

JpkPodatnik PODATNIK(const DaneFirmyJpk& f) {
  JpkPodatnik p;
  p.kod_us = f.kod_us;
  p.nip = f.nip;
  p.rodzaj = f.podatnik;
  // Without a full name of its own, the payer takes the joined name lines of the company record.
  p.pelna_nazwa = f.pelna_nazwa.empty() ? f.nazwa : f.pelna_nazwa;
  p.nazwisko = f.nazwisko;
  p.imie = f.imie;
  p.urodzenia = f.urodzenia;
  p.email = f.email;
  p.telefon = f.telefon;
  return p;
}

JpkFirma FIRMA_JPK(const DaneFirmyJpk& d) {
  JpkFirma f;
  f.podatnik = PODATNIK(d);
  f.nazwa = d.nazwa;
  f.regon = d.regon;
  f.woj = d.woj;
  f.pow = d.pow;
  f.gmina = d.gmina;
  f.ulica = d.ulica;
  f.nr_domu = d.nr_domu;
  // The town and post code come from the company record's MODB and KODB, and the country from its
  // NIP_KRAJ.
  f.miejscowosc = d.modb;
  f.kod_pocztowy = d.kodb;
  f.poczta = d.poczta;
  f.kraj = d.nip_kraj;
  return f;
}

std::vector<std::string> BRAKI_ADRESU(const DaneFirmyJpk& f) {
  // Any office code and always the REGON: the form asks for both.
  std::vector<std::string> b;
  // The office and REGON entries come first, then whatever BRAKI_FIRMY_JPK names, in its order.
  if (ALLTRIM(f.kod_us).empty()) b.push_back("Kod urzedu");
  if (ALLTRIM(f.regon).empty()) b.push_back("Regon");
  for (std::string& x : BRAKI_FIRMY_JPK(FIRMA_JPK(f))) b.push_back(std::move(x));
  return b;
}

// Returns at once when the existing table already has every required column, wide enough.
Status TWORZ_FIRMAJPK(const std::string& data_dir) {
  const std::string fj = plik(data_dir, "firmajpk.dbf");
  std::error_code ec;
  if (fs::exists(fj, ec)) {
    // An older table without the e-mail, the payer's kind and names (or
    // with shorter name fields) gets this layout; its records are copied
    // into the new table, which then takes the old one's place.
    std::vector<xbase::Record> stare;
    {
      auto t = xbase::DbfFile::open(fj, {.read_only = true});
      if (!t) return t.error();
      const xbase::Structure& st = *t->structure();
      // A column the table lacks counts as width 0, so it fails both the "> 0" and the ">=" tests.
      auto dlugosc = [&](const char* n) {
        const int i = st.index_of(n);
        return i < 0 ? 0 : st.field(i).len;
      };
      if (dlugosc("EMAIL") > 0 && dlugosc("PODATNIK") > 0 && dlugosc("NAZWA") >= 80 &&
          dlugosc("TELEFON") > 0 && dlugosc("NAZWISKO") >= 50)
        return {};
      // Record numbers start at 1. Deleted records are not carried into the new table.
      for (std::uint32_t n = 1; n <= t->record_count(); ++n) {
        xbase::Record r = t->blank_record();
        if (Status rd = t->read(n, r); !rd) return rd;
        if (!r.deleted()) stare.push_back(std::move(r));
      }
    }
    // The new layout is built under a second name and renamed over firmajpk.dbf only at the end,
    // so a failure before that leaves the old table in place.
    const std::string nowy = plik(data_dir, "firmajpk_n.dbf");
    if (Status st = xbase::DbfFile::create(nowy, UKLAD_FIRMAJPK()); !st) return st;
    {
      auto t = xbase::DbfFile::open(nowy, {.exclusive = true});
      if (!t) return t.error();
      for (const xbase::Record& r : stare) {
        xbase::Record n = t->blank_record();
        // Only the columns both layouts share are copied, trimmed. Columns that exist only in the
        // old table are dropped.
        for (const xbase::FieldSpec& f : UKLAD_FIRMAJPK())
          if (r.has(f.name))
            if (Status st = n.put_str(f.name, TRIM(r.str(f.name))); !st) return st;
        // A blank or absent PODATNIK gets "1", the same default CZYTAJ_DANE_FIRMY reads it as.
        if (!n.has("PODATNIK") || ALLTRIM(n.str("PODATNIK")).empty())
          if (Status st = n.put_str("PODATNIK", "1"); !st) return st;
        if (auto a = t->append(n); !a) return a.error();
      }
    }
    // Both tables were closed when their blocks ended, before the rename.
    return sys::rename_file(nowy, fj);
  }
  // A new table gets one record with PODATNIK "1", so the first save finds a record to lock.
  if (Status st = xbase::DbfFile::create(fj, UKLAD_FIRMAJPK()); !st) return st;
  auto t = xbase::DbfFile::open(fj, {.exclusive = true});
  if (!t) return t.error();
  xbase::Record r = t->blank_record();
  if (Status st = r.put_str("PODATNIK", "1"); !st) return st;
  auto n = t->append(r);
  if (!n) return n.error();
  return {};
}

Status ZAPISZ_FIRMAJPK(const std::string& data_dir, const DaneFirmyJpk& f) {
  // Running TWORZ_FIRMAJPK first makes sure every column written below exists in the table.
  if (Status st = TWORZ_FIRMAJPK(data_dir); !st) return st;
  auto a = xbase::WorkArea::open(plik(data_dir, "firmajpk.dbf"), "firmajpk");
  if (!a) return a.error();
  xbase::WorkArea& t = **a;
  if (Status st = t.go_top(); !st) return st;
  // Being at eof right after go_top means there is no record to update. The append is tried once,
  // with no retries, unlike the record lock below.
  if (t.eof()) {
    auto added = t.try_append_blank();
    if (!added) return added.error();
    if (!*added) return make_error(t.path(), "the table is locked by another workstation");
  } else {
    auto locked = z_ponawianiem(10, [&] { return t.try_lock_record(); });
    if (!locked) return locked.error();
    if (!*locked) return make_error(t.path(), "the record is locked by another workstation");
  }
  // Pointers into f avoid copying the strings. NAZWA takes pelna_nazwa, not the joined company
  // name. The tax number and company address live in firma.dbf and are not written here.
  const std::pair<const char*, const std::string*> pola[] = {
      {"KOD_US", &f.kod_us},     {"REGON", &f.regon},       {"WOJ", &f.woj},
      {"POW", &f.pow},           {"GMINA", &f.gmina},       {"ULICA", &f.ulica},
      {"NR_DOMU", &f.nr_domu},   {"POCZTA", &f.poczta},     {"EMAIL", &f.email},
      {"TELEFON", &f.telefon},   {"PODATNIK", &f.podatnik}, {"NAZWA", &f.pelna_nazwa},
      {"NAZWISKO", &f.nazwisko}, {"IMIE", &f.imie}};
  for (const auto& [name, value] : pola)
    if (Status st = t.put_str(name, *value); !st) return st;
  // An empty date is stored as blank text; any other date is stored as its to_text form, which
  // Date::parse must accept when CZYTAJ_DANE_FIRMY reads it back.
  if (Status st = t.put_str("URODZENIA", f.urodzenia.empty() ? "" : f.urodzenia.to_text()); !st)
    return st;
  // The record is committed while still locked, then unlocked, then closed. An error at any step
  // returns before the later ones.
  if (Status st = t.commit(); !st) return st;
  if (Status st = t.unlock(); !st) return st;
  return t.close();
}

// Scans every record without stopping, so when several live records match the year and month, the
// last one's values win. A missing table returns an empty form rather than an error.
Result<JpkFormularz> BAZA_JPK_ROK(const std::string& data_dir, int rok, int miesiac) {
  JpkFormularz f;
  const std::string p = plik(data_dir, "jpk_rok.dbf");
  std::error_code ec;
  if (!fs::exists(p, ec)) return f;
  auto t = xbase::DbfFile::open(p, {.read_only = true});
  if (!t) return t.error();
  xbase::Record r = t->blank_record();
  const std::string y = std::to_string(rok), m = STR2(miesiac);
  for (std::uint32_t n = 1; n <= t->record_count(); ++n) {
    if (Status st = t->read(n, r); !st) return st.error();
    if (r.deleted() || pole(r, "ROK") != y || pole(r, "MM") != m) continue;
    for (int k : kKwoty) {
      const std::string v = ALLTRIM(pole(r, "K" + std::to_string(k)));
      // Blank columns leave no key in kwoty. Other values are rounded to whole złoty, e.g. "123.6"
      // gives 124.
      if (!v.empty()) f.kwoty[k] = static_cast<long long>(ROUND(VAL(v), 0));
    }
    // K55 holds the refund term as text, so it is not in kKwoty.
    f.zwrot = ALLTRIM(pole(r, "K55"));
    f.p59 = pole(r, "K59");
    f.p61 = pole(r, "K61");
    // Any non-blank text counts as a set flag. The P_660 flag is read from K70 under key 660.
    for (int k = 63; k <= 67; ++k) f.flagi[k] = !ALLTRIM(pole(r, "K" + std::to_string(k))).empty();
    f.flagi[660] = !ALLTRIM(pole(r, "K70")).empty();
    f.ordzu = pole(r, "ORDZU");
  }
  return f;
}

// Creates the table when it is missing, then walks from the top and stops at the first record
// whose trimmed ROK and MM match.
Status ZAPISZ_JPK_ROK(const std::string& data_dir, int rok, int miesiac, const JpkFormularz& f) {
  const std::string p = plik(data_dir, "jpk_rok.dbf");
  std::error_code ec;
  if (!fs::exists(p, ec))
    if (Status st = xbase::DbfFile::create(p, UKLAD_JPK_ROK()); !st) return st;
  auto a = xbase::WorkArea::open(p, "jpk_rok");
  if (!a) return a.error();
  xbase::WorkArea& t = **a;
  const std::string y = std::to_string(rok), m = STR2(miesiac);
  if (Status st = t.go_top(); !st) return st;
  while (!t.eof() && !(TRIM(t.str("ROK")) == y && TRIM(t.str("MM")) == m))
    if (Status st = t.skip(); !st) return st;
  if (t.eof()) {
    // A new month's record is appended with a single try, then stamped with its year and month.
    auto added = t.try_append_blank();
    if (!added) return added.error();
    if (!*added) return make_error(t.path(), "the table is locked by another workstation");
    if (Status st = t.put_str("ROK", y); !st) return st;
    if (Status st = t.put_str("MM", m); !st) return st;
  } else {
    auto locked = t.try_lock_record();
    if (!locked) return locked.error();
    if (!*locked)
      return make_error(t.path(), "the month's record is locked by another workstation");
  }
  for (int k : kKwoty) {
    auto it = f.kwoty.find(k);
    // Positions absent from kwoty are written blank, which clears any stored value; e.g. kwoty
    // {39: 120} writes "120" to K39 and blanks every other amount column.
    const std::string v = it == f.kwoty.end() ? "" : std::to_string(it->second);
    if (Status st = t.put_str("K" + std::to_string(k), v); !st) return st;
  }
  // Gives "T" only when the key is present and true; otherwise blank.
  auto flag = [&](int k) {
    auto it = f.flagi.find(k);
    return it != f.flagi.end() && it->second ? "T" : "";
  };
  for (auto [name, value] : {std::pair<std::string, std::string>{"K55", f.zwrot},
                             {"K59", ALLTRIM(f.p59).empty() ? "" : "T"},
                             {"K61", f.p61},
                             {"K63", flag(63)},
                             {"K64", flag(64)},
                             {"K65", flag(65)},
                             {"K66", flag(66)},
                             {"K67", flag(67)},
                             {"K70", flag(660)},
                             {"ORDZU", f.ordzu}})
    if (Status st = t.put_str(name, value); !st) return st;
  if (Status st = t.commit(); !st) return st;
  if (Status st = t.unlock(); !st) return st;
  return t.close();
}

}  // namespace velt::tax
