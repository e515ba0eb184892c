// Customer orders: the order tables, posting an order into them, the order
// turned into a sale document of the month, and the order read into a new
// document.
#include "documents/zamowienia.h"

#include <map>

#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "platform/xbase/workarea.h"
#include "print/strumien.h"
#include "registers/contractors.h"
#include "registers/numbering.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "trade/linie.h"
#include "ui/dialogs.h"

namespace velt::documents {

namespace {

// Slot of this workstation's line buffer "dd". ZAPISZ_ZAMOWIENIE reads it, LINIE_DO_DD fills it
// and ZROB_FZDOWOD requires it empty.
constexpr int kSlotDd = 4;
// Slot of the month's document headers, sought in odnotuj_zamowienie by the type padded to 3
// followed by the number.
constexpr int kSlotDowod = 6;
// Slot of the customer cards, sought by the code padded to 8 characters.
constexpr int kSlotZo = 3;

// Writes the message on screen row 24, padded to 80 columns so that a longer earlier message is
// wiped.
void stan(const std::string& tekst) {
  say(24, 0, PADR(tekst, 80));
}

// Joins the trimmed type and number with a dash, e.g. rd "ZAM" and nrd "      57" give "ZAM-57";
// used in questions and messages.
std::string opis(const KluczZam& k) {
  return ALLTRIM(k.rd) + "-" + ALLTRIM(k.nrd);
}

// The lines of the order (slot 165, ordered type + number + line), each as
// a copy of its record.
Result<std::vector<xbase::Record>> linie_zamowienia(const KluczZam& k) {
  // A closed slot gives an empty list, not an error, so callers treat it like an order without
  // lines.
  std::vector<xbase::Record> out;
  xbase::WorkArea* a = store::AREA(kSlotLinieZam);
  if (a == nullptr) return out;
  // The seek key is the type padded to 3 and the number padded to 8, e.g. "ZAM" + "      57";
  // index 1 keeps lines of the same type and number together.
  const std::string klucz = PADR(k.rd, 3) + PADR(k.nrd, 8);
  const Result<bool> f = SZUKAJ_W(*a, 1, klucz);
  if (!f.ok()) return f.error();
  if (!*f) return out;
  // The walk ends at the first record of another type or number. The same type and number can
  // belong to several orders, so each line is also checked below.
  for (; !a->eof() && a->str("RD") + a->str("NRD") == klucz;) {
    // Keeps only lines of the key's customer, and of its date unless the key's date is empty; with
    // an empty date, lines of every date of that type, number and customer are taken.
    if (PADR(a->str("ODB"), 8) == PADR(k.odb, 8) &&
        (k.data.empty() || Date::from_dbf(a->date("DATA")) == k.data))
      out.push_back(a->record());
    if (Status st = a->skip(1); !st.ok()) return st.error();
  }
  return out;
}

// The customer's card, created from the order's buyer data when missing.
bool karta_klienta(const xbase::Record& zam) {
  // Without the cards table open no card can be checked or made, so the caller stops.
  xbase::WorkArea* zo = store::AREA(kSlotZo);
  if (zo == nullptr) return false;
  const std::string kod = PADR(zam.str("ODB"), 8);
  const Result<bool> jest = SZUKAJ_W(*zo, 1, kod);
  if (!jest.ok()) return store::show_failure("Kartoteka odbiorcow", jest.error());
  // A card that already exists is used as it is; the order's buyer data do not overwrite it.
  if (*jest) return true;
  store::SELECT(kSlotZo);
  // Adds the card with up to 10 tries. The first callback seeks the code again and answers true
  // when the card is there by then or the seek failed; the second fills the new record.
  const store::Dopisanie d = store::ADD_REC_UNIKALNY(
      10,
      [&] {
        const Result<bool> r = SZUKAJ_W(*zo, 1, kod);
        return !r.ok() || *r;
      },
      [&](xbase::Record& r) {
        store::Writes w;
        // Copies only the fields present in both the card and the order header, so a header
        // without NODB2 leaves that field blank on the card.
        for (const char* p :
             {"ODB", "NODB", "NODB1", "NODB2", "UODB", "KODB", "MODB", "NIP_KRAJ", "REGON"})
          if (r.has(p) && zam.has(p)) w += r.put_str(p, zam.str(p));
        return w.ok();
      });
  // Any outcome other than these two reaches the true below with nothing more done.
  if (d == store::Dopisanie::kNieDopisano) {
    _OKNO_("Nie zalozylem karty " + ALLTRIM(kod), 3);
    return false;
  }
  if (d == store::Dopisanie::kDodano) {
    // The new card is unlocked, and its creation is logged as an incident under the routine's name
    // and source line.
    if (Status st = zo->unlock(); !st.ok())
      return store::show_failure("Karta " + ALLTRIM(kod), st.error());
    rights::LOG_INCYDENT(ALLTRIM(kod) + ": zalozona karta kontrahenta z zamowienia", "ZROB_FZDOWOD",
                         __LINE__);
  }
  return true;
}

// The month's header of a document written by the posting unit gets the
// order it came from.
bool odnotuj_zamowienie(const std::string& rd, const std::string& nrd, const KluczZam& k) {
  xbase::WorkArea* dowod = store::AREA(kSlotDowod);
  // A headers table without ZAM_RD keeps no order reference, so there is nothing to write and it
  // counts as done.
  if (dowod == nullptr || !dowod->has("ZAM_RD")) return true;
  const Result<bool> f = SZUKAJ_W(*dowod, 1, PADR(rd, 3) + nrd);
  if (!f.ok()) return store::show_failure("Dowod " + rd + nrd, f.error());
  // A document that is not found returns false, and the caller then warns that the link should be
  // checked.
  if (!*f) return false;
  store::SELECT(kSlotDowod);
  // Up to 10 tries for the record lock; a record held elsewhere is said and left unchanged.
  if (!store::REC_LOCK(10)) {
    _OKNO_("Dowod " + ALLTRIM(rd) + "-" + ALLTRIM(nrd) + " zajety", 3);
    return false;
  }
  store::Writes w;
  w += dowod->put_date("ZAM_DATA", k.data.to_dbf());
  w += dowod->put_str("ZAM_RD", k.rd);
  w += dowod->put_str("ZAM_NRD", k.nrd);
  // The unlock goes into the same writes, so a failed unlock is reported together with the field
  // writes.
  w += dowod->unlock();
  return w.report("Dowod " + rd + nrd);
}

}  // namespace

// An unopened buffer is skipped without a message; only a failed zap is said.
void OPROZNIJ_DD() {
  xbase::WorkArea* dd = store::AREA(kSlotDd);
  if (dd != nullptr && !dd->zap().ok()) _OKNO_("Nie moge oproznic tabeli pozycji dowodu", 2);
}

// Copies the globals at construction. The 13 partner values are taken in a fixed order that the
// destructor's pointer list must repeat.
ZachowanyDowod::ZachowanyDowod()
    : klucz_(KLUCZ),
      druk_f_(DRUK_F),
      rd_(M_RD),
      nrd_(M_NRD),
      odb_(M_ODB),
      kto_(M_KTO),
      mag_(M_MAG),
      spz_(M_SPZ),
      odbiorca_(M_ODBIORCA),
      odbiorc1_(M_ODBIORC1),
      nb_(M_NB),
      waluta_(M_WALUTA),
      kier_(M_KIER),
      nodb_(M_NODB),
      nodb1_(M_NODB1),
      nodb2_(M_NODB2),
      uodb_(M_UODB),
      kodb_(M_KODB),
      modb_(M_MODB),
      regon_(M_REGON),
      nip_kraj_(M_NIP_KRAJ),
      tez_(M_TEZ),
      wartosc_(M_WARTOSC),
      wplata_(M_WPLATA),
      kurs_(M_KURS),
      data_(M_DATA),
      termin_(M_TERMIN),
      partner_{registers::M_ODB,   registers::M_NODB,     registers::M_NODB1,   registers::M_NODB2,
               registers::M_UODB,  registers::M_KODB,     registers::M_MODB,    registers::M_REGON,
               registers::M_NIP_KRAJ, registers::M_KIER, registers::M_MIEJSCE, registers::M_MIEJSCE2,
               registers::M_STOPA} {}

ZachowanyDowod::~ZachowanyDowod() {
  KLUCZ = klucz_;
  DRUK_F = druk_f_;
  M_RD = rd_, M_NRD = nrd_, M_ODB = odb_, M_KTO = kto_, M_MAG = mag_, M_SPZ = spz_;
  M_ODBIORCA = odbiorca_, M_ODBIORC1 = odbiorc1_, M_NB = nb_, M_WALUTA = waluta_, M_KIER = kier_;
  M_NODB = nodb_, M_NODB1 = nodb1_, M_NODB2 = nodb2_;
  M_UODB = uodb_, M_KODB = kodb_, M_MODB = modb_, M_REGON = regon_, M_NIP_KRAJ = nip_kraj_;
  M_TEZ = tez_, M_WARTOSC = wartosc_, M_WPLATA = wplata_, M_KURS = kurs_;
  M_DATA = data_, M_TERMIN = termin_;
  // Same order as the constructor's partner_ list: element i of partner_ goes back through pointer
  // i, so a new variable must be added at the same place in both.
  std::string* const partner[] = {&registers::M_ODB,   &registers::M_NODB,     &registers::M_NODB1,
                                  &registers::M_NODB2, &registers::M_UODB,     &registers::M_KODB,
                                  &registers::M_MODB,  &registers::M_REGON,    &registers::M_NIP_KRAJ,
                                  &registers::M_KIER,  &registers::M_MIEJSCE,  &registers::M_MIEJSCE2,
                                  &registers::M_STOPA};
  for (size_t i = 0; i < partner_.size(); ++i) *partner[i] = partner_[i];
  // Called after all variables are back, as ZROB_FZDOWOD calls it after setting M_RD, so that
  // TYP() matches the restored document again.
  TYP_ODSWIEZ();
}

Status LINIE_DO_DD(const std::vector<xbase::Record>& linie, const std::string& rd, const std::string& nrd,
                   const Date& data) {
  xbase::WorkArea* dd = store::AREA(kSlotDd);
  if (dd == nullptr) return Status(make_error("dd", "tabela pozycji nie jest otwarta"));
  store::Writes w;
  // Each line starts from a blank record, so fields the order line lacks stay empty.
  for (const xbase::Record& l : linie) {
    xbase::Record r = dd->blank_record();
    for (const xbase::Field& fl : r.structure().fields()) {
      const int i = l.structure().index_of(fl.name);
      // A field missing from the order line, or of another kind there (e.g. character in one and
      // numeric in the other), is left blank rather than converted.
      if (i < 0 || l.structure().field(i).type != fl.type) continue;
      w += fl.type == 'N'   ? r.put_num(fl.name, l.num_at(i))
           : fl.type == 'D' ? r.put_date(fl.name, l.date_at(i))
                            : r.put_str(fl.name, l.str_at(i));
    }
    // These five are set after the copy, so they override whatever the order line held; e.g. the
    // order's RD "ZAM" becomes the document's type.
    w += r.put_str("RD", rd);
    w += r.put_str("NRD", nrd);
    w += r.put_date("DATA", data.to_dbf());
    w += r.put_str("R_P", TYP().r_p);
    w += r.put_str("S_Z", TYP().s_z);
    // Once w holds a failure, including an append failure from the previous pass, the loop stops
    // before appending, so nothing follows the first failure.
    if (!w.ok()) break;
    const Result<bool> dop = dd->try_append(r);
    if (!dop.ok()) w += Status(dop.error());
  }
  return w.status();
}

bool JEST_FV_ZAL() {
  // All four must hold: the marker file and the open line, header and advance tables. Callers take
  // false as a sign to skip the order features.
  return FILE_X("FV_ZAL.TXT") && store::AREA(kSlotLinieZam) != nullptr &&
         store::AREA(kSlotZamowienia) != nullptr && store::AREA(kSlotZaliczki) != nullptr;
}

KluczZam KLUCZ_ZAMOWIENIA(const xbase::Record& n) {
  // Widths 8, 3 and 8 give the 19 characters of the picker key M_ODB_RD_NRD and of its search. The
  // header's date is kept, so the key names exactly one order.
  return {PADR(n.str("ODB"), 8), PADR(n.str("RD"), 3), PADR(n.str("NRD"), 8),
          Date::from_dbf(n.date("DATA"))};
}

Result<bool> SZUKAJ_ZAMOWIENIA(const KluczZam& k) {
  xbase::WorkArea* a = store::AREA(kSlotZamowienia);
  // A closed table answers not found rather than an error.
  if (a == nullptr) return false;
  // An empty date leaves only the 19-character prefix, so the seek lands on the first order of
  // that customer, type and number.
  return SZUKAJ_W(*a, 1, k.klucz() + (k.data.empty() ? std::string() : k.data.to_dbf()));
}

// ---- Posting an order ----

bool ZAMOWIENIE_DO_TABEL() {
  // The type is trimmed, so "ZAM" with trailing blanks also counts; the order tables must also be
  // available.
  return ALLTRIM(M_RD) == "ZAM" && JEST_FV_ZAL();
}

bool ZAPISZ_ZAMOWIENIE() {
  xbase::WorkArea* dd = store::AREA(kSlotDd);
  xbase::WorkArea* linie = store::AREA(kSlotLinieZam);
  xbase::WorkArea* zam = store::AREA(kSlotZamowienia);
  if (dd == nullptr || linie == nullptr || zam == nullptr) return false;
  // A false answer stops the posting before anything is numbered or written.
  if (!trade::JAKA_WARTOSC(999)) return false;
  const Result<std::vector<trade::LiniaSumy>> sumy = trade::LINIE_DD();
  if (!sumy.ok()) return store::show_failure("Nie moge odczytac pozycji", sumy.error());
  // Totals per rate of the order date; the rest counts only in the totals.
  const StawkiZaliczki s = STAWKI_ZALICZKI(M_DATA);
  double netto = 0, vat = 0, n22 = 0, v22 = 0, n07 = 0, v07 = 0;
  for (const trade::LiniaSumy& l : *sumy) {
    // Example: a line of brutto 123.00 with tax 23.00 adds 100.00 to netto and 23.00 to vat. At
    // the date's basic rate it also adds to n22 and v22, at the reduced rate to n07 and v07,
    // otherwise (or when STAWKA_CALKOWITA is false) to neither pair.
    const double n = NEWROUND(l.brutto - l.podatek, 2);
    netto += n;
    vat += l.podatek;
    const double st = trade::STAWKA(l.podatek0);
    if (trade::STAWKA_CALKOWITA(l.podatek0) && st == s.podstawowa) {
      n22 += n;
      v22 += l.podatek;
    } else if (trade::STAWKA_CALKOWITA(l.podatek0) && st == s.obnizona) {
      n07 += n;
      v07 += l.podatek;
    }
  }
  // The number: the type's counter under its lock, moved on past any order
  // of the type that has it already.
  if (!ZATWIERDZ_NRD(M_RD, M_NRD, DRUK_F)) return false;
  // Every header is scanned without an index. Only a header with the same type and number in the
  // same year as M_DATA counts as taken.
  for (;;) {
    bool zajety = false;
    store::RecordWalk walk(*zam);
    for (walk.top(); walk.more() && !zajety; walk.next())
      zajety = zam->str("RD") == PADR(M_RD, 3) && zam->str("NRD") == M_NRD &&
               Date::from_dbf(zam->date("DATA")).year() == M_DATA.year();
    if (!walk.report("Zamowienia")) return false;
    if (!zajety) break;
    // If number 57 is taken, M_NRD becomes the text of 58 and the counter is raised to 58; the
    // scan then runs again until the number is free.
    M_NRD = NRD_TEKST(NRD_LICZBA(M_NRD) + 1);
    if (!PODNIES_LICZNIK(M_RD, NRD_LICZBA(M_NRD))) return false;
    _OKNO_("Zmienilem numer !!", 3);
  }
  KONTRAHENT_DO_NAGLOWKA();
  // The lines first, then the header: an order is listed only once whole.
  long lp = 0;
  store::RecordWalk walk(*dd);
  // ADD_REC takes no area, so the lines table is selected before the walk; the header below
  // selects slot 166 the same way.
  store::SELECT(kSlotLinieZam);
  for (walk.top(); walk.more(); walk.next()) {
    xbase::Record r = linie->blank_record();
    const xbase::Record& z = dd->record();
    store::Writes w;
    for (const xbase::Field& f : r.structure().fields()) {
      const int i = z.structure().index_of(f.name);
      if (i < 0 || z.structure().field(i).type != f.type) continue;
      w += f.type == 'N'   ? r.put_num(f.name, z.num_at(i))
           : f.type == 'D' ? r.put_date(f.name, z.date_at(i))
                           : r.put_str(f.name, z.str_at(i));
    }
    w += r.put_str("RD", PADR(M_RD, 3));
    w += r.put_str("NRD", M_NRD);
    w += r.put_date("DATA", M_DATA.to_dbf());
    w += r.put_str("ODB", M_ODB);
    w += r.put_str("LP", trade::LP_TEKST(++lp));
    // A failed field write stops the walk; walk.report below then says so and returns false before
    // any header is written.
    if (!walk.keep(w.status())) break;
    // A failed append returns before the header is written, so the order does not appear in the
    // register, which reads headers only.
    if (!store::ADD_REC(10, r)) {
      _OKNO_("Nie zapisalem pozycji zamowienia", 3);
      return false;
    }
  }
  if (!walk.report("Nie zapisalem pozycji zamowienia")) return false;
  if (!store::shown_if_failed("Pozycje zamowienia", linie->unlock())) return false;
  xbase::Record h = zam->blank_record();
  store::Writes w;
  w += h.put_str("R_P", TYP().r_p);
  w += h.put_str("S_Z", TYP().s_z);
  w += h.put_str("RD", PADR(M_RD, 3));
  w += h.put_str("NRD", M_NRD);
  w += h.put_date("DATA", M_DATA.to_dbf());
  w += h.put_str("MAG", M_MAG);
  w += h.put_str("KTO", M_KTO);
  w += h.put_str("ODB", M_ODB);
  w += h.put_str("NODB", M_NODB);
  w += h.put_str("NODB1", M_NODB1);
  if (h.has("NODB2")) w += h.put_str("NODB2", M_NODB2);
  w += h.put_str("UODB", M_UODB);
  w += h.put_str("KODB", M_KODB);
  w += h.put_str("MODB", M_MODB);
  w += h.put_str("NIP_KRAJ", M_NIP_KRAJ);
  w += h.put_str("REGON", M_REGON);
  w += h.put_str("SPZ", M_SPZ);
  w += h.put_num("TEZ", M_TEZ);
  w += h.put_num("NETTO", NEWROUND(netto, 2));
  w += h.put_num("VAT", NEWROUND(vat, 2));
  w += h.put_num("N22", NEWROUND(n22, 2));
  w += h.put_num("V22", NEWROUND(v22, 2));
  w += h.put_num("N07", NEWROUND(n07, 2));
  w += h.put_num("V07", NEWROUND(v07, 2));
  // Any value other than "N" is stored as "B".
  w += h.put_str("NB", M_NB == "N" ? "N" : "B");
  w += h.put_str("ODBIORCA", M_ODBIORCA);
  w += h.put_str("ODBIORC1", M_ODBIORC1);
  // The operator and the date and time of entry are recorded with the header.
  w += h.put_str("OPERATOR", rights::M_NR);
  w += h.put_date("R_DATA", Date::today().to_dbf());
  w += h.put_str("R_CZAS", store::TIME());
  if (!w.report("Nie zapisalem zamowienia")) return false;
  store::SELECT(kSlotZamowienia);
  if (!store::ADD_REC(10, h)) {
    _OKNO_("Nie zapisalem zamowienia " + ALLTRIM(M_NRD), 3);
    return false;
  }
  if (!store::shown_if_failed("Zamowienie", zam->commit()) ||
      !store::shown_if_failed("Zamowienie", zam->unlock()))
    return false;
  // The buffer is emptied only after the header is committed and unlocked, so any earlier failure
  // leaves the lines there for another try.
  if (!store::shown_if_failed("Pozycje dowodu", dd->zap())) return false;
  DRUK_F = false;
  return true;
}

bool ZAMOWIENIE_DO_POZYCJI(std::string_view uwaga) {
  // Without the order tables the remark is ignored and the sale goes on.
  if (!JEST_FV_ZAL()) return true;
  // Skips the first 4 characters ("ZAM " or "ZAM.") and keeps the leading digits, e.g. "ZAM.
  // 57/A" gives "57". A remark shorter than 4 characters gives an empty number.
  std::string nr = ALLTRIM(uwaga.substr(std::min<size_t>(4, uwaga.size())));
  const size_t koniec = nr.find_first_not_of("0123456789");
  if (koniec != std::string::npos) nr = nr.substr(0, koniec);
  // Returns true after asking, so the document goes on without lines from an order.
  if (nr.empty()) {
    _OKNO_("Podaj numer zamowienia", 2);
    return true;
  }
  // Only open orders of the working document's customer are candidates.
  const Result<std::vector<WierszZam>> lista = LISTA_ZAMOWIEN(false, M_ODB);
  if (!lista.ok()) return store::show_failure("Zamowienia", lista.error());
  const WierszZam* wybrany = nullptr;
  // Orders are matched by number value, so "57" finds an NRD stored as "      57"; of several
  // matches, the latest date wins.
  for (const WierszZam& w : *lista)
    if (w.klucz.rd == "ZAM" && NRD_LICZBA(w.klucz.nrd) == std::stol(nr) &&
        (wybrany == nullptr || w.klucz.data > wybrany->klucz.data))
      wybrany = &w;
  // Not finding the order is said and returns true, leaving the document as it was.
  if (wybrany == nullptr) {
    _OKNO_("Brak zamowienia ZAM-" + nr + " " + ALLTRIM(M_ODB), 3);
    return true;
  }
  const Result<std::vector<xbase::Record>> linie = linie_zamowienia(wybrany->klucz);
  if (!linie.ok()) return store::show_failure("Pozycje zamowienia", linie.error());
  for (const xbase::Record& l : *linie) {
    // An issue made from an order never carries a zero price.
    const double cena = l.num("CENA") > 0 ? l.num("CENA") : TYP().rozchod() ? 0.01 : 0;
    // A line that cannot be added is said and skipped; the remaining lines are still added.
    if (!DOPISZ_LINIE(l.str("MAG"), l.str("INDEKS"), l.num("ILOSC"), cena)) {
      _OKNO_("Brak " + l.str("MAG") + " " + ALLTRIM(l.str("INDEKS")), 2);
    }
  }
  return true;
}

// ---- The register ----

Result<std::vector<WierszZam>> LISTA_ZAMOWIEN(bool archiwum, std::string_view odb) {
  std::vector<WierszZam> out;
  xbase::WorkArea* a = store::AREA(kSlotZamowienia);
  // A closed table gives an empty register.
  if (a == nullptr) return out;
  // With a customer, the seek lands on that customer's first order, since index 1 keeps them
  // together; without one, the walk starts at the top in index 1 order.
  if (!ALLTRIM(odb).empty()) {
    const Result<bool> f = SZUKAJ_W(*a, 1, PADR(odb, 8));
    if (!f.ok()) return f.error();
    if (!*f) return out;
  } else {
    if (Status st = a->set_order(1); !st.ok()) return st.error();
    if (Status st = a->go_top(); !st.ok()) return st.error();
  }
  for (; !a->eof();) {
    // The first order of another customer ends the list of one customer's orders.
    if (!ALLTRIM(odb).empty() && PADR(a->str("ODB"), 8) != PADR(odb, 8)) break;
    WierszZam w;
    w.klucz = KLUCZ_ZAMOWIENIA(a->record());
    w.nodb = a->str("NODB");
    // Gross is net plus VAT rounded to 2 places, e.g. 100.00 + 23.00 = 123.00.
    w.brutto = ROUND(a->num("NETTO") + a->num("VAT"), 2);
    w.zal_b = a->num("ZAL_B");
    w.realizacja = Date::from_dbf(a->date("REALIZACJA"));
    if (a->has("ARC_DATA")) w.arc_data = Date::from_dbf(a->date("ARC_DATA"));
    // An order is completed when it has a completion date (written by ZROB_FZDOWOD) or a hand mark
    // (ARC_DATA, written by ZAZNACZ_REALIZACJE). A table without ARC_DATA relies on the completion
    // date alone.
    const bool zakonczone = !w.realizacja.empty() || !w.arc_data.empty();
    if (zakonczone == archiwum) out.push_back(std::move(w));
    if (Status st = a->skip(1); !st.ok()) return st.error();
  }
  return out;
}

bool ZAZNACZ_REALIZACJE(const KluczZam& k) {
  xbase::WorkArea* a = store::AREA(kSlotZamowienia);
  // Without the ARC_DATA field there is nowhere to put the hand mark.
  if (a == nullptr || !a->has("ARC_DATA")) return false;
  const Result<bool> f = SZUKAJ_ZAMOWIENIA(k);
  if (!f.ok()) return store::show_failure("Zamowienia", f.error());
  // The question defaults to "N"; a refusal leaves the order open.
  if (!*f || !OKNO("Anulowac zamowienie " + opis(k) + " ?", "N")) return false;
  store::SELECT(kSlotZamowienia);
  if (!store::REC_LOCK(10)) {
    _OKNO_("Zamowienie " + opis(k) + " zajete", 3);
    return false;
  }
  store::Writes w;
  // Today's date in ARC_DATA moves the order from the open list into the archive of
  // LISTA_ZAMOWIEN.
  w += a->put_date("ARC_DATA", Date::today().to_dbf());
  w += a->unlock();
  return w.report("Zamowienie " + opis(k));
}

// ---- The order turned into a sale document ----

bool ZROB_FZDOWOD(const KluczZam& k, bool pytaj) {
  if (!JEST_FV_ZAL()) return false;
  if (pytaj && !OKNO("2. Zrobic FZ w glownym systemie ?", "N")) return false;
  stan("Robie FZ w glownym systemie");
  xbase::WorkArea* zam = store::AREA(kSlotZamowienia);
  xbase::WorkArea* dd = store::AREA(kSlotDd);
  const Result<bool> f = SZUKAJ_ZAMOWIENIA(k);
  if (!f.ok()) return store::show_failure("Zamowienia", f.error());
  // The header must name its closing invoice in R_NRD, because that number becomes the sale
  // document's number.
  if (!*f || ALLTRIM(zam->str("R_NRD")).empty()) {
    _OKNO_("1.Cos jest zle");
    return false;
  }
  // The header and its record number are kept before the other steps, so the end can return to
  // this order with go_to instead of a new seek.
  const xbase::Record naglowek = zam->record();
  const std::uint32_t rek_zam = zam->recno();
  // Taken from the header itself, the key carries the order's actual date, so only this order's
  // lines are read even if k had an empty date.
  const KluczZam kz = KLUCZ_ZAMOWIENIA(naglowek);
  const Result<std::vector<xbase::Record>> linie = linie_zamowienia(kz);
  if (!linie.ok()) return store::show_failure("Pozycje zamowienia", linie.error());
  if (linie->empty()) {
    _OKNO_("2.Cos jest zle");
    return false;
  }
  const std::string rd = PADR(naglowek.str("R_RD"), 3);
  const std::string nrd = naglowek.str("R_NRD");
  // Refuses when a document with that number is already in the month, so a second run cannot post
  // the order twice.
  if (JEST_DOWOD(rd, nrd)) {
    _OKNO_("Juz jest " + ALLTRIM(rd) + "-" + ALLTRIM(nrd) + " w glownym systemie", 3);
    return false;
  }
  if (dd == nullptr) return false;
  // The buffer must be empty, or a document being typed would be mixed into this one; a failed
  // go_top also refuses.
  if (Status st = dd->go_top(); !st.ok() || !dd->eof()) {
    _OKNO_("Najpierw skoncz wpisywany dowod", 3);
    return false;
  }
  if (!karta_klienta(naglowek)) return false;

  // From here on, every return passes through the destructor, which puts the working document's
  // variables back.
  const ZachowanyDowod zachowany;
  DOW_ZER();
  KLUCZ = 0;
  DRUK_F = true;  // the number is the closing invoice's
  M_RD = rd;
  M_NRD = nrd;
  TYP_ODSWIEZ();
  // The document gets the default date and falls due on the same day.
  M_DATA = DATA_DOMYSLNA();
  M_TERMIN = M_DATA;
  M_ODB = PADR(naglowek.str("ODB"), 8);
  M_KTO = "O";
  M_MAG = naglowek.str("MAG");
  M_NODB = naglowek.str("NODB");
  M_NODB1 = naglowek.str("NODB1");
  M_NODB2 = naglowek.has("NODB2") ? naglowek.str("NODB2") : std::string();
  M_UODB = naglowek.str("UODB");
  M_KODB = naglowek.str("KODB");
  M_MODB = naglowek.str("MODB");
  M_REGON = naglowek.str("REGON");
  M_NIP_KRAJ = naglowek.str("NIP_KRAJ");
  // Paid by the advances: the document stands against the customer's
  // advance payments in the settlements.
  M_SPZ = "P";
  M_TEZ = 0;
  M_NB = ALLTRIM(naglowek.str("NB")) == "N" ? "N" : "B";
  // Example: order "ZAM" "      57" gives "ZAM 57 z " followed by the order date as text, padded
  // to 150.
  M_ODBIORCA = PADR(ALLTRIM(kz.rd) + " " + ALLTRIM(kz.nrd) + " z " + kz.data.to_text(), 150);
  // The lines take the closing invoice's type and number and the document date.
  if (!store::shown_if_failed("Pozycje dowodu", LINIE_DO_DD(*linie, rd, nrd, M_DATA))) {
    // The buffer is this workstation's own; emptied so that nothing half-made is posted.
    OPROZNIJ_DD();
    return false;
  }
  const trade::WynikKsiegowania wynik = trade::REP_DOW_WITH_D();
  if (!wynik.ok) {
    OPROZNIJ_DD();  // the failure was said; the order stays as it was
    return false;
  }
  // The order keeps its completion; the document names the order. A reference not
  // written leaves the document posted and is said.
  if (!odnotuj_zamowienie(rd, nrd, kz))
    _OKNO_("Sprawdz powiazanie " + ALLTRIM(rd) + "-" + ALLTRIM(nrd) + " z " + opis(kz), 3);
  store::Writes z;
  // Returns to the order header by its record number.
  z += zam->go_to(rek_zam);
  // A completion date already set is kept; otherwise the document date is written, which moves the
  // order to the archive. If the lock fails after 10 tries, the date is not written.
  if (z.ok() && Date::from_dbf(zam->date("REALIZACJA")).empty()) {
    store::SELECT(kSlotZamowienia);
    if (store::REC_LOCK(10)) {
      z += zam->put_date("REALIZACJA", M_DATA.to_dbf());
      z += zam->unlock();
    }
  }
  return z.report("Zamowienie " + opis(kz));
}

// ---- Printouts ----

bool DRUK_ZAM(const KluczZam& k, const std::string& plik) {
  const Result<bool> f = SZUKAJ_ZAMOWIENIA(k);
  if (!f.ok()) return store::show_failure("Zamowienia", f.error());
  if (!*f) {
    _OKNO_("1_Nie znalazlem " + k.klucz());
    return false;
  }
  // Slot 166 is open here, because SZUKAJ_ZAMOWIENIA answers true only when the table is open.
  const xbase::Record h = store::AREA(kSlotZamowienia)->record();
  // The key comes from the header found, so with an empty date in k the printout shows the first
  // order of that prefix, with its own lines.
  const KluczZam kz = KLUCZ_ZAMOWIENIA(h);
  const Result<std::vector<xbase::Record>> linie = linie_zamowienia(kz);
  if (!linie.ok()) return store::show_failure("Pozycje zamowienia", linie.error());
  if (Status s = print::INITDRUK(plik); !s) return store::shown_if_failed("Wydruk " + plik, s);
  print::CZCIONKA_NORMALNA();
  print::QOUT("ZAMOWIENIE NR " + ALLTRIM(kz.nrd) + " z dnia " + kz.data.to_text());
  print::QOUT("Zamawiajacy: " + ALLTRIM(h.str("ODB")) + " " + ALLTRIM(h.str("NODB")));
  print::QOUT("             " + ALLTRIM(h.str("UODB")) + " " + ALLTRIM(h.str("KODB")) + " " +
              ALLTRIM(h.str("MODB")));
  // The NIP line prints the REGON field.
  print::QOUT("NIP: " + ALLTRIM(h.str("REGON")));
  print::QOUT(std::string(78, '-'));
  print::QOUT(" Lp M INDEKS   NAZWA                               ILOSC JM       WARTOSC");
  print::QOUT(std::string(78, '-'));
  for (const xbase::Record& l : *linie) {
    print::QOUT(l.str("LP") + " " + l.str("MAG") + " " + l.str("INDEKS") + " " +
                PADR(l.str("NAZWA"), 30) + TRANSFORM(l.num("ILOSC"), "999999.999") + " " +
                PADR(l.str("JM"), 3) + TRANSFORM(l.num("WARTOSC"), "9999999999.99"));
  }
  print::QOUT(std::string(78, '-'));
  // Gross is printed as NETTO + VAT of the header.
  print::QOUT("Netto: " + TRANSFORM(h.num("NETTO"), "9999999.99") +
              "  VAT: " + TRANSFORM(h.num("VAT"), "9999999.99") +
              "  Brutto: " + TRANSFORM(h.num("NETTO") + h.num("VAT"), "9999999.99"));
  print::QOUT("Zaliczki: " + TRANSFORM(h.num("ZAL_B"), "9999999.99"));
  print::QOUT();
  return store::shown_if_failed("Wydruk " + plik, print::CLOSEDRUK());
}

bool CO_ZAMOWIONO(const std::string& plik) {
  stan("Zliczam zamowienia ...");
  // Takes the open orders of every customer.
  const Result<std::vector<WierszZam>> lista = LISTA_ZAMOWIEN(false);
  if (!lista.ok()) return store::show_failure("Zamowienia", lista.error());
  struct Suma {
    std::string nazwa, jm;
    double ilosc = 0;
  };
  // std::map keeps the goods sorted by warehouse, then by index, in the printout.
  std::map<std::string, Suma> sumy;
  for (const WierszZam& z : *lista) {
    const Result<std::vector<xbase::Record>> linie = linie_zamowienia(z.klucz);
    if (!linie.ok()) return store::show_failure("Pozycje zamowienia", linie.error());
    for (const xbase::Record& l : *linie) {
      // The key is MAG followed by INDEKS. Quantities add up, while name and unit come from the
      // last line seen for that key.
      Suma& s = sumy[l.str("MAG") + l.str("INDEKS")];
      s.nazwa = l.str("NAZWA");
      s.jm = l.str("JM");
      s.ilosc += l.num("ILOSC");
    }
  }
  if (Status s = print::INITDRUK(plik); !s) return store::shown_if_failed("Wydruk " + plik, s);
  print::CZCIONKA_NORMALNA();
  print::QOUT("ZAMOWIONE TOWARY (zamowienia otwarte)");
  print::QOUT(std::string(66, '-'));
  for (const auto& [klucz, s] : sumy)
    print::QOUT(klucz.substr(0, 1) + " " + klucz.substr(1) + " " + PADR(s.nazwa, 30) +
                TRANSFORM(s.ilosc, "99999999.999") + " " + s.jm);
  print::QOUT(std::string(66, '-'));
  print::QOUT();
  return store::shown_if_failed("Wydruk " + plik, print::CLOSEDRUK());
}

}  // namespace velt::documents
