#pragma once
// The browser's cursor over a table work area: the records of the area's
// current order that its filter lets through and, with a scope, only those
// whose key in the controlling index begins with the scope's text.
//
// A move that fails is reported, never dropped: the failure handler is told
// and says whether the table can still be trusted. When it cannot (a
// damaged index, say) the cursor is broken and the browser ends; failure()
// keeps what broke it for the caller to name.
//
// The record under the cursor is kept across redraws. One that is no
// longer shown when the browser comes back to it (deleted by another
// workstation, no longer let through by the filter, its key moved out of
// the scope) gives way to the next record shown, or the last one.
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/result.h"
#include "platform/xbase/workarea.h"
#include "ui/browser.h"

namespace velt::ui {

class TableCursor final : public BrowseSource {
 public:
  // Told of each failed move while the cursor is sound; true when the
  // failure breaks the cursor, false when browsing may go on (another
  // workstation's lock held a moment too long). Without a handler every
  // failure breaks it.
  using FailureHandler = std::function<bool(const Status&)>;

  explicit TableCursor(xbase::WorkArea& area, FailureHandler on_failure = nullptr);
  // Over an area the caller may replace while the browser runs (tables
  // reopened by an operation): the cursor always moves the one `area`
  // points at.
  explicit TableCursor(xbase::WorkArea*& area, FailureHandler on_failure = nullptr);
  TableCursor(const TableCursor&) = delete;
  TableCursor& operator=(const TableCursor&) = delete;

  // Only records whose controlling key begins with `prefix`; "" for all.
  // A scope needs a controlling index: in natural order it has no effect.
  void set_scope(std::string prefix) { scope_ = std::move(prefix); }
  const std::string& scope() const { return scope_; }

  void go_top() override;
  void go_bottom() override;
  // Moves record by record; a failed move stops it where it got to. From
  // past the end only a move back moves (to the last record).
  long skip(long n) override;
  bool eof() const override;
  long position() const override;
  void go_to(long id) override;
  // Seeks the prefix in the controlling order. Nothing is found in natural
  // order, for a prefix longer than the index's key, or outside the scope.
  bool seek(std::string_view prefix) override;
  bool broken() const override { return broken_; }

  // The failure that broke the cursor, else the last failed move; Ok when
  // every move succeeded.
  const Status& failure() const { return failure_; }

 private:
  xbase::WorkArea& area() const { return **area_; }
  // True when `st` is Ok; otherwise reports it (while the cursor is sound).
  bool moved(const Status& st);
  bool scoped() const;
  bool in_scope() const;
  bool shown() const { return area().current_visible() && in_scope(); }
  void past_the_end();

  xbase::WorkArea* own_ = nullptr;
  xbase::WorkArea* const* area_;
  FailureHandler on_failure_;
  std::string scope_;
  bool broken_ = false;
  Status failure_;
};

}  // namespace velt::ui
