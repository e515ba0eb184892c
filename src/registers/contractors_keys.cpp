// The questions of the register screen's copy keys (Ctrl-F3, Shift-F6,
// Shift-F5), the activity check of the whole register (Shift-F11), the
// search for the partner of an unsettled invoice (Shift-F2) and the help.
#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "registers/contractors.h"
#include "registers/contractors_internal.h"
#include "registers/nip.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::registers::detail {

namespace {

// A framed window of the keys' forms: the screen under it kept for the
// caller to restore, the inside cleared.
console::ScreenRegion okno(console::Console& c, int top, int left, int bottom, int right,
                           std::string_view frame) {
  auto under = c.save(top, left, bottom, right);
  c.clear(top, left, bottom, right);
  c.box(top, left, bottom, right, frame);
  return under;
}

}  // namespace

// Asks for the keeper code, the "Kier." field and the target of the customer-card copy, all edited
// in upper case. The target is proposed as "A:" padded to 60 characters so that a whole path fits.
// Esc or a blank target ends it with nothing copied. The code and "Kier." may be left blank and
// are passed on padded as typed.
void KOPIA_ZO_FORM() {
  auto& c = console::con();
  std::string komu(8, ' ');
  std::string kier(3, ' ');
  std::string cel = PADR("A:", 60);
  const auto pod = okno(c, 14, 2, 19, 77, console::kFrameDouble);
  c.say(15, 4, "Kod opiekuna:");
  c.say(16, 4, "Kier.:");
  c.say(17, 4, "Skopiowac do (np. A: lub C:\\TEMP\\PIWO.DBF)");
  ui::Form f;
  f.text(15, 18, komu, "@!");
  f.text(16, 11, kier, "@!");
  f.text(18, 4, cel, "@!");
  const bool ok = f.read();
  // The window comes down whether or not the form was confirmed, and before the copy runs.
  c.restore(pod);
  if (!ok || ALLTRIM(cel).empty()) return;
  (void)KOPIUJ_ZO(komu, kier, cel);  // sounds twice when it fails
}

void KOPIA_OPIEKUNA_FORM() {
  auto& c = console::con();
  std::string komu(8, ' ');
  std::string katalog(40, ' ');
  const auto pod = okno(c, 14, 2, 17, 77, console::kFrameDouble);
  c.say(15, 4, "Skopiowac dane dla opiekuna (akwizytora):");
  c.say(16, 4, "Do katalogu np. C:\\VAT5  ");
  ui::Form f;
  f.text(15, 46, komu, "@!");
  f.text(16, 29, katalog, "@!");
  const bool ok = f.read();
  c.restore(pod);
  // Unlike the card copy, here both the keeper code and the directory must be filled in.
  if (!ok || ALLTRIM(komu).empty() || ALLTRIM(katalog).empty()) return;
  (void)KOPIUJ_OPIEKUNA(komu, katalog);  // sounds twice when it fails
}

void ZOO_MENU() {
  auto& c = console::con();
  // The restore choice is offered only when ZOO.DBF already exists. The frame then ends on row 13
  // rather than 12 to fit the second line.
  const bool jest_zoo = FILE_X("ZOO.DBF");
  // The saved area reaches row 14 and column 78, so it covers the frame of either height.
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
  // The menu gives 0 on Esc, and 0 runs neither branch.
  if (n == 1) {
    (void)ZAPISZ_ZOO();  // sounds twice when it fails
  } else if (n == 2) {
    (void)ODTWORZ_ZOO();  // says its outcome
  }
}

// Nothing is asked unless the checker is present. The walk starts at the card the register stands
// on, not at the top.
void SH_F11(const Rejestr& r, xbase::WorkArea& a) {
  if (!JEST_VATLIB()) return;
  if (!OKNO("Sprawdzic firmy w bazie GUS ?", "N")) return;
  auto& c = console::con();
  const auto pod = c.save(5, 5, 11, 75);
  store::Writes ruch;
  // Each skip's status is added to `ruch`. The loop ends at the end of the table, at the first
  // failed move, or on Esc. The register is left on the card where it stopped.
  for (; ruch.ok() && !a.eof(); ruch += a.skip(1)) {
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
    // Shows the sixth line of the checker's answer, or "Nie znalazlem" with the stored number when
    // there is no answer. The text is padded to 66 columns, the inside width of the frame.
    c.say(9, 7, PADR(w ? w->linia(6) : "Nie znalazlem " + numer, 66));
    if (c.inkey(1) == console::kKeyEsc) break;
  }
  c.restore(pod);
}

namespace {

// One settlement record copied out of the table, so the browser pages a vector and not the table
// itself. `kwota` is the absolute difference of OBWN and OBMA: OBWN 100 and OBMA 30 give 70, OBWN
// 0 and OBMA 50 give 50.
struct Rozrachunek {
  std::string rd, nrd, odb, tresc;
  Date data;
  double kwota;
  std::uint32_t recno;
};

// The settlement records of one document for one register letter, by
// partner, date and record.
std::vector<Rozrachunek> rozrachunki_dokumentu(xbase::WorkArea& f, char kto, const std::string& rd,
                                               const std::string& nrd) {
  std::vector<Rozrachunek> out;
  // Slot 7's position and order are kept and put back, because the full walk below moves the same
  // table.
  const std::uint32_t was = f.recno();
  const int order = f.order();
  (void)f.set_order(0);  // a failed flush fails the walk's first move, which says it
  store::RecordWalk walk(f);
  for (walk.top(); walk.more(); walk.next()) {
    if (f.str("RD") != rd || f.str("NRD") != nrd || f.str("KTO") != std::string(1, kto)) continue;
    out.push_back({rd, nrd, f.str("ODB"), pole(f, "TRESC"), Date::from_dbf(f.date("DATA")),
                   std::fabs(f.num("OBWN") - f.num("OBMA")), f.recno()});
  }
  (void)f.set_order(order);  // the browser's order and position back
  (void)f.go_to(was);        // the next move meets a failure again and names it
  // When the walk failed, the failure is shown and the list is empty, even if some rows were
  // already collected.
  if (!walk.report("Blad odczytu " + UPPER(f.alias()))) return {};
  // Sorted by partner, then date, then record number. Record number last gives equal rows a fixed
  // order.
  std::stable_sort(out.begin(), out.end(), [](const Rozrachunek& a, const Rozrachunek& b) {
    if (a.odb != b.odb) return a.odb < b.odb;
    if (a.data != b.data) return a.data < b.data;
    return a.recno < b.recno;
  });
  return out;
}

}  // namespace

// Returns false without asking anything when slot 7 is not open or its table has no MAG field. The
// type is proposed as "FV ".
bool DBU_FA_N(const Rejestr& r, xbase::WorkArea& a) {
  xbase::WorkArea* f = store::AREA(7);
  if (f == nullptr || !f->has("MAG")) return false;
  auto& c = console::con();
  std::string rd = "FV ";
  std::string nrd(8, ' ');
  {
    const auto pod = okno(c, 10, 22, 14, 58, console::kFrameDouble);
    c.say(11, 25, "Szukam faktury nierozliczonej");
    c.say(12, 25, "Rd:");
    c.say(13, 25, "Nrd:");
    ui::Form fm;
    fm.text(12, 30, rd, "@!");
    fm.text(13, 30, nrd, "@!");
    const bool ok = fm.read();
    c.restore(pod);
    if (!ok || ALLTRIM(rd).empty() || ALLTRIM(nrd).empty()) return false;
  }
  // Type left-aligned to 3 and number right-aligned to 8, as the records hold them. For example,
  // "FV" becomes "FV " and "12" becomes six blanks then "12".
  rd = PADR(ALLTRIM(rd), 3);
  nrd = PADL(ALLTRIM(nrd), 8);
  const std::vector<Rozrachunek> lista = rozrachunki_dokumentu(*f, r.kto, rd, nrd);
  if (lista.empty()) {
    _OKNO_("NIE znalazłem "_cp + rd + nrd, 4);
    return false;
  }
  // With ZERUJ1.NRD present, a dated row shows its number with "/" and the month, right-aligned in
  // 8. For example, number 12 in month 11 shows as "   12/11".
  const bool z_miesiacem = FILE_X("ZERUJ1.NRD");
  // The code of the card the register stands on, or empty at the end. Rows of that partner get
  // colour pair 3/4 instead of 1/2.
  const std::string biezacy = a.eof() ? std::string() : a.str("ODB");
  const auto pod = okno(c, 0, 11, 24, 69, console::kFrameDouble);
  c.say(0, 13, " DOWODY: " + rd + nrd + " ");
  // The source only counts the list. `biez` reads the row at the browser's current position.
  ui::VectorSource src([&lista] { return static_cast<long>(lista.size()); });
  auto biez = [&] { return lista[static_cast<size_t>(src.position())]; };
  ui::Browser b(1, 12, 23, 68, src);
  b.add_column({"Rd      Nrd",
                [&] {
                  const Rozrachunek w = biez();
                  if (!z_miesiacem || w.data.empty()) return w.rd + w.nrd;
                  return w.rd + PADL(ALLTRIM(w.nrd) + "/" + PADL(STR2(w.data.month()), 2, '0'), 8);
                },
                11});
  b.add_column({"ODB", [&] { return PADR(biez().odb, 8); }, 8});
  b.add_column({"DATA", [&] { return biez().data.to_text(); }, 10});
  b.add_column({"     Kwota", [&] { return TRANSFORM(biez().kwota, "9999999.99"); }, 10});
  b.add_column({"TRESC", [&] { return PADR(biez().tresc, 17); }, 17});
  b.colors("W/N,N/W,W+/B,N/W");
  b.row_color([&]() -> std::pair<int, int> {
    // The end-of-data check keeps `biez` from indexing past the last row.
    return !src.eof() && biez().odb == biezacy ? std::pair{3, 4} : std::pair{1, 2};
  });
  long wybrany = -1;
  // PgDn is passed to the handler, so it chooses the row just as Enter does. Esc leaves `wybrany`
  // at -1, and the function then returns false.
  b.callback_keys({console::kKeyPgDn});
  b.on_key([&](ui::Browser&, int key) {
    if (key == console::kKeyEnter || key == console::kKeyPgDn) {
      wybrany = src.position();
      return ui::BrowseAction::kExit;
    }
    if (key == console::kKeyEsc) return ui::BrowseAction::kExit;
    return ui::BrowseAction::kContinue;
  });
  (void)b.run();  // the row chosen is read below
  c.restore(pod);
  if (wybrany < 0) return false;
  const std::string kod = lista[static_cast<size_t>(wybrany)].odb;
  store::SELECT(r.slot);
  const std::uint32_t was = a.recno();
  (void)a.set_order(1);  // a failed flush fails the seek, which says it
  // A failed look-up is said; it is never taken for the card found.
  if (!store::shown_if_failed("Blad odczytu " + UPPER(a.alias()), a.seek(kod))) return false;
  // When found, the register stays on that partner's card. When not found, it goes back to the
  // card it stood on before the seek.
  if (a.found()) return true;
  (void)a.go_to(was);  // the next move meets a failure again and names it
  return false;
}

void EXCEL_FORM(xbase::WorkArea& a, std::string_view domyslna,
                const std::function<bool(const xbase::WorkArea&)>& bierz) {
  auto& c = console::con();
  // The proposed file name is padded to 20 characters so the field can be edited to that width.
  std::string nazwa = PADR(domyslna, 20);
  const auto pod = okno(c, 15, 20, 17, 62, console::kFrameSingle);
  c.say(16, 22, "Skopiowac do EXCEL \\");
  ui::Form f;
  f.text(16, 41, nazwa);
  const bool ok = f.read();
  c.restore(pod);
  // Esc or a blank name writes nothing.
  if (!ok || ALLTRIM(nazwa).empty()) return;
  (void)EXCEL_ZO(a, nazwa, bierz);  // names the file made, or sounds twice
}

void KOPERTA_MENU() {
  auto& c = console::con();
  const auto pod = okno(c, 10, 25, 13, 48, console::kFrameSingle);
  ui::PromptMenu m;
  m.add(11, 26, "1. Koperta nadawcy ");
  m.add(12, 26, "2. Koperta odbiorcy");
  int wybor = 1;
  const int n = m.run(wybor);
  c.restore(pod);
  // Esc gives 0, and no envelope is printed. The preview follows only when printing the chosen
  // envelope (1 or 2) reports success.
  if (n != 0 && DRUK_KOPERTA(n)) pokaz_wydruk();
}

bool POMOC_ZO(const Rejestr& r) {
  // Register 5 shows no settlement keys, register 1 alone shows the customer keys, and registers
  // numbered up to 4 also show Alt-F6.
  const bool notes = r.numer == 5;
  const bool klienci = r.numer == 1;
  Wydruk w;
  w.linia(ALLTRIM(r.tytul) + " - klawisze");
  w.linia(std::string(60, '-'));
  // Writes one line per key whose condition holds: the key padded to 14 columns, then its text.
  // "F2" becomes "F2", twelve blanks, then the description.
  auto k = [&w](bool jest, std::string_view klawisz, std::string_view opis) {
    if (jest) w.linia(PADR(klawisz, 14) + std::string(opis));
  };
  k(!notes, "F2", "faktury nierozliczone, drugi raz: rozliczanie");
  k(!notes, "F3", "ewidencja KP, KW, PP kontrahenta");
  k(true, "F4", "edycja karty");
  k(true, "F5, Alt-F5", "dopisanie karty, Alt-F5: na wzor biezacej");
  k(true, "F6", "filtr");
  k(true, "F7", "szukanie");
  k(true, "Alt-F7", "NIP: szukanie, powtorki, poprawnosc");
  k(true, "F8", "kasowanie karty (saldo zerowe, bez obrotow w miesiacu)");
  k(true, "F9", "druk kartoteki");
  k(!notes, "F10", "druk faktur nierozliczonych");
  k(r.numer <= 4, "Alt-F6", "zmiana kodu we wszystkich miesiacach");
  k(true, "Alt-U", "uzupelnienie z poprzedniego miesiaca");
  k(klienci, "Ctrl-F8, *", "kasowanie klientow bez sprzedazy");
  k(klienci, "Shift-F8", "kasowanie klientow bez NIPu");
  k(klienci, "Ctrl-F3", "kopia kartoteki do pliku");
  k(klienci, "Shift-F5", "opiekunowie: zapis do zoo.dbf i odtworzenie");
  k(klienci, "Shift-F6", "kopia danych opiekuna do innego katalogu");
  k(JEST_VATLIB(), "Shift-F1", "sprawdzenie NIPu w GUS / VIES");
  k(JEST_VATLIB(), "Shift-F10,F11", "sprawdzenie calej bazy od biezacej karty");
  k(true, "Shift-F2", "szukanie kontrahenta faktury nierozliczonej");
  // Ctrl-F6 is listed only when AAA.TXT exists.
  k(FILE_X("AAA.TXT"), "Ctrl-F6", "ochrona danych osobowych");
  k(true, "Ctrl-Tab", "wiersz e-mail karty");
  k(true, "Alt-K", "kalkulator");
  k(true, "Esc", "wyjscie");
  // The result is only whether the print file could be written.
  return w.zapisz();
}

}  // namespace velt::registers::detail
