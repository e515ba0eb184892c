#pragma once
// The monthly (and quarterly) VAT control file: documents of one or more
// periods collected per document and side, valued in złoty, summed into rate
// buckets, mapped to the declaration fields K_10 ... K_47, reviewed, and
// written as JPK_V7M / JPK_V7K with the declaration part, in the schema
// generation of the reported period; beside it the VAT-UE summary.
//
//   JpkUstawienia u = ...;                       // the dialog's choices
//   auto dok = ZBIERZ_JPK(u, srodowisko);        // documents (collection)
//   auto wiersze = WIERSZE_JPK(*dok, s, u.od);    // record rows with K fields
//   JpkDeklaracja d = P10_P70(wiersze, formularz, korekty);
//   auto xml = JPK_V7_XML(plik);                 // the file's text
//
// Everything that reads tables lives in jpk_zbior.cpp; the rules, the
// declaration and the XML are pure functions of their inputs.
#include <array>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"

namespace velt::tax {

// ---- The run's choices ----

struct JpkUstawienia {
  Date od, do_;                    // the report's dates
  std::string strony = "SZ";       // sides: "S" sales, "Z" purchases
  int cel = 1;                     // 1 new filing, 2 correction
  bool deklaracja = true;          // the declaration part
  bool ewidencja = true;           // the records part
  std::string wybrane;             // codes to include, normalised ",FV,FA," (empty: all)
  std::string pominiete;           // codes to skip, normalised
  std::string wczesniejsze;        // earlier-month codes, normalised
  Date wczesniejsze_od;            // their from-date
  std::string co_scalic = ",SD,";  // J_CO_SCALI, normalised
  bool kwartalny = false;          // JPK_V7K
  std::string konwersja = "1";     // text conversion: "2" Mazovia, else CP852
};

// ",a,b," from a code list typed with blanks, dots or semicolons.
std::string LISTA_KODOW(std::string_view text);
// Whether a code (trimmed) is in a normalised list.
bool NA_LISCIE(std::string_view lista, std::string_view kod);

// Parameters and marker files the collection reads (a snapshot, so that the
// rules are pure).
struct JpkSrodowisko {
  std::string j_df, j_sd = "SD ", j_opa = "OPA", j_mag_o = "O", j_fv_symbo, j_zer_nrd = "N";
  std::string j_mag_k = "K", j_mag_u = "U ";
  // Marker files by name (upper case), as found in the data directory.
  std::map<std::string, bool> znaczniki;
  bool znacznik(std::string_view name) const;
  // The program's parameters and the data directory's marker files.
  static JpkSrodowisko z_programu();
};

// ---- One document per side (the totals row) ----

// A document line as the invoice and warehouse files need it, valued in
// złoty (`wartosc` and `podatek` after the line value rules).
struct JpkLinia {
  std::string mag, indeks, nazwa, jm, nb, podatek0, lp;
  double ilosc = 0, cena = 0, cena0 = 0, wartosc = 0, podatek = 0;
};

struct JpkDok {
  std::string r_p, s_z, opis, jpk_n, jpk_v, jpk_n2, jpk_v2, rd, nrd;
  Date data;
  std::string odb, kto, nodb, uodb, kodb, modb, nip_kraj, nip, grupa;
  std::string nr_fv, nr_kor, powod_kor, waluta;
  double kurs = 0, war_wal = 0, netto = 0, podatek = 0, brutto = 0;
  // Buckets: 22/23, 7/8, 0, ZW, NP, 12/6, every other rate.
  double n_22 = 0, n_07 = 0, n_00 = 0, n_zw = 0, n_np = 0, n_12 = 0, n_03 = 0;
  double p_22 = 0, p_07 = 0, p_12 = 0, p_03 = 0;
  double reszta = 0, reszta_p = 0;
  Date data_wyd, termin, data_fa;
  std::string spz, fiskalna, detaliczna, eksport;
  std::string gtu = std::string(13, ' ');
  std::string jpk_xx, typ_dok, ksef, ksef_tn;
  std::string odbiorca;         // the header's text (supplier's number, markers)
  bool scalony = false;         // a consolidated day of receipts
  bool towar_mpp = false;       // a line's goods are split-payment goods
  std::string uwagi;            // the header's remarks (ODBIORCA, ODBIORC1), upper case
  std::string sufiks;           // the number's suffix ("/05", "/W1", ...)
  std::vector<JpkLinia> linie;  // kept only when asked for
  bool sprzedaz() const { return s_z == "S"; }
  bool zakup() const { return s_z == "Z"; }
  double suma_netto() const { return n_22 + n_07 + n_00 + n_zw + n_np + n_12 + n_03; }
};

// ---- Collection ----

struct JpkZbieranie {
  bool linie = false;  // keep each document's lines (invoice and warehouse files)
};

// The documents of the dates, one record per document and side, completed
// and consolidated, in the order of date, code, number and side. The months
// are read through the store's month walker in the data directory (the
// current period's open tables; other months' tables opened shared and
// read-only); an error names a missing period table ("Brak pliku ...") or
// one that cannot be opened ("Problem z otwarciem ...").
Result<std::vector<JpkDok>> ZBIERZ_JPK(const JpkUstawienia& u, const JpkSrodowisko& s,
                                       const JpkZbieranie& opcje = {});

// Retail receipts made one row per day, code, payment form and currency;
// their VAT recomputed from the gross as the fiscal printer does.
std::vector<JpkDok> KONSOLIDUJ_JPK(std::vector<JpkDok> docs, const JpkUstawienia& u,
                                   const JpkSrodowisko& s);

// ---- Record rows ----

inline constexpr int kPierwszeK = 10;
inline constexpr int kOstatnieK = 70;

struct JpkWiersz {
  // Copied from the totals row (a row owns its data: the documents it
  // came from may be gone by the time the file is written).
  std::string r_p, s_z, rd, nrd, opis, nr_dok, nodb, adres, nip, nip_kraj, gtu, jpk_xx, typ_dok,
      ksef;
  Date data, data_wyd, data_fa, termin;
  double brutto = 0, netto = 0, podatek = 0;
  // K10 ... K70: an amount (2 decimals) or blank.
  std::array<std::optional<double>, kOstatnieK + 1> k{};
  // "-" left out by the operator, "K" zero correction, "\xB1" no amount
  // (the screen shows it as a shaded block), blank normal.
  std::string x = " ";
  bool wyklucz() const { return x == "-"; }
  bool bez_kwot() const { return x == "\xB1"; }
  bool korekta() const { return r_p == "K"; }
  bool sprzedaz() const { return s_z == "S"; }
  bool fp() const { return typ_dok == "FP"; }
  double kw(int n) const { return k[n].value_or(0.0); }
  // Any of K_from ... K_to non-zero.
  bool ma_k(int from, int to) const;
};

// The EU country codes of a report starting on `od` ("XI" until 2020).
bool KRAJ_UE(std::string_view kraj, const Date& od);

// The record row of a totals row: copied fields and K10 ... K47 by the rule
// table (blank `JPK_N` / `JPK_V` meaning the rate buckets). Marker files
// switch a few rules (K11.TXT, K11_NP.TXT, K23.TXT, K23_5.TXT, K30.TXT,
// K42.TXT, K42_0.---, K43.TXT, K43_5.TXT).
JpkWiersz MAPUJ_JPK(const JpkDok& d, const JpkSrodowisko& s, const Date& raport_od);

// Every totals row mapped; rows without any amount marked ("K" for a zero
// correction, the shaded mark otherwise).
std::vector<JpkWiersz> WIERSZE_JPK(const std::vector<JpkDok>& dok, const JpkSrodowisko& s,
                                   const Date& raport_od);

// Sums of K10 ... K70 over rows not left out and not of kind "FP".
std::array<double, kOstatnieK + 1> SUMY_K(const std::vector<JpkWiersz>& w);

// The correction sums of the collection, offered to the declaration form as
// P_68 and P_69: over the rows taken (neither left out nor without amounts),
// the sale corrections marked as corrections of the tax base (position 14 of
// JPK_XX "T" or "1") add K15 + K17 + K19 to the base and K16 + K18 + K20 to
// the VAT; both rounded to whole złoty.
struct SumyKorekt {
  long long podstawa = 0, podatek = 0;
};
SumyKorekt SUMY_KOREKT(const std::vector<JpkWiersz>& w);

// ---- The declaration ----

// The form's values (jpk_rok) and the payer (firmajpk) for one month.
struct JpkFormularz {
  std::map<int, long long> kwoty;  // P_39, 44 ... 47, 49, 50, 52, 54, 60, 68, 69 as typed
  std::string zwrot;               // refund term "1".."6" ("" none chosen)
  std::string p59, p61;            // P_59 flag (any non-blank), P_61 text
  std::map<int, bool> flagi;       // P_63 ... P_67 and P_660 (key 660)
  std::string ordzu;               // justification of a correction
  int kwartal = 0;                 // quarterly file: 1..4
};

struct JpkDeklaracja {
  std::map<int, long long> p;  // P_10 ... P_69 (P_660 as key 660) that are set
  std::string zwrot;           // the refund term chosen
  bool p59 = false;
  std::string p61;
  std::string ordzu;
  int kwartal = 0;
};

// The positions: K sums rounded to whole złoty plus the earlier months'
// adjustments (quarterly), the form's values, the totals P_37, P_38, P_48,
// the payable P_51 and the refund P_53 with the rule of the period (from
// 2022: P_53 is 0 while P_51 is positive), P_54 capped at P_53, P_62.
JpkDeklaracja P10_P70(const std::vector<JpkWiersz>& w, const JpkFormularz& f,
                      const std::map<int, long long>& korekty, const Date& od);

// The K positions of a quarterly file already sent for an earlier month of
// the quarter: every K_10 ... K_43 of its rows (sale rows of kind "FP"
// excepted), summed and rounded to whole złoty. The file is parsed as XML
// (no DTD, no outside entities, a size limit) and must be a JPK_V7K of the
// same payer (`nip`), the same year and the month `miesiac`, which must lie
// in the quarter `kwartal` before its last month; otherwise an error says
// what does not match.
Result<std::map<int, long long>> KOREKTY_Z_PLIKU(const std::string& path, std::string_view nip,
                                                 int rok, int miesiac, int kwartal);

// ---- The payer ----

struct JpkPodatnik {
  std::string kod_us;          // tax office code
  std::string nip;             // digits of the company's tax number
  std::string rodzaj = "1";    // "1" not a natural person, "2" natural person
  std::string pelna_nazwa;     // CP852
  std::string nazwisko, imie;  // CP852
  Date urodzenia;
  std::string email, telefon;
};

// What is missing for a file the tax office accepts, named in the words of
// the company data form; empty when nothing is.
std::vector<std::string> BRAKI_PODATNIKA(const JpkPodatnik& p);

// ---- The file ----

// Schema generation of a reported month: 1 before 2022-01, 2 up to 2026-01,
// 3 from 2026-02.
int GENERACJA_JPK(const Date& od);

struct JpkPlik {
  JpkUstawienia u;
  JpkPodatnik podatnik;
  std::optional<JpkDeklaracja> deklaracja;  // none: no declaration part
  const std::vector<JpkWiersz>* wiersze = nullptr;
  std::time_t utworzono = 0;  // creation moment (UTC in the file)
};

// Whether the file carries the declaration: monthly files always, quarterly
// ones only in the quarter's last month; never when the operator left it
// out (a correction of the records only).
bool MA_DEKLARACJE(const JpkUstawienia& u);

// The form namespace of a generation.
std::string_view NAMESPACE_V7(int generacja, bool kwartalny);

// The XML text of JPK_V7M / JPK_V7K. An error when the payer's data are
// incomplete (named).
Result<std::string> JPK_V7_XML(const JpkPlik& plik);

// VAT-UE: per contractor (country + tax number) the sums of K21 (goods),
// K23 (acquisitions) and K12 (services). Nothing when no row has any.
struct VatUeGrupa {
  std::string kraj, nip;
  double kwota = 0;
};
struct VatUe {
  std::vector<VatUeGrupa> dostawy, nabycia, uslugi;
  bool puste() const { return dostawy.empty() && nabycia.empty() && uslugi.empty(); }
};
VatUe ZBIERZ_VAT_UE(const std::vector<JpkWiersz>& w);
Result<std::string> VAT_UE_XML(const VatUe& ue, const JpkPodatnik& p, const Date& od,
                               std::string_view konwersja);

// ---- Invoices and warehouse documents ----

// The company as the invoice and warehouse files name it.
struct JpkFirma {
  JpkPodatnik podatnik;
  std::string nazwa;  // full name (CP852)
  std::string regon, woj, pow, gmina, ulica, nr_domu, miejscowosc, kod_pocztowy, poczta, kraj;
};

// What every file naming the company needs of it: its tax number, the
// address parts of the JPK record, its name, town and post code. Named as
// the company data form asks for them.
std::vector<std::string> BRAKI_FIRMY_JPK(const JpkFirma& f);

struct JpkFaPlik {
  Date od, do_;
  int cel = 1;
  JpkFirma firma;
  const std::vector<JpkDok>* dok = nullptr;  // with their lines
  std::string konwersja = "1";
  bool data_dok_jako_dostawa = false;  // "JPKFADW.---"
  bool mpp_zawsze = false;             // "MPP.TXT": every line is split-payment goods
  bool mpp_kazda_kwota = false;        // "MPP.XXX": any positive gross qualifies
  std::time_t utworzono = 0;
};

// Split payment of a sale (the goods-based rule of the e-invoices): types
// "R"/"K" without "MPP.---", gross of at least 15000 (or any positive with
// "MPP.XXX" or a first remark beginning "MPP "), paid by transfer-like forms
// (P, H, F, N), with split-payment goods from 01.11.2019 or "MPP" in the
// remarks.
bool PODZIELONA_PLATNOSC(const JpkDok& d, bool mpp_zawsze, bool mpp_kazda_kwota);

// JPK_FA (4): invoices, their control sums, their lines and line control.
Result<std::string> JPK_FA_XML(const JpkFaPlik& f);

struct JpkMagPlik {
  Date od, do_;
  int cel = 1;
  JpkFirma firma;
  std::string magazyn;         // warehouse name ("MAG1" when empty)
  std::string pz, wz, rw, mm;  // normalised code lists of each kind
  const std::vector<JpkDok>* dok = nullptr;
  std::string konwersja = "1";
  std::time_t utworzono = 0;
};

// JPK_MAG (1): per kind all documents' values, then all lines, then the
// control; a kind without documents is left out.
Result<std::string> JPK_MAG_XML(const JpkMagPlik& f);

// Text conversion for the files: mode "2" reads Mazovia letters, every other
// mode the program's CP852; always proper UTF-8 with the specials escaped.
std::string KONWERTUTF(std::string_view text, std::string_view mode);

}  // namespace velt::tax
