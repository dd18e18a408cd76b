/*
 * Works out screen rows without printing any. wrap breaks one text into rows; result_rows wraps
 * the result and the ranked notes with it, dropping notes from the end of the ranking until the
 * rest fit; rows_filled counts the rows a printed text takes. A width or column count of 0 is
 * taken as 1, so each row holds at least one character.
 */
#include "console/result_line.h"

#include <algorithm>

namespace console {
namespace {

// The byte starts a character (no UTF-8 continuation byte).
bool starts_character(char c, bool utf8) {
  return !utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

}  // namespace

std::vector<std::string> wrap(std::string_view text, std::size_t width,
                              bool utf8) {
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> rows;
  for (;;) {
    // "one two three" in width 7 stops at the blank after "two", so the row is "one two". In width
    // 6 it stops at the "o" of "two" and goes back to the blank at 3, so the row is "one". Leading
    // blanks are no place to break, since that would give an empty row before the word.
    std::size_t cols = 0, at = 0, blank = std::string_view::npos;
    bool word = false;  // a character other than a blank seen on the row
    for (; at < text.size(); ++at) {
      if (starts_character(text[at], utf8) && cols++ == width) break;
      if (text[at] == ' ' && word) blank = at;
      if (text[at] != ' ') word = true;
    }
    if (at == text.size()) {
      rows.emplace_back(text);
      return rows;
    }
    // text[at] is the first character that does not fit.
    const std::string_view row =
        text.substr(0, text[at] == ' ' || blank == text.npos ? at : blank);
    // On a row of blanks alone find_last_not_of gives npos, and npos + 1 is 0: an empty row.
    rows.emplace_back(row.substr(0, row.find_last_not_of(' ') + 1));
    text.remove_prefix(row.size());
    // The min covers a rest of blanks alone, where find_first_not_of gives npos; the text is then
    // empty and no further row follows.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (text.empty()) return rows;
  }
}

std::string more_notes(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " more note" : " more notes") +
         " on standard error";
}

std::vector<std::string> result_rows(const std::string& result,
                                     const std::vector<Note>& notes,
                                     std::size_t width, std::size_t room,
                                     bool utf8) {
  const std::vector<std::string> bottom = wrap(result, width, utf8);
  std::vector<Note> ranked = notes;
  std::stable_sort(
      ranked.begin(), ranked.end(),
      [](const Note& a, const Note& b) { return a.kind < b.kind; });
  // The most notes that fit, with the row or rows that count the rest.
  for (std::size_t shown = ranked.size();; --shown) {
    // Built anew for each count tried. With three notes and a result of one row each and room for
    // 3, showing three or two notes needs 4 rows; one note, the count "2 more notes" and the
    // result need 3 and fit.
    std::vector<std::string> rows;
    auto add = [&](const std::string& text) {
      const std::vector<std::string> wrapped = wrap(text, width, utf8);
      rows.insert(rows.end(), wrapped.begin(), wrapped.end());
    };
    for (std::size_t k = 0; k < shown; ++k) add(ranked[k].text);
    if (shown < ranked.size()) add(more_notes(ranked.size() - shown));
    if (rows.size() + bottom.size() <= room) {
      rows.insert(rows.end(), bottom.begin(), bottom.end());
      return rows;
    }
    // Must leave here: shown is unsigned, and one more --shown would wrap round to a huge count.
    if (shown == 0) return bottom;
  }
}

std::size_t rows_filled(std::string_view text, std::size_t columns,
                        FullRow full) {
  columns = std::max<std::size_t>(columns, 1);
  // 80 letters and a line end in 80 columns fill 2 rows under waits, where the line end uses up
  // the pending wrap, but 3 under wraps, where the cursor had already moved down.
  std::size_t rows = 1, col = 0;
  for (char c : text) {
    if (c == '\n') {
      ++rows;
      col = 0;
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\t') {
      // A full row's pending wrap stays; a tab never passes the last
      // column.
      if (col < columns) col = std::min(col / 8 * 8 + 8, columns - 1);
    } else if (starts_character(c, true) &&
               static_cast<unsigned char>(c) >= 0x20) {
      // The wrap left pending by a full row happens only now that another character comes. Control
      // bytes and UTF-8 continuation bytes never get here and take no column.
      if (col == columns) {
        ++rows;
        col = 0;
      }
      if (++col == columns && full == FullRow::wraps) {
        ++rows;
        col = 0;
      }
    }
  }
  return rows;
}

}  // namespace console
