// Lines of a new document read from files and built from the month's own
// tables by the remark's command words: the readers of each file layout,
// a received e-invoice read into a purchase (and refused once booked), the
// barcode collector, opening stock from a stock-taking, a warehouse
// cleared, the stored templates.
#include <sys/stat.h>

#include "documents/dokumenty.h"
#include "documents/importy.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "store/workspace.h"

namespace velt::documents::testing {
namespace {

// Keeps only the fields the readers' tests check, and the defaulted equality lets a whole vector
// of items be compared in one EXPECT_EQ.
struct Poz {
  std::string kod, kod13, nazwa;
  double ilosc, cena;
  bool operator==(const Poz&) const = default;
};
// Copies each read item down to code, barcode, name, quantity and price, so fields the cases do
// not set cannot make two equal lists differ.
std::vector<Poz> pozycje(const FakturaPliku& f) {
  std::vector<Poz> out;
  for (const PozycjaPliku& p : f.pozycje) out.push_back({p.kod, p.kod13, p.nazwa, p.ilosc, p.cena});
  return out;
}

// Each case pairs a reader with its text and the items, number, tax number and date it must give.
// In the csv case the heading line and the blank line give no item, "a1" comes back as "A1",
// "6,50" as 6.5, and an empty price and name give 0 and "". In the EDIFACT case "?+" gives a
// literal plus, "2,5" gives 2.5, and the number, date and tax number come from BGM, DTM 137 and
// RFF VA.
TEST(FileReaders, EachLayoutGivesItsItems) {
  struct Case {
    const char* what;
    std::function<Result<FakturaPliku>(std::string_view)> czytaj;
    std::string tekst;
    std::vector<Poz> poz;
    std::string numer, nip;
    Date data;
  };
  // Binding the separator gives the csv and tab readers the same one-argument signature as the
  // other readers, so one Case type holds them all.
  const auto csv = [](std::string_view t) { return CZYTAJ_ROZDZIELANY(t, ';'); };
  const auto txt = [](std::string_view t) { return CZYTAJ_ROZDZIELANY(t, '\t'); };
  const std::vector<Case> cases = {
      {"csv with a heading and a decimal comma", csv,
       "kod;ilosc;cena;nazwa\r\na1;3;6,50;TOWAR A\r\n\r\nB2;1.5;;\r\n",
       {{"A1", "", "TOWAR A", 3, 6.5}, {"B2", "", "", 1.5, 0}}, "", "", Date()},
      {"txt by tabs", txt, "A1\t2\t1.25\n", {{"A1", "", "", 2, 1.25}}, "", "", Date()},
      {"collector: barcode and quantity, a bare code is one piece", CZYTAJ_KOLEKTOR,
       "5901234123457;4\n5900000000001\n", {{"", "5901234123457", "", 4, 0}, {"", "5900000000001", "", 1, 0}},
       "", "", Date()},
      {"edifact invoice", CZYTAJ_EDI,
       "UNA:+.? '\nUNH+1+INVOIC:D:96A:UN'BGM+380+FV/12/2024+9'DTM+137:20240605:102'"
       "RFF+VA:PL5260250995'LIN+1++5901234123457:EN'PIA+1+a1:SA'IMD+F++:::TOWAR A?+B'"
       "QTY+47:3'PRI+AAA:6.50'LIN+2++5900000000001:EN'QTY+47:2,5'PRI+AAA:1'UNT+12+1'",
       {{"A1", "5901234123457", "TOWAR A+B", 3, 6.5}, {"", "5900000000001", "", 2.5, 1}},
       "FV/12/2024", "PL5260250995", Date::from_ymd(2024, 6, 5)},
      {"epp sections: only the content is read", CZYTAJ_EPP,
       "[INFO]\r\n\"1.05\",3\r\n[NAGLOWEK]\r\n\"FZ\",1\r\n[ZAWARTOSC]\r\n\"a1\",3,6.5,\"TOWAR \"\"A\"\", 1\"\r\n",
       {{"A1", "", "TOWAR \"A\", 1", 3, 6.5}}, "", "", Date()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<FakturaPliku> f = c.czytaj(c.tekst);
    ASSERT_TRUE(f.ok()) << f.error().message();
    EXPECT_EQ(pozycje(*f), c.poz);
    EXPECT_EQ(f->numer, c.numer);
    EXPECT_EQ(f->nip, c.nip);
    EXPECT_EQ(f->data, c.data);
  }
}

TEST(FileReaders, BrokenFilesNameWhatIsWrong) {
  struct Case {
    std::function<Result<FakturaPliku>(std::string_view)> czytaj;
    std::string tekst, blad;
  };
  const std::vector<Case> cases = {
      {[](std::string_view t) { return CZYTAJ_ROZDZIELANY(t, ';'); }, "A1;1;1\nB2;2;2\nC3;x;3\n",
       "Linia 3: zla ilosc"},
      {[](std::string_view t) { return CZYTAJ_ROZDZIELANY(t, ';'); }, "A1;1;abc\n", "Linia 1: zla cena"},
      {CZYTAJ_EDI, "UNH+1+INVOIC'LIN+1++590:EN'QTY+47:1'", "brak segmentu BGM"},
      {CZYTAJ_EDI, "BGM+380+1'LIN+1++590:EN'QTY+47:jeden'", "zla ilosc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tekst);
    const Result<FakturaPliku> f = c.czytaj(c.tekst);
    ASSERT_FALSE(f.ok());
    EXPECT_NE(f.error().message().find(c.blad), std::string::npos) << f.error().message();
  }
}

// Builds a stock table and a supplier whose tax number matches the files' sellers, and adds a
// receipt type BO and an issue type RW for the builders.
class ImportTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    // Stock cards with barcodes.
    std::vector<xbase::FieldSpec> fields;
    // The predicate accepts only the name "KOD13.TXT", and the layout built this way carries the
    // KOD13 column the barcode lookups need.
    for (const store::FieldSpec& f :
         store::layout("as", [](std::string_view m) { return m == "KOD13.TXT"; }).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    ASSERT_TRUE(xbase::DbfFile::create(sys::resolve("24\\06\\as.dbf").string(), fields).ok());
    // A1 holds 10 pieces with sale price 10 and purchase price CENA0 6, and it is the only card
    // with a barcode.
    append("24\\06\\as", {{"MAG", "1"}, {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"}, {"JM", "SZT"},
                          {"PODATEK0", "23"}, {"ILOSC", "10"}, {"CENA", "10"}, {"CENA0", "6"},
                          {"KOD13", "5901234123457"}});
    // B1's stock is negative, -4, so AUTO on a receipt has something to settle.
    append("24\\06\\as", {{"MAG", "1"}, {"INDEKS", "B1"}, {"NAZWA", "TOWAR B"}, {"JM", "SZT"},
                          {"PODATEK0", "23"}, {"ILOSC", "-4"}, {"CENA", "5"}, {"CENA0", "3"}});
    append("24\\06\\zd", {{"ODB", "DOST1"}, {"NODB", "DOSTAWCA"}, {"REGON", "5260250995"}});
    append("24\\06\\slow", {{"RD", "BO "}, {"R_P", "P"}, {"S_Z", "D"}, {"KTO", "O"}, {"CUV", "C"},
                            {"OPIS", "BILANS OTWARCIA"}});
    append("24\\06\\slow", {{"RD", "RW "}, {"R_P", "R"}, {"S_Z", "D"}, {"KTO", "O"}, {"CUV", "C"},
                            {"OPIS", "ROZCHOD WEWNETRZNY"}});
  }
  // Starts a new document with the command in its remark and empties the line area, so lines from
  // the previous case cannot reach the next one.
  void naglowek(const char* rd, const std::string& odb, const std::string& uwagi) {
    KLUCZ = 0;
    M_RD = rd;
    TYP_ODSWIEZ();
    M_NRD = "       1";
    M_ODB = PADR(odb, 8);
    M_MAG = "1";
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_NB = " ";
    M_ODBIORCA = PADR(uwagi, 150);
    ASSERT_TRUE(store::AREA(4)->zap().ok());
  }
  struct Linia {
    std::string indeks;
    double ilosc, cena;
    bool operator==(const Linia&) const = default;
  };
  // Reads the lines top to bottom and stops at eof or at the first failed skip.
  std::vector<Linia> linie() {
    std::vector<Linia> out;
    xbase::WorkArea* dd = store::AREA(4);
    for (auto s = dd->go_top(); s.ok() && !dd->eof(); s = dd->skip(1))
      out.push_back({ALLTRIM(dd->str("INDEKS")), dd->num("ILOSC"), dd->num("CENA")});
    return out;
  }
  // The folder is made first because a file such as KSEF\IMPORT\... lies in a folder that does not
  // exist yet.
  void plik(const std::string& nazwa, const std::string& tekst) {
    ASSERT_TRUE(sys::make_dirs(sys::resolve(nazwa).parent_path()).ok());
    ASSERT_TRUE(sys::write_file_atomic(sys::resolve(nazwa), tekst).ok());
  }
};

// The first row's Indeks X-99 is no card here, but its GTIN is A1's barcode; the second row, Z9,
// matches neither, so only one line can come of it.
const char* kFaktura =
    "<?xml version=\"1.0\"?><Faktura><Podmiot1><DaneIdentyfikacyjne><NIP>5260250995</NIP>"
    "</DaneIdentyfikacyjne></Podmiot1><Fa><P_1>2024-06-05</P_1><P_2>FV 7/06</P_2>"
    "<FaWiersz><Indeks>X-99</Indeks><GTIN>5901234123457</GTIN><P_7>TOWAR A</P_7><P_8B>3</P_8B>"
    "<P_9A>6.50</P_9A></FaWiersz>"
    "<FaWiersz><Indeks>Z9</Indeks><P_7>NIEZNANY</P_7><P_8B>1</P_8B><P_9A>2</P_9A></FaWiersz>"
    "</Fa></Faktura>";

// A received e-invoice fills the purchase (a supplier's code unknown here
// is found by its barcode, a goods item without a card is named), takes
// the invoice's number and date; once booked it is refused.
TEST_F(ImportTest, ReceivedEInvoiceFillsThePurchaseOnce) {
  plik("KSEF\\IMPORT\\5260250995-20240605-AB.XML", kFaktura);
  open();
  naglowek("PZ ", "DOST1", "KSEF 5260250995-20240605-AB");
  // The remark "KSEF <id>" must resolve to the KSEF command before the commands are run.
  ASSERT_EQ(POLECENIE_UWAG(), "KSEF");
  ASSERT_TRUE(POLECENIA_UWAG());
  EXPECT_EQ(linie(), (std::vector<Linia>{{"A1", 3, 6.5}}));
  EXPECT_TRUE(saw("Brak 1 Z9 NIEZNANY"));
  // The remark is replaced by the invoice's number, and its date and identifier go to M_DATA_FA
  // and M_KSEF.
  EXPECT_EQ(ALLTRIM(M_ODBIORCA), "FV 7/06");
  EXPECT_EQ(M_DATA_FA, Date::from_ymd(2024, 6, 5));
  EXPECT_EQ(M_KSEF, "5260250995-20240605-AB");

  // Areas are closed so the appended booked purchase carrying the same KSeF identifier is seen on
  // reopening; the command is then refused and writes no line.
  store::ZAMKNIJ_WSZYSTKO();
  append("24\\06\\dowod", {{"RD", "PZ "}, {"NRD", "       4"}, {"R_P", "P"}, {"S_Z", "Z"},
                           {"ODB", "DOST1"}, {"KSEF", "5260250995-20240605-AB"}});
  open();
  naglowek("PZ ", "DOST1", "KSEF 5260250995-20240605-AB");
  rec_->messages().clear();
  EXPECT_FALSE(POLECENIA_UWAG());
  EXPECT_TRUE(saw("Taki KSeF byl ksiegowany PZ        4"));
  EXPECT_TRUE(linie().empty());
}

// A file of another supplier's tax number is read with a warning; a
// broken file is named and nothing is read.
TEST_F(ImportTest, SupplierMismatchWarnsAndBrokenFileReadsNothing) {
  plik("imp\\f1.csv", "A1;2;6\n");
  plik("imp\\f2.csv", "A1;2;6\nB1;dwa;1\n");
  append("24\\06\\zd", {{"ODB", "DOST2"}, {"NODB", "INNY"}, {"REGON", "1111111111"}});
  // This file's seller tax number differs from DOST2's REGON 1111111111, and its line has no PRI
  // segment.
  plik("imp\\f3.edi", "BGM+380+9'RFF+VA:5260250995'LIN+1++:EN'PIA+1+A1:SA'QTY+47:1'");
  open();
  naglowek("PZ ", "DOST2", "EDI imp\\f3.edi");
  // The Yes key is queued for the question asked about the other supplier's tax number, so the
  // reading goes on.
  steps({{'T'}});
  EXPECT_TRUE(POLECENIA_UWAG());
  EXPECT_TRUE(saw("Inny NIP dostawcy: 5260250995"))
      << ::testing::PrintToString(rec_->messages());
  // With no price in the file, A1 takes its purchase price CENA0 of 6, not the sale price 10.
  EXPECT_EQ(linie(), (std::vector<Linia>{{"A1", 1, 6}}));  // no price: the card's purchase price

  naglowek("PZ ", "DOST1", "CSV imp\\f2.csv");
  // f2's first line is valid, yet the broken second line leaves the document with no lines at all.
  EXPECT_FALSE(POLECENIA_UWAG());
  EXPECT_TRUE(saw("Linia 2: zla ilosc"));
  EXPECT_TRUE(linie().empty());
  naglowek("PZ ", "DOST1", "CSV imp\\f1.csv");
  EXPECT_TRUE(POLECENIA_UWAG());
  EXPECT_EQ(linie(), (std::vector<Linia>{{"A1", 2, 6}}));
}

// The builders over the month's own tables and stored files.
// "@" first runs the collector's download program named in
// "KOLEKTOR.ARG" (here a script writing the collector's file).
TEST_F(ImportTest, CollectorProgramRunsFirst) {
  // The script writes to the path given as its first argument one collector line: A1's barcode
  // with quantity 6.
  plik("pobierz.sh", "#!/bin/sh\nprintf '5901234123457;6\\n' > \"$1\"\n");
  ASSERT_EQ(::chmod(sys::resolve("pobierz.sh").c_str(), 0755), 0);
  // The argument file names the program and, after it, the output path the collector's command
  // then reads.
  plik("KOLEKTOR.ARG", "pobierz.sh " + (dir_.path() / "kol.txt").string() + "\r\n");
  open();
  naglowek("FV ", "ODB1", "@kol.txt");
  M_NB = "N";
  EXPECT_TRUE(POLECENIA_UWAG());
  // The barcode resolves to A1, and on a net sale it takes the sale price 10.
  EXPECT_EQ(linie(), (std::vector<Linia>{{"A1", 6, 10}}));
}

TEST_F(ImportTest, OwnBuildersFillTheLines) {
  // Two earlier ZB documents: "ZB 3" copies only number 3, and "ZB-" copies both.
  append("24\\06\\dow", {{"RD", "ZB "}, {"NRD", "       3"}, {"MAG", "1"}, {"INDEKS", "A1"},
                         {"ILOSC", "7"}, {"CENA", "6"}});
  append("24\\06\\dow", {{"RD", "ZB "}, {"NRD", "       4"}, {"MAG", "1"}, {"INDEKS", "B1"},
                         {"ILOSC", "2"}, {"CENA", "3"}});
  // The second line separates code and quantity with a blank, not a semicolon, and is still read
  // as A1, 1.
  plik("kolektor.txt", "5901234123457;4\n5901234123457 1\n");
  // Template rows: one with a blank ODB, one for ODB1. "* " takes the first and "** " the row of
  // the header's partner.
  std::vector<xbase::FieldSpec> wzor = {{"ODB", 'C', 8, 0}, {"MAG", 'C', 1, 0},
                                        {"INDEKS", 'C', 8, 0}, {"ILOSC", 'N', 10, 2},
                                        {"CENA", 'N', 10, 2}};
  ASSERT_TRUE(sys::make_dirs(sys::resolve("wzor")).ok());
  ASSERT_TRUE(xbase::DbfFile::create(sys::resolve("wzor\\wzor1.dbf").string(), wzor).ok());
  append("wzor\\wzor1", {{"INDEKS", "A1"}, {"ILOSC", "1"}, {"CENA", "9"}});
  append("wzor\\wzor1", {{"ODB", "ODB1"}, {"INDEKS", "B1"}, {"ILOSC", "5"}, {"CENA", "4"}});
  plik("WZOR_NEW.TXT", "");
  open();
  struct Case {
    const char* rd;
    std::string odb, uwagi;
    std::vector<std::vector<int>> klawisze;
    std::vector<Linia> linie;
  };
  // A bare "@" reads kolektor.txt. AUTO on RW issues A1's 10 at purchase price 6; on BO it brings
  // B1's -4 up by 4 at 3; No to its question gives no lines.
  const std::vector<Case> cases = {
      {"BO ", "", "ZB 3", {}, {{"A1", 7, 6}}},
      {"BO ", "", "ZB-", {}, {{"A1", 7, 6}, {"B1", 2, 3}}},
      {"FV ", "ODB1", "@", {}, {{"A1", 4, 10}, {"A1", 1, 10}}},
      {"RW ", "", "AUTO", {{'T'}}, {{"A1", 10, 6}}},  // an issue clears the positive stock
      {"BO ", "", "AUTO", {{'T'}}, {{"B1", 4, 3}}},   // a receipt settles the negative one
      {"RW ", "", "AUTO", {{'N'}}, {}},
      {"FV ", "ODB1", "* ", {}, {{"A1", 1, 9}}},
      {"FV ", "ODB1", "** ", {}, {{"B1", 5, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rd) + c.uwagi);
    naglowek(c.rd, c.odb, c.uwagi);
    // Sale cases are set to net basis, the basis the expected sale prices of A1 are given on.
    if (std::string(c.rd) == "FV ") M_NB = "N";
    steps(c.klawisze);
    EXPECT_TRUE(POLECENIA_UWAG());
    EXPECT_EQ(linie(), c.linie);
  }
}

}  // namespace
}  // namespace velt::documents::testing
