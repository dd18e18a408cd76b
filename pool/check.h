// The check of a names list: each line that the build would not turn into
// the name it reads as, with the lines that would upset an addition (out
// of byte order, a second encoding, a line end of CR alone, text after a
// Ctrl-Z, a last line that the line end an addition adds would give a
// blank name). The list's lines come from the one list reader, as the
// build's do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "names/list_reader.h"
#include "names/lists.h"

namespace pool {

struct CheckSummary {
  std::uint64_t lines = 0;        // lines of the text the build reads
  std::uint32_t names = 0;        // names it draws from, as count_names counts
  std::uint64_t repeated = 0;     // lines that repeat an earlier line
  std::uint64_t flagged = 0;      // lines with a report
  std::uint64_t never = 0;        // names within the cap never drawn (a note)
  std::uint64_t never_lines = 0;  // the lines that hold them
};

// Called with each report in the order of the lines: the line's number
// in the file, from 1 (lines split at LF), and what is wrong with it.
using Report =
    std::function<void(std::uint64_t line, const std::string& message)>;

// What a first pass over the list gives the check: its names as the
// build counts them (names::NameCount), and the lines after the one that
// crosses the cap.
struct CheckCount {
  std::uint16_t names = 0;
  std::uint64_t after_cap = 0;
};

// That first pass, over the reader of the list from its start.
CheckCount count_for_check(names::ListReader& in);

// Reads the list through in to its end and reports as it goes. The
// game's concerns stop at the cap: a line within it holding a name that
// no draw gives is noted ("never drawn"), which is no fault (flagged does
// not count it). What an addition relies on holds for the whole list:
// byte order, repeats, one encoding, line ends. A list in byte order has
// its repeats next to each other and counted through its whole length;
// the repeats of any other list are counted among the lines the build
// reads. Memory stays within the reader's and 8 bytes for each line the
// build reads (the hashes that count those repeats).
CheckSummary check_names(names::ListReader& in, names::List list,
                         const CheckCount& count, const Report& report);

}  // namespace pool
