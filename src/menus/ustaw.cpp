// The cash opening balance and the clock form of the special functions.
#include <string>

#include "core/date.h"
#include "core/keys.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "menus/menus.h"
#include "platform/console/console.h"
#include "rights/kant.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt {

using console::con;

namespace {

// The work-area slot where USTAW_DATE looks for the pk table. If pk is already open there it is
// used and left open; otherwise it is opened for this call and closed again on exit.
constexpr int kSlotPk = 10;

// The cash of the first account: what is in hand since the opening balance.
double cash_balance(const xbase::WorkArea& pk) {
  // Adds three pairs, each a *WN field less its *MA counterpart, all from the record pk stands on,
  // so the caller must position the table first. For example BOWN 100, BOMA 20, OBWN 50 and the
  // rest 0 give 130.
  return pk.num("BOWN") - pk.num("BOMA") + pk.num("OBNAWN") - pk.num("OBNAMA") + pk.num("OBWN") -
         pk.num("OBMA");
}

// Two tones, then the message.
void refuse() {
  TONE(500, 2);
  TONE(500, 2);
  _OKNO_("NIE MASZ PRAWA !!!", 2);
}

// Every account's balances zeroed and the amount put as the first
// account's turnover, all under one lock of the table. A value the first
// record refuses leaves the table unchanged.
bool write_opening_balance(xbase::WorkArea& pk, double kwota) {
  // The table lock is taken before any write; if it fails, nothing is written and false is
  // returned.
  if (!store::FIL_LOCK(15)) return false;
  bool ok = pk.go_top().ok();
  // pierwszy is true only on the first pass, so only the top record gets the amount. A failed
  // write ends the loop, and the records before it stay rewritten.
  for (bool pierwszy = true; ok && !pk.eof(); pierwszy = false) {
    ok = pk.put_num("OBWN", pierwszy ? kwota : 0).ok();
    for (const char* pole : {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBMA"}) {
      // The && stops further field writes on the current record once one put fails.
      ok = ok && pk.put_num(pole, 0).ok();
    }
    ok = ok && pk.skip(1).ok();
  }
  // Unlock runs even after a failed write, so the lock is released on every path that took it. The
  // result is true only if both the writes and the unlock succeeded.
  return pk.unlock().ok() && ok;
}

}  // namespace

// Only mode 2 is handled; any other value returns false without touching the console or the
// tables.
bool USTAW_DATE(int tryb) {
  if (tryb != 2) return false;
  // Zeroing the cash turnover rewrites every account: the administrator's.
  if (!rights::ZALOGOWANY() || !rights::PRAWA(1)) {
    refuse();
    return false;
  }
  // The selected slot is kept so that every exit, including a failed open, reselects it.
  const int poprzedni = store::SELECT();
  const bool otwarty = store::AREA(kSlotPk) != nullptr;
  store::SELECT(kSlotPk);
  if (!otwarty && !store::open_table(kSlotPk, "pk", false, 5)) {
    store::SELECT(poprzedni);
    return false;
  }
  // Every return after the open goes through wyjdz. It closes pk only if this call opened it, then
  // restores the selection and passes the result through.
  auto wyjdz = [&](bool wynik) {
    if (!otwarty) store::USE_CLOSE();
    store::SELECT(poprzedni);
    return wynik;
  };
  xbase::WorkArea& pk = *store::AREA(kSlotPk);
  if (!store::shown_if_failed("Blad odczytu PK.DBF", pk.go_top())) return wyjdz(false);
  // An empty table gets one record. It is appended, unlocked and read again, and the call fails if
  // the table is still empty.
  if (pk.eof()) {
    if (!store::ADD_REC(10)) return wyjdz(false);
    if (!store::shown_if_failed("Blad zapisu PK.DBF", pk.unlock())) return wyjdz(false);
    if (!store::shown_if_failed("Blad odczytu PK.DBF", pk.go_top())) return wyjdz(false);
    if (pk.eof()) {
      _OKNO_("Blad zapisu PK.DBF", 3);
      return wyjdz(false);
    }
  }
  // Read before the form: it is the form's starting value, the test for "no change", and the old
  // value in the log.
  const double stan = cash_balance(pk);

  auto& c = con();
  // Restores the console state when the function returns, on any path.
  console::StateGuard guard(c);
  const console::ScreenRegion ekran = c.save_screen();
  c.set_color("W/N,N/W");
  c.clear_screen();
  c.say(3, 50, "Aktualna data : " + Date::today().to_text() + "r");
  c.say(7, 24,
        ALLTRIM(J_TOCZ_KAS) == "T" ? " STAN KASY NA POCZATKU MIESIACA "
                                   : " STAN KASY NA POCZATKU DNIA ",
        "W+/N");
  c.say(24, 0, "Enter", "W+/N");
  c.say(24, 5, " - Zatwierdza zmiane", "W/N");
  c.say(24, 60, "Esc", "W+/N");
  c.say(24, 63, " - Anuluje zmiane", "W/N");
  double kwota = stan;
  ui::Form form;
  // The picture allows twelve whole digits and two decimals; the check refuses negative amounts.
  form.number(12, 30, kwota, "999999999999.99").valid([&] { return kwota >= 0; });
  const bool wpisano = form.read();
  c.restore(ekran);
  // Nothing is written if the form was left without input, the amount equals the old one, or the
  // confirmation is refused.
  if (!wpisano || same_amount(kwota, stan) || !OKNO("CZY DANE SA POPRAWNE ?", " ")) {
    return wyjdz(false);
  }
  if (!write_opening_balance(pk, kwota)) {
    _OKNO_("Nie zapisano stanu kasy - sprobuj ponownie", 3);
    rights::LOG_INCYDENT("BO kasy nie zapisane", "USTAW_DATE", __LINE__);
    return wyjdz(false);
  }
  // Logs the old and the new amount, e.g. "BO kasy 130.00 -> 200.00".
  rights::LOG_INCYDENT("BO kasy " + ALLTRIM(STR(stan, 15, 2)) + " -> " + ALLTRIM(STR(kwota, 15, 2)),
                       "USTAW_DATE", __LINE__);
  return wyjdz(true);
}

// Without right 14 it returns false silently; the message is left to the caller.
bool USTAW_CZAS() {
  if (!rights::PRAWA(14)) return false;
  auto& c = con();
  console::StateGuard guard(c);
  const console::ScreenRegion ekran = c.save_screen();
  c.clear(5, 38, 13, 74);
  c.box(5, 38, 13, 74, console::kFrameSingle);
  c.say(7, 40, " USTAWIENIE ZEGARA W KOMPUTERZE ");
  const std::string etykieta_daty = "Ustaw date /dd.mm.rr/:";
  const std::string etykieta_czasu = "Ustaw czas /gg:mm:ss/:";
  c.say(10, 40, etykieta_daty);
  c.say(12, 40, etykieta_czasu);
  Date data = Date::today();
  std::string czas = store::TIME();
  // Reads hours, minutes and seconds from offsets 0, 3 and 6 of the "99:99:99" field. "23:59:07"
  // passes; "24:00:00" fails on the hour.
  auto czas_poprawny = [&] {
    const int g = static_cast<int>(VAL(czas.substr(0, 2)));
    const int m = static_cast<int>(VAL(czas.substr(3, 2)));
    const int s = static_cast<int>(VAL(czas.substr(6, 2)));
    return g < 24 && m < 60 && s < 60;
  };
  ui::Form form;
  // Both labels are 22 characters long, so both fields start at column 40 + 22 + 1 = 63.
  const int kol = 40 + static_cast<int>(etykieta_daty.size()) + 1;
  form.date(10, kol, data, "@D").valid([&] { return !data.empty(); });
  form.text(12, kol, czas, "99:99:99").valid(czas_poprawny);
  // True only when the form was read and its last key was Enter, not Esc.
  const bool wpisano = form.read() && form.last_key() == ENTER;
  c.restore(ekran);
  // The computer's date and time belong to the system: the form only takes
  // the date as the payment date.
  ZEGAR_DATA = data;
  ZEGAR_CZAS = czas;
  // NOWY_TERMIN is called only when a handler is set.
  if (NOWY_TERMIN) NOWY_TERMIN(data);
  return wpisano;
}

}  // namespace velt
