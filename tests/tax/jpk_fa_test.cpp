// JPK_FA and JPK_MAG from collected documents: rate buckets, nets without
// VAT, split payment by goods, cash accounting, one number for both places,
// receipts without lines, warehouse sections; every file checked.
#include <gtest/gtest.h>

#include "core/text.h"
#include "tax/jpk.h"
#include "tax/xml.h"
#include "tax/xml_check.h"
#include "xml_kit.h"

namespace velt::tax {
namespace {

// Builds JPK_FA and JPK_MAG XML from hand-made JpkDok records and checks both schema validity and
// chosen elements. firma, faktura and linia build a full company record, a sale invoice header and
// a line. sumuj fills a document's net, VAT and gross after its buckets and lines are set. The
// JpkFa fixture points SCHEMY_XML at the repository schemas for each test, and zapisz_i_sprawdz
// writes the XML to a scratch directory and runs both validate_xml_file and the shared kit's check
// on it. PODZIELONA_PLATNOSC is tested alone over a table of cases.
JpkFirma firma() {
  JpkFirma f;
  f.podatnik.kod_us = "1471";
  f.podatnik.nip = "5261040828";
  f.nazwa = "HURTOWNIA & SYN"_cp;
  f.regon = "012345678";
  f.woj = "MAZOWIECKIE";
  f.pow = "Warszawa";
  f.gmina = "Warszawa";
  f.ulica = "Prosta";
  f.nr_domu = "1";
  f.miejscowosc = "Warszawa";
  f.kod_pocztowy = "00-001";
  f.poczta = "Warszawa";
  return f;
}

JpkDok faktura(const std::string& nrd, const Date& d) {
  JpkDok x;
  x.r_p = "R";
  x.s_z = "S";
  x.rd = "FV ";
  // Stored numbers are left-padded to eight characters; nr_fv is the printed number.
  x.nrd = PADL(nrd, 8);
  x.data = d;
  x.nodb = "Odbiorca";
  x.nip = "7740001454";
  x.nr_fv = "FV-" + nrd;
  x.spz = "P";
  x.opis = "FAKTURA VAT";
  return x;
}

JpkLinia linia(const std::string& kod, double netto, double vat, double ilosc = 2) {
  JpkLinia l;
  l.mag = "1";
  l.indeks = "T1";
  l.nazwa = "Towar";
  l.jm = "szt";
  l.nb = "N";
  l.podatek0 = kod;
  l.ilosc = ilosc;
  // Unit price derived from the net: with the default quantity 2, a net of 100 gives 50.
  l.cena = netto / ilosc;
  l.wartosc = netto;
  l.podatek = vat;
  return l;
}

void sumuj(JpkDok& d) {
  d.netto = d.suma_netto();
  // Only the four VAT buckets are added; the 0 %, exempt and not-taxable nets carry no VAT.
  d.podatek = d.p_22 + d.p_07 + d.p_03 + d.p_12;
  d.brutto = d.netto + d.podatek;
}

class JpkFa : public ::testing::Test {
 protected:
  void SetUp() override { SCHEMY_XML = testing::repo_schemas(); }
  // Cleared so the schemas do not leak into tests outside this fixture.
  void TearDown() override { SCHEMY_XML.clear(); }

  void zapisz_i_sprawdz(const std::string& xml, const std::string& name) {
    const auto file = dir / name;
    testing::write_text(file, xml);
    auto c = validate_xml_file(file.string());
    // ok() false means the check could not run, valid false means it ran and found errors; the
    // message shows whichever happened.
    EXPECT_TRUE(c.ok() && c->valid) << (c.ok() ? c->summary() : c.error().message());
    EXPECT_SHARED_VALID(file);
  }
  // The text of the n-th Faktura element.
  static std::string faktura_nr(const std::string& xml, int n) {
    std::size_t at = 0;
    // n counts from 0. Each search starts one past the previous match, and the returned text runs
    // from the opening tag up to, but not including, the closing tag.
    for (int i = 0; i <= n; ++i) at = xml.find("<tns:Faktura>", at + 1);
    return xml.substr(at, xml.find("</tns:Faktura>", at) - at);
  }
  testing::ScratchDir dir;
};

TEST_F(JpkFa, InvoicesCarryEveryBucketAndTheirFlags) {
  const Date d = Date::from_ymd(2024, 5, 10);
  std::vector<JpkDok> docs;
  // 23 % and 5 %: P_13_1 and P_13_3, no P_13_2; 0 %, exempt and outside the
  // country written, so P_15 is the sum of the nets and VATs.
  JpkDok a = faktura("1", d);
  a.n_22 = 100;
  a.p_22 = 23;
  a.n_03 = 50;
  a.p_03 = 2.5;
  a.n_00 = 10;
  a.n_zw = 20;
  a.n_np = 30;
  a.linie = {linia("23", 100, 23), linia(" 5", 50, 2.5), linia(" 0", 10, 0), linia("ZW", 20, 0),
             linia("NP", 30, 0)};
  sumuj(a);
  docs.push_back(a);
  // Split payment: goods marked and 15000 gross by transfer; the same
  // amount without such goods is not; cash accounting from the type.
  JpkDok mpp = faktura("2", d);
  // 12195.13 + 2804.87 = 15000.00 gross, exactly the split-payment amount. The description with
  // "METODA KASOWA" is what P_16 true is checked against.
  mpp.n_22 = 12195.13;
  mpp.p_22 = 2804.87;
  mpp.towar_mpp = true;
  mpp.opis = "FAKTURA VAT METODA KASOWA";
  mpp.linie = {linia("23", 12195.13, 2804.87)};
  sumuj(mpp);
  docs.push_back(mpp);
  // A copy, lines included, differing only in number, goods flag and description, so the false
  // P_18A comes from the flag and nothing else.
  JpkDok bez = mpp;
  bez.nrd = PADL("3", 8);
  bez.nr_fv = "FV-3";
  bez.towar_mpp = false;
  bez.opis = "FAKTURA VAT";
  docs.push_back(bez);
  // A day of receipts: one invoice, no lines.
  JpkDok sd = faktura("12050", d);
  sd.rd = "SD ";
  sd.scalony = true;
  sd.nip.clear();
  sd.nr_fv = "20240510";
  sd.n_22 = 300;
  sd.p_22 = 69;
  sd.linie = {linia("23", 300, 69)};
  sumuj(sd);
  docs.push_back(sd);

  JpkFaPlik f;
  f.od = Date::from_ymd(2024, 5, 1);
  f.do_ = Date::from_ymd(2024, 5, 31);
  f.firma = firma();
  f.dok = &docs;
  f.utworzono = 1717400000;
  auto xml = JPK_FA_XML(f);
  ASSERT_TRUE(xml.ok()) << xml.error().message();
  zapisz_i_sprawdz(*xml, "fa.xml");

  const std::string f1 = faktura_nr(*xml, 0);
  EXPECT_NE(f1.find("<tns:P_13_1>100.00<"), std::string::npos);
  EXPECT_NE(f1.find("<tns:P_13_3>50.00<"), std::string::npos);
  // There is no 8 % bucket, and an empty bucket writes no element at all.
  EXPECT_EQ(f1.find("P_13_2"), std::string::npos);
  EXPECT_NE(f1.find("<tns:P_13_5>30.00<"), std::string::npos);
  EXPECT_NE(f1.find("<tns:P_13_6>10.00<"), std::string::npos);
  EXPECT_NE(f1.find("<tns:P_13_7>20.00<"), std::string::npos);
  EXPECT_NE(f1.find("<tns:P_15>235.50<"), std::string::npos);
  EXPECT_NE(f1.find("<tns:P_16>false<"), std::string::npos);
  EXPECT_NE(f1.find("<tns:P_18A>false<"), std::string::npos);
  const std::string f2 = faktura_nr(*xml, 1);
  EXPECT_NE(f2.find("<tns:P_18A>true<"), std::string::npos);
  EXPECT_NE(f2.find("<tns:P_16>true<"), std::string::npos);
  EXPECT_NE(faktura_nr(*xml, 2).find("<tns:P_18A>false<"), std::string::npos);
  // The number is the same in the invoice and its lines; rates lower case.
  EXPECT_NE(xml->find("<tns:P_2B>FV-1</tns:P_2B>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:P_12>zw</tns:P_12>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:P_12>np</tns:P_12>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:P_12>5</tns:P_12>"), std::string::npos);
  // The receipts invoice's date-shaped number must not appear as a P_2B of a line.
  EXPECT_EQ(xml->find("<tns:P_2B>20240510</tns:P_2B>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:LiczbaFaktur>4</tns:LiczbaFaktur>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:LiczbaWierszyFaktur>7</tns:LiczbaWierszyFaktur>"), std::string::npos);
  // The company name's ampersand must be escaped.
  EXPECT_NE(xml->find("HURTOWNIA &amp; SYN"), std::string::npos);
}

TEST(JpkSplitPayment, FollowsGoodsAmountDateAndPayment) {
  struct Case {
    const char* name;
    double brutto;
    Date data;
    const char* spz;
    bool towar;
    const char* uwagi;
    bool expect;
  };
  // The amount limit is inclusive (15000 passes, 14999.99 does not). The first case is the first
  // day the rule applies, and the day before is refused. Cash payment ("G") rules it out even with
  // goods. "MPP" in the remarks turns it on without goods.
  const Case cases[] = {
      {"goods, 15000 on 01.11.2019", 15000, Date::from_ymd(2019, 11, 1), "P", true, "", true},
      {"goods, 15000 on 31.10.2019", 15000, Date::from_ymd(2019, 10, 31), "P", true, "", false},
      {"goods, below 15000", 14999.99, Date::from_ymd(2024, 1, 5), "P", true, "", false},
      {"no goods, 20000", 20000, Date::from_ymd(2024, 1, 5), "P", false, "", false},
      {"goods, paid in cash", 20000, Date::from_ymd(2024, 1, 5), "G", true, "", false},
      {"no goods, MPP in the remarks", 20000, Date::from_ymd(2024, 1, 5), "F", false, "ZAPLATA MPP",
       true},
  };
  for (const Case& c : cases) {
    JpkDok d = faktura("1", c.data);
    d.brutto = c.brutto;
    d.spz = c.spz;
    d.towar_mpp = c.towar;
    d.uwagi = c.uwagi;
    EXPECT_EQ(PODZIELONA_PLATNOSC(d, false, false), c.expect) << c.name;
  }
}

TEST_F(JpkFa, WarehouseSectionsAreValuesThenLinesThenControl) {
  const Date d = Date::from_ymd(2024, 5, 10);
  std::vector<JpkDok> docs;
  JpkDok pz = faktura("1", d);
  pz.rd = "PZ ";
  pz.s_z = "Z";
  pz.r_p = "P";
  pz.odb = "D1";
  pz.n_22 = 100;
  pz.p_22 = 23;
  // Two lines: 60 over 3 gives a unit price of 20, and 40 over 4 gives 10. The document net is
  // 100.
  pz.linie = {linia("23", 60, 13.8, 3), linia("23", 40, 9.2, 4)};
  sumuj(pz);
  docs.push_back(pz);
  // A second copy under number 2, so LiczbaPZ is 2 and SumaPZ is 2 × 100 = 200.
  JpkDok pz2 = pz;
  pz2.nrd = PADL("2", 8);
  docs.push_back(pz2);
  JpkMagPlik f;
  f.od = Date::from_ymd(2024, 5, 1);
  f.do_ = Date::from_ymd(2024, 5, 31);
  f.firma = firma();
  f.pz = LISTA_KODOW("PZ");
  f.wz = LISTA_KODOW("WZ");  // nothing listed was written: no section
  f.dok = &docs;
  f.utworzono = 1717400000;
  auto xml = JPK_MAG_XML(f);
  ASSERT_TRUE(xml.ok()) << xml.error().message();
  zapisz_i_sprawdz(*xml, "mag.xml");
  const auto last_value = xml->rfind("<tns:PZWartosc>");
  const auto first_line = xml->find("<tns:PZWiersz>");
  // Every value block comes before the first line, and every line before the control section.
  EXPECT_LT(last_value, first_line);
  EXPECT_LT(xml->rfind("<tns:PZWiersz>"), xml->find("<tns:PZCtrl>"));
  EXPECT_EQ(xml->find("<tns:WZ>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:LiczbaPZ>2</tns:LiczbaPZ>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:SumaPZ>200.00</tns:SumaPZ>"), std::string::npos);
  // Warehouse "1" is expected written as "MAG1".
  EXPECT_NE(xml->find("<tns:Magazyn>MAG1</tns:Magazyn>"), std::string::npos);
}

}  // namespace
}  // namespace velt::tax
