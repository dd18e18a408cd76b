/*
 * Feeds the merge template through a CrlfSink, so callers deal only with a writer; false means
 * writing failed and the merge stopped early.
 */
#include "editor/merge.h"

namespace editor {

bool merge_into_writer(names::DosReader* old,
                       const std::vector<std::string>& entries,
                       names::CrlfWriter& out,
                       const std::function<void()>& on_duplicate) {
  CrlfSink sink{out};
  return merge(old, entries, sink, [&] {
    // An empty std::function throws when called, hence the test.
    if (on_duplicate) on_duplicate();
  });
}

bool put_back_names(names::DosReader* old,
                    const std::vector<std::string>& entries,
                    names::CrlfWriter& out) {
  return merge_into_writer(old, entries, out);
}

}  // namespace editor
