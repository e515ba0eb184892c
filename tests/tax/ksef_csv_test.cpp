// The numbers file of the e-invoice sending program: the strict reading of
// its lines, and the numbers it carries stored in the sale headers, written
// by a stand-in sending program over e-invoice files in KSEF/EXPORT.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/sys/process.h"
#include "tax/ksef_csv.h"
#include "tax/tax_fixture.h"

namespace velt::tax::testing {
namespace {

TEST(NumerKsef, OfficialPattern) {
  const struct {
    const char* numer;
    bool dobry;
  } cases[] = {
      {"5265877635-20250626-010080DD2B5E-26", true},
      {"5265877635-20250626-010080-DD2B5E-26", true},  // the dash the pattern allows
      {"M123456789-20240520-0A0B0C0D0E0F-FF", true},
      {"ABC1234567-20240520-0A0B0C0D0E0F-FF", true},
      {"5265877635-20250626-010080dd2b5e-26", false},   // lower-case hex
      {"0265877635-20250626-010080DD2B5E-26", false},   // identifier from 0
      {"5265877635-20251326-010080DD2B5E-26", false},   // month 13
      {"5265877635-20250632-010080DD2B5E-26", false},   // day 32
      {"5265877635-20250626-010080DD2B5-26", false},    // eleven digits
      {"5265877635-20250626-010080DD2B5E-26 ", false},  // trailing blank
      {"5265877635-20250626-010080DD2B5E-26X", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NUMER_KSEF_POPRAWNY(c.numer), c.dobry) << c.numer;
}

TEST(NumerKsef, StrictReadingOfLines) {
  const std::string n = "5250000001-20240520-0A0B0C0D0E0F-1F";
  const struct {
    std::string linia;
    std::string rd, nrd;  // accepted: the header it names
    std::string powod;    // refused: part of the reason
  } cases[] = {
      {"2024-05-20;FV-12.XML;;" + n + ";OK", "FV ", "      12", ""},
      {"2024-05-20;\"FV-12.XML\";\"\";\"" + n + "\"", "FV ", "      12", ""},
      {"2024-05-20;fk--7.xml;x;" + n, "FK-", "       7", ""},
      {"2024-05-20;FV-012.XML;;" + n, "FV ", "      12", ""},
      {"2024-05-20;FV-12.XML;" + n, "", "", "za malo pol"},
      {"2024-05-20;FV-12.XML;;5250000001-20240520-XYZ", "", "", "zly numer KSeF"},
      {"2024-02-30;FV-12.XML;;" + n, "", "", "zla data"},
      {"20.05.2024;FV-12.XML;;" + n, "", "", "zla data"},
      {"2024-05-20;FV12.XML;;" + n, "", "", "zla nazwa pliku"},
      {"2024-05-20;FV-12.PDF;;" + n, "", "", "zla nazwa pliku"},
      {"2024-05-20;FV-1A.XML;;" + n, "", "", "zla nazwa pliku"},
      {"2024-05-20;FVXX-1.XML;;" + n, "", "", "zla nazwa pliku"},
      {"2024-05-20;FV-0.XML;;" + n, "", "", "zla nazwa pliku"},
      {"2024-05-20;..\\X-1.XML;;" + n, "", "", "zla nazwa pliku"},
      {"2024-05-20;FV-12.XML;;\"" + n, "", "", "zle cudzyslowy"},
      {"2024-05-20;FV\"-12.XML;;" + n, "", "", "zle cudzyslowy"},
  };
  for (const auto& c : cases) {
    // A byte order mark, an empty line and CR LF around the line read over.
    const PlikNumerow p = CZYTAJ_NUMERY("\xEF\xBB\xBF\r\n" + c.linia + "\r\n");
    if (c.powod.empty()) {
      ASSERT_EQ(p.wiersze.size(), 1u) << c.linia;
      EXPECT_TRUE(p.odrzucone.empty()) << c.linia;
      EXPECT_EQ(p.wiersze[0].linia, 2);
      EXPECT_EQ(p.wiersze[0].rd, c.rd) << c.linia;
      EXPECT_EQ(p.wiersze[0].nrd, c.nrd) << c.linia;
      EXPECT_EQ(p.wiersze[0].numer, n);
      EXPECT_EQ(p.wiersze[0].data, Date::from_ymd(2024, 5, 20));
    } else {
      EXPECT_TRUE(p.wiersze.empty()) << c.linia;
      ASSERT_EQ(p.odrzucone.size(), 1u) << c.linia;
      EXPECT_EQ(p.odrzucone[0].linia, 2);
      EXPECT_NE(p.odrzucone[0].powod.find(c.powod), std::string::npos)
          << c.linia << " -> " << p.odrzucone[0].powod;
    }
  }
}

class KsefCsvTest : public TaxTest {
 protected:
  // An e-invoice file as the generator leaves it, with what the sending
  // program reads from it: the seller's NIP and the invoice date.
  static void eksport(const std::string& nazwa, const std::string& data) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Faktura>\r\n   <Podmiot1>\r\n"
        "      <DaneIdentyfikacyjne>\r\n         <NIP>5250000001</NIP>\r\n"
        "      </DaneIdentyfikacyjne>\r\n   </Podmiot1>\r\n   <Fa>\r\n      <P_1>" +
        data + "</P_1>\r\n   </Fa>\r\n</Faktura>\r\n\r\n";
    ASSERT_TRUE(sys::make_dirs(sys::resolve("KSEF\\EXPORT")).ok());
    ASSERT_TRUE(sys::write_file_atomic(sys::resolve("KSEF\\EXPORT\\" + nazwa), xml).ok());
  }
  // Runs the stand-in sending program over the data directory.
  static void wysylka(std::vector<std::string> dalej = {}) {
    std::vector<std::string> argv = {"/bin/sh",
                                     std::string(VELT_SOURCE_DIR) + "/tests/tax/ksef_csv_wysylka.sh",
                                     sys::data_dir().string(), "2405"};
    argv.insert(argv.end(), dalej.begin(), dalej.end());
    const Result<int> rc = sys::run_program(argv);
    ASSERT_TRUE(rc.ok()) << rc.error().reason;
    ASSERT_EQ(*rc, 0);
  }
  static std::map<std::string, WynikWiersza> wg_pliku(const std::vector<WynikWiersza>& w) {
    std::map<std::string, WynikWiersza> m;
    for (const WynikWiersza& x : w) m[x.plik] = x;
    return m;
  }
};

TEST_F(KsefCsvTest, SendingProgramNumbersReachTheSaleHeaders) {
  const std::string inny = "5250000001-20240520-111111111111-11";
  dok("FV ", 1, "20240520", "RS", "ODB1");
  dok("FV ", 2, "20240520", "RS", "ODB1");
  dok("FV ", 3, "20240520", "RS", "ODB1", {{"KSEF", inny}});
  dok("FK-", 7, "20240520", "KS", "ODB1");
  dok("FV ", 4, "20240521", "RS", "ODB1");
  dok("PZ ", 1, "20240520", "PZ", "DOST1", {{"KSEF", "FA_OD_DOSTAWCY"}});
  for (const char* f : {"fv-1.xml", "fv-2.xml", "fv-3.xml", "fk--7.xml", "fv-9.xml", "pz-1.xml"})
    eksport(f, "2024-05-20");
  eksport("fv-4.xml", "2024-05-20");  // the header says 21 May
  wysylka({"--zly", "FV-2.XML", "--dopisz", "2024-05-20;FV-5.XML;", "--dopisz", "jakies smieci"});

  const std::string plik = PLIK_NUMEROW("24\\05");
  EXPECT_EQ(plik, "KSEF\\NUMERY\\wysylka2405.csv");
  const auto wyniki = KSEF_CZYT_CSV(plik);
  ASSERT_TRUE(wyniki.ok()) << wyniki.error().reason;
  ASSERT_EQ(wyniki->size(), 9u);
  for (size_t i = 1; i < wyniki->size(); ++i) EXPECT_LT((*wyniki)[i - 1].linia, (*wyniki)[i].linia);
  auto w = wg_pliku(*wyniki);
  using S = WynikWiersza::Stan;
  const struct {
    const char* plik;
    S stan;
    const char* powod;
  } oczekiwane[] = {
      {"FV-1.XML", S::kZapisany, ""},
      {"FK--7.XML", S::kZapisany, ""},
      {"FV-2.XML", S::kOdrzucony, "zly numer KSeF"},
      {"FV-3.XML", S::kOdrzucony, "ma juz inny numer KSeF " },
      {"FV-4.XML", S::kOdrzucony, "inna niz dokumentu FV-4"},
      {"FV-9.XML", S::kOdrzucony, "brak dokumentu FV-9"},
      {"PZ-1.XML", S::kOdrzucony, "nie jest dokumentem sprzedazy"},
      {"FV-5.XML", S::kOdrzucony, "za malo pol"},
      {"", S::kOdrzucony, "za malo pol (1 z 4): jakies smieci"},
  };
  for (const auto& o : oczekiwane) {
    ASSERT_TRUE(w.count(o.plik)) << o.plik;
    EXPECT_EQ(w[o.plik].stan, o.stan) << OPIS_WYNIKU(w[o.plik]);
    EXPECT_NE(OPIS_WYNIKU(w[o.plik]).find(o.powod), std::string::npos) << OPIS_WYNIKU(w[o.plik]);
  }
  // Stored only where the line was sound and the header free.
  const std::string fv1 = ALLTRIM(tekst(6, "FV        1", "KSEF"));
  EXPECT_TRUE(NUMER_KSEF_POPRAWNY(fv1)) << fv1;
  EXPECT_EQ(fv1.substr(0, 20), "5250000001-20240520-");
  EXPECT_EQ(fv1, w["FV-1.XML"].numer);
  EXPECT_TRUE(NUMER_KSEF_POPRAWNY(ALLTRIM(tekst(6, "FK-       7", "KSEF"))));
  EXPECT_EQ(ALLTRIM(tekst(6, "FV        2", "KSEF")), "");
  EXPECT_EQ(ALLTRIM(tekst(6, "FV        3", "KSEF")), inny);
  EXPECT_EQ(ALLTRIM(tekst(6, "FV        4", "KSEF")), "");
  EXPECT_EQ(ALLTRIM(tekst(6, "PZ        1", "KSEF")), "FA_OD_DOSTAWCY");

  // The same file read again changes nothing and says so.
  const auto znowu = KSEF_CZYT_CSV(plik);
  ASSERT_TRUE(znowu.ok());
  w = wg_pliku(*znowu);
  EXPECT_EQ(w["FV-1.XML"].stan, S::kJuzByl);
  EXPECT_EQ(w["FK--7.XML"].stan, S::kJuzByl);
  EXPECT_EQ(ALLTRIM(tekst(6, "FV        1", "KSEF")), fv1);
}

TEST_F(KsefCsvTest, MissingOrHugeFileIsAnErrorAndTheBrowseKeepsItsPlace) {
  dok("FV ", 1, "20240520", "RS", "ODB1");
  dok("FV ", 2, "20240520", "RS", "ODB1");
  EXPECT_FALSE(KSEF_CZYT_CSV(PLIK_NUMEROW("24\\05")).ok());
  // Far larger than any sending: refused unread.
  ASSERT_TRUE(sys::make_dirs(sys::resolve("KSEF\\NUMERY")).ok());
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve(PLIK_NUMEROW("24\\05")),
                                     std::string(kMaxPlikNumerow + 1, '\n'))
                  .ok());
  const auto duzy = KSEF_CZYT_CSV(PLIK_NUMEROW("24\\05"));
  ASSERT_FALSE(duzy.ok());
  EXPECT_NE(duzy.error().message().find("wiekszy niz 16 MB"), std::string::npos);

  // The header table's order and record are given back after a reading.
  xbase::WorkArea* h = store::AREA(6);
  ASSERT_TRUE(h->set_order(2).ok());
  ASSERT_TRUE(h->go_to(2).ok());
  eksport("fv-1.xml", "2024-05-20");
  wysylka();
  ASSERT_TRUE(KSEF_CZYT_CSV(PLIK_NUMEROW("24\\05")).ok());
  EXPECT_EQ(h->order(), 2);
  EXPECT_EQ(h->recno(), 2u);
  EXPECT_NE(ALLTRIM(tekst(6, "FV        1", "KSEF")), "");
}

}  // namespace
}  // namespace velt::tax::testing

namespace velt::tax::testing {
namespace {

// Right after generating the sending program has usually not run: no file
// yet is said calmly, not as a missing file. A file that is there but
// cannot be read stays an error.
TEST_F(KsefCsvTest, NoNumbersFileYetIsNotAnErrorButAnUnreadableOneIs) {
  const auto powiedziano = [&](std::string_view tekst) {
    for (const std::string& m : komunikaty())
      if (m.find(tekst) != std::string::npos) return true;
    return false;
  };
  KSEF_CSV();
  EXPECT_TRUE(powiedziano("Program wysylajacy nie zapisal jeszcze")) << ::testing::PrintToString(komunikaty());
  EXPECT_TRUE(powiedziano("numerow KSeF; wczytam je nastepnym razem"));
  EXPECT_FALSE(powiedziano("Brak pliku"));
  EXPECT_FALSE(powiedziano("nie mog"));
  // In the file's place a folder: there, but not readable as the file.
  ASSERT_TRUE(sys::make_dirs(sys::resolve(PLIK_NUMEROW("24\\05"))).ok());
  komunikaty().clear();
  KSEF_CSV();
  EXPECT_TRUE(powiedziano("wysylka2405.csv: nie mog")) << ::testing::PrintToString(komunikaty());
  EXPECT_FALSE(powiedziano("nie zapisal jeszcze"));
}

// From the menu: the count is said, the refused lines come in the preview.
TEST_F(KsefCsvTest, OperatorSeesTheCountAndTheRefusedLines) {
  dok("FV ", 1, "20240520", "RS", "ODB1");
  eksport("fv-1.xml", "2024-05-20");
  wysylka({"--dopisz", "2024-05-20;FV-7.XML;;zly"});
  // The preview waits for a key: Esc leaves it (a key typed ahead would end
  // the message before it instead).
  int esc = 0;
  rec_->inner().on_idle([&] {
    if (esc++ > 0) return false;
    rec_->inner().type(console::kKeyEsc);
    return true;
  });
  KSEF_CSV();
  EXPECT_EQ(esc, 1);
  bool powiedziane = false;
  for (const std::string& m : komunikaty())
    powiedziane = powiedziane || m.find("Numery KSeF: zapisane 1, odrzucone 1") != std::string::npos;
  EXPECT_TRUE(powiedziane) << ::testing::PrintToString(komunikaty());
  const std::string podglad = czytaj(sys::resolve(print::plik_podgladu()));
  EXPECT_NE(podglad.find("linia 2 FV-7.XML: zly numer KSeF: zly"), std::string::npos) << podglad;
  EXPECT_TRUE(NUMER_KSEF_POPRAWNY(ALLTRIM(tekst(6, "FV        1", "KSEF"))));
}

}  // namespace
}  // namespace velt::tax::testing
