#pragma once
// The partner registers: customers (zo), suppliers (zd), employees (zp),
// other partners (zf) and notes (zn), all of one shape. A card is read into
// the program-wide M_* variables, edited and written back; document entry
// uses the same variables for the partner of a document.
//
// The registers are open in their fixed slots (zo 3, zd 103, zp 104,
// zf 203, zn 204) while the program works; the routines here select the
// slot they need.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.h"
#include "platform/xbase/workarea.h"

namespace velt::registers {

// ---- The registers ----

struct Rejestr {
  int numer;                // 1 customers ... 5 notes (the menu's K_KONTRAHENCI)
  std::string_view tabela;  // catalogue key and alias: "zo"
  char kto;                 // register letter of documents and settlements: 'O'
  int slot;
  std::string_view tytul;      // title of the register screen
  std::string_view naglowek;   // heading of the name column
  std::string_view brak_praw;  // named permission that refuses it: "-RO"
};
// Register 1-5; anything else gives the customers.
const Rejestr& REJESTR(int numer);
// Register of a document type's KTO letter ("D", "P", "F"; any other: customers).
const Rejestr& REJESTR_KTO(char kto);

// ---- The working copy of a card ----

inline std::string M_ODB(8, ' ');
inline std::string M_NODB(50, ' ');
inline std::string M_NODB1(50, ' ');
inline std::string M_NODB2(50, ' ');
inline std::string M_UODB(25, ' ');
inline std::string M_KODB(6, ' ');
inline std::string M_MODB(20, ' ');
inline std::string M_BODB(30, ' ');
inline std::string M_NRBO(40, ' ');
inline std::string M_NIP_KRAJ(2, ' ');
inline std::string M_REGON(13, ' ');
inline std::string M_NIP1(1, ' ');
inline std::string M_TRASA(8, ' ');
inline std::string M_MIEJSCE(60, ' ');
inline std::string M_MIEJSCE2(60, ' ');
inline std::string M_TEL(20, ' ');
inline std::string M_NOTES(60, ' ');
inline std::string M_K_E(1, ' ');
inline std::string M_KIER(3, ' ');
inline std::string M_SPZ(1, ' ');
inline double M_TEZ = 0;
inline double M_RABAT = 0;
inline double M_RABAT2 = 0;
inline double M_RABAT3 = 0;
inline double M_KREDYT = 0;
inline double M_KARENCJA = 0;
inline double M_TARGET = 0;
inline std::string M_PLATNIK(8, ' ');
inline std::string M_REGION(8, ' ');
inline std::string M_KOMU(8, ' ');
inline std::string M_KOD_POD(13, ' ');
inline std::string M_AUTO(8, ' ');
inline double M_POZIOM = 0;
inline std::string M_STOPA(8, ' ');
inline double M_KOPIE = 0;
inline std::string M_RD(3, ' ');
inline Date M_R_DATA;
inline std::string M_E_MAIL(40, ' ');
inline std::string M_E_UWAGI(50, ' ');
inline double M_ILOSC = 0;
inline double M_URLOP = 0;
inline Date M_DATA_KON;
inline Date M_DATA_KO2;
inline std::string M_NR_INI(1, ' ');
inline Date M_DATA_INI;

// Empties the working copy (texts blank at their widths, numbers 0).
void ZO_ZER();
// Copies the current card of the selected table into the working copy.
void ZO_READ();
// Writes the working copy into the current card of the selected table
// (record lock of 30 seconds): the tax number rules, the audit mark, the
// payment term rule. False after "Nie zapisalem - kartoteka zajeta" when
// the lock was not obtained.
bool ZO_REP();

// ---- Balances ----

// S = (BOWN + OBNAWN + OBWN) - (BOMA + OBNAMA + OBMA) of the current card.
double SALDO(const xbase::WorkArea& area);
// The two balance columns: S in the first when S >= 0, -S in the second
// when S < 0; 10 characters each, blank when zero.
std::pair<std::string, std::string> SALDO_WN_MA(double saldo);
// Whole balance including later-dated turnover is zero and there is no
// turnover this month: the card may be deleted.
bool MOZNA_SKASOWAC(const xbase::WorkArea& area);

// ---- Audit marks ----

// The mark and date a card gets when it is saved: a new card "N" and
// today; a changed one "A" and today unless it carries "N" of today;
// otherwise as it was.
std::pair<std::string, Date> ZNAK_ZMIANY(std::string_view nr_ini, const Date& data_ini, bool nowa,
                                         bool zmieniona, const Date& dzis);

// ---- Screens ----

// The register screen of register 1-5. False when refused ("Brak praw -R")
// or the table is not open.
bool DBU_ZO(int numer);

// ---- Document entry ----

// The partner panel of a document header, as it is left.
struct PanelKontrahenta {
  char kto = 'O';         // the document type's KTO
  int klucz = 0;          // 0 new document, 1 view, 2 correction
  bool zmieniony = true;  // the panel was opened for a new or changed partner
  int klawisz = 13;       // the key that left it
  std::string opis;       // the type's OPIS
  std::string odbiorca;   // the document's recipient text
  bool rabat_wpisany = false;
};
enum class WynikPanelu {
  kBezZmian,        // nothing to do
  kBezKontrahenta,  // empty code: the document has no partner
  kZostan,          // empty name: stay in the panel
  kZapisany,        // the card was created or updated
  kIstniejacy,      // the tax number belongs to another card, which was taken
  kBlad,            // the card could not be written
};
// Creates or updates the card of the partner typed on a document header
// (M_ODB, M_NODB, ... typed) and takes the card's KIER, K_E and KOMU.
// With `created`, whether kZapisany made a new card (not an update).
WynikPanelu SPR_NODB(const PanelKontrahenta& panel, bool* created = nullptr);

// Finds the partner of the typed tax number (M_REGON, M_NIP_KRAJ) for a
// document header whose code is still empty; fills M_ODB and the card's
// number and prefix. True when a card was found (or taken from an earlier
// month).
bool SPR_NIP(char kto, const Date& data_dokumentu);

// The partner's name (and second line) as two print lines of 43.
std::pair<std::string, std::string> NOWE_M_NODB(std::string_view nodb, std::string_view nodb1);

// ---- Batch operations of the register screen ----

// Changes a partner's code in every month of the current and the previous
// year (register 1-4). Every month is opened exclusively first; when one
// cannot be, "Problem z " + file and nothing is changed. An existing new
// code merges the two cards. Logged in the incident log.
bool ZMIEN_KOD(int numer, std::string_view stary, std::string_view nowy);

// Customers with no sales for `miesiecy` months (their codes, in code order).
std::vector<std::string> NIEAKTYWNI(int miesiecy);
// Deletes the listed customers whose balance fields are all zero and who
// have no settlement record. Returns the count.
int SKASUJ_KLIENTOW(const std::vector<std::string>& kody);
// Deletes the customers without a tax number and with a zero balance,
// keeping those with settlement records. Returns the count.
int SKASUJ_BEZ_NIP();

// Fills the four registers from the previous month's (Alt-U). False when a
// read or write failed (shown); the cards filled before it stay filled.
bool AKTUALIZUJ_Z_POPRZEDNIEGO();

// Personal-data protection of one partner in every month since January
// 1995: option 1 scrambles (or, on a scrambled card, restores), option 2
// overwrites with "X". False when refused.
bool OCHRONA_DANYCH(int numer, std::string_view kod, int opcja);
// The reversible scrambling of one text: XOR with "1" on every character;
// the name carries byte 01 in front while scrambled.
std::string SZYFRUJ_TEKST(std::string_view text);

// The register list into the workstation's print file (visible cards of the
// selected register in their current order).
bool DRUK_ZO();

// An envelope for the current card of the selected register into the
// workstation's print file: 1 with the company as sender printed in the
// corner, 2 the addressee alone (envelopes with the sender printed).
bool DRUK_KOPERTA(int opcja);

// ---- Copies out of the customer register ----

// The file a copy of the customer cards goes to, from the name the operator
// typed ("A:", "C:\TEMP\PIWO.DBF"): a name without ".DBF" is a directory
// and gets "zo.dbf"; drive letters go through the drive map. Nothing, with
// the message in `blad`, for a drive that is not ready, a name with "..",
// a root without a drive, a name leading out of its drive's directory, or
// one that would overwrite a table of this installation.
std::optional<std::filesystem::path> CEL_ZO(std::string_view wpisany, std::string& blad);
// Copies the customer cards of a keeper and a direction (blank: any) to a
// new table of the register's layout at the typed target (Ctrl-F3). The
// count, or -1 after the refusal's message or, on a write error, two tones.
int KOPIUJ_ZO(std::string_view komu, std::string_view kier, std::string_view cel);
// Copies a keeper's customer cards, their documents (headers and lines) and
// settlement records, month by month from January of the year 360 days
// before the current period, into the month tables of the installation in
// the typed directory (Shift-F6). The keeper's customers are those whose
// card carries the keeper now or in that month. Months the target lacks
// are skipped; a table missing in an existing target month is created with
// its indexes. What the target already holds (a card's code, a document's
// type and number, an identical settlement record) is not copied again.
// The count, or -1 after a message.
int KOPIUJ_OPIEKUNA(std::string_view komu, std::string_view katalog);
// The cards of the selected register's area `a` that `bierz` accepts (in
// its order and filter) written for a spreadsheet: a table of the partner
// columns in the directory "EXCEL", named from `nazwa` (letters, digits and
// "-_!# " kept) with the extension ".XLS". The count, or -1 (a name with
// nothing left, or a write error, which sounds twice).
int EXCEL_ZO(xbase::WorkArea& a, std::string_view nazwa,
             const std::function<bool(const xbase::WorkArea&)>& bierz);
// Saves the customer register as "zoo" in the data directory (Shift-F5, 1).
bool ZAPISZ_ZOO();
// Puts the keeper codes saved in "zoo" back onto the cards of the same
// codes (Shift-F5, 2). The number of cards changed, -1 without a usable zoo.
int ODTWORZ_ZOO();

// ---- Hooks set by the layers above ----

// Shows the message of a key whose routine is not built yet.
inline std::function<void(const std::string& option)> ZO_NIEDOSTEPNE;
// Previews (or prints) the workstation's print file.
inline std::function<void()> ZO_VIEW_DRUK;
// The settlement keys of a card (register letter, partner code), served by
// the settlements; false when the option is not theirs.
inline std::function<bool(const std::string& option, char kto, const std::string& odb)>
    ZO_ROZRACHUNKI;

}  // namespace velt::registers
