// The partner picker of the header: the cards of the type's register in
// code order, from the card nearest to what was typed.
#include <string>

#include "core/keys.h"
#include "core/params.h"
#include "core/text.h"
#include "documents/dokumenty.h"
#include "documents/wspolne.h"
#include "store/records.h"
#include "store/workspace.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/table_cursor.h"

namespace velt::documents {

bool KOD_DO_WYBORU(std::string_view wpisany) {
  const std::string kod(wpisany);
  if (ALLTRIM(kod).empty()) return false;
  if (kod[0] == ' ') return true;
  return static_cast<double>(ALLTRIM(kod).size()) <= J_LEN_P;
}

std::string ZO_HELP(std::string_view poczatek) {
  if (!store::SELECT(SLOT_KONTRAHENTA())) return {};
  xbase::WorkArea* a = store::AREA();
  if (a == nullptr) return {};
  // From the nearest card: a soft seek on the trimmed code.
  const Result<bool> start = SZUKAJ_W(*a, 1, ALLTRIM(poczatek), true);
  if (!start.ok()) {
    store::show_failure("Kartoteka kontrahentow", start.error());
    return {};
  }
  if (a->eof()) {
    if (Status st = a->go_bottom(); !st.ok()) {
      store::show_failure("Kartoteka kontrahentow", st.error());
      return {};
    }
  }
  if (a->eof()) return {};  // an empty register
  auto pole = [a](const char* n, int w) { return PADR(a->has(n) ? a->str(n) : "", w); };
  const auto zapis = ekran().save(3, 0, 23, 79);
  ekran().clear(3, 0, 23, 79);
  ekran().box(3, 0, 23, 79, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA");
  say(23, 2, " Enter - wybor   Esc - bez kontrahenta ");
  // A failed move ends the picker, which then says what failed.
  ui::TableCursor src(*a);
  ui::Browser b(4, 1, 22, 78, src);
  b.add_column({"Kod", [&] { return pole("ODB", 8); }, 8});
  b.add_column({"Nazwa", [&] { return pole("NODB", 36); }, 36});
  b.add_column({"Miejscowosc", [&] { return pole("MODB", 15); }, 15});
  b.add_column({"NIP", [&] { return pole("REGON", 13); }, 13});
  b.col_sep("\xB3").head_sep("\xC4");
  b.search({});
  std::string wybrany;
  b.on_key([&](ui::Browser&, int key) {
    if (key == ESC) return ui::BrowseAction::kExit;
    if (key == ENTER) {
      if (!a->eof()) wybrany = a->str("ODB");
      return ui::BrowseAction::kExit;
    }
    return ui::BrowseAction::kContinue;
  });
  b.run();
  ekran().restore(zapis);
  if (src.broken()) {
    store::show_failure("Kartoteka kontrahentow", src.failure().error());
    return {};
  }
  return wybrany;
}

}  // namespace velt::documents
