// Arbitrary bytes as the record of a change of lists (working.chg): the
// reading never crashes, takes only a record of one or two lists each with
// a folder, a name and a temporary name apart from it, and what it takes
// writes back to a text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "names/change.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  names::ChangeRecord r;
  if (!names::parse_record(text, r)) return 0;
  check(!r.items.empty() && r.items.size() <= 2);
  for (const auto& i : r.items)
    check(!i.folder.empty() && !i.name.empty() && !i.temp.empty() &&
          i.temp != i.name);
  names::ChangeRecord again;
  check(names::parse_record(names::format_record(r), again));
  check(again.phase == r.phase && again.items.size() == r.items.size());
  for (std::size_t k = 0; k < r.items.size(); ++k)
    check(again.items[k].folder == r.items[k].folder &&
          again.items[k].name == r.items[k].name &&
          again.items[k].temp == r.items[k].temp &&
          again.items[k].old == r.items[k].old);
  return 0;
}
