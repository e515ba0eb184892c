#pragma once
// Settlements with partners. Every invoice, payment and note posted against
// a partner is an open entry of the month's "fa_N" (slot 7); the partner's
// card keeps OBWN/OBMA, the sums of its open entries in zloty. Settling moves
// entries that cancel out into the settlement journal "fa_nx" (slot 8).
//
// The screen works over a work copy of one partner's entries ("rob\fa_n" +
// workstation number, alias "nn", slot kSlotNn); marks live there only.
// Settling takes every lock first (each marked entry, re-read under its lock
// and checked unchanged, and the partner's card), then writes the journal
// copies, the deletions and the card through the workstation's journal in
// one unit: all or nothing. A batch whose entries another workstation
// settled or changed meanwhile writes nothing, so the card is lowered once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/xbase/record.h"

namespace velt::money {

inline constexpr int kSlotNn = 170;   // the work copy
inline constexpr int kSlotOds = 171;  // the interest table

// ---- The partner of the view and the marked sums ----
inline std::string ZO_KTO;  // register letter "O", "D", "P", "F"
inline std::string ZO_ODB;  // partner code (8)
// Marked entries: counts per side, sums in zloty (LWN, LMA) and in the
// entries' own currency (LWNUSD, LMAUSD).
inline int ILE_WN = 0, ILE_MA = 0;
inline double LWN = 0, LMA = 0, LWNUSD = 0, LMAUSD = 0;

// The zloty value of an entry's amount (its currency at KURS; 0: zloty).
double W_ZLOTYCH(double kwota, double kurs);

// Fills the work copy with the partner's open entries (created anew in the
// workstation's directory, indexed on date + record number). False with
// "Plik ... niedostepny" when it cannot be made or opened.
bool ZO_FA_N(std::string_view kto, std::string_view odb);
// The partner's open entries in zloty: debit and credit.
struct Sumy {
  double wn = 0, ma = 0;
  bool odczytane = true;  // false: a read failed (shown), the sums are partial
};
Sumy SUMY_FA_N(std::string_view kto, std::string_view odb);

// ---- Marks (on the work copy's current record) ----
void ZAZNACZ();           // toggles "X" on the current entry (Space)
void ZAZNACZ_WSZYSTKO();  // "+"
void ODZNACZ_WSZYSTKO();  // "-"
// All marked entries share the first marked one's currency and rate.
bool ZGODNE_KURSY();
// The marked sides are equal (text with 2 decimals, in zloty or currency).
bool STRONY_ROWNE();

// ---- Settling ----
// Settles the marked entries (the batch stamped with now): each copied into
// "fa_nx" and deleted from "fa_N", the card lowered by what moved. `nr_wb`:
// the bank statement number recorded with the batch (blank: none). False,
// with the reason shown, when nothing was written.
bool ROZLICZANIE(std::string_view nr_wb = {});
// The text of a compensation of the marked entries: the last marked
// invoice's code "-" number, else a marked purchase's or compensation's
// text, else "KO " + date.
std::string TEKST_KOMPENSATY();
// Adds a "KO" pair of |LWN - LMA| (in the marked currency) dated today, one
// on the short side marked, one on the other open, and settles the marked
// entries; all in one unit. False when nothing was written.
bool ROZL_KOMPENSATA();
// F10: the whole decision of the settlement screen with its messages;
// `pytaj` answers "Kompensowac ?" (nullptr: the dialog asks).
enum class WynikF10 {
  kMalo,
  kRozliczone,
  kKompensata,
  kNiezgodneKursy,
  kNieZbilansowane,
  kBlad,
  kNie
};
WynikF10 ROZLICZ_F10(bool (*pytaj)() = nullptr);

// ---- Payment documents for the marked entries (F3) ----
// The text listing the marked entries: code "-" number for debit entries,
// the entry's text (12) for credit entries ("RR-" number " z " date for a
// purchase from a farmer), comma separated.
std::string TEKST_ZAZNACZONYCH();
// Records a payment document of code `rd` (KP, KW, PP, NOU, NOO) over the
// marked entries: header, entry and card through the cash documents' save,
// the entry added to the work copy marked so that the sides balance.
// `zapisany` receives the document saved (for its printout).
// `nr_banku`: the company account printed (1-5, 0 the first); `vat_mpp`:
// a split payment order's VAT amount (0 an ordinary order).
struct DowodFinansowy;
bool PP_DODAJ(std::string_view rd, const Date& data, DowodFinansowy* zapisany = nullptr,
              int nr_banku = 0, double vat_mpp = 0);
// The VAT of the marked payable invoices, from their headers in the
// month's "dowod" (an invoice of another month adds nothing).
double VAT_ZAZNACZONYCH();

// ---- The collective invoice (Alt-F3) ----
// The remark of a new invoice that takes over the marked issue notes: "WZ "
// and their numbers, comma separated ("WZ 5,7"); empty when none is marked.
std::string UWAGI_FAKTURY_ZBIORCZEJ();

// ---- Single entries ----
// Deletes the work copy's current entry and its "fa_N" entry (same code,
// number, partner and debit - credit), the text stamped with the operator;
// the totals recomputed. False with "Nie kasowalem." when not found.
bool KASUJ_WPIS();
// Corrects the current entry's amounts and currency in "fa_N" and the work
// copy (and the month's header of the same code, number and partner).
bool POPRAW_WPIS(double wn, double ma, std::string_view waluta, double kurs);
// The rate of an entry corrected into a currency: a new amount of the same
// sign keeps the zloty value (old amount / new amount, at the old rate when
// there was one) unless another rate was typed; otherwise the rate typed.
double KURS_PO_KOREKCIE(double stara, double nowa, double stary_kurs, double wpisany_kurs);

// ---- Compensations ----
// The journal entries a compensation settled: the batch of the half that
// left with them, found from the work copy's current "KO" entry (the other
// half, same text and date, the amounts on the other side). Empty when the
// current entry is not an open compensation or its batch is not found.
std::vector<xbase::Record> KOMPENSATA_WPISY();
// Takes a compensation back: the entries of its batch return to "fa_N",
// both halves go, the card follows; all in one unit. False (said) when the
// batch is not found or a lock is refused.
bool SKASUJ_KOMPENSATE();

// ---- Pairings ----
// Takes the pairing mark "R" (a cash payment paired with the invoice it
// paid) off every open entry of the partner, in one unit. The count of
// entries unmarked; nullopt (said) when a read failed or a lock was refused,
// and then nothing is written.
std::optional<int> KASUJ_PAROWANIA(std::string_view kto, std::string_view odb);

// ---- Totals ----
// Recomputes the partner's card totals from its open entries (Alt-F2).
bool FUN_ALT_F2(std::string_view kto, std::string_view odb);
// Recomputes every partner's totals of every register from the month's
// entries, writing only cards that differ (the month close calls it).
bool ZO_FN_KOR();

}  // namespace velt::money
