/*
 * JpkFixture owns a scratch directory and creates dBase tables in it from the program's own
 * layouts, then fills them through append. The constructor creates and fills the firma table.
 * month creates a period's trade tables under a "yy/mm" folder, and type and document append to
 * that folder's slow, dowod and dow tables, so month must run first for the same period. firmajpk
 * writes the JPK company record through TWORZ_FIRMAJPK and ZAPISZ_FIRMAJPK. A Value holds text or
 * a number, and append picks put_date, put_str or put_num from that and from the field's type.
 */
#pragma once
// A small data directory for the tax-file tests: the company record, the
// JPK company record and the trade tables of chosen months, created with
// the program's own layouts and filled record by record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "core/text.h"
#include "platform/xbase/dbf.h"
#include "store/layouts.h"
#include "tax/firmajpk.h"
#include "xml_kit.h"

namespace velt::testing {

using Value = std::variant<std::string, double>;
using Values = std::map<std::string, Value>;

class JpkFixture {
 public:
  JpkFixture() {
    table("firma", "firma");
    append("firma", {{"NODB", "HURTOWNIA \"POD LIPĄ\" & SYN"_cp},
                     {"NODB1", std::string("Sp. z o.o.")},
                     {"REGON", std::string("526-104-08-28")},
                     {"KODB", std::string("00-001")},
                     {"MODB", std::string("Warszawa")},
                     {"UODB", std::string("Prosta 1")},
                     {"BMR", std::string("05.24")}});
  }

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::string data_dir() const { return dir_.path().string(); }

  // Creates the trade tables of a month ("24\05" style: year 24, month 5).
  void month(int yy, int mm) {
    const std::string p = period(yy, mm);
    for (const char* t : {"slow", "dowod", "dow", "as", "zo", "zd", "zp", "zf"})
      table(t, p + "/" + t);
  }
  static std::string period(int yy, int mm) {
    char b[8];
    // %02d pads both parts: year 24, month 5 gives "24/05", seven bytes with the terminator.
    std::snprintf(b, sizeof b, "%02d/%02d", yy, mm);
    return b;
  }

  // The JPK company record, complete unless fields are overridden.
  void firmajpk(const Values& over = {}) {
    // Creates the record file before the defaults below are written into it.
    ASSERT_TRUE(tax::TWORZ_FIRMAJPK(data_dir()).ok());
    tax::DaneFirmyJpk d;
    d.kod_us = "1471";
    d.regon = "012345678";
    d.woj = "MAZOWIECKIE";
    d.pow = "Warszawa";
    d.gmina = "Warszawa";
    d.ulica = "Prosta";
    d.nr_domu = "1";
    d.poczta = "Warszawa";
    d.email = "biuro@firma.pl";
    d.pelna_nazwa = "HURTOWNIA \"POD LIPĄ\" & SYN Sp. z o.o."_cp;
    // Only KOD_US, EMAIL and ULICA are read from the overrides; other keys are ignored. Each value
    // must hold text, or std::get throws.
    for (const auto& [k, v] : over) {
      const std::string s = std::get<std::string>(v);
      if (k == "KOD_US") d.kod_us = s;
      if (k == "EMAIL") d.email = s;
      if (k == "ULICA") d.ulica = s;
    }
    ASSERT_TRUE(tax::ZAPISZ_FIRMAJPK(data_dir(), d).ok());
  }

  void append(const std::string& file, const Values& v) {
    // Opened exclusively and closed again when t goes out of scope, so each call appends one
    // record on its own.
    auto t = xbase::DbfFile::open((dir() / (file + ".dbf")).string(), {.exclusive = true});
    ASSERT_TRUE(t.ok()) << t.error().message();
    xbase::Record r = t->blank_record();
    for (const auto& [k, val] : v) {
      // Names missing from the table's layout are skipped silently, so one Values map can serve
      // tables of different layouts.
      if (!r.has(k)) continue;
      if (const auto* s = std::get_if<std::string>(&val)) {
        // Date fields take text through put_date (e.g. "20240510"); all other text goes through
        // put_str.
        if (r.structure().field(r.structure().index_of(k)).type == 'D')
          ASSERT_TRUE(r.put_date(k, *s).ok()) << k;
        else
          ASSERT_TRUE(r.put_str(k, *s).ok()) << k;
      } else {
        ASSERT_TRUE(r.put_num(k, std::get<double>(val)).ok()) << k;
      }
    }
    ASSERT_TRUE(t->append(r).ok());
  }

  // A document type of a month.
  void type(const std::string& per, const std::string& rd, const std::string& r_p,
            const std::string& s_z, const std::string& kto, const Values& more = {}) {
    // The defaults come first, and entries in more replace them key by key.
    Values v = {{"RD", rd}, {"R_P", r_p}, {"S_Z", s_z}, {"KTO", kto}, {"OPIS", "DOKUMENT " + rd}};
    for (const auto& [k, x] : more) v[k] = x;
    append(per + "/slow", v);
  }

  // A document: header and lines (each line: code, VAT code, value, VAT,
  // NB, quantity, price).
  struct Line {
    std::string indeks, podatek0;
    double wartosc, podatek;
    std::string nb = "N";
    double ilosc = 1, cena = 0;
  };
  void document(const std::string& per, const std::string& rd, const std::string& nrd,
                const std::string& yyyymmdd, const std::string& r_p, const std::string& s_z,
                const std::string& kto, const std::string& odb, const Values& header,
                const std::vector<Line>& lines) {
    // SPZ and MAG default to "P" and "1"; the caller's header entries override any of these.
    Values h = {{"RD", rd},
                {"NRD", PADL(nrd, 8)},
                {"DATA", yyyymmdd},
                {"R_P", r_p},
                {"S_Z", s_z},
                {"KTO", kto},
                {"ODB", odb},
                {"SPZ", std::string("P")},
                {"MAG", std::string("1")}};
    for (const auto& [k, x] : header) h[k] = x;
    append(per + "/dowod", h);
    int lp = 0;
    for (const Line& l : lines) {
      // Each line repeats the header's keys and gets LP from 1, padded to three characters ("
      // 1").
      append(per + "/dow", {{"RD", rd},
                            {"NRD", PADL(nrd, 8)},
                            {"DATA", yyyymmdd},
                            {"R_P", r_p},
                            {"S_Z", s_z},
                            {"KTO", kto},
                            {"ODB", odb},
                            {"MAG", std::string("1")},
                            {"LP", PADL(std::to_string(++lp), 3)},
                            {"INDEKS", l.indeks},
                            {"NAZWA", "Towar " + l.indeks},
                            {"JM", std::string("szt")},
                            {"NB", l.nb},
                            {"ILOSC", l.ilosc},
                            {"CENA", l.cena != 0 ? l.cena : l.wartosc / l.ilosc},
                            {"CENA0", l.cena != 0 ? l.cena : l.wartosc / l.ilosc},
                            {"WARTOSC", l.wartosc},
                            {"PODATEK0", l.podatek0},
                            {"PODATEK", l.podatek}});
    }
  }

 private:
  void table(const std::string& key, const std::string& file) {
    // The layout is requested with a marker test that answers false for every marker.
    const store::MarkerTest none = [](std::string_view) { return false; };
    std::vector<xbase::FieldSpec> f;
    for (const store::FieldSpec& s : store::layout(key, none).fields)
      f.push_back({s.name, s.type, s.len, s.dec});
    const auto path = dir() / (file + ".dbf");
    // Creates the period folder (e.g. "24/05") before the table file inside it.
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), f).ok()) << file;
  }

  ScratchDir dir_;
};

}  // namespace velt::testing
