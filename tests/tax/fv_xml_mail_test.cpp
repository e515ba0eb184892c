// The flat XML invoice mailed after posting: a customer whose mail format
// (E_UWAGI or BODB) is "XML" or "KC" gets it, with the PDF when the PDF is
// asked for too, in one mail through a stand-in mailer run by argv; a
// customer without the format gets no XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "print/dowod.h"
#include "rights/rights.h"
#include "tax/fv_xml.h"
#include "tax/tax_fixture.h"
#include "tax/xml_check.h"
#include "trade/ksiegowanie.h"

namespace velt::tax::testing {
namespace {

// A mailer on the PATH that writes its arguments, one a line, to argv.txt.
struct FalszywyMailer {
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  FalszywyMailer() {
    const fs::path bin = sys::resolve("bin");
    EXPECT_TRUE(sys::make_dirs(bin).ok());
    EXPECT_TRUE(sys::write_file_atomic(
                    bin / "blat", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$BLAT_LOG\"\n")
                    .ok());
    fs::permissions(bin / "blat", fs::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    ::setenv("BLAT_LOG", sys::resolve("argv.txt").c_str(), 1);
    rights::M_SMTP = "smtp.firma.pl";
  }
  ~FalszywyMailer() {
    ::setenv("PATH", old_path.c_str(), 1);
    rights::M_SMTP = "";
  }
  FalszywyMailer(const FalszywyMailer&) = delete;
  FalszywyMailer& operator=(const FalszywyMailer&) = delete;
};

TEST(FormatPoczty, WordsOfTheCardChooseWhatIsMailed) {
  const struct {
    const char *e_uwagi, *bodb;
    bool pdf, xml;
  } cases[] = {
      {"PDF", "BANK PKO", true, false},
      {"XML", "", false, true},
      {"xml", "", false, true},
      {"PDF,XML", "", true, true},
      {"", "KC ", false, true},
      {"", "KC", false, true},
      {"", "XML BANK SPOLDZIELCZY", false, true},
      {"FAKTURY XMLOWE", "", false, false},  // not the word
      {"", "BANK KCK", false, false},
      {"", "", false, false},
  };
  for (const auto& c : cases) {
    const print::FormatPoczty f = print::FORMAT_POCZTY(c.e_uwagi, c.bodb);
    EXPECT_EQ(f.pdf, c.pdf) << c.e_uwagi << "|" << c.bodb;
    EXPECT_EQ(f.xml, c.xml) << c.e_uwagi << "|" << c.bodb;
  }
}

class FvXmlMailTest : public TaxTest {
 protected:
  void SetUp() override {
    TaxTest::SetUp();
    karta("1", "A1", 10, 6);
    kontrahent(3, "XML1", {{"E_UWAGI", "XML"}, {"E_MAIL", "xml@klient.pl"}});
    kontrahent(3, "KC1", {{"BODB", "KC "}, {"E_MAIL", "kc@klient.pl"}});
    kontrahent(3, "OBA1", {{"E_UWAGI", "PDF XML"}, {"E_MAIL", "oba@klient.pl"}});
    kontrahent(3, "ZWYKLY", {{"E_MAIL", "biuro@inny.pl"}});
    rights::M_DRUKARKA = "EPSON";
  }
  // Posts a one-line invoice for the customer; its number is returned.
  std::string zaksieguj(const std::string& odb) {
    M_RD = "FV ";
    M_NRD = std::string(8, ' ');
    M_ODB = PADR(odb, 8);
    M_SPZ = "G";
    linia("1", "A1", 2, 10);
    EXPECT_TRUE(trade::REP_DOW_WITH_D().ok);
    return M_NRD;
  }
  static print::PisarzXml pisarz() {
    return [](const std::string& rd, const std::string& nrd) { return FV_XML(rd, nrd, PLIK_FV_XML(rd, nrd)); };
  }
  // The mailer's arguments since the last call ("" when it did not run).
  static std::string argv() {
    const std::string a = czytaj(sys::resolve("argv.txt"));
    fs::remove(sys::resolve("argv.txt"));
    return a;
  }
};

TEST_F(FvXmlMailTest, CustomersOfTheXmlFormatGetTheFlatInvoice) {
  const FalszywyMailer mailer;
  struct Case {
    std::string odb, adres;
    bool pdf, xml;
  };
  for (const Case& k : {Case{"XML1", "xml@klient.pl", false, true}, Case{"KC1", "kc@klient.pl", false, true},
                        Case{"OBA1", "oba@klient.pl", true, true}, Case{"ZWYKLY", "", false, false}}) {
    SCOPED_TRACE(k.odb);
    const std::string nrd = zaksieguj(k.odb);
    const std::string nazwa = "FV-" + ALLTRIM(nrd);
    const fs::path xml = sys::resolve(PLIK_FV_XML("FV ", nrd));
    const fs::path pdf = sys::resolve("PDF\\FV_" + ALLTRIM(nrd) + ".PDF");
    const std::string wynik = print::FAKTURA_PO_ZAPISIE(pisarz());
    EXPECT_EQ(*store::AREA(4)->reccount(), 0u) << "the working lines are left empty";
    if (!k.xml) {
      EXPECT_EQ(wynik, "");
      EXPECT_EQ(argv(), "") << "nothing is mailed";
      EXPECT_FALSE(fs::exists(xml)) << "no XML for a customer without the format";
      continue;
    }
    std::string zalaczniki = (k.pdf ? pdf.string() + "," : "") + xml.string();
    EXPECT_EQ(argv(), sys::resolve("text.txt").string() + "\n-to\n" + k.adres +
                          "\n-server\nsmtp.firma.pl\n-subject\nFaktura " + nazwa + "\n-attach\n" + zalaczniki + "\n");
    EXPECT_EQ(fs::exists(pdf), k.pdf);
    EXPECT_EQ(wynik, k.pdf ? "PDF\\FV_" + ALLTRIM(nrd) + ".PDF" : xml.string());
    // The file mailed is the flat invoice of this document.
    const auto x = read_xml_file(xml.string());
    ASSERT_TRUE(x.ok()) << x.error().message();
    ASSERT_NE(x->child("Numer"), nullptr);
    EXPECT_EQ(x->child("Numer")->text, nazwa);
    ASSERT_NE(x->child("Razem"), nullptr);
    EXPECT_EQ(x->child("Razem")->child("Netto")->text, "20.00");

    // Posted again unchanged: not mailed twice.
    EXPECT_NE(print::FAKTURA_PO_ZAPISIE(pisarz()), "");
    EXPECT_EQ(argv(), "") << "the same version is not sent twice";
  }
  const std::string log = czytaj(sys::resolve("PDF\\WYSLANE.TXT"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

// A customer of the XML format whose invoice cannot be written as XML: the
// failure is named and nothing is mailed.
TEST_F(FvXmlMailTest, AnXmlThatCannotBeWrittenIsSaidAndNothingIsMailed) {
  const FalszywyMailer mailer;
  zaksieguj("XML1");
  const print::PisarzXml zepsuty = [](const std::string&, const std::string&) -> Result<std::string> {
    return make_error("FV_XML", "dysk pelny");
  };
  EXPECT_EQ(print::FAKTURA_PO_ZAPISIE(zepsuty), "");
  EXPECT_EQ(argv(), "");
  const auto powiedziano = [&](std::string_view t) {
    return std::find(komunikaty().begin(), komunikaty().end(), t) != komunikaty().end();
  };
  EXPECT_TRUE(powiedziano("Nie zapisalem faktury XML FV-8")) << ::testing::PrintToString(komunikaty());
  EXPECT_TRUE(powiedziano("dysk pelny"));
}

}  // namespace
}  // namespace velt::tax::testing
