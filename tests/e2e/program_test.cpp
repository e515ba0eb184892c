// Runs the real program in a tmux pane on a fresh data directory: the first
// start, the administrator's first login, the main menu walked with the
// arrows through every submenu, and the end of work; and an end by SIGTERM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/tmux_program.h"

namespace {

namespace fs = std::filesystem;
using velt::testing::read_bytes;
using velt::testing::run_command;

class Program : public velt::testing::TmuxProgram {
 protected:
  Program() : TmuxProgram("velt_prog_") {}

  // From the start of a fresh installation to the documents menu: the
  // company screen left with Esc, the administrator setting his password.
  void first_login() {
    ASSERT_TRUE(shows("Wybierz miesiac.rok")) << screen();
    ASSERT_TRUE(shows("EDYCJA DANYCH O FIRMIE")) << screen();
    keys("Escape");
    ASSERT_TRUE(shows("Nazwisko imie")) << screen();
    keys("Enter");
    ASSERT_TRUE(shows("_")) << screen();
    keys("S Z E F 1 Enter");
    ASSERT_TRUE(shows("Powtorz jeszcze raz")) << screen();
    keys("S Z E F 1 Enter");
    // Login opens the highlighted DOWODY and its first item at once: the
    // document cycle, whose type picker finds no types yet; Esc leaves it.
    ASSERT_TRUE(shows("E D Y C J A   D O W O D O W")) << screen();
    ASSERT_TRUE(shows("Rd  Opis")) << screen();
    keys("Escape");
    ASSERT_TRUE(shows("Parametryzacja systemu")) << screen();
    ASSERT_TRUE(hides("Jeszcze niedostepne")) << screen();
  }
};

TEST_F(Program, FirstStartLoginEverySubmenuAndTheEnd) {
  start();
  first_login();
  const std::string s = screen();
  // (The pane drops trailing blanks; the submenu box covers the prompts' padding.)
  for (const char* text :
       {" MAGAZYN", " ROZRACHUNKI", " DOWODY", " RAPORTY", " FUNKCJE SPECJALNE", "F1-Pomoc",
        "Enter-Zatwierdzenie", "Alt_K-Kalkulator", "Esc-Koniec", "HANDEL I MAGAZYN"}) {
    EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;
  }
  EXPECT_NE(s.find("↑↓→←-Wybór"), std::string::npos) << s;

  // Left and Right move between the submenus.
  keys("Left");
  ASSERT_TRUE(shows("Rozrachunki z odbiorcami")) << screen();
  keys("Left");
  ASSERT_TRUE(shows("Kartoteki magazynowe")) << screen();
  keys("Right");
  ASSERT_TRUE(shows("Rozrachunki z odbiorcami")) << screen();
  keys("Right");
  ASSERT_TRUE(shows("Parametryzacja systemu")) << screen();
  keys("Right");
  ASSERT_TRUE(shows("Rejestry VAT")) << screen();
  keys("Right");
  ASSERT_TRUE(shows("Edycja bazy BLAT")) << screen();

  // Esc asks whether to end the work; Enter takes the offered "T".
  keys("Escape");
  ASSERT_TRUE(shows("CZY CHCESZ ZAKONCZYC PRACE ?")) << screen();
  keys("Enter");
  EXPECT_EQ(exit_code(), 0);
  const std::string log = read_bytes(dir_ / "operator.txt");
  EXPECT_NE(log.find("KONIEC PRACY"), std::string::npos) << log;
}

TEST_F(Program, TerminationSignalRunsTheEndSequence) {
  start();
  first_login();
  std::string pid = read_bytes(dir_ / "velt.pid");
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  ASSERT_FALSE(pid.empty());
  // The shell runs the program as its child.
  auto [child, rc] = run_command("pgrep -P " + pid);
  ASSERT_EQ(rc, 0) << child;
  while (!child.empty() && child.back() == '\n') child.pop_back();
  ASSERT_EQ(run_command("kill -TERM " + child).second, 0);
  EXPECT_EQ(exit_code(), 128 + 15);
  const std::string log = read_bytes(dir_ / "operator.txt");
  EXPECT_NE(log.find("KONIEC PRACY"), std::string::npos) << log;
  // The station map in the company table is free again (30 zeros).
  EXPECT_NE(read_bytes(dir_ / "firma.dbf").find(std::string(30, '0')), std::string::npos);
}

}  // namespace

// A sale invoice typed from the menu, printed into the print file, posted,
// and seen in the month's document list.
TEST_F(Program, SaleInvoiceEnteredPostedAndListed) {
  if (run_command("/usr/bin/python3 -c 'import dbf'").second != 0) GTEST_SKIP() << "python3-dbf missing";
  start();
  // The first login, each password typed once its field is open (the
  // message before it takes the first key typed).
  ASSERT_TRUE(shows("EDYCJA DANYCH O FIRMIE")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Nazwisko imie")) << screen();
  ASSERT_TRUE(password_open()) << screen();
  keys("S Z E F 1 Enter");
  ASSERT_TRUE(shows("Powtorz jeszcze raz")) << screen();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  keys("S Z E F 1 Enter");
  ASSERT_TRUE(shows("Rd  Opis")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Parametryzacja systemu")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("CZY CHCESZ ZAKONCZYC PRACE ?")) << screen();
  keys("Enter");
  ASSERT_EQ(exit_code(), 0);
  stop();
  // The month's type, card and customer, written by another xBase tool.
  fs::path okres;
  for (const auto& rok : fs::directory_iterator(dir_))
    if (rok.is_directory() && rok.path().filename().string().size() == 2)
      for (const auto& m : fs::directory_iterator(rok.path()))
        if (fs::exists(m.path() / "slow.dbf")) okres = m.path();
  ASSERT_FALSE(okres.empty());
  std::ofstream(dir_ / "fill.py")
      << "import dbf\n"
         "def add(name, rec):\n"
         "    t = dbf.Table(name)\n"
         "    t.open(mode=dbf.READ_WRITE)\n"
         "    t.append({k.lower(): v for k, v in rec.items() if k.lower() in t.field_names})\n"
         "    t.close()\n"
         "add('slow.dbf', dict(RD='FV ', R_P='R', S_Z='S', KTO='O', NB='N', CUV='U', NRD=7, "
         "OPIS='FAKTURA VAT'))\n"
         "add('as.dbf', dict(MAG='1', INDEKS='A1', NAZWA='TOWAR A', JM='SZT', PODATEK0='23', "
         "ILOSC=10, CENA=10, CENA0=6))\n"
         "add('zo.dbf', dict(ODB='ODB1', NODB='FIRMA ODBIORCA', REGON='5260250995'))\n";
  ASSERT_EQ(
      run_command("cd '" + okres.string() + "' && /usr/bin/python3 '" + (dir_ / "fill.py").string() + "'")
          .second,
      0);
  // The second start rebuilds the indexes (the first of the day does).
  start();
  ASSERT_TRUE(shows("EDYCJA DANYCH O FIRMIE")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Nazwisko imie")) << screen();
  // The list and the password field drop keys typed before they are ready.
  ASSERT_TRUE(password_open()) << screen();
  keys("S Z E F 1 Enter");
  // The header: type, date, payment, term, warehouse accepted; the customer.
  ASSERT_TRUE(shows("Rd: FV  │ Nr:       8")) << screen();
  for (int i = 0; i < 5; ++i) keys("Enter");
  // A code of four letters opens the partner picker on its card.
  keys("O D B 1 Enter");
  ASSERT_TRUE(shows("Enter - wybor")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("Nazwa kontrahenta           : FIRMA ODBIORCA")) << screen();
  ASSERT_TRUE(shows("Kod pocztowy, miejscowosc")) << screen();
  keys("PgDn");
  ASSERT_TRUE(hides("Kod pocztowy, miejscowosc")) << screen();
  keys("PgDn");
  // The lines: the card picked by its index, 3 pieces at the card's price.
  ASSERT_TRUE(shows("F4-Edycja nag")) << screen();
  keys("A 1 Enter");
  ASSERT_TRUE(shows("TOWAR A")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("JM: SZT")) << screen();
  keys("3 Enter");
  keys("Enter");
  ASSERT_TRUE(shows("36.90")) << screen();
  keys("Escape");
  // Put aside with Alt-O and taken up again by the type "!!".
  keys("M-o");
  ASSERT_TRUE(shows("Odlozony dowod FV-8")) << screen();
  ASSERT_TRUE(shows("Rd: FV  │ Nr:       8")) << screen();
  ASSERT_TRUE(hides("36.90")) << screen();
  keys("C-y ! ! Enter");
  ASSERT_TRUE(shows("Dowody odlozone")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("Nazwa kontrahenta           : FIRMA ODBIORCA")) << screen();
  keys("PgDn");
  ASSERT_TRUE(shows("36.90")) << screen();
  // Alt-W previews the printout (F5 would print it straight away).
  keys("M-w");
  ASSERT_TRUE(shows("F5-Druk (Alt_F5)")) << screen();
  ASSERT_TRUE(shows("FAKTURA NR FV-8")) << screen();
  keys("Escape");
  ASSERT_TRUE(hides("F5-Druk (Alt_F5)")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("CZY SKONCZY")) << screen();
  keys("T");
  ASSERT_TRUE(shows("CZY ZAKSIEGOWAC dowod ?")) << screen();
  keys("T");
  // Posted: the next header proposes number 9; Esc back to the menu.
  ASSERT_TRUE(shows("Nr:       9")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Zestawienie dowodow")) << screen();
  keys("Down Down Down Enter");
  ASSERT_TRUE(shows("wg. dat")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("poniedzialek")) << screen();
  keys("Enter");
  // The filter form, left empty.
  ASSERT_TRUE(shows("FILTR dla rd")) << screen();
  keys("PageDown");
  ASSERT_TRUE(shows("Zestawienie z ")) << screen();
  const std::string lista = screen();
  EXPECT_NE(lista.find("FIRMA ODBIORCA"), std::string::npos) << lista;
  EXPECT_NE(lista.find("36.90"), std::string::npos) << lista;
  keys("Escape");
  ASSERT_TRUE(hides("Zestawienie z ")) << screen();

  // " Edycja" chosen from the menu: an unknown code is offered for the
  // register (refused), then the known partner is taken; the lines are
  // reached and left with Esc, which abandons the empty document.
  keys("Up Up Up Enter");
  ASSERT_TRUE(shows("E D Y C J A   D O W O D O W")) << screen();
  ASSERT_TRUE(shows("Rd: FV  │ Nr:       9")) << screen();
  for (int i = 0; i < 5; ++i) keys("Enter");
  keys("N O W Y K L N T Enter");
  ASSERT_TRUE(shows("BRAK KONTRAHENTA O PODANYM KODZIE")) << screen();
  ASSERT_TRUE(shows("CZY WPISAC GO DO KATALOGU ?")) << screen();
  keys("N");
  ASSERT_TRUE(hides("CZY WPISAC GO DO KATALOGU ?")) << screen();
  keys("O D B 1 Enter");
  ASSERT_TRUE(shows("Enter - wybor")) << screen();
  keys("Enter");
  ASSERT_TRUE(shows("Nazwa kontrahenta           : FIRMA ODBIORCA")) << screen();
  ASSERT_TRUE(shows("Kod pocztowy, miejscowosc")) << screen();
  keys("PgDn");
  ASSERT_TRUE(hides("Kod pocztowy, miejscowosc")) << screen();
  ASSERT_TRUE(shows("Kod: ODB1")) << screen();
  keys("PgDn");
  ASSERT_TRUE(shows("F4-Edycja nag")) << screen();
  // Esc leaves the empty first line, a second Esc the lines.
  keys("Escape");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  keys("Escape");
  // The next header offers the same number again; Esc leaves the cycle.
  ASSERT_TRUE(hides("F4-Edycja nag")) << screen();
  ASSERT_TRUE(shows("Rd: FV  │ Nr:       9")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("Zestawienie dowodow")) << screen();
  keys("Escape");
  ASSERT_TRUE(shows("CZY CHCESZ ZAKONCZYC PRACE ?")) << screen();
  keys("Enter");
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(read_bytes(okres / "zo.dbf").find("NOWYKLNT"), std::string::npos);
}
