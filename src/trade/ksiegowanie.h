#pragma once
// Posting: what a document does to stock, to its partner's turnover and to
// the settlement register, and the posting unit that writes it all or
// nothing.
//
// The effect functions are the only place that knows what a line does to a
// stock card and what a document does to its partner; posting applies them
// with sign +1, opening a correction, deletion from the month's list and the
// cancellation of issue notes with sign -1.
//
// The posting unit (REP_DOW_WITH_D, the correction's take-out in
// REP_D_WITH_DOW, KASUJ_DOWOD, KASUJ_WZ):
//   1. every record to change is locked first: the type's "slow" record, each
//      stock card (and transfer target), the partner, the settlement entry;
//      bounded retries (30 s for the type, 15 s for the others). A lock not
//      obtained writes nothing, releases what was taken and names the busy
//      record in the result (and on screen);
//   2. the changes are computed in memory from the locked records;
//   3. the workstation's journal "rob\dz" + workstation + ".txt" is written
//      with the document and every planned change, and flushed to disk;
//   4. the changes are applied, then noted done together in the journal;
//   5. the tables are flushed, the journal removed, the locks released.
// At start, DZIENNIK_PRZY_STARCIE finishes what a journal records: changes
// not noted done are applied, each exactly once (an update whose fields
// already hold their new values, or an append whose key is there, counts
// as done; until then no other workstation may lock the records the
// journal still owes, see detail::PILNUJ_REKORDOW), so a document is
// either wholly posted or, when the journal was not complete, wholly
// absent. A unit that failed after its journal was written is finished
// the same way before the workstation's next unit. A correction taken out
// of the books keeps its original in the journal until it is posted again;
// a start that finds it posts the unchanged original back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/xbase/record.h"
#include "trade/typy.h"

namespace velt::trade {

// ---- Effects ----

// The stock fields of one card as posting moves them.
struct StanKarty {
  double ilosc = 0, b_p_i = 0, b_r_i = 0, b_r_i_sd = 0, b_p_w = 0, b_r_w = 0;
  double rezerwa0 = 0;
  double cena0 = 0, cena_pz = 0;
  double ilosc_sd = 0, ilosc_pz = 0, tez_pz = 0;
  double b_bo_i = 0, b_bo_w = 0;  // the month's opening, read only
  Date data_pz, data_sd, data_bo;
  std::string s_z_pz, rd_pz, nrd_pz, odb;
  std::string podgrupa;  // "W   "/"U   ": service cards, stock untouched
};
StanKarty STAN_Z_REKORDU(const xbase::Record& karta);
// Writes the fields back into a card record (fields the table lacks are
// skipped); the first value too wide for its field is returned.
Status STAN_DO_REKORDU(const StanKarty& s, xbase::Record& karta);

// What posting needs of the document besides its lines.
struct NaglowekKsiegowania {
  std::string rd, nrd, odb, spz;
  Date data;
  double tez = 0;
  double kurs = 0;   // 0 or 1: zloty
  bool nowy = true;  // a new document (KLUCZ 0), not a correction
  std::string odbiorca;
};

// One line as posting reads it (from "dd" or "dow").
struct LiniaKsiegowania {
  std::string mag, indeks, lp, odb;
  double ilosc = 0, cena = 0, cena0 = 0;
  double podatek = 0, wartosc = 0;
  std::string nb, podatek0;
};

// The card's average from the value of its stock, as a posting unit that
// moved the card ends: NEWROUND((B_BO_W + B_P_W - B_R_W) / ILOSC, 4) for a
// positive stock of a card whose opening is not negative and whose stock
// is its opening plus its movements (a negative result leaves the average
// as it was); 0 in the services and costs
// warehouses; nothing with book prices (J_ODCH "T"). The recalculation of
// the month values each card the same way at the end of each document, so
// that posting and the recalculation reach the same averages.
void WYCEN_KARTE(StanKarty& k, std::string_view mag);

// The stock effect of one line on its card, sign +1 (posting) or -1
// (reversal). Receipts and purchase corrections add, issues, transfers and
// sale corrections take out; posting values receipts at store::receipt_average
// and sets the receipt data; the reversal takes the receipt's value out of
// the average again (when stock remains), other prices stay. The
// reservation is not touched here (see rezerwacje.h). `cel` is the target
// card of a transfer (receives the quantity at the line's cost). Returns
// the line's purchase price after posting (the receipt price, or the card's
// average for issues). Nothing happens for types that leave stock alone or
// for service cards.
double EFEKT_LINII(const TypDowodu& typ, const NaglowekKsiegowania& nag,
                   const LiniaKsiegowania& linia, int znak, StanKarty& karta,
                   StanKarty* cel = nullptr);

// The settlement amounts of a posted document.
struct Rozrachunek {
  double obwn = 0, obma = 0;  // debit and credit of the entry and of the turnover
};
// ILE_WPLACA's arithmetic for the settlement entry: the amount (sale NETTO
// + VAT, otherwise the total) goes to debit for issues, transfers and sale
// corrections and to credit for receipts and purchase corrections, less the
// farmer's deduction; the amount paid at once to the other side.
Rozrachunek EFEKT_DOKUMENTU(const TypDowodu& typ, double kwota, double wplata,
                            double potracenie = 0);

// What a settlement entry (a fa_N record) adds to its partner's turnover, in
// zloty: its OBWN and OBMA, except that in a currency (KURS not 0 or 1) a
// sale's amounts are taken times the rate when the currency table exists,
// and a purchase with a currency amount (DOLAR) credits ROUND(DOLAR x rate,
// 2). Posting adds it, taking the document out of the books subtracts it,
// so the two always agree.
Rozrachunek OBROT_WPISU(const TypDowodu& typ, const xbase::Record& wpis, bool tabela_walut);

// The deduction withheld from a farmer's purchase ("ROLNIK" types, unless
// the marker "ROLNIK.---" exists): 0.1 % of a positive net, rounded to the
// grosz (to whole zloty with "ROLNIK.RR0"), when the farmer-invoice rule
// applies: always before its start date `od` (and when the date is the
// default 01.01.2001), from it on only for nets of at least 500. 0 otherwise.
double POTRACENIE_ROLNIKA(const TypDowodu& typ, double netto, const Date& data, const Date& od);

// ---- Credit limit ----

// JEST_LIMIT's arithmetic: the excess of the customer's balance plus the
// document over its limit, BOWN + OBNAWN + OBWN + total - (BOMA + OBNAMA +
// OBMA + KREDYT); 0 or less is within the limit. nullopt when the check
// does not apply (no positive limit, not a new sale to a customer on
// credit, type "FE", payment "H").
std::optional<double> NADWYZKA_LIMITU(const TypDowodu& typ, std::string_view spz,
                                      const xbase::Record& partner, double total);

// ---- The posting unit ----

// An issue note (or receipt) a new document replaces.
struct NotaWz {
  std::string rd, nrd;
  Date data;
  double wartosc = 0;
};

struct WynikKsiegowania {
  bool ok = false;
  std::string zajety;  // the busy record: "typ FV ", "karta 1 A1      ", "kontrahent ODB1    "
  std::string blad;    // another failure (a table not written), already shown
};

// REP_DOW_WITH_D + ILE_WPLACA: posts the lines of "dd" (slot 4) with the
// header of the working document (M_RD, M_NRD, M_DATA, M_ODB, M_SPZ, M_TEZ,
// the other M_* of core/document.h, KLUCZ, DRUK_F, M_WARTOSC, M_WPLATA).
// The number is taken inside, under the type's lock, when the document has
// none (DRUK_F false); a printed number raises the counter when lower; a
// number meanwhile taken by another document moves to the next free one
// ("Zmienilem numer !!"). Writes the header (dowod), the lines (dow,
// renumbered from "  1"), the stock cards, the settlement entry (fa_N) and
// the partner's turnover, releases this workstation's reservations, and
// empties "dd". Pro formas only empty "dd". On failure nothing is written
// and "dd" is kept.
// `noty`: the issue notes a new document replaces (NOTY_WZ), cancelled in
// the same unit as KASUJ_WZ cancels one; a note gone, under correction or
// invoiced meanwhile refuses the posting (said), so that the goods leave
// once.
WynikKsiegowania REP_DOW_WITH_D(const std::vector<NotaWz>& noty = {});

// REP_D_WITH_DOW: loads M_RD + M_NRD into a fresh "dd" and its header into
// the M_* variables. KLUCZ 1 (view) changes nothing. KLUCZ 2 (correction):
// refused when the remark carries the correction marker (operator "0" is
// warned and continues); otherwise the document is taken out of the books
// as one posting unit: the settlement entry deleted and the turnover
// reversed, the header marked (ZAP "2", correction marker) and deleted,
// each line's stock effect reversed and its positive issue quantities
// reserved again, the lines deleted. The settled-document guard (the entry
// gone from fa_N) is the screen's: call it before. False when the document
// is missing ("1. Nie ma juz dowodu"), a record is busy, or a write failed.
WynikKsiegowania REP_D_WITH_DOW();

// The correction being left without posting (Esc, then No): the unchanged
// original kept in the journal is posted back, and "dd" emptied.
WynikKsiegowania PRZYWROC_KOREKTE();
// Whether this workstation holds a document taken out for correction.
bool JEST_KOREKTA_W_TOKU();

// KAS_RAP's table part: deletes a posted document by applying posting's own
// effects with sign -1 (stock, turnover, settlement entry), then its lines
// and header. Refused while the header carries the correction marker.
// Posting then deleting leaves every table as it was (deleted records
// aside).
//
// REP_D_WITH_DOW's correction, KASUJ_DOWOD and KASUJ_WZ lock the header
// first and read the document again under that lock: of two workstations
// taking the same document out at once, the second finds it gone ("Nie ma
// juz dowodu") and changes nothing.
WynikKsiegowania KASUJ_DOWOD(std::string_view rd, std::string_view nrd);

// ---- Issue notes replaced by an invoice ----

// Whether the remark's note variants ("▒", "^", "WZ ", "SD") may build the
// lines of a new document of this type: sales, and internal documents that
// take the goods out (issues, transfers). Any other type would take or give
// the notes' goods a second time.
bool NOTY_NA_TYP(const TypDowodu& typ);
// Whether posting a new document of this type cancels the notes its remark
// names: its own lines then issue the goods. Not on sales while J_FVZMIENI
// is "N" (the notes keep issuing them).
bool KASUJE_NOTY(const TypDowodu& typ);

// The issue notes the remark names ("WZ 12,13"; also "SD" receipts and, on
// types with "KASUJ_WZ"/"K_WZ"/"KASUJ_ZZ", other referenced types) that
// may be cancelled: same partner, not already invoiced (R_RD empty), in the
// month. A remark "SD 12,13" names receipts only; those sold without a
// partner (blank or a placeholder code) count as the partner's too.
std::vector<NotaWz> NOTY_WZ(std::string_view odbiorca, std::string_view odb,
                            const TypDowodu& typ_faktury);
// KASUJ_WZ: cancels one note for the invoice rd_f + nrd_f: R_RD/R_NRD set,
// each line's stock effect reversed, lines and header deleted; one posting
// unit, one incident-log line. Refused (said) when the note, read again
// under its header's lock, is gone, under correction or already invoiced.
WynikKsiegowania KASUJ_WZ(const NotaWz& nota, std::string_view rd_f, std::string_view nrd_f);

// ---- Start ----

// Finishes what this workstation's journal records (see above), then
// releases its leftover reservations. Call with the period's tables open,
// before the line buffer is used. False when a journal could not be
// finished (told on screen; the journal is kept for the next start).
bool DZIENNIK_PRZY_STARCIE();

// The journal's file name for this workstation: "rob\dz01.txt".
std::string PLIK_DZIENNIKA();

// The correction marker: three characters of code 5 in front of the remark.
inline const std::string kZnacznikKorekty = "\x05\x05\x05";

// Test seam: called after each change applied by the posting unit with its
// running number, before the journal notes it done (a test kills the
// process there).
inline void (*PO_ZMIANIE)(int n) = nullptr;

}  // namespace velt::trade
