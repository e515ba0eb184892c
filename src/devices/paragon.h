#pragma once
// Receipts from sale documents: which lines of the working document go to
// the fiscal printer and how, long documents split into receipts of 255
// lines, returns, discounts, packaging deposits, fiscal invoices, the
// receipt end and its amounts, the pacing of lines; the fiscal total, the
// text file for an outside fiscal program, the one-line receipt of a cash
// document, and the log of documents already registered.
#include <string>
#include <string_view>

namespace velt::devices {

// Result codes of one receipt.
inline constexpr int kParagonGotowy = 0;       // done
inline constexpr int kParagonAnulowany = -1;   // cancelled: its sum is not positive
inline constexpr int kParagonKaucja = -2;      // ended by a packaging deposit end
inline constexpr int kParagonBlad = -3;        // refused, not sent, or not accepted
inline constexpr int kParagonCiag = 255;       // 255 lines done, more to come

// Order mode (documents made from customer orders): slower pacing.
inline bool DF_TRYB_ZAMOWIEN = false;

// DF_WYDRUK: the working document (its lines in "dd", its header values)
// as fiscal receipts; true when every receipt went out and was accepted.
// Each accepted receipt is noted in the log of registered documents. With
// `pomin_wyslane` a receipt the log holds for the same document with the
// same lines is not sent again (a save repeated after a failed posting).
bool DF_WYDRUK(bool pomin_wyslane = false);
// ZALATW_PARAGON: one receipt from line `od` (0-based) of the document's
// lines; `od` moves past the lines sent. Part 1 is the first receipt,
// 256 onwards the continuation receipts.
int ZALATW_PARAGON(int part, std::size_t& od);
// WAR_DF_300: the fiscal total of the document's lines.
double WAR_DF_300();
// DF_TXT: the document as a fiscal text file for an outside program.
bool DF_TXT();
// KP_DO_DF: a one-line receipt of a cash document; true when accepted.
bool KP_DO_DF(std::string_view text, std::string_view vat_code, double amount);

// Whether the working document goes to the fiscal printer when saved.
bool DO_FISKALNEJ();
// The saving of a document: sends its receipt when it goes to the printer;
// false when the operator chose not to keep the document after a failure.
bool PARAGON_PRZY_ZAPISIE();
// Alt-W on a saved document: asks and sends its receipt again.
void PARAGON_ALT_W();
// The receipt of a document made from a customer order or an advance
// invoice (the working document): when J_DF lists "SD" or "FD" and the
// document's code, asked "Wyslac paragon do fiskalnej ?" and sent in order
// mode; declined, "Pomijam fiskalna  " + code-number is said twice. True
// when no receipt was due, it was declined, it went out and was accepted,
// or after a failure the operator keeps the document.
bool PARAGON_Z_ZAMOWIENIA();

// The log of documents registered on a fiscal printer ("DF_WYSL.TXT"):
// whether any receipt of the document went out; whether its receipt `part`
// went out for the content `odcisk` (the document's print); a receipt noted.
bool DF_WYSLANY(std::string_view period, std::string_view rd, std::string_view nrd);
bool DF_WYSLANA_CZESC(std::string_view period, std::string_view rd, std::string_view nrd, int part,
                      std::string_view odcisk);
bool DF_ZAPISZ_WYSLANY(std::string_view period, std::string_view rd, std::string_view nrd, int part,
                       std::string_view odcisk);

}  // namespace velt::devices
