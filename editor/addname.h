// Choices F and L: typing new names and merging them into a names file.
#pragma once

namespace editor {

// METHOD 0 adds to the first-name list, 1 to the last-name list. Ends
// the program with status 255 when the list cannot be rewritten safely.
void addname(int METHOD);

}  // namespace editor
