#pragma once
// The document screens: the document cycle (header, lines, finishing), the
// header entry with its field checks, the line browser and the month's
// document list. The working document lives in core/document.h (and the
// partner's data in the partner register's working copy); the arithmetic,
// reservations, numbering and posting are trade's, called from here.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace velt::documents {

// ---- The document cycle ----

// DBU_DOW: a cycle of documents in mode 0 (new), 1 (view) or 2 (correction)
// until the header is left with Esc. With a type and a number the cycle
// runs for that one document only.
void DBU_DOW(int mode = 0, std::string_view rd = {}, std::string_view nrd = {});

// ---- Header ----

// EKRAN: draws the document screen and runs the header entry. For a given
// document the form is accepted at once (only the field checks run).
// False when the header was left (Esc, a refused correction).
bool EKRAN(int mode, std::string_view rd = {}, std::string_view nrd = {});
// PUSTY_NAG: the defaults of an empty header; with `sprawdz` the type is
// validated too. False when the default type is blocked.
bool PUSTY_NAG(bool sprawdz = false);
// ED_NAG: the header entry form; true when accepted, false when left.
bool ED_NAG(int param = 0);
// Shows the loaded header's values in their places.
void SAY_PELNY_NAG();
// Row 0 of the document screen for the cycle's mode.
std::string TYTUL_EKRANU(int mode);

// The field checks, each true when the field is accepted.
bool SPR_RD();
bool SPR_NRD();
bool SPR_DATA(bool gora = false);
bool SPR_SPZ(bool gora = false);
bool SPR_TEZ();
bool SPR_MAG(bool gora = false);
bool SPR_ODB();
bool VAT_NODB(int klawisz = 13);
bool VAT_REGON();
bool FV_RU_(bool gora = false);

// The guards on calling up a posted document for correction (mode 2), in
// order: an e-invoice already generated, a fiscal receipt, a blocked
// warehouse document, the date, the rights with the correction password.
// False when refused.
struct StanDowodu {
  std::string ksef_tn;    // the header's KSEF_TN
  std::string operator_;  // the header's OPERATOR mark
};
bool STRAZ_POPRAWY(const StanDowodu& d);
// The correction password (a program parameter, kept hashed), every answer
// logged with what it was for; a wrong one gets "NIE POZWOLE NA KANTY".
bool HASLO_POPRAWY(std::string_view co);
// Whether a document of `data` lies in the short correction window of an
// operator without right 1 under "POPRAWA.TXT": from yesterday (two days
// back on a Monday) to two days ahead of `dzis`.
bool DATA_DO_POPRAWY(const Date& data, const Date& dzis);

// The default date of a header: today inside the open period, else the
// period's last day when today is later, else its first day.
Date DATA_DOMYSLNA();
// The due date from the date and the term.
void USTAL_TERMIN();

// NOWY_ODB: the partner panel (new or changed partner); false when left
// with Esc on a sale invoice without name or tax number.
bool NOWY_ODB();

// The net/gross change of a document whose type changed with lines in
// "dd": every line takes the new type's identity and basis and is
// recomputed by the line arithmetic. False when "dd" could not be written.
bool ZMIEN_PODSTAWE_LINII(const std::string& stara_nb, const std::string& nowa_nb);

// ---- Partner check and the duplicate supplier invoice ----

// INFO_D_W: overdue invoices of the partner (all cards of its tax number),
// the sale blocks of the card; false ends the cycle.
bool INFO_D_W();
// The duplicate supplier-invoice check of a new purchase; false ends the
// cycle (the operator answered No).
bool DUPLIKAT_ZAKUPU();
// The remark's key used by the duplicate check: its first 15 characters
// followed by the non-blank characters of positions 16 to 25.
std::string KLUCZ_UWAG(std::string_view uwagi);

// ---- Lines ----

// MYDOW: the line browser over "dd" at rows 10-22; returns when the
// document was posted, abandoned or left.
void MYDOW();
// DOGET: the entry of the current "dd" line at screen row `wiersz`; the
// key the browser acts on next (0 none, 24 down).
int DOGET(int wiersz);
// KASUJ_POZYCJE: deletes the current "dd" line for a reason ("P" empty
// index, "Z" goods refused, "I" quantity refused, "C" price refused, "X"
// by key), gives its reservation back and renumbers the rest.
bool KASUJ_POZYCJE(const std::string& powod);

// A barcode as typed: a weighed-goods code (prefix J_KOD13W "28", "20" or
// "25", or "27" while it is one of those) carries the quantity in its digits
// 8-12 ("27": 7-12) in thousandths, rounded to 2 decimals when J_I3 is "2",
// and stands for the goods by its first 7 ("27": 6) characters.
struct KodKreskowy {
  std::string kod;   // the code to look the card up by
  double ilosc = 0;  // the quantity in a weighed code, else 0
  bool wagowy = false;
};
KodKreskowy KOD_WAGOWY(std::string_view kod, std::string_view prefiks, std::string_view i3);

// The free index of a receipt line typed as "WOLNY" or "-": from
// (seconds + 1, clamped to 1..60) x 150 + 999 down to 1000, then up to 9999,
// the first "NNNN" + 4 blanks that `zajety` says is not used; "" when none.
std::string WOLNY_INDEKS(int sekundy, const std::function<bool(const std::string&)>& zajety);

// ---- Finishing ----

// WYJSCIE: the leaving dialogue (auto "T": post without asking). True when
// the browser is to close.
bool WYJSCIE(std::string_view automat = {}, bool esc = false);
// The F5/Alt-W finishing: checks, number, printout into the print file,
// optional automatic posting. True when the browser is to close.
bool DRUKUJ_DOWOD(bool podglad);
// DOW_POPRAWNY: the final check before posting.
bool DOW_POPRAWNY();
// DD_VAT: the sale lines of doubtful VAT codes, written to the print file;
// 0 none, the count, -9 or -1 for mixed documents.
int DD_VAT();
// JEST_LIMIT: the credit-limit check with its supervisor approval, asked
// per document and logged. False: over the limit and not approved.
bool JEST_LIMIT(bool z_linii);
// Writes the document's printout into the print file. False when the file
// cannot be written.
bool WYDRUK_DOWODU(const std::string& plik);

// ---- The month's document list ----

// A listed document: a copy of its header with the list's own values.
struct WierszListy {
  std::uint32_t rekord = 0;  // DOWOD_REK6: the header's record in "dowod"
  std::string rd, nrd, odb, nodb, spz, mag, oper, r_p, s_z, kto;
  Date data;
  double netto = 0;         // the value shown (NETTO per kind)
  std::string zap2;         // the header's own ZAP
  bool zaznaczony = false;  // ZAP: the list mark
  std::string uwaga;        // a header that fails its own checks, or a duplicate
  // Keeper, car and direction of the header, or of the customer's card when
  // the header has none; the route and the tax number.
  std::string komu, auto_, kier, trasa, regon;
  std::string ksef_tn;      // the header's e-invoice mark ("T": generated)
  bool typ_ksef = false;    // the type's documents are reported as e-invoices
};

// The filter form of the list; empty fields do not filter.
struct FiltrListy {
  std::string rd = "   ";               // "FILTR dla rd    "
  std::string odb = std::string(8, ' ');  // "Kod kontrahenta:"
  std::string operatorzy = std::string(10, ' ');  // "Nr operatorow  :"
  std::string komu = std::string(8, ' ');         // "Kod opiekuna   :"
  std::string auto_ = std::string(8, ' ');        // "AUTO           :"
  std::string spz = " ";                          // "Spz            :"
  std::string kier = std::string(3, ' ');         // "Kierunek       :"
  std::string trasa = std::string(8, ' ');        // "Kod grupy/trasy:"
  std::string nip = std::string(30, ' ');         // "NIP            :"
};
// Whether a row passes the filter (the cash-desk rule included).
bool W_FILTRZE(const WierszListy& w, const FiltrListy& f);
// The filter form; false on Esc (nothing is listed).
bool FILTR_LISTY(FiltrListy& f);

// The e-invoice of one listed document, made by the e-invoice writer that
// start-up registers here (with `podglad` through the print preview); true
// when the file was generated. Without a writer the operator is told so and
// nothing changes.
struct DokumentKsef {
  Date data;
  std::string rd, nrd, s_z;
};
inline std::function<bool(const DokumentKsef&, bool podglad)> KSEF_GENERUJ;
// Reads the numbers file of the sending program back into the headers.
inline std::function<void()> KSEF_CSV;
bool KSEF_DOWODU(const WierszListy& w, bool podglad);
// F10: the current row's e-invoice; one already generated is made again
// only after the emergency approval (logged). Updates the row's mark.
bool KSEF_WIERSZ(WierszListy& w);
// Alt-F10: every listed document of a reported type without its e-invoice;
// each one generated is marked in the list. The count generated.
int KSEF_WSZYSTKIE(std::vector<WierszListy>& wiersze);

// The value a list row shows for a header: internal movements the sum of
// their lines' values, purchases NETTO + VAT + RESZTA, sales also
// RESZTA_P, cash documents (warehouse "0") KWOTA, "PR+"/"PR-" WARTOSC0,
// otherwise NETTO + VAT.
struct WartosciNaglowka {
  std::string rd, s_z, mag;
  double netto = 0, vat = 0, reszta = 0, reszta_p = 0, kwota = 0, wartosc0 = 0;
  double suma_linii = 0;  // sum of WARTOSC of the document's lines
};
double NETTO_LISTY(const WartosciNaglowka& n);

// The "+" marking: every row of that date (empty: any), payment method
// and operator (blank: any) is marked, the others unmarked; the count.
int ZAZNACZ(std::vector<WierszListy>& wiersze, const Date& data, std::string_view spz,
            std::string_view oper);

// The explicit repair of a duplicate header of the list (right 1): the
// header record of the row is marked and deleted, and the step logged.
// True when it was removed.
bool USUN_DUPLIKAT(const WierszListy& w);

// The choice " wg. dat " / " wg. rd  ".
void OTB_DOWODY();
// The list of one day of the current period (or, with an archived period
// open, read-only).
void OTB_RAP(bool tylko_odczyt = false);
// The list of one type across the month.
void OTB_RAP_RD();
// Builds the rows of a day (or of a type when `rd` is given) from the
// month's headers; duplicates are reported, never removed.
std::vector<WierszListy> KOP_DDMMRR(const Date& dzien, std::string_view rd = {},
                                   const FiltrListy& filtr = {});
// KAS_RAP: deletes the document of a row (key F8, Ctrl-F8 or the marked
// rows with Shift-F8); true when the row was removed.
bool KAS_RAP(const WierszListy& w, int klawisz, bool pytaj = true);

}  // namespace velt::documents
