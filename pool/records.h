// The build's view of a names list: the counting pass, the forming of a name
// record, and the write pass; and the records read back as the game shows them.
//
// A piece is what one read of the build's 25-byte line buffer fetches:
// a line's characters up to and including its line feed, at most 24 of
// them. A line of c characters ended by a line feed is c / 24 + 1
// pieces, the last holding the rest and the line feed; a last line
// without one is only its c / 24 whole pieces, as the read that fetches
// the rest runs into the end of the text and is not counted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "names/list_reader.h"
#include "names/lists.h"

namespace pool {

// Counts the names of the list (names::NameCount), reporting the cap
// through message. When cut is given, it is set to how many of the names
// counted are longer than width, so that their records are cut.
std::uint16_t count_names(names::ListReader& in, names::List list,
                          const std::function<void(const char*)>& message,
                          std::size_t width = 0, std::size_t* cut = nullptr);

// Reads the list from its start and returns the n records of width bytes
// named by the ascending entry table. A record is its piece's name (the
// piece without its line feed) followed by zero bytes; a name of width or
// more characters fills it with its first width. Returns false when the
// list ends before the last piece needed (it changed since it was
// counted).
bool write_pass(names::ListReader& in, const std::uint16_t* entry,
                std::size_t n, std::size_t width, std::string& table);

// A table's bytes as text, one record a line, each ended by eol: the
// record up to its first zero byte, which is the name the game shows, or
// the whole record when it has none. A last record that the bytes end
// within gives what there is of it.
std::string table_lines(std::string_view table, std::size_t width,
                        std::string_view eol);

}  // namespace pool
