// Names taken out of a list again: --remove-first and --remove-last.
#pragma once

#include <string>

#include "console/outcome.h"
#include "names/lists.h"

namespace editor {

// Takes out of the first-name or the last-name list every line whose
// text is one of the names of a file ("-": standard input), read one a
// line as an addition reads them, each made as a typed name is (its
// blanks after it dropped, a first a-z capitalised). The lines that stay
// keep their bytes. A name no line had is said on standard error as
// FILE:LINE: not in NAMESF.NEW. The result says how many lines went
// (status 0); status 1 when none did (the list is left as it was); a
// failure (status 255) when the list could not be rewritten safely: it
// is then as it was.
console::Outcome remove_file(names::List METHOD, const std::string& file);

}  // namespace editor
