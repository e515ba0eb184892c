// Finishing a document: the printout (F5, Alt-W) with its checks and the
// number, and the leaving dialogue with posting (Esc, F9).
#include <fstream>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/paragon.h"
#include "documents/dokumenty.h"
#include "documents/korekty.h"
#include "documents/rabaty.h"
#include "documents/wspolne.h"
#include "documents/zamowienia.h"
#include "print/strumien.h"
#include "print/dowod.h"
#include "print/faktura.h"
#include "print/pdf.h"
#include "platform/sys/names.h"
#include "registers/contractors.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/records.h"
#include "store/workspace.h"
#include "tax/fv_xml.h"
#include "tax/ksef.h"
#include "trade/ksiegowanie.h"
#include "trade/linie.h"
#include "trade/rezerwacje.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::documents {

namespace reg = velt::registers;
using rights::PRAWA;

namespace {

// DD_VAT: the lines could not be read (said on screen).
constexpr int kDdVatBlad = -2;

xbase::WorkArea* dd() {
  return store::AREA(4);
}

// The lines of "dd" with quantity other than 0, and whether the first one
// has quantity 0 (an empty document).
// A failed read is the error: the document is then neither empty nor
// finished, and the operator stays in the lines.
Result<bool> pusty_dokument() {
  xbase::WorkArea* d = dd();
  if (d == nullptr) return true;
  if (Status st = d->go_top(); !st.ok()) return st.error();
  return d->eof() || d->num("ILOSC") == 0;
}

// Gives the number back when it is still the type's last; says so.
void zwroc_numer(const std::string& znak) {
  if (DRUK_F || KLUCZ == 2) {
    if (ZWOLNIJ_NRD(M_RD, M_NRD)) {
      _OKNO_(znak + " Straciles " + ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD), 5);
    }
  }
}

// A printed sale invoice left unposted is cancelled explicitly and logged.
bool porzuc_wydrukowana() {
  const trade::TypDowodu& t = TYP();
  if (!(DRUK_F && KLUCZ == 0 && t.sprzedaz() && M_RD[0] == 'F')) return true;
  if (!OKNO("Dowod " + ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD) + " wydrukowany. Anulowac ?", "N")) {
    return false;
  }
  rights::LOG_INCYDENT(ALLTRIM(M_ODB) + " " + M_RD + M_NRD + ": wydrukowany dowod anulowany",
                       "WYJSCIE", __LINE__);
  return true;
}

// The partner cards the abandoned document created are noted.
void notuj_nowe_karty() {
  for (const std::string& kod : NOWE_KARTY_DOKUMENTU) {
    rights::LOG_INCYDENT(ALLTRIM(kod) + ": karta kontrahenta z porzuconego dowodu " + M_RD + M_NRD,
                         "WYJSCIE", __LINE__);
  }
  NOWE_KARTY_DOKUMENTU.clear();
}

// Abandons the document: reservations back, lines gone.
bool porzuc() {
  if (KLUCZ == 2 || trade::JEST_KOREKTA_W_TOKU()) {
    // A correction left without posting: the unchanged original goes back.
    const trade::WynikKsiegowania w = trade::PRZYWROC_KOREKTE();
    if (!w.ok) return false;
    return true;
  }
  if (!trade::ZW_REZ_WYJSCIE()) return false;
  notuj_nowe_karty();
  xbase::WorkArea* d = dd();
  if (d != nullptr && !d->zap().ok()) _OKNO_("Nie moge oproznic tabeli pozycji dowodu", 2);
  return true;
}

// The cash-register installation's date of a new receipt sale paid by
// terminal ("C"): a date outside the open month becomes today when today
// lies in it; when today does not, the month should have been closed and
// the posting stops.
bool DATA_KASY() {
  const trade::TypDowodu& t = TYP();
  if (!(TOJESTKASA && KLUCZ == 0 && t.sprzedaz() && t.paragon() && ALLTRIM(M_SPZ) == "C")) {
    return true;
  }
  if (W_OKRESIE(M_DATA)) return true;
  const Date dzis = Date::today();
  if (!W_OKRESIE(dzis)) {
    _OKNO_("Zamknij miesiac!!!!");
    _OKNO_("Jestes w zlym miesiacu");
    _OKNO_("Sprawdz date");
    return false;
  }
  const std::string zmiana = "Zmieniam date " + M_DATA.to_text() + " na " + dzis.to_text();
  _OKNO_(zmiana);
  _OKNO_(zmiana);
  M_DATA = dzis;
  return true;
}

bool ksieguj() {
  if (!DOW_POPRAWNY()) {
    _OKNO_("POPRAW DOWOD !!!");
    return false;
  }
  if (TYP().eksport() && (M_KURS == 0 || M_KURS == 1) && M_WALUTA_X == "X") {
    _OKNO_("Jaki kurs ? Wcisnac Alt_E");
    return false;
  }
  // The receipt goes to the fiscal printer before posting; after a failure
  // the operator decides whether the document is saved anyway.
  if (!devices::PARAGON_PRZY_ZAPISIE()) return false;
  if (!DATA_KASY()) return false;
  // An offer is saved only when the operator says so.
  if (M_ODBIORCA.find("OFERTA") != std::string::npos && !OKNO("Zapisac OFERTĘ ?"_cp, "T")) {
    return false;
  }
  // The issue notes a new document replaces (named in its remark): posting
  // cancels them in the same unit.
  std::vector<trade::NotaWz> noty;
  if (KLUCZ == 0 && trade::KASUJE_NOTY(TYP())) noty = trade::NOTY_WZ(M_ODBIORCA, M_ODB, TYP());
  // A new purchase receipt made from supplier's documents takes the
  // supplier's invoice number into its remark.
  if (KLUCZ == 0 && ALLTRIM(M_RD) == "PZ" && (M_ODBIORCA.rfind("ZZ ", 0) == 0 || !noty.empty())) {
    std::string nr(50, ' ');
    ui::Form f;
    say(20, 10, "WPISZ nr faktury ZAKUPU.....:");
    f.text(20, 40, nr, "@!");
    if (f.read() && f.last_key() != ESC && !ALLTRIM(nr).empty()) M_ODBIORCA = PADR(nr, 150);
  }
  // With KOMU.TXT a new sale says whom it is assigned to.
  if (KLUCZ == 0 && TYP().sprzedaz() && FILE_X("KOMU.TXT")) {
    std::string komu = PADR(M_KOMU, 8);
    if (ALLTRIM(komu).empty() && SZUKAJ_KONTRAHENTA(M_ODB) && store::AREA()->has("KOMU")) {
      komu = PADR(store::AREA()->str("KOMU"), 8);
    }
    ui::Form f;
    say(20, 10, "Komu przypisac:");
    f.text(20, 26, komu, "@!");
    if (f.read() && f.last_key() != ESC) M_KOMU = komu;
  }
  const auto zapis = ekran().save(15, 30, 19, 72);
  _OKNO_("TRWA ZAPIS...", "X");
  KONTRAHENT_DO_NAGLOWKA();
  // Orders are kept in the order tables, not in the month's.
  if (ZAMOWIENIE_DO_TABEL()) {
    const bool zapisane = ZAPISZ_ZAMOWIENIE();
    ekran().restore(zapis);
    if (zapisane) NOWE_KARTY_DOKUMENTU.clear();
    return zapisane;
  }
  const trade::WynikKsiegowania w = trade::REP_DOW_WITH_D(noty);
  ekran().restore(zapis);
  if (!w.ok) return false;
  // A link not written is said on screen and logged; the correction itself
  // stays posted.
  if (!ZAPISZ_LINK_KOREKTY()) _OKNO_("Sprawdz powiazanie korekty " + M_RD + M_NRD, 3);
  // A new sale of a reported type gets its e-invoice (J_KSEF).
  if (KLUCZ == 0)
    (void)tax::KSEF_PO_ZAPISIE({M_DATA, M_RD, M_NRD});  // a failure is shown there; the posting stands
  // A customer who takes invoices by e-mail gets the PDF and/or the flat XML
  // invoice.
  const print::PisarzXml faktura_xml = [](const std::string& rd, const std::string& nrd) {
    return tax::FV_XML(rd, nrd, tax::PLIK_FV_XML(rd, nrd));
  };
  static_cast<void>(print::FAKTURA_PO_ZAPISIE(faktura_xml));  // a failure is said there; the posting stands
  // Types marked "FV.XML" leave the flat XML invoice of the sale as well.
  if (TYP().sprzedaz() && TYP().ma("FV.XML")) {
    if (const Result<std::string> x = tax::FV_XML(M_RD, M_NRD); !x.ok())
      store::show_failure("Nie zapisalem faktury XML", x.error());
  }
  NOWE_KARTY_DOKUMENTU.clear();
  DRUK_F = false;
  return true;
}

}  // namespace

bool DOW_POPRAWNY() {
  const trade::TypDowodu& t = TYP();
  if (ALLTRIM(M_RD).substr(0, 2) == "BO" || M_SPZ == "B") return true;
  if (M_SPZ == "G" || M_SPZ == "C") {
    if (t.ma("ODBNOTEM") && FILE_X("ODBNOTEM.TXT") && ALLTRIM(M_ODB).empty()) {
      _OKNO_("Pusty ODBIORCA, BLOKADA !");
      _OKNO_("Pusty ODBIORCA, BLOKADA !");
      return false;
    }
    return true;
  }
  if (ALLTRIM(M_ODB).empty() || !SZUKAJ_KONTRAHENTA(M_ODB)) {
    _OKNO_("Spz<>G a brak odb. w katalogu");
    _OKNO_("Jak to rozliczyc ?");
    return false;
  }
  return true;
}

int DD_VAT() {
  xbase::WorkArea* d = dd();
  if (d == nullptr) return 0;
  int podejrzane = 0;
  bool biezace = false;
  std::string tekst =
      "Sprzedaz w podejrzanej stawce vat\r\n" + std::string(80, '=') + "\r\n" +
      " Lp  M INDEKS   NAZWA                          ILOSC     CENA   Stawka_VAT\r\n" +
      std::string(80, '=') + "\r\n";
  bool zalicz = TYP().ma("ZALICZ") || M_ODBIORCA.find("ZALICZ") != std::string::npos;
  store::RecordWalk walk(*d);
  for (walk.top(); walk.more(); walk.next()) {
    const double q = d->num("ILOSC");
    if (q == 0) continue;
    const std::string kod = d->str("PODATEK0");
    if (d->str("NAZWA").find("ZALICZ") != std::string::npos) zalicz = true;
    if (kod == "23" || kod == " 8" || kod == " 5") biezace = true;
    if (kod == "23" || kod == " 8" || kod == " 5" || kod == " 0" || kod == "ZW" || kod == "NP")
      continue;
    ++podejrzane;
    tekst += d->str("LP") + "  " + d->str("MAG") + " " + d->str("INDEKS") + " " +
             PADR(d->str("NAZWA"), 30) +
             TRANSFORM(q, q == NEWROUND(q, 0) ? "@Z 999999   " : "@Z 999999.99") +
             TRANSFORM(d->num("CENA"), "999999.99") + "       " + kod + "\r\n";
  }
  if (!walk.report("Nie sprawdzilem stawek VAT")) return kDdVatBlad;
  if (podejrzane == 0) return 0;
  tekst += std::string(80, '=') + "\r\n" + PADL(std::to_string(podejrzane) + " poz.", 80) + "\r\n";
  std::ofstream out(sys::resolve(PLIK_DRUKU()), std::ios::binary | std::ios::trunc);
  out << tekst;
  if (!out) _OKNO_("Nie moge zapisac " + PLIK_DRUKU(), 2);
  if (!biezace) return podejrzane;
  if (FILE_X("GET_VAT.TXT")) return -1;
  return (TYP().sprzedaz() && M_RD[0] == 'F' && !zalicz) ? -9 : -1;
}

bool JEST_LIMIT(bool z_linii) {
  if (ALLTRIM(M_ODB).empty() || !SZUKAJ_KONTRAHENTA(M_ODB)) return true;
  if (!(J_BLOKOWAC == "T" || !PRAWA(15))) return true;
  if (KLUCZ != 0) return true;
  const double suma = trade::JAKA_WARTOSC(0).value_or(0);
  if (!SZUKAJ_KONTRAHENTA(M_ODB)) return true;
  const auto nadwyzka = trade::NADWYZKA_LIMITU(TYP(), M_SPZ, store::AREA()->record(), suma);
  if (!nadwyzka) return true;
  const double kredyt = store::AREA()->num("KREDYT");
  const double dostepny = kredyt - (*nadwyzka + kredyt - suma);
  if (*nadwyzka > 0) {
    const auto zapis = ekran().save(0, 0, 0, 79);
    say(0, 0,
        PADR("Przekroczony kredyt kupiecki.              Masz do dyspozycji " +
                 TRANSFORM(dostepny, "99999999999.99") + " zl.",
             80));
    ekran().wait(2);
    ekran().restore(zapis);
    _OKNO_("Przekroczony kredyt kupiecki");
    if (rights::M_NR == "0" || M_SPZ == "G" || PRAWA(15)) return true;
    if (ZGODA_SZEFA("Przekroczony kredyt kupiecki", "kredyt kupiecki")) {
      _OKNO_("Wyjątkowo nie blokuję"_cp, 3);
      return true;
    }
    return false;
  }
  if (!z_linii) _OKNO_("Dostępny kredyt: "_cp + TRANSFORM(dostepny, "99999999999.99"), 5);
  return true;
}

bool WYDRUK_DOWODU(const std::string& plik) {
  if (dd() == nullptr) return false;
  // The invoice printout of the print layer, by the type's kind and basis.
  const std::string rodzaj = print::RODZAJ_WYDRUKU();
  const std::string podstawa = M_NB == "B" ? "B" : "N";
  if (Status s = print::INITDRUK(plik); !s) {
    _OKNO_("Nie moge zapisac " + plik, 2);
    return false;
  }
  // A printout stopped with Esc has said so in the file itself; it is shown
  // but no PDF copy is made of it.
  const bool caly = print::FV_FAKTURA(rodzaj, podstawa);
  if (Status s = print::CLOSEDRUK(); !s) {
    _OKNO_("Nie moge zapisac " + plik, 2);
    return false;
  }
  if (!caly) return false;
  // Offers and types marked "PDF" keep a PDF copy; a failure has been shown
  // and leaves the printout itself good.
  static_cast<void>(print::KOPIA_PDF_DOKUMENTU(plik));
  return true;
}

bool DRUKUJ_DOWOD(bool podglad) {
  const trade::TypDowodu& t = TYP();
  if (t.korekta_sprzedazy()) (void)trade::JAKA_WARTOSC(111);  // shown below; failures said there
  if (t.sprzedaz() && M_DATA.year() >= 2011) {
    const int v = DD_VAT();
    if (v > 0 || v == -1) {
      _OKNO_("Sprawdz stawki VAT");
      POKAZ_WYDRUK(PLIK_DRUKU(), "Stawki VAT");
      if (!OKNO("Akceptujesz stawki VAT ?", "N")) return false;
      if (v == -1 && !ZGODA_SZEFA("Akceptujesz stawki VAT ?", "stawki VAT")) return false;
    } else if (v == -9) {
      _OKNO_("ZLE stawki VAT", 4);
      return false;
    } else if (v == kDdVatBlad) {
      return false;  // the failed read was said; back to the lines
    }
  }
  if (!JEST_LIMIT(true)) {
    if (OKNO("Skasowac dowod ?", "N")) {
      (void)porzuc();  // a refusal was said on screen; the document is left either way
      return true;
    }
    return false;
  }
  if (t.sprzedaz() && M_SPZ != "G" && M_SPZ != "B" && M_SPZ != "C" && ALLTRIM(M_ODB).empty()) {
    _OKNO_("Spz<>G a brak odb. w katalogu");
    _OKNO_("Jak to rozliczyc ?");
    say(2, 72, "????????");
    return false;
  }
  const bool nowy_numer = KLUCZ == 0 && !DRUK_F;
  if (nowy_numer) {
    if (!RABAT_KLIENTA()) return false;
    if (!REZERWUJ_NRD(M_RD, M_NRD, DRUK_F)) return false;
    say(2, 13, M_NRD);
  }
  const auto suma = trade::JAKA_WARTOSC(999);
  if (!suma) return false;
  M0_WARTOSC = *suma;
  // The change of a cash sale; cancelled, the number goes back while it is
  // still the type's last.
  if (NOWE_STARE_DOTYCZY() && NOWE_STARE() == -999) {
    if (nowy_numer && ZWOLNIJ_NRD(M_RD, M_NRD)) {
      DRUK_F = false;
    } else if (nowy_numer) {
      _OKNO_("Numer " + ALLTRIM(M_NRD) + " zostaje zajety", 2);
    }
    return false;
  }
  say(24, 48, "DRUK");
  if (!print::DRUKUJ_DOKUMENT(podglad)) return false;
  if ((J_AUTOMAT == "T" || J_AUTO_ZAP == "T") && !t.proforma() && !t.oferta()) {
    return WYJSCIE("T");
  }
  return false;
}

bool WYJSCIE(std::string_view automat, bool esc) {
  const trade::TypDowodu& t = TYP();
  xbase::WorkArea* d = dd();
  const Result<bool> pusty = pusty_dokument();
  if (!pusty.ok()) return store::show_failure("Nie moge czytac pozycji", pusty.error());
  if (d != nullptr && !d->eof() && ALLTRIM(M_SPZ).empty()) {
    _OKNO_("Popraw sposob zaplaty", 2);
    return false;
  }
  if (KLUCZ == 0 && (t.zakup() || t.wewnetrzny()) && d != nullptr) {
    store::RecordWalk walk(*d);
    for (walk.top(); walk.more(); walk.next()) {
      const std::string i = d->str("INDEKS");
      if (i.size() > 5 && i[2] == ':' && i[5] == ':' && !FILE_X("00_00_00.TXT")) {
        _OKNO_("Wcisnac ALT_F4 i zmienic " + i);
        _OKNO_("Wcisnac ALT_F4 i zmienic " + i);
        return false;
      }
      if (d->str("NAZWA").find('\xB1') != std::string::npos) {
        _OKNO_("Popraw nazwy, zapoznaj sie z cenami");
        _OKNO_("Popraw nazwy, zapoznaj sie z cenami");
        return false;
      }
    }
    if (!walk.report("Nie moge czytac pozycji")) return false;
  }
  const auto suma = trade::JAKA_WARTOSC(999);
  if (!suma) return false;  // the total said what failed; nothing is posted without it
  M_WARTOSC = *suma;
  M_WPLATA = (M_SPZ == "G" && ALLTRIM(M_RD).substr(0, 2) != "BO") ? M_WARTOSC : 0;
  if (*pusty) {
    if (KLUCZ == 2) {
      // An emptied correction: the document goes back as it was.
      return porzuc();
    }
    zwroc_numer("1");
    if (!porzuc()) return false;
    return true;
  }
  const bool auto_t = automat == "T";
  if (!auto_t && !OKNO("CZY SKONCZYťES EDYCJE DOWODU ?"_cp, "T")) {
    if (!esc) return false;
    if (!porzuc_wydrukowana()) return false;
    return porzuc();
  }
  bool bez_pytania = auto_t || KLUCZ == 2 || (DRUK_F && J_AUTOMAT == "T" && !t.proforma()) ||
                     ALLTRIM(M_RD).substr(0, 2) == "BO" ||
                     J_NAZWA.find("SKLEP") != std::string::npos;
  if (!bez_pytania && !OKNO("CZY ZAKSIEGOWAC dowod ?", "T")) {
    if (!porzuc_wydrukowana()) return false;
    if (DRUK_F && t.ma("DRUK")) zwroc_numer("4");
    return porzuc();
  }
  return ksieguj();
}

}  // namespace velt::documents
