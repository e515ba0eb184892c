#pragma once
// Customer orders (with the marker file "FV_ZAL.TXT"): the order tables
// "fv_zam\dowod" (headers, slot 166) and "fv_zam\dow" (lines, slot 165),
// an order "ZAM" posted into them instead of the month's tables, the order
// register with its picker, the order turned into a sale document of the
// month, and the lines of an order read into a new document.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "documents/zaliczki.h"
#include "platform/xbase/record.h"
#include "platform/sys/result.h"

namespace velt::documents {

inline constexpr int kSlotLinieZam = 165;
inline constexpr int kSlotZamowienia = 166;
inline constexpr int kSlotZaliczki = 167;

// The key of the order chosen in the picker (customer + type + number, 19
// characters), blank after Esc.
inline std::string M_ODB_RD_NRD(19, ' ');

// Empties this workstation's line buffer after a document made here was not
// posted; a buffer that cannot be emptied is said.
void OPROZNIJ_DD();

// The working document's variables and the partner's, which a routine
// outside the document cycle sets for the posting unit or a printout, put
// back as they were on leaving.
class ZachowanyDowod {
 public:
  ZachowanyDowod();
  ~ZachowanyDowod();
  ZachowanyDowod(const ZachowanyDowod&) = delete;
  ZachowanyDowod& operator=(const ZachowanyDowod&) = delete;

 private:
  int klucz_;
  bool druk_f_;
  std::string rd_, nrd_, odb_, kto_, mag_, spz_, odbiorca_, odbiorc1_, nb_, waluta_, kier_;
  std::string nodb_, nodb1_, nodb2_, uodb_, kodb_, modb_, regon_, nip_kraj_;
  double tez_, wartosc_, wplata_, kurs_;
  Date data_, termin_;
  std::array<std::string, 13> partner_;  // the partner's variables of the registers
};

// Appends copies of the order's lines to the workstation's buffer "dd"
// (fields of the same name and kind) as lines of the document rd + nrd
// dated `data`, with the working type's R_P and S_Z. The first failure;
// nothing is appended after it.
Status LINIE_DO_DD(const std::vector<xbase::Record>& linie, const std::string& rd, const std::string& nrd,
                   const Date& data);

// Whether the installation keeps orders and advance invoices and their
// tables are open.
bool JEST_FV_ZAL();

// Seeks the order in slot 166 (with an empty date the first of that key);
// true when found, the table then on it.
Result<bool> SZUKAJ_ZAMOWIENIA(const KluczZam& k);
// The order the header record names.
KluczZam KLUCZ_ZAMOWIENIA(const xbase::Record& naglowek);

// ---- Posting an order ----

// Whether the working document is an order kept in the order tables (type
// "ZAM" with "FV_ZAL.TXT").
bool ZAMOWIENIE_DO_TABEL();
// Posts the working order: the number (the type's counter, taken under its
// lock; a number another order has meanwhile is moved on), the lines of
// "dd" into the order lines, the header with its totals per rate, the basis
// and the remark lines into the order headers; "dd" emptied. Orders neither
// reserve nor move stock. False when nothing was written (said).
bool ZAPISZ_ZAMOWIENIE();

// The remark word "ZAM " / "ZAM." + number on a sale: the lines of the
// customer's order of that number (the newest one) are appended to "dd" at
// the order's prices. False when the order was not found or a line could
// not be written (said).
bool ZAMOWIENIE_DO_POZYCJI(std::string_view uwaga);

// ---- The register ----

// A row of the register: a copy of an order header.
struct WierszZam {
  KluczZam klucz;
  std::string nodb;
  double brutto = 0, zal_b = 0;
  Date realizacja, arc_data;
};
// The orders listed: `archiwum` false the open ones (no completion date,
// not marked by hand), true the completed ones; with a customer code only
// that customer's. The error of a failed read.
Result<std::vector<WierszZam>> LISTA_ZAMOWIEN(bool archiwum, std::string_view odb = {});

// FVZAM_OTB: the order register. Without a customer the register of open
// orders (KLUCZ 1: the archive); with one the picker of that customer's
// open orders, which returns the order chosen with Enter (and leaves its key
// in M_ODB_RD_NRD).
std::optional<KluczZam> FVZAM_OTB(std::string_view odb = {});

// The help printout of the order register (F1): its keys, those of the
// archive only when `archiwum`, written into `plik`.
bool POMOC_ZAM(const std::string& plik, bool archiwum);

// ZAZNACZ_REALIZACJE: the order marked completed by hand (ARC_DATA today).
bool ZAZNACZ_REALIZACJE(const KluczZam& k);

// ZROB_FZDOWOD: the order turned into a sale document of the month of the
// advance-invoice type, numbered as its closing invoice (R_RD, R_NRD), with
// the order's lines, through the posting unit (stock taken out, totals and
// the customer's settlement entry written). "2. Zrobic FZ w glownym systemie
// ?" is asked when `pytaj`. The customer is created when missing. False
// when refused or failed (said).
bool ZROB_FZDOWOD(const KluczZam& k, bool pytaj);

// DRUK_ZAM: the order's printout into `plik`.
bool DRUK_ZAM(const KluczZam& k, const std::string& plik);
// CO_ZAMOWIONO: the goods of all open orders summed per card into `plik`.
bool CO_ZAMOWIONO(const std::string& plik);

}  // namespace velt::documents
