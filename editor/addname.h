// Choices F and L: typing new names and merging them into a names file;
// and the same for the names of a file (--add-first, --add-last).
#pragma once

#include <string>

#include "names/lists.h"

namespace editor {

// Adds typed names to the first-name or the last-name list; returns what
// it did in one line ("Added 2 names to NAMESF.NEW (1 already there); it
// holds 3841."). Ends the program with status 255 when the list cannot be
// rewritten safely.
std::string addname(names::List METHOD);

// Adds the names of a file ("-": standard input), one a line, by the
// rules of typed names but as long as their record; a line refused is
// said on standard error as FILE:LINE: reason, and what was done on
// standard output. Returns the exit status: 0 when the merge was made;
// ends the program with status 255 when it could not be.
int add_file(names::List METHOD, const std::string& file);

}  // namespace editor
