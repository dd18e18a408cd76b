// varniko --make-lists [--season YEAR] [--weighted]: writes NAMESF.NEW
// and NAMESL.NEW anew from the data the program carries (the first names
// by year of birth, firstnames.txt, and the startup NAMESL.NEW, both in
// the startup folder), keeping the lists that were there as NAMESF.OLD
// and NAMESL.OLD. A season, or --weighted, changes the first names only:
// NAMESL.NEW is made only where there is none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/outcome.h"
#include "sys/error.h"

namespace editor {

// The seasons a list can be made for, so that the years of birth of their
// rookies fall within the data (1880 to 2024).
constexpr int kSeasonFrom = 1907, kSeasonTo = 2042;
struct MakeLists {
  bool season = false;  // first names for a season, else the startup ones
  int year = 0;         // the season, kSeasonFrom to kSeasonTo
  bool weighted = false;
};

// Whether the text of a startup last-name list gives a list that the
// build draws whole and --check passes; else false, with fault's line
// (from 1; 0 for the text as a whole) and why. Such a list is lines of 1
// to 14 printable ASCII characters, each ended by CR LF, in strictly
// rising byte order (so each once), at most 30000 of them (room for names
// the player adds, all still drawn). lines is the count of its lines.
bool last_names_fit(std::string_view text, std::size_t& lines,
                    sys::Failure& fault);

// Makes the lists, all or nothing: its result says what it made and where
// the lists before are, in one line. A failure (status 255) leaves both
// lists and their .OLD names as they were, unless its message says
// otherwise.
console::Outcome make_lists(const MakeLists& how);

}  // namespace editor
