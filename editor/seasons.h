// The first names of a season: the reading of the first names by year of
// birth (the text of data/firstnames.txt), the ranking of some years of
// birth, and the list a ranking makes, one line for each name or weighted
// by its births. No file or console calls: the caller reads the file and
// writes the list.
//
// The text: a head, then one line for each name. Every line ends in LF
// alone. The head is lines that begin with #, the last of them
//   # LINES lines follow, CRC-32 XXXXXXXX
// LINES the count of the lines after it (decimal, no leading zeros),
// XXXXXXXX the CRC-32 of their bytes (8 lower-case hex digits): a file
// cut short or changed is told by them. Each line after the head is one
// name, the names in byte order and each once, its fields parted by one
// space:
//   NAME FIRST COUNT COUNT ...
// NAME   a capital letter A-Z then lower-case letters a-z, 1 to 11 in all
// FIRST  the year of the first COUNT, 1880 to 2024
// COUNT  one for each year from FIRST on, up to 2024 at most: the boys
//        given the name that year, or the boys, a slash and the girls
//        (5310 or 5310/12); numbers of 1 to 7 digits, no leading zeros
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names/reach.h"
#include "sys/error.h"

namespace editor {

constexpr int kBirthsFrom = 1880, kBirthsTo = 2024;  // the years counted
constexpr std::uint32_t kMaxCount = 9999999;         // the most in a count
// The names a ranking keeps, as many as the startup list holds.
constexpr std::size_t kRankedNames = 3839;
// The most lines a list made here holds: every line within the draw's
// reach, with room left for names the player adds.
constexpr std::size_t kMostLines = 30000;
static_assert(kMostLines <= names::kAllDrawn, "a made list is drawn whole");

struct NameBirths {
  std::string name;
  std::uint64_t births = 0;  // boys
};

// Reads the text: its head, the count and CRC-32 it gives, and every
// line; and ranks the names of the years of birth from..to (both
// included; years out of the data count nothing) whose births there are
// at least 80% boys (boys >= 4 * girls) and at least one boy, by boys'
// births, most first, ties in byte order of the name: the first `most`
// of them (fewer where fewer names qualify). On a fault (or a text
// without a name) returns false, with ranking empty and error's why and
// line (from 1, or 0 for the text as a whole) saying where the text is
// malformed and how. Any bytes are safe to give.
bool rank_births(std::string_view text, int from, int to,
                 std::vector<NameBirths>& ranking, sys::Failure& error,
                 std::size_t most = kRankedNames);

// A list of the ranking's names, one line for each, in byte order.
std::vector<std::string> list_lines(const std::vector<NameBirths>& ranking);

// A list weighted by births: each name gets max(1, floor(b * cap / B))
// lines, b its births and B the births of all the ranking's names; then
// the rarest names (fewest births; of equal births, the last in byte
// order first) are left out until the whole fits in cap lines. B is
// reckoned once, over the whole ranking: a name left out gives its share
// to no other, so that every name kept has the lines its births give it.
// The lines in byte order, the copies of a name next to each other.
std::vector<std::string> weighted_lines(const std::vector<NameBirths>& ranking,
                                        std::size_t cap = kMostLines);

}  // namespace editor
