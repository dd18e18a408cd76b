// The rows at the foot of a screen that say what the last choice did:
// the result, wrapped at blanks so that no word is lost, and above it as
// many of its notes as the rows left hold, in the order of their kinds,
// the rest counted. Plain values in, rows out; the terminal layer only
// draws them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"

namespace console {

// text in rows of at most width characters, broken at the last blank that
// fits; the blanks at a break go. A word longer than a row is broken where
// the row is full. Where utf8, a character is a UTF-8 sequence, else a
// byte. Empty text is one empty row.
std::vector<std::string> wrap(std::string_view text, std::size_t width,
                              bool utf8);

// The row that counts the notes left out: "2 more notes on standard
// error".
std::string more_notes(std::size_t n);

// The rows, top to bottom, for result and its notes on room free rows of
// width characters: the result's rows at the bottom, whole even where they
// need more than the room; above them the notes by kind (the order of
// NoteKind; notes of one kind as given), each wrapped, as many as fit with
// the count of the others, or none where not even the count fits.
std::vector<std::string> result_rows(const std::string& result,
                                     const std::vector<Note>& notes,
                                     std::size_t width, std::size_t room,
                                     bool utf8);

// How a terminal treats a row written to its last column.
enum class FullRow {
  waits,  // the cursor stays until more comes (terminals that take escapes)
  wraps,  // the cursor goes to the next row at once (a Windows console)
};

// How many rows text fills when printed from the top left corner of a
// cleared screen of columns columns: rows end at a line end or where the
// terminal wraps a full one; a tab goes to the next stop of eight, never
// past the last column.
std::size_t rows_filled(std::string_view text, std::size_t columns,
                        FullRow full = FullRow::waits);

}  // namespace console
