/*
 * Tests of operator login and rights administration, each building the operators table and company
 * record through the rights fixture, then scripting keys for each of the program's waits. They
 * check the logged-in globals (M_NR, M_PRAWA and others), the station map in slot 1's ST field,
 * password hashes in HASLO_H and the approval-password file, and the lines written to the operator
 * and incident logs. Several globals are set by hand to act as an already logged-in administrator
 * or operator before calling the code under test.
 */
#include <string>
#include <vector>

#include "core/textfile.h"
#include "platform/console/color.h"
#include "rights/kant.h"
#include "rights_fixture.h"
#include "store/layouts.h"

namespace velt::rights {
namespace {

using testing::Operator;
using testing::RightsTest;

// Twenty 'N' characters: a rights or flags string that refuses everything, the same length as the
// fixture's all-'T' rights.
const std::string kNone(20, 'N');

// With an empty operators table, login creates operator "0"; the new password is typed twice, as
// entry and confirmation.
TEST_F(RightsTest, FreshAdministratorSetsHisPasswordAtFirstLogin) {
  operators({});
  firma("?" + std::string(29, '0'));
  steps({{ENTER}, typed("SZEF1"), typed("SZEF1")});
  ASSERT_TRUE(ZMIANAOPERATORA());
  EXPECT_EQ(M_NR, "0");
  EXPECT_EQ(TRIM(M_NAZWISKO), "Ilxggpgv Dkt");
  const std::string hash = ALLTRIM(field("0", "HASLO_H"));
  // The entry field returns the password padded to ten characters, so that is the form verified
  // against the stored hash, while the plain text itself never appears in it.
  EXPECT_TRUE(verify_password("SZEF1     ", hash));
  EXPECT_EQ(hash.find("SZEF1"), std::string::npos);
  EXPECT_EQ(M_HASLOA, hash);
  // The station map marks operator "0" with the glyph 177.
  EXPECT_EQ(store::AREA(1)->str("ST")[0], '\xB1');
  EXPECT_EQ(M_SMTP, "poczta");
}

// Each station owns one character of ST: station 2 with operator 4 turns "0?0" into "040", and
// operator 0 is written as the glyph instead.
TEST_F(RightsTest, StationMarkIsPutBackForTheOperatorStillLoggedIn) {
  // A restore takes the workstation's slot anew: the map says "?" again.
  operators({});
  firma("0?" + std::string(28, '0'));
  store::STACJA = 2;
  M_NR = "4";
  OZNACZ_STACJE();
  EXPECT_EQ(store::AREA(1)->str("ST").substr(0, 3), "040");
  M_NR = "0";
  OZNACZ_STACJE();
  EXPECT_EQ(store::AREA(1)->str("ST").substr(0, 3),
            "0\xB1"
            "0");
  // A blank M_NR means nobody is logged in, so station 3's character stays as it was.
  M_NR = " ";  // nobody logged in: nothing is marked
  store::STACJA = 3;
  OZNACZ_STACJE();
  EXPECT_EQ(store::AREA(1)->str("ST").substr(0, 3),
            "0\xB1"
            "0");
  // STACJA is a shared global, so it is put back for later tests.
  store::STACJA = 1;
}

// look_ runs when the list is first drawn and checks its frame, headings, colours and the
// highlighted row; KK_D then moves to operator 1 before Enter and the password.
TEST_F(RightsTest, LoginSetsTheOperatorAndLogsWorkTime) {
  operators({{"0", "Kowalski Jan", "SZEF"},
             {"1", "Nowak Anna", "TAJNE", "TNNTTTTTTTTTTTTTT", "NNNNNNNT", "10 2"}});
  firma("?" + std::string(29, '0'));
  store::PIERWSZE_WEJSCIE = true;
  look_ = [this] {  // the list as drawn
    auto& hb = keys();
    EXPECT_EQ(hb.text(1, 66, 10), "31.05.2024");
    EXPECT_EQ(hb.text(6, 0, 2), "╔═"_cp);
    EXPECT_EQ(hb.text(19, 52, 2), "═╝"_cp);
    EXPECT_EQ(hb.attr_at(6, 0), console::parse_pair("GR+/N"));
    EXPECT_EQ(hb.text(7, 1, 2), "Nr");
    EXPECT_EQ(hb.text(7, 6, 13), "Nazwisko imie");
    EXPECT_EQ(hb.text(7, 39, 5), "Hasło"_cp);
    EXPECT_EQ(hb.text(8, 1, 4), "───┬"_cp);
    EXPECT_EQ(hb.text(9, 1, 17), "0  │ Kowalski Jan"_cp);
    EXPECT_EQ(hb.attr_at(9, 6), console::parse_pair("N/W"));  // current row
    EXPECT_EQ(hb.attr_at(10, 6), console::parse_pair("W/N"));
    EXPECT_EQ(hb.row_text(20).substr(0, 54),
              " Enter-Zalogowanie    " + std::string(15, ' ') + "    Esc-Wyjscie  ");
    EXPECT_EQ(ALLTRIM(hb.row_text(21)), "");
  };
  steps({{KK_D, ENTER}, typed("TAJNE")});
  ASSERT_TRUE(ZMIANAOPERATORA());
  EXPECT_EQ(M_NR, "1");
  // PRAWA(n) follows the n-th character of the rights string "TNN…": position 1 is 'T' and
  // position 2 is 'N'.
  EXPECT_TRUE(PRAWA(1));
  EXPECT_FALSE(PRAWA(2));
  EXPECT_EQ(M_NR_MAG, "1 2");
  EXPECT_TRUE(TOJESTKASA);
  EXPECT_EQ(M_HASLOA, ALLTRIM(field("0", "HASLO_H")));
  EXPECT_EQ(store::AREA(1)->str("ST")[0], '1');
  EXPECT_FALSE(store::PIERWSZE_WEJSCIE);
  // Ending work adds the third log line, so start, login and end of work each appear once for
  // station 01.
  ASSERT_TRUE(CZAS_PRACY("K"));
  const std::string log = this->log("operator.txt");
  EXPECT_NE(log.find("31.05.2024 godz. "), std::string::npos);
  EXPECT_NE(log.find(" stacja 01 POCZATEK PRACY | 1 Nowak Anna\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" stacja 01 ZALOGOWANIE | 1 Nowak Anna\r\n"), std::string::npos);
  EXPECT_NE(log.find(" stacja 01 KONIEC PRACY | 1 Nowak Anna\r\n"), std::string::npos);
}

// The keys are two wrong passwords, each acknowledged, then Esc and 'T' to leave; each failure is
// logged once, hence a count of 2.
TEST_F(RightsTest, WrongPasswordTwiceLeavesNobodyLoggedIn) {
  operators({{"0", "Kowalski Jan", "SZEF"}, {"1", "Nowak Anna", "TAJNE"}});
  steps({{KK_D, ENTER}, typed("ZLE"), {ENTER}, typed("TAJNE2"), {ESC}, {'T'}});
  EXPECT_FALSE(ZMIANAOPERATORA());
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(M_NR, " ");
  EXPECT_FALSE(PRAWA(1));
  EXPECT_EQ(count(log("operator.txt"), "BLEDNE HASLO operatora 1"), 2);
}

// Without HASLO_H, the old HASLO values cannot be verified: operator 1 is refused once, then KK_G
// goes up to operator 0, who sets a new password and has the old field emptied.
TEST_F(RightsTest, OlderInstallationPasswordsAreReplaced) {
  // A table of an older layout, without the hash field, with passwords in
  // the old field that cannot be checked.
  std::vector<xbase::FieldSpec> fields;
  // A marker callback that always answers false selects the layout with no optional fields.
  for (const auto& f : store::layout("prawa", [](std::string_view) { return false; }).fields)
    if (f.name != "HASLO_H") fields.push_back({f.name, f.type, f.len, f.dec});
  make_table("prawa", fields);
  {
    auto a = xbase::WorkArea::open(path("prawa"), "", {.exclusive = true});
    ASSERT_TRUE(a.ok());
    for (const char* nr : {"0", "1"}) {
      ASSERT_TRUE((*a)->try_append_blank().ok());
      put(**a, "NR", nr);
      put(**a, "NAZWISKO", nr == std::string("0") ? "Kowalski Jan" : "Nowak Anna");
      put(**a, "HASLO", "\x91\x92\x93\x94");
      put(**a, "PRAWA", std::string(20, 'T'));
    }
    ASSERT_TRUE((*a)->close().ok());
  }
  // Operator "1" cannot get in with any password; "0" sets a new one.
  steps({{KK_D, ENTER}, typed("STARE"), {KK_G, ENTER}, typed("SZEF2"), typed("SZEF2")});
  ASSERT_TRUE(ZMIANAOPERATORA());
  EXPECT_EQ(M_NR, "0");
  EXPECT_TRUE(verify_password("SZEF2     ", ALLTRIM(field("0", "HASLO_H"))));
  EXPECT_EQ(ALLTRIM(field("0", "HASLO")), "");
  EXPECT_EQ(count(log("operator.txt"), "BLEDNE HASLO operatora 1"), 1);
}

// Only the administrator issues a code. A code of ten characters is never stored as plain text and
// lets operator 1 log in and choose a new password; issuing and use both go to the month's
// incident log.
TEST_F(RightsTest, OneTimeCodeLetsTheOperatorSetANewPasswordOnce) {
  operators({{"0", "Kowalski Jan", "SZEF"}, {"1", "Nowak Anna", "ZAPOMNIAL", kNone}});
  M_NR = "0";
  M_PRAWA = std::string(20, 'T');
  M_NAZWISKO = PADR("Kowalski Jan", 30);
  const auto code = WYDAJ_KOD("1", "Nowak Anna");
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(code->size(), 10u);
  EXPECT_EQ(log("hasla.dat").find(*code), std::string::npos);
  WYLOGOWAC();

  // No Enter follows the code, since the tenth character completes the field.
  std::vector<int> code_keys(code->begin(), code->end());  // ten characters end the entry
  steps({{KK_D, ENTER}, code_keys, typed("NOWE1"), typed("NOWE1")});
  ASSERT_TRUE(ZMIANAOPERATORA());
  EXPECT_EQ(M_NR, "1");
  EXPECT_TRUE(verify_password("NOWE1     ", ALLTRIM(field("1", "HASLO_H"))));
  const std::string incidents = log("log/2024_05.txt");
  EXPECT_NE(incidents.find("kod jednorazowy wydany dla 1 Nowak Anna"), std::string::npos)
      << incidents;
  EXPECT_NE(incidents.find("kod jednorazowy uzyty przez 1 Nowak Anna"), std::string::npos);
  EXPECT_NE(log("operator.txt").find("KOD JEDNORAZOWY UZYTY PRZEZ 1"), std::string::npos);

  // Used, expired, wrong or another operator's codes are refused.
  EXPECT_FALSE(UZYJ_KOD("1", "Nowak Anna", *code));
  M_NR = "0";
  M_PRAWA = std::string(20, 'T');
  const auto late = WYDAJ_KOD("1", "Nowak Anna");
  ASSERT_TRUE(late.has_value());
  // clock_ is moved one second past the code's validity, so the next use is refused as expired.
  clock_ += kKodWaznySekund + 1;
  EXPECT_FALSE(UZYJ_KOD("1", "Nowak Anna", *late));
  EXPECT_NE(log("log/2024_05.txt").find("kod jednorazowy wygasly odrzucony dla 1"),
            std::string::npos);
  const auto fresh = WYDAJ_KOD("1", "Nowak Anna");
  ASSERT_TRUE(fresh.has_value());
  EXPECT_FALSE(UZYJ_KOD("1", "Nowak Anna", "ABCDEFGHJK"));
  EXPECT_FALSE(UZYJ_KOD("2", "Inny", *fresh));
  // Neither the wrong code nor operator 2's attempt used up the fresh code, so operator 1 still
  // has one outstanding.
  EXPECT_TRUE(JEST_KOD("1"));
  // Only an administrator issues codes.
  M_PRAWA = kNone;
  EXPECT_FALSE(WYDAJ_KOD("1", "Nowak Anna").has_value());
}

// The operator and administrator rights strings differ only in their first character. As operator
// 1, F3 on operator 2's row is refused; on the own row, printer COM1 and till 3 are stored, and
// the warehouses are left as they were.
TEST_F(RightsTest, SettingsOfOtherOperatorsAreTheAdministratorsOnly) {
  operators({{"0", "Kowalski Jan", "SZEF"},
             {"1", "Nowak Anna", "", "NTTTTTTTTTTTTTTTT", kNone, "1"},
             {"2", "Wisniewski Piotr", "", "NTTTTTTTTTTTTTTTT", kNone, "2"}});
  M_NR = "1";
  M_PRAWA = "NTTTTTTTTTTTTTTTT";
  M_NAZWISKO = PADR("Nowak Anna", 30);
  // F3 on operator 2's row is refused; on his own row the warehouses are
  // skipped and the devices are his.
  steps(
      {{KK_D, KK_D, F3}, {KK_G, F3}, {'C', 'O', 'M', '1', ENTER, '3', ENTER, ENTER, ENTER}, {ESC}});
  ASSERT_TRUE(TB_PRAWA());
  EXPECT_EQ(ALLTRIM(field("2", "NR_MAG")), "2");
  EXPECT_EQ(ALLTRIM(field("1", "NR_MAG")), "1");
  EXPECT_EQ(ALLTRIM(field("1", "DRUKARKA")), "COM1");
  EXPECT_EQ(field("1", "NR_KASY"), "3");
  EXPECT_EQ(M_DRUKARKA, "COM1");

  M_NR = "0";
  M_PRAWA = std::string(20, 'T');
  // Ctrl+Y is key code 25; the stored "5" rather than a mix with the old "2" shows that it empties
  // the field before '5' is typed.
  constexpr int kCtrlY = 25;
  steps({{KK_D, KK_D, F3}, {ENTER, kCtrlY, '5', ENTER, ENTER, ENTER}, {ESC}});
  ASSERT_TRUE(TB_PRAWA());
  EXPECT_EQ(ALLTRIM(field("2", "NR_MAG")), "5");
}

// Each answer typed into a one-character field of the rights or flags window.
std::vector<int> answers(const std::string& tn) {
  std::vector<int> out;
  for (char ch : tn) {
    out.push_back(ch);
    out.push_back(ENTER);
  }
  return out;
}

// An operator added with F5 starts with everything refused, and his first
// edit of the rights and of the menu flags is stored exactly as answered.
TEST_F(RightsTest, ANewOperatorHasExactlyTheRightsAndFlagsGiven) {
  operators({{"0", "Kowalski Jan", "SZEF"}, {"1", "Nowak Anna", "", "NTTTTTTTTTTTTTTTT"}});
  M_NR = "0";
  M_PRAWA = std::string(20, 'T');
  M_NAZWISKO = PADR("Kowalski Jan", 30);
  const std::string rights = "NTTTTTNNNTNTTNTTT", flags = "NTNNNNNNNNNN";
  steps({{F5},
         typed("Wisniewski Piotr"),
         {console::key_alt_f(4)},
         answers(rights),
         {console::key_ctrl_f(4)},
         answers(flags),
         {ESC}});
  ASSERT_TRUE(TB_PRAWA());
  EXPECT_EQ(ALLTRIM(field("A", "NAZWISKO")), "Wisniewski Piotr");
  EXPECT_EQ(field("A", "PRAWA"), rights + "NNN");
  EXPECT_EQ(field("A", "PRAWA1"), flags + std::string(8, 'N'));

  // Added and left unedited: nothing is granted.
  steps({{F5}, typed("Zielinski Adam"), {ESC}});
  ASSERT_TRUE(TB_PRAWA());
  EXPECT_EQ(field("B", "PRAWA"), kNone);
  EXPECT_EQ(field("B", "PRAWA1"), kNone);
}

// A non-administrator who changes his own password leaves the list at once
// (the F10 after it is never read); an administrator stays in it.
TEST_F(RightsTest, ChangingHisOwnPasswordClosesTheListForANonAdministrator) {
  struct Case {
    std::string name, prawa;
    bool stays;
  };
  for (const Case& c : {Case{"operator", "NTTTTTTTTTTTTTTTT", false},
                        Case{"administrator", std::string(17, 'T'), true}}) {
    SCOPED_TRACE(c.name);
    operators({{"0", "Kowalski Jan", "SZEF"}, {"1", "Nowak Anna", "STARE", c.prawa}});
    M_NR = "1";
    M_PRAWA = c.prawa;
    M_NAZWISKO = PADR("Nowak Anna", 30);
    steps({{KK_D, F6}, typed("NOWE1"), typed("NOWE1"), {F10}, {ESC}});
    ASSERT_TRUE(TB_PRAWA());
    EXPECT_TRUE(verify_password("NOWE1     ", ALLTRIM(field("1", "HASLO_H"))));
    EXPECT_EQ(M_NR, c.stays ? " " : "1");
    ASSERT_TRUE(sys::remove_file(path("prawa.dbf")).ok());
  }
}

// The named permissions are edited alone on the help row, then stored.
TEST_F(RightsTest, NamedPermissionsAreEditedOnAClearedHelpRow) {
  operators({{"0", "Kowalski Jan", "SZEF"}, {"1", "Nowak Anna"}});
  M_NR = "0";
  M_PRAWA = std::string(20, 'T');
  M_NAZWISKO = PADR("Kowalski Jan", 30);
  std::string row;
  keys().on_idle([&, i = 0]() mutable {
    switch (i++) {
      case 0:
        keys().type(KK_D);
        keys().type(console::key_shift_f(4));
        return true;
      case 1:
        row = keys().row_text(20);
        for (int k : typed("-M1")) keys().type(k);
        return true;
      case 2:
        keys().type(ESC);
        return true;
    }
    return false;
  });
  ASSERT_TRUE(TB_PRAWA());
  EXPECT_EQ(row, PADR("Prawa2:", 80));
  EXPECT_EQ(ALLTRIM(field("1", "PRAWA2")), "-M1");
}

// M_HASLOA holds the administrator's hash, so the first approval asks for that password before the
// new approval password is typed twice; only a hash with the argon2 prefix is stored.
TEST_F(RightsTest, ApprovalPasswordsAreSetByTheAdministratorAndKeptHashed) {
  M_NR = "1";
  M_PRAWA = std::string(20, 'T');
  M_HASLOA = *dialog_password_hash("SZEF");
  steps({typed("SZEF"), typed("NADZOR1"), typed("NADZOR1")});
  EXPECT_TRUE(ZATWIERDZ_HASLEM(Haslo::kNadzor));
  const std::string file = log("hasla.dat");
  EXPECT_NE(file.find("NADZOR=$argon2"), std::string::npos) << file;
  EXPECT_EQ(file.find("NADZOR1"), std::string::npos);
  EXPECT_FALSE(JEST_HASLO_ZATWIERDZEN(Haslo::kAwaria));

  steps({typed("NADZOR1"), typed("ZLE"), typed("ZLE2")});
  EXPECT_TRUE(ZATWIERDZ_HASLEM(Haslo::kNadzor));
  // Two wrong entries in a row end in refusal.
  EXPECT_FALSE(ZATWIERDZ_HASLEM(Haslo::kNadzor));

  // The administrator's password approves once until reset.
  steps({typed("SZEF")});
  EXPECT_TRUE(ZATWIERDZ_SZEFA());
  EXPECT_TRUE(ZATWIERDZ_SZEFA());

  // With nobody logged in, both approvals are refused without reading any key.
  M_NR = " ";
  EXPECT_FALSE(ZATWIERDZ_HASLEM(Haslo::kNadzor));
  EXPECT_FALSE(ZATWIERDZ_SZEFA());
}

// Operator 0 sets all four passwords directly, and each is stored under its own name as a hash.
// Then each kind refuses the next kind's password and accepts its own.
TEST_F(RightsTest, EachApprovalPasswordIsItsOwnSetting) {
  struct Kind {
    Haslo kind;
    const char* name;
    const char* password;
  };
  const Kind kinds[] = {{Haslo::kNadzor, "NADZOR", "PIERWSZE"},
                        {Haslo::kAwaria, "AWARIA", "DRUGIE"},
                        {Haslo::kOchrona, "OCHRONA", "TRZECIE"},
                        {Haslo::kSerwis, "SERWIS", "CZWARTE"}};
  M_NR = "0";
  for (const Kind& k : kinds) ASSERT_TRUE(USTAW_HASLO_ZATWIERDZEN(k.kind, k.password));
  const std::string file = log("hasla.dat");
  for (const Kind& k : kinds) {
    EXPECT_NE(file.find(std::string(k.name) + "=$argon2"), std::string::npos) << k.name;
    EXPECT_EQ(file.find(k.password), std::string::npos) << "kept hashed only";
  }
  M_NR = "1";
  M_PRAWA = std::string(20, 'T');
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const Kind& other = kinds[(i + 1) % std::size(kinds)];
    steps({typed(other.password), typed(other.password)});
    EXPECT_FALSE(ZATWIERDZ_HASLEM(kinds[i].kind)) << kinds[i].name << " takes another's password";
    steps({typed(kinds[i].password)});
    EXPECT_TRUE(ZATWIERDZ_HASLEM(kinds[i].kind)) << kinds[i].name;
  }
}

}  // namespace
}  // namespace velt::rights
