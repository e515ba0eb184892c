// A month's e-invoices generated in one run (tables opened once, documents
// found through the run's index) give exactly what each document gives on
// its own: the same text, the same refusals, the same corrected invoices
// looked up in this month and in another, the same recipients.
#include <gtest/gtest.h>

#include "core/text.h"
#include "ksef_fixture.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "tax/ksef.h"
#include "tax/ksef_run.h"
#include "tax/xml.h"

namespace velt::tax {
namespace {

// 10.02.2026 12:00 UTC: FA (3).
constexpr std::time_t kLuty2026 = 1770724800;

// Builds February and March of year 25 with the same document types, buyers and goods cards in
// both months, so a March correction can find the February invoice it names in February's own
// tables.
class KsefMiesiac : public testing::KsefFixture {
 public:
  // The base SetUp runs first so that month() and append() have tables to write into, and the
  // clock is fixed before any document is generated.
  void SetUp() override {
    KsefFixture::SetUp();
    set_xml_clock(kLuty2026);
    month(25, 2);
    month(25, 3);
    // Each month keeps its own dictionary of types: FV and SD are sales (R), KS is a correction
    // (K), and all three are marked as reported (KSEF_TN T).
    for (const char* p : {"25/02", "25/03"}) {
      for (const auto& [rd, r_p] : {std::pair{"FV ", "R"}, {"KS ", "K"}, {"SD ", "R"}})
        append(std::string(p) + "/slow", {{"RD", std::string(rd)}, {"R_P", std::string(r_p)},
                                          {"S_Z", std::string("S")}, {"KTO", std::string("O")},
                                          {"OPIS", std::string("DOKUMENT ") + rd},
                                          {"KSEF_TN", std::string("T")}});
    }
    // kontrahent() writes every buyer into both months' tables, because a document is read against
    // the tables of its own month.
    kontrahent("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001", {});
    kontrahent("ODBDE", "KUNDE GMBH", "DE", "DE123456789", {});
    // The place text carries a tax number with a unit suffix; FV 3 names SKLEP as its address,
    // which the test expects to come out as a Podmiot3 block.
    kontrahent("SKLEP", "SKLEP ODBIORCA", "", "7962928234",
               {{"MIEJSCE", std::string("JEDNOSTKA 7962928234-00005 RADOM")}});
    // A buyer with an empty REGON: FV 5 sold to it is expected to be refused (kOdmowa).
    kontrahent("BEZNIP", "JAN KOWALSKI", "", "", {});
    karta("T23", "23", {{"GR_TOW", std::string("06")}});
    karta("T08", " 8", {{"PKWIU", std::string("10.71.11.0")}});
    karta("TZW", "ZW", {{"ATEST", std::string("ART. 43 UST. 1 PKT 2")}});
    // February: the invoice a March correction names.
    document("25/02", "FV ", "4", "20250214", "R", "ODB1",
             naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001",
                      {{"KSEF", std::string("5261040828-20250214-0A1B2C3D4E5F-AB")}}),
             {{"T23", "23", 100, 23}});
    // March: several rates, an EU buyer, a recipient by code, corrections of
    // this month's and of February's invoice, a receipt without a tax
    // number, a buyer without any identifier, an exempt line.
    const std::string m = "25/03";
    // FV 1 mixes three rates (23, 8 and exempt) and is the invoice that KS 1 corrects within the
    // same month.
    document(m, "FV ", "1", "20250303", "R", "ODB1", naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001"),
             {{"T23", "23", 100, 23}, {"T08", " 8", 50, 4}, {"TZW", "ZW", 20, 0}});
    // The buyer's country DE makes this the EU-buyer case.
    document(m, "FV ", "2", "20250304", "R", "ODBDE", naglowek("ODBDE", "KUNDE GMBH", "DE", "DE123456789"),
             {{"T23", " 0", 300, 0}});
    document(m, "FV ", "3", "20250305", "R", "ODB1",
             naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001", {{"ADRES", std::string("SKLEP")}}),
             {{"T23", "23", 10, 2.3}});
    // The remark "FV 1 Z DNIA 03.03.2025" is resolved in March, and osobno[3] must carry
    // NrFaKorygowanej FV-1.
    document(m, "KS ", "1", "20250310", "K", "ODB1",
             naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001",
                      {{"ODBIORCA", std::string("FV 1 Z DNIA 03.03.2025")}, {"ODBIORC1", std::string("ZWROT")}}),
             {{"T23", "23", -10, -2.3, "N", -1}});
    // This remark names FV 4 of 14.02.2025, so the lookup has to open February; the KSEF number
    // stored on that header must appear in osobno[4].
    document(m, "KS ", "2", "20250311", "K", "ODB1",
             naglowek("ODB1", "ODBIORCA PIERWSZY SA", "", "5250000001",
                      {{"ODBIORCA", std::string("FV 4 Z DNIA 14.02.2025")}, {"ODBIORC1", std::string("RABAT")}}),
             {{"T23", "23", -5, -1.15, "N", -1}});
    // A receipt with no buyer code and empty buyer data, expected to come out as not reported
    // (kNiePodlega).
    document(m, "SD ", "1", "20250312", "R", "", naglowek("", "", "", ""), {{"T23", "23", 12.3, 2.3, "B"}});
    document(m, "FV ", "5", "20250313", "R", "BEZNIP", naglowek("BEZNIP", "JAN KOWALSKI", "", ""),
             {{"T23", "23", 100, 23}});
  }
  // The clock goes back to 0 before the base teardown, so a fixed time does not carry over into
  // other tests.
  void TearDown() override {
    set_xml_clock(0);
    KsefFixture::TearDown();
  }

  // The four named keys overwrite whatever the caller passed, while emplace leaves the caller's
  // address, postcode or city in place. The same record goes into both months.
  void kontrahent(const std::string& odb, const std::string& nazwa, const std::string& kraj,
                  const std::string& nip, testing::KValues more) {
    more["ODB"] = odb;
    more["NODB"] = nazwa;
    more["NIP_KRAJ"] = kraj;
    more["REGON"] = nip;
    more.emplace("UODB", std::string("Lipowa 2"));
    more.emplace("KODB", std::string("26-600"));
    more.emplace("MODB", std::string("Radom"));
    for (const char* p : {"25/02", "25/03"}) append(std::string(p) + "/zo", more);
  }
  // The card goes into both months' goods tables, named "Towar " plus the index, with the rate
  // given as text (" 8" keeps its leading blank).
  void karta(const std::string& indeks, const std::string& vat, testing::KValues more) {
    more["MAG"] = std::string("1");
    more["INDEKS"] = indeks;
    more["NAZWA"] = "Towar " + indeks;
    more["PODATEK0"] = vat;
    for (const char* p : {"25/02", "25/03"}) append(std::string(p) + "/as", more);
  }
  // Builds the buyer fields of a sale header; the emplace defaults apply only where more does not
  // already hold the key, as in the extra KSEF or ADRES entries above.
  testing::KValues naglowek(const std::string& odb, const std::string& nazwa, const std::string& kraj,
                            const std::string& nip, testing::KValues more = {}) {
    more["NODB"] = nazwa;
    more["NIP_KRAJ"] = kraj;
    more["REGON"] = nip;
    more.emplace("UODB", std::string("Lipowa 2"));
    more.emplace("KODB", std::string("26-600"));
    more.emplace("MODB", std::string("Radom"));
    // The parameter is kept for symmetry with kontrahent() and deliberately ignored.
    static_cast<void>(odb);  // the code goes into the header's ODB through document()
    return more;
  }
  // Pads the type to 3 characters on the right and the number to 8 on the left, so "FV","1"
  // becomes "FV " and "       1", the form the tables store.
  static KsefDokument dok(const char* rd, const char* nrd, const char* data) {
    return {Date::from_dbf(data), PADR(rd, 3), PADL(nrd, 8)};
  }
  // The seven March documents in the order in which the tests index osobno (0 is FV 1, 6 is FV 5);
  // February's FV 4 is only looked up, never generated.
  static std::vector<KsefDokument> miesiac() {
    return {dok("FV", "1", "20250303"),  dok("FV", "2", "20250304"), dok("FV", "3", "20250305"),
            dok("KS", "1", "20250310"),  dok("KS", "2", "20250311"), dok("SD", "1", "20250312"),
            dok("FV", "5", "20250313")};
  }
};

// Each document is first generated alone, with no run active, and then again inside one KsefRun;
// all three fields must match index for index.
TEST_F(KsefMiesiac, ARunGivesWhatEachDocumentGivesOnItsOwn) {
  std::vector<KsefXml> osobno;
  // DRUK_KSEF returns the text and the state without needing a run, so these results serve as the
  // reference.
  for (const KsefDokument& d : miesiac()) osobno.push_back(DRUK_KSEF(d));
  // The fixture reaches every kind of result and the looked-up data.
  ASSERT_EQ(osobno[0].stan, KsefStan::kZapisany) << osobno[0].powod;
  EXPECT_NE(osobno[2].xml.find("<Podmiot3>"), std::string::npos);
  EXPECT_NE(osobno[3].xml.find("<NrFaKorygowanej>FV-1</NrFaKorygowanej>"), std::string::npos) << osobno[3].xml;
  EXPECT_NE(osobno[4].xml.find("5261040828-20250214-0A1B2C3D4E5F-AB"), std::string::npos) << osobno[4].xml;
  EXPECT_EQ(osobno[5].stan, KsefStan::kNiePodlega);
  EXPECT_EQ(osobno[6].stan, KsefStan::kOdmowa);

  // Constructing the run makes it the active one, as asserted; the DRUK_KSEF calls below then use
  // its opened tables and index.
  KsefRun run;
  ASSERT_EQ(KsefRun::active(), &run);
  const std::vector<KsefDokument> d = miesiac();
  for (std::size_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(d[i].rd + d[i].nrd);
    const KsefXml w = DRUK_KSEF(d[i]);
    EXPECT_EQ(w.stan, osobno[i].stan);
    EXPECT_EQ(w.powod, osobno[i].powod);
    EXPECT_EQ(w.xml, osobno[i].xml);
  }
}

// KSEF_MIESIAC over March must return one entry per document in the same order as miesiac(), end
// its own run, write each accepted file with exactly the standalone text, and mark its header.
TEST_F(KsefMiesiac, TheMonthWritesThoseFilesAndMarksThem) {
  std::vector<KsefXml> osobno;
  for (const KsefDokument& d : miesiac()) osobno.push_back(DRUK_KSEF(d));
  auto m = KSEF_MIESIAC(Period{2025, 3});
  ASSERT_TRUE(m.ok()) << m.error().message();
  ASSERT_EQ(m->size(), osobno.size());
  EXPECT_EQ(KsefRun::active(), nullptr) << "the run ends with the month";
  for (std::size_t i = 0; i < m->size(); ++i) {
    const KsefPozycja& p = (*m)[i];
    SCOPED_TRACE(p.dok.rd + p.dok.nrd);
    EXPECT_EQ(p.wynik.stan, osobno[i].stan) << p.wynik.powod;
    // Refused and unreported documents have no file to compare and are not marked.
    if (!p.wynik.ok()) continue;
    EXPECT_EQ(testing::read_text(sys::resolve(p.wynik.plik)), osobno[i].xml);
    // The number is trimmed here because field() is given the stored type and the bare number.
    EXPECT_EQ(field("25/03/dowod", p.dok.rd, ALLTRIM(p.dok.nrd), "KSEF_TN"), "T");
  }
}

// A document deleted after the run has indexed its table is not found, as
// it would not be without a run.
TEST_F(KsefMiesiac, ADocumentDeletedDuringTheRunIsNotFound) {
  // FV 1 is generated first so that the run has already indexed the headers before another handle
  // deletes FV 2.
  KsefRun run;
  ASSERT_EQ(DRUK_KSEF(dok("FV", "1", "20250303")).stan, KsefStan::kZapisany);
  {
    // Another workstation deletes FV 2 (the second header) under its lock.
    auto f = xbase::DbfFile::open((dir() / "25/03/dowod.dbf").string());
    ASSERT_TRUE(f.ok());
    // FV 2 is the second header record; the record lock and the write lock mimic another
    // workstation's edit.
    ASSERT_TRUE(*f->try_lock_record(2));
    {
      // The guard g holds the file's write lock only until the inner block ends, which comes
      // before the record lock is released.
      auto g = f->lock_update(xbase::LockKind::kWrite);
      ASSERT_TRUE(g.ok());
      xbase::Record r = f->blank_record();
      ASSERT_TRUE(f->read(2, r).ok());
      ASSERT_EQ(ALLTRIM(r.str("NRD")), "2");
      r.set_deleted(true);
      ASSERT_TRUE(f->write(r).ok());
    }
    ASSERT_TRUE(f->unlock_record(2).ok());
  }
  // The run's index must not return a deleted record. The reason joins the padded type and number:
  // "FV " plus "       2" gives "FV        2".
  const KsefXml w = DRUK_KSEF(dok("FV", "2", "20250304"));
  EXPECT_EQ(w.stan, KsefStan::kBlad);
  EXPECT_NE(w.powod.find("Brak dokumentu FV        2"), std::string::npos) << w.powod;
  // Deleting one header does not disturb finding the documents that follow it.
  EXPECT_EQ(DRUK_KSEF(dok("FV", "3", "20250305")).stan, KsefStan::kZapisany);
}

}  // namespace
}  // namespace velt::tax
