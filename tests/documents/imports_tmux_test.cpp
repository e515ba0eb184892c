// A supplier's invoice read from a CSV file by the real program in a tmux
// pane: a purchase whose remark names the file ("CSV dostawa.csv") gets the
// file's lines before the line browser opens, and the screen shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/tmux_program.h"
#include "platform/xbase/dbf.h"

namespace velt::documents {
namespace {

namespace fs = std::filesystem;

class ImportsTmux : public velt::testing::TmuxProgram {
 protected:
  ImportsTmux() : TmuxProgram("velt_import_") {}

  // Appends one record to a table of the month (its index is rebuilt by
  // the next start).
  static void append(const fs::path& table,
                     const std::vector<std::pair<const char*, const char*>>& values) {
    auto t = xbase::DbfFile::open(table.string(), {.exclusive = true});
    ASSERT_TRUE(t) << table;
    xbase::Record r = t->blank_record();
    for (const auto& [name, value] : values) ASSERT_TRUE(r.put_str(name, value).ok()) << name;
    ASSERT_TRUE(t->append(r)) << table;
  }
};

TEST_F(ImportsTmux, PurchaseRemarkReadsItsCsvFile) {
  // The first start makes the installation; the administrator logs in once.
  ASSERT_NO_FATAL_FAILURE(first_start());

  // The month: a purchase type, two stock cards and the supplier.
  const fs::path okres = month_dir();
  ASSERT_FALSE(okres.empty());
  append(okres / "slow.dbf", {{"RD", "PZ "},
                              {"R_P", "P"},
                              {"S_Z", "Z"},
                              {"KTO", "D"},
                              {"NB", "N"},
                              {"CUV", "C"},
                              {"NRD", "4"},
                              {"OPIS", "PRZYJECIE"}});
  append(okres / "as.dbf", {{"MAG", "1"},
                            {"INDEKS", "A1"},
                            {"NAZWA", "TOWAR A"},
                            {"JM", "SZT"},
                            {"PODATEK0", "23"},
                            {"CENA", "10"}});
  append(okres / "as.dbf", {{"MAG", "1"},
                            {"INDEKS", "B2"},
                            {"NAZWA", "TOWAR B"},
                            {"JM", "SZT"},
                            {"PODATEK0", "23"},
                            {"CENA", "8"}});
  append(okres / "zd.dbf",
         {{"ODB", "DOST1"}, {"NODB", "HURTOWNIA DOSTAWCA"}, {"REGON", "5260250995"}});
  // The supplier's file: a heading, then code;quantity;net price;name.
  std::ofstream(dir_ / "dostawa.csv", std::ios::binary)
      << "kod;ilosc;cena;nazwa\r\nA1;3;6,50;TOWAR A\r\nB2;12;4.25;TOWAR B\r\n";

  start();
  ASSERT_NO_FATAL_FAILURE(login());
  // The header of the only type: type, date, payment, due date, term and
  // warehouse accepted; the supplier by its full code.
  ASSERT_TRUE(shows("Rd: PZ  │ Nr:       5")) << screen();
  for (int i = 0; i < 6; ++i) keys("Enter");
  keys("D O S T 1 Enter");
  // The partner panel with the card's data, left with PgDn.
  ASSERT_TRUE(shows("Kod pocztowy, miejscowosc")) << screen();
  ASSERT_TRUE(shows("HURTOWNIA DOSTAWCA")) << screen();
  keys("PgDn");
  ASSERT_TRUE(hides("Kod pocztowy, miejscowosc")) << screen();
  // The name, then the remark naming the file; PgDn accepts the header.
  ASSERT_TRUE(shows("Nr faktury lub WZ")) << screen();
  keys("Enter");
  keys("-l 'CSV dostawa.csv'");
  keys("PgDn");
  // The file's lines in the line browser.
  ASSERT_TRUE(shows("Wczytano 2 z 2 pozycji")) << screen();
  ASSERT_TRUE(shows("F4-Edycja nag")) << screen();
  ASSERT_TRUE(shows("TOWAR B")) << screen();
  const std::string linie = screen();
  EXPECT_NE(linie.find("TOWAR A"), std::string::npos) << linie;
  EXPECT_NE(linie.find("6.50"), std::string::npos) << linie;
  EXPECT_NE(linie.find("4.25"), std::string::npos) << linie;
  EXPECT_NE(linie.find("12"), std::string::npos) << linie;
}

}  // namespace
}  // namespace velt::documents
