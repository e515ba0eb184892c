#pragma once
// Pieces the money module's printouts and screens share: the company
// record, a field read without failing on a missing one, the name lines,
// the blank lines that end a printout on continuous paper, the screen put
// back when a dialog ends, the selected slot put back, and a browser's
// cursor over a work area. Internal to the module.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/xbase/record.h"
#include "platform/xbase/workarea.h"
#include "ui/browser.h"

namespace velt::money::detail {

// The whole screen, and with `ze_stanem` the colours and cursor too, put
// back when the dialog or screen that saved it ends.
class PrzywrocEkran {
 public:
  explicit PrzywrocEkran(bool ze_stanem = false);
  ~PrzywrocEkran();
  PrzywrocEkran(const PrzywrocEkran&) = delete;
  PrzywrocEkran& operator=(const PrzywrocEkran&) = delete;

 private:
  console::ScreenRegion ekran_;
  std::optional<console::ConsoleState> stan_;
};

// The slot selected when it was made, selected again when it goes.
class PrzywrocWybor {
 public:
  PrzywrocWybor();
  ~PrzywrocWybor();
  PrzywrocWybor(const PrzywrocWybor&) = delete;
  PrzywrocWybor& operator=(const PrzywrocWybor&) = delete;

 private:
  int slot_;
};

// A browser's cursor over a work area in its current order: a failed move
// leaves it where it was.
class ObszarPrzegladu final : public ui::BrowseSource {
 public:
  explicit ObszarPrzegladu(xbase::WorkArea& a) : a_(a) {}
  void go_top() override;
  void go_bottom() override;
  long skip(long n) override;
  bool eof() const override { return a_.eof(); }
  long position() const override { return static_cast<long>(a_.recno()); }
  void go_to(long id) override;

 private:
  xbase::WorkArea& a_;
};

// The backspace byte the printouts overstrike Polish letters with.
inline constexpr char kBs = '\b';

// The company record (the first of slot 1); an empty record when the
// table is not open or cannot be read.
xbase::Record FIRMA();

// A field's value, "" when the record (or the area's current record) has
// no such field.
std::string POLE(const xbase::Record& r, const char* field);
std::string POLE(const xbase::WorkArea* a, const char* field);

// Each of the fields that is not blank, trimmed, as its own line after
// `wciecie` blanks.
void LINIE_NIEPUSTE(const xbase::Record& r, std::initializer_list<const char*> fields, int wciecie = 0);

// The end of a printout: J_PAPIER blank lines, at least two.
void ODSTEP_KONCOWY();

}  // namespace velt::money::detail
