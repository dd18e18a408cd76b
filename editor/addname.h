// Choices F and L: typing new names and merging them into a names file.
#pragma once

#include "names/lists.h"

namespace editor {

// Adds typed names to the first-name or the last-name list. Ends the
// program with status 255 when the list cannot be rewritten safely.
void addname(names::List METHOD);

}  // namespace editor
