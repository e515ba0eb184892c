// E-invoices of corrections and related parties: the kind of effect a
// correction has (TypKorekty), a correction of the payment only
// ("KOREKTAP"), related parties (TP), the line rate of currency invoices.
// Each file generated in FA (2) and FA (3) and checked by both validators.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "core/text.h"
#include "ksef_fixture.h"
#include "platform/sys/names.h"
#include "tax/ksef.h"
#include "tax/ksef_dane.h"
#include "tax/xml.h"

namespace velt::tax {
namespace {

namespace fs = std::filesystem;
using testing::KValues;

// 15.11.2025 gives FA (2); 10.02.2026 gives FA (3).
constexpr std::time_t kZegarFa2 = 1763208000;
constexpr std::time_t kZegarFa3 = 1770724800;
// Matches the directory month(25, 3) creates, which period(25, 3) also gives.
const std::string P = "25/03";

// Replaces the content of each DataWytworzeniaFa element with "*", so golden files do not depend
// on when they were generated; the regex is compiled once.
std::string maskuj_czas(std::string xml) {
  static const std::regex czas("<DataWytworzeniaFa>[^<]*</DataWytworzeniaFa>");
  return std::regex_replace(xml, czas, "<DataWytworzeniaFa>*</DataWytworzeniaFa>");
}

// When VELT_GOLDEN_WRITE is set to any value the golden file is rewritten first, so the comparison
// passes and the file is refreshed.
void golden(const std::string& name, const std::string& written) {
  const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "tax" / "golden" / "ksef" / name;
  if (std::getenv("VELT_GOLDEN_WRITE")) testing::write_text(p, written);
  EXPECT_EQ(written, testing::read_text(p)) << name;
}

class KsefKorekty : public testing::KsefFixture {
 public:
  // The base SetUp must run first for the data directory and company; then the month tables, three
  // document kinds marked for KSeF, one buyer, four goods including the KOREKTAP and KOREKTA
  // markers, and FV 1 as the invoice the corrections refer to.
  void SetUp() override {
    KsefFixture::SetUp();
    month(25, 3);
    for (const auto& [rd, r_p, opis] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"FV ", "R", "FAKTURA VAT"}, {"KS ", "K", "KOREKTA SPRZEDAZY"}, {"FW ", "R", "FAKTURA WALUTOWA"}})
      append(P + "/slow", {{"RD", rd}, {"R_P", r_p}, {"S_Z", std::string("S")},
                           {"KTO", std::string("O")}, {"OPIS", opis}, {"KSEF_TN", std::string("T")}});
    append(P + "/zo", {{"ODB", std::string("ODB1")}, {"NODB", std::string("ODBIORCA PIERWSZY SA")},
                       {"REGON", std::string("5250000001")}, {"UODB", std::string("Lipowa 2")},
                       {"KODB", std::string("26-600")}, {"MODB", std::string("Radom")}});
    for (const auto& [indeks, vat] : std::vector<std::pair<std::string, std::string>>{
             {"T23", "23"}, {"T08", " 8"}, {"KOREKTAP", "23"}, {"KOREKTA", "23"}})
      append(P + "/as", {{"MAG", std::string("1")}, {"INDEKS", indeks},
                         {"NAZWA", "Towar " + indeks}, {"PODATEK0", vat}});
    // The corrected invoice: paid by transfer within 14 days.
    document(P, "FV ", "1", "20250305", "R", "ODB1", naglowek(), {{"T23", "23", 100, 23}});
  }

  // emplace leaves keys already in more untouched, so a caller's value wins, e.g. an empty NODB
  // stays empty.
  static KValues naglowek(KValues more = {}) {
    more.emplace("NODB", std::string("ODBIORCA PIERWSZY SA"));
    more.emplace("REGON", std::string("5250000001"));
    more.emplace("UODB", std::string("Lipowa 2"));
    more.emplace("KODB", std::string("26-600"));
    more.emplace("MODB", std::string("Radom"));
    return more;
  }

  // The document generated in both generations, each file checked by the
  // shared validator; the FA (3) text is returned.
  std::string obie_generacje(const std::string& rd, const std::string& nrd, const std::string& data,
                             const std::string& zloty = "") {
    // Only the FA (3) text is returned; the FA (2) file is validated and compared but not
    // returned.
    std::string fa3;
    generuj(rd, nrd, data, zloty, fa3);
    return fa3;
  }

 private:
  void generuj(const std::string& rd, const std::string& nrd, const std::string& data,
               const std::string& zloty, std::string& fa3) {
    // The clock picks the generation: each pass sets it, so both files come from the same stored
    // document.
    for (const auto& [zegar, gen] : {std::pair{kZegarFa2, 2}, {kZegarFa3, 3}}) {
      set_xml_clock(zegar);
      // Padding rd to 3 and nrd to 8 makes "KS" and "7" match the stored "KS " and padded NRD.
      const KsefWynik w = KSEF(KsefDokument{Date::from_dbf(data), PADR(rd, 3), PADL(nrd, 8)});
      EXPECT_EQ(w.stan, KsefStan::kZapisany) << w.powod;
      EXPECT_EQ(w.schemat, gen);
      const fs::path plik = sys::resolve(w.plik);
      // When no file was written the loop stops, and a failure in the FA (2) pass leaves fa3
      // empty.
      if (!fs::exists(plik)) return;
      const std::string xml = testing::read_text(plik);
      if (gen == 3) fa3 = xml;
      // Golden names add the generation, e.g. "korekta_platnosci_fa3.xml".
      if (!zloty.empty()) golden(zloty + "_fa" + std::to_string(gen) + ".xml", maskuj_czas(xml));
      EXPECT_SHARED_VALID(plik);
    }
  }
};

bool ma(const std::string& xml, const std::string& e) {
  return xml.find(e) != std::string::npos;
}

// ---- TypKorekty ----

TEST(KsefTypKorekty, JudgedByTheWayEachRateBucketMoves) {
  struct W {
    const char* co;
    std::vector<std::pair<KsefKoszyk, double>> netto;  // VAT 23 % of each
    int typ;
  };
  const W tabela[] = {
      {"zwrot", {{KsefKoszyk::k23, -100}}, 2},
      {"rabat na dwie stawki", {{KsefKoszyk::k23, -10}, {KsefKoszyk::k8, -5}}, 2},
      {"cena za niska", {{KsefKoszyk::k23, 40}}, 1},
      {"zmiana stawki", {{KsefKoszyk::k8, -100}, {KsefKoszyk::k23, 100}}, 3},
      {"tylko dane", {}, 0},
      {"zwolnione w dol", {{KsefKoszyk::kZw, -50}}, 2},
  };
  for (const W& w : tabela) {
    SCOPED_TRACE(w.co);
    KsefDane d;
    d.korekta = true;
    for (const auto& [k, n] : w.netto) {
      d.netto[static_cast<int>(k)] = n;
      // The exempt bucket carries no VAT; others get 23 % of their net.
      d.vat[static_cast<int>(k)] = k == KsefKoszyk::kZw ? 0 : n * 0.23;
    }
    EXPECT_EQ(TYP_KOREKTY(d), w.typ);
  }
}

TEST_F(KsefKorekty, AnIncreaseAndARateChangeCarryTheirTypeInBothGenerations) {
  struct W {
    const char* nrd;
    std::vector<Line> linie;
    const char* typ;
  };
  const W tabela[] = {
      {"7", {{"T23", "23", 20, 4.6}}, "<TypKorekty>1</TypKorekty>"},
      {"8", {{"T23", "23", -100, -23, "N", -1}, {"T08", " 8", 100, 8}}, "<TypKorekty>3</TypKorekty>"},
  };
  for (const W& w : tabela) {
    SCOPED_TRACE(w.nrd);
    // Each row adds a new correction number to the same month tables, referring to FV 1.
    document(P, "KS ", w.nrd, "20250320", "K", "ODB1",
             naglowek({{"ODBIORCA", std::string("FV 1 Z DNIA 05.03.2025")}}), w.linie);
    const std::string xml = obie_generacje("KS", w.nrd, "20250320");
    EXPECT_TRUE(ma(xml, w.typ)) << xml;
  }
}

// ---- A correction of the payment ----

TEST_F(KsefKorekty, APaymentCorrectionNamesThePaymentBeforeAndWritesNoGoodsLine) {
  // From a transfer in 14 days to cash: only the marker line, no value.
  document(P, "KS ", "7", "20250320", "K", "ODB1",
           naglowek({{"ODBIORCA", std::string("FV 1 Z DNIA 05.03.2025")},
                     {"ODBIORC1", std::string("ZMIANA FORMY PLATNOSCI")},
                     {"SPZ", std::string("G")},
                     {"TEZ", 0.0}}),
           {{"KOREKTAP", "23", 0, 0}});
  // The payment before is read from FV 1: transfer, due on its date plus the 14 days of TEZ.
  const std::string xml = obie_generacje("KS", "7", "20250320", "korekta_platnosci");
  for (const char* e : {"<Klucz>Platnosc przed korekta</Klucz>",
                        "<Wartosc>przelew, termin 2025-03-19</Wartosc>", "<P_15>0.00</P_15>",
                        "<FormaPlatnosci>1</FormaPlatnosci>", "<RodzajFaktury>KOR</RodzajFaktury>"})
    EXPECT_TRUE(ma(xml, e)) << e;
  // No goods line, no change of the buyer, no effect in the VAT records.
  for (const char* e : {"<FaWiersz>", "<Podmiot2K>", "<TypKorekty>"}) EXPECT_FALSE(ma(xml, e)) << e;
}

TEST_F(KsefKorekty, APaymentCorrectionWithAValueKeepsItsLineInTheSums) {
  document(P, "KS ", "7", "20250320", "K", "ODB1",
           naglowek({{"ODBIORCA", std::string("FV 1 Z DNIA 05.03.2025")}, {"SPZ", std::string("G")},
                     {"TEZ", 0.0}}),
           {{"KOREKTAP", "23", -10, -2.3, "N", -1}});
  const std::string xml = obie_generacje("KS", "7", "20250320");
  // The net -10 at 23 % gives the sum -12.30, since -10 × 1.23 = -12.30.
  for (const char* e : {"<Indeks>KOREKTAP</Indeks>", "<P_11>-10.00</P_11>", "<P_13_1>-10.00</P_13_1>",
                        "<P_15>-12.30</P_15>", "<Klucz>Platnosc przed korekta</Klucz>"})
    EXPECT_TRUE(ma(xml, e)) << e;
}

// One note points to a month without tables, the other to FV 2 whose header has no buyer's name,
// so neither correction finds the buyer it corrects.
TEST_F(KsefKorekty, BothCorrectionNotesAreClearedWhenTheCorrectedBuyerIsNotFound) {
  // The corrected invoice lies in a month without tables, and then in this
  // month under a header without a buyer's name.
  document(P, "FV ", "2", "20250306", "R", "ODB1", naglowek({{"NODB", std::string("")}}),
           {{"T23", "23", 100, 23}});
  const char* uwagi[] = {"FV 1 Z DNIA 05.01.2024", "FV 2 Z DNIA 06.03.2025"};
  int nrd = 7;
  // Numbers run 7 then 8 so each pass writes a distinct correction.
  for (const char* uwaga : uwagi) {
    SCOPED_TRACE(uwaga);
    const std::string n = std::to_string(nrd++);
    document(P, "KS ", n, "20250320", "K", "ODB1",
             naglowek({{"ODBIORCA", std::string(uwaga)}, {"SPZ", std::string("G")}, {"TEZ", 0.0}}),
             {{"KOREKTAP", "23", 0, 0}, {"KOREKTA", "23", 0, 0}});
    const std::string xml = obie_generacje("KS", n, "20250320");
    // The marker lines are ordinary lines; nothing claims a change of the
    // buyer or of the payment.
    EXPECT_TRUE(ma(xml, "<Indeks>KOREKTAP</Indeks>"));
    EXPECT_TRUE(ma(xml, "<Indeks>KOREKTA</Indeks>"));
    EXPECT_FALSE(ma(xml, "<Podmiot2K>"));
    EXPECT_FALSE(ma(xml, "Platnosc przed korekta"));
    EXPECT_TRUE(ma(xml, "<P_15>0.00</P_15>"));
  }
}

TEST_F(KsefKorekty, APaymentMarkerIsNoCorrectionOfTheBuyer) {
  // The buyer's name here differs from the one on FV 1, yet the payment marker still writes no
  // buyer correction.
  document(P, "KS ", "7", "20250320", "K", "ODB1",
           naglowek({{"ODBIORCA", std::string("FV 1 Z DNIA 05.03.2025")},
                     {"NODB", std::string("ODBIORCA PIERWSZY SPOLKA AKCYJNA")}}),
           {{"KOREKTAP", "23", 0, 0}});
  const std::string xml = obie_generacje("KS", "7", "20250320");
  EXPECT_FALSE(ma(xml, "<Podmiot2K>"));
  EXPECT_TRUE(ma(xml, "<Klucz>Platnosc przed korekta</Klucz>"));
}

// ---- Related parties and currency lines ----

TEST_F(KsefKorekty, RelatedPartiesFromTheJpkMarkOrTheDocumentKind) {
  struct W {
    const char* nrd;
    KValues naglowek;
    bool tp;
  };
  // TP comes from "T" or "1" in the third place of JPK_XX, or from TYP_DOK "TP".
  const W tabela[] = {
      {"7", {{"JPK_XX", std::string("  T")}}, true},
      {"8", {{"JPK_XX", std::string("  1")}}, true},
      {"9", {{"TYP_DOK", std::string("TP")}}, true},
      {"10", {{"JPK_XX", std::string("T")}}, false},  // the first mark, not the third
      {"11", {}, false},
  };
  for (const W& w : tabela) {
    SCOPED_TRACE(w.nrd);
    document(P, "FV ", w.nrd, "20250310", "R", "ODB1", naglowek(w.naglowek), {{"T23", "23", 100, 23}});
    const std::string xml = obie_generacje("FV", w.nrd, "20250310");
    EXPECT_EQ(ma(xml, "<TP>1</TP>"), w.tp);
  }
}

TEST_F(KsefKorekty, EveryLineOfACurrencyInvoiceCarriesTheRate) {
  document(P, "FW ", "7", "20250310", "R", "ODB1",
           naglowek({{"WALUTA", std::string("EUR")}, {"KURS", 4.2715}}),
           {{"T23", "23", 100, 23}, {"T08", " 8", 50, 4}});
  // Two lines give two rate elements; the VAT in złoty is 23 × 4.2715 = 98.2445, rounded 98.24,
  // and 4 × 4.2715 = 17.086, rounded 17.09.
  const std::string xml = obie_generacje("FW", "7", "20250310");
  std::size_t n = 0;
  for (std::size_t p = xml.find("<KursWaluty>4.2715</KursWaluty>"); p != std::string::npos;
       p = xml.find("<KursWaluty>4.2715</KursWaluty>", p + 1))
    ++n;
  EXPECT_EQ(n, 2u);
  EXPECT_TRUE(ma(xml, "<P_14_1W>98.24</P_14_1W>"));
  EXPECT_TRUE(ma(xml, "<P_14_2W>17.09</P_14_2W>"));
  // An invoice in złoty has none.
  document(P, "FV ", "8", "20250310", "R", "ODB1", naglowek({{"WALUTA", std::string("PLN")}, {"KURS", 1.0}}),
           {{"T23", "23", 100, 23}});
  // A złoty invoice at rate 1.0 carries no rate element at all.
  EXPECT_FALSE(ma(obie_generacje("FV", "8", "20250310"), "<KursWaluty>"));
}

}  // namespace
}  // namespace velt::tax
