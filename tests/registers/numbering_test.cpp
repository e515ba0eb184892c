#include "registers/numbering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "registers/doc_types_fixture.h"
#include "store/locking.h"

namespace velt::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using NumberingTest = DocTypesTest;

TEST_F(NumberingTest, NumberTextIsRightAlignedInEight) {
  EXPECT_EQ(NRD_TEKST(12), "      12");
  EXPECT_EQ(NRD_LICZBA("      12"), 12);
  EXPECT_EQ(NRD_LICZBA("        "), 0);
}

TEST_F(NumberingTest, ProposalAndItsCollisions) {
  struct Case {
    const char* name;
    const char* opis;
    long counter;
    std::vector<long> existing;
    std::optional<std::string> reserved;
    std::optional<long> proposal;
    long counter_after;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"next number", "FAKTURA", 7, {}, {}, 8, 7, ""},
      {"taken once: counter moves on", "FAKTURA", 7, {8}, {}, 9, 8, ""},
      {"taken twice: refused", "FAKTURA", 7, {8, 9}, {}, {}, 8, "PRZESTAW NUMERATOR DOWODOW"},
      {"reserved number proposed", "FAKTURA", 7, {}, "       5", 5, 7, ""},
      {"reserved number taken: refused",
       "FAKTURA",
       7,
       {5},
       "       5",
       {},
       7,
       "PRZESTAW NUMERATOR DOWODOW"},
      {"exchanged type follows the highest", "FAKTURA DYSK", 2, {3, 10}, {}, 11, 10, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rd = "T" + std::to_string(n++);
    typ(rd, c.counter, {{"OPIS", c.opis}});
    for (long e : c.existing) dowod(rd, e);
    komunikaty().clear();
    const auto got = c.reserved ? PROPONUJ_NRD(rd, *c.reserved) : PROPONUJ_NRD(rd);
    if (c.proposal) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, NRD_TEKST(*c.proposal));
    } else {
      EXPECT_FALSE(got.has_value());
    }
    EXPECT_EQ(licznik(rd), c.counter_after);
    if (*c.message) {
      EXPECT_THAT(komunikaty(), ElementsAre(c.message));
    } else {
      EXPECT_TRUE(komunikaty().empty());
    }
  }
}

TEST_F(NumberingTest, ReservationCommitAndRelease) {
  typ("FV", 14);
  std::string nrd(8, ' ');
  bool druk_f = false;
  ASSERT_TRUE(REZERWUJ_NRD("FV", nrd, druk_f));
  EXPECT_EQ(nrd, "      15");
  EXPECT_TRUE(druk_f);
  // A second print keeps the number.
  ASSERT_TRUE(REZERWUJ_NRD("FV", nrd, druk_f));
  EXPECT_EQ(licznik("FV"), 15);

  // Abandoned while still the last: the counter goes back.
  EXPECT_TRUE(ZWOLNIJ_NRD("FV", nrd));
  EXPECT_EQ(licznik("FV"), 14);

  // Abandoned after another workstation took 16: the number is lost.
  druk_f = false;
  ASSERT_TRUE(REZERWUJ_NRD("FV", nrd, druk_f));
  std::string inny(8, ' ');
  ASSERT_TRUE(ZATWIERDZ_NRD("FV", inny, false));
  EXPECT_EQ(inny, "      16");
  EXPECT_FALSE(ZWOLNIJ_NRD("FV", nrd));
  EXPECT_EQ(licznik("FV"), 16);

  // Commit of a reserved number only ever raises the counter.
  std::string wyzszy = NRD_TEKST(20), nizszy = NRD_TEKST(18);
  ASSERT_TRUE(ZATWIERDZ_NRD("FV", wyzszy, true));
  EXPECT_EQ(licznik("FV"), 20);
  ASSERT_TRUE(ZATWIERDZ_NRD("FV", nizszy, true));
  EXPECT_EQ(licznik("FV"), 20);
  EXPECT_EQ(nizszy, NRD_TEKST(18));
}

TEST_F(NumberingTest, CounterLockNotObtainedIsSaidAndNothingTaken) {
  const std::uint32_t rec = typ("FV", 3);
  // A second open of the dictionary holds the type's record, as another
  // workstation would.
  auto other = xbase::WorkArea::open(store::AREA(9)->path(), "inny", {});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(*(*other)->try_lock_record(rec));
  std::string nrd(8, ' ');
  bool druk_f = false;
  EXPECT_FALSE(REZERWUJ_NRD("FV", nrd, druk_f));
  EXPECT_FALSE(druk_f);
  EXPECT_EQ(nrd, std::string(8, ' '));
  ASSERT_EQ(komunikaty().size(), 1u);
  EXPECT_THAT(komunikaty()[0], HasSubstr("zajety"));
  (void)(*other)->unlock();
  EXPECT_EQ(licznik("FV"), 3);
}

TEST_F(NumberingTest, RecheckTakesTheFirstFreeNumberAndSaysSo) {
  struct Case {
    const char* mode;
    bool reserved;
    const char* message;
  };
  for (const Case& c :
       {Case{"D", true, "Wydrukowac jeszcze raz !!"}, Case{"2", false, "Zmienilem numer !!"},
        Case{"", true, "Sprawdz nr FV"}, Case{"", false, ""}}) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    store::ZAMKNIJ_WSZYSTKO();
    for (const char* t : {"slow", "dowod"}) create(t);
    otworz();
    typ("FV", 5);
    for (long n : {5, 6, 7}) dowod("FV", n);
    komunikaty().clear();
    EXPECT_EQ(SPRAWDZ_WOLNY_NRD("FV", NRD_TEKST(5), c.mode, c.reserved), NRD_TEKST(8));
    EXPECT_EQ(licznik("FV"), 8);
    if (*c.message) {
      EXPECT_THAT(komunikaty(), ElementsAre(c.message));
    } else {
      EXPECT_TRUE(komunikaty().empty());
    }
    // A free number stays as it is, silently.
    komunikaty().clear();
    EXPECT_EQ(SPRAWDZ_WOLNY_NRD("FV", NRD_TEKST(9), c.mode, c.reserved), NRD_TEKST(9));
    EXPECT_TRUE(komunikaty().empty());
  }
}

// Several workstations (processes) number documents of one type at once:
// most post at once, some print first and then abandon the document. Every
// posted number is unique, and the only gaps are numbers reported lost.
TEST_F(NumberingTest, ConcurrentWorkstationsNeverShareANumber) {
  constexpr int kStacje = 4, kDowody = 12;
  for (const char* komput : {"N", "T"}) {
    SCOPED_TRACE(std::string("J_1_KOMPUT ") + komput);
    store::ZAMKNIJ_WSZYSTKO();
    for (const char* t : {"slow", "dowod"}) create(t);
    otworz();
    typ("FV", 0);
    J_1_KOMPUT = komput;
    store::ZAMKNIJ_WSZYSTKO();

    std::vector<pid_t> dzieci;
    for (int w = 0; w < kStacje; ++w) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid != 0) {
        dzieci.push_back(pid);
        continue;
      }
      console::install_backend(std::make_unique<RealClockBackend>());
      store::STACJA = w + 1;
      int rc = 0;
      std::ofstream out(sys::resolve("wynik" + std::to_string(w) + ".txt"));
      for (auto [slot, key] : {std::pair{9, "slow"}, {6, "dowod"}}) {
        if (!store::open_table(slot, key, false, 5)) ::_exit(2);
      }
      for (int i = 0; i < kDowody; ++i) {
        std::string nrd(8, ' ');
        bool druk_f = false;
        if (i % 4 == 3) {
          // Printed, then abandoned.
          if (!REZERWUJ_NRD("FV", nrd, druk_f)) rc = 3;
          out << (ZWOLNIJ_NRD("FV", nrd) ? "oddany " : "stracony ") << NRD_LICZBA(nrd) << "\n";
          continue;
        }
        if (i % 4 == 1 && !REZERWUJ_NRD("FV", nrd, druk_f)) rc = 3;
        if (!ZATWIERDZ_NRD("FV", nrd, druk_f)) rc = 4;
        nrd = SPRAWDZ_WOLNY_NRD("FV", nrd, "", druk_f);
        store::SELECT(6);
        xbase::Record r = store::AREA(6)->blank_record();
        (void)r.put_str("RD", "FV");
        (void)r.put_str("NRD", nrd);
        if (!store::ADD_REC(30, r)) rc = 5;
        (void)store::AREA(6)->commit();
        (void)store::AREA(6)->unlock();
        out << "wziety " << NRD_LICZBA(nrd) << "\n";
      }
      out.close();
      ::_exit(rc);
    }
    for (pid_t pid : dzieci) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    std::multiset<long> wziete;
    std::set<long> stracone;
    for (int w = 0; w < kStacje; ++w) {
      std::ifstream in(sys::resolve("wynik" + std::to_string(w) + ".txt"));
      std::string co;
      long n = 0;
      while (in >> co >> n) {
        if (co == "wziety") wziete.insert(n);
        if (co == "stracony") stracone.insert(n);
      }
    }
    ASSERT_EQ(wziete.size(), static_cast<size_t>(kStacje * (kDowody - kDowody / 4)));
    EXPECT_EQ(std::set<long>(wziete.begin(), wziete.end()).size(), wziete.size())
        << "a number was given twice";
    const long max = *wziete.rbegin();
    for (long n = 1; n <= max; ++n) {
      EXPECT_TRUE(wziete.count(n) == 1 || stracone.count(n) == 1) << "gap at " << n;
    }
    otworz();
    EXPECT_GE(licznik("FV"), max);
  }
}

// ---- Renumbering by date ----

class RenumberTest : public DocTypesTest {
 protected:
  // FV 3 of 10.05, FV 1 of 12.05 and FV 2 of 05.05 with their lines and
  // settlement entries; a KP with number 1 that must stay.
  void SetUp() override {
    DocTypesTest::SetUp();
    typ("FV", 3);
    h3_ = dowod("FV", 3,
                {{"DATA", "20240510"},
                 {"ODB", "A"},
                 {"SPZ", "P"},
                 {"S_Z", "S"},
                 {"NETTO", "100"},
                 {"VAT", "23"}});
    h1_ = dowod("FV", 1, {{"DATA", "20240512"}, {"ODB", "B"}, {"SPZ", "G"}, {"S_Z", "S"}});
    h2_ = dowod("FV", 2, {{"DATA", "20240505"}, {"ODB", "A"}, {"SPZ", "P"}, {"S_Z", "S"}});
    kp_ = dowod("KP", 1, {{"DATA", "20240505"}, {"ODB", "A"}});
    l3_ = dopisz(5, {{"RD", "FV"},
                     {"NRD", "       3"},
                     {"DATA", "20240510"},
                     {"ODB", "A"},
                     {"LP", "  1"},
                     {"MAG", "1"},
                     {"INDEKS", "IND3"},
                     {"NAZWA", "TOWAR3"},
                     {"JM", "SZT"},
                     {"ILOSC", "2"}});
    l2_ = dopisz(5, {{"RD", "FV"},
                     {"NRD", "       2"},
                     {"DATA", "20240505"},
                     {"ODB", "A"},
                     {"LP", "  1"},
                     {"MAG", "1"},
                     {"INDEKS", "IND2"},
                     {"NAZWA", "TOWAR2"},
                     {"JM", "KG"},
                     {"ILOSC", "1.5"}});
    f3_ = dopisz(7, {{"RD", "FV"},
                     {"NRD", "       3"},
                     {"DATA", "20240510"},
                     {"ODB", "A"},
                     {"KTO", "O"},
                     {"OBWN", "123"}});
    f2_ = dopisz(7, {{"RD", "FV"},
                     {"NRD", "       2"},
                     {"DATA", "20240505"},
                     {"ODB", "A"},
                     {"KTO", "O"},
                     {"OBWN", "50"}});
  }

  std::string wydruk() const {
    auto bytes = sys::read_file(sys::resolve(store::PLIK));
    return bytes ? *bytes : "<none>";
  }

  std::uint32_t h1_ = 0, h2_ = 0, h3_ = 0, kp_ = 0, l2_ = 0, l3_ = 0, f2_ = 0, f3_ = 0;
};

TEST_F(RenumberTest, NumbersFollowDatesInEveryTableByRecord) {
  ASSERT_TRUE(PRZENUMERUJ_RD("FV"));
  // 05.05 -> 1, 10.05 -> 2, 12.05 -> 3.
  EXPECT_EQ(pole(6, h2_, "NRD"), NRD_TEKST(1));
  EXPECT_EQ(pole(6, h3_, "NRD"), NRD_TEKST(2));
  EXPECT_EQ(pole(6, h1_, "NRD"), NRD_TEKST(3));
  EXPECT_EQ(pole(6, kp_, "NRD"), NRD_TEKST(1));
  EXPECT_EQ(pole(5, l2_, "NRD"), NRD_TEKST(1));
  EXPECT_EQ(pole(5, l3_, "NRD"), NRD_TEKST(2));
  EXPECT_EQ(pole(7, f2_, "NRD"), NRD_TEKST(1));
  EXPECT_EQ(pole(7, f3_, "NRD"), NRD_TEKST(2));
  EXPECT_EQ(store::AREA(88), nullptr) << "the work table stays open";

  const std::string expected =
      "ZESTAWIENIE PRZENUMEROWAN\r\n"
      "\r\n"
      "    1 05.05.2024 FV        2\r\n"
      "|zmieniam dowod na       1, Spz=P, s_z=S\r\n"
      "  |fa_n na       1\r\n"
      "     1 1 IND2     TOWAR2                         KG         1.500\r\n"
      "    2 10.05.2024 FV        3\r\n"
      "|zmieniam dowod na       2, Spz=P, s_z=S\r\n"
      "  |fa_n na       2\r\n"
      "     1 1 IND3     TOWAR3                         SZT        2.000\r\n"
      "    3 12.05.2024 FV        1\r\n"
      "|zmieniam dowod na       3, Spz=G, s_z=S\r\n"
      "KONIEC\r\n";
  EXPECT_EQ(wydruk(), expected);
}

TEST_F(RenumberTest, TwoDocumentsSharingANumberEachGetTheirOwn) {
  const std::uint32_t dup = dowod("FV", 3, {{"DATA", "20240501"}, {"ODB", "C"}});
  const std::uint32_t ldup = dopisz(5, {{"RD", "FV"},
                                        {"NRD", "       3"},
                                        {"DATA", "20240501"},
                                        {"ODB", "C"},
                                        {"LP", "  1"},
                                        {"MAG", "1"}});
  ASSERT_TRUE(PRZENUMERUJ_RD("FV"));
  EXPECT_EQ(pole(6, dup, "NRD"), NRD_TEKST(1));
  EXPECT_EQ(pole(5, ldup, "NRD"), NRD_TEKST(1));
  EXPECT_EQ(pole(6, h2_, "NRD"), NRD_TEKST(2));
  EXPECT_EQ(pole(6, h3_, "NRD"), NRD_TEKST(3));
  EXPECT_EQ(pole(5, l3_, "NRD"), NRD_TEKST(3));
  EXPECT_EQ(pole(6, h1_, "NRD"), NRD_TEKST(4));
}

TEST_F(RenumberTest, DocumentsInTheEInvoiceSystemKeepTheirNumbers) {
  struct Case {
    const char* name;
    std::function<void()> setup;
  };
  const std::vector<Case> cases = {
      {"a header with a KSeF number",
       [&] {
         store::SELECT(6);
         ASSERT_TRUE(store::AREA(6)->go_to(h1_).ok());
         ASSERT_TRUE(store::REC_LOCK(1));
         ASSERT_TRUE(store::AREA(6)->put_str("KSEF", "1234567890-20240512-ABCDEF-01").ok());
         ASSERT_TRUE(store::AREA(6)->unlock().ok());
       }},
      {"a type reported to KSeF",
       [&] {
         store::SELECT(9);
         ASSERT_TRUE(store::AREA(9)->seek("FV ").ok());
         ASSERT_TRUE(store::REC_LOCK(1));
         ASSERT_TRUE(store::AREA(9)->put_str("KSEF_TN", "T").ok());
         ASSERT_TRUE(store::AREA(9)->unlock().ok());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.setup();
    komunikaty().clear();
    EXPECT_FALSE(PRZENUMERUJ_RD("FV"));
    EXPECT_THAT(komunikaty(), ElementsAre(HasSubstr("KSeF")));
    EXPECT_EQ(pole(6, h1_, "NRD"), NRD_TEKST(1));
    EXPECT_EQ(pole(6, h3_, "NRD"), NRD_TEKST(3));
    EXPECT_EQ(pole(5, l3_, "NRD"), NRD_TEKST(3));
  }
}

TEST_F(RenumberTest, TypeWithoutDocumentsIsSaid) {
  typ("WZ", 0);
  EXPECT_FALSE(PRZENUMERUJ_RD("WZ"));
  EXPECT_THAT(komunikaty(), ElementsAre("Nie bylo dowodow WZ"));
}

}  // namespace
}  // namespace velt::testing
