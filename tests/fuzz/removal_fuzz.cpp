// Arbitrary list bytes and names (some of them the text of the list's own
// lines): taking the names' lines out drops whole lines only, keeps every
// other byte in order, reads back as the lines that stayed, and gives the
// same bytes however the list's reads fall.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "editor/removal.h"
#include "names/list_reader.h"
#include "tests/fuzz/stretch.h"
#include "tests/unit/string_source.h"

namespace {

// Says which property failed before it stops.
void check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "removal_fuzz.cpp:%d: property failed\n", line);
  std::abort();
}
#define CHECK(ok) check((ok), __LINE__)

struct Line {
  std::string text;
  bool whole;  // handed out in one part
  bool operator==(const Line& o) const {
    return text == o.text && whole == o.whole;
  }
};

std::vector<Line> lines_of(const std::string& bytes) {
  names::StringSource src(bytes);
  names::ListReader in(src, names::Runs::no);
  std::vector<Line> lines;
  names::ListLine part;
  while (in.next(part)) {
    // Nothing before a Ctrl-Z is no line, though the reader hands one out
    // where what follows the Ctrl-Z is a long line's worth.
    if (part.first && part.last && !part.lf && part.size == 0) continue;
    if (part.first) lines.push_back({"", part.last});
    lines.back().text += part.text;
  }
  return lines;
}

// Whether a is b with some of its bytes left out.
bool subsequence(const std::string& a, const std::string& b) {
  std::size_t k = 0;
  for (char c : b)
    if (k < a.size() && a[k] == c) ++k;
  return k == a.size();
}

std::string removed(const std::string& list, std::size_t most,
                    const std::vector<std::string>& names,
                    editor::RemovalResult& r, std::vector<std::uint64_t>& nf) {
  editor::RemovalNames set;
  for (std::size_t k = 0; k < names.size(); ++k) set.add(names[k], k + 1);
  names::ChunkSource src(list, most);
  std::string out;
  r = editor::remove_lines(src, set, [&](std::string_view b) {
    out += b;
    return true;
  });
  nf = set.not_found();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const std::size_t own = fdp.ConsumeIntegralInRange<std::size_t>(0, 8);
  const std::size_t other = fdp.ConsumeIntegralInRange<std::size_t>(0, 4);
  std::vector<std::string> extra;
  for (std::size_t k = 0; k < other; ++k)
    extra.push_back(fdp.ConsumeRandomLengthString(16));
  const std::size_t most = fdp.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::vector<std::uint8_t> rest =
      fdp.ConsumeRemainingBytes<std::uint8_t>();
  const std::string list =
      stretched_text(rest.data(), rest.size(), names::ListReader::kMaxLine);

  const std::vector<Line> before = lines_of(list);
  // Names: every k-th line's text, then the others.
  std::vector<std::string> names;
  if (own > 0)
    for (std::size_t k = 0; k < before.size(); k += own)
      names.push_back(before[k].text);
  names.insert(names.end(), extra.begin(), extra.end());
  const std::set<std::string> set(names.begin(), names.end());

  editor::RemovalResult r, r1;
  std::vector<std::uint64_t> nf, nf1;
  const std::string out = removed(list, 1 << 20, names, r, nf);
  const std::string out1 = removed(list, most, names, r1, nf1);
  CHECK(r.stop == r1.stop && out == out1 && nf == nf1);
  CHECK(r.stop == editor::RemovalStop::none ||
        r.stop == editor::RemovalStop::bom_first);
  if (r.stop != editor::RemovalStop::none) return 0;

  std::vector<Line> want;
  std::set<std::string> found;
  for (const Line& l : before) {
    if (l.whole && set.count(l.text)) {
      found.insert(l.text);
      continue;
    }
    want.push_back(l);
  }
  CHECK(r.removed == before.size() - want.size() && r.kept == want.size());
  CHECK(lines_of(out) == want);
  CHECK(subsequence(out, list));
  if (r.removed == 0) CHECK(out == list);
  std::size_t missing = 0;
  for (const std::string& n : names) missing += found.count(n) == 0;
  CHECK(nf.size() == missing);
  return 0;
}
