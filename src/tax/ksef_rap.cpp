// The listing of the sale documents of reported types with their e-invoice
// state, over the months of a date range.
#include "tax/ksef_rap.h"

#include <algorithm>
#include <set>

#include "core/period.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/console/cp852.h"
#include "print/drukarka.h"
#include "print/faktura.h"
#include "print/strumien.h"
#include "store/miesiace.h"
#include "store/periods.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace velt::tax {

// A non-blank number gives kNumer whatever the mark says. Only a mark of exactly "T" counts as
// generated, so a mark such as "t" or " T" with no number reads as not generated.
StanKsef STAN_KSEF(std::string_view ksef_tn, std::string_view ksef) {
  if (!ALLTRIM(ksef).empty()) return StanKsef::kNumer;
  if (ksef_tn == "T") return StanKsef::kWygenerowany;
  return StanKsef::kNiewygenerowany;
}

std::string OPIS_STANU(StanKsef s) {
  switch (s) {
    case StanKsef::kNiewygenerowany:
      return "NIE WYGENEROWANY";
    case StanKsef::kWygenerowany:
      return "WYGENEROWANY, BEZ NUMERU";
    case StanKsef::kNumer:
      return "NUMER KSeF";
  }
  // This is reached only for a value outside the three enumerators, and gives an empty
  // description.
  return {};
}

Result<std::vector<DowodKsef>> DOWODY_KSEF(xbase::WorkArea& dowod, xbase::WorkArea& slow,
                                           const UstawieniaRapKsef& u) {
  // The reported sale types of this month's dictionary.
  std::set<std::string> typy;
  // A dictionary without a KSEF_TN column leaves typy empty, so that month contributes no
  // documents.
  if (slow.has("KSEF_TN")) {
    store::RecordWalk walk(slow);
    for (walk.top(); walk.more(); walk.next())
      if (slow.str("KSEF_TN") == "T" && slow.str("S_Z") == "S") typy.insert(slow.str("RD"));
    if (!walk.ok()) return walk.error();
  }
  std::vector<DowodKsef> out;
  if (typy.empty()) return out;
  // A header table lacking KSEF_TN or KSEF reads those values as blank, so its documents come out
  // as not generated.
  const bool ma_znak = dowod.has("KSEF_TN"), ma_numer = dowod.has("KSEF");
  store::RecordWalk walk(dowod);
  for (walk.top(); walk.more(); walk.next()) {
    if (dowod.str("S_Z") != "S" || !typy.count(dowod.str("RD"))) continue;
    const Date d = Date::from_dbf(dowod.date("DATA"));
    // The range includes both ends: a document dated u.od or u.do_ is kept.
    if (d < u.od || u.do_ < d) continue;
    DowodKsef k;
    k.data = d;
    k.rd = dowod.str("RD");
    k.nrd = dowod.str("NRD");
    k.odb = dowod.str("ODB");
    k.nodb = dowod.has("NODB") ? ALLTRIM(dowod.str("NODB")) : std::string();
    k.brutto = dowod.num("NETTO") + dowod.num("VAT");
    k.ksef = ma_numer ? ALLTRIM(dowod.str("KSEF")) : std::string();
    k.stan = STAN_KSEF(ma_znak ? dowod.str("KSEF_TN") : std::string(), k.ksef);
    // kBezPliku keeps only documents that are not generated. kBezNumeru keeps both not-generated
    // and generated-without-number documents.
    if (u.filtr == FiltrKsef::kBezPliku && k.stan != StanKsef::kNiewygenerowany) continue;
    if (u.filtr == FiltrKsef::kBezNumeru && k.stan == StanKsef::kNumer) continue;
    out.push_back(std::move(k));
  }
  if (!walk.ok()) return walk.error();
  // This orders one month's documents by date, then type, then number, comparing the raw stored
  // strings.
  std::sort(out.begin(), out.end(), [](const DowodKsef& a, const DowodKsef& b) {
    if (a.data != b.data) return a.data < b.data;
    if (a.rd != b.rd) return a.rd < b.rd;
    return a.nrd < b.nrd;
  });
  return out;
}

Result<std::vector<DowodKsef>> ZBIERZ_KSEF(const UstawieniaRapKsef& u) {
  const std::vector<store::TabelaOkresu> tabele = {
      {"slow", "slowx", 109, 9, {"slow"}},
      {"dowod", "dowodx", 106, 6, {"dowod1"}},
  };
  std::vector<DowodKsef> out;
  // The first failed month's error is carried out of the callback here. The callback answers false
  // once a month fails.
  Error blad{};
  bool zle = false;
  auto& c = console::con();
  store::MIESIACE(
      u.od, u.do_, tabele,
      [&](store::TabeleOkresu& t) {
        auto d = DOWODY_KSEF(*t["dowod"], *t["slow"], u);
        if (!d.ok()) {
          blad = d.error();
          zle = true;
          return false;
        }
        out.insert(out.end(), d->begin(), d->end());
        return true;
      },
      [&c](const std::string& okres) { c.say(24, 0, okres); });
  if (zle) return blad;
  return out;
}

void RAP_KSEF_(const std::vector<DowodKsef>& dowody, const UstawieniaRapKsef& u) {
  using print::QOUT;
  print::CZCIONKA_NORMALNA();
  QOUT(print::czcionka_pogrubiona() + "ZESTAWIENIE DOWODOW DO KSEF");
  QOUT("Okres: " + u.od.to_text() + " - " + u.do_.to_text());
  if (u.filtr == FiltrKsef::kBezPliku) QOUT("Tylko dokumenty bez pliku KSeF");
  if (u.filtr == FiltrKsef::kBezNumeru) QOUT("Tylko dokumenty bez numeru KSeF");
  QOUT();
  QOUT(PADL("Lp", 4) + " " + PADR("Dokument", 14) + " " + PADR("Data", 10) + " " +
       PADR("Kontrahent", 22) + " " + PADL("Brutto", 12) + "  Stan KSeF");
  QOUT(std::string(104, '-'));
  int n = 0;
  // The counts are indexed by the enumerator's value. StanKsef must therefore keep the order not
  // generated (0), generated (1), numbered (2) that the summary line expects.
  int ile[3] = {0, 0, 0};
  for (const DowodKsef& d : dowody) {
    ++n;
    ++ile[static_cast<int>(d.stan)];
    const std::string dok = ALLTRIM(d.rd) + "-" + ALLTRIM(d.nrd);
    // For a numbered document, the state column shows the received number itself instead of a
    // description.
    std::string stan = d.stan == StanKsef::kNumer ? d.ksef : OPIS_STANU(d.stan);
    QOUT(PADL(std::to_string(n), 4) + " " + PADR(dok, 14) + " " + d.data.to_text() + " " +
         PADR(ALLTRIM(d.odb) + " " + d.nodb, 22) + " " + PADL(print::kwota(d.brutto), 12) + "  " +
         stan);
  }
  QOUT(std::string(104, '-'));
  QOUT("Dokumentow: " + std::to_string(n) + "   bez pliku: " + std::to_string(ile[0]) +
       "   bez numeru: " + std::to_string(ile[1]) + "   z numerem: " + std::to_string(ile[2]));
  QOUT();
}

bool RAP_KSEF() {
  auto& c = console::con();
  const auto zapis = c.save_screen();
  // The default range is the working period HH. If HH does not parse, the month of today is used,
  // e.g. the 1st to the last day of that month.
  const Period p = Period::parse(store::HH).value_or(Period::of(Date::today()));
  UstawieniaRapKsef u;
  u.od = p.first_day();
  u.do_ = p.last_day();
  c.clear_screen();
  c.say(1, 20, "ZESTAWIENIE DOWODOW DO KSEF");
  c.say(5, 20, "Okres od - do      (dd.mm.rr)   :");
  c.say(5, 64, " -");
  c.say(23, 20, "opcja działa w dowolnym okresie, może być przełom miesięcy"_cp);
  ui::Form f;
  f.date(5, 54, u.od);
  f.date(5, 67, u.do_);
  const bool wpisano = f.read() && f.last_key() != console::kKeyEsc;
  // Esc, an empty date or an end before the start cancels the report and restores the screen.
  if (!wpisano || u.do_ < u.od || u.od.empty() || u.do_.empty()) {
    c.restore(zapis);
    return false;
  }
  c.say(8, 20, "Ktore dokumenty:");
  c.box(9, 30, 13, 62, console::kFrameSingle);
  ui::PromptMenu m;
  m.add(10, 31, "1. wszystkie                   ");
  m.add(11, 31, "2. bez pliku KSeF              ");
  m.add(12, 31, "3. bez numeru KSeF             ");
  int wybor = 1;
  // A zero answer is a cancel. Otherwise wybor holds the item taken, from 1 to 3.
  if (m.run(wybor) == 0) {
    c.restore(zapis);
    return false;
  }
  u.filtr = wybor == 2 ? FiltrKsef::kBezPliku
            : wybor == 3 ? FiltrKsef::kBezNumeru
                         : FiltrKsef::kWszystkie;
  _OKNO_("PROSZE CZEKAC ...", "stays");
  const auto dowody = ZBIERZ_KSEF(u);
  // The screen is restored before either the error is shown or the preview opens.
  c.restore(zapis);
  if (!dowody.ok()) return store::show_failure("Zestawienie KSeF", dowody.error());
  // The listing is passed as a callback, so the preview decides where its QOUT lines go.
  print::VIEW_DRUK([&] { RAP_KSEF_(*dowody, u); }, print::plik_podgladu());
  return true;
}

}  // namespace velt::tax
