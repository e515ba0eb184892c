// The frames of the three dialects byte for byte, their check codes, the
// number formats, the line names and the rate letters.
#include <functional>

#include "core/text.h"
#include "devices_fixture.h"

namespace velt::devices::testing {
namespace {

const std::string E = "\x1b";
// Wraps a body as ESC "P" body ESC "\"; the bodies passed to it below already end with their two
// check characters, e.g. "0#r" then "9E".
std::string esc(const std::string& body) { return E + "P" + body + E + "\\"; }
// Builds a POSNET frame: STX, the data, "#", the four check characters, then ETX.
std::string pn(const std::string& data, const std::string& crc) { return "\x02" + data + "#" + crc + "\x03"; }

class Ramki : public DevicesTest {};

TEST_F(Ramki, CheckCodesOfBothDialects) {
  struct Case {
    std::string frame, code;
  };
  // The first two bytes (ESC "P") never enter the code; codes below 16 keep
  // their leading zero.
  for (const Case& c : std::vector<Case>{{E + "P0#r", "9E"}, {E + "P1#e", "88"}, {E + "P2#e", "8B"},
                                         {E + "P0#e", "89"}, {E + "P\xf5", "0A"}, {E + "P", "FF"}}) {
    // substr(2) drops ESC "P" from the failure message, so only the bytes that enter the code are
    // shown.
    EXPECT_EQ(CHECKSUM(c.frame), c.code) << c.frame.substr(2);
  }
  // CHECKSUM2 gives four upper-case hex digits, where CHECKSUM gives two.
  EXPECT_EQ(CHECKSUM2("123456789"), "31C3");
  EXPECT_EQ(CHECKSUM2(""), "0000");
  // A CRC whose high byte is below 16 keeps both leading zeros.
  std::string low;
  // Tries every two-byte input in order until one gives a code starting with "0". The inner break
  // ends the current row, and the outer condition stops once one is found.
  for (int a = 0; a < 256 && low.empty(); ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string s{static_cast<char>(a), static_cast<char>(b)};
      if (CHECKSUM2(s).substr(0, 1) == "0") {
        low = s;
        break;
      }
    }
  }
  // The search has to succeed, or the width check below would test nothing.
  ASSERT_FALSE(low.empty());
  // The width stays at 4 even though the first hex digit is zero, so the code is zero-padded and
  // not trimmed.
  EXPECT_EQ(CHECKSUM2(low).size(), 4u);
}

TEST_F(Ramki, OperationsInEveryDialect) {
  struct Case {
    std::string what;
    // Called once per dialect, and each of the three columns lists the frames expected from that
    // dialect, in order.
    std::function<std::vector<std::string>()> build;
    std::vector<std::string> esc, posnet, xml;
  };
  // Fixed dates make the periodic-report and clock frames exact. For example, 2024-05-01 goes out
  // as "24;05;01" in escape, "2024-05-01" in POSNET and "01-05-2024" in XML.
  const Date od = Date::from_ymd(2024, 5, 1), dzis = Date::from_ymd(2024, 5, 20);
  const std::vector<Case> cases = {
      {"daily report", [] { return R_RAP_DOBOWY(); }, {esc("0#r9E")}, {pn("dailyrep\t", "9180")},
       {"<pakiet><raport typ=\"dobowy\"></raport></pakiet>"}},
      {"periodic report", [&] { return R_RAP_OKRESOWY(od, dzis); }, {esc("24;05;01;24;05;20#o8B")},
       {pn("periodicrepbydates\tfd2024-05-01\ttd2024-05-20\t", CHECKSUM2("periodicrepbydates\tfd2024-05-01\ttd2024-05-20\t"))},
       {"<pakiet><raport typ=\"okresowy\" od=\"01-05-2024\" do=\"20-05-2024\"></raport></pakiet>"}},
      {"cash in", [] { return R_WPLATA(12.5, true); }, {esc("4$d"), esc("0#i12.50/82")},
       {pn("cash\tkw        1250\twpT\t", CHECKSUM2("cash\tkw        1250\twpT\t"))},
       {"<pakiet><gotowka akcja=\"wplata\" wartosc=\"12.50\"></gotowka></pakiet>"}},
      {"clock", [&] { return R_ZEGAR(dzis, "14:35:07"); }, {esc("24;05;20;14;35;0$cB1")},
       {pn("rtcset\tda2024-05-20;14:35\t", CHECKSUM2("rtcset\tda2024-05-20;14:35\t"))},
       {"<pakiet><zegar data=\"20-05-2024 14:35\" ></zegar></pakiet>"}},
      {"receipt head", [] { return R_HEADER(1); },
       {esc("0;1$hKASA: 1 SD       12-1  KOWAL JAN        \r84")}, {pn("trinit\tbm0\t", "4825")},
       {"<pakiet><paragon akcja=\"poczatek\" tryb=\"online\"></paragon></pakiet>"}},
      {"sale line", [] { return R_WIERSZ(1, "\xBD\xE0\x9D" "W/2", 3, FUN_PTU("23"), 0.33, 0.99, "SZT"); },
       {esc("1$l" + PADR("ZOLWx2", 28) + " A\r          3\rA/      0.33/0.99/FE")},
       {pn("trline\tna" + PADR("ZOLWx2", 28) + " 0\tvt0\tpr          33\til      3.000\t", "585D")},
       {"<pakiet><pozycja nazwa=\"" + PADR("ZOLWx2", 28) +
        " A\" ilosc=\"          3\" jednostka=\"SZT\" stawka=\"A\" cena=\"      0.33\" recepta=\"\" "
        "oplata=\"\" plu=\"\" opis=\"\" akcja=\"sprzedaz\"/></pakiet>"}},
      {"plain receipt end", [] { return R_ZATWIERDZ(100, 100); },
       {esc("1;0;0$e1 1\r    100.00/    100.00/A2")},
       {pn("trpayment\tty0\twa       10000\tre0\t", CHECKSUM2("trpayment\tty0\twa       10000\tre0\t")),
        pn("trend\tto       10000\tfp       10000\t", CHECKSUM2("trend\tto       10000\tfp       10000\t"))},
       {"<pakiet><paragon akcja=\"zamknij\" numer_kasy=\"1\" kasjer=\"1\" kwota=\"    100.00\" /></pakiet>"}},
      {"cancel", [] { return R_ANULUJ(); }, {esc("0$e8E")}, {esc("0$e8E")},
       {"<pakiet><paragon akcja=\"anuluj\"></paragon></pakiet>"}},
  };
  for (const Case& c : cases) {
    // The marker file left by the previous case's XML step must go first, or the escape and POSNET
    // checks would get XML.
    std::remove(sys::resolve("sd_xml.txt").c_str());
    J_DF_NAZWA = "DF-300  ";
    EXPECT_EQ(c.build(), c.esc) << c.what << " (escape)";
    J_DF_NAZWA = "POSNET  ";
    EXPECT_EQ(c.build(), c.posnet) << c.what << " (POSNET)";
    J_DF_NAZWA = "DF-300  ";
    // With the marker file present, XML is chosen even though the printer name is the escape one.
    plik("SD_XML.TXT");
    EXPECT_EQ(c.build(), c.xml) << c.what << " (XML)";
  }
}

TEST_F(Ramki, ReceiptEndVariants) {
  // R_ZATWIERDZ reads the payment form from M_SPZ, so it has to be set before each call.
  const auto koniec = [&](std::string spz, double paid, double total) {
    M_SPZ = spz;
    return R_ZATWIERDZ(paid, total);
  };
  // Payment by card carries the document number in a payment-form frame.
  EXPECT_EQ(koniec("C", 50, 50),
            std::vector<std::string>{ESC_RAMKA("0;0;0;0;0;1;0;0;0;0;0$xSD12\r\r\r\r\r\r\r\r\r     50.00/0/0/     50.00/0/0/0/0/0/")});
  // Cash with the document-number marker: register, operator and number.
  plik("SD_NRD.TXT");
  plik("POSNET.TXT");
  // With POSNET.TXT present, a card end is still a single frame.
  EXPECT_EQ(koniec("C", 50, 50).size(), 1u);
  // A transfer with both markers present ends in two frames, the second being "28;0$z".
  EXPECT_EQ(koniec("P", 80, 80),
            (std::vector<std::string>{ESC_RAMKA("0;3;0;0;3;0;0;1;0;0;0;8;$y1\r1\rSD-12\r80.00/0/0.00/1/0.00/"),
                                      ESC_RAMKA("28;0$z")}));
  std::remove(sys::resolve("posnet.txt").c_str());
  // Cash paid 100 against a total of 80 carries 100.00 handed over and 20.00 change.
  EXPECT_EQ(koniec("G", 100, 80),
            std::vector<std::string>{ESC_RAMKA("0;0;1;0;3;0;0;1;0;1;1;0;$y1\r1\rSD-12\r\r80.00/0/0.00/100.00/20.00/0/0/")});
  std::remove(sys::resolve("sd_nrd.txt").c_str());
  plik("THERMAL.TXT");
  // With only THERMAL.TXT present, a cash end uses the "$e" form with "SD 12".
  EXPECT_EQ(koniec("G", 100, 80), std::vector<std::string>{ESC_RAMKA("1;0;1;0$e11\rSD 12\r    100.00/     80.00/")});
}

TEST_F(Ramki, VouchersHandedOverEnterThePaymentFrame) {
  // The BONY.TXT marker turns on voucher handling for every case in the table.
  plik("BONY.TXT");
  struct Case {
    std::string spz;
    double b20, b5, paid, total;
    std::string frame, message;
  };
  // The document number followed by nine CRs, shared by every payment-form frame below.
  const std::string nr = "SD12" + std::string(9, '\r');
  const std::vector<Case> cases = {
      // Cash without vouchers: register, operator and number in the code part.
      {"G", 0, 0, 100, 80, ESC_RAMKA("1;0;1;0$e11\rSD 12\r    100.00/     80.00/"), "PLATNOSC G"},
      // Cash with 25.00 in vouchers: paid less vouchers, the vouchers, the change.
      {"G", 1, 1, 100, 80,
       ESC_RAMKA("0;0;0;0;1;0;0;1;0;0;0$x" + nr + "     80.00/0/     75.00/0/0/     25.00/0/0/     45.00/"),
       "PLATNOSC G"},
      // Card with a 20.00 voucher: the card pays the rest.
      {"C", 1, 0, 50, 50, ESC_RAMKA("0;0;0;0;0;1;0;1;0;0;0$x" + nr + "     50.00/0/0/     30.00/0/     20.00/0/0/0/"),
       "PLATNOSC KARTA"},
      // A transfer: the payment-form frame of any other form.
      {"P", 0, 0, 50, 50, ESC_RAMKA("0;0;0;0;0;0;1;0;0;0;0$x" + nr + "     50.00/0/0/     50.00/0/0/0/0/0/"),
       "PLATNOSC P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spz + " " + std::to_string(c.b20));
    M_SPZ = c.spz;
    M_B20 = c.b20;
    M_B05 = c.b5;
    // The frame and the operator message are checked from the same state. For example, a 50.00
    // card end with one 20.00 voucher leaves 30.00 to the card.
    EXPECT_EQ(R_ZATWIERDZ(c.paid, c.total), std::vector<std::string>{c.frame});
    EXPECT_EQ(KOMUNIKAT_ZATWIERDZ(c.paid, c.total), c.message);
  }
  // Without the voucher marker a cash end says nothing.
  std::remove(sys::resolve("bony.txt").c_str());
  M_SPZ = "G";
  EXPECT_EQ(KOMUNIKAT_ZATWIERDZ(100, 80), "");
  // Clears the voucher counts the loop set.
  M_B20 = M_B05 = 0;
}

TEST_F(Ramki, TextsArePreparedAndStrippedOfControlBytes) {
  struct Case {
    std::string name, expected;
  };
  // Lower-case letters other than the x from "/" are dropped.
  for (const Case& c : std::vector<Case>{{"\xBD\xE0\x9DW/2", PADR("ZOLWx2", 28) + " A"},
                                         {"\xBD\xA2\x88w", PADR("ZOL", 28) + " A"},
                                         {"A\x1b" "B\rC\tD\x02" "E\x03", PADR("ABCDE", 28) + " A"}}) {
    // The name is padded to 28, followed by a space and the rate letter. ESC, CR, TAB, STX and ETX
    // are removed, as the third case shows.
    EXPECT_EQ(NAZWA_DF(c.name, "A"), c.expected) << c.name;
  }
  J_DF_NAZWA = "DF-300W   ";
  // Under this printer name the name is cut to 20 characters: "BARDZO DLUGA NAZWA T" is 20, then
  // the space and the letter.
  EXPECT_EQ(NAZWA_DF("BARDZO DLUGA NAZWA TOWARU XYZ", "B"), "BARDZO DLUGA NAZWA T B");
  store::HH = "10\\12";
  // Under this period the bare name comes back, with no padding and no letter.
  EXPECT_EQ(NAZWA_DF("MLEKO", "A"), "MLEKO");
  store::HH = trade::testing::kOkres;
  J_DF_NAZWA = "DF-300  ";
  plik("FISK.JM");
  // With FISK.JM present, the unit's first letter, L, takes the place of the rate letter A.
  EXPECT_EQ(NAZWA_DF("MLEKO", "A", "L  "), PADR("MLEKO", 28) + " L");

  // Heads and ends: a name with ESC or CR cannot end or split a frame.
  M_NAZWISKO = PADR("KOWAL\x1b\\X\rY", 30);
  const std::string head = R_HEADER(1)[0];
  // The only ESC "\" left is the frame's own terminator in the last two bytes.
  EXPECT_EQ(head.find("\x1b\\"), head.size() - 2);
  // Only the header's own CR remains; the one in the name is gone.
  EXPECT_EQ(std::count(head.begin(), head.end(), '\r'), 1);
  // POSNET fields lose TAB, STX and ETX; XML values are escaped.
  EXPECT_EQ(POSNET_RAMKA("trline", {"naA\tB\x03"}), "\x02trline\tnaAB\t#" + CHECKSUM2("trline\tnaAB\t") + "\x03");
  // &, ", < and > become entities inside the attribute value.
  EXPECT_EQ(XML_ELEMENT("pozycja", {{"nazwa", "A&B \"C\" <D>"}}, true), "<pozycja nazwa=\"A&amp;B &quot;C&quot; &lt;D&gt;\"/>");
}

TEST_F(Ramki, RateLettersAndTheirForm) {
  struct Case {
    std::string code, esc, posnet;
  };
  // 0 % finds J_PTUD before J_PTUF and J_PTUZ; NP is always the last rate.
  J_PTUZ = " 0";
  for (const Case& c : std::vector<Case>{{"23", "A", "0"}, {" 8", "B", "1"}, {" 5", "C", "2"},
                                         {" 0", "D", "3"}, {"ZW", "E", "4"}, {"NP", "Z", "6"},
                                         {"22", "", ""}, {"  ", "", ""}}) {
    EXPECT_EQ(FUN_PTU(c.code, Dialekt::kEsc), c.esc) << c.code;
    EXPECT_EQ(FUN_PTU(c.code, Dialekt::kPosnet), c.posnet) << c.code;
  }
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"00", " 0"}, {"  ", " 0"}, {"0 ", " 0"}, {"5 ", " 5"}, {"05", " 5"}, {"23", "23"}, {"ZW", "ZW"}}) {
    // Codes are normalised to two characters, right-aligned. "00", blank and "0 " all become " 0".
    EXPECT_EQ(SPR_PTU(in), out) << in;
  }
  EXPECT_EQ(PTU_L("C"), "2");
  // An unknown letter maps to "0".
  EXPECT_EQ(PTU_L("X"), "0");
  EXPECT_EQ(PTU_L2("B"), " 8");
  // An unknown letter maps to the code "23".
  EXPECT_EQ(PTU_L2("?"), "23");
}

TEST_F(Ramki, NumberFormatsAndOverflow) {
  struct Case {
    std::function<std::string()> f;
    std::string expected;
    bool overflow;
  };
  const std::vector<Case> cases = {
      {[] { return F10(12.5); }, "     12.50", false},
      {[] { return F(12.5); }, "12.50", false},
      {[] { return G12(12.5); }, "        1250", false},
      {[] { return Q11(12.5); }, "      12.50", false},
      {[] { return Q11(3); }, "          3", false},
      {[] { return Q11_3(12.5); }, "     12.500", false},
      {[] { return F10(2.675); }, "      2.68", false},
      {[] { return F10(-2.675); }, "     -2.68", false},
      {[] { return F10(12345678.9); }, "**********", true},
      {[] { return F(1e9); }, "**********", true},
      {[] { return Q11(123456789012.0); }, "***********", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Reset on each case so that a flag raised by an earlier case is not read as this one's.
    DF_PRZEPELNIENIE = false;
    // On overflow the whole field is filled with asterisks: 10 for F10 and F, 11 for Q11. 2.675
    // rounds to 2.68 and -2.675 to -2.68, and G12 gives 12.5 as 1250 with no point.
    EXPECT_EQ(cases[i].f(), cases[i].expected) << i;
    EXPECT_EQ(DF_PRZEPELNIENIE, cases[i].overflow) << i;
  }
  J_I3 = "3";
  // J_I3 set to "3" switches Q11 to three decimals.
  EXPECT_EQ(Q11(12.5), "     12.500");
}

TEST_F(Ramki, WrappingOfTheBuyer) {
  int n = 0;
  // Empty input still gives one CR-ended line, and n counts the lines produced.
  EXPECT_EQ(WYPISZ("", 44, &n), "\r");
  EXPECT_EQ(n, 1);
  // Breaks at the last space that fits; "ALA MA KOTA," is exactly 12 characters.
  EXPECT_EQ(WYPISZ("ALA MA KOTA, A KOT MA ALE I PSA", 12, &n), "ALA MA KOTA,\rA KOT MA ALE\rI PSA\r");
  EXPECT_EQ(n, 3);
  // With no space to break at, the text is cut every 6 characters.
  EXPECT_EQ(WYPISZ("ABCDEFGHIJKLMNO", 6, &n), "ABCDEF\rGHIJKL\rMNO\r");
}

}  // namespace
}  // namespace velt::devices::testing
