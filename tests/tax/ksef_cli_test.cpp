// `velt --ksef` run as a scheduled job would run it: the program binary over
// a data directory, the stand-in sending program in between; and an
// e-invoice of our own generator read back as a received one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sys/process.h"
#include "tax/ksef.h"
#include "tax/ksef_cli_fixture.h"
#include "tax/ksef_csv.h"
#include "tax/ksef_czyt.h"
#include "tax/xml_kit.h"

namespace velt::tax::testing {
namespace {

struct Uruchomienie {
  int kod = -1;
  std::string out, err;
};

std::string plik_tekst(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The program binary with `argumenty`, its exit code and both outputs.
Uruchomienie velt(const std::string& argumenty) {
  const fs::path tmp = fs::temp_directory_path();
  const fs::path o = tmp / ("velt_ksef_out_" + std::to_string(::getpid()));
  const fs::path e = tmp / ("velt_ksef_err_" + std::to_string(::getpid()));
  const std::string cmd = std::string("'") + VELT_BINARY + "' " + argumenty + " >'" + o.string() +
                          "' 2>'" + e.string() + "'";
  const int rc = std::system(cmd.c_str());
  Uruchomienie u;
  u.kod = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
  u.out = plik_tekst(o);
  u.err = plik_tekst(e);
  fs::remove(o);
  fs::remove(e);
  return u;
}

bool zawiera(const std::string& tekst, std::string_view s) {
  return tekst.find(s) != std::string::npos;
}

class KsefCliTest : public KsefDaneTest {
 protected:
  std::string dane() const { return "--data '" + dir_.path().string() + "'"; }
};

TEST_F(KsefCliTest, MonthIsGeneratedThenTheNumbersComeBack) {
  store::ZAMKNIJ_WSZYSTKO();  // the program is another process
  Uruchomienie u = velt("--ksef 05.24 " + dane());
  // FS 2 has a buyer without a tax number: named, and the run says so.
  EXPECT_EQ(u.kod, 4) << u.out << u.err;
  EXPECT_TRUE(zawiera(u.out, "FS-1: zapisany KSEF\\EXPORT\\FS-1.XML (FA (")) << u.out;
  EXPECT_TRUE(zawiera(u.out, "FS-2: odmowa: ")) << u.out;
  EXPECT_TRUE(zawiera(u.out, "NIP odbiorcy")) << u.out;
  EXPECT_TRUE(zawiera(u.err, "brak pliku numerow")) << u.err;
  const auto xml = sys::find_any_case(KSEF_PLIK("FS ", "       1"));
  ASSERT_TRUE(xml.has_value());
  EXPECT_SHARED_VALID(*xml);
  EXPECT_FALSE(sys::find_any_case(KSEF_PLIK("FS ", "       2")).has_value());

  // The sending program sends FS-1 and writes its number.
  const Result<int> rc = sys::run_program(
      {"/bin/sh", std::string(VELT_SOURCE_DIR) + "/tests/tax/ksef_csv_wysylka.sh",
       dir_.path().string(), "2405"});
  ASSERT_TRUE(rc.ok());
  ASSERT_EQ(*rc, 0);
  u = velt("--ksef 05.24 " + dane());
  EXPECT_EQ(u.kod, 4) << u.out << u.err;  // FS 2 is still pending and refused
  EXPECT_FALSE(zawiera(u.out, "FS-1: zapisany")) << u.out;  // generated once
  EXPECT_TRUE(zawiera(u.out, "numery linia 1 FS-1.XML: zapisany numer 5261040828-20240520-"))
      << u.out;

  ASSERT_TRUE(store::open_table(6, "dowod", false, 1));
  EXPECT_TRUE(NUMER_KSEF_POPRAWNY(ALLTRIM(tekst(6, "FS        1", "KSEF"))));
  EXPECT_EQ(tekst(6, "FS        1", "KSEF_TN"), "T");
  EXPECT_EQ(ALLTRIM(tekst(6, "FS        2", "KSEF_TN")), "");
  store::ZAMKNIJ_WSZYSTKO();

  // The buyer's tax number typed into FS 2: now everything goes through.
  ASSERT_TRUE(store::open_table(6, "dowod", false, 1));
  ASSERT_TRUE(store::AREA(6)->set_order(1).ok());
  ASSERT_TRUE(store::AREA(6)->seek("FS        2").ok());
  ASSERT_TRUE(store::AREA(6)->found());
  ASSERT_TRUE(*store::AREA(6)->try_lock_record());
  ASSERT_TRUE(store::AREA(6)->put_str("REGON", "7740001454").ok());
  ASSERT_TRUE(store::AREA(6)->unlock().ok());
  store::ZAMKNIJ_WSZYSTKO();
  u = velt("--ksef 05.24 " + dane());
  EXPECT_EQ(u.kod, 0) << u.out << u.err;
  EXPECT_TRUE(zawiera(u.out, "FS-2: zapisany KSEF\\EXPORT\\FS-2.XML")) << u.out;
  EXPECT_TRUE(zawiera(u.out, "numery linia 1 FS-1.XML: numer ")) << u.out;
  EXPECT_TRUE(zawiera(u.out, "juz zapisany")) << u.out;
}

TEST_F(KsefCliTest, WrongArgumentsAndAMissingFolder) {
  store::ZAMKNIJ_WSZYSTKO();
  for (const char* a : {"--ksef 13.24", "--ksef 5.24", "--ksef 05.24 --inne", "--ksef --data"}) {
    const Uruchomienie u = velt(std::string(a));
    EXPECT_EQ(u.kod, 2) << a;
    EXPECT_TRUE(zawiera(u.err, "usage: velt --ksef [MM.YY] [--data DIR]")) << a << u.err;
  }
  const Uruchomienie u = velt("--ksef 05.24 --data '" + (dir_.path() / "nie_ma").string() + "'");
  EXPECT_EQ(u.kod, 5) << u.err;
  EXPECT_TRUE(zawiera(u.err, "cannot enter the data directory")) << u.err;
}

// A sale written by our own generator and read as a received e-invoice
// gives the same quantities, prices and rates as its lines.
TEST_F(KsefDaneTest, OwnEInvoiceReadsBackLineForLine) {
  const KsefWynik w = KSEF(KsefDokument{Date::from_ymd(2024, 5, 20), "FS ", "       1"});
  ASSERT_TRUE(w.ok()) << w.powod;
  const auto f = CZYT_XML_FV(w.plik);
  ASSERT_TRUE(f.ok()) << f.error().message();
  EXPECT_EQ(f->nip, "5261040828");
  EXPECT_EQ(f->data, Date::from_ymd(2024, 5, 20));
  EXPECT_FALSE(f->schemat.empty());
  EXPECT_TRUE(f->uwagi.empty()) << f->uwagi[0];
  const auto linie = KsefDaneTest::linie();
  ASSERT_EQ(f->pozycje.size(), linie.size());
  for (size_t i = 0; i < linie.size(); ++i) {
    SCOPED_TRACE(linie[i].indeks);
    EXPECT_EQ(f->pozycje[i].indeks, linie[i].indeks);
    EXPECT_DOUBLE_EQ(f->pozycje[i].ilosc, linie[i].ilosc);
    EXPECT_DOUBLE_EQ(f->pozycje[i].cena_netto, linie[i].cena);
    EXPECT_EQ(f->pozycje[i].stawka, linie[i].stawka);
  }
}

}  // namespace
}  // namespace velt::tax::testing
