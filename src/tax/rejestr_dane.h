#pragma once
// Reading the period's tables for the VAT registers and their repairs: one
// document line with its header, type, stock card and contractor, each
// looked up once and kept while the printout runs.
#include <cstdint>
#include <functional>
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

// Field indexes of the line table, looked up once per printout.
struct PolaDow {
  int data, r_p, s_z, rd, nrd, lp, nb, odb, kto, mag, indeks, nazwa, podatek0, ilosc, cena, cena0,
      wartosc, podatek, dolar_i;
  explicit PolaDow(const xbase::WorkArea& dow);
};
Linia czytaj_linie(const xbase::Record& r, const PolaDow& p);

// The lines of the period table dated from `od` to `do_` that `wybierz`
// keeps (given the line's RD and S_Z), in the registers' order: date, R_P
// with a receipt "P" as "A", S_Z, code, number, line. The table is read in
// blocks and the chosen lines sorted, which is much quicker than walking its
// date order record by record. `fn` returns false to stop.
Status LINIE_REJESTRU(const Date& od, const Date& do_,
                      const std::function<bool(std::string_view rd, std::string_view s_z)>& wybierz,
                      const std::function<bool(Linia&&)>& fn);

struct Naglowek {
  bool jest = false;
  std::uint32_t recno = 0;
  std::string odbiorca, nodb, nodb1, regon, nip_kraj, modb, uodb, spz, waluta, jpk_xx, typ_dok,
      operator_, waluta_x;
  double tez = 0, reszta = 0, reszta_p = 0, kurs = 0, kurs_1 = 0, dolar = 0, netto = 0, vat = 0,
         skladka = 0, wartosc0 = 0;
  Date data_wyd, data_fa;
  bool ma_data_wyd = false, ma_kurs_1 = false, ma_waluta = false, ma_skladka = false;
  NaglowekVat vat_;  // what the line value rules read, filled once
  const NaglowekVat& dla_vat() const { return vat_; }
  bool ma_walute() const { return vat_.ma_walute(); }
};

struct Typ {
  bool jest = false;
  std::string rd, r_p, s_z, cuv, kto, nb, opis;
  TypVat vat_;  // what the line value rules read, filled once
  const TypVat& dla_vat() const { return vat_; }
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
  // Reads the headers of the codes `wybierz` keeps in one pass over the
  // table, instead of looking each up when its first line comes.
  void wczytaj_naglowki(const std::function<bool(std::string_view rd)>& wybierz);
  const Typ& typ(const std::string& rd);
  const Karta& karta(const std::string& mag, const std::string& indeks);
  const Kontrahent& kontrahent(const std::string& kto, const std::string& odb);
  // The first failed read, kept (lookups after it give empty records).
  const Status& blad() const { return blad_; }
  void zapomnij_naglowek(const std::string& rd, const std::string& nrd) {
    naglowki_.erase(rd + nrd);
    ostatni_naglowek_ = nullptr;
    ostatni_dok_.clear();
  }

 private:
  std::unordered_map<std::string, Naglowek> naglowki_;
  // The last of each lookup: lines of one document come together.
  std::string ostatni_dok_, ostatni_typ_;
  const Naglowek* ostatni_naglowek_ = nullptr;
  const Typ* ostatni_typ_wynik_ = nullptr;
  std::function<bool(std::string_view rd)> wybrane_;
  std::string ostatnia_karta_;
  const Karta* ostatnia_karta_wynik_ = nullptr;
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
