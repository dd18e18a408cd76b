// --show first, --show last: a name table of SHELL.VOL as the game has it
// now, one record a line, for other programs to read.
#pragma once

#include "names/lists.h"

namespace pool {

// Prints the records of list's table on standard output (see
// table_lines), with the system's line ends; records past the end of a
// short SHELL.VOL are not there to print. On a SHELL.VOL that cannot be
// read, prints its message on standard error and ends the program with
// status 255.
void show(names::List list);

}  // namespace pool
