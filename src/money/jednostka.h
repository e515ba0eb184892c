#pragma once
// A unit of change of the money module: every record locked first, the
// planned changes written to the workstation's journal, applied, and the
// journal removed. A workstation stopped in between has its journal
// finished at its next start (trade's DZIENNIK_PRZY_STARCIE), so a cash
// document or a settlement batch is written whole or not at all.
// Internal to the money module.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/date.h"
#include "platform/xbase/record.h"
#include "platform/xbase/workarea.h"
#include "trade/dziennik.h"

namespace velt::money::detail {

// Slots of the tables the module works on.
inline constexpr int kFirma = 1, kDowod = 6, kFa = 7, kFaNx = 8, kPk = 10;
// Seconds of the lock waits: the company record (series), the others.
inline constexpr int kSekundyFirmy = 15, kSekundy = 15;

// The register slot of a partner letter ("O" 3, "D" 103, "P" 104, "F" 203);
// 0 for another letter.
int slot_rejestru(std::string_view kto);

// The records a unit holds locked; all released at its end.
class Blokady {
 public:
  Blokady() = default;
  Blokady(const Blokady&) = delete;
  Blokady& operator=(const Blokady&) = delete;
  ~Blokady() { zwolnij(); }
  // Locks record `recno` of `slot` (keeping the others this unit holds in
  // that table). False, with "Zajety rekord: " + name shown, when refused.
  bool zablokuj(int slot, std::uint32_t recno, int sekundy, const std::string& nazwa);
  void zwolnij();

 private:
  std::set<int> sloty_;
  std::set<std::pair<int, std::uint32_t>> rekordy_;
};

class Jednostka {
 public:
  // One update per record: the journal notes the unit done once, and the
  // start tells an update done by the record holding its new values.
  void zmien(int slot, std::uint32_t recno, const xbase::Record& przed, const xbase::Record& po);
  void dopisz(int slot, const xbase::Record& r, std::string klucz);
  void usun(int slot, std::uint32_t recno);
  bool pusta() const { return d_.zmiany.empty(); }
  // Writes the journal, applies every change, commits the tables and
  // removes the journal. False when this workstation's journal holds
  // unfinished work of another unit (nothing written) or a write failed
  // (said on screen; the journal is left for the next start).
  bool wykonaj();

 private:
  trade::detail::Dziennik d_;
};

// Moves to the next (first) record of a walk; a failed read is shown with
// the table's name and ends the walk (false).
bool dalej(xbase::WorkArea& a);
bool od_poczatku(xbase::WorkArea& a);

// A per-workstation work table "rob\" + name + workstation number, made
// anew with the fields given and opened exclusively in `slot`; nullptr,
// with "Plik ... niedostepny" shown, when it cannot be made or opened.
xbase::WorkArea* TABELA_ROBOCZA(std::string_view nazwa, const std::vector<xbase::FieldSpec>& pola,
                                int slot, const std::string& alias);

// Copies the fields both records have, by name and type. False, with the
// field and value shown, when a value does not fit the target's field (a
// table of an older layout): the caller writes nothing of the record.
[[nodiscard]] bool kopiuj(const xbase::Record& z, xbase::Record& do_);
void put(xbase::Record& r, const char* f, std::string_view v);
void put(xbase::Record& r, const char* f, double v);
void put(xbase::Record& r, const char* f, const Date& d);

}  // namespace velt::money::detail
