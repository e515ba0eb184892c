// The batch dialogs of the card register, driven by keys: VAT changes,
// code and group assignment and the deletion of idle cards, with their
// refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "registers/stock_cards.h"
#include "registers/stock_fixture.h"
#include "rights/approval.h"

namespace velt::registers {
namespace {

using testing::Karta;
using Kroki = std::vector<std::vector<int>>;

// The keys of a form: each value typed and ended with Enter.
std::vector<int> pola(const std::vector<std::string>& wartosci) {
  std::vector<int> out;
  for (const std::string& w : wartosci) {
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(ENTER);
  }
  return out;
}

class BatchTest : public testing::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    karty();
  }

  void karty() {
    store::ZAMKNIJ_OBSZARY();
    miesiac("24\\05", {{{"MAG", "1"},
                        {"INDEKS", "A"},
                        {"NAZWA", "MLEKO 2%"},
                        {"PKWIU", "10.51"},
                        {"PODATEK0", "22"},
                        {"CENA", "100"},
                        {"CENA2", "122"},
                        {"CENAM", "90"},
                        {"CENA2M", "109.80"},
                        {"T_W_O_K", "NABIAL"}},
                       {{"MAG", "1"},
                        {"INDEKS", "B"},
                        {"NAZWA", "PIWO JASNE"},
                        {"PKWIU", "11.05"},
                        {"PODATEK0", "22"},
                        {"CENA", "10"},
                        {"CENA2", "12.20"},
                        {"T_W_O_K", "PIWA"}},
                       {{"MAG", "1"},
                        {"INDEKS", "C"},
                        {"NAZWA", "*CHLEB RAZOWY"},
                        {"PODATEK0", " 7"},
                        {"CENA", "5"},
                        {"CENA2", "5.35"}},
                       {{"MAG", "2"},
                        {"INDEKS", "A"},
                        {"NAZWA", "MLEKO 2%"},
                        {"PODATEK0", "22"},
                        {"CENA", "100"},
                        {"CENA2", "122"},
                        {"KOD_CN", "04012011"},
                        {"T_W_O_K", "NABIAL"}}});
    otworz();
  }

  // Runs the register: `klawisz` at its first wait, then each step's keys at
  // the following waits, then Esc.
  void uruchom(int klawisz, Kroki dalej) {
    std::vector<Krok> k{{nullptr, {klawisz}}};
    for (auto& keys : dalej) k.push_back({nullptr, std::move(keys)});
    k.push_back({nullptr, {ESC}});
    kroki(std::move(k));
    DBU_AS();
  }

  // What the VAT changes touch on a card.
  std::string ceny(const std::string& mag, const std::string& indeks) {
    std::string out;
    for (const char* f : {"PODATEK0", "CENA", "CENA2", "CENAM", "CENA2M", "NAZWA"}) {
      out += (out.empty() ? "" : "|") + pole(mag, indeks, f);
    }
    return out;
  }
};

TEST_F(BatchTest, VatChangesByKeys) {
  const std::string a = "22|100.00|122.00|90.00|109.80|MLEKO 2%";
  const std::string b = "22|10.00|12.20|||PIWO JASNE";  // no minimum prices
  const std::string c = "7|5.00|5.35|||*CHLEB RAZOWY";
  const std::string d = "22|100.00|122.00|||MLEKO 2%";
  struct Case {
    const char* name;
    int klawisz;
    Kroki kroki;
    std::vector<std::string> karty;  // 1A, 1B, 1C, 2A afterwards
    std::vector<std::string> messages;
    std::string prawa = "TTT";  // rights 1, 7 and 11
  };
  // Alt-F6 fields: old, new, PKWiU, ~PKWiU, warehouse, index, group,
  // rename, keep net/gross.
  const Case cases[] = {
      {"22 to 23 in warehouse 1 keeping net prices",
       console::key_alt_f(6),
       {pola({"22", "23", "", "", "1", "", "", "", ""}), {'T'}},
       {"23|100.00|123.00|90.00|110.70|MLEKO 2%", "23|10.00|12.30|0.00|0.00|PIWO JASNE", c, d},
       {"Zmienic podatek VAT z 22 na 23 %", "Zmienilem 2 pozycji", "Zmienilem 2 pozycji"}},
      {"PKWiU 10, renamed, keeping gross prices",
       console::key_alt_f(6),
       {pola({"22", "23", "10", "", "", "", "", "T", "B"}), {'T'}},
       {"23|99.19|122.00|89.27|109.80|MLEKO-2%", b, c, d},
       {"Zmienic podatek VAT z 22 na 23 %", "Zmienilem 1 pozycji", "Zmienilem 1 pozycji"}},
      {"typed rates are normalised; excluded PKWiU; a protected name kept without right 1",
       console::key_alt_f(6),
       {pola({"7", "8", "", "10", "", "", "", "T", ""}), {'T'}},
       {a, b, "8|5.00|5.40|0.00|0.00|*CHLEB RAZOWY", d},
       {"Zmienic podatek VAT z  7 na  8 %", "Zmienilem 1 pozycji", "Zmienilem 1 pozycji"},
       "NTT"},
      {"a protected name renamed with right 1",
       console::key_alt_f(6),
       {pola({"7", "8", "", "", "", "", "", "T", ""}), {'T'}},
       {a, b, "8|5.00|5.40|0.00|0.00|*CHLEB-RAZOWY", d},
       {"Zmienic podatek VAT z  7 na  8 %", "Zmienilem 1 pozycji", "Zmienilem 1 pozycji"}},
      {"index mask and group that match nothing",
       console::key_alt_f(6),
       {pola({"22", "23", "", "", "*", "B*", "NAB", "", ""}), {'T'}},
       {a, b, c, d},
       {"Zmienic podatek VAT z 22 na 23 %", "Zmienilem 0 pozycji", "Zmienilem 0 pozycji"}},
      {"statutory conversion of every card",
       console::key_shift_f(6),
       {pola({"", "", "", "", "", "", ""}), {'T'}},
       {"23|100.00|123.00|90.00|110.70|MLEKO 2%", "23|10.00|12.30|0.00|0.00|PIWO JASNE",
        "8|5.00|5.40|0.00|0.00|*CHLEB RAZOWY", "23|100.00|123.00|0.00|0.00|MLEKO 2%"},
       {"Zamiana podatku VAT 3->5,7->8,22->23", "Zmienilem 4 pozycji", "Zmienilem 4 pozycji"}},
      {"Esc in the form", console::key_alt_f(6), {{'2', '2', ENTER, ESC}}, {a, b, c, d}, {}},
      {"not confirmed",
       console::key_alt_f(6),
       {pola({"22", "23", "", "", "", "", "", "", ""}), {'N'}},
       {a, b, c, d},
       {"Zmienic podatek VAT z 22 na 23 %"}},
      {"statutory conversion not confirmed",
       console::key_shift_f(6),
       {pola({"", "", "", "", "", "", ""}), {ENTER}},
       {a, b, c, d},
       {"Zamiana podatku VAT 3->5,7->8,22->23"}},
      {"blank new rate asks nothing",
       console::key_alt_f(6),
       {pola({"22", "", "", "", "", "", "", "", ""})},
       {a, b, c, d},
       {}},
      {"without right 11", console::key_alt_f(6), {}, {a, b, c, d}, {"NIE MASZ PRAWA"}, "TTN"},
      {"without right 7", console::key_shift_f(6), {}, {a, b, c, d}, {"NIE MASZ PRAWA"}, "TNT"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    karty();
    komunikaty().clear();
    rights::M_PRAWA[0] = t.prawa[0];
    rights::M_PRAWA[6] = t.prawa[1];
    rights::M_PRAWA[10] = t.prawa[2];
    uruchom(t.klawisz, t.kroki);
    EXPECT_EQ(
        (std::vector<std::string>{ceny("1", "A"), ceny("1", "B"), ceny("1", "C"), ceny("2", "A")}),
        t.karty);
    // The count is reported twice.
    EXPECT_EQ(komunikaty(), t.messages);
  }
}

TEST_F(BatchTest, VatChangeInAnOlderMonthIsNotOffered) {
  // The newest open month is June: May's cards are read-only.
  karty();  // closes every slot, the company's too
  ASSERT_TRUE(sys::remove_file(sys::resolve("firma.dbf")).ok());
  make_table("firma", {{"BMR", 'C', 5, 0}}, {{"06.24"}});
  store::SELECT(1);
  ASSERT_TRUE(store::NET_USE("firma", "firma", false, 1));
  for (int klawisz : {console::key_alt_f(6), console::key_shift_f(6), console::key_alt_f(7),
                      console::key_alt('L')}) {
    uruchom(klawisz, {});
  }
  EXPECT_EQ(ceny("1", "A"), "22|100.00|122.00|90.00|109.80|MLEKO 2%");
  EXPECT_EQ(pole("1", "B", "T_W_O_K"), "PIWA");
  EXPECT_TRUE(komunikaty().empty());
}

TEST_F(BatchTest, CodesAndGroupsByKeys) {
  struct Case {
    const char* name;
    int klawisz;
    Kroki kroki;
    std::vector<std::string> karty;  // KOD_CN / GR_TOW / T_W_O_K of 1A, 1B, 1C, 2A
    std::vector<std::string> messages;
    std::string prawa = "TT";  // rights 7 and 8
  };
  // Alt-F7 and Shift-F7 fields: code, PKWiU, ~PKWiU, warehouse, index,
  // group, name, certificate.
  const Case cases[] = {
      {"CN code by a name fragment",
       console::key_alt_f(7),
       {pola({"22030001", "", "", "", "", "", "piwo", ""})},
       {"//NABIAL", "22030001//PIWA", "//", "04012011//NABIAL"},
       {"Zmienilem 1 pozycji"}},
      {"GTU by group and warehouse",
       console::key_shift_f(7),
       {pola({"06", "", "", "2", "", "NAB", "", ""})},
       {"//NABIAL", "//PIWA", "//", "04012011/06/NABIAL"},
       {"Zmienilem 1 pozycji"}},
      {"GTU by PKWiU and index mask",
       console::key_shift_f(7),
       {pola({"12", "1", "11", "", "?", "", "", ""})},
       {"/12/NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {"Zmienilem 1 pozycji"}},
      {"group PIWA becomes ALKO",
       console::key_alt('L'),
       {pola({"PIWA", "ALKO", "", "", "", ""}), {'T'}},
       {"//NABIAL", "//ALKO", "//", "04012011//NABIAL"},
       {"Zmienic Grupe z PIWA     na ALKO", "Zmienilem 1 pozycji"}},
      {"group change only in warehouse 2",
       console::key_alt('L'),
       {pola({"NABIAL", "MLECZNE", "", "", "2", ""}), {'T'}},
       {"//NABIAL", "//PIWA", "//", "04012011//MLECZNE"},
       {"Zmienic Grupe z NABIAL   na MLECZNE", "Zmienilem 1 pozycji"}},
      {"CN codes copied from warehouse 2 to 1",
       console::key_shift_f(3),
       {pola({"1", "2"})},
       {"04012011//NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {"1 aktualizacji"}},
      {"group change not confirmed",
       console::key_alt('L'),
       {pola({"PIWA", "ALKO", "", "", "", ""}), {'N'}},
       {"//NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {"Zmienic Grupe z PIWA     na ALKO"}},
      {"Esc in the CN form",
       console::key_alt_f(7),
       {{'9', '9', ENTER, ESC}},
       {"//NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {}},
      {"Esc in the copy form",
       console::key_shift_f(3),
       {{'1', ENTER, ESC}},
       {"//NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {}},
      {"CN code without rights 7 and 8",
       console::key_alt_f(7),
       {},
       {"//NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {"NIE MASZ PRAWA"},
       "NN"},
      {"group change with right 8 alone",
       console::key_alt('L'),
       {pola({"PIWA", "ALKO", "", "", "", ""}), {'T'}},
       {"//NABIAL", "//ALKO", "//", "04012011//NABIAL"},
       {"Zmienic Grupe z PIWA     na ALKO", "Zmienilem 1 pozycji"},
       "NT"},
      {"GTU without rights 7 and 8",
       console::key_shift_f(7),
       {},
       {"//NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {"NIE MASZ PRAWA"},
       "NN"},
      {"group change without rights 7 and 8",
       console::key_alt('L'),
       {},
       {"//NABIAL", "//PIWA", "//", "04012011//NABIAL"},
       {"NIE MASZ PRAWA"},
       "NN"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    karty();
    komunikaty().clear();
    rights::M_PRAWA[6] = t.prawa[0];
    rights::M_PRAWA[7] = t.prawa[1];
    uruchom(t.klawisz, t.kroki);
    std::vector<std::string> got;
    for (auto [m, i] : {std::pair{"1", "A"}, {"1", "B"}, {"1", "C"}, {"2", "A"}}) {
      got.push_back(pole(m, i, "KOD_CN") + "/" + pole(m, i, "GR_TOW") + "/" +
                    pole(m, i, "T_W_O_K"));
    }
    EXPECT_EQ(got, t.karty);
    EXPECT_EQ(komunikaty(), t.messages);
  }
}

// ---- Idle cards ----

class IdleByKeysTest : public testing::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    const std::string m = rights::M_NR;
    rights::M_NR = "0";
    ASSERT_TRUE(rights::USTAW_HASLO_ZATWIERDZEN(rights::Haslo::kNadzor, "NADZOR"));
    rights::M_NR = m;
    AS_VIEW_DRUK = [this] { pokazany_ = dir_.read("rob/wydruk01.prn"); };
  }
  void TearDown() override {
    AS_VIEW_DRUK = nullptr;
    StockTest::TearDown();
  }
  void karty() {
    store::ZAMKNIJ_OBSZARY();
    miesiac("24\\05", {{{"MAG", "1"}, {"INDEKS", "A"}, {"NAZWA", "ALFA"}, {"JM", "szt"}},
                       {{"MAG", "1"}, {"INDEKS", "B"}, {"ILOSC", "3"}, {"B_BO_I", "3"}},
                       {{"MAG", "1"}, {"INDEKS", "C"}, {"NAZWA", "CEZAR"}, {"JM", "kg"}},
                       {{"MAG", "1"}, {"INDEKS", "D"}, {"DATA_SD", "20240510"}},
                       {{"MAG", "2"}, {"INDEKS", "E"}},
                       {{"MAG", "3"}, {"INDEKS", "G"}, {"ILOSC", "1"}, {"B_BO_I", "1"}}});
    otworz();
  }
  std::vector<std::string> zostaly() {
    std::vector<std::string> out;
    for (auto [m, i] :
         {std::pair{"1", "A"}, {"1", "B"}, {"1", "C"}, {"1", "D"}, {"2", "E"}, {"3", "G"}}) {
      if (pole(m, i, "MAG") != "<none>") out.push_back(std::string(m) + i);
    }
    return out;
  }
  static std::vector<int> haslo(const std::string& h) { return pola({h}); }

  std::string pokazany_ = "<none>";
};

TEST_F(IdleByKeysTest, DeletionAndItsRefusals) {
  const std::vector<std::string> wszystkie = {"1A", "1B", "1C", "1D", "2E", "3G"};
  const std::string pytanie = "Mag=1   Skasowac zbedne kartoteki ?";
  struct Case {
    const char* name;
    std::vector<int> start;  // keys before Ctrl-F8 / "*"
    int klawisz;
    Kroki kroki;
    std::vector<std::string> zostaly;
    std::vector<std::string> messages;
    bool blokada = false;  // card 1C locked by another workstation
  };
  const Case cases[] = {
      {"confirmed with the password",
       {},
       console::key_ctrl_f(8),
       {{'T'}, haslo("NADZOR"), {ENTER}},
       {"1B", "1D", "2E", "3G"},
       {pytanie, "Skasowalem 2 poz."}},
      {"star key, no earlier month to check",
       {},
       '*',
       {{'T'}, haslo("NADZOR"), pola({"0"})},
       {"1B", "1D", "2E", "3G"},
       {pytanie, "Skasowalem 2 poz."}},
      {"a card locked meanwhile stays and is not listed",
       {},
       console::key_ctrl_f(8),
       {{'T'}, haslo("NADZOR"), {ENTER}},
       {"1B", "1C", "1D", "2E", "3G"},
       {pytanie, "Skasowalem 1 poz."},
       true},
      {"not confirmed", {}, console::key_ctrl_f(8), {{ENTER}}, wszystkie, {pytanie}},
      {"wrong password twice",
       {},
       console::key_ctrl_f(8),
       {{'T'}, haslo("ZLE"), haslo("ZLE2")},
       wszystkie,
       {pytanie}},
      {"Esc at the number of months",
       {},
       console::key_ctrl_f(8),
       {{'T'}, haslo("NADZOR"), {ESC}},
       wszystkie,
       {pytanie}},
      {"nothing idle in the warehouse",
       {console::kKeyCtrlPgDn},
       console::key_ctrl_f(8),
       {{'T'}, haslo("NADZOR"), {ENTER}},
       wszystkie,
       {"Mag=3   Skasowac zbedne kartoteki ?", "NIC NIE MA DO KASOWANIA"}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    karty();
    komunikaty().clear();
    pokazany_ = "<none>";
    (void)sys::remove_file(sys::resolve(store::PLIK));
    std::unique_ptr<xbase::WorkArea> inny;
    if (t.blokada) {
      auto a = xbase::WorkArea::open(path("24\\05\\as"), "as_b", {});
      ASSERT_TRUE(a.ok());
      inny = std::move(*a);
      ASSERT_TRUE(inny->go_to(3).ok());
      ASSERT_EQ(TRIM(inny->str("INDEKS")), "C");
      ASSERT_TRUE(*inny->try_lock_record());
    }
    std::vector<int> start = t.start;
    start.push_back(t.klawisz);
    std::vector<Krok> k{{nullptr, start}};
    for (const auto& keys : t.kroki) k.push_back({nullptr, keys});
    k.push_back({nullptr, {ESC}});
    kroki(std::move(k));
    DBU_AS();
    if (inny) (void)inny->close();
    EXPECT_EQ(zostaly(), t.zostaly);
    // Messages other than the password dialog's prompt and its refusal.
    std::vector<std::string> got;
    for (const std::string& m : komunikaty()) {
      if (m != "Kasowanie kartotek" && m.find("HAS\x9DO") == std::string::npos) got.push_back(m);
    }
    EXPECT_EQ(got, t.messages);
    const int skasowane = static_cast<int>(wszystkie.size() - t.zostaly.size());
    if (skasowane == 0) {
      EXPECT_EQ(pokazany_, "<none>");
      continue;
    }
    // The list shown names exactly the deleted cards.
    std::string lista =
        "KASOWANE KARTOTEKI\r\n\r\n1 A        ALFA" + std::string(26, ' ') + " szt\r\n";
    if (!t.blokada) lista += "1 C        CEZAR" + std::string(25, ' ') + " kg \r\n";
    EXPECT_EQ(pokazany_, lista);
  }
}

}  // namespace
}  // namespace velt::registers
