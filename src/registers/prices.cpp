/*
 * Converts a card price between its net, gross and margin forms, turns typed VAT codes into stored
 * codes and numeric rates, and applies the matching and renaming rules of batch changes. Z_NETTO
 * does the main work: Z_MARZY derives a net price and passes it through Z_NETTO, and every margin,
 * export margins included, is reckoned by MARZA. NORMUJ_VAT and POSTAC_VAT share one formatter and
 * differ only in capping the rate at 23. ZAMIANA_USTAWOWA reads a code through STAWKA and writes
 * its replacement through NORMUJ_VAT. Nothing is kept between calls; the only outside state read
 * is J_MARZA_PZ and the marker files behind vat_opcje.
 */
#include "registers/prices.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"

namespace velt::registers {

// With J_MARZA_PZ "T", a positive last purchase price wins even when it is the smaller: MOJMAX(10,
// 8) gives 8. A zero or negative one falls back to the larger of the two.
double MOJMAX(double cena0, double cena_pz) {
  if (J_MARZA_PZ == "T" && cena_pz > 0) return cena_pz;
  return std::max(cena0, cena_pz);
}

double STAWKA(std::string_view kod) {
  std::string k = UPPER(ALLTRIM(kod));
  if (k == "ZW" || k == "NP") return 0;
  // The comma is turned into a point so that "13,5" reads as 13.5 through VAL.
  std::replace(k.begin(), k.end(), ',', '.');
  return VAL(k);
}

VatOpcje vat_opcje() {
  return {.norwegia = FILE_X("NORWEGIA.TXT"), .vat_13_5 = FILE_X("VAT_13_5.TXT")};
}

namespace {
std::string postac(std::string_view typed, VatOpcje opcje, bool limit) {
  const int width = opcje.vat_13_5 ? 4 : 2;
  std::string k = UPPER(ALLTRIM(typed));
  if (k.empty()) return std::string(width, ' ');
  if (k == "ZW" || k == "NP") return PADR(k, width);
  std::replace(k.begin(), k.end(), ',', '.');
  // A negative typed rate is clamped to 0 before it is capped and formatted.
  double r = std::max(0.0, VAL(k));
  // Only the cap depends on `limit`: with it, 30 becomes 23, while a rate same_amount puts at 25
  // survives when `norwegia` is set.
  if (limit && r > 23 && !(opcje.norwegia && same_amount(r, 25, 1))) r = 23;
  return opcje.vat_13_5 ? STR(r, 4, 1) : STR(r, 2, 0);
}
}  // namespace

std::string NORMUJ_VAT(std::string_view typed, VatOpcje opcje) {
  return postac(typed, opcje, true);
}

std::string POSTAC_VAT(std::string_view typed, VatOpcje opcje) {
  return postac(typed, opcje, false);
}

double MARZA(double netto, double baza) {
  // The tiny addend keeps a zero base from dividing by zero. Example: net 12 over base 10 gives (2
  // / 10.000001) * 100, which rounds to 20.0.
  return NEWROUND((netto - baza) / (baza + 0.000001) * 100, 1);
}

Cena Z_NETTO(double netto, double stawka, double baza) {
  Cena c;
  c.netto = ROUND(netto, 2);
  c.vat = NEWROUND(c.netto * stawka / 100, 2);
  c.brutto = NEWROUND(c.netto + c.vat, 2);
  c.marza = MARZA(c.netto, baza);
  return c;
}

Cena Z_BRUTTO(double brutto, double stawka, double baza) {
  Cena c;
  c.brutto = ROUND(brutto, 2);
  // Example: gross 123 at rate 23 gives net 100.00 and VAT 23.00. VAT is taken as the remainder,
  // so net plus VAT always equals the rounded gross.
  c.netto = NEWROUND(c.brutto / (1 + stawka / 100), 2);
  c.vat = ROUND(c.brutto - c.netto, 2);
  c.marza = MARZA(c.netto, baza);
  return c;
}

Cena Z_MARZY(double marza, double stawka, double baza) {
  Cena c = Z_NETTO(NEWROUND(baza * (1 + marza / 100), 2), stawka, baza);
  // The typed margin replaces the one recomputed from the rounded net. Example: margin 20 on base
  // 10 gives net 12.00.
  c.marza = ROUND(marza, 1);
  return c;
}

Cena OGRANICZ_MINIMUM(const Cena& minimum, const Cena& lista) {
  // Both prices are compared at two decimals, so a difference below a grosz keeps the minimum as
  // it is.
  if (ROUND(minimum.brutto, 2) > ROUND(lista.brutto, 2)) return lista;
  return minimum;
}

bool MARZA_WIDOCZNA(double marza) {
  return marza > -10 && marza < 100;
}

std::string KOLUMNA_MARZY(double netto, double baza) {
  constexpr int kSzerokosc = 5;
  if (baza <= 0) return std::string(kSzerokosc, ' ');
  const double m = MARZA(netto, baza);
  // The margin is tried at one decimal, then with none; a result containing '*' is taken as not
  // fitting the five characters.
  for (int dec : {1, 0}) {
    const std::string t = STR(m, kSzerokosc, dec);
    if (t.find('*') == std::string::npos) return t;
  }
  return std::string(kSzerokosc, ' ');
}

double MARZA_EKSPORTU(double cena3, double stawka, double baza) {
  return MARZA(NEWROUND(cena3 / (1 + stawka / 100), 2), baza);
}

bool MARZA_EKSPORTU_WIDOCZNA(double marza) {
  return marza > -50 && marza < 400;
}

double PROPOZYCJA_CENA_UZ(double baza) {
  return NEWROUND(baza * 1.01, 2);
}

std::string OSTRZEZENIE_CEN(double netto, double baza, bool produkcja) {
  // This test runs before the loss test. Example: net 40 on base 10 is 300 % away, so only the
  // strange-difference warning is given.
  if (baza > 0 && netto > 0 && std::fabs(netto - baza) / baza * 100 > 200) {
    return "DZIWNA ROZNICA CEN";
  }
  if (!produkcja && netto > 0 && ROUND(netto, 2) < ROUND(baza, 2)) return "TO BEDZIE STRATA";
  return "";
}

bool DOBRY_AS(std::string_view mag_wzor, std::string_view maska, std::string_view mag,
              std::string_view indeks) {
  const std::string w = ALLTRIM(mag_wzor);
  if (!w.empty() && w != "*" && w != "?" && w != ALLTRIM(mag)) return false;
  const std::string m = TRIM(maska);
  // The index is padded to at least 8, so the first eight mask positions always have a character
  // to compare with, blank where the index is shorter.
  const std::string ind = PADR(indeks, std::max<int>(8, static_cast<int>(indeks.size())));
  for (std::size_t i = 0; i < m.size(); ++i) {
    // A '*' matches the rest of the index, including nothing.
    if (m[i] == '*') return true;
    if (i >= ind.size()) return false;
    if (m[i] != '?' && upper_cp(m[i]) != upper_cp(ind[i])) return false;
  }
  // A mask shorter than the index matches the index only when the rest is blank.
  return m.size() >= ind.size() || TRIM(ind.substr(m.size())).empty() || m.empty();
}

std::string ZMIEN_ZNAK_NAZWY(std::string_view nazwa) {
  std::string n(nazwa);
  // `end` is the length without trailing blanks; blanks from `end` on are padding.
  const std::size_t end = TRIM(n).size();
  // Only the first special character is changed, because every case returns.
  for (std::size_t i = 0; i < n.size(); ++i) {
    char& c = n[i];
    switch (c) {
      case ' ':
        if (i == 0 && end == 0) return n;  // an empty name stays
        c = i < end ? '-' : '.';
        return n;
      case '-':
        c = ' ';
        return n;
      case '.':
        c = ',';
        return n;
      case ',':
        c = '.';
        return n;
      case ';':
        c = ',';
        return n;
      default:
        break;
    }
  }
  return n;
}

std::string ZAMIANA_USTAWOWA(std::string_view kod, VatOpcje opcje) {
  const std::string k = UPPER(ALLTRIM(kod));
  // Blank, "ZW" and "NP" come back exactly as passed, untrimmed.
  if (k == "ZW" || k == "NP" || k.empty()) return std::string(kod);
  const double r = STAWKA(k);
  // The replacement goes through NORMUJ_VAT, so it takes the installation's width and form.
  if (same_amount(r, 3, 1)) return NORMUJ_VAT("5", opcje);
  if (same_amount(r, 7, 1)) return NORMUJ_VAT("8", opcje);
  if (same_amount(r, 22, 1)) return NORMUJ_VAT("23", opcje);
  return std::string(kod);
}

}  // namespace velt::registers
