// Customer orders and advance invoices: the split of a payment over the
// rates, yearly numbers, advances booked from payments, the final invoice,
// the correction and its undo, the order posted into its tables and turned
// into a sale document, and the recalculation of the month after all that.
#include "documents/zamowienia.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <tuple>

#include "core/numbers.h"
#include "core/params.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents/zaliczki.h"
#include "documents_fixture.h"
#include "platform/sys/files.h"
#include "registers/contractors.h"
#include "registers/numbering.h"
#include "store/indexes.h"
#include "store/korekta.h"
#include "store/workspace.h"
#include "trade/linie.h"

namespace velt::documents::testing {
namespace {

// Builds an order state from the two rates' net and VAT amounts. The totals are set to exactly the
// sum of the two rates, which is the shape DWIE_STAWKI accepts. The advance fields keep their
// defaults, so the order counts as unpaid.
StanZamowienia zamowienie(double n22, double v22, double n07, double v07) {
  StanZamowienia z;
  z.n22 = n22;
  z.v22 = v22;
  z.n07 = n07;
  z.v07 = v07;
  z.netto = n22 + n07;
  z.vat = v22 + v07;
  return z;
}

TEST(PodzialZaliczki, SplitsThePaymentOverTheRates) {
  struct Case {
    const char* opis;
    StanZamowienia z;
    double p;
    double g1, g2, n22, v22, n07, v07;
  } cases[] = {
      {"basic rate only", zamowienie(1000, 230, 0, 0), 615, 615, 0, 500, 115, 0, 0},
      {"both rates", zamowienie(100, 23, 100, 8), 100, 53.25, 46.75, 43.29, 9.96, 43.29, 3.46},
      // Both parts round up by half a grosz: the larger part gives it back.
      {"rounding over", zamowienie(1, 0.23, 1.14, 0.09), 1.01, 0.50, 0.51, 0.41, 0.09, 0.47, 0.04},
      {"reduced larger", zamowienie(10, 2.3, 100, 8), 50, 5.11, 44.89, 4.15, 0.96, 41.56, 3.33},
  };
  // Each field is compared exactly. The last check only asks that the two gross parts add back to
  // the payment within same_amount's tolerance, since rounding may move a grosz between them.
  for (const Case& c : cases) {
    // The braces are the basic and reduced rates as a StawkiZaliczki, the same form that
    // STAWKI_ZALICZKI returns for a date.
    const PodzialZaliczki d = PODZIAL_ZALICZKI(c.p, c.z, {23, 8});
    EXPECT_DOUBLE_EQ(d.g1, c.g1) << c.opis;
    EXPECT_DOUBLE_EQ(d.g2, c.g2) << c.opis;
    EXPECT_DOUBLE_EQ(d.n22, c.n22) << c.opis;
    EXPECT_DOUBLE_EQ(d.v22, c.v22) << c.opis;
    EXPECT_DOUBLE_EQ(d.n07, c.n07) << c.opis;
    EXPECT_DOUBLE_EQ(d.v07, c.v07) << c.opis;
    EXPECT_TRUE(same_amount(d.g1 + d.g2, c.p)) << c.opis;
  }
}

// The order's gross is 231. The first payment of 100 is split in proportion, and the second
// payment of 131 is exactly what remains. The per-rate sums of the two advances must then equal
// the order's own amounts, with no grosz left over from rounding.
TEST(PodzialZaliczki, TheLastPaymentTakesExactlyWhatRemains) {
  StanZamowienia z = zamowienie(100, 23, 100, 8);
  const StawkiZaliczki s{23, 8};
  const PodzialZaliczki a = PODZIAL_ZALICZKI(100, z, s);
  // These lines mirror into the order state what booking the first advance writes to the order
  // header, so the second split sees what was already paid at each rate.
  z.zal_b = 100;
  z.zal_n22 = a.n22;
  z.zal_v22 = a.v22;
  z.zal_n07 = a.n07;
  z.zal_v07 = a.v07;
  const PodzialZaliczki b = PODZIAL_ZALICZKI(131, z, s);
  EXPECT_TRUE(same_amount(a.n22 + b.n22, 100));
  EXPECT_TRUE(same_amount(a.v22 + b.v22, 23));
  EXPECT_TRUE(same_amount(a.n07 + b.n07, 100));
  EXPECT_TRUE(same_amount(a.v07 + b.v07, 8));
}

// The rates change on the first day of 2011: 22 and 7 up to the end of 2010, then 23 and 8.
TEST(PodzialZaliczki, RatesFollowTheInvoiceDate) {
  EXPECT_EQ(STAWKI_ZALICZKI(Date::from_ymd(2010, 12, 31)).podstawowa, 22);
  EXPECT_EQ(STAWKI_ZALICZKI(Date::from_ymd(2010, 12, 31)).obnizona, 7);
  EXPECT_EQ(STAWKI_ZALICZKI(Date::from_ymd(2011, 1, 1)).podstawowa, 23);
  EXPECT_EQ(STAWKI_ZALICZKI(Date::from_ymd(2011, 1, 1)).obnizona, 8);
  // DWIE_STAWKI holds when the totals equal the two rates' sums. It fails in the case below
  // because 50 net and 2.5 VAT were added to the totals but to neither rate.
  EXPECT_TRUE(DWIE_STAWKI(zamowienie(100, 23, 100, 8)));
  StanZamowienia z = zamowienie(100, 23, 0, 0);
  z.netto += 50;  // a line at another rate
  z.vat += 2.5;
  EXPECT_FALSE(DWIE_STAWKI(z));
}

// Sets up a working directory with the order, order-line, advance-invoice and month tables, and
// gives helpers that append orders and payments and read tables back in record order.
class ZamowieniaTest : public DocsTest {
 protected:
  // The empty FV_ZAL.TXT is a marker file. create_with passes its name to the table layout so the
  // month's headers get the extra fields that the marker enables, ZAM_NRD and the per-rate amounts
  // among them, which the advance booking writes into a payment.
  void SetUp() override {
    DocsTest::SetUp();
    dir_.write("FV_ZAL.TXT", "");
    // The month's headers carry the order reference of payments.
    create_with("dowod", "24\\06\\dowod", {"FV_ZAL.TXT"});
    // These are the order lines, the order headers and the advance invoices, created with their
    // plain layouts.
    create("dowzam", "fv_zam\\dow");
    create("dowodzam", "fv_zam\\dowod");
    create("dowodzal", "fv_zal\\dowod");
    // This dictionary entry registers the credit-note type NOU in the month, so it can be handled
    // like a receipt; the register's help later names KP/NOU as payments.
    append("24\\06\\slow", {{"RD", "NOU"},
                            {"R_P", "P"},
                            {"S_Z", "D"},
                            {"KTO", "O"},
                            {"NRD", "0"},
                            {"OPIS", "NOTA UZNANIOWA"}});
    // J_FZ is reset here and again in TearDown, so a test that changes the advance-invoice type
    // cannot leak it into the next test.
    J_FZ = "FZ ";
  }
  void TearDown() override {
    J_FZ = "FZ ";
    DocsTest::TearDown();
  }

  // Creates a DBF file with the layout of the given table. The layout's marker callback answers
  // true only for names in markers, so only the fields those markers enable are added. The path
  // gets ".dbf" appended and is resolved against the working directory.
  static void create_with(const std::string& table, const std::string& file,
                          std::vector<std::string> markers) {
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f : store::layout(table, [&](std::string_view m) {
                                       for (const auto& x : markers)
                                         if (x == m) return true;
                                       return false;
                                     }).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    const sys::fs::path path = sys::resolve(file + ".dbf");
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok()) << file;
  }

  // An order of the customer ODB1 with one line per rate given.
  static void order(const std::string& nrd, const std::string& data, double n22, double n07,
                    const std::string& rd = "ZAM") {
    // The VAT is rounded to grosze at 23% and 8%, so a net of 1000 gives 230 and a net of 100
    // gives 8. The header stores these, and the totals are their sums.
    const double v22 = NEWROUND(n22 * 0.23, 2), v07 = NEWROUND(n07 * 0.08, 2);
    append("fv_zam\\dowod", {{"RD", rd},
                             {"NRD", nrd},
                             {"DATA", data},
                             {"ODB", "ODB1"},
                             {"NODB", "FIRMA ODBIORCA"},
                             {"REGON", "5260250995"},
                             {"MAG", "1"},
                             {"KTO", "O"},
                             {"R_P", "R"},
                             {"S_Z", "S"},
                             {"NB", "N"},
                             {"NETTO", std::to_string(n22 + n07)},
                             {"VAT", std::to_string(v22 + v07)},
                             {"N22", std::to_string(n22)},
                             {"V22", std::to_string(v22)},
                             {"N07", std::to_string(n07)},
                             {"V07", std::to_string(v07)}});
    // One line is written per rate with a nonzero net, and LP counts only the lines actually
    // written. Each line is two pieces at half the net. The rate code is two characters wide,
    // hence " 8".
    int lp = 0;
    for (auto [netto, kod, vat] : {std::tuple{n22, "23", v22}, {n07, " 8", v07}}) {
      if (netto == 0) continue;
      append("fv_zam\\dow", {{"RD", rd},
                             {"NRD", nrd},
                             {"DATA", data},
                             {"ODB", "ODB1"},
                             {"R_P", "R"},
                             {"S_Z", "S"},
                             {"MAG", "1"},
                             {"LP", "  " + std::to_string(++lp)},
                             {"INDEKS", "A1"},
                             {"NAZWA", "TOWAR A"},
                             {"JM", "SZT"},
                             {"NB", "N"},
                             {"ILOSC", "2"},
                             {"CENA", std::to_string(netto / 2)},
                             {"CENA0", "6"},
                             {"WARTOSC", std::to_string(netto)},
                             {"PODATEK0", kod},
                             {"PODATEK", std::to_string(vat)}});
    }
  }
  // A cash receipt of the customer in the month.
  static void kp(const std::string& nrd, double kwota, const std::string& rd = "KP ") {
    // Payments are dated 2024-06-10 in the June headers. That date reappears as the advance
    // invoice's date and as the order's completion date.
    append("24\\06\\dowod", {{"RD", rd},
                             {"NRD", nrd},
                             {"DATA", "20240610"},
                             {"R_P", "P"},
                             {"S_Z", "D"},
                             {"MAG", "0"},
                             {"KTO", "O"},
                             {"ODB", "ODB1"},
                             {"KWOTA", std::to_string(kwota)}});
  }
  // The number is left-padded to 8 characters, as document numbers are stored.
  static Platnosc platnosc(const std::string& nrd, double kwota, const std::string& rd = "KP ") {
    return {rd, PADL(nrd, 8), Date::from_ymd(2024, 6, 10), kwota, true};
  }
  // The customer is right-padded and the number left-padded to 8 characters. The date is left
  // empty, so the order is named by customer, type and number.
  static KluczZam zam(const std::string& nrd = "1") {
    return {PADR("ODB1", 8), "ZAM", PADL(nrd, 8), Date()};
  }

  // The records of a table in record order, deleted ones left out.
  static std::vector<xbase::Record> rekordy(int slot) {
    std::vector<xbase::Record> out;
    xbase::WorkArea* a = store::AREA(slot);
    EXPECT_TRUE(a->set_order(0).ok());
    for (auto s = a->go_top(); s.ok() && !a->eof(); s = a->skip(1))
      if (!a->deleted()) out.push_back(a->record());
    EXPECT_TRUE(a->set_order(1).ok());
    return out;
  }
  // The tests that call this keep one order only. The empty record returned when none is found
  // keeps a failed expectation from reading out of an empty vector.
  static xbase::Record naglowek_zam() {
    const auto r = rekordy(kSlotZamowienia);
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? xbase::Record() : r.front();
  }
  // -1 stands for a type with no counter value.
  static long licznik_fz() { return LICZNIK_RD("FZ ").value_or(-1); }
};

// The order's gross is 1230, paid as 615 + 615. The first advance leaves it open. The second
// reaches the full amount, so it is marked final with "K", the order gets its completion date, and
// R_RD/R_NRD name the invoice that closed it, FZ 2.
TEST_F(ZamowieniaTest, TwoAdvancesPayTheOrderAndTheSecondClosesIt) {
  order("       1", "20240601", 1000, 0);
  kp("       1", 615);
  kp("       2", 615);
  open();
  ASSERT_TRUE(JEST_FV_ZAL());

  const auto a = ZAKSIEGUJ_ZALICZKE(platnosc("1", 615), zam(), false);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->koncowa);
  EXPECT_EQ(a->nrd, "       1");
  EXPECT_EQ(a->data, Date::from_ymd(2024, 6, 10));
  auto fz = rekordy(kSlotZaliczki);
  ASSERT_EQ(fz.size(), 1u);
  EXPECT_DOUBLE_EQ(fz[0].num("KWOTA"), 615);
  EXPECT_DOUBLE_EQ(fz[0].num("N22"), 500);
  EXPECT_DOUBLE_EQ(fz[0].num("V22"), 115);
  EXPECT_EQ(fz[0].str("DOW_RD") + fz[0].str("DOW_NRD"), "KP        1");
  EXPECT_EQ(fz[0].str("ZAM_RD") + fz[0].str("ZAM_NRD"), "ZAM       1");
  // A non-final advance has a blank KONCOWA, not an empty string, because the field is one
  // character wide.
  EXPECT_EQ(fz[0].str("KONCOWA"), " ");
  EXPECT_DOUBLE_EQ(naglowek_zam().num("ZAL_B"), 615);
  EXPECT_DOUBLE_EQ(naglowek_zam().num("ZAL_V22"), 115);
  EXPECT_TRUE(naglowek_zam().date("REALIZACJA").empty());
  EXPECT_EQ(licznik_fz(), 1);
  // The payment names its order and carries the split.
  ASSERT_TRUE(SZUKAJ_W(*store::AREA(6), 1, "KP        1").value());
  EXPECT_EQ(store::AREA(6)->str("ZAM_NRD"), "       1");
  EXPECT_DOUBLE_EQ(store::AREA(6)->num("N22"), 500);
  EXPECT_EQ(TRIM(store::AREA(6)->str("ODBIORCA")), "ZALICZKA do ZAM-1 z 01.06.2024");

  const auto b = ZAKSIEGUJ_ZALICZKE(platnosc("2", 615), zam(), false);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->koncowa);
  fz = rekordy(kSlotZaliczki);
  ASSERT_EQ(fz.size(), 2u);
  EXPECT_EQ(fz[1].str("KONCOWA"), "K");
  EXPECT_EQ(fz[1].str("NRD"), "       2");
  const xbase::Record z = naglowek_zam();
  EXPECT_DOUBLE_EQ(z.num("ZAL_B"), 1230);
  EXPECT_DOUBLE_EQ(z.num("ZAL_N22"), 1000);
  EXPECT_DOUBLE_EQ(z.num("ZAL_V22"), 230);
  EXPECT_EQ(z.date("REALIZACJA"), "20240610");
  EXPECT_EQ(z.str("R_RD") + z.str("R_NRD"), "FZ        2");
}

// Refusals leave nothing booked. Order 1 already holds an advance of 50 from payment 2, booked on
// it before the cases run.
TEST_F(ZamowieniaTest, PaymentsThatCannotBeAdvancesAreRefused) {
  order("       1", "20240601", 1000, 0);
  order("       2", "20240601", 100, 0);
  kp("       1", 2000);
  kp("       2", 50);
  kp("       3", 50);
  open();
  // Rate 5 on the second order: the legacy fields have no room for it.
  xbase::WorkArea* z = store::AREA(kSlotZamowienia);
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam("2")).value());
  ASSERT_TRUE(*z->try_lock_record());
  ASSERT_TRUE(z->put_num("NETTO", 200).ok() && z->put_num("VAT", 28).ok() && z->unlock().ok());
  ASSERT_TRUE(ZAKSIEGUJ_ZALICZKE(platnosc("2", 50), zam(), false));

  struct Case {
    Platnosc p;
    KluczZam k;
    const char* komunikat;
  } cases[] = {
      {platnosc("1", 2000), zam(), "Kwota jest za duza"},
      {platnosc("2", 50), zam(), "To juz jest zaliczka do ZAM-1"},
      {platnosc("3", 50), zam("2"), "stawki inne"},
      {platnosc("3", 50), zam("9"), "Nie znalazlem"},
      {platnosc("4", 50), zam(), "Brak KP-4 w dowod.dbf"},
      {platnosc("3", 50, "KW "), zam(), "To nie moze byc zaliczka!"},
      {platnosc("3", 0), zam(), "Zla kwota"},
  };
  // Messages are cleared on each pass, so saw() finds only the current case's message. Among the
  // cases, 2000 exceeds the order's gross of 1230, a KW cannot be an advance, and a zero amount is
  // refused.
  for (const Case& c : cases) {
    rec_->messages().clear();
    EXPECT_FALSE(ZAKSIEGUJ_ZALICZKE(c.p, c.k, false)) << c.komunikat;
    EXPECT_TRUE(saw(c.komunikat)) << c.komunikat;
  }
  // After all the refusals there is still one invoice, counter 1, and 50 booked on order 1.
  EXPECT_EQ(rekordy(kSlotZaliczki).size(), 1u);
  EXPECT_EQ(licznik_fz(), 1);
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam()).value());
  EXPECT_DOUBLE_EQ(z->num("ZAL_B"), 50);
}

// There is invoice 1 of 2023 and invoice 2 of 2024. SPRAWDZ_NRD returns the asked number when it
// is free within that year, or else the next free one. So 1 is free in 2024, 2 is taken and moves
// to 3, and 1 of 2023 moves to 2.
TEST_F(ZamowieniaTest, NumbersAreUniqueWithinTheYearOnly) {
  order("       1", "20240601", 1000, 0);
  kp("       1", 100);
  kp("       2", 100);
  // Last year's invoice 1, and this year's 2 (the counter was set back).
  append(
      "fv_zal\\dowod",
      {{"RD", "FZ "}, {"NRD", "       1"}, {"ODB", "ODB2"}, {"DATA", "20231120"}, {"KWOTA", "10"}});
  append(
      "fv_zal\\dowod",
      {{"RD", "FZ "}, {"NRD", "       2"}, {"ODB", "ODB2"}, {"DATA", "20240105"}, {"KWOTA", "10"}});
  open();
  EXPECT_EQ(SPRAWDZ_NRD("FZ ", 1, 2024), "       1");
  EXPECT_EQ(SPRAWDZ_NRD("FZ ", 2, 2024), "       3");
  EXPECT_EQ(SPRAWDZ_NRD("FZ ", 1, 2023), "       2");

  // Booking takes its numbers the same way: the first advance gets 1, and the next skips the taken
  // 2 and gets 3. The counter ends on the last number given.
  const auto a = ZAKSIEGUJ_ZALICZKE(platnosc("1", 100), zam(), false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->nrd, "       1");
  const auto b = ZAKSIEGUJ_ZALICZKE(platnosc("2", 100), zam(), false);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->nrd, "       3");
  EXPECT_EQ(licznik_fz(), 3);
}

// The rates split as in the "both rates" case: 53.25 and 46.75 of the first payment. The final
// invoice takes 231 − 100 = 131, and per rate it takes what remains, so the two invoices add up to
// the order's net and VAT exactly.
TEST_F(ZamowieniaTest, FinalInvoiceTakesWhatRemainsPerRate) {
  order("       1", "20240601", 100, 100);
  kp("       1", 100);
  open();
  ASSERT_TRUE(ZAKSIEGUJ_ZALICZKE(platnosc("1", 100), zam(), false));
  const auto k = ZROB_FZKONCOWA(zam());
  ASSERT_TRUE(k);
  const auto fz = rekordy(kSlotZaliczki);
  ASSERT_EQ(fz.size(), 2u);
  EXPECT_DOUBLE_EQ(fz[0].num("N22") + fz[0].num("V22"), 53.25);
  EXPECT_DOUBLE_EQ(fz[0].num("V22"), 9.96);
  EXPECT_DOUBLE_EQ(fz[0].num("V07"), 3.46);
  EXPECT_DOUBLE_EQ(fz[1].num("KWOTA"), 131);
  EXPECT_TRUE(same_amount(fz[0].num("N22") + fz[1].num("N22"), 100));
  EXPECT_TRUE(same_amount(fz[0].num("V22") + fz[1].num("V22"), 23));
  EXPECT_TRUE(same_amount(fz[0].num("V07") + fz[1].num("V07"), 8));
  // The customer has no payment terms: transfer in 14 days.
  EXPECT_EQ(fz[1].str("SPZ"), "P");
  EXPECT_DOUBLE_EQ(fz[1].num("TEZ"), 14);
  EXPECT_EQ(fz[1].str("KONCOWA"), "K");
  EXPECT_EQ(naglowek_zam().date("REALIZACJA"), "20240610");
  EXPECT_EQ(naglowek_zam().str("R_NRD"), "       2");
  // A completed order cannot get a second final invoice.
  EXPECT_FALSE(ZROB_FZKONCOWA(zam()));
  EXPECT_TRUE(saw("Zrealizowane"));
}

// The order's gross is 1230. Advances 1 and 2 close it, payment 3 is kept for order 2, and each
// correction first answers 'T' to its confirmation question.
TEST_F(ZamowieniaTest, CorrectionCreditsTheOrderAndItsUndoReturnsOnlyTheLastNumber) {
  order("       1", "20240601", 1000, 0);
  order("       2", "20240601", 1000, 0);
  kp("       1", 615);
  kp("       2", 615);
  kp("       3", 100);
  open();
  const auto a = ZAKSIEGUJ_ZALICZKE(platnosc("1", 615), zam(), false);
  const auto b = ZAKSIEGUJ_ZALICZKE(platnosc("2", 615), zam(), false);
  ASSERT_TRUE(a && b);

  // The closing advance corrected: the order is open again.
  steps({{'T'}});
  // A correction gets the next number, 3, and negates every amount of the corrected invoice. It
  // comes from no payment, so DOW_RD stays blank. The corrected invoice is stamped with the
  // correction date, and the order loses the amount and its completion.
  const auto kor = ZROB_FZ_KOREKTA(*b);
  ASSERT_TRUE(kor);
  EXPECT_EQ(kor->nrd, "       3");
  auto fz = rekordy(kSlotZaliczki);
  ASSERT_EQ(fz.size(), 3u);
  EXPECT_DOUBLE_EQ(fz[2].num("KWOTA"), -615);
  EXPECT_DOUBLE_EQ(fz[2].num("V22"), -115);
  EXPECT_TRUE(ALLTRIM(fz[2].str("DOW_RD")).empty());
  EXPECT_EQ(fz[1].date("KORYGOWANO"), "20240610");
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam()).value());
  xbase::Record z = store::AREA(kSlotZamowienia)->record();
  EXPECT_DOUBLE_EQ(z.num("ZAL_B"), 615);
  EXPECT_DOUBLE_EQ(z.num("ZAL_N22"), 500);
  EXPECT_TRUE(z.date("REALIZACJA").empty());
  EXPECT_TRUE(ALLTRIM(z.str("R_NRD")).empty());
  // A second correction of the same invoice is refused.
  rec_->messages().clear();
  // An invoice already corrected is refused, and the message names the date of its correction.
  EXPECT_FALSE(ZROB_FZ_KOREKTA(*b));
  EXPECT_TRUE(saw("Korygowano 10.06.2024"));

  // Undone while its number is the last: the counter goes back.
  steps({{'T'}});
  // Correcting the correction undoes it: the record goes, the stamp on FZ 2 is cleared and the
  // order is closed again. Because 3 was the last number given, the counter goes back to 2.
  ASSERT_TRUE(ZROB_FZ_KOREKTA(*kor));
  EXPECT_EQ(licznik_fz(), 2);
  fz = rekordy(kSlotZaliczki);
  ASSERT_EQ(fz.size(), 2u);
  EXPECT_TRUE(fz[1].date("KORYGOWANO").empty());
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam()).value());
  z = store::AREA(kSlotZamowienia)->record();
  EXPECT_DOUBLE_EQ(z.num("ZAL_B"), 1230);
  EXPECT_EQ(z.date("REALIZACJA"), "20240610");
  EXPECT_EQ(z.str("R_NRD"), "       2");

  // Corrected again, then an advance on another order takes number 4: the
  // undo keeps the counter.
  steps({{'T'}});
  // The redone correction reuses number 3, and an advance on order 2 then takes 4. When 3 is
  // undone it is no longer the last number, so the counter stays at 4. The undone record is gone,
  // leaving invoices 1, 2 and 4.
  const auto kor2 = ZROB_FZ_KOREKTA(*b);
  ASSERT_TRUE(kor2);
  EXPECT_EQ(kor2->nrd, "       3");
  const auto c = ZAKSIEGUJ_ZALICZKE(platnosc("3", 100), zam("2"), false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->nrd, "       4");
  steps({{'T'}});
  ASSERT_TRUE(ZROB_FZ_KOREKTA(*kor2));
  EXPECT_EQ(licznik_fz(), 4);
  EXPECT_EQ(rekordy(kSlotZaliczki).size(), 3u);
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam()).value());
  EXPECT_DOUBLE_EQ(store::AREA(kSlotZamowienia)->num("ZAL_B"), 1230);
}

// The dictionary entry defines the ZAM type for the month. The stock card gives B1 in warehouse 1
// ten pieces at the 8% rate.
TEST_F(ZamowieniaTest, OrderPostedIntoItsTablesBecomesASaleWhenPaid) {
  append("24\\06\\slow", {{"RD", "ZAM"},
                          {"R_P", "R"},
                          {"S_Z", "S"},
                          {"KTO", "O"},
                          {"NB", "N"},
                          {"CUV", "U"},
                          {"NRD", "0"},
                          {"OPIS", "ZAMOWIENIE"}});
  append("24\\06\\as", {{"MAG", "1"},
                        {"INDEKS", "B1"},
                        {"NAZWA", "TOWAR B"},
                        {"JM", "SZT"},
                        {"PODATEK0", " 8"},
                        {"ILOSC", "10"},
                        {"CENA", "50"},
                        {"CENA0", "30"}});
  kp("       1", 1338);
  open();

  // The order as entered: two lines, one per rate.
  M_RD = "ZAM";
  M_NRD = std::string(8, ' ');
  M_ODB = PADR("ODB1", 8);
  M_DATA = Date::from_ymd(2024, 6, 10);
  M_MAG = "1";
  M_NB = "N";
  M_SPZ = "G";
  M_ODBIORCA = PADR("dostawa w lipcu", 150);
  TYP_ODSWIEZ();
  ASSERT_TRUE(ZAMOWIENIE_DO_TABEL());
  // Line A1 is 2 × 500 at 23% and line B1 is 1 × 100 at 8%. That gives a net of 1100 and VAT of
  // 230 + 8 = 238, so a gross of 1338, which is exactly the later payment.
  ASSERT_TRUE(DOPISZ_LINIE("1", "A1", 2, 500));
  ASSERT_TRUE(DOPISZ_LINIE("1", "B1", 1, 100));
  ASSERT_TRUE(ZAPISZ_ZAMOWIENIE());
  const xbase::Record h = naglowek_zam();
  EXPECT_EQ(h.str("RD") + h.str("NRD"), "ZAM       1");
  EXPECT_DOUBLE_EQ(h.num("NETTO"), 1100);
  EXPECT_DOUBLE_EQ(h.num("VAT"), 238);
  EXPECT_DOUBLE_EQ(h.num("N22"), 1000);
  EXPECT_DOUBLE_EQ(h.num("V22"), 230);
  EXPECT_DOUBLE_EQ(h.num("N07"), 100);
  EXPECT_DOUBLE_EQ(h.num("V07"), 8);
  EXPECT_EQ(h.str("NB"), "N");
  // An order moves no stock. Its lines go only to the order lines, while the buffer in slot 4, the
  // month's lines in slot 5 and the stock card in area 2 (keyed by warehouse and index, "1A1")
  // stay as they were.
  EXPECT_EQ(rekordy(kSlotLinieZam).size(), 2u);
  EXPECT_TRUE(rekordy(4).empty());
  EXPECT_TRUE(rekordy(5).empty());  // nothing in the month's lines
  EXPECT_EQ(LICZNIK_RD("ZAM"), 1);
  ASSERT_TRUE(SZUKAJ_W(*store::AREA(2), 1, "1A1").value());
  EXPECT_DOUBLE_EQ(store::AREA(2)->num("ILOSC"), 10);

  // Paid at once: the advance completes it and it becomes the month's sale.
  const auto fz = ZAKSIEGUJ_ZALICZKE(platnosc("1", 1338), zam(), false);
  ASSERT_TRUE(fz);
  ASSERT_TRUE(fz->koncowa);
  ASSERT_TRUE(ZROB_FZDOWOD(zam(), false));
  ASSERT_TRUE(SZUKAJ_W(*store::AREA(6), 1, "FZ        1").value());
  EXPECT_DOUBLE_EQ(store::AREA(6)->num("NETTO"), 1100);
  EXPECT_DOUBLE_EQ(store::AREA(6)->num("VAT"), 238);
  EXPECT_EQ(store::AREA(6)->str("ZAM_RD") + store::AREA(6)->str("ZAM_NRD"), "ZAM       1");
  EXPECT_EQ(rekordy(5).size(), 2u);
  ASSERT_TRUE(SZUKAJ_W(*store::AREA(2), 1, "1A1").value());
  EXPECT_DOUBLE_EQ(store::AREA(2)->num("ILOSC"), 8);
  ASSERT_TRUE(SZUKAJ_W(*store::AREA(2), 1, "1B1").value());
  EXPECT_DOUBLE_EQ(store::AREA(2)->num("ILOSC"), 9);
  // Made once only.
  EXPECT_FALSE(ZROB_FZDOWOD(zam(), false));
  EXPECT_TRUE(saw("Juz jest FZ-1"));
}

// One final advance, the sale, and a correction of the closing advance are run before the check.
TEST_F(ZamowieniaTest, RecalculationAfterAdvancesAndCorrectionsChangesNothing) {
  order("       1", "20240601", 1000, 0);
  kp("       1", 615);
  kp("       2", 615);
  open();
  // The card's opening as the recalculation starts from it.
  xbase::WorkArea* as = store::AREA(2);
  ASSERT_TRUE(SZUKAJ_W(*as, 1, "1A1").value());
  ASSERT_TRUE(*as->try_lock_record());
  ASSERT_TRUE(as->put_num("B_BO_I", 10).ok() && as->put_num("B_BO_W", 60).ok() &&
              as->unlock().ok());
  ASSERT_TRUE(ZAKSIEGUJ_ZALICZKE(platnosc("1", 615), zam(), false));
  const auto b = ZAKSIEGUJ_ZALICZKE(platnosc("2", 615), zam(), false);
  ASSERT_TRUE(b);
  ASSERT_TRUE(ZROB_FZDOWOD(zam(), false));
  steps({{'T'}});
  ASSERT_TRUE(ZROB_FZ_KOREKTA(*b));

  // Takes the raw bytes of every live record in the stock cards, the month's lines and headers,
  // the orders and the advance invoices. Any field the recalculation changed shows up as a
  // difference.
  auto obraz = [] {
    std::vector<std::string> out;
    for (int slot : {2, 5, 6, kSlotZamowienia, kSlotZaliczki}) {
      for (xbase::Record r : rekordy(slot)) {
        // OFERTA "." is the recalculation's own mark of a card it revalued.
        if (slot == 2) {
          // r is a copy, because the loop takes records by value, so blanking the mark changes
          // only the snapshot and never the table.
          EXPECT_TRUE(r.put_str("OFERTA", "").ok());
        }
        out.push_back(r.bytes());
      }
    }
    return out;
  };
  const std::vector<std::string> przed = obraz();
  // The cards back at their opening, then the month recalculated.
  ASSERT_TRUE(as->set_order(0).ok());
  for (auto s = as->go_top(); s.ok() && !as->eof(); s = as->skip(1)) {
    ASSERT_TRUE(*as->try_lock_record());
    ASSERT_TRUE(as->put_num("ILOSC", as->num("B_BO_I")).ok());
    for (const char* f : {"B_P_I", "B_P_W", "B_R_I", "B_R_W", "B_R_I_SD"})
      ASSERT_TRUE(as->put_num(f, 0).ok());
    ASSERT_TRUE(as->unlock().ok());
  }
  ASSERT_TRUE(as->set_order(1).ok());
  ASSERT_TRUE(store::KOREKTA_AS());
  EXPECT_EQ(obraz(), przed);
}

// Order 3 has the line of 2 × 500 and a second line with a zero price.
TEST_F(ZamowieniaTest, OrderReadIntoANewInvoiceAtItsPrices) {
  order("       3", "20240601", 1000, 0);
  // A free line of the order: an issue never takes a zero price.
  append("fv_zam\\dow", {{"RD", "ZAM"},
                         {"NRD", "       3"},
                         {"DATA", "20240601"},
                         {"ODB", "ODB1"},
                         {"MAG", "1"},
                         {"LP", "  2"},
                         {"INDEKS", "A1"},
                         {"ILOSC", "1"},
                         {"CENA", "0"},
                         {"PODATEK0", "23"},
                         {"NB", "N"}});
  open();
  M_RD = "FV ";
  M_ODB = PADR("ODB1", 8);
  M_NB = "N";
  M_MAG = "1";
  TYP_ODSWIEZ();
  // Reading "ZAM 3" into an FV of the same customer copies the order's lines into the buffer in
  // slot 4 at the order's prices. The zero price becomes 0.01.
  ASSERT_TRUE(ZAMOWIENIE_DO_POZYCJI("ZAM 3"));
  const auto dd = rekordy(4);
  ASSERT_EQ(dd.size(), 2u);
  EXPECT_DOUBLE_EQ(dd[0].num("ILOSC"), 2);
  EXPECT_DOUBLE_EQ(dd[0].num("CENA"), 500);
  EXPECT_DOUBLE_EQ(dd[1].num("CENA"), 0.01);
  // Another customer's number is not found.
  M_ODB = PADR("ODB9", 8);
  EXPECT_TRUE(ZAMOWIENIE_DO_POZYCJI("ZAM 3"));
  EXPECT_TRUE(saw("Brak zamowienia ZAM-3 ODB9"));
  EXPECT_EQ(rekordy(4).size(), 2u);
}

// Printing must leave the buffer in slot 4 empty, and ZROB_DDPARAGON writes receipt lines into the
// month's lines in slot 5.
TEST_F(ZamowieniaTest, InvoicePrintoutAndItsReceipt) {
  order("       1", "20240601", 100, 100);
  kp("       1", 100);
  // An invoice of an earlier law and one without per-rate amounts.
  append("fv_zal\\dowod", {{"RD", "FZ "},
                           {"NRD", "      50"},
                           {"ODB", "ODB1"},
                           {"DATA", "20101215"},
                           {"KWOTA", "122"},
                           {"N22", "100"},
                           {"V22", "22"},
                           {"ZAM_RD", "ZAM"},
                           {"ZAM_NRD", "       1"},
                           {"ZAM_DATA", "20240601"}});
  append("fv_zal\\dowod", {{"RD", "FZ "},
                           {"NRD", "      51"},
                           {"ODB", "ODB1"},
                           {"DATA", "20240605"},
                           {"KWOTA", "40"},
                           {"ZAM_RD", "ZAM"},
                           {"ZAM_NRD", "       1"},
                           {"ZAM_DATA", "20240601"}});
  open();
  const auto fz = ZAKSIEGUJ_ZALICZKE(platnosc("1", 100), zam(), false);
  ASSERT_TRUE(fz);
  ASSERT_TRUE(DRUK_FZ(*fz, "rob\\fz.prn", false));
  const std::string druk = dir_.read("rob/fz.prn");
  // The printout shows the split of the payment of 100 over the order's two rates of 100 net:
  // 43.29 + 9.96 = 53.25 at 23% and 43.29 + 3.46 = 46.75 at 8%.
  for (const char* tekst :
       {"FAKTURA ZALICZKOWA NR FZ-1", "Data wystawienia: 10.06.2024", "FIRMA ODBIORCA",
        "ZAM-1 z dnia 01.06.2024", "KP-1 z dnia 10.06.2024", " 23%", "43.29", "9.96", "53.25", "3.46",
        "46.75", "100.00"})
    EXPECT_NE(druk.find(tekst), std::string::npos) << tekst;
  EXPECT_EQ(*store::AREA(4)->reccount(), 0u) << "the buffer is left empty";

  // Each invoice gives one receipt line per rate, at the gross of that rate, under a service index
  // named after the rate. The 2010 invoice gives FZ-B22 and the invoice without rates gives
  // FZ-B00. Lines accumulate across cases, so przed holds how many lines there were before the
  // current case.
  struct Case {
    KluczFz k;
    std::vector<std::pair<std::string, double>> linie;  // index, gross
  } cases[] = {
      {*fz, {{"FZ-B23  ", 53.25}, {"FZ-B08  ", 46.75}}},
      {{"FZ ", "      50", PADR("ODB1", 8), Date::from_ymd(2010, 12, 15)}, {{"FZ-B22  ", 122}}},
      {{"FZ ", "      51", PADR("ODB1", 8), Date::from_ymd(2024, 6, 5)}, {{"FZ-B00  ", 40}}},
  };
  size_t przed = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(ZROB_DDPARAGON(c.k)) << c.k.nrd;
    const auto linie = rekordy(5);
    ASSERT_EQ(linie.size(), przed + c.linie.size()) << c.k.nrd;
    for (size_t i = 0; i < c.linie.size(); ++i) {
      const xbase::Record& l = linie[przed + i];
      // RD, MAG and INDEKS are compared together as one fixed-width string: type "SD ", store "U"
      // and the padded index.
      EXPECT_EQ(l.str("RD") + l.str("MAG") + l.str("INDEKS"), "SD U" + c.linie[i].first);
      EXPECT_DOUBLE_EQ(l.num("CENA"), c.linie[i].second) << c.linie[i].first;
      EXPECT_NE(l.str("NAZWA_EX").find(ALLTRIM(c.k.nrd)), std::string::npos);
    }
    przed = linie.size();
  }
  // The service cards were made once, with their unit.
  ASSERT_TRUE(SZUKAJ_W(*store::AREA(2), 1, "UFZ-B23").value());
  EXPECT_EQ(store::AREA(2)->str("JM"), "SZT");
  EXPECT_EQ(TRIM(store::AREA(2)->str("NAZWA")), "BRUTTO FZ - VAT 23%");
}

// The advance invoice, its correction and the final invoice print through
// the invoice printout's advance-invoice mode: the order's lines and value,
// then the invoice's own amounts. Each against its golden file (written
// anew with VELT_GOLDEN_WRITE=1; review the difference before committing).
TEST_F(ZamowieniaTest, AdvanceInvoicePrintoutsMatchTheirGoldenFiles) {
  order("       1", "20240601", 100, 100);
  kp("       1", 100);
  open();
  const auto fz = ZAKSIEGUJ_ZALICZKE(platnosc("1", 100), zam(), false);
  ASSERT_TRUE(fz);
  steps({{'T'}});
  const auto kor = ZROB_FZ_KOREKTA(*fz);
  ASSERT_TRUE(kor);
  const auto kon = ZROB_FZKONCOWA(zam());
  ASSERT_TRUE(kon);
  const sys::fs::path golden = sys::fs::path(VELT_SOURCE_DIR) / "tests" / "documents" / "golden";
  // M_RD and M_NODB are saved before printing, so the end of the test can check that printing
  // restores the working document.
  const std::string rd_przed = M_RD, nodb_przed = registers::M_NODB;
  for (const auto& [k, plik] : {std::pair{*fz, "fz_zaliczka.prn"}, {*kor, "fz_korekta.prn"},
                                {*kon, "fz_koncowa.prn"}}) {
    SCOPED_TRACE(plik);
    ASSERT_TRUE(DRUK_FZ(k, "rob\\fz.prn", false));
    const std::string druk = dir_.read("rob/fz.prn");
    // With the variable set, the golden file is rewritten from the current printout before the
    // comparison, so the comparison then passes by construction.
    if (std::getenv("VELT_GOLDEN_WRITE")) {
      sys::fs::create_directories(golden);
      ASSERT_TRUE(sys::write_file_atomic(golden / plik, druk).ok());
    }
    const Result<std::string> g = sys::read_file(golden / plik);
    ASSERT_TRUE(g.ok()) << plik;
    EXPECT_TRUE(*g == druk) << plik << "\nwritten:\n" << druk;
  }
  // The working document is left as it was.
  EXPECT_EQ(M_RD, rd_przed);
  EXPECT_EQ(registers::M_NODB, nodb_przed);
  EXPECT_EQ(*store::AREA(4)->reccount(), 0u);
}

// A payment of an earlier month is found in that month's headers, read
// only: it is booked as an advance once (the advance invoice names it), a
// second time is refused, and the month's table is left as it was.
TEST_F(ZamowieniaTest, APaymentOfAnotherMonthIsBookedOnce) {
  order("       1", "20240601", 1000, 0);
  kp("       1", 100);
  // May is created with the same marker layout. KP-7 is valid, the KW-8 type is refused, KP-9
  // belongs to ODB2 and KP-10 has a zero amount.
  ASSERT_TRUE(sys::make_dirs(sys::resolve("24\\05")).ok());
  create_with("dowod", "24\\05\\dowod", {"FV_ZAL.TXT"});
  for (const auto& [rd, nrd, odb, kwota] :
       {std::tuple{"KP ", "       7", "ODB1", "615"}, {"KW ", "       8", "ODB1", "50"},
        {"KP ", "       9", "ODB2", "50"}, {"KP ", "      10", "ODB1", "0"}})
    append("24\\05\\dowod", {{"RD", rd}, {"NRD", nrd}, {"DATA", "20240520"}, {"R_P", "P"}, {"S_Z", "D"},
                             {"MAG", "0"}, {"KTO", "O"}, {"ODB", odb}, {"KWOTA", kwota}});
  {
    // Indexes are built while the file is held exclusively, and the file is closed again, so that
    // the payment lookup can later open May on its own.
    auto a = xbase::WorkArea::open(sys::resolve("24\\05\\dowod.dbf").string(), "t", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    store::IndexContext context;
    context.has_marker = [](std::string_view m) { return m == "FV_ZAL.TXT"; };
    ASSERT_TRUE(store::build_indexes(**a, "24\\05", store::index_list("dowod", context)).ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  open();
  const Date maj = Date::from_ymd(2024, 5, 20);
  struct Odmowa {
    const char *rd, *nrd, *odb, *komunikat;
  };
  // Each refusal is checked with messages cleared first. The search is for the payment's type,
  // number and date within its own month, and then for its customer and amount.
  for (const Odmowa& o : {Odmowa{"KW ", "8", "ODB1", "To nie moze byc zaliczka!"},
                          Odmowa{"KP ", "99", "ODB1", "Brak KP-99 z 20.05.2024"},
                          Odmowa{"KP ", "9", "ODB1", "KP-9 jest innego kontrahenta"},
                          Odmowa{"KP ", "10", "ODB1", "Zla kwota"}}) {
    SCOPED_TRACE(o.komunikat);
    rec_->messages().clear();
    EXPECT_FALSE(PLATNOSC_MIESIACA(o.rd, o.nrd, maj, PADR(o.odb, 8)));
    EXPECT_TRUE(saw(o.komunikat));
  }
  // The file's bytes are kept before the lookup and the booking, so the test can show that May's
  // table is only read. The advance invoice still records the May payment in DOW_RD, DOW_NRD and
  // DOW_DATA.
  const std::string przed = dir_.read("24/05/dowod.dbf");
  const auto p = PLATNOSC_MIESIACA("KP ", "7", maj, "ODB1    ");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->w_okresie);
  EXPECT_DOUBLE_EQ(p->kwota, 615);
  EXPECT_EQ(p->data, maj);
  const auto fz = ZAKSIEGUJ_ZALICZKE(*p, zam(), false);
  ASSERT_TRUE(fz);
  auto faktury = rekordy(kSlotZaliczki);
  ASSERT_EQ(faktury.size(), 1u);
  EXPECT_EQ(faktury[0].str("DOW_RD") + faktury[0].str("DOW_NRD"), "KP        7");
  EXPECT_EQ(faktury[0].date("DOW_DATA"), "20240520");
  EXPECT_DOUBLE_EQ(naglowek_zam().num("ZAL_B"), 615);
  EXPECT_EQ(dir_.read("24/05/dowod.dbf"), przed) << "the other month is only read";
  // The same payment again: refused under the type's lock, nothing booked.
  rec_->messages().clear();
  EXPECT_FALSE(ZAKSIEGUJ_ZALICZKE(*p, zam(), false));
  EXPECT_TRUE(saw("To juz jest zaliczka do ZAM-1"));
  EXPECT_EQ(rekordy(kSlotZaliczki).size(), 1u);
  EXPECT_DOUBLE_EQ(naglowek_zam().num("ZAL_B"), 615);
  EXPECT_EQ(licznik_fz(), 1);
  // A payment of the current month is found in the open headers.
  const auto biezaca = PLATNOSC_MIESIACA("KP ", "1", Date::from_ymd(2024, 6, 10), "ODB1    ");
  ASSERT_TRUE(biezaca);
  EXPECT_TRUE(biezaca->w_okresie);
}

// Alt-Z in the document list on a payment of the month: the customer's
// open orders are offered and the payment booked on the one chosen.
TEST_F(ZamowieniaTest, APaymentOfTheMonthIsBookedFromTheList) {
  order("       1", "20240601", 1000, 0);
  kp("       1", 615);
  open();
  rec_->messages().clear();
  // KP-5 does not exist, so the call is refused before any key is read.
  EXPECT_FALSE(ZALICZKA_DOWODU("KP ", "5"));
  EXPECT_TRUE(saw("Brak KP-5 w dowod.dbf"));
  // The picker (Enter), the question, the remarks of the printout and the
  // preview (Esc each).
  steps({{ENTER}, {'T'}, {ESC}, {ESC}});
  // The booking writes the order number onto the payment in the month's headers, area 6.
  EXPECT_TRUE(ZALICZKA_DOWODU("KP ", "1"));
  ASSERT_EQ(rekordy(kSlotZaliczki).size(), 1u);
  EXPECT_DOUBLE_EQ(naglowek_zam().num("ZAL_B"), 615);
  ASSERT_TRUE(SZUKAJ_W(*store::AREA(6), 1, "KP        1").value());
  EXPECT_EQ(store::AREA(6)->str("ZAM_NRD"), "       1");
}

// F1 in the order register previews its help printout: the keys of open
// orders, and of the archive only its own.
TEST_F(ZamowieniaTest, F1PreviewsTheRegistersHelp) {
  order("       1", "20240601", 100, 0);
  open();
  std::vector<std::string> podglad;
  // The idle hook types one key per idle pass. F1 opens the help preview. On the next pass the 23
  // screen rows are captured and Esc closes the preview, then a second Esc leaves the register.
  // Returning false ends the script.
  screen_->on_idle([this, &podglad, n = 0]() mutable {
    switch (n++) {
      case 0: screen_->type(F1); return true;
      case 1:
        for (int r = 0; r < 23; ++r) podglad.push_back(row(r));
        screen_->type(ESC);
        return true;
      case 2: screen_->type(ESC); return true;
      default: return false;
    }
  });
  // Leaving the register with Esc picks no order, so the result is empty.
  EXPECT_FALSE(FVZAM_OTB());
  auto jest = [&](std::string_view t) {
    return std::any_of(podglad.begin(), podglad.end(), [&](const std::string& w) { return w.find(t) != std::string::npos; });
  };
  EXPECT_TRUE(jest("ZAMOWIENIA - POMOC"));
  EXPECT_TRUE(jest("F9            - koncowa faktura zaliczkowa na reszte zamowienia"));
  EXPECT_TRUE(jest("Alt-Z         - wplata KP/NOU z dowolnego miesiaca jako zaliczka"));
  // The archive's help leaves out what only open orders take.
  ASSERT_TRUE(POMOC_ZAM("rob\\pomoc.prn", true));
  const std::string archiwum = dir_.read("rob/pomoc.prn");
  EXPECT_NE(archiwum.find("ZAMOWIENIA - archiwum - POMOC"), std::string::npos);
  EXPECT_EQ(archiwum.find("F9"), std::string::npos);
  EXPECT_NE(archiwum.find("Alt-B"), std::string::npos);
}

// A console whose waits take real time, as a workstation's do: the lock
// retries of two processes then really wait for each other. Message
// windows are noted as the recording console notes them.
class ZegarRzeczywisty final : public console::Backend {
 public:
  // This gives access to the recorded messages, which the forked child writes to a file when it
  // fails.
  velt::testing::RecordingBackend& zapis() { return zapis_; }
  void present(const console::ScreenBuffer& frame, const console::CursorState& cursor) override {
    zapis_.present(frame, cursor);
  }
  std::optional<int> read_key(console::Duration timeout) override {
    // A negative timeout means waiting for a key with no limit. That wait goes to the recording
    // console, which throws because nobody types.
    if (timeout < console::Duration::zero()) return zapis_.read_key(timeout);  // nobody types: throws
    // A timed wait really sleeps on the system clock and then reports no key. This lets one
    // process's lock retries take actual time while the other holds the lock.
    zegar_.sleep(timeout);
    return std::nullopt;
  }
  console::Size size() const override { return zapis_.size(); }
  // Sounds are dropped.
  void tone(double, double) override {}
  console::Clock& clock() override { return zegar_; }

 private:
  velt::testing::RecordingBackend zapis_;
  console::SystemClock zegar_;
};

// Two workstations, two processes with their own opens of the tables, book
// advances at the same time: every advance invoice gets its own number of
// the year, with no gap, and the type's counter ends on the last one. An
// invoice of another year keeps its number out of nothing.
TEST_F(ZamowieniaTest, TwoWorkstationsNumberAdvanceInvoicesWithoutClashOrGap) {
  // There are twelve payments per workstation, 24 receipts of 10 in all. The 2023 invoice numbered
  // 5 must not take a number out of this year's sequence.
  constexpr int kNaStanowisko = 12;
  order("       1", "20240601", 1000, 0);
  order("       2", "20240601", 1000, 0);
  for (int i = 1; i <= 2 * kNaStanowisko; ++i) kp(PADL(std::to_string(i), 8), 10);
  append("fv_zal\\dowod", {{"RD", "FZ "}, {"NRD", "       5"}, {"ODB", "ODB1"}, {"DATA", "20231215"},
                           {"KWOTA", "10"}, {"ZAM_RD", "ZAM"}, {"ZAM_NRD", "       9"}, {"ZAM_DATA", "20231201"}});
  open();
  // Each workstation books its own payments on its own order; only the
  // advance-invoice type is shared.
  auto ksieguj = [](int stanowisko) {
    for (int i = 1; i <= kNaStanowisko; ++i) {
      const int nr = (stanowisko - 1) * kNaStanowisko + i;
      if (!ZAKSIEGUJ_ZALICZKE(platnosc(std::to_string(nr), 10), zam(std::to_string(stanowisko)), false))
        return false;
    }
    return true;
  };
  // The real-time console is installed before the fork, so both processes wait on real time. The
  // fixture's recorder pointer would otherwise point at the console that was replaced.
  auto konsola = std::make_unique<ZegarRzeczywisty>();
  ZegarRzeczywisty* zegar = konsola.get();
  console::install_backend(std::move(konsola));
  rec_ = nullptr;  // replaced by the real-time console
  int start[2];
  // The pipe holds the child back: it first closes the tables it inherited and then waits for the
  // parent's byte before opening them again. The parent starts booking right after it writes that
  // byte, so the two runs overlap.
  ASSERT_EQ(::pipe(start), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The second workstation: the parent's open files stay the parent's;
    // this process opens the tables anew, as a second computer does.
    int rc = 0;
    // The exit codes tell the failure apart: 5 for no start byte, 2 for the tables not opening, 3
    // for a booking refused and 4 for an exception.
    try {
      store::ZAMKNIJ_WSZYSTKO();
      store::STACJA = 2;
      char c;
      if (::read(start[0], &c, 1) != 1) rc = 5;
      if (rc == 0 && !store::INIT_DBF()) rc = 2;
      if (rc == 0 && !ksieguj(2)) rc = 3;
    } catch (...) {
      rc = 4;
    }
    // What the second workstation was told, for the failure message.
    std::string said;
    for (const std::string& m : zegar->zapis().messages()) said += m + "\n";
    static_cast<void>(sys::write_file_atomic(sys::resolve("stacja2.txt"), said));  // read only on failure
    // _Exit ends the child at once, without destructors or exit handlers, so the fixture's
    // teardown runs only in the parent.
    std::_Exit(rc);
  }
  // The child's opens happen only after this write. The parent's own booking runs while the child
  // books.
  ASSERT_EQ(::write(start[1], "x", 1), 1);
  const bool moje = ksieguj(1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(start[0]);
  ::close(start[1]);
  EXPECT_TRUE(moje);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second workstation could not book its advances:\n"
                                    << dir_.read("stacja2.txt");
  // Only 2024 invoices are collected, so the 2023 number 5 stays out. Sorted, they must be exactly
  // 1 to 24, which means no number was given twice or skipped. The counter must end on 24.
  std::vector<long> numery;
  for (const xbase::Record& r : rekordy(kSlotZaliczki))
    if (r.date("DATA").starts_with("2024")) numery.push_back(NRD_LICZBA(r.str("NRD")));
  std::sort(numery.begin(), numery.end());
  std::vector<long> oczekiwane(2 * kNaStanowisko);
  std::iota(oczekiwane.begin(), oczekiwane.end(), 1L);
  EXPECT_EQ(numery, oczekiwane);
  EXPECT_EQ(licznik_fz(), 2 * kNaStanowisko);
  // Each order received its twelve payments of 10, so 120 in all.
  for (const char* nr : {"1", "2"}) {
    ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam(nr)).value());
    EXPECT_DOUBLE_EQ(store::AREA(kSlotZamowienia)->num("ZAL_B"), 10.0 * kNaStanowisko) << nr;
  }
}

TEST_F(ZamowieniaTest, PickerReturnsTheChosenOpenOrder) {
  order("       1", "20240601", 100, 0);
  order("       2", "20240602", 200, 0);
  open();
  // On the first idle pass the hook moves down one row and confirms, and after that it types
  // nothing.
  screen_->on_idle([this, n = 0]() mutable {
    if (n++ > 0) return false;
    screen_->type(console::kKeyDown);
    screen_->type(ENTER);
    return true;
  });
  // The orders are listed by date, so the second row is order 2. The choice is also left in
  // M_ODB_RD_NRD as customer, type and number, each padded to 8 characters.
  const auto k = FVZAM_OTB("ODB1");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->nrd, "       2");
  EXPECT_EQ(k->data, Date::from_ymd(2024, 6, 2));
  EXPECT_EQ(M_ODB_RD_NRD, "ODB1    ZAM       2");
}

TEST_F(ZamowieniaTest, FinalInvoiceFromTheRegisterNeedsAnAdvanceFirst) {
  order("       1", "20240601", 100, 0);
  open();
  // F9 on an order with no advance shows the refusal, and the two Esc presses close the message
  // and the register.
  steps({{F9}, {ESC}, {ESC}});
  EXPECT_FALSE(FVZAM_OTB());
  EXPECT_TRUE(saw("Wczesniej zrob jakas zaliczke"));
  EXPECT_TRUE(rekordy(kSlotZaliczki).empty());
}

// Order 1 has one advance of 615. Order 2 got an advance of 100 that was then corrected, so its
// paid amount and its invoices are both back at zero.
TEST_F(ZamowieniaTest, CheckListsOrdersWhoseAdvancesDisagreeWithTheirInvoices) {
  order("       1", "20240601", 1000, 0);
  order("       2", "20240601", 1000, 0);
  kp("       1", 615);
  kp("       2", 100);
  open();
  ASSERT_TRUE(ZAKSIEGUJ_ZALICZKE(platnosc("1", 615), zam(), false));
  const auto b = ZAKSIEGUJ_ZALICZKE(platnosc("2", 100), zam("2"), false);
  ASSERT_TRUE(b);
  steps({{'T'}});
  ASSERT_TRUE(ZROB_FZ_KOREKTA(*b));  // the correction brings order 2 back to 0
  ASSERT_TRUE(SPR_ZAM_FZ("rob\\spr.prn"));
  EXPECT_NE(dir_.read("rob/spr.prn").find("Zgodne"), std::string::npos);
  // Order 1 told it received more than its invoices say.
  xbase::WorkArea* z = store::AREA(kSlotZamowienia);
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam()).value());
  ASSERT_TRUE(*z->try_lock_record());
  ASSERT_TRUE(z->put_num("ZAL_B", 700).ok() && z->unlock().ok());
  ASSERT_TRUE(SPR_ZAM_FZ("rob\\spr.prn"));
  const std::string druk = dir_.read("rob/spr.prn");
  EXPECT_NE(druk.find("ODB1     ZAM       1 01.06.2024  zaliczki       700.00  FZ       615.00"),
            std::string::npos)
      << druk;
  EXPECT_NE(druk.find("Niezgodnych: 1"), std::string::npos);
}

// Order 2 gets its completion date written directly, and order 3 is marked through
// ZAZNACZ_REALIZACJE after a confirmation with 'T'.
TEST_F(ZamowieniaTest, CompletedOrdersMoveToTheArchive) {
  order("       1", "20240601", 100, 0);
  order("       2", "20240602", 100, 0);
  order("       3", "20240603", 100, 0);
  open();
  // Order 2 completed by an invoice, order 3 marked by hand (F8).
  xbase::WorkArea* z = store::AREA(kSlotZamowienia);
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam("2")).value());
  ASSERT_TRUE(*z->try_lock_record());
  ASSERT_TRUE(z->put_date("REALIZACJA", "20240605").ok() && z->unlock().ok());
  steps({{'T'}});
  ASSERT_TRUE(ZAZNACZ_REALIZACJE(zam("3")));
  // Collects the trimmed numbers of the orders that LISTA_ZAMOWIEN lists, open ones or the
  // archive. It returns an empty list when the listing fails.
  auto numery = [](bool archiwum) {
    std::vector<std::string> out;
    const Result<std::vector<WierszZam>> lista = LISTA_ZAMOWIEN(archiwum);
    EXPECT_TRUE(lista.ok());
    if (lista.ok())
      for (const WierszZam& w : *lista) out.push_back(ALLTRIM(w.klucz.nrd));
    return out;
  };
  // Only the order without a completion date stays open. Both completed orders are listed in the
  // archive, whether completed by an invoice or by hand, and the order marked by hand carries an
  // archive date.
  EXPECT_EQ(numery(false), std::vector<std::string>{"1"});
  EXPECT_EQ(numery(true), (std::vector<std::string>{"2", "3"}));
  ASSERT_TRUE(SZUKAJ_ZAMOWIENIA(zam("3")).value());
  EXPECT_EQ(z->date("ARC_DATA"), "20240610");
}

}  // namespace
}  // namespace velt::documents::testing
