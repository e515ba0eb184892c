// The type record as the other modules read it: lookup, reserved codes,
// hidden types, the consignment warehouse, the printed full number, the JPK
// marking labels and the dictionary printout.
#include "registers/doc_types.h"

#include <algorithm>
#include <array>

#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "registers/doc_types_internal.h"
#include "rights/rights.h"
#include "store/close.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt {

using store::AREA;
using xbase::WorkArea;

namespace doc_types {

bool szukaj_rd(WorkArea& slow, std::string_view rd) {
  // The code is left-trimmed and padded to 3, so " FV" and "FV" both look up "FV ".
  const std::string kod = PADR(LTRIM(rd), 3);
  if (slow.order() > 0) {
    // With an index, a failed seek counts the same as a missing type. Without one, the whole table
    // is walked, and the walk stops on the matching record.
    return slow.seek(kod).ok() && slow.found();
  }
  store::RecordWalk walk(slow);
  for (walk.top(); walk.more(); walk.next()) {
    if (slow.str("RD") == kod) return true;
  }
  // Shown when the dictionary could not be read; the type counts as missing.
  (void)walk.report("Blad odczytu " + UPPER(slow.alias()));  // shown; the type counts as missing
  return false;
}

void brak_w_slowniku(std::string_view rd) {
  _OKNO_("BRAK "_cp + std::string(rd) + " W SŁOWNIKU !"_cp, 2);
}

}  // namespace doc_types

// ---- Codes ----

bool RD_ZAREZERWOWANY(std::string_view rd) {
  const std::string kod = ALLTRIM(rd);
  // A prefix test on the trimmed code: "KPX" and "BDW1" are reserved, "BD" and "XKP" are not.
  for (std::string_view p : {"PP", "KP", "KW", "NO", "BDW"}) {
    if (kod.starts_with(p)) return true;
  }
  return false;
}

bool ODMOWA_ZAREZERWOWANEGO(std::string_view rd) {
  _OKNO_(ALLTRIM(rd) + " zarezerwowane dla innych celow", 2);
  return false;
}

// ---- Hidden types ----

std::string POMIN_RD() {
  // The commas at both ends let every listed code be found as ",code,". The appended part brings
  // its own commas, so the list may contain ",,".
  std::string s = "," + CZYT_TXT("POMINAC.TXT") + ",";
  if (FILE_X("KP_.---") || FILE_X("KW_.---")) s += ",KP_,KW_,";
  return s;
}

bool RD_UKRYTY(std::string_view rd) {
  const std::string kod = ALLTRIM(rd);
  // The empty-code test is needed because ",," can occur in the list and would otherwise match a
  // blank code.
  return !kod.empty() && store::M_RD_POMIN.find("," + kod + ",") != std::string::npos;
}

bool SPR_RD_POMIN(std::string_view rd) {
  // Types that are not hidden always pass. A hidden type passes only with right 7.
  if (!RD_UKRYTY(rd) || rights::PRAWA(7)) return true;
  _OKNO_("Ta zabawa nie dla ciebie", 2);
  return false;
}

// ---- The type record ----

bool SZUKAJ_RD(std::string_view rd) {
  WorkArea* slow = AREA(9);
  return slow != nullptr && doc_types::szukaj_rd(*slow, rd);
}

bool MAG_KOMISU(std::string_view s_z, std::string_view opis, std::string& mag) {
  // Only sale types ("S") whose description has KOMIS or VAT MARZA are touched. Everything else
  // returns false with `mag` unchanged.
  if (s_z != "S" || !(OPIS_MA(opis, slowa::kKomis) || OPIS_MA(opis, slowa::kVatMarza))) {
    return false;
  }
  std::string lista = TRIM(J_MAG_KOMI);
  if (lista.empty() || lista.find('0') != std::string::npos) lista = "\xB3";
  const std::string stary = mag.empty() ? std::string(" ") : mag.substr(0, 1);
  // Only the first character of `mag` is tested, with an empty `mag` taken as a blank. With list
  // "45", a warehouse "5" stays; "1" becomes "4" with the message naming "1" and "45". After a
  // change, `mag` holds that single character.
  if (lista.find(stary) != std::string::npos) return false;
  mag = lista.substr(0, 1);
  _OKNO_("Zmieniam mag z " + stary + " na " + lista, 2);
  return true;
}

bool SPR_WYBOR_RD(std::string_view rd, bool nowy, std::string& mag) {
  WorkArea* slow = AREA(9);
  if (slow == nullptr) return false;
  doc_types::Miejsce miejsce(*slow);
  if (!doc_types::szukaj_rd(*slow, rd)) {
    doc_types::brak_w_slowniku(rd);
    return false;
  }
  // The checks run in order: missing type, hidden type, right 1 for a new document. A document
  // that is not new is accepted before the blockade and advance checks are reached.
  const std::string opis = slow->str("OPIS"), kod = ALLTRIM(rd);
  if (!SPR_RD_POMIN(rd)) return false;
  if (OPIS_MA(opis, slowa::kPrawo1) && nowy && !rights::PRAWA(1)) {
    _OKNO_("Brak praw do " + kod, 2);
    return false;
  }
  if (!nowy) return true;
  if (OPIS_MA(opis, slowa::kBlokada)) {
    _OKNO_("BLOKADA");
    _OKNO_("BLOKADA");
    return false;
  }
  // The advance-invoice warning only informs; the type is still accepted.
  if (OPIS_MA(opis, slowa::kZaliczkowa)) {
    _OKNO_("FAKTURA ZALICZKOWA ?");
    _OKNO_("FAKTURA ZALICZKOWA ?");
  }
  (void)MAG_KOMISU(slow->str("S_Z"), opis, mag);  // true only says the warehouse changed
  return true;
}

bool SPR_POPRAWA_RD(std::string_view rd) {
  WorkArea* slow = AREA(9);
  // With no dictionary open, corrections are allowed.
  if (slow == nullptr) return true;
  doc_types::Miejsce miejsce(*slow);
  // Correction is refused only when the type exists, carries "[B]", and the operator is not "0".
  if (!doc_types::szukaj_rd(*slow, rd) || !OPIS_MA(slow->str("OPIS"), slowa::kTylkoOperator0) ||
      rights::M_NR == "0") {
    return true;
  }
  _OKNO_("Brak praw do poprawy " + ALLTRIM(rd), 2);
  return false;
}

// ---- Printed number ----

std::string FV_SYMBO(std::string_view opis) {
  const size_t at = opis.find(slowa::kSymbol);
  if (at == std::string_view::npos) return "";
  std::string_view rest = opis.substr(at + slowa::kSymbol.size());
  // Up to the next blank, but at most 10 characters (npos is larger than 10). For example, a mark
  // followed by "WAW X" gives "/WAW". A mark at the very end gives "".
  rest = rest.substr(0, std::min(rest.find(' '), std::string_view::size_type{10}));
  return rest.empty() ? "" : "/" + std::string(rest);
}

std::string SLOW_SYMBO() {
  WorkArea* slow = AREA(9);
  if (slow == nullptr) return "";
  doc_types::Miejsce miejsce(*slow);
  if (!doc_types::szukaj_rd(*slow, "FV ")) return "";
  return FV_SYMBO(slow->str("OPIS"));
}

std::string PELNY_NRD(std::string_view rd, std::string_view nrd, std::string_view opis,
                      const Period& okres) {
  const bool zeruj1 = OPIS_MA(opis, slowa::kZeruj1);
  const std::string mm = STR2(okres.month), yy = STR2(okres.year % 100);
  // For example, "FV " and "   12" give "FV-12". With J_ZER_NRD "T" this becomes "FV-12/mm", and a
  // "ZERUJ1.NRD" type gives "FV-12/mm/yy".
  std::string s = TRIM(rd) + "-" + LTRIM(nrd);
  if (J_ZER_NRD == "T" || zeruj1) s += "/" + mm;
  if (zeruj1) s += "/" + yy;
  const std::string symbol = ALLTRIM(J_FV_SYMBO);
  if (symbol == "??") {
    if (!zeruj1) s += "/" + yy;
  } else if (!symbol.empty()) {
    s += "/" + symbol;
  }
  return s + FV_SYMBO(opis);
}

// ---- JPK procedure markings ----

namespace {

constexpr Period kOd2022{2022, 1};

// Holds the labels for positions 1 to 15 in order; position `pos` reads entry `pos - 1`.
constexpr std::array<std::string_view, kPozycjeJpkXX> kEtykiety = {
    "SW",    "EE",        "TP",   "TT_WNT", "TT_D",          "MR_T",
    "MR_UZ", "I_42",      "I_63", "B_SPV",  "B_SPV_DOSTAWA", "B_MPV_PROWIZJA",
    "MPP",   "KorektaPO", "IMP"};

}  // namespace

std::string ETYKIETA_JPK_XX(int pos, const Period& okres) {
  if (pos < 1 || pos > kPozycjeJpkXX) return "";
  // From kOd2022 on, positions 1 and 2 take their new labels; the other positions keep theirs.
  // Out-of-range positions give "".
  if (okres >= kOd2022) {
    if (pos == 1) return "WSTO_EE";
    if (pos == 2) return "IED";
  }
  return std::string(kEtykiety[pos - 1]);
}

bool JPK_XX_OFEROWANA(int pos, std::string_view s_z, const Period& okres) {
  // Position 13 is offered to sale and purchase types only before kOd2022, and position 15 only to
  // purchase types. The rest of 1 to 15 are offered to sale types.
  if (pos == 13) return (s_z == "S" || s_z == "Z") && okres < kOd2022;
  if (pos == 15) return s_z == "Z";
  return pos >= 1 && pos <= kPozycjeJpkXX && s_z == "S";
}

// ---- The dictionary printout ----

namespace {

std::string kreska() {
  return std::string(100, '-');
}

// Writes a printout into the workstation's print file; says so when it
// cannot be written.
bool do_pliku_wydruku(std::string_view tekst) {
  const std::string plik =
      store::PLIK.empty() ? "rob\\wydruk" + STR2(store::STACJA) + ".prn" : store::PLIK;
  const auto path = sys::resolve(plik);
  if (!sys::make_dirs(path.parent_path()) || !sys::write_file_atomic(path, tekst).ok()) {
    _OKNO_("Nie moge zapisac wydruku " + plik, 3);
    return false;
  }
  return true;
}

}  // namespace

bool DRUK_RD() {
  WorkArea* slow = AREA(9);
  if (slow == nullptr) return false;
  doc_types::Miejsce miejsce(*slow);
  // The whole printout is built in memory first, so nothing is written when the walk fails.
  std::string out;
  auto linia = [&](std::string_view s) {
    // Each line is right-trimmed and ended with CR LF.
    out += TRIM(s);
    out += "\r\n";
  };
  if (!ALLTRIM(J_FV_SYMBO).empty()) linia("ODDz. : " + ALLTRIM(J_FV_SYMBO));
  linia("PARAMETRY DOWODOW");
  linia(kreska());
  linia(
      "Rd  | Opis                                            |RPMK|SZDX|CUV|ODPF|Konto Wn        "
      "|Konto Ma        ");
  linia(kreska());
  store::RecordWalk walk2(*slow);
  for (walk2.top(); walk2.more(); walk2.next()) {
    const auto f = [&](std::string_view name, int w) { return PADR(slow->str(name), w); };
    linia(f("RD", 3) + " | " + f("OPIS", 48) + "| " + f("R_P", 1) + "  | " + f("S_Z", 1) + "  | " +
          f("CUV", 1) + " | " + f("KTO", 1) + "  |" + f("WN", 16) + "|" + f("MA", 16));
    // The 74 blanks are the width of the columns before "Konto Wn" (3+3+48+2+1+4+1+4+1+3+1+3).
    // This puts the extra account pairs under the account columns.
    const std::string pusty(74, ' ');  // up to the account columns
    // The N_ and V_ account lines are printed only when at least one field of the pair is not
    // blank.
    if (!ALLTRIM(slow->str("N_WN")).empty() || !ALLTRIM(slow->str("N_MA")).empty()) {
      linia(pusty + f("N_WN", 16) + "|" + f("N_MA", 16));
    }
    if (!ALLTRIM(slow->str("V_WN")).empty() || !ALLTRIM(slow->str("V_MA")).empty()) {
      linia(pusty + f("V_WN", 16) + "|" + f("V_MA", 16));
    }
  }
  if (!walk2.report("Blad odczytu " + UPPER(slow->alias()))) return false;
  linia(kreska());
  linia("RPMK : R-rozchod,  P-przyjecie, M-przesuniecie, K-korekta");
  linia("SZDX : S-sprzedaz, Z-zakup,     D-dowod mag.,   X-dowod kombinowany");
  linia("CUV  : C-ceny zakupu,  U-ceny zbytu z % upustem, V-ceny zbytu z % podwyzka");
  linia("ODPF : O-kojarzyc z odbiorcami, D-dostawcami, P-pracownikami, F-reszta.");
  return do_pliku_wydruku(out);
}

// ---- Help of the dictionary screen (F1) ----

bool POMOC_RD() {
  static constexpr std::string_view kPomoc[] = {
      "PARAMETRYZACJA DOWODOW - POMOC",
      "",
      "Klawisze:",
      "  F4      - edycja podswietlonego rodzaju dowodu; kod zmienia sie tylko",
      "            w pustym rekordzie, Esc w pierwszej czesci nie zapisuje zmian",
      "  F5      - nowy rodzaj dowodu; pusty kod lub pusty opis nic nie dopisuje",
      "  Alt-F5  - nowy rodzaj jako kopia podswietlonego (bez kodu, licznik 0)",
      "  F8      - kasowanie rodzaju; nie wolno, gdy w miesiacu sa jego dowody",
      "  F9      - wydruk slownika rodzajow dowodow",
      "  F6      - przenumerowanie dowodow rodzaju wg dat (operator 0, haslo)",
      "  Alt-F4  - znacznik Uzgodnic: T, N lub spacja dla rodzaju,",
      "            + wszystkie rodzaje na T, - wszystkie na N",
      "  F12     - pliki tekstowe rodzaju: XX_NAG.TXT i XX_STOPA.TXT wpisane w opis",
      "            (XX - dwa pierwsze znaki kodu), w innym wypadku FOLDER.TXT",
      "  TAB     - panel oznaczen JPK (procedury, typ dokumentu)",
      "  F10     - panel eksportu CDN",
      "  litera  - skok do rodzaju o kodzie zaczynajacym sie od tej litery",
      "  Alt-K   - kalkulator",
      "  Esc     - wyjscie",
      "",
      "Kody zarezerwowane (nie do zdefiniowania): PP.., KP.., KW.., NO.., BDW",
      "",
      "Pola:",
      "  RPMK : R-rozchod,  P-przyjecie, M-przesuniecie, K-korekta",
      "  SZDX : S-sprzedaz, Z-zakup, D-dowod mag., X/Y-dowod kombinowany",
      "  CUV  : C-ceny zakupu, U-ceny zbytu z % upustem, V-ceny zbytu z % podwyzka",
      "  ODPF : O-odbiorcy, D-dostawcy, P-pracownicy, F-reszta",
      "  Nr dowodu : ostatni numer wydany w miesiacu (nastepny = licznik + 1)",
      "",
      "Wybrane slowa w opisie:",
      "  DYSK, DISK, VAT MARZA - przy zapisie Uzgodnic = N",
      "  KOMIS, VAT MARZA      - magazyn z listy magazynow komisowych",
      "  BLOKADA               - bez nowych dowodow tego rodzaju",
      "  [NRD]                 - wpisany nowy numer otwiera nowy dowod",
      "  ZERUJ1.NRD            - numeracja od 1 w kazdym miesiacu",
      "  TEZ=nn                - domyslny termin platnosci w dniach",
  };
  // The help lines are written as they stand, without the trimming that DRUK_RD applies.
  std::string out;
  for (std::string_view l : kPomoc) {
    out += l;
    out += "\r\n";
  }
  return do_pliku_wydruku(out);
}

}  // namespace velt
