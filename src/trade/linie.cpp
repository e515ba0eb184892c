// Line arithmetic, line numbers and the document total.
#include "trade/linie.h"

#include <cmath>
#include <map>

#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::trade {

// ---- Line numbers ----

namespace {
// Codes a counting character runs through after "9": ':' (58) up to 255,
// then "0" (48) onwards again.
constexpr int kZakres = 256 - 48;
}  // namespace

// Always three characters: blanks for 0 or less, right-aligned digits up to 999, then a base-208
// count whose characters start at "9". For example, n = 1000 gives t = 10, so the last character
// is code 58 ":" and the result is "99:".
std::string LP_TEKST(long n) {
  if (n <= 0) return "   ";
  if (n <= 999) return PADL(std::to_string(n), 3);
  long t = n - 999 + 9;  // steps past "9" counted from "0"
  std::string lp(3, '9');
  for (int pos = 2; pos >= 0 && t > 0; --pos) {
    lp[pos] = static_cast<char>(48 + t % kZakres);
    t /= kZakres;
    if (t == 0) break;
    // A wrapped character carries into the one before it. For example, n = 1198 gives t = 208, so
    // the last character becomes "0", the carry of 1 plus 9 puts ":" in the middle, and the result
    // is "9:0".
    if (pos > 0) t += 9;  // the next character also starts from "9"
  }
  return lp;
}

// This reverses LP_TEKST. Texts of another length, and three-character texts of digits and blanks
// only, go through VAL.
long LP_NUMER(std::string_view lp) {
  if (lp.size() != 3) return static_cast<long>(VAL(lp));
  bool digits = true;
  for (char c : lp) {
    if (c != ' ' && (c < '0' || c > '9')) digits = false;
  }
  if (digits) return static_cast<long>(VAL(lp));
  // Each character counts from code 57 ("9") in base 208. So "99:" gives k = 1 and 1000, and "9:0"
  // gives 1*208 - 9 = 199 and 1198, matching LP_TEKST.
  long k = 0;
  for (char c : lp) {
    const int code = static_cast<unsigned char>(c);
    k = k * kZakres + (code - 57);
  }
  return 999 + k;
}

// ---- VAT codes ----

double STAWKA(std::string_view podatek0) {
  // The code is trimmed, so " 0" reads as "0" and " 5" as 5. The exempt and non-taxable codes are
  // mapped to 0 before VAL sees them.
  const std::string kod = ALLTRIM(podatek0);
  if (kod.empty() || kod == "ZW" || kod == "NP" || kod == "0") return 0;
  return VAL(kod);
}

bool STAWKA_CALKOWITA(std::string_view podatek0) {
  const double r = STAWKA(podatek0);
  // "13.5" and codes above 25 fail this test, so SUMUJ adds their VAT to the other-VAT sum instead
  // of a per-rate group.
  return r >= 1 && r <= 25 && r == std::floor(r);
}

// ---- One line ----

RodzajLinii RODZAJ_LINII(const TypDowodu& typ, std::string_view nb) {
  // The order of the tests decides the result. A margin type makes only its gross ("B") lines
  // margin lines; its net lines fall through to the later tests. The exempt, export and internal
  // types override the line's own basis.
  const std::string b = ALLTRIM(nb);
  if (typ.marza() && b == "B") return RodzajLinii::kMarza;
  if (typ.zwolniony()) return RodzajLinii::kZwolniona;
  if (typ.eksport()) return RodzajLinii::kEksport;
  if (typ.wewnetrzny() && typ.po_cenie_zakupu()) return RodzajLinii::kPoCenieZakupu;
  if (typ.wewnetrzny_xy()) return RodzajLinii::kWewnXY;
  if (b == "B") return RodzajLinii::kBrutto;
  return RodzajLinii::kNetto;
}

WartoscLinii WYLICZ_LINIE(RodzajLinii rodzaj, double q, double p, std::string_view podatek0,
                          double cena0) {
  WartoscLinii w;
  w.podatek0 = std::string(podatek0);
  // The code is replaced before the zero-quantity return, so even an empty exempt or export line
  // keeps "ZW", " 0" or "NP".
  if (rodzaj == RodzajLinii::kZwolniona) w.podatek0 = "ZW";
  if (rodzaj == RodzajLinii::kEksport) w.podatek0 = ALLTRIM(podatek0) == "NP" ? "NP" : " 0";
  if (q == 0) return w;
  const double r = STAWKA(w.podatek0);
  // A negative product is rounded as its positive counterpart.
  const double qp = q * p;
  // Rounding the absolute value gives a line and its reversal amounts of equal size and opposite
  // sign.
  const double wartosc = qp < 0 ? -NEWROUND(-qp, 2) : NEWROUND(qp, 2);
  w.wartosc = wartosc;
  switch (rodzaj) {
    case RodzajLinii::kNetto:
      // Net 3 x 3.33 = 9.99 at 23 gives VAT 2.2977, rounded to 2.30, and a gross of 12.29.
      w.podatek = NEWROUND(wartosc * r / 100, 2);
      w.brutto = NEWROUND(wartosc + w.podatek, 2);
      break;
    case RodzajLinii::kBrutto:
      w.brutto = wartosc;
      // The VAT is the share r/(100+r) of the gross, so 12.29 at 23 gives 2.30.
      w.podatek = NEWROUND(wartosc * r / (r + 100), 2);
      break;
    case RodzajLinii::kWewnXY:
      w.brutto = wartosc;
      // The VAT follows the purchase value q x cena0, while the stored value stays q x p.
      w.podatek = NEWROUND(NEWROUND(q * cena0, 2) * r / 100, 2);
      break;
    case RodzajLinii::kMarza:
      w.brutto = wartosc;
      // Only the margin carries VAT. At p 150, cena0 27, q 1 and rate 23, the margin of 123 net of
      // VAT is 100, so the VAT is 23.
      w.podatek = NEWROUND(ROUND((p - cena0) / (1 + r / 100) * q, 2) * r / 100, 2);
      break;
    case RodzajLinii::kPoCenieZakupu:
    case RodzajLinii::kZwolniona:
    case RodzajLinii::kEksport:
      w.brutto = wartosc;
      w.podatek = 0;
      break;
  }
  return w;
}

// ---- The document total ----

KontekstSumy KONTEKST_DOKUMENTU(const TypDowodu& typ) {
  KontekstSumy k;
  k.typ = typ;
  k.brutto = ALLTRIM(M_NB) == "B";
  const std::string wal = ALLTRIM(M_WALUTA).empty() ? ALLTRIM(M_WAL) : ALLTRIM(M_WALUTA);
  // A rate of 0 or 1 counts as no currency, even when a currency code is set. The code comes from
  // M_WALUTA, or from M_WAL when M_WALUTA is blank.
  k.waluta = !wal.empty() && wal != "PLN" && M_KURS != 0 && M_KURS != 1;
  k.klucz = KLUCZ;
  k.odbiorca = M_ODBIORCA;
  k.odbiorc1 = M_ODBIORC1;
  k.reszta = M_RESZTA;
  k.reszta_p = M_RESZTA_P;
  // The trimmed type code found anywhere in J_DF marks the document as a fiscal receipt.
  k.paragon_fiskalny =
      !ALLTRIM(typ.rd).empty() && J_DF.find(ALLTRIM(typ.rd)) != std::string::npos;
  return k;
}

namespace {

// Decides whether SUMUJ balances VAT per rate. KLUCZ 1, or "-GROSZ" in either remark, switches
// balancing off before any rule could switch it on.
bool wyrownanie_chciane(const std::vector<LiniaSumy>& linie, const KontekstSumy& k, int mode) {
  if (k.klucz == 1) return false;
  const TypDowodu& t = k.typ;
  if (t.bez_wyrownania() || k.odbiorca.find("-GROSZ") != std::string::npos ||
      k.odbiorc1.find("-GROSZ") != std::string::npos) {
    return false;
  }
  if (t.sprzedaz() && !k.waluta && !t.eksport()) return true;
  if (t.sprzedaz() && k.waluta && !k.brutto && !t.paragon() && !k.paragon_fiskalny) return true;
  // An empty list also qualifies, since it has no line with a positive quantity.
  if (t.korekta_sprzedazy() && !k.brutto) {
    bool all_nonpositive = true;
    for (const auto& l : linie) {
      if (l.ilosc > 0) all_nonpositive = false;
    }
    if (all_nonpositive) return true;
  }
  if (t.rozchod() && t.s_z == "D" && t.cuv == "U") return true;
  if (mode == 111 && !k.brutto) return true;
  if (k.odbiorca.rfind("KOREKTA", 0) == 0 && t.sprzedaz() && !k.brutto) return true;
  return false;
}

// Lines whose recomputed values equal the stored ones stay unmarked, so JAKA_WARTOSC writes back
// only real changes.
void przelicz(LiniaSumy& l, RodzajLinii rodzaj, std::string_view kod) {
  const WartoscLinii w = WYLICZ_LINIE(rodzaj, l.ilosc, l.cena, kod, l.cena0);
  if (!same_amount(w.wartosc, l.wartosc) || !same_amount(w.podatek, l.podatek) ||
      !same_amount(w.brutto, l.brutto) || w.podatek0 != l.podatek0) {
    l.wartosc = w.wartosc;
    l.podatek = w.podatek;
    l.brutto = w.brutto;
    l.podatek0 = w.podatek0;
    l.zmieniona = true;
  }
}

}  // namespace

Suma SUMUJ(std::vector<LiniaSumy>& linie, const KontekstSumy& k, int mode, bool dwa_argumenty) {
  const TypDowodu& t = k.typ;
  const bool b = !dwa_argumenty && wyrownanie_chciane(linie, k, mode);
  // The card check applies only to domestic sales with KLUCZ 0 or 2.
  const bool sprawdz_stawki = (k.klucz == 0 || k.klucz == 2) && t.sprzedaz() && !k.waluta;
  const std::string wymuszona = t.wymuszona_stawka();

  // Rates re-checked against the cards; lines of their own rules recomputed.
  for (LiniaSumy& l : linie) {
    const RodzajLinii rodzaj = RODZAJ_LINII(t, l.nb);
    // A zero quantity clears the amounts and skips every rate check. The line is marked changed
    // only if it held something.
    if (l.ilosc == 0) {
      if (l.wartosc != 0 || l.podatek != 0 || l.brutto != 0) l.zmieniona = true;
      l.wartosc = l.podatek = l.brutto = 0;
      continue;
    }
    // These kinds carry their own code, so neither the forced rate nor the card rate overrides it.
    if (rodzaj == RodzajLinii::kMarza || rodzaj == RodzajLinii::kZwolniona ||
        rodzaj == RodzajLinii::kEksport) {
      przelicz(l, rodzaj, l.podatek0);
      continue;
    }
    if (!wymuszona.empty()) {
      przelicz(l, rodzaj, wymuszona);
      continue;
    }
    // The card rate replaces the line's in three cases: the line says "0" but the card does not;
    // the line holds "13.5"; or both rates are positive and differ, on a positive quantity.
    // Corrections keep their rates.
    if (sprawdz_stawki && !t.korekta() && !l.stawka_karty.empty()) {
      const std::string lin = ALLTRIM(l.podatek0), kar = ALLTRIM(l.stawka_karty);
      const bool zero_zamiast = lin == "0" && kar != "0";
      const bool inna = STAWKA(l.podatek0) > 0 && STAWKA(l.stawka_karty) > 0 && l.ilosc > 0 &&
                        lin != kar;
      if (zero_zamiast || lin == "13.5" || inna) przelicz(l, rodzaj, l.stawka_karty);
    }
  }

  // Sums per whole rate and of the other codes.
  struct PoStawce {
    double netto = 0, vat = 0, brutto = 0;
  };
  std::map<int, PoStawce> stawki;
  double suma_w = 0, suma_b = 0, inny_vat = 0;
  for (LiniaSumy& l : linie) {
    // Receipt types rebuild the gross from q x p before summing, so suma_b already holds the new
    // value.
    if (t.paragon()) {
      const double br = NEWROUND(l.ilosc * l.cena, 2);
      if (!same_amount(br, l.brutto)) l.brutto = br, l.zmieniona = true;
    }
    suma_w += l.wartosc;
    suma_b += l.brutto;
    // Whole rates are grouped by their integer value; every other code adds only its VAT to
    // inny_vat.
    if (STAWKA_CALKOWITA(l.podatek0)) {
      PoStawce& s = stawki[static_cast<int>(STAWKA(l.podatek0))];
      s.netto += l.wartosc;
      s.vat += l.podatek;
      s.brutto += l.brutto;
    } else {
      inny_vat += l.podatek;
    }
  }

  Suma wynik;
  wynik.linie = static_cast<long>(linie.size());
  // Per-rate balancing: the line VATs of each rate add up to the VAT of the
  // rate's total.
  if (mode != 0 && mode != 888 && b) {
    // d is the rounded VAT of the rate's total minus the sum of its line VATs. For example, three
    // net lines of 0.10 at 23 carry 0.02 each; their total of 0.30 gives 0.07, so d = 0.01.
    for (auto& [r, s] : stawki) {
      const double d =
          k.brutto ? NEWROUND(s.brutto, 2) - NEWROUND(s.brutto / (1 + r / 100.0), 2) -
                         NEWROUND(s.vat, 2)
                   : NEWROUND(s.netto * r / 100.0, 2) - NEWROUND(s.vat, 2);
      if (same_amount(d, 0)) continue;
      // The whole difference goes to the first line of that rate. On issues, lines with a zero or
      // negative quantity are passed over; if no line qualifies, nothing changes.
      for (LiniaSumy& l : linie) {
        if (!STAWKA_CALKOWITA(l.podatek0) || static_cast<int>(STAWKA(l.podatek0)) != r) continue;
        if (t.rozchod() && l.ilosc <= 0) continue;
        l.podatek = NEWROUND(l.podatek + d, 2);
        // On a net document the gross follows the new VAT, and suma_b is corrected by the
        // difference. On a gross document only the VAT moves.
        if (!k.brutto) {
          suma_b -= l.brutto;
          l.brutto = NEWROUND(l.wartosc + l.podatek, 2);
          suma_b += l.brutto;
        }
        s.vat += d;
        l.zmieniona = true;
        wynik.wyrownano = true;
        break;
      }
    }
  }

  double razem = 0;
  if (b) {
    // A balanced net total takes each rate's VAT from the rate's net total, not from the line
    // VATs.
    if (k.brutto) {
      razem = suma_b;
    } else {
      razem = NEWROUND(suma_w, 2) + NEWROUND(inny_vat, 2);
      for (const auto& [r, s] : stawki) razem += NEWROUND(s.netto * r / 100.0, 2);
    }
  } else if (t.zakup()) {
    razem = NEWROUND(suma_w, 2) + NEWROUND(inny_vat, 2);
    for (const auto& [r, s] : stawki) razem += NEWROUND(s.vat, 2);
  } else {
    razem = suma_b;
  }
  // The header rounding difference and its VAT are added in every branch, mode 0 included.
  razem += k.reszta + k.reszta_p;
  wynik.razem = NEWROUND(razem, 2);
  wynik.netto = NEWROUND(suma_w, 2);
  double vat = 0;
  // Summed after balancing, so this VAT includes every d.
  for (const LiniaSumy& l : linie) vat += l.podatek;
  wynik.vat = NEWROUND(vat, 2);
  return wynik;
}

Result<std::vector<LiniaSumy>> LINIE_DD() {
  std::vector<LiniaSumy> out;
  xbase::WorkArea* dd = store::AREA(4);
  // A missing "dd" is an error. A missing "as" only leaves every card rate empty.
  if (dd == nullptr) return make_error("dd", "the working lines are not open");
  xbase::WorkArea* as = store::AREA(2);
  const int order = dd->order();
  // Order 0 walks the records in record order, the same order PRZENUMERUJ_DD numbers by.
  Status st = dd->set_order(0);
  if (st.ok()) {
    st = store::for_each_record(*dd, [&](xbase::WorkArea& a) -> Status {
      LiniaSumy l;
      l.recno = a.recno();
      l.mag = a.str("MAG");
      l.indeks = a.str("INDEKS");
      l.ilosc = a.num("ILOSC");
      l.cena = a.num("CENA");
      l.cena0 = a.num("CENA0");
      l.nb = a.str("NB");
      l.podatek0 = a.str("PODATEK0");
      l.wartosc = a.num("WARTOSC");
      l.podatek = a.num("PODATEK");
      l.brutto = a.num("BRUTTO");
      if (as != nullptr) {
        // The card's rate: a card that cannot be read is a failure, not a
        // card without a rate. The relation of the lines to the cards has
        // usually brought the card already.
        const bool na_karcie = !as->eof() && as->str("MAG") == PADR(l.mag, 1) &&
                               as->str("INDEKS") == PADR(l.indeks, 8);
        // Only when the current card is not the line's is "as" switched to order 1 and sought by
        // mag + indeks. A failed order change or seek ends the walk.
        if (!na_karcie) {
          if (as->order() != 1) {
            if (Status s = as->set_order(1); !s.ok()) return s;
          }
          if (Status s = as->seek(l.mag + l.indeks); !s.ok()) return s;
        }
        // A card that is not found leaves stawka_karty empty, which makes SUMUJ skip the card
        // check for that line.
        if (na_karcie || as->found()) l.stawka_karty = as->str("PODATEK0");
      }
      out.push_back(std::move(l));
      return Status::Ok();
    });
  }
  // The caller's order comes back even after a failed walk.
  if (Status s = dd->set_order(order); st.ok() && !s.ok()) st = std::move(s);
  // A failure of the walk takes precedence over a failure to restore the order.
  if (!st.ok()) return st.error();
  return out;
}

std::optional<double> JAKA_WARTOSC(int mode) {
  const auto typ = TYP_DOWODU(M_RD);
  if (!typ) return std::nullopt;
  // Without the file RRR.TXT, a sale's rounding differences are cleared before the total, so they
  // add nothing to it.
  if (typ->sprzedaz() && !FILE_X("RRR.TXT")) M_RESZTA = M_RESZTA_P = 0;
  auto czytane = LINIE_DD();
  if (!czytane) {
    store::show_failure("Nie moge odczytac pozycji", czytane.error());
    return std::nullopt;
  }
  std::vector<LiniaSumy> linie = std::move(*czytane);
  const Suma s = SUMUJ(linie, KONTEKST_DOKUMENTU(*typ), mode);
  xbase::WorkArea* dd = store::AREA(4);
  for (const LiniaSumy& l : linie) {
    // Lines without a record are skipped. The first failed write or flush stops here: earlier
    // lines stay written, and none of the globals below is set.
    if (!l.zmieniona || l.recno == 0) continue;
    if (!dd->go_to(l.recno).ok() || !dd->put_num("WARTOSC", l.wartosc).ok() ||
        !dd->put_num("PODATEK", l.podatek).ok() || !dd->put_num("BRUTTO", l.brutto).ok() ||
        !dd->put_str("PODATEK0", l.podatek0).ok() || !dd->flush().ok()) {
      // The LP shown is that of the record "dd" currently stands on.
      _OKNO_("Nie moge zapisac pozycji " + dd->str("LP"), 3);
      return std::nullopt;
    }
  }
  LAST_REC = s.linie;
  M_WARTOSC = s.razem;
  // Only a new document (KLUCZ 0) also records the total in M0_WARTOSC.
  if (KLUCZ == 0) M0_WARTOSC = s.razem;
  return s.razem;
}

bool PRZENUMERUJ_DD() {
  xbase::WorkArea* dd = store::AREA(4);
  if (dd == nullptr) return false;
  const int order = dd->order();
  Status st = dd->set_order(0);
  long n = 0;
  if (st.ok()) {
    st = store::for_each_record(*dd, [&](xbase::WorkArea& a) -> Status {
      // Each record gets the next number in record order; a record whose LP is already right is
      // not rewritten.
      const std::string lp = LP_TEKST(++n);
      return a.str("LP") == lp ? Status::Ok() : a.put_str("LP", lp);
    });
  }
  if (st.ok()) st = dd->flush();
  // The order is restored even after a failure, and the first failure is the one reported.
  if (Status s = dd->set_order(order); st.ok() && !s.ok()) st = std::move(s);
  return store::shown_if_failed("Nie moge przenumerowac pozycji", st);
}

}  // namespace velt::trade
