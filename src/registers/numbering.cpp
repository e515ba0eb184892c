// Document numbers: proposal, reservation, commit, the uniqueness re-check
// and the release of a reserved number, on the type's counter in "slow".
#include "registers/numbering.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "core/numbers.h"
#include "core/text.h"
#include "registers/doc_types.h"
#include "registers/doc_types_internal.h"
#include "store/locking.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt {

using store::AREA;
using store::SELECT;
using xbase::WorkArea;

namespace {

// The highest number an 8-character NRD can hold.
constexpr long kNajwiekszyNrd = 99999999;
// How far the re-check looks above a taken number.
constexpr long kZakresSzukania = 90000000;

constexpr std::string_view kPrzestaw = "PRZESTAW NUMERATOR DOWODOW";

// The lock of a counter: 30 seconds, as every counter change waits.
constexpr int kCzekajLicznik = 30;

void numerator_zajety(std::string_view rd) {
  _OKNO_("Numerator " + ALLTRIM(rd) + " zajety - sprobuj ponownie", 3);
}

// Highest number of the type among the month's headers (0 when none);
// nullopt after a read failure, shown.
std::optional<long> najwyzszy_nrd(std::string_view rd) {
  WorkArea* dowod = AREA(6);
  if (dowod == nullptr) return 0;
  doc_types::Miejsce miejsce(*dowod, 1);
  const std::string kod = PADR(rd, 3);
  long max = 0;
  store::Writes ruch;
  ruch += dowod->seek(kod);
  for (; ruch.ok() && !dowod->eof() && dowod->str("RD") == kod; ruch += dowod->skip(1)) {
    max = std::max(max, NRD_LICZBA(dowod->str("NRD")));
  }
  // A highest number read only in part would hand out a number twice.
  if (!ruch.report("Blad odczytu " + UPPER(dowod->alias()))) return std::nullopt;
  return max;
}

// Changes the counter of rd under its record lock: `nowy` gets the counter
// as locked and returns the new value. The record is committed before the
// lock goes. The counter after the change, nullopt on failure (told).
std::optional<long> zmien_licznik(std::string_view rd, const std::function<long(long)>& nowy) {
  WorkArea* slow = AREA(9);
  if (slow == nullptr) return std::nullopt;
  doc_types::Wybrany wybrany(9);
  doc_types::Miejsce miejsce(*slow);
  if (!doc_types::szukaj_rd(*slow, rd)) {
    doc_types::brak_w_slowniku(rd);
    return std::nullopt;
  }
  if (!store::REC_LOCK(kCzekajLicznik)) {
    numerator_zajety(rd);
    return std::nullopt;
  }
  const long stary = static_cast<long>(slow->num("NRD"));
  const long licznik = nowy(stary);
  bool ok = true;
  if (licznik != stary) ok = slow->put_num("NRD", static_cast<double>(licznik)).ok();
  // Written through before the lock is released, so that the next
  // workstation to lock the record reads this value.
  ok = slow->commit().ok() && ok;
  ok = slow->unlock().ok() && ok;
  if (!ok) {
    _OKNO_("Nie zapisalem numeratora " + ALLTRIM(rd), 3);
    return std::nullopt;
  }
  return licznik;
}

}  // namespace

std::string NRD_TEKST(long number) {
  return PADL(std::to_string(number), 8);
}

long NRD_LICZBA(std::string_view nrd) {
  return static_cast<long>(VAL(nrd));
}

bool JEST_DOWOD(std::string_view rd, std::string_view nrd) {
  WorkArea* dowod = AREA(6);
  if (dowod == nullptr) return false;
  doc_types::Miejsce miejsce(*dowod, 1);
  if (!dowod->seek(PADR(rd, 3) + PADL(ALLTRIM(nrd), 8)).ok()) return false;
  return dowod->found();
}

std::optional<long> LICZNIK_RD(std::string_view rd) {
  WorkArea* slow = AREA(9);
  if (slow == nullptr) return std::nullopt;
  doc_types::Miejsce miejsce(*slow);
  if (!doc_types::szukaj_rd(*slow, rd)) return std::nullopt;
  return static_cast<long>(slow->num("NRD"));
}

std::optional<std::string> PROPONUJ_NRD(std::string_view rd,
                                        std::optional<std::string_view> reserved) {
  const bool rezerwacja = reserved && NRD_LICZBA(*reserved) > 0;
  std::string opis;
  long licznik = 0;
  {
    WorkArea* slow = AREA(9);
    if (slow == nullptr) return std::nullopt;
    doc_types::Miejsce miejsce(*slow);
    if (!doc_types::szukaj_rd(*slow, rd)) {
      doc_types::brak_w_slowniku(rd);
      return std::nullopt;
    }
    opis = slow->str("OPIS");
    licznik = static_cast<long>(slow->num("NRD"));
  }
  std::string nrd = rezerwacja ? NRD_TEKST(NRD_LICZBA(*reserved)) : NRD_TEKST(licznik + 1);
  if (!JEST_DOWOD(rd, nrd)) return nrd;

  if (OPIS_MA(opis, slowa::kDysk) || OPIS_MA(opis, slowa::kDisk)) {
    const std::optional<long> max = najwyzszy_nrd(rd);
    if (!max) return std::nullopt;
    if (!zmien_licznik(rd, [&](long) { return *max; })) return std::nullopt;
    return NRD_TEKST(*max + 1);
  }
  if (!rezerwacja) {
    const auto nowy = zmien_licznik(rd, [](long n) { return n + 1; });
    if (!nowy) return std::nullopt;
    nrd = NRD_TEKST(*nowy + 1);
    if (!JEST_DOWOD(rd, nrd)) return nrd;
  }
  _OKNO_(kPrzestaw, 3);
  return std::nullopt;
}

bool REZERWUJ_NRD(std::string_view rd, std::string& nrd, bool& druk_f) {
  if (druk_f) return true;
  const auto nowy = zmien_licznik(rd, [](long n) { return n + 1; });
  if (!nowy) return false;
  nrd = NRD_TEKST(*nowy);
  druk_f = true;
  return true;
}

bool ZATWIERDZ_NRD(std::string_view rd, std::string& nrd, bool druk_f) {
  if (!druk_f) {
    const auto nowy = zmien_licznik(rd, [](long n) { return n + 1; });
    if (!nowy) return false;
    nrd = NRD_TEKST(*nowy);
    return true;
  }
  return PODNIES_LICZNIK(rd, NRD_LICZBA(nrd));
}

std::string SPRAWDZ_WOLNY_NRD(std::string_view rd, std::string_view nrd, std::string_view mode,
                              bool reserved) {
  const long stary = NRD_LICZBA(nrd);
  if (!JEST_DOWOD(rd, nrd)) return NRD_TEKST(stary);
  long n = stary;
  const long koniec = std::min(kNajwiekszyNrd, stary + kZakresSzukania);
  while (n < koniec && JEST_DOWOD(rd, NRD_TEKST(n))) ++n;
  if (JEST_DOWOD(rd, NRD_TEKST(n))) return NRD_TEKST(stary);
  // The counter change says its own failure; the number found is free either way.
  (void)PODNIES_LICZNIK(rd, n);  // says its failure; the number is free
  if (mode == "D") {
    _OKNO_("Wydrukowac jeszcze raz !!", 3);
  } else if (mode == "2") {
    _OKNO_("Zmienilem numer !!", 3);
  } else if (reserved) {
    _OKNO_("Sprawdz nr " + std::string(rd), 3);
  }
  return NRD_TEKST(n);
}

bool ZWOLNIJ_NRD(std::string_view rd, std::string_view nrd) {
  const long n = NRD_LICZBA(nrd);
  bool oddany = false;
  const auto po = zmien_licznik(rd, [&](long licznik) {
    oddany = licznik == n;
    return oddany ? n - 1 : licznik;
  });
  return po && oddany;
}

bool PODNIES_LICZNIK(std::string_view rd, long number) {
  return zmien_licznik(rd, [&](long n) { return std::max(n, number); }).has_value();
}

}  // namespace velt
