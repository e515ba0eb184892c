// Saving, correcting and deleting financial documents.
#include "money/kasa.h"

#include <algorithm>
#include <vector>

#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/period.h"
#include "core/text.h"
#include "core/textfile.h"
#include "money/jednostka.h"
#include "money/wydruk.h"
#include "money/serie_internal.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::money {

using detail::kDowod;
using detail::kFa;
using detail::kFirma;
using detail::put;

// Saves, corrects and deletes financial documents: each is a header in the document table (MAG
// "0") plus a settlement entry, with the partner card's OBWN/OBMA totals and, for codes with a
// series, the company record's counter kept in step. ZAPISZ_DOWOD_FIN first locks every record it
// will touch: the company record, the corrected header and entry, the old and new partner cards,
// and the paid goods entry. It then fixes the number, builds before and after images into one
// detail::Jednostka, appends last and runs the unit, so all tables change together or not at all.
// The finders seek order 1 with the code padded to 3 and the number right-aligned in 8.
// PO_STRONIE_MA puts KP* and NOU codes on the MA (credit) side.
bool PO_STRONIE_MA(std::string_view rd) {
  return rd.substr(0, 2) == "KP" || PADR(rd, 3) == "NOU";
}

// Padding to 3 lets a short code match its table form: "PP" becomes "PP " and gives "P"; KP*, KW*
// and BDW give "G"; any other code gives a blank.
std::string SPZ_KODU(std::string_view rd0) {
  const std::string rd = PADR(rd0, 3);
  if (rd.substr(0, 2) == "KP" || rd.substr(0, 2) == "KW" || rd == "BDW") return "G";
  if (rd == "PP " || rd == "PPT") return "P";
  return " ";
}

// Padded like SPZ_KODU, so "PP" and "PP " are both accepted.
bool KOD_FINANSOWY(std::string_view rd0) {
  const std::string rd = PADR(rd0, 3);
  return rd.substr(0, 2) == "KP" || rd.substr(0, 2) == "KW" || rd == "PP " || rd == "PPT" ||
         rd == "BDW" || rd == "NOU" || rd == "NOO";
}

namespace {

// The zloty value of an amount in a currency at `kurs` (0: zloty).
double w_zlotych(double kwota, double kurs) {
  // With a positive rate the amount is converted and rounded: 100 at 4.3215 gives 432.15; a rate
  // of 0 or less keeps the amount, rounded to 2 places.
  return kurs > 0 ? ROUND(kwota * kurs, 2) : ROUND(kwota, 2);
}

// A record found: its number and image.
struct Znaleziony {
  std::uint32_t recno = 0;
  xbase::Record rec;
};

// The header rd + nrd of the month.
std::optional<Znaleziony> naglowek(std::string_view rd, std::string_view nrd) {
  xbase::WorkArea* d = store::AREA(kDowod);
  // Key example: "KP", "5" gives "KP " followed by seven spaces and "5". The header is not
  // filtered by MAG here; callers check for "0" themselves.
  const std::string klucz = PADR(rd, 3) + PADL(ALLTRIM(nrd), 8);
  if (d == nullptr || !d->set_order(1).ok() || !d->seek(klucz).ok() || !d->found()) {
    return std::nullopt;
  }
  return Znaleziony{d->recno(), d->record()};
}

// The settlement entry of a financial document: same code and number, not
// deleted, warehouse "0", dated in the month of `data`.
std::optional<Znaleziony> wpis_finansowy(std::string_view rd, std::string_view nrd,
                                         const Date& data) {
  xbase::WorkArea* fa = store::AREA(kFa);
  const std::string klucz = PADR(rd, 3) + PADL(ALLTRIM(nrd), 8);
  // No found() test: the loop's key comparison ends the walk at the first record of another code
  // and number, so an inexact seek yields nothing.
  if (fa == nullptr || !fa->set_order(1).ok() || !fa->seek(klucz).ok()) return std::nullopt;
  for (bool ok = true; ok && !fa->eof() && fa->str("RD") + fa->str("NRD") == klucz;
       ok = detail::dalej(*fa)) {
    const Date d = Date::from_dbf(fa->date("DATA"));
    if (fa->str("MAG") != "0") continue;
    // An empty date on either side skips the month test, so the first entry with MAG "0" is taken.
    if (!data.empty() && !d.empty() && (d.year() != data.year() || d.month() != data.month())) {
      continue;
    }
    return Znaleziony{fa->recno(), fa->record()};
  }
  return std::nullopt;
}

// The entry of a paid goods document: same code and number and partner,
// open (or paired, in a correction), with the amount on the other side.
std::optional<Znaleziony> wpis_zaplacony(const DowodFinansowy& d, bool korekta) {
  xbase::WorkArea* fa = store::AREA(kFa);
  const std::string klucz = PADR(d.za_rd, 3) + PADL(ALLTRIM(d.za_nrd), 8);
  if (fa == nullptr || !fa->set_order(1).ok() || !fa->seek(klucz).ok()) return std::nullopt;
  const bool ma = PO_STRONIE_MA(d.rd);
  for (bool ok = true; ok && !fa->eof() && fa->str("RD") + fa->str("NRD") == klucz;
       ok = detail::dalej(*fa)) {
    // Only the same partner's entry is paid: ODB padded to 8 and KTO to 1 must equal the table
    // values.
    if (fa->str("ODB") != PADR(d.odb, 8) || fa->str("KTO") != PADR(d.kto, 1)) continue;
    if (fa->str("MAG") == "0") continue;
    // Outside a correction only an unpaid entry (ZAP blank) qualifies; a correction can find again
    // the entry this document already marked.
    if (!korekta && fa->str("ZAP") != " ") continue;
    const double strona = ma ? fa->num("OBWN") : fa->num("OBMA");
    // The amount is compared on the side opposite the payment, as 14.2 text, so 100 and 99.999999
    // both read "100.00" and match.
    if (STR(strona, 14, 2) != STR(d.kwota, 14, 2)) continue;
    return Znaleziony{fa->recno(), fa->record()};
  }
  return std::nullopt;
}

// The partner card of a register letter and code.
std::optional<Znaleziony> karta(std::string_view kto, std::string_view odb) {
  const int slot = detail::slot_rejestru(kto);
  xbase::WorkArea* z = store::AREA(slot);
  // An empty partner code finds no card.
  if (z == nullptr || ALLTRIM(odb).empty()) return std::nullopt;
  if (!z->set_order(1).ok() || !z->seek(PADR(odb, 8)).ok() || !z->found()) return std::nullopt;
  return Znaleziony{z->recno(), z->record()};
}

// The partner cards a unit changes, each locked once, with their planned
// state.
struct Karty {
  // przed stays the locked image for the journal; po collects every change, so an old and a new
  // partner on the same card net out in one update.
  struct K {
    int slot;
    std::uint32_t recno;
    xbase::Record przed, po;
  };
  std::vector<K> karty;
  K* znajdz(int slot, std::uint32_t recno) {
    for (K& k : karty) {
      if (k.slot == slot && k.recno == recno) return &k;
    }
    return nullptr;
  }
};

std::string tekst_zaplaty(const DowodFinansowy& d) {
  // Example: za_rd "FV " and za_nrd "   12" give "FV-12".
  return TRIM(d.za_rd) + "-" + ALLTRIM(d.za_nrd);
}

}  // namespace

// The bank account is asked only when NR_BANKU.TXT exists, the header table has NR_BANKU, and the
// code is PP, NOU, NOO or BDW.
bool PYTA_O_KONTO(std::string_view rd) {
  const std::string kod = PADR(rd, 3);
  xbase::WorkArea* h = store::AREA(kDowod);
  return FILE_X("NR_BANKU.TXT") && h != nullptr && h->has("NR_BANKU") &&
         (kod == "PP " || kod == "NOU" || kod == "NOO" || kod == "BDW");
}

std::optional<DowodFinansowy> CZYTAJ_DOWOD_FIN(std::string_view rd, std::string_view nrd) {
  const auto n = naglowek(rd, nrd);
  // A header with another MAG is a goods document, not a financial one.
  if (!n || n->rec.str("MAG") != "0") return std::nullopt;
  const xbase::Record& h = n->rec;
  DowodFinansowy d;
  d.rd = h.str("RD");
  d.nrd = h.str("NRD");
  d.data = Date::from_dbf(h.date("DATA"));
  d.kto = h.str("KTO");
  d.odb = h.str("ODB");
  d.tresc = TRIM(h.str("ODBIORCA"));
  d.kwota = h.num("KWOTA");
  d.waluta = h.has("WALUTA") ? TRIM(h.str("WALUTA")) : "";
  d.kurs = h.has("KURS") ? h.num("KURS") : 0;
  d.nr_banku = h.has("NR_BANKU") ? static_cast<int>(h.num("NR_BANKU")) : 0;
  // The due date comes from the entry dated in the header's month; without one it stays empty.
  if (const auto e = wpis_finansowy(rd, nrd, d.data)) {
    d.termin = Date::from_dbf(e->rec.date("TERMIN"));
  }
  return d;
}

// Returns ok false, with the reason shown, on any refused lock or failed write; until wykonaj
// succeeds nothing is written, and the Blokady destructor frees what was locked.
WynikZapisu ZAPISZ_DOWOD_FIN(const DowodFinansowy& d0, bool korekta, bool numer_staly) {
  WynikZapisu w;
  DowodFinansowy d = d0;
  d.rd = PADR(d.rd, 3);
  const bool ma = PO_STRONIE_MA(d.rd);
  const Seria seria = SERIA(d.rd);
  const detail::PrzywrocWybor wybor;

  if (!fits(d.kwota, 14, 2)) {
    _OKNO_("Kwota za duza", 3);
    return w;
  }
  const auto kontrahent = karta(d.kto, d.odb);
  if (!kontrahent) {
    _OKNO_("Brak kontrahenta " + ALLTRIM(d.odb), 3);
    return w;
  }

  // Every lock first: the series, the document and entry corrected, the
  // partners, the paid entry.
  detail::Blokady b;
  const auto firma = detail::rekord_firmy();
  xbase::Record firma_przed;
  // The series counters are loaded from the record only after it is locked, so the number issued
  // below cannot be taken by another workstation at the same time.
  if (seria != Seria::kBrak) {
    if (!firma || !b.zablokuj(kFirma, *firma, detail::kSekundyFirmy, "firma")) return w;
    firma_przed = store::AREA(kFirma)->record();
    detail::serie_z_rekordu(firma_przed);
  }
  std::optional<Znaleziony> stary_naglowek, stary_wpis;
  if (korekta) {
    stary_naglowek = naglowek(d.rd, d.nrd);
    // A header found with another MAG is not this financial document, so the save goes ahead as a
    // new one.
    if (stary_naglowek && stary_naglowek->rec.str("MAG") != "0") stary_naglowek.reset();
    if (stary_naglowek) {
      if (!b.zablokuj(kDowod, stary_naglowek->recno, detail::kSekundy,
                      "dowod " + d.rd + ALLTRIM(d.nrd))) {
        return w;
      }
      // Re-read after locking, so the journal's before-image is the current record and not the one
      // read before the lock.
      stary_naglowek->rec = store::AREA(kDowod)->record();
      stary_wpis = wpis_finansowy(d.rd, d.nrd, Date::from_dbf(stary_naglowek->rec.date("DATA")));
      if (stary_wpis) {
        if (!b.zablokuj(kFa, stary_wpis->recno, detail::kSekundy,
                        "fa_n " + d.rd + ALLTRIM(d.nrd))) {
          return w;
        }
        stary_wpis->rec = store::AREA(kFa)->record();
      }
    } else {
      korekta = false;  // a missing document is saved as a new one
    }
  }
  // A correction to amount 0 deletes the document: the header and entry are removed and no paid
  // entry is marked.
  const bool kasowanie = korekta && same_amount(d.kwota, 0);
  Karty karty;
  auto zablokuj_karte = [&](std::string_view kto, std::string_view odb) -> Karty::K* {
    const int slot = detail::slot_rejestru(kto);
    const auto k = karta(kto, odb);
    if (!k) return nullptr;
    // When the old and new partner share a card, the same planned state is returned, so the card
    // is locked and changed once.
    if (Karty::K* jest = karty.znajdz(slot, k->recno)) return jest;
    if (!b.zablokuj(slot, k->recno, detail::kSekundy, "kontrahent " + PADR(odb, 8))) {
      return nullptr;
    }
    const xbase::Record r = store::AREA(slot)->record();
    karty.karty.push_back({slot, k->recno, r, r});
    return &karty.karty.back();
  };
  Karty::K* stara_karta = nullptr;
  if (stary_wpis) {
    const std::string kto = stary_wpis->rec.str("KTO"), odb = stary_wpis->rec.str("ODB");
    // An old partner whose card is gone loses no totals, and the correction still goes on.
    if (karta(kto, odb)) {
      stara_karta = zablokuj_karte(kto, odb);
      if (stara_karta == nullptr) return w;
    }
  }
  Karty::K* nowa_karta = zablokuj_karte(d.kto, d.odb);
  if (nowa_karta == nullptr) return w;
  std::optional<Znaleziony> zaplacony;
  if (!kasowanie && !ALLTRIM(d.za_rd).empty() && !ALLTRIM(d.za_nrd).empty()) {
    zaplacony = wpis_zaplacony(d, korekta);
    if (zaplacony) {
      if (!b.zablokuj(kFa, zaplacony->recno, detail::kSekundy,
                      "fa_n " + d.za_rd + ALLTRIM(d.za_nrd))) {
        return w;
      }
      zaplacony->rec = store::AREA(kFa)->record();
    }
  }

  // The number, with the company record still locked.
  bool seria_cofnieta = false;
  if (korekta) {
    d.nrd = PADL(ALLTRIM(d.nrd), 8);
    if (kasowanie && seria != Seria::kBrak) {
      double* jf = JF(seria);
      // The series steps back only when the deleted number is the last one issued: with a counter
      // of 42, deleting 42 leaves 41; deleting 40 leaves 42.
      if (jf != nullptr && NRD_LICZBA(d.nrd) == static_cast<long>(*jf)) {
        *jf -= 1;
        seria_cofnieta = true;
      }
    }
  } else if (seria == Seria::kBrak) {
    // PP, PPT and BDW without a series get a blank number; other codes keep the number typed in.
    d.nrd = (d.rd == "PP " || d.rd == "PPT" || d.rd == "BDW") ? std::string(8, ' ')
                                                              : PADL(ALLTRIM(d.nrd), 8);
  } else if (numer_staly) {
    d.nrd = PADL(ALLTRIM(d.nrd), 8);
  } else {
    d.nrd = NRD_TEKST(detail::numer_ostateczny(d.rd, NRD_LICZBA(d.nrd)));
  }
  w.nrd = d.nrd;

  // The text: the paid document in front.
  std::string tresc = d.tresc;
  if (!ALLTRIM(d.za_rd).empty() && !kasowanie) {
    const std::string za = tekst_zaplaty(d);
    // The prefix is added once: "zaplata" paying FV-12 becomes "FV-12 zaplata", and text already
    // starting with "FV-12" is left as it is.
    if (ALLTRIM(tresc).rfind(za, 0) != 0) tresc = za + " " + ALLTRIM(tresc);
  }
  tresc = PADR(ALLTRIM(tresc), 50);

  detail::Jednostka j;
  // The series.
  if (seria != Seria::kBrak && firma) {
    xbase::Record po = firma_przed;
    detail::serie_do_rekordu(po, seria_cofnieta, false);
    // The company record is journaled only when the series bytes really changed.
    if (po.bytes() != firma_przed.bytes()) j.zmien(kFirma, *firma, firma_przed, po);
  }
  // The partner totals: the old amounts out of the old card, the new in.
  if (stary_wpis && stara_karta != nullptr) {
    // The old entry leaves its card at its own rate: a card OBWN of 1000 and an old entry OBWN of
    // 200 at rate 0 give 800, before the new amount is added.
    const double kurs = stary_wpis->rec.num("KURS");
    put(stara_karta->po, "OBWN",
        ROUND(stara_karta->po.num("OBWN") - w_zlotych(stary_wpis->rec.num("OBWN"), kurs), 2));
    put(stara_karta->po, "OBMA",
        ROUND(stara_karta->po.num("OBMA") - w_zlotych(stary_wpis->rec.num("OBMA"), kurs), 2));
  }
  if (!kasowanie) {
    const char* pole = ma ? "OBMA" : "OBWN";
    put(nowa_karta->po, pole, ROUND(nowa_karta->po.num(pole) + w_zlotych(d.kwota, d.kurs), 2));
    // A bank account typed on the form is kept on the card.
    if (!ALLTRIM(d.bodb).empty() && !ALLTRIM(d.nrbo).empty()) {
      put(nowa_karta->po, "BODB", d.bodb);
      put(nowa_karta->po, "NRBO", d.nrbo);
    }
  }
  for (const Karty::K& k : karty.karty) {
    // Cards whose planned state equals their locked state are not journaled.
    if (k.po.bytes() != k.przed.bytes()) j.zmien(k.slot, k.recno, k.przed, k.po);
  }

  // The header.
  const xbase::Record& z = nowa_karta->po;
  // A correction starts from the old header, so fields not set here keep their values.
  xbase::Record h = stary_naglowek ? stary_naglowek->rec : store::AREA(kDowod)->blank_record();
  put(h, "R_P", ma ? "R" : "P");
  put(h, "RD", d.rd);
  put(h, "NRD", d.nrd);
  put(h, "DATA", d.data);
  put(h, "MAG", "0");
  put(h, "KTO", d.kto);
  put(h, "ODB", d.odb);
  std::string odbiorca = tresc;
  // A KP_ receipt carries its VAT text in ODBIORCA only when J_DF lists KP_ and a VAT value was
  // given.
  if (d.rd == "KP_" && J_DF.find("KP_") != std::string::npos && !ALLTRIM(d.vat).empty()) {
    odbiorca = ALLTRIM(tresc) + "/PTU " + d.vat;
  }
  put(h, "ODBIORCA", odbiorca);
  for (const char* f : {"NODB", "NODB1", "NODB2", "KODB", "MODB", "UODB", "REGON", "NIP_KRAJ"}) {
    put(h, f, z.has(f) ? z.str(f) : std::string());
  }
  std::string spz = SPZ_KODU(d.rd);
  if (d.rd == "NOU" && d.spz_nou == "C") spz = "C";
  put(h, "SPZ", spz);
  // Only NOO with a due date stores the days to pay, at least -999: a due date 14 days after the
  // document date gives 14.
  put(h, "TEZ",
      d.rd == "NOO" && !d.termin.empty() ? static_cast<double>(std::max(-999, d.termin - d.data))
                                         : 0.0);
  put(h, "KWOTA", d.kwota);
  put(h, "OPERATOR", rights::M_NR);
  put(h, "WALUTA", d.waluta);
  put(h, "WALUTA_X", ALLTRIM(d.waluta).empty() ? " " : "X");
  put(h, "KURS", d.kurs > 0 ? d.kurs : 0.0);
  put(h, "KURS_1", d.kurs > 0 ? d.kurs : 0.0);
  put(h, "DATA_KURSU", d.kurs > 0 ? d.data : Date());
  put(h, "R_DATA", Date::today());
  put(h, "R_CZAS", store::TIME());
  if (d.nr_banku > 0) put(h, "NR_BANKU", static_cast<double>(d.nr_banku));
  if (stary_naglowek) {
    if (kasowanie) {
      j.usun(kDowod, stary_naglowek->recno);
    } else {
      j.zmien(kDowod, stary_naglowek->recno, stary_naglowek->rec, h);
    }
  }

  // The settlement entry.
  xbase::WorkArea* fa = store::AREA(kFa);
  xbase::Record e = stary_wpis ? stary_wpis->rec : fa->blank_record();
  put(e, "R_P", ma ? "R" : "P");
  put(e, "ODB", d.odb);
  put(e, "KTO", d.kto);
  put(e, "DATA", d.data);
  put(e, "RD", d.rd);
  put(e, "NRD", d.nrd);
  put(e, "MAG", "0");
  put(e, "TRESC", tresc);
  put(e, "SPZ", spz);
  put(e, "OBWN", ma ? 0.0 : d.kwota);
  put(e, "OBMA", ma ? d.kwota : 0.0);
  put(e, "WALUTA", d.waluta);
  put(e, "WALUTA_X", ALLTRIM(d.waluta).empty() ? " " : "X");
  put(e, "KURS", d.kurs > 0 ? d.kurs : 0.0);
  put(e, "KURS_1", d.kurs > 0 ? d.kurs : 0.0);
  if (d.rd == "NOO") put(e, "TERMIN", d.termin);
  // A new entry starts unpaid; a corrected one keeps its ZAP unless it pays a document below.
  if (!stary_wpis) put(e, "ZAP", " ");
  // The paid goods entry and this entry are both marked "R" in the same unit.
  if (zaplacony) {
    xbase::Record po = zaplacony->rec;
    put(po, "ZAP", "R");
    j.zmien(kFa, zaplacony->recno, zaplacony->rec, po);
    put(e, "ZAP", "R");
  }
  if (stary_wpis) {
    if (kasowanie) {
      j.usun(kFa, stary_wpis->recno);
    } else {
      j.zmien(kFa, stary_wpis->recno, stary_wpis->rec, e);
    }
  }
  // Appends last: an append releases the other record locks of its table.
  if (!stary_naglowek) j.dopisz(kDowod, h, d.rd + d.nrd);
  // A deletion without an old entry appends nothing, so an empty unit is possible here.
  if (!stary_wpis && !kasowanie) j.dopisz(kFa, e, d.rd + d.nrd);

  if (!j.wykonaj()) return w;
  b.zwolnij();
  // A deletion is noted in the cashier's file and the incident log; a failed cashier file only
  // brings a warning, since the unit is already written.
  if (kasowanie) {
    if (!rights::TWORZ_KANT(999, ALLTRIM(STR(d0.kwota, 14, 2)) + " " + d.rd + ALLTRIM(d.nrd) + " skasowano")) {
      _OKNO_("Nie zapisano pliku kasjera (kant)", 2);
    }
    rights::LOG_INCYDENT("kasuje " + d.rd + ALLTRIM(d.nrd), "ZAPISZ_DOWOD_FIN", __LINE__);
  }
  w.ok = true;
  w.skasowany = kasowanie;
  // Kept for screens that follow the save, with the final padded code and number.
  OSTATNI_DOWOD_FIN = ZapisanyDowod{d.rd, d.nrd, d.kto, d.odb, d.data, d.kwota};
  return w;
}

bool KP_DODAJ(std::string_view tresc, double kwota) {
  DowodFinansowy d;
  // Foreign currency is used only when M_WALUTA is set, not PLN, and M_KURS is positive; it makes
  // a KPE instead of a KP.
  const bool waluta = !ALLTRIM(M_WALUTA).empty() && ALLTRIM(M_WALUTA) != "PLN" && M_KURS > 0;
  d.rd = waluta ? "KPE" : "KP ";
  const auto okres = Period::parse(store::HH);
  const Date dzis = Date::today();
  // Today when the working period store::HH is the current month, otherwise the first day of that
  // period; today when HH does not parse.
  d.data = okres && Period::of(dzis) == *okres ? dzis : okres ? okres->first_day() : dzis;
  d.kto = M_KTO;
  d.odb = M_ODB;
  d.tresc = std::string(tresc);
  d.kwota = kwota;
  // The receipt pays the current goods document M_RD/M_NRD, so ZAPISZ_DOWOD_FIN marks its open
  // entry when the amounts match.
  d.za_rd = M_RD;
  d.za_nrd = M_NRD;
  if (waluta) {
    d.waluta = ALLTRIM(M_WALUTA);
    d.kurs = M_KURS;
  }
  return ZAPISZ_DOWOD_FIN(d, false).ok;
}

}  // namespace velt::money
