#pragma once
// Stock cards: the card register screen DBU_AS, the card editor, the working
// copy of a card (AS_ZER / AS_READ / AS_REP), the batch changes of VAT rates
// and classification codes, the deletion of idle cards and the routines
// documents call to find and edit a card.
//
// The cards of the current period are open in slot 2 under the alias "as",
// order 1 MAG+INDEKS, further orders as the index catalogue attaches them.
// Every write is made under a record lock: edit 30 s, delete and append
// 15 s, batch changes 10 s per card.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace velt::registers {

// ---- The working copy of a card (fields of "as" of the same names) ----
namespace as {
inline std::string M_MAG(1, ' ');
inline std::string M_INDEKS(8, ' ');
inline std::string M_NAZWA(30, ' ');
inline std::string M_NAZWA1(40, ' ');
inline std::string M_JM(3, ' ');
inline std::string M_SWW(8, ' ');
inline std::string M_PKWIU(10, ' ');
inline std::string M_PODATEK0(2, ' ');
inline std::string M_GR_TOW(2, ' ');
inline std::string M_ODB(8, ' ');
inline std::string M_T_W_O_K(8, ' ');
inline std::string M_PODGRUPA(8, ' ');
inline std::string M_WALUTA(3, ' ');
inline std::string M_KIER(3, ' ');
inline std::string M_S_Z_PZ(1, ' ');
inline std::string M_RD_PZ(3, ' ');
inline std::string M_NRD_PZ(8, ' ');
inline std::string M_KOD13(13, ' ');
inline std::string M_KOD13DISP(13, ' ');
inline std::string M_ATEST(23, ' ');
inline std::string M_PRODUCENT(20, ' ');
inline std::string M_KRAJ(10, ' ');
inline std::string M_NR_SERII(13, ' ');
inline std::string M_NRPARTII(30, ' ');
inline std::string M_KOD_CN(10, ' ');
inline std::string M_KRAJ_POCH(3, ' ');
inline std::string M_SUR(8, ' ');
inline std::string M_OPA_MAG1(1, ' ');
inline std::string M_OPA_MAG2(1, ' ');
inline std::string M_OPA_MAG3(1, ' ');
inline double M_CENA0 = 0;
inline double M_CENA_01 = 0;
inline double M_CENA_PZ = 0;
inline double M_CENA = 0;
inline double M_CENA2 = 0;
inline double M_CENAM = 0;
inline double M_CENA2M = 0;
inline double M_CENA3 = 0;
inline double M_CENA_UZ = 0;
inline double M_UPUST0 = 0;
inline double M_ILOSC = 0;
inline double M_REZERWA = 0;
inline double M_REZERWA0 = 0;
inline double M_N_BO_I = 0;
inline double M_N_P_I = 0;
inline double M_N_R_I = 0;
inline double M_N_BO_W = 0;
inline double M_B_BO_I = 0;
inline double M_B_P_I = 0;
inline double M_B_R_I = 0;
inline double M_B_BO_W = 0;
inline double M_B_R_I_SD = 0;
inline double M_TEZ = 0;
inline double M_OP = 0;
inline double M_PMIN = 0;
inline double M_PMAX = 0;
inline double M_PZAM = 0;
inline double M_TEZ_PZ = 0;
inline double M_ILOSC_PZ = 0;
inline double M_ILOSC_SD = 0;
inline double M_WAGA = 0;
inline double M_PROWIZJA = 0;
inline double M_OPA_ILO1 = 0;
inline double M_OPA_ILO2 = 0;
inline double M_OPA_ILO3 = 0;
inline Date M_DATA_PZ;
inline Date M_DATA_SD;
inline Date M_DATA_INI;
}  // namespace as

// ---- Program-wide state of the register ----

// Purchase prices and margins shown on the screen (Alt-V hides them until
// the program ends or Alt-V is pressed again).
inline bool AS_CENY_ZAKUPU = true;
// Scanner mode of the register (Alt-F1).
inline bool AS_SKANER = false;

// Options of the register that belong to modules not in this build (the
// reports behind F2, F6, F9, Alt-R, Alt-B, Alt-F2, the labels). Set by the
// menus; unset, such a key does nothing.
inline std::function<void(const std::string& option)> AS_NIEDOSTEPNE;
// Shows the workstation's print file (the list of deleted cards). Unset:
// the list stays in the file.
inline std::function<void()> AS_VIEW_DRUK;

// ---- The working copy ----

// Resets the working copy for a new card: blanks, VAT J_VAT, today's date.
void AS_ZER();
// Reads the current card of slot 2 into the working copy; a minimum price
// above its list price is taken as the list price.
void AS_READ();
// Writes the working copy to the current card of slot 2 (30-second lock).
// Only fields the working copy changed since AS_READ / AS_ZER are written,
// so the quantities posting keeps are never overwritten by an edit. False
// after a message when the warehouse is not the operator's, the lock was
// not obtained, or a value does not fit its field.
bool AS_REP();

// ---- Finding cards (documents and reports call these) ----

// Whether the operator works in warehouse `mag` (M_NR_MAG empty: all).
bool MOJ_MAGAZYN(std::string_view mag);
// Seeks warehouse + index on order 1 of slot 2; the order in force is kept.
bool AS_SZUKAJ(std::string_view mag, std::string_view indeks);
// Seeks a barcode (any warehouse, or the given one first); false when the
// cards have no barcodes or none carries it.
bool AS_SZUKAJ_KOD(std::string_view kod, std::string_view mag = {});
// The card has history this month: opening, receipts, issues or stock.
bool AS_MA_HISTORIE();

// ---- Screens ----

// The card register of the current period.
void DBU_AS();
// The card editor on the working copy: "NOWY" a new card (the working copy
// as prepared), "STARY" the current card of slot 2. True when saved.
bool AS_EDYCJA(std::string_view tryb);
// Adds a card (F5); `kopia`: copies the current card's attributes (Alt-F5).
bool AS_DOPISZ(bool kopia = false);
// Adds the card of warehouse + index given elsewhere (a receipt line of new
// goods): the card editor on a fresh card of that key, then added as F5
// adds it. True when added; slot 2 stands on the new card.
bool AS_DOPISZ_KARTE(std::string_view mag, std::string_view indeks);
// Deletes the current card (F8) under the rules; true when deleted.
bool AS_KASUJ();

// ---- Batch operations ----

// Conditions of the batch operations; blank ones match every card.
struct WarunkiAs {
  std::string pkwiu;      // PKWiU prefix
  std::string nie_pkwiu;  // excluded PKWiU prefix
  std::string mag;        // warehouse pattern of DOBRY_AS
  std::string indeks;     // index mask of DOBRY_AS
  std::string grupa;      // group (T_W_O_K) prefix
  std::string nazwa;      // name fragment
  std::string atest;      // certificate fragment
};
bool PASUJE(const WarunkiAs& w);  // the current card of slot 2

// Changes VAT code `stary` to `nowy` on every matching card (10-second lock
// per card). `zachowac` 'N' keeps net prices (gross recomputed), 'B' keeps
// gross prices. Returns the number changed.
int ZAMIEN_VAT(std::string_view stary, std::string_view nowy, const WarunkiAs& w, bool zmien_nazwe,
               char zachowac);
// Rates 3, 7 and 22 become 5, 8 and 23.
int ZAMIEN_VAT_USTAWOWO(const WarunkiAs& w, bool zmien_nazwe, char zachowac);
// Sets KOD_CN / GR_TOW / the group on every matching card.
int DAJ_KOD_CN(std::string_view kod, const WarunkiAs& w);
int DAJ_GTU(std::string_view kod, const WarunkiAs& w);
int ZAMIEN_GRUPE(std::string_view z, std::string_view na, const WarunkiAs& w);
// Copies KOD_CN from the cards of warehouse `mag2` to the same indexes of
// `mag1`; returns the number updated.
int KOPIUJ_KOD_CN(std::string_view mag1, std::string_view mag2);

// A card deleted as idle.
struct KartaZbedna {
  std::string mag, indeks, nazwa, jm;
};
// The idle cards of warehouse `mag` (no stock, no movement this month, no
// receipt or sale dated this month, and no stock or movement in the card
// tables of the `miesiecy` months before). Slot 2 is left where it was.
std::vector<KartaZbedna> ZBEDNE_KARTY(std::string_view mag, int miesiecy);
// Deletes them (15-second lock each), one incident-log line; the count.
// A card locked elsewhere, or posted to meanwhile, stays; `skasowane`, when
// given, gets the cards actually deleted.
int KASUJ_ZBEDNE(const std::vector<KartaZbedna>& karty,
                 std::vector<KartaZbedna>* skasowane = nullptr);

// F2: a card whose stock disagrees with opening + receipts - issues gets
// the computed stock under a record lock, with an incident-log line. True
// when the card was repaired.
bool NAPRAW_STAN();

// F3: where a copy of cards may be written. The name must lie in the data
// directory's export folder ("export\..."), ".dbf" is added when missing,
// and a program table or index is never a target. Empty with the reason
// in `blad` otherwise.
std::string CEL_KOPII(std::string_view wpisany, std::string& blad);
// Copies the matching cards (warehouses in `magazyny`, blank all) to `cel`.
// Returns the number copied, -1 on failure.
int KOPIUJ_KARTY(std::string_view cel, std::string_view magazyny, const WarunkiAs& w,
                 std::string_view dostawca);

// Scanner mode: stores a barcode on the current card; a code another card
// carries is refused with "MASZ JUZ TAKI KOD !".
bool ZAPISZ_KOD13(std::string_view kod);

// The staleness mark of the browser for a card with stock: "\xB1" when the
// last sale is more than 60 days ago or none (or no receipt date), "M"
// after 30 days, "t" after 7, blank otherwise.
std::string ZNAK_ROTACJI(double ilosc, const Date& data_sd, const Date& data_pz, const Date& dzis);

}  // namespace velt::registers
