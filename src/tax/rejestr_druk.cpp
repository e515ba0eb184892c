// The printouts of the VAT registers: the period register (basic layout),
// the daily sales and purchase registers. They read the period's tables and
// write nothing but the print file.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "core/codepage.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "print/strumien.h"
#include "registers/doc_types.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "tax/rejestr_dane.h"
#include "tax/rejestr_wspolne.h"
#include "tax/rejestry.h"

namespace velt::tax {

using namespace rejestr;
using print::QOUT;

namespace rejestr {

// ---- Formatting ----

std::string k14(double x) { return TRANSFORM(NEWROUND(x, 2), "999 999 999.99"); }
// The VAT half of an amount pair: 12 wide, so a pair is 14 + 12 = 26 columns, the width of
// kPustaPara, and a single column is 14, the width of kPustaKolumna.
std::string k12(double x) { return TRANSFORM(NEWROUND(x, 2), "9 999 999.99"); }
const std::string kPustaPara = "       ---         ---    ";
const std::string kPustaKolumna = "       ---    ";

// A pair prints as dashes only when both net and VAT are zero; one non-zero side prints both
// amounts, so a zero VAT beside a net value still shows as 0.00.
std::string para(double n, double v) {
  if (same_amount(n, 0) && same_amount(v, 0)) return kPustaPara;
  return k14(n) + k12(v);
}
std::string kolumna(double x) { return same_amount(x, 0) ? kPustaKolumna : k14(x); }

// Lays out columns 54 to 133 of a row: bucket A pair at 54, bucket B pair at 80, net of the zero
// rate at 106 and of ZW at 120, the offsets the column header places its labels at.
std::string kolumny_glowne(const Koszyki& k) {
  return para(k.n(Koszyk::A), k.v(Koszyk::A)) + para(k.n(Koszyk::B), k.v(Koszyk::B)) +
         kolumna(k.n(Koszyk::Zero)) + kolumna(k.n(Koszyk::ZW));
}

// The second amounts row starts at column 54, so C sits under A, D under B, a dash column under
// the zero rate and NP under ZW.
std::string kolumny_drugie(const Koszyki& k) {
  return std::string(54, ' ') + para(k.n(Koszyk::C), k.v(Koszyk::C)) +
         para(k.n(Koszyk::D), k.v(Koszyk::D)) + kPustaKolumna + kolumna(k.n(Koszyk::NP));
}

// Eight blanks for a zero remainder keep the Spz. column in place at 157.
std::string reszta8(double x) {
  return same_amount(x, 0) ? std::string(8, ' ') : TRANSFORM(NEWROUND(x, 2), "99999.99");
}

std::string zamkniecie() { return "RE+Davoraro   » VAT.BAT «"_cp; }

std::string uwaga_przeliczenia() {
  return "Czesc kwot przeliczono: waluty wg kursu z dowodu, VAT faktur wewnetrznych wg stawki";
}

Znaczniki Znaczniki::z_plikow() {
  Znaczniki z;
  z.vat = ZnacznikiVat::z_plikow();
  z.data_wyd = FILE_X("DATA_WYD.TXT") || FILE_X("DATA_WZ.TXT");
  z.grupa_rej = FILE_X("GRUPA.REJ");
  z.rolnik = FILE_X("ROLNIK.RR");
  z.rolnik_zl = FILE_X("ROLNIK.RR0");
  z.grosz = FILE_X("GROSZ.FD");
  // A missing or unreadable DATA.RR, and a date that parses as empty, both fall back to the
  // default start date, so rolnik_od is never empty.
  const std::string od = CZYT_TXT("DATA.RR");
  z.rolnik_od = Date::parse(od).value_or(Date::from_ymd(2001, 1, 1));
  if (z.rolnik_od.empty()) z.rolnik_od = Date::from_ymd(2001, 1, 1);
  return z;
}

void naglowek_firmy() {
  print::CZCIONKA_NORMALNA();
  // Condensed landscape: PCL page orientation, ESC/P condensed pitch.
  print::STERUJ(print::JEST_PCL() ? "\x1B&l1O" : "\x0F");
  // The branch symbol line is printed only when J_FV_SYMBO has text; the same symbol is appended
  // to document numbers by numer_dokumentu.
  if (!ALLTRIM(J_FV_SYMBO).empty()) {
    QOUT("ODDz. : " + ALLTRIM(J_FV_SYMBO));
    QOUT("-----------");
  }
  xbase::WorkArea* f = store::AREA(1);
  if (f != nullptr) {
    // A column missing from work area 1 reads as empty text, so the header still prints with fewer
    // parts; nothing is printed when the area is not open.
    const auto pole = [f](const char* n) { return f->has(n) ? TRIM(f->str(n)) : std::string(); };
    QOUT(pole("NODB") + ",  " + pole("MODB") + ",  ul. " + pole("UODB"));
    for (const char* n : {"NODB1", "NODB2"}) {
      if (!pole(n).empty()) QOUT(pole(n));
    }
    if (!pole("ODDZIAL").empty()) QOUT("ODDZIA\x08/: " + pole("ODDZIAL"));
  }
  QOUT();
}

std::string numer_dokumentu(const std::string& rd, const std::string& nrd) {
  // Without a branch symbol the number is the code padded to 3, a dash and the number
  // right-aligned in 8, i.e. 12 columns, as the Nr faktury column expects.
  if (ALLTRIM(J_FV_SYMBO).empty()) return PADR(rd, 3) + "-" + PADL(nrd, 8);
  // With a symbol, e.g. number "  123" and symbol "KR", the text becomes "123/KR", cut to at most
  // 9 characters before padding.
  std::string n = ALLTRIM(nrd) + "/" + ALLTRIM(J_FV_SYMBO);
  return PADR(rd, 3) + "-" + PADR(n.substr(0, std::min<size_t>(n.size(), 9)), 8);
}

// ---- The register run ----

Rejestr::Rejestr(const OpcjeRejestru& o, Zrodla& z)
    : o_(o), z_(z), okres_(okres_rejestru()), zn_(Znaczniki::z_plikow()) {}

// RD (the 50/50 shifts) is counted with the sale types, so it gets the sale layout and the sale
// value rules.
bool Rejestr::sprzedaz() const { return typ_.s_z == "S" || typ_.rodzaj() == "RD"; }

// Internal mode never uses the detailed layout; otherwise sales use it unless J_BOGATY_R is "N",
// and purchases always do.
bool Rejestr::szczegolowy() const {
  return !tryb_wewn_ && (J_BOGATY_R != "N" || !sprzedaz());
}

// J_REJ_NETT "T" puts the net total in the value column; any other setting puts the gross.
double Rejestr::wartosc(const Koszyki& k) const {
  return J_REJ_NETT == "T" ? k.netto_razem() : k.brutto();
}

// Cheap per-line filters come first; the document-level ones after them read the header and type
// and store a decision to drop in pominiete_, so later lines of a dropped document stop at the set
// lookup.
bool Rejestr::pomin_linie(const Linia& l) {
  if (!o_.odbiorca.empty() && ALLTRIM(l.odb) != ALLTRIM(o_.odbiorca)) return true;
  // magazyny is a string of codes and the line's warehouse only has to occur in it.
  if (!o_.magazyny.empty() && o_.magazyny.find(l.mag) == std::string::npos) return true;
  // rfind with position 0 is a prefix test: the line is dropped when its index starts with the
  // option text.
  if (!ALLTRIM(o_.pominac_indeks).empty() &&
      l.indeks.rfind(ALLTRIM(o_.pominac_indeks), 0) == 0) {
    return true;
  }
  if (!ALLTRIM(o_.pominac_slowo).empty() &&
      l.nazwa.find(ALLTRIM(o_.pominac_slowo)) != std::string::npos) {
    return true;
  }
  if (!ALLTRIM(o_.pominac_grupe).empty()) {
    const Karta& k = z_.karta(l.mag, l.indeks);
    // A line whose stock card is missing is kept, since the group test needs the card.
    if (k.jest && k.twok.rfind(ALLTRIM(o_.pominac_grupe), 0) == 0) return true;
  }
  const std::string klucz = l.rd + l.nrd;
  if (!pominiete_.empty() && pominiete_.count(klucz)) return true;
  const Naglowek& h = z_.naglowek(l.rd, l.nrd);
  const Typ& t = z_.typ(l.rd);
  bool pomin = false;
  // Delivery-date filtering applies only to sale types whose header has a delivery date, and only
  // when an option other than kDowolna is set.
  if (t.s_z == "S" && h.ma_data_wyd && o_.data_dostawy != DataDostawy::kDowolna) {
    const Date d = h.data_wyd;
    switch (o_.data_dostawy) {
      // kBiezacy keeps an empty delivery date or one inside od..do_; kWczesniejszy keeps only
      // dates before od and kPozniejszy only dates after do_, so an empty date is dropped by both.
      case DataDostawy::kBiezacy: pomin = !(d.empty() || (d >= o_.od && d <= o_.do_)); break;
      case DataDostawy::kWczesniejszy: pomin = !(!d.empty() && d < o_.od); break;
      case DataDostawy::kPozniejszy: pomin = !(!d.empty() && d > o_.do_); break;
      default: break;
    }
  }
  // For PZ purchases the basis is read from the header text: a leading "WZ " marks a delivery-note
  // purchase, "[PN]" one settled in the next month, and " 50/50 " (either slash) in the header or
  // type description a 50/50 one.
  if (!pomin && t.rodzaj() == "PZ") {
    const bool wz = h.odbiorca.rfind("WZ ", 0) == 0;
    const bool pn = h.odbiorca.find("[PN]") != std::string::npos;
    switch (o_.podstawa) {
      case Podstawa::kFaktury: pomin = wz; break;
      case Podstawa::kWz: pomin = !wz; break;
      case Podstawa::k5050:
        pomin = !(h.odbiorca.find(" 50/50 ") != std::string::npos ||
                  h.odbiorca.find(" 50\\50 ") != std::string::npos || t.ma(" 50/50 ") ||
                  t.ma(" 50\\50 "));
        break;
      case Podstawa::kTylkoPN: pomin = !pn; break;
      case Podstawa::kBezPN: pomin = pn; break;
      default: break;
    }
  }
  if (pomin) {
    pominiete_.insert(klucz);
    return true;
  }
  if (!o_.waluta.empty()) {
    const std::string w = ALLTRIM(h.waluta);
    // The PLN option also keeps documents with a blank currency; any other currency must match the
    // header's exactly. This decision is not cached but reads the already cached header.
    const bool zgodna = o_.waluta == "PLN" ? (w.empty() || w == "PLN") : w == o_.waluta;
    if (!zgodna) return true;
  }
  return false;
}

KwotyLinii Rejestr::kwoty(const Linia& l, const Typ& t, const Naglowek& h, bool wewn) {
  // Reset on every call so that callers read whether this line's amounts were converted, not an
  // earlier line's.
  ostatnia_przeliczona_ = false;
  // Internal mode takes amounts from the stock card's rate, except for WEWN or ODWROTNE types
  // whose header carries KURS_1, which go through the general value rules below.
  if (wewn && !((t.ma("WEWN") || t.ma("ODWROTNE")) && h.ma_kurs_1)) {
    const Karta& k = z_.karta(l.mag, l.indeks);
    KwotyLinii w;
    // Without a stock card the line's own value and VAT are put in bucket D.
    if (!k.jest) {
      w.koszyk = Koszyk::D;
      w.netto = l.wartosc;
      w.vat = l.podatek;
      return w;
    }
    w.koszyk = KOSZYK(k.podatek0, okres_);
    w.netto = l.wartosc;
    // A zero line VAT is recomputed from the card's rate: quantity 3 at price 10.00 with rate "23"
    // gives round(30.00 × 23 / 100) = 6.90.
    w.vat = l.podatek != 0 ? l.podatek
                           : NEWROUND(NEWROUND(l.ilosc * l.cena, 2) * VAL(k.podatek0) / 100, 2);
    // Buckets that carry no VAT have their VAT set to 0, whatever the line held.
    if (!KOSZYK_Z_VAT(w.koszyk)) w.vat = 0;
    return w;
  }
  const WartoscFe f = WARTOSC_PODATEK_FE(l.vat(), h.dla_vat(), t.dla_vat(), zn_.vat);
  ostatnia_przeliczona_ = PRZELICZONA(f);
  const bool sale = t.s_z == "S" || (t.rodzaj() == "RD");
  return KWOTY_LINII(f.wartosc, f.podatek, l.podatek0, l.nb, sale, okres_);
}

void Rejestr::zbiorcze(const Linia& l, const Typ& t, const Naglowek& h) {
  // One summary entry per R_P, S_Z and padded code; the linear search keeps the codes in the order
  // their first line came.
  const std::string klucz = t.r_p + t.s_z + PADR(l.rd, 3);
  auto it = std::find_if(kody_.begin(), kody_.end(),
                         [&](const Kod& k) { return k.klucz == klucz; });
  if (it == kody_.end()) {
    // A new entry starts with empty buckets and a zero purchase value, and the line's number as
    // both first and last of its range.
    kody_.push_back({klucz, PADR(l.rd, 3), t.ma("EXPORT") && !t.ma("[PLN]"), {}, 0, l.nrd, l.nrd});
    it = kody_.end() - 1;
  }
  // The summary always uses the general value rules (wewn false), even when the register itself
  // runs in internal mode.
  it->k.dodaj(kwoty(l, t, h, false));
  // Export codes are left out of the summary, and so are their amounts.
  if (ostatnia_przeliczona_ && !it->eksport) przeliczone_ = true;
  // The purchase value is quantity × CENA0 rounded per line; ostatni follows the last line seen,
  // which is the highest number in the register's order.
  it->zakup += NEWROUND(l.ilosc * l.cena0, 2);
  it->ostatni = l.nrd;
}

void Rejestr::linia(Linia l) {
  const Typ& t = z_.typ(l.rd);
  // The repair is applied before the filters so that they, the summary and the printout all see
  // the repaired NB and RU lines.
  ZASTOSUJ(l, POPRAWKA_LINII(l, t, okres_));
  if (pomin_linie(l)) return;
  // Lines of other codes with the register's S_Z feed only the summary; when only the summary is
  // wanted, or the code differs from the chosen one, the line stops here.
  if (zbiorcze_kody_ && t.s_z == typ_.s_z) zbiorcze(l, t, z_.naglowek(l.rd, l.nrd));
  if (o_.zbiorcze) return;
  if (PADR(l.rd, 3) != PADR(o_.rd, 3)) return;
  dodaj(l);
}

void Rejestr::dodaj(const Linia& l) {
  // A document is identified by date, R_P, S_Z, code and number together, so the same number on
  // another day starts a new document.
  const std::string dok = l.data + l.r_p + l.s_z + l.rd + l.nrd;
  if (dok != dok_) {
    // The previous document is closed before the day, so its printout comes before the day total
    // that follows it.
    if (!dok_.empty()) zamknij_dokument();
    if (l.data != dzien_ || l.rd != kod_) {
      if (!dzien_.empty()) zamknij_dzien();
      dzien_ = l.data;
      kod_ = l.rd;
    }
    dok_ = dok;
    pierwsza_ = l;
    const Naglowek& h = z_.naglowek(l.rd, l.nrd);
    const Typ& t = z_.typ(l.rd);
    const bool rrr = zn_.vat.rrr;
    double r = 0;
    if (t.s_z == "Z" || rrr) r = h.reszta;
    if (tryb_wewn_ && !rrr) r = 0;
    // The header's remainder is added once per document, at its first line, to all four levels;
    // only purchases carry it unless the rrr flag is set, and internal mode without rrr drops it.
    for (int i = 0; i < 4; ++i) reszta_[i] += r;
    if (h.ma_walute()) {
      // The header's currency value is likewise added once per document to every level, for the
      // currency line of the totals.
      for (int i = 0; i < 4; ++i) waluta_[i] += h.dolar;
    }
  }
  const Typ& t = z_.typ(l.rd);
  const Naglowek& h = z_.naglowek(l.rd, l.nrd);
  // Each line's amounts go into level 0 of lv_; the printed document amounts come from that level.
  lv_.dodaj(kwoty(l, t, h, tryb_wewn_));
  if (ostatnia_przeliczona_) przeliczone_ = true;
}

bool Rejestr::rolnik_dok(const Typ& t) const {
  // Farmers' purchase documents need the ROLNIK.RR flag file, a purchase type with "ROLNIK" in its
  // description and a period from the one in the code onwards.
  return zn_.rolnik && t.s_z == "Z" && t.ma("ROLNIK") && okres_ >= Period{2009, 7};
}

void Rejestr::zamknij_dokument() {
  lv_.koniec_dokumentu();
  drukuj_dokument();
  // After printing, the document level and its remainder and currency sums are cleared for the
  // next document.
  lv_.zeruj(0);
  reszta_[0] = 0;
  waluta_[0] = 0;
}

void Rejestr::zamknij_dzien() {
  if (dzien_.empty()) return;
  const std::string rd = PADR(kod_, 3);
  // Receipt codes, the J_SD code or "SD ", get no day total line, but the day level is still
  // cleared below.
  const bool paragon = rd == PADR(J_SD, 3) || rd == "SD ";
  if (!paragon && szczegolowy()) {
    const std::string dzien = Date::from_dbf(dzien_).to_text();
    drukuj_sume(rolnik_dok(z_.typ(kod_)) ? "   Razem w dniu " + dzien + " FV RR"
                                         : "   Razem w dniu " + dzien + "     ",
                1);
  }
  // Clearing level 1 ends the day: the day's remainder, currency and farmers' levy sums start
  // again at zero.
  lv_.zeruj(1);
  reszta_[1] = 0;
  waluta_[1] = 0;
  skladka_[1] = 0;
}

std::string Rejestr::linia_kwot(const Koszyki& k, double reszta) const {
  // Value plus remainder, e.g. net 100.00 with a remainder of 0.02 prints 100.02, followed by the
  // bucket columns, the VAT total and the remainder itself.
  return k14(wartosc(k) + reszta) + kolumny_glowne(k) + k14(k.vat_razem()) + reszta8(reszta);
}

void Rejestr::drukuj_dokument() {
  const Linia& l = pierwsza_;
  const Naglowek& h = z_.naglowek(l.rd, l.nrd);
  const Typ& t = z_.typ(l.rd);
  const Kontrahent& kh = z_.kontrahent(t.kto.empty() ? l.kto : t.kto, l.odb);
  const Koszyki& k = lv_[0];
  // The number is advanced before receipts are skipped, so skipped receipt documents still take up
  // numbers in the Lp. column.
  ++lp_;
  if (paragony_bez_dokumentow_ && (PADR(l.rd, 3) == PADR(J_SD, 3) || PADR(l.rd, 3) == "SD ")) {
    return;
  }
  const bool zakup = t.s_z == "Z";
  const bool bez_odb = ALLTRIM(l.odb).empty();
  const double reszta = reszta_[0];
  std::string spz = h.spz.empty() ? " " : h.spz.substr(0, 1);
  // Spz. codes G, B and N print no TEZ value; others print TEZ in three columns.
  std::string tez = (spz == "G" || spz == "B" || spz == "N") ? "   " : PADL(STR(h.tez, 3), 3);
  const bool wewn_bez_rrr = zakup && t.ma("WEWN") && !zn_.vat.rrr;
  // The remainder column shows the header's own remainder, not reszta_[0], which internal mode may
  // have zeroed; WEWN purchases without rrr leave it blank.
  const std::string reszta_txt = wewn_bez_rrr ? std::string(8, ' ') : reszta8(h.reszta);

  if (szczegolowy()) {
    std::string l1 = PADL(std::to_string(lp_), 4) + " ";
    bool dlugi_numer = false;
    if (zakup) {
      const std::string o22 = PADR(h.odbiorca, 22).substr(0, 22);
      const size_t blank = o22.find(' ');
      std::string nr;
      // A blank within the first 13 characters of the header text marks a short invoice number:
      // its first 12 characters are printed, followed by the invoice date when it differs from the
      // line's date.
      if (blank != std::string::npos && blank < 13) {
        nr = o22.substr(0, 12);
        if (!h.data_fa.empty() && h.data_fa != l.dzien()) nr += " " + h.data_fa.to_text();
      } else {
        // Otherwise the text up to the first blank is printed as a long number, e.g.
        // "FA/0000000123/A X" gives "FA/0000000123/A", and its invoice date moves to the second
        // row.
        nr = blank == std::string::npos ? o22 : o22.substr(0, blank);
        dlugi_numer = true;
      }
      l1 += PADR(nr, 22);
    } else if (zn_.data_wyd && !h.data_wyd.empty()) {
      l1 += PADR("Data dos. " + h.data_wyd.to_text(), 21);
    } else {
      l1 += std::string(21, ' ');
    }
    // Header fields take precedence over the contractor card whenever they hold text.
    const std::string nazwa = TRIM(!ALLTRIM(h.nodb).empty() ? h.nodb : kh.nodb);
    if (bez_odb) {
      // Without a contractor code a purchase prints the name from the header text, characters 12
      // to 49, and a sale the name field.
      l1 += std::string(13, ' ') +
            (zakup ? TRIM(PADR(h.odbiorca, 50).substr(12, 38)) : nazwa);
    } else {
      const std::string nip = ALLTRIM(h.nip_kraj) + ALLTRIM(!ALLTRIM(h.regon).empty() ? h.regon : kh.regon);
      l1 += nip + " " + nazwa + " ";
      const std::string odb = UPPER(l.odb);
      // Generic buyers (codes starting ROZNI, NIEZNAN, RATY or DETAL, or with "-FIZ" at positions
      // 2 to 5) print no address.
      const bool bez_adresu = odb.rfind("ROZNI", 0) == 0 || odb.rfind("NIEZNAN", 0) == 0 ||
                              odb.rfind("RATY", 0) == 0 || odb.rfind("DETAL", 0) == 0 ||
                              (odb.size() >= 6 && odb.substr(2, 4) == "-FIZ");
      if (!bez_adresu) {
        // City and street are taken both from the header or both from the card, never one from
        // each, depending on whether the header holds either.
        const bool z_naglowka = !ALLTRIM(h.modb).empty() || !ALLTRIM(h.uodb).empty();
        l1 += TRIM(z_naglowka ? h.modb : kh.modb) + " " + TRIM(z_naglowka ? h.uodb : kh.uodb);
      }
    }
    QOUT(TRIM(l1));
    const std::string drugie = TRIM(!ALLTRIM(h.nodb1).empty() ? h.nodb1 : kh.nodb1);
    if (!bez_odb && !drugie.empty()) QOUT(std::string(51, ' ') + drugie);

    // 4 + 1 + 12 + 1 + 8 columns reach 26; the 14-column slot that follows ends at 40, where the
    // value column starts.
    std::string l2 = std::string(4, ' ') + " " + numer_dokumentu(l.rd, l.nrd) + " " + PADR(l.odb, 8);
    if (!zakup && h.ma_walute() && h.kurs > 0) {
      l2 += PADR(ALLTRIM(h.waluta) + STR(h.kurs, 10, 6), 14);
    } else if (zakup && dlugi_numer && !h.data_fa.empty()) {
      l2 += PADR(" z " + h.data_fa.to_text(), 14);
    } else {
      l2 += std::string(14, ' ');
    }
    l2 += k14(wartosc(k) + reszta) + kolumny_glowne(k) + k14(k.vat_razem()) + reszta_txt + " " +
          spz + tez;
    QOUT(l2);
    // Foreign-currency sales add a line with the header's net and VAT in that currency.
    if (!zakup && h.ma_walute() && h.kurs > 0) {
      QOUT(std::string(26, ' ') + "Wartosc w " + ALLTRIM(h.waluta) + ":" + k14(h.netto) +
           k14(h.vat));
    }
    if (rolnik_dok(t)) {
      // Farmers' purchases carry the number of their own invoice form.
      std::string nr = "FV RR-" + ALLTRIM(l.nrd);
      if (!ALLTRIM(J_FV_SYMBO).empty()) nr += "/" + ALLTRIM(J_FV_SYMBO);
      std::string druga = kolumny_drugie(k);
      // The invoice form number overwrites the leading blanks from column 5, so the second amounts
      // row of a farmer's document is printed even when C and D are empty.
      druga.replace(5, nr.size(), nr);
      QOUT(druga);
    } else if (k.druga_linia()) {
      QOUT(kolumny_drugie(k));
    }
  } else {
    // In the short layout only the header's NIP fields are used, padded to 13 so that the value
    // column still starts at column 40.
    const std::string nip = bez_odb ? std::string(13, ' ') : PADR(ALLTRIM(h.nip_kraj) + ALLTRIM(h.regon), 13);
    QOUT(PADL(std::to_string(lp_), 4) + " " + numer_dokumentu(l.rd, l.nrd) + " " + PADR(l.odb, 8) +
         " " + nip + k14(wartosc(k) + reszta) + kolumny_glowne(k) + k14(k.vat_razem()) +
         reszta_txt + " " + spz + tez);
    if (k.druga_linia()) QOUT(kolumny_drugie(k));
    if (tryb_wewn_ && h.ma_walute() && h.ma_kurs_1) {
      QOUT(std::string(18, ' ') + "WALUTA: " + ALLTRIM(h.waluta) + ", KURS: " + STR(h.kurs, 12, 6) +
           ", WARTOSC $: " + STR(h.dolar, 14, 2) + " ********** VAT-1:" + STR(h.vat, 12, 2) +
           "  KURS-1:" + STR(h.kurs_1, 12, 6));
    }
  }
  // The farmers' levy of the document.
  if (rolnik_dok(t)) {
    // The levy is computed from the document's rounded net and date and added to levels 1 to 3, so
    // day and period totals show it while the document row shows its own.
    const double s = SKLADKA_ROLNIKA(NEWROUND(k.netto_razem(), 2), l.dzien(), zn_.rolnik_od,
                                     zn_.rolnik_zl);
    if (s != 0) {
      QOUT("     0.1% wartości netto ="_cp + TRANSFORM(s, "999 999.99"));
      for (int i = 1; i < 4; ++i) skladka_[i] += s;
    }
  }
  if (szczegolowy()) QOUT(std::string(160, '-'));
}

void Rejestr::drukuj_sume(const std::string& opis, int poziom) {
  // poziom selects the level of lv_ and of the remainder, currency and levy sums: 1 for a day, 2
  // for the period.
  const Koszyki& k = lv_[poziom];
  QOUT(std::string(160, '-'));
  QOUT(std::string(4, ' ') + " " + PADR(kod_, 3) + " " + opis + linia_kwot(k, reszta_[poziom]));
  if (k.druga_linia()) QOUT(kolumny_drugie(k));
  // The currency line appears only for a foreign currency filter, since waluta_ sums the header
  // currency values of the kept documents.
  if (!o_.waluta.empty() && o_.waluta != "PLN") {
    QOUT("Wartosc w " + o_.waluta + ":" + k14(waluta_[poziom]));
  }
  if (skladka_[poziom] != 0) {
    QOUT("     0.1% wartości netto ="_cp + TRANSFORM(skladka_[poziom], "999 999.99"));
  }
  QOUT(std::string(160, '='));
  QOUT(std::string(160, '-'));
}

void Rejestr::drukuj_okres(int poziom) {
  // A copy is rounded so that the level's own sums stay unrounded for later use, e.g. by dolicz.
  Koszyki k = lv_[poziom];
  k.zaokraglij();
  const double reszta = reszta_[poziom];
  QOUT(PADR("       LACZNIE", 40) + linia_kwot(k, reszta));
  if (k.druga_linia()) QOUT(kolumny_drugie(k));
  if (typ_.s_z == "Z") {
    // Nothing bought: there is no structure, so every share is 0 rather than
    // a whole 100 % put on one rate, and takings cannot be split by it.
    const bool nic = same_amount(k.brutto() + reszta, 0);
    std::array<double, kKoszyki> u{};
    if (!nic) u = STRUKTURA_ZAKUPOW(k, reszta);
    const auto pr = [](double x) { return PADL(TRANSFORM(x, "999.99") + " %", 14); };
    // Each share is 14 wide and followed by 12 blanks, so it stands under the net half of its
    // 26-wide pair.
    const auto prp = [&](Koszyk a) { return pr(u[int(a)]) + std::string(12, ' '); };
    QOUT(PADR("       STRUKTURA ZAKUPOW", 40) + PADL(nic ? "0 %" : "100 %", 14) + prp(Koszyk::A) +
         prp(Koszyk::B) + pr(u[int(Koszyk::Zero)]) + pr(u[int(Koszyk::ZW)]));
    QOUT(std::string(54, ' ') + prp(Koszyk::C) + prp(Koszyk::D) + std::string(14, ' ') +
         pr(u[int(Koszyk::NP)]));
    if (o_.utarg > 0 && nic) {
      QOUT();
      QOUT("ROZLICZENIE UTARGU  ");
      QOUT("       Brak zakupow w okresie - utarg nie rozliczony");
    } else if (o_.utarg > 0) {
      // The takings are split by the purchase shares; the last line is output VAT minus purchase
      // VAT, e.g. 230.00 − 180.00 = 50.00.
      const Koszyki ut = ROZLICZ_UTARG(u, o_.utarg, okres_);
      QOUT();
      QOUT("ROZLICZENIE UTARGU  ");
      QOUT(PADR("       / UTARG /", 26) + k14(ut.netto_razem()) + k14(o_.utarg) +
           kolumny_glowne(ut) + k14(ut.vat_razem()));
      if (ut.druga_linia()) QOUT(kolumny_drugie(ut));
      QOUT("Podatek nalezny - podatek naliczony :" + k14(ut.vat_razem() - k.vat_razem()));
    }
  }
  QOUT("       LACZNIE NETTO " + k14(k.netto_razem()));
  QOUT("       LACZNIE BRUTTO" + k14(k.brutto() + reszta));
  if (!o_.waluta.empty() && o_.waluta != "PLN") {
    QOUT("Wartosc w " + o_.waluta + ":" + k14(waluta_[poziom]));
  }
  if (skladka_[poziom] != 0) {
    QOUT("     0.1% wartości netto ="_cp + TRANSFORM(skladka_[poziom], "999 999.99"));
  }
}

void Rejestr::dolicz(const Rejestr& grupa) {
  // Level 2 of the other register is rounded before adding, as drukuj_okres printed it, so the
  // grand total matches the sum of the printed groups.
  Koszyki k = grupa.lv_[2];
  k.zaokraglij();
  razem_.dodaj(k);
  reszta_razem_ += grupa.reszta_[2];
}

void Rejestr::drukuj_lacznie() const {
  QOUT(std::string(160, '='));
  QOUT(PADR("       LACZNIE", 40) + linia_kwot(razem_, reszta_razem_));
  if (razem_.druga_linia()) QOUT(kolumny_drugie(razem_));
}

void Rejestr::drukuj_zbiorcze(bool jeden_dzien) {
  if (kody_.empty()) return;
  QOUT();
  QOUT();
  std::string tytul = typ_.s_z == "S"   ? "     ZESTAWIENIE ZBIORCZE SPRZEDAZY "
                      : typ_.s_z == "Z" ? "     ZESTAWIENIE ZBIORCZE ZAKUPOW "
                                        : "     ZESTAWIENIE ZBIORCZE ";
  if (o_.podstawa == Podstawa::k5050 && typ_.s_z == "Z") tytul += "50/50 ";
  tytul += jeden_dzien ? " W DNIU " + o_.od.to_text() + "r"
                       : " W OKRESIE " + o_.od.to_text() + "-" + o_.do_.to_text() + "r";
  QOUT(tytul);
  if (!o_.zbiorcze) QOUT(std::string(160, '-'));
  Koszyki razem;
  int n = 0;
  const StawkiOkresu s = STAWKI_OKRESU(okres_);
  for (Kod& kod : kody_) {
    // Export codes starting with F or S are skipped here and so left out of the totals too.
    if (kod.eksport && (kod.rd[0] == 'F' || kod.rd[0] == 'S')) continue;
    Koszyki k = kod.k;
    k.zaokraglij();
    // Only for a single day of SD receipts is VAT recomputed from gross per rate: gross 123.00 at
    // 23 gives round(123.00 × 23 / 123) = 23.00 VAT and 100.00 net; only buckets A, B and D are
    // recomputed.
    if (kod.rd == "SD " && jeden_dzien) {
      // A day of receipts shows the VAT the fiscal printer computes from gross.
      const std::pair<Koszyk, int> z_brutto[] = {{Koszyk::A, s.a}, {Koszyk::B, s.b}, {Koszyk::D, s.d}};
      for (auto [b, st] : z_brutto) {
        const double brutto = k.n(b) + k.v(b);
        const double vat = NEWROUND(brutto * st / (100 + st), 2);
        k.vat[int(b)] = vat;
        k.netto[int(b)] = brutto - vat;
      }
    }
    razem.dodaj(k);
    const std::string zakres = " (" + ALLTRIM(kod.pierwszy) + "-" + ALLTRIM(kod.ostatni) + ")";
    // 4 + 1 + 3 + 18 + 14 columns put the value at column 40, as in the register rows.
    QOUT(PADL(std::to_string(++n), 4) + " " + kod.rd + PADR(zakres, 18) + std::string(14, ' ') +
         k14(wartosc(k)) + kolumny_glowne(k) + k14(k.vat_razem()));
    if (k.druga_linia()) QOUT(kolumny_drugie(k));
  }
  QOUT(std::string(160, '-'));
  QOUT(PADR("RAZEM", 40) + k14(wartosc(razem)) + kolumny_glowne(razem) + k14(razem.vat_razem()));
  if (razem.druga_linia()) QOUT(kolumny_drugie(razem));
  // With J_REJ_NETT "N" the value column holds gross, so the footer adds the net; any other
  // setting gives a gross footer.
  if (J_REJ_NETT == "N") {
    QOUT(PADR("RAZEM NETTO", 40) + k14(razem.netto_razem()));
  } else {
    QOUT(PADR("RAZEM BRUTTO", 40) + k14(razem.brutto()));
  }
}

void Rejestr::naglowek_kolumn() {
  const bool zakup = typ_.s_z == "Z";
  const bool odwrotne = typ_.ma("ODWROTNE");
  const std::string wartosc = J_REJ_NETT == "N" ? "brutto" : "netto";
  const std::string ac = ETYKIETA_AC(okres_), bd = ETYKIETA_BD(okres_);
  const bool wz = o_.podstawa == Podstawa::kWz;
  // Each header row is a 160-column line with labels placed at the amount columns' offsets, cut at
  // the right edge and trailing blanks trimmed.
  const auto wiersz = [](std::initializer_list<std::pair<int, std::string>> cz) {
    std::string w(160, ' ');
    for (const auto& [kol, tekst] : cz) w.replace(kol, std::min(tekst.size(), w.size() - kol), tekst);
    return TRIM(w);
  };
  const std::string stawki = zakup ? "Zakupy opodatkowane wg stawki" : "Sprzedaz opodatkowana wg stawki";
  QOUT(std::string(160, '-'));
  QOUT(wiersz({{0, "Lp."}, {5, wz ? " Nr WZ      " : "Nr faktury"}, {18, "Kod"}, {27, "Nr identyfi-"},
               {40, "Wartosc"}, {54, stawki}, {134, "Podatek"},
               {148, (J_REJ_NETT == "T" || zn_.vat.rrr) && !zakup ? "RABAT" : "Roznice"}, {156, "Spz."}}));
  QOUT(wiersz({{18, zakup ? "dostawcy" : "odbiorcy"}, {27, "kacyjny"},
               {40, zakup ? "zakupow" : "sprzedazy"}, {54, PADC(ac, 26)}, {80, PADC(bd, 26)},
               {106, "      0%"}, {120, "      ZW"},
               {134, zakup ? "podlegajacy" : "nalezny od"}, {148, "grosz."}}));
  QOUT(wiersz({{18, "w komp."}, {40, wartosc}, {54, "     netto       VAT"},
               {80, "     netto       VAT"}, {120, odwrotne ? "      oo" : "      NP"},
               {134, zakup ? "odliczeniu" : "sprzedazy"}}));
  QOUT(std::string(160, '-'));
}

// ---- The period register (basic layout) ----

std::string tytul_rejestru(const OpcjeRejestru& o, const Typ& t, bool ma_cena3) {
  const std::string rd = PADR(o.rd, 3);
  const char c = rd[0];
  const std::string rs = t.rodzaj();
  std::string tytul;
  // The title depends on R_P + S_Z of the type and the first letter of the chosen code.
  if (rs == "RS") {
    if (c == 'F') {
      if (o.zbiorcze) {
        tytul = "REJESTR SPRZEDAZY ";
      } else if (t.ma("FAKTURA VAT MARZA") && t.nb == "B" && ma_cena3) {
        tytul = "REJESTR SPRZEDAZY NA FAKTURY VAT MARZA ";
      } else {
        tytul = "REJESTR SPRZEDAZY NA FAKTURY VAT ";
      }
    } else if (c == 'R' || c == 'P') {
      // Among R and P codes only the receipts code J_SD is titled without bills.
      tytul = rd == PADR(J_SD, 3) ? "REJESTR SPRZEDAZY BEZ RACHUNKOW "
                                  : "REJESTR SPRZEDAZY NA RACHUNKI UPROSZCZONE ";
    } else {
      tytul = "REJESTR SPRZEDAZY BEZ RACHUNKOW ";
    }
  } else if (rs == "KS") {
    if (c == 'F' || c == 'G' || c == 'K') {
      tytul = "REJESTR FAKTUR VAT KORYGUJACYCH ";
    } else if (c == 'R' || c == 'P') {
      // The first three characters of the code are compared with the first two of J_SD followed by
      // "-", the receipts' correction code.
      tytul = rd.substr(0, 3) == PADR(J_SD, 3).substr(0, 2) + "-"
                  ? "REJESTR ZWROTOW BEZ RACHUNKOW "
                  : "REJESTR RACHUNKOW KORYGUJACYCH ";
    } else {
      tytul = "REJESTR ZWROTOW BEZ RACHUNKOW ";
    }
  } else if (rs == "PZ") {
    switch (o.podstawa) {
      case Podstawa::kWz: tytul = "REJESTR ZAKUPOW  NA PODSTAWIE DOWODOW WZ "; break;
      case Podstawa::k5050: tytul = "REJESTR ZAKUPOW  50/50 "; break;
      case Podstawa::kWewnetrzne:
      case Podstawa::kOdwrotne:
        // Reverse-charge types get their own title in version 1, or when the period ends before
        // the cutoff date in the code; otherwise the internal-invoice title.
        tytul = t.ma("ODWROTNE") && (o.wersja == 1 || o.do_ < Date::from_ymd(2019, 11, 1))
                    ? "REJESTR ZAKUPÓW Z ODWROTNYM OBCIAZENIEM "_cp
                    : "REJESTR FAKTUR WEWNETRZNYCH ";
        break;
      default: tytul = "REJESTR ZAKUPOW  NA PODSTAWIE FAKTUR "; break;
    }
  } else if (rs == "KZ") {
    tytul = "REJESTR KOREKT ZAKUPOW ";
  } else if (rs == "RD") {
    tytul = "REJESTR PRZESUNIEC 50/50 ";
  }
  // A one-day range gives "W DNIU" and its date; a longer one gives the from and to dates.
  if (o.od == o.do_) return tytul + " W DNIU " + o.od.to_text() + "r";
  return tytul + " W OKRESIE " + o.od.to_text() + "-" + o.do_.to_text() + "r";
}

void linie_filtrow(const OpcjeRejestru& o, const Typ& t) {
  if (!o.magazyny.empty()) {
    // More than one character in magazyny counts as several warehouses.
    QOUT((o.magazyny.size() > 1 ? "Wybrane magazyny: " : "Wybrany magazyn : ") + o.magazyny);
  }
  if (!o.odbiorca.empty()) QOUT("Wybrany odbiorca: " + o.odbiorca);
  if (!o.waluta.empty()) {
    QOUT("Waluta: " + o.waluta);
    QOUT("===========");
  }
  if (!ALLTRIM(o.pominac_grupe).empty()) QOUT("Pominieto GRUPE: " + ALLTRIM(o.pominac_grupe));
  const auto podkreslone = [](const std::string& s) {
    QOUT(s);
    QOUT(std::string(s.size(), '='));
  };
  if (o.podstawa == Podstawa::kTylkoPN) podkreslone("Tylko te do rozliczenia w miesiacu nastepnym");
  if (o.podstawa == Podstawa::kBezPN) podkreslone("Pominieto te do rozliczenia w miesiacu nastepnym");
  // The delivery-date filter is shown only for sale types, the only ones pomin_linie applies it
  // to.
  if (t.s_z == "S") {
    switch (o.data_dostawy) {
      case DataDostawy::kBiezacy: podkreslone("Data dostawy: TYLKO BIEŻĄCY MIESIĄC"_cp); break;
      case DataDostawy::kWczesniejszy: podkreslone("Data dostawy: TYLKO WCZEŚNIEJSZY MIESIĄC"_cp); break;
      case DataDostawy::kPozniejszy: podkreslone("Data dostawy: TYLKO PÓŹNIEJSZY MIESIĄC"_cp); break;
      default: break;
    }
  }
}

bool Rejestr::przejdz(const std::function<bool(const Linia&)>& wybierz) {
  const std::string rd = PADR(o_.rd, 3);
  // The headers of the codes the walk reads, in one pass.
  std::set<std::string> kody = {rd};
  if (zbiorcze_kody_) {
    if (xbase::WorkArea* slow = store::AREA(kSlotSlow)) {
      const Status s = store::for_each_record(*slow, [&](xbase::WorkArea& a) {
        if (a.str("S_Z") == typ_.s_z) kody.insert(PADR(a.str("RD"), 3));
        return Status::Ok();
      });
      // A failed read of that table is printed but the walk still runs; headers of missed codes
      // are then looked up when their first line comes.
      if (!s.ok()) QOUT("Blad odczytu: " + s.error().message());
    }
  }
  z_.wczytaj_naglowki([&kody](std::string_view r) { return kody.count(std::string(r)) > 0; });
  Status st = LINIE_REJESTRU(
      o_.od, o_.do_,
      [&](std::string_view r, std::string_view s_z) {
        // The same choice as the preloaded headers: the register's code, or any code of its S_Z
        // when summary codes are collected.
        return r == rd || (zbiorcze_kody_ && s_z == typ_.s_z);
      },
      [&](Linia&& l) {
        // An empty wybierz keeps every line.
        if (!wybierz || wybierz(l)) linia(std::move(l));
        // Returning false stops the walk at the first failed lookup, whose error is then reported
        // below.
        return z_.blad().ok();
      });
  if (st.ok()) st = z_.blad();
  if (!st.ok()) {
    QOUT("Blad odczytu: " + st.error().message());
    // A false result makes the caller skip the period totals, which would be incomplete.
    return false;
  }
  return true;
}

void Rejestr::koniec() {
  // The last document and day are closed only when the next one starts, so this must run before
  // the period totals are printed.
  if (!dok_.empty()) zamknij_dokument();
  zamknij_dzien();
}

}  // namespace rejestr

void DRUK_REJESTRU(const OpcjeRejestru& o) {
  Zrodla z;
  // The type is copied and looked up before branching, so it is also available to the code passed
  // to version 2.
  const Typ t = z.typ(PADR(o.rd, 3));
  if (o.wersja == 2) {
    DRUK_R_FV_23(o, z);
    return;
  }
  Rejestr r(o, z);
  r.ustaw_typ(t);
  const std::string rd = PADR(o.rd, 3);
  const bool sprzedaz_fu = t.s_z == "S" && (rd[0] == 'F' || rd[0] == 'U');
  const bool pz_ps = ALLTRIM(rd) == "PZ" || ALLTRIM(rd) == "PS";
  // Summary codes are collected only for codes without "-" that are F or U sales, or PZ or PS.
  r.zbiorcze_kody(rd.find('-') == std::string::npos && (sprzedaz_fu || pz_ps));
  // Both the internal and the reverse-charge basis switch the run into internal mode.
  r.tryb_wewn(o.podstawa == Podstawa::kWewnetrzne || o.podstawa == Podstawa::kOdwrotne);

  naglowek_firmy();
  bool ma_cena3 = false;
  if (xbase::WorkArea* as = store::AREA(kSlotAs)) ma_cena3 = as->has("CENA3");
  QOUT(tytul_rejestru(o, t, ma_cena3));
  linie_filtrow(o, t);
  if (!o.zbiorcze) r.naglowek_kolumn();
  const bool przeszlo = r.przejdz({});
  r.koniec();
  // The period total is printed only after a successful walk, without summary-only mode, and for
  // more than one day.
  if (przeszlo && !o.zbiorcze && o.od != o.do_) r.drukuj_okres(2);
  // Reverse-charge types get no summary.
  if (!t.ma("ODWROTNE")) r.drukuj_zbiorcze(o.od == o.do_);
  if (r.przeliczone()) QOUT(uwaga_przeliczenia());
  QOUT(zamkniecie());
  QOUT();
  QOUT();
}

// ---- Daily registers ----

void DRUK_REJE_FV(const OpcjeRejestru& o) {
  Zrodla z;
  const std::string data = o.od.to_text();
  const std::string sd2 = PADR(J_SD, 3).substr(0, 2) + "-";
  // The day's lines of sale types, by group key.
  std::map<std::string, std::vector<Linia>> grupy;
  xbase::WorkArea* dow = store::AREA(kSlotDow);
  if (dow == nullptr) return;
  // Order 2 is positioned at the day; the walk stops at the first line of another date, so it
  // needs the day's lines to follow one another in that order.
  Status st = dow->set_order(2);
  if (st.ok()) st = dow->seek(o.od.to_dbf());
  const std::string dzien = o.od.to_dbf();
  store::RecordWalk walk(*dow);
  if (!walk.keep(std::move(st))) {
    QOUT("Blad odczytu: " + walk.error().message());
    return;
  }
  for (; walk.more(); walk.next()) {
    Linia l = czytaj_linie(*dow);
    if (l.data != dzien) break;
    if (l.s_z != "S") continue;
    if (RD_UKRYTY(l.rd)) continue;
    // Groups are keyed by R_P, S_Z and the first letter of the code, e.g. "RS" + "F" gives "RSF".
    grupy[l.r_p + l.s_z + l.rd.substr(0, 1)].push_back(std::move(l));
  }
  if (!walk.ok()) {
    QOUT("Blad odczytu: " + walk.error().message());
    return;
  }

  // Groups print in this order; a key missing from this list is read but never printed.
  const std::vector<std::pair<std::string, std::string>> kolejnosc = {
      {"RSF", " na FAKTURY VAT"}, {"RSU", " na FAKTURY VAT"}, {"RSP", ""},
      {"RSR", " na RACHUNKI UPROSZCZONE"}, {"RSS", " bez rachunkow"}, {"KSF", ""},
      {"KSU", ""}, {"KSP", ""}, {"KSR", ""}, {"KSS", ""}};
  int ile = 0;
  bool przeliczone = false;
  // suma never walks lines itself: it only receives each group's rounded period level through
  // dolicz.
  Rejestr suma(o, z);  // the day's grand total over the groups
  bool naglowek = false;
  for (const auto& [klucz, dopisek] : kolejnosc) {
    auto it = grupy.find(klucz);
    if (it == grupy.end()) continue;
    std::vector<Linia>& linie = it->second;
    const Linia& pierwsza = linie.front();
    const Typ t = z.typ(pierwsza.rd);
    if (!naglowek) {
      naglowek_firmy();
      naglowek = true;
    }
    std::string tytul;
    if (klucz.substr(0, 2) == "RS") {
      std::string d = dopisek;
      // A receipts group's title depends on whether its first line has the J_SD code.
      if (klucz == "RSP") {
        d = PADR(pierwsza.rd, 3) == PADR(J_SD, 3) ? " bez rachunkow" : " na RACHUNKI UPROSZCZONE";
      }
      tytul = "Rejestr sprzedazy w dniu " + data + "r. " + d;
    } else if (klucz == "KSF" || klucz == "KSU") {
      tytul = "Rejestr FAKTUR KORYGUJACYCH    w dniu " + data + "r. ";
    } else if (klucz == "KSP") {
      tytul = (PADR(pierwsza.rd, 3).substr(0, 3) == sd2 ? "Rejestr ZWROTOW NA PARAGONY    w dniu "
                                                        : "Rejestr RACHUNKOW KORYGUJACYCH w dniu ") +
              data + "r. ";
    } else if (klucz == "KSR") {
      tytul = "Rejestr RACHUNKOW KORYGUJACYCH w dniu " + data + "r. ";
    } else {
      tytul = "Rejestr ZWROTOW NA PARAGONY    w dniu " + data + "r. ";
    }
    ++ile;
    QOUT(tytul);
    Rejestr r(o, z);
    r.ustaw_typ(t);
    r.paragony_bez_dokumentow(true);
    r.naglowek_kolumn();
    // Lines in code and number order within the group.
    std::stable_sort(linie.begin(), linie.end(), [](const Linia& a, const Linia& b) {
      // Code, number and line number are compared as strings, so padded numbers sort in numeric
      // order.
      return std::tie(a.rd, a.nrd, a.lp) < std::tie(b.rd, b.nrd, b.lp);
    });
    std::vector<std::pair<std::string, std::string>> braki;  // code, missing number
    std::string poprz_rd;
    long poprz_nr = 0;
    for (const Linia& l : linie) {
      const long nr = static_cast<long>(VAL(l.nrd));
      // A gap within one code records only the first missing number: numbers 5 then 9 record 6.
      // The list is capped at 200, and gaps are found before filtering, so skipped lines still
      // count as present.
      if (l.rd == poprz_rd && nr > poprz_nr + 1 && braki.size() < 200) {
        braki.emplace_back(l.rd, PADL(std::to_string(poprz_nr + 1), 8));
      }
      poprz_rd = l.rd;
      poprz_nr = nr;
      // The repair works on a copy, leaving the grouped line as it was read.
      Linia k = l;
      ZASTOSUJ(k, POPRAWKA_LINII(k, z.typ(k.rd), okres_rejestru()));
      if (r.pomin_linie(k)) continue;
      r.dodaj_linie(k);
    }
    r.koniec();
    r.drukuj_okres(2);
    suma.dolicz(r);
    przeliczone = przeliczone || r.przeliczone();
    // Missing numbers are listed only without a warehouse filter, and not when the first code with
    // a gap is SD.
    if (o.magazyny.empty() && !braki.empty() && ALLTRIM(braki.front().first) != "SD") {
      QOUT("Brak nastepujacych dowodow:");
      QOUT(std::string(40, '-'));
      for (const auto& [rd, nrd] : braki) QOUT(rd + "-" + nrd);
    }
  }
  // The grand total is printed only when more than one group was printed.
  if (ile > 1) suma.drukuj_lacznie();
  if (przeliczone) QOUT(uwaga_przeliczenia());
  QOUT(zamkniecie());
  QOUT();
  QOUT();
}

void DRUK_REJE_PZ(const OpcjeRejestru& o) {
  Zrodla z;
  const std::string data = o.od.to_text();
  naglowek_firmy();
  bool przeliczone = false;
  // Two passes over the day's purchase lines, invoices (P) and then corrections (K), each with its
  // own register and totals.
  for (const std::string rp : {"P", "K"}) {
    OpcjeRejestru oo = o;
    Rejestr r(oo, z);
    bool tytul = false;
    xbase::WorkArea* dow = store::AREA(kSlotDow);
    if (dow == nullptr) return;
    // Each pass seeks the day again, since the first pass leaves the table past the day's lines.
    Status st = dow->set_order(2);
    if (st.ok()) st = dow->seek(o.od.to_dbf());
    store::RecordWalk walk(*dow);
    walk.keep(std::move(st));
    const std::string dzien = o.od.to_dbf();
    for (; walk.more(); walk.next()) {
      Linia l = czytaj_linie(*dow);
      if (l.data != dzien) break;
      if (l.s_z != "Z" || l.r_p != rp) continue;
      if (r.pomin_linie(l)) continue;
      // The title, type and column header come from the first line the pass keeps, so a pass with
      // no kept lines prints nothing.
      if (!tytul) {
        QOUT(rp == "P" ? "Rejestr zakupow w dniu " + data + "r. "
                       : "Rejestr faktur korygujacych /obcych/ w dniu " + data + "r. ");
        r.ustaw_typ(z.typ(l.rd));
        r.naglowek_kolumn();
        tytul = true;
      }
      r.dodaj_linie(l);
    }
    if (!walk.ok()) QOUT("Blad odczytu: " + walk.error().message());
    r.koniec();
    // Period totals are printed only when the pass printed a title.
    if (tytul) r.drukuj_okres(2);
    przeliczone = przeliczone || r.przeliczone();
  }
  if (przeliczone) QOUT(uwaga_przeliczenia());
  QOUT(zamkniecie());
  QOUT();
  QOUT();
}

}  // namespace velt::tax
