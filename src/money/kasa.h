#pragma once
// Financial documents: cash receipts and payments (KP, KW and the second
// cash series), transfer orders (PP, PPT), bank deposit forms (BDW), credit
// and debit notes (NOU, NOO). A financial document is a header in the
// month's "dowod" (warehouse "0", no lines), one settlement entry in "fa_N"
// and a change of the partner's running totals OBWN/OBMA.
//
// Number series are the fields KP, KW, NO, KP_KW, KP_ (and WE) of the
// company record "firma" (slot 1), each the last number used. A new
// document's final number is taken with the company record locked, and that
// lock is held until the header, the entry and the partner's totals are
// written: two workstations saving at once get distinct numbers.
//
// Every save takes all its locks first (the company record, the partner
// cards, the document and entries being changed) and writes through the
// workstation's journal: all or nothing. A lock refused shows a message and
// nothing is written.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"

namespace velt::money {

// ---- Number series in memory (read by CZYT_KP_KW) ----
inline double JF_KP = 0;
inline double JF_KW = 0;
inline double JF_NO = 0;
inline double JF_KP_KW = 0;
inline double JF_KP_ = 0;
inline double JF_WE = 0;

enum class Seria { kBrak, kKP, kKW, kNO, kKP_KW, kKP_ };
// The series a document code is numbered from (kBrak: PP, PPT, BDW).
Seria SERIA(std::string_view rd);
// The memory variable of a series (nullptr for kBrak).
double* JF(Seria s);

// Reads the series from the company record under its lock; when the lock
// is refused the memory values stay (false).
bool CZYT_KP_KW();
// Writes all series as they are in memory (after a deletion lowered one).
bool PISZ_KP_KW();
// Makes `number` final for the code (the gap search of "KP ", "KPE" and the
// notes against the month's headers) and stores the series. Returns the
// final number; nullopt when the company record could not be locked.
std::optional<long> PISZ_KP_KW(std::string_view rd, long number);
// The gap search alone: the number a new document of `rd` typed as
// `number` gets, by the month's headers (slot 6).
long SZUKAJ_NUMERU(std::string_view rd, long number);
// The number of a new document made final at its first print: under the
// company record's lock the series moves (a number above it becomes it,
// otherwise it goes up by one), the gap search runs and the series is
// written. Nullopt when the company record could not be locked.
std::optional<long> NUMER_OSTATECZNY(std::string_view rd, long wpisany);
// The number proposed for a new document of `rd`: its series + 1 (0 for
// codes without a series).
long PROPONUJ_NUMER(std::string_view rd);

// ---- Financial documents ----

// Codes: the side (credit "Ma" for codes beginning "KP" and "NOU").
bool PO_STRONIE_MA(std::string_view rd);
// The payment form written: "G" cash, "P" transfer, blank for notes.
std::string SPZ_KODU(std::string_view rd);
// Whether the code is a financial document's: KP*, KW*, PP, PPT, BDW, NO*.
bool KOD_FINANSOWY(std::string_view rd);

struct DowodFinansowy {
  std::string rd = "KP ";
  std::string nrd;  // 8 characters right-aligned; blank for a new document
  Date data;
  std::string kto = "O";  // partner register letter
  std::string odb;        // partner code
  std::string tresc;      // text (50)
  double kwota = 0;
  std::string za_rd, za_nrd;  // the document paid
  std::string waluta;         // blank: zloty
  double kurs = 0;
  Date termin;             // "NOO": the due date
  std::string spz_nou;     // "NOU": "P" or "C" when asked
  std::string vat;         // "KP_" sent to the fiscal printer: the VAT code
  std::string bodb, nrbo;  // bank name and account typed on the form
  int nr_banku = 0;        // "NR_BANKU.TXT": the company account printed (1-5; 0: the first)
  double vat_mpp = 0;      // a split payment order: the VAT amount it carries (0: ordinary)
};

// Whether a document of `rd` asks which company bank account it prints:
// the marker "NR_BANKU.TXT", a header table with NR_BANKU, and a PP, NOU,
// NOO or BDW.
bool PYTA_O_KONTO(std::string_view rd);

struct WynikZapisu {
  bool ok = false;
  std::string nrd;         // the final number
  bool skasowany = false;  // a correction to 0 deleted the document
};

// Saves a financial document. `korekta`: the document rd + nrd exists and
// is rewritten (to amount 0: deleted; when it held the last number of its
// series the series goes back by 1). `numer_staly`: the number is final
// already (given at the first print). Otherwise a new numbered document is
// numbered here, under the company record's lock held through the append.
WynikZapisu ZAPISZ_DOWOD_FIN(const DowodFinansowy& d, bool korekta, bool numer_staly = false);

// The financial document rd + nrd of the month read back (nullopt when it
// is missing or a goods document).
std::optional<DowodFinansowy> CZYTAJ_DOWOD_FIN(std::string_view rd, std::string_view nrd);

// The financial document last saved on this workstation (by EW_NAL_ZOB,
// KP_DODAJ or a settlement payment): the order register books an advance
// from a KP or NOU payment with it.
struct ZapisanyDowod {
  std::string rd, nrd, kto, odb;
  Date data;
  double kwota = 0;
};
inline std::optional<ZapisanyDowod> OSTATNI_DOWOD_FIN;

// A cash receipt without a screen for the working document (M_RD, M_NRD,
// M_ODB, M_KTO, M_WALUTA, M_KURS): code "KP " ("KPE" for a currency),
// dated today in the current period, else the period's first day, numbered
// from its series, paying the document. False when it was not saved.
bool KP_DODAJ(std::string_view tresc, double kwota);

// The financial document screen for the partner of the register selected
// (`keep` the card under the cursor), or with the code, the paid document
// and the amount preset. True when a document was saved.
bool EW_NAL_ZOB(bool keep = false, std::string_view rd = {}, std::string_view za_rd = {},
                std::string_view za_nrd = {}, double kwota = 0);

// The printed cash document "KW_KP_druk" of a saved document into the print
// stream: `kopia` "O" prints "ORYGINAL", another text "KOPIA", empty none.
void KW_KP_DRUK(const DowodFinansowy& d, std::string_view kopia = {}, double kwota = 0);

// The transfer order of a PP document and the bank deposit form "BDW_druk"
// into the print stream.
void DRUK_PP(const DowodFinansowy& d);
void BDW_DRUK(const DowodFinansowy& d);
// Adds a transfer order or deposit form to the bank file of orders ("pp" in
// the data directory, created with its layout when missing): the partner as
// the recipient with his account split into its parts, the company as the
// payer, the text as the title. False (said) when it cannot be written.
bool PP_DO_ZBIORU(const DowodFinansowy& d);

// ---- The device path (fiscal printer), set at start-up ----
// Opens the cash drawer of the workstation's fiscal printer.
inline std::function<void()> OTWORZ_SZUFLADE;
// Prints a one-line fiscal receipt: text (30, upper case), amount, VAT code.
inline std::function<bool(std::string_view tekst, double kwota, std::string_view vat)>
    PARAGON_JEDNOLINIOWY;

}  // namespace velt::money
