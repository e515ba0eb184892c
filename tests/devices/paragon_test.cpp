// Receipts from sale documents sent to the simulated printer over a real
// pseudo-terminal and loopback TCP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "store/periods.h"
#include "devices_fixture.h"

namespace velt::devices::testing {
namespace {

const std::string E = "\x1b";

class Paragony : public DevicesTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Paragony, OneLineCashReceiptIsTheWholeSequence) {
  drukarka(GetParam());
  pozycja("A1", 1, 100.00);
  M_WPLATA = 100;
  ASSERT_TRUE(DF_WYDRUK());
  const auto r = ramki(7);
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0], ESC_RAMKA("1#e"));
  EXPECT_EQ(r[1], ESC_RAMKA("0;1$hKASA: 1 SD       12-1  KOWAL JAN        \r"));
  EXPECT_EQ(r[2], ESC_RAMKA("1$l" + PADR("TOWAR A1", 28) + " A\r          1\rA/    100.00/100.00/"));
  EXPECT_EQ(r[3], ESC_RAMKA("2#e"));
  EXPECT_EQ(r[4], ESC_RAMKA("1;0;0$e1 1\r    100.00/    100.00/"));
  EXPECT_EQ(r[5], E + "P0#n" + E + "\\");
  EXPECT_EQ(r[6], ESC_RAMKA("0#e"));
  // The pause after the line; on a serial line the second of the status query.
  const std::vector<double> oczekiwane = GetParam() == "pty" ? std::vector<double>{0.6, 1} : std::vector<double>{0.6};
  EXPECT_EQ(pauzy, oczekiwane);
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].stan, "zamkniety");
  EXPECT_EQ(p[0].lacze, GetParam());
  EXPECT_DOUBLE_EQ(p[0].suma, 100.00);
  EXPECT_EQ(sim->zapytania_statusu(), 1);
  EXPECT_TRUE(sim->bledy().empty());
  // The document is noted as registered.
  EXPECT_TRUE(DF_WYSLANY(store::HH, "SD ", "12"));
  // The journal holds the receipt as one JSON line.
  const std::string dziennik = sys::read_file(sys::resolve("dziennik.jsonl")).value();
  EXPECT_NE(dziennik.find("\"stan\":\"zamkniety\""), std::string::npos) << dziennik;
}

TEST_P(Paragony, ThreeHundredLinesGoOutAsTwoReceipts) {
  drukarka(GetParam());
  for (int i = 1; i <= 300; ++i) pozycja("T" + std::to_string(i), 1, 1.00);
  M_WPLATA = 500;
  ASSERT_TRUE(DF_WYDRUK());
  const auto p = paragony(2);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].pozycje.size(), 255u);
  EXPECT_EQ(p[1].pozycje.size(), 45u);
  EXPECT_NE(p[0].naglowek.find("12-1 "), std::string::npos);
  EXPECT_NE(p[1].naglowek.find("12-* "), std::string::npos);
  // The first receipt's end takes its total as the paid amount.
  EXPECT_DOUBLE_EQ(p[0].wplata, 255.00);
  EXPECT_DOUBLE_EQ(p[1].suma, 45.00);
  EXPECT_EQ(std::count(komunikaty().begin(), komunikaty().end(), "255 pozycji"), 3);
  // Lines are paced, the longer pause from each receipt's line 30 on.
  EXPECT_EQ(std::count(pauzy.begin(), pauzy.end(), 0.6), 2 * 29);
  EXPECT_EQ(std::count(pauzy.begin(), pauzy.end(), 1.2), (255 - 29) + (45 - 29));
}

INSTANTIATE_TEST_SUITE_P(Lacza, Paragony, ::testing::Values("pty", "tcp"));

class Dokumenty : public DevicesTest {};

TEST_F(Dokumenty, LinesAndTheirAmounts) {
  drukarka("pty");
  // Gross price 0.333 goes out as 0.33 and 0.99.
  pozycja("A1", 3, 0.333);
  M_WPLATA = 0;
  ASSERT_TRUE(DF_WYDRUK());
  auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].pozycje.size(), 1u);
  EXPECT_DOUBLE_EQ(p[0].pozycje[0].cena, 0.33);
  EXPECT_DOUBLE_EQ(p[0].pozycje[0].wartosc, 0.99);
  // Amount handed over below the total: paid = total.
  EXPECT_DOUBLE_EQ(p[0].wplata, 0.99);
}

TEST_F(Dokumenty, FiscalTotalOfTheLines) {
  pozycja("A1", 3, 0.3333333);
  xbase::WorkArea* dd = store::AREA(4);
  ASSERT_TRUE(dd->go_top().ok());
  ASSERT_TRUE(*dd->try_lock_record());
  ASSERT_TRUE(dd->put_num("BRUTTO", 1.00).ok());
  ASSERT_TRUE(dd->flush().ok());
  pozycja("A2", 0, 5);
  EXPECT_DOUBLE_EQ(WAR_DF_300(), 0.99);
}

TEST_F(Dokumenty, ReturnsSpreadOverSoldLinesOnAPrinterWithoutNegativeLines) {
  drukarka("tcp");
  plik("hdonline.txt");
  pozycja("A1", 1, 100.00);
  pozycja("A2", -1, 30.00);
  M_WPLATA = 70;
  ASSERT_TRUE(DF_WYDRUK());
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].pozycje.size(), 1u);
  EXPECT_DOUBLE_EQ(p[0].pozycje[0].wartosc, 70.00);
  EXPECT_DOUBLE_EQ(p[0].suma, 70.00);
}

TEST_F(Dokumenty, ReturnsGoOutAsReturnLinesAfterTheSales) {
  drukarka("pty");
  pozycja("A2", -1, 30.00);
  pozycja("A1", 2, 50.00);
  M_WPLATA = 70;
  ASSERT_TRUE(DF_WYDRUK()) << ::testing::PrintToString(sim->bledy());
  const auto r = ramki(8);
  // The sold line first, numbered 1; the return as line 0 with its quantity
  // and value made positive.
  EXPECT_NE(std::find(r.begin(), r.end(), ESC_RAMKA("1$l" + PADR("TOWAR A1", 28) + " A\r          2\rA/     50.00/100.00/")),
            r.end());
  EXPECT_NE(std::find(r.begin(), r.end(), ESC_RAMKA("0$l" + PADR("TOWAR A2", 28) + " A\r          1\rA/     30.00/30.00/")),
            r.end());
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].pozycje.size(), 2u);
  EXPECT_EQ(p[0].pozycje[0].nazwa.substr(0, 8), "TOWAR A1");
  EXPECT_DOUBLE_EQ(p[0].pozycje[1].wartosc, -30.00);
  EXPECT_DOUBLE_EQ(p[0].suma, 70.00);
}

TEST_F(Dokumenty, PackagingOnlyAndGoodsNettingToZero) {
  drukarka("pty");
  pozycja("OPA", 2, 0.50, "23", "O");
  ASSERT_TRUE(DF_WYDRUK());
  auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].stan, "zamkniety");
  EXPECT_TRUE(p[0].pozycje.empty());
  const auto r = sim->ramki();
  EXPECT_NE(std::find(r.begin(), r.end(), ESC_RAMKA("10$d1.00/\r2\r")), r.end());
  EXPECT_NE(std::find_if(r.begin(), r.end(),
                         [](const std::string& f) { return f.find("0;0;0;0;0;0;0;0;0;1;0$x") != std::string::npos; }),
            r.end());

  // Goods netting to 0 without packaging: the receipt is cancelled.
  ASSERT_TRUE(store::NOWE_DD());
  komunikaty().clear();
  M_NRD = "      13";
  pozycja("A1", 1, 10.00);
  pozycja("A2", 1, -10.00);
  EXPECT_FALSE(DF_WYDRUK());
  p = paragony(2);
  ASSERT_EQ(p.size(), 2u) << ::testing::PrintToString(sim->bledy()) << ::testing::PrintToString(komunikaty());
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].stan, "anulowany");
  EXPECT_TRUE(komunikat("Anulowano paragon  / Suma /"));
  EXPECT_TRUE(komunikat("Jest problem !"));
  EXPECT_FALSE(DF_WYSLANY(store::HH, "SD ", "13"));
}

TEST_F(Dokumenty, PackagingWithGoodsEndsWithTheDeposit) {
  drukarka("tcp");
  pozycja("A1", 1, 10.00);
  pozycja("OPA", 2, 0.50, "23", "O");
  M_WPLATA = 20;
  ASSERT_TRUE(DF_WYDRUK()) << ::testing::PrintToString(komunikaty());
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  // The packaging is not a sale line of the receipt.
  ASSERT_EQ(p[0].pozycje.size(), 1u);
  EXPECT_DOUBLE_EQ(p[0].suma, 10.00);
  // The deposit taken, then the end carrying it, paid in cash: the total,
  // the amount handed over with the change in it, the deposit.
  const auto r = sim->ramki();
  const auto at = std::find(r.begin(), r.end(), ESC_RAMKA("6$d1.00/"));
  ASSERT_NE(at, r.end());
  ASSERT_NE(at + 1, r.end());
  EXPECT_EQ(*(at + 1), ESC_RAMKA("0;0;0;0;1;0;0;0;1;0;0$xSD12" + std::string(9, '\r') +
                                 "     10.00/0/     20.00/0/0/0/      1.00/0/0/"));
  EXPECT_TRUE(sim->bledy().empty()) << sim->bledy().front();
}

TEST_F(Dokumenty, RefusedBeforeTheHead) {
  drukarka("pty");
  struct Case {
    std::string vat;
    double price;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{"22", 10, "Nieznana stawka VAT"},
                                         {"23", 12345678.90, "Kwota za duza dla drukarki fiskalnej"}}) {
    ASSERT_TRUE(store::NOWE_DD());
    komunikaty().clear();
    pozycja("A1", 1, 5.00);
    pozycja("A2", 1, c.price, c.vat);
    EXPECT_FALSE(DF_WYDRUK()) << c.message;
    EXPECT_TRUE(komunikat(c.message)) << c.message;
    ::usleep(50000);
    EXPECT_TRUE(sim->ramki().empty()) << c.message;
  }
}

TEST_F(Dokumenty, AReceiptThePrinterRejectsIsNeverASuccess) {
  for (const std::string lacze : {"pty", "tcp"}) {
    drukarka(lacze, "ZEPSUTY");
    ASSERT_TRUE(store::NOWE_DD());
    pozycja("A1", 1, 5.00);
    pozycja("ZEPSUTY", 1, 7.00);
    komunikaty().clear();
    EXPECT_FALSE(DF_WYDRUK()) << lacze;
    EXPECT_TRUE(komunikat("Drukarka fiskalna nie przyjela paragonu")) << lacze;
    // The open receipt is cancelled, nothing is registered.
    const auto p = paragony(1);
    ASSERT_EQ(p.size(), 1u) << lacze;
    EXPECT_EQ(p[0].stan, "anulowany");
    EXPECT_FALSE(DF_WYSLANY(store::HH, "SD ", "12"));

    // Saving the document asks whether it is kept; No keeps it unsaved.
    odpowiedz('N');
    EXPECT_FALSE(PARAGON_PRZY_ZAPISIE()) << lacze;
    EXPECT_TRUE(komunikat("Problem z fiskalna. Zapisac dowod ?"));
    RS_CLOSE();
    sim->stop();
  }
}

// A card payment ends with the payment-form frame, after telling the
// operator how the receipt is paid.
TEST_F(Dokumenty, ACardPaymentIsAnnouncedBeforeItsPaymentFrame) {
  drukarka("pty");
  pozycja("A1", 1, 50.00);
  M_SPZ = "C";
  M_WPLATA = 50;
  ASSERT_TRUE(DF_WYDRUK()) << ::testing::PrintToString(komunikaty());
  EXPECT_TRUE(komunikat("PLATNOSC KARTA"));
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_DOUBLE_EQ(p[0].suma, 50.00);
}

TEST_F(Dokumenty, NoPrinterIsAFailureWithItsMessage) {
  // A serial device that does not exist.
  plik("vat.ini", "[System]\r\nCom1Device=/nonexistent/tty\r\n");
  pozycja("A1", 1, 5.00);
  EXPECT_FALSE(DF_WYDRUK());
  EXPECT_TRUE(komunikat("1. Wlacz fiskalna COM OPEN"));
  // TCP with nobody listening.
  M_DRUKARKA = "DF_IP";
  plik("vat.ini", "[System]\r\nDF_IpAddr=127.0.0.1\r\nDF_IpPort=1\r\n");
  EXPECT_FALSE(DF_WYDRUK());
  EXPECT_TRUE(komunikat("Brak komunikacji z DF"));
  // Port 3 through the proxy has no settings: said, and not configured.
  M_DRUKARKA = "COM3";
  DF_COM = 3;
  plik("vat.ini", "[System]\r\nSerProxy=YES\r\n");
  EXPECT_FALSE(DF_WYDRUK());
  EXPECT_TRUE(komunikat("Testerze sprawdz parametr COM3_ADDR"));
}

TEST_F(Dokumenty, AlreadySentDocumentDefaultsToNo) {
  drukarka("pty");
  pozycja("A1", 1, 5.00);
  ASSERT_TRUE(DF_WYDRUK());
  ASSERT_EQ(paragony(1).size(), 1u);
  // Enter takes the default: nothing is sent a second time.
  odpowiedz(13);
  PARAGON_ALT_W();
  ::usleep(100000);
  EXPECT_EQ(sim->paragony().size(), 1u);
  // A new document takes "T" by Enter.
  M_NRD = "      13";
  odpowiedz(13);
  PARAGON_ALT_W();
  EXPECT_EQ(paragony(2).size(), 2u);
}

TEST_F(Dokumenty, ASaveRepeatedAfterAFailedPostingSendsNoSecondReceipt) {
  drukarka("tcp");
  pozycja("A1", 1, 5.00);
  ASSERT_TRUE(PARAGON_PRZY_ZAPISIE());
  ASSERT_EQ(paragony(1).size(), 1u);
  // Posting failed; the operator saves the same document again.
  komunikaty().clear();
  ASSERT_TRUE(PARAGON_PRZY_ZAPISIE());
  ::usleep(100000);
  EXPECT_EQ(sim->paragony().size(), 1u);
  EXPECT_TRUE(komunikat("Juz byl na fiskalnej: SD-12"))
      << ::testing::PrintToString(komunikaty());

  // The number given back and taken by another sale: its own receipt goes.
  ASSERT_TRUE(store::NOWE_DD());
  pozycja("A2", 2, 3.00);
  ASSERT_TRUE(PARAGON_PRZY_ZAPISIE());
  ASSERT_EQ(paragony(2).size(), 2u);
  EXPECT_DOUBLE_EQ(sim->paragony()[1].suma, 6.00);
  // A resend the operator confirms goes out whole.
  odpowiedz('T');
  PARAGON_ALT_W();
  EXPECT_EQ(paragony(3).size(), 3u);
}

TEST_F(Dokumenty, OnlyTheReceiptsNotRegisteredGoAgain) {
  // 300 lines; the printer rejects a line of the second receipt.
  drukarka("tcp", "ZEPSUTY");
  for (int i = 1; i <= 300; ++i) pozycja(i == 280 ? std::string("ZEPSUTY") : "T" + std::to_string(i), 1, 1.00);
  M_WPLATA = 300;
  odpowiedz('N');
  EXPECT_FALSE(PARAGON_PRZY_ZAPISIE());
  auto p = paragony(2);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].stan, "zamkniety");
  EXPECT_EQ(p[1].stan, "anulowany");
  // The printer mended: saved again, only the second receipt goes out.
  RS_CLOSE();
  sim->stop();
  drukarka("tcp");
  ASSERT_TRUE(PARAGON_PRZY_ZAPISIE()) << ::testing::PrintToString(komunikaty());
  p = paragony(1);
  ::usleep(100000);
  ASSERT_EQ(sim->paragony().size(), 1u);
  EXPECT_EQ(sim->paragony()[0].pozycje.size(), 45u);
  EXPECT_NE(sim->paragony()[0].naglowek.find("12-*"), std::string::npos) << sim->paragony()[0].naglowek;
}

TEST_F(Dokumenty, EveryDialectOverBothTransports) {
  struct Case {
    std::string lacze, dialekt;
  };
  for (const Case& c : std::vector<Case>{{"pty", "posnet"}, {"tcp", "posnet"}, {"pty", "xml"}, {"tcp", "xml"}}) {
    drukarka(c.lacze);
    if (c.dialekt == "posnet") J_DF_NAZWA = "POSNET  ";
    if (c.dialekt == "xml") plik("SD_XML.TXT");
    ASSERT_TRUE(store::NOWE_DD());
    pozycja("A1", 2, 12.50);
    pozycja("A2", 1, 3.10, " 8");
    M_WPLATA = 30;
    EXPECT_TRUE(DF_WYDRUK()) << c.lacze << " " << c.dialekt << " " << ::testing::PrintToString(komunikaty());
    const auto p = paragony(1);
    ASSERT_EQ(p.size(), 1u) << c.lacze << " " << c.dialekt;
    EXPECT_EQ(p[0].dialekt, c.dialekt);
    EXPECT_EQ(p[0].stan, "zamkniety");
    EXPECT_DOUBLE_EQ(p[0].suma, 28.10);
    EXPECT_DOUBLE_EQ(p[0].wplata, 30.00);
    EXPECT_TRUE(sim->bledy().empty()) << sim->bledy().front();
    RS_CLOSE();
    sim->stop();
    J_DF_NAZWA = "DF-300  ";
    std::remove(sys::resolve("sd_xml.txt").c_str());
  }
}

TEST_F(Dokumenty, SerialLineThroughAProxy) {
  drukarka("pty");
  const auto przez = [&](int port) {
    plik("vat.ini", "[System]\r\nSerProxy=YES\r\nCom1IpAddr=CLIENT\r\nCom1IpPort=" + std::to_string(port) + "\r\n");
  };
  przez(sim->port());
  pozycja("A1", 1, 5.00);
  ASSERT_TRUE(DF_WYDRUK()) << ::testing::PrintToString(komunikaty());
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].lacze, "tcp");
  // A serial printer behind the proxy: its status byte is read and counts.
  EXPECT_EQ(sim->zapytania_statusu(), 1);

  // A proxy that takes the frames and never answers: the status read ends
  // at its time limit and the receipt is a failure.
  const int cichy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(cichy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(cichy, 4), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::getsockname(cichy, reinterpret_cast<sockaddr*>(&a), &len), 0);
  przez(ntohs(a.sin_port));
  M_NRD = "      13";
  EXPECT_FALSE(DF_WYDRUK());
  EXPECT_TRUE(komunikat("Drukarka fiskalna nie przyjela paragonu"));
  EXPECT_FALSE(DF_WYSLANY(store::HH, "SD ", "13"));
  ::close(cichy);

  // Nobody at the proxy's address: said, and nothing is registered.
  przez(ntohs(a.sin_port));
  M_NRD = "      14";
  EXPECT_FALSE(DF_WYDRUK());
  EXPECT_TRUE(komunikat("Can't connect with 127.0.0.1")) << ::testing::PrintToString(komunikaty());
}

TEST_F(Dokumenty, FrameLogOfTheDocument) {
  drukarka("tcp");
  plik("DF_ERROR.TXT");
  ASSERT_TRUE(sys::make_dirs(sys::resolve("DF_ERROR")).ok());
  // The log of an earlier printout of the same document is replaced.
  plik("DF_ERROR\\SD12.TXT", "STARE\r\n");
  pozycja("A1", 1, 5.00);
  ASSERT_TRUE(DF_WYDRUK());
  const auto r = ramki(7);
  std::string oczekiwany;
  for (const std::string& f : r) oczekiwany += f + "\r\n";
  EXPECT_EQ(sys::read_file(sys::resolve("DF_ERROR\\SD12.TXT")).value(), oczekiwany);

  // A log that cannot be written is said once; the receipt still goes out.
  ASSERT_TRUE(store::NOWE_DD());
  M_NRD = "      13";
  std::filesystem::remove_all(sys::resolve("DF_ERROR"));
  plik("DF_ERROR", "a file where the folder should be");
  komunikaty().clear();
  pozycja("A1", 1, 5.00);
  ASSERT_TRUE(DF_WYDRUK());
  EXPECT_EQ(std::count(komunikaty().begin(), komunikaty().end(), "Nie moge zapisac DF_ERROR\\SD13.TXT"), 1)
      << ::testing::PrintToString(komunikaty());
  EXPECT_EQ(paragony(2).size(), 2u);

  // An old log that cannot be removed is said; the printout is not logged.
  ASSERT_TRUE(store::NOWE_DD());
  M_NRD = "      14";
  std::filesystem::remove(sys::resolve("DF_ERROR"));
  ASSERT_TRUE(sys::make_dirs(sys::resolve("DF_ERROR\\SD14.TXT")).ok());
  plik("DF_ERROR\\SD14.TXT\\X");
  komunikaty().clear();
  pozycja("A1", 1, 5.00);
  ASSERT_TRUE(DF_WYDRUK());
  EXPECT_TRUE(komunikat("Nie moge usunac DF_ERROR\\SD14.TXT")) << ::testing::PrintToString(komunikaty());
  EXPECT_FALSE(komunikat("Nie moge zapisac"));
  EXPECT_EQ(paragony(3).size(), 3u);
}

TEST_F(Dokumenty, TextFileForAnOutsideFiscalProgram) {
  typ("SDT", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"CUV", "U"}, {"KTO", "O"}, {"NB", "B"}, {"OPIS", "PARAGON DF_TXT"}});
  M_RD = "SDT";
  M_REGON = "526-025-09-95";
  M_WPLATA = 50;
  // A letter of the name in Windows-1250; a line of quantity 0 is left out.
  pozycja("\xBD" "1", 2, 12.50);
  pozycja("B2", 0, 3.00);
  pozycja("C3", 1, 0.10, " 8");
  ASSERT_TRUE(PARAGON_PRZY_ZAPISIE());
  EXPECT_TRUE(komunikat("SDT do FISKALNEJ"));
  const auto tekst = sys::read_file(sys::resolve("DF_TXT\\SDT____12.1"));
  ASSERT_TRUE(tekst.ok());
  const auto linie = LINIE(*tekst);
  ASSERT_EQ(linie.size(), 3u) << *tekst;
  const auto pola = [](std::string_view l) {
    std::vector<std::string> out;
    std::size_t p = 0;
    for (std::size_t t; (t = l.find('\t', p)) != std::string_view::npos; p = t + 1) {
      out.emplace_back(l.substr(p, t - p));
    }
    out.emplace_back(l.substr(p));
    return out;
  };
  // Each record: 19 fields, each ended by a TAB.
  const auto r1 = pola(linie[0]), r2 = pola(linie[1]);
  ASSERT_EQ(r1.size(), 20u) << linie[0];
  EXPECT_EQ(r1.back(), "");
  const std::vector<std::string> stale = {"20.05.2024", "5260250995", "SDT", "      12", "   1", "SD      "};
  EXPECT_EQ(std::vector<std::string>(r1.begin(), r1.begin() + 6), stale);
  EXPECT_EQ(TRIM(r1[6]), "1");
  EXPECT_EQ(TRIM(r1[7]), "\xAF" "1");
  EXPECT_EQ(TRIM(r1[8]), "TOWAR \xAF" "1");
  const std::vector<std::string> liczby = {"23", "         2.000", "       12.50", "G", STR(M_TEZ, 3, 0), "   ",
                                           "    0.000000"};
  EXPECT_EQ(std::vector<std::string>(r1.begin() + 10, r1.begin() + 17), liczby);
  EXPECT_EQ(r1[17], Date::today().to_text());
  ASSERT_EQ(r2.size(), 20u);
  EXPECT_EQ(r2[4], "   2");
  EXPECT_EQ(r2[8].substr(0, 8), "TOWAR C3");
  EXPECT_EQ(std::string(linie[2]), "*" + STR(25.10, 14, 2) + "\t" + STR(50, 14, 2));
  EXPECT_EQ(tekst->substr(tekst->size() - 2), "\r\n");
  // Nothing went to a printer.
  EXPECT_FALSE(DF_WYSLANY(store::HH, "SDT", "12"));
}

TEST_F(Dokumenty, FiscalInvoicesInEveryDialectOverBothTransports) {
  typ("FD ", 0, {{"R_P", "R"}, {"S_Z", "S"}, {"CUV", "U"}, {"KTO", "O"}, {"NB", "B"}, {"OPIS", "[FISK] FAKTURA"}});
  M_RD = "FD ";
  M_NODB = PADR("FIRMA ODBIORCA", 40);
  M_REGON = "5260250995";
  struct Case {
    std::string lacze, dialekt, spz;
    double druga = 0;  // the amount of a second payment form (card)
  };
  for (const Case& c : std::vector<Case>{{"pty", "esc", "G"}, {"tcp", "esc", "P"}, {"pty", "esc", "P", 10},
                                         {"pty", "posnet", "P"}, {"tcp", "posnet", "G"}, {"pty", "xml", "G"},
                                         {"tcp", "xml", "P"}, {"tcp", "xml", "P", 10}}) {
    SCOPED_TRACE(c.lacze + " " + c.dialekt + " " + c.spz + " " + std::to_string(c.druga));
    M_SPZ2 = c.druga > 0 ? "C" : " ";
    M_KWOTA2 = c.druga;
    drukarka(c.lacze);
    if (c.dialekt == "posnet") J_DF_NAZWA = "POSNET  ";
    if (c.dialekt == "xml") plik("SD_XML.TXT");
    M_SPZ = c.spz;
    ASSERT_TRUE(store::NOWE_DD());
    pozycja("A1", 2, 12.50);
    pozycja("A2", 1, 3.10, " 8");
    M_WPLATA = c.spz == "G" ? 28.10 : 0;
    EXPECT_TRUE(DF_WYDRUK()) << ::testing::PrintToString(komunikaty());
    const auto p = paragony(1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].rodzaj, "faktura");
    EXPECT_EQ(p[0].dialekt, c.dialekt);
    EXPECT_EQ(p[0].stan, "zamkniety");
    EXPECT_EQ(p[0].pozycje.size(), 2u);
    EXPECT_DOUBLE_EQ(p[0].suma, 28.10);
    EXPECT_TRUE(sim->bledy().empty()) << sim->bledy().front();
    RS_CLOSE();
    sim->stop();
    J_DF_NAZWA = "DF-300  ";
    std::remove(sys::resolve("sd_xml.txt").c_str());
  }
}

TEST_F(Dokumenty, ReceiptOfADocumentMadeFromAnOrder) {
  drukarka("tcp");
  plik("DF_ERROR.TXT");
  pozycja("FZ-B23", 1, 123.00, "23", "U");
  // Codes not listed for the printer: nothing is asked or sent.
  J_DF = "FV";
  EXPECT_TRUE(PARAGON_Z_ZAMOWIENIA());
  EXPECT_TRUE(komunikaty().empty()) << ::testing::PrintToString(komunikaty());
  // Declined: said twice, nothing sent.
  J_DF = "SD, FD";
  odpowiedz('N');
  EXPECT_TRUE(PARAGON_Z_ZAMOWIENIA());
  EXPECT_EQ(std::count(komunikaty().begin(), komunikaty().end(), "Pomijam fiskalna  SD-12"), 2);
  // Accepted: sent in order mode (its pacing, its frame log's name).
  odpowiedz('T');
  EXPECT_TRUE(PARAGON_Z_ZAMOWIENIA()) << ::testing::PrintToString(komunikaty());
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_DOUBLE_EQ(p[0].suma, 123.00);
  EXPECT_EQ(pauzy, std::vector<double>{0.7});
  EXPECT_TRUE(sys::file_exists(sys::resolve("DF_ERROR\\SD12.TX1")));
  EXPECT_FALSE(DF_TRYB_ZAMOWIEN);
}

TEST_F(Dokumenty, OneLineReceiptOfACashDocument) {
  drukarka("pty");
  ASSERT_TRUE(KP_DO_DF("  WPLATA ZA USLUGE NAPRAWY SAMOCHODU  ", "23", 150));
  const auto p = paragony(1);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].pozycje.size(), 1u);
  EXPECT_EQ(p[0].pozycje[0].nazwa, "WPLATA ZA USLUGE NAPRAWY SAx A");
  EXPECT_EQ(sim->ramki()[1], ESC_RAMKA("0;1$hKASA: 1\r"));
  EXPECT_FALSE(KP_DO_DF("X", "22", 10));
}

}  // namespace
}  // namespace velt::devices::testing
