// The number series of the financial documents in the company record and
// the gap search that makes a number final.
#include <cmath>

#include "core/numbers.h"
#include "core/params.h"
#include "core/text.h"
#include "core/textfile.h"
#include "money/jednostka.h"
#include "money/kasa.h"
#include "money/serie_internal.h"
#include "registers/numbering.h"
#include "store/locking.h"
#include "store/workspace.h"
#include "ui/dialogs.h"

namespace velt::money {

namespace {

// If every number in that range is taken, SZUKAJ_NUMERU returns the taken number unchanged.
constexpr long kDalej = 90000000;  // how far the search above a taken number goes

struct PoleSerii {
  Seria s;
  const char* pole;
  double* zmienna;
};
// JF, serie_z_rekordu and serie_do_rekordu all walk this table, so a series missing from it is
// neither read, written nor found by JF.
const PoleSerii kPola[] = {{Seria::kKP, "KP", &JF_KP},
                           {Seria::kKW, "KW", &JF_KW},
                           {Seria::kNO, "NO", &JF_NO},
                           {Seria::kKP_KW, "KP_KW", &JF_KP_KW},
                           {Seria::kKP_, "KP_", &JF_KP_}};

xbase::WorkArea* firma() {
  return store::AREA(detail::kFirma);
}

bool ma_pole(const char* pole) {
  xbase::WorkArea* f = firma();
  return f != nullptr && f->has(pole);
}

// Whether the month's headers hold a financial document or any document of
// the code with the number; notes count for each other.
bool jest_numer(std::string_view rd, long n) {
  const std::string nrd = NRD_TEKST(n);
  // NOO and NOU share one numbering: a number counts as taken if either code holds it.
  if (rd.substr(0, 2) == "NO") return JEST_DOWOD("NOO", nrd) || JEST_DOWOD("NOU", nrd);
  return JEST_DOWOD(PADR(rd, 3), nrd);
}

// The lowest number of the code in the month's headers (0 when none).
long najnizszy(std::string_view rd) {
  long wynik = 0;
  for (std::string kod : rd.substr(0, 2) == "NO" ? std::vector<std::string>{"NOO", "NOU"}
                                                 : std::vector<std::string>{PADR(rd, 3)}) {
    xbase::WorkArea* d = store::AREA(detail::kDowod);
    // A table that is not open, or a code with no headers, adds nothing to the result.
    if (d == nullptr || !d->set_order(1).ok() || !d->seek(kod).ok() || !d->found()) continue;
    for (bool ok = true; ok && !d->eof() && d->str("RD") == kod; ok = detail::dalej(*d)) {
      const long n = NRD_LICZBA(d->str("NRD"));
      if (n > 0) {
        // Within one code, the first positive number met in order 1 is taken; for notes, the
        // smaller of the NOO and NOU values wins.
        if (wynik == 0 || n < wynik) wynik = n;
        break;
      }
    }
  }
  return wynik;
}

// Only KP, KPE and notes go through the gap search; SZUKAJ_NUMERU returns any other code's number
// untouched.
bool szukany(std::string_view rd) {
  return rd == "KP " || rd == "KPE" || rd.substr(0, 2) == "NO";
}

}  // namespace

Seria SERIA(std::string_view rd0) {
  const std::string rd = PADR(rd0, 3);
  // The tests are checked in order. For example, "KPX" gives kKP_KW when the company record has a
  // KP_KW field, and kKP when it does not.
  if (rd.substr(0, 2) == "NO") return Seria::kNO;
  if (rd == "KP " || rd == PADR(J_XKP, 3)) return Seria::kKP;
  if (rd == "KW " || rd == PADR(J_XKW, 3)) return Seria::kKW;
  // KPE moves to the second series only when both the file KP_.TXT and the field KP_ exist;
  // otherwise it numbers in KP.
  if (rd == "KPE") return FILE_X("KP_.TXT") && ma_pole("KP_") ? Seria::kKP_ : Seria::kKP;
  if (rd == "KP_" && FILE_X("KP_.TXT") && ma_pole("KP_")) return Seria::kKP_;
  if (rd.substr(0, 2) == "KP" || rd.substr(0, 2) == "KW") {
    if (ma_pole("KP_KW")) return Seria::kKP_KW;
    return rd[1] == 'P' ? Seria::kKP : Seria::kKW;
  }
  return Seria::kBrak;
}

double* JF(Seria s) {
  for (const PoleSerii& p : kPola) {
    if (p.s == s) return p.zmienna;
  }
  // nullptr for kBrak and for any series without a row in kPola.
  return nullptr;
}

namespace detail {

void serie_z_rekordu(const xbase::Record& r) {
  for (const PoleSerii& p : kPola) {
    if (r.has(p.pole)) *p.zmienna = r.num(p.pole);
  }
  // WE is only read: serie_do_rekordu never writes it back.
  if (r.has("WE")) JF_WE = r.num("WE");
}

void serie_do_rekordu(xbase::Record& r, bool wszystkie, bool zmieniony) {
  for (const PoleSerii& p : kPola) {
    if (!r.has(p.pole)) continue;
    // Without either flag, a field is only raised to the value in memory, so a lower value in
    // memory never pulls the stored series back.
    if (wszystkie || zmieniony || r.num(p.pole) < *p.zmienna)
      (void)r.put_num(p.pole, *p.zmienna);  // series stay within their 8 digits
  }
}

std::optional<std::uint32_t> rekord_firmy() {
  xbase::WorkArea* f = firma();
  // The company record is the first record in the table's order.
  if (f == nullptr || !f->go_top().ok() || f->eof()) return std::nullopt;
  return f->recno();
}

long numer_ostateczny(std::string_view rd, long wpisany) {
  double* jf = JF(SERIA(rd));
  if (jf == nullptr) return wpisany;
  long n = wpisany;
  // A number above the series becomes the series; otherwise the series
  // goes up by one and gives the number.
  if (n > static_cast<long>(*jf)) {
    *jf = static_cast<double>(n);
  } else {
    *jf += 1;
    n = static_cast<long>(*jf);
  }
  // If the gap search moves the number, the series is set to the moved number, so a number closed
  // down lowers the series too.
  const long szukany_n = SZUKAJ_NUMERU(rd, n);
  if (szukany_n != n) {
    n = szukany_n;
    // The number the search gave is the series value; a KPE numbered in the
    // second series with "KP_DO_FV.TXT" moves that one.
    if (rd.substr(0, 2) == "NO") {
      JF_NO = static_cast<double>(n);
    } else if (PADR(rd, 3) == "KPE" && FILE_X("KP_DO_FV.TXT")) {
      JF_KP_ = static_cast<double>(n);
    } else {
      JF_KP = static_cast<double>(n);
    }
  }
  return n;
}

}  // namespace detail

long SZUKAJ_NUMERU(std::string_view rd0, long number) {
  const std::string rd = PADR(rd0, 3);
  // Codes outside the search, and numbers that are zero or negative, come back unchanged.
  if (!szukany(rd) || number <= 0) return number;
  if (jest_numer(rd, number)) {
    // A taken number moves up to the first free one; for example, with 5 and 6 taken, 5 becomes 7.
    for (long n = number + 1; n <= number + kDalej; ++n) {
      if (!jest_numer(rd, n)) return n;
    }
    return number;
  }
  // 1 cannot close down any further, and with KP_NRD.TXT present a free number is kept as it is.
  if (number == 1 || FILE_X("KP_NRD.TXT")) return number;
  const long najn = najnizszy(rd);
  if (najn == 0 || najn >= number) return number;
  // Closes up to the highest number below it that exists.
  for (long n = number - 1; n >= najn; --n) {
    if (jest_numer(rd, n)) return n + 1;
  }
  return number;
}

long PROPONUJ_NUMER(std::string_view rd) {
  const double* jf = JF(SERIA(rd));
  // Only proposes the next number: memory is not changed, and the final number comes from
  // NUMER_OSTATECZNY.
  return jf == nullptr ? 0 : static_cast<long>(*jf) + 1;
}

bool CZYT_KP_KW() {
  const int wybrany = store::SELECT();
  bool ok = false;
  if (auto r = detail::rekord_firmy()) {
    // REC_LOCK acts on the selected slot, so the company slot is selected for it, and the earlier
    // selection is put back on every path.
    store::SELECT(detail::kFirma);
    if (store::REC_LOCK(detail::kSekundyFirmy)) {
      detail::serie_z_rekordu(firma()->record());
      (void)firma()->unlock();  // nothing was changed: the unlock only releases
      ok = true;
    }
  }
  store::SELECT(wybrany);
  return ok;
}

namespace {

bool zapisz_serie(bool wszystkie, bool zmieniony) {
  const auto r = detail::rekord_firmy();
  // The lock is held by b until the function returns. When no byte of the record changes, nothing
  // is written and the call still succeeds.
  if (!r) return false;
  detail::Blokady b;
  if (!b.zablokuj(detail::kFirma, *r, detail::kSekundyFirmy, "firma")) return false;
  const xbase::Record przed = firma()->record();
  xbase::Record po = przed;
  detail::serie_do_rekordu(po, wszystkie, zmieniony);
  // A record with no byte changed is not written, and the call still returns true.
  if (po.bytes() == przed.bytes()) return true;
  detail::Jednostka j;
  j.zmien(detail::kFirma, *r, przed, po);
  return j.wykonaj();
}

}  // namespace

// Writes every series field from memory, whatever the stored values are.
bool PISZ_KP_KW() {
  return zapisz_serie(true, false);
}

std::optional<long> PISZ_KP_KW(std::string_view rd, long number) {
  const long n = SZUKAJ_NUMERU(rd, number);
  // A number the search moved forces the write, even when that lowers a stored series.
  const bool zmieniony = n != number;
  if (zmieniony) {
    if (rd.substr(0, 2) == "NO") {
      JF_NO = static_cast<double>(n);
    } else if (PADR(rd, 3) == "KPE" && FILE_X("KP_DO_FV.TXT")) {
      JF_KP_ = static_cast<double>(n);
    } else {
      JF_KP = static_cast<double>(n);
    }
  }
  if (!zapisz_serie(false, zmieniony)) return std::nullopt;
  return n;
}

std::optional<long> NUMER_OSTATECZNY(std::string_view rd, long wpisany) {
  // Codes outside every series skip the lock and keep the typed number.
  if (SERIA(rd) == Seria::kBrak) return wpisany;
  const auto r = detail::rekord_firmy();
  if (!r) return std::nullopt;
  detail::Blokady b;
  if (!b.zablokuj(detail::kFirma, *r, detail::kSekundyFirmy, "firma")) return std::nullopt;
  const xbase::Record przed = firma()->record();
  // The series are reloaded under the lock, so numbering starts from the stored values rather than
  // from memory read earlier.
  detail::serie_z_rekordu(przed);
  const long n = detail::numer_ostateczny(rd, wpisany);
  xbase::Record po = przed;
  detail::serie_do_rekordu(po, false, false);
  if (po.bytes() == przed.bytes()) return n;
  detail::Jednostka j;
  j.zmien(detail::kFirma, *r, przed, po);
  if (!j.wykonaj()) return std::nullopt;
  return n;
}

}  // namespace velt::money
