// The printout of an advance invoice, its receipt document "SD " and the
// register of advance invoices.
#include <map>
#include <vector>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/paragon.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "documents/zaliczki.h"
#include "documents/zamowienia.h"
#include "platform/xbase/workarea.h"
#include "print/faktura.h"
#include "print/strumien.h"
#include "registers/contractors.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::documents {

namespace {

// Work-area slot of the service cards: karta_uslugi seeks and appends cards there by warehouse "U"
// plus an index of 8.
constexpr int kSlotAs = 2;
// Work-area slot of the workstation's line buffer: pusty_bufor checks it, and DOPISZ_LINIE and
// NAZWA_EX write into it.
constexpr int kSlotDd = 4;
constexpr int kSprawdz = 273;  // the key that checks orders against invoices

// Pads to 80 columns so the status row loses any longer text left on it.
void stan_wiersza(const std::string& tekst) {
  say(24, 0, PADR(tekst, 80));
}

// A fixed text of the printout (a UTF-8 source literal) in the print
// stream's form: CP852, Polish letters overstruck.
std::string nadpis(std::string_view utf8) {
  return print::NADPIS(operator""_cp(utf8.data(), utf8.size()));
}

// The invoice and its order, each as a copy of its record.
struct FzDoDruku {
  xbase::Record fz, zam;
  std::vector<xbase::Record> linie;
};

// Runs three lookups in order: the invoice by its full key, its order by the ZAM_* fields, then
// the order's lines. Each failure is said on screen and returns false. On success `out` holds
// copies, so later moves in the slots do not change what is printed.
bool czytaj_fz(const KluczFz& k, FzDoDruku& out) {
  xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
  if (fz == nullptr) return false;
  const Result<bool> f = SZUKAJ_W(*fz, 1, k.rd + k.nrd + k.odb + k.data.to_dbf());
  if (!f.ok()) return store::show_failure("FZ", f.error());
  if (!*f) {
    _OKNO_("Brak FZ " + ALLTRIM(k.nrd) + " - uszkodzone indeksy, przebuduj", 3);
    return false;
  }
  out.fz = fz->record();
  const KluczZam zam{PADR(fz->str("ODB"), 8), PADR(fz->str("ZAM_RD"), 3),
                     PADR(fz->str("ZAM_NRD"), 8), Date::from_dbf(fz->date("ZAM_DATA"))};
  const Result<bool> z = SZUKAJ_ZAMOWIENIA(zam);
  if (!z.ok()) return store::show_failure("Zamowienia", z.error());
  if (!*z) {
    _OKNO_("1_Nie znalazlem " + zam.klucz());
    return false;
  }
  // SZUKAJ_ZAMOWIENIA left the order as the current record of its slot; the record is copied from
  // there.
  out.zam = store::AREA(kSlotZamowienia)->record();
  xbase::WorkArea* linie = store::AREA(kSlotLinieZam);
  const std::string klucz = zam.rd + zam.nrd;
  const Result<bool> l = SZUKAJ_W(*linie, 1, klucz);
  if (!l.ok()) return store::show_failure("Pozycje zamowienia", l.error());
  // The lines index is keyed by type and number only, so the loop runs while that prefix matches.
  // If the seek found nothing, `*l` is false and the loop never starts.
  while (*l && !linie->eof() && linie->str("RD") + linie->str("NRD") == klucz) {
    // Lines of another customer under the same type and number are skipped, and so are lines of
    // another date. An order key with an empty date accepts lines of any date.
    if (PADR(linie->str("ODB"), 8) == zam.odb &&
        (zam.data.empty() || Date::from_dbf(linie->date("DATA")) == zam.data))
      out.linie.push_back(linie->record());
    if (Status st = linie->skip(1); !st.ok())
      return store::show_failure("Pozycje zamowienia", st.error());
  }
  // No matching line at all, including a failed seek, is treated like a missing order.
  if (out.linie.empty()) {
    _OKNO_("2_Nie znalazlem " + zam.klucz());
    return false;
  }
  return true;
}

// The two remark lines of the order, edited at rows 22-24 and saved on it.
void uwagi_do_fz(FzDoDruku& d) {
  // Only the first 50 characters of ODBIORCA are offered and written back, so a longer stored
  // value is saved cut to 50.
  std::string u1 = PADR(d.zam.str("ODBIORCA").substr(0, 50), 50);
  std::string u2 = PADR(d.zam.str("ODBIORC1"), 50);
  const auto zapis = ekran().save(22, 0, 24, 79);
  ekran().clear(22, 0, 24, 79);
  say(22, 0, "Uwagi do FZ:");
  ui::Form f;
  f.text(23, 0, u1);
  f.text(24, 0, u2);
  const bool ok = f.read() && f.last_key() != ESC;
  ekran().restore(zapis);
  // Nothing is written when the form was left with ESC or both lines come back unchanged, so the
  // order is neither locked nor rewritten needlessly.
  if (!ok || (u1 == PADR(d.zam.str("ODBIORCA").substr(0, 50), 50) &&
              u2 == PADR(d.zam.str("ODBIORC1"), 50)))
    return;
  xbase::WorkArea* zam = store::AREA(kSlotZamowienia);
  // REC_LOCK works on the selected area, so the orders slot is selected first. The order stays the
  // slot's current record from czytaj_fz.
  store::SELECT(kSlotZamowienia);
  if (!store::REC_LOCK(10)) {
    _OKNO_("Uwagi nie zapisane - zamowienie zajete", 2);
    return;
  }
  // Writes gathers the status of each put and the unlock; report says any failure and returns
  // whether all succeeded.
  store::Writes w;
  w += zam->put_str("ODBIORCA", u1);
  w += zam->put_str("ODBIORC1", u2);
  w += zam->unlock();
  if (w.report("Uwagi do FZ")) {
    // The printed copy takes the new remarks only when the table took them, so the printout never
    // shows remarks that were not saved.
    static_cast<void>(d.zam.put_str("ODBIORCA", u1));  // the copy printed; the table has them
    static_cast<void>(d.zam.put_str("ODBIORC1", u2));  // the copy printed; the table has them
  }
}

// Whether the workstation's line buffer is empty, as a printout or receipt
// made from an advance invoice needs it; said when it is not.
bool pusty_bufor() {
  // The buffer counts as empty when go_top lands on eof. A failed go_top is also refused, because
  // the buffer's state is unknown.
  xbase::WorkArea* dd = store::AREA(kSlotDd);
  if (dd == nullptr) return false;
  if (Status st = dd->go_top(); !st.ok() || !dd->eof()) {
    _OKNO_("Najpierw skoncz wpisywany dowod", 3);
    return false;
  }
  return true;
}

}  // namespace

// The remarks are edited before the buffer check, so remarks can be saved even when the printout
// is then refused. The order's lines are loaded into the buffer only for the print call and
// emptied on every path after loading.
bool DRUK_FZ(const KluczFz& k, const std::string& plik, bool uwagi) {
  FzDoDruku d;
  if (!czytaj_fz(k, d)) return false;
  if (uwagi) uwagi_do_fz(d);
  if (!pusty_bufor()) return false;
  const xbase::Record& fz = d.fz;
  const xbase::Record& zam = d.zam;
  const Date data = Date::from_dbf(fz.date("DATA"));
  const StawkiZaliczki s = STAWKI_ZALICZKI(data);
  const double kwota = fz.num("KWOTA");
  // An advance names the payment it came from in DOW_RD. A final invoice made without a payment
  // leaves it empty.
  const bool z_wplaty = !ALLTRIM(fz.str("DOW_RD")).empty();

  // The invoice's own figures for the advance-invoice mode of the printout.
  print::ZaliczkaWydruku z;
  // A negative amount always gives the correction title. "K" gives the final title only without a
  // payment, so an advance that happened to complete its order still prints as an advance invoice.
  z.tytul = kwota < 0 ? "KOREKTA FAKTURY ZALICZKOWEJ NR "
            : (fz.str("KONCOWA") == "K" && !z_wplaty) ? "FAKTURA KONCOWA NR "
                                                        : "FAKTURA ZALICZKOWA NR ";
  z.kwota = kwota;
  z.stawka1 = s.podstawowa;
  z.stawka2 = s.obnizona;
  z.n1 = fz.num("N22"), z.v1 = fz.num("V22"), z.n2 = fz.num("N07"), z.v2 = fz.num("V07");
  // Only a positive invoice with no payment behind it asks for payment; an advance was paid by the
  // payment it names.
  z.do_zaplaty = kwota > 0 && !z_wplaty;
  // A correction refers to the invoice it corrects through R_RD and R_NRD.
  if (kwota < 0)
    z.odwolania.push_back(nadpis("do faktury ") + ALLTRIM(fz.str("R_RD")) + "-" + ALLTRIM(fz.str("R_NRD")));
  // The order's gross is NETTO plus VAT rounded to the grosz; for example 1000.00 + 230.00 prints
  // as 1 230.00.
  z.odwolania.push_back(nadpis("Zamówienie ") + ALLTRIM(zam.str("RD")) + "-" + ALLTRIM(zam.str("NRD")) +
                        " z dnia " + Date::from_dbf(zam.date("DATA")).to_text() + "   brutto " +
                        ALLTRIM(print::kwota(ROUND(zam.num("NETTO") + zam.num("VAT"), 2), "9 999 999.99")));
  if (z_wplaty)
    z.odwolania.push_back(nadpis("Wpłata ") + ALLTRIM(fz.str("DOW_RD")) + "-" + ALLTRIM(fz.str("DOW_NRD")) +
                          " z dnia " + Date::from_dbf(fz.date("DOW_DATA")).to_text());
  z.uwagi = {zam.str("ODBIORCA").substr(0, 50), zam.str("ODBIORC1")};

  // The invoice as the working document: its type, number and date, the
  // buyer of the order, the order's lines in the workstation's buffer.
  const ZachowanyDowod zachowany;
  // The invoice's number is re-aligned right in 8 characters, whatever padding it was stored with.
  M_RD = PADR(fz.str("RD"), 3);
  M_NRD = PADL(ALLTRIM(fz.str("NRD")), 8);
  M_DATA = data;
  M_ODB = PADR(zam.str("ODB"), 8);
  M_MAG = PADR(zam.str("MAG"), 1);
  // Empty SPZ and NB fields fall back to "G" and "B", the same values a new receipt uses.
  M_SPZ = ALLTRIM(fz.str("SPZ")).empty() ? "G" : PADR(fz.str("SPZ"), 1);
  M_TEZ = fz.num("TEZ");
  M_NB = ALLTRIM(fz.str("NB")).empty() ? "B" : PADR(fz.str("NB"), 1);
  M_ODBIORCA = std::string(150, ' ');
  M_ODBIORC1 = std::string(50, ' ');
  M_WALUTA = std::string(3, ' ');
  M_KURS = 0;
  M_NODB = zam.str("NODB"), M_NODB1 = zam.str("NODB1"), M_NODB2 = zam.str("NODB2");
  M_UODB = zam.str("UODB"), M_KODB = zam.str("KODB"), M_MODB = zam.str("MODB");
  M_REGON = zam.str("REGON"), M_NIP_KRAJ = zam.str("NIP_KRAJ"), M_KIER = std::string(3, ' ');
  NAGLOWEK_DO_KONTRAHENTA();
  registers::M_MIEJSCE = std::string(60, ' ');
  registers::M_MIEJSCE2 = std::string(60, ' ');
  registers::M_STOPA = std::string(8, ' ');
  TYP_ODSWIEZ();
  // The order's lines go into the buffer under the invoice's type, number and date. If this fails,
  // the buffer is emptied so the next pusty_bufor check does not refuse.
  if (!store::shown_if_failed("Pozycje FZ", LINIE_DO_DD(d.linie, M_RD, M_NRD, data))) {
    OPROZNIJ_DD();
    return false;
  }
  bool ok = false;
  // The advance-invoice mode is passed to FV_FAKTURA through this global. It is reset right after
  // printing so a later ordinary invoice printout does not pick it up.
  print::ZALICZKA_WYDRUKU = z;
  const Status otwarty = print::INITDRUK(plik);
  if (otwarty) ok = print::FV_FAKTURA("FV", M_NB);
  // CLOSEDRUK runs only when the file was opened. Otherwise the open failure is carried into
  // `zamkniety` and said below.
  const Status zamkniety = otwarty ? print::CLOSEDRUK() : otwarty;
  print::ZALICZKA_WYDRUKU.reset();
  OPROZNIJ_DD();
  // A file that failed to open or close is said and wins over FV_FAKTURA's own result.
  if (!store::shown_if_failed("Wydruk " + plik, zamkniety)) return false;
  return ok;
}

// ---- The receipt ----

namespace {

// One receipt line: the service card index (8 characters), its name, the rate text written into
// PODATEK0, and the gross price.
struct PozycjaParagonu {
  std::string indeks, nazwa, podatek0;
  double brutto = 0;
};

// The receipt's service lines by the invoice date's rates.
std::vector<PozycjaParagonu> pozycje_paragonu(const xbase::Record& fz) {
  const Date data = Date::from_dbf(fz.date("DATA"));
  const StawkiZaliczki s = STAWKI_ZALICZKI(data);
  const std::string p = PADL(STR2(s.podstawowa), 2, '0');
  const std::string o = PADL(STR2(s.obnizona), 2, '0');
  const double g1 = ROUND(fz.num("N22") + fz.num("V22"), 2);
  const double g2 = ROUND(fz.num("N07") + fz.num("V07"), 2);
  std::vector<PozycjaParagonu> out;
  if (g1 != 0)
    out.push_back({"FZ-B" + p + "  ", "BRUTTO FZ - VAT " + PADL(STR2(s.podstawowa), 2) + "%",
                   PADL(STR2(s.podstawowa), 2), g1});
  if (g2 != 0)
    out.push_back({"FZ-B" + o + "  ", "BRUTTO FZ - VAT " + PADL(STR2(s.obnizona), 2) + "%",
                   PADL(STR2(s.obnizona), 2), g2});
  // With both per-rate grosses zero, one 0% line carries the invoice's whole KWOTA.
  if (out.empty()) out.push_back({"FZ-B00  ", "BRUTTO FZ - VAT  0%", " 0", fz.num("KWOTA")});
  return out;
}

// The service card of a receipt line, created with unit "SZT" when missing.
bool karta_uslugi(const PozycjaParagonu& p) {
  xbase::WorkArea* as = store::AREA(kSlotAs);
  if (as == nullptr) return false;
  // Cards are keyed by warehouse plus index; the warehouse is always "U" here.
  const std::string klucz = "U" + PADR(p.indeks, 8);
  const Result<bool> jest = SZUKAJ_W(*as, 1, klucz);
  if (!jest.ok()) return store::show_failure("Kartoteka", jest.error());
  if (*jest) return true;
  store::SELECT(kSlotAs);
  // The first lambda repeats the lookup before appending, so a card added meanwhile by another
  // workstation is not duplicated. A failed read counts as found, so nothing is appended after it.
  const store::Dopisanie d = store::ADD_REC_UNIKALNY(
      10,
      [&] {
        const Result<bool> r = SZUKAJ_W(*as, 1, klucz);
        return !r.ok() || *r;
      },
      [&](xbase::Record& r) {
        store::Writes w;
        w += r.put_str("MAG", "U");
        w += r.put_str("INDEKS", p.indeks);
        w += r.put_str("NAZWA", p.nazwa);
        w += r.put_str("JM", "SZT");
        w += r.put_str("PODATEK0", p.podatek0);
        return w.ok();
      });
  // Only a newly added card is left locked and unlocked here. Any outcome other than these two
  // counts as the card being present.
  if (d == store::Dopisanie::kNieDopisano) {
    _OKNO_("Nie zalozylem karty U " + ALLTRIM(p.indeks), 3);
    return false;
  }
  if (d == store::Dopisanie::kDodano)
    return store::shown_if_failed("Karta U " + ALLTRIM(p.indeks), as->unlock());
  return true;
}

}  // namespace

// The order matters: find the invoice, skip corrections, check the buffer, make sure type "SD "
// exists in the dictionary and each service card exists, then fill the buffer, go to the fiscal
// printer and post. Until the buffer is filled, a failure leaves no line in it.
bool ZROB_DDPARAGON(const KluczFz& k) {
  xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
  xbase::WorkArea* dd = store::AREA(kSlotDd);
  if (fz == nullptr || dd == nullptr) return false;
  const Result<bool> f = SZUKAJ_W(*fz, 1, k.rd + k.nrd + k.odb + k.data.to_dbf());
  if (!f.ok()) return store::show_failure("FZ", f.error());
  // A missing invoice returns false without a message.
  if (!*f) return false;
  // A copy of the record, because the calls below work in other areas and rek is read after them.
  const xbase::Record rek = fz->record();
  // A correction (or a zero invoice) returns true, so its caller carries on without a receipt.
  if (rek.num("KWOTA") <= 0) return true;  // a correction has no receipt
  if (!pusty_bufor()) return false;
  const std::vector<PozycjaParagonu> pozycje = pozycje_paragonu(rek);
  if (!TYP_ZALICZKOWY("SD ", "PARAGONY DO FZ", "ZROB_DDPARAGON")) return false;
  TYP_ODSWIEZ();
  for (const PozycjaParagonu& p : pozycje)
    if (!karta_uslugi(p)) return false;
  const ZachowanyDowod zachowany;
  DOW_ZER();
  KLUCZ = 0;
  DRUK_F = false;
  M_RD = "SD ";
  M_NRD = std::string(8, ' ');
  TYP_ODSWIEZ();
  M_DATA = Date::from_dbf(rek.date("DATA"));
  M_ODB = std::string(8, ' ');
  M_MAG = "U";
  M_SPZ = "G";
  M_NB = "B";
  M_NODB = rek.str("NODB");
  // The description joins the invoice's type and number, then the payment's type and number or
  // "KONCOWE", then the order's type and number, each trimmed.
  const std::string opis_dow = ALLTRIM(rek.str("DOW_RD")).empty()
                                   ? std::string("KONCOWE")
                                   : ALLTRIM(rek.str("DOW_RD")) + ALLTRIM(rek.str("DOW_NRD"));
  const std::string opis = ALLTRIM(rek.str("RD")) + ALLTRIM(rek.str("NRD")) + " " + opis_dow + " " +
                           ALLTRIM(rek.str("ZAM_RD")) + ALLTRIM(rek.str("ZAM_NRD"));
  M_ODBIORCA = PADR(opis, 150);
  for (const PozycjaParagonu& p : pozycje) {
    // Each rate becomes one unit at its gross price from warehouse "U".
    if (!DOPISZ_LINIE("U", p.indeks, 1, p.brutto)) {
      OPROZNIJ_DD();
      return false;
    }
    // DOPISZ_LINIE leaves the new line current, so the description is written onto that line.
    if (!store::shown_if_failed("Pozycje paragonu", dd->put_str("NAZWA_EX", opis))) {
      OPROZNIJ_DD();
      return false;
    }
  }
  // The receipt goes to the fiscal printer as an order's receipt (asked,
  // order pacing), then the document is posted as every receipt is.
  if (!devices::PARAGON_Z_ZAMOWIENIA()) {
    OPROZNIJ_DD();  // the operator chose not to keep the receipt
    return false;
  }
  const trade::WynikKsiegowania w = trade::REP_DOW_WITH_D();
  if (!w.ok) {
    OPROZNIJ_DD();  // the failure was said; the invoice stands without receipt
    return false;
  }
  return true;
}

// ---- The register ----

namespace {

// One row of the in-memory register: the invoice key, buyer name, amount and the "K" mark.
struct WierszFz {
  KluczFz klucz;
  std::string nodb, koncowa;
  double kwota = 0;
};

// Reads every advance invoice in index 1 order. A missing work area yields an empty list rather
// than an error.
Result<std::vector<WierszFz>> lista_fz() {
  std::vector<WierszFz> out;
  xbase::WorkArea* a = store::AREA(kSlotZaliczki);
  if (a == nullptr) return out;
  if (Status st = a->set_order(1); !st.ok()) return st.error();
  store::RecordWalk walk(*a);
  for (walk.top(); walk.more(); walk.next()) {
    WierszFz w;
    w.klucz = {a->str("RD"), a->str("NRD"), a->str("ODB"), Date::from_dbf(a->date("DATA"))};
    w.nodb = a->str("NODB");
    w.kwota = a->num("KWOTA");
    w.koncowa = a->str("KONCOWA");
    out.push_back(std::move(w));
  }
  if (!walk.ok()) return walk.error();
  return out;
}

// The list of final advance invoices (F9) or of the advance invoices of
// orders still open (F10) into the print file.
bool zestawienie_fz(bool koncowe, const std::string& plik, const Date& od = {},
                    const Date& do_ = {}) {
  const Result<std::vector<WierszFz>> lista = lista_fz();
  if (!lista.ok()) return store::show_failure("Faktury zaliczkowe", lista.error());
  if (Status st = print::INITDRUK(plik); !st) return store::shown_if_failed("Wydruk " + plik, st);
  print::CZCIONKA_NORMALNA();
  print::QOUT(koncowe ? "ZESTAWIENIE KONCOWYCH FAKTUR ZALICZKOWYCH"
                      : "ZESTAWIENIE FAKTUR ZALICZKOWYCH NIEZREALIZOWANYCH ZAMOWIEN");
  print::QOUT(std::string(78, '-'));
  double suma = 0;
  for (const WierszFz& w : *lista) {
    if (koncowe && w.koncowa != "K") continue;
    // An empty date leaves that side of the range open.
    if ((!od.empty() && w.klucz.data < od) || (!do_.empty() && w.klucz.data > do_)) continue;
    if (!koncowe) {
      xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
      // The seek uses type, number and customer without the date, so the first invoice with that
      // prefix supplies the order.
      const Result<bool> f = SZUKAJ_W(*fz, 1, w.klucz.rd + w.klucz.nrd + w.klucz.odb);
      // Invoices whose invoice or order cannot be read or found are left out of the list silently.
      if (!f.ok() || !*f) continue;
      const KluczZam zam{PADR(fz->str("ODB"), 8), PADR(fz->str("ZAM_RD"), 3),
                         PADR(fz->str("ZAM_NRD"), 8), Date::from_dbf(fz->date("ZAM_DATA"))};
      const Result<bool> z = SZUKAJ_ZAMOWIENIA(zam);
      if (!z.ok() || !*z) continue;
      if (!Date::from_dbf(store::AREA(kSlotZamowienia)->date("REALIZACJA")).empty()) continue;
    }
    // Corrections are negative, so the total is net of them.
    suma += w.kwota;
    print::QOUT(w.klucz.odb + " " + w.klucz.data.to_text() + " " + w.klucz.rd + w.klucz.nrd + " " +
                PADR(w.nodb, 35) + print::kwota(w.kwota, "9 999 999.99") + " " +
                PADR(w.koncowa, 1));
  }
  print::QOUT(std::string(78, '-'));
  print::QOUT(PADL("Razem: " + print::kwota(suma, "99 999 999.99"), 78));
  print::QOUT();
  return store::shown_if_failed("Wydruk " + plik, print::CLOSEDRUK());
}

}  // namespace

// Two passes over the invoices, then one over the orders. Every order whose ZAL_B differs from its
// counted invoices is printed, and so is any order with ZAL_B set but no invoices counted, since
// its sum is 0.
bool SPR_ZAM_FZ(const std::string& plik) {
  stan_wiersza("Sprawdzam ZAM, FZ");
  xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
  xbase::WorkArea* zam = store::AREA(kSlotZamowienia);
  if (fz == nullptr || zam == nullptr) return false;
  // What each order received by its advance invoices: advances (they name a
  // payment) and the corrections of advances.
  std::map<std::string, double> zaliczki;
  std::map<std::string, bool> zaliczka;  // type + number + customer: an advance
  if (Status st = fz->set_order(1); !st.ok()) return store::show_failure("FZ", st.error());
  store::RecordWalk walk(*fz);
  // First pass: marks each invoice made from a payment, keyed by type, number and customer.
  for (walk.top(); walk.more(); walk.next())
    if (!ALLTRIM(fz->str("DOW_RD")).empty())
      zaliczka[fz->str("RD") + fz->str("NRD") + fz->str("ODB")] = true;
  for (walk.top(); walk.more(); walk.next()) {
    const std::string klucz =
        fz->str("ODB") + fz->str("ZAM_RD") + fz->str("ZAM_NRD") + fz->date("ZAM_DATA");
    const double k = fz->num("KWOTA");
    // A positive invoice counts only when it names a payment, so final invoices are left out. A
    // non-positive one counts only when the invoice in its R_RD and R_NRD was marked as an
    // advance. Example: an advance of 500 and its correction of -500 sum to 0.
    const bool liczy =
        k > 0 ? !ALLTRIM(fz->str("DOW_RD")).empty()
              : zaliczka[PADR(fz->str("R_RD"), 3) + PADR(fz->str("R_NRD"), 8) + fz->str("ODB")];
    // The sum is rounded after each addition so that grosz errors do not build up.
    if (liczy) zaliczki[klucz] = ROUND(zaliczki[klucz] + k, 2);
  }
  if (!walk.report("Faktury zaliczkowe")) return false;
  if (Status st = print::INITDRUK(plik); !st) return store::shown_if_failed("Wydruk " + plik, st);
  print::CZCIONKA_NORMALNA();
  print::QOUT("ZAMOWIENIA NIEZGODNE Z FAKTURAMI ZALICZKOWYMI");
  print::QOUT(std::string(78, '-'));
  int n = 0;
  store::RecordWalk z(*zam);
  for (z.top(); z.more(); z.next()) {
    // Built the same way as the invoice-side key: customer, order type, number and date text.
    const std::string klucz =
        zam->str("ODB") + zam->str("RD") + zam->str("NRD") + zam->date("DATA");
    const double suma = zaliczki.count(klucz) ? zaliczki[klucz] : 0;
    if (same_amount(suma, zam->num("ZAL_B"))) continue;
    ++n;
    print::QOUT(zam->str("ODB") + " " + zam->str("RD") + zam->str("NRD") + " " +
                Date::from_dbf(zam->date("DATA")).to_text() + "  zaliczki " +
                print::kwota(zam->num("ZAL_B"), "9 999 999.99") + "  FZ " +
                print::kwota(suma, "9 999 999.99"));
  }
  // The file is closed even after a failed walk; the walk's failure is said first and returns
  // false.
  const bool ok = z.ok();
  print::QOUT(std::string(78, '-'));
  print::QOUT(n == 0 ? "Zgodne" : "Niezgodnych: " + std::to_string(n));
  print::QOUT();
  const Status zamkniety = print::CLOSEDRUK();
  if (!ok) return z.report("Zamowienia");
  return store::shown_if_failed("Wydruk " + plik, zamkniety);
}

// The list is read once into memory and read again after each action, so the browser shows what is
// stored after printing, correcting or completing.
void FVZAL_OTB() {
  if (!FILE_X("FV_ZAL.TXT")) return;
  if (!JEST_FV_ZAL()) {
    _OKNO_("Brak plikow w FV_ZAL");
    return;
  }
  Result<std::vector<WierszFz>> lista = lista_fz();
  if (!lista.ok()) {
    store::show_failure("Faktury zaliczkowe", lista.error());
    return;
  }
  std::vector<WierszFz> wiersze = std::move(*lista);
  const auto zapis = ekran().save_screen();
  ekran().clear_screen();
  say(0, 0, "FAKTURY ZALICZKOWE");
  say(24, 0, "Enter-wydruk FZ");
  say(24, 33, "F7-korekta FZ");
  say(24, 59, "F9/F10-zestawienie FZ");
  // Rows are counted through the lambda, so the browser sees the new size after each reload.
  ui::VectorSource src([&] { return static_cast<long>(wiersze.size()); });
  // Returns null when the list is empty or the cursor lies beyond it; the columns then show blanks
  // and keys other than ESC do nothing.
  auto w = [&]() -> WierszFz* {
    const long i = src.position();
    return (i < 0 || i >= static_cast<long>(wiersze.size())) ? nullptr : &wiersze[i];
  };
  ui::Browser b(2, 0, 23, 79, src);
  b.add_column({"Odb     ", [&] { return w() ? w()->klucz.odb : std::string(8, ' '); }, 8});
  b.add_column(
      {"DATA", [&] { return w() ? w()->klucz.data.to_text() : std::string(10, ' '); }, 10});
  b.add_column({"RD", [&] { return w() ? w()->klucz.rd : std::string(3, ' '); }, 3});
  b.add_column({"     NRD", [&] { return w() ? w()->klucz.nrd : std::string(8, ' '); }, 8});
  b.add_column({"NAZWA   ", [&] { return w() ? PADR(w()->nodb, 35) : std::string(35, ' '); }, 35});
  b.add_column({" KWOTA",
                [&] { return w() ? TRANSFORM(w()->kwota, "999999.99") : std::string(9, ' '); }, 9});
  b.add_column({"K", [&] { return w() ? PADR(w()->koncowa, 1) : std::string(" "); }, 1});
  b.head_sep("\xC2\xC4").col_sep("\xB3").foot_sep("\xC1\xC4");
  // The print file is named after the workstation number, so workstations do not write into each
  // other's file.
  const std::string plik = "rob\\wydruk" + STR2(store::STACJA) + ".prn";
  b.on_key([&](ui::Browser&, int key) {
    if (key == ESC) return ui::BrowseAction::kExit;
    WierszFz* r = w();
    if (r == nullptr) return ui::BrowseAction::kContinue;
    // The screen is saved before each action, and odswiez restores it before reloading.
    const auto ekr = ekran().save_screen();
    auto odswiez = [&] {
      ekran().restore(ekr);
      Result<std::vector<WierszFz>> nowa = lista_fz();
      if (nowa.ok()) wiersze = std::move(*nowa);
      // When the reloaded list is shorter, the cursor moves to its last row.
      if (src.position() >= static_cast<long>(wiersze.size())) src.go_bottom();
      return ui::BrowseAction::kRefresh;
    };
    if (key == ENTER) {
      if (DRUK_FZ(r->klucz, plik)) POKAZ_WYDRUK(plik, "Faktura zaliczkowa");
      return odswiez();
    }
    if (key == ui::browse_key(F7)) {
      // Refusals and failures have been said; the list shows what is stored.
      static_cast<void>(ZROB_FZ_KOREKTA(r->klucz));  // said on screen
      return odswiez();
    }
    // Only for invoices marked "K". After the question, the order is turned into a sale document
    // through ZROB_FZDOWOD with false.
    if (key == ui::browse_key(F2) && r->koncowa == "K") {
      if (!OKNO("1. Zrobic FZ w glownym systemie ?", "N")) return ui::BrowseAction::kContinue;
      xbase::WorkArea* fz = store::AREA(kSlotZaliczki);
      const Result<bool> f =
          SZUKAJ_W(*fz, 1, r->klucz.rd + r->klucz.nrd + r->klucz.odb + r->klucz.data.to_dbf());
      if (f.ok() && *f) {
        const KluczZam zam{PADR(fz->str("ODB"), 8), PADR(fz->str("ZAM_RD"), 3),
                           PADR(fz->str("ZAM_NRD"), 8), Date::from_dbf(fz->date("ZAM_DATA"))};
        static_cast<void>(ZROB_FZDOWOD(zam, false));  // says what failed
      }
      return odswiez();
    }
    if (key == kSprawdz) {
      if (SPR_ZAM_FZ(plik)) POKAZ_WYDRUK(plik, "Sprawdzenie ZAM, FZ");
      return odswiez();
    }
    if (key == ui::browse_key(F10)) {
      // The months asked: from the first day of one to the last of another.
      const auto okres = Period::parse(store::HH);
      // The range starts as the current period's first and last day. If the period text does not
      // parse, both dates stay empty and the range is open.
      Date od = okres ? okres->first_day() : Date();
      Date do_ = okres ? okres->last_day() : Date();
      const auto zapis_okna = ekran().save(10, 20, 13, 60);
      ekran().box(10, 20, 13, 60, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
      say(11, 22, "FZ od dnia:");
      say(12, 22, "   do dnia:");
      ui::Form f;
      f.date(11, 34, od);
      f.date(12, 34, do_);
      const bool ok = f.read() && f.last_key() != ESC;
      ekran().restore(zapis_okna);
      if (!ok) return ui::BrowseAction::kContinue;
      if (zestawienie_fz(false, plik, od, do_)) POKAZ_WYDRUK(plik, "Zestawienie FZ");
      return odswiez();
    }
    if (key == ui::browse_key(F9)) {
      if (zestawienie_fz(true, plik)) POKAZ_WYDRUK(plik, "Zestawienie FZ");
      return odswiez();
    }
    return ui::BrowseAction::kContinue;
  });
  b.run();
  ekran().restore(zapis);
}

}  // namespace velt::documents
