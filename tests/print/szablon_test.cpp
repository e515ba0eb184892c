/*
 * Checks the template engine. OBLICZ evaluates an expression built only from string literals,
 * known variables and listed functions. PISZ_PLIK prints a template file line by line through
 * QOUT, and each line's first character decides how it is handled.
 */
#include "print/szablon.h"

#include "core/document.h"
#include "print/strumien.h"
#include "print_fixture.h"
#include "registers/contractors.h"

namespace velt::print {
namespace {

using testing::czytaj;
using testing::zapisz;

TEST(Oblicz, LiteralsVariablesAndListedFunctionsOnly) {
  M_RD = "FV ";
  M_NRD = "      12";
  registers::M_NODB = PADR("FIRMA", 50);
  struct Case {
    std::string expr, out;
  };
  // SUBSTR counts from 1, so 'ABCDEF', 2, 3 gives BCD, and STR(7, 3) pads to "  7".
  for (const Case& k : {Case{"\"Faktura \" + ALLTRIM(M_NRD)", "Faktura 12"},
                        Case{"'a' + \"b\"", "ab"}, Case{"TRIM(M_NODB) + '!'", "FIRMA!"},
                        Case{"M_RD - '/' + PADL(ALLTRIM(M_NRD), 4)", "FV/  12"},
                        Case{"SUBSTR('ABCDEF', 2, 3) + STR(7, 3)", "BCD  7"},
                        Case{"UPPER(('x'))", "X"}}) {
    const Result<Wartosc> v = OBLICZ(k.expr);
    ASSERT_TRUE(v.ok()) << k.expr << ": " << v.error().reason;
    EXPECT_EQ(v->tekst, k.out) << k.expr;
  }
  // Anything outside the lists is refused, not run.
  for (const char* zle : {"ERASE('firma.dbf')", "KONIEC_PROGRAMU()", "J_HASLO", "'a' + 1", "'a", "ALLTRIM('a'",
                          "M_RD; QUIT"})
    EXPECT_FALSE(OBLICZ(zle).ok()) << zle;
}

class SzablonTest : public testing::PrintTest {};

TEST_F(SzablonTest, TemplateLinesByTheirFirstCharacter) {
  M_NRD = "       5";
  // DOZWOL_FUNKCJE adds POZYCJE to the functions a template may call with &, passing the text in
  // brackets as the argument.
  DOZWOL_FUNKCJE("POZYCJE", [](const std::string& arg) { QOUT("pozycje " + arg); });
  zapisz(dir / "wzor.txt", "* komentarz\r\nTekst staly\r\n\r\n\"Nr \" + ALLTRIM(M_NRD)\r\n&POZYCJE(abc)\r\n");
  ASSERT_TRUE(PISZ_PLIK("WZOR.TXT", "rob\\wzor.prn"));
  // The * line is dropped, plain and empty lines are copied, the quoted line is evaluated, and the
  // & line runs POZYCJE; the upper-case template name finds wzor.txt.
  EXPECT_EQ(czytaj(dir / "rob" / "wzor.prn"), "\r\nTekst staly\r\n\r\nNr 5\r\npozycje abc\r\n");

  // A function outside the allowed list stops the template with a message.
  zapisz(dir / "zly.txt", "A\r\n&KASUJ_WSZYSTKO\r\nB\r\n");
  EXPECT_FALSE(PISZ_PLIK("ZLY.TXT", "rob\\zly.prn"));
  EXPECT_TRUE(shown("Niedozwolone w szablonie: KASUJ_WSZYSTKO"));
  // Lines before the refused one are already written, and none after it.
  EXPECT_EQ(czytaj(dir / "rob" / "zly.prn").find("B"), std::string::npos);
  EXPECT_FALSE(PISZ_PLIK("BRAK.TXT", "rob\\b.prn"));
  EXPECT_TRUE(shown("Brak BRAK.TXT"));
}

}  // namespace
}  // namespace velt::print
