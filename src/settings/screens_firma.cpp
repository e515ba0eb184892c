// The company data screen over the company record "firma" (slot 1).
#include <map>
#include <string>
#include <vector>

#include "core/operator.h"
#include "core/text.h"
#include "core/textfile.h"
#include "platform/console/console.h"
#include "settings/screens.h"
#include "store/locking.h"
#include "store/workspace.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace velt {
namespace {

using console::con;

constexpr std::string_view kColor = "W/N,N/W,,,W+/N";
constexpr int kPromptCol = 2;
constexpr int kFieldCol = kPromptCol + 24;  // prompts are padded to 23 characters

const std::string kZajeta = "Dane firmy zajete przez inne stanowisko"_cp;
const std::string kNieZapisalem = "Nie zapisalem danych firmy"_cp;

// The working copy of the record: every field the screen edits, text at the
// width the table gives it, so nothing typed is longer than its column.
class Working {
 public:
  explicit Working(xbase::WorkArea& a) : a_(a) {}

  bool has(std::string_view name) const { return a_.has(name); }

  std::string& text(const std::string& name) {
    auto it = texts_.find(name);
    if (it != texts_.end()) return it->second;
    const xbase::Structure& s = a_.structure();
    const int width = s.field(s.index_of(name)).len;
    return texts_[name] = PADR(a_.str(name), width);
  }
  double& number(const std::string& name) {
    auto it = numbers_.find(name);
    if (it != numbers_.end()) return it->second;
    return numbers_[name] = a_.num(name);
  }

  // Writes every field into the current record (locked by the caller).
  bool store() {
    bool ok = true;
    for (const auto& [name, value] : texts_) ok = a_.put_str(name, value).ok() && ok;
    for (const auto& [name, value] : numbers_) ok = a_.put_num(name, value).ok() && ok;
    return ok;
  }

 private:
  xbase::WorkArea& a_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, double> numbers_;
};

void line(int row) {
  con().fill(row, 0, row, 79, 0xC4, con().standard());
}

void page_1(ui::Form& f, Working& w) {
  auto& c = con();
  c.set_color(kColor);
  c.clear_screen();
  c.say(0, 22, "    EDYCJA DANYCH O FIRMIE    ");
  c.say(24, 67, "Esc - wyjscie");
  auto field = [&](int row, std::string_view prompt, const std::string& name,
                   std::string_view picture = {}) {
    if (!w.has(name)) return;
    c.say(row, kPromptCol, PADR(prompt, 23));
    f.text(row, kFieldCol, w.text(name), picture);
  };
  field(1, "Nazwa firmy (wiersz_1):", "NODB");
  const char* lines[] = {"NODB1", "NODB2", "NODB3", "NODB4"};
  for (int i = 0; i < 4; ++i) {
    if (!w.has(lines[i])) continue;
    field(2 + i, " -- || --   (wiersz_" + std::to_string(i + 2) + "):", lines[i]);
  }
  if (w.has("BDO")) {
    c.say(5, 62, "BDO:");
    f.text(5, 67, w.text("BDO"));
  }
  field(6, "Kod pocztowy          :", "KODB", "99-999");
  field(7, "Miejscowosc           :", "MODB");
  field(8, "Ulica                 :", "UODB");
  field(9, "Nr identyfikacyjny    :", "REGON", "@!");
  if (w.has("ODDZIAL")) f.text(9, 53, w.text("ODDZIAL"));
  field(10, "Telefon               :", "TEL");
  if (w.has("NIP_KRAJ")) {
    c.say(10, 53, "Kraj   :");
    f.text(10, 62, w.text("NIP_KRAJ"), "@!");
  }
  field(11, "Nazwa banku   (1)     :", "BODB");
  field(12, "Numer konta   (1)     :", "NRBO");
  if (w.has("BODB4") && w.has("NRBO4")) {
    for (int i = 1; i <= 4; ++i) {
      const int row = 11 + 3 * i;
      const std::string n = std::to_string(i);
      line(row - 1);
      field(row, "Nazwa banku   (" + std::to_string(i + 1) + ")     :", "BODB" + n);
      field(row + 1, "Numer konta   (" + std::to_string(i + 1) + ")     :", "NRBO" + n);
    }
  }
}

void page_2(ui::Form& f, Working& w) {
  auto& c = con();
  c.set_color(kColor);
  c.clear_screen();
  c.say(0, 22, "    EDYCJA DANYCH O FIRMIE c.d.");
  c.say(2, kPromptCol, "Krajowy Rejestr Sadowy");
  c.fill(3, kPromptCol, 3, kPromptCol + 21, 0xC4, c.standard());
  const int col = kPromptCol + 19;
  if (w.has("KRS_NR")) {
    c.say(5, kPromptCol, "KRS nr           :");
    f.text(5, col, w.text("KRS_NR"));
  }
  c.say(6, kPromptCol, "KRS nazwa sadu   :");
  f.text(7, 0, w.text("KRS_SAD"));  // 80 characters: the whole next row
  if (w.has("KAPITAL")) {
    c.say(9, kPromptCol, "Kapital zakladowy:");
    f.number(9, col, w.number("KAPITAL"), "999 999 999");
  }
  if (w.has("REGON0")) {
    c.say(10, kPromptCol, "Regon            :");
    f.text(10, col, w.text("REGON0"));
  }
  if (w.has("SMTP")) {
    c.say(12, kPromptCol, "Serwer poczty wychodzacej:");
    f.text(12, kPromptCol + 27, w.text("SMTP"));
  }
  if (w.has("KOD_POD")) {
    c.say(13, kPromptCol, "Kod podmiotu     :");
    f.text(13, col, w.text("KOD_POD"));
  }
}

bool edit_company(bool view) {
  auto& c = con();
  const int previous = store::SELECT();
  bool opened_here = false;
  store::SELECT(store::kSlotFirma);
  if (store::AREA() == nullptr) {
    if (!store::NET_USE("firma", "firma", false, 5)) {
      store::SELECT(previous);
      return false;
    }
    opened_here = true;
  }
  auto finish = [&](bool result) {
    if (opened_here) store::USE_CLOSE();
    store::SELECT(previous);
    return result;
  };
  xbase::WorkArea* a = store::AREA();
  if (a->eof() && (!a->go_top().ok() || a->eof())) return finish(false);

  console::StateGuard state(c);
  if (!view) {
    // Another workstation editing the record: said now, not after the typing.
    if (!store::REC_LOCK(10)) {
      _OKNO_(kZajeta, 3);
      return finish(false);
    }
    (void)a->unlock();  // only a test that nobody edits it: nothing was written
  }

  Working w(*a);
  const console::ScreenRegion screen = c.save_screen();
  ui::Form first;
  page_1(first, w);
  if (view) {
    first.display();
    return finish(false);
  }
  bool ok = first.read();
  if (ok && FILE_X("KRS.TXT") && w.has("KRS_SAD")) {
    ui::Form second;
    page_2(second, w);
    ok = second.read();
  }
  c.restore(screen);
  if (!ok) return finish(false);

  if (!store::REC_LOCK(15)) {
    _OKNO_(kZajeta, 3);
    return finish(false);
  }
  bool written = w.store();
  written = a->commit().ok() && written;
  (void)a->unlock();  // committed above; only the lock goes
  if (!written) {
    _OKNO_(kNieZapisalem, 3);
    return finish(false);
  }
  if (w.has("SMTP")) M_SMTP = TRIM(w.text("SMTP"));
  return finish(true);
}

}  // namespace

bool ED_FIRMY() {
  return edit_company(false);
}

bool ED_FIRMY(int) {
  return edit_company(true);
}

}  // namespace velt
