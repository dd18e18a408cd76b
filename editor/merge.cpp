#include "editor/merge.h"

#include "editor/entry.h"

namespace editor {

bool merge(names::DosReader* old, const std::vector<std::string>& newnames,
           const LineSink& out, const std::function<void()>& on_duplicate) {
  const std::size_t numrecs = newnames.size();
  std::size_t i = 0;
  if (old) {
    std::string data;
    bool have = old->read_line(data);
    while (have && i < numrecs) {
      const std::string& e = newnames[i];
      if (e == kMarker) {
        ++i;
        continue;
      }
      int r = compare_bytes(e, data);
      if (r < 0) {
        if (!out(e)) return false;
        ++i;
      } else if (r > 0) {
        if (!out(data)) return false;
        have = old->read_line(data);
      } else {
        on_duplicate();
        ++i;
      }
    }
    while (have) {
      if (!out(data)) return false;
      have = old->read_line(data);
    }
  }
  for (; i < numrecs; ++i)
    if (newnames[i] != kMarker && !out(newnames[i])) return false;
  return true;
}

}  // namespace editor
