// The main screen, the main menu by the operator's menu flags, and the end
// of work.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/params.h"
#include "platform/console/color.h"
#include "platform/xbase/dbf.h"
#include "rights/rights.h"
#include "settings/parameter_file.h"
#include "startup_fixture.h"
#include "store/locking.h"
#include "store/periods.h"

namespace velt {
namespace {

using console::parse_pair;
using testing::StartupTest;
namespace fs = std::filesystem;

std::string flags(std::initializer_list<int> on) {
  std::string f(20, 'N');
  for (int n : on) f[static_cast<size_t>(n - 1)] = 'T';
  return f;
}

TEST_F(StartupTest, MenuFlagsGiveTheStaircaseAndTheOptionOfEachChoice) {
  struct Case {
    std::string name;
    std::string flags;
    bool kasa;
    std::vector<PozycjaMenu> items;
    std::vector<int> options;  // the option of choice 1, 2, ...
  };
  const std::vector<PozycjaMenu> all = {{4, 1, PADR(" MAGAZYN ", 35)},
                                        {3, 13, PADR(" ROZRACHUNKI ", 28)},
                                        {2, 26, PADR(" DOWODY ", 24)},
                                        {1, 34, PADR(" RAPORTY ", 42)},
                                        {0, 43, PADR(" FUNKCJE SPECJALNE ", 37)}};
  std::vector<PozycjaMenu> kasa = all;
  kasa[0].text = PADR(" MAGAZYN KOSZTOW ", 35);
  const std::vector<Case> cases = {
      {"none", flags({}), false, all, {1, 2, 3, 4, 5}},
      {"cash desk", flags({}), true, kasa, {1, 2, 3, 4, 5}},
      {"flag 1", flags({1, 2}), false, {{2, 26, " DOWODY                 "}}, {3}},
      {"flag 2", flags({2}), false, {{4, 1, " MAGAZYN                           "}}, {1}},
      // The menu is built testing flag 2 before 5, the choice mapped testing 5 first.
      {"flags 2 and 5", flags({2, 5}), false, {{4, 1, " MAGAZYN                           "}}, {3}},
      {"flag 5", flags({5, 6}), false, {all[2], all[3]}, {3, 4}},
      {"flag 6", flags({6}), false, all, {1, 1, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rights::M_PRAWA1 = c.flags;
    rights::TOJESTKASA = c.kasa;
    const std::vector<PozycjaMenu> items = POZYCJE_GLOWNE();
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].row, c.items[i].row);
      EXPECT_EQ(items[i].col, c.items[i].col);
      EXPECT_EQ(items[i].text, c.items[i].text);
    }
    for (size_t i = 0; i < c.options.size(); ++i)
      EXPECT_EQ(OPCJA_Z_WYBORU(static_cast<int>(i) + 1), c.options[i]) << "choice " << i + 1;
  }
  rights::M_PRAWA1 = flags({});
  rights::TOJESTKASA = false;
}

// An operator with flag 6 who walks the menu reaches only the warehouse
// and the documents.
TEST_F(StartupTest, FlagSixOperatorReachesWarehouseAndDocuments) {
  install();
  {
    auto a = xbase::WorkArea::open((dir_ / "prawa.dbf").string(), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE((*a)->try_append_blank().ok());
    ASSERT_TRUE((*a)->put_str("NR", "1").ok());
    ASSERT_TRUE((*a)->put_str("NAZWISKO", "Nowak Anna").ok());
    ASSERT_TRUE((*a)->put_str("PRAWA", std::string(20, 'T')).ok());
    ASSERT_TRUE((*a)->put_str("PRAWA1", flags({6})).ok());
    ASSERT_TRUE((*a)->close().ok());
  }
  // Login of operator 1 (no password); the pushed Enters open DOWODY;
  // then ROZRACHUNKI, RAPORTY and FUNKCJE SPECJALNE are chosen.
  steps({{KK_D, ENTER}, {KK_G, ENTER}, {KK_D, KK_D, ENTER}, {KK_D, ENTER}, {ESC}});
  EXPECT_EQ(run("cd"), 0);
  EXPECT_EQ(rights::M_NR, "1");
  EXPECT_EQ(options_, (std::vector<int>{3, 3, 1, 3, 3}));
}

TEST_F(StartupTest, MainScreenAsDrawn) {
  install();
  ASSERT_TRUE(set_firma({{"NODB", "FIRMA TESTOWA"}}));
  std::vector<std::string> rows(25);
  std::vector<console::Attr> attrs;
  look_ = [&](int step) {
    if (step != 2) return;
    for (int r = 0; r < 25; ++r) rows[r] = screen().row_text(r);
    for (auto [r, c] : std::vector<std::pair<int, int>>{{10, 0},
                                                        {24, 0},
                                                        {24, 2},
                                                        {24, 16},
                                                        {24, 26},
                                                        {24, 31},
                                                        {23, 0},
                                                        {18, 5},
                                                        {2, 26},
                                                        {1, 34}})
      attrs.push_back(screen().attr_at(r, c));
  };
  steps({login(), typed("SZEF1"), {ESC}});
  ASSERT_EQ(run("cd"), 0);
  ASSERT_EQ(attrs.size(), 10u);

  EXPECT_EQ(rows[24],
            "F1-Pomoc    \x18\x19\x1A\x1B-Wybór    Enter-Zatwierdzenie     Alt_K-Kalkulator    "
            "Esc-Koniec"_cp);
  EXPECT_EQ(attrs[1], parse_pair("W+/N"));  // "F1"
  EXPECT_EQ(attrs[2], parse_pair("W/N"));   // "-Pomoc"
  EXPECT_EQ(attrs[3], parse_pair("W/N"));   // "-Wybór"
  EXPECT_EQ(attrs[4], parse_pair("W+/N"));  // "Enter"
  EXPECT_EQ(attrs[5], parse_pair("W/N"));   // "-Zatwierdzenie"
  EXPECT_EQ(rows[10][0], '\xDB');
  EXPECT_EQ(attrs[0], parse_pair("B/N+"));
  EXPECT_EQ(rows[17].substr(5, 18), " HANDEL I MAGAZYN ");
  EXPECT_EQ(rows[18].substr(5, 18), PADC("Maj '2024", 18));
  EXPECT_EQ(attrs[7], parse_pair("W/N"));
  EXPECT_EQ(rows[23].substr(0, 32), PADC("FIRMA TESTOWA", 32));
  EXPECT_EQ(attrs[6], parse_pair("N/W"));
  EXPECT_EQ(rows[22].substr(1, 12), "TEST_STARTUP");
  // The staircase, DOWODY highlighted.
  EXPECT_EQ(rows[4].substr(1, 35), PADR(" MAGAZYN ", 35));
  EXPECT_EQ(rows[0].substr(43, 37), PADR(" FUNKCJE SPECJALNE ", 37));
  EXPECT_EQ(attrs[8], parse_pair("W+"));
  EXPECT_EQ(attrs[9], parse_pair("W"));
}

// The variants of the main screen, drawn over an open company record.
TEST_F(StartupTest, MainScreenVariants) {
  struct Case {
    std::string name;
    std::string marker;
    bool kasa;
    std::string nodb1, hh_arc;
    char glyph;
    std::string color, title, month, band;
  };
  const std::vector<Case> cases = {
      {"blue", "", false, "", "", '\xDB', "B/N+", " HANDEL I MAGAZYN ", "  Styczen '2024   ",
       PADC("ALFA", 32)},
      {"green", "ZIELONE.TXT", false, "", "", '\xDB', "G/N+", " HANDEL I MAGAZYN ",
       "  Styczen '2024   ", PADC("ALFA", 32)},
      {"shade", "fiolet.txt", false, "", "", '\xB1', "W/N", " HANDEL I MAGAZYN ",
       "  Styczen '2024   ", PADC("ALFA", 32)},
      {"cash desk", "", true, "", "", '\xDB', "GR/N", "       KASA       ", "  Styczen '2024   ",
       PADC("ALFA", 32)},
      {"second name line", "", false, "ODDZIAL 2", "", '\xDB', "B/N+", " HANDEL I MAGAZYN ",
       "  Styczen '2024   ", std::string(32, ' ')},
      {"archive", "", false, "", "23\\12", '\xDB', "B/N+", " HANDEL I MAGAZYN ",
       "  Styczen '2024    arc", PADC("ALFA", 32)},
  };
  ASSERT_TRUE(xbase::DbfFile::create((dir_ / "firma.dbf").string(),
                                     {{"NODB", 'C', 30, 0}, {"NODB1", 'C', 30, 0}})
                  .ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto a = xbase::WorkArea::open((dir_ / "firma.dbf").string(), "", {.exclusive = true});
      ASSERT_TRUE(a.ok());
      if ((*a)->go_top().ok() && (*a)->eof()) {
        ASSERT_TRUE((*a)->try_append_blank().ok());
      }
      ASSERT_TRUE((*a)->put_str("NODB", "ALFA").ok());
      ASSERT_TRUE((*a)->put_str("NODB1", c.nodb1).ok());
      ASSERT_TRUE((*a)->close().ok());
    }
    if (!c.marker.empty()) dir_.write(c.marker, "");
    store::SELECT(1);
    ASSERT_TRUE(store::NET_USE("firma", "firma", false, 1));
    store::HH = "24\\01";
    store::HH_ARC = c.hh_arc;
    rights::TOJESTKASA = c.kasa;
    EKRAN_GLOWNY();
    auto& s = screen();
    EXPECT_EQ(s.text(5, 60, 1)[0], c.glyph);
    EXPECT_EQ(s.attr_at(5, 60), parse_pair(c.color));
    EXPECT_EQ(s.text(17, 5, 18), c.title);
    EXPECT_EQ(s.text(18, 5, static_cast<int>(c.month.size())), c.month);
    EXPECT_EQ(s.text(23, 0, 32), c.band);
    // The saved image is what is shown.
    EXPECT_EQ(EKRAN_MAIN.cells.size(), 80u * 25u);
    store::ZAMKNIJ_WSZYSTKO();
    if (!c.marker.empty()) fs::remove(dir_ / c.marker);
  }
  store::HH_ARC.clear();
  rights::TOJESTKASA = false;
}

TEST_F(StartupTest, EndOfWorkReleasesTheSlotAndLogsTheEnd) {
  install();
  steps({login(), typed("SZEF1"), {ESC}});
  EXPECT_EQ(run(std::nullopt), 0);
  EXPECT_EQ(messages().back(), "KONIEC PRACY PROGRAMU");
  EXPECT_EQ(firma("ST"), std::string(30, '0'));
  const std::string log = dir_.read("operator.txt");
  EXPECT_NE(log.rfind(" stacja 01 KONIEC PRACY | 0 "), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir_ / "parametr.txt"));
  EXPECT_EQ(store::AREA(1), nullptr);
  EXPECT_EQ(ALLTRIM(screen().row_text(12)), "");
}

// SIGTERM or SIGHUP during work: the end sequence without the screen.
TEST_F(StartupTest, TerminationSignalReleasesTheSlotAndLogsTheEnd) {
  install();
  on_option_ = [](int) {
    KONIEC_NA_SYGNAL(SIGTERM);
    throw testing::ProgramEnded{128 + SIGTERM};
  };
  steps({login(), typed("SZEF1")});
  EXPECT_EQ(run(std::nullopt), 128 + SIGTERM);
  EXPECT_EQ(firma("ST"), std::string(30, '0'));
  const std::string log = dir_.read("operator.txt");
  EXPECT_NE(log.rfind(" stacja 01 KONIEC PRACY | 0 "), std::string::npos) << log;
  EXPECT_EQ(store::AREA(1), nullptr);
}

// The copy at the end is made only by the last workstation out, and only
// for an operator with right 1 or 12 (or with "VV.XXX").
TEST_F(StartupTest, BackupAtTheEndOnlyByTheLastWorkstationOut) {
  install();
  J_KOPIOWAC = "T";
  ASSERT_TRUE(save_parameters().ok());
  fs::create_directories(dir_ / "drives/a");

  another_workstation("?" + std::string(29, '0'));
  steps({login(), typed("SZEF1"), {ESC}});
  EXPECT_EQ(run("cd"), 0);
  EXPECT_EQ(count_messages("Zrobiono kopie") + count_messages("Nie zrobiono kopii !!!"), 0);
  other_.reset();

  steps({login(), typed("SZEF1"), {ESC}});
  EXPECT_EQ(run("cd"), 0);
  EXPECT_EQ(count_messages("Zrobiono kopie"), 1) << ::testing::PrintToString(messages());
  EXPECT_TRUE(fs::exists(dir_ / "drives/a/VAT0524.ZIP") ||
              fs::exists(dir_ / "drives/a/vat0524.zip"));
  EXPECT_EQ(firma("ST"), std::string(30, '0'));
}

TEST_F(StartupTest, FilesOfTheDataDirectory) {
  struct Case {
    std::string file, text;
    std::string pominac, bankbold, data_rr;
  };
  const std::vector<Case> cases = {
      {"", "", ",,", "", "01.01.2001"},
      {"POMINAC.TXT", "KP_, KW_\r\nRK_\f", ",KP_,KW_RK_,", "", "01.01.2001"},
      {"KW_.---", "", ",,,KP_,KW_,", "", "01.01.2001"},
      {"BANKBOLD.TXT", "  BANK ZORZA  \r\n", ",,", "BANK ZORZA", "01.01.2001"},
      {"BANKBOLD.TXT", "123456789012345678901", ",,", "", "01.01.2001"},
      {"DATA.RR", " 15.03.2 022\r\n", ",,", "", "15.03.2022"},
      {"DATA.RR", "21.05.2024", ",,", "", "01.01.2001"},  // after today
      {"DATA.RR", "\r\n", ",,", "", "01.01.2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.text);
    if (!c.file.empty()) dir_.write(c.file, c.text);
    EXPECT_EQ(CZYTAJ_POMINAC(), c.pominac);
    EXPECT_EQ(CZYTAJ_BANKBOLD(), c.bankbold);
    EXPECT_EQ(CZYTAJ_DATA_RR().to_text(), c.data_rr);
    if (!c.file.empty()) fs::remove(dir_ / c.file);
  }
}

}  // namespace
}  // namespace velt
