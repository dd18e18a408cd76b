// Merging the ordered entries into the lines of a names file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "names/dostext.h"

namespace editor {

// Receives one line, ending in a line feed; returns false once writing
// has failed, which stops the merge.
using LineSink = std::function<bool(std::string_view line)>;

// Writes every old line (read whole from old, when there is an old file)
// once and in its old order, with each entry placed before the first old
// line larger than it. An entry equal to the old line it meets is dropped
// and on_duplicate called; markers are never written. Returns false when
// the sink failed.
bool merge(names::DosReader* old, const std::vector<std::string>& newnames,
           const LineSink& out, const std::function<void()>& on_duplicate);

}  // namespace editor
