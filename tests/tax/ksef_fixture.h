/*
 * Builds a scratch data directory for the e-invoice tests and restores shared state after each
 * one. SetUp points the schema list and the data directory at test locations, saves and overrides
 * seven global J_ parameters, creates the company table with one record and writes a JPK company
 * record; TearDown puts the parameters back and resets the XML clock and schema list. A test then
 * calls month() to create a month's five trade tables, append() or document() to add records, and
 * field() to read one value back. Every table comes from store::layout with the optional columns
 * switched on by table()'s marker test.
 */
#pragma once
// A data directory for the e-invoice tests: the company, its JPK record,
// and the trade tables of chosen months (with the delivery-address, barcode
// and goods-code columns), filled record by record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "core/params.h"
#include "core/text.h"
#include "platform/sys/names.h"
#include "platform/xbase/dbf.h"
#include "store/layouts.h"
#include "tax/firmajpk.h"
#include "tax/xml.h"
#include "xml_kit.h"

namespace velt::testing {

using KValue = std::variant<std::string, double>;
using KValues = std::map<std::string, KValue>;

class KsefFixture : public ::testing::Test {
 public:
  void SetUp() override {
    // Both are set before any table or record is made, and both are reset in TearDown.
    tax::SCHEMY_XML = repo_schemas();
    sys::set_data_dir(dir_.path());
    // Saved in this order and restored by index in TearDown, so the two lists must be changed
    // together.
    saved_ = {J_DF, J_ZER_NRD, J_FV_SYMBO, J_OPA, J_WIELE_W, J_ST_TEKST, J_ST_TEKS1};
    // Text parameters are padded to their field widths, as stored values would be.
    J_DF = PADR("SD", 25);
    J_ZER_NRD = "N";
    J_FV_SYMBO = "    ";
    J_OPA = "OPA";
    J_WIELE_W = "N";
    J_ST_TEKST = PADR("Dziekujemy za zakupy", 80);
    J_ST_TEKS1 = std::string(80, ' ');
    // Key and file are both "firma", so this table sits at the root of the data directory, not in
    // a month subdirectory.
    table("firma", "firma");
    // The name holds a double quote and an ampersand, so any XML written from it has to escape
    // both.
    append("firma", {{"NODB", "HURTOWNIA \"POD LIPĄ\" & SYN"_cp},
                     {"NODB1", std::string("Sp. z o.o.")},
                     {"REGON", std::string("526-104-08-28")},
                     {"KODB", std::string("00-001")},
                     {"MODB", std::string("Warszawa")},
                     {"UODB", std::string("Prosta 1")},
                     {"NRBO", std::string("61 1090 1014 0000 0712 1981 2874")},
                     {"BODB", std::string("BANK PIERWSZY")},
                     {"NRBO1", std::string("PL27 1140 2004 0000 3002 0135 5387")},
                     {"BODB1", std::string("BANK DRUGI")},
                     {"KRS_NR", std::string("0000123456")},
                     {"BDO", std::string("000012345")},
                     {"BMR", std::string("03.25")}});
    // A fatal failure here stops SetUp, and gtest then skips the test body.
    ASSERT_TRUE(tax::TWORZ_FIRMAJPK(data_dir()).ok());
    tax::DaneFirmyJpk d;
    d.kod_us = "1471";
    d.regon = "012345678";
    d.email = "biuro@firma.pl";
    d.telefon = "221234567";
    ASSERT_TRUE(tax::ZAPISZ_FIRMAJPK(data_dir(), d).ok());
  }
  void TearDown() override {
    J_DF = saved_[0];
    J_ZER_NRD = saved_[1];
    J_FV_SYMBO = saved_[2];
    J_OPA = saved_[3];
    J_WIELE_W = saved_[4];
    J_ST_TEKST = saved_[5];
    J_ST_TEKS1 = saved_[6];
    // Undoes the clock a test may have set with set_xml_clock.
    tax::set_xml_clock(0);
    tax::SCHEMY_XML.clear();
  }

  std::string data_dir() const { return dir_.path().string(); }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Builds the month subdirectory name, e.g. period(25, 3) gives "25/03"; the eight-byte buffer
  // holds two two-digit values, the slash and the terminator.
  static std::string period(int yy, int mm) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d/%02d", yy, mm);
    return b;
  }
  // Creates the five trade tables of one month; table() makes the subdirectory.
  void month(int yy, int mm) {
    for (const char* t : {"slow", "dowod", "dow", "as", "zo"}) table(t, period(yy, mm) + "/" + t);
  }

  // Opens the table exclusively, fills a blank record and appends it; strings go to date fields
  // through put_date and to others through put_str, doubles through put_num. A field the layout
  // lacks fails with file and field named; an ASSERT here returns only from append, so the caller
  // continues after the failure is recorded.
  void append(const std::string& file, const KValues& v) {
    auto t = xbase::DbfFile::open((dir() / (file + ".dbf")).string(), {.exclusive = true});
    ASSERT_TRUE(t.ok()) << t.error().message();
    xbase::Record r = t->blank_record();
    for (const auto& [k, val] : v) {
      ASSERT_TRUE(r.has(k)) << file << " lacks " << k;
      if (const auto* s = std::get_if<std::string>(&val)) {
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

  // One field of the first record of `file` matching RD and NRD.
  std::string field(const std::string& file, const std::string& rd, const std::string& nrd,
                    const std::string& name) {
    // Scans records from 1 in order and returns the named field of the first whose RD matches
    // exactly and whose NRD matches nrd left-padded to 8; "?" when the table cannot be opened or
    // nothing matches.
    auto t = xbase::DbfFile::open((dir() / (file + ".dbf")).string(), {.read_only = true});
    EXPECT_TRUE(t.ok());
    if (!t) return "?";
    xbase::Record r = t->blank_record();
    for (std::uint32_t i = 1; i <= t->record_count(); ++i) {
      EXPECT_TRUE(t->read(i, r).ok());
      if (r.str("RD") == rd && r.str("NRD") == PADL(nrd, 8)) return r.str(name);
    }
    return "?";
  }

  // One goods line; brace initialisation fills indeks, podatek0, wartosc and podatek in that
  // order, with nb, ilosc and mag defaulted unless given, as in {"T23", "23", -100, -23, "N", -1}.
  struct Line {
    std::string indeks, podatek0;
    double wartosc, podatek;
    std::string nb = "N";
    double ilosc = 1;
    std::string mag = "1";
  };
  // Writes one header record to per/dowod and one dow record per line, numbered from 1 in LP
  // padded to 3, all sharing RD, NRD padded to 8, date and buyer.
  void document(const std::string& per, const std::string& rd, const std::string& nrd,
                const std::string& yyyymmdd, const std::string& r_p, const std::string& odb,
                const KValues& header, const std::vector<Line>& lines) {
    KValues h = {{"RD", rd},          {"NRD", PADL(nrd, 8)},       {"DATA", yyyymmdd},
                 {"R_P", r_p},        {"S_Z", std::string("S")},   {"KTO", std::string("O")},
                 {"ODB", odb},        {"SPZ", std::string("P")},   {"TEZ", 14.0},
                 {"MAG", std::string("1")}};
    // A header value replaces the default of the same key.
    for (const auto& [k, x] : header) h[k] = x;
    append(per + "/dowod", h);
    int lp = 0;
    for (const Line& l : lines) {
      // The unit price is value over quantity, e.g. -100 at -1 gives 100; a zero quantity gives 0
      // instead of a division by zero.
      const double cena = l.ilosc != 0 ? l.wartosc / l.ilosc : 0;
      append(per + "/dow", {{"RD", rd},
                            {"NRD", PADL(nrd, 8)},
                            {"DATA", yyyymmdd},
                            {"R_P", r_p},
                            {"S_Z", std::string("S")},
                            {"KTO", std::string("O")},
                            {"ODB", odb},
                            {"MAG", l.mag},
                            {"LP", PADL(std::to_string(++lp), 3)},
                            {"INDEKS", l.indeks},
                            {"NAZWA", "Towar " + l.indeks},
                            {"JM", std::string("szt")},
                            {"NB", l.nb},
                            {"ILOSC", l.ilosc},
                            {"CENA", cena},
                            {"CENA0", cena},
                            {"WARTOSC", l.wartosc},
                            {"PODATEK0", l.podatek0},
                            {"PODATEK", l.podatek}});
    }
  }

  // The field list comes from store::layout for the key, with the optional columns named by the
  // marker test switched on; parent directories are made first so month paths work.
  void table(const std::string& key, const std::string& file) {
    const store::MarkerTest markers = [](std::string_view m) {
      return m == "ADRES.TXT" || m == "KOD13.TXT" || m == "KOD_CN.TXT" || m == "NAZWA1.AS" ||
             m == "KWOTA2.TXT";
    };
    std::vector<xbase::FieldSpec> f;
    for (const store::FieldSpec& s : store::layout(key, markers).fields)
      f.push_back({s.name, s.type, s.len, s.dec});
    const auto path = dir() / (file + ".dbf");
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), f).ok()) << file;
  }

 private:
  ScratchDir dir_;
  std::vector<std::string> saved_;
};

}  // namespace velt::testing
