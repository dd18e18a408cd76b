// Arbitrary bytes as a list to check: the checker never crashes, says the
// same whatever the blocks the list is read in, counts the names the
// build counts, reports text after a Ctrl-Z exactly when there is some,
// and a CR line end only where an addition refuses the list for one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "names/cp437.h"
#include "sys/error.h"
#include "names/list_reader.h"
#include "names/replacement.h"
#include "pool/check.h"
#include "pool/records.h"
#include "tests/fuzz/stretch.h"
#include "tests/unit/string_source.h"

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

// Hands out its text in reads of the pattern's sizes (all at once for 0).
class PatternSource : public names::ByteSource {
 public:
  PatternSource(std::string_view t, unsigned pattern)
      : t_(t), pattern_(pattern) {}
  long read(char* buf, std::size_t n, int&) override {
    std::size_t k =
        std::min({n, pattern_ ? next(pattern_, turn_) : t_.size(), t_.size()});
    t_.copy(buf, k);
    t_.remove_prefix(k);
    return static_cast<long>(k);
  }

 private:
  std::string_view t_;
  unsigned pattern_;
  unsigned turn_ = 0;
};

Result run(std::string_view text, names::List list, unsigned pattern) {
  Result r;
  PatternSource src(text, pattern);
  names::ListReader in(src);
  names::StringSource counted(text);
  names::ListReader count(counted);
  r.summary = pool::check_names(in, list, pool::count_for_check(count),
                                [&](std::uint64_t line, const std::string& m) {
                                  r.said.emplace_back(line, m);
                                });
  return r;
}

// Whether a Ctrl-Z in the text is followed by anything but line ends.
bool text_after_z(std::string_view text) {
  std::size_t z = text.find('\x1a');
  if (z == std::string_view::npos) return false;
  for (char c : text.substr(z + 1))
    if (c != '\r' && c != '\n') return true;
  return false;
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
  bool after_z = false, cr_said = false;
  for (const auto& [line, message] : whole.said) {
    check(line >= 1 && line <= lines && line >= prev);
    check(!message.empty());
    // A line never drawn is a note, no fault.
    if (message.rfind("never drawn", 0) == 0) continue;
    if (line != prev) ++flagged;
    prev = line;
    after_z = after_z || message.find("a Ctrl-Z ends") == 0;
    cr_said = cr_said || message.rfind(sys::error_text(sys::kCrAlone), 0) == 0;
  }
  check(flagged == whole.summary.flagged);
  check(whole.summary.repeated <= whole.summary.lines);

  {
    names::StringSource src(text);
    names::ListReader in(src);
    check(whole.summary.names ==
          pool::count_names(in, list, [](const char*) {}));
  }
  // What an addition refuses the list for, the check reports.
  names::StringSource src(text);
  names::ListReader in(src);
  sys::Failure t;
  names::text_faults(in, t);
  check(after_z == text_after_z(text));
  if (t.err == sys::kAfterCtrlZ) check(after_z);
  if (cr_said) check(t.err == sys::kCrAlone);
  return 0;
}
