#pragma once
// The document screens: the document cycle (header, lines, finishing), the
// header entry with its field checks, the line browser and the month's
// document list. The working document lives in core/document.h (and the
// partner's data in the partner register's working copy); the arithmetic,
// reservations, numbering and posting are trade's, called from here.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"

namespace velt::documents {

// ---- The document cycle ----

// DBU_DOW: a cycle of documents in mode 0 (new), 1 (view) or 2 (correction)
// until the header is left with Esc. With a type and a number the cycle
// runs for that one document only.
void DBU_DOW(int mode = 0, std::string_view rd = {}, std::string_view nrd = {});

// A new document another module asks for (the collective invoice of the
// settlement screen): its type (when the dictionary has it), partner and
// remark fill the empty header, which the operator still confirms; the
// cycle ends after that one document. A caller that also fills "dd" first
// sets M_NAZWA to "()": the lines are kept, the header is accepted at once,
// and the mark is cleared when the cycle ends.
struct ZadanyDowod {
  std::string rd, odb, uwagi;
};
inline std::optional<ZadanyDowod> ZADANY_DOWOD;
// "()" while a caller of the cycle has prepared the lines in "dd" itself:
// they are kept through the header, and the cycle ends after that one
// document and clears the mark.
inline std::string M_NAZWA;

// ---- The remark's command words ----

// The command words: the file importers, the collector, templates,
// opening stock, orders, exchange files and the stock builders are in
// importy.h; the issue notes and templates over the month's tables in
// polecenia.cpp. Each fills "dd" and says what failed.

// Alt-I in the lines: scanner and shop entry types each quantity instead of
// one piece per scan, for the rest of the run.
inline bool SKANER_WYLACZONY = false;
// The builder the first remark of a new document calls for, empty for none.
std::string POLECENIE_UWAG();
// Runs it (with its question) in mode 0; false ends the cycle.
bool POLECENIA_UWAG();

// ---- Parked documents ----

// The parking directory: "rob\odl" + workstation, with "KELNER.TXT" the
// operator's "rob0\" + operator number.
std::string KATALOG_ODLOZONYCH();
// Alt-O in the lines of a new document: its lines and header are put in
// the parking directory, its reservations released and "dd" emptied. True
// when parked (the line browser then closes).
bool ODLOZ_DOWOD();
struct DowodOdlozony {
  std::string plik;  // the name of its two files, without extension
  std::string rd, nrd, odb, nodb;
  Date data;
  double wartosc = 0;
};
// The parked documents of this workstation (of this operator with
// "KELNER.TXT"), oldest first.
std::vector<DowodOdlozony> LISTA_ODLOZONYCH();
// Takes a parked document up: lines into "dd" dated with the header's date
// (a purchase in the open period keeps its own, others take the default),
// their goods reserved again, the header variables set; the parked files
// are removed. False (said) when it could not be read.
bool PODEJMIJ_DOWOD(const DowodOdlozony& d);
// The type "!!": "dd" emptied, the parked documents listed; true when one
// was taken up.
bool ODLOZONE();

// ---- Header ----

// EKRAN: draws the document screen and runs the header entry. For a given
// document, or for lines the caller prepared, the form is accepted at once
// (only the field checks run). False when the header was left (Esc, a
// refused correction).
bool EKRAN(int mode, std::string_view rd = {}, std::string_view nrd = {}, bool prepared = false);
// Row 24 (and on purchases row 23) of the line browser for the working
// document: its keys by mode, type and payment.
void LEGENDA_POZYCJI();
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
// The due date typed on purchases and "SPZ=" types: the term follows; a
// date before the document's or over 999 days away is refused.
bool SPR_TERMIN();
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

// USTAL_SPZ: the payment of a loaded header that has none: the first
// line's; else on sales the customer card's letter or "G", on purchases "P"
// when the supplier exists, else "G"; otherwise "B". "P" with term 0 gets
// 15 days.
void USTAL_SPZ(std::string_view spz_linii);

// The default date of a header: today inside the open period, else the
// period's last day when today is later, else its first day.
Date DATA_DOMYSLNA();
// The due date from the date and the term.
void USTAL_TERMIN();

// Whether a typed partner code opens the partner picker: one of at most
// J_LEN_P characters, or one typed with leading blanks.
bool KOD_DO_WYBORU(std::string_view wpisany);
// ZO_HELP: the partner picker over the type's register, from the card
// nearest to `poczatek`; the chosen code, empty for Esc (or a failed read,
// said on screen).
std::string ZO_HELP(std::string_view poczatek);

// ---- Currency ----

// The rate of a currency on a date from the rate table "wal" (the newest
// rate dated on or before it); none when the table or the currency is
// missing; the error of a failed read.
Result<std::optional<double>> KURS_WALUTY(std::string_view waluta, const Date& data);
// The currency default of a new sale of a "[EUR]" type (and of an export
// type priced in CENA3): J_WAL (else "EUR") at the table's rate, without
// one 4 ("KURS_EUR.1": 1; export types 1). False when the table could not
// be read (said on screen).
bool WALUTA_DOMYSLNA();
// SPR_WALUTA: the currency of the header ("PLN" or blank: none); with a
// rate table the currency must have a rate, which fills an empty rate.
bool SPR_WALUTA();

// After the header form: the partner's card read again into the header
// (a "SK" prefix before a dashed number cleared on the card, a farmer's
// remark kept in its NOTES; lock of 1 second). False when a write failed.
bool PO_KARCIE();
// The customer's discounts (and with "KIER" in the type the direction) in
// the header of a sale.
void POKAZ_RABATY();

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
// Appends a line of the card mag + indeks with quantity `ilosc` at the
// card's price for the working type (or `cena` when above 0), reserved
// where the type reserves. False (said on screen) when the card is
// missing or busy or the line could not be written; the reservation is
// then given back. A `stawka` (a rate code) replaces the card's rate.
bool DOPISZ_LINIE(const std::string& mag, const std::string& indeks, double ilosc, double cena = 0,
                  const std::string& stawka = {});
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
// 0 none, the count, -9 or -1 for mixed documents; -2 when the lines could
// not be read (said on screen).
int DD_VAT();
// JEST_LIMIT: the credit-limit check with its supervisor approval, asked
// per document and logged. False: over the limit and not approved.
bool JEST_LIMIT(bool z_linii);
// Writes the document's printout into the print file, with the PDF copy of
// offers and types marked "PDF". False when the file cannot be written or
// the printout was stopped with Esc (then no PDF copy is made).
bool WYDRUK_DOWODU(const std::string& plik);

// ---- The month's document list ----

// The list's work table: "rob\dowod" + workstation, alias dowod1, made
// afresh for every listing. It has the fields of the month's headers, plus
// DOWOD_REK6 (the header's record in "dowod"), ZAP2 (the header's own ZAP),
// the card's KOMU, KIER, AUTO, TRASA, E_MAIL where the headers lack them,
// and UWAGA_LIST (why a row is marked); ZAP holds the list mark.
inline constexpr int kSlotListy = 61;

// A listed document: a row of the work table.
struct WierszListy {
  std::uint32_t rekord = 0;  // DOWOD_REK6: the header's record in "dowod"
  std::string rd, nrd, odb, nodb, spz, mag, oper, r_p, s_z, kto;
  Date data;
  double netto = 0;         // the value shown (NETTO per kind)
  std::string zap2;         // the header's own ZAP
  bool zaznaczony = false;  // ZAP: the list mark
  // A header that fails its own checks ("zla data", "nieznany typ"), one
  // whose lines or card could not be read, or a duplicate.
  std::string uwaga;
  // Keeper, car and direction of the header, or of the customer's card when
  // the header has none (a transfer order's keeper is the bank part of the
  // partner's account); the card's route and e-mail, the tax number.
  std::string komu, auto_, kier, trasa, e_mail, regon;
  std::string waluta, adres;  // the header's currency and delivery address
  std::string ksef_tn;        // the header's e-invoice mark ("T": generated)
};

// The work table's file name, without extension.
std::string PLIK_LISTY();
// The open work table, nullptr when no list is open.
xbase::WorkArea* TABELA_LISTY();
// Creates the work table afresh and opens it (exclusive) in kSlotListy;
// false (said) when it could not be made.
bool ZALOZ_TABELE_LISTY();
// Closes it (the marks go with it).
void ZAMKNIJ_TABELE_LISTY();
// The row of the work table's current record.
WierszListy WIERSZ_LISTY(const xbase::WorkArea& t);
// Every row of the open work table, in its order.
std::vector<WierszListy> WIERSZE_LISTY();
// Sets or clears the mark of the work table's current row; false (said)
// when it could not be written.
bool ZAZNACZ_WIERSZ(bool znak);

// The filter form of the list; empty fields do not filter.
struct FiltrListy {
  std::string rd = "   ";                         // "FILTR dla rd    "
  std::string odb = std::string(8, ' ');          // "Kod kontrahenta:"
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
// each one generated is marked in the list's work table. The count
// generated.
int KSEF_WSZYSTKIE();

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

// The "+" marking: every row of the work table of that date (empty: any),
// payment method, operator, car and keeper (blank: any) is marked, the
// others unmarked; the count.
int ZAZNACZ(const Date& data, std::string_view spz, std::string_view oper,
            std::string_view auto_ = {}, std::string_view komu = {});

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
// Builds the work table of a day (or of a type when `rd` is given) from the
// month's headers; duplicates are reported, never removed. The count of
// rows, -1 when the table could not be made or written (said).
long BUDUJ_LISTE(const Date& dzien, std::string_view rd = {}, const FiltrListy& filtr = {});
// The same, returning the rows listed.
std::vector<WierszListy> KOP_DDMMRR(const Date& dzien, std::string_view rd = {},
                                    const FiltrListy& filtr = {});
// Enter in the list: a trade document's printout in the preview (a PDF
// kept of it before set aside while a new one is written, and put back
// when none is); a cash document's form again, as a copy. False (said)
// when it could not be read or written.
bool WYDRUK_Z_LISTY(const WierszListy& w);
// KAS_RAP: deletes the document of a row (key F8, Ctrl-F8 or the marked
// rows with Shift-F8); true when the row was removed.
bool KAS_RAP(const WierszListy& w, int klawisz, bool pytaj = true);

}  // namespace velt::documents
