// The build's view of a names file: pieces of at most 24 characters, the
// counting pass with its 65500 cap, and the forming of a name record; and
// the records read back as the game shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "names/dostext.h"
#include "names/lists.h"

namespace pool {

constexpr std::size_t kPieceChars = 24;  // a 25-byte line buffer
constexpr std::uint16_t kMaxNames = 65500;

// Counts the pieces of the file that end in a line feed or fill a whole
// piece; a final piece cut off by the end of the file is not counted.
// Stops at kMaxNames, reporting the cap through message. When cut is
// given, it is set to how many of the pieces counted are longer than
// width, so that their records are cut.
std::uint16_t count_names(names::DosReader& in, names::List list,
                          const std::function<void(const char*)>& message,
                          std::size_t width = 0, std::size_t* cut = nullptr);

// The width-byte record of a piece: the name without its line end, then
// zero bytes; a name of width or more characters is cut to width.
std::string form_record(std::string_view piece, std::size_t width);
// The same, written at out (width bytes).
void form_record(char* out, std::string_view piece, std::size_t width);

// A table's bytes as text, one record a line, each ended by eol: the
// record up to its first zero byte, which is the name the game shows, or
// the whole record when it has none. A last record that the bytes end
// within gives what there is of it.
std::string table_lines(std::string_view table, std::size_t width,
                        std::string_view eol);

}  // namespace pool
