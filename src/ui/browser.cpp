/*
 * Draws a scrolling table inside a screen rectangle over a BrowseSource and drives it from the
 * keyboard. Columns supply their heading, footing, value and colour through callbacks, and the
 * chained setters configure separators, colours, frozen columns and handlers. run() draws
 * everything with refresh_all and then loops on keys. A key first goes to the incremental search,
 * then to navigation unless it is listed in callback_keys, and then to the on_key handler, whose
 * BrowseAction decides whether to exit or what to redraw. row_pos_ is the current record's row in
 * the window, and freeze_ with left_col_ controls horizontal scrolling. VectorSource adapts an
 * indexed collection given its size and key functions.
 */
#include "ui/browser.h"

#include <array>

#include "core/text.h"
#include "platform/console/console.h"
#include "ui/colors.h"

namespace velt::ui {

using namespace velt::console;

namespace {

// Splits on ';': empty text gives no lines, "A;;B" gives "A", "" and "B", and a trailing ';' gives
// an empty last line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::size_t start = 0;
  while (true) {
    auto semi = text.find(';', start);
    out.push_back(text.substr(start, semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

// A separator line: `fill` under the columns, the junction between them.
std::string sep_line(const std::string& sep, const std::vector<int>& widths, int col_sep_len,
                     int total) {
  // The junction is sep cut or padded with its first character to the column separator's width.
  // For example, sep "-+" with col_sep_len 3 gives "-+-", and widths {3,2} give "----+---" before
  // the line is cut or padded to total.
  const char fill = sep.empty() ? ' ' : sep[0];
  std::string junction = sep;
  junction.resize(col_sep_len, fill);
  std::string line;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i) line += junction;
    line.append(widths[i], fill);
  }
  line.resize(std::max(total, 0), fill);
  return line;
}

}  // namespace

// ---- VectorSource ----

VectorSource::VectorSource(std::function<long()> size, std::function<std::string(long)> key)
    : size_(std::move(size)), key_(std::move(key)) {}

long VectorSource::skip(long n) {
  const long size = size_();
  // An empty source moves nothing and leaves pos_ alone.
  if (size == 0) return 0;
  // Clamping the start first makes the return value the real distance moved. For example, size 5,
  // pos_ 3 and n 4 end at 4 and return 1.
  const long from = std::clamp(pos_, 0L, size - 1);
  pos_ = std::clamp(from + n, 0L, size - 1);
  return pos_ - from;
}

bool VectorSource::seek(std::string_view prefix) {
  // Without a key function, or when no key starts with prefix, this returns false and pos_ is
  // unchanged. The scan is linear from the first element and stops at the first match.
  if (!key_) return false;
  const long size = size_();
  for (long i = 0; i < size; ++i) {
    if (key_(i).starts_with(prefix)) {
      pos_ = i;
      return true;
    }
  }
  return false;
}

// ---- Browser ----

Browser::Browser(int top, int left, int bottom, int right, BrowseSource& source)
    : top_(top), left_(left), bottom_(bottom), right_(right), src_(source) {}

Browser& Browser::add_column(BrowseColumn column) {
  cols_.push_back(std::move(column));
  // A new column may have automatic width, so layout must measure again.
  widths_done_ = false;
  return *this;
}

Browser& Browser::head_sep(std::string sep) {
  head_sep_ = std::move(sep);
  return *this;
}

Browser& Browser::col_sep(std::string sep) {
  col_sep_ = std::move(sep);
  return *this;
}

Browser& Browser::foot_sep(std::string sep) {
  foot_sep_ = std::move(sep);
  return *this;
}

Browser& Browser::colors(std::string spec) {
  colors_ = std::move(spec);
  return *this;
}

Browser& Browser::row_color(std::function<std::pair<int, int>()> fn) {
  row_color_ = std::move(fn);
  return *this;
}

Browser& Browser::freeze(int n) {
  // A negative count means no frozen columns; layout later caps it at the column count.
  freeze_ = std::max(0, n);
  return *this;
}

Browser& Browser::on_key(KeyHandler handler) {
  on_key_ = std::move(handler);
  return *this;
}

Browser& Browser::callback_keys(std::vector<int> keys) {
  callback_keys_ = std::move(keys);
  return *this;
}

Browser& Browser::on_idle(std::function<void(Browser&)> fn) {
  on_idle_ = std::move(fn);
  return *this;
}

Browser& Browser::search(BrowseSearch options) {
  search_ = std::move(options);
  has_search_ = true;
  return *this;
}

void Browser::layout() {
  head_lines_ = 0;
  foot_lines_ = 0;
  for (const auto& c : cols_) {
    head_lines_ = std::max(head_lines_, static_cast<int>(split_lines(c.heading).size()));
    foot_lines_ = std::max(foot_lines_, static_cast<int>(split_lines(c.footing).size()));
  }
  // Frozen columns are never scrolled, so left_col_ may not point inside them.
  freeze_ = std::min(freeze_, static_cast<int>(cols_.size()));
  left_col_ = std::max(left_col_, freeze_);
  if (widths_done_) return;
  const bool any = !src_.eof();
  for (auto& c : cols_) {
    // Only columns with width 0 or less are measured: at least 1, the longest heading or footing
    // line, and the current record's value. Writing the width back into the column makes later
    // layouts skip it.
    if (c.width > 0) continue;
    int w = 1;
    for (const auto& line : split_lines(c.heading)) w = std::max(w, static_cast<int>(line.size()));
    for (const auto& line : split_lines(c.footing)) w = std::max(w, static_cast<int>(line.size()));
    if (any && c.value) w = std::max(w, static_cast<int>(c.value().size()));
    c.width = w;
  }
  // With an empty source the widths stay open, so the first refresh that has a record measures
  // values too.
  widths_done_ = any || cols_.empty();
}

int Browser::first_data_row() const {
  return top_ + head_lines_ + (head_sep_.empty() ? 0 : 1);
}

int Browser::data_rows() const {
  // For example, top 0, bottom 10, two heading lines with a separator and one footing line with a
  // separator give rows 3 to 8, so 6 data rows.
  const int last = bottom_ - foot_lines_ - (foot_sep_.empty() ? 0 : 1);
  return std::max(0, last - first_data_row() + 1);
}

std::vector<int> Browser::visible_columns() const {
  std::vector<int> out;
  const int width = right_ - left_ + 1;
  const int sep = static_cast<int>(col_sep_.size());
  int used = 0;
  // The first column taken always fits, even when it is wider than the window. After that, a
  // column is added only while the running width stays within it.
  auto fits = [&](int i) {
    const int need = (out.empty() ? 0 : sep) + cols_[i].width;
    if (!out.empty() && used + need > width) return false;
    used += need;
    out.push_back(i);
    return true;
  };
  for (int i = 0; i < freeze_; ++i)
    if (!fits(i)) return out;
  for (int i = left_col_; i < static_cast<int>(cols_.size()); ++i)
    if (!fits(i)) break;
  return out;
}

void Browser::make_visible() {
  // Frozen columns are always on screen.
  if (col_pos_ < freeze_) return;
  if (col_pos_ < left_col_) left_col_ = col_pos_;
  while (true) {
    auto vis = visible_columns();
    // The loop also stops once left_col_ reaches col_pos_, so a single column wider than the
    // window cannot loop forever.
    if (std::find(vis.begin(), vis.end(), col_pos_) != vis.end() || left_col_ >= col_pos_) break;
    ++left_col_;
  }
}

void Browser::draw_frame_rows() const {
  auto& c = con();
  const Attr normal = nth_pair(colors_, 1, c.standard());
  const int width = right_ - left_ + 1;
  const auto vis = visible_columns();
  std::vector<int> widths;
  for (int i : vis) widths.push_back(cols_[i].width);
  // Headings and footings are joined with blanks as wide as col_sep_, not with col_sep_ itself.
  const std::string blank_sep(col_sep_.size(), ' ');

  auto text_rows = [&](int row0, int lines, bool heading) {
    for (int h = 0; h < lines; ++h) {
      std::string line;
      for (std::size_t k = 0; k < vis.size(); ++k) {
        const auto& col = cols_[vis[k]];
        auto parts = split_lines(heading ? col.heading : col.footing);
        if (k) line += blank_sep;
        line += PADR(h < static_cast<int>(parts.size()) ? parts[h] : "", col.width);
      }
      c.put(row0 + h, left_, PADR(line, width), normal);
    }
  };
  text_rows(top_, head_lines_, true);
  if (!head_sep_.empty())
    c.put(top_ + head_lines_, left_,
          sep_line(head_sep_, widths, static_cast<int>(col_sep_.size()), width), normal);
  // Footing lines occupy the last rows, and the footing separator sits just above them.
  const int foot_top = bottom_ - foot_lines_ + 1;
  if (!foot_sep_.empty())
    c.put(foot_top - 1, left_,
          sep_line(foot_sep_, widths, static_cast<int>(col_sep_.size()), width), normal);
  text_rows(foot_top, foot_lines_, false);
}

void Browser::blank_row(int r) const {
  auto& c = con();
  const Attr normal = nth_pair(colors_, 1, c.standard());
  c.fill(first_data_row() + r, left_, first_data_row() + r, right_, ' ', normal);
}

void Browser::draw_row(int r, bool current) {
  auto& c = con();
  const int width = right_ - left_ + 1;
  std::string line;
  const auto vis = visible_columns();
  // Cells in a colour of their own: where they start, how wide, which pair.
  std::vector<std::array<int, 3>> cells;
  for (std::size_t k = 0; k < vis.size(); ++k) {
    const auto& col = cols_[vis[k]];
    if (k) line += col_sep_;
    if (col.color) {
      if (const int n = col.color(); n > 0) {
        // The offset is taken before the value is appended, so it is where the cell's text starts
        // in the line.
        cells.push_back({static_cast<int>(line.size()), col.width, n});
      }
    }
    line += PADR(col.value ? col.value() : std::string(), col.width);
  }
  std::pair<int, int> pairs{1, 2};
  if (row_color_) pairs = row_color_();
  const Attr base = c.standard();
  const Attr normal = nth_pair(colors_, 1, base);
  // The current row uses the second pair from row_color_ (default 2), and other rows use the first
  // (default 1).
  const Attr attr = current ? nth_pair(colors_, pairs.second, nth_pair(colors_, 2, c.enhanced()))
                            : nth_pair(colors_, pairs.first, normal);
  line = PADR(line, width);
  c.put(first_data_row() + r, left_, line, attr);
  for (const auto& [od, szer, n] : cells) {
    // A cell that starts beyond the window is skipped, and one that runs past its right edge is
    // clipped.
    if (od >= width) continue;
    c.put(first_data_row() + r, left_ + od, line.substr(od, std::min(szer, width - od)),
          nth_pair(colors_, n, attr));
  }
}

void Browser::refresh_all() {
  auto& c = con();
  c.disp_begin();
  layout();
  draw_frame_rows();
  const int rows = data_rows();
  shown_rows_ = 0;
  // With no records or no room, every data row is blanked and the cursor returns to the top row.
  if (src_.eof() || rows == 0) {
    for (int r = 0; r < rows; ++r) blank_row(r);
    row_pos_ = 0;
    c.disp_end();
    return;
  }
  row_pos_ = std::clamp(row_pos_, 0, rows - 1);
  const long current = src_.position();
  // Near the end (a record just added, say) the current row moves down so
  // that the window is filled with the records before it.
  const long below = src_.skip(rows - 1 - row_pos_);
  src_.go_to(current);
  if (below < rows - 1 - row_pos_) row_pos_ = rows - 1 - static_cast<int>(below);
  row_pos_ = static_cast<int>(-src_.skip(-row_pos_));
  int r = 0;
  for (; r < rows; ++r) {
    // Drawing stops at the last record, and shown_rows_ keeps how many rows hold records for PgDn.
    if (r > 0 && src_.skip(1) != 1) break;
    draw_row(r, r == row_pos_);
  }
  shown_rows_ = r;
  for (; r < rows; ++r) blank_row(r);
  // The source ends on the current record again, whatever the drawing loop moved.
  src_.go_to(current);
  c.disp_end();
}

void Browser::refresh_current() {
  if (src_.eof() || data_rows() == 0) return;
  // Only the highlighted row is redrawn; the rest of the window keeps its last drawing.
  draw_row(row_pos_, true);
}

bool Browser::handle_navigation(int key) {
  const int rows = data_rows();
  const int ncols = static_cast<int>(cols_.size());
  switch (key) {
    case kKeyDown:
      // row_pos_ moves only if the source did, and it may leave the window here; refresh_all
      // clamps it back.
      if (src_.skip(1) == 1) ++row_pos_;
      break;
    case kKeyUp:
      if (src_.skip(-1) == -1) --row_pos_;
      break;
    case kKeyPgDn:
      // First PgDn goes to the last shown row, and the next one pages. A page that falls short
      // jumps to the last record at the bottom row.
      if (row_pos_ < shown_rows_ - 1) {
        src_.skip(shown_rows_ - 1 - row_pos_);
        row_pos_ = shown_rows_ - 1;
      } else if (src_.skip(rows) < rows) {
        src_.go_bottom();
        row_pos_ = rows - 1;
      }
      break;
    case kKeyPgUp:
      // PgUp mirrors PgDn: first to the top row, then a page back, or to the first record when
      // fewer than a page remain.
      if (row_pos_ > 0) {
        src_.skip(-row_pos_);
        row_pos_ = 0;
      } else if (-src_.skip(-rows) < rows) {
        src_.go_top();
        row_pos_ = 0;
      }
      break;
    case kKeyCtrlPgUp:
      src_.go_top();
      row_pos_ = 0;
      break;
    case kKeyCtrlPgDn:
      src_.go_bottom();
      row_pos_ = rows - 1;
      break;
    case kKeyLeft:
      if (col_pos_ > 0) --col_pos_;
      make_visible();
      break;
    case kKeyRight:
      if (col_pos_ < ncols - 1) ++col_pos_;
      make_visible();
      break;
    case kKeyHome: {
      auto vis = visible_columns();
      if (!vis.empty()) col_pos_ = vis.front();
      break;
    }
    case kKeyEnd: {
      auto vis = visible_columns();
      if (!vis.empty()) col_pos_ = vis.back();
      break;
    }
    case kKeyCtrlHome:
      col_pos_ = 0;
      // Also scrolls back so the first scrollable column follows the frozen ones.
      left_col_ = freeze_;
      break;
    case kKeyCtrlEnd:
      col_pos_ = std::max(0, ncols - 1);
      make_visible();
      break;
    case kKeyCtrlLeft:
      // Scrolls one column left only when a scrollable column is hidden there. If the cursor
      // column falls off the right edge, the cursor moves to the last visible column.
      if (left_col_ > freeze_) {
        --left_col_;
        auto vis = visible_columns();
        if (std::find(vis.begin(), vis.end(), col_pos_) == vis.end()) col_pos_ = vis.back();
      }
      break;
    case kKeyCtrlRight: {
      auto vis = visible_columns();
      // Scrolls right only while the last column is still off screen, and moves the cursor to the
      // new first scrollable column if it was pushed out.
      if (!vis.empty() && vis.back() < ncols - 1) {
        ++left_col_;
        vis = visible_columns();
        if (std::find(vis.begin(), vis.end(), col_pos_) == vis.end()) col_pos_ = left_col_;
      }
      break;
    }
    default:
      return false;
  }
  return true;
}

void Browser::clear_search() {
  if (prefix_.empty()) return;
  prefix_.clear();
  // on_clear runs only when there was a prefix to clear.
  if (search_.on_clear) search_.on_clear();
}

bool Browser::handle_search(int key) {
  // Keys are not taken when no search was set or when its enabled callback says no.
  if (!has_search_ || (search_.enabled && !search_.enabled())) return false;
  const bool is_char =
      key >= 32 && key <= 255 && ZNAKI.find(static_cast<char>(key)) != std::string::npos;
  if (!is_char && key != kKeyBackspace) return false;
  // Backspace with no prefix is left to navigation and the key handler.
  if (key == kKeyBackspace && prefix_.empty()) return false;
  std::string want = prefix_;
  if (key == kKeyBackspace) {
    want.pop_back();
    if (want.empty()) {
      clear_search();
      return true;
    }
  } else if (static_cast<int>(want.size()) < search_.max_len) {
    char ch = static_cast<char>(key);
    want += search_.upper ? upper_cp(ch) : ch;
  }
  const long before = src_.position();
  if (src_.seek(want)) {
    prefix_ = want;
  } else {
    // A failed seek puts the source back and keeps the old prefix, so the typed character is
    // dropped.
    src_.go_to(before);
  }
  return true;
}

int Browser::run() {
  auto& c = con();
  refresh_all();
  while (true) {
    // A broken source ends the browse as if Esc were pressed.
    if (src_.broken()) return kKeyEsc;
    if (on_idle_) on_idle_(*this);
    const int key = c.inkey(kWaitForever);
    if (handle_search(key)) {
      refresh_all();
      if (!prefix_.empty())
        c.put(search_.row, search_.col, PADR(prefix_, search_.max_len), first_pair(search_.color));
      continue;
    }
    // Any key that is not a search key ends the search, including navigation keys.
    clear_search();
    const bool claimed = std::find(callback_keys_.begin(), callback_keys_.end(), key) !=
                         callback_keys_.end();
    if (!claimed && handle_navigation(key)) {
      refresh_all();
      continue;
    }
    const int bkey = browse_key(key);
    BrowseAction action = BrowseAction::kContinue;
    // Without a handler, only Enter and Esc end the browse. run returns the translated key either
    // way.
    if (on_key_)
      action = on_key_(*this, bkey);
    else if (key == kKeyEnter || key == kKeyEsc)
      action = BrowseAction::kExit;
    switch (action) {
      case BrowseAction::kExit:
        return bkey;
      case BrowseAction::kRefresh:
        refresh_all();
        break;
      case BrowseAction::kRefreshCurrent:
        refresh_current();
        break;
      case BrowseAction::kContinue:
        break;
    }
  }
}

}  // namespace velt::ui
