#include "console/result_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/screen.h"

namespace {

using console::Note;
using console::NoteKind;
using Rows = std::vector<std::string>;

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::size_t characters(const std::string& row) {
  std::size_t n = 0;
  for (unsigned char c : row) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(Wrap, BreaksAtBlanksAndInsideWordsTooLongForARow) {
  struct Case {
    const char* text;
    std::size_t width;
    bool utf8;
    Rows rows;
  } cases[] = {
      {"", 5, true, {""}},
      {"fits as it is", 13, true, {"fits as it is"}},
      {"aaa bbb ccc", 7, true, {"aaa bbb", "ccc"}},
      // The blank right after a full row, and a run of blanks, go.
      {"aaa bbb", 3, true, {"aaa", "bbb"}},
      {"aa   bb", 3, true, {"aa", "bb"}},
      {"aa bb   ", 2, true, {"aa", "bb"}},
      // A word longer than the row goes on over as many rows as it takes.
      {"abcdefgh", 3, true, {"abc", "def", "gh"}},
      {"ab cdefgh", 4, true, {"ab", "cdef", "gh"}},
      // Blanks before the first word are no place to break.
      {"  abcdef", 4, true, {"  ab", "cdef"}},
      // A UTF-8 letter is one character, and never split; as bytes it is
      // two.
      {"\xc5\x81ukasz \xc5\x81ukasz",
       6,
       true,
       {"\xc5\x81ukasz", "\xc5\x81ukasz"}},
      {"\xc5\x81ukasz", 6, false, {"\xc5\x81ukas", "z"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(console::wrap(c.text, c.width, c.utf8), c.rows)
        << '"' << c.text << "\" in " << c.width;
}

// At every width, a result keeps every word, in order, and no row is
// wider than the width.
TEST(Wrap, NoWordLostAtAnyWidth) {
  const std::string texts[] = {
      "Added 1 name to NAMESL.NEW (0 already there); it holds 32768: the "
      "game draws from 31231 of them; varniko --check names the lines never "
      "drawn",
      "Built 14808 first names from 3839 and 14900 last names from 57480. "
      "Seed 4711: varniko --build --seed 4711 makes the same tables",
      "\xc3\x89lodie is stored as Elodie: NAMESF.NEW is in code page 437"};
  for (const std::string& text : texts) {
    std::size_t longest = 0;
    for (const std::string& w : words(text))
      longest = std::max(longest, characters(w));
    for (std::size_t width = longest; width <= text.size() + 1; ++width) {
      Rows rows = console::wrap(text, width, true);
      std::string joined;
      for (const std::string& r : rows) {
        EXPECT_LE(characters(r), width) << r;
        joined += r + " ";
      }
      EXPECT_EQ(words(joined), words(text)) << "width " << width;
      EXPECT_EQ(rows.size() == 1, characters(text) <= width) << width;
    }
  }
}

TEST(MoreNotes, CountsInWords) {
  EXPECT_EQ(console::more_notes(1), "1 more note on standard error");
  EXPECT_EQ(console::more_notes(2), "2 more notes on standard error");
}

// After a folder's first build from lists with a cut line and lines never
// drawn, into a short SHELL.VOL: four notes, given in the order the build
// finds them.
const std::vector<Note> kFourNotes = {
    {"The old tables are kept in rookies.bak: varniko --restore puts them "
     "back",
     NoteKind::backup},
    {"1 line cut: varniko --check", NoteKind::lines_cut},
    {"32768 of 65500 last names can be drawn: varniko --check",
     NoteKind::never_drawn},
    {"SHELL.VOL held 600000 bytes, fewer than the game's 679342",
     NoteKind::short_shell},
};
const std::string kBuilt =
    "Built 14808 first names from 1 and 14900 last names from 65500. Seed "
    "4711: varniko --build --seed 4711 makes the same tables";
const char kResult1[] =
    "Built 14808 first names from 1 and 14900 last names from 65500. Seed "
    "4711:";
const char kResult2[] = "varniko --build --seed 4711 makes the same tables";

TEST(ResultRows, NotesByKindAsRoomAllows) {
  const std::string shell = kFourNotes[3].text, cut = kFourNotes[1].text,
                    drawn = kFourNotes[2].text, kept = kFourNotes[0].text;
  struct Case {
    std::size_t room;
    Rows rows;
  } cases[] = {
      // An 80x25 screen under the menu: everything.
      {11, {shell, cut, drawn, kept, kResult1, kResult2}},
      {6, {shell, cut, drawn, kept, kResult1, kResult2}},
      // One row short: the count takes the place of two notes, and the
      // short SHELL.VOL stays.
      {5, {shell, cut, "2 more notes on standard error", kResult1, kResult2}},
      {4, {shell, "3 more notes on standard error", kResult1, kResult2}},
      {3, {"4 more notes on standard error", kResult1, kResult2}},
      // No room for notes, or not even for the result: the result whole.
      {2, {kResult1, kResult2}},
      {1, {kResult1, kResult2}},
      {0, {kResult1, kResult2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(console::result_rows(kBuilt, kFourNotes, 79, c.room, true),
              c.rows)
        << "room " << c.room;
}

TEST(ResultRows, WrappedNotesAndNotesOfOneKind) {
  const std::vector<Note> notes = {
      {"listed second, of its kind", NoteKind::other},
      {"cut", NoteKind::lines_cut},
      {"listed third, a note that takes two rows", NoteKind::other},
  };
  struct Case {
    std::size_t width, room;
    Rows rows;
  } cases[] = {
      {30,
       5,
       {"cut", "listed second, of its kind", "listed third, a note that",
        "takes two rows", "done"}},
      // The last note left out: the count's one row could not free two.
      {30,
       4,
       {"cut", "listed second, of its kind", "1 more note on standard error",
        "done"}},
      {30, 2, {"3 more notes on standard error", "done"}},
      // Not even the count fits: no note, none cut.
      {9, 3, {"done"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(console::result_rows("done", notes, c.width, c.room, true),
              c.rows)
        << "width " << c.width << " room " << c.room;
}

TEST(RowsFilled, AsATerminalWrapsIt) {
  using console::FullRow;
  struct Case {
    const char* text;
    std::size_t columns;
    FullRow full;
    std::size_t rows;
  } cases[] = {
      {"", 10, FullRow::waits, 1},
      // A full row waits for more before it wraps; a line end after it
      // makes no blank row. A Windows console goes to the next row at once.
      {"abc", 3, FullRow::waits, 1},
      {"abc", 3, FullRow::wraps, 2},
      {"abcd", 3, FullRow::waits, 2},
      {"abcd", 3, FullRow::wraps, 2},
      {"abc\nd", 3, FullRow::waits, 2},
      {"abc\nd", 3, FullRow::wraps, 3},
      {"\n\nab", 10, FullRow::waits, 3},
      {"ab\rcd", 3, FullRow::waits, 1},
      {"\t\tx", 10, FullRow::waits, 1},  // a tab stops at the last column
      {"\t\txy", 10, FullRow::waits, 2},
      {"\xc3\x85\xc3\x85\xc3\x85", 3, FullRow::waits, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(console::rows_filled(c.text, c.columns, c.full), c.rows)
        << '"' << c.text << "\" in " << c.columns;
  // The banner: five rows on 80 columns; on 60 the credit just fills its
  // row (and on a Windows console takes one more), the contact line and
  // the hyphens take two; on 40 all three do.
  EXPECT_EQ(console::rows_filled(console::banner(), 80), 5u);
  EXPECT_EQ(console::rows_filled(console::banner(), 60), 7u);
  EXPECT_EQ(console::rows_filled(console::banner(), 60, FullRow::wraps), 8u);
  EXPECT_EQ(console::rows_filled(console::banner(), 40), 8u);
}

}  // namespace
