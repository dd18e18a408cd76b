// Merging the ordered entries into the lines of a names file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "names/dostext.h"

namespace editor {

// Receives the merged text in order: an entry, an old line or part of a
// long one, or a run of old lines; every line ends in a line feed.
// Returns false once writing has failed, which stops the merge.
using TextSink = std::function<bool(std::string_view text)>;

// Writes every old line (read from old, when there is an old file) once
// and in its old order, with each entry placed before the first old line
// larger than it. An entry equal to the old line it meets is dropped and
// on_duplicate called; markers are never written. Entries are lines of
// fewer than DosReader::kHead bytes, so that the head of an old line
// decides each comparison. Returns false when the sink failed.
bool merge(names::DosReader* old, const std::vector<std::string>& newnames,
           const TextSink& out, const std::function<void()>& on_duplicate);

}  // namespace editor
