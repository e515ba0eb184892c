#pragma once
// Selling prices, discounts and margins of document lines.
//
// Pure arithmetic over the prices of a stock card and the conditions of the
// document (kind of line, rate, exchange rate, price level). The line entry,
// the document discount panel and the batch discount all price a line
// through the same functions here, so one line is never priced two ways.
// Every stored step rounds with NEWROUND; every stored amount is rounded to
// 2 decimals.
//
// Where a rule may be bypassed by a supervisor, the caller passes a
// `Zgoda` that asks for the supervisor secret (and logs the answer); none
// means no bypass.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/xbase/record.h"
#include "trade/typy.h"

namespace velt::trade {

// Asks the supervisor to allow a bypass; `powod` says which rule.
using Zgoda = std::function<bool(std::string_view powod)>;

// ---- Prices of a stock card ----

struct CenyKarty {
  double cena = 0, cena2 = 0;                               // list price net and gross (level 1)
  double cenam = 0, cena2m = 0;                             // minimum price net and gross; 0 none
  double cena0 = 0, cena_pz = 0;                            // average and last purchase price
  double cena3 = 0;                                         // export / currency price
  double cena_uz = 0;                                       // agreed minimum (installation variant)
  double ilosc_1 = 0, cena_1 = 0, ilosc_2 = 0, cena_2 = 0;  // quantity breaks
  std::string podatek0 = "23";
  std::string nazwa;
};
// The price fields of a card record; fields the table lacks count as 0.
CenyKarty CENY_KARTY(const xbase::Record& karta);

// Goods whose price is typed on each sale ("*", "." or "," first).
bool WOLNA_CENA(std::string_view nazwa);
// Goods left out of document discounts ("*", "+", "-", "^", "#", "@" first).
bool BEZ_RABATU(std::string_view nazwa);

// MOJMAX: the purchase reference price P of margins and loss checks: the
// larger of the average and the last purchase price (with J_MARZA_PZ "T"
// the last purchase price whenever it is positive), never below `minimum`.
double MOJMAX(double cena0, double cena_pz, double minimum = 0);

// ---- Price levels ----

// The price of level `poziom` of `ile` levels between the list price and
// the minimum price, evenly spaced; the list price on every level when
// levels are off (ile <= 1) or the card has no minimum price.
double CENA_POZIOMU(double lista, double minimum, int poziom, int ile);

// The price level of a document: the type's level when it lies in 1..ile,
// overridden by the customer's level in 1..ile (then `klienta` is set and
// the screen says "UWAGA !   Poziom cen = " + level); level 1 otherwise or
// when levels do not apply to the document.
struct PoziomCen {
  int poziom = 1;
  bool klienta = false;
};
PoziomCen POZIOM_DOKUMENTU(int ile, bool dotyczy, int poziom_typu, int poziom_klienta);
// The text shown for a customer's level.
std::string KOMUNIKAT_POZIOMU(int poziom);

// ---- The conditions a line is priced under ----

enum class RodzajCeny {
  kNetto,          // net sale: list price CENA
  kBrutto,         // gross sale: list price CENA2
  kWewnXY,         // internal X/Y types: gross CENA2 (or CENA3)
  kEksport,        // export: CENA3 with "CENA3", no VAT
  kWaluta,         // currency: CENA3 with "CENA3", or the list price / rate
  kOdwrotne,       // reverse-charge goods before 1 November 2019: net CENA
  kPoCenieZakupu,  // internal documents valued at purchase price
};

struct WarunkiCeny {
  RodzajCeny rodzaj = RodzajCeny::kNetto;
  std::string cuv = "U";  // "U" less discount, "V" plus surcharge, "C" purchase price
  bool brutto = false;    // the line is kept in gross prices
  bool cena3 = false;     // "CENA3" in the type's OPIS
  double stawka = 23;     // r
  double kurs = 0;        // exchange rate; 0 or 1 for zloty
  int poziom = 1, ile_poziomow = 1;
  bool rabat_od_kart = true;  // J_RABAT_AS "T": discounts from the card's prices
};

bool W_WALUCIE(double kurs);

// The kind of pricing of a line of type `typ`: what the line's basis, the
// type's option words and the goods' VAT code give. `data` decides the
// reverse-charge rule (net price before 1 November 2019).
RodzajCeny RODZAJ_CENY(const TypDowodu& typ, std::string_view nb, double kurs, bool odwrotne,
                       const Date& data);

// The base prices of a line: L (net) and G (gross) at the document's level.
struct Bazy {
  double netto = 0;
  double brutto = 0;
};
// One function per kind of line; BAZA_LINII picks by `w.rodzaj`.
Bazy BAZA_NETTO(const CenyKarty& k, const WarunkiCeny& w);
Bazy BAZA_BRUTTO(const CenyKarty& k, const WarunkiCeny& w);
Bazy BAZA_XY(const CenyKarty& k, const WarunkiCeny& w);
Bazy BAZA_EKSPORT(const CenyKarty& k, const WarunkiCeny& w);
Bazy BAZA_WALUTA(const CenyKarty& k, const WarunkiCeny& w);
Bazy BAZA_ODWROTNA(const CenyKarty& k, const WarunkiCeny& w);
Bazy BAZA_LINII(const CenyKarty& k, const WarunkiCeny& w);
// The base the line's price is compared with: L on net lines, G on gross
// and X/Y lines.
double BAZA_CENY(const Bazy& b, const WarunkiCeny& w);

// ---- Discounts of one line ----

// The price at discount d of the base: "U" base x (1 - d/100), "V" base x
// (1 + d/100), rounded to 2 decimals.
double CENA_Z_UPUSTU(double baza, double upust, std::string_view cuv);
// The discount a price stands for against its base ("U" (base - price) /
// base x 100, "V" (price - base) / base x 100, one decimal); 0 when the
// base is not positive or the result lies outside -9.9 .. 99.9.
double UPUST_Z_CENY(double baza, double cena, std::string_view cuv);

// ---- The default price of a new issue line ----

struct CenaDomyslna {
  double cena = 0;
  std::string nb;         // the line's basis: "N", "B", "0" or blank
  bool bez_vat = false;   // no VAT on the line (purchase-price documents)
  bool vat_zero = false;  // VAT rate kept, amount 0 ("MARZA0")
};
CenaDomyslna CENA_DOMYSLNA(const CenyKarty& k, const TypDowodu& typ, const WarunkiCeny& w);

// ---- The price typed on a line ----

struct WpisCeny {
  double cena = 0;               // the typed price (in the line's basis)
  double ilosc = 0;              // the line's quantity
  bool sprzedaz_pln = true;      // a sale in zloty, not export, not reverse charge
  bool sprzedaz = true;          // a sale (or "RDU" internal issue)
  bool minimum_dotyczy = false;  // price levels in use on a sale or "WZ"
  bool administrator = false;    // right to sell below the minimum (admin or right 17)
  bool operator_0 = false;       // the administrator's own operator "0"
  bool cennik = false;           // variant with quantity price breaks
  bool z_zamowienia = false;     // new issue made from an order
  bool uslugi = false;           // services or cost warehouse: no "wysoka marza"
  bool cena_uz = false;          // variant "CENA.MIN": compare with CENA_UZ
  bool wolna_bez_prawa = false;  // free-price goods, no administrator right:
                                 // the card's price, accepted as it is
  std::string zaokraglenie;      // "(00)", "(01)" or empty
  double min_marza = 0;          // J_MIN_MARZ
};

struct CenaWynik {
  double cena = 0;
  bool cennik = false;                  // the price came from a quantity break (CENNIK "T")
  std::vector<std::string> komunikaty;  // messages in the order they are shown
};

// IS_CENA's rules after the price was typed: the card's price for 0, the
// quantity breaks, rounding to 2 decimals, the minimum margin, the minimum
// price, the loss and high-margin warnings, the type's rounding words, and
// 0.01 for an order's zero price.
CenaWynik CENA_PO_WPISIE(const WpisCeny& wpis, const CenyKarty& k, const WarunkiCeny& w,
                         const Zgoda& zgoda = {});

// The minimum-margin price of a line (FUN_MIN_C): NEWROUND(P x (1 + m/100), 2),
// grossed up on gross lines. 0 when the minimum margin is not active.
double CENA_MIN_MARZY(double p, double min_marza, const WarunkiCeny& w);
// FUN_MIN_C: the price raised to the minimum-margin price when below it;
// `podniesiona` tells the screen to say "Zmieniam cene w Fun_min_C()". On
// the administrator's operator "0" the supervisor may keep the lower price.
double FUN_MIN_C(double cena, double p, double min_marza, const WarunkiCeny& w, bool operator_0,
                 const Zgoda& zgoda, bool* podniesiona = nullptr);

// Gross entry on net lines (J_CENA_BRU "T"): shown gross, stored net.
double CENA_DO_POKAZANIA(double netto, double stawka);
double CENA_Z_BRUTTO(double brutto, double stawka);

// The type's rounding words: "(00)" up to whole zloty, "(01)" up to ten groszy.
double ZAOKRAGLIJ(double cena, std::string_view slowo);

// Messages of the price rules, each shown once where it applies.
inline constexpr std::string_view kZmieniamMinMarza = "Zmieniam cene w Fun_min_C()";
inline constexpr std::string_view kZbytTanio = "Zbyt tanio !";
inline constexpr std::string_view kZmieniamCene = "Zmieniam cene !!!";
inline constexpr std::string_view kStrata = "STRATA: cena zakupu > ceny sprzedazy";
inline constexpr std::string_view kStrataNetto = "STRATA; cena zakupu > ceny sprzedazy";
inline constexpr std::string_view kStrataBrutto = "STRATA, cena zakupu > ceny sprzedazy";
inline constexpr std::string_view kWysokaMarza = "wysoka marza";
inline constexpr std::string_view kTorby = "Pojdziesz z torbami !!!";

// A price "more than 10 times P" is a high margin: above 900 %.
bool WYSOKA_MARZA(double cena_netto, double p);

// ---- Batch discount, margin and level of a document's lines ----

// One line as the batch operations read and rewrite it.
struct LiniaCeny {
  std::string mag, indeks, nazwa, podatek0 = "23", nb = "N", cennik;
  double ilosc = 0, cena = 0, cena0 = 0;
  double wartosc = 0, podatek = 0, brutto = 0;
  double upust = 0, cena_n = 0, cena_b = 0;
  bool ma_karte = false;
  CenyKarty karta;
};

// What the whole document shares for the batch operations.
struct WarunkiDokumentu {
  TypDowodu typ;
  WarunkiCeny w;  // rodzaj and brutto are taken per line
  double kurs = 0;
  Date data;
  double min_marza = 0;  // J_MIN_MARZ (active 1..200)
  bool operator_0 = false;
  bool wt = false;        // type "WT": free-price goods are discounted too
  bool marza_gw = false;  // "MARZA_GW.TXT": free-price goods skipped by ZROB_MARZE
};

// Whether a batch operation leaves the line alone: quantity 0 (description
// lines), price-break lines, free-price goods (unless `wt`), lines outside
// the group (warehouse letter + index prefix).
bool POMIN_LINIE(const LiniaCeny& l, bool wolne_tez, std::string_view grupa);

// ZROB_RABAT for one line at discount d. False when the line is skipped.
bool RABAT_LINII(LiniaCeny& l, double d, const WarunkiDokumentu& wd, const Zgoda& zgoda = {});
// ZROB_MARZE for one line at margin m (already raised to the minimum).
bool MARZA_LINII(LiniaCeny& l, double m, const WarunkiDokumentu& wd, const Zgoda& zgoda = {});

// The limit of a discount typed on the panel: J_SD_RABAT on the receipt type
// for non-administrators, and for operators without right 11 (except walk-in
// documents without a contractor).
double LIMIT_RABATU(double d, double sd_rabat, bool paragon, bool administrator, bool prawo11,
                    bool bez_kontrahenta);

// ---- The document discount panel ----

struct SumyPanelu {
  double zakup_n = 0, zakup_v = 0, zakup_b = 0;
  double lista_n = 0, lista_v = 0, lista_b = 0;  // S, the list value
  double razem_n = 0, razem_v = 0, razem_b = 0;
  double marza = 0, marza_proc = 0;
  double rabat_n = 0, rabat_v = 0, rabat_b = 0, rabat_proc = 0;
};
SumyPanelu SUMY_PANELU(const std::vector<LiniaCeny>& linie, const WarunkiDokumentu& wd);

// ---- Change of a cash sale ----

// The change given back; the sale is cancelled (-999) when cash is below the total.
double RESZTA(double gotowka, double suma);
// The value of the vouchers counted in 100, 50, 20, 10 and 5 zloty.
double WARTOSC_BONOW(int b100, int b50, int b20, int b10, int b5);

}  // namespace velt::trade
