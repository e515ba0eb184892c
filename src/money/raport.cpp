// The cash report, its opening balance and the payment history.
#include "money/raport.h"

#include <algorithm>
#include <memory>

#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "money/jednostka.h"
#include "money/wydruk.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/close.h"
#include "store/czas.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::money {

namespace {

using detail::kBs;
using detail::POLE;
constexpr char kOperatorKasy = '\xFE';  // the first character of an operator's cash account

// Reads a numeric field that the table may lack. A missing field counts as 0, so the sums below
// work on any table layout.
double liczba(const xbase::Record& r, const char* f) {
  return r.has(f) ? r.num(f) : 0;
}

// Sums debit minus credit over the four column pairs and rounds to 2 decimals. For example, BOWN
// 100 and BOMA 30, with the other pairs empty, give 70.
double saldo_konta(const xbase::Record& r) {
  double s = 0;
  for (const auto& [wn, ma] :
       {std::pair{"BOWN", "BOMA"}, {"OBNAWN", "OBNAMA"}, {"OBWN", "OBMA"}, {"POWN", "POMA"}}) {
    s += liczba(r, wn) - liczba(r, ma);
  }
  return ROUND(s, 2);
}

// Trims the code and looks for it between commas in store::M_RD_POMIN. The commas stop "K" from
// matching inside ",KP,". A blank code never counts as skipped.
bool pominiety_kod(std::string_view rd) {
  const std::string kod = ALLTRIM(rd);
  return !kod.empty() && store::M_RD_POMIN.find("," + kod + ",") != std::string::npos;
}

// A document in a foreign currency: its currency, blank for zloty.
std::string waluta_dokumentu(const xbase::Record& h) {
  // Treats "PLN" like a blank field, so callers compare against a single empty value for zloty.
  const std::string w = ALLTRIM(POLE(h, "WALUTA"));
  return w == "PLN" ? std::string() : w;
}

// Issue documents ("R", or corrections of sales) bring cash in.
bool wydanie(const xbase::Record& h) {
  return POLE(h, "R_P") == "R" || POLE(h, "R_P") + POLE(h, "S_Z") == "KS";
}
// Uses the same two-field test as wydanie: "K" with S_Z "Z" is an intake, while "K" with "S" is an
// issue.
bool przyjecie(const xbase::Record& h) {
  return POLE(h, "R_P") == "P" || POLE(h, "R_P") + POLE(h, "S_Z") == "KZ";
}

// Vouchers taken on the document, or its packaging deposit with
// "KAUCJA.TXT".
double bony(const xbase::Record& h) {
  // When KAUCJA.TXT is present, OPA replaces the voucher count entirely. Otherwise each field
  // holds a count of that denomination: two B50 and one B10 give 110.
  if (FILE_X("KAUCJA.TXT")) return liczba(h, "OPA");
  double b = 0;
  for (const auto& [f, n] :
       {std::pair{"B100", 100}, {"B50", 50}, {"B20", 20}, {"B10", 10}, {"B05", 5}}) {
    b += n * liczba(h, f);
  }
  return ROUND(b, 2);
}

// A receipt is a cash sale ("RS") whose code starts with "SD", or shares its first two characters
// with J_SD, or starts with 'S' and whose trimmed code appears anywhere in J_DF.
bool paragon(const xbase::Record& h) {
  if (POLE(h, "R_P") + POLE(h, "S_Z") != "RS") return false;
  const std::string rd = POLE(h, "RD");
  if (rd.substr(0, 2) == "SD") return true;
  if (J_SD.size() >= 2 && rd.substr(0, 2) == J_SD.substr(0, 2)) return true;
  return rd[0] == 'S' && !ALLTRIM(rd).empty() && J_DF.find(ALLTRIM(rd)) != std::string::npos;
}

// The skips the report and the opening balance share.
bool pominiety(const xbase::Record& h, std::string_view operatorzy, bool kasa) {
  // The skip-list test runs first, so a listed code is dropped whatever its operator or payment.
  if (pominiety_kod(POLE(h, "RD"))) return true;
  const bool gotowka = POLE(h, "SPZ") == "G";
  // A cash desk's own report keeps only headers of the logged-in operator paid in cash ("G").
  if (kasa && (POLE(h, "OPERATOR") != rights::M_NR || !gotowka)) return true;
  // Each header's operator is searched for as a substring of the list. A header with a blank
  // operator is dropped whenever a list is given.
  if (!ALLTRIM(operatorzy).empty() &&
      (ALLTRIM(POLE(h, "OPERATOR")).empty() ||
       operatorzy.find(POLE(h, "OPERATOR")) == std::string_view::npos)) {
    return true;
  }
  // A header with MAG "0" (not a goods header) counts only when paid in cash.
  if (POLE(h, "MAG") == "0" && !gotowka) return true;
  return false;
}

// The month's headers from `od` in date order, each passed to `f` until it
// returns false.
template <typename F>
void naglowki_od(const Date& od, F&& f) {
  // Seek is soft, so it lands on the first header dated `od` or later in order 2. If the area is
  // missing or the order or seek fails, `f` is never called.
  xbase::WorkArea* d = store::AREA(detail::kDowod);
  if (d == nullptr || !d->set_order(2).ok() || !d->seek(od.to_dbf(), true).ok()) return;
  // The walk ends at end of file, on a failed move, or when `f` returns false.
  for (bool ok = true; ok && !d->eof(); ok = detail::dalej(*d)) {
    if (!f(d->record())) break;
  }
}

}  // namespace

double BO_KASY(std::string_view operatorzy, const Date& od, std::map<std::string, double>* waluty) {
  std::map<std::string, double> wal;
  double bo = 0;
  xbase::WorkArea* pk = store::AREA(detail::kPk);
  if (pk != nullptr && pk->set_order(0).ok() && pk->go_top().ok()) {
    // With no operator filter, only the first record in order 0 adds to the zloty balance. Later
    // records add only to currencies, and only when their number starts with three capital letters
    // other than "PLN".
    bool pierwszy = true;
    for (bool ok = true; ok && !pk->eof(); ok = detail::dalej(*pk)) {
      const std::string nr = POLE(pk->record(), "NRKON");
      const double s = saldo_konta(pk->record());
      if (ALLTRIM(operatorzy).empty()) {
        if (pierwszy) {
          bo += s;
        } else {
          const std::string w = nr.substr(0, 3);
          const bool kod =
              std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
          if (kod && w != "PLN") wal[w] += s;
        }
      } else if (nr.size() >= 2 && nr[0] == kOperatorKasy &&
                 operatorzy.find(nr[1]) != std::string_view::npos) {
        const std::string w = ALLTRIM(nr.substr(2, 3));
        if (w.empty() || w == "10" || w == "PL" || w == "PLN") {
          bo += s;
        } else {
          wal[w] += s;
        }
      }
      pierwszy = false;
    }
  }
  // Unless J_TOCZ_KAS is "N", the month's documents from day 1 up to the day before `od` are added
  // to the account openings.
  if (J_TOCZ_KAS != "N") {
    // The cash-desk rule of pominiety is off here. Only the skip list, the operator list and the
    // non-cash MAG "0" rule apply.
    const bool kasa = false;
    const Date poczatek = Date::from_ymd(od.year(), od.month(), 1);
    naglowki_od(poczatek, [&](const xbase::Record& h) {
      // Headers arrive in date order, so the first one dated `od` or later ends the walk.
      if (Date::from_dbf(POLE(h, "DATA")) >= od) return false;
      if (pominiety(h, operatorzy, kasa)) return true;
      const double kwota = liczba(h, "KWOTA");
      const std::string w = waluta_dokumentu(h);
      if (!w.empty()) {
        // Only cash counts for a foreign currency. An issue adds; every other document subtracts.
        // A 50 EUR cash intake gives -50.
        if (POLE(h, "SPZ") == "G") wal[w] += wydanie(h) ? kwota : -kwota;
      } else if (wydanie(h)) {
        // A zloty issue adds only when paid in cash, net of vouchers. An amount of 120 with 20 in
        // vouchers adds 100.
        if (POLE(h, "SPZ") == "G") bo += kwota - bony(h);
      } else if (przyjecie(h)) {
        // Intakes subtract whatever the payment kind. Non-cash MAG "0" headers were already
        // dropped by pominiety.
        bo -= kwota;
      }
      return true;
    });
  }
  if (waluty != nullptr) {
    // Rounds the currency sums only as they are copied out. Keys already in `*waluty` that are not
    // in `wal` stay as they were.
    for (auto& [w, s] : wal) (*waluty)[w] = ROUND(s, 2);
  }
  return ROUND(bo, 2);
}

RaportKasowy LICZ_RAPORT_KASOWY(const Date& od, const Date& do_, std::string_view operatorzy,
                                bool kasa) {
  RaportKasowy r;
  bool jest = false;
  // A first walk only checks whether the first header at or after `od` lies within `do_`. The
  // lambda returns false, so the walk stops after one record.
  naglowki_od(od, [&](const xbase::Record& h) {
    jest = Date::from_dbf(POLE(h, "DATA")) <= do_;
    return false;
  });
  if (!jest) {
    r.pusty = true;
    return r;
  }
  // With an operator list and KASA_0.TXT, the opening balance is 0 and `bo_walut` stays empty.
  if (!ALLTRIM(operatorzy).empty() && FILE_X("KASA_0.TXT")) {
    r.bo = 0;
  } else {
    r.bo = BO_KASY(operatorzy, od, &r.bo_walut);
  }
  std::string poprzedni;  // code + number of the goods header before
  std::map<std::pair<std::string, std::string>, RaportKasowy::Paragony> paragony;
  naglowki_od(od, [&](const xbase::Record& h) {
    if (Date::from_dbf(POLE(h, "DATA")) > do_) return false;
    const std::string klucz = POLE(h, "RD") + POLE(h, "NRD");
    const bool towarowy = POLE(h, "MAG") != "0";
    // A goods header repeating the one before: flagged, not counted twice.
    if (towarowy && klucz == poprzedni) {
      // The duplicate check comes before pominiety, so even a header the report would skip is
      // flagged.
      r.duplikaty.push_back(TRIM(POLE(h, "RD")) + "-" + ALLTRIM(POLE(h, "NRD")));
      rights::LOG_INCYDENT(
          "RAPORT KASOWY: podwojny naglowek " + TRIM(POLE(h, "RD")) + "-" + ALLTRIM(POLE(h, "NRD")),
          "RAP_RK", __LINE__);
      return true;
    }
    // A non-goods header clears `poprzedni`. A repeat is therefore caught only when two goods
    // headers with the same code and number are adjacent in date order.
    poprzedni = towarowy ? klucz : std::string();
    if (pominiety(h, operatorzy, kasa)) return true;
    const bool gotowka = POLE(h, "SPZ") == "G";
    // With J_RK_CZYST "T", only cash headers reach the report.
    if (J_RK_CZYST == "T" && !gotowka) return true;
    const double kwota = liczba(h, "KWOTA");
    const std::string w = waluta_dokumentu(h);
    // Foreign cash goes only to the per-currency totals: issues to `first`, intakes to `second`. A
    // foreign document not paid in cash falls through and becomes an ordinary line.
    if (!w.empty() && gotowka) {
      auto& s = r.waluty[w];
      if (wydanie(h)) s.first = ROUND(s.first + kwota, 2);
      if (przyjecie(h)) s.second = ROUND(s.second + kwota, 2);
      return true;
    }
    const double b = bony(h);
    // With J_SD_RAZEM "T", cash receipts collapse into one row per code and operator. Take
    // receipts of 50 and 30, with 10 in vouchers on the second: `przed_bonami` is 80, `suma` 70,
    // income grows by 70 and vouchers by 10.
    if (J_SD_RAZEM == "T" && gotowka && paragon(h)) {
      auto& p = paragony[{POLE(h, "RD"), POLE(h, "OPERATOR")}];
      p.rd = POLE(h, "RD");
      p.op = POLE(h, "OPERATOR");
      p.przed_bonami = ROUND(p.przed_bonami + kwota, 2);
      p.suma = ROUND(p.suma + kwota - b, 2);
      r.bony = ROUND(r.bony + b, 2);
      r.przychod = ROUND(r.przychod + kwota - b, 2);
      return true;
    }
    RaportKasowy::Linia l;
    // Numbers count only lines. The printout continues the numbering for the receipt rows.
    l.lp = static_cast<int>(r.linie.size()) + 1;
    l.dokument = PADR(TRIM(POLE(h, "RD")) + "-" + ALLTRIM(POLE(h, "NRD")), 10);
    // Income is an issue with a non-negative amount, or an intake with a non-positive one; the
    // absolute value is shown. An intake of -40 is income of 40. Everything else, including
    // documents that are neither issue nor intake, is expense.
    const bool przychod = (wydanie(h) && kwota >= 0) || (przyjecie(h) && kwota <= 0);
    std::string tresc;
    if (!towarowy) {
      tresc = POLE(h, "ODBIORCA");
      // For a non-goods header whose text starts with "PZ", the first 12 characters are dropped. A
      // shorter text becomes blank.
      if (tresc.rfind("PZ", 0) == 0) tresc = tresc.size() > 12 ? tresc.substr(12) : "";
    } else if (przychod || POLE(h, "S_Z") == "Z" || ALLTRIM(POLE(h, "NRD")).empty()) {
      tresc = POLE(h, "ODBIORCA");
    }
    l.tresc = PADR(tresc, 50);
    l.spz = POLE(h, "SPZ");
    l.odb = POLE(h, "ODB");
    l.nip = ALLTRIM(POLE(h, "REGON"));
    l.bony = b;
    const double a = std::abs(kwota);
    if (przychod) {
      l.przychod = a;
      // A line always shows its income, but only cash income enters the totals. Expense enters the
      // totals whatever the payment kind.
      if (gotowka) {
        r.przychod = ROUND(r.przychod + a - b, 2);
        r.bony = ROUND(r.bony + b, 2);
      }
    } else {
      l.rozchod = a;
      r.rozchod = ROUND(r.rozchod + a, 2);
    }
    r.linie.push_back(l);
    return true;
  });
  // The map is ordered by code, then operator, so the rows come out in that order.
  for (auto& [k, p] : paragony) r.paragony.push_back(p);
  return r;
}

namespace {

// The "@Z" picture prints zero as blanks, so an empty column stays empty. `saldo` prints zero as a
// number.
std::string kol(double v) {
  return TRANSFORM(v, "@Z 99999999999.99");
}
std::string saldo(double v) {
  return TRANSFORM(v, "99999999999.99");
}

}  // namespace

void DRUK_RAPORTU_KASOWEGO(const RaportKasowy& r, const Date& od, const Date& do_,
                           std::string_view operatorzy) {
  using print::QOUT;
  using print::QQOUT;
  const xbase::Record firma = detail::FIRMA();
  print::CZCIONKA_NORMALNA();
  // The head.
  if (!ALLTRIM(J_FV_SYMBO).empty()) QOUT("ODDz. : " + ALLTRIM(J_FV_SYMBO));
  detail::LINIE_NIEPUSTE(firma, {"NODB", "NODB1", "NODB2"});
  if (!ALLTRIM(POLE(firma, "ODDZIAL")).empty()) {
    QOUT(std::string("ODDZIAL") + kBs + "/: " + TRIM(POLE(firma, "ODDZIAL")));
  }
  std::string tytul = "RAPORT KASOWY ";
  if (FILE_X("KASA_NR.TXT")) {
    const int dzien = od.day();
    // With KASA_NR.TXT, the title carries the third of the month from `od`'s day: 1–10 gives "NR
    // 1/", 11–20 "NR 2/", and the rest "NR 3/". Day 15 of month 3 gives "NR 2/03/yy ".
    const std::string nr = dzien <= 10 ? "NR 1/" : dzien <= 20 ? "NR 2/" : "NR 3/";
    tytul += nr + PADL(std::to_string(od.month()), 2, '0') + "/" +
             PADL(std::to_string(od.year() % 100), 2, '0') + " ";
  }
  if (od == do_) {
    tytul += "Z DNIA " + od.to_text() + " r";
  } else {
    // For a range, only the first five characters of `od`'s text are kept, followed by the full
    // text of `do_`.
    tytul += "W OKRESIE " + od.to_text().substr(0, 5) + "-" + do_.to_text() + " r";
  }
  QOUT(tytul);
  if (!ALLTRIM(operatorzy).empty()) {
    std::string linia = "OPERATOR Nr " + ALLTRIM(operatorzy);
    // The name is added only for a single operator code. When area 101 cannot be ordered, the
    // logged-in name is used if the code is that operator's.
    if (ALLTRIM(operatorzy).size() == 1) {
      // The operator's name from the operators' table.
      xbase::WorkArea* pr = store::AREA(101);
      if (pr != nullptr && pr->set_order(0).ok()) {
        bool ok = detail::od_poczatku(*pr);
        for (; ok && !pr->eof(); ok = detail::dalej(*pr)) {
          if (pr->str("NR") == ALLTRIM(operatorzy)) {
            linia += " " + TRIM(pr->str("NAZWISKO"));
            break;
          }
        }
      } else if (ALLTRIM(operatorzy) == rights::M_NR) {
        linia += " " + TRIM(rights::M_NAZWISKO);
      }
    }
    QOUT(linia);
  }
  const std::string kreska(150, '-');
  QOUT(kreska);
  QOUT(PADR("  Lp Tresc pozycji", 75) + "Przychod" + PADL("Rozchod", 15) + "  Kod kontrahenta");
  QOUT(kreska);
  // Repeated headers are printed above the lines, so they are seen before any sums.
  for (const std::string& d : r.duplikaty) {
    QOUT("  ** PODWOJNY NAGLOWEK " + d + " - pominiety, do naprawy **");
  }
  // The lines.
  int lp = 0;
  for (const RaportKasowy::Linia& l : r.linie) {
    lp = l.lp;
    std::string t = PADL(std::to_string(l.lp), 4) + " " + l.dokument + " " + l.tresc + " " +
                    PADR(l.spz, 1) + " " + kol(l.przychod) + " " + kol(l.rozchod) + "  " +
                    TRIM(l.odb) + (l.nip.empty() ? "" : " " + l.nip);
    if (!same_amount(l.bony, 0)) {
      t += (FILE_X("KAUCJA.TXT") ? "  KAUCJA " : "  BONY ") + ALLTRIM(STR(l.bony, 12, 2));
    }
    QOUT(t);
  }
  // The receipts summed per code and operator.
  bool pierwszy = true;
  for (const RaportKasowy::Paragony& p : r.paragony) {
    ++lp;
    // With RK_OLD.TXT, each receipt row prints as a plain "SD" row, without its code, operator or
    // pre-voucher sum.
    if (FILE_X("RK_OLD.TXT")) {
      QOUT(PADL(std::to_string(lp), 4) + " " + PADR("SD ", 10) + " " +
           PADR("sprzedaz bez rachunkow", 50) + "   " + kol(p.suma));
      continue;
    }
    std::string t = PADL(std::to_string(lp), 4) + " " + PADR(p.rd + " " + p.op, 10) + " " +
                    PADR("PARAGONY", 50) + "   " + kol(p.suma);
    // The pre-voucher total appears only on the first receipt row, and only when vouchers changed
    // it.
    if (pierwszy && !same_amount(p.przed_bonami, p.suma)) {
      t += "  (" + ALLTRIM(STR(p.przed_bonami, 14, 2)) + ")";
    }
    pierwszy = false;
    QOUT(t);
  }
  // The totals.
  const std::string lewa(68, ' ');
  QOUT(kreska);
  QOUT(PADR("Obroty razem", 68) + " " + kol(r.przychod) + " " + kol(r.rozchod));
  if (!same_amount(r.bony, 0)) {
    QOUT(PADR(FILE_X("KAUCJA.TXT") ? "  KAUCJA ->  " : "  BONY ->    ", 68) + " " + kol(r.bony));
  }
  // Mirrors the zero opening of LICZ_RAPORT_KASOWY. The previous-balance line is hidden only when
  // that opening really is 0.
  const bool bez_bo = !ALLTRIM(operatorzy).empty() && FILE_X("KASA_0.TXT") && same_amount(r.bo, 0);
  if (!bez_bo) QOUT(PADR("Stan kasy poprzedni", 68) + " " + saldo(r.bo));
  // The present balance stands in the expense column, so that both
  // columns add up to the same sum.
  QOUT(PADR("Stan kasy obecny", 68) + std::string(16, ' ') +
       saldo(ROUND(r.przychod - r.rozchod + r.bo, 2)));
  QOUT(kreska);
  // Income plus the previous balance equals expense plus the present balance. The one sum
  // therefore closes both columns.
  const double suma = ROUND(r.przychod + r.bo, 2);
  QOUT(PADR("Suma", 68) + " " + saldo(suma) + " " + saldo(suma));
  // Foreign cash per currency.
  if (!r.waluty.empty() && sys::file_exists(sys::resolve("wal.dbf"))) {
    QOUT();
    QOUT("WALUTA BO " + od.to_text() + "|   PRZYCHOD    |    ROZCHOD    |   STAN OBECNY");
    for (const auto& [w, s] : r.waluty) {
      const auto bo = r.bo_walut.find(w);
      // A currency with no opening starts from 0.
      const double b = bo == r.bo_walut.end() ? 0 : bo->second;
      QOUT(PADR(w, 4) + saldo(b) + "|" + saldo(s.first) + " |" + saldo(s.second) + " |" +
           saldo(ROUND(b + s.first - s.second, 2)));
    }
  }
  // The foot.
  for (int i = 0; i < 3; ++i) QOUT();
  QOUT("        ...........................                ...........................");
  QOUT(ALLTRIM(operatorzy).empty() ? std::string(30, ' ')
                                   : "        OPERATOR Nr " + ALLTRIM(operatorzy));
  std::string drukowal = "Drukowal" + std::string(1, kBs) + "/: " + TRIM(rights::M_NAZWISKO);
  // R_CZAS.TXT adds the print date and time to the signature.
  if (FILE_X("R_CZAS.TXT")) drukowal += "  " + Date::today().to_text() + " godz." + store::TIME();
  QOUT(drukowal);
  detail::ODSTEP_KONCOWY();
}

bool RAP_RK(std::string_view preset) {
  auto& c = console::con();
  const detail::PrzywrocEkran przywroc;
  const Date dzis = Date::today();
  const auto okres = Period::parse(store::HH);
  Date od = dzis, do_ = dzis;
  // The dates default to today. When the working period store::HH parses and is not today's month,
  // they cover that whole month.
  if (okres && Period::of(dzis) != *okres) {
    od = okres->first_day();
    do_ = okres->last_day();
  }
  const bool kasa = rights::PRAWA1(8);
  // PRAWA1(8) makes this a cash-desk report. Without a preset, the logged-in operator is then
  // filled in and the report keeps only that operator's cash.
  std::string operatorzy = PADR(preset.empty() ? (kasa ? rights::M_NR : "") : preset, 20);
  c.clear(6, 10, 12, 70);
  c.box(6, 10, 12, 70, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  c.say(6, 32, " RAPORT KASOWY ");
  c.say(7, 12, "Nr operatora            :");
  c.say(8, 12, "Od dnia      (dd.mm.rr) :");
  c.say(9, 12, "Do dnia      (dd.mm.rr) :");
  c.say(11, 12, "Esc - wyjscie");
  ui::Form f;
  f.text(7, 38, operatorzy, std::string(20, 'X'));
  f.date(8, 38, od);
  f.date(9, 38, do_);
  // The queued Enter carries the form past the operator field when the read starts.
  c.push_key(console::kKeyEnter);  // the cursor starts on the dates
  // Esc or a start date after the end date ends the dialog without a report.
  if (!f.read() || od > do_) return false;
  const RaportKasowy r = LICZ_RAPORT_KASOWY(od, do_, operatorzy, kasa);
  if (r.pusty) {
    _OKNO_("BRAK OPERACJI", 3);
    return false;
  }
  print::VIEW_DRUK([&] { DRUK_RAPORTU_KASOWEGO(r, od, do_, operatorzy); }, print::plik_podgladu());
  return true;
}

// ---- Payment history ----

namespace {

constexpr int kSlotHistorii = 173;  // the work table of the payment history

// The rate of a currency on a day from the rates table (slot 32): the
// latest rate dated on or before it; 0 when none.
double kurs_z_tabeli(const std::string& waluta, const Date& dzien) {
  xbase::WorkArea* w = store::AREA(32);
  if (w == nullptr || !w->set_order(0).ok()) return 0;
  double kurs = 0;
  // `najblizsza` stays empty until a first rate on or before `dzien` is found. The strict `>`
  // keeps the first rate read for a repeated date.
  Date najblizsza;
  bool ok = detail::od_poczatku(*w);
  // Walks the whole table and filters by currency on each record.
  for (; ok && !w->eof(); ok = detail::dalej(*w)) {
    if (ALLTRIM(w->str("WALUTA")) != waluta) continue;
    const Date d = Date::from_dbf(w->date("DATA"));
    if (d <= dzien && (najblizsza.empty() || d > najblizsza)) {
      najblizsza = d;
      kurs = w->num("KURS");
    }
  }
  return kurs;
}

}  // namespace

bool LICZ_HISTORIE_WPLAT(std::string_view katalogi, std::string_view odb, std::string_view rd,
                         const Date& od, const Date& do_, std::string_view waluta,
                         HistoriaWplat& wynik) {
  // Clears the result, so a failed run leaves no partial rows behind.
  wynik = {};
  const std::string wal = ALLTRIM(waluta) == "PLN" ? "" : ALLTRIM(waluta);
  // The headers of the range are copied month by month into the
  // workstation's work table; the history is read from it.
  xbase::WorkArea* rob = nullptr;
  // Walks each month from `od`'s to `do_`'s. One missing or unopenable month file ends the whole
  // history with false.
  for (Period p = Period::of(od); p <= Period::of(do_); p = p.next()) {
    const std::string plik = p.text() + "\\dowod";
    const auto sciezka = sys::resolve(plik + ".dbf");
    if (!sys::file_exists(sciezka)) {
      _OKNO_("Brak pliku " + plik, 3);
      return false;
    }
    auto a = xbase::WorkArea::open(sciezka.string(), "hist", {.read_only = true});
    if (!a.ok()) {
      _OKNO_("Problem z otwarciem " + plik, 3);
      return false;
    }
    xbase::WorkArea& d = **a;
    // The work table is created once, from the first month's field list. Later months are copied
    // field by field through detail::kopiuj.
    if (rob == nullptr) {
      std::vector<xbase::FieldSpec> pola;
      const xbase::Structure& s = d.structure();
      for (int i = 0; i < s.count(); ++i) pola.push_back({s.field(i).name, s.field(i).type, s.field(i).len, s.field(i).dec});
      rob = detail::TABELA_ROBOCZA("dowod", pola, kSlotHistorii, "dowod_h");
      if (rob == nullptr) return false;
    }
    bool ok = detail::od_poczatku(d);
    for (; ok && !d.eof(); ok = detail::dalej(d)) {
      const xbase::Record& h = d.record();
      const Date data = Date::from_dbf(POLE(h, "DATA"));
      if (data < od || data > do_) continue;
      // The register letter must appear in `katalogi`. A blank register is refused even if the
      // list holds a space.
      if (katalogi.find(POLE(h, "KTO")) == std::string_view::npos || POLE(h, "KTO") == " ") {
        continue;
      }
      // The filters pad the typed values to the field widths (8 and 3) so they compare with the
      // stored text.
      if (!ALLTRIM(odb).empty() && POLE(h, "ODB") != PADR(odb, 8)) continue;
      const std::string kod = POLE(h, "RD");
      if (!ALLTRIM(rd).empty() && kod != PADR(rd, 3)) continue;
      // Keeps cash sales, and non-goods KP*, NOU and "PP " documents.
      const bool sprzedaz = POLE(h, "S_Z") == "S" && POLE(h, "SPZ") == "G";
      const bool finansowy = kod.substr(0, 2) == "KP" || kod == "NOU" || kod == "PP ";
      if (!sprzedaz && !(finansowy && POLE(h, "MAG") == "0")) continue;
      // The currency must match exactly, so the zloty history takes only zloty documents.
      if (waluta_dokumentu(h) != wal) continue;
      xbase::Record r = rob->blank_record();
      if (!detail::kopiuj(h, r) || !rob->try_append(r).ok()) {
        _OKNO_("Nie zapisano rob\\dowod" + STR2(store::STACJA), 3);
        return false;
      }
    }
    if (!ok) return false;  // the failed read was said
  }
  // With `od` after `do_` no month is read and the history is empty.
  if (rob == nullptr) return true;
  // From here the work table is closed on every return path.
  struct Zamknij {
    ~Zamknij() { static_cast<void>(store::ws().close(kSlotHistorii)); }  // a work table: made anew each time
  } zamknij;
  bool ok = detail::od_poczatku(*rob);
  for (; ok && !rob->eof(); ok = detail::dalej(*rob)) {
    const xbase::Record& h = rob->record();
    const Date data = Date::from_dbf(POLE(h, "DATA"));
    const std::string kod = POLE(h, "RD");
    HistoriaWplat::Wiersz x;
    x.data = data;
    x.dokument = TRIM(kod) + "-" + ALLTRIM(POLE(h, "NRD"));
    x.odb = POLE(h, "ODB");
    const double k = liczba(h, "KWOTA");
    // NOU is a transfer, and "PP " goes negated into the other column. Any other code is cash.
    if (kod == "NOU") {
      x.przelew = k;
    } else if (kod == "PP ") {
      x.inne = -k;
    } else {
      x.gotowka = k;
    }
    if (!wal.empty()) {
      double kurs = liczba(h, "KURS");
      // Without a positive rate on the document, the table's rate for that day is used. With
      // neither, the zloty value is 0. For example, 100 at 4.3 gives 430.
      if (kurs <= 0) kurs = kurs_z_tabeli(wal, data);
      x.zlote = ROUND((x.gotowka + x.przelew + x.inne) * kurs, 2);
    }
    wynik.gotowka = ROUND(wynik.gotowka + x.gotowka, 2);
    wynik.przelew = ROUND(wynik.przelew + x.przelew, 2);
    wynik.inne = ROUND(wynik.inne + x.inne, 2);
    wynik.wiersze.push_back(x);
  }
  if (!ok) return false;  // the failed read was said
  // The stable sort keeps the file order within a day. The printout's daily subtotals rely on
  // equal dates being adjacent.
  std::stable_sort(wynik.wiersze.begin(), wynik.wiersze.end(),
                   [](const auto& a, const auto& b) { return a.data < b.data; });
  return true;
}

void DRUK_HISTORII_WPLAT(const HistoriaWplat& h, const Date& od, const Date& do_,
                         std::string_view waluta) {
  using print::QOUT;
  print::CZCIONKA_NORMALNA();
  // A blank currency prints as "PLN" in the title.
  const std::string wal = ALLTRIM(waluta).empty() ? "PLN" : ALLTRIM(waluta);
  QOUT("HISTORIA WPLAT w " + wal + "  " + od.to_text() + " - " + do_.to_text());
  QOUT(std::string(96, '-'));
  QOUT("Data       Dowod          Kontrahent      GOTOWKA (KP)    PRZELEW (NOU)       INNE (PP)");
  QOUT(std::string(96, '-'));
  double g = 0, p = 0, i = 0;
  for (size_t n = 0; n < h.wiersze.size(); ++n) {
    const auto& w = h.wiersze[n];
    QOUT(w.data.to_text() + " " + PADR(w.dokument, 14) + " " + PADR(w.odb, 9) + "  " +
         TRANSFORM(w.gotowka, "@Z 9999999999.99") + "  " +
         TRANSFORM(w.przelew, "@Z 9999999999.99") + "  " + TRANSFORM(w.inne, "@Z 9999999999.99") +
         (ALLTRIM(waluta).empty() || ALLTRIM(waluta) == "PLN"
              ? std::string()
              : "  " + TRANSFORM(w.zlote, "@Z 9999999999.99") + " PLN"));
    g += w.gotowka;
    p += w.przelew;
    i += w.inne;
    // A day closes when the next row has another date, or at the last row. Its three running sums
    // are then printed and reset.
    if (n + 1 == h.wiersze.size() || h.wiersze[n + 1].data != w.data) {
      QOUT("RAZEM " + w.data.to_text() + std::string(15, ' ') + STR(g, 15, 2) + "  " +
           STR(p, 15, 2) + "  " + STR(i, 15, 2));
      QOUT("SUMA:" + std::string(31, ' ') + STR(ROUND(g + p + i, 2), 15, 2));
      g = p = i = 0;
    }
  }
  QOUT(std::string(96, '='));
  QOUT("RAZEM" + std::string(31, ' ') + STR(h.gotowka, 15, 2) + "  " + STR(h.przelew, 15, 2) +
       "  " + STR(h.inne, 15, 2));
  detail::ODSTEP_KONCOWY();
}

bool HISTORIA_WPLAT(std::string_view waluta) {
  auto& c = console::con();
  const detail::PrzywrocEkran przywroc;
  const Date dzis = Date::today();
  const auto okres = Period::parse(store::HH);
  // The start is the working period's first day, or today when no period parses. The end is today
  // unless the period is another month.
  Date od = okres ? okres->first_day() : dzis, do_ = dzis;
  if (okres && Period::of(dzis) != *okres) do_ = okres->last_day();
  std::string katalogi = PADR("O", 4), odb = std::string(8, ' '), rd = std::string(3, ' ');
  const std::string wal = ALLTRIM(waluta).empty() ? "PLN" : ALLTRIM(waluta);
  c.clear(5, 5, 15, 75);
  c.box(5, 5, 15, 75, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");
  c.say(6, 8, "HISTORIA WPLAT w " + wal);
  c.say(8, 8, "Katalog      (ODPF):");
  c.say(8, 40, "O-odbiorcy D-dostawcy P-pracownicy F-reszta");
  c.say(9, 8, "Kod kontrahenta    :");
  c.say(10, 8, "Rodzaj dowodu      :");
  c.say(10, 33, "  (moze byc puste)");
  c.say(11, 8, "Od dnia            :");
  c.say(12, 8, "Do dnia            :");
  ui::Form f;
  f.text(8, 29, katalogi, "!!!!");
  f.text(9, 29, odb, "!!!!!!!!");
  f.text(10, 29, rd, "!!!");
  f.date(11, 29, od);
  f.date(12, 29, do_);
  if (!f.read() || od > do_) return false;
  HistoriaWplat h;
  // The register letters go in trimmed. The partner and code go in padded, and LICZ_HISTORIE_WPLAT
  // treats blanks as no filter.
  if (!LICZ_HISTORIE_WPLAT(ALLTRIM(katalogi), odb, rd, od, do_, waluta, h)) return false;
  print::VIEW_DRUK([&] { DRUK_HISTORII_WPLAT(h, od, do_, waluta); }, print::plik_podgladu());
  return true;
}

}  // namespace velt::money
