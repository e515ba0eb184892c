#pragma once
// Fixture of the device tests: the trade fixture's month and line buffer,
// a receipt type, the default rate letters, and the fiscal printer
// simulator on its own pseudo-terminal and loopback port, reached through
// the settings file as a user would configure it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/operator.h"
#include "core/params.h"
#include "devices/fiskalna.h"
#include "devices/paragon.h"
#include "platform/sys/names.h"
#include "sym/df_sym.h"
#include "trade/trade_fixture.h"

namespace velt::devices::testing {

inline void plik(const std::string& name, const std::string& text = "x") {
  std::ofstream out(sys::resolve(name), std::ios::binary);
  out << text;
}

// Defaults of the fiscal settings every case starts from.
inline void stan_fiskalny() {
  J_PTUA = "23";
  J_PTUB = " 8";
  J_PTUC = " 5";
  J_PTUD = " 0";
  J_PTUE = "ZW";
  J_PTUF = " 0";
  J_PTUZ = "ZW";
  J_DF_NAZWA = "DF-300  ";
  J_I3 = "2";
  J_OPA = "OPA";
  J_MAG_O = "O";
  J_OPA_DF = "N";
  M_NR_KASY = "1";
  M_NR = "1";
  M_NAZWISKO = PADR("KOWAL JAN", 30);
  M_DRUKARKA = "COM1";
  JEST_DF_300 = true;
  DF_COM = 1;
  CADDRESS.clear();
  CPORT = 0;
  DF_OPIS.clear();
  DF_ZWROTY = false;
  DF_TRYB_ZAMOWIEN = false;
  J_DF.assign(25, ' ');
  DF_DZIS = [] { return Date::from_ymd(2024, 5, 20); };
  DF_CZAS = [] { return std::string("14:35:07"); };
  RS_CLOSE();
}

class DevicesTest : public trade::testing::TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    stan_fiskalny();
    DF_PAUZA = [this](double s) { pauzy.push_back(s); };
    typ("SD ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"CUV", "U"}, {"KTO", "O"}, {"NB", "B"}});
    M_RD = "SD ";
    M_NRD = "      12";
    M_NB = "B";
    M_SPZ = "G";
    M_ODB = PADR("SD", 8);
  }
  void TearDown() override {
    RS_CLOSE();
    if (sim) sim->stop();
    DF_PAUZA = nullptr;
    DF_DZIS = nullptr;
    DF_CZAS = nullptr;
    TradeTest::TearDown();
  }

  // The simulator started; the workstation set to reach it by `lacze`
  // ("pty": serial port 1 mapped to its pseudo-terminal; "tcp": DF_IP).
  void drukarka(const std::string& lacze, const std::string& odrzuc = {}) {
    sim = std::make_unique<sym::SymulatorDF>(sym::SymulatorDF::Opcje{
        .dziennik = sys::resolve("dziennik.jsonl").string(), .odrzuc = odrzuc});
    ASSERT_TRUE(sim->start().ok());
    plik("vat.ini", "[System]\r\nCom1Device=" + sim->pty() + "\r\nDF_IpAddr=127.0.0.1\r\nDF_IpPort=" +
                        std::to_string(sim->port()) + "\r\n");
    M_DRUKARKA = lacze == "tcp" ? "DF_IP" : "COM1";
  }

  // A gross receipt line; values by the line arithmetic.
  void pozycja(const std::string& indeks, double q, double cena, const std::string& vat = "23",
               const std::string& mag = "1", trade::testing::Pola more = {}) {
    linia(mag, indeks, q, cena, "B", vat, std::move(more));
  }

  // Frames the simulator received, waiting until `n` have come (up to 10 s:
  // a loaded machine may run the simulator's thread late).
  std::vector<std::string> ramki(std::size_t n) {
    for (int i = 0; i < 1000 && sim->ramki().size() < n; ++i) ::usleep(10000);
    return sim->ramki();
  }
  std::vector<sym::Paragon> paragony(std::size_t n) {
    for (int i = 0; i < 1000 && sim->paragony().size() < n; ++i) ::usleep(10000);
    return sim->paragony();
  }
  bool komunikat(std::string_view text) {
    for (const std::string& m : komunikaty()) {
      if (m.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Answers the next question with `key` when the program waits for it.
  void odpowiedz(int key) {
    rec_->inner().on_idle([this, key, done = false]() mutable {
      if (done) return false;
      rec_->inner().type(key);
      done = true;
      return true;
    });
  }

  std::unique_ptr<sym::SymulatorDF> sim;
  std::vector<double> pauzy;
};

}  // namespace velt::devices::testing
