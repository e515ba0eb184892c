// The hooks the start wires between the layers: the cash desk reaches the
// workstation's fiscal printer (a one-line receipt, the drawer), the
// settlement screen opens documents, the month close recalculates
// settlements.
#include <unistd.h>

#include <fstream>

#include "core/operator.h"
#include "core/params.h"
#include "devices/fiskalna.h"
#include "money/ekrany.h"
#include "money/kasa.h"
#include "startup_fixture.h"
#include "sym/df_sym.h"

namespace velt {
namespace {

using testing::StartupTest;

TEST_F(StartupTest, TheCashDeskReachesTheFiscalPrinterThroughTheStartsHooks) {
  install();
  sym::SymulatorDF sim({.dziennik = {}, .odrzuc = {}, .pty = false, .tcp = true, .port = 0});
  ASSERT_TRUE(sim.start().ok());
  std::ofstream(dir_ / "vat.ini") << "[System]\r\nDF_IpAddr=127.0.0.1\r\nDF_IpPort=" << sim.port() << "\r\n";
  bool wolane = false;
  on_option_ = [&](int) {
    if (wolane) return;  // the menu may come back to an option: the hooks are tried once
    wolane = true;
    ASSERT_TRUE(money::OTWORZ_SZUFLADE && money::PARAGON_JEDNOLINIOWY);
    EXPECT_TRUE(money::POKAZ_DOKUMENT);
    EXPECT_TRUE(store::ZO_FN_KOR);
    // No fiscal printer at this workstation: said, and no receipt.
    JEST_DF_300 = false;
    EXPECT_FALSE(money::PARAGON_JEDNOLINIOWY("USLUGA", 50, "23"));
    // The workstation's printer over TCP: the receipt and the drawer reach it.
    JEST_DF_300 = true;
    const std::string drukarka = M_DRUKARKA;
    M_DRUKARKA = "DF_IP";
    devices::DF_PAUZA = [](double) {};
    EXPECT_TRUE(money::PARAGON_JEDNOLINIOWY("USLUGA", 50, "23"));
    money::OTWORZ_SZUFLADE();
    devices::RS_CLOSE();
    devices::DF_PAUZA = nullptr;
    JEST_DF_300 = false;
    M_DRUKARKA = drukarka;
  };
  steps({login(), typed("SZEF1"), {ENTER}, {ESC}});
  EXPECT_EQ(run(std::nullopt), 0);
  ASSERT_TRUE(wolane);
  EXPECT_EQ(count_messages("Brak drukarki fiskalnej"), 1);
  for (int i = 0; i < 500 && sim.operacje().empty(); ++i) ::usleep(10000);
  const auto p = sim.paragony();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].stan, "zamkniety");
  EXPECT_DOUBLE_EQ(p[0].suma, 50);
  EXPECT_EQ(sim.operacje(), std::vector<std::string>{"szuflada"});
  sim.stop();
}

}  // namespace
}  // namespace velt
