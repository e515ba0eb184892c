// Correcting documents over two months: the reference in the remark, the
// corrected lines copied negated, returns limited by stock, rebates, the
// link table written only at posting, and the corrected document left
// untouched by a correction that is only started.
#include "documents/korekty.h"

#include "core/numbers.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents_fixture.h"
#include "store/workspace.h"
#include "trade/linie.h"

namespace velt::documents::testing {
namespace {

// Each case gives a remark and the correction's own type, and expects the reference read from it:
// its type, its number right-aligned in 8 characters and the date after DNIA. "FV 123" gives "FV "
// and "     123". Bare digits take the correction's type, so "123" gives "KS ". "123456789" keeps
// its first 8 digits. "7AB-x" stops at the dash. A date far from DNIA is not read.
TEST(KorektyOdwolanie, ReadsTypeNumberAndMonth) {
  struct Case {
    const char* uwaga;
    const char* rd_korekty;
    bool jest;
    const char* rd;
    const char* nrd;
    const char* dnia;  // "" none
  } cases[] = {
      {"FV 123", "KS ", true, "FV ", "     123", ""},
      {"FV    45 zle ceny", "KS ", true, "FV ", "      45", ""},
      {"FV 12/2024", "KS ", true, "FV ", "12/2024 ", ""},
      {"FZ 7AB-x", "KZ ", true, "FZ ", "     7AB", ""},
      {"\xB1"
       "FV 9",
       "KZ ", true, "FV ", "       9", ""},
      {"123", "KS ", true, "KS ", "     123", ""},
      {"123456789", "KS ", true, "KS ", "12345678", ""},
      {"FV 123 DNIA 15.01.2024", "KS ", true, "FV ", "     123", "15.01.2024"},
      {"FV 123 Z DNIA 15.01.2024", "KS ", true, "FV ", "     123", "15.01.2024"},
      {"FV 123 DNIA                          15.01.2024", "KS ", true, "FV ", "     123", ""},
      {"", "KS ", false, "", "", ""},
  };
  for (const auto& c : cases) {
    const Odwolanie o = CZYTAJ_ODWOLANIE(c.uwaga, c.rd_korekty);
    EXPECT_EQ(o.jest, c.jest) << c.uwaga;
    // Every case, the empty remark too, must leave blad empty: no reference is not an error.
    EXPECT_TRUE(o.blad.empty()) << c.uwaga;
    if (!c.jest) continue;
    EXPECT_EQ(o.rd, c.rd) << c.uwaga;
    EXPECT_EQ(o.nrd, c.nrd) << c.uwaga;
    // The date is compared as text, and an empty date is mapped to "" so that it matches the cases
    // without DNIA.
    EXPECT_EQ(o.dnia.empty() ? "" : o.dnia.to_text(), c.dnia) << c.uwaga;
  }
}

// Each of these remarks either has a type with no digits after it, or starts with a word or sign
// that is no type; each must give jest false and a message.
TEST(KorektyOdwolanie, RefusesReferencesWithoutANumberOrOfAnotherLetter) {
  for (const char* uwaga : {"FV ", "FV   xyz", "SD -", "ZWROT 123", "KOREKTA", "-5%"}) {
    const Odwolanie o = CZYTAJ_ODWOLANIE(uwaga, "KS ");
    EXPECT_FALSE(o.jest) << uwaga;
    // A sentence the operator can act on, not a bare code.
    EXPECT_GT(o.blad.size(), 10u) << uwaga;
  }
}

// CO_PO_DACIE returns what follows the reference, or "" when nothing does. UWAGA_KOREKTY puts "Z
// DNIA" and the given date after the reference and pads the result to 50. With its last argument
// true, a trailing ZWROT becomes "ZWROT TOWARU". A bare "FV 123" gets four spaces before " Z
// DNIA".
TEST(KorektyOdwolanie, RemarkOfTheCorrection) {
  const Date d = Date::from_ymd(2024, 6, 5);
  EXPECT_EQ(CO_PO_DACIE("FV 123 zle ceny"), " zle ceny");
  EXPECT_EQ(CO_PO_DACIE("FV 123"), "");
  EXPECT_EQ(CO_PO_DACIE("X"), "");
  EXPECT_EQ(UWAGA_KOREKTY("FV 123 zle ceny", d, false),
            PADR("FV 123 Z DNIA 05.06.2024 zle ceny", 50));
  EXPECT_EQ(UWAGA_KOREKTY("FV 123 ZWROT", d, true),
            PADR("FV 123 Z DNIA 05.06.2024  ZWROT TOWARU", 50));
  EXPECT_EQ(UWAGA_KOREKTY("FV 123", d, false), PADR("FV 123    Z DNIA 05.06.2024", 50));
  // RABAT_Z_UWAGI reads a percentage from a remark opening with "-": "-5%" gives 5 and "-12%x"
  // gives 12. "-%" gives 5, not the 12 still held in p. "FV 12" is refused.
  double p = 0;
  EXPECT_TRUE(RABAT_Z_UWAGI("-5%", p));
  EXPECT_DOUBLE_EQ(p, 5);
  EXPECT_TRUE(RABAT_Z_UWAGI("-12%x", p));
  EXPECT_DOUBLE_EQ(p, 12);
  EXPECT_TRUE(RABAT_Z_UWAGI("-%", p));
  EXPECT_DOUBLE_EQ(p, 5);
  EXPECT_FALSE(RABAT_Z_UWAGI("FV 12", p));
}

// Every test uses the same June month: the KS, KZ and FZ types, supplier DOST1, cards B1 with 4 in
// stock and C1 with none, and invoices FV 1, FV 2, FZ 3 and FV 123. A separate FV 123 is in
// January.
class KorektyTest : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    // KS is the sale correction the tests start most often. Its counter NRD starts at 0.
    append("24\\06\\slow", {{"RD", "KS "},
                            {"R_P", "K"},
                            {"S_Z", "S"},
                            {"KTO", "O"},
                            {"NB", "N"},
                            {"CUV", "U"},
                            {"NRD", "0"},
                            {"OPIS", "KOREKTA"}});
    // KZ, the purchase correction used for the supplier return.
    append("24\\06\\slow", {{"RD", "KZ "},
                            {"R_P", "K"},
                            {"S_Z", "Z"},
                            {"KTO", "D"},
                            {"CUV", "C"},
                            {"NRD", "0"},
                            {"OPIS", "KOREKTA ZAKUPU"}});
    append("24\\06\\slow", {{"RD", "FZ "},
                            {"R_P", "P"},
                            {"S_Z", "Z"},
                            {"KTO", "D"},
                            {"CUV", "C"},
                            {"NRD", "0"},
                            {"OPIS", "FAKTURA ZAKUPU"}});
    append("24\\06\\zd", {{"ODB", "DOST1"}, {"NODB", "DOSTAWCA"}});
    // B1 holds 4 of the 10 bought on FZ 3, so its return is cut to 4.
    append("24\\06\\as", {{"MAG", "1"},
                          {"INDEKS", "B1"},
                          {"NAZWA", "TOWAR B"},
                          {"JM", "SZT"},
                          {"PODATEK0", "23"},
                          {"ILOSC", "4"},
                          {"CENA", "9"},
                          {"CENA0", "6"}});
    // C1 holds nothing, so the return leaves its line out.
    append("24\\06\\as", {{"MAG", "1"},
                          {"INDEKS", "C1"},
                          {"NAZWA", "TOWAR C"},
                          {"JM", "SZT"},
                          {"PODATEK0", "23"},
                          {"ILOSC", "0"},
                          {"CENA", "9"},
                          {"CENA0", "6"}});
    // June: the invoice 2 x 10.00 at 23 % and a purchase of supplier invoice 12/2024.
    dokument("24\\06", "FV ", "       1", "20240605", "ODB1", "ZAMOWIENIE 77/2024");
    // 2 x 10 = 20.00 net and 4.60 tax; corrected, the line becomes -2, -20.00 and -4.60.
    linia("24\\06", "FV ", "       1", "20240605", "ODB1", "A1", 2, 10);
    // The "-5%" remark on FV 2 is the rebate proposed when it is corrected.
    dokument("24\\06", "FV ", "       2", "20240606", "ODB1", "-5%");
    linia("24\\06", "FV ", "       2", "20240606", "ODB1", "A1", 1, 100);
    // The supplier's invoice number sits in the remark; "FZ 12/2024" in a return finds this
    // document, number 3.
    dokument("24\\06", "FZ ", "       3", "20240603", "DOST1", "12/2024");
    // Purchase lines pass S_Z, R_P and KTO as Z, P and D in place of the sale defaults.
    linia("24\\06", "FZ ", "       3", "20240603", "DOST1", "B1", 10, 6, "Z", "P", "D");
    linia("24\\06", "FZ ", "       3", "20240603", "DOST1", "C1", 5, 6, "Z", "P", "D");
    // The same number in January is another invoice.
    dokument("24\\06", "FV ", "     123", "20240607", "ODB1", "");
    linia("24\\06", "FV ", "     123", "20240607", "ODB1", "A1", 1, 10);
    // January gets both tables before its invoice is appended. March gets none, which makes a date
    // there fall back to June.
    for (const char* t : {"dowod", "dow"}) create(t, std::string("24\\01\\") + t);
    dokument("24\\01", "FV ", "     123", "20240115", "ODB1", "");
    linia("24\\01", "FV ", "     123", "20240115", "ODB1", "A1", 3, 7);
    // Tables are opened only after every record is appended.
    open();
    KLUCZ = 0;
    // The correction's own date; after posting it becomes the link's date.
    M_DATA = Date::from_ymd(2024, 6, 10);
    M_MAG = "1";
    M_NRD = std::string(8, ' ');
    // Called in SetUp and TearDown, so each test begins with the correction state cleared.
    KOREKTA_ZER();
  }
  void TearDown() override {
    KOREKTA_ZER();
    DocsTest::TearDown();
  }

  // FZ headers are written as purchases (P, Z, D) and all others as sales (R, S, O). The remark
  // goes into ODBIORCA, and term 21 is what a correction takes over into M_TEZ.
  static void dokument(const std::string& okres, const std::string& rd, const std::string& nrd,
                       const std::string& data, const std::string& odb, const std::string& uwaga) {
    append(okres + "\\dowod", {{"R_P", rd == "FZ " ? "P" : "R"},
                               {"S_Z", rd == "FZ " ? "Z" : "S"},
                               {"RD", rd},
                               {"NRD", nrd},
                               {"DATA", data},
                               {"MAG", "1"},
                               {"KTO", rd == "FZ " ? "D" : "O"},
                               {"ODB", odb},
                               {"NODB", "FIRMA Z FAKTURY"},
                               {"REGON", "5260250995"},
                               {"SPZ", "P"},
                               {"TEZ", "21"},
                               {"ODBIORCA", uwaga}});
  }
  // The value is q x cena rounded to 2, and the tax is 23 % of that rounded value: 4 x 6 gives
  // 24.00 and 5.52. NB is "N" only on sale lines.
  static void linia(const std::string& okres, const std::string& rd, const std::string& nrd,
                    const std::string& data, const std::string& odb, const std::string& indeks,
                    double q, double cena, const char* s_z = "S", const char* r_p = "R",
                    const char* kto = "O") {
    const double w = NEWROUND(q * cena, 2);
    append(okres + "\\dow", {{"R_P", r_p},
                             {"S_Z", s_z},
                             {"RD", rd},
                             {"NRD", nrd},
                             {"DATA", data},
                             {"MAG", "1"},
                             {"LP", "  1"},
                             {"KTO", kto},
                             {"ODB", odb},
                             {"INDEKS", indeks},
                             {"NAZWA", "TOWAR " + indeks.substr(0, 1)},
                             {"JM", "SZT"},
                             {"CENA", std::to_string(cena)},
                             {"CENA0", "6"},
                             {"NB", *s_z == 'S' ? "N" : " "},
                             {"ILOSC", std::to_string(q)},
                             {"WARTOSC", std::to_string(w)},
                             {"PODATEK0", "23"},
                             {"PODATEK", std::to_string(NEWROUND(w * 0.23, 2))}});
  }

  // Starts a correction of type rd with the remark.
  bool start(const std::string& rd, const std::string& uwaga, const std::string& odb = "ODB1") {
    // The contractor is padded to 8 and the remark to 150 before the type is refreshed. The start
    // is refused if either REP_FV_RU_WITH_DOW or PO_ODWOLANIU fails, and PO_ODWOLANIU runs only
    // after the first succeeds.
    M_RD = rd;
    M_ODB = PADR(odb, 8);
    M_ODBIORCA = PADR(uwaga, 150);
    TYP_ODSWIEZ();
    if (!REP_FV_RU_WITH_DOW()) return false;
    return PO_ODWOLANIU();
  }
  // One line of the correction as read back from area 4.
  struct L {
    std::string indeks;
    double ilosc, cena, wartosc, podatek;
  };
  // Reads area 4 from the top until eof, or until a move fails.
  std::vector<L> dd_linie() {
    std::vector<L> out;
    xbase::WorkArea* dd = store::AREA(4);
    for (auto s = dd->go_top(); s.ok() && !dd->eof(); s = dd->skip(1))
      out.push_back({TRIM(dd->str("INDEKS")), dd->num("ILOSC"), dd->num("CENA"), dd->num("WARTOSC"),
                     dd->num("PODATEK")});
    return out;
  }
  // Net total of the correction, summed from WARTOSC and rounded to 2.
  double netto_dd() {
    double n = 0;
    for (const L& l : dd_linie()) n += l.wartosc;
    return NEWROUND(n, 2);
  }
  // Appends a line priced by WYLICZ_LINIE as a net line at 23 %, standing for the line as it
  // should have been.
  void dopisz_dd(const std::string& indeks, double q, double cena) {
    xbase::WorkArea* dd = store::AREA(4);
    const trade::WartoscLinii w = trade::WYLICZ_LINIE(trade::RodzajLinii::kNetto, q, cena, "23");
    ASSERT_TRUE(dd->try_append_blank().ok());
    ASSERT_TRUE(dd->put_str("MAG", "1").ok() && dd->put_str("INDEKS", indeks).ok() &&
                dd->put_str("NB", "N").ok() && dd->put_str("PODATEK0", "23").ok() &&
                dd->put_num("ILOSC", q).ok() && dd->put_num("CENA", cena).ok() &&
                dd->put_num("WARTOSC", w.wartosc).ok() && dd->put_num("PODATEK", w.podatek).ok() &&
                dd->put_num("BRUTTO", w.brutto).ok());
  }
  // Raw bytes of a file, for comparing before and after.
  std::string plik(const std::string& p) const { return dir_.read(p); }
};

// The invoice line comes back negated. The right line, 2 x 9.00 = 18.00, is then added, so the
// correction is worth -20.00 + 18.00 = -2.00.
TEST_F(KorektyTest, InvoiceCorrectedLineByLine) {
  ASSERT_TRUE(start("KS ", "FV 1 zle ceny"));
  const auto l = dd_linie();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].indeks, "A1");
  EXPECT_DOUBLE_EQ(l[0].ilosc, -2);
  EXPECT_DOUBLE_EQ(l[0].wartosc, -20.00);
  EXPECT_DOUBLE_EQ(l[0].podatek, -4.60);
  EXPECT_EQ(KOR_RD, "FV ");
  EXPECT_EQ(KOR_NRD, "       1");
  EXPECT_EQ(KOR_DATA, Date::from_ymd(2024, 6, 5));
  // The remark is rewritten with the corrected invoice's date, 05.06.2024, and keeps the
  // operator's words.
  EXPECT_EQ(M_ODBIORCA.substr(0, 50), PADR("FV 1 Z DNIA 05.06.2024 zle ceny", 50));
  EXPECT_DOUBLE_EQ(M_TEZ, 21);  // the corrected header's term
  EXPECT_EQ(TRIM(M_NODB), "FIRMA Z FAKTURY");
  // The lines as they should have been: the correction is worth the difference.
  dopisz_dd("A1", 2, 9.00);
  EXPECT_DOUBLE_EQ(netto_dd(), -2.00);
}

// The key is type plus the 8-character number. The header's bytes are taken before the start and
// after posting and must match: posting writes only the link.
TEST_F(KorektyTest, PostingTheCorrectionWritesTheLinkOnly) {
  const auto naglowek = [] {
    xbase::WorkArea* h = store::AREA(6);
    (void)h->set_order(1);
    EXPECT_TRUE(h->seek("FV        1").ok() && h->found());
    return h->record().bytes();
  };
  const std::string przed = naglowek();
  ASSERT_TRUE(start("KS ", "FV 1"));
  dopisz_dd("A1", 2, 9.00);
  ASSERT_TRUE(trade::JAKA_WARTOSC(0).has_value());
  M_SPZ = "G";
  // Posting with the answer "T"; then exactly one link must list the KS correction under the
  // invoice, dated 10.06.2024 from M_DATA.
  ASSERT_TRUE(WYJSCIE("T"));
  const auto linki = KOREKTY_DOWODU("FV ", "       1", Date::from_ymd(2024, 6, 5));
  ASSERT_EQ(linki.size(), 1u);
  EXPECT_EQ(linki[0].rd_, "KS ");
  EXPECT_EQ(linki[0].data_, Date::from_ymd(2024, 6, 10));
  EXPECT_EQ(naglowek(), przed);
}

// A correction that is started, then cleared and closed, leaves both tables byte-identical and
// creates no link table.
TEST_F(KorektyTest, AbandonedCorrectionLeavesTheInvoiceUntouched) {
  const std::string dowod = plik("24/06/dowod.dbf"), dow = plik("24/06/dow.dbf");
  ASSERT_TRUE(start("KS ", "FV 1"));
  ASSERT_TRUE(store::AREA(4)->zap().ok());  // left without posting
  store::ZAMKNIJ_WSZYSTKO();
  EXPECT_EQ(plik("24/06/dowod.dbf"), dowod);
  EXPECT_EQ(plik("24/06/dow.dbf"), dow);
  EXPECT_FALSE(sys::file_exists(sys::resolve("KOREKTY\\KOREK_24.dbf")));
}

// The link is written once under number 4, and KOR_RD is blanked after it. A second correction of
// the same invoice then asks whether to go on. "N" refuses it with messages naming the first and
// leaves no lines; "T" starts it with its one line.
TEST_F(KorektyTest, SecondCorrectionListsTheFirst) {
  ASSERT_TRUE(start("KS ", "FV 1"));
  M_NRD = "       4";
  ASSERT_TRUE(ZAPISZ_LINK_KOREKTY());
  EXPECT_EQ(KOR_RD, "   ");  // the link is written once
  const auto linki = KOREKTY_DOWODU("FV ", "       1", Date::from_ymd(2024, 6, 5));
  ASSERT_EQ(linki.size(), 1u);
  EXPECT_EQ(linki[0].rd_ + linki[0].nrd_, "KS        4");
  EXPECT_EQ(linki[0].odb_, "ODB1    ");
  ASSERT_TRUE(store::AREA(4)->zap().ok());
  // No to "go on?": the correction is not started.
  steps({{'N'}});
  EXPECT_FALSE(start("KS ", "FV 1"));
  EXPECT_TRUE(saw("BYLA juz KOREKTA !"));
  EXPECT_TRUE(saw("Sprawdz: KS        4 z dnia 10.06.2024"));
  EXPECT_TRUE(dd_linie().empty());
  steps({{'T'}});
  EXPECT_TRUE(start("KS ", "FV 1"));
  EXPECT_EQ(dd_linie().size(), 1u);
}

// B1 returns its 4 in stock at 6: -24.00 net and -5.52 tax. C1 is dropped because it has no stock.
// ZWROT in the remark becomes "ZWROT TOWARU".
TEST_F(KorektyTest, ReturnIsLimitedByStockAndFoundBySupplierInvoice) {
  ASSERT_TRUE(start("KZ ", "FZ 12/2024 ZWROT", "DOST1"));
  // B1: 10 bought, 4 in stock; C1: nothing left to give back.
  const auto l = dd_linie();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].indeks, "B1");
  EXPECT_DOUBLE_EQ(l[0].ilosc, -4);
  EXPECT_DOUBLE_EQ(l[0].wartosc, -24.00);
  EXPECT_DOUBLE_EQ(l[0].podatek, -5.52);
  EXPECT_EQ(KOR_NRD, "       3");
  EXPECT_NE(M_ODBIORCA.find("ZWROT TOWARU"), std::string::npos);
}

// ENTER accepts the proposed 5 %. The line is taken back at 100 and given again at 95.00, so the
// net is -100 + 95 = -5.00.
TEST_F(KorektyTest, RebateFromTheInvoiceRemark) {
  steps({{ENTER}});  // the percentage proposed by the remark
  ASSERT_TRUE(start("KS ", "FV 2"));
  const auto l = dd_linie();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_DOUBLE_EQ(l[0].ilosc, -1);
  EXPECT_DOUBLE_EQ(l[1].ilosc, 1);
  EXPECT_DOUBLE_EQ(l[1].cena, 95.00);
  EXPECT_DOUBLE_EQ(netto_dd(), -5.00);
}

// With DNIA the January invoice is found (3 at 7, KOR_DATA 15.01.2024). Without it, June's FV 123
// is found (1 line). A date in March, which has no tables, also finds June's.
TEST_F(KorektyTest, DateAfterDniaSearchesThatMonth) {
  ASSERT_TRUE(start("KS ", "FV 123 DNIA 15.01.2024"));
  auto l = dd_linie();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_DOUBLE_EQ(l[0].ilosc, -3);
  EXPECT_DOUBLE_EQ(l[0].cena, 7);
  EXPECT_EQ(KOR_DATA, Date::from_ymd(2024, 1, 15));
  ASSERT_TRUE(store::AREA(4)->zap().ok());
  // Without the date: this month's invoice of that number.
  ASSERT_TRUE(start("KS ", "FV 123"));
  l = dd_linie();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_DOUBLE_EQ(l[0].ilosc, -1);
  // A month without tables: the current one is searched.
  ASSERT_TRUE(store::AREA(4)->zap().ok());
  ASSERT_TRUE(start("KS ", "FV 123 DNIA 15.03.2024"));
  EXPECT_DOUBLE_EQ(dd_linie()[0].ilosc, -1);
}

// Each refusal shows a sentence: a type with no number, or no type at all.
TEST_F(KorektyTest, BadReferenceIsRefusedWithAReadableMessage) {
  EXPECT_FALSE(start("KS ", "FV abc"));
  EXPECT_TRUE(saw("Brak numeru dowodu korygowanego w uwagach"));
  EXPECT_FALSE(start("KS ", "ZWROT"));
  EXPECT_TRUE(saw("Podaj typ (F, R, S) i numer dowodu"));
  // An empty remark starts an empty sale correction.
  EXPECT_TRUE(start("KS ", ""));
  EXPECT_EQ(dd_linie().size(), 1u);
  EXPECT_TRUE(dd_linie()[0].indeks.empty());
}

// An unknown number is not refused. KOR_RD stays blank and one empty line opens. Saving then
// succeeds but writes no link table.
TEST_F(KorektyTest, NotFoundOpensWithTheOperatorsContractor) {
  ASSERT_TRUE(start("KS ", "FV 999"));
  EXPECT_EQ(KOR_RD, "   ");
  EXPECT_EQ(dd_linie().size(), 1u);  // the empty first line
  M_NRD = "       5";
  EXPECT_TRUE(ZAPISZ_LINK_KOREKTY());  // nothing to link
  EXPECT_FALSE(sys::file_exists(sys::resolve("KOREKTY\\KOREK_24.dbf")));
}


// A sale correction posted from an invoice with a delivery address and
// batches: the correction takes the address over and gives each batch back,
// except one that never issued as much.
class KorektyPartieTest : public DocsTest {
 protected:
  // The as, dow and dowod tables are rebuilt from the layout with the fields whose marker is
  // PARTIA.TXT or ADRES.TXT, so that they carry batches and the delivery address.
  void SetUp() override {
    DocsTest::SetUp();
    dir_.write("PARTIA.TXT", "");
    dir_.write("ADRES.TXT", "");
    for (const char* t : {"as", "dow", "dowod"}) {
      std::vector<xbase::FieldSpec> fields;
      for (const store::FieldSpec& f :
           store::layout(t, [](std::string_view m) { return m == "PARTIA.TXT" || m == "ADRES.TXT"; })
               .fields)
        fields.push_back({f.name, f.type, f.len, f.dec});
      ASSERT_TRUE(
          xbase::DbfFile::create(sys::resolve(std::string("24\\06\\") + t + ".dbf").string(), fields)
              .ok());
    }
    append("24\\06\\slow", {{"RD", "KS "}, {"R_P", "K"}, {"S_Z", "S"}, {"KTO", "O"}, {"NB", "N"},
                            {"CUV", "U"}, {"NRD", "0"}, {"OPIS", "KOREKTA"}});
    // The invoice header carries the address that the correction must take over.
    append("24\\06\\dowod", {{"R_P", "R"}, {"S_Z", "S"}, {"RD", "FV "}, {"NRD", "       1"},
                             {"DATA", "20240605"}, {"MAG", "1"}, {"KTO", "O"}, {"ODB", "ODB1"},
                             {"NODB", "FIRMA ODBIORCA"}, {"SPZ", "G"},
                             {"ADRES", "UL. DOSTAWY 5, KRAKOW"}});
    // A1's batch P1 issued 5, B1's only 1; each line returns 2.
    for (auto [indeks, lp, wydano] : {std::tuple{"A1", "  1", "5"}, {"B1", "  2", "1"}}) {
      append("24\\06\\dow", {{"R_P", "R"}, {"S_Z", "S"}, {"RD", "FV "}, {"NRD", "       1"},
                             {"DATA", "20240605"}, {"MAG", "1"}, {"LP", lp}, {"KTO", "O"},
                             {"ODB", "ODB1"}, {"INDEKS", indeks}, {"NAZWA", "TOWAR"},
                             {"JM", "SZT"}, {"CENA", "10"}, {"CENA0", "6"}, {"NB", "N"},
                             {"ILOSC", "2"}, {"WARTOSC", "20"}, {"PODATEK0", "23"},
                             {"PODATEK", "4.6"}, {"PARTIA", "P1"}});
      append("24\\06\\as", {{"MAG", "1"}, {"INDEKS", indeks}, {"NAZWA", "TOWAR"}, {"JM", "SZT"},
                            {"PODATEK0", "23"}, {"ILOSC", "8"}, {"CENA", "10"}, {"CENA0", "6"},
                            {"PARTIA", "P2"}, {"ILOSC_P", "5"}, {"ILOSC_WYD", "1"},
                            {"PARTIA2", "P1"}, {"ILOSC_P2", "10"}, {"ILOSC_WYD2", wydano}});
    }
    // Opens the tables only after they are rebuilt and filled.
    open();
  }
  void TearDown() override {
    KOREKTA_ZER();
    DocsTest::TearDown();
  }
};

// The correction is started by the same calls as KorektyTest::start, but with no remark suffix.
TEST_F(KorektyPartieTest, PostedCorrectionTakesTheAddressAndGivesTheBatchBack) {
  KLUCZ = 0;
  M_DATA = Date::from_ymd(2024, 6, 10);
  M_MAG = "1";
  M_NRD = std::string(8, ' ');
  M_RD = "KS ";
  M_ODB = PADR("ODB1", 8);
  M_ODBIORCA = PADR("FV 1", 150);
  TYP_ODSWIEZ();
  ASSERT_TRUE(REP_FV_RU_WITH_DOW());
  ASSERT_TRUE(PO_ODWOLANIU());
  ASSERT_TRUE(store::AREA(4)->go_top().ok());
  // The correction line keeps the invoice line's batch, P1.
  EXPECT_EQ(TRIM(store::AREA(4)->str("PARTIA")), "P1");
  M_SPZ = "G";
  // Three ENTERs answer the prompts asked while posting.
  steps({{ENTER}, {ENTER}, {ENTER}});
  ASSERT_TRUE(WYJSCIE("T"));
  xbase::WorkArea* h = store::AREA(6);
  // The posted correction is found as KS number 1, with the invoice's address.
  ASSERT_TRUE(SZUKAJ_W(*h, 1, "KS        1").value());
  EXPECT_EQ(TRIM(h->str("ADRES")), "UL. DOSTAWY 5, KRAKOW");
  xbase::WorkArea* as = store::AREA(2);
  // Cards are found by warehouse plus index. A1's P1 goes from 5 issued to 3 after returning 2.
  // B1's P1 issued only 1, so it stays 1 and the refusal message is shown.
  for (auto [karta, po] : {std::pair{"1A1", 3.0}, {"1B1", 1.0}}) {
    ASSERT_TRUE(SZUKAJ_W(*as, 1, karta).value());
    EXPECT_DOUBLE_EQ(as->num("ILOSC_WYD2"), po) << karta;
    EXPECT_DOUBLE_EQ(as->num("ILOSC_WYD"), 1) << karta;  // the other batch untouched
  }
  EXPECT_TRUE(saw("Partia B1/P1: za duzy zwrot"));
}

}  // namespace
}  // namespace velt::documents::testing
