#include "print/dowod.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/sys/files.h"
#include "platform/sys/names.h"
#include "platform/xbase/workarea.h"
#include "print/drukarka.h"
#include "print/faktura.h"
#include "print/pdf.h"
#include "print/podglad.h"
#include "print/strumien.h"
#include "print/wiersz.h"
#include "registers/contractors.h"
#include "rights/rights.h"
#include "store/czas.h"
#include "store/periods.h"
#include "store/workspace.h"
#include "trade/ksiegowanie.h"
#include "trade/typy.h"
#include "ui/dialogs.h"

namespace velt::print {
namespace {

namespace reg = velt::registers;

std::string podstawa_dokumentu() { return M_NB == "B" ? "B" : "N"; }

// "PDF\" + type + "_" + number, without the extension.
std::string nazwa_pdf() { return TRIM(M_RD) + "_" + LTRIM(M_NRD); }

// The printer setting of a page printer for one printout: the PDF copies
// are made from the page printer's font sequences.
class JakoStronicowa {
 public:
  JakoStronicowa() : dawna_(rights::M_DRUKARKA) {
    if (!JEST_PCL()) rights::M_DRUKARKA = "PACKARD " + dawna_;
  }
  ~JakoStronicowa() { rights::M_DRUKARKA = dawna_; }
  JakoStronicowa(const JakoStronicowa&) = delete;
  JakoStronicowa& operator=(const JakoStronicowa&) = delete;

 private:
  std::string dawna_;
};

// The printout of the document once more in page-printer form into
// "PRN_W\", turned into the PDF file of the document.
std::string pdf_z_podgladu() {
  const std::string prn = "PRN_W\\" + nazwa_pdf() + ".PRN";
  if (Status s = sys::make_dirs(sys::resolve("PRN_W")); !s) {
    _OKNO_("Nie utworzono folderu PRN_W: " + s.error().reason, 3);
    return {};
  }
  const std::string rodzaj = RODZAJ_WYDRUKU(), podstawa = podstawa_dokumentu();
  bool ok = false;
  Result<std::string> plik = [&] {
    JakoStronicowa pcl;
    return uruchom_wydruk([&] { ok = FV_FAKTURA(rodzaj, podstawa); }, prn);
  }();
  if (!plik || !ok) return {};  // said by uruchom_wydruk, or the printout was stopped
  Result<std::string> pdf = pdf_pliku(*plik, "PDF\\" + nazwa_pdf() + ".PDF");
  return pdf ? *pdf : std::string();
}

// The PDF copy of an offer or of a type marked "PDF", made from a printout
// of its own (the direct-print file is gone once printed).
void kopia_pdf(const trade::TypDowodu& typ) {
  if (typ.opis.find("PDF") == std::string::npos && !typ.oferta()) return;
  const std::string plik = "rob\\pdfdok" + STR2(store::STACJA) + ".prn";
  const std::string rodzaj = RODZAJ_WYDRUKU(), podstawa = podstawa_dokumentu();
  bool ok = false;
  Result<std::string> r = uruchom_wydruk([&] { ok = FV_FAKTURA(rodzaj, podstawa); }, plik);
  if (!r || !ok) return;  // said by uruchom_wydruk, or stopped with Esc
  // KOPIA_PDF_DOKUMENTU says its own failure; the printout stands.
  if (KOPIA_PDF_DOKUMENTU(*r).empty()) return;
  if (Status s = sys::remove_file(sys::resolve(*r)); !s)
    _OKNO_("Nie usunieto pliku " + *r + ": " + s.error().reason, 3);
}

// ---- The log of invoices mailed ----
// One line per invoice sent: period, code, number, date and time, operator,
// address and a print of the printout's bytes. A document posted again
// unchanged has the same print and is not mailed twice; a corrected one
// prints differently and goes out as a new version.

constexpr std::string_view kLogWyslanych = "PDF\\WYSLANE.TXT";

std::string klucz_wyslanej() {
  return store::HH + "|" + PADR(M_RD, 3) + "|" + PADL(ALLTRIM(M_NRD), 8) + "|";
}

// FNV-1a of the printout, as 16 hex digits.
std::string odcisk_wydruku(std::string_view bajty) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : bajty) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Whether this version of the document has been mailed. A log that cannot
// be read is said, and counts as not sent (the customer rather gets the
// invoice twice than not at all).
bool wyslana_wersja(const std::string& odcisk) {
  const auto p = sys::find_any_case(kLogWyslanych);
  if (!p) return false;
  const Result<std::string> t = sys::read_file(*p);
  if (!t) {
    _OKNO_("Nie odczytano " + std::string(kLogWyslanych) + ": " + t.error().reason, 2);
    return false;
  }
  const std::string k = klucz_wyslanej(), koniec = "|" + odcisk;
  for (std::string_view l : LINIE(*t))
    if (l.starts_with(k) && l.ends_with(koniec)) return true;
  return false;
}

}  // namespace

int KOPIE_DODATKOWE() {
  int n = 0;
  if (TRIM(M_RD) != "WZ" && reg::M_KOPIE > 1) n += static_cast<int>(reg::M_KOPIE) - 1;
  if (const auto t = trade::TYP_DOWODU(M_RD)) {
    const size_t p = t->opis.find("KOPIE");
    // The digit stands right after the word or one position later.
    for (size_t i : {p + 5, p + 6}) {
      if (p == std::string::npos || i >= t->opis.size()) break;
      if (std::isdigit(static_cast<unsigned char>(t->opis[i]))) {
        n += t->opis[i] - '0';
        break;
      }
    }
  }
  return n;
}

bool DRUKUJ_DOKUMENT(bool podglad) {
  const auto typ = trade::TYP_DOWODU(M_RD);
  if (!typ) {
    _OKNO_("Nie ma typu dowodu " + M_RD, 3);
    return false;
  }
  const std::string rodzaj = RODZAJ_WYDRUKU(), podstawa = podstawa_dokumentu();
  bool ok = false;
  if (podglad) {
    VIEW_DRUK([&] { ok = FV_FAKTURA(rodzaj, podstawa); }, plik_podgladu());
    if (!ok) return false;
    if (FILE_X("PDF.TXT")) pdf_z_podgladu();
  } else {
    const int kopie = KOPIE_DODATKOWE();
    const bool wydrukowany = DRUKUJ([&] {
      ok = FV_FAKTURA(rodzaj, podstawa);
      // The extra copies go in the same job, each marked as a copy.
      for (int i = 0; ok && i < kopie; ++i) {
        const std::string oryginal = J_ORYGINAL;
        J_ORYGINAL = "K";
        const bool dwa = DRUK_BEZPOSREDNI;
        DRUK_BEZPOSREDNI = false;  // a copy is printed once
        ok = FV_FAKTURA(rodzaj, podstawa);
        DRUK_BEZPOSREDNI = dwa;
        J_ORYGINAL = oryginal;
      }
    });
    if (!wydrukowany || !ok) return false;
  }
  kopia_pdf(*typ);
  return true;
}

bool DRUKUJ_WYDANIE() {
  const auto typ = trade::TYP_DOWODU(M_RD);
  if (!typ || !typ->sprzedaz() || typ->opis.find("FORMAT") == std::string::npos) return false;
  const std::string formularz = FORMULARZ("FV", true);
  if (!sys::find_any_case(formularz)) {
    _OKNO_("Brak " + formularz, 3);
    return false;
  }
  bool ok = false;
  VIEW_DRUK([&] { ok = WIERSZ(formularz, "FV"); }, plik_podgladu());
  return ok;
}

namespace {

// Whether `tekst` holds `slowo` as a word of its own (upper case, words
// split at anything but letters and digits).
bool ma_slowo(std::string_view tekst, std::string_view slowo) {
  const std::string t = UPPER(tekst);
  for (size_t p = t.find(slowo); p != std::string::npos; p = t.find(slowo, p + 1)) {
    const auto znak = [&](size_t i) { return std::isalnum(static_cast<unsigned char>(t[i])) != 0; };
    const size_t k = p + slowo.size();
    if ((p == 0 || !znak(p - 1)) && (k >= t.size() || !znak(k))) return true;
  }
  return false;
}

}  // namespace

FormatPoczty FORMAT_POCZTY(std::string_view e_uwagi, std::string_view bodb) {
  FormatPoczty f;
  f.pdf = UPPER(e_uwagi).find("PDF") != std::string::npos || FILE_X("FIRMA.PDF");
  for (std::string_view pole : {e_uwagi, bodb})
    f.xml = f.xml || ma_slowo(pole, "XML") || ma_slowo(pole, "KC");
  return f;
}

std::string FAKTURA_PO_ZAPISIE(const PisarzXml& xml) {
  const auto typ = trade::TYP_DOWODU(M_RD);
  if (!typ || !typ->sprzedaz() || typ->korekta() || typ->paragon() || typ->proforma() || typ->oferta() ||
      typ->zamowienie() || ALLTRIM(M_ODB).empty())
    return {};
  // The customer's card: its e-document options, mail format and address.
  std::string uwagi, bodb, adres;
  if (xbase::WorkArea* zo = store::AREA(reg::REJESTR_KTO('O').slot); zo != nullptr) {
    const int order = zo->order();
    const std::uint32_t rec = zo->recno();
    Status s = zo->set_order(1);
    if (s) s = zo->seek(PADR(M_ODB, 8));
    if (!s) {
      _OKNO_("Nie odczytano karty " + ALLTRIM(M_ODB) + ": " + s.error().reason, 3);
    } else if (zo->found()) {
      if (zo->has("E_UWAGI")) uwagi = zo->str("E_UWAGI");
      if (zo->has("BODB")) bodb = zo->str("BODB");
      if (zo->has("E_MAIL")) adres = ALLTRIM(zo->str("E_MAIL"));
    }
    if (!zo->set_order(order).ok() || !zo->go_to(rec).ok()) _OKNO_("Nie odtworzono pozycji kontrahentow", 2);
  }
  const FormatPoczty format = FORMAT_POCZTY(uwagi, bodb);
  if (!format.pdf && !format.xml) return {};

  // What is mailed, and the bytes its print is taken from.
  std::vector<std::string> zalaczniki;
  std::string bajty_wysylki;
  if (format.pdf) {
    // The posted invoice is read back into the working lines for its
    // printout (posting has emptied them) and they are emptied again
    // afterwards.
    const int klucz = KLUCZ;
    const std::string duplikat = J_DUPLIKAT;
    KLUCZ = 1;
    J_DUPLIKAT = "N";  // the invoice sent is the original
    std::string pdf;
    if (trade::REP_D_WITH_DOW().ok) {
      const std::string rodzaj = RODZAJ_WYDRUKU(), podstawa = podstawa_dokumentu();
      bool ok = false;
      const std::string plik = "rob\\mail" + STR2(store::STACJA) + ".prn";
      Result<std::string> r = uruchom_wydruk([&] { ok = FV_FAKTURA(rodzaj, podstawa); }, plik);
      if (r && ok) {
        const Result<std::string> bajty = sys::read_file(sys::resolve(*r));
        if (!bajty) {
          _OKNO_("Nie odczytano " + *r + ": " + bajty.error().reason, 3);
        } else {
          bajty_wysylki = *bajty;
          Result<std::string> p = pdf_pliku(*r, "PDF\\" + nazwa_pdf() + ".PDF");
          if (p) pdf = *p;
        }
      }
    }
    KLUCZ = klucz;
    J_DUPLIKAT = duplikat;
    if (!store::NOWE_DD()) _OKNO_("Nie oprozniono pozycji dowodu", 3);
    if (!pdf.empty()) zalaczniki.push_back(pdf);
  }
  if (format.xml) {
    const std::string dokument = TRIM(M_RD) + "-" + ALLTRIM(M_NRD);
    Result<std::string> x = xml ? xml(M_RD, M_NRD) : Result<std::string>(make_error(dokument, "brak zapisu XML"));
    Result<std::string> bajty = x ? sys::read_file(*x) : Result<std::string>(x.error());
    if (!bajty) {
      // In two messages: the window is too narrow for both at once.
      _OKNO_("Nie zapisalem faktury XML " + dokument, 3);
      _OKNO_(bajty.error().reason, 3);
    } else {
      bajty_wysylki += *bajty;
      zalaczniki.push_back(*x);
    }
  }
  if (zalaczniki.empty()) return {};
  const std::string odcisk = odcisk_wydruku(bajty_wysylki);
  const std::string pierwszy = zalaczniki.front();
  if (wyslana_wersja(odcisk)) {
    _OKNO_(pierwszy + " byl juz wyslany", 2);
    return pierwszy;
  }
  if (Status s = WYSLIJ_POCZTA(adres, "Faktura " + TRIM(M_RD) + "-" + LTRIM(M_NRD), "Pozdrawiam", zalaczniki); !s) {
    _OKNO_("Nie wyslano " + pierwszy + ": " + s.error().reason, 3);
    return pierwszy;
  }
  _OKNO_("Wyslano " + pierwszy + " do " + adres, 2);
  const std::string wpis = klucz_wyslanej() + Date::today().to_text() + " " + store::TIME() + "|" +
                           TRIM(rights::M_NR) + "|" + adres + "|" + odcisk;
  if (!DOKLEJ_TXT(kLogWyslanych, wpis))
    _OKNO_("Nie zapisano wysylki w " + std::string(kLogWyslanych) + " - nastepny zapis wysle ponownie", 3);
  return pierwszy;
}

}  // namespace velt::print
