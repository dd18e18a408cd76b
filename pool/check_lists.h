// varniko --check: the check of both lists of the game folder, on
// standard output, without writing or locking anything.
#pragma once

#include "console/outcome.h"

namespace pool {

// Reads NAMESF.NEW and NAMESL.NEW of the current folder as the build does
// and prints each report as "FILE:LINE: message" (FILE as the name is on
// disk), a summary line for each list, and a line for a working.new left
// beside the lists. Its status: 0 when nothing was found, 1 when
// something was, 255 when a list failed (said in its place among the
// reports) or standard output did (the detail says why).
console::Outcome check_lists();

}  // namespace pool
