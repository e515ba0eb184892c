// The order register: open orders, the archive and the customer's picker.
#include <vector>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents/zaliczki.h"
#include "documents/zamowienia.h"
#include "money/kasa.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/strumien.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::documents {

namespace {

// Slot of the customer cards, sought by code and selected before the settlements screen opens.
constexpr int kSlotZo = 3;
constexpr int kAltB = 304;
constexpr int kTab = 9;
constexpr int kAltZ = console::key_alt('Z');

// Tab on an open order: the customer's settlements, and a KP or NOU saved
// there booked as an advance on the order.
void zaliczka_z_rozrachunkow(const KluczZam& zam) {
  xbase::WorkArea* zo = store::AREA(kSlotZo);
  if (zo == nullptr) return;
  // The register rows build zam.odb through KLUCZ_ZAMOWIENIA, padded to 8, so it serves as the
  // card's seek key as it stands.
  const Result<bool> f = SZUKAJ_W(*zo, 1, zam.odb);
  if (!f.ok()) {
    store::show_failure("Kartoteka odbiorcow", f.error());
    return;
  }
  if (!*f) {
    _OKNO_("Brak " + ALLTRIM(zam.odb) + " w zo");
    return;
  }
  // Cleared first, so that only a document saved during this visit to the settlements is booked,
  // not one left from earlier.
  money::OSTATNI_DOWOD_FIN.reset();
  store::SELECT(kSlotZo);
  // Leaving the settlements without saving a document does nothing.
  if (!money::EW_NAL_ZOB(true) || !money::OSTATNI_DOWOD_FIN) return;
  const money::ZapisanyDowod d = *money::OSTATNI_DOWOD_FIN;
  const std::string rd = ALLTRIM(d.rd);
  // Only a positive KP or NOU of this order's customer becomes an advance; anything else saved
  // there is left alone.
  if ((rd != "KP" && rd != "NOU") || d.kwota <= 0 || PADR(d.odb, 8) != zam.odb) return;
  Platnosc p;
  // The payment's type is padded back to 3 characters and it is flagged w_okresie.
  p.rd = PADR(d.rd, 3);
  p.nrd = d.nrd;
  p.data = d.data;
  p.kwota = d.kwota;
  p.w_okresie = true;
  // Books the advance invoice; when one results, PO_FZ does its follow-up for this order.
  if (const std::optional<KluczFz> fz = ZAKSIEGUJ_ZALICZKE(p, zam)) PO_FZ(*fz, zam);
}

// Alt-Z on an open order: a payment of the customer given by its type,
// number and date, in this or another month, booked as an advance on the
// order.
void zaliczka_z_wplaty(const KluczZam& zam) {
  // The form starts from type "KP ", a blank number and the date from DATA_FZ, and edits them in
  // place.
  std::string rd = "KP ", nrd(8, ' ');
  Date data = DATA_FZ();
  // The box area is saved and restored before any lookup, so later messages appear over the
  // register.
  const auto zapis = ekran().save(9, 20, 14, 62);
  ekran().clear(9, 20, 14, 62);
  ekran().box(9, 20, 14, 62, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  say(10, 22, "Wplata KP/NOU:");
  say(11, 22, "Numer        :");
  say(12, 22, "z dnia       :");
  ui::Form f;
  f.text(10, 37, rd, "@!");
  f.text(11, 37, nrd, "@!");
  f.date(12, 37, data);
  const bool ok = f.read() && f.last_key() != ESC;
  ekran().restore(zapis);
  // Esc, an empty number or an empty date ends without a lookup.
  if (!ok || ALLTRIM(nrd).empty() || data.empty()) return;
  // If no payment matches that type, number, date and customer, nothing is booked.
  const std::optional<Platnosc> p = PLATNOSC_MIESIACA(rd, nrd, data, zam.odb);
  if (!p) return;
  if (const std::optional<KluczFz> fz = ZAKSIEGUJ_ZALICZKE(*p, zam)) PO_FZ(*fz, zam);
}

// F9: the final advance invoice for what remains of the order.
void koncowa(const WierszZam& w) {
  // Completed or hand-marked orders get no final invoice.
  if (!w.realizacja.empty() || !w.arc_data.empty()) {
    _OKNO_("Zrealizowane");
    return;
  }
  // Nothing remains when the advances cover the gross, e.g. brutto 1000.00 with zal_b 1000.00
  // gives 0, and this returns without a message.
  if (ROUND(w.brutto - w.zal_b, 2) <= 0) return;
  // A final invoice needs at least one earlier advance.
  if (w.zal_b == 0) {
    _OKNO_("Wczesniej zrob jakas zaliczke");
    return;
  }
  if (!OKNO("Generowac koncowa FZ ?", "N")) return;
  // A refused or failed final invoice stops before the sale document.
  const std::optional<KluczFz> fz = ZROB_FZKONCOWA(w.klucz);
  if (!fz) return;
  // The sale document, the printout and the receipt each say what failed.
  static_cast<void>(ZROB_FZDOWOD(w.klucz, false));  // said; F2 in the invoices retries
  KluczFz bez_pytania = *fz;
  bez_pytania.koncowa = false;  // the sale document is made above
  PO_FZ(bez_pytania, w.klucz);
}

}  // namespace

bool POMOC_ZAM(const std::string& plik, bool archiwum) {
  if (Status st = print::INITDRUK(plik); !st) return store::shown_if_failed("Wydruk " + plik, st);
  print::CZCIONKA_NORMALNA();
  // Prints each key line only when its flag holds, so the archive help leaves out Tab, Alt-Z, F8
  // and F9, the keys the archive ignores.
  auto k = [](bool jest, std::string_view klawisz, std::string_view opis) {
    if (jest) print::QOUT("  " + PADR(klawisz, 14) + "- " + std::string(opis));
  };
  print::QOUT(archiwum ? "ZAMOWIENIA - archiwum - POMOC" : "ZAMOWIENIA - POMOC");
  print::QOUT();
  print::QOUT("Klawisze:");
  k(true, "litery, cyfry", "szukanie zamowienia: kod odbiorcy, rodzaj, numer");
  k(true, "Backspace", "skrocenie szukanego tekstu");
  k(true, "F3", "podglad zamowienia");
  k(!archiwum, "Tab", "rozrachunki odbiorcy: zapisany KP/NOU jako zaliczka");
  k(!archiwum, "Alt-Z", "wplata KP/NOU z dowolnego miesiaca jako zaliczka");
  k(!archiwum, "F8", "zamowienie zrealizowane (anulowanie)");
  k(!archiwum, "F9", "koncowa faktura zaliczkowa na reszte zamowienia");
  k(true, "Alt-B", "zliczenie towarow wszystkich otwartych zamowien");
  k(true, "Alt-K", "kalkulator");
  k(true, "Esc", "wyjscie");
  print::QOUT();
  return store::shown_if_failed("Wydruk " + plik, print::CLOSEDRUK());
}

std::optional<KluczZam> FVZAM_OTB(std::string_view odb) {
  // Without the marker file the register is not shown at all, and nothing is said.
  if (!FILE_X("FV_ZAL.TXT")) return std::nullopt;
  // The table files are checked on disk first, so a missing file gets its own message before the
  // open tables are checked.
  if (!sys::file_exists(sys::resolve("fv_zam\\dow.dbf")) ||
      !sys::file_exists(sys::resolve("fv_zam\\dowod.dbf"))) {
    _OKNO_("Brak plikow w FV_ZAM");
    return std::nullopt;
  }
  if (!JEST_FV_ZAL()) {
    _OKNO_("Plik fv_zam\\dowod niedostepny");
    return std::nullopt;
  }
  const bool wybor = !ALLTRIM(odb).empty();
  // The archive is shown only for the whole register, when KLUCZ is 1; the picker always lists
  // open orders.
  const bool archiwum = !wybor && KLUCZ == 1;
  Result<std::vector<WierszZam>> lista = LISTA_ZAMOWIEN(archiwum, odb);
  if (!lista.ok()) {
    store::show_failure("Zamowienia", lista.error());
    return std::nullopt;
  }
  // The rows are a copy; every action below reloads them through odswiez.
  std::vector<WierszZam> wiersze = std::move(*lista);
  const auto zapis = ekran().save_screen();
  if (!wybor) ekran().clear_screen();
  ui::VectorSource src([&] { return static_cast<long>(wiersze.size()); },
                       [&](long i) { return wiersze[i].klucz.klucz(); });
  // Gives null when the position is outside the rows, e.g. in an empty list, so columns show
  // blanks and keys do nothing.
  auto w = [&]() -> WierszZam* {
    const long i = src.position();
    return (i < 0 || i >= static_cast<long>(wiersze.size())) ? nullptr : &wiersze[i];
  };
  if (wybor) {
    ekran().clear(0, 28, 24, 79);
    ekran().say(0, 28, PADR("ZAMOWIENIA", 52), "R/W,W+/R");
    ekran().say(24, 28, PADR("Enter-wybor zamowienia", 52), "R/W,W+/R");
  } else {
    say(0, 0, archiwum ? "ZAMOWIENIA - archiwum" : "ZAMOWIENIA");
    say(24, 0, "F3-podglad zam.");
    if (!archiwum) {
      say(24, 18, "Tab-edycja KP/NOU");
      say(24, 38, "F8-anulowanie");
      say(24, 54, "F9-generowanie koncowej FZ");
    }
  }
  // The picker sits in columns 28 to 79 beside the document and has no name column.
  ui::Browser b(2, wybor ? 28 : 0, 23, 79, src);
  b.add_column({"Odb     ", [&] { return w() ? w()->klucz.odb : std::string(8, ' '); }, 8});
  b.add_column(
      {"DATA", [&] { return w() ? w()->klucz.data.to_text() : std::string(10, ' '); }, 10});
  b.add_column({"RD", [&] { return w() ? w()->klucz.rd : std::string(3, ' '); }, 3});
  b.add_column({"     NRD", [&] { return w() ? w()->klucz.nrd : std::string(8, ' '); }, 8});
  if (!wybor)
    b.add_column(
        {"NAZWA   ", [&] { return w() ? PADR(w()->nodb, 26) : std::string(26, ' '); }, 26});
  b.add_column({"BRUTTO",
                [&] { return w() ? TRANSFORM(w()->brutto, "999999.99") : std::string(9, ' '); },
                9});
  b.add_column({"ZALICZKA",
                [&] { return w() ? TRANSFORM(w()->zal_b, "9999999.99") : std::string(10, ' '); },
                10});
  b.head_sep("\xC2\xC4").col_sep("\xB3").foot_sep("\xC1\xC4");
  ui::BrowseSearch szukaj;
  // 19 characters, the length of the key that each row offers to the search.
  szukaj.max_len = 19;
  szukaj.col = wybor ? 28 : 0;
  b.search(szukaj);
  // The file name carries the workstation number, so each station writes its own printout file.
  const std::string plik = "rob\\wydruk" + STR2(store::STACJA) + ".prn";
  std::optional<KluczZam> wynik;
  b.on_key([&](ui::Browser&, int key) {
    if (key == ESC) return ui::BrowseAction::kExit;
    WierszZam* r = w();
    if (r == nullptr) return ui::BrowseAction::kContinue;
    if (wybor) {
      // Enter chooses the order and leaves its key in M_ODB_RD_NRD; other keys do nothing in the
      // picker.
      if (key == ENTER) {
        wynik = r->klucz;
        M_ODB_RD_NRD = r->klucz.klucz();
        return ui::BrowseAction::kExit;
      }
      return ui::BrowseAction::kContinue;
    }
    const auto ekr = ekran().save_screen();
    // Restores the screen and reloads the rows; a failed reload keeps the old ones. Moves to the
    // last row when the position is past the end, e.g. after F8 removes the last open order.
    auto odswiez = [&] {
      ekran().restore(ekr);
      Result<std::vector<WierszZam>> nowa = LISTA_ZAMOWIEN(archiwum, odb);
      if (nowa.ok()) wiersze = std::move(*nowa);
      if (src.position() >= static_cast<long>(wiersze.size())) src.go_bottom();
      return ui::BrowseAction::kRefresh;
    };
    if (key == F1 || key == ui::browse_key(F1)) {
      if (POMOC_ZAM(plik, archiwum)) POKAZ_WYDRUK(plik, "Pomoc");
      return odswiez();
    }
    if (key == ui::browse_key(F3) || key == ui::browse_key(-32)) {
      if (DRUK_ZAM(r->klucz, plik)) POKAZ_WYDRUK(plik, "Zamowienie");
      return odswiez();
    }
    if (key == kAltB) {
      if (CO_ZAMOWIONO(plik)) POKAZ_WYDRUK(plik, "Zamowione towary");
      return odswiez();
    }
    // The keys below change orders, so the archive ignores them.
    if (archiwum) return ui::BrowseAction::kContinue;
    if (key == kTab) {
      zaliczka_z_rozrachunkow(r->klucz);
      return odswiez();
    }
    if (key == kAltZ) {
      zaliczka_z_wplaty(r->klucz);
      return odswiez();
    }
    if (key == ui::browse_key(F8)) {
      static_cast<void>(ZAZNACZ_REALIZACJE(r->klucz));  // refusals are said
      return odswiez();
    }
    if (key == ui::browse_key(F9)) {
      koncowa(*r);
      return odswiez();
    }
    return ui::BrowseAction::kContinue;
  });
  b.run();
  // The whole screen comes back; the result stays empty after Esc.
  ekran().restore(zapis);
  return wynik;
}

}  // namespace velt::documents
