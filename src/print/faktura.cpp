#include "print/faktura.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "core/date.h"
#include "core/document.h"
#include "core/numbers.h"
#include "core/params.h"
#include "core/slownie.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "print/strumien.h"
#include "print/wiersz.h"
#include "registers/contractors.h"
#include "rights/rights.h"
#include "settings/screens.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/linie.h"
#include "trade/typy.h"
#include "ui/dialogs.h"

namespace velt::print {
namespace {

namespace reg = velt::registers;

// Fixed texts with Polish letters are written as overstrike triples.
std::string N(std::string_view utf8) { return NADPIS(operator""_cp(utf8.data(), utf8.size())); }

std::string pole_firmy(std::string_view name) {
  xbase::WorkArea* f = store::AREA(1);
  return f ? TRIM(f->str(name)) : std::string();
}

// The lines of a text file of the data directory, each as a line of the
// printout; false when the file is not there.
bool drukuj_plik(const std::string& name) {
  const auto p = sys::find_any_case(name);
  if (!p) return false;
  const Result<std::string> t = sys::read_file(*p);
  if (!t) {
    _OKNO_("Nie odczytano " + name + ": " + t.error().reason, 2);
    return false;
  }
  for (std::string_view l : LINIE(*t)) QOUT(TRIM(l));
  return true;
}

bool uslugowy(std::string_view mag) {
  return !ALLTRIM(mag).empty() && J_MAG_U.find(ALLTRIM(mag)) != std::string::npos;
}

// The "%" text of a type's description, empty when none.
std::string tekst_procentowy(const std::string& opis) {
  const size_t a = opis.find('%');
  if (a == std::string::npos) return {};
  const size_t b = opis.find('%', a + 1);
  if (b == std::string::npos) return {};
  return opis.substr(a + 1, b - a - 1);
}

double bony_dokumentu();

struct Linia {
  std::string lp, nazwa, indeks, jm, kod, podatek0, mag;
  double ilosc = 0, cena = 0, cena_n = 0, podatek = 0;
  // Shown under the line where the installation keeps them.
  std::string kod13, kod_cn, sww, atest, nazwa1, nrpartii;
  double waga = 0, ilosc_opa = 0;
  // A line of quantity 0 kept for its name (service warehouses, J_WIELE_W).
  bool tylko_nazwa = false;
};

struct Sumy {
  double netto = 0, vat = 0, vat_linii = 0, lista = 0, rabat = 0;
  std::map<int, double> n, v, b;  // per numeric rate
  double zw = 0, np = 0, zero = 0;
  double waga = 0;  // quantity times the unit weight of the lines
  std::set<std::string> kody;
  bool jest_np = false;
};

bool liczbowa(const std::string& kod) {
  const std::string k = ALLTRIM(kod);
  if (k.empty()) return false;
  for (char c : k)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string kod_stawki(const std::string& kod) {
  const std::string k = kod.size() < 2 ? PADL(kod, 2) : kod;
  if (k == "NP") return " np ";
  if (k == " 0") return J_VAT == " 0" ? " -- " : "  0 ";
  if (k == "ZW") return " zw.";
  if (k.size() >= 4) return k.substr(0, 4);
  return " " + k + " ";
}

std::string ilosc_tekst(double q, const std::string& jm) {
  static const std::set<std::string> kCale = {"SZT", "PAR", "OP", "ZG", "TR", "KPL", "KEG", "KAR"};
  const bool cala = kCale.count(ALLTRIM(UPPER(jm))) != 0 && q == std::floor(q);
  if (cala) return J_I3 == "3" ? kwota(q, "999999") + "    " : kwota(q, "9999999") + "   ";
  return J_I3 == "3" ? kwota(q, "999999.999") : kwota(q, "9999999.99");
}

// The body's column sets: net with list price and discount columns, plain
// net, gross, the VAT-margin invoice and the bill (both in gross prices
// without VAT columns).
enum class Uklad { kRabat, kNetto, kBrutto, kMarza, kRachunek };

class Faktura {
 public:
  Faktura(std::string kind, std::string basis) : kind_(std::move(kind)), basis_(std::move(basis)) {
    if (auto t = trade::TYP_DOWODU(M_RD)) typ_ = *t;
    typ_.rd = PADR(M_RD, 3);
    if (typ_.r_p + typ_.s_z == "KS") kind_ = "FK";
  }
  bool drukuj();

 private:
  bool anulowana() const;
  void strona_anulowana();
  std::string tytul() const;
  std::string numer() const;
  void naglowek();
  void sprzedawca();
  void platnosc();
  void zaliczka(const ZaliczkaWydruku& z);
  void nabywca();
  void odbiorca();
  void odwolanie_korekty();
  bool pozycje();
  void sumy();
  void slownie_i_zakonczenie();
  void zakonczenie(double brutto);
  void podpisy();
  void saldo_klienta();
  void rozliczenie_opakowan(double brutto);
  void korekta();
  bool czytaj_linie();
  std::string kod_linii(const Linia& l) const;
  void pod_linia(const Linia& l, bool pierwsza);
  bool z_rabatem(const std::vector<Linia>& l) const;
  std::string plik_naglowka() const;
  std::string wiersz_wystawienia() const;
  std::string znak_kopii(bool ciag) const;
  bool lamanie(int mniej);
  bool walutowy() const;
  double w_walucie(double zlote) const;

  std::string kind_, basis_;
  trade::TypDowodu typ_;
  // Words and file names of the type's description, by their text (the
  // description-word catalogue knows only some of them).
  bool w_opisie(std::string_view s) const { return typ_.opis.find(s) != std::string::npos; }
  bool rachunek() const { return w_opisie("%RACHUNEK") || w_opisie("UPROSZCZ"); }
  bool proforma() const { return typ_.proforma() || M_ODBIORCA.find("PROFORMA") != std::string::npos; }
  Uklad uklad(const std::vector<Linia>& linie) const;
  std::string wiersz_pozycji(const Linia& l, const std::string& lp, double v, double t, const std::string& kod);

  std::vector<Linia> linie_, opakowania_;
  long rekordow_ = 0;  // records of the working table
  bool rabatowy_ = false;
  Uklad uklad_ = Uklad::kNetto;
  Sumy s_;
  int strona_ = 1;      // page of the printout
  int na_stronie_ = 0;  // item lines on the page
  std::string kreska_;  // the body's dashed line
};

// The letterhead file: the type's "xx_NAG.TXT" when its description names
// it, else the file named by J_FOLDER; empty when neither is on disk.
std::string Faktura::plik_naglowka() const {
  const std::string nag = TRIM(typ_.rd).substr(0, 2) + "_NAG.TXT";
  if (w_opisie(nag) && FILE_X(nag)) return nag;
  const std::string folder = ALLTRIM(J_FOLDER);
  if (!folder.empty() && FILE_X(folder)) return folder;
  return {};
}

std::string Faktura::wiersz_wystawienia() const {
  if (typ_.opis.find("BEZ DATY") != std::string::npos) return {};
  const std::string miejsce = ALLTRIM(store::M_ODDZIAL).empty() ? pole_firmy("MODB") : ALLTRIM(store::M_ODDZIAL);
  return miejsce + ",  " + "Data wystawienia: " + M_DATA.to_text();
}

// The copy mark by J_ORYGINAL; "ORYGINAŁ - KOPIA" only on the first page.
std::string Faktura::znak_kopii(bool ciag) const {
  const std::string& o = J_ORYGINAL;
  if (o == "O") return N("ORYGINAŁ");
  if (o == "K") return "KOPIA";
  if ((o == "T" || o == "X") && !ciag) return N("ORYGINAŁ - KOPIA");
  return {};
}

// Page breaks of the body, for kinds FV, FK and DU when both page sizes are
// set: past the page's item count the page is closed and ejected, and the
// next opens with the letterhead, the caption with the page number and the
// dashed line. True when a new page was opened.
bool Faktura::lamanie(int mniej) {
  if (!(kind_ == "FV" || kind_ == "FK" || kind_ == "DU") || !(J_WW1 > 0) || !(J_WW2 > 0)) return false;
  const int limit = static_cast<int>(strona_ == 1 ? J_WW1 : J_WW2) - mniej;
  if (na_stronie_ < limit) return false;
  QOUT(kreska_);
  WYSUW();
  ++strona_;
  na_stronie_ = 0;
  if (const std::string plik = plik_naglowka(); !plik.empty()) {
    const auto p = sys::find_any_case(plik);
    const Result<std::string> t = p ? sys::read_file(*p) : Result<std::string>(make_error(plik, "missing"));
    if (t) {
      for (std::string_view l : LINIE(*t)) QOUT(TRIM(l));
    }
  } else {
    QOUT();
    NA_KOLUMNIE(114, wiersz_wystawienia());
  }
  QOUT();
  STERUJ(czcionka_duza());
  QQOUT(tytul() + numer() + std::string(21, ' ') + "Strona " + std::to_string(strona_));
  const std::string znak = znak_kopii(true);
  if (!znak.empty()) QQOUT("  " + znak);
  CZCIONKA_NORMALNA();
  QOUT(kreska_);
  return true;
}

bool Faktura::walutowy() const {
  const std::string w = ALLTRIM(M_WALUTA);
  return !w.empty() && w != "PLN" && M_KURS != 0 && M_KURS != 1;
}

// The lines are kept in złoty; a currency document shows its value at the
// document's rate as well.
double Faktura::w_walucie(double zlote) const { return NEWROUND(zlote / M_KURS, 2); }

// Runs `f` on the document's header in the header table (slot 6) when it is
// there, as for a posted document; the table's order and place are put back
// for the caller. False when there is no such header; a failed read is said.
bool przy_naglowku(const std::function<void(xbase::WorkArea&)>& f) {
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr) return false;
  const int order = h->order();
  const std::uint32_t rec = h->recno();
  bool jest = false;
  Status s = h->set_order(1);
  if (s) s = h->seek(PADR(M_RD, 3) + PADL(ALLTRIM(M_NRD), 8));
  if (!s) {
    _OKNO_("Nie odczytano naglowka dowodu: " + s.error().reason, 2);
  } else if (h->found()) {
    f(*h);
    jest = true;
  }
  if (!h->set_order(order).ok() || !h->go_to(rec).ok()) _OKNO_("Nie odtworzono pozycji naglowkow", 2);
  return jest;
}

// Vouchers taken for the document: -1 when the headers have no voucher
// fields, else their value (100, 50, 20, 10 and 5 a piece).
double bony_dokumentu() {
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr || !h->has("B100")) return -1;
  double v = 0;
  przy_naglowku([&](xbase::WorkArea& n) {
    v = n.num("B100") * 100 + n.num("B50") * 50 + n.num("B20") * 20 + n.num("B10") * 10 + n.num("B05") * 5;
  });
  return v;
}

// A text field of the document's header ("ADRES", "NR_ZAM"), empty when the
// header or the field is not there.
std::string pole_naglowka(std::string_view name) {
  std::string v;
  przy_naglowku([&](xbase::WorkArea& n) {
    if (n.has(name)) v = TRIM(n.str(name));
  });
  return v;
}

// Whether a document of the type with a lower number carries a later date:
// a print of this one is then a duplicate even when dated today.
bool starszy_z_pozniejsza_data() {
  xbase::WorkArea* h = store::AREA(6);
  if (h == nullptr) return false;
  const int order = h->order();
  const std::uint32_t rec = h->recno();
  const std::string rd = PADR(M_RD, 3);
  const std::string nrd = PADL(ALLTRIM(M_NRD), 8);
  bool jest = false;
  store::RecordWalk walk(*h);
  if (walk.keep(h->set_order(1)) && walk.keep(h->seek(rd, true))) {
    for (; walk.more() && h->str("RD") == rd && h->str("NRD") < nrd; walk.next()) {
      if (!h->deleted() && M_DATA < Date::from_dbf(h->date("DATA"))) {
        jest = true;
        break;
      }
    }
  }
  // A header table that cannot be read leaves the mark as the date gives it.
  if (!walk.ok()) _OKNO_("Nie sprawdzono dat dowodow " + TRIM(rd) + ": " + walk.error().reason, 2);
  if (!h->set_order(order).ok() || !h->go_to(rec).ok()) _OKNO_("Nie odtworzono pozycji naglowkow", 2);
  return jest;
}

bool Faktura::anulowana() const {
  return FILE_X("F" + ALLTRIM(M_NRD) + ".---");
}

void Faktura::strona_anulowana() {
  for (int i = 0; i < 10; ++i) QOUT();
  QOUT(std::string(8, ' '));
  STERUJ(czcionka_duza());
  QQOUT(kind_ == "FV" || kind_ == "FK" ? "--- FAKTURA ANULOWANA ---" : "--- DOWOD ANULOWANY ---");
  CZCIONKA_NORMALNA();
  for (int i = 0; i < 10; ++i) QOUT();
  QOUT();
  NA_KOLUMNIE(99, TRIM(rights::M_NAZWISKO));
  QOUT(std::string(99, ' ') + std::string(53, '.'));
  QOUT(std::string(99, ' ') + "Podpis osoby uprawnionej do wystawienia faktury VAT ");
  if (!BEZ_WYSUWU()) WYSUW();
  QOUT();
  // The cancellation marker stays: a later print must show the cancellation
  // again.
}

std::string Faktura::tytul() const {
  const std::string& o = typ_.opis;
  const bool po2013 = !(M_DATA < Date::from_ymd(2013, 1, 1));
  const std::string uwaga = M_ODBIORCA;
  const std::string procent = tekst_procentowy(o);
  const char t0 = typ_.rd[0];
  const bool fakturowy = t0 == 'F' || t0 == 'G';
  const std::string zpchr = J_ZPCHR == "T" ? "ZPChr " : "";
  if (kind_ == "FV") {
    if (o.find("ZAMOWIEN") != std::string::npos && o.find("OPAK") == std::string::npos &&
        o.find("OFERTA") == std::string::npos)
      return "ZAMOWIENIE NR ";
    if (o.find("OFERTA") != std::string::npos || uwaga.find("OFERTA") != std::string::npos)
      return "OFERTA HANDLOWA NR ";
    if (o.find("%FAKTURA ZALICZKOWA%") != std::string::npos && std::string("GPTN").find(PADR(M_SPZ, 1)[0]) != std::string::npos)
      return "FAKTURA ZALICZKOWA NR ";
    if (fakturowy) {
      if (uwaga.find("PROFORMA") != std::string::npos || o.find("PROFORMA") != std::string::npos)
        return "FAKTURA PROFORMA NR ";
      if (po2013 && typ_.marza()) return "FAKTURA VAT MARZA NR ";
      if (!procent.empty()) return procent + " NR ";
      if (ALLTRIM(J_FV_SYMBO) == "WSD") return "FAKTURA VAT WSD NR ";
      return po2013 ? "FAKTURA " + zpchr + "NR " : "FAKTURA VAT " + zpchr + "NR ";
    }
    if (typ_.paragon()) return "PARAGON NR ";
    if (o.find("RACHUNEK          ") != std::string::npos) return "RACHUNEK NR ";
    if (rachunek()) {
      const std::string base = procent.empty() ? "RACHUNEK UPROSZCZONY" : procent;
      if (J_ZPCHR == "T") return base + " ZPChr NR ";
      if (ALLTRIM(J_FV_SYMBO) == "WSD") return base + " WSD NR ";
      return base + " NR ";
    }
    if (typ_.sprzedaz() && o.find("FAKTURA") != std::string::npos)
      return po2013 ? "FAKTURA NR " : "FAKTURA VAT NR ";
    return "DOWOD NR ";
  }
  if (kind_ == "FK") {
    if (fakturowy) {
      if (!procent.empty()) return procent + " NR ";
      return po2013 ? "FAKTURA KORYGUJACA " + zpchr + "NR " : "FAKTURA VAT KORYGUJACA " + zpchr + "NR ";
    }
    if (typ_.paragon()) return "ZWROT SD NR ";
    return "RACHUNEK KORYGUJACY " + zpchr + "NR ";
  }
  if (!procent.empty()) return procent + " NR ";
  return "DOWOD " + TRIM(typ_.rd) + " NR ";
}

std::string Faktura::numer() const {
  const std::string& o = typ_.opis;
  std::string n = (o.find("NUMER") != std::string::npos || o.find("[WT]") != std::string::npos)
                      ? LTRIM(M_NRD)
                      : TRIM(M_RD) + "-" + LTRIM(M_NRD);
  const std::string mm = STR2(M_DATA.month());
  const std::string yy = STR2(M_DATA.year() % 100);
  if (o.find("ZERUJ1.NRD") != std::string::npos) {
    n += "/" + mm + "/" + yy;
  } else if (J_ZER_NRD == "T") {
    n += "/" + mm;
  }
  const std::string sym = ALLTRIM(J_FV_SYMBO);
  if (sym == "??") {
    n += "/" + yy;
  } else if (!sym.empty() && sym != "WSD") {
    n += "/" + sym;
  }
  return n;
}

void Faktura::naglowek() {
  CZCIONKA_NORMALNA();
  const std::string wystawienia = wiersz_wystawienia();
  if (const std::string plik = plik_naglowka(); !plik.empty()) {
    const auto p = sys::find_any_case(plik);
    const Result<std::string> t = p ? sys::read_file(*p) : Result<std::string>(make_error(plik, "missing"));
    if (t) {
      for (std::string_view l : LINIE(*t)) QOUT(TRIM(l));
      QOUT(std::string(96, ' ') + wystawienia);
      return;
    }
    _OKNO_("Nie odczytano " + plik, 2);
  }
  if (uslugowy(J_MAG_GLOW)) {
    QOUT();
    QOUT();
    NA_KOLUMNIE(96, wystawienia);
    return;
  }
  QOUT(PADR(pole_firmy("NODB"), 96) + wystawienia);
  for (const char* f : {"NODB1", "NODB2", "NODB3", "NODB4"})
    if (!pole_firmy(f).empty()) QOUT(pole_firmy(f));
  QOUT("ul. " + pole_firmy("UODB"));
  QOUT(pole_firmy("KODB") + " " + pole_firmy("MODB") +
       (pole_firmy("TEL").empty() ? "" : ",  tel. " + pole_firmy("TEL")));
  QOUT();
}

void Faktura::sprzedawca() {
  QOUT();
  QOUT();
  STERUJ(czcionka_duza());
  QQOUT("Sprzedawca: " + pole_firmy("NODB"));
  for (const char* f : {"NODB1", "NODB2", "NODB3", "NODB4"})
    if (!pole_firmy(f).empty()) QOUT(std::string(12, ' ') + pole_firmy(f));
  CZCIONKA_NORMALNA();
  QOUT();
  NA_KOLUMNIE(40, pole_firmy("KODB") + " " + pole_firmy("MODB") + ",  ul. " + pole_firmy("UODB") +
                      (pole_firmy("TEL").empty() ? "" : ",  tel. " + pole_firmy("TEL")));
  const std::string kraj = (typ_.eksport() || w_opisie("[PL]")) ? pole_firmy("NIP_KRAJ") + " " : "";
  NA_KOLUMNIE(99, "             NIP: " + kraj + pole_firmy("REGON"));
  if (!pole_firmy("BDO").empty()) QOUT(std::string(99, ' ') + "             BDO: " + pole_firmy("BDO"));
  if (FILE_X("KRS.TXT")) {
    // The court register entry of a company, under its address.
    const std::string regon = pole_firmy("REGON0");
    QOUT(std::string(40, ' ') + "KRS nr: " + pole_firmy("KRS_NR") +
         (regon.empty() ? "" : "             REGON: " + regon));
    QOUT(std::string(40, ' ') + pole_firmy("KRS_SAD"));
    xbase::WorkArea* f = store::AREA(1);
    const double kapital = f != nullptr && f->has("KAPITAL") ? f->num("KAPITAL") : 0;
    QOUT(std::string(40, ' ') + "Kapital zakladowy: " + ALLTRIM(TRANSFORM(kapital, "@Z 999 999 999 999")) +
         N(" opłacony w całosci"));
    QOUT();
  }
  if (typ_.sprzedaz()) {
    for (const char* b : {"BODB", "BODB1", "BODB2"}) {
      const std::string nr = pole_firmy(std::string("NRBO") + (std::string(b).size() > 4 ? std::string(1, b[4]) : ""));
      if (!pole_firmy(b).empty()) QOUT(std::string(40, ' ') + pole_firmy(b) + (nr.empty() ? "" : "  " + nr));
    }
  }
}

// The wording of the payment block: Polish, or Slovak for customers whose
// tax number carries the country code "SK".
struct TekstyPlatnosci {
  std::string sposob, termin, dni;
  std::string gotowka, bony, karta, odroczona, pobranie, przelew, przedplata, faktoring, kompensata, bezgotowkowo,
      darowizna;
};

const TekstyPlatnosci& teksty_platnosci(bool slowackie) {
  static const TekstyPlatnosci pl{N("Sposób zapłaty:  "), N("Termin zapłaty:  "), " dni )", N("gotówka"), " + bony",
                                  "karta płatnicza"_cp, N("gotówka z przesuniętym terminem płatności do "), "POBRANIE",
                                  "przelew", "przedpłata"_cp, "przelew  ( FAKTORING )", "kompensata",
                                  N("bezgotówkowo"), "darowizna"};
  static const TekstyPlatnosci sk{"Spôsob úhrady:   "_cp, "Dátum splatnosti:  "_cp, " dní )"_cp, "hotovosť"_cp,
                                  " + poukážky"_cp, "platobná karta"_cp, "hotovosť so splatnosťou do "_cp, "DOBIERKA",
                                  "prevodom", "platba vopred", "prevodom  ( FAKTORING )", "zápočet"_cp,
                                  "bezhotovostne", "dar"};
  return slowackie ? sk : pl;
}

// The text of a payment file of the data directory ("SPZ_H.TXT"), its
// first line; empty when the file is not there.
std::string tekst_pliku(const std::string& name) {
  const auto p = sys::find_any_case(name);
  if (!p) return {};
  const Result<std::string> t = sys::read_file(*p);
  if (!t) {
    _OKNO_("Nie odczytano " + name + ": " + t.error().reason, 2);
    return {};
  }
  for (std::string_view l : LINIE(*t)) return TRIM(l);
  return {};
}

void Faktura::platnosc() {
  if (typ_.oferta()) return;
  const std::string spz = ALLTRIM(M_SPZ).empty() ? "G" : ALLTRIM(M_SPZ);
  const long tez = std::lround(M_TEZ);
  const bool sk = ALLTRIM(reg::M_NIP_KRAJ) == "SK";
  const TekstyPlatnosci& tx = teksty_platnosci(sk);
  // The installation's own wording of a method, from its file (Polish only).
  auto z_pliku = [sk](const std::string& plik, std::string dflt) {
    if (sk) return dflt;
    const std::string t = tekst_pliku(plik);
    return t.empty() ? dflt : t;
  };
  std::string tekst;
  switch (spz[0]) {
    case 'G': tekst = tx.gotowka + (bony_dokumentu() > 0 ? tx.bony : ""); break;
    case 'C': tekst = tx.karta; break;
    case 'T': tekst = tx.odroczona + std::to_string(tez) + (sk ? " dní"_cp : " dni"); break;
    case 'H': tekst = z_pliku("SPZ_H.TXT", tx.pobranie); break;
    case 'P': tekst = tez == 0 ? z_pliku("SPZ_P.TXT", tx.przelew) : tx.przelew; break;
    case 'N': tekst = typ_.rd[0] == 'W' ? tx.pobranie : z_pliku("SPZ_N.TXT", tx.przedplata); break;
    case 'F': tekst = tx.faktoring; break;
    case 'K': tekst = tx.kompensata; break;
    case 'B': tekst = tx.bezgotowkowo; break;
    case 'D': tekst = tx.darowizna; break;
    default: tekst = spz;
  }
  QOUT();
  QOUT(tx.sposob + tekst);
  const bool gotowkowa = spz == "G" || spz == "C";
  if (gotowkowa) {
    NA_KOLUMNIE(60, tx.termin + M_DATA.to_text());
  } else {
    const Date termin = Date::from_days(M_DATA.days() + static_cast<int>(tez));
    NA_KOLUMNIE(60, tx.termin + termin.to_text() + " (" + PADL(std::to_string(tez), 3) + tx.dni);
  }
  // Who carries the goods: the header's one-letter TRANSPORT field, where
  // the installation's header table has one; blank or another letter prints
  // nothing.
  const std::string transport = UPPER(pole_naglowka("TRANSPORT"));
  std::string przewoz;
  if (transport == "W" || transport == "N") przewoz = "TRANSPORT NABYWCY";
  if (transport == "S") przewoz = "TRANSPORT SPRZEDAWCY";
  if (transport == "M") przewoz = "TRANSPORT MIESZANY (SPRZEDAWCY i NABYWCY)";
  if (!przewoz.empty()) QOUT("Odbior        :  " + przewoz);
}

void Faktura::nabywca() {
  QOUT();
  QOUT();
  const std::string n0 = TRIM(reg::M_NODB), n1 = TRIM(reg::M_NODB1), n2 = TRIM(reg::M_NODB2);
  STERUJ(czcionka_duza());
  QQOUT("Nabywca   : ");
  if (JEST_PCL() && n0.size() < 34 && n1.size() < 34) {
    // Short names stay in the large font of a page printer.
    QQOUT(n0);
    for (const std::string& n : {n1, n2})
      if (!n.empty()) QOUT(std::string(12, ' ') + n);
    CZCIONKA_NORMALNA();
  } else {
    CZCIONKA_NORMALNA();
    NA_KOLUMNIE(40, n0);
    for (const std::string& n : {n1, n2})
      if (!n.empty()) QOUT(std::string(40, ' ') + n);
  }
  // The address as the header holds it, each part falling back to the card.
  auto z_naglowka = [](const std::string& naglowek, const std::string& karta) {
    return TRIM(naglowek).empty() ? TRIM(karta) : TRIM(naglowek);
  };
  QOUT(std::string(40, ' ') + z_naglowka(M_KODB, reg::M_KODB) + " " + z_naglowka(M_MODB, reg::M_MODB) + ",  ul. " +
       z_naglowka(M_UODB, reg::M_UODB));
  if (typ_.opis.find("-NIP") == std::string::npos) {
    const std::string kraj = ALLTRIM(reg::M_NIP_KRAJ);
    NA_KOLUMNIE(99, "             NIP: " + (kraj.empty() ? "" : kraj + " ") + ALLTRIM(reg::M_REGON));
  }
}

// The recipient's delivery place (sales and "WZ"), the header's delivery
// address and order number, and the warehouses of a transfer.
void Faktura::odbiorca() {
  const std::string rd = TRIM(typ_.rd);
  if ((typ_.sprzedaz() || rd == "WZ") && !ALLTRIM(reg::M_MIEJSCE).empty()) {
    QOUT();
    STERUJ(czcionka_duza());
    QQOUT("Odbiorca  : " + TRIM(reg::M_MIEJSCE));
    if (!ALLTRIM(reg::M_MIEJSCE2).empty()) QOUT(std::string(12, ' ') + TRIM(reg::M_MIEJSCE2));
    CZCIONKA_NORMALNA();
  }
  const std::string adres = pole_naglowka("ADRES");
  std::string zamowienie = pole_naglowka("NR_ZAM");
  if (zamowienie.empty()) zamowienie = TRIM(M_NR_ZAM);
  if (!adres.empty()) QOUT(std::string(40, ' ') + "Adres dostawy   : " + adres);
  if (!zamowienie.empty()) QOUT(std::string(40, ' ') + "Nr zamowienia   : " + zamowienie);
  if (kind_ == "MM" || typ_.przesuniecie()) {
    QOUT();
    QOUT("Przesuniecie z magazynu " + ALLTRIM(M_MAG) + " na magazyn " + PADR(M_ODB, 1).substr(0, 1));
  }
}

// The correction's reference to the corrected invoice: a remark whose first
// 8 characters hold a digit names it (bold); a remark "KOREKTA" is printed
// as it is.
void Faktura::odwolanie_korekty() {
  std::string uwaga = TRIM(M_ODBIORCA);
  // The mark of a document open for correction is not part of the remark.
  while (!uwaga.empty() && uwaga.front() == '\x05') uwaga.erase(0, 1);
  uwaga = ALLTRIM(uwaga);
  const std::string osiem = uwaga.substr(0, std::min<size_t>(8, uwaga.size()));
  if (osiem.find_first_of("0123456789") != std::string::npos) {
    std::string t = w_opisie("NUMER") ? "Korekta Nr " + uwaga
                                      : "Korekta " + TRIM(typ_.rd).substr(0, 2) + " Nr " + uwaga;
    if (FILE_X("ZWROT.TXT") && uwaga.size() <= 26) t += " ZWROT TOWARU";
    QOUT();
    STERUJ(czcionka_pogrubiona());
    QQOUT(t);
    CZCIONKA_NORMALNA();
  } else if (uwaga.starts_with("KOREKTA")) {
    QOUT();
    QOUT(uwaga);
  }
}

// The printed lines of the working table and, apart, its package lines
// (index J_OPA or the package warehouse). False after a message when the
// table cannot be read: a printout of part of the lines would be wrong.
bool Faktura::czytaj_linie() {
  xbase::WorkArea* d = store::AREA(4);
  if (d == nullptr) return true;
  const std::string opa = ALLTRIM(J_OPA);
  const std::string mag_opa = ALLTRIM(J_MAG_O);
  auto pole = [d](std::string_view name) { return d->has(name) ? TRIM(d->str(name)) : std::string(); };
  store::RecordWalk walk(*d);
  for (walk.top(); walk.more(); walk.next()) {
    if (d->deleted()) continue;
    ++rekordow_;
    Linia l;
    l.lp = d->str("LP");
    l.nazwa = TRIM(d->str("NAZWA"));
    l.indeks = TRIM(d->str("INDEKS"));
    l.jm = d->str("JM");
    l.kod = TRIM(d->str("PKWIU"));
    l.podatek0 = d->str("PODATEK0");
    l.mag = d->str("MAG");
    l.ilosc = d->num("ILOSC");
    l.cena = d->num("CENA");
    // The list price: CENA_N where the table keeps it, else the price before
    // the line discount.
    l.cena_n = d->num("CENA_N") > 0 ? d->num("CENA_N") : d->num("CENA0");
    l.podatek = d->num("PODATEK");
    l.kod13 = pole("KOD13");
    l.kod_cn = pole("KOD_CN");
    l.sww = pole("SWW");
    l.atest = pole("ATEST");
    l.nazwa1 = pole("NAZWA1");
    l.nrpartii = pole("NRPARTII");
    l.waga = d->has("WAGA") ? d->num("WAGA") : 0;
    l.ilosc_opa = d->has("ILOSC_OPA") ? d->num("ILOSC_OPA") : 0;
    if (ALLTRIM(l.indeks).empty()) continue;
    if ((!opa.empty() && l.indeks == opa) || (!mag_opa.empty() && ALLTRIM(l.mag) == mag_opa)) {
      opakowania_.push_back(std::move(l));
      continue;
    }
    if (l.ilosc == 0) {
      if (!uslugowy(l.mag) && J_WIELE_W != "T") continue;
      l.tylko_nazwa = true;
    }
    linie_.push_back(std::move(l));
  }
  return walk.report("Nie odczytano pozycji dowodu");
}

Uklad Faktura::uklad(const std::vector<Linia>& linie) const {
  if (rachunek()) return Uklad::kRachunek;
  const bool brutto = basis_ == "B" || typ_.s_z == "Y";
  if (brutto) return typ_.marza() ? Uklad::kMarza : Uklad::kBrutto;
  return z_rabatem(linie) ? Uklad::kRabat : Uklad::kNetto;
}

bool Faktura::z_rabatem(const std::vector<Linia>& linie) const {
  if (J_RAB_POZ != "T") return false;
  if (typ_.eksport() && !(M_SRAB > 0)) return false;
  // Split-payment invoices print without the discount columns.
  const bool mpp = w_opisie("MPP") || M_ODBIORCA.find("MPP") != std::string::npos || FILE_X("MPP.TXT");
  if (mpp && !(M_DATA < Date::from_ymd(2019, 11, 1))) return false;
  for (const Linia& l : linie)
    if (l.cena > 0 && l.cena_n > l.cena) return true;
  return false;
}

// The code column: the type's own code kind, else the PKWiU of the card (the
// SWW code before July 1999); order types and "[INDEKS]" show warehouse and
// index; an empty code on a document that is not an invoice shows the index.
std::string Faktura::kod_linii(const Linia& l) const {
  std::string k;
  if (typ_.zamowienie() || w_opisie("[INDEKS]")) {
    k = ALLTRIM(l.mag) + "  " + l.indeks;
  } else if (w_opisie("KOD_13")) {
    k = l.kod13;
  } else if (J_PKWIU == "C" || w_opisie("KOD_CN")) {
    k = l.kod_cn;
  } else {
    k = M_DATA < Date::from_ymd(1999, 7, 1) ? l.sww : l.kod;
  }
  if (ALLTRIM(k).empty() && kind_ != "FV" && kind_ != "FK") k = l.indeks;
  return k;
}

// What the installation prints under a line: the batch number ("NRPARTII.TXT";
// dots when the line has none), the second name line, the barcode (types with
// "KOD13" in the description) and the certificate (J_ATEST_DR).
void Faktura::pod_linia(const Linia& l, bool pierwsza) {
  const std::string lewo(35, ' ');
  if (FILE_X("NRPARTII.TXT") && store::AREA(4)->has("NRPARTII"))
    QOUT(lewo + (pierwsza ? "|  Nr partii: " : "|     -||-  : ") + (l.nrpartii.empty() ? std::string(30, '.') : l.nrpartii));
  if (!l.nazwa1.empty()) QOUT("    " + l.nazwa1);
  if (w_opisie("KOD13") && !l.kod13.empty()) QOUT("    KOD: " + l.kod13);
  if (J_ATEST_DR == "T" && !l.atest.empty()) QOUT("    Atest: " + l.atest);
}

bool Faktura::pozycje() {
  const bool cztery = rekordow_ > 999;
  CZCIONKA_NORMALNA();
  QOUT();
  const bool po2013 = !(M_DATA < Date::from_ymd(2013, 1, 1));
  if (po2013 && !M_DATA_WYD.empty()) {
    QOUT(std::string("Data dostawy towarów/wykonania usługi: "_cp) + M_DATA_WYD.to_text());
  } else if (po2013 && FILE_X("DATA_SP.---")) {
    QOUT(std::string("Data zakończenia dostawy towarów/wykonania usługi: "_cp) + M_DATA.to_text());
  } else {
    QOUT(N("Data sprzedaźy:  ") + (M_DATA_WYD.empty() ? M_DATA : M_DATA_WYD).to_text());
  }
  const bool kod13 = w_opisie("KOD_13");
  const bool kod_cn = J_PKWIU == "C" || w_opisie("KOD_CN");
  const std::string symbol = J_PKWIU == "G" ? "GTU" : kod_cn ? "KOD CN" : kod13 ? "KOD13" : "Symbol";
  std::string pkwiu = "PKWiU";
  if (typ_.zamowienie() || w_opisie("[INDEKS]")) {
    pkwiu = "M  INDEKS";
  } else if (J_PKWIU == "-" || J_PKWIU == "G" || J_PKWIU == "C" || kod_cn || kod13) {
    pkwiu = "     ";
  } else if (M_DATA < Date::from_ymd(1999, 7, 1) || std::string("TX-GC").find(PADR(J_PKWIU, 1)) == std::string::npos) {
    pkwiu = "SWW";
  }
  uklad_ = uklad(linie_);
  rabatowy_ = uklad_ == Uklad::kRabat;
  std::vector<std::string> tytuly;
  switch (uklad_) {
    case Uklad::kRabat:
      tytuly = {"                                   |             |     |           | Cena jedn.| RABAT| Cena jedn.|  Wartosc  |   Podatek VAT  |  Wartosc  | Cena jedn.|",
                " Lp Nazwa przedmiotu sprzedazy     |   " + PADR(symbol, 10) + "| J.m.|   Ilosc   |    netto  |      |   netto   | sprzedazy |----------------|sprzedazy  |   brutto  |",
                "                                   |   " + PADR(pkwiu, 10) + "|     |           |   CENNIK  |      | z rabatem |   netto   |  % |   kwota   |   brutto  | z rabatem |"};
      break;
    case Uklad::kNetto:
      tytuly = {"                                   |              |     |            |    Cena     |    Wartosc    |    Podatek VAT   |    Wartosc    |     Cena    |",
                " Lp Nazwa przedmiotu sprzedazy     |   " + PADR(symbol, 11) + "| J.m.|   Ilosc    | jednostkowa |   sprzedazy   |------------------|   sprzedazy   | jednostkowa |",
                "                                   |   " + PADR(pkwiu, 11) + "|     |            |    netto    |     netto     |  % |    kwota    |    brutto     |    brutto   |"};
      break;
    case Uklad::kBrutto:
      tytuly = {"                                   |              |     |            |    Cena     |    Wartosc    |    Podatek VAT   |    Wartosc    |",
                " Lp Nazwa przedmiotu sprzedazy     |   " + PADR(symbol, 11) + "| J.m.|   Ilosc    | jednostkowa |   sprzedazy   |------------------|   sprzedazy   |",
                "                                   |   " + PADR(pkwiu, 11) + "|     |            |   brutto    |    brutto     |  % |    kwota    |     netto     |"};
      break;
    case Uklad::kMarza:
    case Uklad::kRachunek:
      tytuly = {"                                   |     |            |    Cena     |    Wartosc    |",
                " Lp Nazwa przedmiotu sprzedazy     | J.m.|   Ilosc    | jednostkowa |   sprzedazy   |",
                "                                   |     |            |   brutto    |    brutto     |"};
      break;
  }
  // The warehouse and package columns, when switched on, close the line.
  // Service warehouses as the main one print no gross unit price.
  const bool bez_ceny_brutto = uslugowy(J_MAG_GLOW) && (uklad_ == Uklad::kRabat || uklad_ == Uklad::kNetto);
  if (bez_ceny_brutto)
    for (std::string& t : tytuly) t.erase(t.find_last_of('|', t.size() - 2) + 1);
  size_t dodatkowe = 0;
  for (const auto& [wlaczona, tytul] : {std::pair{J_MAG_DRUK == "T", " MAG |"}, std::pair{J_OPA_DRUK == "T", " OPA |"}}) {
    if (!wlaczona) continue;
    tytuly[0] += "     |";
    tytuly[1] += tytul;
    tytuly[2] += "     |";
    dodatkowe += 6;
  }
  // The dashed line of the discount layout is two short of its heading, as
  // the layout has always been printed.
  const std::string kreska(
      (bez_ceny_brutto          ? 140
       : uklad_ == Uklad::kRabat ? 152
       : uklad_ == Uklad::kNetto ? 154
                                 : tytuly[0].size() - dodatkowe) +
          dodatkowe,
      '-');
  QOUT(kreska);
  for (const std::string& t : tytuly) QOUT(t);
  QOUT(kreska);
  kreska_ = kreska;
  long nr = 0;
  auto& con = console::con();
  for (const Linia& l : linie_) {
    // Esc stops the whole printout: totals of part of the lines would be wrong.
    if (con.next_key() == console::kKeyEsc) {
      con.inkey(0);
      QOUT("PRZERWANO WYDRUK 3");
      QOUT();
      return false;
    }
    lamanie(0);
    ++nr;
    ++na_stronie_;
    const std::string lp = cztery ? PADL(std::to_string(nr), 4) : PADL(std::to_string(nr), 3) + " ";
    std::string nazwa;
    if (J_DRUK_IND == "N" || uslugowy(l.mag)) {
      nazwa = l.nazwa;
    } else {
      nazwa = l.nazwa.substr(0, std::min(l.nazwa.size(), static_cast<size_t>(std::max(0, 30 - static_cast<int>(l.indeks.size()))))) + l.indeks;
    }
    const std::string poczatek = lp + PADR(nazwa, 30) + " |";
    const std::string kod = l.podatek0.size() < 2 ? PADL(l.podatek0, 2) : l.podatek0.substr(0, 2);
    if (l.tylko_nazwa) {
      // The name alone: the columns stay empty and nothing is summed.
      std::string w = wiersz_pozycji(l, poczatek, 0, 0, kod);
      for (size_t i = poczatek.size(); i < w.size(); ++i)
        if (w[i] != '|') w[i] = ' ';
      QOUT(w);
      pod_linia(l, nr == 1);
      continue;
    }
    // In gross prices the line's value holds its VAT.
    const bool brutto_ceny = uklad_ == Uklad::kBrutto || uklad_ == Uklad::kMarza ||
                             (uklad_ == Uklad::kRachunek && basis_ == "B");
    const double t = l.podatek;
    const double v = brutto_ceny ? NEWROUND(l.ilosc * l.cena, 2) - t : NEWROUND(l.ilosc * l.cena, 2);
    s_.kody.insert(kod);
    s_.netto += v;
    s_.vat_linii += NEWROUND(t, 2);
    if (liczbowa(kod)) {
      const int r = std::atoi(kod.c_str());
      s_.n[r] += v;
      s_.v[r] += t;
      s_.b[r] += v + t;
    } else if (kod == "ZW") {
      s_.zw += v;
    } else if (kod == "NP") {
      s_.np += v;
      s_.jest_np = true;
    } else {
      s_.zero += v;
    }
    const double lista_cena = l.cena_n > l.cena && l.cena_n > 0 ? l.cena_n : l.cena;
    s_.lista += NEWROUND(l.ilosc * lista_cena, 2);
    s_.rabat += NEWROUND(l.ilosc * lista_cena, 2) - v;
    s_.waga += l.ilosc * l.waga;
    QOUT(wiersz_pozycji(l, poczatek, v, t, kod));
    pod_linia(l, nr == 1);
  }
  // The totals need 6 lines more: a page that cannot take them is closed
  // here, and the new one's dashed line closes the body.
  if (!lamanie(6)) QOUT(kreska);
  return true;
}

std::string Faktura::wiersz_pozycji(const Linia& l, const std::string& lp, double v, double t,
                                  const std::string& kod) {
  std::string w = lp;
  const double lista_cena = l.cena_n > l.cena && l.cena_n > 0 ? l.cena_n : l.cena;
  const bool specyfik = J_SPECYFIK == "T";
  const bool bez_vat = kod == "NP" || (J_VAT == " 0" && kod == " 0");
  const double brutto_j = l.ilosc == 0 ? 0
                          : specyfik ? NEWROUND((v + t) / l.ilosc, 2)
                                     : NEWROUND(l.cena * (1 + trade::STAWKA(kod) / 100), 2);
  if (rabatowy_) {
    w += PADR(kod_linii(l), 13) + "|" + " " + PADR(l.jm, 3) + " |" + ilosc_tekst(l.ilosc, l.jm) + " ";
    w += "|" + kwota(lista_cena) + " |";
    w += (l.cena > 0 && l.cena_n > l.cena) ? kwota(l.cena_n - l.cena, "999.99") + "|" : std::string(6, ' ') + "|";
    w += kwota(l.cena) + " |" + kwota(v) + " |" + kod_stawki(kod) + "|";
    if (!specyfik) {
      w += std::string(11, ' ') + "|" + std::string(11, ' ') + "|";
    } else if (bez_vat) {
      w += (kod == "NP" ? "    ---    " : "      0    ") + std::string("|") + kwota(v) + " |";
    } else {
      w += kwota(NEWROUND(t, 2)) + " |" + kwota(v + t) + " |";
    }
    if (!uslugowy(J_MAG_GLOW)) w += (l.ilosc == 0 ? std::string(8, ' ') : kwota(brutto_j, "99999.99")) + "   |";
  } else if (uklad_ == Uklad::kNetto) {
    w += " " + PADR(kod_linii(l), 13) + "| " + PADR(l.jm, 3) + " | " + ilosc_tekst(l.ilosc, l.jm) + " |";
    w += " " + kwota(l.cena, "9999 999.99") + " | " + kwota(v, "99 999 999.99") + " |" + kod_stawki(kod) + "|";
    if (!specyfik) {
      w += std::string(13, ' ') + "|" + std::string(15, ' ') + "|";
    } else if (bez_vat) {
      w += std::string(kod == "NP" ? "     ---     " : "       0     ") + "| " + kwota(v, "99 999 999.99") + " |";
    } else {
      w += " " + kwota(NEWROUND(t, 2), "9999 999.99") + " | " + kwota(v + t, "99 999 999.99") + " |";
    }
    if (!uslugowy(J_MAG_GLOW))
      w += " " + (l.ilosc == 0 ? std::string(11, ' ') : kwota(brutto_j, "9999 999.99")) + " |";
  } else if (uklad_ == Uklad::kBrutto) {
    w += " " + PADR(kod_linii(l), 13) + "| " + PADR(l.jm, 3) + " | " + ilosc_tekst(l.ilosc, l.jm) + " |";
    w += " " + (l.ilosc == 0 ? std::string(11, ' ') : kwota(NEWROUND((v + t) / l.ilosc, 2), "9999 999.99")) +
         " | " + kwota(v + t, "99 999 999.99") + " |" + kod_stawki(kod) + "|";
    if (!specyfik) {
      w += std::string(13, ' ') + "|" + std::string(15, ' ') + "|";
    } else if (bez_vat) {
      w += std::string(kod == "NP" ? "     ---     " : "       0     ") + "| " + kwota(v, "99 999 999.99") + " |";
    } else {
      w += " " + kwota(NEWROUND(t, 2), "9999 999.99") + " | " + kwota(v, "99 999 999.99") + " |";
    }
  } else {
    // The VAT-margin invoice and the bill: gross prices, no VAT columns.
    w += " " + PADR(l.jm, 3) + " | " + ilosc_tekst(l.ilosc, l.jm) + " |";
    w += " " + (l.ilosc == 0 ? std::string(11, ' ') : kwota(NEWROUND((v + t) / l.ilosc, 2), "9999 999.99")) +
         " | " + kwota(v + t, "99 999 999.99") + " |";
  }
  if (J_MAG_DRUK == "T") w += PADC(ALLTRIM(l.mag), 5) + "|";
  if (J_OPA_DRUK == "T") w += kwota(l.ilosc_opa, "9999") + " |";
  return w;
}

void Faktura::sumy() {
  double netto = s_.zw + s_.np + s_.zero;
  double vat = 0;
  for (const auto& [r, n] : s_.n) netto += n;
  for (const auto& [r, v] : s_.v) vat += v;
  vat = NEWROUND(vat, 2);
  netto = NEWROUND(netto, 2);
  s_.netto = netto;
  s_.vat = vat;
  const double brutto = netto + vat;
  if (uklad_ == Uklad::kMarza || uklad_ == Uklad::kRachunek) {
    // Gross total only, under the value column.
    QOUT(std::string(59, ' ') + "Razem    | " + kwota(brutto, "99 999 999.99") + " |");
    QOUT(std::string(68, ' ') + std::string(17, '-'));
    if (uklad_ == Uklad::kMarza) {
      QOUT();
      QOUT(N("Procedura marży"));
    }
    return;
  }
  const std::string pos = rabatowy_ ? std::string(89, ' ') : std::string(74, ' ');
  // The discount layout's totals are 10 wide; the other layouts' stand
  // under their own columns (value 13, VAT 11, each after a blank).
  const bool szeroki = !rabatowy_;
  auto kn = [&](double x) { return szeroki ? " " + kwota(x, "99 999 999.99") : kwota(x, "999 999.99"); };
  auto kv = [&](double x) { return szeroki ? " " + kwota(x, "9999 999.99") : kwota(x, "999 999.99"); };
  const std::string brak_n = szeroki ? " " + PADR("    ---", 13) : PADR("    ---", 10);
  const std::string brak_v = szeroki ? " " + PADR("    ---", 11) : PADR("    ---", 10);
  const size_t dlugosc_kreski = rabatowy_ ? 42 : 51;
  // Net, rate, VAT and gross in the layout's order: the gross layout has
  // gross first and net last.
  auto kolumny = [&](const std::string& n, const std::string& kod, const std::string& v, const std::string& b) {
    return uklad_ == Uklad::kBrutto ? b + " |" + kod + "|" + v + " |" + n + " |"
                                    : n + " |" + kod + "|" + v + " |" + b + " |";
  };
  if (J_SPECYFIK == "T" && !same_amount(vat, s_.vat_linii)) {
    QOUT(pos.substr(0, pos.size() - 4) + "+ - " + "|" +
         kolumny(uklad_ == Uklad::kBrutto ? std::string(brak_n.size(), ' ') : kn(0), "    ",
                 kv(vat - s_.vat_linii), uklad_ == Uklad::kBrutto ? kn(0) : std::string(brak_n.size(), ' ')));
  }
  const std::string stawka = s_.kody.size() == 1 ? kod_stawki(*s_.kody.begin()) : "  x ";
  const bool zerowa = same_amount(vat, 0) && J_VAT == " 0";
  QOUT(pos + "Razem    |" +
       kolumny(kn(netto), zerowa ? " -- " : stawka, zerowa ? PADR("    ---", brak_v.size()) : kv(vat), kn(brutto)));
  QOUT(std::string(pos.size() + 9, ' ') + std::string(dlugosc_kreski, '-'));
  // The breakdown by rate, when the lines have more than one.
  if (s_.kody.size() > 1 && !typ_.paragon() && !zerowa) {
    std::string w = pos + "W tym    |";
    if (s_.zw != 0) {
      w += kolumny(kn(s_.zw), " zw.", kv(0), kn(s_.zw));
    } else if (s_.np != 0) {
      w += kolumny(kn(s_.np), " np ", PADR(std::string(szeroki ? 4 : 3, ' ') + "---", brak_v.size()), kn(s_.np));
    } else {
      w += kolumny(brak_n, s_.jest_np ? " NP " : " zw.", brak_v, brak_n);
    }
    QOUT(w);
    const std::string lewo(pos.size() + 9, ' ');
    for (int r = 25; r >= 1; --r) {
      if (!s_.n.count(r) || (s_.n[r] == 0 && s_.v[r] == 0)) continue;
      QOUT(lewo + "|" + kolumny(kn(s_.n[r]), " " + PADL(std::to_string(r), 2) + " ", kv(NEWROUND(s_.v[r], 2)),
                                kn(s_.b[r])));
    }
    if (s_.zero != 0) {
      QOUT(lewo + "|" + kolumny(kn(s_.zero), "  0 ", kv(0), kn(s_.zero)));
    } else {
      QOUT(lewo + "|" + kolumny(brak_n, "  0 ", brak_v, brak_n));
    }
    QOUT(lewo + std::string(dlugosc_kreski, '-'));
  }
}

void Faktura::slownie_i_zakonczenie() {
  const double brutto = s_.netto + s_.vat;
  const std::string spz = ALLTRIM(M_SPZ).empty() ? "G" : ALLTRIM(M_SPZ);
  const std::string waluta = ALLTRIM(M_WALUTA);
  const bool wal = walutowy();
  const bool zaliczka = w_opisie("%FAKTURA ZALICZKOWA%");
  const std::string zl = N(" zł.");
  const bool opakowania = !opakowania_.empty();
  if (wal) {
    const Date dk = M_DATA_KURSU.empty() ? M_DATA : M_DATA_KURSU;
    QOUT();
    QOUT("Waluta: " + waluta);
    QOUT("Faktura z dnia " + M_DATA.to_text());
    QOUT("Kurs na dzien  " + dk.to_text() + ": " + ALLTRIM(STR(M_KURS, 14, 4)) + ", kurs NBP z " + dk.to_text());
    QOUT("Wartosc w " + waluta + ": " + ALLTRIM(kwota(w_walucie(brutto), "99 999 999.99")));
  }
  QOUT();
  STERUJ(FILE_X("FORMAT.FV") ? czcionka_pogrubiona() : czcionka_duza());
  auto trim = [](double v) { return ALLTRIM(kwota(v, "99 999 999.99")); };
  const std::string suma = trim(brutto);
  std::string linia;
  if (spz == "G" && zaliczka) {
    linia = N("Zapłacono zaliczkę: ") + suma + zl;
  } else if (spz == "G" && !typ_.zamowienie()) {
    const double bony = bony_dokumentu();
    if (bony >= 0) {
      // Headers with voucher fields: what the vouchers covered.
      linia = N("Zapłacono: ") + suma + zl;
      if (bony > 0 && bony >= brutto - 0.005) {
        linia += " ( bony )";
      } else if (bony > 0) {
        linia += " ( " + trim(brutto - bony) + N(" gotówka + ") + trim(bony) + " bony )";
      }
    } else if (!ALLTRIM(M_SPZ2).empty() && M_KWOTA2 > 0 && M_KWOTA2 < brutto) {
      const std::string spz2 = ALLTRIM(M_SPZ2);
      QQOUT("Zapłacono GOTÓWKĄ: "_cp + ALLTRIM(kwota(brutto - M_KWOTA2, "9999999999.99")) + N(" zł"));
      const std::string drugi = spz2 == "C"   ? "Płatność  KARTĄ  : "_cp
                                : spz2 == "P" ? "Płatność  PRZELEW: "_cp
                                              : "       Płatność "_cp + spz2 + ": ";
      QOUT(drugi + ALLTRIM(kwota(M_KWOTA2, "9999999999.99")) + N(" zł"));
    } else if (!opakowania) {
      linia = N("ZAPŁACONO GOTÓWKĄ: ") + suma + zl;
    }
  } else if (spz == "K" || spz == "N" || (opakowania && !wal)) {
    // Nothing here: compensation, prepayment, and package documents in
    // złoty, whose settlement follows.
  } else if (spz == "C") {
    linia = N("Zapłacono: ") + suma + zl;
  } else {
    linia = N("Do zapłaty: ") + suma + zl;
  }
  if (!linia.empty()) {
    QQOUT(linia);
    if (wal) QQOUT("  = " + trim(w_walucie(brutto)) + " " + waluta);
  }
  CZCIONKA_NORMALNA();
  if (opakowania) {
    rozliczenie_opakowan(brutto);
  } else {
    zakonczenie(brutto);
  }
  podpisy();
}

// Words, balance, discount summary and closing texts of a document without
// package lines.
void Faktura::zakonczenie(double brutto) {
  const std::string spz = ALLTRIM(M_SPZ).empty() ? "G" : ALLTRIM(M_SPZ);
  const std::string waluta = ALLTRIM(M_WALUTA);
  const bool wal = walutowy();
  const bool zaliczka = w_opisie("%FAKTURA ZALICZKOWA%");
  if (!typ_.paragon()) {
    QOUT();
    QOUT(wal ? "Slownie " + waluta + " : " + _SLOWNIE(w_walucie(brutto), waluta)
             : N("Słownie zł.: ") + _SLOWNIE(brutto));
  }
  saldo_klienta();
  if (J_DRU_RABA == "T" && s_.rabat > 0 && waluta.empty() && !typ_.eksport()) {
    std::string r = "Udzielono  " + ALLTRIM(kwota(s_.rabat, "99 999 999.99")) + N(" zł.") +
                    (J_NAZWA.find("DURED") != std::string::npos ? " bonifikaty  " : " rabatu netto  ");
    const double proc = NEWROUND(s_.rabat * 100 / (s_.lista + 0.0000000001), 0);
    if (s_.rabat < s_.lista && proc > 0.5) r += "( " + ALLTRIM(STR(proc, 3, 0)) + " % )";
    QOUT(r);
  }
  // Closing texts, not on advance invoices and proformas.
  if (!proforma() && !zaliczka) {
    // The customer's own closing text replaces the interest notice.
    const std::string stopa = ALLTRIM(reg::M_STOPA);
    const bool wlasna = !stopa.empty() && std::string("TPFHG").find(spz[0]) != std::string::npos &&
                        drukuj_plik("stopa\\" + stopa + ".txt");
    if (!wlasna && std::string("TPFH").find(spz[0]) != std::string::npos) {
      QOUT();
      if (typ_.sprzedaz()) QOUT(N("W przypadku zwłoki w płatności - naliczone zostana ustawowe odsetki."));
      QOUT();
    }
    // The type's footer file when its description names it.
    const std::string rd = TRIM(typ_.rd);
    for (const std::string& stopka : {rd + "STOPA.TXT", rd.substr(0, 2) + "_STOPA.TXT"}) {
      if (!w_opisie(stopka)) continue;
      if (drukuj_plik(stopka)) break;
    }
    if (!ALLTRIM(J_ST_TEKST).empty()) {
      QOUT();
      if (UPPER(J_ST_TEKST).find("STALY.TXT") != std::string::npos) {
        drukuj_plik("STALY.TXT");
      } else {
        QOUT(TRIM(J_ST_TEKST));
      }
      if (!ALLTRIM(J_ST_TEKS1).empty()) QOUT(TRIM(J_ST_TEKS1));
    }
    if (FILE_X("STOPA_P.TXT") && spz != "B" && spz != "G") {
      QOUT();
      QOUT(N("TOWAR DO MOMENTU ZAPŁATY JEST WŁASNOŚCIĄ SPRZEDAJĄCEGO"));
    }
  }
}

// The advance invoice's own figures under the order's lines: its amounts
// per rate, its amount and the amount in words, the order's remarks.
void Faktura::zaliczka(const ZaliczkaWydruku& z) {
  const std::string zl = N(" zł.");
  QOUT();
  QOUT(z.kwota < 0     ? N("Korekta zaliczki:")
       : z.do_zaplaty ? N("Pozostało do zapłaty za zamówienie:")
                      : N("Zaliczka na poczet zamówienia:"));
  QOUT("  Stawka          Netto           VAT        Brutto");
  auto wiersz = [](const std::string& stawka, double n, double v) {
    QOUT("  " + PADR(stawka, 6) + "  " + kwota(n, "9 999 999.99") + "  " + kwota(v, "9 999 999.99") + "  " +
         kwota(n + v, "9 999 999.99"));
  };
  if (z.n1 != 0 || z.v1 != 0) wiersz(PADL(std::to_string(z.stawka1), 3) + "%", z.n1, z.v1);
  if (z.n2 != 0 || z.v2 != 0) wiersz(PADL(std::to_string(z.stawka2), 3) + "%", z.n2, z.v2);
  if (z.n1 == 0 && z.v1 == 0 && z.n2 == 0 && z.v2 == 0) wiersz("  0%", z.kwota, 0);
  QOUT();
  STERUJ(FILE_X("FORMAT.FV") ? czcionka_pogrubiona() : czcionka_duza());
  const std::string suma = ALLTRIM(kwota(std::fabs(z.kwota), "99 999 999.99")) + zl;
  QQOUT(z.kwota < 0 ? "Do zwrotu: " + suma : z.do_zaplaty ? N("Do zapłaty: ") + suma : N("Zapłacono zaliczkę: ") + suma);
  CZCIONKA_NORMALNA();
  QOUT();
  QOUT(N("Słownie zł.: ") + _SLOWNIE(z.kwota));
  for (const std::string& u : z.uwagi)
    if (!ALLTRIM(u).empty()) QOUT(TRIM(u));
  podpisy();
}

// The operator's name, the signature lines and the total weight.
void Faktura::podpisy() {
  QOUT();
  QOUT(std::string(68, ' ') + TRIM(rights::M_NAZWISKO));
  const char t0 = typ_.rd[0];
  if (t0 == 'V' || t0 == 'F' || t0 == 'G' || typ_.zamowienie()) {
    QOUT(std::string(52, '.') + std::string(35, ' ') + std::string(53, '.'));
    QOUT(typ_.zamowienie()
             ? " Podpis osoby zamawiajacej" + std::string(61, ' ') + "Podpis osoby przyjmujacej zamowienie"
             : " Podpis osoby uprawnionej do otrzymania faktury VAT                                  Podpis osoby uprawnionej do wystawienia faktury VAT ");
  } else {
    QOUT(std::string(40, '.') + std::string(49, ' ') + std::string(40, '.'));
    QOUT("            podpis odbiorcy" + std::string(62, ' ') + N("pieczęć i podpis wystawcy rachunku"));
  }
  const bool zaliczkowa = ZALICZKA_WYDRUKU || w_opisie("%FAKTURA ZALICZKOWA%");
  if (!uslugowy(J_MAG_GLOW) && !typ_.zamowienie() && !proforma() && !zaliczkowa && t0 != 'S' && t0 != 'W') {
    QOUT("       oraz potwierdzenie odbioru towaru");
    QOUT(N("            FAKTURĘ AKCEPTUJĘ"));
  }
  if (NEWROUND(s_.waga, 3) > 0) {
    QOUT();
    QOUT(N("Łaczna waga : ") + kwota(s_.waga, "999 999.999") + " KG");
  }
}

// The customer's outstanding balance under a new document (J_FV_SALDO, or
// the remark "SALDO"), when it is positive.
void Faktura::saldo_klienta() {
  if (!(J_FV_SALDO == "T" || ALLTRIM(M_ODBIORCA) == "SALDO") || KLUCZ != 0 || ALLTRIM(M_ODB).empty() ||
      PADR(typ_.kto, 1) != "O")
    return;
  xbase::WorkArea* zo = store::AREA(reg::REJESTR_KTO('O').slot);
  if (zo == nullptr) return;
  const int order = zo->order();
  const std::uint32_t rec = zo->recno();
  double saldo = 0;
  Status s = zo->set_order(1);
  if (s) s = zo->seek(PADR(M_ODB, 8));
  if (!s) {
    _OKNO_("Nie odczytano salda " + ALLTRIM(M_ODB) + ": " + s.error().reason, 2);
  } else if (zo->found()) {
    saldo = reg::SALDO(*zo);
  }
  if (!zo->set_order(order).ok() || !zo->go_to(rec).ok()) _OKNO_("Nie odtworzono pozycji kontrahentow", 2);
  if (NEWROUND(saldo, 2) <= 0) return;
  QOUT();
  STERUJ(czcionka_pogrubiona());
  QQOUT(N("Aktualne zadłuzenie : ") + ALLTRIM(STR(saldo, 14, 2)) + N(" zł."));
  CZCIONKA_NORMALNA();
}

// Package documents: the package lines with their values, and what is to be
// paid with them, instead of the words and closing texts.
void Faktura::rozliczenie_opakowan(double brutto) {
  double suma = 0;
  QOUT();
  QOUT(N("Rozliczenie opakowań:"));
  for (const Linia& l : opakowania_) {
    // Net lines add their VAT; a gross price holds it.
    const double v = NEWROUND(l.ilosc * l.cena, 2) + (basis_ == "B" ? 0 : NEWROUND(l.podatek, 2));
    suma += v;
    QOUT("  " + PADR(l.nazwa, 30) + " " + ilosc_tekst(l.ilosc, l.jm) + " " + PADR(l.jm, 3) + " x " +
         kwota(l.cena, "9999 999.99") + " = " + kwota(v, "99 999 999.99"));
  }
  const std::string zl = N(" zł.");
  QOUT(N("  Opakowania razem: ") + ALLTRIM(kwota(suma, "99 999 999.99")) + zl);
  QOUT(N("  Razem z opakowaniami: ") + ALLTRIM(kwota(brutto + suma, "99 999 999.99")) + zl);
}

void Faktura::korekta() {
  const double brutto = s_.netto + s_.vat;
  auto wiersz = [](const std::string& opis, double v) {
    QOUT(opis + kwota(std::fabs(v), "9999 999.99") + N(" zł.") + " (" + _SLOWNIE(std::fabs(v)) + ")");
  };
  QOUT();
  wiersz(s_.netto < 0 ? "Kwota zmniejszenia wartosci bez podatku : " : "Kwota zwiekszenia wartosci bez podatku  : ", s_.netto);
  wiersz(s_.vat < 0 ? "Kwota zmniejszenia podatku naleznego    : " : "Kwota zwiekszenia podatku naleznego     : ", s_.vat);
  wiersz(brutto < 0 ? "Kwota do zwrotu                         : " : N("Kwota do zapłaty                        : "), brutto);
  for (int i = 0; i < 5; ++i) QOUT();
  QOUT(std::string(52, '.') + std::string(35, ' ') + std::string(53, '.'));
  const char t0 = typ_.rd[0];
  if (t0 == 'F' || t0 == 'G') {
    QOUT("DATA i podpis osoby uprawnionej do otrzymania faktury korygujacej                      " +
         N("pieczęć i podpis wystawcy faktury korygujacej"));
  } else {
    // Bills and receipts are corrected by a bill.
    QOUT("DATA i podpis odbiorcy rachunku korygujacego" + std::string(43, ' ') +
         N("pieczęć i podpis wystawcy rachunku korygujacego"));
  }
}

bool Faktura::drukuj() {
  if (anulowana()) {
    CZCIONKA_NORMALNA();
    strona_anulowana();
    return true;
  }
  // The lines are read whole before anything is printed.
  if (!czytaj_linie()) return false;
  naglowek();
  QOUT();
  STERUJ(czcionka_duza());
  QQOUT((ZALICZKA_WYDRUKU ? ZALICZKA_WYDRUKU->tytul : tytul()) + numer());
  CZCIONKA_NORMALNA();
  const bool przed2013 = M_DATA < Date::from_ymd(2013, 1, 1);
  if ((typ_.sprzedaz() || kind_ == "DU" || kind_ == "XX") && !typ_.oferta()) {
    if (KLUCZ == 1 && J_DUPLIKAT == "T" && (M_DATA < Date::today() || starszy_z_pozniejsza_data())) {
      NA_KOLUMNIE(50, "        D U P L I K A T   Z   DNIA " + Date::today().to_text());
    } else if (przed2013 || FILE_X("ORYGINAL.TXT")) {
      const std::string znak = znak_kopii(false);
      if (!znak.empty()) NA_KOLUMNIE(50, znak);
    }
  }
  if (kind_ == "FK") odwolanie_korekty();
  if (ZALICZKA_WYDRUKU) {
    for (const std::string& o : ZALICZKA_WYDRUKU->odwolania) QOUT(o);
  }
  if (typ_.opis.starts_with("#")) QOUT(typ_.opis.substr(1));
  sprzedawca();
  if (ZALICZKA_WYDRUKU ? ZALICZKA_WYDRUKU->do_zaplaty : !w_opisie("%FAKTURA ZALICZKOWA%")) platnosc();
  nabywca();
  odbiorca();
  if (!pozycje()) return false;
  sumy();
  if (ZALICZKA_WYDRUKU) {
    zaliczka(*ZALICZKA_WYDRUKU);
  } else if (kind_ == "FK") {
    korekta();
  } else {
    slownie_i_zakonczenie();
  }
  if (JEST_PCL()) {
    if (!BEZ_WYSUWU()) WYSUW();
  } else if (J_EJECT == "T") {
    WYSUW();
  } else {
    for (int i = 0; i < std::max(2, static_cast<int>(J_PAPIER)); ++i) QOUT();
  }
  QOUT();
  return true;
}

}  // namespace

std::string kwota(double value, std::string_view picture) {
  const size_t dot = picture.find('.');
  const int dec = dot == std::string_view::npos ? 0 : static_cast<int>(picture.size() - dot - 1);
  int miejsca = 0;  // digit places before the point
  for (char c : picture.substr(0, dot)) miejsca += c == '9';
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dec, NEWROUND(value, dec));
  const std::string cale(buf, std::string_view(buf).find('.') == std::string_view::npos
                                   ? std::strlen(buf)
                                   : std::string_view(buf).find('.'));
  if (static_cast<int>(cale.size()) <= miejsca) return TRANSFORM(value, picture);
  // Too wide for the picture: the whole amount, as many digits as it takes.
  const std::string pelna(buf);
  return pelna.size() >= picture.size() ? pelna : PADL(pelna, static_cast<int>(picture.size()));
}

std::string RODZAJ_WYDRUKU() {
  const auto t = trade::TYP_DOWODU(M_RD);
  if (!t) return "FV";
  if (t->korekta() && t->sprzedaz()) return "FK";
  if (t->sprzedaz()) return "FV";
  if (t->zakup()) return "PZ";
  if (t->przesuniecie()) return "MM";
  if (t->s_z == "D") return "DU";
  return "XX";
}

bool FV_FAKTURA(std::string_view kind, std::string_view basis) {
  const std::string k(kind.empty() ? "FV" : kind);
  const std::string b(basis.empty() ? "N" : basis);
  const auto t = trade::TYP_DOWODU(M_RD);
  const std::string opis = t ? t->opis : std::string();
  auto jeden = [&]() {
    // Form documents print through their form file.
    if (opis.find("FORMAT") != std::string::npos || k == "YY") return WIERSZ({}, k);
    Faktura f{k, b};
    return f.drukuj();
  };
  // A page printer printing straight away gives the original and then the
  // copy, unless the type asks for one pass ("{1}").
  const bool dwa = JEST_PCL() && DRUK_BEZPOSREDNI &&
                   (k == "FV" || k == "FK" || k == "DU" || k == "XX" || k == "YY");
  if (!dwa) return jeden();
  if (J_ORYGINAL == "X") J_ORYGINAL = "O";
  bool ok = jeden();
  if (ok && opis.find("{1}") == std::string::npos) {
    J_ORYGINAL = "K";
    ok = jeden();
  }
  if (J_ORYGINAL != "T" && J_ORYGINAL != "N") J_ORYGINAL = "X";
  return ok;
}

std::string _SLOWNIE(double amount, std::string_view currency) {
  const double x = NEWROUND(amount, 2);
  const bool ujemna = x < 0;
  const double a = std::fabs(x);
  const double cale = std::floor(a + 1e-9);
  const long grosze = std::lround((a - cale) * 100);
  auto slowa = [](double n) {
    const std::string s = SLOWNIE(n);
    return s.empty() ? std::string("zero ") : s;
  };
  std::string out;
  if (ALLTRIM(currency).empty() && grosze != 0) {
    if (cale != 0) out = slowa(cale) + N("zł. i ");
    out += slowa(static_cast<double>(grosze)) + "gr.";
  } else {
    out = slowa(a);
  }
  return ujemna ? "KWOTA DO ZWROTU " + out : out;
}

}  // namespace velt::print
