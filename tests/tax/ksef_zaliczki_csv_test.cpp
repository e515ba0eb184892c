// The numbers file of the sending program also reaches advance invoices
// that are no documents of the month, so that a final invoice can name them
// by their national numbers.
#include <gtest/gtest.h>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "store/indexes.h"
#include "store/layouts.h"
#include "store/periods.h"
#include "tax/ksef_csv.h"
#include "tax_fixture.h"

namespace velt::tax {
namespace {

using testing::TaxTest;

class KsefZaliczkiCsv : public TaxTest {
 protected:
  void SetUp() override {
    TaxTest::SetUp();
    miesiac();
    // The advance invoices with their indexes, open in their slot.
    const auto none = [](std::string_view) { return false; };
    std::vector<xbase::FieldSpec> fields;
    for (const store::FieldSpec& f : store::layout("dowodzal", none).fields)
      fields.push_back({f.name, f.type, f.len, f.dec});
    const auto path = sys::resolve("fv_zal\\dowod.dbf");
    ASSERT_TRUE(sys::make_dirs(path.parent_path()).ok());
    ASSERT_TRUE(xbase::DbfFile::create(path.string(), fields).ok());
    auto a = xbase::WorkArea::open(path.string(), "t", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    store::IndexContext context;
    context.has_marker = none;
    ASSERT_TRUE(store::build_indexes(**a, "fv_zal", store::index_list("dowodzal", context)).ok());
    ASSERT_TRUE((*a)->close().ok());
    ASSERT_TRUE(store::open_table(167, "dowodzal", false, 1));
  }
};

TEST_F(KsefZaliczkiCsv, AnAdvanceInvoiceOfTheDateTakesItsNumber) {
  const std::string numer = "5250000001-20240520-111111111111-11";
  // The same number a year before, and the one of this month.
  trade::testing::dopisz(167, {{"RD", "FZ "}, {"NRD", PADL("1", 8)}, {"ODB", "ODB1"}, {"DATA", "20230520"}, {"S_Z", "S"}});
  trade::testing::dopisz(167, {{"RD", "FZ "}, {"NRD", PADL("1", 8)}, {"ODB", "ODB1"}, {"DATA", "20240520"}, {"S_Z", "S"}});
  ASSERT_TRUE(sys::make_dirs(sys::resolve("KSEF\\NUMERY")).ok());
  ASSERT_TRUE(sys::write_file_atomic(sys::resolve("KSEF\\NUMERY\\wysylka2405.csv"),
                                     "2024-05-20;FZ-1.XML;;" + numer + "\r\n2024-05-20;FZ-2.XML;;" +
                                         "5250000001-20240520-222222222222-22\r\n")
                  .ok());
  const int wybrany = store::SELECT();
  const auto w = KSEF_CZYT_CSV(PLIK_NUMEROW("24\\05"));
  ASSERT_TRUE(w.ok()) << w.error().reason;
  ASSERT_EQ(w->size(), 2u);
  EXPECT_EQ((*w)[0].stan, WynikWiersza::Stan::kZapisany) << OPIS_WYNIKU((*w)[0]);
  EXPECT_EQ((*w)[1].stan, WynikWiersza::Stan::kOdrzucony);
  EXPECT_NE(OPIS_WYNIKU((*w)[1]).find("brak dokumentu FZ-2"), std::string::npos) << OPIS_WYNIKU((*w)[1]);
  EXPECT_EQ(store::SELECT(), wybrany);
  // Only the invoice of that date got it.
  xbase::WorkArea* fz = store::AREA(167);
  ASSERT_TRUE(fz->go_to(1).ok());
  EXPECT_EQ(ALLTRIM(fz->str("KSEF")), "");
  ASSERT_TRUE(fz->go_to(2).ok());
  EXPECT_EQ(ALLTRIM(fz->str("KSEF")), numer);
  // Read again: already there, nothing changes.
  const auto znowu = KSEF_CZYT_CSV(PLIK_NUMEROW("24\\05"));
  ASSERT_TRUE(znowu.ok());
  EXPECT_EQ((*znowu)[0].stan, WynikWiersza::Stan::kJuzByl);
}

}  // namespace
}  // namespace velt::tax
