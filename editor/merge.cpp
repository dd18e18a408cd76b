#include "editor/merge.h"

namespace editor {

bool merge_into_writer(names::DosReader* old,
                       const std::vector<std::string>& entries,
                       names::CrlfWriter& out,
                       const std::function<void()>& on_duplicate) {
  struct ToFile {
    names::CrlfWriter& w;
    bool line(std::string_view l) { return w.write_line(l); }
    bool text(std::string_view t) { return w.write(t); }
    bool crlf(std::string_view t) { return w.write_raw(t); }
  } sink{out};
  return merge(old, entries, sink, [&] {
    if (on_duplicate) on_duplicate();
  });
}

}  // namespace editor
