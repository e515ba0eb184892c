// The copy of document headers and the type dictionary for the accounting
// office.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/keys.h"
#include "service/copies.h"
#include "service/service_fixture.h"

namespace velt::service {
namespace {

namespace fs = std::filesystem;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class KopDlaFkTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    fs::remove(dir_ / "24/05/dowod.dbf");
    create("dowod", "24\\05\\dowod");
    append("24\\05\\dowod", {{"RD", "FV"}, {"NRD", "       3"}, {"DATA", "20240515"}});
    append("24\\05\\dowod", {{"RD", "FV"}, {"NRD", "       4"}, {"DATA", "20240516"}});
    append("24\\05\\dowod", {{"RD", "FV"}, {"NRD", "       1"}, {"DATA", "20240501"}});
    append("24\\05\\dowod", {{"RD", "FV"}, {"NRD", "       2"}, {"DATA", "20240507"}}, true);
    append("24\\05\\dowod", {{"RD", "PZ"}, {"NRD", "       1"}, {"DATA", "20240507"}});
    append("24\\05\\slow", {{"RD", "PZ"}});
    append("24\\05\\slow", {{"RD", "XX"}}, true);
  }
  static std::vector<std::string> rows(const fs::path& table) {
    std::vector<std::string> out;
    auto a = xbase::WorkArea::open(table.string(), "t", {.read_only = true});
    if (!a) return {"<missing>"};
    for ((void)(*a)->go_top(); !(*a)->eof(); (void)(*a)->skip(1)) {
      std::string row = TRIM((*a)->str("RD"));
      if ((*a)->has("DATA")) row += " " + ALLTRIM((*a)->str("NRD")) + " " + (*a)->date("DATA");
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(KopDlaFkTest, FirstHalfOfMayGoesToTheDriveInDateOrder) {
  // Drive E, from the preset first day, to the 15th, Enter at the disk prompt.
  type({'E', ENTER, ENTER});
  type("15");
  type({ENTER, ENTER});
  EXPECT_TRUE(KOP_DLA_FK());
  EXPECT_THAT(rows(dir_ / "drives/e/dowod.dbf"),
              ElementsAre("FV 1 20240501", "PZ 1 20240507", "FV 3 20240515"));
  EXPECT_THAT(rows(dir_ / "drives/e/slow.dbf"), ElementsAre("FV", "PZ"));
  auto [code, out] =
      sh("/usr/bin/python3 -c \"import dbfread; "
         "print(len(list(dbfread.DBF('drives/e/dowod.dbf'))))\"");
  if (code == 0) {
    EXPECT_EQ(out, "3\n");  // read by an outside reader too
  }

  // A second copy replaces the tables.
  type({'E', ENTER, ENTER, ENTER, ENTER});
  EXPECT_TRUE(KOP_DLA_FK());
  EXPECT_EQ(rows(dir_ / "drives/e/dowod.dbf").size(), 4u);
}

TEST_F(KopDlaFkTest, RefusalsCopyNothing) {
  auto keys = [](std::string text) {
    std::vector<int> k;
    for (char ch : text) k.push_back(ch == '\n' ? ENTER : ch == '~' ? ESC : ch);
    return k;
  };
  struct Case {
    std::string name;
    std::string keys;  // "\n" Enter, "~" Esc
    std::string message;
  };
  const Case cases[] = {
      {"Esc at the disk prompt", "E\n\n\n~", ""},
      {"Esc in the form", "~", ""},
      {"drive outside A-G", "H\n~", ""},
      {"end before start", "E\n10\n05\n", ""},
      {"month without headers", "E\n0104\n\n", "BRAK DANYCH"},
      {"month with headers", "E\n0104\n\n", "Prosze wywolac opcje w odpowiednim archiwun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "month with headers") create("dowod", "24\\04\\dowod");
    seen_.clear();
    for (int k : keys(c.keys)) type({k});
    watch(10);
    EXPECT_FALSE(KOP_DLA_FK());
    if (!c.message.empty()) {
      EXPECT_TRUE(saw(c.message)) << seen_text();
    }
    EXPECT_THAT(snapshot(dir_ / "drives"), IsEmpty());
  }
}

// A damaged table is named as it lies in the data directory with what is
// wrong, not as "niedostepny" (a lock), and nothing is written to the drive.
TEST_F(KopDlaFkTest, DamagedTableIsNamedWithItsCause) {
  fs::resize_file(dir_ / "24/05/slow.dbf", 20);
  type({'E', ENTER, ENTER, ENTER, ENTER});
  watch(10);
  EXPECT_FALSE(KOP_DLA_FK());
  EXPECT_TRUE(saw("24/05/slow.dbf: plik obciety")) << seen_text();
  EXPECT_FALSE(saw("niedostepny")) << seen_text();
  EXPECT_THAT(snapshot(dir_ / "drives"), IsEmpty());
}

}  // namespace
}  // namespace velt::service
