#pragma once
// The listing of documents to report to the national e-invoice system
// (" Zestawienie dowodów do KSEF " of the reports menu): the sale documents
// of a date range whose type is reported (the type's KSEF_TN "T"), each with
// its state, printed through the preview.
#include <string>
#include <vector>

#include "core/date.h"
#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"

namespace velt::tax {

// The e-invoice state of a document.
enum class StanKsef {
  kNiewygenerowany,  // no e-invoice file yet (header KSEF_TN blank)
  kWygenerowany,     // the file was generated, no number has come back
  kNumer,            // the national system's number is in the header
};

struct DowodKsef {
  Date data;
  std::string rd, nrd, odb, nodb;
  double brutto = 0;  // NETTO + VAT of the header
  std::string ksef;   // the number received, trimmed
  StanKsef stan = StanKsef::kNiewygenerowany;
};

// Which documents the listing shows.
enum class FiltrKsef { kWszystkie, kBezPliku, kBezNumeru };

struct UstawieniaRapKsef {
  Date od, do_;
  FiltrKsef filtr = FiltrKsef::kWszystkie;
};

// The state of a header from its KSEF_TN mark and KSEF number.
StanKsef STAN_KSEF(std::string_view ksef_tn, std::string_view ksef);
std::string OPIS_STANU(StanKsef s);

// The sale headers of one month's tables whose type is reported, dated in
// the range and passing the filter, ordered by date, type and number. A
// failed read is returned.
Result<std::vector<DowodKsef>> DOWODY_KSEF(xbase::WorkArea& dowod, xbase::WorkArea& slow,
                                           const UstawieniaRapKsef& u);

// The same over every month the range touches (the period walker); a month
// whose tables are missing is named on screen and left out.
Result<std::vector<DowodKsef>> ZBIERZ_KSEF(const UstawieniaRapKsef& u);

// Writes the listing into the current print output.
void RAP_KSEF_(const std::vector<DowodKsef>& dowody, const UstawieniaRapKsef& u);

// The dialogue: date range (the working period by default) and which
// documents, then the listing through the preview. False on Esc or an
// inverted range.
bool RAP_KSEF();

}  // namespace velt::tax
