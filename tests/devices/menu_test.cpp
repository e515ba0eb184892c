// The operator's fiscal menu and the device operations it offers.
#include "core/keys.h"
#include "devices_fixture.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"

namespace velt::devices::testing {
namespace {

class Menu : public DevicesTest {
 protected:
  std::vector<std::string> operacje(std::size_t n) {
    for (int i = 0; i < 200 && sim->operacje().size() < n; ++i) ::usleep(10000);
    return sim->operacje();
  }
};

TEST_F(Menu, CashInOpensTheDrawerAndEscLeaves) {
  drukarka("pty");
  auto& hb = rec_->inner();
  // The highlight starts on item 8: six times up to item 2.
  for (int i = 0; i < 6; ++i) hb.type(console::kKeyUp);
  hb.type(13);
  hb.type_text("12.50");
  hb.type({13, 27});
  ASSERT_TRUE(DF_300());
  EXPECT_EQ(operacje(2), (std::vector<std::string>{"wplata 12.50", "szuflada"}));
  EXPECT_FALSE(LACZE) << "the serial line is given back on leaving";
}

TEST_F(Menu, DeviceOperationsReachThePrinter) {
  drukarka("tcp");
  struct Case {
    std::function<bool()> op;
    std::string seen;
  };
  const std::vector<Case> cases = {
      {[] { return SET_ZEGAR(); }, "zegar 24;05;20;14;35;0"},
      {[] { return RAP_DOBOWY(); }, "raport dobowy"},
      {[] { return RAP_OKRESOWY(Date::from_ymd(2024, 5, 1), Date::from_ymd(2024, 5, 1)); }, "raport okresowy 24;05;01;24;05;01"},
      {[] { return STAN_KASY(true); }, "stan kasy zerujacy"},
      {[] { return WYPLATA_Z_KASY(3); }, "wyplata 3.00"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(cases[i].op()) << cases[i].seen;
    const auto o = operacje(i + 1);
    ASSERT_GT(o.size(), i);
    EXPECT_EQ(o.back(), cases[i].seen);
  }
  // Nothing is sent for an amount of 0 or one too wide for the printer.
  EXPECT_FALSE(WPLATA_DO_KASY(0));
  EXPECT_FALSE(WPLATA_DO_KASY(123456789));
  ::usleep(50000);
  EXPECT_EQ(sim->operacje().size(), cases.size());
}

TEST_F(Menu, DrawerOfTheSecondFamilyIsSaidNotSilent) {
  J_DF_NAZWA = "FP-600    ";
  EXPECT_FALSE(WYSWIETL(1));
  EXPECT_TRUE(komunikat("Szuflada nieobslugiwana: otworz recznie"));
  EXPECT_NE(sys::read_file(sys::resolve("elzablog.txt")).value().find("NOT IMPLEMENTED - CFDRAWEROP"),
            std::string::npos);
}

TEST_F(Menu, RateLetterFormNormalisesAndSaves) {
  auto& hb = rec_->inner();
  // B to "5 ", C to "05"; then Enter through the rest and confirm.
  hb.type(13);
  hb.type_text("5 ");
  hb.type(13);
  hb.type_text("05");
  hb.type({13, 13, 13, 13});
  hb.type('T');
  DF_PTU();
  EXPECT_EQ(J_PTUB, " 5");
  EXPECT_EQ(J_PTUC, " 5");
  EXPECT_TRUE(sys::file_exists(sys::resolve("parametr.mem")));
}

}  // namespace
}  // namespace velt::devices::testing
