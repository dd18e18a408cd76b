// Arbitrary bytes as a list to check: the checker never crashes, says the
// same whatever the blocks it is fed in, counts the names the build's own
// reader counts, and reports text after a Ctrl-Z exactly when an addition
// would refuse the list for it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "names/cp437.h"
#include "names/dostext.h"
#include "names/replace.h"
#include "pool/check.h"
#include "pool/records.h"
#include "tests/fuzz/stretch.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Result {
  std::vector<std::pair<std::uint64_t, std::string>> said;
  pool::CheckSummary summary;
};

// Block sizes taken in turn from the two halves of a pattern byte: 1 to 8
// bytes, or 1 KiB to 128 KiB.
std::size_t next(unsigned pattern, unsigned& turn) {
  unsigned nibble = pattern >> (4 * (turn++ % 2)) & 0xF;
  return nibble < 8 ? nibble + 1 : std::size_t{1} << (nibble + 2);
}

Result run(std::string_view text, names::List list, unsigned pattern) {
  Result r;
  pool::ListChecker c(list, [&](std::uint64_t line, const std::string& m) {
    r.said.emplace_back(line, m);
  });
  unsigned turn = 0;
  while (!text.empty()) {
    std::size_t k =
        pattern ? std::min(text.size(), next(pattern, turn)) : text.size();
    c.feed(text.substr(0, k));
    text.remove_prefix(k);
  }
  r.summary = c.finish();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  // Two bytes of settings: the block sizes (its low bit also picks the
  // list), and how long a line a '~' stands for (the first three), for
  // lines near and above the longest that the build converts.
  const unsigned pattern = data[0];
  const names::List list = pattern & 1 ? names::List::last : names::List::first;
  const std::size_t stretch = std::size_t{data[1]} * 300;
  const std::string text = stretched_text(data + 2, size - 2, stretch);

  const Result whole = run(text, list, 0);
  const Result split = run(text, list, pattern);
  check(whole.said == split.said);
  check(whole.summary.lines == split.summary.lines &&
        whole.summary.names == split.summary.names &&
        whole.summary.repeated == split.summary.repeated &&
        whole.summary.flagged == split.summary.flagged);

  // The reports come in the order of the lines, on lines the file has.
  const std::uint64_t lines =
      static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) +
      1;
  std::uint64_t prev = 0, flagged = 0;
  bool after_z = false, cr_only = false;
  for (const auto& [line, message] : whole.said) {
    check(line >= 1 && line <= lines && line >= prev);
    check(!message.empty());
    if (line != prev) ++flagged;
    prev = line;
    after_z = after_z || message.find("a Ctrl-Z ends") == 0;
    cr_only = cr_only || message.find("CR line ends") == 0;
  }
  check(flagged == whole.summary.flagged);
  check(whole.summary.repeated <= whole.summary.lines);

  {
    names::StringSource src(text);
    names::Cp437Source conv(src);
    names::DosReader in(conv);
    check(whole.summary.names ==
          pool::count_names(in, list, [](const char*) {}));
  }
  names::TextCheck t, before_z;
  t.feed(text.data(), text.size());
  check(after_z == (t.verdict() == names::Unmergeable::after_ctrl_z));
  before_z.feed(text.data(), std::min(text.find('\x1a'), text.size()));
  if (cr_only) check(before_z.verdict() == names::Unmergeable::cr_only);
  return 0;
}
