#include "store/indexes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/oracle.h"
#include "platform/sys/test_dir.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/xbase_test_util.h"

namespace velt::store {
namespace {

using ::testing::ElementsAreArray;

MarkerTest markers(std::set<std::string> names) {
  return [names = std::move(names)](std::string_view m) { return names.count(std::string(m)) > 0; };
}

xbase::Structure structure_of(const std::vector<FieldSpec>& fields) {
  std::vector<xbase::FieldSpec> specs;
  for (const FieldSpec& f : fields) specs.push_back({f.name, f.type, f.len, f.dec});
  auto s = xbase::Structure::make(specs);
  EXPECT_TRUE(s.ok());
  return *s;
}

// A record of the table's new layout with the given field values (dates as
// yyyymmdd, numbers as text) and record number.
xbase::Record record_of(const std::vector<FieldSpec>& fields,
                        const std::map<std::string, std::string>& values, std::uint32_t recno) {
  xbase::Record r(std::make_shared<xbase::Structure>(structure_of(fields)));
  r.blank();
  for (const auto& [name, value] : values) {
    const FieldSpec* f = find_field(fields, name);
    EXPECT_NE(f, nullptr) << name;
    if (f == nullptr) continue;
    Status st = f->type == 'D' ? r.put_date(name, value) : r.put_str(name, value);
    EXPECT_TRUE(st.ok()) << name;
  }
  r.set_recno(recno);
  return r;
}

const IndexSpec* find_index(const std::vector<IndexSpec>& list, const std::string& file) {
  for (const IndexSpec& s : list) {
    if (s.file == file) return &s;
  }
  return nullptr;
}

struct KeyCase {
  std::string table;
  std::set<std::string> markers;
  std::string file;
  std::map<std::string, std::string> values;
  std::uint32_t recno;
  std::string expression;
  std::string key;
  bool descending = false;
  bool rabat_as_n = false;
};

// Keys computed by hand from the xBase definitions of each expression.
TEST(IndexKeys, MatchHandComputedKeys) {
  const std::string desc_20240105 = descend("20240105");
  const std::vector<KeyCase> cases = {
      {"as", {}, "as", {{"MAG", "1"}, {"INDEKS", "AB12"}}, 1, "MAG+INDEKS", "1AB12    "},
      {"as", {}, "as2", {{"NAZWA", "MLEKO"}}, 1, "NAZWA", "MLEKO" + std::string(25, ' ')},
      {"as", {"KOD13.TXT"}, "as2", {{"KOD13", "5901234567890"}}, 1, "KOD13", "5901234567890", true},
      {"as",
       {"KOD13.TXT", "MAG_O.TXT"},
       "as2",
       {{"KOD13", "590"}, {"MAG", "2"}},
       1,
       "KOD13+MAG",
       "590          2",
       true},
      {"as",
       {"KOD13.TXT", "KOD13.PIC"},
       "as2",
       {{"KOD13", "12"}, {"MAG", "1"}, {"INDEKS", "X"}},
       1,
       "DESCEND(KOD13)+MAG+INDEKS",
       descend("12" + std::string(11, ' ')) + "1X       "},
      {"as", {"BUTY.TXT"}, "as2", {{"MAG", "3"}, {"INDEKS", "B1"}}, 1, "INDEKS+MAG", "B1      3"},
      {"as",
       {"SUR.TXT"},
       "as3",
       {{"MAG", "1"}, {"SUR", "S1"}, {"DATA_PZ", "20240305"}},
       42,
       "MAG+SUR+DTOS(DATA_PZ)+STR(RECNO(),6)",
       "1S1      20240305    42"},
      {"as",
       {"SUR.TXT", "SUR_MAG.TXT"},
       "as3",
       {{"MAG", "1"}, {"SUR", "S1"}, {"INDEKS", "I"}},
       1,
       "SUR+MAG+INDEKS",
       "S1      1I       "},
      {"as",
       {"AS_CENA.TXT"},
       "as3",
       {{"MAG", "1"}, {"CENA2", "12.5"}},
       1,
       "MAG+STR(CENA2,7,2)",
       "1  12.50"},
      {"as",
       {"AS_GRUPA.TXT"},
       "as3",
       {{"T_W_O_K", "NAPOJE"}, {"MAG", "1"}, {"INDEKS", "A"}},
       1,
       "T_W_O_K+MAG+INDEKS",
       "NAPOJE  1A       "},
      {"zo", {}, "zo_nip", {{"REGON", "123-456"}}, 7, "REGON+STR(RECNO(),4)", "123-456         7"},
      {"dd",
       {},
       "d07",
       {{"MAG", "1"}, {"INDEKS", "A"}, {"LP", "  3"}},
       1,
       "MAG+INDEKS+LP",
       "1A         3"},
      {"dd",
       {},
       "d07",
       {{"MAG", "1"}, {"INDEKS", "A"}, {"CENA", "3.456"}, {"LP", "  3"}},
       1,
       "MAG+INDEKS+STR(CENA,10,2)+LP",
       "1A             3.46  3",
       false,
       true},
      {"dow",
       {},
       "dow1",
       {{"RD", "FV"}, {"NRD", "      12"}, {"LP", "  1"}},
       1,
       "RD+NRD+LP",
       "FV       12  1"},
      {"dow",
       {},
       "dow2",
       {{"DATA", "20240531"},
        {"R_P", "P"},
        {"S_Z", "Z"},
        {"RD", "PZ"},
        {"NRD", "       5"},
        {"LP", "  1"}},
       1,
       "DTOS(DATA)+IIF(R_P=\"P\",\"A\",R_P)+S_Z+RD+NRD+LP",
       "20240531AZPZ        5  1"},
      {"dow",
       {},
       "dow2",
       {{"R_P", "R"}, {"S_Z", "S"}},
       1,
       "DTOS(DATA)+IIF(R_P=\"P\",\"A\",R_P)+S_Z+RD+NRD+LP",
       "        RS" + std::string(14, ' ')},
      {"dow",
       {},
       "dow3",
       {{"DATA", "20240531"}, {"MAG", "1"}, {"INDEKS", "A"}},
       1,
       "DTOS(DATA)+MAG+INDEKS",
       "202405311A       "},
      {"dowod",
       {},
       "dowod1",
       {{"RD", "FV"}, {"NRD", "       1"}},
       123456,
       "RD+NRD+STR(RECNO(),6)",
       "FV        1123456"},
      {"dowod",
       {},
       "dowod2",
       {{"DATA", "20240102"}, {"R_P", "R"}, {"S_Z", "S"}, {"RD", "FV"}, {"NRD", "       1"}},
       9,
       "DTOS(DATA)+R_P+S_Z+RD+NRD+STR(RECNO(),6)",
       "20240102RSFV        1     9"},
      {"fa_n",
       {},
       "fa_n_",
       {{"KTO", "O"},
        {"ODB", "K1"},
        {"MAG", "1"},
        {"RD", "FV"},
        {"NRD", "      12"},
        {"OBWN", "100.5"},
        {"OBMA", "0.25"}},
       3,
       "KTO+ODB+IIF(MAG<>\"0\",RD+\"-\"+NRD,LEFT(TRESC,12))+STR(OBWN+OBMA,15,2)+STR(RECNO(),6)",
       "OK1      FV -      12         100.75     3"},
      {"fa_n",
       {},
       "fa_n_",
       {{"KTO", "O"}, {"ODB", "K1"}, {"MAG", "0"}, {"TRESC", "WPLATA ZA FAKTURE"}, {"OBMA", "7"}},
       1,
       "KTO+ODB+IIF(MAG<>\"0\",RD+\"-\"+NRD,LEFT(TRESC,12))+STR(OBWN+OBMA,15,2)+STR(RECNO(),6)",
       "OK1      WPLATA ZA FA           7.00     1"},
      {"fa_nx",
       {},
       "fa_nx",
       {{"R_DATA", "20240601"}, {"R_CZAS", "12:00:01"}, {"ZAP", "*"}},
       15,
       "DTOS(R_DATA)+R_CZAS+ZAP+STR(RECNO(),6)",
       "2024060112:00:01*    15"},
      {"wal",
       {},
       "wal",
       {{"WALUTA", "EUR"}, {"DATA", "20240105"}},
       1,
       "WALUTA+DESCEND(DTOS(DATA))",
       "EUR" + desc_20240105},
      {"wal",
       {},
       "wal2",
       {{"WALUTA", "EUR"}, {"DATA", "20240105"}},
       1,
       "DESCEND(DTOS(DATA))+WALUTA",
       desc_20240105 + "EUR"},
      {"partia20",
       {},
       "partia20",
       {{"MAG", "1"}, {"INDEKS", "A"}, {"X", "X"}, {"DATA_P", "20240105"}},
       2,
       "MAG+INDEKS+X+DESCEND(DTOS(DATA_P))+STR(RECNO(),6)",
       "1A       X" + desc_20240105 + "     2"},
      {"dowod1z",
       {},
       "dowodz07",
       {{"ODB", "K1"}, {"RD", "ZAM"}},
       12,
       "ODB+STR(RECNO(),6)",
       "K1          12"},
      {"dowod1z",
       {},
       "dowod_07",
       {{"RD", "ZAM"}, {"NRD", "       4"}, {"ODB", "K1"}, {"DATA", "20240510"}},
       1,
       "RD+NRD+ODB+DTOS(DATA)",
       "ZAM       4K1      20240510"},
      {"dowod",
       {"KELNER.TXT"},
       "dowod3",
       {{"OPERATOR", "2"}, {"RD", "PAR"}},
       1,
       "OPERATOR+RD+NRD+STR(RECNO(),6)",
       "2PAR             1"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.table + "/" + c.file + " " + c.expression);
    IndexContext ctx;
    ctx.has_marker = markers(c.markers);
    ctx.station = 7;
    ctx.rabat_as_n = c.rabat_as_n;
    const std::vector<IndexSpec> list = index_list(c.table, ctx);
    const IndexSpec* spec = find_index(list, c.file);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->expression, c.expression);
    EXPECT_EQ(spec->descending, c.descending);
    const auto fields = layout(c.table, ctx.has_marker).fields;
    const std::string key = spec->key(record_of(fields, c.values, c.recno));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(static_cast<int>(key.size()), spec->key_len);
  }
}

TEST(IndexKeys, DescendingDateSortsNewestFirstAndSeeksByPlainValues) {
  IndexContext ctx;
  ctx.has_marker = markers({});
  const auto list = index_list("wal", ctx);
  const auto fields = layout("wal", ctx.has_marker).fields;
  auto key = [&](const char* date) {
    return list[0].key(record_of(fields, {{"WALUTA", "EUR"}, {"DATA", date}}, 1));
  };
  EXPECT_LT(key("20240301"), key("20240229"));
  EXPECT_LT(key("20240229"), key("20231231"));
  EXPECT_LT(key("20231231"), key(""));  // no date: after every dated rate
  EXPECT_EQ(list[0].seek_key("EUR20240301"), key("20240301"));
  EXPECT_EQ(list[0].seek_key("EUR"), "EUR");
}

// Each marker combination gives the stock orders in sequence with the right keys.
TEST(IndexLists, StockOrdersFollowMarkersAndFields) {
  struct Case {
    std::set<std::string> markers;
    std::vector<std::string> expressions;  // as, as2, as3 ... in order
    int group_order;
    int sur_order;
  };
  const std::vector<Case> cases = {
      {{}, {"MAG+INDEKS", "NAZWA"}, 0, 0},
      {{"KOD13.TXT"}, {"MAG+INDEKS", "KOD13", "NAZWA"}, 0, 0},
      {{"KOD13.TXT", "AS_GRUPA.TXT", "AS_ATEST.TXT"},
       {"MAG+INDEKS", "KOD13", "NAZWA", "T_W_O_K+MAG+INDEKS", "ATEST+MAG+INDEKS"},
       5,
       0},
      {{"AS_GRUPA.TXT"}, {"MAG+INDEKS", "NAZWA", "T_W_O_K+MAG+INDEKS"}, 3, 0},
      {{"KOD13.TXT", "AS_CENA.TXT"}, {"MAG+INDEKS", "KOD13", "NAZWA", "MAG+STR(CENA2,7,2)"}, 4, 0},
      // The raw-material order needs the SUR field as well as its marker; it
      // takes the place of the group orders.
      {{"SUR.TXT", "AS_GRUPA.TXT"},
       {"MAG+INDEKS", "NAZWA", "MAG+SUR+DTOS(DATA_PZ)+STR(RECNO(),6)"},
       0,
       3},
      {{"BUTY.TXT"}, {"MAG+INDEKS", "INDEKS+MAG"}, 0, 0},
  };
  for (const Case& c : cases) {
    IndexContext ctx;
    ctx.has_marker = markers(c.markers);
    const auto list = index_list("as", ctx);
    std::vector<std::string> files, exprs;
    for (const IndexSpec& s : list) {
      files.push_back(s.file);
      exprs.push_back(s.expression);
    }
    EXPECT_THAT(exprs, ElementsAreArray(c.expressions));
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i], i == 0 ? "as" : "as" + std::to_string(i + 1));
    }
    EXPECT_EQ(as_group_order(exprs), c.group_order);
    EXPECT_EQ(as_sur_order(exprs), c.sur_order);
  }

  // The table's real fields decide: a kept barcode field without its marker
  // still gets the barcode order, a SUR marker without the field gets none.
  IndexContext ctx;
  ctx.has_marker = markers({"SUR.TXT"});
  std::vector<FieldSpec> fields = layout("as", markers({"KOD13.TXT"})).fields;
  ctx.fields = fields;
  const auto list = index_list("as", ctx);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].expression, "KOD13");
}

TEST(IndexLists, OtherTablesAndVariants) {
  struct Case {
    std::string table;
    std::set<std::string> markers;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"zo", {}, {"zo", "zo_nip"}},
      {"zp", {}, {"zp"}},
      {"zn", {}, {"zn"}},
      {"dow", {}, {"dow1", "dow2", "dow3"}},
      {"dowod", {}, {"dowod1", "dowod2"}},
      {"dowod", {"KELNER.TXT"}, {"dowod1", "dowod2", "dowod3"}},
      {"fa_n", {}, {"fa_n", "fa_n_"}},
      {"wal", {}, {"wal", "wal2"}},
      {"rob_wal", {}, {"wal03"}},
      {"dd_qr", {}, {"dd_qr03"}},
      {"as_zb", {}, {"as_zb", "as_zb2"}},
      {"partia20", {}, {"partia20", "partia21"}},
      {"slow", {}, {"slow"}},
      {"slow_old", {}, {}},
      {"dowod1z", {}, {"dowodz03", "dowod_03"}},
      {"firma", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    IndexContext ctx;
    ctx.has_marker = markers(c.markers);
    ctx.station = 3;
    std::vector<std::string> files;
    for (const IndexSpec& s : index_list(c.table, ctx)) files.push_back(s.file);
    EXPECT_THAT(files, ElementsAreArray(c.files));
  }
  // The line buffer's key with prices: by the parameter or by the marker.
  IndexContext ctx;
  ctx.has_marker = markers({"DD_CENA.TXT"});
  EXPECT_EQ(index_list("dd", ctx)[0].expression, "MAG+INDEKS+STR(CENA,10,2)+LP");

  const TableInfo* as = table_info("as");
  const TableInfo* dd = table_info("dd");
  ASSERT_NE(as, nullptr);
  ASSERT_NE(dd, nullptr);
  auto named = [](const char* file) {
    IndexSpec s;
    s.file = file;
    return s;
  };
  EXPECT_EQ(index_name(*as, "24\\05", named("as2")), "24\\05\\as2");
  EXPECT_EQ(index_name(*dd, "24\\05", named("d03")), "rob\\d03");
  EXPECT_EQ(index_name(*table_info("wal"), "24\\05", named("wal2")), "wal2");
}

// Every index of the catalogue, under marker sets that switch on each key
// variant, built from a few records and read back by an outside NTX reader:
// the header's key text and length, and every entry in the file's order.
TEST(IndexBuild, EveryCatalogueIndexReadsBackThroughAnOutsideReader) {
  VELT_NEEDS_ORACLE(std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") == 0,
                    "Perl XBase::Index");
  const std::vector<std::set<std::string>> marker_sets = {
      {},
      {"KOD13.TXT", "AS_GRUPA.TXT", "AS_ATEST.TXT", "PARTIA10.TXT", "KELNER.TXT", "DD_CENA.TXT"},
      {"KOD13.TXT", "KOD13.PIC", "SUR.TXT", "KOD20.TXT"},
      {"KOD13.TXT", "MAG_O.TXT", "SUR.TXT", "SUR_MAG.TXT"},
      {"AS_CENA.TXT", "BUTY.TXT"},
  };
  testing::TestDir dir;
  struct Built {
    std::string path;
    std::string expression;
    int key_len;
    std::vector<std::pair<std::string, std::uint32_t>> entries;  // expected, in file order
  };
  std::vector<Built> built;
  for (size_t set = 0; set < marker_sets.size(); ++set) {
    for (const TableInfo& t : table_catalogue()) {
      IndexContext ctx;
      ctx.has_marker = markers(marker_sets[set]);
      ctx.station = 3;
      const std::vector<IndexSpec> list = index_list(t.key, ctx);
      if (list.empty()) continue;
      const std::string sub = std::to_string(set) + "/" + std::string(t.key);
      std::filesystem::create_directories(dir / sub);
      const auto fields = layout(t.key, ctx.has_marker).fields;
      const std::string path = (dir / (sub + "/t.dbf")).string();
      ASSERT_TRUE(xbase::DbfFile::create(path, structure_of(fields)).ok()) << sub;
      // Three records whose values differ in every field and sort differently
      // field by field, and a blank one.
      std::vector<xbase::Record> records;
      for (std::uint32_t n = 1; n <= 4; ++n) {
        std::map<std::string, std::string> values;
        if (n < 4) {
          for (size_t i = 0; i < fields.size(); ++i) {
            const FieldSpec& f = fields[i];
            const int v = static_cast<int>((n * 5 + i) % 3) + 1;
            if (f.type == 'C') {
              std::string text(1, static_cast<char>('A' + v));
              if (f.len > 1) text += "K";
              // A warehouse "0" marks a settlement entry that is not a document.
              values[f.name] = f.name == "MAG" && n == 2 ? "0" : text;
            } else if (f.type == 'N') {
              values[f.name] = std::to_string(v);
            } else if (f.type == 'D') {
              values[f.name] = "2024050" + std::to_string(v);
            }
          }
        }
        records.push_back(record_of(fields, values, n));
      }
      {
        auto area = xbase::WorkArea::open(path, "t", {.exclusive = true});
        ASSERT_TRUE(area.ok()) << sub;
        for (const xbase::Record& r : records) ASSERT_TRUE((*area)->try_append(r).ok()) << sub;
        ASSERT_TRUE(build_indexes(**area, sub, list).ok()) << sub;
        ASSERT_TRUE((*area)->close().ok());
      }
      for (const IndexSpec& spec : list) {
        Built b{
            (dir / (sub + "/" + spec.file + ".ntx")).string(), spec.expression, spec.key_len, {}};
        for (const xbase::Record& r : records) b.entries.emplace_back(spec.key(r), r.recno());
        std::sort(b.entries.begin(), b.entries.end(), [&spec](const auto& x, const auto& y) {
          if (x.first != y.first) return spec.descending ? x.first > y.first : x.first < y.first;
          return x.second < y.second;
        });
        built.push_back(std::move(b));
      }
    }
  }

  std::vector<std::string> argv = {
      "/usr/bin/perl", "-MXBase::Index", "-e",
      "for my $f (@ARGV) {\n"
      "  my $i = XBase::Index->new($f, type => 'char') or die \"$f\\n\";\n"
      "  print \"F $i->{key_length} $i->{key_string}\\n\";\n"
      "  $i->prepare_select or die \"$f\\n\";\n"
      "  while (my ($k, $r) = $i->fetch) { print unpack('H*', $k), \" $r\\n\"; }\n"
      "}\n"};
  for (const Built& b : built) argv.push_back(b.path);
  std::string out;
  ASSERT_EQ(xbase::testing::run_capture(argv, out), 0) << out;

  auto hex = [](const std::string& key) {
    std::string h;
    char buf[3];
    for (unsigned char c : key) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      h += buf;
    }
    return h;
  };
  std::istringstream lines(out);
  std::string line;
  for (const Built& b : built) {
    SCOPED_TRACE(b.path + " " + b.expression);
    ASSERT_TRUE(std::getline(lines, line));
    std::string expr = b.expression;
    for (char& c : expr) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(line, "F " + std::to_string(b.key_len) + " " + expr);
    for (const auto& [key, recno] : b.entries) {
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line, hex(key) + " " + std::to_string(recno));
    }
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;
}

// Building writes real files in order with their headers; attaching them to
// a fresh open gives the same orders.
TEST(IndexBuild, BuildsAndAttachesInOrder) {
  testing::TestDir dir;
  IndexContext ctx;
  ctx.has_marker = markers({});
  const auto fields = layout("wal", ctx.has_marker).fields;
  const std::string path = (dir / "wal.dbf").string();
  ASSERT_TRUE(xbase::DbfFile::create(path, structure_of(fields)).ok());
  const auto list = index_list("wal", ctx);
  {
    auto area = xbase::WorkArea::open(path, "wal", {.exclusive = true});
    ASSERT_TRUE(area.ok());
    for (auto [w, d] : {std::pair{"USD", "20240101"},
                        {"EUR", "20240101"},
                        {"EUR", "20240301"},
                        {"EUR", "20240201"}}) {
      auto r = (*area)->blank_record();
      ASSERT_TRUE(r.put_str("WALUTA", w).ok());
      ASSERT_TRUE(r.put_date("DATA", d).ok());
      ASSERT_TRUE((*area)->try_append(r).ok());
    }
    ASSERT_TRUE(build_indexes(**area, "", list).ok());
    ASSERT_TRUE((*area)->close().ok());
  }
  auto area = xbase::WorkArea::open(path, "wal", {});
  ASSERT_TRUE(area.ok());
  auto n = attach_indexes(**area, "", list);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2);
  EXPECT_EQ((*area)->index(1).info().expression, "WALUTA+DESCEND(DTOS(DATA))");
  EXPECT_EQ((*area)->index(2).info().expression, "DESCEND(DTOS(DATA))+WALUTA");

  auto order = [&](int n) {
    std::vector<std::string> out;
    EXPECT_TRUE((*area)->set_order(n).ok());
    EXPECT_TRUE((*area)->go_top().ok());
    while (!(*area)->eof()) {
      out.push_back((*area)->str("WALUTA") + (*area)->date("DATA"));
      EXPECT_TRUE((*area)->skip().ok());
    }
    return out;
  };
  EXPECT_THAT(order(1),
              ElementsAreArray({"EUR20240301", "EUR20240201", "EUR20240101", "USD20240101"}));
  EXPECT_THAT(order(2),
              ElementsAreArray({"EUR20240301", "EUR20240201", "EUR20240101", "USD20240101"}));
  // The newest EUR rate on or before a date: a soft seek on the stored form.
  ASSERT_TRUE((*area)->set_order(1).ok());
  ASSERT_TRUE((*area)->seek(list[0].seek_key("EUR20240215"), true).ok());
  EXPECT_EQ((*area)->date("DATA"), "20240201");

  // A missing file: an error, or the end of the list when asked to stop there.
  ASSERT_TRUE(sys::remove_file(dir / "wal2.ntx").ok());
  EXPECT_FALSE(attach_indexes(**area, "", list).ok());
  auto partial = attach_indexes(**area, "", list, true);
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(*partial, 1);
}

}  // namespace
}  // namespace velt::store
