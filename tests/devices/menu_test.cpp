// The operator's fiscal menu and the device operations it offers.
#include "core/keys.h"
#include "devices_fixture.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "rights/approval.h"
#include "store/workspace.h"

namespace velt::devices::testing {
namespace {

class Menu : public DevicesTest {
 protected:
  std::vector<std::string> operacje(std::size_t n) {
    for (int i = 0; i < 1000 && sim->operacje().size() < n; ++i) ::usleep(10000);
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

TEST_F(Menu, EveryItemReachesItsOperation) {
  drukarka("tcp");
  struct Case {
    std::string what;
    int moves;  // from item 8: negative up, positive down
    std::vector<int> keys;
    std::vector<std::string> ops;
    std::string prawa = std::string(20, 'T');
  };
  const int kEnter = 13;
  const std::vector<Case> cases = {
      {"3 cash out", -5, {kEnter, '3', kEnter}, {"wyplata 3.00", "szuflada"}},
      {"4 cash state, zeroing", -4, {kEnter, console::kKeyDown, kEnter}, {"stan kasy zerujacy"}},
      {"5 shift report", -3, {kEnter, 'T'}, {"raport zmiany"}},
      {"5 without right 2", -3, {kEnter}, {}, std::string(20, 'N')},
      {"6 daily report", -2, {kEnter, 'T'}, {"raport dobowy"}},
      {"6 answered No", -2, {kEnter, 'N'}, {}},
      {"7 periodic report", -1, {kEnter, 'T'}, {"raport okresowy 24;05;01;24;05;20"}},
      {"9 locked (a key ends the message)", 1, {kEnter, ' '}, {}},
      {"10 cancel", 2, {kEnter}, {"anulowanie"}},
      {"11 drawer", 3, {kEnter}, {"szuflada"}},
      // Left and Right move within this menu: the main menu's arrows are
      // not in force here.
      {"Left to 7", 0, {console::kKeyLeft, kEnter, 'T'}, {"raport okresowy 24;05;01;24;05;20"}},
      {"Right twice to 10", 0, {console::kKeyRight, console::kKeyRight, kEnter}, {"anulowanie"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    M_PRAWA = c.prawa;
    const std::size_t przed = sim->operacje().size();
    auto& hb = rec_->inner();
    for (int i = 0; i < std::abs(c.moves); ++i) hb.type(c.moves < 0 ? console::kKeyUp : console::kKeyDown);
    for (int k : c.keys) hb.type(k);
    hb.type(27);
    ASSERT_TRUE(DF_300()) << c.what;
    if (c.ops.empty()) ::usleep(50000);
    const auto o = operacje(przed + c.ops.size());
    EXPECT_EQ(std::vector<std::string>(o.begin() + static_cast<long>(std::min(przed, o.size())), o.end()), c.ops)
        << c.what;
  }
  EXPECT_TRUE(komunikat("Opcja zablokowana"));
}

TEST_F(Menu, TablesGoToTheDiskBeforeAnAction) {
  drukarka("tcp");
  pozycja("A1", 1, 5.00);
  xbase::WorkArea* d = store::AREA(4);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->go_top().ok());
  ASSERT_TRUE(d->put_str("NAZWA", "ZMIANA W BUFORZE").ok());
  const auto na_dysku = [&] {
    return sys::read_file(d->path()).value().find("ZMIANA W BUFORZE") != std::string::npos;
  };
  ASSERT_FALSE(na_dysku()) << "the change is still buffered";
  // Item 11, the drawer.
  for (int i = 0; i < 3; ++i) rec_->inner().type(console::kKeyDown);
  rec_->inner().type({13, 27});
  ASSERT_TRUE(DF_300());
  EXPECT_TRUE(na_dysku());
}

TEST_F(Menu, PrinterClockOnlyWithTheSupervisorPassword) {
  drukarka("tcp");
  M_NR = "0";  // the administrator sets it
  ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "NADZOR1"));
  M_NR = "1";
  struct Case {
    std::string haslo;
    std::vector<std::string> ops;
  };
  // A wrong password may be typed again once.
  for (const Case& c : std::vector<Case>{{"ZLE\rZLE2\r", {}}, {"NADZOR1\r", {"zegar 24;05;20;14;35;0"}}}) {
    SCOPED_TRACE(c.haslo);
    const std::size_t przed = sim->operacje().size();
    auto& hb = rec_->inner();
    // Item 8 is highlighted: asked twice (a key ends the warning between),
    // then the password; the register number is kept with Enter.
    hb.type({13, 'T', ' ', 'T'});
    hb.type_text(c.haslo);
    hb.type({13, 27});
    ASSERT_TRUE(DF_300());
    if (c.ops.empty()) ::usleep(50000);
    const auto o = operacje(przed + c.ops.size());
    EXPECT_EQ(std::vector<std::string>(o.begin() + static_cast<long>(std::min(przed, o.size())), o.end()), c.ops);
  }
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
