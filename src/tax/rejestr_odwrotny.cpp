// The reverse-charge register: the lines without VAT of split-payment goods,
// per document of every code, and their sums per tax number.
#include <map>
#include <vector>

#include "core/date.h"
#include "core/document.h"
#include "core/params.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "store/periods.h"
#include "tax/rejestr_dane.h"
#include "tax/rejestr_wspolne.h"
#include "tax/rejestry.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt::tax {

using namespace rejestr;
using print::QOUT;

namespace {

// Split payment replaced the domestic reverse charge from this month on.
constexpr Period kOdMpp{2019, 11};

// The MPP wording applies from kOdMpp's month on. A one-day range gets "W DNIU", otherwise the
// range is printed.
std::string tytul(const OpcjeRejestru& o, const Period& okres) {
  const bool mpp = !(okres < kOdMpp);
  std::string t = o.strona == "Z" ? (mpp ? "REJESTR ZAKUPOW do MPP "
                                         : "REJESTR ZAKUPOW do ODWROTNEGO OPODATKOWANIA ")
                                  : (mpp ? "REJESTR SPRZEDAZY do MPP "
                                         : "REJESTR SPRZEDAZY do ODWROTNEGO OPODATKOWANIA ");
  if (o.od == o.do_) return t + " W DNIU " + o.od.to_text() + "r";
  return t + " W OKRESIE " + o.od.to_text() + "-" + o.do_.to_text() + "r";
}

// The net total of one tax number, with the name met first for it.
struct SumaNip {
  std::string nip, nazwa;
  double netto = 0;
};

}  // namespace

// Any one marker is enough, found as a substring anywhere in the field.
bool TOWAR_ODWROTNY(const std::string& pkwiu, const std::string& twok, const std::string& sww) {
  return pkwiu.find("MPP") != std::string::npos || twok.find("VELT") != std::string::npos ||
         sww.find("VELT") != std::string::npos;
}

void DRUK_REJ_ODWROTNE(const OpcjeRejestru& o) {
  Zrodla z;
  const Period okres = okres_rejestru();
  // The register's own type: every code of the side, the reverse-charge columns.
  Typ t;
  t.jest = true;
  t.s_z = o.strona;
  t.r_p = o.strona == "Z" ? "P" : "R";
  t.opis = "ODWROTNE";
  Rejestr r(o, z);
  r.ustaw_typ(t);

  naglowek_firmy();
  QOUT(tytul(o, okres));
  linie_filtrow(o, t);
  r.naglowek_kolumn();

  std::vector<SumaNip> nipy;  // in the order first met
  // Maps a tax number to its index in nipy, keeping the summary in first-met order.
  std::map<std::string, std::size_t> gdzie;
  const Status st = LINIE_REJESTRU(
      o.od, o.do_, [&](std::string_view, std::string_view s_z) { return s_z == o.strona; },
      [&](Linia&& l) {
        const Typ& tl = z.typ(l.rd);
        // The correction is applied to the line in memory only. Lines with nonzero tax are then
        // skipped.
        ZASTOSUJ(l, POPRAWKA_LINII(l, tl, okres));
        if (!same_amount(l.podatek, 0)) return z.blad().ok();
        const Karta& k = z.karta(l.mag, l.indeks);
        if (!k.jest || !TOWAR_ODWROTNY(k.pkwiu, k.twok, k.sww)) return z.blad().ok();
        // Before kOdMpp, sales count only from types marked VELT or MPP.
        if (o.strona == "S" && okres < kOdMpp && !tl.ma("VELT") && !tl.ma("MPP")) {
          return z.blad().ok();
        }
        if (r.pomin_linie(l)) return z.blad().ok();
        r.dodaj_linie(l);
        const Naglowek& h = z.naglowek(l.rd, l.nrd);
        const Kontrahent& kh = z.kontrahent(tl.kto.empty() ? l.kto : tl.kto, l.odb);
        const std::string nip =
            ALLTRIM(h.nip_kraj) + ALLTRIM(!ALLTRIM(h.regon).empty() ? h.regon : kh.regon);
        auto [it, nowy] = gdzie.emplace(nip, nipy.size());
        if (nowy) nipy.push_back({nip, TRIM(!ALLTRIM(h.nodb).empty() ? h.nodb : kh.nodb), 0});
        // Adds the register's own net amount of the line, so the summary matches the printed
        // columns.
        nipy[it->second].netto += r.kwoty_linii(l).netto;
        return z.blad().ok();
      });
  r.koniec();
  // An error from the line walk takes precedence over one from Zrodla.
  const Status blad = st.ok() ? z.blad() : st;
  if (!blad.ok()) QOUT("Blad odczytu: " + blad.error().message());
  // The period block is printed only for a range longer than one day.
  if (o.od != o.do_) r.drukuj_okres(2);

  QOUT();
  QOUT();
  QOUT("     ZESTAWIENIE wg pola NIP");
  QOUT(std::string(80, '-'));
  double razem = 0;
  int lp = 0;
  for (const SumaNip& n : nipy) {
    // The total adds each tax number's sum rounded to two places, matching the printed rows.
    razem += NEWROUND(n.netto, 2);
    QOUT(PADL(std::to_string(++lp), 4) + " " + PADR(n.nip, 15) + PADR(n.nazwa, 47) +
         k14(n.netto));
  }
  QOUT(std::string(80, '-'));
  QOUT(PADR("RAZEM", 67) + k14(razem));
  if (r.przeliczone()) QOUT(uwaga_przeliczenia());
  QOUT(zamkniecie());
  QOUT();
  QOUT();
}

bool REJ_ODWROTNE() {
  const Period okres = okres_rejestru();
  // Refused when the period ends before the first day of kOdMpp's month.
  if (okres.last_day() < Date::from_ymd(2019, 11, 1)) {
    _OKNO_("NIE MA JUZ ODWROTNEGO OPODATKOWANIA", 3);
    return false;
  }
  auto& c = console::con();
  static OpcjeRejestru o;
  o.od = okres.first_day();
  o.do_ = okres == Period::of(Date::today()) ? Date::today() : okres.last_day();
  std::string strona = PADR(o.strona, 1);
  c.clear_screen();
  c.say(0, 20, "REJESTR ODWROTNEGO OPODATKOWANIA");
  c.say(4, 10, "Okres od - do  (dd.mm.rr):");
  c.say(6, 10, "Sprzedaz / zakupy  [S/Z] :");
  ui::Form f;
  const auto w_okresie = [&okres](const Date& d) { return !d.empty() && Period::of(d) == okres; };
  f.date(4, 37, o.od).valid([&] { return w_okresie(o.od); });
  f.date(4, 48, o.do_).valid([&] { return w_okresie(o.do_) && !(o.do_ < o.od); });
  // The side must be S or Z; the "!" picture makes the input uppercase.
  f.text(6, 37, strona, "!").valid([&] { return strona == "S" || strona == "Z"; });
  if (!f.read() || o.do_ < o.od) return false;
  o.strona = strona;
  o.rd = "   ";
  // The stored repairs first, as their own step; the printout only reads.
  POKAZ_NIENAPRAWIONE(NAPRAWY_LINII(o.od, o.do_));
  const OpcjeRejestru kopia = o;
  // Prints to store::PLIK, not the workstation file of the other registers. Afterwards only the
  // warehouse is reset, not the line table's order.
  print::VIEW_DRUK([kopia] { DRUK_REJ_ODWROTNE(kopia); }, store::PLIK);
  M_MAG = J_MAG_GLOW;
  return true;
}

}  // namespace velt::tax
