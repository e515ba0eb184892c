// Structured e-invoices: fixture sale documents generated in FA (2) and
// FA (3), checked by our validator and by the shared kit's, compared with
// golden files (creation time masked); the remark of a correction; the
// order of writing and marking; the creation time's offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>

#include "common/recording_backend.h"
#include "core/params.h"
#include "core/text.h"
#include "ksef_fixture.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "tax/ksef.h"
#include "tax/xml.h"

namespace velt::tax {
namespace {

namespace fs = std::filesystem;
using testing::KValues;

// 15.11.2025 12:00 UTC gives FA (2); 10.02.2026 12:00 UTC gives FA (3).
constexpr std::time_t kListopad2025 = 1763208000;
constexpr std::time_t kLuty2026 = 1770724800;

// The KSEF number stored on the fixture's FV 1; corrections that name FV 1 must carry it, and
// KOR_ODBIORCA returns it.
const char* const kKsefFv1 = "5261040828-20250305-0A1B2C3D4E5F-AB";

// The time zone of a test, given back afterwards.
class Strefa {
 public:
  // The previous TZ is saved only when it is set, so the destructor can tell an unset variable
  // from a set one; tzset makes local-time conversions see the change.
  explicit Strefa(const char* tz) {
    if (const char* o = std::getenv("TZ")) old_ = o;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Restores or unsets the variable and then calls tzset again. Strefa objects nested in one test
  // restore in reverse order, so the outermost one's saved value is restored last.
  ~Strefa() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was unset on entry.
  std::optional<std::string> old_;
};

// Replaces the content of every creation-time element with "*", because that time changes on each
// run and would otherwise break the golden comparison.
std::string maskuj_czas(std::string xml) {
  static const std::regex czas("<DataWytworzeniaFa>[^<]*</DataWytworzeniaFa>");
  return std::regex_replace(xml, czas, "<DataWytworzeniaFa>*</DataWytworzeniaFa>");
}

void golden(const std::string& name, const std::string& written) {
  const fs::path p = fs::path(VELT_SOURCE_DIR) / "tests" / "tax" / "golden" / "ksef" / name;
  // With VELT_GOLDEN_WRITE set, the expected file is rewritten from the output before the
  // comparison, so that comparison always passes in this mode.
  if (std::getenv("VELT_GOLDEN_WRITE")) {
    fs::create_directories(p.parent_path());
    testing::write_text(p, written);
  }
  EXPECT_EQ(written, testing::read_text(p)) << name;
}

// Tables for March 2025 only, holding every type, buyer and card that the cases need, plus the FV
// 1 that the corrections name.
class Ksef : public testing::KsefFixture {
 public:
  void SetUp() override {
    KsefFixture::SetUp();
    // The month must exist before anything is appended to its tables.
    month(25, 3);
    const std::string p = period(25, 3);
    // Types: invoices reported, corrections, margin kinds, receipts.
    for (const auto& [rd, r_p, opis] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"FV ", "R", "FAKTURA VAT"},
             {"FW ", "R", "FAKTURA WALUTOWA"},
             {"FN ", "R", "FAKTURA MPP.---"},
             {"KS ", "K", "KOREKTA SPRZEDAZY"},
             {"KS-", "K", "KOREKTA SPRZEDAZY"},
             {"FM ", "R", "FAKTURA MARZA"},
             {"FT ", "R", "FAKTURA MARZA TRAVEL"},
             {"FA ", "R", "FAKTURA MARZA ANTYK"},
             {"FD ", "R", "FAKTURA MARZA DZIELO"},
             {"SD ", "R", "PARAGON"}})
      append(p + "/slow", {{"RD", rd}, {"R_P", r_p}, {"S_Z", std::string("S")},
                           {"KTO", std::string("O")}, {"OPIS", opis}, {"KSEF_TN", std::string("T")}});
    // The export type writes both accounts.
    append(p + "/slow", {{"RD", std::string("FE ")}, {"R_P", std::string("R")},
                         {"S_Z", std::string("S")}, {"OPIS", std::string("FAKTURA EXPORT")},
                         {"KSEF_TN", std::string("T")}, {"BANK", std::string("12")}});
    // A purchase type (R_P P), used to check that a non-sale is rejected.
    append(p + "/slow", {{"RD", std::string("PZ ")}, {"R_P", std::string("P")},
                         {"S_Z", std::string("Z")}, {"KTO", std::string("D")},
                         {"OPIS", std::string("PRZYJECIE")}});
    // Buyers: domestic, EU (Germany, Greece), a municipality with its unit.
    kontrahent("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001", {{"UODB", std::string("Lipowa 2")}});
    kontrahent("ODBDE", "KUNDE GMBH", "DE", "DE123456789",
               {{"UODB", std::string("Hauptstr. 5")}, {"BODB", std::string("GLN:4012345000009")}});
    // A buyer outside the EU, used by the export case with NrID.
    kontrahent("ODBUA", "POKUPEC TOV", "UA", "UA12345678", {{"UODB", std::string("Khreshchatyk 1")}});
    // The country is stored as EL, while the ue_grecja case expects KodUE EL together with
    // KodKraju GR.
    kontrahent("ODBEL", "PELATIS AE", "EL", "EL094259216", {{"UODB", std::string("Odos 1")}});
    kontrahent("GMINA", "GMINA RADOM", "", "7962928234", {});
    // The place text holds the municipality's tax number plus the unit suffix -00005, which the
    // third-party case expects as IDWew.
    kontrahent("SZKOLA", "SZKOLA PODSTAWOWA NR 5", "", "",
               {{"MIEJSCE", std::string("JEDNOSTKA 7962928234-00005 RADOM")}});
    kontrahent("BEZNIP", "JAN KOWALSKI", "", "", {});
    // Cards: exemption text, split-payment goods, a goods code.
    karta("T23", "23", {{"GR_TOW", std::string("06")}, {"KOD_CN", std::string("8471")}});
    karta("T08", " 8", {{"PKWIU", std::string("10.71.11.0")}});
    karta("T05", " 5", {});
    karta("T00", " 0", {});
    // TZW carries the exemption basis (P_19A), while TZX is exempt with no basis, which a case
    // below expects to be refused for it.
    karta("TZW", "ZW", {{"ATEST", std::string("ART. 43 UST. 1 PKT 2")}});
    karta("TZX", "ZW", {});
    karta("TNP", "NP", {});
    // PKWIU "MPP" is the card value the split-payment cases use.
    karta("MPP", "23", {{"PKWIU", std::string("MPP")}});
    // An exempt card used by the line that opakowania_poza_sumami expects outside the totals.
    karta("OPA", "ZW", {});
    // The invoices that corrections name.
    document(p, "FV ", "1", "20250305", "R", "ODB1",
             {{"NODB", std::string("ODBIORCA PIERWSZY SA")}, {"REGON", std::string("5250000001")},
              {"KSEF", std::string(kKsefFv1)}},
             {{"T23", "23", 100, 23}});
  }

  // Unlike the monthly fixture, there is no default street here; only the postcode and city are
  // defaulted, and only March is written.
  void kontrahent(const std::string& odb, const std::string& nazwa, const std::string& kraj,
                  const std::string& nip, KValues more) {
    more["ODB"] = odb;
    more["NODB"] = nazwa;
    more["NIP_KRAJ"] = kraj;
    more["REGON"] = nip;
    more.emplace("KODB", std::string("26-600"));
    more.emplace("MODB", std::string("Radom"));
    append(period(25, 3) + "/zo", more);
  }
  void karta(const std::string& indeks, const std::string& vat, KValues more) {
    more["MAG"] = std::string("1");
    more["INDEKS"] = indeks;
    more["NAZWA"] = "Towar " + indeks;
    more["PODATEK0"] = vat;
    append(period(25, 3) + "/as", more);
  }
  // A sale header with the buyer's data copied from its card.
  KValues naglowek(const std::string& odb, const std::string& nazwa, const std::string& kraj,
                   const std::string& nip, KValues more = {}) {
    more["NODB"] = nazwa;
    more["NIP_KRAJ"] = kraj;
    more["REGON"] = nip;
    more.emplace("UODB", std::string("Lipowa 2"));
    more.emplace("KODB", std::string("26-600"));
    more.emplace("MODB", std::string("Radom"));
    (void)odb;  // the code goes into the header's ODB through document()
    return more;
  }

  // Pads the type and number as the tables store them, then calls KSEF, which writes the file and
  // marks the header, as the tests below check.
  KsefWynik generuj(const std::string& rd, const std::string& nrd, const std::string& data) {
    return KSEF(KsefDokument{Date::from_dbf(data), PADR(rd, 3), PADL(nrd, 8)});
  }
};

// ---- The fixture documents ----

struct Przypadek {
  // Also the prefix of the golden file names, and the value the test uses to choose the document
  // date.
  const char* nazwa;
  std::function<void(Ksef&)> dokument;  // adds the document, of type rd number 7
  // Given unpadded ("FV", "KS-"); generuj pads it to 3.
  const char* rd;
  std::vector<std::string> zawiera;  // in both generations
};

const std::string P = "25/03";

// Each case adds a document numbered 7 in March 2025, except the 2019 case, which builds October
// 2019 first; the strings must appear in both schema generations.
std::vector<Przypadek> przypadki() {
  return {
      {"krajowa",
       [](Ksef& t) {
         // The header tax number contains dashes, and the output NIP has only digits. P_15 is the
         // sum of all nets and taxes: 246 + 54 + 21 + 30 + 40 + 10 = 401.
         t.document(P, "FV ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "525-000-00-01"),
                    {{"T23", "23", 200, 46, "N", 2}, {"T08", " 8", 50, 4}, {"T05", " 5", 20, 1},
                     {"T00", " 0", 30, 0}, {"TZW", "ZW", 40, 0}, {"TNP", "NP", 10, 0}});
       },
       "FV",
       {"<P_13_1>200.00</P_13_1>", "<P_14_1>46.00</P_14_1>", "<P_13_2>50.00</P_13_2>",
        "<P_13_3>20.00</P_13_3>", "<P_13_6_1>30.00</P_13_6_1>", "<P_13_7>40.00</P_13_7>",
        "<P_13_8>10.00</P_13_8>", "<P_15>401.00</P_15>", "<P_19A>ART. 43 UST. 1 PKT 2</P_19A>",
        "<GTU>GTU_06</GTU>", "<PKWiU>10.71.11.0</PKWiU>", "<CN>8471</CN>",
        "<NIP>5250000001</NIP>", "<FormaPlatnosci>6</FormaPlatnosci>",
        "<NrRB>61109010140000071219812874</NrRB>", "<Termin>2025-03-24</Termin>",
        "<RodzajFaktury>VAT</RodzajFaktury>", "<P_18A>2</P_18A>", "<KRS>0000123456</KRS>"}},
      {"korekta_z_numerem_ksef",
       [](Ksef& t) {
         // A return of the whole 100 + 23, so P_15 is -123.00, with FV 1's stored KSEF number as
         // the corrected invoice's number.
         t.document(P, "KS ", "7", "20250320", "K", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001",
                               {{"ODBIORCA", std::string("FV 1 Z DNIA 05.03.2025")},
                                {"ODBIORC1", std::string("ZWROT TOWARU")}}),
                    {{"T23", "23", -100, -23, "N", -1}});
       },
       "KS",
       {"<RodzajFaktury>KOR</RodzajFaktury>", "<PrzyczynaKorekty>ZWROT TOWARU</PrzyczynaKorekty>",
        "<DataWystFaKorygowanej>2025-03-05</DataWystFaKorygowanej>",
        "<NrFaKorygowanej>FV-1</NrFaKorygowanej>", "<NrKSeF>1</NrKSeF>",
        std::string("<NrKSeFFaKorygowanej>") + kKsefFv1 + "</NrKSeFFaKorygowanej>",
        "<P_13_1>-100.00</P_13_1>", "<P_15>-123.00</P_15>"}},
      {"korekta_danych_nabywcy",
       [](Ksef& t) {
         // The buyer's name put right: a line marked KOREKTA, the old buyer in Podmiot2K.
         t.document(P, "KS ", "7", "20250320", "K", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SPOLKA AKCYJNA", "", "5250000001",
                               {{"ODBIORCA", std::string("FV 1 Z DNIA 05.03.2025")},
                                {"ODBIORC1", std::string("BLEDNA NAZWA NABYWCY")}}),
                    {{"KOREKTA", "23", 0, 0}});
       },
       "KS",
       {"<Podmiot2K>", "<Nazwa>ODBIORCA PIERWSZY SA</Nazwa>",
        "<Nazwa>ODBIORCA PIERWSZY SPOLKA AKCYJNA</Nazwa>", "<P_15>0.00</P_15>"}},
      {"korekta_bez_numeru_ksef",
       [](Ksef& t) {
         // The corrected invoice is in a month without tables: only the remark counts.
         t.document(P, "KS-", "7", "20250320", "K", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001",
                               {{"ODBIORCA", std::string("12 Z DNIA 15.01.2024")}}),
                    {{"T23", "23", -10, -2.3, "N", -1}});
       },
       "KS-",
       {"<NrFaKorygowanej>KS-12</NrFaKorygowanej>", "<NrKSeFN>1</NrKSeFN>",
        "<DataWystFaKorygowanej>2024-01-15</DataWystFaKorygowanej>"}},
      {"marza_uzywane",
       [](Ksef& t) {
         // A gross line (flag "B") of 123 on a margin type lands whole in P_13_11 and P_15.
         t.document(P, "FM ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"T23", "23", 123, 23, "B"}});
       },
       "FM", {"<P_PMarzy_3_1>1</P_PMarzy_3_1>", "<P_13_11>123.00</P_13_11>", "<P_15>123.00</P_15>"}},
      {"marza_turystyka",
       [](Ksef& t) {
         t.document(P, "FT ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"T23", "23", 1230, 230, "B"}});
       },
       "FT", {"<P_PMarzy_2>1</P_PMarzy_2>", "<P_13_11>1230.00</P_13_11>"}},
      {"marza_antyki",
       [](Ksef& t) {
         t.document(P, "FA ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"T23", "23", 500, 0, "B"}});
       },
       "FA", {"<P_PMarzy_3_3>1</P_PMarzy_3_3>"}},
      {"marza_dziela_sztuki",
       [](Ksef& t) {
         t.document(P, "FD ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"T23", "23", 800, 0, "B"}});
       },
       "FD", {"<P_PMarzy_3_2>1</P_PMarzy_3_2>"}},
      {"ue_niemcy",
       [](Ksef& t) {
         t.document(P, "FV ", "7", "20250310", "R", "ODBDE",
                    t.naglowek("ODBDE", "KUNDE GMBH", "DE", "DE123456789",
                               {{"UODB", std::string("Hauptstr. 5")}, {"MODB", std::string("Berlin")},
                                {"KODB", std::string("10115")}}),
                    {{"T00", " 0", 1000, 0}, {"TNP", "NP", 100, 0}});
       },
       "FV",
       {"<KodUE>DE</KodUE>", "<NrVatUE>123456789</NrVatUE>", "<P_13_6_2>1000.00</P_13_6_2>",
        "<P_13_9>100.00</P_13_9>", "<KodKraju>DE</KodKraju>", "<GLN>4012345000009</GLN>"}},
      {"ue_grecja",
       [](Ksef& t) {
         t.document(P, "FV ", "7", "20250310", "R", "ODBEL",
                    t.naglowek("ODBEL", "PELATIS AE", "EL", "EL094259216",
                               {{"UODB", std::string("Odos 1")}, {"MODB", std::string("Athina")},
                                {"KODB", std::string("10431")}}),
                    {{"T00", " 0", 700, 0}});
       },
       "FV", {"<KodUE>EL</KodUE>", "<NrVatUE>094259216</NrVatUE>", "<KodKraju>GR</KodKraju>"}},
      {"eksport",
       [](Ksef& t) {
         t.document(P, "FE ", "7", "20250310", "R", "ODBUA",
                    t.naglowek("ODBUA", "POKUPEC TOV", "UA", "UA12345678",
                               {{"UODB", std::string("Khreshchatyk 1")}, {"MODB", std::string("Kyiv")},
                                {"KODB", std::string("01001")}, {"SPZ", std::string("K")},
                                {"TEZ", 0.0}}),
                    {{"T00", " 0", 2500, 0}});
       },
       "FE",
       {"<KodKraju>UA</KodKraju>", "<NrID>12345678</NrID>", "<P_13_6_3>2500.00</P_13_6_3>",
        "<PlatnoscInna>1</PlatnoscInna>", "<OpisPlatnosci>kompensata</OpisPlatnosci>",
        "<NrRB>PL27114020040000300201355387</NrRB>"}},
      {"mpp_od_15000",
       [](Ksef& t) {
         // 12195.13 + 2804.87 = 15000.00, which is expected to set P_18A to 1.
         t.document(P, "FV ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"MPP", "23", 12195.13, 2804.87}});
       },
       "FV", {"<P_18A>1</P_18A>", "<P_15>15000.00</P_15>"}},
      {"mpp_ponizej_15000",
       [](Ksef& t) {
         // One grosz less, 14999.99, is expected to leave P_18A at 2.
         t.document(P, "FV ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"MPP", "23", 12195.12, 2804.87}});
       },
       "FV", {"<P_18A>2</P_18A>", "<P_15>14999.99</P_15>"}},
      {"mpp_wylaczone",
       [](Ksef& t) {
         // FN is expected to give P_18A 2 even at 20000 + 4600.
         t.document(P, "FN ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"MPP", "23", 20000, 4600}});
       },
       "FN", {"<P_18A>2</P_18A>"}},
      {"mpp_przed_listopadem_2019",
       [](Ksef& t) {
         // October 2019 gets its own type and MPP card, because the document is read against its
         // own month's tables.
         t.month(19, 10);
         const std::string p = testing::KsefFixture::period(19, 10);
         t.append(p + "/slow", {{"RD", std::string("FV ")}, {"R_P", std::string("R")},
                                {"S_Z", std::string("S")}, {"OPIS", std::string("FAKTURA VAT")},
                                {"KSEF_TN", std::string("T")}});
         t.append(p + "/as", {{"MAG", std::string("1")}, {"INDEKS", std::string("MPP")},
                              {"PKWIU", std::string("MPP")}, {"PODATEK0", std::string("23")}});
         t.document(p, "FV ", "7", "20191031", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"MPP", "23", 20000, 4600}});
       },
       "FV", {"<P_18A>2</P_18A>", "<P_1>2019-10-31</P_1>"}},
      {"uproszczona_z_paragonu",
       [](Ksef& t) {
         // With payment type G, a zero term and 123 already paid, the output is expected to be
         // marked as paid with payment form 1.
         t.document(P, "SD ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001",
                               {{"SPZ", std::string("G")}, {"TEZ", 0.0}, {"KWOTA", 123.0}}),
                    {{"T23", "23", 123, 23, "B"}});
       },
       "SD",
       {"<RodzajFaktury>UPR</RodzajFaktury>", "<P_11A>123.00</P_11A>", "<Zaplacono>1</Zaplacono>",
        "<FormaPlatnosci>1</FormaPlatnosci>"}},
      {"podmiot_trzeci_jst",
       [](Ksef& t) {
         // The buyer's ADRES names SZKOLA, whose place text supplies the unit identifier of the
         // Podmiot3 block with role 8.
         t.document(P, "FV ", "7", "20250310", "R", "GMINA",
                    t.naglowek("GMINA", "GMINA RADOM", "", "7962928234",
                               {{"ADRES", std::string("SZKOLA")}}),
                    {{"T23", "23", 100, 23}});
       },
       "FV", {"<Podmiot3>", "<IDWew>7962928234-00005</IDWew>", "<Rola>8</Rola>"}},
      {"waluta",
       [](Ksef& t) {
         // The tax in currency is 23 × 4.3 = 98.90; the second term is 10.03.2025 + 30 days =
         // 2025-04-09.
         t.document(P, "FW ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001",
                               {{"WALUTA", std::string("EUR")}, {"KURS", 4.3},
                                {"SPZ2", std::string("P")}, {"TEZ2", 30.0}, {"KWOTA2", 50.0}}),
                    {{"T23", "23", 100, 23}});
       },
       "FW",
       {"<KodWaluty>EUR</KodWaluty>", "<P_14_1W>98.90</P_14_1W>", "<P_15>123.00</P_15>",
        "<Termin>2025-03-24</Termin>", "<Termin>2025-04-09</Termin>"}},
      {"opakowania_poza_sumami",
       [](Ksef& t) {
         // The packaging line (flag "N", 4) is shown as an extra key and value, while P_15 stays
         // 100 + 23 = 123.00.
         t.document(P, "FV ", "7", "20250310", "R", "ODB1",
                    t.naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
                    {{"T23", "23", 100, 23}, {"OPA", "ZW", 12, 0, "N", 4}});
       },
       "FV",
       {"<P_15>123.00</P_15>", "<Klucz>Opakowania zwrotne</Klucz>", "<Wartosc>12.00</Wartosc>"}},
  };
}

TEST_F(Ksef, FixtureDocumentsAreValidInBothGenerationsAndMatchTheirGoldenFiles) {
  for (const Przypadek& c : przypadki()) {
    SCOPED_TRACE(c.nazwa);
    // Each case adds its document number 7, generates it twice and then
    // renumbers its rows out of the next case's way.
    c.dokument(*this);
    const std::string rd = c.rd;
    // Must match the date each case passed to document(): 2019 for the early split-payment case,
    // the 20th for corrections, the 10th otherwise.
    std::string data = std::string(c.nazwa) == "mpp_przed_listopadem_2019" ? "20191031"
                       : std::string(c.nazwa).rfind("korekta", 0) == 0 ? "20250320"
                                                                          : "20250310";
    // The same document is generated at two clock values; each time it must be written, validated
    // by the shared kit and compared with its own golden file, suffixed _fa2 or _fa3.
    for (const auto& [zegar, gen] : {std::pair{kListopad2025, 2}, {kLuty2026, 3}}) {
      set_xml_clock(zegar);
      const KsefWynik w = generuj(rd, "7", data);
      ASSERT_EQ(w.stan, KsefStan::kZapisany) << w.powod;
      EXPECT_EQ(w.schemat, gen);
      const fs::path plik = sys::resolve(w.plik);
      ASSERT_TRUE(fs::exists(plik)) << plik;
      EXPECT_SHARED_VALID(plik);
      const std::string xml = testing::read_text(plik);
      for (const std::string& e : c.zawiera) EXPECT_NE(xml.find(e), std::string::npos) << e;
      golden(std::string(c.nazwa) + "_fa" + std::to_string(gen) + ".xml", maskuj_czas(xml));
    }
    // The period comes from the date: "20250310" gives "25" and "03", i.e. "25/03/dowod".
    EXPECT_EQ(field((data.substr(2, 2) + "/" + data.substr(4, 2)) + "/dowod", PADR(rd, 3), "7",
                    "KSEF_TN"),
              "T");
    // The next case writes its own number 7 of the same type: move this
    // one's rows out of the way.
    for (const char* t : {"dowod", "dow"}) {
      auto f = xbase::DbfFile::open(
          (dir() / (data.substr(2, 2) + "/" + data.substr(4, 2) + "/" + t + ".dbf")).string());
      ASSERT_TRUE(f.ok());
      xbase::Record r = f->blank_record();
      // Record numbers start at 1. Each number-7 row gets "9" plus its record number (record 3
      // becomes "93"), which is unique and never 7.
      for (std::uint32_t i = 1; i <= f->record_count(); ++i) {
        ASSERT_TRUE(f->read(i, r).ok());
        if (r.str("NRD") == PADL("7", 8)) {
          ASSERT_TRUE(r.put_str("NRD", PADL("9" + std::to_string(i), 8)).ok());
          ASSERT_TRUE(f->write(r).ok());
        }
      }
    }
  }
}

TEST_F(Ksef, FileLayoutIsOneElementALineThreeBlanksCrLfAndAnEmptyLastLine) {
  set_xml_clock(kListopad2025);
  document(P, "FV ", "7", "20250310", "R", "ODB1",
           naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"), {{"T23", "23", 100, 23}});
  // The type is passed without padding; generuj pads it.
  const KsefWynik w = generuj("FV", "7", "20250310");
  ASSERT_TRUE(w.ok()) << w.powod;
  // The path is relative, with backslash separators, and sys::resolve maps it to the file system.
  EXPECT_EQ(w.plik, "KSEF\\EXPORT\\FV-7.XML");
  const std::string xml = testing::read_text(sys::resolve(w.plik));
  ASSERT_GT(xml.size(), 4u);
  // The file starts with the XML declaration followed by CRLF.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
  EXPECT_EQ(xml.substr(xml.size() - 4), "\r\n\r\n");
  // Each nesting level indents by three blanks.
  EXPECT_NE(xml.find("\r\n   <Naglowek>\r\n      <KodFormularza"), std::string::npos);
  // No bare LF, no temporary file left.
  for (std::size_t i = 0; i < xml.size(); ++i) {
    // Every LF must follow a CR.
    if (xml[i] == '\n') {
      ASSERT_EQ(xml[i - 1], '\r') << i;
    }
  }
  // A name containing ".tmp" left in the export folder fails the test.
  for (const auto& e : fs::directory_iterator(sys::resolve("KSEF\\EXPORT")))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  // The tree of the sending program.
  for (const char* f : {"KSEF\\IMPORT", "KSEF\\NUMERY", "KSEF\\UPO", "KSEF\\PDF"})
    EXPECT_TRUE(fs::is_directory(sys::resolve(f))) << f;
}

// The type is trimmed and upper-cased and the number loses its blanks, joined by "-": "KS-" and
// "3" give "KS--3.XML".
TEST(KsefNazwa, TypeTrimmedUpperCaseNumberWithoutBlanks) {
  EXPECT_EQ(KSEF_NAZWA("FV ", "      12"), "FV-12.XML");
  EXPECT_EQ(KSEF_NAZWA("fv ", "      12"), "FV-12.XML");
  EXPECT_EQ(KSEF_NAZWA("KS-", "       3"), "KS--3.XML");
  EXPECT_EQ(KSEF_PLIK("FV ", "      12"), "KSEF\\EXPORT\\FV-12.XML");
}

// ---- Results other than a file ----

TEST_F(Ksef, RefusalsAndDocumentsNotReportedLeaveNoFileAndNoMark) {
  set_xml_clock(kListopad2025);
  struct Odmowa {
    const char* rd;
    const char* nrd;
    std::string odb, nip;
    std::vector<testing::KsefFixture::Line> linie;
    KsefStan stan;
    const char* powod;
  };
  // For each row: the expected state and a fragment of the reason. In the last row, the padded "FV
  // " plus "      25" gives "FV" followed by seven blanks.
  const std::vector<Odmowa> tabela = {
      {"FV ", "21", "ODB1", "5250000001", {{"TZX", "ZW", 40, 0}}, KsefStan::kOdmowa,
       "podstawa zwolnienia"},
      {"FV ", "22", "BEZNIP", "", {{"T23", "23", 100, 23}}, KsefStan::kOdmowa, "NIP odbiorcy"},
      {"FV ", "23", "ODB1", "5250000001", {{"T23", "12", 100, 12}}, KsefStan::kOdmowa,
       "stawka VAT \"12\""},
      {"SD ", "24", "BEZNIP", "", {{"T23", "23", 123, 23, "B"}}, KsefStan::kNiePodlega, "Paragon"},
      {"FV ", "25", "ODB1", "5250000001", {}, KsefStan::kOdmowa, "Brak danych FV       25"},
  };
  for (const Odmowa& o : tabela) {
    SCOPED_TRACE(std::string(o.rd) + o.nrd);
    document(P, o.rd, o.nrd, "20250310", "R", o.odb, naglowek(o.odb, "NABYWCA", "", o.nip,
                                                              {{"KSEF_TN", std::string("T")}}),
             o.linie);
    // An older file of the document, written before it changed.
    ASSERT_TRUE(KSEF_FOLDERY().ok());
    // After a refusal, the file left from an earlier generation must be gone.
    testing::write_text(sys::resolve(KSEF_PLIK(o.rd, PADL(o.nrd, 8))), "<stary/>");
    const KsefWynik w = generuj(o.rd, o.nrd, "20250310");
    EXPECT_EQ(w.stan, o.stan);
    EXPECT_NE(w.powod.find(o.powod), std::string::npos) << w.powod;
    EXPECT_FALSE(fs::exists(sys::resolve(w.plik)));
    // A blank KSEF_TN means the header was not marked.
    EXPECT_EQ(field(P + "/dowod", o.rd, o.nrd, "KSEF_TN"), " ");
  }
  // A purchase is not a sale; a document that does not exist is a failure.
  document(P, "PZ ", "26", "20250310", "P", "ODB1", naglowek("ODB1", "DOSTAWCA", "", "5250000001"),
           {{"T23", "23", 1, 0.23}});
  const KsefWynik zakup = generuj("PZ ", "26", "20250310");
  EXPECT_EQ(zakup.stan, KsefStan::kNiePodlega);
  EXPECT_EQ(zakup.powod, "To nie jest dokument sprzedazy!");
  // FV 99 was never added, so this is a failure (kBlad) rather than a refusal.
  const KsefWynik brak = generuj("FV ", "99", "20250310");
  EXPECT_EQ(brak.stan, KsefStan::kBlad);
  EXPECT_NE(brak.powod.find("Brak dokumentu"), std::string::npos) << brak.powod;
}

TEST_F(Ksef, AMissingPeriodOrSchemaKitIsAFailureNamed) {
  set_xml_clock(kListopad2025);
  const KsefWynik w = KSEF(KsefDokument{Date::from_ymd(2024, 1, 5), "FV ", "       1"});
  EXPECT_EQ(w.stan, KsefStan::kBlad);
  // The reason names the missing table by its period path.
  EXPECT_NE(w.powod.find("Brak pliku 24\\01\\dowod"), std::string::npos) << w.powod;

  document(P, "FV ", "7", "20250310", "R", "ODB1",
           naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"), {{"T23", "23", 100, 23}});
  // Points the schema folder at a path that does not exist, so the document cannot be validated:
  // it is a failure, with no file written and no mark.
  SCHEMY_XML = (dir() / "brak").string();
  const KsefWynik bez = generuj("FV", "7", "20250310");
  EXPECT_EQ(bez.stan, KsefStan::kBlad);
  EXPECT_NE(bez.powod.find("Nie mozna sprawdzic"), std::string::npos) << bez.powod;
  EXPECT_FALSE(fs::exists(sys::resolve(bez.plik)));
  EXPECT_EQ(field(P + "/dowod", "FV ", "7", "KSEF_TN"), " ");
}

TEST_F(Ksef, AHeaderLockedElsewhereIsReportedNotMarked) {
  set_xml_clock(kListopad2025);
  document(P, "FV ", "7", "20250310", "R", "ODB1",
           naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"), {{"T23", "23", 100, 23}});
  auto inne = xbase::DbfFile::open((dir() / (P + "/dowod.dbf")).string());
  ASSERT_TRUE(inne.ok());
  // FV 1 from SetUp is the first header, so FV 7 is record 2; holding its lock keeps the generator
  // from marking it.
  ASSERT_TRUE(*inne->try_lock_record(2));  // FV 7 is the second header
  const KsefWynik w = generuj("FV", "7", "20250310");
  EXPECT_EQ(w.stan, KsefStan::kBlad);
  EXPECT_NE(w.powod.find("nie oznaczony"), std::string::npos) << w.powod;
  // The lock is released so that field() can read the header.
  ASSERT_TRUE(inne->unlock_all().ok());
  EXPECT_EQ(field(P + "/dowod", "FV ", "7", "KSEF_TN"), " ");
}

TEST_F(Ksef, TheMonthGeneratesOnlyPendingDocumentsOfReportedSaleTypes) {
  set_xml_clock(kListopad2025);
  // A sale type without KSEF_TN, which the month skips.
  append(P + "/slow", {{"RD", std::string("FX ")}, {"R_P", std::string("R")},
                       {"S_Z", std::string("S")}, {"OPIS", std::string("FAKTURA BEZ KSEF")}});
  const auto h = naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001");
  document(P, "FV ", "31", "20250311", "R", "ODB1", h, {{"T23", "23", 10, 2.3}});
  // A copy of the header with the mark already set, standing for a document generated earlier.
  auto h2 = h;
  h2["KSEF_TN"] = std::string("T");
  document(P, "FV ", "32", "20250311", "R", "ODB1", h2, {{"T23", "23", 10, 2.3}});
  document(P, "FX ", "33", "20250311", "R", "ODB1", h, {{"T23", "23", 10, 2.3}});
  document(P, "FV ", "34", "20250311", "R", "BEZNIP", naglowek("BEZNIP", "JAN", "", ""),
           {{"T23", "23", 10, 2.3}});
  auto m = KSEF_MIESIAC(Period{2025, 3});
  ASSERT_TRUE(m.ok()) << m.error().message();
  std::vector<std::string> nr;
  for (const KsefPozycja& p : *m) nr.push_back(ALLTRIM(p.dok.rd) + LTRIM(p.dok.nrd) + ":" +
                                               std::to_string(static_cast<int>(p.wynik.stan)));
  // FV 1 of the fixture, FV 31 written; FV 34 refused; FV 32 done before; FX not reported.
  EXPECT_EQ(nr, (std::vector<std::string>{"FV1:0", "FV31:0", "FV34:2"}));
  EXPECT_EQ(field(P + "/dowod", "FV ", "31", "KSEF_TN"), "T");
  EXPECT_EQ(field(P + "/dowod", "FV ", "34", "KSEF_TN"), " ");
}

TEST_F(Ksef, RecipientFromTheBuyersPlacesNameContinuationsAndTheDeliveryDate) {
  set_xml_clock(kLuty2026);
  // With this parameter at "T" and data_wyd.txt present, the header's DATA_WYD of 20250308 is
  // expected as P_6.
  J_WIELE_W = "T";
  testing::write_text(dir() / "data_wyd.txt", "");
  kontrahent("ODDZ", "SIEC SKLEPOW SA", "", "5250000001",
             {{"MIEJSCE", std::string("ODBIORCA: 796-292-82-34 ODDZIAL RADOM")}});
  document(P, "FV ", "7", "20250310", "R", "ODDZ",
           naglowek("ODDZ", "SIEC SKLEPOW SA", "", "5250000001",
                    {{"DATA_WYD", std::string("20250308")}}),
           {{"T23", "23", 100, 23}, {"T23", "23", 0, 0, "N", 0}});
  const KsefWynik w = generuj("FV", "7", "20250310");
  ASSERT_TRUE(w.ok()) << w.powod;
  EXPECT_SHARED_VALID(sys::resolve(w.plik));
  const std::string xml = testing::read_text(sys::resolve(w.plik));
  for (const char* e : {"<Podmiot3>", "<NIP>7962928234</NIP>", "<Rola>2</Rola>",
                        "<P_6>2025-03-08</P_6>", "<P_7>Towar T23 Towar T23</P_7>",
                        "<NrWierszaFa>1</NrWierszaFa>"})
    EXPECT_NE(xml.find(e), std::string::npos) << e;
  EXPECT_EQ(xml.find("<NrWierszaFa>2</NrWierszaFa>"), std::string::npos);
}

// ---- On the screen ----

TEST_F(Ksef, SavingANewSaleGeneratesItOnceWhenTheParameterAsks) {
  // Messages go to a recording console; the headless backend and J_KSEF are put back at the end.
  auto rec = std::make_unique<testing::RecordingBackend>();
  testing::RecordingBackend* ekran = rec.get();
  console::install_backend(std::move(rec));
  const std::string j_ksef = J_KSEF;
  set_xml_clock(kListopad2025);
  document(P, "FV ", "7", "20250310", "R", "ODB1",
           naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"), {{"T23", "23", 100, 23}});
  document(P, "PZ ", "8", "20250310", "P", "ODB1", naglowek("ODB1", "DOSTAWCA", "", "5250000001"),
           {{"T23", "23", 100, 23}});
  const KsefDokument fv{Date::from_ymd(2025, 3, 10), "FV ", "       7"};
  // With the parameter at "N", saving generates nothing.
  J_KSEF = "N";
  EXPECT_FALSE(KSEF_PO_ZAPISIE(fv));
  EXPECT_FALSE(fs::exists(sys::resolve(KSEF_PLIK("FV ", "7"))));
  J_KSEF = "T";
  // A purchase is never generated on saving.
  EXPECT_FALSE(KSEF_PO_ZAPISIE({Date::from_ymd(2025, 3, 10), "PZ ", "       8"}));
  EXPECT_TRUE(KSEF_PO_ZAPISIE(fv));
  EXPECT_TRUE(fs::exists(sys::resolve(KSEF_PLIK("FV ", "7"))));
  EXPECT_EQ(field(P + "/dowod", "FV ", "7", "KSEF_TN"), "T");
  ASSERT_FALSE(ekran->messages().empty());
  // The last screen message names the file that was written.
  EXPECT_EQ(ekran->messages().back(), "Powstal plik: KSEF\\EXPORT\\FV-7.XML");
  // Marked: saving again does not make it anew.
  EXPECT_FALSE(KSEF_PO_ZAPISIE(fv));
  // A refusal is told with what is missing.
  document(P, "FV ", "9", "20250310", "R", "BEZNIP", naglowek("BEZNIP", "JAN", "", ""),
           {{"T23", "23", 100, 23}});
  // A refusal returns false and writes a message that starts with the missing data.
  EXPECT_FALSE(KSEF_EKRAN({Date::from_ymd(2025, 3, 10), "FV ", "       9"}, false));
  bool powiedziane = false;
  for (const std::string& m : ekran->messages())
    powiedziane |= m.rfind("Brak danych do KSeF: NIP odbiorcy", 0) == 0;
  EXPECT_TRUE(powiedziane);
  J_KSEF = j_ksef;
  console::install_backend(std::make_unique<console::HeadlessBackend>());
}

// ---- The correction's remark ----

TEST(KsefUwagaKorekty, ReadsTypeNumberAndDate) {
  // The correction's own date, used when the remark gives none.
  const Date wlasna = Date::from_ymd(2025, 3, 20);
  struct W {
    const char* uwaga;
    const char* rd_korekty;
    const char* rd;
    const char* nrd;
    Date data;
  };
  // With no type in the remark, it comes from the correction's type ("KS-" gives "KS "); two-digit
  // years are read as 20xx, "/" ends the number, and an empty remark gives an empty type and a
  // default Date.
  const W tabela[] = {
      {"FV 123 Z DNIA 05.03.2025", "KS ", "FV ", "     123", Date::from_ymd(2025, 3, 5)},
      {"123 Z DNIA 05.03.2025", "KS-", "KS ", "     123", Date::from_ymd(2025, 3, 5)},
      {"FV 45", "KS ", "FV ", "      45", wlasna},
      {"FVS7/03 DNIA 01.03.25", "KS ", "FVS", "       7", Date::from_ymd(2025, 3, 1)},
      {"FV 12 dnia 28.02.25", "KS ", "FV ", "      12", Date::from_ymd(2025, 2, 28)},
      {"FV BEZ NUMERU", "KS ", "FV ", "", wlasna},
      {"", "KS ", "", "", Date()},
  };
  for (const W& w : tabela) {
    SCOPED_TRACE(w.uwaga);
    const KorektaOdbiorcy k = CZYTAJ_UWAGE_KOREKTY(w.uwaga, w.rd_korekty, wlasna);
    EXPECT_EQ(k.rd, w.rd);
    EXPECT_EQ(k.nrd, w.nrd);
    EXPECT_EQ(k.data, w.data);
    // Reading the remark alone never marks the invoice as found.
    EXPECT_FALSE(k.znaleziona);
  }
}

TEST_F(Ksef, TheCorrectedInvoiceIsLookedUpInTheMonthOfItsDate) {
  // FV 1 of 05.03.2025 is found in March, and the buyer's data and KSEF number are taken from its
  // header.
  const KorektaOdbiorcy k = KOR_ODBIORCA("FV 1 Z DNIA 05.03.2025", "KS ", Date::from_ymd(2025, 3, 20));
  EXPECT_TRUE(k.znaleziona);
  EXPECT_EQ(k.ksef, kKsefFv1);
  EXPECT_EQ(ALLTRIM(k.nodb), "ODBIORCA PIERWSZY SA");
  EXPECT_EQ(ALLTRIM(k.regon), "5250000001");
  // A month without tables: nothing found, the remark's values kept.
  const KorektaOdbiorcy b = KOR_ODBIORCA("FV 1 Z DNIA 05.01.2024", "KS ", Date::from_ymd(2025, 3, 20));
  EXPECT_FALSE(b.znaleziona);
  EXPECT_EQ(b.nrd, "       1");
  EXPECT_EQ(b.data, Date::from_ymd(2024, 1, 5));
  EXPECT_TRUE(b.ksef.empty());
}

// ---- Creation time ----

TEST(KsefCzas, WritesTheRealLocalOffsetSummerAndWinter) {
  // ny is created while pl is still alive; its destructor restores Warsaw, and pl then restores
  // the original zone.
  Strefa pl("Europe/Warsaw");
  EXPECT_EQ(KSEF_CZAS(1736942400), "2025-01-15T13:00:00+01:00");  // 12:00 UTC in January
  EXPECT_EQ(KSEF_CZAS(1752580800), "2025-07-15T14:00:00+02:00");  // 12:00 UTC in July
  Strefa ny("America/New_York");
  // The same instant in New York, in winter.
  EXPECT_EQ(KSEF_CZAS(1736942400), "2025-01-15T07:00:00-05:00");
}

// The schema is chosen from the local month of the clock, or is forced to 3 when the marker file
// is present.
TEST_F(Ksef, TheGenerationFollowsTheCreationMonthOrTheMarker) {
  Strefa pl("Europe/Warsaw");
  document(P, "FV ", "7", "20250310", "R", "ODB1",
           naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"), {{"T23", "23", 100, 23}});
  const KsefDokument d{Date::from_ymd(2025, 3, 10), "FV ", "       7"};
  struct G {
    std::time_t zegar;
    bool znacznik;
    int schemat;
  };
  // 30.11.2025 23:30 UTC is already December in Poland.
  for (const G& g : {G{kListopad2025, false, 2}, G{1764545400, false, 3}, G{kListopad2025, true, 3},
                     G{kLuty2026, false, 3}}) {
    set_xml_clock(g.zegar);
    // The marker file is created only for the case that expects it.
    if (g.znacznik) testing::write_text(dir() / "quelmar.txt", "");
    const KsefXml x = DRUK_KSEF(d);
    ASSERT_EQ(x.stan, KsefStan::kZapisany) << x.powod;
    EXPECT_EQ(x.schemat, g.schemat) << g.zegar;
    EXPECT_NE(x.xml.find(g.schemat == 3 ? "FA (3)" : "FA (2)"), std::string::npos);
    // It is removed after every pass so that it does not carry over into the next case.
    fs::remove(dir() / "quelmar.txt");
  }
}

}  // namespace
}  // namespace velt::tax
