// The questions of the register screen's copy keys (Ctrl-F3, Shift-F6,
// Shift-F5) and the activity check of the whole register (Shift-F11).
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "registers/contractors.h"
#include "registers/contractors_internal.h"
#include "registers/nip.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::registers::detail {

void KOPIA_ZO_FORM() {
  auto& c = console::con();
  std::string komu(8, ' ');
  std::string kier(3, ' ');
  std::string cel = PADR("A:", 60);
  const auto pod = c.save(14, 2, 19, 77);
  c.clear(14, 2, 19, 77);
  c.box(14, 2, 19, 77, console::kFrameDouble);
  c.say(15, 4, "Kod opiekuna:");
  c.say(16, 4, "Kier.:");
  c.say(17, 4, "Skopiowac do (np. A: lub C:\\TEMP\\PIWO.DBF)");
  ui::Form f;
  f.text(15, 18, komu, "@!");
  f.text(16, 11, kier, "@!");
  f.text(18, 4, cel, "@!");
  const bool ok = f.read();
  c.restore(pod);
  if (!ok || ALLTRIM(cel).empty()) return;
  (void)KOPIUJ_ZO(komu, kier, cel);
}

void KOPIA_OPIEKUNA_FORM() {
  auto& c = console::con();
  std::string komu(8, ' ');
  std::string katalog(40, ' ');
  const auto pod = c.save(14, 2, 17, 77);
  c.clear(14, 2, 17, 77);
  c.box(14, 2, 17, 77, console::kFrameDouble);
  c.say(15, 4, "Skopiowac dane dla opiekuna (akwizytora):");
  c.say(16, 4, "Do katalogu np. C:\\VAT5  ");
  ui::Form f;
  f.text(15, 46, komu, "@!");
  f.text(16, 29, katalog, "@!");
  const bool ok = f.read();
  c.restore(pod);
  if (!ok || ALLTRIM(komu).empty() || ALLTRIM(katalog).empty()) return;
  (void)KOPIUJ_OPIEKUNA(komu, katalog);
}

void ZOO_MENU() {
  auto& c = console::con();
  const bool jest_zoo = FILE_X("ZOO.DBF");
  const auto pod = c.save(10, 2, 14, 78);
  c.clear(10, 2, jest_zoo ? 13 : 12, 77);
  c.box(10, 2, jest_zoo ? 13 : 12, 77, console::kFrameSingle);
  ui::PromptMenu m;
  m.add(11, 3, "1. Skopiowac dane o opiekunach (akwizytorach) do pliku zoo.dbf           ");
  if (jest_zoo)
    m.add(12, 3, "2. Odtworzyc dane o opiekunach (akwizytorach)                            ");
  int wybor = 1;
  const int n = m.run(wybor);
  c.restore(pod);
  if (n == 1) {
    (void)ZAPISZ_ZOO();
  } else if (n == 2) {
    (void)ODTWORZ_ZOO();
  }
}

void SH_F11(const Rejestr& r, xbase::WorkArea& a) {
  if (!JEST_VATLIB()) return;
  if (!OKNO("Sprawdzic firmy w bazie GUS ?", "N")) return;
  auto& c = console::con();
  const auto pod = c.save(5, 5, 11, 75);
  for (; !a.eof(); (void)a.skip(1)) {
    store::SELECT(r.slot);
    const std::string kraj = ALLTRIM(pole(a, "NIP_KRAJ"));
    const std::string numer = ALLTRIM(pole(a, "REGON"));
    // Foreign cards and cards without a usable number are passed over.
    const auto arg = kraj.empty() || kraj == "PL" ? VATLIB_NIP(kraj, numer) : std::nullopt;
    if (!arg) {
      if (c.inkey(0) == console::kKeyEsc) break;
      continue;
    }
    const auto w = VATLIB("CZYNNY_NIP", *arg);
    c.clear(5, 5, 11, 75);
    c.box(5, 5, 11, 75, console::kFrameDouble);
    c.say(6, 7, PADR(a.str("ODB"), 8) + " " + PADR(a.str("NODB"), 50));
    c.say(7, 7, "NIP " + *arg);
    c.say(9, 7, PADR(w ? w->linia(6) : "Nie znalazlem " + numer, 66));
    if (c.inkey(1) == console::kKeyEsc) break;
  }
  c.restore(pod);
}

}  // namespace velt::registers::detail
