// The document list's work table: a real table of the workstation with
// the list's own values, marks that live only there, headers that fail
// their own checks listed with a mark, and the browser's rows.
#include <fstream>
#include <string>
#include <vector>

#include "common/oracle.h"
#include "documents/dokumenty.h"
#include "documents_fixture.h"
#include "platform/xbase/xbase_test_util.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

namespace xt = ::velt::xbase::testing;

// The rows of a table as an outside reader sees them, one line each with
// the named fields joined by "|".
std::string rows_by_dbfread(const std::string& dbf, const std::string& fields) {
  std::string out;
  const int rc = xt::run_capture(
      {xt::kPython, "-c",
       "import sys, dbfread\n"
       "t = dbfread.DBF(sys.argv[1], encoding='cp852')\n"
       "for r in t:\n"
       "    print('|'.join(str(r[f]).strip() for f in sys.argv[2].split(',')))\n",
       dbf, fields},
      out);
  return rc == 0 ? out : "<dbfread failed>";
}

// Overwrites a date field of a record straight in the file, as a damaged
// or foreign table may hold it.
void zepsuj_date(const std::filesystem::path& dbf, std::uint32_t rekord, const std::string& tekst) {
  auto t = xbase::DbfFile::open(dbf.string());
  ASSERT_TRUE(t.ok());
  const xbase::Structure& s = *t->structure();
  const int offset = s.field(s.index_of("DATA")).offset;
  const int dlugosc = s.record_len();
  std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char h[12];
  f.read(reinterpret_cast<char*>(h), 12);
  const int naglowek = h[8] | (h[9] << 8);
  f.seekp(naglowek + static_cast<std::streamoff>(rekord - 1) * dlugosc + offset);
  f.write(tekst.data(), 8);
  ASSERT_TRUE(f.good());
}

class ListTableTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    // A sale to a customer with a delivery place, keeper, route and e-mail
    // on the card; the header carries its own ZAP.
    {
      auto zo =
          xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "z", {.exclusive = true});
      ASSERT_TRUE(zo.ok());
      ASSERT_TRUE((*zo)->go_top().ok());
      for (const auto& [pole, wartosc] :
           std::vector<std::pair<const char*, const char*>>{{"MIEJSCE", "SKLEP NR 2"},
                                                            {"MIEJSCE2", "UL. POLNA 1"},
                                                            {"KOMU", "OPIEK1"},
                                                            {"TRASA", "T7"},
                                                            {"E_MAIL", "biuro@odbiorca.pl"}})
        ASSERT_TRUE((*zo)->put_str(pole, wartosc).ok());
      ASSERT_TRUE((*zo)->close().ok());
    }
    append("24\\06\\zd", {{"ODB", "DOST1"}, {"NODB", "DOSTAWCA"}, {"NRBO", "PKO-1020-3040"}});
    append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "       8"}, {"R_P", "R"}, {"S_Z", "S"},
                             {"KTO", "O"}, {"MAG", "1"}, {"ODB", "ODB1"}, {"NODB", "FIRMA"},
                             {"DATA", "20240610"}, {"NETTO", "100"}, {"VAT", "23"},
                             {"RESZTA_P", "0.5"}, {"ZAP", "X"}, {"AUTO", "WX123"},
                             {"OPERATOR", "3"}});
    append("24\\06\\dowod", {{"RD", "KP "}, {"NRD", "       2"}, {"R_P", "P"}, {"S_Z", "D"},
                             {"KTO", "O"}, {"MAG", "0"}, {"ODB", "ODB1"}, {"DATA", "20240610"},
                             {"KWOTA", "55.5"}});
    append("24\\06\\dowod", {{"RD", "PP "}, {"NRD", "       4"}, {"R_P", "P"}, {"S_Z", "D"},
                             {"KTO", "D"}, {"MAG", "0"}, {"ODB", "DOST1"}, {"DATA", "20240610"},
                             {"KWOTA", "70"}});
  }
};

TEST_F(ListTableTest, TheWorkTableHoldsTheListedRowsForOtherTools) {
  open();
  const std::string przed = dir_.read("24/06/dowod.dbf");
  const std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 3u);
  ASSERT_NE(TABELA_LISTY(), nullptr);
  EXPECT_EQ(TABELA_LISTY()->alias(), "dowod1");
  ZAMKNIJ_TABELE_LISTY();
  EXPECT_EQ(TABELA_LISTY(), nullptr);
  // The headers are only read: the card's values are not written into them.
  EXPECT_EQ(dir_.read("24/06/dowod.dbf"), przed);

  const std::string dbf = (dir_.path() / "rob/dowod01.dbf").string();
  ASSERT_TRUE(sys::file_exists(dbf));
  VELT_NEEDS_ORACLE(xt::python_has("dbfread"), "python3-dbfread");
  // In date order then type: the sale, the cash receipt, the transfer
  // order. The list's value, the delivery place, the card's keeper, route
  // and e-mail, the bank part of the supplier's account on the transfer,
  // the header's ZAP kept apart from the (blank) list mark.
  EXPECT_EQ(rows_by_dbfread(dbf, "RD,NRD,NETTO,NODB,KOMU,AUTO,TRASA,E_MAIL,ZAP,ZAP2,DOWOD_REK6"),
            "KP|2|55.5||OPIEK1||T7|biuro@odbiorca.pl|||2\n"
            "PP|4|70.0||PKO||||||3\n"
            "FV|8|123.5|SKLEP NR 2 UL. POLNA 1|OPIEK1|WX123|T7|biuro@odbiorca.pl||X|1\n");
}

// Space marks a row in the work table only: the header is untouched, and
// the next listing starts without marks.
TEST_F(ListTableTest, MarksLiveOnlyInTheWorkTable) {
  open();
  const std::string przed = dir_.read("24/06/dowod.dbf");
  std::string wiersz, naglowki;
  // The type, the filter form accepted, Space on the first row, then Esc.
  screen_->on_idle([&, krok = 0]() mutable {
    switch (krok++) {
      case 0:
        for (int k : {int{'F'}, int{'V'}, ENTER}) screen_->type(k);
        return true;
      case 1:
        screen_->type(PGDN);
        return true;
      case 2:
        screen_->type(' ');
        return true;
      case 3:
        naglowki = row(2);
        wiersz = row(4);
        screen_->type(ESC);
        return true;
      default:
        return false;
    }
  });
  OTB_RAP_RD();
  EXPECT_NE(naglowki.find("Kontrahent"), std::string::npos) << naglowki;
  EXPECT_NE(naglowki.find("   Wartosc"), std::string::npos) << naglowki;
  // The row: code and delivery place, then the keeper and car; the value,
  // the operator and the mark.
  EXPECT_NE(wiersz.find("ODB1 SKLEP NR 2 UL. POLNA 1"), std::string::npos) << wiersz;
  EXPECT_NE(wiersz.find(" OPIEK1 WX123"), std::string::npos) << wiersz;
  EXPECT_NE(wiersz.find("123.50\xB3" "3\xB3\xFB"), std::string::npos) << wiersz;
  EXPECT_EQ(TABELA_LISTY(), nullptr);
  EXPECT_EQ(dir_.read("24/06/dowod.dbf"), przed);
  const std::vector<WierszListy> w = KOP_DDMMRR(Date(), "FV ");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_FALSE(w[0].zaznaczony);
}

// Headers that fail their own checks (a date that is no date, a type the
// dictionary lacks) are listed with a mark, by type and by day.
TEST_F(ListTableTest, BadHeadersAreListedWithAMark) {
  append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "       9"}, {"R_P", "R"}, {"S_Z", "S"},
                           {"MAG", "1"}, {"ODB", "ODB1"}, {"DATA", "20240610"}});
  append("24\\06\\dowod", {{"RD", "QQ "}, {"NRD", "       1"}, {"R_P", "R"}, {"S_Z", "S"},
                           {"MAG", "1"}, {"ODB", "ODB1"}, {"DATA", "20240610"}});
  append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "      10"}, {"R_P", "R"}, {"S_Z", "S"},
                           {"MAG", "1"}, {"ODB", "ODB1"}, {"DATA", "20240610"}});
  zepsuj_date(dir_.path() / "24/06/dowod.dbf", 4, "2024AB10");
  zepsuj_date(dir_.path() / "24/06/dowod.dbf", 6, "20240231");
  open();
  std::vector<WierszListy> w = KOP_DDMMRR(Date(), "FV ");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].nrd, "       8");
  EXPECT_EQ(w[0].uwaga, "");
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(w[i].uwaga, "zla data") << w[i].nrd;
    EXPECT_TRUE(w[i].data.empty()) << w[i].nrd;
  }
  w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[3].rd, "QQ ");
  EXPECT_EQ(w[3].uwaga, "nieznany typ");
  // On screen: "!" at the end of the partner column.
  std::string wiersz;
  screen_->on_idle([&, krok = 0]() mutable {
    switch (krok++) {
      case 0:
        for (int k : {int{'Q'}, int{'Q'}, ENTER}) screen_->type(k);
        return true;
      case 1:
        screen_->type(PGDN);
        return true;
      case 2:
        wiersz = row(4);
        screen_->type(ESC);
        return true;
      default:
        return false;
    }
  });
  OTB_RAP_RD();
  EXPECT_NE(wiersz.find("QQ \xB3       1\xB3ODB1"), std::string::npos) << wiersz;
  EXPECT_NE(wiersz.find("!\xB3"), std::string::npos) << wiersz;
}

// An "IMPORT" type lists each document on two lines, the second with its
// currency, and the table starts a row lower.
TEST_F(ListTableTest, ImportTypesUseTwoLines) {
  append("24\\06\\slow", {{"RD", "IM "}, {"R_P", "P"}, {"S_Z", "Z"}, {"KTO", "D"},
                          {"NB", "N"}, {"CUV", "C"}, {"OPIS", "ZAKUP IMPORT"}});
  for (const char* nrd : {"       1", "       2"})
    append("24\\06\\dowod", {{"RD", "IM "}, {"NRD", nrd}, {"R_P", "P"}, {"S_Z", "Z"},
                             {"KTO", "D"}, {"MAG", "1"}, {"ODB", "DOST1"}, {"NODB", "DOSTAWCA"},
                             {"DATA", "20240610"}, {"NETTO", "450"}, {"WALUTA", "EUR"},
                             {"KURS", "4.5"}, {"DOLAR", "100"}});
  open();
  std::vector<std::string> ekran;
  screen_->on_idle([&, krok = 0]() mutable {
    switch (krok++) {
      case 0:
        for (int k : {int{'I'}, int{'M'}, ENTER}) screen_->type(k);
        return true;
      case 1:
        screen_->type(PGDN);
        return true;
      case 2:
        screen_->type(KK_D);  // to the second line of the first document
        return true;
      case 3:
        screen_->type(KK_D);  // to the second document: Space marks it
        return true;
      case 4:
        screen_->type(' ');
        return true;
      case 5:
        for (int r = 0; r < 25; ++r) ekran.push_back(row(r));
        screen_->type(ESC);
        return true;
      default:
        return false;
    }
  });
  OTB_RAP_RD();
  ASSERT_EQ(ekran.size(), 25u);
  EXPECT_EQ(ekran[2].find("Kontrahent"), std::string::npos) << ekran[2];
  EXPECT_NE(ekran[3].find("Kontrahent"), std::string::npos) << ekran[3];
  EXPECT_NE(ekran[5].find("IM \xB3       1\xB3" "DOST1 DOSTAWCA"), std::string::npos) << ekran[5];
  EXPECT_NE(ekran[6].find(" Waluta: EUR  Kurs:   4.500000  $$:"), std::string::npos) << ekran[6];
  EXPECT_NE(ekran[6].find("100.00"), std::string::npos) << ekran[6];
  EXPECT_EQ(ekran[6].substr(0, 13), "   \xB3        \xB3") << ekran[6];
  EXPECT_NE(ekran[7].find("IM \xB3       2"), std::string::npos) << ekran[7];
  EXPECT_EQ(ekran[5].find("\xFB"), std::string::npos) << ekran[5];
  EXPECT_NE(ekran[7].find("\xFB"), std::string::npos) << ekran[7];
}


// F8 on a cash document deletes it and its row; the list goes on with the
// next row.
TEST_F(ListTableTest, F8DeletesTheRowWithItsDocument) {
  append("24\\06\\dowod", {{"RD", "KP "}, {"NRD", "       3"}, {"R_P", "P"}, {"S_Z", "D"},
                           {"KTO", "O"}, {"MAG", "0"}, {"ODB", "ODB1"}, {"DATA", "20240610"},
                           {"KWOTA", "12"}});
  open();
  std::vector<std::string> przed, po;
  screen_->on_idle([&, krok = 0]() mutable {
    switch (krok++) {
      case 0:
        for (int k : {int{'K'}, int{'P'}, ENTER}) screen_->type(k);
        return true;
      case 1:
        screen_->type(PGDN);
        return true;
      case 2:
        przed = {row(4), row(5)};
        screen_->type(F8);
        return true;
      case 3:
        screen_->type('T');  // "Skasowac dowod KP-2 ?"
        return true;
      case 4:
        po = {row(4), row(5)};
        screen_->type(ESC);
        return true;
      default:
        screen_->type(ESC);  // any message left
        return krok < 10;
    }
  });
  OTB_RAP_RD();
  ASSERT_EQ(przed.size(), 2u);
  ASSERT_EQ(po.size(), 2u);
  EXPECT_NE(przed[0].find("KP \xB3       2"), std::string::npos) << przed[0];
  EXPECT_NE(przed[1].find("KP \xB3       3"), std::string::npos) << przed[1];
  EXPECT_NE(po[0].find("KP \xB3       3"), std::string::npos) << po[0];
  EXPECT_EQ(po[1].find("KP "), std::string::npos) << po[1];
  EXPECT_TRUE(saw("Kasuje dowod KP        2"));
  const std::vector<WierszListy> w = KOP_DDMMRR(Date(), "KP ");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].nrd, "       3");
}

}  // namespace
}  // namespace velt::documents::testing
