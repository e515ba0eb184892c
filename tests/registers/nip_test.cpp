#include "registers/nip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "registers/contractors.h"
#include "registers/contractors_fixture.h"

namespace velt::registers {
namespace {

using testing::RegistersTest;

class NipTest : public RegistersTest {};

TEST_F(NipTest, CheckDigitLengthsAndPrefixes) {
  struct Case {
    const char* nip;
    bool bad;
  };
  const Case cases[] = {
      {"1234563218", false},     // valid check digit
      {"PL1234563218", false},   // domestic prefix dropped
      {"123-456-32-18", false},  // dashes ignored
      {"1234563219", true},      // wrong check digit
      {"9000000000", true},      // remainder 10 is bad whatever the last digit
      {"9000000001", true},
      {"DE123456789", false},  // foreign: no checksum
      {"0123456789", false},   // does not start with 1-9
      {"", false},
      {"123456789", true},    // 9 digits
      {"12345678901", true},  // 11 digits without the marker
  };
  for (const Case& c : cases) EXPECT_EQ(ZLY_NIP(c.nip, true), c.bad) << c.nip;

  dir_.write("PESEL.TXT", "");
  EXPECT_FALSE(ZLY_NIP("12345678901", true));
}

TEST_F(NipTest, InteractiveBadChecksumWarnsAndAccepts) {
  watch_messages(1);
  EXPECT_FALSE(ZLY_NIP("1234563219"));
  EXPECT_TRUE(
      saw("Z\x9D"
          "Y NIP"));
  EXPECT_TRUE(ZLY_NIP("123456789"));  // bad length is refused even here
}

TEST_F(NipTest, LookupArgumentIsValidatedDigitsOnly) {
  EXPECT_EQ(VATLIB_NIP("", "123-456-32-18"), "1234563218");
  EXPECT_EQ(VATLIB_NIP("PL", "PL 1234563218"), "1234563218");
  EXPECT_EQ(VATLIB_NIP("DE", "DE 123456789"), "DE123456789");
  EXPECT_EQ(VATLIB_NIP("", "1234563218; rm -rf /"), std::nullopt);
  EXPECT_EQ(VATLIB_NIP("", "12345"), std::nullopt);
  EXPECT_EQ(VATLIB_NIP("D1", "123456789"), std::nullopt);
  EXPECT_EQ(VATLIB_NIP("FR", "AB$12"), std::nullopt);
}

class VatlibTest : public RegistersTest {
 protected:
  void SetUp() override {
    RegistersTest::SetUp();
    args_ = (dir_.path() / "args.txt").string();
    setenv("VELT_VATLIB", VELT_SOURCE_DIR "/tests/registers/fake_vatlib.sh", 1);
    setenv("VATLIB_ARGS", args_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELT_VATLIB");
    unsetenv("VATLIB_ARGS");
    RegistersTest::TearDown();
  }
  std::string args_;
};

TEST_F(VatlibTest, RunsByArgvAndReadsTheSevenLines) {
  ASSERT_TRUE(JEST_VATLIB());
  const auto w = VATLIB("NIP", "1234563218", "12 1020 ABC;x");
  ASSERT_TRUE(w);
  EXPECT_EQ(dir_.read("args.txt"),
            "NIP\n1234563218\n" + (dir_.path() / "nip01.txt").string() + "\n121020ABCx\n");
  EXPECT_EQ(w->linia(1), "FIRMA SPRAWDZONA SP Z O O");
  EXPECT_EQ(w->linia(4), "WARSZAWA");
  EXPECT_EQ(w->linia(7), "");
  // A text that is not a validated number never reaches the program.
  (void)sys::remove_file(args_);
  EXPECT_FALSE(VATLIB("NIP", "1234563218 x"));
  EXPECT_FALSE(sys::file_exists(args_));
}

TEST_F(VatlibTest, ShiftF1WritesTheFoundDataIntoTheCard) {
  append("24\\06\\zo", {{"ODB", "K1"},
                        {"NODB", "STARA"},
                        {"REGON", "PL1234563218"},
                        {"NIP_KRAJ", "PL"},
                        {"DATA_INI", "20240101"},
                        {"NR_INI", "N"}});
  open();
  steps({{console::key_shift_f(1)}, {ENTER}, {ESC}});
  ASSERT_TRUE(DBU_ZO(1));
  EXPECT_EQ(
      rows("24\\06\\zo", {"ODB", "NODB", "NODB1", "KODB", "MODB", "UODB", "REGON", "DATA_INI"}),
      std::vector<std::string>({"K1|FIRMA SPRAWDZONA SP Z O O|ODDZIAL POLNOC|00-950|"
                                "WARSZAWA|UL. DLUGA 7|1234563218|20240610"}));
  EXPECT_NE(dir_.read("args.txt").find("NIP\n1234563218\n"), std::string::npos);
}

TEST_F(NipTest, MenuPrintoutsOfRepeatedAndInvalidNumbers) {
  append("24\\06\\zo",
         {{"ODB", "K1"}, {"NODB", "ALFA"}, {"REGON", "123-456-32-18"}, {"BOWN", "100"}});
  append("24\\06\\zd", {{"ODB", "D1"}, {"NODB", "BETA"}, {"REGON", "1234563218"}});
  append("24\\06\\zp", {{"ODB", "P1"}, {"NODB", "GAMMA"}, {"MODB", "RADOM"}, {"REGON", "111"}});
  open();
  ASSERT_TRUE(DRUK_NIP_POWTORKI());
  const std::string p = dir_.read("rob/wydruk01.prn");
  // Ordered by number, register letter and record.
  EXPECT_NE(p.find("1234563218     D   D1       | " + PADR("BETA", 50) + std::string(10, ' ') +
                   " |" + std::string(10, ' ') + "\r\n1234563218    O    K1       | " +
                   PADR("ALFA", 50) + "    100.00 |"),
            std::string::npos)
      << p;
  ASSERT_TRUE(DRUK_NIP_NIEPOPRAWNE());
  const std::string n = dir_.read("rob/wydruk01.prn");
  EXPECT_NE(n.find("P " + PADR("P1, GAMMA, RADOM, ", 60) + "    111\r\n"), std::string::npos) << n;
  EXPECT_EQ(n.find("K1"), std::string::npos);
  EXPECT_FALSE(DRUK_NIP_SZUKAJ("5260250274"));
  EXPECT_TRUE(DRUK_NIP_SZUKAJ("1234563218"));
}

}  // namespace
}  // namespace velt::registers
