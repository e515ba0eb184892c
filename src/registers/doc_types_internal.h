#pragma once
// Shared by the files of the type dictionary and numbering; not for other
// modules.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xbase/workarea.h"
#include "store/workspace.h"

namespace velt::doc_types {

// Keeps the order and the record of a work area and restores both when it
// goes; with `order` >= 0 that order is set meanwhile.
class Miejsce {
 public:
  explicit Miejsce(xbase::WorkArea& a, int order = -1)
      : a_(a), order_(a.order()), recno_(a.recno()), eof_(a.eof()) {
    if (order >= 0 && order <= a.index_count() && order != order_) {
      (void)a_.set_order(order);  // a failed flush fails the next move
    }
  }
  ~Miejsce() {
    if (a_.order() != order_) (void)a_.set_order(order_);  // position back only; see below
    if (eof_) {
      (void)a_.go_bottom();             // the next move meets a failure again
      if (!a_.eof()) (void)a_.skip(1);  // the next move meets a failure again
    } else {
      (void)a_.go_to(recno_);  // the next move meets a failure again
    }
  }
  Miejsce(const Miejsce&) = delete;
  Miejsce& operator=(const Miejsce&) = delete;

 private:
  xbase::WorkArea& a_;
  int order_;
  std::uint32_t recno_;
  bool eof_;
};

// Selects a slot and gives the previous selection back when it goes.
class Wybrany {
 public:
  explicit Wybrany(int slot) : prev_(store::SELECT()) { store::SELECT(slot); }
  ~Wybrany() { store::SELECT(prev_); }
  Wybrany(const Wybrany&) = delete;
  Wybrany& operator=(const Wybrany&) = delete;

 private:
  int prev_;
};

// Positions "slow" on the code (trimmed, padded to 3); false when absent.
bool szukaj_rd(xbase::WorkArea& slow, std::string_view rd);

// "BRAK " + code + " W SŁOWNIKU !" for a type the dictionary lacks.
void brak_w_slowniku(std::string_view rd);

}  // namespace velt::doc_types
