// Balance confirmations of a partner: the cards sharing a tax number and
// the printout of their open entries.
#include "money/saldo.h"

#include "core/date.h"
#include "core/numbers.h"
#include "core/slownie.h"
#include "core/text.h"
#include "money/jednostka.h"
#include "money/rozliczenia.h"
#include "money/wydruk.h"
#include "print/strumien.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::money {

namespace {

// Keeps only the characters '0' to '9', so "123-456-78-90" and "1234567890" compare equal; the
// result is empty when the text has no digit.
std::string cyfry(std::string_view nip) {
  std::string out;
  for (char c : nip) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

// One open entry of the printout, in zloty.
struct Wpis {
  // odb is the card code as stored, dokument is "RD-NRD", and data and termin are dates already
  // turned into text.
  std::string odb, dokument, data, termin;
  // Debit and credit after W_ZLOTYCH with the entry's KURS, which is 0 when the table has no KURS
  // field.
  double wn = 0, ma = 0;
};

}  // namespace

std::optional<std::set<std::string>> KODY_Z_NIPEM(std::string_view kto, std::string_view odb) {
  // The set starts with the card's own code, padded to 8 as the register stores it, so a caller
  // always gets at least that card; a code the scan finds again is absorbed by the set.
  std::set<std::string> kody = {PADR(odb, 8)};
  // The register's slot is chosen by the first character of kto; a register that is not open is no
  // error and yields only the card itself.
  xbase::WorkArea* z = store::AREA(detail::slot_rejestru(PADR(kto, 1)));
  if (z == nullptr) return kody;
  // The register's browser stands on this table: its order and record are
  // put back however the search ends.
  struct Polozenie {
    xbase::WorkArea& a;
    int order;
    std::uint32_t rekord;
    // Runs on every return below, the nullopt ones included, because it was built before the first
    // set_order.
    ~Polozenie() {
      if (!a.set_order(order).ok() || !a.go_to(rekord).ok()) {
        _OKNO_("Blad odczytu: kartoteka kontrahentow", 2);
      }
    }
  } polozenie{*z, z->order(), z->recno()};
  std::string nip;
  // nip stays empty when the card is not found or the lookup fails, and then only the card itself
  // is returned.
  if (z->set_order(1).ok() && z->seek(PADR(odb, 8)).ok() && z->found()) nip = cyfry(z->str("REGON"));
  if (nip.empty()) return kody;
  // The scan compares the digits of every card in order 0. For example, A "123-45", B "12345" and
  // C with no number give {A, B} when odb is A.
  if (!z->set_order(0).ok()) {
    _OKNO_("Blad odczytu: kartoteka kontrahentow", 3);
    return std::nullopt;
  }
  bool ok = detail::od_poczatku(*z);
  for (; ok && !z->eof(); ok = detail::dalej(*z)) {
    if (cyfry(z->str("REGON")) == nip) kody.insert(z->str("ODB"));
  }
  // Unlike the early returns, a read that fails partway through the scan gives nullopt, so the
  // caller never gets half a list.
  if (!ok) return std::nullopt;
  return kody;
}

bool DRUK_POTWIERDZENIA(std::string_view kto, std::string_view odb, const std::set<std::string>& kody,
                        bool list) {
  using print::QOUT;
  using detail::kBs;
  using detail::POLE;
  // The entries first: a printout of part of them is never made.
  std::vector<Wpis> wpisy;
  xbase::WorkArea* fa = store::AREA(detail::kFa);
  if (fa == nullptr || !fa->set_order(2).ok()) {
    _OKNO_("Plik fa_n niedostepny", 3);
    return false;
  }
  double wn = 0, ma = 0;
  for (const std::string& kod : kody) {
    // The key is one character of kto and eight of the code, e.g. "O" + "ABC     ". The loop below
    // accepts records while KTO+ODB equals it, so it stops at the first record of another card in
    // order 2.
    const std::string klucz = PADR(kto, 1) + PADR(kod, 8);
    if (!fa->seek(klucz).ok()) {
      _OKNO_("Nie moge odczytac: fa_n", 3);
      return false;
    }
    bool ok = true;
    for (; ok && !fa->eof() && fa->str("KTO") + fa->str("ODB") == klucz; ok = detail::dalej(*fa)) {
      const double kurs = fa->has("KURS") ? fa->num("KURS") : 0;
      Wpis w;
      w.odb = fa->str("ODB");
      w.dokument = fa->str("RD") + "-" + fa->str("NRD");
      w.data = Date::from_dbf(fa->date("DATA")).to_text();
      w.termin = Date::from_dbf(fa->date("TERMIN")).to_text();
      w.wn = W_ZLOTYCH(fa->num("OBWN"), kurs);
      w.ma = W_ZLOTYCH(fa->num("OBMA"), kurs);
      // Each total is rounded to 2 decimals at every step, so float drift does not build up over
      // many entries.
      wn = ROUND(wn + w.wn, 2);
      ma = ROUND(ma + w.ma, 2);
      wpisy.push_back(std::move(w));
    }
    // A read failure on any card abandons the whole printout before a single line has been
    // printed.
    if (!ok) return false;
  }
  const xbase::Record fi = detail::FIRMA();
  xbase::Record partner;
  // If the partner's card cannot be read, partner stays an empty record, and POLE gives "" for
  // each of its fields.
  if (xbase::WorkArea* z = store::AREA(detail::slot_rejestru(PADR(kto, 1)));
      z != nullptr && z->set_order(1).ok() && z->seek(PADR(odb, 8)).ok() && z->found()) {
    partner = z->record();
  }
  const std::string dzis = Date::today().to_text();

  print::CZCIONKA_NORMALNA();
  // The company and the date.
  detail::LINIE_NIEPUSTE(fi, {"NODB", "NODB1", "NODB2", "NODB3", "NODB4"});
  QOUT(PADR("ul. " + TRIM(POLE(fi, "UODB")), 50) + "Dnia " + dzis + "r");
  QOUT(TRIM(POLE(fi, "KODB")) + " " + TRIM(POLE(fi, "MODB")));
  if (!ALLTRIM(POLE(fi, "REGON")).empty()) QOUT("NIP: " + ALLTRIM(POLE(fi, "REGON")));
  QOUT();
  // The partner.
  QOUT(ALLTRIM(std::string(odb)) + "  NIP: " + ALLTRIM(POLE(partner, "REGON")));
  QOUT(std::string(8, '='));
  QOUT(print::czcionka_duza() + (list ? "POTWIERDZENIE SALDA" : "ROZRACHUNKI W/G NIP"));
  print::CZCIONKA_NORMALNA();
  QOUT();
  detail::LINIE_NIEPUSTE(partner, {"NODB", "NODB1", "NODB2"}, 40);
  QOUT(std::string(40, ' ') + TRIM(POLE(partner, "KODB")) + " " + TRIM(POLE(partner, "MODB")));
  if (!ALLTRIM(POLE(partner, "UODB")).empty()) {
    QOUT(std::string(40, ' ') + "ul. " + TRIM(POLE(partner, "UODB")));
  }
  QOUT();
  if (list) {
    QOUT("Prosimy o potwierdzenie salda naszych wzajemnych rozrachunkow na dzien " + dzis + " r.");
    QOUT();
  }
  // The entries.
  QOUT(std::string(96, '-'));
  // 44 columns of text, then two amount columns 14 wide, the same widths as the entry lines and
  // the totals.
  QOUT(PADR("Kod      Rd -   Numer  Data ks.   Termin", 44) + PADL("Naleznosci", 14) + " " +
       PADL("Zobowiazan", 14));
  QOUT(std::string(96, '-'));
  for (const Wpis& w : wpisy) {
    QOUT(w.odb + " " + w.dokument + " " + w.data + " " + w.termin + " " +
         TRANSFORM(w.wn, "@Z 99999999999.99") + " " + TRANSFORM(w.ma, "@Z 99999999999.99"));
  }
  QOUT(std::string(96, '-'));
  QOUT(PADR("Razem", 44) + TRANSFORM(wn, "99999999999.99") + " " + TRANSFORM(ma, "99999999999.99"));
  // For example, wn 150.00 and ma 200.50 give -50.50, which prints as "Saldo na Panstwa korzysc :
  // 50.50 PLN".
  const double saldo = ROUND(wn - ma, 2);
  std::string opis = "Saldo zerowe";
  if (saldo > 0) opis = "Saldo na nasza korzysc     : " + ALLTRIM(STR(saldo, 15, 2)) + " PLN";
  if (saldo < 0) opis = "Saldo na Panstwa korzysc   : " + ALLTRIM(STR(-saldo, 15, 2)) + " PLN";
  QOUT(opis);
  // The amount in words is always that of the absolute value; the side is already given by the
  // line above.
  if (saldo != 0) QOUT(std::string("Sl") + kBs + "/ownie: " + TRIM(SLOWNIE(saldo < 0 ? -saldo : saldo)) + " PLN");
  if (list) {
    // The form the partner sends back.
    QOUT();
    QOUT("Potwierdzamy zgodnosc salda / Nie potwierdzamy salda, roznica wynosi: ...............");
    QOUT("Prosimy o zwrot podpisanego potwierdzenia w ciagu 14 dni.");
    for (int i = 0; i < 3; ++i) QOUT();
    QOUT("        ...........................                ...........................");
    QOUT("          (podpis wierzyciela)                       (podpis dluznika)");
  }
  // Called on both variants, whether list is true or false.
  detail::ODSTEP_KONCOWY();
  return true;
}

}  // namespace velt::money
