// The K-field rules, the declaration positions and the JPK_V7 XML of every
// schema generation, each file checked by our own schema check and by the
// shared kit's validator.
#include "tax/jpk.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/text.h"
#include "tax/xml.h"
#include "tax/xml_check.h"
#include "xml_kit.h"

namespace velt::tax {
namespace {

using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

// Exercises the JPK_V7 path from documents to file. MAPUJ_JPK maps one JpkDok to a row of K
// fields, and WIERSZE_JPK does so for a list and sets each row's mark. P10_P70 turns rows, form
// amounts and quarter adjustments into declaration positions, SUMY_KOREKT sums the marked sale
// corrections, and JPK_V7_XML writes the file. sprzedaz and zakup build a 23 % sale and purchase,
// and miesiac a month of mixed rows, which JpkFiles renders for each generation's period and
// checks with both schema validators. Further tests cover refusals, a golden file, reading quarter
// months back, refund terms and the VAT-UE summary.
JpkDok sprzedaz(double n22, double p22) {
  JpkDok d;
  d.r_p = "R";
  d.s_z = "S";
  d.rd = "FV ";
  // Already padded to eight characters, as stored numbers are.
  d.nrd = "       1";
  d.data = Date::from_ymd(2022, 1, 10);
  d.nodb = "Odbiorca Sp. z o.o.";
  d.nip = "5261040828";
  d.nr_fv = "FV-1";
  d.n_22 = n22;
  d.p_22 = p22;
  d.netto = n22;
  d.podatek = p22;
  d.brutto = n22 + p22;
  return d;
}

JpkDok zakup(double n22, double p22) {
  // A sale with its side, kind, party and invoice number switched, so the amounts stay those
  // given.
  JpkDok d = sprzedaz(n22, p22);
  d.r_p = "P";
  d.s_z = "Z";
  d.rd = "PZ ";
  d.nodb = "Dostawca";
  d.nip = "9542579744";
  d.nr_fv = "FA/77/2022";
  return d;
}

TEST(JpkRules, MapsTotalsToKFields) {
  const JpkSrodowisko env;
  const Date od = Date::from_ymd(2022, 1, 1);
  struct Case {
    const char* name;
    JpkDok d;
    // Keys absent from the map must be unset, not zero: a K written as 0 and a K left out are
    // different outcomes.
    std::map<int, double> k;  // every K that must be set, with its value
  };
  JpkDok zw_pl = sprzedaz(0, 0);
  // K10 takes the exempt 40, and K13 takes the 0 % 10 plus the not-taxable 5 = 15.
  zw_pl.n_zw = 40;
  zw_pl.n_00 = 10;
  zw_pl.n_np = 5;
  zw_pl.netto = 55;
  JpkDok ue = sprzedaz(0, 0);
  // A foreign buyer's country sends the 0 % net to K11 instead of K13.
  ue.nip_kraj = "DE";
  ue.n_00 = 300;
  ue.netto = 300;
  JpkDok wnt = zakup(200, 46);
  wnt.s_z = "S";
  wnt.r_p = "R";
  // Named K columns put the amounts straight into K23 and K24, with no zero fields besides.
  wnt.jpk_n = "K23";
  wnt.jpk_v = "K24";
  JpkDok zak = zakup(100, 23);
  // K42 = 100 + 3 = 103: the 0 % net is added but the exempt 7 is not.
  zak.n_zw = 7;
  zak.n_00 = 3;
  zak.netto = 110;
  JpkDok mirror = zakup(200, 46);
  mirror.jpk_n = "K23";
  // "---" means no VAT column, so only the net reaches K23.
  mirror.jpk_v = "---";
  JpkDok gr = sprzedaz(0, 0);
  gr.jpk_n = "K21";
  // A non-EU country moves the named K21 to K22 = 80.
  gr.nip_kraj = "CH";
  gr.netto = 80;
  const Case cases[] = {
      {"sale 23%",
       sprzedaz(100, 23),
       {{10, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 100}, {20, 23}, {13, 0}}},
      {"sale 0/ZW/NP in Poland",
       zw_pl,
       {{10, 40}, {13, 15}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0}}},
      {"sale to an EU buyer",
       ue,
       {{10, 0}, {11, 300}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0}}},
      {"sale side of a reverse charge", wnt, {{23, 200}, {24, 46}}},
      {"purchase, blank columns", zak, {{42, 103}, {43, 23}}},
      {"purchase mirror without VAT column", mirror, {{23, 200}}},
      {"K21 outside the EU goes to K22", gr, {{16, 0}, {18, 0}, {20, 0}, {22, 80}}},
  };
  for (const Case& c : cases) {
    const JpkWiersz w = MAPUJ_JPK(c.d, env, od);
    for (int n = kPierwszeK; n <= kOstatnieK; ++n) {
      auto it = c.k.find(n);
      if (it == c.k.end()) {
        // w.kw(n) prints the stray value when an unexpected K is set.
        EXPECT_FALSE(w.k[n].has_value()) << c.name << ": K" << n << " = " << w.kw(n);
      } else {
        ASSERT_TRUE(w.k[n].has_value()) << c.name << ": K" << n;
        EXPECT_DOUBLE_EQ(*w.k[n], it->second) << c.name << ": K" << n;
      }
    }
  }
}

TEST(JpkRules, MarksRowsWithoutAmounts) {
  JpkDok kor = sprzedaz(0, 0);
  kor.r_p = "K";
  JpkDok pusty = sprzedaz(0, 0);
  auto rows =
      WIERSZE_JPK({kor, pusty, sprzedaz(1, 0.23)}, JpkSrodowisko{}, Date::from_ymd(2022, 1, 1));
  // A correction keeps its "K" mark, an empty ordinary row gets the other mark shown, and a row
  // with amounts stays blank.
  EXPECT_EQ(rows[0].x, "K");
  EXPECT_EQ(rows[1].x, "\xB1");
  EXPECT_EQ(rows[2].x, " ");
}

TEST(JpkDeclaration, ComputesTotalsAndRefund) {
  struct Case {
    const char* name;
    double sale_vat, purchase_vat;
    int year;
    std::map<int, long long> form;
    std::map<int, long long> expect;
  };
  // Output 230 − input 115 = 115 payable in P_51. Input 250 over output 100 leaves 150 in P_53,
  // which caps a P_54 refund (500 asks, 150 given). Refunding 100 of it carries 50 into P_62.
  const Case cases[] = {
      {"payable", 230, 115, 2022, {}, {{38, 230}, {48, 115}, {51, 115}, {53, 0}, {62, 0}}},
      {"input exceeds output by 150 (2022 rule)",
       100,
       250,
       2022,
       {},
       {{38, 100}, {48, 250}, {51, 0}, {49, 0}, {53, 150}}},
      {"P_49 ignored when nothing is payable",
       100,
       250,
       2022,
       {{49, 30}},
       {{51, 0}, {49, 0}, {53, 150}}},
      {"refund capped at P_53", 100, 250, 2021, {{54, 500}}, {{53, 150}, {54, 150}, {62, 0}}},
      {"carried forward", 100, 250, 2022, {{54, 100}}, {{53, 150}, {54, 100}, {62, 50}}},
  };
  for (const Case& c : cases) {
    // The net is the VAT over 0.23, so the 23 % row carries exactly the VAT of the case.
    std::vector<JpkDok> docs = {sprzedaz(c.sale_vat / 0.23, c.sale_vat),
                                zakup(c.purchase_vat / 0.23, c.purchase_vat)};
    auto rows = WIERSZE_JPK(docs, JpkSrodowisko{}, Date::from_ymd(c.year, 1, 1));
    JpkFormularz f;
    f.kwoty = c.form;
    const JpkDeklaracja d = P10_P70(rows, f, {}, Date::from_ymd(c.year, 1, 1));
    // at throws when a position is absent, so every expected position must exist in the result.
    for (const auto& [n, v] : c.expect) EXPECT_EQ(d.p.at(n), v) << c.name << ": P_" << n;
  }
}

TEST(JpkDeclaration, AddsQuarterAdjustmentsAndLeavesOutFpRows) {
  JpkDok fp = sprzedaz(1000, 230);
  fp.typ_dok = "FP";
  auto rows = WIERSZE_JPK({sprzedaz(100, 23), fp}, JpkSrodowisko{}, Date::from_ymd(2022, 3, 1));
  const JpkDeklaracja d =
      P10_P70(rows, JpkFormularz{}, {{19, 50}, {20, 12}}, Date::from_ymd(2022, 3, 1));
  EXPECT_EQ(d.p.at(19), 150);
  EXPECT_EQ(d.p.at(20), 35);
  EXPECT_EQ(d.p.at(38), 35);
}

TEST(JpkDeclaration, CorrectionSumsTakeMarkedSaleCorrectionsOnly) {
  const auto korekta = [](double n, double v, const std::string& xx) {
    JpkDok d = sprzedaz(n, v);
    d.r_p = "K";
    d.jpk_xx = xx;
    return d;
  };
  const std::string baza = std::string(13, ' ') + "T";
  JpkDok osiem = korekta(0, 0, std::string(13, ' ') + "1");
  osiem.n_07 = -100.4;
  osiem.p_07 = -8.03;
  JpkDok zakupu = zakup(-50, -11.5);
  zakupu.r_p = "K";
  zakupu.jpk_xx = baza;
  // Counted: the two sale corrections with a non-blank jpk_xx mark. Not counted: the correction
  // with a blank mark (−999), the marked purchase correction, the ordinary sale, and the last row
  // left out below.
  auto rows = WIERSZE_JPK({korekta(-200.2, -46.05, baza), osiem, korekta(-999, -229.77, ""),
                           zakupu, sprzedaz(1000, 230), korekta(-10, -2.3, baza)},
                          JpkSrodowisko{}, Date::from_ymd(2022, 1, 1));
  // The last row is left out by the operator.
  rows.back().x = "-";
  const SumyKorekt s = SUMY_KOREKT(rows);
  // -200.20 - 100.40 = -300.60 and -46.05 - 8.03 = -54.08, in whole złoty.
  EXPECT_EQ(s.podstawa, -301);
  EXPECT_EQ(s.podatek, -54);
  // No rows give zero sums.
  EXPECT_EQ(SUMY_KOREKT({}).podstawa, 0);
}

JpkPodatnik podatnik() {
  JpkPodatnik p;
  p.kod_us = "1471";
  p.nip = "5261040828";
  // Quote, ampersand and non-ASCII letters test escaping and encoding in the written name.
  p.pelna_nazwa = "HURTOWNIA \"POD LIPĄ\" & SYN, Café Müller"_cp;
  p.email = "biuro@firma.pl";
  return p;
}

// A month of every kind of row: sales at 23 %, a zero correction, a day of
// receipts, a reverse charge (both sides), a Greek buyer, an amount over a
// billion, purchases.
std::vector<JpkDok> miesiac(const Date& d) {
  std::vector<JpkDok> v;
  JpkDok s = sprzedaz(100, 23);
  s.data = d;
  s.gtu = "     1       ";
  s.nodb = "Kowalski & Syn <Łódź>"_cp;
  // A well-formed number; the refusal test changes only its last two characters.
  s.ksef = "5261040828-20260214-0A1B2C-3D4E5F-9A";
  v.push_back(s);
  JpkDok kor = sprzedaz(0, 0);
  kor.r_p = "K";
  kor.data = d;
  kor.nr_fv = "KOR-1";
  kor.jpk_xx = std::string(13, ' ') + "T";
  // The only row with a due date: 14 days after the document date.
  kor.termin = d + 14;
  v.push_back(kor);
  // A receipts day with no NIP: 813.01 + 186.99 = 1000 gross.
  JpkDok ro = sprzedaz(813.01, 186.99);
  ro.data = d;
  ro.typ_dok = "RO";
  ro.nip = "";
  ro.nodb = "DETAL_G sprzedaż zbiorczo"_cp;
  ro.nr_fv = "20220110";
  v.push_back(ro);
  JpkDok gr = sprzedaz(0, 0);
  gr.data = d;
  // Expected in the file under the country code EL, not GR.
  gr.nip_kraj = "GR";
  gr.nip = "094019245";
  gr.nodb = "Athens Trading";
  gr.n_00 = 5000;
  gr.netto = 5000;
  v.push_back(gr);
  // Over a billion, and expected written to the cent, "1234567890.12".
  JpkDok big = sprzedaz(1234567890.12, 283950614.73);
  big.data = d;
  v.push_back(big);
  JpkDok rc = zakup(200, 46);
  rc.data = d;
  rc.jpk_n = "K23";
  rc.jpk_v = "K24";
  rc.s_z = "S";
  rc.r_p = "R";
  v.push_back(rc);
  JpkDok rz = zakup(200, 46);
  rz.data = d;
  v.push_back(rz);  // the purchase side of the same reverse charge
  JpkDok z = zakup(500, 115);
  z.data = d;
  // The invoice date is three days before the entry date.
  z.data_fa = d - 3;
  v.push_back(z);
  JpkDok zk = zakup(0, 0);
  zk.r_p = "K";
  zk.data = d;
  v.push_back(zk);
  return v;
}

std::string masked(std::string xml) {
  // The creation time changes on each run, so it is hidden before any comparison.
  return std::regex_replace(xml, std::regex("<tns:DataWytworzeniaJPK>[^<]*<"),
                            "<tns:DataWytworzeniaJPK>MASKED<");
}

struct FileCase {
  int year, month;
  bool quarterly;
  int generation;
  // Whether the file must contain a Deklaracja element.
  bool declaration;
};

class JpkFiles : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override { SCHEMY_XML = testing::repo_schemas(); }
  void TearDown() override { SCHEMY_XML.clear(); }
};

TEST_P(JpkFiles, AreValidInTheGenerationOfTheirPeriod) {
  const FileCase c = GetParam();
  ScratchDir dir;
  const Date od = Date::from_ymd(c.year, c.month, 1);
  const auto docs = miesiac(od + 9);
  const auto rows = WIERSZE_JPK(docs, JpkSrodowisko{}, od);
  JpkPlik f;
  f.u.od = od;
  f.u.do_ = od.last_of_month();
  f.u.kwartalny = c.quarterly;
  f.podatnik = podatnik();
  JpkFormularz form;
  // (month + 2) / 3: month 2 gives 4 / 3 = 1, month 3 gives 5 / 3 = 1, month 12 gives 14 / 3 = 4.
  form.kwartal = (c.month + 2) / 3;
  f.deklaracja = P10_P70(rows, form, {}, od);
  f.wiersze = &rows;
  // Made five days after the month (the (3) forms refuse earlier times).
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  // tm_mon counts from 0, so the month number is the next month; for 12 timegm carries it into
  // January of the following year.
  tm.tm_mon = c.month;  // the next month
  tm.tm_mday = 5;
  tm.tm_hour = 22;
  f.utworzono = timegm(&tm);
  // Checked before writing so a wrong generation fails here and not as an odd namespace.
  ASSERT_EQ(GENERACJA_JPK(od), c.generation);
  auto xml = JPK_V7_XML(f);
  ASSERT_TRUE(xml.ok()) << xml.error().message();
  EXPECT_NE(xml->find(std::string(NAMESPACE_V7(c.generation, c.quarterly))), std::string::npos);
  EXPECT_EQ(xml->find("<tns:Deklaracja>") != std::string::npos, c.declaration);
  EXPECT_NE(xml->find(xml_utc_time(f.utworzono, true)), std::string::npos);
  EXPECT_NE(xml->find("Kowalski &amp; Syn &lt;Łódź&gt;"), std::string::npos);
  EXPECT_NE(xml->find("<tns:K_19>1234567890.12</tns:K_19>"), std::string::npos);
  EXPECT_NE(xml->find("<tns:KodKrajuNadaniaTIN>EL<"), std::string::npos);
  // K_24 must follow K_23 directly at the file's indentation.
  EXPECT_NE(xml->find("<tns:K_23>200.00</tns:K_23>\n      <tns:K_24>46.00</tns:K_24>"),
            std::string::npos);
  const auto file = dir / "jpk.xml";
  write_text(file, *xml);
  auto check = validate_xml_file(file.string());
  ASSERT_TRUE(check.ok()) << check.error().message();
  EXPECT_TRUE(check->valid) << check->summary(10);
  EXPECT_SHARED_VALID(file);
}

// The cases sit on each side of both generation changes, monthly and quarterly. The quarterly
// middle month is the only one written without a declaration.
INSTANTIATE_TEST_SUITE_P(
    Generations, JpkFiles,
    ::testing::Values(FileCase{2021, 12, false, 1, true}, FileCase{2022, 1, false, 2, true},
                      FileCase{2026, 1, false, 2, true}, FileCase{2026, 2, false, 3, true},
                      FileCase{2021, 12, true, 1, true}, FileCase{2022, 2, true, 2, false},
                      FileCase{2026, 3, true, 3, true}));

TEST(JpkFile, RefusesMissingCompanyData) {
  JpkPlik f;
  f.u.od = Date::from_ymd(2024, 5, 1);
  f.podatnik = podatnik();
  f.podatnik.kod_us = "";
  f.podatnik.email = "";
  auto xml = JPK_V7_XML(f);
  ASSERT_FALSE(xml.ok());
  // Both missing fields are named in one error, not just the first.
  EXPECT_NE(xml.error().reason.find("Kod urzedu"), std::string::npos);
  EXPECT_NE(xml.error().reason.find("Email"), std::string::npos);
}

TEST(JpkFile, RefusesAMalformedKsefNumber) {
  const Date od = Date::from_ymd(2026, 2, 1);
  JpkDok s = sprzedaz(100, 23);
  s.data = od;
  s.ksef = "5261040828-20260214-0A1B2C-3D4E5F-9z";  // the form of a number, but not one
  auto rows = WIERSZE_JPK({s}, JpkSrodowisko{}, od);
  JpkPlik f;
  f.u.od = od;
  f.podatnik = podatnik();
  f.wiersze = &rows;
  auto xml = JPK_V7_XML(f);
  ASSERT_FALSE(xml.ok());
  EXPECT_NE(xml.error().reason.find("KSeF"), std::string::npos);
}

// The creation time is set from the clock because the masking hides it.
TEST(JpkFile, MatchesTheGoldenFile) {
  const Date od = Date::from_ymd(2026, 2, 1);
  const auto docs = miesiac(od + 9);
  const auto rows = WIERSZE_JPK(docs, JpkSrodowisko{}, od);
  JpkPlik f;
  f.u.od = od;
  f.u.do_ = od.last_of_month();
  f.podatnik = podatnik();
  f.deklaracja = P10_P70(rows, JpkFormularz{}, {}, od);
  f.wiersze = &rows;
  f.utworzono = std::time(nullptr);
  auto xml = JPK_V7_XML(f);
  ASSERT_TRUE(xml.ok()) << xml.error().message();
  const std::string golden = std::string(VELT_SOURCE_DIR) + "/tests/tax/golden/jpk_v7m_3.xml";
  // With VELT_UPDATE_GOLDEN set, the golden file is rewritten from this output before the
  // comparison, which then passes.
  if (std::getenv("VELT_UPDATE_GOLDEN")) write_text(golden, masked(*xml));
  EXPECT_EQ(masked(*xml), read_text(golden));
}

}  // namespace
}  // namespace velt::tax

namespace velt::tax {
namespace {

// The first two months of a quarter as sent: read back with the XML parser,
// checked for payer, year and month.
TEST(JpkQuarter, ReadsEarlierMonthsOfTheSamePayerOnly) {
  // Cleared at the end; this is a plain TEST, with no fixture to do it.
  SCHEMY_XML = testing::repo_schemas();
  testing::ScratchDir dir;
  const Date jan = Date::from_ymd(2022, 1, 1);
  JpkDok fp = sprzedaz(1000, 230);
  fp.typ_dok = "FP";
  // The sums behind the checks below: sales 100.40 + 50 = 150.40 and 23.10 + 11.5 = 34.60, rounded
  // to whole złoty. The purchase gives K42 10.
  const auto rows = WIERSZE_JPK({sprzedaz(100.40, 23.10), sprzedaz(50, 11.5), fp, zakup(10, 2.3)},
                                JpkSrodowisko{}, jan);
  JpkPlik f;
  f.u.od = jan;
  f.u.kwartalny = true;
  f.podatnik = podatnik();
  f.wiersze = &rows;
  f.utworzono = 1643800000;
  auto xml = JPK_V7_XML(f);
  ASSERT_TRUE(xml.ok()) << xml.error().message();
  const auto file = dir / "styczen.xml";
  testing::write_text(file, *xml);
  EXPECT_SHARED_VALID(file);

  // Arguments: payer NIP, year, month and quarter the file must match.
  auto k = KOREKTY_Z_PLIKU(file.string(), "5261040828", 2022, 1, 1);
  ASSERT_TRUE(k.ok()) << k.error().message();
  EXPECT_EQ(k->at(19), 150);  // 150.40: FP row left out
  EXPECT_EQ(k->at(20), 35);   // 34.60
  EXPECT_EQ(k->at(42), 10);
  // A position the file does not carry is absent from the map, not zero.
  EXPECT_EQ(k->count(44), 0u);

  struct Bad {
    const char* nip;
    int rok, miesiac, kwartal;
    const char* why;
  };
  // A wrong year is reported with the same "za miesiac" reason as a wrong month.
  const Bad bad[] = {{"7740001454", 2022, 1, 1, "innego podatnika"},
                     {"5261040828", 2022, 2, 1, "za miesiac"},
                     {"5261040828", 2021, 1, 1, "za miesiac"},
                     {"5261040828", 2022, 1, 2, "kwartalu"}};
  for (const Bad& b : bad) {
    auto r = KOREKTY_Z_PLIKU(file.string(), b.nip, b.rok, b.miesiac, b.kwartal);
    ASSERT_FALSE(r.ok()) << b.why;
    EXPECT_NE(r.error().reason.find(b.why), std::string::npos) << r.error().reason;
  }
  std::string m = *xml;
  // A DOCTYPE with an internal entity before the root makes the reader refuse the whole file.
  m.insert(m.find("<tns:JPK"), "<!DOCTYPE x [<!ENTITY e \"x\">]>\n");
  testing::write_text(file, m);
  EXPECT_FALSE(KOREKTY_Z_PLIKU(file.string(), "5261040828", 2022, 1, 1).ok());
  SCHEMY_XML.clear();
}

}  // namespace
}  // namespace velt::tax

namespace velt::tax {
namespace {

// A refund asked for: P_54 with its term (the term names differ by
// generation), the P_59 block whole; a term the period does not have is
// refused rather than written.
TEST(JpkRefund, WritesTheTermOfTheGenerationOrRefuses) {
  SCHEMY_XML = testing::repo_schemas();
  testing::ScratchDir dir;
  struct Case {
    int year, month;
    const char* zwrot;
    const char* element;  // empty: refused
  };
  // Each case pairs a period and a refund term code with the element expected right after P_54.
  // The last case asks for a term this period lacks.
  const Case cases[] = {{2021, 6, "3", "P_57"},
                        {2022, 3, "1", "P_540"},
                        {2024, 5, "5", "P_57"},
                        {2026, 3, "6", "P_58"},
                        {2026, 3, "5", ""}};
  for (const Case& c : cases) {
    const Date od = Date::from_ymd(c.year, c.month, 1);
    const auto rows = WIERSZE_JPK({zakup(1000, 230)}, JpkSrodowisko{}, od);
    JpkFormularz form;
    // P_54 asks for all 230 of the purchase's excess VAT, so the refund is not capped below it.
    form.kwoty[54] = 230;
    form.kwoty[60] = 100;
    form.zwrot = c.zwrot;
    form.p59 = "T";
    form.p61 = "zaliczenie na podatek";
    JpkPlik f;
    f.u.od = od;
    f.podatnik = podatnik();
    f.deklaracja = P10_P70(rows, form, {}, od);
    f.wiersze = &rows;
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month;
    // The 2nd of the following month (tm_mon counts from 0).
    tm.tm_mday = 2;
    f.utworzono = timegm(&tm);
    auto xml = JPK_V7_XML(f);
    if (std::string(c.element).empty()) {
      ASSERT_FALSE(xml.ok()) << c.year;
      EXPECT_NE(xml.error().reason.find("termin zwrotu"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(xml.ok()) << xml.error().message();
    // The term element must follow P_54 directly, with 1.
    EXPECT_NE(xml->find("<tns:P_54>230</tns:P_54>\n      <tns:" + std::string(c.element) + ">1<"),
              std::string::npos)
        << c.year << "\n"
        << *xml;
    EXPECT_NE(xml->find("<tns:P_61>zaliczenie na podatek</tns:P_61>"), std::string::npos);
    const auto file = dir / ("zwrot_" + std::to_string(c.year) + ".xml");
    testing::write_text(file, *xml);
    EXPECT_SHARED_VALID(file);
  }
  SCHEMY_XML.clear();
}

TEST(JpkVatUe, SumsPerContractorAndKind) {
  JpkDok a = sprzedaz(0, 0);
  a.nip_kraj = "DE";
  a.nip = "123456789";
  a.jpk_n = "K21";
  a.netto = 100.4;
  JpkDok b = a;
  // a and b share contractor, country and kind, so they merge into one delivery: 100.4 + 200 =
  // 300.4.
  b.netto = 200;
  JpkDok c = a;
  c.nip_kraj = "GR";
  // A K12 row is listed as a service, and GR appears as EL.
  c.jpk_n = "K12";
  c.netto = 50;
  const auto rows = WIERSZE_JPK({a, b, c}, JpkSrodowisko{}, Date::from_ymd(2024, 5, 1));
  const VatUe ue = ZBIERZ_VAT_UE(rows);
  ASSERT_EQ(ue.dostawy.size(), 1u);
  EXPECT_DOUBLE_EQ(ue.dostawy[0].kwota, 300.4);
  ASSERT_EQ(ue.uslugi.size(), 1u);
  EXPECT_EQ(ue.uslugi[0].kraj, "EL");
  EXPECT_TRUE(ue.nabycia.empty());
  auto xml = VAT_UE_XML(ue, podatnik(), Date::from_ymd(2024, 5, 1), "1");
  ASSERT_TRUE(xml.ok());
  // The amount is written in whole units: 300.4 gives 300.
  EXPECT_NE(xml->find("<P_Dc>300</P_Dc>"), std::string::npos);
}

}  // namespace
}  // namespace velt::tax
