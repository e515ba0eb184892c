// The month's document list: the value column per kind of document, the
// duplicates reported but kept, an archived month left untouched, and the
// cash counter given back by the deletion of its last document.
#include <cctype>
#include <filesystem>
#include <cstdlib>
#include <map>

#include "documents/dokumenty.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "registers/numbering.h"
#include "store/workspace.h"
#include "ui/browser.h"

namespace velt::documents::testing {
namespace {

TEST(ListValue, PerKindOfDocument) {
  struct Case {
    const char* what;
    WartosciNaglowka n;
    double want;
  };
  const std::vector<Case> cases = {
      {"internal X: its lines", {"PX ", "X", "1", 100, 23, 1, 2, 3, 4, 77.5}, 77.5},
      {"internal Y: its lines", {"PY ", "Y", "1", 100, 23, 1, 2, 3, 4, 12}, 12},
      {"purchase", {"PZ ", "Z", "1", 100, 23, 0.02, 0.01, 0, 0, 0}, 123.02},
      {"sale", {"FV ", "S", "1", 100, 23, 0.02, 0.01, 0, 0, 0}, 123.03},
      {"cash document", {"KP ", "D", "0", 100, 23, 0, 0, 55.5, 0, 0}, 55.5},
      {"PR+", {"PR+", "D", "1", 100, 23, 0, 0, 0, 66, 0}, 66},
      {"PR-", {"PR-", "D", "1", 100, 23, 0, 0, 0, 67, 0}, 67},
      {"other", {"WZ ", "D", "1", 100, 23, 5, 5, 0, 0, 0}, 123},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NETTO_LISTY(c.n), c.want) << c.what;
}

TEST(ListFilter, EmptyFieldsDoNotFilter) {
  WierszListy w;
  w.rd = "FV ", w.odb = "ODB1    ", w.oper = "3", w.spz = "P", w.komu = "JAN     ";
  w.auto_ = "WX123   ", w.kier = "PN ", w.trasa = "T1      ", w.regon = "526-025-09-95";
  struct Case {
    const char* what;
    std::function<void(FiltrListy&)> set;
    bool want;
  };
  const std::vector<Case> cases = {
      {"nothing", [](FiltrListy&) {}, true},
      {"type", [](FiltrListy& f) { f.rd = "FV "; }, true},
      {"other type", [](FiltrListy& f) { f.rd = "PZ "; }, false},
      {"partner", [](FiltrListy& f) { f.odb = "ODB2    "; }, false},
      {"operator in the list", [](FiltrListy& f) { f.operatorzy = "135       "; }, true},
      {"operator not in it", [](FiltrListy& f) { f.operatorzy = "12        "; }, false},
      {"keeper", [](FiltrListy& f) { f.komu = "JAN     "; }, true},
      {"other car", [](FiltrListy& f) { f.auto_ = "WX999   "; }, false},
      {"payment", [](FiltrListy& f) { f.spz = "G"; }, false},
      {"direction", [](FiltrListy& f) { f.kier = "PN "; }, true},
      {"route", [](FiltrListy& f) { f.trasa = "T2      "; }, false},
      {"tax number among those typed", [](FiltrListy& f) { f.nip = "1111111111 5260250995"; },
       true},
      {"another tax number", [](FiltrListy& f) { f.nip = "1111111111"; }, false},
  };
  for (const Case& c : cases) {
    FiltrListy f;
    c.set(f);
    EXPECT_EQ(W_FILTRZE(w, f), c.want) << c.what;
  }
  // A cash desk sees only its operator's cash documents.
  rights::TOJESTKASA = true;
  rights::M_NR = "3";
  EXPECT_FALSE(W_FILTRZE(w, {}));
  w.spz = "G";
  EXPECT_TRUE(W_FILTRZE(w, {}));
  rights::M_NR = "4";
  EXPECT_FALSE(W_FILTRZE(w, {}));
  rights::TOJESTKASA = false;
  rights::M_NR = " ";
}

// Every file of the data directory with its bytes.
std::map<std::string, std::string> pliki(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    auto r = sys::read_file(e.path());
    out[e.path().string()] = r ? *r : "<unreadable>";
  }
  return out;
}

class ListTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    for (const char* nrd : {"       8", "       8", "       9"}) {
      append("24\\06\\dowod", {{"RD", "FV "},
                               {"NRD", nrd},
                               {"R_P", "R"},
                               {"S_Z", "S"},
                               {"MAG", "1"},
                               {"ODB", "ODB1"},
                               {"DATA", "20240610"},
                               {"NETTO", "100"},
                               {"VAT", "23"}});
    }
  }
};

TEST_F(ListTest, DuplicatesAreReportedAndKept) {
  open();
  const std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].uwaga, "");
  EXPECT_EQ(w[1].uwaga, "duplikat");
  EXPECT_DOUBLE_EQ(w[0].netto, 123);
  store::ZAMKNIJ_WSZYSTKO();
  // Both headers are still there, undeleted; the incident log names them.
  auto dowod =
      xbase::WorkArea::open(sys::resolve("24\\06\\dowod.dbf").string(), "d", {.read_only = true});
  ASSERT_TRUE(dowod.ok());
  int naglowki = 0;
  for ((void)(*dowod)->go_top(); !(*dowod)->eof(); (void)(*dowod)->skip(1)) {
    EXPECT_FALSE((*dowod)->deleted());
    ++naglowki;
  }
  EXPECT_EQ(naglowki, 3);
  bool w_logu = false;
  for (const auto& [name, bytes] : pliki(dir_.path()))
    if (name.find("2024_06") != std::string::npos && bytes.find("FV        8") != std::string::npos)
      w_logu = true;
  EXPECT_TRUE(w_logu);
}

// The explicit repair: right 1, a confirmation, the header marked and
// deleted, a log line; the other header of the number stays.
TEST_F(ListTest, DuplicateRemovedOnlyByTheExplicitRepair) {
  open();
  std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 3u);
  EXPECT_FALSE(USUN_DUPLIKAT(w[0]));  // not a duplicate
  rights::M_PRAWA[0] = 'N';
  EXPECT_FALSE(USUN_DUPLIKAT(w[1]));
  EXPECT_TRUE(saw("ZBYT MA"));
  rights::M_PRAWA[0] = 'T';
  steps({{'T'}});
  ASSERT_TRUE(USUN_DUPLIKAT(w[1]));
  EXPECT_NE(dir_.read("log/2024_06.txt").find("usuniety podwojny naglowek (rekord 2)"),
            std::string::npos);
  w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].nrd, "       8");
  EXPECT_EQ(w[0].uwaga, "");
}

// The card's keeper stands in for a header without one, in the row and
// in the filter; the header is not written.
TEST_F(ListTest, FilterByTheCardsKeeper) {
  {
    auto zo =
        xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "z", {.exclusive = true});
    ASSERT_TRUE(zo.ok());
    ASSERT_TRUE((*zo)->go_top().ok());
    ASSERT_TRUE((*zo)->put_str("KOMU", "OPIEK1").ok());
    ASSERT_TRUE((*zo)->close().ok());
  }
  append("24\\06\\dowod", {{"RD", "FV "},
                           {"NRD", "      10"},
                           {"R_P", "R"},
                           {"S_Z", "S"},
                           {"MAG", "1"},
                           {"ODB", "INNY"},
                           {"DATA", "20240610"}});
  open();
  FiltrListy f;
  f.komu = PADR("OPIEK1", 8);
  const std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10), {}, f);
  ASSERT_EQ(w.size(), 3u);
  for (const WierszListy& x : w) EXPECT_EQ(ALLTRIM(x.odb), "ODB1");
  EXPECT_EQ(KOP_DDMMRR(Date::from_ymd(2024, 6, 10)).size(), 4u);
}

// A sale to a customer with a delivery place shows the place.
TEST_F(ListTest, DeliveryPlaceInsteadOfTheName) {
  {
    auto zo =
        xbase::WorkArea::open(sys::resolve("24\\06\\zo.dbf").string(), "z", {.exclusive = true});
    ASSERT_TRUE(zo.ok());
    ASSERT_TRUE((*zo)->go_top().ok());
    ASSERT_TRUE((*zo)->put_str("MIEJSCE", "SKLEP NR 2").ok());
    ASSERT_TRUE((*zo)->put_str("MIEJSCE2", "UL. POLNA 1").ok());
    ASSERT_TRUE((*zo)->close().ok());
  }
  open();
  const std::vector<WierszListy> w = KOP_DDMMRR(Date::from_ymd(2024, 6, 10));
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(TRIM(w[0].nodb), "SKLEP NR 2 UL. POLNA 1");
}

TEST_F(ListTest, ArchivedMonthListChangesNothing) {
  open();
  store::HH_ARC = "24\\06";
  const auto przed = pliki(dir_.path());
  // The day picker on the 10th, the filter form, the list browsed and
  // left; the e-invoice keys do nothing here either.
  KSEF_GENERUJ = [](const DokumentKsef&, bool) -> bool { throw std::logic_error("generated"); };
  steps({{ENTER},
         {PGDN},
         {KK_D, ' ', '+'},
         {PGDN},
         {console::key_ctrl_f(8), ui::browse_key(F10), ui::browse_key(console::key_alt_f(10)), '-',
          ESC}});
  OTB_RAP(true);
  KSEF_GENERUJ = nullptr;
  store::ZAMKNIJ_WSZYSTKO();
  // The list's work table is the workstation's, in "rob" of the working
  // directory; every other file is as it was.
  auto po = pliki(dir_.path());
  EXPECT_EQ(po.erase((dir_.path() / "rob/dowod01.dbf").string()), 1u);
  EXPECT_EQ(po, przed);
  EXPECT_NE(row(24).find("ESC-powrot"), std::string::npos);
  EXPECT_EQ(row(24).find("F8-Kasowanie"), std::string::npos);
}

// "+" marks the work table's rows matching its form and unmarks the
// others; all fields empty marks every row.
TEST_F(DocsTest, PlusMarksTheMatchingRowsAndUnmarksTheOthers) {
  append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "       1"}, {"MAG", "1"}, {"ODB", "X1"},
                           {"DATA", "20240610"}, {"SPZ", "G"}, {"OPERATOR", "1"},
                           {"AUTO", "WA123"}});
  append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "       2"}, {"MAG", "1"}, {"ODB", "X1"},
                           {"DATA", "20240610"}, {"SPZ", "P"}, {"OPERATOR", "2"},
                           {"KOMU", "OP1"}});
  append("24\\06\\dowod", {{"RD", "FV "}, {"NRD", "       3"}, {"MAG", "1"}, {"ODB", "X1"},
                           {"DATA", "20240611"}, {"SPZ", "G"}, {"OPERATOR", "1"}});
  open();
  ASSERT_EQ(KOP_DDMMRR(Date(), "FV ").size(), 3u);
  const Date d10 = Date::from_ymd(2024, 6, 10);
  struct Case {
    Date data;
    const char *spz, *oper, *auto_, *komu;
    int n;
    std::vector<bool> want;
  };
  const std::vector<Case> cases = {
      {Date(), " ", " ", "", "", 3, {true, true, true}},  // all fields empty: every row
      {d10, " ", " ", "", "", 2, {true, true, false}},
      {Date(), "G", " ", "", "", 2, {true, false, true}},
      {d10, "G", "2", "", "", 0, {false, false, false}},
      {Date(), " ", " ", "WA123", "", 1, {true, false, false}},
      {Date(), " ", " ", "", "OP1", 1, {false, true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZAZNACZ(c.data, c.spz, c.oper, c.auto_, c.komu), c.n);
    const std::vector<WierszListy> w = WIERSZE_LISTY();
    ASSERT_EQ(w.size(), 3u);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].zaznaczony, c.want[i]) << i;
  }
}

// Deleting the last cash receipt gives its number back to the series of
// the company record; an earlier one leaves a gap.
TEST_F(DocsTest, DeletingCashReceiptsAndTheSeries) {
  for (const char* nrd : {"       2", "       3"}) {
    append("24\\06\\dowod", {{"RD", "KP "},
                             {"NRD", nrd},
                             {"R_P", "P"},
                             {"S_Z", "D"},
                             {"KTO", "O"},
                             {"ODB", "ODB1"},
                             {"MAG", "0"},
                             {"DATA", "20240610"},
                             {"KWOTA", "10"}});
  }
  {
    auto f = xbase::WorkArea::open(sys::resolve("firma.dbf").string(), "f", {.exclusive = true});
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE((*f)->go_top().ok());
    ASSERT_TRUE((*f)->put_num("KP", 3).ok());
    ASSERT_TRUE((*f)->close().ok());
  }
  open();
  auto seria = [] {
    xbase::WorkArea* f = store::AREA(1);
    EXPECT_TRUE(f != nullptr && f->go_top().ok());
    return f == nullptr ? -1.0 : f->num("KP");
  };
  std::vector<WierszListy> w = KOP_DDMMRR(Date(), "KP ");
  ASSERT_EQ(w.size(), 2u);
  // The earlier one first: the series stays at 3.
  steps({{'T'}, {'T'}});
  ASSERT_TRUE(KAS_RAP(w[0], F8));
  EXPECT_EQ(seria(), 3);
  ASSERT_TRUE(KAS_RAP(w[1], F8));
  EXPECT_EQ(seria(), 2);
  EXPECT_TRUE(KOP_DDMMRR(Date(), "KP ").empty());
  // Without right 1 nothing is deleted.
  rights::M_PRAWA[0] = 'N';
  EXPECT_FALSE(KAS_RAP(w[0], F8));
  EXPECT_TRUE(saw("ZBYT MA"));
}

}  // namespace
}  // namespace velt::documents::testing

namespace velt::documents::testing {
namespace {

// Esc while the lines print stops the printout: no preview, no new PDF of
// a type that keeps PDFs, and the PDF kept before is put back untouched.
TEST_F(DocsTest, AStoppedPrintoutFromTheListMakesNoPdf) {
  append("24\\06\\slow", {{"RD", "FD "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                          {"CUV", "U"}, {"OPIS", "FAKTURA PDF"}});
  append("24\\06\\dowod", {{"RD", "FD "}, {"NRD", "       8"}, {"R_P", "R"}, {"S_Z", "S"},
                           {"MAG", "1"}, {"ODB", "ODB1"}, {"NODB", "FIRMA ODBIORCA"},
                           {"DATA", "20240610"}, {"SPZ", "G"}});
  append("24\\06\\dow", {{"RD", "FD "}, {"NRD", "       8"}, {"LP", "  1"}, {"MAG", "1"},
                         {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"}, {"ILOSC", "3"}, {"CENA", "10"},
                         {"WARTOSC", "30"}, {"PODATEK", "6.9"}, {"NB", "N"}, {"PODATEK0", "23"}});
  ASSERT_TRUE(sys::make_dirs(sys::resolve("pdf")).ok());
  ASSERT_TRUE(sys::write_file_atomic(dir_.path() / "pdf/fd_8.pdf", "STARY").ok());
  open();
  std::vector<WierszListy> w = KOP_DDMMRR(Date(), "FD ");
  ASSERT_EQ(w.size(), 1u);
  screen_->type(ESC);  // waiting when the lines print
  EXPECT_FALSE(WYDRUK_Z_LISTY(w[0]));
  EXPECT_EQ(dir_.read("pdf/fd_8.pdf"), "STARY");
  EXPECT_FALSE(sys::file_exists(dir_.path() / "pdf/fd_8.bak"));
  EXPECT_NE(dir_.read("rob/druk01.prn").find("PRZERWANO WYDRUK 3"), std::string::npos);
}

// Enter on a cash document prints its form again, as a copy.
TEST_F(DocsTest, EnterOnCashDocumentPrintsItsFormAgain) {
  append("24\\06\\dowod", {{"RD", "KP "}, {"NRD", "       2"}, {"R_P", "P"}, {"S_Z", "D"},
                           {"KTO", "O"}, {"ODB", "ODB1"}, {"MAG", "0"}, {"DATA", "20240610"},
                           {"KWOTA", "12.5"}, {"ODBIORCA", "ZA TOWAR"}});
  open();
  std::vector<WierszListy> w = KOP_DDMMRR(Date(), "KP ");
  ASSERT_EQ(w.size(), 1u);
  steps({{ESC}, {ESC}, {ESC}});
  EXPECT_TRUE(WYDRUK_Z_LISTY(w[0]));
  const std::string wydruk = dir_.read("rob/wydruk01.prn");
  EXPECT_NE(wydruk.find("KOPIA"), std::string::npos) << wydruk;
  EXPECT_NE(wydruk.find("12.50"), std::string::npos) << wydruk;
}

// Enter on a trade document: a PDF kept of it before is set aside while
// the printout runs; a type that keeps PDFs writes a new one (the old one
// stays beside it), another gets its old one back untouched.
TEST_F(DocsTest, EnterSetsAnEarlierPdfAside) {
  append("24\\06\\slow", {{"RD", "FD "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                          {"CUV", "U"}, {"OPIS", "FAKTURA PDF"}});
  for (const char* rd : {"FV ", "FD "}) {
    append("24\\06\\dowod", {{"RD", rd}, {"NRD", "       8"}, {"R_P", "R"}, {"S_Z", "S"},
                             {"MAG", "1"}, {"ODB", "ODB1"}, {"NODB", "FIRMA ODBIORCA"},
                             {"DATA", "20240610"}, {"SPZ", "G"}});
    append("24\\06\\dow", {{"RD", rd}, {"NRD", "       8"}, {"LP", "  1"}, {"MAG", "1"},
                           {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"}, {"ILOSC", "3"},
                           {"CENA", "10"}, {"WARTOSC", "30"}, {"PODATEK", "6.9"}, {"NB", "N"},
                           {"PODATEK0", "23"}});
  }
  ASSERT_TRUE(sys::make_dirs(sys::resolve("pdf")).ok());
  open();
  struct Case {
    const char* rd;
    bool nowy;
  };
  for (const Case& c : std::vector<Case>{{"FV ", false}, {"FD ", true}}) {
    SCOPED_TRACE(c.rd);
    std::string nazwa = "pdf/" + ALLTRIM(c.rd) + "_8";  // names are kept in lower case
    for (char& ch : nazwa) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(sys::write_file_atomic(dir_.path() / (nazwa + ".pdf"), "STARY").ok());
    std::vector<WierszListy> w = KOP_DDMMRR(Date(), c.rd);
    ASSERT_EQ(w.size(), 1u);
    // No to the offer of sending a new PDF; Esc for everything else.
    screen_->on_idle([&] {
      bool pytanie = false;
      for (int r = 0; r < 25; ++r)
        pytanie = pytanie || row(r).find("Wyslac na e_mail ?") != std::string::npos;
      screen_->type(pytanie ? 'N' : ESC);
      return true;
    });
    EXPECT_TRUE(WYDRUK_Z_LISTY(w[0]));
    const std::string pdf = dir_.read(nazwa + ".pdf");
    if (c.nowy) {
      EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
      EXPECT_EQ(dir_.read(nazwa + ".bak"), "STARY");
    } else {
      EXPECT_EQ(pdf, "STARY");
      EXPECT_FALSE(sys::file_exists(dir_.path() / (nazwa + ".bak")));
    }
  }
}

// A new PDF written by Enter is offered for sending: Yes, the address of
// the customer's card confirmed, and the outside mailer gets the file by
// its argument vector, with the flat XML invoice for a customer whose mail
// format is "XML".
TEST_F(DocsTest, NewPdfIsOfferedForSending) {
  append("24\\06\\slow", {{"RD", "FD "}, {"R_P", "R"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                          {"CUV", "U"}, {"OPIS", "FAKTURA PDF"}});
  append("24\\06\\dowod", {{"RD", "FD "}, {"NRD", "       8"}, {"R_P", "R"}, {"S_Z", "S"},
                           {"MAG", "1"}, {"ODB", "ODB1"}, {"NODB", "FIRMA ODBIORCA"},
                           {"DATA", "20240610"}, {"SPZ", "G"}});
  append("24\\06\\dow", {{"RD", "FD "}, {"NRD", "       8"}, {"LP", "  1"}, {"MAG", "1"},
                         {"INDEKS", "A1"}, {"NAZWA", "TOWAR A"}, {"ILOSC", "3"}, {"CENA", "10"},
                         {"WARTOSC", "30"}, {"PODATEK", "6.9"}, {"NB", "N"}, {"PODATEK0", "23"}});
  ASSERT_TRUE(sys::make_dirs(sys::resolve("pdf")).ok());
  open();
  xbase::WorkArea* zo = store::AREA(3);
  ASSERT_TRUE(zo->set_order(1).ok() && zo->seek(PADR("ODB1", 8)).ok() && zo->found());
  ASSERT_TRUE(*zo->try_lock_record());
  ASSERT_TRUE(zo->put_str("E_MAIL", "biuro@odbiorca.pl").ok());
  ASSERT_TRUE(zo->put_str("E_UWAGI", "XML").ok());
  ASSERT_TRUE(zo->unlock().ok());
  const std::filesystem::path bin = sys::resolve("bin");
  ASSERT_TRUE(sys::make_dirs(bin).ok());
  ASSERT_TRUE(sys::write_file_atomic(
                  bin / "blat",
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$BLAT_LOG\"\n")
                  .ok());
  std::filesystem::permissions(bin / "blat", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  ::setenv("BLAT_LOG", sys::resolve("argv.txt").c_str(), 1);
  rights::M_SMTP = "smtp.firma.pl";
  std::vector<WierszListy> w = KOP_DDMMRR(Date(), "FD ");
  ASSERT_EQ(w.size(), 1u);
  // Yes to the question, Enter on the address; Esc for everything else.
  screen_->on_idle([&] {
    bool pytanie = false, adres = false;
    for (int r = 0; r < 25; ++r) {
      pytanie = pytanie || row(r).find("Wyslac na e_mail ?") != std::string::npos;
      adres = adres || row(r).find("e_mail:") != std::string::npos;
    }
    screen_->type(pytanie ? 'T' : adres ? ENTER : ESC);
    return true;
  });
  EXPECT_TRUE(WYDRUK_Z_LISTY(w[0]));
  ::setenv("PATH", old_path.c_str(), 1);
  rights::M_SMTP.clear();
  const std::string argv = dir_.read("argv.txt");
  EXPECT_NE(argv.find("-to\nbiuro@odbiorca.pl\n"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-subject\nFaktura FD-8\n"), std::string::npos) << argv;
  EXPECT_NE(LOWER(argv).find("fd_8.pdf," + LOWER(sys::resolve("FV_XML\\FD-8.XML").string()) + "\n"),
            std::string::npos)
      << argv;
  const auto xml = sys::read_file(sys::resolve("FV_XML\\FD-8.XML"));
  ASSERT_TRUE(xml.ok());
  EXPECT_NE(xml->find("<Numer>FD-8</Numer>"), std::string::npos) << *xml;
  EXPECT_TRUE(saw("Wyslano PDF\\FD_8.PDF na biuro@odbiorca.pl"));
}

}  // namespace
}  // namespace velt::documents::testing
