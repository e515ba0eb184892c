#pragma once
// Reading the period's tables for the VAT registers and their repairs: one
// document line with its header, type, stock card and contractor, each
// looked up once and kept while the printout runs.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/date.h"
#include "core/period.h"
#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"
#include "tax/wartosci.h"

namespace velt::tax::rejestr {

inline constexpr int kSlotDow = 5;
inline constexpr int kSlotDowod = 6;
inline constexpr int kSlotSlow = 9;
inline constexpr int kSlotAs = 2;

struct Linia {
  std::uint32_t recno = 0;
  std::string data;  // "yyyymmdd"
  std::string r_p, s_z, rd, nrd, lp, nb, odb, kto, mag, indeks, nazwa, podatek0;
  double ilosc = 0, cena = 0, cena0 = 0, wartosc = 0, podatek = 0, dolar_i = 0;
  Date dzien() const { return Date::from_dbf(data); }
  LiniaVat vat() const;
};
Linia czytaj_linie(const xbase::WorkArea& dow);

struct Naglowek {
  bool jest = false;
  std::uint32_t recno = 0;
  std::string odbiorca, nodb, nodb1, regon, nip_kraj, modb, uodb, spz, waluta, jpk_xx, typ_dok,
      operator_, waluta_x;
  double tez = 0, reszta = 0, reszta_p = 0, kurs = 0, kurs_1 = 0, dolar = 0, netto = 0, vat = 0,
         skladka = 0, wartosc0 = 0;
  Date data_wyd, data_fa;
  bool ma_data_wyd = false, ma_kurs_1 = false, ma_waluta = false, ma_skladka = false;
  NaglowekVat dla_vat() const { return {odbiorca, waluta, kurs, kurs_1}; }
  bool ma_walute() const { return dla_vat().ma_walute(); }
};

struct Typ {
  bool jest = false;
  std::string rd, r_p, s_z, cuv, kto, nb, opis;
  TypVat dla_vat() const { return {r_p, s_z, opis}; }
  bool ma(std::string_view s) const { return opis.find(s) != std::string::npos; }
  std::string rodzaj() const { return r_p + s_z; }
};

struct Karta {
  bool jest = false;
  std::string podatek0, twok, gr_tow, pkwiu, sww;
};

struct Kontrahent {
  bool jest = false;
  std::string nodb, nodb1, nodb2, modb, uodb, regon, nip_kraj;
};

// Lookups over the open tables of the period, each record read once.
class Zrodla {
 public:
  const Naglowek& naglowek(const std::string& rd, const std::string& nrd);
  const Typ& typ(const std::string& rd);
  const Karta& karta(const std::string& mag, const std::string& indeks);
  const Kontrahent& kontrahent(const std::string& kto, const std::string& odb);
  // The first failed read, kept (lookups after it give empty records).
  const Status& blad() const { return blad_; }
  void zapomnij_naglowek(const std::string& rd, const std::string& nrd) {
    naglowki_.erase(rd + nrd);
  }

 private:
  std::unordered_map<std::string, Naglowek> naglowki_;
  std::unordered_map<std::string, Typ> typy_;
  std::unordered_map<std::string, Karta> karty_;
  std::unordered_map<std::string, Kontrahent> kontrahenci_;
  Status blad_;
};

// The period of the register: HH, or the period of a date.
Period okres_rejestru();

// ---- The repairs a line needs, as a rule ----

struct Poprawka {
  bool nb = false;        // blank NB of a sale line: becomes `nowe_nb`
  std::string nowe_nb;
  bool ru = false;        // "RU " gross line: becomes "NP" with VAT 0
};
// What line `l` of type `t` needs in period `okres` ("RU " only from 2011,
// on a type with "%RACHUNEK%" and without "KOMIS").
Poprawka POPRAWKA_LINII(const Linia& l, const Typ& t, const Period& okres);
// The line as it reads after the repairs (the printout reads every line so,
// whether or not the repair could be stored).
void ZASTOSUJ(Linia& l, const Poprawka& p);

}  // namespace velt::tax::rejestr
