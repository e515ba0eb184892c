// The settlement screen and the financial document screen driven by keys.
#include "money/ekrany.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/keys.h"
#include "platform/console/keys.h"
#include "money/kasa.h"
#include "money_fixture.h"
#include "print/strumien.h"
#include "registers/numbering.h"
#include "rights/approval.h"
#include "tax/xml_check.h"

namespace velt::money::testing {
namespace {

class EkranyTest : public MoneyTest {
 protected:
  console::HeadlessBackend& klawisze() { return rec_->inner(); }
  // The supervisor password "NADZOR1" set by the administrator; operator 1
  // works on.
  static void haslo_nadzoru() {
    rights::M_NR = "0";
    ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "NADZOR1"));
    rights::M_NR = "1";
  }
  // A password typed: a wrong one is asked twice.
  void haslo(const std::string& h) {
    for (int proba = 0; proba < (h == "NADZOR1" ? 1 : 2); ++proba) {
      for (char ch : h) klawisze().type(ch);
      klawisze().type(ENTER);
    }
  }
};

TEST_F(EkranyTest, MarkingTwoEntriesAndF10SettlesThem) {
  wpis("FV ", "1", 100, 0, {{"DATA", "20240502"}});
  wpis("FV ", "2", 40, 0, {{"DATA", "20240503"}});
  wpis("KP ", "1", 0, 100, {{"DATA", "20240504"}});
  // Space on the first, down twice, Space, F10, Esc.
  klawisze().type({' ', KK_D, KK_D, ' ', F10, ESC});
  ASSERT_TRUE(FA_N_ROZLICZANIE("O", "ODB1"));
  EXPECT_EQ(rekordy(8), 2);
  EXPECT_EQ(ile(7, "FV " + PADL("2", 8)), 1);
  EXPECT_DOUBLE_EQ(karta(3, "ODB1", "OBWN"), 40);
  niezmiennik();
  EXPECT_EQ(store::AREA(kSlotNn), nullptr) << "the work copy is closed with the screen";
}

TEST_F(EkranyTest, EnterOpensTheEntrysDocumentAndTheScreenGoesOn) {
  wpis("FV ", "1", 100, 0);
  wpis("KP ", "7", 0, 40);  // a cash entry whose document is not in the month
  std::vector<std::string> otwarte;
  POKAZ_DOKUMENT = [&](std::string_view rd, std::string_view nrd, std::string_view kto) {
    otwarte.push_back(std::string(rd) + "|" + std::string(nrd) + "|" + std::string(kto));
  };
  // Enter on the invoice, Enter on the cash entry (a key ends its message), Esc.
  klawisze().type({ENTER, KK_D, ENTER});
  klawisze().pause(10);
  klawisze().type({ESC});
  ASSERT_TRUE(FA_N_ROZLICZANIE("O", "ODB1"));
  POKAZ_DOKUMENT = nullptr;
  EXPECT_EQ(otwarte, std::vector<std::string>{"FV |       1|O"});
  EXPECT_NE(std::find(komunikaty().begin(), komunikaty().end(), "Brak dowodu KP-7 w miesiacu"), komunikaty().end());
  niezmiennik();
}

TEST_F(EkranyTest, F11MailsThePdfCopiesOfTheMarkedInvoices) {
  // A mailer on PATH that records its arguments one a line.
  const std::filesystem::path bin = sys::resolve("bin");
  ASSERT_TRUE(sys::make_dirs(bin).ok());
  {
    std::ofstream(bin / "blat") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$BLAT_LOG\"\n";
  }
  std::filesystem::permissions(bin / "blat", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  ::setenv("BLAT_LOG", sys::resolve("argv.txt").c_str(), 1);
  rights::M_SMTP = "smtp.firma.pl";
  ASSERT_TRUE(sys::make_dirs(sys::resolve("PDF")).ok());
  { std::ofstream(sys::resolve("PDF\\FV_1.PDF")) << "%PDF-1.4"; }
  xbase::WorkArea* zo = store::AREA(3);
  ASSERT_TRUE(zo->set_order(1).ok() && zo->seek(PADR("ODB1", 8)).ok() && zo->found());
  ASSERT_TRUE(*zo->try_lock_record());
  ASSERT_TRUE(zo->put_str("E_MAIL", "biuro@odbiorca.pl").ok());
  ASSERT_TRUE(zo->unlock().ok());
  wpis("FV ", "1", 100, 0);
  wpis("FV ", "2", 50, 0);  // its copy was never made
  wpis("KP ", "3", 0, 20);  // a payment: not mailed
  // Every entry marked, F11, the address accepted (keys end the messages), Esc.
  klawisze().type({'+', console::kKeyF11, ENTER});
  klawisze().pause(10);
  klawisze().type({ESC});
  ASSERT_TRUE(FA_N_ROZLICZANIE("O", "ODB1"));
  ::setenv("PATH", old_path.c_str(), 1);
  const auto zapis = sys::read_file(sys::resolve("argv.txt"));
  const std::string argv = zapis ? *zapis : std::string();
  EXPECT_NE(argv.find("-to\nbiuro@odbiorca.pl\n"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-subject\nFaktura FV-1\n"), std::string::npos) << argv;
  EXPECT_NE(LOWER(argv).find("fv_1.pdf"), std::string::npos) << argv;  // names are resolved in lower case
  EXPECT_EQ(argv.find("FV-2"), std::string::npos) << argv;
  const auto& k = komunikaty();
  EXPECT_NE(std::find(k.begin(), k.end(), "Brak PDF\\FV_2.PDF"), k.end());
  EXPECT_NE(std::find(k.begin(), k.end(), "Wyslano faktur: 1"), k.end());
}

// A customer whose mail format is "XML": each invoice goes with its flat XML
// file, written from the invoice's own month; one without a PDF copy goes
// with the XML alone; one whose month has no tables is named.
TEST_F(EkranyTest, F11MailsTheFlatXmlInvoiceToCustomersOfThatFormat) {
  const std::filesystem::path bin = sys::resolve("bin");
  ASSERT_TRUE(sys::make_dirs(bin).ok());
  {
    std::ofstream(bin / "blat") << "#!/bin/sh\nprintf '%s\\n' \"$7 $9\" >> \"$BLAT_LOG\"\n";
  }
  std::filesystem::permissions(bin / "blat", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  ::setenv("BLAT_LOG", sys::resolve("argv.txt").c_str(), 1);
  rights::M_SMTP = "smtp.firma.pl";
  ASSERT_TRUE(sys::make_dirs(sys::resolve("PDF")).ok());
  { std::ofstream(sys::resolve("PDF\\FV_1.PDF")) << "%PDF-1.4"; }
  xbase::WorkArea* zo = store::AREA(3);
  ASSERT_TRUE(zo->set_order(1).ok() && zo->seek(PADR("ODB1", 8)).ok() && zo->found());
  ASSERT_TRUE(*zo->try_lock_record());
  ASSERT_TRUE(zo->put_str("E_MAIL", "biuro@odbiorca.pl").ok());
  ASSERT_TRUE(zo->put_str("E_UWAGI", "XML").ok());
  ASSERT_TRUE(zo->unlock().ok());
  for (const char* nr : {"1", "2"}) {
    dopisz(6, {{"RD", "FV "}, {"NRD", PADL(nr, 8)}, {"DATA", "20240510"}, {"S_Z", "S"}, {"ODB", "ODB1"},
               {"NODB", "ODBIORCA PIERWSZY"}});
    dopisz(5, {{"RD", "FV "}, {"NRD", PADL(nr, 8)}, {"DATA", "20240510"}, {"INDEKS", "A1"}, {"ILOSC", "2"},
               {"CENA", "50"}, {"NB", "N"}, {"PODATEK0", "23"}, {"WARTOSC", "100"}, {"PODATEK", "23"}});
  }
  wpis("FV ", "1", 123, 0);
  wpis("FV ", "2", 123, 0);
  wpis("FV ", "3", 50, 0, {{"DATA", "20240410"}});  // April has no tables here
  klawisze().type({'+', console::kKeyF11, ENTER});
  klawisze().pause(20);  // the four messages pass
  klawisze().type({ESC});
  ASSERT_TRUE(FA_N_ROZLICZANIE("O", "ODB1"));
  ::setenv("PATH", old_path.c_str(), 1);
  rights::M_SMTP = "";
  const auto zapis = sys::read_file(sys::resolve("argv.txt"));
  const std::string xml1 = sys::resolve("FV_XML\\FV-1.XML").string();
  const std::string xml2 = sys::resolve("FV_XML\\FV-2.XML").string();
  // Per mail: the subject and the list of files.
  EXPECT_EQ(zapis ? *zapis : "", "Faktura FV-1 " + sys::resolve("PDF\\FV_1.PDF").string() + "," + xml1 +
                                     "\nFaktura FV-2 " + xml2 + "\n");
  const auto x = tax::read_xml_file(xml2);
  ASSERT_TRUE(x.ok()) << x.error().message();
  EXPECT_EQ(x->child("Razem")->child("Brutto")->text, "123.00");
  const auto& k = komunikaty();
  EXPECT_NE(std::find(k.begin(), k.end(), "Nie zapisalem faktury XML FV-3"), k.end()) << ::testing::PrintToString(k);
  EXPECT_NE(std::find(k.begin(), k.end(), "Brak PDF\\FV_3.PDF"), k.end());
  EXPECT_NE(std::find(k.begin(), k.end(), "Wyslano faktur: 2"), k.end());
}

TEST_F(EkranyTest, ACashReceiptTypedAsNineIsSavedAsSixAndThreeOpensItsCorrection) {
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(zapisz("KP ", 0, 10 * i).ok);
  M_KTO = "O";
  M_ODB = PADR("ODB1", 8);
  store::SELECT(1);  // not a register: the document's partner
  // Code (Enter keeps "KP "), number 9, the date kept, the text, the amount,
  // "CZY DANE SA POPRAWNE ?" yes, Wyjscie, "CZY ZAPAMIETAC DOWOD ?" yes.
  klawisze().type({ENTER});
  klawisze().type_text("9");
  klawisze().type({ENTER, ENTER, ENTER, ENTER});
  klawisze().type_text("WPLATA");
  klawisze().type({ENTER});
  klawisze().type_text("25");
  klawisze().type({ENTER, 'T', _END, ENTER, 'T'});
  EXPECT_TRUE(EW_NAL_ZOB(true));
  EXPECT_DOUBLE_EQ(liczba(6, "KP " + NRD_TEKST(6), "KWOTA"), 25);
  EXPECT_EQ(ile(6, "KP " + NRD_TEKST(9)), 0);
  niezmiennik();

  // 3 typed: an operator with right 1 is asked and corrects it; without the
  // right it is refused.
  struct Przypadek {
    char prawo1;
    double kwota;
    const char* komunikat;
  };
  for (const Przypadek& p :
       {Przypadek{'T', 33, "POPRAWIONO DOWOD"}, Przypadek{'N', 33, "ZABLOKOWANA POPRAWA"}}) {
    SCOPED_TRACE(p.prawo1);
    rights::M_PRAWA[0] = p.prawo1;
    komunikaty().clear();
    klawisze().type({ENTER});
    klawisze().type_text("3");
    klawisze().type({ENTER});
    if (p.prawo1 == 'T') {
      klawisze().type({'T', ENTER, ENTER, ENTER, ENTER});
      klawisze().type_text("33");
      klawisze().type({ENTER, 'T', _END, ENTER, 'T'});
      EXPECT_TRUE(EW_NAL_ZOB(true));
    } else {
      klawisze().pause(10);  // after the two refusals' windows
      klawisze().type({ESC});
      EXPECT_FALSE(EW_NAL_ZOB(true));
    }
    EXPECT_DOUBLE_EQ(liczba(6, "KP " + NRD_TEKST(3), "KWOTA"), p.kwota);
    EXPECT_NE(std::find(komunikaty().begin(), komunikaty().end(), p.komunikat), komunikaty().end());
    niezmiennik();
  }
}

// F3 on marked purchase invoices: the transfer order, ordinary or split,
// printed from the company account chosen and dated as moved with "DATA:";
// the header keeps the account's number.
TEST_F(EkranyTest, ATransferOrderTakesTheChosenKindAccountAndDate) {
  struct Przypadek {
    const char* nazwa;
    std::vector<int> rodzaj, konto, data;  // keys in the three choices
    int nr_banku;
    const char* dzien;
    bool podzielona;
    const char* rachunek;
  };
  const std::vector<int> maj15 = {'1', '5', '0', '5', '2', '0', '2', '4', ENTER};
  const std::vector<Przypadek> przypadki = {
      {"split, second account, 15.05", {KK_D, ENTER}, {KK_D, ENTER}, maj15, 2, "20240515", true,
       "22 2222 0000"},
      {"ordinary, Esc on both", {ENTER}, {ESC}, {ESC}, 0, "20240520", false, "11 1111 0000"},
  };
  for (const Przypadek& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    SetUp();
    { std::ofstream(sys::resolve("NR_BANKU.TXT")) << "x"; }
    utworz_ze_znacznikami(6, "dowod", {"NR_BANKU.TXT"});
    xbase::WorkArea* f = store::AREA(1);
    ASSERT_TRUE(f->go_top().ok() && *f->try_lock_record());
    for (auto [pole, wartosc] : {std::pair{"BODB", "BANK A"}, {"NRBO", "11 1111 0000"},
                                 {"BODB1", "BANK B"}, {"NRBO1", "22 2222 0000"}}) {
      ASSERT_TRUE(f->put_str(pole, wartosc).ok());
    }
    ASSERT_TRUE(f->unlock().ok());
    wpis("FZ ", "1", 0, 246, {}, "DOST1", 103, "D");
    dopisz(6, {{"RD", "FZ "}, {"NRD", PADL("1", 8)}, {"KTO", "D"}, {"ODB", "DOST1"}, {"MAG", "1"},
               {"VAT", "46"}, {"DATA", "20240510"}});
    // Mark, F3, the transfer order, then the kind, the account and the date;
    // Esc leaves the printout, and the screen without settling.
    klawisze().type({'+', F3, ENTER});
    for (const auto* klawisze_wyboru : {&p.rodzaj, &p.konto, &p.data}) {
      for (int k : *klawisze_wyboru) klawisze().type(k);
    }
    klawisze().type({ESC, ESC, 'N'});
    ASSERT_TRUE(FA_N_ROZLICZANIE("D", "DOST1"));
    const std::string pp = "PP " + std::string(8, ' ');
    EXPECT_DOUBLE_EQ(liczba(6, pp, "KWOTA"), 246);
    EXPECT_DOUBLE_EQ(liczba(6, pp, "NR_BANKU"), p.nr_banku);
    EXPECT_EQ(tekst(6, pp, "DATA"), p.dzien);
    EXPECT_EQ(tekst(7, pp, "DATA"), p.dzien);
    const std::string w = sys::read_file(sys::resolve(print::plik_podgladu())).value();
    EXPECT_EQ(w.find("MECHANIZM PODZIELONEJ PLATNOSCI") != std::string::npos, p.podzielona) << w;
    EXPECT_NE(w.find(std::string("Rachunek zleceniodawcy: ") + p.rachunek), std::string::npos) << w;
    niezmiennik();
    TearDown();
  }
}

// Alt-F3: the marked issue notes go to a new invoice through the document
// cycle; the screen then shows the entries as the posting left them.
TEST_F(EkranyTest, AltF3MakesAnInvoiceOfTheMarkedIssueNotesAndShowsTheNewEntries) {
  wpis("FV ", "1", 100, 0, {{"DATA", "20240502"}});
  wpis("WZ ", "5", 20, 0, {{"DATA", "20240503"}});
  wpis("WZ ", "7", 30, 0, {{"DATA", "20240504"}});
  std::vector<std::string> wezwania;
  FAKTURA_ZBIORCZA = [&](std::string_view kto, std::string_view odb, std::string_view uwagi) {
    wezwania.push_back(std::string(kto) + "|" + std::string(odb) + "|" + std::string(uwagi));
    // As the posting leaves them: the invoice's entry in place of the notes'.
    for (const char* nr : {"5", "7"}) {
      xbase::WorkArea* fa = store::AREA(7);
      ASSERT_TRUE(fa->set_order(1).ok() && fa->seek("WZ " + PADL(nr, 8)).ok() && fa->found());
      ASSERT_TRUE(*fa->try_lock_record() && fa->delete_record().ok() && fa->unlock().ok());
    }
    xbase::WorkArea* zo = store::AREA(3);
    ASSERT_TRUE(zo->set_order(1).ok() && zo->seek(PADR("ODB1", 8)).ok() && zo->found());
    ASSERT_TRUE(*zo->try_lock_record() && zo->put_num("OBWN", zo->num("OBWN") - 50).ok() &&
                zo->unlock().ok());
    wpis("FV ", "9", 50, 0, {{"DATA", "20240520"}});
  };
  // Alt-F3 with nothing marked, then with the invoice and both notes marked.
  klawisze().type({console::key_alt_f(3)});
  klawisze().pause(10);
  klawisze().type({'+', console::key_alt_f(3)});
  std::vector<std::string> ekran;
  klawisze().on_idle([&, n = 0]() mutable {
    if (n++ > 0) return false;
    for (int r = 3; r < 8; ++r) ekran.push_back(klawisze().row_text(r));
    klawisze().type(ESC);
    return true;
  });
  ASSERT_TRUE(FA_N_ROZLICZANIE("O", "ODB1"));
  FAKTURA_ZBIORCZA = nullptr;
  EXPECT_NE(std::find(komunikaty().begin(), komunikaty().end(), "ZAZNACZ DOWODY WZ"), komunikaty().end());
  EXPECT_EQ(wezwania, std::vector<std::string>{"O|ODB1    |WZ 5,7"});
  std::string widok;
  for (const std::string& w : ekran) widok += w + "\n";
  EXPECT_NE(widok.find("FV -       9"), std::string::npos) << widok;
  EXPECT_EQ(widok.find("WZ -"), std::string::npos) << widok;
  niezmiennik();
}

TEST_F(EkranyTest, DeletingAnEntryNeedsTheSupervisorPassword) {
  struct Przypadek {
    const char* haslo;
    int zostaje;  // entries FV 1 left open
  };
  for (const Przypadek& p : {Przypadek{"ZLE", 1}, Przypadek{"NADZOR1", 0}}) {
    SCOPED_TRACE(p.haslo);
    SetUp();
    haslo_nadzoru();
    wpis("FV ", "1", 100, 0, {{"DATA", "20240502"}});
    wpis("FV ", "2", 40, 0, {{"DATA", "20240503"}});
    klawisze().type({console::key_ctrl_f(8), 'T'});
    haslo(p.haslo);
    klawisze().pause(10);  // after the message windows
    klawisze().type(ESC);
    ASSERT_TRUE(FA_N_ROZLICZANIE("O", "ODB1"));
    EXPECT_EQ(ile(7, "FV " + PADL("1", 8)), p.zostaje);
    niezmiennik();
    TearDown();
  }
}

// Alt-F4 corrects the current entry's amount only after the supervisor
// password; the card follows the entry.
TEST_F(EkranyTest, CorrectingAnEntrysAmountNeedsTheSupervisorPassword) {
  for (const auto& [podane, kwota] : {std::pair{"ZLE", 100.0}, {"NADZOR1", 80.0}}) {
    SCOPED_TRACE(podane);
    SetUp();
    haslo_nadzoru();
    wpis("FV ", "1", 100, 0);
    klawisze().type({console::key_alt_f(4)});
    haslo(podane);
    if (kwota == 80.0) {
      // The debit typed anew; the credit, currency and rate kept.
      klawisze().type_text("80");
      klawisze().type({ENTER, ENTER, ENTER, ENTER});
    }
    klawisze().pause(10);  // after the message windows
    klawisze().type(ESC);
    ASSERT_TRUE(FA_N_ROZLICZANIE("O", "ODB1"));
    EXPECT_DOUBLE_EQ(liczba(7, "FV " + PADL("1", 8), "OBWN"), kwota);
    niezmiennik();
    TearDown();
  }
}

// Alt-F8 in the register: the partner's pairings go after the supervisor
// password; another partner's stay.
TEST_F(EkranyTest, RemovingPairingsNeedsTheSupervisorPassword) {
  struct Przypadek {
    const char* haslo;
    const char* zap;  // ODB1's entries afterwards
    const char* komunikat;
  };
  for (const Przypadek& p : {Przypadek{"ZLE", "R", "NIE MASZ PRAWA"},
                             Przypadek{"NADZOR1", " ", "Zmienic okres obrachunkowy i zamknac"}}) {
    SCOPED_TRACE(p.haslo);
    SetUp();
    haslo_nadzoru();
    wpis("FV ", "1", 100, 0, {{"ZAP", "R"}});
    wpis("KP ", "1", 0, 100, {{"ZAP", "R"}});
    wpis("FV ", "2", 50, 0, {{"ZAP", "R"}}, "ODB2");
    klawisze().type({'T'});
    haslo(p.haslo);
    ASSERT_TRUE(KLAWISZ_REJESTRU("Kasowanie parowan", 'O', "ODB1    "));
    EXPECT_EQ(tekst(7, "FV " + PADL("1", 8), "ZAP"), p.zap);
    EXPECT_EQ(tekst(7, "KP " + PADL("1", 8), "ZAP"), p.zap);
    EXPECT_EQ(tekst(7, "FV " + PADL("2", 8), "ZAP"), "R");
    EXPECT_NE(std::find(komunikaty().begin(), komunikaty().end(), p.komunikat), komunikaty().end());
    niezmiennik();
    TearDown();
  }
}

// Alt-F2 in the register: the balance confirmation of the card, or of every
// card with its tax number.
TEST_F(EkranyTest, ABalanceConfirmationTakesTheCardOrEveryCardOfItsTaxNumber) {
  struct Przypadek {
    const char* nazwa;
    std::vector<int> wybor;
    bool fv4;
    const char* saldo;
  };
  for (const Przypadek& p : {Przypadek{"by code", {ENTER}, false, "70.00"},
                             Przypadek{"by tax number", {KK_D, ENTER}, true, "120.00"}}) {
    SCOPED_TRACE(p.nazwa);
    SetUp();
    kontrahent(3, "ODB3", {{"REGON", "525-000-00-01"}});  // ODB1's tax number written otherwise
    wpis("FV ", "1", 100, 0);
    wpis("KP ", "1", 0, 30);
    wpis("FV ", "4", 50, 0, {}, "ODB3");
    wpis("FV ", "9", 70, 0, {}, "ODB2");
    for (int k : p.wybor) klawisze().type(k);
    klawisze().type(ESC);  // leaves the preview
    ASSERT_TRUE(KLAWISZ_REJESTRU("Potwierdzenie salda", 'O', "ODB1    "));
    const std::string w = sys::read_file(sys::resolve(print::plik_podgladu())).value();
    EXPECT_NE(w.find("POTWIERDZENIE SALDA"), std::string::npos) << w;
    EXPECT_NE(w.find("ODBIORCA PIERWSZY"), std::string::npos) << w;
    EXPECT_NE(w.find("FV -       1"), std::string::npos) << w;
    EXPECT_EQ(w.find("FV -       4") != std::string::npos, p.fv4) << w;
    EXPECT_EQ(w.find("FV -       9"), std::string::npos) << w;
    EXPECT_NE(w.find(std::string("Saldo na nasza korzysc     : ") + p.saldo + " PLN"), std::string::npos) << w;
    TearDown();
  }
}

TEST_F(EkranyTest, TheUnsettledListPrintsEveryOpenEntryInZlotyWithTheBalance) {
  wpis("FV ", "1", 100, 0);
  wpis("FV ", "2", 10, 0, {{"WALUTA", "EUR"}, {"KURS", "4.25"}});
  wpis("KP ", "1", 0, 30);
  wpis("FV ", "3", 55, 0, {}, "ODB2");  // another partner
  ASSERT_TRUE(print::INITDRUK("rob\\wydruk01.prn").ok());
  DRUK_NIEROZLICZONYCH("O", "ODB1");
  ASSERT_TRUE(print::CLOSEDRUK().ok());
  const std::string w = sys::read_file(sys::resolve("rob\\wydruk01.prn")).value();
  EXPECT_NE(w.find("FV -       1"), std::string::npos);
  EXPECT_EQ(w.find("FV -       3"), std::string::npos);
  EXPECT_NE(w.find("          142.50           30.00"), std::string::npos) << w;
  EXPECT_NE(w.find("          112.50"), std::string::npos) << "the balance";
}

}  // namespace
}  // namespace velt::money::testing
