#include "editor/entry.h"

#include <cstring>

namespace editor {

Verdict check_name(std::string_view typed) {
  if (typed.size() > kMaxNameChars) return Verdict::too_long;
  for (unsigned char c : typed)
    if (c < 0x20 || c == 0x7F) return Verdict::control;
  if (typed.find_first_not_of(' ') == std::string_view::npos)
    return Verdict::blank;
  return Verdict::accept;
}

std::string normalise(std::string_view typed) {
  std::string e(typed);
  if (!e.empty() && e[0] >= 'a' && e[0] <= 'z')
    e[0] = static_cast<char>(e[0] - 'a' + 'A');
  e.push_back('\n');
  return e;
}

void order_entries(std::vector<std::string>& newnames,
                   const std::function<void()>& on_duplicate) {
  const std::size_t numrecs = newnames.size();
  for (std::size_t i = 0; i < numrecs; ++i) {
    for (std::size_t j = 0; j < numrecs; ++j) {
      int r = compare_bytes(newnames[i], newnames[j]);
      if (r < 0) {
        newnames[i].swap(newnames[j]);
      } else if (r == 0 && i != j) {
        on_duplicate();
        newnames[j] = kMarker;
        newnames[i].swap(newnames[j]);
      }
    }
  }
}

}  // namespace editor
