// E-invoices of advance invoices: an advance with its order (Zamowienie),
// the final invoice of an order (ROZ, or the last advance when a payment
// closed it) naming the advances it settles, a correcting advance invoice,
// and the month's pending advances. Each file generated in FA (2) and FA (3)
// and checked by both validators.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "core/text.h"
#include "ksef_fixture.h"
#include "platform/sys/names.h"
#include "tax/ksef.h"
#include "tax/xml.h"

namespace velt::tax {
namespace {

namespace fs = std::filesystem;
using testing::KValues;

// Each generation run sets the XML clock to one of these two values and then requires the written
// schema to be 2 for kZegarFa2 and 3 for kZegarFa3, so the clock alone picks FA (2) or FA (3).
constexpr std::time_t kZegarFa2 = 1763208000;  // 15.11.2025
constexpr std::time_t kZegarFa3 = 1770724800;  // 10.02.2026
// Path prefix of the month's tables, as in P + "/slow"; the same month that month(25, 3) opens in
// SetUp.
const std::string P = "25/03";
// National number stored in the KSEF field of FZ 1 only; the final and correcting invoices must
// name FZ 1 by it, while FZ 2, which has none, is named by its own number.
const char* const kKsefFz1 = "5261040828-20250310-0A1B2C3D4E5F-AB";

// Replaces the content of DataWytworzeniaFa with "*" so that the golden comparison does not depend
// on that element's value.
std::string maskuj_czas(std::string xml) {
  static const std::regex czas("<DataWytworzeniaFa>[^<]*</DataWytworzeniaFa>");
  return std::regex_replace(xml, czas, "<DataWytworzeniaFa>*</DataWytworzeniaFa>");
}

// With VELT_GOLDEN_WRITE set, the file under tests/tax/golden/ksef is rewritten first, so the
// comparison that follows then always passes; without it, the output must match the stored file
// byte for byte.
void golden(const std::string& name, const std::string& written) {
  const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "tax" / "golden" / "ksef" / name;
  if (std::getenv("VELT_GOLDEN_WRITE")) testing::write_text(p, written);
  EXPECT_EQ(written, testing::read_text(p)) << name;
}

// A plain substring test, so each expected element must match the generated text exactly, spacing
// and decimals included.
bool ma(const std::string& xml, const std::string& e) {
  return xml.find(e) != std::string::npos;
}

// An order of 1338.00 gross (1000.00 + 230.00 at 23 %, 100.00 + 8.00 at
// 8 %) paid in three thirds of 446.00: advances FZ 1 (sent, with its
// national number) and FZ 2 (without one), then FZ 3 for the rest.
class KsefZaliczki : public testing::KsefFixture {
 public:
  // The tables of the month and of the order and advance slots are registered before anything is
  // appended to them, because every append and field lookup goes through these names.
  void SetUp() override {
    KsefFixture::SetUp();
    month(25, 3);
    table("dowodzal", "fv_zal/dowod");
    table("dowodzam", "fv_zam/dowod");
    table("dowzam", "fv_zam/dow");
    // The document type entry for FZ, carrying KSEF_TN "T".
    append(P + "/slow", {{"RD", std::string("FZ ")}, {"R_P", std::string("R")}, {"S_Z", std::string("S")},
                         {"KTO", std::string("O")}, {"OPIS", std::string("FAKTURA ZALICZKOWA")},
                         {"KSEF_TN", std::string("T")}});
    append(P + "/zo", {{"ODB", std::string("ODB1")}, {"NODB", std::string("ODBIORCA PIERWSZY SA")},
                       {"REGON", std::string("5250000001")}});
    // The 8 % rate is written as " 8", padded to the field's two characters, while the XML is
    // expected to show <P_12Z>8</P_12Z>.
    for (const auto& [indeks, vat] : std::vector<std::pair<std::string, std::string>>{{"T23", "23"}, {"T08", " 8"}})
      append(P + "/as", {{"MAG", std::string("1")}, {"INDEKS", indeks}, {"NAZWA", "Towar " + indeks},
                         {"PODATEK0", vat}});
    // Order ZAM 3: NETTO 1100 = 1000 + 100 and VAT 238 = 230 + 8. ZAL_B 1338 = 1100 + 238 is the
    // gross amount that the advance must show as WartoscZamowienia.
    append("fv_zam/dowod", kupujacy({{"RD", std::string("ZAM")}, {"NRD", PADL("3", 8)},
                                     {"DATA", std::string("20250301")}, {"NETTO", 1100.0}, {"VAT", 238.0},
                                     {"N22", 1000.0}, {"V22", 230.0}, {"N07", 100.0}, {"V07", 8.0},
                                     {"NB", std::string("N")}, {"ZAL_B", 1338.0}}));
    // 2 pieces at 500 give 1000 net and 230 tax, which the advance reports as P_9AZ, P_11NettoZ
    // and P_11VatZ.
    linia_zamowienia("T23", "23", 2, 500, 1000, 230);
    linia_zamowienia("T08", " 8", 1, 100, 100, 8);
  }

  // Assignment always replaces the buyer's name and address, while emplace keeps an R_P or S_Z
  // that the caller has already given.
  static KValues kupujacy(KValues more) {
    more["ODB"] = std::string("ODB1");
    more["NODB"] = std::string("ODBIORCA PIERWSZY SA");
    more["REGON"] = std::string("5250000001");
    more["UODB"] = std::string("Lipowa 2");
    more["KODB"] = std::string("26-600");
    more["MODB"] = std::string("Radom");
    more.emplace("R_P", std::string("R"));
    more.emplace("S_Z", std::string("S"));
    return more;
  }
  void linia_zamowienia(const std::string& indeks, const std::string& vat, double ilosc, double cena,
                        double wartosc, double podatek) {
    append("fv_zam/dow", {{"RD", std::string("ZAM")}, {"NRD", PADL("3", 8)}, {"DATA", std::string("20250301")},
                          {"ODB", std::string("ODB1")}, {"MAG", std::string("1")}, {"INDEKS", indeks},
                          {"NAZWA", "Towar " + indeks}, {"JM", std::string("szt")}, {"NB", std::string("N")},
                          {"ILOSC", ilosc}, {"CENA", cena}, {"WARTOSC", wartosc}, {"PODATEK0", vat},
                          {"PODATEK", podatek}});
  }
  // An advance invoice on order ZAM 3; per-rate amounts of a third.
  void faktura(const std::string& nrd, const std::string& data, KValues more) {
    // The identity fields and the order's type and date are always overwritten. ZAM_NRD and the
    // amounts use emplace, so a test may point the advance at another order or give negative
    // amounts. The defaults are a third: 333.33 + 76.67 + 33.33 + 2.67 = 446.00, and 3 × 446 =
    // 1338.
    more["RD"] = std::string("FZ ");
    more["NRD"] = PADL(nrd, 8);
    more["DATA"] = data;
    more["ZAM_RD"] = std::string("ZAM");
    more.emplace("ZAM_NRD", PADL("3", 8));
    more["ZAM_DATA"] = std::string("20250301");
    more.emplace("KWOTA", 446.0);
    more.emplace("N22", 333.33);
    more.emplace("V22", 76.67);
    more.emplace("N07", 33.33);
    more.emplace("V07", 2.67);
    more.emplace("NB", std::string("N"));
    append("fv_zal/dowod", kupujacy(more));
  }
  // FZ 1 is paid by KP 4 on 20250309 and carries kKsefFz1. FZ 2 is paid by NOU 5 and has no
  // national number. The tests read the payment date as P_6 and DataZaplaty, and the payment kind
  // as FormaPlatnosci 1 for KP and 6 for NOU.
  void zaliczki() {
    faktura("1", "20250310", {{"DOW_RD", std::string("KP ")}, {"DOW_NRD", PADL("4", 8)},
                              {"DOW_DATA", std::string("20250309")}, {"KSEF", std::string(kKsefFz1)}});
    faktura("2", "20250315", {{"DOW_RD", std::string("NOU")}, {"DOW_NRD", PADL("5", 8)},
                              {"DOW_DATA", std::string("20250315")}});
  }

  // Returns the FA (3) text only; it stays empty if generation wrote no file.
  std::string obie_generacje(const std::string& nrd, const std::string& data, const std::string& zloty = "") {
    std::string fa3;
    generuj(nrd, data, zloty, fa3);
    return fa3;
  }

 private:
  // Generates the same invoice twice, once per clock. Each run must be saved with the expected
  // schema, pass EXPECT_SHARED_VALID, and, when zloty is given, match <zloty>_fa<gen>.xml after
  // masking.
  void generuj(const std::string& nrd, const std::string& data, const std::string& zloty, std::string& fa3) {
    for (const auto& [zegar, gen] : {std::pair{kZegarFa2, 2}, {kZegarFa3, 3}}) {
      set_xml_clock(zegar);
      const KsefWynik w = KSEF(KsefDokument{Date::from_dbf(data), "FZ ", PADL(nrd, 8)});
      EXPECT_EQ(w.stan, KsefStan::kZapisany) << w.powod;
      EXPECT_EQ(w.schemat, gen);
      const fs::path plik = sys::resolve(w.plik);
      // Leaves the whole loop, so a missing FA (2) file also skips FA (3) and leaves fa3 empty.
      if (!fs::exists(plik)) return;
      const std::string xml = testing::read_text(plik);
      if (gen == 3) fa3 = xml;
      if (!zloty.empty()) golden(zloty + "_fa" + std::to_string(gen) + ".xml", maskuj_czas(xml));
      EXPECT_SHARED_VALID(plik);
    }
  }
};

TEST_F(KsefZaliczki, AnAdvanceCarriesItsShareAndTheOrderWithItsRates) {
  zaliczki();
  const std::string xml = obie_generacje("1", "20250310", "zaliczka");
  for (const char* e : {"<RodzajFaktury>ZAL</RodzajFaktury>", "<P_13_1>333.33</P_13_1>",
                        "<P_14_1>76.67</P_14_1>", "<P_13_2>33.33</P_13_2>", "<P_14_2>2.67</P_14_2>",
                        "<P_15>446.00</P_15>", "<P_6>2025-03-09</P_6>", "<Zamowienie>",
                        "<WartoscZamowienia>1338.00</WartoscZamowienia>", "<P_9AZ>500.00</P_9AZ>",
                        "<P_11NettoZ>1000.00</P_11NettoZ>", "<P_11VatZ>230.00</P_11VatZ>",
                        "<P_12Z>23</P_12Z>", "<P_12Z>8</P_12Z>", "<Zaplacono>1</Zaplacono>",
                        "<DataZaplaty>2025-03-09</DataZaplaty>", "<FormaPlatnosci>1</FormaPlatnosci>"})
    EXPECT_TRUE(ma(xml, e)) << e;
  // The order is in Zamowienie, not in the invoice's lines; a first advance
  // settles nothing.
  EXPECT_FALSE(ma(xml, "<FaWiersz>"));
  // No FakturaZaliczkowa element may appear, because nothing is settled by FZ 1.
  EXPECT_FALSE(ma(xml, "<FakturaZaliczkowa>"));
  // Marked in the advance invoices, where it lives.
  EXPECT_EQ(field("fv_zal/dowod", "FZ ", "1", "KSEF_TN"), "T");
  // A payment by bank note is a transfer.
  EXPECT_TRUE(ma(obie_generacje("2", "20250315"), "<FormaPlatnosci>6</FormaPlatnosci>"));
}

// FZ 3 is tried twice against the same FZ 1 and FZ 2. As a sale (SPZ P, TEZ 14) it becomes ROZ,
// with the term 20 March + 14 days = 2025-04-03. As an advance paid by KP 6 it stays ZAL with
// Zamowienie. In both cases it must name FZ 1 by its national number and FZ 2 by number with
// NrKSeFZN 1.
TEST_F(KsefZaliczki, TheFinalInvoiceNamesTheAdvancesItSettles) {
  zaliczki();
  struct W {
    const char* co;
    KValues fz;
    std::vector<std::string> ma, nie_ma;
  };
  // The rest amounts 333.34 + 76.66 + 33.34 + 2.66 = 446.00 bring the net at 23 % to 333.33 × 2 +
  // 333.34 = 1000.00.
  const std::vector<W> tabela = {
      {"reszta z towarem",
       {{"KONCOWA", std::string("K")}, {"SPZ", std::string("P")}, {"TEZ", 14.0},
        {"N22", 333.34}, {"V22", 76.66}, {"N07", 33.34}, {"V07", 2.66}},
       {"<RodzajFaktury>ROZ</RodzajFaktury>", "<P_13_1>333.34</P_13_1>", "<P_15>446.00</P_15>",
        "<P_11>1000.00</P_11>", "<Termin>2025-04-03</Termin>", "<FormaPlatnosci>6</FormaPlatnosci>"},
       {"<Zamowienie>", "<Zaplacono>"}},
      {"ostatnia zaliczka z wplaty",
       {{"KONCOWA", std::string("K")}, {"DOW_RD", std::string("KP ")}, {"DOW_NRD", PADL("6", 8)},
        {"DOW_DATA", std::string("20250320")}},
       {"<RodzajFaktury>ZAL</RodzajFaktury>", "<Zamowienie>", "<Zaplacono>1</Zaplacono>"},
       {"<FaWiersz>"}},
  };
  for (const W& w : tabela) {
    SCOPED_TRACE(w.co);
    faktura("3", "20250320", w.fz);
    // Only the first row is checked against the golden files.
    const std::string xml = obie_generacje("3", "20250320", w.co == tabela[0].co ? "rozliczenie" : "");
    for (const char* e : {"<NrKSeFFaZaliczkowej>5261040828-20250310-0A1B2C3D4E5F-AB</NrKSeFFaZaliczkowej>",
                          "<NrKSeFZN>1</NrKSeFZN>", "<NrFaZaliczkowej>FZ-2</NrFaZaliczkowej>"})
      EXPECT_TRUE(ma(xml, e)) << e;
    for (const std::string& e : w.ma) EXPECT_TRUE(ma(xml, e)) << e;
    for (const std::string& e : w.nie_ma) EXPECT_FALSE(ma(xml, e)) << e;
    // The next case writes its own FZ 3.
    auto f = xbase::DbfFile::open((dir() / "fv_zal/dowod.dbf").string());
    ASSERT_TRUE(f.ok());
    xbase::Record r = f->blank_record();
    ASSERT_TRUE(f->read(f->record_count(), r).ok());
    ASSERT_TRUE(r.put_str("NRD", PADL("99", 8)).ok());
    ASSERT_TRUE(r.put_str("ZAM_NRD", PADL("99", 8)).ok());
    ASSERT_TRUE(f->write(r).ok());
  }
}

// FZ 3 exists both as an advance invoice and as the month's sale document with the order's lines.
// The month run must send it once, as the final invoice.
TEST_F(KsefZaliczki, TheOrderTurnedIntoASaleIsTheFinalInvoiceOnce) {
  zaliczki();
  faktura("3", "20250320", {{"KONCOWA", std::string("K")}, {"SPZ", std::string("P")}, {"TEZ", 14.0}});
  // The month's document of the closing number, with the order's lines.
  document(P, "FZ ", "3", "20250320", "R", "ODB1",
           kupujacy({{"SPZ", std::string("P")}, {"TEZ", 0.0}}),
           {{"T23", "23", 1000, 230, "N", 2}, {"T08", " 8", 100, 8}});
  set_xml_clock(kZegarFa3);
  auto m = KSEF_MIESIAC(Period{2025, 3});
  ASSERT_TRUE(m.ok()) << m.error().message();
  std::vector<std::string> nr;
  for (const KsefPozycja& p : *m) {
    EXPECT_TRUE(p.wynik.ok()) << p.wynik.powod;
    nr.push_back(ALLTRIM(p.dok.rd) + LTRIM(p.dok.nrd));
  }
  // The month's document comes first, then the advances in their number order.
  EXPECT_EQ(nr, (std::vector<std::string>{"FZ3", "FZ1", "FZ2"}));
  const std::string xml = testing::read_text(sys::resolve(KSEF_PLIK("FZ ", "3")));
  EXPECT_TRUE(ma(xml, "<RodzajFaktury>ROZ</RodzajFaktury>"));
  EXPECT_TRUE(ma(xml, "<P_15>446.00</P_15>"));
  // TEZ 14 of the advance record wins over TEZ 0 of the month's document.
  EXPECT_TRUE(ma(xml, "<Termin>2025-04-03</Termin>"));  // the final invoice's term, not the document's
  EXPECT_SHARED_VALID(sys::resolve(KSEF_PLIK("FZ ", "3")));
  // The month's header is marked; the next run has nothing left.
  EXPECT_EQ(field(P + "/dowod", "FZ ", "3", "KSEF_TN"), "T");
  // The month's header now has KSEF_TN "T", so a second run must return no positions.
  auto znowu = KSEF_MIESIAC(Period{2025, 3});
  ASSERT_TRUE(znowu.ok());
  EXPECT_TRUE(znowu->empty());
}

// FZ 4 reverses FZ 1 in full: negative thirds, with R_RD and R_NRD pointing at FZ 1. The
// correction must carry FZ 1's date, its national number and its amount before the correction,
// 446.00, as P_15ZK.
TEST_F(KsefZaliczki, ACorrectingAdvanceNamesTheInvoiceAndItsAmountBefore) {
  zaliczki();
  faktura("4", "20250325", {{"KWOTA", -446.0}, {"N22", -333.33}, {"V22", -76.67}, {"N07", -33.33},
                            {"V07", -2.67}, {"R_RD", std::string("FZ ")}, {"R_NRD", PADL("1", 8)}});
  const std::string xml = obie_generacje("4", "20250325", "korekta_zaliczki");
  for (const char* e : {"<RodzajFaktury>KOR_ZAL</RodzajFaktury>", "<TypKorekty>2</TypKorekty>",
                        "<NrFaKorygowanej>FZ-1</NrFaKorygowanej>", "<DataWystFaKorygowanej>2025-03-10</DataWystFaKorygowanej>",
                        "<NrKSeFFaKorygowanej>5261040828-20250310-0A1B2C3D4E5F-AB</NrKSeFFaKorygowanej>",
                        "<P_15ZK>446.00</P_15ZK>", "<P_15>-446.00</P_15>", "<P_13_1>-333.33</P_13_1>",
                        "<StanPrzedZ>1</StanPrzedZ>", "<NrWierszaZam>4</NrWierszaZam>"})
    EXPECT_TRUE(ma(xml, e)) << e;
}

// FZ 1 points at order ZAM 8, which does not exist, and FZ 2 corrects FZ 77, which does not exist
// either. Both are refused with a reason that names what is missing, and the refused correction
// writes no file.
TEST_F(KsefZaliczki, AnAdvanceWithoutItsOrderOrCorrectedInvoiceIsRefusedByName) {
  faktura("1", "20250310", {{"ZAM_NRD", PADL("8", 8)}, {"DOW_RD", std::string("KP ")}});
  faktura("2", "20250310", {{"KWOTA", -446.0}, {"R_RD", std::string("FZ ")}, {"R_NRD", PADL("77", 8)}});
  set_xml_clock(kZegarFa3);
  const KsefWynik bez_zam = KSEF(KsefDokument{Date::from_ymd(2025, 3, 10), "FZ ", PADL("1", 8)});
  EXPECT_EQ(bez_zam.stan, KsefStan::kOdmowa);
  EXPECT_NE(bez_zam.powod.find("Brak danych"), std::string::npos) << bez_zam.powod;
  const KsefWynik bez_kor = KSEF(KsefDokument{Date::from_ymd(2025, 3, 10), "FZ ", PADL("2", 8)});
  EXPECT_EQ(bez_kor.stan, KsefStan::kOdmowa);
  EXPECT_NE(bez_kor.powod.find("faktura zaliczkowa korygowana FZ-77"), std::string::npos) << bez_kor.powod;
  EXPECT_FALSE(fs::exists(sys::resolve(bez_kor.plik)));
}

}  // namespace
}  // namespace velt::tax
