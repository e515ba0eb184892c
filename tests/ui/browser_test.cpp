/*
 * Tests the Browser, a windowed table drawn over a VectorSource, along with the ZNAKI character
 * set at the end. BrowserTest keeps 30 codes and names in vectors, and make() wires a source and
 * two columns that read those vectors at the source's current position. Each test queues keys on
 * hb before run(), which returns the key that ended the browse, and then checks screen text with
 * at() and colour with attr(). Key callbacks may edit the vectors and ask for a refresh, so the
 * source and the columns must keep reading the same vectors.
 */
#include "ui/browser.h"

#include <vector>

#include "core/codepage.h"
#include "ui_fixture.h"

namespace velt::ui {
namespace {

using namespace velt::console;

class BrowserTest : public testing::UiTest {
 protected:
  BrowserTest() {
    for (int i = 1; i <= 30; ++i) {
      // Codes are zero-padded to three digits, so they sort in record order: i = 7 gives "K007"
      // and i = 30 gives "K030".
      codes.push_back("K" + std::string(i < 10 ? "00" : "0") + std::to_string(i));
      names.push_back("Nazwa " + std::to_string(i));
    }
  }
  long size() const { return static_cast<long>(codes.size()); }

  // A browser at rows 2-12, columns 0-39: heading, separator, 9 data rows.
  Browser& make() {
    // The second lambda gives a record's key, which the incremental search matches against; typing
    // K029 lands on record 28.
    src = std::make_unique<VectorSource>([this] { return size(); },
                                         [this](long i) { return codes[i]; });
    // Rows 2 to 12 are 11 screen rows: the heading on row 2, the separator on row 3 and nine data
    // rows on rows 4 to 12.
    br = std::make_unique<Browser>(2, 0, 12, 39, *src);
    // Column lambdas read codes and names at src->position(), so they show whichever record the
    // browser has moved the source to while drawing.
    br->add_column({"Kod", [this] { return codes[src->position()]; }})
        .add_column({"Nazwa", [this] { return names[src->position()]; }, 20})
        .head_sep("─┬─"_cp)
        .col_sep(" │ "_cp);
    return *br;
  }

  std::vector<std::string> codes, names;
  std::unique_ptr<VectorSource> src;
  std::unique_ptr<Browser> br;
};

TEST_F(BrowserTest, DrawsHeadingsSeparatorsAndRowsExactly) {
  c.set_color("W/N,N/W");
  make();
  hb.type(kKeyEsc);
  EXPECT_EQ(br->run(), kKeyEsc);
  const std::string rule = "─"_cp;
  // "Kod" is padded to the 4-character codes, and the heading row has three blanks where the data
  // rows have " │ ", so "Nazwa" starts at column 7.
  EXPECT_EQ(at(2, 0, 40), "Kod    Nazwa" + std::string(28, ' '));
  // Strings with _cp are single-byte code-page text, so rule[0] is the whole rule character. The
  // head separator's middle sits at column 5: four rules for the column, one from the separator,
  // then ┬.
  EXPECT_EQ(at(3, 0, 40), std::string(5, rule[0]) + "┬"_cp + std::string(34, rule[0]));
  EXPECT_EQ(at(4, 0, 40), "K001 │ Nazwa 1"_cp + std::string(26, ' '));
  EXPECT_EQ(at(12, 0, 40), "K009 │ Nazwa 9"_cp + std::string(26, ' '));
  // The current row takes the second colour pair across the full window width, columns 0 to 39.
  EXPECT_EQ(attr(4, 0), pair("N/W"));  // the current row, whole width
  EXPECT_EQ(attr(4, 39), pair("N/W"));
  EXPECT_EQ(attr(5, 0), pair("W/N"));
  EXPECT_EQ(at(13, 0, 5), "     ");  // nothing outside the window
}

// Ten rows hold a two-line heading split at ';', a separator, five data rows, a foot separator and
// the footing.
TEST_F(BrowserTest, FootingsAndTwoLineHeadings) {
  VectorSource s([] { return 20L; });
  Browser b(0, 0, 9, 19, s);
  b.add_column({"Lp;nr", [&] { return std::to_string(s.position() + 1); }, 3})
      .add_column({"Nazwa", [] { return std::string("x"); }, 8, "Razem"})
      .head_sep("─┬─"_cp)
      .col_sep(" │ "_cp)
      .foot_sep("─┴─"_cp);
  hb.type({kKeyCtrlPgDn, kKeyEsc});
  b.run();
  EXPECT_EQ(at(0, 0, 20), "Lp    Nazwa         ");
  EXPECT_EQ(at(1, 0, 20), "nr                  ");
  const std::string rule = "─"_cp;
  EXPECT_EQ(at(2, 0, 20), std::string(4, rule[0]) + "┬"_cp + std::string(15, rule[0]));
  // Ctrl+PgDn reaches record 20 of 20, which is shown on the last data row (row_pos 4), so rows 3
  // to 7 show numbers 16 to 20.
  EXPECT_EQ(at(3, 0, 14), "16  │ x       "_cp);
  EXPECT_EQ(at(7, 0, 14), "20  │ x       "_cp);
  EXPECT_EQ(at(8, 0, 20), std::string(4, rule[0]) + "┴"_cp + std::string(15, rule[0]));
  // The footing "Razem" stands under its own column, which starts after the 3-wide Lp column and
  // its separator.
  EXPECT_EQ(at(9, 0, 20), "      Razem         ");
  EXPECT_EQ(b.data_rows(), 5);
  EXPECT_EQ(b.row_pos(), 4);
}

TEST_F(BrowserTest, NavigationKeys) {
  struct Case {
    std::vector<int> keys;
    long record;  // 0-based
    int row;
    std::string top;  // code on the first data row
  };
  // With nine data rows, PgDn first goes to the page's bottom row, then scrolls a page: record 17
  // sits on row 8 under top K010. PgUp first goes to the top row (record 21), then a page up
  // (record 12). Ten Downs from record 0 leave record 10 on row 8 under K003.
  const Case cases[] = {
      {{}, 0, 0, "K001"},
      {{kKeyDown, kKeyDown, kKeyDown}, 3, 3, "K001"},
      {{kKeyUp}, 0, 0, "K001"},
      {{kKeyPgDn}, 8, 8, "K001"},
      {{kKeyPgDn, kKeyPgDn}, 17, 8, "K010"},
      {{kKeyPgDn, kKeyPgDn, kKeyPgDn, kKeyPgDn}, 29, 8, "K022"},
      {{kKeyCtrlPgDn}, 29, 8, "K022"},
      {{kKeyCtrlPgDn, kKeyDown}, 29, 8, "K022"},
      {{kKeyCtrlPgDn, kKeyPgUp}, 21, 0, "K022"},
      {{kKeyCtrlPgDn, kKeyPgUp, kKeyPgUp}, 12, 0, "K013"},
      {{kKeyCtrlPgDn, kKeyCtrlPgUp}, 0, 0, "K001"},
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown,
        kKeyDown},
       10,
       8,
       "K003"},
  };
  for (const auto& k : cases) {
    make();
    long record = -1;
    int row = -1;
    br->on_key([&](Browser& b, int key) {
      // Only F2 reaches this callback as browse_key(kKeyF2) and records the position; the Esc
      // queued after it falls to kExit and ends run().
      if (key != browse_key(kKeyF2)) return BrowseAction::kExit;
      record = b.source().position();
      row = b.row_pos();
      return BrowseAction::kContinue;
    });
    for (int key : k.keys) hb.type(key);
    hb.type({kKeyF2, kKeyEsc});
    br->run();
    EXPECT_EQ(record, k.record);
    EXPECT_EQ(row, k.row);
    EXPECT_EQ(at(4, 0, 4), k.top);
    // The highlight follows the recorded row, checked mid-row at column 10.
    EXPECT_EQ(attr(4 + k.row, 10), c.enhanced());
  }
}

TEST_F(BrowserTest, KeyCallbackGetsFunctionKeysPlus256AndRefreshes) {
  make();
  std::vector<int> seen;
  br->on_key([&](Browser& b, int key) {
    seen.push_back(key);
    if (key == 'e') {
      names[b.source().position()] = "Zmieniona";
      return BrowseAction::kRefreshCurrent;
    }
    if (key == 'd') {
      // After Down the current record is index 1 (K002); erasing it and returning kRefresh redraws
      // every row, so K003 moves up to row 5.
      codes.erase(codes.begin() + b.source().position());
      names.erase(names.begin() + b.source().position());
      return BrowseAction::kRefresh;
    }
    return key == kKeyEsc ? BrowseAction::kExit : BrowseAction::kContinue;
  });
  // Down is consumed by the browser and never reaches the callback, while F1 and Enter arrive
  // unchanged.
  hb.type({kKeyF2, kKeyF10, key_alt_f(1), key_shift_f(1), kKeyF1, kKeyEnter, kKeyDown, 'e', 'd',
           kKeyEsc});
  EXPECT_EQ(br->run(), kKeyEsc);
  EXPECT_EQ(seen, (std::vector<int>{255, 247, 226, 246, kKeyF1, kKeyEnter, 'e', 'd', kKeyEsc}));
  EXPECT_EQ(at(5, 0, 20), "K003 │ Nazwa 3      "_cp) << "the deleted record's row closed up";
  EXPECT_EQ(at(12, 0, 20), "K010 │ Nazwa 10     "_cp);
}

TEST_F(BrowserTest, RecordAddedAtTheEndIsShownWithItsNeighbours) {
  make();
  br->on_key([&](Browser& b, int key) {
    if (key == 'a') {  // a record added last becomes the current one
      codes.push_back("K031");
      names.push_back("Nowa");
      // The new record is index 30 once made current; after the refresh it sits on the last data
      // row, with K023 (index 22) on top.
      b.source().go_to(size() - 1);
      return BrowseAction::kRefresh;
    }
    return key == kKeyEsc ? BrowseAction::kExit : BrowseAction::kContinue;
  });
  hb.type({kKeyDown, 'a', kKeyEsc});
  EXPECT_EQ(br->run(), kKeyEsc);
  EXPECT_EQ(at(4, 0, 20), "K023 │ Nazwa 23     "_cp);
  EXPECT_EQ(at(12, 0, 20), "K031 │ Nowa         "_cp);
  EXPECT_EQ(attr(12, 0), c.enhanced());
  EXPECT_EQ(br->row_pos(), 8);
}

TEST_F(BrowserTest, ClaimedKeysGoToTheCallbackInsteadOfMoving) {
  make();
  std::vector<int> seen;
  long picked = -1;
  // A claimed key goes to the callback and does not move the browser, while the unclaimed Down and
  // PgUp still move it and are not passed on.
  br->callback_keys({kKeyPgDn});
  br->on_key([&](Browser& b, int key) {
    seen.push_back(key);
    if (key == kKeyPgDn) picked = b.source().position();
    return key == kKeyEsc ? BrowseAction::kExit : BrowseAction::kContinue;
  });
  hb.type({kKeyDown, kKeyPgDn, kKeyPgUp, kKeyEsc});
  EXPECT_EQ(br->run(), kKeyEsc);
  EXPECT_EQ(seen, (std::vector<int>{kKeyPgDn, kKeyEsc})) << "PgUp still moves";
  EXPECT_EQ(picked, 1) << "PgDn picked the row instead of paging";
}

TEST_F(BrowserTest, RowColourCallbackChoosesPairs) {
  make();
  br->colors("W/N,N/W,R+/N,W+/R");
  // Pairs are indices into the four colours given to colors(): record 2 takes the third pair when
  // not current and the fourth when current, and other records take the first and second.
  br->row_color([this]() -> std::pair<int, int> {
    return src->position() == 2 ? std::pair{3, 4} : std::pair{1, 2};
  });
  hb.type(kKeyEsc);
  br->run();
  EXPECT_EQ(attr(4, 0), pair("N/W"));
  EXPECT_EQ(attr(5, 0), pair("W/N"));
  EXPECT_EQ(attr(6, 0), pair("R+/N"));
  // The second run continues from record 0, so two Downs make record 2 current.
  hb.type({kKeyDown, kKeyDown, kKeyEsc});
  br->run();
  EXPECT_EQ(attr(4, 0), pair("W/N"));
  EXPECT_EQ(attr(6, 0), pair("W+/R"));
}

TEST_F(BrowserTest, PansAcrossColumnsWithFrozenOnes) {
  struct Case {
    int freeze;
    std::vector<int> keys;
    std::string heading;
    int col;
  };
  const Case cases[] = {
      {0, {}, "AAAAAAAA   BBBBBBBB ", 0},
      {0, {kKeyRight}, "AAAAAAAA   BBBBBBBB ", 1},
      {0, {kKeyRight, kKeyRight}, "BBBBBBBB   CCCCCCCC ", 2},
      {0, {kKeyCtrlEnd, kKeyLeft, kKeyLeft}, "AAAAAAAA   BBBBBBBB ", 0},
      {0, {kKeyCtrlRight}, "BBBBBBBB   CCCCCCCC ", 1},
      {0, {kKeyCtrlRight, kKeyCtrlRight}, "BBBBBBBB   CCCCCCCC ", 1},
      {0, {kKeyCtrlEnd, kKeyCtrlLeft}, "AAAAAAAA   BBBBBBBB ", 1},
      {0, {kKeyCtrlEnd, kKeyHome}, "BBBBBBBB   CCCCCCCC ", 1},
      {0, {kKeyEnd}, "AAAAAAAA   BBBBBBBB ", 1},
      {0, {kKeyCtrlEnd, kKeyCtrlHome}, "AAAAAAAA   BBBBBBBB ", 0},
      {1, {kKeyRight, kKeyRight}, "AAAAAAAA   CCCCCCCC ", 2},
      {1, {kKeyCtrlEnd, kKeyCtrlHome}, "AAAAAAAA   BBBBBBBB ", 0},
  };
  for (const auto& k : cases) {
    VectorSource s([] { return 3L; });
    // Each 8-wide column plus " | " leaves room for two columns in the 20-column window, so
    // panning decides which two headings show.
    Browser b(0, 0, 5, 19, s);
    for (const char* h : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC"})
      b.add_column({h, [h] { return std::string(h).substr(0, 1); }});
    b.col_sep(" | ").freeze(k.freeze);
    int col = -1;
    // Movement keys do not reach the callback, so col is read at the final Esc, after all the
    // moves.
    b.on_key([&](Browser& br, int key) {
      col = br.col_pos();
      return key == kKeyEsc ? BrowseAction::kExit : BrowseAction::kContinue;
    });
    for (int key : k.keys) hb.type(key);
    hb.type(kKeyEsc);
    b.run();
    EXPECT_EQ(at(0, 0, 20), k.heading) << k.freeze << "/" << k.keys.size();
    EXPECT_EQ(col, k.col) << k.freeze << "/" << k.keys.size();
  }
}

TEST_F(BrowserTest, IncrementalSearchBuildsAPrefix) {
  make();
  int cleared = 0;
  BrowseSearch options;
  // Four characters are the most the prefix takes; later characters are ignored.
  options.max_len = 4;
  options.on_clear = [&] { ++cleared; };
  br->search(options);
  long at_f2 = -1;
  br->on_key([&](Browser& b, int key) {
    if (key == browse_key(kKeyF2)) at_f2 = b.source().position();
    return key == kKeyEsc ? BrowseAction::kExit : BrowseAction::kContinue;
  });
  // A lowercase 'k' appears as "K029" in the prefix and in the prompt on row 24.
  hb.type({'k', '0', '2', '9'});
  when_idle(
      [&] {
        EXPECT_EQ(src->position(), 28);
        EXPECT_EQ(br->search_prefix(), "K029");
        EXPECT_EQ(at(24, 0, 5), "K029 ");
        EXPECT_EQ(attr(24, 0), pair("N/W"));
      },
      {'5' /* a fifth character: the prefix is sought unchanged */, 'x', kKeyBackspace,
       kKeyBackspace, 'z' /* no K0z: dropped */, kKeyF2, kKeyEsc});
  br->run();
  // Two Backspaces from K029 leave "K0", and seeking that prefix goes back to record 0. The 'z'
  // gives no match and is dropped.
  EXPECT_EQ(at_f2, 0) << "Backspace to K0 seeks the first K0 code";
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(br->search_prefix(), "");
}

TEST_F(BrowserTest, EmptySourceShowsBlankRows) {
  codes.clear();
  names.clear();
  make();
  // The text put on row 6 must be overwritten with blanks even though the source has no records.
  c.put(6, 0, "garbage", c.standard());
  hb.type({kKeyDown, kKeyCtrlPgDn, kKeyEnter});
  // Down and Ctrl+PgDn on an empty source do nothing, and Enter ends the browse and comes back
  // from run().
  EXPECT_EQ(br->run(), kKeyEnter);
  EXPECT_EQ(at(6, 0, 7), "       ");
  EXPECT_EQ(at(2, 0, 3), "Kod");
}

TEST(Znaki, HoldsThePolishLettersOfBothCodePages) {
  const std::string polish = "ĄąĆćĘęŁłŃńÓóŚśŹźŻż"_cp;
  // The same letters after USUN_PL_CCC with "7" must also be in ZNAKI.
  const std::string mazovia = USUN_PL_CCC(polish, "7");
  for (const std::string& letters : {polish, mazovia, std::string("[]@#^*+-_\xB1/\\.\" ")})
    for (char ch : letters) EXPECT_NE(ZNAKI.find(ch), std::string::npos) << int(ch & 0xFF);
  for (char ch = '0'; ch <= '9'; ++ch) EXPECT_NE(ZNAKI.find(ch), std::string::npos);
  for (char ch = 'a'; ch <= 'z'; ++ch) {
    EXPECT_NE(ZNAKI.find(ch), std::string::npos);
    // ch - 32 is the uppercase ASCII letter.
    EXPECT_NE(ZNAKI.find(static_cast<char>(ch - 32)), std::string::npos);
  }
  EXPECT_EQ(ZNAKI.find('!'), std::string::npos);
  EXPECT_EQ(ZNAKI.find('\xC4'), std::string::npos);
}

}  // namespace
}  // namespace velt::ui
