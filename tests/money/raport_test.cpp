// The cash report, its opening balance, the printed cash document and the
// payment history.
#include "money/raport.h"

#include <cstdlib>
#include <filesystem>

#include "core/keys.h"
#include "core/params.h"
#include "core/textfile.h"
#include "money/ekrany.h"
#include "money_fixture.h"
#include "print/strumien.h"
#include "registers/numbering.h"
#include "store/close.h"

namespace velt::money::testing {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable file reads as empty, so a missing golden file fails the comparison
// rather than stopping the test.
std::string czytaj(const fs::path& p) {
  auto t = sys::read_file(p);
  return t ? *t : std::string();
}

class RaportTest : public MoneyTest {
 protected:
  // These settings shape the totals and printouts compared below, so every test starts from the
  // same values.
  void SetUp() override {
    MoneyTest::SetUp();
    J_SD_RAZEM = "T";
    J_RK_CZYST = "N";
    J_TOCZ_KAS = "T";
    J_PAPIER = 2;
    J_FV_SYMBO = "    ";
    rights::M_DRUKARKA = "EPSON";
    store::M_RD_POMIN = "";
  }
  // Tests switch J_RK_CZYST, so it is put back to N before the base teardown.
  void TearDown() override {
    J_RK_CZYST = "N";
    MoneyTest::TearDown();
  }
  // A header of the month.
  static void naglowek(const std::string& rd, long nr, const std::string& rp_sz,
                       const std::string& spz, double kwota, const std::string& data = "20240520",
                       const std::string& op = "1", Pola more = {}) {
    // rp_sz gives R_P and S_Z as two characters; for example, "RS" gives R and S. A blank second
    // character also sets MAG to 0, unless more already holds MAG.
    more["R_P"] = rp_sz.substr(0, 1);
    more["S_Z"] = rp_sz.substr(1, 1);
    more["RD"] = rd;
    more["NRD"] = NRD_TEKST(nr);
    more["DATA"] = data;
    more.emplace("MAG", rp_sz.substr(1, 1) == " " ? "0" : "1");
    more["SPZ"] = spz;
    more["KWOTA"] = std::to_string(kwota);
    more["OPERATOR"] = op;
    more.emplace("ODB", "ODB1");
    more.emplace("KTO", "O");
    more.emplace("ODBIORCA", "UWAGA " + rd);
    dopisz(6, more);
  }
  // When VELT_GOLDEN_WRITE is set, the output first overwrites the golden file, so the comparison
  // passes. Without it, the file must already match byte for byte.
  void golden(const std::string& name, const std::string& written) {
    const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "money" / "golden" / name;
    if (std::getenv("VELT_GOLDEN_WRITE")) {
      ASSERT_TRUE(sys::write_file_atomic(p, written).ok());
    }
    EXPECT_EQ(written, czytaj(p)) << name;
  }
  // Runs f with printing sent to rob\wydruk01.prn, and returns the file's contents once the
  // printer is closed.
  std::string wydruk(const std::function<void()>& f) {
    EXPECT_TRUE(print::INITDRUK("rob\\wydruk01.prn").ok());
    f();
    EXPECT_TRUE(print::CLOSEDRUK().ok());
    return czytaj(sys::resolve("rob\\wydruk01.prn"));
  }
};

// The SD receipts are summed per operator rather than listed: operator 1 has 100 + 50 = 150 and
// operator 2 has 30. Income is 150 + 30 + 40 = 220 both ways, because the credit FV is not
// counted. The outflow of 70 comes from the PZ only when goods documents are shown. The KW of the
// day before makes the opening balance -25.
TEST_F(RaportTest, ReceiptsAreSummedPerCodeAndOperatorAndCreditSalesNotCounted) {
  naglowek("SD ", 1, "RS", "G", 100);
  naglowek("SD ", 2, "RS", "G", 50);
  naglowek("SD ", 3, "RS", "G", 30, "20240520", "2");
  naglowek("FV ", 1, "RS", "P", 200);             // a credit sale
  naglowek("KP ", 1, "R ", "G", 40);              // cash in
  naglowek("PZ ", 1, "PZ", "P", 70);              // a purchase by transfer
  naglowek("KW ", 1, "P ", "G", 25, "20240519");  // before the day
  const Date dzien = Date::from_ymd(2024, 5, 20);
  struct Przypadek {
    const char* czyst;
    std::vector<std::string> linie;
    double przychod, rozchod;
  };
  const Przypadek przypadki[] = {
      // in date order, receipts of goods ("P") before issues
      {"N", {"PZ-1", "KP-1", "FV-1"}, 150 + 30 + 40, 70},
      {"T", {"KP-1"}, 150 + 30 + 40, 0},  // cash movements only
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.czyst);
    J_RK_CZYST = p.czyst;
    const RaportKasowy r = LICZ_RAPORT_KASOWY(dzien, dzien, "", false);
    std::vector<std::string> linie;
    for (const auto& l : r.linie) linie.push_back(TRIM(l.dokument));
    EXPECT_EQ(linie, p.linie);
    ASSERT_EQ(r.paragony.size(), 2u);
    EXPECT_EQ(r.paragony[0].op + STR(r.paragony[0].suma, 8, 2), "1  150.00");
    EXPECT_EQ(r.paragony[1].op + STR(r.paragony[1].suma, 8, 2), "2   30.00");
    EXPECT_DOUBLE_EQ(r.przychod, p.przychod);
    EXPECT_DOUBLE_EQ(r.rozchod, p.rozchod);
    EXPECT_DOUBLE_EQ(r.bo, -25) << "the payment of the day before";
  }
  J_RK_CZYST = "N";
  golden("raport_kasowy.prn", wydruk([&] {
           DRUK_RAPORTU_KASOWEGO(LICZ_RAPORT_KASOWY(dzien, dzien, "", false), dzien, dzien, "");
         }));
  // An operator's report takes only his documents.
  const RaportKasowy r2 = LICZ_RAPORT_KASOWY(dzien, dzien, "2", false);
  EXPECT_TRUE(r2.linie.empty());
  EXPECT_DOUBLE_EQ(r2.przychod, 30);
  // A day without documents.
  EXPECT_TRUE(LICZ_RAPORT_KASOWY(dzien + 1, dzien + 2, "", false).pusty);
}

// The employees register's "Raport kasjera N" opens the cash report for
// that operator: only his documents, and his number on the printout.
TEST_F(RaportTest, TheCashiersReportKeyReportsThatOperatorOnly) {
  naglowek("KP ", 1, "R ", "G", 25, "20240520", "3");
  naglowek("KP ", 2, "R ", "G", 40, "20240520", "4");
  // Both dates kept, Esc leaves the preview.
  rec_->inner().type({ENTER, ENTER, ESC});
  // The register key takes the operator number from its label. The keys typed above keep both date
  // prompts and leave the preview.
  ASSERT_TRUE(KLAWISZ_REJESTRU("Raport kasjera 3", 'P', "PRAC3"));
  const std::string w = czytaj(sys::resolve(print::plik_podgladu()));
  EXPECT_NE(w.find("OPERATOR Nr 3"), std::string::npos) << w;
  EXPECT_NE(w.find("KP-1"), std::string::npos) << w;
  EXPECT_EQ(w.find("KP-2"), std::string::npos) << w;
}

// Expected balances: with no operator, account 100 gives 500 - 20 = 480. Operator 1 takes the 300
// row, and operators 1 and 2 together take 300 + 70. With J_TOCZ_KAS T, the month's cash before
// the day is added: the KP of 40 by operator 1 and the KW of 15 by operator 2, while KP-2, paid by
// transfer, is skipped. EUR takes its account's 30 only without an operator, plus the KPE of 10
// when rolling.
TEST_F(RaportTest, TheOpeningBalanceTakesTheAccountsAndTheMonthBefore) {
  dopisz(10, {{"NRKON", "100"}, {"BOWN", "500"}, {"OBMA", "20"}});
  dopisz(10, {{"NRKON", "EUR"}, {"BOWN", "30"}});
  dopisz(10, {{"NRKON",
               "\xFE"
               "1PL"},
              {"BOWN", "300"}});
  dopisz(10, {{"NRKON",
               "\xFE"
               "2"},
              {"BOWN", "70"}});
  naglowek("KP ", 1, "R ", "G", 40, "20240510", "1");
  naglowek("KW ", 1, "P ", "G", 15, "20240511", "2");
  naglowek("KP ", 2, "R ", "P", 99, "20240512", "1");  // not cash: left out
  naglowek("KPE", 1, "R ", "G", 10, "20240512", "1", {{"WALUTA", "EUR"}});
  const Date od = Date::from_ymd(2024, 5, 20);
  struct Przypadek {
    const char* tocz;
    const char* operatorzy;
    double bo, eur;
  };
  const Przypadek przypadki[] = {
      {"T", "", 480 + 40 - 15, 40},   {"N", "", 480, 30}, {"T", "1", 300 + 40, 10},
      {"T", "12", 370 + 40 - 15, 10}, {"N", "2", 70, 0},
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(std::string(p.tocz) + "/" + p.operatorzy);
    J_TOCZ_KAS = p.tocz;
    std::map<std::string, double> waluty;
    EXPECT_DOUBLE_EQ(BO_KASY(p.operatorzy, od, &waluty), p.bo);
    EXPECT_DOUBLE_EQ(waluty["EUR"], p.eur);
  }
}

// Twenty-five currencies, AAX to AYX, receive 10 to 34; the last, i = 24, gives AYX and 34. In
// waluty, the first of each pair is income and the second is outflow, as the KW of 7 in AAX shows.
TEST_F(RaportTest, ForeignCashIsSummedForEveryCurrency) {
  // More currencies than a fixed table of twenty would hold.
  for (int i = 0; i < 25; ++i) {
    const std::string w = {'A', static_cast<char>('A' + i), 'X'};
    naglowek("KPE", i + 1, "R ", "G", 10 + i, "20240520", "1", {{"WALUTA", w}});
  }
  naglowek("KW ", 1, "P ", "G", 7, "20240520", "1", {{"WALUTA", "AAX"}});
  const Date dzien = Date::from_ymd(2024, 5, 20);
  const RaportKasowy r = LICZ_RAPORT_KASOWY(dzien, dzien, "", false);
  ASSERT_EQ(r.waluty.size(), 25u);
  EXPECT_DOUBLE_EQ(r.waluty.at("AYX").first, 34);
  EXPECT_DOUBLE_EQ(r.waluty.at("AAX").second, 7);
  EXPECT_TRUE(r.linie.empty()) << "foreign cash is not listed";
}

// Two identical FV-5 headers are counted once. They are reported in duplikaty, printed with a
// warning and written to the incident log, while both records stay in slot 6.
TEST_F(RaportTest, ARepeatedGoodsHeaderIsFlaggedAndLeftInTheTable) {
  naglowek("FV ", 5, "RS", "G", 100);
  naglowek("FV ", 5, "RS", "G", 100);
  const Date dzien = Date::from_ymd(2024, 5, 20);
  const RaportKasowy r = LICZ_RAPORT_KASOWY(dzien, dzien, "", false);
  EXPECT_EQ(r.duplikaty, std::vector<std::string>{"FV-5"});
  EXPECT_DOUBLE_EQ(r.przychod, 100) << "counted once";
  EXPECT_EQ(ile(6, "FV " + NRD_TEKST(5)), 2) << "the report deletes nothing";
  const std::string w = wydruk([&] { DRUK_RAPORTU_KASOWEGO(r, dzien, dzien, ""); });
  EXPECT_NE(w.find("PODWOJNY NAGLOWEK FV-5"), std::string::npos);
  const std::string log = czytaj(sys::resolve(incident_log_name(store::HH)));
  EXPECT_NE(log.find("podwojny naglowek FV-5"), std::string::npos) << log;
}

// The KP with a long text must match kp.prn. The KW printed with K carries the recipient line, the
// copy mark, and the amount in words with its backspace sequence.
TEST_F(RaportTest, TheCashDocumentPrintsAsItsGoldenFile) {
  DowodFinansowy d;
  d.rd = "KP ";
  d.nrd = NRD_TEKST(12);
  d.data = Date::from_ymd(2024, 5, 20);
  d.odb = "ODB1";
  d.tresc = "ZA FAKTURE FV-7 I ZALEGLOSCI Z KWIETNIA WEDLUG UZGODNIENIA TELEFONICZNEGO";
  d.kwota = 1234.56;
  golden("kp.prn", wydruk([&] { KW_KP_DRUK(d, "O"); }));
  d.rd = "KW ";
  d.tresc = "ZWROT";
  d.kwota = 20;
  const std::string kw = wydruk([&] { KW_KP_DRUK(d, "K"); });
  EXPECT_NE(kw.find("dla kogo:"), std::string::npos);
  EXPECT_NE(kw.find("KOPIA"), std::string::npos);
  EXPECT_NE(kw.find("dwadzies\b'cia PLN"), std::string::npos) << kw;
}

// Each call appends to pp.dbf, so the n-th case reads record n. For PP, the partner is the
// recipient: its name is cut to 27 characters, O_LK holds the account's first two digits and
// O_NRBO1 its last sixteen. BDW turns the roles round, and the company's account is empty here.
TEST_F(RaportTest, TransferOrdersAndDepositFormsGoToTheBankFile) {
  kontrahent(3, "ODB3",
             {{"NODB", "DOSTAWCA USLUG TRANSPORTOWYCH SPOLKA"},
              {"NRBO", "12 1020 3040 5060 7080 9010 1112"},
              {"MODB", "LODZ"}});
  struct Przypadek {
    const char* rd;
    const char* odbiorca;
    const char* lk;
    const char* nrbo1;
    const char* zleca;
  };
  const Przypadek przypadki[] = {
      {"PP ", "DOSTAWCA USLUG TRANSPORTOWY", "12", "5060708090101112", "HURTOWNIA TEST"},
      {"BDW", "HURTOWNIA TEST", "", "",
       "DOSTAWCA USLUG TRANSPORTOWY"},  // the company's own account is empty here
  };
  int n = 0;
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.rd);
    DowodFinansowy d;
    d.rd = p.rd;
    d.data = Date::from_ymd(2024, 5, 20);
    d.odb = "ODB3";
    d.tresc = "ZAPLATA ZA FV-7 I FV-8 Z KWIETNIA 2024";
    d.kwota = 250.5;
    ASSERT_TRUE(PP_DO_ZBIORU(d));
    auto a = xbase::WorkArea::open(sys::resolve("pp.dbf").string(), "p", {.read_only = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->go_to(++n).ok());
    EXPECT_EQ(TRIM((*a)->str("O_NODB")), p.odbiorca);
    EXPECT_EQ(TRIM((*a)->str("O_LK")), p.lk);
    EXPECT_EQ(TRIM((*a)->str("O_NRBO1")), p.nrbo1);
    EXPECT_EQ(TRIM((*a)->str("Z_NODB")), p.zleca);
    EXPECT_EQ(TRIM((*a)->str("KWOTA")), "250.50");
    // TYTUL is compared untrimmed, so its full width followed by TYTUL1 must rebuild the text.
    EXPECT_EQ((*a)->str("TYTUL") + TRIM((*a)->str("TYTUL1")), d.tresc)
        << "the title in its two parts";
  }
  const std::string druk = wydruk([&] {
    DowodFinansowy d;
    d.rd = "PP ";
    d.data = Date::from_ymd(2024, 5, 20);
    d.odb = "ODB3";
    d.tresc = "FV-7";
    d.kwota = 250.5;
    DRUK_PP(d);
  });
  EXPECT_NE(druk.find("Rachunek odbiorcy : 12 1020 3040 5060 7080 9010 1112"), std::string::npos)
      << druk;
}

// The company record gets two accounts, NRBO and NRBO2. nr_banku 0 picks NRBO and 3 picks NRBO2; 5
// names an empty account and falls back to NRBO. A VAT amount adds its line, and with VAT 0 the
// split-payment text stays out.
TEST_F(RaportTest, TheChosenCompanyAccountAndTheSplitPaymentArePrinted) {
  ASSERT_TRUE(store::AREA(1)->go_top().ok());
  ASSERT_TRUE(*store::AREA(1)->try_lock_record());
  ASSERT_TRUE(store::AREA(1)->put_str("BODB", "BANK PIERWSZY").ok());
  ASSERT_TRUE(store::AREA(1)->put_str("NRBO", "11 1111").ok());
  ASSERT_TRUE(store::AREA(1)->put_str("BODB2", "BANK TRZECI").ok());
  ASSERT_TRUE(store::AREA(1)->put_str("NRBO2", "33 3333").ok());
  ASSERT_TRUE(store::AREA(1)->unlock().ok());
  kontrahent(3, "ODB3", {{"NODB", "DOSTAWCA"}, {"REGON", "5250000003"}});
  struct Przypadek {
    int konto;
    double vat;
    std::string widac, nie_widac;
  };
  const std::vector<Przypadek> przypadki = {
      {0, 0, "Rachunek zleceniodawcy: 11 1111", "MECHANIZM"},
      {3, 0, "Rachunek zleceniodawcy: 33 3333", "11 1111"},
      {5, 0, "Rachunek zleceniodawcy: 11 1111", "33 3333"},  // an empty account: the first
      {0, 46, "Kwota VAT         : 46.00 PLN", "33 3333"},
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.konto);
    DowodFinansowy d;
    d.rd = "PP ";
    d.data = Date::from_ymd(2024, 5, 20);
    d.odb = "ODB3";
    d.tresc = "FV-7";
    d.kwota = 246;
    d.nr_banku = p.konto;
    d.vat_mpp = p.vat;
    const std::string druk = wydruk([&] { DRUK_PP(d); });
    EXPECT_NE(druk.find(p.widac), std::string::npos) << druk;
    EXPECT_EQ(druk.find(p.nie_widac), std::string::npos) << druk;
  }
}

// Of ODB1's headers, the credit FV-2 is left out, as is ODB2's KP-2, leaving four rows. The cash
// sale and the KP give 100 + 40, the NOU's 15 is counted as transfer, and the outgoing PP's 60 is
// counted as other with a minus sign.
TEST_F(RaportTest, ThePaymentHistoryTakesCashSalesAndPaymentsOfThePartner) {
  naglowek("FV ", 1, "RS", "G", 100, "20240503");
  naglowek("FV ", 2, "RS", "P", 500, "20240503");  // on credit: not a payment
  naglowek("KP ", 1, "R ", "G", 40, "20240504");
  naglowek("NOU", 1, "R ", " ", 15, "20240504");
  naglowek("PP ", 0, "P ", "P", 60, "20240505");
  naglowek("KP ", 2, "R ", "G", 70, "20240505", "1", {{"ODB", "ODB2"}});
  HistoriaWplat h;
  ASSERT_TRUE(LICZ_HISTORIE_WPLAT("O", "ODB1", "", Date::from_ymd(2024, 5, 1),
                                  Date::from_ymd(2024, 5, 31), "", h));
  EXPECT_EQ(h.wiersze.size(), 4u);
  // The headers went through the workstation's work table.
  {
    auto rob = xbase::WorkArea::open(sys::resolve("rob\\dowod01.dbf").string(), "r", {.read_only = true});
    ASSERT_TRUE(rob.ok());
    EXPECT_EQ(*(*rob)->reccount(), 4u);
  }
  EXPECT_DOUBLE_EQ(h.gotowka, 140);
  EXPECT_DOUBLE_EQ(h.przelew, 15);
  EXPECT_DOUBLE_EQ(h.inne, -60);
  // In a currency: its own documents, in zloty at the document's rate too.
  naglowek("KPE", 1, "R ", "G", 10, "20240506", "1", {{"WALUTA", "EUR"}, {"KURS", "4.3"}});
  // With EUR, only the KPE remains, and its zloty value is 10 x 4.3 = 43.
  ASSERT_TRUE(LICZ_HISTORIE_WPLAT("O", "ODB1", "", Date::from_ymd(2024, 5, 1),
                                  Date::from_ymd(2024, 5, 31), "EUR", h));
  ASSERT_EQ(h.wiersze.size(), 1u);
  EXPECT_DOUBLE_EQ(h.wiersze[0].gotowka, 10);
  EXPECT_DOUBLE_EQ(h.wiersze[0].zlote, 43);
  // A month without its headers is named.
  EXPECT_FALSE(LICZ_HISTORIE_WPLAT("O", "", "", Date::from_ymd(2024, 4, 1),
                                   Date::from_ymd(2024, 5, 31), "", h));
  // The range starts in April, whose period has no headers file, so the call fails and the message
  // names that file.
  EXPECT_EQ(komunikaty().back(), "Brak pliku 24\\04\\dowod");
}

}  // namespace
}  // namespace velt::money::testing
