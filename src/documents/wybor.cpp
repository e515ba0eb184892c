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

namespace velt::documents {

namespace {

// The browser's cursor over the register. A failed move stays where it
// was and is kept, so that the picker ends and says it.
class KartySource final : public ui::BrowseSource {
 public:
  explicit KartySource(xbase::WorkArea& a) : a_(a) {}
  void go_top() override { keep(a_.go_top()); }
  void go_bottom() override { keep(a_.go_bottom()); }
  long skip(long n) override {
    long moved = 0;
    while (moved != n && blad_.ok()) {
      const long step = n > 0 ? 1 : -1;
      const std::uint32_t was = a_.recno();
      if (!keep(a_.skip(step))) break;
      if (a_.eof() || a_.bof()) {
        keep(a_.go_to(was));
        break;
      }
      moved += step;
    }
    return moved;
  }
  bool eof() const override { return a_.eof(); }
  long position() const override { return static_cast<long>(a_.recno()); }
  void go_to(long id) override { keep(a_.go_to(static_cast<std::uint32_t>(id))); }
  bool seek(std::string_view prefix) override {
    const Result<bool> r = SZUKAJ_W(a_, 1, PADR(prefix, static_cast<int>(prefix.size())));
    if (!r.ok()) keep(Status(r.error()));
    return r.ok() && *r;
  }
  const Status& blad() const { return blad_; }

 private:
  bool keep(Status st) {
    if (!st.ok() && blad_.ok()) blad_ = std::move(st);
    return blad_.ok();
  }
  xbase::WorkArea& a_;
  Status blad_;
};

}  // namespace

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
  KartySource src(*a);
  ui::Browser b(4, 1, 22, 78, src);
  b.add_column({"Kod", [&] { return pole("ODB", 8); }, 8});
  b.add_column({"Nazwa", [&] { return pole("NODB", 36); }, 36});
  b.add_column({"Miejscowosc", [&] { return pole("MODB", 15); }, 15});
  b.add_column({"NIP", [&] { return pole("REGON", 13); }, 13});
  b.col_sep("\xB3").head_sep("\xC4");
  b.search({});
  std::string wybrany;
  b.on_key([&](ui::Browser&, int key) {
    if (!src.blad().ok()) return ui::BrowseAction::kExit;
    if (key == ESC) return ui::BrowseAction::kExit;
    if (key == ENTER) {
      if (!a->eof()) wybrany = a->str("ODB");
      return ui::BrowseAction::kExit;
    }
    return ui::BrowseAction::kContinue;
  });
  b.run();
  ekran().restore(zapis);
  if (!src.blad().ok()) {
    store::show_failure("Kartoteka kontrahentow", src.blad().error());
    return {};
  }
  return wybrany;
}

}  // namespace velt::documents
