// The document cycle: header, lines and finishing, one document after
// another; the partner check and the duplicate supplier invoice.
#include <set>
#include <string>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/korekty.h"
#include "documents/wspolne.h"
#include "print/edytor.h"
#include "registers/contractors.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "trade/linie.h"
#include "ui/dialogs.h"

namespace velt::documents {

namespace reg = velt::registers;
using rights::PRAWA;

namespace {

// Empties the workstation's line table.
bool oproznij_dd() {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  if (!dd->zap().ok()) {
    _OKNO_("Nie moge oproznic tabeli pozycji dowodu", 2);
    return false;
  }
  return true;
}

// One empty line "  1" for a new document.
bool pusta_pozycja() {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  auto r = dd->try_append_blank();
  if (!r.ok() || !*r) return false;
  return dd->put_str("LP", "  1").ok() && dd->put_str("MAG", M_MAG).ok() &&
         dd->put_str("RD", M_RD).ok() && dd->put_str("NB", M_NB).ok();
}

long linie_dd() {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return 0;
  auto n = dd->reccount();
  return n.ok() ? static_cast<long>(*n) : 0;
}

// The correction of a settled document: its settlement entry is gone.
bool rozliczony_dopuszczony() {
  const trade::TypDowodu& t = TYP();
  if (!(t.sprzedaz() || t.zakup()) || M_SPZ == "B" || M_SPZ == "G" || M_SPZ == "N") return true;
  xbase::WorkArea* fa = store::AREA(7);
  if (fa == nullptr || !fa->has("MAG")) return true;
  bool jest = false;
  store::RecordWalk walk(*fa);
  for (walk.top(); walk.more(); walk.next()) {
    if (fa->str("RD") == M_RD && fa->str("NRD") == M_NRD && fa->str("MAG") != "0") {
      jest = true;
      break;
    }
  }
  // Unread settlements cannot show the document unsettled: no correction.
  if (!walk.report("Nie sprawdzilem rozrachunkow")) return false;
  if (jest) return true;
  _OKNO_("Poprawiasz dowod rozliczony !!");
  _OKNO_("Poprawiasz dowod rozliczony !!");
  if (rights::M_NR == "0" || rights::ADMINISTRATOR()) {
    if (!t.proforma() && !ZGODA_AWARYJNA("poprawa dowodu rozliczonego " + M_RD + M_NRD))
      return false;
    rights::LOG_INCYDENT(" poprawiala dowod rozliczony " + M_RD + M_NRD, "DBU_DOW", __LINE__);
    return true;
  }
  _OKNO_("Musisz miec większe prawa"_cp);
  _OKNO_("Musisz miec większe prawa"_cp);
  return false;
}

}  // namespace

std::string KLUCZ_UWAG(std::string_view uwagi) {
  const std::string u = PADR(uwagi, 25);
  std::string klucz = u.substr(0, 15);
  for (size_t i = 15; i < 25; ++i)
    if (u[i] != ' ') klucz += u[i];
  return ALLTRIM(klucz);
}

bool DUPLIKAT_ZAKUPU() {
  const trade::TypDowodu& t = TYP();
  if (KLUCZ != 0 || !(t.przychod() && t.zakup()) || ALLTRIM(M_RD) == "RR") return true;
  if (ALLTRIM(M_ODB).empty() || ALLTRIM(M_ODBIORCA).empty()) return true;
  const std::string klucz = KLUCZ_UWAG(M_ODBIORCA);
  const bool epp = M_ODBIORCA.substr(0, 3) == "EPP";
  std::string komunikat;
  // A failed read is said and the operator decides, as on a match.
  Status blad;
  xbase::WorkArea* dowod = store::AREA(6);
  if (dowod != nullptr && !epp) {
    const Result<bool> jest = SZUKAJ_W(*dowod, 1, M_RD);
    store::RecordWalk walk(*dowod);
    if (!jest.ok()) walk.keep(Status(jest.error()));
    for (; jest.ok() && *jest && walk.more() && dowod->str("RD") == M_RD; walk.next()) {
      if (dowod->str("ODB") != M_ODB) continue;
      if (KLUCZ_UWAG(dowod->str("ODBIORCA")) != klucz) continue;
      komunikat = TRIM(M_RD) + ALLTRIM(dowod->str("NRD")) + " z dnia " +
                  Date::from_dbf(dowod->date("DATA")).to_text() +
                  " ma nr: " + ALLTRIM(dowod->str("ODBIORCA"));
      break;
    }
    if (!walk.ok()) blad = walk.status();
  }
  if (komunikat.empty()) {
    xbase::WorkArea* fa = store::AREA(7);
    if (fa != nullptr && fa->has("MAG")) {
      store::RecordWalk walk(*fa);
      for (walk.top(); walk.more(); walk.next()) {
        if (fa->str("ODB") != M_ODB || fa->str("RD") != M_RD) continue;
        if (KLUCZ_UWAG(fa->str("TRESC")) != klucz) continue;
        komunikat = "fa_n: " + TRIM(M_RD) + ALLTRIM(fa->str("NRD")) + " z " +
                    Date::from_dbf(fa->date("DATA")).to_text() +
                    " ma nr: " + ALLTRIM(fa->str("TRESC"));
        break;
      }
      if (!walk.ok() && blad.ok()) blad = walk.status();
    }
  }
  if (komunikat.empty() && !blad.ok()) {
    store::show_failure("Nie sprawdzilem, czy faktura byla juz wpisana", blad.error());
    return OKNO("Kontynuować ? [T/N]"_cp, "N");
  }
  if (komunikat.empty()) return true;
  _OKNO_(komunikat, 30);
  return OKNO("Kontynuować ? [T/N]"_cp, "N");
}

bool INFO_D_W() {
  const trade::TypDowodu& t = TYP();
  if (t.zakup() && FILE_X("AS_ZB.DBF")) return true;
  if (t.zakup()) {
    say(5, 67, std::string(13, ' '));
    say(6, 67, std::string(13, ' '));
  }
  if (ALLTRIM(M_ODB).empty() || !SZUKAJ_KONTRAHENTA(M_ODB)) return true;
  xbase::WorkArea* k = store::AREA();
  const double karencja_karty = k->has("KARENCJA") ? k->num("KARENCJA") : 0;
  if (!(karencja_karty > 0 || J_KARENCJA > 0)) return true;
  const double obrot = k->num("OBWN") - k->num("OBMA");
  if (obrot > 0) {
    say(6, 67, "D");
    say(6, 69, STR(obrot, 11, 2));
    if ((J_BLOKOWAC == "T" || !PRAWA(15)) && t.rozchod() && KLUCZ == 0) {
      const double karencja = karencja_karty > 0 ? karencja_karty : J_KARENCJA;
      // Every card of the same tax number.
      std::set<std::string> kody = {M_ODB};
      Status blad;
      const std::string nip = k->str("REGON");
      if (!ALLTRIM(nip).empty() && PADR(t.kto, 1) == "O" && k->index_count() >= 2) {
        const int order = k->order();
        const Result<bool> jest = SZUKAJ_W(*k, 2, nip);  // "zo_nip"
        store::RecordWalk walk(*k);
        if (!jest.ok()) walk.keep(Status(jest.error()));
        for (; jest.ok() && *jest && walk.more() && k->str("REGON") == nip; walk.next())
          kody.insert(k->str("ODB"));
        if (!walk.ok()) blad = walk.status();
        if (Status st = k->set_order(order); !st.ok() && blad.ok()) blad = st;
      }
      bool zalega = false;
      if (xbase::WorkArea* fa = store::AREA(7); fa != nullptr && blad.ok()) {
        store::RecordWalk walk(*fa);
        for (walk.top(); walk.more(); walk.next()) {
          if (!kody.count(fa->str("ODB")) || fa->str("KTO") != "O" || fa->num("OBWN") <= 0)
            continue;
          const Date termin = Date::from_dbf(fa->date("TERMIN"));
          if (termin.empty() ||
              std::string("KGBH").find(PADR(fa->str("SPZ"), 1)) != std::string::npos)
            continue;
          const Date granica = termin + static_cast<int>(karencja);
          if (granica < M_DATA || granica < Date::today()) {
            zalega = true;
            break;
          }
        }
        if (!walk.ok()) blad = walk.status();
      }
      // Overdue entries that could not be read are not taken as paid: the
      // failure is said and the sale needs what a late payer needs.
      if (!blad.ok()) store::show_failure("Nie sprawdzilem zaleglosci klienta", blad.error());
      if (zalega) {
        const auto zapis = ekran().save(0, 0, 0, 79);
        say(0, 0, PADR("--Klient " + ALLTRIM(M_ODB) + " nie placi w terminie--", 80));
        ekran().wait(2);
        ekran().restore(zapis);
        _OKNO_("Klient nie placi w terminie(1)");
      }
      if (zalega || !blad.ok()) {
        if (PRAWA(1) || PRAWA(15) || M_SPZ == "G") {
          _OKNO_("1. Prawa puszczaja");
        } else if (ZGODA_SZEFA_JEST()) {
          _OKNO_("Zly platnik ale mozesz sprzedac");
        } else if (ZGODA_SZEFA("Zły płatnik - prawo do sprzedazy"_cp, "zly platnik")) {
          _OKNO_("2. Haslo puszcza");
        } else {
          return false;
        }
      }
    }
  } else if (obrot < 0) {
    say(5, 67, "W");
    say(5, 69, STR(-obrot, 11, 2));
  }
  if (!SZUKAJ_KONTRAHENTA(M_ODB)) return true;
  k = store::AREA();
  // The card's remarks for a partner who owes.
  if (!t.ma("ROLNIK") && k->has("NOTES") && !ALLTRIM(k->str("NOTES")).empty() && reg::SALDO(*k) > 0)
    say(6, 0, PADR(k->str("NOTES"), 60));
  const std::string spz_karty = PADR(k->str("SPZ"), 1);
  const bool sprzedaz = (t.r_p + t.s_z) == "RS" || ALLTRIM(M_RD) == "WZ";
  auto blokada = [] {
    const auto zapis = ekran().save(0, 0, 0, 79);
    say(0, 0, PADR("Blokada sprzedazy spz = * , daj spz=G ", 80));
    ekran().wait(2);
    ekran().restore(zapis);
    _OKNO_("Blokada dla klienta !!!");
  };
  if (sprzedaz && M_SPZ != "G" && M_SPZ != "C" && (spz_karty == "*" || spz_karty == ":")) {
    blokada();
    if (spz_karty == "*" && PRAWA(1)) {
      _OKNO_("puszczam bo masz pelne prawa");
    } else {
      return false;
    }
  }
  if (t.przesuniecie() && M_SPZ != "G" && M_SPZ != "C" && k->has("KIER") &&
      k->str("KIER").find('*') != std::string::npos) {
    blokada();
    if (!(PRAWA(1) || !t.sprzedaz())) return false;
  }
  return true;
}

void DBU_DOW(int mode, std::string_view rd, std::string_view nrd) {
  KLUCZ = mode < 0 || mode > 2 ? 0 : mode;
  DRUK_F = false;
  M_PODATEK0 = J_VAT;
  rights::L_HASLOA = "####";
  // Lines the caller prepared in "dd" ("()" in M_NAZWA) are this cycle's one
  // document: they survive the header and the cycle ends after it.
  const bool prepared = ALLTRIM(M_NAZWA) == "()";
  const bool jeden = !rd.empty() || ZADANY_DOWOD.has_value() || prepared;
  // The preset and the mark are for this cycle's one document only, however
  // it ends: a later cycle must not keep stale lines.
  struct Zadany {
    ~Zadany() {
      ZADANY_DOWOD.reset();
      if (ALLTRIM(M_NAZWA) == "()") M_NAZWA.clear();
    }
  } zadany;
  // A document may switch its own mode (a new one under a typed number, a
  // parked pro forma); the next one starts in the cycle's mode again.
  const int tryb = KLUCZ;
  TYP_ODSWIEZ();
  // The stock cards in code order (warehouse + index) for the line entry.
  if (xbase::WorkArea* as = store::AREA(2); as != nullptr) {
    if (Status st = as->set_order(1); !st.ok()) {
      store::show_failure("Kartoteka towarow", st.error());
      return;
    }
  }
  for (;;) {
    KLUCZ = tryb;
    DOW_ZER();
    DRUK_F = false;
    // The supervisor's approval of a late payer is forgotten with every
    // document, not only when the cycle ends: the next document may be for
    // another partner, whose arrears the supervisor never saw.
    ZGODA_SZEFA_ZER();
    KOREKTA_ZER();
    NOWE_KARTY_DOKUMENTU.clear();
    LINES_FROM_HEADER = false;
    if (!EKRAN(KLUCZ, rd, nrd, prepared)) break;
    if (!WALUTA_DOMYSLNA()) break;
    // The lines start empty, unless the caller prepared them or the header
    // took up a parked document with its own; then the total of what is there.
    if (!prepared && !LINES_FROM_HEADER && !oproznij_dd()) break;
    if (!trade::JAKA_WARTOSC(0).has_value()) break;
    if (ALLTRIM(M_RD) != "ZAM" && !INFO_D_W()) break;
    if (!DUPLIKAT_ZAKUPU()) break;
    // Price basis of a new document.
    const trade::TypDowodu& t = TYP();
    if (t.sprzedaz()) {
      M_NB = (M_RD == J_SD || t.nb == "B" || J_DF.find(ALLTRIM(M_RD)) != std::string::npos) ? "B"
                                                                                            : "N";
    } else {
      M_NB = " ";
    }
    if (KLUCZ == 0 && KOREKTA_Z_ODWOLANIA()) {
      // A correction starts as the reversal of the document it names.
      if (!REP_FV_RU_WITH_DOW()) {
        if (jeden) break;
        continue;
      }
      if (!PO_ODWOLANIU()) break;
    } else if (KLUCZ == 0) {
      // The remark's command words fill the lines first; lines copied from
      // another document bring their basis.
      if (linie_dd() == 0 && !POLECENIA_UWAG()) break;
      xbase::WorkArea* dd = store::AREA(4);
      if (linie_dd() > 0 && dd != nullptr && dd->go_top().ok() && !dd->eof() &&
          !ALLTRIM(dd->str("NB")).empty())
        M_NB = dd->str("NB");
      if (linie_dd() == 0 && !pusta_pozycja()) break;
    } else if (ZMIANA_KLUCZA) {
      // The lines came with the document (a pro forma taken up): their basis.
      xbase::WorkArea* dd = store::AREA(4);
      if (dd != nullptr && dd->go_top().ok() && !dd->eof() && !ALLTRIM(dd->str("NB")).empty())
        M_NB = dd->str("NB");
    } else {
      if (KLUCZ == 2 && !rozliczony_dopuszczony()) {
        if (jeden) break;
        continue;
      }
      // An export invoice called up for viewing keeps its own text file
      // ("fe\" + the number in 8 digits + "." + type), opened first.
      if (KLUCZ == 1 && !jeden && ALLTRIM(M_RD) == "FE" && t.ma("EXPORT") && FILE_X("WZOR.TXT")) {
        std::string nr = ALLTRIM(M_NRD);
        if (nr.size() < 8) nr.insert(0, 8 - nr.size(), '0');
        if (!print::MEDIT("fe\\" + nr + "." + ALLTRIM(M_RD)))
          _OKNO_("Nie moge otworzyc fe\\" + nr + "." + ALLTRIM(M_RD), 2);
      }
      const trade::WynikKsiegowania w = trade::REP_D_WITH_DOW();
      if (!w.ok) {
        if (jeden) break;
        continue;
      }
      NAGLOWEK_DO_KONTRAHENTA();
      SAY_PELNY_NAG();
      if (KLUCZ == 2) M2_WARTOSC = trade::JAKA_WARTOSC(0).value_or(0);
      xbase::WorkArea* dd = store::AREA(4);
      if (dd != nullptr && dd->go_top().ok() && !dd->eof() && !ALLTRIM(dd->str("NB")).empty())
        M_NB = dd->str("NB");
      if (KLUCZ == 1 && t.zakup() && !PRAWA(8)) {
        if (WYDRUK_DOWODU(PLIK_DRUKU())) POKAZ_WYDRUK(PLIK_DRUKU(), "Wydruk dowodu");
        if (jeden) break;
        continue;
      }
    }
    MYDOW();
    if (jeden) break;
    M_DATA_WYD = Date();
  }
  // Leaving the cycle.
  KLUCZ = tryb;
  ekran().set_cursor(console::CursorShape::kNone);
  ekran().clear_keys();
  M_SPZ2.assign(1, ' ');
  M_TEZ2 = M_KWOTA2 = 0;
  M_RESZTA = M_RESZTA_P = 0;
  M_DATA_WYD = Date();
}

}  // namespace velt::documents
