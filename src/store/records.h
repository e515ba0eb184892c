#pragma once
// The one way to walk the records of a work area, and the one way to show a
// failed read or write to the operator.
//
// A move that fails (a read error, an update lock that timed out, the flush
// of the changed record before it) neither moves nor sets eof, so a loop
// `for (go_top(); !eof(); skip(1))` that ignores it runs its body on the
// same record again, for ever. RecordWalk stops at the first failure and
// keeps it for the caller:
//
//   store::RecordWalk walk(area);
//   for (walk.top(); walk.more(); walk.next()) {
//     if (!walk.keep(area.put_str("X", "1"))) break;
//   }
//   if (!walk.ok()) return store::show_failure("Nie zapisano X", walk.error());
#include <functional>
#include <string_view>

#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"

namespace velt::store {

class RecordWalk {
 public:
  explicit RecordWalk(xbase::WorkArea& area) : area_(area) {}
  RecordWalk(const RecordWalk&) = delete;
  RecordWalk& operator=(const RecordWalk&) = delete;

  // To the first record of the current order.
  void top() { keep(area_.go_top()); }
  // True while the last move succeeded and found a record.
  bool more() const { return status_.ok() && !area_.eof(); }
  // To the next record; nothing after a failure.
  void next() {
    if (status_.ok()) status_ = area_.skip(1);
  }
  // Takes the result of the body's own work: a failure ends the walk (the
  // first one is kept). Returns whether the walk may go on.
  bool keep(Status st) {
    if (!st.ok() && status_.ok()) status_ = std::move(st);
    return status_.ok();
  }

  bool ok() const { return status_.ok(); }
  // True when the walk went through; otherwise the failure is shown after
  // `what` and the result is false.
  bool report(std::string_view what) const;
  const Status& status() const { return status_; }
  const Error& error() const { return status_.error(); }

 private:
  xbase::WorkArea& area_;
  Status status_;
};

// Collects the results of several writes to one record; the first failure
// is kept:  Writes w; w += a.put_num("A", 0); w += a.put_str("B", ""); return w.status();
class Writes {
 public:
  Writes& operator+=(Status st) {
    if (!st.ok() && status_.ok()) status_ = std::move(st);
    return *this;
  }
  bool ok() const { return status_.ok(); }
  // True when the walk went through; otherwise the failure is shown after
  // `what` and the result is false.
  bool report(std::string_view what) const;
  const Status& status() const { return status_; }

 private:
  Status status_;
};

// Ends a change of the locked current record: the field writes collected in
// `w` are written with their index keys and synced, then the area's locks
// are released. After a failed field write, or a failed write of the record,
// the change is dropped before the unlock, so none of it reaches the table
// and a refusal never hides a written change. Returns whether the change was
// written; any failure (also of the sync or the unlock after a written
// change) is kept in `w` for the caller to show.
bool write_or_drop(xbase::WorkArea& a, Writes& w);

// Runs `fn` on every record from the top of the area's current order; stops
// at the first failed move or failed `fn` and returns that failure.
Status for_each_record(xbase::WorkArea& area, const std::function<Status(xbase::WorkArea&)>& fn);

// Shows `what` and the failure (file and reason) in the message window and
// returns false, so that a routine can end with `return show_failure(...)`.
bool show_failure(std::string_view what, const Error& e);
// The same for a Status: true when it is ok, otherwise shown and false.
bool shown_if_failed(std::string_view what, const Status& st);

}  // namespace velt::store
