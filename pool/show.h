// --show first, --show last: a name table of SHELL.VOL as the game has it
// now, one record a line, for other programs to read.
#pragma once

#include "console/outcome.h"
#include "names/lists.h"

namespace pool {

// Prints the records of list's table on standard output (see
// table_lines), with the system's line ends; records past the end of a
// short SHELL.VOL are not there to print. A SHELL.VOL that is missing or
// cannot be read is a failure whose message goes to standard error; a
// missing one is refused before any lock file is made.
console::Outcome show(names::List list);

}  // namespace pool
