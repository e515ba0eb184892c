// Receipts from sale documents.
#include "devices/paragon.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "core/codepage.h"
#include "core/document.h"
#include "core/numbers.h"
#include "core/operator.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "devices/fiskalna.h"
#include "platform/console/console.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "rights/approval.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "trade/typy.h"
#include "ui/dialogs.h"

namespace velt::devices {

namespace {

double r2(double x) { return ROUND(x, 2); }

// One line of the document as the receipt reads it.
struct Linia {
  std::string mag, indeks, nazwa, jm, podatek0;
  double ilosc = 0, cena = 0, cena0 = 0, brutto = 0;
};

// A step of a receipt: a frame, a pause, a status query that must be
// answered with "accepted", the opening of the transport, a message to the
// operator with four bells, or a plain message.
struct Krok {
  enum Rodzaj { kRamka, kPauza, kStatus, kOtworz, kKomunikat, kInfo } rodzaj = kRamka;
  std::string ramka;
  double sekundy = 0;
};

struct Plan {
  std::vector<Krok> kroki;
  int wynik = kParagonGotowy;
  std::string odmowa;  // why the receipt is refused before anything is sent
  void ramki(const std::vector<std::string>& frames) {
    for (const std::string& f : frames) kroki.push_back({Krok::kRamka, f, 0});
  }
  void pauza(double s) {
    if (s > 0) kroki.push_back({Krok::kPauza, {}, s});
  }
  void status() { kroki.push_back({Krok::kStatus, {}, 0}); }
  // The receipt end, after the payment message it shows.
  void koniec(double paid, double total) {
    if (std::string k = KOMUNIKAT_ZATWIERDZ(paid, total); !k.empty()) {
      kroki.push_back({Krok::kInfo, std::move(k), 0});
    }
    ramki(R_ZATWIERDZ(paid, total));
  }
};

// The document's lines as the receipt reads them; nullopt, with the
// failure shown, when the line table cannot be read whole: a receipt of
// part of a document is never sent.
std::optional<std::vector<Linia>> linie_dokumentu() {
  std::vector<Linia> out;
  xbase::WorkArea* d = store::AREA(4);
  if (d == nullptr) return out;
  const std::uint32_t tu = d->recno();
  store::RecordWalk walk(*d);
  for (walk.top(); walk.more(); walk.next()) {
    out.push_back({d->str("MAG"), d->str("INDEKS"), d->str("NAZWA"), d->str("JM"), d->str("PODATEK0"),
                   d->num("ILOSC"), d->num("CENA"), d->num("CENA0"), d->num("BRUTTO")});
  }
  static_cast<void>(d->go_to(tu));  // only the browser's position: a failed move leaves it at the end
  if (!walk.report("Nie moge czytac pozycji dowodu")) return std::nullopt;
  return out;
}

std::optional<trade::TypDowodu> typ_dokumentu() { return trade::TYP_DOWODU(M_RD); }

bool brutto_dok() { return M_NB == "B"; }
bool kod_nie_f() { return TRIM(M_RD).empty() || M_RD[0] != 'F'; }
bool rabaty() { return FILE_X("SD_RABAT.TXT") && kod_nie_f(); }
bool marza(const std::optional<trade::TypDowodu>& t) {
  if (!t || !t->ma("FAKTURA VAT MARZA") || t->nb != "B" || FILE_X("ALFABET.TXT")) return false;
  xbase::WorkArea* as = store::AREA(2);
  return as != nullptr && as->record().structure().index_of("CENA3") >= 0;
}

bool opakowanie(const Linia& l) {
  if (ALLTRIM(J_OPA).empty() && l.mag != J_MAG_O) return false;
  if (l.nazwa.find("OPAL") != std::string::npos) return false;
  if (ALLTRIM(l.indeks) != ALLTRIM(J_OPA) && l.mag != J_MAG_O) return false;
  return J_OPA_DF == "N";
}

double cena_opakowania(const Linia& l) {
  return brutto_dok() ? r2(l.cena) : (l.ilosc == 0 ? 0 : r2(l.brutto / l.ilosc));
}

// The list price of the line's stock card (CENA2), for discount lines.
double cena_katalogowa(const Linia& l) {
  xbase::WorkArea* as = store::AREA(2);
  if (as == nullptr || !as->seek(l.mag + l.indeks).ok() || !as->found()) return l.cena;
  const double c2 = as->num("CENA2");
  return c2 > l.cena ? c2 : l.cena;
}

double pauza_linii(int n) {
  if (J_DF_NAZWA.find('Q') != std::string::npos) return 0;
  if (M_ODB.find("PROBLEM") != std::string::npos) return 5;
  if (FILE_X("C:\\DF_300.TXT")) return n < 30 ? 2 : 3;
  if (DF_TRYB_ZAMOWIEN) return n < 30 ? 0.7 : 1.5;
  return n < 30 ? 0.6 : 1.2;
}

// The rate letter of a line's VAT code; an unknown code refuses the receipt.
std::string litera(Plan& plan, const Linia& l) {
  const std::string s = FUN_PTU(l.podatek0);
  if (s.empty() && plan.odmowa.empty()) {
    plan.odmowa = "Nieznana stawka VAT \"" + l.podatek0 + "\": " + TRIM(l.nazwa);
  }
  return s;
}

void anuluj(Plan& plan, std::string_view tekst) {
  plan.ramki(R_ANULUJ());
  plan.ramki(R_BLEDY(0));
  plan.wynik = kParagonAnulowany;
  plan.odmowa.clear();
  plan.kroki.push_back({Krok::kKomunikat, std::string(tekst), 0});
}

struct Sumy {
  double total = 0, rabat = 0, opa = 0;
  bool jest_opa = false;
  bool do_255 = false;
};

// Closing of a receipt: cancellation of a sum not positive, packaging
// ends, or the receipt end with its amounts.
void zamknij(Plan& plan, Sumy& s, int part, const std::vector<Linia>& linie,
             const std::optional<trade::TypDowodu>& typ) {
  const bool fisk = typ && typ->ma("[FISK]");
  if (s.total <= 0 && !s.jest_opa) {
    if (!(same_amount(s.total, 0) && FILE_X("BONO.TXT"))) {
      anuluj(plan, "Anulowano paragon  / Suma /");
      return;
    }
  }
  if (s.jest_opa && !same_amount(s.opa, 0)) {
    if (same_amount(s.total, 0)) {
      // Packaging only: every line goes out as returned packaging.
      double opa = 0;
      for (const Linia& l : linie) {
        if (l.brutto == 0) continue;
        const double v = r2(l.ilosc * cena_opakowania(l));
        opa += v;
        plan.ramki(R_WIERSZ_OPA(l.ilosc, v));
      }
      plan.ramki(R_ZATWIERDZ_OPA(opa));
    } else {
      plan.ramki(R_KAUCJA(s.opa, s.total, M_WPLATA));
      plan.status();
      plan.ramki(R_BLEDY(0));
    }
    plan.wynik = kParagonKaucja;
    return;
  }
  plan.ramki(R_BLEDY(2));
  const double paid = M_WPLATA;
  const double second = M_KWOTA2;
  const bool dwie = !ALLTRIM(M_SPZ2).empty() && second > 0 && s.total > second;
  const bool x_total = (s.jest_opa && J_OPA_DF == "N") || marza(typ) || paid <= 0 ||
                       paid < s.total || s.do_255 || part > 1;
  const double x = x_total ? s.total : (s.jest_opa ? paid - s.opa : paid);
  if (fisk) {
    if (dwie) {
      plan.ramki(R_ZATWIERDZ2(s.total, s.total, 0, s.total - second, second));
    } else {
      plan.koniec(paid, s.total);
    }
  } else if (s.rabat > 0 || rabaty()) {
    if (FILE_X("POSNET.TXT") || FILE_X("C:\\POSNET.TXT")) {
      s.total -= s.rabat;
      s.rabat = 0;
      plan.koniec(x_total ? s.total : x, s.total);
    } else {
      plan.ramki(R_ZZZATWIERDZ(x_total ? s.total - s.rabat : x, s.total, s.rabat));
    }
  } else if (dwie) {
    plan.ramki(R_ZATWIERDZ2(s.total, s.total, 0, s.total - second, second));
  } else {
    plan.koniec(x, s.total);
  }
  plan.status();
  plan.ramki(R_BLEDY(0));
}

// Documents with returns on the first receipt.
void ze_zwrotami(Plan& plan, const std::vector<Linia>& linie, int part,
                 const std::optional<trade::TypDowodu>& typ) {
  Sumy s;
  const bool bono = FILE_X("BONO.TXT");
  if ((FILE_X("hdonline.txt") || FILE_X("c:\\hdonline.txt")) && !bono) {
    // The printer takes no negative lines: returns are spread over the sold ones.
    double S = 0, R = 0;
    int k = 0;
    for (const Linia& l : linie) {
      if (opakowanie(l)) {
        s.jest_opa = true;
        s.opa += r2(l.ilosc * cena_opakowania(l));
      } else if (l.brutto < 0) {
        R += l.brutto;
      } else if (l.brutto > 0) {
        S += l.brutto;
        ++k;
      }
    }
    if (S <= -R || S == 0) {
      anuluj(plan, "Anulowano paragon  /Suma/");
      return;
    }
    const double K = (S + R) / S;
    int j = 0;
    double wyslane = 0;
    for (const Linia& l : linie) {
      if (l.brutto <= 0 || opakowanie(l)) continue;
      ++j;
      double cena = 0, wartosc = 0;
      if (s.jest_opa) {
        cena = r2(l.cena);
        wartosc = r2(l.ilosc * cena);
      } else if (j < k) {
        cena = r2(l.cena * K);
        wartosc = r2(l.ilosc * cena);
      } else {
        wartosc = r2((S + R) - wyslane);
        cena = l.ilosc == 0 ? 0 : r2(wartosc / l.ilosc);
      }
      wyslane += wartosc;
      s.total += wartosc;
      plan.ramki(R_WIERSZ(j, l.nazwa, l.ilosc, litera(plan, l), cena, wartosc, l.jm));
    }
    zamknij(plan, s, part, linie, typ);
    return;
  }
  const bool fisk = typ && typ->ma("[FISK]");
  int n = 0;
  for (const Linia& l : linie) {
    if (l.brutto <= 0) continue;
    ++n;
    if (opakowanie(l)) continue;
    const std::string lit = litera(plan, l);
    if (fisk) {
      plan.ramki(R_WIERSZ(n, TRIM(l.nazwa) + " jm: " + TRIM(l.jm), l.ilosc, lit, l.cena, l.brutto, l.jm));
      s.total += l.brutto;
    } else if (rabaty()) {
      const double L = cena_katalogowa(l);
      const double v = r2(l.ilosc * L);
      const double rabat = v - r2(l.ilosc * l.cena);
      plan.ramki(R_WIERSZ_RABAT(n, l.nazwa, l.ilosc, lit, L, v, rabat));
      s.total += v;
      s.rabat += rabat;
    } else {
      plan.ramki(R_WIERSZ(n, l.nazwa, l.ilosc, lit, l.cena, l.brutto, l.jm));
      s.total += l.brutto;
    }
  }
  for (const Linia& l : linie) {
    if (l.brutto >= 0) continue;
    if (opakowanie(l)) continue;
    const std::string lit = litera(plan, l);
    if (bono) {
      double stawka = 0;
      for (const Linia& m : linie) {
        if (m.podatek0 == l.podatek0) stawka += m.brutto;
      }
      plan.ramki(R_BONO(lit, stawka, l.brutto, l.nazwa));
    } else {
      const double cena = l.ilosc == 0 ? 0 : r2(l.brutto / l.ilosc);
      plan.ramki(R_WIERSZ(0, l.nazwa, -l.ilosc, lit, cena, -l.brutto, l.jm));
    }
    s.total += l.brutto;
  }
  zamknij(plan, s, part, linie, typ);
}

Plan planuj(int part, std::size_t& od, const std::vector<Linia>& linie) {
  Plan plan;
  const auto typ = typ_dokumentu();
  DF_OPIS = typ ? typ->opis : std::string();
  if (J_DF_NAZWA.size() < 7 || J_DF_NAZWA[6] == ' ') {
    plan.kroki.push_back({Krok::kOtworz, {}, 0});
    plan.ramki(R_BLEDY(1));
  }
  plan.ramki(R_HEADER(part));

  // Returns on the first receipt.
  bool zwroty = false;
  double suma = 0;
  for (const Linia& l : linie) {
    if (l.ilosc < 0) zwroty = true;
    if (l.ilosc != 0) suma += r2(l.ilosc * l.cena);
  }
  DF_ZWROTY = zwroty && suma >= 0;
  if (part < 255 && DF_ZWROTY) {
    ze_zwrotami(plan, linie, part, typ);
    od = linie.size();
    return plan;
  }

  Sumy s;
  int n = 0;
  const bool mar = marza(typ);
  for (; od < linie.size(); ++od) {
    const Linia& l = linie[od];
    if (l.ilosc == 0 || l.brutto == 0) continue;
    if (opakowanie(l)) {
      s.jest_opa = true;
      s.opa += r2(l.ilosc * cena_opakowania(l));
      continue;
    }
    const double p = mar ? l.cena - l.cena0 : (brutto_dok() ? r2(l.cena) : r2(l.brutto / l.ilosc));
    if (p == 0) continue;
    const std::string lit = litera(plan, l);
    ++n;
    if (l.ilosc < 0) {
      const double v = r2(l.ilosc * p);
      s.total += v;
      plan.ramki(R_WIERSZ(0, l.nazwa, -l.ilosc, lit, p, -v, l.jm));
    } else if (mar || (n == 1 && FILE_X("SD_NRD.XXX") && !rabaty())) {
      const std::string nazwa =
          (TRIM(M_RD) + "-" + LTRIM(M_NRD) + " " + TRIM(l.nazwa)).substr(0, 30);
      const double v = r2(l.ilosc * p);
      s.total += v;
      plan.ramki(R_WIERSZ(n, nazwa, l.ilosc, lit, p, v, l.jm));
    } else if (rabaty()) {
      const double L = cena_katalogowa(l);
      const double v = r2(l.ilosc * L);
      const double rabat = v - r2(l.ilosc * l.cena);
      plan.ramki(R_WIERSZ_RABAT(n, l.nazwa, l.ilosc, lit, L, v, rabat));
      s.total += v;
      s.rabat += rabat;
    } else {
      const double v = r2(l.ilosc * p);
      s.total += v;
      plan.ramki(R_WIERSZ(n, l.nazwa, l.ilosc, lit, p, v, l.jm));
    }
    plan.pauza(pauza_linii(n));
    if (n == 255 && linie.size() > 255) {
      ++od;
      s.do_255 = true;
      plan.wynik = od >= linie.size() ? kParagonGotowy : kParagonCiag;
      break;
    }
  }
  const int wynik = plan.wynik;
  zamknij(plan, s, part, linie, typ);
  if (plan.wynik == kParagonGotowy) plan.wynik = wynik;
  return plan;
}

void dzwonki() {
  if (FILE_X("TONE.---")) return;
  for (int i = 0; i < 4; ++i) console::con().tone(3000, 2.0 / 18.2);
}

// Sends the planned steps; a failure to send or a status saying the printer
// did not accept the last command makes the receipt a failure.
int wykonaj_kroki(const Plan& plan, bool& wyslano) {
  for (const Krok& k : plan.kroki) {
    switch (k.rodzaj) {
      case Krok::kOtworz:
        if (!RS_INIT()) return kParagonBlad;
        break;
      case Krok::kRamka:
        if (!LACZE && !RS_INIT()) return kParagonBlad;
        if (!SEND_STRING(k.ramka)) return kParagonBlad;
        wyslano = true;
        break;
      case Krok::kPauza:
        PAUZA(k.sekundy);
        break;
      case Krok::kKomunikat:
        for (int i = 0; i < 4; ++i) console::con().tone(800, 0);
        _OKNO_(k.ramka, 3);
        break;
      case Krok::kInfo:
        _OKNO_(k.ramka, 1);
        break;
      case Krok::kStatus: {
        const auto status = DF_ENQ();
        if (!status) return kParagonBlad;
        if (!STATUS_PRZYJETY(*status)) {
          _OKNO_("Drukarka fiskalna nie przyjela paragonu", 3);
          return kParagonBlad;
        }
        break;
      }
    }
  }
  if (plan.wynik == kParagonGotowy || plan.wynik == kParagonCiag) dzwonki();
  return plan.wynik;
}

int wykonaj(const Plan& plan) {
  bool wyslano = false;
  const int wynik = wykonaj_kroki(plan, wyslano);
  if (wynik == kParagonBlad && wyslano && LACZE) {
    // A receipt left open would block the next one: it is cancelled. The
    // failure has been said already; a cancel that fails too adds nothing.
    static_cast<void>(WYSLIJ(R_ANULUJ()));   // the receipt has failed already: said by the send
    static_cast<void>(WYSLIJ(R_BLEDY(0)));   // the receipt has failed already: said by the send
  }
  return wynik;
}

std::string teraz_tekst(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

namespace {

// The content of a document as the printer registers it: its period, code,
// number and buyer and every line. Two saves of one document give the same
// print; a number given back and taken by another document gives another.
std::string odcisk(const std::vector<Linia>& linie) {
  std::uint64_t h = 14695981039346656037ull;
  const auto dodaj = [&h](std::string_view t) {
    for (char c : t) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
    h ^= 0x1F;  // field separator: "AB"+"C" differs from "A"+"BC"
    h *= 1099511628211ull;
  };
  dodaj(store::HH);
  dodaj(PADR(M_RD, 3));
  dodaj(ALLTRIM(M_NRD));
  dodaj(ALLTRIM(M_ODB));
  for (const Linia& l : linie) {
    dodaj(l.mag);
    dodaj(l.indeks);
    dodaj(l.nazwa);
    dodaj(l.podatek0);
    dodaj(STR(l.ilosc, 14, 3));
    dodaj(STR(l.cena, 14, 2));
    dodaj(STR(l.brutto, 14, 2));
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(h));
  return buf;
}

// One receipt of the lines: planned whole, refused before the head when a
// VAT code or an amount cannot go to the printer, else sent. With `druk`
// (the document's print and whether registered parts are skipped) a part
// already registered for the same content is not sent again, and every
// part the printer accepts is noted.
struct Druk {
  std::string odcisk;
  bool pomin_wyslane = false;
};
int paragon(int part, std::size_t& od, const std::vector<Linia>& linie, const Druk* druk = nullptr) {
  DF_PRZEPELNIENIE = false;
  const Plan plan = planuj(part, od, linie);
  if (!plan.odmowa.empty()) {
    _OKNO_(plan.odmowa, 3);
    return kParagonBlad;
  }
  if (DF_PRZEPELNIENIE) {
    _OKNO_("Kwota za duza dla drukarki fiskalnej", 3);
    return kParagonBlad;
  }
  if (druk != nullptr && druk->pomin_wyslane &&
      DF_WYSLANA_CZESC(store::HH, M_RD, M_NRD, part, druk->odcisk)) {
    _OKNO_("Juz byl na fiskalnej: " + ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD), 3);
    return plan.wynik;
  }
  const int wynik = wykonaj(plan);
  const bool przyjety = wynik == kParagonGotowy || wynik == kParagonCiag || wynik == kParagonKaucja;
  if (druk != nullptr && przyjety &&
      !DF_ZAPISZ_WYSLANY(store::HH, M_RD, M_NRD, part, druk->odcisk)) {
    _OKNO_("Nie moge zapisac DF_WYSL.TXT", 3);
  }
  return wynik;
}

}  // namespace

int ZALATW_PARAGON(int part, std::size_t& od) {
  const auto linie = linie_dokumentu();
  return linie ? paragon(part, od, *linie) : kParagonBlad;
}

bool DF_WYDRUK(bool pomin_wyslane) {
  const auto typ = typ_dokumentu();
  if (typ && typ->ma("[FISK]") && ALLTRIM(M_NODB).empty()) {
    _OKNO_("Brak nazwy kontrahenta", 5);
    return false;
  }
  if (!JEST_DF_300) return false;
  if (typ && typ->ma("KASUJ_SD") && M_ODB.substr(0, 3) == "SD ") return false;

  // The header values the printout changes for its duration.
  const std::string regon = M_REGON, spz = M_SPZ;
  const double wplata = M_WPLATA;
  if (typ && typ->ma("[FISK]") && ALLTRIM(M_REGON).size() < 10) M_REGON = "0000000000";
  if (FILE_X("DF_SPZ_G.TXT")) M_SPZ = "G";
  if (FILE_X("DF_ERROR.TXT")) {
    DF_LOG = "DF_ERROR\\" + TRIM(M_RD) + ALLTRIM(M_NRD) + (DF_TRYB_ZAMOWIEN ? ".TX1" : ".TXT");
    static_cast<void>(sys::make_dirs(sys::resolve("DF_ERROR")));  // a missing folder fails the log only
    // The log is written anew for each printout: an old one that cannot go
    // is said, and this printout is not logged.
    std::error_code ec;
    std::filesystem::remove(sys::resolve(DF_LOG), ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      _OKNO_("Nie moge usunac " + DF_LOG, 3);
      DF_LOG.clear();
    }
  }

  // The lines are read once; an export document's copy is converted, the
  // table is left as it is. Lines that cannot be read send nothing.
  const auto czytane = linie_dokumentu();
  std::vector<Linia> linie = czytane.value_or(std::vector<Linia>{});
  // Lines of an export document in a currency go out in zloty.
  const bool eksport = typ && typ->eksport() && M_NB == "B" && !ALLTRIM(M_WAL).empty() && M_KURS > 0;
  std::size_t od = 0;
  int part = 0;
  int wynik = kParagonGotowy;
  Druk druk;
  druk.pomin_wyslane = pomin_wyslane;
  const auto wyslij = [&] {
    while (od < linie.size()) {
      ++part;
      wynik = paragon(part, od, linie, &druk);
      if (wynik == kParagonGotowy || wynik == kParagonBlad) return;
      if (wynik == kParagonAnulowany) {
        for (int i = 0; i < 3; ++i) _OKNO_("Jest problem !");
        return;
      }
      if (wynik == kParagonKaucja) {
        wynik = kParagonGotowy;
        return;
      }
      if (wynik == kParagonCiag) {
        for (int i = 0; i < 3; ++i) _OKNO_("255 pozycji");
        part = 255;
      }
    }
  };
  if (eksport) {
    for (Linia& l : linie) {
      l.cena = r2(l.cena * M_KURS);
      l.brutto = r2(l.ilosc * l.cena);
    }
    M_WPLATA = 0;
  }
  druk.odcisk = odcisk(linie);
  if (czytane) {
    wyslij();
  } else {
    wynik = kParagonBlad;
  }

  M_REGON = regon;
  M_SPZ = spz;
  M_WPLATA = wplata;
  DF_LOG.clear();
  DF_OPIS.clear();
  DF_ZWROTY = false;
  return wynik == kParagonGotowy;
}

double WAR_DF_300() {
  double suma = 0;
  const auto linie = linie_dokumentu();
  if (!linie) return 0;  // the failed read was shown; no total is offered
  for (const Linia& l : *linie) {
    if (l.ilosc == 0) continue;
    suma += r2(l.ilosc * r2(l.brutto / l.ilosc));
  }
  return r2(suma);
}

bool KP_DO_DF(std::string_view text, std::string_view vat_code, double amount) {
  const std::string lit = FUN_PTU(vat_code);
  if (lit.empty()) {
    _OKNO_("Nieznana stawka VAT \"" + std::string(vat_code) + "\"", 3);
    return false;
  }
  DF_OPIS.clear();
  DF_ZWROTY = false;
  DF_PRZEPELNIENIE = false;
  Plan plan;
  plan.kroki.push_back({Krok::kOtworz, {}, 0});
  plan.ramki(R_BLEDY(1));
  plan.ramki(R_HEADER(std::nullopt));
  const std::string nazwa = TRIM(ALLTRIM(text)).substr(0, 27) + "/" + std::string(vat_code);
  plan.ramki(R_WIERSZ(1, nazwa, 1, lit, amount, amount));
  plan.koniec(amount, amount);
  plan.status();
  plan.ramki(R_BLEDY(0));
  if (DF_PRZEPELNIENIE || amount <= 0) {
    _OKNO_("Kwota za duza dla drukarki fiskalnej", 3);
    return false;
  }
  return wykonaj(plan) == kParagonGotowy;
}

bool DF_TXT() {
  const std::string kod = PADR(M_RD, 3);
  const std::string nrd = PADL(ALLTRIM(M_NRD), 8);
  _OKNO_(kod + " do FISKALNEJ", 1);
  if (!sys::make_dirs(sys::resolve("DF_TXT"))) {
    _OKNO_("Nie moge utworzyc DF_TXT", 3);
    return false;
  }
  std::string nazwa = "DF_TXT\\" + kod + nrd.substr(2, 6) + "." + TRIM(M_NR);
  for (char& c : nazwa) {
    if (c == ' ') c = '_';
  }
  std::string nip;
  for (char c : M_REGON) {
    if (c >= '0' && c <= '9') nip += c;
  }
  const std::string data = M_DATA.to_text();
  const std::string dzis = Date::today().to_text();
  const std::string czas = teraz_tekst("%H:%M:%S");
  const auto linie = linie_dokumentu();
  if (!linie) return false;  // the failed read was shown
  std::string out;
  int licznik = 0;
  double suma = 0;
  for (const Linia& l : *linie) {
    if (l.ilosc == 0) continue;
    ++licznik;
    suma += r2(l.ilosc * l.cena);
    const std::vector<std::string> pola = {
        data, PADR(nip, 10), kod, nrd, PADL(std::to_string(licznik), 4), M_ODB,
        USUN_PL_CCC(l.mag, "5"), USUN_PL_CCC(l.indeks, "5"), USUN_PL_CCC(l.nazwa, "5"), l.jm,
        PADR(l.podatek0, 2), STR(l.ilosc, 14, 3), STR(l.cena, 12, 2), PADR(M_SPZ, 1),
        STR(M_TEZ, 3, 0), PADR(M_WAL, 3), STR(M_KURS, 12, 6), dzis, czas};
    for (const std::string& p : pola) out += p + "\t";
    out += "\r\n";
  }
  out += "*" + STR(suma, 14, 2) + "\t" + STR(M_WPLATA, 14, 2) + "\r\n";
  if (Status s = sys::write_file_atomic(sys::resolve(nazwa), out); !s) {
    _OKNO_("Nie moge zapisac " + nazwa, 3);
    return false;
  }
  return true;
}

namespace {
// Whether the code is one of J_DF's (comma separated, blanks ignored).
bool w_j_df(std::string_view rd) {
  const std::string kod = ALLTRIM(rd);
  std::string lista;
  for (char c : J_DF) {
    if (c != ' ') lista += c;
  }
  std::size_t p = 0;
  while (p <= lista.size()) {
    const std::size_t q = std::min(lista.find(',', p), lista.size());
    if (!kod.empty() && lista.substr(p, q - p) == kod) return true;
    p = q + 1;
  }
  return false;
}
}  // namespace

bool DO_FISKALNEJ() {
  const auto typ = typ_dokumentu();
  if (!typ || typ->ma("DF_TXT")) return false;
  const bool drukarka = M_DRUKARKA.find("COM") != std::string::npos ||
                        M_DRUKARKA.find("DF_IP") != std::string::npos;
  const std::string kod = ALLTRIM(M_RD);
  const bool w_liscie = w_j_df(kod);
  if (!(drukarka || w_liscie)) return false;
  if (!(typ->rozchod() && typ->sprzedaz())) return false;
  return kod == ALLTRIM(J_SD) || w_liscie;
}

bool PARAGON_Z_ZAMOWIENIA() {
  if (!(w_j_df("SD") || w_j_df("FD")) || !w_j_df(M_RD)) return true;
  const std::string dowod = ALLTRIM(M_RD) + "-" + ALLTRIM(M_NRD);
  const bool wyslany = DF_WYSLANY(store::HH, M_RD, M_NRD);
  if (!OKNO("Wyslac paragon do fiskalnej ?", "T") ||
      (wyslany && !OKNO("Juz byl na fiskalnej. Wyslac ponownie ?", "N"))) {
    _OKNO_("Pomijam fiskalna  " + dowod, 2);
    _OKNO_("Pomijam fiskalna  " + dowod, 2);
    return true;
  }
  _OKNO_("Wysylam do fiskalnej", 1);
  const bool tryb = DF_TRYB_ZAMOWIEN;
  DF_TRYB_ZAMOWIEN = true;
  const bool ok = DF_WYDRUK();
  DF_TRYB_ZAMOWIEN = tryb;
  return ok || OKNO("Problem z fiskalna. Zapisac dowod ?", "N");
}

bool PARAGON_PRZY_ZAPISIE() {
  const auto typ = typ_dokumentu();
  if (typ && typ->ma("DF_TXT") && typ->rozchod() && typ->sprzedaz() && M_NB == "B") {
    if (KLUCZ == 0) return DF_TXT() || OKNO("Problem z DF_TXT. Zapisac dowod ?", "N");
    if (OKNO("Przeslac do DF_TXT ?", "N") && rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor)) {
      return DF_TXT() || OKNO("Problem z DF_TXT. Zapisac dowod ?", "N");
    }
    return true;
  }
  if (!DO_FISKALNEJ()) return true;
  // A new document saved again after its posting failed has had its
  // receipt already: the parts registered for the same content are not
  // sent a second time. A resend the operator confirms sends everything.
  bool pomin_wyslane = false;
  if (KLUCZ == 0 && !DF_TRYB_ZAMOWIEN) {
    if (M_RD[0] == 'F' && M_ODB.substr(0, 3) == "SD " && FILE_X("FD_DO_SD.TXT") &&
        OKNO("Pominac fiskalna ?", "N")) {
      if (rights::ZATWIERDZ_HASLEM(rights::Haslo::kNadzor)) return true;
    }
    pomin_wyslane = true;
  } else {
    const bool wyslany = DF_WYSLANY(store::HH, M_RD, M_NRD);
    if (!OKNO("2. Przeslac do drukarki fiskalnej ?", "N")) return true;
    if (wyslany && !OKNO("Juz byl na fiskalnej. Wyslac ponownie ?", "N")) return true;
  }
  if (DF_WYDRUK(pomin_wyslane)) return true;
  if (!JEST_DF_300) return true;
  if (M_DRUKARKA.find("COM") == std::string::npos && M_DRUKARKA.find("DF_IP") == std::string::npos) {
    _OKNO_("Problem z fiskalna. Ktory COM ?");
    _OKNO_("Problem z fiskalna. Ktory COM ?");
  }
  return OKNO("Problem z fiskalna. Zapisac dowod ?", "N");
}

void PARAGON_ALT_W() {
  if (!DO_FISKALNEJ()) return;
  // A document already registered is not sent again by a mere Enter.
  const bool wyslany = DF_WYSLANY(store::HH, M_RD, M_NRD);
  if (!(wyslany ? OKNO("Juz byl na fiskalnej. Wyslac ponownie ?", "N")
                : OKNO("1. Przeslac do drukarki fiskalnej ?", "T"))) {
    return;
  }
  if (!DF_WYDRUK()) _OKNO_("Problem z fiskalna", 3);
}

// ---- The log of registered documents ----
// One line per receipt the printer accepted: period, code, number, date
// and time, operator, the receipt's part number and the document's print.

namespace {
constexpr std::string_view kLogWyslanych = "DF_WYSL.TXT";
std::string klucz_wyslanego(std::string_view period, std::string_view rd, std::string_view nrd) {
  return std::string(period) + "|" + PADR(rd, 3) + "|" + PADL(ALLTRIM(nrd), 8) + "|";
}
std::string czesc_i_odcisk(int part, std::string_view odcisk) {
  return "|" + std::to_string(part) + "|" + std::string(odcisk);
}
}  // namespace

bool DF_WYSLANY(std::string_view period, std::string_view rd, std::string_view nrd) {
  auto text = sys::read_file(sys::resolve(kLogWyslanych));
  if (!text) return false;
  const std::string k = klucz_wyslanego(period, rd, nrd);
  for (std::string_view line : LINIE(*text)) {
    if (line.substr(0, k.size()) == k) return true;
  }
  return false;
}

bool DF_WYSLANA_CZESC(std::string_view period, std::string_view rd, std::string_view nrd, int part,
                      std::string_view odcisk) {
  auto text = sys::read_file(sys::resolve(kLogWyslanych));
  if (!text) return false;
  const std::string k = klucz_wyslanego(period, rd, nrd);
  const std::string koniec = czesc_i_odcisk(part, odcisk);
  for (std::string_view line : LINIE(*text)) {
    if (line.substr(0, k.size()) == k && line.size() >= koniec.size() &&
        line.substr(line.size() - koniec.size()) == koniec) {
      return true;
    }
  }
  return false;
}

bool DF_ZAPISZ_WYSLANY(std::string_view period, std::string_view rd, std::string_view nrd, int part,
                       std::string_view odcisk) {
  return DOKLEJ_TXT(kLogWyslanych, klucz_wyslanego(period, rd, nrd) + Date::today().to_text() + " " +
                                       teraz_tekst("%H:%M:%S") + "|" + TRIM(M_NR) +
                                       czesc_i_odcisk(part, odcisk));
}

}  // namespace velt::devices
