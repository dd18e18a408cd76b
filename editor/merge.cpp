#include "editor/merge.h"

#include "editor/entry.h"

namespace editor {

bool merge(names::DosReader* old, const std::vector<std::string>& newnames,
           const TextSink& out, const std::function<void()>& on_duplicate) {
  const std::size_t numrecs = newnames.size();
  std::size_t i = 0;
  auto next_entry = [&] {
    while (i < numrecs && newnames[i] == kMarker) ++i;
  };
  next_entry();
  if (old) {
    // line is the head of the current old line: all of it, or at least
    // kHead bytes with line_end false.
    std::string_view line;
    bool line_end = false;
    bool have = old->read_chunk(line, line_end);
    while (have && i < numrecs) {
      int r = compare_bytes(newnames[i], line);
      if (r < 0) {
        if (!out(newnames[i])) return false;
        ++i;
        next_entry();
      } else if (r > 0) {
        if (!out(line)) return false;
        while (!line_end && old->read_chunk(line, line_end))
          if (!out(line)) return false;
        have = old->read_chunk(line, line_end);
      } else {
        on_duplicate();
        ++i;
        next_entry();
      }
    }
    // No entry left: the rest of the file goes out as it is.
    if (have) {
      if (!out(line)) return false;
      std::string_view block;
      while (old->read_rest(block))
        if (!out(block)) return false;
    }
  }
  for (; i < numrecs; ++i)
    if (newnames[i] != kMarker && !out(newnames[i])) return false;
  return true;
}

}  // namespace editor
