// The financial document screen and the settlement screen.
#include "money/ekrany.h"

#include <algorithm>
#include <set>

#include "core/document.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "money/jednostka.h"
#include "money/kasa.h"
#include "money/odsetki.h"
#include "money/raport.h"
#include "money/rozliczenia.h"
#include "money/saldo.h"
#include "money/wydruk.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/dowod.h"
#include "print/drukarka.h"
#include "print/podglad.h"
#include "print/strumien.h"
#include "registers/contractors.h"
#include "registers/numbering.h"
#include "rights/approval.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/close.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "tax/fv_xml.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/picklist.h"

namespace velt::money {

namespace {

using console::con;

using detail::POLE;

// A small menu of texts in a frame; 0 for Esc.
int menu(int top, int left, const std::vector<std::string>& items) {
  auto& c = con();
  const auto ekran = c.save(0, 0, 24, 79);
  int width = 0;
  for (const auto& i : items) width = std::max(width, static_cast<int>(i.size()));
  // The frame fits the longest item and the item count. For example, three items at top 8 give a
  // box over rows 8 to 12 and a list on rows 9 to 11. The whole screen is saved first and put back
  // before returning, so the frame never stays on screen.
  const int bottom = top + static_cast<int>(items.size()) + 1;
  c.box(top, left, bottom, left + width + 1, console::kFrameDouble);
  ui::PickList p(top + 1, left + 1, bottom - 1, left + width, items);
  const int n = p.run();
  c.restore(ekran);
  return n;
}

// The document date is today when store::HH does not parse to a period, or when today falls in
// that period. Otherwise it is the last day of the period being worked on, so a document made in
// an earlier month lands inside that month.
Date data_dokumentu() {
  const Date dzis = Date::today();
  const auto okres = Period::parse(store::HH);
  if (!okres || Period::of(dzis) == *okres) return dzis;
  return okres->last_day();
}

// ---- The financial document screen ----

std::string legenda1() {
  return PADR(J_XKP, 3) +
         "- Kasa przyjeťa      PP  - Polecenie przelewu         NOU - Nota uznaniowa   "_cp;
}
std::string legenda2() {
  return PADR(J_XKW, 3) +
         "- Kasa wydaťa        BDW - Bankowy dowod wplaty       NOO - Nota obciazeniowa"_cp;
}

// Any code starting "KP" or "KW" passes, so configured variants such as "KP_" are accepted. The
// others must match exactly in their three-character padded form, hence "PP " with its trailing
// space.
bool kod_dozwolony(const std::string& rd) {
  return rd.substr(0, 2) == "KP" || rd.substr(0, 2) == "KW" || rd == "PP " || rd == "PPT" ||
         rd == "NOU" || rd == "NOO" || rd == "BDW";
}

// The company's filled bank accounts, to choose the one a document
// prints: its number (1-5), 0 when left with Esc or none is filled.
int wybierz_konto() {
  const xbase::Record f = detail::FIRMA();
  std::vector<std::string> pozycje;
  std::vector<int> numery;
  // The account fields have no suffix for the first account and then 1 to 4: n=1 reads NRBO and
  // BODB, n=3 reads NRBO2 and BODB2.
  for (int n = 1; n <= 5; ++n) {
    const std::string k = n == 1 ? std::string() : std::to_string(n - 1);
    const std::string konto = TRIM(POLE(f, ("NRBO" + k).c_str()));
    if (konto.empty()) continue;
    pozycje.push_back(std::to_string(n) + ". " + PADR(TRIM(POLE(f, ("BODB" + k).c_str())), 24) + " " +
                      PADR(konto, 32));
    // Empty accounts are skipped, so a menu position is not an account number. With only accounts
    // 1 and 3 filled, picking the second item returns 3 through this table.
    numery.push_back(n);
  }
  if (pozycje.empty()) return 0;
  const int w = menu(8, 10, pozycje);
  return w == 0 ? 0 : numery[static_cast<std::size_t>(w - 1)];
}

// "DATA:": a payment document's date moved within its month; Esc keeps it.
Date data_w_miesiacu(const Date& dzien) {
  auto& c = con();
  const auto z = c.save(19, 10, 21, 40);
  c.box(19, 10, 21, 40, console::kFrameSingle);
  c.say(20, 12, "DATA:");
  Date nowa = dzien;
  ui::Form f;
  // The new date must be filled and lie in the same period as the original. A failed check keeps
  // the field open rather than returning.
  f.date(20, 18, nowa).valid([&] { return !nowa.empty() && Period::of(nowa) == Period::of(dzien); });
  // A read that fails or ends on Esc returns the date passed in, unchanged.
  const bool ok = f.read() && f.last_key() != console::kKeyEsc;
  c.restore(z);
  return ok ? nowa : dzien;
}

}  // namespace

bool EW_NAL_ZOB(bool keep, std::string_view rd0, std::string_view za_rd0, std::string_view za_nrd0,
                double kwota0) {
  auto& c = con();
  const detail::PrzywrocEkran przywroc(true);

  // The partner: the card under the register's cursor, else the document's.
  DowodFinansowy d;
  d.kto = M_KTO;
  d.odb = keep ? M_ODB : std::string(8, ' ');
  if (keep) {
    const int s = store::SELECT();
    // The selected work area decides the partner kind: slot 3 gives O, 103 gives D, 104 gives P
    // and 203 gives F. The area must be open and not at end of file, so an empty register leaves
    // M_KTO and M_ODB in place.
    for (const auto& [slot, kto] : {std::pair{3, "O"}, {103, "D"}, {104, "P"}, {203, "F"}}) {
      if (s == slot && store::AREA(slot) != nullptr && !store::AREA(slot)->eof()) {
        d.kto = kto;
        d.odb = store::AREA(slot)->str("ODB");
      }
    }
  }
  const int slot = detail::slot_rejestru(PADR(d.kto, 1));
  xbase::WorkArea* z = store::AREA(slot);
  // jest_karta needs a non-blank code found on order 1 of the partner's register. Without it the
  // name lines are not drawn and the edit loop ends with false after the first read.
  const bool jest_karta = z != nullptr && !ALLTRIM(d.odb).empty() && z->set_order(1).ok() &&
                          z->seek(PADR(d.odb, 8)).ok() && z->found();

  (void)CZYT_KP_KW();  // a refused lock keeps the series in memory
  std::string rd = PADR(rd0.empty() ? std::string_view("KP ") : rd0, 3);
  double nr = 0;
  d.data = data_dokumentu();
  // za_nrd is trimmed and padded right for editing. It is padded left only when stored, which
  // matches the key form searched at 262.
  std::string za_rd = PADR(za_rd0, 3), za_nrd = PADR(ALLTRIM(za_nrd0), 8);
  std::string tresc(50, ' ');
  double kwota = kwota0;
  std::string spz_nou = " ";
  std::string waluta(3, ' ');
  double kurs = 0;
  bool korekta = false;
  // This flag both adds the currency fields and lets a zero-amount correction through at 301.
  const bool z_walutami = sys::file_exists(sys::resolve("wal.dbf"));

  c.clear(12, 0, 24, 79);
  c.say(12, 0, legenda1(), "N/W");
  c.say(13, 0, legenda2(), "N/W");
  c.box(14, 0, 16, 79, console::kFrameSingle);
  c.say(15, 2, "Rodzaj dowodu:");
  c.say(15, 22, "Nr");
  c.say(15, 40, "Data:");
  if (jest_karta) {
    c.say(17, 2, "Nazwa firmy          : " + TRIM(POLE(z, "NODB")));
    c.say(18, 2, "Kod pocz, miejscowosc: " + POLE(z, "KODB") + " " + TRIM(POLE(z, "MODB")));
    c.say(19, 2, "Ulica                : " + TRIM(POLE(z, "UODB")));
  }
  c.say(22, 0, "Za co:");
  // The bank line depends on rd as it stood when the screen was drawn, that is rd0 or "KP ". It is
  // not redrawn when the code is changed in the form.
  if (jest_karta && rd.substr(0, 2) != "KP" && rd.substr(0, 2) != "KW") {
    c.say(20, 2,
          "Nazwa banku, nr r-ku : " + TRIM(POLE(z, "BODB")).substr(0, 26) + " " +
              TRIM(POLE(z, "NRBO")).substr(0, 26));
  }
  c.say(22, 10, "-");
  c.say(22, 62, "Kwota :");

  // A number is proposed only for codes with a series. The bank codes PP, BDW and PPT always get 0
  // because they are saved with a blank number (312).
  auto proponuj = [&] {
    if (SERIA(rd) != Seria::kBrak) nr = static_cast<double>(PROPONUJ_NUMER(rd));
    if (rd == "PP " || rd == "BDW" || rd == "PPT") nr = 0;
  };
  proponuj();
  ui::Form f;
  // "N*O" and "N*U" are typed shortcuts for the note codes. A true PRAWA2("-NOU") refuses credit
  // notes.
  f.text(15, 17, rd, "!!!").valid([&] {
    if (rd == "N*O") rd = "NOO";
    if (rd == "N*U") rd = "NOU";
    if (rd == "NOU" && rights::PRAWA2("-NOU")) {
      _OKNO_("Brak praw -NOU", 3);
      return false;
    }
    if (!kod_dozwolony(rd)) return false;
    // A plain KP or KW becomes the configured J_XKP or J_XKW code, but only when that code is
    // exactly three characters long after trimming.
    if (rd == "KP " && ALLTRIM(J_XKP).size() == 3) rd = PADR(J_XKP, 3);
    if (rd == "KW " && ALLTRIM(J_XKW).size() == 3) rd = PADR(J_XKW, 3);
    (void)CZYT_KP_KW();  // a refused lock keeps the series in memory
    // The series is read again and the number proposed again because the code may have changed,
    // and a new code has a different series.
    proponuj();
    // Without right 14 an Enter is queued, so the number field that follows takes the proposed
    // number without typing.
    if (!rights::PRAWA(14)) con().push_key(console::kKeyEnter);
    return true;
  });
  // The bank codes always validate with number 0. For the others, rd plus the number text is
  // looked up on order 1 of the document area, and a number not found there is a new document.
  f.number(15, 25, nr, "99999999").valid([&] {
    if (rd == "PP " || rd == "BDW" || rd == "PPT") {
      nr = 0;
      return true;
    }
    const std::string nrd = NRD_TEKST(static_cast<long>(nr));
    xbase::WorkArea* h = store::AREA(detail::kDowod);
    // korekta is cleared on every check, so moving to an unused number after choosing a correction
    // makes the document new again. The fields loaded from the old document keep their values.
    korekta = false;
    if (h == nullptr || !h->set_order(1).ok() || !h->seek(rd + nrd).ok() || !h->found()) {
      return true;
    }
    // A document whose MAG is not "0" is not a financial document and cannot be edited here. The
    // user is sent back to choose another number.
    if (h->str("MAG") != "0") {
      _OKNO_("Poprawa niemozliwa !", 2);
      _OKNO_("ZMIEN NUMER DOWODU", 2);
      return false;
    }
    // Editing an existing document needs a code other than "KP_" or "KW_", plus right 1 or the
    // file EDIT_KP.TXT, plus a Yes. Its text, amount, date, currency and rate then replace what
    // was typed.
    const bool wolno = rd != "KP_" && rd != "KW_" && (rights::PRAWA(1) || FILE_X("EDIT_KP.TXT"));
    if (wolno && OKNO("CZY POPRAWIASZ DOWOD ?", "N")) {
      if (const auto stary = CZYTAJ_DOWOD_FIN(rd, nrd)) {
        korekta = true;
        tresc = PADR(stary->tresc, 50);
        kwota = stary->kwota;
        d.data = stary->data;
        waluta = PADR(stary->waluta, 3);
        kurs = stary->kurs;
        return true;
      }
    }
    _OKNO_("ZMIEN NUMER DOWODU", 2);
    _OKNO_("ZABLOKOWANA POPRAWA", 2);
    return false;
  });
  f.date(15, 46, d.data).valid([&] {
    // The date must fall in the archive period when one is open, otherwise in the working period.
    const auto okres = Period::parse(store::HH_ARC.empty() ? store::HH : store::HH_ARC);
    if (okres && Period::of(d.data) != *okres) return false;
    // Without right 14, only notes (codes starting "NO") may carry a date other than today, and
    // archive work is exempt from this check.
    if (!rights::PRAWA(14) && rd.substr(0, 2) != "NO" && d.data != Date::today() &&
        store::HH_ARC.empty()) {
      return false;
    }
    return true;
  });
  // "KP_" sent to the fiscal printer carries a VAT code instead of the
  // document paid.
  const auto kp_fiskalny = [&] { return rd == "KP_" && J_DF.find("KP_") != std::string::npos; };
  std::string vat = PADR(J_VAT, 2);
  // In fiscal mode the paid-document fields are skipped and hidden. The VAT code field at the same
  // position (277) is shown in their place.
  f.text(22, 7, za_rd, "!!!").when([&] { return !kp_fiskalny(); }).hide_when_skipped();
  f.text(22, 11, za_nrd, "XXXXXXXX")
      .when([&] { return !kp_fiskalny(); })
      .hide_when_skipped()
      .valid([&] {
        // A paid document in a currency gives its currency and rate.
        std::string nr = ALLTRIM(za_nrd);
        // A number may carry a month after a slash. For example "123/5" searches for "123" and
        // accepts only entries dated in month 5.
        std::optional<int> miesiac;
        if (const size_t k = nr.find('/'); k != std::string::npos) {
          miesiac = static_cast<int>(VAL(nr.substr(k + 1)));
          nr = nr.substr(0, k);
        }
        xbase::WorkArea* fa = store::AREA(detail::kFa);
        // With no paid-document code, no number, no register, or a register without a WALUTA
        // field, the currency is left as typed. This check always passes.
        if (ALLTRIM(za_rd).empty() || nr.empty() || fa == nullptr || !fa->has("WALUTA") ||
            !fa->set_order(1).ok() || !fa->seek(za_rd + PADL(nr, 8)).ok()) {
          return true;
        }
        // Entries are walked while RD plus NRD still match the padded key. The first entry in the
        // right month decides, and the loop stops there whether or not it carries a currency.
        for (bool ok = true;
             ok && !fa->eof() && fa->str("RD") + fa->str("NRD") == za_rd + PADL(nr, 8);
             ok = detail::dalej(*fa)) {
          if (miesiac && Date::from_dbf(fa->date("DATA")).month() != *miesiac) continue;
          // Currency and rate are copied only together, and only when the currency is filled and
          // the rate is positive.
          if (!ALLTRIM(fa->str("WALUTA")).empty() && fa->num("KURS") > 0) {
            waluta = fa->str("WALUTA");
            kurs = fa->num("KURS");
          }
          break;
        }
        return true;
      });
  f.text(22, 7, vat, "!!").when(kp_fiskalny).hide_when_skipped();
  f.text(22, 21, tresc, "@S39 " + std::string(50, '!'));
  f.number(22, 69, kwota, "9999999999.99");
  // The payment-mode field exists only when the screen was opened as "NOU" and the file
  // NOU_SPZ.TXT is present. Its check allows blank, P or C.
  if (rd == "NOU" && FILE_X("NOU_SPZ.TXT")) {
    c.say(23, 0, "Sposob zaplaty P/C:");
    f.text(23, 20, spz_nou, "!").valid([&] {
      return spz_nou == " " || spz_nou == "P" || spz_nou == "C";
    });
  }
  if (z_walutami) {
    c.say(24, 0, "Waluta:");
    c.say(24, 14, "Kurs:");
    f.text(24, 8, waluta, "!!!");
    f.number(24, 20, kurs, "99999999.999999");
  }
  // When the caller gives a code, two Enters are queued so the code and its proposed number go
  // through as given.
  if (!rd0.empty()) c.push_keys({console::kKeyEnter, console::kKeyEnter});

  for (;;) {
    if (!f.read()) return false;
    // An empty text is filled from the paid document. For example, za_rd "FV " with za_nrd "12"
    // gives "FV-12", and with no paid document it becomes "ZAPLATA".
    if (ALLTRIM(tresc).empty()) {
      tresc = PADR(
          ALLTRIM(za_rd).empty() ? std::string("ZAPLATA") : TRIM(za_rd) + "-" + ALLTRIM(za_nrd),
          50);
    }
    // A zero amount leaves without saving. The one exception is a correction where currencies are
    // in use, which can go on to the save and may come back marked deleted (378).
    if (!jest_karta || (same_amount(kwota, 0) && !(korekta && z_walutami))) return false;
    if (rd == "NOO") {
      // For a debit note the due date is proposed as the document date plus 14 days and can be
      // edited.
      d.termin = d.data + 14;
      c.say(24, 0, PADR("Termin zaplaty " + d.data.to_text() + " + 14 dni :", 40));
      ui::Form t;
      t.date(24, 40, d.termin);
      (void)t.read();  // Esc keeps the proposed due date
    }
    // A No reruns the whole form with the values kept, so anything can be changed before the next
    // check.
    if (OKNO("CZY DANE SA POPRAWNE ?", "T")) break;
  }
  d.rd = rd;
  d.nrd = (rd == "PP " || rd == "BDW" || rd == "PPT") ? std::string(8, ' ')
                                                      : NRD_TEKST(static_cast<long>(nr));
  d.tresc = ALLTRIM(tresc);
  d.kwota = kwota;
  d.za_rd = za_rd;
  // Stored left-padded to 8, the same form the register search uses at 262.
  d.za_nrd = PADL(ALLTRIM(za_nrd), 8);
  // PLN is stored as no currency, and a document without a currency always keeps rate 0, whatever
  // was typed.
  d.waluta = ALLTRIM(waluta) == "PLN" ? "" : ALLTRIM(waluta);
  d.kurs = d.waluta.empty() ? 0 : kurs;
  d.spz_nou = spz_nou;
  if (PYTA_O_KONTO(rd)) d.nr_banku = wybierz_konto();
  if (kp_fiskalny()) {
    d.vat = vat;
    J_VAT = vat;  // the text goes to the header notes, the code is the default rate
  }

  // Print and save.
  bool numer_staly = korekta;
  bool wydrukowany = false;
  const bool auto_zapis = J_AUTO_ZAP == "T" || J_AUTOMAT == "T";
  int wybor = 1;
  for (;;) {
    ui::PromptMenu m;
    m.add(24, 0, "Druk").add(24, 73, "Wyjscie");
    c.clear(24, 0, 24, 79);
    const bool bankowy = rd == "PP " || rd == "BDW" || rd == "PPT";
    // Any choice but Druk, Esc included, ends the menu. For the bank codes it first offers to send
    // the document: BDW goes to PP_DO_ZBIORU, while PP and PPT go to a preview through DRUK_PP.
    if (m.run(wybor) != 1) {
      if (bankowy && OKNO("Wyslac do zbioru PP ?", "N")) {
        if (rd == "BDW") {
          (void)PP_DO_ZBIORU(d);  // a failure was shown; the document is saved still
        } else {
          print::VIEW_DRUK([&] { DRUK_PP(d); }, print::plik_podgladu());
        }
      }
      break;
    }
    // Printing a BDW depends on the file KP_VIEW.TXT: with it the print is previewed, without it
    // the print goes straight out. Either way the document is then sent on, and the loop ends.
    if (rd == "BDW") {
      if (FILE_X("KP_VIEW.TXT")) {
        print::VIEW_DRUK([&] { BDW_DRUK(d); }, print::plik_podgladu());
      } else {
        print::VIEW5_DRUK([&] { BDW_DRUK(d); }, print::plik_druku());
      }
      (void)PP_DO_ZBIORU(d);  // a failure was shown; the document is saved still
      break;
    }
    if (bankowy) {
      print::VIEW_DRUK([&] { DRUK_PP(d); }, print::plik_podgladu());
      break;
    }
    // If the final number is refused, `continue` shows the menu again, with the document still
    // unnumbered.
    if (!numer_staly) {
      const auto n = NUMER_OSTATECZNY(rd, static_cast<long>(nr));
      if (!n) continue;  // the refusal was shown
      d.nrd = NRD_TEKST(*n);
      numer_staly = true;
    }
    print::VIEW_DRUK([&] { KW_KP_DRUK(d, "O"); }, print::plik_podgladu());
    wydrukowany = true;
    // The cash drawer opens only for the KP and KW families, and only when the OTWORZ_SZUFLADE
    // hook is set.
    if ((rd.substr(0, 2) == "KP" || rd.substr(0, 2) == "KW") && OTWORZ_SZUFLADE) {
      OTWORZ_SZUFLADE();
    }
    // Without automatic saving the menu returns after each print, so the document can be printed
    // again before saving.
    if (auto_zapis) break;
  }
  // Automatic saving skips the question only after a print. Leaving without a print still asks,
  // and a No ends with false.
  if (!(wydrukowany && auto_zapis) && !OKNO("CZY ZAPAMIETAC DOWOD ?", "T")) return false;
  _OKNO_("Trwa zapis ...", "T");
  // korekta and numer_staly tell the save whether to replace an existing document and whether the
  // number is already final.
  const WynikZapisu w = ZAPISZ_DOWOD_FIN(d, korekta, numer_staly);
  if (!w.ok) return false;
  if (korekta) {
    if (w.skasowany) {
      _OKNO_("SKASOWANO DOWOD " + rd, 2);
    } else {
      _OKNO_("POPRAWIONO DOWOD", 2);
    }
  }
  // A one-line fiscal receipt is offered only for a new KP_ in fiscal mode with a positive amount,
  // and only when the PARAGON_JEDNOLINIOWY hook is set. It carries the text upper-cased and cut to
  // 30 characters.
  if (!korekta && rd == "KP_" && J_DF.find("KP_") != std::string::npos && kwota > 0 &&
      PARAGON_JEDNOLINIOWY &&
      OKNO("Wyslac " + ALLTRIM(STR(kwota, 14, 2)) + "/" + d.vat + " do fiskalnej ?", "T")) {
    if (!PARAGON_JEDNOLINIOWY(UPPER(d.tresc.substr(0, 30)), kwota, d.vat)) {
      _OKNO_("Paragon nie wydrukowany", 3);
    }
  }
  return true;
}

// ---- The settlement screen ----

namespace {

bool waluty_w_uzyciu() {
  xbase::WorkArea* f = store::AREA(detail::kFa);
  // Currencies count as used only when the entry register has a WALUTA field and wal.dbf exists.
  // Either alone is not enough.
  return f != nullptr && f->has("WALUTA") && sys::file_exists(sys::resolve("wal.dbf"));
}

// The title is chosen from the first character of the partner code. Any letter other than O, D, P
// or N falls to the general title.
std::string tytul(char kto) {
  switch (kto) {
    case 'O':
      return "ROZRACHUNKI Z ODBIORCAMI";
    case 'D':
      return "ROZRACHUNKI Z DOSTAWCAMI";
    case 'P':
      return "ROZRACHUNKI Z PRACOWNIKAMI";
    case 'N':
      return "NOTES";
    default:
      return "ROZRACHUNKI POZOSTALE";
  }
}

void pokaz_sumy(bool walutowy) {
  auto& c = con();
  // Row 1 shows the debit and credit totals of the partner's entries side by side.
  const Sumy s = SUMY_FA_N(ZO_KTO, ZO_ODB);
  c.say(1, 0, PADR(STR(s.wn, 14, 2) + " \xB3" + STR(s.ma, 14, 2), 40));
  const double saldo = ROUND(s.wn - s.ma, 2);
  c.clear(2, 0, 2, 79);
  // The balance goes under the debit column when non-negative, otherwise as a positive number
  // under the credit column. For example, 100 debit and 250 credit give 150.00 at column 65.
  if (saldo >= 0) {
    c.say(2, 54, STR(saldo, 12, 2));
  } else {
    c.say(2, 65, STR(-saldo, 12, 2));
  }
  std::string x = "Saldo X:" + STR(ROUND(LWN - LMA, 2), 14, 2);
  // The second X balance, from the currency totals, appears only when currencies are in use.
  if (walutowy) x += "  " + STR(ROUND(LWNUSD - LMAUSD, 2), 14, 2);
  c.say(23, 0, PADR(x, 60));
}

// A payment document over the marks; with the bank account marker its
// account and date are asked first.
bool dokument_zaplaty(std::string_view rd, const Date& data, DowodFinansowy* zapisany = nullptr,
                      double vat_mpp = 0) {
  int konto = 0;
  Date dzien = data;
  // Only codes that ask for a bank account also ask for the date. Otherwise account 0 and the date
  // passed in go to PP_DODAJ.
  if (PYTA_O_KONTO(rd)) {
    konto = wybierz_konto();
    dzien = data_w_miesiacu(data);
  }
  return PP_DODAJ(rd, dzien, zapisany, konto, vat_mpp);
}

// F3: letters and payment documents for the marked entries.
void klawisz_f3() {
  // Users whose name carries "(R)" get nothing from F3, and no message is shown.
  if (TRIM(rights::M_NAZWISKO).find("(R)") != std::string::npos) return;
  // Something must be marked, and the marked sides must differ, since equal sides are settled with
  // Esc instead.
  if (ILE_WN + ILE_MA == 0 || STRONY_ROWNE()) {
    _OKNO_("ZAZNACZ COS", 3);
    return;
  }
  const Date data = data_dokumentu();
  // More marked credit than debit means money is owed to the partner, so the payment documents are
  // offered. Otherwise the receipt, credit note and letters are offered.
  if (LWN < LMA) {
    const int n =
        menu(8, 30, {"POLECENIE PRZELEWU ", "DOWOD KW           ", "NOTA OBCIAZENIOWA  "});
    if (n == 1) {
      // Invoices carrying VAT may be paid by the split payment.
      double vat = 0;
      // The split choice is offered only when MPP.--- is absent and the marked entries carry VAT.
      // Esc abandons the payment, the plain choice sends VAT 0, and the split choice sends the VAT
      // found.
      if (!FILE_X("MPP.---") && (vat = VAT_ZAZNACZONYCH()) > 0) {
        const int rodzaj = menu(10, 32, {"1a. Zwykłe      "_cp, "1b. Mechanizm PP"});
        if (rodzaj == 0) return;
        if (rodzaj == 1) vat = 0;
      }
      DowodFinansowy pp;
      // Only the transfer order is previewed after it is added. The other payment documents are
      // just added.
      if (dokument_zaplaty("PP ", data, &pp, vat))
        print::VIEW_DRUK([&] { DRUK_PP(pp); }, print::plik_podgladu());
    }
    if (n == 2) (void)dokument_zaplaty(PADR(J_XKW, 3), data);  // refusals are shown
    if (n == 3) (void)dokument_zaplaty("NOO", data);           // refusals are shown
    return;
  }
  const int n = menu(8, 30,
                     {"DOWOD KP           ", "NOTA UZNANIOWA     ", "WEZWANIE DO ZAPŁATY"_cp,
                      "PRZYPOMNIENIE      "});
  if (n == 1) (void)dokument_zaplaty(PADR(J_XKP, 3), data);  // refusals are shown
  if (n == 2) {
    if (rights::PRAWA2("-NOU")) {
      _OKNO_("Brak praw -NOU", 3);
      return;
    }
    (void)dokument_zaplaty("NOU", data);  // refusals are shown
  }
  if (n == 3 || n == 4) {
    // The legal-office text is only shown when the file exists and the user agrees. The letter
    // itself follows in either case.
    if (n == 3 && FILE_X("WEZWANIE.TXT") && OKNO("WEZWANIE BIURA PRAWNEGO ?", "N")) {
      print::READTEXT("WEZWANIE.TXT");
    }
    // The contact person starts as the user's name and the phone as the company's TEL. Both can be
    // edited, and a failed read prints nothing.
    std::string kto = PADR(TRIM(rights::M_NAZWISKO), 30);
    std::string tel(25, ' ');
    if (const std::string t = POLE(detail::FIRMA(), "TEL"); !t.empty()) tel = PADR(t, 25);
    auto& c = con();
    const auto ekran = c.save(18, 10, 21, 70);
    c.box(18, 10, 21, 70, console::kFrameSingle);
    c.say(19, 12, "Informacji udziela :");
    c.say(20, 12, "Nr telefonu        :");
    ui::Form f;
    f.text(19, 33, kto);
    f.text(20, 33, tel);
    const bool ok = f.read();
    c.restore(ekran);
    if (!ok) return;
    const bool druk = n == 3 ? WEZWANIE(kto, tel) : PRZYPOMNIENIE(kto, tel);
    if (druk) print::READTEXT(print::plik_podgladu());
  }
}

// Alt-F4: the current entry's amounts and currency.
void klawisz_alt_f4(xbase::WorkArea& nn, int wiersz) {
  // Users whose M_NR is "0" skip the right-7 check. Everyone still needs the supervisor password.
  if (rights::M_NR != "0" && !rights::PRAWA(7)) {
    _OKNO_("NIE MASZ PRAWA !!!", 3);
    return;
  }
  if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor)) return;
  double wn = nn.num("OBWN"), ma = nn.num("OBMA");
  std::string wal = PADR(nn.has("WALUTA") ? nn.str("WALUTA") : "", 3);
  double kurs = nn.has("KURS") ? nn.num("KURS") : 0;
  // The amount before editing is the debit if non-zero, else the credit. It is compared with the
  // amount after editing to rework the rate.
  const double stare = wn != 0 ? wn : ma;
  ui::Form f;
  f.number(wiersz, 50, wn, "@Z 9999999.99");
  f.number(wiersz, 62, ma, "@Z 9999999.99");
  if (nn.has("WALUTA")) {
    f.text(23, 60, wal, "!!!");
    f.number(23, 64, kurs, "99999.999999");
  }
  // Leaving without a change writes nothing.
  if (!f.read() || !f.updated()) return;
  const double nowe = wn != 0 ? wn : ma;
  const double stary_kurs = nn.has("KURS") ? nn.num("KURS") : 0;
  // For a foreign currency the rate is recomputed from the old and new amounts and the old and
  // typed rates. A rate that comes out zero or negative refuses the change.
  const bool w_walucie = !ALLTRIM(wal).empty() && ALLTRIM(wal) != "PLN";
  if (w_walucie) kurs = KURS_PO_KOREKCIE(stare, nowe, stary_kurs, kurs);
  if (w_walucie && kurs <= 0) {
    _OKNO_("Waluta bez kursu", 3);
    return;
  }
  (void)POPRAW_WPIS(wn, ma, wal, kurs);  // its refusal was shown
}

// F4: the current entry's text, in the copy and the matching entry.
void klawisz_f4(xbase::WorkArea& nn, int wiersz) {
  std::string t = nn.str("TRESC");
  ui::Form f;
  f.text(wiersz, 19, t);
  if (!f.read() || !f.updated()) return;
  xbase::WorkArea* fa = store::AREA(detail::kFa);
  const xbase::Record k = nn.record();
  // The entry register is searched by RD plus NRD on order 1. A miss ends silently, and the copy
  // keeps its old text.
  if (fa == nullptr || !fa->set_order(1).ok() || !fa->seek(k.str("RD") + k.str("NRD")).ok()) return;
  for (bool ok = true;
       ok && !fa->eof() && fa->str("RD") + fa->str("NRD") == k.str("RD") + k.str("NRD");
       ok = detail::dalej(*fa)) {
    // Among entries of the same document, only the one with the same partner, date and both
    // amounts is the source of this copy line.
    if (fa->str("KTO") + fa->str("ODB") != k.str("KTO") + k.str("ODB") ||
        fa->date("DATA") != k.date("DATA") || !same_amount(fa->num("OBWN"), k.num("OBWN")) ||
        !same_amount(fa->num("OBMA"), k.num("OBMA"))) {
      continue;
    }
    // The entry area is selected before REC_LOCK, which is given no area. A failed lock leaves
    // both the register and the copy unchanged.
    store::SELECT(detail::kFa);
    if (!store::REC_LOCK(10)) return;  // REC_LOCK said it
    const bool wpisany = fa->put_str("TRESC", t).ok();
    const bool zapis = fa->unlock().ok();
    // If the write or the unlock fails, the copy is not changed, so the two keep the same text.
    if (!wpisany || !zapis) {
      _OKNO_("Nie zapisano: fa_n", 3);
      return;
    }
    (void)nn.put_str("TRESC", t);  // the entry holds it; the copy is made anew at the next view
    _OKNO_("Poprawilem fa_n", 1);
    return;
  }
}

// F11 (customers): the PDF copies of the marked invoices, or of the
// current one, mailed to the customer, one mail each; a customer whose mail
// format asks for it gets each invoice's flat XML file with it. An invoice
// with neither file is named and left out.
void klawisz_f11(xbase::WorkArea& nn) {
  if (ZO_KTO != "O") return;
  struct Faktura {
    std::string rd, nrd;
    Date data;
  };
  std::vector<Faktura> faktury;
  const auto faktura = [&] {
    // An invoice here is a debit entry whose MAG is not "0" and that is not a compensation ("KO
    // ").
    return nn.num("OBWN") > 0 && nn.str("MAG") != "0" && nn.str("RD") != "KO ";
  };
  const std::uint32_t tu = nn.recno();
  // With marks, every record of the copy is read by number. Deleted ones and those without the X
  // mark are skipped, and a read error abandons the whole sending.
  if (ILE_WN + ILE_MA > 0) {
    const auto n = nn.reccount();
    for (std::uint32_t r = 1; n && r <= *n; ++r) {
      if (!nn.go_to(r).ok()) {
        _OKNO_("Blad odczytu kopii rozrachunkow", 3);
        return;
      }
      if (!nn.deleted() && nn.str("ZAP") == "X" && faktura())
        faktury.push_back({nn.str("RD"), nn.str("NRD"), Date::from_dbf(nn.date("DATA"))});
    }
    static_cast<void>(nn.go_to(tu));  // back where the browser stood; it refreshes either way
  } else if (!nn.eof() && faktura()) {
    faktury.push_back({nn.str("RD"), nn.str("NRD"), Date::from_dbf(nn.date("DATA"))});
  }
  if (faktury.empty()) {
    _OKNO_("ZAZNACZ FAKTURY", 3);
    return;
  }
  std::string adres(40, ' ');
  print::FormatPoczty format;
  // The address and mail format come from the customer's card when it is found. Otherwise the
  // address starts blank and the format keeps its defaults.
  if (xbase::WorkArea* z = store::AREA(detail::slot_rejestru(ZO_KTO));
      z != nullptr && z->set_order(1).ok() && z->seek(ZO_ODB).ok() && z->found()) {
    adres = PADR(TRIM(POLE(z, "E_MAIL")), 40);
    format = print::FORMAT_POCZTY(POLE(z, "E_UWAGI"), POLE(z, "BODB"));
  }
  auto& c = con();
  const auto okno = c.save(10, 10, 12, 70);
  c.box(10, 10, 12, 70, console::kFrameDouble);
  c.say(11, 12, "e_mail:");
  ui::Form f;
  f.text(11, 20, adres, std::string(40, 'X'));
  // Esc or a failed read sends nothing.
  const bool ok = f.read() && f.last_key() != console::kKeyEsc;
  c.restore(okno);
  if (!ok) return;
  int wyslane = 0;
  for (const Faktura& f : faktury) {
    const std::string dokument = TRIM(f.rd) + "-" + ALLTRIM(f.nrd);
    // For example, rd "FV " and number "12" look for PDF\FV_12.PDF, found in any letter case.
    const std::string pdf = "PDF\\" + TRIM(f.rd) + "_" + ALLTRIM(f.nrd) + ".PDF";
    std::vector<std::string> zalaczniki;
    if (sys::find_any_case(pdf)) zalaczniki.push_back(pdf);
    if (format.xml) {
      // The flat XML invoice is written from the invoice's own month.
      const Result<std::string> x = tax::FV_XML(f.rd, f.nrd, tax::PLIK_FV_XML(f.rd, f.nrd), f.data);
      if (x) {
        zalaczniki.push_back(*x);
      } else {
        _OKNO_("Nie zapisalem faktury XML " + dokument, 3);
        _OKNO_(x.error().reason, 3);
      }
    }
    if (zalaczniki.empty()) {
      _OKNO_("Brak " + pdf, 2);
      continue;
    }
    // A failed mail stops the remaining invoices, and the count message is not shown.
    if (Status st = print::WYSLIJ_POCZTA(ALLTRIM(adres), "Faktura " + dokument, "Pozdrawiam", zalaczniki); !st) {
      _OKNO_("Nie wyslano " + dokument + ": " + st.error().message(), 3);
      return;
    }
    ++wyslane;
  }
  _OKNO_("Wyslano faktur: " + std::to_string(wyslane), 2);
}

// F9: what the current compensation compensated.
void pokaz_kompensate() {
  const auto wpisy = KOMPENSATA_WPISY();
  if (wpisy.empty()) {
    _OKNO_("Nie znalazlem kompensaty", 3);
    return;
  }
  std::vector<std::string> linie;
  for (const xbase::Record& r : wpisy) {
    // Each line shows the document, date, debit and credit of one compensated entry. Zero amounts
    // are blank because of the @Z picture.
    linie.push_back(PADR(TRIM(r.str("RD")) + "-" + ALLTRIM(r.str("NRD")), 12) + " " +
                    Date::from_dbf(r.date("DATA")).to_text() + " " +
                    TRANSFORM(r.num("OBWN"), "@Z 9999999.99") + " " +
                    TRANSFORM(r.num("OBMA"), "@Z 9999999.99"));
  }
  (void)menu(5, 15, linie);  // a list to look at: any key leaves it
}

// Alt-F3: a collective invoice of the marked issue notes, made in the
// document cycle. True when the cycle ran (the entries may have changed).
bool klawisz_alt_f3() {
  if (ZO_KTO != "O") {
    _OKNO_("Faktura zbiorcza tylko dla odbiorcow", 3);
    return false;
  }
  const std::string uwagi = UWAGI_FAKTURY_ZBIORCZEJ();
  if (uwagi.empty()) {
    _OKNO_("ZAZNACZ DOWODY WZ", 3);
    return false;
  }
  // The remark field of the header holds 150 characters.
  if (uwagi.size() > 150) {
    _OKNO_("Za duzo dowodow WZ - zaznacz mniej", 3);
    return false;
  }
  // FAKTURA_ZBIORCZA is a hook that may be unset.
  if (!FAKTURA_ZBIORCZA) {
    _OKNO_("Faktura zbiorcza niedostepna", 2);
    return false;
  }
  FAKTURA_ZBIORCZA(ZO_KTO, ZO_ODB, uwagi);
  return true;
}

// One pass of the settlement screen; `od_nowa` is set when it ended for the
// work copy to be made again (the entries changed under it).
bool ekran_rozliczen(std::string_view kto, std::string_view odb, bool& od_nowa) {
  od_nowa = false;
  auto& c = con();
  const detail::PrzywrocEkran przywroc(true);
  struct Kopia {
    // Kopia is declared before ZO_FA_N, so the work copy is closed on every return, including the
    // early false.
    ~Kopia() { (void)store::ws().close(kSlotNn); }  // the work copy lives while the screen does
  } kopia;
  if (!ZO_FA_N(kto, odb)) return false;
  xbase::WorkArea& nn = *store::AREA(kSlotNn);
  const bool walutowy = waluty_w_uzyciu();
  bool widok_walut = false;
  c.clear_screen();
  auto tytul_wiersz = [&] {
    c.say(0, 0,
          PADR(tytul(PADR(kto, 1)[0]) + "  " + ALLTRIM(odb) +
                   (walutowy ? (widok_walut ? "  TAB = SALDO WALUTOWE" : "  TAB - tresc") : ""),
               80),
          "N/W");
  };
  tytul_wiersz();
  c.say(24, 0, "Spacja-Zaznaczenie     F3-KP/KW/PP/Wezwanie      F10-ROZLICZENIE     Esc-Wyjscie");
  detail::ObszarPrzegladu src(nn);
  ui::Browser b(3, 0, 22, 79, src);
  // The currency view shows amounts as stored. The normal view converts them with the entry's
  // rate, or rate 0 when the copy has no KURS field.
  const auto kwota = [&](const char* p) {
    const double k = nn.num(p);
    const double kurs = nn.has("KURS") ? nn.num("KURS") : 0;
    return TRANSFORM(widok_walut ? k : W_ZLOTYCH(k, kurs), "@Z 9999999.99");
  };
  b.add_column({" ", [&] { return nn.str("ZAP") == "X" ? std::string("X") : std::string(" "); }});
  b.add_column(
      {"Data ks.", [&] { return Date::from_dbf(nn.date("DATA")).to_text().substr(0, 8); }});
  b.add_column({"Rd -   Numer", [&] { return nn.str("RD") + "-" + nn.str("NRD"); }});
  b.add_column({"Tresc       ", [&] {
                  if (widok_walut && nn.has("WALUTA")) {
                    return PADR(nn.str("WALUTA") + " " + STR(nn.num("KURS"), 10, 4), 17);
                  }
                  return nn.str("TRESC");
                }});
  b.add_column({"M", [&] { return nn.str("MAG"); }});
  b.add_column({"P", [&] { return nn.str("SPZ"); }});
  b.add_column(
      {"Termin z", [&] { return Date::from_dbf(nn.date("TERMIN")).to_text().substr(0, 8); }});
  b.add_column({"Naleznosci", [&] { return kwota("OBWN"); }});
  b.add_column({"Zobowiazan", [&] { return kwota("OBMA"); }});
  b.on_idle([&](ui::Browser&) { pokaz_sumy(walutowy); });
  b.on_key([&](ui::Browser& br, int key) {
    // wiersz is the screen row of the current line, where F4 and Alt-F4 edit in place.
    const int wiersz = br.first_data_row() + br.row_pos();
    switch (key) {
      case ' ':
        ZAZNACZ();
        // Marking one line redraws only that line, while + and - change every line and redraw the
        // whole browse.
        return ui::BrowseAction::kRefreshCurrent;
      case '+':
        ZAZNACZ_WSZYSTKO();
        return ui::BrowseAction::kRefresh;
      case '-':
        ODZNACZ_WSZYSTKO();
        return ui::BrowseAction::kRefresh;
      case console::kKeyTab:
        // Tab does nothing but redraw when currencies are not in use.
        if (walutowy) {
          widok_walut = !widok_walut;
          tytul_wiersz();
        }
        return ui::BrowseAction::kRefresh;
      case console::kKeyEsc:
        // Esc settles only with at least two marks, equal sides, matching rates and a Yes. The
        // screen is left whatever happens.
        if (ILE_WN + ILE_MA >= 2 && STRONY_ROWNE() && ZGODNE_KURSY() && OKNO("ROZLICZYC ?", "N")) {
          (void)ROZLICZANIE();  // a refusal was shown
        }
        return ui::BrowseAction::kExit;
      default:
        break;
    }
    if (key == ui::browse_key(F10)) {
      (void)ROZLICZ_F10();  // each outcome but a No was shown
      (void)nn.go_top();    // the settled entries left the copy
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(F3)) {
      klawisz_f3();
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::kKeyF11)) {
      klawisz_f11(nn);
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(F4) && !nn.eof()) {
      klawisz_f4(nn, wiersz);
      return ui::BrowseAction::kRefreshCurrent;
    }
    if (key == ui::browse_key(console::key_ctrl_f(8)) && !nn.eof()) {
      // Deleting needs right 7. An entry with no number also needs right 1.
      if (!rights::PRAWA(7) || (ALLTRIM(nn.str("NRD")).empty() && !rights::PRAWA(1))) {
        _OKNO_("NIE MASZ PRAWA !!!", 3);
        return ui::BrowseAction::kRefresh;
      }
      if (OKNO("Skasowac " + TRIM(nn.str("RD")) + "-" + ALLTRIM(nn.str("NRD")) + " ?", "N") &&
          rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor) && KASUJ_WPIS()) {
        _OKNO_("Skasowalem", 1);
        (void)nn.go_top();  // the deleted entry left the copy
      }
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::key_alt_f(4)) && !nn.eof()) {
      klawisz_alt_f4(nn, wiersz);
      return ui::BrowseAction::kRefresh;
    }
    // A compensation entry is shown as its compensated entries. This check comes before the MAG
    // test below, so Enter on "KO " never reaches the document print.
    if ((key == ui::browse_key(F9) || key == console::kKeyEnter) && !nn.eof() &&
        nn.str("RD") == "KO ") {
      pokaz_kompensate();
      return ui::BrowseAction::kRefresh;
    }
    // MAG "0" marks a financial document, which is reprinted from the document register. Bank
    // codes print as a transfer or deposit and the rest as a cash document.
    if (key == console::kKeyEnter && !nn.eof() && nn.str("MAG") == "0") {
      // A financial document has no lines: its printout is what shows it.
      if (const auto d = CZYTAJ_DOWOD_FIN(nn.str("RD"), nn.str("NRD"))) {
        const bool bankowy = d->rd == "PP " || d->rd == "PPT" || d->rd == "BDW";
        print::VIEW_DRUK(
            [&] {
              if (d->rd == "BDW") {
                BDW_DRUK(*d);
              } else if (bankowy) {
                DRUK_PP(*d);
              } else {
                KW_KP_DRUK(*d);
              }
            },
            print::plik_podgladu());
      } else {
        _OKNO_("Brak dowodu " + TRIM(nn.str("RD")) + "-" + ALLTRIM(nn.str("NRD")) + " w miesiacu", 3);
      }
      return ui::BrowseAction::kRefresh;
    }
    if (key == console::kKeyEnter && !nn.eof()) {
      if (!POKAZ_DOKUMENT) {
        _OKNO_("Podglad dokumentu niedostepny", 2);
        return ui::BrowseAction::kContinue;
      }
      // The document is viewed over the whole screen; the settlement
      // screen and its work copy are taken up again after it.
      const auto pod = c.save_screen();
      const auto stan_pod = c.save_state();
      const int wybrany = store::SELECT();
      const std::uint32_t tu = nn.recno();
      POKAZ_DOKUMENT(nn.str("RD"), nn.str("NRD"), nn.str("KTO"));
      store::SELECT(wybrany);
      c.restore(pod);
      c.restore_state(stan_pod);
      // If the view closed or reopened the copy, the area differs and the screen is left rather
      // than browsing a stale reference.
      if (store::AREA(kSlotNn) != &nn) {
        _OKNO_("Kopia rozrachunkow zamknieta - wejdz ponownie", 3);
        return ui::BrowseAction::kExit;
      }
      if (!nn.go_to(tu).ok()) {
        _OKNO_("Blad odczytu kopii rozrachunkow", 3);
        return ui::BrowseAction::kExit;
      }
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::key_alt_f(8)) && !nn.eof() && nn.str("RD") == "KO ") {
      if (OKNO("SKASOWAC KOMPENSATE", "N")) (void)SKASUJ_KOMPENSATE();  // refusals shown
      (void)nn.go_top();  // the entries came back into the copy
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::key_ctrl_f(2))) {
      if (OKNO("Zrobic Alt_F2 dla całej bazy?"_cp, "N")) (void)ZO_FN_KOR();  // refusals shown
      return ui::BrowseAction::kRefresh;
    }
    if (key == ui::browse_key(console::key_alt_f(2))) {
      (void)FUN_ALT_F2(ZO_KTO, ZO_ODB);  // a refused lock was shown
      return ui::BrowseAction::kRefresh;
    }
    // Both guards are released before the result is checked. After a cycle the screen ends with
    // od_nowa set, and FA_N_ROZLICZANIE builds a fresh copy.
    if (key == ui::browse_key(console::key_alt_f(3))) {
      // The invoice is made over the whole screen; its posting replaces
      // the issue notes' entries, so the copy is made again after it.
      bool cykl = false;
      {
        const detail::PrzywrocEkran pod(true);
        const detail::PrzywrocWybor wybor;
        cykl = klawisz_alt_f3();
      }
      if (!cykl) return ui::BrowseAction::kRefresh;
      od_nowa = true;
      return ui::BrowseAction::kExit;
    }
    return ui::BrowseAction::kContinue;
  });
  (void)b.run();  // the key that ended it is Esc (or Alt-F3 for a new copy)
  return true;
}

}  // namespace

// The screen is run again for as long as a pass asks for a new copy. The result is false only when
// the copy could not be made, and the third argument is not used.
bool FA_N_ROZLICZANIE(std::string_view kto, std::string_view odb, int /*klucz*/) {
  for (;;) {
    bool od_nowa = false;
    if (!ekran_rozliczen(kto, odb, od_nowa)) return false;
    if (!od_nowa) return true;
  }
}

void DRUK_NIEROZLICZONYCH(std::string_view kto, std::string_view odb) {
  using print::QOUT;
  print::CZCIONKA_NORMALNA();
  const int slot = detail::slot_rejestru(PADR(kto, 1));
  xbase::WorkArea* z = store::AREA(slot);
  std::string nazwa;
  // The partner's name is printed only when its card is found. The heading shows the code either
  // way.
  if (z != nullptr && z->set_order(1).ok() && z->seek(PADR(odb, 8)).ok() && z->found()) {
    nazwa = TRIM(z->str("NODB"));
  }
  QOUT("ROZRACHUNKI NIEROZLICZONE  " + ALLTRIM(odb) + "  " + nazwa);
  QOUT("Stan na " + Date::today().to_text());
  QOUT(std::string(96, '-'));
  QOUT("Data ks.   Rd -   Numer  Tresc             Termin z          Naleznosci      Zobowiazan");
  QOUT(std::string(96, '-'));
  xbase::WorkArea* fa = store::AREA(detail::kFa);
  // Order 2 is keyed by the one-character kind plus the eight-character code. Every entry the seek
  // reaches under that key is listed.
  const std::string klucz = PADR(kto, 1) + PADR(odb, 8);
  double wn = 0, ma = 0;
  if (fa != nullptr && fa->set_order(2).ok() && fa->seek(klucz).ok()) {
    bool ok = true;
    for (; ok && !fa->eof() && fa->str("KTO") + fa->str("ODB") == klucz; ok = detail::dalej(*fa)) {
      const double kurs = fa->has("KURS") ? fa->num("KURS") : 0;
      // Amounts are converted with each entry's own rate, and the totals are rounded to two
      // decimals at every step.
      const double w = W_ZLOTYCH(fa->num("OBWN"), kurs), m = W_ZLOTYCH(fa->num("OBMA"), kurs);
      QOUT(Date::from_dbf(fa->date("DATA")).to_text() + " " + fa->str("RD") + "-" + fa->str("NRD") +
           " " + fa->str("TRESC") + " " + Date::from_dbf(fa->date("TERMIN")).to_text() + " " +
           TRANSFORM(w, "@Z 99999999999.99") + " " + TRANSFORM(m, "@Z 99999999999.99"));
      wn = ROUND(wn + w, 2);
      ma = ROUND(ma + m, 2);
    }
    if (!ok) QOUT("** BLAD ODCZYTU fa_n - zestawienie niepelne **");
  }
  QOUT(std::string(96, '-'));
  QOUT(PADR("Razem", 65) + STR(wn, 15, 2) + " " + STR(ma, 15, 2));
  const double saldo = ROUND(wn - ma, 2);
  // A negative balance is moved 16 characters right, past the 15-character debit column and its
  // space. For example, 50 debit and 80 credit print 30.00 under the credit column.
  QOUT(PADR("Saldo", 65) +
       (saldo >= 0 ? STR(saldo, 15, 2) : std::string(16, ' ') + STR(-saldo, 15, 2)));
  detail::ODSTEP_KONCOWY();
}

bool KLAWISZ_REJESTRU(const std::string& opcja, char kto, const std::string& odb) {
  // Options are matched by their exact menu text. True means handled, and false tells the caller
  // the option is not one of these.
  if (opcja == "Druk faktur nierozliczonych") {
    print::VIEW_DRUK([&] { DRUK_NIEROZLICZONYCH(std::string(1, kto), odb); },
                     print::plik_podgladu());
    return true;
  }
  if (opcja == "Faktury nierozliczone") {
    (void)FA_N_ROZLICZANIE(std::string(1, kto), odb);  // a refusal was shown
    return true;
  }
  if (opcja == "Ewidencja KP,KW,PP") {
    (void)EW_NAL_ZOB(true);  // false: left without saving
    return true;
  }
  if (opcja == "Potwierdzenie salda") {
    std::vector<std::string> pozycje = {"1. Potwierdzenie salda w/g pola kod ",
                                        "2. Potwierdzenie salda w/g pola NIP "};
    if (FILE_X("NIP_FA_N.TXT")) pozycje.push_back("3. Rozrachunki         w/g pola NIP ");
    const int n = menu(8, 20, pozycje);
    if (n == 0) return true;
    // Choice 1 uses only this partner's code. Choices 2 and 3 use every code sharing its tax
    // number, and only choice 3 passes false as the last argument.
    std::set<std::string> kody = {PADR(odb, 8)};
    if (n >= 2) {
      const auto z_nipem = KODY_Z_NIPEM(std::string(1, kto), odb);
      if (!z_nipem) return true;  // the register could not be read: said
      kody = *z_nipem;
    }
    print::VIEW_DRUK(
        [&] {
          (void)DRUK_POTWIERDZENIA(std::string(1, kto), odb, kody, n != 3);  // unread entries: said, none printed
        },
        print::plik_podgladu());
    return true;
  }
  if (opcja == "Kasowanie parowan") {
    if (!OKNO("Skasowac parowania dla " + ALLTRIM(odb) + " ?", "N")) return true;
    if (!rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor)) {
      _OKNO_("NIE MASZ PRAWA", 3);
      return true;
    }
    // The log entry and the period notice appear only when the deletion succeeded.
    if (KASUJ_PAROWANIA(std::string(1, kto), odb)) {
      rights::LOG_INCYDENT("skasowane parowania " + std::string(1, kto) + ALLTRIM(odb),
                           "KASUJ_PAROWANIA", __LINE__);
      _OKNO_("Zmienic okres obrachunkowy i zamknac", 3);
    }
    return true;
  }
  if (opcja == "Nota odsetkowa") {
    (void)NOTA_ODS(odb);  // false: left or nothing to charge (said)
    return true;
  }
  // "Raport kasjera " is 15 characters long, so the character after it selects the report. For
  // example, "Raport kasjera 2" passes "2".
  if (opcja.rfind("Raport kasjera ", 0) == 0) {
    (void)RAP_RK(opcja.substr(15, 1));  // false: left or nothing to report
    return true;
  }
  return false;
}

void ZAREJESTRUJ_MONEY() {
  // The hooks must be set before the store or the registers call them. Until then these screens
  // cannot be reached through them.
  store::ZO_FN_KOR = [] { return ZO_FN_KOR(); };
  registers::ZO_ROZRACHUNKI = [](const std::string& opcja, char kto, const std::string& odb) {
    return KLAWISZ_REJESTRU(opcja, kto, odb);
  };
}

}  // namespace velt::money
