// The month's document list: by day or by type, with marks, the printout,
// opening a document and deleting one.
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
#include "documents/zaliczki.h"
#include "documents/wspolne.h"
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

// The sum of WARTOSC of a document's lines; the error of a failed read.
Result<double> suma_linii(const std::string& rd, const std::string& nrd) {
  xbase::WorkArea* dow = store::AREA(5);
  if (dow == nullptr) return make_error("dow", "tabela nie jest otwarta");
  const Result<bool> jest = SZUKAJ_W(*dow, 1, rd + nrd);
  if (!jest.ok()) return jest.error();
  double s = 0;
  store::RecordWalk walk(*dow);
  for (; *jest && walk.more() && dow->str("RD") == rd && dow->str("NRD") == nrd; walk.next())
    s += dow->num("WARTOSC");
  if (!walk.ok()) return walk.error();
  return s;
}

double pole(const xbase::WorkArea& a, const char* nazwa) {
  return a.has(nazwa) ? a.num(nazwa) : 0;
}

// The row of the current header of "dowod". A failed read of the lines or
// of the customer's card marks the row and keeps the first failure in
// `blad` (shown once, after the list is built).
WierszListy wiersz(xbase::WorkArea& h, Status& blad) {
  WierszListy w;
  w.rekord = h.recno();
  w.rd = h.str("RD");
  w.nrd = h.str("NRD");
  w.odb = h.str("ODB");
  w.nodb = h.str("NODB");
  w.spz = h.str("SPZ");
  w.mag = h.str("MAG");
  w.oper = h.has("OPERATOR") ? h.str("OPERATOR") : std::string();
  w.r_p = h.str("R_P");
  w.s_z = h.str("S_Z");
  w.kto = h.has("KTO") ? h.str("KTO") : std::string();
  w.zap2 = h.has("ZAP") ? h.str("ZAP") : std::string();
  const std::string d = h.date("DATA");
  w.data = Date::from_dbf(d);
  w.komu = h.has("KOMU") ? h.str("KOMU") : std::string();
  w.auto_ = h.has("AUTO") ? h.str("AUTO") : std::string();
  w.kier = h.has("KIER") ? h.str("KIER") : std::string();
  w.regon = h.has("REGON") ? h.str("REGON") : std::string();
  w.ksef_tn = h.has("KSEF_TN") ? h.str("KSEF_TN") : std::string();
  auto zapamietaj = [&](const Error& e) {
    if (blad.ok()) blad = Status(e);
    w.uwaga = "blad odczytu";
  };
  // A sale to a customer: the delivery place instead of the name, and the
  // card's keeper, car and direction where the header has none (shown
  // only: the list writes nothing).
  if (w.kto == "O" || ALLTRIM(w.kto).empty()) {
    xbase::WorkArea* zo = store::AREA(3);
    const Result<bool> karta_jest =
        zo != nullptr ? SZUKAJ_W(*zo, 1, PADR(w.odb, 8)) : Result<bool>(false);
    if (!karta_jest.ok()) {
      zapamietaj(karta_jest.error());
    } else if (*karta_jest) {
      auto karta = [&](const char* pole) { return zo->has(pole) ? zo->str(pole) : std::string(); };
      if (w.s_z == "S" && !ALLTRIM(karta("MIEJSCE")).empty())
        w.nodb = TRIM(karta("MIEJSCE")) + " " + TRIM(karta("MIEJSCE2"));
      if (ALLTRIM(w.komu).empty()) w.komu = karta("KOMU");
      if (ALLTRIM(w.auto_).empty()) w.auto_ = karta("AUTO");
      if (ALLTRIM(w.kier).empty()) w.kier = karta("KIER");
      w.trasa = karta("TRASA");
    }
  }
  if (w.data.empty() && !ALLTRIM(d).empty()) w.uwaga = "zla data";
  WartosciNaglowka n;
  n.rd = w.rd, n.s_z = w.s_z, n.mag = w.mag;
  n.netto = pole(h, "NETTO"), n.vat = pole(h, "VAT"), n.reszta = pole(h, "RESZTA");
  n.reszta_p = pole(h, "RESZTA_P"), n.kwota = pole(h, "KWOTA"), n.wartosc0 = pole(h, "WARTOSC0");
  if (n.s_z == "X" || n.s_z == "Y") {
    const Result<double> suma = suma_linii(w.rd, w.nrd);
    if (suma.ok()) {
      n.suma_linii = *suma;
    } else {
      zapamietaj(suma.error());
    }
  }
  w.netto = NETTO_LISTY(n);
  if (!SZUKAJ_RD(w.rd)) {
    w.uwaga = "nieznany typ";
  } else if (xbase::WorkArea* slow = store::AREA(9); slow != nullptr && slow->has("KSEF_TN")) {
    w.typ_ksef = slow->str("KSEF_TN") == "T";
  }
  return w;
}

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

// The list browser over the rows.
void DBU_RAP(std::vector<WierszListy>& wiersze, const std::string& tytul, bool tylko_odczyt) {
  ekran().clear_screen();
  say(0, 0, tytul);
  ui::VectorSource src([&] { return static_cast<long>(wiersze.size()); });
  auto w = [&]() -> WierszListy* {
    const long i = src.position();
    return (i < 0 || i >= static_cast<long>(wiersze.size())) ? nullptr : &wiersze[i];
  };
  ui::Browser b(2, 0, 23, 79, src);
  b.add_column({"Rd ", [&] { return w() ? w()->rd : std::string(3, ' '); }, 3});
  b.add_column({"     Nrd", [&] { return w() ? w()->nrd : std::string(8, ' '); }, 8});
  b.add_column({"Kontrahent",
                [&] {
                  // "!" a header that fails its checks, "K" its e-invoice generated.
                  if (w() == nullptr) return std::string(41, ' ');
                  return PADR(ALLTRIM(w()->odb) + " " + ALLTRIM(w()->nodb), 40) +
                         (!w()->uwaga.empty()   ? "!"
                          : w()->ksef_tn == "T" ? "K"
                                                : " ");
                },
                41});
  b.add_column({" ", [&] { return w() ? PADR(w()->spz, 1) : std::string(" "); }, 1});
  // The operator's column when the headers carry the operator.
  xbase::WorkArea* naglowki = store::AREA(6);
  if (naglowki == nullptr || naglowki->has("OPERATOR")) {
    b.add_column({"   Wartosc",
                  [&] { return w() ? TRANSFORM(w()->netto, "99999999.99") : std::string(11, ' '); },
                  11});
    b.add_column({"O", [&] { return w() ? PADR(w()->oper, 1) : std::string(" "); }, 1});
  } else {
    b.add_column(
        {"     Wartosc",
         [&] { return w() ? TRANSFORM(w()->netto, "9999999999.99") : std::string(13, ' '); }, 13});
  }
  b.add_column(
      {"\xFB", [&] { return w() && w()->zaznaczony ? std::string("\xFB") : std::string(" "); }, 1});
  b.col_sep("\xB3").head_sep("\xC4");
  say(24, 0,
      tylko_odczyt
          ? std::string(70, ' ') + "ESC-powrot"
          : "F8-Kasowanie dowodow KP,KW,PP,BDW,NOU,NOO                             ESC-powrot");
  b.on_key([&](ui::Browser& br, int key) {
    WierszListy* r = w();
    if (key == ESC) return ui::BrowseAction::kExit;
    if (r == nullptr) return ui::BrowseAction::kContinue;
    if (key == ' ') {
      r->zaznaczony = !r->zaznaczony;
      return ui::BrowseAction::kRefreshCurrent;
    }
    if (key == '-') {
      for (WierszListy& x : wiersze) x.zaznaczony = false;
      return ui::BrowseAction::kRefresh;
    }
    if (key == '+') {
      Date data = r->data;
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
      _OKNO_(PADL(std::to_string(ZAZNACZ(wiersze, data, spz, oper, auto_, komu)), 5) + " pozycji");
      return ui::BrowseAction::kRefresh;
    }
    if (key == ENTER) {
      // The printout of the document in the preview; the failure, if any,
      // has been said.
      const auto zapis = ekran().save_screen();
      (void)WYDRUK_Z_LISTY(*r);  // its failure has been shown
      ekran().restore(zapis);
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(F3)) {
      if (r->mag == "0") return ui::BrowseAction::kContinue;
      const auto zapis = ekran().save_screen();
      DBU_DOW(1, r->rd, r->nrd);
      ekran().restore(zapis);
      return ui::BrowseAction::kRefresh;
    }
    if (tylko_odczyt) return ui::BrowseAction::kContinue;
    if (key == ui::browse_key(F10)) {
      (void)KSEF_WIERSZ(*r);  // refusals and failures have told the operator
      return ui::BrowseAction::kRefreshCurrent;
    }
    if (key == ui::browse_key(console::key_alt_f(10))) {
      (void)KSEF_WSZYSTKIE(wiersze);  // the count is shown by it
      return ui::BrowseAction::kRefresh;
    }
    const int k8 = ui::browse_key(F8);
    const int ctrl_f8 = ui::browse_key(console::key_ctrl_f(8));
    const int shift_f8 = ui::browse_key(console::key_shift_f(8));
    if (key == k8 || key == ctrl_f8) {
      if (KAS_RAP(*r, key == k8 ? F8 : console::key_ctrl_f(8))) {
        wiersze.erase(wiersze.begin() + src.position());
        if (src.position() >= static_cast<long>(wiersze.size())) src.go_bottom();
      }
      return ui::BrowseAction::kRefresh;
    }
    if (key == console::key_alt('Z') && r->mag == "0" && FILE_X("FV_ZAL.TXT")) {
      // A customer's payment of the month booked as an advance on one of
      // the customer's open orders; refusals are said.
      const auto zapis = ekran().save_screen();
      static_cast<void>(ZALICZKA_DOWODU(r->rd, r->nrd));  // said on screen
      ekran().restore(zapis);
      return ui::BrowseAction::kRefresh;
    }
    if (key == console::key_alt('U')) {
      if (USUN_DUPLIKAT(*r)) {
        wiersze.erase(wiersze.begin() + src.position());
        if (src.position() >= static_cast<long>(wiersze.size())) src.go_bottom();
      }
      return ui::BrowseAction::kRefresh;
    }
    if (key == shift_f8) {
      if (rights::M_NR != "0" || !OKNO("Skasowac zaznaczone dowody?", "N"))
        return ui::BrowseAction::kContinue;
      if (!ZGODA_AWARYJNA("kasowanie zaznaczonych dowodow")) return ui::BrowseAction::kContinue;
      int n = 0;
      for (size_t i = 0; i < wiersze.size();) {
        if (wiersze[i].zaznaczony && KAS_RAP(wiersze[i], console::key_shift_f(8), false)) {
          wiersze.erase(wiersze.begin() + static_cast<long>(i));
          ++n;
        } else {
          ++i;
        }
      }
      _OKNO_("Usunieto " + PADL(std::to_string(n), 3) + " dow.");
      src.go_top();
      return ui::BrowseAction::kRefresh;
    }
    (void)br;  // unused here
    return ui::BrowseAction::kContinue;
  });
  b.run();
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

std::vector<WierszListy> KOP_DDMMRR(const Date& dzien, std::string_view rd,
                                    const FiltrListy& filtr) {
  std::vector<WierszListy> out;
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr) return out;
  const bool wg_rd = !rd.empty();
  const std::string kod = PADR(rd, 3);
  const Result<bool> start = SZUKAJ_W(*h, wg_rd ? 1 : 2, wg_rd ? kod : dzien.to_dbf());
  if (!start.ok()) {
    store::show_failure("Nie moge czytac naglowkow dowodow", start.error());
    return out;
  }
  if (!*start) return out;
  std::map<std::string, int> widziane;
  int duplikaty = 0;
  Status blad_wiersza;
  store::RecordWalk walk(*h);
  for (; walk.more(); walk.next()) {
    if (wg_rd ? h->str("RD") != kod : h->date("DATA") != dzien.to_dbf()) break;
    if (!PRAWA(7) && RD_UKRYTY(h->str("RD"))) continue;
    WierszListy w = wiersz(*h, blad_wiersza);
    if (!W_FILTRZE(w, filtr)) continue;
    const std::string klucz = w.rd + w.nrd;
    if (++widziane[klucz] > 1 && ALLTRIM(w.mag) != "" && w.mag != "0") {
      // Duplicates are shown and logged; only an explicit repair removes them.
      w.uwaga = "duplikat";
      ++duplikaty;
      // An archived month is only read: nothing is written, not even the log.
      if (store::HH_ARC.empty())
        rights::LOG_INCYDENT(
            w.rd + w.nrd + ": podwojny naglowek w dowod (rekord " + std::to_string(w.rekord) + ")",
            "KOP_DDMMRR", __LINE__);
    }
    out.push_back(std::move(w));
  }
  // A failed read ends the list where it happened, and the operator is told.
  if (!walk.ok()) store::show_failure("Zestawienie niepelne", walk.error());
  if (!blad_wiersza.ok()) store::show_failure("Wiersze oznaczone !", blad_wiersza.error());
  if (duplikaty > 0)
    _OKNO_("Podwojne naglowki: " + std::to_string(duplikaty) + " (zapisane w logu)", 2);
  return out;
}

int ZAZNACZ(std::vector<WierszListy>& wiersze, const Date& data, std::string_view spz,
            std::string_view oper, std::string_view auto_, std::string_view komu) {
  int n = 0;
  for (WierszListy& x : wiersze) {
    x.zaznaczony = (data.empty() || x.data == data) &&
                   (ALLTRIM(spz).empty() || PADR(x.spz, 1) == PADR(spz, 1)) &&
                   (ALLTRIM(oper).empty() || PADR(x.oper, 1) == PADR(oper, 1)) &&
                   (ALLTRIM(auto_).empty() || ALLTRIM(x.auto_) == ALLTRIM(auto_)) &&
                   (ALLTRIM(komu).empty() || ALLTRIM(x.komu) == ALLTRIM(komu));
    if (x.zaznaczony) ++n;
  }
  return n;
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
  std::vector<WierszListy> w = KOP_DDMMRR(d, {}, filtr);
  DBU_RAP(w, "Zestawienie z " + d.to_text(), tylko_odczyt || !store::HH_ARC.empty());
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
  std::vector<WierszListy> w = KOP_DDMMRR(Date(), rd, filtr);
  DBU_RAP(w, "Zestawienie " + rd, !store::HH_ARC.empty());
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

int KSEF_WSZYSTKIE(std::vector<WierszListy>& wiersze) {
  if (!KSEF_GENERUJ) {
    _OKNO_("Pliki KSeF nie sa jeszcze generowane", 2);
    return 0;
  }
  int n = 0;
  // The period's tables are opened once for all the documents.
  const tax::KsefRun run;
  for (WierszListy& w : wiersze) {
    if (!w.typ_ksef || !ALLTRIM(w.ksef_tn).empty() || w.mag == "0") continue;
    if (!KSEF_DOWODU(w, false)) continue;
    w.ksef_tn = znak_ksef(w);
    w.zaznaczony = true;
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
