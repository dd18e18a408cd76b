// Arbitrary bytes as a list in 437 or UTF-8: the look at a list's
// encoding, read in chunks of varied sizes, agrees with the rule it
// follows; the conversions never crash, and a 437 text survives a trip
// through UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "names/cp437.h"
#include "names/list_reader.h"
#include "names/replacement.h"
#include "tests/fuzz/stretch.h"
#include "tests/unit/string_source.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Hands out its text in reads of sizes taken in turn from a pattern.
class PatternSource : public names::ByteSource {
 public:
  PatternSource(std::string_view t, unsigned pattern)
      : t_(t), pattern_(pattern) {}
  long read(char* buf, std::size_t n, int&) override {
    std::size_t k = std::min({n, next(pattern_, turn_), t_.size()});
    t_.copy(buf, k);
    t_.remove_prefix(k);
    return static_cast<long>(k);
  }

  // The halves of the pattern in turn: 1 to 8 bytes, or 1 KiB to 128 KiB.
  static std::size_t next(unsigned pattern, unsigned& turn) {
    unsigned nibble = pattern >> (4 * (turn++ % 2)) & 0xF;
    return nibble < 8 ? nibble + 1 : std::size_t{1} << (nibble + 2);
  }

 private:
  std::string_view t_;
  unsigned pattern_;
  unsigned turn_ = 0;
};

const std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 3) return 0;
  // Three bytes of settings: the chunk sizes of the source and of the
  // reader, and how long a line a '~' stands for (the first three of
  // them), for lines near and above the longest that is converted.
  const unsigned src_pattern = data[0];
  const std::size_t stretch = std::size_t{data[2]} * 300;
  const std::string text = stretched_text(data + 3, size - 3, stretch);
  const std::string_view raw = text;

  // A list's encoding: the BOM, else its first line (up to a Ctrl-Z)
  // with a byte above 127, fed whole or in pieces.
  {
    names::Encoding rule = names::Encoding::cp437;
    if (raw.substr(0, 3) == kBom) {
      rule = names::Encoding::utf8;
    } else {
      std::string_view text = raw.substr(0, raw.find('\x1a'));
      while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // The line is judged whole as to UTF-8, past a Ctrl-Z up to its LF,
        // and never when it is too long to read whole.
        std::string_view whole =
            raw.substr(static_cast<std::size_t>(line.data() - raw.data()));
        whole = whole.substr(0, whole.find('\n'));
        if (whole.size() < names::ListReader::kMaxLine &&
            std::any_of(line.begin(), line.end(),
                        [](char c) { return c & 0x80; }) &&
            names::is_utf8_text(whole)) {
          rule = names::Encoding::utf8;
          break;
        }
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return c & 0x80; }))
          break;
        text.remove_prefix(lf == text.npos ? text.size() : lf + 1);
      }
    }
    names::StringSource whole(raw);
    names::ListReader a(whole);
    PatternSource pieces(raw, src_pattern);
    names::ListReader b(pieces);
    check(names::list_encoding(a) == rule && names::list_encoding(b) == rule);
  }

  // Valid UTF-8 converts to at most as many bytes, and every 437 text
  // survives a trip through UTF-8.
  if (names::is_utf8_text(raw)) {
    names::GameText t = names::utf8_to_cp437(raw);
    check(t.bytes.size() <= raw.size());
  }
  names::GameText back = names::utf8_to_cp437(names::cp437_to_utf8(raw));
  check(back.bytes == raw && back.reduced == 0 && back.unshowable == 0);
  return 0;
}
