// The month's document list: the day picker, the filter form, the browser
// over the work table with marks, the printout, opening a document and
// deleting one.
#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents/zaliczki.h"
#include "money/kasa.h"
#include "platform/sys/names.h"
#include "print/dowod.h"
#include "print/drukarka.h"
#include "print/podglad.h"
#include "print/strumien.h"
#include "registers/doc_types.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "tax/fv_xml.h"
#include "tax/ksef_run.h"
#include "trade/ksiegowanie.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/picklist.h"

namespace velt::documents {

using rights::PRAWA;

namespace {

constexpr const char* kDniTygodnia[] = {"niedziela", "poniedzialek", "wtorek", "sroda",
                                        "czwartek",  "piatek",       "sobota"};

// The day picker of the period; 0 for Esc.
Date wybierz_dzien() {
  const auto okres = Period::parse(store::HH_ARC.empty() ? store::HH : store::HH_ARC);
  if (!okres) return Date();
  std::vector<std::string> dni;
  int start = 1;
  for (Date d = okres->first_day(); d <= okres->last_day(); d = d + 1) {
    dni.push_back(d.to_text() + " " + PADR(kDniTygodnia[(d.dow() + 6) % 7], 12));
    if (d == Date::today()) start = static_cast<int>(dni.size());
  }
  const auto zapis = ekran().save(3, 52, 22, 76);
  ekran().box(3, 52, 22, 76, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  ui::PickList lista(4, 53, 21, 75, dni);
  const int n = lista.run(start);
  ekran().restore(zapis);
  if (n == 0) return Date();
  return okres->first_day() + (n - 1);
}

void zapisz_w_logu(const WierszListy& w, const std::string& co) {
  rights::LOG_INCYDENT(ALLTRIM(w.odb) + " " + w.rd + w.nrd + ": " + co, "KAS_RAP", __LINE__);
}

// A cursor over the list's work table. With two-line rows every record
// takes two screen lines: position() is record * 2 + line.
class ListSource final : public ui::BrowseSource {
 public:
  ListSource(xbase::WorkArea& t, int linie) : t_(t), linie_(linie) {}
  void go_top() override {
    (void)t_.go_top();  // a failed move leaves the cursor: moves only
    linia_ = 0;
  }
  void go_bottom() override {
    (void)t_.go_bottom();  // a failed move leaves the cursor: moves only
    linia_ = linie_ - 1;
  }
  long skip(long n) override {
    long moved = 0;
    while (moved != n) {
      const int step = n > 0 ? 1 : -1;
      if (linia_ + step >= 0 && linia_ + step < linie_) {
        linia_ += step;
        moved += step;
        continue;
      }
      const std::uint32_t bylo = t_.recno();
      if (!t_.skip(step).ok()) break;
      if (t_.eof() || t_.bof()) {
        (void)t_.go_to(bylo);  // stays on the last record it reached
        break;
      }
      linia_ = step > 0 ? 0 : linie_ - 1;
      moved += step;
    }
    return moved;
  }
  bool eof() const override { return t_.eof(); }
  long position() const override { return static_cast<long>(t_.recno()) * linie_ + linia_; }
  void go_to(long id) override {
    (void)t_.go_to(static_cast<std::uint32_t>(id / linie_));  // moves only
    linia_ = static_cast<int>(id % linie_);
  }
  int linia() const { return linia_; }
  // The first line of the table's current record.
  void pierwsza_linia() { linia_ = 0; }

 private:
  xbase::WorkArea& t_;
  int linie_;
  int linia_ = 0;
};

// Whether a type lists its documents on two lines (its description holds
// "IMPORT").
bool typ_importu(std::string_view rd) {
  if (ALLTRIM(rd).empty() || !SZUKAJ_RD(PADR(rd, 3))) return false;
  xbase::WorkArea* slow = store::AREA(9);
  return slow != nullptr && slow->str("OPIS").find("IMPORT") != std::string::npos;
}

// The work table's value of a field, "" when it has none.
std::string pole_listy(const xbase::WorkArea& t, const char* nazwa) {
  return t.has(nazwa) ? t.str(nazwa) : std::string();
}

// After a key's work: back on the row the key acted on, or, when that row
// went, on the next one (the last when it was the last).
void po_usunieciu(xbase::WorkArea& t, ListSource& src, std::uint32_t rekord) {
  (void)t.go_to(rekord);  // a failed move leaves the cursor: moves only
  (void)t.skip(1);        // a deleted record is skipped by the move
  if (t.eof()) src.go_bottom();
  src.pierwsza_linia();
}

// The list browser over the work table (already built and open). Two-line
// rows (an "IMPORT" type) put the currency on the second line and start the
// table a row lower.
void DBU_RAP(const std::string& tytul, bool tylko_odczyt, bool dwie_linie) {
  xbase::WorkArea* tabela = TABELA_LISTY();
  if (tabela == nullptr) return;
  xbase::WorkArea& t = *tabela;
  ekran().clear_screen();
  say(0, 0, tytul);
  ListSource src(t, dwie_linie ? 2 : 1);
  src.go_top();
  auto pierwsza = [&] { return !t.eof() && src.linia() == 0; };
  auto puste = [&](int n) { return std::string(static_cast<size_t>(n), ' '); };
  ui::Browser b(dwie_linie ? 3 : 2, 0, 23, 79, src);
  b.freeze(2);
  b.add_column({"Rd ", [&] { return pierwsza() ? t.str("RD") : puste(3); }, 3});
  b.add_column({"     Nrd", [&] { return pierwsza() ? t.str("NRD") : puste(8); }, 8});
  // The partner column: code and name (or delivery place), then the
  // keeper, car, currency and delivery address of the header fields there
  // are, each when set; "!" a row that failed its checks, "K" a document
  // with its e-invoice generated. With any of those fields it takes the
  // room the other columns leave.
  xbase::WorkArea* naglowki = store::AREA(6);
  const bool z_operatorem = naglowki == nullptr || naglowki->has("OPERATOR");
  struct Dodatek {
    const char* pole;
    int szerokosc;
  };
  std::vector<Dodatek> dodatki;
  for (const Dodatek& d :
       {Dodatek{"KOMU", 8}, Dodatek{"AUTO", 8}, Dodatek{"WALUTA", 3}, Dodatek{"ADRES", 50}})
    if (naglowki != nullptr && naglowki->has(d.pole)) dodatki.push_back(d);
  const int szerokosc = dodatki.empty() ? 41 : 49;
  b.add_column(
      {"Kontrahent",
       [&, szerokosc] {
         if (t.eof()) return puste(szerokosc);
         if (src.linia() == 1) {
           if (ALLTRIM(pole_listy(t, "WALUTA")).empty()) return puste(szerokosc);
           return PADR(
               " Waluta: " + pole_listy(t, "WALUTA") +
                   "  Kurs:" + TRANSFORM(t.has("KURS") ? t.num("KURS") : 0, "9999.999999") +
                   "  $$:" + TRANSFORM(t.has("DOLAR") ? t.num("DOLAR") : 0, "99999999999.99"),
               szerokosc);
         }
         std::string dalej;
         for (const Dodatek& d : dodatki) {
           const std::string v = ALLTRIM(pole_listy(t, d.pole));
           if (v.empty() || (std::string_view(d.pole) == "WALUTA" && v == "PLN")) continue;
           dalej += " " + v;
         }
         const int nazwa = std::max(20, szerokosc - 1 - static_cast<int>(dalej.size()));
         const std::string uwaga = ALLTRIM(t.str("UWAGA_LIST"));
         return PADR(PADR(ALLTRIM(t.str("ODB")) + " " + ALLTRIM(t.str("NODB")), nazwa) + dalej,
                     szerokosc - 1) +
                (!uwaga.empty()                    ? "!"
                 : pole_listy(t, "KSEF_TN") == "T" ? "K"
                                                   : " ");
       },
       szerokosc});
  b.add_column({" ", [&] { return pierwsza() ? PADR(t.str("SPZ"), 1) : puste(1); }, 1});
  // The operator's column when the headers carry the operator.
  if (z_operatorem) {
    b.add_column({"   Wartosc",
                  [&] { return pierwsza() ? TRANSFORM(t.num("NETTO"), "99999999.99") : puste(11); },
                  11});
    b.add_column(
        {"O", [&] { return pierwsza() ? PADR(pole_listy(t, "OPERATOR"), 1) : puste(1); }, 1});
  } else {
    b.add_column(
        {"     Wartosc",
         [&] { return pierwsza() ? TRANSFORM(t.num("NETTO"), "9999999999.99") : puste(13); }, 13});
  }
  b.add_column({"\xFB", [&] { return pierwsza() ? PADR(t.str("ZAP"), 1) : puste(1); }, 1});
  b.col_sep("\xB3").head_sep("\xC4");
  say(24, 0,
      tylko_odczyt
          ? std::string(70, ' ') + "ESC-powrot"
          : "F8-Kasowanie dowodow KP,KW,PP,BDW,NOU,NOO                             ESC-powrot");
  bool utracona = false;
  b.on_key([&](ui::Browser& br, int key) {
    if (key == ESC) return ui::BrowseAction::kExit;
    if (t.eof()) return ui::BrowseAction::kContinue;
    const WierszListy r = WIERSZ_LISTY(t);
    const std::uint32_t rekord = t.recno();
    const int linia = src.linia();
    // The keys below call other screens; the work table must still be the
    // one browsed, and the browser goes back to the row.
    auto wroc = [&] {
      if (TABELA_LISTY() != &t) {
        utracona = true;
        return ui::BrowseAction::kExit;
      }
      src.go_to(static_cast<long>(rekord) * (dwie_linie ? 2 : 1) + linia);
      return ui::BrowseAction::kRefresh;
    };
    if (key == ' ') {
      (void)ZAZNACZ_WIERSZ(!r.zaznaczony);  // a failure is said there
      return dwie_linie ? ui::BrowseAction::kRefresh : ui::BrowseAction::kRefreshCurrent;
    }
    if (key == '-') {
      store::RecordWalk walk(t);
      for (walk.top(); walk.more(); walk.next())
        if (!walk.keep(t.put_str("ZAP", " "))) break;
      walk.keep(t.flush());
      if (!walk.ok()) store::show_failure(PLIK_LISTY(), walk.error());
      return wroc();
    }
    if (key == '+') {
      Date data = r.data;
      std::string spz = " ", oper = " ", auto_(8, ' '), komu(8, ' ');
      const auto zapis = ekran().save(9, 20, 16, 60);
      ekran().clear(9, 20, 16, 60);
      ekran().box(9, 20, 16, 60, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
      say(10, 22, "DATA:");
      say(11, 22, "AUTO:");
      say(12, 22, "Kod opiekuna:");
      say(13, 22, "Spz:");
      say(14, 22, "O:");
      ui::Form f;
      f.date(10, 36, data);
      f.text(11, 36, auto_, "@!");
      f.text(12, 36, komu, "@!");
      f.text(13, 36, spz, "!");
      f.text(14, 36, oper, "!");
      const bool ok = f.read() && f.last_key() != ESC;
      ekran().restore(zapis);
      if (!ok) return ui::BrowseAction::kContinue;
      _OKNO_(PADL(std::to_string(ZAZNACZ(data, spz, oper, auto_, komu)), 5) + " pozycji");
      return wroc();
    }
    if (key == ENTER) {
      // The printout of the document in the preview; the failure, if any,
      // has been said.
      const auto zapis = ekran().save_screen();
      (void)WYDRUK_Z_LISTY(r);  // its failure has been shown
      ekran().restore(zapis);
      return wroc();
    }
    if (key == ui::browse_key(F3)) {
      if (r.mag == "0") return ui::BrowseAction::kContinue;
      const auto zapis = ekran().save_screen();
      DBU_DOW(1, r.rd, r.nrd);
      ekran().restore(zapis);
      return wroc();
    }
    if (tylko_odczyt) return ui::BrowseAction::kContinue;
    auto usun_wiersz = [&] {
      if (TABELA_LISTY() != &t) {
        utracona = true;
        return ui::BrowseAction::kExit;
      }
      Status st = t.go_to(rekord);
      if (st.ok()) st = t.delete_record();
      if (st.ok()) st = t.flush();
      if (!st.ok()) store::show_failure(PLIK_LISTY(), st.error());
      po_usunieciu(t, src, rekord);
      return ui::BrowseAction::kRefresh;
    };
    if (key == ui::browse_key(F10)) {
      WierszListy w = r;
      (void)KSEF_WIERSZ(w);  // refusals and failures have told the operator
      if (TABELA_LISTY() == &t && t.has("KSEF_TN") && t.go_to(rekord).ok()) {
        Status st = t.put_str("KSEF_TN", w.ksef_tn);
        if (st.ok()) st = t.flush();
        if (!st.ok()) store::show_failure(PLIK_LISTY(), st.error());
      }
      return wroc();
    }
    if (key == ui::browse_key(console::key_alt_f(10))) {
      (void)KSEF_WSZYSTKIE();  // the count is shown by it
      return wroc();
    }
    const int k8 = ui::browse_key(F8);
    const int ctrl_f8 = ui::browse_key(console::key_ctrl_f(8));
    const int shift_f8 = ui::browse_key(console::key_shift_f(8));
    if (key == k8 || key == ctrl_f8) {
      if (!KAS_RAP(r, key == k8 ? F8 : console::key_ctrl_f(8))) return wroc();
      return usun_wiersz();
    }
    if (key == console::key_alt('Z') && r.mag == "0" && FILE_X("FV_ZAL.TXT")) {
      // A customer's payment of the month booked as an advance on one of
      // the customer's open orders; refusals are said.
      const auto zapis = ekran().save_screen();
      static_cast<void>(ZALICZKA_DOWODU(r.rd, r.nrd));  // said on screen
      ekran().restore(zapis);
      return wroc();
    }
    if (key == console::key_alt('U')) {
      if (!USUN_DUPLIKAT(r)) return wroc();
      return usun_wiersz();
    }
    if (key == shift_f8) {
      if (rights::M_NR != "0" || !OKNO("Skasowac zaznaczone dowody?", "N"))
        return ui::BrowseAction::kContinue;
      if (!ZGODA_AWARYJNA("kasowanie zaznaczonych dowodow")) return ui::BrowseAction::kContinue;
      // The marked rows first, then each deleted with its document.
      std::vector<std::uint32_t> zaznaczone;
      store::RecordWalk walk(t);
      for (walk.top(); walk.more(); walk.next())
        if (t.str("ZAP") == "\xFB") zaznaczone.push_back(t.recno());
      if (!walk.ok()) store::show_failure(PLIK_LISTY(), walk.error());
      int n = 0;
      for (std::uint32_t rec : zaznaczone) {
        if (TABELA_LISTY() != &t || !t.go_to(rec).ok()) break;
        if (!KAS_RAP(WIERSZ_LISTY(t), console::key_shift_f(8), false)) continue;
        ++n;
        if (TABELA_LISTY() != &t) break;
        Status st = t.go_to(rec);
        if (st.ok()) st = t.delete_record();
        if (st.ok()) st = t.flush();
        if (!st.ok()) store::show_failure(PLIK_LISTY(), st.error());
      }
      _OKNO_("Usunieto " + PADL(std::to_string(n), 3) + " dow.");
      if (TABELA_LISTY() != &t) {
        utracona = true;
        return ui::BrowseAction::kExit;
      }
      src.go_top();
      return ui::BrowseAction::kRefresh;
    }
    (void)br;  // unused here
    return ui::BrowseAction::kContinue;
  });
  b.run();
  if (utracona) _OKNO_("Zestawienie zamkniete: " + PLIK_LISTY() + " niedostepny", 2);
}
}  // namespace

namespace {

// A cash document's printout again: the transfer order, the deposit form
// or the cash receipt or payment form, as a copy.
bool druk_kasowy(const WierszListy& w) {
  const std::optional<money::DowodFinansowy> d = money::CZYTAJ_DOWOD_FIN(w.rd, w.nrd);
  if (!d) {
    _OKNO_("Brak dowodu " + ALLTRIM(w.rd) + "-" + ALLTRIM(w.nrd), 2);
    return false;
  }
  const std::string rd = ALLTRIM(w.rd);
  if (rd == "PP" || rd == "PPT")
    return print::VIEW_DRUK([&] { money::DRUK_PP(*d); }, print::plik_podgladu());
  if (rd == "BDW") return print::VIEW_DRUK([&] { money::BDW_DRUK(*d); }, print::plik_podgladu());
  return print::VIEW_DRUK([&] { money::KW_KP_DRUK(*d, "KOPIA"); }, print::plik_podgladu());
}

// A new PDF of a document is offered for sending: the address of the
// partner's card, confirmed or typed, is handed to the outside mailer,
// which runs by its argument vector. A customer whose mail format asks for
// it gets the flat XML invoice with the PDF.
void zaproponuj_wysylke(const WierszListy& w, const std::string& pdf) {
  if (!OKNO("Wyslac na e_mail ?", "N")) return;
  std::string adres(40, ' ');
  print::FormatPoczty format;
  if (SZUKAJ_KONTRAHENTA(w.odb)) {
    const xbase::WorkArea* k = store::AREA();
    if (k->has("E_MAIL")) adres = PADR(TRIM(k->str("E_MAIL")), 40);
    format = print::FORMAT_POCZTY(k->has("E_UWAGI") ? k->str("E_UWAGI") : "", k->has("BODB") ? k->str("BODB") : "");
  }
  const auto zapis = ekran().save(10, 10, 12, 70);
  ekran().clear(10, 10, 12, 70);
  ekran().box(10, 10, 12, 70, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA");
  say(11, 12, "e_mail:");
  ui::Form f;
  f.text(11, 20, adres, std::string(40, 'X'));
  const bool ok = f.read() && f.last_key() != ESC;
  ekran().restore(zapis);
  if (!ok) return;
  const std::string dokument = TRIM(w.rd) + "-" + ALLTRIM(w.nrd);
  std::vector<std::string> zalaczniki = {pdf};
  if (format.xml && w.s_z == "S") {
    if (const Result<std::string> x = tax::FV_XML(w.rd, w.nrd, tax::PLIK_FV_XML(w.rd, w.nrd), w.data); x) {
      zalaczniki.push_back(*x);
    } else {
      _OKNO_("Nie zapisalem faktury XML " + dokument, 3);
      _OKNO_(x.error().reason, 3);
    }
  }
  if (Status st = print::WYSLIJ_POCZTA(ALLTRIM(adres), "Faktura " + dokument, "Pozdrawiam", zalaczniki);
      !st.ok()) {
    _OKNO_("Nie wyslano " + dokument + ": " + st.error().message(), 3);
    return;
  }
  _OKNO_("Wyslano " + pdf + " na " + ALLTRIM(adres), 2);
}

}  // namespace

bool WYDRUK_Z_LISTY(const WierszListy& w) {
  if (w.mag == "0") return druk_kasowy(w);
  const std::string plik = PLIK_DRUKU();
  // A PDF kept of the document before is set aside while the printout
  // writes its new one, and put back when none is written.
  const std::string pdf = "PDF\\" + TRIM(w.rd) + "_" + ALLTRIM(w.nrd) + ".PDF";
  const std::string odlozony = "PDF\\" + TRIM(w.rd) + "_" + ALLTRIM(w.nrd) + ".BAK";
  const std::optional<sys::fs::path> stary = sys::find_any_case(pdf);
  if (stary) {
    std::error_code ec;
    sys::fs::rename(*stary, sys::resolve(odlozony), ec);
    if (ec) {
      _OKNO_("Nie odlozylem " + pdf + ": " + ec.message(), 3);
      return false;
    }
  }
  // A trade document is loaded for viewing (nothing changes) and printed.
  const int klucz = KLUCZ;
  KLUCZ = 1;
  M_RD = PADR(w.rd, 3);
  M_NRD = PADL(ALLTRIM(w.nrd), 8);
  TYP_ODSWIEZ();
  bool ok = trade::REP_D_WITH_DOW().ok;
  if (ok) {
    NAGLOWEK_DO_KONTRAHENTA();
    xbase::WorkArea* dd = store::AREA(4);
    if (dd != nullptr && dd->go_top().ok() && !dd->eof() && !ALLTRIM(dd->str("NB")).empty())
      M_NB = dd->str("NB");
    ok = WYDRUK_DOWODU(plik);
  }
  KLUCZ = klucz;
  if (xbase::WorkArea* dd = store::AREA(4); dd != nullptr) {
    if (Status st = dd->zap(); !st.ok())
      store::show_failure("Nie moge oproznic tabeli pozycji dowodu", st.error());
  }
  const bool nowy = sys::find_any_case(pdf).has_value();
  if (stary && !nowy) {
    std::error_code ec;
    sys::fs::rename(sys::resolve(odlozony), *stary, ec);
    if (ec) _OKNO_("Plik " + pdf + " zostal jako " + odlozony + ": " + ec.message(), 3);
  }
  if (ok) POKAZ_WYDRUK(plik, "Wydruk dowodu");
  if (ok && nowy) zaproponuj_wysylke(w, pdf);
  return ok;
}

double NETTO_LISTY(const WartosciNaglowka& n) {
  const std::string rd = ALLTRIM(n.rd);
  if (n.s_z == "X" || n.s_z == "Y") return n.suma_linii;
  if (PADR(n.mag, 1) == "0") return n.kwota;
  if (rd == "PR+" || rd == "PR-") return n.wartosc0;
  if (n.s_z == "Z") return n.netto + n.vat + n.reszta;
  if (n.s_z == "S") return n.netto + n.vat + n.reszta + n.reszta_p;
  return n.netto + n.vat;
}

namespace {

std::string bez_kresek(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '-' && c != ' ') out += c;
  return out;
}

bool rowne_lub_puste(const std::string& filtr, const std::string& pole) {
  return ALLTRIM(filtr).empty() || ALLTRIM(filtr) == ALLTRIM(pole);
}

}  // namespace

bool W_FILTRZE(const WierszListy& w, const FiltrListy& f) {
  if (!rowne_lub_puste(f.rd, w.rd) || !rowne_lub_puste(f.spz, w.spz)) return false;
  // A cash desk lists only its operator's cash documents.
  if (rights::TOJESTKASA && !(PADR(w.oper, 1) == PADR(rights::M_NR, 1) && PADR(w.spz, 1) == "G"))
    return false;
  if (!ALLTRIM(f.operatorzy).empty() &&
      (ALLTRIM(w.oper).empty() || ALLTRIM(f.operatorzy).find(ALLTRIM(w.oper)) == std::string::npos))
    return false;
  // The header's tax number must be one of those typed.
  if (!ALLTRIM(f.nip).empty()) {
    const std::string nip = bez_kresek(w.regon);
    if (nip.empty() || bez_kresek(f.nip).find(nip) == std::string::npos) return false;
  }
  return rowne_lub_puste(f.odb, w.odb) && rowne_lub_puste(f.komu, w.komu) &&
         rowne_lub_puste(f.auto_, w.auto_) && rowne_lub_puste(f.kier, w.kier) &&
         rowne_lub_puste(f.trasa, w.trasa);
}

bool FILTR_LISTY(FiltrListy& f) {
  const auto zapis = ekran().save(7, 20, 17, 64);
  ekran().clear(7, 20, 17, 64);
  ekran().box(7, 20, 17, 64, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  xbase::WorkArea* h = store::AREA(6);
  const bool komu_wyk = h != nullptr && h->has("KOMU_WYK");
  const bool z_auto = FILE_X("AUTO.TXT");
  ui::Form form;
  int r = 8;
  say(r, 22, "FILTR dla rd    ");
  form.text(r++, 39, f.rd, "!!!");
  say(r, 22, "Kod kontrahenta:");
  form.text(r++, 39, f.odb, "@!");
  say(r, 22, "Nr operatorow  :");
  form.text(r++, 39, f.operatorzy, "@!");
  say(r, 22, komu_wyk ? "Komu przypisano:" : "Kod opiekuna   :");
  form.text(r++, 39, f.komu, "@!");
  if (z_auto) {
    say(r, 22, "AUTO           :");
    form.text(r++, 39, f.auto_, "@!");
  }
  say(r, 22, "Spz            :");
  form.text(r++, 39, f.spz, "!");
  say(r, 22, "Kierunek       :");
  form.text(r++, 39, f.kier, "@!");
  say(r, 22, "Kod grupy/trasy:");
  form.text(r++, 39, f.trasa, "@!");
  say(r, 22, "NIP            :");
  form.text(r++, 39, f.nip, "@S24");
  const bool ok = form.read();
  ekran().restore(zapis);
  return ok && form.last_key() != ESC;
}

bool USUN_DUPLIKAT(const WierszListy& w) {
  if (w.uwaga != "duplikat") return false;
  if (!PRAWA(1)) {
    _OKNO_("ZBYT MAŁE PRAWA !!!"_cp);
    return false;
  }
  const std::string nazwa = ALLTRIM(w.rd) + "-" + ALLTRIM(w.nrd);
  if (!OKNO("Usunac podwojny naglowek " + nazwa + " ?", "N")) return false;
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr || !store::SELECT(6) || !h->go_to(w.rekord).ok() || h->str("RD") != w.rd ||
      h->str("NRD") != w.nrd) {
    _OKNO_("Nie ma juz naglowka " + nazwa, 2);
    return false;
  }
  if (!store::REC_LOCK(15)) {
    _OKNO_("Naglowek " + nazwa + " zajety przez inne stanowisko", 2);
    return false;
  }
  bool ok = (!h->has("ZAP") || h->put_str("ZAP", "2").ok()) &&
            (!h->has("OPERATOR") || h->put_str("OPERATOR", rights::M_NR).ok()) &&
            (!h->has("R_DATA") || h->put_date("R_DATA", Date::today().to_dbf()).ok()) &&
            (!h->has("R_CZAS") || h->put_str("R_CZAS", store::TIME()).ok()) &&
            h->delete_record().ok();
  if (!h->unlock().ok()) ok = false;
  if (!ok) {
    _OKNO_("Nie usunalem naglowka " + nazwa, 2);
    return false;
  }
  rights::LOG_INCYDENT(
      w.rd + w.nrd + ": usuniety podwojny naglowek (rekord " + std::to_string(w.rekord) + ")",
      "USUN_DUPLIKAT", __LINE__);
  return true;
}

bool KAS_RAP(const WierszListy& w, int klawisz, bool pytaj) {
  if (klawisz == F8) {
    if (!PRAWA(1)) {
      _OKNO_("ZBYT MAŁE PRAWA !!!"_cp);
      return false;
    }
    if (w.mag != "0") return false;
  }
  if (klawisz == console::key_ctrl_f(8) && !ZGODA_AWARYJNA("kasowanie dowodu " + w.rd + w.nrd)) {
    return false;
  }
  const std::string nazwa = ALLTRIM(w.rd) + "-" + ALLTRIM(w.nrd);
  if (pytaj && !OKNO("Skasowac dowod " + nazwa + " ?", "N")) return false;
  _OKNO_("Kasuje dowod " + w.rd + w.nrd);
  if (w.mag == "0" && money::KOD_FINANSOWY(w.rd) && !ALLTRIM(w.odb).empty()) {
    // A cash document goes the way of the cash desk: its entry, the
    // partner's totals and the header in one unit, and the last number of
    // its series given back (an earlier one leaves a gap).
    std::optional<money::DowodFinansowy> d = money::CZYTAJ_DOWOD_FIN(w.rd, w.nrd);
    if (!d) {
      _OKNO_("Nie ma juz dowodu " + nazwa, 2);
      return false;
    }
    d->kwota = 0;
    const money::WynikZapisu z = money::ZAPISZ_DOWOD_FIN(*d, true, true);
    if (!z.ok || !z.skasowany) return false;
  } else {
    // The lines are named before they go; a trade document without lines
    // is said, and its header still deleted.
    if (xbase::WorkArea* dow = store::AREA(5); w.mag != "0" && dow != nullptr) {
      const Result<bool> linie = SZUKAJ_W(*dow, 1, w.rd + w.nrd);
      if (!linie.ok()) return store::show_failure("Pozycje " + nazwa, linie.error());
      _OKNO_((*linie ? "Kasuje dow " : "NIE ma dow ") + w.rd + w.nrd, *linie ? 1 : 2);
    }
    const trade::WynikKsiegowania r = trade::KASUJ_DOWOD(w.rd, w.nrd);
    if (!r.ok) return false;
  }
  rights::KantDowod k;
  k.data = w.data, k.rd = w.rd, k.nrd = w.nrd, k.wartosc = w.netto, k.kontrahent = w.nodb,
  k.kod = w.odb;
  if (!rights::TWORZ_KANT(1, k)) _OKNO_("Nie moge zapisac logu operatora", 2);
  zapisz_w_logu(w, " kasuje dowod, ");
  return true;
}

void OTB_RAP(bool tylko_odczyt) {
  const Date d = wybierz_dzien();
  if (d.empty()) return;
  FiltrListy filtr;
  if (!FILTR_LISTY(filtr)) return;
  // The work table lives while the list is shown; its marks go with it.
  if (BUDUJ_LISTE(d, {}, filtr) >= 0)
    DBU_RAP("Zestawienie z " + d.to_text(), tylko_odczyt || !store::HH_ARC.empty(),
            typ_importu(filtr.rd));
  ZAMKNIJ_TABELE_LISTY();
}

void OTB_RAP_RD() {
  std::string rd = "   ";
  const auto zapis = ekran().save(10, 20, 12, 60);
  say(11, 22, "Rodzaj dowodu:");
  ui::Form f;
  f.text(11, 37, rd, "!!!");
  const bool ok = f.read();
  ekran().restore(zapis);
  if (!ok || ALLTRIM(rd).empty()) return;
  FiltrListy filtr;
  if (!FILTR_LISTY(filtr)) return;
  if (BUDUJ_LISTE(Date(), rd, filtr) >= 0)
    DBU_RAP("Zestawienie " + rd, !store::HH_ARC.empty(), typ_importu(rd));
  ZAMKNIJ_TABELE_LISTY();
}

bool KSEF_DOWODU(const WierszListy& w, bool podglad) {
  if (!KSEF_GENERUJ) {
    _OKNO_("Pliki KSeF nie sa jeszcze generowane", 2);
    return false;
  }
  return KSEF_GENERUJ(DokumentKsef{w.data, w.rd, w.nrd, w.s_z}, podglad);
}

namespace {

// The header's e-invoice mark as it is now in "dowod".
std::string znak_ksef(const WierszListy& w) {
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr || !h->has("KSEF_TN") || !h->go_to(w.rekord).ok()) return w.ksef_tn;
  if (h->str("RD") != w.rd || h->str("NRD") != w.nrd) return w.ksef_tn;
  return h->str("KSEF_TN");
}

}  // namespace

bool KSEF_WIERSZ(WierszListy& w) {
  if (w.mag == "0") return false;
  if (w.ksef_tn == "T") {
    _OKNO_("DOWOD wyslany do KSeF", 5);
    if (!ZGODA_AWARYJNA("ponowny plik KSeF " + w.rd + w.nrd)) return false;
  }
  const bool ok = KSEF_DOWODU(w, true);
  w.ksef_tn = znak_ksef(w);
  if (ok)
    rights::LOG_INCYDENT(ALLTRIM(w.odb) + " " + w.rd + w.nrd + ": plik KSeF", "KSEF_WIERSZ",
                         __LINE__);
  return ok;
}

int KSEF_WSZYSTKIE() {
  if (!KSEF_GENERUJ) {
    _OKNO_("Pliki KSeF nie sa jeszcze generowane", 2);
    return 0;
  }
  xbase::WorkArea* t = TABELA_LISTY();
  if (t == nullptr) return 0;
  // The rows of reported types still without their e-invoice, with their
  // places in the work table; then each made, its mark read back from the
  // header and the row marked.
  std::vector<WierszListy> wiersze;
  std::vector<std::uint32_t> miejsca;
  store::RecordWalk walk(*t);
  for (walk.top(); walk.more(); walk.next()) {
    WierszListy w = WIERSZ_LISTY(*t);
    if (!ALLTRIM(w.ksef_tn).empty() || w.mag == "0" || !SZUKAJ_RD(w.rd)) continue;
    xbase::WorkArea* slow = store::AREA(9);
    if (slow == nullptr || !slow->has("KSEF_TN") || slow->str("KSEF_TN") != "T") continue;
    wiersze.push_back(std::move(w));
    miejsca.push_back(t->recno());
  }
  if (!walk.ok()) store::show_failure(PLIK_LISTY(), walk.error());
  int n = 0;
  // The period's tables are opened once for all the documents.
  const tax::KsefRun run;
  for (WierszListy& w : wiersze) {
    const std::uint32_t rec = miejsca[static_cast<size_t>(&w - wiersze.data())];
    if (!KSEF_DOWODU(w, false)) continue;
    if (TABELA_LISTY() != t || !t->go_to(rec).ok()) break;
    store::Writes z;
    if (t->has("KSEF_TN")) z += t->put_str("KSEF_TN", znak_ksef(w));
    z += t->put_str("ZAP", "\xFB");
    z += t->flush();
    if (!z.ok()) store::show_failure(PLIK_LISTY(), z.status().error());
    ++n;
  }
  ekran().wait(0.5);
  if (KSEF_CSV) KSEF_CSV();
  _OKNO_("Pliki KSeF: " + PADL(std::to_string(n), 3) + " dow.", 2);
  return n;
}

void OTB_DOWODY() {
  const auto zapis = ekran().save(8, 30, 11, 42);
  ekran().box(8, 30, 11, 42, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  ui::PickList m(9, 31, 10, 41, {" wg. dat ", " wg. rd  "});
  const int n = m.run();
  ekran().restore(zapis);
  if (n == 1) OTB_RAP();
  if (n == 2) OTB_RAP_RD();
}

}  // namespace velt::documents
