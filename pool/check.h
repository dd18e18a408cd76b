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
#include "pool/draws.h"

namespace pool {

struct CheckSummary {
  std::uint64_t lines = 0;     // lines of the text the build reads
  std::uint32_t names = 0;     // names it draws from, as count_names counts
  std::uint64_t repeated = 0;  // lines that repeat an earlier line
  std::uint64_t flagged = 0;   // lines with a report
  std::uint64_t never = 0;     // names within the cap never drawn (a note)
  std::uint64_t never_lines = 0;  // the lines that hold them
};

// Called with each report in the order of the lines: the line's number
// in the file, from 1 (lines split at LF), and what is wrong with it.
using Report =
    std::function<void(std::uint64_t line, const std::string& message)>;

// Reads the list through in to its end and reports as it goes. Lines past
// the cap are only counted. reach is that of the list's names as the
// build counts them (count_names): a line within the cap holding a name
// that no draw gives is noted ("never drawn"), which is no fault (flagged
// does not count it). Memory stays within the reader's and 8 bytes for each
// line the build reads (the hashes that count repeats).
CheckSummary check_names(names::ListReader& in, names::List list,
                         const Reach& reach, const Report& report);

}  // namespace pool
