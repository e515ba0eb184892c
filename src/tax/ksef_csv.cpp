// The numbers file of the e-invoice sending program read back into the sale
// headers: a strict reading of the file, then each number stored under the
// header's record lock.
#include "tax/ksef_csv.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <regex>

#include "core/text.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "print/drukarka.h"
#include "print/strumien.h"
#include "store/locking.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::tax {

namespace {

constexpr int kSlotZaliczek = 167;  // the advance invoices, when the installation keeps them

// Outside text shown to the operator: only printable ASCII, at most `n`.
std::string widoczny(std::string_view s, size_t n = 40) {
  std::string out;
  for (char c : s.substr(0, n)) {
    const auto u = static_cast<unsigned char>(c);
    out += u >= 0x20 && u < 0x7F ? c : '?';
  }
  if (s.size() > n) out += "...";
  return out;
}

std::string bez_bialych(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

// The fields of one line; a field may stand in double quotes ("" inside).
// False for a quote anywhere else or one left open.
bool pola(std::string_view linia, char sep, std::vector<std::string>& out) {
  out.assign(1, std::string());
  size_t i = 0;
  bool poczatek = true;  // at the start of a field
  while (i < linia.size()) {
    const char c = linia[i];
    if (poczatek && c == '"') {
      ++i;
      for (;;) {
        if (i >= linia.size()) return false;  // quote left open
        if (linia[i] == '"') {
          if (i + 1 < linia.size() && linia[i + 1] == '"') {
            out.back() += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.back() += linia[i++];
      }
      // After the closing quote only the separator or the end may follow.
      if (i < linia.size() && linia[i] != sep) return false;
      poczatek = false;
      continue;
    }
    if (c == sep) {
      out.emplace_back();
      poczatek = true;
    } else if (c == '"') {
      return false;
    } else {
      out.back() += c;
      poczatek = false;
    }
    ++i;
  }
  return true;
}

bool cyfry(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "yyyy-mm-dd" as a date; empty when it is not one.
Date data_iso(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return Date();
  const std::string_view y = s.substr(0, 4), m = s.substr(5, 2), d = s.substr(8, 2);
  if (!cyfry(y) || !cyfry(m) || !cyfry(d)) return Date();
  const std::string dbf = std::string(y) + std::string(m) + std::string(d);
  const Date dt = Date::from_dbf(dbf);
  // An impossible day (2024-02-30) does not come back the same.
  return dt.empty() || dt.to_dbf() != dbf ? Date() : dt;
}

// Type and number from the file name "FV-12.XML" ("FK--7.XML": type "FK-");
// false when the name is not of that form.
bool z_nazwy_pliku(std::string_view plik, std::string& rd, std::string& nrd) {
  if (plik.size() < 7 || UPPER(plik.substr(plik.size() - 4)) != ".XML") return false;
  const std::string_view nazwa = plik.substr(0, plik.size() - 4);
  const size_t kreska = nazwa.rfind('-');
  if (kreska == std::string_view::npos || kreska == 0 || kreska > 3) return false;
  const std::string_view kod = nazwa.substr(0, kreska), numer = nazwa.substr(kreska + 1);
  if (!cyfry(numer) || numer.size() > 8) return false;
  for (char c : kod) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '\\' || c == '/') return false;
  }
  rd = PADR(UPPER(kod), 3);
  std::string n(numer);
  while (n.size() > 1 && n[0] == '0') n.erase(0, 1);
  if (n == "0") return false;
  nrd = PADL(n, 8);
  return true;
}

// The advance invoices (slot 167, first index type + number + contractor +
// date) put on the invoice of the line's type, number and date: true when
// found, the table then selected.
Result<bool> zaliczka_wiersza(const WierszNumerow& w) {
  xbase::WorkArea* fz = store::AREA(kSlotZaliczek);
  if (fz == nullptr || !fz->has("KSEF")) return false;
  // Its order and place are given back when the reading ends.
  if (Status st = fz->set_order(1); !st.ok()) return st.error();
  if (Status st = fz->seek(w.rd + w.nrd); !st.ok()) return st.error();
  if (!fz->found()) return false;
  while (!fz->eof() && fz->str("RD") + fz->str("NRD") == w.rd + w.nrd) {
    if (Date::from_dbf(fz->date("DATA")) == w.data) return store::SELECT(kSlotZaliczek);
    if (Status st = fz->skip(1); !st.ok()) return st.error();
  }
  return false;
}

// Stores one line's number in its header (the header table selected), or
// in its advance invoice when the month has no such document.
WynikWiersza zapisz_numer(xbase::WorkArea& naglowki, const WierszNumerow& w) {
  WynikWiersza r{w.linia, w.plik, w.numer, WynikWiersza::Stan::kOdrzucony, {}};
  const std::string nazwa = ALLTRIM(w.rd) + "-" + ALLTRIM(w.nrd);
  // A line before may have left the advance invoices selected.
  if (!store::SELECT(6)) {
    r.powod = "tabela naglowkow nie jest otwarta";
    return r;
  }
  if (Status st = naglowki.seek(w.rd + w.nrd); !st.ok()) {
    r.powod = "blad odczytu naglowka: " + st.error().reason;
    return r;
  }
  xbase::WorkArea* a = &naglowki;
  if (!naglowki.found()) {
    const Result<bool> fz = zaliczka_wiersza(w);
    if (!fz.ok()) {
      r.powod = "blad odczytu faktur zaliczkowych: " + fz.error().reason;
      return r;
    }
    if (!*fz) {
      r.powod = "brak dokumentu " + nazwa + " w okresie";
      return r;
    }
    a = store::AREA(kSlotZaliczek);
  }
  xbase::WorkArea& dowod = *a;
  if (a == &naglowki && dowod.str("S_Z") != "S") {
    r.powod = nazwa + " nie jest dokumentem sprzedazy";
    return r;
  }
  if (const Date d = Date::from_dbf(dowod.date("DATA")); d != w.data) {
    r.powod = "data " + w.data.to_text() + " inna niz dokumentu " + nazwa + " (" + d.to_text() +
              ")";
    return r;
  }
  if (!store::REC_LOCK(5)) {
    r.powod = "naglowek " + nazwa + " zajety przez inne stanowisko";
    return r;
  }
  // The record was read again under the lock: the number it holds now.
  const std::string byl = ALLTRIM(dowod.str("KSEF"));
  Status st;
  if (byl == w.numer) {
    r.stan = WynikWiersza::Stan::kJuzByl;
  } else if (!byl.empty()) {
    r.powod = nazwa + " ma juz inny numer KSeF " + byl + ", nie zmieniony";
  } else {
    st = dowod.put_str("KSEF", w.numer);
    if (st.ok()) r.stan = WynikWiersza::Stan::kZapisany;
  }
  if (Status u = dowod.unlock(); !u.ok() && st.ok()) st = u;
  if (!st.ok()) {
    r.stan = WynikWiersza::Stan::kOdrzucony;
    r.powod = "nie zapisano numeru w " + nazwa + ": " + st.error().reason;
  }
  return r;
}

}  // namespace

ZachowanaPozycja::ZachowanaPozycja(xbase::WorkArea& a)
    : a_(a), order_(a.order()), recno_(a.recno()), wybrany_(store::SELECT()) {}

ZachowanaPozycja::~ZachowanaPozycja() {
  // Only the position is given back: a failure here leaves a browse on
  // another record, which its next move refreshes.
  (void)a_.set_order(order_);     // position only, see above
  (void)a_.go_to(recno_);         // position only, see above
  (void)store::SELECT(wybrany_);  // the slot was selected before, it is still open
}

bool NUMER_KSEF_POPRAWNY(std::string_view numer) {
  // The official pattern of the e-invoice schemas (TNumerKSeF), whole.
  static const std::regex wzor(
      "([1-9]((\\d[1-9])|([1-9]\\d))\\d{7}|M\\d{9}|[A-Z]{3}\\d{7})-"
      "(20[2-9][0-9]|2[1-9][0-9]{2}|[3-9][0-9]{3})(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-"
      "([0-9A-F]{6})-?([0-9A-F]{6})-([0-9A-F]{2})");
  return std::regex_match(numer.begin(), numer.end(), wzor);
}

PlikNumerow CZYTAJ_NUMERY(std::string_view tekst, char separator) {
  PlikNumerow out;
  if (tekst.substr(0, 3) == "\xEF\xBB\xBF") tekst.remove_prefix(3);
  int nr = 0;
  size_t i = 0;
  while (i <= tekst.size()) {
    size_t k = tekst.find('\n', i);
    if (k == std::string_view::npos) k = tekst.size();
    std::string_view linia = tekst.substr(i, k - i);
    i = k + 1;
    ++nr;
    if (!linia.empty() && linia.back() == '\r') linia.remove_suffix(1);
    if (bez_bialych(linia).empty()) continue;
    WynikWiersza odrzut{nr, {}, {}, WynikWiersza::Stan::kOdrzucony, {}};
    std::vector<std::string> p;
    if (!pola(linia, separator, p)) {
      odrzut.powod = "zle cudzyslowy: " + widoczny(linia);
      out.odrzucone.push_back(std::move(odrzut));
      continue;
    }
    if (p.size() >= 2) odrzut.plik = widoczny(bez_bialych(p[1]));
    if (p.size() < 4) {
      odrzut.powod = "za malo pol (" + std::to_string(p.size()) + " z 4): " + widoczny(linia);
      out.odrzucone.push_back(std::move(odrzut));
      continue;
    }
    WierszNumerow w;
    w.linia = nr;
    w.plik = bez_bialych(p[1]);
    w.numer = bez_bialych(p[3]);
    odrzut.plik = widoczny(w.plik);
    odrzut.numer = widoczny(w.numer);
    w.data = data_iso(bez_bialych(p[0]));
    if (w.data.empty()) {
      odrzut.powod = "zla data: " + widoczny(bez_bialych(p[0]));
    } else if (!z_nazwy_pliku(w.plik, w.rd, w.nrd)) {
      odrzut.powod = "zla nazwa pliku: " + widoczny(w.plik);
    } else if (!NUMER_KSEF_POPRAWNY(w.numer)) {
      odrzut.powod = "zly numer KSeF: " + widoczny(w.numer);
    }
    if (!odrzut.powod.empty()) {
      out.odrzucone.push_back(std::move(odrzut));
      continue;
    }
    out.wiersze.push_back(std::move(w));
  }
  return out;
}

std::string PLIK_NUMEROW(std::string_view okres) {
  const std::string yy(okres.substr(0, 2));
  const std::string mm(okres.size() >= 5 ? okres.substr(3, 2) : std::string_view());
  return "KSEF\\NUMERY\\wysylka" + yy + mm + ".csv";
}

Result<std::vector<WynikWiersza>> KSEF_CZYT_CSV(const std::string& plik, char separator) {
  const auto sciezka = sys::find_any_case(plik);
  if (!sciezka) return make_error(plik, "nie ma takiego pliku");
  // A file from outside: one far larger than any month's sending is refused
  // before it is read.
  std::error_code ec;
  const auto rozmiar = std::filesystem::file_size(*sciezka, ec);
  if (ec) return make_error(plik, "nie moge odczytac: " + ec.message());
  if (rozmiar > kMaxPlikNumerow)
    return make_error(plik, "wiekszy niz " + std::to_string(kMaxPlikNumerow >> 20) +
                                " MB, nie czytam");
  const Result<std::string> tekst = sys::read_file(*sciezka);
  if (!tekst.ok()) return tekst.error();
  xbase::WorkArea* dowod = store::AREA(6);
  if (dowod == nullptr || !dowod->has("KSEF")) return make_error("dowod", "brak pola KSEF");
  const PlikNumerow p = CZYTAJ_NUMERY(*tekst, separator);

  std::vector<WynikWiersza> wyniki = p.odrzucone;
  {
    ZachowanaPozycja pozycja(*dowod);
    std::optional<ZachowanaPozycja> pozycja_fz;
    if (xbase::WorkArea* fz = store::AREA(kSlotZaliczek)) pozycja_fz.emplace(*fz);
    if (!store::SELECT(6)) return make_error("dowod", "tabela nie jest otwarta");
    if (Status st = dowod->set_order(1); !st.ok()) return st.error();
    for (const WierszNumerow& w : p.wiersze) wyniki.push_back(zapisz_numer(*dowod, w));
  }
  std::stable_sort(wyniki.begin(), wyniki.end(),
                   [](const WynikWiersza& a, const WynikWiersza& b) { return a.linia < b.linia; });
  return wyniki;
}

std::string OPIS_WYNIKU(const WynikWiersza& w) {
  std::string s = "linia " + std::to_string(w.linia);
  if (!w.plik.empty()) s += " " + w.plik;
  switch (w.stan) {
    case WynikWiersza::Stan::kZapisany:
      return s + ": zapisany numer " + w.numer;
    case WynikWiersza::Stan::kJuzByl:
      return s + ": numer " + w.numer + " juz zapisany";
    case WynikWiersza::Stan::kOdrzucony:
      break;
  }
  return s + ": " + w.powod;
}

void KSEF_CSV() {
  const std::string plik = PLIK_NUMEROW(store::HH);
  if (!sys::find_any_case(plik)) {
    // Usual right after generating: the sending program has not run yet.
    // Said calmly, not as an error: the numbers are read on a later pass.
    _OKNO_("Program wysylajacy nie zapisal jeszcze");
    _OKNO_("numerow KSeF; wczytam je nastepnym razem");
    return;
  }
  const Result<std::vector<WynikWiersza>> wyniki = KSEF_CZYT_CSV(plik);
  if (!wyniki.ok()) {
    store::show_failure("Nie przeczytalem numerow KSeF", wyniki.error());
    return;
  }
  int zapisane = 0;
  std::vector<std::string> bledy;
  for (const WynikWiersza& w : *wyniki) {
    if (w.stan == WynikWiersza::Stan::kZapisany) ++zapisane;
    if (w.stan == WynikWiersza::Stan::kOdrzucony) bledy.push_back(OPIS_WYNIKU(w));
  }
  _OKNO_("Numery KSeF: zapisane " + std::to_string(zapisane) + ", odrzucone " +
             std::to_string(bledy.size()),
         2);
  if (bledy.empty()) return;
  print::VIEW_DRUK(
      [&] {
        print::CZCIONKA_NORMALNA();
        print::QOUT("Odrzucone wiersze pliku " + plik);
        print::QOUT();
        for (const std::string& b : bledy) print::QOUT(b);
        print::QOUT();
      },
      print::plik_podgladu());
}

}  // namespace velt::tax
