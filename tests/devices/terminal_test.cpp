// The card terminal against its simulator on a loopback address of the test.
#include <unistd.h>

#include "devices/terminal.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "devices_fixture.h"
#include "sym/eft_sym.h"

namespace velt::devices::testing {
namespace {

// Each test that needs the simulator starts it with terminal(), which also points EFT_IP at it;
// TearDown stops it if one was made.
class Terminal : public DevicesTest {
 protected:
  // A loopback address of this test alone: the terminal's ports are fixed.
  static std::string adres() {
    static int seq = 0;
    ++seq;
    return "127." + std::to_string(1 + (::getpid() / 250) % 250) + "." + std::to_string(1 + ::getpid() % 250) +
           "." + std::to_string(1 + seq % 250);
  }
  void terminal(bool krotka = false) {
    sym::SymulatorEft::Opcje o;
    o.adres = adres();
    o.krotka_odpowiedz = krotka;
    eft = std::make_unique<sym::SymulatorEft>(o);
    // ASSERT_TRUE returns from this void helper when start fails, so EFT_IP is set only for a
    // running simulator.
    ASSERT_TRUE(eft->start().ok());
    EFT_IP = o.adres;
  }
  void TearDown() override {
    if (eft) eft->stop();
    DevicesTest::TearDown();
  }
  std::vector<sym::RamkaEft> ramki(std::size_t n) {
    // Polls every 10 ms, at most 1000 times (about ten seconds), until n frames are recorded, then
    // returns whatever is there; callers check the size themselves.
    for (int i = 0; i < 1000 && eft->ramki().size() < n; ++i) ::usleep(10000);
    return eft->ramki();
  }
  std::unique_ptr<sym::SymulatorEft> eft;
};

// One binary field is an 8-byte head (id, 0, type, 0, the value's length in one byte, three zeros)
// followed by the value. For example pole(0, 2, "01") is 10 bytes.
std::string pole(int id, int typ, const std::string& v) {
  std::string s{static_cast<char>(id), 0, static_cast<char>(typ), 0, static_cast<char>(v.size()), 0, 0, 0};
  return s + v;
}

TEST_F(Terminal, AmountsAndAddresses) {
  struct Kwota {
    double amount;
    std::optional<std::string> field;
  };
  // Amounts become 12-digit hundredths: 0.29 must give 29, not 28. Zero and negative amounts give
  // no field.
  for (const Kwota& k : std::vector<Kwota>{{123.45, "000000012345"}, {0.29, "000000000029"},
                                           {1, "000000000100"}, {0, std::nullopt}, {-5, std::nullopt}}) {
    EXPECT_EQ(EFT_KWOTA(k.amount), k.field) << k.amount;
  }
  EXPECT_EQ(EFT_ADRES(false), "127.0.0.1");  // no file
  struct Adres {
    std::string text, address;
  };
  // The address is the first word of elavon.txt when it is a dotted address. A word that is not an
  // address gives "", and five numbers give the default.
  for (const Adres& a : std::vector<Adres>{{"192.168.1.20 kasa", "192.168.1.20"},
                                           {"terminal", ""},
                                           {"192.168.100.200.1", "127.0.0.1"}}) {
    plik("elavon.txt", a.text);
    EXPECT_EQ(EFT_ADRES(false), a.address) << a.text;
  }
  // The data directory's file wins over the one in the root of drive C.
  const auto c = sys::resolve("C:\\elavon.txt");
  std::filesystem::create_directories(c.parent_path());
  std::ofstream(c) << "10.0.0.9";
  plik("fiserv.txt", "10.0.0.7\r\n");
  std::ofstream(sys::resolve("C:\\fiserv.txt")) << "10.0.0.9";
  // EFT_ADRES(true) reads fiserv.txt; its trailing CR LF is not part of the address.
  EXPECT_EQ(EFT_ADRES(true), "10.0.0.7");
  EXPECT_EQ(STRTOHEX("26.0"), "32362E30");
  EXPECT_EQ(HEXTOSTR("32362E30"), "26.0");
  // A hex string of odd length decodes to the empty string.
  EXPECT_EQ(HEXTOSTR("323"), "");
}

TEST_F(Terminal, BinaryFramesOnTheirPorts) {
  terminal();
  ASSERT_TRUE(DO_TRANSACTION(123.45, "S"));
  ASSERT_TRUE(DO_TRANSACTION(10, "Z"));
  ASSERT_TRUE(DO_TRANSACTION(0, "A", "123"));
  ASSERT_TRUE(DO_SETTLEMENT());
  ASSERT_TRUE(CANCEL_KEY());
  ASSERT_TRUE(PRINT_TXT("Zażółć TEST\r"));
  // Commands on different ports may reach the simulator in any order.
  const auto r = ramki(6);
  ASSERT_EQ(r.size(), 6u);
  const auto jest = [&](int port, const std::string& bajty) {
    for (const sym::RamkaEft& f : r) {
      if (f.port == port && f.bajty == bajty) return true;
    }
    return false;
  };
  const auto glowa = [](std::size_t n, int cmd) {
    return std::string{static_cast<char>(n), 0, 0, 0, 0, 2, 0, static_cast<char>(cmd)};
  };
  const std::string sprzedaz = pole(0, 2, "01") + pole(1, 2, "000000012345") + pole(5, 2, "Kwota:") + pole(9, 2, "0");
  EXPECT_TRUE(jest(5188, glowa(sprzedaz.size(), 2) + sprzedaz));
  const std::string zwrot = pole(0, 2, "01") + pole(1, 2, "000000001000") + pole(5, 2, "Kwota:") + pole(9, 2, "1");
  EXPECT_TRUE(jest(5188, glowa(zwrot.size(), 2) + zwrot));
  // Sale and refund differ only in field 9 ("0" or "1"). A cancellation has a zero amount and adds
  // field 0x0B holding the account number padded to six digits, "000123".
  const std::string anulowanie = pole(0, 2, "01") + pole(1, 2, "000000000000") + pole(5, 2, "Kwota:") +
                                 pole(9, 2, "0") + pole(0x0B, 2, "000123");
  EXPECT_TRUE(jest(5188, glowa(anulowanie.size(), 2) + anulowanie));
  EXPECT_TRUE(jest(5191, glowa(10, 8) + pole(0, 2, "01")));
  EXPECT_TRUE(jest(5189, glowa(0, 0x37)));
  // Only printable ASCII goes to the terminal's printer.
  EXPECT_TRUE(jest(5188, glowa(15, 0x1F) + pole(0x12, 8, "Za TEST")));
}

TEST_F(Terminal, RefusedArgumentsSendNothing) {
  terminal();
  struct Case {
    std::function<bool()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[] { return DO_TRANSACTION(0, "S"); }, "Kwota musi byc wieksza od zera"},
      {[] { return DO_TRANSACTION(-12.5, "Z"); }, "Kwota musi byc wieksza od zera"},
      {[] { return DO_TRANSACTION(0, "A", "1234567"); }, "Zly numer rachunku"},
      {[] { return DO_TRANSACTION(0, "A", ""); }, "Zly numer rachunku"},
      {[] { return FISERV_START(0, "A", "  "); }, "Zly numer rachunku"},
      {[] { return FISERV_START(-1, "S"); }, "Kwota musi byc wieksza od zera"},
  };
  for (const Case& c : cases) {
    komunikaty().clear();
    EXPECT_FALSE(c.call()) << c.message;
    EXPECT_TRUE(komunikat(c.message)) << c.message;
  }
  ::usleep(50000);
  EXPECT_TRUE(eft->ramki().empty());
  EXPECT_EQ(RAMKA_FISERV(std::string(256, 'x')), std::nullopt);
  // A text frame is a zero byte, a length byte and the payload. 255 bytes fit in 257, while 256
  // cannot be written in one length byte and is refused.
  EXPECT_EQ(RAMKA_FISERV(std::string(255, 'x'))->size(), 257u);
}

TEST_F(Terminal, StateReportedAfterAPayment) {
  terminal();
  // The simulator starts at its ready step, reported as 1.
  EXPECT_EQ(GET_PED_STATE(), 1);
  ASSERT_TRUE(DO_TRANSACTION(5, "S"));
  std::vector<std::string> stany;
  // After a payment, each state request advances the simulator one step through 32, 9, 17 and 1.
  for (int i = 0; i < 4; ++i) stany.push_back(STAN_TERMINALA(GET_PED_STATE().value_or(-1)));
  EXPECT_EQ(stany, (std::vector<std::string>{"Czekam na karte", "Autoryzacja", "Prosze wyjac karte",
                                             "Terminal gotowy"}));
  eft->stop();
  // The new simulator gets a fresh address from adres(); its cut-short state answer reads as
  // unknown.
  terminal(true);
  EXPECT_EQ(STAN_TERMINALA(GET_PED_STATE().value_or(-1)), "STATUS NIEZNANY");
}

TEST_F(Terminal, TextDialect) {
  terminal();
  ASSERT_TRUE(FISERV_START(123.45, "S"));
  ASSERT_TRUE(FISERV_START(0, "A", "77"));
  ASSERT_TRUE(FISERV_CUTOFF());
  EXPECT_EQ(FISERV_HELLO(), "T0004242");
  const auto r = ramki(4);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].port, 8282);
  const std::string sprzedaz = "|2811011|00|000000012345||||||||0|";
  // A text frame: zero byte, one length byte, then the pipe-separated fields. The sale code is
  // followed by "00", the 12-digit amount, empty fields and "0".
  EXPECT_EQ(r[0].bajty, std::string(1, '\0') + static_cast<char>(sprzedaz.size()) + sprzedaz);
  EXPECT_NE(r[1].bajty.find("|||||||||||||||||||77|"), std::string::npos);
  // The explicit length 11 keeps the leading zero byte, which would otherwise end the C string.
  EXPECT_EQ(r[2].bajty, std::string("\x00\x09|2881111|", 11));
  EXPECT_TRUE(komunikat("TID: T0004242"));

  // The extended hello: its TLV items, each value's length in bytes and the
  // value in hexadecimal, the block's length before it; with the log's
  // marker the frame and the answer go to FISERV\03.LOG.
  EXPECT_FALSE(sys::file_exists(sys::resolve("FISERV\\03.LOG")));
  // The empty marker file FISERV_LOG.TXT switches on the log.
  plik("FISERV_LOG.TXT");
  EXPECT_EQ(FISERV_HELLO_EXT(), "T0004242");
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char dzis[16];
  std::strftime(dzis, sizeof dzis, "%Y-%m-%d", &tm);
  // Each TLV item is its tag, the value's length in bytes as four decimal digits, and the value in
  // hex: QUELMAR is 7 bytes, hence "0007", and the date is 10 bytes. The hex block is 32 + 14 + 8
  // + 20 + 12 = 86 characters, hence "0086", and the whole hello is 109 bytes.
  const std::string tlv = "1C100007" + STRTOHEX("QUELMAR") + "1C110004" + STRTOHEX("26.0") + "1C120010" +
                          STRTOHEX(dzis) + "1C190006" + STRTOHEX("260001");
  const std::string hello = "|2841111|0|||||1|" + PADL(std::to_string(tlv.size()), 4, '0') + "|" + tlv + "|";
  const auto r5 = ramki(5);
  ASSERT_EQ(r5.size(), 5u);
  // The extended hello is the fifth frame, after the two payments, the cut-off and the plain
  // hello.
  EXPECT_EQ(r5[4].bajty, std::string(1, '\0') + static_cast<char>(hello.size()) + hello);
  const auto log = sys::read_file(sys::resolve("FISERV\\03.LOG"));
  ASSERT_TRUE(log.ok());
  // The zero byte written as <00>; the length byte (109, "m") is printable.
  EXPECT_NE(log->find(" > <00>" + std::string(1, static_cast<char>(hello.size())) + hello + "\r\n"),
            std::string::npos)
      << *log;
  EXPECT_NE(log->find(" < "), std::string::npos) << *log;
  EXPECT_NE(log->find("T0004242"), std::string::npos) << *log;
}

TEST_F(Terminal, MenuItemsInBothDialects) {
  terminal();
  struct Case {
    std::string what;
    bool tekstowy;
    int down;  // from item 2
    std::vector<int> keys;
    int port;
    std::string frame;  // binary: the head's command byte, then a part of the fields
  };
  const int kEnter = 13;
  // Enter, "12.50" and Enter enter 1250 hundredths, "000000001250".
  const std::vector<int> kwota = {kEnter, '1', '2', '.', '5', '0', kEnter};
  const auto bin = [](int cmd, const std::string& part = {}) { return std::string(1, static_cast<char>(cmd)) + part; };
  const std::string sprzedaz = "|2811011|00|000000001250||||||||0|";
  // After a payment the state the terminal reports is shown; a key ends it.
  std::vector<int> z_kluczem = kwota;
  z_kluczem.push_back(' ');
  const std::vector<Case> cases = {
      {"2 sale", false, 0, z_kluczem, 5188, bin(2, "000000001250")},
      {"5 copy of the last receipt", false, 3, {kEnter}, 5188, bin(0x42)},
      {"6 daily settlement", false, 4, {kEnter}, 5191, bin(8)},
      {"8 clock", false, 6, {kEnter}, 5188, bin(0x1D)},
      {"12 cancel key", false, 9, {kEnter}, 5189, bin(0x37)},
      {"2 sale, text", true, 0, kwota, 8282, std::string(1, '\0') + static_cast<char>(sprzedaz.size()) + sprzedaz},
      {"6 cut-off, text", true, 4, {kEnter}, 8282, std::string("\x00\x09|2881111|", 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file holding the simulator's address picks the dialect. For a binary case fiserv.txt is
    // removed so that a copy left by an earlier case does not stay.
    plik(c.tekstowy ? "fiserv.txt" : "elavon.txt", EFT_IP);
    if (!c.tekstowy) std::filesystem::remove(sys::resolve("fiserv.txt"));
    const std::size_t przed = eft->ramki().size();
    auto& hb = rec_->inner();
    // Every key is queued before EFT_MENU reads them; the final 27 (Esc) leaves the menu.
    for (int i = 0; i < c.down; ++i) hb.type(console::kKeyDown);
    for (int k : c.keys) hb.type(k);
    hb.type(27);
    EFT_MENU();
    const auto r = ramki(przed + 1);
    bool jest = false;
    // Only frames after the count taken before the menu are checked. For binary frames the command
    // is byte 7 of the head and the rest of the expected text may appear anywhere.
    for (std::size_t i = przed; i < r.size(); ++i) {
      const std::string& b = r[i].bajty;
      const bool pasuje = c.tekstowy ? b == c.frame
                                     : b.size() >= 8 && b[7] == c.frame[0] &&
                                           b.find(c.frame.substr(1)) != std::string::npos;
      jest = jest || (r[i].port == c.port && pasuje);
    }
    EXPECT_TRUE(jest);
  }
}

TEST_F(Terminal, NoTerminalIsSaid) {
  // No simulator is started on this fresh address, so nothing answers there.
  EFT_IP = adres();  // nobody listens there
  EXPECT_FALSE(DO_TRANSACTION(5, "S"));
  EXPECT_TRUE(komunikat("Brak komunikacji z Terminalem"));
}

}  // namespace
}  // namespace velt::devices::testing
