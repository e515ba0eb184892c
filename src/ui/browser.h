#pragma once
// The table browser: rows of records in a window, columns with a heading
// and a value function, one current row, panning across columns wider than
// the window, and a key callback for everything the browser does not do
// itself.
//
// Keys of the browser: Up, Down, PgUp, PgDn, Ctrl-PgUp (first record),
// Ctrl-PgDn (last record); Left, Right (current column, panning to keep it
// shown), Home, End (first and last column on screen), Ctrl-Home, Ctrl-End
// (first and last column), Ctrl-Left, Ctrl-Right (pan by a column). Every
// other key goes to the key callback, function keys as their code plus 256
// (F2 255 ... F10 247, Alt-F1 226); without a callback Enter and Esc end the
// browser. With a search set up, a character of ZNAKI (or Backspace) builds
// an incremental search prefix instead.
//
// Colours: a colour list (the console's colours when none is given); pair 1
// draws headings, separators and normal rows, pair 2 the current row. A row
// colour callback, evaluated at each record, may choose other pairs of the
// list for the normal and the current look of that row.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt {

// The characters that start an incremental search in browsers: the signs
// "[]@#^*+-_", the glyph 177, the letters in keyboard order in both cases,
// the digits, "-/\." and the double quote, the Polish letters of CP852 and
// of Mazovia in both cases, and the blank.
inline const std::string ZNAKI =
    "[]@#^*+-_\xB1"
    "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm"
    "0123456789-/\\.\""
    // CP852: Ą ą Ć ć Ę ę Ł ł Ń ń Ó ó Ś ś Ź ź Ż ż
    "\xA4\xA5\x8F\x86\xA8\xA9\x9D\x88\xE3\xE4\xE0\xA2\x97\x98\x8D\xAB\xBD\xBE"
    // Mazovia, the same letters
    "\x8F\x86\x95\x8D\x90\x91\x9C\x92\xA5\xA4\xA3\xA2\x98\x9E\xA0\xA6\xA1\xA7"
    " ";

}  // namespace velt

namespace velt::ui {

// A key as the browser's key callback receives it: function keys (negative
// codes) plus 256, every other key unchanged.
constexpr int browse_key(int key) {
  return key < 0 ? key + 256 : key;
}

// What the browser moves over: a cursor on records. An adapter puts it over
// a table work area; VectorSource serves in-memory lists.
class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual void go_top() = 0;
  virtual void go_bottom() = 0;
  // Moves up to n records (back when negative), never past the first or the
  // last one; returns how many it moved (negative when back).
  virtual long skip(long n) = 0;
  // No current record: the source is empty.
  virtual bool eof() const = 0;
  // An id of the current record, and going back to it.
  virtual long position() const = 0;
  virtual void go_to(long id) = 0;
  // Incremental search: moves to the first record whose key begins with
  // `prefix`. Returns false when there is none (the position is then
  // unspecified). Sources without a key never find anything.
  virtual bool seek(std::string_view prefix) {
    (void)prefix;  // unused: sources without a key find nothing
    return false;
  }
  // The source can no longer be trusted (a damaged index under it, already
  // told): the browser ends as if Esc had been pressed.
  virtual bool broken() const { return false; }
};

// Records 0 .. size()-1 of a caller's list; position() is the index.
class VectorSource final : public BrowseSource {
 public:
  // `key` (optional) gives the search key of record i.
  explicit VectorSource(std::function<long()> size, std::function<std::string(long)> key = nullptr);
  void go_top() override { pos_ = 0; }
  void go_bottom() override { pos_ = std::max(0L, size_() - 1); }
  long skip(long n) override;
  bool eof() const override { return pos_ < 0 || pos_ >= size_(); }
  long position() const override { return pos_; }
  void go_to(long id) override { pos_ = id; }
  bool seek(std::string_view prefix) override;

 private:
  std::function<long()> size_;
  std::function<std::string(long)> key_;
  long pos_ = 0;
};

struct BrowseColumn {
  BrowseColumn(std::string heading, std::function<std::string()> value, int width = 0,
               std::string footing = {})
      : heading(std::move(heading)),
        value(std::move(value)),
        width(width),
        footing(std::move(footing)) {}

  std::string heading;                 // CP852; ";" starts a new heading line
  std::function<std::string()> value;  // the cell at the current record
  int width = 0;                       // 0: the widest of heading and first value
  std::string footing;
  // The colour pair of the cell at the current record (Browser::colors);
  // 0 or none: the row's.
  std::function<int()> color;
};

enum class BrowseAction { kContinue, kRefresh, kRefreshCurrent, kExit };

// The incremental search of a browser: characters of ZNAKI (and Backspace)
// build a prefix of at most max_len characters; a prefix that finds a
// record (BrowseSource::seek) keeps the character and moves there, one that
// does not returns to the record before and drops it. The prefix is shown
// at row/col, padded to max_len. Any other key clears it (on_clear redraws
// what the prefix covered) and is then handled as usual.
struct BrowseSearch {
  int max_len = 8;
  bool upper = true;
  int row = 24;
  int col = 0;
  std::string color = "N/W";
  std::function<void()> on_clear;
  // When given and false, no search is made (for example while filtered).
  std::function<bool()> enabled;
};

class Browser {
 public:
  using KeyHandler = std::function<BrowseAction(Browser&, int key)>;

  Browser(int top, int left, int bottom, int right, BrowseSource& source);

  Browser& add_column(BrowseColumn column);
  Browser& head_sep(std::string sep);
  Browser& col_sep(std::string sep);
  Browser& foot_sep(std::string sep);
  Browser& colors(std::string spec);
  // {normal pair, current-row pair} of the record the source is on.
  Browser& row_color(std::function<std::pair<int, int>()> fn);
  // The first n columns stay on screen when panning.
  Browser& freeze(int n);
  Browser& on_key(KeyHandler handler);
  // Keys that go to the key callback even though the browser would move on
  // them (a list where PgDn picks the row, say).
  Browser& callback_keys(std::vector<int> keys);
  // Called whenever the browser settles and waits for a key.
  Browser& on_idle(std::function<void(Browser&)> fn);
  Browser& search(BrowseSearch options);

  // Browses until the key callback says kExit (or, without one, Enter or
  // Esc); returns the key that ended it (as the callback saw it).
  int run();

  // Redraws everything from the source, keeping the current record on the
  // same screen row when it can; near the end of the source it moves down
  // so that the records before it fill the window.
  void refresh_all();
  // Redraws the current row (values and colour).
  void refresh_current();

  int row_pos() const { return row_pos_; }  // 0-based row in the data area
  int col_pos() const { return col_pos_; }  // 0-based column index
  int data_rows() const;
  int first_data_row() const;
  const std::string& search_prefix() const { return prefix_; }
  BrowseSource& source() { return src_; }

 private:
  void layout();
  std::vector<int> visible_columns() const;
  void draw_frame_rows() const;
  void draw_row(int r, bool current);
  void blank_row(int r) const;
  void make_visible();
  bool handle_navigation(int key);
  bool handle_search(int key);
  void clear_search();

  int top_, left_, bottom_, right_;
  BrowseSource& src_;
  std::vector<BrowseColumn> cols_;
  std::string head_sep_, col_sep_ = " ", foot_sep_;
  std::string colors_;
  std::function<std::pair<int, int>()> row_color_;
  int freeze_ = 0;
  KeyHandler on_key_;
  std::vector<int> callback_keys_;
  std::function<void(Browser&)> on_idle_;
  bool has_search_ = false;
  BrowseSearch search_;
  std::string prefix_;

  int head_lines_ = 0, foot_lines_ = 0;
  bool widths_done_ = false;
  int row_pos_ = 0;
  int col_pos_ = 0;
  int left_col_ = 0;  // first unfrozen column on screen
  int shown_rows_ = 0;
};

}  // namespace velt::ui
