// Choices F and L: typing new names and merging them into a names file;
// and the same for the names of a file (--add-first, --add-last).
#pragma once

#include <string>

#include "console/outcome.h"
#include "names/lists.h"

namespace editor {

// Adds typed names to the first-name or the last-name list; its result
// says what it did in one line ("Added 2 names to NAMESF.NEW (1 already
// there); it holds 3841."). A failure (status 255) when the list cannot
// be rewritten safely: it is then as it was.
console::Outcome addname(names::List METHOD);

// Adds the names of a file ("-": standard input), one a line, by the
// rules of typed names but as long as their record; a line refused is
// said on standard error as FILE:LINE: reason. The result says what was
// done; a failure (status 255) when the merge could not be made.
console::Outcome add_file(names::List METHOD, const std::string& file);

}  // namespace editor
