#include "ui/table_cursor.h"

#include <cstdint>
#include <utility>

namespace velt::ui {

TableCursor::TableCursor(xbase::WorkArea& area, FailureHandler on_failure)
    : own_(&area), area_(&own_), on_failure_(std::move(on_failure)) {}

TableCursor::TableCursor(xbase::WorkArea*& area, FailureHandler on_failure)
    : area_(&area), on_failure_(std::move(on_failure)) {}

bool TableCursor::moved(const Status& st) {
  if (st.ok()) return true;
  if (broken_) return false;  // already told; the browser is ending
  failure_ = st;
  broken_ = on_failure_ ? on_failure_(st) : true;
  return false;
}

bool TableCursor::scoped() const {
  return !scope_.empty() && area().order() > 0;
}

bool TableCursor::in_scope() const {
  if (!scoped()) return true;
  if (area().eof()) return false;
  return std::string_view(area().index_key(area().order(), area().record())).starts_with(scope_);
}

// Past the end: what an empty scope shows.
void TableCursor::past_the_end() {
  static_cast<void>(moved(area().go_to(0)));  // a failure is reported inside
}

void TableCursor::go_top() {
  if (!scoped()) {
    static_cast<void>(moved(area().go_top()));  // a failure is reported inside
    return;
  }
  if (moved(area().seek(scope_)) && !area().eof() && !in_scope()) past_the_end();
}

void TableCursor::go_bottom() {
  if (!scoped()) {
    static_cast<void>(moved(area().go_bottom()));  // a failure is reported inside
    return;
  }
  // The first key above every key of the scope, then one back.
  xbase::WorkArea& a = area();
  const auto key_len = static_cast<size_t>(a.index(a.order()).info().key_len);
  std::string above = scope_;
  if (above.size() < key_len) above.append(key_len - above.size(), '\xFF');
  if (!moved(a.seek(above, true))) return;
  if (a.eof()) {
    if (!moved(a.go_bottom())) return;
  } else if (!in_scope()) {
    if (!moved(a.skip(-1))) return;
    if (a.bof()) {
      past_the_end();
      return;
    }
  }
  if (!a.eof() && !in_scope()) past_the_end();
}

long TableCursor::skip(long n) {
  xbase::WorkArea& a = area();
  long done = 0;
  if (n < 0 && a.eof()) {
    go_bottom();
    if (a.eof() || broken_) return 0;
    done = -1;
  }
  while (done != n && !a.eof()) {
    const long step = n > 0 ? 1 : -1;
    const std::uint32_t was = a.recno();
    if (!moved(a.skip(step))) break;
    if (a.eof() || a.bof() || !in_scope()) {
      // Stays on the last record it reached.
      static_cast<void>(moved(a.go_to(was)));  // a failure is reported inside
      break;
    }
    done += step;
  }
  return done;
}

bool TableCursor::eof() const {
  return area().eof();
}

long TableCursor::position() const {
  return static_cast<long>(area().recno());
}

void TableCursor::go_to(long id) {
  xbase::WorkArea& a = area();
  if (!moved(a.go_to(static_cast<std::uint32_t>(id))) || a.eof() || shown()) return;
  // The record went away under the cursor: the next one shown, else the last.
  if (!moved(a.skip(1))) return;
  if (a.eof() || !in_scope()) go_bottom();
}

bool TableCursor::seek(std::string_view prefix) {
  xbase::WorkArea& a = area();
  if (a.order() == 0) return false;
  if (prefix.size() > static_cast<size_t>(a.index(a.order()).info().key_len)) return false;
  return moved(a.seek(prefix)) && a.found() && in_scope();
}

}  // namespace velt::ui
