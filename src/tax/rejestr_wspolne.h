#pragma once
// The machinery the VAT register printouts share: the run over the lines
// with its document, day, period and grand-total levels, the layouts of a
// document, a total and the summary by code.
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tax/rejestr_dane.h"
#include "tax/rejestry.h"
#include "tax/wartosci.h"

namespace velt::tax::rejestr {

// Marker files the registers read, once per printout.
struct Znaczniki {
  ZnacznikiVat vat;
  bool data_wyd = false;   // "DATA_WYD.TXT" or "DATA_WZ.TXT": delivery date shown
  bool grupa_rej = false;  // "GRUPA.REJ": the skip-group field
  bool rolnik = false;     // "ROLNIK.RR": farmers' levy
  bool rolnik_zl = false;  // "ROLNIK.RR0": levy in whole złoty
  bool grosz = false;      // "GROSZ.FD"
  Date rolnik_od;          // start date of "DATA.RR" (01.01.2001 = always)
  static Znaczniki z_plikow();
};

// Pictures and layouts.
std::string k14(double x);
std::string k12(double x);
std::string para(double n, double v);
std::string kolumna(double x);
std::string kolumny_glowne(const Koszyki& k);
std::string kolumny_drugie(const Koszyki& k);
std::string zamkniecie();
// The note under a printout some of whose amounts were converted from a
// currency at the rates of their documents.
std::string uwaga_przeliczenia();
// Whether a line's amounts came from rule 5 (internal invoices and reverse
// charge: a currency rate or the VAT of the rate) or rule 6 (a currency sale).
inline bool PRZELICZONA(const WartoscFe& f) {
  return f.regula_wartosci == 5 || f.regula_wartosci == 6 || f.regula_podatku == 5 ||
         f.regula_podatku == 6;
}
void naglowek_firmy();
std::string numer_dokumentu(const std::string& rd, const std::string& nrd);

// One register run (a period register, or one group of a daily register).
class Rejestr {
 public:
  Rejestr(const OpcjeRejestru& o, Zrodla& z);

  void ustaw_typ(const Typ& t) { typ_ = t; }
  void zbiorcze_kody(bool tak) { zbiorcze_kody_ = tak; }
  void tryb_wewn(bool tak) { tryb_wewn_ = tak; }
  void paragony_bez_dokumentow(bool tak) { paragony_bez_dokumentow_ = tak; }
  // The net and VAT of a line in złoty and its bucket, as the register adds it.
  KwotyLinii kwoty_linii(const Linia& l) {
    return kwoty(l, z_.typ(l.rd), z_.naglowek(l.rd, l.nrd), tryb_wewn_);
  }

  // Walks the period's lines from the from-date to the to-date; `wybierz`
  // (when given) chooses the lines. False after a failed read (printed).
  bool przejdz(const std::function<bool(const Linia&)>& wybierz);
  // One line of the walk: repairs as read, filters, summary by code, and
  // the line added when it is of the chosen code.
  void linia(Linia l);
  // Adds a line that is already chosen and filtered.
  void dodaj_linie(const Linia& l) { dodaj(l); }
  bool pomin_linie(const Linia& l);
  // The last document and day.
  void koniec();

  void naglowek_kolumn();
  void drukuj_okres(int poziom);
  // The grand total of several runs (the daily register's groups): each
  // run's period total is added, then printed as "LACZNIE".
  void dolicz(const Rejestr& grupa);
  void drukuj_lacznie() const;
  void drukuj_zbiorcze(bool jeden_dzien);
  bool przeliczone() const { return przeliczone_; }

 private:
  struct Kod {
    std::string klucz, rd;
    bool eksport = false;
    Koszyki k;
    double zakup = 0;
    std::string pierwszy, ostatni;
  };

  bool sprzedaz() const;
  bool szczegolowy() const;
  // A farmers' purchase paying the 0.1 % levy (installation variant).
  bool rolnik_dok(const Typ& t) const;
  double wartosc(const Koszyki& k) const;
  KwotyLinii kwoty(const Linia& l, const Typ& t, const Naglowek& h, bool wewn);
  void zbiorcze(const Linia& l, const Typ& t, const Naglowek& h);
  void dodaj(const Linia& l);
  void zamknij_dokument();
  void zamknij_dzien();
  void drukuj_dokument();
  void drukuj_sume(const std::string& opis, int poziom);
  std::string linia_kwot(const Koszyki& k, double reszta) const;

  const OpcjeRejestru& o_;
  Zrodla& z_;
  Period okres_;
  Znaczniki zn_;
  Typ typ_;
  bool zbiorcze_kody_ = false;
  bool tryb_wewn_ = false;
  bool paragony_bez_dokumentow_ = false;
  bool przeliczone_ = false;
  bool ostatnia_przeliczona_ = false;  // the last line valued came from rule 5 or 6
  PoziomyVat lv_;
  std::array<double, 4> reszta_{}, waluta_{}, skladka_{};
  std::string dok_, dzien_, kod_;
  Linia pierwsza_;
  int lp_ = 0;
  std::set<std::string> pominiete_;
  std::vector<Kod> kody_;
  Koszyki razem_;
  double reszta_razem_ = 0;
};

std::string tytul_rejestru(const OpcjeRejestru& o, const Typ& t, bool ma_cena3);
void linie_filtrow(const OpcjeRejestru& o, const Typ& t);

}  // namespace velt::tax::rejestr

namespace velt::tax {
// The extended register.
void DRUK_R_FV_23(const OpcjeRejestru& o, rejestr::Zrodla& z);
}  // namespace velt::tax
