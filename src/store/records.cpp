/*
 * Walks records with RecordWalk, ends a record change by committing or dropping it, and turns a
 * failed Status into a shown message that returns false.
 */
#include "store/records.h"

#include <string>

#include "ui/dialogs.h"

namespace velt::store {

Status for_each_record(xbase::WorkArea& area, const std::function<Status(xbase::WorkArea&)>& fn) {
  RecordWalk walk(area);
  for (walk.top(); walk.more(); walk.next()) {
    if (!walk.keep(fn(area))) break;
  }
  return walk.status();
}

bool write_or_drop(xbase::WorkArea& a, Writes& w) {
  // Flushes only after all field writes succeeded.
  if (w.ok()) w += a.flush();
  const bool written = w.ok();
  if (written) {
    w += a.commit();
  } else {
    a.drop_changes();
  }
  // Unlock runs in both branches; its failure lands in w but leaves the returned value unchanged.
  w += a.unlock();
  return written;
}

bool RecordWalk::report(std::string_view what) const {
  return ok() || show_failure(what, error());
}

bool Writes::report(std::string_view what) const {
  return shown_if_failed(what, status_);
}

bool show_failure(std::string_view what, const Error& e) {
  std::string text(what);
  if (!text.empty()) text += ": ";
  _OKNO_(text + e.message(), 3);
  return false;
}

bool shown_if_failed(std::string_view what, const Status& st) {
  return st.ok() || show_failure(what, st.error());
}

}  // namespace velt::store
