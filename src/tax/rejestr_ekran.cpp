// The dialogs of the VAT registers: what to print, the repairs step, then
// the printout into the workstation's print file and its preview.
#include "core/codepage.h"
#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "tax/rejestr_wspolne.h"
#include "tax/rejestry.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::tax {

using namespace rejestr;

namespace {

// Defaults of the forms: the first day of the period; today in the current
// month, else the period's last day.
Date pierwszy_dzien() { return okres_rejestru().first_day(); }
Date ostatni_dzien() {
  const Period p = okres_rejestru();
  return p == Period::of(Date::today()) ? Date::today() : p.last_day();
}
// An empty date fails before Period::of is taken. The form validators use this check so that both
// ends of a range stay inside the register's period.
bool w_okresie(const Date& d) { return !d.empty() && Period::of(d) == okres_rejestru(); }

// The workstation's STACJA value, converted by STR2, goes into the name. Each workstation
// therefore writes and previews its own file under rob.
std::string plik_wydruku() { return "rob\\wydruk" + STR2(store::STACJA) + ".prn"; }

// Whether a line of the code lies in the range.
bool sa_linie(const std::string& rd, const Date& od, const Date& do_) {
  // Returns false when the line table is not open or the order or seek fails. A read problem
  // therefore reports as "no lines", and the callers show it as a missing code.
  xbase::WorkArea* dow = store::AREA(kSlotDow);
  if (dow == nullptr) return false;
  // Order 2 is walked from the start date. The loop below treats it as date order and stops at the
  // first line dated after the range end.
  if (!dow->set_order(2).ok() || !dow->seek(od.to_dbf(), true).ok()) return false;
  store::RecordWalk walk(*dow);
  const std::string koniec = do_.to_dbf();
  for (; walk.more(); walk.next()) {
    if (dow->date("DATA") > koniec) break;
    // RD is compared with the code as given. Callers pad it to three characters first, so "FV"
    // must arrive as "FV ".
    if (dow->str("RD") == rd) return true;
  }
  return false;
}

// The line table goes back to its first order at the top; the warehouse to
// the main one.
void porzadek_po_wydruku() {
  // Runs after each printout of REJ_FV_PZ, REJE_FV and REJE_PZ. NAGLOWKI_BEZ_LINII and the scans
  // leave the line table on other orders.
  if (xbase::WorkArea* dow = store::AREA(kSlotDow)) {
    // Positioning for the next user; a failure shows on that user's first read.
    (void)dow->set_order(1);  // position only
    (void)dow->go_top();  // position only
  }
  // The warehouse is reset even when the line table is not open.
  M_MAG = J_MAG_GLOW;
}

}  // namespace

// Makes the same three checks as REJ_FV_PZ, in the same order, but returns the message instead of
// showing it. An empty result means the register can be printed. Example: code "FV" is padded to
// "FV " before the type lookup.
std::string SPRAWDZ_REJESTR(const OpcjeRejestru& o) {
  Zrodla z;
  const std::string rd = PADR(o.rd, 3);
  const Typ& t = z.typ(rd);
  if (!t.jest) return "BRAK " + rd + " W PARAMETRACH DOWODOW";
  const std::string rs = t.rodzaj();
  // The type must be one of the four kinds, or carry " 50/50 " (with its spaces) in its
  // description.
  if (rs != "RS" && rs != "KS" && rs != "PZ" && rs != "KZ" && !t.ma(" 50/50 ")) {
    return rd + " NIE DOTYCZY ZAKUPOW - SPRZEDAZY";
  }
  if (!sa_linie(rd, o.od, o.do_)) {
    return "Brak " + rd + " w okresie " + o.od.to_text() + "-" + o.do_.to_text();
  }
  return "";
}

// The options are static. The filters typed last time (index, word, warehouses, buyer, group) come
// back as defaults, while dates, code and every later choice are reset on each call. Returns false
// on any cancel or failed check, and true only after the printout has run.
bool REJ_FV_PZ(int wersja) {
  auto& c = console::con();
  static OpcjeRejestru o;
  o.wersja = wersja;
  o.od = pierwszy_dzien();
  o.do_ = ostatni_dzien();
  o.rd = "   ";
  c.clear_screen();
  c.say(0, 20, "REJESTR SPRZEDAZY - ZAKUPOW - KOREKT");
  if (wersja == 2) c.say(1, 20, "        ver. rozszerzona            ", "G+/N");
  const Znaczniki zn = Znaczniki::z_plikow();
  // Padding gives each input its full width. ALLTRIM strips it again after the read.
  std::string indeks = PADR(o.pominac_indeks, 3), slowo = PADR(o.pominac_slowo, 30),
              rd = "   ", mag = PADR(o.magazyny, 10), odb = PADR(o.odbiorca, 8),
              grupa = PADR(o.pominac_grupe, 8);
  c.say(3, 10, "Pominac indeks:");
  c.say(3, 40, "       np. OPA");
  c.say(5, 10, "Pominac slowo w nazwie:");
  c.say(6, 10, "          np. ZALICZKA");
  c.say(8, 10, "Okres od - do  (dd.mm.rr):");
  c.say(10, 10, "Rodzaj dowodu            :");
  c.say(12, 10, "Wybrac magazyny          :");
  c.say(14, 10, "Wybrac odbiorce:");
  if (zn.grupa_rej) {
    c.say(16, 10, "Pominac GRUPE :");
    c.say(16, 40, "    np. BUTELKI");
  }
  ui::Form f;
  f.text(3, 26, indeks, "@!");
  f.text(5, 34, slowo, "@!");
  f.date(8, 37, o.od).valid([&] { return w_okresie(o.od); });
  f.date(8, 48, o.do_).valid([&] { return w_okresie(o.do_) && !(o.do_ < o.od); });
  f.text(10, 37, rd, "@!");
  f.text(12, 37, mag, "@!");
  f.text(14, 27, odb, "@!");
  if (zn.grupa_rej) f.text(16, 26, grupa, "@!");
  // Esc, an empty code or a reversed range ends the dialog. The empty-code check also guarantees
  // that kod[0] below has a character to read.
  if (!f.read() || ALLTRIM(rd).empty() || o.do_ < o.od) return false;
  o.pominac_indeks = ALLTRIM(indeks);
  o.pominac_slowo = ALLTRIM(slowo);
  o.rd = PADR(rd, 3);
  o.magazyny = ALLTRIM(mag);
  o.odbiorca = ALLTRIM(odb);
  o.pominac_grupe = ALLTRIM(grupa);
  // The later choices are reset so that a previous run's currency, basis, delivery filter, summary
  // flag or takings never carry over.
  o.waluta.clear();
  o.podstawa = Podstawa::kWszystkie;
  o.data_dostawy = DataDostawy::kDowolna;
  o.zbiorcze = false;
  o.utarg = 0;

  Zrodla z;
  const Typ t = z.typ(o.rd);
  if (!t.jest) {
    _OKNO_("BRAK " + o.rd + " W PARAMETRACH DOWODOW", 3);
    return false;
  }
  xbase::WorkArea* dowod = store::AREA(kSlotDowod);
  // The currency question needs both WALUTA and KURS in the header table. It is asked only for
  // code FE, or for sale types marked EXPORT or SPEC.TXT.
  const bool ma_walute = dowod != nullptr && dowod->has("WALUTA") && dowod->has("KURS");
  if (ma_walute && (ALLTRIM(o.rd) == "FE" || (t.s_z == "S" && (t.ma("EXPORT") || t.ma("SPEC.TXT"))))) {
    std::string waluta = "   ";
    c.say(18, 10, "Wybrac walute            :");
    c.say(19, 13, "puste pole - wszystko");
    c.say(20, 13, "PLN - tylko PLN");
    c.say(21, 13, "EUR - tylko EUR");
    c.say(22, 13, "XXX - tylko XXX");
    ui::Form fw;
    fw.text(18, 37, waluta, "@!");
    if (!fw.read()) return false;
    // Left empty, the currency filter stays empty, which the screen offers as "everything".
    o.waluta = ALLTRIM(waluta);
  }
  const std::string rs = t.rodzaj();
  if (rs != "RS" && rs != "KS" && rs != "PZ" && rs != "KZ" && !t.ma(" 50/50 ")) {
    _OKNO_(o.rd + " NIE DOTYCZY ZAKUPOW - SPRZEDAZY", 3);
    return false;
  }
  // The delivery-date filter is offered only for sale types whose header table has DATA_WYD.
  if (t.s_z == "S" && dowod != nullptr && dowod->has("DATA_WYD")) {
    c.clear(17, 0, 24, 79);
    c.say(17, 10, "Rejestr sprzedaży gdzie data dostawy :"_cp);
    ui::PromptMenu m;
    m.add(18, 20, " dowolna");
    m.add(19, 20, " tylko bieżący niesiąc"_cp);
    m.add(20, 20, " tylko wcześniejszy miesiąc"_cp);
    m.add(21, 20, " tylko późniejszy miesiąc"_cp);
    int wybor = 1;
    if (m.run(wybor) == 0) return false;
    // Menu positions start at 1, so the first item ("dowolna") maps to the enumerator of value 0.
    o.data_dostawy = static_cast<DataDostawy>(wybor - 1);
  }
  if (rs == "PZ") {
    c.clear(17, 0, 24, 79);
    c.say(17, 10, "Rejestr zakupow na podstawie :");
    ui::PromptMenu m;
    m.add(18, 20, " FAKTUR");
    m.add(19, 20, " WZ");
    m.add(20, 20, " FAKTUR i WZ");
    m.add(21, 20, " 50/50");
    m.add(22, 20, " Naglowek: FAKTURY WEWNETRZNE");
    m.add(23, 20, " Naglowek: ODWROTNE OBCIAZENIE");
    const bool pn = t.ma("[PN]");
    if (pn) {
      m.add(18, 55, " Tylko te do rozl.w mies.nast.");
      m.add(19, 55, " Pomin te do rozl.w mies.nast.");
    }
    // The third item, "FAKTUR i WZ", is the starting choice. Unlike the delivery menu, the
    // position is cast without subtracting one. The two [PN] items are added last.
    int wybor = 3;
    if (m.run(wybor) == 0) return false;
    o.podstawa = static_cast<Podstawa>(wybor);
  } else if (t.r_p + t.s_z + t.cuv == "RDU" && t.ma(" 50/50 ")) {
    o.podstawa = Podstawa::k5050;
  }
  if (!sa_linie(o.rd, o.od, o.do_)) {
    _OKNO_("Brak " + o.rd + " w okresie " + o.od.to_text() + "-" + o.do_.to_text(), 3);
    return false;
  }
  const std::string kod = ALLTRIM(o.rd);
  // The summary question is asked for codes starting with F that have no hyphen, and for PZ and
  // PS, unless the type is marked ODWROTNE. Example: "FV" asks, while "F-K" does not.
  if (((kod[0] == 'F' && kod.find('-') == std::string::npos) || kod == "PZ" || kod == "PS") &&
      !t.ma("ODWROTNE")) {
    o.zbiorcze = OKNO("Czy drukowac tylko zestawienie zbiorcze :", "N");
  }
  // Shop takings are asked for purchase types marked NA SKLEP unless the basis is WZ. Cancelling
  // the form keeps 0.
  if (t.s_z == "Z" && t.ma("NA SKLEP") && o.podstawa != Podstawa::kWz) {
    c.clear(17, 0, 24, 79);
    c.say(18, 10, "Utarg sklepu w okresie :");
    ui::Form fu;
    fu.number(18, 36, o.utarg, "999999999999.99");
    if (!fu.read()) o.utarg = 0;
  }

  // The stored repairs first, as their own step; the printout only reads.
  POKAZ_NIENAPRAWIONE(NAPRAWY_LINII(o.od, o.do_));
  // The lambda holds a snapshot, independent of the static options, and VIEW_DRUK runs it into
  // this workstation's print file.
  const OpcjeRejestru kopia = o;
  print::VIEW_DRUK([kopia] { DRUK_REJESTRU(kopia); }, plik_wydruku());
  porzadek_po_wydruku();
  return true;
}

bool REJ_FV_PZ_MENU() {
  // Static, so the version chosen last is the menu's starting item next time.
  static int wersja = 1;
  ui::PromptMenu m;
  m.add(12, 45, "1. ver.podstawowa ");
  m.add(13, 45, "2. ver.rozszerzona");
  if (m.run(wersja) == 0) return false;
  return REJ_FV_PZ(wersja);
}

// The one-day sales register. Only the index, word and warehouse filters are remembered. The day
// defaults to today in the current month, otherwise to the period's first day.
bool REJE_FV() {
  auto& c = console::con();
  static OpcjeRejestru o;
  o.od = okres_rejestru() == Period::of(Date::today()) ? Date::today() : pierwszy_dzien();
  std::string indeks = PADR(o.pominac_indeks, 3), slowo = PADR(o.pominac_slowo, 30),
              mag = PADR(o.magazyny, 10);
  c.clear_screen();
  c.say(4, 10, "Pominac indeks           :");
  c.say(6, 10, "Pominac slowo w nazwie   :");
  c.say(7, 10, "          np. ZALICZKA");
  c.say(9, 10, "Wybrac magazyny          :");
  c.say(11, 10, "REJESTR SPRZEDAZY W DNIU :");
  ui::Form f;
  f.text(4, 37, indeks, "@!");
  f.text(6, 37, slowo, "@!");
  f.text(9, 37, mag, "@!");
  f.date(11, 37, o.od).valid([&] { return w_okresie(o.od); });
  if (!f.read()) return false;
  // A single day: both ends of the range are the chosen date.
  o.do_ = o.od;
  o.pominac_indeks = ALLTRIM(indeks);
  o.pominac_slowo = ALLTRIM(slowo);
  o.magazyny = ALLTRIM(mag);
  POKAZ_NIENAPRAWIONE(NAPRAWY_LINII(o.od, o.do_));
  const OpcjeRejestru kopia = o;
  print::VIEW_DRUK([kopia] { DRUK_REJE_FV(kopia); }, plik_wydruku());
  // Headers left without lines are only listed by the printout; deleting
  // them is the operator's decision.
  if (o.magazyny.empty()) {
    const auto puste = NAGLOWKI_BEZ_LINII(o.od);
    if (!puste.empty()) {
      std::string lista;
      for (const auto& n : puste) lista += " " + ALLTRIM(n.rd) + "-" + ALLTRIM(n.nrd);
      _OKNO_("Naglowki bez pozycji:" + lista.substr(0, 20), 0);
      USUN_NAGLOWKI_BEZ_LINII(puste);
    }
  }
  porzadek_po_wydruku();
  return true;
}

// The one-day purchase register: the same steps as REJE_FV, without the word filter and without
// the headers check.
bool REJE_PZ() {
  auto& c = console::con();
  static OpcjeRejestru o;
  o.od = okres_rejestru() == Period::of(Date::today()) ? Date::today() : pierwszy_dzien();
  std::string indeks = PADR(o.pominac_indeks, 3), mag = PADR(o.magazyny, 10);
  c.clear_screen();
  c.say(4, 10, "Pominac indeks         :");
  c.say(6, 10, "Wybrac magazyny        :");
  c.say(8, 10, "REJESTR ZAKUPOW W DNIU :");
  ui::Form f;
  f.text(4, 35, indeks, "@!");
  f.text(6, 35, mag, "@!");
  f.date(8, 35, o.od).valid([&] { return w_okresie(o.od); });
  if (!f.read()) return false;
  o.do_ = o.od;
  o.pominac_indeks = ALLTRIM(indeks);
  o.magazyny = ALLTRIM(mag);
  POKAZ_NIENAPRAWIONE(NAPRAWY_LINII(o.od, o.do_));
  const OpcjeRejestru kopia = o;
  print::VIEW_DRUK([kopia] { DRUK_REJE_PZ(kopia); }, plik_wydruku());
  porzadek_po_wydruku();
  return true;
}

}  // namespace velt::tax
